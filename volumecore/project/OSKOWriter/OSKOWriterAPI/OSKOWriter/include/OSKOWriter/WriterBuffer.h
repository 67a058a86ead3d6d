// WriterBuffer: sits between a writer's Write/SetFileSize/Close and its parser. It always holds
// back the most recent block, so that a later SetFileSize can still shorten what the parser sees
// and the parser learns which block is the last one.
#pragma once

#include <cstdint>

#include <AnnulusFileIO/FileBufferBase.h>

namespace OSKOWriter {

// What an engine implements to receive bytes from its WriterBuffer; more is false for the final
// block.
class WriterBufferIf {
public:
    virtual ~WriterBufferIf() = default;
    virtual int WriteImpl(const void* data, std::uint32_t size, std::uint32_t* accepted, bool more) = 0;
};

// What an engine may implement to keep the held block in storage of its own (where the bytes go
// next anyway, not yet passed on) instead of the buffer's copy of it.
class WriterBufferHolder {
public:
    virtual ~WriterBufferHolder() = default;
    // Keeps a copy of the block if it can without waiting; false leaves the block to the buffer.
    virtual bool hold(const void* data, std::uint32_t size) = 0;
    // Passes the first size bytes of the kept block on as WriteImpl would and forgets the rest; the
    // block is forgotten also when this throws.
    virtual int release(std::uint32_t size, bool more) = 0;
    // Forgets the kept block.
    virtual void drop() = 0;
};

class WriterBuffer {
public:
    // The held block: a growable buffer whose content is replaced by each write.
    class TemporaryBuffer : public FileBufferBase {
    public:
        TemporaryBuffer();
        void write(const void* data, std::uint64_t size);
        void clear();
    };

    WriterBuffer();

    void init(WriterBufferIf* target);
    // The engine's own storage for the held block, tried before the buffer's copy (none: null).
    void setHolder(WriterBufferHolder* holder);
    // Passes the held block on (more true), then holds the new one; written is always size.
    int write(const void* data, std::uint32_t size, std::uint32_t* written);
    // Passes the held block on and empties the buffer, also when the target throws; 0 without a
    // call when nothing is held.
    int flushTemporaryBuffer(bool more);
    // Shortens the file within its last written block; false for an impossible size.
    bool setFileSize(std::int64_t size);

    std::int64_t total() const { return m_total; }

private:
    // The bytes of the held block, wherever it is kept.
    std::int64_t heldSize() const;

    TemporaryBuffer m_held;
    std::int64_t m_total;
    WriterBufferIf* m_target;
    // The held block's size when the holder keeps it (0: none there).
    std::uint32_t m_heldByHolder;
    WriterBufferHolder* m_holder;
};

} // namespace OSKOWriter
