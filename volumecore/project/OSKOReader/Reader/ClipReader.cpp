// The clip reader: builds a clip's read pipeline and serves reads of its synthesised file.
#include <Reader/ClipReader.h>
#include <Reader/ClipReaderImpl.h>

#include <limits>
#include <mutex>

#include <RVXML/EnumTypes.h>
#include <RVXML/IndexFileManager.h>
#include <Reader/ApplicationModeEstimator.h>
#include <Reader/FileStructureDatabase.h>
#include <Reader/InterleavedFileSynthesizer.h>
#include <Reader/MetadataPreprocessor.h>
#include <Reader/RealtimeFileReader.h>

namespace OSKOCORE {

namespace {

// Opens a clip as one readable file that is put together on demand, and keeps the position for
// reads in it. Opening settles the frame range first, then builds the parts in order of
// dependence: the preprocessed metadata, the file layout made from it, the mode estimator on that
// layout, the file reader, and the synthesizer that draws on metadata, layout and reader. A read
// is clamped to the file size, shown to the estimator to set the reader's mode, and then rendered
// by the synthesizer. Reads and seeks share the position, so they hold the same mutex.
std::int64_t clipReaderSaturatedSum(std::int64_t a, std::int64_t b)
{
    // A sum can overflow only when both operands have the same sign, so the sign of b alone tells
    // which limit to return.
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return sum;
}

} // namespace

// Returns a start and count in which 0, 0 stands for the whole clip; a zero count or a start
// outside the clip gives that too. With a duration of 100, start 90 and count 20 become 90, 10.
std::pair<std::uint32_t, std::uint32_t> normalisePartialRange(std::uint32_t start, std::uint32_t count,
                                                              std::uint32_t duration, bool halfRate)
{
    // The parameters are compared as signed 32-bit numbers.
    std::int64_t s = static_cast<std::int32_t>(start);
    std::int64_t c = static_cast<std::int32_t>(count);
    const std::int64_t d = static_cast<std::int32_t>(duration);
    if (c == 0 || s < 0 || s >= d) {
        s = 0;
        c = 0;
    } else if (s == 0) {
        // From frame 0, a negative count or one that reaches the end already means the whole clip,
        // so it folds to 0.
        if (c < 0 || c >= d)
            c = 0;
    } else if (c < 0 || s + c > d) {
        c = d - s;
    }
    if (halfRate) {
        // Half rate needs an even start and an even count. An odd start moves back one frame and
        // the count grows by one or two, so that the last requested frame stays covered: 5, 2 and
        // 5, 3 both become 4, 4.
        if (s % 2 != 0) {
            s -= 1;
            c += c % 2 != 0 ? 1 : 2;
        } else if (c % 2 != 0) {
            c += 1;
        }
    }
    // Rounding can widen a range to the full clip: 1, 9 of 10 frames has become 0, 10 here and
    // must end as 0, 0.
    if (s == 0 && c == d)
        c = 0;
    return {static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(c)};
}

std::shared_ptr<GenericReaderWriter> ClipReader::create(std::shared_ptr<FileStructureManager> volume,
                                                        std::shared_ptr<VolumeMetadataCache> cache,
                                                        std::shared_ptr<RVXML::IndexFileManager> index,
                                                        const std::wstring& rootPath, const std::wstring& clipId,
                                                        std::uint32_t flags, _OSKO_DATA_ITEM_MODE dataItemMode,
                                                        bool osko23Mode, std::uint32_t firstFrame,
                                                        std::uint32_t frameCount)
{
    std::uint32_t start = firstFrame;
    std::uint32_t count = frameCount;
    // Without this flag the frame numbers go on exactly as given, neither clamped nor rounded.
    if ((flags & kClipReaderPartialRetrieval) != 0) {
        const std::pair<std::uint32_t, std::uint32_t> range = normalisePartialRange(
            firstFrame, frameCount, index->getClipDur(clipId), index->getVideoType(clipId).isHD420_720P());
        start = range.first;
        count = range.second;
    }
    const std::shared_ptr<NS_ClipReader::MetadataPreprocessor> preprocessor =
        start != 0 || count != 0
            ? NS_ClipReader::MetadataPreprocessor_impl::create(cache, index, rootPath, clipId, dataItemMode,
                                                               osko23Mode, start, count, true)
            : NS_ClipReader::MetadataPreprocessor_impl::create(cache, index, rootPath, clipId, dataItemMode,
                                                               osko23Mode, true);
    // The check runs before any layout is built from this metadata. The cast is not verified at
    // run time, so it relies on create returning the _impl type.
    std::static_pointer_cast<NS_ClipReader::MetadataPreprocessor_impl>(preprocessor)->checkClipAgainstFiles();
    const std::shared_ptr<NS_ClipReader::FileStructureDatabase> database =
        NS_ClipReader::createFileStructureDatabase(preprocessor);
    const std::shared_ptr<NS_ClipReader::ApplicationModeEstimator> estimator =
        NS_ClipReader::ApplicationModeEstimator::create(database);
    const std::shared_ptr<NS_ClipReader::RealtimeFileReader> reader =
        NS_ClipReader::RealtimeFileReader_impl::create(preprocessor, rootPath);
    const RVXML::RtMetaKindType& kind = index->getRtmetaType(clipId);
    const std::shared_ptr<NS_ClipReader::InterleavedFileSynthesizer> synthesizer =
        NS_ClipReader::InterleavedFileSynthesizer::create(preprocessor, database, reader, flags, kind);
    return std::make_shared<ClipReaderImpl>(volume, preprocessor, database, estimator, reader, synthesizer, rootPath,
                                            clipId);
}

// The file size is taken once, from the member because the parameter has been moved from by then;
// m_database must therefore stay declared before m_fileSize. The volume arrives as a weak_ptr, so
// it gains no owner here.
ClipReaderImpl::ClipReaderImpl(std::weak_ptr<FileStructureManager> parent,
                               std::shared_ptr<NS_ClipReader::MetadataPreprocessor> preprocessor,
                               std::shared_ptr<NS_ClipReader::FileStructureDatabase> database,
                               std::shared_ptr<NS_ClipReader::ApplicationModeEstimator> estimator,
                               std::shared_ptr<NS_ClipReader::RealtimeFileReader> reader,
                               std::shared_ptr<NS_ClipReader::InterleavedFileSynthesizer> synthesizer,
                               const std::wstring& rootPath, const std::wstring& clipId)
    : GenericReaderWriter(std::move(parent))
    , m_preprocessor(std::move(preprocessor))
    , m_database(std::move(database))
    , m_estimator(std::move(estimator))
    , m_reader(std::move(reader))
    , m_synthesizer(std::move(synthesizer))
    , m_rootPath(rootPath)
    , m_clipId(clipId)
    , m_fileSize(m_database->getFileSize())
{
}

ClipReaderImpl::~ClipReaderImpl() = default;

std::wstring ClipReaderImpl::GetClipId() const
{
    return m_clipId;
}

std::int64_t ClipReaderImpl::GetFileSize()
{
    const std::lock_guard<std::mutex> lock(mutex());
    return m_fileSize;
}

// A position at or past the end yields a count of 0 rather than an error. The position and the
// caller's count change only after the data is rendered, so an exception from the synthesizer
// leaves both as they were.
void ClipReaderImpl::Read(void* buffer, std::uint32_t bytesToRead, std::uint32_t* bytesRead)
{
    const std::lock_guard<std::mutex> lock(mutex());
    if (!m_bodyTouched) {
        // The first read that touches the body renders the body's last edit unit first.
        const OSKOExtent::Extent<long long>& body = m_database->getBodyExtent();
        const OSKOExtent::Extent<long long> request{m_position, static_cast<long long>(bytesToRead)};
        if (bytesToRead != 0 && body.length != 0 && OSKOExtent::trim(request, body).length != 0) {
            unsigned char scratch = 0;
            // One byte at the very end of the body is enough to name the last edit unit. The flag
            // is set only afterwards, so a failed attempt is repeated by the next read that
            // overlaps the body; reads of the header alone do not trigger it.
            m_synthesizer->getData(OSKOExtent::Extent<long long>{body.start + body.length - 1, 1}, &scratch);
            m_bodyTouched = true;
        }
    }
    // At position 900 of a 1000-byte file, a request for 200 bytes shrinks to 100. Testing the
    // start first keeps the later subtraction positive.
    OSKOExtent::Extent<long long> request{m_position, static_cast<long long>(bytesToRead)};
    if (request.start >= m_fileSize)
        request.length = 0;
    else if (request.start + request.length > m_fileSize)
        request.length = m_fileSize - request.start;
    m_reader->setOperationMode(m_estimator->setNewRequest(request));
    const long long count =
        request.length != 0 ? m_synthesizer->getData(request, static_cast<unsigned char*>(buffer)) : 0;
    if (bytesRead != nullptr)
        *bytesRead = static_cast<std::uint32_t>(count);
    m_position += count;
}

// Positions beyond the end are kept, while negative ones become 0. An unknown origin leaves the
// position alone but still reports it.
void ClipReaderImpl::Seek(std::int64_t offset, std::int64_t* newPosition, OSKO_Whence origin)
{
    const std::lock_guard<std::mutex> lock(mutex());
    switch (origin) {
    case OSKO_WHENCE_BEGIN:
        m_position = offset;
        break;
    case OSKO_WHENCE_CURRENT:
        m_position = clipReaderSaturatedSum(m_position, offset);
        break;
    case OSKO_WHENCE_END:
        m_position = clipReaderSaturatedSum(m_fileSize, offset);
        break;
    default:
        break;
    }
    if (m_position < 0)
        m_position = 0;
    if (newPosition != nullptr)
        *newPosition = m_position;
}

} // namespace OSKOCORE
