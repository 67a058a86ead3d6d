// The recording-format stream builder: two passes over the input with klvmxf's reader (layout,
// then essence). The header partition comes from the engine's creation and export; the body
// partitions, index table segments, footer and random index pack are laid out as the interleaved
// file of the format: MPEG-2 HD in body partitions of 240 edit units whose index segments follow in
// the next body partition and, all of them, in the footer; AVC-Intra as one constant-size index
// segment in the header partition with the essence behind it.
#include "Rewrap.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/GenericKLVWriter.h>
#include <klvmxf/KLVCoder.h>
#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFGCSplitter.h>
#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFIndexCoder.h>
#include <klvmxf/MXFMetadataParser.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/MXFReader.h>
#include <klvmxf/MXFSDTICPSystemCoder.h>
#include <klvmxf/MXFSDTICPSystemMetadata.h>
#include <klvmxf/MXFStructureCoder.h>

#include "mehf/mehf_api.h"
#include "mehf/mxf_common.h"
#include "mehf/mxf_exp.h"
#include "mehf/mxf_hm_vocab.h"
#include "mehf/umid_gen.h"
#include "metalib/meta_enum.h"

namespace mehf_rewrap {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Timestamp = std::array<std::uint8_t, 8>;

constexpr std::uint64_t kMaxPicture = 8u << 20;  // bytes of one coded frame at most
constexpr std::uint64_t kSoundBytes = 1920 * 3;  // one 50i frame of 24-bit samples
constexpr std::uint64_t kMaxFrames = 1u << 20;
constexpr std::uint32_t kSoundSlot = 6144;       // KLV and fill of one sound element, 24-bit 50i
constexpr std::uint32_t kAvcPictureSlot = 569344;
constexpr std::size_t kNrtMax = 1u << 20;
constexpr std::uint64_t kDayFrames = 25ull * 60 * 60 * 24;  // time codes of a day at 25 frames a second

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

// What the picture header of one MPEG-2 frame says; `found` is false when it has none (AVC).
struct MpegPicture {
    bool found = false;
    bool gop = false;         // a GOP header precedes the picture
    bool closed_gop = false;
    int type = 0;             // picture_coding_type: 1 I, 2 P, 3 B
    int temporal_reference = 0;
};

// Scans the frame's start codes up to its first picture header; nothing past the frame is read.
MpegPicture mpegPictureOf(Bytes const& frame) {
    MpegPicture picture;
    std::size_t const n = frame.size();
    for (std::size_t i = 0; i + 3 < n; ++i) {
        if (frame[i] != 0 || frame[i + 1] != 0 || frame[i + 2] != 1) continue;
        std::uint8_t const code = frame[i + 3];
        if (code == 0xB8 && i + 7 < n) {  // time_code (25 bits), closed_gop, broken_link
            picture.gop = true;
            picture.closed_gop = (frame[i + 7] >> 6 & 1) != 0;
        } else if (code == 0x00 && i + 5 < n) {  // temporal_reference (10 bits), picture_coding_type (3)
            picture.found = true;
            picture.temporal_reference = frame[i + 4] << 2 | frame[i + 5] >> 6;
            picture.type = frame[i + 5] >> 3 & 7;
            return picture;
        }
        i += 3;
    }
    return picture;
}

// What the essence pass meets: frame by frame, the picture and the sound elements in order. The
// layout pass keeps the pictures only, for their picture headers.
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
        if (!keep_) pictures.push_back(mpegPictureOf(picture_));
        if (keep_ && sink_ != nullptr && error.empty()) sink_(context_, picture_, sound_);
        in_frame_ = false;
    }

    std::string error;
    std::uint64_t frames = 0;
    std::uint64_t picture_bytes = 0;
    std::vector<std::uint64_t> pictureLengths;
    std::vector<MpegPicture> pictures;  // layout pass only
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
    int32_t fps = META_FPS_50_I;
    int32_t sound_codec = 3;    // LPCM24
    std::uint64_t start_tc = 0; // the input's start time code, frames at 25 a second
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
    // The start time code: the first timecode component's, which counts frames at 25 a second.
    for (MXFPrimedSet const& set : sets.sets) {
        MxfSetKeyCollect const* row = mxfVocabSetKeyByKey(set.key.data());
        if (row == nullptr || (row->type != MXF_SK_TIMECODE_COMPONENT && row->type != MXF_SK_MP_TIMECODE_COMPONENT &&
                               row->type != MXF_SK_FP_TIMECODE_COMPONENT))
            continue;
        auto start = itemOf(set, MXF_LTAG_START_TIMECODE);
        auto base = itemOf(set, MXF_LTAG_ROUNDED_TIMECODE_BASE);
        if (!start || start->size() != 8) break;
        if (!base || readBE(*base) != 25) return "the time code is not counted at 25 frames a second";
        layout.start_tc = readBE(*start) % kDayFrames;
        break;
    }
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
// The system item names the generic container with multiple wrappings, whatever the picture.
constexpr std::array<std::uint8_t, 16> kMultipleEssence{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x03,
                                                        0x0D, 0x01, 0x03, 0x01, 0x02, 0x7F, 0x01, 0x00};

constexpr std::uint32_t kPackSize = 512;       // every partition pack with its fill
constexpr std::uint32_t kHdPartitionEditUnits = 240;  // at 25 edit units a second
constexpr std::uint32_t kHdSegmentSize = 4096;        // one index table segment with its fill
constexpr std::uint32_t kHdPictureGrid = 2048;
constexpr std::uint32_t kMaxLabels = 24;              // essence container labels a 512-byte pack holds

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

// Bytes of an element of `used` bytes with its fill on `grid`: unchanged on the grid, else up to the
// first multiple that leaves a fill item its 20 bytes.
std::uint64_t withFill(std::uint64_t used, std::uint64_t grid) {
    if (used % grid == 0) return used;
    return (used + 20 + grid - 1) / grid * grid;
}

