// ClipWriterImpl: the caller's checks of the stream, the ring, the worker and the hand-back of the
// worker's failures.
#include <ClipWriterImpl/ClipWriterImpl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <istream>

#include <ClipWriterImpl/DataBuffer.h>
#include <ClipWriterImpl/DataSplitter.h>
#include <HdrFtrMod/HdrFtrGlue.h>
#include <NALOKQE/RecordingContext.h>
#include <NALOKQE/VolumeWriterLock.h>
#include <NALOKQEAPI/NALODriver2.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOWriter/MxfUtil.h>
#include <OSKOWriter/OSKOErrorIds.h>
#include <OSKOWriter/VNTErrorCache.h>
#include <OSKOWriter/VolumeManagerWrapper.h>
#include <nalo/NALOReaderImpl.h>

// Two steps are needed: the argument of ## is not macro-expanded, so a single macro would make
// L__FILE__ instead of the wide file name.
#define CW_WIDEN2(x) L##x
#define CW_WIDEN(x) CW_WIDEN2(x)
#define CW_FILE CW_WIDEN(__FILE__)
// A macro and not a function, so that the function name and line logged are those of the place
// that logs.
#define CW_LOG(level, ...) OSKOLogger::WriteLog(1, (level), 0, CW_FILE, __FUNCTION__, __LINE__, __VA_ARGS__)
#define CW_DEBUG(...) CW_LOG(OSKOLogger::LOG_LEVEL_DEBUG, __VA_ARGS__)
#define CW_INFO(...) CW_LOG(OSKOLogger::LOG_LEVEL_INFO, __VA_ARGS__)
#define CW_ERROR(...) CW_LOG(OSKOLogger::LOG_LEVEL_ERROR, __VA_ARGS__)
// An OSKOWriterException raised here, without a repair.
#define CW_EXCEPTION(text, code) \
    OSKOWriterException((text), (code), CW_FILE, __PRETTY_FUNCTION__, __LINE__, OSKOWriterException::OSKO_NOREPAIR)

namespace {

constexpr unsigned kReadException = 0x91000006;
constexpr unsigned kFileSize = 0x91000008;
constexpr unsigned kUnknownException = 0x91000009;
constexpr unsigned kBerLength = 0x9100000A;
constexpr unsigned kHeaderPack = 0x9100000D;
constexpr unsigned kKagSize = 0x9100000F;
constexpr unsigned kPHIKey = 0x91000010;
constexpr unsigned kWriteTimeout = 0x91000013;

// Bytes of a body partition pack needed before its KAG size, at bytes 4 to 7 of the value, can be
// read.
constexpr std::size_t kPackHeadSize = 8;
// Counted from the first byte of the footer key, so it covers key, length and the start of the
// value.
constexpr std::size_t kFooterHeadSize = 512;
constexpr std::size_t kPHIDetectSize = 17;

// Reads four bytes, highest first: 00 00 02 00 gives 512. Each byte is widened before its shift,
// so a first byte of 0x80 or more does not run into the sign bit of an int.
std::uint32_t be32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::string hexResult(unsigned result)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", result);
    return text;
}

// The place is passed in, so the exception names the function that noticed the failure and not
// this helper.
void throwSplitterResult(unsigned result, const wchar_t* file, const char* function, int line)
{
    throw OSKOWriterException("DataSplitter::close() error result=" + hexResult(result), result, file, function,
                              line, OSKOWriterException::OSKO_NOREPAIR);
}

// Runs f; any exception other than OSKOWriterException leaves as one: a std::exception with its
// text and 0x91000006, anything else as "unknown exception" with 0x91000009.
template <typename F>
void asWriterException(F f)
{
    try {
        f();
    } catch (const OSKOWriterException&) {
        // Caught ahead of the general handlers so that a writer exception keeps its own code,
        // place and repair status.
        throw;
    } catch (const std::exception& e) {
        CW_INFO(L"std::exception: what()=%hs\n", e.what());
        throw CW_EXCEPTION(e.what(), kReadException);
    } catch (...) {
        CW_INFO(L"unknown exception\n");
        throw CW_EXCEPTION("unknown exception", kUnknownException);
    }
}

} // namespace

// The worker reader's stream over the ring: the ring lends its bytes, no buffer between.
class ClipWriterImpl::my_source : public std::istream {
public:
    // The base is built before m_streambuf exists, so it starts with no buffer and in a bad state;
    // rdbuf() then installs the buffer and clears that state. Without it every read would fail.
    explicit my_source(std::shared_ptr<DataBuffer> buffer)
        : std::istream(nullptr)
        , m_buffer(std::move(buffer))
        , m_streambuf(*m_buffer)
    {
        rdbuf(&m_streambuf);
    }

private:
    // Must stay declared before m_streambuf, which is built from *m_buffer and destroyed first.
    // The shared pointer keeps the ring alive as long as the stream.
    std::shared_ptr<DataBuffer> m_buffer;
    DataBuffer::Streambuf m_streambuf;
};

