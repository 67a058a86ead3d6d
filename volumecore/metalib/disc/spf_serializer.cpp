// Writer of SYSPRO.XML. Every text is escaped; numbers and table texts are written as they are.
#include <metalib/meta_platform.h>
#include <metalib/meta_textutil.h>
#include <metalib/xml_memutils.h>
#include <metaxml/meta_namespace.h>

#include <climits>
#include <cstring>

#include "disc/spf.h"
#include "nrt_srlz_util.h"

namespace {

// Writes the system profile as indented XML: the device with its elements, the recording inhibit
// state, supported formats, menu items and references, with absent parts left out. Text attributes
// go through spfAttrEsc, which counts them and stops the output at the first value that is too
// long to escape. The writing functions return nothing; spfSrlzSystemProfile looks at the counters
// and the stop flag after the last tag and picks the error and log line from them.
constexpr const char kSpfNamespace[] = META_NS_MAKER_HOST "/pro/metadata/systemprofile";

// Kinds of the pieces a -30003 failure names in its log line.
constexpr unsigned long kSpfPieceBuffer = 0;  // the buffer ended (number: the length so far)
constexpr unsigned long kSpfPieceValue = 1;   // an escaped value (number: its place, from 1)

// The output with the escaped values counted; the first one that does not escape whole stops it.
struct SpfOut : NrtOut {
  unsigned long values = 0;
  unsigned long overlong = 0;  // the place of that value, 0 while none
};

// An attribute whose value is escaped whole or not at all: a value whose escaped form is longer
// than the escape area (12,282 characters) fails the call.
void spfAttrEsc(SpfOut& out, const char* name, const char* value) {
  // Counted before the check, so places start at 1 and include the fixed values: xmlns is 1,
  // createdAt 2, version 3, and a device's manufacturer 4.
  ++out.values;
  if (metaExtEntityLength(value) > META_EXT_ENTITY_AREA - 1) {
    // Only the first overlong value is kept for the log; later ones still count but do not replace
    // it.
    if (out.overlong == 0) out.overlong = out.values;
    out.stopped = true;
  }
  if (out.overlong == 0) nrtOutAttrEsc(out, name, value);
}

// A fixed text field, terminated within its size.
void spfAttrField(SpfOut& out, const char* name, const char* field, size_t size) {
  char text[128];
  // Reads at most size - 1 bytes and never more than 127: a 32-byte field gives up to 31
  // characters, a 200-byte field up to 127. The field itself need not be terminated.
  const size_t n = strnlen(field, size - 1 < sizeof text - 1 ? size - 1 : sizeof text - 1);
  std::memcpy(text, field, n);
  text[n] = '\0';
  spfAttrEsc(out, name, text);
}

// The member must be an array, since sizeof on a pointer would give the pointer's size. That is
// why an item's value is passed to spfAttrEsc directly.
#define SPF_FIELD(out, name, record, member) spfAttrField(out, name, (record).member, sizeof (record).member)

void spfLine(SpfOut& out, int tabs, const char* text) {
  nrtOutTabs(out, tabs);
  nrtOutStr(out, text);
}

void spfSerializeDevice(SpfOut& out, const _SpfDevice& d) {
  spfLine(out, 1, "<Device");
  SPF_FIELD(out, "manufacturer", d, manufacturer);
  SPF_FIELD(out, "modelName", d, modelName);
  SPF_FIELD(out, "serialNo", d, serialNo);
  nrtOutStr(out, ">\n");
  for (const _SpfElement* e = d.elements; e; e = e->next) {
    spfLine(out, 2, "<Element");
    SPF_FIELD(out, "hardware", *e, hardware);
    SPF_FIELD(out, "software", *e, software);
    nrtOutStr(out, "/>\n");
  }
  spfLine(out, 1, "</Device>\n");
}

// Joins the words of bits 0 to 2 with semicolons: 5 gives "menu;others". Higher bits are ignored.
// The longest result, "menu;tab;others", has 15 characters.
void spfSerializeFactor(SpfOut& out, uint32_t factor) {
  static const char* const kWords[] = {"menu", "tab", "others"};
  char text[32] = "";
  for (int bit = 0; bit < 3; ++bit) {
    if (!(factor & (1u << bit))) continue;
    if (text[0]) std::strcat(text, ";");
    std::strcat(text, kWords[bit]);
  }
  spfAttrEsc(out, "factor", text);
}

// A value outside the table gives an empty text instead of a read past its end. The count must not
// exceed the table's real length.
const char* spfTableText(const char* const* table, int32_t count, int32_t value) {
  return value >= 0 && value < count ? table[value] : "";
}

void spfSerializeFormat(SpfOut& out, const _SpfFormat& f, int depth) {
  nrtOutTabs(out, depth);
  nrtOutStr(out, "<Format");
  spfAttrEsc(out, "fps", spfTableText(MetaFps2Str, 13, f.fps));
  spfAttrEsc(out, "videoType", spfTableText(MetaVideoCodec2Str, 71, f.videoType));
  // Codes below 2 are left out, and the space is added only between two names, so a second codec
  // alone has no leading space. The 40 bytes must hold two names, the space and the terminator.
  char audio[40] = "";
  if (f.audioType1 >= 2) std::strcat(audio, spfTableText(MetaAudioCodec2Str, 7, f.audioType1));
  if (f.audioType2 >= 2) {
    if (audio[0]) std::strcat(audio, " ");
    std::strcat(audio, spfTableText(MetaAudioCodec2Str, 7, f.audioType2));
  }
  spfAttrEsc(out, "audioType", audio);
  nrtOutAttrU32(out, "ch", f.ch);
  nrtOutStr(out, "/>\n");
}

// The list is flat, with groups marked by open and close records in it. Formats are indented by
// depth, 2 outside a group and 3 inside, while the group tags stay at 2. Records of another kind
// are skipped, and missing markers are not supplied, so the list must pair them.
void spfSerializeDeviceSupportedFormat(SpfOut& out, const _SpfFormat* formats) {
  spfLine(out, 1, "<DeviceSupportedFormat>\n");
  int depth = 2;
  for (const _SpfFormat* f = formats; f; f = f->next) {
    if (f->kind == SPF_GROUP_OPEN) {
      spfLine(out, 2, "<FormatGroup>\n");
      ++depth;
    } else if (f->kind == SPF_GROUP_CLOSE) {
      spfLine(out, 2, "</FormatGroup>\n");
      --depth;
    } else if (f->kind == SPF_FORMAT) {
      spfSerializeFormat(out, *f, depth);
    }
  }
  spfLine(out, 1, "</DeviceSupportedFormat>\n");
}

void spfSerializeItem(SpfOut& out, const _SpfItem& item) {
  spfLine(out, 2, "<Item");
  SPF_FIELD(out, "name", item, name);
  spfAttrEsc(out, "value", item.value ? item.value : "");
  nrtOutStr(out, "/>\n");
}

// Each related item gets a Reference element of its own, and an empty uri is left out.
void spfSerializeReference(SpfOut& out, const _SpfRelatedTo& r) {
  spfLine(out, 1, "<Reference>\n");
  spfLine(out, 2, "<RelatedTo");
  if (r.type[0]) SPF_FIELD(out, "type", r, type);
  if (r.title && r.title[0]) spfAttrEsc(out, "title", r.title);
  if (r.uri && r.uri[0]) spfAttrEsc(out, "uri", r.uri);
  nrtOutStr(out, "/>\n");
  spfLine(out, 1, "</Reference>\n");
}

}  // namespace

