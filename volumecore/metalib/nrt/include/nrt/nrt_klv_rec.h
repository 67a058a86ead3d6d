// KLV packets while recording: SPOT, START, NONE and OVER entries of the KLV packet table.
#pragma once

#include <stdint.h>

#include "nrt/nrt_meta.h"
#include "nrt/nrt_result.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NRT_KLV_PACKET_SIZE 252   // frame packet: 16-byte key, BER length, value (zeros: none)
#define NRT_KLV_VALUE_MAX 235     // value bytes (with a long form's length bytes)
#define NRT_KLV_SLOT_MAX 60
#define NRT_KLV_SAVED_FRAME_RESET 0xfffffffeu

// Records one frame's packet (NRT_KLV_PACKET_SIZE bytes or null); 0; -30302 a shot mark 1 or 2
// refused after OVER; -30200 no table or no memory for the value; -30002 slot 60 or more.
int32_t nrtTryKLVPacket(uint32_t frame, const unsigned char *packet, _NrtChgTable *klv, int32_t slot);
void nrtKLVPacketStateInit(_NrtChgTable *klv);
int32_t nrtSetChageLimitforKLV(_NrtMeta *nrt, int32_t limit);

#ifdef __cplusplus
}
#endif
