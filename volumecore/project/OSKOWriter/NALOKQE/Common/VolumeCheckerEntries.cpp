// The volume check and repair of entries that are no regular file where the volume keeps files:
// the management files of KESTO with their "~" and "$" names, and the files of the items' folders.
// Such an entry is never followed or opened; the updates make their files new and never write
// through one, and the check says what stands where.
#include "NALOKQE/VolumeChecker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <OSKOCOREAPI/xstring.h>

#include "CommonLog.h"
#include "NALOKQE/FileNameDecorator.h"
#include "NALOKQE/IndexFile.h"
#include "NALOKQE/VolumeFile.h"
#include "NALOKQE/WriterUtil.h"
#include "VolumeCheckerUtil.h"

namespace {

namespace fs = VolumeCheckerUtil;

// The management files of KESTO; DISCMETA.XML itself is the disc-meta check's.
const char* const kEntryKestoFiles[] = {"INDEX.XML",    "INDEX.BUP",    "ALIAS.XML", "ALIAS.BUP",
                                        "DISCMETA.XML", "DISCINFO.XML", "DISCINFO.BUP"};

bool isKestoFile(const std::string& name)
{
    for (const char* file : kEntryKestoFiles)
        if (name == file)
            return true;
    return false;
}

// The other file of a pair, whose copy stands in for a file that is none; null for a file without.
const char* pairedFile(const std::string& name)
{
    if (name == "INDEX.XML")
        return "INDEX.BUP";
    if (name == "INDEX.BUP")
        return "INDEX.XML";
    if (name == "ALIAS.XML")
        return "ALIAS.BUP";
    if (name == "ALIAS.BUP")
        return "ALIAS.XML";
    return nullptr;
}

const wchar_t* entryKind(mode_t mode)
{
    if (S_ISDIR(mode))
        return L"a folder";
    if (S_ISLNK(mode))
        return L"a link";
    if (S_ISFIFO(mode))
        return L"a FIFO";
    if (S_ISSOCK(mode))
        return L"a socket";
    return L"a device";
}

bool isTemporaryName(const std::string& name)
{
    return !name.empty() && (name.front() == '~' || name.front() == '$');
}

struct NotRegular {
    std::string name;
    mode_t mode;
};

using OpenFolder = std::unique_ptr<DIR, int (*)(DIR*)>;

// The folder at path opened for reading, never through a link; null when it cannot be.
OpenFolder openFolder(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    OpenFolder dir(fd < 0 ? nullptr : ::fdopendir(fd), &::closedir);
    if (fd >= 0 && !dir)
        ::close(fd);
    return dir;
}

// The entries of the folder at path that are no regular file, each with its own kind (links not
// followed); false when the folder cannot be read as one (a link in its place included).
bool entriesNotRegular(const std::string& path, std::vector<NotRegular>& out)
{
    const OpenFolder dir = openFolder(path);
    if (!dir)
        return false;
    const int fd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0 ||
            entry->d_type == DT_REG)
            continue;
        struct stat info {};
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(info.st_mode))
            continue;
        out.push_back({entry->d_name, info.st_mode});
    }
    return true;
}

std::wstring entryWide(const std::string& text)
{
    try {
        return xercesc_x::c2w(text.c_str());
    } catch (...) {
        return std::wstring();
    }
}

// A regular file (not a link to one) that loads as its kind.
bool soundFile(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && fs::managementFileLoads(entryWide(path));
}

// The regular files of the item folder at path that are the user's (VolumeChecker::isUserFileName
// of the item's own files): a note left in a clip's folder, a copy named after one of its files.
// False when the folder cannot be read.
bool userFilesIn(const std::string& path, const std::set<std::wstring>& own, std::vector<std::string>& out)
{
    const OpenFolder dir = openFolder(path);
    if (!dir)
        return false;
    const int fd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        // A name that is no text is none of the item's.
        if (name == "." || name == ".." ||
            (Util::isText(name) && !VolumeChecker::isUserFileName(entryWide(name), own)))
            continue;
        struct stat info {};
        if (entry->d_type == DT_REG ||
            (entry->d_type == DT_UNKNOWN && ::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISREG(info.st_mode)))
            out.push_back(name);
    }
    return true;
}

