// File-type, movie, track, aperture and edit-list atoms: fields as read and their size rules.
#include <gtest/gtest.h>

#include <movapi/MediaAtoms.h>
#include <movapi/MetadataAtoms.h>
#include <movapi/MovieAtoms.h>
#include <movapi/QTRootAtomFactory.h>

#include "AtomBytes.h"

using namespace movapi;
using namespace movapi_testing;

namespace {

// Builds the 36-byte identity matrix of a QuickTime header: nine 32-bit words, with 1.0 as 0x10000
// in the first two diagonal places and as 0x40000000 in the last, which has 30 fraction bits.
std::string matrix()
{
    std::string m;
    for (std::uint32_t v : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u})
        m += u32(v);
    return m;
}

// 96 bytes of movie header fields.
std::string mvhdFields()
{
    // The words add up as 20 + 2 + 10 + 36 + 28 = 96 bytes. The four version and flags bytes are
    // not included, so callers add them with fullAtom or zeros(4). The two times have their top
    // bit set, which would show a signed read, and the last seven words are numbered so that a
    // shifted field shows up as a wrong number.
    return u32(0xD0000001) + u32(0xD0000002) + u32(30000) + u32(60060) + u32(0x10000) + u16(0x100) +
           "0123456789" + matrix() + u32(1) + u32(2) + u32(3) + u32(4) + u32(5) + u32(6) + u32(7);
}

// 80 bytes of track header fields.
std::string tkhdFields()
{
    // 20 + 8 + 8 + 36 + 8 = 80 bytes, again without version and flags. Width and height are 16.16
    // fixed point, hence the shift by 16. The 64-bit reserved value has eight different bytes, so
    // a wrong byte order or offset cannot go unnoticed.
    return u32(11) + u32(12) + u32(1) + u32(0) + u32(1001) + u64(0x0102030405060708) + u16(1) + u16(2) +
           u16(0x100) + u16(0) + matrix() + u32(1920u << 16) + u32(1080u << 16);
}

} // namespace

TEST(MovieAtoms, FileTypeBrandsFillThePayload)
{
    // The brand list has no count of its own: it is whatever follows the 8 bytes of major brand
    // and minor version, in steps of 4. A payload of 8 therefore gives an empty list and one of 16
    // gives two brands.
    QTRootAtomFactory root;
    const auto noBrands = readOne<FileTypeCompatibilityAtom>(root, atom("ftyp", "qt  " + u32(0x20050300)));
    EXPECT_EQ(noBrands->getMajorBrand(), 0x71742020u);
    EXPECT_EQ(noBrands->getMinorVersion(), 0x20050300u);
    EXPECT_TRUE(noBrands->getCompatibleBrands().empty());
    const auto twoBrands = readOne<FileTypeCompatibilityAtom>(root, atom("ftyp", "isom" + u32(0) + "isom" + "mp41"));
    EXPECT_EQ(twoBrands->getCompatibleBrands(), (std::vector<std::uint32_t>{0x69736f6d, 0x6d703431}));

    // An empty third field means the atom must be read without failure; otherwise it names the
    // expected failure. In the last row the declared payload is a whole number of brands, so the
    // size rule passes and the read fails only when the bytes run out. The 'free' atom after the
    // 4-byte payload supplies enough bytes for a read, so only the size rule can refuse that row.
    expectOutcomes(root, {
        {"one brand", atom("ftyp", "qt  " + u32(0) + "qt  "), ""},
        {"two stray bytes", atom("ftyp", "qt  " + u32(0) + "qt"), "valid ftyp atom size"},
        {"payload of 4", atom("ftyp", "qt  ") + atom("free", ""), "valid ftyp atom size"},
        {"size 0", atomSized(0, "ftyp", "qt  " + u32(0)), "valid ftyp atom size"},
        {"brands beyond the file", atomSized(0x7FFFFFF0, "ftyp", "qt  " + u32(0) + "qt  "), "successful get()"},
    });
}

