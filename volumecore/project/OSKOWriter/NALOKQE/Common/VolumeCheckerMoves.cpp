// The volume check of what a user renamed or moved by hand: an item's folder under another name
// (another id, another case, a user's "~" or "$" name, folders swapped or rotated) or moved into
// another folder under the contents folders, and an item's file under its name in another case or in
// another folder there. Its way back is a move, which the check names before any deletion; the
// deletions refuse what holds a listed item's files, and the item whose files stand elsewhere.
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
    // Clips and components share the info suffix C01.SMI, so the suffix alone does not tell the
    // two kinds apart. An unknown contents name leaves the edit list's values behind and returns
    // false, so callers test the result before they use kind or info.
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
    // The sizes are compared first because std::equal reads as many characters of b as a has.
    // towupper follows the C locale in force, so which letters beyond ASCII count as equal depends
    // on it.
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

const wchar_t* movesNoun(const std::wstring& contents)
{
    // Whatever is neither CLPR nor EDTR is called a component, so a caller passes one of the three
    // contents names.
    return contents == L"CLPR" ? L"clip" : contents == L"EDTR" ? L"edit list" : L"component";
}

// "clip C0002" of the path of one of its files ("KESTO/CLPR/C0002/C0002A02.MXF").
std::wstring movesOwnerOf(const std::wstring& file)
{
    // The search starts at 6, past "KESTO/". For the path above, the slash after CLPR is at 10, so
    // idAt is 11, the noun comes from the 4 characters at 6, and the id runs up to the next slash
    // at 16.
    const std::size_t idAt = file.find(L'/', 6) + 1;
    return movesNoun(file.substr(6, idAt - 7)) + std::wstring(L" ") + file.substr(idAt, file.find(L'/', idAt) - idAt);
}

// "holds the files of clip C0002, whose folder KESTO/CLPR/C0002 is missing: move FROM back to
// KESTO/CLPR/C0002 by hand" (home below KESTO).
std::wstring movesHeldText(const std::wstring& from, const std::wstring& home)
{
    const std::size_t slash = home.find(L'/');
    return L"holds the files of " + std::wstring(movesNoun(home.substr(0, slash))) + L" " + home.substr(slash + 1) +
           L", whose folder KESTO/" + home + L" is missing: " + VolumeChecker::moveBack(from, L"KESTO/" + home);
}

