// NonRealTimeMetaElement: skeleton, output, conformity and the version 1.10 form of the root.
#include <RVXML/NonRealTimeMetaElement.h>

namespace OSKOCORE {
namespace RVXML {
namespace NS_NRTMETA {

const wchar_t kNRTMetaNamespace[] = L"urn:schemas-merid:nonRealTimeMeta:ver.1.30";
// Version 1.10 pairs its own root namespace with its own lib namespace. The tamo namespace is
// shared by both versions, so setVersion1_10 leaves it alone.
const wchar_t kNRTMetaNamespace110[] = L"urn:schemas-merid:nonRealTimeMeta:ver.1.10";
const wchar_t kTamoNamespace[] = L"urn:schemas-tamo-com:pro:nrtExtention:2003";
const wchar_t kLibNamespace[] = L"urn:schemas-merid:lib";
const wchar_t kLibNamespace110[] = L"urn:schemas-merid:lib:ver.1.10";

namespace {

// An absent child is simply left out of the output. The namespace is passed down from the root, so
// children follow a version change without being touched themselves.
template <typename T>
void writeChild(const std::shared_ptr<T>& child, xercesc::ContentHandler* handler, const wchar_t* prefix,
                const std::wstring& xmlns)
{
    if (child)
        child->serialize(handler, prefix, xmlns.c_str());
}

// A missing child fails here, whereas optionalConforms accepts it. Choosing between the two
// helpers is what makes a child mandatory in testConformity.
template <typename T>
bool requiredConforms(const std::shared_ptr<T>& child)
{
    return child && child->testConformity();
}

// Absence is fine, but a child that is present must conform, so one bad optional child fails the
// whole document.
template <typename T>
bool optionalConforms(const std::shared_ptr<T>& child)
{
    return !child || child->testConformity();
}

} // namespace

// Starts as version 1.30 with no children; createChildElements adds the mandatory ones, and
// setVersion1_10 switches to the older form.
NonRealTimeMetaElement::NonRealTimeMetaElement()
    : GenericXMLElement(L"NonRealTimeMeta", kNRTMetaNamespace)
    , m_xmlnsTamo(kTamoNamespace)
    , m_xmlnsLib(kLibNamespace)
{
}

NonRealTimeMetaElement::~NonRealTimeMetaElement() = default;

// Builds exactly the four children that testConformity requires. Their content still has to be
// filled in, along with lastUpdate, before the root can conform. A second call replaces these four
// with fresh elements, and earlier pointers to them then refer to detached objects.
void NonRealTimeMetaElement::createChildElements()
{
    m_targetMaterial = std::make_shared<TargetMaterialElement>();
    m_targetMaterial->createChildElements();
    m_duration = std::make_shared<DurationElement>();
    m_duration->createChildElements();
    m_ltcChangeTable = std::make_shared<LtcChangeTableElement>();
    m_ltcChangeTable->createChildElements();
    m_creationDate = std::make_shared<CreationDateElement>();
    m_creationDate->createChildElements();
}

// The namespace argument is ignored, because the root supplies its own to itself and its children.
void NonRealTimeMetaElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t*)
{
    const std::wstring ns = getXmlns();
    beginRootOutput(handler, prefix);
    // The two additional namespaces are declared only when the root is written without a prefix.
    // Like lastUpdate, they have to be pushed before startElement.
    if (!prefix) {
        pushAttribute(L"xmlns:tamo", m_xmlnsTamo);
        pushAttribute(L"xmlns:lib", m_xmlnsLib);
    }
    pushAttribute(L"lastUpdate", m_lastUpdate.getStringValue());
    startElement(true);
    // The order of these calls is the order of the elements in the output, so a new child must be
    // inserted at its proper place and not just appended.
    writeChild(m_targetMaterial, handler, prefix, ns);
    writeChild(m_duration, handler, prefix, ns);
    writeChild(m_ltcChangeTable, handler, prefix, ns);
    writeChild(m_creationDate, handler, prefix, ns);
    writeChild(m_lastUpdateElement, handler, prefix, ns);
    writeChild(m_typicalUbit, handler, prefix, ns);
    writeChild(m_keyFrame, handler, prefix, ns);
    writeChild(m_bodyUmidBasic, handler, prefix, ns);
    writeChild(m_bodyUmidWhen, handler, prefix, ns);
    writeChild(m_bodyUmidWhere, handler, prefix, ns);
    writeChild(m_bodyUmidWho, handler, prefix, ns);
    writeChild(m_klvPacketTable, handler, prefix, ns);
    writeChild(m_videoFormat, handler, prefix, ns);
    writeChild(m_audioFormat, handler, prefix, ns);
    writeChild(m_subStream, handler, prefix, ns);
    writeChild(m_tamoCamera, handler, prefix, ns);
    writeChild(m_device, handler, prefix, ns);
    writeChild(m_creator, handler, prefix, ns);
    writeChild(m_title, handler, prefix, ns);
    writeChild(m_description, handler, prefix, ns);
    writeChild(m_tamoGps, handler, prefix, ns);
    endElement(true);
}

// Needs a namespace, lastUpdate and the four mandatory children; the remaining children listed
// here count only when present. Evaluation stops at the first failure, and the result does not say
// which part failed.
bool NonRealTimeMetaElement::testConformity() const
{
    return !getXmlns().empty() && !m_lastUpdate.empty() && requiredConforms(m_targetMaterial) &&
           requiredConforms(m_duration) && requiredConforms(m_ltcChangeTable) && requiredConforms(m_creationDate) &&
           optionalConforms(m_typicalUbit) && optionalConforms(m_keyFrame) && optionalConforms(m_bodyUmidBasic) &&
           optionalConforms(m_bodyUmidWhen) && optionalConforms(m_bodyUmidWhere) && optionalConforms(m_bodyUmidWho) &&
           optionalConforms(m_klvPacketTable) && optionalConforms(m_videoFormat) && optionalConforms(m_audioFormat) &&
           optionalConforms(m_subStream) && optionalConforms(m_tamoCamera) && optionalConforms(m_device) &&
           optionalConforms(m_lens) && optionalConforms(m_creator) && optionalConforms(m_title) &&
           optionalConforms(m_description) && optionalConforms(m_recordingMode) && optionalConforms(m_tamoGps);
}

// Converts one way only: the lens and recording mode elements are released and nothing here brings
// them back. Call it before serialize, which reads the namespaces at the time of output.
void NonRealTimeMetaElement::setVersion1_10()
{
    // On a root that already has the 1.10 namespace the call changes nothing, so repeating it is
    // harmless.
    if (getXmlns() == kNRTMetaNamespace110)
        return;
    setXmlns(std::wstring(kNRTMetaNamespace110));
    m_xmlnsLib = kLibNamespace110;
    // Both children are optional in testConformity, so dropping them cannot make a conforming root
    // fail.
    m_lens.reset();
    m_recordingMode.reset();
    // A root without LtcChangeTable has no halfStep to clear.
    if (m_ltcChangeTable)
        m_ltcChangeTable->clearHalfStep();
}

} // namespace NS_NRTMETA
} // namespace RVXML
} // namespace OSKOCORE
