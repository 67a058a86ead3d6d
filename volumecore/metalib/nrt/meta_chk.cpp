// Check switches of the metadata checkers and the helpers they share.
#include <cstring>

#include "metalib/meta_platform.h"
#include "nrt/nrt_check.h"

namespace {

// Keeps a process-wide table of on/off switches, indexed by check kind, severity and item, and
// offers string tests and message printing for checkers. The table gets its defaults during static
// initialisation, and later setter calls change single cells. Reads and writes through a key pass
// the same range test first, so a bad key never reaches the array. The message printer does not
// consult the table: a caller that wants the switches honoured has to query them itself.
constexpr const char *kUnit = "meta_chk";
constexpr int32_t kKinds = 12;

// [kind 1-12][severity 1-2][item 1-3]; index 0 unused.
int32_t meta_chk_status[kKinds + 1][3][4];

bool validKey(const _MetaChkKey &key, int32_t item) {
  return key.kind >= 1 && key.kind <= kKinds && key.severity >= META_CHK_FATAL &&
         key.severity <= META_CHK_WARNING && item >= META_CHK_RUN && item <= META_CHK_LOG;
}

void parError(int line) { _metacDbgMonPrintf(kUnit, line, "par error! %s %d\n", kUnit, line); }

// Runs the reset during dynamic initialisation, so the defaults are in place without an explicit
// call.
const bool g_initialised = [] {
  metaResetChkStat();
  return true;
}();

}  // namespace

extern "C" {

const char *const MetaChkStatStr[4] = {"???", "ON ", "OFF", "???"};

void metaResetChkStat(void) {
  std::memset(meta_chk_status, 0, sizeof meta_chk_status);
  for (int32_t kind = 1; kind <= 5; ++kind) {
    for (int32_t item = 1; item <= 3; ++item) meta_chk_status[kind][META_CHK_FATAL][item] = META_CHK_ON;
    meta_chk_status[kind][META_CHK_WARNING][META_CHK_RUN] = META_CHK_ON;
    meta_chk_status[kind][META_CHK_WARNING][META_CHK_PRINT] = META_CHK_OFF;
    meta_chk_status[kind][META_CHK_WARNING][META_CHK_LOG] = META_CHK_ON;
  }
}

int32_t metaSetChkStatType(_MetaChkKey key, int32_t item, int32_t value) {
  if (!validKey(key, item) || (value != META_CHK_ON && value != META_CHK_OFF)) {
    parError(__LINE__);
    return META_INVALIDARG;
  }
  meta_chk_status[key.kind][key.severity][item] = value;
  return META_OK;
}

int32_t metaGetChkStatType(_MetaChkKey key, int32_t item) {
  (void)g_initialised;
  if (!validKey(key, item)) {
    parError(__LINE__);
    // A refused key reads as switched off, in line with the "OFF" text of metaGetChkStatStr.
    return META_CHK_OFF;
  }
  return meta_chk_status[key.kind][key.severity][item];
}

const char *metaGetChkStatStr(_MetaChkKey key, int32_t item) {
  if (!validKey(key, item)) {
    parError(__LINE__);
    return "OFF";
  }
  const int32_t value = meta_chk_status[key.kind][key.severity][item];
  return MetaChkStatStr[value >= 0 && value <= 3 ? value : 0];
}

// Passes only if a terminator lies within the first length bytes, so length counts the NUL: with
// 4, "abc" passes and "abcd" fails. A length of 0 fails.
int32_t metaChkStrLen(const char *text, int32_t length) {
  if (!text) return META_FAIL;
  for (int32_t i = 0; i < length; ++i) {
    if (text[i] == '\0') return META_OK;
  }
  return META_FAIL;
}

// Prefix match: the end of the pattern ends the comparison with success. '?' stands for one
// character but not for the end of the text, so "A?C" accepts "ABCD" and refuses "AB".
int32_t metaChkStrCmp(const char *pattern, const char *text, int32_t length) {
  if (!pattern || !text) return META_INVALIDARG;
  for (int32_t i = 0; i < length; ++i) {
    if (pattern[i] == '\0') return META_OK;
    if (text[i] == '\0') return META_FAIL;
    if (pattern[i] != '?' && pattern[i] != text[i]) return META_FAIL;
  }
  return META_OK;
}

// out needs room for n + 1 bytes, as the terminator follows up to n copied characters. A null src
// gives an empty text.
void metaChkMakeSafeStr(char *out, const char *src, int32_t n) {
  if (!out) return;
  int32_t i = 0;
  if (src) {
    for (; i < n && src[i] != '\0'; ++i) out[i] = src[i];
  }
  out[i] = '\0';
}

int32_t metaChkPrintMsg(int32_t kind, int32_t header_printed, int32_t severity, int32_t number, const char *name,
                        int32_t check_type) {
  unsigned long offending = 0;
  bool bad = true;
  // The first failing test decides which value is logged; a null name is logged as 0.
  if (kind < 1 || kind > kKinds) {
    offending = static_cast<unsigned long>(kind);
  } else if (!name) {
    offending = 0;
  } else if (check_type < 1 || check_type > 4) {
    offending = static_cast<unsigned long>(check_type);
  } else if (severity != META_CHK_FATAL && severity != META_CHK_WARNING) {
    offending = static_cast<unsigned long>(severity);
  } else {
    bad = false;
  }
  if (bad) {
    _metacErrWriteLog("error occured", 4, static_cast<unsigned long>(META_INVALIDARG), offending, kUnit, __LINE__);
    return META_INVALIDARG;
  }
  static const char *const kTags[] = {"", "[NRT]", "[Index File]", "[Disc Meta]", "[Disc Info]", "[RV-EDL]"};
  if (header_printed == 0) {
    // Kinds above 5 are valid but have no tag, so the index is guarded.
    _metacDbgMonPrintf(kUnit, __LINE__, "<< XML inner data error %s. >>\n", kind <= 5 ? kTags[kind] : "");
  }
  _metacDbgMonPrintf(kUnit, __LINE__, severity == META_CHK_FATAL ? "(%d)[%s] Fatal Error.\n" : "(%d)[%s] Warning.\n",
                     number, name);
  static const char *const kTypes[] = {"", " - Parameter value is invalid.[%04d] ",
                                       " - Parameter range is invalid.[%04d] ", " - String length is invalid.[%04d] ",
                                       " - Pointer is NULL.[%04d] "};
  // check_type picks the text and also fills its number: 2 ends in "[0002] ", with no newline.
  _metacDbgMonPrintf(kUnit, __LINE__, kTypes[check_type], check_type);
  return META_OK;
}

}  // extern "C"