// Bad arguments are logged and refused before anything is allocated. A null buffer with size 0
// runs the whole writer and returns the length. *length is set only on success.
extern "C" int spfSrlzSystemProfile(char* buffer, int size, _SpfSystemProfile* profile, int* length) {
  if (!profile) {
    _metacErrWriteLog("par spf NULL", 0, 0, 0, "spf_serializer", __LINE__);
    return META_INVALIDARG;
  }
  if (!length) {
    _metacErrWriteLog("par xmlsize NULL", 0, 0, 0, "spf_serializer", __LINE__);
    return META_INVALIDARG;
  }
  if (!buffer && size > 0) {
    _metacErrWriteLog("par xmlbuf NULL(& bufsize>0)", 0, 0, 0, "spf_serializer", __LINE__);
    return META_INVALIDARG;
  }
  if (buffer && size <= 0) {
    _metacErrWriteLog("par xmlbuf with bufsize<=0", 0, 0, 0, "spf_serializer", __LINE__);
    return META_INVALIDARG;
  }
  char* work = static_cast<char*>(xmlMemAlloc(META_EXT_ENTITY_AREA));
  if (!work) return META_OUTOFMEMORY;
  SpfOut out;
  out.buf = buffer;
  out.size = size;
  out.pos = 0;
  out.stopped = false;
  out.work = work;
  nrtOutStr(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SystemProfile");
  spfAttrEsc(out, "xmlns", kSpfNamespace);
  SPF_FIELD(out, "createdAt", *profile, createdAt);
  spfAttrEsc(out, "version", "2.00");
  nrtOutStr(out, ">\n");
  if (profile->device) spfSerializeDevice(out, *profile->device);
  spfLine(out, 1, "<RecInhibit");
  spfAttrEsc(out, "value", spfTableText(MetaBool2Str, 3, profile->recInhibit));
  // The factor is written only in state 2; in the other states it is ignored.
  if (profile->recInhibit == 2) spfSerializeFactor(out, profile->factor);
  nrtOutStr(out, "/>\n");
  if (profile->formats) spfSerializeDeviceSupportedFormat(out, profile->formats);
  if (profile->items) {
    spfLine(out, 1, "<MenuSetting>\n");
    for (const _SpfItem* item = profile->items; item; item = item->next) spfSerializeItem(out, *item);
    spfLine(out, 1, "</MenuSetting>\n");
  }
  const int32_t refs = profile->references ? metaLLGetSize(profile->references) : 0;
  for (int32_t i = 0; i < refs; ++i) {
    // A null entry is passed over without ending the loop.
    if (const auto* r = static_cast<const _SpfRelatedTo*>(metaLLGet(profile->references, i))) {
      spfSerializeReference(out, *r);
    }
  }
  nrtOutStr(out, "</SystemProfile>\n");
  xmlMemFree(work);
  // Tested first because an overlong value also sets stopped and would otherwise be logged as the
  // end of the buffer.
  if (out.overlong != 0) {
    _metacErrWriteLog("error", kSpfPieceValue, out.overlong, 0, "spf_serializer", __LINE__);
    return META_OUTOFMEMORY;
  }
  // Leaves room in an int for the length plus the terminator.
  if (out.stopped || out.pos > INT_MAX - 1) {
    _metacErrWriteLog("error", kSpfPieceBuffer, static_cast<unsigned long>(out.pos), 0, "spf_serializer", __LINE__);
    return META_OUTOFMEMORY;
  }
  if (buffer) buffer[out.pos] = '\0';
  *length = static_cast<int>(out.pos);
  return META_OK;
}
