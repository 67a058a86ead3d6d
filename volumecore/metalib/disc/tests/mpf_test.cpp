// Media profile: model, reader findings and limits, writer versions, round trip, hostile input.
#include <algorithm>
#include <chrono>
#include <climits>
#include <string>
#include <vector>

#include "disc/meps_api_as_mpf.h"
#include "disc/mpf.h"
#include "disc_fixture.h"

namespace {

using disctest::DiscArenaTest;

const std::string kMpfNs = "http://xmlns.merid.com/pro/metadata/mediaprofile";
// The id is in lower case on purpose: the reader stores it in upper case, and the writer tests
// expect that form.
const std::string kSystem = "<System systemId=\"0123456789abcdef\" systemKind=\"XDS\"/>";
// 64 hex digits make 32 bytes; the last one, 0xEF, is what the value test looks for in umid[31].
const std::string kUmid64 = "060A2B340101010501010D43130000000123456789ABCDEF0123456789ABCDEF";
const std::string kMedia32 = "00112233445566778899AABBCCDDEEFF";

std::string mpfDoc(const std::string &properties, const std::string &contents = "", const std::string &version = "2.00",
                   const std::string &rootExtra = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MediaProfile xmlns=\"" + kMpfNs +
         "\" createdAt=\"2024-01-02T03:04:05Z\" version=\"" + version + "\"" + rootExtra + ">\n<Properties>\n" +
         properties + "\n</Properties>\n" + (contents.empty() ? "" : "<Contents>\n" + contents + "\n</Contents>\n") +
         "</MediaProfile>\n";
}

// Returns the text of one Material element. A test that needs a required attribute missing or
// wrong replaces base; attrs is only added behind it, so it must not repeat a name already in
// base.
std::string material(const std::string &attrs = "", const std::string &children = "",
                     const std::string &base = "uri=\"./Clip/C0001.MXF\" type=\"MXF\" fps=\"59.94i\" dur=\"100\"") {
  return "<Material " + base + attrs + (children.empty() ? "/>" : ">" + children + "</Material>");
}

// A text owned by a record, from the data pool.
char *mpfTestText(const char *text) {
  // One byte more for the closing zero, which is copied along. A full pool gives null.
  auto *copy = static_cast<char *>(xmlMemAlloc(std::strlen(text) + 1));
  if (copy) std::memcpy(copy, text, std::strlen(text) + 1);
  return copy;
}

// The fixture holds one profile at a time. parse releases the old one before reading the next, so
// pointers taken through mat or at are dead after another parse, and TearDown releases the last. A
// test that frees the profile itself must set p_ to null.
class MpfTest : public DiscArenaTest {
 protected:
  void TearDown() override {
    if (p_) mpfFreeMediaProfile(p_);
    p_ = nullptr;
    DiscArenaTest::TearDown();
  }
  int32_t parse(const std::string &doc) {
    if (p_) mpfFreeMediaProfile(p_);
    p_ = nullptr;
    // The pattern makes a parse that does not fill the error info visible: an expected err_no of 0
    // must really have been written.
    std::memset(&err_, 0x5A, sizeof err_);
    return mpfParseMediaProfile(doc.data(), static_cast<int32_t>(doc.size()), &p_, handle_, &err_);
  }
  // Without a profile argument it writes p_. The length starts at -1 and a negative or zero length
  // becomes an empty string, so a failed write yields no stale text.
  std::string write(int32_t version = 200, _MpfMediaProfile *p = nullptr) {
    std::vector<char> buf(1 << 20);
    int32_t n = -1;
    const int32_t r =
        mpfSrlzMediaProfileWithVersion(buf.data(), static_cast<int32_t>(buf.size()), p ? p : p_, &n, version);
    EXPECT_EQ(r, META_OK);
    return std::string(buf.data(), static_cast<size_t>(n > 0 ? n : 0));
  }
  _MpfMaterial *mat(int32_t i) { return static_cast<_MpfMaterial *>(metaLLGet(&p_->material, i)); }
  template <class T>
  static T *at(_MetaLinkedList *list, int32_t i) {
    return static_cast<T *>(metaLLGet(list, i));
  }

