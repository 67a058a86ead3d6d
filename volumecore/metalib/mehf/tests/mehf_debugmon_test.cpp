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
#include "mehf_test_support.h"

namespace {

using mehf_testing::Bytes;

// Holds the captured output in the order it was printed, one entry per monitor call. It sits at
// file scope because the hook is a plain function without a context argument, so a test that dumps
// twice clears it in between.
std::vector<std::string> lines;

// Stands in as the monitor's write function and turns each call into one entry of lines. Text
// beyond 2047 characters is cut by vsnprintf. A newline in the text is kept, which is why some
// expectations below end in "\n" and others don't.
int monitor(const char *format, va_list args) {
  char text[2048];
  std::vsnprintf(text, sizeof text, format, args);
  lines.emplace_back(text);
  return 0;
}

// Fixture that routes the debug monitor into lines and gives each test a zeroed block to dump.
// Tests fill the block by hand or through the import facades, call a dump function and compare the
// captured text.
class DebugMonitor : public mehf_testing::MehfEngineTest {
 protected:
  void SetUp() override {
    MehfEngineTest::SetUp();
    metacSetDbgMonWriteFunc(monitor);
    // The vector outlives the single test, so whatever an earlier test printed has to go before
    // this one counts or indexes lines.
    lines.clear();
    block = std::make_unique<_MehfInfo>();
    // Expectations on untouched fields, such as "seq_id = 0" or "(nil)", rely on this. The sizeof
    // takes the pointee, so the whole structure is cleared and not just the size of the pointer.
    std::memset(block.get(), 0, sizeof *block);
  }
  void TearDown() override {
    // Done before the base class tears down, the reverse of SetUp, so the hook is no longer set to
    // monitor while the engine goes away.
    metacSetDbgMonWriteFunc(nullptr);
    MehfEngineTest::TearDown();
  }

  // The header partition of a one-channel AES3 sound file as creation writes it, imported into
  // block through the facades (pack as call 11, metadata as call 12). The bytes stay in header,
  // where the import tree points.
  void importSoundHeader() {
    // Creation gets a block of its own, so the values found in block afterwards come from parsing
    // the written bytes and not from these assignments. It may die at the end of the function
    // because only header has to last.
    auto source = std::make_unique<_MehfInfo>();
    std::memset(source.get(), 0, sizeof *source);
    source->fps = META_FPS_50_I;
    source->duration = 250;
    source->tc12m_count = 1;
    source->tc12m_duration = 250;
    source->video_aspect_ratio = META_AR_16_9;
    source->audio_count = 1;
    source->audio_codec[0] = 3;
    const uint8_t label[13] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0D, 0x13, 0x13};
    std::memcpy(source->umid, label, sizeof label);
    // The first 13 bytes are the label, bytes 13 to 15 stay zero, and bytes 16 to 31 run from 0x50
    // to 0x5F. Distinct values make a shifted or shortened UMID visible in the dump.
    for (int i = 16; i < 32; ++i) source->umid[i] = static_cast<uint8_t>(0x40 + i);
    std::memcpy(source->audio_umid[0], source->umid, 32);
    // The buffer must have its final size before its address is taken, since the area below and
    // later the parsed tree point straight into it.
    header.assign(MEHF_PARTITION_SIZE, 0);
    source->audio_area[0] = _MetaArea{header.data(), MEHF_PARTITION_SIZE};
    ASSERT_EQ(mehfAsCreateHeader(1, source.get()), 0);

    block->mehf_mode = MEHF_PUT_CHG;
    // The first pass sees just the 512 bytes of the pack. It has to run first because it supplies
    // the two byte counts that size the second area.
    block->hd_ft_area = _MetaArea{header.data(), 512};
    // MEHF_HI_WARN_OTHER is -40100, so this comparison accepts success and the warnings above it,
    // such as -40040, and refuses error codes below it, such as -40102 or -40203.
    ASSERT_GE(mehfAsImportParseHpp(11, block.get()), MEHF_HI_WARN_OTHER);
    const int32_t size = static_cast<int32_t>(block->header_byte_count + block->index_byte_count);
    // Checked before the area is set, so that the byte counts read from the pack can't send the
    // second pass past the end of header.
    ASSERT_LE(512 + size, MEHF_PARTITION_SIZE);
    block->hd_ft_area = _MetaArea{header.data() + 512, size};
    ASSERT_EQ(mehfAsImportParseHdrMtdIdx(12, block.get()), 0);
  }

