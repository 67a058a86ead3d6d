// DataSource2: the unit protocol with the driver, the element rules, the proxy chunks and the master
// metadata taken from an analysed header.
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "ClipWriterImpl/DataSource2.h"
#include "splitter_test_support.h"

namespace {

using splittertest::thrown;

// Byte i is i * 13 + seed, cut to 8 bits: bytes(50, 1) starts 1, 14, 27. Two seeds below 256
// differ at every position, so a buffer filled from the wrong element cannot compare equal by
// chance.
std::vector<std::uint8_t> bytes(std::size_t size, unsigned seed)
{
    std::vector<std::uint8_t> out(size);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<std::uint8_t>(i * 13 + seed);
    return out;
}

// Copies the bytes out, so the result can still be compared after the buffer has been released or
// reused. The pointer is dereferenced at once: a null buffer has to be ruled out by the caller.
std::vector<std::uint8_t> contents(const NALOSourceBufferPtr& buffer)
{
    const auto* p = static_cast<const std::uint8_t*>(buffer->get());
    return std::vector<std::uint8_t>(p, p + buffer->size());
}

// The return values of nextEditUnit are the protocol checked here: 2 while no unit is complete, 1
// when one is handed over, 0 once the stream has ended. The getters are read after the 1, because
// that call makes the filled unit the one they return.
TEST(DataSource2Test, HandsEachCompleteUnitOnceAndEndsAfterTheStream)
{
    DataSource2 source;
    source.setChannelCount(2);
    EXPECT_EQ(source.nextEditUnit(), 2);

    const auto picture = bytes(50, 1);
    const auto left = bytes(8, 2);
    const std::uint8_t ltc[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    source.setLtc(ltc);
    source.setPictureElement(picture.data(), picture.size());
    // Channels count from 1. With two announced, this element covers only the first, so the sound
    // is not yet ready; setEndSoundElement(2) below then counts the second as received without any
    // data.
    source.setSoundElement(left.data(), left.size(), 1);
    EXPECT_FALSE(source.isSoundReady());
    source.setEndSoundElement(2);
    EXPECT_TRUE(source.isSoundReady());
    source.setEditUnitReady();

    EXPECT_EQ(source.nextEditUnit(), 1);
    EXPECT_EQ(contents(source.getMPEGHDPictureElement()), picture);
    // The pointers are compared, not the bytes: both getters must return the one stored picture
    // and not a copy of it.
    EXPECT_EQ(source.getD10PictureElement(), source.getMPEGHDPictureElement());
    EXPECT_EQ(contents(source.getSoundElement(1)), left);
    EXPECT_EQ(std::memcmp(source.getLtc(), ltc, 8), 0);
    // Channel 3 lies past the two announced, and the getter answers null instead of throwing as
    // the setters do.
    EXPECT_EQ(source.getSoundElement(3), nullptr);
    // Taken: the unit's state is cleared, its buffers stay for the driver.
    EXPECT_FALSE(source.hasLtc() || source.hasPicture() || source.isSoundReady());
    // Asking again without a new setEditUnitReady must give 2, or the driver would write the same
    // unit twice.
    EXPECT_EQ(source.nextEditUnit(), 2);

    source.setEndOfStream();
    EXPECT_EQ(source.nextEditUnit(), 0);
}

// The rules hold per unit: one picture, one compound element and one element per channel. A breach
// is reported by a thrown code, which the helper returns for comparison.
TEST(DataSource2Test, RefusesASecondElementAndChannelsThatDoNotExist)
{
    DataSource2 source;
    source.setChannelCount(4);
    const auto data = bytes(10, 3);
    source.setPictureElement(data.data(), data.size());
    EXPECT_EQ(thrown([&] { source.setPictureElement(data.data(), data.size()); }), DataSource2::kSecondElement);
    source.setCompoundElement(data.data(), data.size());
    EXPECT_EQ(thrown([&] { source.setCompoundElement(data.data(), data.size()); }), DataSource2::kSecondElement);

    source.setSoundElement(data.data(), data.size(), 2);
    // The three ways a channel can be wrong share one code: 2 already has its element, 5 is above
    // the four announced, and 0 is below the first, as channels count from 1.
    for (unsigned channel : {2u, 5u, 0u})
        EXPECT_EQ(thrown([&] { source.setSoundElement(data.data(), data.size(), channel); }),
                  DataSource2::kBadSoundChannel)
            << channel;
    EXPECT_EQ(thrown([&] { source.setEndSoundElement(5); }), DataSource2::kBadSoundChannel);
    EXPECT_EQ(thrown([&] { source.resizeSoundElement(4, 5); }), DataSource2::kBadSoundChannel);

    // The next unit takes them again.
    source.notReady();
    // notReady has cleared the marks of the unit, so the picture and channel 2, both refused
    // above, are accepted. The expected 0 stands for nothing thrown.
    EXPECT_EQ(thrown([&] {
                  source.setPictureElement(data.data(), data.size());
                  source.setSoundElement(data.data(), data.size(), 2);
              }),
              0u);
}

// A picture the driver still holds keeps its bytes; one nothing holds lends its storage to the next
// picture, read in place or copied (also from a part of the buffer prepared for it).
TEST(DataSource2Test, RecyclesOnlyAPictureBufferThatNothingHolds)
{
    DataSource2 source;
    // Plays one whole unit: ask for storage, fill it, pass the same pointer back so that the bytes
    // can be taken where they lie, then end the unit. The returned pointer is a reference of its
    // own, so a caller that keeps it holds the picture and one that discards it releases it.
    auto frame = [&source](const std::vector<std::uint8_t>& picture) {
        std::uint8_t* target = source.preparePictureElement(picture.size());
        EXPECT_NE(target, nullptr);
        std::memcpy(target, picture.data(), picture.size());
        source.setPictureElement(target, picture.size());
        source.notReady();
        return source.getMPEGHDPictureElement();
    };
    const auto first = bytes(4096, 1);
    const auto second = bytes(4000, 2);
    const auto third = bytes(4096, 3);

    NALOSourceBufferPtr held = frame(first);
    // The raw addresses serve only to tell later which storage was used. They are compared and
    // never read through, so they may outlive the buffers.
    const void* firstStorage = held->get();
    NALOSourceBufferPtr next = frame(second);
    const void* secondStorage = next->get();
    EXPECT_NE(secondStorage, firstStorage);
    // This outside reference has to go before the third picture comes. While it existed the buffer
    // would count as held, and the fourth picture could not be given secondStorage.
    next.reset();
    frame(third);
    EXPECT_EQ(contents(held), first) << "a held picture is never reused";
    held.reset();

    // The second picture's buffer, released before the third came, serves the fourth.
    NALOSourceBufferPtr fourth = frame(second);
    EXPECT_EQ(fourth->get(), secondStorage);
    EXPECT_EQ(contents(fourth), second);
    fourth.reset();
    // At 4096 bytes this picture is larger than the 4000 just released, so a reused buffer must
    // also cope with a request above its last size.
    const auto fifth = bytes(4096, 5);
    EXPECT_EQ(contents(frame(fifth)), fifth);

    // Bytes copied out of the middle of the prepared buffer.
    std::uint8_t* target = source.preparePictureElement(fifth.size());
    ASSERT_NE(target, nullptr);
    std::memcpy(target, fifth.data(), fifth.size());
    // The pointer lies inside the prepared buffer but not at its start, so the buffer cannot
    // simply be taken as the picture. The result must be exactly bytes 96 to 1095 of what was
    // written.
    source.setPictureElement(target + 96, 1000);
    EXPECT_EQ(contents(source.getMPEGHDPictureElement()),
              std::vector<std::uint8_t>(fifth.begin() + 96, fifth.begin() + 1096));
}

TEST(DataSource2Test, CountsSoundReadinessAgainstTheAnnouncedChannels)
{
    // With no channel count announced there is nothing to wait for, so the sound is ready from the
    // start.
    DataSource2 none;
    EXPECT_TRUE(none.isSoundReady());

    // More channels than element keys can name: slots for those only, never a complete unit.
    DataSource2 many;
    many.setChannelCount(1000);
    EXPECT_EQ(many.getChannelCount(), 1000u);
    // Every slot that exists is marked as received, yet readiness is measured against the
    // announced 1000, so the unit stays incomplete. The last slot then returns a buffer, though
    // its channel had no data, and the number after it returns null.
    for (unsigned ch = 1; ch <= DataSource2::kMaxChannelSlots; ++ch)
        many.setEndSoundElement(ch);
    EXPECT_FALSE(many.isSoundReady());
    EXPECT_NE(many.getSoundElement(DataSource2::kMaxChannelSlots), nullptr);
    EXPECT_EQ(many.getSoundElement(DataSource2::kMaxChannelSlots + 1), nullptr);
}

// createProxy announces the size of a chunk, and addDataProxy fills it until that size is reached:
// 60 of 100 bytes yield nothing, the next 40 complete it. getProxyData hands the finished chunks
// over and leaves the list empty.
TEST(DataSource2Test, CompletesAProxyChunkFromItsPiecesAndKeepsNoneBeyondTheBound)
{
    DataSource2 source;
    const auto chunk = bytes(100, 4);
    source.createProxy(100);
    source.addDataProxy(chunk.data(), 60);
    EXPECT_TRUE(source.getProxyData().empty());
    source.addDataProxy(chunk.data() + 60, 40);
    std::vector<NALOSourceBufferPtr> taken = source.getProxyData();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(contents(taken[0]), chunk);
    EXPECT_TRUE(source.getProxyData().empty());

    // Untaken chunks: the oldest go once the bound is passed; a chunk above it is never kept.
    const std::size_t big = DataSource2::kMaxPendingProxyBytes / 2 + 1;
    const std::vector<std::uint8_t> piece(1 << 20, 0x5A);
    // Builds a chunk whose first byte is its mark, to tell later which one survived. The rest
    // comes in pieces of 1 MiB, starting at 1 because the mark already counts, and the last is cut
    // to what remains: for 2 MiB, one full piece and one of 1 MiB - 1.
    auto feed = [&](std::size_t size, std::uint8_t mark) {
        source.createProxy(static_cast<unsigned>(size));
        source.addDataProxy(&mark, 1);
        for (std::size_t at = 1; at < size; at += piece.size())
            source.addDataProxy(piece.data(), static_cast<unsigned>(std::min(piece.size(), size - at)));
    };
    feed(big, 1);
    feed(big, 2);
    taken = source.getProxyData();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(*static_cast<const std::uint8_t*>(taken[0]->get()), 2);
    // One byte above the bound, with nothing else pending: the chunk is refused for its own size,
    // not for lack of room beside others.
    feed(DataSource2::kMaxPendingProxyBytes + 1, 3);
    EXPECT_TRUE(source.getProxyData().empty());
}

// An analysed header as the header and footer library leaves it.
class HeaderInfo {
public:
    // The parentheses value-initialise the structure. For a plain C structure this zeroes it, so a
    // slot that a test does not fill has valid at 0 and counts as absent.
    HeaderInfo() : info_(new _MehfInfo()) {}

    _MehfInfo& info() { return *info_; }
    // Lays an item out as the analyser keeps it: a big-endian length in bytes 2 and 3, the value
    // from byte 4 on, bytes 0 and 1 left alone. A be32 value thus has the length bytes 0, 4. The
    // copy stops at MXF_IMP_ITEM_VALUE_MAX, while the length states the full size of the value.
    void item(MxfImpItem& slot, std::vector<std::uint8_t> const& value)
    {
        slot.valid = 1;
        slot.item[2] = static_cast<std::uint8_t>(value.size() >> 8);
        slot.item[3] = static_cast<std::uint8_t>(value.size());
        std::memcpy(slot.item + 4, value.data(), std::min<std::size_t>(value.size(), MXF_IMP_ITEM_VALUE_MAX));
    }
    void picture(int slot, std::vector<std::uint8_t> const& value) { item(info_->hdr_data.kept.picture[slot], value); }

private:
    std::unique_ptr<_MehfInfo> info_;
};

// Most significant byte first, as the header items store numbers: 35000000 is 0x02160EC0 and gives
// 02 16 0E C0.
std::vector<std::uint8_t> be32(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v)};
}

