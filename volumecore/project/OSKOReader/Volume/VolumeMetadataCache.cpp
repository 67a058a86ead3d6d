// The volume metadata cache: files read whole into memory, keyed by volume-relative path.
#include <Volume/VolumeMetadataCache.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <istream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/iostreams/stream.hpp>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/PATH.h>
#include <OSKOCOREAPI/SDKException.h>
#include <OSKOCOREAPI/VolumeConfinement.h>
#include <OSKOCOREAPI/xstring.h>

// Reads a volume's management files whole into memory and hands them out as shared buffers or
// streams. Public methods turn a file kind or a material id into a key, a path built with an empty
// root, and pass it to the key-level update, move, erase, test and get methods, which work on one
// map under a recursive mutex. create loads the disc-level files; material files follow through
// addMaterial, prefetchMaterial or the single updates. The same mutex guards a table of KLV sizes
// and a table of clip sizes protected by a drop counter. MemorySource and MemorySink adapt byte
// vectors to Boost streams.
#define CACHE_WIDEN2(x) L##x
// The second level lets __FILE__ expand before L is pasted on; a direct CACHE_WIDEN2(__FILE__)
// would give the single token L__FILE__.
#define CACHE_WIDEN(x) CACHE_WIDEN2(x)

namespace OSKOCORE {

namespace {

[[noreturn]] void throwCacheIo(unsigned long line, const std::wstring& path, const wchar_t* what)
{
    // The line comes from the caller, so the exception points at the check that failed and not at
    // this helper.
    throw SDKException(__FILE__, line, OSKO_ERROR_IO, path + what);
}

// Reads the regular file at path whole into buffer; see NRTFileCache::create.
void cacheReadFile(const std::wstring& path, const std::wstring& confineTo, std::vector<char>& buffer)
{
    const std::string utf8 = xercesc_x::w2c(path.c_str());
    // Non-blocking, so that a FIFO is refused at once instead of waiting for a writer.
    const int fd = ::open(utf8.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throwCacheIo(__LINE__, path, L" open error");
    // From here the FILE owns fd, and each later throw closes both through fclose. If fdopen fails
    // there is no FILE and the deleter does not run, which is why that branch closes fd by hand.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(::fdopen(fd, "rb"), &std::fclose);
    if (!file) {
        ::close(fd);
        throwCacheIo(__LINE__, path, L" open error");
    }
    // The checks use the open descriptor, not the path, so they hold for the very file that is
    // read even if the path is replaced meanwhile. The size limit is exclusive: a file of exactly
    // kMaxFileSize bytes is refused.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        st.st_size >= FSM::NRTFileCache::kMaxFileSize)
        throwCacheIo(__LINE__, path, L" open error");
    // Tested before a byte is read. An empty confineTo means no confinement.
    if (!confineTo.empty() && !isOpenFileInsideFolder(fd, utf8, xercesc_x::w2c(confineTo.c_str())))
        throwCacheIo(__LINE__, path, L" open error");

    // The size is the one fstat saw. An empty file passes with an empty buffer, a file that shrank
    // since then ends as a read error, and one that grew is read up to the old size.
    buffer.resize(static_cast<std::size_t>(st.st_size));
    if (std::fread(buffer.data(), 1, buffer.size(), file.get()) != buffer.size()) {
        buffer.clear();
        throwCacheIo(__LINE__, path, L" read error");
    }
}

} // namespace

namespace FSM {

// An empty cache without a path; nothing is read, and getVector is the way to put content into it.
std::shared_ptr<NRTFileCache> NRTFileCache::create()
{
    return std::shared_ptr<NRTFileCache>(new NRTFileCache(std::wstring()));
}

std::shared_ptr<NRTFileCache> NRTFileCache::create(const std::wstring& path)
{
    return create(path, std::wstring());
}

// Returns a cache whose file was read completely, or throws; a partly filled one does not get out.
// An empty path is no error and gives an empty cache.
std::shared_ptr<NRTFileCache> NRTFileCache::create(const std::wstring& path, const std::wstring& confineTo)
{
    std::shared_ptr<NRTFileCache> cache(new NRTFileCache(path));
    if (path.empty())
        return cache;
    try {
        cacheReadFile(path, confineTo, cache->m_buffer);
    } catch (const SDKException& e) {
        // Saved first, because the logging call may itself change errno.
        const int savedErrno = errno;
        OSKOLogger::WriteLog(1, OSKOLogger::LOG_LEVEL_INFO, 0, CACHE_WIDEN(__FILE__), __FUNCTION__, __LINE__,
                             L"TargetFile cache error [path_=%ls errorno=%d]", path.c_str(), savedErrno);
        throw;
    } catch (const std::exception&) {
        // Other failures, such as bad_alloc from sizing the buffer, are turned into the same I/O
        // error, so callers can handle SDKException alone.
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_IO, path);
    }
    return cache;
}

NRTFileCache::NRTFileCache(const std::wstring& path) : m_path(path) {}

NRTFileCache::~NRTFileCache() = default;

const std::wstring& NRTFileCache::getPath() const
{
    return m_path;
}

std::size_t NRTFileCache::getSize() const
{
    return m_buffer.size();
}

// The bytes have no terminating zero, so use getSize with them. The pointer ends with this object
// or when the vector from getVector reallocates.
const char* NRTFileCache::getBuffer() const
{
    return m_buffer.data();
}

std::vector<char>& NRTFileCache::getVector()
{
    return m_buffer;
}

// The stream refers to m_buffer without copying it, so this object must outlive the stream.
// VolumeMetadataCache::getStream takes care of that for its callers.
std::shared_ptr<std::istream> NRTFileCache::getStream() const
{
    return std::make_shared<boost::iostreams::stream<MemorySource>>(MemorySource(m_buffer));
}

} // namespace FSM

namespace {

// The keys of one material's files, built with an empty root.
std::wstring cacheNrtKey(const std::wstring& id) { return PATH::RLANRTMetaPath(std::wstring(), id); }
std::wstring cachePictPtrKey(const std::wstring& id) { return PATH::RLAPictPtrPath(std::wstring(), id); }
std::wstring cacheEditListKey(const std::wstring& id) { return PATH::RLAEditlistPath(std::wstring(), id); }
std::wstring cacheKlvKey(const std::wstring& id) { return PATH::RLAKlvMetaPath(std::wstring(), id); }

} // namespace

std::shared_ptr<VolumeMetadataCache> VolumeMetadataCache::create(const std::wstring& rootPath)
{
    std::shared_ptr<VolumeMetadataCache> cache(new VolumeMetadataCache(rootPath));
    try {
        cache->updateDiscMeta();
    } catch (...) {
        // A volume without a readable DISCMETA.XML opens without it.
    }
    // A missing DISCINFO or alias file is accepted here, since both go through updateIfExist. A
    // DISCINFO that exists but cannot be read, or an index unreadable in both its main and backup
    // file, ends the opening as a corrupted disc.
    try {
        cache->updateDiscinfo();
        cache->updateIndex();
        cache->updateAlias();
    } catch (...) {
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_DISC_CORRUPTED, rootPath);
    }
    return cache;
}

