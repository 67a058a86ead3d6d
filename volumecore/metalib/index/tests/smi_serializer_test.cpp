// The SMIL writers: edit-list lines, end and sound level, track lists, buffer contract, clip information.
#include <cstring>

#include "idx/idx_smiedit.h"
#include "metalib/meta_nrtsmi.h"
#include "smi_fixture.h"

namespace {

using namespace smitest;
using idxtest::umidText;

// Writes edit lists and clip information and compares the text with what is expected, mostly by
// searching for fragments so that one line can be checked by itself. Tables come from parsing a
// document or from a direct allocation, and clips from a parsed index that has to outlive the
// write, since the clip pointers lead into it. Some output is read back, to show that the reader
// recovers the same items and frame counts.
class SmiSerializerTest : public SmiArenaTest {};

TEST_F(SmiSerializerTest, EmptyTableWritesTheFrame) {
  _SmiEditItemTable *table = nullptr;
  ASSERT_EQ(_smiAllocateEditItemTable(&table), 0);
  // Only the last UMID byte is set. The text still begins with the label, which the writer
  // supplies, followed by the 22 bytes from the table: 42 zero digits and AB.
  table->umid[31] = 0xAB;
  const std::string text = writeSmi(table);
  EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<smil umid=\"060A2B34010101050101" +
                      std::string(42, '0') + "AB\" xmlns=\"urn:schemas-merid:edl:ver.2.00:editList\">\n"
                      "\t<body>\n\t\t<par>\n\t\t</par>\n\t</body>\n</smil>\n");
  // Type 2 selects the takeInfo namespace, the counterpart of what the reader stores for it.
  table->type = 2;
  EXPECT_NE(writeSmi(table).find(":takeInfo\""), std::string::npos);
  // This table was allocated here and never put in table_, so TearDown would not release it.
  _smiFreeEditItemTable(&table);
}

// Shows the normal form the writer gives to items: end, id and soundLevel come in a fixed order
// whatever the order read, a fraction gets two digits (-3.5dB becomes -3.50dB), and whole levels
// stay without one (6dB).
TEST_F(SmiSerializerTest, ItemLines) {
  const std::string doc = smiDoc(
      smiRef(1, " end=\"smpte-30=00:00:05:00\" soundLevel=\"-3.5dB\" id=\"a&amp;b\"") +
      smiRef(2, " soundLevel=\"100%\"") + smiRef(3, " soundLevel=\"50.5%\"") + smiRef(4, " soundLevel=\"6dB\"") +
      smiItem("audio", 5, "00:00:00:00", "00:00:01:00", "00:00:00:00", " trackSrc=\"CH1;CH2\"") +
      smiItem("audio", 6, "00:00:00:00", "00:00:01:00", "00:00:00:00", " trackSrc=\"CH2;CH1\" trackDst=\"CH1;CH2\""));
  ASSERT_EQ(parseSmi(doc), 0) << smiErr_.errorno;
  const std::string text = writeSmi(table_);
  EXPECT_NE(text.find("\t\t\t<ref src=\"" + smiSrc(1) +
                      "\" clipBegin=\"smpte-30=00:00:00:00\" clipEnd=\"smpte-30=00:00:10:00\" "
                      "begin=\"smpte-30=00:00:00:00\" end=\"smpte-30=00:00:05:00\" id=\"a&amp;b\" "
                      "soundLevel=\"-3.50dB\"/>\n"),
            std::string::npos)
      << text;
  // A level of 100% is the neutral one and is left out, so the element closes right after begin.
  EXPECT_NE(text.find(smiSrc(2) + "\" clipBegin=\"smpte-30=00:00:00:00\" clipEnd=\"smpte-30=00:00:10:00\" "
                                  "begin=\"smpte-30=00:00:00:00\"/>"),
            std::string::npos);
  EXPECT_NE(text.find("soundLevel=\"50.50%\""), std::string::npos);
  EXPECT_NE(text.find("soundLevel=\"6dB\""), std::string::npos);
  // Channels that keep their number need no trackDst. The swapped pair below has to name its
  // outputs, or reading it back would give the straight map.
  EXPECT_NE(text.find("begin=\"smpte-30=00:00:00:00\" trackSrc=\"CH1;CH2\"/>"), std::string::npos);
  EXPECT_NE(text.find("trackSrc=\"CH2;CH1\" trackDst=\"CH1;CH2\"/>"), std::string::npos);

  // Read back: the same items.
  _SmiEditItemTable *first = table_;
  // Takes the first table away from the fixture. Otherwise parseSmi would free it before the
  // comparison, and first would point to released items.
  table_ = nullptr;
  ASSERT_EQ(parseSmi(text), 0) << smiErr_.errorno;
  const _SmiEditItem *a = first->head;
  const _SmiEditItem *b = table_->head;
  for (; a && b; a = a->next, b = b->next) {
    EXPECT_EQ(std::memcmp(a->umid, b->umid, IDX_UMID_SIZE), 0);
    EXPECT_EQ(a->duration, b->duration);
    EXPECT_EQ(a->component, b->component);
    EXPECT_EQ(std::memcmp(a->audiomap, b->audiomap, 8), 0);
  }
  // Both pointers being null shows that the lists are equally long; the loop alone would stop at
  // the shorter one.
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, nullptr);
  _smiFreeEditItemTable(&first);
}

