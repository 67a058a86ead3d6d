// Byte and body buffers, annulus records and thread data of the annulus file layer.
#include <AnnulusFileIO/Buffers.h>
#include <AnnulusFileIO/BlockPool.h>
#include <AnnulusFileIO/CopyCount.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace AnnulusFileIO {

// Holds the memory that an annulus passes through between the file writers and the writer thread.
// Buffer takes bytes in two steps, a reservation by setWriteSize and a commit by
// completeWriteSize, until the committed size reaches the annulus pointer; what lies beyond can be
// carried to the front of a buffer with setFirstAnnulusArea. AnnulusData is a record with one slot
// per file, filled by copying or by swapping blocks, and ThreadData lends such records out by
// their used flag. Owning buffers get their blocks from BlockPool and must return them with the
// size they were taken with.
BinaryBuffer::BinaryBuffer(Mode mode)
    : m_mode(mode)
    , m_data(nullptr)
    , m_size(0)
{
}

BinaryBuffer::BinaryBuffer(long long size, Mode mode)
    : BinaryBuffer(mode)
{
    setSize(size);
}

BinaryBuffer::~BinaryBuffer()
{
    // In the other mode the pointer was set from outside and the memory belongs to someone else.
    if (m_mode == Owning)
        BlockPool::give(m_data, static_cast<std::size_t>(m_size));
}

std::uint8_t* BinaryBuffer::begin()
{
    return m_data;
}

void BinaryBuffer::setBegin(std::uint8_t* p)
{
    m_data = p;
}

long long BinaryBuffer::size()
{
    return m_size;
}

void BinaryBuffer::setSize(long long n)
{
    if (m_mode == Owning) {
        BlockPool::give(m_data, static_cast<std::size_t>(m_size));
        // Cleared before the new block is taken: if take throws, the destructor finds null and
        // does not give the old block back a second time. The old contents are lost even when the
        // size stays the same.
        m_data = nullptr;
        m_size = 0;
        if (n > 0)
            m_data = BlockPool::take(static_cast<std::size_t>(n));
    }
    m_size = n;
}

// The modes are not exchanged, so both buffers must have the same one, or a block would be freed
// by the wrong owner or by none.
void BinaryBuffer::swap(BinaryBuffer& other) noexcept
{
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
}

AdjestBinaryBuffer::AdjestBinaryBuffer()
    : m_data(nullptr)
    , m_size(0)
{
}

AdjestBinaryBuffer::~AdjestBinaryBuffer()
{
    release();
}

std::uint8_t* AdjestBinaryBuffer::begin()
{
    return m_data;
}

long long AdjestBinaryBuffer::size()
{
    return m_size;
}

// Only grows: after 400, a request for 100 keeps the block and size() still says 400. Growing
// drops the old contents.
void AdjestBinaryBuffer::setSize(long long n)
{
    if (m_size >= n)
        return;
    release();
    m_data = new std::uint8_t[static_cast<std::size_t>(n)];
    m_size = n;
}

void AdjestBinaryBuffer::release()
{
    delete[] m_data;
    m_data = nullptr;
    m_size = 0;
}

BufferUserData::BufferUserData()
    : m_usedSize(0)
    , m_inUse(false)
{
}

BufferUserData::~BufferUserData() = default;

bool BufferUserData::isUsed()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_inUse;
}

void BufferUserData::setUse()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_inUse = true;
}

void BufferUserData::reset()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_usedSize = 0;
    m_inUse = false;
}

void BufferUserData::setUsedSize(std::size_t n)
{
    // The cut to the capacity keeps the room computed in addData from wrapping below zero.
    m_usedSize = std::min(n, getBufferSize());
}

// Copies what fits and reports it: with 90 of 100 bytes used, an input of 25 copies 10, and the
// caller must place the other 15 elsewhere. When the buffer is full, copied is left untouched, so
// the caller should set it to 0 beforehand.
void BufferUserData::addData(const void* src, std::size_t len, std::size_t& copied)
{
    const std::size_t room = getBufferSize() - m_usedSize;
    if (room == 0)
        return;
    const std::size_t n = std::min(len, room);
    if (n > 0)
        std::memcpy(m_buffer.begin() + m_usedSize, src, n);
    m_usedSize += n;
    copied = n;
}

