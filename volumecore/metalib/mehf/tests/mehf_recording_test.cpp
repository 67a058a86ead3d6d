// The recording facade: a recording fed page by page through the change-point detector, closed,
// thinned and read back; argument checks and hostile frame records.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mehf/meps_api_as.h"
#include "mehf/merec_api_as.h"
#include "metalib/meta_time.h"
#include "metalib_testing/MetaTestEnvironment.h"
#include "metaxml/Parser.h"
#include "metaxml/meta_namespace.h"
#include "nrt/nrt_del_chg.h"
#include "nrt/nrt_em.h"
#include "nrt/nrt_parse.h"
#include "nrt/nrt_serializer.h"

namespace {

// Generates synthetic recordings one ring-buffer page at a time and checks the result codes and
// table sizes that the change-point detector leaves. Frame contents depend on the frame number
// alone, so a single zeroed page can be refilled for each step of a recording. The fixture
// supplies an initialized _NrtMeta, which collects the change points across calls and which each
// test has to release with nrtFreeNrtMeta.
std::unique_ptr<_NrtRingBuffPage> makePage() {
  auto page = std::make_unique<_NrtRingBuffPage>();
  std::memset(page.get(), 0, sizeof(_NrtRingBuffPage));
  return page;
}

// The pointer leads into the page and is valid only while the page lives; ownership stays with the
// caller.
_NrtFrameInfo *entry(std::unique_ptr<_NrtRingBuffPage> &page, int i) { return &page->entry[i].frame_info; }

// Packs two decimal digits into one byte, 24 becoming 0x24; it holds for 0 to 99, since a larger
// value has no single tens digit.
unsigned char bcd(uint32_t v) { return static_cast<unsigned char>((v / 10) << 4 | (v % 10)); }

// Frame n of a 25-frame recording: the LTC jumps one second every 8 frames, a shot mark every 8
// frames, one basic UMID throughout.
void fillFrame(_NrtFrameInfo *f, uint32_t n) {
  std::memset(f, 0, sizeof *f);
  f->frame_count = n;
  // The integer division makes the step: frame 7 shows 7 (0 s, frame 7), frame 8 shows 33 (1 s,
  // frame 8). The four bytes then run from frames to hours, with 1500 and 90000 being the frames
  // in a minute and an hour at 25.
  const uint32_t shown = n + 25 * (n / 8);
  f->ltc[0] = bcd(shown % 25);
  f->ltc[1] = bcd(shown / 25 % 60);
  f->ltc[2] = bcd(shown / 1500 % 60);
  f->ltc[3] = bcd(shown / 90000 % 24);
  const unsigned char umid[16] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05,
                                  0x01, 0x01, 0x0D, 0x43, 0x13, 0x00, 0x00, 0x00};
  std::memcpy(f->umid, umid, sizeof umid);
  std::memset(f->umid + 16, 0x5A, 16);
  // Marks fall on frames 3, 11, 19 and so on, never on the multiples of 8 where the LTC jumps, so
  // the two kinds of change stay on separate frames.
  if (n % 8 == 3) {
    const unsigned char key[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05,
                                   0x03, 0x01, 0x02, 0x0A, 0x02, 0x00, 0x00, 0x00};
    std::memcpy(f->klv, key, sizeof key);
    // The length byte must equal the 10 characters copied behind it.
    f->klv[16] = 10;
    std::memcpy(f->klv + 17, "_ShotMark1", 10);
  }
}

class MerecFacade : public metalib_testing::MetaArenaTest {
 protected:
  void SetUp() override {
    MetaArenaTest::SetUp();
    resetArena(metalib_testing::kArenaCapacity);
    ASSERT_EQ(0, mepsAsInit());
    nrtInitInputEmInfo();
  }

  // The rate of 25 has to match the one fillFrame counts with. The checks are EXPECT because
  // gtest's ASSERT macros need a function returning void.
  _NrtMeta *startRecording() {
    _NrtMeta *nrt = nullptr;
    EXPECT_EQ(0, nrtAllocNrtMeta(&nrt));
    nrt->ltc_table.tcfps = 25;
    EXPECT_EQ(0, merecAsInitDtctChgPoint(1, nrt, 11000));
    return nrt;
  }
};

