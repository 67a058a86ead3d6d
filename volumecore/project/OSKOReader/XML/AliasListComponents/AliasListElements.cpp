// Alias list elements: serialisation, conformity and the tables' id order.
#include <RVXML/AliasListElements.h>

#include <algorithm>

namespace OSKOCORE {
namespace RVXML {
namespace NS_ALIAS {

AliasElement::AliasElement()
    : GenericXMLElement(L"alias")
{
}

void AliasElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    const std::wstring id = m_id.getStringValue();
    const wchar_t* name = id[0] == L'C' ? L"clipId" : id[0] == L'P' ? L"componentId" : L"editlistId";
    pushAttribute(name, id);
    pushAttribute(L"umid", m_umid.getStringValue());
    pushAttribute(L"value", m_value.getStringValue());
    emptyElement(true);
}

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
    if (m_ids.empty()) {
        emptyElement(true);
        return;
    }
    startElement(true);
    for (const std::wstring& id : m_ids) {
        auto it = m_aliases.find(id);
        if (it != m_aliases.end() && it->second)
            it->second->serialize(handler, prefix, getXmlns().c_str());
    }
    endElement(true);
}

bool GenericTableElement::testConformity() const
{
    return std::all_of(m_aliases.begin(), m_aliases.end(),
                       [](const auto& entry) { return entry.second && entry.second->testConformity(); });
}

void GenericTableElement::clearAliases()
{
    m_aliases.clear();
    m_ids.clear();
}

void GenericTableElement::push_backAlias(std::shared_ptr<AliasElement> entry)
{
    if (!entry)
        RVXML_THROW(std::string("invalid parameter: null alias"));
    const std::wstring id = entry->getId().getStringValue();
    eraseAlias(id);
    m_aliases[id] = std::move(entry);
    m_ids.push_back(id);
}

void GenericTableElement::eraseAlias(std::shared_ptr<AliasElement> entry)
{
    if (entry)
        eraseAlias(entry->getId().getStringValue());
}

void GenericTableElement::eraseAlias(const std::wstring& id)
{
    if (m_aliases.erase(id) == 0)
        return;
    auto it = std::find(m_ids.begin(), m_ids.end(), id);
    if (it != m_ids.end())
        m_ids.erase(it);
}

std::shared_ptr<AliasElement> GenericTableElement::getAlias(const std::wstring& id) const
{
    auto it = m_aliases.find(id);
    return it == m_aliases.end() ? nullptr : it->second;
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

void AliasListElement::createChildElements()
{
    m_clipTable = std::make_shared<ClipTableElement>();
    m_editlistTable = std::make_shared<EditlistTableElement>();
    m_clipTable->createChildElements();
    m_editlistTable->createChildElements();
}

void AliasListElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t*)
{
    const std::wstring ns = getXmlns();
    beginRootOutput(handler, prefix);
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

bool AliasListElement::testConformity() const
{
    return !getXmlns().empty() && !m_kestoIdRef.empty() && m_clipTable && m_clipTable->testConformity() &&
           m_editlistTable && m_editlistTable->testConformity();
}

} // namespace NS_ALIAS
} // namespace RVXML
} // namespace OSKOCORE
