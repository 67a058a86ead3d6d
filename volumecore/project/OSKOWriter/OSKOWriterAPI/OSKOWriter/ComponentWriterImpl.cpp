// The component writer's engine and its public facade.
#include <OSKOWriter/ComponentWriterImpl.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include <HdrFtrMod/HdrFtrGlue.h>
#include <NALOKQE/ComponentMasterMetadata.h>
#include <NALOKQE/ComponentTableInfo.h>
#include <NALOKQE/RecordingContext.h>
#include <NALOKQE/VolumeWriterLock.h>
#include <NALOKQEAPI/ComponentDriver.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOWriter/ComponentWriter.h>
#include <OSKOWriter/MxfUtil.h>
#include <OSKOWriter/VolumeManagerWrapper.h>
#include <VolumeManager/VolumeManagerImpl.h>

// Records a component from an MXF stream that arrives in blocks of any size. Write feeds m_buffer,
// which hands blocks to WriteImpl; parse cuts them into steps: header pack, header partition, body
// key and length, body, optional fill, footer. A step is over when m_got reaches m_need, and
// transition then checks what m_collection holds and sets up the next one. Body bytes go straight
// to the ComponentDriver, which gets begin before them and end after a good footer. The first
// failure is kept in m_firstError and thrown again by later calls. ComponentWriter is the public
// wrapper.
#define CMPW_WIDEN2(x) L##x
// The extra level lets __FILE__ expand before L is pasted on; pasting directly would give the name
// L__FILE__.
#define CMPW_WIDEN(x) CMPW_WIDEN2(x)
#define CMPW_LOG(level, ...) \
    OSKOLogger::WriteLog(2, (level), 0, CMPW_WIDEN(__FILE__), __FUNCTION__, __LINE__, __VA_ARGS__)
// A macro, so that the exception carries the line of the failed check and not a line inside
// fail().
#define CMPW_FAIL(text, code) fail((text), (code), __LINE__)

namespace {

constexpr unsigned kCmpwFileSize = 0x94000001;
constexpr unsigned kCmpwHeaderAnalyze = 0x94000002;
constexpr unsigned kCmpwFooterAnalyze = 0x94000003;
constexpr unsigned kCmpwFooterHeaderMetadata = 0x94000005;
constexpr unsigned kCmpwBodyLength = 0x94000006;
constexpr unsigned kCmpwFillLength = 0x94000007;
constexpr unsigned kCmpwUnexpectedKey = 0x94000008;
constexpr unsigned kCmpwHeaderPack = 0x94000009;
constexpr unsigned kCmpwKagSize = 0x9400000a;
// The clip writer's code for a stream that ends before its footer.
constexpr unsigned kCmpwNoFooter = 0x9100000B;

constexpr std::uint64_t kCmpwPackSize = 512;
constexpr std::uint64_t kCmpwKeySize = 16;
// A header partition the analysis may take: the header library's arena holds it several times.
constexpr std::uint64_t kCmpwMaxHeaderSize = 16u << 20;

// A step names what is being collected now, not what was read last. The numbers are the order in
// the stream, except that a footer key straight after the body skips steps 7 to 10.
enum CmpwStep {
    HEADER_PACK = 0,
    HEADER_PARTITION = 1,
    BODY_KEY = 2,
    BODY_LENGTH_FIRST = 3,
    BODY_LENGTH = 4,
    BODY = 5,
    KEY_AFTER_BODY = 6,
    FILL_LENGTH_FIRST = 7,
    FILL_LENGTH = 8,
    FILL = 9,
    KEY_AFTER_FILL = 10,
    FOOTER = 11,
    FINISHED = 12,
};

// Takes at most 8 bytes without loss, since higher ones would be shifted out; 00 02 00 gives 512.
std::uint64_t cmpwBigEndian(const std::uint8_t* p, std::size_t n)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < n; ++i)
        value = value << 8 | p[i];
    return value;
}

} // namespace

