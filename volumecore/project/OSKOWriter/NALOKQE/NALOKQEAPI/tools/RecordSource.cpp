// The edit-unit source over klvmxf's reader and the recording of one file through the driver.
#include "RecordSource.h"

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <utility>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/MXFGCSplitter.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFReader.h>
#include <klvmxf/MXFSDTICPSystemMetadata.h>
#include <klvmxf/MXFSDTICPSystemParser.h>
#include <util/assertion.h>

#include <HdrFtrMod/HdrFtrGlue.h>
#include <NALOKQE/ConvertFunc.h>
#include <OSKOWriter/MxfUtil.h>
#include <OSKOWriter/OSKOErrorIds.h>
#include <OSKOWriter/VNTErrorCache.h>

namespace NALOKQERecord {

namespace {

// Records one file by parsing it into edit units and pumping the recording driver with them. The
// record function checks and analyses the header, fills the master metadata and lets the driver
// set itself up before the parse starts. During the parse Feeder puts each element into the
// RecordSource that the driver also holds, and calls the driver at the end of every edit unit. The
// footer is analysed after the parse, then the source is marked as ended and the driver is called
// a last time. Failures travel as exceptions, many of them bare unsigned codes, and recordFile
// turns them into a RecordResult.
constexpr std::uint64_t kMaxPartition = 64u << 20;
constexpr std::uint64_t kMaxElement = 32u << 20;

// The unsigned codes of the source and the reading side, as the clip writer's worker reports them.
constexpr unsigned kNotEnoughData = 0x91000002;
constexpr unsigned kHeaderAnalysis = 0x91000005;
constexpr unsigned kNoFooter = 0x9100000B;
constexpr unsigned kFooterAnalysis = 0x9100000C;
constexpr unsigned kSecondElement = 0x91000011;
constexpr unsigned kBadChannel = 0x91000012;
constexpr unsigned kReadFailure = 0x91000006;

// Only the code is thrown; the identifier stays in the error cache, where the caller of recordFile
// can fetch it for its message.
[[noreturn]] void fail(const util::uuid& id, unsigned code)
{
    tamo::vantrel::VNTErrorCache::setLastError(id);
    throw code;
}

} // namespace

// An empty element still gets one byte of storage, while size() reports 0. The bytes are not
// initialised, so whoever makes the buffer must fill it.
OwnedBuffer::OwnedBuffer(std::size_t size) : m_data(new unsigned char[size == 0 ? 1 : size]), m_size(size) {}

RecordSource::RecordSource() : m_master(new MasterMetadata::NALOKQEMasterMetadataEx)
{
    // Until a package item brings a UMID, getUmid hands out 32 zero bytes rather than an empty
    // value.
    m_umid.bytes.assign(32, 0);
}

RecordSource::~RecordSource() = default;

// Returns 1 once for each unit marked ready, 0 when the end is marked and no unit is waiting, and
// 2 when there is nothing yet. The ready flag is tested first, so a waiting unit is handed out
// before the end is reported.
int RecordSource::nextEditUnit()
{
    if (m_ready) {
        notReady();
        return 1;
    }
    return m_end ? 0 : 2;
}

// Clears the flags only. The buffers stay in place, because the driver reads the elements through
// the getters after nextEditUnit has returned.
void RecordSource::notReady()
{
    m_ready = m_hasLtc = m_hasPicture = m_hasCompound = false;
    m_soundReady.assign(m_soundReady.size(), false);
}

void RecordSource::setUmid(const UMID& umid) { m_umid = umid; }

void RecordSource::setCameraMetaBimForm(const unsigned char* data, unsigned size)
{
    auto copy = std::make_shared<OwnedBuffer>(size);
    if (size != 0)
        std::memcpy(copy->data(), data, size);
    // Null with size 0 removes the element, while a valid pointer with size 0 stores an empty one.
    m_camera = data != nullptr || size != 0 ? copy : nullptr;
}

void RecordSource::setANCElement(const unsigned char* data, unsigned size)
{
    auto copy = std::make_shared<OwnedBuffer>(size);
    if (size != 0)
        std::memcpy(copy->data(), data, size);
    // Feeder passes the pointer of an OwnedBuffer, which is not null even for length 0, so an
    // empty element in the stream is stored as an empty buffer.
    m_anc = data != nullptr || size != 0 ? copy : nullptr;
}

NALOSourceBufferPtr RecordSource::getSoundElement(unsigned channel)
{
    // Channels count from 1, so 0 and numbers above the channel count give null.
    if (channel == 0 || channel > m_sound.size())
        return nullptr;
    return m_sound[channel - 1];
}

// Fixes how many channels isComplete waits for and drops the sound held so far. With 0 channels a
// unit needs no sound, and any sound element is refused.
void RecordSource::setChannelCount(unsigned count)
{
    m_sound.assign(count, nullptr);
    m_soundReady.assign(count, false);
}

void RecordSource::setLtc(const unsigned char (&ltc)[8])
{
    std::memcpy(m_ltc, ltc, sizeof m_ltc);
    m_hasLtc = true;
}

void RecordSource::setPicture(std::shared_ptr<OwnedBuffer> picture)
{
    // The flag falls only when the driver takes the unit, so this catches a repeated picture and
    // also a unit that was never taken.
    if (m_hasPicture)
        throw kSecondElement;
    m_picture = std::move(picture);
    m_hasPicture = true;
}

void RecordSource::setCompound(std::shared_ptr<OwnedBuffer> compound)
{
    if (m_hasCompound)
        throw kSecondElement;
    m_compound = std::move(compound);
    m_hasCompound = true;
}

void RecordSource::setSound(unsigned channel, std::shared_ptr<OwnedBuffer> sound)
{
    // The range is tested before the index is used. With 4 channels, channel 5 is refused, and so
    // is a second element for channel 2 in the same unit.
    if (channel == 0 || channel > m_sound.size() || m_soundReady[channel - 1])
        throw kBadChannel;
    m_sound[channel - 1] = std::move(sound);
    m_soundReady[channel - 1] = true;
}

// The ancillary element, the KLV packets and the UMID are not asked for: a unit without them still
// counts as complete.
bool RecordSource::isComplete(VideoType family) const
{
    if (!m_hasLtc)
        return false;
    // DV is judged by its compound element alone and every other family by its picture.
    if (family == VIDEOTYPE_DV ? !m_hasCompound : !m_hasPicture)
        return false;
    for (bool ready : m_soundReady)
        if (!ready)
            return false;
    return true;
}

namespace {

// The master metadata of the analysed header, as the clip writer's data source takes it.
void fillMaster(MasterMetadata::NALOKQEMasterMetadataEx& master, _MehfInfo& info, const _Clip_Param& param)
{
    master.setClipParam(param);
    master.setMehfInfo(&info);
    master.setHeaderMehfInfo(info);
    MetaArea nrt{};
    // The XML is optional: without a non-empty document the master simply gets none.
    if (__GetNRTMetaAry(nrt) && nrt.adrs != nullptr && nrt.size > 0) {
        MasterMetadata::XmlText text;
        text.text = reinterpret_cast<const char*>(nrt.adrs);
        text.size = static_cast<std::uint32_t>(nrt.size);
        MasterMetadata::XmlTextData texts;
        texts.count = 1;
        texts.entries = &text;
        master.setNRTMetaData(texts);
    }
    master.setDropFrame(info.drop_frame != 0);
    master.setVideoClipBegin(info.begin_offset_frame);
    FpsType fps;
    OSKOWriter::MxfUtil::getFpsFromMehfInfo(info, fps);
    master.setFps(fps);
    const VideoCodecType type = ConvertFunc::Cnv_MetaVideoCodec_VideoCodecType(info.video_codec);
    if (type.value == VideoCodecType::NONE)
        return; // the driver refuses the unknown codec
    master.setType(type);
    master.setDuration(0);
    static const MXFRational kRatios[] = {{4, 3}, {4, 3}, {4, 3}, {16, 9}, {4, 3}, {256, 135}, {512, 389}};
    const int ratio = info.video_aspect_ratio;
    // The field is an index into the table: 3 gives 16:9, 5 gives 256:135, and a value outside 0
    // to 6 falls back to 4:3.
    master.setAspectRatio(ratio >= 0 && ratio <= 6 ? kRatios[ratio] : kRatios[0]);
    const int channels = info.audio_essence_descriptor_count;
    if (channels <= 0)
        return;
    // The first descriptor speaks for all channels, here for the bit depth and below for the
    // sampling rate.
    master.setQuantizationBits(static_cast<unsigned>(info.audio_quantization_bits[0]));
    master.setChNum(static_cast<unsigned>(channels));
    // A rate of 0 or less is replaced by 48000.
    master.setAudioSamplingRate(MXFRational{info.audio_sampling_rate[0] > 0 ? info.audio_sampling_rate[0] : 48000, 1});
    static const unsigned char kNoStatus[24] = {};
    // Bounded by kAudioChannels as well, since the channel count comes from the file.
    for (int ch = 0; ch < channels && ch < MasterMetadata::kAudioChannels; ++ch)
        master.setFixedChannelStatusData(kNoStatus, ch);
    unsigned long long start = 0;
    std::memcpy(&start, info.start_timecode, sizeof start);
    master.setStartTimecode(start);
}

// Reads `length` bytes at `offset` of the file.
std::vector<std::uint8_t> readAt(std::ifstream& file, std::uint64_t offset, std::uint64_t length)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    // A short read leaves the stream in a failed state, in which seekg would do nothing, so the
    // state is reset first.
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
    if (static_cast<std::uint64_t>(file.gcount()) != length)
        throw std::runtime_error("the file ends inside a partition");
    return bytes;
}

// The value of the partition pack at the start of the file.
// The value of the partition pack at `offset`; a missing or unreadable pack fails with the given
// identifier and code.
MXFPartitionValue packAt(std::ifstream& file, std::uint64_t fileSize, std::uint64_t offset, const util::uuid& id,
                         unsigned code)
{
    // Only 13 of the key's 16 bytes are compared, so one check serves both the header's and the
    // footer's pack.
    static const std::uint8_t kPackKey[13] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01,
                                              0x01, 0x0D, 0x01, 0x02, 0x01, 0x01};
    // The offset is compared first so that the subtraction cannot wrap. 512 bytes must remain
    // because the head is read at that fixed size.
    if (offset > fileSize || fileSize - offset < 512)
        fail(id, code);
    const std::vector<std::uint8_t> head = readAt(file, offset, 512);
    // Byte 16 starts the BER length; only the long form with one to four length bytes is taken.
    if (std::memcmp(head.data(), kPackKey, sizeof kPackKey) != 0 || head[16] < 0x81 || head[16] > 0x84)
        fail(id, code);
    std::size_t const width = head[16] & 0x0F;
    std::size_t length = 0;
    // Builds the big-endian length. With byte 16 at 0x83 and then 00 00 78, width is 3, length is
    // 120 and the value starts at byte 20.
    for (std::size_t i = 0; i < width; ++i)
        length = length << 8 | head[17 + i];
    std::size_t const at = 17 + width;
    // The value must lie inside the 512 bytes read. The start is at most 21, so the subtraction
    // cannot wrap.
    if (length > head.size() - at)
        fail(id, code);
    try {
        return createMXFPartitionValue(std::vector<unsigned char>(head.begin() + at, head.begin() + at + length));
    } catch (const std::exception&) {
        // A pack that the parser refuses is reported with the caller's identifier and code, not
        // with the parser's text.
        fail(id, code);
    }
}

