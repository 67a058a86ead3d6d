// The developer tool over an ffmpeg x264 long-GOP High 4:2:2 1080p25 file (16 pictures, GOPs of 12
// with two B pictures between anchors): the AVC pictures are parsed, and the index entries they
// imply are compared with the VBE index that ffmpeg wrote.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf_testing/Ffmpeg.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

Bytes readBytes(fs::path const& path)
{
    const std::string bytes = klvmxf_testing::readFile(path);
    return Bytes(bytes.begin(), bytes.end());
}

// The tool's report lines for one file, with the stream position after " @ " left out.
std::vector<std::string> toolFindings(fs::path const& file, fs::path const& output)
{
    std::string const command =
        std::string(VANTREL_MXF_VALIDATE) + " '" + file.string() + "' > '" + output.string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::vector<std::string> lines;
    std::ifstream in(output);
    for (std::string line; std::getline(in, line);) {
        auto const at = line.find(" @ ");
        auto const comma = at == std::string::npos ? std::string::npos : line.find(", ", at);
        if (comma != std::string::npos) {
            std::string code = line.substr(0, at);
            code.erase(code.find_last_not_of(' ') + 1);
            line = code + ": " + line.substr(comma + 2);
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> containing(std::vector<std::string> const& lines, std::string const& part)
{
    std::vector<std::string> result;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(result),
                 [&](std::string const& line) { return line.find(part) != std::string::npos; });
    return result;
}

// Sets the TemporalOffset of entry `entry` of every index table segment's IndexEntryArray (local
// tag 3F0A: count and entry length, 4 bytes each, then the entries, TemporalOffset first).
int setTemporalOffset(Bytes& file, std::size_t entry, signed char value)
{
    static unsigned char const SEGMENT_KEY[] = {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x53, 0x01, 0x01,
                                                0x0d, 0x01, 0x02, 0x01, 0x01, 0x10, 0x01, 0x00};
    auto be = [&](std::size_t at, std::size_t n) {
        std::size_t v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v = (v << 8) | file.at(at + i);
        return v;
    };
    int changed = 0;
    for (auto it = file.begin(); (it = std::search(it, file.end(), std::begin(SEGMENT_KEY), std::end(SEGMENT_KEY))) !=
                                 file.end();
         ++it) {
        std::size_t at = static_cast<std::size_t>(it - file.begin()) + 16;
        std::size_t length = file.at(at);
        if (length & 0x80) {
            std::size_t const octets = length & 0x7F;
            length = be(at + 1, octets);
            at += octets;
        }
        ++at;
        for (std::size_t item = at; item + 4 <= at + length;) {
            std::size_t const tag = be(item, 2);
            std::size_t const itemLength = be(item + 2, 2);
            if (tag == 0x3F0A && be(item + 4, 4) > entry) {
                file.at(item + 12 + entry * be(item + 8, 4)) = static_cast<unsigned char>(value);
                ++changed;
            }
            item += 4 + itemLength;
        }
    }
    return changed;
}

TEST(AVCIndexTool, LongGOPEntriesAgainstFfmpegIndex)
{
    klvmxf_testing::TemporaryFolder const folder;
    auto const file = klvmxf_testing::writeFfmpegFile(
        folder, "avc-lgop.mxf",
        "-f lavfi -i smptehdbars=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.64 -c:v libx264 "
        "-pix_fmt yuv422p -profile:v high422 -g 12 -bf 2 -c:a pcm_s16le -f mxf");
    auto const findings = toolFindings(file, folder.path() / "original.txt");
    ASSERT_FALSE(findings.empty());
    EXPECT_EQ(findings.back(), "END");
    EXPECT_TRUE(containing(findings, "error parsing AVC bitstream").empty());

    // ffmpeg writes TemporalOffset 0 for every AVC picture and leaves the reference bit of the
    // referenced B pictures (x264's B pyramid) clear; the key frame offsets and the other flags agree.
    std::vector<std::string> const indexEntries = containing(findings, "_INCORRECT_INDEX_ENTRY_");
    EXPECT_EQ(indexEntries,
              (std::vector<std::string>{
                  "ERROR: E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_TEMPORAL_OFFSET: index temporal offset is incorrect, "
                  "expected '1', actual '0'",
                  "WARN: E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_FLAGS: index entry flags are incorrect, expected '37', "
                  "actual '33'",
                  "ERROR: E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_TEMPORAL_OFFSET: index temporal offset is incorrect, "
                  "expected '-2', actual '0'",
                  "ERROR: E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_TEMPORAL_OFFSET: index temporal offset is incorrect, "
                  "expected '-1', actual '0'",
              }));

    // One TemporalOffset changed, in every copy of the index: one finding more, for its new pair.
    Bytes bytes = readBytes(file);
    ASSERT_GT(setTemporalOffset(bytes, 1, 5), 0);
    auto const changedFile = folder.path() / "changed.mxf";
    std::ofstream(changedFile, std::ios::binary).write(reinterpret_cast<char const*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
    auto const changedFindings = toolFindings(changedFile, folder.path() / "changed.txt");
    std::vector<std::string> added;
    for (std::string const& line : changedFindings)
        if (line.rfind("INFO: ", 0) != 0 && std::find(findings.begin(), findings.end(), line) == findings.end())
            added.push_back(line);
    EXPECT_EQ(added, (std::vector<std::string>{"ERROR: E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_TEMPORAL_OFFSET: index "
                                               "temporal offset is incorrect, expected '1', actual '5'"}));
}

} // namespace
