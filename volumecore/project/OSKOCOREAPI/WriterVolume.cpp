/*
 * Carries out operations on one disc volume by handing the stored root path to the OSKOWriter
 * functions and reporting the outcome as a WriterStatus. Those writer calls run as lambdas inside
 * WRITER_VOLUME_GUARD, which turns exceptions into statuses; checkKestoFile and checkCmptrFolder
 * catch for themselves because they answer in other terms. Questions to the disc driver go through
 * a short-lived RvfsCtrlVolume, which needs openVolumeHandle before any request and leaves
 * privileged mode when destroyed. File operations choose the writer function by the type of the
 * FileNameManage, and a type without one gives STATUS_NOT_IMPLEMENTED.
 */
#include <OSKOCOREAPI/WriterVolume.h>

#include <cerrno>
#include <filesystem>

#include <boost/format.hpp>

#include <OSKOCOREAPI/RealReaderWriter.h>
#include <OSKOCOREAPI/xstring.h>
#include <OSKOWriter/VolumeFunctions.h>
#include <platform/fsctl.h>

#include "ApiLog.h"
#include "WriterGuard.h"

std::string Util::path2volume(const char* path)
{
    // Building a std::string from a null pointer is undefined, so null is turned into an empty
    // text first.
    const std::string text = path ? path : "";
    const std::string root = OSKOCORE::RealReaderWriterRR::path2volume(text);
    OSKOAPI_LOG_DEBUG(L"path2volume volume_name=%hs -> root=%hs\n", text.c_str(), root.c_str());
    return root;
}

namespace {

// Requests to the disc driver for one operation; privileged mode entered through it ends with it.
namespace writer_volume { // the writer API has a volume-control class of the same name

// Sends each request by path and records whether privileged mode was entered. The object's
// lifetime bounds that mode, so it must outlive the work that needs it.
class RvfsCtrlVolume {
public:
    enum WRITE_STATUS : std::int32_t { WRITE_ENABLED = 0, WRITE_PROTECTED = 1 };

    explicit RvfsCtrlVolume(const std::wstring& rootPath) : m_rootPath(rootPath) {}
    // Not copyable because the destructor leaves privileged mode: a copy would send the exit
    // request a second time, or while the other object still needs the mode.
    RvfsCtrlVolume(const RvfsCtrlVolume&) = delete;
    RvfsCtrlVolume& operator=(const RvfsCtrlVolume&) = delete;

    ~RvfsCtrlVolume()
    {
        // Nothing is sent unless this object entered the mode itself, so objects used only for
        // queries or for registration end silently.
        if (!m_privileged)
            return;
        m_privileged = false;
        // A destructor that lets an exception out ends the program, and this one may run while
        // another exception is unwinding. A failed exit request is therefore only logged.
        // m_volumePath is still valid here, as members are destroyed after this body.
        try {
            if (send(platform::RVFSCTL_EXIT_PRIVILEGED_MODE, nullptr) == -1)
                OSKOAPI_LOG_INFO(L"RVFSCTL_EXIT_PRIVILEGED_MODE errono=0x%08X", static_cast<unsigned>(errno));
            else
                OSKOAPI_LOG_INFO(L"RVFSCTL_EXIT_PRIVILEGED_MODE SUCCESS");
        } catch (...) {
        }
    }

    // Derives the path that send uses, so it has to come before the first request. It is separate
    // from the constructor, and its path conversion may throw, so callers run it inside their
    // guard or try block.
    void openVolumeHandle() { m_volumePath = Util::path2volume(xercesc_x::w2c(m_rootPath.c_str()).c_str()); }

    // The three results are written only when the driver answers; on false they keep the values
    // the caller gave them.
    bool getVolumeMountInformation(WRITE_STATUS& writeStatus, bool& isRMedia, std::uint8_t& mediumType)
    {
        platform::RVFS_MOUNT_INFORMATION info{};
        if (send(platform::RVFSCTL_GET_VOLUME_MOUNT_INFORMATION, &info) == -1) {
            OSKOAPI_LOG_INFO(L"RVFSCTL_GET_VOLUME_MOUNT_INFORMATION errono=0x%08X", static_cast<unsigned>(errno));
            return false;
        }
        mediumType = info.MediumType;
        // Any reason flag at all makes the volume protected; which one it was is not passed on.
        writeStatus = info.WriteProtectReasonFlags != 0 ? WRITE_PROTECTED : WRITE_ENABLED;
        // The flag is worked out from the medium type byte, not reported by the driver, so a new
        // write-once type has to be added to isWriteOnce.
        isRMedia = isWriteOnce(info.MediumType);
        return true;
    }

