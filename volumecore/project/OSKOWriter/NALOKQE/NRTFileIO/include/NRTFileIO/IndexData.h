// Records of the volume index (INDEX.XML) as the stream writers read and write them.
// Texts are terminated wchar_t arrays; an index UMID is the last 22 bytes of a 32-byte UMID.
#pragma once

#include <cstdint>
#include <vector>

#include <NALOKQE/EnumTypes.h>
#include <NRTFileIO/EnumText.h>

namespace Index {

// Plain value records forming one tree: IndexData holds three tables, each with a path and a list
// of entries. readIndex fills the whole tree, while writeClip, writeEditlist and writeComponent
// each turn a single entry back into an element. No member has an initialiser here, so create a
// record with {}, as IndexStreamWriterImpl does; otherwise its character arrays and integers start
// indeterminate.
struct Referer {
    wchar_t id[6];
};

struct Video {
    // Bytes 10 to 31 of the full UMID; the first ten are not kept.
    unsigned char umid[22];
    wchar_t file[13];
    VideoCodecType type;
    std::uint64_t header;
    std::uint64_t clipBegin;
};

struct Audio {
    unsigned char umid[22];
    wchar_t file[13];
    AudioCodecType type;
    std::uint64_t header;
    std::vector<std::uint32_t> trackDst;
};

struct SubStream {
    unsigned char umid[22];
    wchar_t file[13];
    SubStreamCodecType type;
    std::uint64_t header;
    std::uint64_t clipBegin;
};

struct Meta {
    wchar_t file[13];
    MetadataType type;
};

struct RTMeta {
    wchar_t file[13];
    RTMetaType type;
    std::uint64_t header;
};

struct Clip {
    wchar_t clipId[6];
    unsigned char umid[22];
    wchar_t file[13];
    FpsType fps;
    std::uint64_t dur;
    std::uint32_t ch;
    AspectRatioType aspectRatio;
    std::vector<Referer> referer;
    bool playable;
    Video video;
    // Always eight slots, so the array size does not tell how many are used.
    Audio audio[8];
    SubStream subStream;
    std::vector<Meta> meta;
    RTMeta rtMeta;
};

struct Editlist {
    wchar_t editlistId[6];
    unsigned char umid[22];
    wchar_t file[13];
    std::vector<FpsType> fps;
    std::uint64_t dur;
    std::uint32_t ch;
    AspectRatioType aspectRatio;
    std::vector<VideoCodecType> videoCodec;
    Meta meta;
};

struct Component {
    wchar_t componentId[6];
    unsigned char umid[22];
    wchar_t file[13];
    FpsType fps;
    std::uint64_t dur;
    std::uint32_t ch;
    std::vector<Referer> referer;
    bool playable;
    Audio audio;
};

struct ClipTable {
    wchar_t path[13];
    std::vector<Clip> clip;
};

struct EditlistTable {
    wchar_t path[13];
    std::vector<Editlist> editlist;
};

struct ComponentTable {
    // One element longer than the other paths: "/KESTO/CMPTR/" has 13 characters and needs the
    // 14th for its terminator.
    wchar_t path[14];
    std::vector<Component> component;
};

struct IndexData {
    unsigned char kestoId[16];
    ClipTable clipTable;
    EditlistTable editlistTable;
    ComponentTable componentTable;
};

} // namespace Index
