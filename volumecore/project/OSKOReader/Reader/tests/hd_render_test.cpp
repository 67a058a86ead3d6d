// Tests of the edit-unit renderers of the synthesised clip file (HD and Zorv intra), the HD body
// partition metadata renderer and the Zorv header and footer caches, on synthetic clips whose
// essence bytes are made per edit unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <klvmxf/KLVFillItemKey.h>
#include <klvmxf/MXFFormatKeys.h>
#include <mehf/mxf_camera.h>
#include <klvmxf_testing/Ffmpeg.h>
#include <OSKOCOREAPI/OSKOError.h>
#include <RVXML/EnumTypes.h>
#include <RVXML/IndexFileManager.h>
#include <Reader/HDEditUnitRenderer.h>
#include <Reader/HDFileStructureDatabase.h>
#include <Reader/MXFByteHelpers.h>
#include <Reader/MetadataPreprocessor.h>
#include <Reader/RealtimeFileReader.h>
#include <Reader/SystemItemGenerator.h>
#include <Reader/ZorvEditUnitRenderer.h>
#include <Reader/ZorvFileStructureDatabase.h>
#include <Volume/VolumeMetadataCache.h>

#include "recorded_volume.h"
#include "render_fakes.h"
#include "sdk_failure.h"

using namespace OSKOCORE;
using namespace OSKOCORE::NS_ClipReader;
using clip_reader_test::sdkFailure;
using Bytes = std::vector<unsigned char>;
using Failure = std::pair<long, std::string>;
namespace RtKind = OSKOCORE::RVXML::NS_RTMETAKIND;

namespace {

// Output buffers are filled with this marker before rendering, so a byte the renderer leaves out,
// or writes when it should have refused, shows up in the comparisons.
constexpr unsigned char UNTOUCHED = 0xEE;
// 25/1, 48 kHz, 24-bit: 1920 samples per edit unit.
constexpr long long AUDIO_BYTES = 1920 * 3;
// A 5760-byte sound value takes 5780 bytes with its 16-byte key and 4-byte length. The remaining
// 364 bytes of the 6144 must be a fill item, because itemsOf walks the package item by item
// without gaps.
constexpr long long AUDIO_ELEMENT = 6144;
// Kinds with camera metadata put the ANC item at byte 512, which leaves it the remaining 5632
// bytes of the block. The other kinds put it at byte 96.
constexpr long long RTMETA_BLOCK = 512 + 5632;
// With key and length the element takes 100020 bytes. The slot the database gives it is 100352
// bytes, as the extents expected in the hostile essence rows show.
constexpr unsigned long long ZORV_PICTURE_DATA = 100000;

// Starts each stored picture element, and expectElements looks for the same key in the rendered
// package, so the renderer has to carry it over.
const KLVKey PICTURE_KEY{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                         0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x00};
const KLVKey ANC_KEY{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x17, 0x01, 0x02, 0x01};

// Selects the database and renderer in makeRig and the slot layout in FakeEssence, so it must be
// set on the clip before makeRig runs.
enum class Format { HD, Zorv };

// HD picture slots cycle through one, two and three 2048-byte grid steps.
long long hdSlot(unsigned int e) { return 2048LL * (1 + e % 3); }
// Sum of the slots before e, without a loop: a full cycle of three takes 6 * 2048 bytes, and
// prefix adds the slots already passed in the current cycle. For e = 5 that is 12288 + 6144 =
// 18432, which equals 2048 + 4096 + 6144 + 2048 + 4096. It must stay in step with hdSlot.
long long hdSlotOffset(unsigned int e)
{
    static const long long prefix[3] = {0, 2048, 3 * 2048};
    return (e / 3) * 6LL * 2048 + prefix[e % 3];
}

// The first 16 bytes are fixed and the other 48 depend on the edit unit, so a system item built
// from a neighbouring unit's metadata does not compare equal.
Bytes umidBytes(unsigned int e)
{
    Bytes bytes = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0D, 0x20, 0x13, 0x00, 0x00, 0x00};
    for (unsigned i = 16; i < 64; ++i)
        bytes.push_back(static_cast<unsigned char>(e * 7 + i));
    return bytes;
}

// The first byte is the frame number within the second in BCD: edit unit 13 gives 0x13 and edit
// unit 49 gives 0x24. The value repeats every 25 edit units, and the UMID tells such units apart.
Bytes ltcBytes(unsigned int e)
{
    const unsigned f = e % 25;
    return {static_cast<unsigned char>((f / 10) << 4 | (f % 10)), 0x00, 0x00, 0x10, 0, 0, 0, 0};
}

// The block is initialised once, on the first call, and lives in a static, so the returned pointer
// stays valid. FakeEssence and expectedSystemItem therefore use identical camera bytes.
const unsigned char* cameraBlock()
{
    static _RttcSiCamInfo info = [] {
        _RttcSiCamInfo made;
        rttcSiCamImpInitCameraInfo(&made);
        return made;
    }();
    return info.bim_form;
}

// Relies on the order of the enumeration: both camera kinds of KIND_ROWS must compare at or above
// RTMETAKIND_CAMERAMETA, and the basic and ANC512 kinds below it. A kind added in between would
// change the block layout that rtmetaOf builds.
bool hasCamera(RtKind::RtMetaKindTypeValue kind) { return kind >= RtKind::RTMETAKIND_CAMERAMETA; }

// A clip as the renderers and databases see it.
class FakeClip : public clip_reader_test::FakeClipBase {
public:
    // These fields are read when makeRig creates the database and renderer, so a test that needs
    // another view, kind or length sets them first.
    Format format = Format::HD;
    RtKind::RtMetaKindTypeValue kind = RtKind::RTMETAKIND_BASIC;
    std::uint32_t frames = 30;      // of the recorded clip
    std::uint32_t viewBegin = 0;    // the view: GOP precharge begin
    std::uint32_t viewFrames = 30;
    std::uint32_t precharge = 0;
    std::uint32_t channels = 4;
    std::uint8_t fillerVersion = 1;
    // Replaces the picture data size the clip reports for single frames. The slot size does not
    // follow it, so a test can make the two disagree. videoOf also takes its length field from
    // here unless storedLengthOverride has an entry.
    std::map<unsigned int, std::uint32_t> pictureDataOverride;

    FakeClip()
    {
        // The header metadata is one KLV item filling all 3000 bytes: a 16-byte key, the length
        // marker 0x83 with three length bytes, and a value of 2980 zeros. Byte 17 stays zero
        // because 2980 fits in the lower two length bytes.
        headerMetadata.assign(3000, 0);
        const unsigned char key[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01,
                                       0x0F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F};
        std::memcpy(headerMetadata.data(), key, 16);
        headerMetadata[16] = 0x83;
        headerMetadata[18] = static_cast<unsigned char>((3000 - 20) >> 8);
        headerMetadata[19] = static_cast<unsigned char>(3000 - 20);
    }