// Bytes of a picture element with its fill: AVC-Intra 100 in its fixed slot, MPEG-2 on 2048.
std::uint64_t pictureSlot(int32_t codec, std::uint64_t length) {
    if (codec == META_VC_AVC100CBG_1920_1080_H422IPL41) return kAvcPictureSlot;
    return withFill(20 + length, kHdPictureGrid);
}

std::uint64_t readBE(std::uint8_t const* p, int n) {
    std::uint64_t x = 0;
    for (int i = 0; i < n; ++i) x = x << 8 | p[i];
    return x;
}

// KLV events into bytes, every length in the four-byte form.
template <typename Code>
Bytes coded(Code code) {
    std::ostringstream text;
    GenericKLVWriter writer(text);
    writer.startStream(true);
    writer.changeBERLengthForm(0x83);
    code(writer);
    writer.endStream(false);
    std::string const bytes = text.str();
    return Bytes(bytes.begin(), bytes.end());
}

// `bytes` with a fill item up to `size`; empty when they do not leave room for one.
Bytes filledTo(Bytes bytes, std::uint64_t size) {
    if (bytes.size() == size) return bytes;
    if (bytes.size() + 20 > size) return {};
    std::ostringstream text;
    fill(text, size - bytes.size());
    std::string const tail = text.str();
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

Bytes partitionPack(KLVKey const& key, MXFPartitionValue const& value) {
    return filledTo(coded([&](KLVHandler& out) { MXFStructureCoder::codePartitionPack(out, key, value); }), kPackSize);
}

Bytes indexSegment(MXFIndexTableSegment const& segment) {
    MXFIndexCoder::Items items;
    MXFIndexCoder::externalize(items, segment, true);
    return coded([&](KLVHandler& out) { KLVCoder::codeLocalSet(out, INDEX_TABLE_SEGMENT, items, 0x83); });
}

// The index entries of the stored MPEG-2 pictures: temporal offsets from the display order that the
// temporal references give, key-frame offsets to the I picture each picture needs, and the flags of
// a random-access I (its GOP shows it first, or is closed), a P, and a B (backward-only when it leads
// a closed GOP), 0x08 where the key frame lies before the first picture.
std::string mpegIndexEntries(std::vector<MpegPicture> const& pictures, std::vector<MXFIndexEntry>& entries) {
    std::size_t const n = pictures.size();
    std::vector<std::int64_t> stored_at(n, -1);
    std::int64_t gop_base = 0;
    std::int64_t key = -1;       // stored position of the latest I
    std::int64_t earlier_key = -1;
    int key_reference = 0;       // temporal reference of that I
    bool random_access = false;  // the GOP of that I
    bool closed = false;
    entries.assign(n, MXFIndexEntry{});
    for (std::size_t s = 0; s < n; ++s) {
        MpegPicture const& p = pictures[s];
        if (!p.found) return "a frame holds no MPEG-2 picture header";
        auto const at = static_cast<std::int64_t>(s);
        if (p.gop) {
            gop_base = at;
            closed = p.closed_gop;
        }
        std::int64_t const display = gop_base + p.temporal_reference;
        if (display < 0 || display >= static_cast<std::int64_t>(n) || stored_at[static_cast<std::size_t>(display)] >= 0)
            return "the temporal references do not give one display order";
        stored_at[static_cast<std::size_t>(display)] = at;
        MXFIndexEntry& e = entries[s];
        std::int64_t needed = key;
        if (p.type == 1) {
            earlier_key = key;
            key = at;
            key_reference = p.temporal_reference;
            random_access = closed || p.temporal_reference == 0;
            needed = at;
            e.flags = random_access ? 0xC0 : 0x40;
        } else if (p.type == 2) {
            e.flags = 0x22;
        } else if (p.type == 3) {
            bool const leading = p.temporal_reference < key_reference;
            e.flags = leading && closed ? 0x13 : 0x33;
            if (leading && !random_access) needed = earlier_key;
        } else {
            return "a picture is neither I, P nor B";
        }
        if (needed < 0) e.flags |= 0x08;
        if (at - needed > 128) return "a picture lies too far from its key frame";
        e.keyFrameOffset = static_cast<std::int8_t>(needed - at);
    }
    for (std::size_t t = 0; t < n; ++t) {
        std::int64_t const offset = stored_at[t] - static_cast<std::int64_t>(t);
        if (stored_at[t] < 0 || offset < -128 || offset > 127) return "the temporal references do not give one display order";
        entries[t].temporalOffset = static_cast<std::int8_t>(offset);
    }
    return {};
}

struct BodyPartition {
    std::uint64_t offset = 0;       // of its pack in the file
    std::uint64_t first = 0;        // first edit unit
    std::uint64_t count = 0;        // edit units
    std::uint64_t body_offset = 0;  // essence bytes of the partitions before it
};

// The file's layout: header partition, body partitions, footer.
struct Plan {
    std::vector<std::uint64_t> edit_units;  // bytes of each edit unit
    std::vector<BodyPartition> bodies;      // MPEG-2 HD
    std::vector<Bytes> segments;            // index table segment of each body partition, filled
    std::uint64_t header = 0;               // bytes of the header partition
    std::uint64_t footer = 0;               // offset of the footer partition pack
};

// MPEG-2 HD: body partitions of 240 edit units, each from an I picture on; partition k carries the
// index segment of partition k - 1 behind its pack.
std::string planHd(Essence const& scan, Layout const& layout, Plan& plan) {
    std::vector<MXFIndexEntry> entries;
    std::string error = mpegIndexEntries(scan.pictures, entries);
    if (!error.empty()) return error;
    std::uint64_t const n = scan.frames;
    std::uint64_t const sound = kSoundSlot * static_cast<std::uint64_t>(layout.out_channels);
    std::uint64_t stream = 0;
    for (std::uint64_t f = 0; f < n; ++f) {
        std::uint64_t const slot = pictureSlot(layout.codec, scan.pictureLengths[f]);
        plan.edit_units.push_back(512 + slot + sound);
        entries[f].streamOffset = static_cast<std::int64_t>(stream);
        entries[f].sliceOffsets = {static_cast<std::uint32_t>(512 + slot)};
        stream += plan.edit_units.back();
    }
    std::uint64_t const partitions = (kHdPartitionEditUnits - 1 + n) / kHdPartitionEditUnits;
    std::uint64_t previous = 0;
    for (std::uint64_t i = 1; i <= partitions; ++i) {
        std::uint64_t end = n;
        if (i < partitions) {
            end = kHdPartitionEditUnits * i;
            while ((entries[end].flags & 0x03) != 0)
                if (--end <= previous) return "no I picture to begin body partition " + std::to_string(i);
        }
        plan.bodies.push_back({0, previous, end - previous, 0});
        previous = end;
    }

    MXFIndexTableSegment segment;
    segment.indexEditRate = MXFRational{25, 1};
    segment.indexSID = 1;
    segment.bodySID = 2;
    segment.sliceCount = 1;
    segment.deltaEntryArray.push_back({0, 0, 0});
    segment.deltaEntryArray.push_back({-1, 0, 512});
    for (int32_t j = 0; j < layout.out_channels; ++j)
        segment.deltaEntryArray.push_back({0, 1, static_cast<std::uint32_t>(kSoundSlot * static_cast<std::uint32_t>(j))});
    for (std::size_t k = 0; k < plan.bodies.size(); ++k) {
        BodyPartition const& body = plan.bodies[k];
        segment.instanceUID.bytes = {0x52, 0x57, 0x72, 0x70, 0x49, 0x6E, 0x64, 0x78, 0x80, 0, 0, 0, 0, 0,
                                     static_cast<std::uint8_t>(k >> 8), static_cast<std::uint8_t>(k)};
        segment.indexStartPosition = static_cast<std::int64_t>(body.first);
        segment.indexDuration = static_cast<std::int64_t>(body.count);
        segment.indexEntryArray.assign(entries.begin() + static_cast<std::ptrdiff_t>(body.first),
                                       entries.begin() + static_cast<std::ptrdiff_t>(body.first + body.count));
        plan.segments.push_back(filledTo(indexSegment(segment), kHdSegmentSize));
        if (plan.segments.back().empty()) return "an index table segment exceeds its fixed size";
    }
    return {};
}

// Offsets, once the header's size is known.
void placeHd(Plan& plan) {
    std::uint64_t at = plan.header;
    std::uint64_t body_offset = 0;
    for (std::size_t k = 0; k < plan.bodies.size(); ++k) {
        BodyPartition& body = plan.bodies[k];
        body.offset = at;
        body.body_offset = body_offset;
        std::uint64_t essence = 0;
        for (std::uint64_t f = body.first; f < body.first + body.count; ++f) essence += plan.edit_units[f];
        at += kPackSize + (k == 0 ? 0 : plan.segments[k - 1].size()) + essence;
        body_offset += essence;
    }
    plan.footer = at;
}

// A system item of 512 bytes: the system metadata pack, the package metadata with the UMID, a fill.
void systemItem(std::ostream& out, MXFSDTICPSystemMetadata const& smp, std::uint8_t const* umid) {
    std::vector<std::uint8_t> pack;
    MXFSDTICPSystemCoder::externalize(pack, smp);
    klv(out, kSystemMetadata, pack.data(), pack.size());
    std::uint8_t package[35] = {0x83, 0x00, 0x20};
    std::memcpy(package + 3, umid, 32);
    klv(out, kPackageMetadata, package, sizeof package);
    fill(out, 512 - (20 + pack.size()) - (20 + sizeof package));
}

struct Writer {
    std::ofstream* out;
    Layout layout;
    Plan const* plan;
    std::vector<Bytes> const* body_packs;
    std::uint8_t umid[32];
    std::uint64_t frame = 0;
    std::size_t next_body = 0;
};

void writeFrame(void* context, Bytes const& picture, std::vector<Bytes> const& sound) {
    Writer& w = *static_cast<Writer*>(context);
    std::ostream& out = *w.out;
    if (w.next_body < w.plan->bodies.size() && w.plan->bodies[w.next_body].first == w.frame) {
        Bytes const& pack = (*w.body_packs)[w.next_body];
        out.write(reinterpret_cast<char const*>(pack.data()), static_cast<std::streamsize>(pack.size()));
        if (w.next_body > 0) {
            Bytes const& segment = w.plan->segments[w.next_body - 1];
            out.write(reinterpret_cast<char const*>(segment.data()), static_cast<std::streamsize>(segment.size()));
        }
        ++w.next_body;
    }
    // System item: the system metadata pack with the frame's 12M time code (the input's start time
    // code on), the package metadata
    // with the material package UMID, a fill to 512 bytes.
    MXFSDTICPSystemMetadata smp;
    smp.systemMetadataBitmap = 0x5C;
    smp.contentPackageRate = 0x04;  // 25 packages a second
    smp.continuityCount = static_cast<std::uint16_t>(w.frame);
    std::copy(kMultipleEssence.begin(), kMultipleEssence.end(), smp.smpteUniversalLabel.begin());
    auto bcd = [](std::uint64_t v) { return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10)); };
    std::uint64_t const f = (w.layout.start_tc + w.frame) % kDayFrames;
    smp.userDateTimeStamp[0] = 0x81;
    smp.userDateTimeStamp[1] = bcd(f % 25);
    smp.userDateTimeStamp[2] = bcd(f / 25 % 60);
    smp.userDateTimeStamp[3] = bcd(f / 1500 % 60);
    smp.userDateTimeStamp[4] = bcd(f / 90000 % 24);
    systemItem(out, smp, w.umid);

    KLVKey key{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x00};
    klv(out, key, picture.data(), picture.size());
    std::uint64_t const slot = pictureSlot(w.layout.codec, picture.size());
    if (slot > 20 + picture.size()) fill(out, slot - 20 - picture.size());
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

