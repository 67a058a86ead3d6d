// VolumeHandle: opening and closing the volume, the volume queries, writer results and reader
// errors as the last error, and the reading interface the writer uses for existing volume files.
#include <OSKOCOREAPI/VolumeHandle.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <locale>
#include <memory>
#include <vector>

#include <OSKOCOREAPI/ClipReadManager.h>
#include <OSKOCOREAPI/FileNameManage.h>
#include <OSKOCOREAPI/HandleControl.h>
#include <OSKOCOREAPI/OpenFileControl.h>
#include <OSKOCOREAPI/VolumeConfinement.h>
#include <OSKOCOREAPI/WriterFile.h>
#include <OSKOCOREAPI/WriterVolume.h>

#include "ApiLog.h"
#include "ReaderCalls.h"

// openVolume fills the system profile with two raw memory copies, so these two checks tie the
// layout to that code. A field added to Volume_Param stops the build here instead of silently
// shifting the medium data behind it.
static_assert(sizeof(Volume_Param) == 212, "the volume parameters are the first 212 bytes of the system profile");
// Equal sizes also mean that no padding lies between or behind the two parts, so the two copies in
// openVolume set every byte of a profile that is otherwise left uninitialised.
static_assert(sizeof(Volume_Param) + sizeof(Media_Param_) == sizeof(_SystemProf_Param),
              "the system profile is the volume parameters followed by the medium");

namespace {

// Owns an object until released: on destruction an unreleased object is closed and destroyed.
template <typename T>
class Closer {
public:
    // T needs a close() method. A null object is accepted and makes the destructor do nothing.
    explicit Closer(std::unique_ptr<T> object) : m_object(std::move(object)) {}
    // The result of close() is dropped here. Code that must know whether closing worked takes the
    // object out with release() and closes it itself, as rewriteDiscmeta does.
    ~Closer()
    {
        if (m_object)
            m_object->close();
    }
    // Deleting the copy operations also keeps the compiler from supplying moves, so ownership can
    // leave a Closer solely through release().
    Closer(const Closer&) = delete;
    Closer& operator=(const Closer&) = delete;

    // The pointer is borrowed: the Closer still owns the object and closes it at the end of its
    // scope.
    T* get() const { return m_object.get(); }
    // After this the member is null, so the destructor neither closes nor destroys anything. The
    // caller takes over both duties.
    std::unique_ptr<T> release() { return std::move(m_object); }

private:
    std::unique_ptr<T> m_object;
};

const char* openBoolText(bool value)
{
    return value ? "true" : "false";
}

// The model name up to its first NUL (at most 32 bytes), white space trimmed at both ends.
std::string openTrimmedModelName(const char (&modelName)[32])
{
    // strnlen stops at the array size, so a name that fills all 32 bytes without a NUL is still
    // read within its bounds.
    const std::size_t length = strnlen(modelName, sizeof modelName);
    std::string name(modelName, length);
    // A default-constructed locale is a copy of the global one, so what counts as white space
    // follows the process's locale setting at the time of the call.
    const std::locale locale;
    std::size_t begin = 0;
    while (begin < name.size() && std::isspace(name[begin], locale))
        ++begin;
    // The end index stops at begin, so a blank name gives an empty string. For "  RVD-K1 " begin
    // becomes 2 and end goes from 9 to 8, which leaves the six characters "RVD-K1".
    std::size_t end = name.size();
    while (end > begin && std::isspace(name[end - 1], locale))
        --end;
    return name.substr(begin, end - begin);
}

// Text for an attribute value between double quotes.
std::string openXmlAttribute(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

// The current local time as "YYYY-MM-DDThh:mm:ss" with the UTC offset "+hh:mm", "-hh:mm" or "Z".
std::string openLocalTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const long offset = local.tm_gmtoff;
    // The hours and minutes are computed from the absolute offset and the sign is put in front as
    // text. An offset of -12600 seconds gives 3 hours and 30 minutes, written "-03:30"; -1800
    // gives "-00:30", where a signed hour of zero would lose the minus.
    const long magnitude = offset < 0 ? -offset : offset;
    const long hours = magnitude / 3600;
    const long minutes = (magnitude % 3600) / 60;
    char zone[48] = "Z";
    // An offset of less than one whole minute leaves both values at zero and keeps the "Z".
    if (hours != 0 || minutes != 0)
        std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', hours, minutes);
    char text[128];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%s", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, zone);
    return text;
}

// A fresh disc meta document naming the index indexId, initialised now.
std::string openFreshDiscmeta(const std::string& indexId)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<DiscMeta xmlns=\"urn:schemas-merid:discMeta:ver.1.10\" xmlns:lib=\"urn:schemas-merid:lib:ver.1.40\">\n"
           "\t<KestoIdRef value=\"" +
           openXmlAttribute(indexId) +
           "\"/>\n"
           "\t<InitializedDate value=\"" +
           openLocalTimeText() +
           "\"/>\n"
           "</DiscMeta>\n";
}

} // namespace

