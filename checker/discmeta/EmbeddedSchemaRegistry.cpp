// The registry of embedded XML Schemas: file name (or the W3C location) to schema text.
#include <discmeta/EmbeddedSchemaRegistry.h>

#include <functional>
#include <map>
#include <string_view>

#include <util/assertion.h>

#include <discmeta/EmbeddedSchemaTexts.h>
#include <discmeta/MetadataFileKinds.h>

namespace {

using Registry = std::map<std::string, std::string, std::less<>>;

// Built on first use and kept until exit; construction of a function-local static is
// thread-safe, and no lookup can run before it.
const Registry& registry()
{
    namespace text = embedded_schema_text;
    // In the order of the schema table: the document schemas, the libraries they import, the
    // real-time metadata schemas, the XML namespace schema and the AS-11 DPP schemas.
    static const Registry schemas = {
        {SchemaFileNames::cameraMetaLib, {text::cameraMetaLib, text::cameraMetaLibSize}},
        {SchemaFileNames::cueupinfoV210, {text::cueupinfoV210, text::cueupinfoV210Size}},
        {SchemaFileNames::DiscMetaV200, {text::DiscMetaV200, text::DiscMetaV200Size}},
        {SchemaFileNames::edlV210, {text::edlV210, text::edlV210Size}},
        {SchemaFileNames::edl_clipinfoV210, {text::edl_clipinfoV210, text::edl_clipinfoV210Size}},
        {SchemaFileNames::edl_editlistV210, {text::edl_editlistV210, text::edl_editlistV210Size}},
        {SchemaFileNames::edl_takeinfoV210, {text::edl_takeinfoV210, text::edl_takeinfoV210Size}},
        {SchemaFileNames::MediaProfileV230, {text::MediaProfileV230, text::MediaProfileV230Size}},
        {SchemaFileNames::NonRealTimeMetaV220, {text::NonRealTimeMetaV220, text::NonRealTimeMetaV220Size}},
        {SchemaFileNames::kestoLibV200, {text::kestoLibV200, text::kestoLibV200Size}},
        {SchemaFileNames::RealTimeMetaBasic, {text::RealTimeMetaBasic, text::RealTimeMetaBasicSize}},
        {SchemaFileNames::RealTimeMetaCameraMeta, {text::RealTimeMetaCameraMeta, text::RealTimeMetaCameraMetaSize}},
        {SchemaFileNames::RealTimeMetaCameraMetaS436m, {text::RealTimeMetaCameraMetaS436m, text::RealTimeMetaCameraMetaS436mSize}},
        {SchemaFileNames::RealTimeMetaS436m, {text::RealTimeMetaS436m, text::RealTimeMetaS436mSize}},
        {W3cXmlNamespaceSchemaLocation, {text::xml, text::xmlSize}},
        {SchemaFileNames::DM_Common, {text::DM_Common, text::DM_CommonSize}},
        {SchemaFileNames::DM_ContentDetails, {text::DM_ContentDetails, text::DM_ContentDetailsSize}},
        {SchemaFileNames::DM_Extras, {text::DM_Extras, text::DM_ExtrasSize}},
        {SchemaFileNames::DM_Identification, {text::DM_Identification, text::DM_IdentificationSize}},
        {SchemaFileNames::DM_InVisionAccessServices, {text::DM_InVisionAccessServices, text::DM_InVisionAccessServicesSize}},
        {SchemaFileNames::DM_Programmes, {text::DM_Programmes, text::DM_ProgrammesSize}},
        {SchemaFileNames::DM_Programmes_DomainSpecific, {text::DM_Programmes_Domain, text::DM_Programmes_DomainSize}},
    };
    return schemas;
}

std::string_view registryKey(std::string_view name)
{
    if (name.substr(0, 2) == "./")
        name.remove_prefix(2);
    return name;
}

} // namespace

const std::string& getEmbeddedSchema(const std::string& fileName)
{
    const Registry& schemas = registry();
    const auto found = schemas.find(registryKey(fileName));
    util::assertion_check(found != schemas.end(), "valid schema");
    return found->second;
}

bool isEmbeddedSchema(const std::string& fileName)
{
    const Registry& schemas = registry();
    return schemas.find(registryKey(fileName)) != schemas.end();
}
