// Buffered file reading: a buffer over a window of the file, refilled forward as it is read.
#include "qb4_bytes.h"

using namespace qb4;

namespace {

// Bytes already handed out from the buffer, so position + held is the file offset of the next
// byte: position 4096 and read at buffer + 10 give 4106.
uint64_t held(const qb4_fcache* c) { return static_cast<uint64_t>(c->read - c->buffer); }

// A read pointer at buffer + filled is valid: it means a drained buffer.
bool readPointerValid(const qb4_fcache* c) { return c->read >= c->buffer && c->read <= c->buffer + c->filled; }

// Empties the buffer at a file offset and moves the file there.
qb4_retcode restart(qb4_com_t* com, qb4_fcache* c, uint64_t offset)
{
    // Sets the state the rest relies on: position is the file offset of buffer[0], and the file
    // stands at position + filled.
    c->position = offset;
    c->filled = 0;
    c->read = c->buffer;
    return qb4_l_fseek(com, c->file, offset, 0);
}

// Joins bytes with the first as the highest: 01 02 gives 258. A short read is an I/O error, and
// *out is written on success alone.
template <typename Value, int Bytes>
qb4_retcode readBigEndian(qb4_com_t* com, qb4_fcache* cache, Value* out)
{
    if (!out)
        return QB4_ERR_INTERNAL;
    uint8_t b[Bytes];
    uint64_t got = 0;
    const qb4_retcode rc = qb4_l_com_fcache_read(com, cache, b, Bytes, &got);
    if (rc != QB4_OK)
        return rc;
    if (got != Bytes)
        return QB4_ERR_IO;
    Value v = 0;
    for (int i = 0; i < Bytes; ++i)
        v = static_cast<Value>((v << 8) | b[i]);
    *out = v;
    return QB4_OK;
}

} // namespace

