// The essence validator: element keys and track numbers of each edit unit against the descriptors,
// and the size of uncompressed standard-definition pictures.
#include "mxf/MXFEssenceValidator.h"

#include <exception>
#include <sstream>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/labels/MXFAES3Keys.h>
#include <klvmxf/labels/MXFALawKeys.h>
#include <klvmxf/labels/MXFD10Keys.h>
#include <klvmxf/labels/MXFDVKeys.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf/labels/MXFUncompressedKeys.h>
#include <klvmxf/labels/MXFVBIANCKeys.h>
#include <klvmxf/labels/MXFVC3Keys.h>
#include <klvmxf/labels/PictureFormats.h>
#include <klvmxf/labels/TamoKeys.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/MetadataQueries.h>
#include <nalo/NALOMasterMetadata.h>
#include <nalo/StructuralMetadata.h>

#include "essence/PictureContainerLabels.h"
#include "mxf/constants/TamoErrorCodes.h"
#include "mxf/constants/ValidatorErrorCodes.h"

namespace {

// Picture and sound tracks of DV share the compound element's track number.
constexpr std::uint32_t DV_COMPOUND_TRACK_NUMBER = 0x18010100;

// Joins the last four key bytes, the first of them highest. Bytes 0x18, 0x01, 0x01, 0x00 give
// 0x18010100, the value of DV_COMPOUND_TRACK_NUMBER.
std::uint32_t trackNumberOf(KLVKey const& key)
{
    return (std::uint32_t(key[12]) << 24) | (std::uint32_t(key[13]) << 16) | (std::uint32_t(key[14]) << 8) |
           std::uint32_t(key[15]);
}

// A default key in an expectation means that the element exists but its key is not known.
bool isZeroKey(KLVKey const& key) { return key == KLVKey(); }

std::string keyText(KLVKey const& key)
{
    std::ostringstream text;
    text << key;
    return text.str();
}

// The picture element key of a picture essence container; first matching row wins.
KLVKey pictureElementKey(KLVKey const& container)
{
    if (isD10EssenceContainer(container))
        return D10_PICTURE_ELEMENT;
    if (isDVEssenceContainer(container))
        return DV_COMPOUND_FRAME_WRAP_ELEMENT;
    if (container == MPEG_ES_FRAME_WRAP)
        return MPEG_FRAME_WRAP_ELEMENT;
    if (container == MPEG_ES_CUSTOM_WRAP_CLOSED_GOP)
        return MPEG_CUSTOM_WRAP_ELEMENT;
    if (container == TAMO_RAW_ESSENCE_CONTAINER)
        return TAMO_RAW_PICTURE_ELEMENT;
    if (TAMO_VORN_ESSENCE_CONTAINER_MASK == container)
        return TAMO_VORN_PICTURE_ELEMENT;
    if (container == AVC_NAL_FRAME_WRAP || container == AVC_BYTE_FRAME_WRAP)
        return MPEG_FRAME_WRAP_ELEMENT;
    if (container == VC3_FRAME_WRAP)
        return VC3_FRAME_WRAP_ELEMENT;
    if (UNCOMPRESSED_PICTURE_MASK == container)
        return UNCOMPRESSED_FRAME_WRAP_ELEMENT;
    return KLVKey();
}

// Sound element i of n: the element mask's pattern with its element count and number filled in.
KLVKey soundElementKey(KLVKey const& container, std::size_t count, std::size_t number)
{
    KLVKey key;
    // The D10 key is returned as it stands, without a count or number, so several D10 sound
    // descriptors yield the same key.
    if (isD10EssenceContainer(container))
        return D10_SOUND_ELEMENT;
    if (container == AES3_FRAME_WRAP)
        key = AES3_FRAME_WRAP_ELEMENT.pattern();
    else if (container == WAVE_FRAME_WRAP)
        key = WAVE_FRAME_WRAP_ELEMENT.pattern();
    else if (container == ALAW_CUSTOM_WRAP)
        key = ALAW_CUSTOM_WRAP_ELEMENT.pattern();
    else
        return KLVKey();
    // The number counts from zero: two sound elements have 2 in byte 13, and 0 and 1 in byte 15.
    key[13] = static_cast<unsigned char>(count);
    key[15] = static_cast<unsigned char>(number);
    return key;
}

bool isEssenceTrackDefinition(KLVKey const& definition)
{
    return definition == PICTURE_DATA_DEFINITION || definition == SOUND_DATA_DEFINITION ||
           definition == DATA_DATA_DEFINITION;
}

} // namespace

