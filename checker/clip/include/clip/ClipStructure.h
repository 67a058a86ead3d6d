// The files of one clip gathered around its non-real-time metadata document: essence, SMI edit
// list, the volume's media profile and the clip's proxy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <libxml/tree.h>

#include <discmeta/Edl.h>
#include <discmeta/MediaProfile.h>
#include <discmeta/NonRealTimeMeta.h>
#include <mxf/EssenceFileMetadata.h>

#include <clip/EdlMediaObjectCalculator.h>

class ErrorHandler;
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

// `nrtPath` and `essencePath` must be absolute (a relative path is made absolute by the caller).
merid::ClipStructure makeClipStructureFromNrtDocument(const std::string& nrtPath, xmlDoc* document,
                                                      const std::string& essencePath,
                                                      std::shared_ptr<ClipEssenceData> essence, ErrorHandler* handler);
merid::ClipStructure makeClipStructureFromFiles(const std::string& nrtPath, const std::string& mediaProfilePath,
                                                const std::string& proxyPath, ErrorHandler* handler);

// Path rules of the clip layout; both '/' and '\' are separators.
std::string clipDirectoryOf(const std::string& path);
std::string clipNameOf(const std::string& path);
bool isStandardNrtFileName(const std::string& name, char letter);
std::string findMediaProfilePath(const std::string& nrtPath);

// Master metadata of an MXF file from its footer (else header) partition. A path with a ".."
// component, or one that is not a regular file, gives an empty pointer and `reason` set.
std::shared_ptr<NALOMasterMetadata> openMxfMediaFile(const std::string& path, std::string* reason = nullptr);
// The MP4/MOV clip reader is not available yet: this throws std::runtime_error.
std::shared_ptr<ClipEssenceData> openMp4MediaFile(const std::string& path);

// True when a path from a document may be opened: no ".." component.
bool isSafeDocumentPath(const std::string& path);
