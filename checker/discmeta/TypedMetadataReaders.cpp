// The typed metadata file readers.
#include <discmeta/TypedMetadataReaders.h>

#include <boost/format.hpp>

#include <messages/xml/XMLLocator.h>

#include <discmeta/MetadataXmlReader.h>
#include <discmeta/NonRealTimeMetaParser.h>

namespace {

// Reads the file as the kind and hands the validated tree to a parser of type Parser.
template <typename Parser>
auto readAndParse(const std::string& path, XmlFileKind kind, ErrorHandler* handler)
{
    // The document has to outlive the parse call, which works on the pointer it holds. The auto
    // return type yields a value, so the result is built before document and locator are
    // destroyed.
    XMLLocator locator;
    float version = 0.0f;
    const XmlFileDocument document = readXmlFileOfKind(path, kind, version, handler, &locator);
    const Parser parser;
    return parser.parse(document.get());
}

} // namespace

// Stays apart from readAndParse because this parser also takes the version, as text with two
// decimals: 2.1 is passed as "2.10".
merid::MediaProfile readMediaProfileFile(const std::string& path, ErrorHandler* handler)
{
    XMLLocator locator;
    float version = 0.0f;
    const XmlFileDocument document = readXmlFileOfKind(path, XmlFileKind::MediaPro, version, handler, &locator);
    const merid::MediaProfileParser parser;
    return parser.parse(document.get(), (boost::format("%.2f") % version).str());
}

merid::DiscMeta readDiscMetaFile(const std::string& path, ErrorHandler* handler)
{
    return readAndParse<merid::DiscMetaParser>(path, XmlFileKind::DiscMeta, handler);
}

merid::Located<merid::CueupInfo> readCueupInfoFile(const std::string& path, ErrorHandler* handler)
{
    return readAndParse<merid::CueupInfoParser>(path, XmlFileKind::CueupInfo, handler);
}

merid::NonRealTimeMeta readNonRealTimeMetaFile(const std::string& path, ErrorHandler* handler)
{
    return readAndParse<merid::NonRealTimeMetaParser>(path, XmlFileKind::NonRealTimeMeta, handler);
}

// An EDL goes through its own reader, which takes no file kind and no version, so readAndParse
// does not fit here.
merid::Edl readEdlFile(const std::string& path, ErrorHandler* handler)
{
    XMLLocator locator;
    const XmlFileDocument document = readEdlXmlFile(path, handler, &locator);
    merid::EdlParser parser;
    return parser.parse(document.get());
}
