// Read bindings shared by the SMIL documents (clip information and edit list): clock values,
// enumeration texts and UMID references.
#pragma once

#include <cstdint>
#include <cwchar>
#include <string>

#include <NRTFileIO/ElementTemplate.h>

namespace NRTFileIOSmil {

constexpr wchar_t kUmidPrefix[] = L"urn:smpte:umid:";

// The number of a "CH<n>" track item, read as "CH%u" reads it: the prefix, then a number
// (blanks and a sign before it allowed, anything after it ignored); an item without one is
// 0x84000006.
inline std::uint32_t trackChannel(const std::wstring& item)
{
    if (item.compare(0, 2, L"CH") != 0)
        throw ImplException(NRTFileIOResult::kBadAttributeText);
    const wchar_t* digits = item.c_str() + 2;
    wchar_t* end = nullptr;
    const unsigned long number = std::wcstoul(digits, &end, 10);
    if (end == digits)
        throw ImplException(NRTFileIOResult::kBadAttributeText);
    return static_cast<std::uint32_t>(number);
}

// A SMIL clock value into the time record that `M` names.
template <class T, _SmiTime T::*M>
class SmpteAttribute : public AttributeSmpte<T> {
public:
    using AttributeSmpte<T>::AttributeSmpte;
    _SmiTime* get(T& record) override { return &(record.*M); }
};

// A converted enumeration text through the accessor `Get`; a text or value the conversion rejects
// leaves the field, or writes nothing.
template <class T, class V, V& (*Get)(T&), V (*FromXML)(const wchar_t*), const wchar_t* (*ToXML)(const V&)>
class EnumAttributeBy : public Attribute<T> {
public:
    using Attribute<T>::Attribute;
    void fromXML(const XMLCh* value, T& record) override
    {
        try {
            Get(record) = FromXML(NRTFileIOBinding::toWide(value).c_str());
        } catch (int) {
        }
    }
    void toXML(xercesc::DOMElement* element, const T& record, std::size_t) override
    {
        try {
            NRTFileIOBinding::setAttributeW(element, this->m_name, ToXML(Get(const_cast<T&>(record))));
        } catch (int) {
        }
    }
};

template <class T, class V, V T::*M>
V& member(T& record)
{
    return record.*M;
}

// The same over a member.
template <class T, class V, V T::*M, V (*FromXML)(const wchar_t*), const wchar_t* (*ToXML)(const V&)>
using EnumAttribute = EnumAttributeBy<T, V, member<T, V, M>, FromXML, ToXML>;

// "urn:smpte:umid:" followed by the N bytes through the accessor `Get`.
template <class T, std::size_t N, unsigned char* (*Get)(T&)>
class UmidRefAttributeBy : public AttributeStrHexRW<T, N> {
public:
    explicit UmidRefAttributeBy(const wchar_t* name) : AttributeStrHexRW<T, N>(name, kUmidPrefix) {}
    const unsigned char* get(const T& record, std::size_t) override { return Get(const_cast<T&>(record)); }
    unsigned char* get(T& record) override { return Get(record); }
};

template <class T, std::size_t N, unsigned char (T::*M)[N]>
unsigned char* bytes(T& record)
{
    return record.*M;
}

template <class T, std::size_t N, unsigned char (T::*M)[N]>
using UmidRefAttribute = UmidRefAttributeBy<T, N, bytes<T, N, M>>;


} // namespace NRTFileIOSmil
