// Allocation, release and chain operations of the record and the colour-correction records.
#include <vector>

#include "nrt_fixture.h"

namespace nrt_testing {
namespace {

using NrtModelTest = NrtTest;

TEST_F(NrtModelTest, NewRecordDefaults) {
  // The pointer starts as null so that a record can only come from the call. The null-argument
  // checks further down fix two conventions: the version getter answers -1, whereas allocation and
  // release answer -30002.
  _NrtMeta *nrt = nullptr;
  ASSERT_EQ(0, nrtAllocNrtMeta(&nrt));
  EXPECT_EQ(200, nrtGetVersionNumber(nrt));
  EXPECT_EQ(200, nrtGetLibVersionNumber(nrt));
  EXPECT_EQ(META_BOOL_TRUE, nrt->ltc_table.pair_codable);
  EXPECT_EQ(0u, nrt->ltc_table.size);
  EXPECT_EQ(nullptr, nrt->ltc_table.ltc);
  EXPECT_EQ(nullptr, nrt->ltc_table.last);
  EXPECT_EQ(-1, nrtGetVersionNumber(nullptr));
  EXPECT_EQ(-30002, nrtAllocNrtMeta(nullptr));
  EXPECT_EQ(-30002, nrtFreeNrtMeta(nullptr));
  nrtFreeNrtMeta(nrt);
}

// Everything a record owns goes back to the pool with it.
TEST_F(NrtModelTest, FreeingTheFullRecordReleasesEverything) {
  // The memory count is taken before the record exists and compared after it is freed, so any
  // block that nrtFreeNrtMeta misses shows up as a difference. This includes the first time-code
  // area, which the second allocation has to release itself.
  const int64_t before = xmlGetMemoryUsed();
  _NrtMeta *nrt = makeFullRecord();
  ASSERT_EQ(0, nrtAllocNrtFrameInfoGrp(nrt));
  ASSERT_EQ(0, nrtAllocNrtFrameInfoTcIns(nrt));
  ASSERT_EQ(0, nrtAllocNrtFrameInfoTcIns(nrt)) << "a second area replaces the first";
  ASSERT_EQ(0, nrtAllocNrtKlvChgStatus(nrt->klv_pack));
  EXPECT_GT(xmlGetMemoryUsed(), before);
  EXPECT_EQ(0, nrtFreeNrtMeta(nrt));
  EXPECT_EQ(before, xmlGetMemoryUsed());
}

TEST_F(NrtModelTest, ArgumentAndPresenceRules) {
  _NrtMeta *nrt = nullptr;
  ASSERT_EQ(0, nrtAllocNrtMeta(&nrt));
  _NrtChgTable *slot = nullptr;
  struct Case {
    const char *name;
    int32_t expected;
    int32_t result;
  };
  // The calls run while this array is initialised, strictly from top to bottom, and the loop below
  // merely compares the stored results. The order of the rows is therefore part of the test:
  // "second audio" fails because "first audio" left a format in the record, and "free audio"
  // succeeds for the same reason. Moving a row changes its expected code.
  const Case cases[] = {
      {"chg table type 0", -30002, nrtAllocChgTable(&slot, 0)},
      {"chg table type 6", -30002, nrtAllocChgTable(&slot, 6)},
      {"chg table without slot", -30002, nrtAllocChgTable(nullptr, 1)},
      {"free absent audio", -30001, nrtFreeAudioFormat(nrt)},
      {"first audio", 0, nrtAllocAudioFormat(nrt)},
      {"second audio", -30001, nrtAllocAudioFormat(nrt)},
      {"free audio", 0, nrtFreeAudioFormat(nrt)},
      {"first title", 0, nrtAllocTitle(nrt)},
      {"second title", -30001, nrtAllocTitle(nrt)},
      {"free absent lens", -30001, nrtFreeLens(nrt)},
      {"free absent video", -30001, nrtFreeVideoFormat(nrt)},
      {"free absent user metadata", -30002, nrtFreeUserDescMeta(nrt)},
      {"where/who kind 0", -30002, nrtAllocWreWhoChg(nullptr, nullptr, nullptr, 0)},
      {"tc insert area without record", -30002, nrtAllocNrtFrameInfoTcIns(nullptr)},
      {"delete tables of an empty record", 0, nrtDltUmidKlvTable(nrt)},
  };
  for (const Case &c : cases) EXPECT_EQ(c.expected, c.result) << c.name;
  // None of the refused table types may have written anything to the slot.
  EXPECT_EQ(nullptr, slot);
  nrtFreeNrtMeta(nrt);
}

TEST_F(NrtModelTest, ListMaximaAreLimits) {
  _NrtMeta *nrt = nullptr;
  ASSERT_EQ(0, nrtAllocNrtMeta(&nrt));
  ASSERT_EQ(0, nrtAllocVideoFormat(nrt));
  _NrtVideoRecPort *port = nullptr;
  EXPECT_EQ(0, nrtAllocVideoRecPort(&nrt->video->rec_port, &port));
  EXPECT_EQ(0, nrtAllocVideoRecPort(&nrt->video->rec_port, &port));
  // Two ports are the maximum. The refused third call also sets the output pointer to null, so a
  // caller cannot go on using the port from the call before, and the size stays at 2.
  EXPECT_EQ(-30003, nrtAllocVideoRecPort(&nrt->video->rec_port, &port));
  EXPECT_EQ(nullptr, port);
  EXPECT_EQ(2, nrt->video->rec_port.size);
  // Index 2 is one past the last port of a two-entry list, so it is an argument error and removes
  // nothing.
  EXPECT_EQ(-30002, nrtFreeVideoRecPort(&nrt->video->rec_port, 2));
  // Re-allocating the format drops its ports (given back, not lost).
  ASSERT_EQ(0, nrtAllocVideoFormat(nrt));
  EXPECT_EQ(0, nrt->video->rec_port.size);

  ASSERT_EQ(0, nrtAllocExtendedContents(nrt));
  _NrtExtXml *ext = nullptr;
  EXPECT_EQ(0, nrtAllocExtXml(nrt->ext_contents, 0, &ext));
  ext->kind = 2;  // a kind without content
  // With one entry held, a second is refused with -30003, the code a full list gives above,
  // whereas index 5 in the next line is answered with -30002 as a bad argument.
  EXPECT_EQ(-30003, nrtAllocExtXml(nrt->ext_contents, 1, &ext));
  EXPECT_EQ(-30002, nrtAllocExtXml(nrt->ext_contents, 5, &ext)) << "index beyond the size";

  _CdlColorCorrectionCollection *coll = nullptr;
  ASSERT_EQ(0, cdlAllocColorCorrectionCollection(&coll));
  _CdlColorCorrection *cc = nullptr;
  // Fills the list exactly to its maximum, so the next allocation is the first one over it. The
  // largest valid index is then the maximum minus 1, which is why freeing at the maximum itself is
  // refused.
  for (int i = 0; i < CDL_COLOR_CORRECTION_MAX; ++i) ASSERT_EQ(0, cdlAllocColorCorrection(coll, &cc));
  EXPECT_EQ(-30003, cdlAllocColorCorrection(coll, &cc));
  EXPECT_EQ(nullptr, cc);
  EXPECT_EQ(-30002, cdlFreeColorCorrection(coll, CDL_COLOR_CORRECTION_MAX));
  EXPECT_EQ(CDL_COLOR_CORRECTION_MAX, coll->correction.size);
  cc = static_cast<_CdlColorCorrection *>(metaLLGet(&coll->correction, 0));
  _CdlSopNode *sop = nullptr;
  _CdlSatNode *sat = nullptr;
  // A correction holds at most one node of each sort; the two sorts are counted separately, so a
  // full SOP list does not block the saturation node.
  EXPECT_EQ(0, cdlAllocSOPNode(cc, &sop));
  EXPECT_EQ(-30003, cdlAllocSOPNode(cc, &sop));
  EXPECT_EQ(0, cdlAllocSatNode(cc, &sat));
  EXPECT_EQ(-30003, cdlAllocSatNode(cc, &sat));
  EXPECT_EQ(0, cdlFreeColorCorrectionLast(coll));
  EXPECT_EQ(CDL_COLOR_CORRECTION_MAX - 1, coll->correction.size);
  // The collection was allocated on its own and never attached to the record, so it needs its own
  // release.
  cdlFreeColorCorrectionCollection(coll);
  nrtFreeNrtMeta(nrt);
}

// Walks a change table and checks its count, head and tail against its chain.
template <typename Entry>
std::vector<uint32_t> frames(const _NrtChgTable *table) {
  // Returns the frame numbers in chain order. The checks are EXPECTs because an ASSERT cannot be
  // used in a function that returns a value. For an empty table the last entry seen stays null and
  // must equal the table's tail.
  std::vector<uint32_t> out;
  const Entry *last = nullptr;
  for (auto *e = static_cast<const Entry *>(table->change); e; e = e->next) {
    out.push_back(e->frameCount);
    last = e;
  }
  EXPECT_EQ(out.size(), table->size);
  EXPECT_EQ(static_cast<const void *>(last), table->last);
  return out;
}

TEST_F(NrtModelTest, ChangeChainsKeepHeadTailAndCount) {
  _NrtChgTable *table = nullptr;
  ASSERT_EQ(0, nrtAllocChgTable(&table, NRT_CHG_KLV));
  EXPECT_EQ(META_BOOL_TRUE, table->pair_codable);
  _NrtKlvChange *e[4] = {};
  // A null predecessor inserts at the head and any other inserts directly behind it. Building 1,
  // 3, 0, 2 in this order covers an empty table, the tail, the head and the middle. The frame
  // numbers are set afterwards, so the position comes from the predecessor alone.
  ASSERT_EQ(0, nrtAllocKlvChg(table, nullptr, &e[1]));  // [1]
  ASSERT_EQ(0, nrtAllocKlvChg(table, e[1], &e[3]));     // [1 3]
  ASSERT_EQ(0, nrtAllocKlvChg(table, nullptr, &e[0]));  // [0 1 3]
  ASSERT_EQ(0, nrtAllocKlvChg(table, e[1], &e[2]));     // [0 1 2 3]
  for (uint32_t i = 0; i < 4; ++i) e[i]->frameCount = i;
  e[2]->len_val = static_cast<unsigned char *>(xmlMemAlloc(3));
  EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3}), frames<_NrtKlvChange>(table));

  // The chain is singly linked, so the caller must name the true predecessor together with the
  // entry. A pair that does not fit is refused before anything is unlinked, as the unchanged chain
  // shows.
  EXPECT_EQ(-30002, nrtFreeKlvChg(table, e[0], e[3])) << "not the successor";
  EXPECT_EQ(-30002, nrtFreeKlvChg(table, nullptr, e[1])) << "not the head";
  EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3}), frames<_NrtKlvChange>(table));

  // The arguments are the present predecessor, the entry and the new predecessor, where null means
  // the head. Taking e[3] from the end to the front must also set the tail back to e[2]; the next
  // move restores both ends.
  EXPECT_EQ(0, nrtMoveKlvChg(table, e[2], e[3], nullptr));  // [3 0 1 2]
  EXPECT_EQ((std::vector<uint32_t>{3, 0, 1, 2}), frames<_NrtKlvChange>(table));
  EXPECT_EQ(0, nrtMoveKlvChg(table, nullptr, e[3], e[2]));  // [0 1 2 3]
  EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3}), frames<_NrtKlvChange>(table));
  EXPECT_EQ(-30002, nrtMoveKlvChg(table, nullptr, e[2], e[0])) << "not the head";

  EXPECT_EQ(0, nrtFreeKlvChg(table, e[2], e[3]));  // [0 1 2]
  EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), frames<_NrtKlvChange>(table));
  // Frees e[1] and everything behind it, leaving [0]; with a null predecessor and the head entry
  // the same call empties the table.
  EXPECT_EQ(0, nrtFreeKlvChgLst(table, e[0], e[1]));  // [0]
  EXPECT_EQ((std::vector<uint32_t>{0}), frames<_NrtKlvChange>(table));
  EXPECT_EQ(0, nrtFreeKlvChgLst(table, nullptr, e[0]));
  EXPECT_EQ((std::vector<uint32_t>{}), frames<_NrtKlvChange>(table));
  EXPECT_EQ(nullptr, table->change);
  EXPECT_EQ(0, nrtFreeChgTable(nullptr, table));
}

