// Best-fit block allocator with boundary tags, slabs of small entries and recovery points.
#include "metalib/XMLMemoryManager.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "metalib/XMLMMObject.h"
#include "metalib/meta_platform.h"
#include "metalib/xml_memutils.h"

namespace {

// Hands out blocks from up to four regions, each a run of adjacent blocks closed by an end marker.
// Free blocks hang on a doubly linked list with a sentinel; a negative size marks an allocated
// block, and a block records the size of a free neighbour below it, so a release can merge both
// ways. Strings and 128-byte buffers come from slabs, which are themselves blocks of the pool and
// go back to it in a clean-up once no entry is in use. init must come first, and nothing here
// takes a lock.
constexpr std::int64_t kEndMarker = INT64_MIN;
constexpr std::size_t kHeaderSize = 32;      // block header in front of the caller's address
// The 32 header bytes plus 8, enough for an XMLFreeList with both links. A request of 100 gives
// 140, rounded up to 144.
constexpr std::size_t kOverhead = 40;        // added to every request before rounding
constexpr std::size_t kPooledHeaderSize = 24;
constexpr std::size_t kStringObjectSize = 32;
constexpr std::size_t kBufferSize = 128;
constexpr std::size_t kSlabHeaderSize = 24;
constexpr std::uint32_t kKept = 255;
constexpr unsigned char kEntryFree = 255;
constexpr unsigned char kEntryInUse = 0;
// Smallest free block: a header plus the previous-free link (a block is 48 bytes at least).
constexpr std::size_t kMinFreeBlock = 48;
// The region must hold the reserved area, one block and the end marker.
constexpr std::size_t kMinRegion = XMLMemoryManager::kReserved + kMinFreeBlock + kHeaderSize;

// Starting at 1 keeps a default XMLRecoveryContext, whose id is 0, from matching a point issued
// here; being atomic, it gives threads distinct ids.
std::atomic<std::uint64_t> nextRecoveryId{1};

XMLFreeList *headerAt(void *address) { return static_cast<XMLFreeList *>(address); }

// Steps by the size without its sign, so it works for free and allocated blocks alike. Callers
// must rule out the end marker first, as INT64_MIN has no positive counterpart.
XMLFreeList *following(XMLFreeList *block) {
  const std::int64_t size = block->size < 0 ? -block->size : block->size;
  return headerAt(reinterpret_cast<unsigned char *>(block) + size);
}

void unlink(XMLFreeList *block) {
  block->prev->next = block->next;
  block->next->prev = block->prev;
}

}  // namespace

XMLRecoveryContext xmlNewRecoveryContext() { return XMLRecoveryContext{nextRecoveryId++}; }

void xmlResumeCheckPoint(const XMLRecoveryContext &context, int value) {
  throw XMLRecoveryResume(context, value);
}

struct XMLMemoryManager::Slab {
  std::uint64_t reserved;
  Slab *next;
  std::uint64_t reserved2;
};

struct XMLMemoryManager::PooledEntry {
  unsigned char state;  // 0 in use, 255 free
  PooledEntry *next;
  unsigned char secure;  // 255 kept, 0 reclaimable
};

// Uses CheckAssign rather than AssignResource, so a full pool comes back as false and does not
// resume some outer point. The entry takes the secure flag in force, so the flag must be set
// beforehand if the entry is to survive MemCleanUp.
bool XMLErrorStack::Push(const XMLRecoveryContext &context) {
  void *block = XMLMMObject::workManager().CheckAssign(sizeof(Entry));
  if (!block) return false;
  Entry *entry = new (block) Entry{top_, context};
  top_ = entry;
  return true;
}

bool XMLErrorStack::Pop(XMLRecoveryContext &context) {
  if (!top_) return false;
  Entry *entry = top_;
  // Both fields are read before the release, because the free-list link can overwrite the start of
  // the entry.
  context = entry->context;
  top_ = entry->below;
  XMLMMObject::workManager().RecoverResource(entry);
  return true;
}

bool XMLErrorStack::Top(XMLRecoveryContext &context) const {
  if (!top_) return false;
  context = top_->context;
  return true;
}

// An empty list is the sentinel linked to itself. A manager that is only constructed still has
// null links, which the search in AllocateResource cannot walk.
void XMLMemoryManager::emptyPools() {
  freeList_.prevSize = 0;
  freeList_.size = 0;
  freeList_.secure = 0;
  freeList_.next = &freeList_;
  freeList_.prev = &freeList_;
  freeStrings_ = freeBuffers_ = nullptr;
  stringSlabs_ = bufferSlabs_ = nullptr;
  regionCount_ = 0;
  used_ = maxUsed_ = 0;
}

void XMLMemoryManager::insertFree(XMLFreeList *block) {
  block->next = freeList_.next;
  block->prev = &freeList_;
  freeList_.next->prev = block;
  freeList_.next = block;
}

