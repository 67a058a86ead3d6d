#include <Volume/FSMUtil.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>

namespace OSKOCORE {
namespace NS_FSMUTIL {

namespace {
[[noreturn]] void fsmUtilNotYet(const char* what)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, std::string(what));
}
} // namespace

std::shared_ptr<RVXML::IndexFileManager> createIndexFileManager(std::shared_ptr<VolumeMetadataCache>)
{
    fsmUtilNotYet("createIndexFileManager");
}

std::shared_ptr<RVXML::DiscMetaManager> createDiscMetaManager(std::shared_ptr<VolumeMetadataCache>)
{
    fsmUtilNotYet("createDiscMetaManager");
}

std::shared_ptr<RVXML::AliasListManager> createAliasListManager(std::shared_ptr<VolumeMetadataCache>,
                                                                const std::vector<unsigned char>&,
                                                                std::vector<char>&, bool)
{
    fsmUtilNotYet("createAliasListManager");
}

void registerClipToVFS(std::shared_ptr<VolumeMetadataCache>, std::shared_ptr<RVXML::AliasListManager>,
                       std::shared_ptr<VFS::VFSNode>, std::shared_ptr<VFS::VFSNode>, std::shared_ptr<VFS::VFSNode>,
                       const std::wstring&)
{
    fsmUtilNotYet("registerClipToVFS");
}

void insertClipMXF(std::shared_ptr<RVXML::AliasListManager>, std::shared_ptr<VFS::VFSNode>,
                   std::shared_ptr<VFS::VFSNode>, const std::wstring&)
{
    fsmUtilNotYet("insertClipMXF");
}

void insertClipKlvMeta(std::shared_ptr<RVXML::AliasListManager>, std::shared_ptr<VFS::VFSNode>,
                       std::shared_ptr<VFS::VFSNode>, const std::wstring&)
{
    fsmUtilNotYet("insertClipKlvMeta");
}

void insertClipNRTMeta(std::shared_ptr<RVXML::AliasListManager>, std::shared_ptr<VFS::VFSNode>,
                       std::shared_ptr<VFS::VFSNode>, const std::wstring&)
{
    fsmUtilNotYet("insertClipNRTMeta");
}

void insertProxy(std::shared_ptr<RVXML::AliasListManager>, std::shared_ptr<VFS::VFSNode>, const std::wstring&)
{
    fsmUtilNotYet("insertProxy");
}

void registerEditlistToVFS(std::shared_ptr<VolumeMetadataCache>, std::shared_ptr<RVXML::AliasListManager>,
                           std::shared_ptr<VFS::VFSNode>, std::shared_ptr<VFS::VFSNode>, const std::wstring&)
{
    fsmUtilNotYet("registerEditlistToVFS");
}

void insertEditList(std::shared_ptr<RVXML::AliasListManager>, std::shared_ptr<VFS::VFSNode>,
                    std::shared_ptr<VFS::VFSNode>, const std::wstring&)
{
    fsmUtilNotYet("insertEditList");
}

void insertEditListNRTMeta(std::shared_ptr<RVXML::AliasListManager>, std::shared_ptr<VFS::VFSNode>,
                           std::shared_ptr<VFS::VFSNode>, const std::wstring&)
{
    fsmUtilNotYet("insertEditListNRTMeta");
}

void registerComponentToVFS(std::shared_ptr<VolumeMetadataCache>, std::shared_ptr<RVXML::AliasListManager>,
                            std::shared_ptr<VFS::VFSNode>, const std::wstring&)
{
    fsmUtilNotYet("registerComponentToVFS");
}

void insertComponent(std::shared_ptr<RVXML::AliasListManager>, std::shared_ptr<VFS::VFSNode>, const std::wstring&)
{
    fsmUtilNotYet("insertComponent");
}

std::wstring getArbitraryEditlistFileName(std::shared_ptr<RVXML::AliasListManager>, const std::wstring& id)
{
    return id + L"E01.SMI";
}

std::wstring getArbitraryComponentFileName(std::shared_ptr<RVXML::AliasListManager>, const std::wstring& id)
{
    return id + L".MXF";
}

bool testNRTMetadata(std::shared_ptr<VolumeMetadataCache>, const std::wstring&) { return false; }
bool testKlvMetadata(std::shared_ptr<VolumeMetadataCache>, const std::wstring&) { return false; }

std::wstring findRealFolder(const std::wstring&, const std::wstring&) { return std::wstring(); }

} // namespace NS_FSMUTIL
} // namespace OSKOCORE
