// Tests of the index validator over files that ffmpeg writes: every recorded element position
// against an independent KLV listing.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include <klvmxf_testing/Ffmpeg.h>

#include "IndexFileEditing.h"
#include "IndexValidatorTestSupport.h"

using namespace index_validator_testing;

namespace {

using klvmxf_testing::readFile;

} // namespace

// The same bytes are taken through two separate paths: a plain KLV listing filtered to essence
// elements, and the validator's own records. Both lists hold the position of the key, so they must
// agree in number, order and value.
TEST(MXFIndexValidatorFfmpeg, EveryRecordedElementIsAKeyOfTheKLVListing)
{
    struct Row {
        char const* name;
        std::string arguments;
    };
    Row const rows[] = {
        {"D-10", klvmxf_testing::d10Arguments("0.4")},
        {"MPEG-2 HD long GOP",
         "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.6 "
         "-c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M -bufsize 17825792 "
         "-g 12 -bf 2 -flags +ildct+ilme -top 1 -c:a pcm_s24le -map 0:v -map 1:a -map 1:a "
         "-signal_standard smpte274m -f mxf"},
    };
    klvmxf_testing::TemporaryFolder folder;
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // Both rows use one file name in one folder, so the content is held in memory before the
        // next row writes its file.
        std::string const bytes = readFile(klvmxf_testing::writeFfmpegFile(folder, "C0001.MXF", row.arguments));
        std::vector<std::int64_t> listed;
        for (index_file_editing::KLVItem const& item : index_file_editing::listKLV(bytes))
            if (index_file_editing::isRecordedElement(item.key))
                listed.push_back(static_cast<std::int64_t>(item.keyPosition));

        Harness harness;
        harness.run(bytes);
        std::vector<std::int64_t> recorded;
        ElementRecords const& elements = harness.validator->elements();
        // The records are walked with a cursor that the container itself advances and tests for
        // the end; the cursor is passed back to at() to read a record.
        for (auto cursor = elements.begin(); !elements.atEnd(cursor); elements.advance(cursor))
            recorded.push_back(elements.at(cursor).position);
        // Two empty lists would agree as well, so this makes sure that there was something to
        // compare.
        EXPECT_GT(listed.size(), 20u);
        EXPECT_EQ(recorded, listed);
    }
}

TEST(MXFIndexValidatorFfmpeg, IndexPlacementOfAVCFiles)
{
    struct Row {
        char const* name;
        char const* arguments;
        // The complete list of index findings, not a selection: an empty list demands that the
        // index passes without remark.
        std::vector<std::string> findings;
    };
    Row const rows[] = {
        {"x264 long GOP 1080p25, index only in the footer",
         "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.6 "
         "-c:v libx264 -pix_fmt yuv420p -g 12 -bf 2 -c:a pcm_s24le -f mxf",
         {"expected full index in body partition packs"}},
        {"AVC-Intra 100, CBE index in the header",
         "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.08 "
         "-c:v libx264 -pix_fmt yuv422p10le -x264-params avcintra-class=100:interlaced=1 -c:a pcm_s24le -f mxf",
         {}},
        {"DV25", "-f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.2 "
                 "-c:v dvvideo -pix_fmt yuv420p -flags +ilme+ildct -c:a pcm_s16le -f mxf",
         {}},
    };
    klvmxf_testing::TemporaryFolder folder;
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        Harness harness;
        harness.run(readFile(klvmxf_testing::writeFfmpegFile(folder, "C0001.MXF", row.arguments)));
        // An empty failure text means that the run was not ended by an exception. Without this
        // check an early end could pass for a file with no findings.
        EXPECT_EQ(harness.failure, "");
        EXPECT_EQ(harness.indexFindingList(), row.findings) << harness.recorder->all();
    }
}
