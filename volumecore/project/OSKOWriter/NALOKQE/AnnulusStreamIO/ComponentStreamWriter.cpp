// The stream writer of a component's audio file.
#include "AnnulusStreamIO/ComponentStreamWriter.h"

#include <algorithm>
#include <vector>

#include <AnnulusFileIO/ComponentWriteManager.h>

#include "AnnulusStreamIO/MXFWrapper.h"
#include "CommonLog.h"
#include "NALOKQE/ComponentMasterMetadata.h"
#include "NALOKQE/ConvertFunc.h"

namespace {

// The body's filler is measured against this size, and the annulus buffer is a whole multiple of
// it.
constexpr unsigned kComponentKag = 65536;

// Samples in five frames and the cumulative samples of the first four for the 1001 rates.
struct CmptFiveFrames {
    // After total samples the pattern starts again; bounds[i] is the number of samples up to the
    // end of frame i + 1.
    long long total;
    long long bounds[4];
};
// At 48 kHz a 29.97 frame has 1601.6 samples, so the frames take 1602, 1601, 1602, 1601 and 1602,
// together 8008.
constexpr CmptFiveFrames kNtscInterlaced{8008, {1602, 3203, 4805, 6406}};
// With 800.8 samples a frame, the five frames take 801, 801, 800, 801 and 801.
constexpr CmptFiveFrames kNtscProgressive60{4004, {801, 1602, 2402, 3203}};

} // namespace

// Cuts the body to whole frames and sets duration and body length to match. The metadata is
// changed only at the very end, so a return of -1 leaves it as it was.
int correctComponentBodyLengthDuration(ComponentMasterMetadataEx& metadata)
{
    const ComponentMasterMetadata& cmm = metadata.getComponentMasterMetadata();
    const FpsType fps = cmm.getFps();
    const long long bytesPerSample = cmm.getAudio().quantizationBits / 8;
    // Fewer than 8 bits a sample leave no whole byte to size the body by.
    if (bytesPerSample == 0) {
        KQE_LOG_DEBUG(L"bits:%u\n", cmm.getAudio().quantizationBits);
        return -1;
    }
    const long long samples = static_cast<long long>(cmm.getBodyLength() / static_cast<std::uint64_t>(bytesPerSample));
    long long duration = 0;
    long long kept = 0;
    const CmptFiveFrames* five = nullptr;
    long long perFrame = 0;
    // Switching on the integer lets the value 0 have a case of its own.
    switch (static_cast<std::int32_t>(fps)) {
    case FpsType::FPS_50I:
    case FpsType::FPS_25P:
        perFrame = 1920;
        break;
    // 48000 x 1001 / 24000 is exactly 2002, so this 1001 rate needs no five-frame table.
    case FpsType::FPS_2398P:
        perFrame = 2002;
        break;
    case FpsType::FPS_50P:
        perFrame = 960;
        break;
    case FpsType::FPS_5994I:
    case FpsType::FPS_2997P:
        five = &kNtscInterlaced;
        break;
    case FpsType::FPS_5994P:
        five = &kNtscProgressive60;
        break;
    case FpsType::FPS_24P:
    case 0:
        KQE_LOG_DEBUG(L"eFps:%d\n", static_cast<int>(static_cast<std::int32_t>(fps)));
        return -1;
    // Other rates are accepted with their duration and body length left as they are.
    default:
        return 0;
    }
    // Example at 29.97 with 20000 samples: two groups take 16016 and leave 3984, which covers the
    // bounds 1602 and 3203 but not 4805. So k is 2, the duration 12 frames, and 16016 + 3203 =
    // 19219 samples are kept.
    if (five) {
        const long long groups = samples / five->total;
        const long long rest = samples % five->total;
        int k = 0;
        while (k < 4 && five->bounds[k] <= rest)
            ++k;
        duration = 5 * groups + k;
        kept = groups * five->total + (k > 0 ? five->bounds[k - 1] : 0);
    } else {
        // Whole frames only: at 50P, 10000 samples give 10 frames and 9600 samples kept.
        duration = samples / perFrame;
        kept = duration * perFrame;
    }
    const long long annulusFrames = ConvertFunc::Cnv_FpsType_1AnnuFrameNum(fps);
    // The clip must fill at least one annulus and stay within the maximum; a negative frame count
    // from the conversion is refused as well.
    if (annulusFrames < 0 || duration < annulusFrames || duration > metadata.getMaxDuration()) {
        KQE_LOG_DEBUG(L"dur:%d\n", static_cast<int>(duration));
        return -1;
    }
    metadata.setDuration(duration);
    metadata.setBodyLength(kept * bytesPerSample);
    return 0;
}

// Collects the body in memory and gives it to the manager one annulus at a time. The order is
// create, putBodyData until the corrected length is reached, then close, which sends the rest, the
// footer and finally the header.
class ComponentStreamWriterImpl {
public:
    explicit ComponentStreamWriterImpl(AnnulusFileIO::ComponentWriteManager& manager)
        : m_manager(manager)
        , m_fileWriter(manager.createComponentFileWriter())
    {
    }

