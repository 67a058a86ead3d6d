// One file of a mounted disc volume: POSIX file calls plus the disc driver's file requests (the
// file's block allocation). A failing call keeps its errno as the object's last error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "AnnulusFileIO/RVFSVolume.h"

namespace AnnulusFileIO {

class RVFSFile {
public:
    enum FS_TYPE { FS_TYPE_RT = 0, FS_TYPE_NRT = 1 };

    // An extent list longer than this is refused before anything is sized for it.
    static constexpr std::uint32_t kMaxExtents = 1u << 20;

    explicit RVFSFile(FS_TYPE type);
    RVFSFile(bool extendedCreate, FS_TYPE type);
    ~RVFSFile();
    RVFSFile(const RVFSFile&) = delete;
    RVFSFile& operator=(const RVFSFile&) = delete;

    // By FS_TYPE: createFileRT or createFileNRT.
    bool createFile(const char* path);
    bool createFile(const wchar_t* path);
    // A new file (VolumeFile::createNew: what stood under the name and is no folder is removed
    // first, never followed), synchronous writes, read/write; reference count 1.
    bool createFileRT(const char* path);
    // A new file as createFileRT, read/write.
    bool createFileNRT(const char* path);
    bool openFile(const char* path);
    bool openFile(const wchar_t* path);
    // Read-only with synchronous writes; reference count 1.
    bool openFileRT(const char* path);
    bool openFileNRT(const char* path);
    // Win32-style access, share mode, disposition and flags; a link in the file's place is refused.
    bool createFile(const wchar_t* path, std::uint32_t access, std::uint32_t share, const void* security,
                    std::uint32_t disposition, std::uint32_t flags, const void* templateFile);
    void setFileName(const char* path);
    bool customizeFileSetting();
    bool closeFile();
    bool doCloseFile();
    void addRef();
    void relRef();

    bool addFileAllocationDummyArea(long long size);
    // One extent added to the file (zone -1: the driver chooses the place).
    bool addFileAllocation(const UsbBlockArea& area);
    bool replaceFileAllocation(const UsbBlockArea& area);
    bool flush();
    // One extent {zone 0, blockOffset, numberOfBlocks} added to the file.
    bool addFileAllocation(int blockOffset, int numberOfBlocks);
    // The first extent of the open file.
    bool getFileAllocation(int& blockOffset, int& numberOfBlocks);
    bool getFileAllocation(UsbBlockArea& area);
    // Every extent, in file order, appended.
    bool getFileAllocationAll(std::vector<UsbBlockArea>& areas);
    bool reallocateFileRange(std::uint32_t blockOffsetInFile, const UsbBlockArea& area);

    // One write; size becomes 0 on failure. An I/O error (a CRC error of the drive) still answers true.
    bool writeFile(const std::uint8_t* data, long long& size);
    bool readFile(void* buffer, long long size, long long& read);
    bool readFile(void* buffer, long long size);
    bool seek(long long offset);
    long long getFilePointer();
    bool setEndOfFile();
    bool rollbackFilePointer(long long size);
    // Windows file times (100 ns since 1601); 0 leaves a time as it is. Creation time cannot be
    // set on this platform and is ignored.
    bool setFileTime(long long creation, long long access, long long modification);
    long long getFileSize();
    bool getFileSize(long long& size);
    // 1 regular file, 2 character device, 3 FIFO, 0 anything else; 0xFFFFFFFF on failure.
    std::uint32_t getFileType();

    std::uint64_t getLastError() const { return m_lastError; }
    const std::string& getPath() const { return m_path; }
    const std::string& getFileName() const { return m_fileName; }
    int getRefCount();
    bool isOpen() const { return m_fd != -1; }

private:
    bool openWith(const char* path, int flags, bool countReference, const wchar_t* failure);
    // Both extent requests; the driver's extents, never more than its first count.
    bool readExtents(std::vector<platform::RVFS_SPACE_ENTRY>& entries, bool& firstFailed);
    bool fail(bool perThread);

    int m_fd = -1;
    std::string m_path;
    std::uint64_t m_lastError = 0;
    std::mutex m_refLock;
    int m_refCount = 0;
    std::string m_fileName;
    bool m_extendedCreate = false;
    std::wstring m_widePath;
    FS_TYPE m_fsType;
};

} // namespace AnnulusFileIO