// The EC_ labels go into the essence container slot and the PC_ labels into the picture coding
// slot; the codec is looked up from the pair, together with bit rate, width and frame rate.
const std::vector<std::uint8_t> EC_MPEG{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x02,
                                        0x0D, 0x01, 0x03, 0x01, 0x02, 0x04, 0x60, 0x01};
const std::vector<std::uint8_t> EC_AVC{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0A,
                                       0x0D, 0x01, 0x03, 0x01, 0x02, 0x10, 0x60, 0x01};
const std::vector<std::uint8_t> EC_DV625{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01,
                                         0x0D, 0x01, 0x03, 0x01, 0x02, 0x02, 0x02, 0x01};
const std::vector<std::uint8_t> EC_D10_50{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01,
                                          0x0D, 0x01, 0x03, 0x01, 0x02, 0x01, 0x02, 0x01};
// Matches no row: combined with a coding, bit rate and width that give type 10 under EC_MPEG, it
// must still give 0.
const std::vector<std::uint8_t> EC_OTHER{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01,
                                         0x0D, 0x01, 0x03, 0x01, 0x02, 0x11, 0x01, 0x00};
const std::vector<std::uint8_t> PC_MP_HL{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x03,
                                         0x04, 0x01, 0x02, 0x02, 0x01, 0x03, 0x03, 0x00};
