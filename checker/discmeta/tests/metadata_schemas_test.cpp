// Tests of the embedded media profile, disc meta, cue-up, edit list, real-time camera metadata and
// AS-11 DPP schemas.
#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>

#include <discmeta/EmbeddedSchemaRegistry.h>
#include <discmeta/MetadataFileKinds.h>
#include <messages/xml/XMLPointerDeleter.h>
#include <messages/xml/XmlValidation.h>

#include "RecordingErrorHandler.h"

namespace {

using Document = std::unique_ptr<xmlDoc, void (*)(xmlDoc*)>;

// Parses text from memory and hands the tree to a Document, which frees it with xmlFreeDoc. The
// result can be null, so tests assert on it before validating; otherwise a typing error in a test
// document could pass for a schema rejection.
Document parse(const std::string& text)
{
    return Document(parseXmlMemory(text, nullptr, nullptr), xmlFreeDoc);
}

// 64 hex digits, that is 32 bytes. The camera frames write it once as umidRef and twice in a row
// as the 128-digit BodyUmid.
const std::string umid = "060A2B340101010501010D4313000000AABBCCDDEEFF00112233445566778899";

// Wraps a body in a media profile root. The version is a parameter because the schema checks it:
// the same body passes with "2.30" and fails with "2.20".
std::string mediaProfile(const std::string& version, const std::string& body)
{
    return "<MediaProfile xmlns=\"http://xmlns.merid.com/pro/metadata/mediaprofile\" createdAt=\"2024-03-01T12:00:00Z\""
           " version=\"" + version + "\">" + body + "</MediaProfile>";
}

// The shortest body the media profile schema accepts: Contents may be missing altogether, but an
// empty Contents is rejected.
const std::string properties = "<Properties><System systemId=\"0011223344556677\" systemKind=\"XDS\"/></Properties>";

// Builds a body with one Material after the required Properties. The uri and type are fixed, so a
// case varies just the remaining attributes and the children.
std::string material(const std::string& attributes, const std::string& children = "")
{
    return properties + "<Contents><Material uri=\"./Clip/C0001.MXF\" type=\"MXF\" " + attributes + ">" + children +
           "</Material></Contents>";
}

// The attributes a Material needs besides uri and type. Leaving out dur alone already makes the
// document invalid.
const std::string materialAttrs = "fps=\"59.94i\" dur=\"250\"";

// Wraps children in a disc meta root; callers normally put discMetaHead in front of the optional
// elements.
std::string discMeta(const std::string& children)
{
    return "<DiscMeta xmlns=\"urn:schemas-merid:discMeta:ver.2.00\">" + children + "</DiscMeta>";
}

// The opening elements that suffice for a valid disc meta document. With InitializedDate alone,
// the KestoIdRef missing, validation fails.
const std::string discMetaHead =
    "<KestoIdRef value=\"00112233445566778899AABBCCDDEEFF\"/><InitializedDate value=\"2024-03-01T12:00:00Z\"/>";

// Wraps entries in a cue-up document. An empty history is valid, so a failing row owes its result
// to the entry it passes.
std::string cueup(const std::string& history)
{
    return "<cueupinfo xmlns=\"urn:schemas-merid:cueupinfo:ver.2.10\"><history>" + history + "</history></cueupinfo>";
}

// Builds an edit list document. The kind is the last part of the namespace, so it has to match the
// schema that the row names: "clipInfo" for edl_clipinfoV210. The umid is written every time,
// which is why the row that tests its absence spells out the whole document.
std::string smil(const std::string& kind, const std::string& body, const std::string& head = "")
{
    return "<smil xmlns=\"urn:schemas-merid:edl:ver.2.10:" + kind + "\" umid=\"" + umid + "\">" + head + "<body><par>" +
           body + "</par></body></smil>";
}

// One row of the table: a document, the schema to hold it against and the expected verdict.
struct Case {
    // Points at one of the SchemaFileNames constants and owns nothing; it is dereferenced for both
    // the trace and the validation.
    const std::string* schema;
    std::string document;
    bool valid;
};

// Holds each document against its schema and compares the verdict. Valid and invalid rows mostly
// differ in a single detail, so that a wrong verdict points to one rule of the schema.
TEST(MetadataSchemas, DocumentsValidateAsTheSchemasDeclare)
{
    using namespace SchemaFileNames;
    // A complete entry for a take list. Two of them make a valid list and one does not; the second
    // entry also fails when it lacks clipBegin or has an end.
    const std::string ref = "<ref src=\"C0001.MXF\" clipBegin=\"count=0\" begin=\"count=0\"/>";
    // A complete entry for an edit list. Unlike the video in a clip info document, it cannot do
    // without clipEnd.
    const std::string editVideo = "<video src=\"a.mxf\" clipBegin=\"count=0\" clipEnd=\"count=25fr\" begin=\"count=0\"/>";
    // Read each rejected row against its accepted neighbour. Material children must come in the
    // order Component, Proxy, RelevantInfo. Metadata takes one foreign child but not two, and its
    // type needs a slash. A clipId is accepted as "C0001", but "C001" and "C00001" have a digit
    // too few or too many. A smpte-30 time stops short of hour 24, and smpte-23 is no known time
    // base. A soundLevel may be "-6dB" or "0.5%", but not "6 dB" with a blank.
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
        // The document goes into the trace because the rows have no names of their own; a failure
        // then shows the schema and the text together.
        SCOPED_TRACE(*row.schema + ": " + row.document);
        const Document document = parse(row.document);
        // A malformed document ends the whole test. Without this check, the rows that expect false
        // could pass for the wrong reason.
        ASSERT_NE(document, nullptr);
        // A new handler for each row keeps the messages of earlier rows, many of which are meant
        // to fail, out of the output.
        RecordingErrorHandler handler;
        EXPECT_EQ(validateXmlWithSchema(document.get(), *row.schema, nullptr, &handler), row.valid) << handler.texts();
    }
}

