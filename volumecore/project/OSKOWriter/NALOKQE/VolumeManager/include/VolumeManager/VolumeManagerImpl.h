// The volume manager of one call on a volume root path.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <NALOKQE/ClipTableInfo.h>
#include <NALOKQE/KQEResult.h>
#include <NALOKQE/OContents.h>
#include <OSKOWriter/ClipParam.h>

#include "VolumeManager/RecordableTimeInfo.h"
#include "VolumeManager/VolumeManagerResult.h"
#include "VolumeManager/VolumeManagerStatus.h"

class AliasStreamWriter;
class ClipNRTMetaStreamWriter;
class DiscInfoStreamWriter;
class EditListTableInfo;
class FolderUtil;
class IndexStreamWriter;
class NRTCreator;
class OBase;
class OEditList;
class OUserMeta;
class RvfsCtrlVolume;
namespace Index {
struct Editlist;
}
namespace Editlist {
struct EditlistData;
struct EditlistMasterMetadata;
}
namespace NALOKQE {
class DataBuffer;
}
template <typename T, typename I>
class VolumeManagerFuncBase;

class VolumeManagerImpl {
public:
    explicit VolumeManagerImpl(const std::wstring& volumePath);
    // Also clears the process-wide cache of the loaded index file.
    ~VolumeManagerImpl();
    VolumeManagerImpl(const VolumeManagerImpl&) = delete;
    VolumeManagerImpl& operator=(const VolumeManagerImpl&) = delete;

    // Clips and components. Rename, delete and lock repair the volume when they fail after a change.
    KQE_RESULT renameClipFile(const std::wstring& from, const std::wstring& to, _OSKO_NAMING_MODE namingMode);
    KQE_RESULT deleteClipFile(const std::wstring& name, _OSKO_NAMING_MODE namingMode);
    KQE_RESULT lockClipFile(const std::wstring& name, bool lock, _OSKO_NAMING_MODE namingMode);
    KQE_RESULT renameComponentFile(const std::wstring& from, const std::wstring& to, _OSKO_NAMING_MODE namingMode);
    KQE_RESULT deleteComponentFile(const std::wstring& name, _OSKO_NAMING_MODE namingMode);
    KQE_RESULT lockComponentFile(const std::wstring& name, bool lock, _OSKO_NAMING_MODE namingMode);

    // Edit lists. The name and naming mode of rewriteEdlFile are carried by the object.
    KQE_RESULT renameEdlFile(const std::wstring& from, const std::wstring& to, _OSKO_NAMING_MODE namingMode);
    KQE_RESULT deleteEdlFile(const std::wstring& name, _OSKO_NAMING_MODE namingMode);
    KQE_RESULT rewriteEdlFile(const std::wstring& name, std::shared_ptr<OEditList> object,
                              std::shared_ptr<NALOKQE::DataBuffer> buffer, _OSKO_NAMING_MODE namingMode,
                              _OSKO_UMID_MODE umidMode);

    // Replacement of one metadata file by edited bytes (an empty buffer keeps the loaded file).
    KQE_RESULT rewriteClipNRTMetaFile(std::shared_ptr<OClip> object, std::shared_ptr<NALOKQE::DataBuffer> buffer);
    KQE_RESULT rewriteEdlNRTMetaFile(std::shared_ptr<OEditList> object, std::shared_ptr<NALOKQE::DataBuffer> buffer);
    KQE_RESULT rewriteDiscMetaFile(std::shared_ptr<OBase> object, std::shared_ptr<NALOKQE::DataBuffer> buffer);
    KQE_RESULT rewriteAliasFile(std::shared_ptr<OBase> object, std::shared_ptr<NALOKQE::DataBuffer> buffer);

    // User metadata and label.
    KQE_RESULT rewriteUserMetaFile(const std::wstring& clipName, std::shared_ptr<OUserMeta> object,
                                   std::shared_ptr<NALOKQE::DataBuffer> buffer, _OSKO_NAMING_MODE namingMode);
    KQE_RESULT deleteUserMetaFile(const std::wstring& clipName, _OSKO_NAMING_MODE namingMode);
    KQE_RESULT setVolumeLabel(const std::wstring& label);