ComponentWriterImpl::ComponentWriterImpl()
    : m_recording(std::make_unique<RecordingContext>())
    , m_masterMetadata(new ComponentMasterMetadata)
{
    initMetaLib();
    // Gives the buffer this object as the receiver of its blocks, which come back through
    // WriteImpl.
    m_buffer.init(this);
    m_collection.reserve(512);
}

ComponentWriterImpl::~ComponentWriterImpl()
{
    // The driver ends with the recording's state bound.
    const Util::RecordingScope bound(m_recording.get());
    m_driver.reset();
}

void ComponentWriterImpl::create(const std::wstring& rootPath, const std::wstring& componentName,
                                 const _Component_Param& param)
{
    const Util::RecordingScope bound(m_recording.get());
    // No other writer works on the volume while the component is chosen, recorded and closed.
    m_writerLock = std::make_unique<VolumeWriterLock>(rootPath, VolumeWriterLock::Holder::ComponentRecording);
    if (const KQE_RESULT refused = m_writerLock->result())
        throw OSKOWriterException(m_writerLock->reason(), refused, CMPW_WIDEN(__FILE__), __FUNCTION__,
                                  __LINE__, OSKOWriterException::OSKO_NOREPAIR);
    m_param = param;
    // Any other mode in the parameters leaves m_umidMode at its preset value.
    if (param.umidMode == 1 || param.umidMode == 2)
        m_umidMode = param.umidMode;
    auto component = std::make_shared<OComponent>(rootPath, componentName, param.namingMode, 0, 8);
    if (const KQE_RESULT good = component->good()) {
        // No index because an interrupted update set it aside (or a volume the check refuses): the
        // component driver's refusal of such a volume.
        const KQE_RESULT refused = VolumeManagerImpl::updateRefusal(rootPath);
        throw OSKOWriterException("OComponent error.", refused != 0 ? refused : good, CMPW_WIDEN(__FILE__),
                                  __FUNCTION__, __LINE__, OSKOWriterException::OSKO_NOREPAIR);
    }
    // Made last, so a create that fails earlier leaves m_driver null; Close allows for that.
    m_driver = ComponentDriver::createComponentDriver(component);
}

// Throws a copy, so the stored error stays for the next call. After one failure, Write, Close and
// SetFileSize all report that same error.
void ComponentWriterImpl::rethrowFirst() const
{
    if (m_firstError)
        throw OSKOWriterException(*m_firstError);
}

void ComponentWriterImpl::Write(const void* data, std::uint32_t size, std::uint32_t* written)
{
    const Util::RecordingScope bound(m_recording.get());
    rethrowFirst();
    m_buffer.write(data, size, written);
}

void ComponentWriterImpl::Close()
{
    const Util::RecordingScope bound(m_recording.get());
    // The run ends with the close: the writer lock goes with it.
    const std::unique_ptr<VolumeWriterLock> writer = std::move(m_writerLock);
    rethrowFirst();
    // Bytes still waiting in the buffer may complete the footer, so the step is looked at only
    // after the flush.
    m_buffer.flushTemporaryBuffer(false);
    if (m_step == FINISHED)
        return;
    // A stream that ends before its footer is no component: what was recorded of it is given up,
    // with the writer lock still held, and the volume is as it was.
    const KQEREPAIR_STATUS repair = m_driver ? m_driver->abandon() : 0;
    // Stored before it is thrown, so a second Close reports the same error and does not abandon
    // again.
    m_firstError.emplace("the stream ends before its footer partition", kCmpwNoFooter, CMPW_WIDEN(__FILE__),
                         __FUNCTION__, __LINE__, VolumeManagerWrapper::repairStatusConv(repair));
    rethrowFirst();
}

void ComponentWriterImpl::SetFileSize(std::int64_t size)
{
    const Util::RecordingScope bound(m_recording.get());
    rethrowFirst();
    // A refused size is thrown but not stored in m_firstError, so the recording can go on after
    // it.
    if (!m_buffer.setFileSize(size))
        throw OSKOWriterException("invalid fileSize", kCmpwFileSize, CMPW_WIDEN(__FILE__), __FUNCTION__, __LINE__,
                                  OSKOWriterException::OSKO_NOREPAIR);
}

