// The metadata file facade for the volume index, SMIL edit lists and clip information.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../index/tests/idx_fixture.h"
#include "idx/idx_edlproc.h"
#include "idx/idx_smiedit.h"
#include "mehf/meps_api_as_idx.h"

namespace {

using namespace idxtest;

// Takes one clip through parsing, edit-list handling and serializing, and checks that its frame
// counts agree at each end. The index is parsed first because the edit list is allocated from it
// and post-processed against it, and it is freed last, after the edit item table. The three text
// outputs share one buffer and one length, so each is searched or copied before the next call
// overwrites it.
class MehfIndexFacadeTest : public IdxArenaTest {};

TEST_F(MehfIndexFacadeTest, IndexEditListAndClipInformation) {
  const std::string doc = indexXml(clipXml(5, 2, "fps=\"59.94p\" dur=\"100\""));
  _IdxIndexFile *index = nullptr;
  ASSERT_EQ(mepsAsParseIndex(1, &index, doc.data(), static_cast<int32_t>(doc.size())), 0);
  ASSERT_NE(index, nullptr);
  EXPECT_NE(index->clip_hash, nullptr);
  EXPECT_NE(index->cmpt_hash, nullptr);
  // At 59.94p the index counts frame pairs, so dur="100" is held as 50; the serializer has to
  // double it again to write the 100 looked for below.
  EXPECT_EQ(index->ctable.head->clip->duration, 50u);
  std::vector<char> buf(1 << 16);
  int32_t n = 0;
  ASSERT_EQ(mepsAsSrlzIndex(1, index, buf.data(), static_cast<int32_t>(buf.size()), &n), 0);
  EXPECT_NE(std::string(buf.data(), static_cast<size_t>(n)).find("dur=\"100\""), std::string::npos);

  const std::string src = "urn:smpte:umid:060A2B34010101050101" + umidText(5);
  // The 26 digits written out and 38 times 'A' make 64 hex digits, a UMID of 32 bytes.
  const std::string smil = "<smil umid=\"060A2B340101010501010D4313" + std::string(38, 'A') +
                           "\" xmlns=\"urn:schemas-merid:edl:ver.2.00:editList\"><body><par><ref src=\"" + src +
                           "\" clipBegin=\"smpte-60=00:00:00:00\" clipEnd=\"smpte-60=00:00:01:40\" "
                           "begin=\"smpte-60=00:00:00:00\"/></par></body></smil>";
  _SmiEditItemTable *table = nullptr;
  ASSERT_EQ(mepsAsParseEditList(1, &table, smil.data(), static_cast<int32_t>(smil.size())), 0);
  _IdxEditList *edl = nullptr;
  ASSERT_EQ(idxAllocateEditList(index, nullptr, &edl, 0), 0);
  edl->id = 1;
  ASSERT_EQ(idxParseEditListPostProcess(index, edl, table), 0);
  // Kept before serializing, because mepsAsSrlzEditList is given the table itself and the check
  // after it compares with this value.
  const uint64_t expanded = table->head->component;
  EXPECT_NE(expanded, 0x8000u);

  ASSERT_EQ(mepsAsSrlzEditList(1, table, table->umid + 10, META_FPS_59_94_P, buf.data(),
                               static_cast<int32_t>(buf.size()), &n),
            0);
  const std::string text(buf.data(), static_cast<size_t>(n));
  EXPECT_NE(text.find("<ref src=\"" + src + "\" clipBegin=\"smpte-60=00:00:00:00\" clipEnd=\"smpte-60=00:00:01:40\""),
            std::string::npos)
      << text;
  EXPECT_EQ(table->head->component, expanded);  // the audio maps and track bits are restored

  // The clip of 100 frames (50 pairs) ends 100 frames after its begin, its sub-stream 50 frames at 30.
  ASSERT_EQ(smiSetEditItemClipBegin(index->ctable.head, nullptr), 0);
  ASSERT_EQ(mepsAsSrlzSmiClipInfo(1, index->ctable.head->clip, index->ctable.head->umid, buf.data(),
                                  static_cast<int32_t>(buf.size()), &n),
            0);
  const std::string clipInfo(buf.data(), static_cast<size_t>(n));
  EXPECT_NE(clipInfo.find(":clipInfo\""), std::string::npos);
  EXPECT_NE(clipInfo.find("clipBegin=\"smpte-60=00:00:00:00\" clipEnd=\"smpte-60=00:00:01:40\" type="),
            std::string::npos)
      << clipInfo;
  EXPECT_NE(clipInfo.find("clipBegin=\"smpte-30=00:00:00:00\" clipEnd=\"smpte-30=00:00:01:20\" type="),
            std::string::npos)
      << clipInfo;
  // 00:00:03:20 would be 200 frames at 60, the 50 pairs doubled twice.
  EXPECT_EQ(clipInfo.find("smpte-60=00:00:03:20"), std::string::npos) << clipInfo;
  EXPECT_EQ(mepsAsFreeEditItemTable(1, table), 0);
  EXPECT_EQ(mepsAsFreeIndex(1, index), 0);
}

}  // namespace