// The buffer has to hold one byte more than the text: a size equal to the text length gives
// -30003, one more succeeds. The reported length leaves that extra byte out. A negative size or a
// null buffer is a parameter error, -30002, which differs from a lack of room.
TEST_F(SmiSerializerTest, BufferContract) {
  ASSERT_EQ(parseSmi(smiDoc(smiRef(1))), 0);
  const std::string text = writeSmi(table_);
  std::vector<char> buf(text.size() + 1);
  int32_t n = -1;
  EXPECT_EQ(smiSrlzEditlist(buf.data(), static_cast<int32_t>(text.size()), table_, table_->umid + 10, &n), -30003);
  EXPECT_EQ(smiSrlzEditlist(buf.data(), static_cast<int32_t>(buf.size()), table_, table_->umid + 10, &n), 0);
  EXPECT_EQ(n, static_cast<int32_t>(text.size()));
  EXPECT_EQ(smiSrlzEditlist(buf.data(), -1, table_, table_->umid + 10, &n), -30002);
  EXPECT_EQ(smiSrlzEditlist(nullptr, 10, table_, table_->umid + 10, &n), -30002);
}

TEST_F(SmiSerializerTest, ClipInformation) {
  _IdxIndexFile *index = nullptr;
  ASSERT_EQ(parse(idxtest::indexXml(idxtest::clipXml(1, 4)), &index), 0) << err_.err_no;
  // The item and its clip belong to the index, so they may be used only until idxFreeIndex.
  _SmiEditItem *clip = index->ctable.head;
  ASSERT_NE(clip, nullptr);
  std::vector<char> buf(1 << 16);
  int32_t n = -1;
  ASSERT_EQ(smiSrlzClipinfo(buf.data(), static_cast<int32_t>(buf.size()), clip->clip, clip->umid, &n), 0);
  const std::string text(buf.data(), static_cast<size_t>(n));
  // Fixes the nesting: the switch holds a par with the video and audio lines and then the
  // RV-SubStream ref, while the metastream follows after the switch.
  EXPECT_NE(text.find(":clipInfo\">\n\t<body>\n\t\t<par>\n\t\t\t<switch>\n\t\t\t\t<par systemComponent=\""),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\t\t\t\t\t<video src=\"urn:smpte:umid:060A2B34010101050101" + umidText(99) + "\" "),
            std::string::npos);
  EXPECT_NE(text.find("trackDst=\"CH4\"/>\n\t\t\t\t</par>\n\t\t\t\t<ref src="), std::string::npos);
  EXPECT_NE(text.find("systemComponent=\"RV-SubStream\"/>\n\t\t\t</switch>\n\t\t\t<metastream src=\"C0001R01.BIN\""),
            std::string::npos);

  // The clip was built with four channels, as the CH4 line above shows. Raising only the count to
  // 5 makes the writer give up with -30001.
  clip->clip->ch = 5;
  EXPECT_EQ(smiSrlzClipinfo(buf.data(), static_cast<int32_t>(buf.size()), clip->clip, clip->umid, &n), -30001);
  idxFreeIndex(index);
}

// The value of attribute `name` in the first start tag `<element ` of `text`; "(none)" without it.
std::string attrOf(const std::string &text, const std::string &element, const std::string &name) {
  // The space after the name keeps a search for one element from stopping at another whose name
  // merely starts the same.
  const size_t at = text.find("<" + element + " ");
  if (at == std::string::npos) return "(no " + element + ")";
  // Cutting the tag out first keeps the attribute search from running on into later elements.
  const std::string tag = text.substr(at, text.find('>', at) - at);
  // The leading space prevents a match at the tail of a longer attribute name.
  const size_t value = tag.find(" " + name + "=\"");
  if (value == std::string::npos) return "(none)";
  // The 3 covers the space before the name, the equals sign and the opening quote.
  const size_t start = value + name.size() + 3;
  return tag.substr(start, tag.find('"', start) - start);
}

