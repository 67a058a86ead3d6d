// Format recognition: description lines, accepted formats, the maker's AVC rules and the header-only rules.
#include <gtest/gtest.h>

#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/labels/StandardEditRates.h>
#include <mxf/constants/TamoErrorCodes.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/NALODefaultMetadata.h>
#include <util/assertion.h>

#include "messages/ApiErrorCodes.h"
#include "rules/FormatRules.h"
#include "rules/MXFStatistics.h"
#include "rules/UserOptionCheck.h"
#include "rules_test_support.h"

using namespace tamo::vantrel;
using namespace rules_testing;

namespace {

// The findings that close a refusal. They come after the detail line that gives the reason, or
// stand alone when the video kind is not recognised.
const std::string UNSUPPORTED_VIDEO = finding(1, E_API_UNSUPPORTED_VIDEO_FORMAT, "Unsupported Video Format");
const std::string UNSUPPORTED_AUDIO = finding(1, E_API_UNSUPPORTED_AUDIO_FORMAT, "Unsupported Audio Format");
// Several rules share this text under different codes. That matters where findings are filtered by
// level and text, as in DeckFamilyBitstreamParameters.
const std::string ILLEGAL_ITEM = "Illegal item value in MXF Header Metadata";

// Builds an index entry with just the key and the index size, the two facts the layout cases vary.
// The default of 0 bytes stands for a partition without an index.
MXFPartitionIndex::Entry partition(const KLVKey& key, std::uint64_t indexByteCount = 0)
{
    MXFPartitionIndex::Entry entry;
    entry.key = key;
    entry.value.indexByteCount = indexByteCount;
    return entry;
}

// One file's header facts and the user's options, run through checkFormat.
struct FormatCase {
    // Copying a FormatCase copies this pointer, not the metadata behind it. A test that derives
    // one case from another and then changes the metadata must first give the copy its own object,
    // or both cases change.
    std::shared_ptr<NALODefaultMetadata> metadata = std::make_shared<NALODefaultMetadata>();
    MXFStatistics statistics;
    CheckOptions options;
    std::string path = "/media/C0001.MXF";

    FormatCase() { statistics.masterMetadata = metadata; }

