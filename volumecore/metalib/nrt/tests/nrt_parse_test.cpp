// The M01.XML reader: results, kept findings and records of small documents, and hostile input.
#include <gtest/gtest.h>

#include <metalib_testing/MetaTestEnvironment.h>
#include <metaxml/meta_namespace.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "nrt/nrt_parse.h"
#include "nrt/nrt_serializer.h"
#include "nrt_golden.h"
#include "nrt_reader_util.h"

namespace {

// 64 hexadecimal digits for the 32 bytes of a umidRef. Cases that need an invalid value cut it to
// 63 digits.
constexpr char kUmid[] = "060A2B340101010501010D43130000000123456789ABCDEF0123456789ABCDEF";
// The number of entries a change table may hold in these parses; EntryLimitKeepsTheFirstEntries
// writes one more than this.
constexpr int kLimit = 11100;
// Positive, so it cannot be confused with the reader's results used here, which are 0 or negative.
constexpr int kNoHandle = 1;  // the caller's handle did not fit the arena

// A valid document of a 100-frame clip; body is put before the end tag of the root.
std::string document(const std::string& body, const std::string& nrtNs = "urn:schemas-merid:nonRealTimeMeta:ver.2.00",
                     bool creationDate = true) {
  // Duration stands before the LTC table because the table is checked against it. A clip of 100
  // frames ends on frame 99, which at 30 frames per second is 3 seconds and 9 frames; that is why
  // the end entry's value starts with 09 and 03. Many cases change this text by searching for
  // exact pieces of it, so the spelling and the spacing must stay as they are.
  std::string d = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<NonRealTimeMeta xmlns=\"" + nrtNs +
                  "\" xmlns:tamo=\"urn:schemas-tamo-com:pro:nrtExtention:2003\" "
                  "xmlns:lib=\"urn:schemas-merid:lib:ver.2.00\" lastUpdate=\"2026-01-02T03:04:05+09:00\">\n"
                  "\t<TargetMaterial umidRef=\"" +
                  std::string(kUmid) +
                  "\"/>\n"
                  "\t<Duration value=\"100\"/>\n"
                  "\t<LtcChangeTable tcFps=\"30\" halfStep=\"false\">\n"
                  "\t\t<LtcChange frameCount=\"0\" value=\"00000001\" status=\"increment\"/>\n"
                  "\t\t<LtcChange frameCount=\"99\" value=\"09030001\" status=\"end\"/>\n"
                  "\t</LtcChangeTable>\n";
  if (creationDate) d += "\t<CreationDate value=\"2026-01-02T03:04:05Z\"/>\n";
  return d + body + "</NonRealTimeMeta>\n";
}

// Everything one parse hands back. The record pointer is also held by the fixture until release()
// or the end of the test.
struct Parsed {
  int result = 0;
  _NrtErrInfo err{};
  _NrtMeta* meta = nullptr;
};

class NrtParseTest : public metalib_testing::MetaArenaTest {
 protected:
  void SetUp() override {
    MetaArenaTest::SetUp();
    // Must follow the preparation of the arena, and tests that reset the arena call it again for
    // the same reason.
    metaSetPrsCmpVer();
  }
  void TearDown() override {
    for (_NrtMeta* m : owned_) nrtFreeNrtMeta(m);
  }

  // The handle lives for one parse only and is deleted before returning, so memory counts taken by
  // the tests are not affected by it. A record is registered for release even when the result is
  // an error, because many findings leave a record behind.
  Parsed parse(const std::string& text, int limit = kLimit) {
    Parsed p;
    _XmlParserHandler* handle = xmlCreateParserHandler();
    if (handle == nullptr) {
      p.result = kNoHandle;
      return p;
    }
    p.result = nrtParseNrtMeta(text.data(), static_cast<int>(text.size()), &p.meta, limit, handle, &p.err);
    xmlDltParserHandler(handle);
    if (p.meta != nullptr) owned_.push_back(p.meta);
    return p;
  }

  // Frees a record before the end of the case (for loops that parse many times).
  void release(Parsed& p) {
    // The record is taken off the list before it is freed, so TearDown cannot free it a second
    // time. Clearing the pointer makes a repeated call harmless, and parses without a record need
    // no special treatment by the caller.
    if (p.meta == nullptr) return;
    for (auto it = owned_.begin(); it != owned_.end(); ++it) {
      if (*it == p.meta) {
        owned_.erase(it);
        break;
      }
    }
    nrtFreeNrtMeta(p.meta);
    p.meta = nullptr;
  }

