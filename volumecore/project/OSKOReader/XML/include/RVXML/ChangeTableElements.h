// Change tables of the non-real-time metadata: lists of change points, each the frame from which
// it holds, the value there and how the value develops until the next point (LTC timecode, body
// UMID and its when, where and who parts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <klvmxf/UMID.h>
#include <OSKOCOREAPI/OSKOTimecode.h>
#include <RVXML/DataTypes.h>
#include <RVXML/ElementAccessors.h>
#include <RVXML/GenericXMLElement.h>
#include <RVXML/NrtDataTypes.h>

namespace OSKOCORE {
namespace RVXML {
namespace NS_NRTMETA {

// One change point: frame count, value and status, each unset after construction.
template <typename V, typename S>
class GenericChangeElement : public GenericXMLElement {
public:
    explicit GenericChangeElement(const std::wstring& name);
    ~GenericChangeElement() override;

    // frameCount, value (when set) and status, as one empty element.
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    // Frame count and status set.
    bool testConformity() const override;

    RVXML_NATIVE_VALUE_ACCESSORS(FrameCount, IntegerType<unsigned int>, m_frameCount, unsigned int, Integer,
                                 setIntegerValue, getIntegerValue)
    RVXML_VALUE_ACCESSORS(Value, V, m_value)
    RVXML_VALUE_ACCESSORS(Status, S, m_status)

protected:
    IntegerType<unsigned int> m_frameCount;
    V m_value;
    S m_status;
};

// The change points in the order they were added; lookups presume ascending frame counts.
template <typename V, typename S>
class GenericChangeTableElement : public GenericXMLElement {
public:
    using Change = GenericChangeElement<V, S>;

    explicit GenericChangeTableElement(const std::wstring& name);
    ~GenericChangeTableElement() override;

    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    // At least one point, none empty, each conforming.
    bool testConformity() const override;

    // Indexes out of range throw XMLException "index out of range".
    virtual void push_backGenericChange(std::shared_ptr<Change> change) { m_changes.push_back(std::move(change)); }
    virtual std::shared_ptr<Change> getGenericChange(std::size_t index) const { return elementAt(m_changes, index); }
    virtual std::size_t getNumberOfGenericChange() const { return m_changes.size(); }
    virtual void clearGenericChange() { m_changes.clear(); }
    virtual void insertGenericChange(std::size_t index, std::shared_ptr<Change> change)
    {
        insertAt(m_changes, index, std::move(change));
    }
    virtual void eraseGenericChange(std::size_t index) { eraseAt(m_changes, index, index + 1); }
    virtual void eraseGenericChange(std::size_t first, std::size_t last) { eraseAt(m_changes, first, last); }
    virtual const std::vector<std::shared_ptr<Change>>& getGenericChangeArray() const { return m_changes; }

    // The first point whose frame count is not below / above the frame, unsigned; the count when
    // none. A probed point without frame count (or an empty slot) throws "integerType value is
    // not set".
    std::size_t lower_bound(std::uint32_t frame) const;
    std::size_t upper_bound(std::uint32_t frame) const;

protected:
    // The start tag, every present point and the end tag; attributes already pushed.
    void serializeChanges(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns);