VolumeHandle::VolumeHandle() = default;

// The volume is not closed here: no handle is closed and the read-only view stays as it is.
VolumeHandle::~VolumeHandle()
{
    delete m_clipReadManager;
    delete m_handleControl;
    delete m_openFileControl;
    delete m_writerVolume;
}

// The one valid volume handle is 0, the value openVolume returns on success. On failure the last
// error is already set to -4, so callers just return their own failure value.
bool VolumeHandle::checkVolumeHandle(OSKO_HANDLE volume)
{
    if (m_isOpen && volume == 0)
        return true;
    setLastErrorWithMessage(-4);
    return false;
}

// The flag is a set of bits, but it is compared as a whole: -3002 is returned when
// kProtectCorrupted is the sole bit set, and any other nonzero combination, even one containing
// that bit, gives -3012.
long VolumeHandle::checkWriteProtectFlag() const
{
    if (m_writeProtectFlag == 0)
        return 0;
    return m_writeProtectFlag == kProtectCorrupted ? -3002 : -3012;
}

// Keeps a copy of the last error as the outcome of opening, since later calls overwrite the last
// error. getVolumeInformation hands this copy out.
void VolumeHandle::setVolumeStatus()
{
    m_volumeStatus = getLastError();
}

// Turns a writer result into two answers: whether the call succeeded, and a second value that is
// false for the unchanged, unrepaired and repaired-to-old outcomes. On failure it also stores the
// writer's code and message as the last error, so callers need not set one themselves.
VolumeHandle::CheckResult VolumeHandle::checkStatus(const WriterStatus& status)
{
    // A status not listed below keeps this start value and so counts as a failure.
    CheckResult result{false, true};
    switch (status.m_status) {
    case WriterStatus::STATUS_OK:
    case WriterStatus::STATUS_REPAIR_NEW:
        result = {true, true};
        break;
    case WriterStatus::STATUS_OK_UNCHANGED:
        result = {true, false};
        break;
    case WriterStatus::STATUS_NOREPAIR:
    case WriterStatus::STATUS_REPAIR_OLD:
        result = {false, false};
        break;
    default:
        break;
    }
    if (!result.succeeded)
        setLastErrorWithMessage(static_cast<long>(status.m_errorCode), status.m_message);
    return result;
}

void VolumeHandle::getLastErrorWithMessageFromReader(OSKO_ERROR& code, std::wstring& message)
{
    // The zeroed buffer makes the message an empty string if the reader writes nothing into it.
    wchar_t buffer[kMessageLength] = {};
    code = OSKO_GetLastErrorWithMessage(buffer, kMessageLength, nullptr);
    message = buffer;
}

// Must run directly after the failed reader call, before another reader call can replace the
// reader's own error. The stored message is this library's text for the code, followed by a space
// and the reader's text if there is any.
void VolumeHandle::setLastErrorWithMessageFromReader()
{
    OSKO_ERROR code = 0;
    std::wstring readerMessage;
    getLastErrorWithMessageFromReader(code, readerMessage);
    std::wstring message = getOskoErrorMessage(static_cast<long>(code));
    if (!readerMessage.empty())
        message += L" " + readerMessage;
    setLastErrorWithMessage(static_cast<long>(code), message);
}

