// What essence container and picture coding labels tell of a file: its essence format and coding facts.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <klvmxf/KLVKey.h>
#include <nalo/NALOEssenceFormat.h>

namespace nalo::master {

// The labels in order: the first container of a whole format (D-10, DV, MPEG elementary stream, disc
// proxy, RAW, compressed RAW) decides; otherwise the last picture and the last sound container found
// make the code, 0xFF standing for the kind not found. A container of MPEG sound makes the sound kind
// SOUND_CODED in either case. NONE when no label is known.
[[nodiscard]] NALOEssenceFormat::Enum classifyEssenceContainers(std::vector<KLVKey> const& labels);
// The format with SOUND_CODED as its sound kind.
[[nodiscard]] NALOEssenceFormat::Enum withCodedSound(NALOEssenceFormat::Enum format);
// A sound coding label of coded (not linear PCM, not A-law) sound: MPEG audio, AC-3, AAC and the like.
[[nodiscard]] bool isCodedSoundCompression(KLVKey const& coding);

// The nominal rate of the first DV container among the labels (25, 50 or 100 Mbit/s).
[[nodiscard]] std::optional<std::uint32_t> dvBitRate(std::vector<KLVKey> const& labels);

// The profile-and-level value a coding label carries: RAW (its three digits), compressed RAW (its
// bitstream type), ProRes (the profile number) and VC-3 (the compression ID).
[[nodiscard]] std::optional<std::uint16_t> codingProfileAndLevel(KLVKey const& coding);

// AVC intra profiles and classes: every picture is an I picture.
[[nodiscard]] bool isIntraOnlyAVCCoding(KLVKey const& coding);
// The maker's MPEG-2 long-GOP codings of 540 coded lines.
[[nodiscard]] bool isHalfVerticalResolutionCoding(KLVKey const& coding);
// MPEG-4 Simple Studio Profile, levels 1 to 6.
[[nodiscard]] bool isStudioProfileCoding(KLVKey const& coding);

} // namespace nalo::master
