// Writer of the non-real-time metadata document (M01.XML).
#include <climits>
#include <cstring>

#include "metalib/meta_textutil.h"
#include "metalib/xml_memutils.h"
#include "metaxml/meta_namespace.h"
#include "nrt/nrt_720p.h"
#include "nrt/nrt_serializer.h"
#include "nrt_cdl_internal.h"
#include "nrt_srlz_util.h"

namespace {

constexpr uint32_t kWhereTypeWhere = NRT_CHG_WHERE;

// At these two rates the record counts frames in pairs while the document counts single frames, so
// counts are doubled on output.
bool pairedFps(_MetaFps fps) { return fps == META_FPS_50_P || fps == META_FPS_59_94_P; }

// A change table is converted only when it is also marked as stored in pairs; otherwise its counts
// are written as they are.
bool pairMode(_MetaFps fps, _MetaBool stored_form) { return pairedFps(fps) && stored_form == META_BOOL_TRUE; }

bool allBytes(const unsigned char *bytes, size_t count, unsigned char value) {
  for (size_t i = 0; i < count; ++i) {
    if (bytes[i] != value) return false;
  }
  return true;
}

// Carried by reference through all the writers, so that the output position and the stopped flag
// in out build up over the whole document. fps decides on pair doubling, version on which elements
// and attributes may appear.
struct Writer {
  NrtOut out;
  _MetaFps fps;
  int32_t version;
};

void line(Writer &w, int32_t level, const char *text) {
  nrtOutTabs(w.out, level);
  nrtOutStr(w.out, text);
  nrtOutPut(w.out, "\n", 1);
}

// Leaves the start tag unfinished so that attributes can follow. The caller must end it with
// closeEmpty or with a closing bracket of its own, and name is written without escaping.
void open(Writer &w, int32_t level, const char *name) {
  nrtOutTabs(w.out, level);
  nrtOutPut(w.out, "<", 1);
  nrtOutStr(w.out, name);
}

void closeEmpty(Writer &w) { nrtOutPut(w.out, "/>\n", 3); }

void Out_Date(Writer &w, const char *name, const _MetaDateTime &date) {
  open(w, 1, name);
  nrtOutAttrEsc(w.out, "value", date.value);
  closeEmpty(w);
}

// Frame count attribute, doubled in frame-pair mode.
void frameCount(Writer &w, uint32_t count, bool paired) { nrtOutAttrU32(w.out, "frameCount", paired ? 2 * count : count); }

// In pair mode one stored frame stands for two written ones. Entries at 0, 50 and a closing one at
// 99 become 0, 100 and 199: the closing entry moves to the second frame of its pair, and its time
// code moves on by one frame to match. A table whose last entry is at frame 0 is written as two
// entries, 0 and 1.
void Out_LtcChgTable(Writer &w, const _NrtLtcChgTable &table) {
  open(w, 1, "LtcChangeTable");
  nrtOutAttrU32(w.out, "tcFps", table.tcfps);
  if (table.half_step == META_BOOL_TRUE) nrtOutAttrEsc(w.out, "halfStep", "true");
  nrtOutPut(w.out, ">\n", 2);
  const bool paired = pairMode(w.fps, table.pair_codable);
  for (const _NrtLtcChange *entry = table.ltc; entry; entry = entry->next) {
    uint32_t count = entry->frameCount;
    uint32_t tc = entry->tc;
    int32_t status = entry->status;
    const bool last = entry->next == nullptr;
    if (paired) {
      if (!last) {
        count *= 2;
      } else if (count != 0) {
        count = 2 * count + 1;
        tc = meta720pGetAftLtc(tc, static_cast<int32_t>(table.tcfps));
      } else {
        // One pair is two frames, so frame 0 counts on from here and the closing status goes to
        // the extra entry at frame 1 below.
        status = NRT_TIME_INCREMENT;
      }
    }
    open(w, 2, "LtcChange");
    nrtOutAttrU32(w.out, "frameCount", count);
    // Most significant byte first, whatever the byte order of the machine.
    unsigned char word[4] = {static_cast<unsigned char>(tc >> 24), static_cast<unsigned char>(tc >> 16),
                             static_cast<unsigned char>(tc >> 8), static_cast<unsigned char>(tc)};
    nrtOutAttrHex(w.out, "value", word, 4);
    nrtOutAttrEsc(w.out, "status", nrtTableText(NrtTimeStatus2Str, 7, status));
    closeEmpty(w);
    if (paired && last && entry->frameCount == 0) {
      // Starts from the stored time code, which is the first frame of the pair, and takes the one
      // after it.
      const uint32_t after = meta720pGetAftLtc(entry->tc, static_cast<int32_t>(table.tcfps));
      unsigned char next[4] = {static_cast<unsigned char>(after >> 24), static_cast<unsigned char>(after >> 16),
                               static_cast<unsigned char>(after >> 8), static_cast<unsigned char>(after)};
      open(w, 2, "LtcChange");
      nrtOutAttrU32(w.out, "frameCount", 1);
      nrtOutAttrHex(w.out, "value", next, 4);
      nrtOutAttrEsc(w.out, "status", NrtTimeStatus2Str[NRT_TIME_END]);
      closeEmpty(w);
    }
  }
  line(w, 1, "</LtcChangeTable>");
}

// One change entry: frameCount, value unless empty or status "none", status.
void changeLine(Writer &w, const char *name, uint32_t count, const unsigned char *value, size_t size, bool empty,
                int32_t status, const char *status_text) {
  open(w, 2, name);
  nrtOutAttrU32(w.out, "frameCount", count);
  if (!empty && status != NRT_TRIGGER_NONE) nrtOutAttrHex(w.out, "value", value, size);
  nrtOutAttrEsc(w.out, "status", status_text);
  closeEmpty(w);
}

// Counts are simply doubled in pair mode, with no special last entry as in the LTC table. A value
// is taken as empty when the first 16 of its 32 bytes are 0xFF.
void Out_BasicChgTable(Writer &w, const _NrtChgTable &table) {
  line(w, 1, "<BodyUmidBasicChangeTable>");
  const bool paired = pairMode(w.fps, table.pair_codable);
  for (auto *e = static_cast<const _NrtBasicChange *>(table.change); e; e = e->next) {
    changeLine(w, "BodyUmidBasicChange", paired ? 2 * e->frameCount : e->frameCount, e->value, 32,
               allBytes(e->value, 16, 0xFF), e->status, nrtTableText(NrtTriggerStatus2Str, 4, e->status));
  }
  line(w, 1, "</BodyUmidBasicChangeTable>");
}

// Follows the LTC table in pair mode, except that a last entry moves to the second frame of its
// pair only when it is a closing one. A last entry at 99 becomes 199 with NRT_WHEN_END and 198
// with another status.
void Out_WhenChgTable(Writer &w, const _NrtChgTable &table) {
  line(w, 1, "<BodyUmidWhenChangeTable>");
  const bool paired = pairMode(w.fps, table.pair_codable);
  for (auto *e = static_cast<const _NrtWhenChange *>(table.change); e; e = e->next) {
    uint32_t count = e->frameCount;
    int32_t status = e->status;
    const bool last = e->next == nullptr;
    if (paired) {
      if (!last) {
        count *= 2;
      } else if (count == 0) {
        // A last entry at frame 0 is written as an increment, and a closing entry for the second
        // frame follows after it.
        status = NRT_WHEN_INCREMENT;
      } else {
        count = status == NRT_WHEN_END ? 2 * count + 1 : 2 * count;
      }
    }
    // The first four of the eight bytes decide whether there is a value to write.
    const bool empty = allBytes(e->value, 4, 0xFF);
    changeLine(w, "BodyUmidWhenChange", count, e->value, 8, empty, status, nrtTableText(NrtWhenStatus2Str, 9, status));
    if (paired && last && e->frameCount == 0) {
      changeLine(w, "BodyUmidWhenChange", 1, e->value, 8, empty, NRT_WHEN_END, NrtWhenStatus2Str[NRT_WHEN_END]);
    }
  }
  line(w, 1, "</BodyUmidWhenChangeTable>");
}

// Start ("<BodyUmid") or end ("</BodyUmid") line of a Where or Who table.
void Out_WreWhoStartEnd(Writer &w, const char *text, const _NrtChgTable &table) {
  nrtOutTabs(w.out, 1);
  nrtOutStr(w.out, text);
  nrtOutStr(w.out, static_cast<uint32_t>(table.type) == kWhereTypeWhere ? "Where" : "Who");
  nrtOutStr(w.out, "ChangeTable>\n");
}

// Serves both kinds of table, told apart by type alone: anything but NRT_CHG_WHERE is written as
// Who. The first 6 of the 12 value bytes decide whether the value is empty.
void Out_WreWhoChgTable(Writer &w, const _NrtChgTable &table) {
  const bool where = static_cast<uint32_t>(table.type) == kWhereTypeWhere;
  Out_WreWhoStartEnd(w, "<BodyUmid", table);
  const bool paired = pairMode(w.fps, table.pair_codable);
  for (auto *e = static_cast<const _NrtWreWhoChange *>(table.change); e; e = e->next) {
    changeLine(w, where ? "BodyUmidWhereChange" : "BodyUmidWhoChange", paired ? 2 * e->frameCount : e->frameCount,
               e->value, 12, allBytes(e->value, 6, 0xFF), e->status, nrtTableText(NrtTriggerStatus2Str, 4, e->status));
  }
  Out_WreWhoStartEnd(w, "</BodyUmid", table);
}

void Out_KlvChgTable(Writer &w, const _NrtChgTable &table) {
  line(w, 1, "<KlvPacketTable>");
  const bool paired = pairMode(w.fps, table.pair_codable);
  for (auto *e = static_cast<const _NrtKlvChange *>(table.change); e; e = e->next) {
    open(w, 2, "KlvPacket");
    frameCount(w, e->frameCount, paired);
    // An entry that ends the packets has no key or length to show, so it carries only its frame
    // and status.
    if (e->status != NRT_KLV_NONE) {
      nrtOutAttrHex(w.out, "key", e->key, 16);
      uint32_t field = 0;
      // The length is read from the data itself, so it is capped at the most len_val may hold
      // before that many bytes are written as hex. Without a len_val the total is 0 and the
      // attribute is left out.
      uint64_t total = e->len_val ? nrtGetKlvLength(e->len_val, NRT_KLV_LEN_VAL_MAX, &field) : 0;
      if (total > NRT_KLV_LEN_VAL_MAX) total = NRT_KLV_LEN_VAL_MAX;
      if (total > 0) nrtOutAttrHex(w.out, "lengthValue", e->len_val, static_cast<size_t>(total));
    }
    nrtOutAttrEsc(w.out, "status", nrtTableText(NrtKlvStatus2Str, 5, e->status));
    closeEmpty(w);
  }
  line(w, 1, "</KlvPacketTable>");
}

// Older versions get a reduced form: below 200 only the first port is written, without channel
// count, track or angle, and variable rates are left out. The caller has already checked that
// there is at least one port.
void Out_Video(Writer &w, _NrtVideoFormat &video) {
  const bool v200 = w.version >= 200;
  const int32_t ports = video.rec_port.size;
  open(w, 1, "VideoFormat");
  if (ports >= 2 && v200) nrtOutAttrI32(w.out, "numOfChannel", ports);
  nrtOutPut(w.out, ">\n", 2);
  for (int32_t i = 0; i < (v200 ? ports : 1); ++i) {
    auto *port = static_cast<_NrtVideoRecPort *>(metaLLGet(&video.rec_port, i));
    // Port values below 2 are not written, so the number of VideoRecPort lines can be smaller than
    // numOfChannel.
    if (!port || port->port < 2) continue;
    open(w, 2, "VideoRecPort");
    nrtOutAttrEsc(w.out, "port", nrtTableText(MetaVideoPort2Str, 12, port->port));
    if (v200 && ports >= 2 && port->track_dst >= 2) {
      nrtOutAttrEsc(w.out, "trackDst", nrtTableText(MetaCast2Str, 14, port->track_dst));
    }
    if (v200 && port->angle[0]) {
      // The extra zero byte terminates an angle that fills its whole field.
      char angle[sizeof port->angle + 1] = {};
      std::memcpy(angle, port->angle, sizeof port->angle);
      nrtOutAttrEsc(w.out, "angle", angle);
    }
    closeEmpty(w);
  }
  const _NrtVideoFrame &frame = video.frame;
  open(w, 2, "VideoFrame");
  nrtOutAttrEsc(w.out, "videoCodec", nrtTableText(MetaVideoCodec2Str, 71, frame.codec));
  if (const _NrtCaptureFps *capture = frame.capture_fps) {
    if (capture->kind == NRT_CAPTURE_FPS_VARIABLE) {
      if (v200) nrtOutAttrEsc(w.out, "captureFps", "variable");
    } else {
      // Sized for the scan letter and a terminator after it. The value is cut one byte short of
      // its field, so the letter always fits: 59.94 with scan 2 becomes 59.94p.
      char text[sizeof capture->value + 2] = {};
      std::memcpy(text, capture->value, sizeof capture->value);
      text[sizeof capture->value - 1] = '\0';
      const size_t length = std::strlen(text);
      if (capture->scan == 1) text[length] = 'i';
      if (capture->scan == 2) text[length] = 'p';
      nrtOutAttrEsc(w.out, "captureFps", text);
    }
  }
  // A variable rate before version 200 matches neither branch and is left out, as is a text longer
  // than 54 characters.
  if (frame.rec_fps_kind == 2 && v200) {
    nrtOutAttrEsc(w.out, "recFps", "variable");
  } else if (frame.rec_fps_kind == 1 && frame.rec_fps && std::strlen(frame.rec_fps) <= 54) {
    nrtOutAttrEsc(w.out, "recFps", frame.rec_fps);
  }
  nrtOutAttrEsc(w.out, "formatFps", nrtTableText(MetaFps2Str, 13, frame.format_fps));
  closeEmpty(w);
  if (const _NrtVideoLayout *layout = video.layout) {
    // From version 200 any size other than zero is written. Before that the size must lie within 1
    // to 2048 pixels and 480 to 1080 lines, so 1920 by 1080 appears in both forms and 3840 by 2160
    // only from version 200.
    const bool shown = v200 ? layout->pixel != 0 && layout->numOfVerticalLine != 0
                            : layout->pixel >= 1 && layout->pixel <= 2048 && layout->numOfVerticalLine >= 480 &&
                                  layout->numOfVerticalLine <= 1080;
    if (shown) {
      open(w, 2, "VideoLayout");
      nrtOutAttrI32(w.out, "pixel", layout->pixel);
      nrtOutAttrI32(w.out, "numOfVerticalLine", layout->numOfVerticalLine);
      if (layout->aspect_ratio != 0 && (v200 || layout->aspect_ratio < 5)) {
        nrtOutAttrEsc(w.out, "aspectRatio", nrtTableText(MetaAspectRatio2Str, 7, layout->aspect_ratio));
      }
      if (w.version >= 140 && layout->pixelAspect) nrtOutAttrEsc(w.out, "pixelAspect", layout->pixelAspect);
      if (v200 && layout->flip != 0) nrtOutAttrEsc(w.out, "flip", nrtTableText(NrtFlip2Str, 5, layout->flip));
      const _NrtPdSetting *pd = layout->pd_setting;
      // A setting without a phase is left out. That includes one whose phase partialVideo has
      // blanked. Only with a setting does VideoLayout need a separate end tag.
      if (pd && pd->pd_kind != 0 && pd->a_frame_phase[0]) {
        char phase[sizeof pd->a_frame_phase + 1] = {};
        std::memcpy(phase, pd->a_frame_phase, sizeof pd->a_frame_phase);
        nrtOutPut(w.out, ">\n", 2);
        open(w, 3, "PullDownSetting");
        nrtOutAttrEsc(w.out, "pullDownKind", nrtTableText(NrtPdKind2Str, 7, pd->pd_kind));
        nrtOutAttrEsc(w.out, "aFramePhase", phase);
        closeEmpty(w);
        line(w, 2, "</VideoLayout>");
      } else {
        closeEmpty(w);
      }
    }
  }
  line(w, 1, "</VideoFormat>");
}

void Out_Audio(Writer &w, const _NrtAudioFormat &audio) {
  open(w, 1, "AudioFormat");
  nrtOutAttrU32(w.out, "numOfChannel", audio.num_achannel);
  nrtOutPut(w.out, ">\n", 2);
  // numOfChannel shows the stored number, but the lines below stop at NRT_AUDIO_PORT_MAX, the
  // limit set for the port array.
  const uint32_t count = audio.num_achannel < NRT_AUDIO_PORT_MAX ? audio.num_achannel : NRT_AUDIO_PORT_MAX;
  for (uint32_t i = 0; i < count; ++i) {
    const _NrtAudioPort &port = audio.port[i];
    open(w, 2, "AudioRecPort");
    nrtOutAttrEsc(w.out, "port", nrtTableText(MetaAudioPort2Str, 12, port.rec_port));
    nrtOutAttrEsc(w.out, "audioCodec", nrtTableText(MetaAudioCodec2Str, 7, port.codec));
    nrtOutAttrEsc(w.out, "trackDst", nrtTableText(MetaCast2Str, 14, port.trackDst));
    // The range check matters here because the table is indexed directly and not through
    // nrtTableText.
    if (w.version >= 200 && port.sampling_rate >= 1 && port.sampling_rate <= 3) {
      nrtOutAttrEsc(w.out, "samplingRate", MetaAuSamplingRate2Str[port.sampling_rate]);
    }
    closeEmpty(w);
  }
  line(w, 1, "</AudioFormat>");
}

// Writes one empty tag per element of the list; a null list writes nothing, which is why the
// callers need not test it first.
void writeElements(Writer &w, int32_t level, const char *name, const _NrtElement *element) {
  for (; element; element = element->next) {
    open(w, level, name);
    nrtOutAttrEsc(w.out, "hardware", element->hardware);
    nrtOutAttrEsc(w.out, "software", element->software);
    closeEmpty(w);
  }
}

// The layout is written in every case, the lens text only when it is not empty, and the CamDevice
// wrapper only when it would have content.
void Out_TamoCamera(Writer &w, const _NrtCamera &camera) {
  line(w, 1, "<tamo:Camera>");
  open(w, 2, "tamo:CameraLayout");
  nrtOutAttrI32(w.out, "pixel", camera.layout.pixel);
  nrtOutAttrI32(w.out, "numOfVerticalLine", camera.layout.numOfVerticalLine);
  nrtOutAttrEsc(w.out, "ImageRev", camera.layout.image_rev == META_BOOL_TRUE ? "true" : "false");
  nrtOutAttrI32(w.out, "blackSetUpLevel", camera.layout.blackSetUpLevel);
  closeEmpty(w);
  if (camera.lenz[0]) {
    char lenz[sizeof camera.lenz + 1] = {};
    std::memcpy(lenz, camera.lenz, sizeof camera.lenz);
    open(w, 2, "tamo:Lenz");
    nrtOutAttrEsc(w.out, "value", lenz);
    closeEmpty(w);
  }
  if (camera.element) {
    line(w, 2, "<tamo:CamDevice>");
    writeElements(w, 3, "tamo:CamElement", camera.element);
    line(w, 2, "</tamo:CamDevice>");
  }
  line(w, 1, "</tamo:Camera>");
}

// Texts of the fixed fields are terminated by their readers; a full field is cut at its size.
struct Field {
  char text[130];
  template <size_t N>
  explicit Field(const char (&field)[N]) {
    // Checked at compile time, so a record field grown to 130 bytes or more stops the build
    // instead of overrunning text.
    static_assert(N < sizeof text, "field too wide");
    std::memcpy(text, field, N);
    text[N] = '\0';
  }
};

void Out_Device(Writer &w, const _NrtDevice &device) {
  open(w, 1, "Device");
  nrtOutAttrEsc(w.out, "manufacturer", Field(device.manufacturer).text);
  nrtOutAttrEsc(w.out, "modelName", Field(device.name).text);
  nrtOutAttrEsc(w.out, "serialNo", Field(device.serialno).text);
  nrtOutPut(w.out, ">\n", 2);
  writeElements(w, 2, "Element", device.element);
  line(w, 1, "</Device>");
}

// Camera and, from version 200, Lens.
void cameraOrLens(Writer &w, const char *name, const _NrtDevice &device) {
  // Without a manufacturer the serial number is left out too, even when one is stored. Out_Device,
  // by contrast, writes all three attributes every time.
  const bool maker = device.manufacturer[0] != '\0';
  open(w, 1, name);
  if (maker) nrtOutAttrEsc(w.out, "manufacturer", Field(device.manufacturer).text);
  nrtOutAttrEsc(w.out, "modelName", Field(device.name).text);
  if (maker) nrtOutAttrEsc(w.out, "serialNo", Field(device.serialno).text);
  nrtOutPut(w.out, ">\n", 2);
  writeElements(w, 2, "Element", device.element);
  nrtOutTabs(w.out, 1);
  nrtOutStr(w.out, "</");
  nrtOutStr(w.out, name);
  nrtOutPut(w.out, ">\n", 2);
}

void Out_Camera(Writer &w, const _NrtDevice &camera) { cameraOrLens(w, "Camera", camera); }

// Before version 200 a Lens names its model only.
void Out_Lens(Writer &w, const _NrtDevice &lens) {
  if (w.version >= 200) {
    cameraOrLens(w, "Lens", lens);
    return;
  }
  open(w, 1, "Lens");
  nrtOutAttrEsc(w.out, "modelName", Field(lens.name).text);
  closeEmpty(w);
}

// No line break follows the start tag unless there is an alias, so a title without one stays on a
// single line with nothing between its tags. usAscii is written even when it is empty.
void Out_Title(Writer &w, const _NrtTitle &title) {
  open(w, 1, "Title");
  nrtOutAttrEsc(w.out, "usAscii", Field(title.usascii).text);
  nrtOutPut(w.out, ">", 1);
  if (title.alias.lang[0]) {
    nrtOutPut(w.out, "\n", 1);
    open(w, 2, "lib:Alias");
    if (title.alias.lang_type[0]) nrtOutAttrEsc(w.out, "xml:lang", Field(title.alias.lang_type).text);
    nrtOutPut(w.out, ">", 1);
    nrtOutEsc(w.out, Field(title.alias.lang).text);
    nrtOutStr(w.out, "</lib:Alias>\n");
    nrtOutTabs(w.out, 1);
  }
  nrtOutStr(w.out, "</Title>\n");
}

// Packages come first, then the groups with their items. Empty slots of a list are skipped, and a
// package without a file name loses just that attribute.
void Out_AcquisitionRecord(Writer &w, _NrtAcquisitionRecord &record) {
  line(w, 1, "<AcquisitionRecord>");
  for (int32_t i = 0; i < record.package.size; ++i) {
    auto *package = static_cast<_NrtPackage *>(metaLLGet(&record.package, i));
    if (!package) continue;
    open(w, 2, "Package");
    nrtOutAttrEsc(w.out, "type", Field(package->type).text);
    if (package->file[0]) nrtOutAttrEsc(w.out, "file", Field(package->file).text);
    nrtOutAttrEsc(w.out, "name", Field(package->name).text);
    closeEmpty(w);
  }
  for (int32_t i = 0; i < record.group.size; ++i) {
    auto *group = static_cast<_NrtGroup *>(metaLLGet(&record.group, i));
    if (!group) continue;
    open(w, 2, "Group");
    nrtOutAttrEsc(w.out, "name", Field(group->name).text);
    nrtOutPut(w.out, ">\n", 2);
    for (int32_t k = 0; k < group->item.size; ++k) {
      auto *item = static_cast<_NrtItem *>(metaLLGet(&group->item, k));
      if (!item) continue;
      open(w, 3, "Item");
      nrtOutAttrEsc(w.out, "name", Field(item->name).text);
      nrtOutAttrEsc(w.out, "value", Field(item->value).text);
      closeEmpty(w);
    }
    line(w, 2, "</Group>");
  }
  line(w, 1, "</AcquisitionRecord>");
}

void Out_RelevantFiles(Writer &w, _NrtRelevantFiles &files) {
  line(w, 1, "<RelevantFiles>");
  for (int32_t i = 0; i < files.size; ++i) {
    auto *related = static_cast<_NrtRelatedTo *>(metaLLGet(&files, i));
    // An entry that names neither a umid nor a file refers to nothing and is skipped. A umid
    // counts as present when its first byte is not zero.
    if (!related || (related->umid[0] == 0 && related->file[0] == '\0')) continue;
    open(w, 2, "RelatedTo");
    if (related->umid[0] != 0) nrtOutAttrHex(w.out, "umid", related->umid, 32);
    if (related->file[0]) nrtOutAttrEsc(w.out, "file", Field(related->file).text);
    if (related->rel[0]) nrtOutAttrEsc(w.out, "rel", Field(related->rel).text);
    closeEmpty(w);
  }
  line(w, 1, "</RelevantFiles>");
}

// Writes the colour corrections of kind NRT_EXT_KIND_ASC_CDL and passes over other kinds. An entry
// of that kind without a collection is a failure, which makes NrtMetaSerialize give up the
// document.
int32_t Out_ExtendedContents(Writer &w, _NrtExtendedContents &contents) {
  line(w, 1, "<ExtendedContents>");
  for (int32_t i = 0; i < contents.size; ++i) {
    auto *entry = static_cast<_NrtExtXml *>(metaLLGet(&contents, i));
    if (!entry || entry->kind != NRT_EXT_KIND_ASC_CDL) continue;
    if (!entry->collection) return META_FAIL;
    const Field prefix(entry->prefix);
    NrtOut &out = w.out;
    // nrtCdlWrite puts its text straight into the buffer behind what is already there. Once the
    // buffer is missing, full or stopped, it gets a null buffer of size 0 and only its length is
    // used.
    const bool room = out.buf && !out.stopped && out.size - out.pos > 0;
    const int32_t length = nrtCdlWrite(entry->collection, room ? out.buf + out.pos : nullptr,
                                       room ? static_cast<int32_t>(out.size - out.pos) : 0, 2, false, prefix.text,
                                       out.work);
    if (length < 0) return length;
    // Equality counts as full, because the terminator of the whole text still needs a byte.
    if (room && out.pos + length >= out.size) out.stopped = true;
    // Moves on even when nothing was stored, so that a run without a buffer ends with the full
    // length.
    out.pos += length;
  }
  line(w, 1, "</ExtendedContents>");
  return META_OK;
}

}  // namespace

