// Edit-list operations of the volume manager: creation or replacement from a SMIL text, rename and
// deletion, with the index's referer lists and the alias list kept in step.
#include "VolumeManager/VolumeManagerImpl.h"

#include <climits>
#include <cstring>
#include <cwchar>
#include <set>
#include <utility>

#include <NALOKQE/CEditlistMasterMetadata.h>
#include <NALOKQE/ConvertFunc.h>
#include <NALOKQE/EditListTableInfo.h>
#include <NALOKQE/OEditList.h>
#include <NALOKQE/VolumeChecker.h>
#include <NALOKQE/WriterUtil.h>
#include <NALOKQEAPI/DataBuffer.h>
#include <NRTFileIO/AliasStreamWriter.h>
#include <NRTFileIO/EditlistNRTMetaStreamWriter.h>
#include <NRTFileIO/EditlistStreamWriter.h>
#include <NRTFileIO/IndexStreamWriter.h>
#include <idx/idx_model.h>
#include <idx/idx_smi.h>
#include <metalib/meta_time.h>
#include <metaxml/Parser.h>

#include "../Common/CommonLog.h"
#include "VolumeManager/ContentsRules.h"
#include "VolumeManager/FolderUtil.h"
#include "VolumeManager/NRTCreator.h"
#include "VolumeManager/VolumeManagerResult.h"

namespace {

// The alias list of the creator, loaded; a volume without one gets a new list for the index's
// volume id (0x87000008 when the index holds none); one that is there but unreadable fails.
KQE_RESULT edlLoadOrInitAlias(NRTCreator& creator)
{
    // The index must be loaded before this is called, because a new alias list takes its volume id
    // from the index data. Both callers load it first.
    AliasStreamWriter* alias = creator.getAlias();
    if (alias == nullptr)
        return VolumeManagerResult::NO_INDEX;
    const Index::IndexData* index = creator.getIndex() ? creator.getIndex()->getIndexData() : nullptr;
    return alias->loadOrInit(index, VolumeManagerResult::NO_INDEX);
}

// Compares the whole umid field of each entry byte by byte, so umid22 must point to at least that
// many bytes. The clips are searched first, then the components.
bool edlIsClipOrComponent(const Index::IndexData& index, const unsigned char* umid22)
{
    for (const Index::Clip& clip : index.clipTable.clip)
        if (std::memcmp(clip.umid, umid22, sizeof clip.umid) == 0)
            return true;
    for (const Index::Component& component : index.componentTable.component)
        if (std::memcmp(component.umid, umid22, sizeof component.umid) == 0)
            return true;
    return false;
}

// Whether a SMIL text names material that neither a clip nor a component of the index has. The
// edit-list writer refuses such a text as unreadable; this tells that case apart.
bool edlNamesUnknownMaterial(const unsigned char* text, std::uint64_t length, const Index::IndexData& index)
{
    // The parser takes a signed 32-bit length, so a longer text is turned away before the cast
    // below could change its value. False here means that nothing can be said about the material,
    // and the caller then keeps the writer's own error.
    if (text == nullptr || length == 0 || length > static_cast<std::uint64_t>(INT32_MAX))
        return false;
    _XmlParserHandler* handler = xmlCreateParserHandler();
    if (handler == nullptr)
        return false;
    _SmiEditItemTable* table = nullptr;
    _SmiErrInfo error{};
    const std::int32_t parsed = smiParseEditlist(reinterpret_cast<const char*>(text), static_cast<std::int32_t>(length),
                                                 &table, handler, &error);
    // The handler serves the parsing alone and goes before the items are walked; the table stays
    // with this function until it is freed below.
    xmlDltParserHandler(handler);
    bool unknown = false;
    // The walk ends at the first item whose umid the index lacks, since one is enough for the
    // answer.
    if (parsed == 0 && table != nullptr)
        for (const _SmiEditItem* item = table->head; item != nullptr && !unknown; item = item->next)
            unknown = !edlIsClipOrComponent(index, item->umid);
    // Freed whatever the parser returned, because a failed parse may have left a partly built
    // table.
    if (table != nullptr)
        _smiFreeEditItemTable(&table);
    return unknown;
}

// The edit list's id into a fixed field of six wide characters.
template <std::size_t N>
void edlCopyId(wchar_t (&field)[N], const std::wstring& id)
{
    static_assert(N >= 6, "an id field holds five characters and the terminator");
    // wcsncpy writes no terminator when the text fills the count, so the last character is set by
    // hand. In a field of six, a five-character id takes positions 0 to 4 and the terminator
    // position 5.
    std::wcsncpy(field, id.c_str(), N - 1);
    field[N - 1] = L'\0';
}

// The number of an edit-list id (-1, which excludes no number, for any other text), so that a
// renamed edit list may keep its own number.
int edlNumberOf(const std::wstring& id)
{
    return EditListTableInfo::NameChecker::checkEditListId(id, false)
               ? EditListTableInfo::NameChecker::editListName2Number(id)
               : -1;
}

} // namespace

