// Format recognition: the description line, the accepted essence formats and the header-only rules.
#include "rules/FormatRules.h"

#include <locale>
#include <optional>
#include <sstream>

#include <boost/format.hpp>
#include <klvmxf/IsPartitionKey.h>
#include <nalo/NALOEssenceFormat.h>
#include <util/assertion.h>
#include <vantrel/CheckTypes.h>

#include "messages/MessageCatalogue.h"
#include "messages/SummaryMessages.h"
#include "messages/VantrelCallBack.h"
#include "rules/AudioChannelRules.h"
#include "rules/CheckRunConstants.h"
#include "rules/FileNameRules.h"
#include "rules/MXFStatistics.h"
#include "rules/UserOptionCheck.h"

namespace tamo {
namespace vantrel {

namespace {

// Bit rates of the maker's AVC 4K classes: a whole number of 8-bit payload blocks, so slightly
// below the nominal rate.
constexpr std::uint64_t INTRA_4K_BIT_RATE_PER_FRAME = 10'002'432; // times the rounded frame rate
// The bit rates are compared for equality, so a file that states exactly 200,000,000 does not
// match this class.
constexpr std::uint64_t LONG_GOP_4K_BIT_RATE = 199'999'488;      // nominal 200 Mbit/s
constexpr std::uint64_t DECK_420_BIT_RATE = 155'992'064;         // nominal 156 Mbit/s
constexpr std::int64_t SIX_HOURS_SECONDS = 21'600;
// 24 x 86,400 = 2,073,600. The general formula in commonRules would use 2397 hundredths and give
// 2,071,008, which is 2,592 frames fewer.
constexpr std::uint32_t TWENTY_FOUR_HOURS_2397 = 2'073'600; // 24 h at 23.98 counted as 24 fps
// A parameter set flag with this value is left out of the comparison in commonRules.
constexpr std::uint8_t PARAMETER_SET_FLAG_ABSENT = 0xFF;

constexpr int SUMMARY_ILLEGAL_FILENAME = 1;
constexpr int SUMMARY_ILLEGAL_ITEM_VALUE = 10;
constexpr int SUMMARY_UNSUPPORTED_VIDEO_FORMAT = 13;
constexpr int SUMMARY_UNSUPPORTED_AUDIO_FORMAT = 15;
constexpr int SUMMARY_ILLEGAL_DURATION = 24;
constexpr int SUMMARY_NOT_SELECTED_NAMED_FORMAT = 31;
constexpr int SUMMARY_CHECK_CANCELLED = 34;
constexpr int SUMMARY_PLAYBACK_ONLY = 43;

// Values of byte 13 of a partition key, as returned by partitionKind.
constexpr std::uint8_t PARTITION_BODY = 0x03;
constexpr std::uint8_t PARTITION_FOOTER = 0x04;

std::string detailText(const char* english)
{
    return translateMessage(CATEGORY_DETAILED_MSG, english);
}

// Factors found in neither place give an empty string, which leaves two spaces in a row in the
// description line.
std::string subsamplingText(const ChromaSubsampling& factors)
{
    if (factors == SUBSAMPLING_UNKNOWN)
        return translateMessage(CATEGORY_API, SUBSAMPLING_UNKNOWN_TEXT);
    for (const SubsamplingName& row : SUBSAMPLING_NAMES)
        if (row.factors == factors)
            return row.text;
    return std::string();
}

std::uint8_t partitionKind(const MXFPartitionIndex::Entry& entry)
{
    // The key is checked first because byte 13 tells the partition kind only in a partition key.
    util::assertion_check(isPartitionKey(entry.key), "valid partition key");
    return entry.key[13];
}

// " SinglePartition" when the essence and its index sit in one partition (header for the maker's
// AVC format, the first body partition otherwise), a footer allowed after it.
const char* partitionLayout(const MXFStatistics& statistics)
{
    const auto& partitions = statistics.partitions;
    // Must precede back(), which is undefined on an empty vector.
    util::assertion_check(!partitions.empty(), "valid partition key");
    const std::uint8_t lastKind = partitionKind(partitions.back());
    std::size_t limit = 0;
    std::size_t essencePartition = 0;
    if (statistics.zorvRecordMode) {
        // The limit is the number of partitions allowed for a single layout: the header alone, or
        // header plus footer.
        limit = lastKind == PARTITION_FOOTER ? 2 : 1;
    } else {
        if (partitions.size() < 2 || partitionKind(partitions[1]) != PARTITION_BODY)
            return " SegmentedBody";
        // Header, body and footer make 3 partitions against a limit of 3, so they can be single.
        // Header, body and body end without a footer, so the limit is 2 and the layout is
        // segmented.
        limit = lastKind == PARTITION_FOOTER ? 3 : 2;
        essencePartition = 1;
    }
    // The partition that holds the essence must also carry index bytes; with a count of zero the
    // layout is reported as segmented even when the number of partitions fits.
    return partitions.size() <= limit && partitions[essencePartition].value.indexByteCount != 0 ? " SinglePartition"
                                                                                                : " SegmentedBody";
}

// Builds text such as "1920x1080 ... 59.94i LPCM 8ch SinglePartition". frameHeight arrives already
// converted from field to frame lines by formatDescription, which also must have set
// zorvRecordMode, because partitionLayout reads it.
std::string describe(const MXFStatistics& statistics, const std::string& prefix, std::uint64_t frameHeight)
{
    const NALOMasterMetadata& metadata = *statistics.masterMetadata;
    const std::uint32_t format = metadata.getEssenceFormat();
    const std::uint32_t video = NALOEssenceFormat::pictureKind(NALOEssenceFormat::Enum(format));
    const std::uint32_t audio = NALOEssenceFormat::soundKind(NALOEssenceFormat::Enum(format));

    // D-10 descriptors give the active lines; the coded frame carries 26 (525) or 32 (625) more.
    if (video == NALOEssenceFormat::PICTURE_D10) {
        if (frameHeight == 486)
            frameHeight = 512;
        else if (frameHeight == 576)
            frameHeight = 608;
    }

    std::ostringstream text;
    // The classic locale keeps a global locale from adding digit grouping or a decimal comma, so
    // 1920 is not printed as "1,920".
    text.imbue(std::locale::classic());
    text << metadata.getDisplaySize().width << "x" << frameHeight << " " << subsamplingText(metadata.getSubsampling())
         << " " << prefix << " ";

    const MXFRational rate = metadata.getEditRate();
    const bool progressive = metadata.isProgressive();
    // Interlaced material is shown by its field rate, so 25/1 becomes "50i". The leading double
    // makes the whole expression floating point, so the division keeps its fraction.
    const double v = (progressive ? 1.0 : 2.0) * rate.numerator / rate.denominator;
    // Precision counts significant digits, so each range keeps about two decimals: 60000/1001
    // progressive prints as 59.94 with 4 digits, and a rate of 119.88 needs 5.
    text.precision(v < 1 ? 2 : v < 10 ? 3 : v < 100 ? 4 : 5);
    text << v << (progressive ? "p" : "i") << " ";

    bool audioNamed = true;
    if (audio == NALOEssenceFormat::SOUND_D10 || audio == NALOEssenceFormat::SOUND_AES3
        || audio == NALOEssenceFormat::SOUND_WAVE)
        text << "LPCM ";
    else if (audio == NALOEssenceFormat::SOUND_ALAW)
        text << "A-Law ";
    else
        audioNamed = false;

    // The rest is written (and the partition records asserted) with or without an audio name.
    text << metadata.getChannelCount() << "ch";
    // The partition list is examined only when cbeIndex is not set, so only then must it be
    // non-empty.
    if (!statistics.cbeIndex)
        text << partitionLayout(statistics);
    // A duration of -1 marks a file still being written. It also stays below the duration limits
    // in commonRules, so such a file gets no duration finding.
    if (metadata.getDuration() == -1)
        text << " / GROWING";
    // An empty result makes run skip the OK message; the audio kind itself is refused later by the
    // rules for its picture kind.
    return audioNamed ? text.str() : std::string();
}

// Holds the state of one format check. The constructor dereferences masterMetadata, so it must be
// present, and the referenced objects must outlive this one. Order matters: formatDescription
// fills the statistics fields that the rules read, and zorvRules sets the marks that commonRules
// uses.
class FormatRules {
public:
    FormatRules(VantrelCallBack& callback, MXFStatistics& statistics, UserOptionCheck& optionCheck)
        : callback(callback), statistics(statistics), optionCheck(optionCheck), metadata(*statistics.masterMetadata)
    {
    }

