// VolumeHandle: the operations on names: searching, attributes, deleting, moving, locking, the
// volume label, directories below the user-data and general folders, and the serialised NRT
// metadata. Reads go to the read-only view; changes go to the writer volume, after which the view
// is told (also after a failed change that altered the volume, which marks it corrupted).
#include <OSKOCOREAPI/VolumeHandle.h>

#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include <OSKOCOREAPI/FileNameManage.h>
#include <OSKOCOREAPI/HandleControl.h>
#include <OSKOCOREAPI/OpenFileControl.h>
#include <OSKOCOREAPI/WriterStatus.h>
#include <OSKOCOREAPI/WriterVolume.h>

#include "ApiLog.h"
#include "VolumeHandleShared.h"

using namespace VolumeHandleShared;

namespace {

typedef FileNameManage FNM;

// These two kinds take the short route through the methods below: the writer is called inside a
// UserDataError scope and the reader view is not notified.
bool opsUserOrGeneral(FileNameManage::FileType kind)
{
    return kind == FNM::TYPE_USERDATA || kind == FNM::TYPE_GENERAL;
}

// C1 clip inhibit, C2 write protection, C3 the file's own write, C4 other writes; 0 when none
// refuses the change.
long opsChangeChecks(const OpenFileControl& files, const FileNameManage& name, std::uint32_t clipInhMode,
                     long writeProtect, bool ownWrite)
{
    // The order of the tests decides which code the caller sees. With clip inhibit on and the
    // volume protected, a clip gives -8, while a component gives the protection code.
    if (clipInhMode == 1 && name.m_type == FNM::TYPE_CLIP)
        return -8;
    if (writeProtect)
        return writeProtect;
    // This runs before the loop so that a file being written itself reports -3010 rather than the
    // general -8. User-data and general files are exempt here, and callers that pass ownWrite as
    // false skip the test for other kinds too.
    if (ownWrite && !opsUserOrGeneral(name.m_type)
        && files.checkOpenFile(OpenFileControl::OPEN_WRITE, name.m_type, &name, 1))
        return -3010;
    // The null name means the test is not tied to the file being changed: a write on a file of a
    // kind in this range blocks the change, whatever its name. The loop depends on the order of
    // the enumeration, so a kind added between the two ends joins the check by itself.
    for (int kind = FNM::TYPE_INDEX; kind <= FNM::TYPE_EDITLIST_NRTMETA; ++kind) {
        if (files.checkOpenFile(OpenFileControl::OPEN_WRITE, static_cast<FileNameManage::FileType>(kind), nullptr, 1))
            return -8;
    }
    // Only a general name is held up by user-data writes. A change to a user-data name passes here
    // even while another user-data file is being written.
    if (name.m_type == FNM::TYPE_GENERAL && files.checkOpenFile(OpenFileControl::OPEN_WRITE, FNM::TYPE_USERDATA,
                                                                nullptr, 1))
        return -8;
    return 0;
}

// Conflicts of a change of a clip, component or edit list with the files open for reading: -3010
// when the file itself is, -8 when a listed file is or a reader to be taken over does not share
// writing and deleting; readers receives those to take over.
struct OpsReadRule {
    // One open reader matching this list refuses the change outright, even if it shares writing
    // and deleting.
    std::initializer_list<Related> denied;
    // Readers matching this list do not block the change if they share; they are collected and
    // then closed by the caller.
    std::initializer_list<Related> takeOver;
};

// Works from the strictest rule to the mildest: the file itself, then the denied kinds, then the
// readers to take over. The callers pass the readers to closeSharedRead only after a result of 0,
// so a refusal found here must come before that step.
long opsReadConflict(const OpenFileControl& files, const FileNameManage& name, const OpsReadRule& rule,
                     std::vector<HandleStruct*>& readers)
{
    if (files.checkOpenFile(OpenFileControl::OPEN_READ, name.m_type, &name, 1))
        return -3010;
    if (anyOpen(files, OpenFileControl::OPEN_READ, rule.denied, name))
        return -8;
    if (!collectSharedReaders(files, rule.takeOver, name, readers))
        return -8;
    return 0;
}

// The change rule: the writer's result decides; the view is told when notify is set and the writer
// reports a change, with 0 or the writer's code (which also marks the volume corrupted).
template <typename Notify>
bool opsApplyChange(const WriterStatus& status, bool notify, std::uint32_t& writeProtectFlag, const char* what,
                    Notify&& notifyCall)
{
    // Success and change are separate facts. A success with a change notifies with 0 and returns
    // true; a failure with a change notifies with the writer's code and returns false; a failure
    // without a change skips the notification and leaves the protection flag as it was.
    const VolumeHandle::CheckResult check = VolumeHandle::checkStatus(status);
    if (notify && check.changed) {
        OSKO_ERROR code = 0;
        // The flag is a reference to the volume's own m_writeProtectFlag, and the bit is added
        // with OR so that protection bits already set survive.
        if (!check.succeeded) {
            writeProtectFlag |= VolumeHandle::kProtectCorrupted;
            code = status.m_errorCode;
        }
        // The answer of the view is only logged. A failed notification does not turn a successful
        // change into a failure.
        const OSKO_BOOL notified = notifyCall(code);
        OSKOAPI_LOG_DEBUG(L"%hs return=%ld\n", what, static_cast<long>(notified));
    }
    return check.succeeded;
}

// Fetches the last error from the reader only on failure, and reduces a nonzero result to
// OSKO_TRUE.
OSKO_BOOL opsFromReader(OSKO_BOOL result)
{
    if (!result)
        VolumeHandle::setLastErrorWithMessageFromReader();
    return result ? OSKO_TRUE : OSKO_FALSE;
}

// Returns OSKO_FALSE whatever the code, so that a refusal can set the last error and leave the
// method in one statement.
OSKO_BOOL opsFail(long code)
{
    VolumeHandle::setLastErrorWithMessage(code);
    return OSKO_FALSE;
}

OSKO_BOOL opsResult(bool succeeded)
{
    return succeeded ? OSKO_TRUE : OSKO_FALSE;
}

// A directory change below the user-data or general folder: no open-file checks, no notification;
// system errors of the writer reach the caller through errno.
template <typename Change>
OSKO_BOOL opsUserDataChange(ClearOSKOLastErrorIf* target, long writeProtect, const FileNameManage& name,
                            Change&& change)
{
    // Protection is tested before the kind, so a clip path on a protected volume gives the
    // protection code and not -3005.
    if (writeProtect)
        return opsFail(writeProtect);
    if (!opsUserOrGeneral(name.m_type))
        return opsFail(-3005);
    // The scope has to exist before change() runs and lasts until the result has been worked out,
    // so it spans both the writer call and checkStatus.
    VolumeHandle::UserDataError errorScope(target, VolumeHandle::UserDataError::TYPE_WRITER);
    return opsResult(VolumeHandle::checkStatus(change()).succeeded);
}

// "(zone,year/month/day hour:minute:second.milliseconds)"
std::wstring opsTimeText(const _OSKO_TIMESTAMP& t)
{
    wchar_t text[64];
    // The size is given in wide characters, not bytes, as swprintf expects. Zone 540 with 2024, 1,
    // 2, 3, 4, 5 and 7 gives "(540,2024/01/02 03:04:05.007)".
    std::swprintf(text, sizeof text / sizeof text[0], L"(%d,%04d/%02d/%02d %02d:%02d:%02d.%03d)", t.TimeZone, t.Year,
                  t.Month, t.Day, t.Hour, t.Minute, t.Second, t.Milliseconds);
    return text;
}

void opsTraceFindData(const _OSKO_FIND_DATA* data)
{
    if (!data)
        return;
    // The name is cut at 64 characters. The time strings are temporaries, so their c_str()
    // pointers may be used only within this statement.
    OSKOAPI_LOG_DEBUG(L"find data (\"%.64ls\", 0x%08X, %ls, %ls, %ls, size=%llu)\n", data->FileName,
                      static_cast<unsigned>(data->FileAttributes), opsTimeText(data->CreationTime).c_str(),
                      opsTimeText(data->LastAccessTime).c_str(), opsTimeText(data->LastWriteTime).c_str(),
                      static_cast<unsigned long long>(data->FileSize));
}

} // namespace

