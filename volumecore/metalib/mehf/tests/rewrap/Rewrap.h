// Rewraps an OP1a file of MPEG-2 HD 4:2:2 or AVC-Intra 100 (1920x1080 50i, 24-bit PCM tracks) into
// the interleaved recording format: the header partition from the export, SDTI-CP system items,
// index table segments, body partitions (MPEG-2 HD), footer and random index pack as the format
// lays them out, every KLV with a four-byte length and KAG 512.
#pragma once

#include <filesystem>
#include <string>

namespace mehf_rewrap {

struct Options {
    std::filesystem::path input;
    std::filesystem::path output;
    std::filesystem::path nrt;  // empty: no NRT document in the header
};

// Empty on success, else the reason the input was refused or the output could not be written.
std::string rewrap(Options const& options);

} // namespace mehf_rewrap