// The dates of the output: the packages' creation and modification dates as coded (year
// big-endian, then month, day, hour, minute, second and quarter milliseconds), and the time it is
// written (UTC).
struct Dates {
    Timestamp creation{};
    Timestamp modified{};
    std::tm written{};
};

// Now in UTC, as the time of writing and as both package dates.
Dates datesNow() {
    Dates dates;
    std::time_t const now = std::time(nullptr);
    if (gmtime_r(&now, &dates.written) == nullptr) dates.written = std::tm{};
    int const year = dates.written.tm_year + 1900;
    dates.creation = {static_cast<std::uint8_t>(year >> 8), static_cast<std::uint8_t>(year),
                      static_cast<std::uint8_t>(dates.written.tm_mon + 1),
                      static_cast<std::uint8_t>(dates.written.tm_mday),
                      static_cast<std::uint8_t>(dates.written.tm_hour),
                      static_cast<std::uint8_t>(dates.written.tm_min),
                      static_cast<std::uint8_t>(dates.written.tm_sec), 0};
    dates.modified = dates.creation;
    return dates;
}

// A package date of the input that names a day and a time; zeros (no date) and other values are
// none.
bool isDate(Bytes const& value) {
    if (value.size() != 8) return false;
    unsigned const month = value[2], day = value[3], hour = value[4], minute = value[5], second = value[6];
    return (value[0] != 0 || value[1] != 0) && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour < 24 &&
           minute < 60 && second < 60 && value[7] < 250;
}

