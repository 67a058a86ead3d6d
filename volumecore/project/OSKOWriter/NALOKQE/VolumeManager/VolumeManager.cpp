#include "VolumeManager/VolumeManager.h"

#include <algorithm>
#include <functional>
#include <optional>

#include <NALOKQEAPI/DataBuffer.h>
#include <NALOKQE/RvfsCtrlVolume.h>
#include <NALOKQE/VolumeChecker.h>
#include <NALOKQE/VolumeFile.h>
#include <NALOKQE/VolumeSettings.h>
#include <NALOKQE/VolumeWriterLock.h>
#include <NALOKQE/WriterUtil.h>
#include <NRTFileIO/DiscMetaStreamWriter.h>

#include "VolumeManager/VolumeManagerImpl.h"
#include "VolumeManager/VolumeManagerResult.h"

namespace NALOKQE {

namespace {

// An update or repair works only inside the volume: where one of its folders is a link or no
// folder, it is refused before anything changes, with the check's answer for such a volume.
bool foldersRefused(const VolumeManagerImpl& manager)
{
    return !Util::kestoFoldersAreReal(manager.kestoPath());
}

// Whether an explicit repair left DISCMETA.XML missing or not loading: one rule for both, as the
// repair writes a new one in either case.
bool discMetaLeftUnwritten(const std::wstring& volumePath)
{
    const VolumeChecker checker(volumePath);
    return checker.discMetaMissing() || checker.checkDiscMeta() == VolumeChecker::CHECK_PENDING;
}

// What refuses an update before anything changes: a folder that is no folder of the volume, then
// VolumeManagerImpl::writerRefusal (of a lock, a single attribute change, or of the deletion of a
// folder whose name is no UTF-8 text, which is what keeps the check from reading the volume, only a
// driver that does not answer; of a replacement of the whole alias list, what it settles is left to it).
KQE_RESULT updateRefused(const VolumeManagerImpl& manager, bool lock, bool aliasListReplaced)
{
    if (foldersRefused(manager))
        return VolumeManagerResult::CHECK_FAILED;
    if (lock)
        return RvfsCtrlVolume::mountInformationOf(manager.volumePath()) ? 0 : RvfsCtrlVolume::kOpenFailed;
    return VolumeManagerImpl::writerRefusal(manager.volumePath(), aliasListReplaced);
}

// One manager per call, under the volume's writer lock: the operation's result and the outcome of
// the repair that ran behind it. Another writer's lock refuses the call before anything is read.
// settle, where given, runs under the lock before the refusal is judged (a failure ends the call).
template <typename Operation>
VolumeManagerStatus runManagerCall(const std::wstring& volumePath, Operation operation, bool lock = false,
                                   bool aliasListReplaced = false,
                                   const std::function<KQE_RESULT()>& settle = std::function<KQE_RESULT()>())
{
    const VolumeWriterLock writer(volumePath);
    if (writer.result() != 0)
        return VolumeManagerStatus(writer.result(), 0);
    VolumeManagerImpl manager(volumePath);
    if (const KQE_RESULT failed = settle && !foldersRefused(manager) ? settle() : 0)
        return VolumeManagerStatus(failed, VolumeChecker::REPAIR_FAILED);
    if (const KQE_RESULT refused = updateRefused(manager, lock, aliasListReplaced))
        return VolumeManagerStatus(refused, 0);
    KQE_RESULT result = operation(manager);
    // An update that went through without writing a DISCMETA.XML that does not load (or is missing)
    // with its files writes the new one now; a lock leaves it.
    if (result == 0 && !lock)
        result = VolumeManagerImpl::writeNewDiscMeta(volumePath);
    return VolumeManagerStatus(result, manager.repairStatus());
}

// The deletion in naming mode 1 of a folder in the clip, component or edit-list folder whose name is
// no UTF-8 text, named as the check shows it: past the check's refusal of the volume, which such a
// folder makes. Empty when the name names no such folder.
std::optional<VolumeManagerStatus> deletionOfFolderNamedNotText(const std::wstring& volumePath,
                                                                const wchar_t* contents, const std::wstring& name,
                                                                _OSKO_NAMING_MODE namingMode)
{
    const std::wstring contentsPath = volumePath + L"/KESTO/" + contents + L"/";
    if (namingMode != 1 || Util::folderNamedNotText(contentsPath, name).empty())
        return std::nullopt;
    return runManagerCall(
        volumePath, [&](VolumeManagerImpl& m) { return m.deleteFolderNamedNotText(contentsPath, name); }, true);
}

} // namespace

VolumeManagerStatus RenameClipFile(const std::wstring& volumePath, const std::wstring& from, const std::wstring& to,
                                   _OSKO_NAMING_MODE namingMode)
{
    return runManagerCall(volumePath, [&](VolumeManagerImpl& m) { return m.renameClipFile(from, to, namingMode); });
}

VolumeManagerStatus DeleteClipFile(const std::wstring& volumePath, const std::wstring& name,
                                   _OSKO_NAMING_MODE namingMode)
{
    if (const std::optional<VolumeManagerStatus> notText =
            deletionOfFolderNamedNotText(volumePath, L"CLPR", name, namingMode))
        return *notText;
    return runManagerCall(volumePath, [&](VolumeManagerImpl& m) { return m.deleteClipFile(name, namingMode); });
}

VolumeManagerStatus LockClipFile(const std::wstring& volumePath, const std::wstring& name, bool lock,
                                 _OSKO_NAMING_MODE namingMode)
{
    // The clip's lock answers with its code alone: a repair behind it is not reported.
    const VolumeManagerStatus status = runManagerCall(
        volumePath, [&](VolumeManagerImpl& m) { return m.lockClipFile(name, lock, namingMode); }, true);
    return VolumeManagerStatus(status.result, 0);
}

VolumeManagerStatus RenameComponentFile(const std::wstring& volumePath, const std::wstring& from,
                                        const std::wstring& to, _OSKO_NAMING_MODE namingMode)
{
    return runManagerCall(volumePath, [&](VolumeManagerImpl& m) { return m.renameComponentFile(from, to, namingMode); });
}

VolumeManagerStatus DeleteComponentFile(const std::wstring& volumePath, const std::wstring& name,
                                        _OSKO_NAMING_MODE namingMode)
{
    if (const std::optional<VolumeManagerStatus> notText =
            deletionOfFolderNamedNotText(volumePath, L"CMPTR", name, namingMode))
        return *notText;
    return runManagerCall(volumePath, [&](VolumeManagerImpl& m) { return m.deleteComponentFile(name, namingMode); });
}

VolumeManagerStatus LockComponentFile(const std::wstring& volumePath, const std::wstring& name, bool lock,
                                      _OSKO_NAMING_MODE namingMode)
{
    return runManagerCall(
        volumePath, [&](VolumeManagerImpl& m) { return m.lockComponentFile(name, lock, namingMode); }, true);
}

VolumeManagerStatus RenameEdlFile(const std::wstring& volumePath, const std::wstring& from, const std::wstring& to,
                                  _OSKO_NAMING_MODE namingMode)
{
    return runManagerCall(volumePath, [&](VolumeManagerImpl& m) { return m.renameEdlFile(from, to, namingMode); });
}

VolumeManagerStatus DeleteEdlFile(const std::wstring& volumePath, const std::wstring& name,
                                  _OSKO_NAMING_MODE namingMode)
{
    if (const std::optional<VolumeManagerStatus> notText =
            deletionOfFolderNamedNotText(volumePath, L"EDTR", name, namingMode))
        return *notText;
    return runManagerCall(volumePath, [&](VolumeManagerImpl& m) { return m.deleteEdlFile(name, namingMode); });
}

VolumeManagerStatus RewriteEdlFile(const std::wstring& volumePath, const std::wstring& name,
                                   std::shared_ptr<OEditList> object, std::shared_ptr<DataBuffer> buffer,
                                   _OSKO_NAMING_MODE namingMode, _OSKO_UMID_MODE umidMode)
{
    return runManagerCall(volumePath, [&](VolumeManagerImpl& m) {
        return m.rewriteEdlFile(name, object, buffer, namingMode, umidMode);
    });
}

VolumeManagerStatus RewriteClipNRTMetaFile(const std::wstring& volumePath, const std::wstring& name,
                                           std::shared_ptr<OClip> object, std::shared_ptr<DataBuffer> buffer,
                                           _OSKO_NAMING_MODE /*namingMode*/)
{
    // Values of the clip that the two files of the index give differently and that no file attests
    // while its M01.XML does not load: the clip's own M01.XML given attests them, and the index is
    // written as the repair writes it once that M01.XML stands, before the rewrite is judged. Where
    // the rewrite then refuses that M01.XML, the index is written back as it was, in the same call:
    // a refused rewrite changes nothing.
    VolumeChecker settling(volumePath);
    const auto settle = [&]() -> KQE_RESULT {
        if (!buffer || buffer->m_data == nullptr)
            return 0;
        const std::string meta(reinterpret_cast<const char*>(buffer->m_data),
                               static_cast<std::size_t>(std::min<std::uint64_t>(buffer->m_length, VolumeFile::kMaxSize)));
        return settling.settleIndexValuesBy(name, meta) == VolumeChecker::REPAIR_FAILED
                   ? VolumeManagerResult::REPAIR_FAILED
                   : 0;
    };
    return runManagerCall(
        volumePath,
        [&](VolumeManagerImpl& m) {
            const KQE_RESULT result = m.rewriteClipNRTMetaFile(object, buffer);
            if (result != 0 && settling.undoIndexValuesSettled() == VolumeChecker::REPAIR_FAILED)
                return VolumeManagerResult::REPAIR_FAILED;
            return result;
        },
        false, false, settle);
}

VolumeManagerStatus RewriteEdlNRTMetaFile(const std::wstring& volumePath, const std::wstring& /*name*/,
                                          std::shared_ptr<OEditList> object, std::shared_ptr<DataBuffer> buffer,
                                          _OSKO_NAMING_MODE /*namingMode*/)
{
    return runManagerCall(volumePath, [&](VolumeManagerImpl& m) { return m.rewriteEdlNRTMetaFile(object, buffer); });
}

VolumeManagerStatus RewriteDiscMetaFile(const std::wstring& volumePath, std::shared_ptr<OBase> object,
                                        std::shared_ptr<DataBuffer> buffer)
{
    return runManagerCall(volumePath, [&](VolumeManagerImpl& m) { return m.rewriteDiscMetaFile(object, buffer); });
}

VolumeManagerStatus RewriteAliasFile(const std::wstring& volumePath, std::shared_ptr<OBase> object,
                                     std::shared_ptr<DataBuffer> buffer)
{
    return runManagerCall(
        volumePath, [&](VolumeManagerImpl& m) { return m.rewriteAliasFile(object, buffer); }, false, true);
}

VolumeManagerStatus RewriteUserMetaFile(const std::wstring& volumePath, const std::wstring& clipName,
                                        std::shared_ptr<OUserMeta> object, std::shared_ptr<DataBuffer> buffer,
                                        _OSKO_NAMING_MODE namingMode)
{
    return runManagerCall(volumePath, [&](VolumeManagerImpl& m) {
        return m.rewriteUserMetaFile(clipName, object, buffer, namingMode);
    });
}

VolumeManagerStatus DeleteUserMetaFile(const std::wstring& volumePath, const std::wstring& clipName,
                                       _OSKO_NAMING_MODE namingMode)
{
    return runManagerCall(volumePath, [&](VolumeManagerImpl& m) { return m.deleteUserMetaFile(clipName, namingMode); });
}

VolumeManagerStatus SetVolumeLabel(const std::wstring& volumePath, const std::wstring& label)
{
    // DISCMETA.XML could not be read back with a text XML cannot hold: refused before anything
    // changes.
    if (!Util::xmlCanHold(label))
        return VolumeManagerStatus(VolumeManagerResult::INVALID_NAME, 0);
    return runManagerCall(volumePath, [&](VolumeManagerImpl& m) { return m.setVolumeLabel(label); });
}

VolumeManagerStatus CheckVolume(const std::wstring& volumePath)
{
    VolumeManagerImpl manager(volumePath);
    KQE_RESULT result = manager.checkVolume();
    // What a killed put left in the free areas, or its record, is pending for the check (the repair
    // asked for removes them, also beside items and index that disagree, which it leaves); the
    // writers go on beside it, and the next put of the name drops it first.
    if ((result == 0 || result == VolumeManagerResult::INDEX_FOLDERS_DIFFER) &&
        VolumeChecker(volumePath).temporaryRecordStands())
        result = VolumeManagerResult::INTERRUPTED;
    // Where the driver does not answer no update or repair can be made: the check says so, unless
    // it refuses the volume for itself.
    if (result != VolumeManagerResult::CHECK_FAILED && !RvfsCtrlVolume::mountInformationOf(volumePath))
        return VolumeManagerStatus(RvfsCtrlVolume::kOpenFailed, 0);
    // The check takes no writer lock: what it finds amiss while another operation (of this process
    // or another) holds the volume is that writer's update under way, which is no state to repair.
    // A lock that no writer can take refuses every writer: the check says so.
    const KQE_RESULT lock = VolumeWriterLock::refusal(volumePath);
    if (lock == VolumeWriterLock::kUnusable || (result != 0 && lock == VolumeWriterLock::kInUse))
        return VolumeManagerStatus(lock, 0);
    return VolumeManagerStatus(result, 0);
}

VolumeManagerStatus RepairVolume(const std::wstring& volumePath, bool alreadyPrivileged)
{
    const VolumeWriterLock writer(volumePath);
    if (writer.result() != 0)
        return VolumeManagerStatus(writer.result(), 0);
    VolumeManagerImpl manager(volumePath);
    if (foldersRefused(manager))
        return VolumeManagerStatus(VolumeManagerResult::CHECK_FAILED, 0);
    KQE_RESULT result = manager.repairVolume(alreadyPrivileged);
    std::int32_t repaired = manager.repairStatus();
    // Then what killed puts left, their blocks freed (the files they were to replace stand as they
    // were: a rollback).
    if (result == 0) {
        const std::int32_t removed = VolumeChecker(volumePath).removePutTemporaries();
        if (removed == VolumeChecker::REPAIR_FAILED)
            return VolumeManagerStatus(VolumeManagerResult::REPAIR_FAILED, 3);
        if (removed == VolumeChecker::REPAIR_OLD && repaired == 0)
            repaired = 2;
    }
    // A repair asked for writes a missing DISCMETA.XML too, as the volume's opening refuses a volume
    // without one (a repair after a failed update leaves that to the writers that go on).
    if (result == 0 && VolumeChecker(volumePath).discMetaMissing()) {
        result = VolumeManagerImpl::writeNewDiscMeta(volumePath);
        if (result == 0 && !VolumeChecker(volumePath).discMetaMissing() && repaired == 0)
            repaired = 2;
    }
    // One still missing, or still not loading (the repair writes a new one in its place), where the
    // medium takes it (or the driver did not say whether it does) is a step of the repair that
    // failed: answered as any other failed step is.
    if (discMetaLeftUnwritten(volumePath) && VolumeManagerImpl::mediumTakesDiscMeta(volumePath).value_or(true))
        return VolumeManagerStatus(VolumeManagerResult::REPAIR_FAILED, 3);
    return VolumeManagerStatus(result, repaired);
}

VolumeManagerStatus RepairChecked(const std::wstring& volumePath, KQE_RESULT checked)
{
    if (checked == VolumeManagerResult::INTERRUPTED)
        return RepairVolume(volumePath, false);
    if (checked != 0 && checked != VolumeManagerResult::INDEX_FOLDERS_DIFFER)
        return VolumeManagerStatus(checked, 0);
    const VolumeManagerStatus repaired = RepairVolume(volumePath, false);
    // A volume that checks clean answers what the repair wrote back, or its failure; where the
    // index and the folders differ that stands, unless the sweep failed.
    if (checked == 0)
        return repaired.result == VolumeManagerResult::REPAIR_FAILED || repaired.repairStatus != 0
                   ? repaired
                   : VolumeManagerStatus(0, 0);
    if (repaired.result != 0)
        return repaired;
    // What the repair settled beside the difference may have been all of it (a whole item listed
    // again from its files, what an operating system added moved out): the volume then answers as
    // repaired.
    if (repaired.repairStatus != 0 && CheckVolume(volumePath).result == 0)
        return repaired;
    return VolumeManagerStatus(checked, 0);
}

VolumeManagerStatus CheckKestoFile(const std::wstring& volumePath, const Volume_Param& param, std::string& message)
{
    VolumeManagerImpl manager(volumePath);
    return VolumeManagerStatus(manager.checkKestoFile(param, message), 0);
}

VolumeManagerStatus GetRecordableFrame(const std::wstring& volumePath, int* frames)
{
    VolumeManagerImpl manager(volumePath);
    return VolumeManagerStatus(manager.getRecordableFrame(frames), 0);
}

VolumeManagerStatus GetRecordableTime(const std::wstring& volumePath,
                                      const std::vector<K1UTILITY::UtilityTimeCalculateInfo>& infos,
                                      K1UTILITY::CalcBaseVideoFormat format, long long wroteFrames, int& seconds,
                                      long long& remainingBytes)
{
    VolumeManagerImpl manager(volumePath);
    return VolumeManagerStatus(manager.getRecordableTime(infos, format, wroteFrames, seconds, remainingBytes), 0);
}

VolumeManagerStatus FlushVolume(const std::wstring& /*volumePath*/) { return VolumeManagerStatus(0, 0); }

VolumeManagerStatus CreateVolume(const std::wstring& volumePath, const Volume_Param& param,
                                 const Media_Param_& media)
{
    VolumeSettings settings;
    settings.driveType = static_cast<int>(media.driveType);
    settings.maxWriteRetryR = static_cast<int>(param.maxWriteRetry);
    settings.fwVersion = static_cast<int>(media.fwVersion);
    settings.osko23Mode = param.osko23Mode && (media.mediumType == 'S' || media.mediumType == 'W');
    settings.creating = true;
    settings.zorvMode = param.RecordZorv;
    settings.refOP = static_cast<int>(param.refOP);
    settings.secDeleteMode = param.SECDeleteMode;
    VolumeSettings::set(volumePath, settings);
    return VolumeManagerStatus(0, 0);
}

void CreateVolumeEnd(const std::wstring& volumePath)
{
    VolumeSettings::update(volumePath, [](VolumeSettings& settings) { settings.creating = false; });
}

bool parseDiscmeta(const char* text, int length, const std::string& indexId, bool& isOsko23Version)
{
    return DiscMetaStreamWriter::parseDiscmeta(text, length, indexId, isOsko23Version);
}

} // namespace NALOKQE