    // Check and repair: 0, 0x87000004 (an update was interrupted), 0x87000005 (index and folders
    // disagree), 0x87000006 (anything else).
    KQE_RESULT checkVolume();
    // 0x87000004 when an interrupted update is pending on the volume at volumePath, 0x87000006 when
    // the check refuses the volume (no index that loads, a folder in place of DISCMETA.XML or where
    // a management file or its copy belongs), else 0 (also for an empty path: no volume). No update
    // or recording starts over an unsettled one, whose leftovers would be taken for its own, nor on
    // a volume the check refuses. aliasListReplaced: the update replaces the alias list whole (the
    // way out of a list that loads from neither file, or whose files diverge), which the check
    // then leaves to it.
    static KQE_RESULT unsettledUpdate(const std::wstring& volumePath, bool aliasListReplaced = false);
    // What refuses an update of the volume before it changes anything, with the check's code for
    // the volume: 0x88000010 when the disc driver does not answer for the volume (the update would
    // stop half way, and no repair could open the volume after it; the check's 0x87000006 comes
    // first), else unsettledUpdate's answer.
    static KQE_RESULT updateRefusal(const std::wstring& volumePath, bool aliasListReplaced = false);
    // The one refusal of every writer (an update, a recording, a user-data write) at its start:
    // updateRefusal's. It changes nothing: a DISCMETA.XML that does not load (or none) is written
    // new only by a writer that goes on to change the volume (discMetaToWrite, writeNewDiscMeta).
    static KQE_RESULT writerRefusal(const std::wstring& volumePath, bool aliasListReplaced = false);
    // The new DISCMETA.XML for the index that takes the place of one that does not load (or of none)
    // on a rewritable medium that is not write protected, as the volume's opening replaces it; empty
    // where the file loads, or elsewhere (the writer that needs it then fails on it). An update
    // takes it in place of the file and writes it with its own files.
    static std::string discMetaToWrite(const std::wstring& volumePath);
    // Whether the volume's medium takes a new DISCMETA.XML (rewritable, not write protected);
    // empty when the driver does not answer for the volume.
    static std::optional<bool> mediumTakesDiscMeta(const std::wstring& volumePath);
    // Writes discMetaToWrite's DISCMETA.XML, through a new copy renamed over the file: for a writer
    // that does not write it with its own files, right before its first change (a recording, a
    // user-data write), or after an update that went through without it. 0, or 0x87000009 when
    // that fails.
    static KQE_RESULT writeNewDiscMeta(const std::wstring& volumePath);
    // 0x87000026 when the volume cannot be opened, 0x87000007 when the repair failed; the outcome is
    // kept in repairStatus().
    KQE_RESULT repairVolume(bool alreadyPrivileged);
    KQE_RESULT checkKestoFile(const Volume_Param& param, std::string& message);
    KQE_RESULT getNrtFilePaths(std::vector<std::wstring>& paths);

    // Recordable frames (and seconds) of the next clip in the fixed recording format
    // (CalcRecordableFrame::CodecSpecificInfo::recordingFormat); recordable seconds and remaining
    // bytes of a planned format.
    KQE_RESULT getRecordableFrame(int* frames);
    KQE_RESULT getRecordableFrame(int& frames, int& seconds);
    KQE_RESULT getRecordableTime(const std::vector<K1UTILITY::UtilityTimeCalculateInfo>& infos,
                                 K1UTILITY::CalcBaseVideoFormat format, long long wroteFrames, int& seconds,
                                 long long& remainingBytes);
    KQE_RESULT flushVolume() { return 0; }

