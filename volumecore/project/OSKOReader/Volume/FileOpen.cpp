// Opening files of the virtual tree, their attributes and the real path behind a virtual one.
#include <Volume/FileStructureManager.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <sys/stat.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/PATH.h>
#include <OSKOCOREAPI/RealReaderWriter.h>
#include <OSKOCOREAPI/SDKException.h>
#include <OSKOCOREAPI/xstring.h>
#include <Reader/ClipReader.h>
#include <Reader/VirtualFileReader.h>
#include <VFS/Finder.h>
#include <VFS/VFSNode.h>
#include <VFS/VFSPath.h>
#include <Volume/VirtualDirectoryReader.h>
#include <Volume/VolumeMetadataCache.h>

// Two steps are needed: the outer macro expands __FILE__ first and the inner one puts the L before
// the resulting literal. A single step would paste L onto the name __FILE__ itself.
#define OPEN_WIDEN2(x) L##x
#define OPEN_WIDEN(x) OPEN_WIDEN2(x)

namespace OSKOCORE {

namespace {

constexpr std::uint32_t kAccessRead = 0x80000000u;
constexpr std::uint32_t kAccessWrite = 0x40000000u;
constexpr std::uint32_t kFlagPartialRetrieval = 0x40000u;
constexpr std::uint32_t kFlagSubStreamReader = 0x20000000u;

std::wstring hexUpper(std::uint32_t value)
{
    // Eight hex digits and the terminator fit easily. swprintf takes the size in characters, hence
    // the division.
    wchar_t text[16];
    std::swprintf(text, sizeof text / sizeof text[0], L"%X", value);
    return text;
}

// Gives every refusal the same error, with the position of the caller, so the reason shows only in
// the file and line.
[[noreturn]] void refuseOpen(const char* file, unsigned long line)
{
    throw SDKException(file, line, OSKO_ERROR_IO, std::string("open() failed"));
}

// The real path with every link resolved; empty when it does not exist.
std::string resolvedPath(const std::wstring& path)
{
    // Given a null buffer, realpath allocates the result with malloc, so it has to be released
    // with free. A failure returns null, which becomes the empty string.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(xercesc_x::w2c(path.c_str()).c_str(), nullptr),
                                                         &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

// The resolved form of a real file that may be opened: a regular file that lies inside folder once
// every link is followed (named below folder as given where its resolved path is no text). Anything
// else fails as a file that cannot be opened.
std::wstring confinedRealFile(const std::wstring& folder, const std::wstring& path)
{
    // Both sides are resolved before they are compared, since the volume itself may be reached
    // through a link.
    const std::string base = resolvedPath(folder);
    const std::string file = resolvedPath(path);
    if (base.empty() || file.empty())
        refuseOpen(__FILE__, __LINE__);
    // The closing slash keeps a neighbour from passing as content: with the base /mnt/vol, the
    // file /mnt/vol2/a does not start with "/mnt/vol/". The root folder already ends in a slash
    // and must not get a second one.
    const std::string prefix = base == "/" ? base : base + "/";
    if (file.compare(0, prefix.size(), prefix) != 0)
        refuseOpen(__FILE__, __LINE__);
    struct stat st {};
    // Checked before the open because opening a FIFO could block; folders and devices are refused
    // as well.
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        refuseOpen(__FILE__, __LINE__);
    // The resolved form is returned, not the path that was passed in, so the later open uses the
    // name that was checked.
    if (isText(file))
        return xercesc_x::c2w(file.c_str());
    // A folder above the volume named by other bytes: the file below the folder as given.
    const std::string below = file.substr(prefix.size());
    if (!isText(below))
        refuseOpen(__FILE__, __LINE__);
    // Only the part below the folder is taken from the resolved path; the folder keeps the
    // caller's spelling, which is known to be a wide string.
    return folder + L"/" + xercesc_x::c2w(below.c_str());
}

enum class RealFolderKind { None, General, UserData };

RealFolderKind realFolderOf(const std::vector<std::wstring>& names)
{
    // A single name is the folder itself, which is looked up in the virtual tree like the others;
    // only paths below it go to the disc directly.
    if (names.size() < 2)
        return RealFolderKind::None;
    if (PATH::isGeneralDirectory(names[0]))
        return RealFolderKind::General;
    if (PATH::isUserdataDirectory(names[0]))
        return RealFolderKind::UserData;
    return RealFolderKind::None;
}

// The volume-relative folder behind /UserData as it is spelled on disc (the writer's USERDATA).
std::wstring userDataFolder(const std::wstring& rootPath)
{
    // The search ignores case in the last name. When nothing is found the standard spelling is
    // used, so the caller still gets a path and the failure shows up on opening.
    const std::wstring spelled = VFS::findRealFolder(rootPath, PATH::RLAUserRealPath(L""));
    return spelled.empty() ? PATH::RLAUserRealPath(L"") : spelled;
}

// The real folder of a General or UserData path and the file's path inside it.
std::pair<std::wstring, std::wstring> realFolderFile(RealFolderKind kind, bool dummies, const std::wstring& rootPath,
                                                     const std::wstring& path)
{
    // The dummies flag is passed to both calls, so that the file is checked against the folder it
    // was built from.
    if (kind == RealFolderKind::General)
        return {PATH::RLAGeneralPath(dummies, rootPath), PATH::RLAGeneralFilePath(dummies, rootPath, path)};
    const std::wstring folder = userDataFolder(rootPath);
    // Builds the path with an empty root and cuts off the standard folder, leaving what follows
    // it. If that folder is /KESTO/UserData and the disc has /KESTO/USERDATA, the tail /x.txt is
    // put behind the latter. This relies on RLAUserdataPath starting with the text of
    // RLAUserRealPath.
    const std::wstring tail = PATH::RLAUserdataPath(L"", path).substr(PATH::RLAUserRealPath(L"").size());
    return {PATH::RLAFullPath(rootPath, folder), PATH::RLAFullPath(rootPath, folder + tail)};
}

} // namespace

// VirtualDirectoryReader

std::shared_ptr<VirtualDirectoryReader> VirtualDirectoryReader::create(std::shared_ptr<FileStructureManager> volume)
{
    return std::make_shared<VirtualDirectoryReader>(volume);
}

// Takes a weak pointer, as the volume holds its open readers and shared pointers in both
// directions would keep each other alive.
VirtualDirectoryReader::VirtualDirectoryReader(std::weak_ptr<FileStructureManager> volume)
    : GenericReaderWriter(std::move(volume))
{
}

VirtualDirectoryReader::~VirtualDirectoryReader() = default;

std::int64_t VirtualDirectoryReader::GetFileSize()
{
    return 0;
}

// The requested offset and origin are ignored, since a folder has no content to move in;
// newPosition may be null.
void VirtualDirectoryReader::Seek(std::int64_t, std::int64_t* newPosition, OSKO_Whence)
{
    if (newPosition)
        *newPosition = 0;
}

// FileStructureManager

std::shared_ptr<GenericReaderWriter> FileStructureManager::CreateFile(const std::wstring& path,
                                                                      std::uint32_t desiredAccess,
                                                                      std::uint32_t shareMode, void* securityAttributes,
                                                                      std::uint32_t creationDisposition,
                                                                      std::uint32_t flags, void* templateFile)
{
    // Held for the whole open, including the reads of the cache, so nothing called from here may
    // lock m_lock again.
    std::lock_guard<std::mutex> lock(m_lock);
    // Refused before any lookup, so a search pattern never reaches the real folders or the tree.
    if (path.find_first_of(L"*?") != std::wstring::npos)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INVALID_PARAMETER,
                           L"file name \"" + path + L"\" includes wild card character");
    auto self = std::static_pointer_cast<FileStructureManager>(shared_from_this());
    const auto names = VFS::tokenizePath(path);

