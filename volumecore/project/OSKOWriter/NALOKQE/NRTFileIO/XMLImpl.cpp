// XMLImpl: document life cycle, parsing of files and of plain-C models, search helpers, store.
#include <NRTFileIO/XMLImpl.h>

#include <algorithm>
#include <vector>

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <NALOKQE/IndexFile.h>
#include <NALOKQE/VolumeFile.h>
#include <NRTFileIO/NRTMetaFileProvider.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/xstring.h>
#include <idx/idx_format.h>
#include <idx/idx_model.h>
#include <idx/idx_parse.h>
#include <metaxml/Parser.h>
#include <nrt/nrt_720p.h>
#include <nrt/nrt_serializer.h>

// Builds and holds one Xerces DOM document, taken from XML text, from bytes that a parse step
// expands, from a plain C model, or created empty with a named root. The filling methods share one
// sequence: release the previous document, reset the error handler, parse, and turn recorded
// errors into an ImplException before m_document is set. The document belongs either to this
// object or to m_parser, and m_documentOwned tells which. The search helpers walk the finished
// tree by element name, and store() passes it to XMLStoreImpl for output.
#define NRTF_WIDEN2(x) L##x
#define NRTF_WIDEN(x) NRTF_WIDEN2(x)
#define NRTF_LOG_INFO(...)                                                                                         \
    OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_INFO, 0, NRTF_WIDEN(__FILE__), __FUNCTION__, __LINE__, __VA_ARGS__)
#define NRTF_LOG_ERROR(...)                                                                                        \
    OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_ERROR, 0, NRTF_WIDEN(__FILE__), __FUNCTION__, __LINE__, __VA_ARGS__)

using xercesc::DOMNode;

namespace {

bool sameText(const XMLCh* text, const wchar_t* wide)
{
    return xercesc::XMLString::compareString(text, xercesc_x::w2x(wide).c_str()) == 0;
}

bool isElementNamed(const DOMNode* node, const wchar_t* name)
{
    return node->getNodeType() == DOMNode::ELEMENT_NODE && sameText(node->getNodeName(), name);
}

// The two formulas meet at 1000 bytes. Below that the fixed margin wins, so 300 gives 1300 and
// even 0 gives 1000; above it doubling wins, so 5000 gives 10000.
std::size_t workSize(std::size_t size)
{
    return std::max(2 * size, size + 1000);
}

} // namespace

void VolumeDOMParser::startDocument()
{
    // The same parser object reads one document after another, so the nesting count has to start
    // afresh here, also after a parse that stopped midway.
    m_nesting.reset();
    XercesDOMParser::startDocument();
}

void VolumeDOMParser::startElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId,
                                   const XMLCh* const elemPrefix,
                                   const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList, const XMLSize_t attrCount,
                                   const bool isEmpty, const bool isRoot)
{
    // An empty element is never ended: it does not nest.
    if (!isEmpty)
        m_nesting.enter();
    XercesDOMParser::startElement(elemDecl, urlId, elemPrefix, attrList, attrCount, isEmpty, isRoot);
}

void VolumeDOMParser::endElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId, const bool isRoot,
                                 const XMLCh* const elemPrefix)
{
    // Pairs with the enter() in startElement, which is skipped for empty elements; the two
    // conditions have to stay matched or the count drifts.
    m_nesting.leave();
    XercesDOMParser::endElement(elemDecl, urlId, isRoot, elemPrefix);
}

XMLImpl::XMLImpl() : m_errorHandler(new MyErrorHandler)
{
    xercesc_x::keepXercesInitialised();
    // "LS" is the DOM feature name for Load and Save; the registry returns an implementation that
    // supports it, and init() creates its documents with that.
    static const XMLCh ls[] = {u'L', u'S', 0};
    m_implementation = xercesc::DOMImplementationRegistry::getDOMImplementation(ls);
    // The parser does not adopt the handler. m_errorHandler keeps ownership, which is why the
    // destructor detaches it again.
    m_parser.setErrorHandler(m_errorHandler.get());
    m_parser.setDoNamespaces(true);
    m_parser.useCachedGrammarInParse(true);
    // Documents come from volumes and recorded files: nothing is fetched, expansion is bounded.
    m_parser.setLoadExternalDTD(false);
    m_parser.setDisableDefaultEntityResolution(true);
    m_securityManager.setEntityExpansionLimit(1000);
    // The parser stores only this pointer, so the security manager has to stay alive for as long
    // as parses run.
    m_parser.setSecurityManager(&m_securityManager);
}

