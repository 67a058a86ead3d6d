// DataBuffer: the 32 MiB byte ring between a clip writer's caller thread, which writes the MXF
// stream into it, and its worker, whose MXF reader reads the stream out. One writer thread and one
// reader thread; the writer blocks while the ring is full, the reader while it is empty.
#pragma once

#include <cstddef>
#include <ios>
#include <mutex>

#include <NALOKQE/Event.h>

class DataBuffer {
public:
    static constexpr std::size_t kCapacity = 0x2000000;
    // A blocked writer wakes once the reader has freed what it still needs, or this much.
    static constexpr std::size_t kMaxWakeThreshold = 0x1000000;

    DataBuffer();
    DataBuffer(const DataBuffer&) = delete;
    DataBuffer& operator=(const DataBuffer&) = delete;

    // Stores the bytes in order, blocking while the ring is full. True when all were stored or the
    // stream has ended (end of input or read error); false when no space came within timeoutMs.
    // written: the bytes this call stored.
    bool write(const char* data, unsigned size, unsigned& written, unsigned long timeoutMs);
    // 1 to size bytes, blocking while the ring is empty; -1 once it is empty after setEOF.
    std::streamsize read(char* dst, std::streamsize size);
    // The writer's end of input.
    void setEOF();
    // The reader's giving up: a blocked writer returns, later writes store nothing.
    void readError();

    // The unlocked ring copies, cut to the free space or to the bytes stored.
    std::size_t writeBuffer(const char* src, std::size_t size);
    std::size_t readBuffer(char* dst, std::size_t size);

private:
    char m_storage[kCapacity];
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
};