    const RealFolderKind realFolder = realFolderOf(*names);
    // Files in the real folders skip the tree and the access checks below: the access, sharing and
    // disposition values go on to RealReaderWriter as given.
    if (realFolder != RealFolderKind::None) {
        const auto folderFile = realFolderFile(realFolder, m_generalFolderFlag, m_rootPath, path);
        std::shared_ptr<GenericReaderWriter> reader =
            RealReaderWriter::create(self, confinedRealFile(folderFile.first, folderFile.second), desiredAccess,
                                     shareMode, securityAttributes, creationDisposition, flags, templateFile);
        // Keeps the reader alive in the volume until CloseHandle takes it out.
        m_openReaders.insert(reader);
        return reader;
    }

    // A volume without a tree is reported in the same way as an unknown name.
    const auto node = m_root ? VFS::findVFSNode(m_root, *names, m_namingMode) : nullptr;
    if (!node)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_NOT_FOUND, path);
    if (node->isCorrupt())
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_ACCESS_DENIED, path + L" is corrupt");
    // Compared as a whole and not bit by bit: write alone is an unsupported operation, while read
    // and write together, 0xC0000000, count as an unknown access.
    if (desiredAccess != kAccessRead) {
        if (desiredAccess == kAccessWrite)
            throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, path);
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INVALID_PARAMETER,
                           L"unknown desired access (0x" + hexUpper(desiredAccess) + L")");
    }

    const std::wstring kestoPath = PATH::RLAKestoPath(m_rootPath);
    // A listed file that the cache could not read (a link leading out, a FIFO, no permission) fails
    // the open as the cache's read of it failed.
    auto fileReader = [&](std::shared_ptr<FSM::NRTFileCache> cache) -> std::shared_ptr<GenericReaderWriter> {
        if (!cache)
            throw SDKException(__FILE__, __LINE__, OSKO_ERROR_IO, path + L" open error");
        return VirtualFileReader::create(self, std::move(cache), kestoPath, m_namingMode);
    };
    // Taken from the canonical name and not from the path, so a file opened by its alias leads to
    // the same cached data.
    const std::wstring id = PATH::getIDFromCanonicalPath(node->getCanonicalName());
    const VFS::VFSFileType type = node->getFileType();

    std::shared_ptr<GenericReaderWriter> reader;
    switch (type) {
    case VFS::VFS_FILE_TYPE_ROOT:
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INVALID_PARAMETER,
                           L"root directory \"" + path + L"\" cannot be opened");
    // A folder can be opened, but the reader it gets has size zero and a position that stays at
    // zero.
    case VFS::VFS_FILE_TYPE_CLIP_DIRECTORY:
    case VFS::VFS_FILE_TYPE_EDIT_DIRECTORY:
    case VFS::VFS_FILE_TYPE_SUB_DIRECTORY:
    case VFS::VFS_FILE_TYPE_GENERAL_DIRECTORY:
    case VFS::VFS_FILE_TYPE_COMPONENT_DIRECTORY:
        reader = VirtualDirectoryReader::create(self);
        break;
    case VFS::VFS_FILE_TYPE_INDEX:
        reader = fileReader(m_vmc->getIndexCache());
        break;
    case VFS::VFS_FILE_TYPE_DISCMETA:
        reader = fileReader(m_vmc->getDiscMetaCache());
        break;
    case VFS::VFS_FILE_TYPE_REAL_ALIAS_LIST:
        reader = fileReader(m_vmc->getAliasCache());
        break;
    case VFS::VFS_FILE_TYPE_VIRTUAL_ALIAS_LIST:
        reader = fileReader(m_aliasListBuffer);
        break;
    case VFS::VFS_FILE_TYPE_MEDIA_PROFILE:
        reader = fileReader(m_mediaProfileBuffer);
        break;
    case VFS::VFS_FILE_TYPE_SYSTEM_PROFILE:
        reader = fileReader(m_systemProfileBuffer);
        break;
    case VFS::VFS_FILE_TYPE_CLIP: {
        std::uint32_t firstFrame = 0;
        std::uint32_t frameCount = 0;
        // With this flag templateFile is not a handle but points to two 32-bit numbers, the first
        // frame and the frame count: {100, 50} asks for 50 frames from frame 100. Without the flag
        // the pointer is ignored and both values stay zero.
        if (flags & kFlagPartialRetrieval) {
            assertionCheck(__FILE__, __LINE__, templateFile != nullptr, OSKO_ERROR_INVALID_PARAMETER,
                           "template file should be specified in partial retrieval mode");
            const auto* range = static_cast<const std::uint32_t*>(templateFile);
            firstFrame = range[0];
            frameCount = range[1];
        }
        reader = ClipReader::create(self, m_vmc, m_index, m_rootPath, id, flags, m_dataItemMode, m_osko23Mode,
                                    firstFrame, frameCount);
        break;
    }
    // Clips and edit lists share one metadata cache, so the id alone selects the file.
    case VFS::VFS_FILE_TYPE_CLIP_NRT_META:
    case VFS::VFS_FILE_TYPE_EDITLIST_NRT_META:
        reader = fileReader(m_vmc->getNrtMetaCache(id));
        break;
    case VFS::VFS_FILE_TYPE_EDITLIST:
        reader = fileReader(m_vmc->getEditListCache(id));
        break;
    case VFS::VFS_FILE_TYPE_CLIP_KLV_META:
        reader = fileReader(m_vmc->getKlvMetaCache(id));
        break;
    case VFS::VFS_FILE_TYPE_SUB_MXF: {
        // Both conditions must hold; with drive type 2 the first firmware value to qualify is
        // 1100.
        const bool reserveRead = m_driveType == 2 && m_fwVersion > 1099;
        // The node holds a path relative to the volume, so the root is put in front. The file may
        // lie anywhere inside the volume after its links are followed, not just in its own folder.
        const std::wstring file = confinedRealFile(m_rootPath, PATH::RLAFullPath(m_rootPath, node->getRealPath()));
        reader = RealReaderWriterRR::createReader(self, reserveRead, file, flags & kFlagSubStreamReader);
        break;
    }
    case VFS::VFS_FILE_TYPE_COMPONENT: {
        const std::wstring file = confinedRealFile(m_rootPath, PATH::RLAFullPath(m_rootPath, node->getRealPath()));
        reader = RealReaderWriter::createReader(self, file, 0);
        break;
    }
    // The mirror entries all have this one type, so the cache is asked by the path the caller gave
    // and not by an id.
    case VFS::VFS_FILE_TYPE_KESTO_FILE:
        try {
            reader = fileReader(m_vmc->getRLANRTCache(path));
        } catch (const SDKException& e) {
            OSKOLogger::WriteLog(1, OSKOLogger::LOG_LEVEL_INFO, 0, OPEN_WIDEN(__FILE__), __FUNCTION__, __LINE__,
                                 L"CacheFile CreateError [Filename=%ls  SDKException e.error=%d]", path.c_str(),
                                 static_cast<int>(e.error()));
            // Rethrows the original exception, so the log entry does not change the error the
            // caller sees.
            throw;
        }
        break;
    default:
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INVALID_PARAMETER,
                           L"unexpected file type (0x" + hexUpper(static_cast<std::uint32_t>(type)) + L") for \"" +
                               path + L"\"");
    }
    // Reached only when a reader was made; a case that throws leaves nothing registered.
    m_openReaders.insert(reader);
    return reader;
}