TEST(MovieAtoms, MovieHeaderReadsTheThirtyTwoBitLayout)
{
    MovieAtomFactory moov;
    const auto mvhd = readOne<MovieHeaderAtom>(moov, fullAtom("mvhd", mvhdFields()));
    EXPECT_EQ(mvhd->getCreationTime(), 0xD0000001u);
    EXPECT_EQ(mvhd->getModificationTime(), 0xD0000002u);
    EXPECT_EQ(mvhd->getTimeScale(), 30000u);
    EXPECT_EQ(mvhd->getDuration(), 60060u);
    EXPECT_EQ(mvhd->getPreferredRate(), 0x10000u);
    EXPECT_EQ(mvhd->getPreferredVolume(), 0x100u);
    // The ten reserved bytes are kept as read and are not required to be zero.
    EXPECT_EQ(mvhd->getReserved(), (std::vector<std::uint8_t>{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}));
    ASSERT_EQ(mvhd->getMatrix().size(), 9u);
    EXPECT_EQ(mvhd->getMatrix()[8], 0x40000000u);
    // The seven trailing words hold 1 to 7 in order, so checking the first and the last two pins
    // the position of the whole run.
    EXPECT_EQ(mvhd->getPreviewTime(), 1u);
    EXPECT_EQ(mvhd->getCurrentTime(), 6u);
    EXPECT_EQ(mvhd->getNextTrackID(), 7u);

    // The smallest accepted payload is 4 + 96 = 100 bytes. The first row has 4 + 92 = 96, while
    // 112 bytes with version 1 pass because extra bytes are allowed. The cut atom still declares
    // its full size, so it passes the size rule and fails while its fields are read.
    expectOutcomes(moov, {
        {"96-byte payload", atom("mvhd", zeros(4) + mvhdFields().substr(0, 92)), "valid mvhd atom size"},
        {"version 1 leaves 12 bytes", fullAtom("mvhd", mvhdFields() + zeros(12), 1), ""},
        {"cut short", fullAtom("mvhd", mvhdFields()).substr(0, 60), "successful get()"},
    });
}

