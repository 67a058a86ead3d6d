// MetadataPreprocessor_impl: gathers an opened clip from the volume index, its non-real-time
// metadata and its picture pointers, for the whole clip or a frame range widened to whole GOPs.
#include <Reader/MetadataPreprocessor.h>

#include <unistd.h>

#include <algorithm>
#include <limits>
#include <string>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/PATH.h>
#include <OSKOCOREAPI/SDKException.h>
#include <OSKOCOREAPI/xstring.h>
#include <platform/uuid.h>
#include <Reader/DiscAccessBuffer.h>
#include <Reader/HeaderMetadataSynthesis.h>
#include <Reader/MXFHeaderMetadataParser.h>
#include <RVXML/IndexFileManager.h>
#include <RVXML/NonRealTimeMetaManager.h>
#include <util/assertion.h>
#include <Volume/VolumeMetadataCache.h>

namespace OSKOCORE {
namespace NS_ClipReader {

namespace {

// Compared for equality in initialize, not tested as a bit: a mode with further bits set beside
// this one does not select S436M data.
constexpr _OSKO_DATA_ITEM_MODE kDataItemModeS436M = 0x80000000u;

// DV25's smaller frame (525/60): a DV clip's video file holds at least this per frame.
constexpr std::int64_t kDVFrameBytes = 120000;

// Callers pass their own __LINE__ so that the exception names the check that failed, not this
// helper. The noreturn mark lets functions with a return value end in this call without a return
// statement.
[[noreturn]] void failPreprocessor(unsigned long line, long code, const std::string& message)
{
    throw SDKException(__FILE__, line, code, message);
}

// The size of an essence file of the clip; a missing file is bad data of the clip, and so is one
// that is no regular file inside its volume (a link out of it, a FIFO, a device).
std::int64_t preprocessorFileSize(const std::wstring& path, const std::wstring& volumeRoot)
{
    const long long size = FileAccess::faFileSize(path, volumeRoot);
    // A negative size is the signal for a file that can't be used; a size of zero passes here and
    // is left to the callers' own limits.
    if (size < 0)
        failPreprocessor(__LINE__, OSKO_ERROR_DATA, "no essence file " + xercesc_x::w2c(path.c_str()));
    return static_cast<std::int64_t>(size);
}

// A header may take up the whole file but no more: with a file of 4096 bytes, 0 and 4096 pass,
// while -1 and 4097 are refused. `what` just names the kind of file in the message.
void checkHeaderSize(const std::wstring& path, const std::wstring& volumeRoot, std::int64_t header, const char* what)
{
    const std::int64_t size = preprocessorFileSize(path, volumeRoot);
    if (header < 0 || header > size)
        failPreprocessor(__LINE__, OSKO_ERROR_DATA,
            std::string(what) + " header size = " + std::to_string(header) + "/" + std::to_string(size));
}

// Writes two upper-case digits a byte with no separator, high half first, so the bytes 0x06 0x0E
// become "060E". Used for the keys quoted in error messages.
std::string preprocessorHex(const unsigned char* bytes, std::size_t n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

// Whether the key is a generic-container sound element's (version byte ignored).
bool isSoundElementKey(const unsigned char* key)
{
    static const unsigned char sound[13] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x00,
                                            0x0D, 0x01, 0x03, 0x01, 0x16};
    // Byte 7 is skipped and the comparison ends before byte 13, so the last three bytes of the key
    // may hold anything. The caller must supply at least 13 readable bytes.
    return std::equal(sound, sound + 7, key) && std::equal(sound + 8, sound + 13, key + 8);
}

// Whether a sound element may be followed by the key: a fill item or a partition pack.
bool mayFollowSoundElement(const unsigned char* key)
{
    static const unsigned char fill[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x00,
                                           0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};
    static const unsigned char partition[13] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                                                0x0D, 0x01, 0x02, 0x01, 0x01};
    // The two patterns are matched differently: the fill key in full except byte 7, the partition
    // key by its first 13 bytes including byte 7, which leaves its last three free. Needs 16
    // readable bytes.
    return (std::equal(fill, fill + 7, key) && std::equal(fill + 8, fill + 16, key + 8)) ||
           std::equal(partition, partition + 13, key);
}

// An essence file open for reading, closed when it goes.
class PreprocessorEssenceFile {
public:
    // If the open throws, the object never comes into being and its destructor does not run, so
    // there is no descriptor to close twice or by mistake.
    PreprocessorEssenceFile(const std::wstring& path, const std::wstring& volumeRoot)
        : m_descriptor(FileAccess::faOpenRead(path, volumeRoot))
    {
    }
    ~PreprocessorEssenceFile() { ::close(m_descriptor); }
    // A copy would hold the same descriptor and both destructors would close it, the second
    // perhaps hitting a file opened since under that number.
    PreprocessorEssenceFile(const PreprocessorEssenceFile&) = delete;
    PreprocessorEssenceFile& operator=(const PreprocessorEssenceFile&) = delete;

