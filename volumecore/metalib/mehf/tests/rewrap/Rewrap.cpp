// The recording-format stream builder: two passes over the input with klvmxf's reader (layout,
// then essence), the partitions from the engine's creation and export, content packages written
// with four-byte lengths on a 512-byte grid.
#include "Rewrap.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFGCSplitter.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFMetadataParser.h>
#include <klvmxf/MXFReader.h>
#include <klvmxf/MXFSDTICPSystemCoder.h>
#include <klvmxf/MXFSDTICPSystemMetadata.h>

#include "mehf/mehf_api.h"
#include "mehf/mxf_common.h"
#include "mehf/mxf_exp.h"
#include "mehf/mxf_hm_vocab.h"
#include "metalib/meta_enum.h"

namespace mehf_rewrap {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kMaxPicture = 8u << 20;  // bytes of one coded frame at most
constexpr std::uint64_t kSoundBytes = 1920 * 3;  // one 50i frame of 24-bit samples
constexpr std::uint64_t kMaxFrames = 1u << 20;
constexpr std::uint32_t kSoundSlot = 6144;       // KLV and fill of one sound element, 24-bit 50i
constexpr std::uint32_t kAvcPictureSlot = 569344;
constexpr std::size_t kNrtMax = 1u << 20;

// MPEG-2 4:2:2P@HL long GOP and AVC-Intra 100 picture coding labels, octet 7 aside.
constexpr std::array<std::uint8_t, 16> kMpeg422Hl{0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x03,
                                                  0x04, 0x01, 0x02, 0x02, 0x01, 0x04, 0x03, 0x00};
constexpr std::array<std::uint8_t, 16> kAvcIntra100{0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x0a,
                                                    0x04, 0x01, 0x02, 0x02, 0x01, 0x32, 0x31, 0x02};

bool sameLabel(Bytes const& value, std::array<std::uint8_t, 16> const& label) {
    if (value.size() != 16) return false;
    for (int i = 0; i < 16; ++i)
        if (i != 7 && value[i] != label[i]) return false;
    return true;
}

std::uint64_t readBE(Bytes const& v) {
    std::uint64_t x = 0;
    for (std::uint8_t b : v) x = x << 8 | b;
    return x;
}

KLVKey labelOf(MxfLTagType id) {
    std::uint8_t const* label = mxfVocabPrimerLabel(id);
    return label != nullptr ? KLVKey(label) : KLVKey();
}

struct Quiet : ErrorHandler {
    std::string fatal;
    void setLocator(Locator const&) override {}
    void startStream() override {}
    void endStream() override {}
    void warning(util::uuid const&, std::string const&) override {}
    void error(util::uuid const&, std::string const&) override {}
    void fatalError(util::uuid const&, std::string const& text) override { fatal = text; }
};

struct Sets : MXFMetadataHandler {
    std::vector<MXFPrimedSet> sets;
    void startMetadata() override {}
    void endMetadata() override {}
    void primer(MXFPrimer const&) override {}
    bool canHandle(KLVKey const&) override { return sets.size() < 4096; }
    void handle(MXFPrimedSet const& set) override { sets.push_back(set); }
};

struct NoStructure : MXFGCStructureHandler {
    void startEssence(unsigned long long) override {}
    void endEssence() override {}
    void startEditUnit() override {}
    void endEditUnit() override {}
    void startSlice() override {}
    void endSlice() override {}
    void startCBEDelta(unsigned long long) override {}
    void endCBEDelta() override {}
    void startVBEDelta(unsigned long long) override {}
    void endVBEDelta() override {}
};

struct NoSystem : MXFGCSystemHandler {
    bool wantsSystem(KLVKey const&) override { return false; }
    void systemLocalSet(KLVKey const&, std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const&) override {}
    void systemFixedLengthPack(KLVKey const&, std::vector<unsigned char> const&) override {}
    void systemVariableLengthPack(KLVKey const&, std::vector<std::vector<unsigned char>> const&) override {}
};

// What the essence pass meets: frame by frame, the picture and the sound elements in order.
class Essence : public MXFGCEssenceHandler {
public:
    // Called at each picture element but the first, and at the end, with the complete frame.
    using FrameSink = void (*)(void* context, Bytes const& picture, std::vector<Bytes> const& sound);

