// User option check: selection tests, set texts, mismatch reports and the option validation.
#include <gtest/gtest.h>

#include "messages/ApiErrorCodes.h"
#include "rules/UserOptionCheck.h"
#include "rules_test_support.h"

using namespace tamo::vantrel;
using namespace rules_testing;

namespace {

// Compares the systems and resolutions a user selected, given as bit masks, with what a file turns
// out to hold. In the system mask 1 stands for 50, 2 for 60 and 4 for 24; in the resolution mask 1
// is SD/HD and 2 is 4k. A check is built from the masks, the setters then supply the file's
// values, and isRejected and report judge the two together, so the setters have to run first.
// checkOptions and the set texts need no such object.
UserOptionCheck checkOf(std::uint32_t systems, std::uint32_t resolutions)
{
    CheckOptions options;
    options.systems = systems;
    options.resolutions = resolutions;
    return UserOptionCheck(options);
}

} // namespace

TEST(UserOptionCheck, ReportsMismatchesFrameRateFirst)
{
    const std::string frameRate = finding(2, E_API_FRAME_RATE_NOT_SELECTED, "Not selected frame rate");
    const std::string resolution = finding(2, E_API_RESOLUTION_NOT_SELECTED, "Not selected video format");
    const struct {
        const char* name;
        std::uint32_t systems, resolutions;
        std::optional<System::Enum> fileSystem;
        std::optional<Resolution::Enum> fileResolution;
        std::vector<std::string> events;
    } rows[] = {
        {"60 family outside 24, 50", 5, 3, System::System60, Resolution::SDHD,
         {frameRate, detail("File not specified frame rate - Actual: 60 Expected: 24, 50")}},
        {"50 family inside all", 7, 3, System::System50, Resolution::SDHD, {}},
        {"family never set", 1, 3, std::nullopt, std::nullopt, {}},
        {"4K outside SD/HD", 7, 1, System::System50, Resolution::UHD4K,
         {resolution, detail("File not specified resolution - Actual: 4k Expected: SD/HD")}},
        {"both", 2, 2, System::System24, Resolution::SDHD,
         {frameRate, detail("File not specified frame rate - Actual: 24 Expected: 60"), resolution,
          detail("File not specified resolution - Actual: SD/HD Expected: 4k")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Reporting reporting;
        UserOptionCheck check = checkOf(row.systems, row.resolutions);
        // A row without a value leaves the setter uncalled. A property that was never set counts
        // as no mismatch, so nothing is rejected or reported for it.
        if (row.fileSystem)
            check.setFileSystem(*row.fileSystem);
        if (row.fileResolution)
            check.setFileResolution(*row.fileResolution);
        // isRejected has to give its answer before anything is reported, and it must agree with
        // whether report then sends lines.
        EXPECT_EQ(check.isRejected(), !row.events.empty());
        check.report(reporting.callback);
        EXPECT_EQ(reporting.log.events, row.events);
    }
}

TEST(UserOptionCheck, ReportIgnoresAStopRequest)
{
    Reporting reporting;
    // The counter drops to 0 at the first message, so that answer already asks to stop, while both
    // the frame rate and the resolution are still to be reported.
    reporting.log.answersUntilStop = 1;
    UserOptionCheck check = checkOf(1, 1);
    check.setFileSystem(System::System60);
    check.setFileResolution(Resolution::UHD4K);
    check.report(reporting.callback); // no-throw forms: nothing escapes
    // The request is not lost although nothing is thrown: the wrapper remembers it, and checkFile
    // tests this flag before it starts the validation run.
    EXPECT_TRUE(reporting.callback.cancelled);
}

TEST(UserOptionCheck, SetTexts)
{
    // Nothing is reported here; the object is needed because it selects the English catalogue that
    // the unknown texts go through.
    Reporting reporting;
    EXPECT_EQ(UserOptionCheck::systemSetText(7), "24, 50, 60");
    // The text lists rates in ascending order and not in bit order: 3 is 1 for 50 plus 2 for 60,
    // and in 7 the highest bit, 24, comes first.
    EXPECT_EQ(UserOptionCheck::systemSetText(3), "50, 60");
    for (const std::optional<std::uint32_t> unknown : {std::optional<std::uint32_t>(8), std::optional<std::uint32_t>(0),
                                                       std::optional<std::uint32_t>()})
        EXPECT_EQ(UserOptionCheck::systemSetText(unknown), "Unknown System");
    EXPECT_EQ(UserOptionCheck::resolutionSetText(3), "SD/HD, 4k");
    EXPECT_EQ(UserOptionCheck::resolutionSetText(4), "Unknown Resolution");
    EXPECT_EQ(UserOptionCheck::resolutionSetText(std::nullopt), "Unknown Resolution");
}

TEST(UserOptionCheck, UnknownTextsAreTranslatedFixedOnesAreNot)
{
    Reporting reporting;
    messageLanguage = static_cast<int>(Language::Japanese); // restored by Reporting
    EXPECT_EQ(UserOptionCheck::systemSetText(0), translateMessage(CATEGORY_API, "Unknown System"));
    // translateMessage returns a text without a catalogue entry unchanged, so the line above would
    // hold even with no translation. This one proves that an entry exists.
    EXPECT_NE(UserOptionCheck::systemSetText(0), "Unknown System");
    EXPECT_EQ(UserOptionCheck::resolutionSetText(0), translateMessage(CATEGORY_API, "Unknown Resolution"));
    EXPECT_EQ(UserOptionCheck::systemSetText(5), "24, 50");
    EXPECT_EQ(UserOptionCheck::resolutionSetText(2), "4k");
}

TEST(UserOptionCheck, SelectionTests)
{
    const UserOptionCheck check = checkOf(7, 1);
    EXPECT_TRUE(check.isResolutionSelected(Resolution::SDHD));
    EXPECT_FALSE(check.isResolutionSelected(Resolution::UHD4K));
}

TEST(UserOptionCheck, CheckOptionsNamesTheEmptyMasks)
{
    const struct {
        std::uint32_t systems, resolutions;
        const char* text; // nullptr: accepted
    } rows[] = {
        {0, 0, "Invalid User Options: No system or resolutions specified"},
        {7, 0, "Invalid User Options: No resolutions specified"},
        {0, 3, "Invalid User Options: No system specified"},
        {1, 2, nullptr},
    };
    for (const auto& row : rows) {
        // Systems times ten plus resolutions gives each row its own number in a failure message,
        // for example 70 for the row 7, 0.
        SCOPED_TRACE(row.systems * 10 + row.resolutions);
        Reporting reporting;
        CheckOptions options;
        options.systems = row.systems;
        options.resolutions = row.resolutions;
        // The last row selects 4k with this value at 0 and is still accepted, so checkOptions does
        // not reject a zero here.
        options.format4K = 0;
        EXPECT_EQ(UserOptionCheck::checkOptions(reporting.callback, options), row.text == nullptr);
        // The whole log is compared: two empty masks give one combined finding, not two, and no
        // detail line follows.
        if (row.text)
            EXPECT_EQ(reporting.log.events, std::vector<std::string>{finding(0, E_API_INVALID_OPTIONS, row.text)});
        else
            EXPECT_TRUE(reporting.log.events.empty());
    }
}
