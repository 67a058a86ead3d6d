// The exported functions of the volume API: each writes a trace line on entry and on return around
// the VolumeHandle operation it forwards to, and returns that operation's result unchanged. The
// operations a user notices also write operation lines: finished, stopped halfway, or failed. Each
// is a call of the library (OSKOLogger::LibraryCall): its lines reach the host's callback once it
// returns.
#include <OSKOCOREAPI/OSKOVolumeAPI.h>

#include <algorithm>
#include <climits>
#include <cwchar>
#include <string>

#include <OSKOCOREAPI/OSKOCOREAPILog.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/VolumeHandle.h>

#include "ApiLog.h"

// Wraps a logging shell around one global VolumeHandle, which the entry points share. An operation
// normally opens a LibraryCall, traces its arguments, forwards them, writes its operation lines if
// it has them, traces the result and leaves through call.returns. The helpers build the operation
// lines from small text pieces. A failure line takes its code from VolumeHandle::getLastError, so
// it has to be written before another operation can change that code. Null pointers are replaced
// only in the log text; the operation receives the caller's pointers as they came.
VolumeHandle g_VolumeHandle;

namespace {

// The precision with which a caller's buffer of length characters is printed.
int volumeAPIPrecision(std::uint32_t length)
{
    // A printf precision is an int, and a negative one counts as absent, which would let the print
    // run on to a NUL. A length of 0xFFFFFFFF cast directly would become -1; capped, it becomes
    // 2147483647.
    return static_cast<int>(std::min<std::uint32_t>(length, INT_MAX));
}

// Where a line goes: user operation lines (module 1, no source) or library error lines.
struct ApiLineTarget {
    OSKOLogger::LOG_LEVEL level;
    OSKOLogger::TARGET_MODULE module;
    // Null in user lines. Error lines carry the file name as wide text and the function as narrow
    // text, the mix that the WriteLog calls here pass on.
    const wchar_t* file;
    const char* function;
    int line;
};

ApiLineTarget apiUserLine(OSKOLogger::LOG_LEVEL level)
{
    // Only the level varies between user lines, so a caller chooses between finished, stopped and
    // failed and the rest stays fixed.
    return {level, 1, nullptr, nullptr, 0};
}

// Has to be a macro: __LINE__ expands where it is used, so the line number points at the entry
// point that failed. A function would report its own line each time.
#define OSKOAPI_ERROR_LINE(identity) ApiLineTarget{OSKOLogger::LOG_LEVEL_ERROR, 0, OSKOAPI_WIDEN(__FILE__), identity, __LINE__}

// "File: " with the volume's root path followed by the caller's path.
std::wstring apiFilePiece(const wchar_t* label, const wchar_t* path)
{
    // A null path leaves just the root path. The full path goes in as an argument, so a percent
    // sign in a file name is not taken for a conversion. The label does become part of the format,
    // so it must hold no percent sign.
    const std::wstring full = g_VolumeHandle.rootPath() + (path ? path : L"");
    return OSKOLogger::formatString((std::wstring(label) + L": %s").c_str(), full.c_str());
}

std::wstring apiHandlePiece(OSKO_HANDLE handle)
{
    // Eight hexadecimal digits with leading zeros: handle 26 reads "Handle: 0x0000001A". The trace
    // lines print the same handle in decimal, which matters when matching the two.
    return OSKOLogger::formatLong(L"Handle: 0x%08X", static_cast<long>(handle));
}

// Writes "<done> <error>:<reason>", or "<done> <error>" for a code without a short reason; done
// holds the line's text up to the error piece.
void apiWriteFailure(const ApiLineTarget& target, const std::wstring& done)
{
    // The code is fetched here and not passed in, so nothing that sets the last error may run
    // between the failed operation and this call.
    const long code = static_cast<long>(VolumeHandle::getLastError());
    const std::wstring error = OSKOLogger::formatLong(L"Error: %d", code);
    // Null for a code outside the reason table, which selects the shorter line below.
    const wchar_t* reason = OSKOCOREAPI_LOG::getErrorReason(code);
    if (reason) {
        const std::wstring reasonPiece = OSKOLogger::formatString(L"%s", reason);
        // With done "Deleting the file failed. File: /A" and code -3012 the line reads "Deleting
        // the file failed. File: /A Error: -3012:The disc is write-protected." The pieces pass
        // through %ls because done may contain a caller's file name with percent signs.
        OSKOLogger::WriteLog(1, target.level, target.module, target.file, target.function, target.line, L"%ls %ls:%ls",
                             done.c_str(), error.c_str(), reasonPiece.c_str());
    } else {
        OSKOLogger::WriteLog(1, target.level, target.module, target.file, target.function, target.line, L"%ls %ls",
                             done.c_str(), error.c_str());
    }
}

void apiWriteDone(OSKOLogger::LOG_LEVEL level, const std::wstring& text)
{
    // Uses the same module and empty source as apiUserLine. The text is an argument, not the
    // format, since it usually holds a path or label chosen by the caller.
    OSKOLogger::WriteLog(1, level, 1, nullptr, nullptr, 0, L"%ls", text.c_str());
}

std::wstring apiJoin(const std::wstring& a, const std::wstring& b)
{
    return a + L" " + b;
}

const char* apiTruncateReason(OSKO_TRUNCATE_STATUS status)
{
    // The texts are narrow because the stopped line prints them with %hs. Any other status,
    // OSKO_TRUNCATE_NONE included, gives empty text and not null, so the result can be printed
    // without a check.
    switch (status) {
    case OSKO_TRUNCATE_ANNULUS: return "Size Full";
    case OSKO_TRUNCATE_DURATION: return "Duration Full";
    case OSKO_TRUNCATE_AUDIO: return "Format Error";
    default: return "";
    }
}

// How an open is to be worded: decided from the access and the disposition.
OSKOCOREAPI_LOG::OpenTypeForLog apiOpenType(std::uint32_t access, std::uint32_t disposition)
{
    // This bit is tested first, so it decides when both are set: access 0xC0000000 with
    // disposition 2 is OPEN_CREATING, and with disposition 3 OPEN_OPENING.
    if (access & 0x40000000u) {
        return {disposition == 1 || disposition == 2 ? OSKOCOREAPI_LOG::OpenTypeForLog::OPEN_CREATING
                                                     : OSKOCOREAPI_LOG::OpenTypeForLog::OPEN_OPENING};
    }
    // The disposition plays no part here: access 0x80000000 is OPEN_READ even with disposition 2.
    if (access & 0x80000000u)
        return {OSKOCOREAPI_LOG::OpenTypeForLog::OPEN_READ};
    return {OSKOCOREAPI_LOG::OpenTypeForLog::OPEN_NONE};
}

bool apiReportedOpen(const OSKOCOREAPI_LOG::OpenTypeForLog& type)
{
    // Gates the operation lines of both opening and closing, so a file opened as OPEN_READ or
    // OPEN_NONE appears in the traces alone.
    return type.type == OSKOCOREAPI_LOG::OpenTypeForLog::OPEN_CREATING ||
           type.type == OSKOCOREAPI_LOG::OpenTypeForLog::OPEN_OPENING;
}

// The return line of a search: the find data, or NULL.
void apiTraceFind(const char* identity, const wchar_t* withData, const wchar_t* withoutData, OSKO_BOOL result,
                  const OSKO_FindData* data)
{
    // withoutData must hold exactly one conversion, for the result, because nothing else is
    // passed.
    if (!data) {
        OSKOAPI_LOG_TRACE(identity, withoutData, static_cast<long>(result));
        return;
    }
    const _OSKO_TIMESTAMP& c = data->CreationTime;
    const _OSKO_TIMESTAMP& a = data->LastAccessTime;
    const _OSKO_TIMESTAMP& w = data->LastWriteTime;
    // withData must take these 29 values in this order: the result, the name with its precision,
    // the attributes, three times of eight parts each, and the size. A change here has to be made
    // in the formats of both searches as well. The precision of 64 ends the name there even when
    // no NUL does.
    OSKOAPI_LOG_TRACE(identity, withData, static_cast<long>(result), 64, data->FileName,
                      static_cast<unsigned>(data->FileAttributes), c.TimeZone, c.Year, c.Month, c.Day, c.Hour, c.Minute,
                      c.Second, c.Milliseconds, a.TimeZone, a.Year, a.Month, a.Day, a.Hour, a.Minute, a.Second,
                      a.Milliseconds, w.TimeZone, w.Year, w.Month, w.Day, w.Hour, w.Minute, w.Second, w.Milliseconds,
                      static_cast<long long>(data->FileSize));
}

} // namespace


