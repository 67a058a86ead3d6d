// MXFRandomReader: learning and replaying the structure of an MXF file.
#include <klvmxf/MXFRandomReader.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include <klvmxf/DullKLVHandler.h>
#include <klvmxf/ErrorHandler.h>
#include <klvmxf/GenericKLVReader.h>
#include <klvmxf/InputLocator.h>
#include <klvmxf/IsPartitionKey.h>
#include <klvmxf/KLVBERLength.h>
#include <klvmxf/KLVFillItemKey.h>
#include <klvmxf/MXFErrorCodes.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFIndexParser.h>
#include <klvmxf/MXFPartialReader.h>
#include <klvmxf/MXFRunInSkipper.h>
#include <klvmxf/MXFSplitter.h>
#include <klvmxf/MXFStructureValidator.h>
#include <klvmxf/NonKLVDataSkipper.h>
#include <klvmxf/StartStreamStopper.h>
#include <util/assertion.h>

#include "MXFRandomAccess.h"

using mxfrandom::clearEndOfFile;
using mxfrandom::seekTo;

namespace {

using Entry = MXFPartitionIndex::Entry;

// Index entries reserved ahead of a read at most: a random index pack's count sizes nothing larger.
constexpr std::size_t MAX_RESERVED_PARTITIONS = 4096;

// Keeps the entries of a random index pack.
class MXFRandomIndexGrabber : public DullMXFStructureHandler {
public:
    explicit MXFRandomIndexGrabber(std::vector<MXFRandomIndex::Entry>& target) : target_(target) {}

    // The entries are replaced, not appended: a second index would supersede the first.
    void randomIndex(MXFRandomIndex const& index) override { target_ = index.entries; }

private:
    std::vector<MXFRandomIndex::Entry>& target_;
};

// Finds the position of the last partition pack whose value, and the fill item that may follow
// it, were read whole. The result survives the restarts of a search after a failed parse: an item
// cut by the end of the file fails every parse that reaches it, and the packs before it still count.
class PartitionPackOffsetGrabber : public DullKLVHandler {
public:
    void setLocator(Locator const& locator) override { locator_ = &locator; }
    void startStream(bool) override
    {
        // The parse state alone is reset. candidate_, result_ and lastItemStart_ carry over to the
        // next parse.
        form_ = 0x80;
        state_ = IDLE;
    }
    void endStream(bool) override
    {
        // A pack that is the last thing in the stream has no following item to confirm it, so the
        // end of the stream does.
        if (state_ == AFTER_PACK)
            confirm();
        locator_ = nullptr;
    }
    void changeBERLengthForm(unsigned char form) override { form_ = form; }
    bool startIndividualItem(KLVKey const& key, unsigned long long) override
    {
        // A fill item directly after a pack is accepted instead of confirming the pack at once. If
        // the fill is cut short, its end event does not come and candidate_ stays unconfirmed.
        if (state_ == AFTER_PACK && key == FILL_ITEM) {
            noteItemStart();
            state_ = IN_FILL;
            return true;
        }
        itemStarts();
        return false;
    }
    void endIndividualItem(KLVKey const&) override
    {
        if (state_ != IN_FILL)
            return;
        confirm();
    }
    bool startLabel(KLVKey const&) override { return itemStarts(); }
    bool startUniversalSet(KLVKey const&, unsigned long long) override { return itemStarts(); }
    bool startLocalSet(KLVKey const&, unsigned long long, klvutil::TagType, klvutil::LengthType) override
    {
        return itemStarts();
    }
    bool startVariableLengthPack(KLVKey const&, unsigned long long, klvutil::LengthType) override
    {
        return itemStarts();
    }
    bool startWrapper(KLVKey const&, unsigned long long, bool) override { return itemStarts(); }
    bool startFixedLengthPack(KLVKey const& key, unsigned long long) override
    {
        itemStarts();
        if (!isPartitionKey(key))
            return false;
        util::assertion_check(locator_ != nullptr, "has locator");
        // The locator stands behind key and length field here, so both are subtracted to get back
        // to the key. With a 16-byte key and a 4-byte length field, a locator at 1020 gives a
        // candidate of 1000.
        long long const fieldOctets = KLVKey::SIZE + klvutil::getBERLengthFieldOctets(form_);
        candidate_ = static_cast<long long>(std::streamoff(locator_->streampos())) - fieldOctets;
        state_ = IN_PACK;
        return true;
    }
    void endFixedLengthPack(KLVKey const&) override
    {
        // Reaching the end makes the pack a candidate for confirmation, not yet a result.
        if (state_ == IN_PACK)
            state_ = AFTER_PACK;
    }
    bool wantsValue(unsigned long long, unsigned long long&, unsigned long long&, unsigned char*&) override
    {
        return true;
    }

    // 0 means that no pack was confirmed, and the search by chunks relies on that reading.
    long long result() const { return result_; }
    // File position of the key of the last top-level item met; -1 before any.
    long long lastItemStart() const { return lastItemStart_; }

private:
    // A pack moves the state from IDLE through IN_PACK to AFTER_PACK. From there the next item or
    // the end of the stream confirms it, or a fill item leads through IN_FILL, whose end confirms
    // it.
    enum State { IDLE, IN_PACK, AFTER_PACK, IN_FILL };