const std::vector<std::uint8_t> PC_422_HL{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x03,
                                          0x04, 0x01, 0x02, 0x02, 0x01, 0x04, 0x03, 0x00};
const std::vector<std::uint8_t> PC_MP_HL_HALF{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x03,
                                              0x0E, 0x06, 0x41, 0x02, 0x01, 0x03, 0x03, 0x01};
const std::vector<std::uint8_t> PC_AVC_422_INTRA_3{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0A,
                                                   0x04, 0x01, 0x02, 0x02, 0x01, 0x32, 0x31, 0x03};

TEST(DataSource2Test, TakesTheVideoCodecFromTheFirstMatchingRow)
{
    // An empty pc leaves the coding slot unfilled, whereas a bitRate or width of 0 is still
    // written as a valid item holding zero.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> ec, pc;
        std::uint32_t bitRate, width;
        std::int32_t metaFps;  // 2 to 9: FpsType 1 to 8
        std::int32_t type;     // 0: no row
        bool half;
    };
    // Neighbouring cases change little, to show what decides: at 35M the width alone turns 10 into
    // 22, and MP@HL at 30M has no row at all. The two intra cases share their labels and differ in
    // width and frame rate.
    const Case cases[] = {
        {"DV 625", EC_DV625, {}, 0, 0, 2, 2, false},
        {"D-10 50", EC_D10_50, {}, 0, 0, 2, 5, false},
        {"MP@HL 35M 1440", EC_MPEG, PC_MP_HL, 35000000, 1440, 2, 10, false},
        {"MP@HL 35M 1920", EC_MPEG, PC_MP_HL, 35000000, 1920, 2, 22, false},
        {"MP@HL 30M", EC_MPEG, PC_MP_HL, 30000000, 1440, 2, 0, false},
        {"MP@HL half 12.5M", EC_MPEG, PC_MP_HL_HALF, 12500000, 1440, 2, 12, true},
        {"422P@HL 1920", EC_MPEG, PC_422_HL, 50000000, 1920, 2, 17, false},
        {"422P@HL 1440", EC_MPEG, PC_422_HL, 50000000, 1440, 2, 0, false},
        {"AVC 422 intra 50p", EC_AVC, PC_AVC_422_INTRA_3, 0, 1280, 5, 27, false},
        {"AVC 422 intra 50i", EC_AVC, PC_AVC_422_INTRA_3, 0, 1920, 2, 26, false},
        {"another container", EC_OTHER, PC_MP_HL, 35000000, 1440, 2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeaderInfo header;
        header.info().fps = c.metaFps;
        header.info().video_aspect_ratio = 3;
        // Byte 7 is the least significant of the big-endian start, so 0x25 here is read back below
        // as the number 0x25.
        header.info().start_timecode[7] = 0x25;
        header.picture(MXF_IMP_PD_ESSENCE_CONTAINER, c.ec);
        if (!c.pc.empty())
            header.picture(MXF_IMP_PD_PICTURE_ESSENCE_CODING, c.pc);
        header.picture(MXF_IMP_PD_BIT_RATE, be32(c.bitRate));
        header.picture(MXF_IMP_PD_STORED_WIDTH, be32(c.width));
        header.picture(MXF_IMP_PD_MAX_GOP, {0x00, 0x0F});
        header.picture(MXF_IMP_PD_CLOSED_GOP, {0x01});
        header.info().hdr_data.kept.audio_total_ch = 2;
        header.info().audio_quantization_bits[0] = 24;

        DataSource2 source;
        source.setMasterMetadata(header.info());
        const auto& mm = source.getMasterMetadata();
        // Checked before the type because the frame rate is taken over even when no codec row
        // matches.
        EXPECT_EQ(static_cast<std::int32_t>(mm.getFps()), c.metaFps - 1);
        EXPECT_EQ(static_cast<std::int32_t>(mm.getType()), c.type);
        if (c.type == 0) {
            // Nothing after the codec is set.
            EXPECT_EQ(mm.getAspectRatio().numerator, 0);
            EXPECT_EQ(mm.getChNum(), 0u);
            EXPECT_EQ(mm.getStartTimecode(), 0u);
            continue;
        }
        EXPECT_EQ(mm.getHalfVerticalResolution(), c.half);
        EXPECT_EQ(mm.getAspectRatio().numerator, 16);
        EXPECT_EQ(mm.getAspectRatio().denominator, 9);
        EXPECT_EQ(mm.getMaxGOP(), 15);
        EXPECT_TRUE(mm.getClosedGOP());
        // No item was written for low delay, so it has to stay false.
        EXPECT_FALSE(mm.getLowDelay());
        EXPECT_EQ(mm.getChNum(), 2u);
        EXPECT_EQ(mm.getQuantizationBits(), 24u);
        // The start's big-endian bytes become the count the header writer takes.
        EXPECT_EQ(mm.getStartTimecode(), 0x25u);
    }
}

