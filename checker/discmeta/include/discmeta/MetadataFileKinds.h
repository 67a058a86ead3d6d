// Kinds of the metadata documents of a clip, the embedded schema of each kind, and media file types.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// Kind of a metadata XML document, recognised by its root element and namespace.
enum class XmlFileKind : std::int32_t {
    unknown = 0,
    CueupInfo = 1,
    DiscMeta = 2,
    ClipInfo = 3,        // clip information (edit-list family)
    EditList = 4,
    TakeInfo = 5,        // take information (edit-list family)
    MediaPro = 6,
    NonRealTimeMeta = 7,
};

// The name under which the reader's messages speak of a kind ("NonReadTimeMeta" for 7 is the
// established spelling); "unknown" for 0 and for any value outside 1 to 7.
const char* xmlFileKindName(XmlFileKind kind);

// File names of the embedded schemas: the keys of the embedded schema registry.
namespace SchemaFileNames {
inline const std::string cameraMetaLib = "cameraMetaLib.xsd";
inline const std::string cueupinfoV210 = "cueupinfoV210.xsd";
inline const std::string DiscMetaV200 = "DiscMetaV200.xsd";
inline const std::string edlV210 = "edlV210.xsd";                   // imported by the three edit-list schemas
inline const std::string edl_clipinfoV210 = "edl_clipinfoV210.xsd";
inline const std::string edl_editlistV210 = "edl_editlistV210.xsd";
inline const std::string edl_takeinfoV210 = "edl_takeinfoV210.xsd";
inline const std::string MediaProfileV230 = "MediaProfileV230.xsd";
inline const std::string NonRealTimeMetaV220 = "NonRealTimeMetaV220.xsd";
inline const std::string kestoLibV200 = "kestoLibV200.xsd";         // imported by the disc metadata schemas
inline const std::string RealTimeMetaBasic = "RealTimeMetaBasic.xsd";
inline const std::string RealTimeMetaCameraMeta = "RealTimeMetaCameraMeta.xsd";
inline const std::string RealTimeMetaCameraMetaS436m = "RealTimeMetaCameraMetaS436m.xsd";
inline const std::string RealTimeMetaS436m = "RealTimeMetaS436m.xsd";
inline const std::string DM_Common = "DM_Common.xsd";
inline const std::string DM_ContentDetails = "DM_ContentDetails.xsd";
inline const std::string DM_Extras = "DM_Extras.xsd";
inline const std::string DM_Identification = "DM_Identification.xsd";
inline const std::string DM_InVisionAccessServices = "DM_InVisionAccessServices.xsd";
inline const std::string DM_Programmes = "DM_Programmes.xsd";       // named by the AS-11 check
inline const std::string DM_Programmes_DomainSpecific = "DM_Programmes_DomainSpecific.xsd";
} // namespace SchemaFileNames

// The schema that validates each document kind: exactly the kinds 1 to 7. Look it up with
// find (or schemaFileNameOfKind), never with operator[].
extern const std::map<XmlFileKind, std::string> schemaFileNameByKind;

// The schema file name of a kind; a kind without an entry throws util::assertion_failure
// "unknown file type".
const std::string& schemaFileNameOfKind(XmlFileKind kind);

// Type of a media file that a media profile or an edit list refers to.
enum class MediaFileType : std::int32_t {
    MXF = 0,
    XML = 1,
    BiM = 2,
    KLV = 3,
    RV_EDL = 4,
    MP4 = 5,
    MOV = 6,
    JPG = 7,
    AVI = 8,
    PPN = 9,
    Private = 10,
};

// File-type text to MediaFileType, exact and case-sensitive ("MXF" is a key, "mxf" is not);
// look texts up with enumValueOfText.
extern const std::map<std::string, MediaFileType> mediaFileTypeByText;
