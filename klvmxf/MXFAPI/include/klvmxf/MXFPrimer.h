// Primer entries: a local tag and the property key it stands for; a primer is a vector of them in
// coded order.
#pragma once

#include <utility>
#include <vector>

#include <klvmxf/KLVKey.h>

// External form, 18 bytes: the tag (2, big-endian), then the 16 key bytes.
using MXFPrimerEntry = std::pair<unsigned short, KLVKey>;
using MXFPrimer = std::vector<MXFPrimerEntry>;
