// The KLV packet table of the non-real-time metadata: packets recorded with the clip, each with
// the frame from which it applies, its key, its length and value bytes and a status.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <RVXML/DataTypes.h>
#include <RVXML/ElementAccessors.h>
#include <RVXML/GenericXMLElement.h>
#include <RVXML/NRTAccessors.h>
#include <RVXML/NrtDataTypes.h>

namespace OSKOCORE {
namespace RVXML {
namespace NS_NRTMETA {

class KlvPacketElement : public GenericXMLElement {
public:
    KlvPacketElement();

    // key (when set), frameCount, lengthValue (when there are bytes), status.
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    // Frame count and status set.
    bool testConformity() const override;

    virtual bool emptyKey() const { return m_key.empty(); }
    virtual void clearKey() { m_key.clear(); }
    virtual void setKey(const HexBinaryType<16>& key) { m_key = key; }
    virtual void setKey(const std::wstring& text) { m_key.setStringValue(text); }
    virtual void setKey(const unsigned char* bytes) { m_key.setArray(bytes); }
    virtual void setKey(const std::vector<unsigned char>& bytes) { m_key.setVectorValue(bytes); }
    virtual const HexBinaryType<16>& getKey() const { return m_key; }
    virtual std::wstring getKeyAsString() const { return m_key.getStringValue(); }
    virtual std::vector<unsigned char> getKeyAsVector() const { return m_key.getVectorValue(); }
    virtual const unsigned char* getKeyAsArray() const { return m_key.getArray(); }

    RVXML_NATIVE_VALUE_ACCESSORS(FrameCount, IntegerType<unsigned int>, m_frameCount, unsigned int, Integer,
                                 setIntegerValue, getIntegerValue)

    virtual bool emptyLengthValue() const { return m_lengthValue.empty(); }
    virtual void clearLengthValue() { m_lengthValue.clear(); }
    virtual void setLengthValue(const std::vector<unsigned char>& bytes) { m_lengthValue = bytes; }
    virtual void setLengthValue(const unsigned char* data, unsigned long size);
    // Hex digits, an odd first one alone; any other character reads as 0. Never throws.
    virtual void setLengthValue(const std::wstring& text);
    virtual const std::vector<unsigned char>& getLengthValue() const { return m_lengthValue; }
    virtual std::wstring getLengthValueAsString() const; // two uppercase digits a byte
    virtual const std::vector<unsigned char>& getLengthValueAsVector() const { return m_lengthValue; }

    NRT_ENUM_ACCESSORS(Status, KlvPacketStatusType, NS_KLVPACKET::KlvPacketStatusTypeValue, m_status)

private:
    HexBinaryType<16> m_key;
    IntegerType<unsigned int> m_frameCount;
    std::vector<unsigned char> m_lengthValue;
    KlvPacketStatusType m_status;
};

// The packets in the order stored; lookups presume non-decreasing frame counts.
class KlvPacketTableElement : public GenericXMLElement {
public:
    KlvPacketTableElement();

    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    // At least one packet, none empty, each conforming.
    bool testConformity() const override;

    // Indexes out of range throw XMLException "index out of range".
    virtual void push_backKlvPacket(std::shared_ptr<KlvPacketElement> packet) { m_packets.push_back(std::move(packet)); }
    virtual std::shared_ptr<KlvPacketElement> getKlvPacket(unsigned long index) const
    {
        return elementAt(m_packets, index);
    }
    virtual unsigned long getNumberOfKlvPacket() const { return m_packets.size(); }
    virtual void clearKlvPacket() { m_packets.clear(); }
    virtual void insertKlvPacket(unsigned long index, std::shared_ptr<KlvPacketElement> packet)
    {
        insertAt(m_packets, index, std::move(packet));
    }
    virtual void eraseKlvPacket(unsigned long index) { eraseAt(m_packets, index, std::uint64_t(index) + 1); }
    virtual void eraseKlvPacket(unsigned long first, unsigned long last) { eraseAt(m_packets, first, last); }
    virtual const std::vector<std::shared_ptr<KlvPacketElement>>& getKlvPacketArray() const { return m_packets; }

    // The first packet whose frame count is not below / above the frame, unsigned; the count when
    // none. A probed packet without frame count (or an empty slot) throws "integerType value is
    // not set".
    std::uint64_t lower_bound(unsigned int frame) const;
    std::uint64_t upper_bound(unsigned int frame) const;

private:
    std::vector<std::shared_ptr<KlvPacketElement>> m_packets;
};

} // namespace NS_NRTMETA
} // namespace RVXML
} // namespace OSKOCORE