    // Any item after a pack confirms it; an item anywhere else leaves the search idle.
    bool itemStarts()
    {
        noteItemStart();
        if (state_ == AFTER_PACK)
            confirm();
        state_ = IDLE;
        return false;
    }
    void confirm()
    {
        result_ = candidate_;
        state_ = IDLE;
    }
    // At a start event the locator stands after the key and length field.
    void noteItemStart()
    {
        // Form 0x80, which is also the value each stream starts with, is counted as a single
        // length octet.
        if (locator_ != nullptr)
            lastItemStart_ = static_cast<long long>(std::streamoff(locator_->streampos())) - KLVKey::SIZE
                - static_cast<long long>(form_ == 0x80 ? 1 : klvutil::getBERLengthFieldOctets(form_));
    }

    Locator const* locator_ = nullptr;
    long long lastItemStart_ = -1;
    unsigned char form_ = 0x80;
    long long result_ = 0;
    long long candidate_ = 0;
    State state_ = IDLE;
};

// Stores each partition pack read into the current entry of a partition index and stops the read
// after the pack (pack only, or a partition without index) or after its index segments.
class MXFPartitionGrabber : public DullMXFStructureHandler {
public:
    // Entries already in the index when the grabber is built are taken to be sorted by offset.
    // Those appended later lie behind lastSorted_ and outside the binary search.
    MXFPartitionGrabber(MXFPartitionIndex& index, bool forward, bool packOnly, bool& stop)
        : index_(index), forward_(forward), packOnly_(packOnly), stop_(stop),
          lastSorted_(static_cast<long long>(index.entries.size()) - 1)
    {
    }

    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packLength) override
    {
        // The pack goes into the entry chosen by initializePartition(), which therefore has to be
        // called before each parse.
        Entry& entry = getCurrentPartition();
        entry.key = key;
        entry.value = value;
        entry.packLength = packLength;
        started_ = true;
        // The last condition spares reading index segments that were already taken from elsewhere:
        // the pack is stored, but the read ends before its index area. A skipped SID of 0 switches
        // this off.
        if (packOnly_ || value.indexByteCount == 0 || (skippedIndexSID_ != 0 && skippedIndexSID_ == value.indexSID))
            stop_ = true;
    }
    void endPartition(KLVKey const&) override { stop_ = true; }

    // Makes the entry at the offset current, appending a default one when the index has none;
    // true when it was there.
    virtual bool initializePartition(MXFRandomIndex::Entry const& wanted, unsigned int skippedIndexSID)
    {
        // Reset for each wanted partition, so that partitionStarted() tells whether the parse that
        // follows delivered a pack or ended without one.
        started_ = false;
        skippedIndexSID_ = skippedIndexSID;
        std::vector<Entry>& entries = index_.entries;
        // The bounds check also covers an empty index and the wrapped neighbour. Trying the
        // current entry and its neighbour first makes a walk in offset order cheap.
        auto has = [&](std::size_t i) { return i < entries.size() && entries[i].byteOffset == wanted.byteOffset; };
        if (has(current_))
            return true;
        std::size_t const neighbour = forward_ ? current_ + 1 : current_ - 1; // wraps to the end when 0
        if (has(neighbour)) {
            current_ = neighbour;
            return true;
        }
        // Only the sorted front part is searched. With offsets 0, 500 and 900, lastSorted_ 2 and
        // 500 wanted, 900 >= 500 lets the search run and it settles on entry 1. An offset above
        // the last sorted one skips the search.
        if (lastSorted_ >= 0 && entries[static_cast<std::size_t>(lastSorted_)].byteOffset >= wanted.byteOffset) {
            auto const end = entries.begin() + lastSorted_ + 1;
            auto const found = std::lower_bound(entries.begin(), end, wanted.byteOffset,
                                                [](Entry const& e, std::uint64_t offset) { return e.byteOffset < offset; });
            if (found != end && found->byteOffset == wanted.byteOffset) {
                current_ = static_cast<std::size_t>(found - entries.begin());
                return true;
            }
        }
        Entry created;
        created.byteOffset = wanted.byteOffset;
        entries.push_back(created);
        current_ = entries.size() - 1;
        // A lone header at offset 0 is sorted by itself. Counting it as such keeps it in place
        // when generateRandomIndex() reverses the entries behind the sorted part.
        if (entries.size() == 1 && wanted.byteOffset == 0)
            lastSorted_ = 0;
        return false;
    }
    // The reference points into the entry vector, so a later initializePartition() that appends,
    // or an erase, can invalidate it.
    virtual Entry& getCurrentPartition()
    {
        util::assertion_check(!index_.entries.empty(), "initializePartition() called");
        return index_.entries[current_];
    }
    virtual long long getLastSortedPartition() const { return lastSorted_; }
    virtual void eraseLastPartition()
    {
        // Removes the entry at the end whichever one is current, so it suits callers whose last
        // initializePartition() has just appended it.
        if (!index_.entries.empty())
            index_.entries.pop_back();
        afterErase();
    }
    virtual void eraseFromCurrentPartitionToEnd()
    {
        if (current_ < index_.entries.size())
            index_.entries.erase(index_.entries.begin() + static_cast<std::ptrdiff_t>(current_), index_.entries.end());
        afterErase();
    }
    virtual bool partitionStarted() const { return started_; }

