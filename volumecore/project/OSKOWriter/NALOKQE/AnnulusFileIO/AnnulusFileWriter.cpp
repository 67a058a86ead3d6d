// The annulus file writers: header, body and footer memory lent to the stream writers, the three
// body buffers in rotation and the hand-over of complete annuli to the write manager.
#include <AnnulusFileIO/AnnulusFileWriter.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace AnnulusFileIO {

namespace {

// The layer's trace hook: no output.
inline void AF_TRACE(const char*, ...) {}

// The three body buffers form a ring: 0, 1, 2 and back to 0.
int nextIndex(int index)
{
    return index == 2 ? 0 : index + 1;
}

} // namespace

AnnulusFileWriterImpl::AnnulusFileWriterImpl(long long bodyCapacity)
    : m_manager(nullptr)
    , m_header(BinaryBuffer::Owning)
    , m_headerMapped(false)
    , m_headerDelivered(false)
    , m_footer(BinaryBuffer::Owning)
    , m_footerMapped(false)
    , m_footerUnmapped(false)
    , m_footerDelivered(false)
    , m_lastAnnulusSize(0)
    , m_essenceNumber(0)
    , m_lastError(0)
    , m_fileIndex(0)
    , m_audioChannel(0)
    , m_bufferStart{0, 0, 0}
    , m_completed{false, false, false}
{
    for (Buffer& buffer : m_body.buffers)
        buffer.setSize(bodyCapacity);
    // Runs without m_lock, as no other thread can know the object yet.
    resetLocked();
}

AnnulusFileWriterImpl::~AnnulusFileWriterImpl() = default;

// Keeps the code for getLastWriteError, passes it to the manager if there is one and returns it,
// so that callers can record and return in one statement. It runs with m_lock held, so the
// manager's setLastError must not call back into a locking method of this writer.
KQE_RESULT AnnulusFileWriterImpl::recordError(KQE_RESULT code, int line)
{
    m_lastError = code;
    if (m_manager)
        m_manager->setLastError(code, __FILE__, line);
    return code;
}

// Puts the writer back to the state before the first byte of a file. The caller holds m_lock,
// except in the constructor. The last error and the last annulus size are not touched and outlive
// createFile.
void AnnulusFileWriterImpl::resetLocked()
{
    m_body.firstAnnulus = true;
    // True means that no body mapping is outstanding, which lets the first mapViewOfBody through.
    m_body.bodyUnmapped = true;
    m_body.writeIndex = 0;
    m_body.divideIndex = 0;
    m_body.lastDivisionOffset = 0;
    m_body.nextAnnulusNumber = 1;
    for (Buffer& buffer : m_body.buffers)
        buffer.reset();
    for (long long& start : m_bufferStart)
        start = 0;
    for (bool& completed : m_completed)
        completed = false;
    m_headerMapped = false;
    m_headerDelivered = false;
    m_footerMapped = false;
    m_footerUnmapped = false;
    m_footerDelivered = false;
}

KQE_RESULT AnnulusFileWriterImpl::createFile()
{
    std::lock_guard<std::mutex> guard(m_lock);
    AF_TRACE("createFile");
    resetLocked();
    return 0;
}

// Only reports whether everything has been handed over; it changes no state, so it can be asked
// again after more annuli were collected. The warning is not recorded as the last error.
KQE_RESULT AnnulusFileWriterImpl::closeFile()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // collectAnnulusInfo resets a buffer, so bytes still counted here belong to an annulus not yet
    // collected or to body data whose end was never declared.
    for (Buffer& buffer : m_body.buffers) {
        if (buffer.totalCompleteWriteSize() > 0)
            return KQE_RESULT_WARNING_FILE_INCOMPLETE;
    }
    if (!m_headerDelivered || (hasFooter() && !m_footerDelivered))
        return KQE_RESULT_WARNING_FILE_INCOMPLETE;
    return 0;
}

