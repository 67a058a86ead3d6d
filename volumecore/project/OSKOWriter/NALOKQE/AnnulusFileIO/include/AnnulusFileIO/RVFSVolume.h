// Volume-wide access to a mounted disc volume. The writer holds one without a volume in this
// build; the driver requests come with the volume work.
#pragma once

#include <cstdint>
#include <string>

namespace AnnulusFileIO {

// An area of 2048-byte blocks in one zone.
struct UsbBlockArea {
    std::uint32_t m_zoneId = 0;
    std::uint32_t m_startBlock = 0;
    std::uint32_t m_numBlocks = 0;
};

class RVFSVolume {
public:
    // A fully free group of blocks.
    struct RubInfo {
        std::uint64_t startBlock = 0;
        std::uint64_t numBlocks = 0;
    };

    RVFSVolume();
    ~RVFSVolume();
    RVFSVolume(const RVFSVolume&) = delete;
    RVFSVolume& operator=(const RVFSVolume&) = delete;

    // setVolumePath; always true.
    bool openVolume(const char* path);
    // The mount point of the volume holding path; an empty one leaves the path and logs an error.
    void setVolumePath(const char* path);
    bool closeVolume();

    // Empty while no volume is open.
    const std::string& getVolumePath() const { return m_volumePath; }
    std::uint64_t getLastError() const { return m_lastError; }

private:
    std::string m_volumePath;
    std::uint64_t m_lastError = 0;
    bool m_closeOnDestruction = true;
};

} // namespace AnnulusFileIO
