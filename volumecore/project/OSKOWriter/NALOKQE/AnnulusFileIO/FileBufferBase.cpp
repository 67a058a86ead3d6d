// FileBufferBase: a growable heap buffer.
#include <AnnulusFileIO/FileBufferBase.h>

#include <cstring>

// Owns a heap block that grows on request and never shrinks.
FileBufferBase::FileBufferBase(unsigned capacity)
    : m_buffer(new std::uint8_t[capacity])
    , m_capacity(capacity)
    , m_fileSize(0)
{
}

FileBufferBase::~FileBufferBase()
{
    delete[] m_buffer;
}

std::uint64_t FileBufferBase::getFileSize() const
{
    return m_fileSize;
}

std::uint8_t* FileBufferBase::getBuffer() const
{
    return m_buffer;
}

void FileBufferBase::allocate(std::size_t size, bool keep)
{
    if (m_capacity >= size)
        return;
    // Allocated before the old block is freed, so a throwing new leaves the buffer intact. With
    // keep, only the first m_fileSize bytes are carried over.
    auto* grown = new std::uint8_t[size];
    if (keep && m_fileSize != 0)
        std::memcpy(grown, m_buffer, static_cast<std::size_t>(m_fileSize));
    delete[] m_buffer;
    m_buffer = grown;
    m_capacity = size;
}