    // Exactly n bytes at offset.
    void readAt(std::int64_t offset, std::int64_t n, unsigned char* bytes) const
    {
        // The seek moves the descriptor's file position, which the read then depends on. Although
        // the method is const, two threads must not call it on the same object at once.
        FileAccess::faSeek(m_descriptor, offset);
        FileAccess::faRead(m_descriptor, n, bytes);
    }

private:
    // Owned by this object from construction to destruction.
    int m_descriptor;
};

// An audio file holds its samples clip-wrapped: one sound element whose key and BER length end at
// the header, and after whose value a fill item, a partition or the end of the file comes. Its
// value holds the samples of the clip's edit units but the last (the source's cadence may differ
// from the layout's by some samples); one that claims more than the file holds is damaged, unless
// the file is cut short (which the read reports). A file shifted or with another length is not the
// sound the clip lays out and is refused, as a picture element is.
void checkSoundElement(const std::wstring& path, const std::wstring& volumeRoot, std::int64_t header,
                       std::int64_t leastValue, std::int64_t layoutValue, std::uint32_t ch)
{
    const std::int64_t size = preprocessorFileSize(path, volumeRoot);
    const std::string where = " @ ch " + std::to_string(ch);
    // The smallest possible header is 17 bytes: a 16-byte key and a one-byte length. This also
    // turns away a negative header before it serves as a file offset.
    if (header < 17 || header > size)
        failPreprocessor(__LINE__, OSKO_ERROR_DATA,
            "audio header size = " + std::to_string(header) + "/" + std::to_string(size) + where);
    const PreprocessorEssenceFile file(path, volumeRoot);
    // The longest length form handled is nine bytes: the leading byte and eight more, as many as
    // fit in the 64-bit value below.
    constexpr std::int64_t kKeyAndLongestLength = 16 + 9;
    unsigned char before[kKeyAndLongestLength] = {};
    // A header shorter than 25 bytes is read from its start, so the offset header - held can't
    // become negative.
    const std::int64_t held = std::min(header, kKeyAndLongestLength);
    // One past the last header byte, which is where the element's value begins; key and length are
    // searched for backwards from here.
    const unsigned char* const end = before + held;
    file.readAt(header - held, held, before);

    // The length's first byte says how many bytes it takes: itself below 0x80, else 0x80 + n and n more.
    const std::int64_t room = size - header;
    // -1 stands for "no length found yet". The loop stops at the first fit, and a found length is
    // never negative.
    std::int64_t length = -1;
    // The length can't be recognised from its end, so each size n from 1 to 9 is tried. The test n
    // + 16 <= held keeps the key, which starts 16 bytes before the length, inside the buffer.
    for (std::int64_t n = 1; n <= 9 && n + 16 <= held && length < 0; ++n) {
        const unsigned char* ber = end - n;
        // With the last bytes 83 01 00 00, n = 1 sees 00, a valid short form, but no sound key
        // stands before it. At n = 4 the first byte is 0x80 | 3 and the key fits, giving 0x010000
        // = 65536. The key test is what rules out such chance matches.
        const bool form = n == 1 ? ber[0] < 0x80 : ber[0] == (0x80 | (n - 1));
        if (!form || !isSoundElementKey(ber - 16))
            continue;
        // The short form carries its value in its only byte; the longer forms start from 0 and
        // take the bytes after the first, most significant first.
        std::uint64_t value = n == 1 ? ber[0] : 0;
        for (std::int64_t i = 1; i < n; ++i)
            value = value << 8 | ber[i];
        // A length larger than the rest of the file is replaced by the greatest signed value. It
        // then compares as over `room`, and a huge unsigned number can't turn negative in the
        // conversion.
        length = value > static_cast<std::uint64_t>(room) ? std::numeric_limits<std::int64_t>::max()
                                                          : static_cast<std::int64_t>(value);
    }
    // The message quotes 16 bytes from at most 24 before the end of the header. As held is at
    // least 17 here, that range stays inside the buffer.
    if (length < 0)
        failPreprocessor(__LINE__, OSKO_ERROR_DATA,
            "sound element key = " + preprocessorHex(end - std::min<std::int64_t>(held, 24), 16) + where);
    // With a layout of 9600 bytes and 9000 left in the file, a claimed 9600 passes as a file cut
    // short. With all 9600 present, a claimed 10000 is refused. A length under leastValue is
    // refused in both cases.
    const bool cutShort = room < layoutValue;
    if (length < leastValue || (length > room && !cutShort))
        failPreprocessor(__LINE__, OSKO_ERROR_DATA,
            "sound element size = " + (length > room ? "over " + std::to_string(room) : std::to_string(length)) +
                "/" + std::to_string(layoutValue) + where);
    // The next key is read just when 16 bytes remain after the value; a shorter tail is not
    // examined. The greatest-value length from above fails this test too, so header + length can't
    // overflow.
    if (length <= room - 16) {
        unsigned char next[16] = {};
        file.readAt(header + length, 16, next);
        if (!mayFollowSoundElement(next))
            failPreprocessor(__LINE__, OSKO_ERROR_DATA,
                "key after the sound element = " + preprocessorHex(next, sizeof next) + where);
    }
}

} // namespace

MetadataPreprocessor::~MetadataPreprocessor() = default;

// Stores its arguments and nothing else; the view fields are filled by the create overloads.
// Parameters share the members' names, so inside each initialiser the name in parentheses is the
// parameter. picturePointerProcessor is null for a clip that is not HD.
MetadataPreprocessor_impl::MetadataPreprocessor_impl(std::shared_ptr<VolumeMetadataCache> cache,
    const std::wstring& volumeRoot, const std::wstring& clipId, std::shared_ptr<RVXML::IndexFileManager> index,
    std::shared_ptr<RVXML::NonRealTimeMetaManager> nrtMetaManager,
    std::shared_ptr<PicturePointerProcessor> picturePointerProcessor,
    std::shared_ptr<InstanceUIDGenerator> instanceUIDGenerator, std::int64_t s436mDataSize, bool osko23Mode)
    : volumeRoot(volumeRoot)
    , clipId(clipId)
    , s436mDataSize(s436mDataSize)
    , osko23Mode(osko23Mode)
    , metadataCache(std::move(cache))
    , indexFileManager(std::move(index))
    , nrtMetaManager(std::move(nrtMetaManager))
    , picturePointerProcessor(std::move(picturePointerProcessor))
    , instanceUIDGenerator(std::move(instanceUIDGenerator))
{
}

MetadataPreprocessor_impl::~MetadataPreprocessor_impl() = default;

// The part common to both create overloads: loads the clip's metadata, builds the object, checks
// the index against the files and works out the reference annulus length. It leaves the four view
// fields unset, so a caller must fill them before the object is used.
std::shared_ptr<MetadataPreprocessor_impl> MetadataPreprocessor_impl::initialize(
    std::shared_ptr<VolumeMetadataCache> cache, std::shared_ptr<RVXML::IndexFileManager> index,
    const std::wstring& volumeRoot, const std::wstring& clipId, const _OSKO_DATA_ITEM_MODE& dataItemMode,
    bool osko23Mode)
{
    // Both pointers are used without further tests from here on, so they are checked before the
    // first lookup.
    assertionCheck(__FILE__, __LINE__, index != nullptr, OSKO_ERROR_INTERNAL, "no index");
    assertionCheck(__FILE__, __LINE__, cache != nullptr, OSKO_ERROR_INTERNAL, "no metadata cache");
    const RVXML::VideoCodecType& codec = index->getVideoType(clipId);
    const bool sd = codec.isSD();
    const bool hd = codec.isHD();

    // Stays 0 unless the S436M mode was asked for. An SD clip in that mode passes as long as the
    // index reports a size of 0 for it.
    std::int64_t s436m = 0;
    if (dataItemMode == kDataItemModeS436M) {
        s436m = static_cast<std::int64_t>(index->getRtmetaS436MDataSize(clipId));
        if (s436m != 0 && sd)
            failPreprocessor(__LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, "S436M data is specified for SD clip");
    }

    // A manager of this preprocessor's own, parsed anew from the cached file. The partial create
    // narrows it to a range, which must not reach another preprocessor of the same clip.
    auto nrtMetaManager = std::make_shared<RVXML::NonRealTimeMetaManager>();
    const auto nrtFile = cache->getNrtMetaCache(clipId);
    assertionCheck(__FILE__, __LINE__, nrtFile != nullptr, OSKO_ERROR_INTERNAL, "nrt metadata not cached");
    nrtMetaManager->parse(*nrtFile->getStream());

    // Left null for a clip that is not HD. Methods that use the picture pointers therefore test
    // isHD() first.
    std::shared_ptr<PicturePointerProcessor> picturePointerProcessor;
    if (hd) {
        const auto pictureFile = cache->getPictPtrCache(clipId);
        assertionCheck(__FILE__, __LINE__, pictureFile != nullptr, OSKO_ERROR_INTERNAL, "picture pointer not cached");
        picturePointerProcessor = PicturePointerProcessor::create(pictureFile->getStream());
    }

    // The new UUID becomes the base of this preprocessor's instance UIDs, so opening the same clip
    // twice gives two different sets. Failure to get one stops the opening, since the zeroed bytes
    // would otherwise be the base.
    platform::UuidBytes uuid {};
    util::assertion_check(platform::newRandomUuid(uuid), "CFUUIDCreate() succeeded");
    MXFUID base;
    std::copy(uuid.begin(), uuid.end(), base.bytes.begin());

    std::shared_ptr<MetadataPreprocessor_impl> preprocessor(new MetadataPreprocessor_impl(cache, volumeRoot, clipId,
        index, nrtMetaManager, picturePointerProcessor, std::make_shared<InstanceUIDGenerator>(base), s436m,
        osko23Mode));
    // Runs on the finished object because it uses the ordinary getters. It comes before any header
    // is generated, and if it throws, the shared pointer destroys the half-prepared object.
    preprocessor->checkIndexAgainstFiles();
    preprocessor->calculateReferenceAnnulusLength();
    return preprocessor;
}

// The counts of the index are the volume's word about files that may say otherwise; whatever sizes
// a table or a read of the header later, for a read or for a size, is held against the files first.
void MetadataPreprocessor_impl::checkIndexAgainstFiles() const
{
    // The instance-UID numbering has room for 4 sound tracks, 8 in the wide layout (D-10 codes its
    // channels as one track of up to 8).
    const std::uint32_t room = isD10() ? 8 : maxInstanceUIDChannels(isHD422() || isZorvIntra());
    // Two separate numbers of the index: the audio files it lists and the channels it gives the
    // clip. There may be more files than channels but not fewer, and the channels must also fit
    // the UID numbering.
    const std::uint64_t audioEntries = indexFileManager->getNumberOfAudio(clipId);
    const std::uint32_t channels = indexFileManager->getClipCh(clipId);
    if (channels > room || channels > audioEntries)
        failPreprocessor(__LINE__, OSKO_ERROR_DATA,
            "audio channels = " + std::to_string(channels) + " (audio files " + std::to_string(audioEntries) +
                ", room " + std::to_string(room) + ")");

    // Widened before adding, since two 32-bit counts could wrap to a small sum and slip past the
    // comparison with the table.
    const std::uint64_t presented = std::uint64_t(getGopPrecharge(true)) + std::uint64_t(getEffectiveDuration(true));
    if (isHD()) {
        const std::uint32_t pictures = picturePointerProcessor->getNumberOfFrames();
        if (pictures == 0 || getEffectiveDuration(true) == 0)
            failPreprocessor(__LINE__, OSKO_ERROR_DATA, "HD clip of no frames");
        // The table may hold more pictures than are presented, but not fewer: a precharge of 2 and
        // a duration of 300 need at least 302 entries. The partial create relies on this when it
        // indexes the table.
        if (presented > pictures)
            failPreprocessor(__LINE__, OSKO_ERROR_PICTUREPOINTER,
                "picture pointer entries = " + std::to_string(pictures) + " for frames = " + std::to_string(presented));
    }

    // The sizes checked here later serve as offsets where the essence starts. Audio is checked for
    // every listed file, not just for the clip's channel count, and real-time metadata just when
    // the index says the clip has it.
    checkHeaderSize(getVideoFileName(), volumeRoot, getVideoHeaderSize(), "video");
    for (std::uint32_t ch = 0; ch < audioEntries; ++ch)
        checkHeaderSize(getAudioFileName(ch), volumeRoot, getAudioHeaderSize(ch), "audio");
    if (indexFileManager->testRtmeta(clipId))
        checkHeaderSize(getRtmetaFileName(), volumeRoot, getRtMetadataHeaderSize(), "real-time metadata");
}

// A clip file to be read: its video file holds every frame of the view, and each audio file its
// sound where the clip lays it out. A size is given without it.
void MetadataPreprocessor_impl::checkClipAgainstFiles() const
{
    // HD is left out because its pictures vary in size and their number was already held against
    // the picture pointers in checkIndexAgainstFiles.
    if (!isHD()) {
        const std::uint64_t presented = std::uint64_t(getGopPrecharge(true)) + std::uint64_t(getEffectiveDuration(true));
        const std::int64_t videoHeader = getVideoHeaderSize();
        // Every frame of a constant-size codec holds at least its coded picture in the video file.
        std::int64_t frameBytes = 1;
        // DV needs its own figure because its rows in kConstantPictureSizes have no data size, and
        // getPictureDataSize would throw. The 1280x720 codec has no row at all, so it keeps the
        // minimum of one byte a frame.
        if (isDV())
            frameBytes = kDVFrameBytes;
        else if (isD10() ||
            (isZorvIntra() && getVideoCodec().getData() != RVXML::NS_VIDEOCODEC::VIDEOCODEC_AVC100CBG_1280_720_L41))
            frameBytes = getPictureDataSize(0);
        const std::int64_t videoBytes = preprocessorFileSize(getVideoFileName(), volumeRoot) - videoHeader;
        // Dividing the bytes avoids the overflow that multiplying the frames could cause. At
        // 250000 bytes a frame, 2400000 bytes hold 9 whole frames, so a clip of 10 is refused.
        if (std::int64_t(presented) > videoBytes / frameBytes)
            failPreprocessor(__LINE__, OSKO_ERROR_DATA,
                "clip duration = " + std::to_string(presented) + " beyond video file of " + std::to_string(videoBytes) +
                    " bytes");
    }
    // The sample bytes of the edit units the clip's essence files hold, in the layout's cadence.
    const std::uint32_t frames = getNumberOfFrames(true);
    // Checks the audio of the whole clip, whatever range this preprocessor presents, because the
    // files are laid out for the whole clip.
    for (std::uint32_t ch = 0; ch < getNumberOfAudioChannels(); ++ch) {
        const std::int64_t header = getAudioHeaderSize(ch);
        // Both stay 0 for no frames, a negative header or a codec that is neither 16 nor 24 bits.
        // checkSoundElement then still checks the header and the key, while any length that fits
        // in the file is long enough.
        std::int64_t least = 0;
        std::int64_t layout = 0;
        const RVXML::AudioCodecType& codec = getAudioCodec(ch);
        // The codec is tested first because getAudioSampleSize throws for other sample sizes, and
        // frames != 0 keeps frames - 1 below from wrapping.
        if (frames != 0 && header >= 0 && (codec.is16BitsPerSample() || codec.is24BitsPerSample())) {
            const auto samples =
                AudioOffsetCalculator::create(getEditRate(), getAudioSampleRate(ch), getAudioSampleSize(ch), header);
            // For example, 25 frames a second at 16 bits give 48000 / 25 * 2 = 3840 bytes an edit
            // unit. Ten frames make a layout of 38400 bytes, and `least` is the first nine, 34560.
            layout = samples->getExtentFromEditUnitExtent({0, frames}).length;
            least = samples->getExtentFromEditUnitExtent({0, frames - 1}).length;
        }
        checkSoundElement(getAudioFileName(ch), volumeRoot, header, least, layout, ch);
    }
}

// Opens the whole clip: the view fields take the values the getters give for whole = true, so
// isPartial() is false. They are set before generateHeaderMetadata so that the header is made with
// the view in place.
std::shared_ptr<MetadataPreprocessor> MetadataPreprocessor_impl::create(std::shared_ptr<VolumeMetadataCache> cache,
    std::shared_ptr<RVXML::IndexFileManager> index, const std::wstring& volumeRoot, const std::wstring& clipId,
    const _OSKO_DATA_ITEM_MODE& dataItemMode, bool osko23Mode, bool render)
{
    const auto preprocessor = initialize(cache, index, volumeRoot, clipId, dataItemMode, osko23Mode);
    preprocessor->gopPrechargeBegin = 0;
    preprocessor->gopPrecharge = preprocessor->getGopPrecharge(true);
    preprocessor->effectiveDuration = preprocessor->getEffectiveDuration(true);
    preprocessor->numberOfFrames = preprocessor->getNumberOfFrames(true);
    const bool notBasic = index->getRtmetaType(clipId).getData() != RVXML::NS_RTMETAKIND::RTMETAKIND_BASIC;
    preprocessor->generateHeaderMetadata(clipId, render, dataItemMode, notBasic);
    return preprocessor;
}

// Opens `duration` frames from `offset`, counted from the first presented frame and not from the
// start of the file. The kept pictures may reach beyond the range on both sides, so that it can be
// decoded.
std::shared_ptr<MetadataPreprocessor> MetadataPreprocessor_impl::create(std::shared_ptr<VolumeMetadataCache> cache,
    std::shared_ptr<RVXML::IndexFileManager> index, const std::wstring& volumeRoot, const std::wstring& clipId,
    const _OSKO_DATA_ITEM_MODE& dataItemMode, bool osko23Mode, unsigned int offset, unsigned int duration,
    bool render)
{
    const auto preprocessor = initialize(cache, index, volumeRoot, clipId, dataItemMode, osko23Mode);
    // In 64 bits: offset + duration must not wrap past the clip's end.
    const std::uint64_t effective = preprocessor->getEffectiveDuration(true);
    // In a clip of 100 frames, offset 90 with duration 10 is accepted and with duration 11
    // refused. An empty range is refused as well.
    if (duration == 0 || offset >= effective || std::uint64_t(offset) + duration > effective)
        failPreprocessor(__LINE__, OSKO_ERROR_INVALID_PARAMETER,
            "invalid partial parameters (offset = " + std::to_string(offset) +
                ", duration = " + std::to_string(duration) + ")");

    const RVXML::VideoCodecType& codec = index->getVideoType(clipId);
    // These codecs need no neighbouring pictures, so the range is taken exactly as asked, with no
    // precharge and no extra frames.
    if (codec.isSD() || codec.isZorvIntra()) {
        preprocessor->gopPrechargeBegin = offset;
        preprocessor->gopPrecharge = 0;
        preprocessor->effectiveDuration = duration;
        preprocessor->numberOfFrames = duration;
    } else {
        // From the key frame the first wanted picture depends on to the last picture before the
        // next I picture after the range.
        const std::vector<PictureTableElement>& table = preprocessor->getPictureTableArray();
        const std::int64_t size = static_cast<std::int64_t>(table.size());
        // Position of the first wanted picture in display order, with the clip's own precharge
        // counted in. Signed 64-bit values are used because the table's offsets are added to it
        // and may lead backwards.
        const std::int64_t first = std::int64_t(preprocessor->getGopPrecharge(true)) + offset;
        // With precharge 2 and offset 10, first is 12; a temporalOffset of 1 there gives coded 13.
        // A position past the table is passed on unchanged, so the next test reports it and no
        // entry is read.
        const std::int64_t coded = first < size ? first + table[first].temporalOffset : first;
        if (coded < 0 || coded >= size)
            failPreprocessor(__LINE__, OSKO_ERROR_INTERNAL,
                "no picture pointer entry for frame #" + std::to_string(first) + "in display order (#" +
                    std::to_string(coded) + " in coded order)");
        // The fallback is the start of the clip, taken when flag 0x08 is set or the key frame
        // would lie before the table. Continuing the example, a keyFrameOffset of -4 at picture 13
        // gives begin 9.
        std::int64_t begin = 0;
        if ((table[coded].flags & 0x08) == 0 && coded + table[coded].keyFrameOffset >= 0)
            begin = coded + table[coded].keyFrameOffset;
        // Starts just past the wanted frames and moves on while either of the two low flag bits is
        // set. With duration 5 it starts at 17; if 17 and 18 have such bits and 19 has none, end
        // is 19. The size test comes first so that the table is not read past its end.
        std::int64_t end = first + duration;
        while (end < size && (table[end].flags & 0x03) != 0)
            ++end;
        end = std::min(end, size);
        // Without this, a begin after first would wrap the unsigned precharge below to a huge
        // number, and an empty range would give no frames.
        if (begin > first || begin >= end)
            failPreprocessor(__LINE__, OSKO_ERROR_PICTUREPOINTER,
                "key frame #" + std::to_string(begin) + " of frame #" + std::to_string(first));
        // The example ends with begin 9, precharge 12 - 9 = 3, duration 5 and 19 - 9 = 10 frames.
        // Precharge plus duration may be less than the frame count, the rest being the pictures
        // taken after the range.
        preprocessor->gopPrechargeBegin = static_cast<std::uint32_t>(begin);
        preprocessor->gopPrecharge = static_cast<std::uint32_t>(first - begin);
        preprocessor->effectiveDuration = duration;
        preprocessor->numberOfFrames = static_cast<std::uint32_t>(end - begin);
    }

    // The non-real-time metadata is cut to the range before the header is generated. It gets the
    // offset as requested, without precharge or the widening to whole GOPs.
    preprocessor->nrtMetaManager->partial(offset, duration, preprocessor->getEditRate());
    preprocessor->generateHeaderMetadata(clipId, render, 0, true);
    return preprocessor;
}

// Compares the stored view with the whole clip's values, not with how the object was created. A
// requested range that gives the same four values as the whole clip therefore does not count as
// partial.
bool MetadataPreprocessor_impl::isPartial() const
{
    return gopPrechargeBegin != 0 || gopPrecharge != getGopPrecharge(true) ||
        effectiveDuration != getEffectiveDuration(true) || numberOfFrames != getNumberOfFrames(true);
}

std::uint32_t MetadataPreprocessor_impl::calculateReferenceAnnulusLength()
{
    // The result is two seconds of frames at the nominal rate: 30000/1001 gives 60, 24000/1001
    // gives 48 and 25/1 gives 50. Another denominator is an error, and the stored value stays
    // untouched.
    const MXFRational rate = getEditRate();
    if (rate.denominator == 1001)
        referenceAnnulusLength = static_cast<std::uint32_t>(rate.numerator / 500);
    else if (rate.denominator == 1)
        referenceAnnulusLength = static_cast<std::uint32_t>(2 * rate.numerator);
    else
        failPreprocessor(__LINE__, OSKO_ERROR_INTERNAL,
            "edit rate = " + std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator));
    return referenceAnnulusLength;
}