// Lists the picture key first, then one key per sound descriptor, then at most one data key. The
// order matters because checkElementKeys() compares lists place by place. A container without a
// known element key still adds a default key, so the number of elements stays right.
std::vector<KLVKey> expectedElementKeys(SourcePackage const& package)
{
    std::vector<KLVKey> keys;
    std::shared_ptr<GenericDescriptor> const descriptor = package.getDescriptor();
    if (auto picture = pictureDescriptorOf(descriptor))
        keys.push_back(pictureElementKey(picture->getEssenceContainer()));

    std::vector<std::shared_ptr<FileDescriptor>> const descriptors = essenceDescriptors(descriptor);
    std::vector<SoundDescriptor const*> sounds;
    // The sound descriptors are collected before any key is made, since each key carries their
    // total count.
    for (auto const& essence : descriptors)
        if (auto sound = dynamic_cast<SoundDescriptor const*>(essence.get()))
            sounds.push_back(sound);
    for (std::size_t i = 0; i < sounds.size(); ++i)
        keys.push_back(soundElementKey(sounds[i]->getEssenceContainer(), sounds.size(), i));

    // Data descriptors count only below a multiple descriptor, and the first one stands for all of
    // them.
    if (dynamic_cast<MultipleDescriptor const*>(descriptor.get()) != nullptr)
        for (auto const& essence : descriptors)
            if (dynamic_cast<DataDescriptor const*>(essence.get()) != nullptr) {
                keys.push_back(essence->getEssenceContainer() == ANC_PACKET_FRAME_WRAP ? ANC_PACKET_FRAME_WRAP_ELEMENT
                                                                                      : KLVKey());
                break;
            }
    return keys;
}

// No size (and no size check) for a picture the rule does not cover (progressive, not 4:2:2, another
// height or depth): the check of the rest of the file goes on instead of ending there.
std::optional<std::uint32_t> uncompressedPictureSize(NALOMasterMetadata const& metadata)
{
    if (metadata.isProgressive() || metadata.getSubsampling() != SUBSAMPLING_422)
        return std::nullopt;
    // The stored picture follows from the field's display height alone.
    std::uint32_t width = 720;
    std::uint32_t height = 0;
    // The height is that of one field, while the result is the size of the whole stored picture.
    switch (metadata.getDisplaySize().height) {
    case 243:
        height = 512;
        break;
    case 288:
        height = 608;
        break;
    default:
        return std::nullopt;
    }
    switch (metadata.getComponentDepth()) {
    case 8:
        // At 4:2:2 a pixel takes two bytes in 8 bits: 720 * 512 * 2 = 737280, or 875520 for 608
        // lines.
        return width * height * 2;
    case 10:
        // 48 pixels of 10-bit 4:2:2 pack into 128 bytes.
        return height * ((width + 47) / 48) * 128;
    default:
        return std::nullopt;
    }
}

MXFEssenceValidator::MXFEssenceValidator(MXFGCEssenceHandler& nextEssence, NALOMetadataHandler& nextMetadata,
                                         MXFGCStructureHandler& nextStructure)
    : ForwardingMXFGCEssenceHandler(nextEssence), ForwardingNALOMetadataHandler(nextMetadata),
      ForwardingMXFGCStructureHandler(nextStructure)
{
}

void MXFEssenceValidator::setErrorHandler(ErrorHandler* handler) { errorHandler_ = handler; }

// Does nothing without a handler. Callers set their reported flags regardless, so a handler set
// later does not get a warning that was already due.
void MXFEssenceValidator::warning(util::uuid const& code, std::string const& text) const
{
    if (errorHandler_ != nullptr)
        errorHandler_->warning(code, text);
}

bool MXFEssenceValidator::wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer)
{
    // Runs for uncompressed picture elements until the first wrong length. The expected size comes
    // from model(), so pictures that arrive before it are not measured.
    if (!pictureSizeReported_ && expectedPictureSize_ && key == UNCOMPRESSED_FRAME_WRAP_ELEMENT) {
        pictureSizeReported_ = length != *expectedPictureSize_;
        if (pictureSizeReported_ && errorHandler_ != nullptr)
            errorHandler_->error(E_MXFVALIDATOR_UNEXPECTED_UNCOMPRESSED_PICTURE_SIZE, "unexpected picture size");
    }
    // The key is recorded here whether or not the next handler wants the value. The cap bounds the
    // memory for an edit unit with very many elements; those beyond it are only counted, and their
    // track numbers are left out as well.
    if (editUnitElementKeys_.size() < MAX_EDIT_UNIT_ELEMENTS) {
        editUnitTrackNumbers_.insert(trackNumberOf(key));
        editUnitElementKeys_.push_back(key);
    } else {
        ++editUnitOverflow_;
    }
    // The answer is the next handler's alone, as the checks here need just the key and the length.
    return ForwardingMXFGCEssenceHandler::wantsEssence(key, length, buffer);
}

