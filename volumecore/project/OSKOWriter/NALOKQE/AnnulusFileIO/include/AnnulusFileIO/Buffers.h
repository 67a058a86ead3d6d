// Byte and body buffers of the annulus file layer, the annulus records that carry one
// annulus of every file to the writer thread, and the thread data that owns them. All large
// buffers are allocated once and recycled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace AnnulusFileIO {

// Owning (mode 0: new[] memory freed by the buffer) or referencing (any other mode).
class BinaryBuffer {
public:
    enum Mode { Owning = 0, Referencing = 1 };

    explicit BinaryBuffer(Mode mode);
    BinaryBuffer(long long size, Mode mode);
    virtual ~BinaryBuffer();
    BinaryBuffer(const BinaryBuffer&) = delete;
    BinaryBuffer& operator=(const BinaryBuffer&) = delete;

    virtual std::uint8_t* begin();
    virtual void setBegin(std::uint8_t* p);
    virtual long long size();
    // Owning: frees the old memory and allocates n bytes (the content is lost); referencing:
    // records n.
    virtual void setSize(long long n);
    // Exchanges the memory of two buffers.
    void swap(BinaryBuffer& other) noexcept;

    Mode mode() const { return m_mode; }

private:
    Mode m_mode;
    std::uint8_t* m_data;
    long long m_size;
};

// Grow-only, always owning.
class AdjestBinaryBuffer {
public:
    AdjestBinaryBuffer();
    virtual ~AdjestBinaryBuffer();
    AdjestBinaryBuffer(const AdjestBinaryBuffer&) = delete;
    AdjestBinaryBuffer& operator=(const AdjestBinaryBuffer&) = delete;

    virtual std::uint8_t* begin();
    virtual long long size();
    // Keeps an allocation of at least n bytes; a larger one is reallocated (content lost).
    virtual void setSize(long long n);
    void release();

private:
    std::uint8_t* m_data;
    long long m_size;
};

template <typename ByteBuffer>
class BufferBase {
public:
    template <typename... Args>
    explicit BufferBase(Args&&... args) : m_buffer(static_cast<Args&&>(args)...) {}
    virtual ~BufferBase() = default;

    virtual bool isUsed() = 0;
    virtual void setSize(long long n)
    {
        m_buffer.setSize(n);
        reset();
    }
    virtual void reset() = 0;

protected:
    ByteBuffer m_buffer;
};

// The body buffer of a file writer; it begins with the first byte of its annulus.
class Buffer : public BufferBase<BinaryBuffer> {
public:
    struct Area {
        std::uint8_t* address;
        long long length;
    };

    Buffer();
    ~Buffer() override;

    bool isUsed() override;
    void reset() override;

    // Reserves n bytes behind the committed ones; false (nothing changed) when they do not fit.
    bool setWriteSize(long long n);
    void getCurrentWriteArea(Area& area);
    bool completeWriteSize();
    // Withdraws the last reservation.
    bool cancelWriteSize();
    bool isCleanBuffer();
    long long totalCompleteWriteSize();

    bool setAnnulusPointer(long long p);
    bool isSetAnnulusPointer();
    bool isAnnulusComplete();
    bool isExistAfterAnnulusArea();
    void getAnnulusArea(Area& area);
    void getAfterAnnulusArea(Area& area);
    // Copies the area to the buffer start and commits it; false when it does not fit.
    bool setFirstAnnulusArea(const Area& area);
    // The memory of the buffer.
    BinaryBuffer& storage() { return m_buffer; }

private:
    std::uint8_t* m_current;
    long long m_mappedSize;
    std::uint8_t* m_savedCurrent;
    long long m_savedMappedSize;
    long long m_annulusPointer;
    long long m_committedSize;
    bool m_annulusPointerSet;
};

// The fill buffer of a user-data file: the caller adds bytes until it is full and hands it to the
// writer, which resets it once written. In use and the used size are guarded by a mutex.
class BufferUserData : public BufferBase<AdjestBinaryBuffer> {
public:
    BufferUserData();
    ~BufferUserData() override;

    bool isUsed() override;
    void setUse();
    // Used size 0, not in use.
    void reset() override;
    void setUsedSize(std::size_t n);
    // Copies as many bytes as fit behind the used ones and reports their count in copied; a full
    // buffer copies nothing and leaves copied as it was.
    void addData(const void* src, std::size_t len, std::size_t& copied);
    bool isBufferFull();
    std::uint8_t* getData();
    std::size_t getDataSize();
    std::size_t getBufferSize();

private:
    std::size_t m_usedSize;
    bool m_inUse;
    std::mutex m_mutex;
};

// Number of files of a recording: 0 sub-stream, 1 real-time metadata, 2 to 9 audio, 10 video.
constexpr int kFileCount = 11;
constexpr int kAnnulusDataCount = 4;

class AnnulusData {
public:
    // One file's share of an annulus.
    struct WriteData {
        explicit WriteData(BinaryBuffer::Mode mode);
        // Referencing: the buffer points at src; owning: len bytes are copied (they must fit).
        void copy(const void* src, long long len);
        // Owning: takes the first len bytes of an owning buffer of the same size by exchanging
        // their memory, without a copy; false (nothing changed) otherwise.
        bool take(BinaryBuffer& source, long long len);
        void reset();
        void setAvailableData(bool available);
        bool isAvailableData() const;

        BinaryBuffer buffer;
        long long dataSize = 0;
        bool header = false;
        long long headerSize = 0;
        bool available = false;
        std::int32_t fileType = 0;  // 0 real-time metadata, 1 video, 2 audio, 3 sub-stream, 4 other
    };

    // Slot capacity of a file index.
    static long long slotCapacity(int fileIndex);

    explicit AnnulusData(BinaryBuffer::Mode mode);
    AnnulusData(const AnnulusData&) = delete;
    AnnulusData& operator=(const AnnulusData&) = delete;

    void setUsed();
    void resetUsed();
    bool isUsed();
    WriteData& slot(int fileIndex) { return *m_slots[fileIndex]; }

    ~AnnulusData();

private:
    bool m_used;
    std::mutex m_mutex;
    std::unique_ptr<WriteData> m_slots[kFileCount];
};

// A header (kind 0) or footer (kind 1) slot of one file.
struct PartitionData {
    explicit PartitionData(std::int32_t k) : kind(k) {}
    virtual ~PartitionData() = default;
    std::int32_t kind;
    std::uint8_t* address = nullptr;
    long long size = 0;
};

struct HeaderData : PartitionData {
    HeaderData() : PartitionData(0) {}
};

struct FooterData : PartitionData {
    FooterData() : PartitionData(1) {}
};

class ThreadData {
public:
    ThreadData();
    ~ThreadData();
    ThreadData(const ThreadData&) = delete;
    ThreadData& operator=(const ThreadData&) = delete;

    // The first record not in use; null when all are.
    AnnulusData* getUnusedAnnulusData();
    AnnulusData& annulusData(int i) { return *m_annulus[i]; }
    HeaderData& header(int fileIndex) { return m_headers[fileIndex]; }
    FooterData& footer(int fileIndex) { return m_footers[fileIndex]; }

private:
    std::unique_ptr<AnnulusData> m_annulus[kAnnulusDataCount];
    std::unique_ptr<HeaderData[]> m_headers;
    std::unique_ptr<FooterData[]> m_footers;
};

} // namespace AnnulusFileIO
