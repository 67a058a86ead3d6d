// TotalElementSizeValidator: element sizes per edit unit, the data item size rule and the KLV length-form rule.
#include "essence/TotalElementSizeValidator.h"

#include <exception>
#include <string>

#include <klvmxf/DullKLVFilter.h>
#include <klvmxf/KLVBERLength.h>
#include <klvmxf/ErrorHandler.h>
#include <klvmxf/KLVFillItemKey.h>
#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFGCKeys.h>
#include <klvmxf/MXFRational.h>
#include <klvmxf/labels/MXFProResKeys.h>
#include <klvmxf/labels/PictureFormats.h>
#include <klvmxf/labels/StandardEditRates.h>
#include <klvmxf/labels/TamoKeys.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/NALOEssenceFormat.h>
#include <nalo/NALOMasterMetadata.h>
#include <nalo/StructuralMetadata.h>
#include <util/assertion.h>

namespace {

// System item sizes assume 4-byte lengths whatever the file uses: a system metadata pack is a
// 16-byte key, a 4-byte length and 57 bytes of value; a metadata set adds 16 + 4 to its items, each
// item a 1-byte tag and a 2-byte length besides its value; a control element is key + length + 3.
constexpr unsigned long long SYSTEM_METADATA_PACK_SIZE = 77;
constexpr unsigned long long METADATA_SET_OVERHEAD = 20;
constexpr unsigned long long METADATA_ITEM_OVERHEAD = 3;
constexpr unsigned long long CONTROL_ELEMENT_OVERHEAD = 23;

// Data item limits of the recording formats, fill items included.
constexpr unsigned long long ZORV_INVALID_DATA_ITEM_SIZE = 11776;
constexpr unsigned long long HIGH_RATE_UNSUPPORTED_DATA_ITEM_SIZE = 2560;
constexpr unsigned long long LOW_RATE_UNSUPPORTED_DATA_ITEM_SIZE = 5632;

// The forms are the first octet of the BER length field. In the long form its low seven bits count
// the octets that follow, so 0x83 stands for a field of 4 octets and 0x87 for one of 8.
constexpr unsigned char SHORT_FORM = 0x01;
constexpr unsigned char FORM_4_BYTE = 0x83;
constexpr unsigned char FORM_5_BYTE = 0x84;
constexpr unsigned char FORM_8_BYTE = 0x87;

// Key and length field of a KLV whose length is coded with `form`.
unsigned long long klvOverhead(unsigned char form) { return 16 + klvutil::getBERLengthFieldOctets(form); }

// Turns a form into message text, for example 0x84 into a 5-byte long form. An invalid form makes
// klvOverhead fail its assertion, and the catch turns that into text, so reporting a bad form does
// not itself fail.
std::string describeLengthForm(unsigned char form)
{
    try {
        const unsigned long long fieldSize = klvOverhead(form) - 16;
        if (form == SHORT_FORM)
            return "short-form";
        return std::to_string(fieldSize) + "-byte BER long-form";
    } catch (const util::assertion_failure&) {
        return "Invalid length form";
    }
}

// Byte 12 with the generic-container bit cleared, so content-package and generic-container items agree.
unsigned char itemType(const KLVKey& key) { return key[GC_ITEM_TYPE_OCTET] & 0xEF; }

// Both tests are needed: the mask establishes that the key is an essence element, and the item
// type then tells sound from data.
bool isEssenceElement(const KLVKey& key, unsigned char type)
{
    return GC_ESSENCE_MASK == key && itemType(key) == type;
}

// A rate equals a listed one when its denominator is non-zero and the cross products agree.
template <std::size_t N>
bool rateIsOneOf(const MXFRational& rate, const MXFRational (&rates)[N])
{
    // With a rate of 0/0 both cross products would be 0, and it would equal every listed rate.
    if (rate.denominator == 0)
        return false;
    for (const MXFRational& listed : rates)
        if (rate == listed)
            return true;
    return false;
}

constexpr MXFRational HIGH_FRAME_RATES[] = {EDIT_RATE_48000_1001, EDIT_RATE_48_1, EDIT_RATE_50_1,
                                            EDIT_RATE_60000_1001, EDIT_RATE_60_1};
constexpr MXFRational INTERLACED_SD_RATES[] = {EDIT_RATE_30000_1001, EDIT_RATE_25_1};

struct DataItemLimits {
    unsigned long long invalid = 0;     // 0: no limit
    unsigned long long unsupported = 0; // 0: no limit
};

// Chooses the limits from the kind of picture that the data item accompanies. Kinds without a rule
// get zeros, which editUnitSizes reads as no limit.
DataItemLimits dataItemLimits(const NALOMasterMetadata& master)
{
    const MXFRational rate = master.getEditRate();
    switch (NALOEssenceFormat::pictureKind(master.getEssenceFormat())) {
    case NALOEssenceFormat::PICTURE_AVC:
        // AVC is the only kind with both limits. At 50/1 a data item is unsupported above 2560
        // bytes, at 25/1 above 5632, and at either rate it is invalid above 11776.
        return {ZORV_INVALID_DATA_ITEM_SIZE, rateIsOneOf(rate, HIGH_FRAME_RATES) ? HIGH_RATE_UNSUPPORTED_DATA_ITEM_SIZE
                                                                                 : LOW_RATE_UNSUPPORTED_DATA_ITEM_SIZE};
    case NALOEssenceFormat::PICTURE_MPEG:
        // The order matters: the studio profile is exempt whatever its size or rate, so it must be
        // ruled out before the two tests below.
        if (master.isMPEG4StudioProfile())
            return {};
        // For this picture size the edit rate plays no part.
        if (master.getDisplaySize() == PICTURE_SIZE_1280X720)
            return {0, HIGH_RATE_UNSUPPORTED_DATA_ITEM_SIZE};
        if (rateIsOneOf(rate, INTERLACED_SD_RATES) && !master.isProgressive())
            return {0, LOW_RATE_UNSUPPORTED_DATA_ITEM_SIZE};
        return {};
    default:
        return {};
    }
}

std::string dataItemText(const char* kind, unsigned long long size, unsigned long long limit)
{
    return std::string(kind) + " data item size " + std::to_string(size) + ", expected maximum of " +
           std::to_string(limit) + " bytes including fill items";
}

} // namespace

