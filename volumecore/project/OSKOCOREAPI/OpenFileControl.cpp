// The open-file table of the volume API: one entry per open file with its reading and writing
// handles, in one fixed entry per root management file and one chained hash table per other kind.
#include <OSKOCOREAPI/OpenFileControl.h>

#include <algorithm>
#include <cwchar>
#include <functional>

#include <OSKOCOREAPI/HandleStruct.h>

#include "ApiLog.h"

namespace {

// The bucket counts of the tables of kinds 6 to 14.
const unsigned long kOpenFileBuckets[] = {512, 512, 512, 512, 128, 128, 128, 32, 32};

// Gives the list inside the entry itself, so a push or erase through the pointer changes the
// entry. A type other than read or write yields null, which callers must test before use.
std::vector<HandleStruct*>* handleList(OpenFileControl::OpenFileStruct& entry, OpenFileControl::OpenType type)
{
    if (type == OpenFileControl::OPEN_READ)
        return &entry.m_readHandles;
    if (type == OpenFileControl::OPEN_WRITE)
        return &entry.m_writeHandles;
    return nullptr;
}

// Const counterpart of handleList for callers that only need a number. An unknown type counts as 0
// handles.
std::size_t handleCount(const OpenFileControl::OpenFileStruct& entry, OpenFileControl::OpenType type)
{
    if (type == OpenFileControl::OPEN_READ)
        return entry.m_readHandles.size();
    if (type == OpenFileControl::OPEN_WRITE)
        return entry.m_writeHandles.size();
    return 0;
}

// The range test relies on the enumerators from TYPE_CLIP to TYPE_GENERAL being consecutive,
// because table() uses the distance from TYPE_CLIP as an array index.
bool isTableKind(FileNameManage::FileType kind)
{
    return kind >= FileNameManage::TYPE_CLIP && kind <= FileNameManage::TYPE_GENERAL;
}

bool isFixedKind(FileNameManage::FileType kind)
{
    return kind >= FileNameManage::TYPE_INDEX && kind <= FileNameManage::TYPE_SYSPRO;
}

// Takes a linked entry out of its chain; the entry then keeps no links.
void unlinkOpenFile(OpenFileControl::OpenFileStruct* entry)
{
    *entry->m_link = entry->m_next;
    // m_link holds the address of the pointer that leads to an entry: a bucket head or the m_next
    // of its predecessor. The successor inherits that address, since its old one lies inside the
    // entry being taken out.
    if (entry->m_next)
        entry->m_next->m_link = entry->m_link;
    OSKOAPI_LOG_DEBUG(L"HashTabel disconnect OpenFileStruct=%p filename=%S\n", static_cast<void*>(entry),
                      entry->m_name->m_strID.c_str());
    // A null m_link is the mark of an unlinked entry that disconnectList and delOpenFile test.
    entry->m_link = nullptr;
    entry->m_next = nullptr;
}

} // namespace

// ---- OpenFileStruct ----

OpenFileControl::OpenFileStruct::OpenFileStruct(FileNameManage::FileType kind, bool arbitraryNaming)
    : m_name(std::make_shared<FileNameManage>(kind, arbitraryNaming))
{
}

// The entry shares the name object with whoever else holds it, so a path changed in place is seen
// by all holders.
OpenFileControl::OpenFileStruct::OpenFileStruct(std::shared_ptr<FileNameManage> name) : m_name(std::move(name)) {}

bool OpenFileControl::OpenFileStruct::operator==(const FileNameManage& name) const
{
    return m_name->m_strID == name.m_strID;
}

// A handle added twice is stored twice, and decrement removes one occurrence per call. A type
// without a list is ignored.
void OpenFileControl::OpenFileStruct::increment(OpenType type, HandleStruct* handle)
{
    if (std::vector<HandleStruct*>* list = handleList(*this, type))
        list->push_back(handle);
}

