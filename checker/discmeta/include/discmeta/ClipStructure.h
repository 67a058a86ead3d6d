// The files of one clip gathered around its non-real-time metadata document: essence, SMI edit
// list, the volume's media profile and the clip's proxy. Gathered by the clip part, read by the
// non-real-time metadata validator.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <discmeta/Edl.h>
#include <discmeta/EdlMediaObjectCalculator.h>
#include <discmeta/MediaProfile.h>
#include <discmeta/NonRealTimeMeta.h>
#include <mxf/EssenceFileMetadata.h>

class NALOMasterMetadata;

// What a clip's essence is; the first that applies, in this order.
enum class ClipStorageKind : std::uint32_t {
    None = 0,
    MxfFile = 1,
    Mp4File = 2,
    MovFile = 3,
    EditList = 4,
};

// Master metadata and per-frame real-time metadata of a clip's essence.
using ClipEssenceData = EssenceFileMetadata;

namespace merid {

struct ClipStructure {
    std::string nrtPath;
    std::string nrtDirectory;     // ends in one separator
    std::string nrtFileName;
    std::string parentDirectory;  // ends in one separator
    std::string clipName;         // empty for a non-standard document name
    std::string essencePath;
    bool essencePathGiven = false;
    NonRealTimeMeta nrtMeta;
    ClipStorageKind storageKind = ClipStorageKind::None;
    std::shared_ptr<ClipEssenceData> essence;
    std::shared_ptr<Edl> editList;
    EdlMediaObjectCalculator mediaObjects;
    std::shared_ptr<MediaProfile> mediaProfile;
    std::shared_ptr<NALOMasterMetadata> proxy;
};

} // namespace merid
