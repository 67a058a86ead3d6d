// MXFSplitter: partition packs and byte counts decide which delegate receives each top-level item.
#include <klvmxf/MXFSplitter.h>

#include <limits>
#include <sstream>
#include <stdexcept>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/KLVFillItemKey.h>
#include <klvmxf/MXFErrorCodes.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/MXFRandomIndex.h>
#include <klvmxf/MXFUtil.h>
#include <util/assertion.h>

namespace {

std::string withKey(std::string const& message, KLVKey const& key)
{
    std::ostringstream text;
    text << message << " - " << key;
    return text.str();
}

// start + a + b with the counts from the file, held at INT64_MAX instead of overflowing: a region
// that would end beyond any representable offset simply never ends before the stream does.
std::streamoff regionEnd(std::streamoff start, std::uint64_t a, std::uint64_t b)
{
    constexpr auto MAX = static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max());
    // An unknown position is negative and counts as offset 0, which keeps the conversion to
    // unsigned from producing a huge start.
    if (start < 0)
        start = 0;
    std::uint64_t end = static_cast<std::uint64_t>(start);
    for (std::uint64_t count : {a, b}) {
        // Comparing with the remaining room before adding means the sum itself cannot wrap. With
        // start 100 and counts 50 and 200 the result is 350.
        if (count > MAX - end)
            return std::numeric_limits<std::streamoff>::max();
        end += count;
    }
    return static_cast<std::streamoff>(end);
}

} // namespace

// With validation on, structure calls go to the validator, which passes them on to the given
// handler; otherwise they go there directly. The initializer of structure_ reads validator_, so
// validator_ has to stay declared before structure_ in the class. The handlers are kept by
// reference and must outlive the splitter.
MXFSplitter::MXFSplitter(MXFStructureHandler& structure, KLVHandler& metadata, KLVHandler& index,
                         KLVHandler& essence, bool validate)
    : validator_(validate ? std::make_unique<MXFStructureValidator>(structure) : nullptr),
      structure_(validator_ ? *validator_ : structure),
      metadata_(metadata),
      index_(index),
      essence_(essence)
{
}

// Common end of the delegated top-level items. The delegate gets the item's end before the region
// is reviewed, because the review may find the region used up at this very position and end the
// delegate's stream.
template <typename Forward>
void MXFSplitter::leaveItem(char const* expected, Forward&& forward)
{
    previousItemWasFill_ = false;
    refreshPosition();
    util::assertion_check(isDelegatingState(), expected);
    forward(currentDelegate());
    reviewDelegatingState();
}

// Only the address is kept, and endStream drops it, so a locator has to be set again before each
// startStream.
void MXFSplitter::setLocator(Locator const& locator) { locator_ = &locator; }

void MXFSplitter::setErrorHandler(ErrorHandler& errorHandler)
{
    errorHandler_ = &errorHandler;
    if (validator_)
        validator_->setErrorHandler(errorHandler);
}

void MXFSplitter::runIn(unsigned long long length)
{
    util::assertion_check(state_ == State::BEFORE_START, "before start");
    structure_.runIn(length);
}

void MXFSplitter::startStream(bool exact)
{
    util::assertion_check(state_ == State::BEFORE_START, "before start");
    // Regions are told apart by comparing positions with byte counts, which needs exact lengths.
    util::assertion_check(exact, "has accurate lengths");
    util::assertion_check(locator_ != nullptr, "has locator");
    // The position must be current before structure_.startStream(), since the validator compares
    // it with the run-in length there. The validator is given delegatedLocator_, so it sees the
    // position as of the last refresh, not the live one.
    refreshPosition();
    if (validator_)
        validator_->setLocator(delegatedLocator_);
    state_ = State::AWAITING_FIRST_PACK;
    delegating_ = false;
    inPartition_ = false;
    structure_.startStream();
}

