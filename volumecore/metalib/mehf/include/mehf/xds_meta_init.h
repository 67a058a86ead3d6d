// Start-up of the metadata libraries: arena, the twelve process mutexes, product identity, log hooks.
#pragma once

#include <stdint.h>

#include "metalib/meta_platform.h"

#ifdef __cplusplus
extern "C" {
#endif

// The registered product: texts of four UTF-16BE characters each.
typedef struct XdsMetaProduct {
  int32_t uid_type;
  int32_t uid;
  uint8_t name[8];
  uint8_t version[8];
} XdsMetaProduct;

// The three report writers; a null entry leaves its hook empty (standard-output fallback).
typedef struct XdsMetaLogFuncs {
  MetaDbgLogFunc dbg_log;
  MetaErrLogFunc err_log;
  MetaDbgMonFunc dbg_mon;
} XdsMetaLogFuncs;

// Runs every start-up step in order (pools, mutexes and product, UMID services, engine,
// facades) and returns the first failure, which is logged; 0 when all succeed.
int32_t xdsMetaInit(void *arena, uint64_t arena_size, const XdsMetaProduct *product);
void xdsMetaLogInit(const XdsMetaLogFuncs *funcs);
int32_t xdsMetaFinish(void);

// Pools over the arena and the thread-identity hook; -1 for an arena too small to hold them.
int32_t xdsXMLInit(void *arena, uint64_t arena_size);
// Mutex hooks, mutexes 0 to 11 and the product; the first failure.
int32_t xdsMetaPlatMetaComInit(const XdsMetaProduct *product);
// The mutex hooks over POSIX mutexes: 0, or -1 for a number of 12 or more or a failed operation.
int xdsMetaPlatMutexInit(int number, int opt1, int opt2, const char *file, int line);
int xdsMetaPlatMutexLock(int number, int opt1, int opt2, const char *file, int line);
int xdsMetaPlatMutexUnlock(int number, int opt1, int opt2, const char *file, int line);
int sdMetaPlatGetTid(void *out);

// Facade start-ups: the file facade fills the table of supported document versions.
int32_t mepsAsInit(void);
int32_t mepsAsFinish(void);
int32_t merecAsInit(void);
int32_t merecAsFinish(void);

#ifdef __cplusplus
}
#endif
