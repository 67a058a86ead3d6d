// Tests that parsing and validation read nothing but the embedded schemas: no DTD, entity or
// schema location named by a document, and no file that shares a schema's name.
#include <messages/xml/XmlValidation.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>

#include <discmeta/EmbeddedSchemaRegistry.h>
#include <discmeta/MetadataFileKinds.h>
#include <messages/xml/XMLPointerDeleter.h>

#include "RecordingErrorHandler.h"

namespace {

namespace fs = std::filesystem;

using Document = std::unique_ptr<xmlDoc, XMLPointerDeleter<xmlDoc*>>;

Document ownDocument(xmlDoc* document)
{
    return Document(document, XMLPointerDeleter<xmlDoc*>(xmlFreeDoc));
}

// Records every name that libxml2's I/O layer is asked to open, and declines it so that the
// handlers registered before it still serve it.
class InputSpy {
public:
    InputSpy()
    {
        registerSchemaInputCallbacks();
        current_ = this;
        xmlRegisterInputCallbacks(match, open, read, close);
    }
    ~InputSpy()
    {
        xmlPopInputCallbacks();
        current_ = nullptr;
    }
    InputSpy(const InputSpy&) = delete;
    InputSpy& operator=(const InputSpy&) = delete;

    std::vector<std::string> names;

private:
    static int match(const char* name)
    {
        if (current_ != nullptr && name != nullptr)
            current_->names.push_back(name);
        return 0;
    }
    static void* open(const char*) { return nullptr; }
    static int read(void*, char*, int) { return -1; }
    static int close(void*) { return 0; }

    static InputSpy* current_;
};

InputSpy* InputSpy::current_ = nullptr;

// A folder of files that a careless parser would read, and the working directory moved there.
class ExternalInputTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "vnt_xml_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        write("evil.dtd", "<!ENTITY e \"LEAKED\">\n<!ATTLIST r a CDATA \"LEAKED\">\n");
        write("secret.txt", "LEAKED");
        write("secret.xml", "<secret>LEAKED</secret>");
        // Files named as the embedded schemas, which must never be taken instead of them.
        write(SchemaFileNames::kestoLibV200, "not a schema");
        write(SchemaFileNames::NonRealTimeMetaV220, "not a schema");
        previousDirectory_ = fs::current_path();
        fs::current_path(dir_);
    }

    void TearDown() override
    {
        fs::current_path(previousDirectory_);
        fs::remove_all(dir_);
    }

    void write(const std::string& name, const std::string& text) const { std::ofstream(dir_ / name) << text; }

    std::string withDir(std::string text) const
    {
        for (std::size_t at = text.find("%DIR%"); at != std::string::npos; at = text.find("%DIR%"))
            text.replace(at, 5, dir_.string());
        return text;
    }

    bool mentionsDir(const std::vector<std::string>& names) const
    {
        for (const std::string& name : names)
            if (name.find(dir_.string()) != std::string::npos)
                return true;
        return false;
    }

    fs::path dir_;
    fs::path previousDirectory_;
};

std::string serialised(xmlDoc* document)
{
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemory(document, &text, &size);
    std::string result(reinterpret_cast<const char*>(text), std::size_t(size));
    xmlFree(text);
    return result;
}