OSKO_HANDLE VolumeHandle::createVolume(const wchar_t* rootPath, const Volume_Param* param)
{
    // This early return skips setVolumeStatus, so a second attempt to open leaves the recorded
    // status of the volume that is already open untouched.
    if (m_isOpen) {
        setLastErrorWithMessage(-3001);
        return -1;
    }
    OSKO_HANDLE result = -1;
    if (!rootPath || !param)
        setLastErrorWithMessage(-5);
    else
        result = openVolume(rootPath, *param);
    // Runs after success and failure alike, which lets a caller ask getVolumeInformation why
    // opening failed.
    setVolumeStatus();
    return result;
}

// Opens in a fixed order: writer volume, index check, read-only view, volume check, disc meta
// document, and then the helper objects. Until all of these succeed the writer volume belongs to a
// local Closer, so each early return closes it, and returns after the view exists close the view
// as well. m_isOpen stays false on every failure.
OSKO_HANDLE VolumeHandle::openVolume(const wchar_t* rootPath, const Volume_Param& param)
{
    m_arbitraryNaming = param.namingMode == 2;
    // The protection starts from the caller's bits, which also discards what an earlier opening
    // left. Later steps add bits with |= and do not take any away.
    m_writeProtectFlag = static_cast<std::uint32_t>(param.recInhMode);
    // The volume is the folder the path names, whatever path names it.
    m_rootPath = OSKOCORE::resolvedVolumeRoot(std::wstring(rootPath));
    m_clipInhMode = param.reserved1;

    const std::string trimmed = openTrimmedModelName(param.modelName);
    Media_Param_ media{};
    // The comparison is exact apart from the trimmed ends: "RVD-K1 " gives 1, while "rvd-k1" or an
    // empty name gives 2.
    media.driveType = trimmed == "RVD-K1" ? 1 : 2;
    OSKOAPI_LOG_DEBUG(L"modelName=\"%.32hs\" trim \"%hs\" type=%d", param.modelName, trimmed.c_str(),
                      static_cast<int>(media.driveType));

    auto created = WriterVolume::create(m_rootPath, param, media, this);
    if (!checkStatus(created.second).succeeded)
        return -1;
    // A good status without an object is handled as a general error, so the code below can use the
    // pointer unchecked.
    if (!created.first) {
        setLastErrorWithMessage(-1);
        return -1;
    }
    Closer<WriterVolume> writerVolume(std::move(created.first));

    if (!writerVolume.get()->registerPrivilegedProcess()) {
        setLastErrorWithMessage(-3101);
        return -1;
    }

    std::string indexId;
    switch (writerVolume.get()->checkKestoFile(param, indexId)) {
    case WriterVolume::INDEX_OK:
        break;
    // An index that can be read but not written does not stop the opening. The volume opens
    // write-protected, and the view is told so through recInhMode below.
    case WriterVolume::INDEX_READ_ONLY:
        m_writeProtectFlag |= kProtectUnwritable;
        break;
    case WriterVolume::INDEX_BROKEN:
        setLastErrorWithMessage(-3007);
        return -1;
    default:
        setLastErrorWithMessage(-1);
        return -1;
    }

    _SystemProf_Param profile;
    Volume_Param viewParam = param;
    // The view receives the protection bits known at this point, in a copy so that the caller's
    // parameters stay unchanged. Bits that prepareDiscmeta adds later reach m_writeProtectFlag
    // alone.
    viewParam.recInhMode = static_cast<std::int32_t>(m_writeProtectFlag);
    std::memcpy(&profile, &viewParam, sizeof viewParam);
    std::memcpy(reinterpret_cast<char*>(&profile) + sizeof viewParam, &media, sizeof media);
    // The writer keeps general files under Dummies: the view shows that folder as General.
    profile.media.isRMedia = true;
    OSKOAPI_LOG_DEBUG(
        L"OSKO_CreateVolume(\"%ls\", (0x%08X,(0x%08X,0x%08X,0x%08X,0x%08X),0x%08X,0x%08X,(\"%.4hs\",\"%.4hs\",\"%.4hs\"),"
        L"0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,\"%.32hs\",\"%.64hs\",\"%.32hs\",0x%08X,%u,%u,%hs,%hs),(%hs, %u, %u, "
        L"0x%02X))\n",
        rootPath, static_cast<unsigned>(viewParam.namingMode), static_cast<unsigned>(viewParam.audioMode[0]),
        static_cast<unsigned>(viewParam.audioMode[1]), static_cast<unsigned>(viewParam.audioMode[2]),
        static_cast<unsigned>(viewParam.audioMode[3]), static_cast<unsigned>(viewParam.tcMode),
        static_cast<unsigned>(viewParam.dfndfMode), viewParam.ownerInfo[0], viewParam.ownerInfo[1],
        viewParam.ownerInfo[2], static_cast<unsigned>(viewParam.dataItemMode), static_cast<unsigned>(viewParam.alignMode),
        static_cast<unsigned>(viewParam.recInhMode), static_cast<unsigned>(viewParam.kestoHdnMode),
        static_cast<unsigned>(viewParam.reserved1), viewParam.modelName, viewParam.serialNo, viewParam.oskoVersion,
        static_cast<unsigned>(viewParam.mixedRecMode), static_cast<unsigned>(viewParam.reserved2),
        static_cast<unsigned>(viewParam.maxWriteRetry), openBoolText(viewParam.osko23Mode),
        viewParam.RecordZorv ? "Zorv" : "not Zorv", media.isRMedia ? "R" : "RE", static_cast<unsigned>(media.driveType),
        static_cast<unsigned>(media.fwVersion), static_cast<unsigned>(media.mediumType));

    // Filled in by the view and passed on to prepareDiscmeta, which weighs it against the mode the
    // caller asked for.
    bool is23modeCheckOK = false;
    m_readerVolume = OSKO_CreateVolume(m_rootPath.c_str(), &profile, &is23modeCheckOK);
    OSKOAPI_LOG_DEBUG(L"OSKO_CreateVolume return=%ld, is23modeCheckOK=%hs\n", static_cast<long>(m_readerVolume),
                      openBoolText(is23modeCheckOK));
    if (m_readerVolume == -1) {
        setLastErrorWithMessageFromReader();
        return -1;
    }

    if (!checkStatus(writerVolume.get()->checkVolume()).succeeded) {
        // The error from checkVolume stays the last error unless closing the view fails too; then
        // the reader's error replaces it.
        if (!closeReaderVolume())
            setLastErrorWithMessageFromReader();
        return -1;
    }

    // prepareDiscmeta and the methods it calls reach the writer through the member, so it is lent
    // for that call while the Closer keeps ownership. It is reset straight afterwards, as
    // otherwise a failure would leave it pointing at an object the Closer destroys, and the
    // destructor would delete that object again.
    m_writerVolume = writerVolume.get();
    const bool prepared = prepareDiscmeta(param, media, indexId, is23modeCheckOK);
    m_writerVolume = nullptr;
    if (!prepared) {
        // The failure's own error stays the last error.
        closeReaderVolume();
        return -1;
    }

    // The first release() empties the Closer and the second empties the unique_ptr it returns. The
    // raw pointer now belongs to this object until closeVolume or the destructor deletes it.
    m_writerVolume = writerVolume.release().release();
    m_openFileControl = new OpenFileControl(m_arbitraryNaming);
    m_handleControl = new HandleControl();
    // With reserved2 at zero there is no manager and m_clipReadManager stays null. The manager is
    // given the view's handle, which is why closeVolume deletes it before closing the view.
    if (param.reserved2 != 0)
        m_clipReadManager = new ClipReadManager(param.reserved2, m_readerVolume);
    m_isOpen = true;
    m_writerVolume->CreateVolumeEnd();
    return 0;
}

