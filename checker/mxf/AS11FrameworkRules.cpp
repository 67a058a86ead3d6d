// The AS-11 rules of the material package: timecode, sound tracks, the core, segmentation and UK DPP
// frameworks, and the text-based programme metadata of AS11-X1 with its schema validation.
#include <cstdint>
#include <ctime>
#include <string>

#include <libxml/tree.h>

#include <klvmxf/labels/AS11Keys.h>
#include <klvmxf/labels/StandardEditRates.h>
#include <klvmxf/MXFFormatKeys.h>
#include <nalo/DescriptiveMetadata.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/StructuralMetadata.h>
#include <nalo/TimecodeCalculator.h>

#include "AS11Check.h"
#include "messages/xml/XMLLocator.h"
#include "messages/xml/XMLPointerDeleter.h"
#include "messages/xml/XmlValidation.h"
#include "mxf/LocatorScope.h"
#include "mxf/RoundedTimecodeBase.h"
#include "mxf/constants/SchemaFileNames.h"
#include "mxf/constants/ValidatorErrorCodes.h"

namespace {

// The text before the first NUL character.
std::wstring cutAtNul(std::wstring const& text) { return text.substr(0, text.find(L'\0')); }

// Only what comes before the first NUL counts, and both bounds are inclusive. With bounds 3 and 3,
// "eng" padded with NULs passes with a length of 3, while a text that starts with a NUL has length
// 0 and fails.
bool hasLength(std::wstring const& text, std::size_t minimum, std::size_t maximum)
{
    std::size_t const length = cutAtNul(text).size();
    return minimum <= length && length <= maximum;
}

// A language code: three characters when the layout carries that language, "zxx" otherwise.
bool validLanguage(std::wstring const& code, bool carried)
{
    return carried ? hasLength(code, 3, 3) : cutAtNul(code) == L"zxx";
}

// The rate has to match one of these constants. setUpTimecode hands the answer to the timecode
// calculator along with the rounded base and the drop-frame flag.
bool isDoubleRate(MXFRational const& rate)
{
    return rate == EDIT_RATE_48000_1001 || rate == EDIT_RATE_48_1 || rate == EDIT_RATE_50_1 ||
           rate == EDIT_RATE_60000_1001 || rate == EDIT_RATE_60_1;
}

// Stores the framework in kept if it has the wanted type and tells through repeated whether an
// earlier one was replaced, so the last one found wins. For a null framework or one of another
// type it returns without touching either argument, which is why callers set repeated to false
// before each call.
template <typename Framework>
void keepFramework(std::shared_ptr<DMFramework> const& framework, std::shared_ptr<Framework>& kept, bool& repeated)
{
    auto typed = std::dynamic_pointer_cast<Framework>(framework);
    if (!typed)
        return;
    repeated = kept != nullptr;
    kept = std::move(typed);
}

} // namespace

