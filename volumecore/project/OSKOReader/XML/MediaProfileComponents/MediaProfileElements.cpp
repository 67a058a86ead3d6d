// Media profile root, properties and contents: serialisation and conformity.
#include <RVXML/MediaProfileElements.h>

#include <algorithm>

#include <metaxml/meta_namespace.h>

namespace OSKOCORE {
namespace RVXML {
namespace NS_MEDIAPRO {

namespace {

// Implements the upper levels of the media profile tree: the root, its Properties with System,
// Attached and Metadata, and the Contents that hold the materials. Serialising runs from the root
// downwards, with each parent passing its prefix and its own namespace to its children. Conformity
// is asked the same way, parent to child, but separately from writing, so a tree that does not
// conform can still be serialised. Optional parts are held as shared pointers that may be null.
const wchar_t* orEmptyText(const wchar_t* text)
{
    return text ? text : L"";
}

template <typename List>
bool allConform(const List& list)
{
    // An empty list conforms, a null entry does not. Callers that need at least one entry must
    // test for that themselves.
    return std::all_of(list.begin(), list.end(), [](const auto& child) { return child && child->testConformity(); });
}

} // namespace

const std::wstring& mediaProfileNamespace()
{
    // The leading wide literal makes the whole concatenated text wide. The parser compares a
    // document's xmlns with this text exactly, so changing it changes which documents are
    // accepted.
    static const std::wstring ns = L"" META_NS_MAKER_HOST "/pro/metadata/mediaprofile";
    return ns;
}

SystemElement::SystemElement()
    : GenericXMLElement(L"System")
{
}

void SystemElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, orEmptyText(xmlns));
    pushAttribute(L"systemId", m_systemId.getStringValue());
    pushAttribute(L"systemKind", m_systemKind.getStringValue());
    emptyElement(true);
}

bool SystemElement::testConformity() const
{
    return !m_systemId.empty() && !m_systemKind.empty();
}

// The media kind is preset, so an Attached element that is given only a mediaId, by the parser or
// the manager, keeps this kind.
AttachedElement::AttachedElement()
    : GenericXMLElement(L"Attached")
    , m_mediaKind(NS_MEDIAKINDTYPE::MEDIAKIND_MERID)
{
}

void AttachedElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, orEmptyText(xmlns));
    pushAttribute(L"mediaId", m_mediaId.getStringValue());
    pushAttribute(L"mediaKind", m_mediaKind.getStringValue());
    emptyElement(true);
}

bool AttachedElement::testConformity() const
{
    return !m_mediaId.empty() && !m_mediaKind.empty();
}

MetadataElement::MetadataElement()
    : GenericXMLElement(L"Metadata")
{
}

void MetadataElement::setXML(std::shared_ptr<GenericXMLElement> xml, const wchar_t* prefix)
{
    m_xml = std::move(xml);
    // A null prefix is stored as empty text, which serialize takes as the sign to use the
    // surrounding prefix.
    m_xmlPrefix = orEmptyText(prefix);
}

void MetadataElement::clearXML()
{
    m_xml.reset();
    m_xmlPrefix.clear();
}

void MetadataElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    // Without embedded XML the whole element is left out, its type attribute included.
    if (!m_xml)
        return;
    beginChildOutput(handler, prefix, orEmptyText(xmlns));
    pushAttribute(L"type", m_type);
    startElement(true);
    const std::wstring ns = GenericXMLElement::getXmlns();
    // The embedded element is written with its own prefix if one was given, otherwise with the
    // caller's.
    m_xml->serialize(handler, m_xmlPrefix.empty() ? prefix : m_xmlPrefix.c_str(), ns.c_str());
    endElement(true);
}

bool MetadataElement::testConformity() const
{
    // Embedded XML is optional here, but if present it must conform itself.
    return !m_type.empty() && (!m_xml || m_xml->testConformity());
}

PropertiesElement::PropertiesElement()
    : GenericXMLElement(L"Properties")
{
}

void PropertiesElement::createChildElements()
{
    // Replaces any System already held. Attached and Metadata are not created, since they are
    // optional.
    m_system = std::make_shared<SystemElement>();
    m_system->createChildElements();
}

void PropertiesElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, orEmptyText(xmlns));
    startElement(true);
    const std::wstring ns = getXmlns();
    // The children come out in a fixed order: System, Attached, then the metadata in list order.
    if (m_system)
        m_system->serialize(handler, prefix, ns.c_str());
    if (m_attached)
        m_attached->serialize(handler, prefix, ns.c_str());
    for (const auto& metadata : m_metadata)
        if (metadata)
            metadata->serialize(handler, prefix, ns.c_str());
    endElement(true);
}

bool PropertiesElement::testConformity() const
{
    // System is mandatory; Attached may be missing but must conform when it is there.
    return m_system && m_system->testConformity() && (!m_attached || m_attached->testConformity()) &&
           allConform(m_metadata);
}

ContentsElement::ContentsElement()
    : GenericXMLElement(L"Contents")
{
}

void ContentsElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    // With no materials no Contents tag is written at all, matching testConformity, which rejects
    // an empty Contents.
    if (m_materials.empty())
        return;
    beginChildOutput(handler, prefix, orEmptyText(xmlns));
    startElement(true);
    const std::wstring ns = getXmlns();
    for (const auto& material : m_materials)
        if (material)
            material->serialize(handler, prefix, ns.c_str());
    endElement(true);
}

bool ContentsElement::testConformity() const
{
    return !m_materials.empty() && allConform(m_materials);
}

MediaProfileElement::MediaProfileElement()
    : MediaProfileElement(L"1.00")
{
}

MediaProfileElement::MediaProfileElement(const std::wstring& version)
    : GenericXMLElement(L"MediaProfile", mediaProfileNamespace())
    , m_abbreviatedXmlns(L"mp")
    , m_version(version)
{
}

void MediaProfileElement::createChildElements()
{
    // Starts with fresh Properties and drops earlier ones; the contents are not touched.
    m_properties = std::make_shared<PropertiesElement>();
    m_properties->createChildElements();
}

// The namespace argument is ignored, because the root supplies its own and hands that to its
// children.
void MediaProfileElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t*)
{
    const std::wstring ns = getXmlns();
    beginRootOutput(handler, prefix);
    pushAttribute(L"createdAt", m_createdAt.getStringValue());
    pushAttribute(L"version", m_version);
    startElement(true);
    if (m_properties)
        m_properties->serialize(handler, prefix, ns.c_str());
    if (m_contents)
        m_contents->serialize(handler, prefix, ns.c_str());
    endElement(true);
}

bool MediaProfileElement::testConformity() const
{
    // Properties are required, while a profile without Contents conforms.
    return !getXmlns().empty() && !m_createdAt.empty() && !m_version.empty() && m_properties &&
           m_properties->testConformity() && (!m_contents || m_contents->testConformity());
}

} // namespace NS_MEDIAPRO
} // namespace RVXML
} // namespace OSKOCORE