void MXFSplitter::endStream(bool stopped)
{
    try {
        refreshPosition();
        previousItemWasFill_ = false;
        locator_ = nullptr;
        if (!stopped) {
            // A partition pack may be the last item of the stream. Its partition is still
            // announced here, and with both byte counts at 0 the review moves straight on to the
            // body, so neither check below fires.
            beginPendingPartition();
            reviewDelegatingState();
            // Still being in the index or header region after the review means that the stream
            // ended before the announced bytes had arrived.
            if (state_ == State::INDEX_TABLE)
                fatalError(E_MXF_PARTITION_STRUCTURE, "incorrect indexByteCount");
            if (state_ == State::HEADER_METADATA)
                fatalError(E_MXF_PARTITION_STRUCTURE, "incorrect headerByteCount");
        }
    } catch (...) {
        // The stream ends in failure: the handlers still get their ends, as after a failure
        // inside the stream, and the failure passes on.
        try {
            // A second failure while the handlers are being closed is swallowed, so that the first
            // one is what the caller sees. State is reset in either case, which allows a new
            // stream.
            finishStream(true);
        } catch (...) {
        }
        state_ = State::BEFORE_START;
        throw;
    }
    try {
        finishStream(stopped);
    } catch (...) {
        state_ = State::BEFORE_START;
        throw;
    }
    state_ = State::BEFORE_START;
}

// Ends go from the inside out: the delegate's stream, then the partition, then the structure's
// stream. state_ must still name the region at this point, because endDelegation uses it to find
// the delegate. If the stream never started, the structure gets no end.
void MXFSplitter::finishStream(bool stopped)
{
    endDelegation(stopped);
    endPartition();
    if (state_ != State::BEFORE_START)
        structure_.endStream(stopped);
}

void MXFSplitter::changeBERLengthForm(unsigned char form)
{
    // The form is remembered even when no delegate is running. startDelegating repeats it to
    // delegates that start later, and the random index is read with it.
    berLengthForm_ = form;
    if (isDelegatingState() && delegating_)
        currentDelegate().changeBERLengthForm(form);
}

bool MXFSplitter::startIndividualItem(KLVKey const& key, unsigned long long length)
{
    if (key == FILL_ITEM) {
        // Adjacent fill is reported but does not stop the stream; the second item is handled like
        // other items.
        if (previousItemWasFill_)
            error(E_MXF_ADJACENT_FILL_ITEMS, "adjacent fill items should be concatenated");
        // The one fill item after a partition pack belongs to the pack.
        if (state_ == State::AFTER_PARTITION_PACK)
            return false;
    }
    enterRegion("unexpected individual item", key);
    startDelegating();
    return currentDelegate().startIndividualItem(key, length);
}

void MXFSplitter::endIndividualItem(KLVKey const& key)
{
    // Only this method can set the flag; the ends of the other top-level items clear it.
    previousItemWasFill_ = key == FILL_ITEM;
    refreshPosition();
    if (isDelegatingState()) {
        currentDelegate().endIndividualItem(key);
        reviewDelegatingState();
        return;
    }
    util::assertion_check(state_ == State::AFTER_PARTITION_PACK && key == FILL_ITEM, "expected individual item");
    // The pack length now takes in the fill and replaces the one from endFixedLengthPack. A pack
    // starting at 0 and ending at 150, with fill up to 512, gets length 512, and the header byte
    // count is measured from there.
    packLength_ = static_cast<std::uint64_t>(std::streamoff(delegatedLocator_.streampos())
                                             - std::streamoff(partitionStart_));
    beginPendingPartition();
}

bool MXFSplitter::startLabel(KLVKey const& key)
{
    enterRegion("unexpected label", key);
    startDelegating();
    return currentDelegate().startLabel(key);
}

void MXFSplitter::endLabel(KLVKey const& key)
{
    leaveItem("expected label", [&](KLVHandler& delegate) { delegate.endLabel(key); });
}

bool MXFSplitter::startUniversalSet(KLVKey const& key, unsigned long long length)
{
    enterRegion("unexpected universal set", key);
    startDelegating();
    return currentDelegate().startUniversalSet(key, length);
}