XMLImpl::~XMLImpl()
{
    releaseDocument();
    idxFreeIndex(m_indexModel);
    // Leaves the parser without a pointer to the handler while the members are destroyed, whatever
    // their order.
    m_parser.setErrorHandler(nullptr);
}

// Only a document made by init() is released here. One that came from m_parser.getDocument() still
// belongs to the parser, and releasing it as well would free it twice. Both fields are reset, so a
// repeated call does nothing.
void XMLImpl::releaseDocument()
{
    if (m_document && m_documentOwned)
        m_document->release();
    m_documentOwned = false;
    m_document = nullptr;
}

void XMLImpl::init(const wchar_t* namespaceURI, const wchar_t* rootName)
{
    releaseDocument();
    // A null URI is passed on as null, giving a root without a namespace. The converted string is
    // held in a local so that its buffer is still valid during createDocument.
    const xercesc_x::XString uri = namespaceURI ? xercesc_x::w2x(namespaceURI) : xercesc_x::XString();
    m_document = m_implementation->createDocument(namespaceURI ? uri.c_str() : nullptr,
                                                  xercesc_x::w2x(rootName).c_str(), nullptr);
    // createDocument hands ownership to the caller, unlike the parser's documents, so
    // releaseDocument() has to free this one.
    m_documentOwned = true;
}

void XMLImpl::clear()
{
    releaseDocument();
}

namespace {

// Runs one parse, mapping exceptions to the writer's codes.
template <class Parse>
void guardedParse(Parse parse)
{
    try {
        parse();
    } catch (const xercesc::XMLException&) {
        throw ImplException(NRTFileIOResult::kXMLException);
    } catch (const xercesc::DOMException&) {
        throw ImplException(NRTFileIOResult::kDOMException);
    } catch (...) {
        // Everything else ends here, including an ImplException thrown during the parse: its own
        // code is replaced by kParseError.
        throw ImplException(NRTFileIOResult::kParseError);
    }
}

} // namespace

template <class Source>
void XMLImpl::loadTemplate(const Source& source)
{
    // From here until the parse has succeeded m_document is null, so a failed load leaves no
    // document behind, neither the old one nor a partial one.
    releaseDocument();
    m_errorHandler->resetErrors();
    m_parser.setValidationScheme(xercesc::XercesDOMParser::Val_Never);
    // The namespace declarations are counted as the parser reads the bytes.
    const OSKOCORE::DeclarationLimitedInputSource limited(source, NRTFileIOResult::kParseError);
    guardedParse([&] { m_parser.parse(limited); });
    // Problems the handler only records do not come out of guardedParse as exceptions, so a normal
    // return is not yet success.
    if (m_errorHandler->hasError())
        throw ImplException(NRTFileIOResult::kParseError);
    // The parser keeps ownership; m_documentOwned is still false from releaseDocument(). The
    // pointer therefore holds only until the parser starts its next document.
    m_document = m_parser.getDocument();
    correctVersion();
}

void XMLImpl::load(const char* path)
{
    // Read whole first: a FIFO, a device or a huge file is refused before the parser sees it.
    std::vector<unsigned char> bytes;
    // A null path counts as unreadable. This throws before loadTemplate releases anything, so the
    // document held so far remains in place.
    if (!path || !VolumeFile::read(path, bytes))
        throw ImplException(NRTFileIOResult::kFileUnreadable);
    // The last argument false means the source does not adopt the bytes. The vector owns them and
    // outlives the parse, which is complete when loadTemplate returns.
    const xercesc::MemBufInputSource source(bytes.data(), bytes.size(), "volume.xml", false);
    loadTemplate(source);
}