    std::vector<std::shared_ptr<Change>> m_changes;
};

using LtcChangeBase = GenericChangeElement<HexBinaryType<4>, LtcChangeStatusType>;
using BodyUmidBasicChangeBase = GenericChangeElement<UmidType, BodyUmidChangeStatusType>;
using BodyUmidWhenChangeBase = GenericChangeElement<HexBinaryType<8>, BodyUmidWhenChangeStatusType>;
using BodyUmidPartChangeBase = GenericChangeElement<HexBinaryType<12>, BodyUmidChangeStatusType>;

extern template class GenericChangeElement<HexBinaryType<4>, LtcChangeStatusType>;
extern template class GenericChangeElement<UmidType, BodyUmidChangeStatusType>;
extern template class GenericChangeElement<HexBinaryType<8>, BodyUmidWhenChangeStatusType>;
extern template class GenericChangeElement<HexBinaryType<12>, BodyUmidChangeStatusType>;
extern template class GenericChangeTableElement<HexBinaryType<4>, LtcChangeStatusType>;
extern template class GenericChangeTableElement<UmidType, BodyUmidChangeStatusType>;
extern template class GenericChangeTableElement<HexBinaryType<8>, BodyUmidWhenChangeStatusType>;
extern template class GenericChangeTableElement<HexBinaryType<12>, BodyUmidChangeStatusType>;

// Byte values: 4, 8 or 12 bytes through the value's hexBinary type; the setters, then the getters.
#define RVXML_CHANGE_BYTE_SETTERS                                                                       \
    virtual void setValue(const unsigned char* bytes) { m_value.setArray(bytes); }                      \
    virtual void setValue(const std::vector<unsigned char>& bytes) { m_value.setVectorValue(bytes); }
#define RVXML_CHANGE_BYTE_GETTERS                                                                       \
    virtual std::vector<unsigned char> getValueAsVector() const { return m_value.getVectorValue(); }    \
    virtual const unsigned char* getValueAsArray() const { return m_value.getArray(); }
#define RVXML_CHANGE_BYTE_VALUE RVXML_CHANGE_BYTE_SETTERS RVXML_CHANGE_BYTE_GETTERS

// The 4 bytes of an SMPTE 331M timecode.
class LtcChangeElement : public LtcChangeBase {
public:
    using LtcChangeBase::setStatus;
    using LtcChangeBase::setValue;
    LtcChangeElement();
    // Frame count, value and status set.
    bool testConformity() const override;
    RVXML_CHANGE_BYTE_SETTERS
    virtual void setValue(const NS_TIMECODE::SMPTE331MTimecode& timecode) { m_value.setArray(timecode.bytes); }
    RVXML_CHANGE_BYTE_GETTERS
    virtual NS_TIMECODE::SMPTE331MTimecode getValueAsSMPTE331MTimecode() const
    {
        return NS_TIMECODE::SMPTE331MTimecode(m_value.getArray(), 4);
    }
    virtual void setStatus(NS_LTCCHANGE::LtcChangeStatusTypeValue status) { m_status.setData(status); }
    virtual NS_LTCCHANGE::LtcChangeStatusTypeValue getStatusValue() const { return m_status.getData(); }
};

class BodyUmidBasicChangeElement : public BodyUmidBasicChangeBase {
public:
    using BodyUmidBasicChangeBase::setStatus;
    using BodyUmidBasicChangeBase::setValue;
    BodyUmidBasicChangeElement();
    virtual void setValue(const UMID& umid) { m_value.setUmidValue(umid); }
    virtual UMID getValueAsUmid() const { return m_value.getUmidValue(); }
    virtual void setStatus(NS_BODYUMIDCHANGE::BodyUmidChangeStatusTypeValue status) { m_status.setData(status); }
    virtual NS_BODYUMIDCHANGE::BodyUmidChangeStatusTypeValue getStatusValue() const { return m_status.getData(); }
};

class BodyUmidWhenChangeElement : public BodyUmidWhenChangeBase {
public:
    using BodyUmidWhenChangeBase::setStatus;
    using BodyUmidWhenChangeBase::setValue;
    BodyUmidWhenChangeElement();
    RVXML_CHANGE_BYTE_VALUE
    virtual void setStatus(NS_BODYUMIDWHENCHANGE::BodyUmidWhenChangeStatusTypeValue status)
    {
        m_status.setData(status);
    }
    virtual NS_BODYUMIDWHENCHANGE::BodyUmidWhenChangeStatusTypeValue getStatusValue() const
    {
        return m_status.getData();
    }
};

// The where and who parts: two classes over the same change point.
class BodyUmidPartChangeElement : public BodyUmidPartChangeBase {
public:
    using BodyUmidPartChangeBase::setStatus;
    using BodyUmidPartChangeBase::setValue;
    explicit BodyUmidPartChangeElement(const std::wstring& name);
    ~BodyUmidPartChangeElement() override = 0;
    RVXML_CHANGE_BYTE_VALUE
    virtual void setStatus(NS_BODYUMIDCHANGE::BodyUmidChangeStatusTypeValue status) { m_status.setData(status); }
    virtual NS_BODYUMIDCHANGE::BodyUmidChangeStatusTypeValue getStatusValue() const { return m_status.getData(); }
};

class BodyUmidWhereChangeElement : public BodyUmidPartChangeElement {
public:
    BodyUmidWhereChangeElement();
};

class BodyUmidWhoChangeElement : public BodyUmidPartChangeElement {
public:
    BodyUmidWhoChangeElement();
};

#undef RVXML_CHANGE_BYTE_VALUE
#undef RVXML_CHANGE_BYTE_SETTERS
#undef RVXML_CHANGE_BYTE_GETTERS

// Typed list operations over the template's: a slot holding another class reads as empty.
#define RVXML_CHANGE_LIST(Name, Element)                                                                   \
    virtual void push_back##Name(std::shared_ptr<Element> change) { push_backGenericChange(std::move(change)); } \
    virtual std::shared_ptr<Element> get##Name(std::size_t index) const                                  \
    {                                                                                                     \
        return std::dynamic_pointer_cast<Element>(getGenericChange(index));                               \
    }                                                                                                     \
    virtual std::size_t getNumberOf##Name() const { return getNumberOfGenericChange(); }                 \
    virtual void clear##Name() { clearGenericChange(); }

#define RVXML_CHANGE_LIST_EDIT(Name, Element)                                                              \
    virtual void insert##Name(std::size_t index, std::shared_ptr<Element> change)                          \
    {                                                                                                     \
        insertGenericChange(index, std::move(change));                                                    \
    }                                                                                                     \
    virtual void erase##Name(std::size_t index) { eraseGenericChange(index); }                             \
    virtual void erase##Name(std::size_t first, std::size_t last) { eraseGenericChange(first, last); }

class LtcChangeTableElement : public GenericChangeTableElement<HexBinaryType<4>, LtcChangeStatusType> {
public:
    LtcChangeTableElement();
    // tcFps, halfStep when set, then every LtcChange point.
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    // Also requires tcFps.
    bool testConformity() const override;

