// The recording-format rules and the writer's per-thread last error.
#include <gtest/gtest.h>

#include <OSKOCOREAPI/OSKOLogger.h>

#include <string>
#include <thread>
#include <vector>

#include "NALOKQE/MixedCheck.h"
#include "NALOKQE/OSKOWriterLastError.h"

namespace {

// Tests which combinations of codec, audio bits, channels and frame rate the recording rules
// accept, and how the writer keeps its last error. MixedCheckTest collects the log through the
// OSKOLogger callback, so that a table row can require the message in kIllegal to be present or
// absent as well as a result. The frequency group test needs no log and compares plain lookups.
// The last-error test runs in new threads, because each thread has its own code and starts with
// none.
const char kIllegal[] = "The combination of video codec and number of audio bits and fps is illegal.";

class MixedCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OSKOLogger::setLoggerCallBack([this](std::string line) { lines.push_back(std::move(line)); });
    }
    // The callback holds a pointer to this fixture, so it must be removed before the fixture is
    // destroyed.
    void TearDown() override { OSKOLogger::setLoggerCallBack(nullptr); }

    bool logged() const
    {
        for (const std::string& line : lines) {
            // Searches within the line, so text that the logger puts around the message does not
            // matter.
            if (line.find(kIllegal) != std::string::npos)
                return true;
        }
        return false;
    }

    std::vector<std::string> lines;
};

TEST_F(MixedCheckTest, FormatCheckTable)
{
    struct Row {
        int codec;
        unsigned bits;
        unsigned channels;
        int fps;
        int result;
        int group;
        unsigned expected;
        bool flag;
        bool logged;
    };
    // Results 0 and 1 never log. Result 2 logs except for codec 6 with 10 or 1 channels. The
    // expected count is reported for refused rows too: codec 3 with 24 bits and 8 channels gives 2
    // but names 4 channels.
    const Row rows[] = {
        {1, 16, 4, 2, 0, 0, 4, false, false},   // DV 411 at 59.94i
        {1, 16, 2, 2, 2, 0, 4, false, true},    // DV takes only 4 channels
        {1, 16, 4, 1, 2, 0, 4, false, true},    // DV 411 at 50i
        {2, 16, 4, 1, 0, 0, 4, false, false},
        {3, 16, 8, 1, 0, 0, 8, false, false},   // D-10: 16 bits with 8 channels
        {4, 24, 4, 2, 0, 0, 4, false, false},   // D-10: 24 bits with 4 channels
        {3, 24, 8, 1, 2, 0, 4, false, true},
        {5, 20, 4, 1, 2, 0, 0, false, true},    // no expected count for 20 bits
        {5, 24, 4, 3, 2, 0, 4, false, true},
        {6, 16, 2, 1, 0, 1, 4, false, false},
        {6, 16, 8, 1, 1, 1, 4, false, false},
        {6, 16, 10, 1, 2, 1, 4, false, false},  // beyond 8 channels: refused without the line
        {6, 16, 1, 1, 2, 1, 4, false, false},
        {7, 16, 4, 1, 2, 1, 4, false, true},    // 1440x540 only progressive
        {13, 16, 4, 6, 0, 1, 4, false, false},
        {17, 24, 4, 3, 1, 2, 8, false, false},
        {17, 16, 8, 1, 2, 2, 8, false, true},
        {18, 16, 8, 3, 2, 2, 8, true, true},
        {18, 24, 2, 7, 0, 2, 8, true, false},
        {20, 24, 8, 5, 0, 4, 8, false, false},
        {20, 24, 8, 1, 2, 4, 8, false, true},
        {21, 16, 2, 4, 1, 3, 4, false, false},
        {24, 16, 4, 5, 0, 3, 4, false, false},
        {26, 24, 8, 2, 0, 0, 8, false, false},
        {26, 24, 8, 8, 2, 0, 8, false, true},   // 24p is never allowed
        {15, 24, 8, 1, 2, 0, 0, false, true},   // a codec outside the rules
        {25, 24, 8, 1, 2, 0, 0, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.codec << "/" << r.bits << "/" << r.channels << "/" << r.fps);
        // logged() looks at all the collected lines, so a message from an earlier row would count
        // for this one.
        lines.clear();
        MixedCheck::MixedVideoGroup group;
        // The three outputs start from values that the row does not expect, so one that
        // formatCheck fails to write shows up.
        group.type = 9;
        std::uint32_t expected = 99;
        bool flag = !r.flag;
        EXPECT_EQ(MixedCheck::formatCheck(r.codec, r.bits, r.channels, r.fps, group, expected, flag), r.result);
        EXPECT_EQ(group.type, r.group);
        EXPECT_EQ(expected, r.expected);
        EXPECT_EQ(flag, r.flag);
        EXPECT_EQ(logged(), r.logged);
    }
}

TEST(MixedCheckGroups, FrequencyGroups)
{
    const int frequency[] = {0, 2, 3, 1, 2, 3, 2, 3, 0, 0};
    // The system groups divide the frequency groups further: codes 1, 4 and 6 share frequency
    // group 2, but here 4 is in group 2 while 1 and 6 are in group 3.
    const int system[] = {0, 3, 5, 1, 2, 4, 3, 5, 0, 0};
    for (int fps = 0; fps <= 9; ++fps) {
        EXPECT_EQ(MixedCheck::getFrequencyGroup(fps), frequency[fps]) << fps;
        EXPECT_EQ(MixedCheck::getSystemFrequencyGroup(fps), system[fps]) << fps;
    }
    EXPECT_EQ(MixedCheck::getFrequencyGroup(-1), 0);
}

TEST(WriterLastErrorTest, FirstNonZeroCodePerThreadWins)
{
    using OSKOWriterLastError::OSKOLastErrorManager;
    using OSKOWriterLastError::lastError;
    std::thread([] {
        // Nothing exists in a new thread before the first set, so lastError must not be
        // dereferenced until then.
        EXPECT_EQ(lastError.get(), nullptr);
        OSKOLastErrorManager::set(5);
        // The slot already holds 5, so the later 7 is dropped and the earliest error survives.
        OSKOLastErrorManager::set(7);
        EXPECT_EQ(*lastError, 5);
    }).join();
    std::thread([] {
        // Zero does not claim the slot, so the 7 that follows is stored.
        OSKOLastErrorManager::set(0);
        OSKOLastErrorManager::set(7);
        EXPECT_EQ(*lastError, 7);
        *lastError = 0;
        // Writing 0 through the pointer opened the slot again, which is how the same thread can
        // record a fresh error.
        OSKOLastErrorManager::set(9);
        EXPECT_EQ(*lastError, 9);
    }).join();
}

} // namespace
