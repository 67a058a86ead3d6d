// The user-data file writer: one ordinary file of a disc volume written through the disc file
// layer. It keeps the file's allocation, pointer and logical size itself, writes the buffers the
// caller fills on a thread of its own in whole recording units (RUBs) reserved from the free-space
// manager (passing over what the process's other user-data files took since it read the free
// space), keeps the bytes from the end of the file to the next RUB boundary zero and brings the
// physical size back to the logical size at close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <NALOKQE/ClipTableInfo.h>
#include <NALOKQE/Event.h>
#include <NALOKQE/KQEResult.h>
#include <NALOKQE/ThreadManager.h>
#include <platform/forkguard.h>

#include "AnnulusFileIO/AnnulusResult.h"
#include "AnnulusFileIO/Buffers.h"
#include "AnnulusFileIO/RVFSFile.h"
#include "AnnulusFileIO/USBManager.h"
#include "AnnulusFileIO/WriterThread.h"

namespace AnnulusFileIO {

class UserDataFileIOImpl : public WriterBase, public Util::ThreadManager {
public:
    // 0 a user-data file, 1 a general file, 2 a metadata file of a write-once medium (no writer
    // thread, the volume never marked dirty, verification ranges asked for).
    enum WRITE_TYPE : std::int32_t { WRITE_TYPE_USERDATA = 0, WRITE_TYPE_GENERAL = 1, WRITE_TYPE_RMEDIAFILE = 2 };
    // 0 reserve and add to the file, 1 add as a dummy extent (zone -1, read as zeros), 2 reserve
    // only, for a following reAllocate.
    enum ALLOCATION_TYPE : std::int32_t {
        ALLOCATION_TYPE_ADD = 0,
        ALLOCATION_TYPE_DUMMY = 1,
        ALLOCATION_TYPE_RESERVE = 2
    };

    // A message of the writer thread; reference counted (starting at 1), destroyed by the last
    // relRef.
    class UserDataThreadMsg {
    public:
        enum Kind : std::int32_t { UD_WRITE_REQ = 0, UD_SYNCHRONIZE_REQ = 1, UD_EXIT_REQ = 2 };

        explicit UserDataThreadMsg(Kind kind) : m_kind(kind) {}
        virtual ~UserDataThreadMsg() = default;
        UserDataThreadMsg(const UserDataThreadMsg&) = delete;
        UserDataThreadMsg& operator=(const UserDataThreadMsg&) = delete;

        void addRef();
        void relRef();
        Kind kind() const { return m_kind; }

    private:
        std::mutex m_refLock;
        int m_refCount = 1;
        Kind m_kind;
    };

    class UserDataThreadMsgWrite : public UserDataThreadMsg {
    public:
        explicit UserDataThreadMsgWrite(std::shared_ptr<BufferUserData> buffer)
            : UserDataThreadMsg(UD_WRITE_REQ), m_buffer(std::move(buffer))
        {
        }
        const std::shared_ptr<BufferUserData>& buffer() const { return m_buffer; }

    private:
        std::shared_ptr<BufferUserData> m_buffer;
    };

    // Holds a second reference for the waiting poster.
    class UserDataThreadMsgSynchronize : public UserDataThreadMsg {
    public:
        UserDataThreadMsgSynchronize();
        Util::Event& event() { return m_event; }
        KQE_RESULT result() const { return m_result; }
        void setResult(KQE_RESULT result) { m_result = result; }

    private:
        Util::Event m_event;
        KQE_RESULT m_result = 0;
    };

    class UserDataThreadMsgExitReq : public UserDataThreadMsg {
    public:
        UserDataThreadMsgExitReq() : UserDataThreadMsg(UD_EXIT_REQ) {}
    };

    // The write step of one buffer. Its destructor resets the buffer, which frees it for the caller.
    class UserDataWriteController : public WriteControllerBase {
    public:
        UserDataWriteController(UserDataFileIOImpl* owner, std::shared_ptr<BufferUserData> buffer);
        ~UserDataWriteController() override;

        bool chkDefect(bool& defect) override;
        bool setup() override;
        bool writeProcImpl() override;
        bool defectRollbackProc() override;
        void writeCompleteProccess() override;
        virtual std::uint32_t maxRetryNumber();

        void clearnup();

    private:
        // Gives the RUBs [start, end) of the write blocks: the file's extents where they cover it
        // (moved onto new blocks on a write-once medium), newly reserved ones behind them.
        KQE_RESULT rubAdjustAndAllocate(std::int64_t start, std::int64_t end);
        // Moves bytes of the file from fileOffset onto newly reserved blocks.
        KQE_RESULT allocateAndReallocate(std::int64_t fileOffset, std::int64_t bytes);

        std::shared_ptr<BufferUserData> m_buffer;
        UserDataFileIOImpl* m_owner;
        std::vector<UsbBlockArea> m_reservedAreas;
        long long m_bytesWritten;
        long long m_bytesAllocated;
        long long m_reallocateOffset;
    };