    std::size_t currentPosition() const { return current_; }

private:
    void afterErase()
    {
        // current_ may point past the shortened list, so it goes back to the front. lastSorted_ is
        // clamped: 4 becomes 2 when three entries remain, and -1 when none do.
        current_ = 0;
        lastSorted_ = std::min(lastSorted_, static_cast<long long>(index_.entries.size()) - 1);
    }

    MXFPartitionIndex& index_;
    bool forward_;
    bool packOnly_;
    bool started_ = false;
    bool& stop_;
    std::uint32_t skippedIndexSID_ = 0;
    std::size_t current_ = 0;
    long long lastSorted_;
};

// Appends the segments of one index area and stops the read at its end.
class MXFIndexGrabber : public MXFIndexHandler {
public:
    MXFIndexGrabber(MXFRandomReader::Segments& target, bool& stop) : target_(target), stop_(stop) {}

    void startIndex() override {}
    // The end of the area raises the stop, so the parse does not run on into whatever follows the
    // index.
    void endIndex() override { stop_ = true; }
    void handle(MXFIndexTableSegment const& segment) override { target_.push_back(segment); }

private:
    MXFRandomReader::Segments& target_;
    bool& stop_;
};

// Reads partition packs into the index and index segments into the segment list, stopping at the
// end of each index area.
struct PartitionAndIndexReader {
    // The grabber is set to walk forwards and to read beyond the pack, so that index segments
    // behind a pack reach the segment list. The parts share one stop flag, and whichever raises it
    // ends the parse.
    PartitionAndIndexReader(MXFPartitionIndex& index, MXFRandomReader::Segments& segments, bool& stop)
        : grabber(index, true, false, stop), indexGrabber(segments, stop), parser(indexGrabber), stopper(stop),
          splitter(grabber, dull, parser, stopper, false), reader(splitter)
    {
    }

    // Members are built in this order, and the later ones take the earlier ones: the parser needs
    // indexGrabber, the splitter needs the four handlers, the reader needs the splitter.
    // Reordering them would pass on objects not yet built.
    MXFPartitionGrabber grabber;
    MXFIndexGrabber indexGrabber;
    MXFIndexParser parser;
    DullKLVHandler dull;
    mxfutil::StartStreamStopper stopper;
    MXFSplitter splitter;
    GenericKLVReader reader;
};

// Parses from the file position to the end of the stream with the stop flag.
void parseFrom(std::istream& in, GenericKLVReader& reader, std::uint64_t position, bool& stop)
{
    // An earlier read may have run to the end of the file, and that state would count against
    // in.good() below.
    clearEndOfFile(in);
    seekTo(in, position);
    // The previous read normally ended by raising this flag; left set, it would end the new parse
    // at once.
    stop = false;
    // After a failed seek the start position is handed over as -1, as tellg() has nothing to
    // report.
    reader.parse(in, in.good() ? in.tellg() : std::streampos(-1), std::streampos(-1), stop);
}

void announcePartition(MXFStructureHandler& target, Entry const& entry, std::uint64_t runIn, InputLocator* locator)
{
    // The locator is put just behind the pack. With a run-in of 100, a partition offset of 1000
    // and a pack length of 124 it stands at 1224.
    if (locator != nullptr)
        *locator = std::streampos(static_cast<std::streamoff>(runIn + entry.byteOffset + entry.packLength));
    target.startPartition(entry.key, entry.value, entry.packLength);
    target.endPartition(entry.key);
}

// The structure handler (or one that ignores everything), behind a validator reporting to the error
// handler when there is one.
class ValidatedTarget {
public:
    ValidatedTarget(MXFStructureHandler* handler, ErrorHandler* errorHandler)
    {
        // A missing handler is replaced by dull_, so target() refers to a real handler either way.
        // target_ may thus point into this object, which has to stay where it was built.
        MXFStructureHandler& next = handler != nullptr ? *handler : dull_;
        if (errorHandler != nullptr) {
            validator_ = std::make_unique<MXFStructureValidator>(next);
            validator_->setErrorHandler(*errorHandler);
        }
        target_ = validator_ ? static_cast<MXFStructureHandler*>(validator_.get()) : &next;
    }

    MXFStructureHandler& target() { return *target_; }
    void setLocator(Locator const& locator)
    {
        if (validator_)
            validator_->setLocator(locator);
    }

private:
    DullMXFStructureHandler dull_;
    std::unique_ptr<MXFStructureValidator> validator_;
    MXFStructureHandler* target_ = nullptr;
};

MXFRandomIndex::Entry listEntry(Entry const& entry) { return {entry.value.bodySID, entry.byteOffset}; }

