// The volume manager's entry points: one short-lived VolumeManagerImpl per call, the result and
// the outcome of a repair that ran behind it. Every call that may write (the repair too) holds the
// volume's writer lock (VolumeWriterLock) for its run, and answers its refusal when another writer
// kept it; the check takes none and answers kInUse where it finds fault while another operation
// holds the lock, and kUnusable where no writer can take it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <NALOKQE/ClipTableInfo.h>
#include <NALOKQE/OContents.h>
#include <OSKOWriter/ClipParam.h>

#include "VolumeManager/RecordableTimeInfo.h"
#include "VolumeManager/VolumeManagerStatus.h"

class OBase;
class OEditList;
class OUserMeta;

namespace NALOKQE {

class DataBuffer;

VolumeManagerStatus RenameClipFile(const std::wstring& volumePath, const std::wstring& from, const std::wstring& to,
                                   _OSKO_NAMING_MODE namingMode);
VolumeManagerStatus DeleteClipFile(const std::wstring& volumePath, const std::wstring& name,
                                   _OSKO_NAMING_MODE namingMode);
// The repair status of the result is always 0.
VolumeManagerStatus LockClipFile(const std::wstring& volumePath, const std::wstring& name, bool lock,
                                 _OSKO_NAMING_MODE namingMode);
VolumeManagerStatus RenameComponentFile(const std::wstring& volumePath, const std::wstring& from,
                                        const std::wstring& to, _OSKO_NAMING_MODE namingMode);
VolumeManagerStatus DeleteComponentFile(const std::wstring& volumePath, const std::wstring& name,
                                        _OSKO_NAMING_MODE namingMode);
VolumeManagerStatus LockComponentFile(const std::wstring& volumePath, const std::wstring& name, bool lock,
                                      _OSKO_NAMING_MODE namingMode);
VolumeManagerStatus RenameEdlFile(const std::wstring& volumePath, const std::wstring& from, const std::wstring& to,
                                  _OSKO_NAMING_MODE namingMode);
VolumeManagerStatus DeleteEdlFile(const std::wstring& volumePath, const std::wstring& name,
                                  _OSKO_NAMING_MODE namingMode);
VolumeManagerStatus RewriteEdlFile(const std::wstring& volumePath, const std::wstring& name,
                                   std::shared_ptr<OEditList> object, std::shared_ptr<DataBuffer> buffer,
                                   _OSKO_NAMING_MODE namingMode, _OSKO_UMID_MODE umidMode);
VolumeManagerStatus RewriteClipNRTMetaFile(const std::wstring& volumePath, const std::wstring& name,
                                           std::shared_ptr<OClip> object, std::shared_ptr<DataBuffer> buffer,
                                           _OSKO_NAMING_MODE namingMode);
VolumeManagerStatus RewriteEdlNRTMetaFile(const std::wstring& volumePath, const std::wstring& name,
                                          std::shared_ptr<OEditList> object, std::shared_ptr<DataBuffer> buffer,
                                          _OSKO_NAMING_MODE namingMode);
VolumeManagerStatus RewriteDiscMetaFile(const std::wstring& volumePath, std::shared_ptr<OBase> object,
                                        std::shared_ptr<DataBuffer> buffer);
VolumeManagerStatus RewriteAliasFile(const std::wstring& volumePath, std::shared_ptr<OBase> object,
                                     std::shared_ptr<DataBuffer> buffer);
VolumeManagerStatus RewriteUserMetaFile(const std::wstring& volumePath, const std::wstring& clipName,
                                        std::shared_ptr<OUserMeta> object, std::shared_ptr<DataBuffer> buffer,
                                        _OSKO_NAMING_MODE namingMode);
VolumeManagerStatus DeleteUserMetaFile(const std::wstring& volumePath, const std::wstring& clipName,
                                       _OSKO_NAMING_MODE namingMode);
VolumeManagerStatus SetVolumeLabel(const std::wstring& volumePath, const std::wstring& label);
VolumeManagerStatus CheckVolume(const std::wstring& volumePath);
VolumeManagerStatus RepairVolume(const std::wstring& volumePath, bool alreadyPrivileged);
// The repair the check's answer (checked) asks for, the same whoever asks for it: of a pending
// update (0x87000004), the repair's answer; of a volume that checks clean (0), what the repair
// writes back (a file of a pair, a DISCMETA.XML), answered where it wrote or failed, else 0; of an
// index and folders that differ (0x87000005), what killed writers left elsewhere, the check's
// answer standing unless that failed. Any other answer is returned, no repair made.
VolumeManagerStatus RepairChecked(const std::wstring& volumePath, KQE_RESULT checked);
VolumeManagerStatus CheckKestoFile(const std::wstring& volumePath, const Volume_Param& param, std::string& message);
VolumeManagerStatus GetRecordableFrame(const std::wstring& volumePath, int* frames);
VolumeManagerStatus GetRecordableTime(const std::wstring& volumePath,
                                      const std::vector<K1UTILITY::UtilityTimeCalculateInfo>& infos,
                                      K1UTILITY::CalcBaseVideoFormat format, long long wroteFrames, int& seconds,
                                      long long& remainingBytes);
VolumeManagerStatus FlushVolume(const std::wstring& volumePath);
// Gives the volume at volumePath its settings (VolumeSettings) for the process; nothing is written.
VolumeManagerStatus CreateVolume(const std::wstring& volumePath, const Volume_Param& param,
                                 const Media_Param_& media);
// The opening of the volume at volumePath has ended.
void CreateVolumeEnd(const std::wstring& volumePath);
// Whether the disc meta's kesto id reference equals indexId; isOsko23Version tells its version.
bool parseDiscmeta(const char* text, int length, const std::string& indexId, bool& isOsko23Version);

} // namespace NALOKQE