// Sees every KLV of the file before the MXF layer; holds a plain back-reference to its validator,
// which must outlive every use of the filter.
class TotalElementSizeValidator::KLVFilterImpl : public DullKLVFilter {
public:
    KLVFilterImpl(TotalElementSizeValidator& owner, std::shared_ptr<KLVFilter> next)
        : owner_(owner), next_(std::move(next))
    {
        // With a next filter the chain runs from this filter to next_ and then to the final
        // handler, which is why setKLVHandler below passes the handler on to next_ instead of
        // replacing the link made here.
        if (next_)
            DullKLVFilter::setKLVHandler(*next_);
    }

    void changeBERLengthForm(unsigned char form) override
    {
        // The form has to be announced before its KLV starts, because both the fill size and the
        // form check read the stored value.
        lengthForm_ = form;
        DullKLVFilter::changeBERLengthForm(form);
    }

    bool startIndividualItem(KLVKey const& key, unsigned long long length) override
    {
        // Fill counts towards the element before it: 100 bytes with a 4-byte length add 120. When
        // no element is open, the sum is thrown away by the next closeElement.
        if (key == FILL_ITEM)
            owner_.openSize_ += length + klvOverhead(lengthForm_);
        // The single picture keys are tested ahead of the general masks, so that their own 8-byte
        // and 5-byte forms are the ones expected.
        if (key == TAMO_RAW_PICTURE_ELEMENT || key == TAMO_VORN_PICTURE_ELEMENT)
            checkLengthForm(FORM_8_BYTE, reported_[0], Level::Error);
        else if (key == PRORES_FRAME_WRAP_ELEMENT)
            checkLengthForm(FORM_5_BYTE, reported_[1], Level::Error);
        else if (GC_ESSENCE_MASK == key || (GC_SYSTEM_MASK == key && itemType(key) == GC_CP_SYSTEM_ITEM))
            checkLengthForm(FORM_4_BYTE, reported_[2], Level::Error);
        else
            checkLengthForm(FORM_4_BYTE, reported_[3], Level::Warning);
        return DullKLVFilter::startIndividualItem(key, length);
    }