    // The firmware version of the drive; false when the driver does not answer.
    bool getFirmwareVersion(std::uint32_t& version)
    {
        platform::RVFS_DEVICE_INFORMATION info{};
        if (send(platform::RVFSCTL_GET_DEVICE_INFORMATION, &info) == -1) {
            OSKOAPI_LOG_INFO(L"RVFSCTL_GET_DEVICE_INFORMATION errono=0x%08X", static_cast<unsigned>(errno));
            return false;
        }
        // The version is four ASCII digits starting at byte 24 of the record.
        const std::uint8_t* digits = info.Bytes + 24;
        // Subtracting 0x30, the character 0, turns each digit into its value: the bytes 0x31 0x32
        // 0x33 0x34 give 1000 + 200 + 30 + 4 = 1234.
        const int value = 1000 * (digits[0] - 0x30) + 100 * (digits[1] - 0x30) + 10 * (digits[2] - 0x30) +
                          (digits[3] - 0x30);
        version = static_cast<std::uint32_t>(value);
        return true;
    }

    // Only registers the process. The destructor does not undo this, since m_privileged stays
    // false.
    bool registerPrivilegedProcess()
    {
        if (send(platform::RVFSCTL_REGISTER_PRIVILEGED_PROCESS, nullptr) == -1) {
            OSKOAPI_LOG_INFO(L"RVFSCTL_REGISTER_PRIVILEGED_PROCESS errono=0x%08X", static_cast<unsigned>(errno));
            return false;
        }
        return true;
    }

    bool enterPrivilegedMode()
    {
        // Registration comes first, and if the driver refuses it the enter request is not sent.
        if (!registerPrivilegedProcess())
            return false;
        if (send(platform::RVFSCTL_ENTER_PRIVILEGED_MODE, nullptr) == -1) {
            OSKOAPI_LOG_INFO(L"RVFSCTL_ENTER_PRIVILEGED_MODE errono=0x%08X", static_cast<unsigned>(errno));
            return false;
        }
        // Set only after the driver has accepted, so the destructor sends the exit request for a
        // mode that was really entered.
        m_privileged = true;
        OSKOAPI_LOG_INFO(L"RVFSCTL_ENTER_PRIVILEGED_MODE SUCCESS");
        return true;
    }

    bool markVolumeDirty(std::uint8_t flushPolicy)
    {
        // The request takes a four-byte record with the policy in the first byte; the other three
        // are sent as zero.
        std::uint8_t argument[4] = {flushPolicy, 0, 0, 0};
        if (send(platform::RVFSCTL_MARK_VOLUME_DIRTY, argument) == -1) {
            OSKOAPI_LOG_INFO(L"ERROR: RVFSCTL_MARK_VOLUME_DIRTY error errno = %08x\n", static_cast<unsigned>(errno));
            return false;
        }
        OSKOAPI_LOG_INFO(L"RVFSCTL_MARK_VOLUME_DIRTY FsFlushPolicy=%u\n", static_cast<unsigned>(argument[0]));
        return true;
    }

    // A type that is not listed counts as not write-once. checkCmptrFolder then skips the dirty
    // mark, so a missing entry changes more than the reported media flag.
    static bool isWriteOnce(std::uint8_t mediumType)
    {
        switch (mediumType) {
        case 0x52:
        case 0x56:
        case 0x5A:
        case 0xC2:
        case 0xD2:
            return true;
        default:
            return false;
        }
    }

private:
    // Every request passes through here. The callers take -1 as failure and log errno; record is
    // null for requests that carry no data.
    int send(std::uint32_t request, void* record) { return platform::fsctl(m_volumePath.c_str(), request, record, 0); }

