// Block reading of a clip's essence files: plain file access, the disc access buffer that performs
// one planned pass of block reads, and the separate-file cache that keeps blocks across passes by
// generations.
#pragma once

#include <sys/uio.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/numeric/ublas/storage.hpp>

#include <Reader/AnnulusLayout.h>

namespace OSKOCORE {

// The kind of a clip's essence file.
enum RtDataType : std::int32_t {
    RT_DATA_RTMETA = 2,
    RT_DATA_AUDIO = 3,
    RT_DATA_VIDEO = 4,
};

namespace NS_ClipReader {

// One block's 65536 bytes, shared between the pass, the caches and the reader; never copied.
using BlockArray = boost::numeric::ublas::unbounded_array<unsigned char>;
using BlockBuffer = std::shared_ptr<BlockArray>;

// One planned read: blocks of one essence file (channel: the audio channel, else 0).
struct BlockExtentWithChannel {
    RtDataType type = RT_DATA_RTMETA;
    std::uint32_t channel = 0;
    UnitExtent blocks;
};
using AccessList = std::vector<BlockExtentWithChannel>;

class BlockArrayPool;

namespace FileAccess {

// Open read-only; faOpenRtRead asks the platform not to keep the file's pages, faOpenRead for normal
// caching. Only a regular file opens, and with confineTo only one that lies inside that folder once
// every link is resolved; the open never waits (a FIFO is refused at once). OSKO_ERROR_OPEN "file
// open error \"path\"", or "cache control error on file \"path\"" when the hint fails (the file is
// closed again).
int faOpenRead(const std::wstring& path, const std::wstring& confineTo = std::wstring());
int faOpenRtRead(const std::wstring& path, const std::wstring& confineTo = std::wstring());
// The size of the file that faOpenRead would open; -1 when it would not open.
long long faFileSize(const std::wstring& path, const std::wstring& confineTo);
// Exactly size bytes at the current position; OSKO_ERROR_READ "read data error" on an error or at
// the end of the file.
long long faRead(int descriptor, long long size, unsigned char* buffer);
// To an absolute offset; OSKO_ERROR_SEEK "lseek failed".
long long faSeek(int descriptor, long long offset);
// OSKO_ERROR_CLOSE "close failed".
int faClose(int descriptor);
// The most pieces faReadNoCache takes.
constexpr int FA_MOST_PIECES = 16;
// Exactly the pieces' bytes at the current position, in order, as faRead for a file opened with
// faOpenRtRead: pages the platform holds already are served from it and stay; pages that have to be
// read from the disc are let go after the read. OSKO_ERROR_READ "read data error" as faRead, and for
// no pieces or more than FA_MOST_PIECES.
long long faReadNoCache(int descriptor, const iovec* pieces, int count);

} // namespace FileAccess

// The open essence files of one clip and the blocks read in the current pass.
class DiscAccessBuffer {
public:
    virtual ~DiscAccessBuffer();

    // Opens every file with faOpenRtRead, kept inside confineTo when it is given; its failure passes
    // through, and the files opened before it are closed.
    static std::shared_ptr<DiscAccessBuffer> create(const std::wstring& rtmetaPath,
        const std::vector<std::wstring>& audioPaths, const std::wstring& videoPath,
        const std::wstring& confineTo = std::wstring());

    // Reads every extent of the list in order, eight blocks per read (faReadNoCache); a failure
    // leaves the blocks of the reads before it. OSKO_ERROR_INTERNAL "data type = n" for a type other
    // than 2, 3 or 4, and for an audio channel without a file.
    virtual void executeRead(std::shared_ptr<AccessList> list);
    // The block read in this pass, or an empty pointer. OSKO_ERROR_INTERNAL "unknown data type: n".
    virtual BlockBuffer getBuffer(RtDataType type, unsigned int block, unsigned int channel);
    virtual void clearData();

    bool checkCollision() const;

    // Blocks of the file of type and channel inside blocks that the next passes read go straight to
    // where + (block - blocks.start) * BLOCK_SIZE, with no array of their own: getBuffer has none of
    // them, isDelivered tells which came. One place per file; an empty extent, forgetDirectPlaces and
    // clearData forget it. OSKO_ERROR_INTERNAL "unknown data type: n" as getBuffer.
    void setDirectPlace(RtDataType type, unsigned int channel, const UnitExtent& blocks, unsigned char* where);
    bool isDelivered(RtDataType type, unsigned int block, unsigned int channel);
    void forgetDirectPlaces();

private:
    using BlockMap = std::map<unsigned int, BlockBuffer>;
    struct DirectPlace {
        UnitExtent blocks;
        unsigned char* where = nullptr;
        std::vector<bool> delivered; // per block of the extent
    };
    static constexpr unsigned int READ_BLOCKS = 8;

    DiscAccessBuffer();
    void readBlockExtent(int descriptor, BlockMap& blocks, const UnitExtent& extent, DirectPlace& place);
    BlockMap* selectMap(RtDataType type, unsigned int channel, int* descriptor, DirectPlace** place = nullptr);

    int m_rtmetaDescriptor = -1; // -1: not open
    std::vector<int> m_audioDescriptors;
    int m_videoDescriptor = -1;
    BlockMap m_rtmetaBlocks;
    std::vector<BlockMap> m_audioBlocks;
    BlockMap m_videoBlocks;
    std::vector<unsigned char> m_readBuffer; // stays empty: reads go straight into the block arrays
    std::shared_ptr<BlockArrayPool> m_spareArrays; // arrays of blocks let go, for the next reads
    DirectPlace m_rtmetaPlace;
    std::vector<DirectPlace> m_audioPlaces;
    DirectPlace m_videoPlace;
};

// Blocks of one essence file kept across passes. Blocks age by generations: a block added or used
// belongs to the current generation; incrementGeneration drops the generations beyond capacity.
class SeparateFileCache {
public:
    struct CacheElement {
        explicit CacheElement(int generation = 0);
        int generation;
        BlockBuffer buffer;
    };

    static constexpr unsigned int NO_BLOCK = 0xFFFFFFFF;

    virtual ~SeparateFileCache();

    // capacity: the older generations kept, at least 1.
    static std::shared_ptr<SeparateFileCache> create(unsigned long capacity);

    virtual bool isHit(unsigned int block) const;
    // The lowest / highest cached block of the extent, or NO_BLOCK.
    virtual unsigned int findFirstHitBlock(const UnitExtent& blocks) const;
    virtual unsigned int findLastHitBlock(const UnitExtent& blocks) const;
    // The cached block, now of the current generation; an empty pointer when not cached.
    virtual BlockBuffer getBuffer(unsigned int block);
    // OSKO_ERROR_INTERNAL "null buffer" for an empty pointer; a block already cached is replaced.
    virtual void addBlock(unsigned int block, BlockBuffer buffer);
    virtual void removeBlock(unsigned int block);
    virtual void removeBlockExtent(const UnitExtent& blocks);
    virtual std::shared_ptr<std::vector<unsigned int>> getHitBlockList(const UnitExtent& blocks) const;
    virtual void incrementGeneration();

private:
    explicit SeparateFileCache(unsigned long capacity);
    void removeGenerationIfEmpty(int generation);

    std::map<unsigned int, CacheElement> m_blocks;
    std::map<int, std::shared_ptr<std::vector<unsigned int>>> m_generations; // block numbers ascending
    std::deque<int> m_generationOrder; // newest first
    std::uint64_t m_capacity;
    int m_currentGeneration = 0;
};

} // namespace NS_ClipReader
} // namespace OSKOCORE