// The name and naming mode are not used, as the object already carries the target id, the alias
// name and its own naming mode. The object is copied into the inner call, not moved, because
// finishRewrite receives it as well.
KQE_RESULT VolumeManagerImpl::rewriteEdlFile(const std::wstring& /*name*/, std::shared_ptr<OEditList> object,
                                             std::shared_ptr<NALOKQE::DataBuffer> buffer,
                                             _OSKO_NAMING_MODE /*namingMode*/, _OSKO_UMID_MODE umidMode)
{
    return finishRewrite(rewriteEdlFileImpl(object, std::move(buffer), umidMode), object, true);
}

// Each result of the inner method, early refusals included, passes through repairOnFailure. The
// steps inside can therefore return at the first error without undoing what they began.
KQE_RESULT VolumeManagerImpl::renameEdlFile(const std::wstring& from, const std::wstring& to,
                                            _OSKO_NAMING_MODE namingMode)
{
    return repairOnFailure(renameEdlFileImpl(from, to, namingMode));
}

KQE_RESULT VolumeManagerImpl::deleteEdlFile(const std::wstring& name, _OSKO_NAMING_MODE namingMode)
{
    return repairOnFailure(deleteEdlFileImpl(name, namingMode));
}

// Works in a fixed order: load the index, parse the text, check umid and duration, then change
// alias list and index, and touch the folders last. A text that is refused thus never gets as far
// as the temporary folder. Each writer call is chained so that the first non-zero result is
// returned and the later calls are skipped.
KQE_RESULT VolumeManagerImpl::rewriteEdlFileImpl(std::shared_ptr<OEditList> object,
                                                 std::shared_ptr<NALOKQE::DataBuffer> buffer,
                                                 _OSKO_UMID_MODE umidMode)
{
    if (!object)
        return VolumeManagerResult::NO_INDEX;
    // The object carries its own error code from its construction or setup, which is handed on
    // unchanged.
    if (object->good() != 0)
        return object->good();
    const std::wstring targetId = object->getTargetId();
    const std::wstring& aliasName = object->getAliasName();
    // An alias is written just for naming mode 2 with a name given. The same flag decides below
    // whether the alias writer is asked for, loaded and used, so these places must stay in
    // agreement.
    const bool withAlias = object->getNamingMode() == 2 && !aliasName.empty();
    // Every replacement takes the place of the old entries: appending beside them would list the
    // edit list twice in the index and the alias list.
    const bool replacement = object->getWriteMode() != 0;
    // The replacement moves the edit list's folder aside and its files into a new one: a folder in
    // place of one of them would stop it half way.
    if (replacement && itemFolderHoldsFolder(m_editlistPath + targetId))
        return VolumeManagerResult::FOLDER_STEP;

    NRTCreator creator(*this);
    int flags = NRT_WRITER_INDEX | NRT_WRITER_EDITLIST | NRT_WRITER_EDITLIST_NRT_META;
    if (replacement)
        flags |= NRT_WRITER_DISC_INFO;
    if (withAlias)
        flags |= NRT_WRITER_ALIAS;
    if (!replacement)
        setFsFlushPolicy(1);
    KQE_RESULT result = creator.createStreamWriter(
        object, replacement ? WRITE_TYPE_REPLACE_EDITLIST : WRITE_TYPE_NEW_EDITLIST, flags, L"");
    if (result != 0)
        return result;
    IndexStreamWriter* index = creator.getIndex();
    EditlistStreamWriter* editlist = creator.getEditlist();
    AliasStreamWriter* alias = creator.getAlias();

    // Loaded before the alias list, which may need the volume id, and before the parsing, whose
    // error handling looks up the material in the index.
    if ((result = index->load()) != 0)
        return result;
    if (withAlias && (result = edlLoadOrInitAlias(creator)) != 0)
        return result;

    // A missing buffer reaches the parser as a null pointer with length 0. If the parser refuses
    // it, the check for unknown material answers false and the parser's own result is returned.
    const unsigned char* bytes = buffer ? buffer->m_data : nullptr;
    const std::uint64_t length = buffer ? buffer->m_length : 0;
    if ((result = editlist->parse(bytes, static_cast<unsigned long>(length))) != 0) {
        const Index::IndexData* indexData = index->getIndexData();
        if (indexData != nullptr && edlNamesUnknownMaterial(bytes, length, *indexData))
            return VolumeManagerResult::UNKNOWN_MATERIAL;
        return result;
    }
    if ((result = editlist->store()) != 0)
        return result;
    const Editlist::EditlistData* data = editlist->getEditlistData();
    if (data == nullptr)
        return VolumeManagerResult::NO_INDEX;

    // In umid mode 2 the umid of the text is looked up among those of the volume's edit lists and
    // a hit ends the operation. A replacement hands over its own id with the umid. The check comes
    // before alias list and index are changed.
    if (umidMode == 2 &&
        EditListTableInfo(m_kestoPath.c_str()).checkUmid(data->umid, replacement ? targetId : std::wstring()))
        return VolumeManagerResult::UMID_USED;

    Editlist::EditlistMasterMetadata master;
    if ((result = makeEditlistMasterMetadata(targetId, *data, master, umidMode)) != 0)
        return result;
    // front() is read just below and needs at least one element, so an edit list without a frame
    // rate ends here.
    if (master.fps.empty())
        return VolumeManagerResult::EDITLIST_NO_FPS;
    unsigned long long duration = master.dur;
    const FpsType rate = master.fps.front();
    // At these two rates the duration is halved before it is compared with the 24-hour limit. The
    // division drops a remainder: at 50P a duration of 3001 is compared as 1500.
    if (rate == FpsType::FPS_50P || rate == FpsType::FPS_5994P)
        duration /= 2;
    const std::int32_t limit = metaFpsToFrame24H(ConvertFunc::Cnv_FpsType_MetaFps(rate));
    // A duration equal to the limit is still accepted; one more is refused.
    if (duration > static_cast<unsigned long long>(limit)) {
        KQE_LOG_INFO(L"total duration(%lld) is over 24H(%d)", static_cast<long long>(duration), limit);
        return VolumeManagerResult::EDITLIST_OVER_24H;
    }

    EditlistNRTMetaStreamWriter* nrtMeta = creator.getEditlistNRTMeta();
    // The store runs only when init has succeeded, so metadata that could not be set up is not
    // stored.
    if ((result = nrtMeta->init(master)) != 0 || (result = nrtMeta->store()) != 0)
        return result;

    // In umid mode 1 the edit list takes the umid of the master metadata instead of the one in the
    // text, and is stored a second time with it. The data pointer is fetched again because the
    // alias entry below reads the umid through it and must record the new one.
    if (umidMode == 1) {
        if ((result = editlist->changeUmid(master.umid)) != 0 || (result = editlist->store()) != 0)
            return result;
        if ((data = editlist->getEditlistData()) == nullptr)
            return VolumeManagerResult::NO_INDEX;
    }

    if (withAlias) {
        if (replacement &&
            ((result = alias->deleteEditlistAliasName(aliasName.c_str())) != 0 || (result = alias->store()) != 0))
            return result;
        // Runs after the possible umid change, so that the alias carries the umid the edit list
        // finally has. The helper stores the alias list itself, so no store follows here.
        if ((result = addEditlistAlias(alias, targetId, aliasName, Util::getUmid22from32p(data->umid))) != 0)
            return result;
    }

    if (replacement) {
        // The referers of the old edit list go first. A clip used by the old and the new text
        // would otherwise name the edit list twice, and a clip that the new text no longer uses
        // would go on naming it.
        if ((result = deleteIndexEditlistID(index, targetId)) != 0 ||
            (result = index->deleteEditlist(targetId.c_str())) != 0 || (result = index->store()) != 0)
            return result;
    }

    // Each clip and component the items use, once, refers to the edit list.
    const Index::IndexData* indexData = index->getIndexData();
    // The index data is read again here, after the old entry and its referers are gone, so that
    // the clips and components copied below carry the current referer lists.
    if (indexData == nullptr)
        return VolumeManagerResult::NO_INDEX;
    // Positions are gathered in sets, so material that appears in several items is kept once: an
    // edit list that uses clip 4 three times and clip 7 once gives {4, 7} and two updates.
    std::set<std::size_t> clips;
    std::set<std::size_t> components;
    for (const Editlist::BodyElement& element : data->bodyElements) {
        // Relies on the order of the enumerators: a kind that comes after METASTREAM is refused,
        // so a new kind must be placed with this comparison in mind.
        if (element.kind > Editlist::BodyElement::METASTREAM)
            return VolumeManagerResult::UNKNOWN_MATERIAL;
        bool found = false;
        for (std::size_t i = 0; i < indexData->clipTable.clip.size() && !found; ++i)
            if (Util::equalUmid22_32p(indexData->clipTable.clip[i].umid, element.src)) {
                clips.insert(i);
                found = true;
            }
        // The loop condition tests found first, so the components are not searched once a clip has
        // matched. An element that matches neither table ends the operation before a referer has
        // been added.
        for (std::size_t i = 0; i < indexData->componentTable.component.size() && !found; ++i)
            if (Util::equalUmid22_32p(indexData->componentTable.component[i].umid, element.src)) {
                components.insert(i);
                found = true;
            }
        if (!found)
            return VolumeManagerResult::UNKNOWN_MATERIAL;
    }
    Index::Referer referer{};
    edlCopyId(referer.id, targetId);
    for (std::size_t i : clips) {
        // Works on a copy because the index data is read-only here; updateClip puts the copy back
        // under the clip's id. The positions in the set are used again after each update, so the
        // updates must keep the order of the table.
        Index::Clip clip = indexData->clipTable.clip[i];
        clip.referer.push_back(referer);
        if ((result = index->updateClip(clip.clipId, clip)) != 0)
            return result;
    }
    for (std::size_t i : components) {
        Index::Component component = indexData->componentTable.component[i];
        component.referer.push_back(referer);
        if ((result = index->updateComponent(component.componentId, component)) != 0)
            return result;
    }
    // The new entry is added once its referers are in place, and a single store then covers both
    // changes.
    if ((result = index->addEditlist(master)) != 0 || (result = index->store()) != 0)
        return result;

    FolderUtil folder(*this, object);
    // First step on the folders: a replacement uses the update form of the temporary folder, a new
    // edit list the form for new items. It must come before the flush, and the rename to the final
    // name after it.
    if ((result = folder.makeTempFolder(replacement ? FolderUtil::MAKE_UPDATE : FolderUtil::MAKE_NEW, targetId)) != 0)
        return result;
    if ((result = creator.flush()) != 0)
        return result;
    // The flush has already happened here, so a failed rename is reported as an error and left to
    // the wrapper around this method.
    return folder.renameToCompleteNameFolder() ? 0 : KQE_VM_FOLDER_STEP;
}