void XMLImpl::load(const xercesc::MemBufInputSource& source)
{
    loadTemplate(source);
}

// Only runs the parse. The callers reset the error handler beforehand, check hasError() afterwards
// and fetch the document themselves; without that check a recorded error would go unnoticed.
void XMLImpl::parseBuffer(const char* text, std::size_t length)
{
    static const XMLCh systemId[] = {u'd', u'm', u'y', u'.', u'x', u'm', u'l', 0};
    const xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text), length, systemId, false);
    const OSKOCORE::DeclarationLimitedInputSource limited(source, NRTFileIOResult::kParseError);
    guardedParse([&] { m_parser.parse(limited); });
}

// This version expands nothing and reports a parse error, which parse() throws. The contract is
// visible in parse(): return 0 on success, with the buffer pointer and its size set to the XML
// text to be read.
KQE_RESULT XMLImpl::parseImpl(const char*, const int&, char*&, unsigned&)
{
    return NRTFileIOResult::kParseError;
}

// The function name is fixed to "parseImpl", so a failing step is logged under that name rather
// than under this helper's.
void XMLImpl::logParseStepError(const wchar_t* format, _MetaResult result)
{
    OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_ERROR, 0, NRTF_WIDEN(__FILE__), "parseImpl", __LINE__, format, result);
}

void XMLImpl::parse(const NRTMetaFileProviderImpl* provider, const unsigned char* bytes, const unsigned long& size)
{
    releaseDocument();
    // The index comes first, so that m_indexModel is filled before parseImpl runs; without a
    // usable index the bytes are not looked at.
    const KQE_RESULT indexResult = IndexParse(provider);
    if (indexResult != 0)
        throw ImplException(indexResult);
    m_errorHandler->resetErrors();
    // No management file is that large; the work buffer is twice the text.
    if (!bytes || size >= VolumeFile::kMaxSize)
        throw ImplException(NRTFileIOResult::kParseError);
    // The size test above has to precede this, since the size is enlarged here and narrowed to int
    // below. A text of 600 bytes gets a buffer of 1600.
    std::vector<char> work(workSize(size));
    char* buffer = work.data();
    unsigned bufferSize = static_cast<unsigned>(work.size());
    const KQE_RESULT result =
        parseImpl(reinterpret_cast<const char*>(bytes), static_cast<int>(size), buffer, bufferSize);
    // The reported length is capped at the size of the work buffer, so a larger figure from
    // parseImpl cannot extend the read beyond it.
    if (result == 0)
        parseBuffer(buffer, std::min<std::size_t>(bufferSize, work.size()));
    // Checked before the result, so when the handler has recorded an error the caller gets
    // kParseError and not the more specific code of the failed step.
    if (m_errorHandler->hasError())
        throw ImplException(NRTFileIOResult::kParseError);
    if (result != 0)
        throw ImplException(result);
    m_document = m_parser.getDocument();
}

KQE_RESULT XMLImpl::IndexParse(const NRTMetaFileProviderImpl* provider)
{
    // Without a volume path there is no volume to read an index from.
    if (!provider || provider->getKestoPath().empty())
        return NRTFileIOResult::kIndexMissing;
    // The path obtained with true has priority; the other one is tried only when the first yields
    // no index file.
    std::unique_ptr<IndexFile> file = IndexFile::getIndex(provider->getIndexFilePath(true));
    if (!file)
        file = IndexFile::getIndex(provider->getIndexFilePath(false));
    if (!file)
        return NRTFileIOResult::kIndexMissing;
    return IndexParse(file.get());
}

