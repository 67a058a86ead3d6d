// MxfUtil: the key patterns (tested and untested bytes), KAG sizes, run-in and header sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <OSKOWriter/MxfUtil.h>

namespace {

using namespace OSKOWriter;
using Key = std::vector<std::uint8_t>;

// Takes the key by value, so the shared constants stay unchanged. The index counts from 0, is not
// checked, and must lie inside the key.
Key with(Key key, int index, std::uint8_t value)
{
    key[static_cast<std::size_t>(index)] = value;
    return key;
}

const Key kFooter = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                     0x0D, 0x01, 0x02, 0x01, 0x01, 0x04, 0x04, 0x00};
// Differs from the footer in byte 13 alone. It is built from kFooter at start-up, so it must stay
// below it in this file.
const Key kBody = with(kFooter, 13, 0x03);
const Key kFiller = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x02,
                     0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};
// Has 17 bytes: the 16 of the key and the one after it, which isPHIKey tests as well. A 16-byte
// vector would let that test read past its end.
const Key kPHI = {0x06, 0x0E, 0x2B, 0x3E, 0x01, 0x01, 0x01, 0x1F,
                  0x10, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00};

TEST(MxfUtil, KeyPatterns)
{
    struct Row {
        const char* what;
        std::function<bool(const std::uint8_t*)> test;
        Key key;
        bool expected;
    };
    // The rows change one byte at a time to show which count. Byte 14 of a footer may be 04 or 02
    // but not 03, byte 7 is ignored, and byte 8 tells the proxy (11) and high resolution (12) PHI
    // keys apart.
    const std::vector<Row> rows = {
        {"closed complete footer", MxfUtil::isFooterKey, kFooter, true},
        {"closed incomplete footer", MxfUtil::isFooterKey, with(kFooter, 14, 0x02), true},
        {"open footer", MxfUtil::isFooterKey, with(kFooter, 14, 0x03), false},
        {"footer, version byte untested", MxfUtil::isFooterKey, with(kFooter, 7, 0x7F), true},
        {"body, status 04", MxfUtil::isBodyKey, with(kBody, 14, 0x04), true},
        {"body, status 01", MxfUtil::isBodyKey, with(kBody, 14, 0x01), true},
        {"body key is no footer", MxfUtil::isFooterKey, kBody, false},
        {"body, last byte", MxfUtil::isBodyKey, with(kBody, 15, 0x01), false},
        {"fill, any version", MxfUtil::isFillerKey, with(kFiller, 7, 0x01), true},
        {"fill, other item", MxfUtil::isFillerKey, with(kFiller, 12, 0x02), false},
        {"PHI", MxfUtil::isPHIKey, kPHI, true},
        {"PHI, byte after the key", MxfUtil::isPHIKey, with(kPHI, 16, 0x01), false},
        {"PHI proxy", MxfUtil::isPHIProxyKey, with(kPHI, 8, 0x11), true},
        {"PHI high resolution", MxfUtil::isPHIHighResKey, with(kPHI, 8, 0x12), true},
        {"PHI is not proxy", MxfUtil::isPHIProxyKey, kPHI, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.expected, row.test(row.key.data())) << row.what;

    Key sound = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                 0x0D, 0x01, 0x03, 0x01, 0x16, 0x04, 0x0A, 0x03};
    int number = -1;
    EXPECT_TRUE(MxfUtil::isSubStreamSoundElementKey(sound.data(), number));
    EXPECT_EQ(3, number);
    // Set back so that a 3 left from the call above cannot hide a write: a refused key must leave
    // number untouched.
    number = -1;
    EXPECT_FALSE(MxfUtil::isSubStreamSoundElementKey(with(sound, 15, 4).data(), number));
    EXPECT_EQ(-1, number);
}

