// The reader API's exported entry points and the process-wide objects they hand to the bodies. Each
// entry point is a call of the library (OSKOLogger::LibraryCall): its log lines reach the host's
// callback once it returns.
#include "OSKOSDKFrame.h"

#include <Volume/VolumeManager.h>

#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/xstring.h>

namespace OSKOCORE {
namespace {

// Built in this order when the library loads and destroyed in reverse: the Xerces-C scope goes
// before the volume manager (the library-wide scope of xstring keeps Xerces-C up until exit), the
// handle table last, so that its warning counts the handles nobody released.
struct SDKAPIProcessObjects {
    // The member order is significant, because C++ builds members in declaration order and
    // destroys them in reverse. Moving this line would change when the leftover handles are
    // counted.
    object_map table;
    std::shared_ptr<VolumeManager> manager;
    xercesc_x::XercesScope xscope;

    // The comma expression runs keepXercesInitialised() before the volume manager is made and
    // discards its result. It sits in the initialiser because the constructor's body would run too
    // late, after the manager and the Xerces-C scope are already built.
    SDKAPIProcessObjects()
        : manager((xercesc_x::keepXercesInitialised(), std::make_shared<VolumeManager>()))
    {
    }
};

// A function-local static is built once, on the first call, even if several threads arrive
// together. A static initialiser elsewhere that needs the objects early therefore still finds them
// complete.
SDKAPIProcessObjects& sdkAPIProcessObjects()
{
    static SDKAPIProcessObjects objects;
    return objects;
}

// Initialising this constant forces the objects into being during static initialisation. Without
// it they would be built by whichever entry point the host called first. The comma discards the
// reference and leaves true.
const bool sdkAPILoaded = (sdkAPIProcessObjects(), true);

} // namespace

// Hands out a reference to the one table shared by volumes, files and searches, so a handle made
// by one entry point can be found by another.
object_map& readerHandleTable()
{
    return sdkAPIProcessObjects().table;
}

// Returns a copy of the shared pointer, so the caller co-owns the manager for as long as it holds
// the copy.
std::shared_ptr<VolumeManager> readerVolumeManager()
{
    return sdkAPIProcessObjects().manager;
}

} // namespace OSKOCORE

using namespace OSKOCORE;

extern "C" {

// The pattern for all entry points: the LibraryCall is declared first, so it is destroyed last,
// after the body and the temporaries of the return statement are done. The body's result goes
// through call.returns() on its way out. Arguments are forwarded without being examined here, so
// checks on handles, pointers and lengths belong in the body.
OSKO_BOOL OSKO_GetVersion(wchar_t* buffer, std::uint32_t length, std::uint32_t* required)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_GetVersion(&readerHandleTable(), buffer, length, required));
}

// Neither the handle table nor the volume manager is passed, here or in OSKO_SetSdkMode, so the
// mode is not reached through a volume handle.
OSKO_BOOL OSKO_GetSdkMode(void* mode)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_GetSdkMode(mode));
}

OSKO_BOOL OSKO_SetSdkMode(void* mode)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_SetSdkMode(mode));
}

// Opening a volume needs both shared objects: the table for the handle it returns and the manager
// for the volume. The copy of the manager pointer lasts until the body has returned.
OSKO_HANDLE OSKO_CreateVolume(const wchar_t* rootPath, const _SystemProf_Param* params, bool* is23modeCheckOK)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_CreateVolume(&readerHandleTable(), readerVolumeManager(), rootPath, params, is23modeCheckOK));
}

// Receives the manager as well as the table, mirroring OSKO_CreateVolume. OSKO_CloseHandle gets
// the table alone, so the two are not interchangeable although both take an OSKO_HANDLE.
OSKO_BOOL OSKO_CloseVolume(OSKO_HANDLE volume)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_CloseVolume(&readerHandleTable(), readerVolumeManager(), volume));
}

OSKO_BOOL OSKO_GetVolumeLabel(OSKO_HANDLE volume, wchar_t* buffer, std::uint32_t length, std::uint32_t* required)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_GetVolumeLabel(&readerHandleTable(), readerVolumeManager(), volume, buffer, length, required));
}

