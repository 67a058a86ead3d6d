// Record editing: creation for a recording, setters, sub streams and ports, joins of clips and
// shortening.
#include <string>

#include "metalib/xml_memutils.h"
#include "nrt_edit_fixture.h"

namespace nrt_edit_testing {
namespace {

// Checks creation, setters, appends and shortening of records against literal return codes and
// (frame, status) lists. The append cases expect a source frame to land at that frame plus the
// destination's duration, so source frame 10 behind 100 frames becomes 110. The LTC times they
// need are packed by ltcWord, which puts each part through bcd; bcd takes numbers below 100 and
// turns 24 into 0x24. Records are released by the fixture, so each case may stop at a failed
// assertion without freeing them.
constexpr uint32_t bcd(uint32_t v) { return (v / 10) << 4 | (v % 10); }
// Frames go in the top byte and hours in the lowest, so 01:00:03:24 becomes 0x24030001. Compared
// as plain numbers, such words do not sort by time.
constexpr uint32_t ltcWord(uint32_t h, uint32_t m, uint32_t s, uint32_t f) {
  return bcd(f) << 24 | bcd(s) << 16 | bcd(m) << 8 | bcd(h);
}

using NrtCreateTest = NrtEditTest;

TEST_F(NrtCreateTest, CreationShapesAndArguments) {
  struct Case {
    uint32_t video, audio;
    int32_t result;
  };
  // One video and eight audio channels are the most that is accepted; the last two cases each go
  // one past a limit. Asking for neither still gives a record.
  for (const Case &c : {Case{0, 0, 0}, Case{1, 0, 0}, Case{0, 8, 0}, Case{1, 2, 0}, Case{2, 0, -30002},
                        Case{0, 9, -30002}}) {
    SCOPED_TRACE(testing::Message() << "video " << c.video << " audio " << c.audio);
    _NrtMeta *nrt = nullptr;
    ASSERT_EQ(c.result, nrtCreateNrtMeta(&nrt, c.video, c.audio));
    if (c.result != 0) {
      // A refused call hands out no record, so there is nothing to pass to own().
      EXPECT_EQ(nullptr, nrt);
      continue;
    }
    own(nrt);
    EXPECT_EQ(200, nrt->version);
    EXPECT_EQ(c.video == 1, nrt->video != nullptr);
    // The sub stream comes with the video and is absent from an audio-only record.
    EXPECT_EQ(c.video == 1, nrt->sub != nullptr);
    if (nrt->video) {
      EXPECT_EQ(1, nrtGetVideoRecPortNum(&nrt->video->rec_port));
      EXPECT_NE(nullptr, nrt->video->layout);
    }
    EXPECT_EQ(c.audio > 0, nrt->audio != nullptr);
    if (nrt->audio) {
      EXPECT_EQ(c.audio, nrt->audio->num_achannel);
    }
  }
  EXPECT_EQ(-30002, nrtCreateNrtMeta(nullptr, 0, 0));
}

TEST_F(NrtCreateTest, SettersKeepWithinTheirFields) {
  _NrtMeta *nrt = record(100);
  // Key frames count from 0, so 99 is the last one allowed in 100 frames and the duration itself
  // is refused.
  EXPECT_EQ(-30002, nrtSetKeyFrame(nrt, 100));
  EXPECT_EQ(0, nrtSetKeyFrame(nrt, 99));
  EXPECT_EQ(99u, *nrt->keyframe);

  // A clip title that is too long is cut to 63 characters and accepted, whereas an alias of 128
  // characters is refused as a whole.
  const std::string longTitle(100, 'T');
  EXPECT_EQ(0, nrtSetClipTitle(nrt, longTitle.c_str()));
  EXPECT_EQ(std::string(63, 'T'), nrt->title->usascii);

  EXPECT_EQ(-30002, nrtSetAliasTitle(nrt, std::string(128, 'a').c_str()));
  EXPECT_EQ(0, nrtSetAliasTitle(nrt, std::string(127, 'a').c_str()));
  EXPECT_EQ(127u, std::strlen(nrt->title->alias.lang));
  // A null alias clears the stored text; only a null record is an error.
  EXPECT_EQ(0, nrtSetAliasTitle(nrt, nullptr));
  EXPECT_STREQ("", nrt->title->alias.lang);
  EXPECT_EQ(-30002, nrtSetAliasTitle(nullptr, "x"));

  struct tm bad = {};
  bad.tm_mon = 12;  // refused: the default date is written, the setter still succeeds
  EXPECT_EQ(0, nrtSetCreDate(nrt, &bad, 0));
  EXPECT_STREQ("1900-01-01T00:00:00Z", nrt->creation_date.value);
  struct tm good = {};
  // tm_year counts from 1900 and tm_mon from 0, so this is 2 January 2026. The offset of 540
  // minutes is written as +09:00 and the hour stays 03, not shifted by it.
  good.tm_year = 126;
  good.tm_mday = 2;
  good.tm_hour = 3;
  EXPECT_EQ(0, nrtSetModDate(nrt, &good, 540));
  EXPECT_STREQ("2026-01-02T03:00:00+09:00", nrt->last_update->value);
  // One call to nrtSetModDate sets both update dates and leaves the creation date alone.
  EXPECT_STREQ("2026-01-02T03:00:00+09:00", nrt->nrt_last_update.value);
  EXPECT_STREQ("1900-01-01T00:00:00Z", nrt->creation_date.value);

  EXPECT_EQ(0, nrtSetAspectRatio(nrt, 3)) << "no layout: nothing to set";
  const unsigned char umid[32] = {0x06, 0x0A, 0x2B};
  EXPECT_EQ(0, nrtSetUmid(nrt, umid));
  EXPECT_EQ(0, std::memcmp(umid, nrt->target_material.umidRef, 32));
  EXPECT_EQ(-30002, nrtSetUmid(nrt, nullptr));
}

// The description copies at most the text's own length; a null text with a length is refused.
TEST_F(NrtCreateTest, DescriptionCopiesOnlyTheRealText) {
  _NrtMeta *nrt = record(10);
  // The block holds just the text and its terminator, so copying by the given length of 2047 would
  // read past its end.
  auto *heap = static_cast<char *>(xmlMemAlloc(4));
  std::memcpy(heap, "abc", 4);
  EXPECT_EQ(0, nrtOverwriteDescription(nrt, heap, 2047));  // a length past the text's end
  EXPECT_STREQ("abc", nrt->desc);
  xmlMemFree(heap);
  // A length shorter than the text cuts it. The longest length accepted is 2047.
  EXPECT_EQ(0, nrtOverwriteDescription(nrt, "hello", 2));
  EXPECT_STREQ("he", nrt->desc);
  EXPECT_EQ(-30002, nrtOverwriteDescription(nrt, nullptr, 5));
  EXPECT_EQ(-30002, nrtOverwriteDescription(nrt, "x", 2048));
  EXPECT_STREQ("he", nrt->desc) << "refused calls leave the description";
  // Null with length 0 is the way to clear the description, unlike null with a length above.
  EXPECT_EQ(0, nrtOverwriteDescription(nrt, nullptr, 0));
  EXPECT_STREQ("", nrt->desc);
}

TEST_F(NrtCreateTest, AudioChannelsGrowAndShrink) {
  // Stored destinations in stored order; shrinking keeps those assigned to CH1..CHcount.
  struct Case {
    std::vector<int32_t> stored_dst;  // track_dst: CH n is n + 1
    uint32_t count;
    std::vector<int32_t> kept_dst;
  };
  // CH1 to CHcount are the destinations 2 to count + 1. With 4, 2, 5, 3 stored and a count of 2,
  // only 2 and 3 stay, and they close up in their stored order. Growing from two to four adds the
  // missing destinations 4 and 5 at the end.
  const Case cases[] = {
      {{2, 3, 4, 5}, 2, {2, 3}},
      {{4, 2, 5, 3}, 2, {2, 3}},
      {{5, 4, 3, 2}, 3, {4, 3, 2}},
      {{2, 3, 4, 5}, 4, {2, 3, 4, 5}},
      {{2, 3}, 4, {2, 3, 4, 5}},
  };
  const int32_t codecs[8] = {2, 2, 3, 3, 2, 2, 2, 2};
  const int32_t ports[8] = {4, 4, 5, 5, 4, 4, 4, 4};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.count);
    _NrtMeta *nrt = record(10);
    ASSERT_EQ(0, nrtAllocAudioFormat(nrt));
    nrt->audio->num_achannel = static_cast<uint32_t>(c.stored_dst.size());
    for (size_t i = 0; i < c.stored_dst.size(); ++i) {
      nrt->audio->port[i].trackDst = c.stored_dst[i];
      nrt->audio->port[i].rec_port = 10 + c.stored_dst[i];
      nrt->audio->port[i].sampling_rate = 2;
    }
    ASSERT_EQ(0, nrtSetAudioInfo(nrt, c.count, codecs, ports));
    EXPECT_EQ(c.count, nrt->audio->num_achannel);
    // All eight positions are checked, so destinations left behind after the list closes up would
    // show; they must be 0.
    for (size_t i = 0; i < 8; ++i) {
      const int32_t expected = i < c.kept_dst.size() ? c.kept_dst[i] : 0;
      EXPECT_EQ(expected, nrt->audio->port[i].trackDst) << "position " << i;
      if (i < c.stored_dst.size()) {
        // Only the destinations move up when channels drop out; the sampling rate belongs to the
        // position and survives even past the new count.
        EXPECT_EQ(2, nrt->audio->port[i].sampling_rate) << "rates stay put";
      }
    }
    // An added channel takes its port from the argument array at its own index: growing to four
    // puts ports[3], which is 5, into position 3.
    if (c.count > c.stored_dst.size()) {
      EXPECT_EQ(ports[c.count - 1], nrt->audio->port[c.count - 1].rec_port);
    }
  }
  _NrtMeta *nrt = record(10);
  EXPECT_EQ(0, nrtSetAudioInfo(nrt, 2, codecs, ports)) << "no audio format";
  EXPECT_EQ(-30001, nrtSetAudioInfo(nrt, 9, codecs, ports));
  ASSERT_EQ(0, nrtAllocAudioFormat(nrt));
  // A stored count beyond the eight positions must be refused before it is used as a loop limit.
  nrt->audio->num_achannel = 200;
  EXPECT_EQ(-30001, nrtSetAudioInfo(nrt, 2, codecs, ports)) << "a stored count above 8";
  // The stored count is still 200 here, so the null array is reported ahead of it, with the other
  // error code.
  EXPECT_EQ(-30002, nrtSetAudioInfo(nrt, 2, nullptr, ports));
}