// The run-in must be known by now: the -1 of an index not yet read would turn into a huge unsigned
// offset.
std::uint64_t runInOf(MXFPartitionIndex const& index) { return static_cast<std::uint64_t>(index.runIn); }

} // namespace

namespace mxfrandom {

// Failure bits are kept, so a stream that has really failed goes on failing and the callers can
// tell by good().
void clearEndOfFile(std::istream& in) { in.clear(in.rdstate() & ~std::ios_base::eofbit); }

void seekTo(std::istream& in, std::uint64_t position)
{
    // A position beyond the stream's offset type names no byte of the file.
    if (position > static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max())) {
        // With a 64-bit offset type this applies from 2^63 upwards. Callers notice it because the
        // stream is no longer good().
        in.setstate(std::ios_base::failbit);
        return;
    }
    in.seekg(static_cast<std::streamoff>(position), std::ios_base::beg);
}

} // namespace mxfrandom

// The calculator is given the lists while they are empty; clearStructure() and readStructure()
// hand them over again after changing them.
MXFRandomReader::MXFRandomReader() : calculator_(partitions_, segments_, true) {}

MXFRandomReader::~MXFRandomReader() = default;

void MXFRandomReader::initialize(std::istream& in)
{
    setStream(in);
    clearStructure();
    try {
        readStructure(false);
    } catch (...) {
        // A failed read leaves neither a stream nor half a structure behind, so isInitialized()
        // returns false before the exception goes on.
        resetStream();
        clearStructure();
        throw;
    }
}

void MXFRandomReader::clearStructure()
{
    partitions_.entries.clear();
    // -1 marks the run-in as unread, which makes the next readPartitionIndex() measure it again.
    partitions_.runIn = -1;
    segments_.clear();
    calculator_.setPartitions(partitions_);
    calculator_.setSegments(segments_);
}

bool MXFRandomReader::isInitialized() const { return !partitions_.entries.empty() && partitions_.runIn != -1; }

// The handler is created on first request and kept, so later calls return the same object, tied to
// this reader's partitions and calculator.
MXFIndexCalculator::InitializingStructureHandler& MXFRandomReader::getInitializingStructureHandler()
{
    if (!initializingStructureHandler_)
        initializingStructureHandler_ =
            std::make_unique<MXFIndexCalculator::InitializingStructureHandler>(partitions_, &calculator_);
    return *initializingStructureHandler_;
}

MXFIndexCalculator::InitializingIndexHandler& MXFRandomReader::getInitializingIndexHandler()
{
    if (!initializingIndexHandler_)
        initializingIndexHandler_ = std::make_unique<MXFIndexCalculator::InitializingIndexHandler>(segments_, &calculator_);
    return *initializingIndexHandler_;
}

void MXFRandomReader::readStructure(bool searchTail)
{
    util::assertion_check(stream_ != nullptr, "has stream");
    // Entries and segments already present are kept and extended, not rebuilt, which is why
    // initialize() clears them first.
    readPartitionIndex(*stream_, partitions_, segments_, searchTail, structureHandler_, errorHandler_);
    calculator_.setPartitions(partitions_);
    calculator_.setSegments(segments_);
    calculator_.setCheckSorted(true);
    util::assertion_check(!partitions_.entries.empty(), "found partitions");
    // Validation comes after the calculator has the lists. When a check fails during initialize(),
    // the catch there clears both again.
    for (MXFIndexTableSegment const& segment : segments_)
        validate(segment);
}

void MXFRandomReader::validate(MXFIndexTableSegment const& segment)
{
    // A non-zero edit unit size means constant-size units, whose positions need no entry array;
    // the checks below insist that there is none.
    bool const constantSize = segment.editUnitByteCount != 0;
    util::assertion_check(!constantSize || segment.indexStartPosition == 0 || segment.indexStartPosition == 1,
                          "valid index start position");
    util::assertion_check(!constantSize || segment.indexEntryArray.empty(), "valid index entry array");
    // Where entries exist there must be one per edit unit: a duration of 250 needs 250 entries. An
    // empty array passes for both kinds of segment.
    util::assertion_check(segment.indexEntryArray.empty()
                              || static_cast<long long>(segment.indexEntryArray.size()) == segment.indexDuration,
                          "correct index duration");
    // Each entry carries as many slice offsets as the segment has slices counted, so with a slice
    // count of 2 an entry with one offset is rejected.
    for (MXFIndexEntry const& entry : segment.indexEntryArray)
        util::assertion_check(entry.sliceOffsets.size() == segment.sliceCount, "valid index entry array slice offsets");
}

MXFRandomIndex MXFRandomReader::readRandomIndex(std::istream& in)
{
    MXFRandomIndex list;
    MXFRandomIndexGrabber grabber(list.entries);
    // The return value is not needed: when no index reaches the grabber the list stays empty, and
    // the caller takes that as the cue to follow the partition chain.
    static_cast<void>(mxfutil::readRandomIndex(in, grabber));
    return list;
}

