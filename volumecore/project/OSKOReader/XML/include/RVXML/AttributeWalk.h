// Walking the attributes of a SAX2 start tag against a table of known names.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include <xercesc/sax2/Attributes.hpp>

namespace OSKOCORE {
namespace RVXML {

struct AttributeRule {
    const wchar_t* name;
    std::function<void(const std::wstring&)> set;
};

// Hands each attribute's value to the rule of its local name, in document order. The walk stops at
// the first attribute without a rule: false, with its local name in unknown.
bool walkAttributes(const xercesc::Attributes& attributes, std::initializer_list<AttributeRule> rules,
                    std::wstring& unknown);

// Local name of a SAX2 event as a wide string.
std::wstring localName(const XMLCh* name);

} // namespace RVXML
} // namespace OSKOCORE
