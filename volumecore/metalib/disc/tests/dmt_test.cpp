// Disc meta: reader, writer, parts and the key frame's 720p pairing.
#include <climits>
#include <string>
#include <vector>

#include "disc/dmt.h"
#include "disc_fixture.h"
#include "idx/idx_model.h"
#include "metalib_testing/EscapingText.h"

namespace {

using disctest::DiscArenaTest;

// Exercises the disc meta model from XML to memory and back, and then its key frame against an
// index of clips. Documents built by dmtDoc go through the fixture's parse, and models come back
// out through write or the serializers with a caller's buffer, so many tests compare a model with
// its own reread text. The key frame tests build a small index by hand, because a key frame is
// valid only in relation to a clip's id, rate and duration. Each model is freed with
// dmtFreeDiscMeta, and the index separately.
const char kKesto[] = "0123456789ABCDEF0123456789ABCDEF";

// The id and the date are built in because a document without them fails, so body needs only the
// elements under test.
std::string dmtDoc(const std::string &body, const std::string &ns = "urn:schemas-merid:discMeta:ver.2.00",
                   const std::string &lib = " xmlns:lib=\"urn:schemas-merid:lib:ver.2.00\"") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DiscMeta xmlns=\"" + ns + "\"" + lib +
         ">\n<KestoIdRef value=\"" + kKesto + "\"/>\n<InitializedDate value=\"2024-01-02T03:04:05Z\"/>\n" + body +
         "</DiscMeta>\n";
}

