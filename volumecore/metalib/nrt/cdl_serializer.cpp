// ASC CDL colour-correction writer: a standalone document or a fragment inside another one.
#include <cstring>

#include "metalib/meta_platform.h"
#include "metalib/meta_textutil.h"
#include "metalib/xml_memutils.h"
#include "metaxml/meta_namespace.h"
#include "nrt/nrt_serializer.h"
#include "nrt_cdl_internal.h"
#include "nrt_internal.h"
#include "nrt_srlz_util.h"

namespace {

constexpr const char *kUnit = "cdl_serializer";
// Capacity in bytes of the temporary block that holds the text of one number.
constexpr size_t kNumberBlock = 128;

// Pieces are written while room is left; once none is, they are only counted. A tag that no
// longer fits while room is left fails the write; an escaped text that does not fit is counted.
struct CdlOut {
  char *buf;
  // Capacity of buf in bytes, counted from its start; it does not shrink as text is written.
  int32_t room;
  // Bytes written or counted so far. It may pass room, and is 64 bits wide so that counting can go
  // on beyond it.
  int64_t pos;
  const char *prefix;  // null or empty: names without prefix
  char *work;
  // Once set it stays set: the writing helpers then return at once, so callers need not check
  // after each piece.
  bool failed;
};

// False for a null buffer as well, which turns the whole run into pure counting. With room 10,
// position 9 still has room and position 10 has none.
bool hasRoom(const CdlOut &o) { return o.buf && o.room - o.pos > 0; }

void literal(CdlOut &o, const char *text, size_t length) {
  if (o.failed) return;
  if (hasRoom(o)) {
    if (metaSetStrforSrlz(o.buf, o.room, text, static_cast<int32_t>(length), static_cast<int32_t>(o.pos)) != 0) {
      _metacErrWriteLog("metaSetStrforSrlz error", 0, 0, 0, kUnit, __LINE__);
      o.failed = true;
      return;
    }
  }
  // Advances whether the text was copied or only counted, so the final position is the length of
  // the full document.
  o.pos += static_cast<int64_t>(length);
}

void literal(CdlOut &o, const char *text) { literal(o, text, std::strlen(text)); }

void tabs(CdlOut &o, int32_t level) {
  for (int32_t i = 0; i < level; ++i) literal(o, "\t", 1);
}

// Escaped straight into the output, whole however long (the escape area would cut a text past
// 12,282 characters), or only counted when it does not fit the room left.
void escaped(CdlOut &o, const char *text) {
  if (o.failed) return;
  // Length after escaping. The bounds check below rests on it, so the pieces delivered by
  // metaExtEntityEach must add up to exactly this number.
  const int64_t length = metaExtEntityLength(text);
  if (length == 0) return;
  // Strictly less, which leaves a byte for a terminator. With room 10 and position 4, a text of 5
  // is copied and ends at 9; a text of 6 is only counted and moves the position to 10. From then
  // on hasRoom is false, so nothing is written after the gap.
  if (hasRoom(o) && o.pos + length < o.room) {
    char *at = o.buf + o.pos;
    // The address of the cursor is passed, so each piece lands directly behind the one before it.
    metaExtEntityEach(
        text,
        [](void *cursor, const char *piece, size_t n) {
          char *&to = *static_cast<char **>(cursor);
          std::memcpy(to, piece, n);
          to += n;
        },
        &at);
  }
  o.pos += length;
}

// "<" or "</", the prefix and a colon when there is one, the name.
void Out_NormalString(CdlOut &o, const char *opening, const char *name) {
  literal(o, opening);
  if (o.prefix && *o.prefix) {
    literal(o, o.prefix);
    literal(o, ":", 1);
  }
  literal(o, name);
}

// Formats into a temporary block first, because the length must be known before the number is
// either copied or counted. Unlike an escaped text, a number that does not fit while room is left
// fails the write.
void Out_CdlFloat(CdlOut &o, const _CdlFloat &value) {
  if (o.failed) return;
  auto *text = static_cast<char *>(xmlMemAlloc(kNumberBlock));
  if (!text) {
    o.failed = true;
    return;
  }
  const int length = nrtFormatFixed(text, kNumberBlock, value.value, value.decimals);
  if (length < 0) {
    o.failed = true;
  } else if (hasRoom(o)) {
    // Keeps one byte free, as escaped does. With room 10 and position 7, a number of 4 characters
    // would end at 11 and sets failed; one of 2 characters ends at 9 and is copied.
    if (o.pos + length < o.room) {
      std::memcpy(o.buf + o.pos, text, static_cast<size_t>(length));
      o.pos += length;
    } else {
      o.failed = true;
    }
  } else {
    o.pos += length;
  }
  // Reached from each branch above, failed ones included, so the block is not leaked.
  xmlMemFree(text);
}

// <Name>text</Name> on a line of its own.
void textLine(CdlOut &o, int32_t level, const char *name, const char *text) {
  tabs(o, level);
  Out_NormalString(o, "<", name);
  literal(o, ">", 1);
  escaped(o, text);
  Out_NormalString(o, "</", name);
  literal(o, ">\n", 2);
}

void Out_Description(CdlOut &o, int32_t level, char *const *description) {
  // Stops at the first null or empty slot, so a text stored after a gap is not written, although
  // freeDescriptions still releases it.
  for (int32_t i = 0; i < CDL_DESCRIPTION_NUM && description[i] && *description[i]; ++i) {
    textLine(o, level, "Description", description[i]);
  }
}

void Out_InputDescription(CdlOut &o, int32_t level, const char *input) {
  if (input && *input) textLine(o, level, "InputDescription", input);
}

void Out_ViewingDescription(CdlOut &o, int32_t level, const char *viewing) {
  if (viewing && *viewing) textLine(o, level, "ViewingDescription", viewing);
}

// Must be paired with endLine using the same level and name, since no stack of open elements is
// kept.
void startLine(CdlOut &o, int32_t level, const char *name) {
  tabs(o, level);
  Out_NormalString(o, "<", name);
  literal(o, ">\n", 2);
}

void endLine(CdlOut &o, int32_t level, const char *name) {
  tabs(o, level);
  Out_NormalString(o, "</", name);
  literal(o, ">\n", 2);
}

// <Name>v1 v2 ...</Name> on a line of its own.
void numbersLine(CdlOut &o, int32_t level, const char *name, const _CdlFloat *values, int32_t count) {
  tabs(o, level);
  Out_NormalString(o, "<", name);
  literal(o, ">", 1);
  for (int32_t i = 0; i < count; ++i) {
    // The separator goes before each number except the first, so three values give two spaces and
    // none at the end.
    if (i > 0) literal(o, " ", 1);
    Out_CdlFloat(o, values[i]);
  }
  Out_NormalString(o, "</", name);
  literal(o, ">\n", 2);
}

// These three each read exactly three values, so the array passed in must hold at least that many.
void Out_Slope(CdlOut &o, int32_t level, const _CdlFloat *values) { numbersLine(o, level, "Slope", values, 3); }
void Out_Offset(CdlOut &o, int32_t level, const _CdlFloat *values) { numbersLine(o, level, "Offset", values, 3); }
void Out_Power(CdlOut &o, int32_t level, const _CdlFloat *values) { numbersLine(o, level, "Power", values, 3); }

void Out_SOPNode(CdlOut &o, int32_t level, const _CdlSopNode &sop) {
  // The record chooses between two element names; the name is picked once so that the opening and
  // closing tags agree.
  const char *name = sop.is_alias == META_BOOL_TRUE ? "ASC_SOP" : "SOPNode";
  startLine(o, level, name);
  Out_Description(o, level + 1, sop.description);
  Out_Slope(o, level + 1, sop.slope);
  Out_Offset(o, level + 1, sop.offset);
  Out_Power(o, level + 1, sop.power);
  endLine(o, level, name);
}

void Out_Saturation(CdlOut &o, int32_t level, const _CdlFloat &saturation) {
  // A single value is passed as an array of one, which prints it without a separator.
  numbersLine(o, level, "Saturation", &saturation, 1);
}

void Out_SatNode(CdlOut &o, int32_t level, const _CdlSatNode &sat) {
  const char *name = sat.is_alias == META_BOOL_TRUE ? "ASC_SAT" : "SatNode";
  startLine(o, level, name);
  Out_Description(o, level + 1, sat.description);
  Out_Saturation(o, level + 1, sat.saturation);
  endLine(o, level, name);
}

void Out_CdlColorCorrection(CdlOut &o, int32_t level, _CdlColorCorrection *cc) {
  tabs(o, level);
  Out_NormalString(o, "<", "ColorCorrection");
  literal(o, " id=\"");
  // The attribute is written even without an id, as id="", whereas absent descriptions leave out
  // their whole element.
  escaped(o, cc->id ? cc->id : "");
  literal(o, "\">\n");
  Out_Description(o, level + 1, cc->description);
  Out_InputDescription(o, level + 1, cc->input_description);
  Out_ViewingDescription(o, level + 1, cc->viewing_description);
  // Only the entry at index 0 of each node list is written, and either element is left out when
  // its list has none.
  if (auto *sop = static_cast<_CdlSopNode *>(metaLLGet(&cc->sop_node, 0))) Out_SOPNode(o, level + 1, *sop);
  if (auto *sat = static_cast<_CdlSatNode *>(metaLLGet(&cc->sat_node, 0))) Out_SatNode(o, level + 1, *sat);
  endLine(o, level, "ColorCorrection");
}

}  // namespace

