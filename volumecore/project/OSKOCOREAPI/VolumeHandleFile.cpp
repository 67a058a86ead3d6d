// VolumeHandle: file handles. An open is served by the read-only view or by a writer file, as the
// file kind, the access and the files already open decide; the other handle operations dispatch on
// the handle's record. Closing a written file tells the read-only view and reports a truncated or
// failed recording on the process-local notification centre.
#include <OSKOCOREAPI/VolumeHandle.h>

#include <algorithm>
#include <memory>
#include <string>

#include <platform/notification.h>

#include <OSKOCOREAPI/ClipReadManager.h>
#include <OSKOCOREAPI/FileNameManage.h>
#include <OSKOCOREAPI/HandleControl.h>
#include <OSKOCOREAPI/OpenFileControl.h>
#include <OSKOCOREAPI/WriterFile.h>
#include <OSKOCOREAPI/WriterStatus.h>
#include <OSKOCOREAPI/WriterVolume.h>
#include <OSKOCOREAPI/xstring.h>

#include "ApiLog.h"
#include "ReaderCalls.h"
#include "VolumeHandleShared.h"
#include "VolumeHandleTesting.h"

using namespace VolumeHandleShared;

namespace VolumeHandleShared {

// Opens, uses and closes files through numbered handle records. createFile checks the file kind
// against the files already open, obtains a reader or a writer, and ties it to a record and to an
// entry in the open-file list. The other operations look the record up and send the call to the
// writer file, the clip read manager or the view, turning failures into the last error. Opening
// for writing can close readers under their records, which then answer -3011 to most operations
// until closed. closeHandle undoes the bookkeeping, tells the view what changed and posts failure
// or truncation notices.
bool anyOpen(const OpenFileControl& files, OpenFileControl::OpenType type, std::initializer_list<Related> related,
             const FileNameManage& name)
{
    // With sameId set, the name is passed and narrows the check to files belonging to the same
    // item; without it, a file of that kind under another name counts too. The final 1 is the
    // number of open files that is enough for a hit. An empty list gives false.
    for (const Related& file : related) {
        if (files.checkOpenFile(type, file.kind, file.sameId ? &name : nullptr, 1))
            return true;
    }
    return false;
}

// Gathers the readers that a write open may close, without closing them yet. A true from
// checkSharedOpenFile is a refusal and ends the search with false; readers may be partly filled by
// then and must not be used.
bool collectSharedReaders(const OpenFileControl& files, std::initializer_list<Related> related,
                          const FileNameManage& name, std::vector<HandleStruct*>& readers)
{
    for (const Related& file : related) {
        if (files.checkSharedOpenFile(readers, file.kind, file.sameId ? &name : nullptr))
            return false;
    }
    return true;
}

} // namespace VolumeHandleShared

namespace {

// While this is null, clips are created by WriterFile::create. It has no lock, so it should be set
// while no other thread is opening files.
VolumeHandleTesting::ClipWriterFactory s_clipWriterFactory = nullptr;

} // namespace

void VolumeHandleTesting::setClipWriterFactory(ClipWriterFactory factory)
{
    s_clipWriterFactory = factory;
}

