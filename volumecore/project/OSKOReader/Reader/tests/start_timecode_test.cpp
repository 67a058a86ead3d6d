// A source's start time code through the rewrap, the recording and the read-only view: an ffmpeg
// file made with -timecode 10:00:00:00 gives a stream, a recorded clip and a synthesised clip file
// that all start at 10:00:00:00.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <OSKOCOREAPI/OSKOReaderAPI.h>
#include <klvmxf_testing/Ffmpeg.h>

#include "recorded_volume.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kTenOClock = 10ull * 3600 * 25; // frames at 25 a second

// The StartTimecode items of every timecode component in the header partition of an MXF file.
std::vector<std::uint64_t> startTimecodes(const std::string& file)
{
    static const unsigned char kComponent[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                                 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x14, 0x00};
    std::vector<std::uint64_t> starts;
    const std::string header = file.substr(0, 1 << 16);
    for (std::size_t at = header.find(std::string(reinterpret_cast<const char*>(kComponent), 16));
         at != std::string::npos; at = header.find(std::string(reinterpret_cast<const char*>(kComponent), 16), at + 16)) {
        std::size_t item = at + 16;
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(header.at(i)); };
        std::uint64_t length = byte(item);
        std::size_t lengthBytes = 1;
        if (length & 0x80) {
            lengthBytes += length & 0x7F;
            length = 0;
            for (std::size_t i = 1; i < lengthBytes; ++i)
                length = length << 8 | byte(item + i);
        }
        item += lengthBytes;
        const std::size_t end = std::min(header.size(), item + length);
        while (item + 4 <= end) {
            const unsigned tag = byte(item) << 8 | byte(item + 1);
            const std::size_t size = byte(item + 2) << 8 | byte(item + 3);
            if (tag == 0x1501 && size == 8 && item + 12 <= end) {
                std::uint64_t value = 0;
                for (std::size_t i = 0; i < 8; ++i)
                    value = value << 8 | byte(item + 4 + i);
                starts.push_back(value);
            }
            item += 4 + size;
        }
    }
    return starts;
}

} // namespace

TEST(StartTimecode, TheSourcesStartTimeCodeBeginsTheStreamTheRecordingAndTheClipFile)
{
    klvmxf_testing::TemporaryFolder folder;
    const std::string log = clip_reader_test::recordClipVolume(
        folder, clip_reader_test::recordingSource(false) + " -timecode 10:00:00:00");
    const fs::path root = folder.path() / "vol";
    ASSERT_TRUE(fs::exists(root / "KESTO" / "CLPR" / "C0001" / "C0001M01.XML")) << log;

    const std::vector<std::uint64_t> stream = startTimecodes(vnt_run::vntRead((folder.path() / "source.rewrap.mxf").string()));
    ASSERT_FALSE(stream.empty());
    for (std::uint64_t start : stream)
        EXPECT_EQ(start, kTenOClock);

    // The first LTC change point: frame 0 at 10:00:00:00, its bytes frames, seconds, minutes, hours.
    const std::string nrt = vnt_run::vntRead((root / "KESTO" / "CLPR" / "C0001" / "C0001M01.XML").string());
    const std::size_t ltc = nrt.find("<LtcChange frameCount=\"0\"");
    ASSERT_NE(ltc, std::string::npos) << nrt;
    const std::string change = nrt.substr(ltc, nrt.find("/>", ltc) - ltc);
    EXPECT_NE(change.find("value=\"00000010\""), std::string::npos) << change;

    const std::vector<std::uint64_t> clip = startTimecodes(clip_reader_test::readViewFile(root, L"/Clip/C0001.MXF", 1 << 16));
    ASSERT_FALSE(clip.empty());
    for (std::uint64_t start : clip)
        EXPECT_EQ(start, kTenOClock);
}
