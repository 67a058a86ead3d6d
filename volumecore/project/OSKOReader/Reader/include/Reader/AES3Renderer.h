// AES3AudioRenderer: one AES3 frame-wrapped sound element per channel of a content package.
#pragma once

#include <memory>

namespace OSKOCORE {
namespace NS_ClipReader {

// The element: key 06 0E 2B 34 01 02 01 01 0D 01 03 01 16 cc 03 nn (cc the element count, nn the
// element number, low bytes), 0x83 and three length bytes, the stored audio bytes unchanged, then
// a fill item to the next multiple of 512 at least 20 bytes on.
class AES3AudioRenderer {
public:
    static std::shared_ptr<AES3AudioRenderer> create(unsigned elementCount, unsigned char fillKeyVersion);

    virtual ~AES3AudioRenderer();

    // Copies length bytes from source; returns the bytes written, fill included. A length outside
    // 0 to 2^24 - 1 (what three length bytes hold) throws SDKException OSKO_ERROR_DATA
    // "audio data size = length" before writing.
    virtual long long renderEditUnit(unsigned elementNumber, long long length, const unsigned char* source,
                                     unsigned char* out) const;

protected:
    AES3AudioRenderer(unsigned elementCount, unsigned char fillKeyVersion);

private:
    unsigned m_elementCount;
    unsigned char m_fillKeyVersion;
};

} // namespace NS_ClipReader
} // namespace OSKOCORE