// Splits into four cases, by whether the old and the new name are in standard form. A standard
// name holds the id itself; another name is an alias that must be looked up. In each case the
// checks on existing names come before the first writer is created.
KQE_RESULT VolumeManagerImpl::renameEdlFileImpl(const std::wstring& from, const std::wstring& to,
                                                _OSKO_NAMING_MODE namingMode)
{
    if (namingMode == 1)
        return VolumeManagerResult::NAMING_MODE;
    const EditListTableInfo::NameChecker checker(false);
    const bool fromStandard = checker.checkStandardFormEditlistName(from);
    const bool toStandard = checker.checkStandardFormEditlistName(to);
    // Each name is checked by the rules of its own form, 1 for a standard name and 2 for the
    // others, and not by the naming mode of the caller. So one name can be standard and the other
    // an alias.
    if (!checker.checkEditListName(from, fromStandard ? 1 : 2) || !checker.checkEditListName(to, toStandard ? 1 : 2))
        return VolumeManagerResult::INVALID_NAME;

    EditListTableInfo table(m_kestoPath.c_str());
    NRTCreator creator(*this);
    KQE_RESULT result = 0;
    if (fromStandard) {
        const std::wstring id = checker.getEditlistIDfromStandardEditListName(from);
        if (!isExistIDbyRVFS(m_editlistPath, id))
            return VolumeManagerResult::NOT_FOUND;
        // Refuses before a writer exists, so that nothing has been changed when the checker finds
        // a reason to stop.
        if ((result = entryLeftByHand(L"EDTR", id)) != 0)
            return result;
        if (toStandard) {
            const std::wstring newId = checker.getEditlistIDfromStandardEditListName(to);
            // Also answers a rename to the same standard name: the folder of the id was found
            // above, so it exists here too.
            if (isExistIDbyRVFS(m_editlistPath, newId))
                return VolumeManagerResult::EXISTS;
            // An edit list that has an alias is not renamed by its standard name; the caller has
            // to give the alias as the old name.
            if (table.isExistArbitraryNameEditListID(id, nullptr).second)
                return VolumeManagerResult::HAS_ALIAS;
            // No alias writer is asked for, because an edit list with an alias has just been
            // refused. The id changes in the index first, and the folder follows in the call
            // below.
            if ((result = creator.createEditlist(m_volumePath, id, WRITE_TYPE_RENAME_EDITLIST,
                                                 NRT_WRITER_INDEX | NRT_WRITER_DISC_INFO, newId)) != 0 ||
                (result = creator.getIndex()->load()) != 0 ||
                (result = renameIndexEditlist(creator.getIndex(), id, newId, nullptr)) != 0)
                return result;
            return renameFolderAndFlush(id, newId, creator);
        }
        if (table.isExistArbitraryNameEditListID(id, nullptr).second)
            return VolumeManagerResult::HAS_ALIAS;
        if (table.isExistArbitraryName(to, nullptr).second)
            return VolumeManagerResult::EXISTS;
        // False says that there is no old alias to remove or change, so the helper just adds the
        // new one.
        return renameToArbitraryEditlist(false, id, from, to, table, creator);
    }

    std::wstring id;
    // The alias lookup also delivers the id, which the index and folder steps below work with.
    if (!table.isExistArbitraryName(from, &id).second)
        return VolumeManagerResult::NOT_FOUND;
    if ((result = entryLeftByHand(L"EDTR", id)) != 0)
        return result;
    if (!toStandard) {
        // A rename of an alias to itself ends here too, because that name was found just above.
        if (table.isExistArbitraryName(to, nullptr).second)
            return VolumeManagerResult::EXISTS;
        return renameToArbitraryEditlist(true, id, from, to, table, creator);
    }

    const std::wstring newId = checker.getEditlistIDfromStandardEditListName(to);
    // When the standard name stands for the id the edit list already has, just the alias has to
    // go. The index and the folder stay as they are, so no index writer is requested.
    if (id == newId) {
        if ((result = creator.createEditlist(m_volumePath, id, WRITE_TYPE_RENAME_EDITLIST,
                                             NRT_WRITER_ALIAS | NRT_WRITER_DISC_INFO, L"")) != 0)
            return result;
    } else {
        if (isExistIDbyRVFS(m_editlistPath, newId))
            return VolumeManagerResult::EXISTS;
        if ((result = creator.createEditlist(m_volumePath, id, WRITE_TYPE_RENAME_EDITLIST,
                                             NRT_WRITER_INDEX | NRT_WRITER_ALIAS | NRT_WRITER_DISC_INFO, newId)) !=
                0 ||
            (result = creator.getIndex()->load()) != 0 ||
            (result = renameIndexEditlist(creator.getIndex(), id, newId, nullptr)) != 0)
            return result;
    }
    AliasStreamWriter* alias = creator.getAlias();
    // A plain load is enough here, as the old name was found in the alias list and the list
    // therefore exists.
    if ((result = alias->load()) != 0 || (result = alias->deleteEditlistAliasName(from.c_str())) != 0 ||
        (result = alias->store()) != 0)
        return result;
    // With equal ids this does no more than flush the writers; otherwise it moves the folder as
    // well.
    return renameFolderAndFlush(id, newId, creator);
}

