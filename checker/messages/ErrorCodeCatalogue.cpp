// The name map of the error codes and the printing of codes.
#include "messages/ErrorCodeCatalogue.h"

#include <iomanip>
#include <sstream>

#include <mxf/constants/ErrorCodeList.h>

#include "messages/MessageCatalogue.h"

namespace tamo {
namespace vantrel {

namespace {

struct NamedCode {
    util::uuid code;
    const char* name;
};

#define VNT_NAMED_CODE(category, code, major, minor) NamedCode{code, #code},
constexpr NamedCode NAMED_CODES[] = {VNT_ERROR_CODES(VNT_NAMED_CODE)};
#undef VNT_NAMED_CODE

// Printed with one trailing blank: the detailed logs have always shown these six so.
constexpr util::uuid NAMES_WITH_TRAILING_BLANK[] = {
    E_XMLVALIDATOR_NRT_DEPRECATED,
    E_XMLVALIDATOR_NRT_UNDOCUMENTED,
    E_XMLVALIDATOR_DISCMETA_MISSING,
    E_XMLVALIDATOR_DISCMETA_INCONSISTENT,
    E_XMLVALIDATOR_CUEUPINFO_MISSING,
    E_XMLVALIDATOR_CUEUPINFO_INCONSISTENT,
};

std::map<util::uuid, std::string> buildErrorCodeNames()
{
    std::map<util::uuid, std::string> names;
    for (const NamedCode& named : NAMED_CODES)
        names.emplace(named.code, named.name);
    for (const util::uuid& code : NAMES_WITH_TRAILING_BLANK)
        names.at(code) += ' ';
    return names;
}

// Built while the library loads, before any check can print a code.
[[maybe_unused]] const bool namesBuilt = !errorCodeNames().empty();

} // namespace

const std::map<util::uuid, std::string>& errorCodeNames()
{
    static const std::map<util::uuid, std::string> names = buildErrorCodeNames();
    return names;
}

std::string errorCodeText(const util::uuid& code)
{
    const auto& names = errorCodeNames();
    const auto named = names.find(code);
    if (named != names.end())
        return named->second;
    if (code.is_nil())
        return translateMessage(CATEGORY_DETAILED_MSG, "Unknown Error");
    std::ostringstream text;
    writeUuidHex(text, code);
    return text.str();
}

std::ostream& writeUuidHex(std::ostream& out, const util::uuid& code)
{
    const char fill = out.fill('0');
    // Replaces every flag: showbase or uppercase would change the digits.
    const std::ios_base::fmtflags flags = out.flags(std::ios_base::hex | std::ios_base::right);
    for (std::size_t i = 0; i < code.bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out << '-';
        out << std::setw(2) << static_cast<unsigned>(code.bytes[i]);
    }
    out.flags(flags);
    out.fill(fill);
    return out;
}

} // namespace vantrel
} // namespace tamo
