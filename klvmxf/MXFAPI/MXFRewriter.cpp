// MXFRewriter: partition packs, header metadata, index segments and essence rewritten in place.
#include <klvmxf/MXFRewriter.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <sstream>

#include <klvmxf/DullKLVFilter.h>
#include <klvmxf/GenericKLVReader.h>
#include <klvmxf/GenericKLVWriter.h>
#include <klvmxf/IsPartitionKey.h>
#include <klvmxf/KLVBERLength.h>
#include <klvmxf/KLVCoder.h>
#include <klvmxf/KLVErrorCodes.h>
#include <klvmxf/KLVFillItemKey.h>
#include <klvmxf/KLVMonitor.h>
#include <klvmxf/KLVParseError.h>
#include <klvmxf/KLVStreamPadder.h>
#include <klvmxf/MXFGCSplitter.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFIndexCoder.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/MXFRandomReader.h>
#include <klvmxf/MXFUtil.h>
#include <util/assertion.h>

#include "MXFRandomAccess.h"

namespace {

using Entry = MXFPartitionIndex::Entry;

// The form in which the rewriter codes packs and segments: four length bytes.
constexpr unsigned char BER_FORM = 0x83;
// Fill values are written from a zeroed block of this size.
constexpr unsigned long long FILL_PIECE = 4096;

// Refuses a top-level item that would pass the end of the area before any byte of it is written;
// the refusal hook runs first.
class RoomGuard : public DullKLVFilter {
public:
    // Has to run before each area: the initial room is 0, so a guard that was not reset refuses
    // any top-level item. An empty hook means that a refusal has nothing to undo.
    void reset(unsigned long long room, std::function<void()> onRefusal)
    {
        room_ = room;
        written_ = 0;
        depth_ = 0;
        refused_ = false;
        onRefusal_ = std::move(onRefusal);
    }
    // Refuses everything until the next reset, the hook having run.
    void refuse()
    {
        // Testing the flag first makes the hook run at most once between two resets, so old bytes
        // are not put back twice.
        if (!refused_ && onRefusal_)
            onRefusal_();
        refused_ = true;
    }

    void changeBERLengthForm(unsigned char form) override
    {
        // The form is remembered because it decides how many bytes the length field of an item
        // takes out of the room.
        form_ = form;
        DullKLVFilter::changeBERLengthForm(form);
    }
    bool startIndividualItem(KLVKey const& key, unsigned long long length) override
    {
        enter(length, true);
        return DullKLVFilter::startIndividualItem(key, length);
    }
    void endIndividualItem(KLVKey const& key) override
    {
        leave();
        DullKLVFilter::endIndividualItem(key);
    }
    bool startLabel(KLVKey const& key) override
    {
        // A label is a bare key without length or value, so just the key is charged.
        enter(0, false);
        return DullKLVFilter::startLabel(key);
    }
    void endLabel(KLVKey const& key) override
    {
        leave();
        DullKLVFilter::endLabel(key);
    }
    bool startUniversalSet(KLVKey const& key, unsigned long long length) override
    {
        enter(length, true);
        return DullKLVFilter::startUniversalSet(key, length);
    }
    void endUniversalSet(KLVKey const& key) override
    {
        leave();
        DullKLVFilter::endUniversalSet(key);
    }
    bool startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType tagType,
                       klvutil::LengthType lengthType) override
    {
        enter(length, true);
        return DullKLVFilter::startLocalSet(key, length, tagType, lengthType);
    }
    void endLocalSet(KLVKey const& key) override
    {
        leave();
        DullKLVFilter::endLocalSet(key);
    }
    bool startFixedLengthPack(KLVKey const& key, unsigned long long length) override
    {
        enter(length, true);
        return DullKLVFilter::startFixedLengthPack(key, length);
    }
    void endFixedLengthPack(KLVKey const& key) override
    {
        leave();
        DullKLVFilter::endFixedLengthPack(key);
    }
    bool startVariableLengthPack(KLVKey const& key, unsigned long long length,
                                 klvutil::LengthType lengthType) override
    {
        enter(length, true);
        return DullKLVFilter::startVariableLengthPack(key, length, lengthType);
    }
    void endVariableLengthPack(KLVKey const& key) override
    {
        leave();
        DullKLVFilter::endVariableLengthPack(key);
    }
    bool startWrapper(KLVKey const& key, unsigned long long length, bool dataEmbedded) override
    {
        enter(length, true);
        return DullKLVFilter::startWrapper(key, length, dataEmbedded);
    }
    void endWrapper(KLVKey const& key) override
    {
        leave();
        DullKLVFilter::endWrapper(key);
    }

private:
    // Charges a top-level item in full when it starts. Nested items are already covered by the
    // length of their parent and are not charged. With room 100, 60 bytes written and a four-byte
    // length field, 40 are left and the header takes 20, so a length of 20 fits and 21 is refused.
    void enter(unsigned long long length, bool hasLength)
    {
        if (depth_++ != 0)
            return;
        unsigned long long const left = room_ - written_;
        unsigned long long const header = KLVKey::SIZE + (hasLength ? klvutil::getBERLengthFieldOctets(form_) : 0);
        // The header is compared first so that the subtraction cannot wrap, and the sum of header
        // and length is not formed until both are known to fit.
        bool const fits = !refused_ && header <= left && length <= left - header;
        // The hook has to run before the check throws, so that the area is restored by the time
        // the caller sees the error.
        if (!fits)
            refuse();
        util::assertion_check(fits, "achievable padded length");
        written_ += header + length;
    }
    void leave()
    {
        if (depth_ > 0)
            --depth_;
    }

    unsigned long long room_ = 0;
    // Stays at or below room_, since an item is added just after it was found to fit; the
    // subtraction in enter relies on this.
    unsigned long long written_ = 0;
    unsigned depth_ = 0;
    unsigned char form_ = 0x80;
    bool refused_ = false;
    std::function<void()> onRefusal_;
};