// The handle is set to -1 whether or not the reader reports success. No last error is set here, so
// each caller decides if a failed close matters.
bool VolumeHandle::closeReaderVolume()
{
    OSKOAPI_LOG_DEBUG(L"OSKO_CloseVolume(%ld)\n", static_cast<long>(m_readerVolume));
    const OSKO_BOOL closed = OSKO_CloseVolume(m_readerVolume);
    OSKOAPI_LOG_DEBUG(L"OSKO_CloseVolume return=%ld\n", static_cast<long>(closed));
    m_readerVolume = -1;
    return closed != OSKO_FALSE;
}

// Reads the whole document through the view, not through the writer. On failure the last error is
// set and any file that was opened is closed again; on success the buffer has exactly the size of
// the file.
bool VolumeHandle::readDiscmeta(const FileNameManage& name, std::vector<char>& buffer)
{
    const wchar_t* path = name.m_strOrgName.c_str();
    const OSKO_HANDLE file = oskoCreateFile(path);
    if (file == -1) {
        OSKOAPI_LOG_INFO(L"oskoCreateFile(%ls) error. DISCMETA.XML cannot read", path);
        // A document that cannot be opened is reported with this library's own code, whereas the
        // size and read failures below pass on the reader's error.
        setLastErrorWithMessage(-3002);
        return false;
    }
    std::int64_t size = 0;
    if (!oskoGetFileSize(file, &size)) {
        OSKOAPI_LOG_ERROR(L"oskoGetFileSize(%ls) error", path);
        // The error is fetched before the file is closed, because the close is itself a reader
        // call.
        setLastErrorWithMessageFromReader();
        oskoCloseHandle(file);
        return false;
    }
    // The view holds only a management file below the bound of every one of them (a larger
    // DISCMETA.XML does not open above), so the size fits one read.
    buffer.assign(static_cast<std::size_t>(size), '\0');
    std::uint32_t read = 0;
    // A short read counts as a failure even when the call succeeds. Otherwise the zero bytes from
    // the assign above would reach the parser as part of the document.
    if (!oskoReadFile(file, buffer.data(), static_cast<std::uint32_t>(size), &read) ||
        read < static_cast<std::uint32_t>(size)) {
        OSKOAPI_LOG_ERROR(L"oskoReadFile(%ls) fileSize=%llu readSize=%u error", path,
                          static_cast<unsigned long long>(size), static_cast<unsigned>(read));
        setLastErrorWithMessageFromReader();
        oskoCloseHandle(file);
        return false;
    }
    oskoCloseHandle(file);
    return true;
}