// Whether name is that of a file an operating system adds beside others in a folder it opens: a
// Mac's AppleDouble file (._NAME) and folder view settings (.DS_Store), Windows' thumbnail cache
// (Thumbs.db), folder settings (desktop.ini) and download mark (NAME:Zone.Identifier).
bool systemAddedName(const std::string& name)
{
    static const std::string zone = ":Zone.Identifier";
    return (name.size() > 2 && name.compare(0, 2, "._") == 0) || name == ".DS_Store" || name == "Thumbs.db" ||
           name == "desktop.ini" ||
           (name.size() > zone.size() && name.compare(name.size() - zone.size(), zone.size(), zone) == 0);
}

// The regular files (not links) of the item folder at path that an operating system added (by
// systemAddedName); false when the folder cannot be read.
bool systemFilesIn(const std::string& path, std::vector<std::string>& out)
{
    const OpenFolder dir = openFolder(path);
    if (!dir)
        return false;
    const int fd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!systemAddedName(entry->d_name))
            continue;
        struct stat info {};
        if (entry->d_type == DT_REG ||
            (entry->d_type == DT_UNKNOWN && ::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISREG(info.st_mode)))
            out.push_back(entry->d_name);
    }
    return true;
}

// Moves the file name (bytes) of the folder below (a path in the volume ending in '/') out of the
// volume at root into the folder beside it named root + ".system-files", under the same path; a
// name taken there gets ".1", ".2", ... after it. Both folders are synced. False where it stays.
bool moveOutOfVolume(std::string root, const std::string& below, const std::string& name)
{
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    const std::string folder = root + ".system-files/" + below;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return false;
    std::string target = folder + name;
    struct stat info {};
    for (int n = 1; ::lstat(target.c_str(), &info) == 0; ++n)
        target = folder + name + "." + std::to_string(n);
    if (::rename((root + "/" + below + name).c_str(), target.c_str()) != 0)
        return false;
    for (const std::string& synced : {root + "/" + below, folder}) {
        const int fd = ::open(synced.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        ::close(fd);
    }
    return true;
}

// Whether the folder at path holds nothing (links not followed); false when it cannot be read.
bool folderEmpty(const std::string& path)
{
    const OpenFolder dir = openFolder(path);
    if (!dir)
        return false;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            return false;
    }
    return true;
}

} // namespace

std::set<std::wstring> VolumeChecker::ownFileNames(const std::wstring& kestoPath, const std::wstring& contentsPath,
                                                   const std::wstring& id)
{
    const auto endsWith = [&contentsPath](const wchar_t* tail) {
        const std::size_t size = std::wcslen(tail);
        return contentsPath.size() >= size && contentsPath.compare(contentsPath.size() - size, size, tail) == 0;
    };
    const bool clip = endsWith(L"CLPR/");
    const IndexKind kind = clip                  ? IndexKind::Clip
                           : endsWith(L"EDTR/")  ? IndexKind::Editlist
                           : endsWith(L"CMPTR/") ? IndexKind::Component
                                                 : IndexKind::None;
    std::set<std::wstring> own;
    const std::vector<const wchar_t*> suffixes =
        clip                   ? std::vector<const wchar_t*>{L"C01.SMI", L"V01.MXF", L"S01.MXF", L"R01.BIM", L"M01.XML",
                                                             L"I01.PPN", L"M02.KLV"}
        : endsWith(L"EDTR/")   ? std::vector<const wchar_t*>{L"E01.SMI", L"M01.XML"}
        : endsWith(L"CMPTR/")  ? std::vector<const wchar_t*>{L"C01.SMI", L"A01.MXF"}
                               : std::vector<const wchar_t*>{};
    for (const wchar_t* suffix : suffixes)
        own.insert(id + suffix);
    // A clip's audio files, and whatever else its index entry names: read once for every item of the
    // kind while the index files stand as they were (a check asks for each item folder).
    if (kind == IndexKind::None)
        return own;
    struct Known {
        std::wstring kestoPath;
        IndexKind kind = IndexKind::None;
        std::string signature;
        std::map<std::wstring, std::vector<std::wstring>> files;
    };
    thread_local Known t_known;
    std::string signature;
    for (const wchar_t* name : {L"INDEX.XML", L"INDEX.BUP"}) {
        std::string path;
        struct stat info {};
        if (fs::narrowPath(kestoPath + name, path) && ::lstat(path.c_str(), &info) == 0)
            signature += std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) + ":" +
                         std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + ";";
        else
            signature += "-;";
    }
    if (t_known.kestoPath != kestoPath || t_known.kind != kind || t_known.signature != signature) {
        t_known = Known{kestoPath, kind, signature, {}};
        for (auto& item : fs::indexItemFiles(kestoPath, kind))
            t_known.files[item.first] = std::move(item.second);
    }
    const auto listed = t_known.files.find(id);
    if (listed != t_known.files.end())
        own.insert(listed->second.begin(), listed->second.end());
    return own;
}