    bool run(const std::string& path);

private:
    // Sends the detail (when given) and then the refusal; returns false for checkFormat.
    bool refuse(const std::string& detail, const util::uuid& code, int summary)
    {
        // An unknown picture kind comes with an empty detail and sends only the refusal.
        if (!detail.empty())
            callback.detailedLogMessage(detail);
        callback.checkMessage(CheckResult::Refused, code, summaryMessageText(summary));
        return false;
    }
    bool refuseVideo(const char* detail)
    {
        return refuse(detailText(detail), E_API_UNSUPPORTED_VIDEO_FORMAT, SUMMARY_UNSUPPORTED_VIDEO_FORMAT);
    }
    bool refuseAudio(const char* detail)
    {
        return refuse(detailText(detail), E_API_UNSUPPORTED_AUDIO_FORMAT, SUMMARY_UNSUPPORTED_AUDIO_FORMAT);
    }
    // A finding first, then its detail line.
    void finding(const util::uuid& code, int summary, const std::string& detail)
    {
        callback.checkMessage(CheckResult::Refused, code, summaryMessageText(summary));
        callback.detailedLogMessage(detail);
    }
    // The target name goes into the summary text as given, without translation. Nothing is
    // returned, so the caller must return false itself.
    void refuseForTarget(const char* detail, const char* target)
    {
        callback.detailedLogMessage(detailText(detail));
        callback.checkMessage(CheckResult::Refused, E_API_RESOLUTION_NOT_SELECTED,
                              (boost::format(summaryMessageText(SUMMARY_NOT_SELECTED_NAMED_FORMAT)) % target).str());
    }