KQE_RESULT XMLImpl::IndexParse(IndexFile* file, std::int32_t clipLimit)
{
    // The model of an earlier call is freed and the pointer cleared before the first return, so a
    // failure cannot leave an outdated model or a dangling pointer.
    idxFreeIndex(m_indexModel);
    m_indexModel = nullptr;
    if (!file)
        return NRTFileIOResult::kIndexMissing;
    _XmlParserHandler* handler = xmlCreateParserHandler();
    _IdxParseErrInfo errorInfo{};
    m_lastResult = idxParseIndexLimited(reinterpret_cast<const char*>(file->getData()),
                                        static_cast<std::int32_t>(file->getSize()), &m_indexModel, handler,
                                        &errorInfo, clipLimit);
    xmlDltParserHandler(handler);
    if (m_lastResult != 0) {
        NRTF_LOG_ERROR(L"idxParseIndex error:%d", m_lastResult);
    } else {
        // The parse had to return exactly 0, but the conversion is judged by is720pEncodeFrameOK.
        // This method can therefore return 0 while m_lastResult holds a non-zero code.
        m_lastResult = idx720pEncodeFrame(m_indexModel);
        if (is720pEncodeFrameOK(m_lastResult))
            return 0;
        NRTF_LOG_ERROR(L"idx720pEncodeFrame error:%d", m_lastResult);
    }
    // A model that failed its parse or conversion is not kept for the writers to consult.
    idxFreeIndex(m_indexModel);
    m_indexModel = nullptr;
    return NRTFileIOResult::kIndexUnusable;
}

// Turns the model into XML text and parses that text, so the result is an ordinary parser-owned
// document. sizeHint only sizes the buffer; a hint of 0 still gives 1000 bytes.
void XMLImpl::nrtMeta(_NrtMeta* model, const unsigned int& sizeHint, _MetaFps fps)
{
    releaseDocument();
    m_errorHandler->resetErrors();

    m_lastResult = nrt720pEncodeFrame(model, fps);
    if (!is720pEncodeFrameOK(m_lastResult)) {
        NRTF_LOG_INFO(L"nrt720pEncodeFrame error:%d", m_lastResult);
        throw ImplException(NRTFileIOResult::kLibraryConvert);
    }
    std::vector<char> buffer(workSize(sizeHint));
    std::int32_t length = 0;
    // The version arguments agree with the namespaces XMLStoreImpl writes for NRT_META: 130 and
    // 140 beside ver.1.30 and lib ver.1.40, otherwise 200 beside ver.2.00.
    m_lastResult = nrtSrlzNrtMetaWithVersion(buffer.data(), static_cast<std::int32_t>(buffer.size()), model, &length,
                                             fps, m_osko23 ? 130 : 200, m_osko23 ? 140 : 200);
    if (m_lastResult != 0) {
        NRTF_LOG_INFO(L"nrtSrlzNrtMetaWithVersion error:%d", m_lastResult);
        throw ImplException(NRTFileIOResult::kLibraryConvert);
    }
    parseBuffer(buffer.data(), static_cast<std::size_t>(length));
    if (m_errorHandler->hasError())
        throw ImplException(NRTFileIOResult::kParseError);
    m_document = m_parser.getDocument();
}

// Looks at direct children only and returns the first match. The name is compared with the node
// name including its prefix, as in "lib:Alias".
DOMNode* XMLImpl::searchChild(DOMNode* node, const wchar_t* name)
{
    if (!node)
        return nullptr;
    for (DOMNode* child = node->getFirstChild(); child; child = child->getNextSibling()) {
        if (isElementNamed(child, name))
            return child;
    }
    return nullptr;
}

// Returns the element itself, not the attribute, when it carries the attribute with exactly this
// value. That lets the result serve both as a test and as a search hit.
DOMNode* XMLImpl::searchAttribute(DOMNode* node, const wchar_t* attributeName, const wchar_t* attributeValue)
{
    const xercesc::DOMNamedNodeMap* attributes = node ? node->getAttributes() : nullptr;
    if (!attributes)
        return nullptr;
    for (XMLSize_t i = 0; i < attributes->getLength(); ++i) {
        const DOMNode* attribute = attributes->item(i);
        if (sameText(attribute->getNodeName(), attributeName) && sameText(attribute->getNodeValue(), attributeValue))
            return node;
    }
    return nullptr;
}

