// OperationMode: how a clip file is being read, as estimated from its read requests; it steers how
// far the real-time file reader reads ahead.
#pragma once

#include <cstdint>

namespace OSKOCORE {
namespace NS_ClipReader {

constexpr std::uint32_t MODE_CONTIGUOUS = 1; // sequential play, speed +1.0 forward or -1.0 backward
constexpr std::uint32_t MODE_RANDOM = 2;
constexpr std::uint32_t MODE_METADATA = 4; // reads of non-essence bytes only

struct OperationMode {
    std::uint32_t mode = 0;
    double speed = 0.0;
};

} // namespace NS_ClipReader
} // namespace OSKOCORE
