// XMLImpl: the DOM document of a metadata stream writer: a new document, a loaded one or one
// built from a plain-C model, the search helpers, and the store step (XMLStoreImpl).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/util/SecurityManager.hpp>

#include <NRTFileIO/FileBuffer.h>
#include <NRTFileIO/ImplException.h>
#include <OSKOCOREAPI/XMLLimits.h>

#include <metalib/meta_enum.h>
#include <metalib/meta_platform.h>

struct _IdxIndexFile;
struct _NrtMeta;
class IndexFile;
class NRTMetaFileProviderImpl;

// Keeps whether the parser reported an error or a fatal error.
class MyErrorHandler : public xercesc::ErrorHandler {
public:
    void warning(const xercesc::SAXParseException&) override {}
    void error(const xercesc::SAXParseException&) override { m_error = true; }
    void fatalError(const xercesc::SAXParseException&) override { m_error = true; }
    void resetErrors() override { m_error = false; }
    bool hasError() const { return m_error; }

private:
    bool m_error = false;
};

// The DOM parser of the volume documents: nesting deeper than every volume parse allows stops the
// parse with an exception (the reader pays for deep nesting with the square of the size).
class VolumeDOMParser : public xercesc::XercesDOMParser {
public:
    void startDocument() override;
    void startElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId, const XMLCh* const elemPrefix,
                      const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList, const XMLSize_t attrCount,
                      const bool isEmpty, const bool isRoot) override;
    void endElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId, const bool isRoot,
                    const XMLCh* const elemPrefix) override;

private:
    OSKOCORE::NestingGuard m_nesting{NRTFileIOResult::kParseError};
};

namespace OSKOCORE_XML {

// One element's entry of the element order tables.
struct elementOrder {
    const wchar_t* name;
    int order;
    std::size_t childCount;
    const elementOrder* children;
};

class XMLStoreImpl {
public:
    enum XMLType {
        ALIAS_LIST = 0,
        INDEX = 1,
        EDIT_LIST = 2,
        NRT_META = 3,
        CLIP_INFO = 4,
        DISC_META = 5,
        DISC_INFO = 6,
        COMPONENT_INFO = 7,
    };

    // Working record of the ordering pass.
    struct elementTable {
        const elementOrder* entry = nullptr;
        xercesc::DOMNode* node = nullptr;
        std::vector<elementTable> children;
        bool operator==(const std::wstring& name) const;
    };

    // Orders, serialises, removes blank lines and rewrites the namespaces into `buffer` (the older
    // schema versions with osko23).
    static void store(FileBuffer& buffer, xercesc::DOMDocument* doc, XMLType type, bool osko23);
    // The alias list goes through the plain-C serializer, not the DOM.
    static void aliasStore(FileBuffer& buffer, xercesc::DOMDocument* doc);

    static void getRoot(xercesc::DOMElement* root, elementTable& table);
    static void getElement(xercesc::DOMNode* node, elementTable& table);
    static void sort(elementTable& table);
    static bool sort_func(const elementTable& a, const elementTable& b);

    // Bytes [begin, end) of a text.
    struct Range {
        std::size_t begin;
        std::size_t end;
    };
    // The document as UTF-8 text: declaration, tab indentation, "/>" for empty elements; no
    // namespace declaration is invented below the document element. Every value is written so
    // that a reader gives it back unchanged; `values` receives where they lie, in order.
    static std::string serialize(xercesc::DOMDocument* doc, std::vector<Range>* values = nullptr);
    // Drops every line holding only blanks and tabs, with its line break; the bytes of `values`
    // (in order, not overlapping) are kept and make their line not blank.
    static std::string removeBlankLines(const std::string& text, const std::vector<Range>& values = {});
    // Replaces the value of the first `attribute` (e.g. `xmlns="`) by `uri`.
    static void rewriteNamespace(std::string& text, const char* attribute, const std::wstring& uri);
    // The root order table of a type (null for the alias list).
    static const elementOrder* rootOrder(XMLType type);

    // Elements nested deeper than this are stored as they are (ordering) or refused (text).
    static constexpr unsigned kMaxDepth = 256;
};

} // namespace OSKOCORE_XML

class XMLImpl {
public:
    XMLImpl();
    virtual ~XMLImpl();
    XMLImpl(const XMLImpl&) = delete;
    XMLImpl& operator=(const XMLImpl&) = delete;

