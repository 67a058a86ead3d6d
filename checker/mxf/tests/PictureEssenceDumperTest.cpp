// Tests of the picture essence dump.
#include "mxf/PictureEssenceDumper.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include <klvmxf_testing/Ffmpeg.h>
#include <util/assertion.h>

#include <klvmxf/labels/MXFAES3Keys.h>
#include <klvmxf/labels/MXFDVKeys.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf/labels/TamoKeys.h>
#include "../../essence/tests/VirtualSlots.h"

namespace {

// Stands in for the rest of the handler chain: it counts what is forwarded and answers
// wantsEssence with a value the test can set.
class Next : public MXFGCEssenceHandler {
public:
    bool wantsEssence(KLVKey const&, unsigned long long, unsigned char*&) override
    {
        ++asked;
        return answer;
    }
    // Pictures are counted apart from other calls, so a test can see that an element was forwarded
    // as the right kind.
    void pictureElement(KLVKey const&, unsigned char const*, unsigned long long) override { ++pictures; }
    void soundElement(KLVKey const&, unsigned char const*, unsigned long long) override { ++others; }
    void dataElement(KLVKey const&, unsigned char const*, unsigned long long) override { ++others; }
    void compoundElement(KLVKey const&, unsigned char const*, unsigned long long) override { ++others; }
    void changeBERLengthForm(unsigned char) override { ++others; }
    bool answer = false;
    int asked = 0;
    int pictures = 0;
    int others = 0;
};

using klvmxf_testing::readFile;

// Takes the key by value, so the shared key constants stay unchanged. Octets count from 0; the
// tests change octet 12, the item type.
KLVKey withOctet(KLVKey key, std::size_t octet, unsigned char value)
{
    key[octet] = value;
    return key;
}

} // namespace

TEST(PictureEssenceDumper, AsksForPictureElementsAfterTheNextHandler)
{
    klvmxf_testing::TemporaryFolder folder;
    Next next;
    PictureEssenceDumper dumper(next, (folder.path() / "d").string());
    struct Row {
        char const* name;
        KLVKey key;
        bool wanted;
    };
    // Types 0x05, 0x15 and 0x25 share their low four bits, yet 0x25 is refused, so the whole octet
    // has to be compared.
    Row const rows[] = {
        {"CP picture 0x15", MPEG_FRAME_WRAP_ELEMENT, true},
        {"GC picture 0x05", withOctet(MPEG_FRAME_WRAP_ELEMENT, 12, 0x05), true},
        {"RAW", TAMO_RAW_PICTURE_ELEMENT, true},
        {"Vorn", TAMO_VORN_PICTURE_ELEMENT, true},
        {"sound 0x16", AES3_FRAME_WRAP_ELEMENT.pattern(), false},
        {"compound 0x18", DV_COMPOUND_FRAME_WRAP_ELEMENT, false},
        {"picture item type 0x25", withOctet(MPEG_FRAME_WRAP_ELEMENT, 12, 0x25), false},
    };
    unsigned char* buffer = nullptr;
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // The next handler answers no here, so a true result can come only from the dumper itself.
        EXPECT_EQ(dumper.wantsEssence(row.key, 4, buffer), row.wanted);
    }
    // One question per row: the next handler is asked even about pictures the dumper wants anyway.
    EXPECT_EQ(next.asked, 7);
    next.answer = true;
    // The dumper has no use for a compound element, but the next handler's yes must still come
    // through.
    EXPECT_TRUE(dumper.wantsEssence(DV_COMPOUND_FRAME_WRAP_ELEMENT, 4, buffer));
}

