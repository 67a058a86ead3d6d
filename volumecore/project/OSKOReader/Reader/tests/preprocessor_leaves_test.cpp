// The clip reader's small pieces: audio element sizes and the picture pointer file.
#include <cstdint>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <Reader/AudioElementSize.h>
#include <Reader/HeaderMetadataSynthesis.h>
#include <Reader/PicturePointer.h>

namespace {

using OSKOCORE::SDKException;
using OSKOCORE::NS_ClipReader::aes3AudioElementSize;
using OSKOCORE::NS_ClipReader::d10AudioElementSize;
using OSKOCORE::NS_ClipReader::InstanceUIDGenerator;
using OSKOCORE::NS_ClipReader::PicturePointerProcessor;
using OSKOCORE::NS_ClipReader::PictureTableElement;

TEST(AudioElementSize, RatesAt48kHz)
{
    struct Row {
        MXFRational editRate;
        std::uint32_t aes3Two, aes3Three, d10;
    };
    const Row rows[] = {
        {{24000, 1001}, 4096, 6144, 64512},
        {{25, 1}, 4096, 6144, 61952},
        {{30000, 1001}, 3584, 5120, 51712},
        {{50, 1}, 2048, 3072, 31232},
        {{60000, 1001}, 2048, 2560, 26112},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.editRate.numerator) + "/" + std::to_string(row.editRate.denominator));
        EXPECT_EQ(aes3AudioElementSize(row.editRate, {48000, 1}, 2), row.aes3Two);
        EXPECT_EQ(aes3AudioElementSize(row.editRate, {48000, 1}, 3), row.aes3Three);
        EXPECT_EQ(d10AudioElementSize(row.editRate, {48000, 1}), row.d10);
    }
}

TEST(AudioElementSize, GridEdges)
{
    // 246 two-byte samples with key and length end exactly on 512: no fill item.
    EXPECT_EQ(aes3AudioElementSize({1, 1}, {246, 1}, 2), 512u);
    // 245 samples leave 2 bytes, too few for a fill item.
    EXPECT_EQ(aes3AudioElementSize({1, 1}, {245, 1}, 2), 1024u);
    // D-10: 15 samples make 504 bytes; the fill item pushes the element to the next grid line.
    EXPECT_EQ(d10AudioElementSize({1, 1}, {15, 1}), 1024u);
    // A remainder rounds the D-10 samples up: 48000/7 = 6857.14 gives 6858.
    EXPECT_EQ(d10AudioElementSize({7, 1}, {48000, 1}), (32u * 6858 + 44 + 511) / 512 * 512);
}

// One entry word: position, coding type (0 I, 1 backward B, 2 P, 3 B), data size, GOP start.
std::uint64_t entry(std::uint64_t position, unsigned type, std::uint32_t size, bool gopStart = false)
{
    return position | std::uint64_t(type) << 38 | std::uint64_t(size) << 40 | (gopStart ? std::uint64_t(1) << 63 : 0);
}

std::shared_ptr<std::istream> ppnFile(const std::vector<std::uint64_t>& words, std::size_t extraBytes = 0)
{
    std::string bytes(8, '\x5A');
    for (std::uint64_t word : words)
        for (int i = 0; i < 8; ++i)
            bytes.push_back(static_cast<char>(word >> (8 * i)));
    bytes.append(extraBytes, '\x01');
    return std::make_shared<std::istringstream>(bytes);
}

// Display order from coding types; positions 1000 apart, data size 100, GOP start on the first.
std::vector<std::uint64_t> gop(const std::vector<unsigned>& types, std::uint64_t firstPosition = 1000)
{
    std::vector<std::uint64_t> words;
    for (std::size_t i = 0; i < types.size(); ++i)
        words.push_back(entry(firstPosition + 1000 * i, types[i], 100, i == 0));
    return words;
}

struct Expected {
    int temporalOffset;
    int keyFrameOffset;
    unsigned flags;
};

