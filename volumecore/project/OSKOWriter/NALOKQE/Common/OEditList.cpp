// The write target of an edit list.
#include "NALOKQE/OEditList.h"

#include "NALOKQE/EditListTableInfo.h"

namespace {

// Decides which edit list id and alias a write goes to, and refuses the target when the name, the
// index or the volume does not allow it. The constructor lets settle choose the id, then has the
// base class reserve the entries and check the space, and only a status of 0 gives the target its
// folder. Write mode 0 creates an edit list, so its id and alias must be unused, while the other
// modes need one that the index already lists.
constexpr std::size_t kMaxEditLists = 99;

} // namespace

OEditList::OEditList(const std::wstring& volumePath, const std::wstring& name, _OSKO_NAMING_MODE mode,
                     WriteMode writeMode, FILE_TYPE fileType)
    : OBase(volumePath, name, mode, writeMode, fileType, 1)
{
    if (good() != 0)
        return;
    if (!getKestoPath().empty())
        setBasePath(getKestoPath() + L"EDTR/");
    KQE_RESULT status = settle(name, mode);
    if (status == 0)
        status = checkRvfsFreeSpaceAndReserve();
    setStatus(status);
    // Without a volume no folder is named, so that no path relative to the working directory forms.
    if (status == 0 && !getBasePath().empty())
        setTargetFolderName(getTargetId());
}

std::uint64_t OEditList::getReserveFileCreationInfo() const
{
    // Only a new edit list needs entries: one folder in the high half and two files in the low
    // half.
    return getWriteMode() == 0 ? (std::uint64_t{1} << 32) | 2u : 0;
}

KQE_RESULT OEditList::settle(const std::wstring& name, _OSKO_NAMING_MODE mode)
{
    const EditListTableInfo::NameChecker checker(getFileType() == 5);
    // A standard-form name is a canonical id in either mode.
    if (mode == 2 && checker.checkStandardFormEditlistName(name))
        mode = 1;
    // An empty name passes unchecked in mode 1 alone, where it asks for the next free id. The test
    // after this one refuses it for an existing list.
    if (!(mode == 1 && name.empty()) && !checker.checkEditListName(name, mode))
        return KQE_OEDITLIST_NAME;
    const bool existing = getWriteMode() != 0;
    if (existing && name.empty())
        return KQE_OEDITLIST_NAME;

    EditListTableInfo table(getKestoPath().c_str());
    if (!existing) {
        const std::pair<bool, std::size_t> count = table.getEditListNum();
        if (!count.first)
            return KQE_OEDITLIST_INDEX;
        // With 98 lists one more is accepted, with 99 none.
        if (count.second >= kMaxEditLists)
            return KQE_OEDITLIST_FULL;
    }

    if (mode == 2) {
        std::wstring id;
        const bool carriesId = checker.checkSubStandardFormEditlistName(name);
        if (carriesId)
            id = checker.getEditlistIDfromSubStandardEditListName(name);
        const std::wstring alias = checker.getdArbitraryName(name);
        std::wstring aliasId;
        const bool aliasExists = table.isExistArbitraryName(alias, &aliasId).second;
        if (existing) {
            if (!aliasExists)
                return KQE_OEDITLIST_ALIAS_UNKNOWN;
            setTargetId(aliasId);
            setAliasName(alias);
            return 0;
        }
        if (aliasExists)
            return KQE_OEDITLIST_ALIAS_USED;
        if (carriesId) {
            // The id must be free in the index and on the volume, since either can hold one that
            // the other lacks.
            if (table.isExistEditListID(id).second || table.idTakenOnVolume(id))
                return KQE_OEDITLIST_ID_EXISTS;
            setAliasName(alias);
            setTargetId(id);
            return 0;
        }
        const EditListTableInfo::IdResult free = table.getNewEditListIdArbitrary(-1);
        if (!free.first)
            return KQE_OEDITLIST_NO_ALIAS_ID;
        setAliasName(alias);
        setTargetId(free.second);
        return 0;
    }

    if (!name.empty()) {
        const std::wstring id = name.substr(0, 5);
        const TableInfoBase::Result found = table.isExistEditListID(id);
        if (!found.first)
            return KQE_OEDITLIST_INDEX_LOOKUP;
        // A mismatch is an error both ways: an existing target whose id is not found, or a new one
        // whose id is.
        if (existing != found.second || (!existing && table.idTakenOnVolume(id)))
            return existing ? KQE_OEDITLIST_ID_UNKNOWN : KQE_OEDITLIST_ID_EXISTS;
        setTargetId(id);
        return 0;
    }
    const EditListTableInfo::IdResult free = table.getNewEditListIdCanonical(-1);
    if (!free.first)
        return KQE_OEDITLIST_NO_ID;
    setTargetId(free.second);
    return 0;
}
