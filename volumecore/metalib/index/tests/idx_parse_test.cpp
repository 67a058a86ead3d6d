// The INDEX.XML reader: results, kept findings, lines and dropped-entry maps.
#include <string>
#include <vector>

#include "idx/idx_edl.h"
#include "idx/idx_smi.h"
#include "idx_fixture.h"

namespace {

using namespace idxtest;

// Feeds whole documents to the INDEX.XML reader and checks what comes back: the return code, the
// finding kept in the error report, the index that was built and the pool usage. Small helpers
// assemble the XML and read the dropped-entry bit map. Most inputs are rows of one table run by a
// single loop, so a new case is usually just a new row. Two further tests look at the values
// stored for a good document and at a reader that finds the shared work buffer taken.
std::string clips(int n, int first = 1) {
  std::string xml;
  for (int i = 0; i < n; ++i) xml += clipXml(first + i, 1);
  return xml;
}

// clipXml(1, 2) with its n-th "header" (0 video, 1 first audio) given value.
std::string clipWithHeader(int n, const std::string &value) {
  std::string xml = clipXml(1, 2);
  size_t at = 0;
  // Each further search starts one character behind the last hit, or it would find the same
  // attribute again. The 14 in the replacement below is the length of header="65536" with its
  // quotes, so the text built by clipXml must contain exactly that.
  for (int i = 0; i <= n; ++i) at = xml.find("header=\"65536\"", i == 0 ? 0 : at + 1);
  return xml.replace(at, 14, "header=\"" + value + "\"");
}

// Entries count from the top bit of each byte: entry 0 is 0x80, entry 1 is 0x40, and entry 9 is
// 0x40 of the second byte.
bool mapBit(const uint8_t *map, int n) { return (map[n / 8] >> (7 - n % 8)) & 1; }

// Counts in the opposite bit order to mapBit, which makes no difference to a total.
int setBits(const uint8_t *map, int bytes) {
  int n = 0;
  for (int i = 0; i < bytes * 8; ++i) n += (map[i / 8] >> (i % 8)) & 1;
  return n;
}

// One row of the table: the document, the clip limit in force while it is read, and the expected
// outcome. A row can expect an error code and still an index, as the reader may drop one clip and
// keep the others.
struct ParseCase {
  const char *name;
  std::string doc;
  int32_t limit;
  int32_t result;
  int32_t err_no;
  int32_t line;        // -1: not checked
  int clips;           // -1: no index
  int droppedClip;     // bit expected in clip_err_map, -1 none
};

class IdxParseTest : public IdxArenaTest {};

TEST_F(IdxParseTest, DocumentTable) {
  // The start tag is left open here and closed by the text in tables, so that a row can put in,
  // spoil or leave out kestoId.
  const std::string head = "<indexFile xmlns=\"urn:schemas-merid:index:ver.2.00\" ";
  const std::string tables = "><clipTable path=\"p\"/><editlistTable path=\"e\"/></indexFile>";
  // Some rows are best read in pairs. Nine audio files give META_UPPER_VER but 65 only a warning,
  // and the clip is dropped in both. The same unknown attribute is a warning in the default
  // document and META_UPPER_VER in one marked ver.2.10. A header of plain text is accepted for
  // video but costs an audio clip its place.
  const std::vector<ParseCase> cases = {
      {"minimal", indexXml(""), 1200, 0, 0, 0, 0, -1},
      {"lower-case kestoId", head + "kestoId=\"0123456789abcdef0123456789abcdef\"" + tables, 1200, 0, 0, 0, 0, -1},
      {"31 digits", head + "kestoId=\"0123456789abcdef0123456789abcde\"" + tables, 1200, META_FAIL, 33, 1, -1, -1},
      {"no kestoId", head + tables, 1200, META_FAIL, 4, 1, -1, -1},
      {"no namespace", "<indexFile kestoId=\"0123456789abcdef0123456789abcdef\"" + tables, 1200, META_FAIL, 3, 1,
       -1, -1},
      {"nine audio", indexXml(clipXml(1, 2) + clipXml(2, 9)), 1200, META_UPPER_VER, 245, -1, 1, 1},
      {"65 audio", indexXml(clipXml(1, 65)), 1200, META_WARNING, 33, -1, 0, 0},
      {"two videos", indexXml(clipXml(1, 2, "fps=\"59.94i\" dur=\"100\"", videoXml() + videoXml())), 1200,
       META_WARNING, 33, -1, 0, 0},
      {"referer list", indexXml(clipXml(1, 2, "fps=\"59.94i\" dur=\"100\" referer=\"E0002  E0001 E0002\"")), 1200, 0,
       0, 0, 1, -1},
      {"referer of blanks", indexXml(clipXml(1, 2, "fps=\"59.94i\" dur=\"100\" referer=\"   \"")), 1200, 0, 0, 0, 1,
       -1},
      {"referer E0100", indexXml(clipXml(1, 2, "fps=\"59.94i\" dur=\"100\" referer=\"E0100\"")), 1200, META_WARNING,
       33, -1, 0, 0},
      {"clip limit 300", indexXml(clips(301)), 300, META_EQUIP_LMT, 246, -1, 300, -1},
      {"clip limit 0", indexXml("\n" + clips(2)), 0, META_EQUIP_LMT, 246, 5, 0, -1},
      {"unclosed tag", "<indexFile xmlns=\"urn:schemas-merid:index\"\n kestoId=\"0123456789abcdef0123456789abcdef\">"
                       "\n<clipTable path=\"p\">\n<clip>\n</clipTable></indexFile>",
       1200, META_FAIL, 1, 5, -1, -1},
      {"text in a clip", indexXml(clipXml(1, 2, "fps=\"59.94i\" dur=\"100\"", videoXml(), "text")), 1200,
       META_WARNING, 8, -1, 1, -1},
      {"rtmeta only", indexXml("<clip clipId=\"C0001\" umid=\"" + umidText(1) +
                               "\" file=\"C.MXF\" fps=\"25p\" dur=\"5\" ch=\"0\"><rtmeta file=\"R\" type=\"basic\" "
                               "header=\"0\"/></clip><clip clipId=\"C0002\" umid=\"" +
                               umidText(2) + "\" file=\"C.MXF\" fps=\"25p\" dur=\"5\" ch=\"0\"></clip>"),
       1200, META_WARNING, 33, -1, 1, 1},
      {"editlistId E0100", indexXml("", editListXml(100)), 1200, META_EQUIP_LMT, 246, -1, 0, -1},
      {"component ch 2", indexXml("", "", componentXml(1, "fps=\"25p\" dur=\"9\"", "2")), 1200, META_WARNING, 33,
       -1, 0, -1},
      {"newer document", indexXml(clipXml(1, 2, "fps=\"59.94i\" dur=\"100\" colour=\"x\""), "", "",
                                  "urn:schemas-merid:index:ver.2.10"),
       1200, META_UPPER_VER, 6, -1, 1, -1},
      {"unknown attribute", indexXml(clipXml(1, 2, "fps=\"59.94i\" dur=\"100\" colour=\"x\"")), 1200, META_WARNING, 6,
       -1, 1, -1},
      {"video header beyond int", indexXml(clipWithHeader(0, "99999999999")), 1200, META_WARNING, 33, -1, 0, 0},
      {"audio header beyond int", indexXml(clipWithHeader(1, "99999999999")), 1200, META_WARNING, 33, -1, 0, 0},
      {"video header of text", indexXml(clipWithHeader(0, "none")), 1200, 0, 0, 0, 1, -1},
      {"audio header of text", indexXml(clipWithHeader(1, "none")), 1200, META_WARNING, 33, -1, 0, 0},
      {"no clipTable", "<indexFile xmlns=\"urn:schemas-merid:index\" kestoId=\"0123456789abcdef0123456789abcdef\">"
                       "<editlistTable path=\"e\"/></indexFile>",
       1200, META_FAIL, 3, 1, -1, -1},
  };
  // The parser handler stays allocated throughout, so this and not zero is the level each row has
  // to return to.
  const int64_t handleOnly = xmlGetMemoryUsed();
  for (const ParseCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The limit is a global, so every row sets it, and the last row's value remains after the
    // loop.
    OSKO_IDX_MAX_CLIP_NUM = c.limit;
    // A non-null marker, so that a null afterwards proves the reader cleared the pointer on
    // failure instead of leaving it alone.
    _IdxIndexFile *index = reinterpret_cast<_IdxIndexFile *>(1);
    EXPECT_EQ(parse(c.doc, &index), c.result);
    EXPECT_EQ(err_.err_no, c.err_no);
    if (c.line >= 0) {
      EXPECT_EQ(err_.line, c.line);
    }
    if (c.clips < 0) {
      EXPECT_EQ(index, nullptr);
    } else {
      ASSERT_NE(index, nullptr);
      EXPECT_EQ(countClips(index), c.clips);
      // Holds for the row with lower-case digits too, since the digits are stored in upper case.
      EXPECT_STREQ(index->kesto_id, "0123456789ABCDEF0123456789ABCDEF");
    }
    // Checking the total as well as the single bit catches a reader that marks the right clip and
    // others besides.
    EXPECT_EQ(setBits(err_.clip_err_map, sizeof err_.clip_err_map), c.droppedClip < 0 ? 0 : 1);
    if (c.droppedClip >= 0) {
      EXPECT_TRUE(mapBit(err_.clip_err_map, c.droppedClip));
    }
    if (index) {
      EXPECT_EQ(idxFreeIndex(index), 0);
    }
    EXPECT_EQ(xmlGetMemoryUsed(), handleOnly);
  }
}

TEST_F(IdxParseTest, ModelOfAClipEditListAndComponent) {
  const std::string doc = indexXml(clipXml(3, 4, "fps=\"59.94i\" dur=\"100\" referer=\"E0002  E0001 E0002\""),
                                   editListXml(1), componentXml(2));
  _IdxIndexFile *index = nullptr;
  ASSERT_EQ(parse(doc, &index), 0) << err_.err_no << " line " << err_.line;
  const _SmiEditItem *clip = index->ctable.head;
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->clip->id, 3);
  EXPECT_EQ(clip->clip->referer_num, 2);
  // The list names E0002 twice with a double blank between entries, yet two referers remain: E0001
  // is bit 0 and E0002 bit 1, together 0x03.
  EXPECT_EQ(clip->clip->refid[0], 0x03);
  EXPECT_EQ(clip->clip->ch, 4);
  EXPECT_EQ(clip->duration, 100u);
  // The low four bits, 0x0F, go with the four audio channels of this clip.
  EXPECT_EQ(clip->component, 0x200u | 0x400u | 0x800u | 0x0Fu);
  EXPECT_EQ(clip->audiomap[3], 4);
  EXPECT_EQ(clip->clip->nrt_meta_num, 1);
  EXPECT_EQ(clip->clip->rt_meta->type, 3);
  EXPECT_EQ(clip->clip->video->type, 20);
  EXPECT_STREQ(index->ctable_path, "/Clip/");
  const _IdxEditList *edl = index->etable;
  ASSERT_NE(edl, nullptr);
  EXPECT_EQ(edl->id, 1);
  EXPECT_EQ(edl->fps[0], META_FPS_59_94_I);
  EXPECT_EQ(edl->video_codec[0], 20);
  EXPECT_STREQ(edl->playlist_file, "P.SMI");
  EXPECT_EQ(edl->nrt_meta_num, 1);
  const _SmiEditItem *cmpt = index->ptable.head;
  ASSERT_NE(cmpt, nullptr);
  EXPECT_EQ(cmpt->clip->type, SMI_CLIPINFO_COMPONENT);
  EXPECT_EQ(cmpt->clip->audio->type, 2);
  EXPECT_EQ(idxFreeIndex(index), 0);
}

