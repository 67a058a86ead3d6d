// The clock and machine identifier behind the media-profile-from-index facade; tests pin them.
#pragma once

#include <stdint.h>
#include <time.h>

#include "disc/meps_api_as_mpf.h"

// mepsAsSrlzMediaProFromIdx at the moment now, with the 8-byte EUI-64 identifier eui64.
int32_t mepsAsSrlzMediaProFromIdxAt(uint32_t seq_id, const struct _IdxIndexFile *index, const _DmtDiscMeta *discMeta,
                                    char *buf, int32_t size, int32_t *length, _MetaBool useAlias,
                                    const char *systemKind, _MpfMediaKind mediaKind, _MetaBool noProxy, time_t now,
                                    const uint8_t eui64[8]);