// Holds back fill items: the last of a run passes on only before the next set, pack, label or
// wrapper; one still held at the end of the stream is dropped.
class TrailingFillItemFilter : public DullKLVFilter {
public:
    explicit TrailingFillItemFilter(KLVHandler& next) : DullKLVFilter(next) {}

    void startStream(bool exact) override
    {
        // Forgets a fill item still held from an earlier stream, which would otherwise turn up in
        // front of the first set of this one.
        pendingLength_ = 0;
        swallowing_ = false;
        DullKLVFilter::startStream(exact);
    }
    bool startIndividualItem(KLVKey const& key, unsigned long long length) override
    {
        // Remembers key and length and declines the value. A later fill item overwrites the one
        // held, so fills of 100 and 50 bytes before a set come out as a single one of 50.
        if (key == FILL_ITEM) {
            pendingKey_ = key;
            pendingLength_ = length;
            swallowing_ = true;
            return false;
        }
        return DullKLVFilter::startIndividualItem(key, length);
    }
    void endIndividualItem(KLVKey const& key) override
    {
        // Tells the end of a held fill item, whose start was not passed on, from the end of an
        // item the next handler knows about.
        if (swallowing_) {
            swallowing_ = false;
            return;
        }
        DullKLVFilter::endIndividualItem(key);
    }
    bool startLabel(KLVKey const& key) override
    {
        // The held fill item has to go out first to keep its place in front of the new item. The
        // same holds for the sets, packs and wrappers below.
        writeKLVFillItem();
        return DullKLVFilter::startLabel(key);
    }
    bool startUniversalSet(KLVKey const& key, unsigned long long length) override
    {
        writeKLVFillItem();
        return DullKLVFilter::startUniversalSet(key, length);
    }
    bool startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType tagType,
                       klvutil::LengthType lengthType) override
    {
        writeKLVFillItem();
        return DullKLVFilter::startLocalSet(key, length, tagType, lengthType);
    }
    bool startFixedLengthPack(KLVKey const& key, unsigned long long length) override
    {
        writeKLVFillItem();
        return DullKLVFilter::startFixedLengthPack(key, length);
    }
    bool startVariableLengthPack(KLVKey const& key, unsigned long long length,
                                 klvutil::LengthType lengthType) override
    {
        writeKLVFillItem();
        return DullKLVFilter::startVariableLengthPack(key, length, lengthType);
    }
    bool startVariableLengthItem(unsigned long long length) override
    {
        writeKLVFillItem();
        return DullKLVFilter::startVariableLengthItem(length);
    }
    bool startWrapper(KLVKey const& key, unsigned long long length, bool dataEmbedded) override
    {
        writeKLVFillItem();
        return DullKLVFilter::startWrapper(key, length, dataEmbedded);
    }

    // Passes the held fill item on with a zero value.
    virtual void writeKLVFillItem()
    {
        // A length of 0 means that nothing is held, so an empty fill item is dropped as well.
        if (pendingLength_ == 0)
            return;
        unsigned long long const length = pendingLength_;
        // Cleared before the calls below, so the item is not sent again if one of them throws.
        pendingLength_ = 0;
        KLVHandler& next = getKLVHandler();
        if (next.startIndividualItem(pendingKey_, length)) {
            static unsigned char const zeros[FILL_PIECE] = {};
            for (unsigned long long left = length; left > 0;) {
                // A length of 10000 goes out as 4096, 4096 and 1808 bytes.
                unsigned long long const piece = std::min(left, FILL_PIECE);
                next.value(zeros, piece);
                left -= piece;
            }
        }
        next.endIndividualItem(pendingKey_);
    }

private:
    KLVKey pendingKey_;
    unsigned long long pendingLength_ = 0;
    bool swallowing_ = false;
};

// An area may open with a fill item in front of its first real item, so that key is accepted too.
bool isStartOf(KLVKey const& key, KLVKey const& expected) { return key == expected || key == FILL_ITEM; }

// Reads the 16 bytes at the position and puts both sides of the stream back there.
KLVKey keyAt(std::iostream& io, std::uint64_t position)
{
    mxfrandom::clearEndOfFile(io);
    mxfrandom::seekTo(io, position);
    util::assertion_check(!io.fail(), "successful seekg()");
    unsigned char octets[KLVKey::SIZE];
    io.read(reinterpret_cast<char*>(octets), sizeof octets);
    parse_check(!io.fail(), E_IOS_FAILURE, "unsuccessful read()");
    util::assertion_check(!io.fail(), "successful read()");
    // The read side now stands just behind the key. writePartition relies on this to read the
    // length field next, while the seek helpers move back to the start themselves.
    return KLVKey(octets);
}

// The essence rewriter names its checks "seek ok" and "write ok".
void seekBoth(std::iostream& io, std::uint64_t position, char const* condition = "successful seekg()")
{
    mxfrandom::clearEndOfFile(io);
    mxfrandom::seekTo(io, position);
    // A string stream keeps separate read and write positions, so both are set. The write side is
    // left alone when the first seek has failed.
    if (!io.fail())
        io.seekp(static_cast<std::streamoff>(position), std::ios_base::beg);
    util::assertion_check(!io.fail(), condition);
}

// Clips to the largest value, so that damaged offsets do not wrap round to a small position that
// looks valid.
std::uint64_t add(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}

// With no run-in, a partition at 1000 and a pack of 124 bytes, the metadata starts at 1124.
std::uint64_t metadataOffset(Entry const& entry, unsigned long long runIn)
{
    return add(add(runIn, entry.value.thisPartition), entry.packLength);
}

// The index segments follow the metadata: if that starts at 1124 and takes 4096 bytes, they start
// at 5220.
std::uint64_t indexOffset(Entry const& entry, unsigned long long runIn)
{
    return add(metadataOffset(entry, runIn), entry.value.headerByteCount);
}