VolumeMetadataCache::VolumeMetadataCache(const std::wstring& rootPath) : m_rootPath(rootPath) {}

VolumeMetadataCache::~VolumeMetadataCache() = default;

bool VolumeMetadataCache::updateIndex()
{
    // The index gives every clip's duration and channels.
    dropClipFileSize(std::wstring());
    // Any failure on the main index leads to the backup; a failure there goes to the caller.
    try {
        return update(PATH::RLAIndexPath(std::wstring()));
    } catch (...) {
        return updateIndexBUP();
    }
}

// Stores the backup's content under the main index key, so testIndex and getIndexCache serve it
// with no sign of where it came from.
bool VolumeMetadataCache::updateIndexBUP()
{
    dropClipFileSize(std::wstring());
    return updateForBUP(PATH::RLAIndexBupPath(std::wstring()), PATH::RLAIndexPath(std::wstring()));
}

bool VolumeMetadataCache::updateDiscMeta()
{
    return update(PATH::RLADiscMetaPath(std::wstring()));
}

// An alias list that cannot be read counts as absent: its entry is already erased, so testAlias
// answers false too.
bool VolumeMetadataCache::updateAlias()
{
    try {
        return updateIfExist(PATH::RLAAliasListPath(std::wstring()));
    } catch (const SDKException&) {
        return false;
    }
}