namespace {

typedef FileNameManage FN;

// These two kinds get their system errors through errno and skip the write rule table.
bool fileHandleUserOrGeneral(FileNameManage::FileType kind)
{
    return kind == FN::TYPE_USERDATA || kind == FN::TYPE_GENERAL;
}

// Null for a record that has no open file, so it can be asked about records such as those of
// searches.
const FileNameManage* fileHandleName(const HandleStruct* handle)
{
    return handle->m_openFile ? handle->m_openFile->m_name.get() : nullptr;
}

// A record without a file gives TYPE_NONE, which matches none of the kinds the operations test
// for.
FileNameManage::FileType fileHandleKind(const HandleStruct* handle)
{
    const FileNameManage* name = fileHandleName(handle);
    return name ? name->m_type : FN::TYPE_NONE;
}

// Decides which member of m_inner may be used: writerFile for both writer kinds, otherwise a
// reader's.
bool fileHandleIsWriter(const HandleStruct* handle)
{
    return handle->m_kind == HandleStruct::KIND_WRITER || handle->m_kind == HandleStruct::KIND_WRITER_READABLE;
}

// The read open's conflicts: -3010 when the file itself is being written, -8 when one of the
// listed files is.
struct FileReadRule {
    // Looks for a writer on the very file that is being opened.
    bool selfConflict;
    // Kinds whose writers block the read; an entry's sameId narrows it to the same item.
    std::initializer_list<Related> denied;
};

// Returns 0 when the read may go ahead, otherwise the code for the last error. For instance, a
// clip is refused with -8 while its own non-real time metadata is being written, but not while
// another clip's is.
long fileReadConflict(const OpenFileControl& files, const FileNameManage& name)
{
    // The rules are static because an initializer_list does not own its elements; the arrays
    // behind them live as long as the rules, so the rule pointer chosen below stays usable.
    static const FileReadRule none{false, {}};
    static const FileReadRule alias{false, {{FN::TYPE_ALIAS, false}}};
    static const FileReadRule selfAndAlias{true, {{FN::TYPE_ALIAS, false}}};
    static const FileReadRule self{true, {}};
    static const FileReadRule index{false,
                                    {{FN::TYPE_ALIAS, false},
                                     {FN::TYPE_CLIP, false},
                                     {FN::TYPE_CLIP_USERMETA, false},
                                     {FN::TYPE_EDITLIST, false},
                                     {FN::TYPE_COMPONENT, false}}};
    static const FileReadRule aliasFile{
        true, {{FN::TYPE_CLIP, false}, {FN::TYPE_EDITLIST, false}, {FN::TYPE_COMPONENT, false}}};
    static const FileReadRule mediapro{false,
                                       {{FN::TYPE_ALIAS, false},
                                        {FN::TYPE_DISCMETA, false},
                                        {FN::TYPE_CLIP, false},
                                        {FN::TYPE_CLIP_NRTMETA, false},
                                        {FN::TYPE_CLIP_USERMETA, false},
                                        {FN::TYPE_EDITLIST, false},
                                        {FN::TYPE_EDITLIST_NRTMETA, false},
                                        {FN::TYPE_COMPONENT, false}}};
    // No self conflict here: these rules let a clip be opened for reading while that same clip is
    // being written.
    static const FileReadRule clip{
        false, {{FN::TYPE_ALIAS, false}, {FN::TYPE_CLIP_NRTMETA, true}, {FN::TYPE_CLIP_USERMETA, true}}};
    // The edit list entry has sameId set, so writing another edit list does not block this read.
    static const FileReadRule edlNrt{true, {{FN::TYPE_ALIAS, false}, {FN::TYPE_EDITLIST, true}}};

    const FileReadRule* rule = &none;
    switch (name.m_type) {
    // A name that fits no known kind is refused as an invalid filename, as is a kind missing from
    // this switch.
    case FN::TYPE_NONE: return -9;
    case FN::TYPE_INDEX: rule = &index; break;
    case FN::TYPE_ALIAS: rule = &aliasFile; break;
    case FN::TYPE_DISCMETA: rule = &self; break;
    case FN::TYPE_MEDIAPRO: rule = &mediapro; break;
    case FN::TYPE_SYSPRO: rule = &none; break;
    case FN::TYPE_CLIP: rule = &clip; break;
    case FN::TYPE_CLIP_NRTMETA:
    case FN::TYPE_CLIP_USERMETA:
    case FN::TYPE_EDITLIST: rule = &selfAndAlias; break;
    case FN::TYPE_SUB:
    case FN::TYPE_COMPONENT: rule = &alias; break;
    case FN::TYPE_EDITLIST_NRTMETA: rule = &edlNrt; break;
    case FN::TYPE_USERDATA:
    case FN::TYPE_GENERAL: rule = &self; break;
    default: return -9;
    }
    // Checked before the list, so that -3010 wins when the file itself and a listed one are both
    // being written.
    if (rule->selfConflict && files.checkOpenFile(OpenFileControl::OPEN_WRITE, name.m_type, &name, 1))
        return -3010;
    if (anyOpen(files, OpenFileControl::OPEN_WRITE, rule->denied, name))
        return -8;
    return 0;
}

// The write open of a kind other than user-data and general files.
struct FileWriteRule {
    // Disposition 3, for example, is accepted when the bit of value 8 is set.
    unsigned dispositions;               // bit n: disposition n accepted
    std::initializer_list<Related> denied; // -8 when one of these is open for reading
    // These readers lose their inner handle but keep their record, so the caller still has to
    // close it.
    std::initializer_list<Related> takeOver; // readers closed by the open
    // A value here replaces what the caller asked for once the caller's own disposition has been
    // accepted.
    std::uint32_t writerDisposition;     // 0: the caller's
};

// Null means the kind cannot be opened for writing at all, which createFile reports as -3005. The
// index, MEDIAPRO, SYSPRO and SUB kinds are among these.
const FileWriteRule* fileWriteRule(FileNameManage::FileType kind)
{
    // kOpen is 4 + 8 + 16 = 28 and accepts dispositions 2, 3 and 4; kAny adds 2, giving 30, and
    // accepts 1 as well.
    constexpr unsigned kOpen = (1u << 2) | (1u << 3) | (1u << 4);
    constexpr unsigned kAny = kOpen | (1u << 1);
    static const FileWriteRule alias{kOpen,
                                     {{FN::TYPE_INDEX, false},
                                      {FN::TYPE_CLIP, false},
                                      {FN::TYPE_EDITLIST, false},
                                      {FN::TYPE_SUB, false},
                                      {FN::TYPE_COMPONENT, false}},
                                     {{FN::TYPE_MEDIAPRO, false}},
                                     4};
    // The caller may pass 2, 3 or 4, but the writer is given 3, so a file that cannot be opened is
    // not created.
    static const FileWriteRule discmeta{kOpen, {}, {{FN::TYPE_MEDIAPRO, false}}, 3};
    // The writer disposition is 1 whatever the caller passed, so a clip is created even for an
    // accepted 3. Index and alias readers of any name block it, while user metadata and SUB
    // readers do so just for the same clip.
    static const FileWriteRule clip{kAny,
                                    {{FN::TYPE_INDEX, false},
                                     {FN::TYPE_ALIAS, false},
                                     {FN::TYPE_CLIP_USERMETA, true},
                                     {FN::TYPE_SUB, true}},
                                    {{FN::TYPE_MEDIAPRO, false}, {FN::TYPE_CLIP_NRTMETA, true}},
                                    1};
    static const FileWriteRule clipNrt{kOpen, {{FN::TYPE_CLIP, true}}, {{FN::TYPE_MEDIAPRO, false}}, 3};
    // Nothing is taken over, and the caller's own disposition reaches the writer.
    static const FileWriteRule clipKlv{kAny, {{FN::TYPE_INDEX, false}, {FN::TYPE_CLIP, true}}, {}, 0};
    static const FileWriteRule component{
        kAny, {{FN::TYPE_INDEX, false}, {FN::TYPE_ALIAS, false}}, {{FN::TYPE_MEDIAPRO, false}}, 1};
    // With 0 as writer disposition, the caller's choice among 1 to 4 decides between opening and
    // creating.
    static const FileWriteRule editlist{
        kAny,
        {{FN::TYPE_INDEX, false}, {FN::TYPE_ALIAS, false}, {FN::TYPE_EDITLIST_NRTMETA, true}},
        {{FN::TYPE_MEDIAPRO, false}},
        0};
    static const FileWriteRule edlNrt{kOpen, {}, {{FN::TYPE_MEDIAPRO, false}}, 3};
    switch (kind) {
    case FN::TYPE_ALIAS: return &alias;
    case FN::TYPE_DISCMETA: return &discmeta;
    case FN::TYPE_CLIP: return &clip;
    case FN::TYPE_CLIP_NRTMETA: return &clipNrt;
    case FN::TYPE_CLIP_USERMETA: return &clipKlv;
    case FN::TYPE_COMPONENT: return &component;
    case FN::TYPE_EDITLIST: return &editlist;
    case FN::TYPE_EDITLIST_NRTMETA: return &edlNrt;
    default: return nullptr;
    }
}

// Posts the report of a truncated recording or of a failed close of a written file.
void notifiCloseError(bool truncate, const std::wstring& filePath, const std::wstring& rootPath)
{
    std::string file;
    std::string root;
    // A path that cannot be converted drops the notification quietly; an exception must not leave
    // from here, because closeHandle calls this after it has already removed the record.
    try {
        file = xercesc_x::w2c(filePath.c_str());
        root = xercesc_x::w2c(rootPath.c_str());
    } catch (...) {
        return;
    }
    // Receivers tell the two reports apart by this text alone; the other two values are built the
    // same way for both.
    const char* kind = truncate ? "Truncate" : "FileCloseError";
    OSKOAPI_LOG_INFO(L"UserAgentErrorNotification ErrorKind=%hs RootPath=%hs FilePath=%hs", kind, root.c_str(),
                     file.c_str());
    platform::postNotification("UserAgentErrorNotification",
                               {{"ErrorKind", kind}, {"RootPath", root}, {"FilePath", file}});
}

} // namespace