// Decides whether the disc meta document is kept, updated or replaced. A readable document is
// rewritten when the mode is on and accepted, the medium fits, nothing is protected and the parser
// did not report the mode's version. An unreadable one is replaced when the medium fits, the mode
// is not refused and nothing is protected; otherwise opening fails with -4001. m_writerVolume must
// be set before the call.
bool VolumeHandle::prepareDiscmeta(const Volume_Param& param, const Media_Param_& media, const std::string& indexId,
                                   bool is23modeCheckOK)
{
    const FileNameManage name(FileNameManage::TYPE_DISCMETA, m_arbitraryNaming);
    std::vector<char> buffer;
    if (!readDiscmeta(name, buffer))
        return false;

    // Setting bit 0x04 before comparing accepts exactly two medium types, 0x53 and 0x57: 0x53 |
    // 0x04 is 0x57, and 0x57 stays as it is.
    const bool modeMedium = (media.mediumType | 0x04) == 0x57;
    // True when the caller asks for the mode and the view did not confirm it. With the mode off,
    // the view's answer plays no part.
    const bool modeRefused = param.osko23Mode && !is23modeCheckOK;
    bool isOsko23Version = false;
    bool judged = true;
    const bool parsed = m_writerVolume->parseDiscmeta(buffer.data(), static_cast<int>(buffer.size()), indexId,
                                                      isOsko23Version, judged);
    // Has to come before the test of parsed, since the branch for an unparsed document may
    // overwrite it with a fresh one.
    if (!judged) {
        // A document the parser could not take whole is never replaced for that.
        OSKOAPI_LOG_ERROR(L"DISCMETA.XML size %llu cannot be parsed", static_cast<unsigned long long>(buffer.size()));
        setLastErrorWithMessage(-3002, L"DISCMETA.XML too large");
        return false;
    }
    if (parsed) {
        if (param.osko23Mode && modeMedium) {
            // The volume still opens, but protected. Returning here also leaves out
            // checkComponentFolder, which does nothing on a protected volume anyway.
            if (!is23modeCheckOK) {
                m_writeProtectFlag |= kProtectCompatibility;
                return true;
            }
            if (m_writeProtectFlag == 0 && !isOsko23Version) {
                // What is written back is the same buffer the parser was given, at the length that
                // was read.
                if (!rewriteDiscmeta(name, buffer, "OSKO2.3Mode version change to 1.00"))
                    return false;
            }
        }
    } else {
        OSKOAPI_LOG_INFO(L"parse Discmeta error");
        if (!modeMedium || modeRefused || m_writeProtectFlag != 0) {
            OSKOAPI_LOG_INFO(
                L"DISCMETA.XML not rewritable because MediumType=0x%X, WriteProtectFlag=0x%X, Osko23Mode=%hs & "
                L"is23modeCheckOK=%hs",
                static_cast<unsigned>(media.mediumType), static_cast<unsigned>(m_writeProtectFlag),
                param.osko23Mode ? "ON" : "OFF", openBoolText(is23modeCheckOK));
            setLastErrorWithMessage(-4001);
            return false;
        }
        const std::string fresh = openFreshDiscmeta(indexId);
        // The unreadable content is dropped entirely; the new document carries over just the index
        // id found by checkKestoFile.
        buffer.assign(fresh.begin(), fresh.end());
        if (!rewriteDiscmeta(name, buffer, "broken DISCMETA.XML"))
            return false;
    }
    // Comes last because it can add a protection bit, and the decisions above depend on the flag
    // as it stood before.
    checkComponentFolder();
    return true;
}