void writeBlock(std::iostream& io, char const* data, unsigned long long size,
                char const* condition = "successful write()")
{
    // Flushing pushes the bytes out at once, so a failed write shows in the stream state that is
    // checked next.
    io.write(data, static_cast<std::streamsize>(size));
    io.flush();
    util::assertion_check(!io.fail(), condition);
}

// One area rewrite: writers over the file and over a memory buffer, a monitor counting what is
// written and a guard in front of it keeping the content inside the area.
class AreaWriter {
public:
    // Content passes the guard first, then the monitor, then a writer. The monitor begins on the
    // file writer, and start switches it between file and buffer.
    explicit AreaWriter(std::iostream& io) : io_(io), fileWriter_(io), bufferWriter_(buffer_), monitor_(fileWriter_)
    {
        guard_.setKLVHandler(monitor_);
    }

    // In place the monitor writes to the file, which stands at the area, and the area's old bytes
    // are kept so that a refusal can put them back; otherwise it writes to the emptied buffer.
    void start(bool inPlace, unsigned long long room)
    {
        saved_.clear();
        if (inPlace) {
            // Saving reads from the current position, so the caller must have sought to the area
            // beforehand. It has to happen before the first byte is overwritten.
            save(room);
            monitor_.setKLVHandler(fileWriter_);
            guard_.reset(room, [this] { restore(); });
        } else {
            // The fill item key mode is kept per stream, so it is copied for the buffered block to
            // be coded just as a direct write would be.
            setKLVFillItemKeyMode(buffer_, getKLVFillItemKeyMode(io_));
            buffer_.str(std::string());
            buffer_.clear();
            monitor_.setKLVHandler(bufferWriter_);
            guard_.reset(room, nullptr);
        }
        // Counting restarts at 0, because finish compares the count with the size of the area.
        monitor_.reset();
    }
    // Checks the count ("correct headerByteCount" or the index twin) and writes a buffered block.
    template <typename Seek>
    void finish(bool inPlace, unsigned long long room, char const* condition, Seek&& seek,
                char const* writeCondition = "successful write()")
    {
        // In place the bytes are already in the file, so just the count and the stream state
        // remain to be checked.
        if (inPlace) {
            util::assertion_check(written() == room, condition);
            io_.flush();
            util::assertion_check(!io_.fail(), writeCondition);
            return;
        }
        std::string const block = buffer_.str();
        // The size is checked before the seek and the write, so a block of the wrong size leaves
        // the file untouched.
        util::assertion_check(block.size() == room, condition);
        seek();
        writeBlock(io_, block.data(), block.size(), writeCondition);
    }

    // After a failure: in place the area's old bytes go back, and nothing more is written.
    void refuse() { guard_.refuse(); }

    KLVHandler& head() { return guard_; }
    Locator const& locator() const { return monitor_.getLocator(); }

private:
    // Reads up to room bytes from the area start, growing with what the file holds.
    void save(unsigned long long room)
    {
        areaStart_ = static_cast<std::uint64_t>(std::streamoff(io_.tellg()));
        char piece[65536];
        // A room of 100000 is read as 65536 and 34464 bytes. If the file ends earlier, the short
        // read leaves the stream not good and the loop ends with what was there.
        for (unsigned long long left = room; left > 0 && io_.good();) {
            auto const step = static_cast<std::streamsize>(std::min<unsigned long long>(left, sizeof piece));
            io_.read(piece, step);
            saved_.insert(saved_.end(), piece, piece + io_.gcount());
            left -= static_cast<unsigned long long>(io_.gcount());
        }
        // A short read leaves error flags behind that would make the seek and the coming writes
        // fail.
        io_.clear();
        seekBoth(io_, areaStart_);
    }
    // Puts the old bytes back after a refusal; the next write would not fit anyway.
    void restore()
    {
        // Pending output is pushed out first and the error flags cleared, since the seek and the
        // write would do nothing on a failed stream.
        io_.flush();
        io_.clear();
        seekBoth(io_, areaStart_);
        io_.write(saved_.data(), static_cast<std::streamsize>(saved_.size()));
        io_.flush();
    }

    unsigned long long written() const { return static_cast<unsigned long long>(std::streamoff(monitor_.getLocator().streampos())); }

    std::iostream& io_;
    // Members are built in the order of declaration: the buffer has to stand before its writer,
    // and the file writer before the monitor that refers to it.
    std::stringstream buffer_;
    GenericKLVWriter fileWriter_;
    GenericKLVWriter bufferWriter_;
    KLVMonitor monitor_;
    RoomGuard guard_;
    std::vector<char> saved_;
    std::uint64_t areaStart_ = 0;
};

// Returns a reference into the entry list. The rewriters keep its address after binding, so the
// list must not grow or shrink while they use it.
Entry& partitionOf(MXFPartitionIndex& partitions, MXFIndexCalculator const& calculator, unsigned int partition)
{
    util::assertion_check(!partitions.entries.empty() && partitions.runIn != -1, "has partitions");
    util::assertion_check(partition < partitions.entries.size(), "valid partition index");
    util::assertion_check(calculator.hasPartitions(), "partitions set");
    return partitions.entries[partition];
}

} // namespace

// Acts just on the start of a partition: the pack is overwritten in the file, then the entry in
// memory is brought into line. The other structure events need no work, since a rewrite does not
// move anything.
class MXFRewriter::MXFStructureRewriter : public MXFStructureHandler {
public:
    explicit MXFStructureRewriter(MXFRewriter& owner) : owner_(owner) {}

