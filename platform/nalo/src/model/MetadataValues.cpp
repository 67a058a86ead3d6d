// Coded forms of the model's property values.
#include "MetadataValues.h"

#include <algorithm>
#include <type_traits>

namespace nalo_model {
namespace {

// Converts property values to and from their big-endian coded bytes through overloads of decode
// and encode. Each decode that restricts the length checks it before writing, so a rejected value
// leaves the output as it was. The templates in the unnamed namespace do the shared work for
// integers, batches and octet arrays. A batch puts eight bytes before its items: a 32-bit count,
// then a 32-bit item size.
constexpr std::size_t BATCH_HEADER_SIZE = 8;

// Reads sizeof(T) bytes without a bound, so callers check the length first. The bits gather in the
// unsigned type and are cast at the end: FF FE read as a 16-bit signed integer gives 0xFFFE, then
// -2.
template <typename T>
T readBigEndian(unsigned char const* bytes)
{
    std::make_unsigned_t<T> bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bits = static_cast<std::make_unsigned_t<T>>((bits << 8) | bytes[i]);
    return static_cast<T>(bits);
}

template <typename T>
void appendBigEndian(Bytes& out, T value)
{
    auto const bits = static_cast<std::make_unsigned_t<T>>(value);
    // The shift is a signed int because the loop ends by going below zero. For 16 bits it runs
    // through 8 and 0, so 0x1234 goes out as 12 34.
    for (int shift = int(sizeof(T) - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(bits >> shift));
}

// Only the exact width is accepted; a shorter value is not widened, nor a longer one cut.
template <typename T>
bool decodeIntegral(Bytes const& bytes, T& value)
{
    if (bytes.size() != sizeof(T))
        return false;
    value = readBigEndian<T>(bytes.data());
    return true;
}

template <typename T>
Bytes encodeIntegral(T value)
{
    Bytes out;
    appendBigEndian(out, value);
    return out;
}

// A batch or array: the header's item size must be `itemSize` and the items must fill the rest
// exactly. The count is checked against the bytes present (64-bit products cannot overflow for a
// 32-bit count and item size), so the vector never grows beyond what the value holds.
template <typename T, typename ReadItem>
bool decodeBatch(Bytes const& bytes, std::size_t itemSize, std::vector<T>& items, ReadItem readItem)
{
    // Also keeps the subtraction of the header size below from wrapping round.
    if (bytes.size() < BATCH_HEADER_SIZE)
        return false;
    auto const count = readBigEndian<std::uint32_t>(bytes.data());
    auto const size = readBigEndian<std::uint32_t>(bytes.data() + 4);
    // ffmpeg codes an empty batch with item size 0; with nothing after the header that reads the
    // same as an empty batch of the right item size.
    bool const emptyWithoutSize = count == 0 && size == 0 && bytes.size() == BATCH_HEADER_SIZE;
    // Three 32-bit items take 20 bytes: 3 * 4 equals 20 - 8. A count of zero with a wrong item
    // size other than zero is still rejected.
    if (!emptyWithoutSize && (size != itemSize || std::uint64_t(count) * size != bytes.size() - BATCH_HEADER_SIZE))
        return false;
    items.clear();
    items.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        items.push_back(readItem(bytes.data() + BATCH_HEADER_SIZE + i * itemSize));
    return true;
}

// The header is written before the items and not corrected afterwards, so writeItem must append
// exactly itemSize bytes. An empty list still gets its real item size, giving eight bytes that
// decodeBatch accepts.
template <typename T, typename WriteItem>
Bytes encodeBatch(std::vector<T> const& items, std::size_t itemSize, WriteItem writeItem)
{
    Bytes out;
    appendBigEndian(out, static_cast<std::uint32_t>(items.size()));
    appendBigEndian(out, static_cast<std::uint32_t>(itemSize));
    for (auto const& item : items)
        writeItem(out, item);
    return out;
}

// The copy writes N bytes through begin() without a bound, so octets must have room for N.
template <std::size_t N, typename T>
bool decodeOctets(Bytes const& bytes, T& octets)
{
    if (bytes.size() != N)
        return false;
    std::copy(bytes.begin(), bytes.end(), octets.begin());
    return true;
}

bool isHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

} // namespace

bool decode(Bytes const& bytes, bool& value)
{
    if (bytes.size() != 1)
        return false;
    // Any non-zero byte counts as true, while encode writes 1, so FF comes back out as 01.
    value = bytes[0] != 0;
    return true;
}

bool decode(Bytes const& bytes, std::uint8_t& value) { return decodeIntegral(bytes, value); }
bool decode(Bytes const& bytes, std::int8_t& value) { return decodeIntegral(bytes, value); }
bool decode(Bytes const& bytes, std::uint16_t& value) { return decodeIntegral(bytes, value); }
bool decode(Bytes const& bytes, std::int16_t& value) { return decodeIntegral(bytes, value); }
bool decode(Bytes const& bytes, std::uint32_t& value) { return decodeIntegral(bytes, value); }
bool decode(Bytes const& bytes, std::int32_t& value) { return decodeIntegral(bytes, value); }
bool decode(Bytes const& bytes, std::int64_t& value) { return decodeIntegral(bytes, value); }

bool decode(Bytes const& bytes, MXFRational& value)
{
    if (bytes.size() != 8)
        return false;
    value.numerator = readBigEndian<std::int32_t>(bytes.data());
    value.denominator = readBigEndian<std::int32_t>(bytes.data() + 4);
    return true;
}

bool decode(Bytes const& bytes, MXFTimestamp& value)
{
    if (bytes.size() != 8)
        return false;
    // Two bytes of year, then one byte for each further field. Ranges are not checked here: a
    // month of 0 or 13 comes through as it is.
    value.year = readBigEndian<std::int16_t>(bytes.data());
    value.month = bytes[2];
    value.day = bytes[3];
    value.hour = bytes[4];
    value.minute = bytes[5];
    value.second = bytes[6];
    value.quarterMilliseconds = bytes[7];
    return true;
}

bool decode(Bytes const& bytes, MXFUID& value) { return decodeOctets<MXFUID::SIZE>(bytes, value.bytes); }

bool decode(Bytes const& bytes, KLVKey& value)
{
    if (bytes.size() != KLVKey::SIZE)
        return false;
    // The constructor gets a bare pointer and no length, which is why the size check has to come
    // first.
    value = KLVKey(bytes.data());
    return true;
}

bool decode(Bytes const& bytes, UMID& value)
{
    if (bytes.size() != 32 && bytes.size() != 64)
        return false;
    // The length alone decides the kind: 0 for 32 bytes, 1 for 64. encode writes only the bytes,
    // so the kind is carried by their number.
    value.kind = bytes.size() == 64 ? 1 : 0;
    value.bytes = bytes;
    return true;
}

bool decode(Bytes const& bytes, ProductVersion& value)
{
    if (bytes.size() != 2 * value.size())
        return false;
    for (std::size_t i = 0; i < value.size(); ++i)
        value[i] = readBigEndian<std::uint16_t>(bytes.data() + 2 * i);
    return true;
}

// Reads UTF-16 big-endian. An odd number of bytes fails and an empty value gives an empty string;
// zero units are kept as characters and do not end the text.
bool decode(Bytes const& bytes, std::wstring& value)
{
    if (bytes.size() % 2 != 0)
        return false;
    value.clear();
    value.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        std::uint32_t unit = readBigEndian<std::uint16_t>(bytes.data() + i);
        // The bound makes sure that a whole second unit follows. A high surrogate at the end, or
        // one without a low surrogate after it, is kept as a single unit.
        if (isHighSurrogate(unit) && i + 3 < bytes.size()) {
            std::uint32_t const next = readBigEndian<std::uint16_t>(bytes.data() + i + 2);
            if (isLowSurrogate(next)) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of 2
                // then skips the low surrogate, which would otherwise be read again as a
                // character.
                unit = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
                i += 2;
            }
        }
        value.push_back(static_cast<wchar_t>(unit));
    }
    return true;
}