TEST(PictureEssenceDumper, WritesPicturePayloadsOnlyAndTruncatesAnEarlierDump)
{
    klvmxf_testing::TemporaryFolder folder;
    auto const path = folder.path() / "dump";
    std::string const a = "abc";
    std::string const b = "de";
    // The pointer refers to the string's own storage, so the string must outlive the call.
    auto bytes = [](std::string const& s) { return reinterpret_cast<unsigned char const*>(s.data()); };
    Next next;
    {
        // Lives in an inner scope so that the file is closed, with its buffered bytes written,
        // before it is read back.
        PictureEssenceDumper dumper(next, path.string());
        dumper.pictureElement(MPEG_FRAME_WRAP_ELEMENT, bytes(a), a.size());
        // An empty element adds nothing to the file but is forwarded, which is why three pictures
        // are counted below.
        dumper.pictureElement(MPEG_FRAME_WRAP_ELEMENT, bytes(a), 0);
        dumper.soundElement(AES3_FRAME_WRAP_ELEMENT.pattern(), bytes(b), b.size());
        dumper.compoundElement(DV_COMPOUND_FRAME_WRAP_ELEMENT, bytes(b), b.size());
        dumper.pictureElement(TAMO_RAW_PICTURE_ELEMENT, bytes(b), b.size());
    }
    EXPECT_EQ(readFile(path), "abcde");
    EXPECT_EQ(next.pictures, 3);
    EXPECT_EQ(next.others, 2);
    { PictureEssenceDumper second(next, path.string()); }
    // Constructing a dumper on an existing path is enough to empty the file.
    EXPECT_EQ(readFile(path), "");
    // The folder "no" does not exist, so the file cannot be opened and the constructor throws.
    EXPECT_THROW(PictureEssenceDumper(next, (folder.path() / "no" / "dir").string()), util::assertion_failure);
}

// An element too long to deliver whole: its picture pieces are written, then it arrives without
// data; pieces of other kinds are not written. Pieces go on to a next handler that takes them.
TEST(PictureEssenceDumper, WritesPicturePiecesAndPassesThemOn)
{
    using Want = NALOEssencePieceHandler::Want;
    using Kind = NALOEssencePieceHandler::Kind;
    // Adds the piece interface to the counting handler and logs each piece as offset+size, such as
    // "3+5 ".
    class PieceNext : public Next, public NALOEssencePieceHandler {
    public:
        Want wantsEssencePieces(KLVKey const&, unsigned long long, unsigned char*&) override { return want; }
        void essencePiece(Kind, KLVKey const&, unsigned long long offset, unsigned char const*,
                          unsigned long long size) override
        {
            received += std::to_string(offset) + "+" + std::to_string(size) + " ";
        }
        Want want = Want::NONE;
        std::string received;
    };
    klvmxf_testing::TemporaryFolder folder;
    auto const path = folder.path() / "dump";
    std::string const value = "abcdefgh";
    auto const bytes = reinterpret_cast<unsigned char const*>(value.data());
    PieceNext next;
    {
        PictureEssenceDumper dumper(next, path.string());
        unsigned char* buffer = nullptr;
        // The next handler wants nothing yet, so PIECES is the dumper's own wish for a picture;
        // for sound it has none.
        EXPECT_EQ(dumper.wantsEssencePieces(MPEG_FRAME_WRAP_ELEMENT, 8, buffer), Want::PIECES);
        EXPECT_EQ(dumper.wantsEssencePieces(AES3_FRAME_WRAP_ELEMENT.pattern(), 8, buffer), Want::NONE);
        next.want = Want::WHOLE;
        // A next handler that wants the element whole overrides the dumper's wish for pieces.
        EXPECT_EQ(dumper.wantsEssencePieces(MPEG_FRAME_WRAP_ELEMENT, 8, buffer), Want::WHOLE);
        dumper.essencePiece(Kind::PICTURE, MPEG_FRAME_WRAP_ELEMENT, 0, bytes, 3);
        dumper.essencePiece(Kind::PICTURE, MPEG_FRAME_WRAP_ELEMENT, 3, bytes + 3, 5);
        // Null data with the full size 8 closes an element delivered in pieces. It must add
        // nothing to the file, yet still be forwarded and counted once.
        dumper.pictureElement(MPEG_FRAME_WRAP_ELEMENT, nullptr, 8);
        // Forwarded like the picture pieces but kept out of the file, which still equals the eight
        // picture bytes.
        dumper.essencePiece(Kind::SOUND, AES3_FRAME_WRAP_ELEMENT.pattern(), 0, bytes, 2);
    }
    EXPECT_EQ(readFile(path), value);
    EXPECT_EQ(next.received, "0+3 3+5 0+2 ");
    EXPECT_EQ(next.pictures, 1);
}

TEST(PictureEssenceDumper, VirtualOperationsInTheirSlots)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "member pointers read as the x86-64 Itanium layout";
#else
    using D = PictureEssenceDumper;
    // The first listed operation has to be in slot 2, and the others must follow in this order
    // without gaps.
    expectSlotsFrom(2, {
        virtualSlotOf(&D::wantsEssence), virtualSlotOf(&D::pictureElement), virtualSlotOf(&D::soundElement),
        virtualSlotOf(&D::dataElement), virtualSlotOf(&D::compoundElement), virtualSlotOf(&D::changeBERLengthForm),
    });
#endif
}
