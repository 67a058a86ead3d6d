// MediaProfileParser: reads MEDIAPRO.XML into the media profile elements.
#pragma once

#include <istream>
#include <memory>

#include <xercesc/parsers/SAX2XMLFilterImpl.hpp>

#include <RVXML/MediaProfileElements.h>
#include <RVXML/ParserFrame.h>

namespace OSKOCORE {
namespace RVXML {
namespace NS_MEDIAPRO {

class MediaProfileParser : public xercesc::SAX2XMLFilterImpl {
public:
    explicit MediaProfileParser(xercesc::SAX2XMLReader* reader);
    ~MediaProfileParser() override;

    // The root of the document; SDKException OSKO_ERROR_MEDIAPROFILE for every failure. A
    // Metadata element is "Not Implemented".
    static std::shared_ptr<MediaProfileElement> exec(std::istream& in);

    void characters(const XMLCh* const chars, const XMLSize_t length) override;
    void endElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname) override;
    void startElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname,
                      const xercesc::Attributes& attributes) override;

    void clearRoot() { m_root.reset(); }
    std::shared_ptr<MediaProfileElement> getRootElement() const { return m_root; }

    enum Kind {
        kMediaProfile, kProperties, kSystem, kAttached, kMetadata, kContents, kMaterial, kComponent, kProxy,
        kRelevantInfo, kKindCount
    };

private:
    void startMediaProfileElement(const xercesc::Attributes& attributes);
    // Placement tests and the open flag of a non-root element.
    void enter(Kind kind);
    void startChildElement(Kind kind, const xercesc::Attributes& attributes);
    void endElementOf(Kind kind);
    // Exactly these elements are open.
    bool isOpenSet(std::initializer_list<Kind> kinds) const;

    NestingGuard m_nesting{OSKO_ERROR_MEDIAPROFILE};
    bool m_open[kKindCount] = {};
    bool m_propertiesSeen = false;
    bool m_systemSeen = false;
    std::shared_ptr<MediaProfileElement> m_root;
    std::shared_ptr<PropertiesElement> m_properties;
    std::shared_ptr<ContentsElement> m_contents;
    std::shared_ptr<MaterialElement> m_material;
};

} // namespace NS_MEDIAPRO
} // namespace RVXML
} // namespace OSKOCORE