std::uint32_t MetadataPreprocessor_impl::getGopPrechargeBegin(bool whole) const
{
    // As in the three getters below, `whole` asks for the entire clip and false for the view that
    // create stored. The false form has meaning once create has set the fields.
    return whole ? 0 : gopPrechargeBegin;
}

std::uint32_t MetadataPreprocessor_impl::getNumberOfFrames(bool whole) const
{
    if (!whole)
        return numberOfFrames;
    // For HD the count comes from the picture pointers and so includes pictures outside the
    // presented duration, such as the precharge. For other clips it is simply the clip's duration.
    return isHD() ? picturePointerProcessor->getNumberOfFrames() : indexFileManager->getClipDur(clipId);
}

std::uint32_t MetadataPreprocessor_impl::getGopPrecharge(bool whole) const
{
    // The whole clip's precharge is the position in the video file where presentation begins.
    return whole ? indexFileManager->getVideoClipBegin(clipId) : gopPrecharge;
}

std::uint32_t MetadataPreprocessor_impl::getEffectiveDuration(bool whole) const
{
    return whole ? indexFileManager->getClipDur(clipId) : effectiveDuration;
}

MXFRational MetadataPreprocessor_impl::getEditRate() const
{
    return indexFileManager->getClipFps(clipId).getFrameRate();
}

