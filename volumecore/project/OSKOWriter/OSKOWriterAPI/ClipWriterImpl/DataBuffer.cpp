// DataBuffer: the clip writer's byte ring.
#include <ClipWriterImpl/DataBuffer.h>

#include <algorithm>
#include <cstring>

#include <AnnulusFileIO/BlockPool.h>
#include <AnnulusFileIO/CopyCount.h>

using AnnulusFileIO::countCopy;

// The storage is left uninitialised: pages the stream never reaches are never touched, and the
// pool hands the same block to the next clip of the process.
DataBuffer::DataBuffer()
    : m_storage(reinterpret_cast<char*>(AnnulusFileIO::BlockPool::take(kCapacity)))
    , m_write(m_storage)
    , m_read(m_storage)
    , m_count(0)
    , m_dataAvailable(true, false)
    , m_spaceAvailable(true, true)
    , m_wakeThreshold(0)
    , m_readerWaiting(false)
    , m_eof(false)
    , m_readError(false)
{
}

DataBuffer::~DataBuffer()
{
    AnnulusFileIO::BlockPool::give(reinterpret_cast<std::uint8_t*>(m_storage), kCapacity);
}

// Stores what fits and returns that count, possibly 0; the caller holds m_mutex. A run that
// crosses the end is split: with 10 bytes left before the end and 30 to store, 10 go there, 20 go
// to the start, and m_write ends up 20 bytes in.
std::size_t DataBuffer::writeBuffer(const char* src, std::size_t size)
{
    size = std::min(size, kCapacity - m_count);
    if (size == 0)
        return 0;
    char* const end = m_storage + kCapacity;
    const std::size_t first = std::min(size, static_cast<std::size_t>(end - m_write));
    std::memcpy(m_write, src, first);
    if (first < size)
        std::memcpy(m_storage, src + first, size - first);
    m_write = first < size ? m_storage + (size - first) : m_write + first;
    // The pointer never rests on the end, so the next call has at least one byte of room ahead of
    // it before the wrap.
    if (m_write == end)
        m_write = m_storage;
    m_count += size;
    countCopy(size);
    return size;
}

std::size_t DataBuffer::readBuffer(char* dst, std::size_t size)
{
    size = std::min(size, m_count);
    if (size == 0)
        return 0;
    char* const end = m_storage + kCapacity;
    const std::size_t first = std::min(size, static_cast<std::size_t>(end - m_read));
    std::memcpy(dst, m_read, first);
    if (first < size)
        std::memcpy(dst + first, m_storage, size - first);
    m_read = first < size ? m_storage + (size - first) : m_read + first;
    if (m_read == end)
        m_read = m_storage;
    m_count -= size;
    return size;
}

// Counts down the bytes a blocked writer asked for, so that it is not woken by each small read: a
// threshold of 100 drops to 40 after 60 bytes, and the next 40 or more set the event. A threshold
// of zero means no wake-up is owed. The caller holds m_mutex.
void DataBuffer::consume(std::size_t size)
{
    if (size == 0 || m_wakeThreshold == 0)
        return;
    if (size >= m_wakeThreshold) {
        m_spaceAvailable.setEvent();
        m_wakeThreshold = 0;
    } else {
        m_wakeThreshold -= size;
    }
}

// Returns false only on a timeout; after EOF or a read error it returns true even though written
// may be less than size. Bytes already stored stay in the ring, so a caller that retries goes on
// from data + written. timeoutMs bounds each wait, not the whole call.
bool DataBuffer::write(const char* data, unsigned size, unsigned& written, unsigned long timeoutMs)
{
    unsigned stored = 0;
    for (;;) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_eof || m_readError) {
            written = stored;
            return true;
        }
        const std::size_t n = writeBuffer(data + stored, size - stored);
        if (n > 0) {
            stored += static_cast<unsigned>(n);
            if (m_readerWaiting) {
                m_readerWaiting = false;
                m_dataAvailable.setEvent();
            }
        }
        if (stored == size) {
            written = size;
            return true;
        }
        m_wakeThreshold = std::min<std::size_t>(size - stored, kMaxWakeThreshold);
        // Cleared under the mutex: a reader's signal after this point cannot be lost.
        m_spaceAvailable.resetEvent();
        lock.unlock();
        if (!m_spaceAvailable.lock(static_cast<unsigned>(timeoutMs))) {
            written = stored;
            return false;
        }
    }
}

