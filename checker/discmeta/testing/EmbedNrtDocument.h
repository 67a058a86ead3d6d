// Test support: an MXF file's bytes with a non-real-time metadata document added to its header
// metadata as the UTF-8 text-based DM set of a static DM track of the material package.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nalo/StructuralMetadata.h>

// Copies the file (an ffmpeg OP1a or D-10 file without run-in) with the document added: the
// text-based DM scheme in the Preface, the track in the first material package, the new sets
// and their primer entries after the existing sets. Partition offsets, header byte counts and
// the random index pack follow the grown header; the growth keeps the KAG grid. `schemeVersion`
// is byte 11 of the payload scheme identifier (0x22 for version 2.2).
// Throws std::runtime_error for a file it cannot rewrite.
std::string embedNrtDocument(const std::string& mxf, const std::string& document, unsigned char schemeVersion);

// The static DM track that carries the document: one DM segment whose text-based framework holds
// the UTF-8 text-based set. Appends the new objects, the track first, to `objects`; the track ID
// and number are left to the caller.
std::shared_ptr<StaticTrack> makeNrtDocumentTrack(std::vector<std::shared_ptr<MetadataRoot>>& objects,
                                                  const std::string& document, unsigned char schemeVersion);