// Chooses the id in one of three ways. A new name in sub-standard form dictates its id. A standard
// old name, or an alias in sub-standard form, gets an id from the table. A free alias that becomes
// another free alias keeps its id. Index, alias list and folder are then brought to that id.
KQE_RESULT VolumeManagerImpl::renameToArbitraryEditlist(bool fromArbitrary, const std::wstring& id,
                                                        const std::wstring& from, const std::wstring& to,
                                                        EditListTableInfo& table, NRTCreator& creator)
{
    const EditListTableInfo::NameChecker checker(false);
    std::wstring newId = id;
    if (checker.checkSubStandardFormEditlistName(to)) {
        newId = checker.getEditlistIDfromSubStandardEditListName(to);
        // The clash test is skipped when the name leads to the id the edit list already has, since
        // its own entry and folder would count as a clash. Index and folders are both asked,
        // because either may hold an id that the other lacks.
        if (newId != id && (table.isExistEditListID(newId).second || isExistIDbyRVFS(m_editlistPath, newId)))
            return VolumeManagerResult::EXISTS;
    } else if (!fromArbitrary || checker.checkSubStandardFormEditlistName(from)) {
        const EditListTableInfo::IdResult free = table.getNewEditListIdArbitrary(edlNumberOf(id));
        if (!free.first)
            return VolumeManagerResult::NO_EDITLIST_ID;
        newId = free.second;
    }

    KQE_RESULT result = creator.createEditlist(m_volumePath, id, WRITE_TYPE_RENAME_EDITLIST,
                                               NRT_WRITER_INDEX | NRT_WRITER_ALIAS | NRT_WRITER_DISC_INFO, newId);
    // The index is loaded before the alias list, which takes the volume id from it when the volume
    // has no list yet.
    if (result != 0 || (result = creator.getIndex()->load()) != 0 || (result = edlLoadOrInitAlias(creator)) != 0)
        return result;
    IndexStreamWriter* index = creator.getIndex();
    AliasStreamWriter* alias = creator.getAlias();

    Index::Editlist entry{};
    // With an unchanged id the index entry is just read, because the alias entry needs its umid.
    // With a new id the rename delivers the changed entry through the same variable.
    if (newId == id) {
        bool found = false;
        if ((result = findEditlistData(index, id, found, &entry)) != 0)
            return result;
        if (!found)
            return VolumeManagerResult::NOT_FOUND;
    } else if ((result = renameIndexEditlist(index, id, newId, &entry)) != 0) {
        return result;
    }

    // An alias entry holds the id next to the name. With the same id the name can be changed in
    // place; with a new id the old entry is removed and a new one is added. A standard old name
    // has no entry, so for it the removal is skipped.
    if (fromArbitrary && newId == id) {
        if ((result = alias->updateEditlistAliasName(from.c_str(), to.c_str())) != 0 || (result = alias->store()) != 0)
            return result;
    } else {
        if (fromArbitrary &&
            ((result = alias->deleteEditlistAliasName(from.c_str())) != 0 || (result = alias->store()) != 0))
            return result;
        if ((result = addEditlistAlias(alias, newId, to, entry.umid)) != 0)
            return result;
    }
    return renameFolderAndFlush(id, newId, creator);
}

