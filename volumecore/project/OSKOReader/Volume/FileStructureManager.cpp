// FileStructureManager: construction, creation sequence, closing, label and capacity, accessors and
// the refused write operations.
#include <Volume/FileStructureManager.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <OSKOCOREAPI/xstring.h>
#include <RVXML/ConvArrayToString.h>
#include <Volume/Osko23Mode.h>
#include <Volume/VolumeManager.h>

namespace OSKOCORE {

namespace {

[[noreturn]] void throwFsmUnbuilt(const char* file, unsigned long line, const char* what)
{
    throw SDKException(file, line, OSKO_ERROR_UNSUPPORTED_OPERATION, std::string(what));
}

const _SystemProf_Param& checkedFsmParams(const _SystemProf_Param* params)
{
    assertionCheck(__FILE__, __LINE__, params != nullptr, OSKO_ERROR_INVALID_PARAMETER, "null parameters");
    return *params;
}

} // namespace

FileStructureManager::FileStructureManager(std::weak_ptr<VolumeManager> parent, const std::wstring& rootPath,
                                           const _SystemProf_Param* params)
    : m_softwareVersion(xercesc_x::c2w(RVXML::convArrayToString(checkedFsmParams(params).oskoVersion).c_str())),
      m_modelName(xercesc_x::c2w(RVXML::convArrayToString(params->modelName).c_str())),
      m_parent(std::move(parent)),
      m_rootPath(rootPath),
      m_namingMode(params->namingMode),
      m_dataItemMode(params->dataItemMode),
      m_creationTime{},
      m_generalFolderFlag(params->media.isRMedia),
      m_driveType(params->media.driveType),
      m_fwVersion(params->media.fwVersion)
{
    g_mediumType = params->media.mediumType;
    g_osko23ModeFlg = params->osko23Mode ? 1 : 0;
}

FileStructureManager::~FileStructureManager() = default;

std::shared_ptr<FileStructureManager> FileStructureManager::create(std::shared_ptr<VolumeManager>,
                                                                   const std::wstring&, const _SystemProf_Param*)
{
    throwFsmUnbuilt(__FILE__, __LINE__, "create");
}

std::mutex& FileStructureManager::mutex() const
{
    return m_lock;
}

std::shared_ptr<VolumeManager> FileStructureManager::getParent() const
{
    return m_parent.lock();
}

void FileStructureManager::Close() {}

void FileStructureManager::GetVolumeLabel(std::wstring& label) const
{
    label.clear();
}

void FileStructureManager::GetVolumeCapacity(unsigned long long& total, unsigned long long& free) const
{
    total = 0;
    free = 0;
}

std::shared_ptr<FSM::Finder> FileStructureManager::FindFirstFile(const std::wstring&, _OSKO_FIND_DATA*)
{
    throwFsmUnbuilt(__FILE__, __LINE__, "FindFirstFile");
}

std::shared_ptr<GenericReaderWriter> FileStructureManager::CreateFile(const std::wstring&, std::uint32_t,
                                                                      std::uint32_t, void*, std::uint32_t,
                                                                      std::uint32_t, void*)
{
    throwFsmUnbuilt(__FILE__, __LINE__, "CreateFile");
}

void FileStructureManager::CloseHandle(std::shared_ptr<GenericReaderWriter> reader)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_openReaders.erase(reader);
}

void FileStructureManager::FindClose(std::shared_ptr<FSM::Finder>) {}

void FileStructureManager::GetFileAttributes(const std::wstring&, std::uint32_t*)
{
    throwFsmUnbuilt(__FILE__, __LINE__, "GetFileAttributes");
}

void FileStructureManager::GetRLAPath(const std::wstring&, std::wstring&) const
{
    throwFsmUnbuilt(__FILE__, __LINE__, "GetRLAPath");
}

void FileStructureManager::CreateDirectory(const std::wstring& path, void*)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, L"CreateDirectory " + path);
}