    // A long-GOP table: an I picture every 15, slots as hdSlot.
    void makePictures()
    {
        // Cleared first, so that a second call rebuilds the table instead of appending to it.
        pictures.clear();
        for (std::uint32_t e = 0; e < frames; ++e) {
            PictureTableElement p;
            const std::uint32_t phase = e % 15;
            // Phase 0 opens a group of 15, phases 3, 6, 9 and 12 get the second flag value and the
            // remaining phases the third. keyFrameOffset counts back to the opening picture, so
            // frame 17 has phase 2 and offset -2.
            p.flags = phase == 0 ? 0x40 : (phase % 3 == 0 ? 0x22 : 0x33);
            p.temporalOffset = static_cast<std::int8_t>(phase == 0 ? 0 : 1);
            p.keyFrameOffset = static_cast<std::int8_t>(-static_cast<int>(phase));
            // The picture data ends 120 bytes short of its slot: 20 bytes go to key and length,
            // and the other 100 leave room for a fill item. For frame 0 that is 1928 bytes of data
            // in 2048. getPictureDataSize must give the same figure.
            p.pictureSize = static_cast<std::uint32_t>(hdSlot(e) - 120);
            p.allocatedSize = static_cast<std::uint32_t>(hdSlot(e));
            pictures.push_back(p);
        }
    }

    // The byte value depends on the frame, so the packet number the renderer asked for can be seen
    // in the system item: packet 7 is forty bytes of 0x57. The pattern repeats every 16 frames.
    Bytes klvFor(unsigned int frame) const { return Bytes(40, static_cast<unsigned char>(0x50 + frame % 16)); }

    // Whole-clip calls start at frame 0 and count the recorded frames, while view calls use
    // viewBegin and viewFrames. The two differ only in tests that set a partial view.
    std::uint32_t getGopPrechargeBegin(bool whole) const override { return whole ? 0 : viewBegin; }
    std::uint32_t getNumberOfFrames(bool whole) const override { return whole ? frames : viewFrames; }
    std::uint32_t getGopPrecharge(bool) const override { return precharge; }
    // The precharge frames lie at the start of the view and are not part of the effective range:
    // 20 frames with a precharge of 3 leave 17.
    std::uint32_t getEffectiveDuration(bool) const override { return viewFrames - precharge; }
    MXFRational getEditRate() const override { return {25, 1}; }
    std::uint32_t getNumberOfAudioChannels() const override { return channels; }
    MXFRational getAspectRatio() const override { return {16, 9}; }
    std::uint32_t getRtmetaEditUnitSize() const override { return RTMETA_BLOCK; }
    bool isNonLPCM(unsigned int) const override { return false; }
    std::uint32_t getAudioSampleSize(unsigned int) const override { return 3; }
    MXFRational getAudioSampleRate(unsigned int) const override { return {48000, 1}; }
    bool isD10() const override { return false; }
    bool isDV() const override { return false; }
    bool isZorvIntra() const override { return format == Format::Zorv; }
    bool isSD() const override { return false; }
    bool isHD() const override { return format == Format::HD; }
    bool isHD422() const override { return false; }
    // Overrides win for both formats. Without one, a Zorv frame has a constant size and an HD
    // frame follows its slot, matching the table of makePictures.
    std::uint32_t getPictureDataSize(unsigned int frame) const override
    {
        const auto found = pictureDataOverride.find(frame);
        if (found != pictureDataOverride.end())
            return found->second;
        return format == Format::Zorv ? static_cast<std::uint32_t>(ZORV_PICTURE_DATA)
                                      : static_cast<std::uint32_t>(hdSlot(frame) - 120);
    }
    std::uint32_t getMaxGop() const override { return 15; }
    std::uint32_t getBPictureCount() const override { return 2; }
    // The interface returns a reference, so the packets are kept in a static map, whose elements
    // stay in place when others are added. Clips can share it because klvFor depends on the frame
    // number alone.
    const std::vector<unsigned char>& getKlvMetadata(unsigned int frame) const override
    {
        static std::map<unsigned int, Bytes> made;
        return made.emplace(frame, klvFor(frame)).first->second;
    }
    // The identifiers differ in their last byte only, which keeps index segments apart and makes
    // repeated calls agree.
    MXFUID getIndexInstanceUID(unsigned long k) const override
    {
        MXFUID uid;
        uid.bytes.fill(0xA5);
        uid.bytes[15] = static_cast<unsigned char>(k);
        return uid;
    }
    std::uint8_t getFillerVersion() const override { return fillerVersion; }
};

// The clip's essence files, made per edit unit: real-time metadata blocks, stored picture elements
// (HD slots as hdSlot, Zorv slots P), 5760 audio bytes per channel.
class FakeEssence : public RealtimeFileReader {
public:
    // zorvSlot comes from the database, so the stored Zorv elements have the size the layout
    // expects. For HD clips getVideoExtent uses hdSlot instead.
    FakeEssence(std::shared_ptr<FakeClip> clip, long long zorvSlot) : m_clip(std::move(clip)), m_zorvSlot(zorvSlot) {}

    // Changes both the extents and the stored blocks. A smaller value cuts the blocks short
    // without adjusting the lengths written inside them.
    long long rtmetaBlock = RTMETA_BLOCK;
    // The BER length of the stored picture element, if not the picture data size.
    std::map<unsigned int, std::uint32_t> storedLengthOverride;

    // Lays the block out at full size: the LTC at bytes 12 to 19, the UMID at 24 to 87, camera
    // data from 92 if the kind has it, then the ANC item. It is cut to rtmetaBlock at the very
    // end, so a shortened block simply loses its tail.
    Bytes rtmetaOf(unsigned int e) const
    {
        Bytes block(RTMETA_BLOCK, 0);
        const Bytes ltc = ltcBytes(e);
        const Bytes umid = umidBytes(e);
        std::copy(ltc.begin(), ltc.end(), block.begin() + 12);
        std::copy(umid.begin(), umid.end(), block.begin() + 24);
        const bool camera = hasCamera(m_clip->kind);
        if (camera)
            std::memcpy(block.data() + 92, cameraBlock(), RTTC_SI_CAM_BIM_SIZE);
        // The ANC item must start behind the camera data, so it moves from byte 96 to byte 512
        // when there is some.
        const std::size_t anc = camera ? 512 : 96;
        std::memcpy(block.data() + anc, ANC_KEY.data(), 16);
        block[anc + 16] = 0x83;
        block[anc + 19] = 8;
        std::memset(block.data() + anc + 20, static_cast<int>(0x30 + e % 64), 8);
        // A fill item to the block's end, as the recorder leaves it.
        const std::size_t fill = anc + 28;
        // What is left after the ANC item and the fill item's own 20 bytes. Without camera data
        // the fill starts at 96 + 28 = 124, giving 6144 - 124 - 20 = 6000; with camera data it
        // starts at 540, giving 5584.
        const std::size_t fillValue = block.size() - fill - 20;
        std::memcpy(block.data() + fill, FILL_ITEM.data(), 16);
        block[fill + 16] = 0x83;
        block[fill + 17] = static_cast<unsigned char>(fillValue >> 16);
        block[fill + 18] = static_cast<unsigned char>(fillValue >> 8);
        block[fill + 19] = static_cast<unsigned char>(fillValue);
        // Done last, because the writes above assume a block of RTMETA_BLOCK bytes and the fill
        // length is worked out from that size.
        block.resize(static_cast<std::size_t>(rtmetaBlock));
        return block;
    }