// Returns 0 for a kind that may be moved, 2 for a name without a kind and 1 for the rest. moveFile
// turns 2 into -9 and 1 into -3005.
int VolumeHandle::checkFileMoveKind(const FileNameManage& name)
{
    switch (name.m_type) {
    case FNM::TYPE_CLIP:
    case FNM::TYPE_COMPONENT:
    case FNM::TYPE_EDITLIST:
    case FNM::TYPE_USERDATA:
    case FNM::TYPE_GENERAL: return 0;
    case FNM::TYPE_NONE: return 2;
    default: return 1;
    }
}

// Uses the same codes as checkFileMoveKind but accepts fewer kinds: a clip gives 0 there and 1
// here.
int VolumeHandle::checkFileMoveExKind(const FileNameManage& name)
{
    if (opsUserOrGeneral(name.m_type))
        return 0;
    return name.m_type == FNM::TYPE_NONE ? 2 : 1;
}

// Failure is reported as -1 and not as OSKO_FALSE, because the result is a handle. A successful
// search has to be ended with findClose, which releases both the reader's handle and the one
// created here.
OSKO_HANDLE VolumeHandle::findFirstFile(OSKO_HANDLE volume, const wchar_t* pattern, _OSKO_FIND_DATA* data)
{
    if (!checkVolumeHandle(volume))
        return -1;
    const std::wstring text = FileNameManage::replace(pattern ? pattern : L"");
    OSKOAPI_LOG_DEBUG(L"OSKO_FindFirstFile(%ld, \"%ls\", %p)\n", static_cast<long>(m_readerVolume), text.c_str(),
                      static_cast<void*>(data));
    // A null pattern reaches the reader as null and not as the empty text used for the log, so the
    // reader decides how to treat it.
    const OSKO_HANDLE search = OSKO_FindFirstFile(m_readerVolume, pattern ? text.c_str() : nullptr, data);
    OSKOAPI_LOG_DEBUG(L"OSKO_FindFirstFile return=%ld\n", static_cast<long>(search));
    if (search == -1) {
        setLastErrorWithMessageFromReader();
        return -1;
    }
    opsTraceFindData(data);
    // The caller does not get the reader's own search handle. It is stored inside a new entry of
    // the handle table, and the number of that entry is returned.
    const std::pair<long, HandleStruct*> created = m_handleControl->createHandle();
    // findNextFile and findClose test this kind, so without it they would refuse the new handle
    // with -4.
    created.second->m_kind = HandleStruct::KIND_SEARCH;
    created.second->m_inner.handle = search;
    return created.first;
}