    RVXML_NATIVE_VALUE_ACCESSORS(TcFps, IntegerType<unsigned char>, m_tcFps, unsigned char, Integer, setIntegerValue,
                                 getIntegerValue)
    RVXML_NATIVE_VALUE_ACCESSORS(HalfStep, BooleanType, m_halfStep, bool, Bool, setBooleanValue, getBooleanValue)
    RVXML_CHANGE_LIST(LtcChange, LtcChangeElement)
    RVXML_CHANGE_LIST_EDIT(LtcChange, LtcChangeElement)

private:
    IntegerType<unsigned char> m_tcFps;
    BooleanType m_halfStep;
};

class BodyUmidWhenChangeTableElement : public GenericChangeTableElement<HexBinaryType<8>, BodyUmidWhenChangeStatusType> {
public:
    BodyUmidWhenChangeTableElement();
    RVXML_CHANGE_LIST(BodyUmidWhenChange, BodyUmidWhenChangeElement)
    RVXML_CHANGE_LIST_EDIT(BodyUmidWhenChange, BodyUmidWhenChangeElement)
};

class BodyUmidBasicChangeTableElement : public GenericChangeTableElement<UmidType, BodyUmidChangeStatusType> {
public:
    BodyUmidBasicChangeTableElement();
    RVXML_CHANGE_LIST(BodyUmidBasicChange, BodyUmidBasicChangeElement)
};

class BodyUmidWhereChangeTableElement : public GenericChangeTableElement<HexBinaryType<12>, BodyUmidChangeStatusType> {
public:
    BodyUmidWhereChangeTableElement();
    RVXML_CHANGE_LIST(BodyUmidWhereChange, BodyUmidWhereChangeElement)
};

class BodyUmidWhoChangeTableElement : public GenericChangeTableElement<HexBinaryType<12>, BodyUmidChangeStatusType> {
public:
    BodyUmidWhoChangeTableElement();
    RVXML_CHANGE_LIST(BodyUmidWhoChange, BodyUmidWhoChangeElement)
};

#undef RVXML_CHANGE_LIST
#undef RVXML_CHANGE_LIST_EDIT

} // namespace NS_NRTMETA
} // namespace RVXML
} // namespace OSKOCORE
