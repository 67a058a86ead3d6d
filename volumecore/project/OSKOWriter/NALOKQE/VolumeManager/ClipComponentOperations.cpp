// Rename, deletion and lock of clips and components, and the index helpers they share with the
// edit-list operations.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <NALOKQE/EditListTableInfo.h>
#include <NALOKQE/FileNameDecorator.h>
#include <NALOKQE/OBase.h>
#include <NALOKQE/RvfsCtrlVolume.h>
#include <NALOKQE/VolumeSettings.h>
#include <NALOKQE/WriterUtil.h>
#include <NRTFileIO/AliasStreamWriter.h>
#include <NRTFileIO/ClipInfoStreamWriter.h>
#include <NRTFileIO/DiscMetaStreamWriter.h>
#include <NRTFileIO/IndexStreamWriter.h>

#include "../Common/CommonLog.h"
#include "VolumeManager/FolderUtil.h"
#include "VolumeManager/NRTCreator.h"
#include "VolumeManager/VolumeManagerFuncBase.h"
#include "VolumeManager/VolumeManagerImpl.h"

namespace {

// The stream writers' answer when the entry to change is missing.
constexpr KQE_RESULT kClipOpsNoSuchEntry = 0x8400000a;

// text cut to fit the terminated array.
template <std::size_t N>
void clipOpsCopyText(wchar_t (&out)[N], const std::wstring& text)
{
    // One element stays free for the terminator: with an array of 8, a text of 10 characters keeps
    // its first 7 and the terminator lands in out[7].
    const std::size_t length = std::min(text.size(), N - 1);
    std::wmemcpy(out, text.data(), length);
    // Elements behind the terminator keep what they held before, so the array is to be read as a
    // terminated string and not compared as a whole.
    out[length] = L'\0';
}

// Bounds the search for a terminator to the array.
template <std::size_t N>
void clipOpsReplaceId(wchar_t (&field)[N], const std::wstring& from, const std::wstring& to)
{
    // A field filled to its last element has no terminator and is left unchanged, because
    // replaceID searches with wcsstr, which would read on past the array.
    if (std::wmemchr(field, L'\0', N) != nullptr)
        VolumeManagerImpl::replaceID(from, to, field);
}

// A referer list without the edit list (replace false) or with it renamed; whether it held it.
bool clipOpsUpdateReferers(std::vector<Index::Referer>& referers, const std::wstring& editlistId, bool replace,
                           const std::wstring& newId)
{
    // Only the first entry with this id is handled; a second one with the same id would stay as it
    // is.
    for (auto it = referers.begin(); it != referers.end(); ++it) {
        if (editlistId != it->id)
            continue;
        if (replace)
            clipOpsCopyText(it->id, newId);
        else
            referers.erase(it);
        // The loop must end here after an erase, since erasing from the vector makes the iterator
        // invalid.
        return true;
    }
    // With false the caller skips writing the entry back to the index.
    return false;
}

// The entry's id and its file-name fields, renamed from from to to.
void clipOpsRenameEntry(Index::Clip& entry, const std::wstring& from, const std::wstring& to)
{
    // The id is overwritten whole, but in the file fields only the first occurrence of from is
    // replaced, and only if both ids have the same length. So AB01 to AB02 turns AB01.X into
    // AB02.X, while AB01 to AB002 changes the id and leaves the file names.
    clipOpsCopyText(entry.clipId, to);
    clipOpsReplaceId(entry.file, from, to);
    clipOpsReplaceId(entry.video.file, from, to);
    for (Index::Audio& audio : entry.audio)
        clipOpsReplaceId(audio.file, from, to);
    clipOpsReplaceId(entry.subStream.file, from, to);
    for (Index::Meta& meta : entry.meta)
        clipOpsReplaceId(meta.file, from, to);
    clipOpsReplaceId(entry.rtMeta.file, from, to);
}

// Overload for components, which carry fewer file fields; renameIndexEntry picks between the two
// by its entry type. A file field added to either entry type must be added to its overload too, or
// it keeps the old id after a rename.
void clipOpsRenameEntry(Index::Component& entry, const std::wstring& from, const std::wstring& to)
{
    clipOpsCopyText(entry.componentId, to);
    clipOpsReplaceId(entry.file, from, to);
    clipOpsReplaceId(entry.audio.file, from, to);
}

// id selects the entry as the index holds it now, while entry may already carry a new id: a rename
// passes the old id together with the changed entry.
KQE_RESULT clipOpsUpdateEntry(IndexStreamWriter& index, const wchar_t* id, const Index::Clip& entry)
{
    return index.updateClip(id, entry);
}

// Same signature as the clip overload, so that the templates and updateReferer need no case for
// the kind of item.
KQE_RESULT clipOpsUpdateEntry(IndexStreamWriter& index, const wchar_t* id, const Index::Component& entry)
{
    return index.updateComponent(id, entry);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The shared algorithm

template <typename T, typename I>
VolumeManagerFuncBase<T, I>::VolumeManagerFuncBase(VolumeManagerImpl& manager, const std::wstring& contentsPath,
                                                   _OSKO_NAMING_MODE namingMode)
    : m_contentsPath(contentsPath), m_namingMode(namingMode), m_manager(manager),
      m_volumePath(manager.volumePath()), m_kestoPath(manager.kestoPath())
{
}

// The checks before an item's folder is touched, in order: the folder exists (if asked for), its
// lock state can be read, it is not locked, and the manager has no objection of its own. Callers
// pass mustExist as false when they come from an alias or deal with a missing folder themselves.
template <typename T, typename I>
KQE_RESULT VolumeManagerFuncBase<T, I>::checkItemFolder(const std::wstring& id, bool mustExist)
{
    if (mustExist && !isExistIDbyRVFS(m_contentsPath, id))
        return KQE_VM_NOT_FOUND;
    // As used here, first tells whether the lock state could be read and second whether the item
    // is locked. An unreadable state refuses the operation and is not taken as unlocked.
    const std::pair<bool, bool> lock = isLockFile(m_contentsPath, id);
    if (!lock.first)
        return KQE_VM_UNREADABLE;
    if (lock.second)
        return KQE_VM_LOCKED;
    // The manager's answer becomes the result as it is, so a non-zero value from it refuses the
    // item as well.
    return m_manager.entryLeftByHand(std::is_same<T, ClipTableInfo>::value ? L"CLPR" : L"CMPTR", id);
}

// Translates an alias name into the id of its item. The id found in the table must also pass
// checkContentsId, because callers append it to the contents path. On failure id may already have
// been written, so it must not be used then.
template <typename T, typename I>
KQE_RESULT VolumeManagerFuncBase<T, I>::idOfAlias(T& table, const std::wstring& name, std::wstring& id)
{
    if (!table.isExistArbitraryName(name, &id).second || !T::checkContentsId(id))
        return KQE_VM_NOT_FOUND;
    return 0;
}

// For the renames that add an alias, where an alias list may have to be started first. The index
// must have been loaded before, as its data is handed to loadOrInit; the renames that need an
// existing alias call load instead.
template <typename T, typename I>
KQE_RESULT VolumeManagerFuncBase<T, I>::loadOrInitAlias(NRTCreator& creator)
{
    return creator.getAlias()->loadOrInit(creator.getIndex()->getIndexData(), KQE_VM_UNREADABLE);
}

// Last stage of a rename that changes the id, called once the writers hold all the changes. The
// order is fixed: temporary folder, flush of the management files, then the move of the item's
// folder. Each step returns at once on failure and nothing is undone here.
template <typename T, typename I>
KQE_RESULT VolumeManagerFuncBase<T, I>::moveAndFlush(NRTCreator& creator, const std::wstring& id,
                                                     const std::wstring& newId)
{
    FolderUtil folders(m_manager, creator.getObject());
    if (const KQE_RESULT result = folders.makeTempFolder(FolderUtil::MAKE_DELETE, id))
        return result;
    if (const KQE_RESULT result = creator.flush())
        return result;
    // This runs after a successful flush, so a failure at this point is reported when the
    // management files have already been flushed.
    return folders.renameFolderFile(m_contentsPath, id, newId) ? 0 : KQE_VM_FOLDER_STEP;
}

// Searches the entries one by one. The table supplies both the list and the id of an entry, which
// lets one body serve clips and components. out is written only when the entry is found.
template <typename T, typename I>
KQE_RESULT VolumeManagerFuncBase<T, I>::findIndexEntry(IndexStreamWriter* index, T& table, const std::wstring& id,
                                                       I& out)
{
    Index::IndexData* data = index->getIndexData();
    if (data == nullptr)
        return KQE_VM_UNREADABLE;
    for (const I& entry : table.index(data)) {
        if (id == table.indexId(entry)) {
            // A copy, so the caller can change it freely; the index sees the changes only through
            // an update call.
            out = entry;
            return 0;
        }
    }
    return KQE_VM_NOT_FOUND;
}

// Finds the entry, renames its id and file names in a copy, writes the copy back and stores the
// index. out receives the renamed entry only after the store succeeded; the rename to an alias
// name takes the umid from it.
template <typename T, typename I>
KQE_RESULT VolumeManagerFuncBase<T, I>::renameIndexEntry(IndexStreamWriter* index, T& table, const std::wstring& from,
                                                         const std::wstring& to, I* out)
{
    I entry{};
    KQE_RESULT result = findIndexEntry(index, table, from, entry);
    if (result != 0)
        return result;
    clipOpsRenameEntry(entry, from, to);
    // The update is keyed by from because the index still lists the entry under its old id. If the
    // update fails, the store is skipped and result keeps the first error.
    if ((result = clipOpsUpdateEntry(*index, from.c_str(), entry)) != 0 || (result = index->store()) != 0)
        return result;
    if (out)
        *out = entry;
    return 0;
}

// Renames by the types of the two names: 2 is handled as an alias name, 1 as an id and 0 as a
// reserved id. Each branch checks for conflicts, creates the writers it needs, changes the
// management files and then moves the folder if the id changes. The chained conditions stop at the
// first non-zero result, which is returned.
template <typename T, typename I>
KQE_RESULT VolumeManagerFuncBase<T, I>::renameContentsFile(const std::wstring& from, const std::wstring& to,
                                                           WriteType writeType)
{
    if (!PermissionCheck<T>::isRenameOK(m_namingMode, from, to))
        return KQE_VM_NAMING_MODE;
    const int oldType = T::getContentsIdType(from);
    const int newType = T::getContentsIdType(to);
    // The second argument is 2 for alias names and 1 for everything else, so a reserved id of type
    // 0 is checked by the same rule as an ordinary id.
    if (!T::checkContentsName(from, oldType == 2 ? 2 : 1) || !T::checkContentsName(to, newType == 2 ? 2 : 1))
        return KQE_VM_INVALID_NAME;

    // An item whose folder a user renamed is refused with the move back.
    if (oldType != 2 && !isExistIDbyRVFS(m_contentsPath, from))
        if (const KQE_RESULT moved = m_manager.itemElsewhereIn(m_contentsPath, from))
            return moved;
    T table(m_kestoPath.c_str());
    NRTCreator creator(m_manager);
    KQE_RESULT result = 0;
    // The source may be of type 1 or 0 here, so a reserved id without an alias can also be renamed
    // to an ordinary id.
    if (newType == 1 && oldType != 2) {
        // Id to id.
        if ((result = checkItemFolder(from, true)) != 0)
            return result;
        if (isExistIDbyRVFS(m_contentsPath, to))
            return KQE_VM_EXISTS;
        // The alias entry carries the id of its item and this branch does not rewrite it, so an
        // item with an alias is refused; otherwise the alias would go on naming the old id.
        if (table.isExistArbitraryNameContentsID(from, nullptr).second)
            return KQE_VM_HAS_ALIAS;
        // The writers are opened for the old id, with the new id as last argument. The index has
        // to be loaded before renameIndex searches it.
        if ((result = creator.create(table, m_volumePath, from, writeType,
                                     nrtCreateType(writeType, RENAME_ID_TO_ID), to)) != 0 ||
            (result = creator.getIndex()->load()) != 0)
            return result;
        (void)creator.getAlias()->load();
        // The alias load above may fail without stopping the rename, since no alias changes here.
        // The folder has not moved during this chain, so an error in it returns with the item
        // still under its old id.
        if ((result = loadContentsInfo(creator)) != 0 || (result = loadDiscMeta(creator)) != 0 ||
            (result = updateDiscInfo(creator.getIndex(), creator.getDiscInfo(), from, to)) != 0 ||
            (result = renameIndex(creator.getIndex(), table, from, to, nullptr)) != 0 ||
            (result = renameContentsInfo(creator, from, to)) != 0 ||
            (result = updateDiscMeta(creator, writeType, from, to)) != 0)
            return result;
        result = moveAndFlush(creator, from, to);
    } else if (oldType == 1 && newType == 2) {
        // Id to alias name: the item moves to a reserved id that the alias names.
        if ((result = checkItemFolder(from, true)) != 0)
            return result;
        // Two conflicts are refused: the wanted alias name is in use, or the item already has an
        // alias, which would give it a second one.
        if (table.isExistArbitraryName(to, nullptr).second)
            return KQE_VM_EXISTS;
        if (table.isExistArbitraryNameContentsID(from, nullptr).second)
            return KQE_VM_HAS_ALIAS;
        // The optional is empty when the table has no reserved id left to give, and the rename
        // ends before any writer is created.
        const std::optional<std::wstring> newId = table.getNewContentsIdArbitrary();
        if (!newId)
            return KQE_VM_NO_RESERVED_ID;
        I entry{};
        // The order matters: the index is loaded before loadOrInitAlias uses its data, and
        // renameIndex fills entry before addAlias reads the umid from it.
        if ((result = creator.create(table, m_volumePath, from, writeType,
                                     nrtCreateType(writeType, RENAME_ID_TO_ALIAS), *newId)) != 0 ||
            (result = creator.getIndex()->load()) != 0 || (result = loadOrInitAlias(creator)) != 0 ||
            (result = loadContentsInfo(creator)) != 0 || (result = loadDiscMeta(creator)) != 0 ||
            (result = updateDiscInfo(creator.getIndex(), creator.getDiscInfo(), from, *newId)) != 0 ||
            (result = renameIndex(creator.getIndex(), table, from, *newId, &entry)) != 0 ||
            (result = renameContentsInfo(creator, from, *newId)) != 0 ||
            (result = addAlias(creator.getAlias(), *newId, to, entry.umid)) != 0 ||
            (result = creator.getAlias()->store()) != 0 ||
            (result = updateDiscMeta(creator, writeType, from, *newId)) != 0)
            return result;
        // The folder takes the reserved id, never the alias name; the alias name exists only in
        // the alias list.
        result = moveAndFlush(creator, from, *newId);
    } else if (oldType == 0 && newType == 2) {
        // A reserved id gets an alias name; the folder stays.
        if ((result = checkItemFolder(from, true)) != 0)
            return result;
        if (table.isExistArbitraryName(to, nullptr).second)
            return KQE_VM_EXISTS;
        if (table.isExistArbitraryNameContentsID(from, nullptr).second)
            return KQE_VM_HAS_ALIAS;
        // The new id is empty because the item keeps its id. No folder moves, so a flush is enough
        // at the end.
        if ((result = creator.create(table, m_volumePath, from, writeType,
                                     nrtCreateType(writeType, RENAME_RESERVED_ID_TO_ALIAS), L"")) != 0 ||
            (result = creator.getIndex()->load()) != 0 || (result = loadOrInitAlias(creator)) != 0)
            return result;
        I entry{};
        // The index entry is looked up only for its umid, which the alias entry stores next to the
        // id; the index itself is not changed.
        if ((result = findIndexEntry(creator.getIndex(), table, from, entry)) != 0 ||
            (result = addAlias(creator.getAlias(), from, to, entry.umid)) != 0 ||
            (result = creator.getAlias()->store()) != 0)
            return result;
        result = creator.flush();
    } else if (oldType == 2 && newType == 1) {
        // Alias name to id: the alias goes and the item moves to the id.
        if (isExistIDbyRVFS(m_contentsPath, to))
            return KQE_VM_EXISTS;
        std::wstring id;
        // mustExist is false, so a missing folder is not answered with not found at this point;
        // lock state and the manager's check still apply.
        if ((result = idOfAlias(table, from, id)) != 0 || (result = checkItemFolder(id, false)) != 0)
            return result;
        // Unlike the rename from id to id, a failed alias load stops this one, because the alias
        // entry must be removed. It is removed by its name, whereas index, clip information and
        // disc metadata are changed by id.
        if ((result = creator.create(table, m_volumePath, id, writeType,
                                     nrtCreateType(writeType, RENAME_ALIAS_TO_ID), to)) != 0 ||
            (result = creator.getIndex()->load()) != 0 || (result = creator.getAlias()->load()) != 0 ||
            (result = loadContentsInfo(creator)) != 0 || (result = loadDiscMeta(creator)) != 0 ||
            (result = delAliasContents(creator.getAlias(), from)) != 0 ||
            (result = creator.getAlias()->store()) != 0 ||
            (result = updateDiscInfo(creator.getIndex(), creator.getDiscInfo(), id, to)) != 0 ||
            (result = renameIndex(creator.getIndex(), table, id, to, nullptr)) != 0 ||
            (result = renameContentsInfo(creator, id, to)) != 0 ||
            (result = updateDiscMeta(creator, writeType, id, to)) != 0)
            return result;
        result = moveAndFlush(creator, id, to);
    } else if (oldType == 2 && newType == 2) {
        // Alias name to alias name: only the alias list changes.
        std::wstring id;
        // The alias is resolved first so that the lock of the item behind it is respected, even
        // though its folder is not moved.
        if ((result = idOfAlias(table, from, id)) != 0 || (result = checkItemFolder(id, false)) != 0)
            return result;
        if (table.isExistArbitraryName(to, nullptr).second)
            return KQE_VM_EXISTS;
        if ((result = creator.create(table, m_volumePath, id, writeType,
                                     nrtCreateType(writeType, RENAME_ALIAS_TO_ALIAS), L"")) != 0 ||
            (result = creator.getIndex()->load()) != 0 || (result = creator.getAlias()->load()) != 0 ||
            (result = updateAlias(creator.getAlias(), from, to)) != 0 ||
            (result = creator.getAlias()->store()) != 0)
            return result;
        result = creator.flush();
    } else {
        // Reached when the new name is of type 0, for example from type 1 to type 0: no item can
        // be renamed to a reserved id directly.
        return KQE_VM_NAMING_MODE;
    }
    if (result != 0)
        return result;
    // The file system version is applied only after the whole rename succeeded. The clip's
    // renameIndex chooses it on the way.
    applyFsVersion();
    return 0;
}

// Deletes an item together with the edit lists that refer to it. It resolves the name to an id,
// refuses what could stop it half way, changes index, alias list and disc metadata, moves the
// folders aside, flushes and only then deletes the folders.
template <typename T, typename I>
KQE_RESULT VolumeManagerFuncBase<T, I>::deleteContentsFile(const std::wstring& name, WriteType writeType)
{
    const int nameType = T::getContentsIdType(name);
    const bool clips = std::is_same<T, ClipTableInfo>::value;
    const VolumeManagerImpl::ItemKind kind =
        clips ? VolumeManagerImpl::ItemKind::Clip : VolumeManagerImpl::ItemKind::Component;
    // A folder whose name is no id of the kind is taken by its name in naming mode 1.
    if (m_namingMode == 1 && nameType == 2) {
        // Not found is turned into the naming mode error, so a name that matches no folder gets
        // the answer that alias names get in this mode.
        const KQE_RESULT stray = m_manager.deleteStrayFolder(m_contentsPath, name);
        return stray == VolumeManagerResult::NOT_FOUND ? KQE_VM_NAMING_MODE : stray;
    }
    if (!T::checkContentsName(name, nameType == 2 ? 2 : 1))
        return KQE_VM_INVALID_NAME;

    // A deletion also takes an index entry whose folder is gone, a folder the index does not list,
    // and an alias whose item is neither listed nor on the volume (the ways out of an index and
    // folders that disagree).
    T table(m_kestoPath.c_str());
    std::wstring id;
    std::wstring aliasName;
    KQE_RESULT result = 0;
    if (nameType == 2) {
        if ((result = idOfAlias(table, name, id)) != 0)
            return result;
        aliasName = name;
    } else {
        id = name;
        // Either a folder or an index entry is enough to go on; the name is refused only if both
        // are missing.
        if (!isExistIDbyRVFS(m_contentsPath, id) && !table.isExistContentsID(id.c_str(), nullptr).second)
            return KQE_VM_NOT_FOUND;
        // In naming mode 2 an item with an alias has to be addressed by that alias. In other modes
        // the deletion goes on, and aliasName now holds the alias, so its entry is removed as
        // well.
        if (table.isExistArbitraryNameContentsID(id, &aliasName).second && m_namingMode == 2)
            return KQE_VM_HAS_ALIAS;
    }
    // False is a valid state here, an index entry without a folder. The later steps test this flag
    // before they touch the item's folder.
    const bool folder = isExistIDbyRVFS(m_contentsPath, id);
    if (folder && (result = checkItemFolder(id, false)) != 0)
        return result;
    // Only a table that could be read and does not list the id leads to deleteUnlistedItem; an
    // unreadable table is not taken as proof that the item is unlisted.
    const std::pair<bool, bool> listed = table.isExistContentsID(id.c_str(), nullptr);
    if (listed.first && !listed.second)
        return m_manager.deleteUnlistedItem(m_contentsPath, id, aliasName, kind);
    // Without a folder under its id, the item may lie elsewhere; a non-zero answer from the
    // manager refuses the deletion so that its entry is not dropped.
    if (!folder && (result = m_manager.itemElsewhereIn(m_contentsPath, id)) != 0)
        return result;
    // Asked now because the answer comes from the table as it is before the deletion; it is used
    // only at the very end.
    const bool lastClip = isLastClipDelete(id);

    NRTCreator creator(m_manager);
    // The rename type 0 has no effect: both kinds choose the writers for a deletion from the write
    // type alone.
    if ((result = creator.create(table, m_volumePath, id, writeType, nrtCreateType(writeType, 0), L"")) != 0)
        return result;
    // Also has to run while the table still lists the item, since the clip version decides by the
    // number and order of the ids.
    deleteTimeFsVersionSetup(table, id);

    std::vector<std::wstring> editlists;
    // Value 0 means the references were read, and editlists may then be empty; 1 means they could
    // not be read. Any other value counts as an item that was not found.
    switch (table.getEditlistIdRefContents(id, editlists)) {
    case 0:
        break;
    case 1:
        return KQE_VM_UNREADABLE;
    default:
        return KQE_VM_NOT_FOUND;
    }
    // Their folders are moved below: an id that is no edit-list id never becomes a path.
    for (const std::wstring& editlist : editlists)
        if (!EditListTableInfo::NameChecker::checkEditListId(editlist, true))
            return KQE_VM_UNREADABLE;
    // A folder in place of one of the files would stop the deletion half way: refused first, unless
    // the clip's deletion may take it.
    const std::wstring itemFolder = m_contentsPath + id;
    if (folder && !Util::itemSubFoldersRemovable(itemFolder))
        return KQE_VM_FOLDER_STEP;
    // The same refusal for the edit lists: one subfolder in any of their folders stops the
    // deletion before a single file or folder is changed.
    for (const std::wstring& editlist : editlists)
        if (Util::holdsSubFolder(m_manager.editlistPath() + editlist))
            return KQE_VM_FOLDER_STEP;

    IndexStreamWriter* index = creator.getIndex();
    AliasStreamWriter* alias = creator.getAlias();
    if ((result = index->load()) != 0 || (result = loadDiscMeta(creator)) != 0)
        return result;
    // A failed load is remembered, not returned, so an item without an alias can be deleted even
    // if the alias list cannot be loaded.
    const bool aliasLoaded = alias->load() == 0;
    bool aliasChanged = false;

    EditListTableInfo editlistTable(m_kestoPath.c_str());
    for (const std::wstring& editlist : editlists) {
        std::wstring editlistAlias;
        // An edit list with an alias loses that too, which changes the alias list; one without
        // gets a null alias writer, so the list stays out of it.
        if (editlistTable.isExistArbitraryNameEditListID(editlist, &editlistAlias).second) {
            result = m_manager.delEditlistToIndex(index, editlist, editlistAlias, alias);
            aliasChanged = true;
        } else {
            result = m_manager.delEditlistToIndex(index, editlist, L"", nullptr);
        }
        if (result != 0)
            return result;
    }
    // The edit lists are taken out of the index first, then the item, and the index is stored once
    // for all of them.
    if ((result = delIndexContents(creator, id)) != 0 || (result = index->store()) != 0)
        return result;
    if (!aliasName.empty()) {
        if ((result = delAliasContents(alias, aliasName)) != 0)
            return result;
        aliasChanged = true;
    }
    // Stored only if it was loaded and something in it changed, so a list that failed to load is
    // never written back.
    if (aliasLoaded && aliasChanged && (result = alias->store()) != 0)
        return result;
    // The empty target is not used on a deletion; for a clip only the key frame of the old id is
    // removed.
    if ((result = updateDiscMeta(creator, writeType, id, L"")) != 0)
        return result;

    // Without a folder only the management files (and the edit lists' folders) change.
    FolderUtil folders(m_manager, creator.getObject());
    // With a folder, makeTempFolder prepares its removal. Without one the volume is marked dirty
    // directly, with a null argument as no volume handle is open here.
    result = folder ? folders.makeTempFolder(FolderUtil::MAKE_DELETE, id) : m_manager.markVolumeDirty(nullptr);
    if (result != 0)
        return result;
    const std::wstring& editlistPath = m_manager.editlistPath();
    for (const std::wstring& editlist : editlists) {
        // The edit-list folders only get a temporary name for now. Their contents stay on the
        // volume until the flush has succeeded, so a failed flush does not find them already
        // deleted.
        if (!Util::renameFile(editlistPath + editlist, editlistPath + FileNameDecorator::toDelTempName(editlist, L"")))
            return KQE_VM_FOLDER_STEP;
        // Set only after a rename succeeded: from here on a folder has been moved and a later
        // failure leaves work to repair. If the very first rename fails, the flag is left as it
        // was.
        m_manager.setRepairOnFailure(true);
    }
    if ((result = creator.flush()) != 0)
        return result;
    // The temporary names are built again by the same call as above; both places must stay alike
    // or the folders would not be found.
    for (const std::wstring& editlist : editlists)
        if (!Util::deleteFolder(editlistPath + FileNameDecorator::toDelTempName(editlist, L"")))
            return KQE_VM_FOLDER_STEP;
    if (folder && !folders.deleteFolderFile())
        return KQE_VM_FOLDER_STEP;

    applyFsVersion();
    // takeNewlyAllocated is evaluated only for the last clip, and the counter is raised only if it
    // answers true. A volume that cannot be opened is passed over, and the deletion still counts
    // as successful.
    if (lastClip && VolumeSettings::takeNewlyAllocated(m_volumePath)) {
        RvfsCtrlVolume volume(m_volumePath);
        if (volume.openVolumeHandle())
            volume.incrementWriteRotationCounter();
    }
    return 0;
}

// Locks or unlocks an item without any stream writer, since no management file is changed here.
// One volume handle is opened first and serves the free space check, the dirty mark and the file
// system version.
template <typename T, typename I>
KQE_RESULT VolumeManagerFuncBase<T, I>::lockContentsFile(const std::wstring& name, bool lock)
{
    const int nameType = T::getContentsIdType(name);
    if (m_namingMode == 1 && nameType == 2)
        return KQE_VM_NAMING_MODE;
    if (!T::checkContentsName(name, nameType == 2 ? 2 : 1))
        return KQE_VM_INVALID_NAME;

    RvfsCtrlVolume volume(m_volumePath);
    // The free space is checked only if the handle was opened; the first non-zero result is
    // returned before any name is looked up.
    KQE_RESULT result = volume.openVolumeHandleAndEnterPrivilegedMode();
    if (result != 0 || (result = freeSpaceCheck(&volume)) != 0)
        return result;

    T table(m_kestoPath.c_str());
    std::wstring id;
    if (nameType == 2) {
        if ((result = idOfAlias(table, name, id)) != 0)
            return result;
    } else {
        // An id needs its folder on the volume, since the lock is set there. In naming mode 2 an
        // item with an alias is refused under its id, as on deletion.
        id = name;
        if (!isExistIDbyRVFS(m_contentsPath, id))
            return KQE_VM_NOT_FOUND;
        if (m_namingMode == 2 && table.isExistArbitraryNameContentsID(id, nullptr).second)
            return KQE_VM_HAS_ALIAS;
    }
    // The dirty mark comes before the change of the lock, so if it fails the lock state is
    // untouched.
    if ((result = m_manager.markVolumeDirty(&volume)) != 0)
        return result;
    if (!(lock ? lockContents(m_contentsPath, id) : unLockContents(m_contentsPath, id)))
        return KQE_VM_LOCK_REFUSED;
    // Uses the handle that is already open, where applyFsVersion would open one of its own.
    setFsVersion(&volume);
    return 0;
}

template <typename T, typename I>
bool VolumeManagerFuncBase<T, I>::lockContents(const std::wstring& folder, const std::wstring& id)
{
    // The leading colons select the free function; without them the name would be found in the
    // class first, whose member takes only two arguments.
    return ::lockContents(folder, id, getFsVersionType(), m_fsVersionMode);
}

template <typename T, typename I>
bool VolumeManagerFuncBase<T, I>::unLockContents(const std::wstring& folder, const std::wstring& id)
{
    // Here the colons are vital: the member has the same arguments, so a plain call would call
    // itself without end.
    return ::unLockContents(folder, id);
}

// A null volume skips the check and counts as success.
template <typename T, typename I>
KQE_RESULT VolumeManagerFuncBase<T, I>::freeSpaceCheck(const RvfsCtrlVolume* volume)
{
    return volume ? ::freeSpaceCheck(*volume) : 0;
}

template <typename T, typename I>
void VolumeManagerFuncBase<T, I>::setFsVersion(RvfsCtrlVolume* volume)
{
    if (volume)
        ::setFsVersion(*volume, m_fsVersionMode);
}

// For operations that hold no volume handle. If the version is to stay unchanged, the volume is
// not opened at all; if opening fails, the version is not set and the caller is not told.
template <typename T, typename I>
void VolumeManagerFuncBase<T, I>::applyFsVersion()
{
    if (m_fsVersionMode == FS_VERSION_UNCHANGED)
        return;
    RvfsCtrlVolume volume(m_volumePath);
    if (volume.openVolumeHandle())
        setFsVersion(&volume);
}

// The template bodies are in this source file, so both pairs of types are instantiated here for
// use elsewhere. Another pair would need a line of its own or fail to link.
template class VolumeManagerFuncBase<ClipTableInfo, Index::Clip>;
template class VolumeManagerFuncBase<ComponentTableInfo, Index::Component>;

// ---------------------------------------------------------------------------------------------
// Clips

VolumeManagerClipFunc::VolumeManagerClipFunc(VolumeManagerImpl& manager, _OSKO_NAMING_MODE namingMode)
    : VolumeManagerFuncBase(manager, manager.clipPath(), namingMode)
{
}

// Returns the writers to create as a bit mask. It must match what the branches of
// renameContentsFile and deleteContentsFile use: clip information, for instance, is loaded only in
// the renames that change the id, and only those ask for its writer.
int VolumeManagerClipFunc::nrtCreateType(WriteType writeType, RENAME_TYPE renameType)
{
    if (writeType == WRITE_TYPE_DELETE_CLIP)
        return NRT_WRITER_INDEX | NRT_WRITER_ALIAS | NRT_WRITER_DISC_META | NRT_WRITER_DISC_INFO;
    if (writeType != WRITE_TYPE_RENAME_CLIP)
        return 0;
    switch (renameType) {
    case RENAME_ID_TO_ID:
    case RENAME_ID_TO_ALIAS:
    case RENAME_ALIAS_TO_ID:
        return NRT_WRITER_INDEX | NRT_WRITER_CLIP_INFO | NRT_WRITER_ALIAS | NRT_WRITER_DISC_META |
               NRT_WRITER_DISC_INFO;
    // The id stays the same in these two, so clip information and disc metadata, which are changed
    // by id, are not needed.
    case RENAME_RESERVED_ID_TO_ALIAS:
    case RENAME_ALIAS_TO_ALIAS:
        return NRT_WRITER_INDEX | NRT_WRITER_ALIAS;
    default:
        return 0;
    }
}

KQE_RESULT VolumeManagerClipFunc::loadDiscMeta(NRTCreator& creator) { return creator.loadDiscMeta(); }

KQE_RESULT VolumeManagerClipFunc::updateDiscMeta(NRTCreator& creator, WriteType writeType, const std::wstring& from,
                                                 const std::wstring& to)
{
    DiscMetaStreamWriter* discMeta = creator.getDiscMeta();
    const KQE_RESULT result = writeType == WRITE_TYPE_DELETE_CLIP ? discMeta->deleteDiscKeyFrame(from)
                                                                  : discMeta->renameDiscKeyFrame(from, to);
    // A clip without a key frame entry is no error. Nothing was changed then, so nothing is stored
    // either.
    if (result == kClipOpsNoSuchEntry)
        return 0;
    return result != 0 ? result : discMeta->store();
}

// Clips have nothing to change here; returning 0 lets the chain in renameContentsFile go on.
KQE_RESULT VolumeManagerClipFunc::updateDiscInfo(IndexStreamWriter*, DiscInfoStreamWriter*, const std::wstring&,
                                                 const std::wstring&)
{
    return 0;
}

// Builds the alias entry from a zeroed structure. umid must point to at least as many bytes as the
// entry's field holds, since that fixed size is copied; id and name are cut if they are too long.
KQE_RESULT VolumeManagerClipFunc::addAlias(AliasStreamWriter* alias, const std::wstring& id, const std::wstring& name,
                                           const std::uint8_t* umid)
{
    Alias::ClipAlias entry{};
    clipOpsCopyText(entry.clipId, id);
    std::memcpy(entry.umid, umid, sizeof entry.umid);
    clipOpsCopyText(entry.value, name);
    return alias->addClipAliasName(entry);
}

KQE_RESULT VolumeManagerClipFunc::updateAlias(AliasStreamWriter* alias, const std::wstring& oldName,
                                              const std::wstring& newName)
{
    return alias->updateClipAliasName(oldName.c_str(), newName.c_str());
}

KQE_RESULT VolumeManagerClipFunc::delAliasContents(AliasStreamWriter* alias, const std::wstring& name)
{
    return alias->deleteClipAliasName(name.c_str());
}

KQE_RESULT VolumeManagerClipFunc::loadContentsInfo(NRTCreator& creator) { return creator.getClipInfo()->load(); }

KQE_RESULT VolumeManagerClipFunc::renameContentsInfo(NRTCreator& creator, const std::wstring& from,
                                                     const std::wstring& to)
{
    ClipInfoStreamWriter* clipInfo = creator.getClipInfo();
    const KQE_RESULT result = clipInfo->renameMetastreamSrc(from.c_str(), to.c_str());
    // A missing entry is accepted as in updateDiscMeta, but here the file is stored even then.
    if (result != 0 && result != kClipOpsNoSuchEntry)
        return result;
    return clipInfo->store();
}

// A rename that really changes the id also selects the file system version, which applyFsVersion
// sets at the end. If the rename fails or both ids are equal, the mode stays as it was.
KQE_RESULT VolumeManagerClipFunc::renameIndex(IndexStreamWriter* index, ClipTableInfo& table, const std::wstring& from,
                                              const std::wstring& to, Index::Clip* out)
{
    const KQE_RESULT result = renameIndexEntry(index, table, from, to, out);
    if (result == 0 && to != from)
        m_fsVersionMode = FS_VERSION_15;
    return result;
}

KQE_RESULT VolumeManagerClipFunc::delIndexContents(NRTCreator& creator, const std::wstring& id)
{
    return creator.getIndex()->deleteClip(id.c_str());
}

// Chooses the file system version from the list before the deletion. A single listed clip gives
// FS_VERSION_10. With A, B and C, deleting A or B gives FS_VERSION_15, while deleting C, the last
// in the list, leaves the mode alone. So does a list that is empty or cannot be read.
void VolumeManagerClipFunc::deleteTimeFsVersionSetup(ClipTableInfo& table, const std::wstring& id)
{
    std::vector<std::wstring> ids;
    if (!table.getContentsIdList(ids) || ids.empty())
        return;
    if (ids.size() == 1)
        m_fsVersionMode = FS_VERSION_10;
    else if (ids.back() != id)
        m_fsVersionMode = FS_VERSION_15;
}

// Compares the id with the last clip named by the table. A table that cannot be read or names no
// clip counts as no, so the write rotation counter is not raised in doubt.
bool VolumeManagerClipFunc::isLastClipDelete(const std::wstring& id)
{
    ClipTableInfo table(m_kestoPath.c_str());
    const std::pair<bool, std::wstring> last = table.getLastClipId();
    return last.first && !last.second.empty() && last.second == id;
}

// ---------------------------------------------------------------------------------------------
// Components

VolumeManagerComponentFunc::VolumeManagerComponentFunc(VolumeManagerImpl& manager, _OSKO_NAMING_MODE namingMode)
    : VolumeManagerFuncBase(manager, manager.componentPath(), namingMode)
{
}

// The rename type is ignored, so every component rename gets the same two writers, with none for
// clip information or disc metadata.
int VolumeManagerComponentFunc::nrtCreateType(WriteType writeType, RENAME_TYPE)
{
    if (writeType == WRITE_TYPE_DELETE_COMPONENT)
        return NRT_WRITER_INDEX | NRT_WRITER_ALIAS | NRT_WRITER_DISC_INFO;
    if (writeType == WRITE_TYPE_RENAME_COMPONENT)
        return NRT_WRITER_INDEX | NRT_WRITER_ALIAS;
    return 0;
}

KQE_RESULT VolumeManagerComponentFunc::addAlias(AliasStreamWriter* alias, const std::wstring& id,
                                                const std::wstring& name, const std::uint8_t* umid)
{
    Alias::ComponentAlias entry{};
    clipOpsCopyText(entry.ComponentId, id);
    // As for clips, the size of the entry's own field decides how many bytes are read from umid.
    std::memcpy(entry.umid, umid, sizeof entry.umid);
    clipOpsCopyText(entry.value, name);
    return alias->addComponentAliasName(entry);
}

KQE_RESULT VolumeManagerComponentFunc::updateAlias(AliasStreamWriter* alias, const std::wstring& oldName,
                                                   const std::wstring& newName)
{
    return alias->updateComponentAliasName(oldName.c_str(), newName.c_str());
}

KQE_RESULT VolumeManagerComponentFunc::delAliasContents(AliasStreamWriter* alias, const std::wstring& name)
{
    return alias->deleteComponentAliasName(name.c_str());
}

// Unlike the clip version, a component rename does not select a file system version.
KQE_RESULT VolumeManagerComponentFunc::renameIndex(IndexStreamWriter* index, ComponentTableInfo& table,
                                                   const std::wstring& from, const std::wstring& to,
                                                   Index::Component* out)
{
    return renameIndexEntry(index, table, from, to, out);
}

KQE_RESULT VolumeManagerComponentFunc::delIndexContents(NRTCreator& creator, const std::wstring& id)
{
    return creator.getIndex()->deleteComponent(id.c_str());
}

// ---------------------------------------------------------------------------------------------
// VolumeManagerImpl members

KQE_RESULT VolumeManagerImpl::renameClipFile(const std::wstring& from, const std::wstring& to,
                                             _OSKO_NAMING_MODE namingMode)
{
    // A new object for each call, so a file system version chosen by one operation is not carried
    // over into the next. The result passes through repairOnFailure, which has the last word on
    // what the caller gets.
    VolumeManagerClipFunc func(*this, namingMode);
    return repairOnFailure(func.renameContentsFile(from, to, WRITE_TYPE_RENAME_CLIP));
}

KQE_RESULT VolumeManagerImpl::deleteClipFile(const std::wstring& name, _OSKO_NAMING_MODE namingMode)
{
    // The write type must fit the class: nrtCreateType returns an empty mask for a write type of
    // the other kind.
    VolumeManagerClipFunc func(*this, namingMode);
    return repairOnFailure(func.deleteContentsFile(name, WRITE_TYPE_DELETE_CLIP));
}

KQE_RESULT VolumeManagerImpl::lockClipFile(const std::wstring& name, bool lock, _OSKO_NAMING_MODE namingMode)
{
    VolumeManagerClipFunc func(*this, namingMode);
    return repairOnFailure(func.lockContentsFile(name, lock));
}

KQE_RESULT VolumeManagerImpl::renameComponentFile(const std::wstring& from, const std::wstring& to,
                                                  _OSKO_NAMING_MODE namingMode)
{
    VolumeManagerComponentFunc func(*this, namingMode);
    return repairOnFailure(func.renameContentsFile(from, to, WRITE_TYPE_RENAME_COMPONENT));
}

KQE_RESULT VolumeManagerImpl::deleteComponentFile(const std::wstring& name, _OSKO_NAMING_MODE namingMode)
{
    VolumeManagerComponentFunc func(*this, namingMode);
    return repairOnFailure(func.deleteContentsFile(name, WRITE_TYPE_DELETE_COMPONENT));
}

KQE_RESULT VolumeManagerImpl::lockComponentFile(const std::wstring& name, bool lock, _OSKO_NAMING_MODE namingMode)
{
    VolumeManagerComponentFunc func(*this, namingMode);
    return repairOnFailure(func.lockContentsFile(name, lock));
}

// Removes an edit list from the referers of all clips and components, or renames it there. The
// changes go into the index by update calls only; storing it is left to the caller. newId is not
// used when replace is false.
KQE_RESULT VolumeManagerImpl::updateReferer(IndexStreamWriter* index, const std::wstring& editlistId, bool replace,
                                            std::wstring newId)
{
    const Index::IndexData* data = index->getIndexData();
    if (data == nullptr)
        return KQE_VM_UNREADABLE;
    // A copy: every update reads the document again.
    Index::IndexData entries = *data;
    for (Index::Clip& clip : entries.clipTable.clip) {
        if (!clipOpsUpdateReferers(clip.referer, editlistId, replace, newId))
            continue;
        // Only entries that held the edit list are written back. If an update fails, those already
        // made stay in the index, so the caller should not store it after an error.
        if (const KQE_RESULT result = clipOpsUpdateEntry(*index, clip.clipId, clip))
            return result;
    }
    for (Index::Component& component : entries.componentTable.component) {
        if (!clipOpsUpdateReferers(component.referer, editlistId, replace, newId))
            continue;
        if (const KQE_RESULT result = clipOpsUpdateEntry(*index, component.componentId, component))
            return result;
    }
    // Also reached when no entry refers to the edit list, which is not an error.
    return 0;
}

// Replaces the first occurrence of from in place: AB01 to AB02 turns AB01_AB01.X into AB02_AB01.X.
// The buffer must be terminated; null, an empty from or ids of different length leave it
// unchanged.
void VolumeManagerImpl::replaceID(const std::wstring& from, const std::wstring& to, wchar_t* buffer)
{
    // Only an equal length keeps the text inside its buffer.
    if (buffer == nullptr || from.empty() || from.size() != to.size())
        return;
    wchar_t* found = std::wcsstr(buffer, from.c_str());
    // Copies exactly the characters of the id without a terminator, so the text behind it, such as
    // a file extension, stays.
    if (found != nullptr)
        std::wmemcpy(found, to.data(), to.size());
}