OSKO_BOOL VolumeHandle::findNextFile(OSKO_HANDLE find, _OSKO_FIND_DATA* data)
{
    // There is no volume handle to check here, so m_isOpen is tested first and the handle table is
    // left alone when nothing is open. The kind test keeps a handle of another sort, such as a
    // file's, from reaching the reader as a search.
    HandleStruct* handle = m_isOpen ? m_handleControl->getHandle(find) : nullptr;
    if (!handle || handle->m_kind != HandleStruct::KIND_SEARCH)
        return opsFail(-4);
    OSKOAPI_LOG_DEBUG(L"OSKO_FindNextFile(%ld, %p)\n", static_cast<long>(handle->m_inner.handle),
                      static_cast<void*>(data));
    const OSKO_BOOL result = OSKO_FindNextFile(handle->m_inner.handle, data);
    OSKOAPI_LOG_DEBUG(L"OSKO_FindNextFile return=%ld\n", static_cast<long>(result));
    if (result)
        opsTraceFindData(data);
    return opsFromReader(result);
}

OSKO_BOOL VolumeHandle::findClose(OSKO_HANDLE find)
{
    HandleStruct* handle = m_isOpen ? m_handleControl->getHandle(find) : nullptr;
    if (!handle || handle->m_kind != HandleStruct::KIND_SEARCH)
        return opsFail(-4);
    OSKOAPI_LOG_DEBUG(L"OSKO_FindClose(%ld)\n", static_cast<long>(handle->m_inner.handle));
    const OSKO_BOOL result = OSKO_FindClose(handle->m_inner.handle);
    OSKOAPI_LOG_DEBUG(L"OSKO_FindClose return=%ld\n", static_cast<long>(result));
    // The entry is removed even when the reader fails to close the search, so the caller must not
    // use the handle again in either case. It goes last because the lines above still read the
    // inner handle through it.
    m_handleControl->deleteHandle(find);
    return opsFromReader(result);
}

OSKO_BOOL VolumeHandle::getFileAttributes(OSKO_HANDLE volume, const wchar_t* path, std::uint32_t* attributes)
{
    if (!checkVolumeHandle(volume))
        return OSKO_FALSE;
    const std::wstring text = FileNameManage::replace(path ? path : L"");
    OSKOAPI_LOG_DEBUG(L"OSKO_GetFileAttributes(%ld, \"%ls\", %p)\n", static_cast<long>(m_readerVolume), text.c_str(),
                      static_cast<void*>(attributes));
    // As in findFirstFile, a null path is passed on as null instead of an empty string.
    const OSKO_BOOL result = OSKO_GetFileAttributes(m_readerVolume, path ? text.c_str() : nullptr, attributes);
    OSKOAPI_LOG_DEBUG(L"OSKO_GetFileAttributes return=%ld\n", static_cast<long>(result));
    return opsFromReader(result);
}