TEST_F(MerecFacade, ALongRecordingEndsWithinTheLimitsAndReadsBack) {
  // One mark every 8 frames gives 12,500 marks, enough to pass the limit of 11,000.
  constexpr uint32_t kFrames = 100000;
  _NrtMeta *nrt = startRecording();
  auto page = makePage();
  int over_pages = 0;
  for (uint32_t first = 0; first < kFrames; first += NRT_RING_BUFF_ENTRY_NUM) {
    const uint32_t count = kFrames - first < NRT_RING_BUFF_ENTRY_NUM ? kFrames - first : NRT_RING_BUFF_ENTRY_NUM;
    for (uint32_t i = 0; i < count; ++i) fillFrame(entry(page, static_cast<int>(i)), first + i);
    // The frame total runs up to and including this page, while the later count covers this page
    // alone. The flags stay false even for the final page, which leaves closing to
    // nrtFinalizeChgPoint.
    _MerecChgPointParam param{nrt,
                              page.get(),
                              0,
                              static_cast<int32_t>(first + count),
                              META_BOOL_FALSE,
                              static_cast<int32_t>(count),
                              META_BOOL_FALSE};
    // Shot marks beyond the KLV change limit (11,000, reached near frame 88,000) are refused as OVER.
    const int32_t paged = merecAsDtctChgPointNrt(1, &param);
    if (first < 87000) { ASSERT_EQ(0, paged) << first; }
    ASSERT_TRUE(paged == 0 || paged == -30302) << first;
    if (paged == -30302) ++over_pages;
  }
  // Without this check the test would also pass if the limit were never reached.
  EXPECT_GT(over_pages, 0);
  const int32_t finalized = nrtFinalizeChgPoint(nrt, META_BOOL_FALSE);
  EXPECT_TRUE(finalized == 0 || finalized == -30202 || finalized == -30204) << finalized;
  ASSERT_NE(nullptr, nrt->ltc_table.last);
  EXPECT_EQ(NRT_TIME_END, nrt->ltc_table.last->status);
  EXPECT_EQ(0, nrtFinalizeChgPoint(nrt, META_BOOL_FALSE)) << "already closed";
  const int32_t thinned = nrtDelExcessChgPoint(nrt, NRT_DEL_CHG_LIMIT);
  EXPECT_TRUE(thinned == 0 || thinned == -30202 || thinned == -30204) << thinned;

  // 100,000 frames are 4000 seconds, so the 12,500 LTC jumps fed in only fit the bound below if
  // they were thinned.
  const uint32_t seconds = kFrames / 25;
  EXPECT_LE(nrt->ltc_table.size, seconds);
  ASSERT_NE(nullptr, nrt->klv_pack);
  EXPECT_GT(nrt->klv_pack->size, 0u);
  EXPECT_LE(nrt->klv_pack->size, seconds + 3);
  EXPECT_LE(nrt->klv_pack->size, 10800u + 3);

  // What the clip writer sets besides the tables.
  const char kDate[] = "2026-01-02T03:04:05Z";
  ASSERT_EQ(0, metaSetDatetime(nrt->nrt_last_update.value, kDate, sizeof kDate - 1));
  ASSERT_EQ(0, metaSetDatetime(nrt->creation_date.value, kDate, sizeof kDate - 1));
  std::vector<char> buf(4 << 20);
  int32_t length = 0;
  ASSERT_EQ(0, nrtSrlzNrtMeta(buf.data(), static_cast<int32_t>(buf.size()), nrt, &length, META_FPS_25_P));
  // Freed before parsing, so what is read back can come from the serialized text alone.
  ASSERT_EQ(0, nrtFreeNrtMeta(nrt));
  _NrtMeta *back = nullptr;
  _XmlParserHandler *handle = xmlCreateParserHandler();
  ASSERT_NE(nullptr, handle);
  _NrtErrInfo err{};
  // EXPECT rather than ASSERT, so that a failed parse still reaches the release of the parser
  // handler.
  EXPECT_EQ(0, nrtParseNrtMeta(buf.data(), length, &back, NRT_DEL_CHG_LIMIT, handle, &err))
      << err.err_no << " line " << err.line;
  xmlDltParserHandler(handle);
  ASSERT_NE(nullptr, back);
  // The full duration has to survive although marks were refused and change points thinned.
  EXPECT_EQ(kFrames, back->duration);
  nrtFreeNrtMeta(back);
}