    // Runs the rules on metadata; the events land in reporting.
    bool run(Reporting& reporting)
    {
        // A test may have replaced metadata since the constructor ran, as TargetFamilies does.
        // Without this line the rules would read the object that statistics still points to.
        statistics.masterMetadata = metadata;
        // Built anew for each run from the current options, so changes made to options after
        // construction take effect and nothing is carried over between runs.
        UserOptionCheck optionCheck(options);
        return checkFormat(reporting.callback, statistics, optionCheck, path);
    }
};

// A file of one picture and one sound format, 1000 edit units long.
FormatCase file(NALOEssenceFormat::Enum format, PictureSize size, bool progressive, MXFRational rate,
                std::uint16_t maxGOP, ChromaSubsampling subsampling, std::uint32_t channels)
{
    FormatCase c;
    NALODefaultMetadata& m = *c.metadata;
    m.setEssenceFormat(format);
    m.setDisplaySize(size);
    m.setProgressive(progressive);
    m.setEditRate(rate);
    m.setMaxGOP(maxGOP);
    m.setSubsampling(subsampling);
    m.setChannelCount(channels);
    // Far below the duration limits, so a case raises a duration finding only if its test sets a
    // longer value.
    m.setDuration(1000);
    return c;
}

// A Zorv file of 4:2:2 10-bit pictures with 8 AES3 channels.
FormatCase zorv(PictureSize size, bool progressive, MXFRational rate, std::uint16_t maxGOP, std::uint32_t bitRate)
{
    // Eight channels keep the audio rule quiet. With 2 channels the same HD file gets the warning
    // that channels will be added, as CommonRulesInOrder shows.
    FormatCase c = file(NALOEssenceFormat::AVC_AES3, size, progressive, rate, maxGOP, SUBSAMPLING_422, 8);
    c.metadata->setComponentDepth(10);
    c.metadata->setBitRate(bitRate);
    return c;
}

// 1080i Zorv intra at 29.97 frames, the index in the header partition, then a footer.
FormatCase zorvHD()
{
    // The size is that of one field: 1920x540 interlaced is described as 1920x1080. A maximum GOP
    // of 1 makes the file intra, shown as "Zorv-I".
    FormatCase c = zorv(PICTURE_SIZE_1920X540, false, EDIT_RATE_30000_1001, 1, 111'000'000);
    // 160/160 is the pair of parameter set flags the HD rule expects, and 4 is the signal standard
    // it expects. Tests change one of these at a time to provoke a single finding.
    c.metadata->setSequenceParameterSetFlag(160);
    c.metadata->setPictureParameterSetFlag(160);
    c.statistics.signalStandard = 4;
    // For this format the 300 index bytes in the header, with no body partition, are what make the
    // layout "SinglePartition".
    c.statistics.partitions = {partition(CLOSED_COMPLETE_HEADER_PARTITION, 300), partition(COMPLETE_FOOTER_PARTITION)};
    return c;
}

// 2160p Zorv long GOP at 59.94 frames, cut into body partitions.
FormatCase zorv4KLongGOP(std::int32_t format4K)
{
    FormatCase c = zorv(PICTURE_SIZE_3840X2160, true, EDIT_RATE_60000_1001, 30, 199'999'488);
    // Values the deck family's long GOP rule accepts: a decoding delay of 1, 2 reference frames
    // and at most 2 B pictures. An intra variant has to set these to 0 for that family.
    c.metadata->setDecodingDelay(1);
    c.metadata->setMaximumRefFrames(2);
    c.metadata->setBPictureCount(2);
    // 1 checks for the deck family and 0 for the server family. The same long GOP file is accepted
    // with 1 and refused with 0.
    c.options.format4K = format4K;
    c.statistics.signalStandard = 0;
    // Two body partitions make this "SegmentedBody", although both carry an index.
    c.statistics.partitions = {partition(CLOSED_COMPLETE_HEADER_PARTITION), partition(CLOSED_COMPLETE_BODY_PARTITION, 90),
                               partition(CLOSED_COMPLETE_BODY_PARTITION, 90), partition(COMPLETE_FOOTER_PARTITION)};
    return c;
}

// The deck family's 4:2:0 8-bit 4-channel class at 156 Mbit/s.
FormatCase zorv4KDeck420()
{
    // Starts from the deck family's long GOP case, because the exception for 4:2:0 holds only
    // there. Changing the bit rate or the family brings back the demand for 4:2:2.
    FormatCase c = zorv4KLongGOP(1);
    c.metadata->setSubsampling(SUBSAMPLING_420);
    c.metadata->setComponentDepth(8);
    c.metadata->setChannelCount(4);
    c.metadata->setBitRate(155'992'064);
    return c;
}

// D-10 625-line interlaced with a constant-size index.
FormatCase qdt()
{
    // D-10 does not follow the doubling of the field height: 288 lines are described as 608 and
    // 243 as 512, since the stored D-10 frame includes lines above the active picture.
    FormatCase c = file(NALOEssenceFormat::D10, PICTURE_SIZE_720X288, false, EDIT_RATE_25_1, 1, SUBSAMPLING_422, 8);
    c.statistics.signalStandard = 5;
    c.statistics.cbeIndex = true;
    // A header alone is enough here, as the description of this format names no partition layout.
    c.statistics.partitions = {partition(CLOSED_COMPLETE_HEADER_PARTITION)};
    return c;
}

// 1080i MPEG-2 4:2:0 at 25 frames, one body partition with its index.
FormatCase mpeg420()
{
    FormatCase c = file(NALOEssenceFormat::MPEG, PICTURE_SIZE_1920X540, false, EDIT_RATE_25_1, 12, SUBSAMPLING_420, 4);
    c.statistics.signalStandard = 4;
    // The index sits in the only body partition, which is what gives formats other than the
    // maker's AVC the layout "SinglePartition".
    c.statistics.partitions = {partition(CLOSED_COMPLETE_HEADER_PARTITION), partition(CLOSED_COMPLETE_BODY_PARTITION, 64),
                               partition(COMPLETE_FOOTER_PARTITION)};
    return c;
}

// A description goes out at level 4 with an empty code, which sets it apart from findings that
// report a problem.
std::string description(const std::string& text)
{
    return finding(4, util::uuid(), text);
}

// Compares the whole event list, so a missing, extra or reordered message fails the test. The
// by-value parameter still shares its metadata with the caller's case.
void expectCheck(FormatCase c, bool accepted, const std::vector<std::string>& events)
{
    Reporting reporting;
    EXPECT_EQ(c.run(reporting), accepted);
    EXPECT_EQ(reporting.log.events, events);
}

} // namespace

