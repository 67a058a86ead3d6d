// Whether a frame rate keeps its frame counts as 720p frame pairs.
#include "metalib/meta_fps_pair.h"

#include "metalib/meta_platform.h"

extern "C" int32_t idxIsExec720pEncodeFps(_MetaFps fps) {
  if (fps < META_FPS_50_I || fps > META_FPS_VAR_REC) {
    _metacErrWriteLog("invld par.", static_cast<unsigned long>(fps), 0, 0, "idxapi", __LINE__);
    return META_INVALIDARG;
  }
  return fps == META_FPS_50_P || fps == META_FPS_59_94_P ? META_FRAME_PAIR : 0;
}