void MXFEssenceValidator::model(std::vector<std::shared_ptr<MetadataRoot>> const& roots)
{
    ForwardingNALOMetadataHandler::model(roots);

    // Stays empty when there is no source package, and checkTrackNumbers() is still called with
    // it.
    std::set<std::uint32_t> trackNumbers;
    auto preface = roots.empty() ? nullptr : std::dynamic_pointer_cast<Preface>(roots.front());
    if (preface) {
        try {
            // If this throws, both the earlier summary and the earlier expected size remain. The
            // size is cleared only after success, so a format without a size rule does not inherit
            // the last one.
            masterMetadata_ = createNALOMasterMetadata(preface);
            expectedPictureSize_.reset();
            if (NALOEssenceFormat::pictureKind(masterMetadata_->getEssenceFormat()) ==
                NALOEssenceFormat::PICTURE_UNCOMPRESSED)
                expectedPictureSize_ = uncompressedPictureSize(*masterMetadata_);
        } catch (std::exception const&) {
            // The previous summary stays.
        }
        // The element and track checks read the preface directly, so they run even when no summary
        // could be made.
        std::shared_ptr<ContentStorage> const storage = preface->getContentStorage();
        std::shared_ptr<SourcePackage> const package = storage ? firstPackage<SourcePackage>(*storage) : nullptr;
        if (package) {
            checkElementKeys(expectedElementKeys(*package));
            for (std::size_t i = 0; i < package->getTrackCount(); ++i) {
                std::shared_ptr<Track> const track = package->getTrackAt(i);
                if (!track || !track->hasTrackNumber())
                    continue;
                std::shared_ptr<Segment> const segment = track->getSegment();
                // Only picture, sound and data tracks are compared with essence elements. Others,
                // such as timecode tracks, have no element in the essence.
                if (!segment || !isEssenceTrackDefinition(segment->getDataDefinition()))
                    continue;
                std::uint32_t const number = track->getTrackNumber();
                // A failed insertion means that an earlier track has the number already. The set
                // keeps it once, which suits DV, where several tracks share one compound element.
                if (!trackNumbers.insert(number).second && number != DV_COMPOUND_TRACK_NUMBER)
                    warning(E_TAMO_ITEM_VALUE, "duplicate Track.trackNumber");
            }
        }
    }
    checkTrackNumbers(trackNumbers);
}

// Serves header metadata and edit units alike. The first list that is not empty becomes the
// expectation, whichever side it comes from, and later lists are compared with it. One warning is
// given at most; afterwards lists are ignored.
void MXFEssenceValidator::checkElementKeys(std::vector<KLVKey> const& keys)
{
    if (elementKeysReported_ || expectedElementKeys_.empty()) {
        if (expectedElementKeys_.empty())
            expectedElementKeys_ = keys;
        return;
    }
    if (keys.size() != expectedElementKeys_.size()) {
        elementKeysReported_ = true;
        warning(E_MXFVALIDATOR_INCORRECT_GC_KEY, "incorrect number of essence elements");
        return;
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        KLVKey& expected = expectedElementKeys_[i];
        // An unknown expected key is filled in by the list at hand and is binding from then on.
        // Expecting a default key and A, a unit with B and A turns the expectation into B and A.
        // An unknown key in the new list matches whatever is expected. Filling in goes on even
        // after a mismatch earlier in the same list.
        if (isZeroKey(expected)) {
            expected = keys[i];
        } else if (!elementKeysReported_ && !isZeroKey(keys[i]) && keys[i] != expected) {
            elementKeysReported_ = true;
            warning(E_MXFVALIDATOR_INCORRECT_GC_KEY, "incorrect essence element key - " + keyText(keys[i]));
        }
    }
}

// Follows the same scheme as checkElementKeys(), but on sets, so order and repeats do not matter.
// DV picture and sound tracks that share 0x18010100 form a set of one number, equal to that of the
// single compound element.
void MXFEssenceValidator::checkTrackNumbers(std::set<std::uint32_t> const& numbers)
{
    if (trackNumbersReported_ || expectedTrackNumbers_.empty()) {
        if (expectedTrackNumbers_.empty())
            expectedTrackNumbers_ = numbers;
        return;
    }
    if (numbers != expectedTrackNumbers_) {
        trackNumbersReported_ = true;
        warning(E_TAMO_ITEM_VALUE, "inconsistent Track.trackNumber and GC essence key");
    }
}

void MXFEssenceValidator::startEditUnit()
{
    ForwardingMXFGCStructureHandler::startEditUnit();
    // The collected keys, track numbers and overflow count belong to one edit unit. Left in place,
    // they would mix with the next unit's elements.
    editUnitTrackNumbers_.clear();
    editUnitElementKeys_.clear();
    editUnitOverflow_ = 0;
}

void MXFEssenceValidator::endEditUnit()
{
    ForwardingMXFGCStructureHandler::endEditUnit();
    // The checks have to run here, while the unit's elements are still held; the next
    // startEditUnit() drops them.
    checkTrackNumbers(editUnitTrackNumbers_);
    // After an overflow the key list is cut short, so it is neither compared nor taken as the
    // expectation.
    if (editUnitOverflow_ == 0) {
        checkElementKeys(editUnitElementKeys_);
    } else if (!elementKeysReported_ && !expectedElementKeys_.empty()) {
        // More elements than any expectation can list.
        elementKeysReported_ = true;
        warning(E_MXFVALIDATOR_INCORRECT_GC_KEY, "incorrect number of essence elements");
    }
}
