// AES3AudioRenderer: AES3 frame-wrapped sound elements.
#include <Reader/AES3Renderer.h>

#include <string>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>

#include "ElementWrapping.h"

namespace OSKOCORE {
namespace NS_ClipReader {

namespace {

// SMPTE 382M, frame wrapped; bytes 13 and 15 are set per element.
constexpr KLVKey AES3_RENDERER_ELEMENT_KEY{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                         0x0D, 0x01, 0x03, 0x01, 0x16, 0x00, 0x03, 0x00};
// The KLV alignment grid of the sound elements.
constexpr long long AES3_RENDERER_GRID = 512;

} // namespace

std::shared_ptr<AES3AudioRenderer> AES3AudioRenderer::create(unsigned elementCount, unsigned char fillKeyVersion)
{
    return std::shared_ptr<AES3AudioRenderer>(new AES3AudioRenderer(elementCount, fillKeyVersion));
}

AES3AudioRenderer::AES3AudioRenderer(unsigned elementCount, unsigned char fillKeyVersion)
    : m_elementCount(elementCount), m_fillKeyVersion(fillKeyVersion)
{
}

AES3AudioRenderer::~AES3AudioRenderer() = default;

// Wraps one edit unit of sound data under a key built for this element and passes on the result of
// writeWrappedElement. The renderer's own state is not changed, so elements may be rendered in any
// order.
long long AES3AudioRenderer::renderEditUnit(unsigned elementNumber, long long length, const unsigned char* source,
                                            unsigned char* out) const
{
    // Rejects a negative length before the casts to unsigned, where it would turn into a huge
    // size; nothing has been written to the output at that point.
    if (length < 0 || static_cast<unsigned long long>(length) > LONGEST_WRAPPED_VALUE)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_DATA, "audio data size = " + std::to_string(length));
    // Works on a copy, as the constant is shared by all elements. Element 1 of 2 gets 2 in byte 13
    // and 1 in byte 15; both numbers are cut to one byte.
    KLVKey key = AES3_RENDERER_ELEMENT_KEY;
    key[13] = static_cast<unsigned char>(m_elementCount);
    key[15] = static_cast<unsigned char>(elementNumber);
    return writeWrappedElement(key, source, static_cast<unsigned long long>(length), out, m_fillKeyVersion,
                               AES3_RENDERER_GRID);
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
