// Camera and lens acquisition metadata: the Lens Unit and Camera Unit sets of a picture metadata
// set and the 33-byte camera block that a clip keeps per frame.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RTTC_SI_CAM_BIM_SIZE 33
#define RTTC_SI_CAM_ITEM_COUNT 17
// The system item that holds the picture metadata set.
#define RTTC_SI_CAM_SYSTEM_ITEM_SIZE 512

// Import state of one picture metadata set, owned by the caller (128 bytes).
typedef struct _RttcSiCamInfo {
  uint32_t capacity;           // size budget of the picture metadata set
  uint32_t size;               // running size the set would have
  uint32_t item_size;          // value length of the last item imported
  uint32_t lens_set_count;     // Lens Unit sets imported
  uint32_t camera_set_count;   // Camera Unit sets imported
  uint32_t camera_data_count;  // picture metadata sets that held a lens or camera set
  uint8_t bim_form[RTTC_SI_CAM_BIM_SIZE];
  uint8_t reserved[3];
  uint32_t item_count[RTTC_SI_CAM_ITEM_COUNT];  // occurrences of each item in the current set
} _RttcSiCamInfo;

// Export state: the block being exported and the running length of the set being written.
typedef struct _RttcSiCamExpInfo {
  uint8_t bim_form[RTTC_SI_CAM_BIM_SIZE];
  uint8_t reserved[3];
  uint32_t length;
} _RttcSiCamExpInfo;

// Capacity 512, size 77, counters 0 and the default block (every item absent). 0; -1 for null.
int32_t rttcSiCamImpInitCameraInfo(_RttcSiCamInfo *info);

// Imports one RDD 18 set given as a whole KLV at `set` within `set_size` bytes (the element's byte
// count): 0, or -1 for a set that runs past those bytes, an item that runs past the set, or a set
// that takes the running size above the capacity (nothing imported then). caller_tag only
// reaches log lines.
int32_t rttcSiCamImpSetKeyLensUnitMetaData(_RttcSiCamInfo *info, const uint8_t *set, uint32_t set_size,
                                           uint32_t caller_tag);
int32_t rttcSiCamImpSetKeyCameraUnitMetaData(_RttcSiCamInfo *info, const uint8_t *set, uint32_t set_size,
                                             uint32_t caller_tag);

// Parses the picture metadata set whose key starts at offset *pos of a 512-byte system item buf;
// *pos becomes the offset behind the set. 2 is stored in *warn when a set or an item occurred more
// than once. 0, or -1 for a set or element running past byte 512 or its set, or a failing set
// import. log_a and log_b only reach log lines.
int32_t rttcSiCamImpPictureMetadataSet(int32_t log_a, int32_t log_b, const uint8_t *buf, _RttcSiCamInfo *info,
                                       uint32_t *pos, int32_t *warn);

// Writes the picture metadata set of the block to dst (room for 200 bytes) and its length to
// *out_len; `used` is what the system item already holds before it. A set that would not leave
// room for a fill item before byte 512 loses its elements from the first that does not fit, and
// byte 15 of its key becomes 0x01. 0, or -1.
int32_t rttcSiCamExpMakePictureMetaDataSet(const uint8_t block[RTTC_SI_CAM_BIM_SIZE], uint32_t used, uint8_t *dst,
                                           uint32_t *out_len);

// Writes one RDD 18 set at out: key, 4-byte BER length and the present items. 0, or -1.
int32_t rttcSiCamExpSetKeyLensUnitMetaData(_RttcSiCamExpInfo *state, const uint8_t key[16], uint8_t *out,
                                           uint32_t caller_tag);
int32_t rttcSiCamExpSetKeyCameraUnitMetaData(_RttcSiCamExpInfo *state, const uint8_t key[16], uint8_t *out,
                                             uint32_t caller_tag);

// Item importers (item: local tag, 2-byte length, value, already known to lie inside its set) and
// item exporters (write tag, length and value at out, add them to state->length; nothing for an
// absent item). Each takes its own item id only: another gives -1.
#define RTTC_SI_CAM_DECLARE_ITEM(Name)                                                               \
  int32_t rttcSiCamImpLTag##Name(_RttcSiCamInfo *info, const uint8_t *item, uint32_t id);          \
  int32_t rttcSiCamExpLTag##Name(_RttcSiCamExpInfo *state, const uint8_t tag[2], uint8_t *out, uint32_t id);
RTTC_SI_CAM_DECLARE_ITEM(IrisPosition)
RTTC_SI_CAM_DECLARE_ITEM(FocusPosition)
RTTC_SI_CAM_DECLARE_ITEM(MacroSetting)
RTTC_SI_CAM_DECLARE_ITEM(LensPosition)
RTTC_SI_CAM_DECLARE_ITEM(OpticalExtenderMag)
RTTC_SI_CAM_DECLARE_ITEM(AutoExposerMode)
RTTC_SI_CAM_DECLARE_ITEM(FocusSensingAreaMode)
RTTC_SI_CAM_DECLARE_ITEM(CcFilterWheelSetting)
RTTC_SI_CAM_DECLARE_ITEM(DensityFilterWheelSetting)
RTTC_SI_CAM_DECLARE_ITEM(FrameRate)
RTTC_SI_CAM_DECLARE_ITEM(ShutterSpeedAngle)
RTTC_SI_CAM_DECLARE_ITEM(CameraMasterGainAdj)
RTTC_SI_CAM_DECLARE_ITEM(ElecExtenderMag)
RTTC_SI_CAM_DECLARE_ITEM(AutoWhiteBalnceMode)
RTTC_SI_CAM_DECLARE_ITEM(WhiteBalnce)
RTTC_SI_CAM_DECLARE_ITEM(CameraMasterBlackLvl)
RTTC_SI_CAM_DECLARE_ITEM(CaptureGamma)
#undef RTTC_SI_CAM_DECLARE_ITEM

#ifdef __cplusplus
}
#endif