std::uint32_t MetadataPreprocessor_impl::getNumberOfAudioChannels() const
{
    // This is the number of audio files in the index, which may exceed the channel count that
    // checkIndexAgainstFiles reads with getClipCh.
    return static_cast<std::uint32_t>(indexFileManager->getNumberOfAudio(clipId));
}

UMID MetadataPreprocessor_impl::getMpUmid() const
{
    return indexFileManager->getClipUmid(clipId);
}

std::uint64_t MetadataPreprocessor_impl::getHeaderMetadataSize() const
{
    return headerMetadata.size();
}

const std::vector<unsigned char>& MetadataPreprocessor_impl::getHeaderMetadata() const
{
    // A reference to the stored buffer, valid as long as this object and its contents unchanged;
    // getHeaderMetadataSize reports the same buffer's length.
    return headerMetadata;
}

std::uint32_t MetadataPreprocessor_impl::getReferenceAnnulusLength() const
{
    return referenceAnnulusLength;
}

MXFRational MetadataPreprocessor_impl::getAspectRatio() const
{
    return indexFileManager->getClipAspectRatio(clipId).getMXFRationalValue();
}

std::wstring MetadataPreprocessor_impl::getRtmetaFileName() const
{
    return PATH::RLARTMetaPath(volumeRoot, clipId);
}