// Writes the buffer as the complete document and then tells the view about it. Every failure sets
// the last error and returns false, and the Closer closes the file on the paths that leave before
// the explicit close.
bool VolumeHandle::rewriteDiscmeta(const FileNameManage& name, const std::vector<char>& buffer, const char* reason)
{
    const wchar_t* path = name.m_strOrgName.c_str();
    auto opened = WriterFile::open(m_writerVolume, name, 2);
    const bool succeeded = checkStatus(opened.second).succeeded;
    if (!succeeded || !opened.first) {
        if (succeeded)
            setLastErrorWithMessage(-1);
        OSKOAPI_LOG_ERROR(L"WriterFile::createFile(%ls) error", path);
        return false;
    }
    Closer<WriterFile> file(std::move(opened.first));
    const std::uint32_t size = static_cast<std::uint32_t>(buffer.size());
    std::uint32_t written = 0;
    if (!checkStatus(file.get()->writeFile(buffer.data(), size, &written)).succeeded) {
        OSKOAPI_LOG_ERROR(L"WriterFile::writeFile(%ls) error", path);
        return false;
    }
    // Makes the file end where the new content ends. If 900 bytes are replaced by 400, the 500 old
    // bytes cannot remain behind the new document.
    if (!checkStatus(file.get()->setFileSize(static_cast<std::int64_t>(size))).succeeded) {
        OSKOAPI_LOG_ERROR(L"WriterFile::setFileSize(%ls) error", path);
        return false;
    }
    // The file is closed by hand because an error can still show up in close(), and the Closer
    // would drop it. The temporary unique_ptr destroys the object at the end of this statement.
    const WriterStatus closed = file.release()->close();
    if (!checkStatus(closed).succeeded) {
        OSKOAPI_LOG_ERROR(L"WriterFile::close(%ls) error", path);
        return false;
    }
    OSKOAPI_LOG_INFO(L"DISCMETA.XML rewrite successed for %hs", reason);
    OSKOAPI_LOG_DEBUG(L"OSKO_NotifyCreateFile(%ld, 0, \"%ls\")\n", static_cast<long>(m_readerVolume),
                      name.m_strNotify.c_str());
    // The view is told after the close, when the writer has finished with the file. The outcome is
    // logged and does not change the result of the rewrite.
    const OSKO_BOOL notified = OSKO_NotifyCreateFile(m_readerVolume, 0, name.m_strNotify.c_str());
    OSKOAPI_LOG_DEBUG(L"OSKO_NotifyCreateFile return=%ld\n", static_cast<long>(notified));
    return true;
}

