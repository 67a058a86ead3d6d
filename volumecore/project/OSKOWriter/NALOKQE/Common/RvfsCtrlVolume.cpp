// The disc volume control object and its process-wide state.
#include "NALOKQE/RvfsCtrlVolume.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <mutex>

#include <sys/stat.h>

#include <OSKOCOREAPI/RealReaderWriter.h>
#include <OSKOCOREAPI/Win32Shims.h>
#include <OSKOCOREAPI/xstring.h>
#include <platform/forkguard.h>
#include <platform/fsinfo.h>

#include "CommonLog.h"
#include "NALOKQE/DriveSettings.h"
#include "NALOKQE/OSKOWriterLastError.h"
#include "NALOKQE/SystemActivityKeeper.h"
#include "NALOKQE/VolumeSettings.h"


namespace {

// Has to be called straight after the failed request, before another call can change errno.
void setLastErrorFromErrno()
{
    OSKOWriterLastError::OSKOLastErrorManager::set(errno);
}

const wchar_t* mediaTypeText(bool writeOnce)
{
    return writeOnce ? L"R Media" : L"RE Media";
}

CScSystemActivityKeeper& activityKeeper()
{
    // Created at first use and shared by all control objects of the process.
    static CScSystemActivityKeeper keeper;
    return keeper;
}

// Leaves out 210, which mediumKindOfType also counts as write-once. setupVolumeMountStatus relies
// on the difference: these four types are never valid there, while 210 can be.
bool isWriteOnceMediumType(unsigned type)
{
    return type == 82 || type == 86 || type == 90 || type == 194;
}

RvfsCtrlVolume::MediumKind mediumKindOfType(unsigned type)
{
    RvfsCtrlVolume::MediumKind kind;
    kind.writeOnce = isWriteOnceMediumType(type) || type == 210;
    kind.tlre = type == 195;
    return kind;
}

// The key of the volume whose root is root among the process's counts.
std::string keyOfRoot(const std::string& root)
{
    // Device and inode identify the volume, so different paths to one root share their counts. If
    // the root is empty or stat fails, the path text is used, and the prefixes keep the two forms
    // from colliding.
    struct stat status {};
    if (!root.empty() && ::stat(root.c_str(), &status) == 0)
        return "id:" + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    return "path:" + root;
}

// The process's handles and privileged entries on one volume, and the medium as its openers read
// it (writeOnce -1 before any reading).
struct VolumeCounts {
    int handles = 0;
    // Only the steps from 0 to 1 and from 1 to 0 lead to driver requests; nested entries just
    // change the number.
    int privileged = 0;
    // 0 or 1 once a reading exists.
    int writeOnce = -1;
    bool tlre = false;
};

// The counts of every volume the process uses, and how many volumes it is in privileged mode on
// (the keeper runs while any). The lock is held for a few counts only (driver requests happen
// outside it); a fork takes it, and a child forgets the parent's counts at its first use.
struct ControlTable {
    platform::ForkKeptMutex lock{platform::ForkRank::ProcessTables};
    std::map<std::string, VolumeCounts> volumes;
    // Counts the volumes whose privileged count is above zero, so starting or stopping the keeper
    // needs no walk through the map.
    int privilegedVolumes = 0;
    unsigned long generation = 0;
};

ControlTable& controlTable()
{
    // Never deleted, so control objects destroyed late during process exit can still use the
    // table.
    static ControlTable* const table = new ControlTable;
    return *table;
}

// The volume's counts, the table locked by the caller; the parent's forgotten in a forked child.
VolumeCounts& countsOf(ControlTable& table, const std::string& key)
{
    if (table.generation != platform::forkGeneration()) {
        table.volumes.clear();
        table.privilegedVolumes = 0;
        table.generation = platform::forkGeneration();
    }
    // Creates an empty record if the volume has none, which is why the functions that only look
    // something up use find instead. The reference stays valid while other volumes are added,
    // until this key is erased.
    return table.volumes[key];
}

using ControlGuard = std::lock_guard<platform::ForkKeptMutex>;

} // namespace

