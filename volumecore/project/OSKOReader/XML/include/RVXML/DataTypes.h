// Value types of the read-only view's XML attributes: each parses the text read from a file,
// formats the text written back and knows whether it holds a value. Failures are XMLException.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <klvmxf/UMID.h>
#include <OSKOCOREAPI/OSKOTimeStamp.h>
#include <RVXML/XMLException.h>

namespace OSKOCORE {
namespace RVXML {

class GenericDataTypeInterface {
public:
    virtual ~GenericDataTypeInterface();
    virtual std::wstring getStringValue() const = 0;
    virtual void setStringValue(const std::wstring& text) = 0;
    virtual bool empty() const = 0;
    virtual void clear() = 0;
};

template <typename T>
class GenericDataType : public GenericDataTypeInterface {
};

template <typename T>
class GenericValueDataType : public GenericDataType<T> {
public:
    GenericValueDataType() = default;
    explicit GenericValueDataType(const T& value)
        : m_value(value)
        , m_set(true)
    {
    }
    bool empty() const override { return !m_set; }
    void clear() override { m_set = false; }

protected:
    T m_value{};
    bool m_set = false;
};

// Any text, the empty one included.
class StringType : public GenericValueDataType<std::wstring> {
public:
    std::wstring getStringValue() const override;
    void setStringValue(const std::wstring& text) override;
    void clear() override;
};

// A canonical material id: C, E or P and four digits not all 0.
class IdType : public StringType {
public:
    void setStringValue(const std::wstring& text) override;
};

// Characters up to 127 only.
class UsAsciiType : public StringType {
public:
    void setStringValue(const std::wstring& text) override;
};

// A basic UMID (32 bytes); a new value holds a fresh UMID of material type 15 but is unset.
class UmidType : public GenericValueDataType<UMID> {
public:
    UmidType();
    std::wstring getStringValue() const override; // 64 uppercase digits
    // 64 digits (the first 20 dropped) or the 44-digit restricted form.
    void setStringValue(const std::wstring& text) override;
    void clear() override;
    virtual std::wstring getRestrictedStringValue() const; // bytes 10 to 31
    // Exactly 44 characters give bytes 10 to 31; bytes 0 to 9 stay.
    virtual void setRestrictedStringValue(const std::wstring& text);
    virtual UMID getUmidValue() const;
    virtual void setUmidValue(const UMID& umid);
};

// A date-time with a mandatory zone; the fraction is read to milliseconds and never written.
class DateTimeType : public GenericValueDataType<_OSKO_TIMESTAMP> {
public:
    std::wstring getStringValue() const override;
    // A failed parse leaves the value unset.
    void setStringValue(const std::wstring& text) override;
    virtual _OSKO_TIMESTAMP getTimeStampValue() const;
    virtual void setTimeStampValue(const _OSKO_TIMESTAMP& timestamp);
    static std::wstring format(const _OSKO_TIMESTAMP& timestamp, bool withMilliseconds);
    // The stored time stamp itself; unset throws as getTimeStampValue does.
    const _OSKO_TIMESTAMP& getTimeStampReference() const;
};

class BooleanType : public GenericValueDataType<bool> {
public:
    std::wstring getStringValue() const override;
    void setStringValue(const std::wstring& text) override;
    virtual bool getBooleanValue() const;
    virtual void setBooleanValue(bool value);
};

// Read as a signed 64-bit decimal the way a wide stream extracts it (leading blanks, sign,
// trailing text ignored, no digits give 0). A number T cannot hold (beyond 64 bits, negative for
// an unsigned T, above T's largest) is refused with "integerType out of range: " and the quoted
// text, the value left as it was; nothing is wrapped.
template <typename T>
class IntegerType : public GenericValueDataType<T> {
public:
    IntegerType() = default;
    explicit IntegerType(T value)
        : GenericValueDataType<T>(value)
    {
    }
    std::wstring getStringValue() const override;
    void setStringValue(const std::wstring& text) override;
    // setStringValue for a text that is a number and nothing more (blanks around it aside): "5x",
    // "x5", "1e3" and "0x10" are refused.
    void setWholeStringValue(const std::wstring& text);
    virtual T getIntegerValue() const;
    virtual void setIntegerValue(T value);
};

extern template class IntegerType<unsigned char>;
extern template class IntegerType<unsigned short>;
extern template class IntegerType<unsigned int>;
extern template class IntegerType<long long>;

// N bytes written as 2N hexadecimal digits.
template <std::size_t N>
class HexBinaryType : public GenericDataTypeInterface {
public:
    std::wstring getStringValue() const override;
    // Odd length gets a trailing 0; digits beyond 2N are ignored, missing ones give zero bytes; a
    // rejected character keeps the previous value.
    void setStringValue(const std::wstring& text) override;
    bool empty() const override { return !m_set; }
    void clear() override
    {
        m_bytes.fill(0);
        m_set = false;
    }
    virtual std::vector<unsigned char> getVectorValue() const;
    virtual void setVectorValue(const std::vector<unsigned char>& bytes);
    virtual const unsigned char* getArray() const;
    virtual void setArray(const unsigned char* bytes);
    virtual std::size_t getSize() const { return N; }

private:
    std::array<unsigned char, N> m_bytes{};
    bool m_set = false;
};

extern template class HexBinaryType<4>;
extern template class HexBinaryType<8>;
extern template class HexBinaryType<12>;
extern template class HexBinaryType<16>;

} // namespace RVXML
} // namespace OSKOCORE