// Makes sure the component folder is there and known to the view. Failure does not stop the
// opening: the volume becomes write-protected instead.
void VolumeHandle::checkComponentFolder()
{
    if (m_writeProtectFlag != 0)
        return;
    bool created = false;
    if (!m_writerVolume->checkCmptrFolder(created)) {
        OSKOAPI_LOG_INFO(L"checkCmptrFolder error");
        m_writeProtectFlag |= kProtectUnwritable;
        // The opening goes on, so the error is cleared; otherwise createVolume would record it as
        // the status of a volume that did open.
        clearOSKOLastError();
        return;
    }
    // A folder that already existed needs no notice to the view.
    if (!created)
        return;
    const wchar_t* const folder = L"/KESTO/CMPTR";
    OSKOAPI_LOG_DEBUG(L"OSKO_NotifyCreateDirectory(%ld, 0, \"%ls\")\n", static_cast<long>(m_readerVolume), folder);
    const OSKO_BOOL notified = OSKO_NotifyCreateDirectory(m_readerVolume, 0, folder);
    OSKOAPI_LOG_DEBUG(L"OSKO_NotifyCreateDirectory return=%ld\n", static_cast<long>(notified));
    if (!notified) {
        OSKOAPI_LOG_INFO(L"OSKO_NotifyCreateDirectory %ls error", folder);
        m_writeProtectFlag |= kProtectUnwritable;
        clearOSKOLastError();
    }
}

// Takes things down in order of dependence: open handles first, while the view and the writer
// volume still exist, then the clip manager, the view and the writer volume. Once the handle check
// has passed the result is OSKO_TRUE, whatever the single closes report. The volume status and the
// protection flag keep their values.
OSKO_BOOL VolumeHandle::closeVolume(OSKO_HANDLE volume)
{
    if (!checkVolumeHandle(volume))
        return OSKO_FALSE;
    // closeInnerHandle marks entries as closed and does not remove them, so the container does not
    // change during the loop.
    for (const auto& entry : m_handleControl->handles())
        closeInnerHandle(entry.second.get());
    delete m_clipReadManager;
    m_clipReadManager = nullptr;
    closeReaderVolume();
    m_writerVolume->close();
    delete m_writerVolume;
    m_writerVolume = nullptr;
    delete m_handleControl;
    m_handleControl = nullptr;
    delete m_openFileControl;
    m_openFileControl = nullptr;
    m_isOpen = false;
    return OSKO_TRUE;
}

// Closes what lies behind a handle but leaves the HandleStruct itself in place. m_innerClosed
// makes a second call harmless, so a handle closed earlier is not closed again when the volume
// closes.
void VolumeHandle::closeInnerHandle(HandleStruct* handle)
{
    if (handle->m_innerClosed)
        return;
    // The kind decides which member of m_inner is valid: a writer file that is closed and deleted
    // here, or a reader handle that is passed back to the reader.
    switch (handle->m_kind) {
    case HandleStruct::KIND_WRITER:
    case HandleStruct::KIND_WRITER_READABLE:
        if (handle->m_inner.writerFile) {
            handle->m_inner.writerFile->close();
            delete handle->m_inner.writerFile;
            handle->m_inner.writerFile = nullptr;
        }
        break;
    case HandleStruct::KIND_READER:
        closeRead(handle);
        break;
    case HandleStruct::KIND_SEARCH: {
        OSKOAPI_LOG_DEBUG(L"OSKO_FindClose(%ld)\n", static_cast<long>(handle->m_inner.handle));
        const OSKO_BOOL closed = OSKO_FindClose(handle->m_inner.handle);
        OSKOAPI_LOG_DEBUG(L"OSKO_FindClose return=%ld\n", static_cast<long>(closed));
        break;
    }
    default:
        break;
    }
    handle->m_innerClosed = true;
}

OSKO_BOOL VolumeHandle::getVolumeInformation(OSKO_HANDLE volume, OSKO_ERROR* status, std::uint32_t* flags)
{
    // The handle is checked only while a volume is open. With none open any value is accepted, so
    // the status of a failed createVolume can still be fetched.
    if (m_isOpen && volume != 0) {
        setLastErrorWithMessage(-4);
        return OSKO_FALSE;
    }
    if (!status || !flags) {
        setLastErrorWithMessage(-5);
        return OSKO_FALSE;
    }
    *status = m_volumeStatus;
    *flags = m_writeProtectFlag;
    return OSKO_TRUE;
}