TEST(MovieAtoms, TrackHoldsItsKnownChildrenAndUnknownOnesInFileOrder)
{
    MovieAtomFactory moov;
    TrackAtomFactory trak;
    // The empty 'edts' and 'mdia' are valid containers here, and 'abcd' stands between known types
    // to show that an unknown child keeps its place instead of being dropped or moved to the end.
    const auto track = readOne<TrackAtom>(
        moov, atom("trak", fullAtom("tkhd", tkhdFields()) + atom("edts", "") + atom("abcd", "xyz") + atom("mdia", "")));
    const auto children = track->getChildren();
    ASSERT_EQ(children.size(), 4u);
    const auto tkhd = std::dynamic_pointer_cast<TrackHeaderAtom>(children[0]);
    // This must stop the test on failure, because the field checks further down dereference the
    // pointer.
    ASSERT_NE(tkhd, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<EditAtom>(children[1]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<QTUnknownAtom>(children[2]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<MediaAtom>(children[3]), nullptr);

    EXPECT_EQ(tkhd->getCreationTime(), 11u);
    EXPECT_EQ(tkhd->getTrackID(), 1u);
    EXPECT_EQ(tkhd->getDuration(), 1001u);
    EXPECT_EQ(tkhd->getReserved2(), 0x0102030405060708u);
    EXPECT_EQ(tkhd->getLayer(), 1u);
    EXPECT_EQ(tkhd->getAlternateGroup(), 2u);
    EXPECT_EQ(tkhd->getVolume(), 0x100u);
    EXPECT_EQ(tkhd->getTrackWidth(), 1920u << 16);
    EXPECT_EQ(tkhd->getTrackHeight(), 1080u << 16);

    // 4 + 79 = 83 bytes, one short of the 84 that version, flags and the track header fields need.
    expectOutcomes(trak, {
        {"83-byte track header", atom("tkhd", zeros(4) + tkhdFields().substr(0, 79)), "valid tkhd atom size"},
    });
}

TEST(MovieAtoms, ApertureDimensions)
{
    TrackAtomFactory trak;
    TrackApertureModeDimensionsAtomFactory tapt;
    // A 'tapt' with just one of its three dimension atoms is accepted. It is read through the
    // track factory, while the dimension atoms below are read directly through the 'tapt' factory.
    const auto onlyEnof =
        readOne<TrackApertureModeDimensionsAtom>(trak, atom("tapt", fullAtom("enof", u32(1920u << 16) + u32(1080u << 16))));
    ASSERT_EQ(onlyEnof->getChildren().size(), 1u);
    const auto enof = std::dynamic_pointer_cast<TrackEncodedPixelsDimensionsAtom>(onlyEnof->getChildren()[0]);
    ASSERT_NE(enof, nullptr);
    EXPECT_EQ(enof->getWidth(), 1920u << 16);
    EXPECT_EQ(enof->getHeight(), 1080u << 16);

    // 0x05A00000 is 1440.0 and 0x04380000 is 1080.0 in 16.16 fixed point; the getters return the
    // raw words without converting them.
    const auto clef = readOne<TrackCleanApertureDimensionsAtom>(tapt, fullAtom("clef", u32(0x05A00000) + u32(0x04380000)));
    EXPECT_EQ(clef->getWidth(), 0x05A00000u);
    EXPECT_EQ(clef->getHeight(), 0x04380000u);
    EXPECT_NE(readOne<TrackProductionApertureDimensionsAtom>(tapt, fullAtom("prof", zeros(8))), nullptr);

    // Version and flags plus two words take 12 bytes, so 11 is the largest size that must be
    // refused. The failure text names the atom's own type.
    expectOutcomes(tapt, {
        {"clef of 11 bytes", atom("clef", zeros(11)), "valid clef atom size"},
        {"prof of 11 bytes", atom("prof", zeros(11)), "valid prof atom size"},
        {"enof of 11 bytes", atom("enof", zeros(11)), "valid enof atom size"},
    });
}

TEST(MovieAtoms, EditListEntriesMustFillThePayloadExactly)
{
    EditAtomFactory edts;
    // The payload must be exactly 8 + 12 x count bytes: version and flags, the count, then three
    // words per entry. Here that is 8 + 24 = 32. Media time is signed, so 0xFFFFFFFF reads as -1,
    // and the rates are 1.0 and 0.5 in 16.16.
    const auto elst = readOne<EditListAtom>(edts, fullAtom("elst", u32(2) + u32(1000) + u32(0xFFFFFFFF) + u32(0x10000) +
                                                                        u32(500) + u32(24) + u32(0x8000)));
    const auto entries = elst->getEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].trackDuration, 1000u);
    EXPECT_EQ(entries[0].mediaTime, -1); // an empty edit
    EXPECT_EQ(entries[0].mediaRate, 0x10000);
    EXPECT_EQ(entries[1].mediaTime, 24);
    EXPECT_EQ(entries[1].mediaRate, 0x8000);

    // Count 1 needs 20 bytes, and 24 is refused as firmly as too few. The last row uses the 64-bit
    // size form, where a size word of 1 is followed by the real size after the type. Its size
    // agrees with its count, so the size rule passes and the read fails at the first entry.
    expectOutcomes(edts, {
        {"count 0 in 8 bytes", fullAtom("elst", u32(0)), ""},
        {"count 1 in 20 bytes", fullAtom("elst", u32(1) + zeros(12)), ""},
        {"count 1 in 24 bytes", fullAtom("elst", u32(1) + zeros(16)), "valid elst atom size"},
        {"payload of 7", fullAtom("elst", zeros(3)), "valid elst atom size"},
        // 12 x 2^30 wraps to 0 in 32 bits; the comparison is made on the full values.
        {"count that wraps in 32 bits", fullAtom("elst", u32(1u << 30)), "valid elst atom size"},
        {"count 2^32-1", fullAtom("elst", u32(0xFFFFFFFF)), "valid elst atom size"},
        {"entries beyond the file", u32(1) + "elst" + u64(16 + 8 + 12ull * 0xFFFFFFFF) + zeros(4) + u32(0xFFFFFFFF),
         "successful get()"},
    });
}

TEST(MovieAtoms, MetadataIsReadOnlyDirectlyUnderTheMovie)
{
    QTRootAtomFactory root;
    // The same bytes are used under the movie and inside 'udta', so the different outcome can come
    // only from the place where they stand. The handler holds version and flags, a zero word, the
    // type and 12 zero bytes.
    const std::string meta = atom("meta", atom("hdlr", zeros(4) + zeros(4) + "mdta" + zeros(12)));
    const auto movie = readOne<MovieAtom>(root, atom("moov", fullAtom("mvhd", mvhdFields()) + meta + atom("udta", meta)));
    const auto children = movie->getChildren();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_NE(std::dynamic_pointer_cast<MetadataAtom>(children[1]), nullptr);
    // A 'meta' inside user data (where ffmpeg writes its tags) is passed over.
    EXPECT_NE(std::dynamic_pointer_cast<QTUnknownAtom>(children[2]), nullptr);
}