    std::wstring m_rootPath;
    // True from a successful enterPrivilegedMode until the destructor runs.
    bool m_privileged = false;
    std::string m_volumePath;
};

} // namespace writer_volume

// Widened because WriterGuardLocation holds the file name as wide text, unlike the function name.
const wchar_t* const kWriterVolumeFile = OSKOAPI_WIDEN(__FILE__);

// The volume's guard: writer exceptions at their own location, others at the operation's.
template <typename Call>
WriterStatus guardWriterVolume(const char* function, int line, Call&& call)
{
    return runWriterCall(std::forward<Call>(call), WriterGuardLocation{kWriterVolumeFile, function, line});
}

// A macro, so that __FUNCTION__ and __LINE__ are taken in the operation that uses it; inside the
// lambda, __FUNCTION__ would name the lambda's call operator. It is variadic because the
// preprocessor splits arguments at commas that are not in parentheses, and a lambda body may
// contain such commas.
#define WRITER_VOLUME_GUARD(...) guardWriterVolume(__FUNCTION__, __LINE__, __VA_ARGS__)

WriterStatus writerVolumeSuccess()
{
    OSKOAPI_LOG_DEBUG(L"SUCCESS\n");
    return WriterStatus(WriterStatus::STATUS_OK, OSKO_TRUNCATE_NONE);
}

// Used for file types without a writer function and for moves between two types. The status
// carries error code -1 and its general message.
WriterStatus writerVolumeNotSupported()
{
    OSKOAPI_LOG_DEBUG(L"ERROR_NOIMPLEMENT\n");
    return WriterStatus(WriterStatus::STATUS_NOT_IMPLEMENTED, OSKO_TRUNCATE_NONE);
}

} // namespace

// Builds the object and sets up the volume in one step. The pointer is null whenever the status is
// neither STATUS_OK nor STATUS_OK_UNCHANGED, so a caller cannot go on with a volume whose setup
// failed, while the status still says why.
std::pair<std::unique_ptr<WriterVolume>, WriterStatus> WriterVolume::create(const std::wstring& rootPath,
                                                                            const Volume_Param& param,
                                                                            Media_Param_& media,
                                                                            OSKOWriter::OSKOCacheReader* reader)
{
    auto volume = std::make_unique<WriterVolume>(rootPath, param);
    WriterStatus status = volume->CreateVolume(media, reader);
    if (status.m_status != WriterStatus::STATUS_OK && status.m_status != WriterStatus::STATUS_OK_UNCHANGED)
        volume.reset();
    return {std::move(volume), status};
}

// Only stores its arguments. Neither the driver nor the writer is contacted until CreateVolume,
// which is why create calls it straight away.
WriterVolume::WriterVolume(const std::wstring& rootPath, const Volume_Param& param)
    : m_rootPath(rootPath), m_volumeParam(param)
{
}

// Makes no writer call of its own; CreateVolumeEnd is a separate step and does not follow from
// destroying the object.
WriterVolume::~WriterVolume() = default;

WriterStatus WriterVolume::CreateVolume(Media_Param_& media, OSKOWriter::OSKOCacheReader* reader)
{
    // The driver's part is guarded too: a root path that cannot be converted must not escape.
    return WRITER_VOLUME_GUARD([&] {
        {
            // The inner block ends the driver object before the writer is called, so the two do
            // not overlap.
            writer_volume::RvfsCtrlVolume control(m_rootPath);
            control.openVolumeHandle();
            writer_volume::RvfsCtrlVolume::WRITE_STATUS writeStatus = writer_volume::RvfsCtrlVolume::WRITE_ENABLED;
            bool isRMedia = false;
            std::uint8_t mediumType = 0;
            // A driver that does not answer ends the operation with -3101 before the writer is
            // touched. The write status is read only because the query returns it; protection does
            // not stop the operation at this point.
            if (!control.getVolumeMountInformation(writeStatus, isRMedia, mediumType))
                return WriterStatus(-3101L);
            media.isRMedia = isRMedia;
            media.mediumType = mediumType;
            std::uint32_t firmware = 0;
            // When this second query fails, media already holds the medium type and the write-once
            // flag, but fwVersion keeps the caller's value. The contents of media are complete
            // only on success.
            if (!control.getFirmwareVersion(firmware))
                return WriterStatus(-3101L);
            media.fwVersion = firmware;
            OSKOAPI_LOG_DEBUG(L"Media_Param::isRMedia=%hs, mediaParam.fwVersion=%lu",
                              media.isRMedia ? "true" : "false", static_cast<unsigned long>(media.fwVersion));
        }
        OSKOAPI_LOG_DEBUG(L"OSKOWriter::CreateVolume(\"%ls\")", m_rootPath.c_str());
        // The writer receives media with the driver's answers filled in, so both queries have to
        // come before this call.
        OSKOWriter::CreateVolume(m_rootPath, m_volumeParam, media, reader);
        return writerVolumeSuccess();
    });
}