// The volume handle returned here is what the other volume functions take as their first argument.
OSKO_HANDLE OSKOAPI_CreateVolume(const wchar_t* rootPath, const Volume_Param* param)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_HANDLE OSKOAPI_CreateVolume(const wchar_t *, const Volume_Param *)";
    // The fields can be printed only when there is a structure to read, so a null param gets its
    // own line with NULL in its place.
    if (param) {
        const Volume_Param& p = *param;
        // The precisions cut the owner texts at 4 characters, the model name and version at 32 and
        // the serial number at 64, so printing stops there even where no NUL ends a field. The
        // arguments must follow the order of the conversions, and the two flags at the end are
        // printed as words.
        OSKOAPI_LOG_TRACE(
            identity,
            L"OSKOAPI_CreateVolume(\"%ls\", (0x%08X,(0x%08X,0x%08X,0x%08X,0x%08X),0x%08X,0x%08X,(\"%.4hs\",\"%.4hs\","
            L"\"%.4hs\"),0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,\"%.32hs\",\"%.64hs\",\"%.32hs\",0x%08X,%u,%u,%hs,%hs)\n",
            rootPath ? rootPath : L"", static_cast<unsigned>(p.namingMode), static_cast<unsigned>(p.audioMode[0]),
            static_cast<unsigned>(p.audioMode[1]), static_cast<unsigned>(p.audioMode[2]),
            static_cast<unsigned>(p.audioMode[3]), static_cast<unsigned>(p.tcMode), static_cast<unsigned>(p.dfndfMode),
            p.ownerInfo[0], p.ownerInfo[1], p.ownerInfo[2], static_cast<unsigned>(p.dataItemMode),
            static_cast<unsigned>(p.alignMode), static_cast<unsigned>(p.recInhMode), static_cast<unsigned>(p.kestoHdnMode),
            static_cast<unsigned>(p.reserved1), p.modelName, p.serialNo, p.oskoVersion,
            static_cast<unsigned>(p.mixedRecMode), static_cast<unsigned>(p.reserved2),
            static_cast<unsigned>(p.maxWriteRetry), p.osko23Mode ? "true" : "false",
            p.RecordZorv ? "Zorv" : "not Zorv");
    } else {
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_CreateVolume(\"%ls\", NULL)\n", rootPath ? rootPath : L"");
    }
    // Gets rootPath as the caller gave it; the empty string shown for a null pointer exists only
    // in the trace.
    const OSKO_HANDLE result = g_VolumeHandle.createVolume(rootPath, param);
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_CreateVolume return=%ld\n", static_cast<long>(result));
    // The result passes through the LibraryCall on its way out, so the return trace has to come
    // before this statement to belong to the call.
    return call.returns(result);
}

// Closing a volume writes trace lines only; a failure shows as the result in the return line, with
// no operation line.
OSKO_BOOL OSKOAPI_CloseVolume(OSKO_HANDLE volume)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_BOOL OSKOAPI_CloseVolume(OSKO_HANDLE)";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_CloseVolume(%ld)\n", static_cast<long>(volume));
    const OSKO_BOOL result = g_VolumeHandle.closeVolume(volume);
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_CloseVolume return=%ld\n", static_cast<long>(result));
    return call.returns(result);
}

OSKO_BOOL OSKOAPI_FlushVolume(OSKO_HANDLE volume)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_BOOL OSKOAPI_FlushVolume(OSKO_HANDLE)";
    // The entry line goes out at LOG_LEVEL_INFO through WriteLog directly, unlike the entry lines
    // of the other operations, which use the trace macro. The file, identity and line are
    // therefore passed by hand.
    OSKOLogger::WriteLog(1, OSKOLogger::LOG_LEVEL_INFO, 0, OSKOAPI_WIDEN(__FILE__), identity, __LINE__,
                         L"OSKOAPI_FlushVolume(%ld)\n", static_cast<long>(volume));
    const OSKO_BOOL result = g_VolumeHandle.flushVolume(volume);
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_FlushVolume return=%ld\n", static_cast<long>(result));
    return call.returns(result);
}