// Works in two stages. First a list of partition offsets is made, from the random index pack or
// else by following the offsets stored in the packs; then the packs and index segments at those
// offsets are read and announced. On an exception the index is cut back to the partitions that
// were read completely.
void MXFRandomReader::readPartitionIndex(std::istream& in, MXFPartitionIndex& index, Segments& segments, bool searchTail,
                                         MXFStructureHandler* structureHandler, ErrorHandler* errorHandler)
{
    ValidatedTarget validated(structureHandler, errorHandler);
    MXFStructureHandler& target = validated.target();

    if (index.runIn == -1) {
        clearEndOfFile(in);
        in.seekg(0, std::ios_base::beg);
        MXFRunInSkipper skipper;
        if (errorHandler != nullptr)
            skipper.setErrorHandler(*errorHandler);
        index.runIn = skipper.skipRunIn(in, MXFRunInSkipper::MAX_RUN_IN_LENGTH);
    }
    target.runIn(runInOf(index));

    MXFRandomIndex list = readRandomIndex(in);

    InputLocator locator;
    if (errorHandler != nullptr)
        errorHandler->setLocator(locator);
    validated.setLocator(locator);
    // Entries present now come from an earlier call and count as read. Those added below by
    // following the chain have had their pack read but not their index segments, and lie beyond
    // this number.
    unsigned long partitionsRead = index.entries.size();
    locator = std::streampos(index.runIn);
    try {
        if (errorHandler != nullptr)
            errorHandler->startStream();
        if (list.entries.empty()) {
            generateRandomIndex(in, index, list, 0);
            // One entry means that the header gave no usable footer position, so the tail of the
            // file is searched for a pack to start the backward chain from.
            if (searchTail && list.entries.size() == 1) {
                long long const last =
                    findLastPartitionPackFileOffset(in, index, TAIL_CHUNK, TAIL_STEP, errorHandler, &locator);
                // A result of 0 means nothing was found, and the header's own position adds
                // nothing new.
                if (last > index.runIn) {
                    // Partition offsets count from the end of the run-in: file position 5100 with
                    // a run-in of 100 is offset 5000.
                    auto const offset = static_cast<std::uint64_t>(last - index.runIn);
                    generateRandomIndex(in, index, list, offset);
                    util::assertion_check(offset == list.entries.back().byteOffset, "partition pack read successfully");
                }
            }
            // Still only a header without essence of its own: the place directly behind it is
            // tried for a body partition.
            if (list.entries.size() == 1 && list.entries.front().bodySID == 0)
                addFirstBodyPartitionPackToRandomIndex(in, index, list);
        }
        // Index entries beyond the length of the list are added to it. With 3 listed and 5 in the
        // index, entries 3 and 4 follow.
        for (std::size_t i = list.entries.size(); i < index.entries.size(); ++i)
            list.entries.push_back(listEntry(index.entries[i]));
        readPartitionPacksAndIndexTableSegments(in, index, segments, list, partitionsRead, target, errorHandler,
                                                &locator);
        // No position applies once reading is over. The locator is local to this call, so both
        // ways out send the error handler its endStream() while the locator still exists.
        locator = std::streampos(-1);
        if (errorHandler != nullptr)
            errorHandler->endStream();
    } catch (...) {
        // partitionsRead was counted up by reference as partitions were completed, so only entries
        // not fully read are dropped.
        if (index.entries.size() > partitionsRead)
            index.entries.resize(partitionsRead);
        locator = std::streampos(-1);
        if (errorHandler != nullptr) {
            // An exception from endStream() is swallowed here so that the one that ended the read
            // is the one rethrown.
            try {
                errorHandler->endStream();
            } catch (...) {
            }
        }
        throw;
    }
}

