// DataBuffer: the 32 MiB byte ring between a clip writer's caller thread, which writes the MXF
// stream into it, and its worker, whose MXF reader reads the stream out. One writer thread and one
// reader thread; the writer blocks while the ring is full, the reader while it is empty.
#pragma once

#include <cstddef>
#include <ios>
#include <mutex>
#include <streambuf>

#include <NALOKQE/Event.h>
#include <nalo/NALOLendingStreambuf.h>

class DataBuffer {
public:
    static constexpr std::size_t kCapacity = 0x2000000;
    // A blocked writer wakes once the reader has freed what it still needs, or this much.
    static constexpr std::size_t kMaxWakeThreshold = 0x1000000;

    DataBuffer();
    ~DataBuffer();
    DataBuffer(const DataBuffer&) = delete;
    DataBuffer& operator=(const DataBuffer&) = delete;

    // Stores the bytes in order, blocking while the ring is full. True when all were stored or the
    // stream has ended (end of input or read error); false when no space came within timeoutMs.
    // written: the bytes this call stored.
    bool write(const char* data, unsigned size, unsigned& written, unsigned long timeoutMs);
    // 1 to size bytes, blocking while the ring is empty; -1 once it is empty after setEOF.
    std::streamsize read(char* dst, std::streamsize size);
    // The reader's side without a copy: frees the first consumed bytes of what it holds, then
    // points data at the stored bytes that follow in one piece and gives their count; they stay
    // in place until a later call frees them. Blocks while the ring is empty when wait is true,
    // else gives 0; -1 once it is empty after setEOF.
    std::streamsize view(const char*& data, std::size_t consumed, bool wait);
    // The writer's held block: copied without waiting into the free space after the stored bytes,
    // where the reader does not see it until commit. False (nothing kept) when the stream has
    // ended or the ring has no room for it now. Nothing else is written while a block is held.
    bool hold(const char* data, std::size_t size);
    // The held bytes, in two pieces where they wrap around the ring's end (the second may be empty).
    void held(const char*& first, std::size_t& firstSize, const char*& second, std::size_t& secondSize) const;
    // Stores the first size held bytes and forgets the rest; the bytes stored (0 once the stream
    // has ended, as write stores nothing then).
    unsigned commit(std::size_t size);
    // Forgets the held block.
    void drop() { m_held = 0; }
    // The writer's end of input.
    void setEOF();
    // The reader's giving up: a blocked writer returns, later writes store nothing.
    void readError();

    // The unlocked ring copies, cut to the free space or to the bytes stored.
    std::size_t writeBuffer(const char* src, std::size_t size);
    std::size_t readBuffer(char* dst, std::size_t size);

    // A stream buffer that lends the ring's bytes to its reader (through view) instead of copying
    // them into a buffer of its own.
    class Streambuf;

private:
    // The position size bytes after at, around the ring's end.
    char* advanced(char* at, std::size_t size) const;
    // Copies size bytes (at most the free space) to m_write and on from the ring's start.
    void copyAtWrite(const char* src, std::size_t size);
    // Frees size read bytes and wakes a writer waiting for that much space; under the mutex.
    void consume(std::size_t size);

    // kCapacity bytes from the process's block pool.
    char* const m_storage;
    char* m_write;
    char* m_read;
    std::size_t m_count;
    std::mutex m_mutex;
    Util::Event m_dataAvailable;
    Util::Event m_spaceAvailable;
    std::size_t m_wakeThreshold;
    // The reader is blocked (or about to block) on m_dataAvailable: only then does a write signal.
    bool m_readerWaiting;
    bool m_eof;
    bool m_readError;
    // The writer's held block after m_write; only the writer's thread uses it and m_write.
    std::size_t m_held;
};

// A lending stream buffer: the MXF reader takes the ring's bytes in place, without a buffer of its
// own between, and copies only what its consumers keep.
class DataBuffer::Streambuf : public NALOLendingStreambuf {
public:
    explicit Streambuf(DataBuffer& ring);

protected:
    int_type underflow() override;
    // The bytes ready without waiting, lent at once: a reader's readsome takes them.
    std::streamsize showmanyc() override;

private:
    // Frees the bytes lent before and makes the next piece the get area; its size, 0 or -1 as
    // view gives.
    std::streamsize refill(bool wait);

    DataBuffer& m_ring;
};
