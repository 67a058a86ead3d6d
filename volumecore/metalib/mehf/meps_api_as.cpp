// Metadata file facade for the non-real-time metadata document.
#include "mehf/meps_api_as.h"

#include "idx/idx_edl.h"
#include "metalib/meta_platform.h"
#include "metalib/xml_memutils.h"
#include "metaxml/Parser.h"
#include "metaxml/meta_namespace.h"
#include "nrt/nrt_720p.h"
#include "nrt/nrt_check.h"
#include "nrt/nrt_del_chg.h"
#include "nrt/nrt_detect.h"
#include "nrt/nrt_em.h"
#include "nrt/nrt_parse.h"
#include "nrt/nrt_serializer.h"

namespace {

constexpr const char *kUnit = "meps_api_as";

// Going through uint32_t keeps a negative code in 32 bits where unsigned long has 64: -1 is logged
// as 0xFFFFFFFF, not sign-extended.
unsigned long word(int32_t value) { return static_cast<unsigned long>(static_cast<uint32_t>(value)); }

// The line comes in as an argument so that the log points at the caller. The logger's own result
// is dropped and never alters what the facade returns.
void logErr(const char *text, int32_t a, uint32_t b, int32_t c, int line) {
  (void)_metacErrWriteLog(text, word(a), static_cast<unsigned long>(b), word(c), kUnit, line);
}

// These two results mean that thinning removed entries; the callers below turn both into
// META_EQUIP_LMT.
bool thinned(int32_t result) { return result == META_CHGPOINT_DELETED || result == META_EM_DELETED; }

// Check, then write unless the check is fatal.
template <typename Write>
int32_t checkAndWrite(uint32_t seq_id, const _NrtMeta *nrt, Write write) {
  // Only META_FAIL blocks the write. Any other non-OK check still lets the record be written and
  // is returned afterwards, so a non-OK result doesn't mean the buffer was left unwritten.
  const int32_t check = nrtCheckIntData(nrt);
  int32_t result = check;
  if (check != META_FAIL) {
    const int32_t written = write();
    // A failed write replaces the check's code; a good write leaves that code standing.
    if (written != META_OK) result = written;
  }
  if (result != META_OK) logErr("rc :  seq_id:", result, seq_id, 0, __LINE__);
  return result;
}

// A partial record built, paired-frame start adjusted, thinned, checked, written and released.
template <typename Write>
int32_t writePart(uint32_t seq_id, const _NrtPartialSrc *src, _NrtPartialNrt *holder, _MetaFps fps,
                  const _NrtFrameInfo *start_info, const _NrtFrameInfo *end_info, Write write) {
  const int32_t created = nrtCreatePartialNrtMeta(src, holder, start_info, end_info);
  if (created != META_OK) {
    logErr("rc :  seq_id:", created, seq_id, 0, __LINE__);
    return created;
  }
  _NrtMeta *part = holder->nrt;
  // Set before the check and the write, so both work on the part with its source's status.
  part->target_material.status = src->nrt->target_material.status;
  const int32_t pairing = idxIsExec720pEncodeFps(fps);
  // With paired frames the start position is doubled, so 100 becomes 200. This happens before the
  // write.
  if (pairing == META_FRAME_PAIR) holder->start_tc *= 2;
  if (pairing == META_INVALIDARG) {
    logErr("rc2 :  seq_id:", pairing, seq_id, 0, __LINE__);
    return pairing;
  }
  // Thinning comes before the check and the write so that both see the reduced record. Its result
  // is held back until the last return.
  const int32_t thin = nrtDelExcessChgPoint(part, NRT_DEL_CHG_LIMIT);
  const int32_t check = nrtCheckIntData(part);
  if (check == META_FAIL) return check;
  const int32_t written = write(part);
  // The part is released whether or not the write succeeded, and the holder's pointer is then
  // cleared so that it can't be used after the free.
  const int32_t freed = nrtFreeNrtMeta(part);
  holder->nrt = nullptr;
  if (freed != META_OK) logErr("rc2 :  seq_id:", freed, seq_id, 0, __LINE__);
  // The write error ranks first, then the check result, then thinning. A failed release is logged
  // but not returned.
  if (written != META_OK) return written;
  if (check != META_OK) return check;
  return thinned(thin) ? META_EQUIP_LMT : META_OK;
}

}  // namespace

