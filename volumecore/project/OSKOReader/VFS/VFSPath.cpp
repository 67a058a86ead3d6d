// Virtual paths: character sets, splitting, search names, the kind of a path, and real folders
// found under another spelling.
#include <VFS/VFSPath.h>

#include <OSKOCOREAPI/PATH.h>
#include <OSKOCOREAPI/xstring.h>

#include <util/case_insensitive.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <locale>

namespace OSKOCORE {
namespace VFS {

namespace {

// Path delimiters are kept in a separate list because a whole path may contain them while a single
// name may not.
const wchar_t prohibitedCharacters[] = {L'"', L'*', L':', L'<', L'>', L'?', L'|', 0x7f};
const wchar_t pathDelimiters[] = {L'/', L'\\'};

// Characters escaped with a backslash in the regular-expression text ('.' is handled apart).
const std::wstring kVfsPathRegexSpecials = L"$()+-[]^{|}";

// Lets a unique_ptr close the directory on every way out of findRealFolder. unique_ptr does not
// call it for a null pointer, so a failed opendir needs no special care.
struct VfsPathDirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// lstat looks at the entry itself, so a symbolic link to a folder gives false. A missing path
// gives false too.
bool isVfsLinkFreeFolder(const std::string& utf8Path)
{
    struct stat st {};
    return ::lstat(utf8Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isVfsDotName(const std::wstring& name) { return name == L"." || name == L".."; }

} // namespace

// The test for values below 32 covers control characters such as tab and newline, which the table
// therefore leaves out.
bool isProhibitedCharacter(wchar_t c)
{
    return c < 32 || std::find(std::begin(prohibitedCharacters), std::end(prohibitedCharacters), c) !=
                         std::end(prohibitedCharacters);
}

bool isPathDelimiter(wchar_t c)
{
    return std::find(std::begin(pathDelimiters), std::end(pathDelimiters), c) != std::end(pathDelimiters);
}

// "Clip/A.MXF" passes as a path but fails when delimiters are prohibited. An empty name passes, so
// callers that need a name must test for that themselves.
bool validateCharacters(const std::wstring& name, bool delimitersProhibited)
{
    for (wchar_t c : name) {
        if (isProhibitedCharacter(c))
            return false;
        if (delimitersProhibited && isPathDelimiter(c))
            return false;
    }
    return true;
}

// Drops one leading delimiter and ignores one at the end, but keeps empty names in between.
// "/Clip/A.MXF" gives {Clip, A.MXF}, "/Clip/" gives {Clip}, and "/Clip//A" gives {Clip, "", A}.
// Both "" and "/" give an empty list, so check before reading the first name.
std::shared_ptr<std::vector<std::wstring>> tokenizePath(const std::wstring& path)
{
    auto names = std::make_shared<std::vector<std::wstring>>();
    auto it = path.begin();
    if (it != path.end() && isPathDelimiter(*it))
        ++it;
    std::wstring current;
    for (; it != path.end(); ++it) {
        if (isPathDelimiter(*it)) {
            names->push_back(current);
            current.clear();
        } else {
            current += *it;
        }
    }
    if (!current.empty())
        names->push_back(current);
    return names;
}

// Turns a search name into regular-expression text: "A?.*" becomes A[^\.]\..* and sets the
// wildcard flag. No anchors are added, so matching the whole name is up to the caller.
std::wstring criterion2RegEx(const std::wstring& name, bool& hasWildcard)
{
    hasWildcard = false;
    std::wstring text;
    for (wchar_t c : name) {
        if (c == L'*') {
            text += L".*";
            hasWildcard = true;
        } else if (c == L'?') {
            // '?' does not stand for a dot, the same rule as in matchCriterion; the two must stay
            // in step.
            text += L"[^\\.]";
            hasWildcard = true;
        } else if (c == L'.') {
            text += L"\\.";
        } else if (kVfsPathRegexSpecials.find(c) != std::wstring::npos) {
            text += L'\\';
            text += c;
        } else {
            text += c;
        }
    }
    return text;
}

std::wstring criterion2RegEx(const std::wstring& name)
{
    bool wildcard = false;
    return criterion2RegEx(name, wildcard);
}

bool hasWildcard(const std::wstring& criterion)
{
    return criterion.find_first_of(L"*?") != std::wstring::npos;
}

// Example: "*.MXF" against "A.B.MXF". The dot after A matches, but M fails against B, so the walk
// returns to just after '*' and moves on one character until the second dot, from where the rest
// fits.
bool matchCriterion(const std::wstring& criterion, const std::wstring& name, bool ignoreCase)
{
    // An empty criterion matches nothing, not even an empty name.
    if (criterion.empty())
        return false;
    // Uses the program's global locale, so which letters count as equal when case is ignored can
    // depend on that setting.
    const auto& ctype = std::use_facet<std::ctype<wchar_t>>(std::locale());
    const auto same = [&](wchar_t a, wchar_t b) {
        return a == b || (ignoreCase && ctype.tolower(a) == ctype.tolower(b));
    };
    // Greedy walk that backtracks to the last '*' only: each '*' restarts at most once per name
    // position, so the work is bounded by criterion length times name length.
    std::size_t c = 0;
    std::size_t n = 0;
    std::size_t starC = std::wstring::npos;
    std::size_t starN = 0;
    while (n < name.size()) {
        if (c < criterion.size() && criterion[c] == L'*') {
            starC = c++;
            starN = n;
        } else if (c < criterion.size() &&
                   (criterion[c] == L'?' ? name[n] != L'.' : same(criterion[c], name[n]))) {
            ++c;
            ++n;
        } else if (starC != std::wstring::npos) {
            // Lets the last '*' take one more character of the name and tries the rest of the
            // criterion again from there.
            c = starC + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // A '*' may stand for nothing, so those left over are skipped: "AB*" matches "AB". A leftover
    // '?' still needs a character, so "AB?" does not.
    while (c < criterion.size() && criterion[c] == L'*')
        ++c;
    return c == criterion.size();
}

// Judges the path by its text alone, without looking at the disk. Fixed names must match in exact
// case. A path that fits no rule, such as "/Clip/a/b", falls through the blocks to undefined. Only
// "/" is the root: an empty path or a lone backslash has no names and is undefined.
VFSFileType classifyFileType(const std::wstring& path)
{
    if (path == L"/")
        return VFS_FILE_TYPE_ROOT;
    const auto names = tokenizePath(path);
    const std::size_t n = names->size();
    // Dot names are refused at any depth, so "/General/../Clip" is not taken for an entry of
    // General.
    if (n == 0 || std::any_of(names->begin(), names->end(), isVfsDotName))
        return VFS_FILE_TYPE_UNDEFINED;
    const std::wstring& first = (*names)[0];
    if (n == 1) {
        if (first == L"INDEX.XML")
            return VFS_FILE_TYPE_INDEX;
        if (first == L"ALIAS.XML")
            return VFS_FILE_TYPE_REAL_ALIAS_LIST;
        if (first == L"DISCMETA.XML")
            return VFS_FILE_TYPE_DISCMETA;
        if (first == L"MEDIAPRO.XML")
            return VFS_FILE_TYPE_MEDIA_PROFILE;
    }
    if (first == L"Clip") {
        if (n == 1)
            return VFS_FILE_TYPE_CLIP_DIRECTORY;
        if (n == 2 && PATH::isMXFExtension((*names)[1]))
            return VFS_FILE_TYPE_CLIP;
        if (n == 2 && PATH::isXMLExtension((*names)[1]))
            return VFS_FILE_TYPE_CLIP_NRT_META;
        if (n == 2 && PATH::isKLVExtension((*names)[1]))
            return VFS_FILE_TYPE_CLIP_KLV_META;
    }
    if (first == L"Edit") {
        if (n == 1)
            return VFS_FILE_TYPE_EDIT_DIRECTORY;
        if (n == 2 && PATH::isSMILExtension((*names)[1]))
            return VFS_FILE_TYPE_EDITLIST;
        if (n == 2 && PATH::isXMLExtension((*names)[1]))
            return VFS_FILE_TYPE_EDITLIST_NRT_META;
    }
    if (first == L"Component") {
        if (n == 1)
            return VFS_FILE_TYPE_COMPONENT_DIRECTORY;
        if (n == 2 && PATH::isMXFExtension((*names)[1]))
            return VFS_FILE_TYPE_COMPONENT;
    }
    if (first == L"Sub") {
        if (n == 1)
            return VFS_FILE_TYPE_SUB_DIRECTORY;
        if (n == 2 && PATH::isMXFExtension((*names)[1]))
            return VFS_FILE_TYPE_SUB_MXF;
    }
    if (n == 1 && first == L"KESTO")
        return VFS_FILE_TYPE_KESTO_DIRECTORY;
    if (first == L"KESTO") {
        // Four names mean /KESTO, a folder, an id and a file. Each folder has its own id check,
        // clip ids for CLPR and edit list ids for EDTR. Three names fit neither branch and end as
        // undefined.
        if (n == 4) {
            const std::wstring& folder = (*names)[1];
            const std::wstring& id = (*names)[2];
            const std::wstring& file = (*names)[3];
            const bool materialFolder =
                (folder == L"CLPR" && PATH::isClipId(id)) || (folder == L"EDTR" && PATH::isEditlistId(id));
            if (materialFolder &&
                (PATH::isXMLExtension(file) || PATH::isKLVExtension(file) || PATH::isSMILExtension(file)))
                return VFS_FILE_TYPE_KESTO_FILE;
        } else if (n == 2) {
            const std::wstring& file = (*names)[1];
            if (file == L"INDEX.XML" || file == L"DISCINFO.XML" || file == L"DISCMETA.XML")
                return VFS_FILE_TYPE_KESTO_FILE;
            if (file == L"ALIAS.XML")
                return VFS_FILE_TYPE_REAL_ALIAS_LIST;
        }
    }
    // Everything below General is an entry, whatever its depth or extension.
    if (first == L"General")
        return n == 1 ? VFS_FILE_TYPE_GENERAL_DIRECTORY : VFS_FILE_TYPE_GENERAL_ENTRY;
    return VFS_FILE_TYPE_UNDEFINED;
}

// Returns the path of an existing folder as spelled on disk, or an empty string. Only the last
// name may differ in case; the names before it are used as given. If the disk has /General/foo,
// then /General/Foo gives /General/foo.
std::wstring findRealFolder(const std::wstring& volumeRoot, const std::wstring& realPath)
{
    const auto names = tokenizePath(realPath);
    if (names->empty() || std::any_of(names->begin(), names->end(), [](const std::wstring& name) {
            return name.empty() || isVfsDotName(name);
        }))
        return std::wstring();
    // The given spelling is tried first, so an exact match wins over a sibling that differs only
    // in case.
    if (isVfsLinkFreeFolder(xercesc_x::w2c(PATH::RLAFullPath(volumeRoot, realPath).c_str())))
        return realPath;

    const std::wstring wanted = names->back();
    std::wstring parent;
    // Rejoins all names but the last with '/'. For a single name the parent stays empty, and the
    // result below is then "/" plus the name found.
    for (std::size_t i = 0; i + 1 < names->size(); ++i)
        parent += L"/" + (*names)[i];
    const std::string parentFull = xercesc_x::w2c(PATH::RLAFullPath(volumeRoot, parent).c_str());
    std::unique_ptr<DIR, VfsPathDirCloser> dir(::opendir(parentFull.c_str()));
    if (!dir)
        return std::wstring();
    const util::case_insensitive_equal<std::wstring> sameName;
    while (const dirent* entry = ::readdir(dir.get())) {
        std::wstring name;
        try {
            name = xercesc_x::c2w(entry->d_name);
        } catch (...) {
            continue; // a name that is not UTF-8 cannot be the folder asked for
        }
        // The check uses the raw bytes from the directory entry, not the converted name. A file or
        // link whose name matches does not end the search, so a real folder later in the listing
        // can still be found.
        if (sameName(name, wanted) && isVfsLinkFreeFolder(parentFull + "/" + entry->d_name))
            return parent + L"/" + name;
    }
    return std::wstring();
}

} // namespace VFS
} // namespace OSKOCORE
