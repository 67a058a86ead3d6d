// The process-wide compatibility-mode switch: written by every opened volume (the last one wins),
// read by the media-profile generation and the clip reader.
#pragma once

#include <atomic>

namespace OSKOCORE {

extern std::atomic<char> g_mediumType;
extern std::atomic<unsigned char> g_osko23ModeFlg;

// Medium 'S' or 'W' with the compatibility flag set.
bool isOsko23ModeTarget();

} // namespace OSKOCORE
