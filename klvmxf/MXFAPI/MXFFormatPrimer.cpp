// The format primer, built from the header-metadata dictionary and the list of its static tags.
#include <klvmxf/MXFFormatPrimer.h>

#include <cstddef>

#include <klvmxf/MXFMetadataDictionary.h>

namespace {

// Builds the format primer by looking up the key of each tag from a fixed list in a table made
// from the metadata dictionary. It is offered in three forms: a list in coded order, a map from
// tag to key and a map from key to tag, both maps derived from the list. Static assertions check
// the tag list during compilation, so the code that runs later needs no error path. Each form is
// built on its first use and then handed out by reference.
struct TaggedProperty {
    unsigned short tag;
    KLVKey key;
};

// The dictionary macro applies this to its properties. The name is dropped, and the remaining
// arguments, the octets of the key, pass through __VA_ARGS__ into the braces.
#define KLVMXF_PROPERTY_ROW(name, tag, ...) {tag, KLVKey{__VA_ARGS__}},
constexpr TaggedProperty PROPERTIES[] = {KLVMXF_METADATA_PROPERTIES(KLVMXF_PROPERTY_ROW)};
#undef KLVMXF_PROPERTY_ROW

// The coded order of the format primer.
constexpr unsigned short FORMAT_PRIMER_TAGS[] = {
    0x3C0A, 0x0102, 0x3B02, 0x3B05, 0x3B07, 0x3B08, 0x3B06, 0x3B03, 0x3B09, 0x3B0A,
    0x3B0B, 0x3C09, 0x3C01, 0x3C02, 0x3C03, 0x3C04, 0x3C05, 0x3C06, 0x3C07, 0x3C08,
    0x0201, 0x0202, 0x1001, 0x1101, 0x1102, 0x1201, 0x1501, 0x1502, 0x1503, 0x0601,
    0x0602, 0x6102, 0x6101, 0x6103, 0x1901, 0x1902, 0x2701, 0x3F06, 0x3F07, 0x2F01,
    0x3006, 0x3001, 0x3002, 0x3004, 0x3005, 0x3215, 0x320C, 0x3203, 0x3202, 0x3216,
    0x3205, 0x3204, 0x3206, 0x3207, 0x3208, 0x3209, 0x320A, 0x320B, 0x3217, 0x320E,
    0x3218, 0x320D, 0x320F, 0x3210, 0x3211, 0x3213, 0x3214, 0x3212, 0x3201, 0x3219,
    0x321A, 0x3301, 0x3302, 0x3308, 0x3303, 0x330B, 0x3307, 0x3309, 0x3304, 0x3305,
    0x3306, 0x3406, 0x3407, 0x3408, 0x3409, 0x3405, 0x3401, 0x3403, 0x3404, 0x3D03,
    0x3D02, 0x3D04, 0x3D05, 0x3D07, 0x3D01, 0x3D0C, 0x3D06, 0x3E01, 0x3F01, 0x4801,
    0x4804, 0x4802, 0x4803, 0x4B01, 0x4B02, 0x4901, 0x4902, 0x4401, 0x4402, 0x4405,
    0x4404, 0x4403, 0x4701, 0x4001, 0x4101, 0x3F05, 0x3F08, 0x3F09, 0x3F0A, 0x3F0B,
    0x3F0C, 0x3F0D, 0x3F0E
};
constexpr std::size_t FORMAT_PRIMER_SIZE = sizeof(FORMAT_PRIMER_TAGS) / sizeof(FORMAT_PRIMER_TAGS[0]);
// Catches a tag added to or lost from the list by accident: 12 rows of 10 and one of 3.
static_assert(FORMAT_PRIMER_SIZE == 123, "the format primer has 123 static tags");

// The first property of the dictionary with the tag; properties sharing a tag share their key.
constexpr std::size_t findTag(unsigned short tag)
{
    std::size_t i = 0;
    while (i < sizeof(PROPERTIES) / sizeof(PROPERTIES[0]) && PROPERTIES[i].tag != tag)
        ++i;
    // For an unknown tag this is the table size, one past the last valid index, which callers have
    // to rule out before indexing.
    return i;
}

// Every listed tag names a property of the dictionary, and each tag and each key occurs once.
constexpr bool formatPrimerIsConsistent()
{
    // Remembers where each tag was found, so that keys can be compared without searching again.
    std::size_t rows[FORMAT_PRIMER_SIZE] = {};
    for (std::size_t i = 0; i < FORMAT_PRIMER_SIZE; ++i) {
        rows[i] = findTag(FORMAT_PRIMER_TAGS[i]);
        if (rows[i] == sizeof(PROPERTIES) / sizeof(PROPERTIES[0]))
            return false;
        // Comparing with the earlier tags covers each pair once. Their rows are valid indexes, as
        // an unknown tag has already returned false.
        for (std::size_t j = 0; j < i; ++j)
            if (FORMAT_PRIMER_TAGS[j] == FORMAT_PRIMER_TAGS[i] || PROPERTIES[rows[j]].key == PROPERTIES[rows[i]].key)
                return false;
    }
    return true;
}
static_assert(formatPrimerIsConsistent(), "format primer tags are known, unique and map to distinct keys");

MXFPrimer buildFormatPrimer()
{
    MXFPrimer primer;
    primer.reserve(FORMAT_PRIMER_SIZE);
    // The assertion above guarantees that findTag() finds each of these tags. The order is that of
    // the list and not of the dictionary.
    for (unsigned short tag : FORMAT_PRIMER_TAGS)
        primer.emplace_back(tag, PROPERTIES[findTag(tag)].key);
    return primer;
}

} // namespace

MXFPrimer const& getMXFFormatPrimer()
{
    // A local static is initialized once, even with concurrent first calls, and the reference
    // stays valid afterwards.
    static MXFPrimer const primer = buildFormatPrimer();
    return primer;
}

std::map<unsigned short, KLVKey> const& getMXFFormatHandlerPrimer()
{
    static std::map<unsigned short, KLVKey> const tags = [] {
        std::map<unsigned short, KLVKey> map;
        for (MXFPrimerEntry const& entry : getMXFFormatPrimer())
            map.emplace(entry.first, entry.second);
        return map;
    }();
    return tags;
}

std::map<KLVKey, unsigned short> const& getMXFFormatCoderPrimer()
{
    static std::map<KLVKey, unsigned short> const keys = [] {
        std::map<KLVKey, unsigned short> map;
        // emplace() would silently drop a second entry with the same key; the distinct keys
        // checked above keep this map as long as the list.
        for (MXFPrimerEntry const& entry : getMXFFormatPrimer())
            map.emplace(entry.second, entry.first);
        return map;
    }();
    return keys;
}