// The input's package dates (its first material package's), now where it has none.
Dates inputDates(Sets const& sets) {
    Dates dates = datesNow();
    if (MXFPrimedSet const* package = firstSet(sets, MXF_SK_MATERIAL_PACKAGE)) {
        auto const keep = [&](MxfLTagType id, Timestamp& date) {
            auto value = itemOf(*package, id);
            if (value && isDate(*value)) std::copy(value->begin(), value->end(), date.begin());
        };
        keep(MXF_LTAG_PACKAGE_CREATION_DATE, dates.creation);
        keep(MXF_LTAG_PACKAGE_MODIFIED_DATE, dates.modified);
    }
    return dates;
}

// A clip's picture and first sound headers from the creation facades.
struct Headers {
    std::unique_ptr<_MehfInfo> block = std::make_unique<_MehfInfo>();
    Bytes video = Bytes(MEHF_PARTITION_SIZE, 0);
    Bytes audio = Bytes(MEHF_PARTITION_SIZE, 0);
};

// A new UMID from the recorder's generator: a basic UMID of material type 0x0D, its material
// number from the time of day and the machine's node (distinct for each UMID made).
std::string newUmid(Layout const& layout, Umid& umid) {
    UmidRequest request{};
    request.mode = 0;
    request.fps = layout.fps;
    // The generator keeps the last UMID it made in its extended size: it reads 64 bytes from its output.
    UmidExtend made{};
    if (umidCreUmid32I1394(0, made, &request) != 0) return "no UMID could be made";
    std::memcpy(umid.data(), made, umid.size());
    return {};
}

// The caller's package UMIDs, or two new ones.
std::string outputUmids(Layout const& layout, std::optional<PackageUmids> const& fixed, PackageUmids& umids) {
    if (fixed) {
        umids = *fixed;
        return {};
    }
    std::string error = newUmid(layout, umids.material);
    if (error.empty()) error = newUmid(layout, umids.file);
    if (error.empty() && umids.material == umids.file) error = "the UMIDs made are not distinct";
    return error;
}

// The export names the file package after the material package: its UMID with the material type
// 0x0D. So the headers are created with a stand-in material package UMID, the file package's with
// the material type 0x06 (a picture), of which the export makes the file package's UMID; the
// exported header then takes the material package's UMID in place of the stand-in.
Umid standInUmid(PackageUmids const& umids) {
    Umid stand_in = umids.file;
    stand_in[10] = 0x06;
    return stand_in;
}

std::string createHeaders(Layout const& layout, std::uint64_t frames, Dates const& dates, Umid const& stand_in,
                          Headers& h) {
    _MehfInfo& b = *h.block;
    std::memset(&b, 0, sizeof b);
    b.gm_time = dates.written;
    std::memcpy(b.creation_date, dates.creation.data(), sizeof b.creation_date);
    std::memcpy(b.modified_date, dates.modified.data(), sizeof b.modified_date);
    b.fps = layout.fps;
    b.duration = static_cast<int64_t>(frames);
    b.tc12m_count = 1;
    b.tc12m_start_tc = static_cast<int64_t>(layout.start_tc);
    b.tc12m_duration = b.duration;
    b.video_aspect_ratio = META_AR_16_9;
    b.video_codec = layout.codec;
    b.video_gop_type = layout.codec == META_VC_MPEG2HD50_CBR_1920_1080_422PHL ? MXF_GOP_OPEN : MXF_GOP_CLOSE;
    b.audio_count = layout.out_channels;
    for (auto& codec : b.audio_codec) codec = layout.sound_codec;
    std::memcpy(b.umid, stand_in.data(), UMID_BASIC_SIZE);
    std::memcpy(b.video_umid, stand_in.data(), UMID_BASIC_SIZE);
    for (auto& umid : b.audio_umid) std::memcpy(umid, stand_in.data(), UMID_BASIC_SIZE);
    b.video_area = _MetaArea{h.video.data(), MEHF_PARTITION_SIZE};
    if (mehfAsCreateHeader(1, &b) != 0) return "the picture header could not be created";
    b.video_area = _MetaArea{nullptr, 0};
    b.audio_area[0] = _MetaArea{h.audio.data(), MEHF_PARTITION_SIZE};
    if (mehfAsCreateHeader(1, &b) != 0) return "the sound header could not be created";
    b.video_area = _MetaArea{h.video.data(), MEHF_PARTITION_SIZE};
    return {};
}