TEST_F(NrtCreateTest, SubStreamsPortsAndFrameCounts) {
  _NrtMeta *nrt = nullptr;
  ASSERT_EQ(0, nrtCreateNrtMeta(&nrt, 1, 0));
  own(nrt);
  // Kept to show that adding a second time neither replaces the sub stream nor fails.
  _NrtSubStream *sub = nrt->sub;
  EXPECT_EQ(0, nrtAddSubStream(nrt));
  EXPECT_EQ(sub, nrt->sub) << "an existing sub stream stays";
  EXPECT_EQ(0, nrtDltSubStream(nrt));
  EXPECT_EQ(nullptr, nrt->sub);
  EXPECT_EQ(0, nrtAddSubStream(nrt));
  EXPECT_EQ(30, nrt->sub->codec);

  _MetaLinkedList *ports = &nrt->video->rec_port;
  EXPECT_EQ(0, nrtSetVideoRecPort(ports, 0, 7));
  EXPECT_EQ(7, nrtGetVideoRecPort(ports, 0));
  // The record was created with one port, so index 1 is already past the end. The setter reports
  // such an index, while the getter returns 0, which looks the same as a stored 0.
  for (int32_t index : {-1, 1, 1000000}) {
    EXPECT_EQ(-30001, nrtSetVideoRecPort(ports, index, 7));
    EXPECT_EQ(0, nrtGetVideoRecPort(ports, index));
  }
  EXPECT_EQ(-30002, nrtSetVideoRecPort(nullptr, 0, 7));
  EXPECT_EQ(0, nrtGetVideoRecPortNum(nullptr));

  _NrtKlvChange klv = {};
  klv.frameCount = 42;
  _NrtWreWhoChange where = {};
  where.frameCount = 7;
  EXPECT_EQ(42u, nrtGetChgFrameCount(NRT_CHG_KLV, &klv));
  EXPECT_EQ(7u, nrtGetChgFrameCount(NRT_CHG_WHERE, &where));
  // A table type that is not known gives 0 even though the entry holds 42.
  EXPECT_EQ(0u, nrtGetChgFrameCount(6, &klv));
  EXPECT_EQ(0u, nrtGetChgFrameCount(NRT_CHG_KLV, nullptr));
}

