// Shared set-up of the index library tests: arena, process-wide state reset, document pieces.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "idx/idx_format.h"
#include "idx/idx_model.h"
#include "idx/idx_parse.h"
#include "idx/idx_serializer.h"
#include "metalib/xml_memutils.h"
#include "metalib_testing/MetaTestEnvironment.h"
#include "metaxml/meta_namespace.h"

namespace idxtest {

// The process-wide state as the clip writer sets it: versions filled, Zorv on, Zorv 720p off,
// every other switch at its initial value, clip limit 1,200.
inline void resetProcessState() {
  // Cleared before filling, so entries left by an earlier test cannot survive.
  std::memset(meta_PrsCmpVer, 0, sizeof meta_PrsCmpVer);
  metaSetPrsCmpVer();
  idxResetFormatSwitches();
  // These switches take 2 for on and 1 for off. They are set after idxResetFormatSwitches, which
  // would otherwise put them back to their initial values.
  idxEnableZorvRec(2);
  idxEnableZorv720Rec(1);
  OSKO_IDX_MAX_CLIP_NUM = 1200;
}

// Gives each test its own parser handler and a known global state. A derived fixture that holds an
// index frees it before calling this TearDown.
class IdxArenaTest : public metalib_testing::MetaArenaTest {
 protected:
  void SetUp() override {
    MetaArenaTest::SetUp();
    resetProcessState();
    handle_ = xmlCreateParserHandler();
    ASSERT_NE(handle_, nullptr);
  }
  void TearDown() override {
    xmlDltParserHandler(handle_);
    // Versions, switches and clip limit are globals of the process; without this reset they would
    // leak into the next test.
    std::memset(meta_PrsCmpVer, 0, sizeof meta_PrsCmpVer);
    idxResetFormatSwitches();
    OSKO_IDX_MAX_CLIP_NUM = 0;
  }
  int32_t parse(const std::string &doc, _IdxIndexFile **index) {
    // The error record is filled with a pattern first, so a field the parser leaves alone does not
    // look like a plausible zero. On success the caller owns the index and frees it.
    std::memset(&err_, 0x5A, sizeof err_);
    return idxParseIndex(doc.data(), static_cast<int32_t>(doc.size()), index, handle_, &err_);
  }
  _XmlParserHandler *handle_ = nullptr;
  _IdxParseErrInfo err_{};
};

inline std::string umidText(int seed) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text(44, '0');
  // Digit i is (7 * seed + 3 * i) mod 16, so seed 1 starts 7AD0. Seeds 16 apart give the same
  // text: edit list 1 uses seed 201 and so equals clip 9. Seeds must not be negative, or the table
  // index would be.
  for (int i = 0; i < 44; ++i) text[i] = kHex[(seed * 7 + i * 3) % 16];
  return text;
}

inline std::string audioXml(int channel, const char *type = "LPCM24") {
  // The destination track wraps after eight: channel 9 goes to CH1. The UMID seed is the channel
  // number, so channel n shares its UMID with clip n.
  return "<audio umid=\"" + umidText(channel) + "\" file=\"A" + std::to_string(channel) + ".MXF\" type=\"" + type +
         "\" header=\"65536\" trackDst=\"CH" + std::to_string((channel - 1) % 8 + 1) + "\"/>";
}

inline std::string videoXml(int codec = 20, const char *clipBegin = "0") {
  // The codec is used directly as an index into the name table and must lie inside it.
  return "<video umid=\"" + umidText(99) + "\" file=\"V.MXF\" type=\"" + MetaVideoCodec2Str[codec] +
         "\" header=\"65536\" clipBegin=\"" + clipBegin + "\"/>";
}

inline std::string idText(char letter, int id) {
  // Eight bytes hold the letter, up to six digits and the terminator; id 1 with 'C' gives C0001.
  char text[8];
  std::snprintf(text, sizeof text, "%c%04d", letter, id);
  return text;
}

// A clip with a video, audio channels, a sub-stream, real-time and NRT metadata.
inline std::string clipXml(int id, int audio = 2, const std::string &attrs = "fps=\"59.94i\" dur=\"100\"",
                           const std::string &video = videoXml(), const std::string &extra = "") {
  // The ch attribute is capped at 8, while the loop below still writes as many audio elements as
  // asked for.
  std::string xml = "<clip clipId=\"" + idText('C', id) + "\" umid=\"" + umidText(id) + "\" file=\"" +
                    idText('C', id) + ".MXF\" " + attrs + " ch=\"" + std::to_string(audio > 8 ? 8 : audio) + "\">" +
                    video;
  for (int a = 1; a <= audio; ++a) xml += audioXml(a);
  xml += "<subStream umid=\"" + umidText(7) + "\" file=\"S.MXF\" type=\"RV-SubStream\" header=\"65536\"/>";
  xml += "<meta file=\"" + idText('C', id) + "M01.XML\" type=\"RV-Meta\"/>";
  xml += "<rtmeta file=\"" + idText('C', id) + "R01.BIN\" type=\"s436m_anc512\" header=\"65536\"/>";
  return xml + extra + "</clip>";
}

inline std::string editListXml(int id, const std::string &attrs = "fps=\"59.94i\" dur=\"50\"") {
  return "<editlist editlistId=\"" + idText('E', id) + "\" umid=\"" + umidText(200 + id) + "\" file=\"" +
         idText('E', id) + "E01.SMI\" " + attrs +
         " ch=\"2\" videoCodec=\"MPEG2HD50CBR_1920_1080_422P@HL\"><playlist file=\"P.SMI\"/><meta file=\"" +
         idText('E', id) + "M01.XML\" type=\"RV-Meta\"/></editlist>";
}

inline std::string componentXml(int id, const std::string &attrs = "fps=\"59.94i\" dur=\"100\"",
                                const char *ch = "1") {
  // The single audio is always channel 1, so its UMID equals that of a clip's first channel unless
  // a test alters it.
  return "<component componentId=\"" + idText('P', id) + "\" umid=\"" + umidText(300 + id) + "\" file=\"" +
         idText('P', id) + ".MXF\" " + attrs + " ch=\"" + ch + "\">" + audioXml(1, "LPCM16") + "</component>";
}

inline std::string indexXml(const std::string &clips, const std::string &edls = "", const std::string &cmpts = "",
                            const std::string &ns = "urn:schemas-merid:index:ver.2.00") {
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<indexFile xmlns=\"" + ns +
                    "\" kestoId=\"0123456789ABCDEF0123456789ABCDEF\">\n<clipTable path=\"/Clip/\">\n" + clips +
                    "\n</clipTable>\n<editlistTable path=\"/Edit/\">" + edls + "</editlistTable>";
  // Without components the table is left out altogether, whereas the edit list table is written
  // even when empty.
  if (!cmpts.empty()) doc += "<componentTable path=\"/Sub/\">" + cmpts + "</componentTable>";
  return doc + "</indexFile>\n";
}

inline int countClips(const _IdxIndexFile *index) {
  int n = 0;
  for (const _SmiEditItem *item = index->ctable.head; item; item = item->next) ++n;
  return n;
}

}  // namespace idxtest
