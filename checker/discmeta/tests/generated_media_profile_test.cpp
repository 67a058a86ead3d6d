// A MEDIAPRO.XML that the clip-volume core generates from a volume index and a disc meta passes
// the checker's own media-profile reading: kind detection, schema validation and parser.
#include <gtest/gtest.h>

#include <string>

#include <discmeta/TypedMetadataReaders.h>

#include "generated_media_profile_source.h"
#include "metadata_test_support.h"

namespace {

using GeneratedMediaProfile = metadata_testing::FolderTest;

TEST_F(GeneratedMediaProfile, PassesTheCheckersReading)
{
    for (int alias : {1, 2}) {
        const std::string text = generatedMediaProfile(alias, "Clip one");
        ASSERT_FALSE(text.empty());
        const std::string path = write("MEDIAPRO.XML", text);
        try {
            const merid::MediaProfile profile = readMediaProfileFile(path, nullptr);
            EXPECT_EQ(profile.version, "2.00");
            ASSERT_EQ(profile.materials.size(), 3u);
            EXPECT_EQ(profile.materials[0].value.uri, alias == 2 ? "./Clip/Clip one.MXF" : "./Clip/C0001.MXF");
            EXPECT_EQ(profile.materials[0].value.proxies.size(), 1u);
            EXPECT_EQ(profile.materials[1].value.uri, "./Edit/E0001E01.SMI");
        } catch (const std::exception& failure) {
            ADD_FAILURE() << failure.what() << "\n" << text;
        }
    }
}

} // namespace
