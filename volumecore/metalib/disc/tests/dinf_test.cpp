// Disc information: XML reader and writer, binary image, list operations.
#include <string>
#include <vector>

#include "disc/dinf.h"
#include "disc_fixture.h"
#include "metalib/meta_textutil.h"

namespace {

using disctest::DiscArenaTest;

// Checks that a disc information model survives both of its stored forms, XML text and a
// checksummed binary image, and that damaged input of either form gives a defined result. The
// fixture builds a known model with sample, which the writers turn into text or bytes and the
// readers turn back into a second model for comparison. The binary tests patch single bytes at
// fixed offsets and then call resign, since otherwise the checksum would reject the image before
// the patched field is looked at. Models are released with dinfFreeDiscInfo.
const std::string kUmid = "0123456789ABCDEF0123456789ABCDEF0123456789AB";

// The ltc part is placed after the closing history tag, so it has to be a complete sibling element
// or stay empty.
std::string dinfDoc(const std::string &history, const std::string &ltc = "",
                    const std::string &ns = "urn:schemas-merid:discinfo:ver.1.10") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<discinfo xmlns=\"" + ns + "\">\n<history>" + history +
         "</history>" + ltc + "</discinfo>\n";
}

class DinfTest : public DiscArenaTest {
 protected:
  // Presetting the error record to 0x5A shows whether the reader sets err_no on success too, where
  // the table expects 0.
  int32_t parse(const std::string &doc, _DinfDiscInfo **out) {
    std::memset(&err_, 0x5A, sizeof err_);
    return dinfParseDiscInfo(doc.data(), static_cast<int>(doc.size()), out, handle_, &err_);
  }
  // A model with two history entries and one LTC entry with user bits.
  _DinfDiscInfo *sample() {
    // EXPECT is used because ASSERT cannot return from a function that has a return value.
    _DinfDiscInfo *d = nullptr;
    EXPECT_EQ(dinfAllocateDiscInfo(&d), 0);
    // The fresh model already has one history entry, so only the second one has to be added.
    d->history->type = DINF_TYPE_CLIP;
    d->history->id = 12;
    d->history->ftc = {3, 1234};
    EXPECT_EQ(dinfAddLastHistory(d), 0);
    d->history_last->type = DINF_TYPE_EDITLIST;
    d->history_last->id = 7;
    d->history_last->ftc = {6, 99};
    EXPECT_EQ(dinfAllocLastFrameLtc(d), 0);
    _DinfLastFrameLtc *l = d->last_frame_ltc;
    l->type = DINF_TYPE_SEQUENTIAL;
    // Multiples of 11 make neighbouring bytes differ, so a shifted or shortened copy fails the
    // memcmp.
    for (int i = 0; i < DINF_UMID_SIZE; ++i) l->umid[i] = static_cast<uint8_t>(i * 11);
    l->last_ltc = 0x12345678;
    // The entry owns its user bits: they come from the library's allocator and are released
    // together with the model, not by the test.
    l->last_ubit = static_cast<uint8_t *>(xmlMemAlloc(DINF_UBIT_SIZE));
    for (int i = 0; i < DINF_UBIT_SIZE; ++i) l->last_ubit[i] = static_cast<uint8_t>(0xA0 + i);
    d->version = 110;
    return d;
  }
  // Walks the next pointers instead of relying on a stored count, so a broken link shows up as a
  // wrong number.
  static int count(const _DinfDiscInfo *d, bool history) {
    int n = 0;
    if (history) {
      for (auto *h = d->history; h; h = h->next) ++n;
    } else {
      for (auto *l = d->last_frame_ltc; l; l = l->next) ++n;
    }
    return n;
  }
  _DinfErrInfo err_{};
};

struct DinfCase {
  const char *name;
  std::string doc;
  int32_t result;
  int32_t err_no;
  int history;  // -1: no model
  int ltc;
};

