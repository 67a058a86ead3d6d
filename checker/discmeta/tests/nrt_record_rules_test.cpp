// The record rules of the NRT check on records built in place.
#include <discmeta/NonRealTimeMetaValidator.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <mxf/constants/ValidatorErrorCodes.h>
#include <util/assertion.h>

#include "nrt_check_test_support.h"

using namespace merid;
using nrt_testing::RecordingHandler;

namespace {

// Runs checkNrtRecordRules() on NonRealTimeMeta values filled in by hand, so no XML is parsed. A
// test starts from withDuration(), sets the members a rule looks at, wraps them with at() to give
// them a line, and compares the messages that findingsOf() collects. The line given to at()
// travels as a stream position and comes back as the line of a finding. Expected lists are in
// report order, which need not be the order in which a test fills the record. The last test calls
// two helper functions directly.
template <typename T>
Located<T> at(long line, T value)
{
    return Located<T>{std::move(value), std::streampos(std::streamoff(line))};
}

// Uses a new locator and handler per call, so findings of an earlier run cannot leak into the
// next. The texts are the result; a test that also needs lines or codes passes recorded, whose old
// content is replaced by the assignment.
std::vector<std::string> findingsOf(const NonRealTimeMeta& meta, RecordingHandler* recorded = nullptr)
{
    InputLocator locator;
    RecordingHandler handler(&locator);
    checkNrtRecordRules(meta, locator, &handler);
    if (recorded != nullptr)
        *recorded = handler;
    return handler.texts();
}

// Frame counts are compared with Duration, so a test has to choose it on purpose: 50 allows frames
// 0 to 49, and 0 allows none.
NonRealTimeMeta withDuration(std::uint32_t duration)
{
    NonRealTimeMeta meta;
    meta.duration = at<std::uint32_t>(2, duration);
    return meta;
}

TEST(NrtRecordRules, LengthLimitsPassAtTheLimitAndReportBeyond)
{
    // Values exactly at their limit give no finding: 127 bytes for the Creator name and 63 for the
    // Title usAscii.
    NonRealTimeMeta meta = withDuration(50);
    meta.creator = at(5, NonRealTimeMeta::Creator{std::string(127, 'c')});
    meta.title = at(6, NonRealTimeMeta::Title{{}, std::string(63, 't')});
    EXPECT_TRUE(findingsOf(meta).empty());

    // From here four members are one byte too long: 128, 64, 2048 and 32 against limits of 127,
    // 63, 2047 and 31.
    meta.creator->value.name = std::string(128, 'c');
    meta.title->value.usAscii = std::string(64, 't');
    meta.description = at(7, std::string(2048, 'd'));
    NonRealTimeMeta::Device device;
    // manufacturer and serialNo stay short, so modelName is the one Device member reported.
    device.manufacturer = std::string("m");
    device.serialNo = std::string("s");
    device.modelName = std::string(32, 'x');
    meta.device = at(8, device);
    RecordingHandler handler;
    const auto texts = findingsOf(meta, &handler);
    // Must hold before the lines below index up to texts[3].
    ASSERT_EQ(texts.size(), 4u);
    // Title is reported ahead of Creator although the test sets Creator first.
    EXPECT_EQ(texts[0], "Title usAscii must be less than or equal to 63 bytes. Length: 64 Value: '" +
                            std::string(64, 't') + "'");
    EXPECT_EQ(handler.findings[0].line, 6);
    EXPECT_EQ(texts[1], "Creator name must be less than or equal to 127 bytes. Length: 128 Value: '" +
                            std::string(128, 'c') + "'");
    EXPECT_EQ(handler.findings[1].code, E_XMLVALIDATOR_NRT_INVALID);
    // rfind with start position 0 matches a prefix only, so the 2048 characters of the value need
    // not be spelled out.
    EXPECT_EQ(texts[2].rfind("Description must be less than or equal to 2047 bytes. Length: 2048", 0), 0u);
    EXPECT_EQ(texts[3].rfind("Device modelName must be less than or equal to 31 bytes. Length: 32", 0), 0u);
}

TEST(NrtRecordRules, FrameCountsBelowDuration)
{
    NonRealTimeMeta meta = withDuration(50);
    // 49 is the last frame of a clip of 50 and passes. The second LtcChange gets 50, the first
    // number outside it.
    meta.keyFrame = at<std::uint32_t>(3, 49);
    meta.ltcChangeTable.value.entries = {at(10, NonRealTimeMeta::LtcChange{}), at(11, NonRealTimeMeta::LtcChange{})};
    meta.ltcChangeTable.value.entries[1].value.frameCount = 50;
    meta.ltcChangeTable.value.halfStep = true;
    // halfStep together with 2 sub-frames is reported as a conflict. Further down halfStep stays
    // true while subFrames goes back to 1, and the finding disappears, so 1 does not count as
    // using subFrames.
    meta.ltcChangeTable.value.subFrames = 2;
    RecordingHandler handler;
    EXPECT_EQ(findingsOf(meta, &handler),
              (std::vector<std::string>{"LtcChange frameCount: '50' not less than Duration value: '50'",
                                        "LtcChangeTable should not contain both halfStep and subFrames"}));
    EXPECT_EQ(handler.findings[0].line, 11);
    EXPECT_EQ(handler.findings[0].code, E_XMLVALIDATOR_NRT_REFERRAL_INTEGRITY);

    meta.keyFrame->value = 50;
    meta.ltcChangeTable.value.subFrames = 1;
    // Drops the entry that pointed at frame 50, which leaves the KeyFrame as the sole offender.
    meta.ltcChangeTable.value.entries.pop_back();
    EXPECT_EQ(findingsOf(meta), std::vector<std::string>{"KeyFrame frameCount: '50' not less than Duration value: '50'"});

    // Duration 0: every entry and every group (absent frameCount counts as 0) is reported.
    NonRealTimeMeta empty = withDuration(0);
    empty.bodyUmidWhoChangeTable = {at(4, NonRealTimeMeta::BodyUmidChange{})};
    NonRealTimeMeta::AcquisitionRecord record;
    record.groups = {at(9, NonRealTimeMeta::Group{})};
    empty.acquisitionRecord = at(8, record);
    // The Group is reported before the BodyUmidWhoChange, although the record receives them the
    // other way round.
    EXPECT_EQ(findingsOf(empty),
              (std::vector<std::string>{"AcquisitionRecord Group frameCount: '0' not less than Duration value: '0'",
                                        "BodyUmidWhoChange frameCount: '0' not less than Duration value: '0'"}));
}

TEST(NrtRecordRules, VideoFormatChannelRules)
{
    // A row gives the declared channel count, the number of VideoRecPort entries and whether frame
    // and layout exist. An absent count is treated as 1, so the first row lacks a frame, a port
    // and a layout and gets three findings. A count of 0 asks for none of them. A count of 2
    // agrees with its two ports, so just the unsupported number is reported.
    struct Case {
        boost::optional<std::uint16_t> numOfChannel;
        int ports;
        bool frameAndLayout;
        std::vector<std::string> expected;
    } cases[] = {
        {boost::none, 0, false,
         {"VideoFormat VideoFrame missing when number of video channels is 1",
          "VideoFormat numOfChannel inconsistent with VideoRecPort instances. numOfChannel: '1'. VideoRecPort "
          "instances: '0'",
          "VideoFormat VideoLayout missing when number of video channels is 1"}},
        {std::uint16_t(0), 0, false, {}},
        {std::uint16_t(1), 1, true, {}},
        {std::uint16_t(2), 2, true, {"VideoFormat numOfChannel unsupported number of video channels: '2'"}},
    };
    for (const Case& c : cases) {
        NonRealTimeMeta meta = withDuration(50);
        NonRealTimeMeta::VideoFormat format;
        format.numOfChannel = c.numOfChannel;
        for (int i = 0; i < c.ports; ++i)
            format.recPorts.push_back(at(20, NonRealTimeMeta::VideoRecPort{"SDTI", boost::none, boost::none}));
        if (c.frameAndLayout) {
            format.videoFrame = at(21, NonRealTimeMeta::VideoFrame{});
            // The codec text none passes the videoCodec rule, which lets the one-channel row with
            // a frame expect an empty list.
            format.videoFrame->value.videoCodec = "none";
            format.videoLayout = at(22, NonRealTimeMeta::VideoLayout{});
        }
        // at() takes its value by copy, so format must be complete by now; later changes to it
        // would not reach the record.
        meta.videoFormat = at(19, format);
        EXPECT_EQ(findingsOf(meta), c.expected);
    }
}

// Each enumerated attribute through its rule: an unknown text is reported with the rule's name,
// a known one passes ("all" is an eye but no angle; "SDI" an audio port but no video port).
TEST(NrtRecordRules, EnumeratedAttributesUseTheirRules)
{
    NonRealTimeMeta meta = withDuration(50);
    NonRealTimeMeta::VideoFormat video;
    // Equals the number of ports added next, so the finding about inconsistent VideoRecPort
    // instances stays out of the expected list.
    video.numOfChannel = std::uint16_t(2);
    video.recPorts = {at(20, NonRealTimeMeta::VideoRecPort{"SDI", boost::none, std::string("all")}),
                      at(21, NonRealTimeMeta::VideoRecPort{"MXF", boost::none, std::string("center")})};
    video.videoFrame = at(22, NonRealTimeMeta::VideoFrame{});
    video.videoFrame->value.videoCodec = "avc";
    video.videoLayout = at(23, NonRealTimeMeta::VideoLayout{});
    meta.videoFormat = at(19, video);
    NonRealTimeMeta::AudioFormat audio;
    audio.numOfChannel = 2;
    audio.recPorts = {at(30, NonRealTimeMeta::AudioRecPort{"DIGITAL-COMPONENT", "A-Law", boost::none, "CH1", {false, 48000}}),
                      at(31, NonRealTimeMeta::AudioRecPort{"SDI", "lpcm24", boost::none, "CH2", {false, 48000}})};
    meta.audioFormat = at(29, audio);
    meta.recordingMode = at(40, NonRealTimeMeta::RecordingMode{"continuousRec", false});
    // Besides testing the eye all, this makes the rel value left acceptable below. Without a
    // Stereoscopic3D the next test gets a finding for the same value.
    meta.stereoscopic3D = at(60, NonRealTimeMeta::Stereoscopic3D{"all", boost::none, boost::none});
    meta.relevantFiles = {at(50, NonRealTimeMeta::RelatedTo{boost::none, std::string("a.MXF"), std::string("left")}),
                          at(51, NonRealTimeMeta::RelatedTo{boost::none, std::string("b.MXF"), std::string("subStreamHD")})};
    RecordingHandler handler;
    EXPECT_EQ(findingsOf(meta, &handler),
              (std::vector<std::string>{"VideoFormat numOfChannel unsupported number of video channels: '2'",
                                        "VideoRecPort port - unrecognised videoPortType: 'SDI'",
                                        "VideoRecPort angle - unrecognised angle: 'all'",
                                        "VideoFrame videoCodec - unrecognised videoCodec: 'avc'",
                                        "AudioRecPort port - unrecognised audioPortType: 'DIGITAL-COMPONENT'",
                                        "AudioRecPort audioCodec - unrecognised audioCodec: 'lpcm24'"}));
    // Starts at 1 because finding 0 is about the channel count and not about an enumerated
    // attribute.
    for (std::size_t i = 1; i < handler.findings.size(); ++i)
        EXPECT_EQ(handler.findings[i].code, E_XMLVALIDATOR_NRT_INVALID) << i;
}

TEST(NrtRecordRules, EnumerationsAndReferences)
{
    NonRealTimeMeta meta = withDuration(50);
    NonRealTimeMeta::VideoFormat video;
    // With 0 channels a missing VideoFrame or VideoLayout is not reported as such. The speedRamp
    // mode set below still needs a captureFps, and without a VideoFrame that finding appears.
    video.numOfChannel = std::uint16_t(0);
    meta.videoFormat = at(19, video);
    NonRealTimeMeta::AudioFormat audio;
    audio.numOfChannel = 2;
    NonRealTimeMeta::AudioRecPort port{"SDI", "LPCM24", boost::none, "CH1", {false, 48000}};
    // The first port passes. It is stored as a copy, so the same variable can be altered and added
    // again as the second port, which breaks both the codec and the rate rule.
    audio.recPorts.push_back(at(30, port));
    port.audioCodec = "LPCM20";
    port.samplingRate = {false, 44100};
    audio.recPorts.push_back(at(31, port));
    meta.audioFormat = at(29, audio);
    meta.recordingMode = at(40, NonRealTimeMeta::RecordingMode{"speedRamp", false});
    // No entry has a umid, so a file is required. The first has one, but its rel left needs a
    // Stereoscopic3D. The second lacks the file and its rel angle lacks the expected suffix, which
    // makes two findings. The third has a rel that matches no known type.
    meta.relevantFiles = {at(50, NonRealTimeMeta::RelatedTo{boost::none, std::string("a.MXF"), std::string("left")}),
                          at(51, NonRealTimeMeta::RelatedTo{boost::none, boost::none, std::string("angle")}),
                          at(52, NonRealTimeMeta::RelatedTo{boost::none, std::string("b"), std::string("zz")})};
    EXPECT_EQ(findingsOf(meta),
              (std::vector<std::string>{
                  "AudioRecPort audioCodec - unrecognised audioCodec: 'LPCM20'",
                  "AudioRecPort samplingRate invalid value: '44100'",
                  "VideoFormat VideoFrame captureFps missing when RecordingMode type is 'slowAndQuickMotion' or "
                  "'speedRamp'",
                  "RelevantFiles RelatedTo rel: 'left' - when Stereoscopic3D not described",
                  "RelevantFiles RelatedTo file missing when umid is missing",
                  "RelevantFiles RelatedTo rel: 'angle' - invalid (assertion failure: expected suffix)",
                  "RelevantFiles RelatedTo rel: 'zz' - unknown type"}));

    // Removes what caused the earlier findings, so the second run shows just the recording mode
    // and the eye. The type fast is unknown and does not ask for a captureFps either.
    meta.audioFormat.reset();
    meta.videoFormat.reset();
    meta.relevantFiles.clear();
    meta.recordingMode->value.type = "fast";
    meta.stereoscopic3D = at(60, NonRealTimeMeta::Stereoscopic3D{"both", boost::none, boost::none});
    EXPECT_EQ(findingsOf(meta), (std::vector<std::string>{"RecordingMode - unrecognised type: 'fast'",
                                                          "Stereoscopic3D eye - unrecognised eye: 'both'"}));
}

TEST(NrtRecordRules, ReportFormsAndAudioCodecNames)
{
    RecordingHandler handler;
    reportInconsistency("Duration", "NRT", "MXF", "49", "50", &handler, E_XMLVALIDATOR_NRT_INCONSISTENT);
    // A null handler must be accepted silently. The size of 1 asserted next shows that this call
    // recorded nothing.
    reportInconsistency("Duration", "NRT", "MXF", "49", "50", nullptr, E_XMLVALIDATOR_NRT_INCONSISTENT);
    ASSERT_EQ(handler.findings.size(), 1u);
    // The second source name is used twice, after "inconsistent with" and as the label of the
    // second value.
    EXPECT_EQ(handler.findings[0].text, "Duration inconsistent with MXF. NRT: '49'. MXF: '50'");
    EXPECT_EQ(handler.findings[0].level, 2);

    // For this code the second argument ends up in the name: 24 gives LPCM24. The A-Law and AAC-LC
    // names below carry no number.
    EXPECT_EQ(audioCodecNameFromCode(0x0206, 24, 0), "LPCM24");
    EXPECT_EQ(audioCodecNameFromCode(0x0406, 16, 2), "NonLPCM16");
    EXPECT_EQ(audioCodecNameFromCode(0x0304, 8, 0), "A-Law");
    EXPECT_EQ(audioCodecNameFromCode(0x0506, 0, 0), "AAC-LC");
    // 20 throws instead of yielding LPCM20, in line with the AudioRecPort rule that reports that
    // name as unrecognised.
    EXPECT_THROW(audioCodecNameFromCode(0x0206, 20, 0), util::assertion_failure);
    // 24 is fine with the first code, so here the unknown code itself causes the failure; there is
    // no fallback name.
    EXPECT_THROW(audioCodecNameFromCode(0xFF06, 24, 0), util::assertion_failure);
}

} // namespace
