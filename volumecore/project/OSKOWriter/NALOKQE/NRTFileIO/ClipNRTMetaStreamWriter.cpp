// M01.XML of a clip.
#include <NRTFileIO/ClipNRTMetaStreamWriter.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include <OSKOCOREAPI/xstring.h>

#include <NALOKQE/ConvertFunc.h>
#include <NALOKQE/NALOKQEMasterMetadata.h>
#include <NALOKQE/WriterUtil.h>
#include <NRTFileIO/ClipNRTMetaBindings.h>
#include <NRTFileIO/EnumText.h>
#include <NRTFileIO/NRTMetaFileProvider.h>
#include <idx/idx_model.h>
#include <nrt/nrt_meta.h>
#include <nrt/nrt_parse.h>

namespace {

// Ceiling for the disc's channel count in updateFromRecording. A disc that reports 16 channels is
// handled as 8, so the loop filling audioType and audioPort stops at index 7.
constexpr unsigned kMaxChannels = 8;

using xercesc::DOMDocument;
using xercesc::DOMElement;
using xercesc::DOMNode;

// Removes the first child element of that name, if any.
void removeFirstChild(DOMElement* root, const wchar_t* name)
{
    if (DOMNode* child = XMLImpl::searchChild(root, name)) {
        // Detach first, then release: Xerces refuses to release a node that still has a parent,
        // and a node that is only detached keeps its memory until the document goes.
        root->removeChild(child);
        child->release();
    }
}

// The first child element of that name, created and appended when there is none.
DOMElement* firstOrNewChild(DOMDocument* doc, DOMElement* root, const wchar_t* name)
{
    // An element that is already there keeps its place among its siblings and whatever the caller
    // does not overwrite.
    if (DOMNode* child = XMLImpl::searchChild(root, name))
        return static_cast<DOMElement*>(child);
    DOMElement* element = doc->createElement(xercesc_x::w2x(name).c_str());
    root->appendChild(element);
    return element;
}

// Reads an attribute as an unsigned decimal; false when it is missing or no number.
bool readUnsigned(DOMElement* element, const wchar_t* name, unsigned long long& value)
{
    const XMLCh* text = element->getAttribute(xercesc_x::w2x(name).c_str());
    // Xerces returns an empty string for a missing attribute, so missing and empty values both end
    // here, with value left untouched.
    if (!text || !*text)
        return false;
    const std::string narrow = xercesc_x::x2c(text);
    char* end = nullptr;
    value = std::strtoull(narrow.c_str(), &end, 10);
    // strtoull leaves end at the start when it converts no digit: "4" gives true, "CH4" gives
    // false. In the second case value has already become 0, so callers must go by the return
    // value.
    return end != narrow.c_str();
}

} // namespace

ClipNRTMetaStreamWriterImpl::ClipNRTMetaStreamWriterImpl() = default;
ClipNRTMetaStreamWriterImpl::~ClipNRTMetaStreamWriterImpl() = default;

// Builds the document in one of two ways: wholly from the master metadata when nothing was
// recorded, or from the recorded metadata, which updateFromRecording then corrects. Returns 0 or
// the code of the ImplException that stopped it.
KQE_RESULT ClipNRTMetaStreamWriterImpl::init(const MasterMetadata::NALOKQEMasterMetadataEx& masterMetadata)
{
    try {
        StructNALOKQEMasterMetadataEx snapshot{};
        copyNALOKQEMasterMetadataEx(snapshot, masterMetadata);
        const MasterMetadata::NRTMetaData recorded = masterMetadata.getNRTMetaData();
        // A null buffer and a zero length both count as no recording.
        if (!recorded.meta || recorded.size == 0) {
            XMLImpl::init(osko23Mode() ? L"urn:schemas-merid:nonRealTimeMeta:ver.1.30"
                                       : L"urn:schemas-merid:nonRealTimeMeta:ver.1.40",
                          L"NonRealTimeMeta");
            ClipNRTMetaBinding::nrtMetaNALO.toXML(getDocument(), getDocument()->getDocumentElement(), snapshot, 0);
            return 0;
        }
        // The local variable recorded holds on to the buffer while its raw pointer is in use here.
        // This call has to precede updateFromRecording, which edits the document made from that
        // buffer.
        XMLImpl::nrtMeta(recorded.meta.get(), recorded.size,
                         ConvertFunc::Cnv_FpsType_MetaFps(masterMetadata.getFps()));
        updateFromRecording(masterMetadata, snapshot);
        return 0;
    } catch (const ImplException& e) {
        return e.getCode();
    }
}

