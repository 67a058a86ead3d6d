// The document writer and the colour-correction writer.
#include <locale.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "nrt/nrt_720p.h"
#include "nrt/nrt_serializer.h"
#include "nrt_fixture.h"
#include "nrt_golden.h"

namespace nrt_testing {
namespace {

// Messages caught from the library's error log. SetUp empties the list, so a test that counts
// messages sees just its own.
std::vector<std::string> g_errors;
// Installed as the log hook, so it has to be a plain function writing to a global. It stores a
// copy of the text and drops the numeric arguments.
int captureError(const char *message, unsigned long, unsigned long, unsigned long, const char *, int) {
  g_errors.emplace_back(message);
  return 0;
}

class NrtSrlzTest : public NrtTest {
 protected:
  void SetUp() override {
    NrtTest::SetUp();
    // Cleared before the hook goes in, so that messages left by an earlier test cannot upset a
    // count.
    g_errors.clear();
    metacSetErrLogWriteFunc(captureError);
  }
  // Takes the hook out again so that captureError does not stay installed after the test.
  void TearDown() override { metacSetErrLogWriteFunc(nullptr); }

  // The whole document at the given versions, or the failure code as text.
  static std::string write(_NrtMeta *nrt, _MetaFps fps, int32_t nrt_ver = 200, int32_t lib_ver = 200) {
    // Filled with 'x' rather than zeros, so the terminator that strlen finds below has to come
    // from the writer.
    std::vector<char> buf(1 << 16, 'x');
    int32_t length = -1;
    const int32_t result =
        nrtSrlzNrtMetaWithVersion(buf.data(), static_cast<int32_t>(buf.size()), nrt, &length, fps, nrt_ver, lib_ver);
    // A failure comes back as text such as "result -30003". Comparisons with a golden document
    // then fail with the code visible, and a test can also expect the failure itself.
    if (result != 0) return "result " + std::to_string(result);
    // The reported length leaves out the terminator.
    EXPECT_EQ(std::strlen(buf.data()), static_cast<size_t>(length));
    return std::string(buf.data());
  }
};

TEST_F(NrtSrlzTest, FullRecordMatchesTheDocumentOfEachVersion) {
  struct Case {
    int32_t nrt_ver;
    int32_t lib_ver;
    const char *golden;
  };
  // The two versions are separate arguments: the last case writes record version 139 with library
  // version 130.
  const Case cases[] = {{200, 200, kGolden200}, {140, 140, kGolden140}, {139, 130, kGolden139}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.nrt_ver);
    // A new record for each case, because a real write changes the version stored in it.
    _NrtMeta *nrt = makeFullRecord();
    int32_t measured = -1;
    // A null buffer of size 0 asks for the length alone. The call succeeds and leaves the record's
    // version at 200, whatever version is asked for.
    ASSERT_EQ(0, nrtSrlzNrtMetaWithVersion(nullptr, 0, nrt, &measured, META_FPS_59_94_I, c.nrt_ver, c.lib_ver));
    EXPECT_EQ(200, nrt->version) << "measuring changes nothing";
    EXPECT_EQ(static_cast<int32_t>(std::strlen(c.golden)), measured);
    EXPECT_EQ(c.golden, write(nrt, META_FPS_59_94_I, c.nrt_ver, c.lib_ver));
    // Unlike measuring, the real write leaves the requested version in the record. The library
    // version stays at 200 even when 140 or 130 was passed.
    EXPECT_EQ(c.nrt_ver, nrt->version);
    EXPECT_EQ(200, nrt->lib_version);
    nrtFreeNrtMeta(nrt);
  }
}

TEST_F(NrtSrlzTest, BufferMustHoldTheTerminatorToo) {
  _NrtMeta *nrt = makeFullRecord();
  const int32_t length = static_cast<int32_t>(std::strlen(kGolden200));
  std::vector<char> buf(static_cast<size_t>(length) + 1, 'x');
  int32_t out = -1;
  // A size equal to the text length is one byte short because of the terminator. The failed write
  // leaves an empty string in the buffer and does not touch the length, which is still -1. One
  // byte more is enough.
  EXPECT_EQ(-30003, nrtSrlzNrtMeta(buf.data(), length, nrt, &out, META_FPS_59_94_I));
  EXPECT_EQ('\0', buf[0]);
  EXPECT_EQ(-1, out);
  EXPECT_EQ(0, nrtSrlzNrtMeta(buf.data(), length + 1, nrt, &out, META_FPS_59_94_I));
  EXPECT_EQ(length, out);
  EXPECT_STREQ(kGolden200, buf.data());
  nrtFreeNrtMeta(nrt);
}

TEST_F(NrtSrlzTest, EntryPointsCheckArgumentsAndKeepVersions) {
  _NrtMeta *nrt = makeFullRecord();
  char buf[16];
  int32_t out = 0;
  // A negative size, a null record and a null length pointer are argument errors, -30002.
  EXPECT_EQ(-30002, nrtSrlzNrtMeta(buf, -1, nrt, &out, 0));
  EXPECT_EQ(-30002, nrtSrlzNrtMeta(buf, 16, nullptr, &out, 0));
  EXPECT_EQ(-30002, nrtSrlzNrtMeta(buf, 16, nrt, nullptr, 0));
  // A real buffer with size 0 counts as a write that does not fit, -30003. Only the null buffer
  // turns the call into a measurement.
  EXPECT_EQ(-30003, nrtSrlzNrtMeta(buf, 0, nrt, &out, 0)) << "no room at all";
  // INT_MAX stands for the record's own versions and leaves them as they are.
  nrt->version = 140;
  nrt->lib_version = 140;
  // The result matches the 140 document although INT_MAX was passed for both versions, so both
  // were taken from the record set up above.
  EXPECT_EQ(kGolden140, write(nrt, META_FPS_59_94_I, INT_MAX, INT_MAX));
  EXPECT_EQ(140, nrt->version);
  nrtFreeNrtMeta(nrt);
}

TEST_F(NrtSrlzTest, EveryStoredTextIsEscaped) {
  struct Case {
    const char *expected;
    // The lambdas below capture nothing and so convert to this plain function pointer.
    void (*mutate)(_NrtMeta *);
  };
  // Each case puts a markup character into one stored text and expects its entity in the output.
  // The description is special: the references &#169; and &#xA9; pass through unchanged, while the
  // ampersand of &#1690; is escaped.
  const Case cases[] = {
      {"lastUpdate=\"a&amp;b&lt;\"", [](_NrtMeta *n) { NRT_SET(n->nrt_last_update.value, "a&b<"); }},
      {"<CreationDate value=\"&quot;x&quot;\"/>", [](_NrtMeta *n) { NRT_SET(n->creation_date.value, "\"x\""); }},
      {"<LastUpdate value=\"&apos;\"/>", [](_NrtMeta *n) { NRT_SET(n->last_update->value, "'"); }},
      {"angle=\"a&lt;b\"", [](_NrtMeta *n) {
         NRT_SET(static_cast<_NrtVideoRecPort *>(metaLLGet(&n->video->rec_port, 0))->angle, "a<b");
       }},
      {"recFps=\"5&amp;.94\"", [](_NrtMeta *n) { n->video->frame.rec_fps[1] = '&'; }},
      {"captureFps=\"5&gt;i\"", [](_NrtMeta *n) { NRT_SET(n->video->frame.capture_fps->value, "5>"); }},
      {"pixelAspect=\"1&lt;1\"", [](_NrtMeta *n) { n->video->layout->pixelAspect[1] = '<'; }},
      {"aFramePhase=\"0&amp;\"", [](_NrtMeta *n) { NRT_SET(n->video->layout->pd_setting->a_frame_phase, "0&"); }},
      {"xml:lang=\"e&amp;\"", [](_NrtMeta *n) { NRT_SET(n->title->alias.lang_type, "e&"); }},
      {"<Description>&#169; &#xA9; &amp;#1690;</Description>",
       [](_NrtMeta *n) { n->desc = text("&#169; &#xA9; &#1690;"); }},
      {"<cdl:ColorCorrection id=\"&lt;c&gt;\">", [](_NrtMeta *n) {
         auto *ext = static_cast<_NrtExtXml *>(metaLLGet(n->ext_contents, 0));
         auto *cc = static_cast<_CdlColorCorrection *>(metaLLGet(&ext->collection->correction, 0));
         // Overwrites the characters on both sides of the middle one in place, so the id reads <c>
         // and its length stays the same.
         cc->id[0] = '<';
         cc->id[2] = '>';
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expected);
    _NrtMeta *nrt = makeFullRecord();
    // A mutation may replace the description pointer. The old text is then no longer reachable
    // through the record, so it is kept here and freed below when the pointer has changed.
    char *old_desc = nrt->desc;
    c.mutate(nrt);
    if (nrt->desc != old_desc) xmlMemFree(old_desc);
    EXPECT_NE(std::string::npos, write(nrt, META_FPS_59_94_I).find(c.expected));
    nrtFreeNrtMeta(nrt);
  }
}

// A record with only what the document always carries.
_NrtMeta *makeSmallRecord(uint32_t duration) {
  _NrtMeta *nrt = nullptr;
  EXPECT_EQ(0, nrtAllocNrtMeta(&nrt));
  NRT_SET(nrt->nrt_last_update.value, "2026-01-02T03:04:05Z");
  NRT_SET(nrt->creation_date.value, "2026-01-02T03:04:05Z");
  nrt->duration = duration;
  // A base of 25 unless the test sets another one before writing.
  nrt->ltc_table.tcfps = 25;
  return nrt;
}

// At 50P and 59.94P one stored frame stands for two written ones. Frame n becomes 2n, or 2n+1 for
// the closing LTC entry, so duration 150 gives 300, key frame 7 gives 14 and the last entry at 149
// gives 299.
TEST_F(NrtSrlzTest, FramePairRatesWriteFrames) {
  // Last LTC entry at pair 0: it is written as the first frame and an "end" entry follows.
  _NrtMeta *nrt = makeSmallRecord(1);
  // The word holds 10:00:00:00 with the hours in the lowest byte. The second frame of the pair has
  // the same time code with the flag 0x80 added there, so 10 becomes 90 in the "end" entry.
  addLtc(nrt, 0, 0x00000010, NRT_TIME_END);
  std::string doc = write(nrt, META_FPS_50_P);
  EXPECT_NE(std::string::npos, doc.find("\t<Duration value=\"2\"/>\n"));
  EXPECT_NE(std::string::npos,
            doc.find("\t\t<LtcChange frameCount=\"0\" value=\"00000010\" status=\"increment\"/>\n"
                     "\t\t<LtcChange frameCount=\"1\" value=\"00000090\" status=\"end\"/>\n\t</LtcChangeTable>"));
  nrtFreeNrtMeta(nrt);

  // Later entries: doubled, the last one moved to the second frame of its pair.
  nrt = makeSmallRecord(150);
  addLtc(nrt, 0, 0x00000010, NRT_TIME_INCREMENT);
  // The word is 10:00:59:24 plus the flag 0x80 in the hours byte. One frame later at base 25 is
  // 10:01:00:00 with the flag clear, written as 00000110. The carry after frame 24 comes from the
  // table's base of 25, although the write is at 59.94P.
  addLtc(nrt, 149, 0x24590090, NRT_TIME_END);  // flag set: the time code advances a frame
  nrt->keyframe = static_cast<uint32_t *>(xmlMemAlloc(sizeof(uint32_t)));
  *nrt->keyframe = 7;
  ASSERT_EQ(0, nrtAllocChgTable(&nrt->umid_basic, NRT_CHG_BASIC));
  nrt->umid_basic->pair_codable = META_BOOL_FALSE;  // plain frames: written as stored
  _NrtBasicChange *basic = nullptr;
  ASSERT_EQ(0, nrtAllocBasicChg(nrt->umid_basic, nullptr, &basic));
  // With doubling this would be written as 18. The 9 expected below shows that pair_codable
  // switches doubling off for this table alone, while the LTC table in the same write is doubled.
  basic->frameCount = 9;
  basic->status = NRT_TRIGGER_NONE;
  doc = write(nrt, META_FPS_59_94_P);
  EXPECT_NE(std::string::npos, doc.find("<Duration value=\"300\"/>"));
  EXPECT_NE(std::string::npos, doc.find("<KeyFrame frameCount=\"14\"/>"));
  EXPECT_NE(std::string::npos,
            doc.find("<LtcChange frameCount=\"0\" value=\"00000010\" status=\"increment\"/>\n"
                     "\t\t<LtcChange frameCount=\"299\" value=\"00000110\" status=\"end\"/>"));
  EXPECT_NE(std::string::npos, doc.find("<BodyUmidBasicChange frameCount=\"9\" status=\"none\"/>"));
  // Other rates write the counts as stored.
  doc = write(nrt, META_FPS_25_P);
  // Count and word are back to what was stored, flag included, so the paired write before it did
  // not alter the record.
  EXPECT_NE(std::string::npos, doc.find("<LtcChange frameCount=\"149\" value=\"24590090\" status=\"end\"/>"));
  nrtFreeNrtMeta(nrt);
}

// A paired table's last LTC entry takes the word of the second frame of its pair as the 720p
// accessors give it, for words with the pair flag clear and set, with and without the drop-frame
// bit at 25 and at 30, at the turn of a second, a dropped minute and the day.
TEST_F(NrtSrlzTest, PairedLastLtcEntryTakesTheFollowingFrameOfTheAccessors) {
  struct Case {
    uint32_t base;
    // The pair flag sits in a different byte for each base: 0x80 of the hours at 25, as in A3 for
    // hour 23, and 0x80 of the seconds at 30, as in D9 for second 59. The drop-frame bit is 0x40
    // of the frames byte, so 69 means frame 29 with drop frame.
    uint32_t word;  // frames, seconds, minutes, hours in BCD from the top byte down
  } const cases[] = {
      {25, 0x00000000}, {25, 0x00000080}, {25, 0x24100080}, {25, 0x245959A3},
      {25, 0x40100000}, {25, 0x64100080},  // drop-frame bit at 25: reported and dropped
      {30, 0x05100000}, {30, 0x05900000}, {30, 0x29D95923},
      {30, 0x42000100}, {30, 0x69D90000}, {30, 0x69D90900},  // drop frame: 00:01:00:02, 00:10:00:00
      {30, 0x30900000},                                      // no time code: the step fails
  };
  // Eight upper-case digits, the form in which the document prints a time code.
  const auto hex = [](uint32_t word) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", word);
    return std::string(text);
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(hex(c.word) + " at " + std::to_string(c.base));
    const _MetaFps fps = c.base == 25 ? META_FPS_50_P : META_FPS_59_94_P;
    // The expected word comes from the 720p accessor rather than from a constant, so the test
    // holds the writer and the accessor to the same result.
    const std::string after = hex(meta720pGetAftLtc(c.word, static_cast<int32_t>(c.base)));
    // Pair 0 yields two entries, the stored word at frame 0 and the following one at frame 1. Pair
    // 5 yields just the closing entry, at 2 * 5 + 1 = 11.
    for (const uint32_t pair : {0u, 5u}) {
      _NrtMeta *nrt = makeSmallRecord(20);
      nrt->ltc_table.tcfps = c.base;
      addLtc(nrt, pair, c.word, NRT_TIME_END);
      const std::string written =
          pair == 0 ? "<LtcChange frameCount=\"0\" value=\"" + hex(c.word) +
                          "\" status=\"increment\"/>\n\t\t<LtcChange frameCount=\"1\" value=\"" + after
                    : "<LtcChange frameCount=\"11\" value=\"" + after;
      const std::string doc = write(nrt, fps);
      EXPECT_NE(std::string::npos, doc.find(written + "\" status=\"end\"/>")) << doc;
      nrtFreeNrtMeta(nrt);
    }
  }
}

TEST_F(NrtSrlzTest, ElementsFollowTheirRules) {
  struct Case {
    const char *name;
    // Passed as both the record version and the library version.
    int32_t version;
    void (*mutate)(_NrtMeta *);
    const char *present;  // null: nothing to find
    const char *absent;
  };
  // Each case makes one change to a full record. An unsupported value removes the element that
  // holds it and not its neighbours: a 4096 layout at 140 loses VideoLayout but keeps VideoFrame.
  // Empty texts differ: an empty creator drops its element, an empty description leaves an empty
  // one. A basic UMID of sixteen 0xFF bytes counts as empty and loses its value.
  const Case cases[] = {
      {"codec beyond the old range", 140, [](_NrtMeta *n) { n->video->frame.codec = 31; }, nullptr, "<VideoFormat"},
      {"48p format", 140, [](_NrtMeta *n) { n->video->frame.format_fps = 11; }, nullptr, "<VideoFormat"},
      {"4K layout before 200", 140, [](_NrtMeta *n) { n->video->layout->pixel = 4096; }, "<VideoFrame",
       "<VideoLayout"},
      {"4K layout at 200", 200, [](_NrtMeta *n) { n->video->layout->pixel = 4096; }, "<VideoLayout pixel=\"4096\"",
       nullptr},
      {"speed ramp before 200", 140, [](_NrtMeta *n) { n->r_mode->type = 5; }, nullptr, "<RecordingMode"},
      {"lens without maker", 200, [](_NrtMeta *n) { n->lens->manufacturer[0] = '\0'; },
       "\t<Lens modelName=\"LensModel\">\n", "LS01"},
      {"title without alias", 200, [](_NrtMeta *n) { n->title->alias.lang[0] = '\0'; },
       "\t<Title usAscii=\"Title\"></Title>\n", "lib:Alias"},
      {"alias without language", 200, [](_NrtMeta *n) { n->title->alias.lang_type[0] = '\0'; }, "<lib:Alias>Alias", nullptr},
      {"empty creator", 200, [](_NrtMeta *n) { n->creator[0] = '\0'; }, nullptr, "<Creator"},
      {"empty description", 200, [](_NrtMeta *n) { n->desc[0] = '\0'; }, "<Description></Description>", nullptr},
      {"KLV packet without state", 200,
       [](_NrtMeta *n) { static_cast<_NrtKlvChange *>(n->klv_pack->change)->status = NRT_KLV_NONE; },
       "<KlvPacket frameCount=\"10\" status=\"none\"/>", "lengthValue=\"03ABCDEF\""},
      {"empty basic UMID", 200,
       [](_NrtMeta *n) { std::memset(static_cast<_NrtBasicChange *>(n->umid_basic->change)->value, 0xFF, 16); },
       "<BodyUmidBasicChange frameCount=\"0\" status=\"start\"/>", nullptr},
      {"other extension kind", 200,
       [](_NrtMeta *n) { static_cast<_NrtExtXml *>(metaLLGet(n->ext_contents, 0))->kind = 2; },
       "\t<ExtendedContents>\n\t</ExtendedContents>\n", "ColorCorrection"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    _NrtMeta *nrt = makeFullRecord();
    c.mutate(nrt);
    const std::string doc = write(nrt, META_FPS_59_94_I, c.version, c.version);
    if (c.present) {
      EXPECT_NE(std::string::npos, doc.find(c.present)) << doc;
    }
    if (c.absent) {
      EXPECT_EQ(std::string::npos, doc.find(c.absent)) << doc;
    }
    nrtFreeNrtMeta(nrt);
  }
}

TEST_F(NrtSrlzTest, ColourCorrectionEntryWithoutCollectionFailsTheWrite) {
  _NrtMeta *nrt = makeFullRecord();
  auto *ext = static_cast<_NrtExtXml *>(metaLLGet(nrt->ext_contents, 0));
  cdlFreeColorCorrectionCollection(ext->collection);
  // Cleared after the free, so that the writer meets an entry without a collection and
  // nrtFreeNrtMeta does not follow a dangling pointer.
  ext->collection = nullptr;
  EXPECT_EQ("result -30003", write(nrt, META_FPS_59_94_I));
  nrtFreeNrtMeta(nrt);
}

TEST_F(NrtSrlzTest, UnknownVersionIsWrittenWithoutSuffix) {
  _NrtMeta *nrt = makeFullRecord();
  const std::string doc = write(nrt, META_FPS_59_94_I, 210, 200);
  // A single write logs the message twice and still succeeds.
  EXPECT_EQ(2, std::count(g_errors.begin(), g_errors.end(), std::string("unsupported namespace version")));
  EXPECT_NE(std::string::npos, doc.find("xmlns=\"urn:schemas-merid:nonRealTimeMeta\" "));
  EXPECT_NE(std::string::npos, doc.find("<ExtendedContents>")) << "content of version 200";
  nrtFreeNrtMeta(nrt);
}

// ---- colour-correction writer ---------------------------------------------------------------

std::string cdlText(const _CdlColorCorrectionCollection *coll) {
  std::vector<char> buf(4096, 'x');
  int32_t length = -1;
  // The string is cut at the reported length and not at a terminator, so a wrong length would show
  // up in the comparison.
  const int32_t result = cdlSrlzAscCdl(buf.data(), static_cast<int32_t>(buf.size()), coll, &length);
  if (result != 0) return "result " + std::to_string(result);
  return std::string(buf.data(), static_cast<size_t>(length));
}

TEST_F(NrtSrlzTest, StandaloneCollection) {
  _CdlColorCorrectionCollection *coll = nullptr;
  ASSERT_EQ(0, cdlAllocColorCorrectionCollection(&coll));
  // An empty collection still gets its root element. Standalone output has no cdl: prefix, unlike
  // the same elements inside the NRT document.
  EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ColorCorrectionCollection xmlns=\"urn:ASC:CDL:v1.01\">\n"
            "</ColorCorrectionCollection>\n",
            cdlText(coll));
  coll->description[0] = text("one");
  // Slot 1 stays null, and the writer stops at the first null description, so this text must not
  // appear.
  coll->description[2] = text("hidden behind a null");
  _CdlColorCorrection *cc = nullptr;
  ASSERT_EQ(0, cdlAllocColorCorrection(coll, &cc));
  _CdlSopNode *sop = nullptr;
  ASSERT_EQ(0, cdlAllocSOPNode(cc, &sop));
  sop->is_alias = 2;
  // The second argument is the number of decimals to print: 1.0 gives "1.0000" with 4 and "1" with
  // 0, and 0.12345 with 2 gives "0.12". Offset and power are left as allocated and print as zeros.
  sop->slope[0] = cdlFloat(1.0f, 4);
  sop->slope[1] = cdlFloat(1.0f, 0);
  sop->slope[2] = cdlFloat(0.12345f, 2);
  EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ColorCorrectionCollection xmlns=\"urn:ASC:CDL:v1.01\">\n"
            "\t<Description>one</Description>\n"
            "\t<ColorCorrection id=\"\">\n"
            "\t\t<ASC_SOP>\n"
            "\t\t\t<Slope>1.0000 1 0.12</Slope>\n"
            "\t\t\t<Offset>0 0 0</Offset>\n"
            "\t\t\t<Power>0 0 0</Power>\n"
            "\t\t</ASC_SOP>\n"
            "\t</ColorCorrection>\n"
            "</ColorCorrectionCollection>\n",
            cdlText(coll));
  int32_t length = 7;
  // This writer does not measure: a null buffer of size 0 is refused with -30001. The length is
  // reset from 7 to 0, whereas the NRT writer leaves it alone when the buffer is short.
  EXPECT_EQ(-30001, cdlSrlzAscCdl(nullptr, 0, coll, &length));
  EXPECT_EQ(0, length);
  char small[32];
  EXPECT_EQ(-30003, cdlSrlzAscCdl(small, sizeof small, coll, &length));
  EXPECT_EQ('\0', small[0]);
  EXPECT_EQ(-30002, cdlSrlzAscCdl(nullptr, 4, coll, &length));
  // Size 0 with a real buffer is an argument error here, -30002, where the NRT writer returns
  // -30003.
  EXPECT_EQ(-30002, cdlSrlzAscCdl(small, 0, coll, &length));
  cdlFreeColorCorrectionCollection(coll);
}