using NrtAppendTest = NrtEditTest;

TEST_F(NrtAppendTest, LtcTableJoinsAtTheNextFrame) {
  _NrtMeta *src = record(50);
  // Fifty frames at 25 per second: 49 frames after 00:00:04:00 is 00:00:05:24.
  addLtc(src, 0, ltcWord(0, 0, 4, 0), NRT_TIME_INCREMENT);
  addLtc(src, 49, ltcWord(0, 0, 5, 24), NRT_TIME_END);

  // With a duration of 0 the source frames are shifted by nothing, and the table takes over the
  // source's frame rate.
  _NrtMeta *empty = record(0);
  ASSERT_EQ(0, nrtAppendLtcChangeTable(empty, src));
  EXPECT_EQ((Entries{{0, NRT_TIME_INCREMENT}, {49, NRT_TIME_END}}), ltcEntries(empty)) << "copied unchanged";
  EXPECT_EQ(25u, empty->ltc_table.tcfps);

  // 100 frames from 00:00:00:00: the source continues at 00:00:04:00, one frame on.
  _NrtMeta *dst = record(100);
  addLtc(dst, 0, ltcWord(0, 0, 0, 0), NRT_TIME_INCREMENT);
  addLtc(dst, 99, ltcWord(0, 0, 3, 24), NRT_TIME_END);
  ASSERT_EQ(0, nrtAppendLtcChangeTable(dst, src));
  // The old END at 99 turns into INCREMENT because the source starts exactly one frame after
  // 00:00:03:24. The source entries 0 and 49 move to 100 and 149, and only the final one remains
  // an END.
  EXPECT_EQ((Entries{{0, NRT_TIME_INCREMENT}, {99, NRT_TIME_INCREMENT}, {100, NRT_TIME_INCREMENT}, {149, NRT_TIME_END}}),
            ltcEntries(dst));
  EXPECT_EQ(4u, dst->ltc_table.size);

  _NrtMeta *jump = record(100);
  addLtc(jump, 0, ltcWord(1, 0, 0, 0), NRT_TIME_INCREMENT);
  addLtc(jump, 99, ltcWord(1, 0, 3, 24), NRT_TIME_END);
  ASSERT_EQ(0, nrtAppendLtcChangeTable(jump, src));
  // The second entry is the former END at frame 99. It now describes the step from 01:00:03:24 to
  // 00:00:04:00, which runs backwards.
  EXPECT_EQ(NRT_TIME_DECREASE, jump->ltc_table.ltc->next->status) << "one hour back";
}

