// Root of every XML parser object and metadata builder: instances live in the work pool.
#pragma once

#include <cstddef>

#include "metalib/XMLMemoryManager.h"

class XMLMMObject {
 public:
  virtual ~XMLMMObject() = default;

  // Allocation resumes the top recovery point when the work pool is exhausted; with no point
  // registered it throws std::bad_alloc. Release ignores null.
  static void *operator new(std::size_t size);
  static void *operator new[](std::size_t size);
  static void *operator new(std::size_t size, const char *file, int line);
  static void *operator new[](std::size_t size, const char *file, int line);
  static void operator delete(void *address);
  static void operator delete[](void *address);
  static void operator delete(void *address, const char *file, int line);
  static void operator delete[](void *address, const char *file, int line);

  // The work managers by work-buffer number, and the data-pool manager.
  static XMLMemoryManager XMLMemMgrWork[1];
  static XMLMemoryManager XMLMemMgrData;

  // The work manager of the calling thread's work buffer.
  [[nodiscard]] static XMLMemoryManager &workManager();
};