  _MpfMediaProfile *p_ = nullptr;
  _MpfErrInfo err_{};
};

// ---- Model.

TEST_F(MpfTest, ListLimitsAndInsertion) {
  ASSERT_EQ(mpfAllocateMediaProfile(&p_), META_OK);
  // A new profile has version number 0, which keeps it apart from the -1 for no profile at all.
  EXPECT_EQ(mpfGetVersionNumber(p_), 0);
  EXPECT_EQ(mpfGetVersionNumber(nullptr), -1);
  _MpfMaterial *m = nullptr;
  ASSERT_EQ(mpfAllocateMaterial(&p_->material, 0, &m), META_OK);
  // -1 means that no channel count was given; a component read without the attribute keeps it as
  // well.
  EXPECT_EQ(m->ch, -1);
  EXPECT_EQ(m->video_ch, -1);
  // The allocators differ in the type of their result pointer. The wrappers below bring them to
  // one signature, so that a single loop can test the limits.
  struct Limit {
    _MetaLinkedList *list;
    int32_t max;
    _MetaResult (*alloc)(_MetaLinkedList *, int32_t, void **);
  };
  auto component = [](_MetaLinkedList *l, int32_t i, void **o) {
    return mpfAllocateComponent(l, i, reinterpret_cast<_MpfComponent **>(o));
  };
  auto proxy = [](_MetaLinkedList *l, int32_t i, void **o) {
    return mpfAllocateProxy(l, i, reinterpret_cast<_MpfProxy **>(o));
  };
  auto info = [](_MetaLinkedList *l, int32_t i, void **o) {
    return mpfAllocateRelevantInfo(l, i, reinterpret_cast<_MpfRelevantInfo **>(o));
  };
  auto item = [](_MetaLinkedList *l, int32_t i, void **o) {
    return mpfAllocateEditItem(l, i, reinterpret_cast<_MpfEditItem **>(o));
  };
  auto mat = [](_MetaLinkedList *l, int32_t i, void **o) {
    return mpfAllocateMaterial(l, i, reinterpret_cast<_MpfMaterial **>(o));
  };
  // The child lists all hang on the material m and the last two on the profile. The lists of takes
  // and edits have limits of their own, 600 and 99.
  const std::vector<Limit> limits = {{&m->component, 99, component},       {&m->proxy, 1, proxy},
                                     {&m->relevant_info, 3, info},         {&m->edititem, 300, item},
                                     {&p_->take_material, 600, mat},       {&p_->edit_material, 99, mat}};
  for (const Limit &l : limits) {
    void *out = nullptr;
    // The index equals the current size, so each step appends.
    for (int32_t i = 0; i < l.max; ++i) ASSERT_EQ(l.alloc(l.list, i, &out), META_OK);
    // A non-null value goes in, so that the check below shows the refused call clearing it.
    out = &out;
    EXPECT_EQ(l.alloc(l.list, l.max, &out), META_EQUIP_LMT) << l.max;
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(metaLLGetSize(l.list), l.max);
  }
  // The component list of m is full by now; a new material with an empty list keeps the limit from
  // deciding the index checks.
  _MpfMaterial *fresh = nullptr;
  _MpfComponent *c = nullptr;
  ASSERT_EQ(mpfAllocateMaterial(&p_->material, 1, &fresh), META_OK);
  // An index may be at most the size of the list: with an empty list 0 is accepted, while 1 and -1
  // are not.
  EXPECT_EQ(mpfAllocateComponent(&fresh->component, 1, &c), META_INVALIDARG);
  EXPECT_EQ(mpfAllocateComponent(&fresh->component, -1, &c), META_INVALIDARG);
  EXPECT_EQ(mpfAllocateComponent(nullptr, 0, &c), META_INVALIDARG);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(mpfAllocateComponent(&fresh->component, i, &c), META_OK);
  _MpfComponent *first = nullptr;
  // Inserting at 0 moves the three others back, so there are 4 entries and 4 is the first index
  // that cannot be freed. Freeing 0 leaves 3.
  ASSERT_EQ(mpfAllocateComponent(&fresh->component, 0, &first), META_OK);
  EXPECT_EQ(metaLLGet(&fresh->component, 0), first);
  EXPECT_EQ(mpfFreeComponent(&fresh->component, 4), META_INVALIDARG);
  EXPECT_EQ(mpfFreeComponent(&fresh->component, 0), META_OK);
  EXPECT_EQ(metaLLGetSize(&fresh->component), 3);
  // The material still has three components when it is freed.
  EXPECT_EQ(mpfFreeMaterial(&p_->material, 1), META_OK);
  EXPECT_EQ(mpfFreeMediaProfile(nullptr), META_INVALIDARG);
}

TEST_F(MpfTest, MaterialLimitOfTheProfile) {
  // The full arena is needed for this many materials, and it is set before the first allocation.
  resetArena(metalib_testing::kArenaCapacity);
  ASSERT_EQ(mpfAllocateMediaProfile(&p_), META_OK);
  _MpfMaterial *m = nullptr;
  for (int32_t i = 0; i < MPF_MAX_MATERIAL; ++i) ASSERT_EQ(mpfAllocateMaterial(&p_->material, i, &m), META_OK);
  EXPECT_EQ(mpfAllocateMaterial(&p_->material, MPF_MAX_MATERIAL, &m), META_EQUIP_LMT);
  EXPECT_EQ(metaLLGetSize(&p_->material), MPF_MAX_MATERIAL);
}

TEST_F(MpfTest, Scans) {
  struct Scan {
    const char *text;
    int32_t kind;
  };
  // Media kinds match by the length given, so "Mer" and even an empty text find "Merid". A text
  // longer than a name does not match, and case counts.
  for (const Scan &s : std::vector<Scan>{{"Merid", 1}, {"Mer", 1}, {"", 1}, {"TLMemoryCard", 3}, {"OVKMemoryCard", 4},
                                         {"Unknown", 5}, {"UnknownX", 0}, {"merid", 0}}) {
    EXPECT_EQ(mpfMediaKindScan(s.text, static_cast<uint32_t>(std::strlen(s.text))), s.kind) << s.text;
  }
  // File types need the whole name: "MX" is not enough for "MXF". "UNKNOWN" is what the reverse
  // function prints for a number outside its table, yet it does not scan as a type.
  for (const Scan &s : std::vector<Scan>{{"BiM", 4}, {"bim", 0}, {"UNKNOWN", 0}, {"RV-EDL", 7}, {"AVI", 8}, {"MX", 0}}) {
    EXPECT_EQ(mpfFileTypeScanMeta(s.text, static_cast<uint32_t>(std::strlen(s.text))), s.kind) << s.text;
  }
  // A status must match in full as well; unlike with the media kinds, an empty text gives 0.
  for (const Scan &s : std::vector<Scan>{{"none", 1}, {"OK", 2}, {"NG", 3}, {"KEEP", 4}, {"keep", 0}, {"", 0}}) {
    EXPECT_EQ(mpfMStatusScan(s.text, static_cast<uint32_t>(std::strlen(s.text))), s.kind) << s.text;
  }
  // AVI has number 8, so 9 is just past the last known type; both ends of the range fall back to
  // the same text.
  EXPECT_STREQ(mpfGetFileTypeStr(9), "UNKNOWN");
  EXPECT_STREQ(mpfGetFileTypeStr(-1), "UNKNOWN");
  EXPECT_STREQ(mpfGetFileTypeStr(7), "RV-EDL");
  _MpfFileType type = 0;
  char text[9];
  // Filled with a letter, so that the text compares equal only if the call writes the closing zero
  // itself.
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(mpfSetFileType(&type, text, 7), META_OK);
  EXPECT_EQ(type, 7);
  EXPECT_STREQ(text, "RV-EDL");
  EXPECT_EQ(mpfSetFileType(&type, text, 9), META_INVALIDARG);
}

// Clips are pointed at from takes and edits, so freeing one of those must also correct the clip,
// which stays in the profile.
TEST_F(MpfTest, ReleaseKeepsLinksAndCounts) {
  ASSERT_EQ(mpfAllocateMediaProfile(&p_), META_OK);
  _MpfMaterial *clip = nullptr;
  _MpfMaterial *take = nullptr;
  _MpfMaterial *edit = nullptr;
  _MpfComponent *c = nullptr;
  _MpfEditItem *item = nullptr;
  ASSERT_EQ(mpfAllocateMaterial(&p_->material, 0, &clip), META_OK);
  ASSERT_EQ(mpfAllocateMaterial(&p_->take_material, 0, &take), META_OK);
  ASSERT_EQ(mpfAllocateMaterial(&p_->edit_material, 0, &edit), META_OK);
  ASSERT_EQ(mpfAllocateComponent(&take->component, 0, &c), META_OK);
  c->material_ref = clip;
  // The link goes both ways, as the component's release has to find the clip in order to clear its
  // pointer back; otherwise the clip would keep the address of a freed component.
  clip->cmpt_ref = c;
  // Two items on the clip, one counted: the second release finds the count at 0.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(mpfAllocateEditItem(&edit->edititem, i, &item), META_OK);
    item->material = clip;
  }
  clip->item_ref_num = 1;
  EXPECT_EQ(mpfFreeMaterial(&p_->take_material, 0), META_OK);
  EXPECT_EQ(clip->cmpt_ref, nullptr);
  EXPECT_EQ(mpfFreeMaterial(&p_->edit_material, 0), META_OK);
  // The first item takes the count from 1 to 0, and the second must leave it there instead of
  // going to -1.
  EXPECT_EQ(clip->item_ref_num, 0);
}