TEST(FormatRules, DescriptionLines)
{
    FormatCase growing = zorvHD();
    // A duration of -1 marks a file still being written, and the description then ends in " /
    // GROWING".
    growing.metadata->setDuration(-1);
    FormatCase unknownSubsampling = mpeg420();
    unknownSubsampling.metadata->setSubsampling(SUBSAMPLING_UNKNOWN);
    FormatCase blem = mpeg420();
    blem.metadata->setMPEG4StudioProfile(true);
    FormatCase noAudio = mpeg420();
    // An audio kind of 0xFF has no name, so the description stays empty. The system and resolution
    // must be filled in all the same, as they also are for the MPEG-4 studio profile.
    noAudio.metadata->setEssenceFormat(NALOEssenceFormat::make(NALOEssenceFormat::PICTURE_MPEG, 0xFF));
    FormatCase ntsc = qdt();
    ntsc.metadata->setDisplaySize(PICTURE_SIZE_720X243);
    ntsc.metadata->setEditRate(EDIT_RATE_30000_1001);
    FormatCase film = zorv4KLongGOP(1);
    film.metadata->setEditRate(EDIT_RATE_24000_1001);
    // Lowering the maximum GOP to 1 is enough to turn "Zorv-L" into "Zorv-I" in the text. The
    // 24000/1001 rate moves the file to System24.
    film.metadata->setMaxGOP(1);

    const struct {
        const char* name;
        FormatCase c;
        const char* text;
        System::Enum system;
        Resolution::Enum resolution;
    } rows[] = {
        {"Zorv HD", zorvHD(), "1920x1080 4:2:2 Zorv-I 59.94i LPCM 8ch SinglePartition", System::System60,
         Resolution::SDHD},
        {"Zorv 4K", zorv4KLongGOP(1), "3840x2160 4:2:2 Zorv-L 59.94p LPCM 8ch SegmentedBody", System::System60,
         Resolution::UHD4K},
        {"QDT", qdt(), "720x608 4:2:2 QDT 50i LPCM 8ch", System::System50, Resolution::SDHD},
        {"QDT 525", ntsc, "720x512 4:2:2 QDT 59.94i LPCM 8ch", System::System60, Resolution::SDHD},
        {"MPEG", mpeg420(), "1920x1080 4:2:0 MPEG2HD 50i LPCM 4ch SinglePartition", System::System50,
         Resolution::SDHD},
        {"growing", growing, "1920x1080 4:2:2 Zorv-I 59.94i LPCM 8ch SinglePartition / GROWING", System::System60,
         Resolution::SDHD},
        {"unknown subsampling", unknownSubsampling,
         "1920x1080 Sub sampling unknown MPEG2HD 50i LPCM 4ch SinglePartition", System::System50, Resolution::SDHD},
        {"23.98p", film, "3840x2160 4:2:2 Zorv-I 23.98p LPCM 8ch SegmentedBody", System::System24, Resolution::UHD4K},
        {"MPEG-4 studio profile", blem, "", System::System50, Resolution::SDHD},
        {"no audio", noAudio, "", System::System50, Resolution::SDHD},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Reporting reporting; // English catalogue
        FormatCase c = row.c;
        c.statistics.masterMetadata = c.metadata;
        // Set beforehand so that the last expectation means something: formatDescription has to
        // clear the flag, not merely leave it alone.
        c.statistics.rateRuleReported = true;
        EXPECT_EQ(formatDescription(c.statistics), row.text);
        EXPECT_EQ(c.statistics.system, std::optional<System::Enum>(row.system));
        EXPECT_EQ(c.statistics.resolution, std::optional<Resolution::Enum>(row.resolution));
        // The record mode follows the essence format alone, so it is expected to be true for HD
        // and 4K alike, whatever the layout or GOP.
        EXPECT_EQ(c.statistics.zorvRecordMode, c.metadata->getEssenceFormat() == NALOEssenceFormat::AVC_AES3);
        EXPECT_FALSE(c.statistics.rateRuleReported);
    }
}

