// MEDIAPRO.XML generated from the volume index: the document, names, arguments, the facade and the
// vnt_meta kind.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "../mpf_gen_source.h"
#include "disc/dmt.h"
#include "disc/mpf.h"
#include "disc/mpf_gen.h"
#include "idx_fixture.h"
#include "metalib/meta_textutil.h"

namespace {

// The KestoIdRef value comes back as mediaId of the Attached element, and the escaped title gives
// the embedded copy an entity to carry. Callers pass sizeof minus 1, so the terminator is not
// parsed as text.
const char kGenDiscMeta[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DiscMeta xmlns=\"urn:schemas-merid:discMeta:ver.2.00\" "
    "xmlns:lib=\"urn:schemas-merid:lib:ver.2.00\">\n<KestoIdRef value=\"0123456789ABCDEF0123456789ABCDEF\"/>\n"
    "<InitializedDate value=\"2024-01-02T03:04:05Z\"/>\n<MainTitle usAscii=\"A &amp; B\"/>\n</DiscMeta>\n";

// Twenty digits, ten bytes, that stand before the index's own UMID digits in the written umid
// attributes. An expected value is this label followed by umidText of the fixture's seed.
const std::string kGenUmidLabel = "060A2B34010101050101";

// Holds one parsed index and one parsed disc meta that the tests change in place before calling
// generate. Each test gets a new fixture object, so an alias or id set in one test does not reach
// the next.
class MpfGenTest : public idxtest::IdxArenaTest {
 protected:
  // The base set-up comes first because the parsing below relies on what it prepares. The date is
  // 2024-01-02 03:04:05: tm_year counts from 1900, so 124 is 2024, and tm_mon counts from 0.
  void SetUp() override {
    IdxArenaTest::SetUp();
    const std::string doc = idxtest::indexXml(idxtest::clipXml(1), idxtest::editListXml(1), idxtest::componentXml(1));
    ASSERT_EQ(parse(doc, &index_), 0) << err_.err_no;
    _DmtErrInfo err{};
    ASSERT_EQ(dmtParseDiscMeta(kGenDiscMeta, sizeof kGenDiscMeta - 1, &disc_, handle_, &err), 0);
    date_.tm_year = 124;
    date_.tm_mon = 0;
    date_.tm_mday = 2;
    date_.tm_hour = 3;
    date_.tm_min = 4;
    date_.tm_sec = 5;
  }
  // An ASSERT in SetUp can stop before either pointer is filled, hence the null checks. Both
  // records are released before the base class tears down.
  void TearDown() override {
    if (disc_) dmtFreeDiscMeta(disc_);
    if (index_) idxFreeIndex(index_);
    IdxArenaTest::TearDown();
  }
  // The generated text, measured first; result of the writing call into *result.
  std::string generate(_MetaBool alias, int zone = 540, int32_t kind = 1, int version = 200,
                       int32_t *result = nullptr) {
    // Starts at -1 so that a measuring call that leaves it untouched cannot pass for a length. The
    // null buffer with size 0 asks for the length alone.
    int length = -1;
    EXPECT_EQ(idxmpfSrlzMediaProWithVersion(nullptr, 0, index_, disc_, &length, &date_, alias, "0011223344556677",
                                            "XDS", zone, kind, 1, version, 200, 200),
              0);
    // One byte more than the measured length, for the terminator the writer adds; the size passed
    // below is likewise length + 1.
    std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    int written = -1;
    const int32_t r = idxmpfSrlzMediaProWithVersion(text.data(), length + 1, index_, disc_, &written, &date_, alias,
                                                    "0011223344556677", "XDS", zone, kind, 1, version, 200, 200);
    // The result goes out before the expectations, which do not stop the function, so a caller can
    // still look at it.
    if (result) *result = r;
    EXPECT_EQ(r, 0);
    EXPECT_EQ(written, length);
    text.resize(static_cast<size_t>(written > 0 ? written : 0));
    return text;
  }
  // The embedded disc meta as its own writer makes it.
  std::string embedded() const {
    // Same two steps as generate: a null buffer measures, then n + 1 bytes take the text. The
    // returned count leaves out the terminator in both calls, so both must give n.
    const int n = DiscmetaSerialize(disc_, nullptr, 0, 2, 1, "dm", 200, 200);
    std::string text(static_cast<size_t>(n) + 1, '\0');
    EXPECT_EQ(DiscmetaSerialize(disc_, text.data(), n + 1, 2, 1, "dm", 200, 200), n);
    text.resize(static_cast<size_t>(n));
    return text;
  }
  _IdxIndexFile *index_ = nullptr;
  _DmtDiscMeta *disc_ = nullptr;
  struct tm date_ {};
};

TEST_F(MpfGenTest, DocumentFromClipEditListAndComponent) {
  const std::string clipUmid = kGenUmidLabel + idxtest::umidText(1);
  // Zone 540 is in minutes and appears as +09:00, with the hour of date_ written unshifted. The
  // UMID seeds are 1 for the clip, 7 for its proxy, 201 for the edit list and 301 for the
  // component. Materials follow the order clip, edit list, component.
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<MediaProfile xmlns=\"http://xmlns.merid.com/pro/metadata/mediaprofile\" "
      "createdAt=\"2024-01-02T03:04:05+09:00\" version=\"2.00\">\n"
      "\t<Properties>\n"
      "\t\t<System systemId=\"0011223344556677\" systemKind=\"XDS\"/>\n"
      "\t\t<Attached mediaId=\"0123456789ABCDEF0123456789ABCDEF\" mediaKind=\"Merid\"/>\n" +
      embedded() +
      "\n\t</Properties>\n"
      "\t<Contents>\n"
      "\t\t<Material uri=\"./Clip/C0001.MXF\" type=\"MXF\" videoType=\"MPEG2HD50CBR_1920_1080_422P@HL\" "
      "audioType=\"LPCM24\" fps=\"59.94i\" dur=\"100\" ch=\"2\" offset=\"0\" umid=\"" +
      clipUmid +
      "\">\n"
      "\t\t\t<Proxy uri=\"./Sub/C0001S01.MXF\" type=\"MXF\" videoType=\"RV_Proxy_Video\" audioType=\"A-Law\" umid=\"" +
      kGenUmidLabel + idxtest::umidText(7) +
      "\"/>\n"
      "\t\t\t<RelevantInfo uri=\"./Clip/C0001M01.XML\" type=\"XML\"/>\n"
      "\t\t</Material>\n"
      "\t\t<Material uri=\"./Edit/E0001E01.SMI\" type=\"RV-EDL\" fps=\"59.94i\" dur=\"50\" ch=\"2\" umid=\"" +
      kGenUmidLabel + idxtest::umidText(201) +
      "\">\n"
      "\t\t\t<RelevantInfo uri=\"./Edit/E0001M01.XML\" type=\"XML\"/>\n"
      "\t\t</Material>\n"
      "\t\t<Material uri=\"./Component/P0001.MXF\" type=\"MXF\" audioType=\"LPCM16\" fps=\"59.94i\" dur=\"100\" "
      "ch=\"1\" umid=\"" +
      kGenUmidLabel + idxtest::umidText(301) +
      "\" status=\"none\"/>\n"
      "\t</Contents>\n"
      "</MediaProfile>\n";
  EXPECT_EQ(generate(1), expected);
  // The expected text was built with embedded(), so the comparison above would also hold for wrong
  // embedded text. This checks separately that it starts two tabs deep with the dm prefix; rfind
  // from position 0 is a starts-with test.
  EXPECT_EQ(embedded().rfind("\t\t<Metadata type=\"text/xml; charset=utf-8\">\n\t\t\t<dm:DiscMeta xmlns:dm=", 0), 0u);
  // Without aliases the flag changes nothing.
  EXPECT_EQ(generate(2), expected);
}

TEST_F(MpfGenTest, ReadBackByTheProfileReader) {
  // The embedded disc meta's elements are unknown to the profile reader: a warning, the profile kept.
  const std::string text = generate(1);
  _MpfMediaProfile *profile = nullptr;
  _MpfErrInfo err{};
  EXPECT_EQ(mpfParseMediaProfile(text.data(), static_cast<int32_t>(text.size()), &profile, handle_, &err),
            META_WARNING);
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(err.err_no, 5);
  EXPECT_EQ(profile->version_num, 200);
  EXPECT_STREQ(profile->system_id, "0011223344556677");
  // One material each for the clip, the edit list and the component, in document order, so
  // position 0 is the clip.
  ASSERT_EQ(metaLLGetSize(&profile->material), 3);
  const auto *clip = static_cast<const _MpfMaterial *>(metaLLGet(&profile->material, 0));
  EXPECT_EQ(clip->valid, 2);
  EXPECT_EQ(clip->dur, 100);
  EXPECT_EQ(metaLLGetSize(&clip->proxy), 1);
  EXPECT_EQ(metaLLGetSize(&clip->relevant_info), 1);
  mpfFreeMediaProfile(profile);
}

// Flag 2 names files by alias and flag 1 by number. The aliases are copied into fixed arrays
// inside the index, so they must stay short.
TEST_F(MpfGenTest, AliasNames) {
  std::strcpy(index_->ctable.head->clip->alias, "Take <1>");
  std::strcpy(index_->etable->alias, "E0042E01");
  std::strcpy(index_->ptable.head->clip->alias, "Voice");
  // A clip alias is the stem for three files: the clip itself, the proxy with S01 and the relevant
  // file with M01. An edit-list alias is already a full stem, so E0042E01 loses its E01 before M01
  // is added, giving E0042M01. Markup characters are escaped in each.
  const std::string byAlias = generate(2);
  for (const char *piece : {"<Material uri=\"./Clip/Take &lt;1&gt;.MXF\"", "<Proxy uri=\"./Sub/Take &lt;1&gt;S01.MXF\"",
                            "<RelevantInfo uri=\"./Clip/Take &lt;1&gt;M01.XML\"", "<Material uri=\"./Edit/E0042E01.SMI\"",
                            "<RelevantInfo uri=\"./Edit/E0042M01.XML\"", "<Material uri=\"./Component/Voice.MXF\""}) {
    EXPECT_NE(byAlias.find(piece), std::string::npos) << piece << "\n" << byAlias;
  }
  // An alias not of the edit-list file form is written whole, also in the relevant file.
  std::strcpy(index_->etable->alias, "Cut");
  EXPECT_NE(generate(2).find("<RelevantInfo uri=\"./Edit/CutM01.XML\""), std::string::npos);
  // The aliases are still set here, so flag 1 has to ignore them and not merely fall back.
  const std::string byNumber = generate(1);
  EXPECT_NE(byNumber.find("./Clip/C0001.MXF"), std::string::npos);
  EXPECT_NE(byNumber.find("./Edit/E0001E01.SMI"), std::string::npos);
  EXPECT_NE(byNumber.find("./Component/P0001.MXF"), std::string::npos);
}

TEST_F(MpfGenTest, DatesVersionsAndKinds) {
  // A zone of 0 is written as Z; -90 minutes becomes -01:30. The time of day stays 03:04:05 in
  // both, since the zone only labels the date.
  EXPECT_NE(generate(1, 0).find("createdAt=\"2024-01-02T03:04:05Z\" version=\"2.00\">"), std::string::npos);
  EXPECT_NE(generate(1, -90).find("createdAt=\"2024-01-02T03:04:05-01:30\""), std::string::npos);
  struct Case {
    int version;
    const char *text;
  };
  // The version is in hundredths, so 110 is written as 1.10. The values 0 and 150 come out as
  // 1.00.
  for (const Case &c : {Case{0, "1.00"}, Case{100, "1.00"}, Case{110, "1.10"}, Case{140, "1.40"}, Case{150, "1.00"}}) {
    EXPECT_NE(generate(1, 0, 1, c.version).find(std::string("version=\"") + c.text + "\">\n"), std::string::npos)
        << c.version;
  }
  // Medium kind 0 leaves the Attached element out; kind 5 keeps it with mediaKind Unknown, where
  // kind 1 gives Merid.
  EXPECT_EQ(generate(1, 0, 0).find("<Attached"), std::string::npos);
  EXPECT_NE(generate(1, 0, 5).find("mediaKind=\"Unknown\""), std::string::npos);
  // idxmpfSrlzMediaPro: the index's minimum version 200 gives a 2.00 profile.
  char buf[8192];
  int length = 0;
  // The null disc meta drops the Metadata element, and the last argument, 2 here against 1 in
  // generate, drops the Proxy elements.
  ASSERT_EQ(idxmpfSrlzMediaPro(buf, sizeof buf, index_, nullptr, &length, &date_, 1, "0011223344556677", "XDS", 540,
                               0, 2),
            0);
  const std::string plain(buf, static_cast<size_t>(length));
  EXPECT_NE(plain.find("version=\"2.00\""), std::string::npos);
  EXPECT_EQ(plain.find("<Proxy"), std::string::npos);
  EXPECT_EQ(plain.find("Metadata"), std::string::npos);
  // System id and kind are escaped.
  ASSERT_EQ(idxmpfSrlzMediaPro(buf, sizeof buf, index_, nullptr, &length, &date_, 1, "00<1", "A&B", 0, 0, 1), 0);
  EXPECT_NE(std::string(buf).find("<System systemId=\"00&lt;1\" systemKind=\"A&amp;B\"/>"), std::string::npos);
}

TEST_F(MpfGenTest, ArgumentsAndBufferLimits) {
  char buf[8192];
  // Starts away from 0 so that the later checks for 0 show that a call has reset it.
  int length = 7;
  const std::string longKind(64, 'k');
  struct Case {
    const char *name;
    char *buf;
    int size;
    const _IdxIndexFile *index;
    int *length;
    const char *id;
    const char *kind;
    int32_t media;
  };
  // Each row spoils one argument and keeps the others usable. A null buffer is refused only
  // together with a size; with size 0 it is the measuring call that generate makes. Medium kinds 6
  // and -1 lie just outside the range, as 0 and 5 are accepted in the test above.
  const Case cases[] = {
      {"no index", buf, sizeof buf, nullptr, &length, "0011223344556677", "k", 1},
      {"null buffer with a size", nullptr, 10, index_, &length, "0011223344556677", "k", 1},
      {"buffer of size 0", buf, 0, index_, &length, "0011223344556677", "k", 1},
      {"no out length", buf, sizeof buf, index_, nullptr, "0011223344556677", "k", 1},
      {"no system id", buf, sizeof buf, index_, &length, nullptr, "k", 1},
      {"no system kind", buf, sizeof buf, index_, &length, "0011223344556677", nullptr, 1},
      {"system kind of 64", buf, sizeof buf, index_, &length, "0011223344556677", longKind.c_str(), 1},
      {"medium kind 6", buf, sizeof buf, index_, &length, "0011223344556677", "k", 6},
      {"medium kind -1", buf, sizeof buf, index_, &length, "0011223344556677", "k", -1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(idxmpfSrlzMediaPro(c.buf, c.size, c.index, nullptr, c.length, &date_, 1, c.id, c.kind, 0, c.media, 1),
              META_INVALIDARG)
        << c.name;
  }
  // A buffer of exactly the length has no room for the terminator.
  const std::string text = generate(1);
  std::vector<char> exact(text.size());
  // On failure the buffer holds an empty string and the length is 0, so a caller does not see a
  // cut-off document.
  EXPECT_EQ(idxmpfSrlzMediaProWithVersion(exact.data(), static_cast<int>(exact.size()), index_, disc_, &length, &date_,
                                          1, "0011223344556677", "XDS", 540, 1, 1, 200, 200, 200),
            META_OUTOFMEMORY);
  EXPECT_EQ(exact[0], '\0');
  EXPECT_EQ(length, 0);
  // A date the date writer refuses fails the generation.
  struct tm bad = date_;
  // Months run from 0 to 11, so 12 is one past December. The result is the same code as for a full
  // buffer, so callers cannot tell the two apart by it.
  bad.tm_mon = 12;
  EXPECT_EQ(idxmpfSrlzMediaPro(buf, sizeof buf, index_, nullptr, &length, &bad, 1, "0011223344556677", "k", 0, 1, 1),
            META_OUTOFMEMORY);
  // A clip named by a number above 9999 fails; with its alias it is written.
  index_->ctable.head->clip->id = 10000;
  // Flag 2 asks for aliases, but this clip's is still empty, so the name falls back to the number,
  // and 10000 does not fit the four digits.
  EXPECT_EQ(idxmpfSrlzMediaPro(buf, sizeof buf, index_, nullptr, &length, &date_, 2, "0011223344556677", "k", 0, 1, 1),
            META_OUTOFMEMORY);
  std::strcpy(index_->ctable.head->clip->alias, "Big");
  EXPECT_EQ(idxmpfSrlzMediaPro(buf, sizeof buf, index_, nullptr, &length, &date_, 2, "0011223344556677", "k", 0, 1, 1),
            0);
  // A component without clip information: the generation answers -30002, the entry point -30003.
  _SmiClipInfo *componentClip = std::exchange(index_->ptable.head->clip, nullptr);
  EXPECT_EQ(idxmpfMediaProfileSerialize(index_, nullptr, buf, sizeof buf, &date_, 2, "0011223344556677", "k", 0, 1, 1,
                                        200, 200, 200),
            META_INVALIDARG);
  EXPECT_EQ(idxmpfSrlzMediaPro(buf, sizeof buf, index_, nullptr, &length, &date_, 2, "0011223344556677", "k", 0, 1, 1),
            META_OUTOFMEMORY);
  EXPECT_EQ(length, 0);
  index_->ptable.head->clip = componentClip;
  // Edit lists numbered 0 or 10000 are left out.
  index_->etable->id = 10000;
  // Flag 2 is needed because the clip still has the number 10000 and can only be named by its
  // alias.
  EXPECT_EQ(generate(2).find("./Edit/"), std::string::npos);
}

// The audio codecs in the order of the output channels, each once and only the four PCM kinds; a
// KLV metadata file is a relevant file of its own.
TEST_F(MpfGenTest, AudioTypesAndKlvRelevantFile) {
  std::string clip = idxtest::clipXml(2, 5, "fps=\"59.94i\" dur=\"100\"", idxtest::videoXml(),
                                      "<meta file=\"C0002M02.KLV\" type=\"RV-Klv\"/>");
  // Channel 2 is not listed and keeps the fixture's LPCM24. The channels then read LPCM16, LPCM24,
  // LPCM16, NonLPCM16, A-Law; the second LPCM16 is a repeat and A-Law is not a PCM kind, which
  // leaves LPCM16 LPCM24 NonLPCM16.
  const struct {
    int channel;
    const char *type;
  } types[] = {{1, "LPCM16"}, {3, "LPCM16"}, {4, "NonLPCM16"}, {5, "A-Law"}};
  for (const auto &t : types) {
    // The default audio element must occur in the clip text exactly as audioXml writes it;
    // otherwise find returns npos and replace throws.
    const std::string from = idxtest::audioXml(t.channel);
    clip.replace(clip.find(from), from.size(), idxtest::audioXml(t.channel, t.type));
  }
  _IdxIndexFile *index = nullptr;
  ASSERT_EQ(parse(idxtest::indexXml(clip), &index), 0) << err_.err_no;
  // generate reads the member index_, so the new index is swapped in for one call and back again.
  // Each index is then freed once, this one here and the fixture's in TearDown.
  std::swap(index, index_);
  const std::string text = generate(1, 0, 0);
  std::swap(index, index_);
  idxFreeIndex(index);
  EXPECT_NE(text.find("<Material uri=\"./Clip/C0002.MXF\" type=\"MXF\" videoType=\"MPEG2HD50CBR_1920_1080_422P@HL\" "
                      "audioType=\"LPCM16 LPCM24 NonLPCM16\" fps="),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\t\t\t<RelevantInfo uri=\"./Clip/C0002M01.XML\" type=\"XML\"/>\n"
                      "\t\t\t<RelevantInfo uri=\"./Clip/C0002M02.KLV\" type=\"KLV\"/>\n\t\t</Material>"),
            std::string::npos)
      << text;
}

TEST_F(MpfGenTest, EmptyIndexHasNoContents) {
  _IdxIndexFile *empty = nullptr;
  ASSERT_EQ(parse(idxtest::indexXml(""), &empty), 0);
  std::swap(empty, index_);
  const std::string text = generate(1, 0, 0);
  std::swap(empty, index_);
  idxFreeIndex(empty);
  // The Contents element is left out altogether, not written empty, so the closing MediaProfile
  // tag follows Properties directly.
  EXPECT_EQ(text.find("Contents"), std::string::npos);
  EXPECT_NE(text.find("\t</Properties>\n</MediaProfile>\n"), std::string::npos) << text;
}

TEST_F(MpfGenTest, PiecesOfMaterials) {
  char scratch[META_EXT_ENTITY_AREA];
  char out[64];
  // The return value counts characters without a terminator, so the tests compare exactly that
  // many. The number is padded to four digits: 12 gives C0012, five characters.
  EXPECT_EQ(idxmpfPrintAliasName(12, "", out, sizeof out, "C", 2, scratch), 5);
  EXPECT_EQ(std::string(out, 5), "C0012");
  EXPECT_EQ(idxmpfPrintAliasName(12, "a&b", out, sizeof out, "C", 2, scratch), 7);
  EXPECT_EQ(std::string(out, 7), "a&amp;b");
  // The escaped name has 7 characters, and a size of 7 is refused, so the buffer must be larger
  // than the text.
  EXPECT_EQ(idxmpfPrintAliasName(12, "a&b", out, 7, "C", 2, scratch), -1);
  // The number is checked even though an alias is given.
  EXPECT_EQ(idxmpfPrintAliasName(10000, "a", out, sizeof out, "C", 2, scratch), META_INVALIDARG);
  EXPECT_EQ(idxmpfInputTitle(nullptr, out, sizeof out, scratch), 0);
  EXPECT_EQ(idxmpfInputStatus(nullptr, out, sizeof out), 0);
  // A parsed model on the "RV-Meta" reference gives title and status.
  _NrtMeta *nrt = nullptr;
  ASSERT_EQ(nrtAllocNrtMeta(&nrt), 0);
  ASSERT_EQ(nrtAllocTitle(nrt), 0);
  std::strcpy(nrt->title->usascii, "Sun & Sea");
  nrt->target_material.status = 3;
  _SmiClipInfo *clip = index_->ctable.head->clip;
  ASSERT_NE(clip->nrt_meta, nullptr);
  clip->nrt_meta->nrt = nrt;
  // The piece begins with the quote that closes the attribute before it and leaves its own value
  // open for the next piece. The count is 9 for the opening part up to and including the second
  // quote, plus 13 for the escaped title, which makes 22.
  EXPECT_EQ(idxmpfInputTitle(clip->nrt_meta, out, sizeof out, scratch), 22);
  EXPECT_EQ(std::string(out, 22), "\" title=\"Sun &amp; Sea");
  EXPECT_EQ(idxmpfInputStatus(clip->nrt_meta, out, sizeof out), 12);
  EXPECT_EQ(std::string(out, 12), "\" status=\"NG");
  EXPECT_NE(generate(1).find("<Material uri=\"./Clip/C0001.MXF\" title=\"Sun &amp; Sea\" type=\"MXF\""),
            std::string::npos);
  EXPECT_NE(generate(1).find("\" status=\"NG\">\n"), std::string::npos);
  // The test allocated this model and frees it itself, so it is detached first; otherwise the
  // index would keep a pointer to freed memory into TearDown.
  clip->nrt_meta->nrt = nullptr;
  nrtFreeNrtMeta(nrt);
}

TEST_F(MpfGenTest, FacadeTakesTimeZoneAndIdentifier) {
  // 2024-01-01T18:04:05Z is 03:04:05 on the 2nd in the tests' zone (nine hours east).
  const time_t now = 1704132245;
  // Written as hexadecimal digits, these eight bytes are the system id that generate passes as
  // text, so the two documents can be compared whole.
  const uint8_t eui[8] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  char buf[16384];
  int32_t length = 0;
  ASSERT_EQ(mepsAsSrlzMediaProFromIdxAt(1, index_, disc_, buf, sizeof buf, &length, 1, "XDS", 1, 1, now, eui), 0);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(length)), generate(1));
  EXPECT_EQ(mepsAsSrlzMediaProFromIdxAt(1, index_, disc_, buf, sizeof buf, &length, 1, "XDS", 6, 1, now, eui),
            META_INVALIDARG);
  // The real clock and identifier: a 16-digit system id and a date with the zone.
  ASSERT_EQ(mepsAsSrlzMediaProFromIdx(2, index_, nullptr, buf, sizeof buf, &length, 1, "XDS", 0, 1), 0);
  const std::string text(buf, static_cast<size_t>(length));
  const size_t id = text.find("systemId=\"");
  ASSERT_NE(id, std::string::npos);
  // The search text systemId=" is 10 characters long, so the value starts at id + 10, and a
  // closing quote at id + 26 means 16 characters.
  EXPECT_EQ(text.find('"', id + 10), id + 26);
  EXPECT_NE(text.find("+09:00\" version=\"2.00\">"), std::string::npos);
}