KQE_RESULT AnnulusFileWriterImpl::mapViewOfHeader(long long size, MappingDescriptor& d)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The flag is not cleared by unmapping, only by resetLocked, so the header can be mapped once
    // per file.
    if (m_headerMapped)
        return recordError(KQE_RESULT_ERROR_ALREADY_MAPED, __LINE__);
    if (size < 0)
        return recordError(KQE_RESULT_ERROR_PARAMETER, __LINE__);
    m_header.setSize(size);
    d.address = m_header.begin();
    d.size = size;
    m_headerMapped = true;
    return 0;
}

KQE_RESULT AnnulusFileWriterImpl::unmapViewOfHeader(const MappingDescriptor&)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_headerMapped)
        return recordError(KQE_RESULT_ERROR_NOT_MAPED, __LINE__);
    // Set before the manager is called, because callManager releases the lock and a closeFile in
    // that time must already see the header as delivered.
    m_headerDelivered = true;
    HeaderData header;
    header.address = m_header.begin();
    header.size = m_header.size();
    // Copied while the lock is held, since the lambda runs without it.
    const std::size_t index = static_cast<std::size_t>(m_fileIndex);
    return callManager(lock, [&](WriteManagerBase& manager) { return manager.notifyHeaderComplete(header, index); });
}

// Lends the next free part of the current write buffer. Only one body mapping may be open at a
// time, and it must be ended by unmapViewOfBody or cancelLastMappingOfBody.
KQE_RESULT AnnulusFileWriterImpl::mapViewOfBody(long long size, MappingDescriptor& d)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_body.bodyUnmapped)
        return recordError(KQE_RESULT_ERROR_NOT_UNMAPED, __LINE__);
    Buffer& buffer = m_body.buffers[m_body.writeIndex];
    // The write buffer is already complete when the ring has come round to an annulus still
    // waiting to be collected, or when bytes past its end found no free next buffer. Nothing can
    // be lent until a buffer is collected.
    if (buffer.isAnnulusComplete())
        return recordError(KQE_RESULT_ERROR_EMPTY_BODYBUFFERSET, __LINE__);
    if (!buffer.setWriteSize(size))
        return recordError(KQE_RESULT_ERROR_EMPTY_BODYBUFFER, __LINE__);
    Buffer::Area area{};
    buffer.getCurrentWriteArea(area);
    d.address = area.address;
    d.size = area.length;
    m_body.bodyUnmapped = false;
    return 0;
}

// Closes the write buffer if its annulus is full. The flag tells the caller whether that happened
// in this call, and so whether the manager has to be told.
KQE_RESULT AnnulusFileWriterImpl::completeWriteBufferLocked(bool& completed)
{
    completed = false;
    Buffer& buffer = m_body.buffers[m_body.writeIndex];
    // A buffer completed before and not yet collected is not completed again.
    if (!buffer.isAnnulusComplete() || m_completed[m_body.writeIndex])
        return 0;
    const KQE_RESULT result = processAnnulusComplete(&buffer);
    if (result != 0)
        return recordError(result, __LINE__);
    completed = true;
    return 0;
}

KQE_RESULT AnnulusFileWriterImpl::completeAndNotify(std::unique_lock<std::mutex>& lock)
{
    // A buffer whose end was declared ahead (a zero-length annulus) completes at once as well.
    for (int round = 0; round < 3; ++round) {
        bool completed = false;
        const KQE_RESULT result = completeWriteBufferLocked(completed);
        if (result != 0 || !completed)
            return result;
        const KQE_RESULT notified =
            callManager(lock, [this](WriteManagerBase& manager) { return manager.notifyAnnulusComplete(this); });
        if (notified != 0)
            return notified;
    }
    return 0;
}

// Calls the manager with m_lock released, so that it can call back into this writer, for instance
// to collect the annulus just reported. Buffers and indexes may have changed when the lock is held
// again, so callers must not rely on values read before. Without a manager the call counts as
// successful.
KQE_RESULT AnnulusFileWriterImpl::callManager(std::unique_lock<std::mutex>& lock,
                                              const std::function<KQE_RESULT(WriteManagerBase&)>& call)
{
    WriteManagerBase* manager = m_manager;
    lock.unlock();
    const KQE_RESULT result = manager ? call(*manager) : 0;
    lock.lock();
    return result != 0 ? recordError(result, __LINE__) : 0;
}

