// Schema texts compiled into the library; each is generated at build time from schemas/<name>.xsd.
#pragma once

#include <cstddef>

namespace embedded_schema_text {

// Each text with its length in bytes (the terminating NUL not counted).
extern const char kestoLibV200[];
extern const std::size_t kestoLibV200Size;
extern const char NonRealTimeMetaV220[];
extern const std::size_t NonRealTimeMetaV220Size;
extern const char xml[];
extern const std::size_t xmlSize;

} // namespace embedded_schema_text
