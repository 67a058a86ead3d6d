// Debug monitor output through the monitor hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mehf/mehf_debugmon.h"
#include "metalib/meta_platform.h"
#include "metalib_testing/MetaTestEnvironment.h"

namespace {

std::vector<std::string> lines;

int monitor(const char *format, va_list args) {
  char text[2048];
  std::vsnprintf(text, sizeof text, format, args);
  lines.emplace_back(text);
  return 0;
}

class DebugMonitor : public ::testing::Test {
 protected:
  void SetUp() override {
    metalib_testing::installHooks();
    metacSetDbgMonWriteFunc(monitor);
    lines.clear();
    block = std::make_unique<_MehfInfo>();
    std::memset(block.get(), 0, sizeof *block);
  }
  void TearDown() override { metacSetDbgMonWriteFunc(nullptr); }

  // A creation block as the facade leaves it after a sound header.
  void fillCreation() {
    _MxfCrtModInfo &crt = block->unimod.strmod.mxf_crt_mod;
    crt.seq_id = 7;
    crt.param.gm_time.tm_sec = 56;
    crt.param.gm_time.tm_year = 126;
    crt.param.fps = META_FPS_59_94_I;
    crt.param.tc12m_start_tc = 107892;
    const uint8_t umid[4] = {0x06, 0x0a, 0x2b, 0x34};
    std::memcpy(crt.param.umid, umid, sizeof umid);
    crt.param.audio_count = 2;
    crt.param.audio_area[1].size = 65536;
    crt.param.audio_codec[1] = 2;
    crt.result.audio_area[0].size = 0;
    crt.result.audio_area[1].size = 65536;
    crt.result_api = MEHF_HI_PAR;
    crt.curr_audio_no = 1;
  }

  static bool has(const std::string &line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
  static long indexOf(const std::string &line) {
    const auto at = std::find(lines.begin(), lines.end(), line);
    return at == lines.end() ? -1 : static_cast<long>(at - lines.begin());
  }
  static bool anyStartsWith(const std::string &prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string &l) { return l.rfind(prefix, 0) == 0; });
  }

  std::unique_ptr<_MehfInfo> block;
};

const std::string kRule(80, '-');

TEST_F(DebugMonitor, CreationDumpOfAFilledBlock) {
  fillCreation();
  block->mehf_mode = MEHF_NORMAL;
  ASSERT_EQ(mehfAsWriteDebugLog(block.get()), 0);
  ASSERT_GT(lines.size(), 2u);
  EXPECT_EQ(lines.front(), kRule);
  EXPECT_EQ(lines.back(), kRule);
  const std::string crt = "mehf_info->unimod.strmod.mxf_crt_mod.";
  EXPECT_EQ(lines[1], crt + "seq_id = 7");
  EXPECT_EQ(lines[2], crt + "param.gm_time.tm_sec = 56");
  EXPECT_TRUE(has(crt + "param.gm_time.tm_year = 126"));
  EXPECT_TRUE(has(crt + "param.fps = 3"));
  EXPECT_TRUE(has(crt + "param.tc12m_start_tc = 107892"));
  const long umid = indexOf(crt + "param.umid =");
  ASSERT_GE(umid, 0);
  std::string hex = "06 0a 2b 34 ";
  for (int i = 4; i < 32; ++i) hex += "00 ";
  EXPECT_EQ(lines[umid + 1], hex + "\n");
  EXPECT_TRUE(has(crt + "param.audio_area[1].size = 65536"));
  EXPECT_TRUE(has(crt + "param.audio_codec[1] = 2"));
  EXPECT_TRUE(has(crt + "param.audio_area[7].adrs = (nil)"));
  EXPECT_TRUE(has(crt + "curr_audio_no = 1"));
  EXPECT_TRUE(has(crt + "result.audio_area[1].size = 65536"));
  EXPECT_FALSE(anyStartsWith(crt + "result.audio_area[2]")) << "result areas stop at audio_count";
  EXPECT_EQ(lines[lines.size() - 2], crt + "result_api = -40203");
  EXPECT_FALSE(anyStartsWith("mehf_info->unimod.strmod.mxf_imp_mod."));
  EXPECT_FALSE(anyStartsWith("mehf_info->unimod.mxf_exp_mod."));
}

