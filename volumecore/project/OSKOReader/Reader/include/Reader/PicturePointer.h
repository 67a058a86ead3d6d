// PicturePointerProcessor: a long-GOP clip's picture pointer file (I01.PPN) read into a picture
// table in coded order whose entries carry the fields of an MXF index entry.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <vector>

namespace OSKOCORE {
namespace NS_ClipReader {

// One picture in coded order.
struct PictureTableElement {
    std::uint64_t streamOffset = 0; // start of the picture's KLV element in the video essence
    std::uint32_t allocatedSize = 0; // data size + 20, rounded up to a multiple of 2048
    std::uint32_t pictureSize = 0; // coded picture bytes
    std::int8_t temporalOffset = 0;
    std::int8_t keyFrameOffset = 0;
    // 0xC0/0x40 I, 0x22 P, 0x13/0x33 B; + 0x08 when the key frame lies before the table.
    std::uint8_t flags = 0;
    std::uint8_t reserved = 0;
};

// The file: an 8-byte header, then one little-endian 64-bit word per picture in display order: bits
// 0-37 the position 20 bytes into the picture's KLV element, 38-39 the coding type (0 I, 1 backward
// B, 2 P, 3 B), 40-62 the data size, 63 the GOP start.
class PicturePointerProcessor {
public:
    virtual ~PicturePointerProcessor();

    // Reads the whole file from the stream. Failures are SDKException: a file shorter than 8 bytes
    // (OSKO_ERROR_PICTUREPOINTER), a key frame 129 or more entries before a B picture
    // (OSKO_ERROR_INTERNAL "positive keyFrameOffset"), a stream that does not give the bytes its
    // size promises (OSKO_ERROR_PICTUREPOINTER).
    static std::shared_ptr<PicturePointerProcessor> create(std::shared_ptr<std::istream> stream);

    virtual std::uint32_t getMaxGop() const;
    virtual std::uint32_t getBPictureCount() const;
    // Entries of the table; B pictures after the last anchor of the file are not among them.
    virtual std::uint32_t getNumberOfFrames() const;
    // index < getNumberOfFrames().
    virtual const PictureTableElement& getPictureTable(unsigned int index) const;
    virtual const std::vector<PictureTableElement>& getPictureTableArray() const;
    virtual void parseElements(std::shared_ptr<std::istream> stream);

protected:
    PicturePointerProcessor() = default;

private:
    std::int32_t m_maxGop = 1;
    std::int32_t m_bPictureCount = 0;
    std::vector<PictureTableElement> m_pictureTable;
};

} // namespace NS_ClipReader
} // namespace OSKOCORE
