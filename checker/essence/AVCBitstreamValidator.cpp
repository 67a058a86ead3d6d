// AVCBitstreamValidator: descriptor values, the merge rule, the picture essence coding check, the
// end-of-stream GOP checks and the reporters of the access-unit checks.
#include "essence/AVCBitstreamValidator.h"

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/MXFIndexTableSegment.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf/labels/StandardEditRates.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/MetadataQueries.h>
#include <nalo/StructuralMetadata.h>
#include <util/assertion.h>

#include "essence/EssenceContainerClassification.h"

namespace {

// model compares this with the low byte of the essence container classification.
constexpr std::uint16_t AVC_PICTURE_KIND = 0x06;

// The rounded-up frame rate, in signed 32 bits as the recording formats count it; 0 without a rate.
std::int32_t roundedRate(MXFRational const& rate)
{
    // Protects the division below; intraClassOf turns the 0 into no class.
    if (rate.denominator == 0)
        return 0;
    // Example: 30000/1001 gives (30000 + 1000) / 1001 = 30, and 25/1 stays 25. The sum is made in
    // 64 bits so that a large numerator cannot overflow.
    return static_cast<std::int32_t>((std::int64_t(rate.numerator) + rate.denominator - 1) / rate.denominator);
}

struct IntraClassRow {
    std::uint8_t profileIdc;
    std::uint8_t avcIntraClass;
    std::uint32_t width;
    // Lines of the whole frame, so 540-line field pictures are looked up as 1080.
    std::uint32_t frameHeight;
    std::uint32_t bytesAt24Or30Or60; // frame payload at 24, 30 or 60 frames per second
    std::uint32_t bytesAt25Or50;     // and at 25 or 50
};

// Profile, width and height alone do not tell class 100 from class 200; the bytes per frame decide
// between them.
constexpr IntraClassRow INTRA_CLASSES[] = {
    {110, 50, 1440, 1080, 223232, 271360},  {110, 50, 960, 720, 111104, 135168},
    {122, 100, 1920, 1080, 462848, 559104}, {122, 100, 1280, 720, 230912, 279040},
    {122, 200, 1920, 1080, 943104, 1134592}, {122, 200, 1280, 720, 471040, 566784},
};

// Fills unused places in the rate lists. Its zero denominator makes intraClassLabel skip it, so it
// can never match a real edit rate.
constexpr MXFRational NONE{0, 0};

struct IntraLabelRow {
    // Height as the descriptor gives it, one field for interlaced rows, unlike frameHeight in the
    // class table.
    std::uint32_t displayHeight;
    bool fullFrame;
    MXFRational rates[3];
    KLVKey class50;
    KLVKey class100;
    KLVKey class200;
};

// Rates that share a label share a row: progressive 1080 at 24000/1001, 30000/1001 and 60000/1001
// all use the 29_97P labels, and 25/1 and 50/1 the 25P ones.
constexpr IntraLabelRow INTRA_CLASS_LABELS[] = {
    {540, false, {EDIT_RATE_30000_1001, NONE, NONE}, AVC_HIGH_10_INTRA_CLASS50_1080_59_94I,
     AVC_HIGH_422_INTRA_CLASS100_1080_59_94I, AVC_HIGH_422_INTRA_CLASS200_1080_59_94I},
    {540, false, {EDIT_RATE_25_1, NONE, NONE}, AVC_HIGH_10_INTRA_CLASS50_1080_50I,
     AVC_HIGH_422_INTRA_CLASS100_1080_50I, AVC_HIGH_422_INTRA_CLASS200_1080_50I},
    {1080, true, {EDIT_RATE_24000_1001, EDIT_RATE_30000_1001, EDIT_RATE_60000_1001},
     AVC_HIGH_10_INTRA_CLASS50_1080_29_97P, AVC_HIGH_422_INTRA_CLASS100_1080_29_97P,
     AVC_HIGH_422_INTRA_CLASS200_1080_29_97P},
    {1080, true, {EDIT_RATE_25_1, EDIT_RATE_50_1, NONE}, AVC_HIGH_10_INTRA_CLASS50_1080_25P,
     AVC_HIGH_422_INTRA_CLASS100_1080_25P, AVC_HIGH_422_INTRA_CLASS200_1080_25P},
    {720, true, {EDIT_RATE_60000_1001, NONE, NONE}, AVC_HIGH_10_INTRA_CLASS50_720_59_94P,
     AVC_HIGH_422_INTRA_CLASS100_720_59_94P, AVC_HIGH_422_INTRA_CLASS200_720_59_94P},
    {720, true, {EDIT_RATE_50_1, NONE, NONE}, AVC_HIGH_10_INTRA_CLASS50_720_50P,
     AVC_HIGH_422_INTRA_CLASS100_720_50P, AVC_HIGH_422_INTRA_CLASS200_720_50P},
};

// The AVC Intra class (50, 100, 200) of an intra profile 110 or 122 picture; 0 when none fits.
std::uint8_t intraClassOf(std::uint8_t profileIdc, std::uint32_t displayWidth, std::uint32_t displayHeight,
                          bool fullFrame, MXFRational const& editRate, std::uint32_t bitRate)
{
    std::int32_t const rate = roundedRate(editRate);
    // Guards the division and the cast to unsigned that follow.
    if (rate <= 0)
        return 0;
    // Bytes per frame must hit a table value exactly. Example: 111083520 bits per second / 8 / 30
    // = 462848, which is class 100 at 1920x1080.
    std::uint32_t const frameBytes = (bitRate / 8) / static_cast<std::uint32_t>(rate);
    std::uint64_t const frameHeight = fullFrame ? std::uint64_t(displayHeight) : 2 * std::uint64_t(displayHeight);
    // The table has one size for 24, 30 and 60 and another for 25 and 50. Any other rounded rate
    // belongs to neither family and gives 0.
    bool const rate24Family = rate == 24 || rate == 30 || rate == 60;
    bool const rate25Family = rate == 25 || rate == 50;
    for (IntraClassRow const& row : INTRA_CLASSES) {
        if (row.profileIdc != profileIdc || row.width != displayWidth || row.frameHeight != frameHeight)
            continue;
        if ((rate24Family && frameBytes == row.bytesAt24Or30Or60) || (rate25Family && frameBytes == row.bytesAt25Or50))
            return row.avcIntraClass;
    }
    return 0;
}

// The class label for the display height, scan and edit rate; `generic` when no row fits.
KLVKey intraClassLabel(std::uint8_t avcIntraClass, std::uint32_t displayHeight, bool fullFrame,
                       MXFRational const& editRate, KLVKey const& generic)
{
    for (IntraLabelRow const& row : INTRA_CLASS_LABELS) {
        if (row.displayHeight != displayHeight || row.fullFrame != fullFrame)
            continue;
        for (MXFRational const& rate : row.rates) {
            // The denominator is tested first so that the filler entries are passed over before
            // any comparison.
            if (rate.denominator == 0 || !(rate == editRate))
                continue;
            switch (avcIntraClass) {
            case 50:
                return row.class50;
            case 100:
                return row.class100;
            case 200:
                return row.class200;
            default:
                return generic;
            }
        }
    }
    // Reached for sizes, scans or rates without a row, for instance 1080 progressive at 24/1.
    return generic;
}

} // namespace

