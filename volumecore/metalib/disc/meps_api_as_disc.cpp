// File facade of the disc-level metadata files.
#include "disc/meps_api_as_disc.h"

#include "metalib/meta_platform.h"
#include "metaxml/Parser.h"
#include "nrt/nrt_em.h"

namespace {

// Passes parse, write and free calls for the disc metadata models on to the metadata library and
// logs failures under the caller's seq_id. Text parses go through discParse, which gives each one
// a parser handle and an error record of its own. Writes, frees and the binary forms go through
// discLogged. Both helpers return the library's result unchanged, so the caller still sees
// warnings and limit codes. Apart from the log, seq_id has no effect.
constexpr const char *kDiscFacadeUnit = "meps_api_as";

// The step through uint32_t keeps a negative code at 32 bits where unsigned long has 64: -30002 is
// logged as 0xFFFF8ACE, without sign extension.
unsigned long discWord(int32_t value) { return static_cast<unsigned long>(static_cast<uint32_t>(value)); }

// A non-zero result is logged with the text, the result and seq_id.
int32_t discLogged(const char *text, int32_t result, uint32_t seq_id, int line) {
  // Warnings are logged as well as failures, since anything but META_OK counts. The log call's own
  // result is dropped, so it cannot change what the caller gets.
  if (result != META_OK) {
    (void)_metacErrWriteLog(text, discWord(result), static_cast<unsigned long>(seq_id), 0, kDiscFacadeUnit, line);
  }
  return result;
}

// One parse with its own handle; a failure logs seq_id, the error line and number.
template <class Err, class Parse>
int32_t discParse(const char *text, uint32_t seq_id, Parse parse) {
  _XmlParserHandler *handle = xmlCreateParserHandler();
  Err err{};
  const int32_t result = parse(handle, &err);
  // The handle is deleted on success and failure alike. err is a local of this function, so it can
  // still be read for the log afterwards.
  xmlDltParserHandler(handle);
  if (result != META_OK) {
    (void)_metacErrWriteLog(text, static_cast<unsigned long>(seq_id), discWord(static_cast<int32_t>(err.line)),
                            discWord(static_cast<int32_t>(err.err_no)), kDiscFacadeUnit, __LINE__);
  }
  return result;
}

// The alias report names its number errNo.
struct DiscAliasErr {
  // discParse reads the members line and err_no of its Err type, so this struct offers the alias
  // report under those names.
  int32_t line;
  int32_t err_no;
};

}  // namespace