bool VolumeMetadataCache::updateDiscinfo()
{
    return updateIfExist(PATH::RLADiscinfoPath(std::wstring()));
}

// Strict loading: a file that exists but cannot be read throws. prefetchMaterial skips such a file
// and carries on.
bool VolumeMetadataCache::addMaterial(const std::wstring& id)
{
    return addMaterialFiles(id, false);
}

void VolumeMetadataCache::prefetchMaterial(const std::wstring& id)
{
    addMaterialFiles(id, true);
}

// The result speaks for the picture pointer or edit list file, not for the non-real-time metadata.
// An id of neither kind gives false even when its metadata was cached. KLV metadata is not loaded
// here; getKlvMetaCache fetches it on demand.
bool VolumeMetadataCache::addMaterialFiles(const std::wstring& id, bool tolerant)
{
    // A failed read has dropped the entry already (updateIfExist).
    const auto read = [tolerant](const std::function<bool()>& update) {
        try {
            return update();
        } catch (const SDKException&) {
            if (!tolerant)
                throw;
            return false;
        }
    };
    dropClipFileSize(id);
    read([&] { return updateNrtMeta(id); });
    if (PATH::isClipId(id))
        return read([&] { return updatePictPtr(id); });
    if (PATH::isEditlistId(id))
        return read([&] { return updateEditList(id); });
    return false;
}

// Stops at the first material that throws; those before it stay loaded.
void VolumeMetadataCache::addMaterials(const std::vector<std::wstring>& ids)
{
    for (const auto& id : ids)
        addMaterial(id);
}

// Covers each key a material can have without asking what kind of id it is; erasing an absent
// entry does nothing.
void VolumeMetadataCache::eraseMaterial(const std::wstring& id)
{
    dropClipFileSize(id);
    erase(cacheNrtKey(id));
    erase(cacheKlvKey(id));
    eraseKLVSize(cacheKlvKey(id));
    erase(cachePictPtrKey(id));
    erase(cacheEditListKey(id));
}

void VolumeMetadataCache::eraseMaterials(const std::vector<std::wstring>& ids)
{
    for (const auto& id : ids)
        eraseMaterial(id);
}

// Re-keys the cached content without touching the disk. Clip sizes are dropped for both ids
// instead of moved, so they must be determined again.
void VolumeMetadataCache::moveMaterial(const std::wstring& fromId, const std::wstring& toId)
{
    if (fromId == toId)
        return;
    dropClipFileSize(fromId);
    dropClipFileSize(toId);
    move(cacheNrtKey(fromId), cacheNrtKey(toId));
    move(cacheKlvKey(fromId), cacheKlvKey(toId));
    moveKLVSize(cacheKlvKey(fromId), cacheKlvKey(toId));
    move(cachePictPtrKey(fromId), cachePictPtrKey(toId));
    move(cacheEditListKey(fromId), cacheEditListKey(toId));
}

bool VolumeMetadataCache::updateNrtMeta(const std::wstring& id)
{
    dropClipFileSize(id);
    return updateIfExist(cacheNrtKey(id));
}

bool VolumeMetadataCache::updatePictPtr(const std::wstring& id)
{
    dropClipFileSize(id);
    return updateIfExist(cachePictPtrKey(id));
}

bool VolumeMetadataCache::updateEditList(const std::wstring& id)
{
    return updateIfExist(cacheEditListKey(id));
}

bool VolumeMetadataCache::updateKlvMeta(const std::wstring& id)
{
    dropClipFileSize(id);
    const bool read = updateIfExist(cacheKlvKey(id));
    // Must follow the read: -1 asks for a lookup, which prefers the length of the file just
    // cached. A cached file of 4096 bytes records 4096; without a file, -1 stays as a record of
    // absence.
    updateKLVSizeIfExist(cacheKlvKey(id), -1);
    return read;
}

// Records a size without reading the file. A negative size makes getKlvMetaSize report the
// metadata as absent.
bool VolumeMetadataCache::updateKlvMetaFileSize(const std::wstring& id, std::int64_t size)
{
    dropClipFileSize(id);
    return updateKLVSize(cacheKlvKey(id), size);
}

bool VolumeMetadataCache::testIndex()
{
    return test(PATH::RLAIndexPath(std::wstring()));
}

bool VolumeMetadataCache::testDiscMeta()
{
    return test(PATH::RLADiscMetaPath(std::wstring()));
}

