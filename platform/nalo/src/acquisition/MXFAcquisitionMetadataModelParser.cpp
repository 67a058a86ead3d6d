// The RDD 18 acquisition-metadata parser: KLV sets of local items into set objects.
#include <nalo/MXFAcquisitionMetadataModelParser.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include <boost/iostreams/device/array.hpp>
#include <boost/iostreams/stream.hpp>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/KLVBERLength.h>
#include <klvmxf/KLVErrorCodes.h>
#include <klvmxf/KLVFillItemKey.h>
#include <klvmxf/KLVParseError.h>
#include <klvmxf/MXFErrorCodes.h>
#include <klvmxf/MXFUtil.h>
#include <nalo/AcquisitionMetadata.h>

namespace {

// A frame's RDD 18 metadata is a handful of sets: it fits a 512-byte system item, a few 255-byte ANC
// packets or a sample's sets area of at most 65,535 bytes (16,383 four-byte items). Every set and
// item costs a few hundred bytes as an object or dark property, so a cap on their count per call
// keeps a hostile item of many megabytes from growing twenty times its size in memory.
constexpr std::size_t MAX_ENTRIES_PER_CALL = 65536;

// Coded sizes and big-endian decoding of the item types.
template <typename T>
constexpr std::uint16_t codedSize();
// The coded size of an item is the length its value must have in the file, not the size of the C++
// type. The unspecialised template has no definition, so a row of any other type fails to build
// until it gets a size and a decoder here.
template <>
constexpr std::uint16_t codedSize<KLVKey>() { return 16; }
template <>
constexpr std::uint16_t codedSize<std::uint16_t>() { return 2; }
template <>
constexpr std::uint16_t codedSize<std::uint8_t>() { return 1; }

// Decoders see no length and read as many bytes as codedSize gives for the type, so the caller
// must have matched the item's size first. parseSet does so before it calls a row's store.
template <typename T>
T decode(unsigned char const* value);
template <>
KLVKey decode<KLVKey>(unsigned char const* value) { return KLVKey(value); }
template <>
std::uint16_t decode<std::uint16_t>(unsigned char const* value)
{
    // The first byte is the high one: 0x12 0x34 gives 0x1234, whatever the byte order of the host.
    return static_cast<std::uint16_t>(value[0] << 8 | value[1]);
}
template <>
std::uint8_t decode<std::uint8_t>(unsigned char const* value) { return value[0]; }

// A modelled item of a set class: its tag, coded size, name in findings, and how it is stored.
template <typename Set>
struct ItemRow {
    std::uint16_t tag;
    std::uint16_t size;
    char const* name;
    // A plain function pointer keeps the row a literal type, so the tables can be constexpr.
    void (*store)(Set&, unsigned char const*);
};

// Type sets both the expected size and the decoder, so the two cannot disagree. Name becomes the
// text used in findings and is also pasted onto "set" to form the setter called. The lambda
// captures nothing, which is what lets it convert to the store pointer.
#define NALO_ITEM_ROW(Set, Type, Name, tag) \
    {tag, codedSize<Type>(), #Name, [](Set& set, unsigned char const* value) { set.set##Name(decode<Type>(value)); }},

#define NALO_CAMERA_UNIT_ROW(Type, Name, tag) NALO_ITEM_ROW(CameraUnitMetadata, Type, Name, tag)
constexpr ItemRow<CameraUnitMetadata> CAMERA_UNIT_ROWS[] = {NALO_CAMERA_UNIT_ITEMS(NALO_CAMERA_UNIT_ROW)};

#define NALO_USER_DEFINED_ROW(Type, Name, tag) NALO_ITEM_ROW(UserDefinedAcquisitionMetadata, Type, Name, tag)
constexpr ItemRow<UserDefinedAcquisitionMetadata> USER_DEFINED_ROWS[] = {
    NALO_USER_DEFINED_ACQUISITION_ITEMS(NALO_USER_DEFINED_ROW)};

// Bytes of one item or set, consumed from the front. Every take is checked against what is left.
struct Bytes {
    unsigned char const* data;
    std::size_t size;

    // Makes no check of its own: a count above size would wrap the unsigned size round to a huge
    // value and defeat each later bounds check.
    void skip(std::size_t count)
    {
        data += count;
        size -= count;
    }
};

class AcquisitionMetadataParser final : public MXFAcquisitionMetadataModelParser {
public:
    void setErrorHandler(std::shared_ptr<ErrorHandler> handler) override { handler_ = std::move(handler); }

    // The entry count starts again here and then runs across all matching items of the call, so
    // splitting sets over several items does not raise the cap. Objects come back in the order of
    // their sets in the items.
    std::vector<std::shared_ptr<AcquisitionMetadataObject>>
    parse(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) override
    {
        std::vector<std::shared_ptr<AcquisitionMetadataObject>> objects;
        entries_ = 0;
        for (auto const& [tag, bytes] : items)
            if (tag == ACQUISITION_METADATA_ITEM_TAG)
                parseSets(Bytes{bytes.data(), bytes.size()}, objects);
        return objects;
    }

private:
    void parseSets(Bytes item, std::vector<std::shared_ptr<AcquisitionMetadataObject>>& objects)
    {
        while (item.size != 0) {
            countEntry();
            // Must come before the key is built, which reads 16 bytes.
            parse_check(item.size >= KLVKey::SIZE, E_KLV_KEY, "acquisition metadata set key past its item");
            const KLVKey key(item.data);
            parse_check(key[0] == 0x06 && key[1] == 0x0E && key[2] == 0x2B && key[3] == 0x34, E_KLV_KEY,
                        "acquisition metadata set key", key);
            item.skip(KLVKey::SIZE);

            // The stream covers what is left of the item after the key, so the length field cannot
            // be read from beyond the item. It advances on its own; the cursor is moved afterwards
            // by the octets that the length's form takes up.
            boost::iostreams::stream<boost::iostreams::array_source> in(reinterpret_cast<char const*>(item.data),
                                                                        item.size);
            const auto [length, form] = klvutil::parseBERLength(in, nullptr);
            item.skip(klvutil::getBERLengthFieldOctets(form));
            // Compared at full width before the cast to std::size_t, so a huge length cannot be
            // truncated into one that seems to fit.
            parse_check(length <= item.size, E_KLV_LENGTH, "acquisition metadata set within its item", key);
            const Bytes value{item.data, static_cast<std::size_t>(length)};
            // The cursor passes the value before the key is looked at, so an unknown set or a fill
            // item is stepped over and the loop goes on with the next key.
            item.skip(value.size);

            if (key == CameraUnitMetadata::SET_KEY)
                objects.push_back(
                    parseSet("CameraUnitMetadata", value, CAMERA_UNIT_ROWS, std::size(CAMERA_UNIT_ROWS)));
            else if (key == LensUnitMetadata::SET_KEY)
                objects.push_back(parseSet<LensUnitMetadata>("LensUnitMetadata", value, nullptr, 0));
            else if (key == UserDefinedAcquisitionMetadata::SET_KEY)
                objects.push_back(parseUserDefinedSet(value));
            else if (key != FILL_ITEM)
                report(&ErrorHandler::warning, E_MXF_KEY, "unknown acquisition metadata set - " + keyText(key));
        }
    }

    std::shared_ptr<AcquisitionMetadataObject> parseUserDefinedSet(Bytes value)
    {
        auto set =
            parseSet("UserDefinedAcquisitionMetadata", value, USER_DEFINED_ROWS, std::size(USER_DEFINED_ROWS));
        if (!set->hasUDAMSetIdentifier())
            report(&ErrorHandler::warning, E_MXF_ITEM_REQUIRED,
                   "UserDefinedAcquisitionMetadata without UDAMSetIdentifier");
        return set;
    }

    // Each local item is a two-byte tag, a two-byte size and the value. A broken header or size
    // throws and ends the whole parse, since the next item can't be located; a repeated tag or a
    // wrong size for a known tag is only reported.
    template <typename Set>
    std::shared_ptr<Set> parseSet(char const* setName, Bytes value, ItemRow<Set> const* rows, std::size_t rowCount)
    {
        auto set = std::make_shared<Set>();
        std::set<std::uint16_t> seen;
        while (value.size != 0) {
            countEntry();
            parse_check(value.size >= 4, E_KLV_LENGTH, "local item header within its set");
            const auto tag = static_cast<std::uint16_t>(value.data[0] << 8 | value.data[1]);
            // For example, size bytes 0x00 0x10 give 16, and the next item then starts 20 bytes
            // after this one's tag.
            const std::size_t size = static_cast<std::size_t>(value.data[2] << 8 | value.data[3]);
            value.skip(4);
            if (size > value.size)
                throw klvutil::parse_error(E_KLV_LENGTH, std::string("local item within its set - ") + setName +
                                                             " item " + mxfutil::tagText(tag));
            const unsigned char* item = value.data;
            value.skip(size);

            // The first occurrence wins, even when its size was wrong and it was kept as a dark
            // property. Later ones are dropped whole.
            if (!seen.insert(tag).second) {
                report(&ErrorHandler::warning, E_MXF_ITEM_UNIQUE,
                       std::string("repeated item ") + mxfutil::tagText(tag) + " in " + setName);
                continue;
            }
            ItemRow<Set> const* row = findRow(rows, rowCount, tag);
            if (row != nullptr && row->size == size) {
                row->store(*set, item);
                continue;
            }
            if (row != nullptr)
                report(&ErrorHandler::error, E_MXF_ITEM_VALUE,
                       std::string(setName) + "." + row->name + " of " + std::to_string(size) + " bytes, " +
                           std::to_string(row->size) + " expected");
            // Reached by unknown tags and by known ones of the wrong size, so their bytes are kept
            // unchanged. The vector copies them, as item only points into the caller's buffer.
            set->setDarkProperty(AcquisitionMetadataObject::darkItemKey(tag),
                                 std::vector<unsigned char>(item, item + size));
        }
        return set;
    }

    template <typename Set>
    static ItemRow<Set> const* findRow(ItemRow<Set> const* rows, std::size_t count, std::uint16_t tag)
    {
        for (std::size_t i = 0; i < count; ++i)
            if (rows[i].tag == tag)
                return &rows[i];
        return nullptr;
    }

    void countEntry()
    {
        // The increment comes first: entry 65536 passes and entry 65537 fails. Fill items, unknown
        // sets and repeated items count too.
        parse_check(++entries_ <= MAX_ENTRIES_PER_CALL, E_KLV_LENGTH,
                    "acquisition metadata of at most 65536 sets and items");
    }

    static std::string keyText(KLVKey const& key)
    {
        std::ostringstream text;
        text << key;
        return text.str();
    }

    // The level is a pointer to the handler's member function, so one null check serves warnings
    // and errors alike. Without a handler the finding is dropped and parsing goes on.
    void report(void (ErrorHandler::*level)(util::uuid const&, std::string const&), util::uuid const& code,
                std::string const& text) const
    {
        if (handler_)
            ((*handler_).*level)(code, text);
    }

    std::shared_ptr<ErrorHandler> handler_;
    std::size_t entries_ = 0;
};

} // namespace

std::shared_ptr<MXFAcquisitionMetadataModelParser> createMXFAcquisitionMetadataModelParser()
{
    return std::make_shared<AcquisitionMetadataParser>();
}
