// DISCINFO.XML: the document of one recording history entry and the last frame's LTC.
#include <NRTFileIO/DiscInfoStreamWriter.h>

#include <NRTFileIO/ElementTemplate.h>

namespace DiscInfoBindings {
namespace {

using DiscInfo::DiscInfoMetadata;

// "smpte-<rate>=00:00:00:00" of the clip's frame rate; nothing for an unknown rate.
class FtcAttribute : public Attribute<DiscInfoMetadata> {
public:
    using Attribute<DiscInfoMetadata>::Attribute;
    // Reading ignores this attribute, so fpsType is left unchanged.
    void fromXML(const XMLCh*, DiscInfoMetadata&) override {}
    void toXML(xercesc::DOMElement* element, const DiscInfoMetadata& record, std::size_t) override
    {
        // Indexed by fpsType - 1. Several types share a rate: 1 and 6 both give 25.
        static const wchar_t* const kRate[] = {L"25", L"30", L"24", L"50", L"60", L"25", L"30", L"24"};
        const int fps = record.fpsType;
        // Keeps the index within 0 to 7. Returning here leaves the attribute out of the element.
        if (fps < 1 || fps > 8)
            return;
        wchar_t text[32];
        // For fpsType 4 this gives "smpte-50=00:00:00:00", 20 characters, which fits the buffer
        // with its terminator.
        SWPRINTF(text, L"smpte-%ls=00:00:00:00", kRate[fps - 1]);
        NRTFileIOBinding::setAttributeW(element, m_name, text);
    }
};

// Written only when one of the eight bytes is not 0xFF.
class LastUbitAttribute : public AttributeHex<DiscInfoMetadata, 8, &DiscInfoMetadata::lastUbit> {
public:
    using AttributeHex<DiscInfoMetadata, 8, &DiscInfoMetadata::lastUbit>::AttributeHex;
    // One differing byte is enough to write all eight, including those that are 0xFF. If all are
    // 0xFF, the attribute is absent.
    void toXML(xercesc::DOMElement* element, const DiscInfoMetadata& record, std::size_t index) override
    {
        for (unsigned char byte : record.lastUbit) {
            if (byte != 0xFF) {
                // Qualified to reach the base version; an unqualified call would recurse.
                AttributeHex::toXML(element, record, index);
                return;
            }
        }
    }
};

// The tables are defined from the leaves up, because each array takes the addresses of objects
// declared before it. The counts passed next to the arrays are written by hand, so a new attribute
// or child needs its count raised as well.
AttributeString<DiscInfoMetadata, 6, &DiscInfoMetadata::clipId> historyClipId(L"clipId");
FtcAttribute historyFtc(L"ftc");
Attribute<DiscInfoMetadata>* const historyAttributes[] = {&historyClipId, &historyFtc};
SelfElement<DiscInfoMetadata> historySequential(L"sequential", historyAttributes, 2, nullptr, 0);
ElementBase<DiscInfoMetadata>* const historyChildren[] = {&historySequential};
SelfElement<DiscInfoMetadata> history(L"history", nullptr, 0, historyChildren, 1);

AttributeHex<DiscInfoMetadata, 22, &DiscInfoMetadata::umid> lastFrameUmid(L"umid");
AttributeHex<DiscInfoMetadata, 4, &DiscInfoMetadata::lastLtc> lastFrameLtcValue(L"lastLtc");
LastUbitAttribute lastFrameUbit(L"lastUbit");
Attribute<DiscInfoMetadata>* const lastFrameAttributes[] = {&lastFrameUmid, &lastFrameLtcValue, &lastFrameUbit};
// A second element named sequential, separate from the one under history because it carries other
// attributes.
SelfElement<DiscInfoMetadata> lastFrameSequential(L"sequential", lastFrameAttributes, 3, nullptr, 0);
ElementBase<DiscInfoMetadata>* const lastFrameChildren[] = {&lastFrameSequential};
SelfElement<DiscInfoMetadata> lastFrameLtc(L"lastFrameLtc", nullptr, 0, lastFrameChildren, 1);

ElementBase<DiscInfoMetadata>* const discinfoChildren[] = {&history, &lastFrameLtc};
RootElement<DiscInfoMetadata> discinfo(L"discinfo", nullptr, 0, discinfoChildren, 2);

} // namespace
} // namespace DiscInfoBindings

KQE_RESULT DiscInfoStreamWriterImpl::init(const DiscInfo::DiscInfoMetadata& metadata)
{
    try {
        // This must run first, as it creates the document and the root element that the binding
        // then fills. The root name given here matches the one in the discinfo binding.
        XMLImpl::init(L"urn:schemas-merid:discinfo:ver.1.10", L"discinfo");
        // The same record is handed down the whole tree, so history and lastFrameLtc are both
        // filled from this one metadata object.
        DiscInfoBindings::discinfo.toXML(getDocument(), getDocument()->getDocumentElement(), metadata, 0);
        return 0;
    } catch (const ImplException& e) {
        return e.getCode();
    }
}

KQE_RESULT DiscInfoStreamWriter::init(const DiscInfo::DiscInfoMetadata& metadata)
{
    return forward(m_impl->init(metadata));
}