    Essence(bool keep, FrameSink sink, void* context) : keep_(keep), sink_(sink), context_(context) {}

    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override {
        (void)key;
        if (!error.empty()) return false;
        bool const picture = key[12] == 0x05 || key[12] == 0x15;
        bool const sound = key[12] == 0x06 || key[12] == 0x16;
        if (picture) {
            flush();
            if (frames >= kMaxFrames) return fail("too many frames");
            if (length == 0 || length > kMaxPicture) return fail("picture element of unsupported size");
            ++frames;
            picture_bytes = std::max<std::uint64_t>(picture_bytes, length);
            in_frame_ = true;
            pictureLengths.push_back(length);
            sound_.clear();
            if (!keep_) return false;
            picture_.resize(length);
            buffer = picture_.data();
            return true;
        }
        if (sound && in_frame_) {
            if (length != kSoundBytes) return fail("sound element is not one 50i frame of 24-bit samples");
            if (sound_.size() >= MEHF_AUDIO_MAX) return fail("more than 8 sound elements in a frame");
            sound_.emplace_back(keep_ ? length : 0);
            if (!keep_) return false;
            buffer = sound_.back().data();
            return true;
        }
        return false;
    }
    void pictureElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
    void soundElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
    void dataElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
    void compoundElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
    void changeBERLengthForm(unsigned char) override {}

    void flush() {
        if (!in_frame_) return;
        if (sound_.size() > maxSounds) maxSounds = sound_.size();
        if (minSounds < 0 || static_cast<long long>(sound_.size()) < minSounds)
            minSounds = static_cast<long long>(sound_.size());
        if (keep_ && sink_ != nullptr && error.empty()) sink_(context_, picture_, sound_);
        in_frame_ = false;
    }

    std::string error;
    std::uint64_t frames = 0;
    std::uint64_t picture_bytes = 0;
    std::vector<std::uint64_t> pictureLengths;
    std::size_t maxSounds = 0;
    long long minSounds = -1;

private:
    bool fail(std::string const& text) {
        if (error.empty()) error = text;
        return false;
    }
    bool keep_;
    FrameSink sink_;
    void* context_;
    bool in_frame_ = false;
    Bytes picture_;
    std::vector<Bytes> sound_;
};

// One pass over the input; the metadata sets land in sets when given.
std::string readInput(std::filesystem::path const& path, Sets* sets, Essence& essence) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read " + path.string();
    Quiet errors;
    Sets ignored;
    MXFMetadataParser metadata(sets != nullptr ? *sets : ignored);
    metadata.setErrorHandler(errors);
    NoStructure structure;
    NoSystem system;
    MXFGCSplitter splitter(structure, system, essence);
    splitter.setErrorHandler(errors);
    MXFReader reader;
    DullMXFStructureHandler partitions;
    reader.setStructureHandler(partitions);
    reader.setMetadataHandler(metadata);
    reader.setEssenceHandler(splitter);
    reader.setErrorHandler(errors);
    try {
        reader.parse(in);
    } catch (std::exception const& e) {
        return std::string("the input is no readable MXF file: ") + e.what();
    }
    essence.flush();
    if (!errors.fatal.empty()) return "the input is no readable MXF file: " + errors.fatal;
    return essence.error;
}

struct Layout {
    int32_t codec = 0;  // 20 MPEG-2 HD 50 Mbit/s 4:2:2, 29 AVC-Intra 100
    int32_t channels = 0;       // sound tracks of the input
    int32_t out_channels = 0;   // sound elements per frame of the output
};

