// Attribute walk of the view's parsers.
#include <RVXML/AttributeWalk.h>

#include <OSKOCOREAPI/xstring.h>

namespace OSKOCORE {
namespace RVXML {

// Hands each attribute's value to the setter of the rule that matches its local name; an attribute
// without a rule ends the walk with false and its name in unknown.
bool walkAttributes(const xercesc::Attributes& attributes, std::initializer_list<AttributeRule> rules,
                    std::wstring& unknown)
{
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
        const std::wstring name = xercesc_x::x2w(attributes.getLocalName(i));
        const AttributeRule* match = nullptr;
        for (const AttributeRule& rule : rules)
            if (name == rule.name)
                match = &rule;
        if (!match) {
            // Setters of earlier attributes have already run and are not undone.
            unknown = name;
            return false;
        }
        match->set(xercesc_x::x2w(attributes.getValue(i)));
    }
    return true;
}

std::wstring localName(const XMLCh* name)
{
    return xercesc_x::x2w(name);
}

} // namespace RVXML
} // namespace OSKOCORE