// Every schema that a validation can name compiles with everything it loads.
TEST(MetadataSchemas, EverySchemaCompiles)
{
    using namespace SchemaFileNames;
    // A root element that the schemas do not declare. Validation therefore has to return false,
    // but it can only get that far once the schema has compiled.
    const Document document = parse("<unrelated/>");
    // Has to come before the first validation: schemas that import or include others find them
    // through these libxml2 callbacks.
    registerSchemaInputCallbacks();
    // A schema added to SchemaFileNames is not picked up by itself; it has to be entered in this
    // list to be compiled by the test.
    for (const std::string* name :
         {&cueupinfoV210, &DiscMetaV200, &edlV210, &edl_clipinfoV210, &edl_editlistV210, &edl_takeinfoV210,
          &MediaProfileV230, &NonRealTimeMetaV220, &kestoLibV200, &RealTimeMetaBasic, &RealTimeMetaCameraMeta,
          &RealTimeMetaCameraMetaS436m, &RealTimeMetaS436m, &DM_Common, &DM_ContentDetails, &DM_Extras,
          &DM_Identification, &DM_InVisionAccessServices, &DM_Programmes, &DM_Programmes_DomainSpecific}) {
        SCOPED_TRACE(*name);
        RecordingErrorHandler handler;
        try {
            // False is the passing result: the schema compiled and turned the document down.
            // Problems in loading or compiling are expected as an exception instead.
            EXPECT_FALSE(validateXmlWithSchema(document.get(), *name, nullptr, &handler));
        } catch (const std::exception& failure) {
            // Records the failure without leaving the loop, so one broken schema does not hide the
            // state of those after it.
            ADD_FAILURE() << failure.what() << "\n" << handler.texts();
        }
    }
}

// Declarations read from a schema text.
bool isSchemaNode(const xmlNode* node, const char* kind)
{
    // Compares the namespace address and not the prefix, so it makes no difference whether a
    // schema writes xs: or xsd:. The null test must precede the access to href, because an element
    // may have no namespace.
    return node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
           xmlStrEqual(node->ns->href, BAD_CAST "http://www.w3.org/2001/XMLSchema") &&
           xmlStrEqual(node->name, BAD_CAST kind);
}

// Reads an attribute as a string. A missing attribute gives an empty string, the same as an empty
// one, and several checks use "" to mean "not declared".
std::string schemaProp(const xmlNode* node, const char* name)
{
    // libxml2 returns an allocated copy that the caller has to release, so the text is moved into
    // a std::string before xmlFree.
    xmlChar* value = xmlGetProp(node, BAD_CAST name);
    const std::string text = value == nullptr ? std::string() : reinterpret_cast<const char*>(value);
    xmlFree(value);
    return text;
}

// The values of `property` of every descendant of `node` of the given kind, in document order.
void collectDeclared(const xmlNode* node, const char* kind, const char* property, std::vector<std::string>& names)
{
    // Walks the children and not the node itself. It goes into every child, matching or not, since
    // declarations often lie inside sequences, choices or extensions that do not match the kind.
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        // Adding a match before descending into it is what gives document order. A match without
        // the property still adds an empty string, so the result has one entry for each
        // declaration.
        if (isSchemaNode(child, kind))
            names.push_back(schemaProp(child, property));
        collectDeclared(child, kind, property, names);
    }
}

// Collects into a new vector. With the default property, a declaration that uses ref in place of
// name appears as an empty string; pass "ref" to read those.
std::vector<std::string> declared(const xmlNode* node, const char* kind, const char* property = "name")
{
    std::vector<std::string> names;
    collectDeclared(node, kind, property, names);
    return names;
}

// The first descendant of `node` of the given kind whose name is `name`; null when there is none.
const xmlNode* firstDeclared(const xmlNode* node, const char* kind, const std::string& name)
{
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        // The child is tested before its own descendants, so an outer declaration wins over one of
        // the same name nested in it.
        if (isSchemaNode(child, kind) && schemaProp(child, "name") == name)
            return child;
        // Passes a match from deeper down straight up through the recursion, which ends the search
        // at the first one.
        if (const xmlNode* found = firstDeclared(child, kind, name))
            return found;
    }
    return nullptr;
}

// A parsed schema with an index of its named top-level declarations. Tests take a type from the
// index and hand its node to declared() or firstDeclared() to look inside it.
struct SchemaTree {
    // Owns every node that topLevel points to, so pointers from find() and root() are valid only
    // while this SchemaTree exists.
    Document document;
    // Top-level declarations by name, in the order of the text.
    std::vector<std::pair<std::string, const xmlNode*>> topLevel;

    // Builds the index in a single pass. Children without a name, such as imports, are left out;
    // tests reach those through root().
    explicit SchemaTree(const std::string& text) : document(parse(text))
    {
        const xmlNode* root = xmlDocGetRootElement(document.get());
        // A text that did not parse has no root. The loop then does not run and the index stays
        // empty, leaving it to the test to assert on root().
        for (const xmlNode* child = root == nullptr ? nullptr : root->children; child != nullptr; child = child->next)
            if (child->type == XML_ELEMENT_NODE && !schemaProp(child, "name").empty())
                topLevel.emplace_back(schemaProp(child, "name"), child);
    }
    const xmlNode* root() const { return xmlDocGetRootElement(document.get()); }
    // Looks up by name alone, whatever the kind. Should an element and a type share a name, the
    // one that comes first in the text is returned.
    const xmlNode* find(const std::string& name) const
    {
        for (const auto& [declaredName, node] : topLevel)
            if (declaredName == name)
                return node;
        return nullptr;
    }
    // Names of one kind in the order of the text, so comparing the result with a list also checks
    // the order of the declarations.
    std::vector<std::string> topLevelNames(const char* kind) const
    {
        std::vector<std::string> names;
        for (const auto& [name, node] : topLevel)
            if (isSchemaNode(node, kind))
                names.push_back(name);
        return names;
    }
};