// The result tells whether the entry has no handles left in either list, not whether the given
// handle was found. The entry is not removed here; that is delOpenFile's job.
bool OpenFileControl::OpenFileStruct::decrement(OpenType type, HandleStruct* handle)
{
    if (std::vector<HandleStruct*>* list = handleList(*this, type)) {
        const auto found = std::find(list->begin(), list->end(), handle);
        if (found != list->end()) {
            list->erase(found);
        } else if (type == OPEN_READ) {
            OSKOAPI_LOG_DEBUG(L"OpenFileStruct::decrement Read Handle not found\n");
        } else {
            OSKOAPI_LOG_DEBUG(L"OpenFileStruct::decrement Write Handle not found\n");
        }
    }
    return m_readHandles.empty() && m_writeHandles.empty();
}

// The name is compared with the file each handle points to, not with this entry. This matters for
// fixed entries, which are chosen by kind alone without a look at the name.
HandleStruct* OpenFileControl::OpenFileStruct::getHandle(OpenType type, const FileNameManage& name)
{
    const std::vector<HandleStruct*>* list = handleList(*this, type);
    if (!list)
        return nullptr;
    for (HandleStruct* handle : *list) {
        if (handle && handle->m_openFile && *handle->m_openFile == name)
            return handle;
    }
    return nullptr;
}

// Returns true at the first reader that does not share both write and delete access. Readers that
// passed before it stay in the output list, which is appended to and never cleared here.
bool OpenFileControl::OpenFileStruct::checkSharedRead(std::vector<HandleStruct*>& readers) const
{
    constexpr std::uint32_t kShareWriteAndDelete = 0x2 | 0x4;
    for (HandleStruct* handle : m_readHandles) {
        // Both bits must be set: a share mode of 0x3 gives 0x2 after masking and stops the scan,
        // while 0x7 gives 0x6 and passes.
        if ((handle->m_shareMode & kShareWriteAndDelete) != kShareWriteAndDelete)
            return true;
        readers.push_back(handle);
    }
    return false;
}

// ---- HashTabel ----

OpenFileControl::HashTabel::HashTabel(unsigned long count, unsigned mask, HashFunction hash)
    : m_hash(hash), m_buckets(new OpenFileStruct*[count]()), m_mask(mask), m_count(count)
{
}

OpenFileControl::HashTabel::~HashTabel()
{
    for (unsigned long bucket = 0; bucket < m_count; ++bucket) {
        OpenFileStruct* entry = m_buckets[bucket];
        while (entry) {
            // The link must be read before the delete, as it lives inside the entry.
            OpenFileStruct* next = entry->m_next;
            delete entry;
            entry = next;
        }
    }
}

unsigned OpenFileControl::HashTabel::bucketOf(const FileNameManage& name) const
{
    // The mask is below the bucket count for every table built here; the modulo keeps a lookup
    // inside the array should a table be built with a wider mask.
    return static_cast<unsigned>((m_hash(name) & m_mask) % m_count);
}

// On a hit, slot is the address of the pointer to the matching entry. On a miss it is the address
// of the null pointer that ends the chain, so set and insertList can append there without a second
// walk.
bool OpenFileControl::HashTabel::findList(const FileNameManage& name, OpenFileStruct**& slot) const
{
    slot = &m_buckets[bucketOf(name)];
    while (*slot) {
        if (**slot == name)
            return true;
        slot = &(*slot)->m_next;
    }
    return false;
}

OpenFileControl::OpenFileStruct* OpenFileControl::HashTabel::find(const FileNameManage& name) const
{
    OpenFileStruct** slot = nullptr;
    return findList(name, slot) ? *slot : nullptr;
}

// Finds or creates. When the file already has an entry, that entry keeps its own name object and
// the one passed in is dropped.
OpenFileControl::OpenFileStruct* OpenFileControl::HashTabel::set(std::shared_ptr<FileNameManage> name)
{
    OpenFileStruct** slot = nullptr;
    if (findList(*name, slot))
        return *slot;
    auto* entry = new OpenFileStruct(std::move(name));
    // The back link must be the very address that is about to point at the entry, or a later
    // unlink would write to the wrong place.
    entry->m_link = slot;
    *slot = entry;
    return entry;
}

// Links an existing entry under its current name, which decides the bucket. If another entry has
// that name, nothing is changed and the caller still holds an unlinked entry.
bool OpenFileControl::HashTabel::insertList(OpenFileStruct* entry)
{
    OpenFileStruct** slot = nullptr;
    if (findList(*entry->m_name, slot))
        return false;
    entry->m_next = nullptr;
    entry->m_link = slot;
    *slot = entry;
    return true;
}