    bool startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType tagType,
                       klvutil::LengthType lengthType) override
    {
        // Local sets share the flag of all other keys, so one warning covers both.
        checkLengthForm(FORM_4_BYTE, reported_[3], Level::Warning);
        return DullKLVFilter::startLocalSet(key, length, tagType, lengthType);
    }

    void setKLVHandler(KLVHandler& handler) override
    {
        if (next_)
            next_->setKLVHandler(handler);
        else
            DullKLVFilter::setKLVHandler(handler);
    }

    // Points into the filter itself. The pointer lasts as long as the filter, and the byte behind
    // it changes with every announced form.
    const unsigned char* lengthFormByte() const { return &lengthForm_; }

private:
    enum class Level { Warning, Error };

    // Once per category: the first KLV whose form differs from the expected one.
    void checkLengthForm(unsigned char expected, bool& reported, Level level)
    {
        if (reported || lengthForm_ == expected)
            return;
        // Set before the handler test, so a category is used up even if nobody was there to
        // receive the message.
        reported = true;
        ErrorHandler* const handler = owner_.errorHandler_;
        if (handler == nullptr)
            return;
        const std::string text = "unexpected KLV length form, expected " + describeLengthForm(expected) + " actual " +
                                 describeLengthForm(lengthForm_);
        if (level == Level::Error)
            handler->error(E_TAMO_MXF_LENGTH_FORM, text);
        else
            handler->warning(E_TAMO_MXF_LENGTH_FORM, text);
    }

    TotalElementSizeValidator& owner_;
    std::shared_ptr<KLVFilter> next_;
    // This value differs from every expected form, so a KLV that arrives before any announcement
    // counts as a mismatch.
    unsigned char lengthForm_ = 0x80; // no form announced yet
    // RAW/Vorn picture, ProRes picture, generic-container element or system item, any other key.
    bool reported_[4] = {false, false, false, false};
};

// The filter's constructor only stores the reference to this object, which is not fully built at
// that point.
TotalElementSizeValidator::TotalElementSizeValidator(MXFGCEssenceHandler& nextEssence,
                                                     MXFSDTICPSystemHandler& nextSystem,
                                                     NALOMetadataHandler& nextMetadata,
                                                     MXFStructureHandler& nextStructure,
                                                     MXFGCStructureHandler& nextGCStructure,
                                                     std::shared_ptr<KLVFilter> nextFilter)
    : ForwardingMXFGCEssenceHandler(nextEssence),
      ForwardingMXFSDTICPSystemHandler(nextSystem),
      ForwardingNALOMetadataHandler(nextMetadata),
      ForwardingMXFStructureHandler(nextStructure),
      ForwardingMXFGCStructureHandler(nextGCStructure),
      filter_(std::make_shared<KLVFilterImpl>(*this, std::move(nextFilter)))
{
}

TotalElementSizeValidator::~TotalElementSizeValidator() = default;

void TotalElementSizeValidator::setErrorHandler(ErrorHandler* handler) { errorHandler_ = handler; }

std::shared_ptr<KLVFilter> TotalElementSizeValidator::getKLVFilter() const { return filter_; }

const unsigned char* TotalElementSizeValidator::getBERLengthFormByte() const { return filter_->lengthFormByte(); }