// Clip reads go through the manager when there is one and otherwise straight to the view. The
// answer is worked out afresh on each use, so the manager must not appear or vanish while clips
// are open, or m_inner would be read as the wrong kind of handle.
bool VolumeHandle::isClipRead(const FileNameManage* name) const
{
    return name && name->m_type == FN::TYPE_CLIP && m_clipReadManager;
}

bool VolumeHandle::isClipRead(const HandleStruct* handle) const
{
    return isClipRead(fileHandleName(handle));
}

// Closes the inner handle and leaves the record and the open-file list alone. The reader's error
// is not imported here; that is left to the caller.
OSKO_BOOL VolumeHandle::closeRead(HandleStruct* handle)
{
    if (isClipRead(handle))
        return m_clipReadManager->close(handle->m_inner.clipRead);
    OSKOAPI_LOG_DEBUG(L"OSKO_CloseHandle(%ld)\n", static_cast<long>(handle->m_inner.handle));
    const OSKO_BOOL result = OSKO_CloseHandle(handle->m_inner.handle);
    OSKOAPI_LOG_DEBUG(L"OSKO_CloseHandle return=%ld\n", static_cast<long>(result));
    return result;
}

// Closes the readers for a writer that is about to take over and keeps each outcome in the record,
// where closeHandle finds it later. It stops at the first failure, and readers closed before that
// stay closed.
bool VolumeHandle::closeSharedRead(std::vector<HandleStruct*>& readers)
{
    for (HandleStruct* reader : readers) {
        if (reader->m_innerClosed)
            continue;
        // Marked before the attempt, so that a close that fails is not tried a second time when
        // the caller closes the handle.
        reader->m_innerClosed = true;
        if (!closeRead(reader)) {
            // The error is first imported as the last error, which createFile reports, and then
            // copied into the record for the reader's own close.
            setLastErrorWithMessageFromReader();
            reader->m_savedError = getLastError();
            reader->m_savedMessage = getLastErrorMessage();
            return false;
        }
        reader->m_savedError = 0;
    }
    return true;
}