// Starts no thread and makes no ring; create() does both. The two parsers begin by expecting a
// key: the partition scan wants 16 bytes, the PHI detection kPHIDetectSize.
ClipWriterImpl::ClipWriterImpl(unsigned long writeTimeoutMs)
    : m_recording(std::make_unique<RecordingContext>())
    , m_accepted(0)
    , m_param()
    , m_writeTimeoutMs(writeTimeoutMs)
    , m_headerHead()
    , m_headerGathered(0)
    , m_headerState(0)
    , m_waitInit(true, false)
    , m_waitClose(true, false)
    , m_scanState(ScanState::Key)
    , m_scanWanted(16)
    , m_scanGathered(0)
    , m_scanTarget(ScanTarget::ScanBuffer)
    , m_bodyPartition(false)
    , m_packLength(0)
    , m_scanBuffer()
    , m_packHead()
    , m_initResult(0)
    , m_initException(false)
    , m_closeResult(0)
    , m_driverException(false)
    , m_driverExceptionCopy(std::make_unique<NALODriver2Exception>())
    , m_phiStatus(0)
    , m_phiProxy(false)
    , m_phiWanted(kPHIDetectSize)
    , m_phiGathered(0)
    , m_phiCollect(true)
    , m_ringHolder(*this)
{
    initMetaLib();
    m_writerBuffer.init(this);
    m_writerBuffer.setHolder(&m_ringHolder);
}

// Stops a worker that may still be reading. End of input and kill() come before the wait for the
// thread, since the worker could otherwise stay blocked waiting for bytes. m_splitter is released
// only after the thread has ended, because the worker uses it.
ClipWriterImpl::~ClipWriterImpl()
{
    const Util::RecordingScope bound(m_recording.get());
    // There is no ring if create() was not called or was refused the volume lock.
    if (m_buffer)
        m_buffer->setEOF();
    if (m_splitter && m_initResult == 0)
        m_splitter->kill();
    waitForEndThread(INFINITE);
    // The engine ends with the recording's state bound.
    m_splitter.reset();
    // What the worker recorded while it was being stopped (a writer left without Close ends its
    // read short) reaches no exception of this writer any more.
    tamo::vantrel::VNTErrorCache::clear();
    CW_DEBUG(L"ClipWriterImpl::~ClipWriterImpl()\n");
}

// Takes the volume lock, starts the worker and waits for its set-up. On return the clip is open
// and the worker reads the ring; a set-up failure is thrown here, on the caller's thread, after
// the worker has ended. A refused lock throws before a ring or thread exists.
void ClipWriterImpl::create(const std::wstring& volumePath, const std::wstring& clipName, const _Clip_Param& param)
{
    // The worker, and every thread of the recording it starts, runs with the recording's state.
    const Util::RecordingScope bound(m_recording.get());
    // No other writer works on the volume while the clip is chosen, recorded and closed.
    m_writerLock = std::make_unique<VolumeWriterLock>(volumePath, VolumeWriterLock::Holder::Recording);
    if (const KQE_RESULT refused = m_writerLock->result())
        throw CW_EXCEPTION(m_writerLock->reason(), refused);
    m_volumePath = volumePath;
    m_clipName = clipName;
    m_param = param;
    if (m_param.umidMode == 2)
        m_param.tcMode = 1;
    // Must exist before the thread starts, because OnThreadRun() builds its source stream over it.
    m_buffer = std::make_shared<DataBuffer>();
    beginThread(nullptr, 0, nullptr, 0);
    // The worker writes m_splitter, m_initResult and m_initException before it sets this event, so
    // they can be read below without the mutex.
    m_waitInit.lock(INFINITE);
    if (m_initResult != 0) {
        waitForEndThread(INFINITE);
        throw OSKOWriterException("DataSplitter::init() error result=" + hexResult(m_initResult), m_initResult,
                                  CW_FILE, __PRETTY_FUNCTION__, __LINE__, OSKOWriterException::OSKO_NOREPAIR);
    }
    if (m_initException) {
        waitForEndThread(INFINITE);
        throw CW_EXCEPTION(m_initExceptionText, kReadException);
    }
}

