// Media, media-information and data-reference atoms: fields as read and their size rules.
#include <gtest/gtest.h>

#include <movapi/MediaAtoms.h>
#include <movapi/SampleTableAtoms.h>

#include "AtomBytes.h"

using namespace movapi;
using namespace movapi_testing;

// The smallest payload is 24 bytes: 4 of version and flags, four 32-bit values and two 16-bit
// values. The two rows at the end test both sides of that limit.
TEST(MediaAtoms, MediaHeaderReadsSixValues)
{
    MediaAtomFactory mdia;
    const auto mdhd = readOne<MediaHeaderAtom>(
        mdia, fullAtom("mdhd", u32(1) + u32(2) + u32(48000) + u32(96000) + u16(0x55c4) + u16(7)));
    EXPECT_EQ(mdhd->getCreationTime(), 1u);
    EXPECT_EQ(mdhd->getModificationTime(), 2u);
    EXPECT_EQ(mdhd->getTimeScale(), 48000u);
    EXPECT_EQ(mdhd->getDuration(), 96000u);
    EXPECT_EQ(mdhd->getLanguage(), 0x55c4u);
    EXPECT_EQ(mdhd->getQuality(), 7u);

    // Version 1 (64-bit times) is read in the 32-bit layout from its first 24 bytes.
    const auto v1 = readOne<MediaHeaderAtom>(mdia, fullAtom("mdhd", u64(1) + u64(2) + u32(25) + u64(50) + u16(0) + u16(0), 1));
    // u64(1) and u64(2) are the words 0, 1, 0, 2. Read as 32-bit fields they give creation time 0,
    // modification time 1, time scale 0 and duration 2.
    EXPECT_EQ(v1->getModificationTime(), 1u);
    EXPECT_EQ(v1->getDuration(), 2u);

    // A row with an empty text expects the read to succeed. Otherwise the text names the assertion
    // that has to fail.
    expectOutcomes(mdia, {
        {"23-byte payload", atom("mdhd", zeros(23)), "valid mdhd atom size"},
        {"24-byte payload", atom("mdhd", zeros(24)), ""},
    });
}

TEST(MediaAtoms, HandlerNameIsCounted)
{
    MediaAtomFactory mdia;
    // Five 32-bit fields, 20 bytes. With version and flags they fill 24, so the length byte of the
    // name is at offset 24 and the smallest valid payload is 25 bytes.
    const std::string fields = "mhlr" + std::string("vide") + "appl" + u32(0) + u32(0);
    const auto hdlr = readOne<HandlerReferenceAtom>(mdia, fullAtom("hdlr", fields + u8(5) + "Video"));
    EXPECT_EQ(hdlr->getComponentType(), 0x6d686c72u);
    EXPECT_EQ(hdlr->getComponentSubtype(), 0x76696465u);
    EXPECT_EQ(hdlr->getComponentManufacturer(), 0x6170706cu);
    EXPECT_EQ(hdlr->getComponentName(), "Video");
    // A count of 0 is a valid, empty name, whereas leaving the count byte out fails in the first
    // row below.
    EXPECT_EQ(readOne<HandlerReferenceAtom>(mdia, fullAtom("hdlr", fields + u8(0)))->getComponentName(), "");

    // The count may be less than the bytes left, as with 2 of 6, but not more, as with 3 of 2. For
    // the ISO name, 86 is compared with the 12 bytes that follow the 'V'.
    expectOutcomes(mdia, {
        {"24-byte payload", fullAtom("hdlr", fields), "valid hdlr atom size"},
        {"name shorter than the payload", fullAtom("hdlr", fields + u8(2) + "ab" + "cdef"), ""},
        {"length past the payload", fullAtom("hdlr", fields + u8(3) + "ab"), "valid hdlr atom size"},
        // A zero-terminated ISO name: its first character (86, 'V') is taken as the length.
        {"ISO name", fullAtom("hdlr", fields + "VideoHandler" + u8(0)), "valid hdlr atom size"},
    });
}

TEST(MediaAtoms, HandlerNameIsZeroTerminatedWhenNamesAreRead)
{
    MediaAtomFactory mdia;
    // Set before the read, since it changes how the name bytes are taken.
    mdia.setReadNames(true);
    const std::string fields = "mhlr" + std::string("vide") + "appl" + u32(0) + u32(0);
    // The name ends at the zero byte, and "xy" after it is ignored. Under the counted rule this
    // atom would fail, as 'V' would be a length of 86.
    const auto hdlr = readOne<HandlerReferenceAtom>(mdia, fullAtom("hdlr", fields + "VideoHandler" + u8(0) + "xy"));
    EXPECT_EQ(hdlr->getComponentName(), "VideoHandler");
}

