// Check of a non-real-time metadata record before it is serialised.
#include <cstdint>
#include <cstring>

#include "metalib/meta_platform.h"
#include "metalib/meta_time.h"
#include "nrt/nrt_check.h"

namespace {

// Checks a metadata record against a table of numbered patterns before it is serialised.
// nrtCheckIntData walks the record and passes each item with a pattern id to value, text or
// pointer, which look the pattern up and call nrtChkData. That function tests the item, counts a
// failure in Run as fatal or warning, and prints or logs it as the check settings ask. The walk
// does not stop at a failure, so one call reports on the whole record, and the two counts decide
// the result at the end.
constexpr const char *kUnit = "nrt_chk";

// These numbers go into the logged error code, so changing them changes what the log shows.
enum Kind { kValue = 1, kRange = 2, kLength = 3, kPointer = 4 };
// Has a meaning for kValue only. kOther is outside the range that nrtChkData accepts for a kValue
// pattern.
enum Sub { kEqual = 1, kTextEqual = 2, kDateTime = 3, kTimeCode = 4, kOneBit = 5, kOther = 6 };
enum { F = META_CHK_FATAL, W = META_CHK_WARNING };

struct _NrtChkPat {
  // Looked up by search, not used as an index, so the ids may have gaps.
  int32_t id;
  int32_t severity;
  int32_t kind;
  int32_t sub;
  // Depends on the kind: the expected number for kEqual, the frame rate for kTimeCode, the lower
  // limit for kRange, and for kLength the field size including the closing zero.
  int32_t a;
  // The upper limit of a kRange pattern, inclusive; other kinds do not read it.
  int32_t b;
  // Read only by a kTextEqual pattern, which fails when this is null.
  const char *expected;
  const char *label;
  // Printed after the entry number, so that the third LTC entry reads /ltctable/ltc:0003.tc.
  const char *label_end;
};

// The checks by id.
const _NrtChkPat kPat[] = {
    {1, F, kLength, kOther, 26, 0, nullptr, "/nrt_last_update.value", ""},
    {2, W, kValue, kDateTime, 0, 0, nullptr, "/nrt_last_update.value", ""},
    {4, F, kRange, kOther, 0, 4, nullptr, "/target_material.status", ""},
    {5, W, kRange, kOther, 1, 2147483647, nullptr, "/duration", ""},
    {6, W, kValue, kEqual, 0, 0, nullptr, "/ltctable.size", ""},
    {7, W, kValue, kEqual, 24, 0, nullptr, "/ltctable.tcfps", ""},
    {8, F, kPointer, kOther, 0, 0, nullptr, "/ltctable.ltc", ""},
    {9, F, kPointer, kOther, 0, 0, nullptr, "/ltctable.last", ""},
    {10, W, kRange, kOther, 0, 0, nullptr, "/ltctable/ltc", ".frameCount"},
    {11, W, kValue, kEqual, 0, 0, nullptr, "/ltctable/ltc", ".frameCount"},
    {12, W, kValue, kEqual, 0, 0, nullptr, "/ltctable/ltc", ".frameCount"},
    {13, W, kValue, kTimeCode, 0, 0, nullptr, "/ltctable/ltc", ".tc"},
    {14, F, kRange, kOther, 1, 6, nullptr, "/ltctable/ltc", ".status"},
    {15, F, kLength, kOther, 26, 0, nullptr, "/creation_date.value", ""},
    {16, W, kValue, kDateTime, 0, 0, nullptr, "/creation_date.value", ""},
    {17, F, kLength, kOther, 26, 0, nullptr, "/last_update.value", ""},
    {18, W, kValue, kDateTime, 0, 0, nullptr, "/last_update.value", ""},
    {20, W, kRange, kOther, 0, 0, nullptr, "/keyframe", ""},
    {21, W, kValue, kEqual, 0, 0, nullptr, "/umid_basic.size", ""},
    {22, W, kValue, kEqual, 1, 0, nullptr, "/umid_basic.type", ""},
    {23, F, kPointer, kOther, 0, 0, nullptr, "/umid_basic.change", ""},
    {24, F, kPointer, kOther, 0, 0, nullptr, "/umid_basic.last", ""},
    {25, W, kRange, kOther, 0, 0, nullptr, "/umid_basic/change", "/frameCount"},
    {28, F, kRange, kOther, 1, 3, nullptr, "/umid_basic/change", "/status"},
    {29, W, kValue, kEqual, 0, 0, nullptr, "/umid_when.size", ""},
    {30, W, kValue, kEqual, 2, 0, nullptr, "/umid_when.type", ""},
    {31, F, kPointer, kOther, 0, 0, nullptr, "/umid_when.change", ""},
    {32, F, kPointer, kOther, 0, 0, nullptr, "/umid_when.last", ""},
    {33, W, kRange, kOther, 0, 0, nullptr, "/umid_when/change", "/frameCount"},
    {37, F, kRange, kOther, 1, 8, nullptr, "/umid_when/change", "/status"},
    {38, W, kValue, kEqual, 0, 0, nullptr, "/umid_where.size", ""},
    {39, W, kValue, kEqual, 3, 0, nullptr, "/umid_where.type", ""},
    {40, F, kPointer, kOther, 0, 0, nullptr, "/umid_where.change", ""},
    {41, F, kPointer, kOther, 0, 0, nullptr, "/umid_where.last", ""},
    {42, W, kRange, kOther, 0, 0, nullptr, "/umid_where/change", "/frameCount"},
    {44, F, kRange, kOther, 1, 3, nullptr, "/umid_where/change", "/status"},
    {45, W, kValue, kEqual, 0, 0, nullptr, "/umid_who.size", ""},
    {46, W, kValue, kEqual, 4, 0, nullptr, "/umid_who.type", ""},
    {47, F, kPointer, kOther, 0, 0, nullptr, "/umid_who.change", ""},
    {48, F, kPointer, kOther, 0, 0, nullptr, "/umid_who.last", ""},
    {49, W, kRange, kOther, 0, 0, nullptr, "/umid_who/change", "/frameCount"},
    {51, F, kRange, kOther, 1, 3, nullptr, "/umid_who/change", "/status"},
    {52, W, kValue, kEqual, 0, 0, nullptr, "/klv_pack.size", ""},
    {53, W, kValue, kEqual, 5, 0, nullptr, "/klv_pack.type", ""},
    {54, F, kPointer, kOther, 0, 0, nullptr, "/klv_pack.change", ""},
    {55, F, kPointer, kOther, 0, 0, nullptr, "/klv_pack.last", ""},
    {56, W, kRange, kOther, 0, 0, nullptr, "/klv_pack/change", "/frameCount"},
    {58, W, kValue, kOneBit, 0, 0, nullptr, "/klv_pack/change", "/em_kind"},
    {59, W, kRange, kOther, 1, 127, nullptr, "/klv_pack/change", "/len_val"},
    {60, F, kRange, kOther, 1, 4, nullptr, "/klv_pack/change", "/status"},
    {62, F, kRange, kOther, 0, 11, nullptr, "/video/rec_port/port", ""},
    {63, F, kRange, kOther, 5, 66, nullptr, "/video/frame/codec", ""},
    {64, F, kLength, kOther, 9, 0, nullptr, "/video/frame/capture_fps/value", ""},
    {65, F, kRange, kOther, 1, 3, nullptr, "/video/frame/capture_fps/scan", ""},
    {66, F, kLength, kOther, 7, 0, nullptr, "/video/frame/rec_fps", ""},
    {67, F, kRange, kOther, 2, 13, nullptr, "/video/frame/format_fps", ""},
    {69, F, kRange, kOther, 0, 6, nullptr, "/video/layout/aspect_ratio", ""},
    {72, F, kRange, kOther, 1, 6, nullptr, "/video/layout/pd_setting/pd_kind", ""},
    {73, F, kLength, kOther, 5, 0, nullptr, "/video/layout/pd_setting/a_frame_phase", ""},
    {74, W, kRange, kOther, 1, 8, nullptr, "/audio/num_achannel", ""},
    {75, F, kRange, kOther, 2, 11, nullptr, "/audio/port", "/rec_port"},
    {76, F, kRange, kOther, 2, 5, nullptr, "/audio/port", "/codec"},
    {77, F, kRange, kOther, 2, 13, nullptr, "/audio/port", "/trackDst"},
    {78, F, kRange, kOther, 5, 67, nullptr, "/sub/codec", ""},
    {80, F, kLength, kOther, 32, 0, nullptr, "/device/manufacturer", ""},
    {81, F, kLength, kOther, 32, 0, nullptr, "/device/name", ""},
    {82, F, kLength, kOther, 64, 0, nullptr, "/device/serialno", ""},
    {83, F, kLength, kOther, 32, 0, nullptr, "/device/element", "/hardware"},
    {84, F, kLength, kOther, 32, 0, nullptr, "/device/element", "/software"},
    {85, F, kLength, kOther, 128, 0, nullptr, "/creator", ""},
    {86, F, kLength, kOther, 18, 0, nullptr, "/title/alias/lang_type", ""},
    {87, F, kLength, kOther, 128, 0, nullptr, "/title/alias/lang", ""},
    {88, F, kLength, kOther, 64, 0, nullptr, "/title/usascii", ""},
    {89, F, kLength, kOther, 2048, 0, nullptr, "/desc", ""},
    {90, F, kLength, kOther, 32, 0, nullptr, "/gps_path", ""},
    {91, W, kRange, kOther, 0, 2, nullptr, "/ltctable.half_step", ""},
    {93, F, kRange, kOther, 1, 5, nullptr, "/r_mode/type", ""},
    {94, F, kRange, kOther, 1, 2, nullptr, "/r_mode/cache_rec", ""},
    {95, F, kRange, kOther, 0, 13, nullptr, "/video/rec_port/track_dst", ""},
    {96, F, kLength, kOther, 17, 0, nullptr, "/video/rec_port/angle", ""},
    {97, F, kRange, kOther, 0, 3, nullptr, "/audio/rec_port/sampling_rate", ""},
    {98, F, kLength, kOther, 32, 0, nullptr, "/camera/manufacturer", ""},
    {99, F, kLength, kOther, 32, 0, nullptr, "/camera/name", ""},
    {100, F, kLength, kOther, 64, 0, nullptr, "/camera/serialno", ""},
    {101, F, kLength, kOther, 32, 0, nullptr, "/camera/element", "/hardware"},
    {102, F, kLength, kOther, 32, 0, nullptr, "/camera/element", "/software"},
    {103, F, kLength, kOther, 32, 0, nullptr, "/lens/manufacturer", ""},
    {104, F, kLength, kOther, 32, 0, nullptr, "/lens/name", ""},
    {105, F, kLength, kOther, 64, 0, nullptr, "/lens/serialno", ""},
    {106, F, kLength, kOther, 32, 0, nullptr, "/lens/element", "/hardware"},
    {107, F, kLength, kOther, 32, 0, nullptr, "/lens/element", "/software"},
    {108, F, kLength, kOther, 64, 0, nullptr, "/relevant_files/related_to/file", ""},
    {109, F, kLength, kOther, 17, 0, nullptr, "/relevant_files/related_to/rel", ""},
    {110, W, kRange, kOther, 0, 2, nullptr, "/color_correction/sop_node/is_alias", ""},
    {111, W, kRange, kOther, 0, 2, nullptr, "/color_correction/sat_node/is_alias", ""},
    {112, F, kRange, kOther, 0, 4, nullptr, "/video/layout/flip", ""},
};

const _NrtChkPat &pat(int32_t id) {
  for (const _NrtChkPat &p : kPat) {
    if (p.id == id) return p;
  }
  // An unknown id gets this pattern, whose id 0 makes nrtChkData return at once. A check called
  // without a row in the table is therefore skipped silently.
  static const _NrtChkPat kNone{0, 0, 0, 0, 0, 0, nullptr, "", ""};
  return kNone;
}

struct Run {
  // Used only to show the record's address in printed labels.
  const _NrtMeta *nrt;
  // Both counts start at 0 for each call of nrtCheckIntData, so they also number the messages of
  // one run.
  int32_t fatal;
  int32_t warning;
};

// Reports a fault in a pattern, not in the record, and so leaves the counts of the run untouched.
void internalError(const char *text, long value) {
  _metacDbgMonPrintf(kUnit, __LINE__, "%s\n", text);
  _metacErrWriteLog(text, static_cast<unsigned long>(META_INVALIDARG), static_cast<unsigned long>(value), 0, kUnit,
                    __LINE__);
}

// One pattern applied to one value, pointer or text.
void nrtChkData(Run &run, int32_t entry, int32_t a_override, int32_t b_override, int32_t accept1, int32_t accept2,
                const _NrtChkPat &p, int32_t value, const void *pointer, const char *text) {
  if (p.id <= 0) return;
  if (p.severity != F && p.severity != W) {
    internalError("nrtChkData int err1", p.severity);
    return;
  }
  const _MetaChkKey key{1, p.severity};
  // A severity that is switched off is neither tested nor counted, so with fatal checks off a bad
  // record cannot end in META_FAIL.
  if (metaGetChkStatType(key, META_CHK_RUN) != META_CHK_ON) return;
  // Zero means no override, so a caller cannot ask for 0 when the pattern holds something else.
  // Callers that may pass a computed 0, such as the last frame of a one-frame clip or the length
  // of an empty list, rely on rows whose own limit is 0.
  const int32_t a = a_override ? a_override : p.a;
  const int32_t b = b_override ? b_override : p.b;
  if (p.kind < kValue || p.kind > kPointer) {
    internalError("nrtChkData int err2", p.kind);
    return;
  }
  if (p.kind == kValue && (p.sub < kEqual || p.sub > kOneBit)) {
    internalError("nrtChkData int err3", p.sub);
    return;
  }
  // A copy, because the time-code check takes its address; the messages below show whatever that
  // check leaves in it.
  uint32_t tc = static_cast<uint32_t>(value);
  bool pass = false;
  switch (p.kind) {
    case kValue:
      switch (p.sub) {
        // The two alternatives count only when they are not 0.
        case kEqual: pass = value == a || (accept1 && value == accept1) || (accept2 && value == accept2); break;
        case kTextEqual: pass = text && p.expected && metaChkStrCmp(p.expected, text, a) == 0; break;
        case kDateTime: {
          char stored[26];
          // A null text and one without a closing zero in 26 characters both give 26, which fails
          // the next test before the text is parsed.
          const size_t length = text ? strnlen(text, 26) : 26;
          // The parsed result in stored is thrown away; only the success of the conversion
          // matters.
          pass = length <= 25 && metaSetDatetime(stored, text, static_cast<uint32_t>(length)) == 0;
          break;
        }
        // Anything but META_FAIL passes, which is looser than the reader, where a result other
        // than 0 is an error.
        case kTimeCode: pass = nrtChkTcFmt(a, &tc) != META_FAIL; break;
        // Clearing the lowest set bit must leave nothing: 4 & 3 is 0 and passes, 6 & 5 is 4 and
        // fails. Zero passes as well.
        default: pass = (tc & (tc - 1)) == 0; break;
      }
      break;
    // The comparison is signed. An unsigned field above 2147483647 arrives as a negative number
    // and fails a range that starts at 0 or 1.
    case kRange: pass = (a <= value && value <= b) || (accept1 && value == accept1) || (accept2 && value == accept2); break;
    case kLength: pass = metaChkStrLen(text, a) == 0; break;
    default: pass = pointer != nullptr; break;
  }
  if (pass) return;
  // Counted before the print and log settings are asked, so a silent run still returns the right
  // result.
  const int32_t count = p.severity == F ? ++run.fatal : ++run.warning;
  if (metaGetChkStatType(key, META_CHK_PRINT) == META_CHK_ON) {
    char label[160];
    // Entries are numbered from 1, and 0 stands for an item that is not part of a list.
    if (entry > 0) {
      metaSnprintf(label, sizeof label, sizeof label, "%08lx:%s:%04d%s",
                   static_cast<unsigned long>(reinterpret_cast<uintptr_t>(run.nrt) & 0xFFFFFFFFu), p.label, entry,
                   p.label_end);
    } else {
      metaSnprintf(label, sizeof label, sizeof label, "%08lx:%s%s",
                   static_cast<unsigned long>(reinterpret_cast<uintptr_t>(run.nrt) & 0xFFFFFFFFu), p.label,
                   p.label_end);
    }
    metaChkPrintMsg(1, count, p.severity, p.id, label, p.kind);
    char safe[64];
    switch (p.kind) {
      case kValue:
        switch (p.sub) {
          case kEqual:
            _metacDbgMonPrintf(kUnit, __LINE__, "(%d", a);
            if (accept1) _metacDbgMonPrintf(kUnit, __LINE__, " or %d", accept1);
            if (accept2) _metacDbgMonPrintf(kUnit, __LINE__, " or %d", accept2);
            _metacDbgMonPrintf(kUnit, __LINE__, " => %d)\n", value);
            break;
          case kTextEqual:
            // Record text is not printed directly but goes through this 64-byte copy first.
            metaChkMakeSafeStr(safe, text, 63);
            _metacDbgMonPrintf(kUnit, __LINE__, "(%s => %s)\n", p.expected ? p.expected : "", safe);
            break;
          case kDateTime:
            metaChkMakeSafeStr(safe, text, 63);
            _metacDbgMonPrintf(kUnit, __LINE__, "(%s => %s)\n", "YYYY-MM-DDThh:mm:ss(Z|([+-]HH:MM))?", safe);
            break;
          case kTimeCode: _metacDbgMonPrintf(kUnit, __LINE__, "(%s => 0x%08X)\n", "0xFFSSMMHH", tc); break;
          default:
            // Prints the hint for the one-bit check; zero is named as allowed.
            _metacDbgMonPrintf(kUnit, __LINE__, "([only 1bit is ON]or[all bits are 0] => 0x%08X)\n",
                               static_cast<uint32_t>(value));
            break;
        }
        break;
      case kRange:
        _metacDbgMonPrintf(kUnit, __LINE__, "(%d - %d", a, b);
        if (accept1) _metacDbgMonPrintf(kUnit, __LINE__, " or %d", accept1);
        if (accept2) _metacDbgMonPrintf(kUnit, __LINE__, " or %d", accept2);
        _metacDbgMonPrintf(kUnit, __LINE__, " => %d)\n", value);
        break;
      // The limit includes the closing zero, so a field size of 26 is shown as 25 characters.
      case kLength: _metacDbgMonPrintf(kUnit, __LINE__, "(%d => ?)\n", a - 1); break;
      default: _metacDbgMonPrintf(kUnit, __LINE__, "\n"); break;
    }
  }
  // Independent of printing: a failure may be printed, logged, both or neither.
  if (metaGetChkStatType(key, META_CHK_LOG) == META_CHK_ON) {
    // The low 16 bits hold the entry number, the id starts at bit 20 and the kind at bit 28. The
    // id has 8 bits before it would run into the kind, so it must stay below 256.
    uint32_t code = (static_cast<uint32_t>(entry) & 0xFFFFu) | static_cast<uint32_t>(p.id) << 20 |
                    static_cast<uint32_t>(p.kind) << 28;
    // Adds 9 to the top four bits, which still fits with the highest kind, 4. A fatal length
    // failure of pattern 1 outside a list gives 0x30100000 + 0x90000000 = 0xC0100000.
    if (p.severity == F) code += 0x90000000u;
    // Text, length and pointer checks have no number to show and log 0 instead.
    const bool numeric = p.kind == kRange || (p.kind == kValue && p.sub != kTextEqual && p.sub != kDateTime);
    const uint32_t shown = p.kind == kValue && p.sub == kTimeCode ? tc : static_cast<uint32_t>(value);
    _metacErrWriteLog("chk nrt err.", code, numeric ? shown : 0, 0, kUnit, __LINE__);
  }
}

// Arguments left at 0 fall back to the pattern: a and b replace its limits, acc1 and acc2 add
// single values that pass too.
void value(Run &run, int32_t id, int32_t v, int32_t entry = 0, int32_t a = 0, int32_t b = 0, int32_t acc1 = 0,
           int32_t acc2 = 0) {
  nrtChkData(run, entry, a, b, acc1, acc2, pat(id), v, nullptr, nullptr);
}
void text(Run &run, int32_t id, const char *t, int32_t entry = 0) {
  nrtChkData(run, entry, 0, 0, 0, 0, pat(id), 0, nullptr, t);
}
void pointer(Run &run, int32_t id, const void *ptr) { nrtChkData(run, 0, 0, 0, 0, 0, pat(id), 0, ptr, nullptr); }

// Header, entries and size of one body-UMID or KLV table; first is the id of its size check.
template <typename Entry, typename Each>
void table(Run &run, const _NrtChgTable *t, int32_t first, Each each) {
  // These tables are optional, so a missing one is no failure.
  if (!t) return;
  // Relies on four consecutive ids in the pattern table: size, type, list head and tail. For the
  // basic table these are 21 to 24.
  value(run, first + 1, t->type);
  pointer(run, first + 2, t->change);
  pointer(run, first + 3, t->last);
  int32_t n = 0;
  for (auto *e = static_cast<const Entry *>(t->change); e; e = e->next) each(++n, *e);
  // The stored size must equal the number of entries just counted; 5 stored with 4 linked gives a
  // warning. An empty list passes 0, which falls back to the row's own 0.
  value(run, first, static_cast<int32_t>(t->size), 0, n);
}

// Uses five consecutive ids from first on: 80 for the device, 98 for the camera and 103 for the
// lens. A null device is skipped.
void device(Run &run, const _NrtDevice *d, int32_t first) {
  if (!d) return;
  text(run, first, d->manufacturer);
  text(run, first + 1, d->name);
  text(run, first + 2, d->serialno);
  int32_t n = 0;
  for (const _NrtElement *e = d->element; e; e = e->next) {
    ++n;
    text(run, first + 3, e->hardware, n);
    text(run, first + 4, e->software, n);
  }
}

}  // namespace