// Both out pointers are optional in the log, and the entry line shows just their addresses, as
// their values mean nothing before the operation has run.
OSKO_BOOL OSKOAPI_GetVolumeCapacity(OSKO_HANDLE volume, std::uint64_t* total, std::uint64_t* freeBytes)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_BOOL OSKOAPI_GetVolumeCapacity(OSKO_HANDLE, uint64_t *, uint64_t *)";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetVolumeCapacity(%ld, %p, %p)\n", static_cast<long>(volume),
                      static_cast<void*>(total), static_cast<void*>(freeBytes));
    const OSKO_BOOL result = g_VolumeHandle.getVolumeCapacity(volume, total, freeBytes);
    const long r = static_cast<long>(result);
    // Four formats cover the combinations, because a null pointer cannot be dereferenced for a
    // number and is written as the word NULL. With only total given, the line ends like "(1000,
    // NULL)".
    if (total && freeBytes) {
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetVolumeCapacity return=%ld (%llu, %llu)\n", r,
                          static_cast<unsigned long long>(*total), static_cast<unsigned long long>(*freeBytes));
    } else if (total) {
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetVolumeCapacity return=%ld (%llu, NULL)\n", r,
                          static_cast<unsigned long long>(*total));
    } else if (freeBytes) {
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetVolumeCapacity return=%ld (NULL, %llu)\n", r,
                          static_cast<unsigned long long>(*freeBytes));
    } else {
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetVolumeCapacity return=%ld (NULL, NULL)\n", r);
    }
    return call.returns(result);
}

// The length counts wide characters, since it also serves as the precision with which the buffer
// is printed.
OSKO_BOOL OSKOAPI_GetVolumeLabel(OSKO_HANDLE volume, wchar_t* buffer, std::uint32_t length, std::uint32_t* required)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_BOOL OSKOAPI_GetVolumeLabel(OSKO_HANDLE, wchar_t *, uint32_t, uint32_t *)";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetVolumeLabel(%ld, %p, %lu, %p)\n", static_cast<long>(volume),
                      static_cast<void*>(buffer), static_cast<unsigned long>(length), static_cast<void*>(required));
    const OSKO_BOOL result = g_VolumeHandle.getVolumeLabel(volume, buffer, length, required);
    const long r = static_cast<long>(result);
    // The precision bounds the print to the caller's length, so a buffer filled to the end without
    // a NUL is not read past it. A null buffer is written as NULL without quotes, which tells it
    // from an empty label.
    if (buffer && required) {
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetVolumeLabel return=%ld (\"%.*ls\", %lu)\n", r,
                          volumeAPIPrecision(length), buffer, static_cast<unsigned long>(*required));
    } else if (buffer) {
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetVolumeLabel return=%ld (\"%.*ls\", NULL)\n", r,
                          volumeAPIPrecision(length), buffer);
    } else if (required) {
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetVolumeLabel return=%ld (NULL, %lu)\n", r,
                          static_cast<unsigned long>(*required));
    } else {
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetVolumeLabel return=%ld (NULL, NULL)\n", r);
    }
    return call.returns(result);
}

// The label need not end in a NUL: both the trace and the operation line read at most length
// characters of it.
OSKO_BOOL OSKOAPI_SetVolumeLabel(OSKO_HANDLE volume, wchar_t* label, std::uint32_t length)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_BOOL OSKOAPI_SetVolumeLabel(OSKO_HANDLE, wchar_t *, uint32_t)";
    if (label) {
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_SetVolumeLabel(%ld, \"%.*ls\", %lu)\n", static_cast<long>(volume),
                          volumeAPIPrecision(length), label, static_cast<unsigned long>(length));
    } else {
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_SetVolumeLabel(%ld, NULL, %lu)\n", static_cast<long>(volume),
                          static_cast<unsigned long>(length));
    }
    // The operation gets the label and length untouched; the shortened copy below serves the
    // operation line alone.
    const OSKO_BOOL result = g_VolumeHandle.setVolumeLabel(volume, label, length);
    // The caller's length bounds the label; a NUL within it ends it.
    const std::wstring text = label ? std::wstring(label, wcsnlen(label, length)) : std::wstring();
    // For a buffer holding TAPE, a NUL and further characters with length 7, text is TAPE and the
    // piece reads "New volume label: TAPE". A null label leaves the part after the colon empty.
    const std::wstring labelPiece = OSKOLogger::formatString(L"New volume label: %s", text.c_str());
    // The label is named in both outcomes. A failure adds the error after it, as in "New volume
    // label: TAPE Error: -3012:The disc is write-protected."
    if (result)
        apiWriteDone(OSKOLogger::LOG_LEVEL_USEROP_FINISHED, L"Changing the volume label finished. -> " + labelPiece);
    else
        apiWriteFailure(apiUserLine(OSKOLogger::LOG_LEVEL_USEROP_FAILED),
                        L"Changing the volume label failed. -> " + labelPiece);
    // Written after the operation line, so in the log the two trace lines enclose what the call
    // reported.
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_SetVolumeLabel return=%ld\n", static_cast<long>(result));
    return call.returns(result);
}

// The result says whether the query worked, while the volume's own state comes back through
// status; the two must not be mixed up when reading the trace.
OSKO_BOOL OSKOAPI_GetVolumeInformation(OSKO_HANDLE volume, OSKO_ERROR* status, std::uint32_t* flags)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_BOOL OSKOAPI_GetVolumeInformation(OSKO_HANDLE, OSKO_ERROR *, uint32_t *)";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetVolumeInformation(%ld, %p, %p)\n", static_cast<long>(volume),
                      static_cast<void*>(status), static_cast<void*>(flags));
    const OSKO_BOOL result = g_VolumeHandle.getVolumeInformation(volume, status, flags);
    const long r = static_cast<long>(result);
    // The status is printed in hexadecimal, although error codes elsewhere are decimal: -3002
    // would show as 0xFFFFF446.
    if (status && flags) {
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetVolumeInformation return=%ld (0x%08X, 0x%08X)\n", r,
                          static_cast<unsigned>(*status), static_cast<unsigned>(*flags));
    } else if (status) {
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetVolumeInformation return=%ld (0x%08X, NULL)\n", r,
                          static_cast<unsigned>(*status));
    } else if (flags) {
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetVolumeInformation return=%ld (NULL, 0x%08X)\n", r,
                          static_cast<unsigned>(*flags));
    } else {
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetVolumeInformation return=%ld (NULL, NULL)\n", r);
    }
    return call.returns(result);
}

