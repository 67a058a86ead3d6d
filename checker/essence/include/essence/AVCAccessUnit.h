// AVCAccessUnit: one parsed access unit as the AVC essence parser hands it to its handlers.
#pragma once

#include <essence/AVCParser.h>

// The records belong to the essence parser and are valid only during the accessUnit call; they are
// the copies parsed from the element, not the parser's tables.
struct AVCAccessUnit {
    // The last SPS of this access unit, or null when it held none.
    const AVCSequenceParameterSet* sps = nullptr;
    // The last PPS of this access unit, or null.
    const AVCPictureParameterSet* pps = nullptr;
    AVCAccessUnitInfo info;
};
