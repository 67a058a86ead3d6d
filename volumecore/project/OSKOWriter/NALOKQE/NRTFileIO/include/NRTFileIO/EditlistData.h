// The record an edit list file (E01.SMI) reads into. UMIDs are 32 raw bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include <metalib/meta_nrtsmi.h>

#include <NALOKQE/EnumTypes.h>
#include <NRTFileIO/EnumText.h>

namespace Editlist {

struct Ref {
    SubStreamCodecType type;
    wchar_t soundLevel[9];
};

struct Video {
    VideoCodecType type;
};

struct Audio {
    AudioCodecType type;
    std::uint32_t trackSrc[8];
    std::uint32_t trackDst[8];
    wchar_t soundLevel[9];
};

struct Metastream {
    RTMetaType type;
};

// One media reference of the body's par.
struct BodyElement {
    enum Kind : std::uint32_t { REF = 0, VIDEO = 1, AUDIO = 2, METASTREAM = 3 };

    // The fields of the kind share one area, as large as the metastream's type record.
    union KindFields {
        KindFields() { std::memset(static_cast<void*>(this), 0, sizeof *this); }
        Ref ref;
        Video video;
        Audio audio;
        Metastream metastream;
    };

    // `kind` with end at time type 1 and frame count 0xFFFFFFFF, every other field zero.
    explicit BodyElement(std::uint32_t elementKind = REF) : kind(elementKind) {}

    std::uint32_t kind;
    unsigned char src[32] = {};
    _SmiTime clipBegin = {};
    _SmiTime clipEnd = {};
    _SmiTime begin = {};
    _SmiTime end = {1, 0xFFFFFFFFu};
    KindFields fields;
};
static_assert(sizeof(BodyElement::KindFields) == sizeof(RTMetaType), "the kind area is the metastream record");

struct EditlistData {
    unsigned char umid[32];
    std::vector<BodyElement> bodyElements;
};

} // namespace Editlist
