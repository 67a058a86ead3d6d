// The virtual file reader: reads one cached or generated metadata file of a volume.
#include <Reader/VirtualFileReader.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <Volume/FileStructureManager.h>
#include <Volume/VolumeMetadataCache.h>

namespace OSKOCORE {

namespace {

// Turns the weak reference into an owning one for the length of a call, so the cache cannot be
// destroyed while its size or bytes are in use. An expired cache is reported as
// OSKO_ERROR_ACCESS_DENIED.
std::shared_ptr<FSM::NRTFileCache> lockVirtualFileCache(const std::weak_ptr<FSM::NRTFileCache>& cache)
{
    std::shared_ptr<FSM::NRTFileCache> held = cache.lock();
    assertionCheck(__FILE__, __LINE__, held != nullptr, OSKO_ERROR_ACCESS_DENIED, "cache has been invalidated");
    return held;
}

// The volume's lock, held while a generated buffer is read: the volume's notifications rewrite
// those buffers under it. Keeps the volume alive while held; nothing without a volume.
class VirtualFileVolumeLock {
public:
    explicit VirtualFileVolumeLock(std::shared_ptr<FileStructureManager> volume) : m_volume(std::move(volume))
    {
        if (m_volume)
            m_lock = std::unique_lock<std::mutex>(m_volume->mutex());
    }

private:
    // Must stay declared before m_lock: members are destroyed in reverse order, so the mutex is
    // released before the reference that keeps its volume alive is dropped.
    std::shared_ptr<FileStructureManager> m_volume;
    std::unique_lock<std::mutex> m_lock;
};

} // namespace

// The reader stores both pointers as weak references, so it keeps neither volume nor cache alive;
// the cache needs another owner for as long as reads are to succeed.
std::shared_ptr<VirtualFileReader> VirtualFileReader::create(std::shared_ptr<FileStructureManager> parent,
                                                             std::shared_ptr<FSM::NRTFileCache> cache,
                                                             const std::wstring& path, _OSKO_NAMING_MODE namingMode)
{
    assertionCheck(__FILE__, __LINE__, cache != nullptr, OSKO_ERROR_INTERNAL, "no cache specified");
    return std::make_shared<VirtualFileReader>(parent, cache, path, namingMode);
}

VirtualFileReader::VirtualFileReader(std::weak_ptr<FileStructureManager> parent, std::weak_ptr<FSM::NRTFileCache> cache,
                                     const std::wstring& path, _OSKO_NAMING_MODE namingMode)
    : GenericReaderWriter(std::move(parent)), m_path(path), m_namingMode(namingMode), m_cache(std::move(cache))
{
}

VirtualFileReader::~VirtualFileReader() = default;

std::int64_t VirtualFileReader::GetFileSize()
{
    // The reader's own mutex is not needed here, since m_position is not touched.
    const VirtualFileVolumeLock volumeLock(getParent());
    return static_cast<std::int64_t>(lockVirtualFileCache(m_cache)->getSize());
}

void VirtualFileReader::Read(void* buffer, std::uint32_t length, std::uint32_t* read)
{
    // Lock order is volume first, then reader, as in Seek; reversing it in one place could
    // deadlock two threads.
    const VirtualFileVolumeLock volumeLock(getParent());
    std::lock_guard<std::mutex> lock(mutex());
    assertionCheck(__FILE__, __LINE__, buffer != nullptr, OSKO_ERROR_INVALID_PARAMETER, "null buffer");
    // Cleared before the cache is checked, so the count is 0 on an expired cache and at the end of
    // the file.
    if (read != nullptr)
        *read = 0;
    const auto cache = lockVirtualFileCache(m_cache);
    const auto size = static_cast<std::int64_t>(cache->getSize());
    // The size is fetched anew on each call, so the position is compared again; this also keeps
    // the subtraction below positive.
    if (m_position >= size)
        return;
    // The minimum is taken in 64 bits and never exceeds length, so the narrowing loses nothing.
    // With size 1000, position 900 and length 200, n is 100 and the position becomes 1000; the
    // next read gives 0 bytes.
    const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(size - m_position, length));
    if (n != 0) {
        std::memcpy(buffer, cache->getBuffer() + m_position, n);
        m_position += n;
    }
    if (read != nullptr)
        *read = n;
}

void VirtualFileReader::Seek(std::int64_t offset, std::int64_t* newPosition, OSKO_Whence whence)
{
    const VirtualFileVolumeLock volumeLock(getParent());
    std::lock_guard<std::mutex> lock(mutex());
    // Reports the old position first, so a seek that throws still leaves the caller with the true
    // one.
    if (newPosition != nullptr)
        *newPosition = m_position;
    const auto cache = lockVirtualFileCache(m_cache);
    const auto size = static_cast<std::int64_t>(cache->getSize());
    std::int64_t base = 0;
    switch (whence) {
    case OSKO_WHENCE_BEGIN:
        break;
    case OSKO_WHENCE_CURRENT:
        base = m_position;
        break;
    case OSKO_WHENCE_END:
        base = size;
        break;
    default:
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INVALID_PARAMETER,
                           "invalid seek reference (" + std::to_string(static_cast<long>(whence)) + ")");
    }
    // Assigned only once whence has been accepted, so an invalid one leaves the position
    // unchanged.
    m_position = clampedSeekPosition(base, offset, size);
    if (newPosition != nullptr)
        *newPosition = m_position;
}

// The reference points into the reader and must not be used after the reader is gone.
const std::wstring& VirtualFileReader::getPath() const
{
    return m_path;
}

_OSKO_NAMING_MODE VirtualFileReader::getNamingMode() const
{
    return m_namingMode;
}

} // namespace OSKOCORE