// A membership test for lists whose order does not matter to the check.
bool holds(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Gives the element name, such as "CameraMetadataExtension100" for 100. Callers add "Type" for its
// complex type or "dummy" for the placeholders 110 to 115.
std::string block(int number)
{
    return "CameraMetadataExtension" + std::to_string(number);
}

// Compares the structure of the camera library with written-out lists, without validating a
// document. The lists are literal on purpose: a renamed, moved or dropped declaration shows up as
// a difference.
TEST(CameraMetadataSchema, DeclaresEveryTypeAndField)
{
    const SchemaTree library(getEmbeddedSchema(SchemaFileNames::cameraMetaLib));
    ASSERT_NE(library.root(), nullptr);
    // In XML Schema, a schema without a target namespace takes on the namespace of the one that
    // includes it. The library's fields can thus appear in the camera metadata namespace that the
    // frames below use.
    EXPECT_TRUE(schemaProp(library.root(), "targetNamespace").empty());
    EXPECT_TRUE(library.topLevelNames("element").empty());
    // Comparing the entire list means that a second import would fail as well, not just a changed
    // location.
    const std::vector<std::string> imports = declared(library.root(), "import", "schemaLocation");
    EXPECT_EQ(imports, std::vector<std::string>{"./kestoLibV200.xsd"});

    std::vector<std::string> complexTypes = {"CameraMetadataType", "CameraMetadataExtensionGroup1Type",
                                             "CameraMetadataExtensionGroup2Type", "CameraMetadataExtensionGroup3Type",
                                             "CameraMetadataExtensionGroup4Type", "CameraMetadataExtensionLineUpType",
                                             "CameraMetadataExtensionGroupDummyType"};
    // Runs to 109 inclusive and must stay between the two groups of names, because the comparison
    // below is sensitive to order.
    for (int number = 100; number <= 109; ++number)
        complexTypes.push_back(block(number) + "Type");
    for (const char* name : {"CommonDistanceFormatType", "HalfFloatType", "HalfRationalType", "DescriptiveStringType",
                             "DescriptiveStringNilType", "ShortStringType", "OneCharacterType",
                             "AzimuthAndRationalDmsType", "ModeAndRationalType"})
        complexTypes.emplace_back(name);
    // Neither side is sorted, so this fixes the order of the complex types in the text as well as
    // their names.
    EXPECT_EQ(library.topLevelNames("complexType"), complexTypes);

    // Enumerations; the gamma families are the library's own seven names.
    const std::map<std::string, std::vector<std::string>> enumerations = {
        {"aeModeType", {"FullAutomatic", "GainPriority", "IrisPriority", "Manual", "ShutterPriority"}},
        {"afModeType", {"FullScreen", "Center", "Manual", "MultiSpot", "SingleSpot"}},
        {"ccFilterType", {"A.Cross", "B.3200K", "C.4300K", "D.6300K", "E.5600K", "Others"}},
        {"wbModeType", {"Automatic", "Hold", "One-Push", "Preset"}},
        {"imagerReadoutType", {"field", "frame", "progressive", "unknown", "verticalInterval"}},
        {"processStageType", {"0.NoInfo", "1.Acquisition", "2.Ingestion", "3.Editing", "4.Authoring"}},
        {"videoFieldType", {"firstField", "progressive", "secondField", "unknown"}},
    };
    std::vector<std::string> simpleTypes = library.topLevelNames("simpleType");
    // The expected names come from a std::map, which yields them alphabetically and not in the
    // order of the text, so both sides are sorted before they are compared.
    std::sort(simpleTypes.begin(), simpleTypes.end());
    // Starts with gammaType because that type is missing from the map: only the number of its
    // values is checked, further down.
    std::vector<std::string> expectedSimple = {"gammaType"};
    for (const auto& [name, values] : enumerations) {
        SCOPED_TRACE(name);
        expectedSimple.push_back(name);
        const xmlNode* type = library.find(name);
        ASSERT_NE(type, nullptr);
        // The values are compared in the order of the text, so reordering an enumeration fails
        // even though it would accept the same documents.
        EXPECT_EQ(declared(type, "enumeration", "value"), values);
    }
    std::sort(expectedSimple.begin(), expectedSimple.end());
    EXPECT_EQ(simpleTypes, expectedSimple);
    ASSERT_NE(library.find("gammaType"), nullptr);
    EXPECT_EQ(declared(library.find("gammaType"), "enumeration", "value").size(), 7u);

    // Attributes of the value types.
    const std::map<std::string, std::vector<std::string>> attributes = {
        {"CommonDistanceFormatType", {"exp", "mantissa"}},
        {"HalfFloatType", {"bSign", "exp", "fraction"}},
        {"HalfRationalType", {"num", "per"}},
        {"DescriptiveStringType", {"reseved", "value"}},
        {"DescriptiveStringNilType", {"dummy"}},
        {"ShortStringType", {"reseved", "value"}},
        {"OneCharacterType", {"value"}},
        {"AzimuthAndRationalDmsType", {"azimuth", "deg", "degPer", "min", "minPer", "sec", "secPer"}},
        {"ModeAndRationalType", {"mode", "value", "valuePer"}},
        {"CameraMetadataExtensionLineUpType", {"flags"}},
    };
    for (const auto& [name, expected] : attributes) {
        SCOPED_TRACE(name);
        ASSERT_NE(library.find(name), nullptr);
        // Finds attributes at any depth inside the type, including those within an extension of a
        // base type.
        EXPECT_EQ(declared(library.find(name), "attribute"), expected);
        // An attribute that does not state its use comes back as an empty string and fails too, so
        // optional attributes cannot slip into these types.
        for (const std::string& use : declared(library.find(name), "attribute", "use"))
            EXPECT_EQ(use, "required");
    }

    // Fields of each type: every value element with its "Nil" twin, and the other elements.
    struct Fields {
        std::string type;
        // Compared exactly and in order with the elements that have a twin.
        std::vector<std::string> values;
        // Checked for presence only, so an element missing from this list goes unnoticed if the
        // schema has it.
        std::vector<std::string> others;
    };
    std::vector<std::string> group1 = {"BitFiller5", "CameraMetadataExtension1LineUp", "BitFiller3",
                                       "NoExtensionBlocks", "BitFiller1"};
    // Blocks 100 to 109 have a type of their own, and the loop after this adds 110 to 115 as
    // placeholders. Together these are the 16 block numbers the group can hold.
    for (int number = 100; number <= 109; ++number)
        group1.push_back(block(number));
    for (int number = 110; number <= 115; ++number)
        group1.push_back(block(number) + "dummy");
    const std::vector<std::string> groupDummy = {"CameraMetadataExtensionLineUp", "BitFiller3", "BlockNumber",
                                                 "CameraMetadataExtensionDummy", "NoExtensionBlocks"};
    const std::vector<std::string> length = {"ExtensionLength"};
    // One row for each type that holds elements. Names are compared letter for letter, so they
    // have to stay exactly as the schema writes them. An empty middle list claims that no element
    // of the type has a "Nil" twin.
    const Fields fields[] = {
        {"CameraMetadataType",
         {"AEMode", "Iris", "Focus", "AutoFocus", "Macro", "Zoom", "OpticalExtender", "CCFilter", "NDFilter", "CaptureFps",
          "Shutter", "Gain", "ElectricalExtender", "WBMode", "White", "BlackLevel", "Gamma"},
         {"BitFiller7", "ExtBitFiller10", "CameraMetaFrameFillerLength", "CameraMetadataExtensionGroup1",
          "CameraMetadataExtensionGroup2", "CameraMetadataExtensionGroup3", "CameraMetadataExtensionGroup4", "BitFiller4"}},
        {"CameraMetadataExtensionGroup1Type", {}, group1},
        {"CameraMetadataExtensionGroup2Type", {}, {"CameraMetadataExtensionGroupDummy"}},
        {"CameraMetadataExtensionGroup3Type", {}, {"CameraMetadataExtensionGroupDummy"}},
        {"CameraMetadataExtensionGroup4Type", {}, {"CameraMetadataExtensionGroupDummy"}},
        {"CameraMetadataExtensionGroupDummyType", {}, groupDummy},
        {"CameraMetadataExtension100Type",
         {"WorkingDistance", "FocalLength", "ImagerDimension", "ImagerReadoutMode", "ShutterTime", "IsoSpeed", "Knee",
          "DynamicRange"}, length},
        {"CameraMetadataExtension101Type", {"FlashBandDetection", "FlashBandCompensation"}, length},
        {"CameraMetadataExtension102Type", {"SettingFile", "LensDescription", "CameraDescription"}, length},
        {"CameraMetadataExtension103Type",
         {"ConvergencePoint", "ConvergenceDistance", "InterAxisDistance", "ConvergenceMode", "IADControlMode"}, length},
        {"CameraMetadataExtension104Type", {"TNumber", "IrisRingPos", "FocusRingPos", "ZoomRingPos"}, length},
        {"CameraMetadataExtension105Type",
         {"ExposureIndex", "GammaForCDL", "ColorDecisionList", "SlopeR", "SlopeG", "SlopeB", "OffsetR", "OffsetG",
          "OffsetB", "PowerR", "PowerG", "PowerB", "Saturation"}, length},
        {"CameraMetadataExtension106Type",
         {"UdamSetIdLowDigit", "CookeCalibrationUnit", "CookeBinaryMetadata", "CookeUserMetadata", "LensDescription"},
         length},
        {"CameraMetadataExtension107Type",
         {"UdamSetIdLowDigit", "EffectiveMarkerCoverage", "EffectiveMarkerAspectRatio", "CameraProcessDiscrimination",
          "RotaryShutterMode", "ImageOrientation", "RawBlackCode", "RawGrayCode", "RawWhiteCode"}, length},
        {"CameraMetadataExtension108Type", {"MonitoringBaseCurve", "MonitoringCharacteristics", "MonitoringDescription"},
         length},
        {"CameraMetadataExtension109Type",
         {"Freshness", "ExifVersion", "Latitude", "Longitude", "Altitude", "TimeStamp", "Satellites", "PositioningStatus",
          "MeasureModeAndDOP", "MovementSpeed", "MovementTrack", "ImageDirection", "MapDatum", "DateStamp", "Differntial"},
         length},
    };
    for (const Fields& row : fields) {
        SCOPED_TRACE(row.type);
        const xmlNode* type = library.find(row.type);
        ASSERT_NE(type, nullptr);
        // Names at any depth, so a value and its twin are found together even when they are the
        // two branches of a choice.
        const std::vector<std::string> elements = declared(type, "element");
        std::vector<std::string> values;   // the value elements, in the order of the text
        // A name counts as a value if the same type also declares it with "Nil" added. AEMode is
        // taken because AEModeNil exists, while AEModeNil is not, as there is no AEModeNilNil. A
        // value that loses its twin drops out of the list and fails the comparison.
        for (const std::string& name : elements)
            if (holds(elements, name + "Nil"))
                values.push_back(name);
        EXPECT_EQ(values, row.values);
        for (const std::string& name : row.others)
            EXPECT_TRUE(holds(elements, name)) << name;
    }

    // The length of each block: header 14, and the value fixed where the block's size is.
    const std::map<int, std::string> fixedLength = {{100, "184"}, {101, "16"}, {102, ""}, {103, "80"}, {104, "104"},
                                                    {105, "192"}, {106, ""},   {107, "200"}, {108, ""}, {109, ""}};
    // An empty string stands for a length that the schema leaves open, as in block 102. That
    // matches what schemaProp() returns when there is no fixed attribute.
    for (const auto& [number, value] : fixedLength) {
        SCOPED_TRACE(number);
        const xmlNode* type = library.find(block(number) + "Type");
        ASSERT_NE(type, nullptr);
        // Narrows the search to one element, since the attributes of the whole type would include
        // those of its other fields.
        const xmlNode* lengthElement = firstDeclared(type, "element", "ExtensionLength");
        ASSERT_NE(lengthElement, nullptr);
        EXPECT_EQ(declared(lengthElement, "attribute"), (std::vector<std::string>{"header", "value"}));
        // The entries follow the order of the attributes, header first. Block 100 gives {"14",
        // "184"} and block 102 gives {"14", ""}.
        EXPECT_EQ(declared(lengthElement, "attribute", "fixed"), (std::vector<std::string>{"14", value}));
    }
}

// One frame of camera metadata with every value type, the extension blocks and their "Nil" twins.
std::string cameraFrameDocument(const std::string& extensionBlocks)
{
    // Both numbers are at their limits: the frame test shows that -9 and 4096 are rejected. Focus
    // and Zoom use this text.
    const std::string distance = "exp=\"-8\" mantissa=\"4095\"";
    // The largest accepted exponent and fraction; 17 and 1024 are rejected. Gain and BlackLevel
    // use this text.
    const std::string half = "bSign=\"true\" exp=\"16\" fraction=\"1023\"";
    // The numerator is the smallest signed 16-bit number, and -32769 is rejected.
    const std::string rational = "num=\"-32768\" per=\"32767\"";
    // The schema expects the elements in sequence, so new ones must go in at their declared place.
    // Groups 2 and 4 are left out and the document still validates, which shows that they are
    // optional. Many values recur in the rows of the frame test as text to search for, so a change
    // to one has to be made there too.
    return "<RealTimeMeta xmlns=\"urn:schemas-merid:realTimeMeta:cameraMeta\"><HeaderFuu><BitFiller5/>"
           "<TargetMaterial umidRef=\"" + umid + "\"/><BitFiller7/><HeaderFiller>00</HeaderFiller></HeaderFuu>"
           "<FrameFuu><BitFiller10/><Ltc value=\"0011223344556677\"/><BitFiller16/><BitFiller1/><BodyUmid value=\"" +
           umid + umid + "\"/><BitFiller11/><BasicFrameFillerLength>0</BasicFrameFillerLength><CameraMetadata>"
           "<BitFiller1/><AEMode value=\"ShutterPriority\"/><Iris>0A0B</Iris><Focus " + distance + "/><AutoFocusNil/>"
           "<Macro value=\"true\"/><Zoom " + distance + "/><OpticalExtender value=\"2\"/><CCFilter value=\"B.3200K\"/>"
           "<NDFilter value=\"4\"/><CaptureFps num=\"24\" per=\"1\"/><Shutter " + rational + "/><Gain " + half + "/>"
           "<ElectricalExtenderNil dummy=\"255\"/><WBMode value=\"One-Push\"/><White value=\"5600\"/><BlackLevel " + half +
           "/><Gamma value=\"Cinema\"/><ExtBitFiller10/><CameraMetaFrameFillerLength>12</CameraMetaFrameFillerLength>"
           "<CameraMetadataExtensionGroup1><BitFiller5/><CameraMetadataExtension1LineUp flags=\"8001\"/><BitFiller3/>" +
           extensionBlocks +
           "<BitFiller1/></CameraMetadataExtensionGroup1><CameraMetadataExtensionGroup3><BitFiller4/>"
           "<CameraMetadataExtensionGroupDummy><CameraMetadataExtensionLineUp flags=\"0000\"/><BitFiller3/>"
           "<BlockNumber>3</BlockNumber><CameraMetadataExtensionDummy>00FF</CameraMetadataExtensionDummy>"
           "</CameraMetadataExtensionGroupDummy><BitFiller1/></CameraMetadataExtensionGroup3><BitFiller4/>"
           "</CameraMetadata><BitFiller4/><FrameFiller>00</FrameFiller></FrameFuu></RealTimeMeta>";
}

// Block 100, whose length is fixed at 184. Knee appears as its "Nil" twin, so both forms occur
// within one block.
const std::string lensBlock =
    "<CameraMetadataExtension100><ExtensionLength header=\"14\" value=\"184\"/><WorkingDistance exp=\"0\" mantissa=\"5\"/>"
    "<FocalLength exp=\"-3\" mantissa=\"35\"/><ImagerDimension width=\"24\" height=\"13\"/>"
    "<ImagerReadoutMode value=\"verticalInterval\"/><ShutterTime num=\"1\" per=\"50\"/><IsoSpeed value=\"800\"/>"
    "<KneeNil/><DynamicRange value=\"800\"/></CameraMetadataExtension100>";
// Block 105 with its fixed length of 192. Of the ten slope, offset, power and saturation fields,
// only SlopeR and Saturation carry numbers. The type 15 is the highest accepted, and 16 is
// rejected.
const std::string cdlBlock =
    "<CameraMetadataExtension105><ExtensionLength header=\"14\" value=\"192\"/><ExposureIndex value=\"800\"/>"
    "<GammaForCDL type=\"15\"/><ColorDecisionList value=\"false\"/><SlopeR bSign=\"false\" exp=\"0\" fraction=\"0\"/>"
    "<SlopeGNil/><SlopeBNil/><OffsetRNil/><OffsetGNil/><OffsetBNil/><PowerRNil/><PowerGNil/><PowerBNil/>"
    "<Saturation bSign=\"false\" exp=\"-15\" fraction=\"512\"/></CameraMetadataExtension105>";
// Block 102, whose length is open: the test changes 70 to 71 and the frame stays valid. Three
// values are at their limits: 127 for dummy, 31 for reseved and 63 characters for the camera
// description.
const std::string descriptionBlock =
    "<CameraMetadataExtension102><ExtensionLength header=\"14\" value=\"70\"/><SettingFile reseved=\"0\" value=\"S1\"/>"
    "<LensDescriptionNil dummy=\"127\"/><CameraDescription reseved=\"31\" value=\"" + std::string(63, 'c') + "\"/>"
    "</CameraMetadataExtension102>";
// Block 109. The sec of Longitude is at its limit of 65535, and azimuth, mode and the
// PositioningStatus value each hold one character; the test tries longer or empty ones.
const std::string positionBlock =
    "<CameraMetadataExtension109><ExtensionLength header=\"14\" value=\"120\"/><Freshness value=\"true\"/>"
    "<ExifVersion value=\"02020000\"/><Latitude azimuth=\"N\" deg=\"35\" degPer=\"1\" min=\"40\" minPer=\"1\" sec=\"1234\""
    " secPer=\"100\"/><Longitude azimuth=\"E\" deg=\"139\" degPer=\"1\" min=\"45\" minPer=\"1\" sec=\"65535\" "
    "secPer=\"1000\"/><Altitude mode=\"0\" value=\"40\" valuePer=\"1\"/><TimeStamp value=\"12:00:00\"/>"
    "<Satellites reseved=\"3\" value=\"07\"/><PositioningStatus value=\"A\"/><MeasureModeAndDOPNil/>"
    "<MovementSpeed mode=\"K\" value=\"0\" valuePer=\"1\"/><MovementTrackNil/><ImageDirectionNil/>"
    "<MapDatum reseved=\"0\" value=\"WGS-84\"/><DateStamp value=\"2024-03-01\"/><Differntial value=\"false\"/>"
    "</CameraMetadataExtension109>";
// Block 107 with its fixed length of 200. "2.Ingestion" has to be one of the processStageType
// values, number included, and the shortened "2.Ingest" is rejected.
const std::string stereoBlock =
    "<CameraMetadataExtension107><ExtensionLength header=\"14\" value=\"200\"/><UdamSetIdLowDigit value=\"7\"/>"
    "<EffectiveMarkerCoverage value=\"90\"/><EffectiveMarkerAspectRatio num=\"16\" per=\"9\"/>"
    "<CameraProcessDiscrimination value=\"2.Ingestion\"/><RotaryShutterModeNil/><ImageOrientation value=\"0\"/>"
    "<RawBlackCode value=\"64\"/><RawGrayCode value=\"512\"/><RawWhiteCode value=\"940\"/></CameraMetadataExtension107>";

// Returns a copy of the text with the first match replaced. Later matches stay: exp="-8" occurs in
// both Focus and Zoom, and only Focus changes.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    // Reports a search text that is no longer in the frame. Without it, the unchanged frame would
    // come back, and a row that expects a valid document would pass without testing anything.
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Validates one complete frame, then variants of it that mostly differ in a single spot, so that
// each verdict can be put down to one rule of the library.
TEST(CameraMetadataSchema, FramesValidateByTheLibraryTypes)
{
    // The camera schema loads its library through these callbacks, so they must be in place before
    // the first validation.
    registerSchemaInputCallbacks();
    // Five typed blocks and one placeholder, six in all. That is well under the limit of 16, so
    // the variants are not rejected for their number of blocks.
    const std::string blocks = lensBlock + descriptionBlock + cdlBlock + stereoBlock + positionBlock +
                               "<CameraMetadataExtension110dummy>00</CameraMetadataExtension110dummy>";
    const std::string frame = cameraFrameDocument(blocks);
    std::string sixteen;
    // Repeats one and the same block, which the schema allows. It reaches the limit exactly, and
    // the case with one more block goes over it.
    for (int i = 0; i < 16; ++i)
        sixteen += lensBlock;
    // Besides the limits, the rows cover the choices in the frame. A value and its "Nil" twin
    // exclude each other, yet one of them must be there. Likewise, a group needs at least one
    // block or a NoExtensionBlocks of 0; an empty group and the value 1 both fail.
    struct FrameCase {
        std::string document;
        bool valid;
    } const cases[] = {
        {frame, true},
        {cameraFrameDocument("<NoExtensionBlocks>0</NoExtensionBlocks>"), true},
        {cameraFrameDocument(sixteen), true},
        {cameraFrameDocument(sixteen + lensBlock), false},   // at most 16 blocks
        {cameraFrameDocument(""), false},
        {cameraFrameDocument("<NoExtensionBlocks>1</NoExtensionBlocks>"), false},
        {replaced(frame, "exp=\"-8\"", "exp=\"-9\""), false},
        {replaced(frame, "mantissa=\"4095\"", "mantissa=\"4096\""), false},
        {replaced(frame, "exp=\"16\"", "exp=\"17\""), false},
        {replaced(frame, "fraction=\"1023\"", "fraction=\"1024\""), false},
        {replaced(frame, "num=\"-32768\"", "num=\"-32769\""), false},
        {replaced(frame, "<CaptureFps num=\"24\" per=\"1\"/>", "<CaptureFps num=\"24\"/>"), false},
        {replaced(frame, "\"ShutterPriority\"", "\"shutterPriority\""), false},
        {replaced(frame, "\"B.3200K\"", "\"3200K\""), false},
        {replaced(frame, "\"One-Push\"", "\"OnePush\""), false},
        {replaced(frame, "\"Cinema\"", "\"cinema\""), false},
        {replaced(frame, "\"verticalInterval\"", "\"interlaced\""), false},
        {replaced(frame, "\"2.Ingestion\"", "\"2.Ingest\""), false},
        {replaced(frame, "<AutoFocusNil/>", "<AutoFocusNil/><AutoFocus value=\"Center\"/>"), false},
        {replaced(frame, "<AutoFocusNil/>", "<AutoFocus value=\"MultiSpot\"/>"), true},
        {replaced(frame, "<AutoFocusNil/>", ""), false},
        {replaced(frame, "header=\"14\" value=\"184\"", "header=\"14\" value=\"183\""), false},
        {replaced(frame, "header=\"14\" value=\"184\"", "header=\"16\" value=\"184\""), false},
        {replaced(frame, "header=\"14\" value=\"70\"", "header=\"14\" value=\"71\""), true},   // length free in 102
        {replaced(frame, std::string(63, 'c'), std::string(64, 'c')), false},
        {replaced(frame, "reseved=\"31\"", "reseved=\"32\""), false},
        {replaced(frame, "value=\"WGS-84\"", "value=\"" + std::string(16, 'w') + "\""), false},
        {replaced(frame, "azimuth=\"N\"", "azimuth=\"NE\""), false},
        {replaced(frame, "sec=\"65535\"", "sec=\"65536\""), false},
        {replaced(frame, "mode=\"K\"", "mode=\"\""), false},
        {replaced(frame, "<PositioningStatus value=\"A\"/>", "<PositioningStatus value=\"AV\"/>"), false},
        {replaced(frame, "<GammaForCDL type=\"15\"/>", "<GammaForCDL type=\"16\"/>"), false},
        {replaced(frame, "<Iris>0A0B</Iris>", "<Iris>0A</Iris>"), false},
        {replaced(frame, "<LensDescriptionNil dummy=\"127\"/>", "<LensDescriptionNil dummy=\"128\"/>"), false},
    };
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const FrameCase& row = cases[index];
        // The index identifies the row, since the documents are too long to print. Case 0 is the
        // unchanged frame: if it fails, look there first, because the replaced variants are built
        // on it.
        SCOPED_TRACE(testing::Message() << "case " << index);
        const Document document = parse(row.document);
        ASSERT_NE(document, nullptr);
        RecordingErrorHandler handler;
        // Failure texts from the handler matter most when a valid row is rejected, as they name
        // the element and the rule concerned.
        EXPECT_EQ(validateXmlWithSchema(document.get(), SchemaFileNames::RealTimeMetaCameraMeta, nullptr, &handler),
                  row.valid)
            << handler.texts();
    }
}

