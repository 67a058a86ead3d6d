// NALOValidationMode: how much the sequential reader checks beyond reading the file.
#pragma once

namespace NALOValidationMode {

// The family of the file being read; every mode makes the checks of a plain MXF read.
enum Enum {
    DEFAULT = 1,
    AS11_AVC = 2,
    AS11_X1 = 3,
};

} // namespace NALOValidationMode
