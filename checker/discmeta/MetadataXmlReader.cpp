// The metadata XML file reader.
#include <discmeta/MetadataXmlReader.h>

#include <cstdint>
#include <fstream>
#include <optional>

#include <sys/stat.h>

#include <messages/xml/XMLPointerDeleter.h>
#include <messages/xml/XmlValidation.h>
#include <util/assertion.h>
#include <util/path.h>

#include <discmeta/DocumentKindDetection.h>

namespace {

// The last component of the path as passed: the text after the last separator found before the
// final character, so "dir/" names itself with its separator.
std::string fileNameOf(const std::string& path)
{
    // With fewer than two characters there is nothing to split, and size() - 2 below would wrap
    // around.
    if (path.size() < 2)
        return path;
    // Both separators count on any platform: "a/b.xml" and "a\b.xml" both give "b.xml".
    const auto separator = path.find_last_of("/\\", path.size() - 2);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// A clip's metadata files are a few megabytes at most; a larger one is refused before libxml2
// builds a tree of it (10^6 change entries take a gigabyte).
constexpr std::uint64_t maxMetadataFileSize = 16 * 1024 * 1024;

// The size of a regular file; none for anything else (a FIFO would block the reading).
std::optional<std::uint64_t> regularFileSize(const std::string& path)
{
    struct stat status {};
    // stat follows symbolic links, so a link to a regular file passes, while a directory gives no
    // size.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

// Opens first and detects second, so type stays unset when the opening throws. Detection runs
// outside open()'s exception translation.
XmlFileDocument openAndDetect(const std::string& path, XmlDocumentType& type, ErrorHandler* handler,
                              XMLLocator* locator)
{
    XmlFileDocument document = XmlFileDocument::open(path, handler, locator);
    type = detectXmlDocumentType(document.get());
    return document;
}

} // namespace

// Takes ownership of the tree, which is released with xmlFreeDoc; the caller must not free it.
XmlFileDocument::XmlFileDocument(xmlDoc* document) : document_(document, XMLPointerDeleter<xmlDoc*>(xmlFreeDoc)) {}

// Gives a parsed tree with a root element, or throws merid::FileReaderException. Neither the kind
// nor the schema is checked here; the read functions below do that. Messages carry the file name
// without its directory.
XmlFileDocument XmlFileDocument::open(const std::string& path, ErrorHandler* handler, XMLLocator* locator)
{
    const std::string name = fileNameOf(path);
    try {
        // Stands inside the try so that a std::exception from the registration also reaches the
        // caller as a FileReaderException.
        registerSchemaInputCallbacks();
        if (!util::path::exists(path))
            throw merid::FileReaderException("missing file " + name);
        std::ifstream stream;
        // The stream is opened only when there is a size, so the open test below also covers
        // directories and FIFOs, and size may be dereferenced once that test has passed.
        const std::optional<std::uint64_t> size = regularFileSize(path);
        if (size)
            stream.open(path, std::ios_base::in);
        if (!stream.is_open() || !stream.good())
            throw merid::FileReaderException("cannot open XML file for reading: '" + name + "'");
        // Exactly 16 MiB, 16777216 bytes, is still accepted.
        if (*size > maxMetadataFileSize)
            throw merid::FileReaderException("XML file too large: '" + name + "'");
        // The tree has its owner before the checks that follow, so a throw for a missing root
        // releases it.
        XmlFileDocument document(parseXmlStream(stream, locator, handler));
        if (document.get() == nullptr)
            throw merid::FileReaderException("cannot parse XML file: '" + name + "'");
        if (xmlDocGetRootElement(document.get()) == nullptr)
            throw merid::FileReaderException("missing root node in file: '" + name + "'");
        stream.close();
        return document;
    } catch (const merid::FileReaderException&) {
        // Passes the errors raised above on unchanged; the next handler would otherwise rebuild
        // them from their text.
        throw;
    } catch (const std::exception& failure) {
        throw merid::FileReaderException(failure.what());
    }
}

XmlFileDocument readXmlFileOfAnyKnownType(const std::string& path, XmlFileKind& kind, float& version,
                                          ErrorHandler* handler, XMLLocator* locator)
{
    XmlDocumentType type;
    XmlFileDocument document = openAndDetect(path, type, handler, locator);
    // Both results are set before the test for unknown, so a caller that catches the exception can
    // still read the version.
    kind = type.kind;
    version = type.version;
    if (type.kind == XmlFileKind::unknown)
        throw merid::FileReaderException("unsupported xml file type. '" + fileNameOf(path) + "'");
    // Needs a kind that has a schema, which the test above ensures.
    validateByFileKind(document.get(), type.kind, handler, locator);
    return document;
}

XmlFileDocument readXmlFileOfKind(const std::string& path, XmlFileKind expected, float& version,
                                  ErrorHandler* handler, XMLLocator* locator)
{
    XmlDocumentType type;
    XmlFileDocument document = openAndDetect(path, type, handler, locator);
    version = type.version;
    // Comes before the validation, so a file of the wrong kind is reported as such and not as a
    // list of schema errors. The version is already stored by then.
    if (type.kind != expected)
        throw merid::FileReaderException(std::string("Not expected file type. Expected '") +
                                         xmlFileKindName(expected) + "'");
    validateByFileKind(document.get(), expected, handler, locator);
    return document;
}

XmlFileDocument readEdlXmlFile(const std::string& path, ErrorHandler* handler, XMLLocator* locator)
{
    // These are needed for the call; the version is dropped and the kind serves the test below.
    XmlFileKind kind = XmlFileKind::unknown;
    float version = 0.0f;
    XmlFileDocument document = readXmlFileOfAnyKnownType(path, kind, version, handler, locator);
    // By now the file has passed its own schema, so a valid disc metadata file ends here, while an
    // invalid one fails earlier with the schema message.
    if (kind != XmlFileKind::ClipInfo && kind != XmlFileKind::EditList && kind != XmlFileKind::TakeInfo)
        throw merid::FileReaderException("Not an edl file type");
    return document;
}

// A kind without a schema, such as unknown, breaks the assertion in schemaFileNameOfKind and does
// not arrive as a FileReaderException.
void validateByFileKind(xmlDoc* document, XmlFileKind kind, ErrorHandler* handler, XMLLocator* locator)
{
    validateWithSchemaOrThrow(document, schemaFileNameOfKind(kind), handler, locator);
}

// Turns the validator's false into an exception; the message names the schema, and the handler and
// locator are passed on to the validator.
void validateWithSchemaOrThrow(xmlDoc* document, const std::string& schemaFileName, ErrorHandler* handler,
                               XMLLocator* locator)
{
    if (!validateXmlWithSchema(document, schemaFileName, locator, handler))
        throw merid::FileReaderException("XSD Validation failed '" + schemaFileName + "'");
}
