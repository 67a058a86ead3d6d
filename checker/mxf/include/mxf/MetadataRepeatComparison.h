// The repeat comparison of header metadata: 57 properties of an instance against the first instance.
#pragma once

#include <vector>

class NALOMasterMetadata;

struct RepeatFinding {
    // error, else warning.
    bool error;
    // "<set>.<property> inconsistent with previous instance"
    char const* text;
};

// One finding per differing row, in row order; the per-track and per-channel rows run over the
// current instance's tracks and channels and give one finding per differing index, the channel
// status row right after the sampling-rate row of the same channel.
[[nodiscard]] std::vector<RepeatFinding> compareWithFirstInstance(NALOMasterMetadata const& current,
                                                                  NALOMasterMetadata const& first);