// The security and template pointers are traced by address and handed on; nothing here reads what
// they point to.
OSKO_HANDLE OSKOAPI_CreateFile(OSKO_HANDLE volume, const wchar_t* path, std::uint32_t access, std::uint32_t share,
                               void* security, std::uint32_t disposition, std::uint32_t flags, void* templateFile)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] =
        "OSKO_HANDLE OSKOAPI_CreateFile(OSKO_HANDLE, const wchar_t *, uint32_t, uint32_t, void *, uint32_t, uint32_t, "
        "void *)";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_CreateFile(%ld, \"%ls\", 0x%08X, 0x%08X, %p, 0x%08X, 0x%08X, %p)\n",
                      static_cast<long>(volume), path ? path : L"", static_cast<unsigned>(access),
                      static_cast<unsigned>(share), security, static_cast<unsigned>(disposition),
                      static_cast<unsigned>(flags), templateFile);
    // Settled before the open because createFile takes it as an argument. closeHandle later hands
    // an open type back, which lets the close be worded without the access flags.
    const OSKOCOREAPI_LOG::OpenTypeForLog openType = apiOpenType(access, disposition);
    const OSKO_HANDLE result = g_VolumeHandle.createFile(volume, path, access, share, security, disposition, flags,
                                                         templateFile, openType);
    // An open for reading writes no operation line, whether it succeeds or fails; its outcome is
    // found in the return trace.
    if (apiReportedOpen(openType)) {
        const wchar_t* word = openType.type == OSKOCOREAPI_LOG::OpenTypeForLog::OPEN_CREATING ? L"Creating" : L"Opening";
        // Built after the open because it includes the new handle. After a failure the handle
        // piece is still written, from the value -1.
        const std::wstring pieces = apiJoin(apiFilePiece(L"File", path), apiHandlePiece(result));
        // A handle and not an OSKO_BOOL: failure is -1, so a plain truth test would take a failed
        // open for a success.
        if (result != -1) {
            apiWriteDone(OSKOLogger::LOG_LEVEL_USEROP_FINISHED, std::wstring(word) + L" the file started. " + pieces);
        } else {
            const std::wstring done = std::wstring(word) + L" the file failed. " + pieces;
            // The two failures go to different places: a failed creation is a user operation line,
            // while a failed opening is a library error line with file, function and line number.
            // Their wording is otherwise alike.
            if (openType.type == OSKOCOREAPI_LOG::OpenTypeForLog::OPEN_CREATING)
                apiWriteFailure(apiUserLine(OSKOLogger::LOG_LEVEL_USEROP_FAILED), done);
            else
                apiWriteFailure(OSKOAPI_ERROR_LINE(identity), done);
        }
    }
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_CreateFile return=%ld\n", static_cast<long>(result));
    return call.returns(result);
}

// The caller gives a bare handle, so what was opened, and whether writing was cut short, has to
// come back from closeHandle.
OSKO_BOOL OSKOAPI_CloseHandle(OSKO_HANDLE file)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_BOOL OSKOAPI_CloseHandle(OSKO_HANDLE)";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_CloseHandle(%ld)\n", static_cast<long>(file));
    // The starting value means no report: if closeHandle does not set the type, for instance
    // because it found no file, no operation line follows.
    OSKOCOREAPI_LOG::OpenTypeForLog openType{OSKOCOREAPI_LOG::OpenTypeForLog::OPEN_NONE};
    OSKO_TRUNCATE_STATUS truncate = OSKO_TRUNCATE_NONE;
    // Sets openType and truncate besides its result, so neither may be tested before this call.
    const OSKO_BOOL result = g_VolumeHandle.closeHandle(file, openType, truncate);
    if (apiReportedOpen(openType)) {
        const std::wstring handle = apiHandlePiece(file);
        // Three outcomes are told apart. A close can succeed although the writing was cut short,
        // so success alone does not earn the finished line. When the close fails, the truncation
        // status is not looked at.
        if (result && truncate == OSKO_TRUNCATE_NONE) {
            apiWriteDone(OSKOLogger::LOG_LEVEL_USEROP_FINISHED, L"Closing the file finished. " + handle);
        } else if (result) {
            // Written without apiWriteFailure because the close itself succeeded and there is no
            // error code to explain. A duration stop on handle 5 reads "Reason: Duration Full
            // Handle: 0x00000005".
            OSKOLogger::WriteLog(1, OSKOLogger::LOG_LEVEL_USEROP_STOPPED, 1, nullptr, nullptr, 0,
                                 L"Stopped halfway through writing the file. Reason: %hs %ls",
                                 apiTruncateReason(truncate), handle.c_str());
        } else {
            apiWriteFailure(apiUserLine(OSKOLogger::LOG_LEVEL_USEROP_FAILED), L"Closing the file failed. " + handle);
        }
    }
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_CloseHandle return=%ld\n", static_cast<long>(result));
    return call.returns(result);
}

// Success is left to the traces, so a long run of reads adds no operation lines; the data itself
// is not logged, only its address and length.
OSKO_BOOL OSKOAPI_ReadFile(OSKO_HANDLE file, void* buffer, std::uint32_t length, std::uint32_t* read)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_BOOL OSKOAPI_ReadFile(OSKO_HANDLE, void *, uint32_t, uint32_t *)";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_ReadFile(%ld, %p, %lu, %p)\n", static_cast<long>(file), buffer,
                      static_cast<unsigned long>(length), static_cast<void*>(read));
    // Filled by readFile, because the caller supplies a handle and the failure line wants a file
    // name.
    std::wstring path;
    const OSKO_BOOL result = g_VolumeHandle.readFile(file, buffer, length, read, path);
    // If readFile leaves the path empty, the line shows the root path alone, and the handle piece
    // still identifies the file.
    if (!result) {
        apiWriteFailure(apiUserLine(OSKOLogger::LOG_LEVEL_USEROP_FAILED),
                        L"Reading the file failed. " + apiJoin(apiFilePiece(L"File", path.c_str()), apiHandlePiece(file)));
    }
    // The count is printed only when the caller asked for it. The branches carry no braces, so
    // OSKOAPI_LOG_TRACE has to remain a single statement, or the else would no longer attach.
    if (read)
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_ReadFile return=%ld (%lu)\n", static_cast<long>(result),
                          static_cast<unsigned long>(*read));
    else
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_ReadFile return=%ld (NULL)\n", static_cast<long>(result));
    return call.returns(result);
}