// Adds a temporary folder of its own to the parsed fixture, for running the command-line tool on
// real files.
class MpfGenFolderTest : public MpfGenTest {
 protected:
  void SetUp() override {
    MpfGenTest::SetUp();
    // A writable array, because mkdtemp replaces the X characters in place with the name it
    // created.
    char pattern[] = "/tmp/mpf_gen_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    (void)std::system(("rm -rf '" + folder_ + "'").c_str());
    MpfGenTest::TearDown();
  }
  std::string write(const std::string &name, const std::string &text) const {
    const std::string path = folder_ + "/" + name;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the tool is started.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
  }
  std::string folder_;
};

TEST_F(MpfGenFolderTest, ToolWritesTheDocument) {
  const std::string index = write("INDEX.XML", idxtest::indexXml(idxtest::clipXml(1), idxtest::editListXml(1),
                                                                 idxtest::componentXml(1)));
  const std::string disc = write("DISCMETA.XML", kGenDiscMeta);
  const std::string out = folder_ + "/MEDIAPRO.XML";
  // The time, zone and system id repeat the fixture's values. No system kind is passed, which is
  // why systemKind is expected to be empty below.
  const std::string command = std::string(VNT_META) + " mediapro-from-index " + index + " --discmeta " + disc +
                              " --alias 1 --zone 540 --system-id 0011223344556677 --time 2024-01-02T03:04:05 --out " +
                              out + " > " + folder_ + "/stdout 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(out, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MediaProfile xmlns=", 0), 0u);
  EXPECT_NE(text.find("createdAt=\"2024-01-02T03:04:05+09:00\""), std::string::npos);
  EXPECT_NE(text.find("<System systemId=\"0011223344556677\" systemKind=\"\"/>"), std::string::npos);
  EXPECT_NE(text.find("<dm:DiscMeta xmlns:dm="), std::string::npos);
  EXPECT_NE(text.find("./Edit/E0001E01.SMI"), std::string::npos);
  const std::string usage = std::string(VNT_META) + " mediapro-from-index " + index + " --discmeta " + disc +
                            " --alias 3 --zone 540 --system-id 0011223344556677 --time 2024-01-02T03:04:05 " +
                            "> /dev/null 2>&1";
  // Alias 3 is neither of the two flags, and the tool ends with exit status 2. std::system returns
  // a wait status, so WEXITSTATUS is needed to get the tool's own code.
  EXPECT_EQ(WEXITSTATUS(std::system(usage.c_str())), 2);
}

}  // namespace