// The stream is strictly sequential: the requested offset is ignored and the caller learns the
// number of bytes parsed so far.
void ComponentWriterImpl::Seek(std::int64_t, std::int64_t* newPosition)
{
    if (newPosition)
        *newPosition = static_cast<std::int64_t>(m_fileSize);
}

// Only throws. WriteImpl catches the exception and stores it as the first error, and that is why
// its name is given as the function.
void ComponentWriterImpl::fail(const char* text, unsigned code, int line) const
{
    throw OSKOWriterException(text, code, CMPW_WIDEN(__FILE__), "ComponentWriterImpl::WriteImpl", line,
                              OSKOWriterException::OSKO_NOREPAIR);
}

// Turns driver exceptions into the writer's own type, with the repair status converted, and
// remembers either kind before it leaves. The 0 it returns carries no information, as failures are
// thrown.
int ComponentWriterImpl::WriteImpl(const void* data, std::uint32_t size, std::uint32_t* accepted, bool)
{
    try {
        parse(static_cast<const std::uint8_t*>(data), size, accepted);
    } catch (const ComponentDriverException& e) {
        m_firstError.emplace(e.what(), e.code(), e.sourceFile(), e.function(), e.line(),
                             VolumeManagerWrapper::repairStatusConv(e.repairStatus()));
        throw OSKOWriterException(*m_firstError);
    } catch (const OSKOWriterException& e) {
        m_firstError.emplace(e);
        throw;
    }
    return 0;
}

// Runs as many steps as the block can complete and keeps the rest for the next call. With a
// 2048-byte header and a first block of 600 bytes, 512 complete the pack, the other 88 start the
// partition, and 1448 are still missing afterwards.
void ComponentWriterImpl::parse(const std::uint8_t* block, std::uint32_t size, std::uint32_t* accepted)
{
    // Zeroed first, so a block that ends in an exception reports nothing as accepted.
    if (accepted)
        *accepted = 0;
    // After the footer nothing more is taken, and the caller sees 0 bytes accepted.
    if (m_step == FINISHED)
        return;
    const std::uint8_t* cursor = block;
    const std::uint8_t* const end = block + size;
    while (true) {
        const std::uint64_t remaining = static_cast<std::uint64_t>(end - cursor);
        const std::uint64_t missing = m_need - m_got;
        // Strictly less: a step that needs nothing, such as a fill of length 0, completes here
        // even when the block is used up.
        if (remaining < missing) {
            consume(cursor, remaining);
            break;
        }
        consume(cursor, missing);
        transition();
        if (m_step == FINISHED)
            break;
    }
    // Falls short of size when the footer ends inside the block; bytes behind it are not counted
    // in the file size.
    const std::uint32_t taken = static_cast<std::uint32_t>(cursor - block);
    m_fileSize += taken;
    if (accepted)
        *accepted = taken;
}

// Advances the caller's cursor. n never exceeds what is left of the block, so the cast to 32 bits
// loses nothing.
void ComponentWriterImpl::consume(const std::uint8_t*& cursor, std::uint64_t n)
{
    if (n == 0)
        return;
    // Off for the body, its key and the fill, so memory does not grow with their length.
    if (m_keep)
        m_collection.insert(m_collection.end(), cursor, cursor + n);
    // The body goes to the driver straight from the caller's block.
    if (m_step == BODY)
        m_driver->put(cursor, static_cast<std::uint32_t>(n));
    cursor += n;
    m_got += n;
}

// Empties the collection, so whatever a step collected must be read before this call. Passing
// m_collection[0] as an argument is fine, as it is evaluated first.
void ComponentWriterImpl::nextStep(int step, std::uint64_t need, bool keep)
{
    m_step = step;
    m_need = need;
    m_got = 0;
    m_keep = keep;
    m_collection.clear();
}