extern "C" {

qb4_retcode qb4_l_com_fcache_malloc(qb4_com_t* com, uint32_t kind, uint64_t size, qb4_fcache_buf* out)
{
    if (!com || !out || size == 0)
        return QB4_ERR_ARG;
    auto* buffer = static_cast<uint8_t*>(qb4_l_com_malloc(com, kind, size));
    if (!buffer)
        return QB4_ERR_NOMEM;
    out->size = size;
    out->buffer = buffer;
    return QB4_OK;
}

qb4_retcode qb4_l_com_fcache_free(qb4_com_t* com, qb4_fcache_buf* buf)
{
    if (!com || !buf)
        return QB4_ERR_ARG;
    qb4_l_com_free(com, buf->buffer);
    buf->buffer = nullptr;
    buf->size = 0;
    return QB4_OK;
}

qb4_retcode qb4_l_com_fcache_init(qb4_com_t* com, void* file, uint64_t offset, uint8_t* buffer, uint64_t capacity,
                                  qb4_fcache* out)
{
    if (!com || !file || !buffer || !out)
        return QB4_ERR_ARG;
    if (capacity == 0)
        return QB4_ERR_NOMEM;
    // Built as a local so that *out stays untouched when the seek fails. The cache borrows the
    // buffer and has no call that frees it.
    qb4_fcache c{file, offset, capacity, 0, buffer, buffer};
    const qb4_retcode rc = restart(com, &c, offset);
    if (rc != QB4_OK)
        return rc;
    *out = c;
    return QB4_OK;
}

qb4_retcode qb4_l_com_fcache_seek(qb4_com_t* com, qb4_fcache* cache, int64_t offset, uint32_t origin)
{
    if (!com || !cache || origin > 1)
        return QB4_ERR_ARG;
    if (cache->capacity == 0)
        return QB4_ERR_NOMEM;
    if (!readPointerValid(cache))
        return QB4_ERR_INTERNAL;
    uint64_t target = 0;
    if (origin == 0) {
        if (offset < 0)
            return QB4_ERR_ARG;
        target = static_cast<uint64_t>(offset);
    } else {
        int overflow = 0;
        qb4_l_calc_offset(cache->position + held(cache), offset, &overflow, &target);
        if (overflow)
            return QB4_ERR_OVERFLOW;
    }
    // A relative target inside what the buffer holds only moves the read pointer; an absolute one,
    // or one elsewhere, starts the buffer again there and reads the file afresh.
    if (origin == 1 && target >= cache->position && target - cache->position <= cache->filled) {
        // A target at the very end is allowed: with position 1000 and filled 64, target 1064
        // leaves a drained buffer, and the next read refills it from where the file already
        // stands.
        cache->read = cache->buffer + (target - cache->position);
        return QB4_OK;
    }
    const uint64_t before = cache->position;
    // A failed seek leaves the cache empty at the start of its old window.
    const qb4_retcode rc = restart(com, cache, target);
    if (rc != QB4_OK)
        restart(com, cache, before);
    return rc;
}

qb4_retcode qb4_l_com_fcache_reset(qb4_com_t* com, qb4_fcache* cache)
{
    if (!com || !cache)
        return QB4_ERR_ARG;
    if (cache->capacity == 0)
        return QB4_ERR_KIND;
    // Buffered bytes are dropped, so the window is read afresh from the file.
    return restart(com, cache, cache->position);
}

qb4_retcode qb4_l_com_fcache_read(qb4_com_t* com, qb4_fcache* cache, void* dst, uint64_t count, uint64_t* got)
{
    if (!com || !cache || !dst || !got)
        return QB4_ERR_ARG;
    if (cache->capacity == 0)
        return QB4_ERR_NOMEM;
    if (!readPointerValid(cache))
        return QB4_ERR_INTERNAL;
    if (count == 0) {
        *got = 0;
        return QB4_OK;
    }
    // Works on a copy; a failure leaves the cache empty at its buffer's start, where the next read begins.
    qb4_fcache c = *cache;
    auto* out = static_cast<uint8_t*>(dst);
    uint64_t copied = 0;
    qb4_retcode rc = QB4_OK;
    while (copied < count) {
        // With 4 bytes left and count 10, the first round copies 4, the next refills the buffer
        // and copies 6, if capacity allows.
        uint64_t available = c.filled - held(&c);
        if (available == 0) {
            // The file stands behind the buffered bytes: the next run starts there.
            uint64_t n = 0;
            // A read of nothing is turned into an I/O error, so an OK result means that the full
            // count was copied.
            rc = qb4_l_fread(com, c.file, c.buffer, c.capacity, &n);
            if (rc == QB4_OK && n > c.capacity)
                rc = QB4_ERR_INTERNAL;
            else if (rc == QB4_OK && n == 0)
                rc = QB4_ERR_IO;
            if (rc != QB4_OK)
                break;
            // Has to come before filled is replaced: the window moves on by the bytes of the old
            // one.
            c.position += c.filled;
            c.filled = n;
            c.read = c.buffer;
            available = n;
        }
        const uint64_t step = available < count - copied ? available : count - copied;
        qb4_l_memcpy(com, out + copied, count - copied, c.read, step);
        c.read += step;
        copied += step;
    }
    if (rc != QB4_OK) {
        // The refill may have overwritten the shared buffer and moved the file, so the old window
        // cannot simply be kept.
        restart(com, cache, cache->position);
        return rc;
    }
    *got = copied;
    *cache = c;
    return QB4_OK;
}

qb4_retcode qb4_l_com_fcache_read2(qb4_com_t* com, qb4_fcache* cache, uint16_t* out)
{
    return readBigEndian<uint16_t, 2>(com, cache, out);
}

qb4_retcode qb4_l_com_fcache_read4(qb4_com_t* com, qb4_fcache* cache, uint32_t* out)
{
    return readBigEndian<uint32_t, 4>(com, cache, out);
}

qb4_retcode qb4_l_com_fcache_read8(qb4_com_t* com, qb4_fcache* cache, uint64_t* out)
{
    return readBigEndian<uint64_t, 8>(com, cache, out);
}

} // extern "C"
