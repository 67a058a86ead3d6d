// KLV coding of the annulus bodies: fill lengths against a grid, fill items, BER lengths, numbers,
// picture elements and data items.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "AnnulusStreamIO/AnnulusStreamWriter.h"
#include "AnnulusStreamIO/MXFWrapper.h"
#include "NALOKQE/NALOKQEMasterMetadata.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using MasterMetadata::NALOKQEMasterMetadataEx;

const Bytes kFillKey = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01, 0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};

TEST(MXFWrapperTest, FillerLengthReachesTheGridWithRoomForAFillItem)
{
    // A gap shorter than 20 bytes can't hold a fill item (16 key bytes and 4 length bytes), so the
    // fill runs on to the next grid line: 2030 leaves 18 bytes to 2048, giving 18 + 2048 = 2066. A
    // gap of exactly 20, as at 65516, is still used as it is.
    struct Row {
        unsigned long long position;
        unsigned kag;
        unsigned long long fill;
    } const rows[] = {
        {2048, 2048, 0}, {2030, 2048, 2066}, {2020, 2048, 28}, {0, 65536, 0}, {65535, 65536, 65537},
        {65516, 65536, 20}, {1, 65536, 65535}, {3 * 65536ull + 100, 65536, 65436},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.fill, MXFWrapper::getFillerLength(row.position, row.kag)) << row.position << " / " << row.kag;
}

TEST(MXFWrapperTest, FillItemsHaveTheFillKeyAndCoverExactlyTheirSize)
{
    // The buffer is longer than the fill item and holds 0xAA, so a write past the item's end shows
    // up as a changed byte.
    Bytes out(40, 0xAA);
    ASSERT_EQ(0u, MXFWrapper::setFiller(20, out.data()));
    EXPECT_EQ(kFillKey, Bytes(out.begin(), out.begin() + 16));
    EXPECT_EQ((Bytes{0x83, 0, 0, 0}), Bytes(out.begin() + 16, out.begin() + 20));
    EXPECT_EQ(0xAA, out[20]) << "a 20-byte fill item writes nothing past itself";

    Bytes big(300, 0xAA);
    ASSERT_EQ(0u, MXFWrapper::setFiller(290, big.data()));
    // The length counts the value alone: 290 - 20 = 270 = 0x10E, coded as 0x83 and the three bytes
    // 00 01 0E.
    EXPECT_EQ((Bytes{0x83, 0, 1, 0x0E}), Bytes(big.begin() + 16, big.begin() + 20));
    EXPECT_EQ(Bytes(270, 0), Bytes(big.begin() + 20, big.begin() + 290));
    EXPECT_EQ(0xAA, big[290]);

    // Nothing to fill, and sizes too small for a fill item, write nothing.
    Bytes untouched(20, 0xAA);
    EXPECT_EQ(0u, MXFWrapper::setFiller(0, untouched.data()));
    // 1 and 19 are the ends of the refused range; 20 bytes, accepted above, make an item with an
    // empty value.
    for (unsigned long long size : {1ull, 19ull})
        EXPECT_EQ(KQE_ASW_FILLER_SIZE, MXFWrapper::setFiller(size, untouched.data())) << size;
    EXPECT_EQ(Bytes(20, 0xAA), untouched);
}

TEST(MXFWrapperTest, BerLengthsAndNumbersAreBigEndian)
{
    Bytes out(8, 0xEE);
    MXFWrapper::setBERLength(out.data(), 0x123456, BERLEN_3);
    EXPECT_EQ((Bytes{0x83, 0x12, 0x34, 0x56, 0xEE}), Bytes(out.begin(), out.begin() + 5));
    // The long form takes one marker byte and seven length bytes, which fills the eight-byte
    // buffer exactly, so the whole buffer can be compared.
    MXFWrapper::setBERLength(out.data(), 0x123456, BERLEN_7);
    EXPECT_EQ((Bytes{0x87, 0, 0, 0, 0, 0x12, 0x34, 0x56}), out);

    Bytes num(12, 0xEE);
    MXFWrapperImpl::setNum(num.data(), 0x0102, 4);
    EXPECT_EQ((Bytes{0, 0, 1, 2}), Bytes(num.begin(), num.begin() + 4));
    // A field wider than the 64-bit value is padded with leading zeros, while a narrower one keeps
    // the low bytes: width 2 leaves 07 08. The eleventh byte shows that width 10 stops after ten.
    MXFWrapperImpl::setNum(num.data(), 0x0102030405060708ull, 10);
    EXPECT_EQ((Bytes{0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0xEE}), Bytes(num.begin(), num.begin() + 11));
    MXFWrapperImpl::setNum(num.data(), 0x0102030405060708ull, 2);
    EXPECT_EQ((Bytes{7, 8}), Bytes(num.begin(), num.begin() + 2));

    Bytes data = {1, 2, 3};
    MXFWrapperImpl::reverseEndian(data.data(), 3);
    EXPECT_EQ((Bytes{3, 2, 1}), data);
}

