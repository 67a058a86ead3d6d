// The updaters of a volume's metadata files and their replacement steps.
#include <NRTFileIO/UpdateFileBase.h>


#include <NALOKQE/FileNameDecorator.h>
#include <NALOKQE/IndexFile.h>
#include <NALOKQE/VolumeFile.h>
#include <NRTFileIO/NRTMetaFile.h>
#include <NRTFileIO/NRTMetaFileProvider.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/Win32Shims.h>
#include <OSKOCOREAPI/xstring.h>

// Replaces the metadata files of a volume in small steps that a caller runs one by one. The usual
// cycle writes a new copy under a temporary name, moves the original aside, moves the copy to the
// original name and deletes the file set aside. UpdateFileBase holds the steps, and the derived
// classes supply folder and name and change single steps. Folders and ids come from the thread's
// provider at construction, so it has to be registered first. A step that returns false leaves its
// code for getLastError.
#define UPDATE_LOG(...) \
    OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_DEBUG, 0, L"" __FILE__, __FUNCTION__, __LINE__, __VA_ARGS__)

namespace {

constexpr KQE_RESULT kUpdNoStepFailed = 0x83000003;
constexpr KQE_RESULT kUpdMoveFailed = 0x84000014;
constexpr KQE_RESULT kUpdDeleteFailed = 0x84000017;
constexpr KQE_RESULT kUpdShortWrite = 0x84000015;
constexpr KQE_RESULT kUpdReadFailed = 0x8400001B;

// UTF-8 form for the log lines; "?" when the path has none.
std::string updateLogPath(const std::wstring& path)
{
    try {
        return xercesc_x::w2c(path.c_str());
    } catch (...) {
        return "?";
    }
}

// The three helpers give an empty string when the thread has no provider, so an updater can still
// be constructed, but its paths then lack the folder or id.
std::wstring providerKestoFolder(const NRTMetaFileProviderImpl* provider)
{
    return provider ? provider->getKestoPath() : std::wstring();
}

std::wstring providerTargetFolder(const NRTMetaFileProviderImpl* provider)
{
    return provider ? provider->getTargetFolderPath() : std::wstring();
}

std::wstring providerTargetId(const NRTMetaFileProviderImpl* provider)
{
    return provider ? provider->getTargetId() : std::wstring();
}

} // namespace

// Borrowed, not owned: the provider implementation sets it in its constructor, and the provider's
// destructor clears it.
thread_local NRTMetaFileProviderImpl* UpdateFileBase::m_pNRTMetaFileProviderImpl = nullptr;
// Holds the disc information updaters alive on this thread. Each one must be destroyed on the
// thread that made it, or its pointer would stay behind in the other thread's set.
thread_local std::set<UpdateFileDiscInfoBase*> UpdateFileDiscInfoBase::m_partner;

UpdateFileBase::UpdateFileBase(const std::wstring& folder, const std::wstring& baseName, const std::wstring& extension)
    : m_folderPath(folder)
{
    m_filePath.m_fileName.m_baseName = baseName;
    m_filePath.m_fileName.m_extension = extension;
    // The temporary names and the full path are derived from this name, so code that changes the
    // base name later has to set it again.
    m_originalFileName = m_filePath.m_fileName.getFullFileName();
}

UpdateFileBase::~UpdateFileBase() = default;

void UpdateFileBase::setProviderImpl(NRTMetaFileProviderImpl* provider)
{
    m_pNRTMetaFileProviderImpl = provider;
}

// A null argument leaves that part as it is, so blocks and data can be set in separate calls.
void UpdateFileBase::setFileData(const std::vector<USBManager::BlockArea>* blockAreas, const FileBuffer* data)
{
    if (blockAreas)
        m_blockAreas = *blockAreas;
    if (data)
        m_fileData = *data;
}

// Meaningful only after a step returned false: no successful step clears the code, and with none
// recorded the answer is kUpdNoStepFailed and not 0.
KQE_RESULT UpdateFileBase::getLastError() const
{
    return m_lastError != 0 ? m_lastError : kUpdNoStepFailed;
}

