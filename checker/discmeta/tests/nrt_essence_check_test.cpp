// The NRT document against the clip's essence, edit list and media profile.
#include <discmeta/NonRealTimeMetaValidator.h>
#include <discmeta/NrtEssenceChecks.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <discmeta/ClipStructure.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/NALODefaultMetadata.h>
#include <util/assertion.h>

#include "nrt_check_test_support.h"

using namespace merid;
using nrt_testing::Finding;
using nrt_testing::RecordingHandler;

namespace {

// All 32 bytes are equal, so the text form is one digit repeated: 0x11 is written as sixty-four
// '1' characters, which is what umid11 holds.
UMID basicUmid(unsigned char fill) { return UMID{0, std::vector<unsigned char>(32, fill)}; }

// The tests use small stream positions as line numbers. The main elements of a record get
// different ones, so the line of a finding tells which element the check pointed at.
std::streampos at(long line) { return std::streampos(std::streamoff(line)); }

// The last field counts steps of 4 ms, as the date cases show: 100 there is written as .400.
const MXFTimestamp nrtDate{2019, 6, 25, 10, 20, 30, 0};

// An interlaced 25 fps D-10 essence of 250 frames matching clipRecord(), without audio.
std::shared_ptr<NALODefaultMetadata> master()
{
    auto m = std::make_shared<NALODefaultMetadata>();
    m->setEssenceFormat(NALOEssenceFormat::D10);
    // The version selects how an MXF creation date is compared: 259 compares rounded seconds, 258
    // also sees the fraction.
    m->setVersion(259);
    m->setMaterialPackageUID(basicUmid(0x11));
    m->setDuration(250);
    m->setCreationDate(nrtDate);
    m->setEditRate({25, 1});
    // The height of one field. For D-10 the check does not simply double it, see numOfVerticalLine
    // in clipRecord().
    m->setDisplaySize({720, 288});
    // clipRecord() has no AudioFormat, so a channel count above zero here would bring up the
    // warning about missing audio.
    m->setChannelCount(0);
    return m;
}

// Builds a record that agrees with master(), so a test can change one side and trace the finding
// to that change. The clip gets no essence, edit list or media profile here: setEssence() and
// editListClip() add the first two, and MissingEssenceOrEditList relies on their absence.
ClipStructure clipRecord(ClipStorageKind kind)
{
    ClipStructure clip;
    clip.storageKind = kind;
    NonRealTimeMeta& meta = clip.nrtMeta;
    meta.targetMaterial = {{{basicUmid(0x11), at(3)}, boost::none, boost::none}, at(3)};
    meta.duration = {250, at(4)};
    meta.creationDate = {nrtDate, at(5)};
    // The optional must hold a value before its members can be set; the same goes for videoLayout
    // below.
    meta.videoFormat.emplace();
    meta.videoFormat->position = at(7);
    meta.videoFormat->value.videoLayout.emplace();
    auto& layout = *meta.videoFormat->value.videoLayout;
    layout.position = at(8);
    layout.value.pixel = 720;
    // Two fields of 304 lines. Twice the display height of 288 would be 576, which the "lines"
    // case expects to be reported.
    layout.value.numOfVerticalLine = 608;
    return clip;
}

// Replaces the clip's essence. The clip shares the metadata object with a caller that keeps its
// own pointer, so later changes through that pointer are seen by the check.
void setEssence(ClipStructure& clip, std::shared_ptr<NALOMasterMetadata> metadata)
{
    clip.essence = std::make_shared<ClipEssenceData>();
    clip.essence->masterMetadata = std::move(metadata);
}

struct CheckRun {
    std::vector<Finding> findings;
    long lastLine = -1;
    std::string ended;   // the assertion that ended validate; empty when it ran to the end