// Blocks until the ring holds something, then returns what is there, which may be less than size.
// The result is -1 only when EOF is set and the ring is drained.
std::streamsize DataBuffer::read(char* dst, std::streamsize size)
{
    if (size <= 0)
        return 0;
    for (;;) {
        std::unique_lock<std::mutex> lock(m_mutex);
        const std::size_t n = readBuffer(dst, static_cast<std::size_t>(size));
        if (n > 0) {
            consume(n);
            return static_cast<std::streamsize>(n);
        }
        if (m_eof)
            return -1;
        // Cleared under the mutex with the flag set: a writer's signal after this point cannot be lost.
        m_dataAvailable.resetEvent();
        m_readerWaiting = true;
        lock.unlock();
        m_dataAvailable.lock(INFINITE);
    }
}

// Releases the bytes lent earlier, then lends the next contiguous run without copying. Lent bytes
// still count in m_count, so the writer cannot overwrite them before a later call releases them.
// With 30 bytes held and 10 of them before the end, one call lends 10 and the next lends 20.
std::streamsize DataBuffer::view(const char*& data, std::size_t consumed, bool wait)
{
    char* const end = m_storage + kCapacity;
    std::unique_lock<std::mutex> lock(m_mutex);
    consumed = std::min(consumed, m_count);
    if (consumed > 0) {
        const std::size_t first = std::min(consumed, static_cast<std::size_t>(end - m_read));
        m_read = first < consumed ? m_storage + (consumed - first) : m_read + first;
        if (m_read == end)
            m_read = m_storage;
        m_count -= consumed;
        consume(consumed);
    }
    for (;;) {
        if (m_count > 0) {
            data = m_read;
            return static_cast<std::streamsize>(std::min(m_count, static_cast<std::size_t>(end - m_read)));
        }
        if (m_eof)
            return -1;
        if (!wait)
            return 0;
        // Cleared under the mutex with the flag set: a writer's signal after this point cannot be lost.
        m_dataAvailable.resetEvent();
        m_readerWaiting = true;
        lock.unlock();
        m_dataAvailable.lock(INFINITE);
        lock.lock();
    }
}

void DataBuffer::setEOF()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_eof = true;
    // A reader waits only on an empty ring; if bytes remain, it takes them first and then sees
    // m_eof itself.
    if (m_count == 0)
        m_dataAvailable.setEvent();
}

// Frees a writer that is blocked on a full ring; its loop then sees the flag and returns.
void DataBuffer::readError()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_readError = true;
    m_spaceAvailable.setEvent();
}

DataBuffer::Streambuf::Streambuf(DataBuffer& ring)
    : m_ring(ring)
{
}

DataBuffer::Streambuf::int_type DataBuffer::Streambuf::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    return lend(true) > 0 ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

// The stream asks only when the get area is used up, so releasing that area loses nothing unread.
// The ring's results fit the contract: 0 for nothing yet, -1 for the end.
std::streamsize DataBuffer::Streambuf::showmanyc()
{
    return lend(false);
}

std::streamsize DataBuffer::Streambuf::lend(bool wait)
{
    const char* data = nullptr;
    // The whole previous get area is handed back. After a failed call the area is null, so the
    // same bytes are not released twice.
    const std::streamsize n = m_ring.view(data, static_cast<std::size_t>(egptr() - eback()), wait);
    if (n <= 0) {
        setg(nullptr, nullptr, nullptr);
        return n;
    }
    // Lent in place: no copy to count.
    char* const begin = const_cast<char*>(data);
    setg(begin, begin, begin + n);
    return n;
}
