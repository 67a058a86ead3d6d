// MXFSDTICPSystemParser: the SDTI-CP system item rules of SMPTE ST 385 over generic-container system items.
#include <klvmxf/MXFSDTICPSystemParser.h>

#include <cstddef>
#include <sstream>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/MXFErrorCodes.h>
#include <util/assertion.h>

namespace {

using LocalItems = std::vector<std::pair<unsigned int, std::vector<unsigned char>>>;

// These levels only steer report(): LEVEL_WARNING goes to warning(), and a different value goes to
// error().
constexpr int LEVEL_WARNING = 1;
constexpr int LEVEL_ERROR = 2;

constexpr std::size_t KIND_OCTET = 14;
constexpr std::size_t BLOCK_COUNT_OCTET = 15;
constexpr unsigned char CONTROL_DATA = 6;

// The four metadata sets, in the order of their kind octet (2 to 5).
struct MetadataSet {
    unsigned char kind;
    char const* extraText;
    char const* blockCountText;
    // A pointer to member lets systemLocalSet pick the handler call from the matching table row
    // instead of branching on the kind.
    void (MXFSDTICPSystemHandler::*deliver)(LocalItems const&);
};

// The row number matters as well as the kind. isPackage, isPicture, isSound and isData use rows 0
// to 3 directly, and seen_[i] belongs to row i, so moving a row changes what those tests answer.
// The loop in systemLocalSet runs to seen_.size(), so seen_ must not have more entries than this
// table.
constexpr MetadataSet METADATA_SETS[] = {
    {2, "unexpected extra SDTI-CP package metadata", "incorrect SDTI-CP package metadata block count", &MXFSDTICPSystemHandler::packageMetadata},
    {3, "unexpected extra SDTI-CP picture metadata", "incorrect SDTI-CP picture metadata block count", &MXFSDTICPSystemHandler::pictureMetadata},
    {4, "unexpected extra SDTI-CP sound metadata",   "incorrect SDTI-CP sound metadata block count",   &MXFSDTICPSystemHandler::soundMetadata},
    {5, "unexpected extra SDTI-CP data metadata",    "incorrect SDTI-CP data metadata block count",    &MXFSDTICPSystemHandler::dataMetadata},
};

std::string withKey(char const* message, KLVKey const& key)
{
    std::ostringstream text;
    text << message << " - " << key;
    return text.str();
}

// Reads the pack value front to back; a read past its end fails the named check.
class ValueReader {
public:
    // Only a reference is kept, so the vector must outlive the reader and must not change size
    // while it is read.
    explicit ValueReader(std::vector<std::uint8_t> const& bytes) : bytes_(bytes) {}

    std::uint8_t get8()
    {
        util::assertion_check(left() >= 1, "successful get()");
        return bytes_[offset_++];
    }

    std::uint16_t get16()
    {
        util::assertion_check(left() >= 2, "successful get()");
        // The first octet is the high one: 01 02 gives 0x0102, that is 258.
        auto const value = static_cast<std::uint16_t>((bytes_[offset_] << 8) | bytes_[offset_ + 1]);
        offset_ += 2;
        return value;
    }

    template <std::size_t N>
    void read(std::array<std::uint8_t, N>& out)
    {
        util::assertion_check(left() >= N, "successful read()");
        for (std::size_t i = 0; i < N; ++i)
            out[i] = bytes_[offset_ + i];
        offset_ += N;
    }

    // This cannot wrap below zero, because each read checks the remaining length before it
    // advances offset_.
    std::size_t left() const { return bytes_.size() - offset_; }

private:
    std::vector<std::uint8_t> const& bytes_;
    std::size_t offset_ = 0;
};

} // namespace

bool MXFSDTICPSystemParser::isPackage(KLVKey const& key) const
{
    return CP_METADATA_MASK == key && key[KIND_OCTET] == METADATA_SETS[0].kind;
}

bool MXFSDTICPSystemParser::isPicture(KLVKey const& key) const
{
    return CP_METADATA_MASK == key && key[KIND_OCTET] == METADATA_SETS[1].kind;
}

bool MXFSDTICPSystemParser::isSound(KLVKey const& key) const
{
    return CP_METADATA_MASK == key && key[KIND_OCTET] == METADATA_SETS[2].kind;
}

bool MXFSDTICPSystemParser::isData(KLVKey const& key) const
{
    return CP_METADATA_MASK == key && key[KIND_OCTET] == METADATA_SETS[3].kind;
}

bool MXFSDTICPSystemParser::isControl(KLVKey const& key) const
{
    return CP_CONTROL_MASK == key && key[KIND_OCTET] == CONTROL_DATA;
}

// A value that is too short fails in the middle, with the earlier fields already set. The caller
// must then discard metadata, as systemFixedLengthPack does.
void MXFSDTICPSystemParser::internalize(std::vector<std::uint8_t> const& bytes, MXFSDTICPSystemMetadata& metadata)
{
    ValueReader in(bytes);
    metadata.systemMetadataBitmap = in.get8();
    metadata.contentPackageRate = in.get8();
    metadata.contentPackageType = in.get8();
    metadata.channelHandle = in.get16();
    metadata.continuityCount = in.get16();
    in.read(metadata.smpteUniversalLabel);
    in.read(metadata.creationDateTimeStamp);
    in.read(metadata.userDateTimeStamp);
    // A value that is too long is refused as well, so only the exact length passes.
    util::assertion_check(in.left() == 0, "valid external length");
}

