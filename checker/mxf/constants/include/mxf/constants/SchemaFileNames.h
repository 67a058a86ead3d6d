// File names of the embedded XML Schemas: the keys of the embedded schema registry, one constant
// per schema, and the two the MXF side validates documents against.
#pragma once

#include <string>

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

// The non-real-time metadata document embedded in an MXF file.
inline const std::string& NRT_SCHEMA_FILE_NAME = SchemaFileNames::NonRealTimeMetaV220;
// The programme metadata of an AS-11 X1 file.
inline const std::string& DPP_PROGRAMMES_SCHEMA_FILE_NAME = SchemaFileNames::DM_Programmes;
