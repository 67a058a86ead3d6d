// The ASC CDL writer as the document writer calls it (not exported).
#pragma once

#include <cstdint>

#include "nrt/nrt_meta.h"

// As AscCdlSerialize, but a null buf only counts.
int32_t nrtCdlWrite(const _CdlColorCorrectionCollection *coll, char *buf, int32_t room, int32_t depth,
                    bool standalone, const char *prefix, char *work);
