// The metadata arena: data pool, the single parse work buffer and their diagnostics.
#pragma once

#include <stddef.h>
#include <stdint.h>

// libxml2, loaded into the same processes, exports a function named xmlMemFree too: the
// definitions are protected, so calls made inside the library reach them whatever the load order.

#ifdef __cplusplus
extern "C" {
#endif

// Start of the data region (arena + 131072) and the arena size of the last initialisation.
extern unsigned char *DataMemBuf;
extern size_t datamem_size;

// Lays out the data pool (arena + 131072 .. size) and work pool 0 (the first 131072 bytes).
// An arena below 131072 bytes gets no pools: every allocation then fails.
void xmlInitMp(void *arena, size_t size);
void xmlInitWorkBuf(void *arena, size_t size);

// Data pool, any thread, under metadata mutex 0: null when exhausted; size 0 is treated as 1.
void *xmlMemAlloc(size_t size);
void xmlMemFree(void *address);
// Work pool of the claiming thread, no lock, never resumes a recovery point.
void *xmlMemAllocWork(size_t size);
void xmlMemFreeWork(void *address);

int32_t xmlGetWorkBufNo(void);   // always 0
int32_t xmlWorkMemMaxGet(void);  // 1
// Claims the work buffer for the calling thread: 0; -1 when it is claimed already (also by the
// caller) or a lock fails; the negative result of metaTidGet. There is no waiting: a second
// concurrent parse fails at once, and the parse functions report it as META_OUTOFMEMORY.
int32_t xmlEntryWorkBuf(void);
// 0; -1 when the caller is not the owner (the claim stays) or a lock fails.
int32_t xmlReleaseWorkBuf(void);
// Both pools back to their initial state; only while no parse runs.
void xmlMemCleanUp(void);
int64_t xmlGetMemoryUsed(void);  // data pool; 0 when a lock fails
void xmlDumpFree(void);
void xmlPrintMaxAllocated(void);

#ifdef __cplusplus
}
#endif