// Mirrors the read: success gives trace lines alone, and the data is logged by address and not by
// content.
OSKO_BOOL OSKOAPI_WriteFile(OSKO_HANDLE file, const void* data, std::uint32_t length, std::uint32_t* written)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_BOOL OSKOAPI_WriteFile(OSKO_HANDLE, const void *, uint32_t, uint32_t *)";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_WriteFile(%ld, %p, %lu, %p)\n", static_cast<long>(file), data,
                      static_cast<unsigned long>(length), static_cast<void*>(written));
    const OSKO_BOOL result = g_VolumeHandle.writeFile(file, data, length, written);
    // Names the file by its handle only, since writeFile gives back no path as readFile does. To
    // find the name, look for the line that reported the opening of the same handle.
    if (!result)
        apiWriteFailure(apiUserLine(OSKOLogger::LOG_LEVEL_USEROP_FAILED), L"Writing the file failed. " + apiHandlePiece(file));
    if (written)
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_WriteFile return=%ld (%lu)\n", static_cast<long>(result),
                          static_cast<unsigned long>(*written));
    else
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_WriteFile return=%ld (NULL)\n", static_cast<long>(result));
    return call.returns(result);
}

// The offset is signed, so a move backwards can be expressed; whence is traced in hexadecimal
// beside it, as the offset alone does not say where it counts from.
OSKO_BOOL OSKOAPI_SetFilePointer(OSKO_HANDLE file, std::int64_t offset, std::int64_t* newPosition,
                                 OSKOCORE::OSKO_Whence whence)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_BOOL OSKOAPI_SetFilePointer(OSKO_HANDLE, int64_t, int64_t *, OSKO_Whence)";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_SetFilePointer(%ld, %lld, %p, 0x%08X)\n", static_cast<long>(file),
                      static_cast<long long>(offset), static_cast<void*>(newPosition), static_cast<unsigned>(whence));
    const OSKO_BOOL result = g_VolumeHandle.setFilePointer(file, offset, newPosition, whence);
    // The position is optional. It is read after the operation, so the line shows what
    // setFilePointer stored there.
    if (newPosition)
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_SetFilePointer return=%ld (%lld)\n", static_cast<long>(result),
                          static_cast<long long>(*newPosition));
    else
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_SetFilePointer return=%ld (NULL)\n", static_cast<long>(result));
    return call.returns(result);
}

// The size comes back through the pointer and the result only tells success, so a size of 0 is not
// a failure.
OSKO_BOOL OSKOAPI_GetFileSize(OSKO_HANDLE file, std::int64_t* size)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_BOOL OSKOAPI_GetFileSize(OSKO_HANDLE, int64_t *)";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetFileSize(%ld, %p)\n", static_cast<long>(file), static_cast<void*>(size));
    const OSKO_BOOL result = g_VolumeHandle.getFileSize(file, size);
    // Without a pointer the line says NULL in place of the number, which keeps it distinct from a
    // size of 0.
    if (size)
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetFileSize return=%ld (%lld)\n", static_cast<long>(result),
                          static_cast<long long>(*size));
    else
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetFileSize return=%ld (NULL)\n", static_cast<long>(result));
    return call.returns(result);
}

OSKO_BOOL OSKOAPI_SetFileSize(OSKO_HANDLE file, std::int64_t size)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_BOOL OSKOAPI_SetFileSize(OSKO_HANDLE, int64_t)";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_SetFileSize(%ld, %lld)\n", static_cast<long>(file), static_cast<long long>(size));
    // The size is forwarded as given, with no range check at this level; the return line holds the
    // result alone, so the requested size is found in the entry line.
    const OSKO_BOOL result = g_VolumeHandle.setFileSize(file, size);
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_SetFileSize return=%ld\n", static_cast<long>(result));
    return call.returns(result);
}

// The kind is returned through the pointer, apart from the result that tells whether the query
// succeeded.
OSKO_BOOL OSKOAPI_GetFileType(OSKO_HANDLE file, OSKO_FileType* type)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_BOOL OSKOAPI_GetFileType(OSKO_HANDLE, OSKO_FileType *)";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetFileType(%ld, %p)\n", static_cast<long>(file), static_cast<void*>(type));
    const OSKO_BOOL result = g_VolumeHandle.getFileType(file, type);
    // The kind is logged as its plain number, so reading the trace takes the values of
    // OSKO_FileType at hand.
    if (type)
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetFileType return=%ld (%lu)\n", static_cast<long>(result),
                          static_cast<unsigned long>(*type));
    else
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetFileType return=%ld (NULL)\n", static_cast<long>(result));
    return call.returns(result);
}

// Works on an open file's handle and not on a path; the buffer, length and required size follow
// the pattern of the volume label query.
OSKO_BOOL OSKOAPI_GetClipId(OSKO_HANDLE file, wchar_t* buffer, std::uint32_t length, std::uint32_t* required)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_BOOL OSKOAPI_GetClipId(OSKO_HANDLE, wchar_t *, uint32_t, uint32_t *)";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetClipId(%ld, %p, %lu, %p)\n", static_cast<long>(file),
                      static_cast<void*>(buffer), static_cast<unsigned long>(length), static_cast<void*>(required));
    const OSKO_BOOL result = g_VolumeHandle.getClipId(file, buffer, length, required);
    // A null buffer is shown as empty text, never read.
    const wchar_t* shown = buffer ? buffer : L"";
    // Zero goes with the empty text for a null buffer. Substituting both leaves two formats
    // instead of the four that the label query needs, at the price that a null buffer and an empty
    // identifier look alike in the log.
    const int precision = buffer ? volumeAPIPrecision(length) : 0;
    if (required)
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetClipId retrun=%ld (\"%.*ls\", %lu)\n", static_cast<long>(result),
                          precision, shown, static_cast<unsigned long>(*required));
    else
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetClipId retrun=%ld (\"%.*ls\", NULL)\n", static_cast<long>(result),
                          precision, shown);
    return call.returns(result);
}

// Takes no position, so the entry line shows only the handle; a failure appears in the return
// trace and not as an operation line.
OSKO_BOOL OSKOAPI_SetEndOfFile(OSKO_HANDLE file)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_BOOL OSKOAPI_SetEndOfFile(OSKO_HANDLE)";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_SetEndOfFile(%ld)\n", static_cast<long>(file));
    const OSKO_BOOL result = g_VolumeHandle.setEndOfFile(file);
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_SetEndOfFile return=%ld\n", static_cast<long>(result));
    return call.returns(result);
}