// Sends no request to the driver. The fork generation is noted so that the destructor can
// recognise a copy living in a forked child.
RvfsCtrlVolume::RvfsCtrlVolume(const std::wstring& volumeName)
    : m_volumeName(volumeName)
    , m_generation(platform::forkGeneration())
{
}

const std::string& RvfsCtrlVolume::volumeKey()
{
    // The key is worked out once and outlives m_root, which closeVolumeHandle may clear, so later
    // calls still reach the same record. openVolumeHandle must set m_root first, or the key is
    // fixed as "path:" for this object.
    if (m_key.empty())
        m_key = keyOfRoot(m_root);
    return m_key;
}

namespace {

// The medium of the volume whose root is root: as the process's openers read it while one holds a
// handle, else asked of the driver now (the writer's last error and errno stay as they were).
RvfsCtrlVolume::MediumKind mediumKindOfRoot(const std::string& root)
{
    const std::string key = keyOfRoot(root);
    {
        ControlTable& table = controlTable();
        const ControlGuard guard(table.lock);
        // A forked child must not use the parent's readings, and a mere query should not create a
        // record, so countsOf is not called here.
        if (table.generation == platform::forkGeneration()) {
            const auto found = table.volumes.find(key);
            // A record can outlive its last handle while a privileged entry remains; its reading
            // is then ignored and the driver is asked.
            if (found != table.volumes.end() && found->second.handles > 0 && found->second.writeOnce >= 0) {
                RvfsCtrlVolume::MediumKind kind;
                kind.writeOnce = found->second.writeOnce == 1;
                kind.tlre = found->second.tlre;
                return kind;
            }
        }
    }
    const int savedErrno = errno;
    RVFS_MOUNT_INFORMATION mount{};
    const bool answered = platform::fsctl(root.c_str(), platform::RVFSCTL_GET_VOLUME_MOUNT_INFORMATION, &mount, 0) != -1;
    errno = savedErrno;
    // An unanswered request gives a default MediumKind, which the caller can't tell from a real
    // answer.
    return answered ? mediumKindOfType(mount.MediumType) : RvfsCtrlVolume::MediumKind{};
}

std::string rootOf(const std::wstring& path)
{
    // A path that can't be resolved becomes an empty root, which mediumKindOf tests for.
    try {
        return OSKOCORE::RealReaderWriterRR::path2volume(xercesc_x::w2c(path.c_str()));
    } catch (...) {
        return std::string();
    }
}

} // namespace

RvfsCtrlVolume::MediumKind RvfsCtrlVolume::mediumKind() const
{
    // The object's own reading comes first, whether it was made here or taken over from an earlier
    // opener in openVolumeHandle.
    if (m_writeOnce >= 0) {
        MediumKind kind;
        kind.writeOnce = m_writeOnce == 1;
        kind.tlre = m_tlre;
        return kind;
    }
    // Before the volume is opened m_root is empty, so the root is worked out from the volume name
    // for this one call.
    return mediumKindOfRoot(m_root.empty() ? rootOf(m_volumeName) : m_root);
}

RvfsCtrlVolume::MediumKind RvfsCtrlVolume::mediumKindOf(const std::wstring& path)
{
    const std::string root = rootOf(path);
    return root.empty() ? MediumKind{} : mediumKindOfRoot(root);
}

RvfsCtrlVolume::MediumKind RvfsCtrlVolume::mediumKindOf(const std::string& path)
{
    // Unlike the wide overload, this one lets an exception from path2volume through to the caller.
    return path.empty() ? MediumKind{} : mediumKindOfRoot(OSKOCORE::RealReaderWriterRR::path2volume(path));
}

namespace {

// One of the counts over every volume of this process.
int processTotal(int VolumeCounts::*count)
{
    ControlTable& table = controlTable();
    const ControlGuard guard(table.lock);
    int total = 0;
    // In a forked child that has not used the table yet the counts are still the parent's, so the
    // total is 0.
    if (table.generation == platform::forkGeneration())
        for (const auto& entry : table.volumes)
            total += entry.second.*count;
    return total;
}

} // namespace