// Checks come first, then the reader or writer is opened, and the record and its list entry are
// made last. A failure returns -1 with the reason in the last error, or in errno for system errors
// of user-data and general files.
OSKO_HANDLE VolumeHandle::createFile(OSKO_HANDLE volume, const wchar_t* path, std::uint32_t access,
                                     std::uint32_t share, void* security, std::uint32_t disposition,
                                     std::uint32_t flags, void* templateFile,
                                     const OSKOCOREAPI_LOG::OpenTypeForLog& log)
{
    if (!checkVolumeHandle(volume))
        return -1;
    // A null path must not reach the wstring constructor. The name is shared because the open-file
    // entry keeps using it after this call returns.
    auto name = std::make_shared<FileNameManage>(std::wstring(path ? path : L""), m_arbitraryNaming);
    const FileNameManage::FileType kind = name->m_type;
    const bool userOrGeneral = fileHandleUserOrGeneral(kind);
    // Created without a side, because it is not yet known who serves the open; set() chooses it
    // just before the call that can fail. Declared at this level, it reports on every return
    // below.
    UserDataError errorScope(this, static_cast<UserDataError::Type>(0));
    OpenFileControl& files = *m_openFileControl;

    WriterFileResult writer;
    bool deleteAllowed = false;
    bool viaWriter = (access & kGenericWrite) != 0;

    if (!viaWriter) {
        // Kinds other than user-data and general need read access when they have no write access;
        // those two may be opened with neither.
        if (!userOrGeneral && !(access & kGenericRead)) {
            setLastErrorWithMessage(-5);
            return -1;
        }
        if (const long conflict = fileReadConflict(files, *name)) {
            setLastErrorWithMessage(conflict);
            return -1;
        }
        // Without write access, a user-data or general file still goes to the writer unless the
        // disposition is 3. Control then leaves the branches and continues at the common writer
        // ending, so the handle becomes a writer record.
        if (userOrGeneral && disposition != 3) {
            errorScope.set(UserDataError::TYPE_WRITER);
            writer = WriterFile::createFile(m_writerVolume, *name, access, share, security, disposition, flags,
                                            templateFile);
            viaWriter = true;
        } else {
            if (userOrGeneral)
                errorScope.set(UserDataError::TYPE_READER);
            // Just one member is filled below, and isClipRead must give the same answer later for
            // the right one to be used.
            HandleStruct::Inner inner = {nullptr};
            if (isClipRead(name.get())) {
                inner.clipRead = m_clipReadManager->create(name->m_strOrgName.c_str(), access, share, disposition,
                                                           flags, templateFile);
                // The manager signals failure with null, the view with -1; both have their error
                // imported from the reader.
                if (!inner.clipRead) {
                    setLastErrorWithMessageFromReader();
                    return -1;
                }
            } else {
                OSKOAPI_LOG_DEBUG(L"OSKO_CreateFile(%ld, \"%ls\", 0x%08X, 0x%08X, %p, 0x%08X, 0x%08X, %p)\n",
                                  static_cast<long>(m_readerVolume), name->m_strOrgName.c_str(), access, share,
                                  security, disposition, flags, templateFile);
                inner.handle = OSKO_CreateFile(m_readerVolume, name->m_strOrgName.c_str(), access, share, security,
                                               disposition, flags, templateFile);
                OSKOAPI_LOG_DEBUG(L"OSKO_CreateFile return=%ld\n", static_cast<long>(inner.handle));
                if (inner.handle == -1) {
                    setLastErrorWithMessageFromReader();
                    return -1;
                }
            }
            // The record is made after the inner open has succeeded, so a refused open uses up no
            // handle number.
            const std::pair<long, HandleStruct*> created = m_handleControl->createHandle();
            HandleStruct* handle = created.second;
            handle->m_kind = HandleStruct::KIND_READER;
            handle->m_inner = inner;
            OpenFileControl::OpenFileStruct* openFile = files.addOpenFile(OpenFileControl::OPEN_READ, name, handle);
            if (!openFile) {
                setLastErrorWithMessage(-1);
                closeRead(handle);
                m_handleControl->deleteHandle(created.first);
                return -1;
            }
            handle->m_openFile = openFile;
            handle->m_shareMode = share;
            // Kept with the open file so that closeHandle can give it back for logging.
            openFile->m_logOpenType = log.type;
            // The caller gets the number of the record, not the view's own handle.
            return created.first;
        }
    } else {
        // In this mode clips cannot be written, while the other kinds go on to the checks below.
        if (m_clipInhMode == 1 && kind == FN::TYPE_CLIP) {
            setLastErrorWithMessage(-8);
            return -1;
        }
        // A non-zero result is itself the error code to report.
        if (const long protect = checkWriteProtectFlag()) {
            setLastErrorWithMessage(protect);
            return -1;
        }
        // Asks about this very file first, so that it gets -3010 instead of the broader -8 below.
        // General files are left out, as they have their own limit further down.
        if (kind != FN::TYPE_GENERAL && files.checkOpenFile(OpenFileControl::OPEN_WRITE, kind, name.get(), 1)) {
            setLastErrorWithMessage(-3010);
            return -1;
        }
        // Apart from general files, one file at a time is written.
        if (anyOpen(files, OpenFileControl::OPEN_WRITE,
                    {{FN::TYPE_CLIP, false},
                     {FN::TYPE_COMPONENT, false},
                     {FN::TYPE_INDEX, false},
                     {FN::TYPE_ALIAS, false},
                     {FN::TYPE_DISCMETA, false},
                     {FN::TYPE_MEDIAPRO, false},
                     {FN::TYPE_SYSPRO, false},
                     {FN::TYPE_CLIP_NRTMETA, false},
                     {FN::TYPE_CLIP_USERMETA, false},
                     {FN::TYPE_SUB, false},
                     {FN::TYPE_EDITLIST, false},
                     {FN::TYPE_EDITLIST_NRTMETA, false},
                     {FN::TYPE_USERDATA, false}},
                    *name)) {
            setLastErrorWithMessage(-8);
            return -1;
        }
        // The check above already refuses a general file while one of the listed kinds is being
        // written; this one covers the opposite case. More than one general file may still be open
        // for writing.
        const bool general = kind == FN::TYPE_GENERAL;
        if (!general && files.checkOpenFile(OpenFileControl::OPEN_WRITE, FN::TYPE_GENERAL, nullptr, 1)) {
            setLastErrorWithMessage(-8);
            return -1;
        }
        // The comparison relies on TYPE_GENERAL being the highest valid kind, so a kind added
        // after it would be refused here.
        if (kind == FN::TYPE_NONE || kind > FN::TYPE_GENERAL) {
            setLastErrorWithMessage(-9);
            return -1;
        }
        if (userOrGeneral) {
            // At most three general files are written at once.
            if ((general && files.checkOpenFile(OpenFileControl::OPEN_WRITE, FN::TYPE_GENERAL, nullptr, 3))
                || files.checkOpenFile(OpenFileControl::OPEN_READ, kind, name.get(), 1)) {
                // Reached when a fourth general file is asked for while three are being written,
                // or when the same file is open for reading.
                setLastErrorWithMessage(-3010);
                return -1;
            }
            // The one place where this is set: deleteFileWithHandle works on user-data and general
            // files opened with both write and delete access.
            deleteAllowed = (access & kDeleteAccess) != 0;
            errorScope.set(UserDataError::TYPE_WRITER);
            writer = WriterFile::createFile(m_writerVolume, *name, access, share, security, disposition, flags,
                                            templateFile);
        } else {
            const FileWriteRule* rule = fileWriteRule(kind);
            // An alias file needs flag 0x20000 and arbitrary naming together; one without the
            // other gives the same error as a kind that has no rule.
            if (!rule || (kind == FN::TYPE_ALIAS && !((flags & 0x20000) && m_arbitraryNaming))) {
                setLastErrorWithMessage(-3005);
                return -1;
            }
            // A shift by 32 or more is undefined for a 32-bit value, hence the first test.
            // Disposition 1 on an alias gives 1 << 1 = 2, which is not in 28, so it is refused
            // with -5. Disposition 0 is in no mask.
            if (disposition > 31 || !(rule->dispositions & (1u << disposition))) {
                setLastErrorWithMessage(-5);
                return -1;
            }
            // Collects the readers to close from two sources: the metadata file's own readers and
            // those on the rule's take-over list.
            std::vector<HandleStruct*> readers;
            // Clip metadata can be opened for writing over its own shareable readers. For the
            // other kinds, a reader of the same file blocks the write.
            if (kind == FN::TYPE_CLIP_NRTMETA) {
                if (!collectSharedReaders(files, {{kind, true}}, *name, readers)) {
                    setLastErrorWithMessage(-3010);
                    return -1;
                }
            } else if (files.checkOpenFile(OpenFileControl::OPEN_READ, kind, name.get(), 1)) {
                setLastErrorWithMessage(-3010);
                return -1;
            }
            if (anyOpen(files, OpenFileControl::OPEN_READ, rule->denied, *name)) {
                setLastErrorWithMessage(-8);
                return -1;
            }
            // Still just a collection. The refusals come before the first reader is closed, so an
            // open turned down by these checks leaves the readers working.
            if (!collectSharedReaders(files, rule->takeOver, *name, readers)) {
                setLastErrorWithMessage(-8);
                return -1;
            }
            // The view is asked for the attributes while the readers are still open; a set bit 0x1
            // refuses the write with -8.
            if (kind == FN::TYPE_CLIP_NRTMETA) {
                std::uint32_t attributes = 0;
                OSKOAPI_LOG_DEBUG(L"OSKO_GetFileAttributes(%ld, \"%ls\", %p)\n", static_cast<long>(m_readerVolume),
                                  name->m_strOrgName.c_str(), static_cast<void*>(&attributes));
                const OSKO_BOOL got = OSKO_GetFileAttributes(m_readerVolume, name->m_strOrgName.c_str(), &attributes);
                OSKOAPI_LOG_DEBUG(L"OSKO_GetFileAttributes return=%ld (0x%08X)\n", static_cast<long>(got), attributes);
                if (!got) {
                    setLastErrorWithMessageFromReader();
                    return -1;
                }
                if (attributes & 0x1) {
                    setLastErrorWithMessage(-8);
                    return -1;
                }
            }
            // The point of no return for the readers: even if the writer fails below, they stay
            // closed and answer -3011. The last error has already been set by closeSharedRead.
            if (!closeSharedRead(readers))
                return -1;
            const _OSKO_UMID_MODE umidMode = (flags & 0x10000) ? 2 : 1;
            // A clip opened with 3 becomes 1 here, while an edit list keeps the 3 it was given.
            const std::uint32_t writerDisposition = rule->writerDisposition ? rule->writerDisposition : disposition;
            if (writerDisposition == 1) {
                // The installed factory replaces the creation of clips and nothing else.
                writer = kind == FN::TYPE_CLIP && s_clipWriterFactory
                             ? s_clipWriterFactory(m_writerVolume, *name, umidMode)
                             : WriterFile::create(m_writerVolume, *name, umidMode);
            } else {
                // Opening is tried first. With writer disposition 3 a failed open stands; with 2
                // or 4 its status is dropped and the file is created instead.
                writer = WriterFile::open(m_writerVolume, *name, umidMode);
                if (writerDisposition != 3 && writer.second.m_status != WriterStatus::STATUS_OK)
                    writer = WriterFile::create(m_writerVolume, *name, umidMode);
            }
        }
    }

    // Both ways of obtaining a writer meet here, including the read open that was passed to the
    // writer.
    if (!checkStatus(writer.second).succeeded)
        return -1;
    if (!writer.first) {
        // A success that kept no writer file (a completed repair) cannot serve a handle.
        setLastErrorWithMessage(writer.second.m_errorCode, writer.second.m_message);
        return -1;
    }
    const std::pair<long, HandleStruct*> created = m_handleControl->createHandle();
    HandleStruct* handle = created.second;
    // A borrowed pointer for now: writer.first still owns the file, so that the failure path below
    // frees it on return.
    handle->m_inner.writerFile = writer.first.get();
    OpenFileControl::OpenFileStruct* openFile = files.addOpenFile(OpenFileControl::OPEN_WRITE, name, handle);
    if (!openFile) {
        setLastErrorWithMessage(-1);
        // Undoes the steps so far: the file is closed, the record is removed, and the unique_ptr
        // deletes the writer.
        writer.first->close();
        m_handleControl->deleteHandle(created.first);
        return -1;
    }
    // From here the record owns the writer, and closeHandle takes it back. Releasing earlier would
    // leak the writer if the list entry could not be added.
    writer.first.release();
    // User-data and general files are readable through a writer whatever access was asked for;
    // other kinds need read access. readFile refuses KIND_WRITER.
    handle->m_kind = (userOrGeneral || (access & kGenericRead)) ? HandleStruct::KIND_WRITER_READABLE
                                                                 : HandleStruct::KIND_WRITER;
    handle->m_openFile = openFile;
    handle->m_shareMode = share;
    handle->m_deleteAllowed = deleteAllowed;
    openFile->m_logOpenType = log.type;
    return created.first;
}

