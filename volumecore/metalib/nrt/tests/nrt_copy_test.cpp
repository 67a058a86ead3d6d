// Deep copy of a record.
#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "nrt/nrt_copy.h"
#include "nrt/nrt_serializer.h"
#include "nrt_fixture.h"
#include "nrt_golden.h"

namespace nrt_testing {
namespace {

using NrtCopyTest = NrtTest;

// A failed write returns a text that cannot match the golden document, so the failure appears as a
// mismatch in the caller's comparison. The string is built from the reported length, so neither
// the unused rest of the 64 KiB buffer nor a terminator plays a part.
std::string document(_NrtMeta *nrt) {
  std::vector<char> buf(1 << 16);
  int32_t length = 0;
  if (nrtSrlzNrtMetaWithVersion(buf.data(), static_cast<int32_t>(buf.size()), nrt, &length, META_FPS_59_94_I, 200,
                                200) != 0) {
    return "write failed";
  }
  return std::string(buf.data(), static_cast<size_t>(length));
}

TEST_F(NrtCopyTest, CopyOutlivesItsSourceAndSharesNothing) {
  _NrtMeta *src = makeFullRecord();
  ASSERT_EQ(0, nrtAllocNrtFrameInfoGrp(src));
  ASSERT_EQ(0, nrtAllocNrtKlvChgStatus(src->klv_pack));
  // These two table header values are set by hand so that the checks after the copy can tell a
  // copied header from a freshly allocated one.
  src->umid_when->pair_codable = META_BOOL_FALSE;
  src->umid_when->change_limit = 11100;
  // This pointer refers to an entry inside the source's own KLV table. Copied as it stands it
  // would point into the source, so the copy is expected to hold null here.
  src->em_area[0].entry = static_cast<_NrtKlvChange *>(src->klv_pack->change);
  _NrtMeta *copy = nullptr;
  ASSERT_EQ(0, metaCpyNrt(&copy, src));

  // std::set keeps the addresses sorted, which std::set_intersection requires of both inputs.
  std::set<const void *> owned_by_source, owned_by_copy;
  collectPointers(src, owned_by_source);
  collectPointers(copy, owned_by_copy);
  std::vector<const void *> shared;
  std::set_intersection(owned_by_source.begin(), owned_by_source.end(), owned_by_copy.begin(), owned_by_copy.end(),
                        std::back_inserter(shared));
  EXPECT_TRUE(shared.empty()) << shared.size() << " blocks shared";

  // The source goes before the copy is read, so the checks further down depend on the copy's own
  // blocks alone.
  EXPECT_EQ(0, nrtFreeNrtMeta(src));
  // Reuse the freed blocks so that anything still pointing there would read garbage.
  std::vector<void *> scribble;
  while (void *block = xmlMemAlloc(256)) {
    std::memset(block, 0xEE, 256);
    scribble.push_back(block);
  }
  for (void *block : scribble) xmlMemFree(block);

  EXPECT_EQ(kGolden200, document(copy));
  EXPECT_EQ(META_BOOL_FALSE, copy->umid_when->pair_codable) << "table headers are copied whole";
  EXPECT_EQ(11100, copy->umid_when->change_limit);
  EXPECT_EQ(2u, copy->acquisition_record->item_count);
  // The source had both of these work areas allocated above, so null here means the copy leaves
  // them out, not that there was nothing to copy.
  EXPECT_EQ(nullptr, copy->frame_info_grp);
  EXPECT_EQ(nullptr, copy->klv_pack->klv_chg_status);
  EXPECT_EQ(nullptr, copy->em_area[0].entry);
  EXPECT_EQ(0, nrtFreeNrtMeta(copy));
}

// The pool runs out at every point of the copy in turn: each attempt either fails with -30003,
// leaving a partial copy that frees cleanly, or succeeds.
TEST_F(NrtCopyTest, ExhaustionAtEveryAllocation) {
  _NrtMeta *src = makeFullRecord();
  // Large blocks take the pool but for one block's room, which small blocks then fill, so that
  // freeing them one at a time gives the copy a few more bytes each attempt.
  std::vector<void *> ballast;
  while (void *block = xmlMemAlloc(65536)) ballast.push_back(block);
  ASSERT_FALSE(ballast.empty());
  xmlMemFree(ballast.back());
  ballast.pop_back();
  while (void *block = xmlMemAlloc(24)) ballast.push_back(block);
  int failures = 0;
  bool copied = false;
  while (!copied) {
    ASSERT_FALSE(ballast.empty()) << "the copy never fitted";
    xmlMemFree(ballast.back());
    ballast.pop_back();
    // Measured after this attempt's ballast block is released, so the comparison at the end of the
    // loop covers just what the copy took and gave back.
    const int64_t before = xmlGetMemoryUsed();
    _NrtMeta *copy = nullptr;
    const int32_t result = metaCpyNrt(&copy, src);
    if (result == 0) {
      copied = true;
      std::set<const void *> owned;
      collectPointers(copy, owned);
      // With 41 distinct blocks, 41 / 2 is 20 and at least 21 failed attempts are needed.
      EXPECT_GT(failures, static_cast<int>(owned.size()) / 2) << "most allocation points were met";
    } else {
      ASSERT_EQ(-30003, result);
      ++failures;
    }
    // A failed attempt may still hand back a partial record, so the pointer decides here and not
    // the result. Freeing must come before the memory comparison.
    if (copy) nrtFreeNrtMeta(copy);
    ASSERT_EQ(before, xmlGetMemoryUsed()) << "attempt " << failures;
  }
  for (void *block : ballast) xmlMemFree(block);
  nrtFreeNrtMeta(src);
}

TEST_F(NrtCopyTest, PartCopiers) {
  _NrtKlvChange long_form{};
  // 200 is 0xC8; its top bit marks a BER long-form length, which this copier refuses with -30001,
  // leaving the output without a value.
  unsigned char value[4] = {200, 1, 2, 3};
  long_form.len_val = value;
  _NrtKlvChange out{};
  EXPECT_EQ(-30001, metaCpyKlvChange(&out, &long_form));
  EXPECT_EQ(nullptr, out.len_val);

  char *src[CDL_DESCRIPTION_NUM] = {text("one"), nullptr, text("three")};
  char *dst[CDL_DESCRIPTION_NUM] = {};
  EXPECT_EQ(0, metaCpyDescription(dst, src));
  EXPECT_STREQ("one", dst[0]);
  EXPECT_EQ(nullptr, dst[2]) << "the copy stops at the first null text";
  xmlMemFree(src[0]);
  xmlMemFree(src[2]);
  xmlMemFree(dst[0]);

  _MetaLinkedList from{}, to{};
  metaLLInitLinkedList(&from, 0);
  metaLLInitLinkedList(&to, 0);
  _NrtVideoRecPort *port = nullptr;
  ASSERT_EQ(0, nrtAllocVideoRecPort(&from, &port));
  port->port = 7;
  // The target starts with three entries, so a size of 1 afterwards shows that the copy replaces
  // the list and does not append. The loop also reuses the port pointer, so the source's port
  // number has to be set before it.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(0, nrtAllocVideoRecPort(&to, &port));
  EXPECT_EQ(0, metaCpyVideoRecPort(&to, &from));
  ASSERT_EQ(1, to.size);
  EXPECT_EQ(7, static_cast<_NrtVideoRecPort *>(metaLLGet(&to, 0))->port);
  metaLLDltObjAll(&from, nrtFreeVideoRecPortObj);
  metaLLDltObjAll(&to, nrtFreeVideoRecPortObj);

  _NrtMeta *a = nullptr, *b = nullptr;
  ASSERT_EQ(0, nrtAllocNrtMeta(&a));
  ASSERT_EQ(0, nrtAllocNrtMeta(&b));
  fill(a->target_material.umidRef, 32, 1);
  // The first call takes the reference from the target material of a and uses the in-frame as
  // clipBegin. In the call back from b, which now has original material, the in-frame is added to
  // the stored start: 30 + 5 = 35.
  EXPECT_EQ(0, metaCpyOriginalMaterialWithInFrame(b, a, 30));
  EXPECT_EQ(0, std::memcmp(a->target_material.umidRef, b->original_material->umidRef, 32));
  EXPECT_EQ(30u, b->original_material->clipBegin);
  EXPECT_EQ(0, metaCpyOriginalMaterialWithInFrame(a, b, 5));
  EXPECT_EQ(35u, a->original_material->clipBegin);
  // A record without video format copies to one without.
  _NrtMeta *c = nullptr;
  EXPECT_EQ(0, metaCpyNrt(&c, a));
  EXPECT_EQ(nullptr, c->video);
  EXPECT_EQ(-30002, metaCpyNrt(nullptr, a));
  nrtFreeNrtMeta(a);
  nrtFreeNrtMeta(b);
  nrtFreeNrtMeta(c);
}

}  // namespace
}  // namespace nrt_testing