// Starting at offset 0, the walk goes from the header to its footerPartition and then back through
// each previousPartition. Starting at another offset, it goes backwards from there. Either way it
// ends at an offset of 0.
void MXFRandomReader::generateRandomIndex(std::istream& in, MXFPartitionIndex& index, MXFRandomIndex& list,
                                          unsigned long long startOffset)
{
    bool stop = false;
    MXFPartitionGrabber grabber(index, false, true, stop);
    // Taken before the walk, because adding the header to an empty index raises the grabber's own
    // value from -1 to 0.
    long long const lastSorted = grabber.getLastSortedPartition();
    mxfutil::StartStreamStopper stopper(stop);
    MXFSplitter splitter(grabber, stopper, stopper, stopper, false);
    GenericKLVReader reader(splitter);
    std::size_t const firstNew = list.entries.size();

    std::uint64_t offset = startOffset;
    for (;;) {
        stop = false;
        bool const known = grabber.initializePartition({0, offset}, 0);
        if (known && offset != 0) {
            // The rest of the chain is known: the partition and those before it, down to the header.
            std::size_t i = grabber.currentPosition() + 1;
            // Entries are copied from the current one downwards, in the same descending order as
            // the walk. From position 2 in a sorted index, entries 2 and 1 are added and the
            // header at 0 ends the loop.
            while (i-- > 0 && index.entries[i].byteOffset != 0)
                list.entries.push_back(listEntry(index.entries[i]));
            break;
        }
        // A known header is not parsed again; its stored footerPartition leads on.
        if (!known) {
            try {
                parseFrom(in, reader, runInOf(index) + offset, stop);
            } catch (...) {
                // If the pack was delivered before the exception, its values are complete and the
                // walk continues. Otherwise the empty entry is removed: a stream that is still
                // good means unreadable data and the exception goes on, while a failed one ends
                // the chain here.
                if (!grabber.partitionStarted()) {
                    grabber.eraseLastPartition();
                    if (in.good())
                        throw;
                    in.clear();
                    break;
                }
            }
            in.clear();
        }
        Entry const& current = grabber.getCurrentPartition();
        list.entries.push_back(listEntry(current));
        std::uint64_t next = 0;
        if (offset != 0) {
            // Offsets must strictly fall on the way back. This is what makes the loop finish,
            // since a pack pointing at itself or forwards would send it round for good.
            util::assertion_check(current.value.previousPartition < offset, "valid previousPartition");
            next = current.value.previousPartition;
        } else {
            // A header with a footerPartition of 0 names no footer, and the list ends with the
            // header alone.
            next = current.value.footerPartition;
        }
        if (next == 0)
            break;
        offset = next;
    }

    util::assertion_check(!list.entries.empty(), "found partitions");
    // The chain was followed backwards: both lists end in increasing offset order.
    std::size_t const from = std::max<std::size_t>(firstNew, 1);
    // The header keeps the first place. Offsets collected as 0, 900, 600 become 0, 600, 900; when
    // the tail search adds to a list that already holds the header, just the new ones are turned
    // round.
    if (from < list.entries.size())
        std::reverse(list.entries.begin() + static_cast<std::ptrdiff_t>(from), list.entries.end());
    // The larger of the two values is used so that a header added during this walk stays in front,
    // as it does in the list.
    std::size_t const sortedEnd = static_cast<std::size_t>(std::max(lastSorted, grabber.getLastSortedPartition()) + 1);
    if (sortedEnd < index.entries.size())
        std::reverse(index.entries.begin() + static_cast<std::ptrdiff_t>(sortedEnd), index.entries.end());
}

// Searches windows from the end of the file towards the front. With a size of 10000, a chunk of
// 4000, a step of 3000 and the last known partition at 0, they are 6000 to 10000, 3000 to 6000 and
// 0 to 3000. The first window that holds a pack decides, and its last pack is the result.
long long MXFRandomReader::findLastPartitionPackFileOffset(std::istream& in, MXFPartitionIndex const& index,
                                                           long long chunk, long long step, ErrorHandler* errorHandler,
                                                           InputLocator* locator)
{
    util::assertion_check(!index.entries.empty(), "partition index contains header");
    // The last known partition bounds the search, since going below it could yield nothing later
    // than what the index already has.
    long long const lowest = index.runIn + static_cast<long long>(index.entries.back().byteOffset);
    clearEndOfFile(in);
    in.seekg(0, std::ios_base::end);
    std::streamoff const size = in.tellg();
    util::assertion_check(size != -1, "successful tellg()");

    long long start = std::max<long long>(0, size - chunk);
    long long end = size;
    for (;;) {
        long long const found = findLastPartitionPackFileOffsetInChunk(in, start, end);
        if (found != 0)
            return found;
        // The locator is set first so that the warning refers to the start of the chunk that was
        // searched.
        if (locator != nullptr)
            *locator = std::streampos(start);
        if (errorHandler != nullptr)
            errorHandler->warning(E_MXF_PARTITION_PACK_NOT_FOUND_IN_CHUNK, "partition pack not found in chunk");
        // This window already reached down to the lowest position, so there is nothing left to
        // search.
        if (lowest >= start)
            return 0;
        end = start;
        start = std::max(lowest, start - step);
    }
}

long long MXFRandomReader::findLastPartitionPackFileOffsetInChunk(std::istream& in, long long from, long long to)
{
    util::assertion_check(in.good(), "input stream is good()");
    // The grabber lives outside the loop, so a pack confirmed before a failed parse is still there
    // after the restarts.
    PartitionPackOffsetGrabber grabber;
    GenericKLVReader reader(grabber);
    // An empty range is answered with 0, not found. A limit of -1 means up to the end of the
    // stream.
    if (!(to == -1 || from < to))
        return 0;
    for (;;) {
        clearEndOfFile(in);
        in.seekg(from, std::ios_base::beg);
        // The window may begin in the middle of an item, so the bytes up to something that looks
        // like a key are skipped before parsing.
        if (!NonKLVDataSkipper::skipNonKLVData(in, to == -1 ? -1 : to - from, true))
            break;
        std::streamoff const key = in.tellg();
        util::assertion_check(key != -1, "successful tellg()");
        try {
            // A parse that gets through has met each pack in the rest of the window, so no restart
            // is needed.
            reader.parse(in, std::streampos(key), std::streampos(to));
            break;
        } catch (...) {
            // A stream that has failed cannot be searched further; what was confirmed so far is
            // the answer.
            if (!in.good())
                break;
            // The items before the one that failed parsed; the search goes on just after its key,
            // so no byte is parsed twice.
            from = std::max<long long>(key, grabber.lastItemStart()) + 1;
            if (to != -1 && from >= to)
                break;
        }
    }
    // The next chunk's search asserts a good() stream, so the state left by this one must be
    // cleared.
    in.clear();
    return grabber.result();
}