  // A creation block as the facade leaves it after a sound header.
  void fillCreation() {
    // The values differ from field to field, so a dump that mixes up two fields shows. The audio
    // count of 2 matters most: it decides how many result areas are printed.
    _MxfCrtModInfo &crt = block->unimod.strmod.mxf_crt_mod;
    crt.seq_id = 7;
    crt.param.gm_time.tm_sec = 56;
    crt.param.gm_time.tm_year = 126;
    crt.param.fps = META_FPS_59_94_I;
    crt.param.tc_mode = 1;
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

  // Compares whole lines, including a trailing newline where the dump writes one. A prefix is not
  // enough; anyStartsWith is there for that.
  static bool has(const std::string &line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
  // Gives the position of the first equal line, or -1 when there is none. Callers add 1 to reach
  // the hex row under a label, so check for -1 first: -1 + 1 would point at the very first line.
  static long indexOf(const std::string &line) {
    const auto at = std::find(lines.begin(), lines.end(), line);
    return at == lines.end() ? -1 : static_cast<long>(at - lines.begin());
  }
  // Searching backwards from position 0 can match only at the start of the line, which makes rfind
  // a prefix test.
  static bool anyStartsWith(const std::string &prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string &l) { return l.rfind(prefix, 0) == 0; });
  }

  // Counts lines by their two ends, leaving the middle free. That lets one call cover an array
  // index, as in "work.setuid_tree[" ... "].exec_flag = 1".
  static long count(const std::string &prefix, const std::string &suffix) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string &l) {
      // The length test must come before the compare, because subtracting a longer suffix from an
      // unsigned size would wrap round.
      return l.rfind(prefix, 0) == 0 && l.size() >= suffix.size() &&
             l.compare(l.size() - suffix.size(), suffix.size(), suffix) == 0;
    });
  }
  // Builds the row the dump is expected to print for a byte field: two lower-case digits and a
  // space per byte, then a newline. The bytes 0x06, 0x0a give "06 0a \n", and size 0 gives a bare
  // newline.
  static std::string hex(const uint8_t *bytes, size_t size) {
    std::string text;
    // Room for two digits, the space and the terminating zero.
    char one[4];
    for (size_t i = 0; i < size; ++i) {
      std::snprintf(one, sizeof one, "%02x ", bytes[i]);
      text += one;
    }
    return text + "\n";
  }

  std::unique_ptr<_MehfInfo> block;
  // Owns the bytes that block's areas and tree nodes point into after importSoundHeader, so it
  // must not be resized or reassigned while a test still dumps that block.
  Bytes header;
};

const std::string kImp = "mehf_info->unimod.strmod.mxf_imp_mod.";

// The line that opens and closes each plain dump, without a newline. The round brackets matter:
// with braces the string would hold the two characters 80 and '-' instead of 80 dashes.
const std::string kRule(80, '-');

// Normal mode prints the creation part alone, so its lines can be checked by position: rule,
// seq_id, parameters, results, result code, rule.
TEST_F(DebugMonitor, CreationDumpOfAFilledBlock) {
  fillCreation();
  block->mehf_mode = MEHF_NORMAL;
  ASSERT_EQ(mehfAsWriteDebugLog(block.get()), 0);
  // Stops here on a near-empty dump, since front, back and the fixed positions below would
  // otherwise read outside the vector.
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
  // The expected row is the four bytes set in fillCreation followed by 28 zero bytes, 32 in all.
  std::string hex = "06 0a 2b 34 ";
  for (int i = 4; i < 32; ++i) hex += "00 ";
  EXPECT_EQ(lines[umid + 1], hex + "\n");
  EXPECT_TRUE(has(crt + "param.audio_area[1].size = 65536"));
  EXPECT_TRUE(has(crt + "param.audio_codec[1] = 2"));
  // Parameter areas are printed up to index 7 although the audio count is 2, while the result
  // areas further down stop at that count. "(nil)" is how glibc prints a null pointer.
  EXPECT_TRUE(has(crt + "param.audio_area[7].adrs = (nil)"));
  EXPECT_TRUE(has(crt + "curr_audio_no = 1"));
  EXPECT_TRUE(has(crt + "result.audio_area[1].size = 65536"));
  EXPECT_FALSE(anyStartsWith(crt + "result.audio_area[2]")) << "result areas stop at audio_count";
  EXPECT_EQ(lines[lines.size() - 2], crt + "result_api = -40203");
  EXPECT_FALSE(anyStartsWith("mehf_info->unimod.strmod.mxf_imp_mod."));
  EXPECT_FALSE(anyStartsWith("mehf_info->unimod.mxf_exp_mod."));
}

