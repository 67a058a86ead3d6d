// A media profile generated from a volume index and a disc meta read by the checker's
// media-profile reader (kind detection, schema validation, parser).
#include <discmeta/TypedMetadataReaders.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

std::string mpfGenCheckerDocument(int useAlias, const char *clipAlias);

namespace {

TEST(MpfGenCheckerTest, GeneratedProfilePassesTheCheckersReader) {
  for (int alias : {1, 2}) {
    const std::string doc = mpfGenCheckerDocument(alias, "Clip one");
    ASSERT_FALSE(doc.empty());
    SCOPED_TRACE(doc);
    const std::string path = ::testing::TempDir() + "mpf_gen_checker_MEDIAPRO.XML";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << doc;
    try {
      const merid::MediaProfile mp = readMediaProfileFile(path, nullptr);
      EXPECT_EQ(mp.version, "2.00");
      ASSERT_EQ(mp.materials.size(), 3u);
      EXPECT_EQ(mp.materials[0].value.uri, alias == 2 ? "./Clip/Clip one.MXF" : "./Clip/C0001.MXF");
      EXPECT_EQ(mp.materials[0].value.proxies.size(), 1u);
      EXPECT_EQ(mp.materials[1].value.uri, "./Edit/E0001E01.SMI");
    } catch (const std::exception &failure) {
      ADD_FAILURE() << failure.what();
    }
    std::remove(path.c_str());
  }
}

}  // namespace
