// Alias list: writer, look-ups and edits, and the reader against an index read from INDEX.XML.
#include <string>
#include <vector>

#include "disc/alst.h"
#include "idx/idx_edlproc.h"
#include "idx_fixture.h"

namespace {

using namespace idxtest;

// Checks the alias list against a small index of three clips, one edit list and two components,
// parsed afresh for each test. Documents are put together from text helpers, read or written
// through the alst calls, and the outcome is compared as one string from aliases(), which shows
// the aliases and their counters together. Besides the return code and the reported error number,
// the tests care about whether a failed read leaves the index as it was.
const char kKestoId[] = "0123456789ABCDEF0123456789ABCDEF";
// UMID seeds of the fixture index: clips 1-3, edit list 201, components 301 and 302, the clips'
// video 5, sub-stream 7 and the components' audio 1 (the fixture's UMID texts repeat every 16
// seeds, so the clips carry no audio). Seed 16 names nothing of it.
constexpr int kNoSuchUmid = 16;
// Given to the clips' video in SetUp, so that a test can name a UMID that belongs to a material
// and not to a clip.
constexpr int kVideoUmid = 5;

// The id and the UMID seed are separate, so an entry can carry one item's id and another's UMID.
// The value goes in unescaped and must already be valid attribute text.
std::string aliasEntry(const char *attr, char letter, int id, int umidSeed, const std::string &value) {
  return "<alias " + std::string(attr) + "=\"" + idText(letter, id) + "\" umid=\"" + umidText(umidSeed) +
         "\" value=\"" + value + "\"/>";
}
std::string clipAlias(int id, const std::string &value) { return aliasEntry("clipId", 'C', id, id, value); }
// Component UMIDs start at seed 301, so component 2 uses 302.
std::string cmptAlias(int id, const std::string &value) { return aliasEntry("componentId", 'P', id, 300 + id, value); }

// clipTable and editlistTable are written even when empty; componentTable appears only when it has
// entries.
std::string aliasDoc(const std::string &clips, const std::string &edls = "", const std::string &cmpts = "",
                     const std::string &ns = "urn:schemas-merid:aliasList:ver.1.10",
                     const std::string &kesto = kKestoId) {
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<aliasList xmlns=\"" + ns + "\" kestoIdRef=\"" +
                    kesto + "\">\n<clipTable>" + clips + "</clipTable>\n<editlistTable>" + edls + "</editlistTable>";
  if (!cmpts.empty()) doc += "<componentTable>" + cmpts + "</componentTable>";
  return doc + "</aliasList>\n";
}

class AlstTest : public IdxArenaTest {
 protected:
  void SetUp() override {
    IdxArenaTest::SetUp();
    std::string clips;
    std::string video = videoXml();
    // The 44 characters taken out must be the whole UMID text that videoXml() wrote for seed 99.
    // All three clips share the resulting video.
    video.replace(video.find(umidText(99)), 44, umidText(kVideoUmid));
    for (int i = 1; i <= 3; ++i) clips += clipXml(i, 0, "fps=\"59.94i\" dur=\"100\"", video);
    const std::string doc = indexXml(clips, editListXml(1), componentXml(1) + componentXml(2));
    ASSERT_EQ(parse(doc, &index_), 0) << err_.err_no << " line " << err_.line;
  }
  // The reverse of SetUp: the index is freed while the base fixture is still up.
  void TearDown() override {
    idxFreeIndex(index_);
    IdxArenaTest::TearDown();
  }
  int32_t parseAliases(const std::string &doc) {
    // Filling the report with a pattern shows whether the reader really wrote it: an errNo of 0
    // cannot be left over from an earlier call.
    std::memset(&alstErr_, 0x5A, sizeof alstErr_);
    return alstParseAliasList(doc.data(), static_cast<int>(doc.size()), index_, handle_, &alstErr_);
  }
  // Each call also tests the size contract. A null buffer gives the length without the terminator,
  // a buffer of just that length must fail with n set to 0, and one byte more must succeed.
  std::string write() {
    int length = -1;
    EXPECT_EQ(alstSrlzAliasList(nullptr, 0, index_, &length), 0);
    std::string text(static_cast<size_t>(length) + 1, 'x');
    int n = -1;
    EXPECT_EQ(alstSrlzAliasList(text.data(), length, index_, &n), META_OUTOFMEMORY);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(alstSrlzAliasList(text.data(), length + 1, index_, &n), 0);
    text.resize(static_cast<size_t>(n));
    return text;
  }
  // Counts from 1: clip(1) is the head of the table. Past the end it returns null.
  _SmiEditItem *clip(int n) {
    _SmiEditItem *item = index_->ctable.head;
    while (item && --n > 0) item = item->next;
    return item;
  }
  // Clips, then the edit list, then components, each followed by a bar, and the three counters at
  // the end. "||c|e||p|111" means clip 3 is "c", the edit list "e", component 2 "p", with one
  // alias of each kind.
  std::string aliases() {
    std::string s;
    for (_SmiEditItem *c = index_->ctable.head; c; c = c->next) s += std::string(c->clip->alias) + "|";
    for (_IdxEditList *e = index_->etable; e; e = e->next) s += std::string(e->alias) + "|";
    for (_SmiEditItem *c = index_->ptable.head; c; c = c->next) s += std::string(c->clip->alias) + "|";
    return s + std::to_string(index_->clip_alias_num) + std::to_string(index_->edl_alias_num) +
           std::to_string(index_->cmpt_alias_num);
  }
  _IdxIndexFile *index_ = nullptr;
  _AlstErrInfo alstErr_{};
};

TEST_F(AlstTest, WriterForms) {
  // With no aliases set the writer uses version 1.00 and two empty tables. The component alias set
  // next brings version 1.10 and a componentTable.
  EXPECT_EQ(write(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<aliasList xmlns=\"urn:schemas-merid:aliasList:"
                     "ver.1.00\" kestoIdRef=\"" + std::string(kKestoId) +
                         "\">\n\t<clipTable>\n\t</clipTable>\n\t<editlistTable>\n\t</editlistTable>\n</aliasList>\n");
  ASSERT_EQ(alstSetCmptAlias(index_, index_->ptable.head, "part"), 0);
  std::strcpy(clip(1)->clip->file, "C0001C01.MXF");  // the writer needs 12-character file names
  std::strcpy(index_->ptable.head->clip->file, "P0001C01.MXF");
  // The value already holds a character reference, which must come out unchanged while the angle
  // brackets are escaped.
  ASSERT_EQ(alstSetClipAlias(index_, clip(1), "A &#38; B <x>"), 0);
  ASSERT_EQ(alstSetEdlAlias(index_, index_->etable, "cut"), 0);
  // The ids are written with four digits, as in C0001. The setter still accepts an alias on clip
  // 10000, but the writer leaves the entry out.
  clip(2)->clip->id = 10000;
  ASSERT_EQ(alstSetClipAlias(index_, clip(2), "hidden"), 0);
  const std::string text = write();
  EXPECT_NE(text.find(":ver.1.10\""), std::string::npos) << text;
  EXPECT_NE(text.find("\t\t<alias clipId=\"C0001\" umid=\"" + umidText(1) + "\" value=\"A &#38; B &lt;x&gt;\"/>\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("hidden"), std::string::npos);
  EXPECT_NE(text.find("</editlistTable>\n\t<componentTable>\n\t\t<alias componentId=\"P0001\""), std::string::npos)
      << text;
  // Cuts the id to five characters, which the writer must refuse.
  index_->kesto_id[5] = '\0';
  int n = 0;
  char buf[16];
  EXPECT_EQ(alstSrlzAliasList(buf, sizeof buf, index_, &n), META_FAIL);
  // The id is still cut short here, so the different result shows that the buffer arguments are
  // checked first.
  EXPECT_EQ(alstSrlzAliasList(buf, 0, index_, &n), META_INVALIDARG);
}

TEST_F(AlstTest, LookUpsAndEdits) {
  ASSERT_EQ(alstSetClipAlias(index_, clip(1), "Morning"), 0);
  // A value may belong to one clip only, yet setting the same value again on its own clip succeeds
  // and does not raise the counter.
  EXPECT_EQ(alstSetClipAlias(index_, clip(2), "Morning"), META_FAIL);
  EXPECT_EQ(alstSetClipAlias(index_, clip(1), "Morning"), 0);
  EXPECT_EQ(index_->clip_alias_num, 1);
  // One byte over the limit of 56.
  EXPECT_EQ(alstSetClipAlias(index_, clip(2), std::string(57, 'a').c_str()), META_FAIL);
  _SmiEditItem *found = nullptr;
  // The last argument chooses the comparison: 1 ignores case, so "MORNING" finds "Morning", and 0
  // wants an exact match. A failed look-up also sets the result pointer to null.
  EXPECT_EQ(alstRslvClipAliasName(index_, &found, "MORNING", 1), 0);
  EXPECT_EQ(found, clip(1));
  EXPECT_EQ(alstRslvClipAliasName(index_, &found, "MORNING", 0), ALST_NOT_FOUND);
  EXPECT_EQ(found, nullptr);
  // An empty name is an error, not a name that was not found.
  EXPECT_EQ(alstRslvClipAliasName(index_, &found, "", 0), META_FAIL);
  // Clearing an alias that was never set is only a warning. An empty string clears an existing
  // alias and lowers the counter.
  EXPECT_EQ(alstSetClipAlias(index_, clip(2), nullptr), META_WARNING);
  EXPECT_EQ(alstSetClipAlias(index_, clip(1), ""), 0);
  EXPECT_EQ(index_->clip_alias_num, 0);
  ASSERT_EQ(alstSetEdlAlias(index_, index_->etable, "e"), 0);
  EXPECT_EQ(alstClearAliasAll(index_), 0);
  EXPECT_EQ(aliases(), "||||||000");
}

// The return code and the error number are separate: an unknown UMID returns 0 but still reports
// 66. An after text of "keep" stands for the state before the read, not for an alias.
struct AlstCase {
  const char *name;
  std::string doc;
  int32_t result;
  int32_t errNo;
  std::string after;  // aliases() afterwards
};

TEST_F(AlstTest, ReaderTable) {
  const std::string ok = clipAlias(1, "one") + clipAlias(2, "two");
  const std::string v1 = "urn:schemas-merid:aliasList:ver.1.10";
  // Three outcomes are covered: the list is applied, it is applied without the entries that were
  // dropped, or it is refused and the index kept. Length shows all of them: 56 bytes is accepted,
  // 57 and 60 drop just that entry with META_EQUIP_LMT, and 64 refuses the document. An unknown
  // element is refused in a known version but tolerated in version 2.00. When a noted 66 is
  // followed by a stop, the report keeps the 66.
  const std::vector<AlstCase> cases = {
      {"clips", aliasDoc(ok), 0, 0, "one|two|||||200"},
      {"all tables", aliasDoc(clipAlias(3, "c"), aliasEntry("editlistId", 'E', 1, 201, "e"), cmptAlias(2, "p")), 0, 0,
       "||c|e||p|111"},
      {"unknown umid", aliasDoc(clipAlias(1, "one") + aliasEntry("clipId", 'C', 9, kNoSuchUmid, "x")), 0, 66,
       "one||||||100"},
      {"duplicate value", aliasDoc(ok + clipAlias(3, "two")), META_WARNING, 67, "one|two|||||200"},
      {"two for one clip", aliasDoc(ok + clipAlias(1, "uno")), META_WARNING, 67, "one|two|||||200"},
      // The second entry for one item is found when the list is applied, after the text was met.
      {"two for one clip, then text", aliasDoc(ok + clipAlias(1, "uno") + "x"), META_WARNING, 8, "one|two|||||200"},
      // Of the other table, and in the same table the value of a dropped entry still counts.
      {"component naming a clip", aliasDoc(ok, "", aliasEntry("componentId", 'P', 1, 3, "p")), 0, 66,
       "one|two|||||200"},
      // A clip entry naming a clip's material or a component is dropped quietly.
      {"clip naming a video material", aliasDoc(ok + aliasEntry("clipId", 'C', 3, kVideoUmid, "v")), 0, 0,
       "one|two|||||200"},
      {"clip naming a component", aliasDoc(ok + aliasEntry("clipId", 'C', 3, 301, "p")), 0, 0, "one|two|||||200"},
      {"value of an entry left out", aliasDoc(ok + clipAlias(1, "three") + clipAlias(3, "three")), META_WARNING, 67,
       "one|two|||||200"},
      {"56-byte value", aliasDoc(ok + clipAlias(3, std::string(56, 'v'))), 0, 0,
       "one|two|" + std::string(56, 'v') + "||||300"},
      {"57-byte value", aliasDoc(ok + clipAlias(3, std::string(57, 'v'))), META_EQUIP_LMT, 33, "one|two|||||200"},
      {"60-byte value", aliasDoc(ok + clipAlias(3, std::string(60, 'v'))), META_EQUIP_LMT, 33, "one|two|||||200"},
      {"64-byte value", aliasDoc(ok + clipAlias(3, std::string(64, 'v'))), META_FAIL, 33, "keep"},
      {"duplicated component", aliasDoc(ok, "", cmptAlias(1, "p") + cmptAlias(1, "q")), META_FAIL, 67, "keep"},
      {"kept 66 then a stop",
       aliasDoc(aliasEntry("clipId", 'C', 9, kNoSuchUmid, "x") + clipAlias(1, std::string(64, 'v'))),
       META_FAIL, 66, "keep"},
      {"clip number 0", aliasDoc(aliasEntry("clipId", 'C', 0, 1, "x")), META_FAIL, 33, "keep"},
      {"other kesto id", aliasDoc(ok, "", "", v1, "0123456789abcdef0123456789abcdee"), META_FAIL, 65, "keep"},
      {"lower-case kesto id", aliasDoc(ok, "", "", v1, "0123456789abcdef0123456789abcdef"), 0, 0, "one|two|||||200"},
      {"no editlistTable",
       "<aliasList xmlns=\"" + v1 + "\" kestoIdRef=\"" + kKestoId + "\"><clipTable>" + ok + "</clipTable></aliasList>",
       META_FAIL, 3, "keep"},
      {"upper version", aliasDoc(ok + "<extra/>", "", "", "urn:schemas-merid:aliasList:ver.2.00"), META_UPPER_VER, 5,
       "one|two|||||200"},
      {"foreign element", aliasDoc(ok + "<x:extra xmlns:x=\"urn:other\"><x:y/></x:extra>"), META_EQUIP_LMT, 18,
       "one|two|||||200"},
      {"unknown element", aliasDoc(ok + "<extra/>"), META_FAIL, 5, "keep"},
      {"text in alias", aliasDoc("<alias clipId=\"C0001\" umid=\"" + umidText(1) + "\" value=\"t\">x</alias>"),
       META_WARNING, 8, "t||||||100"},
      {"empty", "", META_FAIL, 1, "keep"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(alstClearAliasAll(index_), 0);
    // Every case starts with clip 3 named "old". An applied list must remove that alias even if it
    // does not mention clip 3, and a refused one must leave it.
    ASSERT_EQ(alstSetClipAlias(index_, clip(3), "old"), 0);
    const std::string before = aliases();
    EXPECT_EQ(parseAliases(c.doc), c.result);
    EXPECT_EQ(alstErr_.errNo, c.errNo);
    EXPECT_EQ(aliases(), std::string(c.after) == "keep" ? before : std::string(c.after));
  }
}

// With the index's hash tables a UMID is looked up among the clips' and components' own UMIDs
// only: a material's UMID then names nothing.
TEST_F(AlstTest, ReaderOverHashedIndex) {
  // Built after the index is parsed, which switches the reader to the hashed look-up. The clip
  // entry naming a video material now reports 66, where the plain index in ReaderTable reports 0.
  ASSERT_EQ(idxCreateUmidHashTable(index_), 0);
  const struct {
    const char *name;
    std::string doc;
    uint32_t errNo;
    const char *after;
  } cases[] = {
      {"all tables", aliasDoc(clipAlias(3, "c"), aliasEntry("editlistId", 'E', 1, 201, "e"), cmptAlias(2, "p")), 0,
       "||c|e||p|111"},
      {"clip naming a video material", aliasDoc(clipAlias(1, "one") + aliasEntry("clipId", 'C', 3, kVideoUmid, "v")),
       66, "one||||||100"},
      {"clip naming a component", aliasDoc(clipAlias(1, "one") + aliasEntry("clipId", 'C', 3, 301, "p")), 0,
       "one||||||100"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(alstClearAliasAll(index_), 0);
    // All three cases return 0, so only errNo tells a reported entry from one dropped quietly.
    EXPECT_EQ(parseAliases(c.doc), 0);
    EXPECT_EQ(alstErr_.errNo, c.errNo);
    EXPECT_EQ(aliases(), c.after);
  }
}

TEST_F(AlstTest, TableLimitAndHostile) {
  ASSERT_EQ(alstSetClipAlias(index_, clip(3), "old"), 0);
  const std::string before = aliases();
  // 9,999 entries are read (these name a component: dropped quietly); the 10,000th stops the read
  // and nothing is applied, also after a kept 66.
  std::string entries = clipAlias(1, "one");
  // Adds 9,998 entries to the first one, 9,999 in all, each with its own value so that no
  // duplicate is reported.
  for (int i = 1; i < 9999; ++i) entries += aliasEntry("clipId", 'C', 9, 301, "v" + std::to_string(i));
  EXPECT_EQ(parseAliases(aliasDoc(entries)), 0);
  EXPECT_EQ(aliases(), "one||||||100");
  ASSERT_EQ(alstClearAliasAll(index_), 0);
  // Puts back the state held in before, which the successful read replaced.
  ASSERT_EQ(alstSetClipAlias(index_, clip(3), "old"), 0);
  entries += aliasEntry("clipId", 'C', 9, 301, "last");
  EXPECT_EQ(parseAliases(aliasDoc(entries)), META_FAIL);
  EXPECT_EQ(alstErr_.errNo, 7);
  EXPECT_EQ(aliases(), before);
  // The entry in front is reported as 66 before the limit is reached, and that first number stays
  // in the report instead of 7.
  EXPECT_EQ(parseAliases(aliasDoc(aliasEntry("clipId", 'C', 9, kNoSuchUmid, "x") + entries)), META_FAIL);
  EXPECT_EQ(alstErr_.errNo, 66);
  EXPECT_EQ(aliases(), before);
  std::string many;
  // Far over the limit, with one repeated value and a UMID that is not in the index.
  for (int i = 0; i < 50000; ++i) many += aliasEntry("clipId", 'C', 9, kNoSuchUmid, "v");
  EXPECT_EQ(parseAliases(aliasDoc(many)), META_FAIL);
  EXPECT_EQ(aliases(), before);

  const std::string doc = aliasDoc(clipAlias(1, "a"), aliasEntry("editlistId", 'E', 1, 201, "e"), cmptAlias(1, "p"));
  // Tries each shorter prefix of a valid document. The last one tried lacks the closing bracket
  // and the line end; the prefix without just the line end is left out, because it is a complete
  // document.
  for (size_t n = 0; n + 1 < doc.size(); ++n) {
    EXPECT_EQ(alstParseAliasList(doc.data(), static_cast<int>(n), index_, handle_, &alstErr_), META_FAIL) << n;
    EXPECT_EQ(aliases(), before) << n;
  }
}

// A parse while another holds the work buffer is refused and touches neither the report nor the index.
TEST_F(AlstTest, ABusyWorkBufferLeavesReportAndIndexAlone) {
  ASSERT_EQ(alstSetClipAlias(index_, clip(1), "old"), 0);
  const std::string before = aliases();
  const std::string doc = aliasDoc(clipAlias(1, "new"));
  alstErr_ = {12, 5};
  // Takes the work buffer, so that the parse below finds it in use.
  ASSERT_EQ(xmlEntryWorkBuf(), 0);
  EXPECT_EQ(alstParseAliasList(doc.data(), static_cast<int>(doc.size()), index_, handle_, &alstErr_),
            META_OUTOFMEMORY);
  (void)xmlReleaseWorkBuf();
  EXPECT_EQ(alstErr_.line, 12);
  EXPECT_EQ(alstErr_.errNo, 5);
  EXPECT_EQ(aliases(), before);
  // The same call succeeds once the buffer is released, so the refusal left nothing held.
  EXPECT_EQ(alstParseAliasList(doc.data(), static_cast<int>(doc.size()), index_, handle_, &alstErr_), 0);
  EXPECT_EQ(alstErr_.errNo, 0);
  EXPECT_EQ(std::string(clip(1)->clip->alias), "new");
}

}  // namespace
