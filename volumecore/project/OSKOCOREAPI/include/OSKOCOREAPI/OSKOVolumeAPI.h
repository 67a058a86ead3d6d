// OSKOAPI_*: the exported C interface of the volume API, a Win32-style file interface over one
// mounted clip volume. Strings are NUL-terminated wide strings.
//
// The last error is one code and message per process (not per thread): it is set by every failing
// call and by OSKOAPI_SetLastError, and survives every call that succeeds. Codes and messages are
// those of VolumeHandle's message table; a failing system call on a file below the user-data or
// general folder is reported through errno instead, with the last error 0.
#pragma once

#include <cstdint>

#include <OSKOCOREAPI/OSKOReaderAPI.h>

extern "C" {

// Never fails.
OSKO_API OSKO_ERROR OSKOAPI_GetLastError();
// Returns the last error. When buffer is not null and length is not 0, copies at most length - 1
// characters of the message and fills the rest of the buffer's length characters with NULs; when
// required is not null it receives the message length + 1, also when the copy was cut.
OSKO_API OSKO_ERROR OSKOAPI_GetLastErrorWithMessage(wchar_t* buffer, std::uint32_t length, std::uint32_t* required);
// Stores code with its table message, "not defined error" for a code the table lacks.
OSKO_API void OSKOAPI_SetLastError(OSKO_ERROR code);

} // extern "C"