void WriterVolume::CreateVolumeEnd()
{
    OSKOWriter::CreateVolumeEnd(m_rootPath);
}

// Has no effect, so the operations remain usable afterwards.
void WriterVolume::close() {}

bool WriterVolume::registerPrivilegedProcess()
{
    // Starts as false and is what the caller gets if the guard catches an exception. The guard's
    // status is dropped, so a refusal and an exception look the same to the caller and differ only
    // in the log.
    bool registered = false;
    WRITER_VOLUME_GUARD([&] {
        writer_volume::RvfsCtrlVolume control(m_rootPath);
        control.openVolumeHandle();
        registered = control.registerPrivilegedProcess();
        // The guard expects the lambda to return a WriterStatus; the real answer travels through
        // the captured variable.
        return WriterStatus(WriterStatus::STATUS_OK, OSKO_TRUNCATE_NONE);
    });
    return registered;
}

// A failure can arrive in two ways: as an exception, which the guard translates, or as a non-zero
// result from a call that returned normally.
WriterStatus WriterVolume::checkVolume()
{
    return WRITER_VOLUME_GUARD([&] {
        std::uint32_t result = 0;
        OSKOAPI_LOG_DEBUG(L"OSKOWriter::CheckVolume(\"%ls\", false, %p)\n", m_rootPath.c_str(),
                          static_cast<void*>(&result));
        OSKOWriter::CheckVolume(m_rootPath, false, &result);
        OSKOAPI_LOG_DEBUG(L"SUCCESS result=%d\n", static_cast<int>(result));
        if (result == 0)
            return WriterStatus(WriterStatus::STATUS_OK, OSKO_TRUNCATE_NONE);
        // The cast selects the constructor that translates writer result codes. A result of
        // 0x88000003, for example, gives error -2015 with the hex code in the message.
        return WriterStatus(static_cast<unsigned>(result), WriterStatus::STATUS_NOREPAIR);
    });
}

// Has its own handlers because the answer depends on the writer's exact result code. A
// WriterStatus would keep only the translation, and 0x84000010 becomes -1 there, the same as many
// other codes.
WriterVolume::INDEX_STATUS WriterVolume::checkKestoFile(const Volume_Param& param, std::string& indexId)
{
    const WriterGuardLocation here{kWriterVolumeFile, __FUNCTION__, __LINE__};
    try {
        OSKOAPI_LOG_DEBUG(L"OSKOWriter::CheckKestoFile(\"%ls\")\n", m_rootPath.c_str());
        OSKOWriter::CheckKestoFile(m_rootPath, param, indexId);
        OSKOAPI_LOG_DEBUG(L"SUCCESS\n");
        return INDEX_OK;
    } catch (const OSKOWriterException& e) {
        // Follows the rule of runWriterCall: the exception's own location if it names a source
        // file, otherwise this method's.
        writerGuardInfo(e.sourceFile() ? WriterGuardLocation{e.sourceFile(), e.function(), e.line()} : here,
                        WriterStatus::getExceptionLogMessage(e));
        if (e.resultCode() == 0x84000010)
            return INDEX_READ_ONLY;
        // Only this one code means broken. Any other writer exception is INDEX_OTHER, whereas the
        // exceptions from outside the writer handled below count as INDEX_BROKEN.
        return e.resultCode() == 0x8400000F ? INDEX_BROKEN : INDEX_OTHER;
    } catch (const std::exception& e) {
        writerGuardInfo(here, WriterStatus::getCppExceptionLogMessage(e));
        return INDEX_BROKEN;
    } catch (...) {
        writerGuardInfo(here, WriterStatus::getUnknownExceptionLogMessage());
        return INDEX_BROKEN;
    }
}

