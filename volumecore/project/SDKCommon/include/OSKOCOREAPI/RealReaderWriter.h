// Read-only reader-writers of a volume's real files: RealReaderWriter over POSIX calls, and
// RealReaderWriterRR, which reserves the next extents of a file on the disc file system while the
// caller reads it from its start in one sequence. One reader of the process holds reservations at
// a time (RRLockManager).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <platform/fsctl.h>

#include <OSKOCOREAPI/GenericReaderWriter.h>

namespace OSKOCORE {

using platform::RVFS_SPACE_ENTRY;

// Failures throw SDKException: OSKO_ERROR_INTERNAL "invalid handle value" after Close;
// OSKO_ERROR_IO "open() failed", "CloseHandle error", "fstat() failed", "read() error", "lseek"
// (the system's errno recorded per thread first, except for open); OSKO_ERROR_INVALID_PARAMETER
// "buffer" and "invalid OSKO_Whence value".
class RealReaderWriter : public GenericReaderWriter {
public:
    // createReader of the parent, the path and the access; the other arguments are ignored.
    static std::shared_ptr<RealReaderWriter> create(std::shared_ptr<FileStructureManager> parent,
                                                    const std::wstring& path, std::uint32_t access,
                                                    std::uint32_t shareMode, void* security,
                                                    std::uint32_t creationDisposition, std::uint32_t flags,
                                                    void* templateFile);
    // Opens the file read-only, whatever the access asks.
    static std::shared_ptr<RealReaderWriter> createReader(std::shared_ptr<FileStructureManager> parent,
                                                          const std::wstring& path, std::uint32_t access);

    explicit RealReaderWriter(std::weak_ptr<FileStructureManager> parent);
    ~RealReaderWriter() override;

    void Close() override;
    std::int64_t GetFileSize() override;
    // 1 regular file, 2 character device, 3 FIFO, 0 other, 0xFFFFFFFF when fstat fails.
    std::uint32_t GetFileType() override;
    // At end of file the count read is short (0), not an error.
    void Read(void* buffer, std::uint32_t bytesToRead, std::uint32_t* bytesRead) override;
    void Seek(std::int64_t offset, std::int64_t* newPosition, OSKO_Whence origin) override;
    // Writes nothing: the file is open for reading; the count written is left untouched.
    void Write(const void* data, std::uint32_t bytesToWrite, std::uint32_t* bytesWritten) override;

protected:
    void open(const std::string& utf8Path);
    int m_fd = -1;
};

class RealReaderWriterRR : public RealReaderWriter {
public:
    // Without reserve-read: RealReaderWriter::createReader. With it: a reader whose extent list
    // comes from the driver; without an answer the list is empty and the file reads plainly.
    static std::shared_ptr<RealReaderWriter> createReader(std::shared_ptr<FileStructureManager> parent,
                                                          bool reserveRead, const std::wstring& path,
                                                          std::uint32_t access);

    explicit RealReaderWriterRR(std::weak_ptr<FileStructureManager> parent);
    ~RealReaderWriterRR() override;

    void Read(void* buffer, std::uint32_t bytesToRead, std::uint32_t* bytesRead) override;
    void Seek(std::int64_t offset, std::int64_t* newPosition, OSKO_Whence origin) override;
    void Write(const void* data, std::uint32_t bytesToWrite, std::uint32_t* bytesWritten) override;

    void resetSequenceCheck();
    void resetRRFlag();

    // The mount point of a path: inside an emulated disc volume the folder holding its marker,
    // elsewhere the text before the third "/" (the whole path with fewer).
    static std::string path2volume(const std::string& path);
    // Most extents taken from one driver answer (12 bytes each).
    static constexpr std::uint32_t kMaxExtents = 1u << 20;

private:
    bool doGetFileAllocation();
    bool doReserveReadRange(bool& stop);
    bool doReserveReadClose();

    std::string m_path;
    std::string m_root;
    std::vector<RVFS_SPACE_ENTRY> m_extents;
    std::size_t m_current = 0;
    bool isSequentialRead = false;
    bool m_reserved = false;
    std::int64_t seekOffset = 0;
    std::int64_t OffsetOfExecRR = 0;
    std::int64_t OffsetOfRead = 0;
};

// The process-wide owner slot of the reserve-read reservation.
class RRLockManager {
public:
    static RRLockManager& instance();
    // Takes the slot when it is free; true when `reader` holds it.
    bool tryLock(RealReaderWriterRR* reader);
    void releaseLock();

private:
    static RRLockManager* m_self;
    std::atomic<RealReaderWriterRR*> m_owner{nullptr};
};

} // namespace OSKOCORE