// ---- Reader.

struct MpfCase {
  const char *name;
  std::string doc;
  int32_t result;
  // The number of the finding kept in the error info, 0 if there was none.
  int32_t err_no;
  int materials;  // -1: no profile
};

// In these cases META_FAIL means that no profile is returned, while a warning, an exceeded limit
// or a newer version still delivers what was read. So each case checks the result, the kept
// finding and the number of materials together.
TEST_F(MpfTest, ReaderTable) {
  // A disc meta in its own namespace inside Metadata gives a warning and the profile is kept,
  // whereas the empty DiscMeta without that namespace counts as an exceeded limit.
  const std::string discMeta =
      "<Metadata type=\"DiscMeta\"><dm:DiscMeta xmlns:dm=\"urn:schemas-merid:discMeta:ver.2.00\">"
      "<dm:KestoIdRef value=\"" + kMedia32 + "\"/></dm:DiscMeta></Metadata>";
  // The same kind of mistake can weigh differently by place: a missing dur costs a Material a
  // warning, a missing type in a Component the whole profile. An unknown attribute is a warning at
  // 2.00 but META_UPPER_VER at 2.10. The value 2147483648 is one more than a 32-bit int holds.
  const std::vector<MpfCase> cases = {
      {"minimal", mpfDoc(kSystem), 0, 0, 0},
      {"no System", mpfDoc(""), META_FAIL, 7, -1},
      {"15-digit systemId", mpfDoc("<System systemId=\"0123456789ABCDE\" systemKind=\"X\"/>"), META_FAIL, 33, -1},
      {"systemKind too long", mpfDoc("<System systemId=\"0123456789ABCDEF\" systemKind=\"" + std::string(64, 'k') + "\"/>"),
       META_FAIL, 33, -1},
      {"no systemKind", mpfDoc("<System systemId=\"0123456789ABCDEF\"/>"), META_FAIL, 4, -1},
      {"material without dur", mpfDoc(kSystem, material("", "", "uri=\"u\" type=\"MXF\" fps=\"25p\"")), META_WARNING, 4, 1},
      {"component without type", mpfDoc(kSystem, material("", "<Component uri=\"c\"/>")), META_FAIL, 4, -1},
      {"second proxy", mpfDoc(kSystem, material("", "<Proxy uri=\"p1\" type=\"MXF\"/><Proxy uri=\"p2\" type=\"MXF\"/>")),
       META_EQUIP_LMT, 246, 1},
      {"fourth relevant info",
       mpfDoc(kSystem, material("", "<RelevantInfo uri=\"a\" type=\"XML\"/><RelevantInfo uri=\"b\" type=\"BiM\"/>"
                                    "<RelevantInfo uri=\"c\" type=\"PPN\"/><RelevantInfo uri=\"d\" type=\"XML\"/>")),
       META_EQUIP_LMT, 246, 1},
      {"empty DiscMeta", mpfDoc(kSystem + "<Metadata type=\"t\"><DiscMeta/></Metadata>"), META_EQUIP_LMT, 246, 0},
      {"embedded disc meta", mpfDoc(kSystem + discMeta), META_WARNING, 5, 0},
      {"2.10 unknown attribute", mpfDoc(kSystem, material(" colour=\"red\""), "2.10"), META_UPPER_VER, 6, 1},
      {"2.00 unknown attribute", mpfDoc(kSystem, material(" colour=\"red\""), "2.00"), META_WARNING, 6, 1},
      {"mediaKind on System", mpfDoc("<System systemId=\"0123456789ABCDEF\" systemKind=\"X\" mediaKind=\"Merid\"/>"),
       META_WARNING, 6, 0},
      {"short mediaId on System",
       mpfDoc("<System systemId=\"0123456789ABCDEF\" systemKind=\"X\" mediaId=\"" + kMedia32.substr(1) + "\"/>"),
       META_WARNING, 33, 0},
      {"text between elements", mpfDoc(kSystem + "text"), META_WARNING, 8, 0},
      {"another root", "<DiscMeta xmlns=\"urn:schemas-merid:discMeta:ver.2.00\"><Properties/></DiscMeta>", META_FAIL, 5,
       -1},
      {"MediaProfileGrp root", "<MediaProfileGrp xmlns=\"" + kMpfNs + "\"/>", META_FAIL,
       7, -1},
      {"another default namespace",
       "<MediaProfile xmlns=\"http://example.com/x\" createdAt=\"2024-01-02T03:04:05Z\" version=\"2.00\"/>", META_FAIL,
       17, -1},
      {"no version", "<MediaProfile xmlns=\"" + kMpfNs + "\" createdAt=\"2024-01-02T03:04:05Z\"/>", META_FAIL, 4, -1},
      {"bad version", mpfDoc(kSystem, "", "2.0"), META_FAIL, 33, -1},
      {"long title", mpfDoc(kSystem, material(" title=\"" + std::string(64, 't') + "\"")), META_EQUIP_LMT, 246, 1},
      {"bad fps", mpfDoc(kSystem, material("", "", "uri=\"u\" type=\"MXF\" fps=\"30p\" dur=\"1\"")), META_WARNING, 33, 1},
      {"dur beyond int", mpfDoc(kSystem, material("", "", "uri=\"u\" type=\"MXF\" fps=\"50i\" dur=\"2147483648\"")),
       META_WARNING, 33, 1},
      {"not well-formed", mpfDoc(kSystem, "<Material"), META_FAIL, 1, -1},
  };
  for (const MpfCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse(c.doc), c.result);
    EXPECT_EQ(err_.err_no, c.err_no);
    if (c.materials < 0) {
      EXPECT_EQ(p_, nullptr);
    } else {
      // ASSERT ends the test here, as the next line goes through the pointer.
      ASSERT_NE(p_, nullptr);
      EXPECT_EQ(metaLLGetSize(&p_->material), c.materials);
    }
  }
}

