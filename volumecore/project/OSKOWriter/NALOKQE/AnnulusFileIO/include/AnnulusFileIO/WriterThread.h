// The annulus writer thread of a recording: it takes annulus, header and footer requests from the
// write manager through a queue of at most two messages and keeps the controller of the last
// request until the next one arrives, which gives the previous annulus record back to the pool.
// Recording onto a volume, the controllers write each file's header at 0, its annuli in order
// behind the header's room and its footer last, in blocks reserved from the free-space manager;
// without a volume nothing is written. A process-wide capture hook, inert unless installed,
// receives the bytes of every write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <NALOKQE/KQEResult.h>
#include <NALOKQE/ThreadManager.h>

#include "AnnulusFileIO/Buffers.h"
#include "AnnulusFileIO/RVFSFile.h"
#include "AnnulusFileIO/RVFSVolume.h"
#include "AnnulusFileIO/USBManager.h"
#include "AnnulusFileIO/WriteManagerBase.h"

namespace AnnulusFileIO {

class ThreadMsgBase {
public:
    enum Kind : std::int32_t { EXIT_REQ = 0, ANNULUS_WRITE_REQ = 1, HEADER_WRITE_REQ = 2, FOOTER_WRITE_REQ = 3 };

    explicit ThreadMsgBase(std::int32_t kind) : m_kind(kind) {}
    virtual ~ThreadMsgBase() = default;
    std::int32_t kind() const { return m_kind; }

private:
    std::int32_t m_kind;
};

class ThreadMsgExitReq : public ThreadMsgBase {
public:
    ThreadMsgExitReq() : ThreadMsgBase(EXIT_REQ) {}
};

class ThreadMsgAnnulusWriteReq : public ThreadMsgBase {
public:
    explicit ThreadMsgAnnulusWriteReq(AnnulusData* data) : ThreadMsgBase(ANNULUS_WRITE_REQ), m_data(data) {}
    // Owned by the thread data's pool.
    AnnulusData* data() const { return m_data; }

private:
    AnnulusData* m_data;
};

class ThreadMsgHeaderWriteReq : public ThreadMsgBase {
public:
    explicit ThreadMsgHeaderWriteReq(const std::vector<HeaderData*>& headers)
        : ThreadMsgBase(HEADER_WRITE_REQ), m_headers(headers)
    {
    }
    const std::vector<HeaderData*>& headers() const { return m_headers; }

private:
    std::vector<HeaderData*> m_headers;
};

class ThreadMsgFooterWriteReq : public ThreadMsgBase {
public:
    explicit ThreadMsgFooterWriteReq(const std::vector<FooterData*>& footers)
        : ThreadMsgBase(FOOTER_WRITE_REQ), m_footers(footers)
    {
    }
    const std::vector<FooterData*>& footers() const { return m_footers; }

private:
    std::vector<FooterData*> m_footers;
};

enum REWRITE_CONDITION { REWRITE_NONE = 0, REWRITE_DEFECT = 1 };

// What the annulus writer thread shares with the other disc writers: the free-space manager, block
// reservation, the write controllers and the truncation helpers.
class WriterBase {
public:
    class WriteControllerBase {
    public:
        WriteControllerBase(WriterBase* writer, std::shared_ptr<ThreadMsgBase> request);
        virtual ~WriteControllerBase();
        WriteControllerBase(const WriteControllerBase&) = delete;
        WriteControllerBase& operator=(const WriteControllerBase&) = delete;

        virtual bool chkDefect(bool& defect);
        virtual bool setup() = 0;
        virtual bool writeProcImpl() = 0;
        virtual bool defectRollbackProc();
        virtual bool isDefectTimeRewrite();
        virtual void writeCompleteProccess();

        // Lets the free-space manager take over the previous write end, then writeProcImpl.
        bool writeProc();
        bool beforeDataCheckProcess();
        void u2ReserveWriteRange(const UsbBlockArea& area);

    protected:
        WriterBase* m_writer;
        std::uint32_t m_retryCount;
        std::uint32_t m_retryState;
        std::vector<UsbBlockArea> m_writtenAreas;
        std::shared_ptr<ThreadMsgBase> m_request;
    };

    class AnnulusWriteController : public WriteControllerBase {
    public:
        AnnulusWriteController(WriterBase* writer, std::shared_ptr<ThreadMsgAnnulusWriteReq> request);
        // Gives the annulus record back to the pool.
        ~AnnulusWriteController() override;
        bool setup() override;
        bool writeProcImpl() override;
        void clearnup();
    };

    class HeaderWriteController : public WriteControllerBase {
    public:
        HeaderWriteController(WriterBase* writer, std::shared_ptr<ThreadMsgHeaderWriteReq> request);
        ~HeaderWriteController() override;
        bool setup() override;
        bool writeProcImpl() override;
    };

    class FooterWriteController : public WriteControllerBase {
    public:
        FooterWriteController(WriterBase* writer, std::shared_ptr<ThreadMsgFooterWriteReq> request);
        ~FooterWriteController() override;
        bool setup() override;
        bool writeProcImpl() override;
    };

    WriterBase();
    WriterBase(const WriterBase&) = delete;
    WriterBase& operator=(const WriterBase&) = delete;

    // Reserves ceil(bytes / 2048) blocks into area; KQE_RESULT_ERROR_DRIVE_NOSPACE_BLOCK when the
    // free-space manager refuses (logged and recorded when reportError is true).
    virtual KQE_RESULT getBlockFromBytes(std::uint64_t bytes, UsbBlockArea& area, bool& writeRotation,
                                         bool reportError);
    // Forwards to the write manager's setLastError when one is set.
    virtual void setLastManagerError(unsigned code, const char* file, int line);
    virtual bool needVerifyRange();
    virtual ~WriterBase();