// For a changed id the order is temporary folder, flush, then rename of folder and files, so that
// the management files are written before the files get their new names. For an equal id the flush
// is the only step.
KQE_RESULT VolumeManagerImpl::renameFolderAndFlush(const std::wstring& fromId, const std::wstring& toId,
                                                   NRTCreator& creator)
{
    FolderUtil folder(*this, creator.getObject());
    KQE_RESULT result = 0;
    if (fromId != toId && (result = folder.makeTempFolder(FolderUtil::MAKE_DELETE, fromId)) != 0)
        return result;
    if ((result = creator.flush()) != 0)
        return result;
    if (fromId != toId && !folder.renameFolderFile(m_editlistPath, fromId, toId))
        return KQE_VM_FOLDER_STEP;
    return 0;
}

// Finds the entry under the old id, changes a copy and puts it back. The out parameter is filled
// after the store has succeeded and then holds the new id and file names; on an error it is
// untouched.
KQE_RESULT VolumeManagerImpl::renameIndexEditlist(IndexStreamWriter* index, const std::wstring& from,
                                                  const std::wstring& to, Index::Editlist* out)
{
    bool found = false;
    Index::Editlist entry{};
    KQE_RESULT result = findEditlistData(index, from, found, &entry);
    if (result != 0)
        return result;
    if (!found)
        return VolumeManagerResult::NOT_FOUND;
    edlCopyId(entry.editlistId, to);
    // The id is also part of the file names kept in the entry, both for the edit list and for its
    // metadata, so these must change together with the id field.
    replaceID(from, to, entry.file);
    replaceID(from, to, entry.meta.file);
    // The clips and components get the new id in their referers first. The entry itself is
    // addressed by the old id, because the index still lists it under that one.
    if ((result = updateReferer(index, from, true, to)) != 0 ||
        (result = index->updateEditlist(from.c_str(), entry)) != 0 || (result = index->store()) != 0)
        return result;
    if (out != nullptr)
        *out = entry;
    return 0;
}