extern "C" {

int32_t mepsAsParseDiscMeta(uint32_t seq_id, _DmtDiscMeta **out, const char *buf, int32_t length) {
  return discParse<_DmtErrInfo>("seq_id:    f_line:   f_errorno:", seq_id, [&](_XmlParserHandler *h, _DmtErrInfo *e) {
    return dmtParseDiscMeta(buf, length, out, h, e);
  });
}
int32_t mepsAsSrlzDiscMeta(uint32_t seq_id, _DmtDiscMeta *meta, char *buf, int32_t size, int32_t *out_len) {
  return discLogged("rc:  seq_id:", dmtSrlzDiscmeta(buf, size, meta, out_len), seq_id, __LINE__);
}
int32_t mepsAsSrlzDiscMetaWithVersion(uint32_t seq_id, _DmtDiscMeta *meta, char *buf, int32_t size, int32_t *out_len,
                                      int32_t version, int32_t lib_version) {
  return discLogged("rc:  seq_id:", dmtSrlzDiscmetaWithVersion(buf, size, meta, out_len, version, lib_version), seq_id,
                    __LINE__);
}
int32_t mepsAsFreeDiscMeta(uint32_t seq_id, _DmtDiscMeta *meta) {
  return discLogged("rc:  seq_id:", dmtFreeDiscMeta(meta), seq_id, __LINE__);
}

int32_t mepsAsParseDiscInfo(uint32_t seq_id, _DinfDiscInfo **out, const char *buf, int32_t length) {
  return discParse<_DinfErrInfo>("seq_id:    f_line:    f_errorno:", seq_id,
                                 [&](_XmlParserHandler *h, _DinfErrInfo *e) {
                                   return dinfParseDiscInfo(buf, length, out, h, e);
                                 });
}
int32_t mepsAsSrlzDiscInfo(uint32_t seq_id, _DinfDiscInfo *dinfo, char *buf, int32_t size, int32_t *out_len) {
  return discLogged("rc:  seq_id:", dinfSrlzDiscinfo(buf, size, dinfo, out_len), seq_id, __LINE__);
}
int32_t mepsAsFreeDiscInfo(uint32_t seq_id, _DinfDiscInfo *dinfo) {
  return discLogged("rc:  seq_id :", dinfFreeDiscInfo(dinfo), seq_id, __LINE__);
}
// The binary form needs no parser handle and yields no error line, so only its result is logged.
int32_t mepsAsParseDiscInfoBinary(uint32_t seq_id, _DinfDiscInfo **out, const void *image, int32_t length) {
  return discLogged("rc:  seq_id:", dinfBinParseDiscinfo(image, length, out), seq_id, __LINE__);
}
int32_t mepsAsSrlzDiscInfoBinary(uint32_t seq_id, _DinfDiscInfo *dinfo, void *buf, int32_t size, int32_t *out_len) {
  return discLogged("rc:  seq_id:", dinfBinSrlzDiscinfo(buf, size, dinfo, out_len), seq_id, __LINE__);
}

int32_t mepsAsParseAliasList(uint32_t seq_id, _IdxIndexFile **out, const char *buf, int32_t length,
                             _IdxIndexFile *index) {
  // The list is read into the caller's own index, and *out is only a second pointer to it, set
  // even when the parse then fails. Freeing both would free the same index twice. A null out is
  // accepted.
  if (out) *out = index;
  return discParse<DiscAliasErr>("seq_id: f_line:  f_errorno:", seq_id, [&](_XmlParserHandler *h, DiscAliasErr *e) {
    _AlstErrInfo info{};
    // The library fills its own record type; line and number are copied from it so that discParse
    // can log them.
    const int32_t r = alstParseAliasList(buf, length, index, h, &info);
    *e = {info.line, info.errNo};
    return r;
  });
}
int32_t mepsAsSrlzAliasList(uint32_t seq_id, _IdxIndexFile *index, char *buf, int32_t size, int32_t *out_len) {
  return discLogged("rc:  seq_id:", alstSrlzAliasList(buf, size, index, out_len), seq_id, __LINE__);
}

int32_t mepsAsParsePlanMeta(uint32_t seq_id, _PmPlanMeta **out, const char *buf, int32_t length) {
  return discParse<_PmErrInfo>("seq_id:  f_line: f_errno:", seq_id, [&](_XmlParserHandler *h, _PmErrInfo *e) {
    return pmParsePlanMeta(buf, length, out, h, e);
  });
}
int32_t mepsAsSrlzPlanMeta(uint32_t seq_id, _PmPlanMeta *pm, char *buf, int32_t size, int32_t *out_len,
                           _MetaBool option) {
  return discLogged("rc:  seq_id:", pmSrlzPlanMeta(buf, size, pm, out_len, option), seq_id, __LINE__);
}
int32_t mepsAsFreePlanMeta(uint32_t seq_id, _PmPlanMeta *pm) {
  // The result of the free is kept first, because nrtInitInputEmInfo runs whether or not the free
  // succeeded and must not replace what is logged and returned.
  const int32_t r = pmFreePlanMeta(pm);
  nrtInitInputEmInfo();
  return discLogged("rc:  seq_id:", r, seq_id, __LINE__);
}

int32_t mepsAsSrlzSystemPro(uint32_t seq_id, _SpfSystemProfile *spf, char *buf, int32_t size, int32_t *out_len) {
  // A null buf always measures, whatever size says: with a null buf and size 4096 the writer gets
  // 0 and only reports the length. A real buffer with size 0 is still refused with -30002.
  return discLogged("rc:  seq_id:", spfSrlzSystemProfile(buf, buf ? size : 0, spf, out_len), seq_id, __LINE__);
}

int32_t mepsAsParseCueupInfo(uint32_t seq_id, _CuiCueupInfo **out, const char *buf, int32_t length) {
  return discParse<_CuiErrInfo>("seq_id:    f_line:    f_errorno:", seq_id, [&](_XmlParserHandler *h, _CuiErrInfo *e) {
    return cuiParseCueupInfo(buf, length, out, h, e);
  });
}
int32_t mepsAsSrlzCueupInfo(uint32_t seq_id, _CuiCueupInfo *cui, char *buf, int32_t size, int32_t *out_len) {
  return discLogged("rc:  seq_id:", cuiSrlzCueupInfo(buf, size, cui, out_len), seq_id, __LINE__);
}
int32_t mepsAsSrlzCueupInfoWithVersion(uint32_t seq_id, _CuiCueupInfo *cui, char *buf, int32_t size,
                                       int32_t *out_len, int32_t version) {
  return discLogged("rc:  seq_id:", cuiSrlzCueupInfoWithVersion(buf, size, cui, out_len, version), seq_id, __LINE__);
}
int32_t mepsAsFreeCueupInfo(uint32_t seq_id, _CuiCueupInfo *cui) {
  return discLogged("rc:  seq_id :", cuiFreeCueupInfo(cui), seq_id, __LINE__);
}

}  // extern "C"
