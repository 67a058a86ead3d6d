// The writer side's handle on a mounted disc volume as a whole, and the process-wide recording
// settings. This build holds the object and its process-wide state; the driver requests come with
// the volume work.
#pragma once

#include <optional>
#include <string>

class RvfsCtrlVolume {
public:
    // Disc layer types.
    enum { LAYER_SINGLE = 0, LAYER_DUAL = 1, LAYER_RMEDIA = 3, LAYER_TL_RE = 4 };

    struct MountInfo {
        bool writeProtected = false;
        bool writeOnce = false;
        bool valid = false;
    };

    typedef int PRIVILEGEDMODE_TYPE;
    // 0 accepted, 1 other file system, 2 type not readable.
    typedef int FILESYSTEMNAME_STATUS;

    explicit RvfsCtrlVolume(const std::wstring& volumeName);
    // Undoes this object's own share: privileged mode, then its handle.
    ~RvfsCtrlVolume();
    RvfsCtrlVolume(const RvfsCtrlVolume&) = delete;
    RvfsCtrlVolume& operator=(const RvfsCtrlVolume&) = delete;

    const std::wstring& getVolumeName() const { return m_volumeName; }
    // Handle open = false; the process-wide count drops and, at 0, the root is cleared.
    void closeVolumeHandle();
    bool isEnterPrivilegedMode() const { return m_enterPrivilegedModeCounter != 0; }

    // The write-once flag recorded by the last reading of a mount status; false before any.
    static bool isRMedia() { return is_rmedia_.value_or(false); }
    static bool isTL_RE() { return m_isTL_RE; }

    // Process-wide state, plain values without a lock: the writer side works from one thread at a
    // time.
    static int m_openCounter;
    static int m_enterPrivilegedModeCounter;
    static std::optional<bool> is_rmedia_;
    static bool m_isTL_RE;
    static int m_refOP;
    static bool m_zorvMode;
    static bool m_secDeleteMode;
    static int m_drive_type;
    static int m_fwVersion;
    static int m_maxWriteRetryR;
    static bool m_osko23Mode;
    static bool m_createVolume;
    static bool m_isNewAllocatedVolume;

    // m_refOP = the drive setting RefOP.
    void reloadRefOP();
    // The drive settings ZorvRecMode and SECDeleteMode.
    static bool readZorvMode();
    static bool readSECDeleteMode();

    // Back to the state at load, for tests.
    static void resetProcessState();

private:
    std::wstring m_volumeName;
    bool m_privileged = false;
    bool m_handleOpen = false;
    std::string m_root;
    bool m_layerTypeKnown = false;
    int m_discLayerType = LAYER_SINGLE;
};
