// Check-run constants: the clip writer's copied identifiers and the essence-element key mask.
#include <gtest/gtest.h>

#include "rules/CheckRunConstants.h"

using namespace tamo::vantrel;

// The table pins eight constants to their written-out text. Comparing text rather than two symbols
// means a wrong digit is caught here even if nothing else declares the same identifier.
TEST(CheckRunConstants, CopiedWriterIdentifiers)
{
    const struct {
        util::uuid code;
        const char* text;
    } rows[] = {
        {E_OSKO_TRUNCATE_ANNULUS, "b9e507fb-83c8-11e5-88e9-00237d535bd8"},
        {E_OSKO_TRUNCATE_DURATION, "b9e507fc-83c8-11e5-88e9-00237d535bd8"},
        {E_OSKO_TRUNCATE_AUDIO, "b9e51301-83c8-11e5-88e9-00237d535bd8"},
        {E_OSKO_Dravik_INVALID_CONTENT_PACKAGE_RATE, "8e550402-929a-11e5-801b-00237d535bd8"},
        {E_OSKO_Dravik_INVALID_SYSTEM_ESSENCE_CONTAINER, "8e550302-929a-11e5-801b-00237d535bd8"},
        {EC_API, "a7d70000-83e6-11e5-a800-00237d535bd8"},
        {E_MXFVALIDATOR_INCORRECT_INDEX_SEGMENT_LENGTH, "1aa00205-4acf-11e2-bb4c-0800274531c1"},
        {E_TAMO_ITEM_VALUE, "4c50000c-95d8-11e1-bbb2-109add4ac68c"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(util::to_string(row.code), row.text);
}

TEST(CheckRunConstants, EssenceMaskIgnoresVersionAndElementNumber)
{
    // Sixteen key bytes, indexed from 0. The mask has to match this key as it stands, which gives
    // the changes below a known good start.
    KLVKey picture(0x06, 0x0e, 0x2b, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0d, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x00);
    EXPECT_TRUE(GC_ESSENCE_MASK == picture);
    KLVKey version = picture;
    version[7] = 0x0d;
    // Bytes 14 and 15 change together with byte 7, so a single match shows that none of the three
    // is compared.
    version[14] = 0x09;
    version[15] = 0x7f;
    EXPECT_TRUE(GC_ESSENCE_MASK == version);
    KLVKey other = picture;
    // Byte 5 goes from 0x02 to 0x53 and must break the match. Without this case a mask that
    // accepts any key would pass.
    other[5] = 0x53;
    EXPECT_FALSE(GC_ESSENCE_MASK == other);
}

#include <OSKOWriter/OSKOErrorIds.h>

// The check run keeps its own copies of the clip writer's identifiers; they must not drift.
TEST(CheckRunConstants, WriterCodeCopiesEqualTheWriters)
{
    EXPECT_EQ(::EC_OSKO, tamo::vantrel::EC_OSKO_COPY);
    EXPECT_EQ(::EC_OSKO_Dravik, tamo::vantrel::EC_OSKO_Dravik_COPY);
    // The leading :: selects the writer's global declaration. The bare name would be ambiguous
    // here, because the using directive also brings in the copy from tamo::vantrel.
    EXPECT_EQ(::E_OSKO_TRUNCATE_ANNULUS, tamo::vantrel::E_OSKO_TRUNCATE_ANNULUS);
    EXPECT_EQ(::E_OSKO_TRUNCATE_DURATION, tamo::vantrel::E_OSKO_TRUNCATE_DURATION);
    EXPECT_EQ(::E_OSKO_TRUNCATE_AUDIO, tamo::vantrel::E_OSKO_TRUNCATE_AUDIO);
    EXPECT_EQ(::E_OSKO_Dravik_INVALID_CONTENT_PACKAGE_RATE, tamo::vantrel::E_OSKO_Dravik_INVALID_CONTENT_PACKAGE_RATE);
    EXPECT_EQ(::E_OSKO_Dravik_INVALID_SYSTEM_ESSENCE_CONTAINER,
              tamo::vantrel::E_OSKO_Dravik_INVALID_SYSTEM_ESSENCE_CONTAINER);
}