KQE_RESULT AnnulusFileWriterImpl::unmapViewOfBody(const MappingDescriptor&)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_body.bodyUnmapped)
        return recordError(KQE_RESULT_ERROR_NOT_MAPED, __LINE__);
    // Counts the mapped size as written; only then can the annulus end be reached, so the
    // completion check has to follow.
    m_body.buffers[m_body.writeIndex].completeWriteSize();
    m_body.bodyUnmapped = true;
    return completeAndNotify(lock);
}

// Gives the mapped part back unwritten. The amount written does not grow, so no annulus can become
// complete and no check is made.
KQE_RESULT AnnulusFileWriterImpl::cancelLastMappingOfBody(const MappingDescriptor&)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_body.bodyUnmapped)
        return recordError(KQE_RESULT_ERROR_NOT_MAPED, __LINE__);
    m_body.buffers[m_body.writeIndex].cancelWriteSize();
    m_body.bodyUnmapped = true;
    return 0;
}

// Declares where the current annulus ends, as an offset from the start of the body. Ends at 1000
// and then 2500 give annulus 1 the length 1000 and annulus 2, starting at 1000, the length 1500.
// Offsets may repeat, which makes an empty annulus, but may not go back.
KQE_RESULT AnnulusFileWriterImpl::divideAllocationOfBody(long long bodyOffset, int& annulusNumber)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (bodyOffset < m_body.lastDivisionOffset)
        return recordError(KQE_RESULT_ERROR_PARAMETER, __LINE__);
    const int divided = m_body.divideIndex;
    Buffer& buffer = m_body.buffers[divided];
    // Ends can be declared ahead of the writing, one per buffer. A buffer that still has its end
    // means that all three are taken until one is collected.
    if (buffer.isSetAnnulusPointer())
        return recordError(KQE_RESULT_ERROR_EMPTY_BODYBUFFERSET, __LINE__);
    if (!buffer.setAnnulusPointer(bodyOffset - m_body.lastDivisionOffset))
        return recordError(KQE_RESULT_ERROR_PARAMETER, __LINE__);
    // Every buffer begins with the first byte of its annulus.
    m_bufferStart[divided] = m_body.lastDivisionOffset;
    // Moved on only after the buffer has accepted the end, so a refused call leaves the division
    // state as it was and uses up no annulus number.
    m_body.lastDivisionOffset = bodyOffset;
    annulusNumber = m_body.nextAnnulusNumber++;
    m_body.divideIndex = nextIndex(divided);
    // An end declared for a later buffer is looked at when writing gets there. For the buffer
    // being written, the bytes may already reach the new end, so it is checked at once.
    if (divided != m_body.writeIndex)
        return 0;
    return completeAndNotify(lock);
}

// Closes the write buffer and moves writing to the next. Bytes written past the annulus end are
// carried to the front of the next buffer: with an end at 1000 and 1200 bytes written, 200 move
// over and the next buffer starts 1000 further into the body. The indexes and m_completed change
// only after the carrying succeeded.
KQE_RESULT AnnulusFileWriterImpl::processAnnulusComplete(Buffer* buffer)
{
    if (buffer->isExistAfterAnnulusArea()) {
        const int next = nextIndex(m_body.writeIndex);
        Buffer& nextBuffer = m_body.buffers[next];
        // An annulus still waiting to be collected, even an empty one, keeps its buffer.
        if (nextBuffer.isUsed() || m_completed[next])
            return KQE_RESULT_ERROR_EMPTY_BODYBUFFERSET;
        Buffer::Area after{};
        buffer->getAfterAnnulusArea(after);
        if (!nextBuffer.setFirstAnnulusArea(after))
            return KQE_RESULT_ERROR_EMPTY_BODYBUFFER;
    }
    const int current = m_body.writeIndex;
    Buffer::Area annulus{};
    buffer->getAnnulusArea(annulus);
    // Keeps the annulus from being reported twice; collecting it clears the mark.
    m_completed[current] = true;
    m_body.writeIndex = nextIndex(current);
    m_bufferStart[m_body.writeIndex] = m_bufferStart[current] + annulus.length;
    return 0;
}

