// UMIDs (SMPTE 330M): generation instances, derivations, inspection and time conversions.
#pragma once

#include <stdint.h>

#include "metalib/meta_enum.h"

#ifdef __cplusplus
extern "C" {
#endif

// A basic UMID followed by its 32-byte source pack.
typedef uint8_t UmidExtend[64];

#define UMID_BASIC_SIZE 32
#define UMID_EXTEND_SIZE 64
#define UMID_LENGTH_BASIC 0x13
#define UMID_LENGTH_EXTEND 0x33

// How a caller's UMID keeps its instance number: 2 keeps it, any other value renews it. As an
// inspection rule: 0 wants instance 00 00 00, 1 wants FF 00 00, any other rejects FF 00 00.
typedef int32_t UmidMode;

// Local second, minute, hour, day of month, month (0-11), year since 1900 and frame.
typedef struct UmidLocalTime {
  int32_t sec;
  int32_t min;
  int32_t hour;
  int32_t mday;
  int32_t mon;
  int32_t year;
  int32_t frame;
} UmidLocalTime;

// 6-bit SMPTE 309M zone code and the zone offset in minutes (east positive).
typedef struct UmidZone {
  int32_t code;
  int32_t minutes;
} UmidZone;

// A time of day as plain numbers (not BCD).
typedef struct UmidTime {
  uint8_t frame;
  uint8_t sec;
  uint8_t min;
  uint8_t hour;
} UmidTime;

// Seed of the random sequences; only second, minute and hour of the time are read.
typedef struct UmidSeed {
  int32_t reserved;
  UmidLocalTime time;
} UmidSeed;

// The owner information the clip writer puts into `who`.
typedef struct UmidOwnShip {
  uint32_t word[3];
} UmidOwnShip;

// One generator instance.
typedef struct UmidInfo {
  UmidMode mode;
  _MetaFps fps;             // rate of the generated times; set by the owner
  int32_t tz_code;
  int32_t tz_minutes;
  UmidLocalTime local_time;
  uint32_t step;            // frames from the start of generation to the UMID being made
  uint8_t who[12];
  uint8_t where[12];
  uint8_t ref_umid[32];
  int32_t param1;           // stored by umidNewInfoSetParam, read by no step
  int32_t param2;
  int32_t material_kind;    // 1: type 0x06, 2: type 0x08, other: type 0x0D
  int32_t number_method;    // 1: node identifier (0x4), other: random value and node (0x1)
  int32_t instance_method;  // 0: copy number and 16-bit value, 1: 24-bit value, other: none
  uint32_t mjd;
  uint32_t frame_of_day;
  int32_t frame_base;
  uint32_t prs24;
  uint32_t prs16;           // low 16 bits used
  uint32_t snap_clock;
  uint8_t eui64[8];
  uint8_t last_type;
  uint8_t last_umid[64];
} UmidInfo;

// Request of umidCreUmid32I1394: the leading fields of UmidInfo. mode and fps are read; the zone
// and the local time are filled in.
typedef struct UmidRequest {
  UmidMode mode;
  _MetaFps fps;
  int32_t tz_code;
  int32_t tz_minutes;
  UmidLocalTime local_time;
} UmidRequest;

// Request of the single-package derivations. The output array holds [0] the picture file,
// [1] the group UMID and [2 + j] sound channel j.
typedef struct UmidCnvRequest {
  int32_t mehf_mode;  // 0 to 3
  int32_t audio_count;
  uint8_t clip_umid[32];
  uint8_t new_umid[32];
} UmidCnvRequest;

#define UMID_CNV_MAX_AUDIO 8
#define UMID_INFO_TABLE_SIZE 8

// Result flags of the generation cases.
enum { UMID_CASE_BASIC = 1, UMID_CASE_INSTANCE = 2, UMID_CASE_SOURCE_PACK = 4, UMID_CASE_WHEN_CLEARED = 8 };

extern const uint8_t umid_universal_label[10];

int32_t umidAsInit(void);
int32_t umidAsFinish(void);
int32_t umidGenInit(const UmidSeed *seed);
int32_t umidGenFinish(void);
int32_t umidGenPlatInit(void);
int32_t umidGenPlatFinish(void);

int32_t umidNewInfoSetParam(UmidInfo *info, _MetaFps fps, int32_t param1, int32_t param2, int32_t material_kind,
                            int32_t number_method, int32_t instance_method);
int32_t umidGenCaseInit(UmidInfo *info);
int32_t umidGenCase2(UmidInfo *info, uint8_t *umid);
int32_t umidGenCase3(UmidInfo *info, uint8_t *umid);
int32_t umidGenCase4(UmidInfo *info, uint8_t *umid);
int32_t umidGenCase5(UmidInfo *info, uint8_t *umid);

int32_t umidGenGetLocaltimeAndTimezone(UmidLocalTime *local, UmidZone *zone);
int32_t umidGetLocaltimeAndTimezone(UmidLocalTime *local, UmidZone *zone);

int32_t umidGenPlatGetArryIndex(int32_t *flags, int32_t count);
int32_t umidGenPlatFreeArryIndex(int32_t *flags, int32_t index);
// Operation 0 seeds and returns the seed, above 0 steps, below 0 returns the state unchanged.
uint32_t umidGenPlatPRS16(int32_t operation, uint32_t seed);
uint32_t umidGenPlatPRS24(int32_t operation, uint32_t seed);
// 0 and the machine's EUI-64 (OSKOCORE::GetEUI64Address, read once per process).
int32_t umidGenPlatGetEUI64(uint8_t *out);
int32_t umidGenPlatGetEUI64Secure(uint8_t *out);
int32_t umidChkEthName(const char *name);

int32_t umidCreUmid32I1394(uint32_t tag, uint8_t *out, UmidRequest *request);
int32_t umidCreUmid64I1394Init(uint32_t unused, UmidInfo *info);
int32_t umidCreUmid64I1394(uint32_t unused, uint8_t *out, const uint8_t *body_umid, UmidInfo *info);

int32_t umidInspectBodyUmid(const uint8_t *umid);
int32_t umidInspectFileUmid(const uint8_t *umid, int32_t material_type, int32_t instance_rule);
int32_t umidInspectFileUmidNonIns(const uint8_t *umid, int32_t material_type);
int32_t umidCpyLiveStream(uint8_t *out, const uint8_t *src);
int32_t umidCpyCpRndNew(uint8_t *out, const uint8_t *src);
int32_t umidCnvClipToSingleMpUmid(const UmidCnvRequest *request, uint8_t (*out)[32]);
int32_t umidCnvClipToSingleFpUmid(const UmidCnvRequest *request, uint8_t (*out)[32]);

int32_t umidCalcMjd(int32_t year, int32_t month, int32_t day);
int32_t umidConvLtcToUtc(const UmidTime *src, UmidTime *out, int32_t tz_code);
uint32_t umidConvUtcToFrameCount(const UmidTime *utc, _MetaFps fps);
int32_t umidulHexToBcd(uint32_t value, uint32_t *out);
uint32_t umidConvUtcToClock(const UmidTime *utc);

#ifdef __cplusplus
}
#endif
