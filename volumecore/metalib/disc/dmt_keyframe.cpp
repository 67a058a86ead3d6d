// The disc meta key frame against the clips of the volume index or of a media profile: look-up,
// keep or delete, and the 720p frame-pair coding of its frame count.
#include <metalib/meta_platform.h>

#include <cstring>

#include "disc/dmt.h"
#include "disc/mpf.h"
#include "idx/idx_edl.h"
#include "idx/idx_model.h"

namespace {

// Resolves the disc key frame to a clip of the volume index or a material of a media profile, then
// keeps, deletes or recodes it. A UMID takes precedence over a clip number, and a key frame with
// only a uri cannot be resolved. The post-process functions check the frame count against the
// length of the clip, the ChkAndDlt functions drop a key frame that refers to a given clip, and
// the 720p pair converts the count between frames and frame pairs. Deletion works on the meta
// itself, so a pointer to its key frame must not be used afterwards.
constexpr int kDmtShortUmidAt = 10;  // the short UMID: bytes 10-31 of the basic UMID

// The first byte alone decides: zero there means that no UMID is set.
bool dmtHasUmid(const _DmtDiscKeyFrame* kf) { return kf->umid[0] != 0; }

void dmtInvalid() { _metacErrWriteLog("invld par.", 0, 0, 0, __FILE__, __LINE__); }

// The clip of the key frame: 0 found; -30102 not found; -30005 uri only; -30001 nothing set.
_MetaResult dmtFindClip(const _DmtDiscKeyFrame* kf, const _IdxIndexFile* index, _SmiClipInfo** clip) {
  if (dmtHasUmid(kf)) {
    for (const _SmiEditItem* item = index->ctable.head; item; item = item->next) {
      // Compares IDX_UMID_SIZE bytes of the key frame's UMID, from byte 10 on, with the shorter
      // UMID of the item. Items without a clip are passed over.
      if (item->clip && std::memcmp(item->umid, kf->umid + kDmtShortUmidAt, IDX_UMID_SIZE) == 0) {
        *clip = item->clip;
        return META_OK;
      }
    }
    // There is no fallback to the clip number when a UMID is set but matches nothing.
    return -30102;
  }
  if (kf->clip_id != 0) {
    _SmiEditItem* item = nullptr;
    dmtGetClipItemFromClipId(kf->clip_id, index, &item);
    // The look-up returns META_OK even without a match, so the null item is what tells.
    if (!item) return -30102;
    *clip = item->clip;
    return META_OK;
  }
  return kf->uri ? META_EQUIP_LMT : META_FAIL;
}

// Frame-pair coding shared by the encoder and the decoder.
_MetaResult dmtCode720p(_DmtDiscMeta* meta, const _IdxIndexFile* index, bool encode) {
  if (!meta || !index) {
    dmtInvalid();
    return META_INVALIDARG;
  }
  _DmtDiscKeyFrame* kf = meta->disc_key_frame;
  if (!kf) return META_OK;
  _SmiClipInfo* clip = nullptr;
  const _MetaResult found = dmtFindClip(kf, index, &clip);
  if (found == META_FAIL) {
    _metacErrWriteLog("dmtIsExec720pTransDiscMeta error", 0, 0, 0, __FILE__, __LINE__);
    return META_FAIL;
  }
  // Decoding leaves an unresolved key frame as it is. Encoding deletes it, because without the
  // clip's frame rate the count cannot be converted.
  if (found != META_OK) {
    if (!encode) return META_OK;
    if (found == -30102) {
      _metacDbgWriteLog("DMT:720e no index inf.", kf->clip_id, 0, 0, 0, 0, __FILE__, __LINE__);
    }
    dmtFreeDiscKeyFrame(meta);
    return META_WARNING;
  }
  const int32_t pairing = idxIsExec720pEncodeFps(clip->fps);
  if (pairing == META_INVALIDARG) {
    _metacErrWriteLog("dmtIsExec720pTransDiscMeta error", 0, 0, 0, __FILE__, __LINE__);
    return META_FAIL;
  }
  if (pairing != META_FRAME_PAIR) return META_OK;
  if (!encode) {
    kf->frame_count *= 2;
    return META_OK;
  }
  // An odd count has no whole pair: 300 becomes 150 with frame_pair 2, while 301 costs the key
  // frame.
  if (kf->frame_count % 2 != 0) {
    _metacDbgWriteLog("DMT:keyFrame odd.", kf->frame_count, 0, 0, 0, 0, __FILE__, __LINE__);
    dmtFreeDiscKeyFrame(meta);
    return META_WARNING;
  }
  kf->frame_count /= 2;
  kf->frame_pair = 2;
  return META_OK;
}

}  // namespace

extern "C" _MetaResult dmtGetClipItemFromClipId(uint32_t clipNumber, const _IdxIndexFile* index, _SmiEditItem** item) {
  if (!index || !item) {
    dmtInvalid();
    return META_INVALIDARG;
  }
  *item = nullptr;
  // The first item with the number wins. No match is not an error: *item stays null and the result
  // is META_OK.
  for (_SmiEditItem* it = index->ctable.head; it; it = it->next) {
    if (it->clip && static_cast<uint32_t>(it->clip->id) == clipNumber) {
      *item = it;
      break;
    }
  }
  return META_OK;
}

