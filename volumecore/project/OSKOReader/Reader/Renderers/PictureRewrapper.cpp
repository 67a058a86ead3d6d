// HDD10VideoRenderer: picture elements re-wrapped under the interleaved file's key.
#include <Reader/PictureRewrapper.h>

#include <algorithm>
#include <string>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <Reader/MXFByteHelpers.h>

#include "ElementWrapping.h"

namespace OSKOCORE {
namespace NS_ClipReader {

namespace {

// A BER length field holds at most 8 value bytes after its first byte.
constexpr unsigned long PICTURE_LONGEST_LENGTH_FIELD = 8;

[[noreturn]] void failPictureData(unsigned long line, const char* what, unsigned long long value,
                                  unsigned long long limit)
{
    throw SDKException(__FILE__, line, OSKO_ERROR_DATA,
                       std::string(what) + std::to_string(value) + "/" + std::to_string(limit));
}

} // namespace

std::shared_ptr<HDD10VideoRenderer> HDD10VideoRenderer::create(long long gridSize, const KLVKey& elementKey,
                                                               unsigned char fillKeyVersion,
                                                               std::optional<unsigned long long> valueLengthBound)
{
    return std::shared_ptr<HDD10VideoRenderer>(
        new HDD10VideoRenderer(gridSize, elementKey, fillKeyVersion, valueLengthBound));
}

HDD10VideoRenderer::HDD10VideoRenderer(long long gridSize, const KLVKey& elementKey, unsigned char fillKeyVersion,
                                       std::optional<unsigned long long> valueLengthBound)
    : m_gridSize(gridSize), m_elementKey(elementKey), m_fillKeyVersion(fillKeyVersion),
      m_valueLengthBound(valueLengthBound)
{
}

HDD10VideoRenderer::~HDD10VideoRenderer() = default;

unsigned long HDD10VideoRenderer::sourceLengthFieldSize(const unsigned char* source, long long sourceSize) const
{
    // The key and the first length byte must be there before the field's size can be read.
    const long long firstNeeded = KLVKey::SIZE + 1;
    if (sourceSize < firstNeeded)
        failPictureData(__LINE__, "picture element header = ", firstNeeded, std::max(sourceSize, 0LL));
    const unsigned long fieldSize = MXF::readMXFLSize(source);
    if (fieldSize > PICTURE_LONGEST_LENGTH_FIELD)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                           "unsupported MXF Length size: " + std::to_string(fieldSize));
    const long long needed = KLVKey::SIZE + static_cast<long long>(fieldSize);
    if (sourceSize < needed)
        failPictureData(__LINE__, "picture element header = ", needed, sourceSize);
    return fieldSize;
}

long long HDD10VideoRenderer::renderEditUnit(const unsigned char* source, long long sourceSize, unsigned char* out,
                                             long long room) const
{
    sourceLengthFieldSize(source, sourceSize);
    const unsigned long long stored = MXF::readMXFLength(source);
    // A clip of fixed picture size stores every picture at exactly that size.
    if (m_valueLengthBound && stored != *m_valueLengthBound)
        failPictureData(__LINE__, "picture data size = ", stored, *m_valueLengthBound);
    return renderEditUnit(source, sourceSize, out, room, stored);
}

long long HDD10VideoRenderer::renderEditUnit(const unsigned char* source, long long sourceSize, unsigned char* out,
                                             long long room, unsigned long long valueLength) const
{
    const unsigned long fieldSize = sourceLengthFieldSize(source, sourceSize);
    // The picture data is the stored element's whole value, and that value lies within the bytes
    // behind its length field, never in the element that follows it.
    const unsigned long long stored = MXF::readMXFLength(source);
    if (valueLength != stored)
        failPictureData(__LINE__, "picture data size = ", valueLength, stored);
    const unsigned long long held = static_cast<unsigned long long>(sourceSize) - KLVKey::SIZE - fieldSize;
    if (valueLength > held)
        failPictureData(__LINE__, "picture data size = ", valueLength, held);
    const unsigned long long limit = std::min(m_valueLengthBound.value_or(LONGEST_WRAPPED_VALUE), LONGEST_WRAPPED_VALUE);
    if (valueLength > limit)
        failPictureData(__LINE__, "picture data size = ", valueLength, limit);
    const long long size = wrappedElementSize(valueLength, m_gridSize);
    if (size > room)
        failPictureData(__LINE__, "picture element size = ", size, std::max(room, 0LL));
    return writeWrappedElement(m_elementKey, source + KLVKey::SIZE + fieldSize, valueLength, out, m_fillKeyVersion,
                               m_gridSize);
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