TEST_F(MpfTest, ReaderValuesAndLines) {
  // The lists carry repeats and extra blanks on purpose, and the component has a duration but no
  // ch, so defaults can be told from values read.
  const std::string doc = mpfDoc(
      kSystem + "\n<Attached mediaId=\"" + kMedia32 + "\" mediaKind=\"Quintara\" mediaName=\"disc\"/>",
      material(" title=\"T&amp;1\" videoType=\"QDT50 QDT50\" audioType=\"LPCM16 LPCM24\" ch=\"4\" videoCh=\"2\""
               " aspectRatio=\"16:9\" offset=\"6\" umid=\"" + kUmid64 + "\" status=\"KEEP\"",
               "<Component uri=\"./Clip/C0001.MXF\" type=\"MXF\" mediaId=\"" + kMedia32 +
                   "\" fps=\"50p\" dur=\"7\"/><Proxy uri=\"p\" type=\"MP4\"/><RelevantInfo uri=\"r\" type=\"XML\"/>",
               "uri=\"./Clip/C0001.MXF\" type=\"MXF\" fps=\" 59.94p  59.94p 50i \" dur=\"100\""),
      "2.00", " baseURI=\"./\"");
  ASSERT_EQ(parse(doc), META_OK) << err_.err_no;
  EXPECT_EQ(mpfGetVersionNumber(p_), 200);
  EXPECT_STREQ(p_->system_id, "0123456789ABCDEF");
  EXPECT_STREQ(p_->base_uri, "./");
  ASSERT_NE(p_->attached, nullptr);
  EXPECT_EQ(p_->attached->media_kind, 2);
  _MpfMaterial *m = mat(0);
  EXPECT_EQ(m->valid, META_BOOL_TRUE);
  // The list names 59.94p twice with extra blanks. The repeat is dropped, which leaves two
  // entries, and the 0 behind them ends the list.
  EXPECT_EQ(m->fps[0], META_FPS_59_94_P);
  EXPECT_EQ(m->fps[1], META_FPS_50_I);
  EXPECT_EQ(m->fps[2], 0);
  // "QDT50 QDT50" counts once, so the second place stays 0, while the two different audio types
  // below fill two places.
  EXPECT_EQ(m->video_type[1], 0);
  EXPECT_EQ(m->audio_type[1], 3);
  EXPECT_STREQ(m->title, "T&1");
  EXPECT_EQ(m->status, 4);
  EXPECT_EQ(m->umid[31], 0xEF);
  auto *c = at<_MpfComponent>(&m->component, 0);
  EXPECT_EQ(c->parent_material, m);
  // A separate flag records that dur was present, so a duration of 0 can be told from a missing
  // one.
  EXPECT_EQ(c->dur_set, META_BOOL_TRUE);
  EXPECT_EQ(c->ch, -1);
  EXPECT_STREQ(c->type_str, "MXF");

  // The kept finding's line is that of the element that caused it.
  EXPECT_EQ(parse(mpfDoc(kSystem, "\n\n" + material("", "", "uri=\"u\" type=\"MXF\" fps=\"50i\""))), META_WARNING);
  EXPECT_EQ(err_.line, 9);
  // Without dur the material stays in the list but is marked as not valid, and the writer leaves
  // such a material out.
  EXPECT_EQ(mat(0)->valid, META_BOOL_FALSE);
  EXPECT_EQ(parse(mpfDoc("")), META_FAIL);
  EXPECT_EQ(err_.line, 5);
  // A fatal parser error keeps the parser's line.
  EXPECT_EQ(parse(mpfDoc(kSystem, "\n<Material></Contents>")), META_FAIL);
  EXPECT_EQ(err_.err_no, 1);
  EXPECT_GT(err_.line, 5);
}