// The header partition from the export in mode 7, told the body's length so that its pack names
// the footer (AVC-Intra: with its index table segment).
std::string exportHeader(Headers& h, Layout const& layout, Bytes& nrt, std::uint64_t body_length,
                         Umid const& material, Bytes& header) {
    _MehfInfo& b = *h.block;
    int32_t const nrt_size = static_cast<int32_t>(nrt.size());
    int32_t const header_size = mehfAsGetHdrDataSizeCalc(nrt_size, 0, layout.codec, layout.out_channels, 2, 0, 0);
    if (header_size <= 0) return "no header size for this layout";
    header.assign(static_cast<std::size_t>(header_size), 0);
    Bytes body(8192, 0);
    Bytes footer(512, 0);
    b.mehf_mode = MEHF_GET_ALL;
    b.rt_type = 2;
    b.mxf_di_out = 0;
    b.nrt_area = nrt.empty() ? _MetaArea{nullptr, 0} : _MetaArea{nrt.data(), nrt_size};
    b.interleave_hd_area = _MetaArea{header.data(), header_size};
    b.interleave_ft_area = _MetaArea{footer.data(), 512};
    b.interleave_bp_it_area = _MetaArea{body.data(), 8192};
    b.interleave_body_length = static_cast<int64_t>(body_length);
    int32_t const r = mehfAsExportHeaderFooter(2, &b);
    if (r != 0) return "the export failed with " + std::to_string(r);
    header.resize(static_cast<std::size_t>(b.interleave_hd_area.size));
    std::size_t named = 0;
    for (auto at = header.begin();
         (at = std::search(at, header.end(), std::begin(b.umid), std::end(b.umid))) != header.end(); ++named)
        at = std::copy(material.begin(), material.end(), at);
    if (named == 0) return "the export named no material package";
    return {};
}

// The header pack's value: its essence container labels, and its footer offset.
std::string readHeaderPack(Bytes const& header, std::vector<KLVKey>& labels, std::uint64_t& footer) {
    if (header.size() < 20 + 88 || header[16] != 0x83) return "the export wrote no header partition pack";
    std::uint8_t const* value = header.data() + 20;
    std::uint64_t const length = readBE(value - 3, 3);
    std::uint64_t const count = readBE(value + 80, 4);
    if (readBE(value + 84, 4) != 16 || count > kMaxLabels || length != 88 + 16 * count || 20 + length > header.size())
        return "the export's header partition pack is not understood";
    footer = readBE(value + 24, 8);
    labels.clear();
    for (std::uint64_t i = 0; i < count; ++i) labels.emplace_back(value + 88 + 16 * i);
    return {};
}

MXFPartitionValue packValue(std::vector<KLVKey> const& labels) {
    MXFPartitionValue v;
    v.majorVersion = 1;
    v.minorVersion = 3;
    v.kagSize = 512;
    v.operationalPattern = OP1A_INTERNAL_STREAMABLE_MULTITRACK;
    v.essenceContainers = labels;
    return v;
}

} // namespace

