// MediaProfileParser: the SAX2 events of MEDIAPRO.XML turned into media profile elements.
#include <RVXML/MediaProfileParser.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <OSKOCOREAPI/xstring.h>
#include <RVXML/AttributeWalk.h>

namespace OSKOCORE {
namespace RVXML {
namespace NS_MEDIAPRO {

namespace {

// Builds a media profile tree from SAX2 events and throws an SDKException with the media profile
// error code at the first violation it detects. A start tag is mapped to a kind, its place is
// checked against the flags of the open elements, its attributes are read into a new element, and
// that element is attached to its parent. End tags check that required children were seen and
// clear the flag. The root, properties, contents and current material are kept as members, so
// children reach their parent through them; this relies on the placement check running first. The
// events are also forwarded to the base filter.
#define MEDIAPRO_FAIL(message) throw SDKException(__FILE__, __LINE__, OSKO_ERROR_MEDIAPROFILE, std::wstring(message))

using Kind = MediaProfileParser::Kind;

// The position in this table is the numeric value of the Kind, so the two must keep the same
// order. mediaProfileKind turns a name into its index, and error messages turn the index back into
// a name.
const wchar_t* const kMediaProfileNames[MediaProfileParser::kKindCount] = {
    L"MediaProfile", L"Properties", L"System",    L"Attached", L"Metadata",
    L"Contents",     L"Material",   L"Component", L"Proxy",    L"RelevantInfo"};

// Gives the table index of the name, for example 6 for "Material", or -1 for a name that is not in
// the table. The comparison is case-sensitive.
int mediaProfileKind(const XMLCh* localname)
{
    const std::wstring name = localName(localname);
    for (int k = 0; k < MediaProfileParser::kKindCount; ++k)
        if (name == kMediaProfileNames[k])
            return k;
    return -1;
}

// The default covers Component, Proxy and RelevantInfo. The root and Metadata would land there
// too, but startElement deals with both before a parent is looked up.
Kind parentOf(Kind kind)
{
    switch (kind) {
    case MediaProfileParser::kProperties:
    case MediaProfileParser::kContents:
        return MediaProfileParser::kMediaProfile;
    case MediaProfileParser::kSystem:
    case MediaProfileParser::kAttached:
        return MediaProfileParser::kProperties;
    case MediaProfileParser::kMaterial:
        return MediaProfileParser::kContents;
    default:
        return MediaProfileParser::kMaterial;
    }
}

// The attribute text serves only the error message, so its spelling, such as "SystemId", may
// differ from the XML name systemId.
void requireAttribute(bool condition, const std::wstring& attribute, Kind kind)
{
    if (!condition)
        MEDIAPRO_FAIL(attribute + L" attribute insufficient in " + kMediaProfileNames[kind] + L" element");
}

// The attributes Component and Proxy read.
template <typename E>
bool walkSubEssence(const xercesc::Attributes& attributes, E& e, std::wstring& unknown)
{
    // Each table entry pairs an attribute name with the setter that takes its value. The result is
    // false when an attribute is not in the table, and its name is then left in unknown for the
    // caller's error message. audioType may list several words, while fps is a single value here.
    return walkAttributes(attributes,
                          {{L"mediaId", [&](const std::wstring& v) { e.setMediaId(v); }},
                           {L"mediaKind", [&](const std::wstring& v) { e.setMediaKind(v); }},
                           {L"mediaName", [&](const std::wstring& v) { e.setMediaName(v); }},
                           {L"uri", [&](const std::wstring& v) { e.setUri(v); }},
                           {L"type", [&](const std::wstring& v) { e.setType(v); }},
                           {L"videoType", [&](const std::wstring& v) { e.setVideoType(v); }},
                           {L"audioType", [&](const std::wstring& v) { e.push_backAudioType(v); }},
                           {L"fps", [&](const std::wstring& v) { e.setFps(v); }},
                           {L"dur", [&](const std::wstring& v) { e.setDur(v); }},
                           {L"ch", [&](const std::wstring& v) { e.setCh(v); }},
                           {L"aspectRatio", [&](const std::wstring& v) { e.setAspectRatio(v); }},
                           {L"offset", [&](const std::wstring& v) { e.setOffset(v); }},
                           {L"umid", [&](const std::wstring& v) { e.setUmid(v); }}},
                          unknown);
}

} // namespace

MediaProfileParser::MediaProfileParser(xercesc::SAX2XMLReader* reader)
    : SAX2XMLFilterImpl(reader)
{
}

MediaProfileParser::~MediaProfileParser() = default;

std::shared_ptr<MediaProfileElement> MediaProfileParser::exec(std::istream& in)
{
    return execDocumentParser<MediaProfileParser>(in, kMediaProfileDocument, __FILE__, __LINE__);
}

void MediaProfileParser::startElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname,
                                      const xercesc::Attributes& attributes)
{
    // Paired with the leave call in endElement; it comes before the name is looked at, so elements
    // with unknown names are counted as well.
    m_nesting.enter();
    const int kind = mediaProfileKind(localname);
    // Metadata stops the parse with an exception. An unknown name gives -1, matches no branch and
    // is passed over without touching the open flags, so known elements inside it are still placed
    // by the known ones around them.
    if (kind == kMediaProfile)
        startMediaProfileElement(attributes);
    else if (kind == kMetadata)
        MEDIAPRO_FAIL(L"Not Implemented");
    else if (kind > 0)
        startChildElement(static_cast<Kind>(kind), attributes);
    // Forwarding comes last, so an element that fails a check does not reach the base filter.
    SAX2XMLFilterImpl::startElement(uri, localname, qname, attributes);
}

void MediaProfileParser::endElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname)
{
    const int kind = mediaProfileKind(localname);
    // The end checks run before the flag is cleared and before the event is forwarded.
    if (kind >= 0)
        endElementOf(static_cast<Kind>(kind));
    m_nesting.leave();
    SAX2XMLFilterImpl::endElement(uri, localname, qname);
}

void MediaProfileParser::characters(const XMLCh* const chars, const XMLSize_t length)
{
    // Text content is not stored in the model; it is only passed on.
    SAX2XMLFilterImpl::characters(chars, length);
}

bool MediaProfileParser::isOpenSet(std::initializer_list<Kind> kinds) const
{
    // The flags must match the wanted set exactly, not just include it. With MediaProfile,
    // Contents and Material open, asking for MediaProfile and Contents gives false, because
    // Material is open too.
    bool wanted[kKindCount] = {};
    for (Kind k : kinds)
        wanted[k] = true;
    for (int k = 0; k < kKindCount; ++k)
        if (m_open[k] != wanted[k])
            return false;
    return true;
}

void MediaProfileParser::startMediaProfileElement(const xercesc::Attributes& attributes)
{
    // An open root means that this one lies inside another MediaProfile, which would otherwise
    // replace the tree being built.
    if (m_open[kMediaProfile])
        MEDIAPRO_FAIL(L"nested MediaProfile element");
    m_open[kMediaProfile] = true;
    m_root = std::make_shared<MediaProfileElement>();
    bool xmlnsOrVersion = false;
    bool versionRead = false;
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
        // The qualified name is compared, so only a default namespace declaration counts as xmlns;
        // one with a prefix, such as xmlns:x, does not. Other attributes of the root are ignored,
        // while those of child elements are rejected when unknown.
        const std::wstring qname = xercesc_x::x2w(attributes.getQName(i));
        const std::wstring value = xercesc_x::x2w(attributes.getValue(i));
        if (qname == L"xmlns") {
            if (value != mediaProfileNamespace())
                MEDIAPRO_FAIL(L"unknown xmlns attribute: " + value);
            xmlnsOrVersion = true;
        } else if (qname == L"createdAt") {
            m_root->setCreatedAt(value);
        } else if (qname == L"version") {
            // Versions are compared as text, so "1.1" is refused although "1.10" is accepted.
            if (value != L"1.00" && value != L"1.10")
                MEDIAPRO_FAIL(L"unsupported version: " + value);
            m_root->setVersion(value);
            xmlnsOrVersion = true;
            versionRead = true;
        }
    }
    // Either xmlns or version satisfies this test, but version is demanded again below. A root
    // with createdAt and version passes without xmlns; one with createdAt and xmlns alone fails at
    // the version test.
    if (!xmlnsOrVersion)
        MEDIAPRO_FAIL(L"no xmlns attribute value");
    if (m_root->emptyCreatedAt())
        MEDIAPRO_FAIL(L"CreatedAt attribute insufficient in MediaProfile element");
    if (!versionRead)
        MEDIAPRO_FAIL(L"no version attribute value");
}

