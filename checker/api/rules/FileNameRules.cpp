// File-name rules: extension, length and character sets of the normal and strict rule sets.
#include "rules/FileNameRules.h"

#include <cstdint>

#include <boost/format.hpp>
#include <util/case_insensitive.h>
#include <util/utf8.h>

#include "messages/ApiErrorCodes.h"
#include "messages/MessageCatalogue.h"
#include "messages/VantrelCallBack.h"

namespace tamo {
namespace vantrel {

namespace {

constexpr char SEPARATORS[] = "/\\";
constexpr std::size_t NORMAL_MAX_NAME_BYTES = 60;
constexpr std::size_t STRICT_MAX_STEM_BYTES = 55; // the extension does not count

// Control codes are tested separately (below 0x20, and 0x7F in the normal set).
constexpr char NORMAL_FORBIDDEN[] = "\"*/:<>?\\|\x7f";
constexpr char STRICT_FORBIDDEN_FIRST[] = "$-.~";
// The message also names ')', but the media's list does not; a ')' is accepted.
constexpr char STRICT_FORBIDDEN[] = " \"%'*,/:;<>?\\|";

bool isOneOf(std::uint32_t c, const char* set)
{
    for (; *set; ++set)
        if (c == static_cast<unsigned char>(*set))
            return true;
    return false;
}

bool strictCharactersPass(const std::string& stem)
{
    auto it = stem.begin();
    try {
        while (it != stem.end()) {
            const std::uint32_t c = util::utf8::next(it, stem.end());
            if (c < 0x20 || c > 0x7E || isOneOf(c, STRICT_FORBIDDEN))
                return false;
        }
    } catch (const util::utf8::exception&) {
        // Invalid UTF-8 is not ASCII either: the same finding, not an aborted check.
        return false;
    }
    return true;
}

util::uuid fail(VantrelCallBack& callback, const char* text, const util::uuid& code)
{
    callback.detailedLogMessage(translateMessage(CATEGORY_DETAILED_MSG, text));
    return code;
}

} // namespace

FileNameParts splitFileName(const std::string& path)
{
    FileNameParts parts;
    // size() - 2 wraps for paths of 0 or 1 bytes, which then search the whole path.
    const std::size_t nameSeparator = path.find_last_of(SEPARATORS, path.size() - 2);
    parts.name = nameSeparator == std::string::npos ? path : path.substr(nameSeparator + 1);
    const std::size_t stemEnd = parts.name.rfind('.');
    parts.stem = parts.name.substr(0, stemEnd);
    const std::size_t lastSeparator = path.find_last_of(SEPARATORS);
    const std::size_t lastStop = path.rfind('.');
    if (lastStop != std::string::npos && (lastSeparator == std::string::npos || lastStop > lastSeparator))
        parts.extension = path.substr(lastStop + 1);
    return parts;
}

util::uuid checkFileName(VantrelCallBack& callback, const std::string& path, bool strict)
{
    const FileNameParts parts = splitFileName(path);

    if (!util::case_insensitive_equal<std::string>()(parts.extension, "MXF")) {
        callback.detailedLogMessage(
            (boost::format(translateMessage(CATEGORY_DETAILED_MSG,
                                            "Filename extension %1% is not allowed. Must be \".MXF\""))
             % parts.extension)
                .str());
        return E_API_FILENAME_EXTENSION;
    }

    if (!strict) {
        if (parts.name.size() > NORMAL_MAX_NAME_BYTES)
            return fail(callback, "Filename too long", E_API_FILENAME_LENGTH);
        for (const char byte : parts.stem) {
            const auto c = static_cast<unsigned char>(byte);
            if (c < 0x20 || isOneOf(c, NORMAL_FORBIDDEN))
                return fail(callback, "Filename can not contain control codes or any of \" * / : < > ? \\ | <DEL>",
                            E_API_FILENAME_CHARACTERS);
        }
        return util::uuid();
    }

    if (parts.stem.size() > STRICT_MAX_STEM_BYTES)
        return fail(callback, "Filename too long", E_API_FILENAME_LENGTH);
    if (!parts.stem.empty() && isOneOf(static_cast<unsigned char>(parts.stem.front()), STRICT_FORBIDDEN_FIRST))
        return fail(callback, "Filename can't start with $,-,. or ~", E_API_FILENAME_FIRST_CHARACTER);
    if (!strictCharactersPass(parts.stem))
        return fail(callback,
                    "Filename can only contains ASCII characters and can not contain control codes or any of "
                    "<Space> \" % ' * , ) / : ; < > ? \\ |",
                    E_API_FILENAME_CHARACTERS);
    return util::uuid();
}

} // namespace vantrel
} // namespace tamo