WriterStatus WriterVolume::deleteFile(const FileNameManage& path)
{
    // Declared before the guard, so logger mode 0 covers the whole deletion, including the line
    // the guard writes about an exception.
    DebugModeChanger quiet;
    // A reference is enough because the guard runs the lambda before this method returns.
    const std::wstring& name = path.m_strWriterName;
    const _OSKO_NAMING_MODE naming = m_volumeParam.namingMode;
    // Clips, their user metadata, components and edit lists need the volume's naming mode; user
    // data and general files are deleted by name alone. Another type makes no writer call.
    return WRITER_VOLUME_GUARD([&] {
        switch (path.m_type) {
        case FileNameManage::TYPE_CLIP:
            OSKOAPI_LOG_DEBUG(L"OSKOWriter::DeleteClipFile(\"%ls\", \"%ls\", %d)\n", m_rootPath.c_str(), name.c_str(),
                              static_cast<int>(naming));
            OSKOWriter::DeleteClipFile(m_rootPath, name, naming);
            break;
        case FileNameManage::TYPE_CLIP_USERMETA:
            OSKOAPI_LOG_DEBUG(L"OSKOWriter::DeleteUserMetaFile(\"%ls\", \"%ls\", %d)\n", m_rootPath.c_str(),
                              name.c_str(), static_cast<int>(naming));
            OSKOWriter::DeleteUserMetaFile(m_rootPath, name, naming);
            break;
        case FileNameManage::TYPE_COMPONENT:
            OSKOAPI_LOG_DEBUG(L"OSKOWriter::DeleteComponentFile(\"%ls\", \"%ls\", %d)\n", m_rootPath.c_str(),
                              name.c_str(), static_cast<int>(naming));
            OSKOWriter::DeleteComponentFile(m_rootPath, name, naming);
            break;
        case FileNameManage::TYPE_EDITLIST:
            OSKOAPI_LOG_DEBUG(L"OSKOWriter::DeleteEdlFile(\"%ls\", \"%ls\", %d)\n", m_rootPath.c_str(), name.c_str(),
                              static_cast<int>(naming));
            OSKOWriter::DeleteEdlFile(m_rootPath, name, naming);
            break;
        case FileNameManage::TYPE_USERDATA:
            OSKOAPI_LOG_DEBUG(L"OSKOWriter::DeleteUserDataFile(\"%ls\", \"%ls\")\n", m_rootPath.c_str(), name.c_str());
            OSKOWriter::DeleteUserDataFile(m_rootPath, name);
            break;
        case FileNameManage::TYPE_GENERAL:
            OSKOAPI_LOG_DEBUG(L"OSKOWriter::DeleteGeneralFile(\"%ls\", \"%ls\")\n", m_rootPath.c_str(), name.c_str());
            OSKOWriter::DeleteGeneralFile(m_rootPath, name);
            break;
        default:
            return writerVolumeNotSupported();
        }
        return writerVolumeSuccess();
    });
}

WriterStatus WriterVolume::moveFile(const FileNameManage& from, const FileNameManage& to)
{
    // A move cannot turn one kind of file into another, as each writer function takes both names
    // within a single type. The check comes first, so nothing has been changed when it refuses.
    if (from.m_type != to.m_type)
        return writerVolumeNotSupported();
    const std::wstring& fromName = from.m_strWriterName;
    const std::wstring& toName = to.m_strWriterName;
    const _OSKO_NAMING_MODE naming = m_volumeParam.namingMode;
    return WRITER_VOLUME_GUARD([&] {
        // Clips, components and edit lists are renamed under the naming mode, while user data and
        // general files are moved. TYPE_CLIP_USERMETA, which deleteFile accepts, falls to the
        // default here.
        switch (from.m_type) {
        case FileNameManage::TYPE_CLIP:
            OSKOAPI_LOG_DEBUG(L"OSKOWriter::RenameClipFile(\"%ls\", \"%ls\",\"%ls\",%d)\n", m_rootPath.c_str(),
                              fromName.c_str(), toName.c_str(), static_cast<int>(naming));
            OSKOWriter::RenameClipFile(m_rootPath, fromName, toName, naming);
            break;
        case FileNameManage::TYPE_COMPONENT:
            OSKOAPI_LOG_DEBUG(L"OSKOWriter::RenameComponentFile(\"%ls\", \"%ls\",\"%ls\",%d)\n", m_rootPath.c_str(),
                              fromName.c_str(), toName.c_str(), static_cast<int>(naming));
            OSKOWriter::RenameComponentFile(m_rootPath, fromName, toName, naming);
            break;
        case FileNameManage::TYPE_EDITLIST:
            OSKOAPI_LOG_DEBUG(L"OSKOWriter::RenameEdlFile(\"%ls\", \"%ls\",\"%ls\",%d)\n", m_rootPath.c_str(),
                              fromName.c_str(), toName.c_str(), static_cast<int>(naming));
            OSKOWriter::RenameEdlFile(m_rootPath, fromName, toName, naming);
            break;
        case FileNameManage::TYPE_USERDATA:
            OSKOAPI_LOG_DEBUG(L"OSKOWriter::MoveUserDataFile(\"%ls\", \"%ls\",\"%ls\")\n", m_rootPath.c_str(),
                              fromName.c_str(), toName.c_str());
            OSKOWriter::MoveUserDataFile(m_rootPath, fromName, toName);
            break;
        case FileNameManage::TYPE_GENERAL:
            OSKOAPI_LOG_DEBUG(L"OSKOWriter::MoveGeneralFile(\"%ls\", \"%ls\",\"%ls\")\n", m_rootPath.c_str(),
                              fromName.c_str(), toName.c_str());
            OSKOWriter::MoveGeneralFile(m_rootPath, fromName, toName);
            break;
        default:
            return writerVolumeNotSupported();
        }
        return writerVolumeSuccess();
    });
}