// Sits in four handler chains at once: metadata, generic container structure, file structure and
// index. Each event handled here is also passed to the next handler, which keeps the rest of the
// chain working.
AVCBitstreamValidator::AVCBitstreamValidator(NALOMetadataHandler& nextMetadata,
                                             MXFGCStructureHandler& nextGCStructure,
                                             MXFStructureHandler& nextStructure, MXFIndexHandler& nextIndex,
                                             int family)
    : ForwardingNALOMetadataHandler(nextMetadata),
      ForwardingMXFGCStructureHandler(nextGCStructure),
      ForwardingMXFStructureHandler(nextStructure),
      ForwardingMXFIndexHandler(nextIndex),
      family(family)
{
}

AVCBitstreamValidator::~AVCBitstreamValidator() = default;

void AVCBitstreamValidator::startMetadata()
{
    // Cleared at the start of every metadata set and set again by model, so endStream makes no GOP
    // comparisons unless the latest metadata was recognised as AVC.
    isAVC = false;
    ForwardingNALOMetadataHandler::startMetadata();
}

// Collects what the later checks compare the stream with. It may run for more than one metadata
// set: merged values then warn when they differ, while plainly assigned ones take the latest
// value.
void AVCBitstreamValidator::model(std::vector<std::shared_ptr<MetadataRoot>> const& roots)
{
    ForwardingNALOMetadataHandler::model(roots);

    isAVC = (classifyEssenceContainers(roots) & 0xFF) == AVC_PICTURE_KIND;
    if (!isAVC)
        return;
    // The first root is expected to be the Preface; otherwise the descriptor values are left as
    // they were. The list must not be empty at this point.
    auto const preface = std::dynamic_pointer_cast<Preface>(roots.front());
    if (!preface)
        return;
    auto const storage = preface->getContentStorage();
    if (!storage)
        return;

    // The picture descriptor is taken from the first source package, the edit rate further down
    // from the material package.
    auto const source = firstPackage<SourcePackage>(*storage);
    auto const picture = source ? pictureDescriptorOf(*source) : nullptr;
    if (picture) {
        auto const avc = firstSubDescriptor<AVCVideoSubDescriptor>(*picture);
        if (avc) {
            // Stored through mergeValue so that the pictures, which use the same members, are
            // compared with the descriptor. Absent properties leave the value open for the first
            // picture to set.
            if (avc->hasProfile())
                mergeValue(profile, profileReported, avc->getProfile(), "inconsistent AVC profile");
            if (avc->hasProfileConstraint())
                mergeValue(profileConstraint, profileConstraintReported, avc->getProfileConstraint(),
                           "inconsistent AVC profile constraint");
            if (avc->hasLevel())
                mergeValue(level, levelReported, avc->getLevel(), "inconsistent AVC level");
            if (avc->hasSequenceParameterSetFlag())
                mergeValue(sequenceParameterSetFlag, sequenceParameterSetFlagReported,
                           avc->getSequenceParameterSetFlag(), "inconsistent sequence parameter set flag");
            if (avc->hasPictureParameterSetFlag())
                mergeValue(pictureParameterSetFlag, pictureParameterSetFlagReported,
                           avc->getPictureParameterSetFlag(), "inconsistent picture parameter set flag");
            if (avc->hasConstantBPicture())
                constantBPicture = avc->getConstantBPicture();
            // An absent DecodingDelay reads as 0 and is merged as such.
            mergeValue(decodingDelay, decodingDelayReported, avc->getDecodingDelay(), "inconsistent decoding delay");
            if (avc->hasClosedGOP())
                closedGOP = avc->getClosedGOP();
            if (avc->hasIdenticalGOP())
                identicalGOP = avc->getIdenticalGOP();
            if (avc->hasMaxGOP())
                maxGOP = avc->getMaxGOP();
            if (avc->hasBPictureCount())
                bPictureCount = avc->getBPictureCount();
            if (avc->hasMaximumRefFrames())
                maxRefFrames = avc->getMaximumRefFrames();
            // Read only from the AVC sub-descriptor. It drives both the HRD bit rate comparison
            // and the 2K and 4K picture sizes.
            if (avc->hasMaximumBitRate())
                maximumBitRate = avc->getMaximumBitRate();
        } else if (picture->hasPictureEssenceCoding()) {
            // The label is consulted only without an AVC sub-descriptor. avcIntraClass is set in
            // every case, to 0 for other labels, so that checkPictureEssenceCoding still runs for
            // them.
            KLVKey const coding = picture->getPictureEssenceCoding();
            pictureEssenceCoding = coding;
            if (AVC_HIGH_10_INTRA_CLASS50_MASK == coding)
                avcIntraClass = 50;
            else if (AVC_HIGH_422_INTRA_CLASS100_MASK == coding)
                avcIntraClass = 100;
            else if (AVC_HIGH_422_INTRA_CLASS200_MASK == coding)
                avcIntraClass = 200;
            else
                avcIntraClass = 0;
        }

        if (picture->hasDisplayWidth())
            displayWidth = picture->getDisplayWidth();
        if (picture->hasDisplayHeight())
            displayHeight = picture->getDisplayHeight();
        // Layout 0 is a full frame; every other layout is treated as not full frame, and endStream
        // then counts the stream as interlaced.
        fullFrame = picture->getFrameLayout() == 0;
        if (picture->hasCaptureGamma())
            captureGamma = picture->getCaptureGamma();
        if (auto const cdci = std::dynamic_pointer_cast<CDCIPictureDescriptor>(picture)) {
            componentDepth = cdci->getComponentDepth();
            // A missing vertical subsampling stays 0. That fits none of the pairs expected for
            // chroma_format_idc 1 to 3, so checkAgainstDescriptor reports it.
            subsampling = std::make_pair(cdci->getHorizontalSubsampling(), std::uint32_t(0));
            if (cdci->hasVerticalSubsampling())
                subsampling->second = cdci->getVerticalSubsampling();
        } else if (auto const rgba = std::dynamic_pointer_cast<RGBAPictureDescriptor>(picture)) {
            // PixelLayout holds (component code, depth) pairs; a layout without an entry gives no depth.
            std::vector<unsigned char> const layout = rgba->getPixelLayout();
            if (layout.size() >= 2)
                componentDepth = layout[1];
            // RGB components are not subsampled, which corresponds to 4:4:4.
            subsampling = std::make_pair(std::uint32_t(1), std::uint32_t(1));
        }
    }

    if (auto const material = firstPackage<MaterialPackage>(*storage)) {
        // Takes the first timeline track with a usable edit rate. If every track has a zero
        // denominator, the last one's rate remains, and roundedRate then yields 0.
        for (std::size_t i = 0; i < material->getTrackCount(); ++i) {
            auto const track = std::dynamic_pointer_cast<TimelineTrack>(material->getTrackAt(i));
            if (!track)
                continue;
            editRate = track->getEditRate();
            if (editRate->denominator != 0)
                break;
        }
    }
}

