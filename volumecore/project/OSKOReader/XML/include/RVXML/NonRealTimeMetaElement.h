// NonRealTimeMetaElement: the root of a clip's non-real-time metadata document, its namespaces,
// its lastUpdate attribute and one slot per kind of child.
#pragma once

#include <memory>
#include <string>

#include <RVXML/DataTypes.h>
#include <RVXML/ElementAccessors.h>
#include <RVXML/GenericXMLElement.h>
#include <RVXML/ChangeTableElements.h>
#include <RVXML/KlvPacketElements.h>
#include <RVXML/NRTAccessors.h>
#include <RVXML/NonRealTimeMetaElements.h>

namespace OSKOCORE {
namespace RVXML {
namespace NS_NRTMETA {

// Gathers the parts of one metadata document under a single node, which is a GenericXMLElement
// itself and so is written as SAX events and tested through the same calls as its children. Each
// child sits in a shared_ptr slot, and a null slot means that the child is absent. A caller fills
// the slots through the generated accessors, or first calls createChildElements to start from four
// new empty children. setVersion1_10 changes the object in place, so it has to run before
// serialize to affect the output. The constants name the XML namespaces; the main and lib ones
// come in two versions, the tamo one in a single version.
extern const wchar_t kNRTMetaNamespace[];     // version 1.30
extern const wchar_t kNRTMetaNamespace110[];  // version 1.10
extern const wchar_t kTamoNamespace[];
extern const wchar_t kLibNamespace[];
extern const wchar_t kLibNamespace110[];

// Children are shared, not exclusively owned: a change made through a pointer kept elsewhere also
// shows up in this document.
class NonRealTimeMetaElement : public GenericXMLElement {
public:
    NonRealTimeMetaElement();
    ~NonRealTimeMetaElement() override;

    // New empty TargetMaterial, Duration, LtcChangeTable and CreationDate; the rest stays.
    void createChildElements() override;
    // The root keeps its own namespace; xmlns is not used.
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;
    // Needed although it only forwards: the wchar_t overload below would otherwise hide the base
    // function from calls made on this class with a std::wstring.
    void setXmlns(const std::wstring& xmlns) override { GenericXMLElement::setXmlns(xmlns); }
    const std::wstring& getXmlns() const override { return GenericXMLElement::getXmlns(); }

    // The base qualifier matters, because an unqualified call would pick this same overload again
    // and recurse without end. A null pointer becomes the empty string, since a std::wstring must
    // not be built from null.
    virtual void setXmlns(const wchar_t* xmlns) { GenericXMLElement::setXmlns(xmlns ? xmlns : L""); }
    virtual const std::wstring& getXmlnsTamo() const { return m_xmlnsTamo; }
    virtual const std::wstring& getXmlnsLib() const { return m_xmlnsLib; }
    // Null is mapped to the empty string here too, because assigning a null pointer to a
    // std::wstring is undefined.
    virtual void setXmlnsLib(const wchar_t* xmlns) { m_xmlnsLib = xmlns ? xmlns : L""; }
    virtual void setXmlnsLib(const std::wstring& xmlns) { m_xmlnsLib = xmlns; }
    // The attribute is separate from the LastUpdate child below; setting one leaves the other
    // unchanged. The time stamp comes back by value, so it does not follow later changes.
    NRT_DATETIME_ACCESSORS(LastUpdateAttribute, m_lastUpdate)