    KQE_RESULT create(ComponentMasterMetadataEx& metadata);
    KQE_RESULT putBodyData(const std::uint8_t* data, std::uint64_t size);
    KQE_RESULT close();

private:
    // Appends to the annulus buffer, handing each full annulus to the manager.
    KQE_RESULT append(const std::uint8_t* data, std::uint64_t size);
    KQE_RESULT handOver();
    KQE_RESULT putFiller();
    // Builds the header (or the footer) into buffer and hands it to the manager.
    KQE_RESULT placePartition(bool header, std::vector<std::uint8_t>& buffer);

    // Held by reference, so the manager must outlive this object.
    AnnulusFileIO::ComponentWriteManager& m_manager;
    std::shared_ptr<AnnulusFileIO::ComponentFileWriter> m_fileWriter;
    ComponentMasterMetadataEx* m_metadata = nullptr;
    // Body bytes taken so far, without the filler; the body is complete when this equals the
    // metadata's body length.
    long long m_bodyPut = 0;
    long long m_fillerPosition = 0;
    long long m_fillerLength = 0;
    bool m_fillerDone = false;
    // Bytes waiting to be handed over; append empties it as soon as it is full.
    std::vector<std::uint8_t> m_annulus;
    // Set by the last steps of create, so 0 also tells putBodyData and close that create has not
    // succeeded.
    std::size_t m_annulusSize = 0;
    MXFWrapper m_wrapper;
};

KQE_RESULT ComponentStreamWriterImpl::create(ComponentMasterMetadataEx& metadata)
{
    m_metadata = &metadata;
    KQE_RESULT result = m_wrapper.createCmpt(metadata);
    if (result != 0) {
        KQE_LOG_DEBUG(L"%d\n", static_cast<int>(result));
        return result;
    }
    // A failed correction changes nothing, so its result is what a second evaluation gives.
    const int corrected = correctComponentBodyLengthDuration(metadata);
    if (corrected != 0) {
        KQE_LOG_DEBUG(L"correctBodyLengthDuration():%d\n", corrected);
        return KQE_CSW_CORRECT;
    }
    const unsigned long long body = static_cast<unsigned long long>(metadata.getBodyLength());
    m_fillerLength = static_cast<long long>(MXFWrapper::getFillerLength(body, kComponentKag));
    metadata.setBodyAndFillerLength(metadata.getBodyLength() + m_fillerLength);

    if ((result = m_fileWriter->createFile()) != 0) {
        KQE_LOG_DEBUG(L"%d\n", static_cast<int>(result));
        return result;
    }
    unsigned long long headerSize = 0;
    // A null buffer asks only for the size, which the manager then sets aside ahead of the body.
    if ((result = m_wrapper.headerCmpt(0, nullptr, headerSize)) != 0) {
        KQE_LOG_DEBUG(L"%d\n", static_cast<int>(result));
        return result;
    }
    metadata.setAudioHeaderSize(static_cast<long long>(headerSize));
    if ((result = m_manager.reserveHeader(static_cast<long long>(headerSize))) != 0) {
        KQE_LOG_DEBUG(L"%d\n", static_cast<int>(result));
        return result;
    }
    // Rounds the allocation unit down to a multiple of kComponentKag, and never to 0: 200000
    // becomes 196608 and 1000 becomes 65536.
    const long long unit = std::max<long long>(m_manager.getAllocationUnit(), kComponentKag);
    m_annulusSize = static_cast<std::size_t>(unit - unit % kComponentKag);
    m_annulus.reserve(m_annulusSize);
    return 0;
}

KQE_RESULT ComponentStreamWriterImpl::handOver()
{
    if (m_annulus.empty())
        return 0;
    const KQE_RESULT result = m_manager.notifyAnnulusComplete(m_annulus.data(), m_annulus.size());
    // Emptied even when the manager reports a failure, so the same bytes are not handed over
    // twice.
    m_annulus.clear();
    return result;
}

// Splits the input where the buffer fills up. With a size of 196608 and 190000 bytes held, an
// input of 10000 sends a full annulus after 6608 bytes and leaves 3392 in the buffer. The buffer
// is never full at the top of the loop, so each pass makes progress.
KQE_RESULT ComponentStreamWriterImpl::append(const std::uint8_t* data, std::uint64_t size)
{
    while (size > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, m_annulusSize - m_annulus.size()));
        m_annulus.insert(m_annulus.end(), data, data + n);
        data += n;
        size -= n;
        if (m_annulus.size() == m_annulusSize) {
            const KQE_RESULT result = handOver();
            if (result != 0)
                return result;
        }
    }
    return 0;
}