OSKO_BOOL VolumeHandle::deleteFile(OSKO_HANDLE volume, const wchar_t* path)
{
    if (!checkVolumeHandle(volume))
        return OSKO_FALSE;
    const FileNameManage name(path ? path : L"", m_arbitraryNaming);
    const OpenFileControl& files = *m_openFileControl;
    if (const long refused = opsChangeChecks(files, name, m_clipInhMode, checkWriteProtectFlag(), true))
        return opsFail(refused);

    // Edit lists open for reading block the deletion of a clip, which they do not do for a move.
    // Media-profile and clip NRT metadata readers are closed instead, provided they share.
    static const OpsReadRule clip{{{FNM::TYPE_INDEX, false},
                                   {FNM::TYPE_ALIAS, false},
                                   {FNM::TYPE_DISCMETA, false},
                                   {FNM::TYPE_EDITLIST, false},
                                   {FNM::TYPE_EDITLIST_NRTMETA, false},
                                   {FNM::TYPE_CLIP_USERMETA, true},
                                   {FNM::TYPE_SUB, true}},
                                  {{FNM::TYPE_MEDIAPRO, false}, {FNM::TYPE_CLIP_NRTMETA, true}}};
    // Nothing is taken over for this kind: an open index or clip reader gives -8, and otherwise no
    // reader needs closing.
    static const OpsReadRule clipKlv{{{FNM::TYPE_INDEX, false}, {FNM::TYPE_CLIP, true}}, {}};
    static const OpsReadRule component{{{FNM::TYPE_INDEX, false},
                                        {FNM::TYPE_ALIAS, false},
                                        {FNM::TYPE_EDITLIST, false},
                                        {FNM::TYPE_EDITLIST_NRTMETA, false}},
                                       {{FNM::TYPE_MEDIAPRO, false}}};
    static const OpsReadRule editlist{
        {{FNM::TYPE_INDEX, false}, {FNM::TYPE_ALIAS, false}, {FNM::TYPE_EDITLIST_NRTMETA, true}},
        {{FNM::TYPE_MEDIAPRO, false}}};
    // Stays null for user-data and general files, which skip the reader checks and go straight to
    // the writer. Names without a kind end with -9, and kinds not listed, such as the index, with
    // -3005.
    const OpsReadRule* rule = nullptr;
    switch (name.m_type) {
    case FNM::TYPE_NONE: return opsFail(-9);
    case FNM::TYPE_CLIP: rule = &clip; break;
    case FNM::TYPE_CLIP_USERMETA: rule = &clipKlv; break;
    case FNM::TYPE_COMPONENT: rule = &component; break;
    case FNM::TYPE_EDITLIST: rule = &editlist; break;
    case FNM::TYPE_USERDATA:
    case FNM::TYPE_GENERAL: break;
    default: return opsFail(-3005);
    }
    if (rule) {
        std::vector<HandleStruct*> readers;
        if (const long conflict = opsReadConflict(files, name, *rule, readers))
            return opsFail(conflict);
        // Readers are closed only once each conflict test has passed, so a refused deletion does
        // not cost a reader its file. They must be closed before the writer is called. If closing
        // fails, the deletion is given up and no further error code is set here.
        if (!closeSharedRead(readers))
            return OSKO_FALSE;
    }

    const bool userOrGeneral = opsUserOrGeneral(name.m_type);
    UserDataError errorScope(this, userOrGeneral ? UserDataError::TYPE_WRITER : static_cast<UserDataError::Type>(0));
    const WriterStatus status = m_writerVolume->deleteFile(name);
    // The callback captures by reference, which holds because opsApplyChange calls it before
    // returning. The view is given m_strNotify, not the path the caller passed.
    return opsResult(opsApplyChange(status, !userOrGeneral, m_writeProtectFlag, "OSKO_NotifyDeleteFile",
                                    [&](OSKO_ERROR code) {
                                        OSKOAPI_LOG_DEBUG(L"OSKO_NotifyDeleteFile(%ld, %ld, \"%ls\")\n",
                                                          static_cast<long>(m_readerVolume), static_cast<long>(code),
                                                          name.m_strNotify.c_str());
                                        return OSKO_NotifyDeleteFile(m_readerVolume, code, name.m_strNotify.c_str());
                                    }));
}