    RVXML_CHILD_ACCESSORS(TargetMaterial, TargetMaterialElement, m_targetMaterial)
    RVXML_CHILD_ACCESSORS(Duration, DurationElement, m_duration)
    RVXML_CHILD_ACCESSORS(LtcChangeTable, LtcChangeTableElement, m_ltcChangeTable)
    RVXML_CHILD_ACCESSORS(CreationDate, CreationDateElement, m_creationDate)
    RVXML_CHILD_ACCESSORS(LastUpdate, LastUpdateElement, m_lastUpdateElement)
    RVXML_CHILD_ACCESSORS(TypicalUbit, TypicalUbitElement, m_typicalUbit)
    RVXML_CHILD_ACCESSORS(KeyFrame, KeyFrameElement, m_keyFrame)
    RVXML_CHILD_ACCESSORS(BodyUmidBasicChangeTable, BodyUmidBasicChangeTableElement, m_bodyUmidBasic)
    RVXML_CHILD_ACCESSORS(BodyUmidWhenChangeTable, BodyUmidWhenChangeTableElement, m_bodyUmidWhen)
    RVXML_CHILD_ACCESSORS(BodyUmidWhereChangeTable, BodyUmidWhereChangeTableElement, m_bodyUmidWhere)
    RVXML_CHILD_ACCESSORS(BodyUmidWhoChangeTable, BodyUmidWhoChangeTableElement, m_bodyUmidWho)
    RVXML_CHILD_ACCESSORS(KlvPacketTable, KlvPacketTableElement, m_klvPacketTable)
    RVXML_CHILD_ACCESSORS(VideoFormat, VideoFormatElement, m_videoFormat)
    RVXML_CHILD_ACCESSORS(AudioFormat, AudioFormatElement, m_audioFormat)
    RVXML_CHILD_ACCESSORS(SubStream, SubStreamElement, m_subStream)
    RVXML_CHILD_ACCESSORS(TamoCamera, TamoCameraElement, m_tamoCamera)
    RVXML_CHILD_ACCESSORS(Device, DeviceElement, m_device)
    RVXML_CHILD_ACCESSORS(Lens, LensElement, m_lens)
    RVXML_CHILD_ACCESSORS(Creator, CreatorElement, m_creator)
    RVXML_CHILD_ACCESSORS(Title, TitleElement, m_title)
    RVXML_CHILD_ACCESSORS(Description, DescriptionElement, m_description)
    RVXML_CHILD_ACCESSORS(RecordingMode, RecordingModeElement, m_recordingMode)
    RVXML_CHILD_ACCESSORS(TamoGps, TamoGpsElement, m_tamoGps)

    // The version 1.10 form: its namespaces, no Lens or RecordingMode, no halfStep.
    void setVersion1_10();

private:
    std::wstring m_xmlnsTamo;
    std::wstring m_xmlnsLib;
    DateTimeType m_lastUpdate;
    // This slot and the next three are the ones createChildElements refills. A pointer fetched
    // before that call keeps the old object alive, but the object is then no longer part of the
    // document.
    std::shared_ptr<TargetMaterialElement> m_targetMaterial;
    std::shared_ptr<DurationElement> m_duration;
    std::shared_ptr<LtcChangeTableElement> m_ltcChangeTable;
    std::shared_ptr<CreationDateElement> m_creationDate;
    std::shared_ptr<LastUpdateElement> m_lastUpdateElement;
    std::shared_ptr<TypicalUbitElement> m_typicalUbit;
    std::shared_ptr<KeyFrameElement> m_keyFrame;
    std::shared_ptr<BodyUmidBasicChangeTableElement> m_bodyUmidBasic;
    std::shared_ptr<BodyUmidWhenChangeTableElement> m_bodyUmidWhen;
    std::shared_ptr<BodyUmidWhereChangeTableElement> m_bodyUmidWhere;
    std::shared_ptr<BodyUmidWhoChangeTableElement> m_bodyUmidWho;
    std::shared_ptr<KlvPacketTableElement> m_klvPacketTable;
    std::shared_ptr<VideoFormatElement> m_videoFormat;
    std::shared_ptr<AudioFormatElement> m_audioFormat;
    std::shared_ptr<SubStreamElement> m_subStream;
    std::shared_ptr<TamoCameraElement> m_tamoCamera;
    std::shared_ptr<DeviceElement> m_device;
    std::shared_ptr<LensElement> m_lens;
    std::shared_ptr<CreatorElement> m_creator;
    std::shared_ptr<TitleElement> m_title;
    std::shared_ptr<DescriptionElement> m_description;
    std::shared_ptr<RecordingModeElement> m_recordingMode;
    std::shared_ptr<TamoGpsElement> m_tamoGps;
};

} // namespace NS_NRTMETA
} // namespace RVXML
} // namespace OSKOCORE
