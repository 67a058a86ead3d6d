// Test support: an MXF file's bytes with a non-real-time metadata document added to its header
// metadata as the UTF-8 text-based DM set of a static DM track of the material package.
#pragma once

#include <string>

// Copies the file (an ffmpeg OP1a or D-10 file without run-in) with the document added: the
// text-based DM scheme in the Preface, the track in the first material package, the new sets
// and their primer entries after the existing sets. Partition offsets, header byte counts and
// the random index pack follow the grown header; the growth keeps the KAG grid. `schemeVersion`
// is byte 11 of the payload scheme identifier (0x22 for version 2.2).
// Throws std::runtime_error for a file it cannot rewrite.
std::string embedNrtDocument(const std::string& mxf, const std::string& document, unsigned char schemeVersion);
