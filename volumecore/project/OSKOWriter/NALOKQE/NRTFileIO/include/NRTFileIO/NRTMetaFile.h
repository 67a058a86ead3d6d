// NRTMetaFile: the file through which a metadata file updater creates a file on the volume, gives
// it disc extents, writes and reads it. The factory picks the backend by the mounted medium.
#pragma once

#include <memory>
#include <string>

#include <AnnulusFileIO/RMediaFile.h>
#include <AnnulusFileIO/RVFSFile.h>

#include <NALOKQE/KQEResult.h>

class NRTMetaFile {
public:
    virtual ~NRTMetaFile();
    // Creates the file for writing; an existing file of that name is emptied.
    virtual bool createFile(const std::wstring& path) = 0;
    virtual bool openFile(const std::wstring& path) = 0;
    // One extent of blockCount 2048-byte blocks from startBlock.
    virtual bool addFileAllocation(int startBlock, int blockCount) = 0;
    virtual bool getFileSize(long long& size) = 0;
    virtual bool writeFile(const unsigned char* data, long long& count) = 0;
    virtual bool readFile(void* data, long long count) = 0;
    virtual KQE_RESULT getLastError() const = 0;
    // Ends the writing: what the backend still holds is settled on the file, which is then closed.
    virtual bool closeFile() = 0;

    // The write-once backend on a write-once medium, else the disc file-system backend;
    // path is the volume's kesto folder.
    static std::shared_ptr<NRTMetaFile> factory(const std::wstring& path);
    // Gives newPath the access and modification times of oldPath (a creation time cannot be set
    // here): 0, 0x84000018 when oldPath's times cannot be read, 0x84000019 when they cannot be set.
    static KQE_RESULT changeDateOfNewFileToOldFile(const std::wstring& oldPath, const std::wstring& newPath);
};

// The error keeping of the backends: a failure keeps its code (a later success does not clear it).
class NRTMetaFileBase : public NRTMetaFile {
public:
    KQE_RESULT getLastError() const override { return m_lastError; }

protected:
    // Records code; false.
    bool fail(KQE_RESULT code);

    KQE_RESULT m_lastError = 0;
};

template <class T>
class NRTMetaFileImpl;

// The disc file-system backend: a non-real-time file whose extents the writer places.
template <>
class NRTMetaFileImpl<AnnulusFileIO::RVFSFile> : public NRTMetaFileBase {
public:
    NRTMetaFileImpl();

    bool createFile(const std::wstring& path) override;
    bool openFile(const std::wstring& path) override;
    bool addFileAllocation(int startBlock, int blockCount) override;
    bool getFileSize(long long& size) override;
    bool writeFile(const unsigned char* data, long long& count) override;
    bool readFile(void* data, long long count) override;
    bool closeFile() override;

private:
    AnnulusFileIO::RVFSFile m_file;
};

// The write-once backend: the file is written through the write-once media file, which places
// its data itself. Its last error is the media file's own (the annulus layer's code of the failure).
template <>
class NRTMetaFileImpl<AnnulusFileIO::RMediaFile> : public NRTMetaFileBase {
public:
    explicit NRTMetaFileImpl(const std::wstring& kestoPath);

    KQE_RESULT getLastError() const override { return m_file.getLastError(); }

    bool createFile(const std::wstring& path) override;
    bool openFile(const std::wstring& path) override;
    bool addFileAllocation(int startBlock, int blockCount) override;
    bool getFileSize(long long& size) override;
    bool writeFile(const unsigned char* data, long long& count) override;
    bool readFile(void* data, long long count) override;
    bool closeFile() override;

private:
    AnnulusFileIO::RMediaFile m_file;
};
