// OSKO_*: the exported C interface of the read-only view of a clip volume: open a volume as a
// virtual file tree, search it, read its files, and take the writer's change notifications.
//
// Every function except the four last-error functions and OSKO_SetFileSize reports a failure by
// its result (OSKO_FALSE, or -1 for a function that makes a handle) and by the calling thread's
// last error: an OSKO_ERROR_* code and a text " (REASON) @FILE:LINE", which begins with a blank;
// without a reason it is " @FILE:LINE", and a few codes (1000, -2, -9999) carry an empty text. A
// successful call leaves the last error as it was. Nothing is thrown out of these functions, and
// nothing is written to the host's standard streams: a negative last error is a debug line
// "OSKO Error: TEXT (CODE)" of the library's logger, which is off unless its settings ask.
// The lines a call logs reach the log callback (setLoggerCallBack, OSKOCOREAPI/OSKOLogger.h) on the calling
// thread as the outermost call of the library there returns, after the call is done and with the
// thread's last error as the call left it: the callback may call these functions itself.
//
// The virtual tree of an opened volume: at its root /Clip (each clip as one synthesised MXF file
// NAME.MXF, with its .XML and .KLV metadata files), /Sub (the clips' proxy streams),
// /Edit (edit lists, .SMI, with their .XML metadata files), /Component (only on a volume with
// components), /General and /UserData (real folders, each listed only when it exists), and the
// files INDEX.XML, DISCMETA.XML, MEDIAPRO.XML, SYSPRO.XML and, in naming mode 2, ALIAS.XML. A clip,
// edit list or component is named by its id in naming mode 1 and by its alias in mode 2. /UserData
// is the volume's KESTO/USERDATA folder; /General is its General folder, or its Dummies folder
// when the parameters' media.isRMedia is set (as the volume API always sets it). The two real
// folders are searched as the file system gives their entries, each folder's own entries "." and
// ".." included; the other folders list only their files.
//
// Handles of volumes, open files and searches come from one process-wide counter that starts at 0
// and is never reused; -1 is never a valid handle argument (-5). A handle of the wrong kind fails
// with -4. Text arguments are NUL-terminated wide strings.
#pragma once

#include <cstdint>

#include <OSKOCOREAPI/GenericReaderWriter.h>
#include <OSKOCOREAPI/OSKOFindData.h>
#include <OSKOCOREAPI/OSKONRTData.h>
#include <RVXML/SystemProfParam.h>

typedef std::int64_t OSKO_HANDLE;   // -1: no handle
typedef std::int64_t OSKO_BOOL;     // OSKO_TRUE or OSKO_FALSE; test for non-zero
typedef std::int64_t OSKO_ERROR;    // 0 none, 1000 nothing (further) found, negative a failure

constexpr OSKO_BOOL OSKO_TRUE = -1;
constexpr OSKO_BOOL OSKO_FALSE = 0;

#define OSKO_API __attribute__((visibility("default")))