    void runIn(unsigned long long) override {}
    void startStream() override {}
    void endStream(bool) override {}
    void endPartition(KLVKey const&) override {}
    void randomIndex(MXFRandomIndex const&) override {}
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packLength) override
    {
        std::vector<Entry>& entries = owner_.partitions_.entries;
        // The binary search relies on entries sorted by rising byteOffset. With offsets 0, 1000
        // and 5000, a value of 1000 is found, while 1200 lands on 5000 and fails the check: a
        // partition can be replaced but not added or moved.
        auto const found = std::lower_bound(entries.begin(), entries.end(), value.thisPartition,
                                            [](Entry const& e, std::uint64_t offset) { return e.byteOffset < offset; });
        util::assertion_check(found != entries.end() && found->byteOffset == value.thisPartition, "partition exists");
        // A separate entry is written first. If the write throws, the list in memory still holds
        // the old pack.
        Entry entry{key, value.thisPartition, value, packLength};
        writePartition(*owner_.io_, entry, static_cast<unsigned long long>(owner_.partitions_.runIn));
        found->key = key;
        found->value = value;
        found->packLength = packLength;
        // The calculator is handed the changed entries again so that its later lookups go by them.
        owner_.calculator_.setPartitions(owner_.partitions_);
    }

private:
    MXFRewriter& owner_;
};

// Rewrites the header metadata of the bound partition. Items pass the trailing fill filter, then
// this padder, then the guard, monitor and writer of the area. A partition must be bound before
// the stream starts, and the total must come to exactly its headerByteCount.
class MXFRewriter::MXFMetadataRewriter : public KLVStreamPadder {
public:
    MXFMetadataRewriter(MXFRewriter& owner, std::iostream& io) : owner_(owner), io_(io), area_(io), trailingFill_(*this)
    {
        setKLVHandler(area_.head());
    }

    // Keeps the address of the entry and not a copy, so values changed by a partition rewrite in
    // the meantime are seen when the stream starts.
    void bind(Entry const& entry, bool inPlace)
    {
        entry_ = &entry;
        inPlace_ = inPlace;
    }

    // The rewriter positions its content itself.
    void setLocator(Locator const&) override {}
    void startStream(bool exact) override
    {
        util::assertion_check(entry_ != nullptr, "has partitions");
        unsigned long long const room = entry_->value.headerByteCount;
        // In place the file must stand at the area before it is started, because the old bytes are
        // saved from there. A buffered rewrite seeks when it finishes.
        if (inPlace_)
            seekToMetadataOffset(io_, *entry_, runIn());
        area_.start(inPlace_, room);
        setFill(KLVFiller::PAD, entry_->value.kagSize, room);
        // Calls the base class directly, because the override in this class ignores locators. The
        // padding has to be measured by what is written into the area, not by the position in the
        // source.
        KLVFiller::setLocator(area_.locator());
        KLVStreamPadder::startStream(exact);
    }
    void endStream(bool stopped) override
    {
        if (stopped) {
            // An interrupted stream is closed without padding; the area keeps what was written.
            setFill(KLVFiller::ALIGN, 0, 0);
            KLVStreamPadder::endStream(true);
            // Returning here skips the final check and write, so an interrupted buffered rewrite
            // leaves the file as it was.
            return;
        }
        // Closing the stream adds the padding and can fail when the remaining gap cannot be
        // filled. Refusing then puts the old bytes back if the rewrite was in place.
        try {
            KLVStreamPadder::endStream(false);
        } catch (...) {
            area_.refuse();
            throw;
        }
        area_.finish(inPlace_, entry_->value.headerByteCount, "correct headerByteCount",
                     [&] { seekToMetadataOffset(io_, *entry_, runIn()); });
    }
    // Hands out the filter and not the padder. A fill item that closes the source metadata is
    // thereby dropped, and the padder adds one that suits the room here.
    virtual KLVHandler& getMetadataHandler() { return trailingFill_; }

private:
    unsigned long long runIn() const { return static_cast<unsigned long long>(owner_.partitions_.runIn); }

    MXFRewriter& owner_;
    Entry const* entry_ = nullptr;
    bool inPlace_ = false;
    std::iostream& io_;
    AreaWriter area_;
    TrailingFillItemFilter trailingFill_;
};

// Rewrites the index segments of the bound partition in the same way as the metadata: the coder
// turns segments into KLV items, which pass the padder, guard, monitor and writer. The result must
// fill indexByteCount exactly.
class MXFRewriter::MXFIndexRewriter : public MXFIndexHandler {
public:
    MXFIndexRewriter(MXFRewriter& owner, std::iostream& io) : owner_(owner), io_(io), area_(io), coder_(padder_)
    {
        padder_.setKLVHandler(area_.head());
    }

    void bind(Entry const& entry, bool inPlace)
    {
        entry_ = &entry;
        inPlace_ = inPlace;
    }
    void setSegmentAlignment(unsigned int alignment) { coder_.setSegmentAlignment(alignment); }

    void startIndex() override
    {
        util::assertion_check(entry_ != nullptr, "has partitions");
        unsigned long long const room = entry_->value.indexByteCount;
        // As with metadata, the seek must come before the area start, which saves the old bytes
        // from the current position.
        if (inPlace_)
            seekToIndexOffset(io_, *entry_, runIn());
        area_.start(inPlace_, room);
        padder_.setFill(KLVFiller::PAD, entry_->value.kagSize, room);
        coder_.startIndex();
    }
    void handle(MXFIndexTableSegment const& segment) override { coder_.handle(segment); }
    void endIndex() override
    {
        try {
            coder_.endIndex();
        } catch (...) {
            // A failure while closing restores the old index when writing in place; in a buffered
            // rewrite nothing has reached the file yet.
            area_.refuse();
            throw;
        }
        area_.finish(inPlace_, entry_->value.indexByteCount, "correct indexByteCount",
                     [&] { seekToIndexOffset(io_, *entry_, runIn()); });
    }

private:
    unsigned long long runIn() const { return static_cast<unsigned long long>(owner_.partitions_.runIn); }

    MXFRewriter& owner_;
    Entry const* entry_ = nullptr;
    bool inPlace_ = false;
    std::iostream& io_;
    AreaWriter area_;
    KLVStreamPadder padder_;
    MXFIndexCoder coder_;
};


