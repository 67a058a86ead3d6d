// ClipWriterImpl: the engine behind OSKOWriter::ClipWriter. On the caller's thread Write checks the
// stream as it passes (an optional PHI wrapper, the header partition pack, partition KAG sizes,
// four-byte BER lengths, the footer) and copies every MXF byte into the ring; the worker thread
// runs the MXF reader over the ring with the data splitter, which records the clip. A failure on
// the worker surfaces at the next Write or at Close as OSKOWriterException.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <NALOKQE/Event.h>
#include <NALOKQE/ThreadManager.h>
#include <OSKOCOREAPI/GenericReaderWriter.h>
#include <OSKOWriter/ClipParam.h>
#include <OSKOWriter/OSKOWriterException.h>
#include <OSKOWriter/WriterBuffer.h>

class DataBuffer;
class DataSplitter;
class NALODriver2Exception;
class VolumeWriterLock;
struct RecordingContext;

class ClipWriterImpl : public Util::ThreadManager, public OSKOWriter::WriterBufferIf {
public:
    // How long a Write waits for space in a full ring before it fails.
    static constexpr unsigned long kDefaultWriteTimeoutMs = 90000;

    explicit ClipWriterImpl(unsigned long writeTimeoutMs = kDefaultWriteTimeoutMs);
    // Ends the input, stops the driver and joins the worker.
    ~ClipWriterImpl() override;
    ClipWriterImpl(const ClipWriterImpl&) = delete;
    ClipWriterImpl& operator=(const ClipWriterImpl&) = delete;

    // Starts the worker and waits until the pipeline is set up; throws OSKOWriterException.
    void create(const std::wstring& volumePath, const std::wstring& clipName, const _Clip_Param& param);
    // Holds the new block back and hands the one held before it on.
    void Write(const void* data, unsigned size, unsigned* written);
    // The PHI demultiplexer, then (more true) the worker check.
    int WriteImpl(const void* data, std::uint32_t size, std::uint32_t* written, bool more) override;
    // Header collection, partition scan and ring write of MXF bytes.
    void WriteImplInner(const void* data, unsigned size, unsigned* written);
    // Flushes, waits for the worker to finish the clip; status: the truncation, then reset.
    void Close(OSKO_TRUNCATE_STATUS& status);
    void CloseImpl();
    void checkRepair(OSKOWriterException& e);
    void closeAndRepair(OSKOWriterException& e);
    bool SetFileSize(long long size);
    void Seek(long long distance, long long* newPosition, OSKOCORE::OSKO_Whence whence);
    const std::wstring& GetClipId() const;
    long long GetFileSize() const;
    int GetFileType() const;
    void setLoggerCallBack(std::function<void(std::string)> callback);

    // The stream over the ring that the worker's reader reads.
    class my_source;

protected:
    int OnThreadRun(void* argument) override;

private:
    // The partition scan's item in progress.
    enum class ScanState { Key, Length, BodyPackHead, SkipValue, Footer, FooterBody, Done };
    // Where the scan gathers an incomplete item.
    enum class ScanTarget { None, ScanBuffer, PackHead, FooterBody };

    void startWorker();
    // Throws the failure the worker ended with, if any.
    void throwWorkerFailure(const wchar_t* file, const char* function, int line);
    void collectHeader(const std::uint8_t* data, std::size_t size);
    void scanPartitions(const std::uint8_t* data, std::size_t size);
    void writeRing(const std::uint8_t* data, unsigned size, unsigned* written);
    // The held block kept in the ring (plain MXF only): WriteImpl of its first size bytes, which
    // stores them by committing them.
    int releaseRingBlock(std::uint32_t size, bool more);
    void handPHIBody(const std::uint8_t* data, std::size_t size);

    // The recording's own state, bound for each call and on every thread that works for it.
    std::unique_ptr<RecordingContext> m_recording;
    mutable std::mutex m_mutex;
    long long m_accepted;
    std::shared_ptr<DataBuffer> m_buffer;
    std::wstring m_clipId;
    std::wstring m_volumePath;
    // The volume's writer lock, from create to the end of Close.
    std::unique_ptr<VolumeWriterLock> m_writerLock;
    std::wstring m_clipName;
    _Clip_Param m_param;
    std::shared_ptr<DataSplitter> m_splitter;
    unsigned long m_writeTimeoutMs;

    // Header collection: 0 gathering the first 512 bytes, 1 copying the header partition to the
    // splitter, 2 complete.
    std::uint8_t m_headerHead[512];
    std::uint64_t m_headerGathered;
    int m_headerState;

    Util::Event m_waitInit;
    Util::Event m_waitClose;

    // Partition scan.
    ScanState m_scanState;
    std::uint64_t m_scanWanted;
    std::uint64_t m_scanGathered;
    ScanTarget m_scanTarget;
    bool m_bodyPartition;
    std::uint32_t m_packLength;
    std::uint8_t m_scanBuffer[512];
    std::uint8_t m_packHead[8];
    // The footer's header metadata, growing as its bytes arrive.
    std::vector<std::uint8_t> m_footerBody;

    // Worker results, written before the event that publishes them.
    unsigned m_initResult;
    bool m_initException;
    std::string m_initExceptionText;
    unsigned m_closeResult;
    bool m_driverException;
    std::unique_ptr<NALODriver2Exception> m_driverExceptionCopy;
    std::string m_readExceptionText;

    OSKOWriter::WriterBuffer m_writerBuffer;

    // PHI demultiplexer: 0 detecting, 1 plain MXF, 2 chunk key, 3 first length byte, 4 further
    // length bytes, 5 chunk body.
    int m_phiStatus;
    bool m_phiProxy;
    std::uint64_t m_phiWanted;
    std::uint64_t m_phiGathered;
    bool m_phiCollect;
    std::vector<std::uint8_t> m_phiBytes;

    // Keeps the writer buffer's held block of a plain MXF stream in the ring, uncommitted, so that
    // its bytes are copied once.
    class RingHolder : public OSKOWriter::WriterBufferHolder {
    public:
        explicit RingHolder(ClipWriterImpl& writer)
            : m_writer(writer)
        {
        }
        bool hold(const void* data, std::uint32_t size) override;
        int release(std::uint32_t size, bool more) override;
        void drop() override;

    private:
        ClipWriterImpl& m_writer;
    };
    RingHolder m_ringHolder;
};
