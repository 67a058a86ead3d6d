// The annulus file writer behind each essence file of a recording: it lends its stream writer memory
// for the header, the body and the footer, keeps three body buffers in rotation, carries the bytes
// past an annulus end into the next buffer and reports complete annuli, the header and the footer to
// the write manager. Nothing reaches a disc here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <NALOKQE/KQEResult.h>
#include <NRTFileIO/NRTMetaFileProvider.h>

#include "AnnulusFileIO/AnnulusResult.h"
#include "AnnulusFileIO/Buffers.h"
#include "AnnulusFileIO/WriteManagerBase.h"

// The caller's record of a lent view: the writer stores the address of the memory (and its size).
struct MappingDescriptor {
    std::uint8_t* address = nullptr;
    long long size = 0;
};

namespace AnnulusFileIO {

class AnnulusFileWriterImpl {
public:
    virtual KQE_RESULT processAnnulusComplete(Buffer* buffer);
    virtual ~AnnulusFileWriterImpl();
    AnnulusFileWriterImpl(const AnnulusFileWriterImpl&) = delete;
    AnnulusFileWriterImpl& operator=(const AnnulusFileWriterImpl&) = delete;

    // Resets the writer for a new file; creates nothing on disk.
    virtual KQE_RESULT createFile();
    // KQE_RESULT_WARNING_FILE_INCOMPLETE while body data is held or the header (or, but for the
    // real-time metadata file, the footer) was never delivered.
    virtual KQE_RESULT closeFile();
    virtual KQE_RESULT mapViewOfHeader(long long size, MappingDescriptor& d);
    virtual KQE_RESULT unmapViewOfHeader(const MappingDescriptor& d);
    virtual KQE_RESULT mapViewOfBody(long long size, MappingDescriptor& d);
    virtual KQE_RESULT unmapViewOfBody(const MappingDescriptor& d);
    virtual KQE_RESULT cancelLastMappingOfBody(const MappingDescriptor& d);
    // bodyOffset: the absolute body offset at which the current annulus ends.
    virtual KQE_RESULT divideAllocationOfBody(long long bodyOffset, int& annulusNumber);
    virtual KQE_RESULT mapViewOfFooter(long long size, MappingDescriptor& d);
    virtual KQE_RESULT unmapViewOfFooter(const MappingDescriptor& d);
    // The essence number (as writer type) and the last error code.
    virtual KQE_RESULT getLastWriteError(IOErrorInfo& info);
    virtual std::string getAdditionalFilename() = 0;
    virtual int getEssenceNumber() = 0;
    // 0 real-time metadata, 1 video, 2 audio, 3 sub-stream, 4 other.
    virtual int getFileType();

    // Rewrites committed body bytes that are still held (not yet collected), by absolute body
    // offset; KQE_RESULT_ERROR_PARAMETER, recorded nowhere and nothing written, when any of them is
    // not held (the caller then covers the bytes another way).
    KQE_RESULT rewriteCommittedBody(long long bodyOffset, const void* data, long long size);

    // The manager's side; each takes the writer lock.
    void collectAnnulusInfo(AnnulusData::WriteData* slot, int bufferIndex);
    bool isAnnulusComplete(int bufferIndex);
    bool isCleanBuffer(int bufferIndex);

    void setManager(WriteManagerBase* manager) { m_manager = manager; }
    WriteManagerBase* getManager() const { return m_manager; }
    void setFileIndex(int index) { m_fileIndex = index; }
    int getFileIndex() const { return m_fileIndex; }
    void setAudioChannel(int channel) { m_audioChannel = channel; }
    int getAudioChannel() const { return m_audioChannel; }
    long long getLastAnnulusSize();

    // The folder name of a clip folder path ending in '/' (text between the last '/' before the
    // final character and the final character); empty when there is none.
    static std::string getClipName(const std::string& path);

protected:
    // Every body buffer gets capacity bytes.
    explicit AnnulusFileWriterImpl(long long bodyCapacity);

private:
    struct BodyBuffer {
        int writeIndex = 0;
        int divideIndex = 0;
        Buffer buffers[3];
        bool firstAnnulus = true;
        bool bodyUnmapped = true;
        long long lastDivisionOffset = 0;
        int nextAnnulusNumber = 1;
    };

    KQE_RESULT recordError(KQE_RESULT code, int line);
    void resetLocked();
    bool hasFooter() { return getFileType() != 0; }
    // With the lock held: completes the write buffer when it holds its whole annulus; true when an
    // annulus was completed (the manager is then to be told).
    KQE_RESULT completeWriteBufferLocked(bool& completed);
    // Reports complete annuli to the manager, the lock released; the lock is held again on return.
    KQE_RESULT completeAndNotify(std::unique_lock<std::mutex>& lock);
    // Calls the manager (when one is set) with the lock released; the lock is held again on return
    // and a failure is recorded.
    KQE_RESULT callManager(std::unique_lock<std::mutex>& lock, const std::function<KQE_RESULT(WriteManagerBase&)>& call);

