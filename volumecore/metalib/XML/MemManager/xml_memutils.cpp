// Flat functions over the arena: pools, the work-buffer claim and diagnostics.
#include "metalib/xml_memutils.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "metalib/XMLMMObject.h"
#include "metalib/meta_platform.h"

unsigned char *DataMemBuf = nullptr;
size_t datamem_size = 0;

// Bound inside the library (libxml2 exports an xmlMemFree of its own).
#define XML_MEMUTILS_LOCAL __attribute__((visibility("protected")))

namespace {

constexpr const char *kUnit = "xml_memutils";

// The one work buffer of the process: a parse claims it for its whole run.
struct WorkBuffer {
  pthread_t owner;
  pid_t process;  // the process of the owning thread: in a forked child, a parent's claim is void
  unsigned char inUse;
};
WorkBuffer workbuf_tbl[1] = {};

// Held by a parse of a thread of this process; the lock is the caller's.
bool claimedHere(const WorkBuffer &buffer) { return buffer.inUse && buffer.process == ::getpid(); }

XMLMemoryManager &work() { return XMLMMObject::XMLMemMgrWork[0]; }
XMLMemoryManager &data() { return XMLMMObject::XMLMemMgrData; }

bool lock(int number, const char *report, int line) {
  if (_metaMutexLock(number, 0, 0, kUnit, line) == 0) return true;
  _metacDbgMonPrintf(kUnit, line, "mutex error\n");
  _metacErrWriteLog(report, 0, 0, 0, kUnit, line);
  return false;
}

bool unlock(int number, const char *report, int line) {
  if (_metaMutexUnlock(number, 0, 0, kUnit, line) == 0) return true;
  _metacDbgMonPrintf(kUnit, line, "mutex error\n");
  _metacErrWriteLog(report, 0, 0, 0, kUnit, line);
  return false;
}

}  // namespace