// Checks which of the creation, import and export parts are printed for a mode. The block stays
// zeroed, so just the choice of parts differs between rows.
TEST_F(DebugMonitor, ModeChoosesTheDumps) {
  struct Row {
    MehfMode mode;
    bool crt, imp, exp;
  };
  // Some modes select one part, while others, among them -1, print the three together.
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
    // One line known to belong to a part stands for that part. The values are 0 because nothing
    // has filled the block.
    const long crt = indexOf("mehf_info->unimod.strmod.mxf_crt_mod.seq_id = 0");
    const long imp = indexOf("mehf_info->unimod.strmod.mxf_imp_mod.data[0].param.gm_time.tm_sec = 0");
    const long exp = indexOf("mehf_info->unimod.mxf_exp_mod.seq_id = 0");
    EXPECT_EQ(crt >= 0, row.crt);
    EXPECT_EQ(imp >= 0, row.imp);
    EXPECT_EQ(exp >= 0, row.exp);
    // With the three parts present, their order is fixed: creation, import, export.
    if (row.crt && row.imp && row.exp) {
      EXPECT_LT(crt, imp);
      EXPECT_LT(imp, exp);
    }
    // Each part brings its own opening and closing rule, so a single part gives 2 rules and the
    // full set gives 6.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kRule), 2 * (row.crt + row.imp + row.exp));
  }
  EXPECT_EQ(mehfAsWriteDebugLog(nullptr), -1);
}

