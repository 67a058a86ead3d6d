// AliasListParser: reads ALIAS.XML into the alias list elements.
#pragma once

#include <istream>
#include <memory>

#include <xercesc/parsers/SAX2XMLFilterImpl.hpp>

#include <RVXML/AliasListElements.h>
#include <RVXML/ParserFrame.h>

namespace OSKOCORE {
namespace RVXML {
namespace NS_ALIAS {

// Builds the alias list from SAX2 events, with exec() as the entry point that takes a stream and
// returns the root. SAX2 reports each tag in a separate call and keeps no tree, so the position in
// the document and the elements under construction live in members between startElement() and
// endElement(). A parser object therefore serves one document at a time.
class AliasListParser : public xercesc::SAX2XMLFilterImpl {
public:
    explicit AliasListParser(xercesc::SAX2XMLReader* reader);
    ~AliasListParser() override;

    // The root of the document; SDKException OSKO_ERROR_DISC_CORRUPTED for every failure.
    static std::shared_ptr<AliasListElement> exec(std::istream& in);

    void startElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname,
                      const xercesc::Attributes& attributes) override;
    void endElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname) override;

    // Drops the parser's own reference only; a root already handed out by getRootElement() lives
    // on.
    void clearRoot() { m_root.reset(); }
    std::shared_ptr<AliasListElement> getRootElement() const { return m_root; }

private:
    void startAliasList(const xercesc::Attributes& attributes);
    // which: 0 clip, 1 edit list, 2 component table.
    void startTable(int which, const xercesc::Attributes& attributes);
    void startAlias(const xercesc::Attributes& attributes);
    void endAliasList();

    NestingGuard m_nesting{OSKO_ERROR_ALIAS};
    bool m_inAliasList = false;
    // Indexed by the same numbers as the which argument of startTable().
    bool m_inTable[3] = {false, false, false};
    bool m_inAlias = false;
    std::shared_ptr<AliasListElement> m_root;
    std::shared_ptr<ClipTableElement> m_clipTable;
    std::shared_ptr<EditlistTableElement> m_editlistTable;
    std::shared_ptr<ComponentTableElement> m_componentTable;
    std::shared_ptr<AliasElement> m_alias;
};

} // namespace NS_ALIAS
} // namespace RVXML
} // namespace OSKOCORE