namespace {

// A move onto the name of a file that is open through the volume API would leave that file's
// entries pointing at the moved one.
bool opsTargetOpen(const OpenFileControl& files, const FileNameManage& to)
{
    // A clip counts as open when its NRT metadata, user metadata or sub file is open, for reading
    // or for writing. moveFileEx does not reach this branch or the next, since its target is a
    // user-data or general name by then.
    if (to.m_type == FNM::TYPE_CLIP) {
        return anyOpen(files, OpenFileControl::OPEN_READ,
                       {{FNM::TYPE_CLIP, true}, {FNM::TYPE_CLIP_NRTMETA, true}, {FNM::TYPE_CLIP_USERMETA, true},
                        {FNM::TYPE_SUB, true}},
                       to)
               || anyOpen(files, OpenFileControl::OPEN_WRITE,
                          {{FNM::TYPE_CLIP, true}, {FNM::TYPE_CLIP_NRTMETA, true}, {FNM::TYPE_CLIP_USERMETA, true},
                           {FNM::TYPE_SUB, true}},
                          to);
    }
    if (to.m_type == FNM::TYPE_EDITLIST) {
        return anyOpen(files, OpenFileControl::OPEN_READ, {{FNM::TYPE_EDITLIST, true}, {FNM::TYPE_EDITLIST_NRTMETA, true}},
                       to)
               || anyOpen(files, OpenFileControl::OPEN_WRITE,
                          {{FNM::TYPE_EDITLIST, true}, {FNM::TYPE_EDITLIST_NRTMETA, true}}, to);
    }
    return files.checkOpenFile(OpenFileControl::OPEN_READ, to.m_type, &to, 1)
           || files.checkOpenFile(OpenFileControl::OPEN_WRITE, to.m_type, &to, 1);
}

} // namespace