TEST_F(DinfTest, ReaderTable) {
  const std::string ltcHead = "<lastFrameLtc>";
  // The tag is left open so that a case can append lastUbit or close it at once.
  const std::string ltc = "<clip umid=\"" + kUmid + "\" lastLtc=\"0102030A\"";
  // An entry with a missing or malformed attribute is dropped with a warning and its neighbours
  // stay: of two clips where the first has no ftc, one is counted. Only a wrong root, a missing
  // namespace or XML that is not well-formed gives META_FAIL without a model. In a newer version
  // unknown elements give META_UPPER_VER instead of a warning.
  const std::vector<DinfCase> cases = {
      {"empty history", dinfDoc(""), 0, 0, 0, 0},
      {"entries", dinfDoc("<clip clipId=\"C0001\" ftc=\"smpte-30=00:00:01:02\"/><editlist editlistId=\"E0003\" "
                          "ftc=\"smpte-25=00:00:00:00\"/><sequential clipId=\"C0002\" ftc=\"smpte-60=00:00:00:01\"/>"),
       0, 0, 3, 0},
      {"clip without ftc", dinfDoc("<clip clipId=\"C0001\"/><clip clipId=\"C0002\" ftc=\"smpte-25=00:00:00:00\"/>"),
       META_WARNING, 4, 1, 0},
      {"clip number 0", dinfDoc("<clip clipId=\"C0000\" ftc=\"smpte-25=00:00:00:00\"/>"), META_WARNING, 33, 0, 0},
      {"clipId of 4", dinfDoc("<clip clipId=\"C001\" ftc=\"smpte-25=00:00:00:00\"/>"), META_WARNING, 33, 0, 0},
      {"second sequential",
       dinfDoc("<sequential clipId=\"C0001\" ftc=\"smpte-25=00:00:00:00\"/><sequential clipId=\"C0002\" "
               "ftc=\"smpte-25=00:00:00:00\"/>"),
       META_WARNING, 7, 1, 0},
      {"ubit not hex", dinfDoc("", ltcHead + ltc + " lastUbit=\"0011223344556G77\"/>" + ltc + "/></lastFrameLtc>"),
       META_WARNING, 33, 0, 1},
      {"ubit of 15", dinfDoc("", ltcHead + ltc + " lastUbit=\"001122334455667\"/></lastFrameLtc>"), META_WARNING, 33,
       0, 0},
      {"ltc without umid", dinfDoc("", "<lastFrameLtc><clip lastLtc=\"01020304\"/></lastFrameLtc>"), META_WARNING, 4,
       0, 0},
      {"newer with unknown", dinfDoc("<foo/>", "", "urn:schemas-merid:discinfo:ver.1.20"), META_UPPER_VER, 5, 0, 0},
      {"unknown in 1.10", dinfDoc("<foo/>"), META_WARNING, 5, 0, 0},
      {"misplaced clip", dinfDoc("", "<clip/>"), META_WARNING, 5, 0, 0},
      {"misplaced clip, newer", dinfDoc("", "<clip/>", "urn:schemas-merid:discinfo:ver.1.20"), META_UPPER_VER, 2, 0, 0},
      {"history inside an entry",
       dinfDoc("<clip clipId=\"C0001\" ftc=\"smpte-25=00:00:00:00\"><history/></clip>"), META_WARNING, 5, 1, 0},
      {"misplaced history in a list", dinfDoc("<history/>"), META_WARNING, 2, 0, 0},
      {"text", dinfDoc("x"), META_WARNING, 8, 0, 0},
      {"wrong root", "<discmeta xmlns=\"urn:schemas-merid:discinfo:ver.1.10\"/>", META_FAIL, 3, -1, 0},
      {"no namespace", "<discinfo/>", META_FAIL, 3, -1, 0},
      {"not well-formed", dinfDoc("<clip>"), META_FAIL, 1, -1, 0},
      {"foreign namespace", "<discinfo xmlns=\"urn:schemas-merid:discinfo:ver.1.10\" xmlns:a=\"urn:x\"/>",
       META_EQUIP_LMT, 18, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    _DinfDiscInfo *d = nullptr;
    EXPECT_EQ(parse(c.doc, &d), c.result);
    EXPECT_EQ(err_.err_no, c.err_no);
    // Nothing was handed out, so there is nothing to count or free.
    if (c.history < 0) {
      EXPECT_EQ(d, nullptr);
      continue;
    }
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(count(d, true), c.history);
    EXPECT_EQ(count(d, false), c.ltc);
    dinfFreeDiscInfo(d);
  }
}

TEST_F(DinfTest, XmlRoundTrip) {
  _DinfDiscInfo *d = sample();
  d->history_last->ftc = {4, 99};  // the text of a 50/60 time is read back in frames, not pairs
  char text[2048];
  int length = 0;
  ASSERT_EQ(dinfSrlzDiscinfo(text, sizeof text, d, &length), 0);
  // With a null buffer the serializer only measures. The result leaves out the terminating NUL,
  // which is why a buffer of exactly that length is refused below.
  EXPECT_EQ(DiscinfoSerialize(d, nullptr, 0, 2), length);
  for (int size : {0, -1, length})  // a buffer the text and its NUL do not fit
    EXPECT_EQ(DiscinfoSerialize(d, text, size, 2), -1) << size;
  // Written once more after the refused calls, so that the text checked below comes from a
  // successful one.
  ASSERT_EQ(dinfSrlzDiscinfo(text, sizeof text, d, &length), 0);
  const std::string doc(text, static_cast<size_t>(length));
  // Frame 1234 at 25 frames a second is 49 * 25 + 9, hence 00:00:49:09, and id 12 is padded to
  // four digits.
  EXPECT_NE(doc.find("\t\t<clip clipId=\"C0012\" ftc=\"smpte-25=00:00:49:09\" />\n"), std::string::npos) << doc;
  EXPECT_NE(doc.find("lastLtc=\"12345678\" lastUbit=\"A0A1A2A3A4A5A6A7\"/>"), std::string::npos) << doc;
  _DinfDiscInfo *back = nullptr;
  ASSERT_EQ(parse(doc, &back), 0);
  EXPECT_EQ(back->version, 110);
  ASSERT_EQ(count(back, true), 2);
  EXPECT_EQ(back->history_last->ftc.frame, 99u);
  EXPECT_EQ(back->history_last->id, 7);
  ASSERT_NE(back->last_frame_ltc->last_ubit, nullptr);
  EXPECT_EQ(back->last_frame_ltc->last_ltc, 0x12345678u);
  EXPECT_EQ(std::memcmp(back->last_frame_ltc->umid, d->last_frame_ltc->umid, DINF_UMID_SIZE), 0);
  // One byte short of the text and its NUL.
  EXPECT_EQ(dinfSrlzDiscinfo(text, length, d, &length), META_OUTOFMEMORY);
  // A failed write leaves an empty string and length 0, so a caller cannot pick up half a
  // document.
  EXPECT_EQ(length, 0);
  EXPECT_STREQ(text, "");
  dinfFreeDiscInfo(back);
  dinfFreeDiscInfo(d);
}

TEST_F(DinfTest, BinaryImage) {
  _DinfDiscInfo *d = sample();
  uint8_t image[512];
  int length = 0;
  ASSERT_EQ(dinfBinSrlzDiscinfo(image, sizeof image, d, &length), 0);
  // The 205 bytes are a header of 21, a block of 40 that starts with the first history offset, two
  // history entries of 40, one LTC entry of 56 and its 8 user bits.
  ASSERT_EQ(length, 205);
  int small = 0;
  // The writer wants one byte more than the image takes: 205 is refused and 206 is enough.
  EXPECT_EQ(dinfBinSrlzDiscinfo(image, 205, d, &small), META_OUTOFMEMORY);
  ASSERT_EQ(dinfBinSrlzDiscinfo(image, 206, d, &small), 0);
  _DinfDiscInfo *back = nullptr;
  ASSERT_EQ(dinfBinParseDiscinfo(image, length, &back), 0);
  EXPECT_EQ(back->version, 110);
  ASSERT_EQ(count(back, true), 2);
  EXPECT_EQ(back->history->type, DINF_TYPE_CLIP);
  EXPECT_EQ(back->history->id, 12);
  // Unlike the XML text, the image stores the time type and the frame number as they are, so no
  // conversion is involved.
  EXPECT_EQ(back->history->ftc.type, 3);
  EXPECT_EQ(back->history->ftc.frame, 1234u);
  // The backward link has to be rebuilt by the reader, as list removal depends on it.
  EXPECT_EQ(back->history_last->prev, back->history);
  ASSERT_EQ(count(back, false), 1);
  EXPECT_EQ(std::memcmp(back->last_frame_ltc->umid, d->last_frame_ltc->umid, DINF_UMID_SIZE), 0);
  ASSERT_NE(back->last_frame_ltc->last_ubit, nullptr);
  EXPECT_EQ(std::memcmp(back->last_frame_ltc->last_ubit, d->last_frame_ltc->last_ubit, DINF_UBIT_SIZE), 0);
  dinfFreeDiscInfo(back);

  std::vector<uint8_t> bad(image, image + length);
  // Byte 9 lies before the checksummed range, which starts at 21, so this refusal comes from a
  // check of the header itself.
  bad[9] = 101;
  EXPECT_EQ(dinfBinParseDiscinfo(bad.data(), length, &back), META_FAIL);
  bad = std::vector<uint8_t>(image, image + length);
  // One flipped bit in the last byte of the first history entry, which only the checksum can
  // reveal here.
  bad[100] ^= 1;
  EXPECT_EQ(dinfBinParseDiscinfo(bad.data(), length, &back), META_FAIL);
  dinfFreeDiscInfo(d);
}

// Re-signs a changed image so that the reader gets past the checksum.
void resign(std::vector<uint8_t> &image) {
  // The sum covers what follows the 21 header bytes. The image must be longer than that, because
  // the unsigned subtraction would wrap for a shorter one.
  const uint16_t crc = metaGetCRC_CCITT(image.data(), 21, static_cast<long>(image.size() - 21));
  // The sum is stored low byte first in bytes 13 and 14, and bytes 15 to 20 are cleared.
  for (int i = 0; i < 8; ++i) image[13 + i] = i < 2 ? static_cast<uint8_t>(crc >> (8 * i)) : 0;
}

TEST_F(DinfTest, HostileBinary) {
  _DinfDiscInfo *d = sample();
  uint8_t image[512];
  int length = 0;
  ASSERT_EQ(dinfBinSrlzDiscinfo(image, sizeof image, d, &length), 0);
  dinfFreeDiscInfo(d);
  const std::vector<uint8_t> good(image, image + length);

  // A first history offset past the end: no history, result 0.
  std::vector<uint8_t> img = good;
  // The offset is stored low byte first, so these two bytes make it 0x0FF0, or 4080, far beyond
  // the 205 bytes.
  img[21] = 0xF0;
  img[22] = 0x0F;
  resign(img);
  _DinfDiscInfo *back = nullptr;
  ASSERT_EQ(dinfBinParseDiscinfo(img.data(), length, &back), 0);
  EXPECT_EQ(back->history, nullptr);
  // The LTC list has an offset of its own and is still read when the history is lost.
  EXPECT_EQ(count(back, false), 1);
  dinfFreeDiscInfo(back);

  // The second history entry points back at the first: the chain ends there.
  img = good;
  // Entries start at 61 and take 40 bytes, and the offset of the next entry sits 8 bytes into
  // each. Without a stop the reader would go round these two entries endlessly.
  img[61 + 40 + 8] = 61;
  resign(img);
  ASSERT_EQ(dinfBinParseDiscinfo(img.data(), length, &back), 0);
  EXPECT_EQ(count(back, true), 2);
  dinfFreeDiscInfo(back);

  // User bits starting past the end or running past it: the entry stays without them.
  const struct {
    uint64_t offset;
    bool kept;
  } ubits[] = {
      {0xFF, false},
      {static_cast<uint64_t>(length) - 4, false},
      {static_cast<uint64_t>(length) - 8, true},
  };
  for (const auto &u : ubits) {
    SCOPED_TRACE(u.offset);
    img = good;
    // The LTC entry follows the two history entries at 61 + 80, and its user bits offset is the
    // eight-byte field 48 bytes in.
    for (int i = 0; i < 8; ++i) img[61 + 80 + 48 + i] = static_cast<uint8_t>(u.offset >> (8 * i));
    resign(img);
    ASSERT_EQ(dinfBinParseDiscinfo(img.data(), length, &back), 0);
    ASSERT_EQ(count(back, false), 1);
    EXPECT_EQ(back->last_frame_ltc->last_ubit != nullptr, u.kept);
    dinfFreeDiscInfo(back);
  }

  // Cut at every length, signed or not.
  for (int n = 0; n < length; ++n) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + n);
    // Signing gets the longer cuts past the checksum to the bounds checks behind it. Up to 21
    // bytes there is no content to sum.
    if (n > 21) resign(cut);
    cut.push_back(0);  // never a null image
    // Cleared because the pointer still names the model freed in the previous round, and a failing
    // call would otherwise lead to a second free.
    back = nullptr;
    const int32_t r = dinfBinParseDiscinfo(cut.data(), n, &back);
    // Either result is accepted, since some cuts may still hold a usable image; what matters is
    // that reading stays within bounds.
    EXPECT_TRUE(r == 0 || r == META_FAIL) << n;
    if (back) dinfFreeDiscInfo(back);
  }
}