std::wstring UpdateFileBase::getFullPathOriginal() const
{
    return m_folderPath + m_originalFileName;
}

// Computed from the current original name at each call, so the backup variants and a changed clip
// id get matching temporary names without further work.
std::wstring UpdateFileBase::newFilePath() const
{
    return m_folderPath + FileNameDecorator::toNewTempName(m_originalFileName, L"");
}

std::wstring UpdateFileBase::delFilePath() const
{
    return m_folderPath + FileNameDecorator::toDelTempName(m_originalFileName, L"");
}

// Returns false so that a step can record its code and leave in one statement.
bool UpdateFileBase::fail(KQE_RESULT code)
{
    m_lastError = code;
    return false;
}

// Cleans up after a failed step. It returns false to end an || chain and leaves m_lastError alone,
// so the cause of the failure survives.
bool UpdateFileBase::dropNewCopy()
{
    DeleteFileW(newFilePath().c_str()); // a copy never made is not there to remove
    return false;
}

// Creates the file, adds the planned blocks, writes the data and closes it. The blocks are added
// before the write so that they are there when the data arrives. A failure can leave a partial
// file at path; removing it is up to the caller.
bool UpdateFileBase::createNewFile(const std::wstring& path)
{
    const std::shared_ptr<NRTMetaFile> file = NRTMetaFile::factory(providerKestoFolder(m_pNRTMetaFileProviderImpl));
    const std::string shown = updateLogPath(path);
    UPDATE_LOG(L"INFO : UpdateFileBase::createNewFile writeFile brgin... (%hs)\n", shown.c_str());
    if (!file->createFile(path)) {
        UPDATE_LOG(L"ERROR : UpdateFileBase::createNewFile createFile error(%hs)\n", shown.c_str());
        return fail(file->getLastError());
    }
    for (const USBManager::BlockArea& area : m_blockAreas) {
        if (!file->addFileAllocation(area.startBlock, area.blockCount)) {
            UPDATE_LOG(L"ERROR : UpdateFileBase::createNewFile addFileAllocation error(%hs)\n", shown.c_str());
            return fail(file->getLastError());
        }
    }
    const long long size = static_cast<long long>(m_fileData.getBufferSize());
    // Passed in as the number of bytes wanted and read back as the number written: 4096 wanted and
    // 4000 written fails with kUpdShortWrite even if writeFile returned true.
    long long written = size;
    const bool wrote = file->writeFile(m_fileData.getBuffer(), written);
    // Bytes that did not reach the file are a failed write, whatever the backend answered.
    if (!wrote || written != size) {
        UPDATE_LOG(L"ERROR : UpdateFileBase::createNewFile writeFile error(%hs)\n", shown.c_str());
        return fail(wrote ? kUpdShortWrite : file->getLastError());
    }
    // A failed close counts as a failed write, so the caller does not go on to put this copy in
    // the original's place.
    if (!file->closeFile()) {
        UPDATE_LOG(L"ERROR : UpdateFileBase::createNewFile closeFile error(%hs)\n", shown.c_str());
        return fail(file->getLastError());
    }
    UPDATE_LOG(L"INFO : UpdateFileBase::createNewFile writeFile success(%hs)\n", shown.c_str());
    return true;
}

// The original is untouched at this point, so after a failure dropping the copy restores the state
// before the step.
bool UpdateFileBase::createNewFile()
{
    return createNewFile(newFilePath()) || dropNewCopy();
}

// Writes directly under the original name, with no temporary copy; after a failure nothing is
// removed.
bool UpdateFileBase::createNewFileOriginal()
{
    return createNewFile(getFullPathOriginal());
}

// Needs m_newFileName, which the setNew... methods of the derived classes fill; before that the
// path is the bare folder.
bool UpdateFileBase::createNewFileNew()
{
    return createNewFile(m_folderPath + m_newFileName);
}