namespace {

// Offset of the current item's key from the edit unit start: the monitor stands after its key and
// length field.
std::uint64_t keyOffset(KLVMonitor const& monitor)
{
    // With the monitor at 1020 after a length field of 4 octets, the key began at 1000.
    return static_cast<std::uint64_t>(std::streamoff(monitor.getLocator().streampos())) - monitor.getBERLengthOctets()
        - KLVKey::SIZE;
}

std::uint64_t positionOf(KLVMonitor const& monitor)
{
    return static_cast<std::uint64_t>(std::streamoff(monitor.getLocator().streampos()));
}

// The form of a length field of that many octets.
unsigned char formOf(unsigned octets) { return octets == 1 ? 0x01 : static_cast<unsigned char>(0x80 + octets - 1); }

unsigned lengthOctetsOf(unsigned char form) { return klvutil::getBERLengthFieldOctets(form); }

struct OldPart {
    // Counted from the start of the edit unit, not of the file.
    std::uint64_t offset;
    std::uint64_t length; // value length of an element, total length of a system part or fill item
};

struct OldElement {
    std::uint64_t offset;
    std::uint64_t length;
    unsigned char form;
};

// Records where each fill item of the old edit unit lies.
class KLVFillItemOffsetGrabber : public DullKLVFilter {
public:
    KLVFillItemOffsetGrabber(KLVMonitor& monitor, std::vector<OldPart>& fills)
        : DullKLVFilter(monitor), monitor_(monitor), fills_(fills)
    {
    }

    bool startIndividualItem(KLVKey const& key, unsigned long long length) override
    {
        // Passing the item on first lets the monitor count key and length field, which keyOffset
        // depends on.
        bool const result = DullKLVFilter::startIndividualItem(key, length);
        if (key == FILL_ITEM)
            fills_.push_back({keyOffset(monitor_), length + monitor_.getBERLengthOctets() + KLVKey::SIZE});
        return result;
    }

private:
    KLVMonitor const& monitor_;
    std::vector<OldPart>& fills_;
};

// Records where each part of the old system item lies.
class MXFGCSystemOffsetGrabber : public MXFGCSystemHandler, public DullKLVFilter {
public:
    MXFGCSystemOffsetGrabber(KLVMonitor const& monitor, std::vector<OldPart>& parts, bool const& stop)
        : monitor_(monitor), parts_(parts), stop_(stop)
    {
    }

    bool wantsSystem(KLVKey const&) override
    {
        // Once the flag is up the first edit unit is over, so a part that still arrives belongs to
        // the next one and must not be recorded.
        if (!stop_)
            start_ = keyOffset(monitor_);
        // The part has to be asked for, since its delivery is what marks its end in record().
        return true;
    }
    void systemLocalSet(KLVKey const&, std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const&) override
    {
        record();
    }
    void systemFixedLengthPack(KLVKey const&, std::vector<unsigned char> const&) override { record(); }
    void systemVariableLengthPack(KLVKey const&, std::vector<std::vector<unsigned char>> const&) override { record(); }

private:
    void record()
    {
        // The monitor now stands behind the value, so the difference is the full length of key,
        // length field and value.
        if (!stop_)
            parts_.push_back({start_, positionOf(monitor_) - start_});
    }

    KLVMonitor const& monitor_;
    std::vector<OldPart>& parts_;
    std::uint64_t start_ = 0;
    bool const& stop_;
};

using ElementTable = std::map<KLVKey, OldElement>;

// Records where each essence element of the old edit unit lies; values are not read.
class MXFGCKeyOffetGrabber : public MXFGCEssenceHandler {
public:
    MXFGCKeyOffetGrabber(KLVMonitor const& monitor, ElementTable& elements, bool const& stop)
        : monitor_(monitor), elements_(elements), stop_(stop)
    {
    }

    void changeBERLengthForm(unsigned char) override {}
    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*&) override
    {
        if (stop_)
            return false;
        // The old form is kept so that a new element can be coded with a length field of the same
        // size.
        OldElement const element{keyOffset(monitor_), length, formOf(monitor_.getBERLengthOctets())};
        bool const added = elements_.emplace(key, element).second;
        // New elements are matched to old ones by key alone, so two elements with one key in an
        // edit unit could not be told apart.
        util::assertion_check(added, "unique essence keys");
        return false;
    }
    void pictureElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
    void soundElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
    void dataElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
    void compoundElement(KLVKey const&, unsigned char const*, unsigned long long) override {}

private:
    KLVMonitor const& monitor_;
    ElementTable& elements_;
    bool const& stop_;
};

// Raises the stop flag at the end of the first edit unit.
class EndEditUnitThrower : public MXFGCStructureHandler {
public:
    explicit EndEditUnitThrower(bool& stop) : stop_(stop) {}

    void startEssence(unsigned long long) override {}
    void endEssence() override {}
    void startEditUnit() override {}
    // The reader was given the same flag, so the survey ends here and does not run through the
    // rest of the essence.
    void endEditUnit() override { stop_ = true; }
    void startSlice() override {}
    void endSlice() override {}
    void startCBEDelta(unsigned long long) override {}
    void endCBEDelta() override {}
    void startVBEDelta(unsigned long long) override {}
    void endVBEDelta() override {}

private:
    bool& stop_;
};

// The total length of a fill item starting exactly at the offset, or 0.
std::uint64_t fillAt(std::vector<OldPart> const& fills, std::uint64_t offset)
{
    // Just a fill item that starts right at the offset counts. A gap means that it does not belong
    // to the item before, and the result is 0.
    for (OldPart const& fill : fills)
        if (fill.offset == offset)
            return fill.length;
    return 0;
}

} // namespace

