// Tests of the header-metadata dictionary and the format primer.
#include <klvmxf/MXFFormatPrimer.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/MXFMetadataDictionary.h>

#include "MXFTestSupport.h"

namespace {

using mxftest::text;

// One row of the property table. The name is a string literal made from the constant's own name,
// so a bare pointer to it stays valid. The tests below require names and keys to be distinct, but
// ask nothing of the kind for tags.
struct PrimerProperty {
    char const* name;
    unsigned short tag;
    KLVKey key;
};

// The commas between a key's octets split it into several macro arguments; __VA_ARGS__ puts them
// back together inside the KLVKey braces. The closing comma joins the rows into one initializer
// list.
#define KLVMXF_PROPERTY_ROW(name, tag, ...) {#name, tag, KLVKey{__VA_ARGS__}},
std::vector<PrimerProperty> const PROPERTIES = {KLVMXF_METADATA_PROPERTIES(KLVMXF_PROPERTY_ROW)};
#undef KLVMXF_PROPERTY_ROW

#define KLVMXF_SET_ROW(name, ...) KLVKey{__VA_ARGS__},
std::vector<KLVKey> const SETS = {KLVMXF_METADATA_SETS(KLVMXF_SET_ROW)};
#undef KLVMXF_SET_ROW

// Here the key is a single argument, so no variadic part is needed. The pairs keep the order of
// the list, which IndexTableSegmentTags relies on when it addresses them by position.
#define KLVMXF_INDEX_TAG_ROW(tag, key) {tag, key},
MXFPrimer const INDEX_TAGS = {KLVMXF_INDEX_TABLE_SEGMENT_TAGS(KLVMXF_INDEX_TAG_ROW)};
#undef KLVMXF_INDEX_TAG_ROW

TEST(MXFMetadataDictionaryTest, CountsAndLayout)
{
    EXPECT_EQ(SETS.size(), 56u);
    // The index table segment's instance UID, index SID and body SID are other sets' rows.
    EXPECT_EQ(PROPERTIES.size(), 234u);
    // A std::set drops equivalent keys, so equal sizes mean that no key occurs twice. The ordering
    // of KLVKey passes over the version octet, as the last map test expects, so two keys that
    // differ only in version would count as one here.
    std::set<KLVKey> setKeys(SETS.begin(), SETS.end());
    EXPECT_EQ(setKeys.size(), SETS.size());
    for (KLVKey const& key : SETS)
        EXPECT_EQ(text(key).substr(0, 23), "06.0E.2B.34.02.53.01.01") << text(key);
    std::set<KLVKey> propertyKeys;
    std::set<std::string> names;
    for (PrimerProperty const& property : PROPERTIES) {
        SCOPED_TRACE(property.name);
        // Twenty characters are seven octets with their dots. The eighth, the version octet, is
        // left out because it varies among properties: SampleKeys has 02, 05, 09, 0D and 0E there.
        EXPECT_EQ(text(property.key).substr(0, 20), "06.0E.2B.34.01.01.01");
        propertyKeys.insert(property.key);
        EXPECT_TRUE(names.insert(property.name).second);
    }
    EXPECT_EQ(propertyKeys.size(), PROPERTIES.size());
}

TEST(MXFMetadataDictionaryTest, SampleKeys)
{
    struct Row {
        KLVKey key;
        char const* text;
    } const rows[] = {
        {INTERCHANGE_OBJECT, "06.0E.2B.34.02.53.01.01.0D.01.01.01.01.01.01.00"},
        {PREFACE, "06.0E.2B.34.02.53.01.01.0D.01.01.01.01.01.2F.00"},
        {CDCI_DESCRIPTOR, "06.0E.2B.34.02.53.01.01.0D.01.01.01.01.01.28.00"},
        {GROUP_OF_SOUNDFIELD_GROUPS_LABEL_SUB_DESCRIPTOR, "06.0E.2B.34.02.53.01.01.0D.01.01.01.01.01.6D.00"},
        {DM_FRAMEWORK, "06.0E.2B.34.02.53.01.01.0D.01.04.01.00.00.00.00"},
        {DM_OBJECT, "06.0E.2B.34.02.53.01.01.0D.01.04.00.00.00.00.00"},
        {INTERCHANGE_OBJECT__GENERATION_UID, "06.0E.2B.34.01.01.01.02.05.20.07.01.08.00.00.00"},
        {PREFACE__LAST_MODIFIED_DATE, "06.0E.2B.34.01.01.01.02.07.02.01.10.02.04.00.00"},
        {PREFACE__VERSION, "06.0E.2B.34.01.01.01.02.03.01.02.01.05.00.00.00"},
        {DIGITAL_IMAGE_DESCRIPTOR__COLOUR_PRIMARIES, "06.0E.2B.34.01.01.01.09.04.01.02.01.01.06.01.00"},
        {DIGITAL_IMAGE_DESCRIPTOR__CAPTURE_GAMMA, "06.0E.2B.34.01.01.01.02.04.01.02.01.01.01.02.00"},
        {TAPE_DESCRIPTOR__TAPE_FORMAT, "06.0E.2B.34.01.01.01.02.0D.01.01.01.01.01.01.00"},
        {FILM_DESCRIPTOR__FILM_BATCH_NUMBER, "06.0E.2B.34.01.01.01.02.04.10.01.03.01.07.01.00"},
        {SOUND_DESCRIPTOR__AUDIO_SAMPLING_RATE, "06.0E.2B.34.01.01.01.05.04.02.03.01.01.01.00.00"},
        {MCA_LABEL_SUB_DESCRIPTOR__SPOKEN_LANGUAGE, "06.0E.2B.34.01.01.01.0D.03.01.01.02.03.15.00.00"},
        {MCA_LABEL_SUB_DESCRIPTOR__PARTITON_NUMBER, "06.0E.2B.34.01.01.01.0E.01.04.01.06.00.00.00.00"},
        {INDEX_TABLE_SEGMENT__FORWARD_INDEX_DIRECTION, "06.0E.2B.34.01.01.01.0E.04.04.05.02.00.00.00.00"},
        {INDEX_TABLE_SEGMENT__INDEX_DURATION, "06.0E.2B.34.01.01.01.05.07.02.02.01.01.02.00.00"},
    };
    for (Row const& row : rows)
        EXPECT_EQ(text(row.key), row.text);
}

TEST(MXFMetadataDictionaryTest, IndexTableSegmentTags)
{
    ASSERT_EQ(INDEX_TAGS.size(), 14u);
    for (std::size_t i = 1; i < INDEX_TAGS.size(); ++i)
        EXPECT_LT(INDEX_TAGS[i - 1].first, INDEX_TAGS[i].first);
    // With 0x3F07 at position 3 and 0x3F11 at position 11, positions 4 to 10 must hold seven
    // ascending tags. Without 0x3F0F and 0x3F10 just 0x3F08 to 0x3F0E remain, so the few entries
    // checked below fix those tags too.
    for (MXFPrimerEntry const& entry : INDEX_TAGS)
        EXPECT_TRUE(entry.first != 0x3F0F && entry.first != 0x3F10);
    EXPECT_EQ(INDEX_TAGS[0], MXFPrimerEntry(0x3C0A, INTERCHANGE_OBJECT__INSTANCE_UID));
    EXPECT_EQ(INDEX_TAGS[2], MXFPrimerEntry(0x3F06, ESSENCE_CONTAINER_DATA__INDEX_SID));
    EXPECT_EQ(INDEX_TAGS[3], MXFPrimerEntry(0x3F07, ESSENCE_CONTAINER_DATA__BODY_SID));
    EXPECT_EQ(INDEX_TAGS[11], MXFPrimerEntry(0x3F11, INDEX_TABLE_SEGMENT__SINGLE_INDEX_LOCATION));
    EXPECT_EQ(INDEX_TAGS[13], MXFPrimerEntry(0x3F13, INDEX_TABLE_SEGMENT__FORWARD_INDEX_DIRECTION));
}

TEST(MXFFormatPrimerTest, Has123TagsInCodedOrder)
{
    MXFPrimer const& primer = getMXFFormatPrimer();
    // Positions up to 122 are indexed below, so another size has to stop the test. The order is
    // the primer's own and not numeric: 0x3C0A comes before 0x0102.
    ASSERT_EQ(primer.size(), 123u);
    struct Row {
        std::size_t position;
        unsigned short tag;
        KLVKey key;
    } const rows[] = {
        {0, 0x3C0A, INTERCHANGE_OBJECT__INSTANCE_UID},
        {1, 0x0102, INTERCHANGE_OBJECT__GENERATION_UID},
        {2, 0x3B02, PREFACE__LAST_MODIFIED_DATE},
        {20, 0x0201, COMPONENT__DATA_DEFINITION},
        {37, 0x3F06, ESSENCE_CONTAINER_DATA__INDEX_SID},
        {45, 0x3215, DIGITAL_IMAGE_DESCRIPTOR__SIGNAL_STANDARD},
        {70, 0x321A, DIGITAL_IMAGE_DESCRIPTOR__CODING_EQUATIONS},
        {96, 0x3D06, SOUND_DESCRIPTOR__SOUND_ESSENCE_COMPRESSION},
        {114, 0x4101, TEXT_LOCATOR__NAME},
        {115, 0x3F05, INDEX_TABLE_SEGMENT__EDIT_UNIT_BYTE_COUNT},
        {122, 0x3F0E, INDEX_TABLE_SEGMENT__POSITION_TABLE_COUNT},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.position);
        EXPECT_EQ(primer[row.position].first, row.tag);
        EXPECT_EQ(text(primer[row.position].second), text(row.key));
    }
    // Every entry is the dictionary's property of that tag.
    for (MXFPrimerEntry const& entry : primer) {
        // Tag and key have to match in the same row, so a tag paired with another property's key
        // is not found. Comparing the keys as text includes the version octet.
        bool found = false;
        for (PrimerProperty const& property : PROPERTIES)
            found = found || (property.tag == entry.first && text(property.key) == text(entry.second));
        EXPECT_TRUE(found) << std::hex << entry.first;
    }
}