// The variant with flags exists only for user data and general files; a clip that moveFile would
// rename is answered with STATUS_NOT_IMPLEMENTED. The flags go to the writer unchanged.
WriterStatus WriterVolume::moveFileEx(const FileNameManage& from, const FileNameManage& to, std::uint32_t flags)
{
    if (from.m_type != to.m_type)
        return writerVolumeNotSupported();
    const std::wstring& fromName = from.m_strWriterName;
    const std::wstring& toName = to.m_strWriterName;
    return WRITER_VOLUME_GUARD([&] {
        switch (from.m_type) {
        case FileNameManage::TYPE_USERDATA:
            OSKOAPI_LOG_DEBUG(L"OSKOWriter::MoveUserDataFileEx(\"%ls\", \"%ls\",\"%ls\", 0x%08X)\n",
                              m_rootPath.c_str(), fromName.c_str(), toName.c_str(), static_cast<unsigned>(flags));
            OSKOWriter::MoveUserDataFileEx(m_rootPath, fromName, toName, flags);
            break;
        case FileNameManage::TYPE_GENERAL:
            OSKOAPI_LOG_DEBUG(L"OSKOWriter::MoveGeneralFileEx(\"%ls\", \"%ls\",\"%ls\", 0x%08X)\n", m_rootPath.c_str(),
                              fromName.c_str(), toName.c_str(), static_cast<unsigned>(flags));
            OSKOWriter::MoveGeneralFileEx(m_rootPath, fromName, toName, flags);
            break;
        default:
            return writerVolumeNotSupported();
        }
        return writerVolumeSuccess();
    });
}

// Serves both directions, as the lock value is passed straight on. Only clips and components can
// be locked; edit lists, user data and general files are not supported.
WriterStatus WriterVolume::lockFile(const FileNameManage& path, bool lock)
{
    const std::wstring& name = path.m_strWriterName;
    const _OSKO_NAMING_MODE naming = m_volumeParam.namingMode;
    return WRITER_VOLUME_GUARD([&] {
        switch (path.m_type) {
        case FileNameManage::TYPE_CLIP:
            OSKOAPI_LOG_DEBUG(L"OSKOWriter::LockClipFile(\"%ls\", \"%ls\",%d, %d)\n", m_rootPath.c_str(), name.c_str(),
                              static_cast<int>(lock), static_cast<int>(naming));
            OSKOWriter::LockClipFile(m_rootPath, name, lock, naming);
            break;
        case FileNameManage::TYPE_COMPONENT:
            OSKOAPI_LOG_DEBUG(L"OSKOWriter::LockComponentFile(\"%ls\", \"%ls\",%d, %d)\n", m_rootPath.c_str(),
                              name.c_str(), static_cast<int>(lock), static_cast<int>(naming));
            OSKOWriter::LockComponentFile(m_rootPath, name, lock, naming);
            break;
        default:
            return writerVolumeNotSupported();
        }
        return writerVolumeSuccess();
    });
}

