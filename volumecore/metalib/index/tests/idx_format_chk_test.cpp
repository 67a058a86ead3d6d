// Recording-format checks of an index and its 720p frame pairing.
#include <string>
#include <utility>
#include <vector>

#include "idx/idx_edl.h"
#include "idx_fixture.h"

namespace {

using namespace idxtest;

// The log hooks are plain functions without a context argument, so what they collect has to live
// at namespace scope. SetUp clears it for each test.
std::vector<std::string> debugLines;

int collectDebug(const char *message, unsigned long, unsigned long, unsigned long, unsigned long, unsigned long,
                 const char *, int) {
  // Only the message is kept, without its values filled in, so tests compare against the raw text.
  debugLines.emplace_back(message);
  return 0;
}

// Error-log lines with their first value.
std::vector<std::pair<std::string, unsigned long>> errorLines;

int collectError(const char *message, unsigned long value, unsigned long, unsigned long, const char *, int) {
  errorLines.emplace_back(message, value);
  return 0;
}

// recClip adds this reference by default; the SD and Zorv cases pass an empty string instead.
const std::string kPp = "<meta file=\"P.PPN\" type=\"RV-PP\"/>";

// A recordable clip: codec, channels, coding, rate and the picture-pointer reference.
std::string recClip(int id, int codec, int channels, const char *fps, const char *coding = "LPCM24",
                    const std::string &extra = kPp, const char *dur = "100", const char *begin = "0") {
  // clipXml writes LPCM24 audio only, so it is asked for none and the elements with the wanted
  // coding go in through its extra argument, after the metadata. That leaves ch="0" in the clip
  // tag, which is then replaced by the real count.
  std::string audio;
  for (int a = 1; a <= channels; ++a) audio += audioXml(a, coding);
  std::string xml = clipXml(id, 0, std::string("fps=\"") + fps + "\" dur=\"" + dur + "\"", videoXml(codec, begin),
                            audio + extra);
  const std::string ch = "ch=\"0\"";
  xml.replace(xml.find(ch), ch.size(), "ch=\"" + std::to_string(channels) + "\"");
  return xml;
}

// Hooks both logs so that tests can check why a clip was refused, not just that it was. The
// fixture owns index_, and each read replaces it.
class IdxFormatTest : public IdxArenaTest {
 protected:
  void SetUp() override {
    IdxArenaTest::SetUp();
    debugLines.clear();
    errorLines.clear();
    metacSetDbgLogWriteFunc(collectDebug);
    metacSetErrLogWriteFunc(collectError);
  }
  void TearDown() override {
    if (index_) idxFreeIndex(index_);
    // Unhooked so that later tests in the process do not go on adding lines to these vectors.
    metacSetDbgLogWriteFunc(nullptr);
    metacSetErrLogWriteFunc(nullptr);
    IdxArenaTest::TearDown();
  }
  _IdxIndexFile *read(const std::string &clips, const std::string &edls = "", const std::string &cmpts = "") {
    // The previous index is freed here, so clip pointers taken before a read are no longer valid
    // after it. The pointer is cleared in case the parse fails.
    if (index_) idxFreeIndex(index_);
    index_ = nullptr;
    EXPECT_EQ(parse(indexXml(clips, edls, cmpts), &index_), 0) << err_.err_no << " line " << err_.line;
    return index_;
  }
  std::string write() {
    std::vector<char> buf(1 << 18);
    int32_t length = 0;
    EXPECT_EQ(idxSrlzIndexFile(buf.data(), static_cast<int32_t>(buf.size()), index_, &length), 0);
    return std::string(buf.data(), static_cast<size_t>(length));
  }
  _SmiEditItem *clip(int n) {
    // Counts from 0; n must be below the number of clips, as the loop does not test for the end.
    _SmiEditItem *item = index_->ctable.head;
    while (n-- > 0) item = item->next;
    return item;
  }
  // Matches the whole line, so a message with a trailing newline must be given with it.
  bool logged(const char *text) const {
    for (const std::string &line : debugLines) {
      if (line == text) return true;
    }
    return false;
  }
  _IdxIndexFile *index_ = nullptr;
};

TEST_F(IdxFormatTest, VolumeResults) {
  struct Case {
    const char *name;
    std::string clips;
    int32_t all;   // idxCheckAllClipFormat
    int32_t disc;  // idxCheckDiscFormat
  };
  // The two checks differ when only some clips are refused: the check of all clips answers
  // META_WARNING, the disc check META_FAIL. A differing channel count, 8 then 2, is not a mix, but
  // a differing rate is.
  const Case cases[] = {
      {"8 then 2 channels of codec 20", recClip(1, 20, 8, "59.94i") + recClip(2, 20, 2, "59.94i"), 0, 0},
      {"59.94p after 59.94i", recClip(1, 20, 8, "59.94i") + recClip(2, 23, 8, "59.94p"), IDX_MIX_FORMAT,
       IDX_MIX_FORMAT},
      {"Zorv codec with the switch off", recClip(1, 29, 8, "59.94i", "LPCM24", ""), META_UPPER_VER, META_UPPER_VER},
      {"second of three refused",
       recClip(1, 20, 8, "59.94i") + recClip(2, 20, 8, "59.94i", "LPCM16") + recClip(3, 20, 8, "59.94i"), META_WARNING,
       META_FAIL},
      {"all refused", recClip(1, 20, 4, "59.94i"), META_FAIL, META_FAIL},
      {"SD codec", recClip(1, 3, 4, "59.94i", "LPCM16", ""), 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The switch follows the case's name: a name containing "Zorv" runs with it off (1), the
    // others with it on (2). Renaming a case can therefore change its result.
    idxEnableZorvRec(std::string(c.name).find("Zorv") != std::string::npos ? 1 : 2);
    debugLines.clear();
    // A refusal clears playable, which the next check refuses in turn: each check on a fresh read.
    ASSERT_NE(read(c.clips), nullptr);
    EXPECT_EQ(idxCheckAllClipFormat(index_), c.all);
    ASSERT_NE(read(c.clips), nullptr);
    EXPECT_EQ(idxCheckDiscFormat(index_), c.disc);
  }
}

// A refused channel count is logged with the count; the 720p 4:2:0 text names the rate instead.
TEST_F(IdxFormatTest, AWrongChannelCountLogsTheOffendingValue) {
  struct Case {
    std::string clip;
    std::string text;
    unsigned long value;
  };
  // The same codec 20 that passes with 8 or 2 channels is refused with 4, while codec 9 is refused
  // with 8. In the last case the logged value is the rate constant.
  const Case cases[] = {
      {recClip(1, 20, 4, "59.94i"), "IDX:audio ch format err", 4},
      {recClip(1, 9, 8, "59.94i", "LPCM16"), "IDX:audio ch format err", 8},
      {recClip(1, 24, 8, "59.94p", "LPCM16"), "HD420720 IDX:audio ch format err fps=6\n", META_FPS_59_94_P},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text + std::to_string(c.value));
    read(c.clip);
    // Cleared after the read, so that only lines from the check itself are compared.
    errorLines.clear();
    EXPECT_EQ(idxCheckClipFormat(clip(0), nullptr), META_FAIL);
    // Has to stop the test here, because back() on an empty vector is undefined.
    ASSERT_FALSE(errorLines.empty());
    EXPECT_EQ(errorLines.back(), std::make_pair(c.text, c.value));
  }
}

TEST_F(IdxFormatTest, MixedClipsAreLoggedAndRefusedOnesLoseTheirPlayableFlag) {
  read(recClip(1, 20, 8, "59.94i") + recClip(2, 23, 8, "59.94p"));
  EXPECT_EQ(idxCheckDiscFormat(index_), IDX_MIX_FORMAT);
  EXPECT_TRUE(logged("clip is mixed."));
  // A mixed clip is reported but not refused, so it stays playable.
  EXPECT_EQ(clip(1)->clip->playable, META_BOOL_TRUE);

  // A refused first clip hands the reference on: the third is compared with the second.
  read(recClip(1, 20, 4, "59.94i") + recClip(2, 20, 8, "59.94i") + recClip(3, 23, 8, "59.94p"));
  // A refusal outweighs a mix in the overall result: clip 1 has 4 channels and is refused, clip 3
  // differs in rate from clip 2, and the answer is META_WARNING.
  EXPECT_EQ(idxCheckAllClipFormat(index_), META_WARNING);
  EXPECT_EQ(clip(0)->clip->playable, META_BOOL_FALSE);
  EXPECT_EQ(idxCheckClipFormat(clip(2), clip(1)), IDX_MIX_FORMAT);

  idxSetupFormatCheck(1);
  // The same index, its first clip still marked unplayable, now passes: this setting turns off the
  // check that refused it.
  EXPECT_EQ(idxCheckDiscFormat(index_), 0);
}

TEST_F(IdxFormatTest, ComponentsAndRates) {
  read(recClip(1, 20, 8, "59.94i"), "", componentXml(1) + componentXml(2, "fps=\"50i\" dur=\"10\""));
  EXPECT_EQ(idxCheckComponentFormat(index_->ptable.head, nullptr), 0);
  // The first component passes alone. Together with the 50i one the result is a warning for the
  // component table and a failure for the disc.
  EXPECT_EQ(idxCheckAllComponentFormat(index_), META_WARNING);
  EXPECT_EQ(idxCheckDiscFormat(index_), META_FAIL);
  _SmiEditItem *cmpt = index_->ptable.head;
  // A proxy is enough to refuse a component that passed before, and the refusal clears its
  // playable flag.
  ASSERT_EQ(idxAllocSmiMaterial(&cmpt->clip->proxy), 0);
  EXPECT_EQ(idxCheckComponentFormat(cmpt, nullptr), META_FAIL);
  EXPECT_EQ(cmpt->clip->playable, META_BOOL_FALSE);

  struct Rate {
    _MetaFps fps, reference;
    int32_t result;
  };
  // 25P goes with 50I but is a mix against 50P. 23.98P is accepted only beside itself here, and
  // 24P fails even against itself.
  const Rate rates[] = {{META_FPS_25_P, META_FPS_50_I, 0},       {META_FPS_25_P, META_FPS_50_P, IDX_MIX_FORMAT},
                        {META_FPS_59_94_P, META_FPS_29_97_P, IDX_MIX_FORMAT},
                        {META_FPS_23_98_P, META_FPS_23_98_P, 0}, {META_FPS_23_98_P, META_FPS_25_P, META_FAIL},
                        {META_FPS_24_P, META_FPS_24_P, META_FAIL}};
  for (const Rate &r : rates) EXPECT_EQ(idxChkFpsMixed(r.fps, r.reference), r.result) << r.fps << " " << r.reference;
  // From here on the global switches change the answers: 50P now fails against itself, and codec
  // 23 is refused while codec 20 still passes. TearDown resets them for the next test.
  idxEnable720pOption(1);
  EXPECT_EQ(idxChkFpsMixed(META_FPS_50_P, META_FPS_50_P), META_FAIL);
  idxEnableSDOption(3);
  EXPECT_EQ(idxGetSDOptionStatus(), META_BOOL_TRUE);
  EXPECT_EQ(idxCheckVideoCodec(23), META_FAIL);
  EXPECT_EQ(idxCheckVideoCodec(20), 0);
}

// A 59.94p index reads, pairs and writes back the counts of its file; decoding restores the
// parsed model, components included.
TEST_F(IdxFormatTest, FramePairRoundTrip) {
  const std::string clips = recClip(1, 23, 8, "59.94p", "LPCM24", kPp, "100", "10") + recClip(2, 20, 8, "59.94i");
  const std::string edls = editListXml(1, "fps=\"59.94p\" dur=\"50\"") + editListXml(2, "fps=\"59.94p 59.94i\" dur=\"9\"");
  const std::string cmpts = componentXml(1, "fps=\"59.94p\" dur=\"100\"");
  read(clips, edls, cmpts);
  // Written from the unpaired model and compared only with the text written after decoding, not
  // with the input document.
  const std::string parsedText = write();
  ASSERT_EQ(idx720pEncodeFrame(index_), 0);
  // Pairing halves the counts of 59.94p material: duration 100 becomes 50 and the video's begin 10
  // becomes 5. The 59.94i clip keeps its 100.
  EXPECT_EQ(clip(0)->clip->duration, 50u);
  EXPECT_EQ(clip(0)->clip->video->clip_begin.frame, 5u);
  EXPECT_EQ(clip(1)->clip->duration, 100u);
  EXPECT_EQ(index_->etable->duration, 25);
  EXPECT_EQ(index_->etable->enc720p, 1);
  // The list with two rates gets mark 2 rather than 1, and its odd duration of 9 does not stop the
  // encoding.
  EXPECT_EQ(index_->etable->next->enc720p, 2);
  EXPECT_EQ(index_->ptable.head->clip->duration, 50u);
  const std::string encodedText = write();
  // The writer doubles paired counts again, so 50, 5 and 25 in memory appear in the file as 100,
  // 10 and 50.
  EXPECT_NE(encodedText.find("fps=\"59.94p\" dur=\"100\""), std::string::npos);
  EXPECT_NE(encodedText.find("clipBegin=\"10\""), std::string::npos);
  EXPECT_NE(encodedText.find("dur=\"50\" fps=\"59.94p\""), std::string::npos);
  ASSERT_EQ(idx720pDecodeFrame(index_), 0);
  EXPECT_EQ(index_->ptable.head->clip->duration, 100u);
  EXPECT_EQ(index_->etable->duration, 50);
  // Written after decoding, the paired clip comes out doubled like a never-paired index.
  EXPECT_EQ(write(), parsedText);

  // Re-read from what the encoded index wrote, the counts are those of the file again.
  _IdxIndexFile *again = nullptr;
  // Reads into a separate pointer, since index_ is still owned by the fixture; this copy is freed
  // by hand.
  ASSERT_EQ(parse(encodedText, &again), 0);
  EXPECT_EQ(again->ctable.head->clip->duration, 100u);
  idxFreeIndex(again);
}

TEST_F(IdxFormatTest, OddPairedCountsChangeNothing) {
  read(recClip(1, 23, 8, "50p", "LPCM24", kPp, "101") + recClip(2, 23, 8, "50p"));
  const std::string before = write();
  // 101 frames cannot be split into pairs. The unchanged text proves that the second clip, whose
  // 100 could be halved, was left alone too.
  EXPECT_EQ(idx720pEncodeFrame(index_), META_EQUIP_LMT);
  EXPECT_EQ(write(), before);
  EXPECT_TRUE(logged("idx720e clip dur odd"));
  // Here the duration is even and only the begin, 3, is odd. The duration must still read 100
  // afterwards, so a refusal may not leave a clip half converted.
  read(recClip(1, 23, 8, "50p", "LPCM24", kPp, "100", "3"));
  EXPECT_EQ(idx720pEncodeFrame(index_), META_EQUIP_LMT);
  EXPECT_EQ(clip(0)->clip->duration, 100u);
  EXPECT_EQ(idx720pEncodeFrame(nullptr), META_INVALIDARG);
}

}  // namespace