    // The element spans its whole slot, and the byte pattern runs on past the picture data to the
    // slot's end. A renderer that copied the slot instead of the data would put pattern bytes
    // where its own fill item has to be.
    Bytes videoOf(unsigned int e) const
    {
        Bytes element(static_cast<std::size_t>(getVideoExtent(e).length), 0);
        const auto found = storedLengthOverride.find(e);
        // The stored length can be made to disagree with the size the clip reports. Its value does
        // not affect the element's real size, which stays that of the slot.
        const std::uint32_t length =
            found != storedLengthOverride.end() ? found->second : m_clip->getPictureDataSize(e);
        std::memcpy(element.data(), PICTURE_KEY.data(), 16);
        element[16] = 0x83;
        element[17] = static_cast<unsigned char>(length >> 16);
        element[18] = static_cast<unsigned char>(length >> 8);
        element[19] = static_cast<unsigned char>(length);
        for (std::size_t i = 20; i < element.size(); ++i)
            element[i] = static_cast<unsigned char>(e + i);
        return element;
    }

    // The three bytes of a sample are equal and consecutive samples count up, with channel and
    // edit unit added in, so a shift by a sample or a mix-up of channels or units changes the
    // bytes.
    Bytes audioOf(unsigned int e, unsigned int channel) const
    {
        Bytes bytes(AUDIO_BYTES);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(channel * 31 + e + i / 3);
        return bytes;
    }

    // The bundle of a run, as the real-time file reader delivers it.
    EditUnitExtentBufferBundle bundle(unsigned int start, unsigned int count) const
    {
        // The tests hand this bundle straight to the renderer, which is why getOptimulEditUnits
        // above its extents can return null and the run overloads can return empty extents.
        return clip_reader_test::essenceBundle(*this, m_clip->channels, start, count);
    }

    void setOperationMode(OperationMode) override {}
    std::shared_ptr<BundleList> getOptimulEditUnits(const std::vector<UnitExtent>&) override { return nullptr; }
    // The multiplication is done in long long because rtmetaBlock is one, so high edit units such
    // as 70000 do not overflow 32 bits.
    ByteExtent getRtmetaExtent(unsigned int e) const override { return {e * rtmetaBlock, rtmetaBlock}; }
    ByteExtent getAudioExtent(unsigned int e, unsigned int) const override { return {e * AUDIO_BYTES, AUDIO_BYTES}; }
    ByteExtent getVideoExtent(unsigned int e) const override
    {
        if (m_clip->format == Format::Zorv)
            return {e * m_zorvSlot, m_zorvSlot};
        return {hdSlotOffset(e), hdSlot(e)};
    }
    ByteExtent getRtmetaExtent(const UnitExtent&) const override { return {}; }
    ByteExtent getAudioExtent(const UnitExtent&, unsigned int) const override { return {}; }
    ByteExtent getVideoExtent(const UnitExtent&) const override { return {}; }
    unsigned int getAudioSequence(unsigned int) const override { return 0; }
    unsigned int getNumberOfAudioSamples(unsigned int) const override { return 1920; }
    long long getSampleOffset(unsigned int) const override { return 0; }

private:
    std::shared_ptr<FakeClip> m_clip;
    long long m_zorvSlot;
};

// One clip with its database, essence and renderer.
struct Rig {
    std::shared_ptr<FakeClip> clip;
    std::shared_ptr<FileStructureDatabase> database;
    std::shared_ptr<FakeEssence> essence;
    std::shared_ptr<EditUnitRenderer> renderer;

    // The edit unit rendered into a buffer of exactly getSize bytes.
    Bytes render(unsigned int e, const EditUnitExtentBufferBundle& bundle) const
    {
        // The buffer is a heap block of exactly the announced size, so a write past its end is
        // visible to the address sanitizer. The size returned by render must match getSize, since
        // callers place the units by it.
        const long long size = renderer->getSize(e);
        std::unique_ptr<unsigned char[]> out(new unsigned char[static_cast<std::size_t>(size)]);
        std::memset(out.get(), UNTOUCHED, static_cast<std::size_t>(size));
        EXPECT_EQ(renderer->render(e, bundle, out.get()), size);
        return Bytes(out.get(), out.get() + size);
    }
};

// The order matters. The picture table must exist before the HD database is created from the clip,
// and the database must exist before the essence, which takes the Zorv slot size from it. The
// renderer comes last because it needs the other three.
Rig makeRig(const std::shared_ptr<FakeClip>& clip)
{
    Rig rig;
    rig.clip = clip;
    if (clip->format == Format::HD) {
        clip->makePictures();
        rig.database = HDFileStructureDatabase::create(clip);
    } else {
        rig.database = ZorvFileStructureDatabase::create(clip);
    }
    rig.essence = std::make_shared<FakeEssence>(clip, rig.database->getPictureSize());
    if (clip->format == Format::HD)
        rig.renderer = HDEditUnitRenderer::create(clip, rig.database, rig.essence, clip->kind);
    else
        rig.renderer = ZorvEditUnitRenderer::create(clip, rig.database, rig.essence, clip->kind);
    return rig;
}

// Leaves the defaults of 30 frames, four channels and a view of the whole clip. Tests that need
// other frame counts change the clip before passing it to makeRig.
std::shared_ptr<FakeClip> makeClip(Format format, RtKind::RtMetaKindTypeValue kind, std::int64_t ancSize)
{
    auto clip = std::make_shared<FakeClip>();
    clip->format = format;
    clip->kind = kind;
    clip->ancSize = ancSize;
    return clip;
}

// The system item the renderer must write for edit unit e with these KLV metadata.
Bytes expectedSystemItem(const FakeClip& clip, unsigned int e, const Bytes& klv)
{
    // The reference item comes from the same generator class the product code offers, so the
    // comparison checks what the renderer passes in: time code, count, UMID, KLV packet and camera
    // data. The ANC flag follows from a nonzero ancSize.
    const auto generator = SystemMetadataGenerator::create(MULTIPLE_ESSENCE, {25, 1}, clip.ancSize != 0,
                                                           clip.fillerVersion);
    UMID umid;
    umid.kind = 1;
    umid.bytes = umidBytes(e);
    const Bytes ltc = ltcBytes(e);
    Bytes out(512, UNTOUCHED);
    // The count is reduced modulo 65536 as in the pack, and a clip without camera data passes null
    // rather than an empty block.
    generator->getData(NS_TIMECODE::SMPTE331MTimecode(ltc.data(), 8), static_cast<unsigned short>(e % 65536), umid,
                       klv, hasCamera(clip.kind) ? cameraBlock() : nullptr, 512, out.data());
    return out;
}

