// DiscMetaParser: the SAX2 events of DISCMETA.XML turned into disc meta elements.
#include <RVXML/DiscMetaParser.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <OSKOCOREAPI/xstring.h>
#include <RVXML/AttributeWalk.h>

namespace OSKOCORE {
namespace RVXML {
namespace NS_DISCMETA {

namespace {

// Builds a tree of disc meta elements from SAX2 events and stops with an exception at the first
// breach of the expected structure. Each start event is mapped to a kind by its local name;
// m_inside records which kinds are open, and the nesting checks rest on it. Attribute values are
// set at the start event, while the text of Alias and Description is gathered in m_text and stored
// at the end event. The end of the root checks that the two required children were seen. Elements
// with unknown names are passed over, and handled events go on to the filter base class.
#define DISCMETA_FAIL(message) throw SDKException(__FILE__, __LINE__, OSKO_ERROR_DISCMETA, std::wstring(message))

// The position in this table is the Kind value, so the order must follow the enum. DiscMeta stands
// at index 0, which lets the callers use kind > 0 to mean a child element.
const wchar_t* const kDiscMetaNames[DiscMetaParser::kKindCount] = {
    L"DiscMeta", L"KestoIdRef", L"InitializedDate", L"MainTitle", L"SubTitle", L"Alias", L"DiscKeyFrame",
    L"UserSpecificDate", L"UserDiscId", L"Description"};

// Compares the local name only, so prefix and namespace play no part. An unknown name gives -1,
// which the callers ignore.
int discMetaKind(const XMLCh* localname)
{
    const std::wstring name = localName(localname);
    for (int k = 0; k < DiscMetaParser::kKindCount; ++k)
        if (name == kDiscMetaNames[k])
            return k;
    return -1;
}

// The failure macro expands here, so these errors all carry the same source line and only the
// message tells them apart.
void requireValue(bool condition, const wchar_t* message)
{
    if (!condition)
        DISCMETA_FAIL(message);
}

} // namespace

DiscMetaParser::DiscMetaParser(xercesc::SAX2XMLReader* reader)
    : SAX2XMLFilterImpl(reader)
{
}

DiscMetaParser::~DiscMetaParser() = default;

std::shared_ptr<DiscMetaElement> DiscMetaParser::exec(std::istream& in)
{
    return execDocumentParser<DiscMetaParser>(in, kDiscMetaDocument, __FILE__, __LINE__);
}

void DiscMetaParser::startElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname,
                                  const xercesc::Attributes& attributes)
{
    // Called for unknown elements too, so that it pairs with leave() in endElement.
    m_nesting.enter();
    const int kind = discMetaKind(localname);
    if (kind == kDiscMeta)
        startDiscMeta(xercesc_x::x2w(qname), attributes);
    else if (kind == kAlias)
        startAlias(attributes);
    else if (kind > 0)
        startChild(static_cast<Kind>(kind), attributes);
    SAX2XMLFilterImpl::startElement(uri, localname, qname, attributes);
}

void DiscMetaParser::endElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname)
{
    const int kind = discMetaKind(localname);
    if (kind == kDiscMeta) {
        endDiscMeta();
    } else if (kind > 0) {
        // Without any characters the value stays unset, so an element with no content differs from
        // one that received text.
        if ((kind == kAlias || kind == kDescription) && m_inside[kind] && m_textSeen) {
            if (kind == kAlias)
                m_alias->setValue(m_text);
            else
                m_description->setValue(m_text);
        }
        // Alias and Description share one buffer, so it is emptied as soon as either of them ends.
        if (kind == kAlias || kind == kDescription) {
            m_text.clear();
            m_textSeen = false;
        }
        m_inside[kind] = false;
    }
    m_nesting.leave();
    SAX2XMLFilterImpl::endElement(uri, localname, qname);
}

void DiscMetaParser::characters(const XMLCh* const chars, const XMLSize_t length)
{
    // A SAX parser may deliver one text in several pieces, so they are appended: "ab" and then
    // "cd" give "abcd". Text outside these two elements is not kept.
    if (m_inside[kAlias] || m_inside[kDescription]) {
        // The characters are not sure to end with a null, so the string is built from the given
        // length.
        m_text += xercesc_x::x2w(xercesc_x::XString(chars, length).c_str());
        m_textSeen = true;
    }
    SAX2XMLFilterImpl::characters(chars, length);
}

void DiscMetaParser::startDiscMeta(const std::wstring& qname, const xercesc::Attributes& attributes)
{
    // A root written with a prefix takes its namespace from that prefix's declaration.
    const std::size_t colon = qname.find(L':');
    // For a root "dm:DiscMeta" this gives "xmlns:dm"; for a plain "DiscMeta" it is "xmlns".
    const std::wstring ownDeclaration = colon == std::wstring::npos ? L"xmlns" : L"xmlns:" + qname.substr(0, colon);
    if (m_inside[kDiscMeta])
        DISCMETA_FAIL(L"nested DiscMeta element");
    m_inside[kDiscMeta] = true;
    // These defaults stand when the root has no matching declaration; they equal those of the
    // default DiscMetaElement constructor.
    std::wstring xmlns = L"urn:schemas-merid:discMeta:ver.1.00";
    std::wstring xmlnsLib = L"urn:schemas-merid:lib";
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
        const std::wstring name = localName(attributes.getLocalName(i));
        if (name == L"xmlns" || xercesc_x::x2w(attributes.getQName(i)) == ownDeclaration)
            xmlns = xercesc_x::x2w(attributes.getValue(i));
        else if (name == L"lib")
            xmlnsLib = xercesc_x::x2w(attributes.getValue(i));
    }
    m_root = std::make_shared<DiscMetaElement>(xmlns, xmlnsLib);
    // endDiscMeta takes these two pointers as proof that the children were present, so they must
    // not survive from an earlier root.
    m_kestoIdRef.reset();
    m_initializedDate.reset();
}