TEST_F(ExternalInputTest, DocumentParseReadsNoDtdOrEntity)
{
    struct Row {
        const char* name;
        const char* text;
    };
    const Row rows[] = {
        {"external DTD",              "<!DOCTYPE r SYSTEM \"%DIR%/evil.dtd\"><r>&e;</r>"},
        {"external entity",           "<!DOCTYPE r [<!ENTITY e SYSTEM \"%DIR%/secret.txt\">]><r>&e;</r>"},
        {"external entity by URL",    "<!DOCTYPE r [<!ENTITY e SYSTEM \"file://%DIR%/secret.txt\">]><r>&e;</r>"},
        {"external parameter entity", "<!DOCTYPE r [<!ENTITY % p SYSTEM \"%DIR%/evil.dtd\"> %p;]><r>&e;</r>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = withDir(row.text);
        {
            // The files are there to be read: libxml2 loading DTDs and entities reads them.
            InputSpy spy;
            const Document control = ownDocument(xmlReadMemory(text.data(), int(text.size()), nullptr, nullptr,
                                                       XML_PARSE_DTDLOAD | XML_PARSE_NOENT | XML_PARSE_NOERROR |
                                                           XML_PARSE_NOWARNING));
            ASSERT_TRUE(mentionsDir(spy.names));
        }
        InputSpy spy;
        RecordingErrorHandler handler;
        const Document document = ownDocument(parseXmlMemory(text, nullptr, &handler));
        EXPECT_TRUE(spy.names.empty()) << spy.names.front();
        if (document != nullptr) {
            EXPECT_EQ(serialised(document.get()).find("LEAKED"), std::string::npos);
            EXPECT_EQ(xmlHasProp(xmlDocGetRootElement(document.get()), BAD_CAST "a"), nullptr);
        }
    }
}

TEST_F(ExternalInputTest, NetworkDtdIsNotFetched)
{
    InputSpy spy;
    const Document document = ownDocument(parseXmlMemory("<!DOCTYPE r SYSTEM \"http://127.0.0.1:9/evil.dtd\"><r/>", nullptr, nullptr));
    EXPECT_NE(document, nullptr);
    EXPECT_TRUE(spy.names.empty()) << spy.names.front();
}

// The schema and its imports come from the registry although files of the same names lie in
// the working directory; schema locations named by the document are not followed.
TEST_F(ExternalInputTest, ValidationLoadsOnlyEmbeddedSchemas)
{
    write("other.xsd", "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"/>");
    const std::string text = withDir(R"(<NonRealTimeMeta xmlns="urn:schemas-merid:nonRealTimeMeta:ver.2.20"
    xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
    xsi:schemaLocation="urn:schemas-merid:nonRealTimeMeta:ver.2.20 %DIR%/other.xsd"
    lastUpdate="2024-01-01T00:00:00Z">
  <TargetMaterial umidRef="060A2B340101010501010D4313000000AABBCCDDEEFF00112233445566778899"/>
  <Duration value="1"/>
  <LtcChangeTable tcFps="25"><LtcChange frameCount="0" value="00000000" status="increment"/></LtcChangeTable>
  <CreationDate value="2024-01-01T00:00:00Z"/>
  <ExtendedContents><x:Ext xmlns:x="urn:example:ext" xsi:noNamespaceSchemaLocation="%DIR%/other.xsd"/></ExtendedContents>
</NonRealTimeMeta>)");
    const Document document = ownDocument(parseXmlMemory(text, nullptr, nullptr));
    ASSERT_NE(document, nullptr);
    InputSpy spy;
    RecordingErrorHandler handler;
    EXPECT_TRUE(validateXmlWithSchema(document.get(), SchemaFileNames::NonRealTimeMetaV220, nullptr, &handler))
        << handler.texts();
    const std::vector<std::string> expected = {"./" + SchemaFileNames::kestoLibV200, W3cXmlNamespaceSchemaLocation};
    EXPECT_EQ(spy.names, expected);
}

// Any load that libxml2 makes on the thread while a parse runs, here from inside the handler,
// reaches the registry only; after the parse libxml2's own loader serves the caller again.
TEST_F(ExternalInputTest, LoadsDuringACallAreConfinedToTheRegistry)
{
    class LoadingHandler : public RecordingErrorHandler {
    public:
        std::function<void()> onReport;

    protected:
        void record(int level, const util::uuid& code, const std::string& text) override
        {
            RecordingErrorHandler::record(level, code, text);
            onReport();
        }
    };
    const std::string secret = (dir_ / "secret.xml").string();
    bool secretRefused = false;
    std::string servedRoot;
    LoadingHandler handler;
    handler.onReport = [&] {
        secretRefused = ownDocument(xmlReadFile(secret.c_str(), nullptr, XML_PARSE_NOERROR)) == nullptr;
        const Document schema = ownDocument(xmlReadFile(SchemaFileNames::kestoLibV200.c_str(), nullptr, XML_PARSE_NOERROR));
        if (schema != nullptr)
            servedRoot = reinterpret_cast<const char*>(xmlDocGetRootElement(schema.get())->name);
    };
    const Document document = ownDocument(parseXmlMemory("<p:a/>", nullptr, &handler));
    ASSERT_EQ(handler.reports.size(), 1u);
    EXPECT_TRUE(secretRefused);
    EXPECT_EQ(servedRoot, "schema");
    EXPECT_NE(ownDocument(xmlReadFile(secret.c_str(), nullptr, 0)), nullptr);
}

} // namespace