int RvfsCtrlVolume::openHandles()
{
    return processTotal(&VolumeCounts::handles);
}

int RvfsCtrlVolume::privilegedEntries()
{
    return processTotal(&VolumeCounts::privileged);
}

// Answers for the volume, not for this object: it is also true when another control object of the
// process has entered. Before the key is known it is false.
bool RvfsCtrlVolume::isEnterPrivilegedMode() const
{
    if (m_key.empty())
        return false;
    ControlTable& table = controlTable();
    const ControlGuard guard(table.lock);
    if (table.generation != platform::forkGeneration())
        return false;
    const auto found = table.volumes.find(m_key);
    return found != table.volumes.end() && found->second.privileged != 0;
}

RvfsCtrlVolume::~RvfsCtrlVolume()
{
    // A copy in a forked child leaves the handles and privileged mode alone, since they were
    // counted in the parent.
    if (m_generation != platform::forkGeneration())
        return;
    // Privileged mode has to be left before the handle is closed: closing the last handle clears
    // m_root, which the exit request needs.
    if (m_privileged)
        exitPrivilegedMode();
    if (m_handleOpen)
        closeVolumeHandle();
}

bool RvfsCtrlVolume::openVolumeHandle()
{
    // If this throws, no count has been raised yet, so there is nothing to take back.
    m_root = OSKOCORE::RealReaderWriterRR::path2volume(xercesc_x::w2c(m_volumeName.c_str()));
    const std::string& key = volumeKey();
    int before = 0;
    {
        ControlTable& table = controlTable();
        const ControlGuard guard(table.lock);
        VolumeCounts& counts = countsOf(table, key);
        before = counts.handles++;
        // A later opener takes over the reading already made for the volume and saves the driver
        // request.
        if (before != 0 && counts.writeOnce >= 0 && m_writeOnce < 0) {
            m_writeOnce = counts.writeOnce;
            m_tlre = counts.tlre;
        }
    }
    // Must be set before checkRMedia, because setupVolumeMountStatus shares its reading with other
    // openers only when this object holds a handle. If the reading fails, the handle stays counted
    // until closeVolumeHandle or the destructor gives it back.
    m_handleOpen = true;
    if (before != 0)
        return true;
    if (checkRMedia().has_value())
        return true;
    setLastErrorFromErrno();
    return false;
}

void RvfsCtrlVolume::closeVolumeHandle()
{
    m_handleOpen = false;
    ControlTable& table = controlTable();
    const ControlGuard guard(table.lock);
    VolumeCounts& counts = countsOf(table, volumeKey());
    // The count may already be 0, for example after resetProcessState, and is then held at 0.
    if (--counts.handles <= 0) {
        counts.handles = 0;
        m_root.clear();
        // While a privileged entry remains the record is kept, and exitPrivilegedMode erases it
        // later. After the erase counts refers to nothing and must not be used.
        if (counts.privileged == 0)
            table.volumes.erase(volumeKey());
    }
}

// Empty when any part of the mount status fails, including the layer type. Write protection and
// validity are not judged here.
std::optional<bool> RvfsCtrlVolume::checkRMedia()
{
    MountInfo info;
    if (setupVolumeMountStatus(info) != KQE_SUCCESS)
        return std::nullopt;
    KQE_LOG_DEBUG(L"Media type = %ls", mediaTypeText(info.writeOnce));
    return info.writeOnce;
}

KQE_RESULT RvfsCtrlVolume::enterPrivilegedMode(bool checkMount)
{
    return enterPrivilegedModeImpl(0, checkMount);
}

