// FileStructureManager: construction, creation sequence, closing, label and capacity, accessors and
// the refused write operations.
#include <Volume/FileStructureManager.h>

#include <set>
#include <utility>

#include <boost/iostreams/stream.hpp>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/PATH.h>
#include <OSKOCOREAPI/SDKException.h>
#include <OSKOCOREAPI/VolumeConfinement.h>
#include <OSKOCOREAPI/xstring.h>
#include <RVXML/ConvArrayToString.h>
#include <RVXML/DiscMetaManager.h>
#include <RVXML/IndexFileManager.h>
#include <RVXML/MediaProfileManager.h>
#include <RVXML/SystemProfileManager.h>
#include <VFS/Finder.h>
#include <VFS/VFSNode.h>
#include <VFS/VFSPath.h>
#include <Volume/FSMUtil.h>
#include <Volume/NRTFileSerializeManager.h>
#include <Volume/Osko23Mode.h>
#include <Volume/VolumeCapacity.h>
#include <Volume/VolumeManager.h>
#include <Volume/VolumeMetadataCache.h>

namespace OSKOCORE {

namespace {

// Lets the null check run inside the constructor's initializer list, where no statement could
// stand. The other initializers read params directly. Members are initialised in the order the
// class declares them, not in the order of the list, so m_softwareVersion has to stay declared
// ahead of every member that reads params.
const _SystemProf_Param& checkedFsmParams(const _SystemProf_Param* params)
{
    assertionCheck(__FILE__, __LINE__, params != nullptr, OSKO_ERROR_INVALID_PARAMETER, "null parameters");
    return *params;
}

// Whether the real component folder KESTO/CMPTR can be searched: a search from a temporary root.
bool componentFolderExists(const std::shared_ptr<FileStructureManager>& volume, const std::wstring& rootPath)
{
    // True is reached only when findFirst returns without throwing; the found entry itself is not
    // used. Any exception, whatever its type, counts as no component folder, so the volume still
    // opens, only without the Component node.
    try {
        auto root = VFS::VFSDirectory::createRoot(volume, rootPath, PATH::RLAKestoPath(L""), VFS::VFS_FILE_TYPE_ROOT);
        _OSKO_FIND_DATA fd{};
        VFS::RealFinder::findFirst(&fd, root, *VFS::tokenizePath(L"CMPTR"), 0);
        return true;
    } catch (...) {
        return false;
    }
}

// A count the capacity table cannot take becomes 0, which it refuses.
std::uint16_t capacityValue(std::uint64_t value)
{
    // The range test comes before the cast because the cast alone keeps the low 16 bits: 65537
    // would turn into 1, a believable channel count. Here it becomes 0, while 65535 still passes
    // unchanged.
    return value > 0xFFFF ? 0 : static_cast<std::uint16_t>(value);
}

} // namespace

// Copies the parameters and makes three buffers; the models and the tree are left to create,
// because createVFS calls shared_from_this, which cannot work before a shared_ptr owns the object.
// The parent is held weakly, so a volume does not keep its manager alive. The call to
// isOsko23ModeTarget is qualified because the member of the same name would hide the free
// function.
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
      m_fwVersion(params->media.fwVersion),
      m_osko23Mode(OSKOCORE::isOsko23ModeTarget(params->media.mediumType, params->osko23Mode)),
      m_mediaProfileBuffer(FSM::NRTFileCache::create()),
      m_systemProfileBuffer(FSM::NRTFileCache::create()),
      m_aliasListBuffer(FSM::NRTFileCache::create())
{
}

FileStructureManager::~FileStructureManager() = default;

// Builds a volume in a fixed order: cache, index, prefetched files, alias list, disc meta, the two
// profiles, then the tree. Each step reads what earlier ones stored in the volume, so they cannot
// be reordered freely. An exception from a step passes to the caller, who then gets no volume.
std::shared_ptr<FileStructureManager> FileStructureManager::create(std::shared_ptr<VolumeManager> parent,
                                                                   const std::wstring& namedRoot,
                                                                   const _SystemProf_Param* params)
{
    // The view is of the folder the path names, whatever path names it.
    const std::wstring rootPath = resolvedVolumeRoot(namedRoot);
    auto volume = std::make_shared<FileStructureManager>(parent, rootPath, params);
    // Taken once, so that both generated profiles are given the same creation time.
    volume->m_creationTime = NS_TIMESTAMP::now(true);
    // The answer is needed only by createVFS, which uses it to decide on the Component node and on
    // registering the components.
    const bool hasComponents = componentFolderExists(volume, rootPath);

    // The models and the tree are built under the volume's lock, as every later change of them is.
    std::lock_guard<std::mutex> lock(volume->m_lock);
    volume->m_vmc = VolumeMetadataCache::create(rootPath);
    volume->m_index = NS_FSMUTIL::createIndexFileManager(volume->m_vmc);
    // Needs the ids of the index, and has to precede the media profile, which leaves out clips and
    // edit lists for which the cache reports no non-real-time metadata.
    volume->prefetchNRTFiles();
    // Made before the profile and the tree because both take the names of materials from it.
    volume->m_aliasList = NS_FSMUTIL::createAliasListManager(volume->m_vmc, volume->m_index->getKestoIdAsVector(),
                                                             volume->m_aliasListBuffer->getVector(), true);
    volume->m_discMeta = NS_FSMUTIL::createDiscMetaManager(volume->m_vmc);
    volume->m_mediaProfile = NS_FSMUTIL::createMediaProfileManager(
        volume->m_vmc, volume->m_index, volume->m_discMeta, volume->m_aliasList, volume->m_namingMode,
        volume->m_mediaProfileBuffer->getVector(), volume->m_creationTime, volume->m_softwareVersion,
        volume->m_modelName, volume->m_osko23Mode);

    volume->m_systemProfile = std::make_shared<RVXML::SystemProfileManager>(params, volume->m_creationTime);
    // A reference to the buffer's own vector, not a copy, so the text written below is what the
    // buffer holds afterwards.
    std::vector<char>& sysPro = volume->m_systemProfileBuffer->getVector();
    sysPro.clear();
    {
        // The inner block ends the stream's life before anything reads the buffer: the stream
        // collects output of its own and hands over the rest when it is destroyed.
        boost::iostreams::stream<MemorySink> out{MemorySink(sysPro)};
        volume->m_systemProfile->serialize(out, nullptr);
    }

    // Comes after the models because registering clips, edit lists and components walks the index
    // and uses the alias list and the cache.
    volume->createVFS(volume->m_vmc, hasComponents);
    volume->m_nrtSerializer = std::make_shared<NRTFileSerializeManager>();
    return volume;
}

std::mutex& FileStructureManager::mutex() const
{
    // The mutex is not recursive. Code that holds it must not call the methods here that lock it
    // themselves: Close, GetVolumeLabel, GetVolumeCapacity, FindFirstFile and FindClose.
    return m_lock;
}

std::shared_ptr<VolumeManager> FileStructureManager::getParent() const
{
    // Null once the manager is gone, so callers have to test the result.
    return m_parent.lock();
}

void FileStructureManager::Close()
{
    // The sets are emptied under the lock and their members closed after it: a search's Close
    // comes back through FindClose, which takes the lock again.
    std::set<std::shared_ptr<GenericReaderWriter>> readers;
    std::set<std::shared_ptr<FSM::Finder>> finders;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Swapping leaves the member sets empty, so the erase in FindClose finds nothing and the
        // local set is not changed while the loop below walks it. The local sets also keep the
        // objects alive until they are closed.
        readers.swap(m_openReaders);
        finders.swap(m_openFinders);
    }
    for (const auto& reader : readers) {
        try {
            reader->Close();
        } catch (const SDKException&) {
            // A reader the caller has closed already; the others are still closed.
        }
    }
    for (const auto& finder : finders)
        finder->Close();
}