void MXFSDTICPSystemParser::report(util::uuid const& code, int level, std::string const& text)
{
    // The text is the key for suppressing repeats, not the code. A fixed text therefore appears
    // once while reported_ holds it, whereas texts made by withKey appear once for each different
    // key. Without an error handler nothing is recorded.
    if (errorHandler_ == nullptr || !reported_.insert(text).second)
        return;
    if (level == LEVEL_WARNING)
        errorHandler_->warning(code, text);
    else
        errorHandler_->error(code, text);
}

// The masks alone decide here. A metadata key with a kind outside 2 to 5 still passes and is
// reported later, when systemLocalSet finds no table row for it.
bool MXFSDTICPSystemParser::wantsSystem(KLVKey const& key)
{
    if (key == CP_SYSTEM_METADATA || CP_METADATA_MASK == key || CP_CONTROL_MASK == key)
        return true;
    report(E_MXFSDTICP_KEY, LEVEL_ERROR, withKey("invalid SDTI-CP system element", key));
    return false;
}

void MXFSDTICPSystemParser::systemFixedLengthPack(KLVKey const& key, std::vector<unsigned char> const& value)
{
    util::assertion_check(key == CP_SYSTEM_METADATA, "valid SDTI-CP fixed length pack");
    // The flag is still standing when the next pack arrives, so the previous content package
    // announced control data that never came.
    if (expectation_ == CONTROL_DATA_ANNOUNCED)
        report(E_MXFSDTICP_CONTROL_DATA, LEVEL_ERROR, "missing SDTI-CP control data");
    // Repeats are judged within one content package. The reset comes before the value is parsed,
    // so a pack with an invalid value also starts a new package.
    seen_.fill(false);
    MXFSDTICPSystemMetadata metadata;
    try {
        internalize(value, metadata);
    } catch (util::assertion_failure const& failure) {
        // With the bitmap unreadable, no control data can count as announced. Leaving EXPECT_PACK
        // also keeps the following sets from being reported as lacking a pack. The handler is not
        // told of the invalid pack.
        expectation_ = NO_CONTROL_DATA;
        report(E_MXFSDTICP_SYSTEM_METADATA, LEVEL_ERROR,
               std::string("invalid SDTI-CP system metadata value - ") + failure.what());
        return;
    }
    bool const announced = (metadata.systemMetadataBitmap & MXFSDTICPSystemMetadata::CONTROL_DATA_PRESENT) != 0;
    expectation_ = announced ? CONTROL_DATA_ANNOUNCED : NO_CONTROL_DATA;
    next_.systemMetadata(metadata);
}

void MXFSDTICPSystemParser::systemLocalSet(KLVKey const& key, LocalItems const& items)
{
    // Control data closes a package, so a set that follows it directly has no pack of its own. The
    // change to NO_CONTROL_DATA keeps the next sets from raising the same error; if this set is
    // itself control data, it is also reported as unexpected.
    if (expectation_ == EXPECT_PACK) {
        report(E_MXFSDTICP_SYSTEM_METADATA, LEVEL_ERROR, "missing SDTI-CP system metadata");
        expectation_ = NO_CONTROL_DATA;
    }
    if (isControl(key)) {
        controlDataSet(items);
        return;
    }
    if (CP_METADATA_MASK == key) {
        for (std::size_t i = 0; i < seen_.size(); ++i) {
            MetadataSet const& set = METADATA_SETS[i];
            if (key[KIND_OCTET] != set.kind)
                continue;
            if (seen_[i])
                report(E_MXFSDTICP_ESSENCE_METADATA, LEVEL_ERROR, set.extraText);
            // A wrong count only draws a warning, for example 3 items with an octet of 2. The
            // items are delivered regardless, and so is a repeated set.
            if (items.size() != key[BLOCK_COUNT_OCTET])
                report(E_MXFSDTICP_BLOCK_COUNT, LEVEL_WARNING, set.blockCountText);
            seen_[i] = true;
            (next_.*set.deliver)(items);
            return;
        }
    }
    report(E_MXFSDTICP_KEY, LEVEL_ERROR, withKey("invalid SDTI-CP system element", key));
}

void MXFSDTICPSystemParser::controlDataSet(LocalItems const& items)
{
    if (expectation_ == NO_CONTROL_DATA)
        report(E_MXFSDTICP_CONTROL_DATA, LEVEL_ERROR, "unexpected SDTI-CP control data");
    if (items.size() != 1)
        report(E_MXFSDTICP_CONTROL_DATA, LEVEL_ERROR, "incorrect SDTI-CP control data block count");
    // The package ends here even if the control data was unexpected or had the wrong count, so the
    // next element should be a system metadata pack.
    expectation_ = EXPECT_PACK;
    // With several items only the first is delivered; with none the handler hears nothing.
    if (!items.empty())
        next_.controlElement(items.front().first, items.front().second);
}

void MXFSDTICPSystemParser::systemVariableLengthPack(KLVKey const&, std::vector<std::vector<unsigned char>> const&)
{
    // System items of this kind have no variable length packs, so a call here always fails the
    // check.
    util::assertion_check(false, "valid SDTI-CP variable length pack");
}
