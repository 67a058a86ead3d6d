// mxfutil: the big-endian byte forms of the MXF value types (SMPTE ST 377-1), and report helpers.
#pragma once

#include <cstdint>
#include <exception>
#include <iosfwd>
#include <string>
#include <type_traits>
#include <vector>

#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFDeltaEntry.h>
#include <klvmxf/MXFIndexEntry.h>
#include <klvmxf/MXFPartitionValue.h>
#include <klvmxf/MXFPrimer.h>
#include <klvmxf/MXFRandomIndex.h>
#include <klvmxf/MXFRational.h>
#include <klvmxf/MXFUID.h>
#include <util/uuid.h>

class ErrorHandler;

// Every function here throws util::assertion_failure when a check fails, with one of the
// conditions "successful get()", "successful read()", "successful seekg()", "valid external
// length", "valid BER length form", "long form", "correct overall length", "valid entry
// externalize()". A value whose decoding failed is left partly filled and must not be used.
namespace mxfutil {

// Coding. Each appends to `out`, or replaces its contents when `clear` is set.
namespace impl {

// An integer big-endian in exactly its width.
template <typename T>
void externalize_integral(std::vector<unsigned char>& out, T value, bool clear)
{
    static_assert(std::is_integral<T>::value, "integral type");
    if (clear)
        out.clear();
    auto const bits = static_cast<std::make_unsigned_t<T>>(value);
    for (int shift = int(sizeof(T) - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(bits >> shift));
}

} // namespace impl

void externalize(std::vector<unsigned char>& out, KLVKey const& label, bool clear);
void externalize(std::vector<unsigned char>& out, MXFRational const& value, bool clear);
void externalize(std::vector<unsigned char>& out, MXFUID const& value, bool clear);
// 6 bytes.
void externalize(std::vector<unsigned char>& out, MXFDeltaEntry const& entry, bool clear);
// 11 + 4 x S + 8 x P bytes, S and P being the entry's own vector sizes.
void externalize(std::vector<unsigned char>& out, MXFIndexEntry const& entry, bool clear);
// 88 + 16 x N bytes.
void externalize(std::vector<unsigned char>& out, MXFPartitionValue const& value, bool clear);
// 12 x N + 4 bytes; the overall length counts the key, a length field in `berLengthForm` (0x01 or
// a long form 0x81..0x88) and the value. An index too large for a 32-bit overall length fails
// "representable overall length".
void externalize(std::vector<unsigned char>& out, MXFRandomIndex const& index, unsigned char berLengthForm,
                 bool clear);
// Batches: count, item length, items. The item length is 16 for labels, 6 for delta entries and,
// for index entries, that of the first entry (0 with none); every entry must code to exactly it.
void externalize(std::vector<unsigned char>& out, std::vector<KLVKey> const& labels, bool clear);
void externalize(std::vector<unsigned char>& out, std::vector<MXFDeltaEntry> const& entries, bool clear);
void externalize(std::vector<unsigned char>& out, std::vector<MXFIndexEntry> const& entries, bool clear);

// Decoding a complete value held in `bytes`: read in place, and every byte must be used ("valid
// external length"). A boolean is one byte, any non-zero byte being true.
void internalize(std::vector<unsigned char> const& bytes, std::uint8_t& value);
void internalize(std::vector<unsigned char> const& bytes, bool& value);
void internalize(std::vector<unsigned char> const& bytes, std::uint16_t& value);
void internalize(std::vector<unsigned char> const& bytes, std::uint32_t& value);
void internalize(std::vector<unsigned char> const& bytes, std::int64_t& value);
void internalize(std::vector<unsigned char> const& bytes, MXFUID& value);
void internalize(std::vector<unsigned char> const& bytes, MXFRational& value);
void internalize(std::vector<unsigned char> const& bytes, MXFPartitionValue& value);
void internalize(std::vector<unsigned char> const& bytes, std::vector<KLVKey>& labels);
void internalize(std::vector<unsigned char> const& bytes, std::vector<MXFDeltaEntry>& entries);
void internalize(std::vector<unsigned char> const& bytes, MXFPrimer& primer);
void internalize(std::vector<unsigned char> const& bytes, std::vector<MXFIndexEntry>& entries,
                 std::uint32_t sliceCount, std::uint32_t posTableCount);
// The number of entries follows from the size. `berLengthForm` is the form of the pack's length
// field; unless it is 0 (unknown), the stored overall length must match it ("correct overall
// length").
void internalize(std::vector<unsigned char> const& bytes, MXFRandomIndex& index, unsigned char berLengthForm);

// Decoding from a stream at its current position.
void internalize(std::istream& in, MXFRational& value);
void internalize(std::istream& in, MXFPartitionValue& value);
// One batch each. Items longer than their known fields have their tails skipped; shorter ones fail
// ("valid external length"). The vector grows as items arrive: the count read from the stream never
// sizes an allocation.
void internalize(std::istream& in, std::vector<KLVKey>& labels);
void internalize(std::istream& in, std::vector<MXFDeltaEntry>& entries);
void internalize(std::istream& in, MXFPrimer& primer);
void internalize(std::istream& in, std::vector<MXFIndexEntry>& entries, std::uint32_t sliceCount,
                 std::uint32_t posTableCount);
// One entry of sliceCount slice offsets and posTableCount position-table rationals.
void internalize(std::istream& in, MXFIndexEntry& entry, std::uint32_t sliceCount, std::uint32_t posTableCount);

// Reports prefix + the exception's message as an error with `code`, when a handler is given.
void raiseError(util::uuid const& code, std::string const& prefix, std::exception const& exception,
                ErrorHandler* errorHandler);

// "3C.0A": the tag's high and low byte in upper-case hexadecimal.
[[nodiscard]] std::string tagText(unsigned short tag);
// "{ 3C.0A, 06.0E.2B.34.01.01.01.01.01.01.15.02.00.00.00.00 }".
[[nodiscard]] std::string primerEntryText(MXFPrimerEntry const& entry);

} // namespace mxfutil