// The record is removed even when the close fails, so a handle cannot be closed a second time to
// retry. truncate is written just for a changed, successfully closed file, so the caller must set
// it to OSKO_TRUNCATE_NONE beforehand; the end of this method reads it.
OSKO_BOOL VolumeHandle::closeHandle(OSKO_HANDLE file, OSKOCOREAPI_LOG::OpenTypeForLog& log,
                                    OSKO_TRUNCATE_STATUS& truncate)
{
    // Reset first, so a bad handle does not leave an older type for the caller to log.
    log.type = OSKOCOREAPI_LOG::OpenTypeForLog::OPEN_NONE;
    HandleStruct* handle = m_isOpen ? m_handleControl->getHandle(file) : nullptr;
    // Search handles share the numbering but are not closed here; they get the same error as an
    // unknown number.
    if (!handle || handle->m_kind == HandleStruct::KIND_SEARCH || !handle->m_openFile) {
        setLastErrorWithMessage(-4);
        return OSKO_FALSE;
    }
    OpenFileControl::OpenFileStruct* openFile = handle->m_openFile;
    // A copy of the shared pointer, because the open-file entry may be deleted below while the
    // name is still needed for the notifications.
    const std::shared_ptr<FileNameManage> name = openFile->m_name;
    const bool userOrGeneral = fileHandleUserOrGeneral(name->m_type);
    log.type = openFile->m_logOpenType;

    bool succeeded = false;
    OpenFileControl::OpenType openType = OpenFileControl::OPEN_READ;
    if (fileHandleIsWriter(handle)) {
        openType = OpenFileControl::OPEN_WRITE;
        // Ownership returns from the record to this block, and the record's pointer is cleared so
        // that it cannot dangle. The status is kept before the writer is destroyed, and the writer
        // is gone before the file may be deleted below.
        std::unique_ptr<WriterFile> writer(handle->m_inner.writerFile);
        handle->m_inner.writerFile = nullptr;
        const WriterStatus closed = writer->close();
        writer.reset();
        const CheckResult check = checkStatus(closed);
        // deleteFileWithHandle marked the file, so it is deleted now that it is closed. The result
        // of the deletion becomes the result of the close, and the view is not told from here.
        if (check.succeeded && openFile->m_dirty) {
            succeeded = checkStatus(m_writerVolume->deleteFile(*name)).succeeded;
        } else {
            // The view is told about a changed file on success and on failure alike, with code 0
            // or with the writer's error. Unchanged files and user-data or general files are
            // skipped.
            if (!userOrGeneral && check.changed) {
                OSKO_ERROR code = 0;
                if (check.succeeded) {
                    truncate = closed.m_truncateStatus;
                } else {
                    // A failed close after a change marks the volume as corrupted in the
                    // protection flags.
                    m_writeProtectFlag |= kProtectCorrupted;
                    code = closed.m_errorCode;
                }
                OSKOAPI_LOG_DEBUG(L"OSKO_NotifyCreateFile(%ld, %ld, \"%ls\")\n", static_cast<long>(m_readerVolume),
                                  static_cast<long>(code), name->m_strNotify.c_str());
                // The answer is logged and has no influence on the result of the close.
                const OSKO_BOOL notified = OSKO_NotifyCreateFile(m_readerVolume, code, name->m_strNotify.c_str());
                OSKOAPI_LOG_DEBUG(L"OSKO_NotifyCreateFile return=%ld\n", static_cast<long>(notified));
            }
            succeeded = check.succeeded;
            // A lock put off until the close is applied now that the writer is gone, even if the
            // close itself failed.
            if (handle->m_lockAtClose) {
                OSKOAPI_LOG_INFO(L"lockFile start for \"%ls\" at close", name->m_strNotify.c_str());
                const WriterStatus locked = m_writerVolume->lockFile(*name, true);
                // Saved before checkStatus looks at the lock, as that may replace the error left
                // by the close.
                const OSKO_ERROR savedError = getLastError();
                const std::wstring savedMessage = getLastErrorMessage();
                const CheckResult lockCheck = checkStatus(locked);
                // Same pattern as for the close: a failed change marks the volume as corrupted,
                // and the view gets 0 or the error.
                if (lockCheck.changed) {
                    OSKO_ERROR code = 0;
                    if (!lockCheck.succeeded) {
                        m_writeProtectFlag |= kProtectCorrupted;
                        code = locked.m_errorCode;
                    }
                    OSKOAPI_LOG_DEBUG(L"OSKO_NotifySetFileAttribute(%ld, %ld, \"%ls\")\n",
                                      static_cast<long>(m_readerVolume), static_cast<long>(code),
                                      name->m_strNotify.c_str());
                    const OSKO_BOOL notified =
                        OSKO_NotifySetFileAttribute(m_readerVolume, code, name->m_strNotify.c_str());
                    OSKOAPI_LOG_DEBUG(L"OSKO_NotifySetFileAttribute return=%ld\n", static_cast<long>(notified));
                }
                // The lock's outcome does not change the close's.
                setLastErrorWithMessage(savedError, savedMessage);
            }
        }
    } else if (!handle->m_innerClosed) {
        // The reader still has its inner handle, so it is closed now.
        succeeded = closeRead(handle) != OSKO_FALSE;
        if (!succeeded)
            setLastErrorWithMessageFromReader();
    } else if (handle->m_savedError == 0) {
        // A writer took this reader over earlier and the inner close went well, so there is
        // nothing left to close.
        succeeded = true;
    } else {
        // The close failed back when the writer took over; its error and text are replayed to the
        // handle's owner.
        setLastErrorWithMessage(handle->m_savedError, handle->m_savedMessage);
    }

    // The type has to match the one used when the handle was added. A true result has the entry
    // removed from the list, after which openFile must not be used.
    if (openFile->decrement(openType, handle))
        m_openFileControl->delOpenFile(openFile);
    // Copied out because deleteHandle ends the life of the record.
    const bool writeAttempted = handle->m_writeAttempted;
    m_handleControl->deleteHandle(file);

    const std::wstring& path = name->m_strOrgName;
    // Reports a failed close if a write was attempted through the handle, whether or not that
    // write succeeded. General files are left out; user-data files are not.
    if (writeAttempted && !succeeded && name->m_type != FN::TYPE_GENERAL) {
        notifiCloseError(false, path, m_rootPath);
        OSKOAPI_LOG_DEBUG(L"post notifiCloseError CloseError closeErrorFilename=%ls m_rootPath=%ls\n", path.c_str(),
                          m_rootPath.c_str());
    }
    // Needs a successful close, so one close posts at most one of the two reports.
    if (name->m_type == FN::TYPE_CLIP && succeeded && truncate != OSKO_TRUNCATE_NONE) {
        notifiCloseError(true, path, m_rootPath);
        OSKOAPI_LOG_DEBUG(L"post notifiCloseError Truncate closeErrorFilename=%ls m_rootPath=%ls\n", path.c_str(),
                          m_rootPath.c_str());
    }
    return succeeded ? OSKO_TRUE : OSKO_FALSE;
}

