// Parsers of the volume's cue-up information and disc meta documents.
#pragma once

#include <string>
#include <vector>

#include <boost/optional.hpp>
#include <libxml/tree.h>

#include <klvmxf/MXFTimestamp.h>
#include <klvmxf/UMID.h>

#include <discmeta/Located.h>
#include <discmeta/NonRealTimeMeta.h>
#include <discmeta/SmpteTimecode.h>

namespace merid {

// The entries of the cue-up information's history.
struct CueupInfo {
    struct Entry {
        std::string uri;
        boost::optional<UMID> umid;
        smptetimecode ftc;
    };
    std::vector<Located<Entry>> clips;
    std::vector<Located<Entry>> sequentials;
};

class CueupInfoParser {
public:
    CueupInfoParser() = default;
    virtual ~CueupInfoParser() = default;

    // The last "history" element's entries, located at that element (position 0 without one).
    // The root must be "cueupinfo" in the 2.10 namespace ("is cueupInfo").
    Located<CueupInfo> parse(xmlDoc* document) const;
};

Located<CueupInfo::Entry> readCueupEntry(const xmlNode* element);

struct DiscMeta {
    struct DiscKeyFrame {
        boost::optional<std::string> clipId;
        boost::optional<std::string> uri;
        boost::optional<UMID> umid;
        std::uint32_t frameCount = 0;
    };
    struct UserSpecificDate {
        MXFTimestamp value;
        std::string type;
    };
    Located<std::string> kestoIdRef;
    Located<MXFTimestamp> initializedDate;
    boost::optional<Located<NonRealTimeMeta::Title>> mainTitle;
    std::vector<Located<NonRealTimeMeta::Title>> subTitles;
    boost::optional<Located<DiscKeyFrame>> discKeyFrame;
    std::vector<Located<UserSpecificDate>> userSpecificDates;
    boost::optional<Located<std::string>> userDiscId;
    boost::optional<Located<std::string>> description;
};

class DiscMetaParser {
public:
    DiscMetaParser() = default;
    virtual ~DiscMetaParser() = default;

    // The root must be "DiscMeta" in the 2.00 namespace ("is DiscMeta"). Without an
    // "InitializedDate" the record holds the UTC time of the call.
    DiscMeta parse(xmlDoc* document) const;
};

// The element's "value" attribute text (empty when missing), located at the element.
Located<std::string> readTextValueAttribute(const xmlNode* element);

} // namespace merid