const MXFPrimedSet* firstSet(Sets const& sets, MxfSetKeyType kind) {
    for (MXFPrimedSet const& set : sets.sets) {
        MxfSetKeyCollect const* row = mxfVocabSetKeyByKey(set.key.data());
        if (row != nullptr && row->type == kind) return &set;
    }
    return nullptr;
}

std::optional<Bytes> itemOf(MXFPrimedSet const& set, MxfLTagType id) {
    auto it = set.items.find(labelOf(id));
    if (it == set.items.end()) return std::nullopt;
    return it->second;
}

// The input's picture and sound format, or the reason it is refused.
std::string judgeInput(Sets const& sets, Essence const& essence, Layout& layout) {
    MXFPrimedSet const* picture = firstSet(sets, MXF_SK_MPEG_VIDEO_DESCRIPTOR);
    if (picture == nullptr) picture = firstSet(sets, MXF_SK_CDCI_DESCRIPTOR);
    if (picture == nullptr) return "no picture descriptor";
    auto coding = itemOf(*picture, MXF_LTAG_PICTURE_ESSENCE_CODING);
    if (coding && sameLabel(*coding, kMpeg422Hl))
        layout.codec = META_VC_MPEG2HD50_CBR_1920_1080_422PHL;
    else if (coding && sameLabel(*coding, kAvcIntra100))
        layout.codec = META_VC_AVC100CBG_1920_1080_H422IPL41;
    else
        return "the picture is neither MPEG-2 4:2:2 long GOP nor AVC-Intra 100";
    auto width = itemOf(*picture, MXF_LTAG_STORED_WIDTH);
    auto height = itemOf(*picture, MXF_LTAG_SAMPLED_HEIGHT);  // the stored height is coded with padding
    if (!height) height = itemOf(*picture, MXF_LTAG_STORED_HEIGHT);
    auto layout_item = itemOf(*picture, MXF_LTAG_FRAME_LAYOUT);
    auto rate = itemOf(*picture, MXF_LTAG_SAMPLE_RATE);
    if (!width || !height || readBE(*width) != 1920) return "the picture is not 1920 samples wide";
    bool const fields = layout_item && readBE(*layout_item) == 1;
    if (!fields || readBE(*height) != 540) return "the picture is not 1080 lines in two fields";
    if (!rate || rate->size() != 8 || readBE(Bytes(rate->begin(), rate->begin() + 4)) != 25 ||
        readBE(Bytes(rate->begin() + 4, rate->end())) != 1)
        return "the picture rate is not 50i";
    if (layout.codec == META_VC_MPEG2HD50_CBR_1920_1080_422PHL) {
        auto bit_rate = itemOf(*picture, MXF_LTAG_BIT_RATE);
        if (bit_rate && readBE(*bit_rate) != 50000000) return "the MPEG-2 picture is not 50 Mbit/s";
    }
    int32_t channels = 0;
    for (MXFPrimedSet const& set : sets.sets) {
        MxfSetKeyCollect const* row = mxfVocabSetKeyByKey(set.key.data());
        if (row == nullptr || (row->type != MXF_SK_AES3_DESCRIPTOR && row->type != MXF_SK_SOUND_DESCRIPTOR)) continue;
        auto bits = itemOf(set, MXF_LTAG_QUANTIZATION_BITS);
        auto count = itemOf(set, MXF_LTAG_CHANNEL_COUNT);
        if (!bits || readBE(*bits) != 24) return "a sound track is not 24-bit PCM";
        if (count && readBE(*count) != 1) return "a sound track is not mono";
        ++channels;
    }
    if (channels < 2 || channels > MEHF_AUDIO_MAX) return "the input needs 2 to 8 sound tracks";
    if (essence.frames == 0) return "the input holds no frames";
    if (essence.minSounds != channels || static_cast<int32_t>(essence.maxSounds) != channels)
        return "a frame lacks sound elements";
    if (layout.codec == META_VC_AVC100CBG_1920_1080_H422IPL41 && essence.picture_bytes + 40 > kAvcPictureSlot)
        return "an AVC-Intra 100 frame exceeds its fixed size";
    layout.channels = channels;
    // The format's layouts hold 2, 4 or 8 channels (AVC-Intra 8): missing ones are silent.
    if (layout.codec == META_VC_AVC100CBG_1920_1080_H422IPL41)
        layout.out_channels = 8;
    else
        layout.out_channels = channels <= 2 ? 2 : channels <= 4 ? 4 : 8;
    return {};
}

