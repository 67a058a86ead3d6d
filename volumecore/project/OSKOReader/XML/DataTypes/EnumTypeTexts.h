// The text tables of the enumerated value types and the shared text conversions; included by the
// sources that define enumerated types, never by users of the types.
#pragma once

#include <iterator>
#include <string>

#include <RVXML/EnumTypes.h>

namespace OSKOCORE {
namespace RVXML {

// One table per enumeration: its name in messages and its texts, value 1 first.
#define RVXML_ENUM_TEXTS(E, NAME, ...)                                   \
    template <>                                                          \
    struct EnumTexts<E> {                                                \
        static constexpr const char* name = NAME;                        \
        static constexpr const wchar_t* texts[] = {__VA_ARGS__};         \
        static constexpr std::size_t count = std::size(texts);           \
    };

template <typename E>
[[noreturn]] void throwEnumNotSet()
{
    RVXML_THROW(std::string(EnumTexts<E>::name) + " value is not set");
}

template <typename E>
void GenericEnumDataType<E>::setStringValue(const std::wstring& text)
{
    for (std::size_t i = 0; i < EnumTexts<E>::count; ++i) {
        if (text == EnumTexts<E>::texts[i]) {
            m_value = static_cast<std::uint32_t>(i + 1);
            return;
        }
    }
    const char* name = EnumTexts<E>::name;
    RVXML_THROW(std::wstring(name, name + std::char_traits<char>::length(name)) + L" invalid string: \"" + text +
                L"\"");
}

template <typename E>
const wchar_t* GenericEnumDataType<E>::getCString() const
{
    if (m_value == 0 || m_value > EnumTexts<E>::count)
        throwEnumNotSet<E>();
    return EnumTexts<E>::texts[m_value - 1];
}

} // namespace RVXML
} // namespace OSKOCORE