// Runs in two phases. The first builds clip, splitter and reader and ends with m_waitInit; the
// second reads the ring to its end, closes the splitter and ends with m_waitClose. Failures in
// either phase are kept in members, and create() or throwWorkerFailure() throws them on the
// caller's thread.
int ClipWriterImpl::OnThreadRun(void*)
{
    std::shared_ptr<NALOClipTarget> clip;
    std::shared_ptr<NALOReaderImpl> reader;
    try {
        CW_DEBUG(L"new OClip(%ls)\n",
                 VolumeManagerWrapper::getNewOBaseMessage(m_volumePath, m_clipName, m_param.namingMode, 0, 2).c_str());
        clip = std::make_shared<NALOClipTarget>(m_volumePath, m_clipName, m_param.namingMode, 0, 2);
        CW_DEBUG(L"OClip.good()=0x%08X\n", clip->good());
        m_splitter = std::make_shared<DataSplitter>(clip, m_param);
        std::shared_ptr<std::istream> stream = std::make_shared<my_source>(m_buffer);
        reader = createNALOReader(stream, NALOValidationMode::Enum(1));
        // One splitter takes all the reader's callbacks, so the single read() call below drives
        // the whole split.
        reader->setMetadataHandler(m_splitter);
        reader->setGCStructureHandler(m_splitter);
        reader->setSDTICPSystemHandler(m_splitter);
        reader->setGCEssenceHandler(m_splitter);
        reader->setStructureHandler(m_splitter);
        reader->setErrorHandler(m_splitter);
        m_initResult = m_splitter->init();
    } catch (unsigned result) {
        CW_INFO(L"WRITER_RESULT exception:0x%08X\n", result);
        m_initResult = result;
    } catch (const std::exception& e) {
        CW_INFO(L"std::exception: what()=%hs\n", e.what());
        m_initException = true;
        m_initExceptionText = e.what();
    } catch (...) {
        CW_INFO(L"unknown exception\n");
        m_initException = true;
        m_initExceptionText = "unknown exception";
    }
    if (m_initResult != 0 || m_initException) {
        // No Write may block on a ring that nobody reads.
        m_buffer->readError();
        m_waitInit.setEvent();
        return 0;
    }
    // create() may return from here on, so m_clipId below is written under the mutex that
    // GetClipId() also takes.
    m_waitInit.setEvent();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        CW_DEBUG(L"OClip_->getTargetId()");
        m_clipId = clip->getTargetId();
        CW_DEBUG(L"ClipId = \"%ls\"\n", m_clipId.c_str());
    }
    OSKOLogger::handOverHeldLines(); // set up, before the recording: nothing is held

    try {
        // The inner try lets a read error after the footer fall through to close(). An error
        // before it is recorded and rethrown to the outer handlers, which skips close().
        try {
            reader->read();
        } catch (...) {
            // After the footer the clip is whole: what follows it does not count.
            if (!m_splitter->isStopped()) {
                tamo::vantrel::VNTErrorCache::setLastError(E_OSKO_NALO_READ);
                throw;
            }
        }
        m_closeResult = m_splitter->close();
    } catch (unsigned result) {
        CW_INFO(L"WRITER_RESULT exception:0x%08X\n", result);
        m_closeResult = result;
    } catch (const NALODriver2Exception& e) {
        OSKOLogger::WriteLog(1, OSKOLogger::LOG_LEVEL_INFO, 0, e.m_file ? e.m_file : CW_FILE,
                             e.m_function ? e.m_function : __FUNCTION__, e.m_line,
                             L"NALODriver2Exception exception: repairStatus=0x%08X m_result=0x%08X\n",
                             static_cast<unsigned>(e.m_repairStatus), static_cast<unsigned>(e.m_result));
        // Kept as a whole object and not just as text, because throwWorkerFailure() needs its
        // result, repair status and place.
        m_driverException = true;
        *m_driverExceptionCopy = e;
    } catch (const std::exception& e) {
        CW_INFO(L"std::exception: what()=%hs\n", e.what());
        m_readExceptionText = e.what();
    } catch (...) {
        // A failure of no known kind is still a failure, never a clean end.
        CW_INFO(L"unknown exception\n");
        m_readExceptionText = "unknown exception";
    }
    // Set after all the failure members are written, so a thread that sees the event may read them
    // without a lock.
    m_waitClose.setEvent();
    // Nobody reads the ring any more: a Write must not wait for space (the read normally ends at
    // the end of input, when nothing more is written anyway).
    m_buffer->readError();
    return 0;
}

// Call it only once m_waitClose is set. The close result comes first, then a driver exception,
// then the text of another exception; it returns quietly if the worker left none of these.
void ClipWriterImpl::throwWorkerFailure(const wchar_t* file, const char* function, int line)
{
    if (m_closeResult != 0)
        throwSplitterResult(m_closeResult, file, function, line);
    if (m_driverException) {
        const NALODriver2Exception& e = *m_driverExceptionCopy;
        // File, function and line are taken from the driver exception only if it has a file.
        // Otherwise the caller's place is used for all three, so that a line number is not paired
        // with the wrong file.
        const bool located = e.m_file != nullptr;
        throw OSKOWriterException(e.what(), e.m_result, located ? e.m_file : file,
                                  located && e.m_function ? e.m_function : function, located ? e.m_line : line,
                                  VolumeManagerWrapper::repairStatusConv(e.m_repairStatus));
    }
    if (!m_readExceptionText.empty())
        throw OSKOWriterException(m_readExceptionText, kReadException, file, function, line,
                                  OSKOWriterException::OSKO_NOREPAIR);
}

