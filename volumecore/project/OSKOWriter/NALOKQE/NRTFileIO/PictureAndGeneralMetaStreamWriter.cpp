// The picture pointer (I01.PPN) and general metadata (M02.KLV) stream writers.
#include <NRTFileIO/GeneralMetaStreamWriter.h>
#include <NRTFileIO/PicturePointerStreamWriter.h>

#include <algorithm>
#include <cstring>
#include <new>

#include <HdrFtrMod/HdrFtrGlue.h>
#include <NALOKQE/ConvertFunc.h>
#include <NRTFileIO/ImplException.h>
#include <NRTFileIO/NRTMetaFileProvider.h>

namespace {

constexpr KQE_RESULT kGeneralMetaRejected = 0x84000012;
constexpr std::size_t kHeaderBytes = 8;
constexpr std::size_t kEntryBytes = 8;

// Packs one picture into 8 little-endian bytes: 38 bits of offset, 2 of type, 23 of size and 1 of
// flag; higher bits are dropped. Offset 0x123456789 with type 2 gives 89 67 45 23 81, where the
// last byte is 0x01 from the offset plus 2 << 6. Size 0x012345 with flag 1 gives 45 23 81.
void packEntry(unsigned char* out, const PicturePointer::FrameParameter& picture)
{
    const std::uint64_t offset = picture.offset;
    out[0] = static_cast<unsigned char>(offset);
    out[1] = static_cast<unsigned char>(offset >> 8);
    out[2] = static_cast<unsigned char>(offset >> 16);
    out[3] = static_cast<unsigned char>(offset >> 24);
    out[4] = static_cast<unsigned char>(((offset >> 32) & 0x3F) | ((picture.pictureType & 0x03u) << 6));
    out[5] = static_cast<unsigned char>(picture.size);
    out[6] = static_cast<unsigned char>(picture.size >> 8);
    out[7] = static_cast<unsigned char>(((picture.size >> 16) & 0x7F) | ((picture.flag & 0x01u) << 7));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Picture pointer

PicturePointerStreamWriterImpl::PicturePointerStreamWriterImpl() = default;
PicturePointerStreamWriterImpl::~PicturePointerStreamWriterImpl() = default;

// Builds the whole table in memory: an 8-byte header, then one entry for each picture. The former
// image is dropped first, so after a failed call there is nothing to store.
KQE_RESULT PicturePointerStreamWriterImpl::init(const PicturePointer::PicturePointerData& data)
{
    m_data.reset();
    m_size = 0;
    const std::size_t count = data.pictures.size();
    // Three pictures take 8 + 8 * 3 = 32 bytes; an empty list gives the header alone, which is
    // valid.
    const std::size_t size = kHeaderBytes + kEntryBytes * count;
    // The trailing parentheses zero the block, so header bytes 1 to 7, which are not written
    // below, are 0. The nothrow form turns a lack of memory into a result code.
    std::unique_ptr<unsigned char[]> image(new (std::nothrow) unsigned char[size]());
    if (!image)
        return NRTFileIOResult::kNoDocument;
    image[0] = data.header;
    for (std::size_t i = 0; i < count; ++i) {
        const PicturePointer::FrameParameter& picture = data.pictures[i];
        // An invalid entry leaves no image behind, so that a later store fails rather than
        // writing a table with unwritten entries.
        if (picture.pictureType > 3 || picture.offset == 0)
            return NRTFileIOResult::kNoDocument;
        packEntry(&image[kHeaderBytes + kEntryBytes * i], picture);
    }
    // The image becomes visible to store only now, once each entry has passed the checks.
    m_data = std::move(image);
    m_size = size;
    return 0;
}

// Copies the image and keeps it, so store can be repeated until destroy or the next init.
KQE_RESULT PicturePointerStreamWriterImpl::store()
{
    if (!m_data)
        return NRTFileIOResult::kNoDocument;
    m_storedFile.store(m_data.get(), static_cast<std::size_t>(m_size));
    m_stored = true;
    return 0;
}

// Drops the image, after which store fails until a new init. Bytes already in m_storedFile are not
// touched.
void PicturePointerStreamWriterImpl::destroy(unsigned int& code)
{
    m_data.reset();
    m_size = 0;
    code = 0;
}

KQE_RESULT PicturePointerStreamWriter::init(const PicturePointer::PicturePointerData& data)
{
    return forward(m_impl->init(data));
}

// ---------------------------------------------------------------------------------------------
// General metadata

GeneralMetaStreamWriterImpl::GeneralMetaStreamWriterImpl() = default;
GeneralMetaStreamWriterImpl::~GeneralMetaStreamWriterImpl() = default;

// Accepts an empty area even with a null pointer, but not a negative size or a missing pointer for
// a positive one. A refused area leaves the one kept before in place.
KQE_RESULT GeneralMetaStreamWriterImpl::init(const MasterMetadata::DataArea& area)
{
    if (area.size < 0 || (area.size > 0 && !area.data))
        return NRTFileIOResult::kNoDocument;
    keep(area.data, static_cast<std::size_t>(area.size));
    return 0;
}

// Describes the clip to the import function, lets it judge the bytes, and keeps the area it
// returns instead of the input. On rejection the previously kept area stays, unlike in the picture
// pointer's init.
KQE_RESULT GeneralMetaStreamWriterImpl::parse(const unsigned char* bytes, const unsigned long long& size,
                                              const Index::Clip& clip)
{
    // The import takes a 32-bit size; a larger area cannot be general metadata.
    if (!bytes || size > 0x7FFFFFFFull)
        return kGeneralMetaRejected;
    // Zeroed, so the first 10 UMID bytes, which the index does not supply, are 0 in the comparison
    // data, as are the codecs of unused channels.
    MehfClipInfo info{};
    // The index keeps bytes 10 to 31 of the clip's UMID, which the import compares.
    std::memcpy(info.umid + 10, clip.umid, sizeof clip.umid);
    info.duration = static_cast<std::int64_t>(clip.dur);
    info.begin_offset_frame = static_cast<std::int64_t>(clip.video.clipBegin);
    info.fps = ConvertFunc::Cnv_FpsType_MetaFps(clip.fps);
    info.video_codec = ConvertFunc::Cnv_VideoCodecType_MetaVideoCodec(clip.video.type);
    info.video_aspect_ratio = ConvertFunc::Cnv_AspectRatioType_MetaAspectRatio(clip.aspectRatio);
    // Count and loop are capped at 8 entries of audio_codec: a clip with 12 channels is described
    // by its first 8.
    const std::uint32_t channels = std::min<std::uint32_t>(clip.ch, 8);
    info.audio_count = static_cast<std::int32_t>(channels);
    for (std::uint32_t k = 0; k < channels; ++k)
        info.audio_codec[k] = ConvertFunc::Cnv_AudioCodecType_MetaAudioCodec(clip.audio[k].type);
    info.rt_type = ConvertFunc::Cnv_DravikRTMetaType_MetaRMetaKind(clip.rtMeta.type.value);

    MetaArea in;
    // MetaArea takes a non-const pointer, hence the cast.
    in.adrs = const_cast<unsigned char*>(bytes);
    in.size = static_cast<std::int32_t>(size);
    MetaArea out{};
    // A zero return is not enough: the output must also have a size of 0 or more, and an address
    // if it is not empty, since keep copies from it.
    if (__JudgeGenMeta(in, info, out) != 0 || out.size < 0 || (out.size > 0 && !out.adrs))
        return kGeneralMetaRejected;
    keep(out.adrs, static_cast<std::size_t>(out.size));
    return 0;
}

// Takes a private copy, so the caller's area need not outlive the call. The copy is complete
// before m_data changes; if the allocation throws, the old area is still there.
void GeneralMetaStreamWriterImpl::keep(const unsigned char* bytes, std::size_t size)
{
    // An empty area still gets one byte, so that m_data is not null: store reads null as nothing
    // kept, and a size of 0 as an empty file.
    std::shared_ptr<unsigned char> copy(new unsigned char[size ? size : 1], std::default_delete<unsigned char[]>());
    if (size)
        std::memcpy(copy.get(), bytes, size);
    m_data = std::move(copy);
    m_size = size;
}

KQE_RESULT GeneralMetaStreamWriterImpl::store()
{
    if (!m_data)
        return NRTFileIOResult::kNoDocument;
    m_storedFile.store(m_data.get(), static_cast<std::size_t>(m_size));
    m_stored = true;
    return 0;
}

// Returns to the state in which store fails; the stored file itself stays.
void GeneralMetaStreamWriterImpl::destroy(unsigned int& code)
{
    m_data.reset();
    m_size = 0;
    code = 0;
}

KQE_RESULT GeneralMetaStreamWriter::init(const MasterMetadata::DataArea& area)
{
    return forward(m_impl->init(area));
}

KQE_RESULT GeneralMetaStreamWriter::parse(const unsigned char* bytes, const unsigned long long& size,
                                          const Index::Clip& clip)
{
    return forward(m_impl->parse(bytes, size, clip));
}

