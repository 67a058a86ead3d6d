// The media profile the read-only view generates, read by the checker: kind detection and the
// media-profile reader (schema validation included) find the clip's material by its UMID.
#include <discmeta/DocumentKindDetection.h>
#include <discmeta/TypedMetadataReaders.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "mediapro_fixture.h"
#include "metadata_test_support.h"

namespace {

using namespace rvxml_mediapro_fixture;

TEST(RvxmlMediaProfileAccepted, CheckerReadsTheGeneratedProfile) {
  OSKOCORE::RVXML::MediaProfileManager manager;
  fillMediaProfile(manager);
  const std::string text = serialized(manager);
  SCOPED_TRACE(text);

  metadata_testing::Document document = metadata_testing::parse(text);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(detectXmlDocumentType(document.get()).kind, XmlFileKind::MediaPro);
  EXPECT_EQ(static_cast<int>(XmlFileKind::MediaPro), 6);

  const std::string path = ::testing::TempDir() + "rvxml_generated_MEDIAPRO.XML";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  try {
    const merid::MediaProfile profile = readMediaProfileFile(path, nullptr);
    EXPECT_EQ(profile.materials.size(), 3u);
    const std::vector<unsigned char> clipUmid = fixtureUmid(0x10).bytes;
    const auto clip = std::find_if(profile.materials.begin(), profile.materials.end(), [&](const auto &material) {
      return material.value.umid && material.value.umid->bytes == clipUmid;
    });
    ASSERT_NE(clip, profile.materials.end());
    EXPECT_EQ(clip->value.uri, "/Clip/C0001.MXF");
    ASSERT_EQ(clip->value.proxies.size(), 1u);
    EXPECT_EQ(clip->value.proxies[0].value.uri, "/Sub/C0001S01.MXF");
    ASSERT_TRUE(clip->value.proxies[0].value.umid);
    EXPECT_EQ(clip->value.proxies[0].value.umid->bytes, fixtureUmid(0x40).bytes);
    ASSERT_EQ(clip->value.relevantInfos.size(), 2u);
    EXPECT_EQ(clip->value.relevantInfos[0].value.uri, "/Clip/C0001M01.XML");
    EXPECT_EQ(clip->value.relevantInfos[1].value.uri, "/Clip/C0001M02.KLV");
    EXPECT_EQ(clip->value.relevantInfos[1].value.type, "KLV");
  } catch (const std::exception &failure) {
    ADD_FAILURE() << failure.what();
  }
  std::remove(path.c_str());
}

}  // namespace