bool VolumeChecker::isNewCopyOfOwn(const std::wstring& name, const std::set<std::wstring>& own)
{
    return FileNameDecorator::isTilde(name) && own.count(FileNameDecorator::deleteInitial(name)) != 0;
}

bool VolumeChecker::isUserFileName(const std::wstring& name, const std::set<std::wstring>& own)
{
    return own.count(name) == 0 && !isNewCopyOfOwn(name, own);
}

bool VolumeChecker::soundBesideEntry(const std::wstring& contents, const std::wstring& id, const std::wstring& name) const
{
    const bool clip = contents == L"CLPR";
    const bool component = contents == L"CMPTR";
    if (!clip && !component && contents != L"EDTR")
        return false;
    const std::wstring F = m_kestoPath + contents + L"/";
    std::vector<std::wstring> ids;
    if (!fs::readIndexIds(m_kestoPath, clip ? IndexKind::Clip : component ? IndexKind::Component : IndexKind::Editlist,
                          ids) ||
        std::find(ids.begin(), ids.end(), id) == ids.end())
        return false;
    // The files the item needs: its info and metadata files (a component's info and essence files)
    // and, of a clip, those the index gives it.
    std::vector<std::wstring> needed = {id + (clip || component ? L"C01.SMI" : L"E01.SMI"),
                                        id + (component ? L"A01.MXF" : L"M01.XML")};
    std::vector<std::pair<std::wstring, std::vector<std::wstring>>> clips;
    if (clip && fs::readIndexClipFiles(m_kestoPath, clips)) {
        for (const auto& listed : clips) {
            if (listed.first == id)
                needed.insert(needed.end(), listed.second.begin(), listed.second.end());
        }
    }
    if (std::find(needed.begin(), needed.end(), name) != needed.end())
        return false;
    for (const std::wstring& file : needed) {
        std::string path;
        struct stat info {};
        if (!fs::narrowPath(F + id + L"/" + file, path) || ::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return false;
    }
    const CheckClipRepairDir clipDir(m_kestoPath, m_clipPath);
    const CheckEditlistRepairDir editlistDir(m_kestoPath, m_editlistPath);
    const CheckComponentRepairDir componentDir(m_kestoPath, m_componentPath);
    return clip        ? clipDir.listedItemStandsWhole(F, id)
           : component ? componentDir.listedItemStandsWhole(F, id)
                       : editlistDir.listedItemStandsWhole(F, id);
}

std::vector<VolumeChecker::EntryNotFile> VolumeChecker::findEntriesNotFiles() const
{
    std::vector<EntryNotFile> found;
    std::string kesto;
    if (!VolumeCheckerUtil::narrowPath(m_kestoPath, kesto))
        return found;
    std::vector<NotRegular> entries;
    if (entriesNotRegular(kesto, entries)) {
        for (const NotRegular& entry : entries) {
            const bool temporary = isTemporaryName(entry.name);
            const std::string file = temporary ? entry.name.substr(1) : entry.name;
            if (!isKestoFile(file) || (!temporary && file == "DISCMETA.XML"))
                continue;
            EntryNotFile item{L"KESTO/" + entryWide(entry.name), entryKind(entry.mode), CHECK_PENDING, L""};
            if (S_ISDIR(entry.mode)) {
                // A folder may hold anything: it is not the repair's to remove.
                item.state = CHECK_UNREADABLE;
            } else if (!temporary && pairedFile(file) != nullptr) {
                // The file itself: an interrupted update's sound new copy takes its place (it is
                // only removed, the copy is the update's to move in); else its pair's other file
                // stands in for it when that is sound; otherwise nothing replaces it and it is left.
                const std::string other = pairedFile(file);
                if (soundFile(kesto + "~" + file))
                    item.copyFrom = entryWide("~" + file);
                else if (soundFile(kesto + other))
                    item.copyFrom = entryWide(other);
                else
                    item.state = CHECK_UNREADABLE;
            }
            // A "~" or "$" name holds no file of an update (nor does the derived disc information
            // in place of a file): removed.
            found.push_back(item);
        }
    }
    // The items' folders hold files only. What stands under a temporary name is an update's
    // leftover and is removed; anything else is part of the item, which its deletion removes.
    for (const char* contents : {"CLPR", "EDTR", "CMPTR"}) {
        std::vector<std::wstring> folders;
        if (!fs::getSubFolderList(m_kestoPath + entryWide(contents) + L"/", folders))
            continue;
        std::vector<std::wstring> listed;
        fs::readIndexIds(m_kestoPath,
                         std::strcmp(contents, "CLPR") == 0   ? IndexKind::Clip
                         : std::strcmp(contents, "EDTR") == 0 ? IndexKind::Editlist
                                                              : IndexKind::Component,
                         listed);
        const std::vector<std::vector<std::wstring>> swapped = swappedFolders(entryWide(contents));
        for (const std::wstring& folder : folders) {
            if (folder.empty() || folder.front() == L'~' || folder.front() == L'$')
                continue;
            const std::wstring below = L"KESTO/" + entryWide(contents) + L"/" + folder + L"/";
            std::vector<NotRegular> files;
            try {
                if (!entriesNotRegular(kesto + contents + "/" + xercesc_x::w2c(folder.c_str()), files))
                    continue;
            } catch (...) {
                continue;
            }
            for (const NotRegular& file : files) {
                // A name is judged by its bytes (as shown, a backslash is doubled and a byte that is
                // no UTF-8 escaped): one that is no text is no file of the item either.
                const bool stale = !S_ISDIR(file.mode) && isTemporaryName(file.name);
                EntryNotFile entry{below + Util::shownName(file.name), entryKind(file.mode),
                                   stale ? CHECK_PENDING : CHECK_MISMATCH, L""};
                entry.folder = S_ISDIR(file.mode);
                entry.bytes = file.name;
                // A listed item's folder moved into this one goes back.
                if (entry.folder && Util::isText(file.name)) {
                    const std::wstring home = itemHeldByFolder(entryWide(contents), folder + L"/" + entryWide(file.name));
                    if (!home.empty())
                        entry.home = L"KESTO/" + home;
                }
                // What stands beside a sound item's files in place of none of them is no part of it:
                // a link, FIFO or the like (holding no bytes) and an empty folder are removed, a
                // folder holding something is moved out of the volume by hand; the item stays.
                const std::wstring name = Util::isText(file.name) ? entryWide(file.name) : std::wstring();
                if (!stale && soundBesideEntry(entryWide(contents), folder, name)) {
                    entry.apart = true;
                    if (!entry.folder ||
                        folderEmpty(kesto + contents + "/" + xercesc_x::w2c(folder.c_str()) + "/" + file.name))
                        entry.state = CHECK_PENDING;
                }
                found.push_back(entry);
            }
            // A user's file beside a listed item's is no part of it either: only a hand moves it
            // away. (A folder the index does not list is named as such.)
            // Folders swapped are named as such, whole.
            if (std::find(listed.begin(), listed.end(), folder) == listed.end() ||
                std::any_of(swapped.begin(), swapped.end(),
                            [&folder](const auto& cycle) {
                                return std::find(cycle.begin(), cycle.end(), folder) != cycle.end();
                            }))
                continue;
            // What an operating system adds beside the item's files is no part of it either: named
            // together, and moved out of the volume by the repair.
            std::vector<std::string> systemFiles;
            try {
                systemFilesIn(kesto + contents + "/" + xercesc_x::w2c(folder.c_str()), systemFiles);
            } catch (...) {
            }
            for (const std::string& file : systemFiles) {
                EntryNotFile entry{below + Util::shownName(file), L"a file", CHECK_MISMATCH, L""};
                entry.bytes = file;
                entry.systemFile = true;
                found.push_back(entry);
            }
            std::vector<std::string> userFiles;
            try {
                if (!userFilesIn(kesto + contents + "/" + xercesc_x::w2c(folder.c_str()),
                                 ownFileNames(m_kestoPath, m_kestoPath + entryWide(contents) + L"/", folder), userFiles))
                    continue;
            } catch (...) {
                continue;
            }
            for (const std::string& file : userFiles) {
                if (systemAddedName(file))
                    continue;
                EntryNotFile entry{below + Util::shownName(file), L"a file", CHECK_MISMATCH, L""};
                entry.bytes = file;
                entry.userFile = true;
                if (Util::isText(file))
                    entry.home = strayFileHome(entryWide(contents), folder, entryWide(file));
                entry.apart = soundBesideEntry(entryWide(contents), folder,
                                               Util::isText(file) ? entryWide(file) : std::wstring());
                found.push_back(entry);
            }
        }
    }
    return found;
}

VolumeChecker::CheckState VolumeChecker::checkEntriesNotFiles() const
{
    bool pending = false;
    bool mismatch = false;
    for (const EntryNotFile& entry : findEntriesNotFiles()) {
        if (entry.state == CHECK_UNREADABLE)
            return CHECK_UNREADABLE;
        pending = pending || entry.state == CHECK_PENDING;
        mismatch = mismatch || entry.state == CHECK_MISMATCH;
    }
    return pending ? CHECK_PENDING : mismatch ? CHECK_MISMATCH : CHECK_OK;
}

std::wstring VolumeChecker::entryNotFileLine(const EntryNotFile& entry)
{
    // Another item's folder moved into this one goes back, and so does another item's file.
    if (entry.folder && !entry.home.empty())
        return heldItemLine(entry.path.substr(0, entry.path.rfind(L'/') + 1) + entryWide(entry.bytes),
                            entry.home.substr(6));
    if (entry.userFile && !entry.home.empty()) {
        const std::size_t idAt = entry.home.find(L'/', 6) + 1;
        const std::wstring contents = entry.home.substr(6, idAt - 7);
        const std::wstring kind = contents == L"CLPR" ? L"clip" : contents == L"EDTR" ? L"edit list" : L"component";
        return entry.path + L" is one of " + kind + L" " + entry.home.substr(idAt, entry.home.find(L'/', idAt) - idAt) +
               L"'s files, which its folder lacks: " + moveBack(entry.path, entry.home);
    }
    // A user's file or folder beside an item's files: not the item's, left by hand (an empty folder
    // is the repair's to remove).
    const bool emptyFolder = entry.apart && entry.state == CHECK_PENDING && entry.folder;
    if (entry.userFile || (entry.apart && entry.state != CHECK_PENDING) || emptyFolder) {
        // "KESTO/CLPR/C0001/notes.txt": the item's kind and id from the path.
        const std::wstring contents = entry.path.substr(6, entry.path.find(L'/', 6) - 6);
        const std::size_t idAt = entry.path.find(L'/', 6) + 1;
        const std::wstring id = entry.path.substr(idAt, entry.path.find(L'/', idAt) - idAt);
        const std::wstring kind = contents == L"CLPR" ? L"clip" : contents == L"EDTR" ? L"edit list" : L"component";
        const std::wstring what = entry.path + (entry.userFile ? L" is not" : L" is a folder, not") + L" one of " +
                                  kind + L" " + id + L"'s files" + (entry.apart ? L" (the " + kind + L" is sound)" : L"");
        if (emptyFolder)
            return what + L": it is empty, and the repair removes it";
        return what + L": move it out of the " + kind + L"'s folder by hand; the repair leaves it, and a deletion or "
                      L"rename of the " + kind + L" is refused until then";
    }
    std::wstring line = entry.path + L" is " + entry.kind + L", not a file: ";
    if (entry.apart && entry.state == CHECK_PENDING)
        line += L"no file of its item, which is sound: the repair removes it, not following it";
    else if (entry.state == CHECK_PENDING && !entry.copyFrom.empty() && entry.copyFrom.front() == L'~')
        line += L"the repair removes it, not following it, and moves KESTO/" + entry.copyFrom + L" in";
    else if (entry.state == CHECK_PENDING && !entry.copyFrom.empty())
        line += L"the repair replaces it with a copy of KESTO/" + entry.copyFrom + L", not following it";
    else if (entry.state == CHECK_PENDING)
        line += L"the repair removes it, not following it";
    else if (entry.state == CHECK_MISMATCH)
        line += L"the repair leaves it with its item";
    else
        line += L"the repair leaves it; the volume is refused until it is moved out of KESTO by hand";
    return line;
}

std::wstring VolumeChecker::systemFilesLine(const std::vector<EntryNotFile>& found)
{
    std::size_t count = 0;
    std::vector<std::wstring> folders;
    std::wstring first;
    for (const EntryNotFile& entry : found) {
        if (!entry.systemFile)
            continue;
        if (count++ == 0)
            first = entry.path;
        const std::wstring folder = entry.path.substr(0, entry.path.rfind(L'/'));
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    if (count == 0)
        return std::wstring();
    return std::to_wstring(count) + (count == 1 ? L" file" : L" files") +
           L" that macOS or Windows adds beside others in a folder it opens (._NAME, .DS_Store, Thumbs.db, "
           L"desktop.ini, NAME:Zone.Identifier) " + (count == 1 ? L"stands" : L"stand") + L" in " +
           std::to_wstring(folders.size()) + (folders.size() == 1 ? L" item's folder" : L" items' folders") +
           L" (" + first + (count > 1 ? L", ..." : L"") + L"), none an item's file: the repair moves " +
           (count == 1 ? L"it" : L"them all") + L" out of the volume into the folder beside it named as the "
           L"volume with .system-files after, under the same paths, keeping " + (count == 1 ? L"it" : L"them") +
           L"; a deletion or rename of such an item is refused until then";
}

std::vector<std::wstring> VolumeChecker::entriesNotFiles() const
{
    std::vector<std::wstring> lines;
    const std::vector<EntryNotFile> found = findEntriesNotFiles();
    for (const EntryNotFile& entry : found)
        if (!entry.systemFile)
            lines.push_back(entryNotFileLine(entry));
    const std::wstring system = systemFilesLine(found);
    if (!system.empty())
        lines.push_back(system);
    return lines;
}

std::wstring VolumeChecker::entryLeftByHand(const std::wstring& contents, const std::wstring& id) const
{
    const std::wstring swapped = swappedFolderLine(contents, id);
    if (!swapped.empty())
        return swapped;
    const std::wstring folder = L"KESTO/" + contents + L"/" + id + L"/";
    const std::vector<EntryNotFile> found = findEntriesNotFiles();
    for (const EntryNotFile& entry : found) {
        if (entry.systemFile && entry.path.compare(0, folder.size(), folder) == 0)
            return systemFilesLine(found);
    }
    for (const EntryNotFile& entry : found) {
        // Beside the item's sound files and not removed by the repair, or a user's file: only a hand
        // moves it away.
        if ((entry.userFile || !entry.home.empty() || (entry.apart && entry.state != CHECK_PENDING)) &&
            entry.path.compare(0, folder.size(), folder) == 0)
            return entryNotFileLine(entry);
    }
    // One of the item's files (or its folder) in another item's folder: its move back first.
    for (const EntryNotFile& entry : found) {
        if (!entry.home.empty() && (entry.home + L"/").compare(0, folder.size(), folder) == 0)
            return entryNotFileLine(entry);
    }
    // A clip's file found in any other folder (VolumeChecker::listedFileElsewhere).
    if (contents == L"CLPR") {
        for (const std::wstring& line : listedFilesMissing()) {
            const std::size_t move = line.find(L"; move ");
            if (line.compare(0, folder.size(), folder) == 0 && move != std::wstring::npos &&
                line.compare(move + 7, folder.size(), folder) != 0)
                return line;
        }
    }
    return std::wstring();
}

std::int32_t VolumeChecker::settleEntriesNotFiles() const
{
    // The root is the KESTO path without its "KESTO/".
    const std::wstring root = m_kestoPath.substr(0, m_kestoPath.size() - 6);
    std::int32_t result = REPAIR_NONE;
    for (const EntryNotFile& entry : findEntriesNotFiles()) {
        // What an operating system added is kept beside the volume.
        if (entry.systemFile) {
            std::string top;
            const std::wstring below = entry.path.substr(0, entry.path.rfind(L'/') + 1);
            KQE_LOG_INFO(L"%ls was added by an operating system: moved out of the volume.", entry.path.c_str());
            if (!fs::narrowPath(root, top) || !moveOutOfVolume(top, xercesc_x::w2c(below.c_str()), entry.bytes))
                return REPAIR_FAILED;
            result = REPAIR_OLD;
            continue;
        }
        if (entry.state != CHECK_PENDING)
            continue;
        KQE_LOG_INFO(L"%ls is %ls, not a file: %ls.", entry.path.c_str(), entry.kind,
                     entry.copyFrom.empty() || entry.copyFrom.front() == L'~' ? L"removed" : L"replaced");
        bool settled = false;
        // No copy that loads is removed or written over here: an update's new copy stays for the
        // repair of that update. An entry of an item's folder goes by its bytes.
        if (!entry.bytes.empty()) {
            const std::wstring folder = root + entry.path.substr(0, entry.path.rfind(L'/') + 1);
            settled = fs::deleteEntry(folder, entry.bytes, entry.apart && entry.folder);
        } else if (entry.copyFrom.empty() || entry.copyFrom.front() == L'~') {
            settled = fs::deleteFile(root + entry.path);
        } else {
            std::vector<unsigned char> bytes;
            const std::wstring name = entry.path.substr(entry.path.rfind(L'/') + 1);
            try {
                settled = VolumeFile::read(xercesc_x::w2c((m_kestoPath + entry.copyFrom).c_str()), bytes) &&
                          fs::replaceWithNewCopy(m_kestoPath, name.c_str(), std::string(bytes.begin(), bytes.end()));
            } catch (...) {
                settled = false;
            }
        }
        if (!settled)
            return REPAIR_FAILED;
        result = REPAIR_OLD;
    }
    // The next reader of the index loads the one now in place.
    if (result != REPAIR_NONE)
        IndexFile::clear();
    return result;
}

std::vector<std::wstring> VolumeChecker::foldersNamedNotText() const
{
    std::vector<std::wstring> lines;
    std::string kesto;
    if (!VolumeCheckerUtil::narrowPath(m_kestoPath, kesto))
        return lines;
    for (const char* contents : {"CLPR", "EDTR", "CMPTR"}) {
        std::vector<NotRegular> entries;
        if (!entriesNotRegular(kesto + contents, entries))
            continue;
        for (const NotRegular& entry : entries) {
            if (S_ISDIR(entry.mode) && !Util::isText(entry.name))
                lines.push_back(L"KESTO/" + entryWide(contents) + L"/" + Util::shownName(entry.name) +
                                L" is a folder whose name is no UTF-8 text: the volume is refused until it is "
                                L"removed or renamed");
        }
    }
    return lines;
}
