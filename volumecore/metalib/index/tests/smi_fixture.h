// Set-up of the SMIL tests: document pieces and parse/write helpers over the index test arena.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "idx/idx_edlproc.h"
#include "idx/idx_smi.h"
#include "metalib/meta_platform.h"
#include "idx_fixture.h"

namespace smitest {

// Builds SMIL edit lists as text and runs them through the reader and the writer for the tests.
// smiItem gives one element, smiRef and refAt fill in its times, and smiDoc wraps the elements for
// parseSmi, which leaves its outcome in table_ and smiErr_. EditListTest adds an index, which has
// to be parsed and given its UMID hash table before the list is post-processed against it. table_
// and index_ belong to the fixture, which frees them in TearDown before the arena goes.
inline const std::string kDocUmid = "060A2B340101010501010D4313" + std::string(38, 'A');

inline std::string smiSrc(int seed) { return "urn:smpte:umid:060A2B34010101050101" + idxtest::umidText(seed); }

// A media element with the four mandatory attributes and more.
inline std::string smiItem(const char *element, int seed, const std::string &cb, const std::string &ce,
                           const std::string &begin, const std::string &more = "") {
  return std::string("<") + element + " src=\"" + smiSrc(seed) + "\" clipBegin=\"smpte-30=" + cb +
         "\" clipEnd=\"smpte-30=" + ce + "\" begin=\"smpte-30=" + begin + "\"" + more + "/>";
}

// The source span is ten seconds at 30 frames a second, so an item made here lasts 300 frames.
inline std::string smiRef(int seed, const std::string &more = "") {
  return smiItem("ref", seed, "00:00:00:00", "00:00:10:00", "00:00:00:00", more);
}

inline std::string smiDoc(const std::string &items, const std::string &head = "",
                          const std::string &ns = "urn:schemas-merid:edl:ver.2.00:editList") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<smil umid=\"" + kDocUmid + "\" xmlns=\"" + ns + "\">\n" +
         head + "<body>\n<par>\n" + items + "\n</par>\n</body>\n</smil>\n";
}

class SmiArenaTest : public idxtest::IdxArenaTest {
 protected:
  void TearDown() override {
    if (table_) _smiFreeEditItemTable(&table_);
    IdxArenaTest::TearDown();
  }
  int32_t parseSmi(const std::string &doc) {
    // A test may parse many documents in a row, so the table of the previous one is released
    // first.
    if (table_) _smiFreeEditItemTable(&table_);
    // The pattern makes a stale zero impossible: an errorno of 0 after the call was written by the
    // parser.
    std::memset(&smiErr_, 0x5A, sizeof smiErr_);
    return smiParseEditlist(doc.data(), static_cast<int32_t>(doc.size()), &table_, handle_, &smiErr_);
  }
  std::string writeSmi(_SmiEditItemTable *table, int32_t *result = nullptr) {
    std::vector<char> buf(1 << 20);
    int32_t n = -1;
    // The writer takes the UMID from byte 10 on and puts the fixed 10-byte label in front itself.
    const int32_t r = smiSrlzEditlist(buf.data(), static_cast<int32_t>(buf.size()), table, table->umid + 10, &n);
    if (result) *result = r;
    return std::string(buf.data(), static_cast<size_t>(n > 0 ? n : 0));
  }
  _SmiEditItem *item(int n) const {
    // Counts from 0 and gives null when there is no table or the list is shorter than n + 1.
    _SmiEditItem *it = table_ ? table_->head : nullptr;
    while (it && n-- > 0) it = it->next;
    return it;
  }
  _SmiEditItemTable *table_ = nullptr;
  _SmiErrInfo smiErr_{};
};

// A ref to fixture clip seed over frames [cb, ce) at begin, counted at 30 frames a second.
inline std::string refAt(int seed, int cb, int ce, int begin, const std::string &element = "ref",
                         const std::string &more = "") {
  auto tc = [](int f) {
    char text[32];
    // 108000 is an hour and 1800 a minute of frames without drop-frame: frame 1815 gives
    // 00:01:00:15. Hours wrap at 24.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", f / 108000 % 24, f / 1800 % 60, f / 30 % 60, f % 30);
    return std::string(text);
  };
  return smiItem(element.c_str(), seed, tc(cb), tc(ce), tc(begin), more);
}

// An edit list post-processed against an index read back from the index writer's text.
class EditListTest : public SmiArenaTest {
 protected:
  void TearDown() override {
    metacSetDbgLogWriteFunc(nullptr);
    if (index_) idxFreeIndex(index_);
    SmiArenaTest::TearDown();
  }
  // Reads an index through the writer's text, then the edit list, and post-processes it.
  int32_t run(const std::string &clips, const std::string &items) {
    // ASSERT macros need a void function, so failed steps return 1 by hand. Call run once per
    // test, as index_ is released only in TearDown.
    _IdxIndexFile *first = nullptr;
    EXPECT_EQ(parse(idxtest::indexXml(clips), &first), 0) << err_.err_no;
    if (!first) return 1;
    std::vector<char> buf(1 << 20);
    int32_t n = 0;
    EXPECT_EQ(idxSrlzIndexFile(buf.data(), static_cast<int32_t>(buf.size()), first, &n), 0);
    idxFreeIndex(first);
    EXPECT_EQ(parse(std::string(buf.data(), static_cast<size_t>(n)), &index_), 0);
    if (!index_) return 1;
    EXPECT_EQ(idxCreateUmidHashTable(index_), 0);
    const int32_t parsed = parseSmi(smiDoc(items));
    EXPECT_EQ(parsed, 0) << smiErr_.errorno;
    if (parsed != 0) return 1;
    EXPECT_EQ(idxAllocateEditList(index_, nullptr, &edl_, 0), 0);
    edl_->id = 1;
    return idxParseEditListPostProcess(index_, edl_, table_);
  }
  _IdxIndexFile *index_ = nullptr;
  _IdxEditList *edl_ = nullptr;
};

}  // namespace smitest