// Fills the source from the reader's events and pumps the driver at the end of every edit unit.
class Feeder : public MXFGCStructureHandler,
               public MXFSDTICPSystemHandler,
               public MXFGCEssenceHandler,
               public ErrorHandler {
public:
    // Keeps references only, so the source and the driver must outlive the parse; record holds
    // both in shared pointers.
    Feeder(RecordSource& source, NALODriver2& driver, VideoType family)
        : m_source(source), m_driver(driver), m_family(family)
    {
    }

    // Structure.
    void startEssence(unsigned long long) override {}
    void endEssence() override {}
    void startEditUnit() override {}
    // A unit must be complete before the driver is called. If the driver did not take it here, its
    // flags would stay set and the next unit's picture or compound would be refused as a second
    // one.
    void endEditUnit() override
    {
        if (!m_source.isComplete(m_family))
            fail(E_OSKO_DATASPLITTER_NOT_ENOUGH_DATA_FOR_END, kNotEnoughData);
        m_source.markReady();
        m_driver.write();
    }
    void startSlice() override {}
    void endSlice() override {}
    void startCBEDelta(unsigned long long) override {}
    void endCBEDelta() override {}
    void startVBEDelta(unsigned long long) override {}
    void endVBEDelta() override {}

    // System items.
    void systemMetadata(const MXFSDTICPSystemMetadata& metadata) override
    {
        unsigned char ltc[8];
        // Skips the first byte of the time stamp and takes the eight after it as the time code.
        std::memcpy(ltc, metadata.userDateTimeStamp.data() + 1, sizeof ltc);
        m_source.setLtc(ltc);
    }
    void packageMetadata(const std::vector<std::pair<unsigned int, std::vector<unsigned char>>>& items) override
    {
        std::vector<std::vector<unsigned char>> packets;
        bool umid = false;
        for (const auto& item : items) {
            if (item.first == 0x88)
                packets.push_back(item.second);
            // Only the first 0x83 item sets the UMID, whereas every 0x88 item above is kept, in
            // stream order.
            if (item.first == 0x83 && !umid) {
                umid = true;
                util::assertion_check(item.second.size() == 32 || item.second.size() == 64, "valid size");
                UMID value;
                // 64 bytes give kind 1 and 32 bytes give kind 0; the check above admits no other
                // size.
                value.kind = item.second.size() == 64 ? 1 : 0;
                value.bytes = item.second;
                m_source.setUmid(value);
            }
        }
        // Called even when no packet was found, so that those of the previous unit do not remain.
        m_source.setKLVMetadata(std::move(packets));
    }
    void pictureMetadata(const std::vector<std::pair<unsigned int, std::vector<unsigned char>>>&) override {}
    void soundMetadata(const std::vector<std::pair<unsigned int, std::vector<unsigned char>>>&) override {}
    void dataMetadata(const std::vector<std::pair<unsigned int, std::vector<unsigned char>>>&) override {}
    void controlElement(unsigned int, const std::vector<unsigned char>&) override {}

    // Essence: each wanted element is read once, into a buffer of its own.
    bool wantsEssence(const KLVKey& key, unsigned long long length, unsigned char*& buffer) override
    {
        const std::uint8_t kind = key[12];
        // Kinds 0x07 and 0x17 also need 0x02 in byte 14 of the key; the others are taken on their
        // kind alone.
        const bool wanted = kind == 0x05 || kind == 0x15 || kind == 0x06 || kind == 0x16 || kind == 0x18 ||
                            ((kind == 0x07 || kind == 0x17) && key[14] == 0x02);
        if (!wanted)
            return false;
        // The length comes from the file, so it is bounded before memory is allocated for it.
        if (length > kMaxElement)
            throw std::length_error("an essence element of " + std::to_string(length) + " bytes is out of bounds");
        m_pending = std::make_shared<OwnedBuffer>(static_cast<std::size_t>(length));
        // For an empty element the caller's pointer is left alone, but the pending buffer exists
        // and take can use it.
        if (length != 0)
            buffer = m_pending->data();
        return true;
    }
    void pictureElement(const KLVKey&, const unsigned char* data, unsigned long long length) override
    {
        m_source.setPicture(take(data, length));
    }
    void soundElement(const KLVKey& key, const unsigned char* data, unsigned long long length) override
    {
        // The key numbers sound elements from 0 and the source from 1, so byte 15 at 0 is channel
        // 1. One beyond the header's channel count makes setSound throw.
        m_source.setSound(static_cast<unsigned>(key[15]) + 1, take(data, length));
    }
    void dataElement(const KLVKey&, const unsigned char* data, unsigned long long length) override
    {
        std::shared_ptr<OwnedBuffer> anc = take(data, length);
        m_source.setANCElement(static_cast<const unsigned char*>(anc->get()), static_cast<unsigned>(anc->size()));
    }
    void compoundElement(const KLVKey&, const unsigned char* data, unsigned long long length) override
    {
        m_source.setCompound(take(data, length));
    }
    void changeBERLengthForm(unsigned char) override {}

    // Errors: a fatal one ends the parse with its text.
    void setLocator(const Locator&) override {}
    void startStream() override {}
    void endStream() override {}
    void warning(const util::uuid&, const std::string&) override {}
    void error(const util::uuid&, const std::string&) override {}
    // The exception leaves through the reader's parse and reaches recordFile, which reports it as
    // kReadFailure. Warnings and plain errors are dropped and the parse goes on.
    void fatalError(const util::uuid&, const std::string& text) override { throw std::runtime_error(text); }

private:
    // The element's buffer: the one it was read into, or a copy of what the splitter gathered.
    std::shared_ptr<OwnedBuffer> take(const unsigned char* data, unsigned long long length)
    {
        // Moving the pointer out empties m_pending, so a later element cannot pick up this buffer.
        std::shared_ptr<OwnedBuffer> element = std::move(m_pending);
        // The pending buffer is used only when the data really lies in it and the sizes agree;
        // otherwise the bytes are copied.
        if (!element || element->size() != length || (length != 0 && element->data() != data)) {
            element = std::make_shared<OwnedBuffer>(static_cast<std::size_t>(length));
            if (length != 0 && data != nullptr)
                std::memcpy(element->data(), data, static_cast<std::size_t>(length));
        }
        return element;
    }

    RecordSource& m_source;
    NALODriver2& m_driver;
    VideoType m_family;
    // Set by wantsEssence and claimed by take when the element is delivered.
    std::shared_ptr<OwnedBuffer> m_pending;
};

