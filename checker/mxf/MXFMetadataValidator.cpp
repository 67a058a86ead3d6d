// MXFMetadataValidator: header-metadata checks over each whole instance.
#include "mxf/MXFMetadataValidator.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/KLVBERLength.h>
#include <klvmxf/MXFFormatKeys.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/MetadataQueries.h>
#include <nalo/NALOMasterMetadata.h>
#include <nalo/NALOOverridableLocator.h>
#include <nalo/StructuralMetadata.h>
#include <nalo/TimecodeCalculator.h>
#include <util/assertion.h>

#include "essence/EssenceContainerClassification.h"
#include "mxf/MetadataRepeatComparison.h"
#include "mxf/MXFValidatorHandler.h"
#include "mxf/RoundedTimecodeBase.h"
#include "mxf/constants/EssenceFormatFamily.h"
#include <klvmxf/labels/StandardEditRates.h>
#include "mxf/constants/TamoErrorCodes.h"
#include <klvmxf/labels/TextBasedMetadataKeys.h>
#include "mxf/constants/ValidatorErrorCodes.h"

namespace {

// ---- Locator pinning: reports about a set carry the set's end position. ----

class LocatorPin {
public:
    LocatorPin(NALOOverridableLocator* locator, MetadataRoot const& set)
    {
        if (locator == nullptr || !set.hasEndStreampos())
            return;
        locator->setOverridePosition(set.getEndStreampos());
        locator->setOverride(true);
        locator_ = locator;
    }
    ~LocatorPin()
    {
        if (locator_ != nullptr)
            locator_->setOverride(false);
    }
    LocatorPin(LocatorPin const&) = delete;
    LocatorPin& operator=(LocatorPin const&) = delete;

private:
    NALOOverridableLocator* locator_ = nullptr;
};

// Octets 0-9 of every UMID (SMPTE 330M): the universal label prefix.
constexpr std::array<unsigned char, 10> UMID_LABEL{0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01};
// Octet 12: the length of what follows, 0x13 for a basic UMID, 0x33 for an extended one.
constexpr unsigned char BASIC_UMID_LENGTH = 0x13;
constexpr unsigned char EXTENDED_UMID_LENGTH = 0x33;
// Octet 10: the material type of a UMID made by this maker's recorders.
constexpr unsigned char EXPECTED_UMID_MATERIAL_TYPE = 0x0D;

// The edit rates whose timecode counts two sub-frames a frame.
constexpr std::array<MXFRational, 5> DOUBLE_RATES{EDIT_RATE_48000_1001, EDIT_RATE_48_1, EDIT_RATE_50_1,
                                                  EDIT_RATE_60000_1001, EDIT_RATE_60_1};

} // namespace

// ---- MXFMetadataValidator ----

MXFMetadataValidator::MXFMetadataValidator(NALOMetadataHandler& next, MXFStructureHandler& nextStructure,
                                           unsigned char const* berLengthForm,
                                           std::shared_ptr<MXFMetadataFactory> factory, int family)
    : ForwardingNALOMetadataHandler(next),
      ForwardingMXFStructureHandler(nextStructure),
      berLengthForm_(berLengthForm),
      recordedSets_(std::make_shared<std::vector<RecordedSet>>()),
      recordingFactory_(std::make_shared<RecordingMetadataFactory>(recordedSets_, std::move(factory))),
      family_(family),
      partitionHandler_(&partitions_, nullptr)
{
}

MXFMetadataValidator::~MXFMetadataValidator() = default;

void MXFMetadataValidator::setErrorHandler(ErrorHandler* handler) { errorHandler_ = handler; }

std::shared_ptr<MXFMetadataFactory> MXFMetadataValidator::getMetadataFactory() const { return recordingFactory_; }

void MXFMetadataValidator::setLocator(std::shared_ptr<NALOOverridableLocator> locator) { locator_ = std::move(locator); }

void MXFMetadataValidator::warning(util::uuid const& code, std::string const& text)
{
    if (errorHandler_ != nullptr)
        errorHandler_->warning(code, text);
}

void MXFMetadataValidator::error(util::uuid const& code, std::string const& text)
{
    if (errorHandler_ != nullptr)
        errorHandler_->error(code, text);
}

