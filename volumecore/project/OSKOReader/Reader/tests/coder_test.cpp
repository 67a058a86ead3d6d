// Tests of the header-metadata coder and its stored primers, the model factories, the KLV parser of
// cached KLV header metadata and the MXF byte helpers.
#include <gtest/gtest.h>

#include <Reader/MXFByteHelpers.h>

TEST(MXFByteHelpers, SetBigEndianValueWritesLowBytes)
{
    unsigned char out[4] = {};
    EXPECT_EQ(OSKOCORE::SetBigEndianValue(0x123456, 2, out), out + 2);
    EXPECT_EQ(out[0], 0x34);
    EXPECT_EQ(out[1], 0x56);
}