// A count of sixteen with only eight descriptors kept: the count must survive as announced, while
// the status records end at eight.
TEST(DataSource2Test, TakesTheAudioAndKeepsAnAnnouncedCountAboveEightWithEightRecords)
{
    HeaderInfo header;
    header.info().fps = 2;
    header.picture(MXF_IMP_PD_ESSENCE_CONTAINER, EC_MPEG);
    header.picture(MXF_IMP_PD_PICTURE_ESSENCE_CODING, PC_422_HL);
    // No bit rate is given in this header; container, coding and width are enough for type 17.
    header.picture(MXF_IMP_PD_STORED_WIDTH, be32(1920));
    // "Tamo" in UTF-16BE.
    header.item(header.info().hdr_data.kept.company_name, {0x00, 'T', 0x00, 'a', 0x00, 'm', 0x00, 'o', 0x00, '!'});
    MxfImpKept& kept = header.info().hdr_data.kept;
    // Eight single-channel descriptors kept (of sixteen), in reverse track order.
    kept.aes3_count = 8;
    kept.audio_total_ch = 16;
    header.info().audio_quantization_bits[0] = 24;
    // Track numbers fall from 20 to 13 as d rises, so ordering by track reverses the descriptors.
    // Channel 0 must then show the mark of d = 7, 0x87, and channel 7 that of d = 0, 0x80.
    for (int d = 0; d < 8; ++d) {
        header.item(kept.aes3[d][MXF_IMP_SD_LINKED_TRACK_ID], be32(static_cast<std::uint32_t>(20 - d)));
        header.item(kept.aes3[d][MXF_IMP_SD_CHANNEL_COUNT], be32(1));
        // Eight leading bytes come before the 24 of the status itself, so index 8 is the first
        // status byte, the one that [0] returns below.
        std::vector<std::uint8_t> status(8 + 24, 0);
        status[8] = static_cast<std::uint8_t>(0x80 + d);
        header.item(kept.aes3[d][MXF_IMP_SD_FIXED_CHANNEL_STATUS_DATA], status);
    }

    DataSource2 source;
    source.setMasterMetadata(header.info());
    const auto& mm = source.getMasterMetadata();
    EXPECT_EQ(static_cast<std::int32_t>(mm.getType()), 17);
    EXPECT_EQ(mm.getChNum(), 16u);
    for (int ch = 0; ch < 8; ++ch)
        EXPECT_EQ(mm.getFixedChannelStatusData(ch)[0], 0x80 + 7 - ch) << ch;
    // The expected name is in native 16-bit units, so the big-endian bytes must have been swapped
    // on a little-endian machine. Only the first four units are compared; the '!' is not.
    const unsigned short tamo[4] = {'T', 'a', 'm', 'o'};
    EXPECT_EQ(std::memcmp(mm.getCompanyName(), tamo, sizeof tamo), 0);

    // A generic sound descriptor's count comes first.
    header.info().hdr_data.kept.sound_channel_count_valid = 1;
    const auto four = be32(4);
    std::memcpy(header.info().hdr_data.kept.sound_channel_count, four.data(), 4);
    header.info().hdr_data.kept.sound_quantization_bits_valid = 1;
    const auto sixteen = be32(16);
    std::memcpy(header.info().hdr_data.kept.sound_quantization_bits, sixteen.data(), 4);
    DataSource2 generic;
    generic.setMasterMetadata(header.info());
    EXPECT_EQ(generic.getMasterMetadata().getChNum(), 4u);
    EXPECT_EQ(generic.getMasterMetadata().getQuantizationBits(), 16u);
}

