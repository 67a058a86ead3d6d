// AliasListParser: the SAX2 events of ALIAS.XML turned into alias list elements.
#include <RVXML/AliasListParser.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <OSKOCOREAPI/xstring.h>
#include <RVXML/AttributeWalk.h>
#include <RVXML/ParserFrame.h>

namespace OSKOCORE {
namespace RVXML {
namespace NS_ALIAS {

namespace {

// Throws at the place of use, so file and line point to the check that failed. The message must be
// something a std::wstring can be built from.
#define ALIAS_FAIL(message) throw SDKException(__FILE__, __LINE__, OSKO_ERROR_ALIAS, std::wstring(message))

// The position is the table's number throughout the parser: 0 clips, 1 edit lists, 2 components.
// It indexes m_inTable and kTableDisplay and selects the case in startTable, so all of them must
// change together.
const wchar_t* const kTableNames[3] = {L"clipTable", L"editlistTable", L"componentTable"};
const wchar_t* const kTableDisplay[3] = {L"ClipTable", L"EditlistTable", L"ComponentTable"};

} // namespace

AliasListParser::AliasListParser(xercesc::SAX2XMLReader* reader)
    : SAX2XMLFilterImpl(reader)
{
}

AliasListParser::~AliasListParser() = default;

std::shared_ptr<AliasListElement> AliasListParser::exec(std::istream& in)
{
    return execDocumentParser<AliasListParser>(in, kAliasDocument, __FILE__, __LINE__);
}

void AliasListParser::startElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname,
                                   const xercesc::Attributes& attributes)
{
    // Balanced by leave() in endElement. It comes first, so an element counts before its name or
    // attributes are looked at.
    m_nesting.enter();
    const std::wstring name = localName(localname);
    if (name == L"aliasList") {
        startAliasList(attributes);
    } else if (name == L"alias") {
        startAlias(attributes);
    } else {
        int which = 0;
        while (which < 3 && name != kTableNames[which])
            ++which;
        // The loop stops at 3 when no table name matched. Unknown elements are an error and are
        // not skipped.
        if (which == 3)
            ALIAS_FAIL(L"unknown element name: " + name);
        startTable(which, attributes);
    }
    // Passed on last, so an element that was refused above does not reach the next handler.
    SAX2XMLFilterImpl::startElement(uri, localname, qname, attributes);
}

void AliasListParser::endElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname)
{
    const std::wstring name = localName(localname);
    if (name == L"aliasList") {
        endAliasList();
    } else if (name == L"alias") {
        m_inAlias = false;
    } else {
        int which = 0;
        while (which < 3 && name != kTableNames[which])
            ++which;
        if (which == 3)
            ALIAS_FAIL(L"unknown element name: " + name);
        // Leaves the table but keeps m_clipTable and its siblings, since endAliasList checks them
        // to see which tables have appeared.
        m_inTable[which] = false;
    }
    m_nesting.leave();
    SAX2XMLFilterImpl::endElement(uri, localname, qname);
}

// Starts a new root and marks the list as open; endAliasList clears the mark. Attributes other
// than xmlns and kestoIdRef are passed over here, whereas tables and aliases refuse unknown ones.
void AliasListParser::startAliasList(const xercesc::Attributes& attributes)
{
    if (m_inAliasList)
        ALIAS_FAIL(L"nested AliasList element");
    m_inAliasList = true;
    m_root = std::make_shared<AliasListElement>();
    static const std::wstring prefix = L"urn:schemas-merid:aliasList";
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
        const std::wstring qname = xercesc_x::x2w(attributes.getQName(i));
        if (qname == L"xmlns") {
            const std::wstring value = xercesc_x::x2w(attributes.getValue(i));
            // Only the beginning is compared, so urn:schemas-merid:aliasList:ver.1.00 passes and
            // so does any other version. A list without an xmlns attribute is accepted too.
            if (value.compare(0, prefix.size(), prefix) != 0)
                ALIAS_FAIL(L"unknown xmlns attribute value: " + value);
        } else if (qname == L"kestoIdRef") {
            m_root->setKestoIdRef(xercesc_x::x2w(attributes.getValue(i)));
        }
    }
}

