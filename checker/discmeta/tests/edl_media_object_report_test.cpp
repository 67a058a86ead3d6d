// The reports of an edit list's media objects: files not found and clip ranges the files do not hold.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <discmeta/EdlMediaObjectCalculator.h>
#include <klvmxf/ErrorHandler.h>
#include <klvmxf/InputLocator.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/NALODefaultMetadata.h>

namespace {

using merid::EdlMediaObjectCalculator;
using MediaObject = EdlMediaObjectCalculator::MediaObject;

// What one error call amounted to, in a form that whole lists can be compared by.
struct EdlReport {
    bool missing; // E_XMLVALIDATOR_EDL_MISSING, else E_XMLVALIDATOR_EDL_INCONSISTENT
    std::string text;
    std::streamoff position;
    bool operator==(const EdlReport& o) const { return missing == o.missing && text == o.text && position == o.position; }
};

// Lets gtest print readable entries when two report lists differ.
std::ostream& operator<<(std::ostream& out, const EdlReport& r)
{
    return out << (r.missing ? "missing" : "inconsistent") << " @" << r.position << " " << r.text;
}

// Records errors with the position the locator held when each came.
class EdlReportRecorder : public ErrorHandler {
public:
    // Keeps a reference, so the locator must outlive the recorder and must be the same one handed
    // to the calculator; otherwise the recorded positions mean nothing.
    explicit EdlReportRecorder(const InputLocator& locator) : locator_(locator) {}
    void setLocator(const Locator&) override {}
    void startStream() override {}
    void endStream() override {}
    void warning(const util::uuid&, const std::string& text) override { ADD_FAILURE() << "warning " << text; }
    void error(const util::uuid& code, const std::string& text) override
    {
        // Only two codes are expected. The check comes first because the flag stored below would
        // file any other code as inconsistent.
        EXPECT_TRUE(code == E_XMLVALIDATOR_EDL_MISSING || code == E_XMLVALIDATOR_EDL_INCONSISTENT) << text;
        // The position is copied at the time of the call, since the locator moves on with the next
        // object.
        reports.push_back({code == E_XMLVALIDATOR_EDL_MISSING, text, std::streamoff(locator_.streampos())});
    }
    void fatalError(const util::uuid&, const std::string& text) override { ADD_FAILURE() << "fatal " << text; }

