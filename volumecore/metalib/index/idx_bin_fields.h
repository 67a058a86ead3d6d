// Field maps of the binary index records, shared by the image writer and reader: each map names
// every member with its offset in the record, and runs over a record writer or reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "idx/idx_model.h"

namespace idxbin {

// Maps the members of the binary index records to fixed offsets, once for both directions. A map
// hands its members to io, which is a RecordWriter when an image is built and a RecordReader when
// one is parsed, so both sides share the same layout. Pointers are left out of the maps: links are
// 64-bit image offsets in slots with their own constants, which the callers fill and follow.
// Nothing here checks bounds, so a caller must first make sure that the whole record lies in its
// buffer.
constexpr size_t kIndexRec = 384;
constexpr size_t kEntryRec = 128;
constexpr size_t kClipInfoRec = 200;
constexpr size_t kMaterialRec = 56;
constexpr size_t kAudioRec = 56;
constexpr size_t kRtRec = 32;
constexpr size_t kNrtRec = 48;
constexpr size_t kEdlRec = 304;
// The longest texts in characters, without the zero byte; writer and reader both refuse longer
// ones.
constexpr size_t kRtTextMax = 86;
constexpr size_t kNrtTextMax = 32;

// Stores members into a record, little-endian.
struct RecordWriter {
  uint8_t *rec;
  void bytes(size_t off, const void *p, size_t n) { std::memcpy(rec + off, p, n); }
  void text(size_t off, const char *p, size_t n) { std::memcpy(rec + off, p, n); }
  template <class T>
  void num(size_t off, const T &value) {
    // A negative value is sign-extended and then cut to the member's size: an int32_t of -2 is
    // stored as FE FF FF FF.
    uint64_t v = static_cast<uint64_t>(value);
    for (size_t i = 0; i < sizeof(T); ++i) rec[off + i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

// Loads members from a record; fixed texts end within their size whatever the image holds.
struct RecordReader {
  const uint8_t *rec;
  void bytes(size_t off, void *p, size_t n) { std::memcpy(p, rec + off, n); }
  void text(size_t off, char *p, size_t n) {
    std::memcpy(p, rec + off, n);
    // A field of n bytes yields at most n - 1 characters, and n must not be 0.
    p[n - 1] = '\0';
  }
  template <class T>
  void num(size_t off, T &value) {
    uint64_t v = 0;
    // Going byte by byte makes host byte order and alignment irrelevant. Alignment matters because
    // texts of any length lie between records, so a record may start at an odd offset.
    for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<uint64_t>(rec[off + i]) << (8 * i);
    value = static_cast<T>(v);
  }
};

inline uint64_t u64At(const uint8_t *p) {
  uint64_t v = 0;
  RecordReader{p}.num(0, v);
  return v;
}

template <class IO>
void timeFields(IO &io, size_t off, _SmiTime &t) {
  io.num(off, t.type);
  io.num(off + 4, t.frame);
}

// The 8 bytes at off belong to the head link and the slice list starts at off + 40; neither is
// mapped here. For the table at 64, the type lies at 64 + 96 = 160.
template <class IO>
void tableFields(IO &io, size_t off, _SmiEditItemTable &t) {
  io.bytes(off + 8, t.umid, sizeof t.umid);
  io.bytes(off + 88, t.component_ch, sizeof t.component_ch);
  io.num(off + 96, t.type);
}

template <class IO>
void indexFields(IO &io, _IdxIndexFile &x) {
  io.text(0, x.kesto_id, sizeof x.kesto_id);
  io.text(33, x.ctable_path, sizeof x.ctable_path);
  tableFields(io, 64, x.ctable);
  io.text(168, x.etable_path, sizeof x.etable_path);
  io.text(208, x.ptable_path, sizeof x.ptable_path);
  tableFields(io, 240, x.ptable);
  io.num(344, x.clip_alias_num);
  io.num(348, x.edl_alias_num);
  io.num(352, x.cmpt_alias_num);
}

// Offsets of the pointer members of the index record.
constexpr size_t kCtableHead = 64;
constexpr size_t kEtable = 200;
constexpr size_t kPtableHead = 240;
constexpr size_t kSliceCurIndex = 24;  // inside a table's slice list
// With the current index 24 bytes into the slice list, it lies at 64 + 40 + 24 = 128 for ctable
// and at 240 + 40 + 24 = 304 for ptable.
constexpr size_t kCtableSlice = 64 + 40;
constexpr size_t kPtableSlice = 240 + 40;

template <class IO>
void entryFields(IO &io, _SmiEditItem &x) {
  io.bytes(0, x.umid, sizeof x.umid);
  timeFields(io, 40, x.clip_begin);
  timeFields(io, 48, x.clip_end);
  io.num(56, x.duration);
  timeFields(io, 60, x.begin);
  io.bytes(80, x.audiomap, sizeof x.audiomap);
  io.num(88, x.component);
}
// The reader follows next and clip but does not read prev.
constexpr size_t kEntryPrev = 24, kEntryNext = 32, kEntryClip = 72;

// The reader runs this map twice, first into a temporary to learn ch and nrt_meta_num for the
// allocation, then into the allocated clip. A pointer member mapped here would overwrite the lists
// just allocated.
template <class IO>
void clipInfoFields(IO &io, _SmiClipInfo &x) {
  io.num(0, x.fps);
  io.num(4, x.aspect_ratio);
  io.num(8, x.duration);
  io.bytes(12, x.refid, sizeof x.refid);
  io.text(72, x.file, sizeof x.file);
  io.text(85, x.alias, sizeof x.alias);
  io.num(144, x.id);
  io.num(148, x.ch);
  io.num(152, x.referer_num);
  io.num(154, x.nrt_meta_num);
  io.num(156, x.playable);
  io.num(160, x.type);
}
constexpr size_t kInfoVideo = 32, kInfoProxy = 40, kInfoAudio = 48, kInfoRt = 56, kInfoNrt = 64;

template <class IO>
void materialFields(IO &io, _SmiMaterial &x) {
  io.text(0, x.file, sizeof x.file);
  io.bytes(13, x.umid, sizeof x.umid);
  io.num(36, x.kind);
  io.num(40, x.type);
  io.num(44, x.header);
  timeFields(io, 48, x.clip_begin);
}

template <class IO>
void audioFields(IO &io, _SmiAudioMaterial &x) {
  io.text(8, x.file, sizeof x.file);
  io.bytes(21, x.umid, sizeof x.umid);
  io.num(44, x.type);
  io.num(48, x.header);
  io.num(52, x.track_dst);
}
constexpr size_t kAudioNext = 0;

template <class IO>
void rtFields(IO &io, _SmiRtMeta &x) {
  io.text(0, x.file, sizeof x.file);
  io.num(16, x.type);
  io.num(20, x.header);
}
constexpr size_t kRtText = 24;

template <class IO>
void nrtFields(IO &io, _SmiNrtMeta &x) {
  io.text(8, x.file, sizeof x.file);
  io.num(24, x.type);
}
constexpr size_t kNrtNext = 0, kNrtText = 32;

template <class IO>
void edlFields(IO &io, _IdxEditList &x) {
  io.bytes(16, x.umid, sizeof x.umid);
  io.text(38, x.file, sizeof x.file);
  io.text(51, x.alias, sizeof x.alias);
  io.num(120, x.nrt_meta_num);
  io.text(122, x.playlist_file, sizeof x.playlist_file);
  // Elements are 4 bytes apart and aspect_ratio follows at 172, so there is room for (172 - 136) /
  // 4 = 9 of them. The codecs below have (300 - 196) / 4 = 26 places before enc720p.
  for (size_t i = 0; i < IDX_EDL_FPS_NUM; ++i) io.num(136 + 4 * i, x.fps[i]);
  io.num(172, x.aspect_ratio);
  io.num(184, x.duration);
  io.num(188, x.id);
  io.num(192, x.ch);
  for (size_t i = 0; i < IDX_EDL_VCODEC_NUM; ++i) io.num(196 + 4 * i, x.video_codec[i]);
  io.num(300, x.enc720p);
}
constexpr size_t kEdlPrev = 0, kEdlNext = 8, kEdlNrt = 112;

}  // namespace idxbin
