// HDD10VideoRenderer: re-wraps a picture element of a clip's video file under the interleaved
// file's key, with a 4-byte length and a fill item to the renderer's grid.
#pragma once

#include <memory>
#include <optional>

#include <klvmxf/KLVKey.h>

namespace OSKOCORE {
namespace NS_ClipReader {

// The element written: the key, 0x83 and three length bytes, the picture data, then a fill item
// ending on the first multiple of the grid that is at least 20 bytes on (none when the element
// already ends on the grid).
//
// Every length is checked before a byte moves; each failure is SDKException and leaves out
// untouched. A source length field of 9 or more bytes: OSKO_ERROR_INTERNAL "unsupported MXF Length
// size: n". OSKO_ERROR_DATA for the rest: a source too short for its key and length field ("picture
// element header = needed/sourceSize"), picture data other than the source's own value length or
// beyond the source bytes, a stored length other than the bound given at creation, a length above
// the 3-byte length ("picture data size = length/limit"), and an element with its fill larger than
// room ("picture element size = size/room").
class HDD10VideoRenderer {
public:
    // valueLengthBound: the picture data size of a clip of fixed picture size, if any.
    static std::shared_ptr<HDD10VideoRenderer> create(long long gridSize, const KLVKey& elementKey,
                                                      unsigned char fillKeyVersion,
                                                      std::optional<unsigned long long> valueLengthBound = std::nullopt);

    virtual ~HDD10VideoRenderer();

    // source: the stored KLV element with sourceSize bytes behind it; out: room bytes. The picture
    // data is the source's value, of the length its BER length field gives. Returns the bytes written.
    virtual long long renderEditUnit(const unsigned char* source, long long sourceSize, unsigned char* out,
                                     long long room) const;
    // The same with the picture data length given (the picture pointers' data size), which must be
    // the source's own value length.
    virtual long long renderEditUnit(const unsigned char* source, long long sourceSize, unsigned char* out,
                                     long long room, unsigned long long valueLength) const;

protected:
    HDD10VideoRenderer(long long gridSize, const KLVKey& elementKey, unsigned char fillKeyVersion,
                       std::optional<unsigned long long> valueLengthBound);

private:
    // The length field's size, checked against the source.
    unsigned long sourceLengthFieldSize(const unsigned char* source, long long sourceSize) const;

    long long m_gridSize;
    KLVKey m_elementKey;
    unsigned char m_fillKeyVersion;
    std::optional<unsigned long long> m_valueLengthBound;
};

} // namespace NS_ClipReader
} // namespace OSKOCORE
