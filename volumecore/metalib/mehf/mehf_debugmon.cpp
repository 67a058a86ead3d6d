// Debug monitor of the header and footer engine.
#include "mehf/mehf_debugmon.h"

#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "metalib/meta_platform.h"

namespace {

constexpr const char *kUnit = "mehf_debugmon";
constexpr const char *kRule = "--------------------------------------------------------------------------------";
// Path used by mehfDbgMehfImpInf, which prints members of the block itself and not of one of its
// modules.
constexpr const char *kBlock = "mehf_info->";

// ---- Names ----

struct Name {
  int32_t value;
  const char *name;
};

// Scans from the front and returns the first match. A value without an entry gives the caller's
// fallback text, so the result is never null as long as the fallback is not.
const char *lookup(const Name *table, size_t count, int32_t value, const char *other) {
  for (size_t i = 0; i < count; ++i) {
    if (table[i].value == value) return table[i].name;
  }
  return other;
}

// Takes the entry count from the array type, so a table can grow without a count to maintain. The
// call below has four arguments and therefore reaches the pointer version.
template <size_t N>
const char *lookup(const Name (&table)[N], int32_t value, const char *other) {
  return lookup(table, N, value, other);
}

// The buffer must hold MEHF_DBG_NAME_SIZE bytes. A longer name is cut and still terminated, and a
// null buffer is returned as null without a write.
char *copyName(const char *name, char *out) {
  if (!out) return out;
  std::snprintf(out, MEHF_DBG_NAME_SIZE, "%s", name);
  return out;
}

// Values 15 and 16 have no entry and print as "Unknown".
const Name kModes[] = {
    {0, "MEHF_NORMAL"},           {1, "MEHF_PUT_CHG"},           {2, "MEHF_PUT_UNCHG"},
    {3, "MEHF_PUT_CHG_TC_PRST"},  {4, "MEHF_PUT_CHG_BRK"},       {5, "MEHF_PUT_UNCHG_BRK"},
    {6, "MEHF_PUT_CHG_TC_PRST_BRK"}, {7, "MEHF_GET_ALL"},        {8, "MEHF_GET_HDR_FC_OPEN"},
    {9, "MEHF_GET_HDR_FC_END"},   {10, "MEHF_GET_FTR_FC_OPEN"},  {11, "MEHF_GET_FTR_FC_END"},
    {12, "MEHF_GET_HDRFTR_FC_OPEN"}, {13, "MEHF_GET_HDRFTR_FC_END"}, {14, "MEHF_GET_XAUDIO"},
    {17, "MEHF_COPY_HDR_FC_OPEN"}, {18, "MEHF_COPY_HDR_FC_END"}, {19, "MEHF_COPY_FTR_FC_OPEN"},
    {20, "MEHF_COPY_FTR_FC_END"},
};

// Value 8 has no entry and prints as META_FPS_xxxx.
const Name kFps[] = {
    {0, "META_FPS_UNKNOWN"}, {1, "META_FPS_NONE"},    {2, "META_FPS_50_I"},    {3, "META_FPS_59_94_I"},
    {4, "META_FPS_23_98_P"}, {5, "META_FPS_50_P"},    {6, "META_FPS_59_94_P"}, {7, "META_FPS_25_P"},
    {9, "META_FPS_24_P"},    {10, "META_FPS_47_95_P"}, {11, "META_FPS_48_P"},  {12, "META_FPS_60_P"},
    {13, "META_FPS_VAR_REC"},
};

const Name kAspectRatios[] = {
    {0, "META_AR_UNKNOWN"}, {1, "META_AR_NONE"},    {2, "META_AR_4_3"},     {3, "META_AR_16_9"},
    {4, "META_AR_MIXED"},   {5, "META_AR_256_135"}, {6, "META_AR_512_389"},
};

// From 3 to 13 the number in the name is (value - 2) * 512: 3 gives 512, and 13 gives 11 * 512 =
// 5632. From 14 on the names no longer follow this step.
const Name kRtKinds[] = {
    {0, "META_RMK_UNKNOWN"},           {1, "META_RMK_NONE"},
    {2, "META_RMK_BASIC"},             {3, "META_RMK_S436M_ANC512"},
    {4, "META_RMK_S436M_ANC1024"},     {5, "META_RMK_S436M_ANC1536"},
    {6, "META_RMK_S436M_ANC2048"},     {7, "META_RMK_S436M_ANC2560"},
    {8, "META_RMK_S436M_ANC3072"},     {9, "META_RMK_S436M_ANC3584"},
    {10, "META_RMK_S436M_ANC4096"},    {11, "META_RMK_S436M_ANC4608"},
    {12, "META_RMK_S436M_ANC5120"},    {13, "META_RMK_S436M_ANC5632"},
    {14, "META_RMK_CAMERA_META"},      {15, "META_RMK_CAM_S436M_ANC2560"},
    {16, "META_RMK_CAM_S436M_ANC5632"},
};

// The numbering has gaps, for example 31, 32 and 34 to 60; such values print as META_VC_xxxx.
const Name kVideoCodecs[] = {
    {0, "META_VC_UNKNOWN"},
    {1, "META_VC_NONE"},
    {2, "META_VC_DV25_411"},
    {3, "META_VC_DV25D_411"},
    {4, "META_VC_DV25_420"},
    {5, "META_VC_DV25D_420"},
    {6, "META_VC_QDT30"},
    {7, "META_VC_QDT40"},
    {8, "META_VC_QDT50"},
    {9, "META_VC_MPEG2HD25CBR_1440_1080_MPH14L"},
    {10, "META_VC_MPEG2HD12_5_CBR_1440_540_MPH14L"},
    {11, "META_VC_MPEG2HD17_5_1440_1080_MPHL"},
    {12, "META_VC_MPEG2HD25_1440_1080_MPHL"},
    {13, "META_VC_MPEG2HD35_1440_1080_MPHL"},
    {14, "META_VC_MPEG2HD8_75_1440_540_MPHL"},
    {15, "META_VC_MPEG2HD12_5_1440_540_MPHL"},
    {16, "META_VC_MPEG2HD17_5_1440_540_MPHL"},
    {17, "META_VC_MPEG2HD35_1920_1080_422PHL"},
    {18, "META_VC_MPEG2HD50_1920_1080_422PHL"},
    {19, "META_VC_MPEG2HD25_1920_540_422PHL"},
    {20, "META_VC_MPEG2HD50_CBR_1920_1080_422PHL"},
    {21, "META_VC_MPEG2HD25_CBR_1920_540_422PHL"},
    {22, "META_VC_MPEG2HD50_1280_720_422PHL"},
    {23, "META_VC_MPEG2HD50_CBR_1280_720_422PHL"},
    {24, "META_VC_MPEG2HD35_1280_720_MPHL"},
    {25, "META_VC_MPEG2HD35_1920_1080_MPHL"},
    {26, "META_VC_MPEG2HD25_1280_720_MPHL"},
    {27, "META_VC_MPEG2HD25CBR_1280_720_MPHL"},
    {28, "META_VC_AVC50CBG_1440_1080_H10IPL4"},
    {29, "META_VC_AVC100CBG_1920_1080_H422IPL41"},
    {30, "META_VC_RV_PROXY"},
    {33, "META_VC_AVC100CBG_1920_1080_H422IPL42"},
    {61, "META_VC_VX2RAWLITE_2048_1080"},
    {62, "META_VC_VX2RAWLITE_4096_2160"},
    {63, "META_VC_VX2RAWSQ_2048_1080"},
    {64, "META_VC_VX2RAWSQ_4096_2160"},
    {68, "META_VC_AVC100CBG_1280_720_H422IPL41"},
    {69, "META_VC_MPEG2HD"},
    {70, "META_VC_AVC"},
    {71, "META_VC_RAW"},
};

// Warnings run from -40001 to -40100, errors start at -40101. The codes -40902 to -40912 of
// mxfImpJudgeRecordable have no entry and print as MEHF_HI_xxxx.
const Name kResults[] = {
    {0, "MEHF_HI_OK"},
    {-40001, "MEHF_HI_WARN_KLV_NOV"},
    {-40002, "MEHF_HI_WARN_KLV_UNK"},
    {-40011, "MEHF_HI_WARN_HPS_PM"},
    {-40021, "MEHF_HI_WARN_PS_IDSIZE"},
    {-40022, "MEHF_HI_WARN_TSS_DUR"},
    {-40023, "MEHF_HI_WARN_TCS_TCSIZ"},
    {-40024, "MEHF_HI_WARN_PEDS_ITEM"},
    {-40025, "MEHF_HI_WARN_GSEDS_ITEM"},
    {-40026, "MEHF_HI_WARN_ASEDS_ITEM"},
    {-40027, "MEHF_HI_WARN_ITEM_LACK"},
    {-40028, "MEHF_HI_WARN_LTAG_LACK"},
    {-40029, "MEHF_HI_WARN_FPP_PM"},
    {-40030, "MEHF_HI_WARN_FPP_ECNONE"},
    {-40031, "MEHF_HI_WARN_FPP_ECHPP"},
    {-40032, "MEHF_HI_WARN_MPUMID"},
    {-40033, "MEHF_HI_WARN_PTS_ORIGIN"},
    {-40034, "MEHF_HI_WARN_VCODEC"},
    {-40035, "MEHF_HI_WARN_FPS"},
    {-40036, "MEHF_HI_WARN_ASRATIO"},
    {-40037, "MEHF_HI_WARN_AQBITS"},
    {-40038, "MEHF_HI_WARN_AUDIOCH"},
    {-40039, "MEHF_HI_WARN_RTTYPE"},
    {-40040, "MEHF_HI_WARN_XMLNUM"},
    {-40041, "MEHF_HI_WARN_NRT"},
    {-40042, "MEHF_HI_WARN_ACODEC"},
    {-40043, "MEHF_HI_WARN_TSS_FPDUR"},
    {-40044, "MEHF_HI_WARN_HPS_KAG"},
    {-40100, "MEHF_HI_WARN_OTHER"},
    {-40101, "MEHF_HI_ERR_KLV_STRUCT"},
    {-40102, "MEHF_HI_ERR_KLV_ITEM"},
    {-40111, "MEHF_HI_ERR_HPS_UL"},
    {-40112, "MEHF_HI_ERR_HPS_VER"},
    {-40113, "MEHF_HI_ERR_HPS_KAG"},
    {-40114, "MEHF_HI_ERR_HPS_HDRSIZE"},
    {-40115, "MEHF_HI_ERR_HPS_IDXSIZE"},
    {-40116, "MEHF_HI_ERR_HPS_OP"},
    {-40117, "MEHF_HI_ERR_HPS_EC"},
    {-40121, "MEHF_HI_ERR_PP_UL"},
    {-40122, "MEHF_HI_ERR_PS_VER"},
    {-40123, "MEHF_HI_ERR_PS_OP"},
    {-40124, "MEHF_HI_ERR_PS_EC"},
    {-40125, "MEHF_HI_ERR_SOUND_NUM"},
    {-40126, "MEHF_HI_ERR_FPUMID"},
    {-40127, "MEHF_HI_ERR_MPUMID"},
    {-40128, "MEHF_HI_ERR_IDX_EUSIZE"},
    {-40129, "MEHF_HI_ERR_IDX_UL"},
    {-40130, "MEHF_HI_ERR_IDX_KLV_S"},
    {-40131, "MEHF_HI_ERR_PP_ITEM"},
    {-40132, "MEHF_HI_ERR_MEDS_ITEM"},
    {-40200, "MEHF_HI_ERR_OTHER"},
    {-40203, "MEHF_HI_PAR"},
    {-40204, "MEHF_HI_ERR_FPP_UL"},
    {-40205, "MEHF_HI_ERR_FPP_HDRSIZE"},
    {-40206, "MEHF_HI_ERR_FPP_IDXSIZE"},
    {-40300, "MEHF_HI_OTHER"},
};

const char *modeName(int32_t v) { return lookup(kModes, v, "Unknown"); }
const char *fpsName(int32_t v) { return lookup(kFps, v, "META_FPS_xxxx"); }
const char *aspectName(int32_t v) { return lookup(kAspectRatios, v, "META_AR_xxxx"); }
const char *rtName(int32_t v) { return lookup(kRtKinds, v, "Unknown"); }
const char *codecName(int32_t v) { return lookup(kVideoCodecs, v, "META_VC_xxxx"); }
const char *resultName(int32_t v) { return lookup(kResults, v, "MEHF_HI_xxxx"); }
// These three flags have only the values 0 and 1; anything else, negative numbers included, prints
// as "Unknown".
const char *tcModeName(int32_t v) { return v == 0 ? "MEHF_TC_MODE_OFF" : (v == 1 ? "MEHF_TC_MODE_ON" : "Unknown"); }
const char *dropFrameName(int32_t v) { return v == 0 ? "MXF_NDF" : (v == 1 ? "MXF_DF" : "Unknown"); }
const char *gopTypeName(int32_t v) { return v == 0 ? "MXF_GOP_OPEN" : (v == 1 ? "MXF_GOP_CLOSE" : "Unknown"); }

// ---- Printing ----

void emit(int line, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The separate declaration above carries the format attribute, which lets the compiler check the
// arguments of each call against its format string.
void emit(int line, const char *format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  // Text beyond 1023 characters is cut. A hex line takes three characters per byte, so it can show
  // 340 bytes together with its line break.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The finished text is passed as an argument, not as the format, so a percent sign inside it is
  // not interpreted a second time.
  _metacDbgMonPrintf(kUnit, line, "%s", text);
}

// Prints the fields of one record under a path. Live dumps pass one line per call; dumps of saved
// copies end every line with a line break and add the names of enumerated values.
class Printer {
 public:
  // Only the pointer to the separator is kept, so it must outlive the printer; string literals do.
  Printer(std::string path, bool saved, const char *equals = " = ")
      : path_(std::move(path)), saved_(saved), equals_(equals) {}

  // Returns a new printer with a longer path and leaves this one unchanged, so one parent can
  // serve many members. Separators are up to the caller: at("data", 1).at(".") adds "data[1]." to
  // the path.
  Printer at(const char *member) const { return Printer(path_ + member, saved_, equals_); }
  Printer at(const char *member, int index) const {
    return Printer(path_ + member + "[" + std::to_string(index) + "]", saved_, equals_);
  }

  // Takes 64 bits but prints an int, so larger values lose their upper half; fields that need the
  // full width go through i64. The line number reported here and in the other members is that of
  // this class, not of the dump function calling it.
  void i32(const char *name, int64_t value) const {
    emit(__LINE__, "%s%s%s%d%s", path_.c_str(), name, equals_, static_cast<int>(value), end());
  }
  void i64(const char *name, int64_t value) const {
    emit(__LINE__, "%s%s%s%ld%s", path_.c_str(), name, equals_, static_cast<long>(value), end());
  }
  void ptr(const char *name, const void *value) const {
    emit(__LINE__, "%s%s%s%p%s", path_.c_str(), name, equals_, value, end());
  }
  // Only dumps of saved copies show the name, as in "1(MEHF_PUT_CHG)"; a live dump prints the bare
  // number and ignores the text.
  void named(const char *name, int32_t value, const char *text) const {
    if (saved_) {
      emit(__LINE__, "%s%s%s%d(%s)\n", path_.c_str(), name, equals_, value, text);
    } else {
      emit(__LINE__, "%s%s%s%d", path_.c_str(), name, equals_, value);
    }
  }
  // Writes two pieces of output: a label, then all bytes in one hex line. A count of 0 leaves that
  // second line empty.
  void bytes(const char *name, const uint8_t *data, size_t count) const {
    // The trailing blanks of the separator are removed because no value follows on this line:
    // "umid = " becomes "umid =".
    std::string label = path_ + name + equals_;
    while (!label.empty() && label.back() == ' ') label.pop_back();
    emit(__LINE__, "%s%s", label.c_str(), end());
    std::string hex;
    // Room for two hex digits, a blank and the terminator: 0x0a becomes "0a ".
    char one[4];
    for (size_t i = 0; i < count; ++i) {
      std::snprintf(one, sizeof one, "%02x ", data[i]);
      hex += one;
    }
    // The hex line ends with a line break in live dumps as well.
    emit(__LINE__, "%s\n", hex.c_str());
  }
  void i32s(const char *name, const int32_t *values, int count) const {
    // The empty name makes the path end in the index, as in "audio_type[2] = 1".
    for (int i = 0; i < count; ++i) at(name, i).i32("", values[i]);
  }
  // Bytes behind a pointer into the parsed region: the pointer itself when null.
  void span(const char *name, const uint8_t *data, int64_t count) const {
    // Optional pointers are null when the parser found nothing; printing the address shows that
    // without reading through it.
    if (!data) {
      ptr(name, data);
      return;
    }
    // A negative size would turn into a huge unsigned count, so it is treated as 0.
    bytes(name, data, static_cast<size_t>(count < 0 ? 0 : count));
  }
  // Prints address and size only. The bytes are not read, so this also works for a saved copy
  // whose area has since been released.
  void area(const char *name, const _MetaArea &value) const {
    const Printer member = at(name);
    member.ptr(".adrs", value.adrs);
    member.i32(".size", value.size);
  }
  void time(const char *name, const struct tm &t) const {
    const Printer member = at(name);
    member.i32(".tm_sec", t.tm_sec);
    member.i32(".tm_min", t.tm_min);
    member.i32(".tm_hour", t.tm_hour);
    member.i32(".tm_mday", t.tm_mday);
    member.i32(".tm_mon", t.tm_mon);
    member.i32(".tm_year", t.tm_year);
    member.i32(".tm_wday", t.tm_wday);
    member.i32(".tm_yday", t.tm_yday);
    member.i32(".tm_isdst", t.tm_isdst);
    // tm_gmtoff and tm_zone are extensions of the C library's struct tm. The zone is printed as an
    // address, and its text is not read.
    member.i64(".tm_gmtoff", t.tm_gmtoff);
    member.ptr(".tm_zone", t.tm_zone);
  }

 private:
  const char *end() const { return saved_ ? "\n" : ""; }
  std::string path_;
  bool saved_;
  const char *equals_;
};

// Keeps loops over the per-channel arrays inside MEHF_AUDIO_MAX entries when the count in a block
// is damaged or not yet set; -1, for example, gives 0.
int32_t clampCount(int32_t count) { return count < 0 ? 0 : (count > MEHF_AUDIO_MAX ? MEHF_AUDIO_MAX : count); }

// Shared by the live dump and the saved copies, as p decides about names and line ends. The output
// follows the list below, so a field added to the structure shows up only once it is added here.
void dumpCrtParam(const Printer &p, const _MxfCrtModParam &m) {
  p.time("gm_time", m.gm_time);
  p.named("mehf_mode", m.mehf_mode, modeName(m.mehf_mode));
  p.named("tc_mode", m.tc_mode, tcModeName(m.tc_mode));
  p.i32("port", m.port);
  p.bytes("umid", m.umid, sizeof m.umid);
  p.named("fps", m.fps, fpsName(m.fps));
  p.i32("tc12m_count", m.tc12m_count);
  p.i64("tc12m_start_tc", m.tc12m_start_tc);
  p.i64("tc12m_duration", m.tc12m_duration);
  p.i32("tc12m_df_flag", m.tc12m_df_flag);
  p.i64("duration", m.duration);
  p.i64("begin_offset_frame", m.begin_offset_frame);
  p.i32("end_offset_frame", m.end_offset_frame);
  p.bytes("creation_date", m.creation_date, sizeof m.creation_date);
  p.bytes("modified_date", m.modified_date, sizeof m.modified_date);
  p.bytes("video_umid", m.video_umid, sizeof m.video_umid);
  p.area("video_area", m.video_area);
  p.named("video_codec", m.video_codec, codecName(m.video_codec));
  p.named("video_gop_type", m.video_gop_type, gopTypeName(m.video_gop_type));
  p.named("video_aspect_ratio", m.video_aspect_ratio, aspectName(m.video_aspect_ratio));
  p.i64("video_body_length", m.video_body_length);
  p.i32("audio_count", m.audio_count);
  // Shows every channel slot whatever audio_count says, so bytes left in unused slots are visible
  // too.
  for (int i = 0; i < MEHF_AUDIO_MAX; ++i) {
    p.at("audio_umid", i).bytes("", m.audio_umid[i], MEHF_UMID_SIZE);
    p.at("audio_area", i).area("", m.audio_area[i]);
    p.at("audio_codec", i).i32("", m.audio_codec[i]);
    p.at("audio_body_value_length", i).i64("", m.audio_body_value_length[i]);
  }
  p.bytes("proxy_umid", m.proxy_umid, sizeof m.proxy_umid);
  p.area("proxy_area", m.proxy_area);
  p.named("proxy_aspect_ratio", m.proxy_aspect_ratio, aspectName(m.proxy_aspect_ratio));
  p.i64("proxy_body_length", m.proxy_body_length);
  p.named("proxy_fps", m.proxy_fps, fpsName(m.proxy_fps));
  p.i32("proxy_tc12m_count", m.proxy_tc12m_count);
  p.i64("proxy_tc12m_start_tc", m.proxy_tc12m_start_tc);
  p.i64("proxy_tc12m_duration", m.proxy_tc12m_duration);
  p.i32("proxy_tc12m_df_flag", m.proxy_tc12m_df_flag);
  p.i64("proxy_duration", m.proxy_duration);
  p.i64("proxy_begin_offset_frame", m.proxy_begin_offset_frame);
  p.i32("proxy_end_offset_frame", m.proxy_end_offset_frame);
  p.bytes("proxy_creation_date", m.proxy_creation_date, sizeof m.proxy_creation_date);
  p.bytes("proxy_modified_date", m.proxy_modified_date, sizeof m.proxy_modified_date);
  p.named("rt_type", m.rt_type, rtName(m.rt_type));
  p.area("rt_area", m.rt_area);
  p.i64("rt_body_length", m.rt_body_length);
  p.area("gmeta_region_area", m.gmeta_region_area);
  p.area("gmeta_nrt_klv_area", m.gmeta_nrt_klv_area);
  p.area("gmeta_area", m.gmeta_area);
  // In the order header creation stores them: the picture file at 0, sound channel n at 1 + n and
  // the group at 9.
  for (int i = 0; i < MEHF_FP_UMID_COUNT; ++i) p.at("fp_umid", i).bytes("", m.fp_umid[i], MEHF_UMID_SIZE);
  p.bytes("preface_instance_uid", m.preface_instance_uid, sizeof m.preface_instance_uid);
  p.i32("open_flag", m.open_flag);
}

// The result has no channel count of its own, so the caller passes the one from the parameters; it
// is clamped before it bounds the loop.
void dumpCrtResult(const Printer &p, const _MxfCrtModResult &r, int32_t audio_count) {
  p.area("video_area", r.video_area);
  for (int i = 0; i < clampCount(audio_count); ++i) p.at("audio_area", i).area("", r.audio_area[i]);
  p.area("proxy_area", r.proxy_area);
  p.area("rt_area", r.rt_area);
  p.area("gmeta_area", r.gmeta_area);
}

void dumpImpParam(const Printer &p, const MxfImpModParam &m) {
  p.time("gm_time", m.gm_time);
  p.named("mehf_mode", m.mehf_mode, modeName(m.mehf_mode));
  p.area("hd_ft_area", m.hd_ft_area);
  p.area("gmeta_area", m.gmeta_area);
  p.bytes("new_umid", m.new_umid, sizeof m.new_umid);
}

// Printed twice for each import record: once for the header's values in clip_hm and once for those
// in clip_gm.
void dumpClip(const Printer &p, const MehfClipInfo &c) {
  p.named("mehf_mode", c.mehf_mode, modeName(c.mehf_mode));
  p.bytes("umid", c.umid, sizeof c.umid);
  p.i64("duration", c.duration);
  p.i64("begin_offset_frame", c.begin_offset_frame);
  p.named("fps", c.fps, fpsName(c.fps));
  p.named("video_codec", c.video_codec, codecName(c.video_codec));
  p.named("video_aspect_ratio", c.video_aspect_ratio, aspectName(c.video_aspect_ratio));
  p.i32("audio_count", c.audio_count);
  for (int i = 0; i < MEHF_AUDIO_MAX; ++i) p.at("audio_codec", i).i32("", c.audio_codec[i]);
  p.i32s("audio_quantization_bits", c.audio_quantization_bits, MEHF_AUDIO_MAX);
  p.named("rt_type", c.rt_type, rtName(c.rt_type));
}

// The partition pack results. The overload below prints the metadata results; dumpImpRecord
// reaches the right one through the argument's type.
void dumpImpResult(const Printer &p, const MxfImpModResultHp &r) {
  p.named("video_codec", r.video_codec, codecName(r.video_codec));
  p.named("fps", r.fps, fpsName(r.fps));
  // The cast only fits the value to the signed printing routine; a value with its top bit set
  // would show as negative.
  p.i64("footer_partition", static_cast<int64_t>(r.footer_partition));
  p.i32("header_byte_count", r.header_byte_count);
  p.i32("index_byte_count", r.index_byte_count);
  p.i32("body_start_position", r.body_start_position);
  p.i32("run_in", r.run_in);
  p.i32("single_aes_clip", r.single_aes_clip);
  p.i64("kag_size", static_cast<int64_t>(r.kag_size));
  p.i32("anc_ditem_valid", r.anc_ditem_valid);
}

void dumpImpResult(const Printer &p, const MxfImpModResult &r) {
  p.bytes("umid", r.umid, sizeof r.umid);
  p.named("fps", r.fps, fpsName(r.fps));
  p.named("video_codec", r.video_codec, codecName(r.video_codec));
  p.named("video_aspect_ratio", r.video_aspect_ratio, aspectName(r.video_aspect_ratio));
  p.i32s("audio_quantization_bits", r.audio_quantization_bits, MEHF_AUDIO_MAX);
  p.i32("audio_essence_descriptor_count", r.audio_essence_descriptor_count);
  p.i32("edit_unit_byte_count", r.edit_unit_byte_count);
  p.i64("duration", r.duration);
  p.i64("begin_offset_frame", r.begin_offset_frame);
  p.area("gmeta_region_area", r.gmeta_region_area);
  p.area("gmeta_nrt_klv_area", r.gmeta_nrt_klv_area);
  p.i32("xml_count", r.xml_count);
  // Only the addresses of the documents are shown, including null for those not found.
  for (int i = 0; i < 3; ++i) p.at("xml_adrs", i).ptr("", r.xml_adrs[i]);
  p.i32("single_aes_clip", r.single_aes_clip);
  p.bytes("single_umid", r.single_umid, sizeof r.single_umid);
  p.i32s("audio_sampling_rate", r.audio_sampling_rate, MEHF_AUDIO_MAX);
  p.i32s("audio_type", r.audio_type, MEHF_AUDIO_MAX);
  p.i32s("audio_channel_cnt", r.audio_channel_cnt, MEHF_AUDIO_MAX);
  p.i32s("audio_lockedunlocked", r.audio_lockedunlocked, MEHF_AUDIO_MAX);
  p.i32("audio_total_ch", r.audio_total_ch);
  p.named("drop_frame", r.drop_frame, dropFrameName(r.drop_frame));
  p.bytes("start_timecode", r.start_timecode, sizeof r.start_timecode);
  p.i32("anc_ditem_valid", r.anc_ditem_valid);
  p.bytes("material_package_creation_date", r.material_package_creation_date,
          sizeof r.material_package_creation_date);
  p.bytes("material_package_modified_date", r.material_package_modified_date,
          sizeof r.material_package_modified_date);
  p.named("proxy_fps", r.proxy_fps, fpsName(r.proxy_fps));
  p.i64("proxy_duration", r.proxy_duration);
  p.i64("proxy_begin_offset_frame", r.proxy_begin_offset_frame);
}

// One import record; the live record and its saved copy share the member names.
template <class Record>
void dumpImpRecord(const Printer &p, const Record &r) {
  // The template reads these members by name, so one added here must exist in both the live record
  // and ImpCopy.
  p.i32("seq_id", r.seq_id);
  dumpImpParam(p.at("param."), r.param);
  dumpClip(p.at("clip_hm."), r.clip_hm);
  dumpClip(p.at("clip_gm."), r.clip_gm);
  dumpImpResult(p.at("result_hp."), r.result_hp);
  dumpImpResult(p.at("result_hm."), r.result_hm);
  p.named("prev_result_api", r.prev_result_api, resultName(r.prev_result_api));
  p.named("result_api", r.result_api, resultName(r.result_api));
}

// The instance-UID tree of the import work area. The pointers of the nodes and links lead into
// the parsed bytes, which must still be there; every span is cut to the size the node gives.
void dumpUidTree(const Printer &p, const MxfImpModWork &w) {
  p.i32("setuid_tree_count", w.setuid_tree_count);
  // The raw count was printed above for diagnosis, while the loop uses a bounded one: a negative
  // count gives no nodes, and a count above MXF_UIDTREE_MAX_NODES stops at the end of the table.
  const int32_t nodes = w.setuid_tree_count < 0 ? 0 : std::min<int32_t>(w.setuid_tree_count, MXF_UIDTREE_MAX_NODES);
  // The bounds are compared as integers because ordering pointers that may not belong to the same
  // array has no defined result in C++.
  const auto links_begin = reinterpret_cast<uintptr_t>(w.setuid_link);
  const auto links_end = reinterpret_cast<uintptr_t>(w.setuid_link + MXF_UIDTREE_MAX_LINKS);
  for (int i = 0; i < nodes; ++i) {
    const MxfSetUidTreeTbl &n = w.setuid_tree[i];
    const Printer node = p.at("setuid_tree", i).at(".");
    node.i32("exec_flag", n.exec_flag);
    node.i32("seq", n.seq);
    node.i32("done", n.done);
    node.i32("through", n.through);
    node.i32("skey_type", n.skey_type);
    node.i32("sub_skey_type", n.sub_skey_type);
    // Shows at most 16 bytes, and fewer when the set is shorter: a set_size of 6 prints 6 bytes,
    // one of 400 prints 16.
    node.span("skey_code", n.skey_code, std::min<int64_t>(16, n.set_size));
    node.i32("set_size", n.set_size);
    node.i32("ltag_exist", n.ltag_exist);
    node.span("items_data", n.items_data, std::min<int64_t>(16, n.items_size));
    node.i32("items_size", n.items_size);
    // A UID is cut at MXF_UIDTREE_MAX_UID, however long the file claims it to be.
    node.span("uuid", n.uuid, std::min<int64_t>(MXF_UIDTREE_MAX_UID, n.uuid_size));
    node.i32("uuid_size", n.uuid_size);
    node.i32("nlink_cnt", n.nlink_cnt);
    // Links outside the work area's link table are not followed.
    const auto first = reinterpret_cast<uintptr_t>(n.nlink_start);
    // A null start also falls outside the table. The node's own fields, with its link count, have
    // been printed by then, so a count without links below it points to this case.
    if (first < links_begin || first >= links_end) continue;
    // Number of whole entries from the first link to the end of the table. If the first link is
    // the last entry, room is 1, and a claimed count of 5 still prints one link. A negative count
    // prints none.
    const auto room = static_cast<int>((links_end - first) / sizeof(MxfSetUidLinkTbl));
    for (int k = 0; k < std::min<int>(n.nlink_cnt, room); ++k) {
      const MxfSetUidLinkTbl &l = n.nlink_start[k];
      const Printer link = node.at("nlink_start", k).at(".");
      link.i32("tag_type", l.tag_type);
      link.bytes("tag_code", l.tag_code, sizeof l.tag_code);
      link.span("uuid", l.uuid, std::min<int64_t>(MXF_UIDTREE_MAX_UID, l.uuid_size));
      link.i32("uuid_size", l.uuid_size);
      link.i32("index", l.index);
    }
  }
}

// The eight judgement flags that end the import work area, in their order there.
constexpr int kJudgeFlagCount = 8;
// Names are matched to values by position alone, so this list has to follow the order of the
// fields in MxfImpModWork.
const char *const kJudgeFlagNames[kJudgeFlagCount] = {
    "save_gmeta_flag",         "save_gmeta_flag_ber",     "save_gmeta_flag_val",  "save_gmeta_flag_over_set",
    "save_gmeta_flag_unknown", "save_gmeta_flag_xml",     "save_gmeta_flag_umid", "save_gmeta_flag_item_len",
};
// Lets the flags be copied as one block: from the first to the last must be 7 * 4 = 28 bytes. It
// checks the distance only, so swapping two flags in between would pass here and print under the
// wrong names.
static_assert(offsetof(MxfImpModWork, save_gmeta_flag_item_len) - offsetof(MxfImpModWork, save_gmeta_flag) ==
                  (kJudgeFlagCount - 1) * sizeof(int32_t),
              "the judgement flags follow each other");

// The array reference fixes the length at compile time; an array of another size does not compile.
void dumpJudgeFlags(const Printer &p, const int32_t (&flags)[kJudgeFlagCount]) {
  for (int i = 0; i < kJudgeFlagCount; ++i) p.i32(kJudgeFlagNames[i], flags[i]);
}

void dumpExpParam(const Printer &p, const MxfExpModParam &m) {
  p.time("gm_time", m.gm_time);
  p.named("mehf_mode", m.mehf_mode, modeName(m.mehf_mode));
  p.bytes("umid", m.umid, sizeof m.umid);
  p.named("fps", m.fps, fpsName(m.fps));
  p.i64("duration", m.duration);
  p.i64("begin_offset_frame", m.begin_offset_frame);
  p.area("video_area", m.video_area);
  p.named("video_codec", m.video_codec, codecName(m.video_codec));
  p.i32("audio_count", m.audio_count);
  // As for creation, all channel slots are shown independently of audio_count.
  for (int i = 0; i < MEHF_AUDIO_MAX; ++i) {
    p.at("audio_area", i).area("", m.audio_area[i]);
    p.at("audio_codec", i).i32("", m.audio_codec[i]);
  }
  p.i32("mxf_di_out", m.mxf_di_out);
  p.i32("mxf_klv_out", m.mxf_klv_out);
  p.i32("mxf_partial_out", m.mxf_partial_out);
  p.named("rt_type", m.rt_type, rtName(m.rt_type));
  p.i32("site_offset_frame", m.site_offset_frame);
  p.i64("tc12m_start_tc", m.tc12m_start_tc);
  p.i64("tc12m_duration", m.tc12m_duration);
  p.i32("tc12m_df_flag", m.tc12m_df_flag);
  p.area("nrt_area", m.nrt_area);
  p.i64("interleave_body_length", m.interleave_body_length);
  p.area("interleave_hd_area", m.interleave_hd_area);
  p.area("interleave_ft_area", m.interleave_ft_area);
  p.area("interleave_bp_it_area", m.interleave_bp_it_area);
  p.i32("gmeta_size", m.gmeta_size);
  p.area("uuid_list_area", m.uuid_list_area);
  p.bytes("preface_instance_uid", m.preface_instance_uid, sizeof m.preface_instance_uid);
  p.i64("align_size", m.align_size);
}

// ---- Saved copies ----

struct CrtCopy {
  // The copies take structures by value. Areas inside them are therefore kept as address and size,
  // not as the bytes they point to.
  int32_t seq_id;
  _MxfCrtModParam param;
  _MxfCrtModResult result;
  int32_t result_api;
};

// Member names equal those of the live record so that dumpImpRecord can print either. The
// instance-UID tree is not copied, because its pointers lead into parsed bytes that may be gone
// when the copy is printed.
struct ImpCopy {
  int32_t seq_id;
  MxfImpModParam param;
  MehfClipInfo clip_hm;
  MehfClipInfo clip_gm;
  MxfImpModResultHp result_hp;
  MxfImpModResult result_hm;
  int32_t prev_result_api;
  int32_t result_api;
  int32_t flags[kJudgeFlagCount];
};

// Keeps the three result areas as direct members, which is why dumpExp takes them one by one.
struct ExpCopy {
  int32_t seq_id;
  MxfExpModParam param;
  _MetaArea interleave_hd_area;
  _MetaArea interleave_ft_area;
  _MetaArea interleave_bp_it_area;
  int32_t result_api;
};

// Static storage starts zeroed, so a command issued before the first save prints zeros and null
// addresses. A later save overwrites the earlier one; no history is kept.
CrtCopy crt_copy[2];  // header, footer (mutex 7)
ImpCopy imp_copy[3];  // header, footer, general metadata (mutex 8)
ExpCopy exp_copy;     // mutex 9

// The caller passes its own line number, since __LINE__ in here would report this wrapper for
// every lock.
int32_t lock(int number, int line) { return _metaMutexLock(number, 0, 0, kUnit, line); }
int32_t unlock(int number, int line) { return _metaMutexUnlock(number, 0, 0, kUnit, line); }

int32_t saveCrt(int index, const _MxfCrtModInfo *crt) {
  // Returns before the mutex is taken, so there is nothing to release on this path.
  if (!crt) return -1;
  // Held over the whole copy so that a command printing at the same time does not mix fields of
  // two runs.
  lock(META_MUTEX_HF_CREATE, __LINE__);
  crt_copy[index].seq_id = crt->seq_id;
  crt_copy[index].param = crt->param;
  crt_copy[index].result = crt->result;
  crt_copy[index].result_api = crt->result_api;
  // The result of the save is the result of the unlock.
  return unlock(META_MUTEX_HF_CREATE, __LINE__);
}

int32_t saveImp(int index, const _MxfImpModInfo *imp) {
  if (!imp) return -1;
  lock(META_MUTEX_HF_IMPORT, __LINE__);
  // One index selects both the record in the module and the slot of the copy: 0 header, 1 footer,
  // 2 general metadata.
  const MxfImpModData &record = imp->data[index];
  ImpCopy &copy = imp_copy[index];
  copy.seq_id = record.seq_id;
  copy.param = record.param;
  copy.clip_hm = record.clip_hm;
  copy.clip_gm = record.clip_gm;
  copy.result_hp = record.result_hp;
  copy.result_hm = record.result_hm;
  copy.prev_result_api = record.prev_result_api;
  copy.result_api = record.result_api;
  // Copies all eight flags starting at the first, which relies on the static_assert above. The
  // work area has one set of flags for all records, so each copy keeps the state at the moment of
  // its save.
  std::memcpy(copy.flags, &imp->work.save_gmeta_flag, sizeof copy.flags);
  return unlock(META_MUTEX_HF_IMPORT, __LINE__);
}

const char kCrtPath[] = "mehf_info->unimod.strmod.mxf_crt_mod.";
const char kImpPath[] = "mehf_info->unimod.strmod.mxf_imp_mod.";
const char kExpPath[] = "mehf_info->unimod.mxf_exp_mod.";

// Does not lock; the caller must hold the creation mutex.
void dumpCrtCopy(const CrtCopy &c) {
  const Printer p(kCrtPath, true);
  p.i32("seq_id", c.seq_id);
  dumpCrtParam(p.at("param."), c.param);
  dumpCrtResult(p.at("result."), c.result, c.param.audio_count);
  p.named("result_api", c.result_api, resultName(c.result_api));
}

// The header and footer copies print their judgement flags as work[index].
void dumpImpCopy(int index, const ImpCopy &c) {
  const Printer module(kImpPath, true);
  dumpImpRecord(module.at("data", index).at("."), c);
  // The general metadata copy has flags too, but they are not printed.
  if (index < 2) dumpJudgeFlags(module.at("work", index).at("."), c.flags);
}
// ---- Live dumps ----

void dumpLiveCrt(const _MehfInfo &block) {
  // Reads the block in place and takes no mutex, so the block must not be changed by another
  // thread meanwhile.
  const _MxfCrtModInfo &crt = block.unimod.strmod.mxf_crt_mod;
  const Printer p(kCrtPath, false);
  emit(__LINE__, "%s", kRule);
  p.i32("seq_id", crt.seq_id);
  dumpCrtParam(p.at("param."), crt.param);
  // These working counters appear in the live dump only; CrtCopy has no place for them.
  p.i32("mxf_type", crt.mxf_type);
  p.i32("curr_audio_no", crt.curr_audio_no);
  p.i32("curr_track_no", crt.curr_track_no);
  p.i32("curr_snd_track_no", crt.curr_snd_track_no);
  p.i32("curr_se_track_no", crt.curr_se_track_no);
  dumpCrtResult(p.at("result."), crt.result, crt.param.audio_count);
  p.i32("result_api", crt.result_api);
  emit(__LINE__, "%s", kRule);
}

void dumpLiveImp(const _MehfInfo &block) {
  const _MxfImpModInfo &imp = block.unimod.strmod.mxf_imp_mod;
  const Printer p(kImpPath, false);
  emit(__LINE__, "%s", kRule);
  // Prints all three records, including those the current operation has not filled.
  for (int i = 0; i < 3; ++i) dumpImpRecord(p.at("data", i).at("."), imp.data[i]);
  p.i32("data_last_index", imp.data_last_index);
  // Follows pointers into the parsed input, so the caller's area must still be valid when a live
  // dump of the import module is asked for.
  dumpUidTree(p.at("work."), imp.work);
  p.i32("prev_result_api", imp.prev_result_api);
  p.i32("result_api", imp.result_api);
  emit(__LINE__, "%s", kRule);
}

// Takes the result areas separately because the live module keeps them in a result structure and
// the copy does not. The saved argument has to match the setting inside p, as it decides on its
// own whether result_api gets a name.
void dumpExp(const Printer &p, int32_t seq_id, const MxfExpModParam &param, const _MetaArea &hd, const _MetaArea &ft,
             const _MetaArea &bp, int32_t result_api, bool saved) {
  p.i32("seq_id", seq_id);
  dumpExpParam(p.at("param."), param);
  const Printer result = p.at("result.");
  result.area("interleave_hd_area", hd);
  result.area("interleave_ft_area", ft);
  result.area("interleave_bp_it_area", bp);
  if (saved) {
    p.named("result_api", result_api, resultName(result_api));
  } else {
    p.i32("result_api", result_api);
  }
}

void dumpLiveExp(const _MehfInfo &block) {
  const _MxfExpModInfo &exp = block.unimod.mxf_exp_mod;
  emit(__LINE__, "%s", kRule);
  dumpExp(Printer(kExpPath, false), exp.seq_id, exp.param, exp.result.interleave_hd_area,
          exp.result.interleave_ft_area, exp.result.interleave_bp_it_area, exp.result_api, false);
  emit(__LINE__, "%s", kRule);
}

// Compares only the length of the prefix, so "HPP" matches "HPP" as well as any longer text that
// begins with it.
bool startsWith(const char *text, const char *prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

extern "C" {

// The exported name functions return the caller's buffer, so a call can be used directly as a
// print argument.
char *mehfDbgModeName(int32_t mode, char *out) { return copyName(modeName(mode), out); }
char *mehfDbgTcModeName(int32_t tc_mode, char *out) { return copyName(tcModeName(tc_mode), out); }
char *mehfDbgDropFrameName(int32_t flag, char *out) { return copyName(dropFrameName(flag), out); }
char *mehfDbgGopTypeName(int32_t gop_type, char *out) { return copyName(gopTypeName(gop_type), out); }
char *mehfDbgFpsName(int32_t fps, char *out) { return copyName(fpsName(fps), out); }
char *mehfDbgAspectRatioName(int32_t ratio, char *out) { return copyName(aspectName(ratio), out); }
char *mehfDbgRtKindName(int32_t kind, char *out) { return copyName(rtName(kind), out); }
char *mehfDbgResultName(int32_t result, char *out) { return copyName(resultName(result), out); }
char *mehfDbgVideoCodecName(int32_t codec, char *out) { return copyName(codecName(codec), out); }

int32_t mehfAsWriteDebugLog(const _MehfInfo *block) {
  if (!block) return -1;
  const int32_t mode = block->mehf_mode;
  // With the values of kModes, mode 0 prints the creation module, 1 to 6 the import module, and 7
  // to 14 and 17 to 20 the export module.
  if (mode == MEHF_NORMAL) {
    dumpLiveCrt(*block);
  } else if (mode >= MEHF_PUT_CHG && mode <= MEHF_PUT_CHG_TC_PRST_BRK) {
    dumpLiveImp(*block);
  } else if ((mode >= MEHF_GET_ALL && mode <= MEHF_GET_XAUDIO) ||
             (mode >= MEHF_COPY_HDR_FC_OPEN && mode <= MEHF_COPY_FTR_FC_END)) {
    dumpLiveExp(*block);
  } else {
    // A mode outside those ranges, such as 15, does not tell which module is in use, so all three
    // are printed.
    dumpLiveCrt(*block);
    dumpLiveImp(*block);
    dumpLiveExp(*block);
  }
  return 0;
}

// The slot numbers here fix the order in which the commands print: header first, then footer, then
// general metadata.
int32_t mxfCreateHeaderSaveDebInfo(const _MxfCrtModInfo *crt) { return saveCrt(0, crt); }
int32_t mxfCreateFooterSaveDebInfo(const _MxfCrtModInfo *crt) { return saveCrt(1, crt); }
int32_t mxfImportHeaderSaveDebInfo(const _MxfImpModInfo *imp) { return saveImp(0, imp); }
int32_t mxfImportFooterSaveDebInfo(const _MxfImpModInfo *imp) { return saveImp(1, imp); }
int32_t mxfImportGeneralSaveDebInfo(const _MxfImpModInfo *imp) { return saveImp(2, imp); }

int32_t mxfExportHeaderFooterSaveDebInfo(const _MxfExpModInfo *exp) {
  if (!exp) return -1;
  lock(META_MUTEX_HF_EXPORT, __LINE__);
  // Copied field by field because the result areas move from the module's result structure to
  // direct members of the copy.
  exp_copy.seq_id = exp->seq_id;
  exp_copy.param = exp->param;
  exp_copy.interleave_hd_area = exp->result.interleave_hd_area;
  exp_copy.interleave_ft_area = exp->result.interleave_ft_area;
  exp_copy.interleave_bp_it_area = exp->result.interleave_bp_it_area;
  exp_copy.result_api = exp->result_api;
  return unlock(META_MUTEX_HF_EXPORT, __LINE__);
}

int32_t mehfDbgMxfCrtInf(int32_t selector) {
  // 1 and 2 print the same output; any other selector prints a usage line and returns -1 before
  // the mutex is taken.
  if (selector != 1 && selector != 2) {
    emit(__LINE__, "mxfcrtinf [none argument]\n");
    return -1;
  }
  // Stays locked until both copies are printed, so a creation that wants to save its state waits
  // for the dump, and the monitor's output function runs with this mutex held.
  lock(META_MUTEX_HF_CREATE, __LINE__);
  emit(__LINE__, "------------------------------------ Header ------------------------------------\n");
  dumpCrtCopy(crt_copy[0]);
  emit(__LINE__, "------------------------------------ Footer ------------------------------------\n");
  dumpCrtCopy(crt_copy[1]);
  unlock(META_MUTEX_HF_CREATE, __LINE__);
  return 0;
}

int32_t mehfDbgMxfImpInf(int32_t selector) {
  if (selector != 1 && selector != 2) {
    emit(__LINE__, "mxfimpinf [none argument]\n");
    return -1;
  }
  // Banner i belongs to imp_copy[i], so the order must follow the indices used by the import save
  // functions.
  static const char *const banners[3] = {
      "--------------------------------- Parse Header ---------------------------------\n",
      "--------------------------------- Parse Footer ---------------------------------\n",
      "--------------------------------- Parse General --------------------------------\n",
  };
  lock(META_MUTEX_HF_IMPORT, __LINE__);
  for (int i = 0; i < 3; ++i) {
    emit(__LINE__, "%s", banners[i]);
    dumpImpCopy(i, imp_copy[i]);
  }
  unlock(META_MUTEX_HF_IMPORT, __LINE__);
  return 0;
}

int32_t mehfDbgMxfExpInf(int32_t selector) {
  if (selector != 1 && selector != 2) {
    emit(__LINE__, "mxfexpinf [none argument]\n");
    return -1;
  }
  lock(META_MUTEX_HF_EXPORT, __LINE__);
  emit(__LINE__, "------------------------------ Interleave Header -------------------------------\n");
  // One copy is enough here, as a single export run yields the header, footer and body partition
  // areas together.
  dumpExp(Printer(kExpPath, true), exp_copy.seq_id, exp_copy.param, exp_copy.interleave_hd_area,
          exp_copy.interleave_ft_area, exp_copy.interleave_bp_it_area, exp_copy.result_api, true);
  unlock(META_MUTEX_HF_EXPORT, __LINE__);
  return 0;
}

// Prints members of the caller's block, not of a saved copy. The start of text selects the set of
// fields: HPP and FPP give partition pack values, other texts the metadata values.
int32_t mehfDbgMehfImpInf(const _MehfInfo *block, int32_t number, const char *text) {
  if (!block || !text) {
    emit(__LINE__, "ERR(%s)%s:%s():line=%d \n", "param", kUnit, __func__, __LINE__);
    return -1;
  }
  char prefix[64];
  // A long text is cut to fit the 63 characters, in which case the closing brackets are missing
  // from the prefix.
  std::snprintf(prefix, sizeof prefix, "[No.%d(%s)]", number, text);
  // With number 3, text "HPP" and a run_in of 0, a line reads "[No.3(HPP)] mehf_info->run_in=0".
  // Line breaks are on, but enumerated values stay plain numbers because they go through i32.
  const Printer p(std::string(prefix) + " " + kBlock, true, "=");
  const _MehfInfo &b = *block;
  // No saved copy is read here; the import mutex keeps these lines from mixing with the output of
  // mehfDbgMxfImpInf.
  lock(META_MUTEX_HF_IMPORT, __LINE__);
  if (startsWith(text, "HPP") || startsWith(text, "FPP")) {
    p.i32("video_codec", b.video_codec);
    p.i32("fps", b.fps);
    p.i32("header_byte_count", b.header_byte_count);
    p.i32("index_byte_count", b.index_byte_count);
    p.i32("body_start_position", b.body_start_position);
    p.i32("single_aes_clip", b.single_aes_clip);
    p.i32("anc_ditem_valid", b.anc_ditem_valid);
    p.i32("run_in", b.run_in);
    p.i64("footer_partition", static_cast<int64_t>(b.footer_partition));
  } else {
    // Bounds the channel loops below, while the count itself is printed unclamped further down.
    // With 2 descriptors only channels 0 and 1 appear.
    const int32_t descriptors = clampCount(b.audio_essence_descriptor_count);
    p.i32("video_codec", b.video_codec);
    p.bytes("umid", b.umid, sizeof b.umid);
    p.i32("fps", b.fps);
    p.i64("duration", b.duration);
    p.i64("begin_offset_frame", b.begin_offset_frame);
    p.i32("video_aspect_ratio", b.video_aspect_ratio);
    for (int i = 0; i < descriptors; ++i) p.at("audio_quantization_bits", i).i32("", b.audio_quantization_bits[i]);
    p.i32("audio_essence_descriptor_count", b.audio_essence_descriptor_count);
    p.i32("audio_total_ch", b.audio_total_ch);
    p.i32("edit_unit_byte_count", b.edit_unit_byte_count);
    p.area("gmeta_region_area", b.gmeta_region_area);
    p.i32("xml_count", b.xml_count);
    for (int i = 0; i < 3; ++i) {
      // Null entries are left out, so the indices shown are those of the documents present.
      if (b.xml_adrs[i]) p.at("xml_adrs", i).ptr("", b.xml_adrs[i]);
    }
    p.i32("single_aes_clip", b.single_aes_clip);
    for (int i = 0; i < descriptors; ++i) {
      p.at("audio_sampling_rate", i).i32("", b.audio_sampling_rate[i]);
      p.at("audio_type", i).i32("", b.audio_type[i]);
      p.at("audio_channel_cnt", i).i32("", b.audio_channel_cnt[i]);
      p.at("audio_lockedunlocked", i).i32("", b.audio_lockedunlocked[i]);
    }
    p.bytes("single_umid", b.single_umid, sizeof b.single_umid);
    p.i32("drop_frame", b.drop_frame);
    p.bytes("start_timecode", b.start_timecode, sizeof b.start_timecode);
    p.bytes("creation_date", b.creation_date, sizeof b.creation_date);
    p.bytes("modified_date", b.modified_date, sizeof b.modified_date);
    // Texts starting with "GM" leave out the proxy values; other metadata texts include them.
    if (!startsWith(text, "GM")) {
      p.i32("proxy_fps", b.proxy_fps);
      p.i64("proxy_duration", b.proxy_duration);
      p.i64("proxy_begin_offset_frame", b.proxy_begin_offset_frame);
    }
  }
  unlock(META_MUTEX_HF_IMPORT, __LINE__);
  return 0;
}

}  // extern "C"
