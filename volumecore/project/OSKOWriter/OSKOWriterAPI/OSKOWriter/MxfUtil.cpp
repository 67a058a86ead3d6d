// MxfUtil: tests on MXF keys and partition values.
#include <OSKOWriter/MxfUtil.h>

namespace OSKOWriter {
namespace MxfUtil {

namespace {

// Recognises MXF structures by comparing raw bytes, and derives a few values from header fields.
// Most key tests hold a 16-byte pattern and pass it to matches, adding checks of their own where a
// wildcard is too loose. The functions keep no state and take no buffer length, apart from
// runInSkip, so the caller must make sure enough bytes are there.
constexpr int kAny = -1;

// Compares 16 key bytes against a pattern in which kAny matches every byte.
bool matches(const std::uint8_t* key, const int (&pattern)[16])
{
    for (int i = 0; i < 16; ++i) {
        // Patterns are int arrays so that kAny, being -1, cannot collide with a byte value from 0
        // to 255.
        if (pattern[i] != kAny && key[i] != pattern[i])
            return false;
    }
    return true;
}

} // namespace

bool isFooterKey(const std::uint8_t* key)
{
    static const int pattern[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, kAny,
                                    0x0D, 0x01, 0x02, 0x01, 0x01, 0x04, kAny, 0x00};
    // The pattern leaves byte 14 open because two values are valid; 0x02 and 0x04 pass, 0x03 does
    // not.
    return matches(key, pattern) && (key[14] == 0x02 || key[14] == 0x04);
}

bool isBodyKey(const std::uint8_t* key)
{
    static const int pattern[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                                    0x0D, 0x01, 0x02, 0x01, 0x01, 0x03, kAny, 0x00};
    return matches(key, pattern);
}

bool isFillerKey(const std::uint8_t* key)
{
    // Byte 7 is the registry version in a SMPTE label. Leaving it open accepts fillers written
    // with version 1 or 2.
    static const int pattern[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, kAny,
                                    0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};
    return matches(key, pattern);
}

bool isANCKey(const std::uint8_t* key)
{
    static const int pattern[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                    0x0D, 0x01, 0x03, 0x01, 0x17, 0x01, 0x02, 0x01};
    return matches(key, pattern);
}

bool isSystemMetadataPackKey(const std::uint8_t* key)
{
    static const int pattern[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                                    0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x01, 0x00};
    return matches(key, pattern);
}

bool isSystemItemKey(const std::uint8_t* key)
{
    static const int pattern[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                    0x0D, 0x01, 0x03, 0x01, 0x14, 0x02, 0x01, 0x00};
    return matches(key, pattern);
}

bool isIdentificationSetKey(const std::uint8_t* key)
{
    static const int pattern[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                    0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x30, 0x00};
    return matches(key, pattern);
}

bool isSubStreamPictureElementKey(const std::uint8_t* key)
{
    static const int pattern[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                    0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x07, 0x00};
    return matches(key, pattern);
}

bool isSubStreamSoundElementKey(const std::uint8_t* key, int& number)
{
    static const int pattern[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                    0x0D, 0x01, 0x03, 0x01, 0x16, 0x04, 0x0A, kAny};
    // The last byte is the stream's number and must lie in 0 to 3. On a mismatch number keeps its
    // old value.
    if (!matches(key, pattern) || key[15] > 3)
        return false;
    number = key[15];
    return true;
}

bool isPHIKey(const std::uint8_t* key)
{
    static const int pattern[16] = {0x06, 0x0E, 0x2B, 0x3E, 0x01, 0x01, 0x01, 0x1F,
                                    0x10, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00};
    // Looks at a 17th byte as well, so key must point to at least 17 readable bytes.
    return matches(key, pattern) && key[16] == 0x00;
}

bool isPHIProxyKey(const std::uint8_t* key)
{
    static const int pattern[16] = {0x06, 0x0E, 0x2B, 0x3E, 0x01, 0x01, 0x01, 0x1F,
                                    0x11, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00};
    return matches(key, pattern);
}

bool isPHIHighResKey(const std::uint8_t* key)
{
    static const int pattern[16] = {0x06, 0x0E, 0x2B, 0x3E, 0x01, 0x01, 0x01, 0x1F,
                                    0x12, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00};
    return matches(key, pattern);
}

bool isCompanyNameTag(const std::uint8_t* p)
{
    return p[0] == 0x3C && p[1] == 0x01;
}

bool isCompanyNameLength(const std::uint8_t* p)
{
    // A big-endian length of 8, which is the four two-byte characters that isCompanyName compares.
    return p[0] == 0x00 && p[1] == 0x08;
}

bool isCompanyName(const std::uint8_t* p)
{
    static const char name[] = "tamo";
    for (int i = 0; i < 4; ++i) {
        // Each character is a zero byte and then its ASCII code. Setting bit 0x20 folds capitals
        // to small letters: 0x54 becomes 0x74.
        if (p[2 * i] != 0x00 || (p[2 * i + 1] | 0x20) != name[i])
            return false;
    }
    return true;
}

bool existHeaderMetadata(const std::uint8_t* packValue)
{
    // Bytes 32 to 39 of a partition pack hold the header byte count. Testing for any non-zero byte
    // needs no conversion from big-endian.
    for (int i = 32; i < 40; ++i) {
        if (packValue[i] != 0)
            return true;
    }
    return false;
}

bool isValidKagSize(std::uint32_t kag, bool zeroInvalid)
{
    // Zero passes this test, as do 512 and 1024, so zeroInvalid alone decides about zero below.
    if (kag % 512 != 0)
        return false;
    return !(zeroInvalid && kag == 0);
}

bool runInSkip(const std::uint8_t*& data, std::size_t& size)
{
    // Fewer than 8 bytes cannot hold a full run, and the loop would read past them.
    if (size <= 7)
        return false;
    for (int i = 0; i < 8; ++i) {
        if (data[i] != 0)
            return false;
    }
    // Both move only after all 8 bytes proved zero. A size of 20 becomes 12, and the caller can
    // call again for the next run.
    data += 8;
    size -= 8;
    return true;
}

std::uint64_t getHeaderSize(const _MehfInfo& info)
{
    // Starting from a 64-bit 512 makes the whole sum 64 bits wide. Counts of 1024 and 0 give 1536.
    return std::uint64_t{512} + info.header_byte_count + info.index_byte_count;
}

void getFpsFromMehfInfo(const _MehfInfo& info, FpsType& fps)
{
    const std::int32_t rate = info.fps;
    // Rates 2 to 9 become 1 to 8, and 0, 1 and 13 become NONE. Other values, such as 10, leave fps
    // as the caller set it.
    if (rate >= 2 && rate <= 9)
        fps = FpsType(rate - 1);
    else if (rate == 0 || rate == 1 || rate == 13)
        fps = FpsType(FpsType::NONE);
}

} // namespace MxfUtil
} // namespace OSKOWriter