    // Update protocol.
    // Marks a write-once volume dirty once per manager; 0x82000026 when the file system refuses.
    KQE_RESULT markVolumeDirty(RvfsCtrlVolume* volume);
    // Repairs after a failure that followed a change (privileged when the volume control is).
    void judgeRepairVolume(KQE_RESULT result, const RvfsCtrlVolume* volume);
    // Repairs after a failure that followed a change (not yet privileged); returns result unchanged.
    KQE_RESULT repairOnFailure(KQE_RESULT result);
    // The end of a rewrite: judgeRepairVolume with the object's volume control, then (updateVersion)
    // updateDiscMetaVersionWithStatus; returns result unchanged.
    KQE_RESULT finishRewrite(KQE_RESULT result, const std::shared_ptr<OBase>& object, bool updateVersion);
    void updateDiscMetaVersionWithStatus(KQE_RESULT result, std::shared_ptr<OBase> object);
    // A failure is logged and otherwise dropped: the operation before it has completed.
    void updateDiscMetaVersion(std::shared_ptr<OBase> object);
    KQE_RESULT updateDiscMetaVersionImpl(std::shared_ptr<OBase> object);
    // Replaces one metadata file (write type 3, 8, 9 or 10) by the buffer's bytes after a reference check.
    KQE_RESULT updateProcess(std::shared_ptr<OBase> object, int writeType, int flags,
                             std::shared_ptr<NALOKQE::DataBuffer> buffer);
    KQE_RESULT rewriteClipNRTMetaFileImpl(std::shared_ptr<OClip> object, std::shared_ptr<NALOKQE::DataBuffer> buffer);
    KQE_RESULT rewriteEdlNRTMetaFileImpl(std::shared_ptr<OEditList> object,
                                         std::shared_ptr<NALOKQE::DataBuffer> buffer);
    KQE_RESULT rewriteDiscMetaFileImpl(std::shared_ptr<OBase> object, std::shared_ptr<NALOKQE::DataBuffer> buffer);
    KQE_RESULT rewriteAliasFileImpl(std::shared_ptr<OBase> object, std::shared_ptr<NALOKQE::DataBuffer> buffer);

    // Nothing to do in this system: 0.
    KQE_RESULT updateDiscInfo(IndexStreamWriter* index, DiscInfoStreamWriter* discInfo, const std::wstring& oldName,
                              const std::wstring& newName, ClipNRTMetaStreamWriter* nrtMeta);

    // Edit-list operations and their helpers.
    KQE_RESULT rewriteEdlFileImpl(std::shared_ptr<OEditList> object, std::shared_ptr<NALOKQE::DataBuffer> buffer,
                                  _OSKO_UMID_MODE umidMode);
    KQE_RESULT renameEdlFileImpl(const std::wstring& from, const std::wstring& to, _OSKO_NAMING_MODE namingMode);
    KQE_RESULT deleteEdlFileImpl(const std::wstring& name, _OSKO_NAMING_MODE namingMode);
    KQE_RESULT makeEditlistMasterMetadata(const std::wstring& targetId, const Editlist::EditlistData& data,
                                          Editlist::EditlistMasterMetadata& master, _OSKO_UMID_MODE umidMode);
    KQE_RESULT addEditlistAlias(AliasStreamWriter* alias, const std::wstring& id, const std::wstring& name,
                                const std::uint8_t* umid22);
    KQE_RESULT renameToArbitraryEditlist(bool fromArbitrary, const std::wstring& id, const std::wstring& from,
                                         const std::wstring& to, EditListTableInfo& table, NRTCreator& creator);
    KQE_RESULT renameFolderAndFlush(const std::wstring& fromId, const std::wstring& toId, NRTCreator& creator);
    KQE_RESULT renameIndexEditlist(IndexStreamWriter* index, const std::wstring& from, const std::wstring& to,
                                   Index::Editlist* out);
    KQE_RESULT findEditlistData(IndexStreamWriter* index, const std::wstring& id, bool& found, Index::Editlist* out);
    KQE_RESULT delEditlistToIndex(IndexStreamWriter* index, const std::wstring& id, const std::wstring& aliasName,
                                  AliasStreamWriter* alias);
    KQE_RESULT deleteIndexEditlistID(IndexStreamWriter* index, const std::wstring& id);