TEST(MXFFormatPrimerTest, HandlerAndCoderMapsHoldEveryEntryOnce)
{
    std::map<unsigned short, KLVKey> const& byTag = getMXFFormatHandlerPrimer();
    std::map<KLVKey, unsigned short> const& byKey = getMXFFormatCoderPrimer();
    // A map keeps one entry for each distinct key, so 123 in both directions means that the primer
    // repeats no tag and no property key.
    EXPECT_EQ(byTag.size(), 123u);
    EXPECT_EQ(byKey.size(), 123u);
    EXPECT_EQ(&getMXFFormatPrimer(), &getMXFFormatPrimer());
    EXPECT_EQ(byTag.at(0x3C0A), INTERCHANGE_OBJECT__INSTANCE_UID);
    EXPECT_EQ(byTag.at(0x3F0E), INDEX_TABLE_SEGMENT__POSITION_TABLE_COUNT);
    // These tags stand in the index table segment's own list but not in the format primer.
    for (unsigned short tag : {0x3F11, 0x3F12, 0x3F13})
        EXPECT_EQ(byTag.count(tag), 0u) << std::hex << tag;
    // Only the version octet at index 7 changes, from 02 to 0D, and the lookup still has to give
    // tag 0x3B02. A property coded under another version of its key is thus recognized.
    KLVKey otherVersion = PREFACE__LAST_MODIFIED_DATE;
    otherVersion[7] = 0x0D;
    EXPECT_EQ(byKey.at(otherVersion), 0x3B02);
    EXPECT_EQ(byKey.at(ESSENCE_CONTAINER_DATA__INDEX_SID), 0x3F06);
    EXPECT_EQ(byKey.count(INDEX_TABLE_SEGMENT__SINGLE_INDEX_LOCATION), 0u);
}

} // namespace