TEST_F(MpfTest, ParseArguments) {
  const std::string doc = mpfDoc(kSystem);
  // One argument is null in each call and the rest are usable, so each check is tested by itself.
  EXPECT_EQ(mpfParseMediaProfile(nullptr, 1, &p_, handle_, &err_), META_INVALIDARG);
  EXPECT_EQ(mpfParseMediaProfile(doc.data(), 1, nullptr, handle_, &err_), META_INVALIDARG);
  EXPECT_EQ(mpfParseMediaProfile(doc.data(), 1, &p_, nullptr, &err_), META_INVALIDARG);
  EXPECT_EQ(mpfParseMediaProfile(doc.data(), 1, &p_, handle_, nullptr), META_INVALIDARG);
  // The work buffer held by another parse.
  ASSERT_EQ(xmlEntryWorkBuf(), 0);
  EXPECT_EQ(parse(doc), META_OUTOFMEMORY);
  (void)xmlReleaseWorkBuf();
  // The same document is read once the buffer is released, so the refused parse has left nothing
  // held that blocks the next one.
  EXPECT_EQ(parse(doc), META_OK);
}

// ---- Writer.

TEST_F(MpfTest, WriterSystemOnly) {
  ASSERT_EQ(parse(mpfDoc(kSystem)), META_OK);
  // No material means no Contents element. The expected text has the id in upper case, though the
  // document read has it in lower case.
  const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MediaProfile xmlns=\"" + kMpfNs +
                               "\" createdAt=\"2024-01-02T03:04:05Z\" version=\"2.00\" >\n\t<Properties>\n"
                               "\t\t<System systemId=\"0123456789ABCDEF\" systemKind=\"XDS\" />\n\t</Properties>\n"
                               "</MediaProfile>\n";
  // Exactly the text and its closing zero. The length returned does not count the zero, so a
  // buffer of that length alone is one byte too small.
  std::vector<char> buf(expected.size() + 1);
  int32_t n = -1;
  ASSERT_EQ(mpfSrlzMediaProfile(buf.data(), static_cast<int32_t>(buf.size()), p_, &n), META_OK);
  EXPECT_EQ(std::string(buf.data()), expected);
  EXPECT_EQ(n, static_cast<int32_t>(expected.size()));
  // One byte short: nothing, and the buffer emptied.
  EXPECT_EQ(mpfSrlzMediaProfile(buf.data(), static_cast<int32_t>(expected.size()), p_, &n), META_OUTOFMEMORY);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(n, 0);
  EXPECT_EQ(mpfSrlzMediaProfile(nullptr, 10, p_, &n), META_INVALIDARG);
  EXPECT_EQ(mpfSrlzMediaProfile(buf.data(), -1, p_, &n), META_INVALIDARG);
  // Pretty flag false: line feeds, no tabs.
  std::string plain = expected;
  // Both forms have the same line feeds, so removing the tabs from the pretty text gives the plain
  // one.
  plain.erase(std::remove(plain.begin(), plain.end(), '\t'), plain.end());
  // This function returns the length, or -1 on failure, not a result code as mpfSrlzMediaProfile
  // does.
  EXPECT_EQ(MediaProfileSerialize(p_, buf.data(), static_cast<int32_t>(buf.size()), META_BOOL_FALSE, 200),
            static_cast<int32_t>(plain.size()));
  EXPECT_EQ(std::string(buf.data(), plain.size()), plain);
  // Without a buffer it returns the length needed, which lets a caller measure first.
  EXPECT_EQ(MediaProfileSerialize(p_, nullptr, 0, META_BOOL_TRUE, 200), static_cast<int32_t>(expected.size()));
  // 39 bytes is the XML declaration with its line feed, so the space runs out right after the
  // first line.
  EXPECT_EQ(MediaProfileSerialize(p_, buf.data(), 39, META_BOOL_TRUE, 200), -1);
}