// Counts the entry first, then checks the mount if asked to and sends the requests only for the
// first entry on the volume. Each failure after the count was raised has to take it back.
KQE_RESULT RvfsCtrlVolume::enterPrivilegedModeImpl(PRIVILEGEDMODE_TYPE, bool checkMount)
{
    // The first entry on the volume asks the driver; a failed one takes its count back.
    const auto takeBack = [this] {
        ControlTable& table = controlTable();
        const ControlGuard guard(table.lock);
        VolumeCounts& counts = countsOf(table, volumeKey());
        // The test against zero keeps a record that was reset in the meantime from going negative.
        if (counts.privileged > 0 && --counts.privileged == 0)
            --table.privilegedVolumes;
    };
    bool startKeeper = false;
    {
        ControlTable& table = controlTable();
        const ControlGuard guard(table.lock);
        if (countsOf(table, volumeKey()).privileged++ != 0) {
            m_privileged = true;
            return KQE_SUCCESS;
        }
        // True only when no volume was in privileged mode before, so a second volume does not
        // start the keeper again.
        startKeeper = table.privilegedVolumes++ == 0;
    }
    // Used for the log line only; with checkMount the fresh reading replaces it.
    bool writeOnce = m_writeOnce == 1;
    if (checkMount) {
        MountInfo info;
        // Write protection is judged before validity, so a volume with both problems reports
        // kWriteProtected.
        KQE_RESULT result = setupVolumeMountStatus(info);
        if (result == KQE_SUCCESS && info.writeProtected)
            result = kWriteProtected;
        else if (result == KQE_SUCCESS && !info.valid)
            result = kNotValid;
        if (result != KQE_SUCCESS) {
            // The keeper has not been started at this point, so only the count needs undoing.
            takeBack();
            return result;
        }
        writeOnce = info.writeOnce;
    }
    KQE_LOG_DEBUG(L"Media type = %ls", mediaTypeText(writeOnce));
    if (startKeeper)
        activityKeeper().Start();
    // The process has to be registered before it may enter; if registering fails, the second
    // request is not sent.
    if (simpleRequest(platform::RVFSCTL_REGISTER_PRIVILEGED_PROCESS, nullptr) &&
        simpleRequest(platform::RVFSCTL_ENTER_PRIVILEGED_MODE, nullptr)) {
        m_privileged = true;
        return KQE_SUCCESS;
    }
    // errno is recorded first because taking the count back and stopping the keeper could change
    // it.
    setLastErrorFromErrno();
    takeBack();
    stopKeeperWhenNoneIn();
    return kPrivilegedModeFailed;
}

void RvfsCtrlVolume::stopKeeperWhenNoneIn()
{
    {
        ControlTable& table = controlTable();
        const ControlGuard guard(table.lock);
        if (table.privilegedVolumes != 0)
            return;
    }
    // Called after the lock is released, since the table's lock is meant to be held for counting
    // only.
    activityKeeper().Stop();
}

void RvfsCtrlVolume::exitPrivilegedMode()
{
    m_privileged = false;
    bool last = false;
    {
        ControlTable& table = controlTable();
        const ControlGuard guard(table.lock);
        VolumeCounts& counts = countsOf(table, volumeKey());
        // With two entries the first exit goes from 2 to 1 and sends nothing; the second reaches 0
        // and makes this the last one.
        if (counts.privileged > 0 && --counts.privileged == 0) {
            last = true;
            --table.privilegedVolumes;
        } else if (counts.privileged <= 0) {
            // An exit without a counted entry still sends the request, but leaves
            // privilegedVolumes alone.
            counts.privileged = 0;
            last = true;
        }
        // The record goes only when no handle is left either; otherwise closeVolumeHandle erases
        // it.
        if (counts.privileged == 0 && counts.handles == 0)
            table.volumes.erase(volumeKey());
    }
    if (last) {
        // Leaving cannot be refused in a way the caller could act on.
        simpleRequest(platform::RVFSCTL_EXIT_PRIVILEGED_MODE, nullptr);
        stopKeeperWhenNoneIn();
    }
}