KQE_RESULT ComponentStreamWriterImpl::putFiller()
{
    m_fillerPosition = m_bodyPut;
    // Set before anything is written, so filler is started at most once, even if it fails or has
    // no length.
    m_fillerDone = true;
    if (m_fillerLength == 0)
        return 0;
    std::vector<std::uint8_t> filler(static_cast<std::size_t>(m_fillerLength));
    const KQE_RESULT result = MXFWrapper::setFiller(static_cast<unsigned long long>(m_fillerLength), filler.data());
    if (result != 0)
        return result;
    // Goes through append like body data, so the filler may complete one annulus and run on into
    // the next.
    return append(filler.data(), filler.size());
}

KQE_RESULT ComponentStreamWriterImpl::putBodyData(const std::uint8_t* data, std::uint64_t size)
{
    if (!m_metadata || m_annulusSize == 0)
        return KQE_ASW_PARAM;
    // Bytes beyond the corrected body length are dropped without an error: with 100 still wanted,
    // an input of 250 adds 100. The partial frame cut off by the correction ends here.
    const long long wanted = m_metadata->getBodyLength() - m_bodyPut;
    const std::uint64_t n = std::min<std::uint64_t>(size, static_cast<std::uint64_t>(std::max<long long>(wanted, 0)));
    KQE_RESULT result = append(data, n);
    if (result != 0) {
        KQE_LOG_DEBUG(L"%d\n", static_cast<int>(result));
        return result;
    }
    m_bodyPut += static_cast<long long>(n);
    // The filler follows as soon as the last body byte is in; m_fillerDone keeps later calls from
    // adding it again.
    if (!m_fillerDone && m_bodyPut == m_metadata->getBodyLength() && (result = putFiller()) != 0) {
        KQE_LOG_DEBUG(L"%d\n", static_cast<int>(result));
        return result;
    }
    return 0;
}

// The buffer must already be large enough for the partition, since size is only learned from the
// build itself.
KQE_RESULT ComponentStreamWriterImpl::placePartition(bool header, std::vector<std::uint8_t>& buffer)
{
    unsigned long long size = 0;
    const KQE_RESULT built =
        header ? m_wrapper.headerCmpt(0, buffer.data(), size) : m_wrapper.footerCmpt(0, buffer.data(), size);
    if (built != 0)
        return built;
    AnnulusFileIO::HeaderData headerData;
    AnnulusFileIO::FooterData footerData;
    // The cast gives both branches the common base type, so data refers to the chosen object
    // itself and not to a copy.
    AnnulusFileIO::PartitionData& data = header ? static_cast<AnnulusFileIO::PartitionData&>(headerData) : footerData;
    data.address = buffer.data();
    data.size = static_cast<long long>(size);
    const std::size_t index = AnnulusFileIO::WriterComponent::kFileIndex;
    return header ? m_manager.notifyHeaderComplete(headerData, index) : m_manager.notifyFooterComplete(footerData, index);
}

KQE_RESULT ComponentStreamWriterImpl::close()
{
    if (!m_metadata || m_annulusSize == 0)
        return KQE_ASW_PARAM;
    KQE_RESULT result = 0;
    // A body shorter than promised fails here, before the rest, the footer or the header is sent.
    if (m_bodyPut != m_metadata->getBodyLength())
        result = KQE_ASW_PARAM;
    // Still open when no putBodyData call completed the body, as with a body length of 0 and no
    // call at all.
    if (result == 0 && !m_fillerDone)
        result = putFiller();
    // Sends the last annulus, which may be shorter than m_annulusSize.
    if (result == 0)
        result = handOver();
    unsigned long long footerSize = 0;
    unsigned long long headerSize = 0;
    if (result == 0)
        result = m_wrapper.footerCmpt(0, nullptr, footerSize);
    if (result == 0)
        result = m_wrapper.headerCmpt(0, nullptr, headerSize);
    if (result == 0) {
        // The final sizes go into the metadata before either partition is built from it.
        m_metadata->setAudioHeaderSize(static_cast<long long>(headerSize));
        m_metadata->setBodyAndFillerLength(m_fillerPosition + m_fillerLength);
        // One buffer of the larger size serves both: the footer is built and handed over first,
        // then the header overwrites it.
        std::vector<std::uint8_t> partition(static_cast<std::size_t>(std::max(footerSize, headerSize)));
        result = placePartition(false, partition);
        if (result == 0)
            result = placePartition(true, partition);
    }
    if (result != 0)
        KQE_LOG_DEBUG(L"%d\n", static_cast<int>(result));
    return result;
}

ComponentStreamWriter::ComponentStreamWriter(AnnulusFileIO::ComponentWriteManager& manager)
    : m_impl(new ComponentStreamWriterImpl(manager))
{
}

ComponentStreamWriter::~ComponentStreamWriter() = default;

KQE_RESULT ComponentStreamWriter::create(ComponentMasterMetadataEx& metadata)
{
    return m_impl->create(metadata);
}

KQE_RESULT ComponentStreamWriter::putBodyData(const std::uint8_t* data, std::uint64_t size)
{
    return m_impl->putBodyData(data, size);
}

KQE_RESULT ComponentStreamWriter::close()
{
    return m_impl->close();
}
