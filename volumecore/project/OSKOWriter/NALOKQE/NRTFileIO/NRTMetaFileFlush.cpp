// The provider's flush on a volume: every stored writer's file written through its updater, with
// extents from the unallocated-space manager, in phases the volume repair understands:
//   1. every new copy "~N" (target folder files, then KESTO files that exist, then new ones);
//   2. the new copies take the old files' dates;
//   3. INDEX.XML and INDEX.BUP are set aside as "$N"; a target folder file the update removes
//      (removeAtCommit) is deleted;
//   4. the index pair's new copies move into place; the other KESTO files that exist are deleted
//      and their new copies moved into place; then the disc information and the target folder's
//      files;
//   5. the set-aside index pair is deleted (one left behind fails the flush: the repair takes it).
// Until step 3 a "~N" beside its old file means roll back; a failure there undoes the set-asides
// and removes every new copy, so the volume keeps its old files. In step 4 the index pair is
// replaced first (a repair still rolls back to the old pair); the first deleted alias or disc
// meta file turns the repair's decision to finishing, at which point every new copy is whole.
#include <NRTFileIO/NRTMetaFileProvider.h>

#include <sys/stat.h>

#include <cerrno>

#include <memory>
#include <utility>
#include <vector>

#include <NALOKQE/OBase.h>
#include <NALOKQE/RvfsCtrlVolume.h>
#include <NRTFileIO/USBManager.h>
#include <NRTFileIO/UpdateFileBase.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/Win32Shims.h>
#include <OSKOCOREAPI/xstring.h>

#define FLUSH_LOG_ERROR(...)                                                                                       \
    OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_ERROR, 0, L"" __FILE__, __FUNCTION__, __LINE__, __VA_ARGS__)

namespace {

constexpr KQE_RESULT kFlushAllocationFailed = 0x8400001C;
constexpr KQE_RESULT kFlushRemoveFailed = 0x84000017;

enum class FlushPlace {
    folder,    // a file of the target folder
    indexPair, // INDEX.XML or INDEX.BUP: set aside under "$N"
    kesto,     // ALIAS.XML, ALIAS.BUP, DISCMETA.XML: deleted before their copy moves in
    discInfo,  // DISCINFO.XML or DISCINFO.BUP: its updater never fails the caller
};

struct FlushFile {
    std::unique_ptr<UpdateFileBase> updater;
    StreamWriterType type;
    FlushPlace place;
    FileBuffer data;
    std::vector<USBManager::BlockArea> areas;
    bool original = false; // the file exists before the flush
    bool copied = false;   // its new copy may exist
    bool setAside = false;
};

bool flushFileExists(const std::wstring& path)
{
    struct stat info {};
    return ::stat(xercesc_x::w2c(path.c_str()).c_str(), &info) == 0;
}

// "$" + N beside F + N.
std::wstring flushSetAsidePath(const std::wstring& path)
{
    const std::size_t slash = path.rfind(L'/');
    const std::size_t name = slash == std::wstring::npos ? 0 : slash + 1;
    return path.substr(0, name) + L"$" + path.substr(name);
}

void flushAdd(std::vector<FlushFile>& files, UpdateFileBase* updater, StreamWriterType type, FlushPlace place,
              const FileBuffer& data)
{
    FlushFile file;
    file.updater.reset(updater);
    file.type = type;
    file.place = place;
    file.data = data;
    file.original = flushFileExists(updater->getFullPathOriginal());
    files.push_back(std::move(file));
}

// The updaters of one writer's file (and its backup). The order is the order of the phases.
void flushFilesOf(StreamWriterType type, const FileBuffer& data, std::vector<FlushFile>& files)
{
    switch (type) {
    case STREAM_WRITER_INDEX:
        flushAdd(files, new UpdateFileIndex, type, FlushPlace::indexPair, data);
        flushAdd(files, new UpdateFileIndexBup, type, FlushPlace::indexPair, data);
        break;
    case STREAM_WRITER_ALIAS:
        flushAdd(files, new UpdateFileAlias, type, FlushPlace::kesto, data);
        flushAdd(files, new UpdateFileAliasBup, type, FlushPlace::kesto, data);
        break;
    case STREAM_WRITER_DISC_META:
        flushAdd(files, new UpdateFileDiscMeta, type, FlushPlace::kesto, data);
        break;
    case STREAM_WRITER_DISC_INFO:
        flushAdd(files, new UpdateFileDiscInfo, type, FlushPlace::discInfo, data);
        flushAdd(files, new UpdateFileDiscInfoBup, type, FlushPlace::discInfo, data);
        break;
    case STREAM_WRITER_CLIP_INFO:
        flushAdd(files, new UpdateFileClipInfo, type, FlushPlace::folder, data);
        break;
    case STREAM_WRITER_COMPONENT_INFO:
        flushAdd(files, new UpdateFileComponentInfo, type, FlushPlace::folder, data);
        break;
    case STREAM_WRITER_CLIP_NRT_META:
        flushAdd(files, new UpdateFileRTMeta, type, FlushPlace::folder, data);
        break;
    case STREAM_WRITER_PICTURE_POINTER:
        flushAdd(files, new UpdateFilePicture, type, FlushPlace::folder, data);
        break;
    case STREAM_WRITER_EDITLIST:
        flushAdd(files, new UpdateFileEditList, type, FlushPlace::folder, data);
        break;
    case STREAM_WRITER_EDITLIST_NRT_META:
        flushAdd(files, new UpdateFileEditListNrtMeta, type, FlushPlace::folder, data);
        break;
    case STREAM_WRITER_GENERAL_META:
        flushAdd(files, new UpdateGeneralMeta, type, FlushPlace::folder, data);
        break;
    }
}

// Phase 1's order: folder files, then KESTO files that exist, then new ones (each main file before
// its backup, so that a lone new alias copy is rolled back until its backup's copy is whole).
std::vector<FlushFile*> flushCopyOrder(std::vector<FlushFile>& files)
{
    std::vector<FlushFile*> order;
    for (FlushFile& file : files)
        if (file.place == FlushPlace::folder)
            order.push_back(&file);
    for (int pass = 0; pass < 2; ++pass)
        for (FlushFile& file : files)
            if (file.place != FlushPlace::folder && file.original == (pass == 0))
                order.push_back(&file);
    return order;
}

} // namespace

