// Tests of the model factories, the model coder and the model builder.
#include <gtest/gtest.h>

#include <nalo/MXFMetadataModelFactory.h>
#include <nalo/StructuralMetadata.h>

TEST(MXFSetKindMetadataFactory, CodesOnlyItsKind)
{
    PrefaceFactory factory;
    EXPECT_TRUE(factory.canCode(typeid(Preface)));
    EXPECT_FALSE(factory.canCode(typeid(Identification)));
}
