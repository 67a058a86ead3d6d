// The AS-11 validator: the chain link, the order of the metadata checks, the Preface checks, the
// SpecificationIdentifiers label batch and the VUI checks of AS11-X1 access units.
#include "mxf/AS11Validator.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/labels/AS11Keys.h>
#include <nalo/StructuralMetadata.h>
#include <nalo/TimecodeCalculator.h>
#include <util/assertion.h>
#include <util/vector_istream.h>

#include "AS11Check.h"
#include "mxf/constants/EssenceFormatFamily.h"
#include "mxf/constants/ValidatorErrorCodes.h"

namespace {

// Bytes that a short read doesn't deliver stay 0, so the result alone doesn't show the failure;
// readLabelBatch tests the stream after each call. The bytes 00 00 01 02 give 258.
std::uint32_t readBigEndian32(std::istream& in)
{
    unsigned char bytes[4] = {};
    in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) |
           std::uint32_t(bytes[3]);
}

bool contains(std::vector<KLVKey> const& labels, KLVKey const& label)
{
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

} // namespace

// The batch is an item count and an item length, both 32-bit big-endian, followed by the items.
// Two items of 16 bytes make 8 + 2 * 16 = 40 bytes, and the last check wants the data to end
// exactly there. A count of 0 with nothing after the header gives an empty list.
void readLabelBatch(std::vector<unsigned char> const& bytes, std::vector<KLVKey>& labels)
{
    std::vector<char> const data(bytes.begin(), bytes.end());
    util::vector_istream in(data);
    std::uint32_t const count = readBigEndian32(in);
    util::assertion_check(in.good(), "successful get()");
    std::uint32_t const length = readBigEndian32(in);
    util::assertion_check(in.good(), "successful get()");
    // No room reserved from the count, which comes from the file: labels grow as their bytes are read.
    labels.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::streamoff const start = in.tellg();
        unsigned char octets[KLVKey::SIZE] = {};
        in.read(reinterpret_cast<char*>(octets), sizeof octets);
        util::assertion_check(in.good(), "successful read()");
        labels.emplace_back(octets);
        // Extra bytes of an item longer than a label are skipped: with a length of 20 and 16 bytes
        // read, 4 remain. A length below the label size gives a negative remainder and fails the
        // check.
        std::streamoff const remainder = std::streamoff(length) - (std::streamoff(in.tellg()) - start);
        util::assertion_check(remainder >= 0, "valid external length");
        in.seekg(remainder, std::ios_base::cur);
        util::assertion_check(!in.fail(), "successful seekg()");
    }
    util::assertion_check(std::streamoff(in.tellg()) == std::streamoff(data.size()), "valid external length");
}

AS11Validator::AS11Validator(NALOMetadataHandler& next, int family)
    : next_(next), family_(family), clock_([] { return std::time(nullptr); })
{
}

AS11Validator::~AS11Validator() = default;

void AS11Validator::startMetadata() { next_.startMetadata(); }

void AS11Validator::endMetadata() { next_.endMetadata(); }

void AS11Validator::xmlMetadata(unsigned char const* data, unsigned long size) { next_.xmlMetadata(data, size); }

// The model goes to the next handler before it is checked. A new AS11Check for each call keeps the
// frameworks, counts and segments of one model out of the next.
void AS11Validator::model(std::vector<std::shared_ptr<MetadataRoot>> const& models)
{
    next_.model(models);
    AS11Check check(errorHandler_, family_, clock_);
    check.run(models);
}

void AS11Validator::setErrorHandler(ErrorHandler* handler) { errorHandler_ = handler; }

// Replaces the system time set by the constructor, which makes checkCompletionDate repeatable.
void AS11Validator::setClock(Clock clock) { clock_ = std::move(clock); }

