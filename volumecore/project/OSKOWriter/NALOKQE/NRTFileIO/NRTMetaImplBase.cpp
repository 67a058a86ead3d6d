// NRTMetaImplBase: store, stamps and namespace declarations of non-real-time metadata documents,
// their target UMID and duration, and the plain-C normalisation steps of a handed-over text.
#include <NRTFileIO/NRTMetaImplBase.h>

#include <cstring>

#include <NALOKQE/WriterUtil.h>
#include <NRTFileIO/ElementTemplate.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/xstring.h>
#include <metaxml/Parser.h>
#include <nrt/nrt_720p.h>
#include <nrt/nrt_del_chg.h>
#include <nrt/nrt_em.h>
#include <nrt/nrt_parse.h>
#include <nrt/nrt_serializer.h>

// Implements the shared part of the metadata documents: parsing, reading two values, stamping and
// storing, plus the C library steps for a text handed over. The document methods work on the DOM
// tree in m_document and turn an ImplException into a result code, so callers see codes only.
// Values are read through small static binding trees that fill a zeroed record. The C library
// steps work on a _NrtMeta model instead: parseCommonPre makes it from text, parseCommon trims it,
// and parseCommonSrlz writes it back out as text.
#define NRTF_WIDEN2(x) L##x
// The extra level lets __FILE__ expand to its string literal before the L is pasted on. With one
// level the result would be the unknown name L__FILE__.
#define NRTF_WIDEN(x) NRTF_WIDEN2(x)
#define NRTF_LOG_ERROR(...)                                                                                        \
    OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_ERROR, 0, NRTF_WIDEN(__FILE__), __FUNCTION__, __LINE__, __VA_ARGS__)

namespace {

// Target of the umidRef binding; its 32 bytes match the length given to the AttributeHex below.
struct UmidRefType {
    unsigned char value[32];
};

struct DurationType {
    unsigned long long value;
};

// The trees are declared from the leaf up, because each level takes the address of the array of
// the level below it. This one reads NonRealTimeMeta/TargetMaterial@umidRef.
AttributeHex<UmidRefType, 32, &UmidRefType::value> umidRefAttribute(L"umidRef");
Attribute<UmidRefType>* const umidRefAttributes[] = {&umidRefAttribute};
SelfElement<UmidRefType> targetMaterialElement(L"TargetMaterial", umidRefAttributes, 1, nullptr, 0);
ElementBase<UmidRefType>* const umidRefChildren[] = {&targetMaterialElement};
RootElement<UmidRefType> umidRefRoot(L"NonRealTimeMeta", nullptr, 0, umidRefChildren, 1);

// The second tree has the same shape and reads NonRealTimeMeta/Duration@value.
AttributeInt64U<DurationType, &DurationType::value> durationValueAttribute(L"value");
Attribute<DurationType>* const durationAttributes[] = {&durationValueAttribute};
SelfElement<DurationType> durationElement(L"Duration", durationAttributes, 1, nullptr, 0);
ElementBase<DurationType>* const durationChildren[] = {&durationElement};
RootElement<DurationType> durationRoot(L"NonRealTimeMeta", nullptr, 0, durationChildren, 1);

} // namespace

// m_stored is set only after the document was written to m_storedFile without an exception; on
// failure the flag keeps its earlier value.
KQE_RESULT NRTMetaImplBase::store()
{
    try {
        XMLImpl::store(m_storedFile, OSKOCORE_XML::XMLStoreImpl::NRT_META);
    } catch (const ImplException& e) {
        return e.getCode();
    }
    m_stored = true;
    return 0;
}

// Writes error only when clear() throws, so the caller has to preset it to tell success from
// failure.
void NRTMetaImplBase::destroy(unsigned int& error)
{
    try {
        clear();
    } catch (const ImplException& e) {
        error = e.getCode();
    }
}

// Stamps the root's lastUpdate with the current time. Without a document or a root element it does
// nothing.
void NRTMetaImplBase::beforeStore()
{
    if (m_document && m_document->getDocumentElement())
        setTime(m_document->getDocumentElement(), L"lastUpdate", Util::TimeNow::get());
}

// Sets both namespace declarations on the root to fixed texts, whatever the document was parsed
// with.
void NRTMetaImplBase::correctVersion()
{
    if (!m_document || !m_document->getDocumentElement())
        return;
    xercesc::DOMElement* root = m_document->getDocumentElement();
    NRTFileIOBinding::setAttributeW(root, L"xmlns:lib", L"urn:schemas-merid:lib:ver.2.00");
    NRTFileIOBinding::setAttributeW(root, L"xmlns:tamo", L"urn:schemas-tamo-com:pro:nrtExtention:2003");
}

