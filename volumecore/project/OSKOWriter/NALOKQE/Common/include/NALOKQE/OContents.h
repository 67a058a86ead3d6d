// The write target of a clip or component: OBase with the table's base folder. On a volume a new
// item takes its id as an edit list does: naming mode 1 the given canonical id or the next free one
// of 1 to 4999, naming mode 2 an alias name and the next free id of 5000 to 9999; an existing item
// is looked up by its id or alias name. Without a volume no id is set. A bare target that checks no
// name and sets no id would leave the target id empty, yet the recording driver, the update of the
// volume and the component driver all take the item's id (folder, master metadata, alias and index
// entries) from getTargetId(): so the target settles the id here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "NALOKQE/ClipTableInfo.h"
#include "NALOKQE/OBase.h"

// Table is the kind's content table; a new item reserves Files files and Folders folders. The two
// first arguments are carried by the type only.
template <typename Table, int MaxItems, int MaxItemsOnce, int Files, int Folders>
class OContents : public OBase {
public:
    static constexpr KQE_RESULT KQE_OCONTENTS_NAME = 0x86000003;
    static constexpr KQE_RESULT KQE_OCONTENTS_INDEX = 0x86000004;
    static constexpr KQE_RESULT KQE_OCONTENTS_ALIAS_USED = 0x86000008;
    static constexpr KQE_RESULT KQE_OCONTENTS_NO_ALIAS_ID = 0x86000009;
    static constexpr KQE_RESULT KQE_OCONTENTS_ID_EXISTS = 0x8600000B;
    static constexpr KQE_RESULT KQE_OCONTENTS_NO_ID = 0x8600000C;
    static constexpr KQE_RESULT KQE_OCONTENTS_ALIAS_UNKNOWN = 0x86000010;
    static constexpr KQE_RESULT KQE_OCONTENTS_ID_UNKNOWN = 0x86000011;

    OContents(const std::wstring& volumePath, const std::wstring& name, _OSKO_NAMING_MODE namingMode,
              WriteMode writeMode, FILE_TYPE fileType)
        : OBase(volumePath, name, namingMode, writeMode, fileType, 1)
    {
        if (good() != 0 || getKestoPath().empty())
            return;
        setBasePath(getKestoPath() + Table::m_baseDir + L"/");
        setStatus(settleId(name, namingMode));
    }

    std::uint64_t getReserveFileCreationInfo() const override
    {
        if (getWriteMode() != 0)
            return 0;
        return (static_cast<std::uint64_t>(Folders) << 32) | static_cast<std::uint32_t>(Files);
    }

    // The number of the target id; -1 unless it has five characters.
    int getClipIdNumber() const { return Table::getContentsIdNumber(getTargetId().c_str()); }

private:
    KQE_RESULT settleId(const std::wstring& name, _OSKO_NAMING_MODE mode)
    {
        // A standard-form name is a canonical id in either mode.
        if (mode == 2 && Table::checkStandardFormContentsName(name))
            mode = 1;
        const bool existing = getWriteMode() != 0;
        if ((mode != 1 || !name.empty()) && !Table::checkContentsName(name, mode))
            return KQE_OCONTENTS_NAME;
        if (existing && name.empty())
            return KQE_OCONTENTS_NAME;

        Table table(getKestoPath().c_str());
        Index::IndexData* data = table.getIndexData();
        if (data == nullptr)
            return KQE_OCONTENTS_INDEX;

        if (mode == 2) {
            std::wstring aliasId;
            const bool aliasExists = table.isExistArbitraryName(name, &aliasId).second;
            if (existing != aliasExists)
                return existing ? KQE_OCONTENTS_ALIAS_UNKNOWN : KQE_OCONTENTS_ALIAS_USED;
            std::wstring id = aliasId;
            if (!existing) {
                const std::optional<std::wstring> free = table.getNewContentsIdArbitrary();
                if (!free)
                    return KQE_OCONTENTS_NO_ALIAS_ID;
                id = *free;
            }
            setAliasName(name);
            setTargetId(id);
            return 0;
        }

        // A new item never takes an id under which something stands on the volume.
        if (!name.empty()) {
            if (existing != table.isExistContentsID(name.c_str(), nullptr).second ||
                (!existing && table.idTakenOnVolume(name)))
                return existing ? KQE_OCONTENTS_ID_UNKNOWN : KQE_OCONTENTS_ID_EXISTS;
            setTargetId(name);
            return 0;
        }
        const std::wstring free = table.findNewContentsId(
            &table.index(data), 1, 4999, [&table](const std::wstring& id) { return table.idTakenOnVolume(id); });
        if (free.empty())
            return KQE_OCONTENTS_NO_ID;
        setTargetId(free);
        return 0;
    }
};

// The clip being written ("OClip" in the log texts).
typedef OContents<ClipTableInfo, 300, 1200, 15, 1> OClip;
