// _OSKO_FIND_DATA: one result of a search or an attribute query of the read-only view.
#pragma once

#include <cstdint>

#include <OSKOCOREAPI/OSKOTimeStamp.h>

// Attribute bits; no other bit is ever set.
constexpr std::uint32_t OSKO_FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr std::uint32_t OSKO_FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
// A folder or file the view generates: virtual folders, clip files, generated XML files.
constexpr std::uint32_t OSKO_FILE_ATTRIBUTE_VIRTUAL = 0x40000000;

// Every time is UTC with zone offset 0; a time that cannot be broken down stays all zero.
typedef struct _OSKO_FIND_DATA {
    wchar_t FileName[64];           // always NUL-terminated: at most 63 characters
    std::uint32_t FileAttributes;   // OSKO_FILE_ATTRIBUTE_* bits
    _OSKO_TIMESTAMP CreationTime;
    _OSKO_TIMESTAMP LastAccessTime;
    _OSKO_TIMESTAMP LastWriteTime;
    std::uint64_t FileSize;         // bytes
} OSKO_FIND_DATA;

static_assert(sizeof(wchar_t) == 4, "file names are 32-bit wide characters");
static_assert(sizeof(_OSKO_TIMESTAMP) == 16, "eight 16-bit fields");
// 256 name + 4 attributes + 3 * 16 times = 308, padded to 312 for the 64-bit size.
static_assert(sizeof(_OSKO_FIND_DATA) == 320, "binary layout of the reader API's find record");
