// ffmpeg's DNxHD files and Blem fixture files through the developer tool: what the VC-3 and Blem
// validators of the chain find in them.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf_testing/Ffmpeg.h>

#include "BlemFrames.h"
#include "EssenceValidatorTestSupport.h"
#include "ToolRun.h"

namespace vc3blem_tool_test {

using essence_test::ToolRun;
using essence_test::runTool;
using Lines = std::vector<std::string>;

// Counts lines, not matches: a line that holds the text twice counts once.
long occurrences(Lines const& lines, std::string const& text)
{
    return std::count_if(lines.begin(), lines.end(),
                         [&](std::string const& line) { return line.find(text) != std::string::npos; });
}

std::string joined(Lines const& lines)
{
    std::string text;
    for (std::string const& line : lines)
        text += line + "\n";
    return text;
}

std::string dnxhdArguments(std::string const& flags)
{
    // 0.08 seconds at 25 frames a second is two frames, the least the test needs to damage the
    // second and keep the first intact.
    return "-f lavfi -i testsrc=size=1920x1080:rate=25 -t 0.08 -c:v dnxhd -b:v 120M -pix_fmt yuv422p " + flags +
           " -f mxf";
}

// The value offsets of the file's frame-wrapped VC-3 elements (key, then a BER length).
std::vector<std::size_t> vc3Elements(std::string const& bytes)
{
    // The explicit length keeps the final zero byte, at which a plain C string would end.
    std::string const key("\x06\x0e\x2b\x34\x01\x02\x01\x01\x0d\x01\x03\x01\x15\x01\x0c\x00", 16);
    std::vector<std::size_t> values;
    for (std::size_t at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + 1)) {
        auto const first = static_cast<unsigned char>(bytes.at(at + 16));
        // A first length octet below 0x80 is the whole length, so the value starts at key + 17.
        // Otherwise its low seven bits count further octets: 0x83 puts the value at key + 20.
        values.push_back(at + 17 + (first & 0x80 ? (first & 0x7F) : 0));
    }
    return values;
}

