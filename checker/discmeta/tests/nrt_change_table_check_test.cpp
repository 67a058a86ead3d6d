/*
 * Builds clip metadata and essence frames in memory and compares what the LTC and body UMID
 * change-table checks report with expected texts. Small helpers produce the timecodes and UMIDs
 * for both sides, so the two agree until a case changes something. The first two tests call one
 * check function each, while the last sends a whole clip through `NonRealTimeMetaValidator`, where
 * the master metadata of the essence takes part too. Each case fills new metadata and a new
 * handler, so no report carries over to the next case.
 */
#include <discmeta/NrtChangeTableChecks.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <discmeta/ClipStructure.h>
#include <discmeta/NonRealTimeMetaValidator.h>
#include <mxf/EssenceFileMetadata.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/NALODefaultMetadata.h>
#include <util/assertion.h>

#include "RecordingErrorHandler.h"

namespace {

using merid::NonRealTimeMeta;
using Bytes = NonRealTimeMeta::Bytes;

// 25 fps from 10:00:00:00.
Bytes tc(std::uint32_t frame)
{
    // An hour at 25 fps has 90000 frames, so the count starts at ten hours.
    const std::uint32_t count = 10 * 90000 + frame;
    const auto bcd = [](unsigned v) { return std::uint8_t((v / 10) << 4 | (v % 10)); };
    // Bytes run frames, seconds, minutes, hours, each in BCD. For frame 50 the count is 900050,
    // which gives 00, 02, 00, 10 and is reported as '10:00:02:00'.
    return {bcd(count % 25), bcd(count / 25 % 60), bcd(count / 1500 % 60), bcd(count / 90000)};
}

// Appends without sorting, so the order of the calls is the order of the table.
void addLtc(NonRealTimeMeta& meta, std::uint32_t frame, const Bytes& value, ChangeStatus status)
{
    meta.ltcChangeTable.value.entries.push_back({{frame, value, status, boost::none}, {}});
}

// 50 frames with timecodes from 10:00:00:00, each with the same basic UMID.
EssenceFileMetadata essence(const std::vector<unsigned char>& umid)
{
    EssenceFileMetadata data;
    for (std::uint32_t i = 0; i < 50; ++i) {
        // The frame has to be appended first, because the setters below write to the last frame.
        data.frames.append();
        const Bytes value = tc(i);
        // `tc` fills the first four of the eight bytes and the rest stay zero.
        std::array<unsigned char, 8> timecode{};
        std::copy(value.begin(), value.end(), timecode.begin());
        data.frames.setLastTimecode(timecode);
        // An empty `umid` leaves the frames without any UMID. That is not the same input as 32
        // zero bytes, which are stored.
        if (!umid.empty())
            data.frames.setLastUmid(umid);
    }
    return data;
}

// UMIDs made with different `last` values differ only in byte 31, so a check has to compare all 32
// bytes to tell them apart.
std::vector<unsigned char> umidBytes(unsigned char last)
{
    std::vector<unsigned char> b(32, 0);
    b[0] = 0x06;
    b[1] = 0x0A;
    b[31] = last;
    return b;
}

TEST(NrtChangeTableCheck, LtcAgainstTheEssence)
{
    // `texts` is the complete list of reports in their order; an empty list means that the check
    // must stay silent.
    struct Case {
        const char* name;
        std::uint32_t duration;
        std::vector<std::tuple<std::uint32_t, Bytes, ChangeStatus>> entries;
        std::uint8_t tcFps;
        std::vector<std::string> texts;
    };
    // The essence has frames 0 to 49. An end entry at 50 is therefore one past the clip and is
    // reported as an overrun, while one at 20 leaves frame 21 as the first uncovered one, hence
    // '10:00:00:21'. In the late case every value is one frame off, yet a single report for frame
    // 0 is expected. Broken tables end in an "invalid" report and no exception.
    const Case cases[] = {
        {"table to the last frame", 50, {{0, tc(0), ChangeStatus::Increment}, {49, tc(49), ChangeStatus::End}}, 25, {}},
        {"first value one frame late",
         49,
         {{0, tc(1), ChangeStatus::Increment}, {48, tc(49), ChangeStatus::End}},
         25,
         {"LtcChangeTable frame: 0 inconsistent with MXF. NRT: '10:00:00:01'. MXF: '10:00:00:00'"}},
        {"table past the clip",
         50,
         {{0, tc(0), ChangeStatus::Increment}, {50, tc(50), ChangeStatus::End}},
         25,
         {"LtcChangeTable overruns MXF at frame: 50 timecode: '10:00:02:00'"}},
        {"table ending early", 50, {{0, tc(0), ChangeStatus::Increment}, {20, tc(20), ChangeStatus::End}}, 25,
         {"LtcChangeTable underruns MXF at timecode: '10:00:00:21'"}},
        {"Duration 2^32-1 over 50 frames", 0xFFFFFFFFu,
         {{0, tc(0), ChangeStatus::Increment}, {49, tc(49), ChangeStatus::End}}, 25, {}},
        {"no end entry", 50, {{0, tc(0), ChangeStatus::Increment}, {10, tc(10), ChangeStatus::Increment}}, 25,
         {"no next change", "LtcChangeTable - invalid (no next change)"}},
        {"tcFps 0", 50, {{0, tc(0), ChangeStatus::Increment}, {49, tc(49), ChangeStatus::End}}, 0,
         {"LtcChangeTable - invalid (assertion failure: non-zero tcFps)"}},
        {"tcFps 50", 50, {{0, tc(0), ChangeStatus::Increment}, {49, tc(49), ChangeStatus::End}}, 50,
         {"LtcChangeTable - invalid (assertion failure: valid rounded timecode base)"}},
        {"empty table", 50, {}, 25, {"LtcChangeTable - invalid (assertion failure: has ltcchanges)"}},
    };
    // The LTC check needs no UMIDs, so one essence without them serves all cases.
    const EssenceFileMetadata data = essence({});
    for (const Case& c : cases) {
        NonRealTimeMeta meta;
        meta.duration.value = c.duration;
        meta.ltcChangeTable.value.tcFps = c.tcFps;
        for (const auto& [frame, value, status] : c.entries)
            addLtc(meta, frame, value, status);
        RecordingErrorHandler handler;
        InputLocator locator;
        merid::checkLtcChangeTable(meta, data, locator, &handler, "MXF");
        std::vector<std::string> texts;
        for (const auto& report : handler.reports)
            texts.push_back(report.text);
        // Compares whole lists, so an additional or repeated report fails the case as well.
        EXPECT_EQ(texts, c.texts) << c.name;
    }
}

TEST(NrtChangeTableCheck, BodyUmidsAgainstTheEssence)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> essenceUmid;
        std::vector<std::tuple<std::uint32_t, Bytes, ChangeStatus>> basic;
        std::string text;   // empty: no finding
    };
    // Zero UMIDs count as absent: without tables they give no finding, whereas `umidBytes(1)`
    // without tables does.
    const std::vector<unsigned char> zero(32, 0);
    // The essence has the same UMID in each frame. In the change case frames 0 to 2 agree with the
    // first entry and frame 3 is the first to differ, so the report names 3. An entry without a
    // value is invalid whatever the essence holds.
    const Case cases[] = {
        {"no tables, UMIDs in the essence", umidBytes(1), {},
         "BodyUMIDs present in MXF but no BodyUmidChangeTables in NRT"},
        {"no tables, zero UMIDs", zero, {}, ""},
        {"agreeing basic table", umidBytes(1), {{0, umidBytes(1), ChangeStatus::Start}}, ""},
        {"change at frame 3", umidBytes(1),
         {{0, umidBytes(1), ChangeStatus::Start}, {3, umidBytes(2), ChangeStatus::Start}},
         "BodyUmidChangeTables frame: 3 inconsistent with MXF. NRT: '06.0A.00"},
        {"over status", umidBytes(1), {{0, umidBytes(1), ChangeStatus::Over}},
         "unsupported BodyUmidBasicChange.status"},
        {"entry without a value, zero UMIDs", zero, {{0, {}, ChangeStatus::Start}},
         "BodyUmidChangeTables - invalid (assertion failure: valid size)"},
        {"entry without a value", umidBytes(1), {{0, {}, ChangeStatus::Start}},
         "BodyUmidChangeTables - invalid (assertion failure: valid size)"},
    };
    for (const Case& c : cases) {
        NonRealTimeMeta meta;
        meta.duration.value = 50;
        meta.ltcChangeTable.value.tcFps = 25;
        addLtc(meta, 0, tc(0), ChangeStatus::Increment);
        for (const auto& [frame, value, status] : c.basic)
            meta.bodyUmidBasicChangeTable.push_back({{frame, value, status, boost::none}, {}});
        RecordingErrorHandler handler;
        InputLocator locator;
        merid::checkBodyUmidChangeTables(meta, essence(c.essenceUmid), locator, &handler, "MXF");
        // An empty text needs its own branch, because every report begins with the empty string
        // and the comparison below would accept any of them.
        if (c.text.empty()) {
            EXPECT_TRUE(handler.reports.empty()) << c.name << handler.texts();
            continue;
        }
        ASSERT_FALSE(handler.reports.empty()) << c.name;
        // `rfind` with position 0 matches only at the start, so this tests that the first report
        // begins with the text.
        EXPECT_EQ(handler.reports[0].text.rfind(c.text, 0), 0u) << c.name << handler.texts();
    }
}

