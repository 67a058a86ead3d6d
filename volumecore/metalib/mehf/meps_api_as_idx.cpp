// Metadata file facade for the volume index, SMIL edit lists and clip information.
#include "mehf/meps_api_as_idx.h"

#include "idx/idx_bin.h"
#include "idx/idx_edlproc.h"
#include "idx/idx_format.h"
#include "idx/idx_parse.h"
#include "idx/idx_serializer.h"
#include "metalib/meta_platform.h"
#include "metaxml/Parser.h"

namespace {

// This is the same text as the unit name in the metadata document facade, so log lines from both
// carry one name and the line number alone doesn't tell them apart.
constexpr const char *kIdxFacadeUnit = "meps_api_as";

// Keeps negative codes in 32 bits on platforms where unsigned long is wider.
unsigned long idxWord(int32_t value) { return static_cast<unsigned long>(static_cast<uint32_t>(value)); }

// Returns its input unchanged, so a wrapper can call, log and return in one expression. The
// __LINE__ in that expression makes the log point at the wrapper.
int32_t logged(const char *text, int32_t result, uint32_t seq_id, int line) {
  if (result != META_OK) {
    (void)_metacErrWriteLog(text, idxWord(result), static_cast<unsigned long>(seq_id), 0, kIdxFacadeUnit, line);
  }
  return result;
}

// Here seq_id comes first, unlike in logged, to match the order of the labels in the message text.
void logParse(const char *text, uint32_t seq_id, int32_t line, int32_t errorno, int at) {
  (void)_metacErrWriteLog(text, static_cast<unsigned long>(seq_id), idxWord(line), idxWord(errorno), kIdxFacadeUnit, at);
}

}  // namespace

extern "C" {

int32_t mepsAsParseIndex(uint32_t seq_id, _IdxIndexFile **out, const char *buf, int32_t length) {
  _XmlParserHandler *handle = xmlCreateParserHandler();
  if (!handle) return META_OUTOFMEMORY;
  _IdxParseErrInfo err{};
  int32_t r = idxParseIndex(buf, length, out, handle, &err);
  // Deleted straight after the parse so that no return below has to release the handler.
  xmlDltParserHandler(handle);
  if (r != META_OK) logParse("seq_id:  f_line:  f_err:", seq_id, err.line, err.err_no, __LINE__);
  // When an index exists the steps below run even if the parse reported a problem; otherwise the
  // parse result is final.
  if (!out || !*out) return r;
  const int32_t encoded = idx720pEncodeFrame(*out);
  // Both codes are reported as META_EQUIP_LMT and take the place of the parse result.
  if (encoded == META_EQUIP_LMT || encoded == META_INVALIDARG) r = META_EQUIP_LMT;
  // A warning replaces the parse result too; codes other than these three leave r as it is. The
  // hash table is built last, and its result is dropped.
  if (encoded == META_WARNING) r = META_WARNING;
  (void)idxCreateUmidHashTable(*out);
  return r;
}

int32_t mepsAsSrlzIndex(uint32_t seq_id, _IdxIndexFile *index, char *buf, int32_t size, int32_t *out_len) {
  return logged("rc:  seq_id:", idxSrlzIndexFile(buf, size, index, out_len), seq_id, __LINE__);
}

int32_t mepsAsSrlzIndexWithVersion(uint32_t seq_id, _IdxIndexFile *index, char *buf, int32_t size, int32_t *out_len,
                                   int32_t version) {
  return logged("rc:  seq_id:", idxSrlzIndexFileWithVersion(buf, size, index, out_len, version), seq_id, __LINE__);
}

int32_t mepsAsFreeIndex(uint32_t seq_id, _IdxIndexFile *index) {
  return logged("rc:  seq_id:", idxFreeIndex(index), seq_id, __LINE__);
}

// Unlike the XML route, this one needs no parser handler and has no frame encoding step.
int32_t mepsAsParseIndexBinary(uint32_t seq_id, _IdxIndexFile **out, const uint8_t *image, int32_t length,
                               int32_t *version) {
  const int32_t r = idxBinParseIndex(image, length, out, version);
  // Depends on an index being there, not on r, so an index that came with a non-OK result gets its
  // hash table too.
  if (out && *out) (void)idxCreateUmidHashTable(*out);
  return logged("rc :  seq_id:", r, seq_id, __LINE__);
}

int32_t mepsAsSrlzIndexBinary(uint32_t seq_id, _IdxIndexFile *index, uint8_t *buf, int32_t size, int32_t *out_len) {
  return logged("rc:  seq_id:", idxBinSrlzIndexFile(buf, size, index, out_len), seq_id, __LINE__);
}

int32_t mepsAsParseEditList(uint32_t seq_id, _SmiEditItemTable **out, const char *buf, int32_t length) {
  _XmlParserHandler *handle = xmlCreateParserHandler();
  if (!handle) return META_OUTOFMEMORY;
  _SmiErrInfo err{};
  const int32_t r = smiParseEditlist(buf, length, out, handle, &err);
  xmlDltParserHandler(handle);
  // The line and error number come from err, which was zeroed before the parse, so a field the
  // parser leaves unset is logged as 0.
  if (r != META_OK) logParse("seq_id:    f_line:  f_errorno:", seq_id, err.line, err.errorno, __LINE__);
  return r;
}

int32_t mepsAsSrlzEditList(uint32_t seq_id, _SmiEditItemTable *table, const uint8_t *umid22, _MetaFps fps, char *buf,
                           int32_t size, int32_t *out_len) {
  // The merge works on the caller's table, and a failure is only traced: the edit list is still
  // written.
  const int32_t merged = idxMergeEditListComponent(table);
  if (merged != META_OK) {
    _metacDbgMonPrintf(kIdxFacadeUnit, __LINE__, "idxMergeEditListComponent error  rc = %x  seq_id = %x\n", merged,
                       seq_id);
  }
  const int32_t r = smiSrlzEditlist(buf, size, table, umid22, out_len);
  // Runs whether or not the write succeeded, so the table that the caller keeps has gone through
  // both steps in either case.
  const int32_t restored = idxSetAudioMapAndComponentInEditItem(table);
  if (restored != META_OK) {
    (void)_metacErrWriteLog("rc2:  seq_id:  fps:", idxWord(restored), static_cast<unsigned long>(seq_id),
                            idxWord(fps), kIdxFacadeUnit, __LINE__);
  }
  // The caller sees the write result alone; failures of the merge and of the step after it show up
  // only in the logs.
  return r;
}

int32_t mepsAsSrlzSmiClipInfo(uint32_t seq_id, _SmiClipInfo *clip, const uint8_t *umid22, char *buf, int32_t size,
                              int32_t *out_len) {
  return logged("rc:  seq_id:", smiSrlzClipinfo(buf, size, clip, umid22, out_len), seq_id, __LINE__);
}

// The free function gets the address of this parameter, which is a copy. The caller's own pointer
// doesn't change and must not be used again after a successful release.
int32_t mepsAsFreeEditItemTable(uint32_t seq_id, _SmiEditItemTable *table) {
  return logged("rc:  seq_id:", _smiFreeEditItemTable(&table), seq_id, __LINE__);
}

}  // extern "C"