// The three times follow one another as creation, access and write. They share one type, so the
// compiler would not notice a swap, and the order must be the same here, in the trace and in the
// forwarded call.
OSKO_BOOL OSKOAPI_SetFileTime(OSKO_HANDLE file, std::int64_t creation, std::int64_t access, std::int64_t write)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_BOOL OSKOAPI_SetFileTime(OSKO_HANDLE, int64_t, int64_t, int64_t)";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_SetFileTime(%ld, %lld, %lld, %lld)\n", static_cast<long>(file),
                      static_cast<long long>(creation), static_cast<long long>(access), static_cast<long long>(write));
    const OSKO_BOOL result = g_VolumeHandle.setFileTime(file, creation, access, write);
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_SetFileTime return=%ld\n", static_cast<long>(result));
    return call.returns(result);
}

// Unlike OSKOAPI_DeleteFile it writes no operation line, so a deletion made this way is visible
// only in the traces.
OSKO_BOOL OSKOAPI_DeleteFileWithHandle(OSKO_HANDLE file)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_BOOL OSKOAPI_DeleteFileWithHandle(OSKO_HANDLE)";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_DeleteFileWithHandle(%ld)\n", static_cast<long>(file));
    const OSKO_BOOL result = g_VolumeHandle.deleteFileWithHandle(file);
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_DeleteFileWithHandle return=%ld\n", static_cast<long>(result));
    return call.returns(result);
}

// Two answers come back: the result tells whether the query worked, and readable holds the answer
// itself. A caller has to look at both.
OSKO_BOOL OSKOAPI_IsHandleReadable(OSKO_HANDLE file, OSKO_BOOL* readable)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_BOOL OSKOAPI_IsHandleReadable(OSKO_HANDLE, OSKO_BOOL *)";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_IsHandleReadable(%ld, %p)\n", static_cast<long>(file),
                      static_cast<void*>(readable));
    const OSKO_BOOL result = g_VolumeHandle.isReadableHandle(file, readable);
    // The return line repeats the handle and puts the answer in the argument list, before the
    // result, unlike the other return lines.
    if (readable)
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_IsHandleReadable(%ld, %d) return=%ld\n", static_cast<long>(file),
                          static_cast<int>(*readable), static_cast<long>(result));
    else
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_IsHandleReadable(%ld, NULL) return=%ld\n", static_cast<long>(file),
                          static_cast<long>(result));
    return call.returns(result);
}

// Starts a search whose handle goes to OSKOAPI_FindNextFile for further entries and to
// OSKOAPI_FindClose at the end; the first match is already delivered through data.
OSKO_HANDLE OSKOAPI_FindFirstFile(OSKO_HANDLE volume, const wchar_t* pattern, OSKO_FindData* data)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_HANDLE OSKOAPI_FindFirstFile(OSKO_HANDLE, const wchar_t *, OSKO_FindData *)";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_FindFirstFile(%ld, \"%ls\", %p)\n", static_cast<long>(volume),
                      pattern ? pattern : L"", static_cast<void*>(data));
    const OSKO_HANDLE result = g_VolumeHandle.findFirstFile(volume, pattern, data);
    // The formats are passed in because they contain the function's name. Their conversions must
    // match the argument list in apiTraceFind one for one, since nothing checks them where they
    // are used. Milliseconds are padded to three digits, so 7 prints as 007.
    apiTraceFind(identity,
                 L"OSKOAPI_FindFirstFile return=%ld (\"%.*ls\", 0x%08X, (%hd,%hd/%hd/%hd %hd:%hd:%hd.%03hd), "
                 L"(%hd,%hd/%hd/%hd %hd:%hd:%hd.%03hd), (%hd,%hd/%hd/%hd %hd:%hd:%hd.%03hd), %lld)\n",
                 L"OSKOAPI_FindFirstFile return=%ld (NULL)\n", result, data);
    return call.returns(result);
}

// Reuses the caller's structure for the next entry, so anything to be kept from the previous one
// has to be copied before this call.
OSKO_BOOL OSKOAPI_FindNextFile(OSKO_HANDLE find, OSKO_FindData* data)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_BOOL OSKOAPI_FindNextFile(OSKO_HANDLE, OSKO_FindData *)";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_FindNextFile(%ld, %p)\n", static_cast<long>(find), static_cast<void*>(data));
    const OSKO_BOOL result = g_VolumeHandle.findNextFile(find, data);
    // The same layout as in the first search apart from the name, so entries of both can be
    // compared line by line. Change both formats together.
    apiTraceFind(identity,
                 L"OSKOAPI_FindNextFile return=%ld (\"%.*ls\", 0x%08X, (%hd,%hd/%hd/%hd %hd:%hd:%hd.%03hd), "
                 L"(%hd,%hd/%hd/%hd %hd:%hd:%hd.%03hd), (%hd,%hd/%hd/%hd %hd:%hd:%hd.%03hd), %lld)\n",
                 L"OSKOAPI_FindNextFile return=%ld (NULL)\n", result, data);
    return call.returns(result);
}

// Takes the handle from OSKOAPI_FindFirstFile; file handles have their own close function, which
// also reports on the writing.
OSKO_BOOL OSKOAPI_FindClose(OSKO_HANDLE find)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_BOOL OSKOAPI_FindClose(OSKO_HANDLE)";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_FindClose(%ld)\n", static_cast<long>(find));
    const OSKO_BOOL result = g_VolumeHandle.findClose(find);
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_FindClose return=%ld\n", static_cast<long>(result));
    return call.returns(result);
}

// Addresses the file by volume and path, so it needs no open handle.
OSKO_BOOL OSKOAPI_GetFileAttributes(OSKO_HANDLE volume, const wchar_t* path, OSKO_FileAttributes* attributes)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_BOOL OSKOAPI_GetFileAttributes(OSKO_HANDLE, const wchar_t *, OSKO_FileAttributes *)";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetFileAttributes(%ld, \"%ls\", %p)\n", static_cast<long>(volume),
                      path ? path : L"", static_cast<void*>(attributes));
    const OSKO_BOOL result = g_VolumeHandle.getFileAttributes(volume, path, attributes);
    // Attributes are printed in hexadecimal, the form in which the entry line of
    // OSKOAPI_SetFileAttributes and the search results show them too, so values can be compared
    // directly.
    if (attributes)
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetFileAttributes return=%ld (0x%08X)\n", static_cast<long>(result),
                          static_cast<unsigned>(*attributes));
    else
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetFileAttributes return=%ld (NULL)\n", static_cast<long>(result));
    return call.returns(result);
}