// The save functions take a snapshot that the print commands show later. Changing seq_id between
// the steps tells the copies apart: 7 goes into the header copy, 8 into the footer copy, and 9
// stays in the live block.
TEST_F(DebugMonitor, SavedCopiesPrintWithValueNames) {
  fillCreation();
  ASSERT_EQ(mxfCreateHeaderSaveDebInfo(&block->unimod.strmod.mxf_crt_mod), 0);
  block->unimod.strmod.mxf_crt_mod.seq_id = 8;
  ASSERT_EQ(mxfCreateFooterSaveDebInfo(&block->unimod.strmod.mxf_crt_mod), 0);
  EXPECT_EQ(mxfCreateHeaderSaveDebInfo(nullptr), -1);
  block->unimod.strmod.mxf_crt_mod.seq_id = 9;  // the copies are not the live block

  ASSERT_EQ(mehfDbgMxfCrtInf(1), 0);
  const std::string crt = "mehf_info->unimod.strmod.mxf_crt_mod.";
  // Unlike the plain rule, the banners and the lines of this kind of dump carry a newline, and
  // coded values are followed by their name in brackets.
  const long header = indexOf("------------------------------------ Header ------------------------------------\n");
  const long footer = indexOf("------------------------------------ Footer ------------------------------------\n");
  ASSERT_GE(header, 0);
  ASSERT_GT(footer, header);
  EXPECT_EQ(lines[header + 1], crt + "seq_id = 7\n");
  EXPECT_EQ(lines[footer + 1], crt + "seq_id = 8\n");
  EXPECT_TRUE(has(crt + "param.fps = 3(META_FPS_59_94_I)\n"));
  EXPECT_TRUE(has(crt + "param.mehf_mode = 0(MEHF_NORMAL)\n"));
  EXPECT_TRUE(has(crt + "param.rt_type = 0(META_RMK_UNKNOWN)\n"));
  EXPECT_TRUE(has(crt + "param.tc_mode = 1(MEHF_TC_MODE_ON)\n"));
  EXPECT_TRUE(has(crt + "param.video_gop_type = 0(MXF_GOP_OPEN)\n"));
  EXPECT_EQ(lines.back(), crt + "result_api = -40203(MEHF_HI_PAR)\n");


  // The export copy: saved, then printed with names under its banner after the live block changed.
  _MxfExpModInfo &exp = block->unimod.mxf_exp_mod;
  // The same check for the export copy: 21 is saved, 22 is written to the live block afterwards,
  // and the print must still show 21.
  exp.seq_id = 21;
  exp.param.fps = META_FPS_25_P;
  exp.param.video_codec = 29;
  exp.param.rt_type = 2;
  exp.result.interleave_hd_area.size = 4096;
  exp.result_api = MEHF_HI_PAR;
  ASSERT_EQ(mxfExportHeaderFooterSaveDebInfo(&exp), 0);
  EXPECT_EQ(mxfExportHeaderFooterSaveDebInfo(nullptr), -1);
  exp.seq_id = 22;
  lines.clear();
  ASSERT_EQ(mehfDbgMxfExpInf(2), 0);
  const std::string expPath = "mehf_info->unimod.mxf_exp_mod.";
  ASSERT_EQ(lines.front(), "------------------------------ Interleave Header -------------------------------\n");
  EXPECT_EQ(lines[1], expPath + "seq_id = 21\n");
  EXPECT_TRUE(has(expPath + "param.fps = 7(META_FPS_25_P)\n"));
  EXPECT_TRUE(has(expPath + "param.video_codec = 29(META_VC_AVC100CBG_1920_1080_H422IPL41)\n"));
  EXPECT_TRUE(has(expPath + "param.rt_type = 2(META_RMK_BASIC)\n"));
  EXPECT_TRUE(has(expPath + "result.interleave_hd_area.size = 4096\n"));
  EXPECT_EQ(lines.back(), expPath + "result_api = -40203(MEHF_HI_PAR)\n");

  // An argument of 0 is refused by the three commands with -1 and a single usage line. The export
  // command comes last so that its line is the one left for the check after the loop.
  for (auto dump : {mehfDbgMxfCrtInf, mehfDbgMxfImpInf, mehfDbgMxfExpInf}) {
    lines.clear();
    EXPECT_EQ(dump(0), -1);
    ASSERT_EQ(lines.size(), 1u);
  }
  EXPECT_EQ(lines[0], "mxfexpinf [none argument]\n");
  lines.clear();
  // The import command takes 1 and 2 in other tests. For 3 it prints the usage line and nothing
  // else.
  mehfDbgMxfImpInf(3);
  EXPECT_EQ(lines, std::vector<std::string>{"mxfimpinf [none argument]\n"});
}

