// S436MAncillaryDataPacketRenderer: the ANC element of each content package.
#include <Reader/AncRenderer.h>

#include <cstring>
#include <string>

#include <klvmxf/KLVFillItemKey.h>
#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <Reader/MXFByteHelpers.h>

#include "ElementWrapping.h"

namespace OSKOCORE {
namespace NS_ClipReader {

namespace {

// SMPTE 436M ANC packet element, frame wrapped.
constexpr KLVKey ANC_RENDERER_ELEMENT_KEY{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                          0x0D, 0x01, 0x03, 0x01, 0x17, 0x01, 0x02, 0x01};
// Below this an element has no room for an empty ANC element and a fill item.
constexpr long long ANC_RENDERER_SMALLEST_CHECKED = 40;
// A key and the first byte of its length field.
constexpr long long ANC_RENDERER_ITEM_START = KLVKey::SIZE + 1;
// Counts the first byte of the field as well as the length bytes that follow it.
constexpr unsigned long ANC_RENDERER_LONGEST_LENGTH_FIELD = 8;

// KLVKey equality ignores byte 7, the version.
bool ancRendererStartsWith(const unsigned char* bytes, const KLVKey& key) { return KLVKey(bytes) == key; }

} // namespace

std::shared_ptr<S436MAncillaryDataPacketRenderer> S436MAncillaryDataPacketRenderer::create(long long elementSize,
                                                                                           unsigned char fillKeyVersion)
{
    return std::shared_ptr<S436MAncillaryDataPacketRenderer>(
        new S436MAncillaryDataPacketRenderer(elementSize, fillKeyVersion));
}

S436MAncillaryDataPacketRenderer::S436MAncillaryDataPacketRenderer(long long elementSize, unsigned char fillKeyVersion)
    : m_elementSize(elementSize), m_fillKeyVersion(fillKeyVersion)
{
}

S436MAncillaryDataPacketRenderer::~S436MAncillaryDataPacketRenderer() = default;

// Fills an element of fixed size m_elementSize, so that content packages keep their layout
// whatever the source holds. A size of zero or less means there is no element, and nothing is
// written.
long long S436MAncillaryDataPacketRenderer::renderEditUnit(const unsigned char* source, long long sourceSize,
                                                           unsigned char* destination) const
{
    const long long s = m_elementSize;
    if (s <= 0)
        return 0;
    if (sourceSize < s)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_DATA,
                           "ANC data item size = " + std::to_string(s) + "/" + std::to_string(sourceSize));
    // A source that does not start with the ANC key is replaced by an empty ANC element padded to
    // the same size. Sizes below 40 skip this test and go straight to copying.
    if (s >= ANC_RENDERER_SMALLEST_CHECKED && !ancRendererStartsWith(source, ANC_RENDERER_ELEMENT_KEY))
        return writeWrappedElement(ANC_RENDERER_ELEMENT_KEY, nullptr, 0, destination, m_fillKeyVersion, s);

    const long long written = copyItems(source, destination);
    // A remainder too short for a fill item is zeroed instead; if the items fill the element
    // exactly, there are 0 bytes to clear.
    if (s - written < MXF::MINIMUM_FILLER_SIZE)
        std::memset(destination + written, 0, static_cast<size_t>(s - written));
    else
        MXF::addFiller(written, destination + written, m_fillKeyVersion, s, s);
    return s;
}

// Copies whole KLV items and leaves out the fill items between them, returning the bytes written.
// With a size of 100 and items of 40, 30 (fill) and 30 bytes, consumed ends at 100 and written at
// 70; the caller pads the other 30. Since fill advances consumed alone, written never exceeds it.
long long S436MAncillaryDataPacketRenderer::copyItems(const unsigned char* source, unsigned char* destination) const
{
    const long long s = m_elementSize;
    long long consumed = 0;
    long long written = 0;
    while (s - consumed >= ANC_RENDERER_ITEM_START && written < s) {
        const unsigned char* item = source + consumed;
        const unsigned long fieldSize = MXF::readMXFLSize(item);
        // Confirms that the entire length field lies inside the source before readMXFLength reads
        // it.
        if (fieldSize > ANC_RENDERER_LONGEST_LENGTH_FIELD || static_cast<long long>(KLVKey::SIZE + fieldSize) > s - consumed)
            break;
        // At most 7 value bytes: the sum stays far inside 64 bits.
        const unsigned long long total = KLVKey::SIZE + fieldSize + MXF::readMXFLength(item);
        if (ancRendererStartsWith(item, FILL_ITEM)) {
            // A fill item claiming more than is left is cut to the end of the source, which ends
            // the loop normally.
            consumed += total < static_cast<unsigned long long>(s - consumed) ? static_cast<long long>(total) : s - consumed;
            continue;
        }
        // An item that runs past the source or the destination stops the copy, so no partial item
        // is written.
        if (total > static_cast<unsigned long long>(s - consumed) || total > static_cast<unsigned long long>(s - written))
            break;
        std::memcpy(destination + written, item, total);
        consumed += static_cast<long long>(total);
        written += static_cast<long long>(total);
    }
    return written;
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
