// The generic atom reader and the framework atoms: sizes, containers, opaque and unknown atoms,
// warnings, and what a malformed header does.
#include <gtest/gtest.h>

#include <movapi/AtomReading.h>
#include <movapi/MovieAtoms.h>
#include <movapi/QTRootAtomFactory.h>
#include <mxf/constants/MOVErrorCodes.h>

#include "AtomBytes.h"

using namespace movapi;
using namespace movapi_testing;

namespace {

// The body of a movie header in the 32-bit layout, without version and flags: 96 bytes, to which
// `extra` adds zeros that no field claims. Position checks below count on the 96.
std::string mvhdPayload(std::size_t extra = 0)
{
    // Creation and modification time, time scale 600, duration 1200 (two seconds), rate 1.0 as
    // 16.16, volume 1.0 as 8.8, reserved bytes, matrix, predefined bytes and the next track ID: 20
    // + 2 + 10 + 36 + 24 + 4 = 96.
    return u32(1) + u32(2) + u32(600) + u32(1200) + u32(0x10000) + u16(0x100) + zeros(10) + zeros(36) + zeros(24) +
           u32(3) + zeros(extra);
}

} // namespace

TEST(AtomReader, TopLevelAtomsAreMadeByTheirFactoriesAndOthersAreUnknown)
{
    QTRootAtomFactory root;
    // "skip" stands between known types to show that an unknown atom neither fails nor disturbs
    // the reading of what follows it.
    const auto atoms = readAll(root, atom("ftyp", "qt  " + u32(0x200) + "qt  ") + atom("free", zeros(3)) +
                                         atom("wide", "") + atom("skip", "abc") + atom("mdat", zeros(20)) +
                                         atom("moov", ""));
    ASSERT_EQ(atoms.size(), 6u);
    EXPECT_NE(std::dynamic_pointer_cast<FileTypeCompatibilityAtom>(atoms[0]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<FreeSpaceAtom>(atoms[1]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<ReservedSpaceAtom>(atoms[2]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<QTUnknownAtom>(atoms[3]), nullptr);
    EXPECT_EQ(atoms[3]->getType(), 0x736b6970u); // "skip", first character in the top byte
    EXPECT_NE(std::dynamic_pointer_cast<MovieDataAtom>(atoms[4]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<MovieAtom>(atoms[5]), nullptr);
    // The offset is that of the payload, not of the header: 'ftyp' takes 20 bytes, 'free' 11,
    // 'wide' 8 and 'skip' 11, then come the 8 header bytes of 'mdat', giving 58.
    EXPECT_EQ(atoms[4]->getOffset(), 20 + 11 + 8 + 11 + 8);
    EXPECT_EQ(atoms[4]->getPayloadSize(), 20u);
}

TEST(AtomReader, SixtyFourBitSizeAndSizeZero)
{
    QTRootAtomFactory root;
    // A 64-bit size: the payload starts at byte 16.
    const auto wide = readAll(root, u32(1) + "mdat" + u64(16 + 5) + "abcde" + atom("free", ""));
    ASSERT_EQ(wide.size(), 2u);
    // A size field of 1 announces the 64-bit size after the type. The atom size counts the 16
    // header bytes, the payload size does not: 21 - 16 = 5.
    EXPECT_TRUE(wide[0]->hasExtendedSize());
    EXPECT_EQ(wide[0]->getOffset(), 16);
    EXPECT_EQ(wide[0]->getAtomSize(), 21u);
    EXPECT_EQ(wide[0]->getPayloadSize(), 5u);

    // Size 0 runs to the end of the file, for an opaque atom and for a container alike.
    const auto toEnd = readAll(root, atom("free", "") + atomSized(0, "mdat", zeros(100)));
    ASSERT_EQ(toEnd.size(), 2u);
    // Both sizes stay 0 although 100 bytes follow. Code that needs the real length of such an atom
    // must take it from the end of the file.
    EXPECT_EQ(toEnd[1]->getAtomSize(), 0u);
    EXPECT_EQ(toEnd[1]->getPayloadSize(), 0u);

    // With no size to count against, the container reads children until the file ends. The unknown
    // "zzzz" is kept as a child too, hence three.
    const auto container = readAll(root, atomSized(0, "moov", atom("trak", "") + atom("zzzz", "x") + atom("trak", "")));
    ASSERT_EQ(container.size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<QTContainerAtom>(container[0])->getChildren().size(), 3u);

    // A child of size 0 ends its container with the file.
    const auto lastChild = readAll(root, atom("moov", atom("trak", "") + atomSized(0, "udta", zeros(9))));
    ASSERT_EQ(lastChild.size(), 1u);
    // The 'udta' has no size of its own, but the end of the file is also where the 'moov' ends, so
    // the container's size check still holds.
    EXPECT_EQ(std::dynamic_pointer_cast<QTContainerAtom>(lastChild[0])->getChildren().size(), 2u);
}

TEST(AtomReader, MalformedSizesFailWithTheirTexts)
{
    QTRootAtomFactory root;
    // Eight bytes, an empty container: the unit in which the sizes below are counted.
    const std::string trak = atom("trak", "");
    // A container's children must end exactly at its end. In "last child past the end" the 'moov'
    // has 12 payload bytes, but 'trak' and 'free' need 8 + 16. An opaque atom is skipped by its
    // payload size instead, so a wrong size shows up as a bad seek: size 4 wraps to a payload of
    // 0xFFFFFFFC bytes, far past the 40 that follow.
    expectOutcomes(root, {
        {"children use the payload exactly", atom("moov", trak + trak), ""},
        {"one byte left over", atom("moov", trak + zeros(1)), "valid atom container size"},
        {"gap of 1 byte", atomSized(8 + 16 + 1, "moov", trak + trak + zeros(1)), "valid atom container size"},
        {"gap of 7 bytes", atomSized(8 + 8 + 7, "moov", trak + zeros(7)), "valid atom container size"},
        {"last child past the end", atomSized(8 + 12, "moov", trak + atom("free", zeros(8))),
         "valid atom container size"},
        {"size field 4 on an opaque atom", atomSized(4, "free", zeros(40)), "valid seek offset"},
        {"file cut inside mdat", atomSized(1000, "mdat", zeros(100)), "valid seek offset"},
        {"header cut short", u32(100) + "md", "successful get()"},
        {"64-bit size cut short", u32(1) + "mdat" + u32(0), "successful get()"},
        // A 64-bit size below 16 wraps the payload size: the skip would move backwards.
        {"64-bit size 0", u32(1) + "free" + u64(0) + zeros(8), "valid seek offset"},
        {"64-bit size 8", atom("free", "") + u32(1) + "free" + u64(8), "valid seek offset"},
        {"64-bit size past the file", u32(1) + "mdat" + u64(std::uint64_t(1) << 40) + zeros(4), "valid seek offset"},
        {"64-bit size beyond int64", u32(1) + "mdat" + u64(~std::uint64_t(0)) + zeros(4), "valid seek offset"},
        {"full atom without version and flags", atom("moov", atom("mvhd", zeros(3))), "valid full atom size"},
    });
}

TEST(AtomReader, PayloadReaderStoppingShortLeavesExtraDataAndOneRunningPastFails)
{
    MovieAtomFactory moov;
    // A version-1 movie header is read in the 32-bit layout; 12 bytes are left over and skipped.
    const auto stream = streamOf(fullAtom("mvhd", mvhdPayload(12), 1) + atom("free", ""));
    const auto mvhd = std::dynamic_pointer_cast<MovieHeaderAtom>(moov.readAtom(stream));
    ASSERT_NE(mvhd, nullptr);
    // The version is kept as read although it does not select another layout.
    EXPECT_EQ(mvhd->getVersion(), 1);
    EXPECT_EQ(mvhd->getTimeScale(), 600u);
    // The reader moves on to the end given by the atom's size, 120, and not to where the fields
    // stopped at 108. Otherwise the 'free' atom would be read from the wrong place.
    EXPECT_EQ(stream->tellg(), 8 + 4 + 96 + 12);

    // Entries of a data reference list that run past the list's end.
    const std::string element = fullAtom("alis", "", 0, 1);
    // The size of 'dref' covers only its count, 16 bytes in all, while the one entry it announces
    // lies behind it. Reading that entry takes the list 12 bytes past its own end.
    const std::string dref = fullAtom("dref", u32(1)) + element;
    // Directly below the movie the same bytes pass; only in its place below 'minf' is the list
    // read entry by entry and the overrun found.
    EXPECT_EQ(failureOf([&] { readAll(moov, atom("dinf", dref)); }), "");
    EXPECT_EQ(failureOf([&] {
                  readAll(moov, atom("trak", atom("mdia", atom("minf", atom("dinf", dref)))));
              }),
              "assertion failure: correct atom size");
}

TEST(AtomReader, WarningsGoToTheHandlerBracketedByOneStream)
{
    QTRootAtomFactory root;
    const auto handler = std::make_shared<RecordingHandler>();
    // Set on the root alone, the handler also receives the findings of atoms further down, such as
    // the movie header below.
    root.setErrorHandler(handler);

    readAll(root, atom("ftyp", "qt  " + u32(0)) + atom("junk", "abcd"));
    ASSERT_EQ(handler->warnings.size(), 1u);
    EXPECT_EQ(handler->warnings[0].code, E_MOV_UNKNOWN_ATOM);
    EXPECT_EQ(handler->warnings[0].text, "unknown atom junk");
    EXPECT_EQ(handler->warnings[0].position, 16 + 8); // the unknown atom's payload
    // One start and one end for each of the two top-level atoms, whether or not it gave a warning.
    EXPECT_EQ(handler->starts, 2);
    EXPECT_EQ(handler->ends, 2);

    // Extra data inside 'moov': the movie header leaves 12 bytes.
    handler->warnings.clear();
    readAll(root, atom("moov", fullAtom("mvhd", mvhdPayload(12), 1)));
    ASSERT_EQ(handler->warnings.size(), 1u);
    EXPECT_EQ(handler->warnings[0].code, E_MOV_ATOM_SIZE);
    EXPECT_EQ(handler->warnings[0].text, "extra data at end of mvhd atom");
    // The locator points at the first unclaimed byte: two atom headers, version and flags, then
    // the 96 bytes of fields make 116.
    EXPECT_EQ(handler->warnings[0].position, 8 + 8 + 4 + 96);

    // The stream is closed also when the read fails.
    handler->starts = handler->ends = 0;
    // The size promises 92 payload bytes and there are none, so the read throws. A handler that
    // saw the start must still see the end.
    EXPECT_NE(failureOf([&] { readAll(root, atomSized(100, "free", "")); }), "");
    EXPECT_EQ(handler->starts, 1);
    EXPECT_EQ(handler->ends, 1);
}

TEST(AtomReader, BaseAndRootFactoriesMakeNoAtom)
{
    QTRootAtomFactory root;
    std::uint32_t moov = 0x6d6f6f76;
    // The root refuses even a type that one of its children takes: a factory's own match and that
    // of its children are separate questions.
    EXPECT_FALSE(root.matchesType(moov));
    EXPECT_EQ(failureOf([&] { root.createAtom(); }), "assertion failure: can't create QTAtom");
    // Without children nothing recognises a type.
    QTAtomFactory empty;
    // The root has a fallback for unknown types; the plain base factory has no children at all, so
    // even "moov" is an error.
    EXPECT_EQ(failureOf([&] { readAll(empty, atom("moov", "")); }), "assertion failure: parsed atom: moov");
}

TEST(AtomReader, PayloadSizeOfSmallSizeFieldsWrapsIn32Bits)
{
    QTAtom header;
    header.setSize(5);
    header.setExtendedSize(5);
    // The 8 header bytes are taken off without a check: 5 - 8 is -3, which is 0xFFFFFFFD in 32
    // bits. The later skip by this size is what fails.
    EXPECT_EQ(header.getPayloadSize(), 0xFFFFFFFDu);
    // Size 0 is a case of its own and does not wrap to 0 - 8. The extended size of 5 is still set
    // but has no effect.
    header.setSize(0);
    EXPECT_EQ(header.getAtomSize(), 0u);
    EXPECT_EQ(header.getPayloadSize(), 0u);
}

TEST(AtomReader, KeptBytesAreBoundedPerTree)
{
    // Outside a read nothing is charged.
    EXPECT_NO_THROW(chargeKeptBytes(kMaxKeptBytesPerTree + 1));
    {
        const KeptBytesScope tree;
        const KeptBytesScope nested; // joins the open scope
        chargeKeptBytes(kMaxKeptBytesPerTree - 10);
        // The limit itself is allowed: this charge fills the remaining 10 bytes exactly, and only
        // the next byte is refused.
        EXPECT_NO_THROW(chargeKeptBytes(10));
        EXPECT_EQ(failureOf([] { chargeKeptBytes(1); }), "assertion failure: bounded atom tree size");
    }
    // The count ends with the outermost scope, so the next tree has the whole allowance again.
    const KeptBytesScope next;
    EXPECT_NO_THROW(chargeKeptBytes(kMaxKeptBytesPerTree));
}
