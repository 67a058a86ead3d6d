// NRTMetaFileProvider: the one provider per process against which the metadata stream writers of
// an update are created; it names their files and keeps their last error.
#pragma once

#include <map>
#include <memory>
#include <string>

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

private:
    std::map<StreamWriterType, NRTMetaStreamWriter*> m_writers;
    unsigned int m_writeType;
    wchar_t m_targetId[6];
};

class NRTMetaFileProviderImpl {
public:
    explicit NRTMetaFileProviderImpl(const NRTMetaFileProviderParameter& parameter);

    bool init() { return true; }
    // Nothing reaches a volume: the three answer success without acting.
    KQE_RESULT flush() { return 0; }
    KQE_RESULT checkNrtFileWriteComplete(unsigned long) { return 0; }
    KQE_RESULT enterPrivilegedMode() { return 0; }

    std::wstring getTargetFolderPath() const;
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

private:
    std::string targetFile(const wchar_t* suffix) const;

    OBase* m_base;
    bool m_flag;
    std::wstring m_basePath;    // ends with '/'
    std::wstring m_targetId;
    std::wstring m_kestoPath;
    IOErrorInfo m_lastError;
    CreateInfo m_createInfo;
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

// The process's provider: null while another exists or when its initialisation fails.
NRTMetaFileProvider* createNRTMetaFileProvider(const NRTMetaFileProviderParameter& parameter);
// Destroys the process's provider, if any; its stream writers are not touched.
void destroyNRTMetaFileProvider();
