// MXFFileValidator: builds the validator chain of one MXF file, reads the file once through it and
// runs the checks that follow the read.
#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <string>

#include <libxml/tree.h>

#include "mxf/FileValidator.h"

class IndexSegmentStore;
class KLVFilter;
class MXFGCEssenceHandler;
class MXFGCStructureHandler;
class MXFIndexHandler;
class MXFRVProxySystemHandler;
class MXFSDTICPSystemHandler;
class MXFStructureHandler;
class NALOMetadataHandler;
struct EssenceFileMetadata;

// The check of the clip around an embedded non-real-time metadata document, run after the
// document validated against its schema: the document's path (absolute), the parsed document, the
// checked file's absolute path, what the read gathered of the essence, and the handler (may be
// null). Set by the check run, so that this part does not depend on the clip gathering.
using NrtClipCheck = std::function<void(std::string const& nrtPath, xmlDoc* document, std::string const& essencePath,
                                        std::shared_ptr<EssenceFileMetadata> essence, ErrorHandler* handler)>;

// The tails receive what the chain's last link passes on; empty tails end the events there. Set
// them before validate; the last value set counts.
//
// validate sends the progress texts "Validating sequential read", "Validating index tables",
// "Validating embedded NRT metadata" (when the file carries such a document), "XSD Validation
// successful" (when it validates) and "Validation complete" to the handler's info, and every finding
// to the handler. It catches nothing: an exception of the reader, a validator, the stream or the
// handler ends the run and leaves validate. A stream that cannot be positioned at its end after the
// read throws util::assertion_failure "stream is good()". Without a handler nothing is reported.
class MXFFileValidator : public FileValidator {
public:
    // pictureDumpFileName: when not empty, every picture element's payload is also written there.
    explicit MXFFileValidator(std::string const& pictureDumpFileName);

    void setStructureHandler(std::shared_ptr<MXFStructureHandler> handler);
    void setMetadataHandler(std::shared_ptr<NALOMetadataHandler> handler);
    void setIndexHandler(std::shared_ptr<MXFIndexHandler> handler);
    void setGCStructureHandler(std::shared_ptr<MXFGCStructureHandler> handler);
    void setSDTICPSystemHandler(std::shared_ptr<MXFSDTICPSystemHandler> handler);
    void setRVProxySystemHandler(std::shared_ptr<MXFRVProxySystemHandler> handler);
    void setGCEssenceHandler(std::shared_ptr<MXFGCEssenceHandler> handler);
    void setKLVFilter(std::shared_ptr<KLVFilter> filter);
    // Without one, the embedded document is only validated against its schema.
    void setNrtClipCheck(NrtClipCheck check);
    // Where the index validator keeps the distinct index segments during the read, shared with an
    // index tail that keeps them too; without one it keeps its own.
    void setIndexSegmentStore(std::shared_ptr<IndexSegmentStore> store);

    // Throws util::cmd::bad_usage "cannot open MXF file for reading" when the file cannot be opened.
    void validate(std::string const& path, int family, std::shared_ptr<ErrorHandler> handler) override;
    void validate(std::string const& name, std::shared_ptr<std::istream> stream, int family,
                  std::shared_ptr<ErrorHandler> handler) override;

    struct Tails {
        std::shared_ptr<MXFStructureHandler> structure;
        std::shared_ptr<NALOMetadataHandler> metadata;
        std::shared_ptr<MXFIndexHandler> index;
        std::shared_ptr<MXFGCStructureHandler> gcStructure;
        std::shared_ptr<MXFSDTICPSystemHandler> sdtiCP;
        std::shared_ptr<MXFRVProxySystemHandler> rvProxy;
        std::shared_ptr<MXFGCEssenceHandler> gcEssence;
        std::shared_ptr<KLVFilter> klvFilter;
    };

private:
    std::string pictureDumpFileName_;
    Tails tails_;
    NrtClipCheck nrtClipCheck_;
    std::shared_ptr<IndexSegmentStore> indexSegmentStore_;
};

// Side-car names of an MXF file: the name without its extension (a dot after the last slash or
// backslash), followed by ".sum" for the checksum file and directly by "M01.XML" for the
// non-real-time metadata document.
[[nodiscard]] std::string checksumFileName(std::string const& name);
[[nodiscard]] std::string embeddedNrtDocumentName(std::string const& name);

// Whether a payload scheme version byte (major in the high nibble, minor in the low) names the
// document version: round(version x 10) = 10 x major + minor. A version that is not a finite
// number matches nothing.
[[nodiscard]] bool nrtSchemeVersionMatches(int versionByte, double documentVersion);
