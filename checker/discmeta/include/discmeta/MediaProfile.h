// The record of a media profile document and its parser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/optional.hpp>
#include <libxml/tree.h>

#include <klvmxf/MXFTimestamp.h>
#include <klvmxf/UMID.h>

#include <discmeta/Located.h>
#include <discmeta/MetadataNames.h>
#include <discmeta/NonRealTimeMeta.h>

namespace merid {

// Texts are kept as the document writes them; numbers, date-times, UMIDs and the status are
// converted. Lists keep document order.
struct MediaProfile {
    struct System {
        std::string systemId;
        std::string systemKind;
        boost::optional<std::string> masterVersion;
    };
    struct Attached {
        std::string mediaId;
        std::string mediaKind;
        boost::optional<std::string> mediaName;
    };
    struct Metadata {
        std::string type;
    };
    struct Properties {
        Located<System> system;
        boost::optional<Located<Attached>> attached;
        std::vector<Located<Metadata>> metadata;
    };
    // A "Component" or "Proxy" entry of a material.
    struct SubEssence {
        boost::optional<std::string> mediaId;
        boost::optional<std::string> mediaKind;
        boost::optional<std::string> mediaName;
        std::string uri;
        std::string type;
        boost::optional<std::uint64_t> fileSize;   // read as unsigned 32-bit
        boost::optional<MXFTimestamp> date;
        boost::optional<std::string> videoType;
        boost::optional<std::string> videoAvgRate;
        boost::optional<std::string> audioType;
        boost::optional<std::string> audioAvgRate;
        boost::optional<std::string> fps;
        boost::optional<std::uint32_t> dur;
        boost::optional<std::uint16_t> ch;
        boost::optional<std::uint16_t> videoCh;
        boost::optional<std::string> aspectRatio;
        std::uint32_t offset = 0;
        boost::optional<UMID> umid;
    };
    struct RelevantInfo {
        boost::optional<std::string> mediaId;
        boost::optional<std::string> mediaKind;
        boost::optional<std::string> mediaName;
        std::string uri;
        std::string type;
        boost::optional<std::uint64_t> fileSize;
        boost::optional<MXFTimestamp> date;
        boost::optional<std::string> fps;
        boost::optional<std::uint32_t> dur;
        std::uint32_t offset = 0;
    };
    struct Material {
        std::vector<Located<SubEssence>> components;
        std::vector<Located<SubEssence>> proxies;
        std::vector<Located<RelevantInfo>> relevantInfos;
        std::string uri;
        boost::optional<std::string> title;
        std::string type;
        boost::optional<std::uint64_t> fileSize;
        boost::optional<MXFTimestamp> date;
        boost::optional<std::string> videoType;
        boost::optional<std::string> videoAvgRate;
        boost::optional<std::string> audioType;
        boost::optional<std::string> audioAvgRate;
        std::string fps;
        std::uint32_t dur = 0;
        boost::optional<std::uint16_t> ch;
        boost::optional<std::uint16_t> videoCh;
        boost::optional<std::string> aspectRatio;
        std::uint32_t offset = 0;
        boost::optional<UMID> umid;
        boost::optional<UMID> original;
        boost::optional<TargetMaterialStatus> status;
    };

    Located<Properties> properties;
    std::vector<Located<Material>> materials;
    std::string createdAt;
    std::string version;   // the version the caller hands the parser ("2.00" for a 2.00 document)
    std::string baseUri = DefaultBaseUri;
};

class MediaProfileParser {
public:
    MediaProfileParser() = default;
    virtual ~MediaProfileParser() = default;

    // The root must be "MediaProfile" in the media profile namespace ("is media pro"); `version`
    // becomes the record's version.
    MediaProfile parse(xmlDoc* document, const std::string& version) const;
};

Located<MediaProfile::SubEssence> readSubEssence(const xmlNode* element);

} // namespace merid