KQE_RESULT AnnulusFileWriterImpl::mapViewOfFooter(long long size, MappingDescriptor& d)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!hasFooter())
        return recordError(KQE_RESULT_ERROR_UNSUPPORT_COMMAND, __LINE__);
    if (m_footerMapped)
        return recordError(KQE_RESULT_ERROR_ALREADY_MAPED, __LINE__);
    if (size < 0)
        return recordError(KQE_RESULT_ERROR_PARAMETER, __LINE__);
    // Body data still held gives a warning, but the footer is mapped all the same, so the caller
    // has to unmap it after this result too.
    KQE_RESULT result = 0;
    for (Buffer& buffer : m_body.buffers) {
        if (buffer.totalCompleteWriteSize() > 0)
            result = KQE_RESULT_WARNING_BUFFER_NOTEMPTY;
    }
    m_footer.setSize(size);
    d.address = m_footer.begin();
    d.size = size;
    m_footerMapped = true;
    return result;
}

KQE_RESULT AnnulusFileWriterImpl::unmapViewOfFooter(const MappingDescriptor&)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (!hasFooter())
        return recordError(KQE_RESULT_ERROR_UNSUPPORT_COMMAND, __LINE__);
    if (!m_footerMapped)
        return recordError(KQE_RESULT_ERROR_NOT_MAPED, __LINE__);
    m_footerUnmapped = true;
    // As with the header, set before the lock is released for the call to the manager.
    m_footerDelivered = true;
    FooterData footer;
    footer.address = m_footer.begin();
    footer.size = m_footer.size();
    const std::size_t index = static_cast<std::size_t>(m_fileIndex);
    return callManager(lock, [&](WriteManagerBase& manager) { return manager.notifyFooterComplete(footer, index); });
}

KQE_RESULT AnnulusFileWriterImpl::getLastWriteError(IOErrorInfo& info)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Asked anew each time, because the audio writer derives its number from the channel. The
    // error itself is not cleared by reading it.
    m_essenceNumber = static_cast<std::uint8_t>(getEssenceNumber());
    info.writerType = m_essenceNumber;
    info.errorCode = m_lastError;
    return 0;
}

int AnnulusFileWriterImpl::getFileType()
{
    // The value for a writer of no particular kind; the derived writers return 0 to 3.
    return 4;
}

// Overwrites body bytes that were written earlier and are still in the buffers. It is all or
// nothing: if any byte of the range has been collected already or was not yet written, nothing
// changes and the parameter error is returned, without being recorded.
KQE_RESULT AnnulusFileWriterImpl::rewriteCommittedBody(long long bodyOffset, const void* data, long long size)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (bodyOffset < 0 || size < 0)
        return KQE_RESULT_ERROR_PARAMETER;
    // Find every piece first, so that nothing is written unless all of it is held. The buffers are
    // walked from the oldest; bytes carried past an annulus end count only in the later buffer.
    struct Piece {
        std::uint8_t* at;
        long long length;
    } pieces[3] = {};
    int count = 0;
    long long found = 0;
    // Starts one past the write buffer and ends with it: with write index 1 the order is 2, 0, 1.
    for (int step = 1; step <= 3 && found < size; ++step) {
        const int index = (m_body.writeIndex + step) % 3;
        Buffer& buffer = m_body.buffers[index];
        Buffer::Area whole{};
        buffer.getAnnulusArea(whole);
        long long held = buffer.totalCompleteWriteSize();
        // A closed buffer with an end at 1000 and 1200 bytes counts as 1000, since the other 200
        // were carried on. The write buffer is not cut, because its surplus has not moved yet.
        if (buffer.isSetAnnulusPointer() && index != m_body.writeIndex && held > whole.length)
            held = whole.length;
        const long long start = m_bufferStart[index];
        const long long from = bodyOffset + found;
        if (held <= 0 || from < start || from >= start + held)
            continue;
        // Example: 300 bytes at offset 900, with one buffer holding 0 to 999 and the next starting
        // at 1000. The first piece is min(300, 100) = 100 bytes, the second the remaining 200.
        const long long n = std::min(size - found, start + held - from);
        pieces[count++] = {whole.address + (from - start), n};
        found += n;
    }
    if (found != size)
        return KQE_RESULT_ERROR_PARAMETER;
    const auto* src = static_cast<const std::uint8_t*>(data);
    for (int i = 0; i < count; ++i) {
        std::memcpy(pieces[i].at, src, static_cast<std::size_t>(pieces[i].length));
        src += pieces[i].length;
    }
    return 0;
}

