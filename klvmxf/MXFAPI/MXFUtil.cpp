// Coding and decoding of the MXF value types in their big-endian byte forms.
#include <klvmxf/MXFUtil.h>

#include <istream>
#include <sstream>
#include <streambuf>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/KLVBERLength.h>
#include <util/assertion.h>

namespace mxfutil {
namespace {

// Read-only stream buffer over bytes held elsewhere; seeks stay inside them.
class ByteViewBuffer : public std::streambuf {
public:
    // The get area is the whole view and underflow is not overridden, so reading past the last
    // byte gives end of file. The read checks below rely on that to notice a value that is too
    // short. The bytes must outlive the buffer, since nothing is copied.
    ByteViewBuffer(unsigned char const* data, std::size_t size)
    {
        // char may alias any object; the buffer never writes through the pointer.
        char* first = const_cast<char*>(reinterpret_cast<char const*>(data));
        setg(first, first, first + size);
    }

protected:
    // Needed for the seekg() in readBatch: the default std::streambuf version refuses every seek.
    // A result of -1 makes seekg() set failbit, which readBatch then tests.
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode) override
    {
        off_type base = 0;
        if (dir == std::ios_base::cur)
            base = gptr() - eback();
        else if (dir == std::ios_base::end)
            base = egptr() - eback();
        off_type const size = egptr() - eback();
        // Compares the offset with the room on either side instead of adding first, so a huge
        // offset cannot overflow. With 20 bytes and the position at 12, offsets from -12 to 8 pass
        // and 9 is refused. Landing exactly on the end is allowed, as skipping the tail of the
        // last item does that.
        if (offset < -base || offset > size - base)
            return pos_type(off_type(-1));
        setg(eback(), eback() + base + offset, egptr());
        return pos_type(base + offset);
    }

    pos_type seekpos(pos_type position, std::ios_base::openmode which) override
    {
        return seekoff(off_type(position), std::ios_base::beg, which);
    }
};

// A get() at the end of the stream sets failbit, and the bit stays set, so one check after several
// reads covers them all. Reading the last byte itself does not set it.
void checkGet(std::istream const& in) { util::assertion_check(!in.fail(), "successful get()"); }

// Big-endian, one byte at a time; the caller tests the stream afterwards.
template <typename T>
T readIntegral(std::istream& in)
{
    // Collects the bits in the unsigned type, so that shifting does not involve a sign. The bytes
    // 01 02 give 0x0102, which is 258. At the end of the stream get() returns EOF, which adds 0xFF
    // here, so the result means nothing until the stream has been checked.
    std::make_unsigned_t<T> bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bits = static_cast<std::make_unsigned_t<T>>((bits << 8) | static_cast<unsigned char>(in.get()));
    // For a signed T the top bit becomes the sign: the single byte 0xFF read as std::int8_t gives
    // -1.
    return static_cast<T>(bits);
}

template <typename T>
T getIntegral(std::istream& in)
{
    // Reads and checks in one step, for values that are used at once, such as the counts that
    // drive a loop.
    T const value = readIntegral<T>(in);
    checkGet(in);
    return value;
}

void read16(std::istream& in, unsigned char* bytes)
{
    // read() sets failbit when fewer than 16 bytes are left, and the destination may be partly
    // overwritten by then.
    in.read(reinterpret_cast<char*>(bytes), 16);
    util::assertion_check(!in.fail(), "successful read()");
}

void readRational(std::istream& in, MXFRational& value)
{
    // Both members are assigned before the single check, so after a failure the value may hold
    // meaningless numbers.
    value.numerator = readIntegral<std::int32_t>(in);
    value.denominator = readIntegral<std::int32_t>(in);
    checkGet(in);
}

void readDeltaEntry(std::istream& in, MXFDeltaEntry& entry)
{
    // 1 + 1 + 4 bytes make the field size of 6 that the batch overload passes to readBatch; the
    // two must change together.
    entry.posTableIndex = readIntegral<std::int8_t>(in);
    entry.slice = readIntegral<std::uint8_t>(in);
    entry.elementDelta = readIntegral<std::uint32_t>(in);
    checkGet(in);
}

void readPrimerEntry(std::istream& in, MXFPrimerEntry& entry)
{
    // A 2-byte tag and 16 further bytes make the field size of 18 used for the primer.
    entry.first = getIntegral<std::uint16_t>(in);
    read16(in, entry.second.data());
}

// A batch: count, item length, then the items. The known fields of an item take `fieldSize`
// bytes; a longer item has its tail skipped. Items are appended one by one as they are read, so
// a hostile count costs no more than the bytes that are really there.
template <typename Item, typename ReadItem>
void readBatch(std::istream& in, std::vector<Item>& items, std::uint64_t fieldSize, ReadItem readItem)
{
    std::uint32_t const count = getIntegral<std::uint32_t>(in);
    std::uint32_t const itemLength = getIntegral<std::uint32_t>(in);
    // Cleared after both header fields have been read, so a value too short for them leaves the
    // old items in place. A failure further on leaves the items read so far.
    items.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        Item item{};
        readItem(in, item);
        items.push_back(std::move(item));
        // Must come before the subtraction, which is unsigned and would wrap for a short item
        // length. The test sits inside the loop, so an empty batch is accepted with whatever item
        // length it states, including the 0 that the index entry writer produces.
        util::assertion_check(itemLength >= fieldSize, "valid external length");
        // With 6 bytes of known fields and an item length of 8, the rest is 2 and the next item
        // starts after those two bytes.
        std::uint64_t const rest = itemLength - fieldSize;
        if (rest != 0) {
            in.seekg(std::streamoff(rest), std::ios_base::cur);
            util::assertion_check(!in.fail(), "successful seekg()");
        }
    }
}