// Replaces the content of existing edit units without moving anything. Starting an edit unit
// locates it through the index and surveys its old layout. System parts are gathered into the old
// system item's room, and each element goes to the place of the old element with the same key.
// Ending the edit unit completes the system item and moves on to the next one.
class MXFRewriter::MXFEssenceRewriter : public MXFGCStructureHandler,
                                        public MXFGCSystemHandler,
                                        public MXFGCEssenceHandler {
public:
    MXFEssenceRewriter(MXFRewriter& owner, std::iostream& io) : owner_(owner), io_(io), systemArea_(io)
    {
        systemFiller_.setKLVHandler(systemArea_.head());
    }

    void startEssence(unsigned long long) override {}
    void endEssence() override {}
    void startSlice() override {}
    void endSlice() override {}
    void startCBEDelta(unsigned long long) override {}
    void endCBEDelta() override {}
    void startVBEDelta(unsigned long long) override {}
    void endVBEDelta() override {}

    void startEditUnit() override
    {
        util::assertion_check(!inEditUnit_, "not in edit unit");
        // The body stream chosen here is kept, so the edit units that follow stay in it until
        // setEditUnit is called again.
        if (bodySID_ == 0)
            bodySID_ = MXFRandomReader::getFirstBodySID(owner_.partitions_);
        MXFIndexCalculator const& calculator = owner_.calculator_;
        std::int64_t const streamOffset = calculator.getStreamOffset(bodySID_, editUnit_);
        util::assertion_check(calculator.hasPartitions(), "partitions set");
        auto const offset = static_cast<std::uint64_t>(streamOffset);
        position_ = MXFIndexCalculator::getFileOffset(owner_.partitions_, calculator.findPartition(bodySID_, offset),
                                                      offset);
        // Here this value means that no form was asked for, and checkWriteEssence then uses the
        // old element's form.
        form_ = 0x80;
        elements_.clear();
        fills_.clear();
        systemStarted_ = false;
        // The edit unit counts as open only after the survey, so a survey that throws leaves the
        // rewriter ready for another setEditUnit.
        survey();
        inEditUnit_ = true;
    }
    void endEditUnit() override
    {
        util::assertion_check(inEditUnit_, "in edit unit");
        // Cleared before the write, so a failure there does not leave the edit unit open.
        inEditUnit_ = false;
        // Writes the system item of an edit unit in which no element arrived to trigger it.
        writeSystemItem();
        // Consecutive edit units can be rewritten without a new call to setEditUnit.
        ++editUnit_;
        util::assertion_check(io_.good(), "write ok");
    }

    bool wantsSystem(KLVKey const&) override
    {
        util::assertion_check(inEditUnit_, "in edit unit");
        // A system item can just replace an old one, since there is no room to insert one.
        util::assertion_check(systemRoom_ != 0, "system item exists");
        return true;
    }
    void systemLocalSet(KLVKey const& key,
                        std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) override
    {
        startSystemPart();
        KLVCoder::codeLocalSet(systemFiller_, key, items, BER_FORM);
    }
    void systemFixedLengthPack(KLVKey const& key, std::vector<unsigned char> const& value) override
    {
        startSystemPart();
        KLVCoder::codeFixedLengthPack(systemFiller_, key, value, BER_FORM);
    }
    void systemVariableLengthPack(KLVKey const& key, std::vector<std::vector<unsigned char>> const& values) override
    {
        startSystemPart();
        KLVCoder::codeVariableLengthPack(systemFiller_, key, values, BER_FORM);
    }

    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*&) override
    {
        util::assertion_check(inEditUnit_, "in edit unit");
        // The first element closes the system item. This has to happen before the stream is moved
        // to an element's place.
        writeSystemItem();
        // The check is made early so that an element that does not fit is refused before its value
        // is handed over. The place it returns is worked out again when writing.
        static_cast<void>(checkWriteEssence(key, length));
        return true;
    }
    void pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override
    {
        writeEssence(key, data, length);
    }
    void soundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override
    {
        writeEssence(key, data, length);
    }
    void dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override
    {
        writeEssence(key, data, length);
    }
    void compoundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override
    {
        writeEssence(key, data, length);
    }
    void changeBERLengthForm(unsigned char form) override { form_ = form; }

    // Allowed between edit units only, since the surveyed layout belongs to the one that is open.
    // A bodySID of 0 picks the first body stream when the edit unit starts.
    virtual void setEditUnit(unsigned int bodySID, long long editUnit, bool inPlace)
    {
        util::assertion_check(!inEditUnit_, "not in edit unit");
        bodySID_ = bodySID;
        editUnit_ = editUnit;
        inPlace_ = inPlace;
    }

