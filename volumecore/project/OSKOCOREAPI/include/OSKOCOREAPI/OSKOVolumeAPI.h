// OSKOAPI_*: the exported C interface of the volume API, a Win32-style file interface over one
// mounted clip volume. Strings are NUL-terminated wide strings.
//
// The last error is one code and message per process (not per thread): it is set by every failing
// call and by OSKOAPI_SetLastError, and survives every call that succeeds. Codes and messages are
// those of VolumeHandle's message table; a failing system call on a file below the user-data or
// general folder is reported through errno instead, with the last error 0.
//
// The lines a call logs reach the log callback (setLoggerCallBack, OSKOCOREAPI/OSKOLogger.h) on the calling
// thread as the outermost call of the library there returns, after the call is done and with the
// last error as the call left it: the callback may call these functions itself.
#pragma once

#include <cstdint>

#include <OSKOCOREAPI/OSKOReaderAPI.h>
#include <OSKOWriter/ClipParam.h>

typedef std::uint32_t _OSKO_FILE_TYPE;     // the file kinds of the read-only view (1 a disk file)
typedef _OSKO_FILE_TYPE OSKO_FileType;
typedef std::uint32_t OSKO_FileAttributes; // 0x1 read-only (clips: locked), 0x10 directory, 0x80 normal
typedef _OSKO_FIND_DATA OSKO_FindData;
typedef OSKO_REQ_GET_NRT_DATA_T OSKO_REQ_GET_NRT_DATA;
typedef OSKO_ANS_GET_NRT_DATA_T OSKO_ANS_GET_NRT_DATA;
typedef OSKO_REQ_GET_NRT_INFO_T OSKO_REQ_GET_NRT_INFO;
typedef OSKO_ANS_GET_NRT_INFO_T OSKO_ANS_GET_NRT_INFO;