void AVCBitstreamValidator::setErrorHandler(ErrorHandler* handler)
{
    errorHandler = handler;
    // The GOP statistics report on their own and hold a separate pointer, so both must change
    // together.
    gopStatistics.errorHandler = handler;
}

void AVCBitstreamValidator::startEditUnit()
{
    ForwardingMXFGCStructureHandler::startEditUnit();
    // checkParameterSetLocation compares this index with 0 to recognise the first access unit.
    ++editUnitIndex;
}

// Compares the descriptor's claims about the whole stream with the collected statistics. This has
// to wait until the last picture has been counted.
void AVCBitstreamValidator::endStream(bool stopped)
{
    ForwardingMXFStructureHandler::endStream(stopped);
    // A stream stopped by a fatal error has no whole GOP statistics to compare.
    if (stopped || !isAVC)
        return;

    // The scan must be known to the statistics before finish runs, and finish must run before the
    // comparisons below.
    gopStatistics.interlaced = fullFrame.has_value() && !*fullFrame;
    gopStatistics.finish();

    util::uuid const& code = E_MXFVALIDATOR_INCONSISTENT_AVC_BITSTREAM_METADATA;
    if (constantBPicture)
        gopStatistics.checkConstantBFrames(*constantBPicture, code, "AVCSubDescriptor.ConstantBPicture");
    // Without B pictures nothing is reordered, so the delay must be 0. A descriptor that says 2,
    // for example, gets a warning through the merge.
    if (gopStatistics.longestBRun == 0)
        mergeValue(decodingDelay, decodingDelayReported, 0, "inconsistent decoding delay");
    if (closedGOP)
        gopStatistics.checkClosedGOP(*closedGOP, code, "AVCSubDescriptor.ClosedGOP");
    if (identicalGOP)
        gopStatistics.checkIdenticalGOP(*identicalGOP, code, "AVCSubDescriptor.IdenticalGOP");
    if (maxGOP)
        gopStatistics.checkMaxGOP(*maxGOP, code, "AVCSubDescriptor.MaxGOP");
    if (bPictureCount)
        gopStatistics.checkMaxBPictures(*bPictureCount, code, "AVCSubDescriptor.MaxBPictures");
    if (maxRefFrames)
        gopStatistics.checkMaxRefFrames(*maxRefFrames, code, "AVCSubDescriptor.MaxRefFrames");
}