// An installed locale whose decimal separator is a comma; empty when there is none.
std::string commaLocale() {
  for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8", "ru_RU.UTF-8"}) {
    // Creating a locale object tests whether the name is installed without switching the process
    // to it. Just the name is needed, so the object is freed at once.
    if (locale_t l = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(nullptr))) {
      freelocale(l);
      return name;
    }
  }
  return "";
}

TEST_F(NrtSrlzTest, NumbersIgnoreTheProcessLocale) {
  const std::string name = commaLocale();
  if (name.empty()) GTEST_SKIP() << "no locale with a decimal comma is installed";
  // Copied into a string because later setlocale calls may overwrite the text that the returned
  // pointer refers to.
  const std::string previous = setlocale(LC_ALL, nullptr);
  ASSERT_NE(nullptr, setlocale(LC_ALL, name.c_str()));
  char probe[16];
  // Shows that the comma really is in force for printf-style output. Without this check the test
  // could pass under a locale that changes nothing.
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  const std::string seen = probe;
  _NrtMeta *nrt = makeFullRecord();
  const std::string doc = write(nrt, META_FPS_59_94_I);
  // Restored before the checks, so that their output and later tests run under the earlier locale.
  setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ("1,5", seen) << "the locale has a decimal comma";
  EXPECT_EQ(kGolden200, doc);
  nrtFreeNrtMeta(nrt);
}

}  // namespace
}  // namespace nrt_testing
