// The movie metadata check: structure, handler, keys, item order and the values of the known keys.
#include "movapi/MovieMetadataCheck.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <sstream>
#include <tuple>

#include <boost/lexical_cast.hpp>

#include <discmeta/MetadataValueParsers.h>
#include <discmeta/UmidText.h>
#include <klvmxf/ErrorHandler.h>
#include <klvmxf/TransferCharacteristicsKeys.h>
#include <klvmxf/labels/TamoIdentifiers.h>
#include <movapi/MetadataAtoms.h>
#include <movapi/MetadataKeyTables.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/AcquisitionMetadata.h>
#include <util/assertion.h>

namespace movapi {

namespace {

// These names go into the duplicate and order messages that collect builds.
const char* const HANDLER_ATOM_NAME = "metadata handler atom";
const char* const KEYS_ATOM_NAME = "metadata keys atom";
const char* const LIST_ATOM_NAME = "metadata list atom";
const char* const DATA_ATOM_NAME = "metadata item data atom";

constexpr std::uint32_t MDTA = 0x6d647461; // "mdta"
constexpr std::uint32_t UTF8_TYPE = 1;      // well-known type of UTF-8 text

// Local tags of the maker's items in the user-defined set.
constexpr std::uint16_t EFFECTIVE_MARKER_ASPECT_RATIO_TAG = 0xE102;
constexpr std::uint16_t DESCRIPTION_TAG = 0xE109;
constexpr std::uint16_t BASE_CURVE_TAG = 0xE10B;

// Stored when the item's text is the word "undefined". It lies outside the codes 0 to 11 that
// gammaForCdl stores for labels.
constexpr std::uint8_t GAMMA_FOR_CDL_UNDEFINED = 255;

// The known keys by their position in RecommendedMetadataKeyOrder.
enum KnownKey : std::size_t {
    CLIP_ID,
    MAKER_UMID,
    REEL,
    CUSTOM_COLOR,
    ACTIVE_WIDTH,
    ACTIVE_HEIGHT,
    CAPTURE_GAMMA_EQUATION,
    CAPTURE_COLOR_PRIMARIES,
    CODING_EQUATIONS,
    EXPOSURE_INDEX_OF_PHOTOMETER,
    ISO_SENSITIVITY,
    AUTO_WHITE_BALANCE_MODE,
    WHITE_BALANCE,
    GAMMA_FOR_CDL,
    EFFECTIVE_MARKER_ASPECT_RATIO,
    BASE_CURVE,
    DESCRIPTION,
    KNOWN_KEY_COUNT
};
// Only the count is guarded here. The enum must also follow the table entry by entry: swapping two
// table entries still compiles, but apply would then send each value to the other key's branch.
static_assert(KNOWN_KEY_COUNT == std::tuple_size<decltype(RecommendedMetadataKeyOrder)>::value);

// One call's findings; nothing is reported without a handler.
class Reporter {
public:
    explicit Reporter(const std::shared_ptr<ErrorHandler>& handler) : handler_(handler) {}