// The generic-container splitter without index table segments: the recording format's body
// partition carries one ahead of its first content package, which would otherwise count as the
// package's first item.
class EssenceSplitter : public MXFGCSplitter {
public:
    using MXFGCSplitter::MXFGCSplitter;

    bool startLocalSet(const KLVKey& key, unsigned long long length, klvutil::TagType tagType,
                       klvutil::LengthType lengthType) override
    {
        static const std::uint8_t kIndexSegment[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                                       0x0D, 0x01, 0x02, 0x01, 0x01, 0x10, 0x01, 0x00};
        bool index = true;
        // Byte 7 of the key is left out of the comparison, so a segment matches whatever value
        // stands there.
        for (int i = 0; i < 16; ++i)
            index = index && (i == 7 || key[i] == kIndexSegment[i]);
        if (index) {
            // The base class never hears of this set's start, so the flag makes endLocalSet keep
            // its end from it too.
            m_skipping = true;
            return false;
        }
        return MXFGCSplitter::startLocalSet(key, length, tagType, lengthType);
    }
    void endLocalSet(const KLVKey& key) override
    {
        if (m_skipping)
            m_skipping = false;
        else
            MXFGCSplitter::endLocalSet(key);
    }

private:
    bool m_skipping = false;
};

// Every check of the partition packs comes before the driver is created, so a file with a bad
// header or footer pack fails before recording starts.
void record(const std::filesystem::path& input, const _Clip_Param& param)
{
    std::ifstream file(input, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + input.string());
    file.seekg(0, std::ios::end);
    const std::uint64_t fileSize = static_cast<std::uint64_t>(file.tellg());

    // Header and footer partitions, bounded before anything is sized by them.
    const MXFPartitionValue pack = packAt(file, fileSize, 0, E_OSKO_DATASPLITTER_MXFHPHMANALYZE_HDR, kHeaderAnalysis);
    const std::uint64_t headerLength = 512 + pack.headerByteCount + pack.indexByteCount;
    // The counts are tested one by one as well as in the sum, so a sum that wrapped round cannot
    // pass.
    if (pack.headerByteCount > kMaxPartition || pack.indexByteCount > kMaxPartition || headerLength > fileSize)
        fail(E_OSKO_DATASPLITTER_MXFHPHMANALYZE_HDR, kHeaderAnalysis);
    // The footer must start at or after the header's end and inside the file. A footer offset of 0
    // fails here, since headerLength is at least 512.
    if (pack.footerPartition < headerLength || pack.footerPartition >= fileSize ||
        fileSize - pack.footerPartition > kMaxPartition)
        fail(E_OSKO_DATASPLITTER_NO_FOOTER, kNoFooter);
    std::vector<std::uint8_t> header = readAt(file, 0, headerLength);
    // The footer as the splitter cuts it: its pack and the header metadata that the pack announces.
    const MXFPartitionValue footerPack =
        packAt(file, fileSize, pack.footerPartition, E_OSKO_DATASPLITTER_MXFHPHMANALYZE_FTR, kFooterAnalysis);
    // packAt has made sure that 512 bytes follow the footer's offset, so this subtraction cannot
    // wrap.
    if (footerPack.headerByteCount > fileSize - pack.footerPartition - 512)
        fail(E_OSKO_DATASPLITTER_MXFHPHMANALYZE_FTR, kFooterAnalysis);
    std::vector<std::uint8_t> footer = readAt(file, pack.footerPartition, 512 + footerPack.headerByteCount);

    initMetaLib();
    // Any umidMode other than 2 is treated as 1. The same mode is used for the header and the
    // footer.
    const UmidMode mode = param.umidMode == 2 ? 2 : 1;
    if (__MxfHpHmAnalyze(mode, header.data(), static_cast<unsigned long>(header.size())) == 0)
        fail(E_OSKO_DATASPLITTER_MXFHPHMANALYZE_HDR, kHeaderAnalysis);

    auto source = std::make_shared<RecordSource>();
    _MehfInfo& info = *__GetMehfInfo();
    fillMaster(source->master(), info, param);
    // Must come before the parse: without channels the first sound element would be refused.
    source->setChannelCount(source->master().getChNum());
    const VideoType family = ConvertFunc::Cnv_VideoCodecType_VideoType(source->master().getType());

    auto clip = std::make_shared<NALOClipTarget>(L"", L"", param.namingMode, 0, 2);
    // A non-zero state of the clip is itself the code that is reported.
    if (clip->good() != 0)
        fail(E_OSKO_DATASPLITTER_UNDERLYING_CLIP_NOT_GOOD, clip->good());
    std::shared_ptr<NALODriver2> driver = createNALODriver2(source, clip);
    driver->write(); // set-up

    Feeder feeder(*source, *driver, family);
    MXFSDTICPSystemParser system(feeder);
    system.setErrorHandler(feeder);
    EssenceSplitter splitter(feeder, system, feeder);
    // The system parser, the splitter and the reader share one error handler, so a fatal error in
    // any of them ends the parse.
    splitter.setErrorHandler(feeder);
    DullMXFStructureHandler partitions;
    MXFReader reader;
    reader.setStructureHandler(partitions);
    reader.setEssenceHandler(splitter);
    reader.setErrorHandler(feeder);
    // The reader parses the whole file again from its first byte, header included, so the state
    // and position left by readAt are reset.
    file.clear();
    file.seekg(0);
    reader.parse(file);

    // A footer that cannot be analysed throws here, and the driver then gets no completion call.
    if (__MxfFpFmAnalyze(mode, footer.data(), static_cast<unsigned long>(footer.size())) == 0)
        fail(E_OSKO_DATASPLITTER_MXFHPHMANALYZE_FTR, kFooterAnalysis);
    // Must precede the last write: until then nextEditUnit answers 2, nothing yet, and not 0.
    source->markEnd();
    driver->write(); // completion
}

