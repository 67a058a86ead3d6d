/*
 * Supplies a frame's acquisition sets on demand. readSets parses the frame's own area of the
 * stream, or reuses the result of the last parse when the area is the same, and then fills the
 * gaps from the movie-level sets in the order they were added. A read that fails or falls short
 * gives an empty result, not an error.
 */
#include "Mp4ClipFrameSets.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <klvmxf/KLVKey.h>
#include <klvmxf/labels/TamoIdentifiers.h>
#include <movapi/RealtimeMetadataSampleParser.h>
#include <nalo/AcquisitionMetadata.h>

namespace movapi {

namespace {

// The family of the set that the movie metadata check makes (octet 7 and zero octets ignored).
bool makersUserDefinedSet(const std::shared_ptr<UserDefinedAcquisitionMetadata>& set)
{
    static constexpr KLVKeyMask family{TAMO_UDAM_SET_2050_0000};
    return set && family == set->getUDAMSetIdentifier();
}

RealtimeMetadataFrame readOwnSets(std::istream& in, const RealtimeMetadataSetsArea& area)
{
    RealtimeMetadataFrame sets;
    try {
        std::vector<char> bytes(area.size);
        // An earlier read may have left the end or fail state set, and the seek would then fail.
        in.clear();
        in.seekg(static_cast<std::streamoff>(area.offset));
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!in.good())
            return {};
        // Findings were reported when the clip was read.
        RealtimeMetadataReportContext quiet;
        quiet.lengthFormReported = true;
        readRealtimeMetadataSets(quiet, bytes, sets);
    } catch (const std::exception&) {
        return {};
    }
    return sets;
}

} // namespace

Mp4FrameSetSource::Mp4FrameSetSource(std::shared_ptr<std::istream> stream) : stream_(std::move(stream)) {}

void Mp4FrameSetSource::addMovieSets(const MovieAcquisitionSets& sets) { movieSets_.push_back(sets); }

void Mp4FrameSetSource::readSets(const RealtimeMetadataSetsArea& area, RealtimeMetadataFrame& frame) const
{
    if (area.size != 0) {
        if (cachedArea_.offset != area.offset || cachedArea_.size != area.size) {
            // An empty result is kept too, so a failed area is not tried again while it stays the
            // latest.
            cached_ = readOwnSets(*stream_, area);
            cachedArea_ = area;
        }
        frame.cameraUnit = cached_.cameraUnit;
        frame.lensUnit = cached_.lensUnit;
        // The list is copied, so a movie set pushed below does not enter cached_.
        frame.userDefined = cached_.userDefined;
    }
    for (const MovieAcquisitionSets& movie : movieSets_) {
        if (!frame.cameraUnit)
            frame.cameraUnit = movie.cameraUnit;
        if (movie.userDefined && std::none_of(frame.userDefined.begin(), frame.userDefined.end(), makersUserDefinedSet))
            frame.userDefined.push_back(movie.userDefined);
    }
}

} // namespace movapi