std::uint64_t indexEntryFieldSize(std::uint32_t sliceCount, std::uint32_t posTableCount)
{
    // The fixed part is three single bytes and an 8-byte stream offset, 11 in all. Each slice
    // offset adds 4 and each rational 8, so two slices and one position give 11 + 8 + 8 = 27. The
    // 64-bit arithmetic cannot overflow for any pair of 32-bit counts.
    return 11 + 4 * std::uint64_t(sliceCount) + 8 * std::uint64_t(posTableCount);
}

// Decodes a complete value: every byte must be used.
template <typename Decode>
void decodeWhole(std::vector<unsigned char> const& bytes, Decode decode)
{
    ByteViewBuffer buffer(bytes.data(), bytes.size());
    std::istream in(&buffer);
    decode(in);
    // in_avail() is the number of bytes between the read position and the end, or 0 when none are
    // left. A std::uint16_t decoded from three bytes leaves 1 and fails here, while one decoded
    // from a single byte already fails in checkGet.
    util::assertion_check(buffer.in_avail() == 0, "valid external length");
}

void append16(std::vector<unsigned char>& out, unsigned char const* bytes) { out.insert(out.end(), bytes, bytes + 16); }

// With clear set, the old contents go before the value is written. Nested calls pass false, so
// that the parts of a composite value append to the same buffer.
void prepare(std::vector<unsigned char>& out, bool clear)
{
    if (clear)
        out.clear();
}

// Count, item length, then each item, which must add exactly the item length.
template <typename Item>
void writeBatch(std::vector<unsigned char>& out, std::vector<Item> const& items, std::uint32_t itemLength)
{
    // An empty batch still writes both header fields, 8 bytes in all. Two labels take 8 + 2 * 16 =
    // 40 bytes.
    impl::externalize_integral(out, std::uint32_t(items.size()), false);
    impl::externalize_integral(out, itemLength, false);
    for (Item const& item : items) {
        std::size_t const before = out.size();
        externalize(out, item, false);
        // Ties the stated item length to what the item's externalize() really appended, because
        // readBatch finds the next item by that length. On failure the item's bytes are already in
        // the output.
        util::assertion_check(out.size() - before == itemLength, "valid entry externalize()");
    }
}

} // namespace

void externalize(std::vector<unsigned char>& out, KLVKey const& label, bool clear)
{
    prepare(out, clear);
    append16(out, label.data());
}

void externalize(std::vector<unsigned char>& out, MXFRational const& value, bool clear)
{
    prepare(out, clear);
    // Eight bytes in the order readRational expects; indexEntryFieldSize counts on that size for
    // each position.
    impl::externalize_integral(out, value.numerator, false);
    impl::externalize_integral(out, value.denominator, false);
}

void externalize(std::vector<unsigned char>& out, MXFUID const& value, bool clear)
{
    prepare(out, clear);
    append16(out, value.bytes.data());
}