// A D-10 sound element: the 4-byte header, then per sample eight subframes whose audio bits 4 to 27
// hold channel c of sample s as 0x0csss0 (c the channel, sss the sample).
std::vector<std::uint8_t> d10Sound(std::size_t samples)
{
    // The 0xEE fill remains only in the 4-byte header, where it would show up if the split began
    // too early. For 1920 samples the element has 4 + 32 * 1920 = 61444 bytes.
    std::vector<std::uint8_t> element(4 + 32 * samples, 0xEE);
    for (std::size_t s = 0; s < samples; ++s) {
        for (std::uint32_t ch = 0; ch < 8; ++ch) {
            // Channel index 0, sample 2 gives 0x100029. The low 9 shows whether the lowest audio
            // bits survive, and the 7 put below them in the word must be dropped by the split. The
            // largest channel gives 8 << 20, which shifted by 4 more still fits in 32 bits.
            const std::uint32_t audio = (ch + 1) << 20 | static_cast<std::uint32_t>(s & 0xFFF) << 4 | 0x9;
            const std::uint32_t word = audio << 4 | 0x7;
            std::uint8_t* sub = element.data() + 4 + 32 * s + 4 * ch;
            // Least significant byte first: the word 0x1000297 is stored as 97 02 00 01.
            for (int b = 0; b < 4; ++b)
                sub[b] = static_cast<std::uint8_t>(word >> (8 * b));
        }
    }
    return element;
}