void AliasListParser::startTable(int which, const xercesc::Attributes& attributes)
{
    const std::wstring display = kTableDisplay[which];
    if (!m_inAliasList)
        ALIAS_FAIL(display + L" element is not a child of AliasList");
    if (m_inTable[which])
        ALIAS_FAIL(L"nested " + display + L" element");
    // The two remainders give the other two tables: for which = 1 they are 2 and 0. A table may
    // therefore stand neither inside another table nor inside an alias.
    if (m_inTable[(which + 1) % 3] || m_inTable[(which + 2) % 3] || m_inAlias)
        ALIAS_FAIL(L"illegal parent of " + display + L" element");
    m_inTable[which] = true;
    if (attributes.getLength() > 0)
        ALIAS_FAIL(L"unknown attribute: " + localName(attributes.getLocalName(0)));
    // The table is shared between the root and the parser, so entries added later through the
    // parser's pointer appear in the root. A further table of the same kind takes the place of the
    // earlier one.
    switch (which) {
    case 0:
        m_clipTable = std::make_shared<ClipTableElement>();
        m_root->setClipTable(m_clipTable);
        break;
    case 1:
        m_editlistTable = std::make_shared<EditlistTableElement>();
        m_root->setEditlistTable(m_editlistTable);
        break;
    default:
        m_componentTable = std::make_shared<ComponentTableElement>();
        m_root->setComponentTable(m_componentTable);
        break;
    }
}

void AliasListParser::startAlias(const xercesc::Attributes& attributes)
{
    // Tests whether a table has appeared at all; which one receives the entry is decided at the
    // end of the method.
    if (!m_clipTable && !m_editlistTable && !m_componentTable)
        ALIAS_FAIL(L"no table element");
    if (m_inAlias)
        ALIAS_FAIL(L"nested Alias element");
    m_inAlias = true;
    m_alias = std::make_shared<AliasElement>();
    AliasElement& e = *m_alias;
    // The three id attributes fill the same field, so the element does not remember under which
    // name its id came.
    auto setId = [&](const std::wstring& v) { e.setId(v); };
    std::wstring unknown;
    // walkAttributes hands each known attribute to its setter. It returns false for a name not in
    // the list and leaves that name in unknown for the message.
    if (!walkAttributes(attributes, {{L"clipId", setId}, {L"editlistId", setId}, {L"componentId", setId},
                                     {L"umid", [&](const std::wstring& v) { e.setUmid(v); }},
                                     {L"value", [&](const std::wstring& v) { e.setValue(v); }}},
                        unknown))
        ALIAS_FAIL(L"unknown attribute: " + unknown);
    // These checks must come before the entry is added, because the table files it under its id.
    // The message says clipId for edit lists and components as well.
    if (e.emptyId())
        ALIAS_FAIL(L"no clipId in Alias");
    if (e.emptyUmid())
        ALIAS_FAIL(L"no umid in Alias");
    if (e.emptyValue())
        ALIAS_FAIL(L"no value in Alias");
    if (m_inTable[0])
        m_clipTable->push_backAlias(m_alias);
    else if (m_inTable[1])
        m_editlistTable->push_backAlias(m_alias);
    else if (m_componentTable)
        m_componentTable->push_backAlias(m_alias);
    else
        ALIAS_FAIL(L"Alias element is not a child of a table");
}

// Both tables must be present even if they are empty. A missing component table is accepted.
void AliasListParser::endAliasList()
{
    if (!m_clipTable)
        ALIAS_FAIL(L"ClipTable element non-existent");
    if (!m_editlistTable)
        ALIAS_FAIL(L"EditlistTable element non-existent");
    m_inAliasList = false;
}

} // namespace NS_ALIAS
} // namespace RVXML
} // namespace OSKOCORE
