// FileBufferBase: a growable heap buffer; the subclasses maintain the count of bytes held.
#pragma once

#include <cstddef>
#include <cstdint>

class FileBufferBase {
public:
    explicit FileBufferBase(unsigned capacity);
    virtual ~FileBufferBase();
    FileBufferBase(const FileBufferBase&) = delete;
    FileBufferBase& operator=(const FileBufferBase&) = delete;

    virtual std::uint64_t getFileSize() const;
    virtual std::uint8_t* getBuffer() const;

    // Grows the buffer to size bytes when it is smaller, keeping the bytes held when keep is true.
    void allocate(std::size_t size, bool keep);
    std::uint64_t getCapacity() const { return m_capacity; }

protected:
    std::uint8_t* m_buffer;
    std::uint64_t m_capacity;
    std::uint64_t m_fileSize;
};