// Does not check the label; a label the writer rejects with an exception comes back as a failed
// status from the guard.
WriterStatus WriterVolume::setVolumeLabel(const std::wstring& label)
{
    return WRITER_VOLUME_GUARD([&] {
        OSKOAPI_LOG_DEBUG(L"OSKOWriter::SetVolumeLabel(\"%ls\", \"%ls\")\n", m_rootPath.c_str(), label.c_str());
        OSKOWriter::SetVolumeLabel(m_rootPath, label);
        return writerVolumeSuccess();
    });
}

// Directories exist only for user data and general files, since the other types have no writer
// function for them here. The security pointer is passed on without being read.
WriterStatus WriterVolume::createDirectory(const FileNameManage& path, const void* security)
{
    const std::wstring& name = path.m_strWriterName;
    return WRITER_VOLUME_GUARD([&] {
        switch (path.m_type) {
        case FileNameManage::TYPE_USERDATA:
            OSKOAPI_LOG_DEBUG(L"OSKOWriter::CreateUserDataDirectory(\"%ls\", \"%ls\", %p)\n", m_rootPath.c_str(),
                              name.c_str(), security);
            OSKOWriter::CreateUserDataDirectory(m_rootPath, name, security);
            break;
        case FileNameManage::TYPE_GENERAL:
            OSKOAPI_LOG_DEBUG(L"OSKOWriter::CreateGeneralDirectory(\"%ls\", \"%ls\", %p)\n", m_rootPath.c_str(),
                              name.c_str(), security);
            OSKOWriter::CreateGeneralDirectory(m_rootPath, name, security);
            break;
        default:
            return writerVolumeNotSupported();
        }
        return writerVolumeSuccess();
    });
}

// Accepts the same two types as createDirectory. Whether the directory may be removed is left to
// the writer, whose exceptions become the returned status.
WriterStatus WriterVolume::removeDirectory(const FileNameManage& path)
{
    const std::wstring& name = path.m_strWriterName;
    return WRITER_VOLUME_GUARD([&] {
        switch (path.m_type) {
        case FileNameManage::TYPE_USERDATA:
            OSKOAPI_LOG_DEBUG(L"OSKOWriter::RemoveUserDataDirectory(\"%ls\", \"%ls\")\n", m_rootPath.c_str(),
                              name.c_str());
            OSKOWriter::RemoveUserDataDirectory(m_rootPath, name);
            break;
        case FileNameManage::TYPE_GENERAL:
            OSKOAPI_LOG_DEBUG(L"OSKOWriter::RemoveGeneralDirectory(\"%ls\", \"%ls\")\n", m_rootPath.c_str(),
                              name.c_str());
            OSKOWriter::RemoveGeneralDirectory(m_rootPath, name);
            break;
        default:
            return writerVolumeNotSupported();
        }
        return writerVolumeSuccess();
    });
}

// Hands the attributes on as one value, without merging them with those the file already has.
WriterStatus WriterVolume::setFileAttributes(const FileNameManage& path, OSKO_FileAttributes attributes)
{
    const std::wstring& name = path.m_strWriterName;
    return WRITER_VOLUME_GUARD([&] {
        switch (path.m_type) {
        case FileNameManage::TYPE_USERDATA:
            OSKOAPI_LOG_DEBUG(L"OSKOWriter::SetUserDataFileAttributes(\"%ls\", \"%ls\", 0x%08X\n", m_rootPath.c_str(),
                              name.c_str(), static_cast<unsigned>(attributes));
            OSKOWriter::SetUserDataFileAttributes(m_rootPath, name, attributes);
            break;
        case FileNameManage::TYPE_GENERAL:
            OSKOAPI_LOG_DEBUG(L"OSKOWriter::SetGeneralFileAttributes(\"%ls\", \"%ls\", 0x%08X\n", m_rootPath.c_str(),
                              name.c_str(), static_cast<unsigned>(attributes));
            OSKOWriter::SetGeneralFileAttributes(m_rootPath, name, attributes);
            break;
        default:
            return writerVolumeNotSupported();
        }
        return writerVolumeSuccess();
    });
}

WriterStatus WriterVolume::flushVolume()
{
    return WRITER_VOLUME_GUARD([&] {
        OSKOAPI_LOG_DEBUG(L"OSKOWriter::FlushVolume(\"%ls\")", m_rootPath.c_str());
        OSKOWriter::FlushVolume(m_rootPath);
        return writerVolumeSuccess();
    });
}