    void warning(const util::uuid& code, const std::string& text) const
    {
        // The handler is tested on every call, so the checks run the same way without one and the
        // values are still extracted.
        if (handler_)
            handler_->warning(code, text);
    }
    void error(const util::uuid& code, const std::string& text) const
    {
        if (handler_)
            handler_->error(code, text);
    }
    // Findings about an atom's contents share this one error code, so only the text tells them
    // apart.
    void value(const std::string& text) const { error(E_MOVVALIDATOR_ATOM_VALUE, text); }

private:
    // A reference to the caller's pointer, not a share in it, so a Reporter must not outlive the
    // pointer it was built from.
    const std::shared_ptr<ErrorHandler>& handler_;
};

// Fills `slot` with the first atom of class T; the order rule fires when the atom that must follow
// is already there.
template <typename T, typename Later>
void collect(const std::shared_ptr<QTAtom>& atom, std::shared_ptr<T>& slot, const char* name,
             const std::shared_ptr<Later>& later, const char* laterName, const Reporter& report)
{
    // Every child is offered to each collector, and the cast picks out the matching ones. A child
    // of another class is passed over silently.
    const auto typed = std::dynamic_pointer_cast<T>(atom);
    if (!typed)
        return;
    // The first atom wins. A second one is reported and dropped, so later checks work on the
    // first, and the order rule is not applied to the duplicate.
    if (slot) {
        report.error(E_MOVVALIDATOR_DUPLICATE_ATOM, std::string("only one ") + name + " should be present");
        return;
    }
    slot = typed;
    // Children arrive in file order, so a filled later slot means that atom came first. With the
    // children keys, handler, list, the keys slot is already set when the handler arrives, and the
    // error is raised there.
    if (later)
        report.error(E_MOVVALIDATOR_ATOM_ORDER, std::string(name) + " should be before " + laterName);
}

// The handler is compared with the keys atom only. For list, handler, keys the order error comes
// from collectKeysAtom instead, because the list is already present when the keys arrive.
void collectHandlerAtom(const std::shared_ptr<QTAtom>& atom, std::shared_ptr<MetadataHandlerAtom>& slot,
                        const std::shared_ptr<MetadataItemKeysAtom>& keys, const Reporter& report)
{
    collect(atom, slot, HANDLER_ATOM_NAME, keys, KEYS_ATOM_NAME, report);
}

void collectKeysAtom(const std::shared_ptr<QTAtom>& atom, std::shared_ptr<MetadataItemKeysAtom>& slot,
                     const std::shared_ptr<MetadataItemListAtom>& list, const Reporter& report)
{
    collect(atom, slot, KEYS_ATOM_NAME, list, LIST_ATOM_NAME, report);
}

// The list is the last of the three atoms, so an empty pointer is passed as the later atom and the
// order rule cannot fire; only duplicates are reported.
void collectListAtom(const std::shared_ptr<QTAtom>& atom, std::shared_ptr<MetadataItemListAtom>& slot,
                     const Reporter& report)
{
    collect(atom, slot, LIST_ATOM_NAME, std::shared_ptr<QTAtom>(), "", report);
}

void collectItemDataAtom(const std::shared_ptr<QTAtom>& atom, std::shared_ptr<MetadataItemDataAtom>& slot,
                         const Reporter& report)
{
    collect(atom, slot, DATA_ATOM_NAME, std::shared_ptr<QTAtom>(), "", report);
}

void checkHandler(const std::shared_ptr<MetadataHandlerAtom>& handler, const Reporter& report)
{
    // A missing handler atom gives one error and ends this check, since there are no fields to
    // read. The caller carries on with the keys and items regardless.
    if (!handler) {
        report.error(E_MOVVALIDATOR_ATOM_MISSING, "no metadata handler atom found");
        return;
    }
    // Each field is tested on its own, so one bad atom can give several findings.
    if (handler->getVersion() != 0)
        report.value("unexpected metadata handler atom version");
    if (handler->getFlags() != 0)
        report.value("unexpected metadata handler atom flags");
    if (handler->getPredefined() != 0)
        report.value("unexpected metadata handler atom predefined");
    if (handler->getHandlerType() != MDTA)
        report.value("unexpected metadata handler atom handler type");
    const std::vector<std::uint32_t>& reserved = handler->getReserved();
    // Exactly three reserved words are expected, all zero. A different count is reported with the
    // same message as a nonzero word.
    if (reserved.size() != 3 || std::any_of(reserved.begin(), reserved.end(), [](std::uint32_t w) { return w != 0; }))
        report.value("unexpected metadata handler atom reserved value");
    if (handler->hasName())
        report.value("unexpected metadata handler atom name");
}

// Gives the form in which keys are looked up in RecommendedMetadataKeyOrder. The namespace is
// unpacked from its highest byte down, so 0x6d647461 with the key value "abc" becomes "mdta:abc".
std::string itemName(const MetadataItemKey& key)
{
    const std::uint32_t ns = key.keyNamespace;
    return std::string{char(ns >> 24), char(ns >> 16), char(ns >> 8), char(ns)} + ":" + key.keyValue;
}

// Unsigned 32-bit decimal as the classic stream extraction reads it, the whole text used.
std::uint32_t parseUInt32Text(const std::string& text)
{
    kestolib::istringstream_classic in(text);
    // A 64-bit variable lets a number just past the limit be read and then refused by the range
    // test: "4294967296" extracts without error but exceeds 0xFFFFFFFF.
    unsigned long long value = 0;
    in >> value;
    // Anything left after the digits fails, so "1920 " and "1920x" are both rejected. The fail
    // test comes first, because peek also returns end of file on a stream whose extraction failed.
    const bool atEnd = !in.fail() && in.peek() == std::char_traits<char>::eof();
    util::assertion_check(atEnd && value <= 0xFFFFFFFFull, "valid UInt32");
    return static_cast<std::uint32_t>(value);
}

// The values of one call, with the sets created on first need.
class ValueRules {
public:
    // The references are bound to the outputs of checkMovieMetadata's caller, so every accepted
    // value is written straight through. An output whose item is absent keeps what it held before
    // the call.
    ValueRules(const Reporter& report, std::optional<MovieMetadataUmid>& umid,
               std::optional<ActivePictureSize>& activeSize, std::optional<std::string>& reelName,
               std::shared_ptr<CameraUnitMetadata>& cameraUnit,
               std::shared_ptr<UserDefinedAcquisitionMetadata>& userDefinedSet)
        : report_(report), umid_(umid), activeSize_(activeSize), reelName_(reelName), cameraUnit_(cameraUnit),
          userDefinedSet_(userDefinedSet)
    {
    }