void AVCBitstreamValidator::handle(MXFIndexTableSegment const& segment)
{
    ForwardingMXFIndexHandler::handle(segment);
    // An EditUnitByteCount of 0 means that edit units vary in size. The latest segment handled
    // decides how checkPictureSize compares.
    indexIsVBE = segment.editUnitByteCount == 0;
}

// The first value becomes the reference, and later ones are compared with it until one differs.
// Example: reference 100, then 100, then 122 gives one warning. From then on reported stays true
// and the value just follows the stream without further warnings.
void AVCBitstreamValidator::mergeValue(std::optional<std::uint8_t>& value, bool& reported, std::uint8_t newValue,
                                       std::string const& message)
{
    if (!value || reported) {
        value = newValue;
        return;
    }
    bool const differs = *value != newValue;
    if (differs && errorHandler != nullptr)
        errorHandler->warning(E_MXFVALIDATOR_INCONSISTENT_AVC_BITSTREAM_METADATA, message);
    reported = differs;
}

// Compares the descriptor's coding label with the one the stream's profile and constraints call
// for. It needs every descriptor value listed in the condition and stops after the first mismatch.
void AVCBitstreamValidator::checkPictureEssenceCoding(std::uint8_t profileIdc, std::uint8_t constraintFlags)
{
    if (!pictureEssenceCoding || !displayHeight || !displayWidth || !fullFrame || !editRate || !avcIntraClass ||
        pictureEssenceCodingReported)
        return;
    // The bit rate is derived from the class the label claims, as no measured rate is used.
    // expectedAVCPictureEssenceCoding then works back from it to a class under the stream's own
    // profile, so a class-50 label on a profile 122 stream does not match.
    std::uint32_t const bitRate =
        avcIntraClassBitRate(*avcIntraClass, *fullFrame, *displayWidth, *displayHeight, *editRate);
    KLVKey const expected = expectedAVCPictureEssenceCoding(profileIdc, constraintFlags, *displayWidth,
                                                            *displayHeight, *fullFrame, *editRate, bitRate);
    // KLVKey equality leaves out octet 7, the registry version.
    bool const differs = !(*pictureEssenceCoding == expected);
    if (differs && errorHandler != nullptr)
        errorHandler->warning(E_MXFVALIDATOR_INCONSISTENT_AVC_BITSTREAM_METADATA,
                              "inconsistent pictureEssenceCoding and AVC profile");
    pictureEssenceCodingReported = differs;
}

