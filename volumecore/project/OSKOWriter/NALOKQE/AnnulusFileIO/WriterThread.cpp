// The annulus writer thread and what it shares with the other disc writers. The thread hands
// annulus records back to the pool, tells the picture manager where annuli end, passes the bytes
// to the capture hook when one is installed and, recording onto a volume, writes the files.
#include <AnnulusFileIO/WriterThread.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <mutex>

#include <NALOKQE/PictureManager.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/Win32Shims.h>
#include <OSKOCOREAPI/xstring.h>
#include <platform/forkguard.h>
#include <platform/fsctl.h>

#include "AnnulusFileIO/AnnulusResult.h"
#include "CommonLog.h"

namespace AnnulusFileIO {

namespace {

// Space is reserved in whole blocks of this many bytes, so byte counts are rounded up to it before
// allocation. The type is unsigned, so signed size arithmetic casts it to long long first.
constexpr std::uint64_t kBlockBytes = 2048;

// A fork takes the lock, so that a child's writes find it free.
platform::ForkKeptMutex& captureLock()
{
    // Allocated once and never deleted, so the lock can still be used while static objects are
    // being destroyed at process exit.
    static platform::ForkKeptMutex* const mutex = new platform::ForkKeptMutex(platform::ForkRank::ProcessTables);
    return *mutex;
}
std::shared_ptr<const WriteCaptureHook> g_captureHook;

// Returns a counted copy taken under the lock. The caller then runs the hook with no lock held,
// and the hook stays alive for that use even if another thread replaces it meanwhile.
std::shared_ptr<const WriteCaptureHook> captureHook()
{
    std::lock_guard<platform::ForkKeptMutex> guard(captureLock());
    return g_captureHook;
}

// Filters out what is not worth reporting: a file index of -1 from fileIndexOf, a null buffer or
// an empty range. Callers can therefore pass partitions and slots on without checking them first.
void capture(const WriteCaptureHook& hook, CapturedWrite::Kind kind, int fileIndex, long long offset,
             const std::uint8_t* data, long long size)
{
    if (fileIndex < 0 || fileIndex >= kFileCount || !data || size <= 0)
        return;
    CapturedWrite write{kind, fileIndex, fileNameOfIndex(fileIndex), offset, data, size};
    try {
        hook(write);
    } catch (...) {
        KQE_LOG_ERROR(L"capture hook failed file=%d", fileIndex);
    }
}

} // namespace

void setWriteCaptureHook(WriteCaptureHook hook)
{
    // Declared outside the locked block on purpose. After the swap it holds the previous hook,
    // which is then released once the lock is free, so a hook's destructor never runs under the
    // lock. An empty hook leaves this null and so turns capturing off.
    std::shared_ptr<const WriteCaptureHook> installed;
    if (hook)
        installed = std::make_shared<const WriteCaptureHook>(std::move(hook));
    {
        std::lock_guard<platform::ForkKeptMutex> guard(captureLock());
        g_captureHook.swap(installed);
    }
}

// Maps a file index to the name suffix that recordingFile puts after the folder and id. Audio
// names are numbered one below their index, so index 5, if it lies in the audio range, gives
// A04.MXF. An index outside the known ones gives an empty string.
std::string fileNameOfIndex(int fileIndex)
{
    if (fileIndex == kFileIndexSubStream)
        return "S01.MXF";
    if (fileIndex == kFileIndexRTMeta)
        return "R01.BIM";
    if (fileIndex == kFileIndexVideo)
        return "V01.MXF";
    if (fileIndex >= kFileIndexFirstAudio && fileIndex < kFileIndexVideo) {
        char name[16];
        std::snprintf(name, sizeof name, "A%02d.MXF", fileIndex - 1);
        return name;
    }
    return std::string();
}

// --- write controllers ---

WriterBase::WriteControllerBase::WriteControllerBase(WriterBase* writer, std::shared_ptr<ThreadMsgBase> request)
    : m_writer(writer)
    , m_retryCount(0)
    , m_retryState(0)
    , m_request(std::move(request))
{
}

WriterBase::WriteControllerBase::~WriteControllerBase() = default;

// The default finds no defect, so a controller that does not override it never enters the retry
// loop in beforeDataCheckProcess.
bool WriterBase::WriteControllerBase::chkDefect(bool& defect)
{
    defect = false;
    return true;
}

bool WriterBase::WriteControllerBase::defectRollbackProc()
{
    return true;
}

bool WriterBase::WriteControllerBase::isDefectTimeRewrite()
{
    return true;
}

void WriterBase::WriteControllerBase::writeCompleteProccess()
{
}

void WriterBase::WriteControllerBase::u2ReserveWriteRange(const UsbBlockArea&)
{
}

// Common entry for every controller's write, the retries included. The manager's end position is
// updated before the derived class writes, so overrides supply writeProcImpl and leave this order
// alone.
bool WriterBase::WriteControllerBase::writeProc()
{
    // Write-once track information exists only with a write-once medium's manager, which this
    // build never creates.
    if (m_writer->m_usbManager)
        m_writer->m_usbManager->updatePrevAnnulusWriteEndPosition();
    return writeProcImpl();
}

// Checks for defects and rewrites until chkDefect clears the flag. It gives up with false when the
// disc is full, the annulus was truncated, or the rollback or the free-space re-read fails.
// writeCompleteProccess runs only after a check that found no defect.
bool WriterBase::WriteControllerBase::beforeDataCheckProcess()
{
    setup();
    if (m_writer->m_discFull) {
        m_writer->setLastManagerError(KQE_RESULT_ERROR_DISC_FULL, __FILE__, __LINE__);
        return false;
    }
    bool defect = false;
    if (!chkDefect(defect))
        return false;
    while (defect) {
        if (m_writer->m_truncated) {
            KQE_LOG_INFO(L"truncate condition now. set to disc-full error status.");
            m_writer->setLastManagerError(KQE_RESULT_ERROR_ANNULUS_WRITE, __FILE__, __LINE__);
            return false;
        }
        m_retryState = 1;
        ++m_retryCount;
        if (!defectRollbackProc() || !m_writer->reReadFreeSpace())
            return false;
        // The areas noted by the failed attempt are dropped before the rewrite, so they do not mix
        // with those of the new attempt.
        m_writtenAreas.clear();
        KQE_LOG_INFO(L"annulus write retry : %d\n", static_cast<int>(m_retryCount));
        writeProc();
        if (!chkDefect(defect))
            return false;
    }
    writeCompleteProccess();
    return true;
}

WriterBase::AnnulusWriteController::AnnulusWriteController(WriterBase* writer,
                                                           std::shared_ptr<ThreadMsgAnnulusWriteReq> request)
    : WriteControllerBase(writer, std::move(request))
{
}

// Destroying the controller is what gives the annulus record back, so how long the writer keeps
// the controller decides how long the buffers stay taken. The record is reached through the
// request, so clearnup has to run before the request is dropped.
WriterBase::AnnulusWriteController::~AnnulusWriteController()
{
    clearnup();
    m_request.reset();
}

void WriterBase::AnnulusWriteController::clearnup()
{
    if (!m_request)
        return;
    AnnulusData* data = static_cast<ThreadMsgAnnulusWriteReq*>(m_request.get())->data();
    if (data)
        data->resetUsed();
}

bool WriterBase::AnnulusWriteController::setup()
{
    return true;
}

// Appends each filled slot to its file in index order and stops at the first failure. With a
// headerSize of 4096 and a dataSize of 10000, the first annulus reserves bytes 0 to 4095 and puts
// its body at 4096, leaving the file size at 14096.
bool WriterBase::AnnulusWriteController::writeProcImpl()
{
    AnnulusData* data = static_cast<ThreadMsgAnnulusWriteReq*>(m_request.get())->data();
    for (int index = 0; data && index < kFileCount; ++index) {
        AnnulusData::WriteData& slot = data->slot(index);
        if (!slot.isAvailableData())
            continue;
        // The file's first annulus leaves room for its header in front of the body.
        if (slot.header && m_writer->m_recordSize[index] == 0 && slot.headerSize > 0) {
            // A null buffer makes appendToFile reserve the space and advance the file size without
            // writing anything. The header itself arrives later in its own request.
            if (!m_writer->appendToFile(index, nullptr, slot.headerSize))
                return false;
            // Remembered so that the header request knows how many bytes it may fill at the front
            // of the file.
            m_writer->m_headerRoom[index] = slot.headerSize;
        }
        if (slot.dataSize > 0 && !m_writer->appendToFile(index, slot.buffer.begin(), slot.dataSize))
            return false;
    }
    return true;
}

WriterBase::HeaderWriteController::HeaderWriteController(WriterBase* writer,
                                                         std::shared_ptr<ThreadMsgHeaderWriteReq> request)
    : WriteControllerBase(writer, std::move(request))
{
}

WriterBase::HeaderWriteController::~HeaderWriteController() = default;

bool WriterBase::HeaderWriteController::setup()
{
    return true;
}

// Places each header according to the room the first annulus left for it. Null entries, empty ones
// and partitions that fileIndexOf does not know are passed over without failing the request.
bool WriterBase::HeaderWriteController::writeProcImpl()
{
    const auto* request = static_cast<ThreadMsgHeaderWriteReq*>(m_request.get());
    KQE_LOG_DEBUG(L"m_pHeaderData.size() = %d\n", static_cast<int>(request->headers().size()));
    if (!m_writer->isRecordingOnVolume())
        return true;
    for (const HeaderData* header : request->headers()) {
        const int index = header ? m_writer->fileIndexOf(header) : -1;
        if (index < 0 || !header->address || header->size <= 0)
            continue;
        const long long room = m_writer->m_headerRoom[index];
        // With no room reserved, the header goes to the current end of the file. With 4096 bytes
        // reserved, a header of 3000 is written at offset 0, while one of 5000 fails the
        // recording, as it would overwrite the start of the body.
        const bool written = room == 0 ? m_writer->appendToFile(index, header->address, header->size)
                                       : header->size <= room
                                             ? m_writer->writeIntoFile(index, 0, header->address, header->size)
                                             : m_writer->failRecording(KQE_RESULT_ERROR_ANNULUS_WRITE, __LINE__);
        if (!written)
            return false;
    }
    return true;
}

WriterBase::FooterWriteController::FooterWriteController(WriterBase* writer,
                                                         std::shared_ptr<ThreadMsgFooterWriteReq> request)
    : WriteControllerBase(writer, std::move(request))
{
}

WriterBase::FooterWriteController::~FooterWriteController() = default;

bool WriterBase::FooterWriteController::setup()
{
    return true;
}

// Footers go to the current end of each file, so this request has to be handled after the last
// annulus. A body appended later would land behind the footer.
bool WriterBase::FooterWriteController::writeProcImpl()
{
    const auto* request = static_cast<ThreadMsgFooterWriteReq*>(m_request.get());
    KQE_LOG_DEBUG(L"FooterData.size() = %d\n", static_cast<int>(request->footers().size()));
    if (!m_writer->isRecordingOnVolume())
        return true;
    for (const FooterData* footer : request->footers()) {
        const int index = footer ? m_writer->fileIndexOf(footer) : -1;
        if (index >= 0 && footer->address && footer->size > 0 &&
            !m_writer->appendToFile(index, footer->address, footer->size))
            return false;
    }
    return true;
}

// --- WriterBase ---

WriterBase::WriterBase()
    : m_writeManager(nullptr)
    , m_discFull(false)
    , m_willNeededHeaderFooterBlocks(0)
    , m_truncated(false)
    , m_annulusCounter(0)
{
}

WriterBase::~WriterBase()
{
    KQE_LOG_DEBUG(L"WriterBase::~WriterBase\n");
    // The controller goes first: it holds a plain pointer to this writer, and its destructor may
    // still have an annulus to give back.
    m_pendingController.reset();
    m_volume.reset();
    m_usbManager.reset();
}

// Binds the manager to whatever m_volume holds at this moment, which may be null. After the volume
// changes, the manager has to be created again, as openRecordingVolume does.
void WriterBase::createUsbManager(USBManager::Mode mode)
{
    m_usbManager = USBManager::factory(m_volume, mode);
}

// Reserves enough blocks for a byte count and tells through writeRotation how the manager classes
// the area. 5000 bytes are two full blocks and 904 bytes over, so three blocks are asked for. On
// failure writeRotation keeps its old value, and the error reaches the manager only if reportError
// is set.
KQE_RESULT WriterBase::getBlockFromBytes(std::uint64_t bytes, UsbBlockArea& area, bool& writeRotation, bool reportError)
{
    // The remainder is tested separately instead of adding 2047 before dividing, which could wrap
    // for a count close to the 64-bit limit.
    std::uint64_t blocks = bytes / kBlockBytes + (bytes % kBlockBytes != 0 ? 1 : 0);
    // The reservation takes a 32-bit count. Without the clamp, a request of 2^32 + 1 blocks would
    // shrink to a single block in the cast.
    if (blocks > std::numeric_limits<std::uint32_t>::max())
        blocks = std::numeric_limits<std::uint32_t>::max();
    if (m_usbManager && m_usbManager->reservFreeBlock(static_cast<std::uint32_t>(blocks), area)) {
        writeRotation = m_usbManager->isWriteRotation(area);
        return 0;
    }
    if (reportError) {
        KQE_LOG_INFO(L"ERROR : WriterBase::getBlockFromBytes KQE_RESULT_ERROR_DRIVE_NOSPACE_BLOCK\n");
        setLastManagerError(KQE_RESULT_ERROR_DRIVE_NOSPACE_BLOCK, __FILE__, __LINE__);
    }
    return KQE_RESULT_ERROR_DRIVE_NOSPACE_BLOCK;
}

void WriterBase::setLastManagerError(unsigned code, const char* file, int line)
{
    if (m_writeManager)
        m_writeManager->setLastError(code, file, line);
}

bool WriterBase::needVerifyRange()
{
    return false;
}

bool WriterBase::init()
{
    return true;
}

bool WriterBase::openVolume(const char*)
{
    return true;
}

unsigned long WriterBase::updateDefectReportCounter(unsigned long*, unsigned long*)
{
    return 0;
}

bool WriterBase::chkDefect(const std::vector<UsbBlockArea>&, bool& defect, REWRITE_CONDITION)
{
    defect = false;
    return true;
}

// Drops the controller of the previous message. If that was an annulus write, its record becomes
// free here, so an annulus stays taken until a later message is handled or the thread exits.
bool WriterBase::beforeDataCheck()
{
    m_pendingController.reset();
    return true;
}

// Releases the last controller, since no further message will do so. Calling it twice does no
// harm, because the second reset finds nothing.
bool WriterBase::exitProc()
{
    m_pendingController.reset();
    return true;
}

bool WriterBase::reReadFreeSpace()
{
    const KQE_RESULT result = m_usbManager ? m_usbManager->reReadUSB() : 0;
    if (result == 0)
        return true;
    KQE_LOG_INFO(L"ERROR : reReadUSB() error\n");
    setLastManagerError(result, __FILE__, __LINE__);
    return false;
}

// Returns true when the annulus has to be shortened. The space wanted is the blocks of this
// annulus, plus one annulus of maximum size, plus the reserve for headers and footers.
bool WriterBase::checkTruncateState(ThreadMsgAnnulusWriteReq* request)
{
    const int channels = m_writeManager ? m_writeManager->getNumAudioChannel() : 0;
    // One file per audio channel plus the substream, metadata and video files. The count is used
    // only in the log lines.
    const int files = channels + 3;
    // Zero means not yet worked out. Once set, the reserve is kept for later calls, along with the
    // channel count it was based on.
    if (m_willNeededHeaderFooterBlocks == 0) {
        m_willNeededHeaderFooterBlocks = USBManager::getHeaderFooterBlocks(channels);
        KQE_LOG_INFO(L"m_willNeededHeaderFooterBlocks=%d filenum=%d", static_cast<int>(m_willNeededHeaderFooterBlocks),
                     files);
    }
    long long required = 0;
    AnnulusData* data = request ? request->data() : nullptr;
    if (data) {
        for (int index = 0; index < kFileCount; ++index) {
            const AnnulusData::WriteData& slot = data->slot(index);
            if (slot.isAvailableData() && slot.dataSize > 0)
                required += slot.dataSize / static_cast<long long>(kBlockBytes);
        }
    }
    if (m_usbManager)
        required += m_usbManager->getMaxAnnulusSize();
    required += m_willNeededHeaderFooterBlocks;
    KQE_LOG_INFO(L"requireMinimumWriteBlocks=%d filenum=%d", static_cast<int>(required), files);
    const std::size_t needed = static_cast<std::size_t>(required);
    std::size_t insufficient = 0;
    if (m_usbManager && m_usbManager->isLeftOfMinimumFreeSpace(needed, insufficient))
        return false;
    KQE_LOG_INFO(L"must be truncate!! requireMinimumWriteBlocks=0x%08X insufficientBlocks=0x%08X",
                 static_cast<unsigned>(required), static_cast<unsigned>(insufficient));
    return true;
}

// Sorts the filled slots by file type, lets the picture manager shorten them and takes over the
// sizes it returns. Metadata, video and proxy must each hold data, and there must be one audio
// slot per channel; otherwise nothing is passed on and an error is set.
bool WriterBase::annlusTruncate(ThreadMsgAnnulusWriteReq* request)
{
    AnnulusData* data = request ? request->data() : nullptr;
    if (!data)
        return false;
    PictureManager::TruncateBuffer buffers;
    AnnulusData::WriteData* rtMeta = nullptr;
    AnnulusData::WriteData* video = nullptr;
    AnnulusData::WriteData* proxy = nullptr;
    AnnulusData::WriteData* audio[8] = {};
    int audioCount = 0;
    // The entry points straight at the slot's own buffer, so the picture manager works on the
    // annulus itself. The capacity tells it how large that buffer is beyond the bytes in use.
    auto fill = [](PictureManager::TruncateBuffer::Entry& entry, AnnulusData::WriteData& slot) {
        entry.data = slot.buffer.begin();
        entry.size = slot.dataSize;
        entry.capacity = slot.buffer.size();
    };
    for (int index = 0; index < kFileCount; ++index) {
        AnnulusData::WriteData& slot = data->slot(index);
        if (!slot.isAvailableData())
            continue;
        switch (slot.fileType) {
        case 0:
            rtMeta = &slot;
            fill(buffers.rtMeta, slot);
            break;
        case 1:
            video = &slot;
            fill(buffers.video, slot);
            break;
        case 2:
            // The pointer array has eight places. A ninth audio slot is left out instead of being
            // stored past the end, and with nine channels the count check below then rejects the
            // annulus.
            if (audioCount < 8) {
                audio[audioCount] = &slot;
                fill(buffers.audio[audioCount], slot);
                ++audioCount;
            }
            break;
        case 3:
            proxy = &slot;
            fill(buffers.proxy, slot);
            break;
        default:
            KQE_LOG_INFO(L"unknown file type!! %d", static_cast<int>(slot.fileType));
            break;
        }
    }
    const int channels = m_writeManager ? m_writeManager->getNumAudioChannel() : 0;
    const bool hasData = rtMeta && rtMeta->dataSize > 0 && video && video->dataSize > 0 && proxy && proxy->dataSize > 0;
    if (!hasData || audioCount != channels) {
        KQE_LOG_INFO(L"there is insufficient data. audio_num=%d, rtMeta.pBuffer=%p, video.pBuffer=%p, proxy.pBuffer=%p",
                     audioCount, static_cast<void*>(buffers.rtMeta.data), static_cast<void*>(buffers.video.data),
                     static_cast<void*>(buffers.proxy.data));
        setLastManagerError(KQE_RESULT_ERROR_ANNULUS_WRITE, __FILE__, __LINE__);
        return false;
    }
    // The counter still has the value that annlusWrite will later pass to notifyAnnlusEnd for this
    // annulus, because it is raised only after that call.
    if (!pictureManager().annlusTruncate(m_annulusCounter, buffers)) {
        KQE_LOG_INFO(L"annlusTruncate error!");
        setLastManagerError(KQE_RESULT_ERROR_ANNULUS_WRITE, __FILE__, __LINE__);
        return false;
    }
    KQE_LOG_INFO(L"RTMETA old_size=%lld new_size=%lld", rtMeta->dataSize, buffers.rtMeta.size);
    // Sizes are copied back only after success, so a failed truncation leaves every slot's
    // dataSize as it was. Audio sizes match up by position, since audio[i] and buffers.audio[i]
    // were filled from the same slot.
    rtMeta->dataSize = buffers.rtMeta.size;
    KQE_LOG_INFO(L"VIDEO old_size=%lld new_size=%lld", video->dataSize, buffers.video.size);
    video->dataSize = buffers.video.size;
    for (int i = 0; i < audioCount; ++i) {
        KQE_LOG_INFO(L"AUDIO[%d] old_size=%lld new_size=%lld", i, audio[i]->dataSize, buffers.audio[i].size);
        audio[i]->dataSize = buffers.audio[i].size;
    }
    KQE_LOG_INFO(L"PROXY old_size=%lld new_size=%lld", proxy->dataSize, buffers.proxy.size);
    proxy->dataSize = buffers.proxy.size;
    if (m_usbManager)
        m_usbManager->setDiscMarginBlocks(0);
    return true;
}

// The order matters: the manager is built on the new volume, and readUSB then loads its state
// before any block can be reserved.
KQE_RESULT WriterBase::openRecordingVolume(const std::string& folder, const std::string& id, const std::string& root,
                                           const std::string& lastClipId, const USBManager::USBParam& param)
{
    m_volume = std::make_shared<RVFSVolume>();
    m_volume->openVolume(folder.c_str());
    createUsbManager(USBManager::MODE_CLIP);
    if (const KQE_RESULT result = m_usbManager->readUSB(param, root, lastClipId)) {
        KQE_LOG_INFO(L"ERROR : readUSB() result=0x%08X\n", static_cast<unsigned>(result));
        return result;
    }
    // Stored only once the volume has been read, so a failed opening does not leave a folder
    // behind for later writes.
    m_recordFolder = folder;
    m_recordId = id;
    return 0;
}

// Marks the recording as failed, after which appendToFile and writeIntoFile refuse further work
// and no more files are flushed. It always returns false, so a caller can report and leave in one
// statement.
bool WriterBase::failRecording(KQE_RESULT code, int line)
{
    m_recordFailed = true;
    setLastManagerError(code, __FILE__, line);
    return false;
}

// Creates a file on its first use, so files that receive no data never appear on the volume. The
// index is not checked here; callers must pass one from 0 to kFileCount - 1.
RVFSFile* WriterBase::recordingFile(int fileIndex)
{
    std::unique_ptr<RVFSFile>& file = m_recordFiles[fileIndex];
    if (!file) {
        // The three parts are joined without separators, so the folder has to bring its own
        // trailing slash.
        const std::string path = m_recordFolder + m_recordId + fileNameOfIndex(fileIndex);
        // Written through the page cache; the recording's end flushes every file at once.
        auto created = std::make_unique<RVFSFile>(RVFSFile::FS_TYPE_NRT);
        if (!created->createFile(path.c_str())) {
            failRecording(KQE_RESULT_ERROR_ANNULUS_WRITE, __LINE__);
            return nullptr;
        }
        // Kept only after creation succeeded, so the array never holds a file that could not be
        // created.
        file = std::move(created);
    }
    return file.get();
}

// Reserves blocks piece by piece and adds each piece to the file's allocation. If 10 blocks are
// needed and the current free area has 6, it takes 6, moves to the next area and takes the other
// 4, which makes two allocation calls.
bool WriterBase::allocateFileBlocks(RVFSFile& file, long long bytes)
{
    std::uint64_t left = static_cast<std::uint64_t>(bytes + kBlockBytes - 1) / kBlockBytes;
    while (left > 0) {
        const std::uint64_t free = m_usbManager->getCurruentFreeBlock();
        // The current free area is used up. Moving on succeeds only while the manager has another
        // one; after that the volume has no room left for this file.
        if (free == 0) {
            if (m_usbManager->nextCurrentBlock())
                continue;
            KQE_LOG_INFO(L"ERROR : WriterBase::getBlockFromBytes KQE_RESULT_ERROR_DRIVE_NOSPACE_BLOCK\n");
            return failRecording(KQE_RESULT_ERROR_DRIVE_NOSPACE_BLOCK, __LINE__);
        }
        // Never asks for more than the current area offers, so each reservation fits into one run
        // of blocks and one allocation entry.
        const std::uint64_t take = std::min(left, free);
        UsbBlockArea area;
        bool rotation = false;
        if (getBlockFromBytes(take * kBlockBytes, area, rotation, true) != 0) {
            // Only the flag is set, because getBlockFromBytes has already reported the error
            // itself. Using failRecording here would report it twice.
            m_recordFailed = true;
            return false;
        }
        platform::RVFS_SPACE_ENTRY entry{area.m_zoneId, area.m_startBlock, area.m_numBlocks};
        platform::RVFS_SPACE_ENTRIES_BUFFER record{&entry, 1};
        if (platform::fsctl(file.getPath().c_str(), platform::RVFSCTL_ADD_FILE_ALLOCATION, &record, 0) == -1) {
            KQE_LOG_INFO(L"ERROR : RVFSFile::addFileAllocation RVFSCTL_ADD_FILE_ALLOCATION m_dwErrorCode=%08x\n",
                         static_cast<unsigned>(errno));
            return failRecording(KQE_RESULT_ERROR_ANNULUS_WRITE, __LINE__);
        }
        left -= take;
    }
    return true;
}

// Writes out every file that was created, in index order. After a failure the remaining files are
// skipped and the result is false, also when the recording had failed earlier.
bool WriterBase::flushRecordingFiles()
{
    for (int index = 0; index < kFileCount; ++index) {
        if (!m_recordFiles[index] || m_recordFailed)
            continue;
        // fsync of any descriptor of the file writes its data out.
        const int fd = ::open(m_recordFiles[index]->getPath().c_str(), O_RDONLY | O_CLOEXEC);
        const bool flushed = fd != -1 && syncFileDescriptor(fd);
        // Closed before the result is looked at, so the failing path does not leak the descriptor.
        if (fd != -1)
            ::close(fd);
        if (!flushed)
            return failRecording(KQE_RESULT_ERROR_ANNULUS_WRITE, __LINE__);
    }
    return !m_recordFailed;
}

// Adds bytes at the logical end of a file, allocating only what the reserved room does not cover.
// A first append of 3000 bytes reserves two blocks, 4096 bytes. A second of 1000 starts at offset
// 3000 and needs no allocation, since 4000 still fits. An empty append succeeds unless the
// recording has already failed.
bool WriterBase::appendToFile(int fileIndex, const std::uint8_t* data, long long size)
{
    if (m_recordFailed || fileIndex < 0 || fileIndex >= kFileCount || size <= 0)
        return !m_recordFailed;
    RVFSFile* file = recordingFile(fileIndex);
    if (!file)
        return false;
    const long long offset = m_recordSize[fileIndex];
    const long long needed = offset + size - m_recordRoom[fileIndex];
    if (needed > 0) {
        if (!allocateFileBlocks(*file, needed))
            return false;
        // Has to round exactly as allocateFileBlocks does. If the two differed, the recorded room
        // would no longer match the blocks the file owns.
        m_recordRoom[fileIndex] += (needed + static_cast<long long>(kBlockBytes) - 1) /
                                   static_cast<long long>(kBlockBytes) * static_cast<long long>(kBlockBytes);
    }
    m_recordSize[fileIndex] = offset + size;
    return data == nullptr || writeIntoFile(fileIndex, offset, data, size);
}

// Writes inside space that is already reserved and neither allocates nor changes the recorded
// size. That lets the header be filled in at offset 0 after the bodies without moving the point
// where the next append starts.
bool WriterBase::writeIntoFile(int fileIndex, long long offset, const std::uint8_t* data, long long size)
{
    if (m_recordFailed)
        return false;
    RVFSFile* file = recordingFile(fileIndex);
    if (!file)
        return false;
    if (offset < 0 || offset + size > m_recordRoom[fileIndex] || !file->seek(offset))
        return failRecording(KQE_RESULT_ERROR_ANNULUS_WRITE, __LINE__);
    for (long long done = 0; done < size;) {
        // The loop advances by the value n has after the call, so a shorter count there continues
        // from where it stopped. A count of zero or less is treated as a failure, as it would
        // otherwise loop forever.
        long long n = size - done;
        if (!file->writeFile(data + done, n) || n <= 0)
            return failRecording(KQE_RESULT_ERROR_ANNULUS_WRITE, __LINE__);
        done += n;
    }
    return true;
}

// Finds the file by the partition's address, not its contents. A copy of a header or footer is
// therefore unknown and gives -1, as does any partition while m_threadData is null.
int WriterBase::fileIndexOf(const PartitionData* partition) const
{
    for (int index = 0; m_threadData && index < kFileCount; ++index) {
        if (&m_threadData->header(index) == partition || &m_threadData->footer(index) == partition)
            return index;
    }
    return -1;
}

// Takes ownership of the request, then captures, writes, releases the previous annulus and
// announces the end of this one, in that order. The body is read straight from the annulus
// buffers, so the record must stay taken throughout.
void WriterBase::annlusWrite(ThreadMsgAnnulusWriteReq* request)
{
    std::shared_ptr<ThreadMsgAnnulusWriteReq> owned(request);
    if (const auto hook = captureHook()) {
        AnnulusData* data = request->data();
        for (int index = 0; data && index < kFileCount; ++index) {
            AnnulusData::WriteData& slot = data->slot(index);
            if (!slot.isAvailableData())
                continue;
            // A slot with a header restarts the offset just behind the header's space. With a
            // headerSize of 4096 and 10000 bytes of data, this body is reported at 4096 and the
            // next one at 14096.
            if (slot.header)
                m_captureOffset[index] = slot.headerSize;
            capture(*hook, CapturedWrite::BODY, index, m_captureOffset[index], slot.buffer.begin(), slot.dataSize);
            if (slot.dataSize > 0)
                m_captureOffset[index] += slot.dataSize;
        }
    }
    // Ownership moves to the controller here. The plain request pointer must not be used once the
    // controller may have been released.
    auto controller = std::make_shared<AnnulusWriteController>(this, std::move(owned));
    if (isRecordingOnVolume())
        controller->writeProc();
    beforeDataCheck();
    pictureManager().notifyAnnlusEnd(m_annulusCounter);
    ++m_annulusCounter;
    // Kept until the next message or the exit, which delays the return of this annulus to the pool
    // until then.
    m_pendingController = std::move(controller);
}

// Releases the last annulus before doing its own work, unlike annlusWrite, which writes first. The
// headers are captured at offset 0, in front of the bodies.
void WriterBase::headerWrite(ThreadMsgHeaderWriteReq* request)
{
    std::shared_ptr<ThreadMsgHeaderWriteReq> owned(request);
    beforeDataCheck();
    if (const auto hook = captureHook()) {
        for (HeaderData* header : request->headers()) {
            if (header)
                capture(*hook, CapturedWrite::HEADER, fileIndexOf(header), 0, header->address, header->size);
        }
    }
    m_pendingController = std::make_shared<HeaderWriteController>(this, std::move(owned));
    if (isRecordingOnVolume())
        m_pendingController->writeProc();
}

void WriterBase::footerWrite(ThreadMsgFooterWriteReq* request)
{
    std::shared_ptr<ThreadMsgFooterWriteReq> owned(request);
    beforeDataCheck();
    if (const auto hook = captureHook()) {
        for (FooterData* footer : request->footers()) {
            // The index is checked here because it also selects the capture offset; -1 would read
            // outside the array. That offset is the end of the bodies captured so far, which is
            // where the footer belongs.
            const int index = footer ? fileIndexOf(footer) : -1;
            if (index >= 0)
                capture(*hook, CapturedWrite::FOOTER, index, m_captureOffset[index], footer->address, footer->size);
        }
    }
    m_pendingController = std::make_shared<FooterWriteController>(this, std::move(owned));
    if (isRecordingOnVolume())
        m_pendingController->writeProc();
}

// --- WriterThread ---

WriterThread::WriterThread() = default;

WriterThread::~WriterThread()
{
    // The body waits for messages without limit: it ends only on an exit request.
    if (IsRunning())
        postExitReq();
    // The thread has to be finished before the queue is emptied and the controller dropped, as
    // both are otherwise in use by its loop.
    End(INFINITE);
    void* left = nullptr;
    // Deletes messages that were queued behind the exit request or never picked up. The zero
    // timeout ends the loop as soon as the queue is empty.
    while (waitMessage(left, 0))
        delete static_cast<ThreadMsgBase*>(left);
    // Needed for a thread that left its loop without handling an exit request; after a normal exit
    // it finds nothing to release.
    exitProc();
}

// An empty text1 means no recording onto a volume: the manager is then created without one and the
// call succeeds. Otherwise openRecordingVolume replaces that manager with one bound to the opened
// volume.
KQE_RESULT WriterThread::initialize(const initializeParameter& parameter)
{
    createUsbManager(USBManager::MODE_CLIP);
    if (parameter.text1.empty())
        return 0;
    std::string folder, id, root, lastClipId;
    try {
        folder = xercesc_x::w2c(parameter.text1.c_str());
        id = xercesc_x::w2c(parameter.text2.c_str());
        root = xercesc_x::w2c(parameter.root.c_str());
        lastClipId = xercesc_x::w2c(parameter.lastClipId.c_str());
    } catch (...) {
        // Text that cannot be converted is reported as a bad parameter, before any volume is
        // opened.
        return KQE_RESULT_ERROR_PARAMETER;
    }
    return openRecordingVolume(folder, id, root, lastClipId, parameter.usbParam);
}

namespace {

// Takes ownership in either case: a message the queue refuses is deleted here, and an accepted one
// belongs to the thread. Callers must not touch it after the call, since the thread may already
// have deleted it.
bool post(Util::ThreadManager& thread, ThreadMsgBase* message)
{
    if (thread.postThreadMessage(message))
        return true;
    delete message;
    return false;
}

} // namespace

bool WriterThread::postExitReq()
{
    KQE_LOG_DEBUG(L"WriterThread::postExitReq()\n");
    return post(*this, new ThreadMsgExitReq());
}

bool WriterThread::postAnnulusWriteReq(AnnulusData* data)
{
    KQE_LOG_DEBUG(L"postAnnulusWriteReq\n");
    return post(*this, new ThreadMsgAnnulusWriteReq(data));
}

// The pointers must be those of the partitions in m_threadData, because the thread identifies the
// file by address.
bool WriterThread::postHeaderWriteReq(const std::vector<HeaderData*>& headers)
{
    KQE_LOG_DEBUG(L"pData.size() = %d\n", static_cast<int>(headers.size()));
    return post(*this, new ThreadMsgHeaderWriteReq(headers));
}

// To be posted after the last annulus request, since footers are appended at whatever end the
// files have when the thread handles them.
bool WriterThread::postFooterWriteReq(const std::vector<FooterData*>& footers)
{
    KQE_LOG_DEBUG(L"pData.size() = %d\n", static_cast<int>(footers.size()));
    return post(*this, new ThreadMsgFooterWriteReq(footers));
}

// Handles one message at a time, so the file sizes, offsets and pending controller are changed by
// this thread alone while it runs. The write handlers take over their message; the exit and
// default branches delete it themselves.
int WriterThread::OnThreadRun(void*)
{
    for (;;) {
        OSKOLogger::handOverHeldLines(); // between two messages nothing is held
        void* raw = nullptr;
        if (!waitMessage(raw, INFINITE))
            return 0;
        auto* message = static_cast<ThreadMsgBase*>(raw);
        if (!message)
            continue;
        switch (message->kind()) {
        case ThreadMsgBase::EXIT_REQ:
            delete message;
            KQE_LOG_DEBUG(L"WriterThread EXIT_REQ receive ...\n");
            // Gives the last annulus back before the flush, so its buffers are not held while the
            // files are being written out.
            exitProc();
            if (isRecordingOnVolume())
                flushRecordingFiles();
            KQE_LOG_DEBUG(L"WriterThread exit\n");
            return 0;
        case ThreadMsgBase::ANNULUS_WRITE_REQ:
            annlusWrite(static_cast<ThreadMsgAnnulusWriteReq*>(message));
            break;
        case ThreadMsgBase::HEADER_WRITE_REQ:
            KQE_LOG_DEBUG(L"WriterThread::HEADER_WRITE_REQ");
            headerWrite(static_cast<ThreadMsgHeaderWriteReq*>(message));
            KQE_LOG_DEBUG(L"WriterThread::HEADER_WRITE_REQ exit");
            break;
        case ThreadMsgBase::FOOTER_WRITE_REQ:
            KQE_LOG_DEBUG(L"WriterThread::FOOTER_WRITE_REQ");
            footerWrite(static_cast<ThreadMsgFooterWriteReq*>(message));
            KQE_LOG_DEBUG(L"WriterThread::FOOTER_WRITE_REQ exit");
            break;
        default:
            delete message;
            break;
        }
    }
}

} // namespace AnnulusFileIO