// Checks the position of the element, creates it, fills it from its attributes and attaches it to
// the root only when the attributes were accepted and the required ones are there.
void DiscMetaParser::startChild(Kind kind, const xercesc::Attributes& attributes)
{
    const std::wstring name = kDiscMetaNames[kind];
    if (!m_inside[kDiscMeta])
        DISCMETA_FAIL(name + L" element is not a child of DiscMeta");
    if (m_inside[kind])
        DISCMETA_FAIL(L"nested " + name + L" element");
    // The children of DiscMeta may not contain one another, so no other kind may be open, Alias
    // included. The loop starts after DiscMeta, which has to be open here.
    for (int other = kKestoIdRef; other < kKindCount; ++other)
        if (other != kind && m_inside[other])
            DISCMETA_FAIL(L"illegal parent of " + name + L" element");
    m_inside[kind] = true;
    std::wstring unknown;
    bool known = true;
    switch (kind) {
    case kKestoIdRef: {
        m_kestoIdRef = std::make_shared<KestoIdRefElement>();
        KestoIdRefElement& e = *m_kestoIdRef;
        known = walkAttributes(attributes, {{L"value", [&](const std::wstring& v) { e.setValue(v); }}}, unknown);
        // An unknown attribute leaves the element unattached; the error itself is raised once for
        // all kinds after the switch.
        if (known) {
            requireValue(!e.emptyValue(), L"no value in KestoIdRef");
            m_root->setKestoIdRef(m_kestoIdRef);
        }
        break;
    }
    case kInitializedDate: {
        m_initializedDate = std::make_shared<InitializedDateElement>();
        InitializedDateElement& e = *m_initializedDate;
        known = walkAttributes(attributes, {{L"value", [&](const std::wstring& v) { e.setValue(v); }}}, unknown);
        if (known) {
            requireValue(!e.emptyValue(), L"no value in InitializedDate");
            m_root->setInitializedDate(m_initializedDate);
        }
        break;
    }
    case kMainTitle: {
        m_mainTitle = std::make_shared<MainTitleElement>();
        // Attributes other than usAscii are passed over here, while the other kinds report them as
        // unknown.
        for (XMLSize_t i = 0; i < attributes.getLength(); ++i)
            if (localName(attributes.getLocalName(i)) == L"usAscii")
                m_mainTitle->setUsAscii(xercesc_x::x2w(attributes.getValue(i)));
        requireValue(!m_mainTitle->emptyUsAscii(), L"no usAscii in MainTitle");
        m_root->setMainTitle(m_mainTitle);
        break;
    }
    case kSubTitle: {
        // Titles are kept in members because a later Alias event has to find the open one. The key
        // frame, the date and the disc id need only local pointers, as no later event adds to
        // them.
        m_subTitle = std::make_shared<SubTitleElement>();
        SubTitleElement& e = *m_subTitle;
        known = walkAttributes(attributes, {{L"usAscii", [&](const std::wstring& v) { e.setUsAscii(v); }}}, unknown);
        if (known) {
            requireValue(!e.emptyUsAscii(), L"no usAscii in SubTitle");
            m_root->push_backSubTitle(m_subTitle);
        }
        break;
    }
    case kDiscKeyFrame: {
        auto frame = std::make_shared<DiscKeyFrameElement>();
        DiscKeyFrameElement& e = *frame;
        known = walkAttributes(attributes,
                               {{L"clipId", [&](const std::wstring& v) { e.setClipId(v); }},
                                {L"frameCount", [&](const std::wstring& v) { e.setFrameCount(v); }},
                                {L"umid", [&](const std::wstring& v) { e.setUmid(v); }},
                                {L"uri", [&](const std::wstring& v) { e.setUri(v); }}},
                               unknown);
        if (known) {
            requireValue(!e.emptyFrameCount(), L"no frameCount in DiscKeyFrame");
            m_root->setDiscKeyFrame(frame);
        }
        break;
    }
    case kUserSpecificDate: {
        auto date = std::make_shared<UserSpecificDateElement>();
        UserSpecificDateElement& e = *date;
        known = walkAttributes(attributes,
                               {{L"type", [&](const std::wstring& v) { e.setType(v); }},
                                {L"value", [&](const std::wstring& v) { e.setValue(v); }}},
                               unknown);
        if (known) {
            requireValue(!e.emptyType(), L"no type in UserSpecificDate");
            requireValue(!e.emptyValue(), L"no value in UserSpecificDate");
            m_root->push_backUserSpecificDate(date);
        }
        break;
    }
    case kUserDiscId: {
        auto id = std::make_shared<UserDiscIdElement>();
        UserDiscIdElement& e = *id;
        known = walkAttributes(attributes, {{L"value", [&](const std::wstring& v) { e.setValue(v); }}}, unknown);
        if (known) {
            requireValue(!e.emptyValue(), L"no value in UserDiscId");
            m_root->setUserDiscId(id);
        }
        break;
    }
    default: // Description
        m_description = std::make_shared<DescriptionElement>();
        // No attribute is allowed on Description, so the first one found is reported. The element
        // is attached while still without text, which endElement supplies.
        if (attributes.getLength() > 0) {
            known = false;
            unknown = localName(attributes.getLocalName(0));
        } else {
            m_root->setDescription(m_description);
        }
        m_text.clear();
        m_textSeen = false;
        break;
    }
    if (!known)
        DISCMETA_FAIL(L"unknown attribute: " + unknown);
}