// Together with the label query, this is one of the few calls on an open volume that also get the
// manager; the path and file operations below work from the handle table alone.
OSKO_BOOL OSKO_GetVolumeCapacity(OSKO_HANDLE volume, unsigned long long* total, unsigned long long* freeBytes)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_GetVolumeCapacity(&readerHandleTable(), readerVolumeManager(), volume, total, freeBytes));
}

// Takes a volume handle and returns a file handle. Both have the same C type, so the compiler
// cannot notice when a caller mixes them up.
OSKO_HANDLE OSKO_CreateFile(OSKO_HANDLE volume, const wchar_t* path, std::uint32_t access, std::uint32_t share,
                            void* security, std::uint32_t disposition, std::uint32_t flags, void* templateFile)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_CreateFile(&readerHandleTable(), volume, path, access, share, security, disposition, flags,
                            templateFile));
}

OSKO_BOOL OSKO_CloseHandle(OSKO_HANDLE file)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_CloseHandle(&readerHandleTable(), file));
}

OSKO_BOOL OSKO_ReadFile(OSKO_HANDLE file, void* buffer, std::uint32_t length, std::uint32_t* read)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_ReadFile(&readerHandleTable(), file, buffer, length, read));
}

// The reader exports the writing calls too and passes them to a body like any other, so their
// outcome is decided there and not in this wrapper.
OSKO_BOOL OSKO_WriteFile(OSKO_HANDLE file, const void* data, std::uint32_t length, std::uint32_t* written)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_WriteFile(&readerHandleTable(), file, data, length, written));
}

// The offset is signed and 64 bits wide, which allows moves backwards and positions beyond 4 GB.
// The origin comes last, after the output pointer, and the body keeps the same order.
OSKO_BOOL OSKO_SetFilePointer(OSKO_HANDLE file, std::int64_t offset, std::int64_t* newPosition, OSKO_Whence origin)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_SetFilePointer(&readerHandleTable(), file, offset, newPosition, origin));
}

OSKO_BOOL OSKO_GetFileSize(OSKO_HANDLE file, std::int64_t* size)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_GetFileSize(&readerHandleTable(), file, size));
}

// The one entry point with no body behind it: it returns OSKO_FALSE whatever it is given, which is
// why its parameters have no names. It still opens a LibraryCall, so it delivers log lines and
// returns its result like the others.
OSKO_BOOL OSKO_SetFileSize(OSKO_HANDLE, std::int64_t)
{
    OSKOLogger::LibraryCall call;
    return call.returns(OSKO_FALSE);
}

OSKO_BOOL OSKO_GetFileType(OSKO_HANDLE file, std::uint32_t* type)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_GetFileType(&readerHandleTable(), file, type));
}

OSKO_BOOL OSKO_GetClipId(OSKO_HANDLE file, wchar_t* buffer, std::uint32_t length, std::uint32_t* required)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_GetClipId(&readerHandleTable(), file, buffer, length, required));
}

// Begins a search and returns its handle, which OSKO_FindNextFile and OSKO_FindClose then take in
// place of the volume handle.
OSKO_HANDLE OSKO_FindFirstFile(OSKO_HANDLE volume, const wchar_t* pattern, _OSKO_FIND_DATA* data)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_FindFirstFile(&readerHandleTable(), volume, pattern, data));
}

OSKO_BOOL OSKO_FindNextFile(OSKO_HANDLE search, _OSKO_FIND_DATA* data)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_FindNextFile(&readerHandleTable(), search, data));
}

OSKO_BOOL OSKO_FindClose(OSKO_HANDLE search)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_FindClose(&readerHandleTable(), search));
}

OSKO_BOOL OSKO_GetFileAttributes(OSKO_HANDLE volume, const wchar_t* path, std::uint32_t* attributes)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_GetFileAttributes(&readerHandleTable(), volume, path, attributes));
}

OSKO_BOOL OSKO_GetRLAPath(OSKO_HANDLE volume, const wchar_t* path, wchar_t* buffer, std::uint32_t length,
                          std::uint32_t* required)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_GetRLAPath(&readerHandleTable(), volume, path, buffer, length, required));
}