TEST(MxfUtil, CompanyNameIgnoresAsciiCase)
{
    // Four characters of two bytes each, high byte first. In wide only a high byte differs, so the
    // refusal shows that high bytes are compared too and not just the letters.
    const std::uint8_t upper[8] = {0, 'T', 0, 'A', 0, 'M', 0, 'O'};
    const std::uint8_t mixed[8] = {0, 't', 0, 'A', 0, 'm', 0, 'o'};
    const std::uint8_t wide[8] = {1, 't', 0, 'a', 0, 'm', 0, 'o'};
    const std::uint8_t other[8] = {0, 't', 0, 'a', 0, 'm', 0, 'a'};
    EXPECT_TRUE(MxfUtil::isCompanyName(upper));
    EXPECT_TRUE(MxfUtil::isCompanyName(mixed));
    EXPECT_FALSE(MxfUtil::isCompanyName(wide));
    EXPECT_FALSE(MxfUtil::isCompanyName(other));
    // The length bytes 00 08 give 8, the size of the names above.
    const std::uint8_t tag[2] = {0x3C, 0x01}, length[2] = {0x00, 0x08};
    EXPECT_TRUE(MxfUtil::isCompanyNameTag(tag));
    EXPECT_TRUE(MxfUtil::isCompanyNameLength(length));
    EXPECT_FALSE(MxfUtil::isCompanyNameTag(length));
}

TEST(MxfUtil, KagRunInAndHeaderSizes)
{
    // The flag decides the case of size 0, accepted with false and refused with true.
    EXPECT_TRUE(MxfUtil::isValidKagSize(0, false));
    EXPECT_FALSE(MxfUtil::isValidKagSize(0, true));
    EXPECT_TRUE(MxfUtil::isValidKagSize(512, true));
    EXPECT_FALSE(MxfUtil::isValidKagSize(1, false));
    EXPECT_FALSE(MxfUtil::isValidKagSize(513, true));

    const std::uint8_t zeros[9] = {};
    const std::uint8_t* p = zeros;
    // runInSkip takes both arguments by reference and moves them on success: 8 zero bytes are
    // consumed, leaving a size of 0 and the pointer 8 further on. Seven bytes are too few.
    std::size_t size = 8;
    EXPECT_TRUE(MxfUtil::runInSkip(p, size));
    EXPECT_EQ(0u, size);
    EXPECT_EQ(zeros + 8, p);
    size = 7;
    p = zeros;
    EXPECT_FALSE(MxfUtil::runInSkip(p, size));
    // The eighth byte is not zero, so the skip is refused and the size stays at 9.
    const std::uint8_t runIn[9] = {0, 0, 0, 0, 0, 0, 0, 1, 0};
    p = runIn;
    size = 9;
    EXPECT_FALSE(MxfUtil::runInSkip(p, size));
    EXPECT_EQ(9u, size);

    std::uint8_t pack[88] = {};
    EXPECT_FALSE(MxfUtil::existHeaderMetadata(pack));
    // In the value of an MXF partition pack, bytes 32 to 39 hold the header byte count, high byte
    // first, so this makes the count 1.
    pack[39] = 1;
    EXPECT_TRUE(MxfUtil::existHeaderMetadata(pack));

    auto info = std::make_unique<_MehfInfo>();
    std::memset(info.get(), 0, sizeof(_MehfInfo));
    info->header_byte_count = 1000;
    info->index_byte_count = 24;
    // 512 + 1000 + 24 = 1536.
    EXPECT_EQ(1536u, MxfUtil::getHeaderSize(*info));
    info->header_byte_count = 0xFFFFFFFFu;
    info->index_byte_count = 0xFFFFFFFFu;
    // The sum is 8589935102; in 32 bits it would come out as 510.
    EXPECT_EQ(512u + 2 * 0xFFFFFFFFull, MxfUtil::getHeaderSize(*info)) << "the sum never wraps";

    struct Rate {
        std::int32_t meta;
        std::int32_t fps;
    };
    // 10 (47.95p) and 14 keep the previous value (7).
    const Rate rates[] = {{2, 1}, {9, 8}, {5, 4}, {0, 0}, {1, 0}, {13, 0}, {10, 7}, {14, 7}};
    for (const Rate& rate : rates) {
        // Made anew with 7 for each row, so a rate that is left alone shows as 7 and can be told
        // from one that is set to 0.
        FpsType fps(7);
        info->fps = rate.meta;
        MxfUtil::getFpsFromMehfInfo(*info, fps);
        EXPECT_EQ(rate.fps, static_cast<std::int32_t>(fps)) << rate.meta;
    }
}

} // namespace