// Writes one free block and the end marker behind it, so the region must offer 176 + blockSize +
// 32 bytes. With four regions in place the call does nothing.
void XMLMemoryManager::layOut(unsigned char *region, std::size_t blockSize) {
  if (regionCount_ == kMaxRegions) return;
  XMLFreeList *block = headerAt(region + kReserved);
  block->prevSize = 0;
  block->size = static_cast<std::int64_t>(blockSize);
  block->secure = 0;
  XMLFreeList *end = headerAt(region + kReserved + blockSize);
  end->prevSize = blockSize;
  end->size = kEndMarker;
  end->secure = 0;
  // Appended: the first region's block heads the list, later regions follow it.
  block->next = &freeList_;
  block->prev = freeList_.prev;
  freeList_.prev->next = block;
  freeList_.prev = block;
  regions_[regionCount_++] = Region{block, end};
}

void XMLMemoryManager::init(int number, void *arena, std::size_t size) {
  static_assert(sizeof(Slab) == kSlabHeaderSize, "slab header is 24 bytes");
  static_assert(sizeof(PooledEntry) == kPooledHeaderSize, "entry header is 24 bytes");
  datamem_size = size;
  stringObjectSize_ = kStringObjectSize;
  headerSize_ = kHeaderSize;
  overhead_ = kOverhead;
  pooledHeaderSize_ = kPooledHeaderSize;
  number_ = number;
  // Only the top pointer is cleared; no entry is released through the old layout, which this call
  // replaces.
  recovery_.Forget();
  if (number == kDataPool) {
    DataMemBuf = arena ? static_cast<unsigned char *>(arena) + kRegionSize : nullptr;
  } else {
    region_ = arena ? static_cast<unsigned char *>(arena) + static_cast<std::size_t>(number) * kRegionSize
                    : nullptr;
  }
  MemReset(number);
}

// The number must be the one given to init, since it selects the start address and the size check.
// Addresses handed out earlier become invalid, as lists and counters start over.
void XMLMemoryManager::MemReset(int number) {
  emptyPools();
  secure_ = 1;
  if (number == kDataPool) {
    // DataMemBuf is set only when the arena holds a data region at all.
    if (!DataMemBuf || datamem_size < kRegionSize + kMinRegion) return;
    // Rounded down to 8 so that the end marker stays aligned. An arena of 262144 bytes leaves
    // 262144 - 131072 - 176 - 32 = 130864.
    layOut(DataMemBuf, (datamem_size - kRegionSize - kReserved - kHeaderSize) & ~std::size_t{7});
    return;
  }
  if (!region_ || datamem_size < (static_cast<std::size_t>(number) + 1) * kRegionSize) return;
  layOut(region_, kRegionSize - kReserved - kHeaderSize);
}

void XMLMemoryManager::MakePool(void *region, std::size_t size) {
  if (!region || size < kMinRegion) return;
  layOut(static_cast<unsigned char *>(region), (size - kReserved - kHeaderSize) & ~std::size_t{7});
}

// Searches the whole free list for the smallest block that fits and cuts the request from its
// upper end. Among equal sizes the one nearest the list head wins, which for released blocks is
// the latest.
void *XMLMemoryManager::AllocateResource(std::size_t size) {
  if (size > SIZE_MAX / 2) return nullptr;
  const std::int64_t wanted = static_cast<std::int64_t>((size + kOverhead + 7) & ~std::size_t{7});
  for (;;) {
    XMLFreeList *best = nullptr;
    for (XMLFreeList *block = freeList_.next; block != &freeList_; block = block->next) {
      if (block->size >= wanted && (!best || block->size < best->size)) best = block;
    }
    if (!best) {
      // Each retry follows the release of at least one slab, so the loop ends when no unused slab
      // is left.
      if (cleanupPooledObjects(false)) continue;
      return nullptr;
    }
    XMLFreeList *block = best;
    const std::int64_t remainder = best->size - wanted;
    std::int64_t blockSize = best->size;
    // A rest below 40 bytes could not hold a free header with both links, so it goes with the
    // block. For 168 wanted out of 200 the rest is 32 and all 200 are used.
    if (remainder < static_cast<std::int64_t>(kOverhead)) {
      unlink(best);
      best->size = -blockSize;
    } else {
      // The lower part stays free at its old address and list position, so only its size changes.
      best->size = remainder;
      block = headerAt(reinterpret_cast<unsigned char *>(best) + remainder);
      block->prevSize = static_cast<std::uint64_t>(remainder);
      block->size = -wanted;
      blockSize = wanted;
    }
    // The block above must no longer see a free neighbour below; isLiveBlock relies on this zero
    // as well.
    following(block)->prevSize = 0;
    block->secure = secure_ ? kKept : 0;
    used_ += blockSize;
    if (used_ > maxUsed_) maxUsed_ = used_;
    return reinterpret_cast<unsigned char *>(block) + kHeaderSize;
  }
}

