// The SMIL reader: time values, attributes, structure rules, result mapping and hostile input.
#include <chrono>

#include "smi_fixture.h"

namespace {

using namespace smitest;
using idxtest::umidText;

// Feeds small XML texts to the edit-list reader and checks the return code, the error number and
// the item table together. The fixture's parseSmi replaces table_ on each call, so a test can loop
// over many documents and look at the items through item(n). A result of -30001 or -30003 goes
// with a null table, while -30004, -30005 and -30006 report a problem but still hand over a table.
// The cases run from single time values over attributes and nesting to documents that are huge or
// cut short.
class SmiParseTest : public SmiArenaTest {};

TEST_F(SmiParseTest, MinimalEditListGivesOneWholeSourceItem) {
  ASSERT_EQ(parseSmi(smiDoc(smiRef(1))), 0) << smiErr_.errorno;
  _SmiEditItem *it = item(0);
  ASSERT_NE(it, nullptr);
  EXPECT_EQ(it->next, nullptr);
  // A ref without track attributes stands for the whole source: one component bit of its own and
  // every output channel fed by the source channel of the same number.
  EXPECT_EQ(it->component, 0x8000u);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(it->audiomap[k], k + 1);
  // 00:00:10:00 at 30 frames a second is 10 * 30 = 300 frames, and as clipBegin is 0 the duration
  // is the same.
  EXPECT_EQ(it->clip_end.frame, 300u);
  EXPECT_EQ(it->duration, 300u);
  EXPECT_EQ(it->begin.type, 4);
  EXPECT_EQ(table_->umid[0], 0x06);
  // The document UMID has 64 hex digits, thus 32 bytes: the label starts with 06 and the filling
  // of A digits ends in 0xAA.
  EXPECT_EQ(table_->umid[31], 0xAA);
  EXPECT_EQ(table_->type, 0);
}

// Checks the conversion of clipBegin to frames and the refusal of malformed values. Drop-frame
// skips two numbers in each minute not divisible by ten, so 00:10:00:00 is 18000 - 9 * 2 = 17982,
// and 00:01:00:00 does not exist. Also refused are hour 24, frame 25 at 25 frames a second, a
// semicolon before the frames and a character after them.
TEST_F(SmiParseTest, TimeValues) {
  struct Case {
    const char *value;
    int32_t result;
    uint32_t frame;
  } cases[] = {
      {"smpte-30-drop=00:10:00:00", 0, 17982},
      {"smpte-30-drop=00:01:00:00", -30001, 0},
      {"smpte-25=00:00:01:00", 0, 25},
      {"smpte-24=24:00:00:00", -30001, 0},
      {"smpte-25=00:00:00:25", -30001, 0},
      {"smpte-30=00:00:01;00", -30001, 0},
      {"smpte-30=00:00:01:00x", -30001, 0},
  };
  for (const Case &c : cases) {
    const std::string value = c.value;
    // The prefix keeps the equals sign. Using it for clipEnd and begin too keeps one time type
    // within the item, and 23:00:00:00 lies after the valid begins, so only the value under test
    // can fail.
    const std::string prefix = value.substr(0, value.find('=') + 1);
    const std::string doc = smiDoc("<ref src=\"" + smiSrc(1) + "\" clipBegin=\"" + value + "\" clipEnd=\"" + prefix +
                                   "23:00:00:00\" begin=\"" + prefix + "00:00:00:00\"/>");
    const int32_t r = parseSmi(doc);
    EXPECT_EQ(r, c.result) << c.value;
    if (r == 0) {
      EXPECT_EQ(item(0)->clip_begin.frame, c.frame) << c.value;
    } else {
      EXPECT_EQ(smiErr_.errorno, 33) << c.value;
      EXPECT_EQ(table_, nullptr);
    }
  }
}

// Pairs each document with its result and error number. The same fault can weigh differently by
// namespace: an unknown attribute gives -30004 under ver.2.00 but -30006 under ver.2.10. Letter
// case matters in the urn scheme of src, yet not in the hex digits of its label. The last document
// is cut at 150 characters, which falls inside the xmlns value.
TEST_F(SmiParseTest, AttributesAndStructure) {
  struct Case {
    std::string name, doc;
    int32_t result, errorno;
  } cases[] = {
      {"head", smiDoc(smiRef(1), "<head><metadata/></head>"), -30005, 246},
      {"second head", smiDoc(smiRef(1), "<head/><head/>"), -30001, 7},
      {"par in par", smiDoc("<par>" + smiRef(1) + "</par>"), -30004, 2},
      {"clip info", smiDoc(smiRef(1), "", "urn:schemas-merid:edl:ver.2.00:clipInfo"), -30001, 3},
      {"take info", smiDoc(smiRef(1), "", "urn:schemas-merid:edl:ver.2.00:takeInfo"), 0, 0},
      {"clipBegin == clipEnd", smiDoc(smiItem("ref", 1, "00:00:01:00", "00:00:01:00", "00:00:00:00")), -30001, 50},
      {"end beyond span",
       smiDoc(smiItem("ref", 1, "00:00:00:00", "00:00:01:00", "00:00:00:00", " end=\"smpte-30=00:00:02:00\"")),
       -30001, 33},
      {"begin type changes",
       smiDoc(smiRef(1) + "<ref src=\"" + smiSrc(2) +
              "\" clipBegin=\"smpte-25=00:00:00:00\" clipEnd=\"smpte-25=00:00:01:00\" begin=\"smpte-25=00:00:00:00\"/>"),
       -30001, 33},
      {"trackSrc repeated without trackDst",
       smiDoc(smiItem("audio", 1, "00:00:00:00", "00:00:01:00", "00:00:00:00", " trackSrc=\"CH1;CH1\"")), -30001, 33},
      {"trackDst alone", smiDoc(smiItem("audio", 1, "00:00:00:00", "00:00:01:00", "00:00:00:00", " trackDst=\"CH1\"")),
       -30001, 7},
      {"bad track list", smiDoc(smiItem("audio", 1, "00:00:00:00", "00:00:01:00", "00:00:00:00", " trackSrc=\"CH9\"")),
       -30001, 33},
      {"sound level 1000%", smiDoc(smiRef(1, " soundLevel=\"1000%\"")), -30004, 33},
      {"unknown attribute", smiDoc(smiRef(1, " type=\"x\"")), -30004, 6},
      {"newer unknown attribute", smiDoc(smiRef(1, " type=\"x\""), "", "urn:schemas-merid:edl:ver.2.10:editList"),
       -30006, 6},
      {"missing src", smiDoc("<ref clipBegin=\"smpte-30=00:00:00:00\" clipEnd=\"smpte-30=00:00:01:00\" "
                             "begin=\"smpte-30=00:00:00:00\"/>"),
       -30001, 7},
      {"bad src label", smiDoc("<ref src=\"urn:smpte:umid:060A2B34010101050102" + umidText(1) +
                               "\" clipBegin=\"smpte-30=00:00:00:00\" clipEnd=\"smpte-30=00:00:01:00\" "
                               "begin=\"smpte-30=00:00:00:00\"/>"),
       -30001, 33},
      {"src scheme in upper case", smiDoc("<ref src=\"URN:SMPTE:UMID:060A2B34010101050101" + umidText(1) +
                                          "\" clipBegin=\"smpte-30=00:00:00:00\" clipEnd=\"smpte-30=00:00:01:00\" "
                                          "begin=\"smpte-30=00:00:00:00\"/>"),
       -30001, 33},
      {"src label in lower case", smiDoc("<ref src=\"urn:smpte:umid:060a2b34010101050101" + umidText(1) +
                                         "\" clipBegin=\"smpte-30=00:00:00:00\" clipEnd=\"smpte-30=00:00:01:00\" "
                                         "begin=\"smpte-30=00:00:00:00\"/>"),
       0, 0},
      {"no umid", "<smil xmlns=\"urn:schemas-merid:edl:ver.2.00:editList\"><body><par/></body></smil>", -30001, 4},
      {"other root", "<smel xmlns=\"urn:schemas-merid:edl:ver.2.00:editList\"/>", -30001, 3},
      {"text", smiDoc(smiRef(1) + "words"), -30004, 8},
      {"animate", smiDoc("<ref src=\"" + smiSrc(1) +
                         "\" clipBegin=\"smpte-30=00:00:00:00\" clipEnd=\"smpte-30=00:00:01:00\" "
                         "begin=\"smpte-30=00:00:00:00\"><animate/></ref>"),
       -30005, 246},
      {"id on audio", smiDoc(smiItem("audio", 1, "00:00:00:00", "00:00:01:00", "00:00:00:00", " id=\"x\"")), -30005,
       246},
      {"long id", smiDoc(smiRef(1, " id=\"" + std::string(65, 'i') + "\"")), -30004, 33},
      {"second body", "<smil umid=\"" + kDocUmid +
                          "\" xmlns=\"urn:schemas-merid:edl:ver.2.00:editList\"><body><par/></body><body><par/>"
                          "</body></smil>",
       -30001, 7},
      {"not well formed", smiDoc(smiRef(1)).substr(0, 150), -30001, 1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(parseSmi(c.doc), c.result) << c.name;
    EXPECT_EQ(smiErr_.errorno, c.errorno) << c.name;
    // Among these cases only -30001 leaves no table; the milder codes come with one, so a caller
    // can still use the items.
    EXPECT_EQ(table_ == nullptr, c.result == -30001) << c.name;
  }
}

TEST_F(SmiParseTest, TakeInformationSetsTheType) {
  ASSERT_EQ(parseSmi(smiDoc(smiRef(1), "", "urn:schemas-merid:edl:ver.2.00:takeInfo")), 0);
  EXPECT_EQ(table_->type, 2);
}

// Covers items that carry one kind of essence, and shows how track lists become audiomap and
// component.
TEST_F(SmiParseTest, SingleEssenceItems) {
  const std::string doc = smiDoc(
      smiItem("audio", 1, "00:00:00:00", "00:00:01:00", "00:00:00:00",
              " trackSrc=\"CH1;CH1\" trackDst=\"CH3;CH4\" soundLevel=\"-3.5dB\"") +
      smiItem("audio", 2, "00:00:00:00", "00:00:01:00", "00:00:01:00", " trackSrc=\"CH2;CH1\"") +
      smiItem("video", 3, "00:00:00:00", "00:00:01:00", "00:00:02:00", " id=\"v1\" title=\"A &amp; B\"") +
      smiItem("metastream", 4, "00:00:00:00", "00:00:01:00", "00:00:03:00") +
      "<switch><par systemComponent=\"x\"/><ref src=\"" + smiSrc(5) +
      "\" clipBegin=\"smpte-30=00:00:00:00\" clipEnd=\"smpte-30=00:00:01:00\" begin=\"smpte-30=00:00:04:00\" "
      "systemComponent=\"RV-SubStream\"/></switch>");
  ASSERT_EQ(parseSmi(doc), 0) << smiErr_.errorno << " line " << smiErr_.line;
  // The map is indexed by output channel and holds the source channel, 0 for none. CH1;CH1 to
  // CH3;CH4 puts 1 at indexes 2 and 3.
  const uint8_t map0[8] = {0, 0, 1, 1, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(item(0)->audiomap, map0, 8), 0);
  // Component bits name source channels, so CH1 used twice still sets one bit.
  EXPECT_EQ(item(0)->component, 0x1u);
  ASSERT_NE(item(0)->sound_level, nullptr);
  EXPECT_EQ(item(0)->sound_level->type, 2);
  EXPECT_EQ(item(0)->sound_level->integer, -3);
  // The decimal part counts hundredths, hence 50 for the .5 of -3.5dB. The sign stays with the
  // integer part.
  EXPECT_EQ(item(0)->sound_level->decimal, 50);
  // Without trackDst each source channel goes to the output of its own number, so the order
  // CH2;CH1 has no effect on the map.
  const uint8_t map1[8] = {1, 2, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(item(1)->audiomap, map1, 8), 0);
  EXPECT_EQ(item(1)->component, 0x3u);
  EXPECT_EQ(item(2)->component, 0x200u);
  EXPECT_STREQ(item(2)->id, "v1");
  EXPECT_STREQ(item(2)->title, "A & B");
  EXPECT_EQ(item(3)->component, 0x800u);
  // The ref marked RV-SubStream is the fifth item, directly after the metastream: the empty par
  // beside it in the switch adds none.
  EXPECT_EQ(item(4)->component, 0x400u);
}

TEST_F(SmiParseTest, HostileDocuments) {
  std::string refs;
  for (int i = 0; i < 200000; ++i) refs += smiRef(i % 50);
  const int32_t r = parseSmi(smiDoc(refs));
  // Whether this many items fit depends on the arena, so both success and out of memory are
  // accepted. Other codes or a crash are not.
  EXPECT_TRUE(r == 0 || r == -30003) << r;

  // Nested par: 2 and the table, until the parser's work pool runs out.
  for (int depth : {100, 10000}) {
    std::string nested;
    for (int i = 0; i < depth; ++i) nested += "<par>";
    for (int i = 0; i < depth; ++i) nested += "</par>";
    const int32_t rn = parseSmi(smiDoc(nested));
    // A depth of 100 has to reach the structure check; only the deep document may run out of
    // memory first.
    if (depth == 100 || rn != -30003) {
      EXPECT_EQ(rn, -30004) << depth;
      EXPECT_EQ(smiErr_.errorno, 2) << depth;
    } else {
      EXPECT_EQ(smiErr_.errorno, 241);
      EXPECT_EQ(table_, nullptr);
    }
  }

  // A megabyte value outgrows the parser's work pool; a long one that fits is refused as too long.
  EXPECT_EQ(parseSmi(smiDoc(smiRef(1, " alt=\"" + std::string(1 << 20, 'a') + "\""))), -30003);
  EXPECT_EQ(table_, nullptr);
  EXPECT_EQ(parseSmi(smiDoc(smiRef(1, " alt=\"" + std::string(4000, 'a') + "\""))), -30004);
  EXPECT_EQ(smiErr_.errorno, 33);

  const std::string valid = smiDoc(smiRef(1, " soundLevel=\"50%\" id=\"x\"") +
                                   smiItem("audio", 2, "00:00:00:00", "00:00:01:00", "00:00:00:00", " trackSrc=\"CH1\""));
  // Tries each prefix, from the empty text up to the one that lacks just the final bracket. The
  // loop stops there because the document would be complete with that bracket, the newline after
  // it being optional.
  for (size_t n = 0; n <= valid.rfind('>'); ++n) {
    const int32_t rr = parseSmi(valid.substr(0, n));
    EXPECT_EQ(rr, -30001) << n;
    EXPECT_EQ(table_, nullptr) << n;
  }
}

}  // namespace
