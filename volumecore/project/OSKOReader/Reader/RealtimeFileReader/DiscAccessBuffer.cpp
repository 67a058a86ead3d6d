// DiscAccessBuffer: the open essence files of one clip and the blocks of one planned pass of reads.
#include <Reader/DiscAccessBuffer.h>

#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>

namespace OSKOCORE {
namespace NS_ClipReader {

// Arrays whose blocks nobody holds any more, taken again for the next reads: their pages are the
// process's already and most likely still in the processor's caches. The last holder of a block,
// on any thread, gives its array back.
class BlockArrayPool : public std::enable_shared_from_this<BlockArrayPool> {
public:
    // The array most recently given back is taken first. It may still hold the bytes of an earlier
    // read, so the caller has to fill it before use.
    BlockBuffer take()
    {
        std::unique_ptr<BlockArray> array;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_arrays.empty()) {
                array = std::move(m_arrays.back());
                m_arrays.pop_back();
            }
        }
        if (!array)
            array = std::make_unique<BlockArray>(BLOCK_SIZE);
        // A weak reference lets blocks outlive the pool without keeping it alive. It requires the
        // pool itself to be owned by a shared_ptr.
        const std::weak_ptr<BlockArrayPool> pool = weak_from_this();
        return BlockBuffer(array.release(), [pool](BlockArray* released) {
            // Ownership is taken before the pool is looked up, so the array is freed if the pool
            // has gone.
            std::unique_ptr<BlockArray> owned(released);
            if (const std::shared_ptr<BlockArrayPool> alive = pool.lock())
                alive->give(std::move(owned));
        });
    }

private:
    // Sixteen reads of eight blocks; arrays beyond it are freed.
    static constexpr std::size_t MOST_ARRAYS = 128;

    // When the pool is full the array stays with the parameter and is freed on return.
    void give(std::unique_ptr<BlockArray> array)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_arrays.size() < MOST_ARRAYS)
            m_arrays.push_back(std::move(array));
    }

    std::mutex m_mutex;
    std::vector<std::unique_ptr<BlockArray>> m_arrays;
};

// The pool must be created through make_shared, or the weak references in its blocks would be
// empty and no array would come back.
DiscAccessBuffer::DiscAccessBuffer()
    : m_spareArrays(std::make_shared<BlockArrayPool>())
{
}

// Also runs when create throws halfway, closing the files opened up to then; the negative
// descriptor of a failed open is skipped.
DiscAccessBuffer::~DiscAccessBuffer()
{
    // A failed close cannot be reported from here; the descriptor is gone either way.
    const auto closeQuietly = [](int descriptor) {
        if (descriptor >= 0)
            ::close(descriptor);
    };
    closeQuietly(m_rtmetaDescriptor);
    for (const int descriptor : m_audioDescriptors)
        closeQuietly(descriptor);
    closeQuietly(m_videoDescriptor);
}

std::shared_ptr<DiscAccessBuffer> DiscAccessBuffer::create(const std::wstring& rtmetaPath,
    const std::vector<std::wstring>& audioPaths, const std::wstring& videoPath, const std::wstring& confineTo)
{
    std::shared_ptr<DiscAccessBuffer> buffer(new DiscAccessBuffer());
    buffer->m_rtmetaDescriptor = FileAccess::faOpenRtRead(rtmetaPath, confineTo);
    if (buffer->m_rtmetaDescriptor < 0)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_OPEN_RTMETADATA, rtmetaPath);
    // With the room reserved, storing a freshly opened descriptor cannot fail and leave it without
    // an owner.
    buffer->m_audioDescriptors.reserve(audioPaths.size());
    for (const std::wstring& path : audioPaths) {
        buffer->m_audioDescriptors.push_back(FileAccess::faOpenRtRead(path, confineTo));
        if (buffer->m_audioDescriptors.back() < 0)
            throw SDKException(__FILE__, __LINE__, OSKO_ERROR_OPEN_AUDIO, path);
    }
    // selectMap checks a channel against m_audioBlocks alone, so the three audio vectors must keep
    // the same length.
    buffer->m_audioBlocks.resize(audioPaths.size());
    buffer->m_audioPlaces.resize(audioPaths.size());
    buffer->m_videoDescriptor = FileAccess::faOpenRtRead(videoPath, confineTo);
    if (buffer->m_videoDescriptor < 0)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_OPEN_VIDEO, videoPath);
    return buffer;
}

// Returns null for an unknown type or an audio channel out of range. Callers must test the result
// before using descriptor or place, which may not have been set.
DiscAccessBuffer::BlockMap* DiscAccessBuffer::selectMap(RtDataType type, unsigned int channel, int* descriptor,
                                                        DirectPlace** place)
{
    DirectPlace* chosen = nullptr;
    BlockMap* blocks = nullptr;
    switch (type) {
    case RT_DATA_RTMETA:
        *descriptor = m_rtmetaDescriptor;
        chosen = &m_rtmetaPlace;
        blocks = &m_rtmetaBlocks;
        break;
    case RT_DATA_AUDIO:
        if (channel >= m_audioBlocks.size())
            return nullptr;
        *descriptor = m_audioDescriptors[channel];
        chosen = &m_audioPlaces[channel];
        blocks = &m_audioBlocks[channel];
        break;
    case RT_DATA_VIDEO:
        *descriptor = m_videoDescriptor;
        chosen = &m_videoPlace;
        blocks = &m_videoBlocks;
        break;
    }
    if (place != nullptr)
        *place = chosen;
    return blocks;
}

