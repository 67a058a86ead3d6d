// The recording parameters of a volume and of one clip, and the truncation status of a recording.
#pragma once

#include <cstdint>

// How Close reports a recording that was cut short.
enum OSKO_TRUNCATE_STATUS : std::int32_t {
    OSKO_TRUNCATE_NONE = 0,
    OSKO_TRUNCATE_ANNULUS = 1,  // no space left ("Size Full")
    OSKO_TRUNCATE_DURATION = 2, // the duration limit ("Duration Full")
    OSKO_TRUNCATE_AUDIO = 3,    // an audio format change ("Format Error")
};

// The parameter kinds, stored as 32-bit values.
typedef std::int32_t _OSKO_NAMING_MODE;     // 1 canonical clip ids, 2 alias names
typedef std::int32_t _OSKO_AudioMode;       // 1 linear PCM
typedef std::int32_t _OSKO_TCMode;          // 2 regenerates the start time code
typedef std::int32_t _OSKO_DFNDFMode;
typedef std::int32_t _OSKO_KestoHiddenMode;
typedef std::int32_t _OSKO_UMID_MODE;       // 1 or 2
typedef std::int32_t OSKO_MixedRecordingMode; // 0 mixed recording off

struct Volume_Param {
    std::int32_t namingMode;    // 1 canonical clip ids, 2 alias names
    std::int32_t audioMode[4];  // one per channel pair
    std::int32_t tcMode;        // 2 regenerates the start time code
    std::int32_t dfndfMode;     // drop-frame or non-drop-frame time code
    char ownerInfo[3][4];       // country, organization, user of generated UMIDs
    std::uint32_t dataItemMode;
    std::int32_t alignMode;     // 2k alignment
    std::int32_t recInhMode;    // recording inhibit
    std::int32_t kestoHdnMode;  // hidden root
    std::uint32_t reserved1;
    char modelName[32];         // zero-padded
    char serialNo[64];          // zero-padded
    char oskoVersion[32];       // zero-padded
    OSKO_MixedRecordingMode mixedRecMode; // 0: mixed recording off (see OSKOAPI_CreateVolume); 1: on
    std::uint32_t reserved2;
    std::uint32_t maxWriteRetry;
    bool osko23Mode;
    bool RecordZorv;
    std::uint32_t refOP;
    bool SECDeleteMode;         // blank a sequence end code that ends a frame
};

// The medium of a volume being created.
struct Media_Param_ {
    bool isRMedia;              // write-once medium
    std::uint32_t driveType;
    std::uint32_t fwVersion;
    std::uint8_t mediumType;    // 'S' and 'W' allow compatibility mode
};
static_assert(sizeof(Media_Param_) == 16, "the medium record is 16 bytes");

struct _Clip_Param : Volume_Param {
    std::int32_t umidMode; // 1 or 2; any other value counts as 1
};

// The recording parameters of a component: laid out as those of a clip.
struct _Component_Param : Volume_Param {
    _OSKO_UMID_MODE umidMode;
};
