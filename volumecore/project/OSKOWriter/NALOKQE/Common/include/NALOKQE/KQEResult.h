// The result code of the writer layers: 0 for success, otherwise the first byte names the layer.
#pragma once

#include <cstdint>

typedef std::uint32_t KQE_RESULT;

constexpr KQE_RESULT KQE_SUCCESS = 0;