// Entries are read in list order. If one throws, the blocks read before it stay in their maps and
// places until clearData.
void DiscAccessBuffer::executeRead(std::shared_ptr<AccessList> list)
{
    for (const BlockExtentWithChannel& entry : *list) {
        int descriptor = -1;
        DirectPlace* place = nullptr;
        BlockMap* blocks = selectMap(entry.type, entry.channel, &descriptor, &place);
        if (blocks == nullptr)
            throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                               "data type = " + std::to_string(static_cast<int>(entry.type)));
        readBlockExtent(descriptor, *blocks, entry.blocks, *place);
    }
}

void DiscAccessBuffer::readBlockExtent(int descriptor, BlockMap& blocks, const UnitExtent& extent, DirectPlace& place)
{
    if (extent.length == 0)
        return;
    // One seek serves the whole extent: the reads below pass no offset and continue from the file
    // position, so nothing else may move this descriptor meanwhile.
    FileAccess::faSeek(descriptor, static_cast<long long>(extent.start) * BLOCK_SIZE);
    const std::uint64_t end = static_cast<std::uint64_t>(extent.start) + extent.length;
    BlockBuffer arrays[READ_BLOCKS];
    iovec pieces[READ_BLOCKS];
    for (std::uint64_t block = extent.start; block < end; block += READ_BLOCKS) {
        // The last read takes the remainder: with READ_BLOCKS at 8, an extent of 20 blocks is read
        // as 8, 8 and 4.
        const unsigned int count = static_cast<unsigned int>(std::min<std::uint64_t>(READ_BLOCKS, end - block));
        // Each block's bytes go straight to its place or into its own array; the map takes the arrays
        // once the read is whole.
        const std::uint64_t placeEnd = static_cast<std::uint64_t>(place.blocks.start) + place.blocks.length;
        const auto placed = [&](std::uint64_t b) { return b >= place.blocks.start && b < placeEnd; };
        // One consecutive run on disc can be split between the caller's memory and pooled arrays,
        // block by block, when the direct place covers part of it.
        for (unsigned int k = 0; k < count; ++k) {
            if (placed(block + k)) {
                pieces[k] = iovec{place.where + (block + k - place.blocks.start) * BLOCK_SIZE,
                                  static_cast<std::size_t>(BLOCK_SIZE)};
                continue;
            }
            arrays[k] = m_spareArrays->take();
            pieces[k] = iovec{&(*arrays[k])[0], static_cast<std::size_t>(BLOCK_SIZE)};
        }
        // If this throws, none of this read's blocks is entered in the map or marked delivered,
        // and its arrays return to the pool.
        FileAccess::faReadNoCache(descriptor, pieces, static_cast<int>(count));
        for (unsigned int k = 0; k < count; ++k) {
            if (placed(block + k))
                place.delivered[static_cast<std::size_t>(block + k - place.blocks.start)] = true;
            else
                blocks[static_cast<unsigned int>(block + k)] = std::move(arrays[k]);
        }
    }
}

// Returns an empty buffer for a block that was not read, and also for one read into a direct
// place; isDelivered tells the second case. The returned buffer shares ownership, so it stays
// valid after clearData.
BlockBuffer DiscAccessBuffer::getBuffer(RtDataType type, unsigned int block, unsigned int channel)
{
    int descriptor = -1;
    BlockMap* blocks = selectMap(type, channel, &descriptor);
    if (blocks == nullptr)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                           "unknown data type: " + std::to_string(static_cast<int>(type)));
    const auto found = blocks->find(block);
    return found == blocks->end() ? BlockBuffer() : found->second;
}

// Drops this object's hold on the blocks. Those nobody else holds go back to the pool at once, the
// others when their last holder lets go.
void DiscAccessBuffer::clearData()
{
    m_rtmetaBlocks.clear();
    for (BlockMap& blocks : m_audioBlocks)
        blocks.clear();
    m_videoBlocks.clear();
    forgetDirectPlaces();
}

void DiscAccessBuffer::forgetDirectPlaces()
{
    m_rtmetaPlace = DirectPlace();
    for (DirectPlace& place : m_audioPlaces)
        place = DirectPlace();
    m_videoPlace = DirectPlace();
}

// where must have room for blocks.length blocks and stay valid until the place is replaced or
// forgotten, since reads write straight into it. There is one place per type and audio channel; an
// empty extent or null pointer just removes the old one.
void DiscAccessBuffer::setDirectPlace(RtDataType type, unsigned int channel, const UnitExtent& blocks,
                                      unsigned char* where)
{
    int descriptor = -1;
    DirectPlace* place = nullptr;
    if (selectMap(type, channel, &descriptor, &place) == nullptr)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                           "unknown data type: " + std::to_string(static_cast<int>(type)));
    *place = DirectPlace();
    if (blocks.length == 0 || where == nullptr)
        return;
    place->blocks = blocks;
    place->where = where;
    // Starts with no block delivered, so isDelivered answers for reads made after this call.
    place->delivered.assign(blocks.length, false);
}

bool DiscAccessBuffer::isDelivered(RtDataType type, unsigned int block, unsigned int channel)
{
    int descriptor = -1;
    DirectPlace* place = nullptr;
    if (selectMap(type, channel, &descriptor, &place) == nullptr)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                           "unknown data type: " + std::to_string(static_cast<int>(type)));
    // The start is compared first so that the subtraction cannot wrap, and subtracting instead of
    // adding avoids overflow at the end of the extent.
    return block >= place->blocks.start && block - place->blocks.start < place->blocks.length &&
           place->delivered[block - place->blocks.start];
}

bool DiscAccessBuffer::checkCollision() const
{
    return false;
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
