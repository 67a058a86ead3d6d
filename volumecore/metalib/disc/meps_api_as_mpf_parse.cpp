// File facade of the media profile: the read, with the material-list conversion and frame pairs.
#include "disc/meps_api_as_mpf.h"

#include "metalib/meta_platform.h"
#include "metaxml/Parser.h"

namespace {

// Reads a media profile and then finishes the model: the parse comes first, then the material-list
// conversion, then the frame pairing, each logging its own failure.
constexpr const char *kMpfParseUnit = "meps_api_as";

unsigned long mpfParseWord(int32_t value) { return static_cast<unsigned long>(static_cast<uint32_t>(value)); }

}  // namespace

extern "C" {

int32_t mepsAsParseMediaPro(uint32_t seq_id, _MpfMediaProfile **out, const char *buf, int32_t length) {
  _XmlParserHandler *handle = xmlCreateParserHandler();
  _MpfErrInfo err{};
  const int32_t parsed = mpfParseMediaProfile(buf, length, out, handle, &err);
  xmlDltParserHandler(handle);
  if (parsed != META_OK) {
    (void)_metacErrWriteLog("seq_id:  f_line:  f_err:", seq_id, mpfParseWord(err.line), mpfParseWord(err.err_no),
                            kMpfParseUnit, __LINE__);
  }
  // Without a model there is nothing to finish. A parse that reported a problem but left a model
  // still goes through both steps.
  if (!out || !*out) return parsed;
  const int32_t converted = mpfConvertMaterialList(*out);
  if (converted != META_OK && converted != META_EQUIP_LMT) {
    (void)_metacErrWriteLog("mpfConvertMaterialList fail: res, seq_id:", mpfParseWord(converted), seq_id, 0,
                            kMpfParseUnit, __LINE__);
    // *out keeps the model here, so the caller still has to free it.
    return META_FAIL;
  }
  const int32_t paired = mpfSet720pFramePair(*out);
  if (paired != META_OK && paired != META_WARNING) {
    (void)_metacErrWriteLog("mpfSet720pFramePair fail: res, seq_id:", mpfParseWord(paired), seq_id, 0,
                            kMpfParseUnit, __LINE__);
    return META_FAIL;
  }
  if (parsed != META_OK) return parsed;
  // The parse result outranks the later ones, then META_EQUIP_LMT from the conversion, then
  // META_WARNING from the pairing.
  return converted != META_OK ? converted : paired;
}

}  // extern "C"