// Does not undo the opening when a later step fails: the handle stays counted until it is closed
// or the object is destroyed.
KQE_RESULT RvfsCtrlVolume::openVolumeHandleAndEnterPrivilegedMode()
{
    if (!openVolumeHandle())
        return kOpenFailed;
    return enterPrivilegedModeImpl(0, true);
}

// Returns 0 for an accepted file system, 1 for another one and 2 when the name could not be read.
RvfsCtrlVolume::FILESYSTEMNAME_STATUS RvfsCtrlVolume::fileSystemNameCheck()
{
    KQE_LOG_DEBUG(L"RvfsCtrlVolume::fileSystemNameCheck m_volumeName=%ls \n", m_volumeName.c_str());
    // Cleared so that a failure which sets no errno does not record a stale one.
    errno = 0;
    const auto typeName = platform::fileSystemTypeName(xercesc_x::w2c(m_volumeName.c_str()));
    if (!typeName) {
        setLastErrorFromErrno();
        KQE_LOG_DEBUG(L"FILESYSTEMNAME_GET_FILE_SYSTEM_NAME_ERROR m_volumeName=%ls \n", m_volumeName.c_str());
        return 2;
    }
    std::string name = typeName->substr(0, 16);
    // The parameter is unsigned char because toupper is undefined for negative values other than
    // EOF.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    // The mixed-case name of the accepted list is compared without regard to case as well.
    const bool accepted = name == "RVUDF" || name == "RVUDFS" || name == "RVUDFR" || name == "MERIDVFS";
    return accepted ? 0 : 1;
}

KQE_RESULT RvfsCtrlVolume::getVolumeZoneInformation(MY_RVFS_ZONE_INFORMATION_BUFFER& zones)
{
    if (platform::fsctl(m_root.c_str(), platform::RVFSCTL_GET_VOLUME_ZONE_INFORMATION, &zones, 0) == -1) {
        setLastErrorFromErrno();
        return kZoneInformationFailed;
    }
    return KQE_SUCCESS;
}

KQE_RESULT RvfsCtrlVolume::getVolumeMountInformation(RVFS_MOUNT_INFORMATION& mount)
{
    if (platform::fsctl(m_root.c_str(), platform::RVFSCTL_GET_VOLUME_MOUNT_INFORMATION, &mount, 0) == -1) {
        setLastErrorFromErrno();
        KQE_LOG_INFO(L"RVFSCTL_GET_VOLUME_MOUNT_INFORMATION errono=0x%08X", static_cast<unsigned>(errno));
        return kMountInformationFailed;
    }
    KQE_LOG_DEBUG(L"RVFSCTL_GET_VOLUME_MOUNT_INFORMATION MountStatus=0x%08X WriteProtectReasonFlags=0x%08X "
                  L"AccessMode=0x%08X MediumType=0x%02X MediaStatus=0x%02X VolumeStatus=0x%02X ",
                  mount.MountStatus, mount.WriteProtectReasonFlags, mount.AccessMode, mount.MediumType,
                  mount.MediaStatus, mount.VolumeStatus);
    return KQE_SUCCESS;
}

