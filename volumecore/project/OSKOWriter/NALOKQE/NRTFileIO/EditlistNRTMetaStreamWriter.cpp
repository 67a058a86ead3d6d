// M01.XML of an edit list.
#include <NRTFileIO/EditlistNRTMetaStreamWriter.h>

#include <cstring>

#include <idx/idx_edl.h>
#include <idx/idx_model.h>
#include <nrt/nrt_meta.h>

#include <NRTFileIO/ClipNRTMetaBindings.h>
#include <NRTFileIO/ElementTemplate.h>
#include <NRTFileIO/EnumText.h>
#include <NRTFileIO/NRTMetaFileProvider.h>
#include <NRTFileIO/LtcTableAttributes.h>

namespace {

using Record = Editlist::EditlistMasterMetadata;
using ClipNRTMeta::LtcChangeTable;

// The edit list's rate: the first of its list, none when the list is empty.
FpsType firstRate(const Record& record) { return record.fps.empty() ? FpsType() : record.fps.front(); }

using EditlistTcFpsAttribute = TcFpsAttributeOf<Record, firstRate>;
using EditlistHalfStepAttribute = HalfStepAttributeOf<Record, firstRate>;

// The two namespace declarations are fixed text, the same for every record; the default namespace
// is chosen in init().
AttributeFix<Record> editlistNrtXmlnsLib(L"xmlns:lib", L"urn:schemas-merid:lib:ver.2.00");
AttributeFix<Record> editlistNrtXmlnsTamo(L"xmlns:tamo", L"urn:schemas-tamo-com:pro:nrtExtention:2003");

// 32 bytes, so 64 hex digits in the text. parseImpl() uses the same reference to find the edit
// list in the index.
AttributeHex<Record, 32, &Record::umid> editlistNrtUmidRef(L"umidRef");
Attribute<Record>* const editlistNrtTargetAttributes[] = {&editlistNrtUmidRef};
SelfElement<Record> editlistNrtTargetMaterial(L"TargetMaterial", editlistNrtTargetAttributes, 1, nullptr, 0);

AttributeInt64U<Record, &Record::dur> editlistNrtDurationValue(L"value");
Attribute<Record>* const editlistNrtDurationAttributes[] = {&editlistNrtDurationValue};
SelfElement<Record> editlistNrtDuration(L"Duration", editlistNrtDurationAttributes, 1, nullptr, 0);

// Borrows the attribute table of the clip metadata, so LtcChange looks the same in both kinds of
// document. The 3 must follow that table if it changes.
ElementV<LtcChangeTable, Record, &Record::ltcChangeTable> editlistNrtLtcChange(
    L"LtcChange", ClipNRTMetaBinding::LtcChangeAttributes, 3, nullptr, 0);
// tcFps and halfStep both derive from firstRate(), so they describe one and the same rate. Further
// rates in the list have no effect, and an empty list gives the value of a default FpsType.
EditlistTcFpsAttribute editlistNrtTcFps(L"tcFps");
EditlistHalfStepAttribute editlistNrtHalfStep(L"halfStep");
Attribute<Record>* const editlistNrtLtcTableAttributes[] = {&editlistNrtTcFps, &editlistNrtHalfStep};
ElementBase<Record>* const editlistNrtLtcTableChildren[] = {&editlistNrtLtcChange};
// A SelfElement works on the record of its parent: the rate attributes and the change list both
// come from the same Record, though they sit one level deeper in the XML.
SelfElement<Record> editlistNrtLtcChangeTable(L"LtcChangeTable", editlistNrtLtcTableAttributes, 2,
                                              editlistNrtLtcTableChildren, 1);

AttributeDate<Record, &Record::elistCreationDate> editlistNrtCreationDateValue(L"value");
Attribute<Record>* const editlistNrtCreationDateAttributes[] = {&editlistNrtCreationDateValue};
SelfElement<Record> editlistNrtCreationDate(L"CreationDate", editlistNrtCreationDateAttributes, 1, nullptr, 0);

Attribute<Record>* const editlistNrtRootAttributes[] = {&editlistNrtXmlnsLib, &editlistNrtXmlnsTamo};
ElementBase<Record>* const editlistNrtRootChildren[] = {&editlistNrtTargetMaterial, &editlistNrtDuration,
                                                       &editlistNrtLtcChangeTable, &editlistNrtCreationDate};
// The arrays arrive as pointers without a length, so an added attribute or child also needs its
// count raised, here 2 and 4.
RootElement<Record> editlistNrtRoot(L"NonRealTimeMeta", editlistNrtRootAttributes, 2, editlistNrtRootChildren, 4);

// The rate of the index's first edit list whose UMID is the last 22 bytes of `umid32`; 0 when none.
_MetaFps editlistRate(const _IdxIndexFile* index, const unsigned char* umid32)
{
    // With no index the rate is unknown, which the caller passes on as 0, just like an edit list
    // that is not found.
    if (!index)
        return 0;
    for (const _IdxEditList* edl = index->etable; edl; edl = edl->next) {
        // The index keeps the short 22-byte form of the UMID, so the first 10 of the 32 bytes are
        // skipped: bytes 10 to 31 are compared. `umid32` must therefore have 32 readable bytes.
        if (std::memcmp(edl->umid, umid32 + 10, IDX_UMID_SIZE) == 0)
            return idxGetFpsValFromList(edl);
    }
    return 0;
}

} // namespace

