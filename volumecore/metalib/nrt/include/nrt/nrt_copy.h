// Deep copy of a non-real-time metadata record, part by part.
#pragma once

#include <stdint.h>

#include "nrt/nrt_meta.h"

#ifdef __cplusplus
extern "C" {
#endif

// A new record in *out sharing nothing with src: 0, -30002 for null, or the first copier's
// failure (the parts copied so far stay attached to *out, which the caller frees).
int32_t metaCpyNrt(_NrtMeta **out, const _NrtMeta *src);

// Part copiers: (destination record, source record); an absent source part gives 0.
int32_t metaCpyLtcChg(_NrtMeta *dst, const _NrtMeta *src);
int32_t metaCpyLastUpdate(_NrtMeta *dst, const _NrtMeta *src);
int32_t metaCpyUbit(_NrtMeta *dst, const _NrtMeta *src);
int32_t metaCpyKeyFrame(_NrtMeta *dst, const _NrtMeta *src);
int32_t metaCpyUmidBasic(_NrtMeta *dst, const _NrtMeta *src);
int32_t metaCpyUmidWhen(_NrtMeta *dst, const _NrtMeta *src);
int32_t metaCpyUmidWhere(_NrtMeta *dst, const _NrtMeta *src);
int32_t metaCpyUmidWho(_NrtMeta *dst, const _NrtMeta *src);
int32_t metaCpyKlvTable(_NrtMeta *dst, const _NrtMeta *src);
int32_t metaCpyVideo(_NrtMeta *dst, const _NrtMeta *src);
int32_t metaCpyAudio(_NrtMeta *dst, const _NrtMeta *src);
int32_t metaCpySubStream(_NrtMeta *dst, const _NrtMeta *src);
int32_t metaCpyTamoCamera(_NrtMeta *dst, const _NrtMeta *src);
int32_t metaCpyDevice(_NrtMeta *dst, const _NrtMeta *src);
int32_t metaCpyCreator(_NrtMeta *dst, const _NrtMeta *src);
int32_t metaCpyTitle(_NrtMeta *dst, const _NrtMeta *src);
int32_t metaCpyDesc(_NrtMeta *dst, const _NrtMeta *src);
int32_t metaCpyGps(_NrtMeta *dst, const _NrtMeta *src);
int32_t metaCpyLens(_NrtMeta *dst, const _NrtMeta *src);
int32_t metaCpyCamera(_NrtMeta *dst, const _NrtMeta *src);
int32_t metaCpyRecordingMode(_NrtMeta *dst, const _NrtMeta *src);
int32_t metaCpyAcquisitionRecord(_NrtMeta *dst, const _NrtMeta *src);
int32_t metaCpyStereoScopic3D(_NrtMeta *dst, const _NrtMeta *src);
int32_t metaCpyOriginalMaterial(_NrtMeta *dst, const _NrtMeta *src);
int32_t metaCpyRelevantFiles(_NrtMeta *dst, const _NrtMeta *src);
int32_t metaCpyExtendedContents(_NrtMeta *dst, const _NrtMeta *src);
int32_t metaCpyPlanningMetadataRef(_NrtMeta *dst, const _NrtMeta *src);
int32_t metaCpyUserDescMeta(_NrtMeta *dst, const _NrtMeta *src);

typedef int32_t (*MetaCpyNrtFunc)(_NrtMeta *dst, const _NrtMeta *src);
extern const MetaCpyNrtFunc metaCpyFunc[29];  // the 28 copiers in order, then null

// Makes dst hold as many ports as src, each copied: 0, -30002 for null, -30001 for a missing
// source port, or the allocation code.
int32_t metaCpyVideoRecPort(_MetaLinkedList *dst, _MetaLinkedList *src);
// One KLV entry (its value duplicated): -30001 for a length byte of 128 or more.
int32_t metaCpyKlvChange(_NrtKlvChange *dst, const _NrtKlvChange *src);
// The source's original material with in_frame added, or its target material at in_frame.
int32_t metaCpyOriginalMaterialWithInFrame(_NrtMeta *dst, const _NrtMeta *src, uint32_t in_frame);
// Duplicates up to eight texts, stopping at the first null one.
int32_t metaCpyDescription(char **dst, char *const *src);

#ifdef __cplusplus
}
#endif
