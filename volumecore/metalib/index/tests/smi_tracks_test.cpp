// Output-track texts and frame-pair durations of edit items.
#include "metalib/meta_smi.h"
#include "smi_fixture.h"

#include <string>

namespace {

using namespace smitest;

// Checks the fixed-width texts that show which tracks an edit item feeds, and the durations of
// items whose clips count frames in pairs. The items are built by hand on the stack, so no
// document is parsed.
class SmiTracksTest : public SmiArenaTest {};

TEST_F(SmiTracksTest, TrackTexts) {
  _SmiEditItem item{};
  item.component = 0x200 | 0x0F | 0x800;
  for (int k = 0; k < 4; ++k) item.audiomap[k] = static_cast<uint8_t>(k + 1);
  EXPECT_EQ(smiGetOutputTrack(&item), 0xA0Fu);
  // Ten columns: V, the digits 1 to 8, then R, with a blank for an absent track.
  EXPECT_STREQ(smiGetOutputTrackBit(&item), "V1234    R");
  EXPECT_STREQ(smiGetOutputTrackBit2(0x200 | 0x80), "V       8 ");
  const uint8_t channels[8] = {0, 2, 0, 0, 0, 0, 0, 1};
  // A digit shows the output position, not the source: index 7 holds 1 yet prints 8.
  EXPECT_STREQ(smiGetOutputAudioTrackBit(channels), "  2     8 ");
  EXPECT_STREQ(smiGetOutputAudioTrackBit(nullptr), "NULL");
}

TEST_F(SmiTracksTest, FramePairDurations) {
  _SmiClipInfo clip{};
  clip.fps = META_FPS_59_94_P;
  _SmiEditItem item{};
  item.duration = 300;
  item.clip = &clip;
  EXPECT_EQ(metaGetEditItemDuration(&item), 600u);
  clip.fps = META_FPS_59_94_I;
  EXPECT_EQ(metaGetEditItemDuration(&item), 300u);
  item.clip = nullptr;
  // Static, because a lambda passed as a plain function pointer cannot capture.
  static std::string report;
  metacSetErrLogWriteFunc([](const char *message, unsigned long opt0, unsigned long, unsigned long, const char *,
                             int) {
    report = std::string(message) + " " + std::to_string(opt0);
    return 0;
  });
  EXPECT_EQ(metaGetEditItemDuration(&item), 0u);
  metacSetErrLogWriteFunc(nullptr);
  EXPECT_EQ(report, "metaGetEditItemDuration par err. 4");
  const _SmiTime paired{7, 50};
  const _SmiTime plain{4, 50};
  // Type 7 counts pairs, so 50 becomes 100; type 4 is unchanged.
  EXPECT_EQ(metaGetSmiTimeFrame(&paired), 100u);
  EXPECT_EQ(metaGetSmiTimeFrame(&plain), 50u);
}

}  // namespace
