// Cue-up information: reader, writer and the pair-rate round trip.
#include <climits>
#include <string>
#include <vector>

#include "disc/cui.h"
#include "disc_fixture.h"

namespace {

// Feeds small cue-up documents to the reader and compares result code, error number and list size,
// then takes one parsed model through the writer and back. The string helpers build the XML, and
// the fixture's parse hands it to cuiParseCueupInfo with the parser handle that the base class
// creates for each test. A model the reader hands out belongs to the test, which releases it with
// cuiFreeCueupInfo.
std::string cuiDoc(const std::string &history, const std::string &ns = "urn:schemas-merid:cueupinfo:ver.2.00") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cueupinfo xmlns=\"" + ns + "\">\n<history>" + history +
         "</history></cueupinfo>\n";
}

// The extra text must bring its own leading blank, because it follows the closing quote of ftc
// directly.
std::string clip(const std::string &ftc, const std::string &extra = "") {
  return "<clip uri=\"C0001.MXF\" ftc=\"" + ftc + "\"" + extra + "/>";
}

class CuiTest : public disctest::DiscArenaTest {
 protected:
  // The error record is filled with 0x5A first, so an err_no of 0 can only come from the reader
  // having written it.
  int32_t parse(const std::string &doc, _CuiCueupInfo **out) {
    std::memset(&err_, 0x5A, sizeof err_);
    return cuiParseCueupInfo(doc.data(), static_cast<int>(doc.size()), out, handle_, &err_);
  }
  _CuiErrInfo err_{};
};

struct CuiCase {
  const char *name;
  std::string doc;
  int32_t result;
  uint32_t err_no;
  // 0 is not the same as -1: the reader gave a model with an empty list, and that model has to be
  // freed.
  int entries;  // -1: no model
};