extern "C" _MetaResult dmtGetKeyFrameClip(const _DmtDiscMeta* meta, const _IdxIndexFile* index, _SmiClipInfo** clip) {
  if (!meta || !index || !clip) {
    dmtInvalid();
    return META_INVALIDARG;
  }
  // A missing key frame gives the same answer as a clip that is not found.
  if (!meta->disc_key_frame) return -30102;
  return dmtFindClip(meta->disc_key_frame, index, clip);
}

extern "C" _MetaResult dmtParseDiscMetaPostProcess(_DmtDiscMeta* meta, const _IdxIndexFile* index) {
  if (!meta || !index) return META_INVALIDARG;
  if (!meta->disc_key_frame) return META_OK;
  _SmiClipInfo* clip = nullptr;
  // The count has to lie below the duration: with a duration of 300, 299 is kept and 300 deleted.
  // An unresolved key frame, uri-only ones included, is deleted as well.
  if (dmtGetKeyFrameClip(meta, index, &clip) == META_OK && meta->disc_key_frame->frame_count < clip->duration) {
    return META_OK;
  }
  dmtFreeDiscKeyFrame(meta);
  return DMT_KEYFRAME_DELETED;
}

extern "C" _MetaResult dmtChkAndDltKeyFrame(_DmtDiscMeta* meta, uint32_t clipNumber) {
  if (!meta) {
    _metacErrWriteLog("error", 0, 0, 0, __FILE__, __LINE__);
    return META_INVALIDARG;
  }
  if (!meta->disc_key_frame || meta->disc_key_frame->clip_id != clipNumber) return META_OK;
  dmtFreeDiscKeyFrame(meta);
  return DMT_KEYFRAME_DELETED;
}

extern "C" _MetaResult dmtChkAndDltKeyFrameWithUmid(_DmtDiscMeta* meta, uint32_t clipNumber,
                                                    const unsigned char* umidKey) {
  if (!meta) {
    _metacErrWriteLog("error", 0, 0, 0, __FILE__, __LINE__);
    return META_INVALIDARG;
  }
  const _DmtDiscKeyFrame* kf = meta->disc_key_frame;
  if (!kf) return META_OK;
  // umidKey points at the short UMID itself, so the offset applies only to the key frame's side.
  if (dmtHasUmid(kf) && umidKey) {
    if (std::memcmp(kf->umid + kDmtShortUmidAt, umidKey, IDX_UMID_SIZE) != 0) return META_OK;
  } else if (!dmtHasUmid(kf) && kf->clip_id == 0) {
    _metacDbgWriteLog("dlt uri only key_frame.", 0, 0, 0, 0, 0, __FILE__, __LINE__);
  } else {
    // Reached with a clip number, or with a UMID but no umidKey to compare. Number 0 cannot
    // identify a clip, so nothing is deleted.
    if (clipNumber == 0) return META_FAIL;
    if (kf->clip_id != clipNumber) return META_OK;
  }
  dmtFreeDiscKeyFrame(meta);
  return DMT_KEYFRAME_DELETED;
}

extern "C" _MetaResult dmtGetKeyFrameClipWithMediaProfile(const _DmtDiscMeta* meta, _MpfMediaProfile* profile,
                                                          _MpfMaterial** material) {
  if (!meta || !profile || !material) {
    dmtInvalid();
    return META_INVALIDARG;
  }
  const _DmtDiscKeyFrame* kf = meta->disc_key_frame;
  if (!kf) return -30102;
  // The whole UMID is handed to the search here, not just the short part used with the index.
  if (dmtHasUmid(kf)) {
    *material = mpfSearchMaterialByUmid(profile, kf->umid, nullptr);
    return *material ? META_OK : -30102;
  }
  // A clip number cannot be resolved in a media profile.
  if (kf->clip_id != 0) return -30102;
  return kf->uri ? META_EQUIP_LMT : META_FAIL;
}

extern "C" _MetaResult dmtParseDiscMetaPostProcessWithMediaProfile(_DmtDiscMeta* meta, _MpfMediaProfile* profile) {
  if (!meta || !profile) return META_INVALIDARG;
  _DmtDiscKeyFrame* kf = meta->disc_key_frame;
  if (!kf) return META_OK;
  _MpfMaterial* material = nullptr;
  // The range check uses the count before halving: with a duration of 600, a count of 400 passes
  // and is then stored as 200 pairs.
  if (dmtGetKeyFrameClipWithMediaProfile(meta, profile, &material) == META_OK &&
      mpfIsClipMaterial(material) == META_BOOL_TRUE && kf->frame_count < static_cast<uint32_t>(material->dur)) {
    if (idxIsExec720pEncodeFps(material->fps[0]) != META_FRAME_PAIR) {
      kf->frame_pair = 1;
      return META_OK;
    }
    // An odd count falls through to the deletion below, together with unresolved, non-clip and
    // out-of-range key frames.
    if (kf->frame_count % 2 == 0) {
      kf->frame_count /= 2;
      kf->frame_pair = 2;
      return META_OK;
    }
  }
  dmtFreeDiscKeyFrame(meta);
  return DMT_KEYFRAME_DELETED;
}

// The count is changed in place, so a second call on the same meta would halve it again.
extern "C" _MetaResult dmt720pEncodeFrame(_DmtDiscMeta* meta, const _IdxIndexFile* index) {
  return dmtCode720p(meta, index, true);
}

extern "C" _MetaResult dmt720pDecodeFrame(_DmtDiscMeta* meta, const _IdxIndexFile* index) {
  return dmtCode720p(meta, index, false);
}
