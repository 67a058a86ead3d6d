// Pool manager of the metadata arena: best-fit blocks, slabs of small entries, recovery points.
#pragma once

#include <cstddef>
#include <cstdint>

// Saved execution context of a recovery point. Resuming it throws XMLRecoveryResume, which
// unwinds (running destructors) to the frame that registered it; see XMLRecoveryFrame.h.
struct XMLRecoveryContext {
  std::uint64_t id = 0;
};

// Thrown to resume a registered recovery point; value is -1 wherever the libraries resume.
class XMLRecoveryResume {
 public:
  XMLRecoveryResume(XMLRecoveryContext context, int value) : context_(context), value_(value) {}
  [[nodiscard]] const XMLRecoveryContext &context() const { return context_; }
  [[nodiscard]] int value() const { return value_; }

 private:
  XMLRecoveryContext context_;
  int value_;
};

// A context of its own for a new recovery point.
[[nodiscard]] XMLRecoveryContext xmlNewRecoveryContext();
// Resumes the point saved in context with value.
[[noreturn]] void xmlResumeCheckPoint(const XMLRecoveryContext &context, int value);

// Free-list element and sentinel; the first 32 bytes are every block's header.
struct XMLFreeList {
  std::uint64_t prevSize;  // size of the block below when that block is free, else 0
  std::int64_t size;       // > 0 free, < 0 allocated, INT64_MIN end of region
  std::uint32_t secure;    // 255 kept by a clean-up, 0 reclaimable
  XMLFreeList *next;
  XMLFreeList *prev;       // free blocks only: overlaps the user area of an allocated block
};

// Stack of registered recovery points; entries live in the work pool of the calling thread.
class XMLErrorStack {
 public:
  constexpr XMLErrorStack() = default;
  [[nodiscard]] bool Push(const XMLRecoveryContext &context);  // false when no entry fits
  [[nodiscard]] bool Pop(XMLRecoveryContext &context);         // false when empty
  [[nodiscard]] bool Top(XMLRecoveryContext &context) const;   // false when empty
  [[nodiscard]] bool IsEmpty() const { return top_ == nullptr; }
  void Forget() { top_ = nullptr; }

 private:
  struct Entry {
    Entry *below;
    XMLRecoveryContext context;
  };
  Entry *top_ = nullptr;
};

class XMLMemoryManager {
 public:
  static constexpr int kDataPool = 10;
  static constexpr std::size_t kRegionSize = 131072;  // one work buffer's region
  static constexpr std::size_t kReserved = 176;       // untouched start of every region
  static constexpr std::size_t kSlabEntries = 50;

  constexpr XMLMemoryManager() = default;
  // The arena belongs to the host and may be gone at unload: the destructor touches nothing.
  ~XMLMemoryManager() = default;
  XMLMemoryManager(const XMLMemoryManager &) = delete;
  XMLMemoryManager &operator=(const XMLMemoryManager &) = delete;

  // Lays out the region: number 10 the data pool over arena + 131072 .. size, any other number n
  // the work pool at arena + n * 131072. A region too small for one block is left empty.
  void init(int number, void *arena, std::size_t size);

  // Best-fit block of at least size bytes, or null; never resumes a recovery point.
  [[nodiscard]] void *AllocateResource(std::size_t size);
  [[nodiscard]] void *CheckAssign(std::size_t size);  // 0 treated as 1
  // As CheckAssign; on failure resumes the top recovery point with -1, or, with none registered,
  // releases every reclaimable block and answers null.
  [[nodiscard]] void *AssignResource(std::size_t size);
  // Releases a block; anything but a live block of this manager is ignored.
  void RecoverResource(void *address);

  [[nodiscard]] void *GetPooledObject(std::size_t size);  // 128: a slab entry, else AssignResource
  void RemovePooledObject(void *address, bool string);
  [[nodiscard]] void *GetPooledXMLString(std::size_t size, bool array);
  void RemovePooledXMLString(void *address, bool array);
  bool cleanupPooledObjects(bool force);  // true when a slab was released
  bool clearPooledObjects() { return cleanupPooledObjects(false); }

  void MemCleanUp();          // releases every reclaimable block and entry
  void MemReset(int number);  // back to the state right after init; recovery points stay

  [[nodiscard]] bool AddCheckPoint(const XMLRecoveryContext &context);
  [[nodiscard]] bool GetCheckPoint(XMLRecoveryContext &context);
  [[nodiscard]] bool PeekCheckPoint(XMLRecoveryContext &context) const;
  [[nodiscard]] bool HasCheckPoint() const { return !recovery_.IsEmpty(); }

  void SetMemSecure() { secure_ = 1; }
  void ResetMemSecure() { secure_ = 0; }
  [[nodiscard]] std::uint32_t GetMemSecure() const { return secure_; }

  [[nodiscard]] std::int64_t GetMemoryUsed();
  [[nodiscard]] std::int64_t GetMaxUsed() const { return maxUsed_; }
  void PrintMaxAllocated() const;
  void DumpFree() const;

  // Adds a further region with the same layout; nothing when it is too small or no slot is left.
  void MakePool(void *region, std::size_t size);

 private:
  struct Slab;
  struct PooledEntry;
  struct Region {
    XMLFreeList *first;  // first block header
    XMLFreeList *end;    // end marker
  };
  static constexpr int kMaxRegions = 4;

  void layOut(unsigned char *region, std::size_t blockSize);
  void insertFree(XMLFreeList *block);
  [[nodiscard]] bool isLiveBlock(const XMLFreeList *block) const;
  [[nodiscard]] void *failure();
  [[nodiscard]] void *getPooled(PooledEntry *&freeList, Slab *&slabs, std::size_t entrySize);
  void removePooled(void *address, PooledEntry *&freeList);
  bool cleanupSlabs(Slab *&slabs, PooledEntry *&freeList, std::size_t entrySize, bool force);
  void emptyPools();

  int number_ = 0;
  XMLFreeList freeList_{};
  PooledEntry *freeStrings_ = nullptr;
  PooledEntry *freeBuffers_ = nullptr;
  Slab *stringSlabs_ = nullptr;
  Slab *bufferSlabs_ = nullptr;
  std::uint32_t stringObjectSize_ = 0;
  std::uint32_t headerSize_ = 0;
  std::uint32_t overhead_ = 0;
  std::int64_t used_ = 0;
  std::int64_t maxUsed_ = 0;
  XMLErrorStack recovery_;
  std::uint32_t secure_ = 0;
  std::uint32_t pooledHeaderSize_ = 0;
  unsigned char *region_ = nullptr;
  Region regions_[kMaxRegions] = {};
  int regionCount_ = 0;
};