private:
    struct Room {
        std::uint64_t offset;
        std::uint64_t room;
        unsigned char form;
    };

    // Reads the old edit unit's keys and lengths, stopping at its end.
    void survey()
    {
        bool stop = false;
        std::vector<OldPart> systemParts;
        // A fresh monitor counts from 0, which makes the recorded offsets relative to the start of
        // the edit unit.
        KLVMonitor monitor;
        MXFGCSystemOffsetGrabber system(monitor, systemParts, stop);
        KLVFillItemOffsetGrabber fills(monitor, fills_);
        system.setKLVHandler(fills);
        EndEditUnitThrower structure(stop);
        MXFGCKeyOffetGrabber essence(monitor, elements_, stop);
        std::unique_ptr<MXFGCSplitter> splitter = owner_.createMXFGCSplitter();
        splitter->setStructureHandler(structure);
        splitter->setSystemHandler(system);
        splitter->setEssenceHandler(essence);
        monitor.setKLVHandler(*splitter);

        mxfrandom::clearEndOfFile(io_);
        mxfrandom::seekTo(io_, position_);
        // The reader feeds the system grabber as a filter, which passes on to the fill grabber,
        // the monitor and the splitter. The splitter then calls the grabbers back as handlers
        // while the monitor stands at the item concerned.
        GenericKLVReader reader(system);
        try {
            reader.parse(io_, io_.good() ? io_.tellg() : std::streampos(-1), std::streampos(-1), stop);
        } catch (...) {
            io_.clear();
            throw;
        }
        // The last edit unit may be read up to the end of the file, and the flags left by that
        // would block the writes that follow.
        io_.clear();

        systemRoom_ = 0;
        if (!systemParts.empty()) {
            // The new system item is written from the first byte of the edit unit, so the old one
            // must begin there.
            util::assertion_check(systemParts.front().offset == 0, "system item at start of edit unit");
            std::uint64_t const end = systemParts.back().offset + systemParts.back().length;
            // Parts at 0 with 77 bytes and at 77 with 30 bytes end at 107; a fill item of 405
            // bytes at 107 brings the room to 512.
            systemRoom_ = end + fillAt(fills_, end);
        }
    }

    void startSystemPart()
    {
        util::assertion_check(inEditUnit_, "in edit unit");
        if (systemStarted_)
            return;
        // The area start saves the old bytes from the current position when writing in place, so
        // the seek comes first.
        seekBoth(io_, position_, "seek ok");
        systemArea_.start(inPlace_, systemRoom_);
        systemFiller_.setFill(KLVFiller::PAD, 0, systemRoom_);
        systemFiller_.setLocator(systemArea_.locator());
        systemFiller_.startStream(true);
        systemFiller_.changeBERLengthForm(BER_FORM);
        // One filled item spans all parts, so padding is added once behind the last part and not
        // after each.
        systemFiller_.startFilledItem();
        systemStarted_ = true;
    }

    void writeSystemItem()
    {
        // Does nothing when no system item is open, so both the element path and the end of the
        // edit unit can call it.
        if (!systemStarted_)
            return;
        // Cleared first, so a system item that failed is not closed a second time when the edit
        // unit ends.
        systemStarted_ = false;
        try {
            systemFiller_.endFilledItem();
        } catch (...) {
            systemArea_.refuse();
            throw;
        }
        systemFiller_.endStream(false);
        systemArea_.finish(
            inPlace_, systemRoom_, "achievable padded length", [&] { seekBoth(io_, position_, "seek ok"); }, "write ok");
    }

    // The element's place and room; refuses an element that does not fill its room exactly or
    // with a fill item, or whose length its form cannot hold.
    Room checkWriteEssence(KLVKey const& key, unsigned long long length) const
    {
        util::assertion_check(inEditUnit_, "in edit unit");
        auto const found = elements_.find(key);
        util::assertion_check(found != elements_.end(), "track exists");
        OldElement const& old = found->second;
        std::uint64_t const oldEnd = old.offset + KLVKey::SIZE + lengthOctetsOf(old.form) + old.length;
        // An old value of 1000 bytes with 4 length octets takes 1020 bytes, and a fill item of
        // 1028 right behind it raises the room to 2048.
        std::uint64_t const room = oldEnd - old.offset + fillAt(fills_, oldEnd);
        unsigned char const form = form_ == 0x80 ? old.form : form_;
        unsigned const octets = lengthOctetsOf(form);
        util::assertion_check(octets >= 8 || length < (1ULL << (form == 0x01 ? 7 : 8 * octets)), "valid BER length form");
        // The length is compared with the room first so that the subtraction cannot wrap.
        bool const fits = length <= room && KLVKey::SIZE + octets <= room - length;
        util::assertion_check(fits, "achievable padded length");
        std::uint64_t const need = KLVKey::SIZE + octets + length;
        // What is left over must be nothing or enough for a fill item, whose key and four-byte
        // length take 20 bytes. In a room of 2048 with 4 length octets, a length of 2028 fits
        // exactly, 2008 leaves 20 and passes, and 2010 leaves 18 and is refused.
        util::assertion_check(room == need || room - need >= KLVKey::SIZE + 4, "achievable padded length");
        return {old.offset, room, form};
    }

    void writeEssence(KLVKey const& key, unsigned char const* data, unsigned long long length)
    {
        util::assertion_check(inEditUnit_, "in edit unit");
        writeSystemItem();
        Room const room = checkWriteEssence(key, length);
        // A splitter hands over an element it could not read as a length without data.
        util::assertion_check(data != nullptr || length == 0, "has essence data");
        seekBoth(io_, position_ + room.offset, "seek ok");
        GenericKLVWriter writer(io_);
        // The new monitor counts from the element's own key, so the padding is measured against
        // the room of this element alone.
        KLVMonitor monitor(writer);
        KLVFiller filler(monitor);
        filler.setFill(KLVFiller::PAD, 0, room.room);
        filler.setLocator(monitor.getLocator());
        filler.startStream(true);
        filler.startFilledItem();
        filler.changeBERLengthForm(room.form);
        // An empty element may come without data, so its value call is left out.
        if (filler.startFixedLengthPack(key, length) && length != 0)
            filler.value(data, length);
        filler.endFixedLengthPack(key);
        // The fill item is coded with four length bytes whatever form the element used, which is
        // what the minimum of 20 bytes in checkWriteEssence assumes.
        filler.changeBERLengthForm(BER_FORM);
        filler.endFilledItem();
        filler.endStream(false);
        io_.flush();
        util::assertion_check(!io_.fail(), "write ok");
    }

    MXFRewriter& owner_;
    std::iostream& io_;
    std::uint64_t position_ = 0;
    std::uint32_t bodySID_ = 0;
    long long editUnit_ = 0;
    // Concerns the system item only; elements are written straight to the file either way.
    bool inPlace_ = false;
    ElementTable elements_;
    AreaWriter systemArea_;
    KLVFiller systemFiller_;
    std::vector<OldPart> fills_;
    // Covers the old system parts and the fill item right behind them; 0 means that the edit unit
    // has no system item.
    std::uint64_t systemRoom_ = 0;
    unsigned char form_ = 0x80;
    bool inEditUnit_ = false;
    bool systemStarted_ = false;
};

// The four rewriters receive this object while it is still being built. That works because their
// constructors just store the reference and do not use it.
MXFRewriter::MXFRewriter(std::iostream& io)
    : calculator_(partitions_, segments_, true), io_(&io), structureRewriter_(std::make_unique<MXFStructureRewriter>(*this)),
      metadataRewriter_(std::make_unique<MXFMetadataRewriter>(*this, io)),
      indexRewriter_(std::make_unique<MXFIndexRewriter>(*this, io)),
      essenceRewriter_(std::make_unique<MXFEssenceRewriter>(*this, io))
{
}

