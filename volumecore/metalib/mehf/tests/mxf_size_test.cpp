// Size calculation of exported partitions: worked sizes, refusals, the open-file grid sizes and
// the request split of the size facade.
#include <gtest/gtest.h>

#include <cstring>

#include "mehf/mehf_api.h"
#include "mehf/mxf_exp.h"
#include "metalib/meta_platform.h"

namespace {

int g_err_lines = 0;
int countErr(const char *message, unsigned long, unsigned long, unsigned long, const char *, int) {
  if (std::strcmp(message, "MetaErr") == 0) ++g_err_lines;
  return 0;
}

class MxfSize : public ::testing::Test {
 protected:
  void SetUp() override {
    g_err_lines = 0;
    metacSetErrLogWriteFunc(countErr);
  }
  void TearDown() override { metacSetErrLogWriteFunc(nullptr); }
};

struct HdrCase {
  const char *name;
  int32_t nrt, codec, audio, kind;
  int32_t header, footer;
};

TEST_F(MxfSize, WorkedHeaderAndFooterSizes) {
  const HdrCase cases[] = {
      {"DV 2 channels", 0, 3, 2, 2, 7680, 7168},
      {"DV 4 channels", 0, 5, 4, 2, 9728, 9216},
      {"MPEG-2 HD 8 channels ANC with NRT", 4000, 18, 8, 7, 17408, 17408},
      {"D-10 NRT 217 fills exactly", 217, 8, 4, 2, 6144, 5632},
      {"D-10 NRT 213 needs fill room", 213, 8, 4, 2, 6656, 6144},
      {"AVC intra 8 channels", 0, 29, 8, 2, 12288, 12288},
      {"AVC intra 8 channels ANC", 0, 29, 8, 13, 13312, 13312},
  };
  for (const HdrCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mxfGetHdrSizeCalc(c.nrt, c.codec, c.audio, c.kind), c.header);
    EXPECT_EQ(mxfGetFtrSizeCalc(c.nrt, c.codec, c.audio, c.kind), c.footer);
    EXPECT_EQ(mehfAsGetHdrDataSizeCalc(c.nrt, 0, c.codec, c.audio, c.kind, 1, 0), c.header);
  }
  EXPECT_EQ(g_err_lines, 0);
}

TEST_F(MxfSize, RefusedCodecsCountsKindsAndOversizedTexts) {
  struct Refused {
    const char *name;
    int32_t nrt, codec, audio, kind;
  };
  const Refused cases[] = {
      {"AVC intra with 4 channels", 0, 29, 4, 2},
      {"DV with 8 channels", 0, 3, 8, 2},
      {"MPEG-2 HD with 3 channels", 0, 18, 3, 2},
      {"MPEG-2 HD with kind 17", 0, 18, 8, 17},
      {"proxy codec", 0, 30, 8, 2},
      {"unknown codec", 0, 4, 2, 2},
      {"NRT text too large for a size", 0x7FFFFFF0, 18, 8, 2},
  };
  for (const Refused &c : cases) {
    SCOPED_TRACE(c.name);
    g_err_lines = 0;
    EXPECT_EQ(mxfGetHdrSizeCalc(c.nrt, c.codec, c.audio, c.kind), MXF_SIZE_REFUSED);
    EXPECT_EQ(g_err_lines, 1);
  }
}

TEST_F(MxfSize, DataItemsAndGeneralMetadataRules) {
  // Without data items an ANC kind is normalised to basic and its general metadata dropped.
  EXPECT_EQ(mxfGetHdrDataSizeCalc(0, 5000, 18, 8, 7, 0, 1), mxfGetHdrSizeCalc(0, 18, 8, 2));
  // General metadata given as KLV: 1024 bytes of room for DV, D-10, AVC intra, 512 for MPEG-2 HD.
  EXPECT_EQ(mxfGetHdrDataSizeCalc(100, 4000, 3, 2, 2, 0, 1), 5632);   // 4000 + 1024 + 120 + 20
  EXPECT_EQ(mxfGetHdrDataSizeCalc(100, 4000, 18, 8, 2, 0, 1), 5120);  // 4000 + 512 + 120 + 20
  EXPECT_EQ(mxfGetHdrDataSizeCalc(0, 4000, 30, 8, 2, 0, 1), MXF_SIZE_REFUSED);
  // The footer of modes 0, 7, 16 and 22 is a lone pack, even for a refused codec.
  for (int32_t mode : {0, 7, 16, 22}) EXPECT_EQ(mxfGetFtrDataSizeCalc(0, 0, 30, 3, 2, 0, 0, mode), 512) << mode;
  EXPECT_EQ(mxfGetFtrDataSizeCalc(0, 0, 3, 2, 2, 0, 0, 13), 7168);
  EXPECT_EQ(mxfGetFtrDataSizeCalc(100, 4000, 3, 2, 2, 0, 1, 13), 5120);  // 4000 + 512 + 120 + 20
}