KLVKey expectedAVCPictureEssenceCoding(std::uint8_t profileIdc, std::uint8_t constraintFlags,
                                       std::uint32_t displayWidth, std::uint32_t displayHeight, bool fullFrame,
                                       MXFRational const& editRate, std::uint32_t bitRate)
{
    // The set3 flag separates the intra form of profiles 110, 122 and 244 from the ordinary one;
    // the other profiles give the same label with or without it.
    bool const intra = (constraintFlags & AVC_CONSTRAINT_SET3_FLAG) != 0;
    switch (profileIdc) {
    case 44:
        return AVC_CAVLC_444_INTRA;
    case 66:
        return AVC_BASELINE_PROFILE;
    case 77:
        return AVC_MAIN_PROFILE;
    case 88:
        return AVC_EXTENDED_PROFILE;
    case 100:
        return AVC_HIGH_PROFILE;
    case 110:
    case 122: {
        if (!intra)
            return profileIdc == 110 ? AVC_HIGH_10_PROFILE : AVC_HIGH_422_PROFILE;
        KLVKey const generic = profileIdc == 110 ? AVC_HIGH_10_INTRA : AVC_HIGH_422_INTRA;
        std::uint8_t const avcIntraClass =
            intraClassOf(profileIdc, displayWidth, displayHeight, fullFrame, editRate, bitRate);
        // No class fits the size, rate and bit rate, so the label names only the intra profile.
        if (avcIntraClass == 0)
            return generic;
        return intraClassLabel(avcIntraClass, displayHeight, fullFrame, editRate, generic);
    }
    case 244:
        return intra ? AVC_HIGH_444_INTRA : AVC_HIGH_444_PREDICTIVE_PROFILE;
    default:
        // Profiles outside the list have no label to expect, so they go to the assertion.
        util::assertion_check(false, "recognized profile");
        return KLVKey();
    }
}