TEST_F(DinfTest, HostileXml) {
  std::string many;
  // The same clip id is repeated on purpose: duplicates are kept as separate entries, and the list
  // has no limit at this size.
  for (int i = 1; i <= 2000; ++i) many += "<clip clipId=\"C0001\" ftc=\"smpte-25=00:00:00:00\"/>";
  const std::string doc = dinfDoc(many, "<lastFrameLtc><clip umid=\"" + kUmid +
                                            "\" lastLtc=\"01020304\" lastUbit=\"0011223344556677\"/></lastFrameLtc>");
  _DinfDiscInfo *d = nullptr;
  ASSERT_EQ(parse(doc, &d), 0);
  EXPECT_EQ(count(d, true), 2000);
  dinfFreeDiscInfo(d);
  const std::string small = dinfDoc("<clip clipId=\"C0001\" ftc=\"smpte-25=00:00:00:00\"/>",
                                    "<lastFrameLtc><clip umid=\"" + kUmid +
                                        "\" lastLtc=\"01020304\" lastUbit=\"0011223344556677\"/></lastFrameLtc>");
  disctest::everyTruncation(small, [&](const char *text, int n) {
    _DinfDiscInfo *m = nullptr;
    const int32_t r = dinfParseDiscInfo(text, n, &m, handle_, &err_);
    EXPECT_TRUE(r == META_FAIL || r == 0 || r == META_WARNING) << n << " " << r;
    // A failure must not hand out a partly built model, which the caller would have no reason to
    // free.
    if (r == META_FAIL) {
      EXPECT_EQ(m, nullptr);
    }
    if (m) dinfFreeDiscInfo(m);
  });
}