void MXFMetadataValidator::startMetadata()
{
    ForwardingNALOMetadataHandler::startMetadata();
    recordedSets_->clear();
}

void MXFMetadataValidator::xmlMetadata(unsigned char const* bytes, unsigned long size)
{
    ForwardingNALOMetadataHandler::xmlMetadata(bytes, size);
    if (size == 0)
        warning(E_TAMO_ITEM_VALUE, "empty Dark NRT metadata");
}

void MXFMetadataValidator::model(std::vector<std::shared_ptr<MetadataRoot>> const& roots)
{
    ForwardingNALOMetadataHandler::model(roots);
    std::uint16_t const essenceContainerCode = classifyEssenceContainers(roots);

    if (family_ != ESSENCE_FORMAT_FAMILY_AS11_X1)
        checkSetOrder();

    if (roots.empty())
        return;
    auto const preface = std::dynamic_pointer_cast<Preface>(roots.front());
    if (!preface)
        return;

    checkRepeat(preface);
    checkPrefaceAlignment(*preface);
    if (!preface->getContentStorage())
        return;
    bool const studioProfile = checkSourcePackage(*preface);
    checkMaterialPackage(*preface, essenceContainerCode, studioProfile);
}

void MXFMetadataValidator::checkSetOrder()
{
    std::vector<RecordedSet> sets = *recordedSets_;
    std::stable_sort(sets.begin(), sets.end(),
                     [](RecordedSet const& a, RecordedSet const& b) { return a.position < b.position; });
    auto const framework = std::find_if(sets.begin(), sets.end(),
                                        [](RecordedSet const& set) { return set.key == TEXT_BASED_DM_FRAMEWORK; });
    if (framework == sets.end())
        return;
    // The framework, then its UTF-8 text-based set, close the instance.
    bool const atEnd = std::distance(framework, sets.end()) == 2 && std::next(framework)->key == UTF8_TEXT_BASED_SET_MASK;
    if (!atEnd)
        warning(E_MXFVALIDATOR_INCORRECT_SET_ORDER,
                "Text-Based DM framework and UTF-8 text based set not at end of metadata");
}

void MXFMetadataValidator::checkRepeat(std::shared_ptr<Preface const> const& preface)
{
    std::shared_ptr<NALOMasterMetadata> summary;
    try {
        summary = createNALOMasterMetadata(preface);
    } catch (std::exception const&) {
        return; // no summary, no comparison; the first instance stays as it was
    }
    if (!summary)
        return;
    if (!firstInstance_) {
        firstInstance_ = summary;
        return;
    }

    for (RepeatFinding const& finding : compareWithFirstInstance(*summary, *firstInstance_)) {
        if (finding.error)
            error(E_MXFVALIDATOR_INCONSISTENT_REPEAT, finding.text);
        else
            warning(E_MXFVALIDATOR_INCONSISTENT_REPEAT, finding.text);
    }
}

void MXFMetadataValidator::checkPrefaceAlignment(Preface const& preface)
{
    LocatorPin const pin(locator_.get(), preface);
    if (!preface.hasStartStreampos() || preface.getVersion() < 0x0103 || partitions_.entries.empty() ||
        berLengthForm_ == nullptr)
        return;

    std::uint64_t const lengthFieldSize = klvutil::getBERLengthFieldOctets(*berLengthForm_);

    MXFPartitionIndex::Entry const& partition = partitions_.entries.back();
    std::uint32_t const kag = partition.value.kagSize;
    if (kag <= 1)
        return;
    // The Preface's key, in bytes from the partition pack. Stream positions count the run-in,
    // ThisPartition does not.
    std::uint64_t const keyOffset = static_cast<std::uint64_t>(std::streamoff(preface.getStartStreampos())) -
                                    lengthFieldSize - 16 - static_cast<std::uint64_t>(std::max<std::int64_t>(partitions_.runIn, 0)) -
                                    partition.value.thisPartition;
    if (keyOffset % kag != 0)
        error(E_MXFVALIDATOR_KAG_PREFACE, "preface is not KAG aligned");
}