// The whole document: its length, or -1 when it does not fit (buf then holds an empty text) or
// no work area is left; a failure of the colour-correction writer is passed on.
static int32_t NrtMetaSerialize(_NrtMeta *nrt, char *buf, int32_t size, _MetaFps fps, int32_t nrt_ver,
                                int32_t lib_ver) {
  // Shared scratch area for the text helpers and the colour-correction writer. It is released near
  // the end, so a return added in between would have to free it as well.
  auto *work = static_cast<char *>(xmlMemAlloc(META_EXT_ENTITY_AREA));
  if (!work) return -1;
  Writer w{{buf, size, 0, false, work}, fps, nrt_ver};
  const bool v200 = nrt_ver >= 200;
  const char *nrt_suffix = metaGetNamespaceVersion(nrt_ver, 0, 200);
  const char *lib_suffix = metaGetNamespaceVersion(lib_ver, 0, 200);
  int32_t result = META_OK;

  nrtOutStr(w.out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<NonRealTimeMeta xmlns=\"");
  nrtOutStr(w.out, metaGetNameSpaceUri(META_NS_NRT));
  nrtOutStr(w.out, nrt_suffix);
  nrtOutStr(w.out, "\" xmlns:tamo=\"");
  nrtOutStr(w.out, metaGetNameSpaceUri(META_NS_NRT_EXT));
  nrtOutStr(w.out, "\" xmlns:lib=\"");
  nrtOutStr(w.out, metaGetNameSpaceUri(META_NS_LIB));
  nrtOutStr(w.out, lib_suffix);
  nrtOutStr(w.out, "\" lastUpdate=\"");
  nrtOutEsc(w.out, Field(nrt->nrt_last_update.value).text);
  nrtOutStr(w.out, "\">\n");

  open(w, 1, "TargetMaterial");
  nrtOutAttrHex(w.out, "umidRef", nrt->target_material.umidRef, 32);
  if (nrt->target_material.status >= 2) {
    nrtOutAttrEsc(w.out, "status", nrtTableText(NrtMStatus2Str, 5, nrt->target_material.status));
  }
  closeEmpty(w);

  open(w, 1, "Duration");
  // Depends on the frame rate alone and not on a pair_codable flag as the tables do. KeyFrame
  // below follows the same rule.
  nrtOutAttrU32(w.out, "value", pairedFps(fps) ? 2 * nrt->duration : nrt->duration);
  closeEmpty(w);

  Out_LtcChgTable(w, nrt->ltc_table);
  Out_Date(w, "CreationDate", nrt->creation_date);
  if (nrt->last_update && nrt->last_update->value[0]) Out_Date(w, "LastUpdate", *nrt->last_update);
  if (nrt->ubit) {
    open(w, 1, "TypicalUbit");
    nrtOutAttrHex(w.out, "value", nrt->ubit->value, 8);
    closeEmpty(w);
  }
  if (nrt->keyframe) {
    open(w, 1, "KeyFrame");
    frameCount(w, *nrt->keyframe, pairedFps(fps));
    closeEmpty(w);
  }
  if (nrt->umid_basic) Out_BasicChgTable(w, *nrt->umid_basic);
  if (nrt->umid_when) Out_WhenChgTable(w, *nrt->umid_when);
  if (nrt->umid_where) Out_WreWhoChgTable(w, *nrt->umid_where);
  if (nrt->umid_who) Out_WreWhoChgTable(w, *nrt->umid_who);
  if (nrt->klv_pack) Out_KlvChgTable(w, *nrt->klv_pack);
  if (_NrtVideoFormat *video = nrt->video) {
    // Before version 200 a clip qualifies only with a codec from 1 to 30 and a format rate from 2
    // to 9; otherwise VideoFormat is left out altogether. A clip without a port has none in either
    // form.
    const bool old_form = video->frame.codec >= 1 && video->frame.codec <= 30 && video->frame.format_fps >= 2 &&
                          video->frame.format_fps <= 9;
    if (video->rec_port.size >= 1 && (v200 || old_form)) Out_Video(w, *video);
  }
  if (nrt->audio) Out_Audio(w, *nrt->audio);
  // Before version 200 a sub stream is written for codec 67 only.
  if (nrt->sub && (v200 || nrt->sub->codec == 67)) {
    open(w, 1, "SubStream");
    nrtOutAttrEsc(w.out, "codec", nrtTableText(MetaVideoCodec2Str, 71, nrt->sub->codec));
    closeEmpty(w);
  }
  if (nrt->tamo_camera) Out_TamoCamera(w, *nrt->tamo_camera);
  if (nrt->device) Out_Device(w, *nrt->device);
  if (nrt->camera && v200) Out_Camera(w, *nrt->camera);
  if (nrt->lens) Out_Lens(w, *nrt->lens);
  if (nrt->creator && nrt->creator[0]) {
    open(w, 1, "Creator");
    nrtOutAttrEsc(w.out, "name", nrt->creator);
    closeEmpty(w);
  }
  if (nrt->title && (nrt->title->alias.lang[0] || nrt->title->usascii[0])) Out_Title(w, *nrt->title);
  if (nrt->desc) {
    // Written without open, because the text follows the start tag directly and a line break there
    // would become part of the description.
    nrtOutStr(w.out, "\t<Description>");
    nrtOutEsc(w.out, nrt->desc);
    nrtOutStr(w.out, "</Description>\n");
  }
  if (nrt->gps_path) {
    open(w, 1, "tamo:Gps");
    nrtOutAttrEsc(w.out, "ref", nrt->gps_path);
    closeEmpty(w);
  }
  // A speed ramp has no place in a document before version 200, so the whole element is left out
  // there.
  if (nrt->r_mode && (v200 || nrt->r_mode->type != NRT_REC_MODE_SPEED_RAMP)) {
    open(w, 1, "RecordingMode");
    nrtOutAttrEsc(w.out, "type", nrtTableText(_NrtRecModeType2Str, 6, nrt->r_mode->type));
    nrtOutAttrEsc(w.out, "cacheRec", nrtTableText(MetaBool2Str, 3, nrt->r_mode->cache_rec));
    closeEmpty(w);
  }
  // Everything in this block needs version 140, and some parts ask for 200 on top. A version of
  // 150 therefore writes the acquisition record but not the original material.
  if (nrt_ver >= 140) {
    if (nrt->acquisition_record) Out_AcquisitionRecord(w, *nrt->acquisition_record);
    if (nrt->stereoscopic3d) {
      open(w, 1, "Stereoscopic3D");
      nrtOutAttrEsc(w.out, "eye", Field(nrt->stereoscopic3d->eye).text);
      if (nrt->stereoscopic3d->pairWith[0] != 0) {
        nrtOutAttrHex(w.out, "pairWith", nrt->stereoscopic3d->pairWith, 32);
      }
      closeEmpty(w);
    }
    if (nrt->original_material && v200) {
      open(w, 1, "OriginalMaterial");
      nrtOutAttrHex(w.out, "umidRef", nrt->original_material->umidRef, 32);
      // Left out when 0, so a missing attribute stands for the beginning of the material.
      if (nrt->original_material->clipBegin) nrtOutAttrU32(w.out, "clipBegin", nrt->original_material->clipBegin);
      closeEmpty(w);
    }
    if (nrt->relevant_files && v200 && nrt->relevant_files->size > 0) Out_RelevantFiles(w, *nrt->relevant_files);
    if (nrt->planning_metadata_ref) {
      open(w, 1, "PlanningMetadataRef");
      nrtOutAttrEsc(w.out, "file", Field(nrt->planning_metadata_ref->file).text);
      nrtOutAttrEsc(w.out, "assignId", Field(nrt->planning_metadata_ref->assignId).text);
      closeEmpty(w);
    }
    if (_NrtUserDescMeta *meta = nrt->user_desc_meta) {
      line(w, 1, "<UserDescriptiveMetadata>");
      for (int32_t i = 0; i < meta->size; ++i) {
        auto *entry = static_cast<_NrtUDMeta *>(metaLLGet(meta, i));
        if (!entry) continue;
        open(w, 2, "Meta");
        nrtOutAttrEsc(w.out, "name", Field(entry->name).text);
        nrtOutAttrEsc(w.out, "content", Field(entry->content).text);
        closeEmpty(w);
      }
      line(w, 1, "</UserDescriptiveMetadata>");
    }
    if (nrt->ext_contents && v200) result = Out_ExtendedContents(w, *nrt->ext_contents);
  }
  // After a failure the end tag is pointless, since the text is discarded.
  if (result == META_OK) nrtOutStr(w.out, "</NonRealTimeMeta>\n");
  // Freed before the first return below, so each outcome releases it.
  xmlMemFree(work);
  if (result != META_OK) return result;
  // Keeps the length, with a terminator added, within the 32-bit result.
  if (w.out.pos > INT32_MAX - 1) return -1;
  // The terminator needs a byte of its own: a document of 100 characters is refused with a size of
  // 100 and accepted with 101.
  if (buf && (w.out.stopped || w.out.pos >= size)) {
    if (size > 0) buf[0] = '\0';
    return -1;
  }
  return static_cast<int32_t>(w.out.pos);
}