// A recording of two seconds keeps at most three LTC entries and five KLV packets: its LTC jumps
// (and shot marks) every 8 frames are thinned, on the last page and when a recording without one is
// closed, and the thinning is reported.
TEST_F(MerecFacade, ThinningAtTheEndIsReported) {
  // In 50 frames the LTC jumps at 8, 16, 24, 32, 40 and 48, and marks fall on 3, 11, 19, 27, 35
  // and 43: six marks against a limit of five.
  constexpr int32_t kFrames = 50;
  struct Case {
    const char *what;
    bool marks;
    // The LTC jumps are present in both cases, so with marks both tables exceed their limits and
    // the KLV code is the one expected.
    int32_t expected;
  } const cases[] = {
      {"LTC entries cut", false, -30202},
      {"KLV packets cut", true, -30204},
  };
  for (const Case &c : cases) {
    for (bool lastPage : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (lastPage ? ", last page" : ", finalized"));
      _NrtMeta *nrt = startRecording();
      auto page = makePage();
      for (int i = 0; i < kFrames; ++i) {
        fillFrame(entry(page, i), static_cast<uint32_t>(i));
        if (!c.marks) std::memset(entry(page, i)->klv, 0, sizeof entry(page, i)->klv);
      }
      // With the end flag set, the detector call itself closes the recording and reports the
      // thinning; without it that call returns 0 and the code comes from nrtFinalizeChgPoint.
      const _MetaBool isEnd = lastPage ? META_BOOL_TRUE : META_BOOL_FALSE;
      const int32_t paged = nrtDtctChgPoint(1, nrt, kFrames, isEnd, page.get(), META_BOOL_FALSE, 0, kFrames);
      if (lastPage) {
        EXPECT_EQ(c.expected, paged);
      } else {
        ASSERT_EQ(0, paged);
        EXPECT_EQ(c.expected, nrtFinalizeChgPoint(nrt, META_BOOL_FALSE));
      }
      EXPECT_LE(nrt->ltc_table.size, 3u);
      if (nrt->klv_pack) {
        EXPECT_LE(nrt->klv_pack->size, 5u);
      }
      EXPECT_EQ(0, nrtFreeNrtMeta(nrt));
    }
  }
}

TEST_F(MerecFacade, PagesAreCheckedAndHostileFramesEndCleanly) {
  _NrtMeta *nrt = startRecording();
  auto page = makePage();
  // The last argument is the number of entries on the page; 0 and 61 lie outside the accepted
  // range.
  for (int32_t limit : {0, 61}) {
    EXPECT_EQ(-30002, nrtDtctChgPoint(1, nrt, 10, META_BOOL_FALSE, page.get(), META_BOOL_FALSE, 0, limit));
  }
  EXPECT_EQ(-30002, nrtDtctChgPoint(1, nullptr, 10, META_BOOL_FALSE, page.get(), META_BOOL_FALSE, 0, 10));
  EXPECT_EQ(-30002, nrtInitUmidKlvArea(nrt, -1));
  EXPECT_EQ(-30002, nrtFinalizeChgPoint(nullptr, META_BOOL_FALSE));
  EXPECT_EQ(-30002, merecAsDtctChgPointNrt(1, nullptr));

  for (int i = 0; i < NRT_RING_BUFF_ENTRY_NUM; ++i) {
    _NrtFrameInfo *f = entry(page, i);
    fillFrame(f, static_cast<uint32_t>(i));
    // The damage overlaps by remainder: entry 2 has only a bad KLV length, entry 7 a bad LTC as
    // well, and entry 12 a bad UMID as well.
    if (i % 3 == 0) std::memset(f->umid, 0xFF, sizeof f->umid);
    if (i % 3 == 1) std::memset(f->ltc, 0xFF, 4);
    if (i % 5 == 2) {
      // 0x82 says that two length bytes follow, here 0x1000. Entry 27 also carries the shot mark
      // key, so there the false length follows a real key.
      f->klv[16] = 0x82;  // 4096 bytes announced in a 252-byte record
      f->klv[17] = 0x10;
      f->klv[18] = 0x00;
    }
  }
  (void)nrtDtctChgPoint(1, nrt, NRT_RING_BUFF_ENTRY_NUM, META_BOOL_TRUE, page.get(), META_BOOL_FALSE, 1,
                        NRT_RING_BUFF_ENTRY_NUM);
  std::vector<char> buf(1 << 16);
  int32_t length = 0;
  (void)nrtSrlzNrtMeta(buf.data(), static_cast<int32_t>(buf.size()), nrt, &length, META_FPS_25_P);
  // The results of detecting and serializing are discarded, so the test requires only that both
  // calls return and the tables can still be freed.
  EXPECT_EQ(0, nrtFreeNrtMeta(nrt));
}

}  // namespace