namespace {

// The common start of the handle operations: the record of an open file, or null with the last
// error -4 (unknown handle) or -3011 (taken over by a writer).
enum FileHandleTakeOver { kCheckTakeOver, kSkipTakeOver };

} // namespace

// A macro because it declares the variable in the calling method and returns from it; it therefore
// fits methods returning OSKO_BOOL and cannot be wrapped in a block. kSkipTakeOver is used by the
// operations that need just the record or a writer, and so do not depend on a reader's inner
// handle.
#define FILE_HANDLE_OR_FAIL(handle, file, takeOver)                                                                \
    HandleStruct* handle = m_isOpen ? m_handleControl->getHandle(file) : nullptr;                                  \
    if (!handle) {                                                                                                 \
        setLastErrorWithMessage(-4);                                                                               \
        return OSKO_FALSE;                                                                                         \
    }                                                                                                              \
    if ((takeOver) == kCheckTakeOver && handle->m_innerClosed) {                                                   \
        setLastErrorWithMessage(-3011);                                                                            \
        return OSKO_FALSE;                                                                                         \
    }

// The per-thread error slot of the side serving a user-data or general file's handle.
#define FILE_HANDLE_ERROR_SCOPE(scope, handle)                                                                     \
    UserDataError scope(this, !fileHandleUserOrGeneral(fileHandleKind(handle))                                    \
                                  ? static_cast<UserDataError::Type>(0)                                            \
                                  : fileHandleIsWriter(handle) ? UserDataError::TYPE_WRITER                        \
                                                               : UserDataError::TYPE_READER)

// The reader handle of a reader record: the pool's (reopened when needed) or the view's; -1 with
// the reader's last error imported.
#define FILE_HANDLE_READER(reader, handle)                                                                         \
    OSKO_HANDLE reader = isClipRead(handle) ? m_clipReadManager->getHandle(handle->m_inner.clipRead)              \
                                            : handle->m_inner.handle;                                              \
    if (reader == -1) {                                                                                            \
        setLastErrorWithMessageFromReader();                                                                       \
        return OSKO_FALSE;                                                                                         \
    }

