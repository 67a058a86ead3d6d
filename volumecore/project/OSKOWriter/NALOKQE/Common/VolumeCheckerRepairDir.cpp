// Repair of one interrupted content operation: a clip, component or edit-list folder under a
// temporary name is finished or rolled back with the management files of the KESTO folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <set>
#include <string>

#include <OSKOCOREAPI/xstring.h>
#include <platform/boundedfile.h>

#include "NALOKQE/FileNameDecorator.h"
#include "NALOKQE/VolumeChecker.h"
#include "NALOKQE/VolumeFile.h"
#include "NALOKQE/WriterUtil.h"
#include "VolumeCheckerUtil.h"

namespace {

namespace vfs = VolumeCheckerUtil;

bool beginsWithText(const std::wstring& name, const std::wstring& prefix)
{
    return name.compare(0, prefix.size(), prefix) == 0;
}

bool contains(const std::vector<std::wstring>& names, const std::wstring& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The part of the name before the first occurrence of the info suffix.
std::wstring getFileNameID(const std::wstring& name, const std::wstring& info)
{
    const std::size_t at = name.find(info);
    return at == std::wstring::npos ? std::wstring() : name.substr(0, at);
}

// The id of the first info file of another item; ids that would name the folder itself or its
// parent are never taken.
bool isExistYyyyFileNameInfo(const std::vector<std::wstring>& files, const std::wstring& info,
                             const std::wstring& id, std::wstring& other)
{
    for (const std::wstring& file : files) {
        // A new copy ("~" + the own info file) names no other item.
        if (file.find(info) == std::wstring::npos || FileNameDecorator::isTilde(file))
            continue;
        const std::wstring candidate = getFileNameID(file, info);
        if (candidate == id || candidate.empty() || candidate == L"." || candidate == L"..")
            continue;
        other = candidate;
        return true;
    }
    return false;
}

// Each file of the folder beginning with `from` gets `to` in its place.
bool renamePrefixed(const std::wstring& folder, const std::wstring& from, const std::wstring& to)
{
    std::vector<std::wstring> files;
    if (!vfs::getFileList(folder, files))
        return false;
    for (const std::wstring& file : files) {
        if (beginsWithText(file, from) && !vfs::renameFile(folder + file, folder + to + file.substr(from.size())))
            return false;
    }
    return true;
}

// The new copies ("~" + N) in a content folder (ending in "/") that an interrupted flush left: dropped
// when the update is rolled back; each replaces N when it is finished.
bool settleNewCopies(const std::wstring& folder, bool finish)
{
    std::vector<std::wstring> files;
    if (!vfs::getFileList(folder, files))
        return false;
    const std::set<std::wstring> present(files.begin(), files.end());
    for (const std::wstring& file : files) {
        if (!FileNameDecorator::isTilde(file))
            continue;
        if (!finish) {
            if (!vfs::deleteFile(folder + file))
                return false;
            continue;
        }
        // The whole new copy replaces its file in one step.
        const std::wstring target = FileNameDecorator::deleteInitial(file);
        if (!(present.count(target) != 0 ? vfs::replaceFile(folder + file, folder + target)
                                         : vfs::renameFile(folder + file, folder + target)))
            return false;
    }
    return true;
}

// Whether the interrupted update's own files in the folder name `other`: a file renamed to it
// already, or the item's info file (or its new copy) naming it or the UMID the index gives it.
bool namedByOwnFiles(const std::wstring& folder, const std::vector<std::wstring>& files, const std::wstring& info,
                     const std::wstring& other, const std::wstring& otherUmid)
{
    for (const std::wstring& file : files) {
        if (beginsWithText(file, other))
            return true;
    }
    const auto upper = [](unsigned char c) { return static_cast<unsigned char>(std::toupper(c)); };
    for (const std::wstring& file : {FileNameDecorator::toNewTempName(info, L""), info}) {
        if (!contains(files, file))
            continue;
        std::vector<unsigned char> bytes;
        try {
            if (!VolumeFile::read(xercesc_x::w2c((folder + file).c_str()), bytes))
                continue;
            std::transform(bytes.begin(), bytes.end(), bytes.begin(), upper);
            for (const std::wstring& name : {other, otherUmid}) {
                std::string text = xercesc_x::w2c(name.c_str());
                std::transform(text.begin(), text.end(), text.begin(), upper);
                if (!text.empty() && std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end())
                    return true;
            }
        } catch (...) {
            return false;
        }
    }
    return false;
}

// Whether the regular files at a and b hold the same bytes (read in pieces, links not followed).
bool sameBytes(const std::string& a, const std::string& b)
{
    const int fdA = platform::openRegularFile(a, O_RDONLY | O_NOFOLLOW);
    const int fdB = fdA < 0 ? -1 : platform::openRegularFile(b, O_RDONLY | O_NOFOLLOW);
    struct stat statusA {};
    struct stat statusB {};
    bool same = fdB >= 0 && ::fstat(fdA, &statusA) == 0 && ::fstat(fdB, &statusB) == 0 &&
                statusA.st_size == statusB.st_size;
    std::string pieceA(64 * 1024, '\0');
    std::string pieceB(pieceA.size(), '\0');
    while (same) {
        bool failed = false;
        const std::size_t gotA = vfs::readUpTo(fdA, pieceA, failed);
        const std::size_t gotB = vfs::readUpTo(fdB, pieceB, failed);
        same = !failed && gotA == gotB && pieceA.compare(0, gotA, pieceB, 0, gotB) == 0;
        if (gotA == 0)
            break;
    }
    if (fdA >= 0)
        ::close(fdA);
    if (fdB >= 0)
        ::close(fdB);
    return same;
}

// Whether link is a link that leads to the regular file own (its item's file of the same name),
// which its removal leaves as it is.
bool linksToOwnFile(const std::string& link, const std::string& own)
{
    struct stat status {};
    if (::lstat(link.c_str(), &status) != 0 || !S_ISLNK(status.st_mode) || ::lstat(own.c_str(), &status) != 0 ||
        !S_ISREG(status.st_mode))
        return false;
    char* target = ::realpath(link.c_str(), nullptr);
    char* file = ::realpath(own.c_str(), nullptr);
    const bool same = target != nullptr && file != nullptr && std::string(target) == file;
    std::free(target);
    std::free(file);
    return same;
}

// Whether the folder (its bytes, ending in "/") can be read and each of its entries (a name as
// bytes, with what stands there, links not followed) is one that `is` takes.
template <class Is>
bool everyEntry(const std::string& folder, Is is)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    bool every = true;
    while (every) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            every = errno == 0;
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat status {};
        every = ::lstat((folder + name).c_str(), &status) == 0 && is(name, status);
    }
    ::closedir(dir);
    return every;
}