void ClipWriterImpl::Write(const void* data, unsigned size, unsigned* written)
{
    // The caller's thread needs the recording's state bound too, as the splitter and the error
    // cache are also used from here.
    const Util::RecordingScope bound(m_recording.get());
    asWriterException([&] { m_writerBuffer.write(data, size, written); });
}

// Sorts the input by m_phiStatus: 0 detects the form, 1 passes plain MXF through, 2 gathers a key,
// 3 the first length byte, 4 the remaining length bytes, 5 hands on a body. The state lives in
// members, so an item may be split over calls: 10 of the 17 detection bytes now and 7 in the next
// call work the same as all at once.
int ClipWriterImpl::WriteImpl(const void* data, std::uint32_t size, std::uint32_t* written, bool more)
{
    // Set to the full size at the start: the call either takes the whole block or throws.
    if (written)
        *written = size;
    const std::uint8_t* p = static_cast<const std::uint8_t*>(data);
    std::size_t left = size;
    while (left > 0) {
        if (m_phiStatus == 1) {
            WriteImplInner(p, static_cast<unsigned>(left), nullptr);
            break;
        }
        if (m_phiStatus == 5) {
            // Stops at the end of the body. With 100 bytes wanted, 60 already handed on and 70
            // left in the block, n is 40, and the other 30 are read as the next key.
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, m_phiWanted - m_phiGathered));
            handPHIBody(p, n);
            p += n;
            left -= n;
            m_phiGathered += n;
            if (m_phiGathered == m_phiWanted) {
                m_phiStatus = 2;
                m_phiWanted = 16;
                m_phiGathered = 0;
                m_phiCollect = true;
            }
            continue;
        }
        // Statuses 0, 2, 3 and 4 gather a few bytes.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, m_phiWanted - m_phiGathered));
        m_phiBytes.insert(m_phiBytes.end(), p, p + n);
        p += n;
        left -= n;
        m_phiGathered += n;
        // The block is used up; what was gathered waits in m_phiBytes for the next call.
        if (m_phiGathered < m_phiWanted)
            break;
        const std::vector<std::uint8_t> bytes = std::move(m_phiBytes);
        // A moved-from vector has unspecified content, so it is emptied before the next item is
        // gathered.
        m_phiBytes.clear();
        m_phiGathered = 0;
        std::uint64_t bodyLength = 0;
        switch (m_phiStatus) {
        case 0:
            // The detection bytes are already taken from the input. For plain MXF they are the
            // start of the file and must go down the normal path before the rest of the block. For
            // PHI they are dropped here, and a 16-byte key comes next.
            if (!OSKOWriter::MxfUtil::isPHIKey(bytes.data())) {
                m_splitter->setIsPHI(false);
                m_phiStatus = 1;
                m_phiCollect = false;
                WriteImplInner(bytes.data(), static_cast<unsigned>(bytes.size()), nullptr);
                continue;
            }
            m_splitter->setIsPHI(true);
            m_phiStatus = 2;
            m_phiWanted = 16;
            continue;
        case 2:
            // The key decides where the coming body goes; m_phiProxy holds that choice until the
            // next key.
            if (OSKOWriter::MxfUtil::isPHIProxyKey(bytes.data())) {
                m_phiProxy = true;
            } else if (OSKOWriter::MxfUtil::isPHIHighResKey(bytes.data())) {
                m_phiProxy = false;
            } else {
                const std::uint8_t* k = bytes.data();
                CW_DEBUG(L"Key=%02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X",
                         k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8], k[9], k[10], k[11], k[12], k[13],
                         k[14], k[15]);
                throw CW_EXCEPTION("Unknown Key for PHI", kPHIKey);
            }
            m_phiStatus = 3;
            m_phiWanted = 1;
            continue;
        case 3:
            // BER length: below 0x80 the byte is the length itself, so 0x05 means 5 bytes. Above
            // 0x80 its low seven bits count the length bytes that follow, so 0x83 asks for 3 more.
            // 0x80 itself is treated as an empty body.
            if (bytes[0] >= 0x80 && (bytes[0] & 0x7F) != 0) {
                m_phiStatus = 4;
                m_phiWanted = bytes[0] & 0x7F;
                continue;
            }
            bodyLength = bytes[0] >= 0x80 ? 0 : bytes[0];
            break;
        default: // 4
            // Bytes ahead of the last four must be zero, so that the length fits 32 bits. Of eight
            // bytes 00 00 00 00 00 01 00 00 the first four are checked and the result is 65536;
            // with four bytes or fewer the loop does not run.
            for (std::size_t i = 0; i + 4 < bytes.size(); ++i) {
                if (bytes[i] != 0)
                    throw CW_EXCEPTION("BER's Length larger than uint32.", kBerLength);
            }
            for (std::uint8_t b : bytes)
                bodyLength = bodyLength << 8 | b;
            break;
        }
        // An element without a body is passed over: no proxy is created and the next key is
        // expected.
        if (bodyLength == 0) {
            m_phiStatus = 2;
            m_phiWanted = 16;
            continue;
        }
        // The proxy is created with its full size before its first body byte arrives. The cast
        // loses nothing, as the length was held to 32 bits above.
        if (m_phiProxy)
            m_splitter->createProxy(static_cast<unsigned>(bodyLength));
        m_phiStatus = 5;
        m_phiWanted = bodyLength;
        m_phiCollect = false;
    }

    // A poll without waiting: if the worker has already ended with a failure, the caller learns of
    // it here and not first at Close().
    if (more && m_waitClose.lock(0))
        throwWorkerFailure(CW_FILE, __PRETTY_FUNCTION__, __LINE__);
    return 0;
}