std::string rewrap(Options const& options, std::optional<PackageUmids> const& fixedUmids) {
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

    bool const hd = layout.codec == META_VC_MPEG2HD50_CBR_1920_1080_422PHL;
    Plan plan;
    std::uint64_t essence_bytes = 0;
    if (hd) {
        error = planHd(scan, layout, plan);
        if (!error.empty()) return "refused: " + error;
    } else {
        for (std::uint64_t length : scan.pictureLengths)
            plan.edit_units.push_back(512 + pictureSlot(layout.codec, length) +
                                      kSoundSlot * static_cast<std::uint64_t>(layout.out_channels));
    }
    for (std::uint64_t bytes : plan.edit_units) essence_bytes += bytes;
    std::uint64_t body_length = essence_bytes;
    for (std::size_t k = 0; k < plan.bodies.size(); ++k)
        body_length += kPackSize + (k == 0 ? 0 : plan.segments[k - 1].size());

    PackageUmids umids;
    error = outputUmids(layout, fixedUmids, umids);
    if (!error.empty()) return error;
    Headers headers;
    error = createHeaders(layout, scan.frames, inputDates(sets), standInUmid(umids), headers);
    if (!error.empty()) return error;
    Bytes header;
    error = exportHeader(headers, layout, nrt, body_length, umids.material, header);
    if (!error.empty()) return error;
    std::vector<KLVKey> labels;
    std::uint64_t named_footer = 0;
    error = readHeaderPack(header, labels, named_footer);
    if (!error.empty()) return error;
    plan.header = header.size();
    if (hd)
        placeHd(plan);
    else
        plan.footer = plan.header + essence_bytes;
    if (named_footer != plan.footer) return "the export's header names another footer offset";

    // Body partition packs; the footer with every index segment (MPEG-2 HD) and the random index.
    MXFRandomIndex rip;
    rip.entries.push_back({hd ? 0u : 2u, 0});
    std::vector<Bytes> body_packs;
    std::uint64_t last = 0;
    for (std::size_t k = 0; k < plan.bodies.size(); ++k) {
        BodyPartition const& body = plan.bodies[k];
        MXFPartitionValue v = packValue(labels);
        v.thisPartition = body.offset;
        v.previousPartition = last;
        v.footerPartition = plan.footer;
        v.indexByteCount = k == 0 ? 0 : plan.segments[k - 1].size();
        v.indexSID = k == 0 ? 0 : 1;
        v.bodyOffset = body.body_offset;
        v.bodySID = 2;
        body_packs.push_back(partitionPack(CLOSED_COMPLETE_BODY_PARTITION, v));
        rip.entries.push_back({2, body.offset});
        last = body.offset;
    }
    MXFPartitionValue v = packValue(labels);
    v.thisPartition = plan.footer;
    v.previousPartition = last;
    v.footerPartition = plan.footer;
    for (Bytes const& segment : plan.segments) v.indexByteCount += segment.size();
    v.indexSID = plan.segments.empty() ? 0 : 1;
    Bytes footer = partitionPack(COMPLETE_FOOTER_PARTITION, v);
    for (Bytes const& segment : plan.segments) footer.insert(footer.end(), segment.begin(), segment.end());
    rip.entries.push_back({0, plan.footer});
    Bytes const index = coded([&](KLVHandler& out) { MXFStructureCoder::codeRandomIndexPack(out, rip); });
    footer.insert(footer.end(), index.begin(), index.end());

    // Pass 2: the file.
    std::ofstream out(options.output, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot write " + options.output.string();
    out.write(reinterpret_cast<char const*>(header.data()), static_cast<std::streamsize>(header.size()));
    Writer writer{&out, layout, &plan, &body_packs, {}, 0, 0};
    std::memcpy(writer.umid, umids.material.data(), umids.material.size());
    Essence copy(true, writeFrame, &writer);
    error = readInput(options.input, nullptr, copy);
    if (error.empty() && writer.frame != scan.frames) error = "the input changed between passes";
    if (error.empty()) {
        out.write(reinterpret_cast<char const*>(footer.data()), static_cast<std::streamsize>(footer.size()));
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


namespace {

// The long synthetic stream: 1280x720 MPEG-2 MP@HL 25 Mbit/s at 59.94p with two 16-bit sound tracks,
// in closed GOPs of I B B P B B P B B P B B.
constexpr std::uint64_t kLongMaxEditUnits = 24ull * 3600 * 60;                // a day at 60 a second
constexpr std::uint64_t kLongPartitionEditUnits = 600;                        // 10 s at 59.94p
constexpr std::uint64_t kLongGop = 12;
constexpr std::uint32_t kLongSoundSlot = 20 + 801 * 2 + 20;  // the longest element and a fill item
constexpr std::uint32_t kLongSilentSlot = 20;                // an empty sound element
constexpr std::array<std::uint64_t, 5> kLongSamples{801, 801, 800, 801, 801};  // 4004 in five frames
constexpr std::uint32_t kLongSystemItem = 512;  // as systemItem writes it
constexpr std::uint32_t kLongKag = 512;

// MSB-first bit fields and start codes.
class Bits {
public:
    void put(std::uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (used_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i & 1) != 0) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> used_ % 8);
            ++used_;
        }
    }
    void startCode(std::uint8_t code) {
        used_ = (used_ + 7) / 8 * 8;
        for (std::uint8_t byte : {std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{1}, code}) put(byte, 8);
    }
    Bytes const& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    std::size_t used_ = 0;
};

// One picture's headers and an empty slice: the sequence header, its extension and a GOP header
// before an I picture. The readers of the stream act on the headers alone.
Bytes longPicture(MpegPicture const& p) {
    Bits b;
    if (p.type == 1) {
        b.startCode(0xB3);  // sequence header
        b.put(1280, 12);
        b.put(720, 12);
        b.put(3, 4);        // 16:9
        b.put(7, 4);        // 59.94
        b.put(62500, 18);   // 25 Mbit/s in units of 400 bit/s
        b.put(1, 1);
        b.put(597, 10);     // VBV buffer in units of 16 kbit
        b.put(0, 3);
        b.startCode(0xB5);  // sequence extension: main profile at high level, progressive, 4:2:0
        b.put(1, 4);
        b.put(0x44, 8);
        b.put(1, 1);
        b.put(1, 2);
        b.put(0, 2 + 2 + 12);
        b.put(1, 1);
        b.put(0, 8 + 1 + 2 + 5);
        b.startCode(0xB8);  // GOP header: time code 00:00:00:00, closed
        b.put(0, 1 + 5 + 6);
        b.put(1, 1);
        b.put(0, 6 + 6);
        b.put(p.closed_gop ? 1 : 0, 1);
        b.put(0, 1 + 5);
    }
    b.startCode(0x00);  // picture header
    b.put(static_cast<std::uint32_t>(p.temporal_reference), 10);
    b.put(static_cast<std::uint32_t>(p.type), 3);
    b.put(0xFFFF, 16);
    if (p.type >= 2) b.put(0x3, 4);  // full_pel_forward_vector 0, forward_f_code 3
    if (p.type == 3) b.put(0x3, 4);  // and the backward ones
    b.put(0, 1);
    b.startCode(0xB5);  // picture coding extension
    b.put(8, 4);
    b.put(p.type >= 2 ? 0x33 : 0xFF, 8);
    b.put(p.type == 3 ? 0x33 : 0xFF, 8);
    b.put(0, 2);        // 8-bit DC
    b.put(3, 2);        // frame picture
    b.put(0, 1);
    b.put(1, 1);        // frame prediction and DCT
    b.put(0, 1);
    b.put(0, 1);
    b.put(0, 1);
    b.put(0, 3);
    b.put(1, 1);        // progressive frame
    b.put(0, 1);
    b.startCode(0x01);  // slice of the first row
    b.put(1, 5);
    b.put(0, 3);
    return b.bytes();
}

// The SMPTE 12M stamp of edit unit n: frame pairs counted at 30 a second without drop, the second
// of a pair with the field mark.
void longTimecode(std::uint64_t n, std::uint8_t* stamp) {
    auto bcd = [](std::uint64_t v) { return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10)); };
    std::uint64_t const pair = n / 2;
    stamp[0] = 0x81;
    stamp[1] = bcd(pair % 30);
    stamp[2] = static_cast<std::uint8_t>(bcd(pair / 30 % 60) | (n % 2 != 0 ? 0x80 : 0));
    stamp[3] = bcd(pair / 1800 % 60);
    stamp[4] = bcd(pair / 108000 % 24);
}