// Passes both files to the date change, so it belongs after createNewFile and before
// renameOriginal, while the original still has its own name.
bool UpdateFileBase::setOriginalDate()
{
    const std::wstring oldPath = getFullPathOriginal();
    const std::wstring newPath = newFilePath();
    UPDATE_LOG(L"path_old=%S \n", oldPath.c_str());
    UPDATE_LOG(L"path_new=%S \n", newPath.c_str());
    const KQE_RESULT result = NRTMetaFile::changeDateOfNewFileToOldFile(oldPath, newPath);
    if (result != 0) {
        fail(result);
        return dropNewCopy();
    }
    return true;
}

namespace {

// One move with its three log lines; false with 0x84000014 on failure.
bool moveUpdateStep(const wchar_t* step, const std::wstring& from, const std::wstring& to, KQE_RESULT& lastError)
{
    const std::string shownFrom = updateLogPath(from);
    const std::string shownTo = updateLogPath(to);
    UPDATE_LOG(L"INFO : UpdateFileBase::%ls begin... (%hs -> %hs )\n", step, shownFrom.c_str(), shownTo.c_str());
    if (!MoveFileW(from.c_str(), to.c_str())) {
        UPDATE_LOG(L"ERROR : UpdateFileBase::%ls error(%hs -> %hs )\n", step, shownFrom.c_str(), shownTo.c_str());
        lastError = kUpdMoveFailed;
        return false;
    }
    UPDATE_LOG(L"INFO : UpdateFileBase::%ls success(%hs -> %hs )\n", step, shownFrom.c_str(), shownTo.c_str());
    return true;
}

} // namespace

// If the move fails, the original is still under its own name, so the new copy can be dropped and
// the volume is as before.
bool UpdateFileBase::renameOriginal()
{
    return moveUpdateStep(L"renameOriginal", getFullPathOriginal(), delFilePath(), m_lastError) || dropNewCopy();
}

// Unlike renameOriginal, a failure here keeps the new copy: the original has already been set
// aside, and deleting the copy would lose the new contents.
bool UpdateFileBase::renameNewFile()
{
    return moveUpdateStep(L"renameNewFile", newFilePath(), getFullPathOriginal(), m_lastError);
}

// Gives the original another name in the same folder, as when its id changes. It is not part of
// the temporary-name cycle and also needs m_newFileName to be set.
bool UpdateFileBase::rename()
{
    const std::string shownFrom = updateLogPath(getFullPathOriginal());
    const std::string shownTo = updateLogPath(m_folderPath + m_newFileName);
    UPDATE_LOG(L"INFO : UpdateFileBase::rename begin (%hs -> %hs )\n", shownFrom.c_str(), shownTo.c_str());
    if (!MoveFileW(getFullPathOriginal().c_str(), (m_folderPath + m_newFileName).c_str())) {
        UPDATE_LOG(L"ERROR : UpdateFileBase::rename error(%hs -> %hs )\n", shownFrom.c_str(), shownTo.c_str());
        return fail(kUpdMoveFailed);
    }
    UPDATE_LOG(L"INFO : UpdateFileBase::rename success(%hs -> %hs )\n", shownFrom.c_str(), shownTo.c_str());
    return true;
}

// The strict form: a file that cannot be deleted, or is not there, makes the step fail.
bool UpdateFileBase::deleteOriginalWithStatus()
{
    const std::string shown = updateLogPath(getFullPathOriginal());
    UPDATE_LOG(L"INFO : UpdateFileBase::deleteOriginal begin... (%hs)\n", shown.c_str());
    if (!DeleteFileW(getFullPathOriginal().c_str())) {
        UPDATE_LOG(L"WARNING : UpdateFileBase::deleteOriginal error(%hs)\n", shown.c_str());
        return fail(kUpdDeleteFailed);
    }
    UPDATE_LOG(L"INFO : UpdateFileBase::deleteOriginal success(%hs)\n", shown.c_str());
    return true;
}