bool BufferUserData::isBufferFull()
{
    return m_usedSize == getBufferSize();
}

std::uint8_t* BufferUserData::getData()
{
    return m_buffer.begin();
}

std::size_t BufferUserData::getDataSize()
{
    return m_usedSize;
}

std::size_t BufferUserData::getBufferSize()
{
    return static_cast<std::size_t>(m_buffer.size());
}

Buffer::Buffer()
    : BufferBase<BinaryBuffer>(BinaryBuffer::Owning)
{
    reset();
}

Buffer::~Buffer() = default;

bool Buffer::isUsed()
{
    return m_mappedSize != 0;
}

// Forgets the positions but keeps the block. It has to run again whenever the block changes, as
// m_current points into it.
void Buffer::reset()
{
    m_current = m_buffer.begin();
    m_mappedSize = 0;
    m_savedCurrent = m_buffer.begin();
    m_savedMappedSize = 0;
    m_annulusPointer = 0;
    m_committedSize = 0;
    m_annulusPointerSet = false;
}

// Reserves n bytes behind the committed ones. With 80 of 100 committed, 20 is accepted, while 21
// is refused and changes nothing. The old position is saved for cancelWriteSize.
bool Buffer::setWriteSize(long long n)
{
    if (n < 0 || m_committedSize + n > m_buffer.size())
        return false;
    m_savedCurrent = m_current;
    m_savedMappedSize = m_mappedSize;
    m_mappedSize = n;
    return true;
}

void Buffer::getCurrentWriteArea(Area& area)
{
    area.address = m_current;
    area.length = m_mappedSize;
}

// m_mappedSize keeps its value, so call this once per reservation; a second call would commit the
// same length again.
bool Buffer::completeWriteSize()
{
    m_current += m_mappedSize;
    m_committedSize += m_mappedSize;
    m_savedCurrent = m_current;
    m_savedMappedSize = m_mappedSize;
    return true;
}

bool Buffer::cancelWriteSize()
{
    m_current = m_savedCurrent;
    m_mappedSize = m_savedMappedSize;
    return true;
}

bool Buffer::isCleanBuffer()
{
    return m_mappedSize == 0 && m_annulusPointer == 0 && !m_annulusPointerSet;
}

long long Buffer::totalCompleteWriteSize()
{
    return m_committedSize;
}

bool Buffer::setAnnulusPointer(long long p)
{
    if (p > m_buffer.size())
        return false;
    m_annulusPointer = p;
    // The flag is needed because 0 is both a valid pointer and the value after reset.
    m_annulusPointerSet = true;
    return true;
}

bool Buffer::isSetAnnulusPointer()
{
    return m_annulusPointerSet;
}

bool Buffer::isAnnulusComplete()
{
    return m_annulusPointerSet && m_committedSize >= m_annulusPointer;
}

bool Buffer::isExistAfterAnnulusArea()
{
    return m_annulusPointerSet && m_committedSize > m_annulusPointer;
}

void Buffer::getAnnulusArea(Area& area)
{
    area.address = m_buffer.begin();
    area.length = m_annulusPointer;
}

// With the pointer at 1000 and 1200 bytes committed, the area is the 200 bytes from offset 1000,
// which belong to the next annulus.
void Buffer::getAfterAnnulusArea(Area& area)
{
    if (m_committedSize > m_annulusPointer) {
        area.address = m_buffer.begin() + m_annulusPointer;
        area.length = m_committedSize - m_annulusPointer;
    } else {
        area.address = nullptr;
        area.length = 0;
    }
}