std::int64_t MetadataPreprocessor_impl::getRtMetadataHeaderSize() const
{
    return indexFileManager->getRtmetaHeader(clipId);
}

std::uint32_t MetadataPreprocessor_impl::getRtmetaEditUnitSize() const
{
    // The numerator is enough to tell the double rates, 50/1 and 60000/1001, from the others. They
    // get half the size, which keeps the data rate level: 50 * 3072 and 25 * 6144 are both 153600
    // bytes a second.
    const std::int32_t numerator = getEditRate().numerator;
    return numerator == 50 || numerator == 60000 ? 3072 : 6144;
}

UMID MetadataPreprocessor_impl::getAudioUmid(unsigned int ch) const
{
    return indexFileManager->getAudioUmid(clipId, ch);
}

std::wstring MetadataPreprocessor_impl::getAudioFileName(unsigned int ch) const
{
    return PATH::RLAAudioPath(volumeRoot, clipId, ch);
}

std::int64_t MetadataPreprocessor_impl::getAudioHeaderSize(unsigned int ch) const
{
    return indexFileManager->getAudioHeader(clipId, ch);
}

const RVXML::AudioCodecType& MetadataPreprocessor_impl::getAudioCodec(unsigned int ch) const
{
    return indexFileManager->getAudioType(clipId, ch);
}