// A wrapper created for one codec, together with its metadata. The metadata is declared first, so
// it is destroyed after the wrapper. The constructor uses EXPECT because gtest's ASSERT macros
// return from the function and can't be used in a constructor.
struct ClipWrapper {
    std::unique_ptr<NALOKQEMasterMetadataEx> metadata = std::make_unique<NALOKQEMasterMetadataEx>();
    VideoMXFWrapper wrapper;

    explicit ClipWrapper(VideoCodecType codec)
    {
        metadata->setType(codec);
        metadata->setFps(FpsType::FPS_50I);
        EXPECT_EQ(0u, wrapper.create(*metadata));
    }
};

// Wraps the essence into a buffer with one spare byte after the 20-byte key and length, so the
// caller can see both an overrun and, on refusal, that nothing was written.
Bytes element(ClipWrapper& clip, Bytes essence, KQE_RESULT expected)
{
    Bytes out(20 + essence.size() + 1, 0xEE);
    unsigned long long length = essence.size();
    EXPECT_EQ(expected, clip.wrapper.pictureElement(essence.data(), length, out.data()));
    return out;
}

TEST(MXFWrapperTest, PictureElementsCarryTheCodecKeyAndAFourByteLength)
{
    ClipWrapper hd(VideoCodecType::MPEG2HD50_1920_1080_422P_HL);
    const Bytes hdOut = element(hd, {9, 8, 7}, 0);
    // Read from byte 16: the length 3 in its four-byte form, the three essence bytes, then the
    // untouched spare byte.
    EXPECT_EQ((Bytes{0x83, 0, 0, 3, 9, 8, 7, 0xEE}), Bytes(hdOut.begin() + 16, hdOut.end()));

    ClipWrapper avc(VideoCodecType::AVC100CBG_1920_1080_H422IP_L41);
    const Bytes avcOut = element(avc, {9, 8, 7}, 0);
    EXPECT_EQ(Bytes(hdOut.begin(), hdOut.begin() + 16), Bytes(avcOut.begin(), avcOut.begin() + 16))
        << "AVC shares the MPEG-2 HD picture key";
    EXPECT_EQ(0x0D, hdOut[8]);

    ClipWrapper none(VideoCodecType::NONE);
    EXPECT_EQ(Bytes(24, 0xEE), element(none, {9, 8, 7}, KQE_ASW_NO_KEY));
}

TEST(MXFWrapperTest, ElementsBeyondAFourByteLengthAreRefusedNotMiscoded)
{
    ClipWrapper hd(VideoCodecType::MPEG2HD50_1920_1080_422P_HL);
    Bytes out(32, 0xEE);
    std::uint8_t essence = 0;
    // 0x1000000 is one more than three length bytes can hold. Only one byte of essence stands
    // behind the pointer, so the size has to be refused before anything is copied.
    unsigned long long length = 0x1000000;
    EXPECT_EQ(KQE_ASW_PARAM, hd.wrapper.pictureElement(&essence, length, out.data()));
    EXPECT_EQ(Bytes(32, 0xEE), out);
}

TEST(MXFWrapperTest, DataItemsOnlyForDv)
{
    const Bytes data = {1, 2};
    ClipWrapper dv(VideoCodecType::DV25DATA_411);
    // 22 bytes are the 16-byte key, the 4-byte length and the two data bytes.
    Bytes out(22, 0);
    ASSERT_EQ(0u, dv.wrapper.dataItem(data.data(), 2, out.data()));
    EXPECT_EQ((Bytes{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0E, 0x06, 0x03, 0x01, 0x17, 0x01, 0x40, 0x00,
                  0x83, 0, 0, 2, 1, 2}),
        out);

    ClipWrapper d10(VideoCodecType::QDT50);
    Bytes untouched(22, 0xEE);
    EXPECT_EQ(KQE_ASW_NO_KEY, d10.wrapper.dataItem(data.data(), 2, untouched.data()));
    EXPECT_EQ(Bytes(22, 0xEE), untouched);

    // A compound element of length zero succeeds even for a codec without a data item key and with
    // a null source.
    unsigned long long length = 0;
    EXPECT_EQ(0u, d10.wrapper.compoundElement(nullptr, length, untouched.data()));
}

TEST(MXFWrapperTest, HeaderSizeIsAnsweredWithoutABufferAndNeedsCreate)
{
    ClipWrapper hd(VideoCodecType::MPEG2HD50_1920_1080_422P_HL);
    unsigned long long size = 0;
    // With a null buffer the call reports the size the header needs, 64 KiB here, so a caller can
    // ask first and allocate afterwards.
    ASSERT_EQ(0u, hd.wrapper.header(1, 0, nullptr, size));
    EXPECT_EQ(65536u, size);

    AudioMXFWrapper uncreated;
    EXPECT_EQ(KQE_ASW_NO_WRAPPER, uncreated.header(2, 0, nullptr, size));
}

} // namespace
