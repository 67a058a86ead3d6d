// Class-level allocation of parser objects in the work pool.
#include "metalib/XMLMMObject.h"

#include <new>

#include "metalib/xml_memutils.h"

// Routes new and delete for classes derived from XMLMMObject into the work pool: the forms of new
// go through assign, and the forms of delete hand the address to RecoverResource of the same
// manager. The managers must be initialised before the first new.
XMLMemoryManager XMLMMObject::XMLMemMgrWork[1];
XMLMemoryManager XMLMMObject::XMLMemMgrData;

XMLMemoryManager &XMLMMObject::workManager() { return XMLMemMgrWork[xmlGetWorkBufNo()]; }

namespace {

void *assign(std::size_t size) {
  void *block = XMLMMObject::workManager().AssignResource(size);
  // Only reached with no recovery point registered: a new-expression must not see null.
  if (!block) throw std::bad_alloc();
  return block;
}

}  // namespace

void *XMLMMObject::operator new(std::size_t size) { return assign(size); }
void *XMLMMObject::operator new[](std::size_t size) { return assign(size); }
// The file and line arguments are ignored. The delete forms with the same parameters are those the
// language calls when a constructor throws.
void *XMLMMObject::operator new(std::size_t size, const char *, int) { return assign(size); }
void *XMLMMObject::operator new[](std::size_t size, const char *, int) { return assign(size); }
void XMLMMObject::operator delete(void *address) { workManager().RecoverResource(address); }
void XMLMMObject::operator delete[](void *address) { workManager().RecoverResource(address); }
void XMLMMObject::operator delete(void *address, const char *, int) { workManager().RecoverResource(address); }
void XMLMMObject::operator delete[](void *address, const char *, int) { workManager().RecoverResource(address); }
