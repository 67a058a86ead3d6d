// Rename, deletion and lock of a clip or a component of a volume: one algorithm for both kinds,
// with the steps that differ as virtual hooks (T the kind's table, I its index entry).
#pragma once

#include <cstdint>
#include <string>

#include <NALOKQE/ClipTableInfo.h>
#include <NALOKQE/ComponentTableInfo.h>
#include <NALOKQE/KQEResult.h>
#include <OSKOWriter/ClipParam.h>

#include "VolumeManager/ContentsRules.h"
#include "VolumeManager/WriteType.h"

class AliasStreamWriter;
class DiscInfoStreamWriter;
class IndexStreamWriter;
class NRTCreator;
class RvfsCtrlVolume;
class VolumeManagerImpl;

// Kind of a rename by the id types of the old and the new name (0 for a deletion).
typedef std::int32_t RENAME_TYPE;
enum {
    RENAME_ID_TO_ID = 1,
    RENAME_ID_TO_ALIAS = 2,
    RENAME_RESERVED_ID_TO_ALIAS = 3,  // only an alias entry is added
    RENAME_ALIAS_TO_ID = 4,
    RENAME_ALIAS_TO_ALIAS = 5,        // only the alias entry changes
};

constexpr KQE_RESULT KQE_VM_NAMING_MODE = 0x87000001;
constexpr KQE_RESULT KQE_VM_INVALID_NAME = 0x87000002;
constexpr KQE_RESULT KQE_VM_UNREADABLE = 0x87000008;
constexpr KQE_RESULT KQE_VM_NOT_FOUND = 0x8700000a;
constexpr KQE_RESULT KQE_VM_EXISTS = 0x8700000b;
constexpr KQE_RESULT KQE_VM_LOCKED = 0x8700000c;
constexpr KQE_RESULT KQE_VM_HAS_ALIAS = 0x8700000d;
constexpr KQE_RESULT KQE_VM_NO_RESERVED_ID = 0x87000016;
constexpr KQE_RESULT KQE_VM_LOCK_REFUSED = 0x87000018;

template <typename T, typename I>
class VolumeManagerFuncBase {
public:
    // contentsPath: the kind's folder under KESTO, ending in a separator.
    VolumeManagerFuncBase(VolumeManagerImpl& manager, const std::wstring& contentsPath, _OSKO_NAMING_MODE namingMode);
    virtual ~VolumeManagerFuncBase() = default;
    VolumeManagerFuncBase(const VolumeManagerFuncBase&) = delete;
    VolumeManagerFuncBase& operator=(const VolumeManagerFuncBase&) = delete;

    // Slot 0: the writer flags of the update.
    virtual int nrtCreateType(WriteType writeType, RENAME_TYPE renameType) = 0;
    virtual KQE_RESULT loadDiscMeta(NRTCreator& creator) = 0;
    // An empty to removes the disc key frame of from.
    virtual KQE_RESULT updateDiscMeta(NRTCreator& creator, WriteType writeType, const std::wstring& from,
                                      const std::wstring& to) = 0;
    virtual KQE_RESULT updateDiscInfo(IndexStreamWriter* index, DiscInfoStreamWriter* discInfo,
                                      const std::wstring& from, const std::wstring& to) = 0;
    // umid: the item's 22-byte short UMID.
    virtual KQE_RESULT addAlias(AliasStreamWriter* alias, const std::wstring& id, const std::wstring& name,
                                const std::uint8_t* umid) = 0;
    virtual KQE_RESULT updateAlias(AliasStreamWriter* alias, const std::wstring& oldName,
                                   const std::wstring& newName) = 0;
    virtual KQE_RESULT delAliasContents(AliasStreamWriter* alias, const std::wstring& name) = 0;
    virtual KQE_RESULT loadContentsInfo(NRTCreator& creator) = 0;
    virtual KQE_RESULT renameContentsInfo(NRTCreator& creator, const std::wstring& from, const std::wstring& to) = 0;
    // Gives the entry from the id to and its file names, stores the index; the entry goes to out.
    virtual KQE_RESULT renameIndex(IndexStreamWriter* index, T& table, const std::wstring& from,
                                   const std::wstring& to, I* out) = 0;
    virtual KQE_RESULT delIndexContents(NRTCreator& creator, const std::wstring& id) = 0;
    virtual void deleteTimeFsVersionSetup(T& table, const std::wstring& id) = 0;
    virtual bool isLastClipDelete(const std::wstring& id) = 0;
    virtual FsVersionMode getFsVersionType() = 0;

    KQE_RESULT renameContentsFile(const std::wstring& from, const std::wstring& to, WriteType writeType);
    KQE_RESULT deleteContentsFile(const std::wstring& name, WriteType writeType);
    KQE_RESULT lockContentsFile(const std::wstring& name, bool lock);

    bool lockContents(const std::wstring& folder, const std::wstring& id);
    bool unLockContents(const std::wstring& folder, const std::wstring& id);
    KQE_RESULT freeSpaceCheck(const RvfsCtrlVolume* volume);
    void setFsVersion(RvfsCtrlVolume* volume);

    FsVersionMode fsVersionMode() const { return m_fsVersionMode; }

protected:
    // The index entry of the id (0x87000008 without index data, 0x8700000a when missing).
    KQE_RESULT findIndexEntry(IndexStreamWriter* index, T& table, const std::wstring& id, I& out);
    // The entry gets the id to, to in place of from in its file names, and the index is stored.
    KQE_RESULT renameIndexEntry(IndexStreamWriter* index, T& table, const std::wstring& from, const std::wstring& to,
                                I* out);