    // Serialises the buffer writes, setEndOfFile, read, close and getallocatedAreas of every
    // instance in the process. Held across their driver requests, which may wait for another
    // process's lock of the volume: no fork takes it (a child uses none of the files it guards).
    static platform::ChildFreedMutex m_multi_handle_sect;

    // openExisting has no effect.
    UserDataFileIOImpl(const std::wstring& kestoPath, WRITE_TYPE writeType, bool openExisting);
    ~UserDataFileIOImpl() override;

    // Opens the volume, reads its free space and starts the writer thread (not for type 2).
    // discMargin: blocks; negative keeps the default.
    KQE_RESULT setup(std::size_t maxAllocationUnit, ClipTableInfo::CLIP_TYPE clipType, bool zorvWriting,
                     std::int64_t discMargin);
    KQE_RESULT setFile(std::shared_ptr<RVFSFile> file);

    // Marks the buffer in use and queues it (on the caller's thread without a running thread).
    // Always 0; a failure of the write becomes the last manager error.
    KQE_RESULT write(std::shared_ptr<BufferUserData> buffer);
    // Queues a buffer that holds data, waits for the thread and releases the pending write.
    KQE_RESULT flush(std::shared_ptr<BufferUserData> buffer);
    // Waits until the thread has handled everything queued; the last manager error.
    KQE_RESULT writeSynchronize();
    // The logical size becomes the file pointer.
    KQE_RESULT setEndOfFile();
    KQE_RESULT read(void* buffer, std::uint32_t length, std::uint32_t* read);
    KQE_RESULT seek(std::int64_t position);
    KQE_RESULT setFileTime(std::int64_t creation, std::int64_t access, std::int64_t write);
    KQE_RESULT checkDefect();
    KQE_RESULT close();

    // After the synchronisation; a failed one gives its 32-bit result as a non-negative value.
    std::int64_t getFilePointer();
    std::int64_t getFileSize();

    KQE_RESULT getLastManagerError();
    std::vector<UsbBlockArea> getallocatedAreas();

    // Space of the file.
    KQE_RESULT zeroFilledSetEndOfFile();
    KQE_RESULT setEndOfFileReal();
    KQE_RESULT allocate(std::int64_t size, std::vector<UsbBlockArea>& areas, ALLOCATION_TYPE type,
                        bool countFreeSpace);
    KQE_RESULT reAllocate(std::int64_t fileOffset, const std::vector<UsbBlockArea>& areas);
    void getAllocatedArea(std::int64_t start, std::int64_t size, std::vector<UsbBlockArea>& out);
    KQE_RESULT getCurruentFreeBlockBytes(std::uint64_t& bytes);

    KQE_RESULT getBlockFromBytes(std::uint64_t bytes, UsbBlockArea& area, bool& rotation, bool reportError) override;
    void setLastManagerError(unsigned code, const char* file, int line) override;
    bool needVerifyRange() override;

    WRITE_TYPE getWriteType() const { return m_writeType; }
    std::int64_t getAllocatedSize() const { return m_fileAllocatedSize; }

protected:
    int OnThreadRun(void* argument) override;

private:
    KQE_RESULT filesizeSetup();
    // Posts to the running thread, else handles the message at once and releases it.
    void execOrPostThreadRequest(UserDataThreadMsg* message);
    // False after an exit request.
    bool execThreadRequest(UserDataThreadMsg* message);
    KQE_RESULT writeImpl(const std::shared_ptr<BufferUserData>& buffer);
    // Bytes the free-space manager can still reserve.
    std::int64_t freeBytesLeft();
    // An area that another user-data writer of the process took since this one read the free space
    // and that overlaps area; nothing when none does.
    std::optional<UsbBlockArea> takenBeside(const UsbBlockArea& area);
    // Moves this writer's free space on past taken, which overlaps area (just reserved).
    KQE_RESULT passOver(const UsbBlockArea& area, const UsbBlockArea& taken);
    // Notes area as taken for the writers that read the free space before.
    void noteTaken(const UsbBlockArea& area);
    KQE_RESULT markDirty(int flushPolicy);
    bool isRMedia() const;

    std::int64_t m_fileAllocatedSize;
    std::int64_t m_currentFilePointer;
    std::int64_t m_virtualFileSize;
    std::int64_t m_sizeAtAttach;
    std::shared_ptr<RVFSFile> m_file;
    std::size_t m_maxAllocationUnit;
    std::wstring m_kestoPath;
    std::vector<UsbBlockArea> m_allocatedAreas;
    std::shared_ptr<BufferUserData> m_workBuffer;
    bool m_firstWriteDone;
    KQE_RESULT m_lastManagerError;
    std::mutex m_lastErrorLock;
    bool m_threadRunning;
    WRITE_TYPE m_writeType;
    // The number of this writer's reading of the free space, once read.
    std::optional<std::uint64_t> m_reading;
};

} // namespace AnnulusFileIO
