// Find data of the virtual tree's nodes: one rule per kind of node, each computing a new record from
// the real files behind the node and storing it in the node.
#include <VFS/FindData.h>

#include <algorithm>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/OSKOTimeStamp.h>
#include <OSKOCOREAPI/PATH.h>
#include <OSKOCOREAPI/SDKException.h>
#include <Reader/ClipReader.h>
#include <VFS/Finder.h>
#include <VFS/VFSNode.h>
#include <Volume/FileStructureManager.h>
#include <Volume/VolumeMetadataCache.h>

namespace OSKOCORE {
namespace VFS {
namespace UTIL {

namespace {

// Audio files are numbered A01 to A99 then A00 (the path builder counts modulo 100), so channels
// beyond the hundredth name files already composed: a hostile channel count stays a short loop.
constexpr std::uint32_t kFindDataAudioFileNames = 100;

std::shared_ptr<FileStructureManager> findDataVolume(const std::shared_ptr<VFSNode>& node)
{
    auto volume = node->getFSM();
    assertionCheck(__FILE__, __LINE__, volume != nullptr, OSKO_ERROR_INTERNAL, "no volume");
    return volume;
}

void copyFindDataFromRoot(const std::shared_ptr<VFSNode>& node, _OSKO_FIND_DATA& fd)
{
    const auto root = node->getRoot();
    assertionCheck(__FILE__, __LINE__, root != nullptr, OSKO_ERROR_INTERNAL, "no root node");
    const auto rootData = root->getFindData();
    assertionCheck(__FILE__, __LINE__, rootData != nullptr, OSKO_ERROR_INTERNAL, "no find data for corrupt node");
    fd = *rootData;
}

// The record every rule starts from: the root's for a corrupt node, else the status of the node's
// real file or folder.
void updateFindData_Common(const std::shared_ptr<VFSNode>& node)
{
    auto fd = std::make_shared<_OSKO_FIND_DATA>();
    if (node->isCorrupt()) {
        copyFindDataFromRoot(node, *fd);
    } else {
        try {
            RealFinder::findFirst(fd.get(), node, {}, 0);
        } catch (const VFSNotFound&) {
            throw SDKException(__FILE__, __LINE__, OSKO_ERROR_IO,
                               L"failed to find \"" + PATH::RLAFullPath(node->getOskoRootPath(), node->getRealPath()) +
                                   L"\"");
        }
    }
    node->setFindData(fd);
}

// The stored record of a rule's common step, as a new record the rule may change.
std::shared_ptr<_OSKO_FIND_DATA> commonFindData(const std::shared_ptr<VFSNode>& node)
{
    updateFindData_Common(node);
    const auto stored = node->getFindData();
    assertionCheck(__FILE__, __LINE__, stored != nullptr, OSKO_ERROR_INTERNAL, "empty find data");
    return std::make_shared<_OSKO_FIND_DATA>(*stored);
}

std::shared_ptr<_OSKO_FIND_DATA> getFindDataFromPath(const std::shared_ptr<VFSNode>& node, const std::wstring& path)
{
    const auto file = VFSRealFile::create(node, L"", L"", path, VFS_FILE_TYPE_UNDEFINED);
    updateFindData_Common(file);
    const auto fd = file->getFindData();
    if (!fd)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, L"empty find data for \"" + path + L"\"");
    return fd;
}

bool isReadOnly(const std::shared_ptr<VFSNode>& node, const std::wstring& path)
{
    return (getFindDataFromPath(node, path)->FileAttributes & OSKO_FILE_ATTRIBUTE_READONLY) != 0;
}

void setReadOnly(_OSKO_FIND_DATA& fd, bool readOnly)
{
    if (readOnly)
        fd.FileAttributes |= OSKO_FILE_ATTRIBUTE_READONLY;
    else
        fd.FileAttributes &= ~OSKO_FILE_ATTRIBUTE_READONLY;
}

// The oldest creation and the newest access and write times of fd and the file at path.
void composeTimeStamp(_OSKO_FIND_DATA& fd, const std::shared_ptr<VFSNode>& node, const std::wstring& path)
{
    const auto other = getFindDataFromPath(node, path);
    fd.CreationTime = NS_TIMESTAMP::olderTimeStamp(fd.CreationTime, other->CreationTime);
    fd.LastAccessTime = NS_TIMESTAMP::newerTimeStamp(fd.LastAccessTime, other->LastAccessTime);
    fd.LastWriteTime = NS_TIMESTAMP::newerTimeStamp(fd.LastWriteTime, other->LastWriteTime);
}

std::wstring findDataNodeId(const std::shared_ptr<VFSNode>& node)
{
    return PATH::getIDFromCanonicalPath(node->getCanonicalName());
}

// A generated file: the common record, virtual and read-only, with the generated text's size.
std::shared_ptr<_OSKO_FIND_DATA> generatedFileFindData(const std::shared_ptr<VFSNode>& node, std::uint64_t size)
{
    auto fd = commonFindData(node);
    fd->FileAttributes |= OSKO_FILE_ATTRIBUTE_VIRTUAL | OSKO_FILE_ATTRIBUTE_READONLY;
    fd->FileSize = size;
    return fd;
}

} // namespace

void updateFindData_Real(std::shared_ptr<VFSNode> node)
{
    auto fd = commonFindData(node);
    const VFSFileType type = node->getFileType();
    if (type == VFS_FILE_TYPE_INDEX || type == VFS_FILE_TYPE_REAL_ALIAS_LIST || type == VFS_FILE_TYPE_SUB_MXF)
        fd->FileAttributes |= OSKO_FILE_ATTRIBUTE_READONLY;
    // The management files are read from the cache: their size is the cached text's (that of the
    // file a link leads to), none when the cache could not read them.
    const auto volume = node->getFSM();
    const auto cache = volume ? volume->getVMC() : nullptr;
    if (cache && (type == VFS_FILE_TYPE_INDEX || type == VFS_FILE_TYPE_REAL_ALIAS_LIST ||
                  type == VFS_FILE_TYPE_DISCMETA)) {
        const auto text = type == VFS_FILE_TYPE_INDEX      ? cache->getIndexCache()
                          : type == VFS_FILE_TYPE_DISCMETA ? cache->getDiscMetaCache()
                                                           : cache->getAliasCache();
        fd->FileSize = text ? static_cast<std::uint64_t>(text->getSize()) : 0;
    }
    node->setFindData(fd);
}

void updateFindData_Directory(std::shared_ptr<VFSNode> node)
{
    auto fd = commonFindData(node);
    fd->FileAttributes |= OSKO_FILE_ATTRIBUTE_VIRTUAL | OSKO_FILE_ATTRIBUTE_DIRECTORY;
    if (node->getFileType() == VFS_FILE_TYPE_SUB_DIRECTORY)
        fd->FileAttributes |= OSKO_FILE_ATTRIBUTE_READONLY;
    node->setFindData(fd);
}

void updateFindData_VirtualAliasList(std::shared_ptr<VFSNode> node)
{
    node->setFindData(generatedFileFindData(node, findDataVolume(node)->getVirtualAliasListSize()));
}

void updateFindData_MediaProfile(std::shared_ptr<VFSNode> node)
{
    node->setFindData(generatedFileFindData(node, findDataVolume(node)->getMediaProfileSize()));
}

void updateFindData_SystemProfile(std::shared_ptr<VFSNode> node)
{
    const auto volume = findDataVolume(node);
    auto fd = generatedFileFindData(node, volume->getSystemProfileSize());
    const _OSKO_TIMESTAMP created = NS_TIMESTAMP::getUTCTimeStamp(volume->getSystemProfileCreation());
    fd->CreationTime = created;
    fd->LastAccessTime = created;
    fd->LastWriteTime = created;
    node->setFindData(fd);
}

void updateFindData_ContentsFile(std::shared_ptr<VFSNode> node, VFSFileType type)
{
    auto fd = commonFindData(node);
    const std::wstring id = findDataNodeId(node);
    const std::wstring folder =
        type == VFS_FILE_TYPE_COMPONENT ? PATH::RLAComponentDirPath(L"", id) : PATH::RLAClipDirPath(L"", id);
    setReadOnly(*fd, isReadOnly(node, folder));
    node->setFindData(fd);
}

void updateFindData_Clip(std::shared_ptr<VFSNode> node)
{
    const auto volume = findDataVolume(node);
    const std::wstring id = findDataNodeId(node);
    const std::wstring root = node->getOskoRootPath();
    const bool nrt = volume->testNRTMetadata(id);
    const bool klv = PATH::RLAFileExists(PATH::RLAKlvMetaPath(root, id));

    auto fd = std::make_shared<_OSKO_FIND_DATA>();
    if (node->isCorrupt()) {
        copyFindDataFromRoot(node, *fd);
    } else {
        *fd = *getFindDataFromPath(node, PATH::RLAVideoPath(L"", id));
        setReadOnly(*fd, isReadOnly(node, PATH::RLAClipDirPath(L"", id)));
        const std::int64_t size =
            nrt ? ClipReader::GetFileSize_static(volume->getVMC(), volume->getIndex(), root, id,
                                                 volume->getDataItemMode(), volume->isOsko23ModeTarget())
                : 0;
        fd->FileSize = static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0));

        composeTimeStamp(*fd, node, PATH::RLARTMetaPath(L"", id));
        const std::uint32_t channels = std::min(volume->getClipCh(id), kFindDataAudioFileNames);
        for (std::uint32_t channel = 0; channel < channels; ++channel)
            composeTimeStamp(*fd, node, PATH::RLAAudioPath(L"", id, channel));
        if (nrt)
            composeTimeStamp(*fd, node, PATH::RLANRTMetaPath(L"", id));
        if (klv)
            composeTimeStamp(*fd, node, PATH::RLAKlvMetaPath(L"", id));
    }
    fd->FileAttributes |= OSKO_FILE_ATTRIBUTE_VIRTUAL;
    node->setFindData(fd);
}

std::shared_ptr<_OSKO_FIND_DATA> generateDefaultFindDataForCorruptNode()
{
    auto fd = std::make_shared<_OSKO_FIND_DATA>();
    const _OSKO_TIMESTAMP now = NS_TIMESTAMP::now(false);
    fd->CreationTime = now;
    fd->LastAccessTime = now;
    fd->LastWriteTime = now;
    return fd;
}

} // namespace UTIL
} // namespace VFS
} // namespace OSKOCORE
