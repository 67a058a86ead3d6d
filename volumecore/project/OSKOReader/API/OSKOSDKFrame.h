// The frame shared by the reader API's bodies: the process-wide objects, the guard that turns an
// escaping exception into a failure value and a last error, the handle kind check, the copy of a
// text result into the caller's buffer, and the bodies that the exported functions call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/OSKOReaderAPI.h>
#include <OSKOCOREAPI/SDKException.h>
#include <OSKOCOREAPI/object_map.h>

namespace OSKOCORE {

class VolumeManager;

// The failure value of the functions that make a handle.
constexpr OSKO_HANDLE kFailedHandle = -1;

// An argument check of a body: SDKException OSKO_ERROR_INVALID_PARAMETER with message, naming the
// body's own unit and line.
#define OSKO_API_CHECK(condition, message) \
    ::OSKOCORE::assertionCheck(__FILE__, __LINE__, (condition), OSKO_ERROR_INVALID_PARAMETER, message)

// The one handle table and the one volume manager of the process, made when the library is loaded
// together with the Xerces-C scope that every text conversion and XML parse relies on.
object_map& readerHandleTable();
std::shared_ptr<VolumeManager> readerVolumeManager();

// Stores the exception being handled as the calling thread's last error: an SDKException its code
// (OSKO_ERROR_INTERNAL for a code of 0, so that a failure never reads as success) and text,
// std::invalid_argument -5, another std::exception -3, anything else -2 with an empty text.
void recordCurrentException() noexcept;

// Runs body; an exception becomes the last error and the failure value.
template <typename Result, typename Body>
Result guarded(Result failure, Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        recordCurrentException();
        return failure;
    }
}

// The object behind a handle as a T, or SDKException -4 with message at the caller's place.
template <typename T, std::size_t N>
std::shared_ptr<T> cast(const std::shared_ptr<object>& o, const char (&message)[N], const char* file, unsigned long line)
{
    std::shared_ptr<T> t = std::dynamic_pointer_cast<T>(o);
    assertionCheck(file, line, t != nullptr, OSKO_ERROR_INVALID_HANDLE, message);
    return t;
}

// *required = the text's length + 1 (when required is not null); at most length - 1 characters and
// a terminator into buffer (nothing for a null buffer or length 0), the rest of them NUL.
void copyResultText(const std::wstring& text, wchar_t* buffer, std::uint32_t length, std::uint32_t* required) noexcept;

// Runs close (which closes the object behind handle and returns OSKO_TRUE) and, only when it
// succeeded and has released its references, removes the handle from the table in a guard of its
// own: "handle in use" (-7) while anyone else still holds the object.
template <typename Close>
OSKO_BOOL closeAndErase(object_map* table, OSKO_HANDLE handle, Close&& close) noexcept
{
    if (!guarded(OSKO_FALSE, close))
        return OSKO_FALSE;
    return guarded(OSKO_FALSE, [&] {
        table->erase(handle);
        return OSKO_TRUE;
    });
}

// Bodies of the exported functions; the table (and for the volume functions the manager) comes
// first, the caller's arguments follow unchanged.
OSKO_BOOL _OSKO_GetVersion(object_map* table, wchar_t* buffer, std::uint32_t length, std::uint32_t* required);
OSKO_BOOL _OSKO_GetSdkMode(void* mode);
OSKO_BOOL _OSKO_SetSdkMode(void* mode);
OSKO_BOOL _OSKO_GetClipId(object_map* table, OSKO_HANDLE file, wchar_t* buffer, std::uint32_t length,
                          std::uint32_t* required);

OSKO_HANDLE _OSKO_CreateVolume(object_map* table, std::shared_ptr<VolumeManager> manager, const wchar_t* rootPath,
                               const _SystemProf_Param* params, bool* is23modeCheckOK);
OSKO_BOOL _OSKO_CloseVolume(object_map* table, std::shared_ptr<VolumeManager> manager, OSKO_HANDLE volume);
OSKO_BOOL _OSKO_GetVolumeLabel(object_map* table, std::shared_ptr<VolumeManager> manager, OSKO_HANDLE volume,
                               wchar_t* buffer, std::uint32_t length, std::uint32_t* required);
OSKO_BOOL _OSKO_GetVolumeCapacity(object_map* table, std::shared_ptr<VolumeManager> manager, OSKO_HANDLE volume,
                                  unsigned long long* total, unsigned long long* freeBytes);