bool reportUnexpectedValue(bool const& pass, std::string const& name, std::set<std::string>& reportedNames,
                           ErrorHandler* errorHandler)
{
    // The name is inserted last, so neither a passing value nor a missing handler uses up its
    // single warning.
    if (errorHandler != nullptr && !pass && reportedNames.insert(name).second)
        errorHandler->warning(E_MXFVALIDATOR_UNEXPECTED_AVC_BITSTREAM_PARAMETERS, "unexpected " + name + " value");
    // Returns the result itself, not whether a warning was sent: a repeated failure still gives
    // false and keeps callers from running dependent checks.
    return pass;
}

void reportHeaderMetadataInconsistency(bool pass, std::string const& bitstreamName,
                                       std::string const& descriptorName, std::set<std::string>& reportedNames,
                                       ErrorHandler* errorHandler)
{
    if (pass || errorHandler == nullptr)
        return;
    // The key joins both names, so a field can be reported here and also by reportUnexpectedValue
    // under its plain name.
    if (reportedNames.insert(bitstreamName + "&&" + descriptorName).second)
        errorHandler->warning(E_MXFVALIDATOR_INCONSISTENT_AVC_BITSTREAM_METADATA,
                              bitstreamName + " inconsistent with header metadata " + descriptorName);
}

void checkHRDBitRate(AVCHRDParameters const& hrd, std::uint32_t maximumBitRate, std::string const& prefix,
                     std::set<std::string>& reportedNames, ErrorHandler* errorHandler)
{
    // The parser stores one value per schedule; a shorter list ends the walk.
    for (std::uint64_t i = 0; i <= hrd.cpb_cnt_minus1 && i < hrd.bit_rate_value_minus1.size(); ++i) {
        // Example: value 781249 with scale 0 gives 781250 x 64 = 50000000 bits per second. The
        // value is widened before the 1 is added and the shift is made, so neither step is cut to
        // 32 bits.
        std::uint64_t const bitRate = (std::uint64_t(hrd.bit_rate_value_minus1[i]) + 1) << (hrd.bit_rate_scale + 6);
        // Each schedule must equal the descriptor's rate, not merely stay below it. All schedules
        // of one block share a key, so several mismatches give one warning.
        reportHeaderMetadataInconsistency(maximumBitRate == static_cast<std::uint32_t>(bitRate),
                                          prefix + ".bit_rate_value_minus1", "AVCSubDescriptor.MaximumBitRate",
                                          reportedNames, errorHandler);
    }
}