TEST_F(MxfSize, OpenFileSizesOnTheAlignmentGrid) {
  // Mode 22, 524288 grid, no frames: footer base + NRT + 20 + 512 + 3594 rounded up, minus 512.
  EXPECT_EQ(mxfGetPPHmetaSize(1000, 18, 8, 2, 0, 22, META_FPS_50_I, 524288), 524288 - 512);
  EXPECT_EQ(mxfGetPPHmetaSize(0, 18, 8, 2, 0, 16, META_FPS_50_I, 0), 65536 - 512);
  // An hour at 50i adds 3600 x 174 bytes of index estimate.
  EXPECT_EQ(mxfGetPPHmetaSize(0, 18, 8, 2, 90000, 16, META_FPS_50_I, 0), 10 * 65536 - 512);
  // An NRT text above 2 MiB drops the index estimate.
  const int32_t big = 2097153;
  EXPECT_EQ(mxfGetPPHmetaSize(big, 18, 8, 2, 90000, 16, META_FPS_50_I, 0),
            static_cast<int32_t>((12230 + big + 20 + 20 + 512 + 65535) / 65536 * 65536 - 512));
  EXPECT_EQ(mxfGetPPHmetaSize(0, 18, 8, 2, 0, 22, META_FPS_50_I, 4096), MXF_SIZE_REFUSED);
  // A duration no size can hold is refused, not wrapped.
  EXPECT_EQ(mxfGetPPHmetaSize(0, 18, 8, 2, INT64_MAX, 16, META_FPS_50_I, 0), MXF_SIZE_REFUSED);
  // Other modes: footer base and NRT aligned.
  EXPECT_EQ(mxfGetPPHmetaSize(0, 3, 2, 2, 0, 9, META_FPS_NONE, 0), 7168);
  EXPECT_EQ(mxfGetFppHmSize(0, 0, 3, 2, 2, 0, 0, 0, 0), 0);
  EXPECT_EQ(mxfGetFppHmSize(0, 0, 3, 2, 2, 0, 0, 1, 0), 512);
  EXPECT_EQ(mxfGetFppHmSize(0, 0, 3, 2, 2, 0, 0, 3, 0), 7168);
  EXPECT_EQ(mxfGetFppHmSize(0, 0, 3, 2, 2, 0, 0, 4, 0), -1);
  EXPECT_EQ(mxfGetIdxtblFixedSize(3), 512);
  EXPECT_EQ(mxfGetIdxtblFixedSize(18), 0);
  EXPECT_EQ(mxfGetIdxtblFixedSize(29), 512);
}

TEST_F(MxfSize, KindConversions) {
  int32_t kind = 0, anc = -5, gmeta = -5;
  EXPECT_EQ(mxfCnvOutDtItemGmetaByMenu(1, 1, 7, 300, &kind, &anc, &gmeta), 0);
  EXPECT_EQ(kind, 7);
  EXPECT_EQ(anc, 2560);
  EXPECT_EQ(gmeta, 300);
  EXPECT_EQ(mxfCnvOutDtItemGmetaByMenu(0, 1, 16, 300, &kind, &anc, &gmeta), 1);
  EXPECT_EQ(kind, 14);
  EXPECT_EQ(anc, 0);
  EXPECT_EQ(gmeta, 0);
  EXPECT_EQ(mxfCnvOutDtItemGmetaByMenu(0, 1, 2, 300, nullptr, &anc, &gmeta), -1);

  struct ByClip {
    int32_t kind, fps, mode, result, out;
  };
  const ByClip by_clip[] = {
      {2, META_FPS_50_P, 9, 1, 7},  {2, META_FPS_50_I, 9, 1, 13}, {16, META_FPS_59_94_P, 12, -3, -1},
      {15, META_FPS_50_I, 13, -2, -1}, {15, META_FPS_50_P, 13, 0, 15}, {5, META_FPS_50_P, 7, 0, 5},
  };
  for (const ByClip &c : by_clip) {
    int32_t out = -1;
    EXPECT_EQ(mxfCnvOutRtTypeByClip(c.kind, c.fps, c.mode, &out), c.result) << c.kind << " " << c.mode;
    EXPECT_EQ(out, c.out) << c.kind << " " << c.mode;
  }
  int32_t g = 100, k = 5;
  EXPECT_EQ(mxfCnvGenMetaSizeRt(0, &g, &k), 1);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(k, 2);
}

TEST_F(MxfSize, SizeFacadeSplitsRequestsByMode) {
  _MxfHFSizeParam in{};
  in.nrt_size = 4000;
  in.fps = META_FPS_50_I;
  in.video_codec = 18;
  in.audio_count = 8;
  in.rt_type = 7;
  in.mxf_di_out = 1;
  int32_t out[4] = {};
  // Mode 0: header from the open-file size plus no index part; footer a lone pack.
  ASSERT_EQ(mehfAsGetHdrFppHmDiSize(&in, 0, out), 0);
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(out[1], 17408);
  EXPECT_EQ(out[2], 512);
  EXPECT_EQ(out[3], 2560);
  // Mode 18 is 9: header only, sizes without NRT and kind by clip.
  ASSERT_EQ(mehfAsGetHdrFppHmDiSize(&in, 18, out), 0);
  EXPECT_EQ(out[0], 13);
  EXPECT_EQ(out[1], 13312);
  EXPECT_EQ(out[2], 0);
  // Mode 10: footer only, repeated metadata (DV adds its index part).
  in.video_codec = 3;
  in.audio_count = 2;
  ASSERT_EQ(mehfAsGetHdrFppHmDiSize(&in, 10, out), 0);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 7168 + 512);
  // Refusals leave -1 sizes.
  in.rt_type = 15;
  EXPECT_EQ(mehfAsGetHdrFppHmDiSize(&in, 13, out), -2);
  EXPECT_EQ(out[1], -1);
  in.rt_type = 2;
  in.audio_count = 8;
  EXPECT_EQ(mehfAsGetHdrFppHmDiSize(&in, 0, out), -3);
  EXPECT_EQ(mehfAsGetHdrFppHmDiSize(nullptr, 0, out), -2);
}

}  // namespace
