/*
 * Writes the samples of one audio channel to a stream file of its own. AudioAnnulusStreamWriter
 * passes its calls on to AudioAnnulusStreamWriterImpl, which places bytes through m_body and has
 * m_wrapper build the header and footer. create has to come first, since it sets up the metadata,
 * the wrapper and the silence buffer and reserves the header. Samples then go in by soundElement,
 * with divisions at offsets worked out from frame numbers, and close pads the body and records its
 * length in the shared metadata.
 */
#include "AnnulusStreamIO/AudioAnnulusStreamWriter.h"

#include <cstring>

#include <AnnulusFileIO/AnnulusWriteManager.h>
#include <AnnulusFileIO/CopyCount.h>

#include "CommonLog.h"
#include "AnnulusStreamIO/AudioAnnulusStreamWriterImpl.h"
#include "AnnulusStreamIO/MXFWrapper.h"
#include "NALOKQE/ConvertFunc.h"
#include "NALOKQE/NALOKQEMasterMetadata.h"
#include "NALOKQE/PictureManager.h"

using MasterMetadata::NALOKQEMasterMetadataEx;

namespace {

constexpr unsigned short kAudioKind = 2;

} // namespace

// The channel number counts from 1 and goes to the manager as it is; m_channelIndex counts from 0,
// so channel 1 has index 0.
AudioAnnulusStreamWriterImpl::AudioAnnulusStreamWriterImpl(AnnulusWriteManager& manager, unsigned channel)
    : m_body(manager.createAudioFileWriter(static_cast<int>(channel))), m_channelIndex(static_cast<std::int32_t>(channel) - 1)
{
}

AudioAnnulusStreamWriterImpl::~AudioAnnulusStreamWriterImpl() = default;

// The metadata is kept by pointer and must outlive the use of this writer. Reserving the header
// comes last because its producer needs the wrapper to be created.
KQE_RESULT AudioAnnulusStreamWriterImpl::create(NALOKQEMasterMetadataEx& metadata, Mutex&)
{
    m_metadata = &metadata;
    m_wrapper.reset(new AudioMXFWrapper);
    // The empty parentheses set the buffer to zero, which is what makes it silence.
    m_silence.reset(new std::uint8_t[kSilenceSize]());
    KQE_RESULT result = m_body.createFile();
    if (result != 0) {
        KQE_LOG_DEBUG(L"%d\n", result);
        return result;
    }
    result = m_wrapper->create(metadata);
    if (result != 0) {
        KQE_LOG_DEBUG(L"%d\n", result);
        return result;
    }
    return m_body.reserveHeader(producer(false));
}

// Turns a frame number into a byte offset: whole bytes per sample times the samples converted from
// the frame number. At 24 bits, 1920 samples give 3 x 1920 = 5760. Before create there is no
// format to go by, and the answer is 0.
unsigned long long AudioAnnulusStreamWriterImpl::getBodyOffsetOfEditUnitBegin(const unsigned long long& frameIndex)
{
    if (!m_metadata)
        return 0;
    return m_metadata->getQuantizationBits() / 8
        * ConvertFunc::Cnv_FpsType_AudioSampleNum(m_metadata->getFps(), frameIndex);
}

unsigned long long AudioAnnulusStreamWriterImpl::getDivideBodyOffset(const unsigned long long& frameIndex)
{
    const unsigned long long begin = getBodyOffsetOfEditUnitBegin(frameIndex);
    // Rounds up, so the division lies at or after the frame's start. With an alignment of 100,
    // say, 250 becomes 300 and 300 stays 300.
    return (begin + kAnnulusAlign - 1) / kAnnulusAlign * kAnnulusAlign;
}

// Appends the samples of one call, which is counted as one frame. A null pointer is accepted only
// for a channel that the disc has and the clip lacks; then silence is written in its place.
KQE_RESULT AudioAnnulusStreamWriterImpl::soundElement(const std::uint8_t* samples, const unsigned long long& length)
{
    if (!m_metadata) {
        KQE_LOG_DEBUG(L"m_ptMXFWrapper is NULL.\n");
        return KQE_ASW_NO_WRAPPER;
    }
    if (!samples) {
        // A channel the clip does not carry is silence of the frame's length (the silence buffer's at most).
        if (m_metadata->getChNum() < m_metadata->getDiscChNum() && length != 0 && length <= kSilenceSize) {
            samples = m_silence.get();
        } else {
            KQE_LOG_DEBUG(L"length:%d\n", static_cast<int>(length));
            return KQE_ASW_PARAM;
        }
    }
    // Reached with real samples but no bytes; an empty element would otherwise be counted as a
    // frame.
    if (length == 0) {
        KQE_LOG_DEBUG(L"length:%d\n", 0);
        return KQE_ASW_PARAM;
    }
    // The capture copies the value of length, and the copy is made straight into the mapped body.
    const KQE_RESULT result = m_body.place(length, [samples, length](std::uint8_t* out) {
        std::memcpy(out, samples, length);
        AnnulusFileIO::countCopy(length);
        return KQE_RESULT(0);
    });
    if (result != 0)
        return result;
    pictureManager().setFrameAudio(static_cast<unsigned>(m_channelIndex), static_cast<long long>(length));
    ++m_elementCount;
    return 0;
}