void *XMLMemoryManager::CheckAssign(std::size_t size) { return AllocateResource(size == 0 ? 1 : size); }

// The point is popped before it is resumed, so the frame that catches it finds it already gone.
// Without a point the clean-up makes room for later requests, but the failed one is not retried.
void *XMLMemoryManager::failure() {
  XMLRecoveryContext context;
  if (recovery_.Pop(context)) xmlResumeCheckPoint(context, -1);
  MemCleanUp();
  return nullptr;
}

void *XMLMemoryManager::AssignResource(std::size_t size) {
  void *block = CheckAssign(size);
  return block ? block : failure();
}

bool XMLMemoryManager::isLiveBlock(const XMLFreeList *block) const {
  if (reinterpret_cast<std::uintptr_t>(block) % 8 != 0) return false;
  for (int i = 0; i < regionCount_; ++i) {
    const Region &region = regions_[i];
    // The range is tested before the header is read, so an address outside the regions is not
    // dereferenced.
    if (block < region.first || block >= region.end) continue;
    if (block->size >= 0 || block->size == kEndMarker) return false;
    const auto *next = reinterpret_cast<const unsigned char *>(block) - block->size;
    if (next > reinterpret_cast<const unsigned char *>(region.end)) return false;
    // AllocateResource stores this zero; a release writes the size of the free block there
    // instead.
    return reinterpret_cast<const XMLFreeList *>(next)->prevSize == 0;
  }
  return false;
}

void XMLMemoryManager::RecoverResource(void *address) {
  if (!address) return;
  XMLFreeList *block = headerAt(static_cast<unsigned char *>(address) - kHeaderSize);
  if (!isLiveBlock(block)) return;
  const std::int64_t blockSize = -block->size;
  used_ -= blockSize;
  XMLFreeList *merged = block;
  // A free block below simply grows and keeps its place in the list; otherwise this block joins
  // the list itself.
  if (block->prevSize != 0) {
    merged = headerAt(reinterpret_cast<unsigned char *>(block) - block->prevSize);
    merged->size += blockSize;
  } else {
    block->size = blockSize;
    insertFree(block);
  }
  XMLFreeList *above = following(merged);
  // The end marker has a negative size, so a merge cannot run past the region.
  if (above->size > 0) {
    unlink(above);
    merged->size += above->size;
  }
  // The block above, or the end marker, needs the final merged size, because its own release steps
  // back by this value.
  following(merged)->prevSize = static_cast<std::uint64_t>(merged->size);
}

void *XMLMemoryManager::getPooled(PooledEntry *&freeList, Slab *&slabs, std::size_t entrySize) {
  if (!freeList) {
    // The flag is forced for the slab block alone: if it were reclaimable, MemCleanUp would
    // release it along with kept entries inside it.
    const std::uint32_t saved = secure_;
    secure_ = 1;  // a slab block is always kept
    // Fifty strings need 24 + 50 x 56 = 2824 bytes, a block of 2864. The call may itself clean up
    // slabs and rebuild the free lists, but this list stays empty then, as the entries of its
    // slabs are all in use.
    void *block = AllocateResource(kSlabHeaderSize + kSlabEntries * (kPooledHeaderSize + entrySize));
    secure_ = saved;
    if (!block) return failure();
    Slab *slab = static_cast<Slab *>(block);
    slab->next = slabs;
    slabs = slab;
    auto *entries = reinterpret_cast<unsigned char *>(slab) + kSlabHeaderSize;
    PooledEntry *chained = nullptr;
    // Chained from the last entry down, so the list starts with the lowest address.
    for (std::size_t i = kSlabEntries; i-- > 0;) {
      auto *entry = reinterpret_cast<PooledEntry *>(entries + i * (kPooledHeaderSize + entrySize));
      entry->state = kEntryFree;
      entry->secure = 0;
      entry->next = chained;
      chained = entry;
    }
    freeList = chained;
  }
  PooledEntry *entry = freeList;
  freeList = entry->next;
  entry->state = kEntryInUse;
  entry->secure = secure_ ? kKept : 0;
  return reinterpret_cast<unsigned char *>(entry) + kPooledHeaderSize;
}

// The address must belong to a slab entry, as the 24 bytes in front of it are read as the entry
// header. What GetPooledObject took from AssignResource goes to RecoverResource instead.
void XMLMemoryManager::removePooled(void *address, PooledEntry *&freeList) {
  if (!address) return;
  auto *entry = reinterpret_cast<PooledEntry *>(static_cast<unsigned char *>(address) - kPooledHeaderSize);
  // A second release would put the entry on the free list twice.
  if (entry->state != kEntryInUse) return;
  entry->state = kEntryFree;
  entry->secure = 0;
  entry->next = freeList;
  freeList = entry;
}

