// The parser's use of the work pool: string buffers and objects from the pools, recovery frames.
#include "xml_workmem.h"

#include <metalib/XMLMMObject.h>
#include <metalib/XMLRecoveryFrame.h>

#include <new>

namespace xmlwork {

namespace {

void* orThrow(void* block) {
  // Null only when no recovery point is registered: a new-expression must not see it.
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  return block;
}

}  // namespace

void* GetBuffer(std::size_t size) { return orThrow(XMLMMObject::workManager().GetPooledObject(size)); }

void ReleaseBuffer(void* buffer, std::size_t capacity) {
  if (capacity == 128) {
    XMLMMObject::workManager().RemovePooledObject(buffer, false);
  } else {
    XMLMMObject::workManager().RecoverResource(buffer);
  }
}

void* GetStringObject(std::size_t size) {
  return orThrow(XMLMMObject::workManager().GetPooledXMLString(size, false));
}

void ReleaseStringObject(void* object) { XMLMMObject::workManager().RemovePooledXMLString(object, false); }

bool RunRecoverable(void (*body)(void*), void* context, bool reclaimable) {
  XMLMemoryManager& manager = XMLMMObject::workManager();
  struct Secure {
    XMLMemoryManager& manager;
    ~Secure() { manager.SetMemSecure(); }
  };
  return xmlRecoveryFrame(
      manager,
      [&] {
        Secure restore{manager};
        if (reclaimable) {
          manager.ResetMemSecure();
        }
        body(context);
        return true;
      },
      [&](int) {
        manager.SetMemSecure();
        return false;
      });
}

void PassOutward() { xmlResumeOuterCheckPoint(XMLMMObject::workManager()); }

}  // namespace xmlwork