TEST_F(DebugMonitor, ModeChoosesTheDumps) {
  struct Row {
    MehfMode mode;
    bool crt, imp, exp;
  };
  const Row rows[] = {
      {MEHF_PUT_UNCHG, false, true, false},     {MEHF_GET_XAUDIO, false, false, true},
      {MEHF_COPY_FTR_FC_END, false, false, true}, {MEHF_GET_HDRFTR_NODI, true, true, true},
      {MEHF_PUT_PROXY, true, true, true},        {-1, true, true, true},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.mode);
    lines.clear();
    block->mehf_mode = row.mode;
    ASSERT_EQ(mehfAsWriteDebugLog(block.get()), 0);
    const long crt = indexOf("mehf_info->unimod.strmod.mxf_crt_mod.seq_id = 0");
    const long imp = indexOf("mehf_info->unimod.strmod.mxf_imp_mod.data[0].param.gm_time.tm_sec = 0");
    const long exp = indexOf("mehf_info->unimod.mxf_exp_mod.seq_id = 0");
    EXPECT_EQ(crt >= 0, row.crt);
    EXPECT_EQ(imp >= 0, row.imp);
    EXPECT_EQ(exp >= 0, row.exp);
    if (row.crt && row.imp && row.exp) {
      EXPECT_LT(crt, imp);
      EXPECT_LT(imp, exp);
    }
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kRule), 2 * (row.crt + row.imp + row.exp));
  }
  EXPECT_EQ(mehfAsWriteDebugLog(nullptr), -1);
}

TEST_F(DebugMonitor, SavedCopiesPrintWithValueNames) {
  fillCreation();
  ASSERT_EQ(mxfCreateHeaderSaveDebInfo(&block->unimod.strmod.mxf_crt_mod), 0);
  block->unimod.strmod.mxf_crt_mod.seq_id = 8;
  ASSERT_EQ(mxfCreateFooterSaveDebInfo(&block->unimod.strmod.mxf_crt_mod), 0);
  EXPECT_EQ(mxfCreateHeaderSaveDebInfo(nullptr), -1);
  block->unimod.strmod.mxf_crt_mod.seq_id = 9;  // the copies are not the live block

  ASSERT_EQ(mehfDbgMxfCrtInf(1), 0);
  const std::string crt = "mehf_info->unimod.strmod.mxf_crt_mod.";
  const long header = indexOf("------------------------------------ Header ------------------------------------\n");
  const long footer = indexOf("------------------------------------ Footer ------------------------------------\n");
  ASSERT_GE(header, 0);
  ASSERT_GT(footer, header);
  EXPECT_EQ(lines[header + 1], crt + "seq_id = 7\n");
  EXPECT_EQ(lines[footer + 1], crt + "seq_id = 8\n");
  EXPECT_TRUE(has(crt + "param.fps = 3(META_FPS_59_94_I)\n"));
  EXPECT_TRUE(has(crt + "param.mehf_mode = 0(MEHF_NORMAL)\n"));
  EXPECT_TRUE(has(crt + "param.rt_type = 0(META_RMK_UNKNOWN)\n"));
  EXPECT_EQ(lines.back(), crt + "result_api = -40203(MEHF_HI_PAR)\n");

  lines.clear();
  _MxfImpModInfo imp{};
  imp.data[1].param.mehf_mode = MEHF_PUT_UNCHG;
  imp.result_api = MEHF_HI_WARN_OTHER;
  ASSERT_EQ(mxfImportFooterSaveDebInfo(&imp), 0);
  ASSERT_EQ(mehfDbgMxfImpInf(2), 0);
  EXPECT_TRUE(has("mehf_info->unimod.strmod.mxf_imp_mod.data[1].param.mehf_mode = 2(MEHF_PUT_UNCHG)\n"));
  EXPECT_TRUE(has("--------------------------------- Parse General --------------------------------\n"));
  EXPECT_EQ(lines.back(), "mehf_info->unimod.strmod.mxf_imp_mod.result_api = 0(MEHF_HI_OK)\n") << "general copy";

  for (auto dump : {mehfDbgMxfCrtInf, mehfDbgMxfImpInf, mehfDbgMxfExpInf}) {
    lines.clear();
    EXPECT_EQ(dump(0), -1);
    ASSERT_EQ(lines.size(), 1u);
  }
  EXPECT_EQ(lines[0], "mxfexpinf [none argument]\n");
  lines.clear();
  mehfDbgMxfImpInf(3);
  EXPECT_EQ(lines, std::vector<std::string>{"mxfimpinf [none argument]\n"});
}

