// Test set-up of the metadata layer: pthread hooks once per process, a fresh arena per case.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "metalib/meta_platform.h"
#include "metalib/xml_memutils.h"

namespace metalib_testing {

inline pthread_mutex_t mutexes[META_MUTEX_COUNT];

inline int createMutex(int number, int, int, const char *, int) {
  if (number < 0 || number >= META_MUTEX_COUNT) return -1;
  return pthread_mutex_init(&mutexes[number], nullptr) == 0 ? 0 : -1;
}
inline int lockMutex(int number, int, int, const char *, int) {
  if (number < 0 || number >= META_MUTEX_COUNT) return -1;
  return pthread_mutex_lock(&mutexes[number]) == 0 ? 0 : -1;
}
inline int unlockMutex(int number, int, int, const char *, int) {
  if (number < 0 || number >= META_MUTEX_COUNT) return -1;
  return pthread_mutex_unlock(&mutexes[number]) == 0 ? 0 : -1;
}
inline int threadId(void *tid) {
  *static_cast<pthread_t *>(tid) = pthread_self();
  return 0;
}

// Installs the mutex and thread-identity hooks, as the metadata initialisation does; the
// mutexes are created once per process.
inline void installHooks() {
  metaSetMutexCreate(createMutex);
  metaSetMutexLock(lockMutex);
  metaSetMutexUnlock(unlockMutex);
  metaSetTidGet(threadId);
  static const bool created = [] {
    for (int number = 0; number < META_MUTEX_COUNT; ++number) _metaMutexCreate(number, 0, 0, __FILE__, __LINE__);
    return true;
  }();
  (void)created;
}

// Empties the hook slots (the state at load).
inline void removeHooks() {
  metaSetMutexCreate(nullptr);
  metaSetMutexLock(nullptr);
  metaSetMutexUnlock(nullptr);
  metaSetTidGet(nullptr);
}

// The process-wide arena (static storage, so it outlives every test).
inline constexpr std::size_t kArenaCapacity = 4u << 20;
alignas(16) inline unsigned char arena[kArenaCapacity];

// Each case starts with hooks installed, TZ pinned to Japan (no daylight saving), the work
// buffer unclaimed and a freshly laid-out arena filled with a non-zero pattern.
class MetaArenaTest : public ::testing::Test {
 protected:
  static constexpr std::size_t kArenaSize = 1u << 20;

  void SetUp() override { resetArena(kArenaSize); }

  static void resetArena(std::size_t size) {
    installHooks();
    setenv("TZ", "JST-9", 1);
    tzset();
    (void)xmlReleaseWorkBuf();
    std::memset(arena, 0xA5, size);
    xmlInitMp(arena, size);
  }
};

}  // namespace metalib_testing