// The seven DM schemas: the namespaces, roots, simple types and imports that the checker relies on.
TEST(MetadataSchemas, DmSchemasDeclareTheirRootsAndImports)
{
    using namespace SchemaFileNames;
    // The common start of the target namespaces; each row adds its own last part.
    const std::string host = "http://www.digitalproductionpartnership.co.uk/schema/as/block/";
    struct DmRow {
        const std::string* key;
        // The slash at the end belongs to the namespace, which is compared as plain text.
        std::string path;
        std::vector<std::string> roots;
        std::vector<std::string> simpleTypes;
        // File names in the order of the text. They have to be bare names, which is also the form
        // in which the load test further down sees them requested.
        std::vector<std::string> imports;
    };
    // DM_Common supplies simple types and no root element, while the other schemas each have one
    // root and no named simple types. DM_Programmes imports all the others.
    const DmRow rows[] = {
        {&DM_Common, "DM_Common/", {},
         {"Timecode_type", "Duration_type", "string127", "string250", "Rational_String_type", "BCP47_language_tag"}, {}},
        {&DM_ContentDetails, "DM_ContentDetails/", {"Content_Details"}, {}, {"DM_Common.xsd"}},
        {&DM_Extras, "DM_Extras/", {"Extras"}, {}, {}},
        {&DM_Identification, "DM_Identification/", {"Identifiers"}, {}, {"DM_Common.xsd"}},
        {&DM_InVisionAccessServices, "DM_InVisionAccessServices/", {"In_Vision_Access_Services"}, {}, {"DM_Common.xsd"}},
        {&DM_Programmes, "DM_Programmes/", {"Programmes_DM"}, {},
         {"DM_Identification.xsd", "DM_Programmes_DomainSpecific.xsd", "DM_InVisionAccessServices.xsd",
          "DM_ContentDetails.xsd", "DM_Common.xsd", "DM_Extras.xsd"}},
        {&DM_Programmes_DomainSpecific, "DM_Programmes_DomainSpecific/", {"Programmes_DomainSpecific_DM"}, {},
         {"DM_Common.xsd"}},
    };
    for (const DmRow& row : rows) {
        SCOPED_TRACE(*row.key);
        const SchemaTree schema(getEmbeddedSchema(*row.key));
        ASSERT_NE(schema.root(), nullptr);
        EXPECT_EQ(schemaProp(schema.root(), "targetNamespace"), host + row.path);
        // Qualified means that local elements also carry their schema's namespace, so documents
        // write pg1:Series_Title and not a bare Series_Title.
        EXPECT_EQ(schemaProp(schema.root(), "elementFormDefault"), "qualified");
        EXPECT_EQ(schemaProp(schema.root(), "attributeFormDefault"), "unqualified");
        // An empty list in the row is a check as well: DM_Common must not declare any top-level
        // element.
        EXPECT_EQ(schema.topLevelNames("element"), row.roots);
        EXPECT_EQ(schema.topLevelNames("simpleType"), row.simpleTypes);
        EXPECT_EQ(declared(schema.root(), "import", "schemaLocation"), row.imports);
    }
    // The programme root: the other roots by reference, in order, the extras optional.
    const SchemaTree programmes(getEmbeddedSchema(DM_Programmes));
    const xmlNode* root = programmes.find("Programmes_DM");
    ASSERT_NE(root, nullptr);
    // The references are compared as written, prefix included, so choosing another prefix in the
    // schema fails here even though its meaning stays the same.
    EXPECT_EQ(declared(root, "element", "ref"),
              (std::vector<std::string>{"id:Identifiers", "pg1:Programmes_DomainSpecific_DM", "acs:In_Vision_Access_Services",
                                        "cd:Content_Details", "ex:Extras"}));
    // An empty string means that minOccurs is not stated, for which XML Schema takes 1. Only the
    // fifth reference, to the extras, has 0.
    EXPECT_EQ(declared(root, "element", "minOccurs"), (std::vector<std::string>{"", "", "", "", "0"}));
}