void *XMLMemoryManager::GetPooledObject(std::size_t size) {
  if (size == kBufferSize) return getPooled(freeBuffers_, bufferSlabs_, kBufferSize);
  return AssignResource(size);
}

void XMLMemoryManager::RemovePooledObject(void *address, bool string) {
  removePooled(address, string ? freeStrings_ : freeBuffers_);
}

// The size argument is ignored: an entry offers 32 bytes whatever was asked for.
void *XMLMemoryManager::GetPooledXMLString(std::size_t, bool) {
  return getPooled(freeStrings_, stringSlabs_, stringObjectSize_);
}

void XMLMemoryManager::RemovePooledXMLString(void *address, bool) { removePooled(address, freeStrings_); }

// The first pass finds out whether a slab is still needed, the second lists the free entries of a
// slab that stays. The caller must empty freeList beforehand, or it would keep entries of released
// slabs.
bool XMLMemoryManager::cleanupSlabs(Slab *&slabs, PooledEntry *&freeList, std::size_t entrySize, bool force) {
  bool released = false;
  Slab **link = &slabs;
  while (Slab *slab = *link) {
    auto *entries = reinterpret_cast<unsigned char *>(slab) + kSlabHeaderSize;
    bool inUse = false;
    for (std::size_t i = 0; i < kSlabEntries; ++i) {
      auto *entry = reinterpret_cast<PooledEntry *>(entries + i * (kPooledHeaderSize + entrySize));
      if (force && entry->state == kEntryInUse && entry->secure != kKept) {
        entry->state = kEntryFree;
        entry->secure = 0;
      }
      if (entry->state == kEntryInUse) inUse = true;
    }
    if (!inUse) {
      *link = slab->next;
      RecoverResource(slab);
      released = true;
      // link already leads to the next slab here, so it is not advanced.
      continue;
    }
    for (std::size_t i = 0; i < kSlabEntries; ++i) {
      auto *entry = reinterpret_cast<PooledEntry *>(entries + i * (kPooledHeaderSize + entrySize));
      if (entry->state != kEntryFree) continue;
      entry->next = freeList;
      freeList = entry;
    }
    link = &slab->next;
  }
  return released;
}

bool XMLMemoryManager::cleanupPooledObjects(bool force) {
  freeBuffers_ = nullptr;
  freeStrings_ = nullptr;
  const bool buffers = cleanupSlabs(bufferSlabs_, freeBuffers_, kBufferSize, force);
  // Both calls run before the results are combined; a short-circuit would skip the strings after
  // their free list was emptied.
  const bool strings = cleanupSlabs(stringSlabs_, freeStrings_, stringObjectSize_, force);
  return buffers || strings;
}

// Entries go first, so that slabs without a kept entry return as whole blocks; the walk then
// releases single blocks whose secure is 0.
void XMLMemoryManager::MemCleanUp() {
  cleanupPooledObjects(true);
  for (int i = 0; i < regionCount_; ++i) {
    XMLFreeList *block = regions_[i].first;
    // A size of 0 would keep the walk on the spot, so it ends there too.
    while (block < regions_[i].end && block->size != kEndMarker && block->size != 0) {
      XMLFreeList *next = following(block);
      if (block->size < 0 && block->secure == 0 && next->prevSize == 0)
        RecoverResource(reinterpret_cast<unsigned char *>(block) + kHeaderSize);
      // If next was free, the release has just merged it, but its old header still holds its size,
      // so the walk steps over it correctly.
      block = next;
    }
  }
}

bool XMLMemoryManager::AddCheckPoint(const XMLRecoveryContext &context) { return recovery_.Push(context); }

bool XMLMemoryManager::GetCheckPoint(XMLRecoveryContext &context) { return recovery_.Pop(context); }

bool XMLMemoryManager::PeekCheckPoint(XMLRecoveryContext &context) const { return recovery_.Top(context); }

// Not a plain read: unused slabs are released first and so do not count, while a slab with a
// single entry in use counts in full.
std::int64_t XMLMemoryManager::GetMemoryUsed() {
  cleanupPooledObjects(false);
  return used_;
}

void XMLMemoryManager::PrintMaxAllocated() const {
  _metacDbgMonPrintf("XMLMemoryManager", __LINE__, "max allocated size = %ld\n", static_cast<long>(maxUsed_));
}

void XMLMemoryManager::DumpFree() const {
  for (const XMLFreeList *block = freeList_.next; block != &freeList_; block = block->next) {
    const bool corrupted = block->next->prev != block && block->next != block;
    _metacDbgMonPrintf("XMLMemoryManager", __LINE__, "Free block:       size %6ld bytes.%s\n", static_cast<long>(block->size),
                corrupted ? "  (Corrupted links)" : "");
  }
}