// Moves a finished annulus from its buffer to the manager's slot and frees the buffer for the
// ring. The index must be 0 to 2, as it is not checked.
void AnnulusFileWriterImpl::collectAnnulusInfo(AnnulusData::WriteData* slot, int bufferIndex)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Buffer& buffer = m_body.buffers[bufferIndex];
    Buffer::Area annulus{};
    buffer.getAnnulusArea(annulus);
    // An empty annulus leaves the slot's data alone, and the last size stays that of the last
    // annulus with content.
    if (annulus.length > 0) {
        // The slot takes the buffer's memory and leaves its own for the next annulus.
        if (!slot->take(buffer.storage(), annulus.length))
            slot->copy(annulus.address, annulus.length);
        m_lastAnnulusSize = annulus.length;
    }
    // The first annulus collected after a reset carries the header's size, as it stands at that
    // moment; later ones carry none.
    if (m_body.firstAnnulus) {
        slot->header = true;
        slot->headerSize = m_header.size();
        m_body.firstAnnulus = false;
    } else {
        slot->header = false;
        slot->headerSize = 0;
    }
    slot->fileType = getFileType();
    // Comes after the data was taken or copied. It also removes the declared end, so
    // divideAllocationOfBody and the carrying of surplus bytes can use the buffer again.
    buffer.reset();
    m_completed[bufferIndex] = false;
}

bool AnnulusFileWriterImpl::isAnnulusComplete(int bufferIndex)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_body.buffers[bufferIndex].isAnnulusComplete();
}

bool AnnulusFileWriterImpl::isCleanBuffer(int bufferIndex)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_body.buffers[bufferIndex].isCleanBuffer();
}

long long AnnulusFileWriterImpl::getLastAnnulusSize()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lastAnnulusSize;
}

// Gives the last directory name of a path that ends in a slash: for "/a/C0001/" the search starts
// before the final slash, finds the one at 2 and returns "C0001". Paths of up to four characters,
// or without an earlier slash, give an empty string.
std::string AnnulusFileWriterImpl::getClipName(const std::string& path)
{
    if (path.size() <= 4)
        return std::string();
    const std::size_t last = path.size() - 1;
    const std::size_t slash = path.rfind('/', last - 1);
    if (slash == std::string::npos)
        return std::string();
    return path.substr(slash + 1, last - slash - 1);
}

// The derived writers differ only in body capacity, file name ending, essence number and file
// type; all buffer handling is in the base class.
SubStreamFileWriterImpl::SubStreamFileWriterImpl() : AnnulusFileWriterImpl(kSubStreamBodyCapacity) {}
SubStreamFileWriterImpl::~SubStreamFileWriterImpl() = default;
std::string SubStreamFileWriterImpl::getAdditionalFilename() { return "S01.MXF"; }
int SubStreamFileWriterImpl::getEssenceNumber() { return 0; }
int SubStreamFileWriterImpl::getFileType() { return 3; }

RTMetaFileWriterImpl::RTMetaFileWriterImpl() : AnnulusFileWriterImpl(kRTMetaBodyCapacity) {}
RTMetaFileWriterImpl::~RTMetaFileWriterImpl() = default;
std::string RTMetaFileWriterImpl::getAdditionalFilename() { return "R01.BIM"; }
int RTMetaFileWriterImpl::getEssenceNumber() { return 1; }
int RTMetaFileWriterImpl::getFileType() { return 0; }