extern "C" {

int32_t mepsAsInit(void) {
  metaSetPrsCmpVer();
  return 0;
}

int32_t mepsAsFinish(void) { return 0; }

// Parses, adapts the frames to fps, moves KLV entries of the same frame and then thins the change
// points. A parse that reports a problem but still yields a record goes through the same steps,
// and its code is returned at the end.
int32_t mepsAsParseNrtMeta(uint32_t seq_id, _NrtMeta **out, const char *buf, int32_t length, _MetaFps fps) {
  if (!out) return META_INVALIDARG;
  // Clearing the output here keeps the caller from reading an old pointer after the refusal.
  if (length < 0) {
    *out = nullptr;
    return META_INVALIDARG;
  }
  _XmlParserHandler *handle = xmlCreateParserHandler();
  if (!handle) {
    logErr("rc :  seq_id : res", -META_OUTOFMEMORY, seq_id, 0, __LINE__);
    return META_OUTOFMEMORY;
  }
  _NrtErrInfo err{};
  const int32_t r = nrtParseNrtMeta(buf, length, out, NRT_DEL_CHG_LIMIT, handle, &err);
  // The handler serves the parse alone. Deleting it before the result is examined means that none
  // of the returns below has to release it.
  xmlDltParserHandler(handle);
  if (r != META_OK) {
    logErr("rc :  seq_id : res", -r, seq_id, 0, __LINE__);
    logErr("line : errno", err.line, static_cast<uint32_t>(err.err_no), 0, __LINE__);
  }
  // Without a record there is nothing to adapt, so the parse result is final.
  if (!*out) return r;
  const int32_t c = nrt720pExEncodeFrame(*out, fps);
  // Only these two codes stop the work. Another non-OK code is kept in c and returned once the
  // remaining steps are done.
  if (c == META_FAIL || c == META_INVALIDARG) {
    logErr("rc: seq_id: res", -r, seq_id, -c, __LINE__);
    return c;
  }
  const int32_t d = nrtMoveSameFrameKlv(*out);
  if (d != META_OK) {
    logErr("rc :  seq_id: res", -(r != META_OK ? r : c), seq_id, -d, __LINE__);
    // The detailed code goes to the log only; the caller gets META_FAIL, and this return doesn't
    // clear *out.
    return META_FAIL;
  }
  const int32_t e = nrtDelExcessChgPoint(*out, NRT_DEL_CHG_LIMIT);
  (void)nrtSetEmKind(*out);
  // The earliest problem wins: parse result, then frame adaptation, then thinning.
  if (r != META_OK) return r;
  if (c != META_OK) return c;
  // Thinning results other than the two deletion codes pass through unchanged here, whereas
  // writePart reports them as META_OK.
  return thinned(e) ? META_EQUIP_LMT : e;
}

int32_t mepsAsSrlzNrtMeta(uint32_t seq_id, _NrtMeta *nrt, char *buf, int32_t size, int32_t *out_len, _MetaFps fps) {
  // The lambda delays the serializer until the check has run. Capturing by reference works because
  // it is called before this function returns.
  return checkAndWrite(seq_id, nrt, [&] { return nrtSrlzNrtMeta(buf, size, nrt, out_len, fps); });
}

int32_t mepsAsSrlzNrtMetaWithVersion(uint32_t seq_id, _NrtMeta *nrt, char *buf, int32_t size, int32_t *out_len,
                                     _MetaFps fps, int32_t nrt_ver, int32_t lib_ver) {
  return checkAndWrite(seq_id, nrt,
                       [&] { return nrtSrlzNrtMetaWithVersion(buf, size, nrt, out_len, fps, nrt_ver, lib_ver); });
}

// The record that is thinned and written is the one built into holder; src is const here and
// serves as input.
int32_t mepsAsSrlzPartNrtMeta(uint32_t seq_id, const _NrtPartialSrc *src, _NrtPartialNrt *holder, char *buf,
                              int32_t size, int32_t *out_len, _MetaFps fps, const _NrtFrameInfo *start_info,
                              const _NrtFrameInfo *end_info) {
  return writePart(seq_id, src, holder, fps, start_info, end_info,
                   [&](_NrtMeta *part) { return nrtSrlzNrtMeta(buf, size, part, out_len, fps); });
}

int32_t mepsAsSrlzPartNrtMetaWithVersion(uint32_t seq_id, const _NrtPartialSrc *src, _NrtPartialNrt *holder, char *buf,
                                         int32_t size, int32_t *out_len, _MetaFps fps, const _NrtFrameInfo *start_info,
                                         const _NrtFrameInfo *end_info, int32_t nrt_ver, int32_t lib_ver) {
  return writePart(seq_id, src, holder, fps, start_info, end_info, [&](_NrtMeta *part) {
    return nrtSrlzNrtMetaWithVersion(buf, size, part, out_len, fps, nrt_ver, lib_ver);
  });
}

int32_t mepsAsFreeNrtMeta(uint32_t seq_id, _NrtMeta *nrt) {
  const int32_t r = nrtFreeNrtMeta(nrt);
  if (r != META_OK) logErr("rc:  seq_id :", r, seq_id, 0, __LINE__);
  return r;
}

// seq_id goes into the trace line only. The two cleanup calls don't receive it, so they can't be
// confined to one sequence.
int32_t mepsAsFreeAll(uint32_t seq_id) {
  _metacDbgMonPrintf(kUnit, __LINE__, "mepsAsFreeAll  seq_id = %x\n", seq_id);
  xmlMemCleanUp();
  nrtInitInputEmInfo();
  return 0;
}

}  // extern "C"