OSKO_BOOL VolumeHandle::moveFile(OSKO_HANDLE volume, const wchar_t* from, const wchar_t* to)
{
    if (!checkVolumeHandle(volume))
        return OSKO_FALSE;
    // Held by shared pointers, unlike the plain names in moveFileEx, because renameOpenFile is
    // given both after the move.
    auto fromName = std::make_shared<FileNameManage>(std::wstring(from ? from : L""), m_arbitraryNaming);
    OpenFileControl& files = *m_openFileControl;
    if (const long refused = opsChangeChecks(files, *fromName, m_clipInhMode, checkWriteProtectFlag(), true))
        return opsFail(refused);
    auto toName = std::make_shared<FileNameManage>(std::wstring(to ? to : L""), m_arbitraryNaming);
    const FileNameManage::FileType kind = fromName->m_type;
    const FileNameManage::FileType toKind = toName->m_type;
    const bool toMovable = toKind == FNM::TYPE_NONE || toKind == FNM::TYPE_CLIP || toKind == FNM::TYPE_COMPONENT
                           || toKind == FNM::TYPE_EDITLIST || opsUserOrGeneral(toKind);
    // Kinds that cannot be moved are sorted out before missing names. From an index to a name
    // without a kind gives -3005, from a clip to such a name gives -9, and from a clip to an edit
    // list passes both tests and fails the comparison below with -3005.
    if (!toMovable || checkFileMoveKind(*fromName) == 1)
        return opsFail(-3005);
    if (checkFileMoveKind(*fromName) == 2 || toKind == FNM::TYPE_NONE)
        return opsFail(-9);
    // User-data and general count as different kinds, so a file cannot be moved from one folder to
    // the other.
    if (kind != toKind)
        return opsFail(-3005);
    if (opsTargetOpen(files, *toName))
        return opsFail(-3010);

    // Unlike the rule in deleteFile, this one does not list the edit-list kinds, so an open edit
    // list does not hold up renaming a clip. The component rule differs from its counterpart in
    // the same way.
    static const OpsReadRule clip{{{FNM::TYPE_INDEX, false},
                                   {FNM::TYPE_ALIAS, false},
                                   {FNM::TYPE_DISCMETA, false},
                                   {FNM::TYPE_CLIP_USERMETA, true},
                                   {FNM::TYPE_SUB, true}},
                                  {{FNM::TYPE_MEDIAPRO, false}, {FNM::TYPE_CLIP_NRTMETA, true}}};
    static const OpsReadRule component{{{FNM::TYPE_INDEX, false}, {FNM::TYPE_ALIAS, false}},
                                       {{FNM::TYPE_MEDIAPRO, false}}};
    static const OpsReadRule editlist{
        {{FNM::TYPE_INDEX, false}, {FNM::TYPE_ALIAS, false}, {FNM::TYPE_EDITLIST_NRTMETA, true}},
        {{FNM::TYPE_MEDIAPRO, false}}};
    const bool userOrGeneral = opsUserOrGeneral(kind);
    bool readOpen = false;
    bool isDirectory = false;
    if (userOrGeneral) {
        // An open reader does not refuse the move of these kinds. It is noted here because it must
        // be looked up under the old name, and it decides below whether the open-file entries are
        // renamed.
        readOpen = files.checkOpenFile(OpenFileControl::OPEN_READ, kind, fromName.get(), 1);
        if (readOpen && kind == FNM::TYPE_USERDATA)
            OSKOAPI_LOG_DEBUG(L"IsReadOpen Exist.. but through for exclusion\n");
        // The attributes have to be read before the move, while the source still has its old name.
        // If the reader cannot supply them, the move ends here with the reader's error and the
        // writer is not called.
        std::uint32_t attributes = 0;
        OSKOAPI_LOG_DEBUG(L"OSKO_GetFileAttributes(%ld, \"%ls\", %p)\n", static_cast<long>(m_readerVolume),
                          fromName->m_strOrgName.c_str(), static_cast<void*>(&attributes));
        const OSKO_BOOL got = OSKO_GetFileAttributes(m_readerVolume, fromName->m_strOrgName.c_str(), &attributes);
        OSKOAPI_LOG_DEBUG(L"OSKO_GetFileAttributes return=%ld (0x%08X)\n", static_cast<long>(got), attributes);
        if (!got)
            return opsFromReader(got);
        isDirectory = (attributes & 0x10) != 0;
    } else {
        // Only clips, components and edit lists can get here, because the tests above have
        // returned for other kinds, so the last choice needs no test of its own.
        const OpsReadRule& rule = kind == FNM::TYPE_CLIP ? clip : kind == FNM::TYPE_COMPONENT ? component : editlist;
        std::vector<HandleStruct*> readers;
        if (const long conflict = opsReadConflict(files, *fromName, rule, readers))
            return opsFail(conflict);
        if (!closeSharedRead(readers))
            return OSKO_FALSE;
    }

    // Declared outside the block so that the error scope ends right after the writer call and its
    // notification, before the open-file entries are renamed and -1 may be set.
    bool moved = false;
    {
        UserDataError errorScope(this,
                                 userOrGeneral ? UserDataError::TYPE_WRITER : static_cast<UserDataError::Type>(0));
        const WriterStatus status = m_writerVolume->moveFile(*fromName, *toName);
        moved = opsApplyChange(status, !userOrGeneral, m_writeProtectFlag, "OSKO_NotifyMoveFile", [&](OSKO_ERROR code) {
            OSKOAPI_LOG_DEBUG(L"OSKO_NotifyMoveFile(%ld, %ld, \"%ls\", \"%ls\")\n", static_cast<long>(m_readerVolume),
                              static_cast<long>(code), fromName->m_strNotify.c_str(), toName->m_strNotify.c_str());
            return OSKO_NotifyMoveFile(m_readerVolume, code, fromName->m_strNotify.c_str(),
                                       toName->m_strNotify.c_str());
        });
    }
    if (!moved)
        return OSKO_FALSE;
    // Brings the open-file entries in line with the new name. A user-data move needs this when the
    // file was open for reading or is a directory, a general move only for a directory.
    if ((kind == FNM::TYPE_USERDATA && (readOpen || isDirectory)) || (kind == FNM::TYPE_GENERAL && isDirectory)) {
        // The move has already been carried out at this point, so -1 means that the entries could
        // not be renamed, not that the file is still under its old name.
        if (!files.renameOpenFile(kind, fromName, toName, isDirectory))
            return opsFail(-1);
    }
    return OSKO_TRUE;
}

OSKO_BOOL VolumeHandle::moveFileEx(OSKO_HANDLE volume, const wchar_t* from, const wchar_t* to, std::uint32_t flags)
{
    if (!checkVolumeHandle(volume))
        return OSKO_FALSE;
    // Tested before the names are even parsed, so protection outranks each other refusal after the
    // handle check.
    if (const long protect = checkWriteProtectFlag())
        return opsFail(protect);
    const FileNameManage fromName(from ? from : L"", m_arbitraryNaming);
    const OpenFileControl& files = *m_openFileControl;
    // Clip inhibit and protection are passed as 0 and ownWrite as false, which leaves only the
    // checks on other open writes, so a refusal here is -8. A clip as the source is turned down by
    // the kind test below instead.
    if (const long refused = opsChangeChecks(files, fromName, 0, 0, false))
        return opsFail(refused);
    const FileNameManage toName(to ? to : L"", m_arbitraryNaming);
    if (checkFileMoveExKind(fromName) == 1 || !(opsUserOrGeneral(toName.m_type) || toName.m_type == FNM::TYPE_NONE))
        return opsFail(-3005);
    if (fromName.m_type == FNM::TYPE_NONE || toName.m_type == FNM::TYPE_NONE)
        return opsFail(-9);
    if (fromName.m_type != toName.m_type)
        return opsFail(-3005);
    // Stricter than moveFile, which lets an open user-data reader through and renames its entry
    // afterwards. No renaming follows here, so the entry would keep the old name.
    if (fromName.m_type == FNM::TYPE_USERDATA
        && files.checkOpenFile(OpenFileControl::OPEN_READ, FNM::TYPE_USERDATA, &fromName, 1))
        return opsFail(-3010);
    if (opsTargetOpen(files, toName))
        return opsFail(-3010);
    UserDataError errorScope(this, UserDataError::TYPE_WRITER);
    return opsResult(checkStatus(m_writerVolume->moveFileEx(fromName, toName, flags)).succeeded);
}