  std::vector<_NrtMeta*> owned_;
};

// ---- results and kept findings ----

TEST_F(NrtParseTest, DocumentsGiveTheirResultFindingAndRecord) {
  const std::string ver220 = "urn:schemas-merid:nonRealTimeMeta:ver.2.20";
  const std::string bare = "urn:schemas-merid:nonRealTimeMeta";
  struct Case {
    const char* name;
    std::string text;
    int result;
    int err;
    bool record;
    int version;
  };
  // In this table -30001 goes with no record at all, while -30004, -30005 and -30006 report a
  // finding and still give the record. The unknown element shows the difference made by the
  // version: -30004 in 2.00 and -30006 in 2.20, both with finding 5. The replace lengths are those
  // of the pieces searched for: 23 characters for the Duration element and 15 for the frame
  // attribute, while 6 removes just "+09:00".
  const std::vector<Case> cases = {
      {"version 2.00", document(""), 0, 0, true, 200},
      {"version 2.20 reads in newer-version mode", document("", ver220), 0, 0, true, 220},
      {"unknown element in a newer version", document("\t<Foo/>\n", ver220), -30006, 5, true, 220},
      {"no version suffix", document("", bare), 0, 0, true, 0},
      {"no CreationDate", document("", "urn:schemas-merid:nonRealTimeMeta:ver.2.00", false), -30001, 7, false, 0},
      {"unknown element", document("\t<Foo><Bar/></Foo>\n"), -30004, 5, true, 200},
      {"undeclared prefix", document("\t<x:Foo/>\n"), -30005, 246, true, 200},
      {"second Creator", document("\t<Creator name=\"a\"/>\n\t<Creator name=\"b\"/>\n"), -30004, 7, true, 200},
      {"text in Duration", document("").replace(document("").find("<Duration value=\"100\"/>"), 23,
                                                "<Duration value=\"100\">x</Duration>"),
       -30004, 8, true, 200},
      {"other root", "<Foo xmlns=\"urn:schemas-merid:nonRealTimeMeta\"/>", -30001, 9, false, 0},
      {"root without namespace", "<NonRealTimeMeta lastUpdate=\"2026-01-02T03:04:05Z\"/>", -30001, 9, false, 0},
      {"lastUpdate without zone",
       document("").replace(document("").find("+09:00\">"), 6, ""), -30001, 33, false, 0},
      {"not well-formed", document("\t<Creator name=\"a\">\n"), -30001, 1, false, 0},
      {"LTC end entry off the last frame",
       document("").replace(document("").find("frameCount=\"99\""), 15, "frameCount=\"98\""), -30001, 33, false, 0},
      {"2,048-byte Description", document("\t<Description>" + std::string(2048, 'd') + "</Description>\n"), -30004,
       34, true, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p = parse(c.text);
    EXPECT_EQ(p.result, c.result);
    EXPECT_EQ(p.err.err_no, c.err);
    // A fatal check, since the version is read through the pointer next. A namespace without a
    // version suffix gives a record whose version is 0.
    ASSERT_EQ(p.meta != nullptr, c.record);
    if (p.meta != nullptr) {
        EXPECT_EQ(nrtGetVersionNumber(p.meta), c.version);
    }
    release(p);
  }
}

TEST_F(NrtParseTest, RecordHoldsTheDocumentsValues) {
  // The optional elements are chosen so that each shows one conversion: entity references in the
  // creator, a child from the library namespace with its language, and a key frame on 99, the last
  // frame the duration allows.
  Parsed p = parse(document(
      "\t<Creator name=\"A &amp; B &lt;1&gt;\"/>\n"
      "\t<Title usAscii=\"clip\"><lib:Alias xml:lang=\"ja\">alias</lib:Alias></Title>\n"
      "\t<Description>2047</Description>\n"
      "\t<tamo:Gps ref=\"GPS0001.XML\"/>\n"
      "\t<KeyFrame frameCount=\"99\"/>\n"));
  ASSERT_EQ(p.result, 0) << p.err.err_no << " line " << p.err.line;
  _NrtMeta* m = p.meta;
  EXPECT_EQ(m->duration, 100u);
  EXPECT_STREQ(m->nrt_last_update.value, "2026-01-02T03:04:05+09:00");
  EXPECT_STREQ(m->creation_date.value, "2026-01-02T03:04:05Z");
  // The first and the last byte together show that all 64 digits were converted, in the order of
  // the text.
  EXPECT_EQ(m->target_material.umidRef[0], 0x06);
  EXPECT_EQ(m->target_material.umidRef[31], 0xEF);
  ASSERT_EQ(m->ltc_table.size, 2u);
  EXPECT_EQ(m->ltc_table.tcfps, 30u);
  EXPECT_EQ(m->ltc_table.last->frameCount, 99u);
  // The status word "end" is stored as 3. The links checked here also confirm that the tail is the
  // entry behind the head.
  EXPECT_EQ(m->ltc_table.last->status, 3);
  EXPECT_EQ(m->ltc_table.ltc->next, m->ltc_table.last);
  EXPECT_STREQ(m->creator, "A & B <1>");
  ASSERT_NE(m->title, nullptr);
  EXPECT_STREQ(m->title->usascii, "clip");
  EXPECT_STREQ(m->title->alias.lang_type, "ja");
  EXPECT_STREQ(m->title->alias.lang, "alias");
  EXPECT_STREQ(m->desc, "2047");
  EXPECT_STREQ(m->gps_path, "GPS0001.XML");
  ASSERT_NE(m->keyframe, nullptr);
  EXPECT_EQ(*m->keyframe, 99u);
  // Comes from the library namespace declared on the root, independently of the version of the
  // main namespace.
  EXPECT_EQ(m->lib_version, 200);
}

// ---- change tables ----

std::string klvTable(const std::string& packets) { return "\t<KlvPacketTable>\n" + packets + "\t</KlvPacketTable>\n"; }

std::string klvPacket(int frame, const char* status, const char* lengthValue) {
  // The text lengthValue is passed through unchecked, as hexadecimal digits of the length followed
  // by the value. Callers use this to write lengths that do not match, such as 03 before two
  // bytes.
  return "\t\t<KlvPacket frameCount=\"" + std::to_string(frame) +
         "\" key=\"060E2B34010101050301020A02000000\" lengthValue=\"" + lengthValue + "\" status=\"" + status + "\"/>\n";
}

TEST_F(NrtParseTest, KlvLongFormLengthIsStoredInShortForm) {
  // The digits begin with 81, a long form with one length byte, then 05 and the five letters. The
  // record is expected to hold 05 directly before the letters, the same short form that recording
  // stores.
  Parsed p = parse(document(klvTable(klvPacket(5, "spot", "81054142434445"))));
  ASSERT_EQ(p.result, 0) << p.err.err_no;
  ASSERT_NE(p.meta->klv_pack, nullptr);
  ASSERT_EQ(p.meta->klv_pack->size, 1u);
  auto* entry = static_cast<_NrtKlvChange*>(p.meta->klv_pack->change);
  ASSERT_NE(entry->len_val, nullptr);
  const unsigned char expected[] = {0x05, 'A', 'B', 'C', 'D', 'E'};
  EXPECT_EQ(std::memcmp(entry->len_val, expected, sizeof expected), 0);
  EXPECT_EQ(entry->frameCount, 5u);
  EXPECT_EQ(entry->key[0], 0x06);
}

TEST_F(NrtParseTest, KlvPacketsAreKeptOrDroppedOneByOne) {
  struct Case {
    const char* name;
    std::string packets;
    int err;
    std::vector<int> statuses;  // of the entries kept
  };
  // The kept statuses are numbers: 2 for start, 1 for none and 3 for spot. A none is kept only if
  // it closes a start. The same applies to errors: after a start, the packet "0341", which claims
  // three bytes and has one, is turned into the none that ends the range, while elsewhere a bad
  // packet simply disappears and its neighbours stay. With a duration of 100, frame 100 is already
  // outside.
  const std::vector<Case> cases = {
      {"none after start is kept", klvPacket(1, "start", "0141") + "\t\t<KlvPacket frameCount=\"3\" status=\"none\"/>\n",
       0, {2, 1}},
      {"none after spot is dropped",
       klvPacket(1, "spot", "0141") + "\t\t<KlvPacket frameCount=\"3\" status=\"none\"/>\n", 33, {3}},
      {"same frame twice is fine", klvPacket(4, "spot", "0141") + klvPacket(4, "spot", "0142"), 0, {3, 3}},
      {"length field disagrees", klvPacket(1, "spot", "034141") + klvPacket(2, "spot", "0141"), 33, {3}},
      {"value of 128 bytes is dropped, entry kept",
       klvPacket(1, "spot", ("8180" + std::string(256, '4')).c_str()), 246, {3}},
      {"frame beyond the duration", klvPacket(100, "spot", "0141") + klvPacket(2, "spot", "0141"), 33, {3}},
      {"a bad packet after start becomes its none",
       klvPacket(1, "start", "0141") + klvPacket(3, "spot", "0341"), 33, {2, 1}},
      {"a packet without its key is dropped",
       klvPacket(1, "spot", "0141") + "\t\t<KlvPacket frameCount=\"3\" lengthValue=\"0141\" status=\"spot\"/>\n", 4,
       {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p = parse(document(klvTable(c.packets)));
    EXPECT_EQ(p.err.err_no, c.err);
    ASSERT_NE(p.meta, nullptr);
    // The table exists in every case because each one has at least one packet that is kept. The
    // stored size is compared with the walked chain further down, so a dropped packet must not
    // remain counted.
    ASSERT_NE(p.meta->klv_pack, nullptr);
    std::vector<int> statuses;
    for (auto* e = static_cast<_NrtKlvChange*>(p.meta->klv_pack->change); e != nullptr; e = e->next) {
      statuses.push_back(e->status);
    }
    EXPECT_EQ(statuses, c.statuses);
    EXPECT_EQ(p.meta->klv_pack->size, c.statuses.size());
    release(p);
  }
}

std::string basicTable(int entries) {
  // The entries lie on the frames 0, 1, 2 and so on, all with the same UMID, so a caller must make
  // the clip longer than the number of entries it asks for.
  std::string t = "\t<BodyUmidBasicChangeTable>\n";
  for (int i = 0; i < entries; ++i) {
    t += "\t\t<BodyUmidBasicChange frameCount=\"" + std::to_string(i) + "\" value=\"" + kUmid +
         "\" status=\"start\"/>\n";
  }
  return t + "\t</BodyUmidBasicChangeTable>\n";
}

TEST_F(NrtParseTest, EntryLimitKeepsTheFirstEntries) {
  // The table needs more memory than the usual arena is set up for here. The reset discards the
  // earlier state, so the version call from SetUp has to be repeated.
  resetArena(metalib_testing::kArenaCapacity);
  metaSetPrsCmpVer();
  std::string text = document(basicTable(11101));
  // The clip is made 20000 frames long so that all 11101 entries lie inside it and only their
  // number breaks a rule. The second replace finds the LTC end entry and not the basic entry on
  // frame 99, because the LTC table comes first in the text.
  text.replace(text.find("<Duration value=\"100\"/>"), 23, "<Duration value=\"20000\"/>");
  text.replace(text.find("frameCount=\"99\""), 15, "frameCount=\"19999\"");
  Parsed p = parse(text);
  EXPECT_EQ(p.result, -30004);
  EXPECT_EQ(p.err.err_no, 7);
  ASSERT_NE(p.meta, nullptr);
  ASSERT_NE(p.meta->umid_basic, nullptr);
  // The entries 0 to 11099 stay and only the one on frame 11100 is cut, so the table remains
  // usable despite the finding.
  EXPECT_EQ(p.meta->umid_basic->size, 11100u);
  EXPECT_EQ(static_cast<_NrtBasicChange*>(p.meta->umid_basic->last)->frameCount, 11099u);
}

TEST_F(NrtParseTest, WhenWhereWhoTablesNeedAValidBasicTable) {
  const std::string when =
      "\t<BodyUmidWhenChangeTable>\n\t\t<BodyUmidWhenChange frameCount=\"0\" status=\"irregular\"/>\n"
      "\t</BodyUmidWhenChangeTable>\n";
  {
    // With a valid basic table the when table is accepted. Its entry is irregular and has no value
    // in the document; the record then holds eight bytes of FF in its place.
    Parsed p = parse(document(basicTable(1) + when));
    ASSERT_EQ(p.result, 0) << p.err.err_no;
    ASSERT_NE(p.meta->umid_when, nullptr);
    const unsigned char ff[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(static_cast<_NrtWhenChange*>(p.meta->umid_when->change)->value, ff, 8), 0);
  }
  std::string badBasic = basicTable(1);
  // One digit is missing, so the only basic entry is invalid and its table is dropped. The when
  // table is correct in itself but cannot stand without the basic table and goes as well.
  badBasic.replace(badBasic.find(kUmid), 64, std::string(kUmid, 63));
  Parsed p = parse(document(badBasic + when));
  // The entry's 33 stays the kept finding: the 7 of the dropped tables does not replace it.
  EXPECT_EQ(p.result, -30004);
  EXPECT_EQ(p.err.err_no, 33);
  ASSERT_NE(p.meta, nullptr);
  EXPECT_EQ(p.meta->umid_basic, nullptr);
  EXPECT_EQ(p.meta->umid_when, nullptr);
}

// ---- formats and lists ----

TEST_F(NrtParseTest, AudioPortsBeyondEightAreCutToEight) {
  // Nine ports with a count of nine agree with each other, so the surplus is cut to eight and the
  // format is kept. The same ports with a count of four contradict it, and the whole format is
  // dropped with finding 7.
  std::string ports;
  for (int i = 0; i < 9; ++i) ports += "\t\t<AudioRecPort port=\"SDI\" audioCodec=\"LPCM24\" trackDst=\"CH1\"/>\n";
  Parsed nine = parse(document("\t<AudioFormat numOfChannel=\"9\">\n" + ports + "\t</AudioFormat>\n"));
  EXPECT_EQ(nine.err.err_no, 246);
  ASSERT_NE(nine.meta, nullptr);
  ASSERT_NE(nine.meta->audio, nullptr);
  EXPECT_EQ(nine.meta->audio->num_achannel, 8u);
  // Index 7 is the last port kept; the codec LPCM24 is stored as 3.
  EXPECT_EQ(nine.meta->audio->port[7].codec, 3);

  Parsed mismatch = parse(document("\t<AudioFormat numOfChannel=\"4\">\n" + ports + "\t</AudioFormat>\n"));
  EXPECT_EQ(mismatch.err.err_no, 7);
  ASSERT_NE(mismatch.meta, nullptr);
  EXPECT_EQ(mismatch.meta->audio, nullptr);
}

TEST_F(NrtParseTest, VideoFormatAttributes) {
  // Covers the optional parts of a video format in one document. Both the angle with 16 characters
  // and the pixel count 65535 are taken over in full; 65536 is refused in
  // ElementRulesKeepDropAndLimit.
  Parsed p = parse(document(
      "\t<VideoFormat>\n"
      "\t\t<VideoRecPort port=\"MXF\" trackDst=\"CH3;CH4\" angle=\"0123456789abcdef\"/>\n"
      "\t\t<VideoFrame videoCodec=\"AVC100CBG_1920_1080_H422IP@L41\" formatFps=\"59.94i\" captureFps=\"59.94i\" "
      "recFps=\"variable\"/>\n"
      "\t\t<VideoLayout pixel=\"65535\" numOfVerticalLine=\"1080\" aspectRatio=\"16:9\">\n"
      "\t\t\t<PullDownSetting pullDownKind=\"2-3\" aFramePhase=\"12-1\"/>\n"
      "\t\t</VideoLayout>\n"
      "\t</VideoFormat>\n"));
  ASSERT_NE(p.meta, nullptr);
  _NrtVideoFormat* v = p.meta->video;
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(metaLLGetSize(&v->rec_port), 1);
  auto* port = static_cast<_NrtVideoRecPort*>(metaLLGet(&v->rec_port, 0));
  EXPECT_EQ(port->port, 10);
  EXPECT_EQ(port->track_dst, 11);
  EXPECT_STREQ(port->angle, "0123456789abcdef");
  ASSERT_NE(v->frame.capture_fps, nullptr);
  // A rate is split into its number, kept as text, and its scan letter, so "59.94i" gives "59.94"
  // and scan 1. The recording rate "variable" has no number: its pointer stays null and only the
  // kind, 2, tells that the attribute was present.
  EXPECT_STREQ(v->frame.capture_fps->value, "59.94");
  EXPECT_EQ(v->frame.capture_fps->scan, 1);
  EXPECT_EQ(v->frame.rec_fps, nullptr);
  EXPECT_EQ(v->frame.rec_fps_kind, 2u);
  EXPECT_EQ(v->frame.format_fps, 3);
  ASSERT_NE(v->layout, nullptr);
  EXPECT_EQ(v->layout->pixel, 65535);
  ASSERT_NE(v->layout->pd_setting, nullptr);
  EXPECT_STREQ(v->layout->pd_setting->a_frame_phase, "12-1");
}

TEST_F(NrtParseTest, AcquisitionGroupLosesItsRejectedItem) {
  // The item has no value and is rejected. That leaves the group empty, and an empty group leaves
  // nothing in the acquisition record, so the removal goes up through all three levels.
  Parsed p = parse(document(
      "\t<AcquisitionRecord>\n\t\t<Group name=\"g\">\n\t\t\t<Item name=\"i\"/>\n\t\t</Group>\n"
      "\t</AcquisitionRecord>\n"));
  EXPECT_EQ(p.err.err_no, 4);
  ASSERT_NE(p.meta, nullptr);
  EXPECT_EQ(p.meta->acquisition_record, nullptr);
}

// ---- colour correction ----

std::string cdl(const std::string& sop, const std::string& sat = "") {
  // Wraps the nodes in one correction of one collection. The namespace is declared on the
  // collection itself as the default, so the nodes inside need no prefix.
  return "\t<ExtendedContents>\n\t\t<ColorCorrectionCollection xmlns=\"urn:ASC:CDL:v1.01\">\n"
         "\t\t\t<ColorCorrection id=\"cc1\">\n" +
         sop + sat + "\t\t\t</ColorCorrection>\n\t\t</ColorCorrectionCollection>\n\t</ExtendedContents>\n";
}

std::string sopNode(const std::string& slope) {
  // Just the slope varies; offset and power are fixed to valid values, so a finding can come only
  // from the slope.
  return "\t\t\t\t<SOPNode><Slope>" + slope + "</Slope><Offset>0 0 0</Offset><Power>1 1 1</Power></SOPNode>\n";
}

_CdlColorCorrection* firstCorrection(_NrtMeta* m) {
  // Each level can be missing after a finding, so every step is checked and null is returned
  // instead of following an absent pointer.
  if (m == nullptr || m->ext_contents == nullptr) return nullptr;
  auto* ext = static_cast<_NrtExtXml*>(metaLLGet(m->ext_contents, 0));
  if (ext == nullptr || ext->collection == nullptr) return nullptr;
  return static_cast<_CdlColorCorrection*>(metaLLGet(&ext->collection->correction, 0));
}

TEST_F(NrtParseTest, ColorCorrectionReadsTheNumbersWithTheirDigits) {
  // The blanks around the slope and behind the saturation must be ignored. The number of digits
  // after the point is kept next to each value: 0.9 gives 1, a plain 1 gives 0 and 1.25 gives 2.
  Parsed p = parse(document(cdl(sopNode(" 0.9 1 1.25 "), "\t\t\t\t<ASC_SAT><Saturation>0.85 </Saturation></ASC_SAT>\n")));
  ASSERT_EQ(p.result, 0) << p.err.err_no << " line " << p.err.line;
  _CdlColorCorrection* cc = firstCorrection(p.meta);
  ASSERT_NE(cc, nullptr);
  EXPECT_STREQ(cc->id, "cc1");
  auto* sop = static_cast<_CdlSopNode*>(metaLLGet(&cc->sop_node, 0));
  ASSERT_NE(sop, nullptr);
  // The name used in the document is remembered: SOPNode is stored as 1 here and ASC_SAT as 2
  // further down.
  EXPECT_EQ(sop->is_alias, 1);
  EXPECT_FLOAT_EQ(sop->slope[0].value, 0.9f);
  EXPECT_EQ(sop->slope[0].decimals, 1u);
  EXPECT_EQ(sop->slope[1].decimals, 0u);
  EXPECT_FLOAT_EQ(sop->slope[2].value, 1.25f);
  EXPECT_EQ(sop->slope[2].decimals, 2u);
  auto* sat = static_cast<_CdlSatNode*>(metaLLGet(&cc->sat_node, 0));
  ASSERT_NE(sat, nullptr);
  EXPECT_EQ(sat->is_alias, 2);
  EXPECT_FLOAT_EQ(sat->saturation.value, 0.85f);
  EXPECT_EQ(sat->saturation.decimals, 2u);
}

TEST_F(NrtParseTest, BadSlopeRemovesTheNodeAndItsCorrection) {
  // "1." has a point without a digit behind it, which is not accepted in a triple, so the whole
  // node is invalid.
  Parsed p = parse(document(cdl(sopNode("1. 1.0 1.0"))));
  EXPECT_EQ(p.result, -30004);
  EXPECT_EQ(p.err.err_no, 33);
  ASSERT_NE(p.meta, nullptr);
  // The correction lost its only node and the collection its only correction.
  EXPECT_EQ(p.meta->ext_contents, nullptr);
}

// Calls the two scanners directly and needs no arena, because they only fill the values handed to
// them.
TEST(NrtCdlNumbers, TriplesAndSaturations) {
  struct Triple {
    const char* text;
    int kind;  // 0 slope, 1 offset, 2 power
    bool ok;
    float values[3];
    unsigned digits[3];
  };
  // The kind decides the range: -1 is accepted as an offset but not as a slope, and 0 is refused
  // for the power. Exactly three numbers are required, each with digits on both sides of its
  // point. Any failure sets all three values to -1 and their digits to 0, even when the first two
  // were readable, as in "1 1 -".
  const Triple triples[] = {
      {"1.0 1.0 1.0", 0, true, {1.0f, 1.0f, 1.0f}, {1, 1, 1}},
      {"0.9 1 1.25", 0, true, {0.9f, 1.0f, 1.25f}, {1, 0, 2}},
      {"  2 3 4  ", 0, true, {2.0f, 3.0f, 4.0f}, {0, 0, 0}},
      {"-1 1 1", 1, true, {-1.0f, 1.0f, 1.0f}, {0, 0, 0}},
      {"1.0 1.0", 0, false, {-1.0f, -1.0f, -1.0f}, {0, 0, 0}},
      {"1.0 1.0 1.0 1.0", 0, false, {-1.0f, -1.0f, -1.0f}, {0, 0, 0}},
      {"1. 1.0 1.0", 0, false, {-1.0f, -1.0f, -1.0f}, {0, 0, 0}},
      {".5 1 1", 0, false, {-1.0f, -1.0f, -1.0f}, {0, 0, 0}},
      {"-1 1 1", 0, false, {-1.0f, -1.0f, -1.0f}, {0, 0, 0}},
      {"0 1 1", 2, false, {-1.0f, -1.0f, -1.0f}, {0, 0, 0}},
      {"1 1 -", 1, false, {-1.0f, -1.0f, -1.0f}, {0, 0, 0}},
  };
  for (const Triple& t : triples) {
    SCOPED_TRACE(t.text);
    _CdlFloat triple[3] = {};
    bool outOfRange = false;
    // The text is passed with its length, as the scanner takes a range of characters and not just
    // a terminated string.
    EXPECT_EQ(nrtreader::scanCdlTriple(triple, t.kind, t.text, static_cast<unsigned>(std::strlen(t.text)), &outOfRange),
              t.ok);
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(triple[i].value, t.values[i]);
      EXPECT_EQ(triple[i].decimals, t.digits[i]);
    }
  }
  struct Sat {
    const char* text;
    bool ok;
    float value;
    unsigned digits;
  };
  // The rules differ from those of a triple: "1." is accepted here with no decimals. A missing
  // leading digit, a second point, a second number and a negative value are refused and leave -1.
  const Sat sats[] = {{"1", true, 1.0f, 0},     {"1.", true, 1.0f, 0},     {"0.85 ", true, 0.85f, 2},
                      {"-1", false, -1.0f, 0},  {".5", false, -1.0f, 0},   {"1.2.3", false, -1.0f, 0},
                      {"1 2", false, -1.0f, 0}};
  for (const Sat& s : sats) {
    SCOPED_TRACE(s.text);
    _CdlFloat sat{};
    EXPECT_EQ(nrtreader::scanCdlSaturation(&sat, s.text, static_cast<unsigned>(std::strlen(s.text))), s.ok);
    EXPECT_FLOAT_EQ(sat.value, s.value);
    EXPECT_EQ(sat.decimals, s.digits);
  }
}

TEST_F(NrtParseTest, ColorCorrectionValuesIgnoreACommaDecimalLocale) {
  const char* chosen = nullptr;
  // Tries several names because the installed locales and their spelling differ between systems;
  // setlocale returns null for one that is absent. Under such a locale the standard C conversion
  // functions would stop at the point and read "0.5" as 0.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8", "ru_RU.UTF-8"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) {
      chosen = name;
      break;
    }
  }
  if (chosen == nullptr) GTEST_SKIP() << "no comma-decimal locale installed";
  Parsed p = parse(document(cdl(sopNode("0.5 1.25 2.75"))));
  // The locale belongs to the whole process. It is set back before the first ASSERT, which could
  // leave the function early and let the comma locale reach the tests that follow.
  std::setlocale(LC_ALL, "C");
  ASSERT_EQ(p.result, 0) << p.err.err_no;
  auto* sop = static_cast<_CdlSopNode*>(metaLLGet(&firstCorrection(p.meta)->sop_node, 0));
  EXPECT_FLOAT_EQ(sop->slope[0].value, 0.5f);
  EXPECT_FLOAT_EQ(sop->slope[1].value, 1.25f);
  EXPECT_FLOAT_EQ(sop->slope[2].value, 2.75f);
}

// ---- the entry point ----

TEST_F(NrtParseTest, BusyWorkBufferLeavesEverythingUntouched) {
  // Takes the shared work buffer as a running parse would. The call below must then give up with
  // -30003 before it touches any of its outputs.
  ASSERT_EQ(xmlEntryWorkBuf(), 0);
  const std::string text = document("");
  // The three different numbers and the locator set below are markers: if the refused call reset
  // the finding or the handle, at least one of them would change. The locator is only compared,
  // never followed.
  _NrtErrInfo err{11, 22, 33};
  _XmlParserHandler handle{};
  handle.locator = reinterpret_cast<Locator*>(&err);
  _NrtMeta* meta = nullptr;
  EXPECT_EQ(nrtParseNrtMeta(text.data(), static_cast<int>(text.size()), &meta, kLimit, &handle, &err), -30003);
  EXPECT_EQ(err.line, 11);
  EXPECT_EQ(err.err_no, 22);
  EXPECT_EQ(err.reserved, 33);
  EXPECT_EQ(handle.locator, reinterpret_cast<Locator*>(&err));
  EXPECT_EQ(meta, nullptr);
  // Without this release every later parse would find the buffer busy; the final parse confirms
  // that it is free again.
  EXPECT_EQ(xmlReleaseWorkBuf(), 0);
  // Released, the next parse runs.
  EXPECT_EQ(parse(text).result, 0);
}

TEST_F(NrtParseTest, BadArguments) {
  const std::string text = document("");
  _NrtErrInfo err{};
  _XmlParserHandler handle{};
  _NrtMeta* meta = nullptr;
  const int n = static_cast<int>(text.size());
  // Each call has exactly one bad argument and is otherwise complete, so the code -30002 can be
  // traced to that argument. A limit of -1 counts as one too.
  EXPECT_EQ(nrtParseNrtMeta(nullptr, n, &meta, kLimit, &handle, &err), -30002);
  EXPECT_EQ(nrtParseNrtMeta(text.data(), n, nullptr, kLimit, &handle, &err), -30002);
  EXPECT_EQ(nrtParseNrtMeta(text.data(), n, &meta, -1, &handle, &err), -30002);
  EXPECT_EQ(nrtParseNrtMeta(text.data(), n, &meta, kLimit, nullptr, &err), -30002);
  EXPECT_EQ(nrtParseNrtMeta(text.data(), n, &meta, kLimit, &handle, nullptr), -30002);
}

// Element rules: what is kept, dropped or limited, and the finding that is kept.
TEST_F(NrtParseTest, ElementRulesKeepDropAndLimit) {
  auto repeat = [](const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
  };
  // These pieces are valid on their own, so a case that combines them with one deviation gets its
  // finding from that deviation.
  const std::string element = "<Element hardware=\"h\" software=\"s\"/>";
  const std::string port = "<VideoRecPort port=\"SDTI\"/>";
  const std::string frame = "<VideoFrame videoCodec=\"AVC100CBG_1920_1080_H422IP@L41\" formatFps=\"50i\"/>";
  const std::string layout =
      "<tamo:Camera><tamo:CameraLayout pixel=\"1920\" numOfVerticalLine=\"1080\" blackSetUpLevel=\"0\"";
  struct Case {
    const char* name;
    std::string body;
    int result;
    int err;
    // May be empty for cases where the result and the finding say enough; the loop tests for that
    // before calling it.
    std::function<void(const _NrtMeta*)> check;
  };
  // Three outcomes recur. A value outside its form or range gives -30004 with 33, a missing
  // required attribute -30004 with 4, and too many entries or unknown names of ports give -30005
  // with 246 while the rest is kept. Several rows are pairs around a limit: 16 characters of eye
  // pass and 17 do not, key frame 99 passes and 100 does not, and a description of 2047 bytes
  // passes here while 2048 fails in the first results table.
  const std::vector<Case> cases = {
      {"33 elements keep 32", "<Device manufacturer=\"m\" modelName=\"n\" serialNo=\"s\">" + repeat(element, 33) +
                                  "</Device>",
       -30005, 246,
       [](const _NrtMeta* m) {
         // The list is counted by walking it, so the result shows what is really chained and not a
         // stored number.
         int n = 0;
         for (const _NrtElement* e = m->device->element; e != nullptr; e = e->next) ++n;
         EXPECT_EQ(n, 32);
       }},
      {"element with only hardware is dropped",
       "<Camera modelName=\"c\"><Element hardware=\"h\"/>" + element + "</Camera>", -30004, 4,
       [](const _NrtMeta* m) {
         ASSERT_NE(m->camera, nullptr);
         ASSERT_NE(m->camera->element, nullptr);
         // The element with only one attribute came first and is gone; the complete one is now the
         // head and has no successor.
         EXPECT_EQ(m->camera->element->next, nullptr);
       }},
      {"third video port", "<VideoFormat>" + repeat(port, 3) + frame + "</VideoFormat>", -30005, 246,
       [](const _NrtMeta* m) { EXPECT_EQ(metaLLGetSize(&m->video->rec_port), 2); }},
      {"video format without a frame", "<VideoFormat>" + port + "</VideoFormat>", -30004, 7,
       [](const _NrtMeta* m) { EXPECT_EQ(m->video, nullptr); }},
      {"unknown video port", "<VideoFormat><VideoRecPort port=\"HDMI\"/>" + frame + "</VideoFormat>", -30005, 246,
       nullptr},
      {"port without port leaves no entry", "<VideoFormat><VideoRecPort angle=\"a\"/>" + frame + "</VideoFormat>",
       -30004, 4, [](const _NrtMeta* m) { EXPECT_EQ(metaLLGetSize(&m->video->rec_port), 0); }},
      {"129th item", "<AcquisitionRecord><Group name=\"a\">" + repeat("<Item name=\"i\" value=\"v\"/>", 100) +
                         "</Group><Group name=\"b\">" + repeat("<Item name=\"i\" value=\"v\"/>", 29) +
                         "</Group></AcquisitionRecord>",
       -30005, 246,
       [](const _NrtMeta* m) {
         // The limit counts items over all groups together: 100 in the first and 29 in the second
         // make 129, so the second group loses one and keeps 28. The cast is needed because
         // metaLLGet takes a pointer to a non-const list.
         auto* b = static_cast<_NrtGroup*>(metaLLGet(const_cast<_MetaLinkedList*>(&m->acquisition_record->group), 1));
         ASSERT_NE(b, nullptr);
         EXPECT_EQ(metaLLGetSize(&b->item), 28);
       }},
      {"change table inside the acquisition record",
       "<AcquisitionRecord><Package type=\"t\" name=\"n\"/><ChangeTable><Event/></ChangeTable></AcquisitionRecord>",
       -30004, 5, [](const _NrtMeta* m) { EXPECT_EQ(metaLLGetSize(&m->acquisition_record->package), 1); }},
      {"related file without umid", "<RelevantFiles><RelatedTo file=\"f\"/></RelevantFiles>", -30004, 4,
       [](const _NrtMeta* m) { EXPECT_EQ(metaLLGetSize(m->relevant_files), 0); }},
      {"rel of 17 bytes", "<RelevantFiles><RelatedTo umid=\"" + std::string(kUmid) + "\" rel=\"" +
                              std::string(17, 'r') + "\" fx=\"1\"/></RelevantFiles>",
       -30004, 33, nullptr},
      {"128-byte alias", "<Title usAscii=\"t\"><lib:Alias>" + std::string(128, 'a') + "</lib:Alias></Title>", -30004,
       34, [](const _NrtMeta* m) { EXPECT_STREQ(m->title->alias.lang, ""); }},
      {"title with a byte above 0x7E", "<Title usAscii=\"t\xC3\xA9\"/>", -30004, 33,
       [](const _NrtMeta* m) { EXPECT_EQ(m->title, nullptr); }},
      {"recording mode type in capitals", "<RecordingMode type=\"Normal\" cacheRec=\"true\"/>", -30004, 33,
       [](const _NrtMeta* m) { EXPECT_EQ(m->r_mode, nullptr); }},
      {"audio port UNKNOWN is kept as OTHERS",
       "<AudioFormat numOfChannel=\"4\">" +
           repeat("<AudioRecPort port=\"UNKNOWN\" audioCodec=\"LPCM16\" trackDst=\"CH1\"/>", 4) +
           "</AudioFormat>",
       -30005, 246, [](const _NrtMeta* m) { EXPECT_EQ(m->audio->port[3].rec_port, 9); }},
      {"foreign child of the extended contents", "<ExtendedContents><Foo/></ExtendedContents>", -30005, 246,
       [](const _NrtMeta* m) { EXPECT_EQ(m->ext_contents, nullptr); }},
      {"prefixed collection keeps its prefix",
       "<ExtendedContents><cdl:ColorCorrectionCollection xmlns:cdl=\"urn:ASC:CDL:v1.01\"><cdl:ColorCorrection "
       "id=\"x\"><cdl:SatNode><cdl:Saturation>1</cdl:Saturation></cdl:SatNode></cdl:ColorCorrection>"
       "</cdl:ColorCorrectionCollection></ExtendedContents>",
       0, 0,
       [](const _NrtMeta* m) {
         auto* ext = static_cast<_NrtExtXml*>(metaLLGet(const_cast<_MetaLinkedList*>(m->ext_contents), 0));
         ASSERT_NE(ext, nullptr);
         // The prefix of the source document is kept with the collection, so it is not lost even
         // though elements are matched by their namespace.
         EXPECT_STREQ(ext->prefix, "cdl");
       }},
      {"correction without nodes", cdl(""), -30004, 3,
       [](const _NrtMeta* m) { EXPECT_EQ(m->ext_contents, nullptr); }},
      {"key frame beyond the duration", "<KeyFrame frameCount=\"100\"/>", -30004, 33,
       [](const _NrtMeta* m) { EXPECT_EQ(m->keyframe, nullptr); }},
      {"ubit of 15 digits", "<TypicalUbit value=\"001122334455667\"/>", -30004, 33,
       [](const _NrtMeta* m) { EXPECT_EQ(m->ubit, nullptr); }},
      {"clipBegin with a letter", "<OriginalMaterial umidRef=\"" + std::string(kUmid) + "\" clipBegin=\"12a\"/>",
       -30004, 33, [](const _NrtMeta* m) { EXPECT_EQ(m->original_material->clipBegin, 0xFFFFFFFFu); }},
      {"element name ending in a colon", "<tamo:/>", -30001, 255, nullptr},
      {"unknown attribute", "<Creator name=\"c\" nick=\"n\"/>", -30004, 6,
       [](const _NrtMeta* m) { EXPECT_STREQ(m->creator, "c"); }},
      {"blank key frame", "<KeyFrame frameCount=\" \"/>", -30004, 33,
       [](const _NrtMeta* m) { EXPECT_EQ(m->keyframe, nullptr); }},
      {"key frame 99", "<KeyFrame frameCount=\"99\"/>", 0, 0,
       [](const _NrtMeta* m) {
         ASSERT_NE(m->keyframe, nullptr);
         EXPECT_EQ(*m->keyframe, 99u);
       }},
      {"eye of 16", "<Stereoscopic3D eye=\"" + std::string(16, 'e') + "\"/>", 0, 0,
       [](const _NrtMeta* m) { ASSERT_NE(m->stereoscopic3d, nullptr); }},
      {"eye of 17", "<Stereoscopic3D eye=\"" + std::string(17, 'e') + "\"/>", -30004, 33,
       [](const _NrtMeta* m) { EXPECT_EQ(m->stereoscopic3d, nullptr); }},
      {"empty eye", "<Stereoscopic3D eye=\"\"/>", -30004, 33,
       [](const _NrtMeta* m) { EXPECT_EQ(m->stereoscopic3d, nullptr); }},
      {"zero clipBegin", "<OriginalMaterial umidRef=\"" + std::string(kUmid) + "\" clipBegin=\"000\"/>", 0, 0,
       [](const _NrtMeta* m) { EXPECT_EQ(m->original_material->clipBegin, 0u); }},
      {"blank clipBegin", "<OriginalMaterial umidRef=\"" + std::string(kUmid) + "\" clipBegin=\" \"/>", -30004, 33,
       [](const _NrtMeta* m) { EXPECT_EQ(m->original_material->clipBegin, 0xFFFFFFFFu); }},
      {"undeclared prefix", "<Creator name=\"c\" foo:nick=\"n\"/>", -30005, 246, nullptr},
      {"description of 2047", "<Description>" + std::string(2047, 'd') + "</Description>", 0, 0,
       [](const _NrtMeta* m) { ASSERT_NE(m->desc, nullptr); }},
      {"device serial of 64", "<Device manufacturer=\"m\" modelName=\"n\" serialNo=\"" + std::string(64, 's') + "\"/>",
       -30004, 33, [](const _NrtMeta* m) { EXPECT_EQ(m->device, nullptr); }},
      {"camera serial of 64", "<Camera modelName=\"n\" serialNo=\"" + std::string(64, 's') + "\"/>", -30004, 33,
       [](const _NrtMeta* m) {
         // The same 64-byte serial number that removes a whole device leaves the camera in place
         // with an empty serial, so the two elements must not be given one common rule.
         ASSERT_NE(m->camera, nullptr);
         EXPECT_STREQ(m->camera->serialno, "");
       }},
      {"lenz of 17", layout + "/><tamo:Lenz value=\"" + std::string(17, 'l') + "\"/></tamo:Camera>", -30004, 33,
       [](const _NrtMeta* m) { ASSERT_NE(m->tamo_camera, nullptr); }},
      {"bad image reversal",
       "<tamo:Camera><tamo:CameraLayout ImageRev=\"yes\" pixel=\"1\" numOfVerticalLine=\"1\" "
       "blackSetUpLevel=\"1\"/></tamo:Camera>",
       -30004, 33, [](const _NrtMeta* m) { EXPECT_EQ(m->tamo_camera, nullptr); }},
      {"gps of 32", "<tamo:Gps ref=\"" + std::string(32, 'g') + "\"/>", -30004, 33,
       [](const _NrtMeta* m) { EXPECT_EQ(m->gps_path, nullptr); }},
      {"package file of 64",
       "<AcquisitionRecord><Package type=\"t\" name=\"n\" file=\"" + std::string(64, 'f') + "\"/></AcquisitionRecord>",
       -30004, 33, [](const _NrtMeta* m) { EXPECT_EQ(metaLLGetSize(&m->acquisition_record->package), 1); }},
      {"related file with a long f name",
       "<RelevantFiles><RelatedTo umid=\"" + std::string(kUmid) + "\" files=\"1\" relx=\"2\"/></RelevantFiles>", 0, 0,
       nullptr},
      {"capture rate 1234p",
       "<VideoFormat><VideoFrame videoCodec=\"AVC100CBG_1920_1080_H422IP@L41\" formatFps=\"50i\" "
       "captureFps=\"1234p\"/></VideoFormat>",
       -30004, 33, [](const _NrtMeta* m) { EXPECT_EQ(m->video->frame.capture_fps, nullptr); }},
      {"layout pixel 65536",
       "<VideoFormat>" + frame + "<VideoLayout pixel=\"65536\" numOfVerticalLine=\"1\"/></VideoFormat>", -30004, 33,
       nullptr},
      {"phase 12-10",
       "<VideoFormat>" + frame +
           "<VideoLayout pixel=\"1\" numOfVerticalLine=\"1\"><PullDownSetting "
           "pullDownKind=\"2-3\" aFramePhase=\"12-10\"/></VideoLayout></VideoFormat>",
       -30004, 33, nullptr},
      {"sub-stream clipBegin 15a",
       "<VideoFormat>" + frame +
           "</VideoFormat><SubStream codec=\"AVC100CBG_1920_1080_H422IP@L41\" clipBegin=\"15a\"/>",
       -30004, 33, nullptr},
      {"video format with a namespace", "<VideoFormat xmlns:x=\"u\">" + frame + "</VideoFormat>", -30004, 4,
       [](const _NrtMeta* m) { EXPECT_EQ(m->video, nullptr); }},
      {"correction id of 256",
       "<ExtendedContents><ColorCorrectionCollection xmlns=\"urn:ASC:CDL:v1.01\"><ColorCorrection id=\"" +
           std::string(256, 'i') +
           "\"><SatNode><Saturation>1</Saturation></SatNode></ColorCorrection></ColorCorrectionCollection></"
           "ExtendedContents>",
       -30004, 33, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The body goes behind the complete standard elements, which is why the duration of 100
    // applies to every case.
    Parsed p = parse(document("\t" + c.body + "\n"));
    EXPECT_EQ(p.result, c.result);
    EXPECT_EQ(p.err.err_no, c.err) << "line " << p.err.line;
    // A result such as that of the name ending in a colon comes without a record, so the check
    // must not run then.
    if (c.check && p.meta != nullptr) c.check(p.meta);
    release(p);
  }
}

// Namespaces, the order of the root's children and the table rules that end or keep a parse.
TEST_F(NrtParseTest, NamespacesOrderAndTableRules) {
  const std::string ver200 = "urn:schemas-merid:nonRealTimeMeta:ver.2.00";
  const std::string ver220 = "urn:schemas-merid:nonRealTimeMeta:ver.2.20";
  // The text is taken by value, so each case changes its own copy, and only the first occurrence
  // is replaced. If the piece is not found, replace throws, so a case cannot silently run on an
  // unchanged document.
  auto swap = [](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  // The writer's form with every NRT element under the prefix nrt and no default namespace.
  std::string prefixed = document("\t<Creator name=\"c\"/>\n");
  // Puts the prefix behind each "<" or "</", so "<Duration" becomes "<nrt:Duration" and
  // "</LtcChangeTable" becomes "</nrt:LtcChangeTable". The XML declaration is left out by its
  // question mark. This works only because the document has no element with another prefix.
  for (size_t at = prefixed.find('<'); at != std::string::npos; at = prefixed.find('<', at + 1)) {
    const size_t name = prefixed[at + 1] == '/' ? at + 2 : at + 1;
    if (prefixed[name] != '?') prefixed.insert(name, "nrt:");
  }
  // Turns the default namespace into the one for the prefix. The other declarations on the root
  // have a colon after xmlns and do not match.
  prefixed = swap(prefixed, "xmlns=", "xmlns:nrt=");
  const std::string ports = "<AudioRecPort port=\"AES-EBU\" audioCodec=\"LPCM24\" trackDst=\"CH1\"/>";
  std::string eightPorts;
  for (int i = 0; i < 8; ++i) eightPorts += ports;
  const std::string frame = "<VideoFrame videoCodec=\"AVC100CBG_1920_1080_H422IP@L41\" formatFps=\"50i\"/>";
  struct Case {
    const char* name;
    std::string text;
    int result;
    int err;
    bool record;
    std::function<void(const _NrtMeta*)> check;
  };
  // Most LTC errors end the parse without a record; in a newer version they give -30006 with 245
  // in place of -30001 with 33, and only the bad halfStep still keeps a record there. Version
  // texts may have one or two decimals, so 2.1 reads as 210, and three are refused. In the
  // one-frame clip the last frame is 0, so a single end entry is enough. The attribute on the
  // table element is inserted at position 16, directly behind the name of the tag.
  const std::vector<Case> cases = {
      {"three decimals in the version", document("", ver200 + "0"), -30001, 9, false, nullptr},
      {"a tail behind the version", document("", ver200 + "x"), -30001, 9, false, nullptr},
      {"a version without its point", document("", "urn:schemas-merid:nonRealTimeMeta:ver.2"), -30001, 9, false,
       nullptr},
      {"one decimal reads as tenths", document("", "urn:schemas-merid:nonRealTimeMeta:ver.2.1"), 0, 0, true,
       [](const _NrtMeta* m) { EXPECT_EQ(nrtGetVersionNumber(m), 210); }},
      {"library namespace version", swap(document(""), "lib:ver.2.00", "lib:ver.1.40"), 0, 0, true,
       [](const _NrtMeta* m) { EXPECT_EQ(nrtGetLibVersionNumber(m), 140); }},
      {"prefixed elements and no default namespace", prefixed, 0, 0, true,
       [](const _NrtMeta* m) { EXPECT_STREQ(m->creator, "c"); }},
      {"versioned maker extension",
       swap(document("\t<tamo:Camera><tamo:CameraLayout pixel=\"1920\" numOfVerticalLine=\"1080\" blackSetUpLevel=\"0\"/></tamo:Camera>\n"),
            "nrtExtention:2003\"", "nrtExtention:2003:ver.1.00\""),
       0, 0, true, [](const _NrtMeta* m) { EXPECT_NE(m->tamo_camera, nullptr); }},
      {"colour correction namespace with one decimal",
       document(swap(cdl(sopNode("1 1 1")), "urn:ASC:CDL:v1.01", "urn:ASC:CDL:v1.1")), -30005, 18, true,
       [](const _NrtMeta* m) { EXPECT_EQ(m->ext_contents, nullptr); }},
      {"prefix bound to an unknown namespace", document("\t<x:Foo xmlns:x=\"urn:x\"><Bar/></x:Foo>\n"), -30005, 18, true,
       nullptr},
      {"LTC table before Duration",
       swap(document(""), "\t<Duration value=\"100\"/>\n", ""), -30001, 33, false, nullptr},
      {"two LTC entries on one frame", swap(document(""), "frameCount=\"99\"", "frameCount=\"0\""), -30001, 33, false,
       nullptr},
      {"one-frame clip with its end entry only",
       swap(swap(document(""), "<Duration value=\"100\"/>", "<Duration value=\"1\"/>"),
            "\t\t<LtcChange frameCount=\"0\" value=\"00000001\" status=\"increment\"/>\n\t\t<LtcChange frameCount=\"99\"",
            "\t\t<LtcChange frameCount=\"0\""),
       0, 0, true, [](const _NrtMeta* m) { EXPECT_EQ(m->ltc_table.size, 1u); }},
      {"time-code base 29", swap(document(""), "tcFps=\"30\"", "tcFps=\"29\""), -30001, 33, false, nullptr},
      {"time-code base 29 in a newer version", swap(document("", ver220), "tcFps=\"30\"", "tcFps=\"29\""), -30006, 245, false,
       nullptr},
      {"halfStep maybe", swap(document(""), "halfStep=\"false\"", "halfStep=\"maybe\""), -30001, 33, false, nullptr},
      {"halfStep maybe in a newer version", swap(document("", ver220), "halfStep=\"false\"", "halfStep=\"maybe\""),
       -30006, 245, true, [](const _NrtMeta* m) { EXPECT_EQ(m->ltc_table.size, 2u); }},
      {"eight ports for four channels", document("\t<AudioFormat numOfChannel=\"4\">" + eightPorts + "</AudioFormat>\n"),
       -30004, 7, true, [](const _NrtMeta* m) { EXPECT_EQ(m->audio, nullptr); }},
      {"video frame without its codec", document("\t<VideoFormat><VideoFrame formatFps=\"50i\"/></VideoFormat>\n"),
       -30004, 4, true, [](const _NrtMeta* m) { EXPECT_EQ(m->video, nullptr); }},
      {"two video formats",
       document("\t<VideoFormat>" + frame + "</VideoFormat>\n\t<VideoFormat><Foo/></VideoFormat>\n"), -30004, 7, true,
       [](const _NrtMeta* m) { EXPECT_NE(m->video, nullptr); }},
      {"recording mode without cacheRec", document("\t<RecordingMode type=\"normal\"/>\n"), -30004, 4, true,
       [](const _NrtMeta* m) { EXPECT_EQ(m->r_mode, nullptr); }},
      {"KLV packet name with a tail", document(klvTable("\t\t<KlvPacketX frameCount=\"1\" status=\"none\"/>\n")),
       -30004, 5, true, nullptr},
      {"LTC value of seven digits", swap(document(""), "value=\"00000001\"", "value=\"0000001\""), -30001, 33, false,
       nullptr},
      {"LTC value of seven digits in a newer version",
       swap(document("", ver220), "value=\"00000001\"", "value=\"0000001\""), -30006, 245, false, nullptr},
      {"LTC frameCount with a letter", swap(document(""), "frameCount=\"0\"", "frameCount=\"0a\""), -30001, 33,
       false, nullptr},
      {"LTC frameCount of 2^31", swap(document(""), "frameCount=\"0\"", "frameCount=\"2147483648\""), -30001, 33,
       false, nullptr},
      {"LTC status unknown", swap(document(""), "status=\"increment\"", "status=\"bogus\""), -30001, 33, false,
       nullptr},
      {"LTC status unknown in a newer version", swap(document("", ver220), "status=\"increment\"", "status=\"bogus\""),
       -30006, 245, false, nullptr},
      {"LTC entry without its value", swap(document(""), " value=\"00000001\"", ""), -30001, 4, false, nullptr},
      {"second basic table after an invalid entry",
       document(swap(basicTable(1), kUmid, std::string(kUmid, 63)) +
                swap(basicTable(1), "frameCount=\"0\"", "frameCount=\"5\"") +
                "\t<BodyUmidWhenChangeTable><BodyUmidWhenChange frameCount=\"0\" status=\"irregular\"/>"
                "</BodyUmidWhenChangeTable>\n"),
       -30004, 33, true, [](const _NrtMeta* m) {
         // The second table is valid in itself, yet it does not repair the first: after an invalid
         // entry the basic table stays absent, and the when table goes with it.
         EXPECT_EQ(m->umid_basic, nullptr);
         EXPECT_EQ(m->umid_when, nullptr);
       }},
      {"second when table after an invalid entry",
       document(basicTable(1) +
                "\t<BodyUmidWhenChangeTable><BodyUmidWhenChange frameCount=\"0\" status=\"bogus\"/>"
                "</BodyUmidWhenChangeTable>\n\t<BodyUmidWhenChangeTable><BodyUmidWhenChange frameCount=\"5\" "
                "status=\"irregular\"/></BodyUmidWhenChangeTable>\n"),
       -30004, 33, true, [](const _NrtMeta* m) {
         // The same rule for the when table. Its failure does not reach back to the basic table it
         // depends on, which stays in the record.
         EXPECT_NE(m->umid_basic, nullptr);
         EXPECT_EQ(m->umid_when, nullptr);
       }},
      {"LTC value of seven digits without a status",
       swap(document(""), "value=\"00000001\" status=\"increment\"", "value=\"0000001\""), -30001, 33, false,
       nullptr},
      {"second LTC table after an invalid entry",
       swap(swap(document("\t<LtcChangeTable tcFps=\"30\"><LtcChange frameCount=\"99\" value=\"09030001\" "
                          "status=\"end\"/></LtcChangeTable>\n"),
                 "\t\t<LtcChange frameCount=\"99\" value=\"09030001\" status=\"end\"/>\n", ""),
            "status=\"increment\"", "status=\"bogus\""),
       -30001, 33, false, nullptr},
      {"basic entry none without a value",
       document("\t<BodyUmidBasicChangeTable><BodyUmidBasicChange frameCount=\"0\" status=\"none\"/>"
                "</BodyUmidBasicChangeTable>\n"),
       0, 0, true, [](const _NrtMeta* m) {
         // An entry with status none may leave out its value and is then stored as 32 zero bytes.
         ASSERT_NE(m->umid_basic, nullptr);
         const unsigned char zero[32] = {};
         EXPECT_EQ(std::memcmp(static_cast<_NrtBasicChange*>(m->umid_basic->change)->value, zero, 32), 0);
       }},
      {"basic entries out of order",
       document("\t<BodyUmidBasicChangeTable><BodyUmidBasicChange frameCount=\"5\" status=\"none\"/>"
                "<BodyUmidBasicChange frameCount=\"5\" status=\"none\"/></BodyUmidBasicChangeTable>\n"),
       -30004, 33, true, [](const _NrtMeta* m) { EXPECT_EQ(m->umid_basic, nullptr); }},
      {"KLV key of 31 digits",
       document(klvTable(swap(klvPacket(1, "spot", "0141"), "0A02000000\"", "0A0200000\"") + klvPacket(2, "spot", "0141"))),
       -30004, 33, true, [](const _NrtMeta* m) { EXPECT_EQ(m->klv_pack->size, 1u); }},
      {"KLV value of 237 bytes", document(klvTable(klvPacket(1, "spot", ("81ED" + std::string(474, '4')).c_str()))),
       -30004, 33, true, [](const _NrtMeta* m) { EXPECT_EQ(m->klv_pack, nullptr); }},
      {"KLV packet before the previous one's frame",
       document(klvTable(klvPacket(3, "spot", "0141") + klvPacket(2, "spot", "0141"))), -30004, 33, true,
       [](const _NrtMeta* m) { EXPECT_EQ(m->klv_pack->size, 1u); }},
      {"attribute on a table element", document(klvTable(klvPacket(1, "spot", "0141")).replace(16, 0, " foo=\"1\"")),
       -30004, 6, true, [](const _NrtMeta* m) { EXPECT_EQ(m->klv_pack->size, 1u); }},
      {"KLV packet name in other case", document(klvTable("\t\t<klvPacket frameCount=\"1\" status=\"none\"/>\n")),
       -30004, 5, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p = parse(c.text);
    EXPECT_EQ(p.result, c.result);
    EXPECT_EQ(p.err.err_no, c.err) << "line " << p.err.line;
    // Fatal, because a wrong presence would make the checks below meaningless. A record is
    // expected for findings that keep a document and none for those that end the parse.
    ASSERT_EQ(p.meta != nullptr, c.record);
    if (c.check && p.meta != nullptr) c.check(p.meta);
    release(p);
  }
}

// ---- reading what the writer writes ----

TEST_F(NrtParseTest, WrittenDocumentsReadBackToTheSameText) {
  struct Case {
    int32_t nrtVersion;
    int32_t libVersion;
    const char* golden;
  };
  // Each text is written again with the same pair of versions it was made for, since the versions
  // decide the form of the output; the third pair shows that the main and the library version may
  // differ.
  const Case cases[] = {{200, 200, nrt_testing::kGolden200},
                        {140, 140, nrt_testing::kGolden140},
                        {139, 130, nrt_testing::kGolden139}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nrtVersion);
    const std::string golden = c.golden;
    Parsed p = parse(golden);
    ASSERT_EQ(p.result, 0) << p.err.err_no << " line " << p.err.line;
    // One byte more than the expected text, for the terminating zero that the comparison below
    // relies on. The comparison is by whole text, so a lost value, another order or a changed
    // number of decimals would all show.
    std::vector<char> buffer(golden.size() + 1);
    int32_t written = 0;
    ASSERT_EQ(nrtSrlzNrtMetaWithVersion(buffer.data(), static_cast<int32_t>(buffer.size()), p.meta, &written,
                                        META_FPS_59_94_I, c.nrtVersion, c.libVersion),
              0);
    EXPECT_EQ(std::string(buffer.data()), golden);
    release(p);
  }
}

// ---- hostile input and memory ----

// A document that touches most records.
std::string fullDocument() {
  // Has at least one entry for nearly every optional part, including both length forms of a KLV
  // packet and descriptions in both colour nodes, so that the memory tests below pass through as
  // many allocations as possible. It must stay free of findings: FullDocumentReadsWithoutFinding
  // checks that, and the arena test waits for a result of 0.
  return document(
      "\t<LastUpdate value=\"2026-01-02T03:04:05Z\"/>\n"
      "\t<TypicalUbit value=\"0011223344556677\"/>\n"
      "\t<KeyFrame frameCount=\"10\"/>\n" +
      basicTable(3) +
      "\t<BodyUmidWhoChangeTable>\n\t\t<BodyUmidWhoChange frameCount=\"0\" value=\"00112233445566778899AABB\" "
      "status=\"start\"/>\n\t</BodyUmidWhoChangeTable>\n" +
      klvTable(klvPacket(1, "start", "0141") + klvPacket(2, "spot", "81024142")) +
      "\t<VideoFormat>\n\t\t<VideoRecPort port=\"SDTI\"/>\n"
      "\t\t<VideoFrame videoCodec=\"AVC100CBG_1920_1080_H422IP@L41\" formatFps=\"50i\" captureFps=\"25p\" "
      "recFps=\"25\"/>\n\t\t<VideoLayout pixel=\"1920\" numOfVerticalLine=\"1080\" pixelAspect=\"1:1\">"
      "<PullDownSetting pullDownKind=\"2-2\" aFramePhase=\"00\"/></VideoLayout>\n\t</VideoFormat>\n"
      "\t<AudioFormat numOfChannel=\"2\">\n"
      "\t\t<AudioRecPort port=\"SDI\" audioCodec=\"LPCM24\" trackDst=\"CH1\"/>\n"
      "\t\t<AudioRecPort port=\"SDI\" audioCodec=\"LPCM24\" trackDst=\"CH2\"/>\n\t</AudioFormat>\n"
      "\t<SubStream codec=\"AVC100CBG_1920_1080_H422IP@L41\" clipBegin=\"15\"/>\n"
      "\t<tamo:Camera><tamo:CameraLayout ImageRev=\"false\" pixel=\"1920\" numOfVerticalLine=\"1080\" "
      "blackSetUpLevel=\"7\"/><tamo:Lenz value=\"L\"/><tamo:CamDevice><tamo:CamElement hardware=\"h\" "
      "software=\"s\"/></tamo:CamDevice></tamo:Camera>\n"
      "\t<Device manufacturer=\"m\" modelName=\"n\" serialNo=\"s\"><Element hardware=\"h\" software=\"s\"/></Device>\n"
      "\t<Camera modelName=\"c\"><Element hardware=\"h\" software=\"s\"/></Camera>\n"
      "\t<Lens modelName=\"l\"/>\n"
      "\t<Creator name=\"c\"/>\n"
      "\t<Title usAscii=\"t\"><lib:Alias xml:lang=\"en\">a</lib:Alias></Title>\n"
      "\t<Description>d</Description>\n"
      "\t<tamo:Gps ref=\"g\"/>\n"
      "\t<RecordingMode type=\"normal\" cacheRec=\"false\"/>\n"
      "\t<AcquisitionRecord><Package type=\"t\" name=\"n\" file=\"f\"/><Group name=\"g\"><Item name=\"i\" "
      "value=\"v\"/></Group></AcquisitionRecord>\n"
      "\t<Stereoscopic3D eye=\"left\" pairWith=\"" +
      std::string(kUmid) + "\"/>\n\t<OriginalMaterial umidRef=\"" + kUmid +
      "\" clipBegin=\"12\"/>\n"
      "\t<RelevantFiles><RelatedTo umid=\"" +
      kUmid +
      "\" file=\"f\" rel=\"r\"/></RelevantFiles>\n"
      "\t<PlanningMetadataRef file=\"f\" assignId=\"a\"/>\n"
      "\t<UserDescriptiveMetadata><Meta name=\"n\" content=\"c\"/></UserDescriptiveMetadata>\n" +
      cdl("\t\t\t\t<Description>sop</Description>" + sopNode("1 1 1"),
          "\t\t\t\t<SatNode><Description>sat</Description><Saturation>1</Saturation></SatNode>\n"));
}

TEST_F(NrtParseTest, FullDocumentReadsWithoutFinding) {
  // Confirms that the shared document is valid before the following tests rely on it, and looks at
  // a few of the parts that are dropped easily when something in them is wrong.
  Parsed p = parse(fullDocument());
  EXPECT_EQ(p.result, 0) << p.err.err_no << " line " << p.err.line;
  ASSERT_NE(p.meta, nullptr);
  EXPECT_NE(p.meta->umid_who, nullptr);
  EXPECT_NE(p.meta->tamo_camera, nullptr);
  EXPECT_NE(p.meta->acquisition_record, nullptr);
  EXPECT_NE(p.meta->relevant_files, nullptr);
  EXPECT_NE(firstCorrection(p.meta), nullptr);
}

TEST_F(NrtParseTest, SmallArenaGivesOutOfMemoryAndNoRecord) {
  const std::string text = fullDocument();
  // The data pool starts 131072 bytes into the arena; grow it until the parse succeeds.
  bool succeeded = false;
  // Growing by 16 bytes at a time moves the point of failure step by step through the parse, so
  // the cleanup is tried after many different allocations. The upper bound of 1 MiB only stops the
  // loop if no size is ever enough, which the last check then reports.
  for (std::size_t size = 131072; size <= (1u << 20) && !succeeded; size += 16) {
    resetArena(size);
    metaSetPrsCmpVer();
    Parsed p = parse(text);
    // The arena was too small even for the handle, so the reader was not called and there is
    // nothing to check for this size.
    if (p.result == kNoHandle) continue;
    if (p.result == 0) {
      succeeded = true;
      release(p);
      continue;
    }
    SCOPED_TRACE(size);
    // Lack of memory must always be reported as such and never as a finding with a partial record.
    // The count of 0 shows that everything allocated before the failure was given back.
    ASSERT_EQ(p.result, -30003) << p.err.err_no;
    ASSERT_EQ(p.meta, nullptr);
    ASSERT_EQ(xmlGetMemoryUsed(), 0) << "the failed parse left data-pool blocks behind";
  }
  EXPECT_TRUE(succeeded);
}

TEST_F(NrtParseTest, TruncationsAndByteFlipsEndInAResult) {
  const std::string text = fullDocument();
  // The count before any parse. After each release it must be reached again, so a leak is reported
  // at the cut or round that caused it and does not add up unnoticed.
  const int64_t baseline = xmlGetMemoryUsed();
  // Cuts every 7 bytes and so ends the text inside names, values and tags alike, starting with an
  // empty input. The result itself is left open, because what matters is that the parse returns
  // and gives its memory back.
  for (std::size_t cut = 0; cut < text.size(); cut += 7) {
    Parsed p = parse(text.substr(0, cut));
    release(p);
    ASSERT_EQ(xmlGetMemoryUsed(), baseline) << "cut at " << cut;
  }
  // The fixed seed makes every run flip the same bits, so a failing round can be repeated from its
  // number.
  std::mt19937 random(1234);
  for (int round = 0; round < 300; ++round) {
    std::string flipped = text;
    for (int k = 0; k < 3; ++k) {
      // Each step changes one bit of one byte, up to three per round, since a later flip may hit
      // the same bit and undo an earlier one. Most of the document stays intact, so the damage can
      // be met deep inside the parse as well as at its start.
      flipped[random() % flipped.size()] ^= static_cast<char>(1u << (random() % 8));
    }
    Parsed p = parse(flipped);
    release(p);
    ASSERT_EQ(xmlGetMemoryUsed(), baseline) << "round " << round;
  }
}

}  // namespace