    // `index` is the key's position in RecommendedMetadataKeyOrder.
    void apply(std::size_t index, const MetadataItemKey& key, const std::string& text)
    {
        switch (index) {
        // Both keys feed the same output, which lets umid compare the second value with the first.
        case CLIP_ID:
        case MAKER_UMID:
            umid(key.keyValue, text);
            break;
        case REEL:
            reelName_ = text;
            break;
        case CUSTOM_COLOR:
            customColour(text);
            break;
        case ACTIVE_WIDTH:
        case ACTIVE_HEIGHT:
            activeSize(index == ACTIVE_WIDTH, text);
            break;
        case CAPTURE_GAMMA_EQUATION:
            // The camera set is created only once the label is known, so an unrecognised name here
            // does not leave an empty set behind. The next two cases work the same way.
            if (const auto label = lookup(GammaEquation, text, "capturegammaequation"))
                setCaptureGamma(*label);
            break;
        case CAPTURE_COLOR_PRIMARIES:
            if (const auto label = lookup(ColourPrimaries, text, "capturecolorprimaries"))
                camera().setCaptureColourPrimaries(*label);
            break;
        case CODING_EQUATIONS:
            if (const auto label = lookup(CodingEquations, text, "codingequations"))
                camera().setCodingEquations(*label);
            break;
        case EXPOSURE_INDEX_OF_PHOTOMETER:
            // Creates the set before the text is parsed, so the caller receives a camera unit even
            // when the value is refused. The ISO sensitivity case does the same.
            camera();
            if (const auto value = uint16(text, "org.smpte.rdd18.camera.exposureindexofphotometer is not a valid integer"))
                camera().setExposureIndexOfPhotoMeter(*value);
            break;
        case ISO_SENSITIVITY:
            camera();
            if (const auto value = uint16(text, "org.smpte.rdd18.camera.isosensitivity is not a valid integer"))
                camera().setISOSensitivity(*value);
            break;
        case AUTO_WHITE_BALANCE_MODE:
            autoWhiteBalanceMode(text);
            break;
        case WHITE_BALANCE:
            whiteBalance(text);
            break;
        case GAMMA_FOR_CDL:
            gammaForCdl(text);
            break;
        case EFFECTIVE_MARKER_ASPECT_RATIO:
            effectiveMarkerAspectRatio(text);
            break;
        case BASE_CURVE:
            // The prefix is given because this key belongs to the monitoring group, while lookup's
            // default names the camera group. The label is stored as its raw KLVKey::SIZE bytes,
            // not as text.
            if (const auto label = lookup(GammaEquation, text, "basecurve", "org.smpte.rdd18.monitoring."))
                userDefined().setDarkProperty(AcquisitionMetadataObject::darkItemKey(BASE_CURVE_TAG),
                                              std::vector<unsigned char>(label->data(), label->data() + KLVKey::SIZE));
            break;
        case DESCRIPTION:
            // The text is stored byte for byte, without a terminator or length.
            userDefined().setDarkProperty(AcquisitionMetadataObject::darkItemKey(DESCRIPTION_TAG),
                                          std::vector<unsigned char>(text.begin(), text.end()));
            break;
        default:
            break;
        }
    }

private:
    CameraUnitMetadata& camera()
    {
        // An existing set is reused, so values from several items, or from a set the caller passed
        // in, gather in one object.
        if (!cameraUnit_)
            cameraUnit_ = CameraUnitMetadata::create();
        return *cameraUnit_;
    }

