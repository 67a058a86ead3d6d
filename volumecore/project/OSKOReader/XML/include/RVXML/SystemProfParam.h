// _SystemProf_Param: the device parameters a caller hands over when it opens a volume for reading:
// the writer's volume parameters (212 bytes) followed by the medium's (16 bytes).
#pragma once

#include <cstdint>

struct _SystemProf_Param {
    std::int32_t namingMode;     // 1 canonical ids, 2 alias names (low three bits)
    std::int32_t audioMode[4];
    std::int32_t tcMode;         // 1 reuse the source's time code, 2 generate a contiguous one
    std::int32_t dfndfMode;
    char ownerInfo[3][4];
    std::uint32_t dataItemMode;  // handed to the clip reader
    std::int32_t alignMode;
    std::int32_t recInhMode;     // recording-inhibit factors: 0 allowed, 0x40000 menu, 0x400 tab
    std::int32_t kestoHdnMode;
    std::uint32_t reserved1;
    char modelName[32];          // NUL-terminated unless full
    char serialNo[64];
    char oskoVersion[32];        // software version
    std::int32_t mixedRecMode;   // format grouping: 0 by codec family, else by frame-rate family
    std::uint32_t reserved2;
    std::uint32_t maxWriteRetry;
    bool osko23Mode;             // compatibility mode asked for
    bool RecordZorv;             // AVC formats supported
    std::uint32_t refOP;
    bool SECDeleteMode;
    struct {
        bool isRMedia;           // the General folder's real name is "Dummies"
        std::uint32_t driveType; // reserve-read values
        std::uint32_t fwVersion;
        char mediumType;         // 'S' and 'W' take the compatibility mode
    } media;
};

static_assert(sizeof(_SystemProf_Param) == 228, "212 bytes of volume parameters and 16 of the medium");
