// The rules that the recording media set for a clip's file name.
#pragma once

#include <string>

#include <util/uuid.h>

namespace tamo {
namespace vantrel {

class VantrelCallBack;

// The three texts the rules look at, in bytes of the UTF-8 path.
struct FileNameParts {
    std::string name;      // after the last '/' or '\' (a trailing separator does not count)
    std::string stem;      // name up to its last '.'
    std::string extension; // after the path's last '.' when it follows the last separator; no '.'
};

[[nodiscard]] FileNameParts splitFileName(const std::string& path);

// Applies the extension rule, then the normal rules or (strict, a 4K file checked for the server
// family) the strict ones, stopping at the first that fails: sends one detail line (throwing form)
// and returns that rule's E_API_FILENAME_ code; the nil code when all pass. A stem that is not valid
// UTF-8 fails the strict character rule. Throws VantrelCallBack::CancelCheckException on a stop
// request.
[[nodiscard]] util::uuid checkFileName(VantrelCallBack& callback, const std::string& path, bool strict);

} // namespace vantrel
} // namespace tamo
