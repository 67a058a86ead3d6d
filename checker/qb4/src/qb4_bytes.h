// Big-endian decoding and small helpers shared by the reader's sources.
#pragma once

#include <qb4/qb4_internal.h>

namespace qb4 {

inline uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t be24(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }
inline uint32_t be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline uint64_t be64(const uint8_t* p) { return (uint64_t(be32(p)) << 32) | be32(p + 4); }

inline qb4_box_loc loc(uint64_t offset, uint64_t size) { return qb4_box_loc{offset, size}; }

// Allocates a zeroed general block of type T; null when the budget or the allocator refuses.
template <typename T>
T* alloc(qb4_com_t* com, uint32_t kind = QB4_MEM_GENERAL)
{
    return static_cast<T*>(qb4_l_com_malloc(com, kind, sizeof(T)));
}

// Appends a node to a first/last list.
template <typename T>
void append(T*& first, T*& last, T* node)
{
    node->next = nullptr;
    if (last)
        last->next = node;
    else
        first = node;
    last = node;
}

// Frees a list of plain nodes.
template <typename T>
void freeList(qb4_com_t* com, T*& first)
{
    while (first) {
        T* next = first->next;
        qb4_l_com_free(com, first);
        first = next;
    }
}

// Reads a fixed part of a payload into a caller buffer: 4096 when the payload is shorter than wanted.
qb4_retcode readFixed(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, uint8_t* buffer, uint64_t wanted);

// Checks that a full box is version 0 and its payload holds at least `minimum` bytes.
qb4_retcode versionZero(qb4_com_t* com, void* file, const qb4_box_loc& payload, uint64_t minimum);

// The same check, then reads the first `wanted` bytes of the payload (wanted <= minimum).
qb4_retcode readVersionZero(qb4_com_t* com, void* file, const qb4_box_loc& payload, uint64_t minimum, uint8_t* buffer,
                            uint64_t wanted);

// Reads a whole range into a new general block (null for size 0); the caller frees it.
qb4_retcode readBody(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, uint8_t** out);

qb4_play_t* toPlay(void* play);

} // namespace qb4