void MXFSplitter::endUniversalSet(KLVKey const& key)
{
    leaveItem("expected universal set", [&](KLVHandler& delegate) { delegate.endUniversalSet(key); });
}

bool MXFSplitter::startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType tagType,
                                klvutil::LengthType lengthType)
{
    enterRegion("unexpected local set", key);
    startDelegating();
    return currentDelegate().startLocalSet(key, length, tagType, lengthType);
}

void MXFSplitter::endLocalSet(KLVKey const& key)
{
    leaveItem("expected local set", [&](KLVHandler& delegate) { delegate.endLocalSet(key); });
}

// Nested items refresh the position and are passed on, but they do not review the region. A region
// can only change between top-level items, so a delegate is not ended in the middle of a set.
bool MXFSplitter::startLocalItem(unsigned int tag, unsigned long long length)
{
    refreshPosition();
    util::assertion_check(isDelegatingState(), "expected local item");
    return currentDelegate().startLocalItem(tag, length);
}

void MXFSplitter::endLocalItem(unsigned int tag)
{
    refreshPosition();
    util::assertion_check(isDelegatingState(), "expected local item");
    currentDelegate().endLocalItem(tag);
}

bool MXFSplitter::startVariableLengthPack(KLVKey const& key, unsigned long long length,
                                          klvutil::LengthType lengthType)
{
    enterRegion("unexpected variable length pack", key);
    startDelegating();
    return currentDelegate().startVariableLengthPack(key, length, lengthType);
}

void MXFSplitter::endVariableLengthPack(KLVKey const& key)
{
    leaveItem("expected variable length pack", [&](KLVHandler& delegate) { delegate.endVariableLengthPack(key); });
}

bool MXFSplitter::startVariableLengthItem(unsigned long long length)
{
    refreshPosition();
    util::assertion_check(isDelegatingState(), "expected variable length item");
    return currentDelegate().startVariableLengthItem(length);
}

void MXFSplitter::endVariableLengthItem()
{
    refreshPosition();
    util::assertion_check(isDelegatingState(), "expected variable length item");
    currentDelegate().endVariableLengthItem();
}

bool MXFSplitter::startWrapper(KLVKey const& key, unsigned long long length, bool dataEmbedded)
{
    enterRegion("unexpected wrapper", key);
    startDelegating();
    return currentDelegate().startWrapper(key, length, dataEmbedded);
}

void MXFSplitter::endWrapper(KLVKey const& key)
{
    leaveItem("expected wrapper", [&](KLVHandler& delegate) { delegate.endWrapper(key); });
}

bool MXFSplitter::startFixedLengthPack(KLVKey const& key, unsigned long long length)
{
    // Empty regions have to be passed before the pack is judged. After a partition with both byte
    // counts at 0 this moves the state to BODY, so the next partition pack is taken as structural
    // and not handed to the metadata delegate.
    beginPendingPartition();
    reviewDelegatingState();
    bool const structural = isPartitionKey(key) || key == RANDOM_INDEX;
    switch (state_) {
    case State::HEADER_METADATA:
    case State::INDEX_TABLE:
        // Any pack there belongs to the region, a partition pack included.
        startDelegating();
        return currentDelegate().startFixedLengthPack(key, length);
    case State::BODY:
        if (!structural) {
            startDelegating();
            return currentDelegate().startFixedLengthPack(key, length);
        }
        // The body has no byte count of its own; a partition pack or the random index pack is what
        // ends it. The essence delegate is closed before the partition that contains it.
        endDelegation(false);
        endPartition();
        break;
    case State::AWAITING_FIRST_PACK:
        if (!structural)
            fatalError(E_MXF_KEY, withKey("unexpected fixed length pack", key));
        break;
    default:
        // This also catches a fixed length pack after the random index pack.
        fatalError(E_MXF_KEY, withKey("unexpected fixed length pack", key));
    }
    // The position has not moved since the end of the previous item: the first byte of this key.
    partitionStart_ = delegatedLocator_.streampos();
    state_ = key == RANDOM_INDEX ? State::READING_RANDOM_INDEX_PACK : State::READING_PARTITION_PACK;
    // The buffer keeps its storage from earlier packs but is not sized from the announced length:
    // it grows only as the value's bytes arrive.
    packBuffer_.clear();
    return true;
}