// A top-level KLV item of a rendered edit unit.
struct Item {
    // The offset is that of the key, counted from the start of the package rather than from where
    // the walk began.
    long long offset;
    KLVKey key;
    Bytes value;
};

// The items from `from` to the end, fill items left out; every length must stay inside the bytes.
std::vector<Item> itemsOf(const Bytes& bytes, long long from)
{
    // Steps from key to key using the length fields: each item is a 16-byte key, the marker 0x83,
    // three length bytes and the value. A gap or a wrong length anywhere derails the walk and
    // fails a check.
    std::vector<Item> items;
    long long at = from;
    while (at < static_cast<long long>(bytes.size())) {
        EXPECT_LE(at + 20, static_cast<long long>(bytes.size()));
        // EXPECT_LE records the failure but lets the function go on, so the same condition is
        // tested again to stop before reading past the end. The second pair below does this for
        // the value.
        if (at + 20 > static_cast<long long>(bytes.size()))
            break;
        EXPECT_EQ(bytes[at + 16], 0x83);
        const long long length = bytes[at + 17] << 16 | bytes[at + 18] << 8 | bytes[at + 19];
        EXPECT_LE(at + 20 + length, static_cast<long long>(bytes.size()));
        if (at + 20 + length > static_cast<long long>(bytes.size()))
            break;
        const KLVKey key(bytes.data() + at);
        // Fill items are dropped from the result but still stepped over, so the offsets of the
        // items after them stay right.
        if (!(key == FILL_ITEM))
            items.push_back({at, key, Bytes(bytes.begin() + at + 20, bytes.begin() + at + 20 + length)});
        at += 20 + length;
    }
    return items;
}

// The key names the number of sound elements as well as this element's own index, so with four
// channels the keys end in 04 03 00 up to 04 03 03.
KLVKey soundKey(unsigned int count, unsigned int channel)
{
    return KLVKey{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x16,
                  static_cast<unsigned char>(count), 0x03, static_cast<unsigned char>(channel)};
}

// Checks the elements after the system item: the picture data of the stored element, one sound
// element per channel with its bytes, then the ANC element when the kind has one.
void expectElements(const Rig& rig, unsigned int e, const Bytes& package, bool withAnc)
{
    // The walk starts behind the 512-byte system item, which the callers compare separately as one
    // block.
    const std::vector<Item> items = itemsOf(package, 512);
    const std::size_t channels = rig.clip->channels;
    // Must be fatal, because the lines below index the items by position and would read past the
    // vector if one were missing.
    ASSERT_EQ(items.size(), 1 + channels + (withAnc ? 1 : 0));
    EXPECT_EQ(items[0].offset, 512);
    EXPECT_TRUE(items[0].key == PICTURE_KEY);
    const Bytes stored = rig.essence->videoOf(e);
    // The length used is the one the clip reports, so bytes of the slot behind the picture data
    // must not appear in the rendered value.
    EXPECT_EQ(items[0].value, Bytes(stored.begin() + 20, stored.begin() + 20 + rig.clip->getPictureDataSize(e)));
    const long long pictureSlot = rig.clip->format == Format::HD ? hdSlot(e) : rig.database->getPictureSize();
    for (unsigned int c = 0; c < channels; ++c) {
        const Item& sound = items[1 + c];
        // Sound elements sit at fixed steps behind the picture slot. For HD edit unit 5 the slot
        // is 6144 bytes, so the channels start at 6656, 12800, 18944 and 25088.
        EXPECT_EQ(sound.offset, 512 + pictureSlot + c * AUDIO_ELEMENT) << c;
        EXPECT_TRUE(sound.key == soundKey(rig.clip->channels, c)) << c;
        EXPECT_EQ(sound.value, rig.essence->audioOf(e, c)) << c;
    }
    if (withAnc) {
        const Item& anc = items.back();
        EXPECT_EQ(anc.offset, 512 + pictureSlot + static_cast<long long>(channels) * AUDIO_ELEMENT);
        EXPECT_TRUE(anc.key == ANC_KEY);
        EXPECT_EQ(anc.value, Bytes(8, static_cast<unsigned char>(0x30 + e % 64)));
        // The ANC item with the fill behind it must reach exactly to the end of the package and
        // take ancSize bytes, although its value here is 8 bytes long.
        EXPECT_EQ(static_cast<long long>(package.size()) - anc.offset, rig.clip->ancSize);
    }
}

// ancSize is the room the ANC element takes in the content package, and ancElement tells
// expectElements whether to look for one.
struct KindRow {
    RtKind::RtMetaKindTypeValue kind;
    std::int64_t ancSize;
    bool ancElement;
};

const KindRow KIND_ROWS[] = {
    {RtKind::RTMETAKIND_BASIC, 0, false},
    {RtKind::RTMETAKIND_ANC512, 512, true},
    {RtKind::RTMETAKIND_CAMERAMETA, 0, false},
    {RtKind::RTMETAKIND_CAMERAMETA_ANC5632, 5632, true},
};

} // namespace

TEST(EditUnitRenderers, ContentPackageOfEachKind)
{
    for (Format format : {Format::HD, Format::Zorv}) {
        for (const KindRow& row : KIND_ROWS) {
            SCOPED_TRACE(std::to_string(row.kind) + (format == Format::HD ? " HD" : " Zorv"));
            const Rig rig = makeRig(makeClip(format, row.kind, row.ancSize));
            // An edit unit inside a bundle that starts before it.
            const Bytes package = rig.render(5, rig.essence->bundle(3, 4));
            // For HD edit unit 5 of the basic kind this is 512 + 6144 + 4 * 6144 = 31232 bytes,
            // and 36864 with the 5632-byte ANC element. The bundle starts at unit 3, so the
            // renderer has to find the picture 2048 + 4096 bytes into the video buffer.
            const long long expectedSize =
                512 + (format == Format::HD ? hdSlot(5) : rig.database->getPictureSize()) +
                rig.clip->channels * AUDIO_ELEMENT + (row.ancElement ? row.ancSize : 0);
            EXPECT_EQ(static_cast<long long>(package.size()), expectedSize);
            EXPECT_EQ(Bytes(package.begin(), package.begin() + 512),
                      expectedSystemItem(*rig.clip, 5, rig.clip->klvFor(5)));
            expectElements(rig, 5, package, row.ancElement);
        }
    }
}