// Collects in one pass what the later checks read: the timecode parameters, the number of sound
// tracks, the frameworks and the segment records. It uses the first material package; false means
// there is none, and run then stops. Problems met on the way are reported but don't end the scan.
bool AS11Check::scanMaterialPackage(ContentStorage const& storage)
{
    std::shared_ptr<MaterialPackage> package;
    for (std::size_t i = 0; !package && i < storage.getPackageCount(); ++i)
        package = std::dynamic_pointer_cast<MaterialPackage>(storage.getPackageAt(i));
    if (!package)
        return false;

    for (std::size_t t = 0; t < package->getTrackCount(); ++t) {
        auto const track = package->getTrackAt(t);
        auto const segment = track ? track->getSegment() : nullptr;
        if (!segment)
            continue;
        KLVKey const definition = segment->getDataDefinition();
        auto const sequence = std::dynamic_pointer_cast<Sequence>(segment);
        if (auto const timeline = std::dynamic_pointer_cast<TimelineTrack>(track);
            timeline && definition == TIMECODE12M_DATA_DEFINITION) {
            // The edit rate is taken even when the track has no timecode component; drop frame and
            // start timecode then keep their earlier values.
            timecodeEditRate_ = timeline->getEditRate();
            if (auto const timecode =
                    sequence ? std::dynamic_pointer_cast<TimecodeComponent>(sequence->getComponentAt(0)) : nullptr) {
                dropFrame_ = timecode->getDropFrame();
                startTimecode_ = timecode->getStartTimecode();
            }
            continue;
        }
        if (definition == SOUND_DATA_DEFINITION) {
            ++soundTrackCount_;
            continue;
        }
        if (!(definition == DESCRIPTIVE_METADATA_DATA_DEFINITION) || !sequence)
            continue;

        std::vector<AS11SegmentRecord> records;
        // Start of the current component, as the sum of the durations before it. After a filler of
        // 250 and a part of 1000, the records show that part at 250 and a following part at 1250.
        std::int64_t position = 0;
        for (std::size_t c = 0; c < sequence->getComponentCount(); ++c) {
            auto const component = sequence->getComponentAt(c);
            if (!component)
                continue;
            if (auto const dmSegment = std::dynamic_pointer_cast<DMSegment>(component)) {
                auto const framework = dmSegment->getDMFramework();
                bool repeated = false;
                keepFramework(framework, core_, repeated);
                if (repeated)
                    error(E_MXFVALIDATOR_AS11_INVALID_VALUE, "multiple AS11 core frameworks found");
                // position still holds the start of this component, because its duration is added
                // only at the end of the loop body. A part without a duration is reported but
                // keeps its record with duration 0, so it still counts as a part in
                // checkSegmentation.
                if (auto const part = std::dynamic_pointer_cast<AS11SegmentationFramework>(framework)) {
                    AS11SegmentRecord record{part->getPartNumber(), part->getPartTotal(), position, 0};
                    if (dmSegment->hasDuration())
                        record.duration = dmSegment->getDuration();
                    else
                        error(E_MXFVALIDATOR_AS11_INVALID_VALUE, "segment doesn't have duration");
                    records.push_back(record);
                }
                repeated = false;
                keepFramework(framework, ukdpp_, repeated);
                if (repeated)
                    error(E_MXFVALIDATOR_AS11_INVALID_VALUE, "multiple AS11 UKDPP frameworks found");
                repeated = false;
                keepFramework(framework, textBased_, repeated);
                if (repeated)
                    error(E_MXFVALIDATOR_AS11_INVALID_VALUE, "multiple Text based frameworks found");
            } else if (std::dynamic_pointer_cast<Filler>(component) && !component->hasDuration()) {
                error(E_MXFVALIDATOR_AS11_INVALID_VALUE, "filler segment doesn't have duration");
            }
            // Each component with a duration moves the position, fillers and other frameworks
            // included. The sum is formed in unsigned arithmetic because signed overflow from
            // durations in the file would be undefined behaviour.
            if (component->hasDuration())
                position = static_cast<std::int64_t>(static_cast<std::uint64_t>(position) +
                                                     static_cast<std::uint64_t>(component->getDuration()));
        }
        if (records.empty())
            continue;
        if (!segments_.empty())
            error(E_MXFVALIDATOR_AS11_INVALID_VALUE, "multiple AS11 segmentation tracks found");
        // After the error for a second segmentation track, its records replace those of the first.
        segments_ = std::move(records);
    }
    return true;
}

// Needs the values read by scanMaterialPackage and must run before the first showsTime, which
// answers false as long as there is no calculator.
void AS11Check::setUpTimecode()
{
    unsigned char multiplier = 0;
    auto const base = static_cast<unsigned char>(roundedTimecodeBase(timecodeEditRate_, multiplier));
    calculator_ = createTimecodeCalculator(base, dropFrame_, isDoubleRate(timecodeEditRate_));
}