bool MetadataPreprocessor_impl::isNonLPCM(unsigned int ch) const
{
    return getAudioCodec(ch).isNonLPCM();
}

// Bytes per sample of one channel. A codec that is neither 16 nor 24 bits throws, so callers that
// may meet one must test the codec beforehand.
std::uint32_t MetadataPreprocessor_impl::getAudioSampleSize(unsigned int ch) const
{
    const RVXML::AudioCodecType& codec = getAudioCodec(ch);
    if (codec.is16BitsPerSample())
        return 2;
    if (codec.is24BitsPerSample())
        return 3;
    failPreprocessor(__LINE__, OSKO_ERROR_INTERNAL,
        "audio codec @ ch " + std::to_string(ch) + " = " + std::to_string(codec.getData()));
}

MXFRational MetadataPreprocessor_impl::getAudioSampleRate(unsigned int) const
{
    // Fixed at 48 kHz for every channel, which is why the channel argument has no name.
    return {48000, 1};
}

std::uint32_t MetadataPreprocessor_impl::getAudioTrackDestination(unsigned int ch) const
{
    return indexFileManager->getAudioTrackDst(clipId, ch).getIntegerValue();
}

UMID MetadataPreprocessor_impl::getVideoUmid() const
{
    return indexFileManager->getVideoUmid(clipId);
}