bool movesIsFolder(const std::wstring& path)
{
    std::string narrow;
    struct stat status {};
    // lstat does not follow a link, so a link to a folder is not taken for a folder here.
    return fs::narrowPath(path, narrow) && ::lstat(narrow.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

// Lists the folders directly in the three contents folders, then the folders one level inside
// those, as paths below KESTO ("CLPR/C0002", "CLPR/C0002/old"). Callers that take the first match
// rely on this order: an upper folder wins over one dragged inside another.
std::vector<VolumeChecker::FolderForMoves> VolumeChecker::foldersForMoves() const
{
    const CheckClipRepairDir clipDir(m_kestoPath, m_clipPath);
    const CheckEditlistRepairDir editlistDir(m_kestoPath, m_editlistPath);
    const CheckComponentRepairDir componentDir(m_kestoPath, m_componentPath);
    const struct {
        const wchar_t* contents;
        IndexKind kind;
        const CheckVolumeRepairDir* dir;
    } kinds[] = {{L"CLPR", IndexKind::Clip, &clipDir},
                 {L"EDTR", IndexKind::Editlist, &editlistDir},
                 {L"CMPTR", IndexKind::Component, &componentDir}};
    std::vector<FolderForMoves> top;
    std::vector<FolderForMoves> inside;
    for (const auto& kind : kinds) {
        const std::wstring F = m_kestoPath + kind.contents + L"/";
        std::vector<std::wstring> folders;
        std::vector<std::wstring> ids;
        // A contents folder that is absent or cannot be listed adds nothing, and the other kinds
        // are still gone through.
        if (!fs::isFileExist(F) || !fs::getSubFolderList(F, folders))
            continue;
        fs::readIndexIds(m_kestoPath, kind.kind, ids);
        // Sorted, so that the first match does not depend on the order in which the folders were
        // listed.
        std::sort(folders.begin(), folders.end());
        for (const std::wstring& folder : folders) {
            // An update's leftover is the repair's.
            if (folder.empty() ||
                ((FileNameDecorator::isTilde(folder) || FileNameDecorator::isDoll(folder)) &&
                 !kind.dir->userFolderName(F, folder)))
                continue;
            const std::wstring path = std::wstring(kind.contents) + L"/" + folder;
            // listed means that the index of this same kind has the folder's name as an id: a
            // clip's id on a folder in EDTR does not count.
            top.push_back({path, std::find(ids.begin(), ids.end(), folder) != ids.end()});
            std::vector<std::wstring> below;
            if (!fs::getSubFolderList(F + folder + L"/", below))
                continue;
            std::sort(below.begin(), below.end());
            // A folder one level down is never marked as listed, even when its name is a listed
            // id, because an item's own folder stands directly in its contents folder. A listed
            // item's folder dragged into another can so be found by its files.
            for (const std::wstring& name : below)
                inside.push_back({path + L"/" + name, false});
        }
    }
    top.insert(top.end(), inside.begin(), inside.end());
    return top;
}

// Finds where a listed item's folder went when nothing stands under its own name. The item is
// known by its info file: for clip C0002, the first unlisted folder that holds C0002C01.SMI, in
// any case of its letters, is the answer, given below KESTO. All three contents folders are
// searched, so a clip's folder moved into EDTR is found too.
std::wstring VolumeChecker::folderHoldingItem(const std::wstring& contents, const std::wstring& id) const
{
    IndexKind kind = IndexKind::None;
    const wchar_t* info = nullptr;
    std::vector<std::wstring> ids;
    // Anything standing at the item's own path, even a plain file, ends the search, since moving a
    // folder back there would meet it. An id the index does not list has no home to go back to.
    if (!movesKind(contents, kind, info) || id.empty() || id.find(L'/') != std::wstring::npos ||
        Util::nameTaken(m_kestoPath + contents + L"/" + id) || !fs::readIndexIds(m_kestoPath, kind, ids) ||
        std::find(ids.begin(), ids.end(), id) == ids.end())
        return std::wstring();
    for (const FolderForMoves& folder : foldersForMoves()) {
        // A listed item's own folder is that item's (two swapped are named as such).
        std::vector<std::wstring> files;
        // The info file may have changed its case along with the folder, so it is compared without
        // regard to case.
        if (!folder.listed && fs::getFileList(m_kestoPath + folder.path + L"/", files) &&
            std::any_of(files.begin(), files.end(), [&](const std::wstring& file) {
                return movesSameCaseless(file, id + info);
            }))
            return folder.path;
    }
    return std::wstring();
}

// The reverse of folderHoldingItem: it asks that method about every listed id of the three kinds
// and returns the home ("CLPR/C0002") of the one whose answer is this folder. As that method gives
// one folder per item, a second copy of the same files is not reported as holding it. The folder
// may also be a path one level down, such as "C0009/C0002".
std::wstring VolumeChecker::itemHeldByFolder(const std::wstring& contents, const std::wstring& folder) const
{
    const std::wstring path = contents + L"/" + folder;
    for (const wchar_t* home : {L"CLPR", L"EDTR", L"CMPTR"}) {
        IndexKind kind = IndexKind::None;
        const wchar_t* info = nullptr;
        std::vector<std::wstring> ids;
        if (!movesKind(home, kind, info) || !fs::readIndexIds(m_kestoPath, kind, ids))
            continue;
        // Each id not found under its own name makes folderHoldingItem list the folders afresh, so
        // the cost grows with the number of missing items.
        for (const std::wstring& id : ids)
            if (folderHoldingItem(home, id) == path)
                return std::wstring(home) + L"/" + id;
    }
    return std::wstring();
}

// Empty also when the exact name stands, even if another case of it stands beside it: nothing is
// to be moved then.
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

// Gives at most one line for a name, from the widest finding to the narrowest: a listed item whose
// folder is missing, an unlisted folder that is or contains such an item's folder, and last a
// single stray file in an unlisted folder. Empty means that no move back is known for the name.
std::wstring VolumeChecker::itemElsewhereLine(const std::wstring& contents, const std::wstring& name) const
{
    if (name.empty() || name.find(L'/') != std::wstring::npos)
        return std::wstring();
    const std::wstring below = L"KESTO/" + contents + L"/";
    const std::wstring kind = movesNoun(contents);
    const std::wstring folder = folderHoldingItem(contents, name);
    if (!folder.empty())
        return kind + L" " + name + L": listed in the index, no folder " + below + name + L"; " +
               Util::shownText(L"KESTO/" + folder) + L" holds its files: " + moveBack(L"KESTO/" + folder, below + name);
    const auto held = itemFolderIn(contents, name);
    // When the folder itself is the item's, the text goes on with "it holds"; when the item's
    // folder is inside it, the line names that inner path.
    if (held.first == contents + L"/" + name)
        return kind + L" folder " + Util::shownText(below + name) + L": not listed in the index; it " +
               movesHeldText(below + name, held.second);
    if (!held.first.empty())
        return kind + L" folder " + Util::shownText(below + name) + L": not listed in the index; " +
               heldItemLine(L"KESTO/" + held.first, held.second);
    // A listed item's file its folder lacks, dragged into this folder the index does not list.
    IndexKind index = IndexKind::None;
    const wchar_t* info = nullptr;
    std::vector<std::wstring> ids;
    std::vector<std::wstring> files;
    if (movesKind(contents, index, info) && fs::readIndexIds(m_kestoPath, index, ids) &&
        std::find(ids.begin(), ids.end(), name) == ids.end() &&
        fs::getFileList(m_kestoPath + contents + L"/" + name + L"/", files)) {
        // The first stray file in name order is the one named; others in the same folder show only
        // once this one is moved.
        std::sort(files.begin(), files.end());
        for (const std::wstring& file : files) {
            const std::wstring home = strayFileHome(contents, name, file);
            if (!home.empty())
                return kind + L" folder " + Util::shownText(below + name) + L": not listed in the index; " +
                       Util::shownText(below + name + L"/" + file) + L" is one of " + movesOwnerOf(home) +
                       L"'s files, which its folder lacks: " + moveBack(below + name + L"/" + file, home);
        }
    }
    return std::wstring();
}

// Returns the folder that holds a missing item's files and that item's home, both below KESTO. The
// folder itself is tried before the folders directly inside it; both strings are empty when none
// holds an item.
std::pair<std::wstring, std::wstring> VolumeChecker::itemFolderIn(const std::wstring& contents,
                                                                  const std::wstring& folder) const
{
    const std::wstring home = itemHeldByFolder(contents, folder);
    if (!home.empty())
        return {contents + L"/" + folder, home};
    std::vector<std::wstring> inside;
    if (!fs::getSubFolderList(m_kestoPath + contents + L"/" + folder + L"/", inside))
        return {};
    std::sort(inside.begin(), inside.end());
    for (const std::wstring& name : inside) {
        const std::wstring held = itemHeldByFolder(contents, folder + L"/" + name);
        if (!held.empty())
            return {contents + L"/" + folder + L"/" + name, held};
    }
    return {};
}

// from begins with "KESTO/" while home does not, because movesHeldText puts that prefix before
// home itself.
std::wstring VolumeChecker::heldItemLine(const std::wstring& from, const std::wstring& home)
{
    return Util::shownText(from) + L" " + movesHeldText(from, home);
}

namespace {

// The contents folders with the index kind of their items.
const struct {
    const wchar_t* contents;
    VolumeChecker::IndexKind kind;
} kMovesContents[] = {{L"CLPR", VolumeChecker::IndexKind::Clip},
                      {L"EDTR", VolumeChecker::IndexKind::Editlist},
                      {L"CMPTR", VolumeChecker::IndexKind::Component}};

} // namespace

// Maps each file name to one path where it stands. emplace keeps the first path met, so with the
// order of foldersForMoves a file in an upper folder wins over one of the same name further down.
std::map<std::wstring, std::wstring> VolumeChecker::itemFolderFiles() const
{
    std::map<std::wstring, std::wstring> standing;
    for (const FolderForMoves& folder : foldersForMoves()) {
        std::vector<std::wstring> files;
        if (!fs::getFileList(m_kestoPath + folder.path + L"/", files))
            continue;
        for (const std::wstring& file : files)
            standing.emplace(file, L"KESTO/" + folder.path + L"/" + file);
    }
    return standing;
}

// The item's own folder is tried first, for the name in another case. Only then is the exact name
// looked up in standing, which the caller builds once with itemFolderFiles and passes for every
// file.
std::wstring VolumeChecker::listedFileElsewhere(const std::wstring& contents, const std::wstring& id,
                                                const std::wstring& file,
                                                const std::map<std::wstring, std::wstring>& standing) const
{
    const std::wstring own = m_kestoPath + contents + L"/" + id;
    const std::wstring other = fileInOtherCase(own, file);
    if (!other.empty())
        return L"KESTO/" + contents + L"/" + id + L"/" + other;
    // A path that is the file's own place is no other place, so it gives the empty string.
    const auto found = standing.find(file);
    return found == standing.end() || found->second == L"KESTO/" + contents + L"/" + id + L"/" + file ? std::wstring()
                                                                                                    : found->second;
}

// Gives the path a file should be moved back to, or an empty string when it has no free home. A
// taken home is not offered, as the move would meet the file already there.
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
    // Read once before the loops. If it gives no clips, a clip's file is still known by its info
    // file and M01.XML suffixes.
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
            // For C0002A02.MXF and the id C0002 the rest is "A02.MXF". That is no fixed suffix, so
            // the file counts only if the index entry of clip C0002 names it. The same test turns
            // down an id that merely begins the name, such as C000.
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

// Finds listed folders that hold one another's files. Each folder points to the item whose info
// file it holds, and a closed chain of such pointers is a swap or a rotation.
std::vector<std::vector<std::wstring>> VolumeChecker::swappedFolders(const std::wstring& contents) const
{
    std::vector<std::vector<std::wstring>> swapped;
    IndexKind kind = IndexKind::None;
    const wchar_t* info = nullptr;
    const std::wstring F = m_kestoPath + contents + L"/";
    std::vector<std::wstring> ids;
    if (!movesKind(contents, kind, info) || !fs::isFileExist(F) || !fs::readIndexIds(m_kestoPath, kind, ids))
        return swapped;
    // Sorted and without duplicates, so that a position stands for exactly one id and the least
    // position is the least id.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // Of each listed folder that lacks its own info file, the listed id whose info file it holds.
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::vector<std::size_t> holds(ids.size(), none);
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
        // Its own info file in another case also makes the folder its item's; only the file's case
        // is to be put right then.
        if (has(ids[i] + info))
            continue;
        for (std::size_t j = 0; j < ids.size(); ++j)
            if (j != i && has(ids[j] + info))
                holds[i] = j;
    }
    // Each cycle once, from its least id: two folders swapped, three rotated, ...
    for (std::size_t i = 0; i < ids.size(); ++i) {
        std::vector<std::wstring> cycle{ids[i]};
        std::size_t at = holds[i];
        // Stops at a position not above i, so only the walk from the least id closes. With holds
        // 1, 2, 0 the walk from 0 passes 1 and 2 and returns to 0, while those from 1 and 2 end
        // elsewhere. The size limit ends a walk caught in a loop without i: with 1, 2, 1 it goes
        // from 0 to 1, 2 and 1 again, and stops.
        while (at != none && at > i && cycle.size() < ids.size()) {
            cycle.push_back(ids[at]);
            at = holds[at];
        }
        if (at == i && cycle.size() >= 2)
            swapped.push_back(cycle);
    }
    return swapped;
}

std::wstring VolumeChecker::swappedFoldersLine(const std::wstring& contents, const std::vector<std::wstring>& cycle)
{
    const std::wstring below = L"KESTO/" + contents + L"/";
    std::wstring folders;
    std::wstring moves;
    for (std::size_t i = 0; i < cycle.size(); ++i) {
        const wchar_t* between = i == 0 ? L"" : i + 1 == cycle.size() ? L" and " : L", ";
        folders += between + below + cycle[i];
        // Each folder holds the files of the next one in the cycle, and the last those of the
        // first, hence the remainder. For C0001 and C0002, C0001 goes back to C0002 and C0002 back
        // to C0001.
        moves += between + below + cycle[i] + L" back to " + below + cycle[(i + 1) % cycle.size()];
    }
    return std::wstring(movesNoun(contents)) + L" folders " + folders +
           (cycle.size() == 2 ? L" hold each other's files: move " : L" hold one another's files: move ") + moves +
           L" by hand";
}

// Gives the whole cycle's line for any folder in it, since moving one folder alone would meet the
// other's name. The cycles are worked out anew on each call.
std::wstring VolumeChecker::swappedFolderLine(const std::wstring& contents, const std::wstring& folder) const
{
    for (const auto& cycle : swappedFolders(contents))
        if (std::find(cycle.begin(), cycle.end(), folder) != cycle.end())
            return swappedFoldersLine(contents, cycle);
    return std::wstring();
}