OSKO_BOOL VolumeHandle::setFileAttributes(OSKO_HANDLE volume, const wchar_t* path, std::uint32_t attributes)
{
    if (!checkVolumeHandle(volume))
        return OSKO_FALSE;
    const FileNameManage name(path ? path : L"", m_arbitraryNaming);
    // Clip inhibit and protection are tested before looking for a recording handle, so they also
    // refuse a lock on a file that is still being written.
    if (m_clipInhMode == 1 && name.m_type == FNM::TYPE_CLIP)
        return opsFail(-8);
    if (const long protect = checkWriteProtectFlag())
        return opsFail(protect);
    OpenFileControl& files = *m_openFileControl;
    const bool lockable = name.m_type == FNM::TYPE_CLIP || name.m_type == FNM::TYPE_COMPONENT;
    // Finds the handle that is writing this very clip or component. Such a file skips
    // opsChangeChecks, which would refuse it with -3010, and has its lock state set on the handle
    // instead.
    HandleStruct* recording = lockable ? files.getHandle(OpenFileControl::OPEN_WRITE, name.m_type, name) : nullptr;
    if (!recording) {
        // Both modes are passed as 0 because they have been tested above. The check on the file's
        // own write remains on.
        if (const long refused = opsChangeChecks(files, name, 0, 0, true))
            return opsFail(refused);
        if (opsUserOrGeneral(name.m_type)) {
            // User-data and general files receive the attribute value as given, while clips and
            // components use only the two bits tested below.
            UserDataError errorScope(this, UserDataError::TYPE_WRITER);
            return opsResult(checkStatus(m_writerVolume->setFileAttributes(name, attributes)).succeeded);
        }
        if (!lockable)
            return opsFail(-3005);
    }
    // Bit 0x1 locks and wins over 0x80, which unlocks. So 0x81 locks, 0x80 unlocks, and 0x20
    // changes nothing yet returns success.
    bool lock = false;
    if (attributes & 0x1)
        lock = true;
    else if (!(attributes & 0x80))
        return OSKO_TRUE;
    // The writer is not called and the view is not told at this point. Several calls before the
    // close overwrite each other, so the last one counts.
    if (recording) {
        // Carried out when the recording handle closes.
        recording->m_lockAtClose = lock;
        return OSKO_TRUE;
    }
    const WriterStatus status = m_writerVolume->lockFile(name, lock);
    return opsResult(opsApplyChange(status, true, m_writeProtectFlag, "OSKO_NotifySetFileAttribute",
                                    [&](OSKO_ERROR code) {
                                        OSKOAPI_LOG_DEBUG(L"OSKO_NotifySetFileAttribute(%ld, %ld, \"%ls\")\n",
                                                          static_cast<long>(m_readerVolume), static_cast<long>(code),
                                                          name.m_strNotify.c_str());
                                        return OSKO_NotifySetFileAttribute(m_readerVolume, code,
                                                                           name.m_strNotify.c_str());
                                    }));
}

OSKO_BOOL VolumeHandle::setVolumeLabel(OSKO_HANDLE volume, wchar_t* label, std::uint32_t length)
{
    if (!checkVolumeHandle(volume))
        return OSKO_FALSE;
    if (const long protect = checkWriteProtectFlag())
        return opsFail(protect);
    const OpenFileControl& files = *m_openFileControl;
    // The same test on open writes as in opsChangeChecks, repeated because a label has no file
    // name to pass to that function.
    for (int kind = FNM::TYPE_INDEX; kind <= FNM::TYPE_EDITLIST_NRTMETA; ++kind) {
        if (files.checkOpenFile(OpenFileControl::OPEN_WRITE, static_cast<FileNameManage::FileType>(kind), nullptr, 1))
            return opsFail(-8);
    }
    // A null label is accepted only with length 0 and then stands for an empty label.
    if (!label && length != 0)
        return opsFail(-5);
    // The label need not be terminated: reading stops at the first null character or at length,
    // whichever comes first. "ABCDE" with length 3 gives "ABC", and "AB" with length 10 gives
    // "AB".
    const std::wstring text = label ? std::wstring(label, wcsnlen(label, length)) : std::wstring();
    const WriterStatus status = m_writerVolume->setVolumeLabel(text);
    return opsResult(opsApplyChange(status, true, m_writeProtectFlag, "OSKO_NotifySetVolumeLabel",
                                    [&](OSKO_ERROR code) {
                                        OSKOAPI_LOG_DEBUG(L"OSKO_NotifySetVolumeLabel(%ld, %ld, \"%ls\")\n",
                                                          static_cast<long>(m_readerVolume), static_cast<long>(code),
                                                          text.c_str());
                                        return OSKO_NotifySetVolumeLabel(m_readerVolume, code, text.c_str());
                                    }));
}