void FileStructureManager::RemoveDirectory(const std::wstring& path)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, L"RemoveDirectory " + path);
}

void FileStructureManager::DeleteFile(const std::wstring& path)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, L"DeleteFile " + path);
}

void FileStructureManager::MoveFile(const std::wstring& from, const std::wstring& to)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, L"MoveFile " + from + L" -> " + to);
}

void FileStructureManager::ReplaceFile(const std::wstring& replaced, const std::wstring& replacement,
                                       const std::wstring&, std::uint32_t, void*, void*)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION,
                       L"ReplaceFile " + replaced + L" <- " + replacement);
}

void FileStructureManager::SetFileAttributes(const std::wstring& path, std::uint32_t)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, L"SetFileAttributes " + path);
}

std::uint32_t FileStructureManager::GetNRTdata(const OSKO_REQ_GET_NRT_DATA_T&, OSKO_ANS_GET_NRT_DATA_T&)
{
    throwFsmUnbuilt(__FILE__, __LINE__, "GetNRTdata");
}

std::uint32_t FileStructureManager::GetNRTinfo(const OSKO_REQ_GET_NRT_INFO_T&, OSKO_ANS_GET_NRT_INFO_T&)
{
    throwFsmUnbuilt(__FILE__, __LINE__, "GetNRTinfo");
}

// The change notifications are not followed yet: each is refused.
void FileStructureManager::NotifyCreateFile(long, const std::wstring&)
{
    throwFsmUnbuilt(__FILE__, __LINE__, "NotifyCreateFile");
}

void FileStructureManager::NotifyDeleteFile(long, const std::wstring&)
{
    throwFsmUnbuilt(__FILE__, __LINE__, "NotifyDeleteFile");
}

void FileStructureManager::NotifyMoveFile(long, const std::wstring&, const std::wstring&)
{
    throwFsmUnbuilt(__FILE__, __LINE__, "NotifyMoveFile");
}

void FileStructureManager::NotifySetFileAttribute(long, const std::wstring&)
{
    throwFsmUnbuilt(__FILE__, __LINE__, "NotifySetFileAttribute");
}

void FileStructureManager::NotifySetVolumeLabel(long, const std::wstring&)
{
    throwFsmUnbuilt(__FILE__, __LINE__, "NotifySetVolumeLabel");
}

void FileStructureManager::NotifyCreateDirectory(long, const std::wstring&)
{
    throwFsmUnbuilt(__FILE__, __LINE__, "NotifyCreateDirectory");
}

std::shared_ptr<VolumeMetadataCache> FileStructureManager::getVMC() const
{
    return m_vmc;
}

std::shared_ptr<RVXML::IndexFileManager> FileStructureManager::getIndex() const
{
    return m_index;
}

std::uint64_t FileStructureManager::getMediaProfileSize() const
{
    return 0;
}

std::uint64_t FileStructureManager::getSystemProfileSize() const
{
    return 0;
}

std::uint64_t FileStructureManager::getVirtualAliasListSize() const
{
    return 0;
}

bool FileStructureManager::isRealAlias() const
{
    return false;
}

_OSKO_DATA_ITEM_MODE FileStructureManager::getDataItemMode() const
{
    return m_dataItemMode;
}

_OSKO_TIMESTAMP FileStructureManager::getMediaProfileCreation() const
{
    return m_creationTime;
}

_OSKO_TIMESTAMP FileStructureManager::getSystemProfileCreation() const
{
    return m_creationTime;
}

bool FileStructureManager::testNRTMetadata(const std::wstring&) const
{
    return false;
}

bool FileStructureManager::testKlvMetadata(const std::wstring&) const
{
    return false;
}

std::uint32_t FileStructureManager::getClipCh(const std::wstring&) const
{
    throwFsmUnbuilt(__FILE__, __LINE__, "getClipCh");
}

bool FileStructureManager::getOsko23modeCheckOK() const
{
    return true;
}

} // namespace OSKOCORE