// Where the edit units of the long stream lie: each GOP alike, the sound slots full up to the first
// silent edit unit and empty from there.
struct LongPlan {
    std::vector<Bytes> pictures;           // by place in the GOP
    std::vector<MXFIndexEntry> entries;    // by place in the GOP, without their stream offsets
    std::uint64_t units = 0;
    std::uint64_t sounding = 0;            // edit units with full sound slots; a multiple of a partition
    std::uint64_t partitions = 0;
    std::uint64_t segment_size = 0;        // one index table segment with its fill

    std::uint64_t soundSlot(std::uint64_t f) const { return f < sounding ? kLongSoundSlot : kLongSilentSlot; }
    std::uint64_t unitSize(std::uint64_t f) const {
        return kLongSystemItem + 20 + pictures[f % kLongGop].size() + 2 * soundSlot(f);
    }
    std::uint64_t gopSize(std::uint64_t f) const {
        std::uint64_t total = 0;
        for (std::uint64_t i = 0; i < kLongGop; ++i) total += unitSize(f + i);
        return total;
    }
    // The stream offset of edit unit f.
    std::uint64_t offset(std::uint64_t f) const {
        std::uint64_t const loud = std::min(f, sounding) / kLongGop;
        std::uint64_t const quiet = f > sounding ? (f - sounding) / kLongGop : 0;
        std::uint64_t at = loud * gopSize(0) + (quiet > 0 ? quiet * gopSize(sounding) : 0);
        for (std::uint64_t g = f / kLongGop * kLongGop; g < f; ++g) at += unitSize(g);
        return at;
    }
    std::uint64_t partitionUnits(std::uint64_t k) const {
        return std::min(kLongPartitionEditUnits, units - k * kLongPartitionEditUnits);
    }

    Bytes segment(std::uint64_t k) const {
        MXFIndexTableSegment s;
        s.instanceUID.bytes = {0x52, 0x57, 0x72, 0x70, 0x49, 0x6E, 0x64, 0x78, 0x81, 0, 0, 0,
                               static_cast<std::uint8_t>(k >> 24), static_cast<std::uint8_t>(k >> 16),
                               static_cast<std::uint8_t>(k >> 8), static_cast<std::uint8_t>(k)};
        std::uint64_t const first = k * kLongPartitionEditUnits;
        s.indexEditRate = MXFRational{60000, 1001};
        s.indexStartPosition = static_cast<std::int64_t>(first);
        s.indexDuration = static_cast<std::int64_t>(partitionUnits(k));
        s.indexSID = 1;
        s.bodySID = 2;
        s.sliceCount = 1;
        s.deltaEntryArray.push_back({0, 0, 0});
        s.deltaEntryArray.push_back({-1, 0, kLongSystemItem});
        s.deltaEntryArray.push_back({0, 1, 0});
        s.deltaEntryArray.push_back({0, 1, static_cast<std::uint32_t>(soundSlot(first))});
        std::uint64_t at = offset(first);
        for (std::uint64_t f = first; f < first + partitionUnits(k); ++f) {
            MXFIndexEntry e = entries[f % kLongGop];
            e.streamOffset = static_cast<std::int64_t>(at);
            e.sliceOffsets = {static_cast<std::uint32_t>(kLongSystemItem + 20 + pictures[f % kLongGop].size())};
            s.indexEntryArray.push_back(e);
            at += unitSize(f);
        }
        return indexSegment(s);
    }
};

std::string planLong(LongOptions const& options, LongPlan& plan) {
    plan.units = options.editUnits;
    if (plan.units < kLongGop || plan.units % kLongGop != 0 || plan.units > kLongMaxEditUnits)
        return "the edit units must be a multiple of 12, at most a day at 60 a second";
    std::uint64_t const sounding = std::min(options.soundEditUnits, plan.units);
    plan.sounding = std::min(plan.units, (sounding + kLongPartitionEditUnits - 1) / kLongPartitionEditUnits *
                                             kLongPartitionEditUnits);
    plan.partitions = (plan.units + kLongPartitionEditUnits - 1) / kLongPartitionEditUnits;
    std::vector<MpegPicture> gop;
    for (int t : {2, 0, 1, 5, 3, 4, 8, 6, 7, 11, 9, 10}) {
        MpegPicture p;
        p.found = true;
        p.gop = t == 2;
        p.closed_gop = true;
        p.temporal_reference = t;
        p.type = t == 2 ? 1 : t % 3 == 2 ? 2 : 3;
        gop.push_back(p);
        plan.pictures.push_back(longPicture(p));
    }
    std::string const error = mpegIndexEntries(gop, plan.entries);
    if (!error.empty()) return error;
    std::uint64_t largest = 0;
    for (std::uint64_t k = 0; k < std::min<std::uint64_t>(plan.partitions, 2); ++k)
        largest = std::max<std::uint64_t>(largest, plan.segment(k).size());
    plan.segment_size = withFill(largest, kLongKag);
    return {};
}

