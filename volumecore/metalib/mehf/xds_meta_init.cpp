// Start-up of the metadata libraries: arena, the twelve process mutexes, product identity, log hooks.
#include "mehf/xds_meta_init.h"

#include <pthread.h>

#include <platform/forkguard.h>

#include "mehf/mehf_api.h"
#include "mehf/mxf_common.h"
#include "mehf/umid_gen.h"
#include "metalib/xml_memutils.h"

namespace {

constexpr const char *kUnit = "xds_meta_com_init";

// The parse work pool at the head of the arena; the data pool follows it.
constexpr uint64_t kWorkPoolSize = 131072;

// The twelve mutexes of the libraries, made on first use and kept until exit. Each is held only for
// short work in the process (never across a wait or a host's callback), so a fork takes them and a
// forked child finds them free. The one nesting, the UMID creation's (6) around the clock's (4),
// takes the higher number first, as the fork does.
platform::ForkKeptMutexes &metaMutexes() {
  static auto *const mutexes = new platform::ForkKeptMutexes(platform::ForkRank::MetaLibraries, META_MUTEX_COUNT);
  return *mutexes;
}

bool validNumber(int number) { return number >= 0 && number < META_MUTEX_COUNT; }

// Keeps the first failure of the start-up and logs every one.
void noteStep(int32_t step, int32_t result, int32_t *first, int line) {
  if (result == 0) return;
  _metacErrWriteLog("MetaErr", static_cast<unsigned long>(step), static_cast<unsigned long>(result), 0, kUnit, line);
  if (*first == 0) *first = result;
}

}  // namespace

extern "C" {

int xdsMetaPlatMutexInit(int number, int opt1, int opt2, const char *file, int line) {
  if (!validNumber(number)) {
    _metacDbgMonPrintf(kUnit, __LINE__,
                       "error:xds_meta_com_mtx[%d]:Init opt1=%d opt2=%d line=%d, fname =%s\n",
                       number, opt1, opt2, line, file ? file : "");
    return -1;
  }
  (void)metaMutexes();
  return 0;
}

int xdsMetaPlatMutexLock(int number, int opt1, int opt2, const char *file, int line) {
  if (!validNumber(number)) {
    _metacDbgMonPrintf(kUnit, __LINE__,
                       "error:xds_meta_com_mtx[%d]:Lock opt1=%d opt2=%d line=%d, fname =%s\n",
                       number, opt1, opt2, line, file ? file : "");
    return -1;
  }
  metaMutexes().lock(static_cast<std::size_t>(number));
  return 0;
}

int xdsMetaPlatMutexUnlock(int number, int opt1, int opt2, const char *file, int line) {
  if (!validNumber(number)) {
    _metacDbgMonPrintf(kUnit, __LINE__,
                       "error:xds_meta_com_mtx[%d]:unlock opt1=%d opt2=%d line=%d, fname =%s\n",
                       number, opt1, opt2, line, file ? file : "");
    return -1;
  }
  metaMutexes().unlock(static_cast<std::size_t>(number));
  return 0;
}

int sdMetaPlatGetTid(void *out) {
  if (!out) return -1;
  *static_cast<pthread_t *>(out) = pthread_self();
  return 0;
}

int32_t xdsXMLInit(void *arena, uint64_t arena_size) {
  metaSetTidGet(sdMetaPlatGetTid);
  if (!arena || arena_size <= kWorkPoolSize) return -1;
  xmlInitMp(arena, static_cast<size_t>(arena_size));
  return 0;
}

int32_t xdsMetaPlatMetaComInit(const XdsMetaProduct *product) {
  metaSetMutexCreate(xdsMetaPlatMutexInit);
  metaSetMutexLock(xdsMetaPlatMutexLock);
  metaSetMutexUnlock(xdsMetaPlatMutexUnlock);
  int32_t first = 0;
  for (int number = 0; number < META_MUTEX_COUNT; ++number) {
    const int result = _metaMutexCreate(number, 0, 0, kUnit, __LINE__);
    if (result < 0 && first == 0) first = result;
  }
  if (!product) return first != 0 ? first : META_INVALIDARG;
  const int32_t registered =
      mxfCommonPlatSetProduct(&product->uid_type, &product->uid, product->name, product->version);
  return first != 0 ? first : registered;
}

int32_t xdsMetaInit(void *arena, uint64_t arena_size, const XdsMetaProduct *product) {
  int32_t first = 0;
  noteStep(1, xdsXMLInit(arena, arena_size), &first, __LINE__);
  noteStep(2, xdsMetaPlatMetaComInit(product), &first, __LINE__);
  noteStep(3, umidAsInit(), &first, __LINE__);
  noteStep(4, mehfAsInit(), &first, __LINE__);
  noteStep(5, merecAsInit(), &first, __LINE__);
  noteStep(6, mepsAsInit(), &first, __LINE__);
  return first;
}

void xdsMetaLogInit(const XdsMetaLogFuncs *funcs) {
  metacSetDbgLogWriteFunc(funcs ? funcs->dbg_log : nullptr);
  metacSetErrLogWriteFunc(funcs ? funcs->err_log : nullptr);
  metacSetDbgMonWriteFunc(funcs ? funcs->dbg_mon : nullptr);
}

int32_t xdsMetaFinish(void) {
  umidAsFinish();
  mehfAsFinish();
  const int32_t result = merecAsFinish();
  mepsAsFinish();
  return result;
}

}  // extern "C"
