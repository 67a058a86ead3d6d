// File facade of the disc-level files: results pass through, a parse keeps a warned model.
#include <string>

#include "disc/meps_api_as_disc.h"
#include "idx_fixture.h"

namespace {

// Takes a disc info document from text to model, to binary image and back to a model, then applies
// an alias list to a parsed index and writes a system profile.
class DiscFacadeTest : public idxtest::IdxArenaTest {};

TEST_F(DiscFacadeTest, ParseWriteFree) {
  const std::string info = "<discinfo xmlns=\"urn:schemas-merid:discinfo:ver.1.10\"><history><clip clipId=\"C0001\"/>"
                           "</history></discinfo>";
  _DinfDiscInfo *d = nullptr;
  // A warning still hands back a model, which the caller has to free like any other.
  EXPECT_EQ(mepsAsParseDiscInfo(7, &d, info.data(), static_cast<int32_t>(info.size())), META_WARNING);
  ASSERT_NE(d, nullptr);
  uint8_t image[256];
  int32_t n = 0;
  EXPECT_EQ(mepsAsSrlzDiscInfoBinary(7, d, image, sizeof image, &n), 0);
  // The clip entry adds no bytes, so the image is just the head.
  EXPECT_EQ(n, DINF_BIN_HEAD);
  EXPECT_EQ(mepsAsFreeDiscInfo(7, d), 0);
  EXPECT_EQ(mepsAsParseDiscInfoBinary(7, &d, image, n), 0);
  EXPECT_EQ(mepsAsFreeDiscInfo(7, d), 0);

  _IdxIndexFile *index = nullptr;
  ASSERT_EQ(parse(idxtest::indexXml(idxtest::clipXml(1)), &index), 0);
  const std::string alias = "<aliasList xmlns=\"urn:schemas-merid:aliasList\" kestoIdRef=\"0123456789ABCDEF0123456789"
                            "ABCDEF\"><clipTable><alias clipId=\"C0001\" umid=\"" +
                            idxtest::umidText(1) + "\" value=\"a\"/></clipTable><editlistTable/></aliasList>";
  _IdxIndexFile *out = nullptr;
  EXPECT_EQ(mepsAsParseAliasList(7, &out, alias.data(), static_cast<int32_t>(alias.size()), index), 0);
  // The parse fills the index passed in and returns it, so one idxFreeIndex covers both pointers.
  EXPECT_EQ(out, index);
  EXPECT_EQ(index->clip_alias_num, 1);
  idxFreeIndex(index);

  _SpfSystemProfile spf{};
  spf.recInhibit = 1;
  // With a null buffer the call still succeeds and reports a size in n.
  EXPECT_EQ(mepsAsSrlzSystemPro(7, &spf, nullptr, 100, &n), 0);
  EXPECT_GT(n, 0);
  EXPECT_EQ(mepsAsFreeDiscMeta(7, nullptr), META_INVALIDARG);
}

}  // namespace