void FileStructureManager::GetVolumeLabel(std::wstring& label) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    label.clear();
    // An empty label stands both for a disc without a user disc id and for one whose id could not
    // be read; the caller cannot tell them apart.
    try {
        if (m_discMeta && m_discMeta->testUserDiscId())
            label = m_discMeta->getUserDiscId();
    } catch (...) {
        label.clear();
    }
}

void FileStructureManager::GetVolumeCapacity(unsigned long long& total, unsigned long long& free) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    total = 0;
    free = 0;
    // Without a clip there is no format to calculate from, and both outputs stay 0. The test also
    // makes front() below valid.
    if (!m_index || m_index->getNumberOfClips() == 0 || m_rootPath.empty())
        return;
    // The first clip stands for the whole volume: its frame rate, video type and audio format go
    // into the calculation.
    const std::wstring id = m_index->getClipIds().front();
    const std::wstring fps = m_index->getClipFps(id).getStringValue();
    const std::wstring videoType = m_index->getVideoType(id).getStringValue();
    const std::uint16_t channels = capacityValue(m_index->getNumberOfAudio(id));
    const std::uint16_t bits = capacityValue(m_index->getAudioType(id, 0).getBitsPerSample());
    // Separate variables, because unsigned long long and std::uint64_t can be different types on
    // some platforms and their pointers then do not convert. They start at 0, which is reported if
    // the calculation sets nothing.
    std::uint64_t totalBytes = 0;
    std::uint64_t freeBytes = 0;
    CalcVolumeSize(fps.c_str(), videoType.c_str(), channels, bits, &totalBytes, &freeBytes);
    total = totalBytes;
    free = freeBytes;
}