TEST_F(MpfTest, WriterVersionRules) {
  // Three materials, each with something that 1.10 leaves out: channel counts and a memory card
  // kind, a frame rate of 60p, and the aspect ratio 256:135. One document thus serves both
  // versions.
  const std::string doc = mpfDoc(
      kSystem + "<Attached mediaId=\"" + kMedia32 + "\" mediaKind=\"OVKMemoryCard\"/>",
      material(" videoCh=\"1\"", "<Component uri=\"c\" type=\"MXF\" mediaKind=\"TLMemoryCard\" videoCh=\"1\"/>") +
          material("", "", "uri=\"./Clip/C0002.MXF\" type=\"MXF\" fps=\"60p\" dur=\"5\"") +
          material(" videoCh=\"2\" aspectRatio=\"256:135\""));
  ASSERT_EQ(parse(doc), META_OK) << err_.err_no;
  const std::string at200 = write(200);
  EXPECT_NE(at200.find("<Attached mediaId=\"" + kMedia32 + "\" mediaKind=\"OVKMemoryCard\" />"), std::string::npos);
  EXPECT_NE(at200.find("fps=\"60p\""), std::string::npos);
  // dur is followed directly by offset, so the material's videoCh of 1 is not written. The
  // component below does keep its videoCh of 1, and the third material its 2.
  EXPECT_NE(at200.find("fps=\"59.94i\" dur=\"100\" offset=\"0\">\n"), std::string::npos) << at200;
  EXPECT_NE(at200.find("<Component uri=\"c\" type=\"MXF\" mediaKind=\"TLMemoryCard\" videoCh=\"1\"/>"),
            std::string::npos);
  EXPECT_NE(at200.find("videoCh=\"2\" aspectRatio=\"256:135\" offset=\"0\"/>\n"), std::string::npos);

  const std::string at110 = write(110);
  EXPECT_NE(at110.find("version=\"1.10\""), std::string::npos);
  EXPECT_EQ(at110.find("Attached"), std::string::npos);
  EXPECT_EQ(at110.find("60p"), std::string::npos);
  EXPECT_EQ(at110.find("videoCh"), std::string::npos);
  EXPECT_EQ(at110.find("TLMemoryCard"), std::string::npos);
  EXPECT_EQ(at110.find("256:135"), std::string::npos);
  // Of the component's four attributes just uri and type remain at 1.10.
  EXPECT_NE(at110.find("<Component uri=\"c\" type=\"MXF\"/>"), std::string::npos);
  EXPECT_NE(at110.find("offset=\"0\""), std::string::npos);
  // An unsupported version gives an empty version text.
  EXPECT_NE(write(150).find("version=\"\""), std::string::npos);
}

