// ErrorLogger: levels, fatal errors and the locator stack.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messages/ErrorLogger.h"
#include "test_support.h"

using testing_support::FixedLocator;

namespace {

// Tests how ErrorLogger turns its calls into levelled reports and which locator it names as
// current. RecordingLogger overrides report, the one method that info, warning, error and
// fatalError all go through, notes the arguments and passes them on, so the base class still sees
// each report. The levels run from 0 for information to 3 for a fatal error.
constexpr util::uuid CODE = util::uuid::create(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);

// Records what reaches report, as the validator handler receives it.
class RecordingLogger : public ErrorLogger {
public:
    struct Entry {
        util::uuid code;
        int level;
        std::string text;
    };
    void report(const util::uuid& code, int level, const std::string& text) override
    {
        entries.push_back({code, level, text});
        // Without this call the override would hide the report from the base class, whose maxLevel
        // the tests read.
        ErrorLogger::report(code, level, text);
    }
    std::vector<Entry> entries;
};

} // namespace

TEST(ErrorLoggerTest, KeepsTheHighestLevel)
{
    ErrorLogger logger;
    EXPECT_EQ(logger.maxLevel(), 0);
    logger.info("progress");
    EXPECT_EQ(logger.maxLevel(), 0);
    logger.warning(CODE, "w");
    logger.error(CODE, "e");
    // A warning (1) after an error (2) must not lower the maximum.
    logger.warning(CODE, "w");
    EXPECT_EQ(logger.maxLevel(), 2);
}

TEST(ErrorLoggerTest, EveryKindBecomesOneReport)
{
    RecordingLogger logger;
    logger.info("i");
    logger.warning(CODE, "w");
    logger.error(CODE, "e");
    try {
        logger.fatalError(CODE, "x");
        // FAIL returns from the test, so the checks below run only after the exception was caught.
        FAIL() << "no exception";
    } catch (const ErrorLogger::FatalErrorException& e) {
        EXPECT_STREQ(e.what(), "x");
    }
    // The fourth entry shows that a fatal error is reported before it is thrown. ASSERT guards the
    // indexing below.
    ASSERT_EQ(logger.entries.size(), 4u);
    EXPECT_TRUE(logger.entries[0].code.is_nil());
    for (int level = 0; level < 4; ++level) {
        EXPECT_EQ(logger.entries[level].level, level);
        if (level > 0) {
            EXPECT_EQ(logger.entries[level].code, CODE);
        }
    }
    EXPECT_EQ(logger.entries[3].text, "x");
    EXPECT_EQ(logger.maxLevel(), 3);
}

TEST(ErrorLoggerTest, LocatorStackFollowsTheStreams)
{
    const FixedLocator a(1), b(2);
    // Both pairs of calls must behave alike, so the same steps run once with each on a fresh
    // logger.
    for (bool pushPop : {false, true}) {
        SCOPED_TRACE(pushPop ? "pushLocator/popLocator" : "startStream/endStream");
        ErrorLogger logger;
        const auto push = [&] { pushPop ? logger.pushLocator() : logger.startStream(); };
        const auto pop = [&] { pushPop ? logger.popLocator() : logger.endStream(); };
        EXPECT_EQ(logger.currentLocator(), nullptr);
        // Each locator is set before the push that belongs to it: after the second push b is
        // current, the first pop brings back a, and the second leaves none.
        logger.setLocator(a);
        push();
        logger.setLocator(b);
        push();
        EXPECT_EQ(logger.currentLocator(), &b);
        pop();
        EXPECT_EQ(logger.currentLocator(), &a);
        pop();
        EXPECT_EQ(logger.currentLocator(), nullptr);
        pop(); // on an empty stack
        EXPECT_EQ(logger.currentLocator(), nullptr);
    }
}