    std::wstring m_contentsPath;
    _OSKO_NAMING_MODE m_namingMode;
    VolumeManagerImpl& m_manager;
    std::wstring m_volumePath;
    std::wstring m_kestoPath;
    FsVersionMode m_fsVersionMode = FS_VERSION_UNCHANGED;

private:
    // The checks of an item addressed by id: its folder exists, can be read, is not locked and
    // holds nothing that the check leaves until it is moved out by hand (its rename and deletion
    // would take that along).
    KQE_RESULT checkItemFolder(const std::wstring& id, bool mustExist);
    // The item's id for an alias name; not found for a name the list lacks or an id that is no
    // valid id of the kind (a path is never built from it).
    KQE_RESULT idOfAlias(T& table, const std::wstring& name, std::wstring& id);
    // The alias list loaded, or a new one made from the index's kesto id when there is none.
    KQE_RESULT loadOrInitAlias(NRTCreator& creator);
    // The folder steps and flush that end a rename which moves the item's folder.
    KQE_RESULT moveAndFlush(NRTCreator& creator, const std::wstring& id, const std::wstring& newId);
    // setFsVersion on a volume control opened for the root, when the mode asks for a change.
    void applyFsVersion();
};

class VolumeManagerClipFunc : public VolumeManagerFuncBase<ClipTableInfo, Index::Clip> {
public:
    VolumeManagerClipFunc(VolumeManagerImpl& manager, _OSKO_NAMING_MODE namingMode);

    int nrtCreateType(WriteType writeType, RENAME_TYPE renameType) override;
    KQE_RESULT loadDiscMeta(NRTCreator& creator) override;
    KQE_RESULT updateDiscMeta(NRTCreator& creator, WriteType writeType, const std::wstring& from,
                              const std::wstring& to) override;
    KQE_RESULT updateDiscInfo(IndexStreamWriter* index, DiscInfoStreamWriter* discInfo, const std::wstring& from,
                              const std::wstring& to) override;
    KQE_RESULT addAlias(AliasStreamWriter* alias, const std::wstring& id, const std::wstring& name,
                        const std::uint8_t* umid) override;
    KQE_RESULT updateAlias(AliasStreamWriter* alias, const std::wstring& oldName, const std::wstring& newName) override;
    KQE_RESULT delAliasContents(AliasStreamWriter* alias, const std::wstring& name) override;
    KQE_RESULT loadContentsInfo(NRTCreator& creator) override;
    KQE_RESULT renameContentsInfo(NRTCreator& creator, const std::wstring& from, const std::wstring& to) override;
    KQE_RESULT renameIndex(IndexStreamWriter* index, ClipTableInfo& table, const std::wstring& from,
                           const std::wstring& to, Index::Clip* out) override;
    KQE_RESULT delIndexContents(NRTCreator& creator, const std::wstring& id) override;
    void deleteTimeFsVersionSetup(ClipTableInfo& table, const std::wstring& id) override;
    bool isLastClipDelete(const std::wstring& id) override;
    FsVersionMode getFsVersionType() override { return FS_VERSION_15; }
};

class VolumeManagerComponentFunc : public VolumeManagerFuncBase<ComponentTableInfo, Index::Component> {
public:
    VolumeManagerComponentFunc(VolumeManagerImpl& manager, _OSKO_NAMING_MODE namingMode);

    int nrtCreateType(WriteType writeType, RENAME_TYPE renameType) override;
    KQE_RESULT loadDiscMeta(NRTCreator&) override { return 0; }
    KQE_RESULT updateDiscMeta(NRTCreator&, WriteType, const std::wstring&, const std::wstring&) override { return 0; }
    KQE_RESULT updateDiscInfo(IndexStreamWriter*, DiscInfoStreamWriter*, const std::wstring&,
                              const std::wstring&) override
    {
        return 0;
    }
    KQE_RESULT addAlias(AliasStreamWriter* alias, const std::wstring& id, const std::wstring& name,
                        const std::uint8_t* umid) override;
    KQE_RESULT updateAlias(AliasStreamWriter* alias, const std::wstring& oldName, const std::wstring& newName) override;
    KQE_RESULT delAliasContents(AliasStreamWriter* alias, const std::wstring& name) override;
    KQE_RESULT loadContentsInfo(NRTCreator&) override { return 0; }
    KQE_RESULT renameContentsInfo(NRTCreator&, const std::wstring&, const std::wstring&) override { return 0; }
    KQE_RESULT renameIndex(IndexStreamWriter* index, ComponentTableInfo& table, const std::wstring& from,
                           const std::wstring& to, Index::Component* out) override;
    KQE_RESULT delIndexContents(NRTCreator& creator, const std::wstring& id) override;
    void deleteTimeFsVersionSetup(ComponentTableInfo&, const std::wstring&) override
    {
        m_fsVersionMode = FS_VERSION_UNCHANGED;
    }
    bool isLastClipDelete(const std::wstring&) override { return false; }
    FsVersionMode getFsVersionType() override { return FS_VERSION_UNCHANGED; }
    // The component has no information file to rename.
    virtual KQE_RESULT renameContentInfo(NRTCreator&, const std::wstring&, const std::wstring&) { return 0; }
};