TEST(FormatRules, PartitionLayouts)
{
    const KLVKey H = CLOSED_COMPLETE_HEADER_PARTITION;
    const KLVKey B = CLOSED_COMPLETE_BODY_PARTITION;
    const KLVKey F = COMPLETE_FOOTER_PARTITION;
    // Two rules are covered. The maker's AVC format needs an index in the header and no body
    // partition; the other formats need exactly one body partition, with an index. In both a
    // footer makes no difference. "header only" with an index is therefore "SegmentedBody" for
    // MPEG but "SinglePartition" for Zorv.
    const struct {
        const char* name;
        bool zorv;
        std::vector<MXFPartitionIndex::Entry> partitions;
        const char* layout;
    } rows[] = {
        {"Zorv header with index", true, {partition(H, 1)}, "SinglePartition"},
        {"Zorv header with index and footer", true, {partition(H, 1), partition(F)}, "SinglePartition"},
        {"Zorv header without index", true, {partition(H), partition(F)}, "SegmentedBody"},
        {"Zorv header, body, footer", true, {partition(H, 1), partition(B), partition(F)}, "SegmentedBody"},
        {"header, body with index, footer", false, {partition(H), partition(B, 1), partition(F)}, "SinglePartition"},
        {"header, body with index", false, {partition(H), partition(B, 1)}, "SinglePartition"},
        {"header, body without index", false, {partition(H), partition(B), partition(F)}, "SegmentedBody"},
        {"two bodies", false, {partition(H), partition(B, 1), partition(B, 1), partition(F)}, "SegmentedBody"},
        {"header only", false, {partition(H, 1)}, "SegmentedBody"},
        {"header then footer", false, {partition(H, 1), partition(F)}, "SegmentedBody"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Reporting reporting;
        FormatCase c = row.zorv ? zorvHD() : mpeg420();
        c.statistics.masterMetadata = c.metadata;
        c.statistics.partitions = row.partitions;
        const std::string text = formatDescription(c.statistics);
        // The layout is the last word of the description. This holds because no case here is
        // growing; with that suffix the last word would be "GROWING".
        EXPECT_EQ(text.substr(text.rfind(' ') + 1), row.layout);
    }
}

TEST(FormatRules, MalformedHeaderFactsEndTheCheck)
{
    Reporting reporting;
    FormatCase unlisted = mpeg420();
    // A partition the random index pack lists but the header pass never read.
    unlisted.statistics.partitions.push_back(MXFPartitionIndex::Entry());
    // An entry with a default key is not a valid partition, and checkFormat must let the assertion
    // out instead of turning it into a finding or a refusal.
    EXPECT_THROW((void)unlisted.run(reporting), util::assertion_failure);
    // The layout is looked at without an audio name too, and before the frame rate.
    for (const MXFRational rate : {MXFRational{50, 1}, MXFRational{15, 1}}) {
        // Without an audio name the description would be empty, and 15/1 is a rate that is refused
        // on its own. Both variants must still fail on the partition key, which proves that it is
        // examined first.
        FormatCase silent = mpeg420();
        silent.metadata->setEssenceFormat(NALOEssenceFormat::make(NALOEssenceFormat::PICTURE_MPEG, 0xFF));
        silent.metadata->setEditRate(rate);
        silent.statistics.masterMetadata = silent.metadata;
        silent.statistics.partitions.push_back(MXFPartitionIndex::Entry());
        try {
            (void)formatDescription(silent.statistics);
            // Reached only if nothing was thrown. Without it a silently accepted header would let
            // the test pass.
            ADD_FAILURE() << "accepted";
        } catch (const util::assertion_failure& failure) {
            EXPECT_STREQ(failure.what(), "assertion failure: valid partition key");
        }
    }

    // Zero denominators, positive rates that are not supported, and a minus sign on either side.
    // All six must give the same assertion, so a zero denominator has to be caught before it is
    // divided by.
    const MXFRational rates[] = {{0, 0}, {1, 0}, {15, 1}, {120, 1}, {-25, 1}, {25, -1}};
    for (const MXFRational& rate : rates) {
        SCOPED_TRACE(std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator));
        FormatCase c = mpeg420();
        c.metadata->setEditRate(rate);
        try {
            (void)c.run(reporting);
            ADD_FAILURE() << "accepted";
        } catch (const util::assertion_failure& failure) {
            EXPECT_STREQ(failure.what(), "assertion failure: invalid frame rate");
        }
    }
}