// The exported header partition of a stream of `units` edit units. The engine builds the clip's
// sound headers on the way, whose element lengths it reads in 32 bits: 16-bit sound of more than
// about 12 hours at 59.94p does not export. So the header is exported for two short stand-in
// durations, and the fields in which the two differ, each an eight-byte duration, take `units`.
std::string exportLongHeader(Layout const& layout, std::uint64_t units, std::uint64_t body_length, Bytes& header,
                             std::array<std::uint8_t, 32>& umid) {
    constexpr std::uint64_t kStandIns[2] = {600, 1200};
    Dates const dates = datesNow();
    PackageUmids umids;
    std::string const made = outputUmids(layout, std::nullopt, umids);
    if (!made.empty()) return made;
    Bytes exported[2];
    for (int i = 0; i < 2; ++i) {
        Headers headers;
        std::string error = createHeaders(layout, kStandIns[i], dates, standInUmid(umids), headers);
        if (error.empty()) {
            Bytes nrt;
            error = exportHeader(headers, layout, nrt, body_length, umids.material, exported[i]);
        }
        if (!error.empty()) return error;
    }
    umid = umids.material;
    if (exported[0].size() != exported[1].size()) return "the export's header size depends on the duration";
    header = exported[0];
    std::size_t at = 0;
    while (at < header.size()) {
        if (exported[0][at] == exported[1][at]) {
            ++at;
            continue;
        }
        // Both stand-ins are below 2^24: the field ends within three bytes of its first difference.
        std::size_t end = at + 1;
        while (end <= std::min(at + 3, header.size()) &&
               (end < 8 || readBE(exported[0].data() + end - 8, 8) != kStandIns[0] ||
                readBE(exported[1].data() + end - 8, 8) != kStandIns[1]))
            ++end;
        if (end > std::min(at + 3, header.size()))
            return "the export's header differs with the duration outside a duration field";
        for (std::size_t b = 0; b < 8; ++b) header[end - 8 + b] = static_cast<std::uint8_t>(units >> (56 - 8 * b));
        at = end;
    }
    return {};
}

} // namespace

std::string writeLong(LongOptions const& options) {
    LongPlan plan;
    std::string error = planLong(options, plan);
    if (!error.empty()) return error;
    std::uint64_t const n = plan.units;
    Layout layout;
    layout.codec = META_VC_MPEG2HD25CBR_1280_720_MPHL;
    layout.channels = 2;
    layout.out_channels = 2;
    layout.fps = META_FPS_59_94_P;
    layout.sound_codec = 2;  // LPCM16
    std::uint64_t const body_length =
        plan.offset(n) + plan.partitions * kPackSize + (plan.partitions - 1) * plan.segment_size;

    Bytes header;
    std::array<std::uint8_t, 32> umid{};
    error = exportLongHeader(layout, n, body_length, header, umid);
    if (!error.empty()) return error;
    std::vector<KLVKey> labels;
    std::uint64_t named_footer = 0;
    error = readHeaderPack(header, labels, named_footer);
    if (!error.empty()) return error;
    std::uint64_t const footer_at = header.size() + body_length;
    if (named_footer != footer_at) return "the export's header names another footer offset";

    std::ofstream out(options.output, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot write " + options.output.string();
    auto put = [&out](Bytes const& bytes) {
        out.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    put(header);
    MXFSDTICPSystemMetadata smp;
    smp.systemMetadataBitmap = 0x5C;
    smp.contentPackageRate = 0x0D;  // 60000/1001
    std::copy(kMultipleEssence.begin(), kMultipleEssence.end(), smp.smpteUniversalLabel.begin());
    Bytes const silence(801 * 2, 0);
    KLVKey const picture_key{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                             0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x00};
    MXFRandomIndex rip;
    rip.entries.push_back({0, 0});
    std::uint64_t at = header.size();
    std::uint64_t last = 0;
    for (std::uint64_t k = 0; k < plan.partitions && out; ++k) {
        std::uint64_t const first = k * kLongPartitionEditUnits;
        MXFPartitionValue v = packValue(labels);
        v.thisPartition = at;
        v.previousPartition = last;
        v.footerPartition = footer_at;
        v.indexByteCount = k == 0 ? 0 : plan.segment_size;
        v.indexSID = k == 0 ? 0 : 1;
        v.bodyOffset = plan.offset(first);
        v.bodySID = 2;
        put(partitionPack(CLOSED_COMPLETE_BODY_PARTITION, v));
        if (k > 0) put(filledTo(plan.segment(k - 1), plan.segment_size));
        rip.entries.push_back({2, at});
        last = at;
        at += kPackSize + (k == 0 ? 0 : plan.segment_size) + plan.offset(first + plan.partitionUnits(k)) -
              plan.offset(first);
        for (std::uint64_t f = first; f < first + plan.partitionUnits(k); ++f) {
            smp.continuityCount = static_cast<std::uint16_t>(f);
            longTimecode(f, smp.userDateTimeStamp.data());
            systemItem(out, smp, umid.data());
            Bytes const& picture = plan.pictures[f % kLongGop];
            klv(out, picture_key, picture.data(), picture.size());
            std::uint64_t const bytes = f < plan.sounding ? kLongSamples[f % kLongSamples.size()] * 2 : 0;
            KLVKey sound = picture_key;
            sound[12] = 0x16;
            sound[13] = 2;
            sound[14] = 0x03;
            for (std::uint8_t c = 0; c < 2; ++c) {
                sound[15] = c;
                klv(out, sound, silence.data(), bytes);
                if (plan.soundSlot(f) > 20 + bytes) fill(out, plan.soundSlot(f) - 20 - bytes);
            }
        }
    }
    if (out && at != footer_at) return "the body does not end where the header names the footer";

    MXFPartitionValue v = packValue(labels);
    v.thisPartition = footer_at;
    v.previousPartition = last;
    v.footerPartition = footer_at;
    v.indexByteCount = plan.partitions * plan.segment_size;
    v.indexSID = 1;
    put(partitionPack(COMPLETE_FOOTER_PARTITION, v));
    for (std::uint64_t k = 0; k < plan.partitions && out; ++k) put(filledTo(plan.segment(k), plan.segment_size));
    rip.entries.push_back({0, footer_at});
    put(coded([&](KLVHandler& sink) { MXFStructureCoder::codeRandomIndexPack(sink, rip); }));
    out.close();
    if (!out) {
        std::error_code ignored;
        std::filesystem::remove(options.output, ignored);
        return "cannot write " + options.output.string();
    }
    return {};
}

} // namespace mehf_rewrap