namespace {

// The reader's error is imported on failure alone, so a success leaves the last error untouched.
// Other non-zero results are reduced to OSKO_TRUE.
OSKO_BOOL fileHandleReaderResult(OSKO_BOOL result)
{
    if (!result)
        VolumeHandle::setLastErrorWithMessageFromReader();
    return result ? OSKO_TRUE : OSKO_FALSE;
}

// Passes the writer's status through checkStatus, so that writer and reader operations report in
// the same form.
OSKO_BOOL fileHandleWriterResult(const WriterStatus& status)
{
    return VolumeHandle::checkStatus(status).succeeded ? OSKO_TRUE : OSKO_FALSE;
}

} // namespace

// Three sources can serve a read: a readable writer file, the clip read manager or the view.
OSKO_BOOL VolumeHandle::readFile(OSKO_HANDLE file, void* buffer, std::uint32_t length, std::uint32_t* read,
                                 std::wstring& path)
{
    // The path is filled in before the checks, so the caller has the name even when a taken-over
    // handle is then refused. It is left unchanged for an unknown handle or one without a file.
    HandleStruct* found = m_isOpen ? m_handleControl->getHandle(file) : nullptr;
    if (found && found->m_openFile)
        path = found->m_openFile->m_name->m_strOrgName;
    FILE_HANDLE_OR_FAIL(handle, file, kCheckTakeOver)
    FILE_HANDLE_ERROR_SCOPE(errorScope, handle);
    const FileNameManage::FileType kind = fileHandleKind(handle);
    if (fileHandleIsWriter(handle)) {
        // Clips and components cannot be read back while being written, even when opened with read
        // access as well.
        if (handle->m_kind == HandleStruct::KIND_WRITER
            || kind == FN::TYPE_CLIP || kind == FN::TYPE_COMPONENT) {
            setLastErrorWithMessage(-3005);
            return OSKO_FALSE;
        }
        return fileHandleWriterResult(handle->m_inner.writerFile->readFile(buffer, length, read));
    }
    if (isClipRead(handle))
        return fileHandleReaderResult(m_clipReadManager->read(handle->m_inner.clipRead, buffer, length, read));
    return fileHandleReaderResult(ReaderCalls::readFile(handle->m_inner.handle, buffer, length, read));
}

// The attempt is noted in the record before anything can refuse the write, since closeHandle uses
// it to decide whether a failed close is reported.
OSKO_BOOL VolumeHandle::writeFile(OSKO_HANDLE file, const void* data, std::uint32_t length, std::uint32_t* written)
{
    FILE_HANDLE_OR_FAIL(handle, file, kCheckTakeOver)
    handle->m_writeAttempted = true;
    FILE_HANDLE_ERROR_SCOPE(errorScope, handle);
    if (fileHandleIsWriter(handle)) {
        // Once deleteFileWithHandle has marked the file, further writes are refused.
        if (handle->m_openFile->m_dirty) {
            setLastErrorWithMessage(-8);
            return OSKO_FALSE;
        }
        // setEndOfFile found the medium full, so the write is refused without asking the writer.
        // The flag stays until a later setEndOfFile gives a different outcome.
        if (fileHandleUserOrGeneral(fileHandleKind(handle)) && handle->m_mediumFull) {
            setLastErrorWithMessage(-3003);
            return OSKO_FALSE;
        }
        // The writer gets a local count, so the caller's pointer may be null. Starting at 0 gives
        // a defined count even if a failing writer leaves it alone.
        std::uint32_t count = 0;
        const OSKO_BOOL result = fileHandleWriterResult(handle->m_inner.writerFile->writeFile(data, length, &count));
        if (written)
            *written = count;
        return result;
    }
    // A reader record is not refused here; the call goes to the view and its answer decides.
    FILE_HANDLE_READER(reader, handle)
    return fileHandleReaderResult(OSKO_WriteFile(reader, data, length, written));
}

OSKO_BOOL VolumeHandle::setFilePointer(OSKO_HANDLE file, std::int64_t offset, std::int64_t* newPosition,
                                       OSKOCORE::OSKO_Whence whence)
{
    FILE_HANDLE_OR_FAIL(handle, file, kCheckTakeOver)
    FILE_HANDLE_ERROR_SCOPE(errorScope, handle);
    if (fileHandleIsWriter(handle)) {
        // As with the write count, a local variable makes newPosition optional, and it is filled
        // in after a failure too.
        std::int64_t position = 0;
        const OSKO_BOOL result =
            fileHandleWriterResult(handle->m_inner.writerFile->setFilePointer(offset, &position, whence));
        if (newPosition)
            *newPosition = position;
        return result;
    }
    // The manager moves the position of its own clip reader; the view's call takes the inner
    // handle, which a managed clip does not have.
    if (isClipRead(handle))
        return fileHandleReaderResult(
            m_clipReadManager->setFilePointer(handle->m_inner.clipRead, offset, newPosition, whence));
    return fileHandleReaderResult(OSKO_SetFilePointer(handle->m_inner.handle, offset, newPosition, whence));
}

OSKO_BOOL VolumeHandle::getFileSize(OSKO_HANDLE file, std::int64_t* size)
{
    FILE_HANDLE_OR_FAIL(handle, file, kCheckTakeOver)
    FILE_HANDLE_ERROR_SCOPE(errorScope, handle);
    if (fileHandleIsWriter(handle)) {
        // The size starts at 0 and is handed over whatever the outcome, so the caller has to look
        // at the result, not at the size.
        std::int64_t value = 0;
        const OSKO_BOOL result = fileHandleWriterResult(handle->m_inner.writerFile->getFileSize(&value));
        if (size)
            *size = value;
        return result;
    }
    // The remaining calls need a real view handle; for a managed clip it comes from the manager,
    // and failing to get one ends the call.
    FILE_HANDLE_READER(reader, handle)
    return fileHandleReaderResult(OSKO_GetFileSize(reader, size));
}

