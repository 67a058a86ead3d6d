// The MP4 and QuickTime clip reader: master metadata and one real-time metadata frame per edit unit
// of an MP4 or MOV file, for the non-real-time metadata check.
#pragma once

#include <istream>
#include <memory>

#include <mxf/EssenceFileMetadata.h>

struct RealtimeMetadataReportContext;

// Reads the whole file through the ISO media reader: file type, movie header, embedded
// non-real-time XML, tracks and their real-time metadata samples; for QuickTime-branded files also
// the atom tree and its movie metadata. The stream's position does not matter. Never returns null;
// every failure is an exception (util::assertion_failure, std::runtime_error and the errors of the
// metadata parsers). `context` is handed to every real-time sample read.
std::shared_ptr<EssenceFileMetadata> readMp4Clip(RealtimeMetadataReportContext& context,
                                                 std::shared_ptr<std::istream>& stream);
