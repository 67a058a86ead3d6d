// MXFStructureValidator: partition order, pack values and random index checked against SMPTE ST 377-1.
#include <klvmxf/MXFStructureValidator.h>

#include <ios>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/IsPartitionKey.h>
#include <klvmxf/Locator.h>
#include <klvmxf/MXFErrorCodes.h>
#include <klvmxf/MXFFormatKeys.h>
#include <util/assertion.h>

namespace {

bool isGeneralizedOperationalPattern(KLVKey const& label)
{
    // Bytes 12 and 13: item and package complexity, 1 to 3 each for OP1a to OP3c.
    return label == OPERATIONAL_PATTERN_MASK && label[12] >= 1 && label[12] <= 3 && label[13] >= 1
        && label[13] <= 3;
}

// The locator's offset as an unsigned byte count; an unknown position (-1) wraps and then differs
// from every offset it is compared with.
std::uint64_t offsetOf(Locator const& locator) { return static_cast<std::uint64_t>(std::streamoff(locator.streampos())); }

} // namespace

// A run-in can only be given once and before startStream. Its length is kept because partition
// offsets count from its end, not from the start of the file.
void MXFStructureValidator::runIn(unsigned long long length)
{
    util::assertion_check(state_ == State::IDLE, "before run-in");
    state_ = State::AFTER_RUN_IN;
    runInLength_ = length;
    next_.runIn(length);
}

void MXFStructureValidator::startStream()
{
    util::assertion_check(state_ == State::IDLE || state_ == State::AFTER_RUN_IN, "before start");
    // No run-in was announced for this stream, so the length left from an earlier one must not be
    // used.
    if (state_ == State::IDLE)
        runInLength_ = 0;
    state_ = State::STARTED;
    clear();
    next_.startStream();
}

void MXFStructureValidator::clear()
{
    // The stream has to begin exactly where the run-in ends: a run-in of 512 needs the locator at
    // 512. Without a locator the offset counts as 0, so only a run-in length of 0 passes.
    std::uint64_t const offset = locator_ != nullptr ? offsetOf(*locator_) : 0;
    util::assertion_check(offset == runInLength_, "correct runIn");
    partitions_.clear();
    footerOffset_ = 0;
    essenceBytes_.clear();
    lastBodySID_ = 0;
    essenceStart_ = 0;
    headerNamesFooter_ = false;
    randomIndexSeen_ = false;
}

void MXFStructureValidator::startPartition(KLVKey const& key, MXFPartitionValue const& value,
                                           unsigned long long packLength)
{
    util::assertion_check(isPartitionKey(key), "is partition");
    MXFPartitionKind const kind = getPartitionKind(key);
    // Partitions in the wrong order are reported and still passed on. Only broken nesting, such as
    // a partition inside another or before startStream, throws.
    switch (state_) {
    case State::STARTED:
        if (kind != MXFPartitionKind::HEADER)
            error(E_MXF_PARTITION_KIND, "missing header partition");
        break;
    case State::AFTER_PARTITION:
        if (kind == MXFPartitionKind::HEADER)
            error(E_MXF_PARTITION_KIND, "unexpected header partition");
        break;
    case State::AFTER_FOOTER:
        error(E_MXF_PARTITION_KIND, "unexpected partition");
        break;
    case State::AFTER_RANDOM_INDEX:
        error(E_MXF_RIP, "unexpected partition");
        break;
    default:
        throw util::assertion_failure("before partition");
    }
    // The state follows the kind of this pack even after an order error, so that its endPartition
    // finds the state it expects.
    state_ = kind == MXFPartitionKind::FOOTER ? State::IN_FOOTER : State::IN_PARTITION;

    if (runInLength_ != 0 && isGeneralizedOperationalPattern(value.operationalPattern))
        error(E_MXF_RUN_IN, "generalized operational pattern with run-in");
    checkVersion(value.majorVersion, value.minorVersion);
    // Without a locator there is nothing to compare offsets with. partitions_ then stays empty,
    // which is why randomIndex skips its comparison in that case too.
    if (locator_ != nullptr)
        checkOffsets(key, value, packLength);
    if (value.kagSize != 0) {
        if (value.headerByteCount % value.kagSize != 0)
            warning(E_MXF_HEADER_BYTE_COUNT_KAG, "headerByteCount is not a multiple of kagSize");
        if (value.indexByteCount % value.kagSize != 0)
            warning(E_MXF_INDEX_BYTE_COUNT_KAG, "indexByteCount is not a multiple of kagSize");
    }
    // Both must be zero or both non-zero; an indexSID of 2 with an indexByteCount of 0 draws the
    // warning.
    if ((value.indexSID == 0) != (value.indexByteCount == 0))
        warning(E_MXF_PARTITION_INDEX_SID, "inconsistent indexSID and indexByteCount");
    if (value.bodySID == 0 && value.bodyOffset != 0)
        warning(E_MXF_PARTITION_BODY_SID, "inconsistent bodySID and bodyOffset");
    if (kind == MXFPartitionKind::FOOTER && value.bodySID != 0)
        warning(E_MXF_PARTITION_BODY_SID, "non-zero bodySID in footer");
    // Remembered for endStream, where a footer offset in the header makes up for a missing random
    // index.
    if (kind == MXFPartitionKind::HEADER)
        headerNamesFooter_ = value.footerPartition != 0;

    next_.startPartition(key, value, packLength);
}

