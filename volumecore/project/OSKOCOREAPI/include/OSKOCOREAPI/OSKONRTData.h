// The records of the non-real-time file transfer: a block of the stream of a volume's
// non-real-time files, and a slice of the table that says where each file lies in it.
#pragma once

#include <cstdint>

// A block request: offset 0 (re)builds the stream first.
typedef struct _OSKO_REQ_GET_NRT_DATA_T {
    std::uint64_t byteoffset; // offset of the block in the stream
    std::uint32_t bytelen;    // length wanted; not 0
} OSKO_REQ_GET_NRT_DATA_T;

typedef struct _OSKO_ANS_GET_NRT_DATA_T {
    std::uint32_t databytelen; // bytes delivered: bytelen, or what is left up to the stream's end
    std::uint8_t islast;       // 1 when the block reaches the stream's end
    unsigned char* data;       // the caller's buffer of bytelen bytes; cleared before it is filled
} OSKO_ANS_GET_NRT_DATA_T;

typedef struct _OSKO_REQ_GET_NRT_INFO_T {
    std::uint32_t startfileinfo;    // first entry wanted; below the number of files
    std::uint32_t numofreqfileinfo; // entries wanted; not 0
} OSKO_REQ_GET_NRT_INFO_T;

// One file of the stream.
typedef struct _OSKO_NRT_FILE_INFO_T {
    wchar_t filename[256];    // volume-relative path, at most 255 characters, NUL-terminated
    std::uint64_t byteoffset; // where the file starts in the stream (a multiple of 2048)
    std::uint32_t bytelen;    // the file's length
} OSKO_NRT_FILE_INFO_T;

typedef struct _OSKO_ANS_GET_NRT_INFO_T {
    std::uint32_t numoffileinfo;     // entries delivered, at most numofreqfileinfo
    std::uint8_t islast;             // 1 when the last file is among them
    OSKO_NRT_FILE_INFO_T* fileinfos; // the caller's array of numofreqfileinfo entries, each cleared first
} OSKO_ANS_GET_NRT_INFO_T;
