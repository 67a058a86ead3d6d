// The KLV packet table of the non-real-time metadata.
#include <RVXML/KlvPacketElements.h>

#include <algorithm>

#include "FrameLookup.h"

namespace OSKOCORE {
namespace RVXML {
namespace NS_NRTMETA {

namespace {

// Accepts both letter cases, so 'b' and 'B' both give 1 + 10 = 11. A character that is no hex
// digit counts as 0 instead of failing, which means setLengthValue never reports malformed text.
unsigned char lengthValueNibble(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return static_cast<unsigned char>(c - L'0');
    if (c >= L'A' && c <= L'F')
        return static_cast<unsigned char>(c - L'A' + 10);
    if (c >= L'a' && c <= L'f')
        return static_cast<unsigned char>(c - L'a' + 10);
    return 0;
}

} // namespace

KlvPacketElement::KlvPacketElement()
    : GenericXMLElement(L"KlvPacket")
{
}

// Key and length value appear only when they hold something; frame count and status are pushed
// regardless.
void KlvPacketElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    if (!m_key.empty())
        pushAttribute(L"key", m_key.getStringValue());
    pushAttribute(L"frameCount", m_frameCount.getStringValue());
    if (!m_lengthValue.empty())
        pushAttribute(L"lengthValue", getLengthValueAsString());
    pushAttribute(L"status", m_status.getStringValue());
    emptyElement(true);
}

// A missing key does not fail here. generateKlvMetadataTable makes its own check and throws when a
// start, spot or over packet has none.
bool KlvPacketElement::testConformity() const
{
    return !m_frameCount.empty() && !m_status.empty();
}

// A null pointer or a size of 0 clears the value, which also drops the attribute from the output.
// Otherwise the bytes are copied, so the caller keeps its buffer.
void KlvPacketElement::setLengthValue(const unsigned char* data, unsigned long size)
{
    if (!data || size == 0) {
        m_lengthValue.clear();
        return;
    }
    m_lengthValue.assign(data, data + size);
}

// Text with an odd number of digits is read as if it had a leading zero: "ABC" gives the two bytes
// 0A and BC. Empty text leaves the value empty.
void KlvPacketElement::setLengthValue(const std::wstring& text)
{
    std::vector<unsigned char> bytes;
    bytes.reserve((text.size() + 1) / 2);
    std::size_t pos = 0;
    if (text.size() % 2) {
        bytes.push_back(lengthValueNibble(text[0]));
        pos = 1;
    }
    // An even number of characters remains from pos on, so pos + 1 stays inside the text.
    for (; pos < text.size(); pos += 2)
        bytes.push_back(static_cast<unsigned char>(lengthValueNibble(text[pos]) << 4 | lengthValueNibble(text[pos + 1])));
    // The member changes only after the whole text is converted, so a failed allocation above
    // leaves the old value in place.
    m_lengthValue.swap(bytes);
}

// Writes two uppercase digits for each byte, so a value set from "abc" reads back as "0ABC".
std::wstring KlvPacketElement::getLengthValueAsString() const
{
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring text;
    text.reserve(m_lengthValue.size() * 2);
    for (unsigned char byte : m_lengthValue) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

KlvPacketTableElement::KlvPacketTableElement()
    : GenericXMLElement(L"KlvPacketTable")
{
}

void KlvPacketTableElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    startElement(true);
    for (const auto& packet : m_packets)
        if (packet)
            packet->serialize(handler, prefix, xmlns);
    endElement(true);
}

bool KlvPacketTableElement::testConformity() const
{
    // Without this test an empty table would pass, as std::all_of is true for no elements.
    if (m_packets.empty())
        return false;
    return std::all_of(m_packets.begin(), m_packets.end(), [](const std::shared_ptr<KlvPacketElement>& packet) {
        return packet && packet->testConformity();
    });
}

// Gives a packet index, equal to the number of packets when none lies at or after the frame. The
// packets must already be in ascending frame order.
std::uint64_t KlvPacketTableElement::lower_bound(unsigned int frame) const
{
    return frameLowerBound(m_packets, frame);
}

// Steps past all packets at the frame itself: for packets at 10, 10 and 40, frame 10 gives 2,
// where lower_bound gives 0.
std::uint64_t KlvPacketTableElement::upper_bound(unsigned int frame) const
{
    return frameUpperBound(m_packets, frame);
}

} // namespace NS_NRTMETA
} // namespace RVXML
} // namespace OSKOCORE