std::wstring MetadataPreprocessor_impl::getVideoFileName() const
{
    return PATH::RLAVideoPath(volumeRoot, clipId);
}

std::int64_t MetadataPreprocessor_impl::getVideoHeaderSize() const
{
    return indexFileManager->getVideoHeader(clipId);
}

const RVXML::VideoCodecType& MetadataPreprocessor_impl::getVideoCodec() const
{
    // Looked up in the index on each call, so the isXxx tests below follow the index and keep no
    // copy of their own.
    return indexFileManager->getVideoType(clipId);
}

bool MetadataPreprocessor_impl::isD10() const
{
    return getVideoCodec().isD10();
}

bool MetadataPreprocessor_impl::isDV() const
{
    return getVideoCodec().isDV();
}

bool MetadataPreprocessor_impl::isZorvIntra() const
{
    return getVideoCodec().isZorvIntra();
}

bool MetadataPreprocessor_impl::isSD() const
{
    return getVideoCodec().isSD();
}

bool MetadataPreprocessor_impl::isHD() const
{
    return getVideoCodec().isHD();
}

bool MetadataPreprocessor_impl::isHD422() const
{
    return getVideoCodec().isHD422();
}

bool MetadataPreprocessor_impl::isHD420_720P() const
{
    return getVideoCodec().isHD420_720P();
}

namespace {

// fps 2, 4 and 6 (59.94i, 59.94p, 29.97p) count drop-frame timecode; 2, 3 and 6 (59.94i, 23.98p,
// 29.97p) run at a fractional rate.
bool isDropFps(std::uint32_t fps)
{
    return fps == 2 || fps == 4 || fps == 6;
}

bool isFractionalFps(std::uint32_t fps)
{
    return fps == 2 || fps == 3 || fps == 6;
}

// One row per constant-size codec. The fps test picked by byFractional chooses between the True
// and False columns.
struct ConstantPictureSizes {
    std::uint32_t codec;
    bool byFractional; // else by drop-frame timecode
    // Bytes from one edit unit to the next in the file, each a multiple of 512 and larger than the
    // coded picture where one is given: 208896 against 208541 for QDT50 with drop-frame timecode.
    std::uint64_t editUnitTrue, editUnitFalse;
    std::uint32_t dataTrue, dataFalse; // 0: no fixed data size
};

// The lookups below search by codec, and one without a row makes them throw. A new constant-size
// codec therefore needs a row here before its sizes can be asked for.
constexpr ConstantPictureSizes kConstantPictureSizes[] = {
    {RVXML::NS_VIDEOCODEC::VIDEOCODEC_DV25_411, false, 108544, 129024, 0, 0},
    {RVXML::NS_VIDEOCODEC::VIDEOCODEC_DV25_420, false, 108544, 129024, 0, 0},
    {RVXML::NS_VIDEOCODEC::VIDEOCODEC_QDT30, false, 126976, 151552, 125125, 150000},
    {RVXML::NS_VIDEOCODEC::VIDEOCODEC_QDT40, false, 167936, 200704, 166833, 200000},
    {RVXML::NS_VIDEOCODEC::VIDEOCODEC_QDT50, false, 208896, 251904, 208541, 250000},
    {RVXML::NS_VIDEOCODEC::VIDEOCODEC_AVC50CBG_1440_1080, true, 233472, 282624, 232960, 281088},
    {RVXML::NS_VIDEOCODEC::VIDEOCODEC_AVC100CBG_1920_1080_L41, true, 473088, 569344, 472576, 568832},
    {RVXML::NS_VIDEOCODEC::VIDEOCODEC_AVC100CBG_1920_1080_L42, true, 473088, 569344, 472576, 568832},
};

} // namespace

