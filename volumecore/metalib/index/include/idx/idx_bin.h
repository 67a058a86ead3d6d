/* The binary index image: the index records end to end behind a label, a version and a CRC. */
#pragma once

#include <stdint.h>

#include "idx/idx_model.h"

#ifdef __cplusplus
extern "C" {
#endif

#define IDX_BIN_VERSION 110
#define IDX_BIN_HEADER_SIZE 22
#define IDX_BIN_MIN_SIZE 406

/* Writes the image: 0; -30002 null buffer or index, negative size; -30003 when it does not fit or
 * a record cannot be written (*size 0). */
int32_t idxBinSrlzIndexFile(uint8_t *buf, int32_t size, _IdxIndexFile *index, int32_t *written);
/* The image size, -1 when a piece does not fit or an entry has no clip information. */
int32_t IndexBinSerialize(_IdxIndexFile *index, uint8_t *buf, int32_t size);
/* Reads an image into a new index: 0; -30001 short image, wrong label, CRC mismatch or a broken
 * record (an offset or text outside the image, a chain that does not move forward); -30003 out of
 * memory; -30006 version above 110. The version byte goes to *version (may be null) once the
 * label is right. After a failure the partly built index (if any) is in *index. */
int32_t idxBinParseIndex(const uint8_t *image, int32_t size, _IdxIndexFile **index, int32_t *version);

#ifdef __cplusplus
}
#endif