bool Buffer::setFirstAnnulusArea(const Area& area)
{
    if (area.length < 0 || area.length > m_buffer.size())
        return false;
    // memmove, since the area may lie in this same buffer and overlap its front.
    if (area.length != 0)
        std::memmove(m_buffer.begin(), area.address, static_cast<std::size_t>(area.length));
    m_current = m_buffer.begin();
    // Set to 0 before setWriteSize, whose range check would otherwise add the old bytes to the new
    // length. The annulus pointer is not changed here.
    m_committedSize = 0;
    if (!setWriteSize(area.length))
        return false;
    return completeWriteSize();
}

// Index 0, index 1 and the audio indices 2 to 9 have sizes of their own; index 10 gets the last
// and largest. WriteData::take needs a source of exactly this size.
long long AnnulusData::slotCapacity(int fileIndex)
{
    if (fileIndex == 0)
        return 600064;
    if (fileIndex == 1)
        return 524288;
    if (fileIndex >= 2 && fileIndex <= 9)
        return 458752;
    return 28598272;
}

AnnulusData::WriteData::WriteData(BinaryBuffer::Mode mode)
    : buffer(mode)
{
}

// A slot that does not own its memory only stores the pointer, so src must stay valid as long as
// the slot is in use. An owning slot copies, and dataSize then tells how much was kept.
void AnnulusData::WriteData::copy(const void* src, long long len)
{
    if (buffer.mode() != BinaryBuffer::Owning) {
        buffer.setBegin(static_cast<std::uint8_t*>(const_cast<void*>(src)));
    } else {
        // Never past the slot's capacity.
        if (len > buffer.size())
            len = buffer.size();
        if (len > 0) {
            std::memcpy(buffer.begin(), src, static_cast<std::size_t>(len));
            countCopy(static_cast<std::size_t>(len));
        }
    }
    dataSize = len;
}

// Swaps blocks instead of copying bytes. The source is left with the slot's old block, so pointers
// into its former one now lead into the slot. Equal sizes are required so that both sides keep
// their capacity; on false nothing has changed.
bool AnnulusData::WriteData::take(BinaryBuffer& source, long long len)
{
    if (buffer.mode() != BinaryBuffer::Owning || source.mode() != BinaryBuffer::Owning || source.size() != buffer.size()
        || len < 0 || len > buffer.size())
        return false;
    buffer.swap(source);
    dataSize = len;
    return true;
}

void AnnulusData::WriteData::reset()
{
    dataSize = 0;
    header = false;
    headerSize = 0;
    available = false;
}

void AnnulusData::WriteData::setAvailableData(bool value)
{
    available = value;
}

bool AnnulusData::WriteData::isAvailableData() const
{
    return available;
}

AnnulusData::AnnulusData(BinaryBuffer::Mode mode)
    : m_used(false)
{
    for (int i = 0; i < kFileCount; ++i) {
        m_slots[i] = std::make_unique<WriteData>(mode);
        if (mode == BinaryBuffer::Owning)
            m_slots[i]->buffer.setSize(slotCapacity(i));
    }
}

AnnulusData::~AnnulusData() = default;

void AnnulusData::setUsed()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_used = true;
}

// The slots are cleared under the same lock as the flag, so whoever sees the record unused also
// finds its slots reset.
void AnnulusData::resetUsed()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_used = false;
    for (auto& slot : m_slots)
        slot->reset();
}

bool AnnulusData::isUsed()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_used;
}

ThreadData::ThreadData()
    : m_headers(new HeaderData[kFileCount])
    , m_footers(new FooterData[kFileCount])
{
    for (auto& annulus : m_annulus)
        annulus = std::make_unique<AnnulusData>(BinaryBuffer::Owning);
}

ThreadData::~ThreadData() = default;

// Does not mark the record it returns: the caller must call setUsed before anyone searches again,
// as notifyAnnulusComplete does under its lock. Null means that all records are in use.
AnnulusData* ThreadData::getUnusedAnnulusData()
{
    for (auto& annulus : m_annulus) {
        if (!annulus->isUsed())
            return annulus.get();
    }
    return nullptr;
}

} // namespace AnnulusFileIO
