// Enumerated attribute texts of the edit lists and the non-real-time metadata, and the codec
// names that the non-real-time metadata accepts. Every map is exact and case-sensitive; look
// texts up with enumValueOfText (EnumTextMap.h) unless a lookup of its own is given.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <discmeta/MetadataFileKinds.h>

// "calcMode" of an edit list's animate element.
enum class EdlCalcMode : std::int32_t {
    discrete = 0,
    linear = 1,
};
extern const std::map<std::string, EdlCalcMode> edlCalcModeByText;

// Root namespace of a SMIL document to the edit-list kind it names (3, 4 or 5).
extern const std::map<std::string, XmlFileKind> edlNamespaceKinds;
// The kind of a SMIL root namespace; XmlFileKind::unknown for any other text.
XmlFileKind edlKindOfNamespace(const std::string& uri);

// "angle" of a VideoRecPort.
enum class VideoRecPortAngle : std::int32_t { left = 0, right = 1, center = 2 };
extern const std::map<std::string, VideoRecPortAngle> videoRecPortAngleByText;

// "type" of the RecordingMode element.
enum class RecordingModeKind : std::int32_t {
    normal = 0,
    intervalRec = 1,
    frameRec = 2,
    slowAndQuickMotion = 3,
    speedRamp = 4,
    continuousRec = 5,
};
extern const std::map<std::string, RecordingModeKind> recordingModeKindByText;

// "eye" of the Stereoscopic3D element.
enum class StereoscopicEye : std::int32_t { left = 0, right = 1, center = 2, all = 3 };
extern const std::map<std::string, StereoscopicEye> stereoscopicEyeByText;

// Leading word of a RelatedTo "rel" text; 0 (none) when no key begins the text.
enum class RelatedFileRelation : std::int32_t {
    none = 0,
    mainStream = 1,
    subStream = 2,
    backup = 3,
    original = 4,
    source = 5,
    angle = 6,
    left = 7,
    right = 8,
    center = 9,
    keyFrame = 10,
};
// No key begins another, so at most one key begins a text.
extern const std::map<std::string, RelatedFileRelation> relatedFileRelationByText;

// The resolution that may follow "subStream" in a relation text.
enum class SubStreamResolution : std::int32_t { HD = 1, SD = 2, SIF = 3 };
extern const std::map<std::string, SubStreamResolution> subStreamResolutionByText;
// Lookup of a resolution text; any other text throws util::assertion_failure "valid subStream".
SubStreamResolution subStreamResolutionOfText(const std::string& text);

// Video codec names of a VideoFrame: 210 names valued by their position, "none" last (209).
extern const std::map<std::string, std::int32_t> nrtVideoCodecTable;
// Audio codec names of an AudioRecPort, valued 0 to 5.
extern const std::map<std::string, std::int32_t> nrtAudioCodecTable;
