// A written media profile read by the checker's media-profile reader (schema validation included).
#include <discmeta/TypedMetadataReaders.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

std::vector<std::string> mpfCheckerDocuments();

namespace {

TEST(MpfCheckerTest, WrittenProfilePassesTheCheckersReader) {
  const std::vector<std::string> docs = mpfCheckerDocuments();
  ASSERT_EQ(docs.size(), 2u);
  for (const std::string &doc : docs) {
    SCOPED_TRACE(doc);
    const std::string path = ::testing::TempDir() + "mpf_checker_MEDIAPRO.XML";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the reader opens the path.
    std::ofstream(path, std::ios::binary) << doc;
    // Catching here turns an exception into a test failure and lets the loop go on to delete the
    // file and try the next document.
    try {
      const merid::MediaProfile mp = readMediaProfileFile(path, nullptr);
      EXPECT_EQ(mp.materials.size(), 2u);
      EXPECT_EQ(mp.createdAt, "2024-01-02T03:04:05+09:00");
    } catch (const std::exception &failure) {
      ADD_FAILURE() << failure.what();
    }
    std::remove(path.c_str());
  }
}

}  // namespace