bool VolumeMetadataCache::testAlias()
{
    return test(PATH::RLAAliasListPath(std::wstring()));
}

bool VolumeMetadataCache::testNrtMeta(const std::wstring& id)
{
    return test(cacheNrtKey(id));
}

bool VolumeMetadataCache::testPictPtr(const std::wstring& id)
{
    return test(cachePictPtrKey(id));
}

bool VolumeMetadataCache::testEditList(const std::wstring& id)
{
    return test(cacheEditListKey(id));
}

bool VolumeMetadataCache::testKlvMeta(const std::wstring& id)
{
    return test(cacheKlvKey(id));
}

std::shared_ptr<FSM::NRTFileCache> VolumeMetadataCache::getIndexCache()
{
    return getCache(PATH::RLAIndexPath(std::wstring()));
}

std::shared_ptr<FSM::NRTFileCache> VolumeMetadataCache::getDiscMetaCache()
{
    return getCache(PATH::RLADiscMetaPath(std::wstring()));
}

std::shared_ptr<FSM::NRTFileCache> VolumeMetadataCache::getAliasCache()
{
    return getCache(PATH::RLAAliasListPath(std::wstring()));
}

std::shared_ptr<FSM::NRTFileCache> VolumeMetadataCache::getNrtMetaCache(const std::wstring& id)
{
    return getCache(cacheNrtKey(id));
}

std::shared_ptr<FSM::NRTFileCache> VolumeMetadataCache::getPictPtrCache(const std::wstring& id)
{
    return getCache(cachePictPtrKey(id));
}

std::shared_ptr<FSM::NRTFileCache> VolumeMetadataCache::getEditListCache(const std::wstring& id)
{
    return getCache(cacheEditListKey(id));
}

// Loads the file on first use. Returns null when it does not exist, and throws when it exists but
// cannot be read.
std::shared_ptr<FSM::NRTFileCache> VolumeMetadataCache::getKlvMetaCache(const std::wstring& id)
{
    if (!testKlvMeta(id))
        updateIfExist(cacheKlvKey(id));
    return getCache(cacheKlvKey(id));
}

// The key must have the form the other methods use, a path built with an empty root; a full path
// finds nothing.
std::shared_ptr<FSM::NRTFileCache> VolumeMetadataCache::getRLANRTCache(const std::wstring& key)
{
    return getCache(key);
}

// A recorded size wins over the cached file's length. A recorded -1 is copied to size but returns
// false; with neither source, size is left untouched.
bool VolumeMetadataCache::getKlvMetaSize(const std::wstring& id, std::int64_t& size)
{
    const std::wstring key = cacheKlvKey(id);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto known = m_klvSizes.find(key);
    if (known != m_klvSizes.end()) {
        size = known->second;
        return known->second >= 0;
    }
    const auto file = m_files.find(key);
    if (file == m_files.end())
        return false;
    size = static_cast<std::int64_t>(file->second->getSize());
    return true;
}

// Consults the size table alone and returns true for a recorded -1 as well, so the caller must
// check the sign.
bool VolumeMetadataCache::getKlvMapMetaSize(const std::wstring& id, std::int64_t& size)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto known = m_klvSizes.find(cacheKlvKey(id));
    if (known == m_klvSizes.end())
        return false;
    size = known->second;
    return true;
}

// Takes no lock itself; the caller must hold m_mutex.
void VolumeMetadataCache::readInto(const std::wstring& sourceKey, const std::wstring& key)
{
    // Confined to the root: a management file that is a link out of the volume is refused.
    m_files[key] = FSM::NRTFileCache::create(PATH::RLAFullPath(m_rootPath, sourceKey), m_rootPath);
}

// Erases before reading, so old content is not served after a failed read. Whoever already holds
// the old cache object keeps it intact. Failure shows as an exception, not as false.
bool VolumeMetadataCache::update(const std::wstring& key)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_files.erase(key);
    readInto(key, key);
    return true;
}

bool VolumeMetadataCache::updateForBUP(const std::wstring& sourceKey, const std::wstring& key)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_files.erase(key);
    readInto(sourceKey, key);
    return true;
}