void DiscMetaParser::startAlias(const xercesc::Attributes& attributes)
{
    // An unknown element between the title and the alias does not matter here, since only the
    // known open kinds are tracked.
    if (!m_inside[kMainTitle] && !m_inside[kSubTitle])
        DISCMETA_FAIL(L"Alias is not a child of MainTitle or SubTitle");
    if (m_inside[kAlias])
        DISCMETA_FAIL(L"nested Alias element");
    for (int other : {kKestoIdRef, kInitializedDate, kDiscKeyFrame, kUserSpecificDate, kUserDiscId, kDescription})
        if (m_inside[other])
            DISCMETA_FAIL(L"illegal parent of Alias element");
    m_inside[kAlias] = true;
    m_alias = std::make_shared<AliasElement>();
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
        const std::wstring qname = xercesc_x::x2w(attributes.getQName(i));
        // The qualified name is compared, so a "lang" attribute without the xml prefix is refused.
        if (qname != L"xml:lang")
            DISCMETA_FAIL(L"unknown attribute: " + qname);
        m_alias->setXmlLang(xercesc_x::x2w(attributes.getValue(i)));
    }
    // At most one title can be open, because startChild refuses a child inside another. The alias
    // is attached before its text has arrived; endElement fills in the same object.
    if (m_inside[kMainTitle])
        m_mainTitle->setAlias(m_alias);
    else
        m_subTitle->setAlias(m_alias);
    m_text.clear();
    m_textSeen = false;
}

// Only KestoIdRef and InitializedDate are required. They may come in any order, since their
// presence is tested just once, at the end of the root.
void DiscMetaParser::endDiscMeta()
{
    if (!m_kestoIdRef)
        DISCMETA_FAIL(L"KestoIdRef element non-existent");
    if (!m_initializedDate)
        DISCMETA_FAIL(L"InitializedDate element non-existent");
    m_inside[kDiscMeta] = false;
}

} // namespace NS_DISCMETA
} // namespace RVXML
} // namespace OSKOCORE