// ---- output ----

const KLVKey kFill{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x02, 0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};
const KLVKey kPackageMetadata{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x43, 0x01, 0x01,
                              0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x02, 0x01};
const KLVKey kSystemMetadata{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                             0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x01, 0x00};

void klv(std::ostream& out, KLVKey const& key, std::uint8_t const* data, std::uint64_t length) {
    std::uint8_t head[20];
    std::memcpy(head, key.data(), 16);
    head[16] = 0x83;
    head[17] = static_cast<std::uint8_t>(length >> 16);
    head[18] = static_cast<std::uint8_t>(length >> 8);
    head[19] = static_cast<std::uint8_t>(length);
    out.write(reinterpret_cast<char const*>(head), 20);
    if (length > 0) out.write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(length));
}

void fill(std::ostream& out, std::uint64_t total) {
    Bytes zeros(total - 20, 0);
    klv(out, kFill, zeros.data(), zeros.size());
}

// Bytes of a picture element with its fill on the 512-byte grid.
std::uint64_t pictureSlot(int32_t codec, std::uint64_t length) {
    if (codec == META_VC_AVC100CBG_1920_1080_H422IPL41) return kAvcPictureSlot;
    std::uint64_t end = (20 + length + 511) / 512 * 512;
    if (end != 20 + length && end - 20 - length < 20) end += 512;
    return end;
}

struct Writer {
    std::ofstream* out;
    Layout layout;
    std::uint8_t umid[32];
    std::uint64_t frame = 0;
};

void writeFrame(void* context, Bytes const& picture, std::vector<Bytes> const& sound) {
    Writer& w = *static_cast<Writer*>(context);
    std::ostream& out = *w.out;
    // System item: the system metadata pack with the frame's 12M time code, the package metadata
    // with the material package UMID, a fill to 512 bytes.
    MXFSDTICPSystemMetadata smp;
    smp.systemMetadataBitmap = 0x5C;
    smp.contentPackageRate = 0x04;  // 25 packages a second
    smp.continuityCount = static_cast<std::uint16_t>(w.frame);
    static const std::array<std::uint8_t, 16> kAvcEc{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0A,
                                                     0x0D, 0x01, 0x03, 0x01, 0x02, 0x10, 0x60, 0x01};
    static const std::array<std::uint8_t, 16> kHdEc{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x02,
                                                    0x0D, 0x01, 0x03, 0x01, 0x02, 0x04, 0x60, 0x01};
    auto const& label = w.layout.codec == META_VC_AVC100CBG_1920_1080_H422IPL41 ? kAvcEc : kHdEc;
    std::copy(label.begin(), label.end(), smp.smpteUniversalLabel.begin());
    auto bcd = [](std::uint64_t v) { return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10)); };
    std::uint64_t const f = w.frame;
    smp.userDateTimeStamp[0] = 0x81;
    smp.userDateTimeStamp[1] = bcd(f % 25);
    smp.userDateTimeStamp[2] = bcd(f / 25 % 60);
    smp.userDateTimeStamp[3] = bcd(f / 1500 % 60);
    smp.userDateTimeStamp[4] = bcd(f / 90000 % 24);
    std::vector<std::uint8_t> pack;
    MXFSDTICPSystemCoder::externalize(pack, smp);
    klv(out, kSystemMetadata, pack.data(), pack.size());
    std::uint8_t package[35] = {0x83, 0x00, 0x20};
    std::memcpy(package + 3, w.umid, 32);
    klv(out, kPackageMetadata, package, sizeof package);
    fill(out, 512 - (20 + pack.size()) - (20 + sizeof package));

    KLVKey key{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x00};
    klv(out, key, picture.data(), picture.size());
    fill(out, pictureSlot(w.layout.codec, picture.size()) - 20 - picture.size());
    Bytes silence(kSoundBytes, 0);
    for (int32_t k = 0; k < w.layout.out_channels; ++k) {
        key[12] = 0x16;
        key[13] = static_cast<std::uint8_t>(w.layout.out_channels);
        key[14] = 0x03;
        key[15] = static_cast<std::uint8_t>(k);
        Bytes const& samples = k < static_cast<int32_t>(sound.size()) ? sound[static_cast<std::size_t>(k)] : silence;
        klv(out, key, samples.data(), samples.size());
        fill(out, kSoundSlot - 20 - samples.size());
    }
    ++w.frame;
}