// Replaces in a document made from the recorded metadata what the recording decides.
void ClipNRTMetaStreamWriterImpl::updateFromRecording(const MasterMetadata::NALOKQEMasterMetadataEx& masterMetadata,
                                                      const StructNALOKQEMasterMetadataEx& snapshot)
{
    DOMDocument* doc = getDocument();
    DOMNode* rootNode = searchFromRoot(std::vector<const wchar_t*>{L"NonRealTimeMeta"});
    if (!rootNode)
        throw ImplException(NRTFileIOResult::kBadAttributeText);
    DOMElement* root = static_cast<DOMElement*>(rootNode);

    // In UMID mode 2 the recorded target material and audio format stay as they are. The steps
    // after this block run in every mode.
    if (masterMetadata.getUmidMode() != 2) {
        DOMElement* target = firstOrNewChild(doc, root, L"TargetMaterial");
        ClipNRTMetaBinding::TargetMaterialNALOumidRef.toXML(target, snapshot.masterMeta, 0);

        // A document recorded without an AudioFormat element is not given one.
        if (DOMNode* formatNode = searchChild(root, L"AudioFormat")) {
            DOMElement* format = static_cast<DOMElement*>(formatNode);
            unsigned long long recordedChannels = 0;
            if (!readUnsigned(format, L"numOfChannel", recordedChannels))
                throw ImplException(NRTFileIOResult::kBadAttributeText);
            // Only the disc's count is capped, not the recorded one, so 16 recorded channels
            // against a cap of 8 take the removal branch.
            const unsigned discChannels = std::min(masterMetadata.getDiscChNum(), kMaxChannels);
            if (recordedChannels > discChannels) {
                // Port names count from CH1, so the first surplus port is one past the disc's
                // count: with 8 recorded and 4 on the disc, CH5 to CH8 go and CH1 to CH4 stay.
                for (unsigned long long ch = discChannels + 1; ch <= recordedChannels; ++ch) {
                    wchar_t trackDst[32];
                    std::swprintf(trackDst, 32, L"CH%llu", ch);
                    DOMNode* port = searchChild(format, L"AudioRecPort", L"trackDst", trackDst);
                    // Every surplus channel must have its port. A gap means numOfChannel and the
                    // ports disagree, and the update stops.
                    if (!port)
                        throw ImplException(NRTFileIOResult::kBadAttributeText);
                    format->removeChild(port);
                    port->release();
                }
            } else if (recordedChannels < discChannels) {
                // The snapshot is const, so the new ports' types are filled in on a copy.
                StructNALOKQEMasterMetadata channels = snapshot.masterMeta;
                // The cast loses nothing, as the recorded count is below 8 in this branch. With 2
                // recorded and 4 on the disc, i takes 2 and 3; audio modes are looked up per
                // channel pair, so both use getAudioMode(1).
                for (unsigned i = static_cast<unsigned>(recordedChannels); i < discChannels; ++i) {
                    channels.audioType[i] = AudioCodecFromParam(masterMetadata.getAudioMode(static_cast<int>(i / 2)),
                                                                masterMetadata.getDiscQuantizationBits());
                    channels.audioPort[i] = 8;  // OTHERS
                    ClipNRTMetaBinding::AudioRecPortNALO.createElement(doc, format, &channels, i);
                }
            }
            // The ports have changed by now, so the count attribute must follow them. Equal counts
            // leave the element untouched.
            if (recordedChannels != discChannels) {
                const std::wstring count = std::to_wstring(discChannels);
                format->setAttribute(xercesc_x::w2x(L"numOfChannel").c_str(), xercesc_x::w2x(count.c_str()).c_str());
            }
        }
    }

    // Duration is rebuilt rather than edited, so nothing recorded inside it survives, and it moves
    // to the end of the root's children.
    removeFirstChild(root, L"Duration");
    DOMElement* duration = doc->createElement(xercesc_x::w2x(L"Duration").c_str());
    ClipNRTMetaBinding::DurationNALOvalue.toXML(duration, snapshot.masterMeta, 0);
    root->appendChild(duration);

    // The recorded table goes first, since otherwise it would remain in the document next to the
    // new one.
    removeFirstChild(root, L"LtcChangeTable");
    ClipNRTMetaBinding::LtcChangeTableNALO.createElement(doc, root, &snapshot, 0);

    // The two arrays run in parallel: entry t of the names must be the element that entry t of the
    // bindings creates, or the wrong table is removed.
    for (int t = 0; t < 4; ++t) {
        removeFirstChild(root, ClipNRTMetaBinding::bodyUmidChangeTableNames[t]);
        ClipNRTMetaBinding::bodyUmidChangeTablesNALO[t]->createElement(doc, root, &snapshot.bodyUmid, 0);
    }

    // Here a recorded table takes precedence, unlike the tables above. The empty test also guards
    // front(), which is undefined on an empty vector.
    if (!searchChild(root, L"KlvPacketTable") && !masterMetadata.klvPacketTable.empty()) {
        KlvPacketTableVal first{masterMetadata.klvPacketTable.front()};
        ClipNRTMetaBinding::KlvPacketTableTbl.createElement(doc, root, &first, 0);
    }
}