EditlistNRTMetaStreamWriterImpl::EditlistNRTMetaStreamWriterImpl() = default;
EditlistNRTMetaStreamWriterImpl::~EditlistNRTMetaStreamWriterImpl() = default;

// Builds a new document from the record rather than from text, so neither provider nor index is
// needed.
KQE_RESULT EditlistNRTMetaStreamWriterImpl::init(const Editlist::EditlistMasterMetadata& masterMetadata)
{
    try {
        // Has to come first, as it creates the document and the root element that the binding tree
        // fills in next. The mode picks the namespace version: 1.30 for osko23, else 1.40.
        XMLImpl::init(osko23Mode() ? L"urn:schemas-merid:nonRealTimeMeta:ver.1.30"
                                   : L"urn:schemas-merid:nonRealTimeMeta:ver.1.40",
                      L"NonRealTimeMeta");
        editlistNrtRoot.toXML(getDocument(), getDocument()->getDocumentElement(), masterMetadata, 0);
        return 0;
    } catch (const ImplException& e) {
        return e.getCode();
    }
}

// Normalises the text through the library's model and writes it to `buffer`. The XML is not the
// source of the frame rate: it is looked up in the index by the UMID that the document refers to.
KQE_RESULT EditlistNRTMetaStreamWriterImpl::parseImpl(const char* text, const int& length, char*& buffer,
                                                      unsigned int& size)
{
    _NrtMeta* model = nullptr;
    KQE_RESULT result = parseCommonPre(model, text, length, m_lastResult);
    if (result == 0) {
        // Can be read now that the first step has succeeded and filled the model.
        const _MetaFps fps = editlistRate(m_indexModel, model->target_material.umidRef);
        parseCommon(model, m_lastResult);
        result = parseCommonSrlz(model, buffer, size, m_lastResult, fps, osko23Mode());
    }
    // Stands outside the success branch, because a failed first step may have left a model too.
    // The text in `buffer` is complete by now.
    if (model)
        nrtFreeNrtMeta(model);
    return result;
}

KQE_RESULT EditlistNRTMetaStreamWriter::init(const Editlist::EditlistMasterMetadata& masterMetadata)
{
    return forward(m_impl->init(masterMetadata));
}

// Needs a bound provider, unlike init(): without one the call ends with kNotPermitted before
// reaching the implementation.
KQE_RESULT EditlistNRTMetaStreamWriter::parse(const unsigned char* bytes, const unsigned long& size)
{
    if (!m_provider)
        return NRTFileIOResult::kNotPermitted;
    return forward(m_impl->parse(m_provider->getImpl(), bytes, size));
}

KQE_RESULT EditlistNRTMetaStreamWriter::getUmidRef(unsigned char* umid32)
{
    return forward(m_impl->getUmidRef(umid32));
}

KQE_RESULT EditlistNRTMetaStreamWriter::getDuration(long long& duration)
{
    return forward(m_impl->getDuration(duration));
}
