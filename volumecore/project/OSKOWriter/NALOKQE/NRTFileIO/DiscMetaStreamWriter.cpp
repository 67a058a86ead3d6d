// DISCMETA.XML: load, normalisation through the disc-meta library, KestoIdRef, the disc key frame
// and user disc id changes, version check and store.
#include <NRTFileIO/DiscMetaStreamWriter.h>

#include <stdexcept>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>

#include <NRTFileIO/ElementTemplate.h>
#include <NRTFileIO/NRTMetaFileProvider.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/xstring.h>
#include <disc/dmt.h>
#include <idx/idx_model.h>
#include <metaxml/Parser.h>

#include "DocumentSteps.h"

// Keeps the disc metadata as a DOM that the query and edit methods read and change in place, while
// a C library model is built from text for one call at a time and then freed. Raw text is
// normalised by parsing it into such a model, fitting it to the clip index and serialising it
// again; removing a key frame takes the same route and loads the outcome as the new DOM. The query
// and edit methods need a document loaded first and give kNoDocument without one. Failures travel
// as ImplException inside and as result codes outside, which the outer class passes through
// forward(). The static text check at the end works without any document.
#define NRTF_WIDEN2(x) L##x
// The extra level lets the argument expand before L is pasted on: __FILE__ first becomes its
// string literal. Pasting directly would give the unknown name L__FILE__.
#define NRTF_WIDEN(x) NRTF_WIDEN2(x)
// These have to be macros, so that __FUNCTION__ and __LINE__ name the place of the call. The
// format string is the first of the variable arguments.
#define NRTF_LOG_ERROR(...)                                                                                        \
    OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_ERROR, 0, NRTF_WIDEN(__FILE__), __FUNCTION__, __LINE__, __VA_ARGS__)
#define NRTF_LOG_INFO(...)                                                                                         \
    OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_INFO, 0, NRTF_WIDEN(__FILE__), __FUNCTION__, __LINE__, __VA_ARGS__)
#define NRTF_LOG_DEBUG(...)                                                                                        \
    OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_DEBUG, 0, NRTF_WIDEN(__FILE__), __FUNCTION__, __LINE__, __VA_ARGS__)

using xercesc::DOMElement;
using xercesc::DOMNode;