void MXFSplitter::endFixedLengthPack(KLVKey const& key)
{
    previousItemWasFill_ = false;
    refreshPosition();
    if (isDelegatingState()) {
        currentDelegate().endFixedLengthPack(key);
        reviewDelegatingState();
        return;
    }
    if (state_ == State::READING_RANDOM_INDEX_PACK) {
        util::assertion_check(key == RANDOM_INDEX, "expected fixed length pack");
        // The state moves on before the value is parsed, so an invalid random index is reported
        // once and the stream continues. The structure handler is not given it.
        state_ = State::AFTER_RANDOM_INDEX_PACK;
        MXFRandomIndex index;
        try {
            mxfutil::internalize(packBuffer_, index, berLengthForm_);
            util::assertion_check(!index.entries.empty(), "has entries");
        } catch (util::assertion_failure const& failure) {
            error(E_MXF_RIP_VALUE, std::string("invalid random index value - ") + failure.what());
            return;
        }
        structure_.randomIndex(index);
        return;
    }
    util::assertion_check(state_ == State::READING_PARTITION_PACK && isPartitionKey(key),
                          "expected fixed length pack");
    MXFPartitionValue value;
    try {
        mxfutil::internalize(packBuffer_, value);
    } catch (util::assertion_failure const& failure) {
        // An invalid partition value ends processing, unlike an invalid random index, because the
        // region boundaries are computed from its byte counts.
        fatalError(E_MXF_PARTITION_VALUE, std::string("invalid partition value - ") + failure.what());
    }
    partitionKey_ = key;
    partitionValue_ = std::move(value);
    // The length of the pack alone, valid if no fill follows. The partition is not announced yet,
    // since a fill item directly after the pack would still change this length.
    packLength_ = static_cast<std::uint64_t>(std::streamoff(delegatedLocator_.streampos())
                                             - std::streamoff(partitionStart_));
    state_ = State::AFTER_PARTITION_PACK;
}

bool MXFSplitter::wantsValue(unsigned long long length, unsigned long long& offset, unsigned long long& size,
                             unsigned char*& buffer)
{
    refreshPosition();
    // For the splitter's own packs offset, size and buffer are left as the caller set them, and
    // the bytes arrive through value().
    if (state_ == State::READING_PARTITION_PACK || state_ == State::READING_RANDOM_INDEX_PACK)
        return true;
    util::assertion_check(isDelegatingState(), "expected value");
    return currentDelegate().wantsValue(length, offset, size, buffer);
}

void MXFSplitter::value(unsigned char const* bytes, unsigned long long size)
{
    refreshPosition();
    if (state_ == State::READING_PARTITION_PACK || state_ == State::READING_RANDOM_INDEX_PACK) {
        // The value may come in several pieces, so each one is appended; the buffer was emptied at
        // the start of the pack.
        packBuffer_.insert(packBuffer_.end(), bytes, bytes + size);
        return;
    }
    util::assertion_check(isDelegatingState(), "expected value");
    currentDelegate().value(bytes, size);
}

bool MXFSplitter::isDelegatingState() const
{
    return state_ == State::HEADER_METADATA || state_ == State::INDEX_TABLE || state_ == State::BODY;
}

KLVHandler& MXFSplitter::currentDelegate()
{
    util::assertion_check(isDelegatingState(), "is delegating state");
    if (state_ == State::HEADER_METADATA)
        return metadata_;
    if (state_ == State::INDEX_TABLE)
        return index_;
    return essence_;
}

// Delegates and validator read this copy, which moves only when the splitter refreshes it. That is
// how it can still show the end of the previous item while the start of the next one is being
// handled.
void MXFSplitter::refreshPosition()
{
    util::assertion_check(locator_ != nullptr, "has locator");
    delegatedLocator_.set(locator_->streampos());
}