bool VolumeMetadataCache::updateIfExist(const std::wstring& key)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Erased before the existence check, so a file that has vanished from the volume also leaves
    // the cache.
    m_files.erase(key);
    if (!PATH::RLAFileExists(PATH::RLAFullPath(m_rootPath, key)))
        return false;
    // update locks m_mutex again, which is why the mutex is recursive.
    return update(key);
}

bool VolumeMetadataCache::erase(const std::wstring& key)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_files.erase(key) != 0;
}

// With nothing cached under fromKey, toKey keeps what it had; otherwise its old entry is replaced.
bool VolumeMetadataCache::move(const std::wstring& fromKey, const std::wstring& toKey)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto from = m_files.find(fromKey);
    if (from == m_files.end())
        return false;
    std::shared_ptr<FSM::NRTFileCache> moved = from->second;
    m_files.erase(from);
    m_files[toKey] = std::move(moved);
    return true;
}

bool VolumeMetadataCache::test(const std::wstring& key)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_files.count(key) != 0;
}

// Gives 0 both for an empty file and for one not cached; test tells them apart.
std::size_t VolumeMetadataCache::getSize(const std::wstring& key)
{
    const auto cache = getCache(key);
    return cache ? cache->getSize() : 0;
}

// The local reference ends on return, so the pointer lives only as long as the map entry or
// another holder of the cache object. Take getCache when the entry may be re-read meanwhile.
const char* VolumeMetadataCache::getBuffer(const std::wstring& key)
{
    const auto cache = getCache(key);
    return cache ? cache->getBuffer() : nullptr;
}

namespace {

[[noreturn]] void throwCacheNotCached(unsigned long line, const std::wstring& key)
{
    throw SDKException(__FILE__, line, OSKO_ERROR_INTERNAL, L"file \"" + key + L"\" not cached");
}

// A stream that keeps the file it reads alive: the entry may be re-read while the stream is in use.
struct CacheStreamHolder {
    // Declared before stream so that it is destroyed after it; the stream reads from this file's
    // buffer.
    std::shared_ptr<FSM::NRTFileCache> file;
    std::shared_ptr<std::istream> stream;
};

} // namespace

// The reference has the same lifetime as the pointer from getBuffer. An absent key throws, as
// there is no null reference to return.
std::vector<char>& VolumeMetadataCache::getVector(const std::wstring& key)
{
    const auto cache = getCache(key);
    if (!cache)
        throwCacheNotCached(__LINE__, key);
    return cache->getVector();
}

std::shared_ptr<std::istream> VolumeMetadataCache::getStream(const std::wstring& key)
{
    auto holder = std::make_shared<CacheStreamHolder>();
    holder->file = getCache(key);
    if (!holder->file)
        throwCacheNotCached(__LINE__, key);
    holder->stream = holder->file->getStream();
    std::istream* stream = holder->stream.get();
    // The aliasing constructor: callers see the stream, while the reference count belongs to the
    // holder, so the file lives until the last copy of this pointer is gone.
    return std::shared_ptr<std::istream>(std::move(holder), stream);
}

// Returns null when the key is not cached. The returned reference keeps the content alive even if
// the entry is replaced or erased afterwards.
std::shared_ptr<FSM::NRTFileCache> VolumeMetadataCache::getCache(const std::wstring& key)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_files.find(key);
    return found == m_files.end() ? nullptr : found->second;
}

// Takes the size from the first source that has one: the argument unless it is -1, the cached
// file, then the file on disk.
bool VolumeMetadataCache::updateKLVSizeIfExist(const std::wstring& key, std::int64_t size)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::int64_t& entry = m_klvSizes[key];
    // Set before the lookups, so that finding nothing leaves -1, known to be absent, and not an
    // older size.
    entry = -1;
    if (size != -1) {
        entry = size;
        return true;
    }
    const auto file = m_files.find(key);
    if (file != m_files.end()) {
        entry = static_cast<std::int64_t>(file->second->getSize());
        return true;
    }
    std::int64_t fileSize = -1;
    if (!PATH::RLAFileExists(PATH::RLAFullPath(m_rootPath, key), fileSize))
        return false;
    entry = fileSize;
    return true;
}

bool VolumeMetadataCache::updateKLVSize(const std::wstring& key, std::int64_t size)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_klvSizes[key] = size;
    return true;
}

bool VolumeMetadataCache::eraseKLVSize(const std::wstring& key)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_klvSizes.erase(key);
    return true;
}

