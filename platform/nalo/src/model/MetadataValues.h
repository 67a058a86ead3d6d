// The coded forms of the model's property values (SMPTE ST 377-1 big-endian types, batches and
// arrays, UTF-16 strings): decoding from a property's bytes and coding back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFRational.h>
#include <klvmxf/MXFTimestamp.h>
#include <klvmxf/MXFUID.h>
#include <klvmxf/UMID.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/StructuralMetadata.h>

namespace nalo_model {

using Bytes = std::vector<unsigned char>;

// Each decode reads a complete value: false (value unspecified) when the bytes are not exactly one
// value of the type. Batches and arrays carry an 8-byte header (count, item size) that must match
// the bytes that follow (an empty one may give item size 0); no count sizes anything before that
// check. A boolean is one byte, true when
// not zero. A UMID is 32 (basic) or 64 bytes (extended, kind 1). UTF-16 strings are big-endian code
// units, an even number of bytes; a surrogate pair becomes one code point, a lone surrogate stays.
[[nodiscard]] bool decode(Bytes const& bytes, bool& value);
[[nodiscard]] bool decode(Bytes const& bytes, std::uint8_t& value);
[[nodiscard]] bool decode(Bytes const& bytes, std::int8_t& value);
[[nodiscard]] bool decode(Bytes const& bytes, std::uint16_t& value);
[[nodiscard]] bool decode(Bytes const& bytes, std::int16_t& value);
[[nodiscard]] bool decode(Bytes const& bytes, std::uint32_t& value);
[[nodiscard]] bool decode(Bytes const& bytes, std::int32_t& value);
[[nodiscard]] bool decode(Bytes const& bytes, std::int64_t& value);
[[nodiscard]] bool decode(Bytes const& bytes, MXFRational& value);
[[nodiscard]] bool decode(Bytes const& bytes, MXFTimestamp& value);
[[nodiscard]] bool decode(Bytes const& bytes, MXFUID& value);
[[nodiscard]] bool decode(Bytes const& bytes, KLVKey& value);
[[nodiscard]] bool decode(Bytes const& bytes, UMID& value);
[[nodiscard]] bool decode(Bytes const& bytes, ProductVersion& value);
[[nodiscard]] bool decode(Bytes const& bytes, std::wstring& value);
[[nodiscard]] bool decode(Bytes const& bytes, std::string& value);
[[nodiscard]] bool decode(Bytes const& bytes, Bytes& value);
[[nodiscard]] bool decode(Bytes const& bytes, std::vector<KLVKey>& value);
[[nodiscard]] bool decode(Bytes const& bytes, std::vector<MXFUID>& value);
[[nodiscard]] bool decode(Bytes const& bytes, std::vector<std::uint32_t>& value);
[[nodiscard]] bool decode(Bytes const& bytes, std::vector<std::int32_t>& value);
[[nodiscard]] bool decode(Bytes const& bytes, std::vector<ChannelStatusData>& value);

// The coded form. A code point above 0x10FFFF is coded as U+FFFD; a UMID as its bytes.
[[nodiscard]] Bytes encode(bool value);
[[nodiscard]] Bytes encode(std::uint8_t value);
[[nodiscard]] Bytes encode(std::int8_t value);
[[nodiscard]] Bytes encode(std::uint16_t value);
[[nodiscard]] Bytes encode(std::int16_t value);
[[nodiscard]] Bytes encode(std::uint32_t value);
[[nodiscard]] Bytes encode(std::int32_t value);
[[nodiscard]] Bytes encode(std::int64_t value);
[[nodiscard]] Bytes encode(MXFRational const& value);
[[nodiscard]] Bytes encode(MXFTimestamp const& value);
[[nodiscard]] Bytes encode(MXFUID const& value);
[[nodiscard]] Bytes encode(KLVKey const& value);
[[nodiscard]] Bytes encode(UMID const& value);
[[nodiscard]] Bytes encode(ProductVersion const& value);
[[nodiscard]] Bytes encode(std::wstring const& value);
[[nodiscard]] Bytes encode(std::string const& value);
[[nodiscard]] Bytes encode(Bytes const& value);
[[nodiscard]] Bytes encode(std::vector<KLVKey> const& value);
[[nodiscard]] Bytes encode(std::vector<MXFUID> const& value);
[[nodiscard]] Bytes encode(std::vector<std::uint32_t> const& value);
[[nodiscard]] Bytes encode(std::vector<std::int32_t> const& value);
[[nodiscard]] Bytes encode(std::vector<ChannelStatusData> const& value);

// Whether the bytes decode as a T.
template <typename T>
[[nodiscard]] bool isValid(Bytes const& bytes)
{
    T value{};
    return decode(bytes, value);
}

// The value of a property: T's zero value when absent (or, defensively, undecodable).
template <typename T>
[[nodiscard]] T readValue(Bytes const* bytes)
{
    T value{};
    if (bytes == nullptr || !decode(*bytes, value))
        return T{};
    return value;
}

} // namespace nalo_model