// Applies to AS11-X1 only, and to the sequence parameter set of the first of the two access units;
// without one nothing is checked.
void AS11Validator::accessUnit(bool, std::vector<int>, std::vector<int>, std::size_t, AVCAccessUnit first,
                               AVCAccessUnit)
{
    if (family_ != ESSENCE_FORMAT_FAMILY_AS11_X1 || first.sps == nullptr)
        return;
    AVCSequenceParameterSet const& sps = *first.sps;
    // Each flag is read only after the one that says its part is present, so a missing part breaks
    // the rule just as a wrong value does.
    bool const vui = sps.vui_parameters_present_flag;
    bool const signalType = vui && sps.vui.video_signal_type_present_flag;
    struct Check {
        // A reference to the member flag, so the assignment in the loop outlasts this call and
        // silences a reported rule for later access units.
        bool& reported;
        bool failed;
        char const* text;
    };
    Check const checks[] = {
        {colourDescriptionReported_, !signalType || !sps.vui.colour_description_present_flag,
         "colour_description_present_flag is missing or not set"},
        {fullRangeReported_, !signalType || sps.vui.video_full_range_flag, "video_full_range_flag is missing or set"},
        {fixedFrameRateReported_, !vui || !sps.vui.timing_info_present_flag || !sps.vui.fixed_frame_rate_flag,
         "fixed_frame_rate_flag is missing or not set"},
    };
    for (Check const& check : checks) {
        if (check.reported)
            continue;
        if (check.failed && errorHandler_ != nullptr)
            errorHandler_->error(E_MXFVALIDATOR_AS11_INVALID_VALUE, check.text);
        check.reported = check.failed;
    }
}

AS11Check::AS11Check(ErrorHandler* handler, int family, AS11Validator::Clock const& clock)
    : handler_(handler), family_(family), clock_(clock)
{
}

AS11Check::~AS11Check() = default;

void AS11Check::error(util::uuid const& code, std::string const& text) const
{
    if (handler_ != nullptr)
        handler_->error(code, text);
}

void AS11Check::warning(util::uuid const& code, std::string const& text) const
{
    if (handler_ != nullptr)
        handler_->warning(code, text);
}

bool AS11Check::isX1() const { return family_ == ESSENCE_FORMAT_FAMILY_AS11_X1; }

// The order matters: scanMaterialPackage fills what setUpTimecode and the later checks read, and
// checkSegmentation needs the calculator. No model, a first root that is not a Preface, no content
// storage or no material package ends the run early.
void AS11Check::run(std::vector<std::shared_ptr<MetadataRoot>> const& models)
{
    if (models.empty())
        return;
    preface_ = std::dynamic_pointer_cast<Preface>(models.front());
    if (!preface_)
        return;
    checkPreface();
    auto const storage = preface_->getContentStorage();
    if (!storage)
        return;
    checkSourcePackage(*storage);
    if (!scanMaterialPackage(*storage))
        return;
    setUpTimecode();
    // AS11-X1 skips the core framework and goes straight to segmentation. For other families a
    // false result ends the run, so neither segmentation nor the UK DPP framework is checked.
    if (!isX1() && !checkCoreFramework())
        return;
    checkSegmentation();
    if (ukdppShim_)
        checkUKDPPFramework();
    if (isX1())
        checkTextBasedMetadata();
}

void AS11Check::checkPreface()
{
    if (preface_->getVersion() != 0x0103)
        error(E_MXFVALIDATOR_AS11_INVALID_VALUE, "invalid MXF version");
    if (!isX1())
        return;
    // Tested before the property is fetched and read as a label batch. The two labels are then
    // looked for separately, so both can be reported.
    if (!preface_->hasDarkProperty(PREFACE__SPECIFICATION_IDENTIFIERS)) {
        error(E_MXFVALIDATOR_AS11_REQUIRED_VALUE, "missing Preface.SpecificationIdentifiers");
        return;
    }
    std::vector<KLVKey> labels;
    readLabelBatch(preface_->getDarkProperty(PREFACE__SPECIFICATION_IDENTIFIERS), labels);
    if (!contains(labels, BLOCKS_FF_0_WIP))
        error(E_MXFVALIDATOR_AS11_REQUIRED_VALUE, "Preface.SpecificationIdentifiers doesn't contain Blocks_FF_0_WIP");
    if (!contains(labels, BLOCKS_FF_1_WIP))
        error(E_MXFVALIDATOR_AS11_REQUIRED_VALUE, "Preface.SpecificationIdentifiers doesn't contain Blocks_FF_1_WIP");
}