// High-resolution bytes take the same path as plain MXF, so the ring sees one continuous MXF
// stream without the PHI keys and lengths around it.
void ClipWriterImpl::handPHIBody(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    if (m_phiProxy)
        m_splitter->addDataProxy(data, static_cast<unsigned>(size));
    else
        WriteImplInner(data, static_cast<unsigned>(size), nullptr);
}

// The checks run before the ring: a block whose header or partition pack is refused throws here,
// and none of that block reaches the worker.
void ClipWriterImpl::WriteImplInner(const void* data, unsigned size, unsigned* written)
{
    const std::uint8_t* p = static_cast<const std::uint8_t*>(data);
    if (m_headerState != 2)
        collectHeader(p, size);
    if (m_scanState != ScanState::Done)
        scanPartitions(p, size);
    writeRing(p, size, written);
}

// State 0 gathers the first bytes into m_headerHead and parses them, state 1 passes blocks on
// until the splitter has the whole header, state 2 is done. Bytes are copied, not consumed: the
// same block still goes through the scan and into the ring.
void ClipWriterImpl::collectHeader(const std::uint8_t* data, std::size_t size)
{
    if (m_headerState == 0) {
        const std::size_t missing = static_cast<std::size_t>(sizeof m_headerHead - m_headerGathered);
        if (size < missing) {
            std::memcpy(m_headerHead + m_headerGathered, data, size);
            m_headerGathered += size;
            return;
        }
        // How much of the head came from earlier blocks. If 100 bytes were gathered before this
        // block, setHeaderLen() gets those 100, and copyHeader() below gets this block from its
        // first byte, including the part just copied into the head.
        const std::size_t before = static_cast<std::size_t>(m_headerGathered);
        std::memcpy(m_headerHead + m_headerGathered, data, missing);
        m_headerGathered += missing;

        auto info = std::make_unique<_MehfInfo>();
        setGmTime(&info->gm_time);
        const std::int32_t mode = m_param.umidMode == 2 ? 2 : 1;
        info->mehf_mode = mode;
        info->umid_mode = mode;
        info->hd_ft_area = _MetaArea{m_headerHead, static_cast<std::int32_t>(sizeof m_headerHead)};
        const std::int32_t result = mehfAsImportParseHpp(0, info.get());
        // Results down to and including -40100 are accepted and -40101 is refused; a video_codec
        // below 2 is refused whatever the result.
        if (result < -40100 || info->video_codec < 2) {
            CW_ERROR(L"mehfAsImportParseHpp error:%d", result);
            tamo::vantrel::VNTErrorCache::setLastError(E_OSKO_CLIPWRITERIMPL_MXFIMPANAHDRHPP);
            throw CW_EXCEPTION("mxfImpAnaHdrHpp error", kHeaderPack);
        }
        const std::uint64_t kag = info->kag_size;
        // The range is tested before narrowing: 0x100000200 would otherwise be cut to 0x200 and
        // checked as 512.
        if (kag > 0xFFFFFFFFu || !OSKOWriter::MxfUtil::isValidKagSize(static_cast<std::uint32_t>(kag), true)) {
            tamo::vantrel::VNTErrorCache::setLastError(E_OSKO_CLIPWRITERIMPL_INVALID_KAG_SIZE_HDR);
            CW_DEBUG(L"Header KAG_SIZE=%u", static_cast<unsigned>(kag));
            throw CW_EXCEPTION("Header KAG_SIZE error.", kKagSize);
        }
        m_splitter->setHeaderLen(static_cast<std::size_t>(OSKOWriter::MxfUtil::getHeaderSize(*info)), m_headerHead,
                                 before);
        m_headerState = 1;
    }
    if (m_splitter->copyHeader(data, size))
        m_headerState = 2;
}