void FileStructureManager::CloseHandle(std::shared_ptr<GenericReaderWriter> reader)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Removing a reader that is not registered does nothing. The parameter is held by value and
    // outlives the lock, so a reader whose last reference it is gets destroyed after the lock is
    // released.
    m_openReaders.erase(reader);
}

void FileStructureManager::GetFileAttributes(const std::wstring& path, std::uint32_t* attributes)
{
    std::lock_guard<std::mutex> lock(m_lock);
    assertionCheck(__FILE__, __LINE__, attributes != nullptr, OSKO_ERROR_INTERNAL, "");
    auto self = std::static_pointer_cast<FileStructureManager>(shared_from_this());
    _OSKO_FIND_DATA fd{};
    try {
        // Raises the same exception as a failed search, so both end in the one error below. That
        // error is an invalid parameter, not the not-found error that CreateFile gives for an
        // unknown name.
        if (!m_root)
            throw VFS::VFSNotFound();
        // The variant for callers that already hold the lock is needed, because a std::mutex must
        // not be locked twice by one thread. Only the first match is read.
        FSM::Finder::create(self, m_root, path, m_namingMode)->FindHoldingVolumeLock(&fd);
    } catch (const VFS::VFSNotFound&) {
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INVALID_PARAMETER, path + L" not found");
    }
    *attributes = fd.FileAttributes;
}

void FileStructureManager::GetRLAPath(const std::wstring& virtualPath, std::wstring& realPath) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto names = VFS::tokenizePath(virtualPath);
    const RealFolderKind realFolder = realFolderOf(*names);
    if (realFolder == RealFolderKind::General) {
        // The General folder even when files are opened from Dummies.
        realPath = PATH::RLAFullPath(m_root ? m_root->getOskoRootPath() : m_rootPath, virtualPath);
        return;
    }
    if (realFolder == RealFolderKind::UserData) {
        // Only the path is put together; the file is not looked up, so it need not exist.
        realPath = realFolderFile(realFolder, m_generalFolderFlag, m_rootPath, virtualPath).second;
        return;
    }
    const auto node = m_root ? VFS::findVFSNode(m_root, *names, m_namingMode) : nullptr;
    if (!node)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_NOT_FOUND, virtualPath);
    // The answer is whatever was registered with the node. For a clip's MXF that is the clip
    // folder, as insertClipMXF stores no file path.
    realPath = PATH::RLAFullPath(node->getOskoRootPath(), node->getRealPath());
}

} // namespace OSKOCORE
