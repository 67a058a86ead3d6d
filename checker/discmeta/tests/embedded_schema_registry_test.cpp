// Tests of the embedded schema registry: its keys, the "./" rule and refusals.
#include <discmeta/EmbeddedSchemaRegistry.h>

#include <string>

#include <gtest/gtest.h>

#include <discmeta/MetadataFileKinds.h>
#include <util/assertion.h>

namespace {

// Checks that the query and the getter agree on a refused name: the first returns false, the
// second throws. The message is compared word for word, so rewording that assertion breaks these
// tests.
void expectRefused(const std::string& name)
{
    EXPECT_FALSE(isEmbeddedSchema(name));
    try {
        (void)getEmbeddedSchema(name);
        // FAIL() returns from the function at once, which is why this helper has to return void.
        FAIL() << "no exception";
    } catch (const util::assertion_failure& failure) {
        EXPECT_STREQ(failure.what(), "assertion failure: valid schema");
    }
}

// Every key of the registry, also asked for with one leading "./".
TEST(EmbeddedSchemaRegistry, EveryKeyResolves)
{
    struct Row {
        const std::string& name;
        const char* text;   // a text that the schema holds
    };
    // The DM_ rows hold just the tail of their namespace and take this start from here. The slash
    // and quote that end each tail matter: "DM_Programmes/" followed by a quote cannot match the
    // schema of DM_Programmes_DomainSpecific.
    const std::string dpp = "targetNamespace=\"http://www.digitalproductionpartnership.co.uk/schema/as/block/";
    const Row rows[] = {
        {SchemaFileNames::cameraMetaLib,                "name=\"CameraMetadataType\""},
        {SchemaFileNames::cueupinfoV210,                "targetNamespace=\"urn:schemas-merid:cueupinfo:ver.2.10\""},
        {SchemaFileNames::DiscMetaV200,                 "targetNamespace=\"urn:schemas-merid:discMeta:ver.2.00\""},
        {SchemaFileNames::edlV210,                      "targetNamespace=\"urn:schemas-merid:edl:ver.2.10\""},
        {SchemaFileNames::edl_clipinfoV210,             "targetNamespace=\"urn:schemas-merid:edl:ver.2.10:clipInfo\""},
        {SchemaFileNames::edl_editlistV210,             "targetNamespace=\"urn:schemas-merid:edl:ver.2.10:editList\""},
        {SchemaFileNames::edl_takeinfoV210,             "targetNamespace=\"urn:schemas-merid:edl:ver.2.10:takeInfo\""},
        {SchemaFileNames::MediaProfileV230,             "targetNamespace=\"http://xmlns.merid.com/pro/metadata/mediaprofile\""},
        {SchemaFileNames::NonRealTimeMetaV220,          "targetNamespace=\"urn:schemas-merid:nonRealTimeMeta:ver.2.20\""},
        {SchemaFileNames::kestoLibV200,                 "targetNamespace=\"urn:schemas-merid:lib:ver.2.00\""},
        {SchemaFileNames::RealTimeMetaBasic,            "targetNamespace=\"urn:schemas-merid:realTimeMeta\""},
        {SchemaFileNames::RealTimeMetaCameraMeta,       "targetNamespace=\"urn:schemas-merid:realTimeMeta:cameraMeta\""},
        {SchemaFileNames::RealTimeMetaCameraMetaS436m,  "targetNamespace=\"urn:schemas-merid:realTimeMeta:cameraMeta:s436m\""},
        {SchemaFileNames::RealTimeMetaS436m,            "targetNamespace=\"urn:schemas-merid:realTimeMeta:s436m\""},
        {W3cXmlNamespaceSchemaLocation,                 "targetNamespace=\"http://www.w3.org/XML/1998/namespace\""},
        {SchemaFileNames::DM_Common,                    "DM_Common/\""},
        {SchemaFileNames::DM_ContentDetails,            "DM_ContentDetails/\""},
        {SchemaFileNames::DM_Extras,                    "DM_Extras/\""},
        {SchemaFileNames::DM_Identification,            "DM_Identification/\""},
        {SchemaFileNames::DM_InVisionAccessServices,    "DM_InVisionAccessServices/\""},
        {SchemaFileNames::DM_Programmes,                "DM_Programmes/\""},
        {SchemaFileNames::DM_Programmes_DomainSpecific, "DM_Programmes_DomainSpecific/\""},
    };
    // This counts the rows of the table above, not the entries of the registry. A key added to the
    // registry needs its own row and a new count here, or it stays untested.
    static_assert(sizeof(rows) / sizeof(rows[0]) == 22, "the registry has 22 keys");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A name that starts with "DM_" gets the shared start put before its tail, and other rows
        // are searched for as they stand. DM_Extras, for example, looks for the shared start
        // followed by DM_Extras/ and the closing quote.
        const std::string expected = row.name.compare(0, 3, "DM_") == 0 ? dpp + row.text : row.text;
        for (const std::string& name : {row.name, "./" + row.name}) {
            EXPECT_TRUE(isEmbeddedSchema(name));
            const std::string& text = getEmbeddedSchema(name);
            EXPECT_NE(text.find(expected), std::string::npos);
            // The addresses are compared, so a getter that built a new string for each call or for
            // each spelling would fail even with equal text.
            EXPECT_EQ(&text, &getEmbeddedSchema(row.name));   // one text, kept for the process
        }
    }
}

TEST(EmbeddedSchemaRegistry, OnlyOneLeadingDotSlashIsRemoved)
{
    const std::string& name = SchemaFileNames::NonRealTimeMetaV220;
    // Removing one "./" from "././name" leaves "./name", which is no key, and "./" alone leaves an
    // empty name. The rest shows that matching is exact: another case, a trailing blank or a
    // folder in front is enough to be refused.
    for (const std::string& refused : {"././" + name, "/" + name, "schemas/" + name, "../" + name,
                                       std::string("nonrealtimemetav220.xsd"), std::string("./"), std::string(""),
                                       std::string("."), std::string("xml.xsd"), name + " "}) {
        // The expectations fail inside the helper, at the same place for each name, so the trace
        // has to tell which name it was.
        SCOPED_TRACE(refused);
        expectRefused(refused);
    }
}

} // namespace