// Returns 0 for a missing entry as well, so callers must test found before they use out, which is
// written on a match alone. Without index data neither of the two is set.
KQE_RESULT VolumeManagerImpl::findEditlistData(IndexStreamWriter* index, const std::wstring& id, bool& found,
                                               Index::Editlist* out)
{
    const Index::IndexData* data = index ? index->getIndexData() : nullptr;
    if (data == nullptr)
        return VolumeManagerResult::NO_INDEX;
    found = false;
    for (const Index::Editlist& entry : data->editlistTable.editlist) {
        if (id == entry.editlistId) {
            if (out != nullptr)
                *out = entry;
            found = true;
            break;
        }
    }
    return 0;
}

// Sorts out which of id, folder, index entry and alias exist, then takes one of three ways: a
// stray folder by its name, an item the index does not list, or a listed edit list with its
// referers and alias. The checks that can refuse come before the writers are created.
KQE_RESULT VolumeManagerImpl::deleteEdlFileImpl(const std::wstring& name, _OSKO_NAMING_MODE namingMode)
{
    const EditListTableInfo::NameChecker checker(false);
    const bool standard = checker.checkStandardFormEditlistName(name);
    // A folder whose name is no edit-list id is taken by its name in naming mode 1.
    if (namingMode == 1 && !standard && !EditListTableInfo::NameChecker::checkEditListId(name, false)) {
        const KQE_RESULT stray = deleteStrayFolder(m_editlistPath, name);
        // A name that matches no stray folder is reported as a wrong name for this naming mode;
        // the other results, success included, pass through.
        return stray == VolumeManagerResult::NOT_FOUND ? VolumeManagerResult::NAMING_MODE : stray;
    }
    // What is left here is a bare edit-list id, which naming mode 1 does not take as a name.
    if (namingMode == 1 && !standard)
        return VolumeManagerResult::NAMING_MODE;
    if (!checker.checkEditListName(name, namingMode))
        return VolumeManagerResult::INVALID_NAME;

    // The deletion also takes an index entry whose folder is gone, a folder the index does not
    // list and an alias whose edit list is neither (the ways out of an index and folders that
    // disagree).
    EditListTableInfo table(m_kestoPath.c_str());
    std::wstring id;
    std::wstring aliasName;
    if (standard) {
        id = checker.getEditlistIDfromStandardEditListName(name);
        // Not found requires both to be missing. If either the folder or the index entry is left,
        // there is something to delete.
        if (!isExistIDbyRVFS(m_editlistPath, id) && !table.isExistEditListID(id).second)
            return VolumeManagerResult::NOT_FOUND;
        // In naming mode 2 an edit list with an alias must be deleted by that alias. In mode 1 the
        // standard name is enough, and the alias found here is removed along with the edit list.
        if (table.isExistArbitraryNameEditListID(id, &aliasName).second) {
            if (namingMode == 2)
                return VolumeManagerResult::HAS_ALIAS;
        } else {
            // An empty alias name tells the steps below that there is no alias entry, so whatever
            // the lookup may have written is dropped.
            aliasName.clear();
        }
    } else {
        if (!table.isExistArbitraryName(name, &id).second)
            return VolumeManagerResult::NOT_FOUND;
        aliasName = name;
    }
    // The id may come from the alias list and becomes part of a folder path below, so one that is
    // not well formed goes no further.
    if (!EditListTableInfo::NameChecker::checkEditListId(id, false))
        return VolumeManagerResult::NOT_FOUND;
    const TableInfoBase::Result listed = table.isExistEditListID(id);
    // The second value counts only when the first says that the lookup worked. An index that could
    // not be read is not taken as proof that the edit list is unlisted, and the normal way below
    // then meets the load error.
    if (listed.first && !listed.second)
        return deleteUnlistedItem(m_editlistPath, id, aliasName, ItemKind::Editlist);
    const bool folderExists = isExistIDbyRVFS(m_editlistPath, id);
    // A folder in place of one of the files would stop the deletion half way: refused first,
    // unless it may go with the edit list.
    if (folderExists && !Util::itemSubFoldersRemovable(m_editlistPath + id))
        return VolumeManagerResult::FOLDER_STEP;
    if (const KQE_RESULT left = entryLeftByHand(L"EDTR", id))
        return left;
    // Like the check before it, this one stops the deletion while index, alias list and folder are
    // still unchanged.
    if (const KQE_RESULT moved = itemElsewhere(L"EDTR", id))
        return moved;

    NRTCreator creator(*this);
    KQE_RESULT result = creator.createEditlist(m_volumePath, id, WRITE_TYPE_DELETE_EDITLIST,
                                               NRT_WRITER_INDEX | NRT_WRITER_ALIAS | NRT_WRITER_DISC_INFO, L"");
    if (result != 0)
        return result;
    IndexStreamWriter* index = creator.getIndex();
    if ((result = index->load()) != 0)
        return result;
    if (!aliasName.empty()) {
        AliasStreamWriter* alias = creator.getAlias();
        // The helper changes both the alias list and the index. The alias list is stored here and
        // the index after the branches, so both are ready before the flush.
        if ((result = alias->load()) != 0 || (result = delEditlistToIndex(index, id, aliasName, alias)) != 0 ||
            (result = alias->store()) != 0)
            return result;
    } else if ((result = delEditlistToIndex(index, id, L"", nullptr)) != 0) {
        return result;
    }
    if ((result = index->store()) != 0)
        return result;

    // Without a folder only the management files change.
    if (!folderExists)
        return creator.flush();
    FolderUtil folder(*this, creator.getObject());
    // The folder is set aside before the flush and removed after it. If the flush fails, the files
    // have not been deleted yet.
    if ((result = folder.makeTempFolder(FolderUtil::MAKE_DELETE, id)) != 0 || (result = creator.flush()) != 0)
        return result;
    return folder.deleteFolderFile() ? 0 : KQE_VM_FOLDER_STEP;
}