TEST_F(DebugMonitor, ImportResultsOfALiveBlock) {
  block->fps = META_FPS_50_I;
  block->footer_partition = 1065536;
  block->audio_essence_descriptor_count = 2;
  block->audio_quantization_bits[1] = 24;
  block->proxy_fps = META_FPS_25_P;
  ASSERT_EQ(mehfDbgMehfImpInf(block.get(), 3, "FPP footer"), 0);
  EXPECT_TRUE(has("[No.3(FPP footer)] mehf_info->fps=2\n"));
  EXPECT_TRUE(has("[No.3(FPP footer)] mehf_info->footer_partition=1065536\n"));
  EXPECT_FALSE(anyStartsWith("[No.3(FPP footer)] mehf_info->umid"));
  EXPECT_FALSE(anyStartsWith("[No.3(FPP footer)] mehf_info->proxy_fps"));

  lines.clear();
  ASSERT_EQ(mehfDbgMehfImpInf(block.get(), 4, "HM"), 0);
  EXPECT_TRUE(has("[No.4(HM)] mehf_info->audio_quantization_bits[1]=24\n"));
  EXPECT_FALSE(anyStartsWith("[No.4(HM)] mehf_info->audio_quantization_bits[2]"));
  EXPECT_TRUE(has("[No.4(HM)] mehf_info->proxy_fps=7\n"));
  EXPECT_FALSE(anyStartsWith("[No.4(HM)] mehf_info->footer_partition"));

  lines.clear();
  ASSERT_EQ(mehfDbgMehfImpInf(block.get(), 5, "GM"), 0);
  EXPECT_FALSE(anyStartsWith("[No.5(GM)] mehf_info->proxy_fps"));

  lines.clear();
  EXPECT_EQ(mehfDbgMehfImpInf(nullptr, 1, "HM"), -1);
  EXPECT_EQ(mehfDbgMehfImpInf(block.get(), 1, nullptr), -1);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("ERR(param)", 0), 0u);
}

TEST_F(DebugMonitor, ValueNames) {
  struct Row {
    char *(*name)(int32_t, char *);
    int32_t value;
    const char *text;
  };
  const Row rows[] = {
      {mehfDbgFpsName, 8, "META_FPS_xxxx"},
      {mehfDbgFpsName, 9, "META_FPS_24_P"},
      {mehfDbgFpsName, 13, "META_FPS_VAR_REC"},
      {mehfDbgFpsName, 14, "META_FPS_xxxx"},
      {mehfDbgModeName, 15, "Unknown"},
      {mehfDbgModeName, 16, "Unknown"},
      {mehfDbgModeName, 20, "MEHF_COPY_FTR_FC_END"},
      {mehfDbgModeName, 22, "Unknown"},
      {mehfDbgResultName, -40100, "MEHF_HI_WARN_OTHER"},
      {mehfDbgResultName, -40206, "MEHF_HI_ERR_FPP_IDXSIZE"},
      {mehfDbgResultName, -40079, "MEHF_HI_xxxx"},
      {mehfDbgVideoCodecName, 17, "META_VC_MPEG2HD35_1920_1080_422PHL"},
      {mehfDbgVideoCodecName, 31, "META_VC_xxxx"},
      {mehfDbgVideoCodecName, 68, "META_VC_AVC100CBG_1280_720_H422IPL41"},
      {mehfDbgVideoCodecName, 72, "META_VC_xxxx"},
      {mehfDbgRtKindName, 7, "META_RMK_S436M_ANC2560"},
      {mehfDbgRtKindName, 17, "Unknown"},
      {mehfDbgAspectRatioName, 6, "META_AR_512_389"},
      {mehfDbgAspectRatioName, -1, "META_AR_xxxx"},
      {mehfDbgTcModeName, 1, "MEHF_TC_MODE_ON"},
      {mehfDbgDropFrameName, 2, "Unknown"},
      {mehfDbgGopTypeName, 1, "MXF_GOP_CLOSE"},
  };
  for (const Row &row : rows) {
    char out[MEHF_DBG_NAME_SIZE];
    EXPECT_STREQ(row.name(row.value, out), row.text) << row.value;
  }
}

}  // namespace
