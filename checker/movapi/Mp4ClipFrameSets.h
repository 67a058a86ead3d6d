// The acquisition-metadata sets of an MP4 clip's frames, built when a frame is read back.
#pragma once

#include <istream>
#include <memory>
#include <vector>

#include <mxf/EssenceFileMetadata.h>

namespace movapi {

// The camera-unit and user-defined sets that the movie metadata check gave for one atom tree.
struct MovieAcquisitionSets {
    std::shared_ptr<CameraUnitMetadata> cameraUnit;
    std::shared_ptr<UserDefinedAcquisitionMetadata> userDefined;
};

// Reads a frame's own sets again from the clip's stream (the set objects of one sets area are built
// once for a run of frames read in turn), then completes them with the movie-level sets, shared by
// every frame rather than copied: a frame without a camera unit takes the movie's, and the movie's
// user-defined set is added unless the frame has a set of the maker's user-defined family. A sets
// area that no longer reads gives no sets of its own. Keeps the stream open while frames refer to it;
// used from one thread at a time.
class Mp4FrameSetSource : public RealtimeMetadataSetSource {
public:
    explicit Mp4FrameSetSource(std::shared_ptr<std::istream> stream);

    // Applies to every frame, after the sets added before.
    void addMovieSets(const MovieAcquisitionSets& sets);
    bool hasMovieSets() const { return !movieSets_.empty(); }

    void readSets(const RealtimeMetadataSetsArea& area, RealtimeMetadataFrame& frame) const override;

private:
    std::shared_ptr<std::istream> stream_;
    std::vector<MovieAcquisitionSets> movieSets_;
    // The sets of the area read last.
    mutable RealtimeMetadataSetsArea cachedArea_;
    mutable RealtimeMetadataFrame cached_;
};

} // namespace movapi