TEST(DataSource2Test, SplitsAD10SoundElementIntoItsChannels)
{
    const std::vector<std::uint8_t> element = d10Sound(1920);
    DataSource2 source;
    source.setChannelCount(4);
    // The last argument is the size of an output sample in bytes. One call serves all four
    // announced channels and counts them as received, so no setEndSoundElement is needed;
    // subframes 5 to 8 are left out.
    source.setD10SoundElement(element.data(), element.size(), 3);
    EXPECT_TRUE(source.isSoundReady());
    for (unsigned ch = 1; ch <= 4; ++ch) {
        const std::vector<std::uint8_t> channel = contents(source.getSoundElement(ch));
        // 1920 samples of 3 bytes each, so sample 2 starts at byte 6.
        ASSERT_EQ(channel.size(), 5760u);
        // Sample 2 of the channel: 0x0c0029 as 3 bytes, least significant first.
        EXPECT_EQ(channel[6], 0x29);
        EXPECT_EQ(channel[7], 0x00);
        EXPECT_EQ(channel[8], ch << 4);
    }

    // 16-bit: the two most significant bytes.
    DataSource2 sixteen;
    sixteen.setChannelCount(2);
    sixteen.setD10SoundElement(element.data(), element.size(), 2);
    const std::vector<std::uint8_t> second = contents(sixteen.getSoundElement(2));
    ASSERT_EQ(second.size(), 3840u);
    // Sample 2 starts at byte 4 here. Channel 2 holds 0x200029, of which 0x2000 is kept and stored
    // as 00 20; the 0x29 is lost.
    EXPECT_EQ(second[4], 0x00);
    EXPECT_EQ(second[5], 0x20);

    // An element too short for one sample carries none; the channels still count as received.
    for (std::size_t size : {std::size_t(0), std::size_t(3), std::size_t(35)}) {
        DataSource2 empty;
        empty.setChannelCount(2);
        empty.setD10SoundElement(element.data(), size, 3);
        EXPECT_TRUE(empty.isSoundReady()) << size;
        EXPECT_EQ(empty.getSoundElement(1)->size(), 0u) << size;
    }

    // A ninth channel would lie beyond the sample; a sample wider than 32 bits is no sample.
    DataSource2 nine;
    nine.setChannelCount(9);
    EXPECT_EQ(thrown([&] { nine.setD10SoundElement(element.data(), element.size(), 3); }),
              DataSource2::kBadSoundChannel);
    DataSource2 wide;
    wide.setChannelCount(2);
    // 0x20000000 bytes are 2^32 bits, which a 32-bit product would turn into 0; the width must be
    // refused all the same, before any storage of that size is asked for.
    EXPECT_THROW(wide.setD10SoundElement(element.data(), element.size(), 0x20000000), std::length_error);
}

} // namespace