    UserDefinedAcquisitionMetadata& userDefined()
    {
        // The identifier is set only on creation; a set handed in by the caller keeps its own.
        if (!userDefinedSet_) {
            userDefinedSet_ = UserDefinedAcquisitionMetadata::create();
            userDefinedSet_->setUDAMSetIdentifier(TAMO_UDAM_SET_2050_0000);
        }
        return *userDefinedSet_;
    }

    // The label of a name or dotted label; a failed lookup reports "unrecognised <prefix><item> value".
    std::optional<KLVKey> lookup(const MetadataNameTable& table, const std::string& text, const char* item,
                                 const char* prefix = "org.smpte.rdd18.camera.")
    {
        // Turns the exception of a failed parse into a finding and an empty result, so one bad
        // value does not stop the remaining items.
        try {
            return labelFromName(text, table, std::locale());
        } catch (const util::assertion_failure&) {
            report_.value(std::string("unrecognised ") + prefix + item + " value");
            return std::nullopt;
        }
    }

    std::optional<std::uint16_t> uint16(const std::string& text, const char* failure)
    {
        // Only the conversion failure is caught; any other exception leaves the check. The caller
        // supplies the whole message, as the wording differs from key to key.
        try {
            return parseUnsigned16(text);
        } catch (const boost::bad_lexical_cast&) {
            report_.value(failure);
            return std::nullopt;
        }
    }

    void setCaptureGamma(const KLVKey& label)
    {
        // Both the custom colour and the capture gamma items end here. If they disagree the
        // difference is reported and the later item's label replaces the earlier one.
        CameraUnitMetadata& unit = camera();
        if (unit.hasCaptureGammaEquation() && unit.getCaptureGammaEquation() != label)
            report_.value("inconsistent capture gamma equation");
        unit.setCaptureGammaEquation(label);
    }

    void umid(const std::string& keyText, const std::string& text)
    {
        MovieMetadataUmid value;
        try {
            const std::vector<std::uint8_t> bytes = parseHexBytes(text, std::locale());
            // A basic UMID has 32 bytes and an extended one 64. The size test also makes the fixed
            // accesses below valid, up to index 12.
            util::assertion_check(bytes.size() == 32 || bytes.size() == 64, "valid size");
            value.extended = bytes.size() == 64 ? 1 : 0;
            value.bytes.assign(bytes.begin(), bytes.end());
        } catch (const std::exception& e) {
            report_.value("error parsing UMID value in " + keyText + ": " + e.what());
            return;
        }
        // SMPTE 330M: the universal label, then the length byte 13h (basic) or 33h (extended).
        static constexpr unsigned char label[10] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01};
        const bool validLabel = std::equal(std::begin(label), std::end(label), value.bytes.begin());
        // The length byte counts what follows it. It sits at index 12, so 32 - 13 = 19 (13h) for
        // the basic form and 64 - 13 = 51 (33h) for the extended one.
        const unsigned char length = value.extended != 0 ? 0x33 : 0x13;
        // A wrong label or length is reported, but the value is still stored below. Only text that
        // cannot be parsed is dropped.
        if (!validLabel || value.bytes[12] != length)
            report_.value("UMID metadata is invalid");
        // The comparison must come before the assignment, which moves the new value over the old
        // one. After a mismatch the later UMID stands.
        if (umid_ && (umid_->extended != value.extended || umid_->bytes != value.bytes))
            report_.value("inconsistent UMID value");
        umid_ = std::move(value);
    }

    void customColour(const std::string& text)
    {
        const std::string prefix = std::string(MAKER_REVERSE_DOMAIN_PREFIX) + ".";
        std::optional<KLVKey> label;
        // A text shorter than the prefix compares unequal, so the substr below runs only when the
        // prefix is really there. What follows it may be a gamma name or a dotted label.
        if (text.compare(0, prefix.size(), prefix) == 0) {
            try {
                // A failure leaves the label empty, so a wrong prefix and an unknown name end in
                // the same message below.
                label = labelFromName(text.substr(prefix.size()), GammaEquation, std::locale());
            } catch (const util::assertion_failure&) {
            }
        }
        if (!label) {
            report_.value("unrecognised com.apple.proapps.customcolor value");
            return;
        }
        setCaptureGamma(*label);
    }