TEST(EditUnitRenderers, KlvMetadataOnlyWithinTheEffectiveFramesOfTheView)
{
    // A partial view from frame 10 of 60 with a GOP precharge of 3: frame 13 is the first frame of
    // the view's effective range and carries KLV packet 0.
    for (Format format : {Format::HD, Format::Zorv}) {
        auto clip = makeClip(format, RtKind::RTMETAKIND_BASIC, 0);
        // These fields must be set before makeRig. The clip is longer than the view on both sides,
        // so the frame numbers of clip, view and effective range all differ.
        clip->frames = 60;
        clip->viewBegin = 10;
        clip->viewFrames = 20;
        clip->precharge = 3;
        const Rig rig = makeRig(clip);
        // The rows take both ends of the precharge, then the first, a middle and the last
        // effective frame. The packet number is the edit unit minus 13, so the last one, 29,
        // carries packet 16 of the 17.
        const struct {
            unsigned int editUnit;
            bool withKlv;
            unsigned int packet;
        } rows[] = {{10, false, 0}, {12, false, 0}, {13, true, 0}, {20, true, 7}, {29, true, 16}};
        for (const auto& row : rows) {
            SCOPED_TRACE(row.editUnit);
            const Bytes package = rig.render(row.editUnit, rig.essence->bundle(10, 20));
            EXPECT_EQ(Bytes(package.begin(), package.begin() + 512),
                      expectedSystemItem(*clip, row.editUnit, row.withKlv ? clip->klvFor(row.packet) : Bytes()));
        }
        // Frames of the clip outside the view take no bytes of the Zorv file.
        if (format == Format::Zorv) {
            // Units 9 and 30 are the neighbours of the view, which covers 10 to 29. They are still
            // frames of the clip, so getSize answers 0 instead of failing.
            EXPECT_EQ(rig.renderer->getSize(9), 0);
            EXPECT_EQ(rig.renderer->getSize(30), 0);
            EXPECT_EQ(rig.renderer->getSize(29), rig.renderer->getSize(10));
        }
    }
}

TEST(EditUnitRenderers, ContinuityCountIsTheEditUnitModulo65536)
{
    auto clip = makeClip(Format::Zorv, RtKind::RTMETAKIND_BASIC, 0);
    // The clip needs more than 65536 frames for the count to wrap, and 70000 is then its last edit
    // unit. The bundle holds just that one unit, so no other essence is made.
    clip->frames = 70001;
    clip->viewFrames = 70001;
    const Rig rig = makeRig(clip);
    const Bytes package = rig.render(70000, rig.essence->bundle(70000, 1));
    EXPECT_EQ(Bytes(package.begin(), package.begin() + 512), expectedSystemItem(*clip, 70000, clip->klvFor(70000)));
    // The pack's continuity count field holds 70000 - 65536 = 4464.
    EXPECT_EQ(Bytes(package.begin() + 25, package.begin() + 27), Bytes({0x11, 0x70}));
}

TEST(EditUnitRenderers, EditUnitsOutsideTheClipOrTheBundleAreRefused)
{
    for (Format format : {Format::HD, Format::Zorv}) {
        auto clip = makeClip(format, RtKind::RTMETAKIND_BASIC, 0);
        const Rig rig = makeRig(clip);
        // The bundle covers units 20 to 24, and the rows probe the unit on either side of it, one
        // farther off, and two beyond the clip's 30 frames. Unit 30 fails both conditions, and the
        // expected message shows that the clip's limit is reported first.
        const EditUnitExtentBufferBundle bundle = rig.essence->bundle(20, 5);
        const struct {
            unsigned int editUnit;
            Failure failure;
        } rows[] = {
            {12, {OSKO_ERROR_INTERNAL, "edit unit = 12/(20,5)"}},
            {19, {OSKO_ERROR_INTERNAL, "edit unit = 19/(20,5)"}},
            {25, {OSKO_ERROR_INTERNAL, "edit unit = 25/(20,5)"}},
            {30, {OSKO_ERROR_INTERNAL, "edit unit number = 30/30"}},
            {0xFFFFFFFFu, {OSKO_ERROR_INTERNAL, "edit unit number = 4294967295/30"}},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.editUnit);
            // Larger than an edit unit of either format; the Zorv one takes 512 + 100352 + 24576 =
            // 125440 bytes. The comparison afterwards shows that a refused call writes nothing to
            // it.
            Bytes out(300000, UNTOUCHED);
            EXPECT_EQ(sdkFailure([&] { rig.renderer->render(row.editUnit, bundle, out.data()); }), row.failure);
            EXPECT_EQ(out, Bytes(300000, UNTOUCHED));
        }
        // One past the last frame of the clip is an error here, unlike a frame that belongs to the
        // clip but lies outside the view.
        EXPECT_EQ(sdkFailure([&] { rig.renderer->getSize(30); }), Failure(OSKO_ERROR_INTERNAL, "edit unit number = 30/30"));
    }
}