    // A new owned document whose document element is rootName in namespaceURI.
    void init(const wchar_t* namespaceURI, const wchar_t* rootName);
    // A volume file by path: 0x83000001 unless it is a regular file below VolumeFile::kMaxSize
    // (checked before anything is read); then as the in-memory load.
    void load(const char* path);
    void load(const xercesc::MemBufInputSource& source);
    // A file handed over as bytes: reads the volume index through the provider, turns the bytes
    // into the text to parse with the writer's parseImpl and parses that into the document.
    void parse(const NRTMetaFileProviderImpl* provider, const unsigned char* bytes, const unsigned long& size);
    // The volume index into the index model: the provider's INDEX.XML, else INDEX.BUP (0x8400000e
    // when neither can be read, also for a provider without a volume path); 0x8400000f when the
    // index library cannot read or convert it. An earlier model is freed first.
    KQE_RESULT IndexParse(const NRTMetaFileProviderImpl* provider);
    // clipLimit: the most clips the index may list (0: the limit the process has set).
    KQE_RESULT IndexParse(IndexFile* file, std::int32_t clipLimit = 0);
    // The document of a non-real-time metadata file from a plain-C model (serialised, then parsed).
    void nrtMeta(_NrtMeta* model, const unsigned int& sizeHint, _MetaFps fps);

    static xercesc::DOMNode* searchChild(xercesc::DOMNode* node, const wchar_t* name);
    static xercesc::DOMNode* searchChild(xercesc::DOMNode* node, const wchar_t* name, const wchar_t* attributeName,
                                         const wchar_t* attributeValue);
    static xercesc::DOMNode* searchAttribute(xercesc::DOMNode* node, const wchar_t* attributeName,
                                             const wchar_t* attributeValue);
    static xercesc::DOMNode* searchChild(xercesc::DOMNode* node, const std::vector<const wchar_t*>& path,
                                         unsigned long depth);
    static xercesc::DOMNode* searchChild(xercesc::DOMNode* node, const std::vector<const wchar_t*>& path,
                                         unsigned long depth, const wchar_t* attributeName,
                                         const wchar_t* attributeValue);
    static xercesc::DOMNode* searchFromRoot(xercesc::DOMDocument* doc, const std::vector<const wchar_t*>& path);
    xercesc::DOMNode* searchFromRoot(const std::vector<const wchar_t*>& path) const;
    xercesc::DOMNode* searchFromRoot(const std::vector<const wchar_t*>& path, const wchar_t* attributeName,
                                     const wchar_t* attributeValue) const;
    static xercesc::DOMNode* getAttribute(xercesc::DOMNode* node, const wchar_t* name);

    static bool isParseOK(_MetaResult result, const void* model);
    static bool is720pEncodeFrameOK(_MetaResult result);

    // 0x84000002 without a document.
    void store(FileBuffer& buffer, OSKOCORE_XML::XMLStoreImpl::XMLType type);
    void clear();

    xercesc::DOMDocument* getDocument() const { return m_document; }
    _MetaResult getLastMetaResult() const { return m_lastResult; }
    // The schema versions this document is made and stored in: the older ones on a volume opened in
    // osko23 mode. A stream writer takes its volume's when it is created on a provider; off until set.
    void setOsko23Mode(bool osko23) { m_osko23 = osko23; }
    bool osko23Mode() const { return m_osko23; }
    // The index model of the last successful IndexParse (null before one); owned here.
    _IdxIndexFile* getIndexModel() const { return m_indexModel; }

protected:
    virtual void beforeStore() {}
    virtual void correctVersion() {}
    // The text to parse made from the text handed over; the base cannot parse (0x84000003).
    virtual KQE_RESULT parseImpl(const char* text, const int& length, char*& buffer, unsigned& size);
    // An error line of a failed library step of parseImpl, logged under this class's source.
    static void logParseStepError(const wchar_t* format, _MetaResult result);

    void releaseDocument();
    // Parses a path or an in-memory source into the parser's document (not owned).
    template <class Source>
    void loadTemplate(const Source& source);
    // Parses `length` bytes of `text` into the parser's document (not owned).
    void parseBuffer(const char* text, std::size_t length);

    _IdxIndexFile* m_indexModel = nullptr;   // owned; freed with idxFreeIndex
    _MetaResult m_lastResult = 0;
    bool m_osko23 = false;
    bool m_documentOwned = false;
    xercesc::DOMDocument* m_document = nullptr;
    xercesc::DOMImplementation* m_implementation = nullptr;
    VolumeDOMParser m_parser;
    std::unique_ptr<MyErrorHandler> m_errorHandler;
    // Bounds entity expansion of the documents parsed here.
    xercesc::SecurityManager m_securityManager;
};
