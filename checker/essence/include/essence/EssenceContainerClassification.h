// The essence-container code of a header metadata: its essence container labels reduced to one value.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <klvmxf/KLVKey.h>

class MetadataRoot;

// A whole code (0x0101 D-10, 0x0202 DV, 0x0203 MPEG frame-wrapped, 0x0304 MPEG stream 0x61, 0x0205
// RAW, 0x020A Vorn) from the first Preface essence container label of such a mapping; otherwise the
// sound kind (0x0200 AES3, 0x0400 BWF) OR the picture kind (6 AVC, 7 VC-3, 9 uncompressed) of the
// last labels of each kind; 0xFFFF when nothing is recognised or the first root is no Preface.
[[nodiscard]] std::uint16_t classifyEssenceContainers(std::vector<std::shared_ptr<MetadataRoot>> const& roots);

// True for the six MPEG-4 Visual Simple Studio Profile picture codings (registry version ignored).
[[nodiscard]] bool isSimpleStudioProfileCoding(KLVKey const& label);