TEST_F(CuiTest, ReaderTable) {
  // A bad clip costs only the clip: frame 30 does not exist at 25 frames a second (0 to 24), so
  // the result is a warning and an empty list. Faults at the root or a missing history give
  // META_FAIL and no model.
  const std::vector<CuiCase> cases = {
      {"one clip", cuiDoc(clip("smpte-30=01:02:03:04")), 0, 0, 1},
      {"bad ftc", cuiDoc(clip("smpte-25=00:00:00:30")), META_WARNING, 33, 0},
      {"no ftc", cuiDoc("<clip uri=\"u\"/>"), META_WARNING, 4, 0},
      {"second clip", cuiDoc(clip("smpte-25=00:00:00:01") + clip("smpte-25=00:00:00:02")), META_EQUIP_LMT, 246, 1},
      {"no history", "<cueupinfo xmlns=\"urn:schemas-merid:cueupinfo\"/>", META_FAIL, 7, -1},
      {"newer with unknown attribute", cuiDoc(clip("smpte-25=00:00:00:01", " foo=\"1\""),
                                             "urn:schemas-merid:cueupinfo:ver.2.10"),
       META_UPPER_VER, 6, 1},
      {"no namespace", "<cueupinfo><history/></cueupinfo>", META_FAIL, 17, -1},
      // A newer document whose element is not cueupinfo: its end finds no cueupinfo at the root.
      {"newer, other root", "<other xmlns=\"urn:schemas-merid:cueupinfo:ver.2.10\"/>", META_FAIL, 7, -1},
      {"older, other root", "<other xmlns=\"urn:schemas-merid:cueupinfo\"/>", META_FAIL, 5, -1},
      // After the stop a child still takes a depth (the root check passes it by) and its name split.
      {"newer, other root with child", "<other xmlns=\"urn:schemas-merid:cueupinfo:ver.2.10\"><history/></other>",
       META_FAIL, 5, -1},
      {"newer, stopped, empty local name", "<other xmlns=\"urn:schemas-merid:cueupinfo:ver.2.10\"><p:/></other>",
       META_FAIL, 255, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    _CuiCueupInfo *m = nullptr;
    EXPECT_EQ(parse(c.doc, &m), c.result);
    EXPECT_EQ(err_.err_no, c.err_no);
    if (c.entries < 0) {
      EXPECT_EQ(m, nullptr);
      continue;
    }
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(metaLLGetSize(&m->historyList), c.entries);
    cuiFreeCueupInfo(m);
  }
}

TEST_F(CuiTest, PairRateRoundTrip) {
  _CuiCueupInfo *m = nullptr;
  // At 50 frames a second 00:00:01:01 is frame 51. The model counts pairs, and 51 = 25 * 2 + 1, so
  // it holds frame 25 and field 2, the second of the pair.
  ASSERT_EQ(parse(cuiDoc(clip("smpte-50=00:00:01:01", " umid=\"" + std::string(64, 'B') + "\""),
                         "urn:schemas-merid:cueupinfo"),
                  &m),
            0);
  EXPECT_EQ(m->version, 0);
  auto *h = static_cast<_CuiHistory *>(metaLLGet(&m->historyList, 0));
  EXPECT_EQ(h->ftc.type, 6);
  EXPECT_EQ(h->ftc.frame, 25u);
  EXPECT_EQ(h->ftc.field, 2);
  // The ampersand makes the writer escape the value and the reader undo it.
  std::strcpy(h->uri, "a&b");
  char buf[1024];
  int n = 0;
  ASSERT_EQ(cuiSrlzCueupInfo(buf, sizeof buf, m, &n), 0);
  // A copy is taken because the later writes reuse buf, while this text is parsed again below.
  const std::string text(buf, static_cast<size_t>(n));
  EXPECT_NE(text.find("cueupinfo:ver.2.00\""), std::string::npos) << text;
  EXPECT_NE(text.find("\t\t<clip uri=\"a&amp;b\" umid=\"" + std::string(64, 'B') + "\" ftc=\"smpte-50=00:00:01:01\" />"),
            std::string::npos)
      << text;
  // Version 100 is written as the namespace without a version suffix, the same form that was read
  // as version 0.
  ASSERT_EQ(cuiSrlzCueupInfoWithVersion(buf, sizeof buf, m, &n, 100), 0);
  EXPECT_NE(std::string(buf).find("xmlns=\"urn:schemas-merid:cueupinfo\">"), std::string::npos) << buf;
  EXPECT_EQ(cuiSrlzCueupInfo(buf, 10, m, &n), META_OUTOFMEMORY);
  EXPECT_EQ(n, 0);
  _CuiCueupInfo *back = nullptr;
  ASSERT_EQ(parse(text, &back), 0);
  auto *b = static_cast<_CuiHistory *>(metaLLGet(&back->historyList, 0));
  EXPECT_EQ(b->ftc.frame, 25u);
  EXPECT_EQ(b->ftc.field, 2);
  EXPECT_STREQ(b->uri, "a&b");
  // The list holds one entry: cuiAddHistory replaces it, cuiAddLastHistory refuses.
  _CuiHistory *e = nullptr;
  ASSERT_EQ(cuiAddHistory(&back->historyList, &e), 0);
  EXPECT_EQ(metaLLGetSize(&back->historyList), 1);
  EXPECT_EQ(cuiAddLastHistory(&back->historyList, &e), META_FAIL);
  cuiFreeCueupInfo(back);
  cuiFreeCueupInfo(m);
}

TEST_F(CuiTest, Truncations) {
  const std::string doc = cuiDoc(clip("smpte-60=00:00:00:03"));
  disctest::everyTruncation(doc, [&](const char *text, int n) {
    _CuiCueupInfo *t = nullptr;
    const int32_t r = cuiParseCueupInfo(text, n, &t, handle_, &err_);
    // The last prefix lacks only the final line feed, so it is the one that still parses.
    const bool whole = static_cast<size_t>(n) + 1 == doc.size();
    EXPECT_EQ(r, whole ? META_OK : META_FAIL) << n;
    if (t) cuiFreeCueupInfo(t);
  });
}

}  // namespace