    bool has(const std::string& text) const
    {
        return std::any_of(findings.begin(), findings.end(), [&](const Finding& f) { return f.text == text; });
    }
    // Returns the first finding with exactly this text, or null. The pointer leads into findings,
    // so it is valid only while this CheckRun lives and the vector is unchanged.
    const Finding* find(const std::string& text) const
    {
        for (const Finding& f : findings)
            if (f.text == text)
                return &f;
        return nullptr;
    }
};

// Runs the check with a fresh validator. The handler reads the validator's own locator, so a
// finding carries the position in use when it was reported. An assertion_failure is kept in ended,
// together with the findings made before it; another kind of exception leaves this function and
// fails the test.
CheckRun validate(const ClipStructure& clip)
{
    NonRealTimeMetaValidator validator;
    RecordingHandler handler(&validator.locator());
    validator.setErrorHandler(&handler);
    std::string ended;
    try {
        validator.validate(clip);
    } catch (const util::assertion_failure& failure) {
        ended = failure.what();
    }
    return {handler.findings, long(std::streamoff(validator.locator().streampos())), ended};
}

const std::string umid11(64, '1');
const std::string umid22(64, '2');

// Each row starts from a matching record and metadata, changes one or both sides, and names the
// one essence finding it expects. The level matters as well: the same date text is a warning when
// the fraction differs in an older file and an error when the rounded seconds differ.
TEST(NrtEssenceCheck, EssenceComparisons)
{
    using Setup = std::function<void(ClipStructure&, NALODefaultMetadata&)>;
    struct Case {
        const char* name;
        ClipStorageKind kind;
        // Runs before the metadata is attached and may change the record, the metadata or both.
        Setup setup;
        std::string text;   // empty: no finding of the essence stage
        int level;
        // Line of the element the finding belongs to, as set in clipRecord() or by the row. A
        // missing AudioFormat has no element to point at and is expected at 0.
        long line;
    };
    const std::string inconsistent = " inconsistent with ";
    const Case cases[] = {
        {"match", ClipStorageKind::MxfFile, [](ClipStructure&, NALODefaultMetadata&) {}, "", 0, 0},
        {"umid", ClipStorageKind::MxfFile,
         [](ClipStructure&, NALODefaultMetadata& m) { m.setMaterialPackageUID(basicUmid(0x22)); },
         "TargetMaterial umidRef inconsistent with MXF. NRT: '" + umid11 + "'. MXF: '" + umid22 + "'", 2, 3},
        {"duration mxf", ClipStorageKind::MxfFile, [](ClipStructure&, NALODefaultMetadata& m) { m.setDuration(251); },
         "Duration inconsistent with MXF. NRT: '250'. MXF: '251'", 2, 4},
        {"duration mp4", ClipStorageKind::Mp4File, [](ClipStructure&, NALODefaultMetadata& m) { m.setDuration(251); },
         "Duration inconsistent with MP4. NRT: '250'. MP4: '251'", 2, 4},
        // 400 ms apart within one second: equal once rounded, a field difference for older files.
        {"date 259", ClipStorageKind::MxfFile,
         [](ClipStructure&, NALODefaultMetadata& m) { m.setCreationDate({2019, 6, 25, 10, 20, 30, 100}); }, "", 0, 0},
        {"date 258", ClipStorageKind::MxfFile,
         [](ClipStructure&, NALODefaultMetadata& m) {
             // Below 259 the fraction counts, so .000 against .400 is reported, though as a
             // warning.
             m.setVersion(258);
             m.setCreationDate({2019, 6, 25, 10, 20, 30, 100});
         },
         "CreationDate inconsistent with MXF. NRT: '2019-06-25T10:20:30.000'. MXF: '2019-06-25T10:20:30.400'", 1, 5},
        {"date rounded", ClipStorageKind::MxfFile,
         [](ClipStructure&, NALODefaultMetadata& m) { m.setCreationDate({2019, 6, 25, 10, 20, 31, 0}); },
         "CreationDate inconsistent with MXF. NRT: '2019-06-25T10:20:30.000'. MXF: '2019-06-25T10:20:31.000'", 2, 5},
        {"date mov any version", ClipStorageKind::MovFile,
         [](ClipStructure&, NALODefaultMetadata& m) {
             // A MOV file keeps the rounded comparison even for version 1: 30.400 rounds to 30 and
             // nothing is reported.
             m.setVersion(1);
             m.setCreationDate({2019, 6, 25, 10, 20, 30, 100});
         },
         "", 0, 0},
        {"pixel", ClipStorageKind::MxfFile,
         [](ClipStructure& c, NALODefaultMetadata&) { c.nrtMeta.videoFormat->value.videoLayout->value.pixel = 1920; },
         "VideoLayout pixel inconsistent with MXF displaySize - Width. NRT: '1920'. MXF displaySize - Width: '720'", 2,
         8},
        // D-10 counts 304 lines a field for a display of 288.
        {"lines", ClipStorageKind::MxfFile,
         [](ClipStructure& c, NALODefaultMetadata&) {
             // 576 is twice the display height of 288, while the check expects 2 x 304 = 608.
             c.nrtMeta.videoFormat->value.videoLayout->value.numOfVerticalLine = 576;
         },
         "VideoLayout numOfVerticalLine inconsistent with MXF. NRT: '576'. MXF: '608'", 2, 8},
        {"aspect", ClipStorageKind::MxfFile,
         [](ClipStructure& c, NALODefaultMetadata& m) {
             // Away from D-10 and with progressive scan the expected line count is the display
             // height, so 1440 and 1080 agree on both sides and the aspect ratio alone differs.
             m.setEssenceFormat(NALOEssenceFormat::Enum(0x0206));
             m.setDisplaySize({1440, 1080});
             m.setProgressive(true);
             m.setAspectRatio({16, 9});
             auto& layout = c.nrtMeta.videoFormat->value.videoLayout->value;
             layout.pixel = 1440;
             layout.numOfVerticalLine = 1080;
             layout.aspectRatio = std::string("4:3");
         },
         "VideoLayout aspectRatio inconsistent with MXF. NRT: '4:3'. MXF: '16:9'", 2, 8},
        // No listed pixel ratio: not compared.
        {"aspect unknown", ClipStorageKind::MxfFile,
         [](ClipStructure& c, NALODefaultMetadata& m) {
             m.setEssenceFormat(NALOEssenceFormat::Enum(0x0206));
             m.setDisplaySize({1920, 1080});
             m.setProgressive(true);
             // A 4:3 picture across 1920 x 1080 needs a pixel ratio of (4/3) / (16/9) = 3/4.
             m.setAspectRatio({4, 3});
             auto& layout = c.nrtMeta.videoFormat->value.videoLayout->value;
             layout.pixel = 1920;
             layout.numOfVerticalLine = 1080;
             layout.aspectRatio = std::string("4:3");
         },
         "", 0, 0},
        {"formatFps", ClipStorageKind::MxfFile,
         [](ClipStructure& c, NALODefaultMetadata&) {
             NonRealTimeMeta::VideoFrame frame;
             frame.formatFps = "59.94i";
             c.nrtMeta.videoFormat->value.videoFrame = Located<NonRealTimeMeta::VideoFrame>{frame, at(9)};
         },
         "VideoFrame formatFps inconsistent with MXF. NRT: '59.94i'. MXF: '50i'", 2, 9},
        // A codec name outside the table was reported by the record rules; it is not compared.
        {"codec outside table", ClipStorageKind::MxfFile,
         [](ClipStructure& c, NALODefaultMetadata&) {
             NonRealTimeMeta::VideoFrame frame;
             frame.videoCodec = "AVC_1920_1080_UNLISTED";
             // Agrees with the interlaced 25 fps of master(), which leaves the codec name as the
             // one thing in the frame that could be reported.
             frame.formatFps = "50i";
             c.nrtMeta.videoFormat->value.videoFrame = Located<NonRealTimeMeta::VideoFrame>{frame, at(9)};
         },
         "", 0, 0},
        {"audio missing", ClipStorageKind::MxfFile,
         [](ClipStructure&, NALODefaultMetadata& m) { m.setChannelCount(2); },
         "AudioFormat missing when number of audio channels is 2", 1, 0},
        {"audio count", ClipStorageKind::MxfFile,
         [](ClipStructure& c, NALODefaultMetadata&) {
             c.nrtMeta.audioFormat = Located<NonRealTimeMeta::AudioFormat>{{}, at(11)};
             c.nrtMeta.audioFormat->value.numOfChannel = 2;
         },
         "AudioFormat numOfChannel inconsistent with MXF. NRT: '2'. MXF: '0'", 2, 11},
        // Two 24-bit PCM channels; the second port's rate differs.
        {"audio ports", ClipStorageKind::MxfFile,
         [](ClipStructure& c, NALODefaultMetadata& m) {
             m.setChannelCount(2);
             m.setQuantizationBits(24);
             // One sampling rate and one channel status entry for each of the two channels.
             m.setAudioSamplingRates({{48000, 1}, {48000, 1}});
             m.setFixedChannelStatusData({ChannelStatusData{}, ChannelStatusData{}});
             c.nrtMeta.audioFormat = Located<NonRealTimeMeta::AudioFormat>{{}, at(11)};
             c.nrtMeta.audioFormat->value.numOfChannel = 2;
             NonRealTimeMeta::AudioRecPort port;
             port.audioCodec = "LPCM24";
             c.nrtMeta.audioFormat->value.recPorts.push_back({port, at(12)});
             port.samplingRate.second = 44100;
             c.nrtMeta.audioFormat->value.recPorts.push_back({port, at(13)});
         },
         "AudioRecPort samplingRate inconsistent with MXF. NRT: '44100'. MXF: '48000'", 2, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipStructure clip = clipRecord(c.kind);
        // Fresh objects for each row, so that one setup cannot affect the next.
        auto m = master();
        c.setup(clip, *m);
        setEssence(clip, m);
        const CheckRun run = validate(clip);
        for (const Finding& f : run.findings) {
            // The record rules may report on these small records too, and such findings are passed
            // over. Essence findings are recognised by their wording. One with another text than
            // the row's fails the test, and a row with empty text accepts none at all.
            const bool essence = f.text.find(" with MXF") != std::string::npos ||
                                 f.text.find(" with MP4") != std::string::npos ||
                                 f.text.find(" with MOV") != std::string::npos ||
                                 f.text.find("AudioFormat missing") != std::string::npos;
            if (essence) {
                EXPECT_EQ(f.text, c.text);
            }
        }
        if (!c.text.empty()) {
            const Finding* found = run.find(c.text);
            // Ends the whole test when nothing was found, because the pointer is read next; the
            // rows after it are then not run.
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->level, c.level);
            EXPECT_EQ(found->line, c.line);
        }
    }
}

// An edit rate with a zero denominator is written as the double division gives it, and the stage
// goes on to the checks after it.
TEST(NrtEssenceCheck, ZeroEditRateDenominatorStopsNothing)
{
    ClipStructure clip = clipRecord(ClipStorageKind::MxfFile);
    NonRealTimeMeta::VideoFrame frame;
    frame.formatFps = "50i";
    clip.nrtMeta.videoFormat->value.videoFrame = Located<NonRealTimeMeta::VideoFrame>{frame, at(9)};
    // This mismatch and the channel count below are there to show that the layout and audio checks
    // still run beside the odd rate.
    clip.nrtMeta.videoFormat->value.videoLayout->value.pixel = 1920;
    auto m = master();
    // 25/0 is infinite as a double and stays so when doubled for interlaced fields, so the text is
    // "inf" followed by "i".
    m->setEditRate({25, 0});
    m->setChannelCount(2);
    setEssence(clip, m);
    const CheckRun run = validate(clip);
    for (const char* text : {"VideoFrame formatFps inconsistent with MXF. NRT: '50i'. MXF: 'infi'",
                             "VideoLayout pixel inconsistent with MXF displaySize - Width. NRT: '1920'. "
                             "MXF displaySize - Width: '720'",
                             "AudioFormat missing when number of audio channels is 2"})
        EXPECT_TRUE(run.has(text)) << text;
}

TEST(NrtEssenceCheck, Mp4LeavesTheLocatorAtZero)
{
    ClipStructure clip = clipRecord(ClipStorageKind::Mp4File);
    auto m = master();
    m->setDuration(251);
    setEssence(clip, m);
    // Built by hand and not through validate(), because the locator has to be moved before the
    // run.
    NonRealTimeMetaValidator validator;
    RecordingHandler handler(&validator.locator());
    validator.setErrorHandler(&handler);
    // Starts away from zero, so that the 0 expected below must come from the check and not from a
    // new locator.
    validator.locator() = at(40);
    validator.validate(clip);
    EXPECT_EQ(long(std::streamoff(validator.locator().streampos())), 0);
}

// Without its essence or edit list a clip of a kind that needs one ends the check: the assertion
// leaves validate and the sub-stream stage does not run.
TEST(NrtEssenceCheck, MissingEssenceOrEditList)
{
    struct Case {
        ClipStorageKind kind;
        std::string text;   // a warning, or the assertion that ends the check
        // Tells where text is looked for: in CheckRun::ended when true, among the findings when
        // false.
        bool ends;
    };
    const Case cases[] = {
        {ClipStorageKind::None, "Missing essence to validate against", false},
        {ClipStorageKind::MxfFile, "assertion failure: MXF data to validate against", true},
        {ClipStorageKind::MovFile, "assertion failure: MOV data to validate against", true},
        {ClipStorageKind::EditList, "assertion failure: SMI data to validate against", true},
    };
    const std::string subStreamWarning = "SubStream described but no substream metadata supplied";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ClipStructure clip = clipRecord(c.kind);
        // An empty sub-stream description is enough to cause subStreamWarning in the later stage,
        // so that warning shows whether the stage was reached.
        clip.nrtMeta.subStream.emplace();
        const CheckRun run = validate(clip);
        if (c.ends) {
            EXPECT_EQ(run.ended, c.text);
            EXPECT_FALSE(run.has(subStreamWarning));
            // The assertion must leave validate as an exception and not also be turned into a
            // finding.
            EXPECT_FALSE(run.has("NonRealTimeMeta not checked - " + c.text));
        } else {
            EXPECT_EQ(run.ended, "");
            const Finding* found = run.find(c.text);
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->level, 1);
            EXPECT_TRUE(run.has(subStreamWarning));
        }
    }
}