// Ignores the outcome so that a missing original does not stop the update. The code of a failed
// delete is still recorded in m_lastError.
bool UpdateFileBase::deleteOriginal()
{
    deleteOriginalWithStatus();
    return true;
}

// Removes the file that renameOriginal set aside, so it must come after renameNewFile; before
// that, this file is the only one with the old contents. A failure is logged but neither returned
// nor recorded.
bool UpdateFileBase::deleteRename()
{
    const std::string shown = updateLogPath(delFilePath());
    UPDATE_LOG(L"INFO : UpdateFileBase::deleteRename begin... (%hs)\n", shown.c_str());
    if (DeleteFileW(delFilePath().c_str()))
        UPDATE_LOG(L"INFO : UpdateFileBase::deleteRename success(%hs)\n", shown.c_str());
    else
        UPDATE_LOG(L"WARNING : UpdateFileBase::deleteRename error(%hs)\n", shown.c_str());
    return true;
}

// Reports a failed delete, unlike dropNewCopy, so a copy that does not exist is an error here.
bool UpdateFileBase::deleteNewFile()
{
    if (DeleteFileW(newFilePath().c_str()))
        return true;
    UPDATE_LOG(L"ERROR : UpdateFileBase::deleteNewFile error(%ls)\n", newFilePath().c_str());
    return fail(kUpdDeleteFailed);
}

bool UpdateFileBase::readFile(FileBuffer& out)
{
    // The original is a volume file: bounded, and never a FIFO or device.
    std::vector<unsigned char> bytes;
    try {
        if (!VolumeFile::read(xercesc_x::w2c(getFullPathOriginal().c_str()), bytes))
            bytes.clear();
    } catch (...) {
        bytes.clear();
    }
    // An empty file, an unreadable one and a path that cannot be converted all end here with the
    // same code, and out keeps its former contents.
    if (bytes.empty())
        return fail(kUpdReadFailed);
    out.store(bytes.data(), bytes.size());
    return true;
}

// Index

UpdateFileIndexBase::UpdateFileIndexBase() : UpdateFileBase(providerKestoFolder(m_pNRTMetaFileProviderImpl), L"INDEX", L"XML") {}

// Whether an index exists is decided once, at construction; a file that appears or vanishes later
// does not change how renameOriginal behaves.
UpdateFileIndex::UpdateFileIndex()
    : m_isExistOriginal(GetFileAttributesW(getFullPathOriginal().c_str()) != INVALID_FILE_ATTRIBUTES)
{
}

// On a volume without an index there is nothing to set aside, so the step succeeds and the new
// copy can still be moved into place.
bool UpdateFileIndex::renameOriginal()
{
    return !m_isExistOriginal || UpdateFileBase::renameOriginal();
}

bool UpdateFileIndex::createNewFile()
{
    if (!UpdateFileBase::createNewFile())
        return false;
    // Cleared only after a successful write; a failed one leaves IndexFile as it was. The two
    // other create methods follow the same rule.
    IndexFile::clear();
    return true;
}

bool UpdateFileIndex::createNewFileOriginal()
{
    if (!UpdateFileBase::createNewFileOriginal())
        return false;
    IndexFile::clear();
    return true;
}

bool UpdateFileIndex::createNewFileNew()
{
    if (!UpdateFileBase::createNewFileNew())
        return false;
    IndexFile::clear();
    return true;
}

// Only the original name is exchanged for the backup form; the temporary names follow from it, so
// the inherited steps then act on the backup file.
UpdateFileIndexBup::UpdateFileIndexBup()
{
    m_originalFileName = m_filePath.m_fileName.getFullFileNameBakup();
}

// Alias list and disc meta

UpdateFileAlias::UpdateFileAlias() : UpdateFileBase(providerKestoFolder(m_pNRTMetaFileProviderImpl), L"ALIAS", L"XML") {}

UpdateFileAliasBup::UpdateFileAliasBup()
{
    m_originalFileName = m_filePath.m_fileName.getFullFileNameBakup();
}