// Takes bytes of any number and content, so it cannot fail on the coded form.
bool decode(Bytes const& bytes, std::string& value)
{
    value.assign(bytes.begin(), bytes.end());
    return true;
}

bool decode(Bytes const& bytes, Bytes& value)
{
    value = bytes;
    return true;
}

bool decode(Bytes const& bytes, std::vector<KLVKey>& value)
{
    return decodeBatch(bytes, KLVKey::SIZE, value, [](unsigned char const* item) { return KLVKey(item); });
}

bool decode(Bytes const& bytes, std::vector<MXFUID>& value)
{
    return decodeBatch(bytes, MXFUID::SIZE, value, [](unsigned char const* item) {
        MXFUID uid;
        std::copy(item, item + MXFUID::SIZE, uid.bytes.begin());
        return uid;
    });
}

bool decode(Bytes const& bytes, std::vector<std::uint32_t>& value)
{
    return decodeBatch(bytes, 4, value, [](unsigned char const* item) { return readBigEndian<std::uint32_t>(item); });
}

bool decode(Bytes const& bytes, std::vector<std::int32_t>& value)
{
    return decodeBatch(bytes, 4, value, [](unsigned char const* item) { return readBigEndian<std::int32_t>(item); });
}

bool decode(Bytes const& bytes, std::vector<ChannelStatusData>& value)
{
    // The item length comes from the type itself, here and in encode, so the two stay in step.
    return decodeBatch(bytes, ChannelStatusData().size(), value, [](unsigned char const* item) {
        ChannelStatusData data;
        std::copy(item, item + data.size(), data.begin());
        return data;
    });
}

