// Timecodes of the frames governed by an LTC change entry.
#include <RVXML/LtcChangeManager.h>

#include <OSKOCOREAPI/OSKOError.h>

#include "rvxml_test_support.h"

namespace rvxml_nrt_ltc_test {

using namespace OSKOCORE;
using namespace OSKOCORE::RVXML::NS_NRTMETA;
using rvxml_test::carries;
using rvxml_test::sdkFailure;

// Builds an unattached change entry. An empty value is not passed on, which leaves the attribute
// unset; the Refusals test needs that state.
std::shared_ptr<LtcChangeElement> entry(unsigned int frame, std::vector<unsigned char> value, const wchar_t* status)
{
    auto change = std::make_shared<LtcChangeElement>();
    change->setFrameCount(frame);
    if (!value.empty())
        change->setValue(value);
    change->setStatus(std::wstring(status));
    return change;
}

// Returns the four raw bytes in the order frames, seconds, minutes, hours, each in BCD with flag
// bits on top. Comparing bytes also catches lost flags, which the numeric calcTimecode would not
// show.
std::vector<unsigned char> timecodeAt(const LtcChangeManager& manager, unsigned int frame)
{
    NS_TIMECODE::SMPTE331MTimecode tc;
    manager.calcTimecode(tc, frame);
    return std::vector<unsigned char>(tc.bytes, tc.bytes + 4);
}

TEST(NrtLtcChangeManager, EndAndStill)
{
    const auto end = LtcChangeManager::create(entry(100, {0x00, 0x00, 0x00, 0x10}, L"end"), 25, false);
    ASSERT_TRUE(end);
    // An "end" entry governs its own frame and no later one: 100 has a timecode, 101 has none and
    // makes calcTimecode throw.
    EXPECT_TRUE(end->testTimecode(100));
    EXPECT_FALSE(end->testTimecode(101));
    EXPECT_EQ(timecodeAt(*end, 100), (std::vector<unsigned char>{0x00, 0x00, 0x00, 0x10}));
    const auto failure = sdkFailure([&] { end->calcTimecode(101); });
    EXPECT_EQ(failure.code, OSKO_ERROR_INTERNAL);
    EXPECT_TRUE(carries(failure, "unable to calculate timecode for frame #101")) << failure.text;

    const auto still = LtcChangeManager::create(entry(100, {0x05, 0x04, 0x03, 0x02}, L"still"), 25, false);
    ASSERT_TRUE(still);
    // A "still" entry gives one value for any frame, even for frame 7, which lies before the
    // entry's own frame 100.
    EXPECT_EQ(still->calcTimecode(7), still->calcTimecode(100));
    EXPECT_EQ(timecodeAt(*still, 5000), (std::vector<unsigned char>{0x05, 0x04, 0x03, 0x02}));
}

TEST(NrtLtcChangeManager, IncrementKeepsFlagBits)
{
    // 10:00:00:00 with frames bit 7, minutes bit 7 and hours bit 6 set.
    const auto manager = LtcChangeManager::create(entry(100, {0x80, 0x00, 0x80, 0x50}, L"increment"), 30, false);
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->calcTimecode(150), manager->calcTimecode(100) + 50);
    // 50 frames at 30 per second are 1 second and 20 frames. BCD 20 with bit 7 kept gives 0xA0,
    // seconds become 0x01, and the minutes and hours bytes keep their flags.
    EXPECT_EQ(timecodeAt(*manager, 150), (std::vector<unsigned char>{0xA0, 0x01, 0x80, 0x50}));
    // Bit 7 of the frames byte is not the drop-frame flag; that is bit 6.
    EXPECT_FALSE(manager->isDropFrame());
    EXPECT_TRUE(manager->testTimecode(1u << 31));
}

TEST(NrtLtcChangeManager, DropFrame)
{
    // 00:00:59;29 with the drop-frame flag.
    const std::vector<unsigned char> value{0x69, 0x59, 0x00, 0x00};
    // 0x69 is the flag 0x40 plus BCD 29. Drop-frame does not exist at 25 or 50, and create reports
    // this by returning null, so callers have to test the result.
    EXPECT_EQ(LtcChangeManager::create(entry(0, value, L"increment"), 25, false), nullptr);
    EXPECT_EQ(LtcChangeManager::create(entry(0, value, L"increment"), 50, false), nullptr);
    const auto manager = LtcChangeManager::create(entry(0, value, L"increment"), 30, false);
    ASSERT_TRUE(manager);
    EXPECT_TRUE(manager->isDropFrame());
    // The frame after 00:00:59;29 is 00:01:00;02, since numbers 00 and 01 are skipped at the start
    // of that minute. With the flag, frame 02 becomes 0x42.
    EXPECT_EQ(timecodeAt(*manager, 1), (std::vector<unsigned char>{0x42, 0x00, 0x01, 0x00}));
}

TEST(NrtLtcChangeManager, FieldFlagPosition)
{
    // At 50 the field flag is the top bit of the hours byte, at 60 that of the seconds byte. Two
    // frames share one number and the second carries the flag: from flagged 00, frame 1 is 01
    // without it and frame 2 is 01 with it.
    struct Case {
        unsigned int tcFps;
        std::vector<unsigned char> value;    // 00:00:00:00, field 1
        std::vector<unsigned char> second;   // frame 2: 00:00:00:01, field 1
    };
    const Case cases[] = {
        {50, {0x00, 0x00, 0x00, 0x80}, {0x01, 0x00, 0x00, 0x80}},
        {60, {0x00, 0x80, 0x00, 0x00}, {0x01, 0x80, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        const auto manager = LtcChangeManager::create(entry(0, c.value, L"increment"), c.tcFps, true);
        ASSERT_TRUE(manager) << c.tcFps;
        EXPECT_EQ(timecodeAt(*manager, 1), (std::vector<unsigned char>{0x01, 0x00, 0x00, 0x00})) << c.tcFps;
        EXPECT_EQ(timecodeAt(*manager, 2), c.second) << c.tcFps;
    }
}

TEST(NrtLtcChangeManager, Refusals)
{
    // An unknown rate throws, unlike the null returned for drop-frame at 25 or 50.
    for (unsigned int tcFps : {0u, 29u, 120u}) {
        const auto failure =
            sdkFailure([&] { LtcChangeManager::create(entry(0, {0, 0, 0, 0}, L"increment"), tcFps, false); });
        EXPECT_EQ(failure.code, OSKO_ERROR_INTERNAL);
        EXPECT_TRUE(carries(failure, "unknown tcFps value: " + std::to_string(tcFps))) << failure.text;
    }
    // The same drop-frame flag that gives null at 25 throws at 24. Seconds of 0x60 read as 60, one
    // above the range. The element without any values fails on its frame count.
    const struct {
        std::shared_ptr<LtcChangeElement> change;
        unsigned int tcFps;
        std::string message;
    } cases[] = {
        {entry(0, {}, L"increment"), 25, "hexBinary value is not set"},
        {std::make_shared<LtcChangeElement>(), 25, "integerType value is not set"},
        {entry(0, {0x40, 0, 0, 0}, L"increment"), 24, "unable to create TimecodeCalculator"},
        {entry(0, {0x00, 0x60, 0, 0}, L"increment"), 25, "assertion failure: valid timecode fields"},
    };
    for (const auto& c : cases) {
        const auto failure = sdkFailure([&] { LtcChangeManager::create(c.change, c.tcFps, false); });
        EXPECT_EQ(failure.code, OSKO_ERROR_INTERNAL);
        EXPECT_TRUE(carries(failure, c.message)) << failure.text;
    }
}

} // namespace rvxml_nrt_ltc_test