UpdateFileDiscMeta::UpdateFileDiscMeta() : UpdateFileBase(providerKestoFolder(m_pNRTMetaFileProviderImpl), L"DISCMETA", L"XML")
{
}

// Files of a clip, component or edit list

UpdateFileContentsInfo::UpdateFileContentsInfo()
    : UpdateFileBase(providerTargetFolder(m_pNRTMetaFileProviderImpl), providerTargetId(m_pNRTMetaFileProviderImpl) + L"C01", L"SMI")
{
}

// Sets the target for rename and createNewFileNew only: id ABCDE gives ABCDEC01.SMI, while the
// original name stays as it was.
void UpdateFileContentsInfo::setNewContentsID(const std::wstring& id)
{
    m_newFileName = id + L"C01" + L"." + m_filePath.m_fileName.m_extension;
}

namespace {

// The object moves to the clip id's folder under the volume base path, named id + suffix.
void retargetToClip(FilePath& filePath, std::wstring& folder, std::wstring& name, const std::wstring& id,
                           const wchar_t* suffix, const NRTMetaFileProviderImpl* provider)
{
    // Name and folder change together, so that the path and both temporary names point to the new
    // clip.
    filePath.m_fileName.m_baseName = id + suffix;
    name = filePath.m_fileName.getFullFileName();
    // The provider's constructor made sure that the base path ends in "/": base /vol/ and id ABCDE
    // give /vol/ABCDE/. Without a provider the folder is relative.
    folder = (provider ? provider->getBasePath() : std::wstring()) + id + L"/";
}

} // namespace

// Redirects all later steps to another clip, so it has to be called before the first of them. In
// the middle of a cycle, the temporary files of the former clip would no longer be found.
void UpdateFileClipInfo::setClipIDFolder(const std::wstring& id)
{
    retargetToClip(m_filePath, m_folderPath, m_originalFileName, id, L"C01", m_pNRTMetaFileProviderImpl);
}

UpdateFileRTMeta::UpdateFileRTMeta()
    : UpdateFileBase(providerTargetFolder(m_pNRTMetaFileProviderImpl), providerTargetId(m_pNRTMetaFileProviderImpl) + L"M01", L"XML")
{
}

void UpdateFileRTMeta::setClipIDFolder(const std::wstring& id)
{
    retargetToClip(m_filePath, m_folderPath, m_originalFileName, id, L"M01", m_pNRTMetaFileProviderImpl);
}

UpdateFilePicture::UpdateFilePicture()
    : UpdateFileBase(providerTargetFolder(m_pNRTMetaFileProviderImpl), providerTargetId(m_pNRTMetaFileProviderImpl) + L"I01", L"PPN")
{
}

void UpdateFilePicture::setClipIDFolder(const std::wstring& id)
{
    retargetToClip(m_filePath, m_folderPath, m_originalFileName, id, L"I01", m_pNRTMetaFileProviderImpl);
}

UpdateFileEditList::UpdateFileEditList()
    : UpdateFileBase(providerTargetFolder(m_pNRTMetaFileProviderImpl), providerTargetId(m_pNRTMetaFileProviderImpl) + L"E01", L"SMI")
{
}

void UpdateFileEditList::setNewEditListID(const std::wstring& id)
{
    m_newFileName = id + L"E01.SMI";
}

UpdateFileEditListNrtMeta::UpdateFileEditListNrtMeta()
    : UpdateFileBase(providerTargetFolder(m_pNRTMetaFileProviderImpl), providerTargetId(m_pNRTMetaFileProviderImpl) + L"M01", L"XML")
{
}

void UpdateFileEditListNrtMeta::setNewEditListID(const std::wstring& id)
{
    m_newFileName = id + L"M01.XML";
}

UpdateGeneralMeta::UpdateGeneralMeta()
    : UpdateFileBase(providerTargetFolder(m_pNRTMetaFileProviderImpl), providerTargetId(m_pNRTMetaFileProviderImpl) + L"M02", L"KLV")
{
}

