// Gathering of a clip's files around its non-real-time metadata document.
#pragma once

#include <memory>
#include <string>

#include <libxml/tree.h>

#include <discmeta/ClipStructure.h>

class ErrorHandler;
class NALOMasterMetadata;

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
// Master metadata and per-frame real-time metadata of an MP4 or MOV file; throws when it cannot be read.
std::shared_ptr<ClipEssenceData> openMp4MediaFile(const std::string& path);

// True when a path from a document may be opened: no ".." component.
bool isSafeDocumentPath(const std::string& path);
