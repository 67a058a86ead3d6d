/*
 * Takes the movie-wide values from the first metadata atom found in the tree: the UMID and active
 * picture size go into the master metadata, while the camera-unit and user-defined sets are
 * returned for the caller to share among frames.
 */
#include "Mp4ClipAtoms.h"

#include <nalo/NALODefaultMetadata.h>

#include <movapi/MetadataAtoms.h>
#include <movapi/MovieMetadataCheck.h>

namespace movapi {

MovieAcquisitionSets applyMovieMetadata(const std::shared_ptr<QTAtom>& tree, NALODefaultMetadata& master)
{
    const std::vector<std::shared_ptr<MetadataAtom>> metas = findAtoms<MetadataAtom>(tree);
    if (metas.empty())
        return {};
    std::optional<MovieMetadataUmid> umid;
    std::optional<ActivePictureSize> activeSize;
    std::optional<std::string> reelName;
    std::shared_ptr<CameraUnitMetadata> cameraUnit;
    std::shared_ptr<UserDefinedAcquisitionMetadata> userDefinedSet;
    checkMovieMetadata(nullptr, metas.front(), umid, activeSize, reelName, cameraUnit, userDefinedSet);
    if (umid) {
        UMID value;
        // Only an extended value of exactly 1 gives kind 1; other values give 0.
        value.kind = umid->extended == 1 ? 1 : 0;
        value.bytes = umid->bytes;
        master.setMaterialPackageUID(value);
    }
    if (activeSize)
        master.setActiveSize(PictureSize{activeSize->width, activeSize->height});
    return {cameraUnit, userDefinedSet};
}

} // namespace movapi
