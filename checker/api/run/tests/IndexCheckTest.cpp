// The index pass through checkFile: ffmpeg's MPEG-2 HD long-GOP file and D-10 file, and copies of
// them whose index was edited.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf_testing/Ffmpeg.h>

#include "IndexFileEditing.h"
#include "run/VantrelImpl.h"
#include "run_test_support.h"

using namespace tamo::vantrel;
using run_testing::EnglishLanguage;
using run_testing::RecordingCallback;

namespace {

using klvmxf_testing::readFile;

// The detailed lines of the index findings (and of every other finding, for the review).
std::vector<std::string> findingLines(std::string const& path)
{
    // The rows below compare message text word for word, so this object is held until the check
    // has run.
    EnglishLanguage english;
    RecordingCallback caller;
    VantrelImpl checker("");
    // The checker gets a bare pointer to caller, which is declared before it and so is destroyed
    // after it. Keep that order.
    checker.setCallback(&caller);
    (void)checker.checkFile(path.c_str(), CheckOptions{});
    std::vector<std::string> lines;
    // rfind with position 0 is a starts-with test, so the lines without a severity, such as the
    // closing timer line, are left out.
    for (std::string const& line : caller.lines)
        if (line.rfind("ERROR: ", 0) == 0 || line.rfind("WARN: ", 0) == 0 || line.rfind("FATAL: ", 0) == 0)
            lines.push_back(line);
    return lines;
}

// The lines of the index validator's findings without their positions.
std::vector<std::string> indexLines(std::vector<std::string> const& lines)
{
    // These are matched as prefixes: E_MXFVALIDATOR_INCORRECT_INDEX also takes in
    // E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_TEMPORAL_OFFSET, which two rows expect. A finding whose
    // code starts with none of them is dropped without notice, so a new index code has to be added
    // here before a row can expect it.
    static char const* const codes[] = {"E_MXF_INDEX_CONSISTENT", "E_MXFVALIDATOR_KAG_INDEX", "E_MXFVALIDATOR_KAG_EDIT_UNIT",
                                        "E_MXFVALIDATOR_INVALID_INDEX_STRUCTURE", "E_MXFVALIDATOR_INCORRECT_INDEX",
                                        "E_MXFVALIDATOR_VBE_VIDEO", "E_MXFVALIDATOR_INDEX_TAMO_ORIGIN",
                                        "E_MXFVALIDATOR_INVALID_GOP_STRUCTURE"};
    std::vector<std::string> found;
    for (std::string const& line : lines) {
        // The code is the word between the first and the second space. The first space is there
        // because findingLines keeps only lines that start with a severity, a colon and a space.
        auto const space = line.find(' ');
        auto const codeEnd = line.find(' ', space + 1);
        std::string const code = line.substr(space + 1, codeEnd - space - 1);
        bool const index = std::any_of(std::begin(codes), std::end(codes),
                                       [&](char const* prefix) { return code.rfind(prefix, 0) == 0; });
        // Only the first comma and space end the position, so a later one stays in the text, as in
        // "index temporal offset is incorrect, expected '-2', actual '5'". A line without one is
        // not counted as an index finding.
        auto const text = line.find(", ");
        if (index && text != std::string::npos)
            found.push_back(line.substr(0, codeEnd) + " " + line.substr(text + 2));
    }
    return found;
}

// Serves as the failure message, so that a mismatch shows the findings of every code with their
// positions.
std::string joined(std::vector<std::string> const& lines)
{
    std::string text;
    for (std::string const& line : lines)
        text += line + "\n";
    return text;
}

// The folder is shared by the whole suite: it exists from SetUpTestSuite to TearDownTestSuite, and
// both write helpers dereference it, so call them only in between.
class IndexCheckTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { folder = new klvmxf_testing::TemporaryFolder(); }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }

    static std::string write(std::string const& name, std::string const& arguments)
    {
        return klvmxf_testing::writeFfmpegFile(*folder, name, arguments).string();
    }
    static std::string writeCopy(std::string const& name, std::string const& bytes)
    {
        std::filesystem::path const path = folder->path() / name;
        // The unnamed stream closes at the end of this statement, so the bytes are on file before
        // the path is returned. Opening truncates, which lets each row reuse C0014.MXF.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    static klvmxf_testing::TemporaryFolder* folder;
};