// The master of the caller is assigned only when the metadata could be made, so an error leaves it
// as it was.
KQE_RESULT VolumeManagerImpl::makeEditlistMasterMetadata(const std::wstring& targetId,
                                                         const Editlist::EditlistData& data,
                                                         Editlist::EditlistMasterMetadata& master,
                                                         _OSKO_UMID_MODE umidMode)
{
    CEditlistMasterMetadata made;
    const KQE_RESULT result = made.createEditMasterMeta(data, m_kestoPath.c_str(), targetId.c_str(), umidMode);
    if (result != 0)
        return result;
    master = made.getEditMasterMeta();
    return 0;
}

// Builds a zeroed entry, adds it and stores the alias list, so callers need no store of their own.
// umid22 must point to at least as many bytes as the entry's umid field holds.
KQE_RESULT VolumeManagerImpl::addEditlistAlias(AliasStreamWriter* alias, const std::wstring& id,
                                               const std::wstring& name, const std::uint8_t* umid22)
{
    if (alias == nullptr || umid22 == nullptr)
        return VolumeManagerResult::NO_INDEX;
    Alias::EditlistAlias entry{};
    edlCopyId(entry.EditlistId, id);
    std::memcpy(entry.umid, umid22, sizeof entry.umid);
    // Copies at most one character less than the field holds. The entry starts zeroed, so the last
    // character stays the terminator and a longer name is cut.
    std::wcsncpy(entry.value, name.c_str(), sizeof entry.value / sizeof entry.value[0] - 1);
    const KQE_RESULT result = alias->addEditlistAliasName(entry);
    return result != 0 ? result : alias->store();
}

// Takes out the index entry, then the referers in clips and components, then the alias. A caller
// without an alias passes an empty name and a null writer. Storing the index and the alias list is
// left to the caller.
KQE_RESULT VolumeManagerImpl::delEditlistToIndex(IndexStreamWriter* index, const std::wstring& id,
                                                 const std::wstring& aliasName, AliasStreamWriter* alias)
{
    if (index == nullptr)
        return VolumeManagerResult::NO_INDEX;
    KQE_RESULT result = index->deleteEditlist(id.c_str());
    if (result != 0 || (result = deleteIndexEditlistID(index, id)) != 0)
        return result;
    if (!aliasName.empty() && alias != nullptr)
        return alias->deleteEditlistAliasName(aliasName.c_str());
    return 0;
}

KQE_RESULT VolumeManagerImpl::deleteIndexEditlistID(IndexStreamWriter* index, const std::wstring& id)
{
    // The same helper serves the rename, which passes true and the new id; false with no new id
    // drops the referers instead of replacing them.
    return updateReferer(index, id, false, L"");
}

// ---------------------------------------------------------------------------------------------
// Items the index does not list

bool VolumeManagerImpl::itemFolderHoldsFolder(const std::wstring& folder)
{
    // A folder that does not exist holds nothing, so the answer is false and the caller goes on.
    return Util::isFileExist(folder) && Util::holdsSubFolder(folder);
}

namespace {

// FOLDER_STEP with the check's line logged where there is one; else 0.
KQE_RESULT refusedWithLine(const std::wstring& line)
{
    // An empty line means that the checker found nothing to object to.
    if (line.empty())
        return 0;
    KQE_LOG_ERROR(L"%ls", line.c_str());
    return VolumeManagerResult::FOLDER_STEP;
}

} // namespace

KQE_RESULT VolumeManagerImpl::entryLeftByHand(const wchar_t* contents, const std::wstring& id) const
{
    return refusedWithLine(VolumeChecker(m_volumePath).entryLeftByHand(contents, id));
}

KQE_RESULT VolumeManagerImpl::itemElsewhere(const wchar_t* contents, const std::wstring& name) const
{
    return refusedWithLine(VolumeChecker(m_volumePath).itemElsewhereLine(contents, name));
}

KQE_RESULT VolumeManagerImpl::itemElsewhereIn(const std::wstring& contentsPath, const std::wstring& name) const
{
    // The checker wants the name of the contents folder instead of its path. A path that is
    // neither the clip nor the edit-list path is taken as the component path.
    return itemElsewhere(contentsPath == m_clipPath       ? L"CLPR"
                         : contentsPath == m_editlistPath ? L"EDTR"
                                                          : L"CMPTR",
                         name);
}