void MediaProfileParser::enter(Kind kind)
{
    const std::wstring name = kMediaProfileNames[kind];
    const Kind parent = parentOf(kind);
    // Three tests run from the specific to the general, so that the message fits the mistake: the
    // parent is not open, the same kind is already open, or something else is open in between.
    if (!m_open[parent])
        MEDIAPRO_FAIL(name + L" element is not a child of " + kMediaProfileNames[parent]);
    if (m_open[kind])
        MEDIAPRO_FAIL(L"nested " + name + L" element");
    bool placed = false;
    switch (parent) {
    case kMediaProfile:
        // Exactly the path down to the parent may be open. A Proxy inside a Component passes the
        // two tests above, since Material is open and Proxy is not, but fails here because
        // Component is open as well.
        placed = isOpenSet({kMediaProfile});
        break;
    case kProperties:
        placed = isOpenSet({kMediaProfile, kProperties});
        break;
    case kContents:
        placed = isOpenSet({kMediaProfile, kContents});
        break;
    default:
        placed = isOpenSet({kMediaProfile, kContents, kMaterial});
        break;
    }
    if (!placed)
        MEDIAPRO_FAIL(L"illegal parent of " + name + L" element");
    // Set only after the tests have passed; endElementOf clears it again.
    m_open[kind] = true;
}