TEST_F(DinfTest, ListOperations) {
  _DinfDiscInfo *d = nullptr;
  ASSERT_EQ(dinfAllocateDiscInfoOnly(&d), 0);
  // Deleting from an empty list counts as success, not as an error.
  EXPECT_EQ(dinfDelLastHistory(d), 0);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(dinfAddLastHistory(d), 0);
  EXPECT_EQ(dinfDltHistory(d, d->history), 0);
  EXPECT_EQ(count(d, true), 1);
  // With a single entry left, head and tail have to be the same node, or the next append would
  // hang on to a freed one.
  EXPECT_EQ(d->history_last, d->history);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(dinfAddLastLastFrameLtc(d), 0);
  _DinfLastFrameLtc *middle = d->last_frame_ltc->next;
  // The middle entry gets user bits so that its removal also has to release memory hanging from
  // the node.
  middle->last_ubit = static_cast<uint8_t *>(xmlMemAlloc(DINF_UBIT_SIZE));
  EXPECT_EQ(dinfFreeLastFrameLtc(d, middle), 0);
  EXPECT_EQ(count(d, false), 2);
  // Both directions are checked, because removing a middle node has to relink its two neighbours.
  EXPECT_EQ(d->last_frame_ltc->next, d->last_frame_ltc_last);
  EXPECT_EQ(d->last_frame_ltc_last->prev, d->last_frame_ltc);
  EXPECT_EQ(dinfFreeLastFrameLtc(d, nullptr), META_INVALIDARG);
  EXPECT_EQ(dinfAllocHistory(nullptr), META_INVALIDARG);
  dinfFreeDiscInfo(d);
}

}  // namespace
