// The registry of embedded XML Schemas: file name (or the W3C location) to schema text.
#include "discmeta/EmbeddedSchemaRegistry.h"

#include <functional>
#include <map>
#include <string_view>

#include <util/assertion.h>

#include "discmeta/EmbeddedSchemaTexts.h"
#include "discmeta/MetadataFileKinds.h"

namespace {

using Registry = std::map<std::string, std::string, std::less<>>;

// Built on first use and kept until exit; construction of a function-local static is
// thread-safe, and no lookup can run before it.
const Registry& registry()
{
    namespace text = embedded_schema_text;
    static const Registry schemas = {
        {SchemaFileNames::NonRealTimeMetaV220, {text::NonRealTimeMetaV220, text::NonRealTimeMetaV220Size}},
        {SchemaFileNames::kestoLibV200,        {text::kestoLibV200, text::kestoLibV200Size}},
        {W3cXmlNamespaceSchemaLocation,        {text::xml, text::xmlSize}},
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
