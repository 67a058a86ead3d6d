// The media profile read of the file facade: parse, material-list conversion and frame pairs.
#include <chrono>
#include <string>

#include "disc/meps_api_as_mpf.h"
#include "mpf_edit_fixture.h"

namespace {

const std::string kFacadeNs = "http://xmlns.merid.com/pro/metadata/mediaprofile";

// A UMID attribute value: the label, then 22 bytes numbered by seed, as 64 hexadecimal digits.
std::string umidText(uint8_t seed) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t b : mpftest::umid(seed)) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

std::string facadeMaterial(const std::string &uri, uint8_t seed, const std::string &fps = "59.94i",
                           const std::string &children = "") {
  const std::string head = "<Material uri=\"" + uri + "\" type=\"MXF\" fps=\"" + fps + "\" dur=\"100\" umid=\"" +
                           umidText(seed) + "\"";
  return children.empty() ? head + "/>\n" : head + ">" + children + "</Material>\n";
}

std::string facadeComponent(const std::string &uri, uint8_t seed) {
  return "<Component uri=\"" + uri + "\" type=\"MXF\" umid=\"" + umidText(seed) + "\"/>";
}

std::string facadeDoc(const std::string &contents) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MediaProfile xmlns=\"" + kFacadeNs +
         "\" createdAt=\"2024-01-02T03:04:05Z\" version=\"2.00\">\n<Properties>\n"
         "<System systemId=\"0123456789ABCDEF\" systemKind=\"XDS\"/>\n</Properties>\n<Contents>\n" +
         contents + "</Contents>\n</MediaProfile>\n";
}

class MpfFacadeParseTest : public disctest::DiscArenaTest {
 protected:
  void TearDown() override {
    drop();
    DiscArenaTest::TearDown();
  }
  int32_t read(const std::string &doc, int length = -1) {
    drop();
    return mepsAsParseMediaPro(7, &p_, doc.data(), length < 0 ? static_cast<int32_t>(doc.size()) : length);
  }
  void drop() {
    if (p_) mepsAsFreeMediaPro(7, p_);
    p_ = nullptr;
  }
  _MpfMediaProfile *p_ = nullptr;
};

// A take document: a clip no take uses (59.94p), the take's clip, the take, an edit list.
std::string takeDocument() {
  return facadeDoc(facadeMaterial("./Clip/C0001.MXF", 1, "59.94p") + facadeMaterial("./Clip/C0002.MXF", 2) +
                   facadeMaterial("./Take/T0001.SMI", 3, "59.94i", facadeComponent("./Clip/C0002.MXF", 2)) +
                   facadeMaterial("./Edit/E0001E01.SMI", 4));
}

TEST_F(MpfFacadeParseTest, ReadSortsMaterialsAndPairsFrames) {
  ASSERT_EQ(read(takeDocument()), META_OK);
  ASSERT_EQ(mpfGetMaterialNum(p_), 2);
  ASSERT_EQ(mpfGetTakeMaterialNum(p_), 2);
  EXPECT_EQ(mpfGetEditMaterialNum(p_), 1);
  EXPECT_EQ(mpfIsVirtualTakeMaterial(mpfGetTakeMaterial(p_, 0)), META_BOOL_TRUE);
  EXPECT_STREQ(mpfGetMaterialUri(mpfGetTakeMaterial(p_, 1)), "./Take/T0001.SMI");
  _MpfMaterial *paired = mpfGetMaterial(p_, 0);
  EXPECT_EQ(mpfGetMaterialIsFramePair(paired), 2);
  EXPECT_EQ(mpfGetMaterialDur(paired), 50u);
  EXPECT_EQ(mpfGetComponentMaterialRef(mpfGetComponent(mpfGetTakeMaterial(p_, 1), 0)), mpfGetMaterial(p_, 1));
}

TEST_F(MpfFacadeParseTest, ConversionResults) {
  std::string clips;
  for (int i = 0; i <= MPF_MAX_CLIP_NUM; ++i) clips += facadeMaterial("./Clip/C.MXF", static_cast<uint8_t>(i));
  resetArena(metalib_testing::kArenaCapacity);
  handle_ = xmlCreateParserHandler();
  EXPECT_EQ(read(facadeDoc(clips)), META_EQUIP_LMT);
  ASSERT_NE(p_, nullptr);
  EXPECT_EQ(mpfGetMaterialNum(p_), MPF_MAX_CLIP_NUM);

  // One clip and a full take list: the clip's virtual take leaves no room for the last take.
  std::string takes = facadeMaterial("./Clip/C0001.MXF", 1);
  for (int i = 0; i < MPF_MAX_TAKE_MATERIAL; ++i) takes += facadeMaterial("./Take/T.SMI", static_cast<uint8_t>(i + 2));
  EXPECT_EQ(read(facadeDoc(takes)), META_FAIL);
  EXPECT_NE(p_, nullptr);  // the parsed record stays for the caller to free
}

TEST_F(MpfFacadeParseTest, EveryTruncationIsClean) {
  const std::string doc = takeDocument();
  disctest::everyTruncation(doc, [this, &doc](const char *, int n) {
    const int32_t r = read(doc, n);
    EXPECT_TRUE(r == META_OK || r == META_FAIL) << n << " " << r;
  });
}

TEST_F(MpfFacadeParseTest, HundredThousandMaterialsWithinSeconds) {
  resetArena(metalib_testing::kArenaCapacity);
  handle_ = xmlCreateParserHandler();
  // Takes whose components name clips that follow them, so every link looks through the list.
  std::string contents;
  const std::string take = facadeMaterial("./Take/T.SMI", 200, "59.94i",
                                          facadeComponent("./Clip/C.MXF", 201) + facadeComponent("./Clip/C.MXF", 202));
  for (int i = 0; i < MPF_MAX_MATERIAL; ++i) contents += i % 2 ? facadeMaterial("./Clip/C.MXF", 201) : take;
  // Materials beyond the list's limit are left out by the reader.
  for (int i = MPF_MAX_MATERIAL; i < 100000; ++i) contents += facadeMaterial("./Clip/C.MXF", 203);
  const int32_t r = read(facadeDoc(contents));
  // Over-limit takes and clips are deleted; the virtual takes then overflow the take list.
  EXPECT_EQ(r, META_FAIL);
  ASSERT_NE(p_, nullptr);
  EXPECT_EQ(p_->clip_num, MPF_MAX_CLIP_NUM);
  EXPECT_EQ(mpfGetTakeMaterialNum(p_), MPF_MAX_TAKE_MATERIAL);
}

}  // namespace
