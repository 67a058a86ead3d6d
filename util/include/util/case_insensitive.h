// Case-insensitive string comparisons through a locale's ctype facet.
#pragma once

#include <algorithm>
#include <locale>

namespace util {

template <typename String>
struct case_insensitive_less {
    using char_type = typename String::value_type;
    // Held by value so that the facet reference taken in each comparison stays valid while it is
    // used.
    std::locale locale;

    explicit case_insensitive_less(const std::locale& loc = std::locale()) : locale(loc) {}

    bool operator()(const String& a, const String& b) const
    {
        const auto& facet = std::use_facet<std::ctype<char_type>>(locale);
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [&facet](char_type x, char_type y) {
                                                // Characters are upper-cased one at a time and
                                                // compared by value. "ab" against "ABC" matches for
                                                // two characters, then the shorter string orders
                                                // first.
                                                return facet.toupper(x) < facet.toupper(y);
                                            });
    }
};

template <typename String>
struct case_insensitive_equal {
    case_insensitive_less<String> less;

    explicit case_insensitive_equal(const std::locale& loc = std::locale()) : less(loc) {}

    // Equal means that neither string orders before the other, so "Abc" equals "aBC", while
    // strings of different lengths never do.
    bool operator()(const String& a, const String& b) const { return !less(a, b) && !less(b, a); }
};

// Upper-cases in place with the global locale.
template <typename String>
void toupper(String& s)
{
    const auto& facet = std::use_facet<std::ctype<typename String::value_type>>(std::locale());
    for (auto& c : s)
        c = facet.toupper(c);
}

} // namespace util
