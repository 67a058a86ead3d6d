// Tests of the dictionary's MPEG, AVC, wave, AES3 and ANC descriptor rows.
#include <klvmxf/MXFMetadataDictionary.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/MXFFormatPrimer.h>

#include "MXFTestSupport.h"

namespace {

using mxftest::text;

// One property row of the dictionary. A tag of 0 marks a property without a static tag; the name
// only labels failures.
struct Property {
    char const* name;
    unsigned short tag;
    KLVKey key;
};

// The row's name is turned into a string and its remaining arguments, the 16 octets, become the
// key. The same macro expands the descriptor and the structural list, so both tables can be
// compared entry by entry.
#define KLVMXF_PROPERTY_ROW(name, tag, ...) {#name, tag, KLVKey{__VA_ARGS__}},
std::vector<Property> const DESCRIPTOR_PROPERTIES = {KLVMXF_DESCRIPTOR_PROPERTIES(KLVMXF_PROPERTY_ROW)};
std::vector<Property> const STRUCTURAL_PROPERTIES = {KLVMXF_METADATA_PROPERTIES(KLVMXF_PROPERTY_ROW)};
#undef KLVMXF_PROPERTY_ROW

// Set rows keep just the key, as nothing below needs their names.
#define KLVMXF_SET_ROW(name, ...) KLVKey{__VA_ARGS__},
std::vector<KLVKey> const DESCRIPTOR_SETS = {KLVMXF_DESCRIPTOR_SETS(KLVMXF_SET_ROW)};
std::vector<KLVKey> const STRUCTURAL_SETS = {KLVMXF_METADATA_SETS(KLVMXF_SET_ROW)};
#undef KLVMXF_SET_ROW

// Text shows octet 7, which key equality skips; the property keys carry 05, 0D or 0E there. The
// set keys listed differ from each other in octet 14 alone, 51 for the MPEG descriptor and 48 for
// the wave descriptor.
TEST(MXFDescriptorKeysTest, KeysAsWritten)
{
    struct Row {
        KLVKey key;
        char const* text;
    } const rows[] = {
        {MPEG_VIDEO_DESCRIPTOR, "06.0E.2B.34.02.53.01.01.0D.01.01.01.01.01.51.00"},
        {MPEG4_VIDEO_SUB_DESCRIPTOR, "06.0E.2B.34.02.53.01.01.0D.01.01.01.01.01.68.00"},
        {AVC_VIDEO_SUB_DESCRIPTOR, "06.0E.2B.34.02.53.01.01.0D.01.01.01.01.01.6E.00"},
        {WAVE_AUDIO_DESCRIPTOR, "06.0E.2B.34.02.53.01.01.0D.01.01.01.01.01.48.00"},
        {AES3_AUDIO_DESCRIPTOR, "06.0E.2B.34.02.53.01.01.0D.01.01.01.01.01.47.00"},
        {ANC_DATA_DESCRIPTOR, "06.0E.2B.34.02.53.01.01.0D.01.01.01.01.01.5C.00"},
        {MPEG_VIDEO_DESCRIPTOR__PROFILE_AND_LEVEL, "06.0E.2B.34.01.01.01.05.04.01.06.02.01.0A.00.00"},
        {MPEG4_VIDEO_SUB_DESCRIPTOR__CLOSED_GOV, "06.0E.2B.34.01.01.01.0D.04.01.06.02.02.06.00.00"},
        {AVC_VIDEO_SUB_DESCRIPTOR__DECODING_DELAY, "06.0E.2B.34.01.01.01.0E.04.01.06.06.01.0E.00.00"},
        {AVC_VIDEO_SUB_DESCRIPTOR__AVERAGE_BIT_RATE, "06.0E.2B.34.01.01.01.0E.04.01.06.06.01.14.00.00"},
        {WAVE_AUDIO_DESCRIPTOR__AVG_BPS, "06.0E.2B.34.01.01.01.05.04.02.03.03.05.00.00.00"},
        {AES3_AUDIO_DESCRIPTOR__FIXED_CHANNEL_STATUS_DATA, "06.0E.2B.34.01.01.01.05.04.02.05.01.03.00.00.00"},
    };
    for (Row const& row : rows)
        EXPECT_EQ(text(row.key), row.text);
}

// The descriptor rows add keys and static tags the structural rows and the format primer do not hold.
TEST(MXFDescriptorKeysTest, DisjointFromTheStructuralRowsAndTheFormatPrimer)
{
    std::set<KLVKey> const structuralSets(STRUCTURAL_SETS.begin(), STRUCTURAL_SETS.end());
    std::set<KLVKey> const descriptorSets(DESCRIPTOR_SETS.begin(), DESCRIPTOR_SETS.end());
    // A set drops duplicates, so its size falls below the vector's if two rows share a key.
    EXPECT_EQ(descriptorSets.size(), DESCRIPTOR_SETS.size());
    for (KLVKey const& key : DESCRIPTOR_SETS)
        EXPECT_EQ(structuralSets.count(key), 0u) << text(key);

    // Filled before the loop over the descriptor rows, which looks up each of their keys in it.
    std::set<KLVKey> structuralProperties;
    for (Property const& property : STRUCTURAL_PROPERTIES)
        structuralProperties.insert(property.key);
    std::set<KLVKey> descriptorProperties;
    std::set<unsigned short> staticTags;
    auto const& formatTags = getMXFFormatHandlerPrimer();
    for (Property const& property : DESCRIPTOR_PROPERTIES) {
        SCOPED_TRACE(property.name);
        // A false second means an earlier descriptor row already has this key.
        EXPECT_TRUE(descriptorProperties.insert(property.key).second);
        EXPECT_EQ(structuralProperties.count(property.key), 0u);
        // Rows with tag 0 have no static tag to collide with and are left out. Any other tag must
        // be absent from the format primer, where it would otherwise stand for two properties.
        if (property.tag != 0) {
            EXPECT_EQ(formatTags.count(property.tag), 0u);
            staticTags.insert(property.tag);
        }
    }
    // The exact set is expected, so a new static tag in the descriptor rows fails here until it is
    // listed.
    EXPECT_EQ(staticTags, (std::set<unsigned short>{0x3D09, 0x3D0A, 0x3D11}));
}

} // namespace
