/*
 * Serves a C-style reader from a std::istream and the C runtime, and implements the shared handle
 * base that releases what the reader hands out. The stream callbacks get the stream as the opaque
 * file argument and keep no state besides its position and error flags, so two readers working on
 * one stream would move each other's position. The table holds plain function pointers and needs
 * no user data. A handle is filled by initialise, which takes ownership through reset before it
 * judges the return code.
 */
#include "QB4Access.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <limits>

#include <util/assertion.h>

namespace movapi {

int streamReadCallback(void* file, void* buffer, std::uint64_t count, std::uint64_t* got)
{
    auto* stream = static_cast<std::istream*>(file);
    if (stream == nullptr || buffer == nullptr || got == nullptr)
        return QB4_ERR_ARG;
    // An earlier read that hit the end leaves the fail bit set, and with it set the next read
    // would extract nothing.
    stream->clear();
    // A count beyond the stream's size type is refused here rather than thrown through the reader.
    if (count > static_cast<std::uint64_t>(std::numeric_limits<std::streamsize>::max()))
        return QB4_ERR_ARG;
    stream->read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
    *got = static_cast<std::uint64_t>(stream->gcount());
    // A short read at end of file sets both the eof and the fail bit and still counts as success;
    // the caller sees it in the byte count. With 10 bytes asked for and 4 left, the result is
    // QB4_OK with 4 in `got`.
    if (!stream->fail() || stream->eof())
        return QB4_OK;
    return QB4_ERR_IO;
}

int streamSeekCallback(void* file, std::uint64_t offset, int origin)
{
    auto* stream = static_cast<std::istream*>(file);
    if (stream == nullptr)
        return QB4_ERR_ARG;
    stream->clear();
    // The unsigned offset is reinterpreted as signed, so a backward move arrives as a wrapped
    // value: 0xFFFFFFFFFFFFFFF8 becomes -8.
    const auto distance = static_cast<std::streamoff>(offset);
    switch (origin) {
    case 0:
        stream->seekg(distance, std::ios_base::beg);
        break;
    case 1:
        stream->seekg(distance, std::ios_base::cur);
        break;
    case 2:
        stream->seekg(distance, std::ios_base::end);
        break;
    default:
        break;
    }
    return stream->rdstate() != std::ios_base::goodbit ? QB4_ERR_IO : QB4_OK;
}

int streamTellCallback(void* file, std::uint64_t* position)
{
    auto* stream = static_cast<std::istream*>(file);
    if (stream == nullptr || position == nullptr)
        return QB4_ERR_ARG;
    stream->clear();
    *position = static_cast<std::uint64_t>(static_cast<std::streamoff>(stream->tellg()));
    return QB4_OK;
}

int streamSizeCallback(void* file, std::uint64_t* size)
{
    auto* stream = static_cast<std::istream*>(file);
    if (stream == nullptr || size == nullptr)
        return QB4_ERR_ARG;
    stream->clear();
    // The size is the offset of the stream's end, so the position is saved first and restored
    // afterwards; the reader's next read carries on where it was.
    const std::streampos here = stream->tellg();
    stream->seekg(0, std::ios_base::end);
    *size = static_cast<std::uint64_t>(static_cast<std::streamoff>(stream->tellg()));
    stream->seekg(here);
    return stream->rdstate() != std::ios_base::goodbit ? QB4_ERR_IO : QB4_OK;
}

void* heapAllocCallback(void*, std::uint64_t size)
{
    return std::malloc(static_cast<std::size_t>(size));
}

void heapFreeCallback(void*, void* block)
{
    std::free(block);
}

int strncmpCallback(void*, const char* first, const char* second, std::uint64_t count)
{
    return std::strncmp(first, second, static_cast<std::size_t>(count));
}

char* strncpyCallback(void*, char* destination, std::uint64_t capacity, const char* source, std::uint64_t count)
{
    if (capacity < count)
        return nullptr;
    // strncpy pads with zeros up to `count` but writes no terminator when the source has `count`
    // or more characters.
    return std::strncpy(destination, source, static_cast<std::size_t>(count));
}

int memcmpCallback(void*, const void* first, const void* second, std::uint64_t count)
{
    return std::memcmp(first, second, static_cast<std::size_t>(count));
}

void* memcpyCallback(void*, void* destination, std::uint64_t capacity, const void* source, std::uint64_t count)
{
    if (capacity < count)
        return nullptr;
    return std::memcpy(destination, source, static_cast<std::size_t>(count));
}

void* memmoveCallback(void*, void* destination, std::uint64_t capacity, const void* source, std::uint64_t count)
{
    if (capacity < count)
        return nullptr;
    return std::memmove(destination, source, static_cast<std::size_t>(count));
}

void* memsetCallback(void*, void* destination, int value, std::uint64_t count)
{
    return std::memset(destination, value, static_cast<std::size_t>(count));
}

qb4_init streamCallbackTable()
{
    qb4_init table{};
    table.user_data = nullptr;
    table.read = &streamReadCallback;
    table.write = nullptr;
    table.seek = &streamSeekCallback;
    table.tell = &streamTellCallback;
    table.size = &streamSizeCallback;
    table.malloc = &heapAllocCallback;
    table.free = &heapFreeCallback;
    table.strncmp = &strncmpCallback;
    table.strncpy = &strncpyCallback;
    table.memcmp = &memcmpCallback;
    table.memcpy = &memcpyCallback;
    table.memmove = &memmoveCallback;
    table.memset = &memsetCallback;
    return table;
}

// The deleter copies release_, which works because release_ is declared before handle_ and so is
// initialised first. The empty handle also runs its deleter in the end, which is why the deleter
// tests for null.
QBHandle::QBHandle(QBReleaseFunction release) : release_(std::move(release)), handle_(nullptr, QBHandleDeleter{release_})
{
}

qb4_retcode QBHandle::initialise(const std::function<qb4_retcode(void**)>& init,
                                 std::initializer_list<qb4_retcode> accepted)
{
    void* raw = nullptr;
    const qb4_retcode code = init(&raw);
    // Ownership is taken before the code is checked, so a handle stored by a failing `init` is
    // still released when the check fails.
    reset(raw);
    const bool ok = std::find(accepted.begin(), accepted.end(), code) != accepted.end();
    util::assertion_check(ok, "initialise succeeded");
    return code;
}

void QBHandle::reset(void* raw)
{
    // The shared_ptr constructor releases `raw` through the deleter when it cannot allocate.
    handle_ = std::shared_ptr<void>(raw, QBHandleDeleter{release_});
}

} // namespace movapi