// A clip's picture and first sound headers from the creation facades.
struct Headers {
    std::unique_ptr<_MehfInfo> block = std::make_unique<_MehfInfo>();
    Bytes video = Bytes(MEHF_PARTITION_SIZE, 0);
    Bytes audio = Bytes(MEHF_PARTITION_SIZE, 0);
};

std::string createHeaders(Layout const& layout, std::uint64_t frames, Headers& h) {
    _MehfInfo& b = *h.block;
    std::memset(&b, 0, sizeof b);
    b.gm_time.tm_year = 126;
    b.gm_time.tm_mday = 1;
  // The packages' creation and modification dates: 2026-01-01 00:00, as coded (year big-endian).
  std::uint8_t const date[8] = {0x07, 0xEA, 1, 1, 0, 0, 0, 0};
  std::memcpy(b.creation_date, date, sizeof date);
  std::memcpy(b.modified_date, date, sizeof date);
    b.fps = META_FPS_50_I;
    b.duration = static_cast<int64_t>(frames);
    b.tc12m_count = 1;
    b.tc12m_duration = b.duration;
    b.video_aspect_ratio = META_AR_16_9;
    b.video_codec = layout.codec;
    b.video_gop_type = layout.codec == META_VC_MPEG2HD50_CBR_1920_1080_422PHL ? MXF_GOP_OPEN : MXF_GOP_CLOSE;
    b.audio_count = layout.out_channels;
    for (auto& codec : b.audio_codec) codec = 3;  // LPCM24
    std::uint8_t const label[12] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0D, 0x13};
    std::memcpy(b.umid, label, sizeof label);
    b.umid[12] = 0x13;
    for (int i = 16; i < 32; ++i) b.umid[i] = static_cast<std::uint8_t>(0x50 + i);
    std::memcpy(b.video_umid, b.umid, 32);
    for (auto& umid : b.audio_umid) std::memcpy(umid, b.umid, 32);
    b.video_area = _MetaArea{h.video.data(), MEHF_PARTITION_SIZE};
    if (mehfAsCreateHeader(1, &b) != 0) return "the picture header could not be created";
    b.video_area = _MetaArea{nullptr, 0};
    b.audio_area[0] = _MetaArea{h.audio.data(), MEHF_PARTITION_SIZE};
    if (mehfAsCreateHeader(1, &b) != 0) return "the sound header could not be created";
    b.video_area = _MetaArea{h.video.data(), MEHF_PARTITION_SIZE};
    return {};
}

struct Partitions {
    Bytes header, body, footer;
};