    std::vector<EdlReport> reports;

private:
    const InputLocator& locator_;
};

// Differs from -1, which the tests pass as a real but unknown duration.
constexpr std::int64_t NO_FILE = -2;

// An object at `position` whose prototype has the given clip times (25 fps, frames only; negative
// for absent), measured as `clipBegin`..`clipEnd`, in a file of `duration` edit units (NO_FILE: none
// opened).
MediaObject object(std::streamoff position, int clipBeginFrames, int clipEndFrames, std::int64_t duration,
                   bool found = true)
{
    MediaObject o;
    o.position = position;
    o.fileFound = found;
    // The message is set only for a file not found; its text reappears at the end of the "src"
    // report.
    if (!found)
        o.message = "can't find media object file. src: 'C9.MXF'";
    o.prototype = std::make_shared<merid::Edl::MediaProtoAttrs>();
    // Splits a frame count at 25 fps: 50 frames give 2 seconds and 0 frames, 10 give 0 and 10.
    // Minutes are never set, so counts should stay below 1500.
    auto time = [](int frames) {
        merid::smptetimecode t;
        t.rate = 25;
        t.seconds = static_cast<std::uint8_t>(frames / 25);
        t.frames = static_cast<std::uint8_t>(frames % 25);
        return t;
    };
    // An absent time leaves the attribute unset, which the reports print as 'missing', while the
    // measured value below becomes 0.
    if (clipBeginFrames >= 0)
        o.prototype->clipBegin = time(clipBeginFrames);
    if (clipEndFrames >= 0)
        o.prototype->clipEnd = time(clipEndFrames);
    o.clipBegin = clipBeginFrames >= 0 ? std::uint32_t(clipBeginFrames) : 0;
    o.clipEnd = clipEndFrames >= 0 ? std::uint32_t(clipEndFrames) : 0;
    // With NO_FILE masterMetadata stays unset, and the tests then expect no range report. Any
    // other value, -1 and 0 included, is stored as the duration.
    if (duration != NO_FILE) {
        auto master = std::make_shared<NALODefaultMetadata>();
        master->setDuration(duration);
        o.masterMetadata = master;
    }
    return o;
}

// Frame counts 10 and 50 as the reports print them; at 25 fps, 50 frames read 00:00:02:00.
const std::string B10 = "clipBegin: 'smpte-25=00:00:00:10'";
const std::string E50 = "clipEnd: 'smpte-25=00:00:02:00'";

TEST(EdlMediaObjectReports, OneObjectByCase)
{
    struct Case {
        const char* name;
        MediaObject object;
        std::vector<std::string> inconsistent; // texts after "editList video "
        bool consistent;
    };
    // The end of a range is exclusive: 10..50 fits a file of 50 units but not one of 40. With 5
    // units both ends lie outside, giving two reports, clipBegin first. A backward range (50..10)
    // or an empty one (0..0) gives a single report about the duration instead. A file of duration
    // 0, or no file at all, switches the range checks off, so even 50..10 passes there.
    const Case cases[] = {
        {"range inside the file", object(5, 10, 50, 100), {}, true},
        {"range ends at the file's end", object(5, 10, 50, 50), {}, true},
        {"clipEnd past the file", object(5, 10, 50, 40), {"clipEnd not in Media Object. " + E50}, false},
        {"both past the file",
         object(5, 10, 50, 5),
         {"clipBegin not in Media Object. " + B10, "clipEnd not in Media Object. " + E50},
         false},
        {"negative", object(5, 50, 10, 100), {"clip duration negative. clipBegin: 'smpte-25=00:00:02:00' "
                                               "clipEnd: 'smpte-25=00:00:00:10'"}, false},
        {"empty, clipBegin absent",
         object(5, -1, 0, 100),
         {"clip duration = 0. clipBegin: 'missing' clipEnd: 'smpte-25=00:00:00:00'"},
         false},
        {"file of duration 0", object(5, 50, 10, 0), {}, true},
        {"unknown duration holds every range", object(5, 10, 50, -1), {}, true},
        {"no file opened", object(5, 50, 10, NO_FILE), {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EdlMediaObjectCalculator calculator;
        calculator.videoObjects = {c.object};
        InputLocator locator;
        EdlReportRecorder handler(locator);
        // Both flags start at the opposite of what most rows expect, so a true result shows that
        // the call set them.
        bool allConsistent = false;
        bool allFound = false;
        calculator.reportEditListMediaObjects(allConsistent, allFound, locator, &handler);
        std::vector<EdlReport> expected;
        // Each report must carry position 5, the one given to the object, which shows that the
        // locator was moved before the error was raised.
        for (const std::string& text : c.inconsistent)
            expected.push_back({false, "editList video " + text, 5});
        EXPECT_EQ(handler.reports, expected);
        EXPECT_EQ(allConsistent, c.consistent);
        EXPECT_TRUE(allFound);
        EXPECT_EQ(calculator.videoObjects[0].consistent, c.consistent);

        // The take-info form makes the same range reports and leaves the object as it was.
        EdlMediaObjectCalculator take;
        take.refObjects = {c.object};
        EdlReportRecorder takeHandler(locator);
        take.reportTakeInfoRefObjects(locator, &takeHandler);
        // Only the leading words differ between the two forms, so the expected texts are reused
        // with "editList video" swapped for "takeInfo ref".
        for (EdlReport& report : expected)
            report.text.replace(0, std::string("editList video").size(), "takeInfo ref");
        EXPECT_EQ(takeHandler.reports, expected);
        // Unlike the edit list form, this one reports without marking the object, even where it
        // found an error.
        EXPECT_TRUE(take.refObjects[0].consistent);
    }
}

TEST(EdlMediaObjectReports, ListsInOrderWithTheirFlags)
{
    EdlMediaObjectCalculator calculator;
    // The lists are filled in the reverse of the expected report order, and the positions tell
    // them apart: video 10 and 11, audio 20, metastream 30, ref 40.
    calculator.refObjects = {object(40, 10, 50, 100, false)};
    calculator.metastreamObjects = {object(30, 10, 50, 40)};
    calculator.audioObjects = {object(20, 10, 50, 100)};
    calculator.videoObjects = {object(10, 10, 50, 100), object(11, 10, 50, NO_FILE, false)};
    InputLocator locator;
    EdlReportRecorder handler(locator);
    bool allConsistent = true;
    bool allFound = true;
    calculator.reportEditListMediaObjects(allConsistent, allFound, locator, &handler);
    // Order is video, audio, metastream, ref. Audio adds nothing, as 10..50 fits its 100 units;
    // the metastream's 50 exceeds 40; the two objects without a file give only the missing report.
    const std::vector<EdlReport> expected = {
        {true, "editList video src can't find media object file. src: 'C9.MXF'", 11},
        {false, "editList metastream clipEnd not in Media Object. " + E50, 30},
        {true, "editList ref src can't find media object file. src: 'C9.MXF'", 40},
    };
    EXPECT_EQ(handler.reports, expected);
    EXPECT_FALSE(allConsistent);
    EXPECT_FALSE(allFound);
    // A file not found is not an inconsistency of its own.
    EXPECT_TRUE(calculator.videoObjects[1].consistent);
    EXPECT_FALSE(calculator.metastreamObjects[0].consistent);

    // The take-info form skips the file report.
    EdlReportRecorder takeHandler(locator);
    // The ref object's file is missing, but its range 10..50 fits the 100 units, so this form has
    // nothing to say.
    calculator.reportTakeInfoRefObjects(locator, &takeHandler);
    EXPECT_TRUE(takeHandler.reports.empty());

    // Without a handler nothing is reported, but the flags and objects still tell.
    EdlMediaObjectCalculator quiet;
    quiet.audioObjects = {object(1, 50, 10, 100)};
    // allFound enters as false from the call above and must come back true, so the call sets the
    // flags afresh.
    quiet.reportEditListMediaObjects(allConsistent, allFound, locator, nullptr);
    EXPECT_FALSE(allConsistent);
    EXPECT_TRUE(allFound);
    EXPECT_FALSE(quiet.audioObjects[0].consistent);
    quiet.reportTakeInfoRefObjects(locator, nullptr);

    // An object left inconsistent by an earlier report stays so.
    quiet.audioObjects[0].clipEnd = 60;
    // With clipEnd at 60 the range 50..60 fits the 100 units, so the result is false only because
    // the object still holds its earlier mark.
    quiet.reportEditListMediaObjects(allConsistent, allFound, locator, nullptr);
    EXPECT_FALSE(allConsistent);
}

} // namespace
