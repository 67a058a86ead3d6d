// NRTMetaFileProvider: the provider of an update against which the metadata stream writers of the
// update are created; it names their files and keeps their last error. An update runs on one
// thread, and each thread has at most one provider: updates on other threads (other volumes
// written at once) never meet it.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <NRTFileIO/ImplException.h>
#include <NRTFileIO/NRTMetaStreamWriter.h>

class OBase;

struct NRTMetaFileProviderParameter {
    OBase* base = nullptr;          // the object being written; not owned
    unsigned int writeType = 0;     // the caller's kind of update, 0 to 16
    wchar_t targetId[6] = {};
    bool flag = false;              // kept, not read
};

struct IOErrorInfo {
    unsigned char writerType = 0;
    long long errorCode = 0;
};

// Which stream writers the write type permits, and the first writer created of each type.
class CreateInfo {
public:
    CreateInfo(unsigned int writeType, const wchar_t* targetId);

    bool isCreateOK(NRTMetaStreamWriter* writer, StreamWriterType type);
    NRTMetaStreamWriter* getStreamWriter(StreamWriterType type) const;
    const std::map<StreamWriterType, NRTMetaStreamWriter*>& getStreamWriters() const { return m_writers; }

private:
    std::map<StreamWriterType, NRTMetaStreamWriter*> m_writers;
    unsigned int m_writeType;
    wchar_t m_targetId[6];
};

class NRTMetaFileProviderImpl {
public:
    explicit NRTMetaFileProviderImpl(const NRTMetaFileProviderParameter& parameter);

    ~NRTMetaFileProviderImpl();
    NRTMetaFileProviderImpl(const NRTMetaFileProviderImpl&) = delete;
    NRTMetaFileProviderImpl& operator=(const NRTMetaFileProviderImpl&) = delete;

    bool init() { return true; }
    // Without a volume path (the pathless ingest) the three answer success without acting.
    // On a volume, flush writes every stored writer's file: the target folder's files and the
    // KESTO files with their backups, each under its "~" name first, so that an interruption
    // leaves only names the volume repair resolves; a failure before any old file is moved or
    // deleted removes the new copies. The failing writer's type and code become the last error.
    KQE_RESULT flush();
    // Whether every file the last flush wrote is on the volume whole (its final name, its size).
    // The writes are synchronous, so the wait budget is not needed.
    KQE_RESULT checkNrtFileWriteComplete(unsigned long waitMilliseconds);
    // Opens the volume and enters its privileged mode (mount status checked); both are left when
    // the provider goes.
    KQE_RESULT enterPrivilegedMode();

    std::wstring getTargetFolderPath() const;
    // A file of the target folder (by name) that the next flush deletes at its commit point: once
    // every new copy is whole and the index pair is set aside. Until then the file tells the
    // repair to roll back, afterwards its absence to finish.
    void removeAtCommit(const std::wstring& fileName) { m_removedAtCommit = fileName; }
    bool isCreateOK(NRTMetaStreamWriter* writer, StreamWriterType type);
    NRTMetaStreamWriter* getStreamWriter(StreamWriterType type) const { return m_createInfo.getStreamWriter(type); }
    void setLastError(long long code, unsigned char writerType);
    void getLastError(IOErrorInfo& out) const { out = m_lastError; }

    // UTF-8 paths of the files (the index file itself with true, its backup with false).
    std::string getIndexFilePath(bool main) const;
    std::string getClipInfoFilePath() const;
    std::string getClipNrtMetaFilePath() const;
    std::string getPicturePointerFilePath() const;
    // The component information document: target folder + target id + "C01.SMI".
    std::string getComponentInfoFilePath() const;
    std::string getAliasFilePath() const;
    std::string getDiscMetaFilePath() const;

    const std::wstring& getBasePath() const { return m_basePath; }
    const std::wstring& getTargetId() const { return m_targetId; }
    const std::wstring& getKestoPath() const { return m_kestoPath; }

    // A file the last flush put under its final name, and its size in bytes.
    struct WrittenFile {
        std::wstring path;
        std::size_t size;
    };

private:
    std::string targetFile(const wchar_t* suffix) const;

    OBase* m_base;
    bool m_flag;
    std::wstring m_basePath;    // ends with '/'
    std::wstring m_targetId;
    std::wstring m_kestoPath;
    IOErrorInfo m_lastError;
    CreateInfo m_createInfo;
    std::vector<WrittenFile> m_written;
    std::wstring m_removedAtCommit;
    int m_privilegedEntries = 0;
};

class NRTMetaFileProvider {
public:
    explicit NRTMetaFileProvider(const NRTMetaFileProviderParameter& parameter);
    ~NRTMetaFileProvider();
    NRTMetaFileProvider(const NRTMetaFileProvider&) = delete;
    NRTMetaFileProvider& operator=(const NRTMetaFileProvider&) = delete;

    NRTMetaFileProviderImpl* getImpl() { return m_impl.get(); }
    KQE_RESULT flush() { return m_impl->flush(); }
    KQE_RESULT enterPrivilegedMode() { return m_impl->enterPrivilegedMode(); }
    void getLastError(IOErrorInfo& out) const { m_impl->getLastError(out); }

private:
    std::unique_ptr<NRTMetaFileProviderImpl> m_impl;
};

// The calling thread's provider: null while the thread has one already or when its initialisation
// fails. A forked child starts with the forking thread's alone.
NRTMetaFileProvider* createNRTMetaFileProvider(const NRTMetaFileProviderParameter& parameter);
// Destroys the calling thread's provider, if any; its stream writers are not touched.
void destroyNRTMetaFileProvider();