// Asks the driver, then refreshes this object's medium and layer type and the volume's shared
// reading. A failure in the layer step comes after info and the medium were already set.
KQE_RESULT RvfsCtrlVolume::setupVolumeMountStatus(MountInfo& info)
{
    RVFS_MOUNT_INFORMATION mount{};
    if (const KQE_RESULT result = getVolumeMountInformation(mount))
        return result;
    info.writeProtected = mount.WriteProtectReasonFlags != 0;
    const MediumKind kind = mediumKindOfType(mount.MediumType);
    info.writeOnce = kind.writeOnce;
    m_writeOnce = kind.writeOnce ? 1 : 0;
    m_tlre = kind.tlre;
    // Without a handle, countsOf would create a record that no close would ever remove.
    if (m_handleOpen && m_generation == platform::forkGeneration()) {
        ControlTable& table = controlTable();
        const ControlGuard guard(table.lock);
        VolumeCounts& counts = countsOf(table, volumeKey());
        counts.writeOnce = m_writeOnce;
        counts.tlre = m_tlre;
    }
    if (isWriteOnceMediumType(mount.MediumType) || mount.MediumType == 210) {
        // The mask looks at the top bit and the low four bits of VolumeStatus: 0x80 and 0xF0 pass,
        // 0x81 does not. As 210 is required, the other write-once types always end up invalid.
        info.valid = mount.MediumType == 210 && mount.MountStatus == 0 && mount.AccessMode == 0 &&
                     mount.MediaStatus == 1 && (mount.VolumeStatus & 0x8F) == 0x80;
        if (!info.valid)
            KQE_LOG_INFO(L"invalid volume !! MountStatus=0x%08X WriteProtectReasonFlags=0x%08X AccessMode=0x%08X "
                         L"MediumType=0x%02X MediaStatus=0x%02X VolumeStatus=0x%02X ",
                         mount.MountStatus, mount.WriteProtectReasonFlags, mount.AccessMode, mount.MediumType,
                         mount.MediaStatus, mount.VolumeStatus);
    } else {
        info.valid = true;
    }
    if (const KQE_RESULT result = setupDiscLayerType(mount))
        return result;
    if (m_layerTypeKnown)
        KQE_LOG_DEBUG(L"DiscLayerType=%d", m_discLayerType);
    return KQE_SUCCESS;
}

// Relies on m_writeOnce having just been set from the same mount record.
KQE_RESULT RvfsCtrlVolume::setupDiscLayerType(const RVFS_MOUNT_INFORMATION& mount)
{
    if (mount.MediumType == 195) {
        m_discLayerType = LAYER_TL_RE;
        m_layerTypeKnown = true;
        return KQE_SUCCESS;
    }
    if (m_writeOnce == 1) {
        m_discLayerType = LAYER_RMEDIA;
    } else {
        MY_RVFS_ZONE_INFORMATION_BUFFER zones{};
        if (const KQE_RESULT result = getVolumeZoneInformation(zones))
            return result;
        // Two zones mean a single layer and three a dual one. With another count the stored layer
        // type stays unchanged and the call fails.
        if (zones.Count != 2 && zones.Count != 3) {
            KQE_LOG_INFO(L"unknown DiscLayerType!!");
            return kNotValid;
        }
        m_discLayerType = zones.Count == 3 ? LAYER_DUAL : LAYER_SINGLE;
    }
    m_layerTypeKnown = true;
    return KQE_SUCCESS;
}

int RvfsCtrlVolume::getDiscLayerType()
{
    if (!m_layerTypeKnown) {
        // The result is dropped: after a failure the stored type is returned as it stands, and as
        // long as m_layerTypeKnown is false the next call asks again.
        MountInfo info;
        setupVolumeMountStatus(info);
    }
    return m_discLayerType;
}

int RvfsCtrlVolume::getDiscLayerType(const std::wstring& volumeName)
{
    RvfsCtrlVolume control(volumeName);
    // LAYER_SINGLE is also the answer when the volume can't be opened. The local object's
    // destructor gives the handle back on either path.
    if (!control.openVolumeHandle())
        return LAYER_SINGLE;
    return control.getDiscLayerType();
}

std::optional<bool> RvfsCtrlVolume::isRMedia(const std::wstring& volumeName)
{
    RvfsCtrlVolume control(volumeName);
    // An empty result means the volume could not be read, as opposed to false for a medium that is
    // not write-once.
    if (!control.openVolumeHandle())
        return std::nullopt;
    return control.isRMedia();
}

// Opens no handle and leaves the shared counts and reading alone, so each call asks the driver
// afresh.
std::optional<RVFS_MOUNT_INFORMATION> RvfsCtrlVolume::mountInformationOf(const std::wstring& volumeName)
{
    std::string root;
    try {
        root = OSKOCORE::RealReaderWriterRR::path2volume(xercesc_x::w2c(volumeName.c_str()));
    } catch (...) {
        return std::nullopt;
    }
    RVFS_MOUNT_INFORMATION mount{};
    if (platform::fsctl(root.c_str(), platform::RVFSCTL_GET_VOLUME_MOUNT_INFORMATION, &mount, 0) == -1) {
        setLastErrorFromErrno();
        return std::nullopt;
    }
    return mount;
}

