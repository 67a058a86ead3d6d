// The component information document: the write tree over the component snapshot and its writer.
#include "NALOKQE/ComponentInfoStreamWriter.h"

#include <NRTFileIO/ElementTemplate.h>
#include <NRTFileIO/EnumText.h>
#include <NRTFileIO/IndexNALOAttributes.h>
#include <NRTFileIO/MasterMetadataSnapshot.h>

#include "DocumentSteps.h"
#include "NALOKQE/ComponentMasterMetadata.h"

namespace {

using Info = StructComponentMasterMetadataExComponentInfo;

// "urn:smpte:umid:" and the audio UMID.
class ComponentAudioSrcAttribute : public AttributeStrHex<Info, 32> {
public:
    using AttributeStrHex<Info, 32>::AttributeStrHex;
    const unsigned char* get(const Info& record, std::size_t) override { return record.audioUmid; }
};

// The audio codec's text; no attribute for a codec without one.
class ComponentAudioTypeAttribute : public Attribute<Info> {
public:
    using Attribute<Info>::Attribute;
    // Does nothing, so reading a document leaves the record's audio type as it was.
    void fromXML(const XMLCh*, Info&) override {}
    void toXML(xercesc::DOMElement* element, const Info& record, std::size_t) override
    {
        // An int thrown for a codec without a text is swallowed here, so only this attribute is
        // left out and the rest of the element is still written. Other exception types pass on to
        // the caller.
        try {
            NRTFileIOBinding::setAttributeW(element, m_name, AudioCodecToXML(record.audioType));
        } catch (int) {
        }
    }
};

// The tree is declared from the leaf up, since each array takes the addresses of objects declared
// before it. These objects describe the layout and are shared by all writers; the values come from
// the record passed to toXML.
ComponentAudioSrcAttribute componentAudioSrc(L"src", L"urn:smpte:umid:");
AttributeSmpteWrite<Info, &Info::audioClipBegin> componentAudioClipBegin(L"clipBegin");
AttributeSmpteWrite<Info, &Info::audioClipEnd> componentAudioClipEnd(L"clipEnd");
ComponentAudioTypeAttribute componentAudioType(L"type");
TrackDstNALOAttribute<Info> componentAudioTrackDst(L"trackDst");
Attribute<Info>* const componentAudioAttributes[] = {&componentAudioSrc, &componentAudioClipBegin,
                                                     &componentAudioClipEnd, &componentAudioType,
                                                     &componentAudioTrackDst};
// The count is given by hand and must follow the array above when an attribute is added or
// removed. The same holds for the child counts below.
SelfElement<Info> componentAudio(L"audio", componentAudioAttributes, 5, nullptr, 0);

ElementBase<Info>* const componentParChildren[] = {&componentAudio};
SelfElement<Info> componentPar(L"par", nullptr, 0, componentParChildren, 1);
ElementBase<Info>* const componentBodyChildren[] = {&componentPar};
SelfElement<Info> componentBody(L"body", nullptr, 0, componentBodyChildren, 1);

AttributeHex<Info, 32, &Info::umid> componentSmilUmid(L"umid");
Attribute<Info>* const componentSmilAttributes[] = {&componentSmilUmid};
ElementBase<Info>* const componentSmilChildren[] = {&componentBody};
// The nesting is smil, body, par, audio, and every level works on the same Info record, so no
// level has to select a sub-record.
RootElement<Info> componentSmil(L"smil", componentSmilAttributes, 1, componentSmilChildren, 1);

} // namespace

ComponentInfoStreamWriterImpl::ComponentInfoStreamWriterImpl() = default;
ComponentInfoStreamWriterImpl::~ComponentInfoStreamWriterImpl() = default;

// Builds the whole document in memory. An ImplException becomes its numeric code, while any other
// exception leaves the method.
KQE_RESULT ComponentInfoStreamWriterImpl::init(const ComponentMasterMetadataEx& metadata)
{
    try {
        // The document and its smil root must exist before the tree below can fill them.
        XMLImpl::init(L"urn:schemas-merid:edl:ver.2.00:clipInfo", L"smil");
        // The braces give each member a defined starting value before the copy fills the record.
        Info info{};
        copyComponentMasterMetadataExComponentInfo(info, metadata);
        // Writes into the existing root element. The record is a local snapshot that ends with
        // this call.
        componentSmil.toXML(getDocument(), getDocument()->getDocumentElement(), info, 0);
        return 0;
    } catch (const ImplException& e) {
        return e.getCode();
    }
}

KQE_RESULT ComponentInfoStreamWriterImpl::store()
{
    // The shared document step receives this object's stored-file and stored members, so the
    // outcome of storing is kept here between calls.
    return NRTFileIODocument::store(*this, OSKOCORE_XML::XMLStoreImpl::COMPONENT_INFO, m_storedFile, m_stored);
}

void ComponentInfoStreamWriterImpl::destroy(unsigned int& result) { NRTFileIODocument::destroy(*this, result); }

KQE_RESULT ComponentInfoStreamWriter::init(const ComponentMasterMetadataEx& metadata)
{
    // The public class adds no work of its own; the implementation's code goes out through
    // forward.
    return forward(m_impl->init(metadata));
}