klvmxf_testing::TemporaryFolder* IndexCheckTest::folder = nullptr;

} // namespace

// The index findings of the original files and of copies with one edit each; every other finding
// of these files is the same in the original and in the copies (the files' other findings are
// recorded by the check run's own tests).
TEST_F(IndexCheckTest, FfmpegFilesAndEditedCopies)
{
    // One second at 25 frames a second with a GOP of 12, so the entries 3 and 5 edited below lie
    // in the first GOP.
    std::string const mpeg2 = readFile(
        write("C0010.MXF", "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 1 "
                           "-c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M -bufsize 17825792 "
                           "-g 12 -bf 2 -flags +ildct+ilme -top 1 -c:a pcm_s24le -map 0:v "
                           "-map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a "
                           "-signal_standard smpte274m -f mxf"));
    std::string const d10 = readFile(write("C0011.MXF", klvmxf_testing::d10Arguments("1")));
    struct Row {
        char const* name;
        // A reference, so the file's bytes must outlive the rows.
        std::string const& original;
        std::function<void(std::string&)> edit;
        // The complete list of index findings in the order reported, since the unedited file must
        // have none.
        std::vector<std::string> added;
    };
    Row const rows[] = {
        {"MPEG-2 HD: StreamOffset of entry 5 plus 1", mpeg2,
         [](std::string& bytes) { index_file_editing::addToStreamOffset(bytes, 5, 1); },
         // Off the KAG grid of 512 bytes, and the ten elements of edit unit 5 found by no entry.
         {"ERROR: E_MXFVALIDATOR_KAG_EDIT_UNIT edit unit is not KAG aligned",
          "ERROR: E_MXF_INDEX_CONSISTENT index offset doesn't point to essence Key",
          "ERROR: E_MXF_INDEX_CONSISTENT 10 element(s) missing from index"}},
        {"MPEG-2 HD: TemporalOffset of entry 3 set to 5", mpeg2,
         [](std::string& bytes) { index_file_editing::setTemporalOffset(bytes, 3, 5); },
         {"ERROR: E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_TEMPORAL_OFFSET index temporal offset is incorrect, "
          "expected '-2', actual '5'"}},
        {"MPEG-2 HD: TemporalOffset of entry 3 set to 2, the expected offset's opposite", mpeg2,
         [](std::string& bytes) { index_file_editing::setTemporalOffset(bytes, 3, 2); },
         {"ERROR: E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_TEMPORAL_OFFSET index temporal offset is incorrect, "
          "expected '-2', actual '2'"}},
        {"D-10: IndexDuration 1000", d10, [](std::string& bytes) { index_file_editing::setIndexDuration(bytes, 1000); },
         {"ERROR: E_MXF_INDEX_CONSISTENT incorrect indexDuration"}},
    };
    // The unedited bytes take the same path through writeCopy and the check, so a row's findings
    // can be put down to its edit.
    std::vector<std::string> const mpeg2Findings = findingLines(writeCopy("C0012.MXF", mpeg2));
    std::vector<std::string> const d10Findings = findingLines(writeCopy("C0013.MXF", d10));
    EXPECT_EQ(indexLines(mpeg2Findings), std::vector<std::string>{}) << joined(mpeg2Findings);
    EXPECT_EQ(indexLines(d10Findings), std::vector<std::string>{}) << joined(d10Findings);
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        std::string copy = row.original;
        row.edit(copy);
        // An edit that writes the value already there would leave the copy equal to the original,
        // and the row would test nothing.
        ASSERT_NE(copy, row.original);
        std::vector<std::string> const findings = findingLines(writeCopy("C0014.MXF", copy));
        // Whole vectors are compared, so an extra, repeated or reordered finding fails the row
        // too.
        EXPECT_EQ(indexLines(findings), row.added) << joined(findings);
    }
}