// Does not record the last error. Callers that report one must call setLastErrorFromErrno right
// after a false result, as markVolumeIsolated does.
bool RvfsCtrlVolume::simpleRequest(std::uint32_t request, void* record)
{
    return platform::fsctl(m_root.c_str(), request, record, 0) != -1;
}

bool RvfsCtrlVolume::setVolumeFsVersion(std::uint8_t version)
{
    platform::RVFS_FILE_SYSTEM_VERSION_RECORD record{version, {0, 0, 0}};
    return simpleRequest(platform::RVFS_SET_FILE_SYSTEM_VERSION, &record);
}

bool RvfsCtrlVolume::setVolumeFsVersion10()
{
    // If the directory is already there, the version request is skipped and the call counts as
    // done.
    const DWORD attributes = GetFileAttributesW((m_volumeName + L"/KESTO/USERDATA").c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return true;
    return setVolumeFsVersion(0);
}

bool RvfsCtrlVolume::setVolumeFsVersion15()
{
    return setVolumeFsVersion(6);
}

bool RvfsCtrlVolume::reserveFileCreartion(int first, int second)
{
    platform::RVFS_RESERVE_FILE_CREATION_RECORD record{first, second};
    if (simpleRequest(platform::RVFS_RESERVE_FILE_CREATION, &record))
        return true;
    setLastErrorFromErrno();
    return false;
}

bool RvfsCtrlVolume::markVolumeIsolated()
{
    if (simpleRequest(platform::RVFS_MARK_VOLUME_ISOLATED, nullptr))
        return true;
    setLastErrorFromErrno();
    return false;
}

bool RvfsCtrlVolume::incrementWriteRotationCounter()
{
    // Nothing is sent for a write-once medium, and that counts as success.
    if (isRMedia())
        return true;
    return platform::fsctl(m_root.c_str(), platform::RVFSCTL_INCREMENT_WRITE_ROTATION_COUNTER, nullptr, 0) != -1;
}

bool RvfsCtrlVolume::incrementWriteRotationCounter(const std::string& root)
{
    // Needs no control object. The medium is looked up through path2volume, but the request below
    // uses root as given.
    if (mediumKindOf(root).writeOnce)
        return true;
    return platform::fsctl(root.c_str(), platform::RVFSCTL_INCREMENT_WRITE_ROTATION_COUNTER, nullptr, 0) != -1;
}

void RvfsCtrlVolume::reloadRefOP()
{
    // The settings file is read outside the table's lock.
    int refOP = VolumeSettings::of(m_volumeName).refOP;
    // The variable starts with the current setting, so that value stands if the call writes
    // nothing.
    GetRefOpFromPList(&refOP);
    VolumeSettings::update(m_volumeName, [refOP](VolumeSettings& settings) { settings.refOP = refOP; });
}

bool RvfsCtrlVolume::readZorvMode()
{
    // False is the result if the call below leaves mode untouched.
    bool mode = false;
    GeZorvModeFromPList(&mode);
    return mode;
}

bool RvfsCtrlVolume::readSECDeleteMode()
{
    bool mode = false;
    GetSECDeleteModeFromPList(&mode);
    return mode;
}

// Only forgets the counts: no exit request is sent and the keeper is not stopped. Control objects
// that are still open keep their own flags, and their later close or exit works on a new, empty
// record.
void RvfsCtrlVolume::resetProcessState()
{
    {
        ControlTable& table = controlTable();
        const ControlGuard guard(table.lock);
        table.volumes.clear();
        table.privilegedVolumes = 0;
    }
    VolumeSettings::resetAll();
}
