// Disc meta elements: serialisation and conformity.
#include <RVXML/DiscMetaElements.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SAX2Printer.h>
#include <OSKOCOREAPI/SDKException.h>
#include <OSKOCOREAPI/xstring.h>

namespace OSKOCORE {
namespace RVXML {

// Writes the disc meta elements as XML through a SAX content handler and tests whether each holds
// the values it needs. DiscMetaElement is the root: it writes its namespaces, then passes its own
// namespace to each child it has, and a title does the same for its alias. Most elements carry
// their values as attributes, while Alias and Description carry text and go through
// writeTextElement, which keeps indentation out of that text. The serialize methods do not call
// testConformity, so a caller who needs a complete document has to test it separately.
void writeTextElement(GenericXMLElement& element, xercesc::ContentHandler* handler, const std::wstring& text)
{
    auto* printer = dynamic_cast<xercesc_x::SAX2PrettyPrinter*>(handler);
    // The indent flag belongs to the pretty printer and not to the ContentHandler interface, so
    // the handler has to be of that type.
    assertionCheck(__FILE__, __LINE__, printer != nullptr, OSKO_ERROR_INTERNAL, "invalid XML printer");
    element.startElement(false);
    const xercesc_x::XString chars = xercesc_x::w2x(text.c_str());
    if (!chars.empty())
        handler->characters(chars.c_str(), chars.size());
    const bool indent = printer->getIndentFlag();
    // With indentation on, the printer could put white space between the text and the end tag,
    // where a reader would take it as part of the value.
    printer->setIndentFlag(false);
    try {
        element.endElement(true);
    } catch (...) {
        // The same printer writes the elements that follow, so its flag is put back on failure as
        // well.
        printer->setIndentFlag(indent);
        throw;
    }
    printer->setIndentFlag(indent);
}

namespace NS_DISCMETA {

namespace {

// Lets callers of serialize pass a null namespace; beginChildOutput then gets an empty text
// instead of a null pointer.
const wchar_t* orEmpty(const wchar_t* text)
{
    return text ? text : L"";
}

} // namespace

KestoIdRefElement::KestoIdRefElement()
    : GenericXMLElement(L"KestoIdRef")
{
}

void KestoIdRefElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, orEmpty(xmlns));
    // The attribute has to be pushed before emptyElement, which writes the tag and closes the
    // element in one step.
    pushAttribute(L"value", m_value.getStringValue());
    emptyElement(true);
}

bool KestoIdRefElement::testConformity() const
{
    return !m_value.empty();
}

InitializedDateElement::InitializedDateElement()
    : GenericXMLElement(L"InitializedDate")
{
}

void InitializedDateElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, orEmpty(xmlns));
    pushAttribute(L"value", m_value.getStringValue());
    emptyElement(true);
}

bool InitializedDateElement::testConformity() const
{
    return !m_value.empty();
}

AliasElement::AliasElement()
    : GenericXMLElement(L"Alias")
{
}

void AliasElement::serialize(xercesc::ContentHandler* handler, const wchar_t*, const wchar_t* xmlns)
{
    // An alias without a value leaves no trace in the output, not even an empty tag or its
    // language.
    if (m_value.empty())
        return;
    // The caller's prefix is ignored: "lib" is the prefix that DiscMetaElement::serialize declares
    // on the root with xmlns:lib.
    beginChildOutput(handler, L"lib", orEmpty(xmlns));
    if (!m_xmlLang.empty())
        pushAttribute(L"xml:lang", m_xmlLang.getStringValue());
    writeTextElement(*this, handler, m_value.getStringValue());
}

bool AliasElement::testConformity() const
{
    // An alias has no required part, since serialize simply leaves out an empty one.
    return true;
}

GenericTitleElement::GenericTitleElement(const std::wstring& name)
    : GenericXMLElement(name)
{
}

GenericTitleElement::~GenericTitleElement() = default;

void GenericTitleElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, orEmpty(xmlns));
    pushAttribute(L"usAscii", m_usAscii.getStringValue());
    // Without an alias the title is a single empty tag; with one it needs separate start and end
    // tags around the child.
    if (!m_alias) {
        emptyElement(true);
        return;
    }
    startElement(true);
    m_alias->serialize(handler, prefix, getXmlns().c_str());
    endElement(true);
}

bool GenericTitleElement::testConformity() const
{
    // The ASCII title is required and the alias is optional, but an alias that is present must
    // conform too.
    return !m_usAscii.empty() && (!m_alias || m_alias->testConformity());
}

MainTitleElement::MainTitleElement()
    : GenericTitleElement(L"MainTitle")
{
}

