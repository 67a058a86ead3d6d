// The annulus write manager: file writers of a recording, collection of complete annuli, header
// and footer lists, the writer thread and the last error of the annulus writing.
#include <AnnulusFileIO/AnnulusWriteManager.h>

#include <algorithm>
#include <cstring>
#include <string>

#include <NALOKQE/PictureManager.h>
#include <NALOKQE/WriterUtil.h>

#include "CommonLog.h"

namespace AnnulusFileIO {

namespace {

// Gathers the finished annuli, headers and footers of a recording's file writers and hands them to
// a single writer thread. create starts the thread, and notifications have no effect before it;
// each writer registered enters m_byFileIndex, which decides who must finish before anything is
// posted. An annulus is collected into a record of the thread data once all registered writers
// have completed position m_collectIndex, while headers and footers are posted as whole lists.
// m_notifyLock keeps notifications and the exit request in order, and m_lastErrorLock guards the
// error record. destroyWriter ends the thread, which has to happen before the writers are freed.
void copyText(char* out, std::size_t capacity, const std::string& text)
{
    // One byte is kept for the terminator: a text of 300 characters in a field of 260 is cut to
    // 259. The capacity must be at least 1, since the subtraction is unsigned.
    const std::size_t n = std::min(capacity - 1, text.size());
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Copies a header or footer into its slot; false when the slot is already in the list of completed
// ones (a partition given again only refreshes its slot), else appends it.
template <typename Partition>
bool enterCompleted(Partition* slot, const Partition& given, std::vector<Partition*>& completed)
{
    slot->kind = given.kind;
    slot->address = given.address;
    slot->size = given.size;
    // The list holds slot addresses, so a repeat is found by pointer and its entry already shows
    // the refreshed values.
    if (std::find(completed.begin(), completed.end(), slot) != completed.end())
        return false;
    completed.push_back(slot);
    return true;
}

} // namespace

AnnulusWriteManagerImpl::AnnulusWriteManagerImpl()
    : m_collectIndex(0)
    , m_byFileIndex{}
    , m_created(false)
    , m_threadStarted(false)
    , m_threadData(std::make_unique<ThreadData>())
    , m_writerCount(0)
    , m_audioChannels(0)
{
    // The thread gets raw pointers to this object and its thread data. Both stay owned here and
    // must outlive the thread.
    m_writerThread.setWriteManagerImpl(this);
    m_writerThread.setThreadData(m_threadData.get());
}

AnnulusWriteManagerImpl::~AnnulusWriteManagerImpl()
{
    // The thread has to end first: its requests hold data gathered from the writers that are freed
    // below.
    destroyWriter();
    // The last annulus record goes back to the pool before the pool goes.
    m_writerThread.exitProc();
    m_subStreamWriter.reset();
    m_writers[0].reset();
    m_writers[9].reset();
    for (int channel = 1; channel <= 8; ++channel)
        m_writers[channel].reset();
}

std::wstring AnnulusWriteManagerImpl::getContentsFolderPath() const
{
    return m_contentsFolderPath;
}

std::wstring AnnulusWriteManagerImpl::getContentsID() const
{
    return m_contentsId;
}

int AnnulusWriteManagerImpl::getNumAudioChannel() const
{
    return m_audioChannels;
}

// Succeeds once per object. m_created is set only at the very end, so a call may be repeated after
// a failed initialize, but it stays set after destroyWriter and a stopped manager can't be started
// again. Without a folder path only usbParam is filled in for the thread.
KQE_RESULT AnnulusWriteManagerImpl::create(const AnnulusWriteParameter& parameter)
{
    if (m_created) {
        setLastError(KQE_RESULT_ERROR_ALREADY_CREATE, __FILE__, __LINE__);
        return KQE_RESULT_ERROR_ALREADY_CREATE;
    }
    WriterThread::initializeParameter init;
    init.usbParam = parameter.usbParam;
    if (parameter.folderPath && *parameter.folderPath) {
        m_contentsFolderPath = parameter.folderPath;
        m_contentsId = parameter.targetId ? parameter.targetId : L"";
        init.text1 = m_contentsFolderPath;
        init.text2 = m_contentsId;
        init.root = parameter.basePath ? parameter.basePath : L"";
        init.lastClipId = parameter.lastClipId ? parameter.lastClipId : L"";
    }
    const KQE_RESULT result = m_writerThread.initialize(init);
    if (result != 0)
        return result;
    m_writerThread.setQueueMax(2);
    m_writerThread.beginThread(nullptr, 0, nullptr, 0);
    // From here on destroyWriter waits for the thread, so the flag is set only after the thread
    // has been started.
    m_threadStarted = true;
    m_created = true;
    return 0;
}

// Takes ownership of the writer and enters its impl under fileIndex, which is also its slot number
// in each annulus record. m_writerCount decides when the header and footer lists are full, so
// callers first check that the slot is empty; a writer registered twice would be waited for twice.
AnnulusFileWriter* AnnulusWriteManagerImpl::registerWriter(std::unique_ptr<AnnulusFileWriter>& slot,
                                                           AnnulusFileWriter* writer, int fileIndex)
{
    slot.reset(writer);
    ++m_writerCount;
    writer->setManager(this);
    m_byFileIndex[fileIndex] = writer->getImpl();
    writer->getImpl()->setFileIndex(fileIndex);
    return writer;
}

AnnulusFileWriter* AnnulusWriteManagerImpl::createSubStreamFileWriter()
{
    if (m_subStreamWriter)
        return m_subStreamWriter.get();
    return registerWriter(m_subStreamWriter, new SubStreamFileWriter(), kFileIndexSubStream);
}

AnnulusFileWriter* AnnulusWriteManagerImpl::createRTMetaFileWriter()
{
    if (m_writers[0])
        return m_writers[0].get();
    return registerWriter(m_writers[0], new RTMetaFileWriter(), kFileIndexRTMeta);
}

// Channel n is kept in m_writers[n] but has file index n + 1, so channel 3 is file 4 and the eight
// channels fill indices 2 to 9. Asking for the same channel again returns the existing writer.
AnnulusFileWriter* AnnulusWriteManagerImpl::createAudioFileWriter(int channel)
{
    // Eight channel files at most.
    if (channel < 1 || channel > 8)
        return nullptr;
    AnnulusFileWriter* writer = m_writers[channel].get();
    if (!writer) {
        writer = registerWriter(m_writers[channel], new AudioFileWriter(), channel + 1);
        writer->getImpl()->setAudioChannel(channel);
    }
    // Holds the highest channel asked for, not a count: asking only for channel 6 gives 6.
    m_audioChannels = std::max(m_audioChannels, channel);
    return writer;
}

AnnulusFileWriter* AnnulusWriteManagerImpl::createVideoFileWriter()
{
    if (m_writers[9])
        return m_writers[9].get();
    return registerWriter(m_writers[9], new VideoFileWriter(), kFileIndexVideo);
}

// The writer passed in is not looked at; all registered writers are asked instead. With one video
// and two audio writers, the first two to finish a position get 0 with nothing posted, and the
// third call posts the annulus. One call posts at most one annulus.
KQE_RESULT AnnulusWriteManagerImpl::notifyAnnulusComplete(AnnulusFileWriterImpl*)
{
    // Not created, or the writer thread already stopped: nothing would take the request.
    if (!m_created || !m_threadStarted)
        return KQE_RESULT_ERROR_ANNULUS_WRITE;
    std::lock_guard<std::mutex> guard(m_notifyLock);
    for (AnnulusFileWriterImpl* writer : m_byFileIndex) {
        if (writer && !writer->isAnnulusComplete(m_collectIndex))
            return 0;
    }
    // The wait is made with m_notifyLock held, so other notifications and the exit request of
    // destroyWriter are held up until it returns.
    m_writerThread.waitPostEnable();
    AnnulusData* record = m_threadData->getUnusedAnnulusData();
    if (!record) {
        // Cannot happen while the writer thread takes requests: at most four records are in use.
        setLastError(KQE_RESULT_ERROR_ANNULUS_WRITE, __FILE__, __LINE__);
        return KQE_RESULT_ERROR_ANNULUS_WRITE;
    }
    // Marked before it is filled, so that getUnusedAnnulusData passes over this record until
    // resetUsed releases it.
    record->setUsed();
    for (int index = 0; index < kFileCount; ++index) {
        AnnulusData::WriteData& slot = record->slot(index);
        AnnulusFileWriterImpl* writer = m_byFileIndex[index];
        if (writer) {
            writer->collectAnnulusInfo(&slot, m_collectIndex);
            slot.setAvailableData(true);
        } else {
            slot.setAvailableData(false);
        }
    }
    m_writerThread.postAnnulusWriteReq(record);
    // Positions run 0, 1, 2, 0 through the three buffers of each writer. The step comes after the
    // post, so the error return above leaves the same annulus to be collected next.
    m_collectIndex = m_collectIndex == 2 ? 0 : m_collectIndex + 1;
    return 0;
}

// Posts the list when it holds as many headers as there are writers, so all writers must be
// registered before the last header arrives. A return of 0 does not mean that something was
// posted: an index out of range or a stopped thread gives 0 too.
KQE_RESULT AnnulusWriteManagerImpl::notifyHeaderComplete(const HeaderData& header, std::size_t fileIndex)
{
    if (!m_created || !m_threadStarted || fileIndex >= static_cast<std::size_t>(kFileCount))
        return 0;
    std::lock_guard<std::mutex> guard(m_notifyLock);
    if (!enterCompleted(&m_threadData->header(static_cast<int>(fileIndex)), header, m_completedHeaders)
        || static_cast<int>(m_completedHeaders.size()) < m_writerCount)
        return 0;
    if (m_writers[1])
        KQE_LOG_INFO(L"Audio:Last body annulus size is 0x%X", static_cast<unsigned>(m_writers[1]->getImpl()->getLastAnnulusSize()));
    if (m_writers[0])
        KQE_LOG_INFO(L"RTMeta:Last body annulus size is 0x%X", static_cast<unsigned>(m_writers[0]->getImpl()->getLastAnnulusSize()));
    m_writerThread.postHeaderWriteReq(m_completedHeaders);
    return 0;
}

KQE_RESULT AnnulusWriteManagerImpl::notifyFooterComplete(const FooterData& footer, std::size_t fileIndex)
{
    if (!m_created || !m_threadStarted || fileIndex >= static_cast<std::size_t>(kFileCount))
        return 0;
    // With video, metadata and two audio writers m_writerCount is 4, and the third footer posts
    // the list.
    std::lock_guard<std::mutex> guard(m_notifyLock);
    // The real-time metadata file has no footer.
    if (!enterCompleted(&m_threadData->footer(static_cast<int>(fileIndex)), footer, m_completedFooters)
        || static_cast<int>(m_completedFooters.size()) < m_writerCount - 1)
        return 0;
    m_writerThread.postFooterWriteReq(m_completedFooters);
    return 0;
}

// Keeps the latest error only. The picture manager is told before m_lastErrorLock is taken, so
// that call runs without the lock. The source path is cut to its last part: "a/b/File.cpp" is
// stored as "File.cpp".
void AnnulusWriteManagerImpl::setLastError(unsigned code, const char* sourceFile, int line)
{
    pictureManager().notifyAnnlusError();
    std::string base = sourceFile ? sourceFile : "";
    const std::size_t slash = base.rfind('/');
    if (slash != std::string::npos)
        base.erase(0, slash + 1);
    std::lock_guard<std::mutex> guard(m_lastErrorLock);
    // Fetched at the first error and reused for later ones.
    static const std::string version = Util::getFileVersionString();
    m_lastError.code = code;
    copyText(m_lastError.version, sizeof m_lastError.version, version);
    copyText(m_lastError.sourceFile, sizeof m_lastError.sourceFile, base);
    m_lastError.line = line;
}

KQE_RESULT AnnulusWriteManagerImpl::getLastError(LastErrorInfo& info)
{
    std::lock_guard<std::mutex> guard(m_lastErrorLock);
    info = m_lastError;
    return 0;
}

// Counts the positions that are clean in all registered writers, because an annulus is collected
// from all of them at one position. If a single audio writer still holds data at position 1, the
// result is 2; with no writers it is 3.
int AnnulusWriteManagerImpl::getAvailableBufferNumber()
{
    int available = 0;
    for (int index = 0; index < 3; ++index) {
        bool clean = true;
        for (AnnulusFileWriterImpl* writer : m_byFileIndex) {
            if (writer && !writer->isCleanBuffer(index))
                clean = false;
        }
        if (clean)
            ++available;
    }
    return available;
}

long long AnnulusWriteManagerImpl::getRemainingSize()
{
    if (!m_created || !m_writerThread.getUsbManager())
        return 0;
    return m_writerThread.getUsbManager()->getRemainingSize();
}

// Without a USB manager the value is dropped, not kept for later.
void AnnulusWriteManagerImpl::setDiscMarginBlocks(long long blocks)
{
    if (m_writerThread.getUsbManager())
        m_writerThread.getUsbManager()->setDiscMarginBlocks(blocks);
}

void AnnulusWriteManagerImpl::destroyWriter()
{
    if (!m_threadStarted)
        return;
    {
        // The lock keeps the exit request from falling between the collecting and posting of an
        // annulus. It is released before the wait, so a notification is not blocked until the
        // thread ends.
        std::lock_guard<std::mutex> guard(m_notifyLock);
        m_writerThread.postExitReq();
    }
    m_writerThread.waitForEndThread(INFINITE);
    m_threadStarted = false;
}

} // namespace AnnulusFileIO

AnnulusWriteManager::AnnulusWriteManager() : m_impl(std::make_unique<AnnulusFileIO::AnnulusWriteManagerImpl>()) {}

AnnulusWriteManager::~AnnulusWriteManager() = default;
