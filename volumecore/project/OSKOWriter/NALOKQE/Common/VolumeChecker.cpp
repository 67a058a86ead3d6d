// The volume check and repair: the check, the management files of the KESTO folder and the
// temporary files inside content folders.
#include "NALOKQE/VolumeChecker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cwctype>
#include <ctime>
#include <set>

#include <NRTFileIO/AliasStreamWriter.h>
#include <OSKOCOREAPI/VolumeConfinement.h>
#include <OSKOCOREAPI/Win32Shims.h>
#include <OSKOCOREAPI/xstring.h>

#include "CommonLog.h"
#include "NALOKQE/FileNameDecorator.h"
#include "NALOKQE/FolderTemporaries.h"
#include "NALOKQE/IndexFile.h"
#include "NALOKQE/RvfsCtrlVolume.h"
#include "NALOKQE/TableInfoBase.h"
#include "NALOKQE/VolumeFile.h"
#include "NALOKQE/WriterUtil.h"
#include "VolumeCheckerUtil.h"

namespace {

namespace fs = VolumeCheckerUtil;

const wchar_t* const kAliasXml = L"ALIAS.XML";
const wchar_t* const kAliasBup = L"ALIAS.BUP";
const wchar_t* const kDiscinfoXml = L"DISCINFO.XML";
const wchar_t* const kDiscinfoBup = L"DISCINFO.BUP";
const wchar_t* const kIndexXml = L"INDEX.XML";
const wchar_t* const kIndexBup = L"INDEX.BUP";
const wchar_t* const kDiscmetaXml = L"DISCMETA.XML";

// The management files in the order their new copies are resolved.
const wchar_t* const kManagementFiles[] = {kDiscinfoXml, kDiscinfoBup, kAliasBup, kAliasXml,
                                           kDiscmetaXml, kIndexBup,    kIndexXml};

// Of a file of the index or alias pair: whether it is the index's, whether it is the backup, and
// the other file of its pair.
struct PairFile {
    bool index;
    bool backup;
    const wchar_t* other;
};

PairFile pairFileOf(const std::wstring& name)
{
    const bool index = name == kIndexXml || name == kIndexBup;
    const bool backup = name == kIndexBup || name == kAliasBup;
    return {index, backup, index ? (backup ? kIndexXml : kIndexBup) : (backup ? kAliasXml : kAliasBup)};
}

// Whether the files a and b of the KESTO folder (both read) give every element, attribute and text
// the same value.
bool sameKestoValues(const std::wstring& kestoPath, const wchar_t* a, const wchar_t* b)
{
    std::vector<unsigned char> bytesA;
    std::vector<unsigned char> bytesB;
    std::string pathA;
    std::string pathB;
    if (!VolumeCheckerUtil::narrowPath(kestoPath + a, pathA) || !VolumeCheckerUtil::narrowPath(kestoPath + b, pathB) ||
        !VolumeFile::read(pathA, bytesA) || !VolumeFile::read(pathB, bytesB))
        return false;
    VolumeCheckerUtil::DocumentValues valuesA;
    VolumeCheckerUtil::DocumentValues valuesB;
    return bytesA == bytesB || (VolumeCheckerUtil::readDocumentValues(kestoPath + a, valuesA) &&
                                VolumeCheckerUtil::readDocumentValues(kestoPath + b, valuesB) && valuesA == valuesB);
}

// Whether the files a and b of the index pair list other items (whose folders stand or not).
bool listOtherItems(const std::wstring& kestoPath, const wchar_t* a, const wchar_t* b)
{
    std::set<std::wstring> listed[2];
    return VolumeCheckerUtil::listedItemIds(kestoPath, kestoPath + a, false, listed[0]) &&
           VolumeCheckerUtil::listedItemIds(kestoPath, kestoPath + b, false, listed[1]) && listed[0] != listed[1];
}

// Whether the file of a pair in the KESTO folder loads as the updates load it.
bool pairFileLoads(const std::wstring& kestoPath, const wchar_t* file, bool index)
{
    std::string path;
    if (!index)
        return VolumeCheckerUtil::managementFileLoads(kestoPath + file);
    return VolumeCheckerUtil::narrowPath(kestoPath + file, path) && VolumeCheckerUtil::indexFileLoads(path);
}

std::wstring newTemp(const std::wstring& name)
{
    return FileNameDecorator::toNewTempName(name, L"");
}

std::wstring delTemp(const std::wstring& name)
{
    return FileNameDecorator::toDelTempName(name, L"");
}

bool beginsWith(const std::wstring& name, wchar_t c)
{
    return !name.empty() && name.front() == c;
}

// The first folder whose name begins with c.
const std::wstring* firstBeginningWith(const std::vector<std::wstring>& names, wchar_t c)
{
    for (const std::wstring& name : names) {
        if (beginsWith(name, c))
            return &name;
    }
    return nullptr;
}

bool isDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

// A name an update leaves in KESTO: the new copy of a management file or the set-aside index pair.
// Any other "~" or "$" name is no update's and is left alone.
bool isUpdateName(const std::wstring& name)
{
    if (FileNameDecorator::isTilde(name)) {
        const std::wstring target = FileNameDecorator::deleteInitial(name);
        return std::any_of(std::begin(kManagementFiles), std::end(kManagementFiles),
                           [&target](const wchar_t* file) { return target == file; });
    }
    return name == delTemp(kIndexXml) || name == delTemp(kIndexBup);
}

// A disc meta for the index of id kestoId, as a volume is initialised with.
std::string freshDiscMetaFor(const std::string& kestoId)
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    char date[32] = "2000-01-01T00:00:00Z";
    if (::gmtime_r(&now, &parts) != nullptr)
        std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<DiscMeta xmlns=\"urn:schemas-merid:discMeta:ver.2.00\" xmlns:lib=\"urn:schemas-merid:lib:ver.2.00\">\n"
           "\t<KestoIdRef value=\"" + kestoId + "\"/>\n\t<InitializedDate value=\"" + date + "\"/>\n</DiscMeta>\n";
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CheckVolumeRepairDir: listings and the KESTO files

VolumeChecker::CheckVolumeRepairDir::CheckVolumeRepairDir(const std::wstring& kestoPath) : m_kestoPath(kestoPath) {}

VolumeChecker::CheckVolumeRepairDir::~CheckVolumeRepairDir() = default;

bool VolumeChecker::CheckVolumeRepairDir::getIndexIdList()
{
    return true;
}

bool VolumeChecker::CheckVolumeRepairDir::readIndexIds(IndexKind kind)
{
    m_idList.clear();
    return fs::readIndexIds(m_kestoPath, kind, m_idList);
}

bool VolumeChecker::CheckVolumeRepairDir::getFileList(const std::wstring& folder, std::vector<std::wstring>& out)
{
    return fs::getFileList(folder + L"/", out);
}

bool VolumeChecker::CheckVolumeRepairDir::getFolderList(const std::wstring& folder, std::vector<std::wstring>& out)
{
    return fs::getSubFolderList(folder + L"/", out);
}

bool VolumeChecker::CheckVolumeRepairDir::checkFolderList(const std::vector<std::wstring>& names)
{
    return std::any_of(names.begin(), names.end(), [](const std::wstring& name) {
        return FileNameDecorator::isTilde(name) || FileNameDecorator::isDoll(name);
    });
}

bool VolumeChecker::CheckVolumeRepairDir::checkFileList(const std::vector<std::wstring>& names)
{
    return std::any_of(names.begin(), names.end(), &FileNameDecorator::isTilde);
}

bool VolumeChecker::CheckVolumeRepairDir::isExistNewFileNameID(const std::vector<std::wstring>& names,
                                                               std::wstring& out)
{
    const std::wstring* found = firstBeginningWith(names, L'~');
    if (found != nullptr)
        out = *found;
    return found != nullptr;
}

bool VolumeChecker::CheckVolumeRepairDir::isExistDelFileNameID(const std::vector<std::wstring>& names,
                                                               std::wstring& out)
{
    const std::wstring* found = firstBeginningWith(names, L'$');
    if (found != nullptr)
        out = *found;
    return found != nullptr;
}

bool VolumeChecker::CheckVolumeRepairDir::checkIndex(const std::vector<std::wstring>& folderNames) const
{
    if (folderNames.size() != m_idList.size())
        return false;
    std::vector<std::wstring> folders(folderNames);
    std::vector<std::wstring> ids(m_idList);
    std::sort(folders.begin(), folders.end());
    std::sort(ids.begin(), ids.end());
    return folders == ids;
}

std::int32_t VolumeChecker::CheckVolumeRepairDir::checkRepairDir(const std::wstring& kestoPath) const
{
    std::vector<std::wstring> files;
    if (!getFileList(kestoPath, files))
        return 3;
    const std::set<std::wstring> names(files.begin(), files.end());
    const auto has = [&names](const std::wstring& name) { return names.count(name) != 0; };
    // The index pair is set aside only once every new copy is whole, before any file moves: a new
    // copy beside its index file means the update never got that far, whatever else is new.
    for (const wchar_t* index : {kIndexXml, kIndexBup}) {
        if (has(newTemp(index)) && has(index))
            return 1;
    }
    bool tempSeen = false;
    for (const std::wstring& name : names) {
        if (!FileNameDecorator::isTilde(name) || !isUpdateName(name))
            continue;
        const std::wstring target = FileNameDecorator::deleteInitial(name);
        if (has(target) || has(delTemp(target))) {
            tempSeen = true;
            continue;
        }
        // A new list whose old copy is gone stands only when its backup (or the backup's new
        // copy) is there too.
        if (target == kAliasXml)
            return has(kAliasBup) || has(newTemp(kAliasBup)) ? 0 : 1;
        if (target == kDiscinfoXml)
            return has(kDiscinfoBup) || has(newTemp(kDiscinfoBup)) ? 0 : 1;
        return 0;
    }
    if (tempSeen)
        return 1;
    // Every new copy moved in, the old index pair not yet removed: finished but for that.
    return has(delTemp(kIndexXml)) || has(delTemp(kIndexBup)) ? 0 : 2;
}

namespace {

const wchar_t* const kIndexPair[] = {kIndexXml, kIndexBup};
const wchar_t* const kListFiles[] = {kAliasBup, kAliasXml, kDiscmetaXml};
// The alias list with its backup, and the disc meta: each family keeps its list while one of its
// files loads.
const std::vector<std::vector<const wchar_t*>> kListFamilies = {{kAliasXml, kAliasBup}, {kDiscmetaXml}};

// What an index file name will hold once a repair is done: the path of the file that ends up
// under it ("" for none).
struct IndexOutcome {
    std::wstring path[2]; // INDEX.XML, INDEX.BUP
    std::vector<std::wstring> dropped;
};

// Whether the outcome leaves a file of the pair that loads (the repair then writes it over the
// other), or at least drops no copy that loads: a repair that cannot settle the index leaves
// every copy it found. The copy kept is never older than a dropped one that loads: it lists every
// item such a copy lists whose folder stands under its own name (items of the interrupted update
// stand under temporary names).
bool keepsTheIndex(const std::wstring& k, const IndexOutcome& outcome)
{
    for (const std::wstring& path : outcome.path) {
        if (path.empty() || !fs::managementFileLoads(path))
            continue;
        std::set<std::wstring> kept;
        if (!fs::listedItemIds(k, path, false, kept))
            return true;
        return std::none_of(outcome.dropped.begin(), outcome.dropped.end(), [&](const std::wstring& dropped) {
            std::set<std::wstring> listed;
            return fs::managementFileLoads(dropped) && fs::listedItemIds(k, dropped, true, listed) &&
                   !std::includes(kept.begin(), kept.end(), listed.begin(), listed.end());
        });
    }
    return std::none_of(outcome.dropped.begin(), outcome.dropped.end(), &fs::managementFileLoads);
}

// The alias and disc-meta files whose new copy takes the file's place (every other copy is
// dropped). Finishing moves every copy in, but a copy beside its file replaces it only when it
// loads (false otherwise). A roll back drops every copy, but where the family would then keep no
// file that loads while a copy beside its file does, such copies take their files' places. A copy
// without its file is the update's: moved in when finishing, dropped when rolling back.
bool listCopiesReplacing(const std::wstring& k, bool finish, std::set<std::wstring>& replacing)
{
    for (const std::vector<const wchar_t*>& family : kListFamilies) {
        bool keeps = false;
        std::vector<std::wstring> spare;
        for (const wchar_t* name : family) {
            const bool copy = fs::isFileExist(k + newTemp(name));
            const bool main = fs::isFileExist(k + name);
            if (!copy || (!main && !finish)) {
                keeps = keeps || (main && fs::managementFileLoads(k + name));
                continue;
            }
            if (finish) {
                if (main && !fs::managementFileLoads(k + newTemp(name)))
                    return false;
                replacing.insert(name);
            } else if (fs::managementFileLoads(k + name)) {
                keeps = true;
            } else if (fs::managementFileLoads(k + newTemp(name))) {
                spare.push_back(name);
            }
        }
        if (!finish && !keeps)
            replacing.insert(spare.begin(), spare.end());
    }
    return true;
}

// An alias or disc-meta file already removed for its new copy: the update is past the point where
// a roll back keeps the old list.
bool listFileRemoved(const std::wstring& k)
{
    return std::any_of(std::begin(kListFiles), std::end(kListFiles), [&k](const wchar_t* name) {
        return fs::isFileExist(k + newTemp(name)) && !fs::isFileExist(k + name);
    });
}

} // namespace

// Each step leaves names from which checkRepairDir still decides the same way, so a repair
// stopped anywhere is taken up again by the next one. No step removes or overwrites the last
// copy of a management file that loads: when the outcome would, nothing is changed.
bool VolumeChecker::CheckVolumeRepairDir::repairOld() const
{
    return rollBackKesto(true);
}

bool VolumeChecker::CheckVolumeRepairDir::repairNew() const
{
    return finishKesto(true);
}

bool VolumeChecker::CheckVolumeRepairDir::rollBackKesto(bool apply) const
{
    const std::wstring& k = m_kestoPath;
    // A set-aside index file is the old one and takes its place back, unless the update never got
    // to set its file aside (its new copy is still beside the file, which loads): then it is an
    // earlier update's leftover, older than the file in place.
    IndexOutcome outcome;
    bool stale[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
        const std::wstring name = kIndexPair[i];
        const bool setAside = fs::isFileExist(k + delTemp(name));
        const bool copy = fs::isFileExist(k + newTemp(name));
        const bool main = fs::isFileExist(k + name);
        stale[i] = setAside && copy && main && fs::managementFileLoads(k + name);
        if (setAside && !stale[i]) {
            outcome.path[i] = k + delTemp(name);
            if (main)
                outcome.dropped.push_back(k + name);
        } else {
            if (main)
                outcome.path[i] = k + name;
            if (setAside)
                outcome.dropped.push_back(k + delTemp(name));
        }
        if (copy)
            outcome.dropped.push_back(k + newTemp(name));
    }
    std::set<std::wstring> replacing;
    if (!keepsTheIndex(k, outcome) || !listCopiesReplacing(k, false, replacing))
        return false;
    if (!apply)
        return true;
    // A new index file already moved in becomes a new copy again first: from then on the names tell
    // a later repair to roll back, also where this one was turned from finishing.
    for (int i : {1, 0}) {
        const std::wstring name = kIndexPair[i];
        if (fs::isFileExist(k + delTemp(name)) && !stale[i] && fs::isFileExist(k + name) &&
            !fs::isFileExist(k + newTemp(name)) && !fs::renameFile(k + name, k + newTemp(name)))
            return false;
    }
    // The old index goes back (replacing a new one still in place), while the new copies still
    // tell that the update is rolled back.
    for (int i : {1, 0}) {
        const std::wstring setAside = k + delTemp(kIndexPair[i]);
        if (!fs::isFileExist(setAside))
            continue;
        if (!(stale[i] ? fs::deleteFile(setAside) : fs::replaceFile(setAside, k + kIndexPair[i])))
            return false;
    }
    for (const wchar_t* name : kManagementFiles) {
        const std::wstring copy = k + newTemp(name);
        if (!fs::isFileExist(copy))
            continue;
        if (!(replacing.count(name) != 0 ? fs::replaceFile(copy, k + name) : fs::deleteFile(copy)))
            return false;
    }
    return true;
}

bool VolumeChecker::CheckVolumeRepairDir::finishKesto(bool apply) const
{
    const std::wstring& k = m_kestoPath;
    // A new copy replaces its file by one rename, and only a copy that loads replaces a file.
    std::set<std::wstring> replacing;
    if (!listCopiesReplacing(k, true, replacing))
        return false;
    // A new index copy that does not load replaces nothing. Beside a file that does not load either
    // (met only where the names pointed the other way) it goes, and the file is written back from
    // the other of the pair.
    IndexOutcome outcome;
    bool cut[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
        const std::wstring name = kIndexPair[i];
        const bool copy = fs::isFileExist(k + newTemp(name));
        const bool main = fs::isFileExist(k + name);
        cut[i] = copy && main && !fs::managementFileLoads(k + newTemp(name));
        if (cut[i] && fs::managementFileLoads(k + name))
            return false;
        if (copy || main)
            outcome.path[i] = copy && !cut[i] ? k + newTemp(name) : k + name;
        if (copy && main)
            outcome.dropped.push_back(cut[i] ? k + newTemp(name) : k + name);
    }
    // A set-aside index file goes once a successor is in place: its own file, or the other file of
    // the pair when that loads (it is then the index every reader takes). Without one it is put
    // back: it is the last copy of the index.
    bool putBack[2] = {false, false};
    std::wstring successor[2] = {outcome.path[0], outcome.path[1]};
    for (int i = 0; i < 2; ++i) {
        const std::wstring setAside = k + delTemp(kIndexPair[i]);
        if (!fs::isFileExist(setAside))
            continue;
        const std::wstring& other = successor[1 - i];
        if (successor[i].empty() && (other.empty() || !fs::managementFileLoads(other))) {
            putBack[i] = true;
            outcome.path[i] = setAside;
        } else {
            outcome.dropped.push_back(setAside);
        }
    }
    if (!keepsTheIndex(k, outcome))
        return false;
    if (!apply)
        return true;

    // An index file that does not load beside its whole new copy goes first, and a cut copy beside
    // one (only a repair turned from rolling back meets either): from then on the names tell a
    // later repair to finish.
    for (int i : {1, 0}) {
        const std::wstring name = kIndexPair[i];
        const std::wstring gone = cut[i] ? k + newTemp(name) : k + name;
        if (fs::isFileExist(k + newTemp(name)) && fs::isFileExist(k + name) && !fs::managementFileLoads(k + name) &&
            !fs::deleteFile(gone))
            return false;
    }
    // The disc information is dropped rather than left inconsistent with the finished update.
    for (const wchar_t* name : {kDiscinfoXml, kDiscinfoBup}) {
        const std::wstring path = k + name;
        const std::wstring copy = k + newTemp(name);
        if (fs::isFileExist(copy) ? !fs::replaceFile(copy, path) : fs::isFileExist(path) && !fs::deleteFile(path))
            return false;
    }
    // The new index pair first: the set-aside old pair keeps the decision "finish" until it is in.
    for (const wchar_t* name : {kIndexBup, kIndexXml, kAliasBup, kAliasXml, kDiscmetaXml}) {
        const std::wstring copy = k + newTemp(name);
        if (fs::isFileExist(copy) && !fs::replaceFile(copy, k + name))
            return false;
    }
    for (int i : {1, 0}) {
        const std::wstring setAside = k + delTemp(kIndexPair[i]);
        if (!fs::isFileExist(setAside))
            continue;
        if (!(putBack[i] ? fs::renameFile(setAside, k + kIndexPair[i]) : fs::deleteFile(setAside)))
            return false;
    }
    return true;
}

std::int32_t VolumeChecker::CheckVolumeRepairDir::kestoRepairDir() const
{
    const std::int32_t r = checkRepairDir(m_kestoPath);
    if (r != 0 && r != 1)
        return r;
    const auto keeps = [this](std::int32_t direction) {
        return direction == 0 ? finishKesto(false) : rollBackKesto(false);
    };
    if (keeps(r))
        return r;
    // The other way round: finishing an update rolled back by its names takes its whole new
    // copies; rolling back one to be finished takes the set-aside index back, as long as no alias
    // or disc-meta file has gone for its copy.
    const std::int32_t other = 1 - r;
    if ((other == 0 || !listFileRemoved(m_kestoPath)) && keeps(other))
        return other;
    return 3;
}

std::int32_t VolumeChecker::CheckVolumeRepairDir::renameOptionalName() const
{
    const std::int32_t r = kestoRepairDir();
    if (r == 0)
        return repairNew() ? r : 3;
    if (r == 1)
        return repairOld() ? r : 3;
    return r;
}

std::int32_t VolumeChecker::CheckVolumeRepairDir::defragCleaning(const std::wstring& contentsPath,
                                                                 const std::vector<std::wstring>& folderNames,
                                                                 RepairDir direction) const
{
    std::int32_t result = direction.value;
    for (const std::wstring& folderName : folderNames) {
        const std::wstring folder = contentsPath + folderName + L"/";
        std::vector<std::wstring> files;
        // An empty folder holds no new copy to settle.
        if (!fs::getFileList(folder, files))
            return 3;
        const std::set<std::wstring> present(files.begin(), files.end());
        // A "~" file that is no new copy of one of the item's own files is the user's.
        const std::set<std::wstring> own = ownFileNames(m_kestoPath, contentsPath, folderName);
        for (const std::wstring& file : files) {
            if (!isNewCopyOfOwn(file, own))
                continue;
            const std::wstring target = FileNameDecorator::deleteInitial(file);
            if (present.count(target) != 0) {
                if (direction.value == 1 || direction.value == 2) {
                    if (!fs::deleteFile(folder + file))
                        return 3;
                    if (direction.value == 2)
                        result = 1;
                } else if (!fs::replaceFile(folder + file, folder + target)) {
                    // Replaced in one step: the file is never missing.
                    return 3;
                }
            } else {
                if (!fs::renameFile(folder + file, folder + target))
                    return 3;
                result = 0;
            }
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// VolumeChecker

VolumeChecker::VolumeChecker(const std::wstring& volumeRoot)
    : m_kestoPath(OSKOCORE::resolvedVolumeRoot(volumeRoot) + L"/" + L"KESTO" + L"/"),
      m_clipPath(m_kestoPath + L"CLPR" + L"/"),
      m_editlistPath(m_kestoPath + L"EDTR" + L"/"), m_componentPath(m_kestoPath + L"CMPTR" + L"/")
{
    // The check judges an index as the writers load it, through the metadata libraries.
    Util::startMetaLibraries();
}

std::vector<std::wstring> VolumeChecker::copiesNotLoading(bool indexOnly) const
{
    std::vector<std::wstring> found;
    for (const wchar_t* file : {kIndexXml, kIndexBup, kAliasXml, kAliasBup, kDiscmetaXml}) {
        if (indexOnly && file != kIndexXml && file != kIndexBup)
            continue;
        for (const std::wstring& name : {std::wstring(file), newTemp(file), delTemp(file)}) {
            // Only a regular file is a copy; what else stands there is the entries' check's.
            struct stat status {};
            try {
                if (::lstat(xercesc_x::w2c((m_kestoPath + name).c_str()).c_str(), &status) != 0 ||
                    !S_ISREG(status.st_mode))
                    continue;
            } catch (...) {
                continue;
            }
            if (!fs::managementFileLoads(m_kestoPath + name))
                found.push_back(L"KESTO/" + name);
        }
    }
    return found;
}

std::vector<std::wstring> VolumeChecker::takenFinalNames() const
{
    std::vector<std::wstring> found;
    CheckClipRepairDir clipDir(m_kestoPath, m_clipPath);
    CheckEditlistRepairDir editlistDir(m_kestoPath, m_editlistPath);
    CheckComponentRepairDir componentDir(m_kestoPath, m_componentPath);
    const struct {
        const std::wstring* path;
        CheckVolumeRepairDir* dir;
        CheckContentsRepairDir* contents; // null for edit lists
        const wchar_t* noun;              // what an item of the folder is, and what makes one
        const wchar_t* making;
    } kinds[] = {{&m_clipPath, &clipDir, &clipDir, L"clip", L"recording"},
                 {&m_editlistPath, &editlistDir, nullptr, L"edit list", L"creation"},
                 {&m_componentPath, &componentDir, &componentDir, L"component", L"creation"}};
    const wchar_t* mended = nullptr;
    bool mendRead = false;
    std::vector<std::wstring> held; // shown already
    for (const auto& kind : kinds) {
        const std::wstring& path = *kind.path;
        std::vector<std::wstring> folders;
        if (!fs::getSubFolderList(path, folders))
            continue;
        if (!mendRead && CheckVolumeRepairDir::checkFolderList(folders)) {
            mended = indexAfterMend();
            mendRead = true;
        }
        kind.dir->judgeLeftoversBy(mended);
        for (const std::wstring& folder : folders) {
            const std::wstring below = L"KESTO/" + path.substr(m_kestoPath.size());
            const std::wstring itemId = CheckVolumeRepairDir::leftoverId(folder);
            const std::wstring id = FileNameDecorator::deleteInitial(folder);
            const FolderOutcome outcome = kind.dir->folderOutcome(path, folder);
            switch (outcome) {
            case FolderOutcome::Settle:
                // A deletion's or rename's folder without its item's: which way the repair takes it.
                if (kind.contents != nullptr && folder == delTemp(id) && !id.empty() && std::iswalpha(id[0]) &&
                    !Util::nameTaken(path + id)) {
                    const int direction = kind.contents->delDirection(folder);
                    if (direction >= 0)
                        found.push_back(below + folder + L" is the folder of " + kind.noun + L" " + id +
                                        L" that an interrupted deletion or rename set aside: the repair " +
                                        (direction == 1 ? L"finishes the deletion or rename (" + below + folder +
                                                              L" is removed, or takes the id the index lists)"
                                                        : L"rolls it back (" + below + folder + L" is " + below + id +
                                                              L" again)"));
                }
                break;
            case FolderOutcome::DropLeftover:
                found.push_back(below + itemId + L" holds the item the index lists, whole, and " + below + folder +
                                L" only copies of its files: the repair removes " + below + folder + L", leaving " +
                                itemId + L" as it is");
                break;
            case FolderOutcome::LeaveLeftover:
                found.push_back(below + folder + L" stands beside " + below + itemId +
                                L" and is not only copies of the files of the item the index lists whole there: the "
                                L"repair leaves it until it is moved out of the volume by hand");
                break;
            case FolderOutcome::DropCreation:
                found.push_back(below + id +
                                L" holds the item the index lists, whole: the repair removes the interrupted "
                                L"creation's " + below + folder + L", leaving " + id + L" as it is");
                break;
            case FolderOutcome::LeaveCreation:
                found.push_back(below + id + L" does not hold the item the index lists whole: the repair leaves the "
                                L"creation " + below + folder + L" until " + below + id +
                                L" is moved out of the volume by hand (it then finishes the creation)");
                break;
            case FolderOutcome::RollBackTaken:
                found.push_back(below + id + L" is taken by something else: the repair rolls the creation " + below +
                                folder + L" back");
                break;
            case FolderOutcome::LeaveUserFolder: {
                // A listed item's folder renamed by hand, or moved into this one, goes back.
                const auto item = itemFolderIn(below.substr(6, below.size() - 7), folder);
                if (!item.first.empty())
                    held.push_back(heldItemLine(L"KESTO/" + item.first, item.second));
                else
                    found.push_back(below + folder + L" is a folder whose name no update of this program leaves (no "
                                    L"temporary name of " + (kind.noun[0] == L'e' ? L"an " : L"a ") + kind.noun +
                                    L" id): it is not the repair's, which leaves it; move it out of the volume by hand");
                break;
            }
            case FolderOutcome::FinishNoItem:
            case FolderOutcome::LeaveNoItem: {
                const bool creation = FileNameDecorator::isTilde(folder) && itemId.empty();
                const std::wstring of = creation ? id : itemId;
                const bool deletion = folder == delTemp(of);
                const std::wstring noun = kind.noun;
                const std::wstring article = noun[0] == L'e' ? L"an " : L"a ";
                // What the folder is, and the update its name belongs to.
                const std::wstring update = creation ? std::wstring(kind.making) : L"deletion or rename";
                const std::wstring what =
                    creation   ? article + noun + L" " + of + L" whose " + update + L" was interrupted"
                    : deletion ? L"a folder left by an interrupted deletion or rename of " + noun + L" " + of
                               : L"a folder under a temporary name of " + noun + L" " + of;
                std::wstring line = below + folder + L" is " + what + L": no copy of the index lists " + of +
                                    L" and no folder " + below + of + L" holds it";
                if (outcome == FolderOutcome::FinishNoItem)
                    line += L"; it holds only what the interrupted " + update + L" leaves: the repair " +
                            (creation ? L"rolls it back (" + below + folder + L" is removed)"
                                      : L"finishes it (" + below + folder + L" is removed, or takes the id the index "
                                        L"lists)");
                else
                    line += (creation || deletion ? L"; it holds more than the interrupted " + update + L" leaves"
                                                  : std::wstring(L"; no update leaves such a folder")) +
                            L": the repair leaves it until it is moved out of the volume by hand";
                found.push_back(line);
                break;
            }
            }
        }
    }
    // A name holding a control character is shown escaped: no name breaks a line.
    for (std::wstring& line : found)
        line = Util::shownText(line);
    found.insert(found.end(), held.begin(), held.end());
    return found;
}

std::vector<std::pair<std::wstring, std::wstring>> VolumeChecker::indexClipUmids() const
{
    std::vector<std::wstring> ids;
    std::vector<std::wstring> umids;
    std::vector<std::pair<std::wstring, std::wstring>> clips;
    if (!fs::readIndexEntries(m_kestoPath, IndexKind::Clip, ids, &umids))
        return clips;
    for (std::size_t i = 0; i < ids.size() && i < umids.size(); ++i)
        clips.emplace_back(ids[i], umids[i]);
    return clips;
}

bool VolumeChecker::anyIndexCopyLoads() const
{
    for (const wchar_t* file : {kIndexXml, kIndexBup}) {
        for (const std::wstring& name : {std::wstring(file), newTemp(file), delTemp(file)}) {
            if (fs::managementFileLoads(m_kestoPath + name))
                return true;
        }
    }
    return false;
}

VolumeChecker::CheckState VolumeChecker::checkVolume(bool aliasListReplaced, bool viewReads)
{
    const CheckState state = checkVolumeState(aliasListReplaced);
    // No repair makes an index where no copy of it loads: what is pending cannot settle the volume.
    if (state == CHECK_PENDING && !anyIndexCopyLoads())
        return CHECK_UNREADABLE;
    // The last step: every listed item reads through the read-only view as a host reads it.
    if (state == CHECK_OK && viewReads && !viewStepLines().empty())
        return CHECK_MISMATCH;
    return state;
}

VolumeChecker::CheckState VolumeChecker::checkVolumeState(bool aliasListReplaced, bool leftByHandSettled)
{
    KQE_LOG_INFO(L"CheckVolume start.");
    m_pendingByValues = false;
    // A link (or a file) in place of one of the volume's folders is a folder the check cannot list.
    if (!Util::kestoFoldersAreReal(m_kestoPath))
        return CHECK_UNREADABLE;
    // A clip or edit-list folder that is missing is made again by the repair.
    if (!foldersMissing().empty())
        return CHECK_PENDING;
    CheckClipRepairDir clipDir(m_kestoPath, m_clipPath);
    CheckEditlistRepairDir editlistDir(m_kestoPath, m_editlistPath);
    CheckComponentRepairDir componentDir(m_kestoPath, m_componentPath);
    std::vector<std::wstring> clips;
    if (!fs::getSubFolderList(m_clipPath, clips))
        return CHECK_UNREADABLE;
    // Leftovers beside their items are judged by the index as the repair mends it first.
    if (leftByHandSettled) {
        std::vector<std::wstring> folders[2];
        const bool temporary = CheckVolumeRepairDir::checkFolderList(clips) ||
                               (fs::getSubFolderList(m_editlistPath, folders[0]) &&
                                CheckVolumeRepairDir::checkFolderList(folders[0])) ||
                               (fs::getSubFolderList(m_componentPath, folders[1]) &&
                                CheckVolumeRepairDir::checkFolderList(folders[1]));
        const wchar_t* mended = temporary ? indexAfterMend() : nullptr;
        clipDir.judgeLeftoversBy(mended);
        editlistDir.judgeLeftoversBy(mended);
        componentDir.judgeLeftoversBy(mended);
        clips = clipDir.withoutLeftByHand(m_clipPath, clips);
    }
    if (CheckVolumeRepairDir::checkFolderList(clips))
        return CHECK_PENDING;
    std::vector<std::wstring> editlists;
    if (!fs::getSubFolderList(m_editlistPath, editlists))
        return CHECK_UNREADABLE;
    if (leftByHandSettled)
        editlists = editlistDir.withoutLeftByHand(m_editlistPath, editlists);
    if (CheckVolumeRepairDir::checkFolderList(editlists))
        return CHECK_PENDING;
    // A volume without a component folder lists none.
    std::vector<std::wstring> components;
    if (fs::isFileExist(m_componentPath)) {
        if (!fs::getSubFolderList(m_componentPath, components))
            return CHECK_UNREADABLE;
        if (leftByHandSettled)
            components = componentDir.withoutLeftByHand(m_componentPath, components);
        if (CheckVolumeRepairDir::checkFolderList(components))
            return CHECK_PENDING;
    }
    std::vector<std::wstring> kestoFiles;
    if (!fs::getFileList(m_kestoPath, kestoFiles))
        return CHECK_UNREADABLE;
    // A set-aside index file ("$") is as pending as a new copy.
    if (std::any_of(kestoFiles.begin(), kestoFiles.end(), &isUpdateName))
        return CHECK_PENDING;
    for (const auto* contents : {&clips, &editlists}) {
        const std::wstring& base = contents == &clips ? m_clipPath : m_editlistPath;
        for (const std::wstring& folder : *contents) {
            std::vector<std::wstring> files;
            if (!fs::getFileList(base + folder + L"/", files))
                return CHECK_UNREADABLE;
            // Only an update's new copy of one of the item's own files; any other is the user's.
            const std::set<std::wstring> own = ownFileNames(m_kestoPath, base, folder);
            if (std::any_of(files.begin(), files.end(),
                            [&own](const std::wstring& file) { return isNewCopyOfOwn(file, own); }))
                return CHECK_PENDING;
        }
    }
    // A link, FIFO or folder where a management file or an item's file belongs.
    const CheckState entries = checkEntriesNotFiles();
    if (entries == CHECK_UNREADABLE || entries == CHECK_PENDING)
        return entries;
    // What an update refuses to load is reported: an INDEX.XML that a sound INDEX.BUP can replace
    // as pending, and a backup that its sound file can replace.
    if (const CheckState index = checkIndexFiles())
        return index;
    if (pairToMend(kAliasBup) != nullptr || pairToMend(kAliasXml) != nullptr)
        return CHECK_PENDING;
    // Files of a pair that each list what the other lacks: no repair chooses between them. An alias
    // list that loads from neither file is the repair's to set aside. Either fault of the alias list
    // is left to a caller that replaces the list whole: that settles it.
    if (!pairsDiverging(aliasListReplaced).empty())
        return CHECK_UNREADABLE;
    if (!aliasListReplaced && !aliasListSetAside().empty())
        return CHECK_PENDING;
    // Values of the index that the items' files attest in neither file: no update writes one file
    // over the other until they are settled by hand (the repair leaves them).
    m_pendingByValues = !pairValuesUnsettled().empty();
    if (m_pendingByValues && !leftByHandSettled)
        return CHECK_PENDING;
    // Values both files give alike that the clips' own files contradict: the repair settles them.
    if (!m_pendingByValues && !indexValuesContradicted().changes.empty())
        return CHECK_PENDING;
    if (!clipDir.getIndexIdList())
        return CHECK_UNREADABLE;
    if (!clipDir.checkIndex(clips))
        return CHECK_MISMATCH;
    if (!editlistDir.getIndexIdList())
        return CHECK_UNREADABLE;
    // Components are compared as clips are.
    if (!componentDir.getIndexIdList())
        return CHECK_UNREADABLE;
    if (!componentDir.checkIndex(components) || !editlistDir.checkIndex(editlists) || entries == CHECK_MISMATCH ||
        !aliasesOfNoItem().empty() || !unstorableAliases().empty() || !listedFilesMissing().empty() ||
        !itemFilesNotReading().empty() || !swappedFolders(L"CLPR").empty() || !swappedFolders(L"EDTR").empty() ||
        !swappedFolders(L"CMPTR").empty())
        return CHECK_MISMATCH;
    // A DISCMETA.XML that does not load is put right by the repair (or by the volume's opening) and
    // does not stop an opening here; a folder in its place is reported.
    return checkDiscMeta() == CHECK_UNREADABLE ? CHECK_UNREADABLE : CHECK_OK;
}

std::vector<std::wstring> VolumeChecker::indexFolderDifferences() const
{
    std::vector<std::wstring> lines;
    const struct {
        const wchar_t* kind;
        IndexKind index;
        const std::wstring* path;
        const wchar_t* folder;
        const wchar_t* contents;
    } kinds[] = {{L"edit list", IndexKind::Editlist, &m_editlistPath, L"KESTO/EDTR/", L"EDTR"},
                 {L"clip", IndexKind::Clip, &m_clipPath, L"KESTO/CLPR/", L"CLPR"},
                 {L"component", IndexKind::Component, &m_componentPath, L"KESTO/CMPTR/", L"CMPTR"}};
    // Folders swapped by name first: the moves back settle them.
    for (const auto& kind : kinds)
        for (const auto& cycle : swappedFolders(kind.contents))
            lines.push_back(swappedFoldersLine(kind.contents, cycle));
    // Edit lists first: a clip's deletion takes along the edit lists that use it, moving their
    // folders aside, and so refuses while one of them is listed without its folder.
    for (const auto& kind : kinds) {
        std::vector<std::wstring> folders;
        std::vector<std::wstring> ids;
        // A volume without a component folder holds no component folder.
        const bool none = kind.index == IndexKind::Component && !fs::isFileExist(*kind.path);
        if ((!none && !fs::getSubFolderList(*kind.path, folders)) || !fs::readIndexIds(m_kestoPath, kind.index, ids))
            return {};
        const std::set<std::wstring> present(folders.begin(), folders.end());
        const std::set<std::wstring> listed(ids.begin(), ids.end());
        // An item whose folder a user renamed is named with the move back, before any deletion.
        for (const std::wstring& id : listed) {
            if (present.count(id) != 0)
                continue;
            std::wstring elsewhere = itemElsewhereLine(kind.contents, id);
            if (elsewhere.empty())
                elsewhere = renamedItemLine(kind.contents, id);
            lines.push_back(!elsewhere.empty() ? elsewhere
                                               : std::wstring(kind.kind) + L" " + id + L": listed in the index, no folder " +
                                                     kind.folder + id);
        }
        for (const std::wstring& folder : present) {
            if (listed.count(folder) != 0)
                continue;
            const std::wstring elsewhere = itemElsewhereLine(kind.contents, folder);
            // A hidden folder is what a system leaves (a Mac's .Trashes holding the user's trashed
            // files), no item's: no deletion is named for it.
            const std::wstring whole = elsewhere.empty() ? unlistedWholeItemLine(kind.contents, folder) : std::wstring();
            if (elsewhere.empty() && whole.empty() && beginsWith(folder, L'.'))
                lines.push_back(kind.folder + Util::shownText(folder) + L" is a hidden folder, no " + kind.kind +
                                L"'s (what a system leaves, a user's trash): move it out of the volume by hand");
            else
                lines.push_back(!elsewhere.empty() ? elsewhere
                                : !whole.empty()   ? whole
                                                   : std::wstring(kind.kind) + L" folder " + kind.folder +
                                                         Util::shownText(folder) + L": not listed in the index");
        }
    }
    for (const auto& found : {aliasesOfNoItem(), unstorableAliases()})
        lines.insert(lines.end(), found.begin(), found.end());
    return lines;
}

std::vector<std::wstring> VolumeChecker::aliasesOfNoItem() const
{
    std::vector<std::wstring> lines;
    TableInfoBase table(m_kestoPath.c_str());
    const Alias::AliasData* aliases = table.getAliasData();
    std::vector<std::wstring> ids[3];
    if (aliases == nullptr || !fs::readIndexIds(m_kestoPath, IndexKind::Clip, ids[0]) ||
        !fs::readIndexIds(m_kestoPath, IndexKind::Editlist, ids[1]) ||
        !fs::readIndexIds(m_kestoPath, IndexKind::Component, ids[2]))
        return lines;
    // An alias names its item while the index lists the id or the item's folder is there.
    const auto noItem = [&](const std::vector<std::wstring>& listed, const std::wstring& path, const wchar_t* id,
                            const wchar_t* kind, const wchar_t* value) {
        if (std::find(listed.begin(), listed.end(), id) != listed.end() || fs::isFileExist(path + id))
            return;
        lines.push_back(std::wstring(kind) + L" alias " + Util::shownText(value) + L": names " + id +
                        L", neither listed in the index nor a folder on the volume");
    };
    for (const Alias::ClipAlias& alias : aliases->clipTable.alias)
        noItem(ids[0], m_clipPath, alias.clipId, L"clip", alias.value);
    for (const Alias::EditlistAlias& alias : aliases->editlistTable.alias)
        noItem(ids[1], m_editlistPath, alias.EditlistId, L"edit list", alias.value);
    for (const Alias::ComponentAlias& alias : aliases->componentTable.alias)
        noItem(ids[2], m_componentPath, alias.ComponentId, L"component", alias.value);
    return lines;
}

std::vector<std::wstring> VolumeChecker::pendingNames() const
{
    std::vector<std::wstring> names;
    const auto relative = [this](const std::wstring& path) {
        return L"KESTO/" + Util::shownText(path.substr(m_kestoPath.size()));
    };
    // Item folders under a temporary name, the KESTO files an update left, new copies of files
    // inside clip and edit-list folders: what the check looks at. Sorted.
    std::vector<std::wstring> contents[2];
    const CheckClipRepairDir clipDir(m_kestoPath, m_clipPath);
    const CheckEditlistRepairDir editlistDir(m_kestoPath, m_editlistPath);
    const CheckComponentRepairDir componentDir(m_kestoPath, m_componentPath);
    for (const std::wstring* path : {&m_clipPath, &m_editlistPath, &m_componentPath}) {
        std::vector<std::wstring> folders;
        if (!fs::getSubFolderList(*path, folders))
            continue;
        const CheckVolumeRepairDir& dir = path == &m_clipPath       ? static_cast<const CheckVolumeRepairDir&>(clipDir)
                                          : path == &m_editlistPath ? static_cast<const CheckVolumeRepairDir&>(editlistDir)
                                                                    : componentDir;
        // A name no update leaves is the user's folder (takenFinalNames names it).
        for (const std::wstring& folder : folders) {
            if ((FileNameDecorator::isTilde(folder) || FileNameDecorator::isDoll(folder)) &&
                !dir.userFolderName(*path, folder))
                names.push_back(relative(*path + folder));
        }
        if (path != &m_componentPath)
            contents[path == &m_clipPath ? 0 : 1] = folders;
    }
    std::vector<std::wstring> kestoFiles;
    if (fs::getFileList(m_kestoPath, kestoFiles)) {
        for (const std::wstring& file : kestoFiles) {
            if (isUpdateName(file))
                names.push_back(relative(m_kestoPath + file));
        }
    }
    for (int kind = 0; kind < 2; ++kind) {
        for (const std::wstring& folder : contents[kind]) {
            const std::wstring path = (kind == 0 ? m_clipPath : m_editlistPath) + folder + L"/";
            std::vector<std::wstring> files;
            if (!fs::getFileList(path, files))
                continue;
            const std::set<std::wstring> own =
                ownFileNames(m_kestoPath, kind == 0 ? m_clipPath : m_editlistPath, folder);
            for (const std::wstring& file : files) {
                if (isNewCopyOfOwn(file, own))
                    names.push_back(relative(path + file));
            }
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

VolumeChecker::CheckState VolumeChecker::checkIndexFiles() const
{
    std::string kesto;
    try {
        kesto = xercesc_x::w2c(m_kestoPath.c_str());
    } catch (...) {
        return CHECK_UNREADABLE;
    }
    // The updates read INDEX.XML whenever it can be read, INDEX.BUP only in its place; an index
    // they refuse is mended only from a backup they take.
    std::vector<unsigned char> bytes;
    const bool xmlReadable = VolumeFile::read(kesto + "INDEX.XML", bytes) && !bytes.empty();
    const std::string xml = kesto + "INDEX.XML";
    const std::string bup = kesto + "INDEX.BUP";
    if (!fs::indexFileLoads(xmlReadable ? xml : bup))
        return xmlReadable && fs::indexFileLoads(bup) ? CHECK_PENDING : CHECK_UNREADABLE;
    // INDEX.XML that loads is mended only where it lacks what its backup lists; an empty one is
    // mended as one cut short.
    struct stat status {};
    const bool xmlEmpty = ::lstat(xml.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0;
    if (pairToMend(kIndexBup) != nullptr || ((xmlReadable || xmlEmpty) && pairToMend(kIndexXml) != nullptr))
        return CHECK_PENDING;
    // Values of INDEX.XML that the items' files contradict where they attest those of INDEX.BUP,
    // beside others they attest: an update would write them into INDEX.BUP.
    return indexValuesMerged() ? CHECK_PENDING : CHECK_OK;
}

const wchar_t* VolumeChecker::pairToMend(const wchar_t* name) const
{
    std::string kesto;
    if (!fs::narrowPath(m_kestoPath, kesto))
        return nullptr;
    const PairFile pair = pairFileOf(name);
    const bool backup = pair.backup;
    const wchar_t* other = pair.other;
    const auto loads = [this, &pair](const wchar_t* file) { return pairFileLoads(m_kestoPath, file, pair.index); };
    // Only a regular file is written over (what stands in its place is reported, not replaced).
    struct stat status {};
    const std::string path = kesto + xercesc_x::w2c(name);
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || !loads(other))
        return nullptr;
    if (!loads(name))
        return other;
    // The file the updates read is written back from the other where it lacks what that lists
    // (an older copy put back, a lost write) and lists nothing that one lacks, or where, listing the
    // same items, it gives their folders files they lack and the other does not (a damaged name).
    if (backup)
        return nullptr;
    const std::pair<std::wstring, std::wstring> only = listedOnlyByEach(name, other);
    if (only.first.empty() && !only.second.empty())
        return other;
    if (!only.first.empty() || !pair.index)
        return nullptr;
    if (!filesFoldersLack(name).empty() && filesFoldersLack(other).empty())
        return other;
    // Listing the same items, it gives some of them values their own files contradict where the
    // other gives the values they attest.
    return indexValuesDiffering().sound == other ? other : nullptr;
}

std::vector<std::wstring> VolumeChecker::filesFoldersLack(const wchar_t* name) const
{
    std::vector<std::wstring> files;
    const std::wstring listed = L": listed in the index for clip ";
    for (const std::wstring& line : listedFilesMissing(name)) {
        if (line.find(listed) != std::wstring::npos)
            files.push_back(line.substr(0, line.find(listed)));
    }
    return files;
}

std::wstring VolumeChecker::filesFoldersLackLine(const wchar_t* name, const wchar_t* from) const
{
    const std::vector<std::wstring> files = filesFoldersLack(name);
    if (files.empty())
        return std::wstring();
    std::wstring shown;
    for (const std::wstring& file : files)
        shown += (shown.empty() ? L"" : L", ") + file;
    return std::wstring(L"KESTO/") + name + L" gives clips files their folders lack (" + shown + L") while KESTO/" +
           from + L" gives them only files that stand";
}

VolumeChecker::CheckState VolumeChecker::checkDiscMeta() const
{
    std::string path;
    try {
        path = xercesc_x::w2c(m_kestoPath.c_str()) + "DISCMETA.XML";
    } catch (...) {
        return CHECK_UNREADABLE;
    }
    // A volume without one is left as it is by the check and the repair (the view opens it
    // without); the writers write one first (discMetaMissing).
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || fs::discMetaFileLoads(path))
        return CHECK_OK;
    // A new DISCMETA.XML can replace a damaged file, not a folder in its place.
    return S_ISDIR(status.st_mode) ? CHECK_UNREADABLE : CHECK_PENDING;
}

std::vector<std::wstring> VolumeChecker::pairFilesToMend() const
{
    std::vector<std::wstring> lines;
    for (const wchar_t* name : {kIndexXml, kIndexBup, kAliasXml, kAliasBup}) {
        const wchar_t* from = pairToMend(name);
        if (from == nullptr)
            continue;
        const std::wstring lacking = listedOnlyByEach(name, from).second;
        const std::wstring damaged = lacking.empty() ? filesFoldersLackLine(name, from) : std::wstring();
        const std::wstring values = lacking.empty() && damaged.empty() && pairFileLoads(m_kestoPath, name, true)
                                        ? indexValuesDiffering().line
                                        : std::wstring();
        lines.push_back(!lacking.empty()   ? lacking
                        : !damaged.empty() ? damaged
                        : !values.empty()  ? values
                                           : std::wstring(L"KESTO/") + name + L" does not load while KESTO/" + from +
                                                 L" does");
    }
    if (lines.empty() && indexValuesMerged())
        lines.push_back(indexValuesDiffering().line);
    if (lines.empty()) {
        const std::wstring contradicted = indexValuesContradicted().line;
        if (!contradicted.empty())
            lines.push_back(contradicted);
    }
    return lines;
}

bool VolumeChecker::indexValuesMerged() const
{
    if (pairToMend(kIndexXml) != nullptr || pairToMend(kIndexBup) != nullptr)
        return false;
    const IndexValues values = indexValuesDiffering();
    return values.sound == nullptr && !values.unsettled && !values.toXml.empty();
}

const wchar_t* VolumeChecker::pairToRestore(const wchar_t* name) const
{
    std::string kesto;
    if (!fs::narrowPath(m_kestoPath, kesto))
        return nullptr;
    const PairFile pair = pairFileOf(name);
    // The other file is a regular file that loads as the updates load it.
    struct stat status {};
    if (::lstat((kesto + xercesc_x::w2c(pair.other)).c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        !pairFileLoads(m_kestoPath, pair.other, pair.index))
        return nullptr;
    if (::lstat((kesto + xercesc_x::w2c(name)).c_str(), &status) != 0)
        return errno == ENOENT ? pair.other : nullptr;
    // A backup that loads beside its file and lists nothing of what stands that the file lacks (what
    // pairToMend and pairsDiverging take), but lacks what the file lists.
    if (!pair.backup || !S_ISREG(status.st_mode) || pairToMend(name) != nullptr || pairToMend(pair.other) != nullptr)
        return nullptr;
    const std::pair<std::wstring, std::wstring> only = listedOnlyByEach(name, pair.other);
    if (!only.first.empty())
        return nullptr;
    if (!only.second.empty())
        return pair.other;
    // Entries of items whose folders are gone count too: the two files list the same ids. An alias
    // list's backup is written from its file where they give any value differently; the index's
    // only where the items' own files attest its file's values (indexValuesDiffering).
    if (!pair.index)
        return sameKestoValues(m_kestoPath, name, pair.other) ? nullptr : pair.other;
    return listOtherItems(m_kestoPath, name, pair.other) || indexValuesDiffering().sound == pair.other ? pair.other
                                                                                                    : nullptr;
}

std::vector<std::wstring> VolumeChecker::strayKestoCopies() const
{
    std::vector<std::wstring> lines;
    std::vector<std::wstring> files;
    if (!fs::getFileList(m_kestoPath, files))
        return lines;
    std::sort(files.begin(), files.end());
    for (const std::wstring& file : files) {
        const std::size_t start = file.find_first_not_of(L"~$");
        if (start == 0 || start == std::wstring::npos || isUpdateName(file))
            continue;
        const std::wstring target = file.substr(start);
        if (std::any_of(std::begin(kManagementFiles), std::end(kManagementFiles),
                        [&target](const wchar_t* name) { return target == name; }))
            lines.push_back(L"KESTO/" + file + L" is under a name no update makes: no update or repair reads or "
                            L"removes it; move it out of the volume by hand");
    }
    return lines;
}

std::vector<std::wstring> VolumeChecker::pairFilesToRestore() const
{
    std::vector<std::wstring> lines;
    for (const wchar_t* name : {kIndexXml, kIndexBup, kAliasXml, kAliasBup}) {
        const wchar_t* from = pairToRestore(name);
        if (from == nullptr)
            continue;
        const std::wstring file = std::wstring(L"KESTO/") + name;
        const std::wstring source = std::wstring(L"KESTO/") + from;
        const std::wstring lacking = listedOnlyByEach(name, from).second;
        const bool otherIds = name == std::wstring(kIndexBup) && listOtherItems(m_kestoPath, name, from);
        const std::wstring damaged = filesFoldersLackLine(name, from);
        const std::wstring values =
            name == std::wstring(kIndexBup) ? indexValuesDiffering().line : std::wstring();
        if (!fs::isFileExist(m_kestoPath + name))
            lines.push_back(file + L" is missing while " + source + L" loads: the repair writes it from " + source);
        else if (!lacking.empty())
            lines.push_back(lacking + L": the repair writes " + file + L" from " + source);
        else if (otherIds)
            lines.push_back(file + L" lists other items than " + source + L": the repair writes it from " + source);
        else if (name == std::wstring(kIndexBup) && !damaged.empty())
            lines.push_back(damaged + L": the repair writes " + file + L" from " + source);
        else if (!values.empty())
            lines.push_back(values);
        else
            lines.push_back(file + L" differs from " + source + L" in what it gives the items it lists: the repair "
                            L"writes it from " + source);
    }
    return lines;
}

std::vector<std::wstring> VolumeChecker::pairValuesUnsettled() const
{
    for (const wchar_t* name : {kIndexXml, kIndexBup}) {
        if (pairToMend(name) != nullptr || pairToRestore(name) != nullptr)
            return {};
    }
    const IndexValues values = indexValuesDiffering();
    if (!values.unsettled)
        return {};
    return {values.line};
}

std::int32_t VolumeChecker::mendPairs() const
{
    // Values both files give alike that the clips' own files contradict, then values of the index
    // taken from the file the items' files attest, each file written whole.
    const std::int32_t contradicted = mendIndexValuesContradicted();
    if (contradicted == REPAIR_FAILED)
        return contradicted;
    std::int32_t result = mendIndexValues();
    if (result == REPAIR_FAILED)
        return result;
    if (result == REPAIR_NONE)
        result = contradicted;
    // The index from its backup first: INDEX.BUP is then written from a whole INDEX.XML. The alias
    // list likewise. A file missing, or a backup lacking what its file lists, is written too.
    for (const wchar_t* name : {kIndexXml, kIndexBup, kAliasXml, kAliasBup}) {
        const wchar_t* from = pairToMend(name);
        if (from == nullptr)
            from = pairToRestore(name);
        if (from == nullptr)
            continue;
        std::vector<unsigned char> bytes;
        KQE_LOG_INFO(L"%ls does not load or lacks what %ls lists. %ls copied over it.", name, from, from);
        if (!VolumeFile::read(xercesc_x::w2c((m_kestoPath + from).c_str()), bytes) ||
            !fs::replaceWithNewCopy(m_kestoPath, name, std::string(bytes.begin(), bytes.end())))
            return REPAIR_FAILED;
        IndexFile::clear();
        result = REPAIR_OLD;
    }
    return result;
}

std::int32_t VolumeChecker::mendManagementFiles() const
{
    const CheckState index = checkIndexFiles();
    const CheckState discMeta = index == CHECK_UNREADABLE ? CHECK_OK : checkDiscMeta();
    const std::int32_t pairs = index == CHECK_UNREADABLE ? REPAIR_NONE : mendPairs();
    if (pairs == REPAIR_FAILED)
        return REPAIR_FAILED;
    const std::int32_t aliasAside = index == CHECK_UNREADABLE ? REPAIR_NONE : setAliasListAside();
    if (aliasAside == REPAIR_FAILED)
        return REPAIR_FAILED;
    if (pairs == REPAIR_NONE && aliasAside == REPAIR_NONE && discMeta != CHECK_PENDING)
        return REPAIR_NONE;
    if (discMeta == CHECK_PENDING && mendDiscMeta() == REPAIR_FAILED)
        return REPAIR_FAILED;
    return REPAIR_OLD;
}

bool VolumeChecker::discMetaMissing() const
{
    std::string path;
    try {
        path = xercesc_x::w2c(m_kestoPath.c_str()) + "DISCMETA.XML";
    } catch (...) {
        return false;
    }
    struct stat status {};
    return ::lstat(path.c_str(), &status) != 0 && errno == ENOENT && !fs::indexKestoId(m_kestoPath).empty();
}

std::string VolumeChecker::freshDiscMeta() const
{
    const std::string kestoId = fs::indexKestoId(m_kestoPath);
    return kestoId.empty() ? std::string() : freshDiscMetaFor(kestoId);
}

std::int32_t VolumeChecker::mendDiscMeta(bool missingToo) const
{
    if (checkDiscMeta() != CHECK_PENDING && !(missingToo && discMetaMissing()))
        return REPAIR_NONE;
    // No copy of it is kept: a new one for the index, as an opening volume makes.
    const std::string fresh = freshDiscMeta();
    KQE_LOG_INFO(L"DISCMETA.XML is missing or does not load. A new one written for the index.");
    if (fresh.empty() || !fs::replaceWithNewCopy(m_kestoPath, kDiscmetaXml, fresh))
        return REPAIR_FAILED;
    return REPAIR_OLD;
}

std::int32_t VolumeChecker::dropFolders(CheckVolumeRepairDir& dir, const std::wstring& F,
                                       std::vector<std::wstring>& names)
{
    if (!CheckVolumeRepairDir::checkFolderList(names))
        return REPAIR_NONE;
    dir.judgeLeftoversBy(indexAfterMend());
    std::vector<std::wstring> kept;
    for (const std::wstring& name : names) {
        // As the check's line for it names. A creation dropped or rolled back is the creation's
        // repair's (checkRepairNewFolder, from the same outcome), in its turn after the deletions,
        // and so is a deletion or creation of no item that is finished or rolled back.
        const FolderOutcome outcome = dir.folderOutcome(F, name);
        if (outcome == FolderOutcome::DropLeftover)
            return fs::deleteFolder(F + name) ? REPAIR_OLD : REPAIR_FAILED;
        if (!CheckVolumeRepairDir::leftByHand(outcome))
            kept.push_back(name);
    }
    names.swap(kept);
    return REPAIR_NONE;
}

const wchar_t* VolumeChecker::indexAfterMend() const
{
    const wchar_t* from = pairToMend(kIndexXml);
    if (from == nullptr)
        from = pairToRestore(kIndexXml);
    return from != nullptr && std::wstring(from) == kIndexBup ? kIndexBup : nullptr;
}

std::int32_t VolumeChecker::repairVolumeImpl()
{
    // A link, FIFO or the like where a management file or an update's temporary copy belongs is
    // settled first, never followed.
    const std::int32_t entries = settleEntriesNotFiles();
    if (entries == REPAIR_FAILED)
        return REPAIR_FAILED;
    std::vector<std::wstring> clips;
    if (!fs::getSubFolderList(m_clipPath, clips))
        return REPAIR_FAILED;
    CheckClipRepairDir clipDir(m_kestoPath, m_clipPath);
    if (const std::int32_t dropped = dropFolders(clipDir, m_clipPath, clips))
        return dropped;
    if (const std::wstring* name = firstBeginningWith(clips, L'$')) {
        if (name->size() > 1 && isDigit((*name)[1]))
            return (*name)[1] == L'1' ? clipDir.checkRepairDelFile(*name) : REPAIR_FAILED;
        return clipDir.checkRepairDelContents(*name);
    }
    if (const std::wstring* found = firstBeginningWith(clips, L'~')) {
        const std::wstring name = *found;
        if (name.size() > 1 && isDigit(name[1]))
            return name[1] == L'1' ? clipDir.checkRepairNewFile(name) : REPAIR_FAILED;
        const std::int32_t result = clipDir.checkRepairNewContents(name);
        if (result == REPAIR_FAILED)
            return result;
        // The item's own folder is settled; the other clip folders may hold new copies of files.
        std::vector<std::wstring> others;
        others.reserve(clips.size());
        for (const std::wstring& clip : clips) {
            if (clip != name)
                others.push_back(clip);
        }
        if (clipDir.defragCleaning(m_clipPath, others, RepairDir{2}) == REPAIR_FAILED)
            return REPAIR_FAILED;
        return result;
    }
    // A volume without a component folder lists none.
    std::vector<std::wstring> components;
    if (fs::isFileExist(m_componentPath)) {
        if (!fs::getSubFolderList(m_componentPath, components))
            return REPAIR_FAILED;
        CheckComponentRepairDir componentDir(m_kestoPath, m_componentPath);
        if (const std::int32_t dropped = dropFolders(componentDir, m_componentPath, components))
            return dropped;
        if (const std::wstring* name = firstBeginningWith(components, L'$'))
            return componentDir.checkRepairDelContents(*name);
        if (const std::wstring* name = firstBeginningWith(components, L'~'))
            return componentDir.checkRepairNewContents(*name);
    }
    std::vector<std::wstring> editlists;
    if (!fs::getSubFolderList(m_editlistPath, editlists))
        return REPAIR_FAILED;
    CheckEditlistRepairDir editlistDir(m_kestoPath, m_editlistPath);
    if (const std::int32_t dropped = dropFolders(editlistDir, m_editlistPath, editlists))
        return dropped;
    if (const std::wstring* name = firstBeginningWith(editlists, L'$')) {
        if (name->size() > 1 && (*name)[1] == L'~')
            return editlistDir.checkRepairUpdateEditlist(*name);
        return editlistDir.checkRepairDelEditlist(*name);
    }
    if (const std::wstring* name = firstBeginningWith(editlists, L'~'))
        return editlistDir.checkRepairNewEditlist(*name);

    const CheckVolumeRepairDir kestoDir(m_kestoPath);
    const std::int32_t e = kestoDir.renameOptionalName();
    if (e == 3)
        return REPAIR_FAILED;
    const std::int32_t f = kestoDir.defragCleaning(m_clipPath, clips, RepairDir{e});
    if (f == 3)
        return REPAIR_FAILED;
    const std::int32_t g = kestoDir.defragCleaning(m_editlistPath, editlists, RepairDir{f});
    switch (g) {
    case 0: return REPAIR_NEW;
    case 1: return REPAIR_OLD;
    // Nothing interrupted: a management file damaged in place is mended from what is sound.
    case 2: {
        std::int32_t mended = mendManagementFiles();
        // A whole item the index does not list is listed again from its own files, also where a
        // relisting stopped between the two files of the index left the one just mended.
        if (mended != REPAIR_FAILED) {
            const std::int32_t relisted = relistWholeItems();
            mended = relisted == REPAIR_FAILED || mended == REPAIR_NONE ? relisted : mended;
        }
        return mended == REPAIR_NONE ? entries : mended;
    }
    default: return REPAIR_FAILED;
    }
}

bool VolumeChecker::restoreAliasList() const
{
    // The list every operation takes from ALIAS.BUP when ALIAS.XML does not load is put back,
    // through a new copy renamed over it: ALIAS.XML is never cut short in place.
    const XercesInitializer xerces;
    std::string kesto;
    try {
        kesto = xercesc_x::w2c(m_kestoPath.c_str());
    } catch (...) {
        return true;
    }
    if (!xerces.good() || !AliasStreamWriterImpl::listNeedsBackup(kesto))
        return true;
    KQE_LOG_INFO(L"ALIAS.XML does not load. ALIAS.BUP copied over it.");
    std::vector<unsigned char> bytes;
    if (VolumeFile::read(kesto + "ALIAS.BUP", bytes) &&
        fs::replaceWithNewCopy(m_kestoPath, kAliasXml, std::string(bytes.begin(), bytes.end())))
        return true;
    KQE_LOG_ERROR(L"ALIAS.XML not restored from ALIAS.BUP");
    return false;
}

void VolumeChecker::removeFolderTemporariesOfVolume() const
{
    // The root is the KESTO path without its "KESTO/".
    std::string root;
    try {
        root = xercesc_x::w2c(m_kestoPath.substr(0, m_kestoPath.size() - 7).c_str());
    } catch (...) {
        return;
    }
    NALOKQE::removeFolderTemporaries(root);
}

std::set<std::wstring> VolumeChecker::standingDifferences() const
{
    std::set<std::wstring> found;
    const struct {
        IndexKind kind;
        const std::wstring* path;
    } kinds[] = {{IndexKind::Clip, &m_clipPath}, {IndexKind::Editlist, &m_editlistPath}};
    for (const auto& kind : kinds) {
        std::vector<std::wstring> folders;
        if (!fs::getSubFolderList(*kind.path, folders))
            continue;
        // Every copy of the index an interrupted update may leave.
        std::set<std::wstring> listed;
        for (const wchar_t* name :
             {L"INDEX.XML", L"INDEX.BUP", L"$INDEX.XML", L"$INDEX.BUP", L"~INDEX.XML", L"~INDEX.BUP"}) {
            std::vector<std::wstring> ids;
            if (fs::readIndexEntries(m_kestoPath, kind.kind, ids, nullptr, name))
                listed.insert(ids.begin(), ids.end());
        }
        // A folder under a temporary name of the id ("$", "~", "$~", "~1", "$1") is the item's.
        const auto covers = [](const std::wstring& folder, const std::wstring& id) {
            return folder.size() >= id.size() && folder.compare(folder.size() - id.size(), id.size(), id) == 0 &&
                   folder.find_first_not_of(L"~$1") >= folder.size() - id.size();
        };
        for (const std::wstring& id : listed) {
            if (std::none_of(folders.begin(), folders.end(), [&](const std::wstring& f) { return covers(f, id); }))
                found.insert(L"no folder " + *kind.path + id);
        }
        for (const std::wstring& folder : folders) {
            if (!FileNameDecorator::isTilde(folder) && !FileNameDecorator::isDoll(folder) && listed.count(folder) == 0)
                found.insert(L"not listed " + *kind.path + folder);
        }
    }
    return found;
}

bool VolumeChecker::madeNoDifference(const std::set<std::wstring>& standing) const
{
    const std::set<std::wstring> now = standingDifferences();
    return std::includes(standing.begin(), standing.end(), now.begin(), now.end());
}

bool VolumeChecker::indexListsNoClip() const
{
    std::vector<std::wstring> ids;
    return fs::readIndexIds(m_kestoPath, IndexKind::Clip, ids) && ids.empty();
}

std::int32_t VolumeChecker::repairVolume(RvfsCtrlVolume& volume)
{
    // One call settles everything pending: each pass settles one interrupted change (with the
    // files it touched); whatever it leaves is taken by the next. A volume still pending after
    // that many passes, or one that a repair left inconsistent, was not repaired.
    // Where the index and the folders disagreed before, the repair neither made nor mends that.
    constexpr int kMaxPasses = 8;
    // A missing clip or edit-list folder is made again first: its index entries then stand as
    // entries without folders.
    std::int32_t a = remakeMissingFolders();
    const std::set<std::wstring> standing = standingDifferences();
    for (int pass = 0; pass < kMaxPasses && a != REPAIR_FAILED; ++pass) {
        const std::int32_t b = repairVolumeImpl();
        if (a == REPAIR_NONE || b == REPAIR_FAILED)
            a = b;
        if (b == REPAIR_FAILED)
            break;
        // What the repair leaves by hand stays pending for the check, untouched.
        CheckState state = checkVolume(false, false);
        if (state == CHECK_PENDING)
            state = checkVolumeState(false, true);
        if (state != CHECK_PENDING) {
            if (a != REPAIR_NONE && state != CHECK_OK && (state != CHECK_MISMATCH || !madeNoDifference(standing)))
                a = REPAIR_FAILED;
            break;
        }
        if (b == REPAIR_NONE || pass + 1 == kMaxPasses) {
            a = REPAIR_FAILED;
            break;
        }
    }
    // A settled volume holds two copies of each pair that load: an empty INDEX.XML beside a sound
    // backup (no pending update) is written back too; and a DISCMETA.XML that loads.
    if ((a == REPAIR_NEW || a == REPAIR_OLD) && (mendPairs() == REPAIR_FAILED || mendDiscMeta() == REPAIR_FAILED))
        a = REPAIR_FAILED;
    // A relisting stopped part way leaves, once the pair is settled, a renamed item listed beside its
    // old entry: taken out now, as the relisting would have.
    if ((a == REPAIR_NEW || a == REPAIR_OLD) && relistWholeItems() == REPAIR_FAILED)
        a = REPAIR_FAILED;
    // What the passes renamed or deleted is on disc before the answer is given.
    if (a != REPAIR_FAILED && !restoreAliasList())
        a = REPAIR_FAILED;
    if (!fs::syncTouchedFolders())
        a = REPAIR_FAILED;
    removeFolderTemporariesOfVolume();
    if (a == REPAIR_NONE)
        return a;
    if (a != REPAIR_NEW && a != REPAIR_OLD) {
        volume.markVolumeIsolated();
        return REPAIR_FAILED;
    }
    if (indexListsNoClip() && !volume.isRMedia() && !volume.isTL_RE())
        volume.setVolumeFsVersion10();
    return a;
}