namespace DiscMetaBindings {
namespace {

// Stops right before the version number: checkVersion() compares this prefix and reads the number
// from the text behind it.
constexpr char kDiscMetaNamespace[] = "urn:schemas-merid:discMeta:ver.";

// Target record of the binding below: the id as 16 raw bytes, not as hex text.
struct kestoIdRefType {
    unsigned char value[16];
};

// The binding tree is built from the leaf up, since each object takes the address of the ones
// before it: value inside KestoIdRef inside DiscMeta. The arrays are passed as plain pointers, so
// the counts beside them must be kept equal to their lengths.
AttributeHex<kestoIdRefType, 16, &kestoIdRefType::value> kestoIdRefValue(L"value");
Attribute<kestoIdRefType>* const kestoIdRefAttributes[] = {&kestoIdRefValue};
SelfElement<kestoIdRefType> kestoIdRef(L"KestoIdRef", kestoIdRefAttributes, 1, nullptr, 0);
ElementBase<kestoIdRefType>* const discMetaChildren[] = {&kestoIdRef};
RootElement<kestoIdRefType> discMeta(L"DiscMeta", nullptr, 0, discMetaChildren, 1);

// Frees the C disc meta on every path.
struct DiscMetaModel {
    // Has to be spelled out: declaring the copy constructor, even as deleted, suppresses the
    // implicit default one.
    DiscMetaModel() = default;
    // A copy would hold the same pointer, and both destructors would free it.
    DiscMetaModel(const DiscMetaModel&) = delete;
    DiscMetaModel& operator=(const DiscMetaModel&) = delete;
    ~DiscMetaModel()
    {
        // The pointer stays null when the parser produced no model.
        if (model)
            dmtFreeDiscMeta(model);
    }
    _DmtDiscMeta* model = nullptr;
};

// dmtParseDiscMeta with a parser handle of its own.
_MetaResult parseModel(const char* text, int length, DiscMetaModel& out)
{
    // The handler serves one parse and is deleted before returning; the model in `out` lives on
    // and belongs to its DiscMetaModel. The details in `error` are dropped, so callers have just
    // the result code to go by.
    _XmlParserHandler* handler = xmlCreateParserHandler();
    _DmtErrInfo error{};
    const _MetaResult result = dmtParseDiscMeta(text, length, &out.model, handler, &error);
    xmlDltParserHandler(handler);
    return result;
}

bool isNamed(const DOMNode* node, const wchar_t* name)
{
    // The null test lets callers pass a missing root or the end of a child list. The type test
    // keeps out the text nodes that stand between elements.
    return node && node->getNodeType() == DOMNode::ELEMENT_NODE && NRTFileIOBinding::isSameName(name, node->getNodeName());
}

// The document element when it is DiscMeta, else 0x8400000a.
DOMElement* discMetaRoot(xercesc::DOMDocument* doc)
{
    DOMElement* root = doc->getDocumentElement();
    // A document without a root element ends here too, as isNamed() is false for null.
    if (!isNamed(root, L"DiscMeta"))
        throw ImplException(NRTFileIOResult::kElementNotFound);
    return root;
}

// The decimal number a version text begins with, whatever the process locale; 0 without one.
double versionNumber(const char* text)
{
    // from_chars leaves the value alone when it finds no number, which is how the 0 comes about.
    // It stops at the first character that does not fit, and the text counts as one decimal:
    // "2.00" gives 2, "1.10" gives 1.1 and is thus less than "1.9".
    double value = 0;
    if (text)
        std::from_chars(text, text + std::strlen(text), value);
    return value;
}

} // namespace
} // namespace DiscMetaBindings

DiscMetaStreamWriterImpl::DiscMetaStreamWriterImpl() = default;
DiscMetaStreamWriterImpl::~DiscMetaStreamWriterImpl() = default;

// `path` may be null, as the outer load() passes null when no provider is bound. Just
// ImplException becomes a code here; other exceptions go on to the caller.
KQE_RESULT DiscMetaStreamWriterImpl::load(const char* path)
{
    try {
        XMLImpl::load(path);
        return 0;
    } catch (const ImplException& e) {
        return e.getCode();
    }
}

// `provider` may be null when the outer object has none bound; the base class decides what that
// means.
KQE_RESULT DiscMetaStreamWriterImpl::parse(const NRTMetaFileProviderImpl* provider, const unsigned char* text,
                                           const unsigned long& length)
{
    try {
        XMLImpl::parse(provider, text, length);
        return 0;
    } catch (const ImplException& e) {
        return e.getCode();
    }
}

// Places the key frame in the index, checks it against its clip and writes the model at the
// namespace versions of the volume (the older ones with osko23) into buffer (size: its capacity,
// then the text's length).
static KQE_RESULT normaliseDiscMeta(_DmtDiscMeta* model, const _IdxIndexFile* index, char* buffer, unsigned& size,
                                    _MetaResult& result, bool osko23)
{
    // The three library steps build on one another through the same model, so their order matters:
    // the text must be written last to contain what the first two changed. `result` keeps the
    // library's own code of the last step run, while the return value is the code for callers.
    result = dmt720pEncodeFrame(model, index);
    // This step has its own success test instead of the comparison with 0 used for the two others.
    if (!XMLImpl::is720pEncodeFrameOK(result)) {
        NRTF_LOG_ERROR(L"dmt720pEncodeFrame error:%d", result);
        return NRTFileIOResult::kLibraryConvert;
    }
    result = dmtParseDiscMetaPostProcess(model, index);
    if (result != 0) {
        NRTF_LOG_ERROR(L"dmtParseDiscMetaPostProcess error:%d", result);
        return NRTFileIOResult::kLibraryConvert;
    }
    int length = 0;
    // The version pair is 100 and 0 in the older mode, 200 and 200 otherwise. parseDiscmeta()
    // recognises the older form by the same 100 and 0.
    result = dmtSrlzDiscmetaWithVersion(buffer, static_cast<int>(size), model, &length, osko23 ? 100 : 200,
                                        osko23 ? 0 : 200);
    if (result != 0) {
        NRTF_LOG_ERROR(L"dmtSrlzDiscmetaWithVersion error:%d", result);
        return NRTFileIOResult::kLibraryConvert;
    }
    // Replaced on success alone; after a failure `size` still holds the capacity.
    size = static_cast<unsigned>(length);
    return 0;
}

