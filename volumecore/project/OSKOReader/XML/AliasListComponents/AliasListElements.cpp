// Alias list elements: serialisation, conformity and the tables' id order.
#include <RVXML/AliasListElements.h>


namespace OSKOCORE {
namespace RVXML {
namespace NS_ALIAS {

// One type serves clips, edit lists and components. The id sits in a single field, and the kind is
// not stored but read from the id's first letter on output.
AliasElement::AliasElement()
    : GenericXMLElement(L"alias")
{
}

void AliasElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    const std::wstring id = m_id.getStringValue();
    // C0001 gives clipId, P0001 gives componentId, and everything else becomes editlistId. An
    // empty id also ends there, as index 0 of an empty string yields the null character.
    const wchar_t* name = id[0] == L'C' ? L"clipId" : id[0] == L'P' ? L"componentId" : L"editlistId";
    pushAttribute(name, id);
    pushAttribute(L"umid", m_umid.getStringValue());
    pushAttribute(L"value", m_value.getStringValue());
    emptyElement(true);
}

// Only presence is tested. The form of the id is left to the callers.
bool AliasElement::testConformity() const
{
    return !m_id.empty() && !m_umid.empty() && !m_value.empty();
}

GenericTableElement::GenericTableElement(const std::wstring& name)
    : GenericXMLElement(name)
{
}

GenericTableElement::~GenericTableElement() = default;

void GenericTableElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    // A table without entries is written as one empty element, with no separate end tag.
    if (m_aliases.size() == 0) {
        emptyElement(true);
        return;
    }
    startElement(true);
    m_aliases.forEachInOrder([&](const std::shared_ptr<AliasElement>& entry) {
        // A null entry is passed over here but makes testConformity() false. Entries receive the
        // table's own namespace, not the one passed in.
        if (entry)
            entry->serialize(handler, prefix, getXmlns().c_str());
    });
    endElement(true);
}

bool GenericTableElement::testConformity() const
{
    return m_aliases.allOf([](const std::shared_ptr<AliasElement>& entry) { return entry && entry->testConformity(); });
}

void GenericTableElement::push_backAlias(std::shared_ptr<AliasElement> entry)
{
    if (!entry)
        RVXML_THROW(std::string("invalid parameter: null alias"));
    // Read before the entry is moved away. Within a single call the order of the arguments is
    // unspecified, and the pointer might already be empty. The id becomes the key, so it must be
    // set before the entry is added.
    const std::wstring id = entry->getId().getStringValue();
    m_aliases.push_back(id, std::move(entry));
}

// Removes by id and not by identity: another element with the same id removes the stored one too.
// Null is ignored.
void GenericTableElement::eraseAlias(std::shared_ptr<AliasElement> entry)
{
    if (entry)
        eraseAlias(entry->getId().getStringValue());
}

void GenericTableElement::eraseAlias(const std::wstring& id)
{
    m_aliases.erase(id);
}

ClipTableElement::ClipTableElement()
    : GenericTableElement(L"clipTable")
{
}

EditlistTableElement::EditlistTableElement()
    : GenericTableElement(L"editlistTable")
{
}

ComponentTableElement::ComponentTableElement()
    : GenericTableElement(L"componentTable")
{
}

AliasListElement::AliasListElement()
    : GenericXMLElement(L"aliasList", L"urn:schemas-merid:aliasList:ver.1.00")
    , m_abbreviatedXmlns(L"al")
{
}

// Makes the two required tables and replaces any that exist. The optional component table is
// neither created nor touched.
void AliasListElement::createChildElements()
{
    m_clipTable = std::make_shared<ClipTableElement>();
    m_editlistTable = std::make_shared<EditlistTableElement>();
    m_clipTable->createChildElements();
    m_editlistTable->createChildElements();
}

void AliasListElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t*)
{
    // Held in a local so that the pointer given to the three tables stays valid throughout.
    const std::wstring ns = getXmlns();
    beginRootOutput(handler, prefix);
    // Has to precede startElement, which writes the tag together with the attributes gathered so
    // far.
    pushAttribute(L"kestoIdRef", m_kestoIdRef.getStringValue());
    startElement(true);
    if (m_clipTable)
        m_clipTable->serialize(handler, prefix, ns.c_str());
    if (m_editlistTable)
        m_editlistTable->serialize(handler, prefix, ns.c_str());
    if (m_componentTable)
        m_componentTable->serialize(handler, prefix, ns.c_str());
    endElement(true);
}

// The component table is optional and does not influence the result. The same two tables are
// demanded by the parser at the end of the list.
bool AliasListElement::testConformity() const
{
    return !getXmlns().empty() && !m_kestoIdRef.empty() && m_clipTable && m_clipTable->testConformity() &&
           m_editlistTable && m_editlistTable->testConformity();
}

} // namespace NS_ALIAS
} // namespace RVXML
} // namespace OSKOCORE