// Unlinks without deleting, so the entry can be renamed and inserted again. An entry that is
// already unlinked is left alone and also gives true.
bool OpenFileControl::HashTabel::disconnectList(OpenFileStruct* entry)
{
    if (entry->m_link)
        unlinkOpenFile(entry);
    return true;
}

// Searches from the given bucket on and leaves bucket at the one with the match, or at m_count
// when there is none. A further call starts again at the head of that bucket, so it returns the
// same entry unless that was removed or renamed in between.
OpenFileControl::OpenFileStruct* OpenFileControl::HashTabel::findListPartial(unsigned long& bucket,
                                                                             const FileNameManage& directory)
{
    // The trailing slash keeps siblings out: directory "A/B" matches "A/B/x" but not "A/BC/x".
    const std::wstring prefix = directory.m_strID + L"/";
    for (; bucket < m_count; ++bucket) {
        for (OpenFileStruct* entry = m_buckets[bucket]; entry; entry = entry->m_next) {
            if (entry->m_name->m_strID.compare(0, prefix.size(), prefix) == 0)
                return entry;
        }
    }
    return nullptr;
}

// Adds up the handles of all files in the table and stops once the limit is reached. With a limit
// of 3, two files with 2 readers each give 2, then 4, hence true. An empty table gives false even
// for a limit of 0.
bool OpenFileControl::HashTabel::checkAll(OpenType type, unsigned long limit) const
{
    unsigned long sum = 0;
    for (const OpenFileStruct* entry : entries()) {
        sum += handleCount(*entry, type);
        if (sum >= limit)
            return true;
    }
    return false;
}

bool OpenFileControl::HashTabel::checkSharedReadAll(std::vector<HandleStruct*>& readers) const
{
    for (const OpenFileStruct* entry : entries()) {
        if (entry->checkSharedRead(readers))
            return true;
    }
    return false;
}

// The result is a snapshot of pointers, so relinking entries does not disturb a loop over it.
// Deleting one leaves a dangling pointer in it.
std::vector<OpenFileControl::OpenFileStruct*> OpenFileControl::HashTabel::entries() const
{
    std::vector<OpenFileStruct*> all;
    for (unsigned long bucket = 0; bucket < m_count; ++bucket) {
        for (OpenFileStruct* entry = m_buckets[bucket]; entry; entry = entry->m_next)
            all.push_back(entry);
    }
    return all;
}

// ---- OpenFileControl ----

OpenFileControl::OpenFileControl(bool arbitraryNaming) : m_arbitraryNaming(arbitraryNaming)
{
    for (int i = 0; i < kFixedCount; ++i)
        m_fixed[i] = std::make_unique<OpenFileStruct>(static_cast<FileNameManage::FileType>(FileNameManage::TYPE_INDEX + i),
                                                      arbitraryNaming);
    // The naming mode picks the hash for the material kinds; user data and general files use the
    // whole-string hash in either mode.
    const HashFunction materialHash = arbitraryNaming ? &hashArbitrary : &hashCanonical;
    for (int i = 0; i < kTableCount; ++i) {
        const auto kind = static_cast<FileNameManage::FileType>(FileNameManage::TYPE_CLIP + i);
        const bool freeForm = kind == FileNameManage::TYPE_USERDATA || kind == FileNameManage::TYPE_GENERAL;
        const unsigned long buckets = kOpenFileBuckets[i];
        // The bucket counts are powers of two, so count minus one is a mask of all low bits: 512
        // gives 511. A count that is not a power of two would leave some buckets unreachable.
        m_tables[i] = std::make_unique<HashTabel>(buckets, static_cast<unsigned>(buckets - 1),
                                                  freeForm ? &hashArbitrary : materialHash);
    }
}

// Unsigned arithmetic wraps on long names, which is harmless for a hash. "ab" gives 97 * 17 + 98 =
// 1747, which lands in bucket 211 under the mask 511.
unsigned OpenFileControl::hashArbitrary(const FileNameManage& name)
{
    unsigned hash = 0;
    for (const wchar_t c : name.m_strID)
        hash = hash * 17u + static_cast<unsigned>(c);
    return hash;
}