// Turns raw text into normalised text in the caller's buffer. The model is freed on return, so
// nothing written there may refer to it. m_lastResult goes along by reference and ends up with the
// code of the last library step, be it parsing or normalising.
KQE_RESULT DiscMetaStreamWriterImpl::parseImpl(const char* text, const int& length, char*& buffer, unsigned& size)
{
    DiscMetaBindings::DiscMetaModel model;
    m_lastResult = DiscMetaBindings::parseModel(text, length, model);
    // Looks at the model pointer as well as the code, because the next steps work on the model.
    if (!isParseOK(m_lastResult, model.model)) {
        NRTF_LOG_ERROR(L"dmtParseDiscMeta error:%d", m_lastResult);
        return NRTFileIOResult::kLibraryRead;
    }
    return normaliseDiscMeta(model.model, m_indexModel, buffer, size, m_lastResult, osko23Mode());
}

// `id` must have room for 16 bytes. It is written after the whole read has succeeded, so an error
// leaves it as it was.
KQE_RESULT DiscMetaStreamWriterImpl::getKestoIdRef(unsigned char* id)
{
    if (!getDocument())
        return NRTFileIOResult::kNoDocument;
    try {
        // Starts zeroed, so bytes the reader does not fill are 0 rather than leftovers of the
        // stack.
        DiscMetaBindings::kestoIdRefType record{};
        getList(DiscMetaBindings::discMeta, getDocument()->getDocumentElement(), record);
        std::memcpy(id, record.value, sizeof record.value);
        return 0;
    } catch (const ImplException& e) {
        return e.getCode();
    }
}

