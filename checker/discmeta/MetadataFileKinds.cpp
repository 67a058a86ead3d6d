// Tables of the metadata document kinds and media file types.
#include <discmeta/MetadataFileKinds.h>

#include <array>
#include <utility>

#include <util/assertion.h>

namespace {

// Indexed by the kind's value.
constexpr std::array<const char*, 8> kindNames = {
    "unknown",          // 0
    "CueupInfo",        // 1
    "DiscMeta",         // 2
    "ClipInfo",         // 3
    "EditList",         // 4
    "TakeInfo",         // 5
    "MediaPro",         // 6
    "NonReadTimeMeta",  // 7
};
// Ties the table to NonRealTimeMeta, whose value 7 plus 1 gives the 8 names. Inserting a kind
// before it raises that value and stops the build until the array length and its names follow; a
// kind added behind it needs this line changed too.
static_assert(kindNames.size() == std::size_t(XmlFileKind::NonRealTimeMeta) + 1, "one name per kind");

} // namespace

const char* xmlFileKindName(XmlFileKind kind)
{
    // The signed type lets one range test catch negative values as well as those past the table,
    // such as 8; both get the name of unknown.
    const auto value = static_cast<std::int32_t>(kind);
    if (value < 0 || value >= std::int32_t(kindNames.size()))
        return kindNames[0];
    return kindNames[std::size_t(value)];
}

// Has no entry for unknown, which therefore cannot be validated against a schema.
const std::map<XmlFileKind, std::string> schemaFileNameByKind = {
    {XmlFileKind::CueupInfo,       SchemaFileNames::cueupinfoV210},
    {XmlFileKind::DiscMeta,        SchemaFileNames::DiscMetaV200},
    {XmlFileKind::ClipInfo,        SchemaFileNames::edl_clipinfoV210},
    {XmlFileKind::EditList,        SchemaFileNames::edl_editlistV210},
    {XmlFileKind::TakeInfo,        SchemaFileNames::edl_takeinfoV210},
    {XmlFileKind::MediaPro,        SchemaFileNames::MediaProfileV230},
    {XmlFileKind::NonRealTimeMeta, SchemaFileNames::NonRealTimeMetaV220},
};

// The reference points into the constant map, so callers may keep it while the program runs.
const std::string& schemaFileNameOfKind(XmlFileKind kind)
{
    const auto found = schemaFileNameByKind.find(kind);
    util::assertion_check(found != schemaFileNameByKind.end(), "unknown file type");
    return found->second;
}

// "RV-EDL" and "private" are spelled differently from their enumerators, so the text cannot be
// derived from the enumerator's name.
const std::map<std::string, MediaFileType> mediaFileTypeByText = {
    {"MXF",     MediaFileType::MXF},
    {"XML",     MediaFileType::XML},
    {"BiM",     MediaFileType::BiM},
    {"KLV",     MediaFileType::KLV},
    {"RV-EDL",  MediaFileType::RV_EDL},
    {"MP4",     MediaFileType::MP4},
    {"MOV",     MediaFileType::MOV},
    {"JPG",     MediaFileType::JPG},
    {"AVI",     MediaFileType::AVI},
    {"PPN",     MediaFileType::PPN},
    {"private", MediaFileType::Private},
};
