// PicturePointerProcessor: the picture pointer file of a long-GOP clip turned into a picture table
// in coded order, with the temporal and key-frame offsets of MXF index entries.
#include <Reader/PicturePointer.h>

#include <algorithm>
#include <string>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>

namespace OSKOCORE {
namespace NS_ClipReader {

namespace {

// The header is skipped without being read; parseElements uses its length just to place the first
// entry and to refuse shorter input.
constexpr std::int64_t kPicturePointerHeaderSize = 8;
constexpr std::int64_t kPicturePointerEntrySize = 8;
// The word's position points past the picture element's 16-byte key and 4-byte length.
constexpr std::uint64_t kPictureKeyAndLength = 20;
constexpr std::uint32_t kPictureGrid = 2048;

// The values are the two type bits of an entry's word, so the numbering cannot be changed freely.
enum PictureCodingType : unsigned { PICTURE_I = 0, PICTURE_B_BACKWARD = 1, PICTURE_P = 2, PICTURE_B = 3 };

// Keeps the low eight bits, so distances from -128 to 127 survive: -3 stays -3, while -200 wraps
// to 56, a result the sign check in flushPendingB refuses.
std::int8_t truncateToOffset(std::int64_t value)
{
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(value & 0xFF));
}

// Built from the last byte down, so the first byte ends up lowest whatever the host's byte order.
std::uint64_t readLittleEndianWord(const unsigned char (&bytes)[kPicturePointerEntrySize])
{
    std::uint64_t word = 0;
    for (int i = kPicturePointerEntrySize - 1; i >= 0; --i)
        word = word << 8 | bytes[i];
    return word;
}

} // namespace

PicturePointerProcessor::~PicturePointerProcessor() = default;

// The processor is handed out once the whole stream is parsed; a throw from parseElements discards
// the partly filled one.
std::shared_ptr<PicturePointerProcessor> PicturePointerProcessor::create(std::shared_ptr<std::istream> stream)
{
    std::shared_ptr<PicturePointerProcessor> processor(new PicturePointerProcessor);
    processor->parseElements(std::move(stream));
    return processor;
}

std::uint32_t PicturePointerProcessor::getMaxGop() const
{
    return static_cast<std::uint32_t>(m_maxGop);
}

// The longest run of B pictures held for one anchor, not their total.
std::uint32_t PicturePointerProcessor::getBPictureCount() const
{
    return static_cast<std::uint32_t>(m_bPictureCount);
}

std::uint32_t PicturePointerProcessor::getNumberOfFrames() const
{
    return static_cast<std::uint32_t>(m_pictureTable.size());
}

// The index is not checked; it must stay below getNumberOfFrames.
const PictureTableElement& PicturePointerProcessor::getPictureTable(unsigned int index) const
{
    return m_pictureTable[index];
}

const std::vector<PictureTableElement>& PicturePointerProcessor::getPictureTableArray() const
{
    return m_pictureTable;
}

void PicturePointerProcessor::parseElements(std::shared_ptr<std::istream> stream)
{
    stream->seekg(0, std::ios::end);
    const std::int64_t size = static_cast<std::int64_t>(stream->tellg());
    // A failed tellg gives -1 and is refused here as well.
    if (size < kPicturePointerHeaderSize)
        throw SDKException(
            __FILE__, __LINE__, OSKO_ERROR_PICTUREPOINTER, "picture pointer size = " + std::to_string(size));
    // The division below drops a tail shorter than an entry: 30 bytes hold 2 entries.
    stream->seekg(kPicturePointerHeaderSize, std::ios::beg);
    // Entries are counted in 32 bits; the cached file is far smaller than 32 GiB.
    const std::uint32_t entries =
        static_cast<std::uint32_t>((size - kPicturePointerHeaderSize) / kPicturePointerEntrySize);

    bool closed = true;
    std::int64_t keyIndex = -1;
    std::int64_t lastIIndex = 0;
    std::vector<PictureTableElement> pendingB;
    // Holds one value per display position of the group, the anchor's last. Two B pictures and an
    // anchor give 1, 1, -2; the anchor's slot takes the first value and the B slots the rest, so a
    // slot tells where the picture shown at that position is stored.
    std::vector<std::int8_t> pendingTemporalOffsets;
    std::int64_t pendingCount = 0;

    // The anchor must already be in the table, and its temporal offset in the list, or the slots
    // and the j + 1 below would be off by one.
    const auto flushPendingB = [&](std::int64_t key) {
        for (std::size_t j = 0; j < pendingB.size(); ++j) {
            PictureTableElement& element = pendingB[j];
            const std::int64_t m = static_cast<std::int64_t>(m_pictureTable.size());
            element.temporalOffset = pendingTemporalOffsets[j + 1];
            element.keyFrameOffset = truncateToOffset(key - m);
            if (element.keyFrameOffset > 0)
                throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, std::string("positive keyFrameOffset"));
            // True when the key lies ahead of the table: with key -1 and m = 2 the offset is -3,
            // and 2 < 3 sets the flag.
            if (m < -static_cast<std::int64_t>(element.keyFrameOffset))
                element.flags |= 0x08;
            m_pictureTable.push_back(element);
        }
        m_bPictureCount = static_cast<std::int32_t>(std::max<std::int64_t>(m_bPictureCount, pendingCount));
        pendingB.clear();
        pendingTemporalOffsets.clear();
        pendingCount = 0;
    };

