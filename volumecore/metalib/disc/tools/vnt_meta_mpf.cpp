// vnt_meta's media-profile kind: read as the header-footer facade reads, write at the profile's
// own version.
#include "vnt_meta_mpf.h"

#include "vnt_meta_disc.h"

#include <climits>
#include <cstdio>
#include <memory>

#include "disc/meps_api_as_mpf.h"
#include "disc/mpf.h"

namespace {

// Parses one media profile from memory, prints the parse result and how many materials its three
// lists hold, and, when a path is given, serializes the profile and hands the bytes to discSave. A
// failed parse shows only in the printed result: the exit code is 0 unless discSave returns
// another.
constexpr int kMpfOutSize = 16 << 20;

int runMediaPro(const std::vector<char> &text, const std::string &out) {
  _MpfMediaProfile *profile = nullptr;
  // The parser takes a 32-bit length, so a longer text gets META_OUTOFMEMORY without a call and
  // profile stays null.
  const int32_t result =
      text.size() > INT_MAX ? META_OUTOFMEMORY
                            : mepsAsParseMediaPro(0, &profile, text.data(), static_cast<int32_t>(text.size()));
  std::printf("result=%d\n", result);
  const int32_t materials = profile ? metaLLGetSize(&profile->material) + metaLLGetSize(&profile->take_material) +
                                          metaLLGetSize(&profile->edit_material)
                                    : 0;
  std::printf("materials=%d\n", materials);
  int code = 0;
  if (profile && !out.empty()) {
    std::unique_ptr<char[]> buf(new char[kMpfOutSize]);
    int32_t n = 0;
    const int32_t written = mpfSrlzMediaProfileWithVersion(buf.get(), kMpfOutSize, profile, &n, INT_MAX);
    code = discSave(out, buf.get(), n, written);
  }
  if (profile) mpfFreeMediaProfile(profile);
  return code;
}

}  // namespace

bool vntMetaMpfKnows(const std::string &kind) { return kind == "mediapro"; }

int vntMetaMpfRun(const std::string &kind, const std::vector<char> &text, const std::string &out) {
  (void)kind;
  return runMediaPro(text, out);
}