// Returns -1 on failure, otherwise the full length. That length can reach or exceed room when the
// tail was only counted, so a caller must compare it with room before using the text. No
// terminator is added here.
int32_t nrtCdlWrite(const _CdlColorCorrectionCollection *coll, char *buf, int32_t room, int32_t depth,
                    bool standalone, const char *prefix, char *work) {
  // A standalone document ignores the prefix and declares the default namespace instead.
  CdlOut o{buf, room, 0, standalone ? nullptr : prefix, work, false};
  const char *uri = metaGetNameSpaceUri(META_NS_ASC_CDL);
  if (standalone) {
    tabs(o, depth);
    literal(o, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  }
  tabs(o, depth);
  Out_NormalString(o, "<", "ColorCorrectionCollection");
  // With the prefix "cdl" the attribute starts xmlns:cdl=" and the element names carry cdl: too;
  // without one it is a plain xmlns=".
  if (o.prefix && *o.prefix) {
    literal(o, " xmlns:");
    literal(o, o.prefix);
    literal(o, "=\"");
  } else {
    literal(o, " xmlns=\"");
  }
  literal(o, uri);
  // Completes the namespace value: the version suffix is joined directly to the URI written before
  // it.
  literal(o, ":v1.01\">\n");
  Out_Description(o, depth + 1, coll->description);
  Out_InputDescription(o, depth + 1, coll->input_description);
  Out_ViewingDescription(o, depth + 1, coll->viewing_description);
  auto *list = const_cast<_MetaLinkedList *>(&coll->correction);
  const int32_t count = metaLLGetSize(list);
  for (int32_t i = 0; i < count && !o.failed; ++i) {
    if (auto *cc = static_cast<_CdlColorCorrection *>(metaLLGet(list, i))) Out_CdlColorCorrection(o, depth + 1, cc);
  }
  endLine(o, depth, "ColorCorrectionCollection");
  if (o.failed) return -1;
  return static_cast<int32_t>(o.pos);
}

extern "C" {

int32_t AscCdlSerialize(const _CdlColorCorrectionCollection *coll, char *buf, int32_t room, int32_t depth,
                        _MetaBool standalone, const char *prefix, char *work) {
  // A null buffer is refused here, so a count without output is possible only through nrtCdlWrite
  // itself.
  if (!coll || !buf || !work) return META_FAIL;
  return nrtCdlWrite(coll, buf, room, depth, standalone == META_BOOL_TRUE, prefix, work);
}

int32_t cdlSrlzAscCdl(char *buf, int32_t size, const _CdlColorCorrectionCollection *coll, int32_t *out_len) {
  // Two forms pass: a buffer with a positive size, or a null buffer with size 0. The second yields
  // length 0 and META_FAIL, not the size needed.
  if (!coll || !out_len || (!buf && size != 0) || (buf && size <= 0)) return META_INVALIDARG;
  if (!buf) {
    *out_len = 0;
    return META_FAIL;
  }
  auto *work = static_cast<char *>(xmlMemAlloc(META_EXT_ENTITY_AREA));
  if (!work) return META_OUTOFMEMORY;
  const int32_t length = AscCdlSerialize(coll, buf, size, 0, META_BOOL_TRUE, nullptr, work);
  xmlMemFree(work);
  // Leaves space for the terminator: a size of 100 accepts at most 99 characters. A negative
  // result and a merely counted length both fall through to the empty string and META_OUTOFMEMORY.
  if (length > 0 && length < size) {
    buf[length] = '\0';
    *out_len = length;
    return META_OK;
  }
  buf[0] = '\0';
  *out_len = 0;
  return META_OUTOFMEMORY;
}

int32_t cdlParseAscCdl(void) { return META_OK; }

}  // extern "C"
