// The clip reader's side of the ISO media reader: a callback table that reads a std::istream and
// allocates from the heap, and owning wrappers of the reader's handles that release each one once,
// child handles (meta box, sample description) keeping their reader alive.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

#include <qb4/qb4.h>

namespace movapi {

// Stream callbacks: the file handle is a std::istream*. Each clears the stream's error state
// first; a null stream or output gives 1.
int streamReadCallback(void* file, void* buffer, std::uint64_t count, std::uint64_t* got);
int streamSeekCallback(void* file, std::uint64_t offset, int origin);
int streamTellCallback(void* file, std::uint64_t* position);
int streamSizeCallback(void* file, std::uint64_t* size);

// Memory and string callbacks; the user data is ignored. The copies give null, copying nothing,
// when the destination holds fewer than `count` bytes.
void* heapAllocCallback(void* user, std::uint64_t size);
void heapFreeCallback(void* user, void* block);
int strncmpCallback(void* user, const char* first, const char* second, std::uint64_t count);
char* strncpyCallback(void* user, char* destination, std::uint64_t capacity, const char* source, std::uint64_t count);
int memcmpCallback(void* user, const void* first, const void* second, std::uint64_t count);
void* memcpyCallback(void* user, void* destination, std::uint64_t capacity, const void* source, std::uint64_t count);
void* memmoveCallback(void* user, void* destination, std::uint64_t capacity, const void* source, std::uint64_t count);
void* memsetCallback(void* user, void* destination, int value, std::uint64_t count);

// The table above, without a write callback.
qb4_init streamCallbackTable();

using QBReleaseFunction = std::function<qb4_retcode(void*)>;

// Releases a raw handle that is not null.
struct QBHandleDeleter {
    QBReleaseFunction release;
    void operator()(void* raw) const
    {
        if (raw != nullptr)
            release(raw);
    }
};

// Shared ownership of one raw handle; copies share it and the last one releases it.
class QBHandle {
public:
    explicit QBHandle(QBReleaseFunction release);

    // Runs `init` on a local raw handle (null at first), owns whatever it stored (releasing the
    // previous handle), then fails "initialise succeeded" unless the code is accepted. Returns the code.
    qb4_retcode initialise(const std::function<qb4_retcode(void**)>& init, std::initializer_list<qb4_retcode> accepted);

    void* get() const { return handle_.get(); }

protected:
    void reset(void* raw);

private:
    QBReleaseFunction release_;
    std::shared_ptr<void> handle_;
};

class QBHandle_qb4_com_t : public QBHandle {
public:
    QBHandle_qb4_com_t() : QBHandle(&qb4_com_fin) {}
};

class QBHandle_qb4_play_t : public QBHandle {
public:
    QBHandle_qb4_play_t() : QBHandle(&qb4_play_fin) {}
};

// A handle released through its reader, which it keeps alive.
template <typename Raw>
class QBChildHandle : public QBHandle {
public:
    using Release = qb4_retcode (*)(void* play, Raw* child);
    QBChildHandle(const QBHandle_qb4_play_t& parent, Release release)
        : QBHandle([play = parent.get(), release](void* raw) { return release(play, static_cast<Raw*>(raw)); }),
          parent_(parent)
    {
    }
    Raw* get() const { return static_cast<Raw*>(QBHandle::get()); }
    const QBHandle_qb4_play_t& parent() const { return parent_; }

private:
    QBHandle_qb4_play_t parent_;
};

class QBHandle_qb4_meta_t : public QBChildHandle<qb4_meta_hndl> {
public:
    explicit QBHandle_qb4_meta_t(const QBHandle_qb4_play_t& parent) : QBChildHandle(parent, &qb4_play_fin_meta) {}
};

class QBHandle_qb4_stsd_t : public QBChildHandle<qb4_stsd_hndl> {
public:
    explicit QBHandle_qb4_stsd_t(const QBHandle_qb4_play_t& parent) : QBChildHandle(parent, &qb4_play_fin_stsd) {}
};

} // namespace movapi