void externalize(std::vector<unsigned char>& out, MXFDeltaEntry const& entry, bool clear)
{
    prepare(out, clear);
    // Same order and widths as readDeltaEntry. The total of 6 is verified by writeBatch when the
    // entry is part of a batch.
    impl::externalize_integral(out, entry.posTableIndex, false);
    impl::externalize_integral(out, entry.slice, false);
    impl::externalize_integral(out, entry.elementDelta, false);
}

void externalize(std::vector<unsigned char>& out, MXFIndexEntry const& entry, bool clear)
{
    prepare(out, clear);
    impl::externalize_integral(out, entry.temporalOffset, false);
    impl::externalize_integral(out, entry.keyFrameOffset, false);
    impl::externalize_integral(out, entry.flags, false);
    impl::externalize_integral(out, entry.streamOffset, false);
    // The numbers of slice offsets and positions are not written, so a reader has to be given both
    // counts, as the matching internalize() is.
    for (std::uint32_t offset : entry.sliceOffsets)
        impl::externalize_integral(out, offset, false);
    for (MXFRational const& position : entry.posTable)
        externalize(out, position, false);
}

void externalize(std::vector<unsigned char>& out, MXFPartitionValue const& value, bool clear)
{
    prepare(out, clear);
    // The order must match the partition internalize() field by field. The integers take 64 bytes,
    // the operational pattern 16 and the batch header 8, so a value with one essence container has
    // 64 + 16 + 8 + 16 = 104 bytes.
    impl::externalize_integral(out, value.majorVersion, false);
    impl::externalize_integral(out, value.minorVersion, false);
    impl::externalize_integral(out, value.kagSize, false);
    impl::externalize_integral(out, value.thisPartition, false);
    impl::externalize_integral(out, value.previousPartition, false);
    impl::externalize_integral(out, value.footerPartition, false);
    impl::externalize_integral(out, value.headerByteCount, false);
    impl::externalize_integral(out, value.indexByteCount, false);
    impl::externalize_integral(out, value.indexSID, false);
    impl::externalize_integral(out, value.bodyOffset, false);
    impl::externalize_integral(out, value.bodySID, false);
    append16(out, value.operationalPattern.data());
    writeBatch(out, value.essenceContainers, 16);
}

void externalize(std::vector<unsigned char>& out, MXFRandomIndex const& index, unsigned char berLengthForm,
                 bool clear)
{
    // Checks the form ("valid BER length form", "long form").
    std::uint64_t const lengthFieldOctets = klvutil::getBERLengthFieldOctets(berLengthForm);
    // Key (16) + length field + entries (12 each) + the overall length itself (4).
    std::uint64_t const overallLength = 20 + lengthFieldOctets + 12 * std::uint64_t(index.entries.size());
    // Tested before prepare(), so an index that is too large leaves the output untouched. Two
    // entries and a 4-octet length field give 20 + 4 + 24 = 48.
    util::assertion_check(overallLength <= 0xFFFFFFFFu, "representable overall length");
    prepare(out, clear);
    for (MXFRandomIndex::Entry const& entry : index.entries) {
        std::size_t const before = out.size();
        impl::externalize_integral(out, entry.bodySID, false);
        impl::externalize_integral(out, entry.byteOffset, false);
        util::assertion_check(out.size() - before == 12, "valid entry externalize()");
    }
    // Key and length field are counted in this number but not written here: the output gains just
    // the entries and these 4 bytes, 28 for two entries. There is no batch header either, so the
    // reader derives the count from the size.
    impl::externalize_integral(out, std::uint32_t(overallLength), false);
}

void externalize(std::vector<unsigned char>& out, std::vector<KLVKey> const& labels, bool clear)
{
    prepare(out, clear);
    writeBatch(out, labels, 16);
}

void externalize(std::vector<unsigned char>& out, std::vector<MXFDeltaEntry> const& entries, bool clear)
{
    prepare(out, clear);
    writeBatch(out, entries, 6);
}

void externalize(std::vector<unsigned char>& out, std::vector<MXFIndexEntry> const& entries, bool clear)
{
    prepare(out, clear);
    std::uint64_t itemLength = 0;
    // The first entry fixes the item length for the whole batch, and a later entry of another size
    // fails the check in writeBatch. An empty vector keeps length 0, as there is no entry to
    // measure.
    if (!entries.empty())
        itemLength = indexEntryFieldSize(std::uint32_t(entries.front().sliceOffsets.size()),
                                         std::uint32_t(entries.front().posTable.size()));
    // A length that does not fit 32 bits fails the per-entry check instead of being truncated.
    writeBatch(out, entries, std::uint32_t(itemLength));
}