// The key frame is removed by the C library, which knows nothing of the DOM. So the document goes
// out as text, into a model, through the deletion and normalisation, and back in as a new DOM. The
// steps before the final load leave the current document untouched when they fail. Nodes taken
// from the old DOM must not be used after success.
KQE_RESULT DiscMetaStreamWriterImpl::deleteDiscKeyFrame(const NRTMetaFileProviderImpl* provider,
                                                        const std::wstring& clipId)
{
    if (!getDocument())
        return NRTFileIOResult::kNoDocument;
    try {
        std::string text;
        // The inner block catches exceptions of any type, so a failed serialisation has one code
        // whatever was thrown.
        try {
            text = OSKOCORE_XML::XMLStoreImpl::serialize(getDocument());
        } catch (...) {
            NRTF_LOG_INFO(L"theSerializer->writeNode error");
            return NRTFileIOResult::kLibraryConvert;
        }
        DiscMetaBindings::DiscMetaModel model;
        m_lastResult = DiscMetaBindings::parseModel(text.data(), static_cast<int>(text.size()), model);
        if (!isParseOK(m_lastResult, model.model)) {
            NRTF_LOG_ERROR(L"dmtParseDiscMeta error:%d", m_lastResult);
            return NRTFileIOResult::kLibraryRead;
        }
        // Must come before the search below, which reads the clip table of m_indexModel.
        const KQE_RESULT indexResult = IndexParse(provider);
        if (indexResult != 0)
            return indexResult;

        // The clip number is the id without its first character (C0003: 3).
        const unsigned long number =
            clipId.size() > 1 && std::iswdigit(clipId[1]) ? std::wcstoul(clipId.c_str() + 1, nullptr, 10) : 0;
        // Without an index model the search starts at null and ends as kElementNotFound.
        _SmiEditItem* clip = m_indexModel ? m_indexModel->ctable.head : nullptr;
        // The number 0 stands for an id without digits after its first character and matches no
        // clip. Table items without a clip are passed over. For C0003 the text "0003" is read in
        // base 10, so the leading zeros do not make it octal, and the item whose clip id is 3 is
        // taken.
        while (clip && !(number != 0 && clip->clip && static_cast<unsigned long>(clip->clip->id) == number))
            clip = clip->next;
        if (!clip)
            return NRTFileIOResult::kElementNotFound;

        // Success has its own code here, not 0. Any other outcome, such as no matching key frame,
        // is reported as kElementNotFound and the changed model is thrown away.
        m_lastResult = dmtChkAndDltKeyFrameWithUmid(model.model, static_cast<std::uint32_t>(number), clip->umid);
        if (m_lastResult != DMT_KEYFRAME_DELETED) {
            NRTF_LOG_ERROR(L"dmtChkAndDltKeyFrameWithUmid error:%d", m_lastResult);
            return NRTFileIOResult::kElementNotFound;
        }
        // Leaves room for the new text to be up to 1024 bytes longer than the old one: 3000 bytes
        // of text give a capacity of 4024. normaliseDiscMeta() then turns `size` from that
        // capacity into the real length.
        std::vector<char> buffer(text.size() + 1024);
        unsigned size = static_cast<unsigned>(buffer.size());
        const KQE_RESULT result = normaliseDiscMeta(model.model, m_indexModel, buffer.data(), size, m_lastResult, osko23Mode());
        if (result != 0)
            return result;
        // Xerces wants a system id as zero-terminated XMLCh text, hence the single characters. The
        // bytes come from memory, so it is no more than a label.
        static const XMLCh systemId[] = {u'd', u'm', u'y', u'.', u'x', u'm', u'l', 0};
        // The input source does not take over the bytes; `buffer` has to outlive this call, which
        // replaces the document.
        XMLImpl::load(xercesc::MemBufInputSource(reinterpret_cast<const XMLByte*>(buffer.data()), size, systemId));
        return 0;
    } catch (const ImplException& e) {
        return e.getCode();
    }
}

// Changes the first key frame that names the old clip id and stops there. The new id is written as
// given, without a look at the index, and finding nothing is kElementNotFound.
KQE_RESULT DiscMetaStreamWriterImpl::renameDiscKeyFrame(const std::wstring& oldClipId, const std::wstring& newClipId)
{
    if (!getDocument())
        return NRTFileIOResult::kNoDocument;
    try {
        DOMElement* root = DiscMetaBindings::discMetaRoot(getDocument());
        // A key frame named by UMID keeps its clip id, whichever of umid and clipId the file gives
        // first: the DOM holds attributes sorted by name, which always puts clipId first.
        for (DOMNode* child = root->getFirstChild(); child; child = child->getNextSibling()) {
            if (!DiscMetaBindings::isNamed(child, L"DiscKeyFrame") || getAttribute(child, L"umid"))
                continue;
            const DOMNode* clip = getAttribute(child, L"clipId");
            // The whole text has to match, case included: "C0003" does not match "c0003" or
            // "C003". A key frame without clipId is passed over.
            if (clip && NRTFileIOBinding::toWide(clip->getNodeValue()) == oldClipId) {
                NRTFileIOBinding::setAttributeW(static_cast<DOMElement*>(child), L"clipId", newClipId.c_str());
                return 0;
            }
        }
        return NRTFileIOResult::kElementNotFound;
    } catch (const ImplException& e) {
        return e.getCode();
    } catch (...) {
        // Exceptions of other types, such as those from converting text, become a code as well.
        return NRTFileIOResult::kNotExpressible;
    }
}

