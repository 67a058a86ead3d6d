// Text maps of the enumerated attributes of the edit lists and the non-real-time metadata.
#include <discmeta/MetadataEnumMaps.h>

#include <util/assertion.h>

#include <discmeta/MetadataNames.h>

// Turns attribute texts and namespace URIs of the metadata documents into enum values. The maps
// are constant tables matched on the whole text with its case, so "hd" does not find the entry
// "HD". Two functions search them and differ on a miss: the namespace lookup answers
// XmlFileKind::unknown, while the sub-stream resolution lookup treats a miss as a broken
// assertion. Code that searches the maps directly has to compare with end() itself, as operator[]
// does not exist on a const map.
const std::map<std::string, EdlCalcMode> edlCalcModeByText = {
    {"discrete", EdlCalcMode::discrete},
    {"linear",   EdlCalcMode::linear},
};

const std::map<std::string, XmlFileKind> edlNamespaceKinds = {
    {MetadataNamespaces::editList, XmlFileKind::EditList},
    {MetadataNamespaces::takeInfo, XmlFileKind::TakeInfo},
    {MetadataNamespaces::clipInfo, XmlFileKind::ClipInfo},
};

// Takes the URI as a complete string: a differing version part or a trailing slash gives unknown,
// as does a namespace that belongs to none of the three edit list kinds.
XmlFileKind edlKindOfNamespace(const std::string& uri)
{
    const auto found = edlNamespaceKinds.find(uri);
    return found == edlNamespaceKinds.end() ? XmlFileKind::unknown : found->second;
}

const std::map<std::string, VideoRecPortAngle> videoRecPortAngleByText = {
    {"left",   VideoRecPortAngle::left},
    {"right",  VideoRecPortAngle::right},
    {"center", VideoRecPortAngle::center},
};

const std::map<std::string, RecordingModeKind> recordingModeKindByText = {
    {"normal",             RecordingModeKind::normal},
    {"intervalRec",        RecordingModeKind::intervalRec},
    {"frameRec",           RecordingModeKind::frameRec},
    {"slowAndQuickMotion", RecordingModeKind::slowAndQuickMotion},
    {"speedRamp",          RecordingModeKind::speedRamp},
    {"continuousRec",      RecordingModeKind::continuousRec},
};

// Has "all" besides the three texts that videoRecPortAngleByText also knows, so the two tables are
// not interchangeable.
const std::map<std::string, StereoscopicEye> stereoscopicEyeByText = {
    {"left",   StereoscopicEye::left},
    {"right",  StereoscopicEye::right},
    {"center", StereoscopicEye::center},
    {"all",    StereoscopicEye::all},
};

const std::map<std::string, RelatedFileRelation> relatedFileRelationByText = {
    {"mainStream", RelatedFileRelation::mainStream},
    {"subStream",  RelatedFileRelation::subStream},
    {"backup",     RelatedFileRelation::backup},
    {"original",   RelatedFileRelation::original},
    {"source",     RelatedFileRelation::source},
    {"angle",      RelatedFileRelation::angle},
    {"left",       RelatedFileRelation::left},
    {"right",      RelatedFileRelation::right},
    {"center",     RelatedFileRelation::center},
    {"keyFrame",   RelatedFileRelation::keyFrame},
};

const std::map<std::string, SubStreamResolution> subStreamResolutionByText = {
    {"HD",  SubStreamResolution::HD},
    {"SD",  SubStreamResolution::SD},
    {"SIF", SubStreamResolution::SIF},
};

SubStreamResolution subStreamResolutionOfText(const std::string& text)
{
    const auto found = subStreamResolutionByText.find(text);
    // The dereference after this needs an entry, so a text such as "4K" must not get past the
    // check.
    util::assertion_check(found != subStreamResolutionByText.end(), "valid subStream");
    return found->second;
}