    void createUsbManager(USBManager::Mode mode);
    void setWriteManagerImpl(WriteManagerBase* manager) { m_writeManager = manager; }
    WriteManagerBase* getWriteManager() const { return m_writeManager; }
    const std::shared_ptr<USBManager>& getUsbManager() const { return m_usbManager; }

    bool init();
    bool openVolume(const char* path);
    unsigned long updateDefectReportCounter(unsigned long* a, unsigned long* b);
    bool chkDefect(const std::vector<UsbBlockArea>& areas, bool& defect, REWRITE_CONDITION condition);
    // Release the pending controller.
    bool beforeDataCheck();
    bool exitProc();
    bool reReadFreeSpace();

    // Truncation helpers; the request handling of the annulus writer thread does not call them.
    bool checkTruncateState(ThreadMsgAnnulusWriteReq* request);
    bool annlusTruncate(ThreadMsgAnnulusWriteReq* request);

    void annlusWrite(ThreadMsgAnnulusWriteReq* request);
    void headerWrite(ThreadMsgHeaderWriteReq* request);
    void footerWrite(ThreadMsgFooterWriteReq* request);

    std::uint32_t getAnnulusCounter() const { return m_annulusCounter; }
    // Whether the files are recorded onto a volume.
    bool isRecordingOnVolume() const { return !m_recordFolder.empty(); }
    // The thread data whose header and footer slots the requests point to (names the captured files).
    void setThreadData(ThreadData* data) { m_threadData = data; }

protected:
    // Opens the volume of folder (UTF-8, ending with '/') and reads its free areas after the last
    // clip of root; the files are then named folder + id + their name. 0 or the read's result.
    KQE_RESULT openRecordingVolume(const std::string& folder, const std::string& id, const std::string& root,
                                   const std::string& lastClipId, const USBManager::USBParam& param);
    // Appends size bytes to the file of fileIndex in newly reserved blocks; data null reserves the
    // room only. False (the last manager error recorded) on failure.
    bool appendToFile(int fileIndex, const std::uint8_t* data, long long size);
    // Writes every recorded file out to the volume; false (recorded) on failure.
    bool flushRecordingFiles();
    // Writes into room the file already has.
    bool writeIntoFile(int fileIndex, long long offset, const std::uint8_t* data, long long size);
    // Reserves blocks for bytes, moving to the next free area when the current one is used up,
    // and adds them to file; false when no free area is left or the driver refuses.
    bool allocateFileBlocks(RVFSFile& file, long long bytes);

    std::shared_ptr<USBManager> m_usbManager;
    std::shared_ptr<RVFSVolume> m_volume;
    WriteManagerBase* m_writeManager;
    bool m_discFull;
    long long m_willNeededHeaderFooterBlocks;
    bool m_truncated;
    std::uint32_t m_annulusCounter;
    std::shared_ptr<WriteControllerBase> m_pendingController;

private:
    // The file index of a header or footer slot of the thread data; -1 for another.
    int fileIndexOf(const PartitionData* partition) const;

    RVFSFile* recordingFile(int fileIndex);
    bool failRecording(KQE_RESULT code, int line);

    ThreadData* m_threadData = nullptr;
    // Where the next body bytes of each file go, for the capture hook.
    long long m_captureOffset[kFileCount] = {};
    // Recording onto a volume: the folder, the id in the file names, the open files with their
    // size and the bytes their blocks hold; after the first failure nothing more is written.
    std::string m_recordFolder;
    std::string m_recordId;
    std::unique_ptr<RVFSFile> m_recordFiles[kFileCount];
    long long m_recordSize[kFileCount] = {};
    long long m_recordRoom[kFileCount] = {};
    long long m_headerRoom[kFileCount] = {};
    bool m_recordFailed = false;
};

class WriterThread : public WriterBase, public Util::ThreadManager {
public:
    // text1 the folder the files go to (empty: nothing is written), text2 the id in their names;
    // root the clip folder of the volume and lastClipId its last clip, where the free areas start.
    struct initializeParameter {
        USBManager::USBParam usbParam;
        std::wstring text1;
        std::wstring text2;
        std::wstring root;
        std::wstring lastClipId;
    };

    WriterThread();
    ~WriterThread() override;

    // Creates the free-space manager in clip mode; with a folder opens the volume and reads its
    // free areas (0 or the read's result).
    KQE_RESULT initialize(const initializeParameter& parameter);
    // Each blocks while two messages wait.
    bool postExitReq();
    bool postAnnulusWriteReq(AnnulusData* data);
    bool postHeaderWriteReq(const std::vector<HeaderData*>& headers);
    bool postFooterWriteReq(const std::vector<FooterData*>& footers);

protected:
    int OnThreadRun(void* argument) override;
};

// What the thread would write of one file: its header (at offset 0), an annulus of its body (at the
// header size carried by the file's first annulus plus the bytes of its earlier annuli) or its
// footer (behind the body).
struct CapturedWrite {
    enum Kind { HEADER = 0, BODY = 1, FOOTER = 2 };
    Kind kind;
    int fileIndex;
    std::string fileName;
    long long offset;
    const std::uint8_t* data;
    long long size;
};

using WriteCaptureHook = std::function<void(const CapturedWrite&)>;

// Installs the process-wide capture hook (an empty function removes it). It runs on the annulus
// writer thread of every recording; the bytes are valid only during the call.
void setWriteCaptureHook(WriteCaptureHook hook);

// "S01.MXF", "R01.BIM", "A01.MXF" to "A08.MXF", "V01.MXF" by file index; empty for another index.
std::string fileNameOfIndex(int fileIndex);

} // namespace AnnulusFileIO