// Defined here because the nested rewriter classes are complete only in this file, and destroying
// them through their owning pointers needs the full types.
MXFRewriter::~MXFRewriter() = default;

MXFIndexCalculator::InitializingStructureHandler& MXFRewriter::getInitializingStructureHandler()
{
    // Created on first request and kept, so repeated calls return the same handler, which works on
    // this object's own partitions and calculator.
    if (!initializingStructureHandler_)
        initializingStructureHandler_ =
            std::make_unique<MXFIndexCalculator::InitializingStructureHandler>(partitions_, &calculator_);
    return *initializingStructureHandler_;
}

MXFIndexCalculator::InitializingIndexHandler& MXFRewriter::getInitializingIndexHandler()
{
    if (!initializingIndexHandler_)
        initializingIndexHandler_ = std::make_unique<MXFIndexCalculator::InitializingIndexHandler>(segments_, &calculator_);
    return *initializingIndexHandler_;
}

MXFStructureHandler& MXFRewriter::getStructureHandler() { return *structureRewriter_; }

KLVHandler& MXFRewriter::getMetadataHandler() { return metadataRewriter_->getMetadataHandler(); }

// Chooses the partition that the next metadata stream replaces, and refuses one without header
// metadata, as there would be no area to write into. The choice holds until the next call.
void MXFRewriter::setMetadataPartition(unsigned int partition, bool inPlace)
{
    Entry const& entry = partitionOf(partitions_, calculator_, partition);
    util::assertion_check(entry.value.headerByteCount != 0, "has space for metadata");
    metadataRewriter_->bind(entry, inPlace);
}

MXFIndexHandler& MXFRewriter::getIndexHandler() { return *indexRewriter_; }

// Works like the metadata choice, but needs a partition that already has index bytes.
void MXFRewriter::setIndexPartition(unsigned int partition, bool inPlace)
{
    Entry const& entry = partitionOf(partitions_, calculator_, partition);
    util::assertion_check(entry.value.indexByteCount != 0, "has space for index");
    indexRewriter_->bind(entry, inPlace);
}

void MXFRewriter::setIndexSegmentAlignment(unsigned int alignment) { indexRewriter_->setSegmentAlignment(alignment); }

MXFGCStructureHandler& MXFRewriter::getGCStructureHandler() { return *essenceRewriter_; }

MXFGCSystemHandler& MXFRewriter::getGCSystemHandler() { return *essenceRewriter_; }

MXFGCEssenceHandler& MXFRewriter::getGCEssenceHandler() { return *essenceRewriter_; }

void MXFRewriter::setEditUnit(unsigned int bodySID, long long editUnit, bool inPlace)
{
    essenceRewriter_->setEditUnit(bodySID, editUnit, inPlace);
}

std::unique_ptr<MXFGCSplitter> MXFRewriter::createMXFGCSplitter() { return std::make_unique<MXFGCSplitter>(); }

// Replaces a partition pack where it lies. The old key and length field are read and compared
// first, so a mismatch throws before anything is changed.
void MXFRewriter::writePartition(std::iostream& io, Entry& entry, unsigned long long runIn)
{
    std::uint64_t const position = add(runIn, entry.value.thisPartition);
    KLVKey const key = keyAt(io, position);
    // Byte 13 tells header, body and footer partitions apart and must stay the same. The status in
    // byte 14 may differ, so an open partition can be rewritten as closed.
    util::assertion_check(isPartitionKey(key) && key[13] == entry.key[13], "is start of partition");

    std::vector<unsigned char> bytes;
    mxfutil::externalize(bytes, entry.value, true);
    // The new pack must take exactly the old pack's bytes: its length field is read before
    // anything is written.
    std::pair<unsigned long long, unsigned char> const old = klvutil::parseBERLength(io, nullptr);
    // One more essence container label makes a pack 16 bytes longer, for example 136 instead of
    // 120, and the new pack would run into what follows it.
    util::assertion_check(old.second == BER_FORM && old.first == bytes.size(), "same partition pack size");

    // Reading the key and length field has moved the stream, so it goes back to the start of the
    // pack.
    seekBoth(io, position);
    GenericKLVWriter writer(io);
    writer.startStream(true);
    writer.changeBERLengthForm(BER_FORM);
    KLVCoder::codeFixedLengthPack(writer, entry.key, bytes, BER_FORM);
    writer.endStream(false);
    io.flush();
    util::assertion_check(!io.fail(), "successful write()");
}

void MXFRewriter::seekToMetadataOffset(std::iostream& io, Entry const& entry, unsigned long long runIn)
{
    std::uint64_t const position = metadataOffset(entry, runIn);
    // The key found there is checked before any write, so a wrong offset or byte count does not
    // lead to overwriting other data.
    util::assertion_check(isStartOf(keyAt(io, position), PRIMER), "is start of metadata");
    seekBoth(io, position);
}

void MXFRewriter::seekToIndexOffset(std::iostream& io, Entry const& entry, unsigned long long runIn)
{
    std::uint64_t const position = indexOffset(entry, runIn);
    util::assertion_check(isStartOf(keyAt(io, position), INDEX_TABLE_SEGMENT), "is start of index");
    seekBoth(io, position);
}

void MXFRewriter::writeMetadata(std::iostream& io, Entry const& entry, unsigned long long runIn, char const* data,
                                unsigned long long size)
{
    // No padding is added here: the data must already fill the area to the byte, fill item
    // included.
    util::assertion_check(size == entry.value.headerByteCount, "correct headerByteCount");
    seekToMetadataOffset(io, entry, runIn);
    writeBlock(io, data, size);
}

void MXFRewriter::writeIndexSegments(std::iostream& io, Entry const& entry, unsigned long long runIn, char const* data,
                                     unsigned long long size)
{
    // The same rule as for metadata, checked before the stream is moved.
    util::assertion_check(size == entry.value.indexByteCount, "correct indexByteCount");
    seekToIndexOffset(io, entry, runIn);
    writeBlock(io, data, size);
}