// Updates the UserDiscId element or adds one, so repeated calls do not pile up elements.
KQE_RESULT DiscMetaStreamWriterImpl::setUserDiscId(const std::wstring& userDiscId)
{
    if (!getDocument())
        return NRTFileIOResult::kNoDocument;
    try {
        // The limit counts UTF-8 bytes and the terminator, not characters: 127 bytes fit. 42
        // characters of three bytes (126) pass, 43 (129) do not. Testing before the first change
        // leaves the document as it was on refusal.
        if (xercesc_x::w2c(userDiscId.c_str()).size() + 1 > 128)
            return NRTFileIOResult::kNotExpressible;
        DOMElement* root = DiscMetaBindings::discMetaRoot(getDocument());
        DOMElement* element = static_cast<DOMElement*>(searchChild(root, L"UserDiscId"));
        if (!element) {
            element = NRTFileIOBinding::createElement(getDocument(), L"UserDiscId");
            root->appendChild(element);
            // Puts a line break after the new element, so what follows it starts on a new line.
            root->appendChild(getDocument()->createTextNode(xercesc_x::w2x(L"\n").c_str()));
        }
        NRTFileIOBinding::setAttributeW(element, L"value", userDiscId.c_str());
        return 0;
    } catch (const ImplException& e) {
        return e.getCode();
    } catch (...) {
        return NRTFileIOResult::kNotExpressible;   // a character without a UTF-8 form
    }
}

// Having nothing to delete counts as success, and so does a root other than DiscMeta, which
// setUserDiscId() refuses.
KQE_RESULT DiscMetaStreamWriterImpl::deleteUserDiscId()
{
    if (!getDocument())
        return NRTFileIOResult::kNoDocument;
    DOMElement* root = getDocument()->getDocumentElement();
    if (!DiscMetaBindings::isNamed(root, L"DiscMeta"))
        return 0;
    // removeChild() just detaches the element and hands it back; release() then gives up its
    // memory. The text nodes around it stay.
    if (DOMNode* element = searchChild(root, L"UserDiscId"))
        root->removeChild(element)->release();
    return 0;
}

// Tells whether `version` is higher than the one in the document's namespace. `newer` is set on
// success alone, so callers must look at the result first.
KQE_RESULT DiscMetaStreamWriterImpl::checkVersion(const char* version, bool& newer)
{
    if (!getDocument())
        return NRTFileIOResult::kNoDocument;
    DOMNode* xmlns = getAttribute(getDocument()->getDocumentElement(), L"xmlns");
    if (!xmlns)
        return NRTFileIOResult::kElementNotFound;
    std::string uri;
    try {
        uri = xercesc_x::x2c(xmlns->getNodeValue());
    } catch (...) {
        return NRTFileIOResult::kElementNotFound;
    }
    // sizeof counts the terminator of the literal, which is not part of the prefix.
    const std::size_t prefix = sizeof DiscMetaBindings::kDiscMetaNamespace - 1;
    // A URI shorter than the prefix compares as different, so the offset used below lies within
    // the text.
    if (uri.compare(0, prefix, DiscMetaBindings::kDiscMetaNamespace) != 0)
        return NRTFileIOResult::kElementNotFound;
    // For "2.10" against a namespace ending in ver.2.00 this is 2.1 > 2, so true. Equal numbers
    // give false, and a null `version` counts as 0.
    newer = DiscMetaBindings::versionNumber(version) > DiscMetaBindings::versionNumber(uri.c_str() + prefix);
    return 0;
}

