// libxml2 parsing and XML Schema validation with errors routed to an ErrorHandler.
#include "messages/xml/XmlValidation.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <locale>
#include <memory>
#include <mutex>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>
#include <libxml/xmlschemastypes.h>

#include <discmeta/EmbeddedSchemaRegistry.h>
#include <klvmxf/ErrorHandler.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <util/assertion.h>

#include "messages/xml/XMLLocator.h"
#include "messages/xml/XMLPointerDeleter.h"

namespace {

template <typename Object>
using XmlOwner = std::unique_ptr<Object, XMLPointerDeleter<Object*>>;

// XML_PARSE_BIG_LINES: line numbers above 65535 are kept. XML_PARSE_NONET: no network access.
// Neither XML_PARSE_DTDLOAD nor XML_PARSE_NOENT: no external subset or external entity is
// loaded, and entity references stay references.
constexpr int parseOptions = XML_PARSE_BIG_LINES | XML_PARSE_NONET;

// Where the diagnostics of one parse or validation go. Lives on the stack of that call.
struct XmlErrorTarget {
    ErrorHandler* handler;
    XMLLocator* locator;
    // The first exception thrown while libxml2 was running. It is held here instead of
    // unwinding through libxml2's C frames, which would leak or corrupt libxml2's state, and
    // rethrown once libxml2 has returned; later diagnostics are dropped. libxml2 is left to
    // finish: stopping its parser from inside a callback frees input it is still reading.
    std::exception_ptr failure{};
};

void rethrowHeldFailure(const XmlErrorTarget& target)
{
    if (target.failure)
        std::rethrow_exception(target.failure);
}

void holdFailure(XmlErrorTarget& target)
{
    if (!target.failure)
        target.failure = std::current_exception();
}

// libxml2 ends its messages with a line feed.
std::string trimmedMessage(const char* message)
{
    if (message == nullptr)
        return std::string();
    const std::locale locale;
    const char* begin = message;
    const char* end = message + std::strlen(message);
    while (begin != end && std::isspace(*begin, locale))
        ++begin;
    while (end != begin && std::isspace(*(end - 1), locale))
        --end;
    return std::string(begin, end);
}

const util::uuid& codeOfDomain(int domain)
{
    switch (domain) {
    case XML_FROM_PARSER:
        return E_XML_PARSER;
    case XML_FROM_SCHEMASV:
        return E_XML_SCHEMA;
    default:
        return E_XML_OTHER;
    }
}

void reportXmlError(XmlErrorTarget* target, const xmlError* error) noexcept
{
    if (target == nullptr || target->handler == nullptr || target->failure || error == nullptr)
        return;
    try {
        const std::string text = trimmedMessage(error->message);
        if (target->locator != nullptr)
            target->locator->setStreampos(std::streampos(std::streamoff(error->line)));
        const util::uuid& code = codeOfDomain(error->domain);
        switch (error->level) {
        case XML_ERR_NONE:
            break;
        case XML_ERR_WARNING:
            target->handler->warning(code, text);
            break;
        case XML_ERR_ERROR:
            target->handler->error(code, text);
            break;
        default:
            target->handler->fatalError(code, text);
            break;
        }
    } catch (...) {
        holdFailure(*target);
    }
}

// Parser diagnostics arrive with the parser context as user data; the target is its _private.
void XMLCALL parserError(void* userData, xmlErrorPtr error)
{
    const auto* parser = static_cast<xmlParserCtxt*>(userData);
    reportXmlError(parser != nullptr ? static_cast<XmlErrorTarget*>(parser->_private) : nullptr, error);
}

void XMLCALL validationError(void* target, xmlErrorPtr error)
{
    reportXmlError(static_cast<XmlErrorTarget*>(target), error);
}

void XMLCALL ignoreError(void*, xmlErrorPtr) {}

// Input of a parse: the caller's stream, or a text too long for xmlCtxtReadMemory.
struct StreamInput {
    std::istream* in;
    XmlErrorTarget* target;
};

struct MemoryInput {
    const char* next;
    std::size_t left;
};

int XMLCALL readStream(void* context, char* buffer, int length)
{
    auto* input = static_cast<StreamInput*>(context);
    if (length <= 0)
        return 0;
    try {
        std::istream& in = *input->in;
        in.clear();
        in.read(buffer, length);
        if (!in.bad() && (in.good() || in.eof()))
            return static_cast<int>(in.gcount());
        return -1;
    } catch (...) {
        holdFailure(*input->target);
        return -1;
    }
}

int XMLCALL readMemory(void* context, char* buffer, int length)
{
    auto* input = static_cast<MemoryInput*>(context);
    if (length <= 0)
        return 0;
    const std::size_t count = std::min<std::size_t>(std::size_t(length), input->left);
    std::memcpy(buffer, input->next, count);
    input->next += count;
    input->left -= count;
    return static_cast<int>(count);
}

// The caller owns the stream. libxml2 also calls this when it frees the parser context, after
// the input has gone, so the context is never touched.
int XMLCALL closeNothing(void*)
{
    return 0;
}

// Embedded schema input: libxml2 consults these handlers for every input it opens by name
// through its I/O layer; they serve the registry's texts.
struct SchemaReadState {
    const std::string* text;
    std::size_t position;
};

int XMLCALL matchEmbeddedSchema(const char* name)
{
    try {
        return name != nullptr && isEmbeddedSchema(name) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// The state is handed to libxml2 as its I/O context and deleted by the close handler.
void* XMLCALL openEmbeddedSchema(const char* name)
{
    try {
        return new SchemaReadState{&getEmbeddedSchema(name), 0};
    } catch (...) {
        return nullptr;
    }
}

int XMLCALL readEmbeddedSchema(void* context, char* buffer, int length)
{
    auto* state = static_cast<SchemaReadState*>(context);
    if (state == nullptr || length <= 0)
        return 0;
    const std::size_t count = std::min<std::size_t>(std::size_t(length), state->text->size() - state->position);
    std::memcpy(buffer, state->text->data() + state->position, count);
    state->position += count;
    return static_cast<int>(count);
}

int XMLCALL closeEmbeddedSchema(void* context)
{
    delete static_cast<SchemaReadState*>(context);
    return 0;
}

// While one of this file's calls runs on a thread, libxml2's loads of external resources on
// that thread (DTDs, entities, schema imports and includes) may reach only the embedded
// schemas; other threads and other callers keep libxml2's own loader.
thread_local int confinedCalls = 0;
xmlExternalEntityLoader libxmlLoader = nullptr;

xmlParserInputPtr XMLCALL loadExternalEntity(const char* url, const char* id, xmlParserCtxtPtr context)
{
    if (confinedCalls == 0)
        return libxmlLoader(url, id, context);
    if (url == nullptr || matchEmbeddedSchema(url) == 0)
        return nullptr;
    // Through the I/O layer, where the embedded schema handlers serve the name; the input
    // keeps the name as its base, so relative locations inside it resolve to registry keys.
    return xmlNewInputFromFile(context, url);
}

std::once_flag libxmlSetUp;

void setUpLibxml()
{
    std::call_once(libxmlSetUp, [] {
        // Before any registration: a first registration stops libxml2 from adding its default
        // input handlers later.
        xmlInitParser();
        // The schema type library is built lazily and without a lock; build it here so that
        // concurrent first validations do not race on it.
        xmlSchemaInitTypes();
        util::assertion_check(xmlRegisterInputCallbacks(matchEmbeddedSchema, openEmbeddedSchema,
                                                        readEmbeddedSchema, closeEmbeddedSchema) >= 0,
                              "schema input callbacks registered");
        libxmlLoader = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(loadExternalEntity);
    });
}

class ConfinedInput {
public:
    ConfinedInput()
    {
        setUpLibxml();
        util::assertion_check(xmlGetExternalEntityLoader() == loadExternalEntity, "embedded schema loader installed");
        ++confinedCalls;
    }
    ~ConfinedInput() { --confinedCalls; }
    ConfinedInput(const ConfinedInput&) = delete;
    ConfinedInput& operator=(const ConfinedInput&) = delete;
};

template <typename Read>
xmlDoc* parseXml(XMLLocator* locator, ErrorHandler* handler, Read read)
{
    ConfinedInput confined;
    const XmlOwner<xmlParserCtxt> parser(xmlNewParserCtxt(), XMLPointerDeleter<xmlParserCtxt*>(xmlFreeParserCtxt));
    util::assertion_check(parser != nullptr, "created context");
    XmlErrorTarget target{handler, locator};
    parser->_private = &target;
    parser->sax->serror = parserError;
    XmlOwner<xmlDoc> document(read(parser.get(), target), XMLPointerDeleter<xmlDoc*>(xmlFreeDoc));
    parser->_private = nullptr;
    rethrowHeldFailure(target);
    return document.release();
}

} // namespace

xmlDoc* parseXmlStream(std::istream& in, XMLLocator* locator, ErrorHandler* handler)
{
    return parseXml(locator, handler, [&in](xmlParserCtxt* parser, XmlErrorTarget& target) {
        StreamInput input{&in, &target};
        return xmlCtxtReadIO(parser, readStream, closeNothing, &input, nullptr, nullptr, parseOptions);
    });
}

xmlDoc* parseXmlMemory(const std::string& text, XMLLocator* locator, ErrorHandler* handler)
{
    return parseXml(locator, handler, [&text](xmlParserCtxt* parser, XmlErrorTarget&) {
        if (text.size() <= std::size_t(INT_MAX))
            return xmlCtxtReadMemory(parser, text.data(), int(text.size()), nullptr, nullptr, parseOptions);
        // xmlCtxtReadMemory takes an int size; longer texts are read in pieces.
        MemoryInput input{text.data(), text.size()};
        return xmlCtxtReadIO(parser, readMemory, closeNothing, &input, nullptr, nullptr, parseOptions);
    });
}

bool validateXmlWithSchema(xmlDoc* document, const std::string& schemaFileName, XMLLocator* locator,
                           ErrorHandler* handler)
{
    const std::string& schemaText = getEmbeddedSchema(schemaFileName);
    ConfinedInput confined;

    // Parsed without a base URI: the schema's imports and includes arrive at the loader
    // exactly as written, which is how the registry names them.
    const XmlOwner<xmlDoc> schemaDocument(parseXmlMemory(schemaText, locator, handler),
                                          XMLPointerDeleter<xmlDoc*>(xmlFreeDoc));
    util::assertion_check(schemaDocument != nullptr, "schema loaded");
    const XmlOwner<xmlSchemaParserCtxt> schemaParser(xmlSchemaNewDocParserCtxt(schemaDocument.get()),
                                                     XMLPointerDeleter<xmlSchemaParserCtxt*>(xmlSchemaFreeParserCtxt));
    util::assertion_check(schemaParser != nullptr, "schema parser context created");
    xmlSchemaSetParserStructuredErrors(schemaParser.get(), ignoreError, nullptr);
    const XmlOwner<xmlSchema> schema(xmlSchemaParse(schemaParser.get()), XMLPointerDeleter<xmlSchema*>(xmlSchemaFree));
    util::assertion_check(schema != nullptr, "schema parsed");
    const XmlOwner<xmlSchemaValidCtxt> validator(xmlSchemaNewValidCtxt(schema.get()),
                                                 XMLPointerDeleter<xmlSchemaValidCtxt*>(xmlSchemaFreeValidCtxt));
    util::assertion_check(validator != nullptr, "validator context created");

    XmlErrorTarget target{handler, locator};
    xmlSchemaSetValidStructuredErrors(validator.get(), validationError, &target);
    const int result = xmlSchemaValidateDoc(validator.get(), document);
    rethrowHeldFailure(target);
    if (locator != nullptr)
        locator->setStreampos(std::streampos(std::streamoff(-1)));
    return result == 0;
}

void registerSchemaInputCallbacks()
{
    setUpLibxml();
}

std::string qualifiedXmlName(const xmlNs* ns, const char* localName)
{
    std::string name;
    if (ns != nullptr && ns->prefix != nullptr && ns->prefix[0] != '\0') {
        name = reinterpret_cast<const char*>(ns->prefix);
        name += ':';
    }
    return name + localName;
}
