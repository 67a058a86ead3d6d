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
#include <memory>

#include <OSKOCOREAPI/xstring.h>

#include "CommonLog.h"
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

// The regular files of the item folder at path whose names are none that an update gives its
// item's files: neither beginning with the item's id nor an update's temporary name (a user's note
// left in a clip's folder). False when the folder cannot be read.
bool userFilesIn(const std::string& path, const std::string& id, std::vector<std::string>& out)
{
    const OpenFolder dir = openFolder(path);
    if (!dir)
        return false;
    const int fd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name.compare(0, id.size(), id) == 0 || isTemporaryName(name))
            continue;
        struct stat info {};
        if (entry->d_type == DT_REG ||
            (entry->d_type == DT_UNKNOWN && ::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISREG(info.st_mode)))
            out.push_back(name);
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
        const std::vector<std::pair<std::wstring, std::wstring>> swapped = swappedFolders(entryWide(contents));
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
            // Two folders swapped are named as such, whole.
            if (std::find(listed.begin(), listed.end(), folder) == listed.end() ||
                std::any_of(swapped.begin(), swapped.end(),
                            [&folder](const auto& pair) { return pair.first == folder || pair.second == folder; }))
                continue;
            std::vector<std::string> userFiles;
            try {
                if (!userFilesIn(kesto + contents + "/" + xercesc_x::w2c(folder.c_str()), xercesc_x::w2c(folder.c_str()),
                                 userFiles))
                    continue;
            } catch (...) {
                continue;
            }
            for (const std::string& file : userFiles) {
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
    // Another item's file dragged into this folder goes back.
    if (entry.userFile && !entry.home.empty()) {
        const std::size_t idAt = entry.home.find(L'/', 6) + 1;
        const std::wstring contents = entry.home.substr(6, idAt - 7);
        const std::wstring kind = contents == L"CLPR" ? L"clip" : contents == L"EDTR" ? L"edit list" : L"component";
        return entry.path + L" is one of " + kind + L" " + entry.home.substr(idAt, entry.home.find(L'/', idAt) - idAt) +
               L"'s files, which its folder lacks: " + moveBack(entry.path, entry.home);
    }
    // A user's file or folder beside an item's files: not the item's, left by hand.
    if (entry.userFile || (entry.apart && entry.state != CHECK_PENDING)) {
        // "KESTO/CLPR/C0001/notes.txt": the item's kind and id from the path.
        const std::wstring contents = entry.path.substr(6, entry.path.find(L'/', 6) - 6);
        const std::size_t idAt = entry.path.find(L'/', 6) + 1;
        const std::wstring id = entry.path.substr(idAt, entry.path.find(L'/', idAt) - idAt);
        const std::wstring kind = contents == L"CLPR" ? L"clip" : contents == L"EDTR" ? L"edit list" : L"component";
        return entry.path + (entry.userFile ? L" is not" : L" is a folder, not") + L" one of " + kind + L" " + id +
               L"'s files" + (entry.apart ? L" (the " + kind + L" is sound)" : L"") + L": move it out of the " + kind +
               L"'s folder by hand; the repair leaves it, and a deletion or rename of the " + kind +
               L" is refused until then";
    }
    std::wstring line = entry.path + L" is " + entry.kind + L", not a file: ";
    if (entry.apart && entry.state == CHECK_PENDING && !entry.folder)
        line += L"no file of its item, which is sound: the repair removes it, not following it";
    else if (entry.apart && entry.state == CHECK_PENDING)
        line += L"empty, and no file of its item, which is sound: the repair removes it";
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

std::vector<std::wstring> VolumeChecker::entriesNotFiles() const
{
    std::vector<std::wstring> lines;
    for (const EntryNotFile& entry : findEntriesNotFiles())
        lines.push_back(entryNotFileLine(entry));
    return lines;
}

std::wstring VolumeChecker::entryLeftByHand(const std::wstring& contents, const std::wstring& id) const
{
    const std::wstring swapped = swappedFolderLine(contents, id);
    if (!swapped.empty())
        return swapped;
    const std::wstring folder = L"KESTO/" + contents + L"/" + id + L"/";
    for (const EntryNotFile& entry : findEntriesNotFiles()) {
        // Beside the item's sound files and not removed by the repair, or a user's file: only a hand
        // moves it away.
        if ((entry.userFile || (entry.apart && entry.state != CHECK_PENDING)) &&
            entry.path.compare(0, folder.size(), folder) == 0)
            return entryNotFileLine(entry);
    }
    return std::wstring();
}

std::int32_t VolumeChecker::settleEntriesNotFiles() const
{
    // The root is the KESTO path without its "KESTO/".
    const std::wstring root = m_kestoPath.substr(0, m_kestoPath.size() - 6);
    std::int32_t result = REPAIR_NONE;
    for (const EntryNotFile& entry : findEntriesNotFiles()) {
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
