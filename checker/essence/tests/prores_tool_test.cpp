// ProRes 422 HQ files that ffmpeg writes, through the developer tool. ffmpeg keys its ProRes elements
// 15.01.17.00, which the validator passes on unparsed; the copies here carry the ProRes element key
// 15.C1.17.00, so that every frame is walked.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf_testing/Ffmpeg.h>

#include "ToolRun.h"

namespace prores_tool_test {

using essence_test::ToolRun;
using essence_test::runTool;
using Lines = std::vector<std::string>;

std::string const HQ = "-f lavfi -i smptehdbars=size=1920x1080:rate=25 -t 0.12 -c:v prores -profile:v 3";

std::string const FFMPEG_KEY("\x06\x0e\x2b\x34\x01\x02\x01\x01\x0d\x01\x03\x01\x15\x01\x17\x00", 16);
std::string const PRORES_KEY("\x06\x0e\x2b\x34\x01\x02\x01\x01\x0d\x01\x03\x01\x15\xc1\x17\x00", 16);
std::string const CDCI_DESCRIPTOR("\x06\x0e\x2b\x34\x02\x53\x01\x01\x0d\x01\x01\x01\x01\x01\x28\x00", 16);

// Replaces every `from` by `to`; returns how many.
std::size_t replaceAll(std::string& bytes, std::string const& from, std::string const& to)
{
    std::size_t count = 0;
    for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size())) {
        bytes.replace(at, from.size(), to);
        ++count;
    }
    return count;
}

// Overwrites the value of the item with static tag `tag` in every CDCI descriptor; returns how many.
std::size_t patchDescriptor(std::string& bytes, unsigned tag, std::string const& value)
{
    std::size_t count = 0;
    for (std::size_t at = bytes.find(CDCI_DESCRIPTOR); at != std::string::npos;
         at = bytes.find(CDCI_DESCRIPTOR, at + 1)) {
        std::size_t p = at + 16;
        auto const first = static_cast<unsigned char>(bytes.at(p++));
        std::size_t length = first;
        if ((first & 0x80) != 0) {
            length = 0;
            for (unsigned i = 0; i < (first & 0x7Fu); ++i)
                length = length << 8 | static_cast<unsigned char>(bytes.at(p++));
        }
        std::size_t const end = p + length;
        while (p + 4 <= end) {
            unsigned const itemTag = static_cast<unsigned char>(bytes[p]) << 8 | static_cast<unsigned char>(bytes[p + 1]);
            std::size_t const itemLength =
                static_cast<unsigned char>(bytes[p + 2]) << 8 | static_cast<unsigned char>(bytes[p + 3]);
            if (itemTag == tag && itemLength == value.size()) {
                bytes.replace(p + 4, value.size(), value);
                ++count;
            }
            p += 4 + itemLength;
        }
    }
    return count;
}

std::filesystem::path writeCopy(std::filesystem::path const& path, std::string const& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The lines of the tool's ProRes findings.
Lines proresFindings(ToolRun const& run)
{
    Lines result;
    std::copy_if(run.lines.begin(), run.lines.end(), std::back_inserter(result),
                 [](std::string const& line) { return line.find("_PRORES_") != std::string::npos; });
    return result;
}

bool ends(ToolRun const& run) { return run.status == 0 && !run.lines.empty() && run.lines.back() == "END"; }

std::string joined(Lines const& lines)
{
    std::string text;
    for (std::string const& line : lines)
        text += line + "\n";
    return text;
}

TEST(ProResTool, FfmpegHQAndKeyedCopies)
{
    klvmxf_testing::TemporaryFolder folder;
    std::filesystem::path const written = klvmxf_testing::writeFfmpegFile(folder, "hq.mxf", HQ);
    ToolRun const asWritten = runTool(written);
    SCOPED_TRACE(joined(asWritten.lines));
    EXPECT_TRUE(ends(asWritten));
    EXPECT_EQ(proresFindings(asWritten), Lines{});

    std::string bytes = klvmxf_testing::readFile(written);
    ASSERT_EQ(replaceAll(bytes, FFMPEG_KEY, PRORES_KEY), 3u);
    ToolRun const keyed = runTool(writeCopy(folder.path() / "keyed.mxf", bytes));
    EXPECT_TRUE(ends(keyed));
    EXPECT_EQ(proresFindings(keyed), Lines{}) << joined(keyed.lines);

    // The frames are walked: a broken frame identifier in each is one finding.
    ASSERT_EQ(replaceAll(bytes, "icpf", "icpx"), 3u);
    Lines const broken = proresFindings(runTool(writeCopy(folder.path() / "broken.mxf", bytes)));
    ASSERT_EQ(broken.size(), 1u) << joined(broken);
    EXPECT_NE(broken[0].find("ERROR: E_MOVVALIDATOR_PRORES_BITSTREAM_ERROR"), std::string::npos);
    EXPECT_NE(broken[0].find(", error parsing ProRes bitstream: assertion failure: valid ProRes frame_identifier"),
              std::string::npos);
}

// ffmpeg codes interlaced frames but describes a full-frame picture; with a field layout and field
// height patched in, the frames match the metadata.
TEST(ProResTool, FfmpegInterlacedHQAgainstFrameLayout)
{
    klvmxf_testing::TemporaryFolder folder;
    std::string bytes = klvmxf_testing::readFile(klvmxf_testing::writeFfmpegFile(folder, "i.mxf", HQ + " -flags +ildct"));
    ASSERT_EQ(replaceAll(bytes, FFMPEG_KEY, PRORES_KEY), 3u);
    ToolRun const asWritten = runTool(writeCopy(folder.path() / "keyed.mxf", bytes));
    EXPECT_TRUE(ends(asWritten));
    Lines const findings = proresFindings(asWritten);
    ASSERT_EQ(findings.size(), 1u) << joined(asWritten.lines);
    EXPECT_NE(findings[0].find("WARN: E_MOVVALIDATOR_INCONSISTENT_PRORES_BITSTREAM_METADATA"), std::string::npos);
    EXPECT_NE(findings[0].find(", interlace_mode inconsistent with movie metadata PictureDescriptor.FrameLayout"),
              std::string::npos);

    ASSERT_EQ(patchDescriptor(bytes, 0x320C, std::string("\x01", 1)), 1u);
    ASSERT_EQ(patchDescriptor(bytes, 0x3208, std::string("\x00\x00\x02\x1c", 4)), 1u);
    ToolRun const fields = runTool(writeCopy(folder.path() / "fields.mxf", bytes));
    EXPECT_TRUE(ends(fields));
    EXPECT_EQ(proresFindings(fields), Lines{}) << joined(fields.lines);
}

} // namespace prores_tool_test