NRTMetaFileProviderImpl::~NRTMetaFileProviderImpl()
{
    for (; m_privilegedEntries > 0; --m_privilegedEntries) {
        m_base->getRvfsCtrlVolume()->exitPrivilegedMode();
        m_base->getRvfsCtrlVolume()->closeVolumeHandle();
    }
}

KQE_RESULT NRTMetaFileProviderImpl::enterPrivilegedMode()
{
    if (m_kestoPath.empty())
        return 0;
    RvfsCtrlVolume* volume = m_base->getRvfsCtrlVolume();
    const KQE_RESULT result = volume->openVolumeHandleAndEnterPrivilegedMode();
    if (result == 0)
        ++m_privilegedEntries;
    else if (result != RvfsCtrlVolume::kOpenFailed)
        volume->closeVolumeHandle();
    return result;
}

KQE_RESULT NRTMetaFileProviderImpl::checkNrtFileWriteComplete(unsigned long /*waitMilliseconds*/)
{
    for (const WrittenFile& file : m_written) {
        struct stat info {};
        if (::stat(xercesc_x::w2c(file.path.c_str()).c_str(), &info) != 0 ||
            static_cast<std::size_t>(info.st_size) != file.size)
            return 0x84000015;
    }
    return 0;
}

KQE_RESULT NRTMetaFileProviderImpl::flush()
{
    if (m_kestoPath.empty())
        return 0;
    m_written.clear();

    std::vector<FlushFile> files;
    for (const auto& entry : m_createInfo.getStreamWriters()) {
        NRTMetaStreamWriterImpl* impl = entry.second ? entry.second->getImpl() : nullptr;
        if (!impl || !impl->isStored())
            continue;
        FileBuffer data;
        impl->getFileBuffer(data);
        flushFilesOf(entry.first, data, files);
    }
    if (files.empty())
        return 0;

    const auto failWith = [this](KQE_RESULT code, StreamWriterType type) {
        setLastError(code, type);
        return code;
    };

    // Extents for every file at once (a write-once medium places its data itself).
    if (!RvfsCtrlVolume::isRMediaOf(m_kestoPath)) {
        USBManager usb;
        usb.setVolumePath(m_kestoPath);
        std::vector<USBManager::SizeArea> sizes;
        for (FlushFile& file : files)
            sizes.push_back({static_cast<std::int64_t>(file.data.getBufferSize()), &file.areas, 0});
        USBManager::RubFindData find;
        if (!usb.readUSB() || !usb.allocateFromRub(find, sizes)) {
            FLUSH_LOG_ERROR(L"ERROR : NRTMetaFileProviderImpl::flush no free space for %u files\n",
                            static_cast<unsigned>(files.size()));
            return failWith(kFlushAllocationFailed, files.front().type);
        }
    }
    for (FlushFile& file : files)
        file.updater->setFileData(&file.areas, &file.data);

    // Before any old file moves: undo the set-asides and remove every new copy.
    const auto rollBackWith = [&](KQE_RESULT code, StreamWriterType type) {
        for (FlushFile& file : files) {
            if (file.setAside &&
                !MoveFileW(flushSetAsidePath(file.updater->getFullPathOriginal()).c_str(),
                           file.updater->getFullPathOriginal().c_str()))
                FLUSH_LOG_ERROR(L"ERROR : NRTMetaFileProviderImpl::flush set-aside not restored(%ls)\n",
                                file.updater->getFullPathOriginal().c_str());
            if (file.copied && (file.place != FlushPlace::discInfo || file.data.getBufferSize() != 0))
                file.updater->deleteNewFile();
        }
        return failWith(code, type);
    };
    const auto rollBack = [&](const FlushFile& failed) {
        return rollBackWith(failed.updater->getLastError(), failed.type);
    };

    const std::vector<FlushFile*> order = flushCopyOrder(files);
    for (FlushFile* file : order) {
        file->copied = true;
        if (!file->updater->createNewFile())
            return rollBack(*file);
    }
    for (FlushFile* file : order)
        if (file->original && file->place != FlushPlace::discInfo && !file->updater->setOriginalDate())
            return rollBack(*file);
    for (FlushFile& file : files) {
        if (file.place != FlushPlace::indexPair || !file.original)
            continue;
        if (!file.updater->renameOriginal())
            return rollBack(file);
        file.setAside = true;
    }
    if (!m_removedAtCommit.empty()) {
        const std::wstring removed = getTargetFolderPath() + m_removedAtCommit;
        errno = 0;
        if (!DeleteFileW(removed.c_str()) && errno != ENOENT) {
            FLUSH_LOG_ERROR(L"ERROR : NRTMetaFileProviderImpl::flush not removed(%ls)\n", removed.c_str());
            return rollBackWith(kFlushRemoveFailed, files.front().type);
        }
    }

    // From here on the names tell the repair which way to go.
    const auto moveIn = [&](FlushPlace place, bool deleteFirst) -> KQE_RESULT {
        for (FlushFile& file : files) {
            if (file.place != place)
                continue;
            if (deleteFirst && file.original && !file.updater->deleteOriginalWithStatus())
                return failWith(file.updater->getLastError(), file.type);
        }
        for (FlushFile& file : files) {
            if (file.place != place)
                continue;
            if (!file.updater->renameNewFile())
                return failWith(file.updater->getLastError(), file.type);
            if (place != FlushPlace::discInfo || file.data.getBufferSize() != 0)
                m_written.push_back({file.updater->getFullPathOriginal(), file.data.getBufferSize()});
        }
        return 0;
    };
    for (const auto& step : {std::make_pair(FlushPlace::indexPair, false), std::make_pair(FlushPlace::kesto, true),
                             std::make_pair(FlushPlace::discInfo, false), std::make_pair(FlushPlace::folder, false)}) {
        const KQE_RESULT result = moveIn(step.first, step.second);
        if (result != 0)
            return result;
    }
    // A set-aside index left behind leaves the update unsettled: not a success.
    KQE_RESULT cleanUp = 0;
    for (FlushFile& file : files) {
        if (!file.setAside)
            continue;
        file.updater->deleteRename();
        struct stat info {};
        const std::string left = xercesc_x::w2c(flushSetAsidePath(file.updater->getFullPathOriginal()).c_str());
        if (::lstat(left.c_str(), &info) == 0 && cleanUp == 0) {
            FLUSH_LOG_ERROR(L"ERROR : NRTMetaFileProviderImpl::flush set-aside not removed(%hs)\n", left.c_str());
            cleanUp = failWith(kFlushRemoveFailed, file.type);
        }
    }
    return cleanUp;
}