void internalize(std::istream& in, MXFRational& value) { readRational(in, value); }

void internalize(std::istream& in, MXFPartitionValue& value)
{
    value.majorVersion = readIntegral<std::uint16_t>(in);
    value.minorVersion = readIntegral<std::uint16_t>(in);
    value.kagSize = readIntegral<std::uint32_t>(in);
    value.thisPartition = readIntegral<std::uint64_t>(in);
    value.previousPartition = readIntegral<std::uint64_t>(in);
    value.footerPartition = readIntegral<std::uint64_t>(in);
    value.headerByteCount = readIntegral<std::uint64_t>(in);
    value.indexByteCount = readIntegral<std::uint64_t>(in);
    value.indexSID = readIntegral<std::uint32_t>(in);
    value.bodyOffset = readIntegral<std::uint64_t>(in);
    value.bodySID = readIntegral<std::uint32_t>(in);
    // One check covers the eleven integers above, since a failed read keeps the stream failed. It
    // runs before the stream is used for the pattern and the nested batch of labels.
    checkGet(in);
    read16(in, value.operationalPattern.data());
    internalize(in, value.essenceContainers);
}

void internalize(std::istream& in, std::vector<KLVKey>& labels)
{
    readBatch(in, labels, 16, [](std::istream& s, KLVKey& label) { read16(s, label.data()); });
}

void internalize(std::istream& in, std::vector<MXFDeltaEntry>& entries) { readBatch(in, entries, 6, readDeltaEntry); }

// Entries stay in the order of the file, and repeated tags or keys are kept, as nothing is
// compared here.
void internalize(std::istream& in, MXFPrimer& primer) { readBatch(in, primer, 18, readPrimerEntry); }

void internalize(std::istream& in, MXFIndexEntry& entry, std::uint32_t sliceCount, std::uint32_t posTableCount)
{
    entry.temporalOffset = getIntegral<std::int8_t>(in);
    entry.keyFrameOffset = getIntegral<std::int8_t>(in);
    entry.flags = getIntegral<std::uint8_t>(in);
    entry.streamOffset = getIntegral<std::int64_t>(in);
    // Grown as values arrive: the counts come from the file.
    entry.sliceOffsets.clear();
    // Each value is checked as it is read, so a count larger than the data ends the loop at the
    // first missing value.
    for (std::uint32_t i = 0; i < sliceCount; ++i)
        entry.sliceOffsets.push_back(getIntegral<std::uint32_t>(in));
    entry.posTable.clear();
    for (std::uint32_t i = 0; i < posTableCount; ++i) {
        MXFRational position;
        readRational(in, position);
        entry.posTable.push_back(position);
    }
}

void internalize(std::istream& in, std::vector<MXFIndexEntry>& entries, std::uint32_t sliceCount,
                 std::uint32_t posTableCount)
{
    // Both counts come from the caller and set the smallest item length accepted. For one slice
    // and no positions that is 15, so a batch with 11-byte items is refused.
    readBatch(in, entries, indexEntryFieldSize(sliceCount, posTableCount),
              [&](std::istream& s, MXFIndexEntry& entry) { internalize(s, entry, sliceCount, posTableCount); });
}

void internalize(std::vector<unsigned char> const& bytes, std::uint8_t& value)
{
    decodeWhole(bytes, [&](std::istream& in) { value = getIntegral<std::uint8_t>(in); });
}

void internalize(std::vector<unsigned char> const& bytes, bool& value)
{
    // Any non-zero byte counts as true, not just 1. The value must still be exactly one byte long.
    decodeWhole(bytes, [&](std::istream& in) { value = getIntegral<std::uint8_t>(in) != 0; });
}

void internalize(std::vector<unsigned char> const& bytes, std::uint16_t& value)
{
    decodeWhole(bytes, [&](std::istream& in) { value = getIntegral<std::uint16_t>(in); });
}

void internalize(std::vector<unsigned char> const& bytes, std::uint32_t& value)
{
    decodeWhole(bytes, [&](std::istream& in) { value = getIntegral<std::uint32_t>(in); });
}