extern "C" int32_t nrtCheckIntData(const _NrtMeta *nrt) {
  if (!nrt) {
    _metacDbgMonPrintf(kUnit, __LINE__, "nrt_chk: PAR ERR! nrt is NULL.\n");
    _metacErrWriteLog("PAR ERR! nrt is NULL.", 0, 0, 0, kUnit, __LINE__);
    return META_INVALIDARG;
  }
  Run run{nrt, 0, 0};
  // A duration of 100 gives 99. A duration of 0 wraps and becomes -1, so the frame checks that use
  // it as their upper limit all fail.
  const int32_t last_frame = static_cast<int32_t>(nrt->duration - 1);

  // The same text is checked twice on purpose of severity: being too long is fatal, a wrong date
  // format only a warning.
  text(run, 1, nrt->nrt_last_update.value);
  text(run, 2, nrt->nrt_last_update.value);
  value(run, 4, nrt->target_material.status);
  value(run, 5, static_cast<int32_t>(nrt->duration));

  const _NrtLtcChgTable &ltc = nrt->ltc_table;
  // The pattern holds 24; 25 and 30 are passed as the accepted alternatives.
  value(run, 7, static_cast<int32_t>(ltc.tcfps), 0, 0, 0, 25, 30);
  // Unlike the optional tables, the LTC table is part of the record, so an empty list fails this
  // fatal check.
  pointer(run, 8, ltc.ltc);
  pointer(run, 9, ltc.last);
  int32_t n = 0;
  for (const _NrtLtcChange *e = ltc.ltc; e; e = e->next) {
    ++n;
    const auto count = static_cast<int32_t>(e->frameCount);
    value(run, 10, count, n, 0, last_frame);
    // The entry without a predecessor has to be on frame 0, the expected value in its row.
    if (!e->prev) value(run, 11, count, n);
    // The entry without a successor has to be on the last frame. A lone entry meets both
    // conditions only in a clip of one frame.
    if (!e->next) value(run, 12, count, n, last_frame);
    // The frame rate replaces the row's 0, because the validity of a time code depends on it.
    value(run, 13, static_cast<int32_t>(e->tc), n, static_cast<int32_t>(ltc.tcfps));
    value(run, 14, e->status, n);
  }
  // Has to follow the loop, which produces the count to compare with.
  value(run, 6, static_cast<int32_t>(ltc.size), 0, n);

  text(run, 15, nrt->creation_date.value);
  text(run, 16, nrt->creation_date.value);
  if (nrt->last_update) {
    text(run, 17, nrt->last_update->value);
    text(run, 18, nrt->last_update->value);
  }
  // The keyframe is optional; when present, it must lie between 0 and the last frame.
  if (nrt->keyframe) value(run, 20, static_cast<int32_t>(*nrt->keyframe), 0, 0, last_frame);

  // The table template does the checks common to these lists, and the lambda adds those of a
  // single entry, whose number i starts at 1.
  table<_NrtBasicChange>(run, nrt->umid_basic, 21, [&](int32_t i, const _NrtBasicChange &e) {
    value(run, 25, static_cast<int32_t>(e.frameCount), i, 0, last_frame);
    value(run, 28, e.status, i);
  });
  table<_NrtWhenChange>(run, nrt->umid_when, 29, [&](int32_t i, const _NrtWhenChange &e) {
    value(run, 33, static_cast<int32_t>(e.frameCount), i, 0, last_frame);
    value(run, 37, e.status, i);
  });
  table<_NrtWreWhoChange>(run, nrt->umid_where, 38, [&](int32_t i, const _NrtWreWhoChange &e) {
    value(run, 42, static_cast<int32_t>(e.frameCount), i, 0, last_frame);
    value(run, 44, e.status, i);
  });
  table<_NrtWreWhoChange>(run, nrt->umid_who, 45, [&](int32_t i, const _NrtWreWhoChange &e) {
    value(run, 49, static_cast<int32_t>(e.frameCount), i, 0, last_frame);
    value(run, 51, e.status, i);
  });
  table<_NrtKlvChange>(run, nrt->klv_pack, 52, [&](int32_t i, const _NrtKlvChange &e) {
    value(run, 56, static_cast<int32_t>(e.frameCount), i, 0, last_frame);
    value(run, 58, static_cast<int32_t>(e.em_kind), i);
    // The first byte is the packet's length. Read as signed, 128 turns into -128 and fails the
    // range 1 to 127, as does an empty packet with 0.
    if (e.len_val) value(run, 59, static_cast<int8_t>(e.len_val[0]), i);
    value(run, 60, e.status, i);
  });

  if (_NrtVideoFormat *video = nrt->video) {
    for (int32_t i = 0; i < video->rec_port.size; ++i) {
      auto *port = static_cast<_NrtVideoRecPort *>(metaLLGet(&video->rec_port, i));
      if (!port) continue;
      // Passed without an entry number, so a message does not tell which of the ports failed.
      value(run, 62, port->port);
      value(run, 95, port->track_dst);
      text(run, 96, port->angle);
    }
    const _NrtVideoFrame &frame = video->frame;
    // Codec 3 lies outside the pattern's range of 5 to 66 and is let through as an extra value.
    value(run, 63, frame.codec, 0, 0, 0, 3);
    // A variable capture rate has neither its value nor its scan checked.
    if (frame.capture_fps && frame.capture_fps->kind != NRT_CAPTURE_FPS_VARIABLE) {
      text(run, 64, frame.capture_fps->value);
      value(run, 65, frame.capture_fps->scan);
    }
    if (frame.rec_fps) text(run, 66, frame.rec_fps);
    value(run, 67, frame.format_fps);
    if (const _NrtVideoLayout *layout = video->layout) {
      value(run, 69, layout->aspect_ratio);
      value(run, 112, layout->flip);
      if (layout->pd_setting) {
        value(run, 72, layout->pd_setting->pd_kind);
        text(run, 73, layout->pd_setting->a_frame_phase);
      }
    }
  }
  if (const _NrtAudioFormat *audio = nrt->audio) {
    value(run, 74, static_cast<int32_t>(audio->num_achannel));
    // Check 74 only warns about a channel count that is too high, so the loop needs its own bound
    // to stay inside the port array.
    const uint32_t ports = audio->num_achannel < NRT_AUDIO_PORT_MAX ? audio->num_achannel : NRT_AUDIO_PORT_MAX;
    for (uint32_t i = 0; i < ports; ++i) {
      const _NrtAudioPort &port = audio->port[i];
      // Shifted by one, because entry 0 would be taken as no entry at all.
      const auto entry = static_cast<int32_t>(i + 1);
      value(run, 75, port.rec_port, entry);
      value(run, 76, port.codec, entry);
      value(run, 77, port.trackDst, entry);
      value(run, 97, port.sampling_rate, entry);
    }
  }
  // An empty list simply runs no check here.
  for (const _NrtSubStream *sub = nrt->sub; sub; sub = sub->next) value(run, 78, sub->codec);
  device(run, nrt->device, 80);
  if (nrt->creator) text(run, 85, nrt->creator);
  if (nrt->title) {
    text(run, 86, nrt->title->alias.lang_type);
    text(run, 87, nrt->title->alias.lang);
    text(run, 88, nrt->title->usascii);
  }
  if (nrt->desc) text(run, 89, nrt->desc);
  if (nrt->gps_path) text(run, 90, nrt->gps_path);
  value(run, 91, ltc.half_step);
  device(run, nrt->lens, 103);
  if (nrt->r_mode) {
    value(run, 93, nrt->r_mode->type);
    value(run, 94, nrt->r_mode->cache_rec);
  }
  device(run, nrt->camera, 98);
  if (_NrtRelevantFiles *files = nrt->relevant_files) {
    for (int32_t i = 0; i < files->size; ++i) {
      auto *related = static_cast<_NrtRelatedTo *>(metaLLGet(files, i));
      if (!related) continue;
      text(run, 108, related->file);
      text(run, 109, related->rel);
    }
  }
  if (_NrtExtendedContents *contents = nrt->ext_contents) {
    for (int32_t i = 0; i < contents->size; ++i) {
      auto *entry = static_cast<_NrtExtXml *>(metaLLGet(contents, i));
      // Other kinds of extended content, and CDL entries without a collection, are passed over
      // unchecked.
      if (!entry || entry->kind != NRT_EXT_KIND_ASC_CDL || !entry->collection) continue;
      _MetaLinkedList &corrections = entry->collection->correction;
      for (int32_t k = 0; k < corrections.size; ++k) {
        auto *cc = static_cast<_CdlColorCorrection *>(metaLLGet(&corrections, k));
        if (!cc) continue;
        for (int32_t s = 0; s < cc->sop_node.size; ++s) {
          // Of a colour correction, only the alias flags of its nodes are checked; the numbers in
          // them are not.
          if (auto *sop = static_cast<_CdlSopNode *>(metaLLGet(&cc->sop_node, s))) value(run, 110, sop->is_alias);
        }
        for (int32_t s = 0; s < cc->sat_node.size; ++s) {
          if (auto *sat = static_cast<_CdlSatNode *>(metaLLGet(&cc->sat_node, s))) value(run, 111, sat->is_alias);
        }
      }
    }
  }

  // The settings are read again to choose the wording: with printing on, the details are already
  // on screen, otherwise the summary points to the log.
  const bool print_fatal = metaGetChkStatType(_MetaChkKey{1, F}, META_CHK_PRINT) == META_CHK_ON;
  const bool print_warning = metaGetChkStatType(_MetaChkKey{1, W}, META_CHK_PRINT) == META_CHK_ON;
  if (run.fatal > 0) {
    _metacDbgMonPrintf(kUnit, __LINE__,
                       print_fatal ? "===== %d Fatal Errors in NrtMeta pre-serialized data. =====\n"
                                   : "%d Fatal Errors in NrtMeta pre-serialized data. Check \"errlog\".\n",
                       run.fatal);
  }
  if (run.warning > 0) {
    _metacDbgMonPrintf(kUnit, __LINE__,
                       print_warning ? "===== %d Warnings in NrtMeta pre-serialized data. =====\n"
                                     : "%d Warnings in NrtMeta pre-serialized data. Check \"errlog\".\n",
                       run.warning);
  }
  // A fatal error outranks any number of warnings, and META_OK means that no enabled check failed.
  if (run.fatal > 0) return META_FAIL;
  return run.warning > 0 ? META_WARNING : META_OK;
}