// Parses a real header and compares the dump with the live record, so most expected numbers are
// read from block or imp instead of being written out here.
TEST_F(DebugMonitor, ImportDumpOfAParsedHeader) {
  importSoundHeader();
  const _MxfImpModInfo &imp = block->unimod.strmod.mxf_imp_mod;
  block->mehf_mode = MEHF_PUT_CHG;
  ASSERT_EQ(mehfAsWriteDebugLog(block.get()), 0);
  EXPECT_EQ(lines.front(), kRule);
  // The record carries the number of the later facade call, 12 for the metadata, and no longer the
  // 11 of the pack call.
  EXPECT_EQ(lines[1], kImp + "data[0].seq_id = 12");

  // The header record with its parameters, clip records, both results and its result codes.
  const std::string hdr = kImp + "data[0].";
  EXPECT_TRUE(has(hdr + "param.mehf_mode = 1"));
  // This is the area of the second pass, metadata plus index, and not the 512 bytes that the pack
  // call was given.
  EXPECT_TRUE(has(hdr + "param.hd_ft_area.size = " + std::to_string(block->header_byte_count + block->index_byte_count)));
  EXPECT_TRUE(has(hdr + "clip_hm.rt_type = 0"));
  EXPECT_TRUE(has(hdr + "clip_gm.audio_quantization_bits[7] = 0"));
  EXPECT_TRUE(has(hdr + "result_hp.header_byte_count = " + std::to_string(block->header_byte_count)));
  EXPECT_TRUE(has(hdr + "result_hp.single_aes_clip = 2"));
  EXPECT_TRUE(has(hdr + "result_hp.kag_size = " + std::to_string(block->kag_size)));
  EXPECT_TRUE(has(hdr + "result_hm.fps = " + std::to_string(block->fps)));
  EXPECT_TRUE(has(hdr + "result_hm.audio_essence_descriptor_count = 1"));
  EXPECT_TRUE(has(hdr + "result_hm.audio_quantization_bits[0] = 24"));
  EXPECT_TRUE(has(hdr + "result_hm.audio_sampling_rate[0] = 48000"));
  EXPECT_TRUE(has(hdr + "result_hm.duration = " + std::to_string(block->duration)));
  EXPECT_TRUE(has(hdr + "result_hm.xml_adrs[2] = (nil)"));
  EXPECT_TRUE(has(hdr + "result_hm.proxy_begin_offset_frame = 0"));
  const long umid = indexOf(hdr + "result_hm.umid =");
  ASSERT_GE(umid, 0);
  EXPECT_EQ(lines[umid + 1], hex(imp.data[0].result_hm.umid, 32));
  // Within a record the previous result precedes the current one, and both come before the next
  // record starts.
  EXPECT_LT(indexOf(hdr + "prev_result_api = 0"), indexOf(hdr + "result_api = 0"));
  EXPECT_LT(indexOf(hdr + "result_api = 0"), indexOf(kImp + "data[1].seq_id = 0"));
  EXPECT_TRUE(has(kImp + "data[2].clip_gm.mehf_mode = 0"));

  // The instance-UID tree: every node, every child link, spans cut to what the node gives.
  const int32_t nodes = imp.work.setuid_tree_count;
  // A handful of nodes is needed for the loop below to prove something; an empty tree would pass
  // it without a single check.
  ASSERT_GT(nodes, 3);
  EXPECT_LT(indexOf(kImp + "data_last_index = 0"), indexOf(kImp + "work.setuid_tree_count = " + std::to_string(nodes)));
  // A node prints one exec_flag line whose value is 0 or 1, so the two counts add up to the number
  // of nodes printed.
  EXPECT_EQ(count(kImp + "work.setuid_tree[", "].exec_flag = 1") + count(kImp + "work.setuid_tree[", "].exec_flag = 0"),
            nodes);
  long links = 0;
  bool preface = false;
  for (int i = 0; i < nodes; ++i) {
    const MxfSetUidTreeTbl &n = imp.work.setuid_tree[i];
    const std::string node = kImp + "work.setuid_tree[" + std::to_string(i) + "].";
    ASSERT_TRUE(has(node + "seq = " + std::to_string(n.seq))) << i;
    const long key = indexOf(node + "skey_code =");
    ASSERT_GE(key, 0);
    EXPECT_EQ(lines[key + 1], hex(n.skey_code, 16));
    const uint8_t preface_key[16] = {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x53, 0x01, 0x01,
                                     0x0d, 0x01, 0x01, 0x01, 0x01, 0x01, 0x2f, 0x00};
    // Stays true once a node with the Preface key has been printed, wherever in the tree it
    // stands.
    preface = preface || lines[key + 1] == hex(preface_key, 16);
    const long items = indexOf(node + "items_data =");
    ASSERT_GE(items, 0);
    // The dump shows at most the first 16 item bytes: a node with 40 bytes gives a row of 16, one
    // with 3 bytes a row of 3.
    EXPECT_EQ(lines[items + 1], hex(n.items_data, std::min(16, n.items_size)));
    // A node without an instance UID has no hex row to compare; its line reads "uuid = (nil)"
    // instead.
    if (n.uuid) {
      EXPECT_EQ(lines[indexOf(node + "uuid =") + 1], hex(n.uuid, n.uuid_size));
    }
    for (int k = 0; k < n.nlink_cnt; ++k) {
      const std::string link = node + "nlink_start[" + std::to_string(k) + "].";
      EXPECT_TRUE(has(link + "index = " + std::to_string(n.nlink_start[k].index)));
      EXPECT_TRUE(has(link + "uuid_size = 16"));
    }
    // The index just past the last child must not appear, which shows that the link loop stops at
    // nlink_cnt.
    EXPECT_FALSE(anyStartsWith(node + "nlink_start[" + std::to_string(n.nlink_cnt) + "]"));
    links += n.nlink_cnt;
  }
  EXPECT_TRUE(preface);
  EXPECT_GT(links, 0);
  EXPECT_FALSE(anyStartsWith(kImp + "work.setuid_tree[" + std::to_string(nodes) + "]"));

  // Last the module's own result codes.
  ASSERT_GE(lines.size(), 3u);
  // The closing lines have fixed places counted from the end: the module's previous result, its
  // result, then the rule.
  EXPECT_EQ(lines[lines.size() - 3], kImp + "prev_result_api = 0");
  EXPECT_EQ(lines[lines.size() - 2], kImp + "result_api = 0");
  EXPECT_EQ(lines.back(), kRule);

  // The facades left the same record behind as the header copy, with the judgement flags.
  lines.clear();
  // No save function is called in this test, so the copy printed here was made during the import.
  ASSERT_EQ(mehfDbgMxfImpInf(2), 0);
  const long banner = indexOf("--------------------------------- Parse Header ---------------------------------\n");
  ASSERT_GE(banner, 0);
  EXPECT_EQ(lines[banner + 1], hdr + "seq_id = 12\n");
  EXPECT_TRUE(has(hdr + "result_hp.header_byte_count = " + std::to_string(block->header_byte_count) + "\n"));
  // The source block asked for META_FPS_50_I, but the rate read back from the header is named
  // META_FPS_25_P. The expectation therefore takes the number from the parsed block.
  EXPECT_TRUE(has(hdr + "result_hm.fps = " + std::to_string(block->fps) + "(META_FPS_25_P)\n"));
  EXPECT_TRUE(has(hdr + "result_api = 0(MEHF_HI_OK)\n"));
  EXPECT_TRUE(has(kImp + "work[0].save_gmeta_flag_unknown = " + std::to_string(imp.work.save_gmeta_flag_unknown) +
                  "\n"));
}