extern "C" {

// The volume is always handle 0. Opening fails (-1) while a volume is open (-3001), when the
// writer or the read-only view refuses the volume, or when DISCMETA.XML is broken and may not be
// rewritten (-4001). OSKOAPI_GetVolumeInformation tells the status of the last opening, also after
// a failure and for any handle while no volume is open.
//
// A volume may open write-protected: reading works, every change fails with -3012 ("Media write
// protected"), and OSKOAPI_GetVolumeInformation reports the reasons as flags: the bits of
// param->recInhMode as given; 0x10 when the clips already on the volume may not be recorded to
// with these parameters, or the KESTO/CMPTR folder is missing and cannot be made. With
// mixedRecMode 0 (mixed recording off, as in a Volume_Param zeroed but for namingMode, which must
// be 1 or 2) every clip must share the first clip's video codec, audio channel count and depth and
// system frequency, and that format must carry exactly the channel count it expects, or 0x10 is
// set; a clip of AVC video sets it unless RecordZorv is true. A host that writes to volumes it did
// not record itself sets mixedRecMode to 1 (clips of one frequency family mix), RecordZorv for AVC
// clips, and recInhMode 0.
OSKO_API OSKO_HANDLE OSKOAPI_CreateVolume(const wchar_t* rootPath, const Volume_Param* param);
OSKO_API OSKO_BOOL OSKOAPI_CloseVolume(OSKO_HANDLE volume);
OSKO_API OSKO_BOOL OSKOAPI_FlushVolume(OSKO_HANDLE volume);
OSKO_API OSKO_BOOL OSKOAPI_GetVolumeCapacity(OSKO_HANDLE volume, std::uint64_t* total, std::uint64_t* freeBytes);
OSKO_API OSKO_BOOL OSKOAPI_GetVolumeLabel(OSKO_HANDLE volume, wchar_t* buffer, std::uint32_t length,
                                          std::uint32_t* required);
// label holds length characters, or fewer up to a NUL.
OSKO_API OSKO_BOOL OSKOAPI_SetVolumeLabel(OSKO_HANDLE volume, wchar_t* label, std::uint32_t length);
OSKO_API OSKO_BOOL OSKOAPI_GetVolumeInformation(OSKO_HANDLE volume, OSKO_ERROR* status, std::uint32_t* flags);

// Paths are those of the read-only view's virtual tree (OSKOReaderAPI.h): /Clip, /Sub, /Edit,
// /Component, the management files at the root, and the free areas /UserData (KESTO/USERDATA) and
// /General, which through this API is always the volume's Dummies folder, where the writer keeps
// general files. Searches of the free areas give each folder's own entries "." and ".." as well.
// Files of the free areas opened with generic write, or with a disposition other than 3, are
// served by the writer; other opens of them by the view. Folders are made and removed only there.
//
// Win32 values: access 0x80000000 read, 0x40000000 write, 0x10000 delete; share 1 read, 2 write,
// 4 delete; disposition 1 create new, 2 create always, 3 open existing, 4 open always, 5 truncate.
OSKO_API OSKO_HANDLE OSKOAPI_CreateFile(OSKO_HANDLE volume, const wchar_t* path, std::uint32_t access,
                                        std::uint32_t share, void* security, std::uint32_t disposition,
                                        std::uint32_t flags, void* templateFile);
OSKO_API OSKO_BOOL OSKOAPI_CloseHandle(OSKO_HANDLE file);
OSKO_API OSKO_BOOL OSKOAPI_ReadFile(OSKO_HANDLE file, void* buffer, std::uint32_t length, std::uint32_t* read);
OSKO_API OSKO_BOOL OSKOAPI_WriteFile(OSKO_HANDLE file, const void* data, std::uint32_t length,
                                     std::uint32_t* written);
OSKO_API OSKO_BOOL OSKOAPI_SetFilePointer(OSKO_HANDLE file, std::int64_t offset, std::int64_t* newPosition,
                                          OSKOCORE::OSKO_Whence whence);
OSKO_API OSKO_BOOL OSKOAPI_GetFileSize(OSKO_HANDLE file, std::int64_t* size);
OSKO_API OSKO_BOOL OSKOAPI_SetFileSize(OSKO_HANDLE file, std::int64_t size);
OSKO_API OSKO_BOOL OSKOAPI_GetFileType(OSKO_HANDLE file, OSKO_FileType* type);
OSKO_API OSKO_BOOL OSKOAPI_GetClipId(OSKO_HANDLE file, wchar_t* buffer, std::uint32_t length, std::uint32_t* required);
OSKO_API OSKO_BOOL OSKOAPI_SetEndOfFile(OSKO_HANDLE file);
OSKO_API OSKO_BOOL OSKOAPI_SetFileTime(OSKO_HANDLE file, std::int64_t creation, std::int64_t access,
                                       std::int64_t write);
OSKO_API OSKO_BOOL OSKOAPI_DeleteFileWithHandle(OSKO_HANDLE file);
OSKO_API OSKO_BOOL OSKOAPI_IsHandleReadable(OSKO_HANDLE file, OSKO_BOOL* readable);

OSKO_API OSKO_HANDLE OSKOAPI_FindFirstFile(OSKO_HANDLE volume, const wchar_t* pattern, OSKO_FindData* data);
OSKO_API OSKO_BOOL OSKOAPI_FindNextFile(OSKO_HANDLE find, OSKO_FindData* data);
OSKO_API OSKO_BOOL OSKOAPI_FindClose(OSKO_HANDLE find);
OSKO_API OSKO_BOOL OSKOAPI_GetFileAttributes(OSKO_HANDLE volume, const wchar_t* path, OSKO_FileAttributes* attributes);
OSKO_API OSKO_BOOL OSKOAPI_SetFileAttributes(OSKO_HANDLE volume, const wchar_t* path, OSKO_FileAttributes attributes);
OSKO_API OSKO_BOOL OSKOAPI_DeleteFile(OSKO_HANDLE volume, const wchar_t* path);
OSKO_API OSKO_BOOL OSKOAPI_MoveFile(OSKO_HANDLE volume, const wchar_t* from, const wchar_t* to);
OSKO_API OSKO_BOOL OSKOAPI_MoveFileEx(OSKO_HANDLE volume, const wchar_t* from, const wchar_t* to, std::uint32_t flags);
OSKO_API OSKO_BOOL OSKOAPI_CreateDirectory(OSKO_HANDLE volume, const wchar_t* path, void* security);
OSKO_API OSKO_BOOL OSKOAPI_RemoveDirectory(OSKO_HANDLE volume, const wchar_t* path);
OSKO_API OSKO_BOOL OSKOAPI_GetNRTdata(OSKO_HANDLE volume, const OSKO_REQ_GET_NRT_DATA* request,
                                      OSKO_ANS_GET_NRT_DATA* answer);
OSKO_API OSKO_BOOL OSKOAPI_GetNRTinfo(OSKO_HANDLE volume, const OSKO_REQ_GET_NRT_INFO* request,
                                      OSKO_ANS_GET_NRT_INFO* answer);

// Never fails.
OSKO_API OSKO_ERROR OSKOAPI_GetLastError();
// Returns the last error. When buffer is not null and length is not 0, copies at most length - 1
// characters of the message and fills the rest of the buffer's length characters with NULs; when
// required is not null it receives the message length + 1, also when the copy was cut.
OSKO_API OSKO_ERROR OSKOAPI_GetLastErrorWithMessage(wchar_t* buffer, std::uint32_t length, std::uint32_t* required);
// Stores code with its table message, "not defined error" for a code the table lacks.
OSKO_API void OSKOAPI_SetLastError(OSKO_ERROR code);
// Does nothing.
OSKO_API void OSKOAPI_SetDebugMode(int mode);
// Kept for source compatibility; does nothing and returns true.
OSKO_API bool DllMain(void* module, unsigned long reason, void* reserved);

} // extern "C"