OSKO_BOOL VolumeHandle::setFileSize(OSKO_HANDLE file, std::int64_t size)
{
    {
        // Refuses user-data and general files with -6 ahead of the take-over check, so a reader of
        // such a file gets -6 and not -3011. An unknown handle passes through and gets -4 below.
        // As these kinds are gone by then, no errno guard is needed.
        HandleStruct* found = m_isOpen ? m_handleControl->getHandle(file) : nullptr;
        if (found && fileHandleUserOrGeneral(fileHandleKind(found))) {
            setLastErrorWithMessage(-6);
            return OSKO_FALSE;
        }
    }
    FILE_HANDLE_OR_FAIL(handle, file, kCheckTakeOver)
    if (fileHandleIsWriter(handle))
        return fileHandleWriterResult(handle->m_inner.writerFile->setFileSize(size));
    FILE_HANDLE_READER(reader, handle)
    return fileHandleReaderResult(OSKO_SetFileSize(reader, size));
}

OSKO_BOOL VolumeHandle::getFileType(OSKO_HANDLE file, _OSKO_FILE_TYPE* type)
{
    FILE_HANDLE_OR_FAIL(handle, file, kCheckTakeOver)
    FILE_HANDLE_ERROR_SCOPE(errorScope, handle);
    if (fileHandleIsWriter(handle)) {
        // The writer has its own type for this value, so it is received locally and converted.
        // Unlike the size, it is handed over on success alone.
        OSKOWriter::OSKO_FileType value = 0;
        const OSKO_BOOL result = fileHandleWriterResult(handle->m_inner.writerFile->getFileType(&value));
        if (result && type)
            *type = static_cast<_OSKO_FILE_TYPE>(value);
        return result;
    }
    FILE_HANDLE_READER(reader, handle)
    std::uint32_t value = 0;
    const OSKO_BOOL result = fileHandleReaderResult(OSKO_GetFileType(reader, &value));
    if (result && type)
        *type = value;
    return result;
}

// Works on user-data and general files held by a writer; other handles get -6. A taken-over reader
// also ends up with -6, as it is no writer.
OSKO_BOOL VolumeHandle::setEndOfFile(OSKO_HANDLE file)
{
    FILE_HANDLE_OR_FAIL(handle, file, kSkipTakeOver)
    if (!fileHandleIsWriter(handle) || !fileHandleUserOrGeneral(fileHandleKind(handle))) {
        setLastErrorWithMessage(-6);
        return OSKO_FALSE;
    }
    // Set up after the refusal, so the -6 above is not affected by the guard.
    FILE_HANDLE_ERROR_SCOPE(errorScope, handle);
    const WriterStatus status = handle->m_inner.writerFile->setEndOfFile();
    // Written on each call that gets this far: -3003 blocks further writes and a different outcome
    // allows them again.
    handle->m_mediumFull = status.m_errorCode == -3003;
    return fileHandleWriterResult(status);
}

// Has the same restriction as setEndOfFile, and the three times go to the writer as they were
// given.
OSKO_BOOL VolumeHandle::setFileTime(OSKO_HANDLE file, std::int64_t creation, std::int64_t access, std::int64_t write)
{
    FILE_HANDLE_OR_FAIL(handle, file, kSkipTakeOver)
    if (!fileHandleIsWriter(handle) || !fileHandleUserOrGeneral(fileHandleKind(handle))) {
        setLastErrorWithMessage(-6);
        return OSKO_FALSE;
    }
    FILE_HANDLE_ERROR_SCOPE(errorScope, handle);
    return fileHandleWriterResult(handle->m_inner.writerFile->setFileTime(creation, access, write));
}

OSKO_BOOL VolumeHandle::getClipId(OSKO_HANDLE file, wchar_t* buffer, std::uint32_t length, std::uint32_t* required)
{
    FILE_HANDLE_OR_FAIL(handle, file, kCheckTakeOver)
    FILE_HANDLE_ERROR_SCOPE(errorScope, handle);
    if (fileHandleIsWriter(handle)) {
        std::wstring id;
        // On failure neither buffer nor required is touched.
        if (!checkStatus(handle->m_inner.writerFile->getClipId(id)).succeeded)
            return OSKO_FALSE;
        // With an id of 32 characters and a length of 8, 7 characters and a terminator are stored
        // and required becomes 33. The call still succeeds, so a caller notices the cut by
        // comparing the two lengths. Length 0 is excluded because length - 1 would wrap around.
        if (buffer && length != 0) {
            const std::size_t count = std::min<std::size_t>(id.size(), length - 1);
            std::fill(buffer, buffer + length, L'\0');
            std::copy(id.begin(), id.begin() + static_cast<std::ptrdiff_t>(count), buffer);
        }
        if (required)
            *required = static_cast<std::uint32_t>(id.size() + 1);
        return OSKO_TRUE;
    }
    // A search record holds a view handle directly, so it does not go through the clip read
    // manager.
    if (handle->m_kind == HandleStruct::KIND_SEARCH)
        return fileHandleReaderResult(ReaderCalls::getClipId(handle->m_inner.handle, buffer, length, required));
    FILE_HANDLE_READER(reader, handle)
    return fileHandleReaderResult(ReaderCalls::getClipId(reader, buffer, length, required));
}

// The answer rests on the file kind: clips and components held by a writer are not readable, in
// line with readFile. A null readable is accepted and turns the call into a check that the handle
// exists.
OSKO_BOOL VolumeHandle::isReadableHandle(OSKO_HANDLE file, OSKO_BOOL* readable)
{
    FILE_HANDLE_OR_FAIL(handle, file, kSkipTakeOver)
    if (!readable)
        return OSKO_TRUE;
    const FileNameManage::FileType kind = fileHandleKind(handle);
    *readable = (fileHandleIsWriter(handle) && (kind == FN::TYPE_CLIP || kind == FN::TYPE_COMPONENT)) ? OSKO_FALSE
                                                                                                         : OSKO_TRUE;
    return OSKO_TRUE;
}

// Merely marks the file; the deletion happens in closeHandle once the writer is closed. Until then
// writeFile refuses with -8. The mark sits on the open file and not on the handle.
OSKO_BOOL VolumeHandle::deleteFileWithHandle(OSKO_HANDLE file)
{
    FILE_HANDLE_OR_FAIL(handle, file, kSkipTakeOver)
    if (!handle->m_deleteAllowed || !handle->m_openFile) {
        setLastErrorWithMessage(-8);
        return OSKO_FALSE;
    }
    handle->m_openFile->m_dirty = true;
    return OSKO_TRUE;
}

#undef FILE_HANDLE_OR_FAIL
#undef FILE_HANDLE_ERROR_SCOPE
#undef FILE_HANDLE_READER
