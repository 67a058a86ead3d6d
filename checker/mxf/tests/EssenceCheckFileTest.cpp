// ffmpeg's MPEG-2 HD files with eight mono 24-bit PCM tracks through the whole check: the essence
// and audio findings they get, and what a copy with one sound element renumbered adds.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf_testing/Ffmpeg.h>
#include <testing/CheckFileLines.h>

namespace essence_check_file_test {
namespace {

// Generates MPEG-2 files with ffmpeg, runs the complete file check on them and searches the
// resulting lines for essence and audio findings. The argument string built here differs between
// the tests just in the frame rate. The first test expects no such finding, then patches one sound
// key in a copy and expects exactly the two findings that change causes. The second repeats the
// clean check at a fractional rate. At 25 frames per second the 0.2 seconds give five frames,
// enough for the patch in the third edit unit.
std::string mpeg2HDArguments(const std::string& rate)
{
    std::string arguments = "-f lavfi -i testsrc=size=1920x1080:rate=" + rate +
                            " -f lavfi -i sine=sample_rate=48000 -t 0.2 -c:v mpeg2video -pix_fmt yuv422p -b:v 50M "
                            "-c:a pcm_s24le -map 0:v ";
    // Maps the one sine input eight times, which gives eight separate mono tracks.
    for (int track = 0; track < 8; ++track)
        arguments += "-map 1:a ";
    return arguments + "-signal_standard smpte274m -f mxf";
}

std::vector<std::string> checkFile(const std::filesystem::path& path)
{
    return vantrel_testing::checkFileLines(path.string());
}

int mentions(const std::vector<std::string>& lines, const std::string& text)
{
    // Counts lines that contain the text, not occurrences, so a line naming it twice counts once.
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    }));
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The texts of the essence and audio validators.
const char* const ESSENCE_AND_AUDIO[] = {
    "inconsistent Track.trackNumber and GC essence key",
    "incorrect number of essence elements",
    "incorrect essence element key",
    "duplicate Track.trackNumber",
    "unexpected picture size",
    "more audio elements than audio tracks",
    "calculated sample size for audio element is 0",
    "audio element doesn't contain a whole number of samples",
    "audio element contains a different number of samples",
    "potential audio video sync error detected",
};

// Writes a copy whose second sound element of the third edit unit (key 16.08.03.01) is numbered 07.
void copyRenumbered(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::string bytes = klvmxf_testing::readFile(from);
    const std::string key("\x06\x0e\x2b\x34\x01\x02\x01\x01\x0d\x01\x03\x01\x16\x08\x03\x01", 16);
    std::size_t at = 0;
    for (int unit = 0; unit < 3; ++unit) {
        // Searching from at + 1 steps past the previous match; after three rounds the offset is
        // that of the third occurrence.
        at = bytes.find(key, at + 1);
        ASSERT_NE(at, std::string::npos);
    }
    // Overwrites the last of the key's 16 bytes in place, so the file keeps its length and its
    // offsets stay valid.
    bytes[at + 15] = 0x07;
    // The temporary stream is closed at the end of this statement, so the copy is complete before
    // it is checked.
    std::ofstream(to, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(EssenceCheckFile, MPEG2HDWithEightPCMTracksAndARenumberedSoundElement)
{
    klvmxf_testing::TemporaryFolder folder;
    const std::filesystem::path path = klvmxf_testing::writeFfmpegFile(folder, "C0001.MXF", mpeg2HDArguments("25"));
    const std::vector<std::string> lines = checkFile(path);
    SCOPED_TRACE(joined(lines));
    // Needed before the zero counts below, which a check that broke off early would also satisfy.
    ASSERT_GE(mentions(lines, "Validation complete"), 1);
    for (const char* text : ESSENCE_AND_AUDIO)
        EXPECT_EQ(mentions(lines, text), 0) << text;

    const std::filesystem::path renumbered = folder.path() / "C0002.MXF";
    copyRenumbered(path, renumbered);
    const std::vector<std::string> after = checkFile(renumbered);
    SCOPED_TRACE(joined(after));
    EXPECT_EQ(mentions(after, "incorrect essence element key - 06.0E.2B.34.01.02.01.01.0D.01.03.01.16.08.03.07"), 1);
    EXPECT_EQ(mentions(after, "inconsistent Track.trackNumber and GC essence key"), 1);
    int others = 0;
    for (const char* text : ESSENCE_AND_AUDIO)
        others += mentions(after, text);
    // Both expected findings match one entry of the list each, so a sum of 2 means that no other
    // listed finding appeared.
    EXPECT_EQ(others, 2);
}

TEST(EssenceCheckFile, PCMAt30000Over1001AlternatesSampleCountsWithoutASyncFinding)
{
    klvmxf_testing::TemporaryFolder folder;
    // At this rate a frame lasts 48000 * 1001 / 30000 = 1601.6 samples, so whole sample counts
    // must differ between frames: five frames hold 8008 samples, as three of 1602 and two of 1601.
    const std::filesystem::path path =
        klvmxf_testing::writeFfmpegFile(folder, "C0001.MXF", mpeg2HDArguments("30000/1001"));
    const std::vector<std::string> lines = checkFile(path);
    SCOPED_TRACE(joined(lines));
    ASSERT_GE(mentions(lines, "Validation complete"), 1);
    for (const char* text : ESSENCE_AND_AUDIO)
        EXPECT_EQ(mentions(lines, text), 0) << text;
}

} // namespace
} // namespace essence_check_file_test