// The record's target material is basicUmid(0x11), so passing that value makes the edit list match
// and another one makes it differ. The media profile and media objects are left for the test to
// fill.
ClipStructure editListClip(const UMID& smilUmid)
{
    ClipStructure clip = clipRecord(ClipStorageKind::EditList);
    clip.editList = std::make_shared<Edl>();
    clip.editList->smil.value.umid = smilUmid;
    return clip;
}

// The requested material comes second, behind one with 0x33, so a lookup has to compare UMIDs and
// cannot just take the first entry.
std::shared_ptr<MediaProfile> profileWith(const UMID& umid)
{
    auto profile = std::make_shared<MediaProfile>();
    profile->materials.emplace_back();
    profile->materials.back().value.umid = basicUmid(0x33);
    profile->materials.emplace_back();
    profile->materials.back().value.umid = umid;
    return profile;
}

// Sets the end position alone, for objects where the other fields do not matter to the test.
EdlMediaObjectCalculator::MediaObject objectEnding(std::uint32_t end)
{
    EdlMediaObjectCalculator::MediaObject object;
    object.end = end;
    return object;
}

TEST(NrtEssenceCheck, EditList)
{
    {
        SCOPED_TRACE("no media profile; formats not compared");
        ClipStructure clip = editListClip(basicUmid(0x22));
        const CheckRun run = validate(clip);
        EXPECT_TRUE(run.has("TargetMaterial umidRef inconsistent with SMI. NRT: '" + umid11 + "'. SMI: '" + umid22 + "'"));
        EXPECT_TRUE(run.has("Can't fully check NRT. Missing MediaProfile"));
        const Finding* video = run.find("NonRealTimeMeta VideoFormat SMI validation not currently supported");
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->line, 7);
    }
    {
        SCOPED_TRACE("no material for the umid");
        ClipStructure clip = editListClip(basicUmid(0x11));
        clip.mediaProfile = profileWith(basicUmid(0x44));
        const CheckRun run = validate(clip);
        const Finding* found = run.find("Can't check Duration missing MediaProfile Material for UMID: '" + umid11 + "'");
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->level, 2);
        EXPECT_EQ(found->line, 3);
    }
    {
        SCOPED_TRACE("output duration and LtcChange frame counts");
        ClipStructure clip = editListClip(basicUmid(0x11));
        clip.mediaProfile = profileWith(basicUmid(0x11));
        clip.mediaObjects.editListKind = int(XmlFileKind::EditList);
        // 240 is the largest end among the video and audio objects, and the record's duration of
        // 250 is reported against it.
        clip.mediaObjects.videoObjects = {objectEnding(100), objectEnding(240)};
        clip.mediaObjects.audioObjects = {objectEnding(200)};
        NonRealTimeMeta::LtcChange change{};
        // The boundary case: a change must lie before the end of the output, so 240 against 240 is
        // already reported.
        change.frameCount = 240;
        clip.nrtMeta.ltcChangeTable.value.entries.push_back({change, at(20)});
        const CheckRun run = validate(clip);
        EXPECT_TRUE(run.has("Duration inconsistent with edl. NRT: '250'. edl: '240'"));
        const Finding* found = run.find("LtcChange frameCount: '240' not less than edl value: '240'");
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->line, 20);
    }
    {
        SCOPED_TRACE("takeInfo with one ref ends the check");
        ClipStructure clip = editListClip(basicUmid(0x11));
        clip.mediaProfile = profileWith(basicUmid(0x11));
        clip.mediaObjects.editListKind = int(XmlFileKind::TakeInfo);
        // One ref is too few for a takeInfo and ends the check with an assertion;
        // TakeInfoOutputDuration uses two.
        clip.mediaObjects.refObjects = {objectEnding(10)};
        EXPECT_EQ(validate(clip).ended, "assertion failure: enough media objects");
    }
}