// Moves the open element, with the fill added to it so far, into the list for the edit unit. The
// size is reset even when nothing was open, which drops fill that belongs to no element.
void TotalElementSizeValidator::closeElement()
{
    if (openType_ != None)
        sizes_.emplace_back(openType_, openSize_);
    openType_ = None;
    openSize_ = 0;
}

// Opening an element is also what ends the one before it, so there is never more than one open.
void TotalElementSizeValidator::openElement(ElementType type, unsigned long long size)
{
    closeElement();
    openType_ = type;
    openSize_ = size;
}

// Consecutive system parts form a single entry: a pack of 77 bytes followed by a set of 40 gives
// one system item of 117. After an essence element a new entry is started.
void TotalElementSizeValidator::addSystemItem(unsigned long long size)
{
    if (openType_ == SystemItem)
        openSize_ += size;
    else
        openElement(SystemItem, size);
}

void TotalElementSizeValidator::boundary()
{
    // The result is not used. The call stays for its assertion, which fails if the last announced
    // essence length form is invalid.
    klvOverhead(essenceLengthForm_);
    closeElement();
}

// Passes on only the closed elements in sizes_, so boundary must have run before it. Clearing the
// open flag makes a second call do nothing, and the unit is reported either at the end of its
// partition or at the start of the next unit, whichever comes first.
void TotalElementSizeValidator::reportEditUnit(bool partitionEnd)
{
    if (!editUnitOpen_)
        return;
    editUnitSizes(editUnitIndex_, sizes_, partitionEnd);
    sizes_.clear();
    editUnitOpen_ = false;
}

bool TotalElementSizeValidator::wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer)
{
    // Picture is the fallback for every key that is neither data nor sound.
    ElementType type = Picture;
    if (isEssenceElement(key, GC_CP_DATA_ITEM))
        type = Data;
    else if (isEssenceElement(key, GC_CP_SOUND_ITEM))
        type = Sound;
    // Recorded whether or not the next handler wants the element, because its size counts in
    // either case. A length of 1000 with a 4-byte length field opens with 1020.
    openElement(type, length + klvOverhead(essenceLengthForm_));
    return ForwardingMXFGCEssenceHandler::wantsEssence(key, length, buffer);
}

void TotalElementSizeValidator::changeBERLengthForm(unsigned char form)
{
    ForwardingMXFGCEssenceHandler::changeBERLengthForm(form);
    // Kept apart from the filter's own copy: the filter follows each KLV, while this one holds the
    // form announced to the essence handler and is used for element sizes.
    essenceLengthForm_ = form;
}

namespace {

unsigned long long metadataSetSize(const std::vector<std::pair<unsigned int, std::vector<unsigned char>>>& items)
{
    // Two items with values of 4 and 10 bytes give 20 + 7 + 13 = 40. An empty set still counts its
    // 20.
    unsigned long long size = METADATA_SET_OVERHEAD;
    for (const auto& item : items)
        size += item.second.size() + METADATA_ITEM_OVERHEAD;
    return size;
}

} // namespace

void TotalElementSizeValidator::systemMetadata(MXFSDTICPSystemMetadata const& metadata)
{
    // The pack has a fixed size, so its contents are not looked at.
    addSystemItem(SYSTEM_METADATA_PACK_SIZE);
    ForwardingMXFSDTICPSystemHandler::systemMetadata(metadata);
}

void TotalElementSizeValidator::packageMetadata(
    std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items)
{
    addSystemItem(metadataSetSize(items));
    ForwardingMXFSDTICPSystemHandler::packageMetadata(items);
}

void TotalElementSizeValidator::pictureMetadata(
    std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items)
{
    addSystemItem(metadataSetSize(items));
    ForwardingMXFSDTICPSystemHandler::pictureMetadata(items);
}