std::shared_ptr<FSM::Finder> FileStructureManager::FindFirstFile(const std::wstring& pattern, _OSKO_FIND_DATA* data)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_root)
        throw VFS::VFSNotFound();
    auto self = std::static_pointer_cast<FileStructureManager>(shared_from_this());
    auto finder = FSM::Finder::create(self, m_root, pattern, m_namingMode);
    // The variant for a caller that already holds the volume's lock, as this method does.
    finder->FindHoldingVolumeLock(data);
    // Registered only after the first search has succeeded, so a search that throws leaves nothing
    // behind for Close.
    m_openFinders.insert(finder);
    return finder;
}

// The finder comes in by value, so erasing the set's reference cannot destroy it while the lock is
// held; the parameter outlives the lock guard. Erasing a finder that is not in the set does
// nothing, which is what happens when the call comes from Close.
void FileStructureManager::FindClose(std::shared_ptr<FSM::Finder> finder)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_openFinders.erase(finder);
}

// This and the five operations after it refuse without looking the path up, so a path that does
// not exist gives the same error as one that does. The paths go into the message only.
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

std::uint32_t FileStructureManager::GetNRTdata(const OSKO_REQ_GET_NRT_DATA_T& request,
                                               OSKO_ANS_GET_NRT_DATA_T& answer)
{
    assertionCheck(__FILE__, __LINE__, m_nrtSerializer != nullptr, OSKO_ERROR_INTERNAL, "NRT File Serialize Error");
    return m_nrtSerializer->GetNRTdata(request, answer, m_index, m_vmc);
}

std::uint32_t FileStructureManager::GetNRTinfo(const OSKO_REQ_GET_NRT_INFO_T& request,
                                               OSKO_ANS_GET_NRT_INFO_T& answer)
{
    // The serializer has a check of its own as well: its file list exists only after GetNRTdata
    // was called with offset 0.
    assertionCheck(__FILE__, __LINE__, m_nrtSerializer != nullptr, OSKO_ERROR_UNSUPPORTED_OPERATION,
                   "The Calling order is wrong");
    return m_nrtSerializer->GetNRTinfo(request, answer);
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
    // The size of the generated text. The MEDIAPRO.XML node is inserted with the path of the index
    // file, so the file at that path would give the wrong size.
    return m_mediaProfileBuffer->getSize();
}

std::uint64_t FileStructureManager::getSystemProfileSize() const
{
    return m_systemProfileBuffer->getSize();
}

std::uint64_t FileStructureManager::getVirtualAliasListSize() const
{
    return m_aliasListBuffer->getSize();
}

bool FileStructureManager::isRealAlias() const
{
    // The same test by which createVFS chooses between the real ALIAS.XML and the virtual one.
    return m_vmc && m_vmc->testAlias();
}

_OSKO_DATA_ITEM_MODE FileStructureManager::getDataItemMode() const
{
    return m_dataItemMode;
}

_OSKO_TIMESTAMP FileStructureManager::getMediaProfileCreation() const
{
    return m_mediaProfile ? m_mediaProfile->getCreatedAtAsTimeStamp() : m_creationTime;
}

_OSKO_TIMESTAMP FileStructureManager::getSystemProfileCreation() const
{
    return m_systemProfile ? m_systemProfile->getCreatedAtAsTimeStamp() : m_creationTime;
}

bool FileStructureManager::testNRTMetadata(const std::wstring& id) const
{
    return m_vmc && NS_FSMUTIL::testNRTMetadata(m_vmc, id);
}

bool FileStructureManager::testKlvMetadata(const std::wstring& id) const
{
    return m_vmc && NS_FSMUTIL::testKlvMetadata(m_vmc, id);
}

std::uint32_t FileStructureManager::getClipCh(const std::wstring& clipId) const
{
    assertionCheck(__FILE__, __LINE__, m_index != nullptr, OSKO_ERROR_INTERNAL, "no index");
    return m_index->getClipCh(clipId);
}

bool FileStructureManager::getOsko23modeCheckOK() const
{
    // Without a media profile the answer is true, so a failed check is reported only when the
    // profile itself reports one.
    return !m_mediaProfile || m_mediaProfile->getOsko23modeCheckOK();
}

bool FileStructureManager::isOsko23ModeTarget() const
{
    // Settled in the constructor. The same flag makes the media profile use version 1.20 instead
    // of 2.00.
    return m_osko23Mode;
}

} // namespace OSKOCORE