// Values from a hostile document or file through the whole check: findings, never a crash; a value
// that breaks a precondition of the cross-checks ends the check with its assertion, nothing else.
TEST(NrtChangeTableCheck, HostileValuesGiveFindingsOnly)
{
    using Setup = std::function<void(NonRealTimeMeta&, NALODefaultMetadata&)>;
    struct Case {
        const char* name;
        // Changes a clip that is consistent up to then; it may touch the document side, the master
        // metadata or both.
        Setup setup;
        std::string text;   // a finding that begins with this, or the assertion that ends the check
        // When true, `text` is the whole message of an assertion that leaves `validate`. Otherwise
        // no assertion may leave it and the problem has to show up as a report.
        bool ends = false;
    };
    const std::uint32_t many = 100000;
    const Case cases[] = {
        {"tcFps 0", [](NonRealTimeMeta& meta, NALODefaultMetadata&) { meta.ltcChangeTable.value.tcFps = 0; },
         "LtcChangeTable - invalid (assertion failure: non-zero tcFps)"},
        {"subFrames 256", [](NonRealTimeMeta& meta, NALODefaultMetadata&) { meta.ltcChangeTable.value.subFrames = 256; },
         "LtcChangeTable - invalid (assertion failure: "},
        {"zero edit rate denominator", [](NonRealTimeMeta&, NALODefaultMetadata& m) { m.setEditRate({25, 0}); },
         "LtcChangeTable - invalid (assertion failure: "},
        {"zero sampling rate denominator",
         [](NonRealTimeMeta& meta, NALODefaultMetadata& m) {
             // Without the zero denominator the port would fit: 48000 samples of 24 bits in one
             // channel make 1152 kbps.
             m.setChannelCount(1);
             m.setQuantizationBits(24);
             m.setAudioSamplingRates({{48000, 0}});
             NonRealTimeMeta::AudioRecPort port;
             port.audioCodec = "LPCM24";
             port.avgRate = std::string("1152kbps");
             meta.audioFormat.emplace();
             meta.audioFormat->value.numOfChannel = 1;
             meta.audioFormat->value.recPorts.push_back({port, {}});
         },
         "assertion failure: non-zero sampling rate denominator", true},
        {"Duration 2^32-1 over 50 frames", [](NonRealTimeMeta& meta, NALODefaultMetadata&) { meta.duration.value = 0xFFFFFFFFu; },
         "Duration inconsistent with MXF. NRT: '4294967295'. MXF: '50'"},
        {"10^5 LTC changes",
         [many](NonRealTimeMeta& meta, NALODefaultMetadata&) {
             meta.duration.value = many;
             // The clip already holds entries for frames 0 and 49, which would otherwise stand
             // before the new ones.
             meta.ltcChangeTable.value.entries.clear();
             for (std::uint32_t i = 0; i < many; ++i)
                 addLtc(meta, i, tc(i), i + 1 == many ? ChangeStatus::End : ChangeStatus::Increment);
         },
         "Duration inconsistent with MXF. NRT: '100000'. MXF: '50'"},
        {"10^5 body UMID changes",
         [many](NonRealTimeMeta& meta, NALODefaultMetadata&) {
             // The values alternate between `umidBytes(1)` and `umidBytes(2)`. The essence has the
             // first in each frame, so frame 0 agrees and frame 1 is the first mismatch.
             for (std::uint32_t i = 0; i < many; ++i)
                 meta.bodyUmidBasicChangeTable.push_back(
                     {{i, umidBytes(std::uint8_t(1 + i % 2)), ChangeStatus::Start, boost::none}, {}});
         },
         "BodyUmidChangeTables frame: 1 inconsistent with MXF"},
    };
    for (const Case& c : cases) {
        auto master = std::make_shared<NALODefaultMetadata>();
        master->setEssenceFormat(NALOEssenceFormat::D10);
        master->setEditRate({25, 1});
        master->setDuration(50);
        merid::ClipStructure clip;
        clip.storageKind = ClipStorageKind::MxfFile;
        clip.essencePathGiven = true;
        clip.essence = std::make_shared<ClipEssenceData>(essence(umidBytes(1)));
        // `clip.essence` shares ownership of `master`, so what `setup` later changes through the
        // reference is what the validator sees.
        clip.essence->masterMetadata = master;
        NonRealTimeMeta& meta = clip.nrtMeta;
        meta.duration.value = 50;
        meta.ltcChangeTable.value.tcFps = 25;
        addLtc(meta, 0, tc(0), ChangeStatus::Increment);
        addLtc(meta, 49, tc(49), ChangeStatus::End);
        // Runs after the consistent values are in place, so that its changes override them and
        // remain the only difference.
        c.setup(meta, *master);

        RecordingErrorHandler handler;
        merid::NonRealTimeMetaValidator validator;
        validator.setErrorHandler(&handler);
        std::string ended;
        // Only assertion failures are recorded; any other exception leaves the test body and fails
        // the test.
        try {
            validator.validate(clip);
        } catch (const util::assertion_failure& failure) {
            ended = failure.what();
        }
        if (c.ends) {
            EXPECT_EQ(ended, c.text) << c.name;
            continue;
        }
        EXPECT_EQ(ended, "") << c.name;
        bool found = false;
        // Looks through all reports, because the altered value may cause further findings and
        // their order is not part of the test.
        for (const RecordedReport& report : handler.reports)
            found |= report.text.rfind(c.text, 0) == 0;
        EXPECT_TRUE(found) << c.name << "\n" << handler.texts();
    }
}

} // namespace