bool MXFMetadataValidator::checkSourcePackage(Preface const& preface)
{
    auto const source = firstPackage<SourcePackage>(*preface.getContentStorage());
    if (!source)
        return false;
    LocatorPin const pin(locator_.get(), *source);
    checkUMID(source->getPackageUID(), "source");
    auto const picture = pictureDescriptorOf(*source);
    return picture && picture->hasPictureEssenceCoding() &&
           isSimpleStudioProfileCoding(picture->getPictureEssenceCoding());
}

void MXFMetadataValidator::checkUMID(UMID const& uid, char const* kind)
{
    std::vector<unsigned char> const& bytes = uid.bytes;
    unsigned char const expectedLength = uid.kind == 1 ? EXTENDED_UMID_LENGTH : BASIC_UMID_LENGTH;
    bool const valid = bytes.size() > 12 && std::equal(UMID_LABEL.begin(), UMID_LABEL.end(), bytes.begin()) &&
                       bytes[12] == expectedLength;
    if (!valid)
        warning(E_TAMO_ITEM_VALUE, std::string("invalid ") + kind + " UMID");
    if (bytes.size() <= 10 || bytes[10] != EXPECTED_UMID_MATERIAL_TYPE)
        warning(E_TAMO_ITEM_VALUE, std::string("unexpected ") + kind + " UMID material type");
}

void MXFMetadataValidator::checkMaterialPackage(Preface const& preface, std::uint16_t essenceContainerCode,
                                                bool studioProfile)
{
    auto const material = firstPackage<MaterialPackage>(*preface.getContentStorage());
    if (!material)
        return;
    LocatorPin const pin(locator_.get(), *material);
    UMID const uid = material->getPackageUID();
    checkUMID(uid, "material");
    // Octets 13-15: the instance number.
    bool const zeroInstance = std::all_of(uid.bytes.begin() + std::min<std::size_t>(13, uid.bytes.size()),
                                          uid.bytes.begin() + std::min<std::size_t>(16, uid.bytes.size()),
                                          [](unsigned char byte) { return byte == 0; });
    if (!zeroInstance)
        warning(E_TAMO_ITEM_VALUE, "non-zero material UMID instance number");

    // The timecode track: a later timeline track overwrites what an earlier one gave.
    std::int64_t duration = -1;
    bool haveEditRate = false;
    MXFRational editRate;
    bool haveTimecode = false;
    std::int64_t startTimecode = 0;
    bool dropFrame = false;
    for (std::size_t i = 0; i < material->getTrackCount(); ++i) {
        auto const track = std::dynamic_pointer_cast<TimelineTrack>(material->getTrackAt(i));
        if (!track)
            continue;
        auto const segment = track->getSegment();
        if (segment) {
            if (segment->getDataDefinition() != TIMECODE12M_DATA_DEFINITION)
                continue;
            if (segment->hasDuration())
                duration = segment->getDuration();
            auto const sequence = std::dynamic_pointer_cast<Sequence>(segment);
            if (sequence && sequence->getComponentCount() == 1) {
                if (auto const timecode = std::dynamic_pointer_cast<TimecodeComponent>(sequence->getComponentAt(0))) {
                    startTimecode = timecode->getStartTimecode();
                    dropFrame = timecode->getDropFrame();
                    haveTimecode = true;
                }
            }
        }
        editRate = track->getEditRate();
        haveEditRate = true;
    }

    std::uint16_t const pictureKind = essenceContainerCode & 0xFF;
    bool const timedPicture = pictureKind == 6 || (pictureKind == 3 && !studioProfile);
    if (duration == -1 || !haveEditRate || editRate.denominator == 0 || !timedPicture)
        return;

    util::assertion_check(editRate.denominator != 0, "non-zero edit rate denominator");
    std::uint16_t const rate = roundedEditRate(editRate);
    if (duration < 2 * std::int64_t(rate))
        warning(E_MXFVALIDATOR_INVALID_DURATION, "duration is less than 2 seconds");
    // 21600 s = 6 hours.
    if (duration > std::int64_t(rate) * 21600)
        warning(E_MXFVALIDATOR_INVALID_DURATION, "duration is more than 6 hours");
    // A 24-frame picture edited on the 2:3 pulldown cadence of 4 frames.
    if (rate == 24 && duration % 4 != 0)
        warning(E_MXFVALIDATOR_INVALID_DURATION, "duration is not a multiple of 4");
    if (!haveTimecode)
        return;

    unsigned char multiplier = 0;
    unsigned short base = 0;
    try {
        base = roundedTimecodeBase(editRate, multiplier);
    } catch (util::assertion_failure const&) {
        // A rate no timecode counts in (15 fps, 23/1): its start timecode cannot be split.
        warning(E_MXFVALIDATOR_INVALID_DURATION,
                "start timecode not checked: edit rate " + std::to_string(editRate.numerator) + "/" +
                    std::to_string(editRate.denominator) + " has no timecode base");
        return;
    }
    if (dropFrame && base != 30)
        return;
    bool const doubleRate = std::find(DOUBLE_RATES.begin(), DOUBLE_RATES.end(), editRate) != DOUBLE_RATES.end();
    auto const calculator = createTimecodeCalculator(static_cast<unsigned char>(base), dropFrame, doubleRate);
    if (!calculator)
        return;
    // The start timecode is a count from midnight; bring any count (negative or days long) into
    // one day before splitting it.
    std::int64_t const day = calculator->countsPerDay();
    std::int64_t const count = ((startTimecode % day) + day) % day;
    TimecodeFields const fields = calculator->fields(static_cast<std::uint32_t>(count));
    if (rate == 24 && fields.frames % 4 != 0)
        warning(E_MXFVALIDATOR_INVALID_DURATION, "frames in start timecode is not a multiple of 4");
    if ((rate == 50 || rate == 60) && fields.subFrame != 0)
        warning(E_MXFVALIDATOR_INVALID_DURATION, "field in start timecode is not 0");
}

