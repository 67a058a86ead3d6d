// Rewraps an OP1a file of MPEG-2 HD 4:2:2 or AVC-Intra 100 (1920x1080 50i, 24-bit PCM tracks) into
// the interleaved recording format: the header partition from the export, SDTI-CP system items,
// index table segments, body partitions (MPEG-2 HD), footer and random index pack as the format
// lays them out, every KLV with a four-byte length and KAG 512. The input's start time code (its first
// timecode component, counted at 25 frames a second) is the start of the header's timecode
// components and of the system items' time codes; its package dates (its material package's) are
// the output's, the current UTC time standing in for a date it lacks.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace mehf_rewrap {

// A basic UMID (SMPTE 330): label, length 0x13, instance number and material number.
using Umid = std::array<std::uint8_t, 32>;

struct PackageUmids {
    Umid material;
    Umid file;
};

struct Options {
    std::filesystem::path input;
    std::filesystem::path output;
    std::filesystem::path nrt;  // empty: no NRT document in the header
};

// Empty on success, else the reason the input was refused or the output could not be written. The
// material and file packages take umids; without them each output has two new UMIDs from the
// recorder's generator, so that no two packages share one.
std::string rewrap(Options const& options, std::optional<PackageUmids> const& umids = std::nullopt);

struct LongOptions {
    std::filesystem::path output;
    std::uint64_t editUnits = 0;       // a multiple of 12, at most a day at 60 a second
    std::uint64_t soundEditUnits = ~std::uint64_t{0};  // edit units with sound, rounded up to 600
};

// A long stream of the recording format without an input: 1280x720 MPEG-2 MP@HL 25 Mbit/s at
// 59.94p in closed GOPs of 12, each picture its headers and an empty slice, with two 16-bit sound
// tracks of silence, each element in a slot with a fill item; body partitions of 600 edit units
// whose index segments follow in the next partition and, all of them, in the footer. The edit units
// from soundEditUnits on carry empty sound elements, so that a file whose ingest stops early stays
// small. Empty on success, else the reason.
std::string writeLong(LongOptions const& options);

} // namespace mehf_rewrap