// Takes the attributes by value, so there is no null case to tell apart in the trace.
OSKO_BOOL OSKOAPI_SetFileAttributes(OSKO_HANDLE volume, const wchar_t* path, OSKO_FileAttributes attributes)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_BOOL OSKOAPI_SetFileAttributes(OSKO_HANDLE, const wchar_t *, OSKO_FileAttributes)";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_SetFileAttributes(%ld, \"%ls\", 0x%08X)\n", static_cast<long>(volume),
                      path ? path : L"", static_cast<unsigned>(attributes));
    const OSKO_BOOL result = g_VolumeHandle.setFileAttributes(volume, path, attributes);
    // Built once for both outcomes. The path is printed with the volume's root path in front,
    // whereas the trace shows it just as the caller wrote it.
    const std::wstring file = apiFilePiece(L"File", path);
    // Success is a user operation line, but failure goes out as a library error line with its
    // source position, unlike the failures of deleting and renaming. A filter on user operation
    // lines alone will not show it.
    if (result)
        apiWriteDone(OSKOLogger::LOG_LEVEL_USEROP_FINISHED, L"Changing the attribute of the file finished. " + file);
    else
        apiWriteFailure(OSKOAPI_ERROR_LINE(identity), L"Changing the attribute of the file failed. " + file);
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_SetFileAttributes return=%ld\n", static_cast<long>(result));
    return call.returns(result);
}

OSKO_BOOL OSKOAPI_DeleteFile(OSKO_HANDLE volume, const wchar_t* path)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_BOOL OSKOAPI_DeleteFile(OSKO_HANDLE, const wchar_t *)";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_DeleteFile(%ld, \"%ls\")\n", static_cast<long>(volume), path ? path : L"");
    const OSKO_BOOL result = g_VolumeHandle.deleteFile(volume, path);
    const std::wstring file = apiFilePiece(L"File", path);
    // Both outcomes are user operation lines naming the full path; a failure adds the error code
    // and, where the table has one, its reason.
    if (result)
        apiWriteDone(OSKOLogger::LOG_LEVEL_USEROP_FINISHED, L"Deleting the file finished. " + file);
    else
        apiWriteFailure(apiUserLine(OSKOLogger::LOG_LEVEL_USEROP_FAILED), L"Deleting the file failed. " + file);
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_DeleteFile return=%ld\n", static_cast<long>(result));
    return call.returns(result);
}

namespace {

// The operation lines of a rename.
void apiLogMove(OSKO_BOOL result, const wchar_t* from, const wchar_t* to)
{
    // Gives "Old file: " and "New file: " with an arrow between, both with the same root path in
    // front. A null name leaves the root path alone in its place.
    const std::wstring names = apiFilePiece(L"Old file", from) + L" -> " + apiFilePiece(L"New file", to);
    // Must run directly after the move, because the failure branch asks for the last error and is
    // given only the result.
    if (result)
        apiWriteDone(OSKOLogger::LOG_LEVEL_USEROP_FINISHED, L"Changing the filename finished. " + names);
    else
        apiWriteFailure(apiUserLine(OSKOLogger::LOG_LEVEL_USEROP_FAILED), L"Changing the filename failed. " + names);
}

} // namespace

OSKO_BOOL OSKOAPI_MoveFile(OSKO_HANDLE volume, const wchar_t* from, const wchar_t* to)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_BOOL OSKOAPI_MoveFile(OSKO_HANDLE, const wchar_t *, const wchar_t *)";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_MoveFile(%ld, \"%ls\", \"%ls\")\n", static_cast<long>(volume),
                      from ? from : L"", to ? to : L"");
    const OSKO_BOOL result = g_VolumeHandle.moveFile(volume, from, to);
    // Shared with OSKOAPI_MoveFileEx, so a rename reads the same in the operation lines whichever
    // function was called; the traces tell them apart.
    apiLogMove(result, from, to);
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_MoveFile return=%ld\n", static_cast<long>(result));
    return call.returns(result);
}

// Differs from OSKOAPI_MoveFile in the flags, which are handed on without being interpreted here.
OSKO_BOOL OSKOAPI_MoveFileEx(OSKO_HANDLE volume, const wchar_t* from, const wchar_t* to, std::uint32_t flags)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_BOOL OSKOAPI_MoveFileEx(OSKO_HANDLE, const wchar_t *, const wchar_t *, uint32_t)";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_MoveFileEx(%ld, \"%ls\", \"%ls\", 0x%08X)\n", static_cast<long>(volume),
                      from ? from : L"", to ? to : L"", static_cast<unsigned>(flags));
    const OSKO_BOOL result = g_VolumeHandle.moveFileEx(volume, from, to, flags);
    // The flags do not reach the operation lines; to learn them, look at the entry trace.
    apiLogMove(result, from, to);
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_MoveFileEx return=%ld\n", static_cast<long>(result));
    return call.returns(result);
}

// Directories get no operation lines, whether created or removed, so a failure is visible as the
// result in the return trace. The security pointer is logged by address and passed on unread.
OSKO_BOOL OSKOAPI_CreateDirectory(OSKO_HANDLE volume, const wchar_t* path, void* security)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_BOOL OSKOAPI_CreateDirectory(OSKO_HANDLE, const wchar_t *, void *)";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_CreateDirectory(%ld, \"%ls\", %p)\n", static_cast<long>(volume),
                      path ? path : L"", security);
    const OSKO_BOOL result = g_VolumeHandle.createDirectory(volume, path, security);
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_CreateDirectory return=%ld\n", static_cast<long>(result));
    return call.returns(result);
}

// The path is traced as the caller wrote it, without the root path that the operation lines of
// files put in front.
OSKO_BOOL OSKOAPI_RemoveDirectory(OSKO_HANDLE volume, const wchar_t* path)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_BOOL OSKOAPI_RemoveDirectory(OSKO_HANDLE, const wchar_t *)";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_RemoveDirectory(%ld, \"%ls\")\n", static_cast<long>(volume), path ? path : L"");
    const OSKO_BOOL result = g_VolumeHandle.removeDirectory(volume, path);
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_RemoveDirectory return=%ld\n", static_cast<long>(result));
    return call.returns(result);
}