// ---- Structure events: passed on, then recorded. ----

void MXFMetadataValidator::runIn(unsigned long long length)
{
    ForwardingMXFStructureHandler::runIn(length);
    partitionHandler_.runIn(length);
}

void MXFMetadataValidator::startStream()
{
    ForwardingMXFStructureHandler::startStream();
    partitionHandler_.startStream();
}

void MXFMetadataValidator::startPartition(KLVKey const& key, MXFPartitionValue const& value,
                                          unsigned long long packLength)
{
    ForwardingMXFStructureHandler::startPartition(key, value, packLength);
    partitionHandler_.startPartition(key, value, packLength);
}

// ---- RecordingMetadataFactory ----

MXFMetadataValidator::RecordingMetadataFactory::RecordingMetadataFactory(
    std::shared_ptr<std::vector<RecordedSet>> sets, std::shared_ptr<MXFMetadataFactory> factory)
    : sets_(std::move(sets)), factory_(std::move(factory))
{
}

void MXFMetadataValidator::RecordingMetadataFactory::setErrorHandler(std::shared_ptr<ErrorHandler> errorHandler)
{
    factory_->setErrorHandler(std::move(errorHandler));
}

bool MXFMetadataValidator::RecordingMetadataFactory::canParse(KLVKey const& key) { return factory_->canParse(key); }

std::shared_ptr<MetadataRoot> MXFMetadataValidator::RecordingMetadataFactory::parse(MXFPrimedSet const& set)
{
    sets_->push_back({set.key, static_cast<std::int64_t>(std::streamoff(set.startPosition))});
    return factory_->parse(set);
}

std::type_info const* MXFMetadataValidator::RecordingMetadataFactory::getType(KLVKey const& key)
{
    return factory_->getType(key);
}

bool MXFMetadataValidator::RecordingMetadataFactory::canCode(std::type_info const& type)
{
    return factory_->canCode(type);
}

MXFPrimedSet MXFMetadataValidator::RecordingMetadataFactory::code(std::shared_ptr<MetadataRoot const> object)
{
    return factory_->code(std::move(object));
}

MXFPrimer MXFMetadataValidator::RecordingMetadataFactory::getSetPrimer(std::type_info const& type)
{
    return factory_->getSetPrimer(type);
}

KLVKey MXFMetadataValidator::RecordingMetadataFactory::getSetKey(std::type_info const& type)
{
    return factory_->getSetKey(type);
}