Bytes encode(bool value) { return Bytes{static_cast<unsigned char>(value ? 1 : 0)}; }
Bytes encode(std::uint8_t value) { return encodeIntegral(value); }
Bytes encode(std::int8_t value) { return encodeIntegral(value); }
Bytes encode(std::uint16_t value) { return encodeIntegral(value); }
Bytes encode(std::int16_t value) { return encodeIntegral(value); }
Bytes encode(std::uint32_t value) { return encodeIntegral(value); }
Bytes encode(std::int32_t value) { return encodeIntegral(value); }
Bytes encode(std::int64_t value) { return encodeIntegral(value); }

Bytes encode(MXFRational const& value)
{
    Bytes out;
    appendBigEndian(out, value.numerator);
    appendBigEndian(out, value.denominator);
    return out;
}

Bytes encode(MXFTimestamp const& value)
{
    Bytes out;
    appendBigEndian(out, value.year);
    out.insert(out.end(), {value.month, value.day, value.hour, value.minute, value.second, value.quarterMilliseconds});
    return out;
}

Bytes encode(MXFUID const& value) { return Bytes(value.bytes.begin(), value.bytes.end()); }
Bytes encode(KLVKey const& value) { return Bytes(value.data(), value.data() + KLVKey::SIZE); }
Bytes encode(UMID const& value) { return value.bytes; }

Bytes encode(ProductVersion const& value)
{
    Bytes out;
    // The width written follows the element type, and decode reads two bytes for each part, so the
    // elements must be 16 bits wide.
    for (auto const part : value)
        appendBigEndian(out, part);
    return out;
}

Bytes encode(std::wstring const& value)
{
    Bytes out;
    out.reserve(2 * value.size());
    for (wchar_t const character : value) {
        // The cast turns a negative wchar_t into a large number, so the range check below catches
        // it too and U+FFFD takes its place.
        auto codePoint = static_cast<std::uint32_t>(character);
        if (codePoint > 0x10FFFF)
            codePoint = 0xFFFD;
        // Surrogates also pass here unchanged, so a lone one kept by decode is written back as the
        // same unit.
        if (codePoint < 0x10000) {
            appendBigEndian(out, static_cast<std::uint16_t>(codePoint));
            continue;
        }
        // 0x1F600 leaves 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200,
        // give DE00.
        codePoint -= 0x10000;
        appendBigEndian(out, static_cast<std::uint16_t>(0xD800 + (codePoint >> 10)));
        appendBigEndian(out, static_cast<std::uint16_t>(0xDC00 + (codePoint & 0x3FF)));
    }
    return out;
}

Bytes encode(std::string const& value) { return Bytes(value.begin(), value.end()); }
Bytes encode(Bytes const& value) { return value; }

Bytes encode(std::vector<KLVKey> const& value)
{
    return encodeBatch(value, KLVKey::SIZE,
                       [](Bytes& out, KLVKey const& key) { out.insert(out.end(), key.data(), key.data() + KLVKey::SIZE); });
}

Bytes encode(std::vector<MXFUID> const& value)
{
    return encodeBatch(value, MXFUID::SIZE,
                       [](Bytes& out, MXFUID const& uid) { out.insert(out.end(), uid.bytes.begin(), uid.bytes.end()); });
}

Bytes encode(std::vector<std::uint32_t> const& value)
{
    // The 4 must match what appendBigEndian writes for an item; otherwise decodeBatch would find
    // that count times size does not fill the value.
    return encodeBatch(value, 4, [](Bytes& out, std::uint32_t item) { appendBigEndian(out, item); });
}

Bytes encode(std::vector<std::int32_t> const& value)
{
    return encodeBatch(value, 4, [](Bytes& out, std::int32_t item) { appendBigEndian(out, item); });
}

Bytes encode(std::vector<ChannelStatusData> const& value)
{
    return encodeBatch(value, ChannelStatusData().size(),
                       [](Bytes& out, ChannelStatusData const& data) { out.insert(out.end(), data.begin(), data.end()); });
}

} // namespace nalo_model
