// The writer side's handle on a mounted disc volume as a whole: the mount information and what
// it says of the medium, privileged mode, the file-system type check and the volume-wide driver
// requests (the settings a host gives each volume are VolumeSettings). Requests go to the volume
// root, the mount point of the volume name.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include <platform/fsctl.h>

#include "NALOKQE/KQEResult.h"

using platform::MY_RVFS_ZONE_INFORMATION_BUFFER;
using platform::RVFS_MOUNT_INFORMATION;

class RvfsCtrlVolume {
public:
    // Disc layer types.
    enum { LAYER_SINGLE = 0, LAYER_DUAL = 1, LAYER_RMEDIA = 3, LAYER_TL_RE = 4 };

    // Result codes of the volume-control family.
    static constexpr KQE_RESULT kOpenFailed = 0x88000010;
    static constexpr KQE_RESULT kPrivilegedModeFailed = 0x88000011;
    static constexpr KQE_RESULT kMountInformationFailed = 0x88000012;
    static constexpr KQE_RESULT kWriteProtected = 0x88000013;
    static constexpr KQE_RESULT kNotValid = 0x8800001c;
    static constexpr KQE_RESULT kZoneInformationFailed = 0x8800001d;

    struct MountInfo {
        bool writeProtected = false;
        bool writeOnce = false;
        bool valid = false;
    };

    // Only kind 0 is used; it changes nothing.
    typedef int PRIVILEGEDMODE_TYPE;
    // 0 accepted, 1 other file system, 2 type not readable.
    typedef int FILESYSTEMNAME_STATUS;

    explicit RvfsCtrlVolume(const std::wstring& volumeName);
    // Undoes this object's own share: privileged mode, then its handle; nothing in a process forked
    // from the one that made it (the share is that process's).
    ~RvfsCtrlVolume();
    RvfsCtrlVolume(const RvfsCtrlVolume&) = delete;
    RvfsCtrlVolume& operator=(const RvfsCtrlVolume&) = delete;

    const std::wstring& getVolumeName() const { return m_volumeName; }
    const std::string& getRoot() const { return m_root; }

    // Counts this object as an opener of its volume; the first opener of the volume in the process
    // reads the medium kind and fails (the count stays raised) when it cannot.
    bool openVolumeHandle();
    // Handle open = false; the volume's count drops and, at 0, the root is cleared.
    void closeVolumeHandle();
    // The write-once flag from the mount status; empty when it cannot be read.
    std::optional<bool> checkRMedia();

    KQE_RESULT enterPrivilegedMode(bool checkMount);
    KQE_RESULT enterPrivilegedModeShared() { return KQE_SUCCESS; }
    // The last exit of the volume leaves the driver's privileged mode on it; the last of the process
    // stops the keeper.
    void exitPrivilegedMode();
    // The process is in privileged mode on this object's volume.
    bool isEnterPrivilegedMode() const;
    KQE_RESULT openVolumeHandleAndEnterPrivilegedMode();

    FILESYSTEMNAME_STATUS fileSystemNameCheck();

    KQE_RESULT getVolumeZoneInformation(MY_RVFS_ZONE_INFORMATION_BUFFER& zones);
    KQE_RESULT getVolumeMountInformation(RVFS_MOUNT_INFORMATION& mount);
    KQE_RESULT setupVolumeMountStatus(MountInfo& info);
    KQE_RESULT setupDiscLayerType(const RVFS_MOUNT_INFORMATION& mount);
    int getDiscLayerType();
    // A temporary control: 0 when its handle cannot be opened.
    static int getDiscLayerType(const std::wstring& volumeName);

    // What the mount status says of a volume's medium.
    struct MediumKind {
        bool writeOnce = false;
        bool tlre = false;
    };
    // This object's volume is on a write-once (TL_RE) medium: its own reading of the mount status,
    // else the one the process keeps for the volume while a handle on it is open, else the driver's
    // answer now; a volume the driver does not answer for is rewritable.
    bool isRMedia() const { return mediumKind().writeOnce; }
    bool isTL_RE() const { return mediumKind().tlre; }
    MediumKind mediumKind() const;
    // The medium of the volume that holds path (any path on it names it), as above.
    static MediumKind mediumKindOf(const std::wstring& path);
    static MediumKind mediumKindOf(const std::string& path);
    static bool isRMediaOf(const std::wstring& path) { return mediumKindOf(path).writeOnce; }
    static bool isTL_REOf(const std::wstring& path) { return mediumKindOf(path).tlre; }
    // A temporary control opens its handle: known when that succeeded.
    static std::optional<bool> isRMedia(const std::wstring& volumeName);
    // The mount information of the volume, asked of the driver afresh (no process-wide state
    // changes); empty when the driver does not answer for the volume.
    static std::optional<RVFS_MOUNT_INFORMATION> mountInformationOf(const std::wstring& volumeName);

    bool setVolumeFsVersion(std::uint8_t version);
    // Version 1.0, unless the volume has a user-data area (then nothing is asked).
    bool setVolumeFsVersion10();
    bool setVolumeFsVersion15();
    bool reserveFileCreartion(int first, int second);
    bool markVolumeIsolated();
    bool incrementWriteRotationCounter();
    // Nothing to count on a write-once medium.
    static bool incrementWriteRotationCounter(const std::string& root);

    // The refOP of this object's volume (VolumeSettings) = the drive setting RefOP.
    void reloadRefOP();
    // The drive settings ZorvRecMode and SECDeleteMode.
    static bool readZorvMode();
    static bool readSECDeleteMode();

    // The handles and privileged entries the process holds, over all volumes. Each volume (by the
    // device and inode of its root, whatever path names it) counts its own: its first opener and
    // entry ask the driver, its last exit leaves. A forked child starts with none: the parent's
    // handles and privileged mode are not its own.
    static int openHandles();
    static int privilegedEntries();

    // Back to the state at load, for tests.
    static void resetProcessState();

private:
    KQE_RESULT enterPrivilegedModeImpl(PRIVILEGEDMODE_TYPE kind, bool checkMount);
    // Stops the keeper unless the process is in privileged mode on some volume.
    static void stopKeeperWhenNoneIn();
    // A request without a record on the root; true on success.
    bool simpleRequest(std::uint32_t request, void* record);

    // The key of this object's volume among the process's counts (its root's identity), fixed at
    // its first use.
    const std::string& volumeKey();

    std::wstring m_volumeName;
    bool m_privileged = false;
    bool m_handleOpen = false;
    unsigned long m_generation; // the forks between the first process and the one that made it
    std::string m_root;
    std::string m_key;
    // The activity keeper is the process's, as privileged mode is: the last exit, by whichever
    // object, stops the keeper that the first entry started.
    bool m_layerTypeKnown = false;
    int m_discLayerType = LAYER_SINGLE;
    // This object's reading of the medium: -1 before any, else 0 or 1.
    int m_writeOnce = -1;
    bool m_tlre = false;
};