// Tests whether a position, counted from the start timecode, falls exactly on the given time with
// the last two fields at 0. At 25 frames per second and a start of 897000 frames (09:58:00:00),
// position 3000 gives 900000, which is 10:00:00:00.
bool AS11Check::showsTime(std::uint32_t position, unsigned hours, unsigned minutes, unsigned seconds) const
{
    if (!calculator_)
        return false;
    TimecodeFields const fields = calculator_->fields(position + static_cast<std::uint32_t>(startTimecode_));
    return fields == TimecodeFields{static_cast<std::uint8_t>(hours), static_cast<std::uint8_t>(minutes),
                                    static_cast<std::uint8_t>(seconds), 0, 0};
}

// Tells run whether to go on: false when the core framework is missing or its shim is not one of
// the two UK DPP names. Errors in other values are reported without changing the result.
bool AS11Check::checkCoreFramework()
{
    if (soundTrackCount_ != 4 && soundTrackCount_ != 16)
        error(E_MXFVALIDATOR_AS11_INVALID_OPERATING_POINT, "4 or 16 audio tracks expected");
    if (!core_) {
        error(E_MXFVALIDATOR_AS11_REQUIRED_VALUE, "missing AS11 core framework");
        return false;
    }
    std::wstring const shim = cutAtNul(core_->getShimName());
    // Both names set ukdppShim_, so an SD file goes through the UK DPP checks as well, although
    // its shim name is then reported as unsupported below.
    for (wchar_t const* const ukdppShim : {L"UK DPP SD", L"UK DPP HD"}) {
        if (shim != ukdppShim)
            continue;
        if (core_->getShimVersion() != 0x0101)
            error(E_MXFVALIDATOR_AS11_UKDPP_INVALID_VALUE, "unsupported AS11CoreFramework.ShimValue");
        ukdppShim_ = true;
    }
    if (shim != L"UK DPP HD")
        error(E_MXFVALIDATOR_AS11_INVALID_VALUE, "unsupported AS11CoreFramework.ShimName");

    if (core_->getSeriesTitle().empty())
        error(E_MXFVALIDATOR_AS11_INVALID_VALUE, "AS11CoreFramework.SeriesTitle must have a value");
    if (core_->getProgrammeTitle().empty())
        error(E_MXFVALIDATOR_AS11_INVALID_VALUE, "AS11CoreFramework.ProgrammeTitle must have a value");
    if (core_->getEpisodeTitleNumber().empty())
        error(E_MXFVALIDATOR_AS11_INVALID_VALUE, "AS11CoreFramework.EpisodeTitleNumber must have a value");

    // The layout fixes the number of sound tracks: 3, 28 and 29 need 4, while 49, 50 and 52 need
    // 16. With 8 tracks and layout 3 the count is reported twice, here and at the top; 4 tracks
    // with layout 50 are reported only here.
    switch (core_->getAudioTrackLayout()) {
    case 3:
    case 28:
    case 29:
        if (soundTrackCount_ != 4)
            error(E_MXFVALIDATOR_AS11_INVALID_OPERATING_POINT, "4 audio tracks expected for specified audio layout");
        break;
    case 49:
    case 50:
    case 52:
        if (soundTrackCount_ != 16)
            error(E_MXFVALIDATOR_AS11_INVALID_OPERATING_POINT, "16 audio tracks expected for specified audio layout");
        break;
    default:
        error(E_MXFVALIDATOR_AS11_INVALID_VALUE, "unsupported AS11CoreFramework.AudioTrackLayout");
    }
    if (!hasLength(core_->getPrimaryAudioLanguage(), 3, 3))
        error(E_MXFVALIDATOR_AS11_INVALID_VALUE, "invalid AS11CoreFramework.PrimaryAudioLanguage value");

    if (!ukdppShim_)
        return false;
    if (picture_ && picture_->hasActiveFormatDescriptor())
        checkActiveFormatDescriptorValue();
    return true;
}