TEST_F(NrtModelTest, LtcChainKeepsBothDirections) {
  _NrtMeta *nrt = nullptr;
  ASSERT_EQ(0, nrtAllocNrtMeta(&nrt));
  _NrtLtcChgTable &table = nrt->ltc_table;
  _NrtLtcChange *a = nullptr, *b = nullptr, *c = nullptr;
  // The insertions c, then a at the head, then b behind a give the order a, b, c. Both links of
  // the new middle entry and the back link of c must be right, since release here takes only the
  // entry and no predecessor.
  ASSERT_EQ(0, nrtAllocLtcChg(&table, nullptr, &c));
  ASSERT_EQ(0, nrtAllocLtcChg(&table, nullptr, &a));
  ASSERT_EQ(0, nrtAllocLtcChg(&table, a, &b));
  EXPECT_EQ(3u, table.size);
  EXPECT_EQ(a, table.ltc);
  EXPECT_EQ(c, table.last);
  EXPECT_EQ(b, c->prev);
  EXPECT_EQ(a, b->prev);
  EXPECT_EQ(0, nrtFreeLtcChg(&table, c));
  EXPECT_EQ(b, table.last);
  EXPECT_EQ(nullptr, b->next);
  // Starting at the head, the list release drops a and b together and must clear both ends of the
  // table.
  EXPECT_EQ(0, nrtFreeLtcChgLst(&table, a));
  EXPECT_EQ(0u, table.size);
  EXPECT_EQ(nullptr, table.ltc);
  EXPECT_EQ(nullptr, table.last);
  // The flag is set to false by hand to show that freeing all entries through the record also
  // restores the default of a new table.
  nrt->ltc_table.pair_codable = META_BOOL_FALSE;
  ASSERT_EQ(0, nrtAllocLtcChg(&table, nullptr, &a));
  EXPECT_EQ(0, nrtFreeAllLtcChg(nrt));
  EXPECT_EQ(META_BOOL_TRUE, nrt->ltc_table.pair_codable);
  nrtFreeNrtMeta(nrt);
}

