// The annulus write manager of a recording: it owns the file writers of every essence file and the
// writer thread, collects one annulus of every file at a time and posts it, with the headers and
// footers, to the thread. It keeps the last error of the whole annulus writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <NALOKQE/KQEResult.h>

#include "AnnulusFileIO/AnnulusFileWriter.h"
#include "AnnulusFileIO/Buffers.h"
#include "AnnulusFileIO/USBManager.h"
#include "AnnulusFileIO/WriteManagerBase.h"
#include "AnnulusFileIO/WriterThread.h"

// The argument of AnnulusWriteManager::create. With a folder path the writer thread records the
// files there (named by the target id, blocks from the free areas after the last clip of the base
// path); without one it writes nothing.
struct AnnulusWriteParameter {
    const wchar_t* basePath = nullptr;
    const wchar_t* targetId = nullptr;
    const wchar_t* lastClipId = nullptr;  // null when there is none
    AnnulusFileIO::USBManager::USBParam usbParam;
    const wchar_t* folderPath = nullptr;  // ends with '/'; null or empty: nothing is written
};

// The last error of the annulus writing, handed out as a copy.
struct LastErrorInfo {
    std::uint32_t code = 0;
    char version[32] = {};
    char sourceFile[64] = {};
    std::int32_t line = 0;
};

namespace AnnulusFileIO {

class AnnulusWriteManagerImpl : public WriteManagerBase {
public:
    AnnulusWriteManagerImpl();
    ~AnnulusWriteManagerImpl() override;
    AnnulusWriteManagerImpl(const AnnulusWriteManagerImpl&) = delete;
    AnnulusWriteManagerImpl& operator=(const AnnulusWriteManagerImpl&) = delete;

    std::wstring getContentsFolderPath() const override;
    std::wstring getContentsID() const override;
    KQE_RESULT notifyAnnulusComplete(AnnulusFileWriterImpl* writer) override;
    KQE_RESULT notifyHeaderComplete(const HeaderData& header, std::size_t fileIndex) override;
    KQE_RESULT notifyFooterComplete(const FooterData& footer, std::size_t fileIndex) override;
    void setLastError(unsigned code, const char* sourceFile, int line) override;
    int getNumAudioChannel() const override;

    // KQE_RESULT_ERROR_ALREADY_CREATE on a second call.
    KQE_RESULT create(const AnnulusWriteParameter& parameter);
    // Each returns the writer of its kind (of the channel, 1 to 8), created on first request and
    // owned by the manager; null for a channel outside 1 to 8.
    AnnulusFileWriter* createSubStreamFileWriter();
    AnnulusFileWriter* createRTMetaFileWriter();
    AnnulusFileWriter* createAudioFileWriter(int channel);
    AnnulusFileWriter* createVideoFileWriter();
    long long getRemainingSize();
    // Buffer indexes (0 to 3) whose body buffers are clean in every file writer.
    int getAvailableBufferNumber();
    KQE_RESULT getLastError(LastErrorInfo& info);
    // Posts the exit request and joins the writer thread.
    void destroyWriter();
    void setDiscMarginBlocks(long long blocks);

    WriterThread& writerThread() { return m_writerThread; }

private:
    AnnulusFileWriter* registerWriter(std::unique_ptr<AnnulusFileWriter>& slot, AnnulusFileWriter* writer,
                                      int fileIndex);

    int m_collectIndex;
    std::unique_ptr<AnnulusFileWriter> m_subStreamWriter;
    // 0 real-time metadata, 1 to 8 audio channels 1 to 8, 9 video.
    std::unique_ptr<AnnulusFileWriter> m_writers[10];
    AnnulusFileWriterImpl* m_byFileIndex[kFileCount];
    bool m_created;
    bool m_threadStarted;
    std::wstring m_contentsFolderPath;
    std::wstring m_secondPath;
    std::wstring m_contentsId;
    std::wstring m_fourthText;
    std::mutex m_notifyLock;
    LastErrorInfo m_lastError;
    std::mutex m_lastErrorLock;
    WriterThread m_writerThread;
    std::unique_ptr<ThreadData> m_threadData;
    int m_writerCount;
    std::vector<HeaderData*> m_completedHeaders;
    std::vector<FooterData*> m_completedFooters;
    int m_audioChannels;
};

} // namespace AnnulusFileIO

// The public facade over AnnulusFileIO::AnnulusWriteManagerImpl.
class AnnulusWriteManager {
public:
    AnnulusWriteManager();
    ~AnnulusWriteManager();
    AnnulusWriteManager(const AnnulusWriteManager&) = delete;
    AnnulusWriteManager& operator=(const AnnulusWriteManager&) = delete;

    KQE_RESULT create(const AnnulusWriteParameter& parameter) { return m_impl->create(parameter); }
    AnnulusFileWriter* createSubStreamFileWriter() { return m_impl->createSubStreamFileWriter(); }
    AnnulusFileWriter* createRTMetaFileWriter() { return m_impl->createRTMetaFileWriter(); }
    AnnulusFileWriter* createAudioFileWriter(int channel) { return m_impl->createAudioFileWriter(channel); }
    AnnulusFileWriter* createVideoFileWriter() { return m_impl->createVideoFileWriter(); }
    long long getRemainingSize() { return m_impl->getRemainingSize(); }
    int getAvailableBufferNumber() { return m_impl->getAvailableBufferNumber(); }
    KQE_RESULT getLastError(LastErrorInfo& info) { return m_impl->getLastError(info); }
    void destroyWriter() { m_impl->destroyWriter(); }
    AnnulusFileIO::AnnulusWriteManagerImpl* getImpl() { return m_impl.get(); }
    void setDiscMarginBlocks(long long blocks) { m_impl->setDiscMarginBlocks(blocks); }

private:
    std::unique_ptr<AnnulusFileIO::AnnulusWriteManagerImpl> m_impl;
};