// From here on the changing calls name their target by volume handle and path, so no file handle
// has to be opened first.
OSKO_BOOL OSKO_SetFileAttributes(OSKO_HANDLE volume, const wchar_t* path, std::uint32_t attributes)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_SetFileAttributes(&readerHandleTable(), volume, path, attributes));
}

OSKO_BOOL OSKO_CreateDirectory(OSKO_HANDLE volume, const wchar_t* path, void* security)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_CreateDirectory(&readerHandleTable(), volume, path, security));
}

OSKO_BOOL OSKO_RemoveDirectory(OSKO_HANDLE volume, const wchar_t* path)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_RemoveDirectory(&readerHandleTable(), volume, path));
}

OSKO_BOOL OSKO_DeleteFile(OSKO_HANDLE volume, const wchar_t* path)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_DeleteFile(&readerHandleTable(), volume, path));
}

// One volume handle covers both names, so a move cannot be asked for across two volumes.
// OSKO_ReplaceFile does the same for its three paths.
OSKO_BOOL OSKO_MoveFile(OSKO_HANDLE volume, const wchar_t* existing, const wchar_t* newName)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_MoveFile(&readerHandleTable(), volume, existing, newName));
}

OSKO_BOOL OSKO_ReplaceFile(OSKO_HANDLE volume, const wchar_t* replaced, const wchar_t* replacement,
                           const wchar_t* backup, std::uint32_t flags, void* exclude, void* reserved)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_ReplaceFile(&readerHandleTable(), volume, replaced, replacement, backup, flags, exclude, reserved));
}

// The request is const and the answer is writable, so results come back through the caller's
// structure and the return value reports only success or failure.
OSKO_BOOL OSKO_GetNRTdata(OSKO_HANDLE volume, const OSKO_REQ_GET_NRT_DATA_T* request, OSKO_ANS_GET_NRT_DATA_T* answer)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_GetNRTdata(&readerHandleTable(), volume, request, answer));
}

OSKO_BOOL OSKO_GetNRTinfo(OSKO_HANDLE volume, const OSKO_REQ_GET_NRT_INFO_T* request, OSKO_ANS_GET_NRT_INFO_T* answer)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_GetNRTinfo(&readerHandleTable(), volume, request, answer));
}

// The notify calls carry the outcome of an operation as an argument, placed before the path. It is
// forwarded whatever its value, failures included, since nothing here branches on it.
OSKO_BOOL OSKO_NotifyCreateFile(OSKO_HANDLE volume, OSKO_ERROR result, const wchar_t* path)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_NotifyCreateFile(&readerHandleTable(), volume, result, path));
}

OSKO_BOOL OSKO_NotifyDeleteFile(OSKO_HANDLE volume, OSKO_ERROR result, const wchar_t* path)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_NotifyDeleteFile(&readerHandleTable(), volume, result, path));
}

// Both paths follow the result, the old one first; they share a type, so swapping them would
// compile without complaint.
OSKO_BOOL OSKO_NotifyMoveFile(OSKO_HANDLE volume, OSKO_ERROR result, const wchar_t* from, const wchar_t* to)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_NotifyMoveFile(&readerHandleTable(), volume, result, from, to));
}

OSKO_BOOL OSKO_NotifySetFileAttribute(OSKO_HANDLE volume, OSKO_ERROR result, const wchar_t* path)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_NotifySetFileAttribute(&readerHandleTable(), volume, result, path));
}

// The last argument is the label text, not a path as in the neighbouring notifications.
OSKO_BOOL OSKO_NotifySetVolumeLabel(OSKO_HANDLE volume, OSKO_ERROR result, const wchar_t* label)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_NotifySetVolumeLabel(&readerHandleTable(), volume, result, label));
}

OSKO_BOOL OSKO_NotifyCreateDirectory(OSKO_HANDLE volume, OSKO_ERROR result, const wchar_t* path)
{
    OSKOLogger::LibraryCall call;
    return call.returns(_OSKO_NotifyCreateDirectory(&readerHandleTable(), volume, result, path));
}

} // extern "C"