TEST_F(MpfTest, WriterChoosesMaterials) {
  // The missing dur makes the material not valid, which is the state the first check needs.
  ASSERT_EQ(parse(mpfDoc(kSystem, material("", "", "uri=\"./Clip/C0001.MXF\" type=\"MXF\" fps=\"50i\""))),
            META_WARNING);
  // The list has an entry but none that can be written, so the Contents element is left out too,
  // not written empty.
  EXPECT_EQ(write().find("Contents"), std::string::npos);
  mat(0)->valid = META_BOOL_TRUE;
  _MpfMaterial *take = nullptr;
  _MpfMaterial *edit = nullptr;
  ASSERT_EQ(mpfAllocateMaterial(&p_->take_material, 0, &take), META_OK);
  // The profile releases this text along with the take, so it must come from the pool and not be a
  // literal.
  take->uri = mpfTestText("./Take/T1.SMI");
  take->fps[0] = META_FPS_50_I;
  take->valid = META_BOOL_TRUE;
  // The take is valid and complete, so its kind is the one thing that can keep it out of the text.
  take->kind = MPF_KIND_VIRTUAL_TAKE;
  ASSERT_EQ(mpfAllocateMaterial(&p_->edit_material, 0, &edit), META_OK);
  edit->uri = mpfTestText("./Edit/E0001E01.SMI");
  edit->fps[0] = META_FPS_50_I;
  // Sets the number and the text of the type together, so that the two agree.
  mpfSetFileType(&edit->type, edit->type_str, 7);
  std::string out = write();
  EXPECT_EQ(out.find("T1.SMI"), std::string::npos);
  // The duration and offset were not set and are written as 0. The edit appears although this test
  // does not set its valid flag.
  EXPECT_NE(out.find("<Material uri=\"./Edit/E0001E01.SMI\" type=\"RV-EDL\" fps=\"50i\" dur=\"0\" offset=\"0\"/>\n"),
            std::string::npos)
      << out;
  // Just the kind changes, and the same take now appears.
  take->kind = MPF_KIND_TAKE;
  EXPECT_NE(write().find("T1.SMI"), std::string::npos);
}

TEST_F(MpfTest, RoundTripAt200) {
  const std::string doc = mpfDoc(
      kSystem + "<Attached mediaId=\"" + kMedia32 + "\" mediaKind=\"Merid\" mediaName=\"a&lt;b\"/>"
                "<Metadata type=\"DiscMeta\"/>",
      material(" title=\"t\" videoType=\"QDT50\" audioType=\"LPCM16 A-Law\" ch=\"2\" videoCh=\"2\" aspectRatio=\"4:3\""
               " offset=\"3\" umid=\"" + kUmid64 + "\" status=\"OK\"",
               "<Component uri=\"./Clip/C0001V01.MXF\" type=\"MXF\" mediaId=\"" + kMedia32 +
                   "\" mediaKind=\"Unknown\" mediaName=\"n\" videoType=\"QDT50\" audioType=\"LPCM24\" fps=\"50i\""
                   " dur=\"10\" ch=\"1\" videoCh=\"1\" aspectRatio=\"mixed\" offset=\"4\" umid=\"" + kUmid64 + "\"/>"
                   "<Proxy uri=\"./Sub/C0001S01.MXF\" type=\"MXF\" videoType=\"RV_Proxy_Video\" audioType=\"A-Law\"/>"
                   "<RelevantInfo uri=\"./Clip/C0001M01.XML\" type=\"XML\" fps=\"50i\" dur=\"3\" offset=\"1\"/>") +
          material("", "", "uri=\"./Edit/E0001E01.SMI\" type=\"RV-EDL\" fps=\"50i\" dur=\"9\""),
      "2.00", " baseURI=\"./\"");
  ASSERT_EQ(parse(doc), META_OK) << err_.err_no << " line " << err_.line;
  // The first output is compared with the second, not with the source, since writing adds defaults
  // such as offset="0" to the second material. What has been written once must come back
  // unchanged.
  const std::string first = write(INT_MAX);
  ASSERT_EQ(parse(first), META_OK) << first;
  EXPECT_EQ(write(INT_MAX), first);
  EXPECT_EQ(metaLLGetSize(&p_->material), 2);
  // The name has been read, written and read again, so the escape must have been undone and redone
  // without doubling.
  EXPECT_STREQ(p_->attached->media_name, "a<b");
  auto *c = at<_MpfComponent>(&mat(0)->component, 0);
  EXPECT_EQ(c->offset, 4);
  EXPECT_EQ(c->media_kind, 5);
  EXPECT_EQ(mat(0)->offset, 3);
  EXPECT_STREQ(at<_MpfProxy>(&mat(0)->proxy, 0)->uri, "./Sub/C0001S01.MXF");
  // INT_MAX writes a 1.10 document by the 1.10 rules.
  ASSERT_EQ(parse(mpfDoc(kSystem, material(" videoCh=\"2\""), "1.10")), META_OK);
  // videoCh was read from the 1.10 document without a finding; it is the writer that leaves it
  // out.
  const std::string old = write(INT_MAX);
  EXPECT_NE(old.find("version=\"1.10\""), std::string::npos);
  EXPECT_EQ(old.find("videoCh"), std::string::npos);
}