TEST_F(IdxParseTest, BusyWorkBufferAndArguments) {
  _IdxIndexFile *index = nullptr;
  EXPECT_EQ(idxParseIndex(nullptr, 0, &index, handle_, &err_), META_INVALIDARG);
  // Taking the work buffer by hand stands in for another parse in progress, so both readers below
  // must refuse to start.
  ASSERT_EQ(xmlEntryWorkBuf(), 0);
  const std::string doc = indexXml("");
  index = reinterpret_cast<_IdxIndexFile *>(8);
  EXPECT_EQ(parse(doc, &index), META_OUTOFMEMORY);
  // Unlike a failed parse, which sets the pointer to null, a refusal at the door leaves it as it
  // was.
  EXPECT_EQ(index, reinterpret_cast<_IdxIndexFile *>(8));
  // Neither reader touches the caller's report while another parse holds the buffer.
  _IdxParseErrInfo untouched;
  std::memset(&untouched, 0x5A, sizeof untouched);
  // This works only because err_ is expected to hold 0x5A in every byte before the reader runs; a
  // single byte written to the report would show.
  EXPECT_EQ(std::memcmp(&err_, &untouched, sizeof err_), 0);
  _SmiErrInfo smiErr;
  std::memset(&smiErr, 0x5A, sizeof smiErr);
  _SmiEditItemTable *table = reinterpret_cast<_SmiEditItemTable *>(8);
  EXPECT_EQ(smiParseEditlist(doc.data(), static_cast<int32_t>(doc.size()), &table, handle_, &smiErr), META_OUTOFMEMORY);
  EXPECT_EQ(table, reinterpret_cast<_SmiEditItemTable *>(8));
  // Four untouched fill bytes read as one integer.
  EXPECT_EQ(smiErr.line, 0x5A5A5A5A);
  EXPECT_EQ(smiErr.errorno, 0x5A5A5A5A);
  // The buffer has to be given back, or the next parse would find it busy.
  ASSERT_EQ(xmlReleaseWorkBuf(), 0);
}

}  // namespace
