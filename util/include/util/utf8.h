// UTF-8 decoding (utfcpp) reachable as util::utf8.
#pragma once

#include <utf8cpp/utf8.h>

namespace util {
namespace utf8 = ::utf8;
}