// Walks the stream as key, length and value, checks the KAG size of body and footer partitions and
// gives the footer to the splitter. It only looks at the bytes and does not change them. An item
// may begin in one block and end in another, as state and counts stay in members.
void ClipWriterImpl::scanPartitions(const std::uint8_t* data, std::size_t size)
{
    using namespace OSKOWriter;
    while (size > 0 && m_scanState != ScanState::Done) {
        // Values of no interest are counted and not stored, so a large one costs no memory.
        if (m_scanState == ScanState::SkipValue) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, m_scanWanted - m_scanGathered));
            data += n;
            size -= n;
            m_scanGathered += n;
            if (m_scanGathered == m_scanWanted) {
                m_scanState = ScanState::Key;
                m_scanTarget = ScanTarget::ScanBuffer;
                m_scanWanted = 16;
                m_scanGathered = 0;
            }
            continue;
        }
        // Every other state gathers its item into its target first.
        std::uint8_t* target = m_scanTarget == ScanTarget::PackHead ? m_packHead : m_scanBuffer;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, m_scanWanted - m_scanGathered));
        // The footer body goes into a vector, since its size comes from the file; the other items
        // have fixed sizes.
        if (m_scanTarget == ScanTarget::FooterBody)
            m_footerBody.insert(m_footerBody.end(), data, data + n);
        else
            std::memcpy(target + m_scanGathered, data, n);
        data += n;
        size -= n;
        m_scanGathered += n;
        // Tested as soon as the first length byte is in, without waiting for the other three.
        if (m_scanState == ScanState::Length && m_scanBuffer[0] != 0x83) {
            tamo::vantrel::VNTErrorCache::setLastError(E_OSKO_Dravik_BER_LENGTH_BODY);
            throw CW_EXCEPTION("Body Length not 4-byte BER long-form.", kBerLength);
        }
        if (m_scanGathered < m_scanWanted)
            return;

        switch (m_scanState) {
        case ScanState::Key:
            // Remembered past the length, which overwrites the key in m_scanBuffer.
            if (MxfUtil::isBodyKey(m_scanBuffer))
                m_bodyPartition = true;
            if (MxfUtil::isFooterKey(m_scanBuffer)) {
                // The footer head is counted from the key's first byte, already in the buffer.
                m_scanState = ScanState::Footer;
                // m_scanGathered stays at 16, so 496 more bytes complete the head behind the key.
                m_scanWanted = kFooterHeadSize;
            } else {
                m_scanState = ScanState::Length;
                m_scanGathered = 0;
                m_scanWanted = 4;
            }
            break;
        case ScanState::Length: {
            // Drops the leading 0x83 and keeps the 24-bit length: 83 00 02 00 gives 512.
            const std::uint32_t length = be32(m_scanBuffer) & 0xFFFFFF;
            m_scanGathered = 0;
            if (length == 0) {
                m_scanState = ScanState::Key;
                m_scanWanted = 16;
            } else if (m_bodyPartition && length >= kPackHeadSize) {
                // Kept because the rest of the pack can be skipped only after its head has been
                // read.
                m_packLength = length;
                m_scanState = ScanState::BodyPackHead;
                m_scanTarget = ScanTarget::PackHead;
                m_scanWanted = kPackHeadSize;
            } else if (m_bodyPartition) {
                // A body partition pack too short to hold its KAG size.
                tamo::vantrel::VNTErrorCache::setLastError(E_OSKO_CLIPWRITERIMPL_INVALID_KAG_SIZE_BODY);
                CW_DEBUG(L"Body KAG_SIZE=%u", 0u);
                throw CW_EXCEPTION("Body KAG_SIZE error.", kKagSize);
            } else {
                m_scanState = ScanState::SkipValue;
                m_scanTarget = ScanTarget::None;
                m_scanWanted = length;
            }
            break;
        }
        case ScanState::BodyPackHead: {
            m_bodyPartition = false;
            const std::uint32_t kag = be32(m_packHead + 4);
            if (!MxfUtil::isValidKagSize(kag, true)) {
                tamo::vantrel::VNTErrorCache::setLastError(E_OSKO_CLIPWRITERIMPL_INVALID_KAG_SIZE_BODY);
                CW_DEBUG(L"Body KAG_SIZE=%u", kag);
                throw CW_EXCEPTION("Body KAG_SIZE error.", kKagSize);
            }
            m_scanState = ScanState::SkipValue;
            m_scanTarget = ScanTarget::None;
            m_scanGathered = 0;
            // The head is already consumed, so a pack of 120 bytes leaves 112 to skip. A pack of
            // just 8 leaves none, and the scan goes straight to the next key.
            m_scanWanted = m_packLength - kPackHeadSize;
            if (m_scanWanted == 0) {
                m_scanState = ScanState::Key;
                m_scanTarget = ScanTarget::ScanBuffer;
                m_scanWanted = 16;
            }
            break;
        }
        case ScanState::Footer: {
            if (m_scanBuffer[16] != 0x83) {
                tamo::vantrel::VNTErrorCache::setLastError(E_OSKO_Dravik_BER_LENGTH_FTR);
                throw CW_EXCEPTION("Footer Length not 4-byte BER long-form.", kBerLength);
            }
            // The key fills bytes 0 to 15 and the length 16 to 19, so the value starts at 20 and
            // its KAG size lies at 24 to 27 of the buffer.
            const std::uint8_t* value = m_scanBuffer + 20;
            const std::uint32_t kag = be32(value + 4);
            if (!MxfUtil::isValidKagSize(kag, true)) {
                tamo::vantrel::VNTErrorCache::setLastError(E_OSKO_CLIPWRITERIMPL_INVALID_KAG_SIZE_FTR);
                CW_DEBUG(L"Footer KAG_SIZE=%u", kag);
                throw CW_EXCEPTION("Footer KAG_SIZE error.", kKagSize);
            }
            // The low four bytes of the pack's eight-byte header byte count. That many bytes are
            // then gathered from right behind the 512-byte head; zero means the footer carries no
            // metadata and the scan is done.
            const std::uint32_t headerBytes = be32(value + 36);
            m_splitter->setFooterHead(m_scanBuffer, kFooterHeadSize, headerBytes);
            m_scanGathered = 0;
            if (headerBytes == 0) {
                m_scanState = ScanState::Done;
            } else {
                m_scanState = ScanState::FooterBody;
                m_scanTarget = ScanTarget::FooterBody;
                m_scanWanted = headerBytes;
            }
            break;
        }
        case ScanState::FooterBody:
            m_splitter->setFooterBody(m_footerBody.data(), m_footerBody.size());
            // Swapping with an empty vector frees the memory, whereas clear() would keep the
            // capacity.
            std::vector<std::uint8_t>().swap(m_footerBody);
            m_scanState = ScanState::Done;
            break;
        default:
            break;
        }
    }
}

