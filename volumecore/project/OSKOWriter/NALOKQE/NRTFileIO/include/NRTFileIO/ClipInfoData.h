// The record a clip information file (C01.SMI) reads into. UMIDs are 32 raw bytes.
#pragma once

#include <cstdint>
#include <vector>

#include <metalib/meta_nrtsmi.h>

#include <NALOKQE/EnumTypes.h>
#include <NRTFileIO/EnumText.h>

namespace ClipInfo {

// The vector member means this record, and Body and ClipInfoData that contain it, must not be
// cleared with memset or copied with memcpy.
struct Audio {
    unsigned char src[32];
    std::vector<std::uint32_t> trackDst;
    _SmiTime clipBegin;
    _SmiTime clipEnd;
    AudioCodecType type;
};

struct Ref {
    unsigned char src[32];
    SubStreamCodecType systemComponent;
    _SmiTime clipBegin;
    _SmiTime clipEnd;
    SubStreamCodecType type;
};

struct Metastream {
    // Holds at most 12 characters plus the terminator.
    wchar_t src[13];
    _SmiTime clipBegin;
    _SmiTime clipEnd;
    RTMetaType type;
};

struct Body {
    VideoCodecType systemComponent;
    unsigned char videoSrc[32];
    _SmiTime videoClipBegin;
    _SmiTime videoClipEnd;
    VideoCodecType videoType;
    // All eight entries exist in every record, and no count here tells how many are in use.
    Audio audio[8];
    Ref ref;
    Metastream metastream;
};

// Without an initialiser such as {}, the byte arrays of a local record start out indeterminate.
struct ClipInfoData {
    unsigned char umid[32];
    Body body;
};

} // namespace ClipInfo