TEST_F(NrtAppendTest, LtcTablesThatDoNotMix) {
  _NrtMeta *dst = record(100);
  addLtc(dst, 0, 0, NRT_TIME_INCREMENT);
  addLtc(dst, 99, ltcWord(0, 0, 3, 24), NRT_TIME_END);
  struct Case {
    const char *name;
    uint32_t tcfps;
    _MetaBool half_step, pair_codable;
    int32_t result;
  };
  // Each case departs from the destination in one property only. All share one destination, which
  // works because a refused append must not change it.
  for (const Case &c : {Case{"fps mixed", 30, 0, 2, -30001}, Case{"half step mixed", 25, 2, 2, -30001},
                        Case{"odd source", 25, 0, 1, -30001}}) {
    SCOPED_TRACE(c.name);
    _NrtMeta *src = record(10, c.tcfps);
    addLtc(src, 0, 0, NRT_TIME_INCREMENT);
    addLtc(src, 9, ltcWord(0, 0, 0, 9), NRT_TIME_END);
    src->ltc_table.half_step = c.half_step;
    src->ltc_table.pair_codable = c.pair_codable;
    EXPECT_EQ(c.result, nrtAppendLtcChangeTable(dst, src));
    EXPECT_EQ(2u, dst->ltc_table.size) << "the destination is left as it was";
  }
  // A source without entries is treated as a bad argument, like the null destination below, and
  // not as a mismatch between tables.
  EXPECT_EQ(-30002, nrtAppendLtcChangeTable(dst, record(10))) << "a source without entries";
  EXPECT_EQ(-30002, nrtAppendLtcChangeTable(nullptr, dst));
}