namespace {

// Reads the document element into a zeroed record with one of the trees above.
template <class Root, class T>
KQE_RESULT readRecord(xercesc::DOMDocument* document, Root& root, T& record)
{
    if (!document)
        return NRTFileIOResult::kNoDocument;
    try {
        getList(root, document->getDocumentElement(), record);
    } catch (const ImplException& e) {
        return e.getCode();
    }
    return 0;
}

} // namespace

KQE_RESULT NRTMetaImplBase::parse(const NRTMetaFileProviderImpl* provider, const unsigned char* bytes,
                                  const unsigned long& size)
{
    try {
        XMLImpl::parse(provider, bytes, size);
    } catch (const ImplException& e) {
        return e.getCode();
    }
    return 0;
}

// umid is written only when the result is 0; on an error the caller's bytes stay as they were.
KQE_RESULT NRTMetaImplBase::getUmidRef(unsigned char* umid)
{
    UmidRefType record{};
    const KQE_RESULT result = readRecord(m_document, umidRefRoot, record);
    if (result == 0)
        Util::cpyUmid32p_32(umid, record.value);
    return result;
}

// As with getUmidRef, the output changes only on result 0. The record is unsigned, hence the cast
// to the signed output.
KQE_RESULT NRTMetaImplBase::getDuration(long long& duration)
{
    DurationType record{};
    const KQE_RESULT result = readRecord(m_document, durationRoot, record);
    if (result == 0)
        duration = static_cast<long long>(record.value);
    return result;
}

// Two answers come back: the return value is this layer's code, while result keeps the library's
// own. isParseOK judges result together with the model, so callers should go by the return value
// and not compare result with 0.
KQE_RESULT NRTMetaImplBase::parseCommonPre(_NrtMeta*& model, const char* text, const int& length,
                                           _MetaResult& result)
{
    _XmlParserHandler* handler = xmlCreateParserHandler();
    _NrtErrInfo errorInfo{};
    result = nrtParseNrtMeta(text, length, &model, kChangeTableLimit, handler, &errorInfo);
    // The handler is needed for the parse alone and is released before the outcome is judged, so
    // both exits leave none behind.
    xmlDltParserHandler(handler);
    if (isParseOK(result, model))
        return 0;
    NRTF_LOG_ERROR(L"nrtParseNrtMeta error:%d", result);
    return NRTFileIOResult::kLibraryRead;
}

// The return value is 0 whatever happens; a trimming problem shows in result alone, so callers
// must look there.
KQE_RESULT NRTMetaImplBase::parseCommon(_NrtMeta* model, _MetaResult& result)
{
    result = 0;
    const _MetaResult trimmed = nrtDelExcessChgPoint(model, kChangeTableLimit);
    if (trimmed != 0)
        NRTF_LOG_ERROR(L"nrtDelExcessChgPoint error:%d", trimmed);
    // Two library codes are folded into META_EQUIP_LMT: -30202 and -30204 both come out as that
    // value, while another code, say -1, passes through unchanged.
    result = (trimmed == -30202 || trimmed == -30204) ? META_EQUIP_LMT : trimmed;
    // Runs after the trimming, and also when the trimming reported an error.
    nrtSetNumOfEm(model);
    return 0;
}

// size works both ways: on entry it is the capacity of buffer, on success the length written. On
// failure it keeps the capacity, and result holds the code of the library step that failed.
KQE_RESULT NRTMetaImplBase::parseCommonSrlz(_NrtMeta* model, char*& buffer, unsigned int& size, _MetaResult& result,
                                            _MetaFps fps, bool osko23)
{
    // The frame conversion works on the model itself and so has to precede the serialisation,
    // which reads that model.
    result = nrt720pEncodeFrame(model, fps);
    if (!is720pEncodeFrameOK(result)) {
        NRTF_LOG_ERROR(L"nrt720pEncodeFrame error:%d", result);
        return NRTFileIOResult::kLibraryConvert;
    }
    std::int32_t length = 0;
    result = nrtSrlzNrtMetaWithVersion(buffer, static_cast<std::int32_t>(size), model, &length, fps,
                                       osko23 ? 130 : 200, osko23 ? 140 : 200);
    if (result != 0) {
        NRTF_LOG_ERROR(L"nrtSrlzNrtMetaWithVersion error:%d", result);
        return NRTFileIOResult::kLibraryConvert;
    }
    size = static_cast<unsigned int>(length);
    return 0;
}