extern "C" {

XML_MEMUTILS_LOCAL void xmlInitMp(void *arena, size_t size) {
  data().init(XMLMemoryManager::kDataPool, arena, size);
  work().init(0, arena, size);
}

XML_MEMUTILS_LOCAL void xmlInitWorkBuf(void *arena, size_t size) { work().init(0, arena, size); }

XML_MEMUTILS_LOCAL void *xmlMemAlloc(size_t size) {
  if (!lock(META_MUTEX_XML_DATA, "xmlMemAlloc MutexLock error", __LINE__)) return nullptr;
  const std::uint32_t secure = data().GetMemSecure();
  data().SetMemSecure();
  void *block = data().CheckAssign(size);
  if (!secure) data().ResetMemSecure();
  if (!unlock(META_MUTEX_XML_DATA, "xmlMemAlloc MutexUnlock error", __LINE__)) return nullptr;
  return block;
}

XML_MEMUTILS_LOCAL void xmlMemFree(void *address) {
  if (!address) {
    _metacDbgMonPrintf(kUnit, __LINE__, "not free[xmlMemFree()]\n");
    return;
  }
  if (!lock(META_MUTEX_XML_DATA, "xmlMemFree MutexLock error", __LINE__)) return;
  data().RecoverResource(address);
  unlock(META_MUTEX_XML_DATA, "xmlMemFree MutexUnlock error", __LINE__);
}

XML_MEMUTILS_LOCAL void *xmlMemAllocWork(size_t size) {
  XMLMemoryManager &manager = XMLMMObject::workManager();
  const std::uint32_t secure = manager.GetMemSecure();
  manager.SetMemSecure();
  void *block = manager.CheckAssign(size);
  if (!secure) manager.ResetMemSecure();
  return block;
}

XML_MEMUTILS_LOCAL void xmlMemFreeWork(void *address) {
  if (address) XMLMMObject::workManager().RecoverResource(address);
}

XML_MEMUTILS_LOCAL int32_t xmlGetWorkBufNo(void) {
  pthread_t tid;
  const int result = metaTidGet(&tid);
  if (result < 0) {
    _metacDbgMonPrintf(kUnit, __LINE__, "WorkBuff GET error\n");
    _metacErrWriteLog("xmlGetWorkBufNo TID GET error", static_cast<unsigned long>(result), 0, 0, kUnit,
                      __LINE__);
  }
  return 0;
}

XML_MEMUTILS_LOCAL int32_t xmlWorkMemMaxGet(void) { return 1; }

// A parse of another thread holds the buffer for its short run, which waits for nothing outside the
// library: the claim waits for it (a parse of a volume beside one of another volume). A claim of the
// thread that holds it already is refused at once.
XML_MEMUTILS_LOCAL int32_t xmlEntryWorkBuf(void) {
  pthread_t tid;
  const int result = metaTidGet(&tid);
  if (result < 0) {
    _metacDbgMonPrintf(kUnit, __LINE__, "WorkBuff Entry error\n");
    return result;
  }
  for (bool waited = false;; waited = true) {
    if (!lock(META_MUTEX_XML_WORK, "xmlEntryWorkBuf MutexLock error", __LINE__)) return -1;
    WorkBuffer &buffer = workbuf_tbl[0];
    const bool taken = claimedHere(buffer);
    const bool mine = taken && pthread_equal(buffer.owner, tid);
    if (!taken) {
      buffer.inUse = 1;
      buffer.owner = tid;
      buffer.process = ::getpid();
      // Reclaims whatever an aborted earlier parse left behind.
      work().MemCleanUp();
    }
    if (!unlock(META_MUTEX_XML_WORK, "xmlEntryWorkBuf MutexUnlock error", __LINE__)) return -1;
    if (!taken) return 0;
    if (mine) {
      _metacDbgMonPrintf(kUnit, __LINE__, "WorkBuff Entry error\n");
      return -1;
    }
    if (!waited) _metacDbgMonPrintf(kUnit, __LINE__, "WorkBuff Entry waits for another thread's parse\n");
    const timespec pause{0, 200000};
    ::nanosleep(&pause, nullptr);
  }
}

XML_MEMUTILS_LOCAL int32_t xmlReleaseWorkBuf(void) {
  pthread_t tid;
  const int result = metaTidGet(&tid);
  if (result < 0) return result;
  if (!lock(META_MUTEX_XML_WORK, "xmlReleaseWorkBuf MutexLock error", __LINE__)) return -1;
  int32_t answer = -1;
  if (claimedHere(workbuf_tbl[0]) && pthread_equal(workbuf_tbl[0].owner, tid)) {
    workbuf_tbl[0].inUse = 0;
    answer = 0;
  }
  if (!unlock(META_MUTEX_XML_WORK, "xmlReleaseWorkBuf MutexUnlock error", __LINE__)) return -1;
  return answer;
}

XML_MEMUTILS_LOCAL void xmlMemCleanUp(void) {
  work().MemReset(0);
  if (!lock(META_MUTEX_XML_DATA, "xmlMemCleanUp MutexLock error", __LINE__)) return;
  data().MemReset(XMLMemoryManager::kDataPool);
  unlock(META_MUTEX_XML_DATA, "xmlMemCleanUp MutexUnlock error", __LINE__);
}

XML_MEMUTILS_LOCAL int64_t xmlGetMemoryUsed(void) {
  if (!lock(META_MUTEX_XML_DATA, "xmlGetMemoryUsed MutexLock error", __LINE__)) return 0;
  const int64_t used = data().GetMemoryUsed();
  if (!unlock(META_MUTEX_XML_DATA, "xmlGetMemoryUsed MutexUnlock error", __LINE__)) return 0;
  return used;
}

// The dumps go to the debug-monitor report, never to the host's standard output.
XML_MEMUTILS_LOCAL void xmlDumpFree(void) {
  _metacDbgMonPrintf(kUnit, __LINE__, "--- Work Area[%d] ---\n", 0);
  // The work pool only while no parse of another thread changes it (the claim waits meanwhile).
  if (lock(META_MUTEX_XML_WORK, "xmlDumpFree MutexLock error", __LINE__)) {
    pthread_t tid;
    const WorkBuffer &buffer = workbuf_tbl[0];
    if (!claimedHere(buffer) || (metaTidGet(&tid) >= 0 && pthread_equal(buffer.owner, tid)))
      work().DumpFree();
    unlock(META_MUTEX_XML_WORK, "xmlDumpFree MutexUnlock error", __LINE__);
  }
  _metacDbgMonPrintf(kUnit, __LINE__, "--- Internal Structre ---\n");
  if (!lock(META_MUTEX_XML_DATA, "xmlDumpFree MutexLock error", __LINE__)) return;
  data().DumpFree();
  unlock(META_MUTEX_XML_DATA, "xmlDumpFree MutexUnlock error", __LINE__);
}

XML_MEMUTILS_LOCAL void xmlPrintMaxAllocated(void) {
  _metacDbgMonPrintf(kUnit, __LINE__, "--- Work Area ---\n");
  work().PrintMaxAllocated();
  _metacDbgMonPrintf(kUnit, __LINE__, "--- Internal Structre ---\n");
  if (!lock(META_MUTEX_XML_DATA, "xmlPrintMaxAllocated MutexLock error", __LINE__)) return;
  data().PrintMaxAllocated();
  unlock(META_MUTEX_XML_DATA, "xmlPrintMaxAllocated MutexUnlock error", __LINE__);
}

}  // extern "C"