// Value of a BER long-form length whose octets are in the collection. Octets in front of the last
// eight must be zero: nine octets starting with 00 are accepted, nine starting with 01 are refused
// with the caller's code.
std::uint64_t ComponentWriterImpl::longLength(unsigned code) const
{
    const std::size_t count = m_collection.size();
    if (count > 8) {
        for (std::size_t i = 0; i < count - 8; ++i) {
            if (m_collection[i] != 0)
                CMPW_FAIL("BER's Length larger than uint64.", code);
        }
    }
    const std::size_t significant = std::min<std::size_t>(count, 8);
    return cmpwBigEndian(m_collection.data() + count - significant, significant);
}

void ComponentWriterImpl::transition()
{
    switch (m_step) {
    case HEADER_PACK:
        importHeaderPack();
        break;
    case HEADER_PARTITION:
        analyseHeader();
        nextStep(BODY_KEY, kCmpwKeySize, false);
        break;
    case BODY_KEY:
        // The body's key was counted but not kept, so its value is not checked.
        nextStep(BODY_LENGTH_FIRST, 1, true);
        break;
    case BODY_LENGTH_FIRST:
        // Below 0x80 the octet is the length itself, 0x53 meaning 83 bytes. From 0x80 on, its low
        // seven bits count the length octets that follow, 0x83 meaning three.
        if (m_collection[0] < 0x80)
            startBody(m_collection[0]);
        else
            nextStep(BODY_LENGTH, m_collection[0] & 0x7F, true);
        break;
    case BODY_LENGTH:
        startBody(longLength(kCmpwBodyLength));
        break;
    case BODY:
        nextStep(KEY_AFTER_BODY, kCmpwKeySize, true);
        break;
    case KEY_AFTER_BODY:
    case KEY_AFTER_FILL:
        // Fill is accepted only straight after the body. After one fill the next key has to be the
        // footer's, so a second fill ends as an unexpected key.
        if (m_step == KEY_AFTER_BODY && OSKOWriter::MxfUtil::isFillerKey(m_collection.data())) {
            nextStep(FILL_LENGTH_FIRST, 1, true);
        } else if (OSKOWriter::MxfUtil::isFooterKey(m_collection.data())) {
            // The key stays collected as the start of the footer's 512 bytes.
            m_step = FOOTER;
            // nextStep is avoided here because it would drop the key. m_got stays at 16 and m_keep
            // stays on, so 496 more bytes are collected.
            m_need = kCmpwPackSize;
        } else {
            CMPW_FAIL("unexpected key.", kCmpwUnexpectedKey);
        }
        break;
    case FILL_LENGTH_FIRST:
        if (m_collection[0] < 0x80)
            nextStep(FILL, m_collection[0], false);
        else
            nextStep(FILL_LENGTH, m_collection[0] & 0x7F, true);
        break;
    case FILL_LENGTH:
        nextStep(FILL, longLength(kCmpwFillLength), false);
        break;
    case FILL:
        nextStep(KEY_AFTER_FILL, kCmpwKeySize, true);
        break;
    case FOOTER:
        checkFooter();
        // Reached only when checkFooter did not throw, so a component with a refused footer is
        // never ended in the driver.
        m_driver->end();
        nextStep(FINISHED, 0, false);
        break;
    default:
        break;
    }
}

