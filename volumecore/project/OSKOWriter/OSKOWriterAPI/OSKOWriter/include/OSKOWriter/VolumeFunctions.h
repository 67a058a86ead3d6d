// The writer API's operations on a whole clip volume: check, repair, flush and preparation of the
// volume, and rename, deletion and lock of its clips, components, edit lists and user metadata
// files. Each calls the volume manager and raises OSKOWriterException for a failing result. The
// library starts what they need on first use (the metadata libraries, the XML parser, the index's
// clip limit where the program set none): a program calls them, and the editors, from any thread
// with no set-up of its own, and the answer on one volume does not depend on what it did on another.
#pragma once

#include <cstdint>
#include <string>

#include <OSKOWriter/ClipParam.h>

namespace OSKOWriter {

class OSKOCacheReader;

void RenameClipFile(const std::wstring& volumePath, const std::wstring& from, const std::wstring& to,
                    _OSKO_NAMING_MODE mode);
void DeleteClipFile(const std::wstring& volumePath, const std::wstring& name, _OSKO_NAMING_MODE mode);
void LockClipFile(const std::wstring& volumePath, const std::wstring& name, bool lock, _OSKO_NAMING_MODE mode);
// Stores the check's code in result (when given). An interrupted update (0x87000004) is repaired
// when repair is true, and result then holds the repair's code; it and a disagreement of index
// and folders (0x87000005) raise nothing.
void CheckVolume(const std::wstring& volumePath, bool repair, std::uint32_t* result);
std::int32_t getRecordableFrame(const std::wstring& volumePath);
void RenameEdlFile(const std::wstring& volumePath, const std::wstring& from, const std::wstring& to,
                   _OSKO_NAMING_MODE mode);
void DeleteEdlFile(const std::wstring& volumePath, const std::wstring& name, _OSKO_NAMING_MODE mode);
void SetVolumeLabel(const std::wstring& volumePath, const std::wstring& label);
void CheckKestoFile(const std::wstring& volumePath, const Volume_Param& param, std::string& message);
void DeleteUserMetaFile(const std::wstring& volumePath, const std::wstring& clipName, _OSKO_NAMING_MODE mode);
void RenameComponentFile(const std::wstring& volumePath, const std::wstring& from, const std::wstring& to,
                         _OSKO_NAMING_MODE mode);
void DeleteComponentFile(const std::wstring& volumePath, const std::wstring& name, _OSKO_NAMING_MODE mode);
void LockComponentFile(const std::wstring& volumePath, const std::wstring& name, bool lock, _OSKO_NAMING_MODE mode);
void FlushVolume(const std::wstring& volumePath);
// Gives the volume at volumePath its settings for the process; on success installs reader (also a
// null one).
void CreateVolume(const std::wstring& volumePath, const Volume_Param& volumeParam, const Media_Param_& mediaParam,
                  OSKOCacheReader* reader);
// The opening of the volume at volumePath has ended.
void CreateVolumeEnd(const std::wstring& volumePath);
bool parseDiscmeta(const char* text, int length, const std::string& indexId, bool& out);

} // namespace OSKOWriter