// Waits up to m_writeTimeoutMs for space in the ring. What was stored is added to m_accepted under
// the mutex, since GetFileSize() may be called from another thread.
void ClipWriterImpl::writeRing(const std::uint8_t* data, unsigned size, unsigned* written)
{
    unsigned stored = 0;
    if (!m_buffer->write(reinterpret_cast<const char*>(data), size, stored, m_writeTimeoutMs)) {
        // Recorded before the splitter is released: the worker's failures that follow are its
        // consequence and must not take the first-error slot.
        tamo::vantrel::VNTErrorCache::setLastError(E_OSKO_CLIPWRITERIMPL_BUFFER_WRITE_TIMEOUT);
        m_splitter->kill();
        throw CW_EXCEPTION("DataBuffer write TIMEOUT", kWriteTimeout);
    }
    if (written)
        *written = stored;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_accepted += stored;
}

// Refuses while the form is undecided or is PHI: such a block may contain keys, lengths and proxy
// bytes, which WriteImpl() has to take out before the ring.
bool ClipWriterImpl::RingHolder::hold(const void* data, std::uint32_t size)
{
    // Once plain MXF, a block reaches the ring whole as it is; the status cannot change before the
    // block is released.
    return m_writer.m_phiStatus == 1 && m_writer.m_buffer
        && m_writer.m_buffer->hold(static_cast<const char*>(data), size);
}

int ClipWriterImpl::RingHolder::release(std::uint32_t size, bool more)
{
    return m_writer.releaseRingBlock(size, more);
}

void ClipWriterImpl::RingHolder::drop()
{
    m_writer.m_buffer->drop();
}

// Does for a block already lying in the ring what WriteImplInner() does for one from outside. The
// checks run on the bytes in place and commit() comes last, so an exception from a check leaves
// the block uncommitted and it is dropped on the way out.
int ClipWriterImpl::releaseRingBlock(std::uint32_t size, bool more)
{
    // The block is forgotten however this ends (a commit has forgotten it already).
    struct DropOnExit {
        DataBuffer& ring;
        ~DropOnExit() { ring.drop(); }
    } dropOnExit{*m_buffer};
    const char* first = nullptr;
    const char* second = nullptr;
    std::size_t firstSize = 0, secondSize = 0;
    m_buffer->held(first, firstSize, second, secondSize);
    // Cuts the held pieces to the released size. Pieces of 300 and 200 bytes with size 400 become
    // 300 and 100; with size 250 they become 250 and 0.
    firstSize = std::min<std::size_t>(firstSize, size);
    secondSize = std::min<std::size_t>(secondSize, size - firstSize);
    // WriteImplInner over the two pieces: the header, then the scan, then the ring.
    const auto* p1 = reinterpret_cast<const std::uint8_t*>(first);
    const auto* p2 = reinterpret_cast<const std::uint8_t*>(second);
    // Both pieces go through the header before the scan starts, and in stream order, because
    // either parser may be in the middle of an item at the join.
    if (m_headerState != 2)
        collectHeader(p1, firstSize);
    if (m_headerState != 2 && secondSize != 0)
        collectHeader(p2, secondSize);
    if (m_scanState != ScanState::Done)
        scanPartitions(p1, firstSize);
    if (m_scanState != ScanState::Done && secondSize != 0)
        scanPartitions(p2, secondSize);
    const unsigned stored = m_buffer->commit(size);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_accepted += stored;
    }
    if (more && m_waitClose.lock(0))
        throwWorkerFailure(CW_FILE, __PRETTY_FUNCTION__, __LINE__);
    return 0;
}