// Builds tree nodes by hand with short keys, oversized counts and foreign pointers, and checks
// that the dump prints just what lies within a node's own data and the module's tables.
TEST_F(DebugMonitor, TreeDumpStaysInsideWhatTheNodesGive) {
  _MxfImpModInfo &imp = block->unimod.strmod.mxf_imp_mod;
  MxfImpModWork &w = imp.work;
  // Laid out like a small KLV set: a 16-byte key, the length 0x83 00 00 03, meaning three length
  // bytes with the value 3, then the items a1 a2 a3. The items therefore start at offset 20.
  const uint8_t key[24] = {0x06, 0x0e, 0x2b, 0x34, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x83, 0, 0, 3, 0xa1, 0xa2, 0xa3};
  // A link array that isn't part of the module's own table. Node 1 points here, so none of its
  // links may be printed.
  MxfSetUidLinkTbl elsewhere[2] = {};
  w.setuid_tree[0].skey_code = const_cast<uint8_t *>(key);
  w.setuid_tree[0].set_size = 12;  // a key cut short: only 12 bytes are read
  w.setuid_tree[0].items_data = const_cast<uint8_t *>(key) + 20;
  w.setuid_tree[0].items_size = 3;
  // The last entry of the link table, so exactly one link can be followed from here.
  w.setuid_tree[0].nlink_start = &w.setuid_link[MXF_UIDTREE_MAX_LINKS - 1];
  w.setuid_tree[0].nlink_cnt = 3;  // two of them would lie past the link table
  w.setuid_link[MXF_UIDTREE_MAX_LINKS - 1].index = 7;
  w.setuid_tree[1].nlink_start = elsewhere;
  w.setuid_tree[1].nlink_cnt = 2;

  struct Case {
    int32_t count;
    int nodes;
  };
  // A count is used as it is, raised to 0 when negative, and cut to MXF_UIDTREE_MAX_NODES when
  // larger, which gives 2, 0 and the maximum.
  for (const Case c : {Case{2, 2}, Case{-1, 0}, Case{MXF_UIDTREE_MAX_NODES + 5, MXF_UIDTREE_MAX_NODES}}) {
    SCOPED_TRACE(c.count);
    lines.clear();
    w.setuid_tree_count = c.count;
    block->mehf_mode = MEHF_PUT_UNCHG;
    ASSERT_EQ(mehfAsWriteDebugLog(block.get()), 0);
    // nlink_cnt is printed as stored even where the links themselves are cut: 3 for node 0, 2 for
    // node 1 and 0 for the rest. The three counts together give the number of nodes.
    EXPECT_EQ(count(kImp + "work.setuid_tree[", "].nlink_cnt = 0") + count(kImp + "work.setuid_tree[", "].nlink_cnt = 2") +
                  count(kImp + "work.setuid_tree[", "].nlink_cnt = 3"),
              c.nodes);
    if (c.nodes == 0) continue;
    const std::string node = kImp + "work.setuid_tree[0].";
    EXPECT_EQ(lines[indexOf(node + "skey_code =") + 1], "06 0e 2b 34 01 02 03 04 05 06 07 08 \n");
    EXPECT_EQ(lines[indexOf(node + "items_data =") + 1], "a1 a2 a3 \n");
    EXPECT_TRUE(has(node + "uuid = (nil)"));
    EXPECT_TRUE(has(node + "nlink_start[0].index = 7"));
    EXPECT_FALSE(anyStartsWith(node + "nlink_start[1]"));
    EXPECT_FALSE(anyStartsWith(kImp + "work.setuid_tree[1].nlink_start")) << "links outside the table";
  }
}