    void activeSize(bool width, const std::string& text)
    {
        std::uint32_t value = 0;
        try {
            // Parsed before the optional is filled, so a bad number leaves no size behind.
            value = parseUInt32Text(text);
        } catch (const util::assertion_failure&) {
            report_.value(width ? "org.smpte.mxf.picturedescriptor.activewidth is not a valid integer"
                                : "org.smpte.mxf.picturedescriptor.activeheight is not a valid integer");
            return;
        }
        // Width and height arrive as separate items. The first valid one creates the pair, and the
        // other member keeps its initial value until its own item comes.
        if (!activeSize_)
            activeSize_ = ActivePictureSize{};
        (width ? activeSize_->width : activeSize_->height) = value;
    }

    void autoWhiteBalanceMode(const std::string& text)
    {
        // The position in this array is the stored code, so the order matters: "Hold White Balance
        // Setup" is stored as 2. The text must match exactly, including case.
        static const char* const modes[] = {"Preset White Balance Setup", "Automatic White Balance Setup",
                                            "Hold White Balance Setup", "One Push White Balance Setup"};
        CameraUnitMetadata& unit = camera();
        for (std::uint8_t mode = 0; mode < 4; ++mode) {
            if (text == modes[mode]) {
                unit.setAutoWhiteBalanceMode(mode);
                return;
            }
        }
        report_.value("unrecognised org.smpte.rdd18.camera.autowhitebalancemode value");
    }

    // A colour temperature in kelvin: decimal digits and a capital K.
    void whiteBalance(const std::string& text)
    {
        CameraUnitMetadata& unit = camera();
        const char* const failure = "invalid org.smpte.rdd18.camera.whitebalance value";
        if (text.empty() || text.back() != 'K') {
            report_.value(failure);
            return;
        }
        // Only the final K is cut off: "5600K" is parsed as "5600" and stored as 5600. A
        // lower-case k has already been refused above.
        if (const auto value = uint16(text.substr(0, text.size() - 1), failure))
            unit.setWhiteBalance(*value);
    }

    // The tests run in a fixed order: the word "undefined", the table of codes, the user labels,
    // then the capture gamma. A label in the table therefore gets its table code even when it
    // equals the capture gamma.
    void gammaForCdl(const std::string& text)
    {
        CameraUnitMetadata& unit = camera();
        if (text == "undefined") {
            unit.setGammaForCDL(GAMMA_FOR_CDL_UNDEFINED);
            return;
        }
        const auto label = lookup(GammaEquation, text, "gammaforcdl");
        if (!label)
            return;
        struct Code {
            KLVKey label;
            std::uint8_t code;
        };
        // Several labels may share a code, as the four with code 5 do. The labels are distinct
        // keys for the search, which stops at the first match.
        static constexpr Code codes[] = {
            {LINEAR_TRANSFER_CHARACTERISTICS,            1},
            {privateTransferCharacteristic(0x05, 0x01),  2},
            {privateTransferCharacteristic(0x05, 0x06),  3},
            {privateTransferCharacteristic(0x05, 0x08),  4},
            {BT709_TRANSFER_CHARACTERISTICS,             5},
            {privateTransferCharacteristic(0x05, 0x03),  5},
            {privateTransferCharacteristic(0x05, 0x04),  5},
            {privateTransferCharacteristic(0x06, 0x03),  5},
            {privateTransferCharacteristic(0x05, 0x09),  6},
            {privateTransferCharacteristic(0x06, 0x04),  7},
            {privateTransferCharacteristic(0x06, 0x05),  8},
            {PQ_TRANSFER_CHARACTERISTICS,               10},
            {HLG_TRANSFER_CHARACTERISTICS,              11},
        };
        for (const Code& code : codes) {
            if (code.label == *label) {
                unit.setGammaForCDL(code.code);
                return;
            }
        }
        // These five labels are recognised but have no code, so they give a warning instead of an
        // error, and the set's value is left as it was.
        for (unsigned char user = 0x01; user <= 0x05; ++user) {
            if (*label == privateTransferCharacteristic(0x04, user)) {
                report_.warning(E_MOVVALIDATOR_ATOM_VALUE, "unsupported org.smpte.rdd18.camera.gammaforcdl value");
                return;
            }
        }
        // Code 0 stands for a label equal to the capture gamma. This can match only if the capture
        // gamma was set before this item, so it depends on the order of the items in the file.
        if (unit.hasCaptureGammaEquation() && unit.getCaptureGammaEquation() == *label) {
            unit.setGammaForCDL(0);
            return;
        }
        report_.value("unrecognised org.smpte.rdd18.camera.gammaforcdl value");
    }