// Accepts the codes 9, 10 and 14, stored in one of two forms. In the coded byte the code sits in
// bits 3 to 6, so 0x54 gives 10; in the plain form it is the low four bits, so 0x0A gives 10 too.
void AS11Check::checkActiveFormatDescriptorValue()
{
    std::uint8_t const value = picture_->getActiveFormatDescriptor();
    // Files of version 0x0103 or later are read in the coded form. For older ones a set bit 4 or 5
    // tells it, since a plain code of up to 15 can't reach those bits.
    bool const codedByte = preface_->getVersion() >= 0x0103 || (value & 0x30) != 0;
    unsigned const code = codedByte ? (value >> 3) & 0x0F : value & 0x0F;
    if (code != 9 && code != 10 && code != 14)
        error(E_MXFVALIDATOR_AS11_UKDPP_INVALID_VALUE, "Unsupported PictureDescriptor.ActiveFormatDescriptor value");
}

// Checks the part records and compares them with the totals in the UK DPP framework, if there is
// one. It runs after setUpTimecode, since the start time of the first part is worked out by the
// calculator.
void AS11Check::checkSegmentation()
{
    if (segments_.empty()) {
        error(E_MXFVALIDATOR_AS11_INVALID_VALUE, "missing AS11 segmentation frameworks");
        return;
    }
    // The front record is the first part in track order, whatever its part number says.
    if (ukdppShim_ && !showsTime(static_cast<std::uint32_t>(segments_.front().position), 10, 0, 0))
        error(E_MXFVALIDATOR_AS11_UKDPP_INVALID_VALUE, "Start timecode of first material part must be 10:00:00:00");
    std::int64_t sum = 0;
    for (AS11SegmentRecord const& record : segments_) {
        if (record.partNumber > record.partTotal)
            error(E_MXFVALIDATOR_AS11_INVALID_VALUE,
                  "AS11UKDPPFramework.PartNumber is greater than AS11UKDPPFramework.PartTotal");
        sum = static_cast<std::int64_t>(static_cast<std::uint64_t>(sum) + static_cast<std::uint64_t>(record.duration));
    }
    if (!ukdpp_)
        return;
    if (sum != ukdpp_->getTotalProgrammeDuration())
        error(E_MXFVALIDATOR_AS11_UKDPP_INVALID_VALUE,
              "AS11UKDPPFramework.TotalProgrammeDuration doesn't match the sum of the part durations");
    if (segments_.size() != ukdpp_->getTotalNumberOfParts())
        error(E_MXFVALIDATOR_AS11_UKDPP_INVALID_VALUE,
              "AS11UKDPPFramework.TotalNumberOfParts doesn't match the number of segments");
}