// Removes an item known by its folder, its alias or both, without loading the index. Whether the
// item may be removed is settled first, then the alias goes, then the folder.
KQE_RESULT VolumeManagerImpl::deleteUnlistedItem(const std::wstring& contentsPath, const std::wstring& id,
                                                 const std::wstring& aliasName, ItemKind kind)
{
    if (const KQE_RESULT moved = itemElsewhereIn(contentsPath, id))
        return moved;
    const bool onVolume = isExistIDbyRVFS(contentsPath, id);
    const std::wstring folder = contentsPath + id;
    // Tested before the alias is removed, so that a refused folder does not lose its alias on the
    // way.
    if (onVolume && !Util::itemSubFoldersRemovable(folder))
        return VolumeManagerResult::FOLDER_STEP;
    // With neither a folder nor an alias there is nothing to delete. One of the two is enough to
    // go on.
    if (!onVolume && aliasName.empty())
        return VolumeManagerResult::NOT_FOUND;
    KQE_RESULT result = 0;
    if (!aliasName.empty()) {
        // The alias first: a folder left behind is still unlisted, and never inherits it.
        NRTCreator creator(*this);
        // The creator needs an object to work with, but there is no clip, component or edit list
        // to open here. A bare one for the volume is enough, since the alias writer is the only
        // one asked for.
        if ((result = creator.createStreamWriter(std::make_shared<OBase>(m_volumePath, L"", 1, 3, 0, 0),
                                                 WRITE_TYPE_ALIAS, NRT_WRITER_ALIAS, L"")) != 0)
            return result;
        AliasStreamWriter* alias = creator.getAlias();
        if ((result = alias->load()) != 0)
            return result;
        // Each kind has its own delete call in the alias list, so the kind passed in must fit the
        // contents path.
        result = kind == ItemKind::Editlist    ? alias->deleteEditlistAliasName(aliasName.c_str())
                 : kind == ItemKind::Component ? alias->deleteComponentAliasName(aliasName.c_str())
                                               : alias->deleteClipAliasName(aliasName.c_str());
        // The flush belongs to this block, so the alias change is written out before the folder is
        // touched.
        if (result != 0 || (result = alias->store()) != 0 || (result = creator.flush()) != 0)
            return result;
    }
    // An alias without a folder is finished at this point.
    if (!onVolume)
        return 0;
    // The volume is marked before the first file goes; if that fails, the folder stays whole.
    if ((result = markVolumeDirty(nullptr)) != 0)
        return result;
    return Util::deleteItemFolder(folder) ? 0 : VolumeManagerResult::FOLDER_STEP;
}

KQE_RESULT VolumeManagerImpl::deleteStrayFolder(const std::wstring& contentsPath, const std::wstring& name)
{
    // A listed item's folder, under any name, goes back; an update's temporary name is the
    // repair's, never a user's stray folder.
    if (!FolderUtil::isPlainName(name))
        return VolumeManagerResult::NOT_FOUND;
    if (const KQE_RESULT moved = itemElsewhereIn(contentsPath, name))
        return moved;
    // These first characters belong to temporary names. Not found is returned instead of a
    // refusal, and the edit-list deletion turns it into its naming-mode error.
    if (name.front() == L'~' || name.front() == L'$')
        return VolumeManagerResult::NOT_FOUND;
    // The name may be the shown form of a folder whose real name is not readable as text, so a
    // name missing from the listing gets a second search.
    if (!isExistIDbyRVFS(contentsPath, name))
        return deleteFolderNamedNotText(contentsPath, name);
    // A hidden folder is what a system leaves (a Mac's .Trashes, holding the user's trashed files):
    // the user's to move out, never deleted.
    if (name.front() == L'.')
        return VolumeManagerResult::FOLDER_STEP;
    const std::wstring folder = contentsPath + name;
    // The contents are judged before the volume is marked, so a refusal changes nothing on it.
    if (!Util::strayFolderRemovable(folder))
        return VolumeManagerResult::FOLDER_STEP;
    if (const KQE_RESULT result = markVolumeDirty(nullptr))
        return result;
    return Util::deleteItemFolder(folder) ? 0 : VolumeManagerResult::FOLDER_STEP;
}

// The lookup turns the shown name into the real path, held as a narrow string. The check and the
// deletion below use that path, because the shown name was not found in the normal listing. An
// empty path means that no folder fits.
KQE_RESULT VolumeManagerImpl::deleteFolderNamedNotText(const std::wstring& contentsPath, const std::wstring& shown)
{
    const std::string folder = Util::folderNamedNotText(contentsPath, shown);
    if (folder.empty())
        return VolumeManagerResult::NOT_FOUND;
    if (!Util::strayFolderRemovable(folder))
        return VolumeManagerResult::FOLDER_STEP;
    // Marked after the refusals and before the deletion, in the same order as for a folder with a
    // readable name.
    if (const KQE_RESULT result = markVolumeDirty(nullptr))
        return result;
    return Util::deleteItemFolder(folder) ? 0 : VolumeManagerResult::FOLDER_STEP;
}