std::string hex(unsigned code)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text = "0x";
    // Goes from the top four bits down, so there are always eight digits: 5 becomes 0x00000005.
    for (int shift = 28; shift >= 0; shift -= 4)
        text += kDigits[(code >> shift) & 0xF];
    return text;
}

} // namespace

_Clip_Param ingestClipParam(bool recordZorv)
{
    _Clip_Param param;
    // Clears the whole structure first, so each parameter not set below is 0.
    std::memset(&param, 0, sizeof param);
    param.namingMode = 2;
    for (std::int32_t& pair : param.audioMode)
        pair = 1;
    param.tcMode = param.dfndfMode = param.alignMode = param.mixedRecMode = param.maxWriteRetry = 1;
    param.dataItemMode = 0x80000000u;
    param.reserved2 = 4;
    param.RecordZorv = recordZorv;
    param.umidMode = 1;
    return param;
}

RecordResult recordFile(const std::filesystem::path& input, const _Clip_Param& param)
{
    // Empties the cache so that an identifier found afterwards does not stem from an earlier
    // recording.
    tamo::vantrel::VNTErrorCache::clear();
    RecordResult result;
    try {
        record(input, param);
        return result;
    } catch (const NALODriver2Exception& e) {
        result.code = e.m_result;
        result.text = e.what();
    } catch (unsigned code) {
        result.code = code;
        // A bare code carries no words, so the text is made from the code itself.
        result.text = "result=" + hex(code);
    } catch (const std::exception& e) {
        result.code = kReadFailure;
        result.text = e.what();
    }
    // Reached only after one of the handlers, since a complete recording returns inside the try
    // block.
    result.status = 1;
    return result;
}

} // namespace NALOKQERecord