// A clip of 200 frames whose video starts at frame 100, read as the volume index gives it (paired
// at 50p and 59.94p) with the time types of its rate: every clip end lies 200 frames after its begin.
TEST_F(SmiSerializerTest, ClipEndsAtEveryRateWithAndWithoutProxy) {
  // The video begins at frame 100 and ends at 300. At 60 frames a second these are 00:00:01:40 and
  // 00:00:05:00. The proxy starts at 0 and runs at half the rate for 50p and 59.94p, so its 200
  // video frames become 100, which is 00:00:03:10 at 30.
  struct Case {
    const char *fps;
    const char *videoBegin, *videoEnd, *proxyEnd;
  } const cases[] = {
      {"25p", "smpte-25=00:00:04:00", "smpte-25=00:00:12:00", "smpte-25=00:00:08:00"},
      {"29.97p", "smpte-30=00:00:03:10", "smpte-30=00:00:10:00", "smpte-30=00:00:06:20"},
      {"50p", "smpte-50=00:00:02:00", "smpte-50=00:00:06:00", "smpte-25=00:00:04:00"},
      {"59.94p", "smpte-60=00:00:01:40", "smpte-60=00:00:05:00", "smpte-30=00:00:03:10"},
  };
  for (const Case &c : cases) {
    for (bool proxy : {true, false}) {
      SCOPED_TRACE(std::string(c.fps) + (proxy ? " with proxy" : " without proxy"));
      std::string clipText = idxtest::clipXml(1, 2, std::string("fps=\"") + c.fps + "\" dur=\"200\"",
                                              idxtest::videoXml(20, "100"));
      // Without the subStream element the clip has no proxy. The 2 takes the closing bracket pair
      // along, so the rest remains well formed.
      if (!proxy) {
        const size_t at = clipText.find("<subStream ");
        clipText.erase(at, clipText.find("/>", at) + 2 - at);
      }
      _IdxIndexFile *index = nullptr;
      ASSERT_EQ(parse(idxtest::indexXml(clipText), &index), 0) << err_.err_no;
      // The order matters: the frame encoding comes before the clip begin is set, and both before
      // writing, so the writer works on the finished values.
      ASSERT_EQ(idx720pEncodeFrame(index), 0);
      _SmiEditItem *clip = index->ctable.head;
      ASSERT_EQ(smiSetEditItemClipBegin(clip, nullptr), 0);
      std::vector<char> buf(1 << 16);
      int32_t n = -1;
      ASSERT_EQ(smiSrlzClipinfo(buf.data(), static_cast<int32_t>(buf.size()), clip->clip, clip->umid, &n), 0);
      const std::string text(buf.data(), static_cast<size_t>(n));
      for (const char *element : {"video", "audio", "metastream"}) {
        EXPECT_EQ(attrOf(text, element, "clipBegin"), c.videoBegin) << element << "\n" << text;
        EXPECT_EQ(attrOf(text, element, "clipEnd"), c.videoEnd) << element << "\n" << text;
      }
      if (proxy) {
        // The first nine characters are the time type, such as smpte-25 with its equals sign. The
        // proxy begins at zero although the video begins at frame 100.
        EXPECT_EQ(attrOf(text, "ref", "clipBegin"), std::string(c.proxyEnd).substr(0, 9) + "00:00:00:00");
        EXPECT_EQ(attrOf(text, "ref", "clipEnd"), c.proxyEnd) << text;
      } else {
        EXPECT_EQ(text.find("<ref "), std::string::npos) << text;
      }

      // Read back as an edit-list item would hold it: 200 frames from the begin.
      _SmiTime begin{}, end{};
      ASSERT_EQ(smiTransSmpteTcToFrame(c.videoBegin, static_cast<uint32_t>(std::strlen(c.videoBegin)), &begin), 0);
      ASSERT_EQ(smiTransSmpteTcToFrame(c.videoEnd, static_cast<uint32_t>(std::strlen(c.videoEnd)), &end), 0);
      // The count is in frames of the clip's full rate, also at 50p and 59.94p: 300 - 100, not the
      // halved 100.
      EXPECT_EQ(end.frame - begin.frame, 200u);
      idxFreeIndex(index);
    }
  }
}

}  // namespace
