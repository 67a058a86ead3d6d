// The way the writer reads existing files of a volume, given to it when the writer volume is made.
#pragma once

#include <cstdint>

typedef std::int64_t OSKO_HANDLE;
typedef std::int64_t OSKO_BOOL;

namespace OSKOWriter {

// Four operations in this slot order; no virtual destructor (the writer never owns one).
class OSKOCacheReader {
public:
    // -1 when the file cannot be opened.
    virtual OSKO_HANDLE oskoCreateFile(const wchar_t* path) = 0;
    virtual OSKO_BOOL oskoCloseHandle(OSKO_HANDLE handle) = 0;
    virtual OSKO_BOOL oskoReadFile(OSKO_HANDLE handle, void* buffer, std::uint32_t length, std::uint32_t* read) = 0;
    virtual OSKO_BOOL oskoGetFileSize(OSKO_HANDLE handle, std::int64_t* size) = 0;

protected:
    ~OSKOCacheReader() = default;
};

} // namespace OSKOWriter
