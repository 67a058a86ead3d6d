// DiscMetaParser: reads DISCMETA.XML into the disc meta elements.
#pragma once

#include <istream>
#include <memory>
#include <string>

#include <xercesc/parsers/SAX2XMLFilterImpl.hpp>

#include <RVXML/DiscMetaElements.h>
#include <RVXML/ParserFrame.h>

namespace OSKOCORE {
namespace RVXML {
namespace NS_DISCMETA {

class DiscMetaParser : public xercesc::SAX2XMLFilterImpl {
public:
    explicit DiscMetaParser(xercesc::SAX2XMLReader* reader);
    ~DiscMetaParser() override;

    // The root of the document; SDKException OSKO_ERROR_DISC_CORRUPTED for every failure.
    static std::shared_ptr<DiscMetaElement> exec(std::istream& in);

    void characters(const XMLCh* const chars, const XMLSize_t length) override;
    void endElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname) override;
    void startElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname,
                      const xercesc::Attributes& attributes) override;

    void clearRoot() { m_root.reset(); }
    std::shared_ptr<DiscMetaElement> getRootElement() const { return m_root; }

    // Element kinds in the order of their flags.
    enum Kind {
        kDiscMeta, kKestoIdRef, kInitializedDate, kMainTitle, kSubTitle, kAlias, kDiscKeyFrame,
        kUserSpecificDate, kUserDiscId, kDescription, kKindCount
    };

private:
    // qname: the root's qualified name.
    void startDiscMeta(const std::wstring& qname, const xercesc::Attributes& attributes);
    void startAlias(const xercesc::Attributes& attributes);
    void startChild(Kind kind, const xercesc::Attributes& attributes);
    void endDiscMeta();

    NestingGuard m_nesting{OSKO_ERROR_DISCMETA};
    bool m_inside[kKindCount] = {};
    std::shared_ptr<DiscMetaElement> m_root;
    std::shared_ptr<KestoIdRefElement> m_kestoIdRef;
    std::shared_ptr<InitializedDateElement> m_initializedDate;
    std::shared_ptr<MainTitleElement> m_mainTitle;
    std::shared_ptr<SubTitleElement> m_subTitle;
    std::shared_ptr<AliasElement> m_alias;
    std::shared_ptr<DescriptionElement> m_description;
    // Character data of the open Alias or Description, joined; stored at its end tag.
    std::wstring m_text;
    bool m_textSeen = false;
};

} // namespace NS_DISCMETA
} // namespace RVXML
} // namespace OSKOCORE