// The tests run from coarse to fine and at most one fires. 1.2 and 1.3 pass silently, 1.4 draws a
// warning, 1.1 an error as earlier, 2.0 an error as incompatible and 300.0 an error as invalid.
void MXFStructureValidator::checkVersion(unsigned int major, unsigned int minor)
{
    std::string const version =
        " - " + std::to_string(major) + "." + std::to_string(minor) + " (implemented 1.2-1.3)";
    if (major > 255 || minor > 255)
        error(E_MXF_COMPATIBLE_VERSION, "invalid version" + version);
    else if (major != 1)
        error(E_MXF_COMPATIBLE_VERSION, "incompatible version" + version);
    else if (minor >= 4)
        warning(E_MXF_MINOR_VERSION, "later version" + version);
    else if (minor < 2)
        error(E_MXF_MINOR_VERSION, "earlier version" + version);
}

void MXFStructureValidator::checkOffsets(KLVKey const& key, MXFPartitionValue const& value,
                                         unsigned long long packLength)
{
    // The locator stands after the pack and its fill. Offsets are unsigned and wrap on nonsense
    // input; a wrapped value differs from what the pack announces and is reported as such.
    std::uint64_t const offset = offsetOf(*locator_) - packLength - runInLength_;
    // The previous partition's essence ran from essenceStart_ up to this pack. With the locator at
    // 5120, a pack length of 512 and no run-in, the offset is 4608; if the essence started at
    // 1536, 3072 bytes are added to its bodySID. This must happen before both fields are
    // overwritten below.
    if (lastBodySID_ != 0)
        essenceBytes_[lastBodySID_] += offset - essenceStart_;

    if (value.thisPartition != offset)
        warning(E_MXF_PARTITION_THIS_OFFSET, "incorrect thisPartition");
    std::uint64_t const previous = partitions_.empty() ? 0 : partitions_.back().byteOffset;
    if (value.previousPartition != previous)
        warning(E_MXF_PARTITION_PREVIOUS_OFFSET, "incorrect previousPartition");
    if (getPartitionKind(key) == MXFPartitionKind::FOOTER) {
        if (value.footerPartition != offset)
            warning(E_MXF_PARTITION_FOOTER_OFFSET, "incorrect footerPartition");
        // An earlier partition may have named the footer's offset. Now that the footer is reached,
        // that promise can be checked against its real place.
        if (footerOffset_ != 0 && footerOffset_ != offset)
            warning(E_MXF_PARTITION_FOOTER_OFFSET, "incorrect previous footerPartition");
    } else if (value.footerPartition != 0) {
        // A footerPartition of 0 means not yet known and is skipped. Stated values are compared
        // with the latest one stated before.
        if (footerOffset_ != 0 && footerOffset_ != value.footerPartition)
            warning(E_MXF_PARTITION_FOOTER_OFFSET, "inconsistent footerPartition");
        footerOffset_ = value.footerPartition;
    }

    lastBodySID_ = value.bodySID;
    // Essence begins after the pack with its fill, the header metadata and the index table. The
    // next call of this method counts from here.
    essenceStart_ = offset + packLength + value.headerByteCount + value.indexByteCount;
    if (value.bodySID != 0) {
        // bodyOffset has to equal the essence bytes already counted for the same bodySID in
        // earlier partitions, 3072 in the example above. A bodySID that has no bytes counted yet
        // must start at 0.
        auto const found = essenceBytes_.find(value.bodySID);
        std::uint64_t const expected = found == essenceBytes_.end() ? 0 : found->second;
        if (value.bodyOffset != expected)
            error(E_MXF_PARTITION_BODY_OFFSET, "incorrect bodyOffset");
    }
    // The measured offset is stored, not the announced thisPartition, so one wrong pack does not
    // spoil the checks of previousPartition and the random index.
    partitions_.push_back({value.bodySID, offset});
}

