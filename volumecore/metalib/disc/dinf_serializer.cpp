// Writer of DISCINFO.XML.
#include <metalib/meta_platform.h>
#include <metalib/meta_textutil.h>

#include <cstring>

#include "disc/dinf.h"
#include "nrt_srlz_util.h"

namespace {

// Writes the disc information as XML text through an NrtOut, which carries the buffer, the
// position and a stop flag. DiscinfoSerialize puts out the root, then the history and
// last_frame_ltc entries in list order, and looks at failed and the stop flag only at the end. The
// helpers therefore return nothing, and output may go on after a failure. dinfSrlzDiscinfo is the
// strict form that insists on a buffer and uses the indented layout.
struct DinfWriter {
  NrtOut out;
  bool layout;
  bool failed;  // a number that cannot be written
};

void dinfTabs(DinfWriter& w, int32_t n) {
  // Tabs and line ends appear only in the indented layout; the line breaks after the XML
  // declaration and the root tag are part of their strings and are written in both.
  if (w.layout) nrtOutTabs(w.out, n);
}

void dinfLine(DinfWriter& w) {
  if (w.layout) nrtOutPut(w.out, "\n", 1);
}

void dinfAttr(DinfWriter& w, const char* name, const char* value) {
  nrtOutPut(w.out, " ", 1);
  nrtOutStr(w.out, name);
  nrtOutPut(w.out, "=\"", 2);
  nrtOutStr(w.out, value);
  nrtOutPut(w.out, "\"", 1);
}

const char* dinfEntryName(int32_t type) {
  switch (type) {
    case DINF_TYPE_CLIP:
      return "clip";
    case DINF_TYPE_EDITLIST:
      return "editlist";
    case DINF_TYPE_SEQUENTIAL:
      return "sequential";
    default:
      return nullptr;
  }
}

// An entry made through the list operations and never filled in has no element name or no
// timecode: it is left out rather than written as a document the reader refuses.
void dinfHistorySerialize(DinfWriter& w, const _DinfHistory* h) {
  const char* name = dinfEntryName(h->type);
  char tc[32];
  if (!name || smiTransFrameToSmpteTc(tc, &h->ftc) != META_OK) return;
  // One letter, four digits and the terminator: clip 12 becomes "C0012". A sequential entry also
  // takes C, matching the clipId that the reader demands for it.
  char id[6] = {h->type == DINF_TYPE_EDITLIST ? 'E' : 'C'};
  // The sign is tested before the cast, which would turn -1 into 4294967295. Unlike an entry
  // without a name, an id that cannot be written fails the whole document.
  if (h->id < 0 || meta_uitostr04d(static_cast<uint32_t>(h->id), id + 1) != 0) {
    w.failed = true;
    return;
  }
  dinfTabs(w, 2);
  nrtOutPut(w.out, "<", 1);
  nrtOutStr(w.out, name);
  dinfAttr(w, h->type == DINF_TYPE_EDITLIST ? "editlistId" : "clipId", id);
  dinfAttr(w, "ftc", tc);
  nrtOutPut(w.out, " />", 3);
  dinfLine(w);
}

void dinfLtcSerialize(DinfWriter& w, const _DinfLastFrameLtc* l) {
  const char* name = dinfEntryName(l->type);
  if (!name) return;
  dinfTabs(w, 2);
  nrtOutPut(w.out, "<", 1);
  nrtOutStr(w.out, name);
  nrtOutAttrHex(w.out, "umid", l->umid, DINF_UMID_SIZE);
  uint8_t ltc[4];
  // The value goes through four bytes so that it comes out as the eight hex digits the reader
  // expects.
  meta_ultoubBig(l->last_ltc, ltc);
  nrtOutAttrHex(w.out, "lastLtc", ltc, sizeof ltc);
  if (l->last_ubit) nrtOutAttrHex(w.out, "lastUbit", l->last_ubit, DINF_UBIT_SIZE);
  nrtOutPut(w.out, "/>", 2);
  dinfLine(w);
}

}  // namespace

extern "C" int DiscinfoSerialize(const _DinfDiscInfo* dinfo, char* out, int size, _MetaBool layout) {
  // A null out is allowed and size is then ignored; a real buffer needs room for at least one
  // byte.
  if (!dinfo || (out && size <= 0)) return -1;
  DinfWriter w{{out, size, 0, false, nullptr}, layout == 2, false};  // no buffer: the length only
  nrtOutStr(w.out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  nrtOutStr(w.out, "<discinfo xmlns=\"urn:schemas-merid:discinfo:ver.1.10\">\n");
  dinfTabs(w, 1);
  nrtOutStr(w.out, "<history>");
  dinfLine(w);
  for (const _DinfHistory* h = dinfo->history; h; h = h->next) dinfHistorySerialize(w, h);
  dinfTabs(w, 1);
  nrtOutStr(w.out, "</history>");
  dinfLine(w);
  // The history element is written even when it is empty, whereas lastFrameLtc is left out if its
  // list has no entries.
  if (dinfo->last_frame_ltc) {
    dinfTabs(w, 1);
    nrtOutStr(w.out, "<lastFrameLtc>");
    dinfLine(w);
    for (const _DinfLastFrameLtc* l = dinfo->last_frame_ltc; l; l = l->next) dinfLtcSerialize(w, l);
    dinfTabs(w, 1);
    nrtOutStr(w.out, "</lastFrameLtc>");
    dinfLine(w);
  }
  nrtOutStr(w.out, "</discinfo>");
  dinfLine(w);
  // The length is returned as an int, so a larger position counts as a failure too.
  if (w.failed || w.out.stopped || w.out.pos > 0x7FFFFFFF) return -1;
  // The terminator is not part of the returned length.
  if (w.out.buf) w.out.buf[w.out.pos] = '\0';
  return static_cast<int>(w.out.pos);
}

extern "C" _MetaResult dinfSrlzDiscinfo(char* buf, int size, const _DinfDiscInfo* dinfo, int* length) {
  if (!buf || !dinfo || !length || size < 0) return META_INVALIDARG;
  *length = 0;
  if (size == 0) return META_OUTOFMEMORY;
  const int n = DiscinfoSerialize(dinfo, buf, size, 2);
  // Any failure is reported as META_OUTOFMEMORY, an id that cannot be written included. The buffer
  // is reset to an empty string so that no partial document is left to read.
  if (n < 0) {
    buf[0] = '\0';
    return META_OUTOFMEMORY;
  }
  *length = n;
  return META_OK;
}
