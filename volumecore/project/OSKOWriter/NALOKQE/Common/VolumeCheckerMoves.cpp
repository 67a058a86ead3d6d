// The volume check of what a user renamed or moved by hand: an item's folder under another name
// (another id, another case, two folders swapped) and an item's file under its name in another case
// or in another item's folder. Its way back is a move, which the check names before any deletion;
// the deletions refuse what holds a listed item's files.
#include "NALOKQE/VolumeChecker.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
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

namespace {

// The contents folders with the index kind of their items.
const struct {
    const wchar_t* contents;
    VolumeChecker::IndexKind kind;
} kMovesContents[] = {{L"CLPR", VolumeChecker::IndexKind::Clip},
                      {L"EDTR", VolumeChecker::IndexKind::Editlist},
                      {L"CMPTR", VolumeChecker::IndexKind::Component}};

const wchar_t* movesNoun(const std::wstring& contents)
{
    return contents == L"CLPR" ? L"clip" : contents == L"EDTR" ? L"edit list" : L"component";
}

} // namespace

std::map<std::wstring, std::wstring> VolumeChecker::itemFolderFiles() const
{
    std::map<std::wstring, std::wstring> standing;
    for (const auto& kind : kMovesContents) {
        const std::wstring F = m_kestoPath + kind.contents + L"/";
        std::vector<std::wstring> folders;
        if (!fs::isFileExist(F) || !fs::getSubFolderList(F, folders))
            continue;
        std::sort(folders.begin(), folders.end());
        for (const std::wstring& folder : folders) {
            // An update's leftover is the repair's.
            std::vector<std::wstring> files;
            if (folder.empty() || FileNameDecorator::isTilde(folder) || FileNameDecorator::isDoll(folder) ||
                !fs::getFileList(F + folder + L"/", files))
                continue;
            for (const std::wstring& file : files)
                standing.emplace(file, L"KESTO/" + std::wstring(kind.contents) + L"/" + folder + L"/" + file);
        }
    }
    return standing;
}

std::wstring VolumeChecker::listedFileElsewhere(const std::wstring& contents, const std::wstring& id,
                                                const std::wstring& file,
                                                const std::map<std::wstring, std::wstring>& standing) const
{
    const std::wstring own = m_kestoPath + contents + L"/" + id;
    const std::wstring other = fileInOtherCase(own, file);
    if (!other.empty())
        return L"KESTO/" + contents + L"/" + id + L"/" + other;
    const auto found = standing.find(file);
    return found == standing.end() || found->second == L"KESTO/" + contents + L"/" + id + L"/" + file ? std::wstring()
                                                                                                    : found->second;
}

std::wstring VolumeChecker::strayFileHome(const std::wstring& contents, const std::wstring& folder,
                                          const std::wstring& file) const
{
    // One of the folder's own item's files under its name in another case (an extension's case
    // changed by hand), where that name is free.
    const std::wstring below = contents + L"/" + folder + L"/";
    for (const std::wstring& own : ownFileNames(m_kestoPath, m_kestoPath + contents + L"/", folder)) {
        if (own != file && movesSameCaseless(own, file) && !Util::nameTaken(m_kestoPath + below + own))
            return L"KESTO/" + below + own;
    }
    std::vector<std::pair<std::wstring, std::vector<std::wstring>>> clips;
    fs::readIndexClipFiles(m_kestoPath, clips);
    for (const auto& kind : kMovesContents) {
        std::vector<std::wstring> ids;
        IndexKind index = IndexKind::None;
        const wchar_t* info = nullptr;
        if (!fs::readIndexIds(m_kestoPath, kind.kind, ids) || !movesKind(kind.contents, index, info))
            continue;
        for (const std::wstring& id : ids) {
            // One of the files a listed item's entry names (a user's file named after it is none),
            // whose folder stands and lacks it.
            if (id.empty() || file.size() <= id.size() || file.compare(0, id.size(), id) != 0 ||
                (id == folder && contents == kind.contents))
                continue;
            const std::wstring rest = file.substr(id.size());
            bool named = rest == info || rest == L"M01.XML" || (index == IndexKind::Component && rest == L"A01.MXF");
            for (const auto& clip : clips)
                named = named || (index == IndexKind::Clip && clip.first == id &&
                                  std::find(clip.second.begin(), clip.second.end(), file) != clip.second.end());
            if (!named)
                continue;
            const std::wstring home = std::wstring(kind.contents) + L"/" + id;
            if (movesIsFolder(m_kestoPath + home) && !Util::nameTaken(m_kestoPath + home + L"/" + file))
                return L"KESTO/" + home + L"/" + file;
        }
    }
    return std::wstring();
}

std::vector<std::pair<std::wstring, std::wstring>> VolumeChecker::swappedFolders(const std::wstring& contents) const
{
    std::vector<std::pair<std::wstring, std::wstring>> swapped;
    IndexKind kind = IndexKind::None;
    const wchar_t* info = nullptr;
    const std::wstring F = m_kestoPath + contents + L"/";
    std::vector<std::wstring> ids;
    if (!movesKind(contents, kind, info) || !fs::isFileExist(F) || !fs::readIndexIds(m_kestoPath, kind, ids))
        return swapped;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // Of each listed folder that lacks its own info file, the listed id whose info file it holds.
    std::vector<std::wstring> holds(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // A folder that holds its own info file is its item's (no listing needed).
        std::vector<std::wstring> files;
        if (ids[i].empty() || Util::nameTaken(F + ids[i] + L"/" + ids[i] + info) || !movesIsFolder(F + ids[i]) ||
            !fs::getFileList(F + ids[i] + L"/", files))
            continue;
        const auto has = [&files](const std::wstring& name) {
            return std::any_of(files.begin(), files.end(),
                               [&name](const std::wstring& file) { return movesSameCaseless(file, name); });
        };
        if (has(ids[i] + info))
            continue;
        for (const std::wstring& other : ids)
            if (other != ids[i] && has(other + info))
                holds[i] = other;
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto j = std::find(ids.begin(), ids.end(), holds[i]) - ids.begin();
        if (!holds[i].empty() && ids[i] < holds[i] && holds[static_cast<std::size_t>(j)] == ids[i])
            swapped.emplace_back(ids[i], holds[i]);
    }
    return swapped;
}

std::wstring VolumeChecker::swappedFoldersLine(const std::wstring& contents, const std::wstring& a,
                                               const std::wstring& b)
{
    const std::wstring below = L"KESTO/" + contents + L"/";
    return std::wstring(movesNoun(contents)) + L" folders " + below + a + L" and " + below + b +
           L" hold each other's files: move " + below + a + L" back to " + below + b + L" and " + below + b +
           L" back to " + below + a + L" by hand";
}

std::wstring VolumeChecker::swappedFolderLine(const std::wstring& contents, const std::wstring& folder) const
{
    for (const auto& pair : swappedFolders(contents))
        if (pair.first == folder || pair.second == folder)
            return swappedFoldersLine(contents, pair.first, pair.second);
    return std::wstring();
}