TEST_F(NrtModelTest, RecordingAreaKeepsAnExistingKlvTable) {
  _NrtMeta *nrt = makeFullRecord();
  _NrtChgTable *klv = nrt->klv_pack;
  _NrtChgTable *basic = nrt->umid_basic;
  const int64_t before = xmlGetMemoryUsed();
  // Preparing for recording replaces the UMID tables with empty ones but keeps a KLV table that is
  // already there, with its two entries. The flag klv_detect tells the cases apart: false for a
  // kept table, true for one made here, as the second call below shows once the old table has been
  // deleted.
  ASSERT_EQ(0, nrtAllocUmidKlvArea(nrt));
  EXPECT_EQ(klv, nrt->klv_pack);
  EXPECT_EQ(META_BOOL_FALSE, klv->klv_detect);
  EXPECT_EQ(2u, klv->size);
  EXPECT_NE(basic, nrt->umid_basic);
  EXPECT_EQ(0u, nrt->umid_basic->size);
  EXPECT_EQ(NRT_CHG_WHO, nrt->umid_who->type);
  EXPECT_LT(xmlGetMemoryUsed(), before) << "the replaced tables were given back";
  EXPECT_EQ(-30202, nrtDltUmidKlvTable(nrt));
  EXPECT_EQ(nullptr, nrt->klv_pack);
  ASSERT_EQ(0, nrtAllocUmidKlvArea(nrt));
  EXPECT_EQ(META_BOOL_TRUE, nrt->klv_pack->klv_detect);
  // The call reports success on another table type but attaches nothing, so a return of 0 does not
  // prove that a status exists.
  EXPECT_EQ(0, nrtAllocNrtKlvChgStatus(nrt->umid_basic)) << "only a KLV table takes the status";
  EXPECT_EQ(nullptr, nrt->umid_basic->klv_chg_status);
  nrtFreeNrtMeta(nrt);
}