    // The way out of an item the index does not list (in the clip, component or edit-list folder
    // contentsPath, of the kind given): the alias naming it (when aliasName is given) goes first,
    // through new copies of the alias files, then its folder where there is one, with what
    // stands in place of its files. A deletion cut short leaves the folder, still unlisted, for
    // the next one. 0x87000009 before anything changes when the folder holds another item's file
    // or a folder that is not one in place of a file.
    enum class ItemKind { Clip, Component, Editlist };
    KQE_RESULT deleteUnlistedItem(const std::wstring& contentsPath, const std::wstring& id,
                                  const std::wstring& aliasName, ItemKind kind);
    // The way out of a folder in the clip, component or edit-list folder whose name is no item id
    // of that kind (a user's stray "X" or "c0001"): deleted as an unlisted item's folder is, unless
    // it holds anything named after an item or is hidden (".Trashes", a user's trash) (0x87000009). 0 when it was deleted; NOT_FOUND when name
    // names no such folder (an update's temporary name included).
    KQE_RESULT deleteStrayFolder(const std::wstring& contentsPath, const std::wstring& name);
    // The same for a folder whose name is no UTF-8 text, named as the check shows it ("C\xFF01",
    // Util::shownName): deleted by its bytes. NOT_FOUND when shown names no such folder.
    KQE_RESULT deleteFolderNamedNotText(const std::wstring& contentsPath, const std::wstring& shown);
    // An item's folder (existing) holding a folder where a file belongs: no update writes into it,
    // as it could not finish there. False also for a folder that does not exist.
    static bool itemFolderHoldsFolder(const std::wstring& folder);
    // 0x87000009, with the check's line logged, where the folder of item id in contents ("CLPR",
    // "EDTR", "CMPTR") holds what the check leaves until it is moved out of the volume by hand
    // (VolumeChecker::entryLeftByHand): no deletion or rename of the item takes it along. Else 0.
    KQE_RESULT entryLeftByHand(const wchar_t* contents, const std::wstring& id) const;
    // 0x87000009, with the check's line logged, where name in contents is a listed item whose folder
    // stands under another name, or such a folder (VolumeChecker::itemElsewhereLine): no deletion
    // takes the files a user renamed, nor their entry. Else 0.
    KQE_RESULT itemElsewhere(const wchar_t* contents, const std::wstring& name) const;
    KQE_RESULT itemElsewhereIn(const std::wstring& contentsPath, const std::wstring& name) const;

    // User metadata and label operations.
    KQE_RESULT rewriteUserMetaFileImpl(const std::wstring& clipName, std::shared_ptr<OUserMeta> object,
                                       std::shared_ptr<NALOKQE::DataBuffer> buffer);
    KQE_RESULT deleteUserMetaFileImpl(const std::wstring& clipName, _OSKO_NAMING_MODE namingMode);
    KQE_RESULT setVolumeLabelImpl(const std::wstring& label);

    // Shared by the clip, component and edit-list operations: the edit list's id is replaced by
    // newId (replace) or removed from the referer lists of every clip and component of the index.
    KQE_RESULT updateReferer(IndexStreamWriter* index, const std::wstring& editlistId, bool replace,
                             std::wstring newId);
    // Replaces the first occurrence of from by to (of equal length) in the terminated buffer.
    static void replaceID(const std::wstring& from, const std::wstring& to, wchar_t* buffer);

    const std::wstring& volumePath() const { return m_volumePath; }
    const std::wstring& kestoPath() const { return m_kestoPath; }
    const std::wstring& clipPath() const { return m_clipPath; }
    const std::wstring& editlistPath() const { return m_editlistPath; }
    const std::wstring& componentPath() const { return m_componentPath; }
    KQEREPAIR_STATUS repairStatus() const { return m_repairStatus; }
    bool isRepairOnFailure() const { return m_repairOnFailure; }
    void setRepairOnFailure(bool on) { m_repairOnFailure = on; }
    bool isMarkDirtyPending() const { return m_markDirtyPending; }
    std::uint8_t fsFlushPolicy() const { return m_fsFlushPolicy; }
    // 1 for the creation of a new edit list or user metadata file.
    void setFsFlushPolicy(std::uint8_t policy) { m_fsFlushPolicy = policy; }

private:
    friend class NRTCreator;
    friend class FolderUtil;
    template <typename T, typename I>
    friend class VolumeManagerFuncBase;

    std::wstring m_volumePath;
    std::wstring m_kestoPath;
    std::wstring m_clipPath;
    std::wstring m_editlistPath;
    std::wstring m_componentPath;
    bool m_markDirtyPending = true;
    bool m_repairOnFailure = false;
    KQEREPAIR_STATUS m_repairStatus = 0;
    std::uint8_t m_fsFlushPolicy = 0;
};
