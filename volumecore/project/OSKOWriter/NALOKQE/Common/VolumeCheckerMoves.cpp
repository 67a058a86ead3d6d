// The volume check of what a user renamed by hand: an item's folder under another name (another
// id, another case) and a clip's file under its name in another case. Its way back is a move, which
// the check names before any deletion; the deletions refuse what holds a listed item's files.
#include "NALOKQE/VolumeChecker.h"

#include <sys/stat.h>

#include <algorithm>
#include <cwctype>

#include "NALOKQE/FileNameDecorator.h"
#include "NALOKQE/WriterUtil.h"
#include "VolumeCheckerUtil.h"

namespace {

namespace fs = VolumeCheckerUtil;

// The index kind and the info file's suffix of the items in contents ("CLPR", "EDTR", "CMPTR").
bool movesKind(const std::wstring& contents, VolumeChecker::IndexKind& kind, const wchar_t*& info)
{
    if (contents == L"CLPR" || contents == L"CMPTR") {
        kind = contents == L"CLPR" ? VolumeChecker::IndexKind::Clip : VolumeChecker::IndexKind::Component;
        info = L"C01.SMI";
        return true;
    }
    kind = VolumeChecker::IndexKind::Editlist;
    info = L"E01.SMI";
    return contents == L"EDTR";
}

bool movesSameCaseless(const std::wstring& a, const std::wstring& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towupper(static_cast<wint_t>(x)) == std::towupper(static_cast<wint_t>(y));
           });
}

// The first name of names that is name in another case; empty when none.
std::wstring movesOtherCase(const std::vector<std::wstring>& names, const std::wstring& name)
{
    for (const std::wstring& other : names)
        if (other != name && movesSameCaseless(other, name))
            return other;
    return std::wstring();
}

bool movesIsFolder(const std::wstring& path)
{
    std::string narrow;
    struct stat status {};
    return fs::narrowPath(path, narrow) && ::lstat(narrow.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

std::wstring VolumeChecker::folderHoldingItem(const std::wstring& contents, const std::wstring& id) const
{
    IndexKind kind = IndexKind::None;
    const wchar_t* info = nullptr;
    const std::wstring F = m_kestoPath + contents + L"/";
    std::vector<std::wstring> ids;
    std::vector<std::wstring> folders;
    if (!movesKind(contents, kind, info) || id.empty() || Util::nameTaken(F + id) ||
        !fs::readIndexIds(m_kestoPath, kind, ids) || std::find(ids.begin(), ids.end(), id) == ids.end() ||
        !fs::getSubFolderList(F, folders))
        return std::wstring();
    std::sort(folders.begin(), folders.end());
    for (const std::wstring& folder : folders) {
        // An update's leftover is the repair's; a listed item's folder is that item's.
        if (folder.empty() || FileNameDecorator::isTilde(folder) || FileNameDecorator::isDoll(folder) ||
            std::find(ids.begin(), ids.end(), folder) != ids.end())
            continue;
        std::vector<std::wstring> files;
        if (fs::getFileList(F + folder + L"/", files) &&
            std::any_of(files.begin(), files.end(), [&](const std::wstring& file) {
                return movesSameCaseless(file, id + info);
            }))
            return folder;
    }
    return std::wstring();
}

std::wstring VolumeChecker::itemHeldByFolder(const std::wstring& contents, const std::wstring& folder) const
{
    IndexKind kind = IndexKind::None;
    const wchar_t* info = nullptr;
    std::vector<std::wstring> ids;
    if (!movesKind(contents, kind, info) || !fs::readIndexIds(m_kestoPath, kind, ids))
        return std::wstring();
    for (const std::wstring& id : ids)
        if (id != folder && folderHoldingItem(contents, id) == folder)
            return id;
    return std::wstring();
}

std::wstring VolumeChecker::fileInOtherCase(const std::wstring& folder, const std::wstring& file)
{
    std::vector<std::wstring> files;
    if (!movesIsFolder(folder) || !fs::getFileList(folder + L"/", files) ||
        std::find(files.begin(), files.end(), file) != files.end())
        return std::wstring();
    return movesOtherCase(files, file);
}

std::wstring VolumeChecker::moveBack(const std::wstring& from, const std::wstring& to)
{
    return L"move " + Util::shownText(from) + L" back to " + Util::shownText(to) + L" by hand";
}

std::wstring VolumeChecker::itemElsewhereLine(const std::wstring& contents, const std::wstring& name) const
{
    const std::wstring below = L"KESTO/" + contents + L"/";
    const wchar_t* kind = contents == L"CLPR" ? L"clip" : contents == L"EDTR" ? L"edit list" : L"component";
    const std::wstring folder = folderHoldingItem(contents, name);
    if (!folder.empty())
        return std::wstring(kind) + L" " + name + L": listed in the index, no folder " + below + name + L"; " +
               Util::shownText(below + folder) + L" holds its files: " + moveBack(below + folder, below + name);
    const std::wstring id = itemHeldByFolder(contents, name);
    if (!id.empty())
        return std::wstring(kind) + L" folder " + Util::shownText(below + name) + L": not listed in the index; it holds the files of " +
               kind + L" " + id + L", whose folder " + below + id + L" is missing: " + moveBack(below + name, below + id);
    return std::wstring();
}