// Whether every entry of the folder copy (ending in "/") is a regular file that the folder item
// holds too, with the same bytes, or a link to that file: the copy is the last copy of nothing.
bool onlyCopiesOf(const std::wstring& copy, const std::wstring& item)
{
    std::string from;
    std::string to;
    if (!vfs::narrowPath(copy, from) || !vfs::narrowPath(item, to))
        return false;
    return everyEntry(from, [&](const std::string& name, const struct stat& status) {
        return S_ISREG(status.st_mode) ? sameBytes(from + name, to + name) : linksToOwnFile(from + name, to + name);
    });
}

// A letter and four digits: the form of an item id.
bool idForm(const std::wstring& id)
{
    return id.size() == 5 && id[0] >= L'A' && id[0] <= L'Z' && id.find_first_not_of(L"0123456789", 1) == std::wstring::npos;
}

// The letter of the ids of a kind of item.
wchar_t idLetter(VolumeChecker::IndexKind kind)
{
    return kind == VolumeChecker::IndexKind::Clip       ? L'C'
           : kind == VolumeChecker::IndexKind::Editlist ? L'E'
           : kind == VolumeChecker::IndexKind::Component ? L'P'
                                                         : L'\0';
}

std::int32_t status(bool done, std::int32_t result)
{
    return done ? result : VolumeChecker::REPAIR_FAILED;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Steps

bool VolumeChecker::CheckVolumeRepairDir::createOld(const std::wstring& F, const std::wstring& tempName) const
{
    return repairOld() && vfs::deleteFolder(F + tempName);
}

bool VolumeChecker::CheckVolumeRepairDir::createNew(const std::wstring& F, const std::wstring& id) const
{
    const std::wstring folder = F + FileNameDecorator::toNewTempName(id, L"");
    return repairNew() && settleNewCopies(folder + L"/", true) && vfs::renameFile(folder, F + id);
}

bool VolumeChecker::CheckVolumeRepairDir::deleteNew(const std::wstring& F, const std::wstring& tempName,
                                                    bool withEditlists) const
{
    if (!repairNew())
        return false;
    if (withEditlists && !delOrRenameDollEditlist(true))
        return false;
    return vfs::deleteFolder(F + tempName);
}

bool VolumeChecker::CheckVolumeRepairDir::renameDeleteOld(const std::wstring& F, const std::wstring& id,
                                                          bool withEditlists) const
{
    if (!repairOld())
        return false;
    if (withEditlists && !delOrRenameDollEditlist(false))
        return false;
    const std::wstring folder = F + FileNameDecorator::toDelTempName(id, L"");
    return settleNewCopies(folder + L"/", false) && vfs::renameFile(folder, F + id);
}

bool VolumeChecker::CheckVolumeRepairDir::delOrRenameDollEditlist(bool remove) const
{
    const std::wstring editlistPath = m_kestoPath + L"EDTR" + L"/";
    std::vector<std::wstring> folders;
    if (!vfs::getSubFolderList(editlistPath, folders))
        return false;
    // What the check's lines leave by hand stays as it is.
    CheckEditlistRepairDir editlists(m_kestoPath, editlistPath);
    for (const std::wstring& folder : folders) {
        if (!FileNameDecorator::isDoll(folder) || leftByHand(editlists.folderOutcome(editlistPath, folder)))
            continue;
        const bool done = remove ? vfs::deleteFolder(editlistPath + folder)
                                 : vfs::renameFile(editlistPath + folder,
                                                   editlistPath + FileNameDecorator::deleteInitial(folder));
        if (!done)
            return false;
    }
    return true;
}

bool VolumeChecker::CheckVolumeRepairDir::renameOld(const std::wstring& F, const std::wstring& id,
                                                    const std::wstring& other) const
{
    const std::wstring folder = F + FileNameDecorator::toDelTempName(id, L"");
    return repairOld() && settleNewCopies(folder + L"/", false) && renamePrefixed(folder + L"/", other, id) &&
           vfs::renameFile(folder, F + id);
}

bool VolumeChecker::CheckVolumeRepairDir::renameNew(const std::wstring& F, const std::wstring& id,
                                                    const std::wstring& other) const
{
    const std::wstring folder = F + FileNameDecorator::toDelTempName(id, L"");
    return repairNew() && settleNewCopies(folder + L"/", true) && renamePrefixed(folder + L"/", id, other) &&
           vfs::renameFile(folder, F + other);
}

bool VolumeChecker::CheckVolumeRepairDir::finishDelOrRename(const std::wstring& F, const std::wstring& id,
                                                            bool withEditlists)
{
    if (!repairNew() || !getIndexIdList())
        return false;
    std::vector<std::wstring> folders;
    if (!vfs::getSubFolderList(F, folders))
        return false;
    const std::wstring folder = F + FileNameDecorator::toDelTempName(id, L"");
    std::vector<std::wstring> files;
    if (!vfs::getFileList(folder + L"/", files))
        return false;
    // A rename that reached the index: the folder takes the new id, when its own files name it.
    for (const std::wstring& other : m_idList) {
        if (other != id && !other.empty() && !contains(folders, other) &&
            namedByOwnFiles(folder + L"/", files, id + m_fileNameInfo, other, vfs::indexUmidOf(m_kestoPath, other)))
            return settleNewCopies(folder + L"/", true) && renamePrefixed(folder + L"/", id, other) &&
                   vfs::renameFile(folder, F + other);
    }
    // Without its info file a deletion looks like a rename whose index lists the folder under an
    // id that has no folder yet; only the folder's own data can tell: a folder whose files carry
    // the UMID of such an id is kept. Any other is the deletion's, whatever else lacks a folder.
    const std::wstring info = id + m_fileNameInfo;
    if (!contains(files, info) && !contains(files, FileNameDecorator::toNewTempName(info, L"")) &&
        std::any_of(m_idList.begin(), m_idList.end(), [&](const std::wstring& other) {
            return other != id && !contains(folders, other) &&
                   vfs::carriesUmid(folder + L"/", files, vfs::indexUmidOf(m_kestoPath, other));
        }))
        return false;
    return (!withEditlists || delOrRenameDollEditlist(true)) && vfs::deleteFolder(folder);
}

int VolumeChecker::CheckVolumeRepairDir::indexListsId(const std::wstring& id, const wchar_t* indexFile)
{
    if (indexFile != nullptr) {
        std::vector<std::wstring> ids;
        if (!vfs::readIndexEntries(m_kestoPath, m_indexKind, ids, nullptr, indexFile))
            return -1;
        return contains(ids, id) ? 1 : 0;
    }
    if (!getIndexIdList())
        return -1;
    return contains(m_idList, id) ? 1 : 0;
}

bool VolumeChecker::CheckVolumeRepairDir::updateOld(const std::wstring& F, const std::vector<std::wstring>& /*files*/,
                                                    const std::wstring& tempName) const
{
    const std::wstring id = tempName.substr(std::min<std::size_t>(2, tempName.size()));
    return repairOld() && settleNewCopies(F + tempName + L"/", false) && vfs::renameFile(F + tempName, F + id);
}

bool VolumeChecker::CheckVolumeRepairDir::updateNew(const std::wstring& F, const std::vector<std::wstring>& /*files*/,
                                                    const std::wstring& tempName) const
{
    const std::wstring id = tempName.substr(std::min<std::size_t>(2, tempName.size()));
    return repairNew() && settleNewCopies(F + tempName + L"/", true) && vfs::renameFile(F + tempName, F + id);
}

bool VolumeChecker::CheckVolumeRepairDir::listedItemStandsWhole(const std::wstring& F, const std::wstring& id,
                                                                 const wchar_t* indexFile) const
{
    struct stat status {};
    try {
        if (::lstat(xercesc_x::w2c((F + id).c_str()).c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            return false;
    } catch (...) {
        return false;
    }
    const std::wstring folder = F + id + L"/";
    std::vector<std::wstring> files;
    if (!vfs::getFileList(folder, files) || !contains(files, id + m_fileNameInfo))
        return false;
    std::vector<std::pair<std::wstring, std::vector<std::wstring>>> clips;
    if (m_fileNameInfo == L"C01.SMI" && vfs::readIndexClipFiles(m_kestoPath, clips, indexFile)) {
        for (const auto& clip : clips) {
            if (clip.first != id)
                continue;
            if (!std::all_of(clip.second.begin(), clip.second.end(),
                             [&files](const std::wstring& file) { return contains(files, file); }))
                return false;
        }
    }
    const std::wstring umid = vfs::indexUmidOf(m_kestoPath, id, indexFile);
    return umid.empty() || vfs::carriesUmid(folder, files, umid);
}

std::wstring VolumeChecker::CheckVolumeRepairDir::leftoverId(const std::wstring& name)
{
    // "$" and the id, "$~", "~1" and "$1"; "~" and the id is a creation's.
    for (const wchar_t* prefix : {L"$~", L"~1", L"$1", L"$"}) {
        if (beginsWithText(name, prefix) && idForm(name.substr(std::wcslen(prefix))))
            return name.substr(std::wcslen(prefix));
    }
    return std::wstring();
}

std::wstring VolumeChecker::CheckVolumeRepairDir::updateNameId(const std::wstring& name) const
{
    // Of any kind: noItemOutcome takes those no update of the kind leaves ("$~" of a clip) for
    // the user's too.
    for (const wchar_t* prefix : {L"~", L"$", L"$~", L"~1", L"$1"}) {
        if (!beginsWithText(name, prefix))
            continue;
        const std::wstring id = name.substr(std::wcslen(prefix));
        if (idForm(id) && id[0] == idLetter(m_indexKind))
            return id;
    }
    return std::wstring();
}

bool VolumeChecker::CheckVolumeRepairDir::userFolderName(const std::wstring& F, const std::wstring& name) const
{
    if (!FileNameDecorator::isTilde(name) && !FileNameDecorator::isDoll(name))
        return false;
    // A leftover's name beside the item's folder is judged as one (leftoverOutcome).
    const std::wstring id = leftoverId(name);
    return updateNameId(name).empty() && (id.empty() || id[0] != idLetter(m_indexKind) || !Util::nameTaken(F + id));
}

VolumeChecker::LeftoverOutcome VolumeChecker::CheckVolumeRepairDir::leftoverOutcome(const std::wstring& F,
                                                                                    const std::wstring& name)
{
    // No update leaves such a name beside the item's own folder: each moves that folder to it.
    const std::wstring id = leftoverId(name);
    if (id.empty() || id[0] != idLetter(m_indexKind) || !Util::nameTaken(F + id))
        return LeftoverOutcome::None;
    return indexListsId(id, m_leftoverIndexFile) == 1 && listedItemStandsWhole(F, id, m_leftoverIndexFile) &&
                   onlyCopiesOf(F + name + L"/", F + id + L"/")
               ? LeftoverOutcome::Drop
               : LeftoverOutcome::Leave;
}

VolumeChecker::FolderOutcome VolumeChecker::CheckVolumeRepairDir::noItemOutcome(const std::wstring& F,
                                                                                const std::wstring& name)
{
    const bool creation = FileNameDecorator::isTilde(name) && name.size() > 1 && !(name[1] >= L'0' && name[1] <= L'9');
    // An id of its kind (folderOutcome has taken any other name for the user's).
    const std::wstring id = updateNameId(name);
    if (id.empty() || Util::nameTaken(F + id))
        return FolderOutcome::Settle;
    std::set<std::wstring> listed;
    bool read = false;
    for (const wchar_t* copy :
         {L"INDEX.XML", L"INDEX.BUP", L"~INDEX.XML", L"~INDEX.BUP", L"$INDEX.XML", L"$INDEX.BUP"}) {
        std::vector<std::wstring> ids;
        if (vfs::readIndexEntries(m_kestoPath, m_indexKind, ids, nullptr, copy)) {
            read = true;
            listed.insert(ids.begin(), ids.end());
        }
    }
    // An item a copy lists, pending or not, is the interrupted update's to settle.
    if (!read || listed.count(id) != 0)
        return FolderOutcome::Settle;
    // Only a deletion (or rename) and a creation of an item leave its folder without its entry.
    if (name != FileNameDecorator::toDelTempName(id, L"") && !creation)
        return FolderOutcome::LeaveNoItem;
    // What they leave: entries of the id's names (a new copy's too); a rename's also of the id a copy
    // lists without its folder. No folder: what it holds is no update's.
    std::vector<std::string> prefixes;
    for (const std::wstring& other : listed) {
        std::string bytes;
        if (!creation && !other.empty() && !Util::nameTaken(F + other) && vfs::narrowPath(other, bytes))
            prefixes.push_back(bytes);
    }
    std::string folder;
    std::string own;
    if (!vfs::narrowPath(F + name + L"/", folder) || !vfs::narrowPath(id, own))
        return FolderOutcome::LeaveNoItem;
    prefixes.push_back(own);
    // What cannot be read is left too.
    const bool only = everyEntry(folder, [&prefixes, &folder](std::string entry, const struct stat& status) {
        const std::string path = folder + entry + "/";
        if (!entry.empty() && entry.front() == '~')
            entry.erase(0, 1);
        if (std::none_of(prefixes.begin(), prefixes.end(),
                         [&entry](const std::string& prefix) { return entry.compare(0, prefix.size(), prefix) == 0; }))
            return false;
        // A folder of one of those names is the update's only while empty (one in place of a file
        // of the item, which its deletion removes); one holding anything is no update's.
        return !S_ISDIR(status.st_mode) || everyEntry(path, [](const std::string&, const struct stat&) { return false; });
    });
    return only ? FolderOutcome::FinishNoItem : FolderOutcome::LeaveNoItem;
}

VolumeChecker::FolderOutcome VolumeChecker::CheckVolumeRepairDir::folderOutcome(const std::wstring& F,
                                                                                const std::wstring& name)
{
    switch (leftoverOutcome(F, name)) {
    case LeftoverOutcome::Drop: return FolderOutcome::DropLeftover;
    case LeftoverOutcome::Leave: return FolderOutcome::LeaveLeftover;
    case LeftoverOutcome::None: break;
    }
    // A "~" or "$" name that no update leaves is the user's, whatever it holds.
    if (userFolderName(F, name))
        return FolderOutcome::LeaveUserFolder;
    if (!FileNameDecorator::isTilde(name) && !FileNameDecorator::isDoll(name))
        return FolderOutcome::Settle;
    // A creation's folder ("~" and the id), not a user metadata update's ("~1"), whose final name
    // something stands under.
    if (!FileNameDecorator::isTilde(name) || name.size() < 2 || (name[1] >= L'0' && name[1] <= L'9') ||
        !Util::nameTaken(F + FileNameDecorator::deleteInitial(name)))
        return noItemOutcome(F, name);
    switch (creationOutcome(F, name)) {
    case CreationOutcome::DropBesideListed: return FolderOutcome::DropCreation;
    case CreationOutcome::LeaveTaken: return FolderOutcome::LeaveCreation;
    case CreationOutcome::RollBack: return FolderOutcome::RollBackTaken;
    // Unreadable: the creation's repair fails as it finds it.
    default: return FolderOutcome::Settle;
    }
}

std::vector<std::wstring> VolumeChecker::CheckVolumeRepairDir::withoutLeftByHand(const std::wstring& F,
                                                                                 const std::vector<std::wstring>& names)
{
    std::vector<std::wstring> kept;
    for (const std::wstring& name : names) {
        if (!leftByHand(folderOutcome(F, name)))
            kept.push_back(name);
    }
    return kept;
}

bool VolumeChecker::CheckVolumeRepairDir::leftByHand(FolderOutcome outcome)
{
    return outcome == FolderOutcome::LeaveLeftover || outcome == FolderOutcome::LeaveCreation ||
           outcome == FolderOutcome::LeaveNoItem || outcome == FolderOutcome::LeaveUserFolder;
}

VolumeChecker::CreationOutcome VolumeChecker::CheckVolumeRepairDir::creationOutcome(const std::wstring& F,
                                                                                    const std::wstring& name)
{
    const std::wstring id = FileNameDecorator::deleteInitial(name);
    std::vector<std::wstring> files;
    if (!vfs::getFileList(F + name + L"/", files))
        return CreationOutcome::Failed;
    // A creation stands when the folder holds its info file (or the info file's new copy) and the
    // management files hold the item.
    const std::wstring info = id + m_fileNameInfo;
    if (!contains(files, info) && !contains(files, FileNameDecorator::toNewTempName(info, L"")))
        return CreationOutcome::RollBack;
    const std::int32_t c = kestoRepairDir();
    if (c == 3)
        return CreationOutcome::Failed;
    // With clean KESTO files the index tells whether the creation reached them.
    const int listed = c == 2 ? indexListsId(id) : c == 0;
    if (listed < 0)
        return CreationOutcome::Failed;
    // A creation whose final name something else took (a file, folder or link) cannot finish: it
    // is rolled back. Where the index already lists the name, its folder is dropped only beside the
    // listed item standing whole under it (another creation of the same name got there first);
    // else it is left for that name to be freed.
    const bool taken = Util::nameTaken(F + id);
    if (taken && c == 2 && listed == 1)
        return listedItemStandsWhole(F, id) ? CreationOutcome::DropBesideListed : CreationOutcome::LeaveTaken;
    if (listed == 0 || taken)
        return CreationOutcome::RollBack;
    return CreationOutcome::Finish;
}

std::int32_t VolumeChecker::CheckVolumeRepairDir::checkRepairNewFolder(const std::wstring& F,
                                                                       const std::wstring& name)
{
    switch (creationOutcome(F, name)) {
    case CreationOutcome::Finish:
        return status(createNew(F, FileNameDecorator::deleteInitial(name)), REPAIR_NEW);
    case CreationOutcome::RollBack:
    case CreationOutcome::DropBesideListed:
        return status(createOld(F, name), REPAIR_OLD);
    default:
        return REPAIR_FAILED;
    }
}

// ---------------------------------------------------------------------------------------------
// Contents: clips and components

VolumeChecker::CheckContentsRepairDir::CheckContentsRepairDir(const std::wstring& kestoPath,
                                                              const std::wstring& contentsPath)
    : CheckVolumeRepairDir(kestoPath), m_contentsPath(contentsPath)
{
    m_fileNameInfo = L"C01.SMI";
}

VolumeChecker::CheckContentsRepairDir::~CheckContentsRepairDir() = default;

std::int32_t VolumeChecker::CheckContentsRepairDir::checkRepairNewContents(const std::wstring& name)
{
    return checkRepairNewFolder(m_contentsPath, name);
}

std::int32_t VolumeChecker::CheckContentsRepairDir::checkRepairDelContents(const std::wstring& name)
{
    const std::wstring& F = m_contentsPath;
    const std::wstring id = FileNameDecorator::deleteInitial(name);
    std::vector<std::wstring> files;
    if (!vfs::getFileList(F + name + L"/", files))
        return REPAIR_FAILED;
    std::wstring other;
    const bool renamed = isExistYyyyFileNameInfo(files, m_fileNameInfo, id, other);
    const std::wstring ownInfo = id + m_fileNameInfo;
    if (!contains(files, ownInfo)) {
        if (renamed)
            return status(renameNew(F, id, other), REPAIR_NEW);
        return status(finishDelOrRename(F, id, true), REPAIR_NEW);
    }
    const std::int32_t c = kestoRepairDir();
    if (c == 3)
        return REPAIR_FAILED;
    const std::wstring folder = F + name + L"/";
    if (renamed) {
        if (c == 0)
            return status(vfs::deleteFile(folder + ownInfo) && renameNew(F, id, other), REPAIR_NEW);
        return status(vfs::deleteFile(folder + other + m_fileNameInfo) && renameDeleteOld(F, id, false),
                      REPAIR_OLD);
    }
    // With the KESTO files settled, the index tells whether the update reached them.
    const int listed = c == 2 ? indexListsId(id) : c == 1;
    if (listed < 0)
        return REPAIR_FAILED;
    if (listed == 0)
        return status(finishDelOrRename(F, id, true), REPAIR_NEW);
    return status(renameDeleteOld(F, id, true), REPAIR_OLD);
}

int VolumeChecker::CheckContentsRepairDir::delDirection(const std::wstring& name)
{
    const std::wstring id = FileNameDecorator::deleteInitial(name);
    // Only a folder of the volume's own is judged; a link is not followed.
    std::string folder;
    struct stat status {};
    std::vector<std::wstring> files;
    if (!vfs::narrowPath(m_contentsPath + name, folder) || ::lstat(folder.c_str(), &status) != 0 ||
        !S_ISDIR(status.st_mode) || !vfs::getFileList(m_contentsPath + name + L"/", files))
        return -1;
    std::wstring other;
    const bool renamed = isExistYyyyFileNameInfo(files, m_fileNameInfo, id, other);
    if (!contains(files, id + m_fileNameInfo))
        return 1;
    const std::int32_t c = kestoRepairDir();
    if (c == 3)
        return -1;
    if (renamed)
        return c == 0 ? 1 : 0;
    const int listed = c == 2 ? indexListsId(id) : c == 1;
    return listed < 0 ? -1 : listed == 0 ? 1 : 0;
}

VolumeChecker::CheckClipRepairDir::CheckClipRepairDir(const std::wstring& kestoPath, const std::wstring& clipPath)
    : CheckContentsRepairDir(kestoPath, clipPath), m_clipPath(clipPath), m_userMetaFileName(L"M02.KLV")
{
    m_indexKind = IndexKind::Clip;
}

VolumeChecker::CheckClipRepairDir::~CheckClipRepairDir() = default;

bool VolumeChecker::CheckClipRepairDir::getIndexIdList()
{
    return readIndexIds(IndexKind::Clip);
}

bool VolumeChecker::CheckClipRepairDir::userMetaOld(const std::wstring& F, const std::wstring& name) const
{
    const std::size_t c = name.find(L'C');
    return c != std::wstring::npos && repairOld() && settleNewCopies(F + name + L"/", false) &&
           vfs::renameFile(F + name, F + name.substr(c));
}

bool VolumeChecker::CheckClipRepairDir::userMetaNew(const std::wstring& F, const std::wstring& name) const
{
    const std::size_t c = name.find(L'C');
    return c != std::wstring::npos && repairNew() && settleNewCopies(F + name + L"/", true) &&
           vfs::renameFile(F + name, F + name.substr(c));
}

std::int32_t VolumeChecker::CheckClipRepairDir::checkRepairUserMeta(const std::wstring& name, bool deletion)
{
    std::vector<std::wstring> files;
    if (!vfs::getFileList(m_clipPath + name + L"/", files))
        return REPAIR_FAILED;
    const std::size_t c = name.find(L'C');
    if (c == std::wstring::npos || c == 0 || name.compare(1, c - 1, L"1") != 0)
        return REPAIR_FAILED;
    const bool present = contains(files, name.substr(c) + m_userMetaFileName);
    // A deletion whose file is gone, or a creation whose file is there, has finished.
    if (present != deletion)
        return status(userMetaNew(m_clipPath, name), REPAIR_NEW);
    return status(userMetaOld(m_clipPath, name), REPAIR_OLD);
}

std::int32_t VolumeChecker::CheckClipRepairDir::checkRepairDelFile(const std::wstring& name)
{
    return checkRepairUserMeta(name, true);
}

std::int32_t VolumeChecker::CheckClipRepairDir::checkRepairNewFile(const std::wstring& name)
{
    return checkRepairUserMeta(name, false);
}

VolumeChecker::CheckComponentRepairDir::CheckComponentRepairDir(const std::wstring& kestoPath,
                                                                const std::wstring& componentPath)
    : CheckContentsRepairDir(kestoPath, componentPath)
{
    m_indexKind = IndexKind::Component;
}

VolumeChecker::CheckComponentRepairDir::~CheckComponentRepairDir() = default;

bool VolumeChecker::CheckComponentRepairDir::getIndexIdList()
{
    return readIndexIds(IndexKind::Component);
}

// ---------------------------------------------------------------------------------------------
// Edit lists

VolumeChecker::CheckEditlistRepairDir::CheckEditlistRepairDir(const std::wstring& kestoPath,
                                                              const std::wstring& editlistPath)
    : CheckVolumeRepairDir(kestoPath), m_editlistPath(editlistPath)
{
    m_fileNameInfo = L"E01.SMI";
    m_indexKind = IndexKind::Editlist;
}

VolumeChecker::CheckEditlistRepairDir::~CheckEditlistRepairDir() = default;

bool VolumeChecker::CheckEditlistRepairDir::getIndexIdList()
{
    return readIndexIds(IndexKind::Editlist);
}

std::int32_t VolumeChecker::CheckEditlistRepairDir::checkRepairNewEditlist(const std::wstring& name)
{
    return checkRepairNewFolder(m_editlistPath, name);
}

std::int32_t VolumeChecker::CheckEditlistRepairDir::checkRepairDelEditlist(const std::wstring& name)
{
    const std::wstring& F = m_editlistPath;
    const std::wstring id = FileNameDecorator::deleteInitial(name);
    std::vector<std::wstring> files;
    if (!vfs::getFileList(F + name + L"/", files))
        return REPAIR_FAILED;
    const std::int32_t c = kestoRepairDir();
    if (c == 3)
        return REPAIR_FAILED;
    if (contains(files, id + m_fileNameInfo)) {
        const int listed = c == 2 ? indexListsId(id) : c == 1;
        if (listed < 0)
            return REPAIR_FAILED;
        if (listed == 0)
            return status(finishDelOrRename(F, id, false), REPAIR_NEW);
        return status(renameDeleteOld(F, id, false), REPAIR_OLD);
    }
    std::wstring other;
    if (!isExistYyyyFileNameInfo(files, m_fileNameInfo, id, other))
        return status(finishDelOrRename(F, id, false), REPAIR_NEW);
    // With the KESTO files settled, the index tells which way they went (a rolled-back rename
    // stopped after them is taken up the same way).
    const int back = c == 2 ? indexListsId(id) : c == 1;
    if (back < 0)
        return REPAIR_FAILED;
    if (back == 1)
        return status(renameOld(F, id, other), REPAIR_OLD);
    return status(renameNew(F, id, other), REPAIR_NEW);
}

std::int32_t VolumeChecker::CheckEditlistRepairDir::checkRepairUpdateEditlist(const std::wstring& name)
{
    const std::wstring& F = m_editlistPath;
    const std::wstring id = name.substr(std::min<std::size_t>(2, name.size()));
    std::vector<std::wstring> files;
    if (!vfs::getFileList(F + name + L"/", files))
        return REPAIR_FAILED;
    if (!contains(files, id + m_fileNameInfo))
        return status(updateNew(F, files, name), REPAIR_NEW);
    const std::int32_t c = kestoRepairDir();
    if (c == 3)
        return REPAIR_FAILED;
    // The folder's new copies go in before the KESTO files are finished: once those are, nothing
    // else would tell a later repair that the update stands.
    if (c == 0)
        return status(settleNewCopies(F + name + L"/", true) && updateNew(F, files, name), REPAIR_NEW);
    return status(updateOld(F, files, name), REPAIR_OLD);
}