KQE_RESULT ClipNRTMetaStreamWriterImpl::getTypicalUbit(ClipNRTMeta::TypicalUbit& out)
{
    if (!getDocument())
        return NRTFileIOResult::kNoDocument;
    try {
        ClipNRTMeta::TypicalUbit ubit;
        // Bytes that the binding does not fill in are reported as 0xFF.
        std::fill(std::begin(ubit.value), std::end(ubit.value), 0xFF);
        getList(ClipNRTMetaBinding::getTypicalUbitTable, getDocument()->getDocumentElement(), ubit);
        // Assigned only once reading has succeeded, so an exception leaves the caller's value as
        // it was.
        out = ubit;
        return 0;
    } catch (const ImplException& e) {
        return e.getCode();
    }
}

KQE_RESULT ClipNRTMetaStreamWriterImpl::getLtcChangeTable(std::vector<ClipNRTMeta::LtcChangeTable>& out)
{
    if (!getDocument())
        return NRTFileIOResult::kNoDocument;
    try {
        LtcChangeTableType table;
        getList(ClipNRTMetaBinding::getLtcChangeTableTbl, getDocument()->getDocumentElement(), table);
        // Swapping hands the list over without copying its entries. When getList throws, out keeps
        // its old content.
        out.swap(table.ltcChangeTable);
        return 0;
    } catch (const ImplException& e) {
        return e.getCode();
    }
}

KQE_RESULT ClipNRTMetaStreamWriterImpl::load(const char* path)
{
    try {
        // The qualifier is needed: a plain load(path) would call this method again without end.
        XMLImpl::load(path);
        return 0;
    } catch (const ImplException& e) {
        return e.getCode();
    }
}

KQE_RESULT ClipNRTMetaStreamWriterImpl::parseImpl(const char* text, const int& length, char*& buffer,
                                                  unsigned int& size)
{
    _NrtMeta* model = nullptr;
    KQE_RESULT result = parseCommonPre(model, text, length, m_lastResult);
    if (result == 0) {
        // The frame rate of the index clip whose UMID is the document's target material.
        _MetaFps fps = static_cast<_MetaFps>(0);
        // The first matching entry wins. Without an index model or a match, fps stays 0 and is
        // passed on like that.
        for (const _SmiEditItem* item = m_indexModel ? m_indexModel->ctable.head : nullptr; item; item = item->next) {
            if (item->clip && Util::equalUmid22_32p(item->umid, model->target_material.umidRef)) {
                fps = item->clip->fps;
                break;
            }
        }
        parseCommon(model, m_lastResult);
        result = parseCommonSrlz(model, buffer, size, m_lastResult, fps, osko23Mode());
    }
    // Tested by pointer and not by result, so a model that was created before a failed step is
    // freed too.
    if (model)
        nrtFreeNrtMeta(model);
    return result;
}

KQE_RESULT ClipNRTMetaStreamWriter::init(const MasterMetadata::NALOKQEMasterMetadataEx& masterMetadata)
{
    return forward(m_impl->init(masterMetadata));
}

KQE_RESULT ClipNRTMetaStreamWriter::load()
{
    // The path comes from the provider, so this overload cannot work without one; the overload
    // taking a folder and clip ID can.
    if (!m_provider)
        return NRTFileIOResult::kNotPermitted;
    const NRTMetaFileProviderImpl* provider = m_provider->getImpl();
    if (provider->getKestoPath().empty())
        return forward(NRTFileIOResult::kFileUnreadable);
    return forward(m_impl->load(provider->getClipNrtMetaFilePath().c_str()));
}

KQE_RESULT ClipNRTMetaStreamWriter::load(const std::wstring& clipFolder, const std::wstring& clipId)
{
    if (clipFolder.empty())
        return forward(NRTFileIOResult::kFileUnreadable);
    // The parts are joined without a separator, so clipFolder must end with one: "D:/Clip/" and
    // "C0001" give "D:/Clip/C0001M01.XML".
    const std::wstring path = clipFolder + clipId + L"M01.XML";
    // The narrow string is a temporary that lasts until the whole statement ends, so the pointer
    // stays valid during the load.
    return forward(m_impl->load(xercesc_x::w2c(path.c_str()).c_str()));
}

KQE_RESULT ClipNRTMetaStreamWriter::parse(const unsigned char* bytes, const unsigned long& size)
{
    if (!m_provider)
        return NRTFileIOResult::kNotPermitted;
    return forward(m_impl->parse(m_provider->getImpl(), bytes, size));
}

KQE_RESULT ClipNRTMetaStreamWriter::getTypicalUbit(ClipNRTMeta::TypicalUbit& out)
{
    return forward(m_impl->getTypicalUbit(out));
}

KQE_RESULT ClipNRTMetaStreamWriter::getLtcChangeTable(std::vector<ClipNRTMeta::LtcChangeTable>& out)
{
    return forward(m_impl->getLtcChangeTable(out));
}

KQE_RESULT ClipNRTMetaStreamWriter::getUmidRef(unsigned char* umid32)
{
    return forward(m_impl->getUmidRef(umid32));
}

KQE_RESULT ClipNRTMetaStreamWriter::getDuration(long long& duration)
{
    return forward(m_impl->getDuration(duration));
}
