// The updaters of a volume's metadata files: where each file lives and the steps that replace it
// without ever leaving neither the old nor the new content:
//   1. setFileData      extents and bytes
//   2. createNewFile()  the bytes into F + "~" + N
//   3. setOriginalDate  F + "~" + N takes the dates of F + N
//   4. renameOriginal   F + N becomes F + "$" + N
//   5. renameNewFile    F + "~" + N becomes F + N
//   6. deleteRename     F + "$" + N is removed
// A failure of steps 2 to 4 removes F + "~" + N (the old file is untouched); a failure after step 4
// leaves "$" + N and "~" + N, from which the volume repair finishes or rolls back the replacement.
// The same objects delete, rename, write directly and read the file. One thread at a time.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <NALOKQE/KQEResult.h>
#include <NRTFileIO/FileBuffer.h>
#include <NRTFileIO/USBManager.h>

class NRTMetaFileProviderImpl;

struct FilePath {
    std::wstring m_path; // not filled by the updaters
    FileName m_fileName;
};

class UpdateFileBase {
public:
    virtual ~UpdateFileBase();
    virtual bool renameOriginal();
    virtual bool createNewFile();
    virtual bool createNewFileOriginal();
    virtual bool createNewFileNew();
    virtual bool deleteOriginal();
    virtual bool deleteOriginalWithStatus();
    virtual bool deleteRename();
    virtual bool renameNewFile();
    virtual bool rename();
    virtual bool deleteNewFile();

    UpdateFileBase(const UpdateFileBase&) = delete;
    UpdateFileBase& operator=(const UpdateFileBase&) = delete;

    // The provider of the update that runs on this thread, from which its updaters take their
    // folders and id; set by the provider's constructor, emptied when it goes.
    static void setProviderImpl(NRTMetaFileProviderImpl* provider);
    static NRTMetaFileProviderImpl* getProviderImpl() { return m_pNRTMetaFileProviderImpl; }

    // A null argument keeps that field; the buffer's bytes are shared, not copied.
    void setFileData(const std::vector<USBManager::BlockArea>* blockAreas, const FileBuffer* data);
    // The latest failure's code; 0x83000003 while no step has failed.
    KQE_RESULT getLastError() const;
    std::wstring getFullPathOriginal() const;
    // Writes the data into a new file at path, after giving it the extents.
    bool createNewFile(const std::wstring& path);
    bool setOriginalDate();
    // The whole file F + N; false (0x8400001B) when nothing can be read.
    bool readFile(FileBuffer& out);

protected:
    UpdateFileBase(const std::wstring& folder, const std::wstring& baseName, const std::wstring& extension);

    std::wstring newFilePath() const;
    std::wstring delFilePath() const;
    bool fail(KQE_RESULT code);
    // Steps 2 to 4 fail without touching the old file: the new copy goes.
    bool dropNewCopy();

    FilePath m_filePath;
    std::wstring m_folderPath;       // ends with "/"
    std::wstring m_originalFileName; // N
    std::wstring m_newFileName;      // M, after an id change
    std::vector<USBManager::BlockArea> m_blockAreas;
    FileBuffer m_fileData;
    KQE_RESULT m_lastError = 0;

    static thread_local NRTMetaFileProviderImpl* m_pNRTMetaFileProviderImpl;
};

class UpdateFileIndexBase : public UpdateFileBase {
public:
    UpdateFileIndexBase();
};

class UpdateFileIndex : public UpdateFileIndexBase {
public:
    UpdateFileIndex();
    using UpdateFileBase::createNewFile;
    // Without INDEX.XML at construction, nothing to set aside: true.
    bool renameOriginal() override;
    // Each drops the process's cached index after a success.
    bool createNewFile() override;
    bool createNewFileOriginal() override;
    bool createNewFileNew() override;

protected:
    bool m_isExistOriginal;
};

class UpdateFileIndexBup : public UpdateFileIndexBase {
public:
    UpdateFileIndexBup();
};

class UpdateFileAlias : public UpdateFileBase {
public:
    UpdateFileAlias();
};

class UpdateFileAliasBup : public UpdateFileAlias {
public:
    UpdateFileAliasBup();
};

class UpdateFileContentsInfo : public UpdateFileBase {
public:
    UpdateFileContentsInfo();
    // The name the file takes on rename(): id + "C01.SMI".
    void setNewContentsID(const std::wstring& id);
};

class UpdateFileClipInfo : public UpdateFileContentsInfo {
public:
    // Re-targets to the clip id: its folder and its id + "C01.SMI".
    void setClipIDFolder(const std::wstring& id);
};

class UpdateFileComponentInfo : public UpdateFileContentsInfo {};

class UpdateFileRTMeta : public UpdateFileBase {
public:
    UpdateFileRTMeta();
    void setClipIDFolder(const std::wstring& id);
};

class UpdateFilePicture : public UpdateFileBase {
public:
    UpdateFilePicture();
    void setClipIDFolder(const std::wstring& id);
};

class UpdateFileEditList : public UpdateFileBase {
public:
    UpdateFileEditList();
    void setNewEditListID(const std::wstring& id);
};

class UpdateFileEditListNrtMeta : public UpdateFileBase {
public:
    UpdateFileEditListNrtMeta();
    void setNewEditListID(const std::wstring& id);
};

class UpdateFileDiscMeta : public UpdateFileBase {
public:
    UpdateFileDiscMeta();
};

// Disc information: a failed copy or move answers false with the old file where it was. A failed
// copy marks every live disc information updater; each, when destroyed, removes its new copy where
// its file stands, so no copy of the abandoned update stays beside the old disc information.
class UpdateFileDiscInfoBase : public UpdateFileBase {
public:
    ~UpdateFileDiscInfoBase() override;
    using UpdateFileBase::createNewFile;
    bool createNewFile() override;
    bool deleteOriginal() override;
    bool renameNewFile() override;

    static void notifyErrorAllInstance();

protected:
    UpdateFileDiscInfoBase(const std::wstring& folder, const std::wstring& baseName, const std::wstring& extension);

    bool m_isError = false;

private:
    // The disc information updaters of the update on this thread: a failure marks its own pair
    // only, never another volume's.
    static thread_local std::set<UpdateFileDiscInfoBase*> m_partner;
};

class UpdateFileDiscInfo : public UpdateFileDiscInfoBase {
public:
    UpdateFileDiscInfo();
    using UpdateFileBase::createNewFile;
    // Without data both do nothing and answer true.
    bool createNewFile() override;
    bool renameNewFile() override;
};

class UpdateFileDiscInfoBup : public UpdateFileDiscInfo {
public:
    UpdateFileDiscInfoBup();
};

class UpdateGeneralMeta : public UpdateFileBase {
public:
    UpdateGeneralMeta();
    // Reports a failed delete (0x84000017), unlike the base.
    bool deleteOriginal() override;
};