std::string repeat(const std::string &piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

class DmtTest : public DiscArenaTest {
 protected:
  // The record is overwritten with 0x5A before the call, so a number left over from an earlier
  // case cannot pass for a fresh one.
  int32_t parse(const std::string &doc, _DmtDiscMeta **out) {
    std::memset(&err_, 0x5A, sizeof err_);
    return dmtParseDiscMeta(doc.data(), static_cast<int>(doc.size()), out, handle_, &err_);
  }
  static int subTitles(const _DmtDiscMeta *m) {
    int n = 0;
    for (auto *s = m->sub_title; s; s = s->next) ++n;
    return n;
  }
  // The first call measures with a null buffer and the second writes into n + 1 characters, the
  // extra one being for the NUL. Both must return the same length, or the measuring and the
  // writing pass have drifted apart.
  std::string write(_DmtDiscMeta *m, int indent, _MetaBool standalone, const char *prefix, int version, int lib) {
    const int n = DiscmetaSerialize(m, nullptr, 0, indent, standalone, prefix, version, lib);
    EXPECT_GT(n, 0);
    std::string text(static_cast<size_t>(n) + 1, '\0');
    EXPECT_EQ(DiscmetaSerialize(m, text.data(), n + 1, indent, standalone, prefix, version, lib), n);
    // Drops the terminating NUL, which would otherwise count as part of the string.
    text.resize(static_cast<size_t>(n));
    return text;
  }
  _DmtErrInfo err_{};
};

struct DmtCase {
  const char *name;
  std::string doc;
  int32_t result;
  int32_t err_no;
  int subTitles;  // -1: no model
};

TEST_F(DmtTest, ReaderTable) {
  const std::string kf = "<DiscKeyFrame clipId=\"C0001\" frameCount=\"10\"/>";
  // A bad or missing id or date fails the whole document, since both are required. Faults in
  // optional elements cost only the element and give a warning, so three sub-titles with one
  // lacking usAscii leave two. The ninth sub-title goes over the limit of eight and gives
  // META_EQUIP_LMT with the first eight kept.
  const std::vector<DmtCase> cases = {
      {"minimal", dmtDoc(""), 0, 0, 0},
      {"lower-case kesto id",
       "<DiscMeta xmlns=\"urn:schemas-merid:discMeta\"><KestoIdRef value=\"0123456789abcdef0123456789abcdef\"/>"
       "<InitializedDate value=\"2024-01-02T03:04:05+09:00\"/></DiscMeta>",
       0, 0, 0},
      {"kesto id of 31", "<DiscMeta xmlns=\"urn:schemas-merid:discMeta\"><KestoIdRef value=\"0123456789\"/></DiscMeta>",
       META_FAIL, 33, -1},
      {"19-character date",
       "<DiscMeta xmlns=\"urn:schemas-merid:discMeta\"><KestoIdRef value=\"" + std::string(kKesto) +
           "\"/><InitializedDate value=\"2024-01-02T03:04:05\"/></DiscMeta>",
       META_FAIL, 33, -1},
      {"no date",
       "<DiscMeta xmlns=\"urn:schemas-merid:discMeta\"><KestoIdRef value=\"" + std::string(kKesto) + "\"/></DiscMeta>",
       META_FAIL, 7, -1},
      {"nine sub-titles", dmtDoc(repeat("<SubTitle usAscii=\"s\"/>", 9)), META_EQUIP_LMT, 246, 8},
      {"sub-title without usAscii", dmtDoc("<SubTitle usAscii=\"a\"/><SubTitle/><SubTitle usAscii=\"c\"/>"),
       META_WARNING, 4, 2},
      {"second alias",
       dmtDoc("<MainTitle usAscii=\"m\"><lib:Alias>a</lib:Alias><lib:Alias>b</lib:Alias></MainTitle>"), META_WARNING,
       7, 0},
      {"unknown in 2.10", dmtDoc("<Foo/>", "urn:schemas-merid:discMeta:ver.2.10"), META_UPPER_VER, 5, 0},
      {"unknown in 2.00", dmtDoc("<Foo/>"), META_WARNING, 5, 0},
      // An unknown element's 5 comes first; the 2 of a vocabulary name replaces it in newer versions only.
      {"misplaced", dmtDoc("<MainTitle usAscii=\"m\"><SubTitle/></MainTitle>"), META_WARNING, 5, 0},
      {"misplaced in 2.10", dmtDoc("<MainTitle usAscii=\"m\"><SubTitle/></MainTitle>",
                                   "urn:schemas-merid:discMeta:ver.2.10"),
       META_UPPER_VER, 2, 0},
      {"key frame without id", dmtDoc("<DiscKeyFrame frameCount=\"3\"/>"), META_WARNING, 4, 0},
      {"key frame", dmtDoc(kf), 0, 0, 0},
      {"long description", dmtDoc("<Description>" + std::string(2048, 'd') + "</Description>"), META_WARNING, 34, 0},
      {"text in a leaf", dmtDoc("<UserDiscId value=\"x\">t</UserDiscId>"), META_WARNING, 8, 0},
      {"wrong root", "<Disc xmlns=\"urn:schemas-merid:discMeta\"/>", META_FAIL, 3, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    _DmtDiscMeta *m = nullptr;
    EXPECT_EQ(parse(c.doc, &m), c.result);
    EXPECT_EQ(err_.err_no, c.err_no);
    // These cases end in META_FAIL, where the reader leaves the pointer null.
    if (c.subTitles < 0) {
      EXPECT_EQ(m, nullptr);
      continue;
    }
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(subTitles(m), c.subTitles);
    dmtFreeDiscMeta(m);
  }
}

// A text that comes in several runs (character references are runs of their own) is read whole.
TEST_F(DmtTest, TextsInSeveralRunsAreReadWhole) {
  // The entity for the ampersand is decoded, while the references for carriage return and tab stay
  // as literal text. Such a reference therefore counts as 5 characters: 2000 + 5 + 42 makes 2047,
  // which is kept, and one more makes 2048, which is dropped. An empty expected text means that
  // only the length is compared.
  const struct {
    const char *name;
    std::string description;
    const char *expected;  // null: no description
  } cases[] = {
      {"references", "x&#xD;y&#x9;z&amp;", "x&#xD;y&#x9;z&"},
      {"line breaks and blanks", "\n  a\n\n", "\n  a\n\n"},
      {"2047 in all", std::string(2000, 'd') + "&#xD;" + std::string(42, 'e'), ""},
      {"2048 in all", std::string(2000, 'd') + "&#xD;" + std::string(43, 'e'), nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    _DmtDiscMeta *m = nullptr;
    const int32_t r = parse(dmtDoc("<MainTitle usAscii=\"m\"><lib:Alias>A&#xD;B</lib:Alias></MainTitle>"
                                   "<Description>" + c.description + "</Description>"),
                            &m);
    ASSERT_NE(m, nullptr);
    // The alias is a text element too and has to join its runs in the same way.
    EXPECT_STREQ(m->main_title->alias.lang, "A&#xD;B");
    if (!c.expected) {
      EXPECT_EQ(r, META_WARNING);
      EXPECT_EQ(err_.err_no, 34);
      // A text that is too long is dropped as a whole, not cut to the limit.
      EXPECT_EQ(m->description, nullptr);
    } else {
      EXPECT_EQ(r, 0);
      ASSERT_NE(m->description, nullptr);
      if (*c.expected) EXPECT_STREQ(m->description, c.expected);
      else EXPECT_EQ(std::strlen(m->description), 2047u);
    }
    dmtFreeDiscMeta(m);
  }
}

TEST_F(DmtTest, VersionsAndKestoId) {
  _DmtDiscMeta *m = nullptr;
  ASSERT_EQ(parse("<DiscMeta xmlns=\"urn:schemas-merid:discMeta\"><KestoIdRef value=\"0123456789abcdef0123456789abcdef"
                  "\"/><InitializedDate value=\"2024-01-02T03:04:05Z\"/></DiscMeta>",
                  &m),
            0);
  // A namespace without a version suffix is read as version 0, and so is a lib namespace that is
  // not declared at all.
  EXPECT_EQ(m->version, 0);
  EXPECT_EQ(m->lib_version, 0);
  // The document has the id in lower case; the model holds it in upper case.
  EXPECT_STREQ(m->kesto_id_ref, kKesto);
  dmtFreeDiscMeta(m);
  ASSERT_EQ(parse(dmtDoc("", "urn:schemas-merid:discMeta:ver.1.10", " xmlns:lib=\"urn:schemas-merid:lib:ver.1.20\""),
                  &m),
            0);
  // The two namespaces are versioned independently, with ver.1.10 becoming 110 and ver.1.20
  // becoming 120.
  EXPECT_EQ(m->version, 110);
  EXPECT_EQ(m->lib_version, 120);
  dmtFreeDiscMeta(m);
}

TEST_F(DmtTest, SubTitlesKeepOrderAroundInvalidOnes) {
  _DmtDiscMeta *m = nullptr;
  // The second sub-title has a character outside ASCII in usAscii and the first date is not a
  // date, so both are dropped while what follows is still read.
  ASSERT_EQ(parse(dmtDoc("<SubTitle usAscii=\"a\"/><SubTitle usAscii=\"b\xC3\xA9\"/><SubTitle usAscii=\"c\"/>"
                         "<UserSpecificDate type=\"t1\" value=\"bad\"/><UserSpecificDate type=\"t2\" "
                         "value=\"2024-01-02T03:04:05Z\"/>"),
                  &m),
            META_WARNING);
  ASSERT_EQ(subTitles(m), 2);
  EXPECT_STREQ(m->sub_title->title.usascii, "a");
  // The third sub-title has to be linked directly behind the first, with no empty node left
  // between them.
  EXPECT_STREQ(m->sub_title->next->title.usascii, "c");
  ASSERT_NE(m->user_spec_date, nullptr);
  EXPECT_STREQ(m->user_spec_date->type, "t2");
  EXPECT_EQ(m->user_spec_date->next, nullptr);
  dmtFreeDiscMeta(m);
}

TEST_F(DmtTest, WriterForms) {
  struct tm when = {};
  // The year counts from 1900 and the month from 0, so this is 2 January 2024 at midnight.
  when.tm_year = 124;
  when.tm_mon = 0;
  when.tm_mday = 2;
  _DmtDiscMeta *m = nullptr;
  // Right length, but the last of the 32 characters is not a hex digit. The next call has only
  // digits, but 16 of them.
  EXPECT_EQ(dmtCreateDiscMeta(&m, "0123456789abcdef0123456789abcdeX", &when, 0), META_INVALIDARG);
  EXPECT_EQ(dmtCreateDiscMeta(&m, "0123456789abcdef", &when, 0), META_INVALIDARG);
  // A longer text gives its first 32 characters.
  ASSERT_EQ(dmtCreateDiscMeta(&m, "0123456789abcdef0123456789abcdefXYZ", &when, 0), 0);
  EXPECT_STREQ(m->kesto_id_ref, kKesto);
  EXPECT_EQ(dmtFreeDiscMeta(m), 0);
  m = nullptr;
  // The offset is given in minutes, and 540 are written as +09:00. The clock time itself is not
  // shifted and stays at midnight.
  ASSERT_EQ(dmtCreateDiscMeta(&m, "0123456789abcdef0123456789abcdef", &when, 540), 0);
  EXPECT_STREQ(m->kesto_id_ref, kKesto);
  EXPECT_STREQ(m->initialized_date, "2024-01-02T00:00:00+09:00");
  ASSERT_EQ(dmtAllocDiscKeyFrame(m), 0);
  // Only the UMID is set and the clip id is left alone, which makes this a key frame that version
  // 100 does not write.
  m->disc_key_frame->umid[0] = 0x06;
  m->disc_key_frame->frame_count = 5;

  // Version 100 with a UMID-only key frame: no DiscKeyFrame; 100/0: the lib namespace without suffix.
  std::string text = write(m, 0, 2, nullptr, 100, 0);
  EXPECT_EQ(text.find("DiscKeyFrame"), std::string::npos) << text;
  EXPECT_NE(text.find("xmlns=\"urn:schemas-merid:discMeta:ver.1.00\" xmlns:lib=\"urn:schemas-merid:lib\">"),
            std::string::npos)
      << text;
  // Version 200 can express a key frame by UMID, so the same model now writes the element.
  text = write(m, 0, 2, nullptr, 200, 200);
  EXPECT_NE(text.find("<DiscKeyFrame umid=\"06"), std::string::npos) << text;
  EXPECT_NE(text.find("frameCount=\"5\"/>"), std::string::npos) << text;

  // Embedded with a prefix.
  text = write(m, 0, 1, "dm", 200, 200);
  // Searching backwards from position 0 can match only at the start, so this checks how the text
  // begins.
  EXPECT_EQ(text.rfind("<Metadata type=\"text/xml; charset=utf-8\">\n\t<dm:DiscMeta xmlns:dm=\"urn:schemas-merid:"
                       "discMeta:ver.2.00\"",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("\t\t<dm:KestoIdRef value="), std::string::npos) << text;
  EXPECT_NE(text.find("\t</dm:DiscMeta>\n</Metadata>"), std::string::npos) << text;

  // A main title with markup characters round-trips.
  ASSERT_EQ(dmtAllocMainTitle(m), 0);
  std::strcpy(m->main_title->usascii, "A & B <1>");
  std::strcpy(m->main_title->alias.lang, "x<y");
  std::strcpy(m->main_title->alias.lang_type, "ja");
  char buf[4096];
  int length = 0;
  ASSERT_EQ(dmtSrlzDiscmeta(buf, sizeof buf, m, &length), 0);
  // The length leaves out the NUL, so a buffer of exactly that size is one short. The refused call
  // empties the buffer, and the text has to be written again before it is parsed.
  EXPECT_EQ(dmtSrlzDiscmeta(buf, length, m, &length), META_OUTOFMEMORY);
  EXPECT_STREQ(buf, "");
  ASSERT_EQ(dmtSrlzDiscmeta(buf, sizeof buf, m, &length), 0);
  _DmtDiscMeta *back = nullptr;
  ASSERT_EQ(parse(std::string(buf, static_cast<size_t>(length)), &back), 0) << buf;
  ASSERT_NE(back->main_title, nullptr);
  EXPECT_STREQ(back->main_title->usascii, "A & B <1>");
  EXPECT_STREQ(back->main_title->alias.lang, "x<y");
  EXPECT_STREQ(back->main_title->alias.lang_type, "ja");
  ASSERT_NE(back->disc_key_frame, nullptr);
  EXPECT_EQ(back->disc_key_frame->frame_count, 5u);

  // INT_MAX keeps the model's versions, twice in a row.
  back->version = 110;
  back->lib_version = 0;
  // The second call must give the same text as the first, so writing may not change the versions
  // in the model.
  ASSERT_EQ(dmtSrlzDiscmetaWithVersion(buf, sizeof buf, back, &length, INT_MAX, INT_MAX), 0);
  ASSERT_EQ(dmtSrlzDiscmetaWithVersion(buf, sizeof buf, back, &length, INT_MAX, INT_MAX), 0);
  EXPECT_NE(std::string(buf).find(":ver.1.10\" xmlns:lib=\"urn:schemas-merid:lib\">"), std::string::npos) << buf;
  dmtFreeDiscMeta(back);
  dmtFreeDiscMeta(m);
}

// The longest Description the reader keeps, of characters that all escape, is written whole.
TEST_F(DmtTest, LongestEscapedDescriptionIsWrittenWhole) {
  // Every character grows when it is escaped, so the written text is much longer than the 2047
  // characters the reader allows, and a buffer sized for the plain text would cut it.
  const std::string description = metalib_testing::escapingText(2047);
  _DmtDiscMeta *m = nullptr;
  ASSERT_EQ(parse(dmtDoc("<Description>" + metalib_testing::asEntities(description) + "</Description>"), &m), 0)
      << err_.err_no;
  _DmtDiscMeta *back = nullptr;
  ASSERT_EQ(parse(write(m, 0, 2, nullptr, 200, 200), &back), 0) << err_.err_no;
  ASSERT_NE(back->description, nullptr);
  EXPECT_EQ(std::string(back->description), description);
  dmtFreeDiscMeta(back);
  dmtFreeDiscMeta(m);
}

TEST_F(DmtTest, KeyFrame720p) {
  _IdxIndexFile *index = nullptr;
  ASSERT_EQ(idxAllocateIndex(&index), 0);
  _SmiEditItem *clip = nullptr;
  ASSERT_EQ(idxAllocateClip(index, nullptr, &clip, 0, 0, 0), 0);
  clip->clip->id = 3;
  clip->clip->fps = META_FPS_59_94_P;
  _DmtDiscMeta *m = nullptr;
  ASSERT_EQ(dmtAllocateDiscMeta(&m), 0);
  // Without a key frame there is nothing to convert, and the answer is 0.
  EXPECT_EQ(metaIsExec720pTransDiscMeta(m, index), 0);
  ASSERT_EQ(dmtAllocDiscKeyFrame(m), 0);
  // The index holds only clip 3, so this id finds no clip and gives a warning.
  m->disc_key_frame->clip_id = 4;
  m->disc_key_frame->frame_count = 7;
  EXPECT_EQ(metaIsExec720pTransDiscMeta(m, index), META_WARNING);
  m->disc_key_frame->clip_id = 3;
  EXPECT_EQ(metaIsExec720pTransDiscMeta(m, index), -30202);
  EXPECT_EQ(metaIsExec720pTransDiscMeta(nullptr, index), META_INVALIDARG);
  // The flag depends on the rate of the clip the key frame names. At 59.94 progressive the count
  // of 7 is reported as 7 * 2 = 14.
  metaSetDmt720pFlag(m, index);
  EXPECT_EQ(metaGetDiscKeyFrmCnt(m->disc_key_frame), 14u);
  // The writer puts out the doubled count as well. The element appears in version 100 because the
  // key frame has a clip id this time.
  EXPECT_NE(write(m, -1, 2, nullptr, 100, 0).find("<DiscKeyFrame clipId=\"C0003\" frameCount=\"14\"/>"),
            std::string::npos);
  // With an interlaced rate the flag is taken back and 7 is reported again, so doubling must not
  // have changed the stored count.
  clip->clip->fps = META_FPS_50_I;
  metaSetDmt720pFlag(m, index);
  EXPECT_EQ(metaGetDiscKeyFrmCnt(m->disc_key_frame), 7u);
  EXPECT_EQ(metaGetDiscKeyFrmCnt(nullptr), 0u);
  dmtFreeDiscMeta(m);
  idxFreeIndex(index);
}

TEST_F(DmtTest, KeyFrameAgainstTheIndex) {
  _IdxIndexFile *index = nullptr;
  ASSERT_EQ(idxAllocateIndex(&index), 0);
  _SmiEditItem *clip = nullptr;
  ASSERT_EQ(idxAllocateClip(index, nullptr, &clip, 0, 0, 0), 0);
  clip->clip->id = 2;
  clip->clip->fps = META_FPS_59_94_P;
  clip->clip->duration = 1000;
  _DmtDiscMeta *m = nullptr;
  ASSERT_EQ(dmtAllocateDiscMeta(&m), 0);
  // Each step starts from a new key frame, because the calls under test may change or delete the
  // one in the model. An ASSERT that fails in here leaves only the lambda.
  auto keyFrame = [&](uint32_t id, uint32_t count) {
    dmtFreeDiscKeyFrame(m);
    ASSERT_EQ(dmtAllocDiscKeyFrame(m), 0);
    m->disc_key_frame->clip_id = id;
    m->disc_key_frame->frame_count = count;
  };
  keyFrame(2, 301);
  EXPECT_EQ(dmt720pEncodeFrame(m, index), META_WARNING);
  // Refusing the count removes the key frame from the model, so later code must not hold on to the
  // old pointer.
  EXPECT_EQ(m->disc_key_frame, nullptr);
  keyFrame(2, 300);
  EXPECT_EQ(dmt720pEncodeFrame(m, index), 0);
  // 300 single frames become 150 pairs, with the second frame of a pair marked by 2. Writing
  // reverses this, 150 * 2, and gives 300 again.
  EXPECT_EQ(m->disc_key_frame->frame_count, 150u);
  EXPECT_EQ(m->disc_key_frame->frame_pair, 2);
  EXPECT_NE(write(m, -1, 2, nullptr, 200, 200).find("frameCount=\"300\""), std::string::npos);
  EXPECT_EQ(dmtParseDiscMetaPostProcess(m, index), 0);
  // Clip 3 is not in the index, so the key frame has nothing to refer to and is deleted.
  keyFrame(3, 1);
  EXPECT_EQ(dmtParseDiscMetaPostProcess(m, index), DMT_KEYFRAME_DELETED);
  // Frames count from 0, so a clip with duration 1000 ends at frame 999 and frame 1000 is already
  // outside.
  keyFrame(2, 1000);
  EXPECT_EQ(dmtParseDiscMetaPostProcess(m, index), DMT_KEYFRAME_DELETED);
  keyFrame(2, 5);
  // With neither a clip id nor a UMID there is nothing to compare, which is an error and not a
  // mismatch.
  EXPECT_EQ(dmtChkAndDltKeyFrameWithUmid(m, 0, nullptr), META_FAIL);
  // The key frame goes only when it names the given clip: id 3 leaves it in place, id 2 deletes
  // it.
  EXPECT_EQ(dmtChkAndDltKeyFrameWithUmid(m, 3, nullptr), 0);
  EXPECT_EQ(dmtChkAndDltKeyFrameWithUmid(m, 2, nullptr), DMT_KEYFRAME_DELETED);
  keyFrame(0, 5);
  // The clip's UMID bytes sit in the key frame's longer UMID from byte 10 on, and a match on that
  // part is enough for the deletion below.
  std::memcpy(m->disc_key_frame->umid + 10, clip->umid, IDX_UMID_SIZE);
  m->disc_key_frame->umid[0] = 6;
  uint8_t other[IDX_UMID_SIZE] = {1};
  EXPECT_EQ(dmtChkAndDltKeyFrameWithUmid(m, 0, other), 0);
  EXPECT_EQ(dmtChkAndDltKeyFrameWithUmid(m, 0, clip->umid), DMT_KEYFRAME_DELETED);
  dmtFreeDiscMeta(m);
  idxFreeIndex(index);
}

TEST_F(DmtTest, Hostile) {
  _DmtDiscMeta *m = nullptr;
  EXPECT_EQ(parse(dmtDoc(repeat("<SubTitle usAscii=\"s\"><lib:Alias>a</lib:Alias></SubTitle>", 10000)), &m),
            META_EQUIP_LMT);
  ASSERT_NE(m, nullptr);
  // The surplus of 9992 sub-titles, each with an alias, is passed over without ending the parse.
  EXPECT_EQ(subTitles(m), 8);
  dmtFreeDiscMeta(m);
  // The document uses each kind of optional element, so the cuts fall inside all of their tags and
  // texts.
  const std::string doc = dmtDoc(
      "<MainTitle usAscii=\"m\"><lib:Alias xml:lang=\"en\">a</lib:Alias></MainTitle><SubTitle usAscii=\"s\"/>"
      "<DiscKeyFrame clipId=\"C0001\" uri=\"u\" frameCount=\"1\"/><UserSpecificDate type=\"t\" "
      "value=\"2024-01-02T03:04:05Z\"/><UserDiscId value=\"label\"/><Description>d</Description>");
  disctest::everyTruncation(doc, [&](const char *text, int n) {
    _DmtDiscMeta *t = nullptr;
    const int32_t r = dmtParseDiscMeta(text, n, &t, handle_, &err_);
    const bool whole = static_cast<size_t>(n) + 1 == doc.size();  // all but the final line feed
    EXPECT_EQ(r, whole ? META_OK : META_FAIL) << n;
    // A model may come only from the complete document. A cut one has to release whatever was
    // built up to that point.
    EXPECT_EQ(t == nullptr, !whole);
    if (t) dmtFreeDiscMeta(t);
  });
}

}  // namespace