AudioFileWriterImpl::AudioFileWriterImpl() : AnnulusFileWriterImpl(kAudioBodyCapacity) {}
AudioFileWriterImpl::~AudioFileWriterImpl() = default;
std::string AudioFileWriterImpl::getAdditionalFilename()
{
    char name[16];
    // At least two digits: channel 1 gives "A01.MXF".
    std::snprintf(name, sizeof name, "A%02d.MXF", getAudioChannel());
    return name;
}
// Channels 1 to 8 give 2 to 9, between the 1 of the real-time metadata and the 10 of the video.
int AudioFileWriterImpl::getEssenceNumber() { return getAudioChannel() + 1; }
int AudioFileWriterImpl::getFileType() { return 2; }

VideoFileWriterImpl::VideoFileWriterImpl() : AnnulusFileWriterImpl(kVideoBodyCapacity) {}
VideoFileWriterImpl::~VideoFileWriterImpl() = default;
std::string VideoFileWriterImpl::getAdditionalFilename() { return "V01.MXF"; }
int VideoFileWriterImpl::getEssenceNumber() { return 10; }
int VideoFileWriterImpl::getFileType() { return 1; }

} // namespace AnnulusFileIO

using namespace AnnulusFileIO;

// The public writers own their implementation and pass every call on unchanged; locking and error
// recording happen there.
AnnulusFileWriter::AnnulusFileWriter(std::unique_ptr<AnnulusFileWriterImpl> impl) : m_impl(std::move(impl)) {}
AnnulusFileWriter::~AnnulusFileWriter() = default;

KQE_RESULT AnnulusFileWriter::createFile() { return m_impl->createFile(); }
KQE_RESULT AnnulusFileWriter::closeFile() { return m_impl->closeFile(); }
KQE_RESULT AnnulusFileWriter::mapViewOfHeader(long long size, MappingDescriptor& d) { return m_impl->mapViewOfHeader(size, d); }
KQE_RESULT AnnulusFileWriter::unmapViewOfHeader(const MappingDescriptor& d) { return m_impl->unmapViewOfHeader(d); }
KQE_RESULT AnnulusFileWriter::mapViewOfBody(long long size, MappingDescriptor& d) { return m_impl->mapViewOfBody(size, d); }
KQE_RESULT AnnulusFileWriter::unmapViewOfBody(const MappingDescriptor& d) { return m_impl->unmapViewOfBody(d); }
KQE_RESULT AnnulusFileWriter::cancelLastMappingOfBody(const MappingDescriptor& d) { return m_impl->cancelLastMappingOfBody(d); }
KQE_RESULT AnnulusFileWriter::divideAllocationOfBody(long long bodyOffset, int& annulusNumber)
{
    return m_impl->divideAllocationOfBody(bodyOffset, annulusNumber);
}
KQE_RESULT AnnulusFileWriter::mapViewOfFooter(long long size, MappingDescriptor& d) { return m_impl->mapViewOfFooter(size, d); }
KQE_RESULT AnnulusFileWriter::unmapViewOfFooter(const MappingDescriptor& d) { return m_impl->unmapViewOfFooter(d); }
KQE_RESULT AnnulusFileWriter::getLastWriteError(IOErrorInfo& info) { return m_impl->getLastWriteError(info); }

SubStreamFileWriter::SubStreamFileWriter() : AnnulusFileWriter(std::make_unique<SubStreamFileWriterImpl>()) {}
SubStreamFileWriter::~SubStreamFileWriter() = default;
RTMetaFileWriter::RTMetaFileWriter() : AnnulusFileWriter(std::make_unique<RTMetaFileWriterImpl>()) {}
RTMetaFileWriter::~RTMetaFileWriter() = default;
AudioFileWriter::AudioFileWriter() : AnnulusFileWriter(std::make_unique<AudioFileWriterImpl>()) {}
AudioFileWriter::~AudioFileWriter() = default;
VideoFileWriter::VideoFileWriter() : AnnulusFileWriter(std::make_unique<VideoFileWriterImpl>()) {}
VideoFileWriter::~VideoFileWriter() = default;