TEST_F(NrtAppendTest, WhenTableJoinsWithFillers) {
  const unsigned char value[8] = {0x04, 0x19, 0, 0, 0x49, 0x88, 0x05, 0x89};
  struct Case {
    uint32_t src_first;
    Entries expected;
  };
  // The destination's END becomes IRREGULAR, and so does the frame just before the source's first
  // entry. If that entry is at 1, the gap is frame 100 alone and one IRREGULAR fills it. If it is
  // at 10, NONE covers 100 to 108, IRREGULAR stands at 109 and the source's own entry follows at
  // 110.
  const Case cases[] = {
      {1,
       {{0, NRT_WHEN_INCREMENT},
        {99, NRT_WHEN_IRREGULAR},
        {100, NRT_WHEN_IRREGULAR},
        {101, NRT_WHEN_INCREMENT},
        {149, NRT_WHEN_END}}},
      {10,
       {{0, NRT_WHEN_INCREMENT},
        {99, NRT_WHEN_IRREGULAR},
        {100, NRT_WHEN_NONE},
        {109, NRT_WHEN_IRREGULAR},
        {110, NRT_WHEN_INCREMENT},
        {149, NRT_WHEN_END}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.src_first);
    // Both records are built anew for each case, since a successful append rewrites the
    // destination's last entry.
    _NrtMeta *dst = record(100);
    addWhen(dst, 0, NRT_WHEN_INCREMENT, value);
    addWhen(dst, 99, NRT_WHEN_END, value);
    _NrtMeta *src = record(50);
    addWhen(src, c.src_first, NRT_WHEN_INCREMENT, value);
    addWhen(src, 49, NRT_WHEN_END, value);
    ASSERT_EQ(0, nrtAppendUmidWhenChangeTable(dst, src));
    EXPECT_EQ(c.expected, chgEntries<_NrtWhenChange>(dst->umid_when));
  }
}

TEST_F(NrtAppendTest, BasicAndKlvTablesJoinAtTheDuration) {
  _NrtMeta *dst = record(100);
  addBasic(dst, 0, NRT_TRIGGER_START, 0x11);
  addKlv(dst, 50, NRT_KLV_START);
  _NrtMeta *src = record(50);
  addBasic(src, 0, NRT_TRIGGER_START, 0x22);
  ASSERT_EQ(0, nrtAppendUmidBasicChangeTable(dst, src));
  EXPECT_EQ((Entries{{0, NRT_TRIGGER_START}, {100, NRT_TRIGGER_START}}), chgEntries<_NrtBasicChange>(dst->umid_basic));

  ASSERT_EQ(0, nrtAppendKlvPacketTable(dst, src)) << "a clip without KLV table";
  EXPECT_EQ((Entries{{50, NRT_KLV_START}, {100, NRT_KLV_NONE}}), klvEntries(dst)) << "the NONE ends the START";

  _NrtMeta *marks = record(50);
  addKlv(marks, 0, NRT_KLV_SPOT);
  addKlv(marks, 10, NRT_KLV_OVER);
  // The earlier append did not change dst->duration, so these marks start at 100 as well.
  ASSERT_EQ(0, nrtAppendKlvPacketTable(dst, marks));
  // Two entries may share a frame: the NONE that closes the START at 100 stays in front of the
  // SPOT that lands there.
  EXPECT_EQ((Entries{{50, NRT_KLV_START}, {100, NRT_KLV_NONE}, {100, NRT_KLV_SPOT}, {110, NRT_KLV_OVER}}),
            klvEntries(dst));
  // Deep copies: the source's values stay its own.
  auto *copy = static_cast<_NrtKlvChange *>(dst->klv_pack->last);
  // A shared value buffer would tie two records together that are freed separately.
  EXPECT_NE(static_cast<_NrtKlvChange *>(marks->klv_pack->last)->len_val, copy->len_val);
  // An odd KLV source is refused with an error, whereas an odd UMID table gives success and a
  // marked destination.
  marks->klv_pack->pair_codable = META_BOOL_FALSE;
  EXPECT_EQ(-30001, nrtAppendKlvPacketTable(dst, marks));
}

TEST_F(NrtAppendTest, OddUmidTablesAreMarkedNotAppended) {
  _NrtMeta *dst = record(100);
  _NrtMeta *src = record(50);
  addBasic(src, 0, NRT_TRIGGER_START, 0x22);
  src->umid_basic->pair_codable = META_BOOL_FALSE;
  ASSERT_EQ(0, nrtAppendUmidBasicChangeTable(dst, src));
  // The destination had no basic table; one is created just to carry the mark, with no entries in
  // it.
  ASSERT_NE(nullptr, dst->umid_basic);
  EXPECT_EQ(META_BOOL_FALSE, dst->umid_basic->pair_codable);
  EXPECT_EQ(0u, dst->umid_basic->size);
  // Restoring the source's flag does not help, because the destination keeps its own mark from the
  // first append.
  src->umid_basic->pair_codable = META_BOOL_TRUE;
  ASSERT_EQ(0, nrtAppendUmidBasicChangeTable(dst, src));
  EXPECT_EQ(0u, dst->umid_basic->size) << "an odd destination takes nothing";

  // The who table is separate from the basic one, so the mark on the latter does not stop this
  // append.
  addWreWho(src, NRT_WREWHO_WHO, 0, NRT_TRIGGER_START, 0x33);
  ASSERT_EQ(0, nrtAppendUmidWhoChangeTable(dst, src));
  EXPECT_EQ((Entries{{100, NRT_TRIGGER_START}}), chgEntries<_NrtWreWhoChange>(dst->umid_who));
  EXPECT_EQ(NRT_WREWHO_WHO, static_cast<_NrtWreWhoChange *>(dst->umid_who->change)->kind);
  EXPECT_EQ(-30002, nrtAppendUmidWreWhoChangeTableCore(dst, src, 3));
  EXPECT_EQ(-30002, nrtAppendUmidWreWho(dst, nullptr, 0, 0));
}

// Cuts clips and checks which tables follow. KLV entries are cut with or without a _NrtFrameInfo
// for the new last frame, but LTC and UMID tables are cut only when one is given, as their new end
// entries take their values from it.
class NrtShortenTest : public NrtEditTest {
 protected:
  // A clip of 100 frames with entries in every table on both sides of frame 60.
  _NrtMeta *filled() {
    _NrtMeta *nrt = record(100);
    addLtc(nrt, 0, 0, NRT_TIME_INCREMENT);
    addLtc(nrt, 60, ltcWord(1, 0, 0, 0), NRT_TIME_INCREMENT);
    // Frame 99 is 39 frames after the jump at 60, which at 25 per second is 1 second and 14
    // frames.
    addLtc(nrt, 99, ltcWord(1, 0, 1, 14), NRT_TIME_END);
    addBasic(nrt, 0, NRT_TRIGGER_START, 1);
    addBasic(nrt, 70, NRT_TRIGGER_START, 2);
    addWhen(nrt, 0, NRT_WHEN_INCREMENT);
    addWhen(nrt, 99, NRT_WHEN_END);
    addKlv(nrt, 10, NRT_KLV_SPOT);
    addKlv(nrt, 80, NRT_KLV_SPOT);
    // Counted after both marks are in place, so a later count of 1 can only come from the cut.
    EXPECT_EQ(0, nrtSetNumOfEm(nrt));
    return nrt;
  }
};

TEST_F(NrtShortenTest, ArgumentsAndUnchangedLength) {
  _NrtMeta *nrt = record(100);
  struct Case {
    uint32_t duration;
    int32_t result;
  };
  // Keeping the length is a successful call without effect; a length of 0 or one above the present
  // duration is refused.
  for (const Case &c : {Case{100, 0}, Case{0, -30002}, Case{101, -30002}}) {
    EXPECT_EQ(c.result, nrtShortenDuration(nrt, c.duration, nullptr)) << c.duration;
    EXPECT_EQ(100u, nrt->duration);
  }
  EXPECT_EQ(-30002, nrtShortenDuration(nullptr, 1, nullptr));
}

TEST_F(NrtShortenTest, CutsTablesAtTheNewEnd) {
  for (const bool with_frame : {false, true}) {
    SCOPED_TRACE(with_frame);
    _NrtMeta *nrt = filled();
    // Frame 60 is the first one outside a 60-frame clip, so the key frame has to be dropped and
    // not merely kept at its old number.
    nrt->keyframe = static_cast<uint32_t *>(xmlMemAlloc(4));
    *nrt->keyframe = 60;

    _NrtFrameInfo last = {};
    const unsigned char ltc[4] = {0x09, 0x02, 0x00, 0x01};  // 01:00:02:09
    std::memcpy(last.ltc, ltc, 4);
    // Bytes 32 to 39 of the UMID supply the value of the new when entry. The when entries in
    // filled() hold 0xFF, so 0x5A can only have come from here.
    std::memset(last.umid + 32, 0x5A, 8);
    ASSERT_EQ(0, nrtShortenDuration(nrt, 60, with_frame ? &last : nullptr));
    EXPECT_EQ(60u, nrt->duration);
    EXPECT_EQ(nullptr, nrt->keyframe);
    EXPECT_EQ((Entries{{10, NRT_KLV_SPOT}}), klvEntries(nrt));
    EXPECT_EQ(1, nrtGetEmNum(nrt, META_EM_SHOT_MARK1)) << "counts follow the cut";
    if (!with_frame) {
      EXPECT_EQ(3u, nrt->ltc_table.size) << "LTC and UMID tables keep their entries";
      EXPECT_EQ(2u, nrt->umid_basic->size);
      continue;
    }
    // The entries at 60 and 99 are gone and a new END stands at 59, the last frame of the
    // shortened clip.
    EXPECT_EQ((Entries{{0, NRT_TIME_INCREMENT}, {59, NRT_TIME_END}}), ltcEntries(nrt));
    // The four LTC bytes are read with the first one highest, giving the same layout as ltcWord.
    EXPECT_EQ(0x09020001u, nrt->ltc_table.last->tc);
    // Basic entries are only removed beyond the cut; unlike the LTC and when tables, this one gets
    // no end entry.
    EXPECT_EQ((Entries{{0, NRT_TRIGGER_START}}), chgEntries<_NrtBasicChange>(nrt->umid_basic));
    EXPECT_EQ((Entries{{0, NRT_WHEN_INCREMENT}, {59, NRT_WHEN_END}}), chgEntries<_NrtWhenChange>(nrt->umid_when));
    EXPECT_EQ(0x5A, static_cast<_NrtWhenChange *>(nrt->umid_when->last)->value[0]);
  }
}

// Cutting needs new end entries in the LTC and when tables; while the pool has no room for them
// the record stays as it was, and once there is room it is cut as with room from the start.
TEST_F(NrtShortenTest, WithoutRoomForTheEndEntriesTheRecordStaysAsItWas) {
  // Captures the duration and the frames and statuses of four tables. Values inside the entries
  // are not part of the comparison.
  auto shape = [](const _NrtMeta *nrt) {
    return std::vector<Entries>{Entries{{nrt->duration, 0}}, ltcEntries(nrt),
                                chgEntries<_NrtBasicChange>(nrt->umid_basic),
                                chgEntries<_NrtWhenChange>(nrt->umid_when), klvEntries(nrt)};
  };
  _NrtFrameInfo last = {};
  std::memset(last.umid + 32, 0x5A, 8);
  // This cut runs before the pool is filled and gives the result that the later cut has to match.
  _NrtMeta *roomy = filled();
  ASSERT_EQ(0, nrtShortenDuration(roomy, 50, &last));
  const auto cut = shape(roomy);

  _NrtMeta *nrt = filled();
  const auto given = shape(nrt);
  std::vector<void *> fillers;
  // Takes 16-byte blocks until the pool returns null. The vector holding them uses the normal
  // heap, so it can still grow.
  for (void *block; (block = xmlMemAlloc(16)) != nullptr;) fillers.push_back(block);
  // Starts as a failure, so the check after the loop fails if no attempt was ever made.
  int32_t result = META_OUTOFMEMORY;
  int failures = 0;
  // One block goes back to the pool after each failed attempt, so the cut is retried with slightly
  // more room each time. The break skips that step, and the blocks still held are freed after the
  // loop.
  for (; !fillers.empty(); xmlMemFree(fillers.back()), fillers.pop_back()) {
    if ((result = nrtShortenDuration(nrt, 50, &last)) == 0) break;
    ++failures;
    ASSERT_EQ(META_OUTOFMEMORY, result);
    // A cut that obtains one end entry but not the other must leave no trace, so the whole shape
    // is compared after each failure.
    ASSERT_EQ(given, shape(nrt)) << "attempt " << failures;
  }
  for (void *block : fillers) xmlMemFree(block);
  EXPECT_EQ(0, result);
  // The first attempt meets a completely full pool; a second failure shows that the cut also fails
  // cleanly after a block has been returned.
  EXPECT_GT(failures, 1) << "both end entries met a full pool";
  EXPECT_EQ(cut, shape(nrt));
}

TEST_F(NrtShortenTest, AllMarksBeyondTheEndFreeTheKlvTable) {
  _NrtMeta *nrt = record(100);
  // The only mark lies past the new end at 50, so the cut leaves no KLV entry at all.
  addKlv(nrt, 90, NRT_KLV_SPOT);
  ASSERT_EQ(0, nrtSetNumOfEm(nrt));
  ASSERT_EQ(0, nrtShortenDuration(nrt, 50, nullptr));
  // An emptied KLV table is removed and its pointer cleared, not kept with a size of 0. The
  // em_area entry has to be cleared with it, so that no mark information outlives the table.
  EXPECT_EQ(nullptr, nrt->klv_pack);
  EXPECT_EQ(nullptr, nrt->em_area[0].entry);
}

}  // namespace
}  // namespace nrt_edit_testing
