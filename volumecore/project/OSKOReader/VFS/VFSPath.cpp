// Virtual paths: character sets, splitting, search names and the kind of a path.
#include <VFS/VFSPath.h>

namespace OSKOCORE {
namespace VFS {

bool isProhibitedCharacter(wchar_t) { return false; }
bool isPathDelimiter(wchar_t c) { return c == L'/' || c == L'\\'; }
bool validateCharacters(const std::wstring&, bool) { return true; }
std::shared_ptr<std::vector<std::wstring>> tokenizePath(const std::wstring&)
{
    return std::make_shared<std::vector<std::wstring>>();
}
std::wstring criterion2RegEx(const std::wstring&, bool& hasWildcard)
{
    hasWildcard = false;
    return std::wstring();
}
std::wstring criterion2RegEx(const std::wstring& name)
{
    bool wildcard = false;
    return criterion2RegEx(name, wildcard);
}
bool hasWildcard(const std::wstring&) { return false; }
bool matchCriterion(const std::wstring&, const std::wstring&, bool) { return false; }
VFSFileType classifyFileType(const std::wstring&) { return VFS_FILE_TYPE_UNDEFINED; }
std::wstring findRealFolder(const std::wstring&, const std::wstring&) { return std::wstring(); }

} // namespace VFS
} // namespace OSKOCORE
