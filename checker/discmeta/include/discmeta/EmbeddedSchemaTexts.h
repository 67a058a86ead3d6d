// Schema texts compiled into the library; each is generated at build time from schemas/<name>.xsd.
#pragma once

#include <cstddef>

namespace embedded_schema_text {

// Each text with its length in bytes (the terminating NUL not counted).
extern const char cameraMetaLib[];
// The array is declared without a bound, so sizeof cannot be applied to it here and the length has
// to come from this constant. Passing the constant on also spares a strlen over the whole schema
// text.
extern const std::size_t cameraMetaLibSize;
extern const char cueupinfoV210[];
// A const object at namespace scope has internal linkage by default, so its definition has to see
// this header or say extern itself. Otherwise the symbol stays private to its source file and the
// link fails.
extern const std::size_t cueupinfoV210Size;
extern const char DiscMetaV200[];
extern const std::size_t DiscMetaV200Size;
extern const char edlV210[];
extern const std::size_t edlV210Size;
extern const char edl_clipinfoV210[];
extern const std::size_t edl_clipinfoV210Size;
extern const char edl_editlistV210[];
extern const std::size_t edl_editlistV210Size;
extern const char edl_takeinfoV210[];
extern const std::size_t edl_takeinfoV210Size;
extern const char MediaProfileV230[];
extern const std::size_t MediaProfileV230Size;
extern const char NonRealTimeMetaV220[];
extern const std::size_t NonRealTimeMetaV220Size;
extern const char kestoLibV200[];
extern const std::size_t kestoLibV200Size;
extern const char RealTimeMetaBasic[];
extern const std::size_t RealTimeMetaBasicSize;
extern const char RealTimeMetaCameraMeta[];
extern const std::size_t RealTimeMetaCameraMetaSize;
extern const char RealTimeMetaCameraMetaS436m[];
extern const std::size_t RealTimeMetaCameraMetaS436mSize;
extern const char RealTimeMetaS436m[];
extern const std::size_t RealTimeMetaS436mSize;
extern const char xml[];
extern const std::size_t xmlSize;
extern const char DM_Common[];
extern const std::size_t DM_CommonSize;
extern const char DM_ContentDetails[];
extern const std::size_t DM_ContentDetailsSize;
extern const char DM_Extras[];
extern const std::size_t DM_ExtrasSize;
extern const char DM_Identification[];
extern const std::size_t DM_IdentificationSize;
extern const char DM_InVisionAccessServices[];
extern const std::size_t DM_InVisionAccessServicesSize;
extern const char DM_Programmes[];
extern const std::size_t DM_ProgrammesSize;
extern const char DM_Programmes_Domain[];
// A text added to this list needs both declarations. Since the size leaves out the terminating
// NUL, a terminated copy takes one byte more: a text of 1000 bytes fills 1001.
extern const std::size_t DM_Programmes_DomainSize;

} // namespace embedded_schema_text