// Hashes the decimal number after the first character and stops at the first non-digit. "M0600"
// gives 600, which is bucket 88 under the mask 511. Names that differ only in the first character
// share a bucket, and the full string comparison in findList tells them apart.
unsigned OpenFileControl::hashCanonical(const FileNameManage& name)
{
    // Without this test, the step past the first character would run beyond the terminator of an
    // empty string.
    if (name.m_strID.empty())
        return 0;
    return static_cast<unsigned>(std::wcstoul(name.m_strID.c_str() + 1, nullptr, 10));
}

OpenFileControl::OpenFileStruct* OpenFileControl::fixedEntry(FileNameManage::FileType kind)
{
    // The range is checked before the subtraction, so the index stays inside the array and other
    // kinds give null.
    return isFixedKind(kind) ? m_fixed[kind - FileNameManage::TYPE_INDEX].get() : nullptr;
}

const OpenFileControl::OpenFileStruct* OpenFileControl::fixedEntry(FileNameManage::FileType kind) const
{
    return isFixedKind(kind) ? m_fixed[kind - FileNameManage::TYPE_INDEX].get() : nullptr;
}

OpenFileControl::HashTabel* OpenFileControl::table(FileNameManage::FileType kind)
{
    return isTableKind(kind) ? m_tables[kind - FileNameManage::TYPE_CLIP].get() : nullptr;
}

const OpenFileControl::HashTabel* OpenFileControl::table(FileNameManage::FileType kind) const
{
    return isTableKind(kind) ? m_tables[kind - FileNameManage::TYPE_CLIP].get() : nullptr;
}

// Sets at most one of the two outputs and leaves the other as it was. For a kind in neither range
// both stay untouched, so the caller must initialise them.
void OpenFileControl::getTable(FileNameManage::FileType kind, const OpenFileStruct*& fixed, const HashTabel*& tableOut) const
{
    if (isFixedKind(kind))
        fixed = fixedEntry(kind);
    else if (isTableKind(kind))
        tableOut = table(kind);
}

// Tells whether at least limit handles of the type are open. A fixed kind ignores the name; for a
// table kind, a null name counts over all files of the kind, and a file without an entry gives
// false whatever the limit.
bool OpenFileControl::checkOpenFile(OpenType type, FileNameManage::FileType kind, const FileNameManage* name,
                                    unsigned long limit) const
{
    if (const OpenFileStruct* fixed = fixedEntry(kind))
        return handleCount(*fixed, type) >= limit;
    const HashTabel* kindTable = table(kind);
    if (!kindTable)
        return false;
    if (!name)
        return kindTable->checkAll(type, limit);
    const OpenFileStruct* entry = kindTable->find(*name);
    return entry && handleCount(*entry, type) >= limit;
}

bool OpenFileControl::checkSharedOpenFile(std::vector<HandleStruct*>& readers, FileNameManage::FileType kind,
                                          const FileNameManage* name) const
{
    if (const OpenFileStruct* fixed = fixedEntry(kind))
        return fixed->checkSharedRead(readers);
    const HashTabel* kindTable = table(kind);
    if (!kindTable)
        return false;
    // As in checkOpenFile, a null name widens the check to every open file of the kind.
    if (!name)
        return kindTable->checkSharedReadAll(readers);
    const OpenFileStruct* entry = kindTable->find(*name);
    return entry && entry->checkSharedRead(readers);
}

HandleStruct* OpenFileControl::getHandle(OpenType type, FileNameManage::FileType kind, const FileNameManage& name)
{
    OpenFileStruct* entry = fixedEntry(kind);
    if (!entry) {
        const HashTabel* kindTable = table(kind);
        entry = kindTable ? kindTable->find(name) : nullptr;
    }
    return entry ? entry->getHandle(type, name) : nullptr;
}

OpenFileControl::OpenFileStruct* OpenFileControl::addOpenFile(OpenType type, std::shared_ptr<FileNameManage> name,
                                                              HandleStruct* handle)
{
    // The kind is read from the name before the pointer is moved into the table below; name must
    // not be used after that. A fixed entry keeps its own name object and ignores this one.
    OpenFileStruct* entry = fixedEntry(name->m_type);
    if (!entry) {
        HashTabel* kindTable = table(name->m_type);
        if (!kindTable)
            return nullptr;
        entry = kindTable->set(std::move(name));
    }
    entry->increment(type, handle);
    return entry;
}