void MediaProfileParser::startChildElement(Kind kind, const xercesc::Attributes& attributes)
{
    // Must come first: it guarantees that the parent is open, and so that m_root, m_properties,
    // m_contents or m_material, which the cases below dereference, has been set.
    enter(kind);
    std::wstring unknown;
    bool known = true;
    switch (kind) {
    case kProperties:
    case kContents:
        // These two are pure containers, so even a single attribute is an error.
        if (attributes.getLength() > 0)
            MEDIAPRO_FAIL(L"no attributes expected");
        if (kind == kProperties) {
            m_properties = std::make_shared<PropertiesElement>();
            // Remembered for the end of the root, where missing Properties are reported.
            m_propertiesSeen = true;
            m_root->setProperties(m_properties);
        } else {
            m_contents = std::make_shared<ContentsElement>();
            m_root->setContents(m_contents);
        }
        break;
    case kSystem: {
        auto system = std::make_shared<SystemElement>();
        SystemElement& e = *system;
        known = walkAttributes(attributes,
                               {{L"systemId", [&](const std::wstring& v) { e.setSystemId(v); }},
                                {L"systemKind", [&](const std::wstring& v) { e.setSystemKind(v); }}},
                               unknown);
        // The required attributes are tested only if no unknown one turned up, so an unknown
        // attribute is reported by the throw at the end and not hidden behind a missing one.
        if (known) {
            requireAttribute(!e.emptySystemId(), L"SystemId", kind);
            requireAttribute(!e.emptySystemKind(), L"SystemKind", kind);
            m_systemSeen = true;
            m_properties->setSystem(system);
        }
        break;
    }
    case kAttached: {
        auto attached = std::make_shared<AttachedElement>();
        AttachedElement& e = *attached;
        known = walkAttributes(attributes,
                               {{L"mediaId", [&](const std::wstring& v) { e.setMediaId(v); }},
                                {L"mediaKind", [&](const std::wstring& v) { e.setMediaKind(v); }},
                                {L"mediaName", [&](const std::wstring& v) { e.setMediaName(v); }}},
                               unknown);
        if (known) {
            // Only mediaId is required; without a mediaKind the value preset by the
            // AttachedElement constructor stays.
            requireAttribute(!e.emptyMediaId(), L"MediaId", kind);
            m_properties->setAttached(attached);
        }
        break;
    }
    case kMaterial: {
        // Kept as a member because the Component, Proxy and RelevantInfo elements that follow
        // attach themselves to the current material.
        m_material = std::make_shared<MaterialElement>();
        MaterialElement& e = *m_material;
        known = walkAttributes(attributes,
                               {{L"uri", [&](const std::wstring& v) { e.setUri(v); }},
                                {L"title", [&](const std::wstring& v) { e.setTitle(v); }},
                                {L"type", [&](const std::wstring& v) { e.setType(v); }},
                                {L"videoType", [&](const std::wstring& v) { e.setVideoType(v); }},
                                {L"audioType", [&](const std::wstring& v) { e.push_backAudioType(v); }},
                                {L"fps", [&](const std::wstring& v) { e.push_backFpsValues(v); }},
                                {L"dur", [&](const std::wstring& v) { e.setDur(v); }},
                                {L"ch", [&](const std::wstring& v) { e.setCh(v); }},
                                {L"aspectRatio", [&](const std::wstring& v) { e.setAspectRatio(v); }},
                                {L"offset", [&](const std::wstring& v) { e.setOffset(v); }},
                                {L"umid", [&](const std::wstring& v) { e.setUmid(v); }},
                                {L"status", [&](const std::wstring& v) { e.setStatus(v); }}},
                               unknown);
        if (known) {
            requireAttribute(!e.emptyUri(), L"Uri", kind);
            requireAttribute(!e.emptyType(), L"Type", kind);
            // fps is a list here, so its count is tested and not an empty value; an fps attribute
            // holding only blanks also ends up in this error.
            if (e.getNumberOfFpsValues() == 0)
                MEDIAPRO_FAIL(L"no fps value in Material");
            requireAttribute(!e.emptyDur(), L"Dur", kind);
            requireAttribute(!e.emptyCh(), L"Ch", kind);
            // The material joins the contents at its start tag, before its children are read.
            // Children added later still appear there, because both sides share the same object.
            m_contents->push_backMaterial(m_material);
        }
        break;
    }
    case kComponent: {
        auto component = std::make_shared<ComponentElement>();
        known = walkSubEssence(attributes, *component, unknown);
        if (known) {
            // uri and type are the only attributes a sub-element must have; dur, ch and fps are
            // mandatory for Material alone.
            requireAttribute(!component->emptyUri(), L"Uri", kind);
            requireAttribute(!component->emptyType(), L"Type", kind);
            m_material->push_backComponent(component);
        }
        break;
    }
    case kProxy: {
        auto proxy = std::make_shared<ProxyElement>();
        known = walkSubEssence(attributes, *proxy, unknown);
        if (known) {
            requireAttribute(!proxy->emptyUri(), L"Uri", kind);
            requireAttribute(!proxy->emptyType(), L"Type", kind);
            m_material->push_backProxy(proxy);
        }
        break;
    }
    default: { // RelevantInfo
        auto info = std::make_shared<RelevantInfoElement>();
        RelevantInfoElement& e = *info;
        known = walkAttributes(attributes,
                               {{L"mediaId", [&](const std::wstring& v) { e.setMediaId(v); }},
                                {L"mediaKind", [&](const std::wstring& v) { e.setMediaKind(v); }},
                                {L"mediaName", [&](const std::wstring& v) { e.setMediaName(v); }},
                                {L"uri", [&](const std::wstring& v) { e.setUri(v); }},
                                {L"type", [&](const std::wstring& v) { e.setType(v); }},
                                {L"dur", [&](const std::wstring& v) { e.setDur(v); }},
                                {L"offset", [&](const std::wstring& v) { e.setOffset(v); }}},
                               unknown);
        if (known) {
            requireAttribute(!e.emptyUri(), L"Uri", kind);
            requireAttribute(!e.emptyType(), L"Type", kind);
            m_material->push_backRelevantInfo(info);
        }
        break;
    }
    }
    // Common exit for the cases that read attributes through a table. Properties and Contents
    // leave known true and do not come through here with an error.
    if (!known)
        MEDIAPRO_FAIL(L"unknown attribute: " + unknown);
}

void MediaProfileParser::endElementOf(Kind kind)
{
    // Missing children can be noticed only at the end tag, once the whole element has been read. A
    // root holding nothing but Contents is refused here.
    if (kind == kMediaProfile && !m_propertiesSeen)
        MEDIAPRO_FAIL(L"Properties element non-existent");
    if (kind == kProperties && !m_systemSeen)
        MEDIAPRO_FAIL(L"System element non-existent");
    // Contents may be absent altogether, but when present it needs at least one Material.
    if (kind == kContents && m_contents && m_contents->getNumberOfMaterial() == 0)
        MEDIAPRO_FAIL(L"no <Material> in <Contents>");
    // Clearing the flag lets a sibling of the same kind follow, such as a second Material after
    // the first has closed.
    m_open[kind] = false;
}

} // namespace NS_MEDIAPRO
} // namespace RVXML
} // namespace OSKOCORE