// The last ref counts when it has a clipEnd and no clipBegin, and the duration is its begin plus
// its clipEnd: 100 + 50 = 150. Otherwise the ref before it gives the duration, 0 + 100 = 100. When
// that one has no clipEnd, or has a clipBegin, the result is 0.
TEST(NrtEssenceCheck, TakeInfoOutputDuration)
{
    // The prototype tells which attributes are present, while the clipEnd number is stored in
    // either case. A ref built with clipEnd false therefore still carries a value such as 50,
    // which must not be counted.
    const auto ref = [](bool clipEnd, std::uint32_t begin, std::uint32_t end, bool clipBegin) {
        EdlMediaObjectCalculator::MediaObject object;
        // Each ref needs its own prototype, since refs sharing one would also share the marks for
        // clipEnd and clipBegin.
        object.prototype = std::make_shared<Edl::MediaProtoAttrs>();
        if (clipEnd)
            object.prototype->clipEnd = smptetimecode{};
        if (clipBegin)
            object.prototype->clipBegin = smptetimecode{};
        object.begin = begin;
        // The parameter goes into clipEnd, not into the object's own end, which objectEnding()
        // sets for the edit list case.
        object.clipEnd = end;
        // Not zero when present, so that a wrong use would show: the last row expects 0, not 0 +
        // 100 - 5 = 95.
        object.clipBegin = clipBegin ? 5 : 0;
        return object;
    };
    struct Case {
        const char* name;
        std::vector<EdlMediaObjectCalculator::MediaObject> refs;
        std::uint32_t duration;
    };
    const Case cases[] = {
        {"last taken", {ref(true, 0, 100, false), ref(true, 100, 50, false)}, 150},
        {"last without clipEnd", {ref(true, 0, 100, false), ref(false, 100, 50, false)}, 100},
        {"last with clipBegin", {ref(true, 0, 100, false), ref(true, 100, 50, true)}, 100},
        {"neither", {ref(false, 0, 100, false), ref(false, 100, 50, false)}, 0},
        {"taken with clipBegin", {ref(true, 0, 100, true), ref(false, 100, 50, false)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EdlMediaObjectCalculator calculator;
        // Selects counting by refObjects; the calculator is called directly here, without a
        // validator or a clip.
        calculator.editListKind = int(XmlFileKind::TakeInfo);
        calculator.refObjects = c.refs;
        EXPECT_EQ(calculator.outputDuration(), c.duration);
    }
}

} // namespace