extern "C" {

// Last error of the calling thread. Never fail. A negative code set here (or by a failing call) is
// also a debug line of the logger (above); nothing goes to standard error.
OSKO_API OSKO_ERROR OSKO_GetLastError();
// Copies at most length - 1 characters of the message and a terminator into buffer (nothing for a
// null buffer or length 0); *required receives the message length + 1 when required is not null.
OSKO_API OSKO_ERROR OSKO_GetLastErrorWithMessage(wchar_t* buffer, std::uint32_t length, std::uint32_t* required);
OSKO_API void OSKO_SetLastError(OSKO_ERROR code);
// A null message counts as empty.
OSKO_API void OSKO_SetLastErrorWithMessage(OSKO_ERROR code, const wchar_t* message);

// "Tamo OSKOSDK 2.20", copied as OSKO_GetLastErrorWithMessage copies; a null buffer with length 0
// asks for the size only, a null buffer with any other length fails -5.
OSKO_API OSKO_BOOL OSKO_GetVersion(wchar_t* buffer, std::uint32_t length, std::uint32_t* required);
// Not implemented: OSKO_FALSE with last error -9999.
OSKO_API OSKO_BOOL OSKO_GetSdkMode(void* mode);
OSKO_API OSKO_BOOL OSKO_SetSdkMode(void* mode);

// Opens the volume whose root folder is rootPath. params (naming mode 1 or 2) and
// is23modeCheckOK (receives the volume's compatibility-mode check) must not be null (-5).
OSKO_API OSKO_HANDLE OSKO_CreateVolume(const wchar_t* rootPath, const _SystemProf_Param* params, bool* is23modeCheckOK);
// Closes the volume's open files and searches (their handles then name no object) and the volume.
OSKO_API OSKO_BOOL OSKO_CloseVolume(OSKO_HANDLE volume);
// Text results (label, real path, clip id): *required receives the length + 1; at most
// length - 1 characters and a terminator are copied; a short buffer still gives OSKO_TRUE.
OSKO_API OSKO_BOOL OSKO_GetVolumeLabel(OSKO_HANDLE volume, wchar_t* buffer, std::uint32_t length, std::uint32_t* required);
// Either pointer may be null.
OSKO_API OSKO_BOOL OSKO_GetVolumeCapacity(OSKO_HANDLE volume, unsigned long long* total, unsigned long long* freeBytes);

// Opens a virtual file for reading. In the tree access must be generic read 0x80000000: generic
// write 0x40000000 is refused -6 with the path as the reason, any other value -5. A file below
// /General or /UserData is a real file: it opens for reading only, whatever access asks, write
// included. Files are written through the volume API (OSKOVolumeAPI.h); OSKO_WriteFile always
// fails (-8).
OSKO_API OSKO_HANDLE OSKO_CreateFile(OSKO_HANDLE volume, const wchar_t* path, std::uint32_t access, std::uint32_t share,
                                     void* security, std::uint32_t disposition, std::uint32_t flags, void* templateFile);
OSKO_API OSKO_BOOL OSKO_CloseHandle(OSKO_HANDLE file);
// A short read at the end of the file is success; *read tells how many bytes came.
OSKO_API OSKO_BOOL OSKO_ReadFile(OSKO_HANDLE file, void* buffer, std::uint32_t length, std::uint32_t* read);
// Always OSKO_FALSE, -8, before any argument is looked at.
OSKO_API OSKO_BOOL OSKO_WriteFile(OSKO_HANDLE file, const void* data, std::uint32_t length, std::uint32_t* written);
// origin 0 begin, 1 current, 2 end; anything else -5.
OSKO_API OSKO_BOOL OSKO_SetFilePointer(OSKO_HANDLE file, std::int64_t offset, std::int64_t* newPosition,
                                       OSKOCORE::OSKO_Whence origin);
OSKO_API OSKO_BOOL OSKO_GetFileSize(OSKO_HANDLE file, std::int64_t* size);
// Always OSKO_FALSE and the last error untouched.
OSKO_API OSKO_BOOL OSKO_SetFileSize(OSKO_HANDLE file, std::int64_t size);
OSKO_API OSKO_BOOL OSKO_GetFileType(OSKO_HANDLE file, std::uint32_t* type);
OSKO_API OSKO_BOOL OSKO_GetClipId(OSKO_HANDLE file, wchar_t* buffer, std::uint32_t length, std::uint32_t* required);

// The last element of pattern may hold the wildcards * and ?. The record is cleared before the
// search; no (further) match gives -1 / OSKO_FALSE with last error 1000 and an empty message.
OSKO_API OSKO_HANDLE OSKO_FindFirstFile(OSKO_HANDLE volume, const wchar_t* pattern, _OSKO_FIND_DATA* data);
OSKO_API OSKO_BOOL OSKO_FindNextFile(OSKO_HANDLE search, _OSKO_FIND_DATA* data);
OSKO_API OSKO_BOOL OSKO_FindClose(OSKO_HANDLE search);

OSKO_API OSKO_BOOL OSKO_GetFileAttributes(OSKO_HANDLE volume, const wchar_t* path, std::uint32_t* attributes);
// The real-layout path on the medium behind a virtual path.
OSKO_API OSKO_BOOL OSKO_GetRLAPath(OSKO_HANDLE volume, const wchar_t* path, wchar_t* buffer, std::uint32_t length,
                                   std::uint32_t* required);

// The view is read-only: after their argument checks these fail -6 with the operation and its paths.
OSKO_API OSKO_BOOL OSKO_SetFileAttributes(OSKO_HANDLE volume, const wchar_t* path, std::uint32_t attributes);
OSKO_API OSKO_BOOL OSKO_CreateDirectory(OSKO_HANDLE volume, const wchar_t* path, void* security);
OSKO_API OSKO_BOOL OSKO_RemoveDirectory(OSKO_HANDLE volume, const wchar_t* path);
OSKO_API OSKO_BOOL OSKO_DeleteFile(OSKO_HANDLE volume, const wchar_t* path);
OSKO_API OSKO_BOOL OSKO_MoveFile(OSKO_HANDLE volume, const wchar_t* existing, const wchar_t* newName);
OSKO_API OSKO_BOOL OSKO_ReplaceFile(OSKO_HANDLE volume, const wchar_t* replaced, const wchar_t* replacement,
                                    const wchar_t* backup, std::uint32_t flags, void* exclude, void* reserved);

// The non-real-time files as one stream: first GetNRTdata at byteoffset 0 (builds the stream),
// further blocks until islast, and GetNRTinfo for the files in it.
OSKO_API OSKO_BOOL OSKO_GetNRTdata(OSKO_HANDLE volume, const OSKO_REQ_GET_NRT_DATA_T* request,
                                   OSKO_ANS_GET_NRT_DATA_T* answer);
OSKO_API OSKO_BOOL OSKO_GetNRTinfo(OSKO_HANDLE volume, const OSKO_REQ_GET_NRT_INFO_T* request,
                                   OSKO_ANS_GET_NRT_INFO_T* answer);

// The writer's changes of the real files: result 0 when its change succeeded, else its status.
// OSKO_TRUE means the view took note, not that the change succeeded.
OSKO_API OSKO_BOOL OSKO_NotifyCreateFile(OSKO_HANDLE volume, OSKO_ERROR result, const wchar_t* path);
OSKO_API OSKO_BOOL OSKO_NotifyDeleteFile(OSKO_HANDLE volume, OSKO_ERROR result, const wchar_t* path);
OSKO_API OSKO_BOOL OSKO_NotifyMoveFile(OSKO_HANDLE volume, OSKO_ERROR result, const wchar_t* from, const wchar_t* to);
OSKO_API OSKO_BOOL OSKO_NotifySetFileAttribute(OSKO_HANDLE volume, OSKO_ERROR result, const wchar_t* path);
OSKO_API OSKO_BOOL OSKO_NotifySetVolumeLabel(OSKO_HANDLE volume, OSKO_ERROR result, const wchar_t* label);
OSKO_API OSKO_BOOL OSKO_NotifyCreateDirectory(OSKO_HANDLE volume, OSKO_ERROR result, const wchar_t* path);

} // extern "C"
