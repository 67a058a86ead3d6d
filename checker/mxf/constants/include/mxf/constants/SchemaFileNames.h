// File names of embedded XML Schemas that the MXF side validates documents against.
#pragma once

#include <string>

// The non-real-time metadata document embedded in an MXF file.
static const std::string NRT_SCHEMA_FILE_NAME = "NonRealTimeMetaV220.xsd";
// The programme metadata of an AS-11 X1 file.
static const std::string DPP_PROGRAMMES_SCHEMA_FILE_NAME = "DM_Programmes.xsd";