void TotalElementSizeValidator::soundMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items)
{
    addSystemItem(metadataSetSize(items));
    ForwardingMXFSDTICPSystemHandler::soundMetadata(items);
}

void TotalElementSizeValidator::dataMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items)
{
    addSystemItem(metadataSetSize(items));
    ForwardingMXFSDTICPSystemHandler::dataMetadata(items);
}

void TotalElementSizeValidator::controlElement(unsigned int tag, std::vector<unsigned char> const& value)
{
    // The tag has no influence on the size; a value of 2 bytes counts as 25.
    addSystemItem(value.size() + CONTROL_ELEMENT_OVERHEAD);
    ForwardingMXFSDTICPSystemHandler::controlElement(tag, value);
}

// Keeps a summary of the header for the data item limits. Until one has been made, editUnitSizes
// checks nothing.
void TotalElementSizeValidator::model(std::vector<std::shared_ptr<MetadataRoot>> const& roots)
{
    ForwardingNALOMetadataHandler::model(roots);
    if (roots.empty())
        return;
    const auto preface = std::dynamic_pointer_cast<const Preface>(roots.front());
    if (!preface)
        return;
    try {
        master_ = createNALOMasterMetadata(preface);
    } catch (const std::exception&) {
        // A header that gives no summary leaves the previous one in force.
    }
}

void TotalElementSizeValidator::endStream(bool stopped)
{
    boundary();
    ForwardingMXFStructureHandler::endStream(stopped);
}

void TotalElementSizeValidator::startPartition(KLVKey const& key, MXFPartitionValue const& value,
                                               unsigned long long packLength)
{
    // Closes the last element before the new partition's items arrive, so that their fill is not
    // added to it.
    boundary();
    ForwardingMXFStructureHandler::startPartition(key, value, packLength);
}

void TotalElementSizeValidator::endPartition(KLVKey const& key)
{
    ForwardingMXFStructureHandler::endPartition(key);
    // The next handler learns of the end of the partition first; then the unit still waiting is
    // reported as the last one of the partition.
    reportEditUnit(true);
}

void TotalElementSizeValidator::startEditUnit()
{
    // Must come before the index is raised, because the sizes collected so far belong to the
    // previous unit.
    reportEditUnit(false);
    ForwardingMXFGCStructureHandler::startEditUnit();
    editUnitOpen_ = true;
    ++editUnitIndex_;
}

void TotalElementSizeValidator::endEditUnit()
{
    // Fill that follows the end of the unit is no longer added to its last element.
    boundary();
    ForwardingMXFGCStructureHandler::endEditUnit();
}

// Judges each data entry by itself, not their sum. The index and the partition flag have no part
// in the rule.
void TotalElementSizeValidator::editUnitSizes(long long, const SizeList& sizes, bool)
{
    if (!master_)
        return;
    const DataItemLimits limits = dataItemLimits(*master_);
    for (const auto& [type, size] : sizes) {
        if (type != Data)
            continue;
        // A size equal to the limit passes. For AVC an item of 12000 bytes is reported as invalid,
        // once for all edit units.
        if (!invalidReported_ && limits.invalid != 0 && size > limits.invalid) {
            invalidReported_ = true;
            if (errorHandler_ != nullptr)
                errorHandler_->error(E_MXFVALIDATOR_DATA_ITEM_SIZE, dataItemText("invalid", size, limits.invalid));
        }
        // An invalid item also silences this warning, for itself and from then on. The reverse
        // does not hold: after a warning for an AVC item of 6000 bytes at 25/1, one of 12000 still
        // raises the error.
        if (!unsupportedReported_ && !invalidReported_ && limits.unsupported != 0 && size > limits.unsupported) {
            unsupportedReported_ = true;
            if (errorHandler_ != nullptr)
                errorHandler_->warning(E_MXFVALIDATOR_DATA_ITEM_SIZE,
                                       dataItemText("unsupported", size, limits.unsupported));
        }
    }
}