// Checks the first 512 bytes and learns from them how long the header partition is. It sets the
// next step itself.
void ComponentWriterImpl::importHeaderPack()
{
    struct tm now {};
    setGmTime(&now);
    auto record = std::make_unique<_MehfInfo>();
    std::memset(record.get(), 0, sizeof(_MehfInfo));
    record->gm_time = now;
    record->mehf_mode = m_umidMode == 2 ? MEHF_PUT_UNCHG : MEHF_PUT_CHG;
    record->umid_mode = m_umidMode;
    // Points into the collection without copying, so the collection must not change until the
    // parse has returned.
    record->hd_ft_area = _MetaArea{m_collection.data(), static_cast<std::int32_t>(kCmpwPackSize)};
    const std::int32_t result = mehfAsImportParseHpp(0, record.get());
    // A component is sound only: the import's picture kind is "none".
    if (result < -40100 || record->video_codec != 1) {
        CMPW_LOG(OSKOLogger::LOG_LEVEL_ERROR, L"mehfAsImportParseHpp error:%d", result);
        CMPW_FAIL("mxfImpAnaHdrHpp error", kCmpwHeaderPack);
    }
    const std::uint64_t kag = record->kag_size;
    // The range is checked before the cast, which would otherwise cut 0x100000200 down to 0x200
    // and judge the wrong number.
    if (kag > std::numeric_limits<std::uint32_t>::max() ||
        !OSKOWriter::MxfUtil::isValidKagSize(static_cast<std::uint32_t>(kag), false)) {
        CMPW_LOG(OSKOLogger::LOG_LEVEL_DEBUG, L"Header KAG_SIZE=%u", static_cast<unsigned>(kag));
        CMPW_FAIL("Header KAG_SIZE error.", kCmpwKagSize);
    }
    const std::uint64_t headerSize = OSKOWriter::MxfUtil::getHeaderSize(*record);
    // Refused before the partition is collected, so a huge announced size cannot make the
    // collection grow.
    if (headerSize > kCmpwMaxHeaderSize) {
        CMPW_LOG(OSKOLogger::LOG_LEVEL_DEBUG, L"header size=%llu", static_cast<unsigned long long>(headerSize));
        CMPW_FAIL("__MxfHpHmAnalyze() error", kCmpwHeaderAnalyze);
    }
    // The pack's 512 bytes stay collected as the start of the header partition.
    m_step = HEADER_PARTITION;
    // The whole partition, pack included: m_got stays at 512, so headerSize - 512 bytes are still
    // to come.
    m_need = headerSize;
}

// Runs once the whole header partition is collected and fills the master metadata that startBody
// later hands to the driver. The analysis has to come first, since the info record is fetched
// after it.
void ComponentWriterImpl::analyseHeader()
{
    if (__MxfHpHmAnalyze(m_umidMode, m_collection.data(), static_cast<unsigned long>(m_need)) == 0)
        CMPW_FAIL("__MxfHpHmAnalyze() error", kCmpwHeaderAnalyze);
    _MehfInfo* info = __GetMehfInfo();
    // The component's identity: the file's own UMID when UMIDs are kept, else a new one; the
    // essence UMIDs of the component's header derive from it.
    if (__CreateUmid(info->fps) != 0)
        CMPW_FAIL("__MxfHpHmAnalyze() error", kCmpwHeaderAnalyze);
    unsigned char uid[32] = {};
    if (m_umidMode == 2)
        std::memcpy(uid, info->hp_mp_umid, sizeof uid);
    else
        __GetClipUmid(uid, sizeof uid);

    ComponentMasterMetadata& mm = *m_masterMetadata;
    mm.setHeaderMehfInfo(*info);
    mm.setMehfInfo(info);
    mm.setComponentParam(m_param);
    mm.setComponentUID(uid, sizeof uid);
    mm.setDuration(info->duration);
    // Read, changed and written back, so the other audio fields keep their values.
    Component::Audio audio = mm.getAudio();
    // A negative bit depth becomes 0; cast directly, -1 would turn into 4294967295.
    audio.quantizationBits = static_cast<std::uint32_t>(std::max(info->audio_quantization_bits[0], 0));
    mm.setAudio(audio);
    FpsType fps(FpsType::NONE);
    OSKOWriter::MxfUtil::getFpsFromMehfInfo(*info, fps);
    mm.setFps(fps);
    // The octets are read as one number, first octet highest: 01 02 gives 0x0102.
    mm.setStartTimecode(cmpwBigEndian(info->start_timecode, sizeof info->start_timecode));
    mm.setDropFrame(info->drop_frame != 0);
}

// The body length goes into the metadata before begin, so the driver gets it from the start. begin
// also runs for a body of length 0, where no put follows.
void ComponentWriterImpl::startBody(std::uint64_t length)
{
    nextStep(BODY, length, false);
    m_masterMetadata->setBodyLength(length);
    m_driver->begin(*m_masterMetadata);
}