// Header, footer and general records are saved one at a time from the same live module, each at
// its own index. The flags change between the saves, so every section must show the flags as they
// stood at its own save.
TEST_F(DebugMonitor, ImportCopiesKeepTheirRecordsAndJudgementFlags) {
  _MxfImpModInfo &imp = block->unimod.strmod.mxf_imp_mod;
  imp.data[0].seq_id = 21;
  imp.data[0].result_hm.video_codec = 29;
  imp.work.save_gmeta_flag = 1;
  imp.work.save_gmeta_flag_ber = 2;
  ASSERT_EQ(mxfImportHeaderSaveDebInfo(&imp), 0);
  imp.data[1].seq_id = 22;
  imp.data[1].param.mehf_mode = MEHF_PUT_UNCHG;
  imp.data[1].clip_hm.fps = META_FPS_50_P;
  imp.data[1].result_hp.kag_size = 512;
  imp.data[1].result_api = MEHF_HI_WARN_XMLNUM;
  imp.data[1].prev_result_api = MEHF_HI_ERR_KLV_ITEM;
  // The footer copy gets ber 0 and xml 3 where the header copy has ber 2 and xml 0, so flags
  // shared between the two copies would show at once.
  imp.work.save_gmeta_flag_ber = 0;
  imp.work.save_gmeta_flag_xml = 3;
  imp.work.save_gmeta_flag_item_len = 5;
  ASSERT_EQ(mxfImportFooterSaveDebInfo(&imp), 0);
  imp.data[2].seq_id = 23;
  imp.data[2].clip_gm.fps = META_FPS_59_94_I;
  ASSERT_EQ(mxfImportGeneralSaveDebInfo(&imp), 0);
  EXPECT_EQ(mxfImportGeneralSaveDebInfo(nullptr), -1);
  // The copies are not the live module.
  imp.data[0].seq_id = 99;
  imp.work.save_gmeta_flag_xml = 1;

  // Argument 1 prints the three copies in the order header, footer, general, with the first banner
  // as the very first line.
  ASSERT_EQ(mehfDbgMxfImpInf(1), 0);
  const long header = indexOf("--------------------------------- Parse Header ---------------------------------\n");
  const long footer = indexOf("--------------------------------- Parse Footer ---------------------------------\n");
  const long general = indexOf("--------------------------------- Parse General --------------------------------\n");
  ASSERT_EQ(header, 0);
  ASSERT_GT(footer, header);
  ASSERT_GT(general, footer);
  EXPECT_EQ(lines[header + 1], kImp + "data[0].seq_id = 21\n");
  EXPECT_EQ(lines[footer + 1], kImp + "data[1].seq_id = 22\n");
  EXPECT_EQ(lines[general + 1], kImp + "data[2].seq_id = 23\n");
  // True when the line stands strictly between two banners. A missing line gives -1 and fails too,
  // as the lower bound is never negative.
  const auto between = [&](const std::string &line, long from, long to) {
    const long at = indexOf(line);
    return at > from && at < to;
  };
  EXPECT_TRUE(between(kImp + "data[0].result_hm.video_codec = 29(META_VC_AVC100CBG_1920_1080_H422IPL41)\n", header,
                      footer));
  EXPECT_TRUE(between(kImp + "work[0].save_gmeta_flag = 1\n", header, footer));
  EXPECT_TRUE(between(kImp + "work[0].save_gmeta_flag_ber = 2\n", header, footer));
  EXPECT_TRUE(between(kImp + "work[0].save_gmeta_flag_xml = 0\n", header, footer));
  EXPECT_TRUE(between(kImp + "data[1].param.mehf_mode = 2(MEHF_PUT_UNCHG)\n", footer, general));
  EXPECT_TRUE(between(kImp + "data[1].clip_hm.fps = 5(META_FPS_50_P)\n", footer, general));
  EXPECT_TRUE(between(kImp + "data[1].result_hp.kag_size = 512\n", footer, general));
  EXPECT_TRUE(between(kImp + "data[1].prev_result_api = -40102(MEHF_HI_ERR_KLV_ITEM)\n", footer, general));
  EXPECT_TRUE(between(kImp + "data[1].result_api = -40040(MEHF_HI_WARN_XMLNUM)\n", footer, general));
  EXPECT_TRUE(between(kImp + "work[1].save_gmeta_flag_ber = 0\n", footer, general));
  EXPECT_TRUE(between(kImp + "work[1].save_gmeta_flag_xml = 3\n", footer, general));
  EXPECT_TRUE(between(kImp + "work[1].save_gmeta_flag_item_len = 5\n", footer, general));
  // The suffix matches whatever value is printed, so this counts the flag lines of a copy: eight
  // for the header and eight for the footer.
  EXPECT_EQ(count(kImp + "work[0].save_gmeta_flag", "\n"), 8);
  EXPECT_EQ(count(kImp + "work[1].save_gmeta_flag", "\n"), 8);
  EXPECT_TRUE(has(kImp + "data[2].clip_gm.fps = 3(META_FPS_59_94_I)\n"));
  EXPECT_FALSE(anyStartsWith(kImp + "work[2]")) << "the general copy prints no flags";
  EXPECT_EQ(lines.back(), kImp + "data[2].result_api = 0(MEHF_HI_OK)\n");
}