// Every name that libxml2's input layer is asked for while it is consulted before ours.
std::vector<std::string> requested;
// Serves as the match callback of a libxml2 input handler. It notes the name and declines, so
// watching the requests does not change how they are answered.
int recordRequest(const char* uri)
{
    requested.emplace_back(uri);
    return 0;   // declined: the embedded handlers answer
}

// Validates a programme document while a recorder listens at libxml2's input layer, then checks
// that the schemas it loaded are exactly the other six and that each is an embedded one.
TEST(MetadataSchemas, DppProgrammesLoadsTheOtherDmSchemasFromTheRegistry)
{
    registerSchemaInputCallbacks();
    // libxml2 asks the handler registered last first, so this must follow the registration of the
    // embedded ones to see their requests. The open, read and close callbacks can be null because
    // the match is always declined.
    ASSERT_GE(xmlRegisterInputCallbacks(recordRequest, nullptr, nullptr, nullptr), 0);
    const std::string dpp = "http://www.digitalproductionpartnership.co.uk/schema/as/block/";
    // Leaves out the optional extras element. DM_Extras.xsd is expected among the loaded schemas
    // all the same, because imports are followed when the schema is compiled, whatever the
    // document contains.
    const Document document = parse(
        "<pg0:Programmes_DM xmlns:pg0=\"" + dpp + "DM_Programmes/\" xmlns:id=\"" + dpp + "DM_Identification/\" xmlns:pg1=\"" +
        dpp + "DM_Programmes_DomainSpecific/\" xmlns:acs=\"" + dpp + "DM_InVisionAccessServices/\" xmlns:cd=\"" + dpp +
        "DM_ContentDetails/\"><id:Identifiers><id:Production_Number>P1</id:Production_Number></id:Identifiers>"
        "<pg1:Programmes_DomainSpecific_DM><pg1:Series_Title>S</pg1:Series_Title><pg1:Programme_Title>P</pg1:Programme_Title>"
        "<pg1:Episode_Title_Number>1</pg1:Episode_Title_Number></pg1:Programmes_DomainSpecific_DM>"
        "<acs:In_Vision_Access_Services><acs:Audio_Description_Present>false</acs:Audio_Description_Present>"
        "</acs:In_Vision_Access_Services><cd:Content_Details><cd:Genre>Drama</cd:Genre></cd:Content_Details></pg0:Programmes_DM>");
    // Drops names noted before this point, so that the list covers the validation alone.
    requested.clear();
    RecordingErrorHandler handler;
    // The verdict is kept in a variable so that the recorder can be removed before anything is
    // checked.
    const bool valid = validateXmlWithSchema(document.get(), SchemaFileNames::DM_Programmes, nullptr, &handler);
    // Removes the handler registered last, which is the recorder. The table is shared by the whole
    // process, and a recorder left in it would go on noting names during later tests.
    xmlPopInputCallbacks();
    EXPECT_TRUE(valid) << handler.texts();
    std::vector<std::string> names;
    for (const std::string& name : requested) {
        // A name outside the registry would mean that the schema depends on something the embedded
        // set cannot answer.
        EXPECT_TRUE(isEmbeddedSchema(name)) << name;
        // Several schemas import DM_Common.xsd, so a name may be requested more than once; each is
        // kept once.
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    // DM_Programmes.xsd is not in the list: validation starts from it, and it does not pass
    // through the recorded requests.
    const std::vector<std::string> expected = {"DM_Identification.xsd", "DM_Common.xsd", "DM_Programmes_DomainSpecific.xsd",
                                               "DM_InVisionAccessServices.xsd", "DM_ContentDetails.xsd", "DM_Extras.xsd"};
    // Sorted copies, because the order in which libxml2 follows the imports is not part of what is
    // checked.
    std::vector<std::string> sortedNames = names, sortedExpected = expected;
    std::sort(sortedNames.begin(), sortedNames.end());
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(sortedNames, sortedExpected);
}

} // namespace