void MXFSplitter::beginPendingPartition()
{
    // Does nothing unless a pack is waiting, so each item start can call it. The first item after
    // the pack, or the end of the stream, settles that no more fill belongs to it.
    if (state_ != State::AFTER_PARTITION_PACK)
        return;
    state_ = State::HEADER_METADATA;
    util::assertion_check(!inPartition_, "is not in partition");
    inPartition_ = true;
    structure_.startPartition(partitionKey_, partitionValue_, packLength_);
}

// Moves from header to index to body once the position reaches the end of a region. With a
// partition at 1000, pack length 512, headerByteCount 2048 and indexByteCount 0, both ends are
// 3560: at that position the metadata delegate is closed and the state passes through INDEX_TABLE
// to BODY in one call.
void MXFSplitter::reviewDelegatingState()
{
    std::streamoff const position = delegatedLocator_.streampos();
    std::streamoff const headerEnd =
        regionEnd(partitionStart_, packLength_, partitionValue_.headerByteCount);
    if (state_ == State::HEADER_METADATA) {
        if (headerEnd > position)
            return;
        // The position jumped over the boundary, so an item lay across it and the byte count
        // cannot be right. The index check below works alike.
        if (headerEnd < position)
            fatalError(E_MXF_PARTITION_STRUCTURE, "incorrect headerByteCount");
        endDelegation(false);
        state_ = State::INDEX_TABLE;
    }
    if (state_ == State::INDEX_TABLE) {
        std::streamoff const indexEnd = regionEnd(headerEnd, partitionValue_.indexByteCount, 0);
        if (indexEnd > position)
            return;
        if (indexEnd < position)
            fatalError(E_MXF_PARTITION_STRUCTURE, "incorrect indexByteCount");
        endDelegation(false);
        state_ = State::BODY;
    }
}

// Expects a delegating state, which enterRegion ensures. The delegate's stream is started by the
// first item of its region, so a region without items never starts one.
void MXFSplitter::startDelegating()
{
    KLVHandler& delegate = currentDelegate();
    if (delegating_) {
        refreshPosition();
        return;
    }
    delegate.setLocator(delegatedLocator_);
    delegating_ = true;
    // The delegate's stream starts at the first byte of the item's key, where the position still is.
    delegate.startStream(true);
    refreshPosition();
    // A delegate that starts late has missed earlier changes of the length form, so the current
    // one is repeated after its stream has started.
    delegate.changeBERLengthForm(berLengthForm_);
}

void MXFSplitter::endDelegation(bool stopped)
{
    if (!isDelegatingState() || !delegating_)
        return;
    // Cleared before the call, so that if the delegate throws, the clean-up in endStream does not
    // end it a second time. endPartition clears its flag first for the same reason.
    delegating_ = false;
    currentDelegate().endStream(stopped);
}

void MXFSplitter::endPartition()
{
    if (!inPartition_)
        return;
    inPartition_ = false;
    structure_.endPartition(partitionKey_);
}

// The position is deliberately not refreshed here. It still stands at the end of the previous
// item, which is the value that shows whether the region is complete; startDelegating refreshes it
// afterwards.
void MXFSplitter::enterRegion(char const* what, KLVKey const& key)
{
    beginPendingPartition();
    reviewDelegatingState();
    if (!isDelegatingState())
        fatalError(E_MXF_KEY, withKey(what, key));
}

void MXFSplitter::error(util::uuid const& code, std::string const& text)
{
    if (errorHandler_ != nullptr)
        errorHandler_->error(code, text);
}

// Does not return: if the handler comes back, the exception is thrown anyway. Callers rely on this
// and have no code for carrying on.
void MXFSplitter::fatalError(util::uuid const& code, std::string const& text)
{
    if (errorHandler_ != nullptr)
        errorHandler_->fatalError(code, text);
    throw std::runtime_error(text);
}