bool VolumeMetadataCache::moveKLVSize(const std::wstring& fromKey, const std::wstring& toKey)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto from = m_klvSizes.find(fromKey);
    if (from == m_klvSizes.end())
        return false;
    const std::int64_t size = from->second;
    m_klvSizes.erase(from);
    m_klvSizes[toKey] = size;
    return true;
}

const std::wstring& VolumeMetadataCache::getRootPath() const
{
    return m_rootPath;
}

// stamp is set on a miss too: the caller determines the size without the lock and passes the stamp
// back to setClipFileSize. One size is kept per id, so a different mode counts as a miss.
bool VolumeMetadataCache::getClipFileSize(
    const std::wstring& id, _OSKO_DATA_ITEM_MODE mode, std::int64_t& size, std::uint64_t& stamp)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    stamp = m_clipFileSizeDrops;
    const auto known = m_clipFileSizes.find(id);
    if (known == m_clipFileSizes.end() || known->second.mode != mode)
        return false;
    size = known->second.size;
    return true;
}

void VolumeMetadataCache::setClipFileSize(
    const std::wstring& id, _OSKO_DATA_ITEM_MODE mode, std::int64_t size, std::uint64_t stamp)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Rejects a size that may be outdated. If the stamp was 7 and a drop raised the counter to 8
    // meanwhile, the size is discarded. The counter is shared, so a drop for another id rejects it
    // as well.
    if (stamp == m_clipFileSizeDrops)
        m_clipFileSizes[id] = ClipFileSize {mode, size};
}

void VolumeMetadataCache::dropClipFileSize(const std::wstring& id)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Counted even when there is nothing to erase, because a size for this id may be under way in
    // another thread. An empty id clears the sizes of all clips.
    ++m_clipFileSizeDrops;
    if (id.empty())
        m_clipFileSizes.clear();
    else
        m_clipFileSizes.erase(id);
}

// Clamps to 0..size, comparing before adding so the sum cannot overflow. With base 10 and size
// 100, offset -20 gives 0 and offset 95 gives 100, since 95 exceeds the 90 left. base must not be
// negative.
std::int64_t clampedSeekPosition(std::int64_t base, std::int64_t offset, std::int64_t size)
{
    std::int64_t position = 0;
    if (offset < 0)
        position = offset < -base ? 0 : base + offset;
    else
        position = offset > size - base ? size : base + offset;
    // Matters when base lies past the end, as after the buffer shrank: base 120, offset -5 and
    // size 100 give 115, cut to 100.
    return std::min(position, size);
}

// Keeps the address of the vector, not a copy; the vector must outlive the source and its copies.
MemorySource::MemorySource(const std::vector<char>& buffer) : m_position(0), m_buffer(&buffer) {}

std::streamsize MemorySource::read(char* s, std::streamsize n)
{
    const auto size = static_cast<std::int64_t>(m_buffer->size());
    // -1 is how a Boost source reports the end. With 10 bytes and position 8, a request for 4
    // delivers 2, and the next one gets -1.
    if (m_position >= size || n <= 0)
        return -1;
    const std::int64_t count = std::min<std::int64_t>(n, size - m_position);
    std::copy_n(m_buffer->data() + m_position, count, s);
    m_position += count;
    return static_cast<std::streamsize>(count);
}

// A target outside the buffer is clamped instead of failing, and an unknown direction leaves the
// position as it was.
std::streampos MemorySource::seek(boost::iostreams::stream_offset offset, std::ios_base::seekdir way)
{
    const auto size = static_cast<std::int64_t>(m_buffer->size());
    std::int64_t base = 0;
    if (way == std::ios_base::cur)
        base = m_position;
    else if (way == std::ios_base::end)
        base = size;
    else if (way != std::ios_base::beg)
        return m_position;
    m_position = clampedSeekPosition(base, offset, size);
    return m_position;
}

// Appends to the caller's vector, keeping what it already holds; the vector must outlive the sink.
MemorySink::MemorySink(std::vector<char>& buffer) : m_buffer(&buffer) {}

std::streamsize MemorySink::write(const char* s, std::streamsize n)
{
    m_buffer->insert(m_buffer->end(), s, s + n);
    return n;
}

} // namespace OSKOCORE