TEST(FormatRules, RefusedFormats)
{
    // Swaps the picture and sound kinds and leaves the other facts alone. In the rows below sound
    // kind 2 is described as LPCM and 3 as A-Law. The cases passed in come straight from the
    // factory functions, so no other row shares the metadata that is changed.
    const auto withFormat = [](FormatCase c, std::uint32_t video, std::uint32_t audio) {
        c.metadata->setEssenceFormat(NALOEssenceFormat::make(video, audio));
        return c;
    };
    FormatCase blem = mpeg420();
    blem.metadata->setMPEG4StudioProfile(true);
    FormatCase gop12 = zorvHD();
    // HD in this format has to be intra, so a GOP of 12 is refused, and the description changes to
    // "Zorv-L" as well.
    gop12.metadata->setMaxGOP(12);
    FormatCase sd = zorvHD();
    sd.metadata->setDisplaySize(PICTURE_SIZE_1440X540);
    FormatCase rgb = zorvHD();
    rgb.metadata->setRGBPictureEssence(true);
    FormatCase xyz = zorvHD();
    xyz.metadata->setXYZPictureEssence(true);
    FormatCase zorv420 = zorvHD();
    zorv420.metadata->setSubsampling(SUBSAMPLING_420);
    FormatCase deck200 = zorv4KDeck420();
    // Just outside the deck exception: the description is the same as for the accepted file, but
    // at this rate the ordinary demand for 4:2:2 applies.
    deck200.metadata->setBitRate(200'000'000);
    FormatCase deck420LongGOP = zorv4KDeck420();
    // This rate is accepted for the 4:2:2 long GOP file, but it does not open the exception for
    // 4:2:0, which is tied to its own rate.
    deck420LongGOP.metadata->setBitRate(199'999'488);
    FormatCase deckForServer = zorv4KDeck420();
    deckForServer.options.format4K = 0;
    FormatCase slow4K = zorv4KLongGOP(0);
    // With 4:2:2 and a known size only the rate is wrong here, and that gives the general
    // "Unsupported file format" line without a further reason.
    slow4K.metadata->setBitRate(150'000'000);

    const std::string zorvHDLine = description("1920x1080 4:2:2 Zorv-I 59.94i LPCM 8ch SinglePartition");
    const std::string mpegLine = description("1920x1080 4:2:0 MPEG2HD 50i LPCM 4ch SinglePartition");
    const std::string subsampling = detail("Unsupported file format, Zorv 4K must use 4:2:2 subsampling");
    // The place of the refusal shows in the events. An unsupported picture kind or the studio
    // profile is refused without a description line; the other cases are described first and then
    // refused by the audio or AVC rules.
    const struct {
        const char* name;
        FormatCase c;
        std::vector<std::string> events;
    } rows[] = {
        {"video kind 7", withFormat(mpeg420(), 7, 2), {UNSUPPORTED_VIDEO}},
        {"no video kind", withFormat(mpeg420(), 0xFF, 0xFF), {UNSUPPORTED_VIDEO}},
        {"DV", withFormat(mpeg420(), 2, 2), {detail("Unsupported file format, DV is not supported"), UNSUPPORTED_VIDEO}},
        {"proxy", withFormat(mpeg420(), 4, 3),
         {detail("Unsupported file format, Proxy is not supported"), UNSUPPORTED_VIDEO}},
        {"RAW", withFormat(mpeg420(), 5, 2),
         {detail("Unsupported file format, Tamo Raw is not supported"), UNSUPPORTED_VIDEO}},
        {"MPEG-4 studio profile", blem,
         {detail("Unsupported file format, MPEG4 Blem is not supported"), UNSUPPORTED_VIDEO}},
        {"MPEG with A-law", withFormat(mpeg420(), 3, 3),
         {description("1920x1080 4:2:0 MPEG2HD 50i A-Law 4ch SinglePartition"),
          detail("Unsupported file format, non AES3 audio"), UNSUPPORTED_AUDIO}},
        {"D-10 with AES3", withFormat(qdt(), 1, 2),
         {description("720x608 4:2:2 QDT 50i LPCM 8ch"),
          detail("Unsupported file format, D10 video doesn't have D10 Audio"), UNSUPPORTED_AUDIO}},
        {"Zorv 1080i GOP 12", gop12,
         {description("1920x1080 4:2:2 Zorv-L 59.94i LPCM 8ch SinglePartition"),
          detail("Unsupported file format, Zorv is not intraframe. GOP size : 12"), UNSUPPORTED_VIDEO}},
        {"Zorv 1440", sd,
         {description("1440x1080 4:2:2 Zorv-I 59.94i LPCM 8ch SinglePartition"),
          detail("Unsupported file format, Zorv is not 4K or supported HD"), UNSUPPORTED_VIDEO}},
        {"Zorv RGB", rgb,
         {zorvHDLine, detail("Unsupported file format, Zorv contains RGBPictureDescriptor"), UNSUPPORTED_VIDEO}},
        {"Zorv XYZ", xyz,
         {zorvHDLine, detail("Unsupported file format, Zorv contains RGBPictureDescriptor"), UNSUPPORTED_VIDEO}},
        {"Zorv HD 4:2:0", zorv420,
         {description("1920x1080 4:2:0 Zorv-I 59.94i LPCM 8ch SinglePartition"), subsampling, UNSUPPORTED_VIDEO}},
        {"Zorv with A-law", withFormat(zorvHD(), 6, 3),
         // Not the maker's AVC format any more, so the layout is judged from the first body partition.
         {description("1920x1080 4:2:2 Zorv-I 59.94i A-Law 8ch SegmentedBody"),
          detail("Unsupported file format, non AES3 audio"), UNSUPPORTED_AUDIO}},
        {"deck 4:2:0 at 200,000,000", deck200,
         {description("3840x2160 4:2:0 Zorv-L 59.94p LPCM 4ch SegmentedBody"), subsampling, UNSUPPORTED_VIDEO}},
        {"deck 4:2:0 at 199,999,488", deck420LongGOP,
         {description("3840x2160 4:2:0 Zorv-L 59.94p LPCM 4ch SegmentedBody"), subsampling, UNSUPPORTED_VIDEO}},
        {"deck 4:2:0 checked for the server family", deckForServer,
         {description("3840x2160 4:2:0 Zorv-L 59.94p LPCM 4ch SegmentedBody"), subsampling, UNSUPPORTED_VIDEO}},
        {"4K long GOP outside the rate class", slow4K,
         {description("3840x2160 4:2:2 Zorv-L 59.94p LPCM 8ch SegmentedBody"), detail("Unsupported file format"),
          UNSUPPORTED_VIDEO}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A refused format ends the check, so no option, file name or duration findings may follow
        // the closing error.
        expectCheck(row.c, false, row.events);
    }
}

TEST(FormatRules, TargetFamilies)
{
    const std::string longGOPLine = description("3840x2160 4:2:2 Zorv-L 59.94p LPCM 8ch SegmentedBody");
    FormatCase kta = zorv4KLongGOP(0);
    FormatCase sdhdOnly = zorv4KLongGOP(0);
    // A 4K file checked by a user who selected only SD/HD. The family rule stays silent and the
    // option rule reports the mismatch, so the format itself still counts as accepted.
    sdhdOnly.options.resolutions = Resolution::SDHD;
    FormatCase intra = zorv4KLongGOP(1);
    intra.metadata->setMaxGOP(1);
    // The rate is the per-frame amount times the nominal 60, although the edit rate is 60000/1001.
    // Using 59.94 would give about 599.5 million instead.
    intra.metadata->setBitRate(600'145'920); // 60 x 10,002,432
    intra.metadata->setDecodingDelay(0);
    intra.metadata->setMaximumRefFrames(0);
    intra.metadata->setBPictureCount(0);
    FormatCase intra4096 = intra;
    // The copied case still points to the metadata of intra. Without a new object the 4096 size
    // would also land in the 3840 row.
    intra4096.metadata = std::make_shared<NALODefaultMetadata>(*intra.metadata);
    intra4096.metadata->setDisplaySize(PICTURE_SIZE_4096X2160);
    FormatCase intra4096Server = intra4096;
    intra4096Server.metadata = std::make_shared<NALODefaultMetadata>(*intra4096.metadata);
    // The 4096 width is refused for the deck family and accepted for the server family, so the
    // same picture facts are run once for each.
    intra4096Server.options.format4K = 0;
    intra4096Server.path = "/media/C0001_4096.MXF";
    const std::string intra4096Line = description("4096x2160 4:2:2 Zorv-I 59.94p LPCM 8ch SegmentedBody");
    FormatCase notUTF8 = intra4096Server;
    // The server family applies the strict file-name rules. The bad name adds an error finding
    // after its detail line, but the format is still accepted.
    notUTF8.path = "/media/C\xe3\x81.MXF"; // a truncated sequence: strict names are decoded

    const struct {
        const char* name;
        FormatCase c;
        bool accepted;
        std::vector<std::string> events;
    } rows[] = {
        {"long GOP for the deck family", zorv4KLongGOP(1), true, {longGOPLine}},
        {"long GOP for the server family", kta, false,
         {longGOPLine, detail("Unsupported file format for KTA"),
          finding(1, E_API_RESOLUTION_NOT_SELECTED, "Not selected (4K-Server) video format")}},
        {"4K not selected: the option rule speaks instead", sdhdOnly, true,
         {longGOPLine, finding(2, E_API_RESOLUTION_NOT_SELECTED, "Not selected video format"),
          detail("File not specified resolution - Actual: 4k Expected: SD/HD")}},
        {"intra 3840 at 60 x 10,002,432 for the deck family", intra, true,
         {description("3840x2160 4:2:2 Zorv-I 59.94p LPCM 8ch SegmentedBody")}},
        {"intra 4096 for the deck family", intra4096, false,
         {intra4096Line, detail("Unsupported file format for KTB"),
          finding(1, E_API_RESOLUTION_NOT_SELECTED, "Not selected (4K-Deck) video format")}},
        {"intra 4096 for the server family", intra4096Server, true, {intra4096Line}},
        {"server family, name not UTF-8: a finding, not an aborted check", notUTF8, true,
         {intra4096Line,
          detail("Filename can only contains ASCII characters and can not contain control codes or any of <Space> \" % "
                 "' * , ) / : ; < > ? \\ |"),
          finding(1, E_API_FILENAME_CHARACTERS, "Illegal filename")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        expectCheck(row.c, row.accepted, row.events);
    }
}

TEST(FormatRules, DeckExceptionWarnsAndSkipsTheAudioRules)
{
    Reporting reporting;
    FormatCase c = zorv4KDeck420();
    // The limit counts 60 frames a second even at 59.94: 6 x 3600 x 60 = 1,296,000, while 21,601 x
    // 60 = 1,296,060.
    c.metadata->setDuration(21'601 * 60); // one second over six hours
    // The deck exception lets the file through with a level 3 warning. Its 4 channels cause no
    // audio message, yet the duration rule still runs and reports its error.
    EXPECT_TRUE(c.run(reporting));
    EXPECT_EQ(reporting.log.events,
              (std::vector<std::string>{
                  description("3840x2160 4:2:0 Zorv-L 59.94p LPCM 4ch SegmentedBody"), detail("Format not permitted"),
                  finding(3, E_API_UNSUPPORTED_VIDEO_FORMAT, "You can playback and/or trascode-copy just from Vexa"),
                  finding(1, E_MXFVALIDATOR_INVALID_DURATION, "Illegal Duration"),
                  detail("Duration is more than 6 hours (1296060 frames, maximum 1296000 frames")}));
}

TEST(FormatRules, CommonRulesInOrder)
{
    const std::string line = description("1920x1080 4:2:2 Zorv-I 59.94i LPCM 8ch SinglePartition");
    const std::string twoChannels = description("1920x1080 4:2:2 Zorv-I 59.94i LPCM 2ch SinglePartition");
    // Breaks three rules at once: the selected system, the extension and the channel count. The
    // expected events fix the order of option, name, audio, and show that none of these findings
    // stops the check or refuses the file.
    FormatCase notSelected = zorvHD();
    notSelected.options.systems = System::System50;
    notSelected.path = "/media/C0001.mov";
    notSelected.metadata->setChannelCount(2);
    FormatCase noSignalStandard = mpeg420();
    // A missing value is treated more strictly than a wrong one: the empty optional makes the
    // result false, while a signal standard of 1 for HD only adds a finding.
    noSignalStandard.statistics.signalStandard.reset();
    FormatCase wrongSignalStandard = zorvHD();
    wrongSignalStandard.statistics.signalStandard = 1;
    // A picture flag of 0xFF next to the correct sequence flag of 160 causes no flag finding, so
    // the only complaint in this row is about the signal standard.
    wrongSignalStandard.metadata->setPictureParameterSetFlag(0xFF);
    FormatCase wrongFlags = zorvHD();
    // Here the sequence flag is wrong, and the message then shows both flags, 32/255 against
    // 160/160.
    wrongFlags.metadata->setSequenceParameterSetFlag(32);
    wrongFlags.metadata->setPictureParameterSetFlag(0xFF);
    FormatCase mpegWithoutSignalStandardValue = mpeg420();
    mpegWithoutSignalStandardValue.statistics.signalStandard = 1; // only the maker's AVC format is held to 4

    const struct {
        const char* name;
        FormatCase c;
        bool accepted;
        std::vector<std::string> events;
    } rows[] = {
        {"option, name and audio findings; the check goes on", notSelected, true,
         {twoChannels, finding(2, E_API_FRAME_RATE_NOT_SELECTED, "Not selected frame rate"),
          detail("File not specified frame rate - Actual: 60 Expected: 50"),
          detail("Filename extension mov is not allowed. Must be \".MXF\""),
          finding(1, E_API_FILENAME_EXTENSION, "Illegal filename"),
          finding(3, E_API_AUDIO_CHANNELS_ADDED, "No-signal audio channels will be added during ingest"),
          detail("Audio channels changed from 2 to 8. Channel(s) will be added")}},
        {"no signal standard", noSignalStandard, false,
         {description("1920x1080 4:2:0 MPEG2HD 50i LPCM 4ch SinglePartition"),
          finding(1, E_TAMO_ITEM_REQUIRED, ILLEGAL_ITEM), detail("signal standard is missing")}},
        {"signal standard 1 for HD", wrongSignalStandard, true,
         {line, finding(1, E_TAMO_ITEM_VALUE, ILLEGAL_ITEM), detail("Expected signal standard to be 4 but is 1")}},
        {"sequence flag 32", wrongFlags, true,
         {line, finding(1, E_TAMO_ITEM_VALUE, ILLEGAL_ITEM),
          detail("Unexpected AVC parameter set flags, expected 160/160 actual 32/255")}},
        {"MPEG signal standard value not checked", mpegWithoutSignalStandardValue, true,
         {description("1920x1080 4:2:0 MPEG2HD 50i LPCM 4ch SinglePartition")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        expectCheck(row.c, row.accepted, row.events);
    }
}

// The wrapper passes one finding per level and text, so only the first of these findings reaches
// the caller; every detail line does.
TEST(FormatRules, DeckFamilyBitstreamParameters)
{
    // Expected once in each list although several values are wrong. The detail lines that follow
    // must all be there, as they are the only sign of the later problems.
    const std::string avc = finding(1, E_MXFVALIDATOR_UNEXPECTED_AVC_BITSTREAM_PARAMETERS, ILLEGAL_ITEM);
    Reporting longGOP;
    FormatCase c = zorv4KLongGOP(1);
    // Four values are wrong at once, so the detail lines also fix the order: decoding delay,
    // reference frames, B pictures, parameter set flags.
    c.metadata->setDecodingDelay(0);
    c.metadata->setMaximumRefFrames(4);
    c.metadata->setBPictureCount(3);
    // The expected pair for this 4K long GOP file is 48/32, not the 160/160 of HD. The picture
    // flag was not set and is reported as 255.
    c.metadata->setSequenceParameterSetFlag(32);
    EXPECT_TRUE(c.run(longGOP));
    EXPECT_EQ(longGOP.log.events,
              (std::vector<std::string>{description("3840x2160 4:2:2 Zorv-L 59.94p LPCM 8ch SegmentedBody"), avc,
                                        detail("decoding delay should be 1 but is 0"),
                                        detail("maximum ref frames should be 2 but is 4"),
                                        detail("B picture count should be 2 or less but is 3"),
                                        detail("Unexpected AVC parameter set flags, expected 48/32 actual 32/255")}));

    Reporting intra;
    FormatCase i = zorv4KLongGOP(1);
    i.metadata->setMaxGOP(1);
    i.metadata->setBitRate(600'145'920);
    i.metadata->setDecodingDelay(0);
    i.metadata->setMaximumRefFrames(0);
    // Long GOP allows up to 2 B pictures, while intra allows none, so a single one is already
    // reported. The delay and reference count of 0 are right for intra and give no line.
    i.metadata->setBPictureCount(1);
    // 4 is correct for HD but wrong here, where 0 is expected. The detail line appears without a
    // second finding, because one with the same level and text has already been sent.
    i.statistics.signalStandard = 4;
    EXPECT_TRUE(i.run(intra));
    EXPECT_EQ(intra.log.events,
              (std::vector<std::string>{description("3840x2160 4:2:2 Zorv-I 59.94p LPCM 8ch SegmentedBody"), avc,
                                        detail("B picture count should be 0 but is 1"),
                                        detail("Expected signal standard to be 0 but is 4")}));
}

TEST(FormatRules, ServerFamilyDurationLimits)
{
    // Limits for 24 hours. At 24000/1001 and 25 they are the nominal rate times 86,400, for
    // example 24 x 86,400 = 2,073,600. At 29.97 and 59.94 they follow drop-frame counting: 107,892
    // frames an hour x 24 = 2,589,408, and twice that is 5,178,816.
    const struct {
        MXFRational rate;
        std::int64_t limit;
    } rows[] = {
        {EDIT_RATE_24000_1001, 2'073'600},
        {EDIT_RATE_30000_1001, 2'589'408},
        {EDIT_RATE_25_1, 2'160'000},
        {EDIT_RATE_60000_1001, 5'178'816},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.limit);
        // The limit itself is still allowed; one frame more is reported.
        for (const std::int64_t duration : {row.limit, row.limit + 1}) {
            Reporting reporting;
            FormatCase c = zorv4KLongGOP(0);
            // Long GOP is refused for the server family, so the case is made intra. The delay,
            // reference and B picture values stay as they were for long GOP and cause no message,
            // since this family is not held to them.
            c.metadata->setMaxGOP(1);
            c.metadata->setEditRate(row.rate);
            c.metadata->setDuration(duration);
            c.statistics.signalStandard.reset(); // not read for the server family
            // Being too long is reported as a finding, but the file is accepted on both sides of
            // the limit.
            EXPECT_TRUE(c.run(reporting));
            const bool over = duration > row.limit;
            // One event is the description; over the limit a finding and its detail line follow.
            // ASSERT leaves the test on a wrong count, which keeps the access to events[2] within
            // the list.
            ASSERT_EQ(reporting.log.events.size(), over ? 3u : 1u);
            if (over) {
                EXPECT_EQ(reporting.log.events[2], detail("Duration is more than 24 hours (" + std::to_string(duration)
                                                          + " frames, maximum " + std::to_string(row.limit)
                                                          + " frames)"));
            }
        }
    }
}

TEST(FormatRules, StopRequestIsReportedOnce)
{
    Reporting reporting;
    // The answer to the first message, the description, already asks for the stop.
    reporting.log.answersUntilStop = 1;
    FormatCase c = zorvHD();
    // Unlike checkFileName, checkFormat does not pass the cancellation on as an exception. It
    // returns false after one level 0 finding and one detail line, and no later rule adds
    // anything.
    EXPECT_FALSE(c.run(reporting));
    EXPECT_EQ(reporting.log.events,
              (std::vector<std::string>{description("1920x1080 4:2:2 Zorv-I 59.94i LPCM 8ch SinglePartition"),
                                        finding(0, E_API_CHECK_CANCELLED, "Check Cancelled"),
                                        detail("Check Cancelled")}));
}

TEST(FormatRules, WithoutMasterMetadataNothingIsSent)
{
    Reporting reporting;
    // The default statistics have no master metadata. The check must notice this before it reads
    // any header fact, and the caller learns of it only through the return value of false.
    MXFStatistics statistics;
    UserOptionCheck optionCheck;
    EXPECT_FALSE(checkFormat(reporting.callback, statistics, optionCheck, "/media/C0001.MXF"));
    EXPECT_TRUE(reporting.log.events.empty());
}
