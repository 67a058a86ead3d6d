// Calls into the read-only view that pass values back through pointers, each traced with a debug
// line before and after: the line after shows the value passed back, or NULL for a null pointer.
#pragma once

#include <cstdint>

#include <OSKOCOREAPI/OSKOReaderAPI.h>

namespace ReaderCalls {

// OSKO_ReadFile; "OSKO_ReadFile return=%ld (%lu)" with the count read.
OSKO_BOOL readFile(OSKO_HANDLE handle, void* buffer, std::uint32_t length, std::uint32_t* read);
// OSKO_GetVolumeLabel; "OSKO_GetVolumeLabel return=%ld (\"%.*ls\", %lu)" with the label and the
// length required.
OSKO_BOOL getVolumeLabel(OSKO_HANDLE volume, wchar_t* buffer, std::uint32_t length, std::uint32_t* required);
// OSKO_GetClipId; "OSKO_GetClipId retrun=%ld (\"%.*ls\", %lu)" with the id and the length required.
OSKO_BOOL getClipId(OSKO_HANDLE file, wchar_t* buffer, std::uint32_t length, std::uint32_t* required);

} // namespace ReaderCalls
