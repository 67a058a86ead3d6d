// Tests of the embedded media profile, disc meta, cue-up, edit list and AS-11 DPP schemas.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libxml/xmlIO.h>

#include <discmeta/EmbeddedSchemaRegistry.h>
#include <discmeta/MetadataFileKinds.h>
#include <messages/xml/XMLPointerDeleter.h>
#include <messages/xml/XmlValidation.h>

#include "RecordingErrorHandler.h"

namespace {

using Document = std::unique_ptr<xmlDoc, void (*)(xmlDoc*)>;

Document parse(const std::string& text)
{
    return Document(parseXmlMemory(text, nullptr, nullptr), xmlFreeDoc);
}

const std::string umid = "060A2B340101010501010D4313000000AABBCCDDEEFF00112233445566778899";

std::string mediaProfile(const std::string& version, const std::string& body)
{
    return "<MediaProfile xmlns=\"http://xmlns.merid.com/pro/metadata/mediaprofile\" createdAt=\"2024-03-01T12:00:00Z\""
           " version=\"" + version + "\">" + body + "</MediaProfile>";
}

const std::string properties = "<Properties><System systemId=\"0011223344556677\" systemKind=\"XDS\"/></Properties>";

std::string material(const std::string& attributes, const std::string& children = "")
{
    return properties + "<Contents><Material uri=\"./Clip/C0001.MXF\" type=\"MXF\" " + attributes + ">" + children +
           "</Material></Contents>";
}

const std::string materialAttrs = "fps=\"59.94i\" dur=\"250\"";

std::string discMeta(const std::string& children)
{
    return "<DiscMeta xmlns=\"urn:schemas-merid:discMeta:ver.2.00\">" + children + "</DiscMeta>";
}

const std::string discMetaHead =
    "<KestoIdRef value=\"00112233445566778899AABBCCDDEEFF\"/><InitializedDate value=\"2024-03-01T12:00:00Z\"/>";

std::string cueup(const std::string& history)
{
    return "<cueupinfo xmlns=\"urn:schemas-merid:cueupinfo:ver.2.10\"><history>" + history + "</history></cueupinfo>";
}

std::string smil(const std::string& kind, const std::string& body, const std::string& head = "")
{
    return "<smil xmlns=\"urn:schemas-merid:edl:ver.2.10:" + kind + "\" umid=\"" + umid + "\">" + head + "<body><par>" +
           body + "</par></body></smil>";
}

struct Case {
    const std::string* schema;
    std::string document;
    bool valid;
};

TEST(MetadataSchemas, DocumentsValidateAsTheSchemasDeclare)
{
    using namespace SchemaFileNames;
    const std::string ref = "<ref src=\"C0001.MXF\" clipBegin=\"count=0\" begin=\"count=0\"/>";
    const std::string editVideo = "<video src=\"a.mxf\" clipBegin=\"count=0\" clipEnd=\"count=25fr\" begin=\"count=0\"/>";
    const Case cases[] = {
        // Media profile.
        {&MediaProfileV230, mediaProfile("2.30", properties), true},
        {&MediaProfileV230, mediaProfile("2.20", properties), false},
        {&MediaProfileV230, mediaProfile("2.30", ""), false},
        {&MediaProfileV230, mediaProfile("2.30", properties + "<Contents/>"), false},
        {&MediaProfileV230, mediaProfile("2.30", material(materialAttrs)), true},
        {&MediaProfileV230, mediaProfile("2.30", material("fps=\"59.94i\"")), false},
        {&MediaProfileV230, mediaProfile("2.30", material(materialAttrs, "<Component uri=\"a\" type=\"MXF\"/><Proxy uri=\"b\" type=\"MP4\"/><RelevantInfo uri=\"c\" type=\"XML\"/>")), true},
        {&MediaProfileV230, mediaProfile("2.30", material(materialAttrs, "<Proxy uri=\"b\" type=\"MP4\"/><Component uri=\"a\" type=\"MXF\"/>")), false},
        {&MediaProfileV230, mediaProfile("2.30", material(materialAttrs, "<RelevantInfo uri=\"c\" type=\"XML\"/><Proxy uri=\"b\" type=\"MP4\"/>")), false},
        {&MediaProfileV230, mediaProfile("2.30", material(materialAttrs + " status=\"none\" ch=\"65\" aspectRatio=\"nonstandard\" umid=\"" + umid + "\"")), true},
        {&MediaProfileV230, mediaProfile("2.30", material(materialAttrs, "<Component uri=\"a\" type=\"MXF\" status=\"OK\"/>")), false},
        {&MediaProfileV230, mediaProfile("2.30", "<Properties><System systemId=\"0011223344556677\" systemKind=\"X\"/><Metadata type=\"text/xml; charset=utf-8\" xmlns:o=\"urn:o\" o:a=\"1\"><o:x/></Metadata></Properties>"), true},
        {&MediaProfileV230, mediaProfile("2.30", "<Properties><System systemId=\"0011223344556677\" systemKind=\"X\"/><Metadata type=\"text/xml\" xmlns:o=\"urn:o\"><o:x/><o:y/></Metadata></Properties>"), false},
        {&MediaProfileV230, mediaProfile("2.30", "<Properties><System systemId=\"0011223344556677\" systemKind=\"X\"/><Metadata type=\"textxml\"/></Properties>"), false},
        {&MediaProfileV230, mediaProfile("2.30", "<Properties><System systemId=\"0011223344556677\" systemKind=\"X\"/><Metadata type=\"text/x(ml\"/></Properties>"), false},
        // Disc meta.
        {&DiscMetaV200, discMeta(discMetaHead), true},
        {&DiscMetaV200, discMeta("<InitializedDate value=\"2024-03-01T12:00:00Z\"/>"), false},
        {&DiscMetaV200, discMeta(discMetaHead + "<MainTitle usAscii=\"t\"/><SubTitle usAscii=\"s\"/><DiscKeyFrame clipId=\"C0001\" frameCount=\"12\"/><UserSpecificDate value=\"2024-03-01T12:00:00Z\" type=\"x\"/><UserDiscId value=\"d\"/><Description>text</Description>"), true},
        {&DiscMetaV200, discMeta(discMetaHead + "<DiscKeyFrame clipId=\"C001\" frameCount=\"12\"/>"), false},
        {&DiscMetaV200, discMeta(discMetaHead + "<DiscKeyFrame clipId=\"C00001\" frameCount=\"12\"/>"), false},
        {&DiscMetaV200, discMeta(discMetaHead + "<UserSpecificDate value=\"2024-03-01T12:00:00Z\"/>"), false},
        // Cue-up information.
        {&cueupinfoV210, cueup(""), true},
        {&cueupinfoV210, cueup("<clip uri=\"a\" ftc=\"count=12\"/><sequential uri=\"b\" ftc=\"count=3fr\"/><clip uri=\"c\" ftc=\"smpte-30-drop=00:00:10:00\"/>"), true},
        {&cueupinfoV210, cueup("<clip uri=\"a\" ftc=\"smpte-30=24:00:00:00\"/>"), false},
        {&cueupinfoV210, cueup("<clip uri=\"a\" ftc=\"smpte-23=00:00:00:00\"/>"), false},
        // Edit lists.
        {&edl_clipinfoV210, smil("clipInfo", "<video src=\"a.mxf\" clipBegin=\"count=0\" systemComponent=\"audioOnly\"/><audio src=\"a.mxf\" trackDst=\"CH1\"/><switch><par systemComponent=\"AVC_1920_1080_HP@L4\"><ref src=\"b\"/></par></switch>", "<head><meta name=\"a\" content=\"b\"/><metadata type=\"x\"/><meta name=\"c\" content=\"d\"/></head>"), true},
        {&edl_clipinfoV210, "<smil xmlns=\"urn:schemas-merid:edl:ver.2.10:clipInfo\"><body><par/></body></smil>", false},
        {&edl_clipinfoV210, smil("clipInfo", "<audio src=\"a.mxf\"/>"), false},
        {&edl_clipinfoV210, smil("clipInfo", "<audio src=\"a.mxf\" trackDst=\"CH1\"><animate attributeName=\"a\" to=\"b\" begin=\"count=0\" end=\"count=1\"/></audio>"), false},
        {&edl_clipinfoV210, smil("clipInfo", "", "<head><trackBuffer video=\"1\" audio=\"1\"/></head>"), false},
        {&edl_editlistV210, smil("editList", editVideo + "<audio src=\"a\" clipBegin=\"count=0\" clipEnd=\"smpte-30-drop=00:00:10:00\" begin=\"count=0\" soundLevel=\"-6dB\"/><ref src=\"b\" clipBegin=\"count=0\" clipEnd=\"count=1\" begin=\"count=0\" soundLevel=\"0.5%\"/>"), true},
        {&edl_editlistV210, smil("editList", "<video src=\"a.mxf\" clipBegin=\"count=0\" begin=\"count=0\"/>"), false},
        {&edl_editlistV210, smil("editList", "<switch/>"), false},
        {&edl_editlistV210, smil("editList", "<ref src=\"b\" clipBegin=\"count=0\" clipEnd=\"count=1\" begin=\"count=0\" soundLevel=\"6 dB\"/>"), false},
        {&edl_editlistV210, smil("editList", "<ref src=\"b\" clipBegin=\"smpte-23=00:00:00:00\" clipEnd=\"count=1\" begin=\"count=0\"/>"), false},
        {&edl_takeinfoV210, smil("takeInfo", ref + ref), true},
        {&edl_takeinfoV210, smil("takeInfo", ref), false},
        {&edl_takeinfoV210, smil("takeInfo", ref + "<ref src=\"C0001.MXF\" begin=\"count=0\"/>"), false},
        {&edl_takeinfoV210, smil("takeInfo", ref + "<ref src=\"C0001.MXF\" clipBegin=\"count=0\" begin=\"count=0\" end=\"count=9\"/>"), false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(*row.schema + ": " + row.document);
        const Document document = parse(row.document);
        ASSERT_NE(document, nullptr);
        RecordingErrorHandler handler;
        EXPECT_EQ(validateXmlWithSchema(document.get(), *row.schema, nullptr, &handler), row.valid) << handler.texts();
    }
}

// Every schema that a validation can name compiles with everything it loads.
TEST(MetadataSchemas, EverySchemaCompiles)
{
    using namespace SchemaFileNames;
    const Document document = parse("<unrelated/>");
    registerSchemaInputCallbacks();
    for (const std::string* name :
         {&cueupinfoV210, &DiscMetaV200, &edlV210, &edl_clipinfoV210, &edl_editlistV210, &edl_takeinfoV210,
          &MediaProfileV230, &NonRealTimeMetaV220, &kestoLibV200, &RealTimeMetaBasic, &RealTimeMetaCameraMeta,
          &RealTimeMetaCameraMetaS436m, &RealTimeMetaS436m, &DM_Common, &DM_ContentDetails, &DM_Extras,
          &DM_Identification, &DM_InVisionAccessServices, &DM_Programmes, &DM_Programmes_DomainSpecific}) {
        SCOPED_TRACE(*name);
        RecordingErrorHandler handler;
        try {
            EXPECT_FALSE(validateXmlWithSchema(document.get(), *name, nullptr, &handler));
        } catch (const std::exception& failure) {
            ADD_FAILURE() << failure.what() << "\n" << handler.texts();
        }
    }
}

// Every name that libxml2's input layer is asked for while it is consulted before ours.
std::vector<std::string> requested;
int recordRequest(const char* uri)
{
    requested.emplace_back(uri);
    return 0;   // declined: the embedded handlers answer
}

TEST(MetadataSchemas, DppProgrammesLoadsTheOtherDmSchemasFromTheRegistry)
{
    registerSchemaInputCallbacks();
    ASSERT_GE(xmlRegisterInputCallbacks(recordRequest, nullptr, nullptr, nullptr), 0);
    const std::string dpp = "http://www.digitalproductionpartnership.co.uk/schema/as/block/";
    const Document document = parse(
        "<pg0:Programmes_DM xmlns:pg0=\"" + dpp + "DM_Programmes/\" xmlns:id=\"" + dpp + "DM_Identification/\" xmlns:pg1=\"" +
        dpp + "DM_Programmes_DomainSpecific/\" xmlns:acs=\"" + dpp + "DM_InVisionAccessServices/\" xmlns:cd=\"" + dpp +
        "DM_ContentDetails/\"><id:Identifiers><id:Production_Number>P1</id:Production_Number></id:Identifiers>"
        "<pg1:Programmes_DomainSpecific_DM><pg1:Series_Title>S</pg1:Series_Title><pg1:Programme_Title>P</pg1:Programme_Title>"
        "<pg1:Episode_Title_Number>1</pg1:Episode_Title_Number></pg1:Programmes_DomainSpecific_DM>"
        "<acs:In_Vision_Access_Services><acs:Audio_Description_Present>false</acs:Audio_Description_Present>"
        "</acs:In_Vision_Access_Services><cd:Content_Details><cd:Genre>Drama</cd:Genre></cd:Content_Details></pg0:Programmes_DM>");
    requested.clear();
    RecordingErrorHandler handler;
    const bool valid = validateXmlWithSchema(document.get(), SchemaFileNames::DM_Programmes, nullptr, &handler);
    xmlPopInputCallbacks();
    EXPECT_TRUE(valid) << handler.texts();
    std::vector<std::string> names;
    for (const std::string& name : requested) {
        EXPECT_TRUE(isEmbeddedSchema(name)) << name;
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    const std::vector<std::string> expected = {"DM_Identification.xsd", "DM_Common.xsd", "DM_Programmes_DomainSpecific.xsd",
                                               "DM_InVisionAccessServices.xsd", "DM_ContentDetails.xsd", "DM_Extras.xsd"};
    std::vector<std::string> sortedNames = names, sortedExpected = expected;
    std::sort(sortedNames.begin(), sortedNames.end());
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(sortedNames, sortedExpected);
}

} // namespace