    WriteManagerBase* m_manager;
    std::mutex m_lock;
    BinaryBuffer m_header;
    bool m_headerMapped;
    bool m_headerDelivered;
    BinaryBuffer m_footer;
    bool m_footerMapped;
    bool m_footerUnmapped;
    bool m_footerDelivered;
    BodyBuffer m_body;
    long long m_lastAnnulusSize;
    std::uint8_t m_essenceNumber;
    long long m_lastError;
    int m_fileIndex;
    int m_audioChannel;
    // Absolute body offset of each body buffer's first byte.
    long long m_bufferStart[3];
    // The buffer's annulus was completed and handed on; it waits to be collected.
    bool m_completed[3];
};

class SubStreamFileWriterImpl : public AnnulusFileWriterImpl {
public:
    SubStreamFileWriterImpl();
    ~SubStreamFileWriterImpl() override;
    std::string getAdditionalFilename() override;
    int getEssenceNumber() override;
    int getFileType() override;
};

class RTMetaFileWriterImpl : public AnnulusFileWriterImpl {
public:
    RTMetaFileWriterImpl();
    ~RTMetaFileWriterImpl() override;
    std::string getAdditionalFilename() override;
    int getEssenceNumber() override;
    int getFileType() override;
};

class AudioFileWriterImpl : public AnnulusFileWriterImpl {
public:
    AudioFileWriterImpl();
    ~AudioFileWriterImpl() override;
    std::string getAdditionalFilename() override;
    int getEssenceNumber() override;
    int getFileType() override;
};

class VideoFileWriterImpl : public AnnulusFileWriterImpl {
public:
    VideoFileWriterImpl();
    ~VideoFileWriterImpl() override;
    std::string getAdditionalFilename() override;
    int getEssenceNumber() override;
    int getFileType() override;
};

// Body buffer capacity of each kind.
constexpr long long kSubStreamBodyCapacity = 600064;
constexpr long long kRTMetaBodyCapacity = 0x80000;
constexpr long long kAudioBodyCapacity = 0x70000;
constexpr long long kVideoBodyCapacity = 0x1B46000;

} // namespace AnnulusFileIO

// The public facade: owns one implementation and forwards every operation to it.
class AnnulusFileWriter {
public:
    virtual ~AnnulusFileWriter();
    AnnulusFileWriter(const AnnulusFileWriter&) = delete;
    AnnulusFileWriter& operator=(const AnnulusFileWriter&) = delete;

    virtual KQE_RESULT createFile();
    virtual KQE_RESULT closeFile();
    virtual KQE_RESULT mapViewOfHeader(long long size, MappingDescriptor& d);
    virtual KQE_RESULT unmapViewOfHeader(const MappingDescriptor& d);
    virtual KQE_RESULT mapViewOfBody(long long size, MappingDescriptor& d);
    virtual KQE_RESULT unmapViewOfBody(const MappingDescriptor& d);
    virtual KQE_RESULT cancelLastMappingOfBody(const MappingDescriptor& d);
    virtual KQE_RESULT divideAllocationOfBody(long long bodyOffset, int& annulusNumber);
    virtual KQE_RESULT mapViewOfFooter(long long size, MappingDescriptor& d);
    virtual KQE_RESULT unmapViewOfFooter(const MappingDescriptor& d);
    virtual KQE_RESULT getLastWriteError(IOErrorInfo& info);

    AnnulusFileIO::AnnulusFileWriterImpl* getImpl() { return m_impl.get(); }
    void setManager(AnnulusFileIO::WriteManagerBase* manager) { m_impl->setManager(manager); }
    // See AnnulusFileWriterImpl::rewriteCommittedBody.
    KQE_RESULT rewriteCommittedBody(long long bodyOffset, const void* data, long long size)
    {
        return m_impl->rewriteCommittedBody(bodyOffset, data, size);
    }

protected:
    explicit AnnulusFileWriter(std::unique_ptr<AnnulusFileIO::AnnulusFileWriterImpl> impl);

private:
    std::unique_ptr<AnnulusFileIO::AnnulusFileWriterImpl> m_impl;
};

class SubStreamFileWriter : public AnnulusFileWriter {
public:
    SubStreamFileWriter();
    ~SubStreamFileWriter() override;
};

class RTMetaFileWriter : public AnnulusFileWriter {
public:
    RTMetaFileWriter();
    ~RTMetaFileWriter() override;
};

class AudioFileWriter : public AnnulusFileWriter {
public:
    AudioFileWriter();
    ~AudioFileWriter() override;
};

class VideoFileWriter : public AnnulusFileWriter {
public:
    VideoFileWriter();
    ~VideoFileWriter() override;
};