// The request tells which bytes are wanted by offset and length; the answer carries the length
// delivered, a flag for the last part, and a data pointer.
OSKO_BOOL OSKOAPI_GetNRTdata(OSKO_HANDLE volume, const OSKO_REQ_GET_NRT_DATA* request, OSKO_ANS_GET_NRT_DATA* answer)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] =
        "OSKO_BOOL OSKOAPI_GetNRTdata(OSKO_HANDLE, const OSKO_REQ_GET_NRT_DATA *, OSKO_ANS_GET_NRT_DATA *)";
    // The request is taken apart in the entry line because it is input and complete by now; the
    // answer is shown by address, as its fields are filled in later.
    if (request)
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetNRTdata(%ld, (%llu, %lu), %p)\n", static_cast<long>(volume),
                          static_cast<unsigned long long>(request->byteoffset),
                          static_cast<unsigned long>(request->bytelen), static_cast<void*>(answer));
    else
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetNRTdata(%ld, NULL, %p)\n", static_cast<long>(volume),
                          static_cast<void*>(answer));
    const OSKO_BOOL result = g_VolumeHandle.getNRTdata(volume, request, answer);
    // Prints the address of the data and not its bytes. With no answer structure the line carries
    // the result alone, without the word NULL that other functions write.
    if (answer)
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetNRTdata return=%ld (%lu, %u, %p)\n", static_cast<long>(result),
                          static_cast<unsigned long>(answer->databytelen), static_cast<unsigned>(answer->islast),
                          static_cast<void*>(answer->data));
    else
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetNRTdata return=%ld\n", static_cast<long>(result));
    return call.returns(result);
}

// Built like OSKOAPI_GetNRTdata, but the request counts file entries and not bytes: the first
// entry wanted and how many.
OSKO_BOOL OSKOAPI_GetNRTinfo(OSKO_HANDLE volume, const OSKO_REQ_GET_NRT_INFO* request, OSKO_ANS_GET_NRT_INFO* answer)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] =
        "OSKO_BOOL OSKOAPI_GetNRTinfo(OSKO_HANDLE, const OSKO_REQ_GET_NRT_INFO *, OSKO_ANS_GET_NRT_INFO *)";
    if (request)
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetNRTinfo(%ld, (%lu, %lu), %p)\n", static_cast<long>(volume),
                          static_cast<unsigned long>(request->startfileinfo),
                          static_cast<unsigned long>(request->numofreqfileinfo), static_cast<void*>(answer));
    else
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetNRTinfo(%ld, NULL, %p)\n", static_cast<long>(volume),
                          static_cast<void*>(answer));
    const OSKO_BOOL result = g_VolumeHandle.getNRTinfo(volume, request, answer);
    // The number of entries delivered can be compared with the number requested in the entry line;
    // the entries themselves are not printed.
    if (answer)
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetNRTinfo return=%ld (%lu, %u, %p)\n", static_cast<long>(result),
                          static_cast<unsigned long>(answer->numoffileinfo), static_cast<unsigned>(answer->islast),
                          static_cast<void*>(answer->fileinfos));
    else
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetNRTinfo return=%ld\n", static_cast<long>(result));
    return call.returns(result);
}

// Itself a traced library call, so asking for the error adds two lines to the log after those of
// the operation that failed.
OSKO_ERROR OSKOAPI_GetLastError()
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_ERROR OSKOAPI_GetLastError()";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetLastError(void)\n");
    // Static, so it needs no volume handle. The failure lines read the code from the same place,
    // so this value and the logged one agree as long as nothing has set it in between.
    const OSKO_ERROR result = VolumeHandle::getLastError();
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetLastError return=%ld\n", static_cast<long>(result));
    return call.returns(result);
}

// The return value is the error code itself and not a success flag; the message text comes back
// through the buffer.
OSKO_ERROR OSKOAPI_GetLastErrorWithMessage(wchar_t* buffer, std::uint32_t length, std::uint32_t* required)
{
    OSKOLogger::LibraryCall call;
    static const char identity[] = "OSKO_ERROR OSKOAPI_GetLastErrorWithMessage(wchar_t *, uint32_t, uint32_t *)";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetLastErrorWithMessage(%p %lu %p)\n", static_cast<void*>(buffer),
                      static_cast<unsigned long>(length), static_cast<void*>(required));
    // Length and required go along with the buffer as in the label query, so the buffer's capacity
    // is known to the operation.
    const OSKO_ERROR result = VolumeHandle::getLastErrorWithMessage(buffer, length, required);
    const long code = static_cast<long>(result);
    // The same four cases as for the volume label: the text is bounded by the caller's length, and
    // a null pointer is written as NULL. Code and message stand together in one line, the code in
    // decimal.
    if (buffer && required) {
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetLastErrorWithMessage return=%ld (\"%.*ls\", %lu)\n", code,
                          volumeAPIPrecision(length), buffer, static_cast<unsigned long>(*required));
    } else if (buffer) {
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetLastErrorWithMessage return=%ld (\"%.*ls\", NULL)\n", code,
                          volumeAPIPrecision(length), buffer);
    } else if (required) {
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetLastErrorWithMessage return=%ld (NULL, %lu)\n", code,
                          static_cast<unsigned long>(*required));
    } else {
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetLastErrorWithMessage return=%ld (NULL, NULL)\n", code);
    }
    return call.returns(result);
}

void OSKOAPI_SetLastError(OSKO_ERROR code)
{
    OSKOLogger::LibraryCall call;
    // The signature is given in place, as this is the only trace line here; with no result to
    // show, there is no return line.
    OSKOAPI_LOG_TRACE("void OSKOAPI_SetLastError(OSKO_ERROR)", L"OSKOAPI_SetLastError(%ld)\n", static_cast<long>(code));
    // Sets the code that OSKOAPI_GetLastError and the failure lines read, so a value set by the
    // host stays visible until something else sets the error.
    VolumeHandle::setLastErrorWithMessage(code);
    call.returns();
}

void OSKOAPI_SetDebugMode(int)
{
    OSKOLogger::LibraryCall call;

    call.returns();
}

// Does no work for any notice and answers true; on Windows a false answer when the process
// attaches would make the library fail to load.
bool DllMain(void*, unsigned long, void*)
{
    return true;
}
