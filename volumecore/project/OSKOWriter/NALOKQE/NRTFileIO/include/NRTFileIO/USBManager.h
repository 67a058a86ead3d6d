// The unallocated-space manager of the metadata files: the wholly free recording units of a
// mounted disc volume, the free bytes they make, and extents from them for files about to be
// written.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <AnnulusFileIO/RVFSVolume.h>

class USBManager {
public:
    // A block is 2048 bytes; a recording unit is 32 blocks starting at a multiple of 32.
    static constexpr std::int64_t kBlockBytes = 2048;
    static constexpr std::uint32_t kUnitBlocks = 32;

    // One free recording unit; `used` once handed out, until the next readUSB.
    struct RUBArea {
        std::uint32_t startBlock = 0;
        std::uint32_t blockCount = 0;
        bool used = false;
    };

    // One extent given to a file.
    struct BlockArea {
        std::int32_t startBlock = 0;
        std::int32_t blockCount = 0;
    };

    // One file to place: its size, the caller's vector that receives its extents, and the bytes
    // placed so far (the caller starts it at 0).
    struct SizeArea {
        std::int64_t size = 0;
        std::vector<BlockArea>* blockAreas = nullptr;
        std::int64_t allocatedSize = 0;
    };

    // One search through the unit list, kept by the caller across calls. A negative next index is
    // a first search, which takes only units at or above minStartBlock until it wraps.
    struct RubFindData {
        std::uint32_t minStartBlock = 0;
        std::int32_t nextIndex = -1;
        bool isWrapped = false;
    };

    USBManager();
    ~USBManager();
    USBManager(const USBManager&) = delete;
    USBManager& operator=(const USBManager&) = delete;

    void setVolumePath(const std::wstring& path);
    // Refreshes the unit list from the volume; on failure the list is kept.
    bool readUSB();
    // (success, bytes of the wholly free units), read afresh.
    std::pair<bool, std::int64_t> getRemainingBytes();
    // The next unit not yet handed out; it is handed out (marked used) by this call.
    bool findRub(RubFindData& find, RUBArea& out);
    // Appends extents to each size area's vector, packing files one after another into the units;
    // false when the units run out (extents appended so far stay).
    bool allocateFromRub(RubFindData& find, std::vector<SizeArea>& sizes);

    const std::vector<RUBArea>& getRubList() const { return m_rubList; }

private:
    bool scan(std::size_t from, bool anyStart, std::uint32_t minStartBlock, RubFindData& find, RUBArea& out);

    AnnulusFileIO::RVFSVolume m_volume;
    std::vector<RUBArea> m_rubList;
};