// The text goes into m_storedFile. m_stored becomes true on success and keeps its former value on
// failure.
KQE_RESULT DiscMetaStreamWriterImpl::store()
{
    return NRTFileIODocument::store(*this, OSKOCORE_XML::XMLStoreImpl::DISC_META, m_storedFile, m_stored);
}

// `code` is written on failure alone, so the caller must set it beforehand.
void DiscMetaStreamWriterImpl::destroy(unsigned int& code) { NRTFileIODocument::destroy(*this, code); }

KQE_RESULT DiscMetaStreamWriter::load()
{
    // Without a bound provider there is no file to read (0x83000001).
    const std::string path = m_provider ? m_provider->getImpl()->getDiscMetaFilePath() : std::string();
    // `path` is a named local so that the pointer from c_str() stays valid during the call.
    return forward(m_impl->load(m_provider ? path.c_str() : nullptr));
}

KQE_RESULT DiscMetaStreamWriter::parse(const unsigned char* text, const unsigned long& length)
{
    return forward(m_impl->parse(m_provider ? m_provider->getImpl() : nullptr, text, length));
}

KQE_RESULT DiscMetaStreamWriter::getKestoIdRef(unsigned char* id) { return forward(m_impl->getKestoIdRef(id)); }

KQE_RESULT DiscMetaStreamWriter::deleteDiscKeyFrame(const std::wstring& clipId)
{
    return forward(m_impl->deleteDiscKeyFrame(m_provider ? m_provider->getImpl() : nullptr, clipId));
}

KQE_RESULT DiscMetaStreamWriter::renameDiscKeyFrame(const std::wstring& oldClipId, const std::wstring& newClipId)
{
    return forward(m_impl->renameDiscKeyFrame(oldClipId, newClipId));
}

KQE_RESULT DiscMetaStreamWriter::setUserDiscId(const std::wstring& userDiscId)
{
    return forward(m_impl->setUserDiscId(userDiscId));
}

KQE_RESULT DiscMetaStreamWriter::deleteUserDiscId() { return forward(m_impl->deleteUserDiscId()); }

KQE_RESULT DiscMetaStreamWriter::checkVersion(const char* version, bool& newer)
{
    return forward(m_impl->checkVersion(version, newer));
}

// Compares the KestoIdRef in the text with that of the index, without touching the writer's
// document. False means either a different id or text that did not parse; running out of parser
// memory is thrown instead, so that it cannot be taken for either.
bool DiscMetaStreamWriter::parseDiscmeta(const char* text, int length, const std::string& indexKestoId,
                                         bool& isOsko23Version)
{
    DiscMetaBindings::DiscMetaModel model;
    const _MetaResult result = DiscMetaBindings::parseModel(text, length, model);
    // Out of the parser's memory the text was not judged: it is not a broken document.
    if (result == META_OUTOFMEMORY) {
        NRTF_LOG_ERROR(L"dmtParseDiscMeta error:%d", result);
        throw std::length_error("DISCMETA.XML does not fit the parser's memory");
    }
    bool same = false;
    if (result != 0) {
        NRTF_LOG_ERROR(L"dmtParseDiscMeta error:%d", result);
    } else {
        // Both ids are compared as text here, so they must be spelled alike, letter case included.
        same = indexKestoId == model.model->kesto_id_ref;
        if (!same)
            NRTF_LOG_INFO(L"parseDiscmeta KestoIdRef=%hs not equal INDEX=%hs", model.model->kesto_id_ref,
                          indexKestoId.c_str());
    }
    // Stands outside the success branch: a failed parse that left a model still reports its
    // version. Without a model the flag keeps the caller's value. Version 100 with lib_version 0
    // gives true, 200 with 200 gives false.
    if (model.model) {
        isOsko23Version = model.model->version == 100 && model.model->lib_version == 0;
        NRTF_LOG_DEBUG(L"isOSKO23Ver=%hs version=%d lib_version=%d", isOsko23Version ? "true" : "false",
                       model.model->version, model.model->lib_version);
    }
    return same;
}