// This dump reads the live block directly, with no saved copy. The number is merely repeated in
// the line prefix, while the text also decides which fields are printed.
TEST_F(DebugMonitor, ImportResultsOfALiveBlock) {
  block->fps = META_FPS_50_I;
  block->footer_partition = 1065536;
  // Limits the per-track lines: with 2 tracks index 1 is printed and index 2 is not.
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
  // A null block and a null text are both refused with -1, and each refusal leaves one line, hence
  // the two lines expected below.
  EXPECT_EQ(mehfDbgMehfImpInf(nullptr, 1, "HM"), -1);
  EXPECT_EQ(mehfDbgMehfImpInf(block.get(), 1, nullptr), -1);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("ERR(param)", 0), 0u);
}

// Checks the value-to-name functions at known codes, at gaps and just past the ends of their
// ranges.
TEST_F(DebugMonitor, ValueNames) {
  struct Row {
    char *(*name)(int32_t, char *);
    int32_t value;
    const char *text;
  };
  // The fallback differs by function: some return a pattern such as "META_FPS_xxxx", others
  // "Unknown". For the frame rates 8 is a gap between named values, and 14 lies past the last one.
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
    // The caller supplies the storage, MEHF_DBG_NAME_SIZE bytes, and the comparison uses the
    // pointer that the function returns.
    char out[MEHF_DBG_NAME_SIZE];
    EXPECT_STREQ(row.name(row.value, out), row.text) << row.value;
  }
}

}  // namespace
