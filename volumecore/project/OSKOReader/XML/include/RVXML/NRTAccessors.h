// Accessor families of the non-real-time metadata elements, each in its fixed operation order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <OSKOCOREAPI/OSKOTimeStamp.h>
#include <RVXML/DataTypes.h>
#include <RVXML/ElementAccessors.h>

// empty, clear, set(value object), set(text), set(number), get, getAsString, getAsInteger.
#define NRT_INTEGER_ACCESSORS(Name, T, member) \
    RVXML_NATIVE_VALUE_ACCESSORS(Name, ::OSKOCORE::RVXML::IntegerType<T>, member, T, Integer, setIntegerValue, getIntegerValue)

// empty, clear, set(value object), set(text), set(raw value, unchecked), get, getAsString, getValue.
#define NRT_ENUM_ACCESSORS(Name, Type, Raw, member)                                   \
    virtual bool empty##Name() const { return member.empty(); }                        \
    virtual void clear##Name() { member.clear(); }                                     \
    virtual void set##Name(const Type& value) { member = value; }                      \
    virtual void set##Name(const std::wstring& text) { member.setStringValue(text); }  \
    virtual void set##Name(Raw value) { member.setData(value); }                       \
    virtual const Type& get##Name() const { return member; }                           \
    virtual std::wstring get##Name##AsString() const { return member.getCString(); }   \
    virtual Raw get##Name##Value() const { return member.getData(); }

// empty, clear, set(value object), set(text), set(time stamp), get, getAsString, getAsTimeStamp (a
// copy of the time stamp).
#define NRT_DATETIME_ACCESSORS(Name, member)                                                                \
    RVXML_NATIVE_VALUE_ACCESSORS_AS(Name, ::OSKOCORE::RVXML::DateTimeType, member, const _OSKO_TIMESTAMP&, \
                                    _OSKO_TIMESTAMP, TimeStamp, setTimeStampValue, getTimeStampValue)

// The same, getAsTimeStamp giving the stored time stamp by reference.
#define NRT_DATETIME_REF_ACCESSORS(Name, member)                                                            \
    RVXML_NATIVE_VALUE_ACCESSORS_AS(Name, ::OSKOCORE::RVXML::DateTimeType, member, const _OSKO_TIMESTAMP&, \
                                    const _OSKO_TIMESTAMP&, TimeStamp, setTimeStampValue, getTimeStampReference)

// empty, clear, set(value object), set(text), set(bytes), set(vector), get, getAsString,
// getAsVector, getAsArray.
#define NRT_HEX_ACCESSORS(Name, N, member)                                                                 \
    virtual bool empty##Name() const { return member.empty(); }                                             \
    virtual void clear##Name() { member.clear(); }                                                          \
    virtual void set##Name(const ::OSKOCORE::RVXML::HexBinaryType<N>& value) { member = value; }          \
    virtual void set##Name(const std::wstring& text) { member.setStringValue(text); }                       \
    virtual void set##Name(const unsigned char* bytes) { member.setArray(bytes); }                          \
    virtual void set##Name(const std::vector<unsigned char>& bytes) { member.setVectorValue(bytes); }       \
    virtual const ::OSKOCORE::RVXML::HexBinaryType<N>& get##Name() const { return member; }               \
    virtual std::wstring get##Name##AsString() const { return member.getStringValue(); }                    \
    virtual std::vector<unsigned char> get##Name##AsVector() const { return member.getVectorValue(); }      \
    virtual const unsigned char* get##Name##AsArray() const { return member.getArray(); }

// push_back, get, getNumberOf, clear, insert, erase(index), erase(first, last), getArray. Indices
// out of range throw XMLException "index out of range".
#define NRT_LIST_ACCESSORS(Name, Type, member)                                                               \
    virtual void push_back##Name(std::shared_ptr<Type> entry) { member.push_back(std::move(entry)); }         \
    virtual std::shared_ptr<Type> get##Name(std::uint64_t index) const                                        \
    {                                                                                                         \
        return ::OSKOCORE::RVXML::elementAt(member, index);                                                   \
    }                                                                                                         \
    virtual std::uint64_t getNumberOf##Name() const { return member.size(); }                                 \
    virtual void clear##Name() { member.clear(); }                                                            \
    virtual void insert##Name(std::uint64_t index, std::shared_ptr<Type> entry)                               \
    {                                                                                                         \
        ::OSKOCORE::RVXML::insertAt(member, index, std::move(entry));                                         \
    }                                                                                                         \
    virtual void erase##Name(std::uint64_t index) { ::OSKOCORE::RVXML::eraseAt(member, index, index + 1); }   \
    virtual void erase##Name(std::uint64_t first, std::uint64_t last)                                         \
    {                                                                                                         \
        ::OSKOCORE::RVXML::eraseAt(member, first, last);                                                      \
    }                                                                                                         \
    virtual const std::vector<std::shared_ptr<Type>>& get##Name##Array() const { return member; }