    bool zorvRules(std::uint32_t audio);
    bool commonRules(const std::string& path);
    void avcParameterRules();
    void signalStandardValueRule();

    // Gives false until formatDescription has set the resolution.
    bool is4K() const { return statistics.resolution && *statistics.resolution == Resolution::UHD4K; }

    VantrelCallBack& callback;
    MXFStatistics& statistics;
    UserOptionCheck& optionCheck;
    const NALOMasterMetadata& metadata;
    // Marks of the maker's AVC rules, for this call only.
    bool intra = false;
    // Set for accepted HD and for 4K whose bit rate and picture size match a known class. A 4K
    // file that lacks it cannot go to a KTB target, apart from the deck exception.
    bool rateClass = false;
    // Marks the 4:2:0 variant that passes with a warning instead of a refusal; commonRules then
    // skips the audio channel rules.
    bool deckException = false;
};

// Describes the file, applies the rules of its picture kind, then the common ones. A false result
// stops the check; true does not mean that no refusal was sent, since several findings let the
// check continue.
bool FormatRules::run(const std::string& path)
{
    // Must come first, because it sets the system, resolution and record mode that later steps
    // read.
    const std::string description = formatDescription(statistics);
    if (!description.empty())
        callback.checkMessage(CheckResult::OK, util::uuid(), description);

    const std::uint32_t format = metadata.getEssenceFormat();
    const std::uint32_t video = NALOEssenceFormat::pictureKind(NALOEssenceFormat::Enum(format));
    const std::uint32_t audio = NALOEssenceFormat::soundKind(NALOEssenceFormat::Enum(format));
    switch (video) {
    case NALOEssenceFormat::PICTURE_D10:
        if (audio != NALOEssenceFormat::SOUND_D10)
            return refuseAudio("Unsupported file format, D10 video doesn't have D10 Audio");
        break;
    case NALOEssenceFormat::PICTURE_DV:
        return refuseVideo("Unsupported file format, DV is not supported");
    case NALOEssenceFormat::PICTURE_MPEG:
        // Tested before the audio, so a studio profile file is refused for its video whatever
        // sound it has.
        if (metadata.isMPEG4StudioProfile())
            return refuseVideo("Unsupported file format, MPEG4 Blem is not supported");
        if (audio != NALOEssenceFormat::SOUND_AES3)
            return refuseAudio("Unsupported file format, non AES3 audio");
        break;
    case NALOEssenceFormat::PICTURE_PROXY:
        return refuseVideo("Unsupported file format, Proxy is not supported");
    case NALOEssenceFormat::PICTURE_RAW:
        return refuseVideo("Unsupported file format, Tamo Raw is not supported");
    case NALOEssenceFormat::PICTURE_AVC:
        if (!zorvRules(audio))
            return false;
        break;
    default:
        return refuse(std::string(), E_API_UNSUPPORTED_VIDEO_FORMAT, SUMMARY_UNSUPPORTED_VIDEO_FORMAT);
    }
    return commonRules(path);
}

// Accepts or refuses the AVC format and sets the three marks on the way. Picture size and GOP come
// first, then colour and audio, and last the tests that depend on the user's selected target.
bool FormatRules::zorvRules(std::uint32_t audio)
{
    const PictureSize size = metadata.getDisplaySize();
    const bool progressive = metadata.isProgressive();
    // Interlaced heights are per field, so 1920x540 interlaced counts as 1080 lines, while
    // 1920x540 progressive does not. Widening to 64 bits keeps the doubling from overflowing.
    const bool hd = size.width == 1920 && std::uint64_t(size.height) * (progressive ? 1 : 2) == 1080;
    if (!is4K() && !hd)
        return refuseVideo("Unsupported file format, Zorv is not 4K or supported HD");

    const std::uint16_t gop = metadata.getMaxGOP();
    const std::uint64_t bitRate = metadata.getBitRate();
    const ChromaSubsampling subsampling = metadata.getSubsampling();
    if (!is4K()) {
        if (gop != 1)
            return refuse(
                (boost::format(detailText("Unsupported file format, Zorv is not intraframe. GOP size : %1%")) % gop).str(),
                E_API_UNSUPPORTED_VIDEO_FORMAT, SUMMARY_UNSUPPORTED_VIDEO_FORMAT);
        // HD needs no bit rate match; both marks are set so that the target tests at the end never
        // refuse it.
        intra = rateClass = true;
    } else if (gop == 1) {
        const MXFRational rate = metadata.getEditRate();
        intra = true;
        // The expected rate is the rounded frame rate times the per-frame constant: 50p gives 50 x
        // 10,002,432 = 500,121,600, and 59.94p counts as 60 and gives 600,145,920. Other frame
        // rates, such as 25p, never reach the class.
        rateClass = (rate == EDIT_RATE_24000_1001 || rate == EDIT_RATE_50_1 || rate == EDIT_RATE_60000_1001)
            && progressive && bitRate == std::uint64_t(roundedFrameRate(rate)) * INTRA_4K_BIT_RATE_PER_FRAME;
    } else {
        rateClass = bitRate == LONG_GOP_4K_BIT_RATE;
        // The exception needs everything at once: KTB selected, 4:2:0, four channels, 8 bits and
        // the exact deck bit rate. rateClass is false at that rate.
        deckException = optionCheck.format4K() == Q4KFormat::KTB && subsampling == SUBSAMPLING_420
            && metadata.getChannelCount() == 4 && metadata.getComponentDepth() == 8 && bitRate == DECK_420_BIT_RATE;
    }
    // A width of 4096 also counts as 4K, but only 3840x2160 can keep the class. An intraframe 4096
    // file may still pass for targets other than KTB.
    if (is4K() && size != PICTURE_SIZE_3840X2160)
        rateClass = false;

    // Comes before the exception is honoured, so RGB and XYZ pictures are refused even when
    // deckException is set.
    if (metadata.isRGBPictureEssence() || metadata.isXYZPictureEssence())
        return refuseVideo("Unsupported file format, Zorv contains RGBPictureDescriptor");
    if (!deckException && subsampling != SUBSAMPLING_422)
        return refuseVideo("Unsupported file format, Zorv 4K must use 4:2:2 subsampling");
    if (audio != NALOEssenceFormat::SOUND_AES3)
        return refuseAudio("Unsupported file format, non AES3 audio");

    // Must return before the class tests below, which would refuse this file because rateClass is
    // false.
    if (deckException) {
        callback.detailedLogMessage(detailText("Format not permitted"));
        callback.checkMessage(CheckResult::Warning, E_API_UNSUPPORTED_VIDEO_FORMAT,
                              summaryMessageText(SUMMARY_PLAYBACK_ONLY));
        return true;
    }
    // Long-GOP 4K outside the class is refused for every target. Intraframe files at other bit
    // rates go on to the target tests.
    if (is4K() && !intra && !rateClass)
        return refuseVideo("Unsupported file format");
    if (optionCheck.isResolutionSelected(Resolution::UHD4K)) {
        // KTB needs a matching class for intraframe and long-GOP files alike, whereas KTA below
        // needs only intraframe coding.
        if (!rateClass && optionCheck.format4K() == Q4KFormat::KTB) {
            refuseForTarget("Unsupported file format for KTB", "4K-Deck");
            return false;
        }
        if (!intra && optionCheck.format4K() == Q4KFormat::KTA) {
            refuseForTarget("Unsupported file format for KTA", "4K-Server");
            return false;
        }
    }
    return true;
}

// Runs the checks shared by the accepted picture kinds. Option, file name and duration findings do
// not stop it; a refused channel count or a missing signal standard does.
bool FormatRules::commonRules(const std::string& path)
{
    // The file's own system and resolution must be handed over before isRejected is asked, so that
    // the answer takes them into account.
    if (statistics.system)
        optionCheck.setFileSystem(*statistics.system);
    if (statistics.resolution)
        optionCheck.setFileResolution(*statistics.resolution);
    if (optionCheck.isRejected())
        optionCheck.report(callback);

    // The strict name rules apply only to a 4K file bound for KTA.
    const bool strict = is4K() && optionCheck.format4K() == Q4KFormat::KTA;
    const util::uuid nameCode = checkFileName(callback, path, strict);
    // The file-name codes are the API codes of major number 6.
    if (isErrorCodeOf(nameCode, EC_API) && nameCode.bytes[2] == 6)
        callback.checkMessage(CheckResult::Refused, nameCode, summaryMessageText(SUMMARY_ILLEGAL_FILENAME));

    // The excepted file has four channels, and the KTB channel rules would warn that they become
    // 16.
    if (!deckException) {
        AudioChannelInput audio;
        audio.channelCount = metadata.getChannelCount();
        audio.is4K = is4K();
        audio.format4K = optionCheck.format4K();
        audio.essenceFormat = metadata.getEssenceFormat();
        audio.subsampling = metadata.getSubsampling();
        audio.storedSize = metadata.getDisplaySize();
        audio.editRate = metadata.getEditRate();
        // True means the count was refused, which ends the check before duration and signal
        // standard are looked at.
        if (applyAudioChannelRules(callback, audio))
            return false;
    }

    const MXFRational rate = metadata.getEditRate();
    const std::int64_t duration = metadata.getDuration();
    if (is4K() && optionCheck.format4K() == Q4KFormat::KTB) {
        // At 59.94 frames per second the rate counts as 60, so the limit is 60 x 21,600 =
        // 1,296,000 frames.
        const std::int64_t limit = roundedFrameRate(rate) * SIX_HOURS_SECONDS;
        if (duration > limit)
            finding(E_MXFVALIDATOR_INVALID_DURATION, SUMMARY_ILLEGAL_DURATION,
                    (boost::format(detailText("Duration is more than 6 hours (%1% frames, maximum %2% frames"))
                     % duration % limit)
                        .str());
        // Only 4K for KTB gets these parameter checks, and unlike other 4K it then continues to
        // the signal standard rules.
        avcParameterRules();
    } else if (is4K()) {
        // Hundredths of frames per second; 23.98 counts as 24 whole frames a second.
        const auto hundredths = static_cast<std::uint32_t>(std::int64_t(rate.numerator) * 100 / rate.denominator);
        // 24000/1001 gives 2397 hundredths and takes the fixed value; 60000/1001 gives 5994 and a
        // limit of 5,178,816 frames. The product fits in 32 bits because formatDescription throws
        // for rates that round up above 60.
        const std::uint32_t limit =
            hundredths == 2397 ? TWENTY_FOUR_HOURS_2397 : hundredths * 86'400u / 100u;
        if (duration > std::int64_t(limit))
            finding(E_MXFVALIDATOR_INVALID_DURATION, SUMMARY_ILLEGAL_DURATION,
                    (boost::format(detailText("Duration is more than 24 hours (%1% frames, maximum %2% frames)"))
                     % duration % limit)
                        .str());
        // Other 4K files end here, so neither the signal standard nor the parameter set flags are
        // examined for them.
        return true;
    }

    // Must come before signalStandardValueRule, which dereferences the value.
    if (!statistics.signalStandard) {
        finding(E_TAMO_ITEM_REQUIRED, SUMMARY_ILLEGAL_ITEM_VALUE, detailText("signal standard is missing"));
        return false;
    }
    if (!statistics.zorvRecordMode)
        return true;
    signalStandardValueRule();

    // The expected pair is 160/160 for HD, 32/32 for intraframe 4K and 48/32 for long-GOP 4K.
    const unsigned expectedSequence = !is4K() ? 160 : intra ? 32 : 48;
    const unsigned expectedPicture = !is4K() ? 160 : 32;
    const std::uint8_t sequence = metadata.getSequenceParameterSetFlag();
    const std::uint8_t picture = metadata.getPictureParameterSetFlag();
    // Each flag is judged by itself, so an absent one does not excuse a wrong value in the other.
    // The message converts both to unsigned, since an 8-bit value would print as a character.
    if ((sequence != PARAMETER_SET_FLAG_ABSENT && sequence != expectedSequence)
        || (picture != PARAMETER_SET_FLAG_ABSENT && picture != expectedPicture))
        finding(E_TAMO_ITEM_VALUE, SUMMARY_ILLEGAL_ITEM_VALUE,
                (boost::format(detailText("Unexpected AVC parameter set flags, expected %1%/%2% actual %3%/%4%"))
                 % expectedSequence % expectedPicture % unsigned(sequence) % unsigned(picture))
                    .str());
    return true;
}

// Each parameter is checked independently, so one file can produce up to three findings, and none
// of them stops the check.
void FormatRules::avcParameterRules()
{
    const unsigned decodingDelay = metadata.getDecodingDelay();
    const unsigned maximumRefFrames = metadata.getMaximumRefFrames();
    const unsigned bPictureCount = metadata.getBPictureCount();
    const auto check = [this](bool bad, const char* text, unsigned value) {
        if (bad)
            finding(E_MXFVALIDATOR_UNEXPECTED_AVC_BITSTREAM_PARAMETERS, SUMMARY_ILLEGAL_ITEM_VALUE,
                    (boost::format(detailText(text)) % value).str());
    };
    // A maximum GOP of 1 means intraframe coding, where all three values must be 0. Any other GOP
    // needs a delay of 1, two reference frames and at most two B pictures.
    if (metadata.getMaxGOP() == 1) {
        check(decodingDelay != 0, "decoding delay should be 0 but is %1%", decodingDelay);
        check(maximumRefFrames != 0, "maximum ref frames should be 0 but is %1%", maximumRefFrames);
        check(bPictureCount != 0, "B picture count should be 0 but is %1%", bPictureCount);
    } else {
        check(decodingDelay != 1, "decoding delay should be 1 but is %1%", decodingDelay);
        check(maximumRefFrames != 2, "maximum ref frames should be 2 but is %1%", maximumRefFrames);
        check(bPictureCount > 2, "B picture count should be 2 or less but is %1%", bPictureCount);
    }
}

void FormatRules::signalStandardValueRule()
{
    const PictureSize size = metadata.getDisplaySize();
    // Stays empty for sizes with no expected value, and the comparison is then skipped.
    std::optional<unsigned> expected;
    if (size == PICTURE_SIZE_1920X540 || size == PICTURE_SIZE_1920X1080)
        expected = 4; // SMPTE 274M
    else if (is4K())
        expected = 0; // none
    if (expected && *expected != *statistics.signalStandard)
        finding(E_TAMO_ITEM_VALUE, SUMMARY_ILLEGAL_ITEM_VALUE,
                (boost::format(detailText("Expected signal standard to be %1% but is %2%")) % *expected
                 % unsigned(*statistics.signalStandard))
                    .str());
}

} // namespace

// Rounds up in integer arithmetic: 30000/1001 becomes (30000 + 1000) / 1001 = 30, and 25/1 stays
// 25. The 64-bit conversion protects the sum from overflow, and the denominator is checked before
// it divides.
std::int64_t roundedFrameRate(const MXFRational& rate)
{
    util::assertion_check(rate.denominator > 0, "invalid frame rate");
    return (std::int64_t(rate.numerator) + rate.denominator - 1) / rate.denominator;
}

// Returns the description line and, as a side effect, fills the statistics fields used by the
// later rules. masterMetadata must be present. An empty text means the format has no description,
// but the fields are still set.
std::string formatDescription(MXFStatistics& statistics)
{
    // Earlier results are cleared first, so a repeated call that throws part way does not leave
    // the old system or resolution behind.
    statistics.zorvRecordMode = false;
    statistics.system.reset();
    statistics.resolution.reset();
    statistics.rateRuleReported = false;

    const NALOMasterMetadata& metadata = *statistics.masterMetadata;
    const PictureSize size = metadata.getDisplaySize();
    std::uint64_t frameHeight = size.height;
    if (!metadata.isProgressive())
        frameHeight *= 2;
    // Independent of the interlaced doubling above, so a picture with both properties has its
    // height multiplied by four.
    if (metadata.isHalfVerticalResolution())
        frameHeight *= 2;

    const std::uint32_t format = metadata.getEssenceFormat();
    // Set before describe is called, because partitionLayout chooses the essence partition by it.
    statistics.zorvRecordMode = format == NALOEssenceFormat::AVC_AES3;

    std::string prefix;
    switch (NALOEssenceFormat::pictureKind(NALOEssenceFormat::Enum(format))) {
    case NALOEssenceFormat::PICTURE_AVC:
        prefix = metadata.getMaxGOP() == 1 ? "Zorv-I" : "Zorv-L";
        break;
    case NALOEssenceFormat::PICTURE_MPEG:
        // A studio profile file keeps an empty prefix and so gets no description; run refuses it
        // afterwards.
        if (!metadata.isMPEG4StudioProfile())
            prefix = "MPEG2HD";
        break;
    case NALOEssenceFormat::PICTURE_D10:
        prefix = "QDT";
        break;
    default:
        break;
    }
    const std::string text = prefix.empty() ? std::string() : describe(statistics, prefix, frameHeight);
    // Rates are grouped after rounding up, so 23.98 counts as 24 and 29.97 as 30. Any other result
    // throws, and checkFormat does not catch that exception.
    switch (roundedFrameRate(metadata.getEditRate())) {
    case 24:
        statistics.system = System::System24;
        break;
    case 25:
    case 50:
        statistics.system = System::System50;
        break;
    case 30:
    case 60:
        statistics.system = System::System60;
        break;
    default:
        throw util::assertion_failure("invalid frame rate");
    }
    // Uses the height as stored, before any doubling, so an interlaced 3840x1080 picture is not
    // treated as 4K.
    statistics.resolution =
        (size.width == 3840 || size.width == 4096) && size.height == 2160 ? Resolution::UHD4K : Resolution::SDHD;
    return text;
}

// Runs the rules and turns a cancelled check into an Aborted message and a false result. Without
// master metadata it returns false and sends nothing.
bool checkFormat(VantrelCallBack& callback, MXFStatistics& statistics, UserOptionCheck& optionCheck,
                 const std::string& path)
{
    if (!statistics.masterMetadata)
        return false;
    try {
        return FormatRules(callback, statistics, optionCheck).run(path);
    } catch (const VantrelCallBack::CancelCheckException&) {
        // The no-throw calls keep the report of a cancellation from raising another exception
        // inside the handler.
        callback.checkMessageNoThrow(CheckResult::Aborted, E_API_CHECK_CANCELLED,
                                     summaryMessageText(SUMMARY_CHECK_CANCELLED));
        callback.detailedLogMessageNoThrow(translateMessage(CATEGORY_SUMMARY_MSG, "Check Cancelled"));
        return false;
    }
}

} // namespace vantrel
} // namespace tamo