extern "C" {

// Passing INT_MAX for a version takes the number stored in the record. To size a buffer, call with
// a null buf first and then with at least out_len + 1 bytes, as out_len does not count the
// terminator. out_len is left untouched on failure.
int32_t nrtSrlzNrtMetaWithVersion(char *buf, int32_t size, _NrtMeta *nrt, int32_t *out_len, _MetaFps fps,
                                  int32_t nrt_ver, int32_t lib_ver) {
  if (size < 0 || !nrt || !out_len) return META_INVALIDARG;
  const int32_t nrt_written = nrt_ver == INT_MAX ? nrt->version : nrt_ver;
  const int32_t lib_written = lib_ver == INT_MAX ? nrt->lib_version : lib_ver;
  const int32_t length = NrtMetaSerialize(nrt, buf, size, fps, nrt_written, lib_written);
  // Each of these failures, including one from the colour-correction writer, reaches the caller as
  // META_OUTOFMEMORY, with an empty text in the buffer.
  if (length < 1) {
    if (buf && size > 0) buf[0] = '\0';
    return META_OUTOFMEMORY;
  }
  if (buf) {
    buf[length] = '\0';
    // The record takes over the version it was written with, but not on a run that only measures
    // the length, nor when its own version was used. lib_version is never updated here.
    if (nrt_ver != INT_MAX) nrt->version = nrt_ver;
  }
  *out_len = length;
  return META_OK;
}

// Writes with NRT_LIB_VERSION for both numbers, so the versions stored in the record have no say
// in which elements appear.
int32_t nrtSrlzNrtMeta(char *buf, int32_t size, _NrtMeta *nrt, int32_t *out_len, _MetaFps fps) {
  return nrtSrlzNrtMetaWithVersion(buf, size, nrt, out_len, fps, NRT_LIB_VERSION, NRT_LIB_VERSION);
}

}  // extern "C"