void internalize(std::vector<unsigned char> const& bytes, std::int64_t& value)
{
    decodeWhole(bytes, [&](std::istream& in) { value = getIntegral<std::int64_t>(in); });
}

void internalize(std::vector<unsigned char> const& bytes, MXFUID& value)
{
    decodeWhole(bytes, [&](std::istream& in) { read16(in, value.bytes.data()); });
}

void internalize(std::vector<unsigned char> const& bytes, MXFRational& value)
{
    decodeWhole(bytes, [&](std::istream& in) { readRational(in, value); });
}

void internalize(std::vector<unsigned char> const& bytes, MXFPartitionValue& value)
{
    // The stream overload stops after the last label and ignores what follows; going through
    // decodeWhole also refuses trailing bytes.
    decodeWhole(bytes, [&](std::istream& in) { internalize(in, value); });
}

void internalize(std::vector<unsigned char> const& bytes, std::vector<KLVKey>& labels)
{
    decodeWhole(bytes, [&](std::istream& in) { internalize(in, labels); });
}

void internalize(std::vector<unsigned char> const& bytes, std::vector<MXFDeltaEntry>& entries)
{
    decodeWhole(bytes, [&](std::istream& in) { internalize(in, entries); });
}

void internalize(std::vector<unsigned char> const& bytes, MXFPrimer& primer)
{
    decodeWhole(bytes, [&](std::istream& in) { internalize(in, primer); });
}

void internalize(std::vector<unsigned char> const& bytes, std::vector<MXFIndexEntry>& entries,
                 std::uint32_t sliceCount, std::uint32_t posTableCount)
{
    decodeWhole(bytes, [&](std::istream& in) { internalize(in, entries, sliceCount, posTableCount); });
}

void internalize(std::vector<unsigned char> const& bytes, MXFRandomIndex& index, unsigned char berLengthForm)
{
    std::size_t const size = bytes.size();
    // The size test comes first, so the unsigned subtraction cannot wrap. 4 bytes mean no entries,
    // 28 mean two, and 30 are refused.
    util::assertion_check(size >= 4 && (size - 4) % 12 == 0, "valid external length");
    decodeWhole(bytes, [&](std::istream& in) {
        // The entry count follows from the bytes held, so reserving it is safe.
        std::size_t const count = (size - 4) / 12;
        index.entries.clear();
        index.entries.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            MXFRandomIndex::Entry entry;
            entry.bodySID = readIntegral<std::uint32_t>(in);
            entry.byteOffset = readIntegral<std::uint64_t>(in);
            checkGet(in);
            index.entries.push_back(entry);
        }
        // After count entries of 12 bytes exactly these 4 are left, so the final check in
        // decodeWhole is met.
        std::uint32_t const overallLength = getIntegral<std::uint32_t>(in);
        // Form 0 skips the comparison, for a caller that cannot say how the length field was
        // coded. The return leaves just the lambda, so decodeWhole still runs its own check.
        if (berLengthForm == 0)
            return;
        // Key (16) + length field + value.
        std::uint64_t const expected = 16 + klvutil::getBERLengthFieldOctets(berLengthForm) + std::uint64_t(size);
        // The same sum as in externalize(): a 28-byte value behind a 4-octet length field gives 16
        // + 4 + 28 = 48. The entries have already been replaced when this fails.
        util::assertion_check(expected == overallLength, "correct overall length");
    });
}

void raiseError(util::uuid const& code, std::string const& prefix, std::exception const& exception,
                ErrorHandler* errorHandler)
{
    // Without a handler the error is dropped silently, and the caller carries on as if it had been
    // reported.
    if (errorHandler != nullptr)
        errorHandler->error(code, prefix + exception.what());
}

std::string tagText(unsigned short tag)
{
    static char const digits[] = "0123456789ABCDEF";
    // One hexadecimal digit for each four bits, highest first, with leading zeros kept: 0x3C0A
    // becomes "3C.0A" and 1 becomes "00.01".
    return {digits[(tag >> 12) & 0xF], digits[(tag >> 8) & 0xF], '.', digits[(tag >> 4) & 0xF], digits[tag & 0xF]};
}

std::string primerEntryText(MXFPrimerEntry const& entry)
{
    std::ostringstream text;
    text << "{ " << tagText(entry.first) << ", " << entry.second << " }";
    return text.str();
}

} // namespace mxfutil