// Stricter than the base version: a failed delete is returned as an error, so this file cannot be
// left behind unnoticed.
bool UpdateGeneralMeta::deleteOriginal()
{
    const std::string shown = updateLogPath(getFullPathOriginal());
    UPDATE_LOG(L"INFO : UpdateGeneralMeta::deleteOriginal begin... (%hs)\n", shown.c_str());
    if (!DeleteFileW(getFullPathOriginal().c_str())) {
        UPDATE_LOG(L"ERROR : UpdateGeneralMeta::deleteOriginal error(%hs)\n", shown.c_str());
        return fail(kUpdDeleteFailed);
    }
    UPDATE_LOG(L"INFO : UpdateGeneralMeta::deleteOriginal success(%hs)\n", shown.c_str());
    return true;
}

// Disc information

UpdateFileDiscInfoBase::UpdateFileDiscInfoBase(const std::wstring& folder, const std::wstring& baseName,
                                               const std::wstring& extension)
    : UpdateFileBase(folder, baseName, extension)
{
    // Registered so that a failed copy of one updater can reach the others; the destructor takes
    // the entry out again.
    m_partner.insert(this);
}

UpdateFileDiscInfoBase::~UpdateFileDiscInfoBase()
{
    // After a failed copy the other new copies go where their files stand; a file itself is never
    // deleted (it may be the volume's last disc information), and a copy beside a set-aside or
    // missing file is left for the repair.
    if (m_isError && GetFileAttributesW(getFullPathOriginal().c_str()) != INVALID_FILE_ATTRIBUTES) {
        const std::wstring copy = newFilePath();
        UPDATE_LOG(L"INFO : UpdateFileDiscInfoBase::~UpdateFileDiscInfoBase: DeleteFileW begin... (%ls)\n", copy.c_str());
        DeleteFileW(copy.c_str());
        UPDATE_LOG(L"INFO : UpdateFileDiscInfoBase::~UpdateFileDiscInfoBase: DeleteFileW end(%ls)\n", copy.c_str());
    }
    m_partner.erase(this);
}

// Marks every disc information updater of this thread, including the caller. Nothing is deleted
// here; each destructor acts on its own flag.
void UpdateFileDiscInfoBase::notifyErrorAllInstance()
{
    for (UpdateFileDiscInfoBase* partner : m_partner)
        partner->m_isError = true;
}

// The base step has already removed this updater's own copy. The flag makes the others remove
// theirs when they are destroyed, so that main and backup file do not end up with different
// contents.
bool UpdateFileDiscInfoBase::createNewFile()
{
    if (UpdateFileBase::createNewFile())
        return true;
    notifyErrorAllInstance();
    return false;
}

bool UpdateFileDiscInfoBase::deleteOriginal()
{
    UpdateFileBase::deleteOriginal();
    return true;
}

// A failed move leaves both names, as for every file, for the repair to finish or roll back.
bool UpdateFileDiscInfoBase::renameNewFile()
{
    return UpdateFileBase::renameNewFile();
}

UpdateFileDiscInfo::UpdateFileDiscInfo()
    : UpdateFileDiscInfoBase(providerKestoFolder(m_pNRTMetaFileProviderImpl), L"DISCINFO", L"XML")
{
}

// No data means that no disc information is to be written, and the step counts as done.
bool UpdateFileDiscInfo::createNewFile()
{
    return m_fileData.getBufferSize() == 0 || UpdateFileDiscInfoBase::createNewFile();
}

// Uses the same test as createNewFile: with no data no copy was made, and moving it would fail.
// The data must therefore not change between the two steps.
bool UpdateFileDiscInfo::renameNewFile()
{
    return m_fileData.getBufferSize() == 0 || UpdateFileDiscInfoBase::renameNewFile();
}

UpdateFileDiscInfoBup::UpdateFileDiscInfoBup()
{
    m_originalFileName = m_filePath.m_fileName.getFullFileNameBakup();
}