// Export in mode 7 with the given body length (body partition and essence).
std::string exportPartitions(Headers& h, Layout const& layout, Bytes& nrt, std::uint64_t body_length,
                             Partitions& parts) {
    _MehfInfo& b = *h.block;
    int32_t const nrt_size = static_cast<int32_t>(nrt.size());
    int32_t const header_size = mehfAsGetHdrDataSizeCalc(nrt_size, 0, layout.codec, layout.out_channels, 2, 0, 0);
    if (header_size <= 0) return "no header size for this layout";
    parts.header.assign(static_cast<std::size_t>(header_size), 0);
    parts.body.assign(8192, 0);
    parts.footer.assign(512, 0);
    b.mehf_mode = MEHF_GET_ALL;
    b.rt_type = 2;
    b.mxf_di_out = 0;
    b.nrt_area = nrt.empty() ? _MetaArea{nullptr, 0} : _MetaArea{nrt.data(), nrt_size};
    b.interleave_hd_area = _MetaArea{parts.header.data(), header_size};
    b.interleave_ft_area = _MetaArea{parts.footer.data(), 512};
    b.interleave_bp_it_area = _MetaArea{parts.body.data(), 8192};
    b.interleave_body_length = static_cast<int64_t>(body_length);
    int32_t const r = mehfAsExportHeaderFooter(2, &b);
    if (r != 0) return "the export failed with " + std::to_string(r);
    parts.header.resize(static_cast<std::size_t>(b.interleave_hd_area.size));
    parts.body.resize(static_cast<std::size_t>(b.interleave_bp_it_area.size));
    parts.footer.resize(static_cast<std::size_t>(b.interleave_ft_area.size));
    return {};
}

} // namespace

std::string rewrap(Options const& options) {
    Bytes nrt;
    if (!options.nrt.empty()) {
        std::ifstream in(options.nrt, std::ios::binary);
        if (!in) return "cannot read " + options.nrt.string();
        nrt.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (nrt.size() > kNrtMax) return "the NRT document is larger than 1 MiB";
    }

    // Pass 1: descriptors and the frame layout.
    Sets sets;
    Essence scan(false, nullptr, nullptr);
    std::string error = readInput(options.input, &sets, scan);
    if (!error.empty()) return "refused: " + error;
    Layout layout;
    error = judgeInput(sets, scan, layout);
    if (!error.empty()) return "refused: " + error;

    std::uint64_t essence_bytes = 0;
    for (std::uint64_t length : scan.pictureLengths)
        essence_bytes += 512 + pictureSlot(layout.codec, length) + kSoundSlot * static_cast<std::uint64_t>(layout.out_channels);

    Headers headers;
    error = createHeaders(layout, scan.frames, headers);
    if (!error.empty()) return error;
    Partitions parts;
    error = exportPartitions(headers, layout, nrt, essence_bytes, parts);
    if (!error.empty()) return error;
    if (!parts.body.empty()) {  // the body partition sits in front of the essence
        error = exportPartitions(headers, layout, nrt, essence_bytes + parts.body.size(), parts);
        if (!error.empty()) return error;
    }

    // Pass 2: the file.
    std::ofstream out(options.output, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot write " + options.output.string();
    out.write(reinterpret_cast<char const*>(parts.header.data()), static_cast<std::streamsize>(parts.header.size()));
    out.write(reinterpret_cast<char const*>(parts.body.data()), static_cast<std::streamsize>(parts.body.size()));
    Writer writer{&out, layout, {}, 0};
    std::memcpy(writer.umid, headers.block->umid, 32);
    Essence copy(true, writeFrame, &writer);
    error = readInput(options.input, nullptr, copy);
    if (error.empty() && writer.frame != scan.frames) error = "the input changed between passes";
    if (error.empty()) {
        out.write(reinterpret_cast<char const*>(parts.footer.data()), static_cast<std::streamsize>(parts.footer.size()));
        out.close();
        if (!out) error = "cannot write " + options.output.string();
    }
    if (!error.empty()) {
        out.close();
        std::error_code ignored;
        std::filesystem::remove(options.output, ignored);
    }
    return error;
}

} // namespace mehf_rewrap