void MXFRandomReader::addFirstBodyPartitionPackToRandomIndex(std::istream& in, MXFPartitionIndex& index,
                                                             MXFRandomIndex& list)
{
    if (list.entries.size() != 1 || list.entries.front().bodySID != 0 || index.entries.empty())
        return;
    Entry const& header = index.entries.front();
    // The header starts at offset 0, so its pack, metadata and index sizes add up to the next
    // partition's offset: 512 + 16384 + 0 gives 16896. This is worked out before
    // initializePartition(), whose append can move the entry that header refers to.
    std::uint64_t const candidate = header.value.headerByteCount + header.packLength + header.value.indexByteCount;
    bool stop = false;
    MXFPartitionGrabber grabber(index, true, true, stop);
    mxfutil::StartStreamStopper stopper(stop);
    MXFSplitter splitter(grabber, stopper, stopper, stopper, false);
    GenericKLVReader reader(splitter);
    // A known partition needs no reading; the caller afterwards adds index entries that the list
    // lacks.
    if (grabber.initializePartition({0, candidate}, 0))
        return;
    try {
        parseFrom(in, reader, runInOf(index) + candidate, stop);
    } catch (...) {
        // The position was an inference, so any failure to read there just withdraws the new entry
        // and leaves the list as it was.
        grabber.eraseLastPartition();
        in.clear();
        return;
    }
    in.clear();
    if (!grabber.partitionStarted()) {
        // Something other than a partition pack stood there and ended the read quietly.
        grabber.eraseLastPartition();
        return;
    }
    list.entries.push_back(listEntry(grabber.getCurrentPartition()));
}

// Reads the footer ahead of the other partitions, because index segments there that start at
// position 0 replace those of the same index SID elsewhere. True means that the footer was read by
// an earlier call and the caller can simply replay the index; false leaves the reading to the
// caller, with footerRead telling whether the footer's data is in hand.
bool MXFRandomReader::readFooterPartitionPackAndIndexTableSegments(std::istream& in, MXFPartitionIndex& index,
                                                                   Segments& segments, Segments& footerSegments,
                                                                   MXFRandomIndex& list, unsigned int& footerIndexSID,
                                                                   bool& footerRead, Entry& footerEntry,
                                                                   unsigned long partitionsRead)
{
    footerRead = false;
    footerIndexSID = 0;
    // The last listed partition is taken as the footer only when it carries no body SID and is not
    // the header itself.
    if (list.entries.size() < 2 || list.entries.back().bodySID != 0)
        return false;

    bool stop = false;
    PartitionAndIndexReader footer(index, footerSegments, stop);
    MXFPartitionGrabber& grabber = footer.grabber;

    // Being in the index is not enough: an entry at or beyond partitionsRead was added while
    // following the chain, and its index segments are still to be read.
    if (grabber.initializePartition(list.entries.back(), 0) && grabber.currentPosition() < partitionsRead)
        return true;
    try {
        parseFrom(in, footer.reader, runInOf(index) + list.entries.back().byteOffset, stop);
        footerRead = true;
    } catch (...) {
        // A stream still good means malformed content, so the error goes on. Otherwise the read
        // hit a failed stream: the footer is dropped from the list and the other partitions are
        // read without it.
        if (in.good()) {
            grabber.eraseFromCurrentPartitionToEnd();
            throw;
        }
        footerSegments.clear();
        list.entries.pop_back();
    }
    in.clear();
    // The entry is copied and then taken out, because the main pass fills the index in list order
    // and puts the footer back when its turn comes.
    footerEntry = grabber.getCurrentPartition();
    grabber.eraseFromCurrentPartitionToEnd();

    // A first segment starting at 0 is taken to cover the index from its beginning. Segments of
    // that SID from earlier reads are removed so that they do not appear twice, and the footer's
    // go to the front.
    if (footerRead && !footerSegments.empty() && footerSegments.front().indexStartPosition == 0) {
        footerIndexSID = footerSegments.front().indexSID;
        if (footerIndexSID != 0) {
            segments.erase(std::remove_if(segments.begin(), segments.end(),
                                          [&](MXFIndexTableSegment const& s) { return s.indexSID == footerIndexSID; }),
                           segments.end());
            segments.insert(segments.begin(), footerSegments.begin(), footerSegments.end());
        }
    }
    return false;
}

