// Volume-wide access to a mounted disc volume: zone information, the unallocated-space bitmaps
// and the free areas read from them, track information, ranges and the dirty mark. Requests go
// to the volume path, the mount point of the volume; an empty path is a volume not open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <platform/fsctl.h>

namespace AnnulusFileIO {

// An area of 2048-byte blocks in one zone.
struct UsbBlockArea {
    std::uint32_t m_zoneId = 0;
    std::uint32_t m_startBlock = 0;
    std::uint32_t m_numBlocks = 0;
};

// One allocation holding a bitmap request record followed by the bitmap of one zone, whose
// record points at the bitmap behind it. A set bit is a free block; bits are taken in 32-bit
// little-endian words, least significant bit first.
class SpaceBitmapWrapper {
public:
    SpaceBitmapWrapper(std::uint32_t zoneId, std::uint32_t bitCount, std::uint32_t byteSize);
    SpaceBitmapWrapper(const SpaceBitmapWrapper&) = delete;
    SpaceBitmapWrapper& operator=(const SpaceBitmapWrapper&) = delete;

    // The request record at the start of the allocation.
    platform::RVFS_SPACE_BITMAP* record();
    std::uint32_t getZoneId() const { return m_zoneId; }
    std::uint32_t getBitCount() const { return m_bitCount; }
    std::uint32_t getByteSize() const { return m_byteSize; }
    // Bit n of the bitmap; false past its bytes.
    bool isFree(std::uint64_t block) const;
    // Word n of the bitmap; the bytes past its end read as 0.
    std::uint32_t word(std::uint64_t index) const;
    // The free blocks among the bit count.
    std::uint64_t countFree() const;

private:
    std::vector<unsigned char> m_holder;
    std::uint32_t m_zoneId;
    std::uint32_t m_bitCount;
    std::uint32_t m_byteSize;
};

// A volume as the process tells one from another: the device, inode and birth time of its root
// folder, the same whatever path names the volume; a folder made again at the same path is another.
struct VolumeIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t birth = 0; // nanoseconds, 0 where the file system keeps none

    bool operator<(const VolumeIdentity& other) const
    {
        return std::tie(device, inode, birth) < std::tie(other.device, other.inode, other.birth);
    }
    bool operator==(const VolumeIdentity& other) const
    {
        return std::tie(device, inode, birth) == std::tie(other.device, other.inode, other.birth);
    }
};

// A defect list entry; the driver reports none here.
struct DefectInfo {
    UsbBlockArea m_area;
};

class RVFSVolume {
public:
    // A fully free group of blocks.
    struct RubInfo {
        std::uint64_t startBlock = 0;
        std::uint64_t numBlocks = 0;
    };

    // The bitmap of one data zone.
    class UnAllocatedInfo : public SpaceBitmapWrapper {
    public:
        using SpaceBitmapWrapper::SpaceBitmapWrapper;
    };

    // A bitmap answer larger than this is refused before anything is allocated for it.
    static constexpr std::uint32_t kMaxBitmapBytes = 64u << 20;

    RVFSVolume();
    ~RVFSVolume();
    RVFSVolume(const RVFSVolume&) = delete;
    RVFSVolume& operator=(const RVFSVolume&) = delete;

    // setVolumePath; always true.
    bool openVolume(const char* path);
    // The mount point of the volume holding path, and its identity; an empty one leaves the path and
    // logs an error.
    void setVolumePath(const char* path);
    bool closeVolume();

    // The free areas from startBlock of zoneId on, then of the other data zone, then of zoneId
    // from its start up to startBlock. False when a request fails or zoneId is not listed.
    bool getUnAllocatedSpace(std::uint32_t startBlock, unsigned long zoneId, std::vector<UsbBlockArea>& areas);
    // The bitmaps of the data zones, by zone id.
    bool getUnAllocatedInfo(const platform::MY_RVFS_ZONE_INFORMATION_BUFFER& zoneInfo,
                            std::map<std::uint32_t, std::shared_ptr<UnAllocatedInfo>>& infos);
    // The fully free 32-block groups of zone 0, in ascending order.
    bool getUnAllocatedSpace(std::vector<RubInfo>& units);
    // Zone id -> the zone's last block.
    bool getVolumeZoneInformation(std::map<std::uint32_t, std::uint32_t>& zones);
    bool getVolumeTrackInfomation(std::uint32_t& trackId, std::uint32_t& nextWritableBlock,
                                  std::uint32_t& numberOfBlocks);
    bool verifyRange(std::uint32_t zoneId, std::uint32_t blockOffset, std::uint32_t numberOfBlocks);
    bool reserveWriteRange(std::uint32_t zoneId, std::uint32_t blockOffset, std::uint32_t numberOfBlocks);
    // Only on write-once media; true at once otherwise.
    bool markVolumeDirty(std::uint8_t flushPolicy);
    // True when the logical volume is marked closed.
    bool isLvidClose();
    bool incrementWriteRotationCounter();
    bool setDefectedSpace(const UsbBlockArea& area);
    bool getDefectInfo(std::vector<std::shared_ptr<DefectInfo>>& defects);
    bool getDefectInfo(const platform::MY_RVFS_ZONE_INFORMATION_BUFFER& zoneInfo,
                       std::vector<std::shared_ptr<DefectInfo>>& defects);
    bool syncDriveCache();
    bool getDefectReportCounter(unsigned long& count);
    bool enterExclusiveAllocationMode(unsigned* handle);
    bool exitExclusiveAllocationMode(unsigned handle);
    bool enterPrivilegedMode();

    // The free areas of bits [startBit, endBit) of bitmap: each starts on a 32-block boundary
    // and holds at least one whole free word unless cut by endBit; 0 as endBit is the bit count.
    static void serchUnAllocatedSpaceFromBitmap(const SpaceBitmapWrapper& bitmap, std::uint32_t startBit,
                                                std::uint32_t endBit, std::uint32_t zoneId,
                                                std::vector<UsbBlockArea>& areas);

    // Empty while no volume is open.
    const std::string& getVolumePath() const { return m_volumePath; }
    // The identity of the volume's root when its path was set; none while no volume is open or when
    // the root could not be read.
    const std::optional<VolumeIdentity>& getVolumeIdentity() const { return m_identity; }
    std::uint64_t getLastError() const { return m_lastError; }
    // The free blocks of the data-zone bitmaps the last free-area search read.
    std::uint64_t getLastFreeBlocks() const { return m_lastFreeBlocks; }

private:
    bool request(std::uint32_t code, void* record);
    bool readZoneInformation(platform::MY_RVFS_ZONE_INFORMATION_BUFFER& zoneInfo, const wchar_t* caller);
    // Both bitmap requests for one zone whose last block is endBlock.
    std::shared_ptr<UnAllocatedInfo> readBitmap(std::uint32_t zoneId, std::uint32_t endBlock, const wchar_t* caller);

    std::string m_volumePath;
    std::optional<VolumeIdentity> m_identity;
    std::uint64_t m_lastError = 0;
    bool m_closeOnDestruction = true;
    std::uint64_t m_lastFreeBlocks = 0;
};

} // namespace AnnulusFileIO