OSKO_BOOL VolumeHandle::createDirectory(OSKO_HANDLE volume, const wchar_t* path, void* security)
{
    if (!checkVolumeHandle(volume))
        return OSKO_FALSE;
    const FileNameManage name(path ? path : L"", m_arbitraryNaming);
    // The writer call is wrapped in a lambda so that opsUserDataChange can run it after its own
    // checks and inside its error scope. The security pointer is passed through untouched.
    return opsUserDataChange(this, checkWriteProtectFlag(), name,
                             [&] { return m_writerVolume->createDirectory(name, security); });
}

OSKO_BOOL VolumeHandle::removeDirectory(OSKO_HANDLE volume, const wchar_t* path)
{
    if (!checkVolumeHandle(volume))
        return OSKO_FALSE;
    const FileNameManage name(path ? path : L"", m_arbitraryNaming);
    // Goes through the same steps as createDirectory, so a path outside the two folders gives
    // -3005 before the writer is asked.
    return opsUserDataChange(this, checkWriteProtectFlag(), name, [&] { return m_writerVolume->removeDirectory(name); });
}

OSKO_BOOL VolumeHandle::getNRTdata(OSKO_HANDLE volume, const OSKO_REQ_GET_NRT_DATA_T* request,
                                   OSKO_ANS_GET_NRT_DATA_T* answer)
{
    if (!checkVolumeHandle(volume))
        return OSKO_FALSE;
    // The null tests serve the log alone, which shows zeros for a missing request. The pointers
    // themselves go to the reader as they are.
    OSKOAPI_LOG_DEBUG(L"OSKO_GetNRTdata(%ld, (%llu, %u), %p)\n", static_cast<long>(m_readerVolume),
                      request ? static_cast<unsigned long long>(request->byteoffset) : 0ull,
                      request ? static_cast<unsigned>(request->bytelen) : 0u, static_cast<void*>(answer));
    const OSKO_BOOL result = OSKO_GetNRTdata(m_readerVolume, request, answer);
    OSKOAPI_LOG_DEBUG(L"OSKO_GetNRTdata return=%ld (%u, %u, %p)\n", static_cast<long>(result),
                      answer ? static_cast<unsigned>(answer->databytelen) : 0u,
                      answer ? static_cast<unsigned>(answer->islast) : 0u,
                      answer ? static_cast<void*>(answer->data) : nullptr);
    // The reader's result is returned unchanged and not through opsFromReader, so this method does
    // not fetch the reader's last error on failure.
    return result;
}

OSKO_BOOL VolumeHandle::getNRTinfo(OSKO_HANDLE volume, const OSKO_REQ_GET_NRT_INFO_T* request,
                                   OSKO_ANS_GET_NRT_INFO_T* answer)
{
    if (!checkVolumeHandle(volume))
        return OSKO_FALSE;
    OSKOAPI_LOG_DEBUG(L"OSKO_GetNRTinfo(%ld, (%u, %u), %p)\n", static_cast<long>(m_readerVolume),
                      request ? static_cast<unsigned>(request->startfileinfo) : 0u,
                      request ? static_cast<unsigned>(request->numofreqfileinfo) : 0u, static_cast<void*>(answer));
    const OSKO_BOOL result = OSKO_GetNRTinfo(m_readerVolume, request, answer);
    OSKOAPI_LOG_DEBUG(L"OSKO_GetNRTinfo return=%ld (%u, %u, %p)\n", static_cast<long>(result),
                      answer ? static_cast<unsigned>(answer->numoffileinfo) : 0u,
                      answer ? static_cast<unsigned>(answer->islast) : 0u,
                      answer ? static_cast<void*>(answer->fileinfos) : nullptr);
    // As in getNRTdata, the result is passed on as it is, without fetching the reader's last
    // error.
    return result;
}