void MXFRandomReader::readPartitionPacksAndIndexTableSegments(std::istream& in, MXFPartitionIndex& index,
                                                              Segments& segments, MXFRandomIndex& list,
                                                              unsigned long& partitionsRead, MXFStructureHandler& target,
                                                              ErrorHandler*, InputLocator* locator)
{
    index.entries.reserve(std::min(list.entries.size(), MAX_RESERVED_PARTITIONS));
    Segments footerSegments;
    unsigned int footerIndexSID = 0;
    bool footerRead = false;
    Entry footerEntry;
    std::uint64_t const runIn = runInOf(index);
    // Nothing new is in the file, so the stored entries are announced without another parse.
    if (readFooterPartitionPackAndIndexTableSegments(in, index, segments, footerSegments, list, footerIndexSID,
                                                     footerRead, footerEntry, partitionsRead)) {
        if (locator != nullptr)
            *locator = std::streampos(index.runIn);
        target.startStream();
        for (Entry const& entry : index.entries)
            announcePartition(target, entry, runIn, locator);
        target.randomIndex(list);
        target.endStream(false);
        return;
    }

    bool stop = false;
    PartitionAndIndexReader areas(index, segments, stop);
    MXFPartitionGrabber& grabber = areas.grabber;
    if (locator != nullptr)
        *locator = std::streampos(index.runIn);
    target.startStream();

    for (std::size_t l = 0; l < list.entries.size(); ++l) {
        MXFRandomIndex::Entry const listed = list.entries[l];
        // The footer's data was read beforehand; it just takes its place in the order here.
        if (footerRead && listed.byteOffset == footerEntry.byteOffset) {
            index.entries.push_back(footerEntry);
            // With a non-zero SID the segments were already inserted at the front, and adding them
            // again would duplicate them.
            if (footerIndexSID == 0)
                segments.insert(segments.end(), footerSegments.begin(), footerSegments.end());
            ++partitionsRead;
            announcePartition(target, footerEntry, runIn, locator);
            continue;
        }
        // Passing the footer's SID makes the grabber stop after the pack wherever a partition
        // holds index segments of that same stream.
        bool const known = grabber.initializePartition(listed, footerIndexSID);
        std::size_t const position = grabber.currentPosition();
        Entry const& current = grabber.getCurrentPartition();
        // The last partition of those already read is parsed again if its pack showed no metadata
        // and no index bytes, so values changed in the file since then are picked up.
        bool const reRead = position + 1 == partitionsRead && current.value.headerByteCount == 0
            && current.value.indexByteCount == 0;
        // Three cases need a parse: an entry just created, one known from the chain by its pack
        // alone, and a repeated read. Other known partitions are only announced.
        if (!known || position >= partitionsRead || reRead) {
            std::size_t const segmentCount = segments.size();
            try {
                parseFrom(in, areas.reader, runIn + listed.byteOffset, stop);
            } catch (...) {
                // The list, the index and the segments are cut back to the state before this
                // partition, so they agree with what was announced. If the stream itself failed,
                // the structure ends here without an error; otherwise the exception goes on.
                list.entries.resize(l);
                grabber.eraseFromCurrentPartitionToEnd();
                segments.resize(segmentCount);
                if (in.good())
                    throw;
                in.clear();
                break;
            }
            in.clear();
            // A repeated partition was counted by the earlier call, and counting it twice would
            // spoil the limit used for the rollback.
            if (!reRead)
                ++partitionsRead;
        }
        announcePartition(target, grabber.getCurrentPartition(), runIn, locator);
    }
    // The list is handed over after the loop, when partitions that could not be read are no longer
    // in it.
    target.randomIndex(list);
    target.endStream(false);
}

// Replays the stored structure to the handlers from memory, without touching the input stream, and
// rebuilds the random index from the partition entries as it goes.
void MXFRandomReader::readStructure()
{
    util::assertion_check(isInitialized(), "is initialized");
    if (structureHandler_ == nullptr && errorHandler_ == nullptr)
        return;
    ValidatedTarget validated(structureHandler_, errorHandler_);
    MXFStructureHandler& target = validated.target();
    std::uint64_t const runIn = runInOf(partitions_);

    target.runIn(runIn);
    InputLocator locator;
    if (errorHandler_ != nullptr)
        errorHandler_->setLocator(locator);
    validated.setLocator(locator);
    locator = std::streampos(partitions_.runIn);
    if (errorHandler_ != nullptr)
        errorHandler_->startStream();
    try {
        target.startStream();
        MXFRandomIndex list;
        for (Entry const& entry : partitions_.entries) {
            list.entries.push_back(listEntry(entry));
            locator = std::streampos(static_cast<std::streamoff>(runIn + entry.byteOffset + entry.packLength));
            target.startPartition(entry.key, entry.value, entry.packLength);
            // Only the position behind the pack is stored, so the end of the partition is
            // announced with no position.
            locator = std::streampos(-1);
            target.endPartition(entry.key);
        }
        target.randomIndex(list);
        target.endStream(false);
    } catch (...) {
        if (errorHandler_ != nullptr) {
            try {
                // As the first exception matters more, one thrown here is discarded and the first
                // is rethrown.
                errorHandler_->endStream();
            } catch (...) {
            }
        }
        throw;
    }
    // This call stands outside the try block, so an exception from it does not lead to a second
    // endStream().
    if (errorHandler_ != nullptr)
        errorHandler_->endStream();
}
