// A clip this system records and presents passes its own check: an MPEG-2 HD 4:2:2 stream recorded
// onto a volume by the writer's tools, the clip file read whole through the reader API, saved and
// checked.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <OSKOCOREAPI/OSKOReaderAPI.h>
#include <klvmxf_testing/Ffmpeg.h>
#include <util/error_code.h>

#include "recorded_volume.h"
#include "run_test_support.h"

namespace {

namespace fs = std::filesystem;
using run_testing::EnglishLanguage;
using run_testing::RecordingCallback;

} // namespace

// The result is OK with the file's description as its one finding, no detail line is an error (the
// clip's real-time metadata agrees with its NRT metadata: time codes and body UMIDs), and the one
// warning is the recording format's own: the descriptor's ConstantBFrames 0 beside ffmpeg's regular
// B pictures.
TEST(ClipRoundTrip, TheRecordedClipFilePassesTheCheck)
{
    klvmxf_testing::TemporaryFolder folder;
    const std::string log = clip_reader_test::recordClipVolume(folder, clip_reader_test::recordingSource(false));
    const fs::path root = folder.path() / "vol";
    ASSERT_TRUE(fs::exists(root / "KESTO" / "CLPR" / "C0001" / "C0001R01.BIM")) << log;

    const std::string clip = clip_reader_test::readViewFile(root, L"/Clip/C0001.MXF");
    ASSERT_FALSE(clip.empty());
    const fs::path saved = folder.path() / "C0001.MXF";
    std::ofstream(saved, std::ios::binary).write(clip.data(), static_cast<std::streamsize>(clip.size()));

    EnglishLanguage english;
    RecordingCallback caller;
    tamo::vantrel::VantrelImpl checker("");
    checker.setCallback(&caller);
    EXPECT_EQ(checker.checkFile(saved.string().c_str(), tamo::vantrel::CheckOptions{}),
              tamo::vantrel::CheckResult::OK);

    std::string report;
    for (const auto& m : caller.messages)
        report += "message " + std::to_string(m.level) + " " + util::to_string(m.code) + " " + m.text + "\n";
    for (const std::string& line : caller.lines)
        report += "line " + line + "\n";
    SCOPED_TRACE(report);
    ASSERT_EQ(caller.messages.size(), 1u);
    EXPECT_EQ(caller.messages[0].text, "1920x1080 4:2:2 MPEG2HD 50i LPCM 8ch SegmentedBody");
    std::vector<std::string> warnings;
    for (const std::string& line : caller.lines) {
        EXPECT_NE(line.rfind("ERROR: ", 0), 0u) << line;
        if (line.rfind("WARN: ", 0) == 0)
            warnings.push_back(line.substr(line.find(", ") + 2));
    }
    EXPECT_EQ(warnings,
              std::vector<std::string>{"MPEGDescriptor.ConstantBFrames (false) inconsistent with bitstream (true)"});
}