    for (std::uint32_t k = 0; k < entries; ++k) {
        unsigned char bytes[kPicturePointerEntrySize];
        if (!stream->read(reinterpret_cast<char*>(bytes), kPicturePointerEntrySize))
            throw SDKException(__FILE__, __LINE__, OSKO_ERROR_PICTUREPOINTER,
                "picture pointer entry #" + std::to_string(k) + " unreadable");
        const std::uint64_t word = readLittleEndianWord(bytes);
        // From the low end the word holds 38 bits of position, 2 of type, 23 of size and the GOP
        // start bit.
        const std::uint64_t position = word & ((std::uint64_t(1) << 38) - 1);
        const unsigned type = static_cast<unsigned>(word >> 38) & 0x3;
        const std::uint32_t dataSize = static_cast<std::uint32_t>(word >> 40) & ((1u << 23) - 1);
        const bool gopStart = (word >> 63) != 0;
        // A position inside the element's key and length cannot be a picture's.
        if (position < kPictureKeyAndLength)
            throw SDKException(__FILE__, __LINE__, OSKO_ERROR_PICTUREPOINTER,
                "picture pointer position = " + std::to_string(position) + " @ entry #" + std::to_string(k));

        PictureTableElement element;
        element.streamOffset = position - kPictureKeyAndLength;
        // Rounded up to the grid with key and length included: 5000 bytes become 5020 and take
        // 6144.
        element.allocatedSize = (dataSize + 20 + kPictureGrid - 1) / kPictureGrid * kPictureGrid;
        element.pictureSize = dataSize;
        const std::int64_t n = static_cast<std::int64_t>(m_pictureTable.size());

        const bool backwardOnly = type == PICTURE_I || type == PICTURE_B_BACKWARD;
        if (gopStart) {
            m_maxGop = static_cast<std::int32_t>(std::max<std::int64_t>(m_maxGop, n - lastIIndex));
            closed = backwardOnly;
        } else {
            closed = closed && backwardOnly;
        }

        switch (type) {
        case PICTURE_B_BACKWARD:
        case PICTURE_B:
            element.keyFrameOffset = 0;
            element.flags = type == PICTURE_B ? 0x33 : 0x13;
            pendingB.push_back(element);
            pendingTemporalOffsets.push_back(1);
            ++pendingCount;
            break;
        case PICTURE_P:
            pendingTemporalOffsets.push_back(truncateToOffset(-pendingCount));
            element.temporalOffset = pendingTemporalOffsets.front();
            element.keyFrameOffset = truncateToOffset(keyIndex - n);
            element.flags = 0x22;
            m_pictureTable.push_back(element);
            flushPendingB(keyIndex);
            break;
        default: // PICTURE_I
            pendingTemporalOffsets.push_back(truncateToOffset(-pendingCount));
            element.temporalOffset = pendingTemporalOffsets.front();
            element.keyFrameOffset = 0;
            element.flags = closed ? 0xC0 : 0x40;
            m_pictureTable.push_back(element);
            flushPendingB(closed ? n : keyIndex);
            lastIIndex = n;
            keyIndex = n;
            break;
        }
    }
    // B pictures after the last anchor have nothing to be coded after: they are left out.
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
