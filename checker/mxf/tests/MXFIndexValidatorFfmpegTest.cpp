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

std::string readFile(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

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
        std::string const bytes = readFile(klvmxf_testing::writeFfmpegFile(folder, "C0001.MXF", row.arguments));
        std::vector<std::int64_t> listed;
        for (index_file_editing::KLVItem const& item : index_file_editing::listKLV(bytes))
            if (index_file_editing::isRecordedElement(item.key))
                listed.push_back(static_cast<std::int64_t>(item.keyPosition));

        Harness harness;
        harness.run(bytes);
        std::vector<std::int64_t> recorded;
        ElementRecords const& elements = harness.validator->elements();
        for (auto cursor = elements.begin(); !elements.atEnd(cursor); elements.advance(cursor))
            recorded.push_back(elements.at(cursor).position);
        EXPECT_GT(listed.size(), 20u);
        EXPECT_EQ(recorded, listed);
    }
}
