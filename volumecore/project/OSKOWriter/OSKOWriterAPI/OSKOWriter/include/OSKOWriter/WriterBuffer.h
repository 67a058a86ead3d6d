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
    // Passes the held block on (more true), then holds the new one; written is always size.
    int write(const void* data, std::uint32_t size, std::uint32_t* written);
    // Passes the held block on and empties the buffer, also when the target throws; 0 without a
    // call when nothing is held.
    int flushTemporaryBuffer(bool more);
    // Shortens the file within its last written block; false for an impossible size.
    bool setFileSize(std::int64_t size);

    std::int64_t total() const { return m_total; }

private:
    TemporaryBuffer m_held;
    std::int64_t m_total;
    WriterBufferIf* m_target;
};

} // namespace OSKOWriter