SubTitleElement::SubTitleElement()
    : GenericTitleElement(L"SubTitle")
{
}

DiscKeyFrameElement::DiscKeyFrameElement()
    : GenericXMLElement(L"DiscKeyFrame")
{
}

void DiscKeyFrameElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, orEmpty(xmlns));
    pushAttribute(L"clipId", m_clipId.getStringValue());
    pushAttribute(L"frameCount", m_frameCount.getStringValue());
    emptyElement(true);
}

bool DiscKeyFrameElement::testConformity() const
{
    return !m_clipId.empty() && !m_frameCount.empty();
}

UserSpecificDateElement::UserSpecificDateElement()
    : GenericXMLElement(L"UserSpecificDate")
{
}

void UserSpecificDateElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, orEmpty(xmlns));
    pushAttribute(L"type", m_type.getStringValue());
    pushAttribute(L"value", m_value.getStringValue());
    emptyElement(true);
}

bool UserSpecificDateElement::testConformity() const
{
    return !m_type.empty() && !m_value.empty();
}

UserDiscIdElement::UserDiscIdElement()
    : GenericXMLElement(L"UserDiscId")
{
}

void UserDiscIdElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    // An empty id is left out of the output, yet testConformity reports it as not conforming, so
    // an element without a value should not stay attached to the root.
    if (m_value.empty())
        return;
    beginChildOutput(handler, prefix, orEmpty(xmlns));
    pushAttribute(L"value", m_value.getStringValue());
    emptyElement(true);
}

bool UserDiscIdElement::testConformity() const
{
    return !m_value.empty();
}

DescriptionElement::DescriptionElement()
    : GenericXMLElement(L"Description")
{
}

void DescriptionElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    if (m_value.empty())
        return;
    beginChildOutput(handler, prefix, orEmpty(xmlns));
    writeTextElement(*this, handler, m_value.getStringValue());
}

bool DescriptionElement::testConformity() const
{
    // The text is optional; serialize writes nothing when it is empty.
    return true;
}

// DiscMetaParser::startDiscMeta falls back on the same two namespaces, so a change here has to be
// made there as well.
DiscMetaElement::DiscMetaElement()
    : DiscMetaElement(L"urn:schemas-merid:discMeta:ver.1.00", L"urn:schemas-merid:lib")
{
}

DiscMetaElement::DiscMetaElement(const std::wstring& xmlns, const std::wstring& xmlnsLib)
    : GenericXMLElement(L"DiscMeta", xmlns)
    , m_abbreviatedXmlns(L"dm")
    , m_xmlnsLib(xmlnsLib)
{
}

// Makes only the two children that testConformity requires. Existing ones are replaced by new
// objects, so values set on them earlier are lost from the tree.
void DiscMetaElement::createChildElements()
{
    m_kestoIdRef = std::make_shared<KestoIdRefElement>();
    m_kestoIdRef->createChildElements();
    m_initializedDate = std::make_shared<InitializedDateElement>();
    m_initializedDate->createChildElements();
}

void DiscMetaElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t*)
{
    const std::wstring ns = getXmlns();
    beginRootOutput(handler, prefix);
    if (!m_xmlnsLib.empty())
        pushAttribute(L"xmlns:lib", m_xmlnsLib);
    startElement(true);
    // Absent children are skipped, and the calls below fix the order of the elements in the
    // document.
    auto write = [&](const std::shared_ptr<GenericXMLElement>& child) {
        if (child)
            child->serialize(handler, prefix, ns.c_str());
    };
    write(m_kestoIdRef);
    write(m_initializedDate);
    write(m_mainTitle);
    for (const auto& title : m_subTitles)
        write(title);
    write(m_discKeyFrame);
    for (const auto& date : m_userSpecificDates)
        write(date);
    write(m_userDiscId);
    write(m_description);
    endElement(true);
}

bool DiscMetaElement::testConformity() const
{
    auto optional = [](const auto& child) { return !child || child->testConformity(); };
    // An empty list passes, but a null entry fails the test, although serialize would skip it.
    auto all = [](const auto& list) {
        for (const auto& entry : list)
            if (!entry || !entry->testConformity())
                return false;
        return true;
    };
    return !getXmlns().empty() && !m_xmlnsLib.empty() && m_kestoIdRef && m_kestoIdRef->testConformity() &&
           m_initializedDate && m_initializedDate->testConformity() && optional(m_mainTitle) && all(m_subTitles) &&
           optional(m_discKeyFrame) && all(m_userSpecificDates) && optional(m_userDiscId) && optional(m_description);
}

} // namespace NS_DISCMETA
} // namespace RVXML
} // namespace OSKOCORE
