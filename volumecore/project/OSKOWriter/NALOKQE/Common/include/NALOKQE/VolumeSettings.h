// The settings a host gives a volume as it opens it (CreateVolume), kept for each volume of the
// process: a program that writes several volumes at once gives each its own. A volume is known by
// its root's identity, so any path on it, a link or a bind mount names the same one; a volume no
// settings were given for has the defaults.
#pragma once

#include <functional>
#include <string>

struct VolumeSettings {
    int driveType = 0;
    int fwVersion = 0;
    int maxWriteRetryR = 0;     // the write retries of a user-data file on a write-once medium
    bool osko23Mode = false;    // the metadata files are written in the older schema versions
    bool secDeleteMode = false; // a sequence end code that ends an MPEG-2 HD frame is blanked
    bool zorvMode = false;
    int refOP = 0;
    bool creating = false;      // between CreateVolume and CreateVolumeEnd

    // The settings of the volume that holds path; the defaults for an empty path.
    static VolumeSettings of(const std::wstring& path);
    // Gives the volume that holds path these settings (nothing for an empty path).
    static void set(const std::wstring& path, const VolumeSettings& settings);
    // Changes the settings of the volume that holds path: change runs under the table's lock and
    // must neither wait nor log.
    static void update(const std::wstring& path, const std::function<void(VolumeSettings&)>& change);
    // True the first time it is asked for the volume that holds path in the process, false after:
    // a newly allocated volume's write rotation counter is incremented once.
    static bool takeNewlyAllocated(const std::wstring& path);
    // Forgets every volume (the state at load), for tests.
    static void resetAll();
};