// Does not look at the handle lists, so call it once decrement has reported both empty. The
// pointer is invalid afterwards for a table entry, while a fixed entry survives.
void OpenFileControl::delOpenFile(OpenFileStruct* entry)
{
    // Only table entries are linked; the fixed entries never are.
    if (!entry || !entry->m_link)
        return;
    unlinkOpenFile(entry);
    delete entry;
}

bool OpenFileControl::setDirty(const FileNameManage& name)
{
    OpenFileStruct* entry = fixedEntry(name.m_type);
    if (!entry) {
        const HashTabel* kindTable = table(name.m_type);
        entry = kindTable ? kindTable->find(name) : nullptr;
    }
    // Only a file that is open for writing can be marked dirty.
    if (!entry || entry->m_writeHandles.empty())
        return false;
    entry->m_dirty = true;
    return true;
}

bool OpenFileControl::renameOpenFile(FileNameManage::FileType kind, std::shared_ptr<FileNameManage> from,
                                     std::shared_ptr<FileNameManage> to, bool directory)
{
    OSKOAPI_LOG_DEBUG(L"OpenFileControl::renameOpenFile() from=%S -> to=%S\n", from->m_strID.c_str(),
                      to->m_strID.c_str());
    // Fixed kinds have no table, so a rename of one is refused here.
    HashTabel* kindTable = table(kind);
    if (!kindTable)
        return false;

    // An entry is moved only when no other open file has its new name, so that no entry is ever
    // left outside the table with its handles.
    const auto relink = [kindTable](OpenFileStruct* entry, const FileNameManage& newName,
                                    const std::function<void()>& rename) {
        const OpenFileStruct* holder = kindTable->find(newName);
        // A holder equal to the entry itself means the name does not change, and that is allowed.
        if (holder && holder != entry) {
            OSKOAPI_LOG_INFO(L"HashTabel exist OpenFileStruct=%p filename=%S\n", static_cast<void*>(entry),
                             newName.m_strID.c_str());
            return false;
        }
        // The order matters: insertList overwrites both links, so the old chain must be left
        // first, and it hashes the entry's name, so the new name must be in place before it runs.
        kindTable->disconnectList(entry);
        rename();
        kindTable->insertList(entry);
        OSKOAPI_LOG_DEBUG(L"HashTabel reconnect OpenFileStruct=%p filename=%S WriteCount=%d ReadCount=%d\n",
                          static_cast<void*>(entry), entry->m_name->m_strID.c_str(),
                          static_cast<int>(entry->m_writeHandles.size()), static_cast<int>(entry->m_readHandles.size()));
        return true;
    };

    if (!directory) {
        OpenFileStruct* entry = kindTable->find(*from);
        // A file that is not open has nothing to update, which counts as success.
        if (!entry)
            return true;
        // The entry switches to the caller's name object; other holders of the old object keep the
        // old name.
        return relink(entry, *to, [&] { entry->m_name = to; });
    }

    // Every entry below the directory is collected before any moves: a moved entry may land in a
    // later bucket, and must not be found and moved again.
    std::vector<OpenFileStruct*> below;
    const std::wstring prefix = from->m_strID + L"/";
    for (OpenFileStruct* entry : kindTable->entries()) {
        if (entry->m_name->m_strID.compare(0, prefix.size(), prefix) == 0)
            below.push_back(entry);
    }
    bool moved = true;
    for (OpenFileStruct* entry : below) {
        // The new name is built on a copy, so the shared name object stays unchanged if the move
        // is refused.
        FileNameManage newName(*entry->m_name);
        // The rest of the path keeps its leading slash: from "A/B" to "C", "A/B/x" gives "C" +
        // "/x" = "C/x".
        newName.m_strID = to->m_strID + entry->m_name->m_strID.substr(from->m_strID.size());
        moved = relink(entry, newName, [&] { entry->m_name->replaceDirPath(from->m_strID, to->m_strID); });
    }
    return moved;
}
