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

// Bytes 4 to 15 of the user type of the maker's uuid boxes; bytes 0 to 3 name the kind.
inline bool isMakerUserType(const uint32_t user_type[4])
{
    return user_type[1] == 0x21D24FCEu && user_type[2] == 0xBB88695Cu && user_type[3] == 0xFAC9C740u;
}

inline qb4_box_loc loc(uint64_t offset, uint64_t size) { return qb4_box_loc{offset, size}; }

// Length of a text stored up to its first zero byte within `left` bytes, the zero counted; 1 for an
// empty text.
inline uint64_t textLength(const uint8_t* b, uint64_t left)
{
    uint64_t n = 0;
    while (n < left && b[n] != 0)
        ++n;
    return n + 1;
}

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

// Counts the nodes of a list; 1 for a null count.
template <typename T>
qb4_retcode countList(const T* first, uint32_t* count)
{
    if (!count)
        return QB4_ERR_ARG;
    uint32_t n = 0;
    for (; first; first = first->next)
        ++n;
    *count = n;
    return QB4_OK;
}

// The index-th node (1-based) of a list, stored when `out` is not null; 1 for index 0, 512 past the end.
template <typename T>
qb4_retcode nodeAt(T* first, uint32_t index, T** out)
{
    if (index == 0)
        return QB4_ERR_ARG;
    for (uint32_t i = 1; first; first = first->next, ++i) {
        if (i == index) {
            if (out)
                *out = first;
            return QB4_OK;
        }
    }
    return QB4_ERR_ABSENT;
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

// Reads a whole range into a new general block (null for size 0); the caller frees it.
qb4_retcode readBody(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, uint8_t** out);

qb4_play_t* toPlay(void* play);

// The record of a used track whose box at `area` the track parse found: 1 for a null reader or output
// or track 0, 2 for a track not in use, 512 without the box.
qb4_retcode usedTrackBox(qb4_play_t* p, uint32_t track, const void* out, qb4_box_loc qb4_trak_smplgrp::*area,
                         qb4_trak_smplgrp** used);

} // namespace qb4
