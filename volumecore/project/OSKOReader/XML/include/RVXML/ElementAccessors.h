// Accessor families of element attributes held by value types, and positional lists of child
// elements.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <RVXML/XMLException.h>

// emptyX, clearX, setX(value object), setX(text), getX, getXAsString over a value-type member.
#define RVXML_VALUE_ACCESSORS(Name, Type, member)                                         \
    virtual bool empty##Name() const { return member.empty(); }                           \
    virtual void clear##Name() { member.clear(); }                                        \
    virtual void set##Name(const Type& value) { member = value; }                         \
    virtual void set##Name(const std::wstring& text) { member.setStringValue(text); }     \
    virtual const Type& get##Name() const { return member; }                              \
    virtual std::wstring get##Name##AsString() const { return member.getStringValue(); }

// The family of an enumerated value: emptyX, clearX, setX(value object), setX(text),
// setX(enumerator), getX, getXAsString.
#define RVXML_ENUM_VALUE_ACCESSORS(Name, Type, member, Enum)                              \
    virtual bool empty##Name() const { return member.empty(); }                           \
    virtual void clear##Name() { member.clear(); }                                        \
    virtual void set##Name(const Type& value) { member = value; }                         \
    virtual void set##Name(const std::wstring& text) { member.setStringValue(text); }     \
    virtual void set##Name(Enum value) { member.setData(value); }                         \
    virtual const Type& get##Name() const { return member; }                              \
    virtual std::wstring get##Name##AsString() const { return member.getStringValue(); }

// The value family with a native setter and getter, in this order: emptyX, clearX, setX(value
// object), setX(text), setX(native), getX, getXAsString, getXAs<Suffix>; the native value goes in
// as Param and comes out as Result.
#define RVXML_NATIVE_VALUE_ACCESSORS_AS(Name, Type, member, Param, Result, Suffix, setter, getter) \
    virtual bool empty##Name() const { return member.empty(); }                                    \
    virtual void clear##Name() { member.clear(); }                                                 \
    virtual void set##Name(const Type& value) { member = value; }                                  \
    virtual void set##Name(const std::wstring& text) { member.setStringValue(text); }              \
    virtual void set##Name(Param value) { member.setter(value); }                                  \
    virtual const Type& get##Name() const { return member; }                                       \
    virtual std::wstring get##Name##AsString() const { return member.getStringValue(); }           \
    virtual Result get##Name##As##Suffix() const { return member.getter(); }

#define RVXML_NATIVE_VALUE_ACCESSORS(Name, Type, member, Native, Suffix, setter, getter) \
    RVXML_NATIVE_VALUE_ACCESSORS_AS(Name, Type, member, Native, Native, Suffix, setter, getter)

// setX, getX, testX, clearX over a shared child element.
#define RVXML_CHILD_ACCESSORS(Name, Type, member)                                          \
    virtual void set##Name(std::shared_ptr<Type> child) { member = std::move(child); }      \
    virtual std::shared_ptr<Type> get##Name() const { return member; }                      \
    virtual bool test##Name() const { return member != nullptr; }                           \
    virtual void clear##Name() { member.reset(); }

namespace OSKOCORE {
namespace RVXML {

// Positions at or past the count throw XMLException "index out of range".
template <typename T>
const T& elementAt(const std::vector<T>& list, std::uint64_t index)
{
    if (index >= list.size())
        RVXML_THROW(std::string("index out of range"));
    return list[static_cast<std::size_t>(index)];
}

template <typename T>
void insertAt(std::vector<T>& list, std::uint64_t position, T value)
{
    if (position > list.size())
        RVXML_THROW(std::string("index out of range"));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), std::move(value));
}

template <typename T>
void eraseAt(std::vector<T>& list, std::uint64_t first, std::uint64_t last)
{
    if (first > last || last > list.size())
        RVXML_THROW(std::string("index out of range"));
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(first), list.begin() + static_cast<std::ptrdiff_t>(last));
}

} // namespace RVXML
} // namespace OSKOCORE