std::uint64_t MetadataPreprocessor_impl::getPictureEditUnitSize() const
{
    // 0 tells the caller that the edit units have no constant size and that the picture table must
    // be used instead.
    if (isHD())
        return 0;
    const std::uint32_t codec = getVideoCodec().getData();
    const std::uint32_t fps = indexFileManager->getClipFps(clipId).getData();
    // QDT30 at fps 2 counts drop-frame, so it takes 126976; at an fps outside 2, 4 and 6 it takes
    // 151552.
    for (const ConstantPictureSizes& row : kConstantPictureSizes)
        if (row.codec == codec)
            return (row.byFractional ? isFractionalFps(fps) : isDropFps(fps)) ? row.editUnitTrue : row.editUnitFalse;
    failPreprocessor(__LINE__, OSKO_ERROR_INTERNAL, "unexpected video codec = " + std::to_string(codec));
}

std::uint32_t MetadataPreprocessor_impl::getPictureDataSize(unsigned int frame) const
{
    // `frame` matters for HD alone, where it indexes the table of the whole clip; for
    // constant-size codecs it is ignored.
    if (isHD())
        return getPictureTable(frame).pictureSize;
    const std::uint32_t codec = getVideoCodec().getData();
    const std::uint32_t fps = indexFileManager->getClipFps(clipId).getData();
    // Rows with a data size of 0 are skipped, so asking for a DV picture's size ends in the error
    // below, although its edit unit size is known.
    for (const ConstantPictureSizes& row : kConstantPictureSizes)
        if (row.codec == codec && row.dataTrue != 0)
            return (row.byFractional ? isFractionalFps(fps) : isDropFps(fps)) ? row.dataTrue : row.dataFalse;
    failPreprocessor(__LINE__, OSKO_ERROR_INTERNAL, "unexpected video codec = " + std::to_string(codec));
}

std::uint32_t MetadataPreprocessor_impl::getMaxGop() const
{
    // The HD test guards the pointer, which is null for other clips; 0 is the answer for them here
    // and in getBPictureCount.
    return isHD() ? picturePointerProcessor->getMaxGop() : 0;
}

std::uint32_t MetadataPreprocessor_impl::getBPictureCount() const
{
    return isHD() ? picturePointerProcessor->getBPictureCount() : 0;
}

// The index counts from the start of the whole clip's table. For a partial view the caller has to
// add getGopPrechargeBegin(false) itself.
const PictureTableElement& MetadataPreprocessor_impl::getPictureTable(unsigned int index) const
{
    const std::vector<PictureTableElement>& table = getPictureTableArray();
    if (index >= table.size())
        failPreprocessor(__LINE__, OSKO_ERROR_PICTUREPOINTER,
            "picture table index = " + std::to_string(index) + "/" + std::to_string(table.size()));
    return table[index];
}

const std::vector<PictureTableElement>& MetadataPreprocessor_impl::getPictureTableArray() const
{
    // Must come before the next line, which would otherwise go through a null pointer for a clip
    // that is not HD.
    assertionCheck(__FILE__, __LINE__, isHD(), OSKO_ERROR_INTERNAL, "picture table access in SD");
    return picturePointerProcessor->getPictureTableArray();
}

const std::vector<unsigned char>& MetadataPreprocessor_impl::getKlvMetadata(unsigned int frame) const
{
    return nrtMetaManager->getKlvPacket(frame);
}

std::int64_t MetadataPreprocessor_impl::getS436MDataSize() const
{
    // 0 when the preprocessor was opened without the S436M mode.
    return s436mDataSize;
}

MXFUID MetadataPreprocessor_impl::getIndexInstanceUID(unsigned long k) const
{
    // The wide layout is tested first, by the same condition that gives it room for 8 sound tracks
    // in checkIndexAgainstFiles, so an HD422 clip gets 88 even where isHD() also holds. For k = 0
    // the numbers are 88, 60 for other HD and 59 for the rest; they must stay in step with the
    // numbering of the header's sets.
    if (isHD422() || isZorvIntra())
        return instanceUIDGenerator->get(k + 88);
    return instanceUIDGenerator->get(isHD() ? k + 60 : k + 59);
}

std::uint8_t MetadataPreprocessor_impl::getFillerVersion() const
{
    return fillerVersion;
}

bool MetadataPreprocessor_impl::isProgressive() const
{
    return indexFileManager->getClipFps(clipId).isProgressive();
}

bool MetadataPreprocessor_impl::isOsko23ModeTarget() const
{
    return osko23Mode;
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