// Writes out what is still buffered, ends the worker and reports the first failure met, with a
// repair status where the driver can give one. status is set only when all of this succeeds.
void ClipWriterImpl::Close(OSKO_TRUNCATE_STATUS& status)
{
    const Util::RecordingScope bound(m_recording.get());
    // The run ends with the close and its repair: the writer lock goes with them.
    const std::unique_ptr<VolumeWriterLock> writer = std::move(m_writerLock);
    try {
        asWriterException([&] { m_writerBuffer.flushTemporaryBuffer(false); });
    } catch (OSKOWriterException& e) {
        // The worker still has to be ended after a failed flush, but the caller gets the flush's
        // exception and not one from the close.
        closeAndRepair(e);
        throw;
    }
    try {
        CloseImpl();
        // Reads the truncation state and resets it in one step.
        status = static_cast<OSKO_TRUNCATE_STATUS>(m_recording->truncate.exchange(0));
    } catch (OSKOWriterException& e) {
        // A driver exception may already have brought its own repair status, which must not be
        // overwritten.
        if (e.repairStatus() == OSKOWriterException::OSKO_NOREPAIR)
            checkRepair(e);
        // Rethrows the object that was caught by reference, so the repair status just set in it
        // reaches the caller.
        throw;
    }
}

// The order matters: end of input lets the reader finish, the event and the end of the thread make
// the worker's members final, and only then is its failure thrown.
void ClipWriterImpl::CloseImpl()
{
    m_buffer->setEOF();
    // A header partition that never arrived whole: release the splitter's wait for it.
    if (m_headerState != 2 && m_splitter)
        m_splitter->kill();
    m_waitClose.lock(INFINITE);
    waitForEndThread(INFINITE);
    throwWorkerFailure(CW_FILE, __PRETTY_FUNCTION__, __LINE__);
}

// Asks the driver for the clip's repair status and puts it into e; without a splitter or driver e
// stays as it was. Both callers come here after CloseImpl(), when the worker has finished with the
// driver.
void ClipWriterImpl::checkRepair(OSKOWriterException& e)
{
    if (!m_splitter)
        return;
    const std::shared_ptr<NALODriver2> driver = m_splitter->getNALODriver2();
    if (!driver)
        return;
    CW_DEBUG(L"NALODriver2::checkRepair()\n");
    const KQEREPAIR_STATUS status = driver->checkRepair();
    CW_DEBUG(L"NALODriver2::checkRepair() KQEREPAIR_STATUS = %d\n", static_cast<int>(status));
    e.setRepairStatus(VolumeManagerWrapper::repairStatusConv(status));
}

void ClipWriterImpl::closeAndRepair(OSKOWriterException& e)
{
    try {
        CloseImpl();
    } catch (...) {
    }
    checkRepair(e);
}

// Does not return false: a refused size is thrown as "invalid fileSize".
bool ClipWriterImpl::SetFileSize(long long size)
{
    const Util::RecordingScope bound(m_recording.get());
    bool accepted = false;
    asWriterException([&] { accepted = m_writerBuffer.setFileSize(size); });
    if (!accepted)
        throw CW_EXCEPTION("invalid fileSize", kFileSize);
    return true;
}

// Offset and origin are ignored and nothing moves. The position reported is the number of bytes
// accepted so far; newPosition may be null.
void ClipWriterImpl::Seek(long long, long long* newPosition, OSKOCORE::OSKO_Whence)
{
    if (newPosition)
        *newPosition = GetFileSize();
}

const std::wstring& ClipWriterImpl::GetClipId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_clipId;
}

// Counts bytes stored in the ring, so for PHI input it leaves out the keys, lengths and proxy
// bodies and can be smaller than what was passed to Write().
long long ClipWriterImpl::GetFileSize() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accepted;
}

int ClipWriterImpl::GetFileType() const
{
    return 1;
}

void ClipWriterImpl::setLoggerCallBack(std::function<void(std::string)> callback)
{
    OSKOLogger::setLoggerCallBack(std::move(callback));
}