    void effectiveMarkerAspectRatio(const std::string& text)
    {
        UserDefinedAcquisitionMetadata& set = userDefined();
        // Splits at the first colon. With a second one, as in "1:2:3", the denominator text is
        // "2:3" and parseUInt32Text refuses it.
        const std::size_t colon = text.find(':');
        std::uint32_t numerator = 0;
        std::uint32_t denominator = 0;
        try {
            // Must run before the substr calls: without a colon, colon + 1 would wrap to 0 and the
            // whole text would be taken as the denominator.
            util::assertion_check(colon != std::string::npos, "valid ratio");
            numerator = parseUInt32Text(text.substr(0, colon));
            denominator = parseUInt32Text(text.substr(colon + 1));
        } catch (const util::assertion_failure&) {
            report_.value("org.smpte.rdd18.monitoring.effectivemarkeraspectratio is not a valid ratio");
            return;
        }
        std::vector<unsigned char> bytes;
        // Writes both numbers as four bytes each, highest byte first: "16:9" becomes 00 00 00 10
        // 00 00 00 09.
        for (const std::uint32_t part : {numerator, denominator})
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes.push_back(static_cast<unsigned char>(part >> shift));
        set.setDarkProperty(AcquisitionMetadataObject::darkItemKey(EFFECTIVE_MARKER_ASPECT_RATIO_TAG), bytes);
    }

    // All members are references, so an object of this class must stay within the call that owns
    // the reporter and the outputs.
    const Reporter& report_;
    std::optional<MovieMetadataUmid>& umid_;
    std::optional<ActivePictureSize>& activeSize_;
    std::optional<std::string>& reelName_;
    std::shared_ptr<CameraUnitMetadata>& cameraUnit_;
    std::shared_ptr<UserDefinedAcquisitionMetadata>& userDefinedSet_;
};

} // namespace

// The position holds the table index of the last known name. Equal or rising indexes pass, and
// gaps are fine: 2, 5, 5, 9 is in order, while 2, 5, 3 warns at the 3.
void checkRecommendedOrder(RecommendedOrderCheck& check, const std::string& itemName,
                           const std::shared_ptr<ErrorHandler>& handler)
{
    const std::size_t end = RecommendedMetadataKeyOrder.size();
    if (!handler || check.position >= end)
        return;
    const auto found = std::find(RecommendedMetadataKeyOrder.begin(), RecommendedMetadataKeyOrder.end(), itemName);
    // Names outside the table have no recommended place and neither warn nor move the position.
    if (found == RecommendedMetadataKeyOrder.end())
        return;
    const std::size_t index = static_cast<std::size_t>(found - RecommendedMetadataKeyOrder.begin());
    if (index < check.position) {
        handler->warning(E_MOVVALIDATOR_ATOM_ORDER, check.listName + " are not in the recommended order");
        // Moving the position to the end makes later calls return at once, so a list gives at most
        // one order warning.
        check.position = end;
        return;
    }
    check.position = index;
}

KLVKey parseLabelText(const std::string& text, const std::locale& locale)
{
    const auto isSpace = [&locale](char c) { return std::isspace(c, locale); };
    const auto first = std::find_if_not(text.begin(), text.end(), isSpace);
    // The backward search stops at first, so a blank text gives an empty range instead of running
    // past the start. It then fails in the loop and throws.
    const auto last = std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(first), isSpace).base();
    std::istringstream in(std::string(first, last));
    in.imbue(locale);
    in >> std::hex;
    KLVKey label;
    bool valid = true;
    for (std::size_t i = 0; i < KLVKey::SIZE && valid; ++i) {
        unsigned int number = 0;
        in >> number;
        // Each part is read as hexadecimal and must fit one byte: "ff" is accepted, "100" is 256
        // and is not.
        valid = !in.fail() && number <= 0xFF;
        label[i] = static_cast<unsigned char>(number);
        // A dot is required between parts but not after the last one.
        if (valid && i + 1 < KLVKey::SIZE) {
            char dot = 0;
            in >> dot;
            valid = !in.fail() && dot == '.';
        }
    }
    // Rejects text left over after the last byte, such as an additional part.
    valid = valid && in.peek() == std::char_traits<char>::eof();
    if (!valid)
        throw util::assertion_failure("valid input: " + text);
    return label;
}