KQE_RESULT AudioAnnulusStreamWriterImpl::pictureDivideAllocation(const unsigned long long& frameIndex)
{
    const unsigned long long offset = getDivideBodyOffset(frameIndex);
    // Has to be known before divide makes this offset the previous one.
    const bool repeat = m_body.isRepeat(offset);
    int annulusIndex = 0;
    // No lock is passed here, so the writer is called without waiting.
    const KQE_RESULT result = m_body.divide(offset, annulusIndex);
    if (result != 0)
        return result;
    pictureManager().notifyPictureDivideAllocationAudio(static_cast<long long>(offset), static_cast<unsigned>(m_channelIndex));
    KQE_LOG_DEBUG(L"annulusIndex:%d\n", annulusIndex);
    if (repeat)
        KQE_LOG_DEBUG(L"m_nAnnulusOffsetPre:%d\n", static_cast<int>(offset));
    return 0;
}

// Pads and divides the body, then completes the metadata. The clip's end is what remains of the
// received frames: 130 elements with a begin of 10 and a duration of 100 leave 20.
KQE_RESULT AudioAnnulusStreamWriterImpl::close()
{
    if (!m_metadata) {
        KQE_LOG_DEBUG(L"m_ptMXFWrapper is NULL.\n");
        return KQE_ASW_NO_WRAPPER;
    }
    int annulusIndex = 0;
    const KQE_RESULT result = m_body.closeBody(
        [](std::uint8_t* out, unsigned long long size) { return MXFWrapper::setFiller(size, out); }, annulusIndex);
    if (result != 0)
        return result;
    // Read after closeBody, so the length includes the filler.
    const unsigned long long length = m_body.bodyOffset();
    pictureManager().notifyPictureDivideAllocationAudio(static_cast<long long>(length), static_cast<unsigned>(m_channelIndex));
    KQE_LOG_DEBUG(L"annulusIndexannulusIndex:%d\n", annulusIndex);
    // Frames received after the clip's end.
    m_metadata->setVideoClipEnd(static_cast<long long>(m_elementCount) - m_metadata->getVideoClipBegin()
        - m_metadata->getDuration());
    // The audio entries follow each other from FILE_AUDIO1, so index 1 uses the entry after it.
    m_metadata->fileSize[NALOKQEMasterMetadataEx::FILE_AUDIO1 + m_channelIndex] = static_cast<long long>(length);
    return 0;
}

// Makes the callback that builds the header or the footer. It holds a reference to the wrapper, so
// it may be made only after create and used only while that wrapper exists.
AnnulusStreamBody::Producer AudioAnnulusStreamWriterImpl::producer(bool footer)
{
    AudioMXFWrapper& wrapper = *m_wrapper;
    const unsigned short channel = static_cast<unsigned short>(m_channelIndex);
    return [&wrapper, channel, footer](std::uint8_t* buffer, unsigned long long& size) {
        return footer ? wrapper.footer(kAudioKind, channel, buffer, size) : wrapper.header(kAudioKind, channel, buffer, size);
    };
}

// Fills the memory reserved in create. The header must have the same size as then, or writeHeader
// refuses it, so metadata changes in between must not alter its length.
KQE_RESULT AudioAnnulusStreamWriterImpl::Header()
{
    if (!m_wrapper) {
        KQE_LOG_DEBUG(L"m_ptMXFWrapper is NULL.\n");
        return KQE_ASW_NO_WRAPPER;
    }
    unsigned long long size = 0;
    const KQE_RESULT result = m_body.writeHeader(producer(false), size);
    if (result != 0)
        return result;
    // Every audio file records its header size in the first channel's entry.
    m_metadata->headerPartitionSize[NALOKQEMasterMetadataEx::FILE_AUDIO1] = static_cast<long long>(size);
    return 0;
}

KQE_RESULT AudioAnnulusStreamWriterImpl::Footer()
{
    if (!m_wrapper) {
        KQE_LOG_DEBUG(L"m_ptMXFWrapper is NULL.\n");
        return KQE_ASW_NO_WRAPPER;
    }
    return m_body.writeFooter(producer(true));
}

// Only closes the underlying file; padding, the last division and the metadata are the work of
// close.
KQE_RESULT AudioAnnulusStreamWriterImpl::closeFile() { return m_body.closeFile(); }

// Owns the implementation; the methods below add no checks or state of their own.
AudioAnnulusStreamWriter::AudioAnnulusStreamWriter(AnnulusWriteManager& manager, unsigned channel)
    : m_impl(new AudioAnnulusStreamWriterImpl(manager, channel))
{
}

AudioAnnulusStreamWriter::~AudioAnnulusStreamWriter() = default;

KQE_RESULT AudioAnnulusStreamWriter::create(NALOKQEMasterMetadataEx& metadata, Mutex& lock) { return m_impl->create(metadata, lock); }
KQE_RESULT AudioAnnulusStreamWriter::close() { return m_impl->close(); }
KQE_RESULT AudioAnnulusStreamWriter::pictureDivideAllocation(const unsigned long long& frameIndex)
{
    return m_impl->pictureDivideAllocation(frameIndex);
}
KQE_RESULT AudioAnnulusStreamWriter::Footer() { return m_impl->Footer(); }
KQE_RESULT AudioAnnulusStreamWriter::Header() { return m_impl->Header(); }
KQE_RESULT AudioAnnulusStreamWriter::closeFile() { return m_impl->closeFile(); }
KQE_RESULT AudioAnnulusStreamWriter::soundElement(const std::uint8_t* samples, const unsigned long long& length)
{
    return m_impl->soundElement(samples, length);
}
