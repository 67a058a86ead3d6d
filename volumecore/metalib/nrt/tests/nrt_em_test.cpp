// Essence-mark kinds and names, the shot-mark name table, counts, index and queries of the KLV
// packet table, and internal marks of the ring buffer.
#include <memory>
#include <string>

#include "metalib/xmllib_debuglog.h"
#include "nrt_arith_fixture.h"

namespace nrt_testing {
namespace {

using NrtEmTest = NrtArithTest;

// Builds a value as the marks store it: length byte, text, two zero bytes, so "Take" gives 1 + 4 +
// 2 = 7 bytes. The length byte counts the text alone, and texts must stay below 256 bytes.
std::vector<unsigned char> lengthValue(const std::string &text) {
  std::vector<unsigned char> lv(1, static_cast<unsigned char>(text.size()));
  lv.insert(lv.end(), text.begin(), text.end());
  lv.resize(lv.size() + 2, 0);
  return lv;
}

TEST_F(NrtEmTest, KindIndices) {
  // The lowest set bit decides: 0x180 gives 7 and 0x80000001 gives 0. Bits up to 17 map to their
  // own number, the top bit alone to 18 and zero to 19, while 0x40000 has no index.
  const std::pair<uint32_t, int32_t> indices[] = {{0x180, 7}, {0x40000, -1}, {0x80000000u, 18}, {0, 19},
                                                  {0x20000, 17}, {0x1, 0},    {0x80000001u, 0}};
  for (const auto &i : indices) EXPECT_EQ(i.second, nrtCalEmArrayArg(i.first)) << std::hex << i.first;
  // Shot marks are the ten single bits 0x80 to 0x10000, numbered 0 to 9. Neighbouring bits and
  // combinations such as 0x81 are refused.
  const std::pair<uint32_t, int32_t> shots[] = {{0x80, 0}, {0x10000, 9}, {0x40, -1}, {0x20000, -1}, {0x81, -1}};
  for (const auto &s : shots) EXPECT_EQ(s.second, nrtConvertEmKindToIndex(s.first)) << std::hex << s.first;
}

TEST_F(NrtEmTest, KindOfANameFollowsTheCurrentShotMarkNames) {
  struct Case {
    std::string text;
    uint32_t kind;
  };
  // A built-in name may be followed by a space or a zero byte and more text, but not by another
  // character directly. The explicit length of 11 keeps the part after the embedded zero in the
  // string.
  const Case defaults[] = {
      {"_RecStart", META_EM_REC_START},       {"_Flash", META_EM_FLASH},
      {"_Cut", META_EM_CUT},                  {"_ShotMark1", META_EM_SHOT_MARK1},
      {"_ShotMark0", META_EM_SHOT_MARK0},     {"_ShotMark1 take 2", META_EM_SHOT_MARK1},
      {"_Flash extra", META_EM_FLASH},        {std::string("_Flash\0junk", 11), META_EM_FLASH},
      {"_FlashX", META_EM_OTHER},             {"_Fla", META_EM_OTHER},
      {"Scene", META_EM_OTHER},
  };
  for (const Case &c : defaults) EXPECT_EQ(c.kind, nrtGetEnumValue(lengthValue(c.text).data())) << c.text;
  // The first byte is a long-form length, in which 0x81 announces one more length byte. Only the
  // short form is read, so the kind is 0 and not even OTHER.
  const unsigned char long_form[] = {0x81, 0x06, '_', 'F', 'l', 'a', 's', 'h'};
  EXPECT_EQ(0u, nrtGetEnumValue(long_form));
  EXPECT_EQ(0u, nrtGetEnumValue(nullptr));

  ASSERT_EQ(0, nrtSetInputEmInfo(META_EM_SHOT_MARK1, "Scene"));
  // After a rename the default text no longer stands for the mark, and a chosen name must match in
  // full: a suffix that _ShotMark1 tolerates makes "Scene 2" an OTHER.
  const Case renamed[] = {{"Scene", META_EM_SHOT_MARK1}, {"Scene 2", META_EM_OTHER}, {"_ShotMark1", META_EM_OTHER}};
  for (const Case &c : renamed) EXPECT_EQ(c.kind, nrtGetEnumValue(lengthValue(c.text).data())) << c.text;
  EXPECT_STREQ("Scene", nrtGetInputEmName(META_EM_SHOT_MARK1));
  EXPECT_EQ(nullptr, nrtGetInputEmName(META_EM_FLASH));
}

TEST_F(NrtEmTest, ShotMarkNamesAreCheckedAndStored) {
  // Each of these characters takes three bytes in UTF-8 but two in UTF-16, so 16 of them are
  // exactly 32 bytes in the stored form.
  std::string kana16;
  for (int i = 0; i < 16; ++i) kana16 += "\xe3\x81\x82";
  struct Case {
    uint32_t kind;
    const char *name;
    int32_t result;
    uint32_t stored_length;  // length byte after the call
    bool utf16;
  };
  const std::string a32(32, 'a');
  const std::string a33(33, 'a');
  const std::string kana17 = kana16 + "\xe3\x81\x82";
  // The limit is 32 stored bytes: 33 letters or 17 two-byte characters (34) are too long. Names
  // that begin like a built-in one are refused. After a refusal the length is still 10, that of
  // _ShotMark1. The UTF-16 name has to come last, because the checks after the loop look at what
  // it left behind.
  const Case cases[] = {
      {META_EM_SHOT_MARK1, "_Flash2", -30002, 10, false},
      {META_EM_SHOT_MARK1, "_ShotMark5x", -30002, 10, false},
      {META_EM_SHOT_MARK1, a33.c_str(), -30002, 10, false},
      {META_EM_SHOT_MARK1, kana17.c_str(), -30002, 10, false},
      {META_EM_SHOT_MARK1, "\xff\xfe", -30001, 10, false},
      {META_EM_SHOT_MARK1, "", 0, 10, false},
      {META_EM_SHOT_MARK1, nullptr, -30002, 10, false},
      {META_EM_FLASH, "x", -30002, 10, false},
      {META_EM_SHOT_MARK1, a32.c_str(), 0, 32, false},
      {META_EM_SHOT_MARK1, kana16.c_str(), 0, 32, true},
  };
  for (const Case &c : cases) {
    nrtInitInputEmInfo();
    EXPECT_EQ(c.result, nrtSetInputEmInfo(c.kind, c.name)) << (c.name ? c.name : "null");
    const _NrtInputEmInfo &info = _nrt_input_em_info[0];
    EXPECT_EQ(c.stored_length, info.len_value[0]) << (c.name ? c.name : "null");
    // Byte 13 of the key tells the two text forms apart: 0 for ASCII, 1 for UTF-16.
    EXPECT_EQ(c.utf16 ? 1 : 0, info.key[13]) << (c.name ? c.name : "null");
    // The query is made for a shot mark, so the case with the flash kind asks about shot mark 1,
    // whose entry must be untouched.
    EXPECT_EQ(c.utf16 ? 0 : 1, nrtCheckIsAsciiString(c.kind == META_EM_FLASH ? META_EM_SHOT_MARK1 : c.kind));
  }
  EXPECT_EQ(16, _nrt_input_em_info[0].char_count);
  EXPECT_EQ(kana16, _nrt_input_em_info[0].utf8_string);

  // New marks carry the name in force when they are written.
  ASSERT_EQ(0, nrtSetInputEmInfo(META_EM_SHOT_MARK2, "Take"));
  _NrtMeta *nrt = record(100, 25);
  // Starts as a NONE at frame 0, so the checks below show that status, frame, key and value are
  // all overwritten.
  _NrtKlvChange *entry = addKlv(nrt, 0, NRT_KLV_NONE);
  ASSERT_EQ(0, nrtSetNewEmInfo(nrt, entry, META_EM_SHOT_MARK2, 7));
  EXPECT_EQ(lengthValue("Take"), std::vector<unsigned char>(entry->len_val, entry->len_val + 7));
  EXPECT_EQ(7u, entry->frameCount);
  EXPECT_EQ(NRT_KLV_SPOT, entry->status);
  EXPECT_EQ(1, nrtCheckKlvKey(entry->key));
  EXPECT_EQ(1, nrtGetEmNum(nrt, META_EM_SHOT_MARK2));
  // 0x40000 is the bit without an index, so there is no name to write for it.
  EXPECT_EQ(-30001, nrtSetNewEmInfo(nrt, entry, 0x40000, 7));
  EXPECT_EQ(-30001, nrtSetNewEmInfo(nullptr, entry, META_EM_FLASH, 7));
  nrtFreeNrtMeta(nrt);
}

TEST_F(NrtEmTest, Utf8AndUtf16Conversions) {
  const std::string text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";  // a, e acute, euro, an emoji
  // Big-endian units. The emoji lies above U+FFFF and needs the pair D83D DE00, so four characters
  // give five units, followed by a zero unit.
  const unsigned char units[] = {0x00, 0x61, 0x00, 0xe9, 0x20, 0xac, 0xd8, 0x3d, 0xde, 0x00, 0x00, 0x00};
  unsigned char utf16[64] = {};
  ASSERT_EQ(5, nrtConvertUtf8ToUtf16(utf16, text.c_str(), 18));
  EXPECT_EQ(0, std::memcmp(units, utf16, sizeof units));
  char utf8[64] = {};
  // 1 + 2 + 3 + 4 = 10 bytes; the result is in bytes here and in 16-bit units in the other
  // direction.
  ASSERT_EQ(10, nrtConvertUtf16ToUtf8(utf8, units, 49));
  EXPECT_EQ(text, utf8);
  EXPECT_EQ(1, nrtCheckIsUtf16(units));

  // In order: a lone continuation byte, overlong forms of two, three and four bytes, a five-byte
  // lead, a sequence cut short, and a code point above U+10FFFF.
  for (const char *bad : {"\x80", "\xc0\x80", "\xe0\x80\x80", "\xf0\x80\x80\x80", "\xf8\x80", "\xc3", "\xf4\x90\x80\x80"})
    EXPECT_EQ(-1, nrtConvertUtf8ToUtf16(utf16, bad, 18)) << std::hex << static_cast<int>(bad[0] & 0xff);
  const unsigned char lone_low[] = {0xdc, 0x00, 0, 0};
  const unsigned char high_then_a[] = {0xd8, 0x3d, 0x00, 0x61, 0, 0};
  EXPECT_EQ(-1, nrtConvertUtf16ToUtf8(utf8, lone_low, 49));
  EXPECT_EQ(-1, nrtConvertUtf16ToUtf8(utf8, high_then_a, 49));
  EXPECT_EQ(0, nrtCheckIsUtf16(lone_low));

  // Limits: output stops before a character that does not fit; a pair is never split.
  EXPECT_EQ(2, nrtConvertUtf8ToUtf16(utf16, "abc", 3));
  // After the letter one unit is left before the terminator, and the pair needs two, so it is
  // dropped whole.
  EXPECT_EQ(1, nrtConvertUtf8ToUtf16(utf16, "a\xf0\x9f\x98\x80", 3));
  // The second character takes two bytes in UTF-8: 1 + 2 + 1 for the terminator exceeds 3, so only
  // the letter is written.
  EXPECT_EQ(1, nrtConvertUtf16ToUtf8(utf8, units, 3));
  EXPECT_STREQ("a", utf8);
}

// Builds the same marks twice, once counted at the end and once updated after every append, and
// requires both ways to give identical counts and index areas.
TEST_F(NrtEmTest, CountsAndIndexAgreeForRecountAndAppends) {
  resetArena(metalib_testing::kArenaCapacity);
  nrtInitInputEmInfo();
  const uint32_t kinds[] = {META_EM_FLASH, META_EM_SHOT_MARK1, META_EM_OTHER, 0, META_EM_CUT};
  _NrtMeta *recount = record(20000, 25);
  _NrtMeta *append = record(20000, 25);
  ASSERT_EQ(0, nrtAllocChgTable(&append->klv_pack, NRT_CHG_KLV));
  const uint32_t total = NRT_EM_LIMIT_MAX + 5;  // beyond the index: the rest stays in the last area
  for (uint32_t i = 0; i < total; ++i) {
    addKlv(recount, i, NRT_KLV_SPOT, kinds[i % 5]);
    // Has to be read before the append, which makes the new entry the last one.
    auto *prev_last = static_cast<_NrtKlvChange *>(append->klv_pack->last);
    _NrtKlvChange *added = addKlv(append, i, NRT_KLV_SPOT, kinds[i % 5]);
    ASSERT_EQ(0, nrtUpdateNumOfEmInfo(append, prev_last, added));
  }
  ASSERT_EQ(0, nrtSetNumOfEm(recount));
  EXPECT_EQ(total, recount->klv_pack->size);
  EXPECT_EQ(0, std::memcmp(recount->em_count, append->em_count, sizeof recount->em_count));
  for (int32_t k = 0; k < NRT_EM_INDEX_NUM; ++k) {
    ASSERT_NE(nullptr, recount->em_area[k].entry) << k;
    // Every frame carries a mark, so entry number and frame are the same, and area k starts at
    // entry 360 * k.
    EXPECT_EQ(360u * k, recount->em_area[k].entry->frameCount) << k;
    EXPECT_EQ(360u * k, append->em_area[k].entry->frameCount) << k;
    EXPECT_EQ(0, std::memcmp(recount->em_area[k].counts, append->em_area[k].counts, sizeof recount->em_count)) << k;
  }
  // The counts of an area cover the marks before it: with five kinds in turn, 360 / 5 = 72 flashes
  // precede the second area.
  EXPECT_EQ(72, recount->em_area[1].counts[1]) << "flash marks among the first 360";
  EXPECT_EQ(359u, recount->em_area[1].prev->frameCount);
  // Each area also keeps the entry just before its first one, here 359 before 360.
  EXPECT_EQ(2161, nrtGetEmNum(recount, META_EM_FLASH));
  EXPECT_EQ(2 * 2161, nrtGetEmNum(recount, META_EM_OTHER | META_EM_CUT));
  // Thirty areas of 360 cover 10800 marks; the five extra ones stay in the last area, number 29.
  EXPECT_EQ(29, nrtGetEmAreaIndexByFrame(recount, total));
  EXPECT_EQ(1, nrtGetEmAreaIndexByFrame(recount, 719));
  EXPECT_EQ(-30002, nrtUpdateNumOfEmInfo(nullptr, nullptr, nullptr));
  EXPECT_EQ(-1, nrtCountEmNum(nullptr, 1));
  nrtFreeNrtMeta(recount);
  nrtFreeNrtMeta(append);
}

TEST_F(NrtEmTest, QueriesAcrossIndexAreas) {
  _NrtMeta *nrt = record(2000, 25);
  for (uint32_t i = 0; i < 1000; ++i) {
    // Marks lie on even frames, so the two shot marks are at 10 and 1800 and the cut at 1900; the
    // other 1000 - 3 = 997 are flashes. With 360 entries to an area, the two shot marks are in
    // different areas.
    const uint32_t kind = i == 5 || i == 900 ? META_EM_SHOT_MARK1 : i == 950 ? META_EM_CUT : META_EM_FLASH;
    addKlv(nrt, 2 * i, NRT_KLV_SPOT, kind);
  }
  ASSERT_EQ(0, nrtSetNumOfEm(nrt));
  EXPECT_EQ(997, nrtGetEmNum(nrt, META_EM_FLASH));

  struct Search {
    bool next;
    uint32_t kind;
    uint32_t frame;
    int64_t found;  // frame of the mark, -1 none
  };
  // Both searches exclude the starting frame: the next cut after 1900 is none, and so is the shot
  // mark before 10. From 1799 backwards the search passes the area borders down to frame 10.
  // Finding nothing still returns 0, so callers must look at the pointer.
  const Search searches[] = {
      {true, META_EM_SHOT_MARK1, 20, 1800},  {true, META_EM_CUT, 1899, 1900},   {true, META_EM_CUT, 1900, -1},
      {true, META_EM_FLASH, 1998, -1},       {false, META_EM_SHOT_MARK1, 1799, 10}, {false, META_EM_SHOT_MARK1, 1801, 1800},
      {false, META_EM_SHOT_MARK1, 10, -1},   {false, META_EM_CUT, 1999, 1900},  {false, META_EM_FLASH, 0, -1},
  };
  for (const Search &s : searches) {
    _NrtKlvChange *found = nullptr;
    EXPECT_EQ(0, s.next ? nrtSearchNextKlvByFrame(nrt, s.kind, s.frame, &found)
                        : nrtSearchPreKlvByFrame(nrt, s.kind, s.frame, &found));
    EXPECT_EQ(s.found, found ? static_cast<int64_t>(found->frameCount) : -1) << s.next << " " << s.frame;
  }
  _NrtKlvChange *mark = nrtGetObjectiveEm(nrt, META_EM_SHOT_MARK1, 2);
  ASSERT_NE(nullptr, mark);
  EXPECT_EQ(1800u, mark->frameCount);
  // Counting starts at 1. The shot mark at position 5 is skipped, so the 500th flash is at
  // position 500, frame 1000.
  mark = nrtGetObjectiveEm(nrt, META_EM_FLASH, 500);
  ASSERT_NE(nullptr, mark);
  EXPECT_EQ(1000u, mark->frameCount);
  EXPECT_EQ(nullptr, nrtGetObjectiveEm(nrt, META_EM_SHOT_MARK1, 3));

  // Frames 0 to 19 hold ten marks, and the one at 10 is a shot mark, which leaves nine.
  EXPECT_EQ(9, nrtGetEmNumArea(nrt, 0, 19, META_EM_FLASH));
  EXPECT_EQ(2, nrtGetEmNumArea(nrt, 0, 1999, META_EM_SHOT_MARK1));
  EXPECT_EQ(-2, nrtGetEmNumArea(nrt, 0, 2000, META_EM_FLASH));
  EXPECT_EQ(-2, nrtGetEmNumArea(nrt, 10, 9, META_EM_FLASH));
  EXPECT_EQ(1, nrtGetEmExist(nrt, META_EM_SHOT_MARK1, 1800));
  EXPECT_EQ(0, nrtGetEmExist(nrt, META_EM_SHOT_MARK1, 1802));
  EXPECT_EQ(-1, nrtGetEmExist(nrt, META_EM_SHOT_MARK1, 2000));

  _NrtKlvChange *before = nullptr;
  _NrtKlvChange *after = nullptr;
  ASSERT_EQ(0, nrtSrchKlvUpper(nrt, 1001, &before, &after));
  EXPECT_EQ(1000u, before->frameCount);
  EXPECT_EQ(1002u, after->frameCount);
  // No entry follows the last mark at 1998, so the call fails, yet the entry before is still
  // delivered.
  EXPECT_EQ(-30001, nrtSrchKlvUpper(nrt, 1999, &before, &after));
  EXPECT_EQ(1998u, before->frameCount);

  _NrtMeta *bare = record(10, 25);
  _NrtKlvChange *found = nullptr;
  EXPECT_EQ(-30303, nrtSearchNextKlvByFrame(bare, META_EM_FLASH, 0, &found));
  EXPECT_EQ(-30303, nrtSearchPreKlvByFrame(bare, META_EM_FLASH, 0, &found));
  EXPECT_EQ(-30001, nrtSrchKlvUpper(bare, 0, &before, &after));
  EXPECT_EQ(0, nrtGetEmNumArea(bare, 0, 9, META_EM_FLASH));
  nrtFreeNrtMeta(bare);
  nrtFreeNrtMeta(nrt);
}

TEST_F(NrtEmTest, KindsOfParsedMarks) {
  struct Case {
    const char *name;
    int32_t key_end;  // 0 ASCII, 1 UTF-16, 2 not an essence-mark key
    std::vector<unsigned char> len_val;
    uint32_t kind;
  };
  // Text that is well formed but unknown gives OTHER, while a key or value that cannot be an
  // essence mark gives 0. The limit of 32 bytes applies here as well, 0x01 is not printable, and
  // 0xDC00 is a low surrogate without its partner.
  const Case cases[] = {
      {"ASCII flash", 0, lengthValue("_Flash"), META_EM_FLASH},
      {"UTF-16 text", 1, {4, 0x00, 0x53, 0x00, 0x7a, 0, 0}, META_EM_OTHER},
      {"foreign key", 2, lengthValue("_Flash"), 0},
      {"too long", 0, lengthValue(std::string(33, 'a')), 0},
      {"not printable", 0, {2, 'a', 0x01, 0, 0}, 0},
      {"bad UTF-16", 1, {2, 0xdc, 0x00, 0, 0}, 0},
      {"no value", 0, {}, 0},
  };
  _NrtMeta *nrt = record(100, 25);
  uint32_t frame = 0;
  for (const Case &c : cases) {
    _NrtKlvChange *e = addKlv(nrt, frame++, NRT_KLV_SPOT);
    // Cleared so that the kind found later can only come from the key and the value.
    e->em_kind = 0;
    nrtCreateKeyValue(e->key, c.key_end);
    if (c.key_end == 2) e->key[13] = 7;
    // The entry owns its value, so the default one is freed and the replacement comes from the
    // same pool, to be released with the record.
    xmlMemFree(e->len_val);
    e->len_val = nullptr;
    if (!c.len_val.empty()) {
      e->len_val = static_cast<unsigned char *>(xmlMemAlloc(c.len_val.size()));
      std::memcpy(e->len_val, c.len_val.data(), c.len_val.size());
    }
  }
  ASSERT_EQ(0, nrtSetEmKind(nrt));
  const _NrtKlvChange *e = static_cast<_NrtKlvChange *>(nrt->klv_pack->change);
  for (const Case &c : cases) {
    EXPECT_EQ(c.kind, e->em_kind) << c.name;
    e = e->next;
  }
  EXPECT_EQ(1, nrt->em_count[1]);
  // Five entries ended with kind 0, and none of them is counted under OTHER.
  EXPECT_EQ(1, nrt->em_count[NRT_EM_OTHER_INDEX]);
  EXPECT_EQ(-30002, nrtSetEmKind(nullptr));
  nrtFreeNrtMeta(nrt);
}

TEST_F(NrtEmTest, InternalMarksFillFreeRingBufferEntries) {
  auto page = std::make_unique<_NrtRingBuffPage>();
  // An entry counts as taken once the length byte after its 16-byte key is not zero.
  auto occupy = [&](int i) { page->entry[i].frame_info.klv[16] = 1; };
  auto kindAt = [&](int i) {
    return nrtCheckKlvKey(page->entry[i].frame_info.klv) == 1 ? nrtGetEnumValue(page->entry[i].frame_info.klv + 16) : 0u;
  };
  std::memset(page.get(), 0, sizeof *page);
  occupy(0);
  occupy(2);
  // Two marks are requested by a taken entry, so they go to the next free ones: flash to 1 and,
  // past the taken 2, shot mark to 3. Entry 4 is free and keeps its own cut.
  page->entry[0].em_request = META_EM_FLASH | META_EM_SHOT_MARK1;
  page->entry[4].em_request = META_EM_CUT;
  ASSERT_EQ(0, nrtMergeIntExtEMforRB(5, page.get()));
  EXPECT_EQ(META_EM_FLASH, kindAt(1));
  EXPECT_EQ(META_EM_SHOT_MARK1, kindAt(3));
  EXPECT_EQ(META_EM_CUT, kindAt(4));
  EXPECT_EQ(0u, page->entry[0].em_request);
  EXPECT_EQ(0u, page->entry[4].em_request);

  // The nearest free entry before the requesting one.
  std::memset(page.get(), 0, sizeof *page);
  occupy(1);
  occupy(2);
  // Nothing is free from entry 1 onwards, so the search turns back and uses entry 0.
  page->entry[1].em_request = META_EM_GAIN_CHANGE;
  ASSERT_EQ(0, nrtMergeIntExtEMforRB(3, page.get()));
  EXPECT_EQ(META_EM_GAIN_CHANGE, kindAt(0));

  // A full page drops every request; only a lost shot mark 1 or 2 is reported.
  struct Full {
    uint32_t request;
    int32_t result;
  };
  for (const Full &f : {Full{META_EM_FLASH, 0}, Full{META_EM_SHOT_MARK2 | META_EM_FLASH, -30203}}) {
    std::memset(page.get(), 0, sizeof *page);
    for (int i = 0; i < 3; ++i) occupy(i);
    page->entry[1].em_request = f.request;
    EXPECT_EQ(f.result, nrtMergeIntExtEMforRB(3, page.get()));
    // The request is cleared even when its mark is lost, so it cannot come up again, and the value
    // already in the entry stays as it was.
    EXPECT_EQ(0u, page->entry[1].em_request);
    EXPECT_EQ(1, page->entry[1].frame_info.klv[16]);
  }
  EXPECT_EQ(-30002, nrtMergeIntExtEMforRB(61, page.get()));
  EXPECT_EQ(0, nrtMergeIntExtEMforRB(0, page.get()));
}

std::string monitored;
// The hook is a bare function without a context argument, so it collects its text in the global
// string. A single call's output is cut at 511 characters.
int monitor(const char *format, va_list args) {
  char line[512];
  std::vsnprintf(line, sizeof line, format, args);
  monitored += line;
  return 0;
}

// The dumps read no byte beyond the values they are given.
TEST_F(NrtEmTest, DebugDumps) {
  monitored.clear();
  metacSetDbgMonWriteFunc(monitor);
  xmlSetDebugLevel(3);
  ASSERT_EQ(0, nrtSetInputEmInfo(META_EM_SHOT_MARK3, "\xe3\x81\x82"));
  nrtPrintNrtInputEmInfoTbl(2);
  // 127 characters follow the length byte and fill the buffer to its end without a terminator, so
  // the dump must go by the length alone.
  std::vector<unsigned char> lv(128, 'v');
  lv[0] = 127;
  nrtPrintLenValue(lv.data());
  const unsigned char three[3] = {1, 'a', 'b'};
  nrtPrintBinaryValue(three, 3, "three");
  // Level and hook are put back before the checks, so no later output reaches the collecting
  // string.
  xmlSetDebugLevel(0);
  metacSetDbgMonWriteFunc(nullptr);
  // 0x200 is the bit of shot mark 3, counted up from 0x80 for shot mark 1.
  EXPECT_NE(std::string::npos, monitored.find("em_kind    : 0x00000200"));
  EXPECT_NE(std::string::npos, monitored.find("\xe3\x81\x82"));
  EXPECT_NE(std::string::npos, monitored.find("<< three >>"));
  // The array has three bytes; the closing 00 is added by the dump. The text form leaves out the
  // length byte and shows ab.
  EXPECT_NE(std::string::npos, monitored.find("binary      : 01 61 62 00"));
  EXPECT_NE(std::string::npos, monitored.find("printf      : ab"));
}

}  // namespace
}  // namespace nrt_testing