DOMNode* XMLImpl::searchChild(DOMNode* node, const wchar_t* name, const wchar_t* attributeName,
                              const wchar_t* attributeValue)
{
    if (!node)
        return nullptr;
    for (DOMNode* child = node->getFirstChild(); child; child = child->getNextSibling()) {
        // A child with the right name but another attribute value does not end the search; later
        // siblings are still tried.
        if (isElementNamed(child, name) && searchAttribute(child, attributeName, attributeValue))
            return child;
    }
    return nullptr;
}

DOMNode* XMLImpl::searchChild(DOMNode* node, const std::vector<const wchar_t*>& path, unsigned long depth)
{
    // When the path is used up, the node reached is the answer. Each step commits to the first
    // child of that name and does not go back: for {"a", "b"} a second "a" holding a "b" is not
    // found if the first "a" has none.
    if (depth == path.size())
        return node;
    DOMNode* child = searchChild(node, path[depth]);
    return child ? searchChild(child, path, depth + 1) : nullptr;
}

DOMNode* XMLImpl::searchChild(DOMNode* node, const std::vector<const wchar_t*>& path, unsigned long depth,
                              const wchar_t* attributeName, const wchar_t* attributeValue)
{
    if (!node || depth >= path.size())
        return nullptr;
    // The attribute is tested on the last path element only; the steps before it go by name alone.
    if (depth + 1 != path.size()) {
        DOMNode* child = searchChild(node, path[depth]);
        return child ? searchChild(child, path, depth + 1, attributeName, attributeValue) : nullptr;
    }
    return searchChild(node, path[depth], attributeName, attributeValue);
}

// path[0] names the document element itself and the search below it starts at index 1. For
// {"smil", "body"} the root must be "smil" and "body" is looked up among its children.
DOMNode* XMLImpl::searchFromRoot(xercesc::DOMDocument* doc, const std::vector<const wchar_t*>& path)
{
    if (path.empty() || !doc || !doc->getDocumentElement() || !isElementNamed(doc->getDocumentElement(), path[0]))
        return nullptr;
    return searchChild(doc->getDocumentElement(), path, 1);
}

DOMNode* XMLImpl::searchFromRoot(const std::vector<const wchar_t*>& path) const
{
    return searchFromRoot(m_document, path);
}

DOMNode* XMLImpl::searchFromRoot(const std::vector<const wchar_t*>& path, const wchar_t* attributeName,
                                 const wchar_t* attributeValue) const
{
    if (path.empty() || !m_document || !m_document->getDocumentElement() ||
        !isElementNamed(m_document->getDocumentElement(), path[0]))
        return nullptr;
    // A path of one name means the root itself. It needs its own case because searchChild returns
    // null when the depth has already reached the path length.
    if (path.size() == 1)
        return searchAttribute(m_document->getDocumentElement(), attributeName, attributeValue);
    return searchChild(m_document->getDocumentElement(), path, 1, attributeName, attributeValue);
}

DOMNode* XMLImpl::getAttribute(DOMNode* node, const wchar_t* name)
{
    xercesc::DOMNamedNodeMap* attributes = node ? node->getAttributes() : nullptr;
    return attributes ? attributes->getNamedItem(xercesc_x::w2x(name).c_str()) : nullptr;
}

// Four codes count as success, including the warning, but only together with a model; a good code
// with a null model is a failure.
bool XMLImpl::isParseOK(_MetaResult result, const void* model)
{
    return model && (result == META_OK || result == META_WARNING || result == META_EQUIP_LMT ||
                     result == META_UPPER_VER);
}

// Looser than isParseOK: only two codes are refused, so callers must not take acceptance to mean
// META_OK.
bool XMLImpl::is720pEncodeFrameOK(_MetaResult result)
{
    return result != META_FAIL && result != META_INVALIDARG;
}

void XMLImpl::store(FileBuffer& buffer, OSKOCORE_XML::XMLStoreImpl::XMLType type)
{
    if (!m_document)
        throw ImplException(NRTFileIOResult::kNoDocument);
    // Runs before serialisation, so that whatever it changes in the document is part of the stored
    // text.
    beforeStore();
    OSKOCORE_XML::XMLStoreImpl::store(buffer, m_document, type, m_osko23);
}
