// Hostile INDEX.XML documents: huge counts, huge values and every truncation end in a result,
// with bounded memory and nothing left allocated.
#include <string>

#include "idx_fixture.h"

namespace {

using namespace idxtest;

alignas(16) unsigned char bigArena[24u << 20];

class IdxHostileTest : public IdxArenaTest {
 protected:
  // Parses, frees whatever came back and checks the pool is as before.
  int32_t parseAndFree(const std::string &doc, int *clips = nullptr) {
    const int64_t before = xmlGetMemoryUsed();
    _IdxIndexFile *index = nullptr;
    const int32_t r = parse(doc, &index);
    if (clips) *clips = index ? countClips(index) : -1;
    if (index) idxFreeIndex(index);
    EXPECT_EQ(xmlGetMemoryUsed(), before);
    return r;
  }
};

TEST_F(IdxHostileTest, HundredThousandClipsStopAtTheLimit) {
  resetArena(metalib_testing::kArenaCapacity);
  std::string body;
  for (int i = 0; i < 1200; ++i) body += clipXml(i % 9999 + 1, 1);
  for (int i = 0; i < 98800; ++i) body += "<clip clipId=\"C0001\"><audio/><meta/></clip>";
  int clips = 0;
  EXPECT_EQ(parseAndFree(indexXml(body), &clips), META_EQUIP_LMT);
  EXPECT_EQ(err_.err_no, 246);
  EXPECT_EQ(clips, 1200);
}

TEST_F(IdxHostileTest, TwelveHundredClipsWithEightAudioFiles) {
  resetArena(metalib_testing::kArenaCapacity);
  std::string body;
  for (int i = 1; i <= 1200; ++i) body += clipXml(i, 8);
  int clips = 0;
  EXPECT_EQ(parseAndFree(indexXml(body), &clips), 0) << err_.err_no << " line " << err_.line;
  EXPECT_EQ(clips, 1200);
}

TEST_F(IdxHostileTest, SeventyThousandMetaChildren) {
  std::string metas;
  for (int i = 0; i < 70000; ++i) metas += "<meta file=\"M\" type=\"RV-Meta\"/>";
  const std::string doc = indexXml(clipXml(1, 2, "fps=\"59.94i\" dur=\"100\"", videoXml(), metas) + clipXml(2, 2));
  // A pool too small for the list: out of memory, no index.
  EXPECT_EQ(parseAndFree(doc), META_OUTOFMEMORY);
  EXPECT_EQ(err_.err_no, 241);
  // A pool that holds it: the 16-bit count does not wrap, the clip is dropped.
  xmlInitMp(bigArena, sizeof bigArena);
  _XmlParserHandler *handle = xmlCreateParserHandler();
  std::swap(handle, handle_);
  int clips = 0;
  EXPECT_EQ(parseAndFree(doc, &clips), META_WARNING);
  EXPECT_EQ(err_.err_no, 33);
  EXPECT_EQ(clips, 1);
  EXPECT_EQ(err_.clip_err_map[0], 0x80);
  std::swap(handle, handle_);
  xmlDltParserHandler(handle);
  resetArena(kArenaSize);
  handle_ = xmlCreateParserHandler();
}

// A megabyte value outgrows the parser's work pool: out of memory, no index. Long values that fit
// are judged by the reader: blank runs collapse, over-long lists and texts are refused.
TEST_F(IdxHostileTest, LongValues) {
  int clips = 0;
  const std::string megabyte(1 << 20, 'E');
  EXPECT_EQ(parseAndFree(indexXml(clipXml(1, 2, "fps=\"59.94i\" dur=\"100\" referer=\"" + megabyte + "\"")), &clips),
            META_OUTOFMEMORY);
  EXPECT_EQ(clips, -1);

  const std::string blanks(8000, ' ');
  EXPECT_EQ(parseAndFree(indexXml(clipXml(1, 2, "fps=\"59.94i\" dur=\"100\" referer=\"E0001" + blanks + "E0002\"")),
                         &clips),
            0);
  EXPECT_EQ(clips, 1);
  std::string ids;
  for (int i = 0; i < 1000; ++i) ids += "E0001 ";
  EXPECT_EQ(parseAndFree(indexXml(clipXml(1, 2, "fps=\"59.94i\" dur=\"100\" referer=\"" + ids + "\"")), &clips),
            META_WARNING);
  EXPECT_EQ(err_.err_no, 33);
  EXPECT_EQ(clips, 0);
  EXPECT_EQ(parseAndFree(indexXml("", editListXml(1, "fps=\"" + std::string(8000, 'x') + "\" dur=\"5\"")), &clips),
            META_WARNING);
  EXPECT_EQ(err_.err_no, 33);
  EXPECT_EQ(parseAndFree(indexXml(clipXml(1, 2, "fps=\"59.94i\" dur=\"" + blanks + "7\"")), &clips), 0);
  EXPECT_EQ(parseAndFree(indexXml(clipXml(1, 2, "fps=\"59.94i\" dur=\"" + std::string(8000, '9') + "\"")), &clips),
            META_WARNING);
}

TEST_F(IdxHostileTest, EveryTruncationEndsCleanly) {
  const std::string doc = indexXml(clipXml(1, 3, "fps=\"59.94p\" dur=\"100\" referer=\"E0001 E0002\""),
                                   editListXml(1), componentXml(1));
  for (size_t length = 0; length < doc.size(); ++length) {
    const int32_t r = parseAndFree(doc.substr(0, length));
    EXPECT_TRUE(r == META_FAIL || r == META_WARNING || r == META_EQUIP_LMT || r == 0) << length << ": " << r;
  }
  EXPECT_EQ(parseAndFree(doc), 0);
}

}  // namespace
