// Media objects of an SMI edit list's body: their files found and measured, their times as frame
// counts on one timecode base, and their animate children checked against their output spans.
#pragma once

#include <cstdint>
#include <ios>
#include <memory>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include <discmeta/Edl.h>
#include <discmeta/MediaProfile.h>
#include <discmeta/MetadataFileKinds.h>

class ErrorHandler;
class InputLocator;
class NALOMasterMetadata;
class TimecodeCalculator;

namespace merid {


struct EdlTimecodeType {
    std::uint8_t rate = 0;
    bool drop = false;
    bool countForm = false;
};

class EdlMediaObjectCalculator {
public:
    struct MediaObject {
        bool consistent = true;
        bool fileFound = false;
        MediaFileType fileType = MediaFileType::Private;
        std::string message;
        std::streampos position{std::streamoff(0)};
        std::shared_ptr<Edl::MediaProtoAttrs> prototype;
        std::shared_ptr<NALOMasterMetadata> masterMetadata;
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
        std::uint32_t clipBegin = 0;
        std::uint32_t clipEnd = 0;
    };

    EdlMediaObjectCalculator();
    EdlMediaObjectCalculator(const EdlMediaObjectCalculator&) = delete;
    EdlMediaObjectCalculator& operator=(const EdlMediaObjectCalculator&) = delete;
    EdlMediaObjectCalculator(EdlMediaObjectCalculator&&) noexcept;
    EdlMediaObjectCalculator& operator=(EdlMediaObjectCalculator&&) noexcept;
    virtual ~EdlMediaObjectCalculator();

    void build(int kind, const std::string& edlPath, const std::string& mediaProfilePath,
               const Located<Edl::ParPrototype>& body, std::shared_ptr<MediaProfile> mediaProfile,
               InputLocator& locator, ErrorHandler* handler);

    // Timecode text (hh:mm:ss:ff) of a frame count on the edit list's base; empty before a build.
    std::string timecodeText(std::uint32_t frames) const;
    // The edit list's length in frames: the largest end (editList), the taken ref's begin +
    // clipEnd (takeInfo), else 0. takeInfo needs two refs ("enough media objects").
    std::uint32_t outputDuration() const;

    // Reports every object of the four lists (video, audio, metastream, ref) as "editList <element>":
    // a file not found (E_XMLVALIDATOR_EDL_MISSING), and a clip range that the opened file's duration
    // does not hold or that is empty or negative (E_XMLVALIDATOR_EDL_INCONSISTENT, clears the
    // object's `consistent`). The flags start true and end false when any object is not consistent
    // or not found. Each report has the object's position in `locator`; a null handler reports nothing.
    void reportEditListMediaObjects(bool& allConsistent, bool& allFound, InputLocator& locator,
                                    ErrorHandler* handler);
    // The clip-range reports of the ref objects as "takeInfo ref"; `consistent` is left as it is.
    void reportTakeInfoRefObjects(InputLocator& locator, ErrorHandler* handler) const;

    int editListKind = 0;
    boost::optional<EdlTimecodeType> timecodeType;
    std::unique_ptr<TimecodeCalculator> timecodeCalculator;
    bool unsupportedTimecodes = false;
    std::vector<MediaObject> videoObjects;
    std::vector<MediaObject> audioObjects;
    std::vector<MediaObject> metastreamObjects;
    std::vector<MediaObject> refObjects;
};

} // namespace merid