TEST(VC3Tool, FfmpegDNxHDFramesAgreeWithTheirCompressionID)
{
    klvmxf_testing::TemporaryFolder folder;
    struct Case {
        char const* name;
        std::string arguments;
    } const cases[] = {
        {"p1237.mxf", dnxhdArguments("")},
        {"i1242.mxf", dnxhdArguments("-flags +ildct")},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const path = klvmxf_testing::writeFfmpegFile(folder, c.name, c.arguments);
        ToolRun const run = runTool(path);
        // Fatal checks, because without a complete run the zero counts below would pass for the
        // wrong reason.
        ASSERT_EQ(run.status, 0);
        ASSERT_EQ(occurrences(run.lines, "END"), 1) << joined(run.lines);
        EXPECT_EQ(occurrences(run.lines, "error parsing VC3 bitstream"), 0) << joined(run.lines);
        EXPECT_EQ(occurrences(run.lines, "unsupported VC3 bitstream version"), 0);
        EXPECT_EQ(occurrences(run.lines, "inconsistent pictureEssenceCoding and VC3 Compression ID"), 0);
        // ffmpeg stores 1088 (544 a field) lines; the streams code 1080 (540).
        EXPECT_EQ(occurrences(run.lines, "ALPF inconsistent with header metadata PictureDescriptor.StoredHeight"), 1)
            << joined(run.lines);

        // Compression ID 1236 in the second frame.
        std::string bytes = klvmxf_testing::readFile(path);
        auto const elements = vc3Elements(bytes);
        ASSERT_GE(elements.size(), 2u);
        // Bytes 42 and 43 are the low half of the big-endian ID at 40, and 0x04D4 is 1236.
        // Overwriting in place keeps every length and offset in the file valid.
        bytes[elements[1] + 42] = 0x04;
        bytes[elements[1] + 43] = char(0xD4);
        auto const changed = folder.path() / (std::string("1236-") + c.name);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the tool opens it.
        std::ofstream(changed, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        ToolRun const broken = runTool(changed);
        EXPECT_EQ(occurrences(broken.lines, "error parsing VC3 bitstream for frame 1: assertion failure: supported "
                                            "VC3 profile and level"),
                  1)
            << joined(broken.lines);
        // Frames count from 0, so the one error names the second frame and the first still parses;
        // the END line shows that the tool carried on to the end of the file.
        EXPECT_EQ(occurrences(broken.lines, "error parsing VC3 bitstream"), 1);
        EXPECT_EQ(occurrences(broken.lines, "END"), 1);
    }
}

// A Blem file: a 1920x1080 10-bit 4:2:2 picture of the given layout in a frame-wrapped MPEG
// container, its coding and MPEG-4 sub-descriptor, and one element per frame.
std::string blemFile(std::vector<std::vector<std::uint8_t>> const& frames, bool interlaced)
{
    essence_testing::ModelSpec spec;
    spec.picture.container = MPEG_ES_FRAME_WRAP;
    spec.picture.frameLayout = interlaced ? 1 : 0;
    // For an interlaced layout the height is that of one field.
    spec.picture.displayHeight = interlaced ? 540 : 1080;
    spec.picture.componentDepth = 10;
    essence_testing::Model model(spec);
    auto const storage = model.preface->getContentStorage();
    // Relies on the model's layout: the source package at index 1, with a multiple descriptor
    // whose first sub-descriptor is the picture. The casts give null if that changes.
    auto const source = std::dynamic_pointer_cast<SourcePackage>(storage->getPackageAt(1));
    auto const multiple = std::dynamic_pointer_cast<MultipleDescriptor>(source->getDescriptor());
    auto const picture = std::dynamic_pointer_cast<CDCIPictureDescriptor>(multiple->getSubDescriptorAt(0));
    picture->setPictureEssenceCoding(MPEG4_SIMPLE_STUDIO_PROFILE_L2);
    picture->setStoredWidth(1920);
    picture->setDisplayWidth(1920);
    auto const sub = std::make_shared<MPEG4VideoSubDescriptor>();
    MXFUID uid;
    uid.bytes[0] = 0x5F;
    uid.bytes[15] = 1;
    sub->setInstanceUID(uid);
    sub->setProfileAndLevel(0xE2);
    // 65536 bytes * 8 bits * 25 frames = 13107200, which is where the expected frame size of 65536
    // in the test below comes from.
    sub->setBitRate(13107200);
    picture->addGenericSubDescriptor(sub);
    model.objects.push_back(sub);

    std::vector<klvmxf_testing::MXFFixtureContentPackage> packages;
    for (auto const& frame : frames) {
        klvmxf_testing::MXFFixtureContentPackage package;
        package.elements.push_back({MPEG_FRAME_WRAP_ELEMENT, frame});
        packages.push_back(package);
    }
    return model.file(packages);
}

// Runs the tool on the bytes and returns the text of its Blem findings in output order. The run
// checks are not fatal, so the list comes back even when they fail.
Lines blemFindings(std::string const& name, std::string const& bytes)
{
    klvmxf_testing::TemporaryFolder folder;
    auto const path = folder.path() / name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    ToolRun const run = runTool(path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(occurrences(run.lines, "END"), 1) << joined(run.lines);
    Lines blem;
    // Keeps lines with a Blem code and cuts them after the first comma and space only, so commas
    // inside the finding's own text survive.
    for (std::string const& line : run.lines)
        if (line.find("_BLEM_") != std::string::npos)
            blem.push_back(line.substr(line.find(", ") + 2));
    return blem;
}

TEST(BlemTool, FixtureFramesAreScannedAgainstTheirHeaderMetadata)
{
    using essence_test::blemFrame;
    using essence_test::Layer;
    // Built by blemFrame with two fields of 32768 bytes each, 65536 in all.
    Layer interlaced;
    interlaced.progressive = false;
    auto unequal = blemFrame(interlaced);
    // Four more bytes lengthen only the second field: 32768 + 32772 = 65540, which breaks both the
    // expected frame size and the equality of the fields.
    unequal.resize(unequal.size() + 4);
    Layer noRate;
    noRate.frameRateCode = 0;

    EXPECT_EQ(blemFindings("good.mxf", blemFile({blemFrame(), blemFrame()}, false)), Lines{});
    // Slices in the order 0, 2, 1 break the macroblock numbering in frame 0; the good frame after
    // it must add nothing.
    EXPECT_EQ(blemFindings("slices.mxf", blemFile({blemFrame({}, {0, 2, 1}), blemFrame()}, false)),
              Lines{"error parsing Blem bitstream for frame 0: assertion failure: correct macroblock number"});
    // The good frame comes first and the unequal one twice, so each of the two findings must
    // appear once despite the repeat.
    EXPECT_EQ(blemFindings("fields.mxf", blemFile({blemFrame(interlaced), unequal, unequal}, true)),
              (Lines{"unexpected Blem frame size, expected 65536, actual 65540",
                     "Blem odd and even fields are not the same size, first 32768, second 32772"}));
    // Both frames carry the code 0, yet the mismatch with the track's edit rate is reported a
    // single time.
    EXPECT_EQ(blemFindings("rate.mxf", blemFile({blemFrame(noRate), blemFrame(noRate)}, false)),
              Lines{"frame_rate_code inconsistent with header metadata TimelineTrack.EditRate"});
}

} // namespace vc3blem_tool_test
