// File facade of the media profile.
#include "disc/meps_api_as_mpf.h"

#include "metalib/meta_platform.h"

namespace {

// Passes the write and free calls for the media profile on to the library, logs a result other
// than META_OK with seq_id, and returns that result unchanged.
constexpr const char *kMpfFacadeUnit = "meps_api_as";

// A non-zero result is logged with the text, the result and seq_id.
int32_t mpfFacadeLogged(const char *text, int32_t result, uint32_t seq_id, int line) {
  // The log call's own result is dropped, so a failing log cannot hide the result of the
  // operation.
  if (result != META_OK) {
    (void)_metacErrWriteLog(text, static_cast<unsigned long>(static_cast<uint32_t>(result)),
                            static_cast<unsigned long>(seq_id), 0, kMpfFacadeUnit, line);
  }
  return result;
}

}  // namespace

extern "C" {

int32_t mepsAsSrlzMediaPro(uint32_t seq_id, _MpfMediaProfile *profile, char *buf, int32_t size, int32_t *out_len) {
  // With a null buf the size becomes 0, so a size left over from the caller never travels with a
  // null pointer.
  return mpfFacadeLogged("rc:  seq_id:", mpfSrlzMediaProfile(buf, buf ? size : 0, profile, out_len), seq_id, __LINE__);
}

int32_t mepsAsSrlzMediaProWithVersion(uint32_t seq_id, _MpfMediaProfile *profile, char *buf, int32_t size,
                                      int32_t *out_len, int32_t version) {
  return mpfFacadeLogged("rc:  seq_id:",
                         mpfSrlzMediaProfileWithVersion(buf, buf ? size : 0, profile, out_len, version), seq_id,
                         __LINE__);
}

int32_t mepsAsFreeMediaPro(uint32_t seq_id, _MpfMediaProfile *profile) {
  return mpfFacadeLogged("rc:  seq_id :", mpfFreeMediaProfile(profile), seq_id, __LINE__);
}

}  // extern "C"