OSKO_HANDLE _OSKO_CreateFile(object_map* table, OSKO_HANDLE volume, const wchar_t* path, std::uint32_t access,
                             std::uint32_t share, void* security, std::uint32_t disposition, std::uint32_t flags,
                             void* templateFile);
OSKO_BOOL _OSKO_CloseHandle(object_map* table, OSKO_HANDLE file);
OSKO_BOOL _OSKO_ReadFile(object_map* table, OSKO_HANDLE file, void* buffer, std::uint32_t length, std::uint32_t* read);
OSKO_BOOL _OSKO_WriteFile(object_map* table, OSKO_HANDLE file, const void* data, std::uint32_t length,
                          std::uint32_t* written);
OSKO_BOOL _OSKO_SetFilePointer(object_map* table, OSKO_HANDLE file, std::int64_t offset, std::int64_t* newPosition,
                               OSKO_Whence origin);
OSKO_BOOL _OSKO_GetFileSize(object_map* table, OSKO_HANDLE file, std::int64_t* size);
OSKO_BOOL _OSKO_GetFileType(object_map* table, OSKO_HANDLE file, std::uint32_t* type);
OSKO_HANDLE _OSKO_FindFirstFile(object_map* table, OSKO_HANDLE volume, const wchar_t* pattern, _OSKO_FIND_DATA* data);
OSKO_BOOL _OSKO_FindNextFile(object_map* table, OSKO_HANDLE search, _OSKO_FIND_DATA* data);
OSKO_BOOL _OSKO_FindClose(object_map* table, OSKO_HANDLE search);
OSKO_BOOL _OSKO_GetFileAttributes(object_map* table, OSKO_HANDLE volume, const wchar_t* path, std::uint32_t* attributes);
OSKO_BOOL _OSKO_SetFileAttributes(object_map* table, OSKO_HANDLE volume, const wchar_t* path, std::uint32_t attributes);
OSKO_BOOL _OSKO_GetRLAPath(object_map* table, OSKO_HANDLE volume, const wchar_t* path, wchar_t* buffer,
                           std::uint32_t length, std::uint32_t* required);
OSKO_BOOL _OSKO_CreateDirectory(object_map* table, OSKO_HANDLE volume, const wchar_t* path, void* security);
OSKO_BOOL _OSKO_RemoveDirectory(object_map* table, OSKO_HANDLE volume, const wchar_t* path);
OSKO_BOOL _OSKO_DeleteFile(object_map* table, OSKO_HANDLE volume, const wchar_t* path);
OSKO_BOOL _OSKO_MoveFile(object_map* table, OSKO_HANDLE volume, const wchar_t* existing, const wchar_t* newName);
OSKO_BOOL _OSKO_ReplaceFile(object_map* table, OSKO_HANDLE volume, const wchar_t* replaced, const wchar_t* replacement,
                            const wchar_t* backup, std::uint32_t flags, void* exclude, void* reserved);
OSKO_BOOL _OSKO_GetNRTdata(object_map* table, OSKO_HANDLE volume, const OSKO_REQ_GET_NRT_DATA_T* request,
                           OSKO_ANS_GET_NRT_DATA_T* answer);
OSKO_BOOL _OSKO_GetNRTinfo(object_map* table, OSKO_HANDLE volume, const OSKO_REQ_GET_NRT_INFO_T* request,
                           OSKO_ANS_GET_NRT_INFO_T* answer);

OSKO_BOOL _OSKO_NotifyCreateFile(object_map* table, OSKO_HANDLE volume, OSKO_ERROR result, const wchar_t* path);
OSKO_BOOL _OSKO_NotifyDeleteFile(object_map* table, OSKO_HANDLE volume, OSKO_ERROR result, const wchar_t* path);
OSKO_BOOL _OSKO_NotifyMoveFile(object_map* table, OSKO_HANDLE volume, OSKO_ERROR result, const wchar_t* from,
                               const wchar_t* to);
OSKO_BOOL _OSKO_NotifySetFileAttribute(object_map* table, OSKO_HANDLE volume, OSKO_ERROR result, const wchar_t* path);
OSKO_BOOL _OSKO_NotifySetVolumeLabel(object_map* table, OSKO_HANDLE volume, OSKO_ERROR result, const wchar_t* label);
OSKO_BOOL _OSKO_NotifyCreateDirectory(object_map* table, OSKO_HANDLE volume, OSKO_ERROR result, const wchar_t* path);

} // namespace OSKOCORE