KLVKey labelFromName(const std::string& text, const MetadataNameTable& table, const std::locale& locale)
{
    // The table is asked first, so a known name is never parsed as hexadecimal. A text that is
    // neither a name nor a dotted label throws util::assertion_failure, which callers must handle.
    if (const auto label = table.find(text))
        return *label;
    return parseLabelText(text, locale);
}

// The meta atom must not be null. Structure is checked first, then the handler, the keys, and
// finally the items, which need the keys to be resolved.
void checkMovieMetadata(const std::shared_ptr<ErrorHandler>& handler, const std::shared_ptr<MetadataAtom>& meta,
                        std::optional<MovieMetadataUmid>& umid, std::optional<ActivePictureSize>& activeSize,
                        std::optional<std::string>& reelName, std::shared_ptr<CameraUnitMetadata>& cameraUnit,
                        std::shared_ptr<UserDefinedAcquisitionMetadata>& userDefinedSet)
{
    const Reporter report(handler);
    std::shared_ptr<MetadataHandlerAtom> handlerAtom;
    std::shared_ptr<MetadataItemKeysAtom> keysAtom;
    std::shared_ptr<MetadataItemListAtom> listAtom;
    for (const std::shared_ptr<QTAtom>& child : meta->getChildren()) {
        collectHandlerAtom(child, handlerAtom, keysAtom, report);
        collectKeysAtom(child, keysAtom, listAtom, report);
        collectListAtom(child, listAtom, report);
    }

    checkHandler(handlerAtom, report);

    // Stays empty when the keys atom is missing, so each item below then fails its key lookup and
    // is reported.
    std::vector<MetadataItemKey> keys;
    if (!keysAtom) {
        report.error(E_MOVVALIDATOR_ATOM_MISSING, "no metadata keys atom found");
    } else {
        if (keysAtom->getVersion() != 0)
            report.value("unexpected metadata keys atom version");
        if (keysAtom->getFlags() != 0)
            report.value("unexpected metadata keys atom flags");
        keys = keysAtom->getKeys();
        RecommendedOrderCheck keyOrder("metadata keys");
        for (const MetadataItemKey& key : keys)
            checkRecommendedOrder(keyOrder, itemName(key), handler);
    }

    if (!listAtom) {
        report.error(E_MOVVALIDATOR_ATOM_MISSING, "no metadata items atom found");
        return;
    }
    RecommendedOrderCheck itemOrder("metadata item atoms");
    ValueRules rules(report, umid, activeSize, reelName, cameraUnit, userDefinedSet);
    for (const std::shared_ptr<QTAtom>& child : listAtom->getChildren()) {
        const auto item = std::dynamic_pointer_cast<MetadataItemAtom>(child);
        if (!item)
            continue;
        // The item's type is a key number counted from 1: type 1 means keys[0], and with 5 keys
        // the highest valid type is 5. Testing for 0 keeps the subtraction below from wrapping.
        const std::uint32_t keyIndex = item->getType();
        if (keyIndex == 0 || keyIndex > keys.size()) {
            report.error(E_MOVVALIDATOR_ATOM_MISSING, "key not found for metadata item");
            continue;
        }
        const MetadataItemKey& key = keys[keyIndex - 1];
        const std::string name = itemName(key);
        checkRecommendedOrder(itemOrder, name, handler);

        std::shared_ptr<MetadataItemDataAtom> data;
        for (const std::shared_ptr<QTAtom>& dataChild : item->getChildren())
            collectItemDataAtom(dataChild, data, report);
        if (!data) {
            report.error(E_MOVVALIDATOR_ATOM_MISSING, "no metadata item data atom found");
            continue;
        }

        // An unknown key is settled before the data type is looked at, so such an item gives one
        // warning whatever its data holds.
        const auto known = std::find(RecommendedMetadataKeyOrder.begin(), RecommendedMetadataKeyOrder.end(), name);
        if (known == RecommendedMetadataKeyOrder.end()) {
            report.warning(E_MOVVALIDATOR_ATOM_VALUE, "Unsupported metadata item: " + name);
            continue;
        }
        // The known keys all carry text, so any other type is refused before its bytes can be
        // taken as a string.
        if (data->getTypeIndicator() != UTF8_TYPE) {
            report.value("incorrect metadata item data type");
            continue;
        }
        const std::vector<std::uint8_t> bytes = data->getValue();
        rules.apply(static_cast<std::size_t>(known - RecommendedMetadataKeyOrder.begin()), key,
                    std::string(bytes.begin(), bytes.end()));
    }
}

} // namespace movapi
