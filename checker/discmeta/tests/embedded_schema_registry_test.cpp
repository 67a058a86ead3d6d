// Tests of the embedded schema registry: its keys, the "./" rule and refusals.
#include <discmeta/EmbeddedSchemaRegistry.h>

#include <string>

#include <gtest/gtest.h>

#include <discmeta/MetadataFileKinds.h>
#include <util/assertion.h>

namespace {

void expectRefused(const std::string& name)
{
    EXPECT_FALSE(isEmbeddedSchema(name));
    try {
        (void)getEmbeddedSchema(name);
        FAIL() << "no exception";
    } catch (const util::assertion_failure& failure) {
        EXPECT_STREQ(failure.what(), "assertion failure: valid schema");
    }
}

// Every key of the registry; the schemas not embedded yet are refused until they are added.
TEST(EmbeddedSchemaRegistry, EveryKeyResolvesOrIsRefused)
{
    struct Row {
        const std::string& name;
        bool embedded;
        const char* root;   // a text that the schema holds
    };
    const Row rows[] = {
        {SchemaFileNames::cameraMetaLib,                false, nullptr},
        {SchemaFileNames::cueupinfoV210,                false, nullptr},
        {SchemaFileNames::DiscMetaV200,                 false, nullptr},
        {SchemaFileNames::edlV210,                      false, nullptr},
        {SchemaFileNames::edl_clipinfoV210,             false, nullptr},
        {SchemaFileNames::edl_editlistV210,             false, nullptr},
        {SchemaFileNames::edl_takeinfoV210,             false, nullptr},
        {SchemaFileNames::MediaProfileV230,             false, nullptr},
        {SchemaFileNames::NonRealTimeMetaV220,          true,  "targetNamespace=\"urn:schemas-merid:nonRealTimeMeta:ver.2.20\""},
        {SchemaFileNames::kestoLibV200,                 true,  "targetNamespace=\"urn:schemas-merid:lib:ver.2.00\""},
        {SchemaFileNames::RealTimeMetaBasic,            false, nullptr},
        {SchemaFileNames::RealTimeMetaCameraMeta,       false, nullptr},
        {SchemaFileNames::RealTimeMetaCameraMetaS436m,  false, nullptr},
        {SchemaFileNames::RealTimeMetaS436m,            false, nullptr},
        {W3cXmlNamespaceSchemaLocation,                 true,  "targetNamespace=\"http://www.w3.org/XML/1998/namespace\""},
        {SchemaFileNames::DM_Common,                    false, nullptr},
        {SchemaFileNames::DM_ContentDetails,            false, nullptr},
        {SchemaFileNames::DM_Extras,                    false, nullptr},
        {SchemaFileNames::DM_Identification,            false, nullptr},
        {SchemaFileNames::DM_InVisionAccessServices,    false, nullptr},
        {SchemaFileNames::DM_Programmes,                false, nullptr},
        {SchemaFileNames::DM_Programmes_DomainSpecific, false, nullptr},
    };
    static_assert(sizeof(rows) / sizeof(rows[0]) == 22, "the registry has 22 keys");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const std::string& name : {row.name, "./" + row.name}) {
            if (!row.embedded) {
                expectRefused(name);
                continue;
            }
            EXPECT_TRUE(isEmbeddedSchema(name));
            const std::string& text = getEmbeddedSchema(name);
            EXPECT_NE(text.find(row.root), std::string::npos);
            EXPECT_EQ(&text, &getEmbeddedSchema(row.name));   // one text, kept for the process
        }
    }
}

TEST(EmbeddedSchemaRegistry, OnlyOneLeadingDotSlashIsRemoved)
{
    const std::string& name = SchemaFileNames::NonRealTimeMetaV220;
    for (const std::string& refused : {"././" + name, "/" + name, "schemas/" + name, "../" + name,
                                       std::string("nonrealtimemetav220.xsd"), std::string("./"), std::string(""),
                                       std::string("."), std::string("xml.xsd"), name + " "}) {
        SCOPED_TRACE(refused);
        expectRefused(refused);
    }
}

} // namespace