TEST_F(NrtModelTest, ElementChains) {
  _NrtMeta *nrt = nullptr;
  ASSERT_EQ(0, nrtAllocNrtMeta(&nrt));
  ASSERT_EQ(0, nrtAllocDevice(nrt));
  addElement(nrt->device, "a", "1");
  addElement(nrt->device, "b", "2");
  // The call frees the element behind the one passed in, not that element itself. Passing "a"
  // therefore drops "b", and a second call finds nothing to free.
  EXPECT_EQ(0, nrtFreeDevElm(nrt->device, nrt->device->element));  // drops "b"
  EXPECT_STREQ("a", nrt->device->element->hardware);
  EXPECT_EQ(nullptr, nrt->device->element->next);
  EXPECT_EQ(-30001, nrtFreeDevElm(nrt->device, nrt->device->element)) << "nothing after it";
  _NrtSubStream *first = nullptr, *second = nullptr;
  // A null predecessor inserts at the head for sub-streams too, so the stream allocated second
  // becomes the first. Release with null likewise removes the head.
  ASSERT_EQ(0, nrtAllocSubStream(nrt, nullptr, &second));
  ASSERT_EQ(0, nrtAllocSubStream(nrt, nullptr, &first));
  EXPECT_EQ(first, nrt->sub);
  EXPECT_EQ(second, first->next);
  EXPECT_EQ(0, nrtFreeSubStream(nrt, nullptr));
  EXPECT_EQ(second, nrt->sub);
  nrtFreeNrtMeta(nrt);
}

}  // namespace
}  // namespace nrt_testing
