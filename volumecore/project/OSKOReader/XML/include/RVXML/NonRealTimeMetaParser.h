// NonRealTimeMetaParser: reads a clip's non-real-time metadata document (M01.XML) into its
// elements. Elements are recognised by local name; unknown ones are skipped, their children still
// checked by their own names.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include <xercesc/parsers/SAX2XMLFilterImpl.hpp>

#include <RVXML/NonRealTimeMetaElement.h>
#include <RVXML/ParserFrame.h>

namespace OSKOCORE {
namespace RVXML {
namespace NS_NRTMETA {

class NonRealTimeMetaParser : public xercesc::SAX2XMLFilterImpl {
public:
    // The recognised elements, the root first.
    enum Kind : unsigned {
        kNonRealTimeMeta, kTargetMaterial, kDuration, kLtcChangeTable, kLtcChange, kCreationDate, kLastUpdate,
        kTypicalUbit, kKeyFrame, kBodyUmidBasicChangeTable, kBodyUmidBasicChange, kBodyUmidWhenChangeTable,
        kBodyUmidWhenChange, kBodyUmidWhereChangeTable, kBodyUmidWhereChange, kBodyUmidWhoChangeTable,
        kBodyUmidWhoChange, kKlvPacketTable, kKlvPacket, kVideoFormat, kVideoRecPort, kVideoFrame, kVideoLayout,
        kPullDownSetting, kAudioFormat, kAudioRecPort, kSubStream, kDevice, kLens, kElement, kCreator, kTitle,
        kAlias, kDescription, kRecordingMode, kKindCount
    };

    explicit NonRealTimeMetaParser(xercesc::SAX2XMLReader* reader);
    ~NonRealTimeMetaParser() override;

    // The root of the document; SDKException OSKO_ERROR_NRTMETADATA for every failure.
    static std::shared_ptr<NonRealTimeMetaElement> exec(std::istream& in);

    void startElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname,
                      const xercesc::Attributes& attributes) override;
    void endElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname) override;
    void characters(const XMLCh* const chars, const XMLSize_t length) override;

    // True while a recognised element other than the root is open.
    bool getChildElementFlags() const;

    void clearRoot() { m_current[kNonRealTimeMeta].reset(); }
    std::shared_ptr<NonRealTimeMetaElement> getRootElement() const;

private:
    template <typename T>
    std::shared_ptr<T> current(Kind kind) const
    {
        return std::static_pointer_cast<T>(m_current[kind]);
    }
    bool isOpen(Kind kind) const { return (m_open >> kind) & 1u; }

    void startRoot(const xercesc::Attributes& attributes);
    void startChild(Kind kind, const xercesc::Attributes& attributes);
    // Creates the element, reads its attributes, checks the required ones and attaches it.
    std::shared_ptr<GenericXMLElement> create(Kind kind, const xercesc::Attributes& attributes);
    void endRoot();

    NestingGuard m_nesting{OSKO_ERROR_NRTMETADATA};
    std::uint64_t m_open = 0;
    std::array<std::shared_ptr<GenericXMLElement>, kKindCount> m_current;
    std::wstring m_text; // character data of the open Alias or Description
    bool m_textSeen = false;
};

} // namespace NS_NRTMETA
} // namespace RVXML
} // namespace OSKOCORE