TEST(EditUnitRenderers, HostileEssenceFailsInsideTheEditUnit)
{
    // Each case spoils one source of edit unit 4; the output buffer is exactly getSize(4) bytes, so
    // that any byte written past it shows under the address sanitizer.
    const struct {
        const char* name;
        Format format;
        RtKind::RtMetaKindTypeValue kind;
        std::int64_t ancSize;
        // Applied after the rig is made but before the bundle, so the layout stays that of the
        // intact clip while the essence bytes or reported sizes change.
        std::function<void(FakeClip&, FakeEssence&)> spoilClip;
        // Applied to the finished bundle, for damage to its buffers. Either function may be null,
        // and an empty std::function is skipped.
        std::function<void(EditUnitExtentBufferBundle&)> spoilBundle;
        Failure failure;
    } rows[] = {
        {"HD picture pointers beyond the stored element", Format::HD, RtKind::RTMETAKIND_BASIC, 0,
         [](FakeClip& clip, FakeEssence&) { clip.pictureDataOverride[4] = 3 * 2048; }, nullptr,
         {OSKO_ERROR_DATA, "picture data size = 6144/4076"}},
        {"HD picture shorter than its slot", Format::HD, RtKind::RTMETAKIND_BASIC, 0,
         [](FakeClip& clip, FakeEssence&) { clip.pictureDataOverride[4] = 100; }, nullptr,
         {OSKO_ERROR_DATA, "edit unit size = 27136/29184"}},
        {"Zorv element claiming more than its slot", Format::Zorv, RtKind::RTMETAKIND_BASIC, 0,
         [](FakeClip&, FakeEssence& essence) { essence.storedLengthOverride[4] = 0x7FFFFF; }, nullptr,
         {OSKO_ERROR_DATA, "picture data size = 8388607/100000"}},
        {"Zorv element shorter than the clip's picture data", Format::Zorv, RtKind::RTMETAKIND_BASIC, 0,
         [](FakeClip&, FakeEssence& essence) { essence.storedLengthOverride[4] = ZORV_PICTURE_DATA - 200; },
         nullptr, {OSKO_ERROR_DATA, "picture data size = 99800/100000"}},
        {"Zorv picture element zeroed", Format::Zorv, RtKind::RTMETAKIND_BASIC, 0, nullptr,
         [](EditUnitExtentBufferBundle& b) { std::fill_n(b.video.begin() + 200704, 100352, 0); },
         {OSKO_ERROR_DATA, "picture element key = " + std::string(32, '0')}},
        {"HD element claiming more than its picture pointer", Format::HD, RtKind::RTMETAKIND_BASIC, 0,
         [](FakeClip& clip, FakeEssence& essence) {
             // The stored element claims 16777215 bytes while the clip reports 1000, so the
             // renderer has to compare the two rather than use one of them alone.
             clip.pictureDataOverride[4] = 1000;
             essence.storedLengthOverride[4] = 0xFFFFFF;
         },
         nullptr, {OSKO_ERROR_DATA, "picture data size = 1000/16777215"}},
        {"Zorv element longer than the clip's picture data", Format::Zorv, RtKind::RTMETAKIND_BASIC, 0,
         [](FakeClip&, FakeEssence& essence) { essence.storedLengthOverride[4] = ZORV_PICTURE_DATA + 200; },
         nullptr, {OSKO_ERROR_DATA, "picture data size = 100200/100000"}},
        {"audio file cut short", Format::HD, RtKind::RTMETAKIND_BASIC, 0, nullptr,
         [](EditUnitExtentBufferBundle& b) { b.audio[3].resize(2 * AUDIO_BYTES + 100); },
         {OSKO_ERROR_DATA, "audio extent = 11520+5760/11620"}},
        {"audio channel missing", Format::Zorv, RtKind::RTMETAKIND_BASIC, 0, nullptr,
         [](EditUnitExtentBufferBundle& b) { b.audio.pop_back(); }, {OSKO_ERROR_DATA, "audio buffers = 3/4"}},
        {"video file cut short", Format::Zorv, RtKind::RTMETAKIND_BASIC, 0, nullptr,
         [](EditUnitExtentBufferBundle& b) { b.video.resize(b.video.size() - 1); },
         {OSKO_ERROR_DATA, "video extent = 200704+100352/301055"}},
        {"ANC item passing its real-time block", Format::HD, RtKind::RTMETAKIND_CAMERAMETA_ANC5632, 5632,
         [](FakeClip&, FakeEssence& essence) { essence.rtmetaBlock = 4096; }, nullptr,
         {OSKO_ERROR_DATA, "ANC data item size = 5632/3584"}},
        {"real-time block without its fields", Format::Zorv, RtKind::RTMETAKIND_CAMERAMETA, 0,
         [](FakeClip&, FakeEssence& essence) { essence.rtmetaBlock = 80; }, nullptr,
         {OSKO_ERROR_DATA, "real-time metadata size = 80"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The database is built from intact sizes, so getSize(4) still gives the regular size: 512
        // + 4096 + 24576 = 29184 for HD without ANC. In the row with a 100-byte picture the
        // element shrinks to one 2048-byte step, hence the expected 27136.
        const Rig rig = makeRig(makeClip(row.format, row.kind, row.ancSize));
        if (row.spoilClip)
            row.spoilClip(*rig.clip, *rig.essence);
        // Edit unit 4 is the third of this bundle, so its audio starts at 2 * 5760 = 11520 and its
        // Zorv picture at 2 * 100352 = 200704. The rows that cut or zero buffers are worked out
        // from these offsets.
        EditUnitExtentBufferBundle bundle = rig.essence->bundle(2, 3);
        if (row.spoilBundle)
            row.spoilBundle(bundle);
        const long long size = rig.renderer->getSize(4);
        std::unique_ptr<unsigned char[]> out(new unsigned char[static_cast<std::size_t>(size)]);
        // Only the failure is compared. Some rows may fail after part of the unit has been
        // written, so the buffer's contents are left open.
        EXPECT_EQ(sdkFailure([&] { rig.renderer->render(4, bundle, out.get()); }), row.failure);
    }
}

TEST(BodyPartitionMetadataRenderer, PackThenTheIndexSegmentOfThePartitionBefore)
{
    auto clip = makeClip(Format::HD, RtKind::RTMETAKIND_BASIC, 0);
    // The clip is long enough to be split into several body partitions, which the assertion on
    // three or more below depends on.
    clip->frames = 500;
    clip->viewFrames = 500;
    const Rig rig = makeRig(clip);
    // The downcast is valid because makeRig creates this database type for HD clips.
    const auto& hd = static_cast<const HDFileStructureDatabase&>(*rig.database);
    const std::size_t partitions = hd.getNumberOfBodyPartitions();
    ASSERT_GE(partitions, 3U);
    const auto renderer = BodyPartitionMetadataRenderer::create(rig.database);
    const std::vector<KLVKey> labels = {MULTIPLE_ESSENCE};
    const Bytes version = {0x01, 0x03};

    for (unsigned int b = 0; b < 3; ++b) {
        SCOPED_TRACE(b);
        // Pack 0 belongs to the header partition, so body partition b has pack b + 1.
        Bytes expected = *hd.getPartitionPack(b + 1, labels, version);
        ASSERT_EQ(expected.size(), 512U);
        // The index segment follows one partition late: body partition 2 carries the segment of
        // partition 1, and body partition 0 has no predecessor and consists of the pack alone.
        if (b >= 1)
            expected.insert(expected.end(), hd.getIndexTableSegment(b - 1).begin(), hd.getIndexTableSegment(b - 1).end());
        ASSERT_EQ(renderer->getSize(b), static_cast<long long>(expected.size()));
        std::unique_ptr<unsigned char[]> out(new unsigned char[expected.size()]);
        EXPECT_EQ(renderer->render(b, out.get(), labels, version), static_cast<long long>(expected.size()));
        EXPECT_EQ(Bytes(out.get(), out.get() + expected.size()), expected);
    }

    const unsigned int n = static_cast<unsigned int>(partitions);
    // Partition numbers run from 0 to n - 1, so n itself is the first one to be refused, by
    // getSize and render alike and before a byte is written.
    const Failure beyond(OSKO_ERROR_INTERNAL, "body partition number = " + std::to_string(n) + "/" + std::to_string(n));
    EXPECT_EQ(sdkFailure([&] { renderer->getSize(n); }), beyond);
    Bytes out(16, UNTOUCHED);
    EXPECT_EQ(sdkFailure([&] { renderer->render(n, out.data(), labels, version); }), beyond);
    EXPECT_EQ(out, Bytes(16, UNTOUCHED));

    // The renderer works on HD layouts only and must say so on creation, not at the first render.
    // Just the error code is compared, not the text.
    const Rig zorv = makeRig(makeClip(Format::Zorv, RtKind::RTMETAKIND_BASIC, 0));
    EXPECT_EQ(sdkFailure([&] { BodyPartitionMetadataRenderer::create(zorv.database); }).first, OSKO_ERROR_INTERNAL);
}

TEST(ZorvCaches, HoldTheHeaderAndFooterRegions)
{
    const Rig rig = makeRig(makeClip(Format::Zorv, RtKind::RTMETAKIND_ANC512, 512));
    const auto& zorv = static_cast<const ZorvFileStructureDatabase&>(*rig.database);
    const std::vector<KLVKey> labels = {MULTIPLE_ESSENCE};
    const Bytes version = {0x01, 0x02};

    const auto header = ZorvHeaderCache::create(rig.database, labels, version);
    // The header region is built by hand from the database's parts in file order: partition pack
    // 0, the header metadata, then the clip's index segment, which for Zorv lies in the header.
    Bytes expectedHeader = *zorv.getPartitionPack(0, labels, version);
    for (const Bytes* part : {&zorv.getHeaderMetadata(), &zorv.getIndexTableSegment(0)})
        expectedHeader.insert(expectedHeader.end(), part->begin(), part->end());
    const ByteExtent headerExtent = zorv.getHeaderExtent();
    EXPECT_EQ(header->getValidExtent().start, headerExtent.start);
    EXPECT_EQ(header->getValidExtent().length, headerExtent.length);
    ASSERT_EQ(header->getSize(), headerExtent.length);
    Bytes headerBytes(static_cast<std::size_t>(headerExtent.length));
    EXPECT_EQ(header->getData(headerExtent, headerBytes.data()), headerExtent.length);
    EXPECT_EQ(headerBytes, expectedHeader);

    const auto footer = ZorvFooterCache::create(rig.database, labels, version);
    const ByteExtent footerExtent = zorv.getFooterExtent();
    ASSERT_EQ(footer->getSize(), 560);
    // The header is partition 0, so the footer's pack is number 1. The random index pack comes
    // directly behind it.
    Bytes expectedFooter = *zorv.getPartitionPack(1, labels, version);
    expectedFooter.insert(expectedFooter.end(), zorv.getRandomIndexPack().begin(), zorv.getRandomIndexPack().end());
    ASSERT_EQ(expectedFooter.size(), 560U);

    // Ranges are cut to the region: one from before the footer to past the file's end, one beyond.
    Bytes part(600, UNTOUCHED);
    // The request starts 100 bytes early and reaches 40 bytes past the region, so 560 bytes
    // remain. They are written to the front of the buffer, not at offset 100, and byte 560 must
    // keep its marker.
    EXPECT_EQ(footer->getData({footerExtent.start - 100, 700}, part.data()), 560);
    EXPECT_EQ(Bytes(part.begin(), part.begin() + 560), expectedFooter);
    EXPECT_EQ(part[560], UNTOUCHED);
    // A range starting right at the region's end has nothing in common with it, which is a result
    // of 0 and not an error.
    EXPECT_EQ(footer->getData({footerExtent.start + 560, 10}, part.data()), 0);
    // The request asks for 100 bytes but starts 4 before the header's end, so just those 4 are
    // delivered.
    EXPECT_EQ(header->getData({headerExtent.length - 4, 100}, part.data()), 4);
    EXPECT_EQ(Bytes(part.begin(), part.begin() + 4), Bytes(expectedHeader.end() - 4, expectedHeader.end()));

    const Rig hd = makeRig(makeClip(Format::HD, RtKind::RTMETAKIND_BASIC, 0));
    EXPECT_EQ(sdkFailure([&] { ZorvHeaderCache::create(hd.database, labels, version); }).first, OSKO_ERROR_INTERNAL);
    EXPECT_EQ(sdkFailure([&] { ZorvFooterCache::create(hd.database, labels, version); }).first, OSKO_ERROR_INTERNAL);
}

namespace {

// The clip's whole synthesised file, region by region: the header and footer as the layout gives
// them (the Zorv caches for a Zorv clip), every body partition's metadata and every edit unit
// rendered from the runs the real-time file reader reads. Each content package is checked against
// the essence it came from; every byte of the file must be written exactly once.
void synthesiseRecordedClip(const std::shared_ptr<MetadataPreprocessor>& mp, RtKind::RtMetaKindTypeValue kind,
                            Bytes& file)
{
    const auto database = createFileStructureDatabase(mp);
    const auto reader = RealtimeFileReader_impl::create(mp);
    const std::vector<KLVKey>& labels = mp->essenceContainers;
    // A preface version that is not exactly two bytes long is replaced by an empty one before it
    // goes into the partition packs.
    const Bytes version = mp->prefaceSetVersion.size() == 2 ? mp->prefaceSetVersion : Bytes();
    file.assign(static_cast<std::size_t>(database->getFileSize()), UNTOUCHED);
    // One counter per byte of the file. Comparing contents alone would miss a region written twice
    // with the same bytes.
    std::vector<int> writes(file.size(), 0);
    // The assertion leaves only this lambda, but it keeps the loop from counting past the end of
    // the vector.
    const auto cover = [&](long long start, long long length) {
        ASSERT_LE(start + length, static_cast<long long>(file.size()));
        for (long long i = start; i < start + length; ++i)
            ++writes[static_cast<std::size_t>(i)];
    };
    // For regions assembled here by hand. The regions that renderers and caches write straight
    // into the file are passed to cover alone.
    const auto place = [&](const ByteExtent& at, const Bytes& bytes) {
        EXPECT_EQ(static_cast<long long>(bytes.size()), at.length);
        std::copy(bytes.begin(), bytes.end(), file.begin() + at.start);
        cover(at.start, static_cast<long long>(bytes.size()));
    };

    std::shared_ptr<EditUnitRenderer> renderer;
    if (mp->isHD()) {
        const auto& hd = static_cast<const HDFileStructureDatabase&>(*database);
        Bytes header = *hd.getPartitionPack(0, labels, version);
        header.insert(header.end(), hd.getHeaderMetadata().begin(), hd.getHeaderMetadata().end());
        place(hd.getHeaderExtent(), header);
        const auto n = static_cast<unsigned int>(hd.getNumberOfBodyPartitions());
        // The packs are numbered through the file: 0 for the header, 1 to n for the body
        // partitions and n + 1 for the footer.
        Bytes footer = *hd.getPartitionPack(n + 1, labels, version);
        // Each body partition carries the segment of the one before, so the last segment has no
        // place but the footer. With n = 3 the footer holds segment 2, and for HD 4:2:2 it repeats
        // segments 0 and 1 as well.
        for (unsigned int b = mp->isHD422() ? 0 : n - 1; b < n; ++b)
            footer.insert(footer.end(), hd.getIndexTableSegment(b).begin(), hd.getIndexTableSegment(b).end());
        footer.insert(footer.end(), hd.getRandomIndexPack().begin(), hd.getRandomIndexPack().end());
        place(hd.getFooterExtent(), footer);
        const auto metadata = BodyPartitionMetadataRenderer::create(database);
        for (unsigned int b = 0; b < n; ++b) {
            const long long start = hd.getBodyPartitionExtent(b).start;
            // The metadata is rendered directly into its place, and the length render returns is
            // what gets counted, so a wrong length leaves a gap or an overlap.
            cover(start, metadata->render(b, file.data() + start, labels, version));
        }
        renderer = HDEditUnitRenderer::create(mp, database, reader, kind);
    } else {
        const auto header = ZorvHeaderCache::create(database, labels, version);
        const auto footer = ZorvFooterCache::create(database, labels, version);
        cover(0, header->getData(header->getValidExtent(), file.data()));
        const long long footerStart = database->getFooterExtent().start;
        cover(footerStart, footer->getData(footer->getValidExtent(), file.data() + footerStart));
        renderer = ZorvEditUnitRenderer::create(mp, database, reader, kind);
    }

    const unsigned int first = mp->getGopPrechargeBegin(false);
    const unsigned int count = mp->getNumberOfFrames(false);
    // Runs of seven make the renderer find most units at some distance into a bundle. The last run
    // is shorter if needed: 30 frames give four runs of 7 and one of 2.
    for (unsigned int start = first; start < first + count; start += 7) {
        const UnitExtent run{start, std::min(7u, first + count - start)};
        // One run is asked for, so its bundle is the first of the returned list.
        const auto bundle = reader->getOptimulEditUnits({run})->front();
        for (unsigned int e = run.start; e < run.start + run.length; ++e) {
            SCOPED_TRACE(e);
            const ByteExtent at = database->getExtentFromEditUnit(e);
            // Checked before rendering, so that a renderer and a layout that disagree on the size
            // stop the function before the unit is written over its neighbours.
            ASSERT_EQ(renderer->getSize(e), at.length);
            ASSERT_EQ(renderer->render(e, *bundle, file.data() + at.start), at.length);
            cover(at.start, at.length);

            const Bytes package(file.begin() + at.start, file.begin() + at.start + at.length);
            // The continuity count is stored high byte first at offset 25, and the casts keep the
            // low 16 bits of the edit unit.
            EXPECT_EQ(Bytes(package.begin() + 25, package.begin() + 27),
                      Bytes({static_cast<unsigned char>(e >> 8), static_cast<unsigned char>(e)}));
            const std::vector<Item> items = itemsOf(package, 512);
            // At least one picture and one sound element per channel are needed for the indexing
            // below; an ANC element may follow, so the count is a lower bound.
            ASSERT_GE(items.size(), 1 + mp->getNumberOfAudioChannels());
            // The buffer starts with the run's first unit, so the file offset of that unit is
            // subtracted to find this one.
            const unsigned char* stored =
                bundle->video.data().begin() + (reader->getVideoExtent(e).start - reader->getVideoExtent(run.start).start);
            const unsigned long field = MXF::readMXFLSize(stored);
            // For HD the clip's picture size decides how much of the element is picture data; for
            // Zorv it is the length stored in the element. The length field's own width is read
            // from the element, as recorded files need not use four bytes.
            const std::size_t pictureLength =
                mp->isHD() ? mp->getPictureDataSize(e) : static_cast<std::size_t>(MXF::readMXFLength(stored));
            EXPECT_EQ(items[0].value, Bytes(stored + 16 + field, stored + 16 + field + pictureLength));
            for (unsigned int c = 0; c < mp->getNumberOfAudioChannels(); ++c) {
                const ByteExtent audio = reader->getAudioExtent(e, c);
                const unsigned char* bytes =
                    bundle->audio[c].data().begin() + (audio.start - reader->getAudioExtent(run.start, c).start);
                EXPECT_EQ(items[1 + c].value, Bytes(bytes, bytes + audio.length)) << c;
            }
        }
    }
    // Each counter must be exactly 1. A 0 is a gap between regions and a 2 an overlap, and either
    // one lowers the number of ones below the file size.
    EXPECT_EQ(std::count(writes.begin(), writes.end(), 1), static_cast<long>(writes.size()));
}

// ffmpeg's view of an MXF file, one thread: its errors on decoding everything, the size and digest
// of every picture packet as stored, the digest of one sound track's decoded samples.
std::string ffmpegOf(const std::filesystem::path& file, const std::string& arguments)
{
    // Error output is merged into the returned text, so an empty result of a decoding run means
    // ffmpeg had nothing to report.
    return vnt_run::vntRun("ffmpeg -v error -threads 1 -i " + vnt_run::vntQuote(file.string()) + " " + arguments +
                           " 2>&1");
}

std::string picturePacketsOf(const std::filesystem::path& file)
{
    // The packets are copied without decoding, so the digests cover the stored bytes. Cutting out
    // fields 5 and 6 drops the timing columns, and grep removes the header lines.
    return ffmpegOf(file, "-map 0:v -c copy -f framemd5 - | grep -v '^#' | cut -d, -f5,6");
}

std::string soundSamplesOf(const std::filesystem::path& file, int track)
{
    // Both files are brought to 24-bit little-endian samples before hashing, so the digest does
    // not depend on how the samples are wrapped in the file.
    return ffmpegOf(file, "-map 0:a:" + std::to_string(track) + " -c:a pcm_s24le -f md5 -");
}

} // namespace

TEST(RecordedClip, EveryByteOfTheFileRenderedFromTheRecordedEssence)
{
    namespace fs = std::filesystem;
    for (const bool avcIntra : {false, true}) {
        SCOPED_TRACE(avcIntra ? "AVC-Intra 100" : "MPEG-2 HD 4:2:2");
        klvmxf_testing::TemporaryFolder folder;
        const fs::path root = folder.path() / "vol";
        // The log is kept to be printed if the recorded clip is absent, since the assertion itself
        // would not tell why the recording failed.
        const std::string log = clip_reader_test::recordClipVolume(folder, clip_reader_test::recordingSource(avcIntra));
        ASSERT_TRUE(fs::exists(root / "KESTO" / "CLPR" / "C0001" / "C0001V01.MXF")) << log;

        const auto cache = VolumeMetadataCache::create(root.wstring());
        // The material has to be added to the cache before the preprocessor for it is created, and
        // the index must be parsed from the cache's own stream first.
        cache->addMaterial(L"C0001");
        const auto index = std::make_shared<RVXML::IndexFileManager>();
        index->parse(*cache->getIndexCache()->getStream());
        const auto mp = MetadataPreprocessor_impl::create(cache, index, root.wstring(), L"C0001", 0, false, true);
        // Confirms that the recording really has the format of this pass; otherwise both passes
        // could run through the same renderer unnoticed.
        ASSERT_EQ(avcIntra, mp->isZorvIntra());
        Bytes file;
        // An ASSERT inside the helper leaves only the helper. This wrapper also ends the test, so
        // ffmpeg is not run on a half-filled file.
        ASSERT_NO_FATAL_FAILURE(synthesiseRecordedClip(mp, index->getRtmetaType(L"C0001").getData(), file));

        // ffmpeg reads the synthesised file as the recording it came from.
        const fs::path synthesised = folder.path() / "C0001.MXF";
        // The stream is a temporary that is closed at the end of this statement, so the file is
        // complete on disk before ffmpeg opens it.
        std::ofstream(synthesised, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        const fs::path source = folder.path() / "source.mxf";
        EXPECT_EQ(ffmpegOf(synthesised, "-f null -"), "");
        const std::string packets = picturePacketsOf(source);
        // Two failed runs could both give empty text and compare equal, so the source's packet
        // list must have content first.
        EXPECT_NE(packets, "");
        EXPECT_EQ(picturePacketsOf(synthesised), packets);
        // Every source track carries the same sine; the recording pads AVC-Intra's four to eight.
        for (int track = 0; track < (avcIntra ? 4 : 8); ++track) {
            SCOPED_TRACE(track);
            const std::string samples = soundSamplesOf(source, track);
            // The result must start with a digest, so that identical error messages for the two
            // files do not count as matching sound.
            EXPECT_EQ(samples.rfind("MD5=", 0), 0U) << samples;
            EXPECT_EQ(soundSamplesOf(synthesised, track), samples);
        }
    }
}