// Reports each broken rule and goes on, so one run can list several; only a missing framework ends
// it early. core_ is read without a test: run calls this method only when ukdppShim_ is set, which
// checkCoreFramework does after it has found core_.
void AS11Check::checkUKDPPFramework()
{
    if (!ukdpp_) {
        error(E_MXFVALIDATOR_AS11_REQUIRED_VALUE, "missing AS11 UK DPP framework");
        return;
    }
    AS11UKDPPFramework const& dpp = *ukdpp_;
    auto const require = [this](bool holds, char const* text) {
        if (!holds)
            error(E_MXFVALIDATOR_AS11_UKDPP_INVALID_VALUE, text);
    };
    require(!dpp.getProductionNumber().empty(), "AS11UKDPPFramework.ProductionNumber must have a value");
    require(!dpp.getOriginator().empty(), "AS11UKDPPFramework.Originator must have a value");
    require(dpp.getCopyrightYear() != 0, "AS11UKDPPFramework.CopyrightYear must have a value");
    checkCompletionDate(dpp);
    require(!dpp.getContactEmail().empty(), "AS11UKDPPFramework.ContactEmail must have a value");
    require(!dpp.getContactTelephoneNumber().empty(), "AS11UKDPPFramework.ContactTelephoneNumber must have a value");
    // Conditional rules are written as "condition absent, or value present": without an identifier
    // the first half already holds, with one its type is needed.
    require(!dpp.hasOtherIdentifier() || dpp.hasOtherIdentifierType(),
            "AS11UKDPPFramework.OtherIdentifierType must be present when AS11UKDPPFramework.OtherIdentifier is "
            "specified");
    require(!dpp.getIs3D() || dpp.hasTypeOf3D(),
            "AS11UKDPPFramework.3DType must be present when AS11UKDPPFramework.3D is true");
    // The value 2 stands for 'Not tested', as the messages show; with other values both
    // manufacturer and version are needed.
    bool const pseTested = dpp.getPSEPass() != 2;
    require(!pseTested || dpp.hasPSEManufacturer(),
            "AS11UKDPPFramework.PSEManufacturer must be present when AS11UKDPPFramework.PSEPass is not 'Not tested'");
    require(!pseTested || dpp.hasPSEVersion(),
            "AS11UKDPPFramework.PSEVersion must be present when AS11UKDPPFramework.PSEPass is not 'Not tested'");
    require(!dpp.getAudioDescriptionPresent() || dpp.hasAudioDescriptionType(),
            "AS11UKDPPFramework.AudioDescriptionType must be present when "
            "AS11UKDPPFramework.AudioDescriptionPresent is true");
    require(!dpp.getOpenCaptionsPresent() || dpp.hasOpenCaptionsType(),
            "AS11UKDPPFramework.OpenCaptionsType must be present when AS11UKDPPFramework.OpenCaptionsPresent is true");
    require(!dpp.getOpenCaptionsPresent() || dpp.hasOpenCaptionsLanguage(),
            "AS11UKDPPFramework.OpenCaptionsLanguage must be present when AS11UKDPPFramework.OpenCaptionsPresent is "
            "true");
    require(dpp.getSigningPresent() == 1 || dpp.hasSignLanguage(),
            "AS11UKDPPFramework.SignLanguage must be present when AS11UKDPPFramework.SigningPresent is true");
    require(!(dpp.hasProgrammeHasText() && dpp.getProgrammeHasText()) || dpp.hasProgrammeTextLanguage(),
            "AS11UKDPPFramework.ProgrammeTextLanguage must be present when AS11UKDPPFramework.ProgrammeHasText is "
            "true");

    // Layout 52 carries a secondary and a tertiary language, layout 50 only a secondary one. With
    // layout 3 both fields have to be "zxx". Mismatches are warnings, unlike the other rules of
    // this method.
    std::uint8_t const layout = core_->getAudioTrackLayout();
    if (!validLanguage(dpp.getSecondaryAudioLanguage(), layout == 50 || layout == 52))
        warning(E_MXFVALIDATOR_AS11_UKDPP_INVALID_VALUE, "invalid AS11UKDPPFramework.SecondaryAudioLanguage value");
    if (!validLanguage(dpp.getTertiaryAudioLanguage(), layout == 52))
        warning(E_MXFVALIDATOR_AS11_UKDPP_INVALID_VALUE, "invalid AS11UKDPPFramework.TertiaryAudioLanguage value");

    require(dpp.getAudioLoudnessStandard() <= 1, "invalid AS11UKDPPFramework.AudioLoudnessStandard");
    require(hasLength(dpp.getSynopsis(), 1, 127), "AS11UKDPPFramework.Synopsis must be between 1 and 127 characters");
    require(!dpp.hasVideoComments() || hasLength(dpp.getVideoComments(), 1, 127),
            "AS11UKDPPFramework.VideoComments must be between 1 and 127 characters");
    require(!dpp.hasAudioComments() || hasLength(dpp.getAudioComments(), 1, 127),
            "AS11UKDPPFramework.AudioComments must be between 1 and 127 characters");
    checkLineUpAndIdentClock(dpp);
}