void expectTable(const PicturePointerProcessor& processor, const std::vector<Expected>& expected)
{
    ASSERT_EQ(processor.getNumberOfFrames(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("table entry " + std::to_string(i));
        const PictureTableElement& element = processor.getPictureTable(static_cast<unsigned>(i));
        EXPECT_EQ(element.temporalOffset, expected[i].temporalOffset);
        EXPECT_EQ(element.keyFrameOffset, expected[i].keyFrameOffset);
        EXPECT_EQ(element.flags, expected[i].flags);
    }
}

TEST(PicturePointer, LongGopOrders)
{
    struct Case {
        const char* name;
        std::vector<std::uint64_t> words;
        std::vector<Expected> table;
        std::uint32_t maxGop, bRun;
    };
    std::vector<std::uint64_t> openAfterClosed = gop({0, 2});
    for (std::uint64_t word : gop({3, 3, 0}, 9000))
        openAfterClosed.push_back(word);
    const Case cases[] = {
        {"I B B P B B P", gop({0, 3, 3, 2, 3, 3, 2}),
            {{0, 0, 0xC0}, {1, -1, 0x22}, {1, -2, 0x33}, {-2, -3, 0x33}, {1, -4, 0x22}, {1, -5, 0x33}, {-2, -6, 0x33}},
            1, 2},
        {"closed B B I", gop({1, 1, 0}), {{1, 0, 0xC0}, {1, -1, 0x13}, {-2, -2, 0x13}}, 1, 2},
        // Open GOP after a closed one: the I is not a key frame for its B pictures, which point back.
        {"open B B I after I P", openAfterClosed,
            {{0, 0, 0xC0}, {0, -1, 0x22}, {1, 0, 0x40}, {1, -3, 0x33}, {-2, -4, 0x33}}, 2, 2},
        // A file that opens with an open GOP: the B pictures' key frame lies before the table.
        {"open B B I first", gop({3, 3, 0}), {{1, 0, 0x40}, {1, -2, 0x3B}, {-2, -3, 0x3B}}, 1, 2},
        // B pictures after the last anchor are dropped.
        {"trailing B", gop({0, 2, 3, 3}), {{0, 0, 0xC0}, {0, -1, 0x22}}, 1, 0},
        {"header only", {}, {}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto processor = PicturePointerProcessor::create(ppnFile(c.words));
        expectTable(*processor, c.table);
        EXPECT_EQ(processor->getMaxGop(), c.maxGop);
        EXPECT_EQ(processor->getBPictureCount(), c.bRun);
    }
}

TEST(PicturePointer, SizesAndOffsets)
{
    // A trailing partial entry is ignored.
    const auto processor = PicturePointerProcessor::create(
        ppnFile({entry(20, 0, 2028, true), entry(5020, 2, 2029), entry(9020, 2, (1u << 23) - 1)}, 7));
    const auto& table = processor->getPictureTableArray();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].streamOffset, 0u);
    EXPECT_EQ(table[0].allocatedSize, 2048u);
    EXPECT_EQ(table[0].pictureSize, 2028u);
    EXPECT_EQ(table[1].streamOffset, 5000u);
    EXPECT_EQ(table[1].allocatedSize, 4096u);
    EXPECT_EQ(table[2].pictureSize, (1u << 23) - 1);
    EXPECT_EQ(table[2].allocatedSize, 8390656u);

    // The longest GOP is measured at each GOP start; the last GOP is not measured.
    std::vector<std::uint64_t> words = gop({0, 2, 2, 2, 2});
    for (std::uint64_t word : gop({0, 2, 2}, 20000))
        words.push_back(word);
    for (std::uint64_t word : gop({0, 2, 2, 2, 2, 2, 2, 2}, 40000))
        words.push_back(word);
    EXPECT_EQ(PicturePointerProcessor::create(ppnFile(words))->getMaxGop(), 5u);
}

long errorOf(const std::shared_ptr<std::istream>& file, std::string& what)
{
    try {
        PicturePointerProcessor::create(file);
    } catch (const SDKException& e) {
        what = e.what();
        return e.error();
    }
    return 0;
}

TEST(PicturePointer, Refused)
{
    std::string what;
    EXPECT_EQ(errorOf(std::make_shared<std::istringstream>(std::string(7, '\0')), what), OSKO_ERROR_PICTUREPOINTER);
    EXPECT_EQ(what.rfind(" (picture pointer size = 7)", 0), 0u) << what;

    // A B picture whose key frame lies 131 entries back: its offset does not fit.
    std::vector<std::uint64_t> words = gop({0});
    for (int i = 0; i < 130; ++i)
        words.push_back(entry(2000 + 1000 * i, 2, 100));
    words.push_back(entry(900000, 3, 100));
    words.push_back(entry(901000, 2, 100));
    EXPECT_EQ(errorOf(ppnFile(words), what), OSKO_ERROR_INTERNAL);
    EXPECT_EQ(what.rfind(" (positive keyFrameOffset)", 0), 0u) << what;

    // A position inside the element's own key and length.
    EXPECT_EQ(errorOf(ppnFile({entry(19, 0, 100, true)}), what), OSKO_ERROR_PICTUREPOINTER);
    EXPECT_EQ(what.rfind(" (picture pointer position = 19", 0), 0u) << what;
}

TEST(InstanceUIDGenerator, NumbersFromOneBase)
{
    MXFUID base;
    for (unsigned char i = 0; i < 16; ++i)
        base.bytes[i] = static_cast<unsigned char>(0xF0 + i);
    base.bytes[0] = 0xFF; // the 32-bit count in bytes 0-3 carries into byte 1
    const InstanceUIDGenerator uids(base);
    EXPECT_EQ(uids.get(0), base);

    MXFUID one = base;
    one.bytes[7] = 0xC0 | ((0xF7 + 1) % 64);
    EXPECT_EQ(uids.get(1), one);

    MXFUID sixtyFour = base;
    sixtyFour.bytes[0] = 0x00;
    sixtyFour.bytes[1] = 0xF2;
    sixtyFour.bytes[7] = 0xC0 | (0xF7 % 64);
    EXPECT_EQ(uids.get(64), sixtyFour);

    // Every number the synthesis gives an object, and far beyond, makes its own UID.
    std::set<MXFUID> seen;
    for (unsigned long n = 0; n < 4096; ++n)
        EXPECT_TRUE(seen.insert(uids.get(n)).second) << n;
}

} // namespace
