// WriterBuffer: holds back the most recent block for the engine's parser.
#include <OSKOWriter/WriterBuffer.h>

#include <cstring>
#include <AnnulusFileIO/CopyCount.h>

namespace OSKOWriter {

// Delays written data by one block, so that the target learns with each block whether more
// follows. A write first sends on the block held before, then keeps the new one, either in the
// holder if it accepts it or as a copy in m_held. The last block stays back until
// flushTemporaryBuffer(false) or setFileSize settles it. init must supply the target before a held
// copy is sent on.
WriterBuffer::TemporaryBuffer::TemporaryBuffer()
    : FileBufferBase(65536)
{
}

void WriterBuffer::TemporaryBuffer::write(const void* data, std::uint64_t size)
{
    allocate(static_cast<std::size_t>(size), false);
    if (size != 0)
        std::memcpy(m_buffer, data, static_cast<std::size_t>(size));
    AnnulusFileIO::countCopy(static_cast<std::size_t>(size));
    m_fileSize = size;
}

void WriterBuffer::TemporaryBuffer::clear()
{
    m_fileSize = 0;
}

WriterBuffer::WriterBuffer()
    : m_total(0)
    , m_target(nullptr)
    , m_heldByHolder(0)
    , m_holder(nullptr)
{
}

void WriterBuffer::init(WriterBufferIf* target)
{
    m_target = target;
}

void WriterBuffer::setHolder(WriterBufferHolder* holder)
{
    m_holder = holder;
}

std::int64_t WriterBuffer::heldSize() const
{
    return m_heldByHolder != 0 ? m_heldByHolder : static_cast<std::int64_t>(m_held.getFileSize());
}

int WriterBuffer::write(const void* data, std::uint32_t size, std::uint32_t* written)
{
    // The returned result is that of the previous block; the new one is not sent yet.
    const int result = flushTemporaryBuffer(true);
    if (size != 0 && m_holder && m_holder->hold(data, size))
        m_heldByHolder = size;
    else
        m_held.write(data, size);
    m_total += size;
    if (written)
        *written = size;
    return result;
}

namespace {

// Empties the held block when the target call ends, also by an exception.
struct ClearOnExit {
    WriterBuffer::TemporaryBuffer& held;
    ~ClearOnExit() { held.clear(); }
};

} // namespace

int WriterBuffer::flushTemporaryBuffer(bool more)
{
    if (m_heldByHolder != 0) {
        const std::uint32_t size = m_heldByHolder;
        // Cleared before the call, so that an exception from release does not leave the block
        // counted as held.
        m_heldByHolder = 0;
        return m_holder->release(size, more);
    }
    if (m_held.getFileSize() == 0)
        return 0;
    ClearOnExit clear{m_held};
    std::uint32_t accepted = 0;
    return m_target->WriteImpl(m_held.getBuffer(), static_cast<std::uint32_t>(m_held.getFileSize()), &accepted, more);
}

bool WriterBuffer::setFileSize(std::int64_t size)
{
    const std::int64_t held = heldSize();
    // Only the held part can still be cut: with 100 bytes in total and 30 held, sizes 70 to 100
    // are accepted.
    if (size > m_total || size < m_total - held)
        return false;
    if (m_heldByHolder != 0) {
        m_heldByHolder = 0;
        const std::int64_t before = m_total - held;
        if (before < size)
            m_holder->release(static_cast<std::uint32_t>(size - before), false);
        else
            m_holder->drop();
    } else if (held != 0) {
        ClearOnExit clear{m_held};
        const std::int64_t before = m_total - held;
        // In that example size 80 sends 10 held bytes as the last block, and size 70 sends none.
        if (before < size) {
            std::uint32_t accepted = 0;
            m_target->WriteImpl(m_held.getBuffer(), static_cast<std::uint32_t>(size - before), &accepted, false);
        }
    }
    m_total = size;
    return true;
}

} // namespace OSKOWriter