TEST_F(MpfTest, Facade) {
  ASSERT_EQ(parse(mpfDoc(kSystem)), META_OK);
  std::vector<char> buf(4096);
  int32_t n = 0;
  // Here the profile comes before the buffer, the other way round from mpfSrlzMediaProfile.
  EXPECT_EQ(mepsAsSrlzMediaPro(1, p_, buf.data(), static_cast<int32_t>(buf.size()), &n), META_OK);
  EXPECT_GT(n, 0);
  EXPECT_EQ(mepsAsSrlzMediaProWithVersion(1, p_, buf.data(), static_cast<int32_t>(buf.size()), &n, 110), META_OK);
  EXPECT_NE(std::string(buf.data()).find("version=\"1.10\""), std::string::npos);
  EXPECT_EQ(mepsAsSrlzMediaPro(1, p_, nullptr, 100, &n), META_INVALIDARG);
  EXPECT_EQ(mepsAsFreeMediaPro(1, p_), META_OK);
  // The facade has released the profile, and TearDown would free it a second time if the pointer
  // stayed.
  p_ = nullptr;
  EXPECT_EQ(mepsAsFreeMediaPro(1, nullptr), META_INVALIDARG);
}

// ---- Hostile input.

TEST_F(MpfTest, HundredThousandMaterials) {
  resetArena(metalib_testing::kArenaCapacity);
  std::string contents;
  const std::string one = material() + "\n";
  // One allocation up front instead of repeated growing while 100000 elements are added.
  contents.reserve(one.size() * 100000);
  for (int i = 0; i < 100000; ++i) contents += one;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(parse(mpfDoc(kSystem, contents)), META_EQUIP_LMT);
  // A loose bound against reading time that grows with the square of the number of elements; it is
  // not a measure of speed.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(err_.err_no, 246);
  ASSERT_NE(p_, nullptr);
  // The elements beyond the limit are refused, while those read before it stay usable.
  EXPECT_EQ(metaLLGetSize(&p_->material), MPF_MAX_MATERIAL);
  // A child of a material beyond the limit finds none.
  EXPECT_EQ(parse(mpfDoc(kSystem, contents.substr(0, one.size() * 1300) + material("", "<Proxy uri=\"p\" type=\"MXF\"/>"))),
            META_FAIL);
  // The 1300 elements are whole, because the text is cut at a multiple of one element's length.
  // They fill the list, so the last material gets no record to which its proxy could be attached.
  EXPECT_EQ(err_.err_no, 255);
}

TEST_F(MpfTest, EveryTruncation) {
  // Holds each kind of child element once, so the cuts fall into the reading of every one of them.
  const std::string doc = mpfDoc(
      kSystem + "<Attached mediaId=\"" + kMedia32 + "\" mediaKind=\"Merid\"/><Metadata type=\"m\"/>",
      material(" title=\"t\" umid=\"" + kUmid64 + "\"",
               "<Component uri=\"c\" type=\"MXF\" fps=\"50i\"/><Proxy uri=\"p\" type=\"MXF\"/>"
               "<RelevantInfo uri=\"r\" type=\"XML\"/>"));
  // The whole text must parse first; otherwise the failures below would say nothing about the cut.
  ASSERT_EQ(parse(doc), META_OK);
  // Only the final line feed may go: every shorter text is not well-formed.
  const int complete = static_cast<int>(doc.size()) - 1;
  // The pointer and length go straight to the parser, as the length is what marks the cut. The
  // previous profile is released first, since one cut does succeed and leaves one behind.
  disctest::everyTruncation(doc, [this, complete](const char *text, int n) {
    if (p_) mpfFreeMediaProfile(p_);
    p_ = nullptr;
    const int32_t r = mpfParseMediaProfile(text, n, &p_, handle_, &err_);
    EXPECT_EQ(r, n == complete ? META_OK : META_FAIL) << n;
    // A failed parse must give back no profile, even if the cut came after materials had been
    // read.
    EXPECT_EQ(p_ != nullptr, n == complete);
  });
}

}  // namespace