TEST(MediaAtoms, MediaInformationHeaders)
{
    // Each factory knows the atoms one level down: 'minf' is read through `mdia`, and 'vmhd',
    // 'smhd' and 'gmhd' through `minf`.
    MediaAtomFactory mdia;
    MediaInformationAtomFactory minf;
    const auto info = readOne<MediaInformationAtom>(
        mdia, atom("minf", fullAtom("vmhd", u16(0x40) + u16(0x8000) + u16(0x8001) + u16(0x8002), 0, 1) +
                               atom("dinf", "") + atom("stbl", "")));
    const auto children = info->getChildren();
    // Stops the test before the list is indexed. The children are expected in file order.
    ASSERT_EQ(children.size(), 3u);
    const auto vmhd = std::dynamic_pointer_cast<VideoMediaInformationHeaderAtom>(children[0]);
    ASSERT_NE(vmhd, nullptr);
    EXPECT_EQ(vmhd->getFlags(), 1);
    EXPECT_EQ(vmhd->getGraphicsMode(), 0x40u);
    // The three colour values differ, so reading them in the wrong order would show here.
    EXPECT_EQ(vmhd->getOpColorBlue(), 0x8002u);
    EXPECT_NE(std::dynamic_pointer_cast<DataInformationAtom>(children[1]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<SampleTableAtom>(children[2]), nullptr);

    const auto smhd = readOne<SoundMediaInformationHeaderAtom>(minf, fullAtom("smhd", u16(0xFF00) + u16(0)));
    // The balance is returned as its raw 16 bits, not as a negative number.
    EXPECT_EQ(smhd->getBalance(), 0xFF00u);

    // In 'tcmi' the fields before the font name fill 4 + 2 + 2 + 2 + 14 = 24 bytes, so the count
    // byte is at offset 24, and 25 bytes is the least that is accepted.
    const auto gmhd = readOne<BaseMediaInformationHeaderAtom>(
        minf, atom("gmhd", fullAtom("gmin", u16(0x40) + u16(1) + u16(2) + u16(3) + u16(4) + u16(5)) +
                               atom("tmcd", fullAtom("tcmi", zeros(2) + u16(1) + u16(12) + zeros(14) + u8(5) + "Arial")) +
                               atom("text", "abc")));
    const auto parts = gmhd->getChildren();
    ASSERT_EQ(parts.size(), 3u);
    const auto gmin = std::dynamic_pointer_cast<BaseMediaInfoAtom>(parts[0]);
    ASSERT_NE(gmin, nullptr);
    // Balance is the fifth value, after the graphics mode and the three colours.
    EXPECT_EQ(gmin->getBalance(), 4u);
    const auto tmcd = std::dynamic_pointer_cast<TimecodeAtom>(parts[1]);
    ASSERT_NE(tmcd, nullptr);
    const auto tcmi = std::dynamic_pointer_cast<TimecodeMediaInformationHeaderAtom>(tmcd->getChildren().at(0));
    ASSERT_NE(tcmi, nullptr);
    EXPECT_EQ(tcmi->getTextFace(), 1u);
    EXPECT_EQ(tcmi->getTextSize(), 12u);
    EXPECT_EQ(tcmi->getFontName(), "Arial");
    // A type with no factory of its own under 'gmhd' is kept as an unknown atom and does not fail
    // the read.
    EXPECT_NE(std::dynamic_pointer_cast<QTUnknownAtom>(parts[2]), nullptr);

    // 'gmin' and 'tcmi' are tested through the factories of their direct parents, 'gmhd' and
    // 'tmcd'.
    BaseMediaInformationHeaderAtomFactory gmhdFactory;
    TimecodeAtomFactory tmcdFactory;
    expectOutcomes(minf, {
        {"vmhd of 11 bytes", atom("vmhd", zeros(11)), "valid vmhd atom size"},
        {"smhd of 7 bytes", atom("smhd", zeros(7)), "valid smhd atom size"},
    });
    expectOutcomes(gmhdFactory, {{"gmin of 15 bytes", atom("gmin", zeros(15)), "valid gmin atom size"}});
    expectOutcomes(tmcdFactory, {
        {"tcmi with an empty font name", atom("tcmi", zeros(25)), ""},
        {"tcmi of 24 bytes", atom("tcmi", zeros(24)), "valid tcmi atom size"},
        {"font name past the payload", atom("tcmi", zeros(24) + u8(5) + "abc"), "valid tcmi atom size"},
    });
}

TEST(MediaAtoms, DataReferenceEntriesOfAnyType)
{
    DataInformationAtomFactory dinf;
    // Eight bytes of payload, version and flags plus a count of 0, are the minimum. The 7-byte row
    // below is one short.
    const auto empty = readOne<DataReferenceAtom>(dinf, fullAtom("dref", u32(0)));
    EXPECT_TRUE(empty->getDataReferences().empty());

    const auto two = readOne<DataReferenceAtom>(dinf, fullAtom("dref", u32(2) + fullAtom("alis", "", 0, 1) +
                                                                         fullAtom("url ", "file", 0, 0)));
    const auto entries = two->getDataReferences();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->getType(), 0x616c6973u);
    EXPECT_EQ(entries[0]->getFlags(), 1);
    // The data of an entry starts after its version and flags, so an entry with nothing more has
    // empty data.
    EXPECT_TRUE(entries[0]->getData().empty());
    EXPECT_EQ(entries[1]->getData(), (std::vector<std::uint8_t>{'f', 'i', 'l', 'e'}));

    // In the second row the count says 2 but one entry is inside. The 'free' atom gives the reader
    // something to take as the second, so the failure is the overrun of 'dref' and not the end of
    // the file. The two huge claims do run into the end of the file.
    expectOutcomes(dinf, {
        {"dref of 7 bytes", atom("dref", zeros(7)), "valid dref atom size"},
        {"more entries than present", fullAtom("dref", u32(2) + fullAtom("alis", "")) + atom("free", zeros(8)),
         "correct atom size"},
        {"count 2^32-1 in a small file", fullAtom("dref", u32(0xFFFFFFFF)), "successful get()"},
        {"element claiming 2^40 bytes", fullAtom("dref", u32(1) + u32(1) + "alis" + u64(std::uint64_t(1) << 40) + zeros(8)),
         "successful get()"},
    });
}