// A completion date equal to the current UTC second is treated as not filled in; a date in the
// past passes. If the clock value can't be converted, the check is skipped.
void AS11Check::checkCompletionDate(AS11UKDPPFramework const& dpp)
{
    std::time_t const now = clock_();
    std::tm utc{};
    if (gmtime_r(&now, &utc) == nullptr)
        return;
    MXFTimestamp const date = dpp.getCompletionDate();
    // std::tm counts months from 0 and years from 1900, so a tm_mon of 4 and a tm_year of 124
    // match month 5 of 2024.
    bool const isNow = date.quarterMilliseconds == 0 && date.second == utc.tm_sec && date.minute == utc.tm_min &&
                       date.hour == utc.tm_hour && date.day == utc.tm_mday && date.month == utc.tm_mon + 1 &&
                       date.year == static_cast<std::uint16_t>(utc.tm_year + 1900);
    if (isNow)
        error(E_MXFVALIDATOR_AS11_UKDPP_INVALID_VALUE, "AS11UKDPPFramework.CompletionDate must have a value");
}

// The line-up may start at 09:58:00:00 or 09:59:30:00, and the ident clock is judged against that
// choice. An ident clock at 09:59:50:00 fits both; 09:59:30:00 fits only the early line-up,
// because with the late one both would start together.
void AS11Check::checkLineUpAndIdentClock(AS11UKDPPFramework const& dpp)
{
    auto const lineUp = static_cast<std::uint32_t>(dpp.getLineUpStart());
    bool const early = showsTime(lineUp, 9, 58, 0);
    bool const late = showsTime(lineUp, 9, 59, 30);
    if (!early && !late) {
        error(E_MXFVALIDATOR_AS11_UKDPP_INVALID_VALUE, "Invalid AS11UKDPPFramework.LineupStart value");
        return;
    }
    auto const ident = static_cast<std::uint32_t>(dpp.getIdentClockStart());
    bool const valid = showsTime(ident, 9, 59, 50) || (early && showsTime(ident, 9, 59, 30));
    if (!valid)
        error(E_MXFVALIDATOR_AS11_UKDPP_INVALID_VALUE, "Invalid AS11UKDPPFramework.IdentClockStart value");
}

// Descends from framework to object to UTF-8 set and stops at the first missing link. A wrong
// media type or scheme ID is reported, but the payload is still validated.
void AS11Check::checkTextBasedMetadata()
{
    if (!textBased_) {
        error(E_MXFVALIDATOR_AS11_REQUIRED_VALUE, "missing TextBasedDMFramework");
        return;
    }
    auto const object = textBased_->getTextBasedObject();
    if (!object) {
        error(E_MXFVALIDATOR_AS11_REQUIRED_VALUE, "missing TextBasedObject");
        return;
    }
    if (cutAtNul(object->getTextMIMEMediaType()) != L"application/xml")
        error(E_MXFVALIDATOR_AS11_UKDPP_INVALID_VALUE, "incorrect TextBasedObject.TextMIMEMediaType");
    if (!(object->getTextBasedMetadataPayloadSchemeID() == BLOCKS_TEXT_BASED_PAYLOAD_SCHEME))
        error(E_MXFVALIDATOR_AS11_UKDPP_INVALID_VALUE, "incorrect TextBasedObject.TextBasedMetadataPayloadSchemeID");
    auto const utf8 = std::dynamic_pointer_cast<UTF8TextBasedSet>(object);
    if (!utf8) {
        error(E_MXFVALIDATOR_AS11_REQUIRED_VALUE, "missing UTF8TextBasedSet");
        return;
    }
    validatePayload(utf8->getUTF8TextData());
}

// Parses the text and validates it against the programme schema. Both steps are given handler_ and
// the locator, and the result of the validation is dropped on purpose.
void AS11Check::validatePayload(std::string const& text)
{
    // Declared before the scope and the document, so it is destroyed after them.
    XMLLocator locator;
    LocatorScope const scope(handler_, locator);
    std::shared_ptr<xmlDoc> const document(parseXmlMemory(text, &locator, handler_),
                                           XMLPointerDeleter<xmlDoc*>(xmlFreeDoc));
    registerSchemaInputCallbacks();
    static_cast<void>(validateXmlWithSchema(document.get(), DPP_PROGRAMMES_SCHEMA_FILE_NAME, &locator, handler_));
}