OSKO_BOOL VolumeHandle::getVolumeCapacity(OSKO_HANDLE volume, std::uint64_t* total, std::uint64_t* freeBytes)
{
    if (!checkVolumeHandle(volume))
        return OSKO_FALSE;
    // The results go into locals of the type the reader call takes, because std::uint64_t is a
    // different type on some platforms and its pointer would not convert.
    unsigned long long totalValue = 0;
    unsigned long long freeValue = 0;
    OSKOAPI_LOG_DEBUG(L"OSKO_GetVolumeCapacity(%ld, %p, %p)\n", static_cast<long>(m_readerVolume),
                      static_cast<void*>(total), static_cast<void*>(freeBytes));
    const OSKO_BOOL result =
        OSKO_GetVolumeCapacity(m_readerVolume, total ? &totalValue : nullptr, freeBytes ? &freeValue : nullptr);
    OSKOAPI_LOG_DEBUG(L"OSKO_GetVolumeCapacity return=%ld (%llu, %llu)\n", static_cast<long>(result), totalValue,
                      freeValue);
    if (!result) {
        setLastErrorWithMessageFromReader();
        return result;
    }
    if (total)
        *total = totalValue;
    if (freeBytes)
        *freeBytes = freeValue;
    return result;
}

OSKO_BOOL VolumeHandle::getVolumeLabel(OSKO_HANDLE volume, wchar_t* buffer, std::uint32_t length,
                                       std::uint32_t* required)
{
    if (!checkVolumeHandle(volume))
        return OSKO_FALSE;
    const OSKO_BOOL result = ReaderCalls::getVolumeLabel(m_readerVolume, buffer, length, required);
    if (!result)
        setLastErrorWithMessageFromReader();
    return result;
}

OSKO_BOOL VolumeHandle::flushVolume(OSKO_HANDLE volume)
{
    if (!checkVolumeHandle(volume))
        return OSKO_FALSE;
    // checkStatus has already stored the writer's error if the flush failed.
    return checkStatus(m_writerVolume->flushVolume()).succeeded ? OSKO_TRUE : OSKO_FALSE;
}

// Opens a file of the view with fixed arguments; the caller chooses the path alone. A result of -1
// means failure, and no last error is set here. That is left to the caller, as in readDiscmeta.
OSKO_HANDLE VolumeHandle::oskoCreateFile(const wchar_t* path)
{
    OSKOAPI_LOG_DEBUG(L"OSKO_CreateFile(%ld, \"%ls\", 0x%08X, 0x%08X, %p, 0x%08X, 0x%08X, %p)\n",
                      static_cast<long>(m_readerVolume), path, 0x80000000u, 0u, static_cast<void*>(nullptr), 3u, 0u,
                      static_cast<void*>(nullptr));
    const OSKO_HANDLE file = OSKO_CreateFile(m_readerVolume, path, 0x80000000u, 0, nullptr, 3, 0, nullptr);
    OSKOAPI_LOG_DEBUG(L"OSKO_CreateFile return=%ld\n", static_cast<long>(file));
    return file;
}

OSKO_BOOL VolumeHandle::oskoCloseHandle(OSKO_HANDLE handle)
{
    OSKOAPI_LOG_DEBUG(L"OSKO_CloseHandle(%ld)\n", static_cast<long>(handle));
    const OSKO_BOOL result = OSKO_CloseHandle(handle);
    OSKOAPI_LOG_DEBUG(L"OSKO_CloseHandle return=%ld\n", static_cast<long>(result));
    return result;
}

OSKO_BOOL VolumeHandle::oskoReadFile(OSKO_HANDLE handle, void* buffer, std::uint32_t length, std::uint32_t* read)
{
    return ReaderCalls::readFile(handle, buffer, length, read);
}

OSKO_BOOL VolumeHandle::oskoGetFileSize(OSKO_HANDLE handle, std::int64_t* size)
{
    OSKOAPI_LOG_DEBUG(L"OSKO_GetFileSize(%ld, %p)\n", static_cast<long>(handle), static_cast<void*>(size));
    const OSKO_BOOL result = OSKO_GetFileSize(handle, size);
    // The value is logged even after a failed call, so the caller should initialise it first, as
    // readDiscmeta does with 0.
    if (size)
        OSKOAPI_LOG_DEBUG(L"OSKO_GetFileSize return=%ld (%lld)\n", static_cast<long>(result), static_cast<long long>(*size));
    else
        OSKOAPI_LOG_DEBUG(L"OSKO_GetFileSize return=%ld (NULL)\n", static_cast<long>(result));
    return result;
}