// The kind must agree with the partition that was opened. A mismatch throws before the next
// handler is told.
void MXFStructureValidator::endPartition(KLVKey const& key)
{
    if (state_ == State::IN_FOOTER) {
        util::assertion_check(isPartitionKey(key), "valid partition key");
        util::assertion_check(getPartitionKind(key) == MXFPartitionKind::FOOTER, "is footer partition");
        state_ = State::AFTER_FOOTER;
    } else if (state_ == State::IN_PARTITION) {
        util::assertion_check(isPartitionKey(key) && getPartitionKind(key) != MXFPartitionKind::FOOTER,
                              "is header or body partition");
        state_ = State::AFTER_PARTITION;
    } else {
        throw util::assertion_failure("in partition");
    }
    next_.endPartition(key);
}

void MXFStructureValidator::randomIndex(MXFRandomIndex const& index)
{
    // Set before the order check, so even a misplaced random index counts as present in endStream.
    randomIndexSeen_ = true;
    switch (state_) {
    // No partition has come yet, or this is a second random index. Either is reported and still
    // passed on.
    case State::STARTED:
    case State::AFTER_RANDOM_INDEX:
        error(E_MXF_RIP, "unexpected random index");
        break;
    case State::AFTER_PARTITION:
    case State::AFTER_FOOTER:
        break;
    default:
        throw util::assertion_failure("before random index");
    }
    state_ = State::AFTER_RANDOM_INDEX;
    // The entries must match the partitions seen in number, order, bodySID and offset.
    if (locator_ != nullptr && index.entries != partitions_)
        warning(E_MXF_RIP_VALUE, "incorrect random index value");
    next_.randomIndex(index);
}

void MXFStructureValidator::endStream(bool stopped)
{
    // Either way of finding the partitions is enough: a footer offset in the header or a random
    // index. A stopped stream may simply not have got that far, so it is not checked.
    if (!stopped && !headerNamesFooter_ && !randomIndexSeen_)
        error(E_MXF_RIP, "missing random index or non-zero footerPartition in the header partition pack");
    state_ = State::IDLE;
    // The locator is dropped with the stream and has to be set again for the next one, as
    // MXFSplitter does in startStream.
    locator_ = nullptr;
    next_.endStream(stopped);
}

// Findings go to the error handler and are dropped if none is set; like error(), this returns, so
// the calls still reach the next handler.
void MXFStructureValidator::warning(util::uuid const& code, std::string const& text)
{
    if (errorHandler_ != nullptr)
        errorHandler_->warning(code, text);
}

void MXFStructureValidator::error(util::uuid const& code, std::string const& text)
{
    if (errorHandler_ != nullptr)
        errorHandler_->error(code, text);
}