// Separates two kinds of false. If the parser rejects the text, the result is false with judged
// true; if it throws, both are false and the text has not been assessed. The result counts as a
// verdict only when judged is true.
bool WriterVolume::parseDiscmeta(const char* text, int length, const std::string& indexId, bool& isOsko23Version,
                                 bool& judged)
{
    bool parsed = false;
    const WriterStatus status = WRITER_VOLUME_GUARD([&] {
        parsed = OSKOWriter::parseDiscmeta(text, length, indexId, isOsko23Version);
        return WriterStatus(WriterStatus::STATUS_OK, OSKO_TRUNCATE_NONE);
    });
    judged = status.m_status == WriterStatus::STATUS_OK;
    // The guard swallows the exception, so its status is the only sign that the parser did not
    // finish.
    return judged && parsed;
}

// True means there is no obstacle to going on: the folder exists, was made now, is not wanted, or
// cannot be made because the volume is protected. Only created tells whether this call made it.
bool WriterVolume::checkCmptrFolder(bool& created)
{
    created = false;
    // Any recInhMode other than 0 skips the check altogether, without looking at the disc.
    if (m_volumeParam.recInhMode != 0)
        return true;
    try {
        // The trailing slash makes parent_path drop only the slash, giving .../KESTO/CMPTR and not
        // .../KESTO. symlink_status does not follow links, so a link with a missing target also
        // counts as present.
        const std::filesystem::path folder = xercesc_x::w2c(m_rootPath.c_str()) + "/KESTO/CMPTR/";
        // Anything of that name counts, a plain file too: its status is taken without the slash.
        if (std::filesystem::exists(std::filesystem::symlink_status(folder.parent_path())))
            return true;
        OSKOAPI_LOG_INFO(L"CMPTR is not exist. will create CMPTR directory...");
        // Lives until the try block is left, so privileged mode still holds during
        // create_directory and ends on every return and before a handler runs.
        writer_volume::RvfsCtrlVolume control(m_rootPath);
        control.openVolumeHandle();
        writer_volume::RvfsCtrlVolume::WRITE_STATUS writeStatus = writer_volume::RvfsCtrlVolume::WRITE_ENABLED;
        bool isRMedia = false;
        std::uint8_t mediumType = 0;
        if (!control.getVolumeMountInformation(writeStatus, isRMedia, mediumType))
            return false;
        // Not an error: a protected volume is accepted without the folder, and created stays
        // false. Testing this first avoids entering privileged mode for nothing.
        if (writeStatus == writer_volume::RvfsCtrlVolume::WRITE_PROTECTED) {
            OSKOAPI_LOG_INFO(L" this volume is not writeble.");
            return true;
        }
        if (!control.enterPrivilegedMode())
            return false;
        // Write-once media must be marked dirty before the folder is written, and privileged mode
        // is entered before the mark. If the mark fails, the disc is left without the folder.
        if (isRMedia && !control.markVolumeDirty(0))
            return false;
        OSKOAPI_LOG_INFO(L"will create CMPTR directory...");
        // Makes only the last level. If KESTO itself is missing, this throws and the method
        // returns false.
        std::filesystem::create_directory(folder);
        OSKOAPI_LOG_INFO(L"create CMPTR directory, SUCCESS");
        // Set after the directory call has returned, so an exception from it leaves created false.
        created = true;
        return true;
    } catch (const std::filesystem::filesystem_error& e) {
        // This handler stands before the one for std::exception, its base class, which would
        // otherwise catch the error first and lose the system error number.
        OSKOAPI_LOG_INFO(L"%ls\n", (boost::wformat(L"WARNING filesystem_error : what=\"%hs\" system_error=%d") %
                                    e.what() % e.code().value())
                                       .str()
                                       .c_str());
    } catch (const std::exception& e) {
        OSKOAPI_LOG_INFO(L"WARNING %ls\n", WriterStatus::getCppExceptionLogMessage(e).c_str());
    } catch (...) {
        OSKOAPI_LOG_INFO(L"WARNING %ls\n", WriterStatus::getUnknownExceptionLogMessage().c_str());
    }
    // Reached only from the handlers. Exceptions are logged as warnings and become a plain false,
    // so the caller needs no try block of its own.
    return false;
}