void ComponentWriterImpl::checkFooter()
{
    const std::uint8_t* pack = m_collection.data();
    // The value starts behind the 16-byte key and the length: at 17 for a one-octet length, at 20
    // when the first octet is 0x83. Even 0xFF gives only 144, so the reads below stay within the
    // 512 bytes.
    std::size_t valueStart = kCmpwKeySize + 1;
    if (pack[kCmpwKeySize] >= 0x80)
        valueStart += pack[kCmpwKeySize] & 0x7F;
    const std::uint8_t* value = pack + valueStart;
    // The KAG size follows the two 2-byte version numbers of the partition pack, hence offset 4.
    const std::uint32_t kag = static_cast<std::uint32_t>(cmpwBigEndian(value + 4, 4));
    if (!OSKOWriter::MxfUtil::isValidKagSize(kag, false)) {
        CMPW_LOG(OSKOLogger::LOG_LEVEL_DEBUG, L"Footer KAG_SIZE=%u", kag);
        CMPW_FAIL("Footer KAG_SIZE error.", kCmpwKagSize);
    }
    // A footer that repeats the header metadata is refused, since only the 512 bytes of its pack
    // are collected.
    if (OSKOWriter::MxfUtil::existHeaderMetadata(value))
        CMPW_FAIL("Footer has Header Metadata.", kCmpwFooterHeaderMetadata);
    if (__MxfFpFmAnalyze(m_umidMode, m_collection.data(), static_cast<unsigned long>(kCmpwPackSize)) == 0)
        CMPW_FAIL("__MxfFpFmAnalyze() error.", kCmpwFooterAnalyze);
}

namespace OSKOWriter {

ComponentWriter::ComponentWriter()
    : m_impl(std::make_unique<ComponentWriterImpl>())
{
}

ComponentWriter::~ComponentWriter() = default;

// If the engine's create throws, no writer is returned, and the only owner left is the local,
// which goes away with the exception.
std::shared_ptr<ComponentWriter> ComponentWriter::create(const std::wstring& rootPath,
                                                         const std::wstring& componentName,
                                                         const _Component_Param& param)
try {
    OSKOLogger::LibraryCall call;
    auto writer = handOut(new ComponentWriter());
    writer->m_self = writer;
    writer->m_impl->create(rootPath, componentName, param);
    return call.returns(writer);
}
OSKOLOGGER_HAND_OVER_ON_THROW

void ComponentWriter::Close()
try {
    OSKOLogger::LibraryCall call;
    // Comes before the engine is used, so a throw here leaves the recording untouched.
    refuseInherited();
    m_impl->Close();
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void ComponentWriter::Seek(std::int64_t offset, std::int64_t* newPosition, OSKOCORE::OSKO_Whence)
try {
    OSKOLogger::LibraryCall call;
    refuseInherited();
    // The origin of the seek is dropped here and the engine ignores the offset, so this only asks
    // for the position.
    m_impl->Seek(offset, newPosition);
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void ComponentWriter::Write(const void* data, std::uint32_t size, std::uint32_t* written)
try {
    OSKOLogger::LibraryCall call;
    refuseInherited();
    m_impl->Write(data, size, written);
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

std::int64_t ComponentWriter::GetFileSize() const
try {
    OSKOLogger::LibraryCall call;
    refuseInherited();
    return call.returns(m_impl->GetFileSize());
}
OSKOLOGGER_HAND_OVER_ON_THROW

std::uint32_t ComponentWriter::GetFileType() const
try {
    OSKOLogger::LibraryCall call;
    refuseInherited();
    return call.returns(m_impl->GetFileType());
}
OSKOLOGGER_HAND_OVER_ON_THROW

void ComponentWriter::SetFileSize(std::int64_t size)
try {
    OSKOLogger::LibraryCall call;
    refuseInherited();
    // A refused size comes back as an exception; there is no result to test.
    m_impl->SetFileSize(size);
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

} // namespace OSKOWriter
