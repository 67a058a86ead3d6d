// The maker's 'LICI' list, MTDF definitions, artwork units and MTSM sample descriptions, on files built box
// by box, including counts and sizes that the bytes do not back.
#include <gtest/gtest.h>

#include <functional>

#include "qb4_test_support.h"

using namespace qb4_testing;

namespace {

// Comes to 20 bytes: an 8-byte box header and three 4-byte words. The offsets worked out in the
// LICI and mutation tests below build on this size, so adding a brand here moves them.
Bytes makerFtyp() { return box("ftyp", "isom" + be32(0) + "isom"); }

// The body is a version 0 movie header of the standard length: 4 bytes of version and flags, 8 of
// times, a time scale of 1000, a duration of 0 and 80 bytes of zeros, 108 bytes with the box
// header.
Bytes makerMvhd() { return full("mvhd", 0, Bytes(8, '\0') + be32(1000) + be32(0) + Bytes(80, '\0')); }

// A file whose movie carries one user-metadata box with the given children, and optionally a track with its own.
Bytes movieWithUsmt(const Bytes& children, const Bytes& trakUsmt = {})
{
    // Stays empty unless trakUsmt has bytes, so by default the movie has no track at all and only
    // the movie-level box can be found.
    Bytes trak;
    // The track has the id 1 and holds just a header and its own user-metadata box, with no media.
    // It is placed before the movie-level box, so a search that ignored nesting would meet the
    // track's box first.
    if (!trakUsmt.empty())
        trak = box("trak", full("tkhd", 0, Bytes(8, '\0') + be32(1) + Bytes(68, '\0')) + makerUuid("USMT", trakUsmt));
    return makerFtyp() + box("moov", makerMvhd() + trak + makerUuid("USMT", children));
}

// A data unit: 16-bit size, type, the two 16-bit words, then the data.
Bytes dataUnit(uint32_t type, uint16_t word1, uint16_t word2, const Bytes& data)
{
    // The size counts itself and the other fixed fields, 2 + 4 + 2 + 2 = 10 bytes, so "hello"
    // gives 15 and an empty body gives 10. The cast drops higher bits, so data must stay within
    // 65525 bytes for the size to be true.
    return be16(uint16_t(10 + data.size())) + be32(type) + be16(word1) + be16(word2) + data;
}

// An artwork unit's data: first value, stated entry count, entries of (MTSM id, MDST index, unread word).
Bytes artworkData(uint32_t value, uint32_t stated, const std::vector<std::pair<uint32_t, uint32_t>>& entries)
{
    // The stated count is independent of the entries given, which lets a test claim more than it
    // supplies. Header and entries take 12 bytes apiece, so two entries make 36 bytes whatever the
    // count says.
    Bytes out = be32(value) + be32(0) + be32(stated);
    for (const auto& e : entries)
        out += be32(e.first) + be32(e.second) + be32(0xEEEEEEEE);
    return out;
}

Bytes mthd(uint32_t id, uint8_t version = 0)
{
    // A complete header has 20 bytes after version and flags. The constants 11 and 12 differ from
    // the ids used in the tests, so a read from the wrong word shows up as a wrong value.
    return full("MTHD", version, be32(11) + be32(12) + be32(id) + Bytes(8, '\0'));
}

Bytes mdst(uint32_t stated, const std::vector<uint32_t>& values, size_t extra = 0)
{
    // An entry takes 20 bytes, of which the first three words are v, v + 1 and v + 2, so a shifted
    // read gives a different number. The stated count does not follow the list, and extra adds
    // bytes after the last entry that need not make up a whole one.
    Bytes out;
    for (uint32_t v : values)
        out += be32(v) + be32(v + 1) + be32(v + 2) + be32(0) + be32(0);
    return full("MDST", 0, be32(stated) + out + Bytes(extra, '\0'));
}

// An MTDT handle of the movie-level box and an MTSM handle, released before the reader.
struct MakerHandles {
    // The results are stored instead of asserted because GoogleTest's ASSERT macros cannot be used
    // in a constructor. A test must check mtdtResult and mtsmResult, or the pointers, before it
    // relies on the handles.
    explicit MakerHandles(const Bytes& file, uint32_t preload = 1024) : reader(file)
    {
        mtdtResult = qb4_play_init_mtdt(reader.play(), 0, preload, &mtdt);
        mtsmResult = qb4_play_init_mtsm(reader.play(), &mtsm);
    }
    // Both release calls run even if an init failed and its pointer is still null, so the
    // functions must accept that. The body of a destructor runs before the members are destroyed,
    // so the reader is still open here.
    ~MakerHandles()
    {
        qb4_play_fin_mtsm(reader.play(), mtsm);
        qb4_play_fin_mtdt(reader.play(), mtdt);
    }
    Reader reader;
    // Starting from null lets callers tell a missing handle from a usable one, as the tests on
    // hostile and mutated files do before they query.
    qb4_mtdt_hndl* mtdt = nullptr;
    qb4_mtsm_hndl* mtsm = nullptr;
    qb4_retcode mtdtResult, mtsmResult;
};

} // namespace

// Entry numbers start at 1: 0 is an argument error, while a number past the last is reported as
// absent. The list sits at the top level of the file, and the file needs no movie box to open.
TEST(Qb4MakerBoxes, LiciEntriesAndTheirLocations)
{
    const Bytes head = makerFtyp();
    const Bytes lici = makerUuid("LICI", box("abcd", "xyz") + box("efgh", ""));
    Reader r(head + lici);
    ASSERT_EQ(r.openResult(), QB4_OK);
    EXPECT_TRUE(r.status() & QB4_STATUS_LICI);
    int32_t count = 0;
    ASSERT_EQ(qb4_play_get_uuid_lici_entry_num(r.play(), &count), QB4_OK);
    EXPECT_EQ(count, 2);
    qb4_play_lici_entry_info info{};
    ASSERT_EQ(qb4_play_get_uuid_lici_entry_info(r.play(), 1, &info), QB4_OK);
    // Offsets are counted from the start of the file: 20 bytes of ftyp, 8 of uuid header and 16 of
    // user type put the first entry at 44. Its payload is then at 52, and the second entry follows
    // at 44 + 11 = 55.
    const uint64_t first = head.size() + 8 + 16;
    EXPECT_EQ(info.type, QB4_FOURCC('a', 'b', 'c', 'd'));
    EXPECT_EQ(info.box.offset, first);
    EXPECT_EQ(info.box.size, 11u);
    EXPECT_EQ(info.payload.offset, first + 8);
    EXPECT_EQ(info.payload.size, 3u);
    ASSERT_EQ(qb4_play_get_uuid_lici_entry_info(r.play(), 2, &info), QB4_OK);
    EXPECT_EQ(info.box.offset, first + 11);
    EXPECT_EQ(info.payload.size, 0u);
    EXPECT_EQ(qb4_play_get_uuid_lici_entry_info(r.play(), 3, &info), QB4_ERR_ABSENT);
    EXPECT_EQ(qb4_play_get_uuid_lici_entry_info(r.play(), 0, &info), QB4_ERR_ARG);

    // With no LICI box the count query also fails, rather than answering OK with a count of zero.
    Reader none(head);
    EXPECT_EQ(qb4_play_get_uuid_lici_entry_num(none.play(), &count), QB4_ERR_ABSENT);
    EXPECT_EQ(qb4_play_get_uuid_lici_entry_info(none.play(), 1, &info), QB4_ERR_ABSENT);
}

TEST(Qb4MakerBoxes, DefinitionsSearchesAndBodies)
{
    const uint32_t name = QB4_FOURCC('n', 'a', 'm', 'e');
    // The top bit of the language word is not part of the language.
    const Bytes defs = dataUnit(name, 0x8000 | 0x55C4, 1, "hello") + dataUnit(name, 0x1234, 2, "") +
                       dataUnit(QB4_FOURCC('d', 'a', 't', 'e'), 0x55C4, 2, "2026");
    // The movie's box and the track's box hold different definitions, so the value 9 read further
    // down proves that the track's own box was chosen.
    const Bytes file = movieWithUsmt(box("MTDF", be16(3) + defs), box("MTDF", be16(1) + dataUnit(name, 0, 9, "t")));
    Reader r(file);
    ASSERT_EQ(r.openResult(), QB4_OK);

    qb4_mtdf_hndl* h = nullptr;
    ASSERT_EQ(qb4_play_init_mtdf(r.play(), 0, &h), QB4_OK);
    int32_t count = 0;
    ASSERT_EQ(qb4_play_get_mtdf_def_num(r.play(), h, &count), QB4_OK);
    EXPECT_EQ(count, 3);
    qb4_play_mtdf_def_info info{};
    ASSERT_EQ(qb4_play_get_mtdf_def_info(r.play(), h, 1, &info), QB4_OK);
    EXPECT_EQ(info.type, name);
    EXPECT_EQ(info.language, 0x55C4);
    EXPECT_EQ(info.value, 1);
    // The body size leaves out the 10 bytes of fixed fields: the unit states 15 and the body is 5.
    EXPECT_EQ(info.body_size, 5u);
    EXPECT_EQ(qb4_play_get_mtdf_def_info(r.play(), h, 4, &info), QB4_ERR_ABSENT);

    // The search begins at start, which is itself included, and -1 for language or value matches
    // anything. On success found is the number of the definition in the whole list, not its
    // distance from start.
    struct SearchCase {
        uint32_t start, type;
        int32_t language, value;
        qb4_retcode result;
        int32_t found;
    };
    // Language and value must match in the same definition. Searching for name with 0x55C4 and 2
    // fails, because definition 1 has that language but value 1, and definition 2 has that value
    // but language 0x1234. A start of 4, past the three definitions, is absent and not an argument
    // error.
    const SearchCase searches[] = {
        {1, name, -1, -1, QB4_OK, 1},
        {2, name, -1, -1, QB4_OK, 2},
        {1, name, -1, 2, QB4_OK, 2},
        {1, name, 0x1234, -1, QB4_OK, 2},
        {1, QB4_FOURCC('d', 'a', 't', 'e'), 0x55C4, 2, QB4_OK, 3},
        {3, name, -1, -1, QB4_ERR_ABSENT, 0},
        {1, name, 0x55C4, 2, QB4_ERR_ABSENT, 0},
        {4, name, -1, -1, QB4_ERR_ABSENT, 0},
    };
    for (const SearchCase& c : searches) {
        // The label joins start and value in unsigned arithmetic, where -1 wraps round: start 2
        // with any value prints 199, and start 1 with value 2 prints 102.
        SCOPED_TRACE(c.start * 100 + c.value);
        int32_t found = 0;
        EXPECT_EQ(qb4_play_search_mtdf_def_info(r.play(), h, c.start, c.type, c.language, c.value, &found, &info),
                  c.result);
        if (c.result == QB4_OK) {
            EXPECT_EQ(found, c.found);
        }
    }

    // Bodies: cleared over the whole buffer; a short buffer is left alone; an empty body is absent.
    char buffer[8];
    // The filler makes untouched bytes differ from cleared ones. After the refused call all eight
    // must still be x; after the good one the three bytes behind "hello" must be zero.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(qb4_play_get_mtdf_def_body(r.play(), h, 1, 4, buffer), QB4_ERR_ARG);
    EXPECT_EQ(Bytes(buffer, 8), "xxxxxxxx");
    ASSERT_EQ(qb4_play_get_mtdf_def_body(r.play(), h, 1, 8, buffer), QB4_OK);
    EXPECT_EQ(Bytes(buffer, 8), Bytes("hello\0\0\0", 8));
    EXPECT_EQ(qb4_play_get_mtdf_def_body(r.play(), h, 2, 8, buffer), QB4_ERR_ABSENT);
    // The handle is released here because h is used again for the track's box, which would lose
    // the first handle.
    EXPECT_EQ(qb4_play_fin_mtdf(r.play(), h), QB4_OK);

    // The track's own box; a track past the last and a box without MTDF give 512.
    ASSERT_EQ(qb4_play_init_mtdf(r.play(), 1, &h), QB4_OK);
    ASSERT_EQ(qb4_play_get_mtdf_def_info(r.play(), h, 1, &info), QB4_OK);
    EXPECT_EQ(info.value, 9);
    qb4_play_fin_mtdf(r.play(), h);
    EXPECT_EQ(qb4_play_init_mtdf(r.play(), 2, &h), QB4_ERR_ABSENT);
    Reader bare(movieWithUsmt(box("MTDT", be16(0))));
    EXPECT_EQ(qb4_play_init_mtdf(bare.play(), 0, &h), QB4_ERR_ABSENT);
}

// The number of definitions is the smaller of the stated count and the units actually present. A
// bad first unit, in contrast, fails the init as a whole.
TEST(Qb4MakerBoxes, DefinitionUnitsAreBoundedByCountAndBytes)
{
    const uint32_t t = QB4_FOURCC('t', 'y', 'p', 'e');
    struct Case {
        const char* what;
        Bytes payload;
        qb4_retcode result;
        int32_t definitions;
    };
    // A unit needs 10 bytes for its fixed fields, so the stated sizes 0, 5 and 9 are malformed. A
    // size that is too large is cut to what is left: 0xFFFF over 12 remaining bytes gives a unit
    // with the 2-byte body "ab". Five stray bytes after a good unit just end the list, although
    // the count promises a second one.
    const Case cases[] = {
        {"count below the units", be16(1) + dataUnit(t, 0, 0, "a") + dataUnit(t, 0, 0, "b"), QB4_OK, 1},
        {"count past the units", be16(65535) + dataUnit(t, 0, 0, "a"), QB4_OK, 1},
        {"5 trailing bytes", be16(2) + dataUnit(t, 0, 0, "a") + Bytes(5, '\x7F'), QB4_OK, 1},
        {"unit size 5", be16(1) + be16(5) + be32(t) + be32(0), QB4_ERR_MALFORMED, 0},
        {"unit size 0", be16(1) + be16(0) + be32(t) + be32(0), QB4_ERR_MALFORMED, 0},
        {"no room for the two words", be16(1) + be16(9) + be32(t) + Bytes(3, '\0'), QB4_ERR_MALFORMED, 0},
        {"unit size past the bytes is clipped", be16(1) + be16(0xFFFF) + be32(t) + be32(0) + "ab", QB4_OK, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reader r(movieWithUsmt(box("MTDF", c.payload)));
        ASSERT_EQ(r.openResult(), QB4_OK);
        qb4_mtdf_hndl* h = nullptr;
        ASSERT_EQ(qb4_play_init_mtdf(r.play(), 0, &h), c.result);
        // A failed init must leave the handle null, so there is nothing to query or release and
        // the loop moves on.
        if (c.result != QB4_OK) {
            EXPECT_EQ(h, nullptr);
            continue;
        }
        int32_t count = 0;
        EXPECT_EQ(qb4_play_get_mtdf_def_num(r.play(), h, &count), QB4_OK);
        EXPECT_EQ(count, c.definitions);
        qb4_play_fin_mtdf(r.play(), h);
    }
}

TEST(Qb4MakerBoxes, ArtworkUnitsHeldOrReadFromTheFile)
{
    // Units 1 and 3 have 257 as their second word. Unit 2 has 1 there and is refused with an
    // argument error although its data is well formed. Unit 3 is taken as artwork, but its 5 bytes
    // cannot hold the 12-byte header, so it is malformed.
    const Bytes units = dataUnit(5, 0x55C4, 257, artworkData(77, 3, {{7, 2}, {9, 1}})) +
                        dataUnit(6, 0x55C4, 1, artworkData(1, 1, {{7, 1}})) + dataUnit(8, 0x55C4, 257, "short");
    const Bytes file = movieWithUsmt(box("MTDT", be16(3) + units));
    // The payload is 2 + 46 + 34 + 15 = 97 bytes, so one pass preloads nothing and the other
    // allows for more than all of it. The answers must be the same in both.
    for (uint32_t preload : {0u, 1024u}) {
        SCOPED_TRACE(preload);
        MakerHandles h(file, preload);
        ASSERT_EQ(h.mtdtResult, QB4_OK);
        qb4_play_mtdt_artwork_info art{};
        ASSERT_EQ(qb4_play_get_mtdt_artwork_info(h.reader.play(), h.mtdt, 1, &art), QB4_OK);
        EXPECT_EQ(art.value, 77);
        EXPECT_EQ(art.entry_count, 2); // three stated, two present
        qb4_play_mtdt_artwork_manager_info m{};
        ASSERT_EQ(qb4_play_get_mtdt_artwork_manager_info(h.reader.play(), h.mtdt, 1, 2, &m), QB4_OK);
        EXPECT_EQ(m.mtsm_id, 9);
        EXPECT_EQ(m.mdst_index, 1);
        // Entry 3 is within the stated count but has no bytes behind it, so it is treated like any
        // number past the end.
        EXPECT_EQ(qb4_play_get_mtdt_artwork_manager_info(h.reader.play(), h.mtdt, 1, 3, &m), QB4_ERR_ABSENT);
        EXPECT_EQ(qb4_play_get_mtdt_artwork_manager_info(h.reader.play(), h.mtdt, 1, 0, &m), QB4_ERR_ARG);
        EXPECT_EQ(qb4_play_get_mtdt_artwork_info(h.reader.play(), h.mtdt, 2, &art), QB4_ERR_ARG);
        EXPECT_EQ(qb4_play_get_mtdt_artwork_info(h.reader.play(), h.mtdt, 3, &art), QB4_ERR_MALFORMED);
        EXPECT_EQ(qb4_play_get_mtdt_artwork_info(h.reader.play(), h.mtdt, 4, &art), QB4_ERR_ABSENT);
    }
}

TEST(Qb4MakerBoxes, SampleDescriptionHeadersAndEntriesNamedByArtwork)
{
    const Bytes mtsm1 = box("MTSM", mthd(7) + mdst(4, {100, 200}, 10) + mthd(8)); // 50 bytes of entries: 2
    const Bytes mtsm2 = box("MTSM", mdst(1, {300}));                               // no MTHD
    const Bytes mtsm3 = box("MTSM", mthd(9) + mdst(1, {400}));
    const Bytes art = dataUnit(5, 0x55C4, 257, artworkData(0, 4, {{7, 2}, {9, 1}, {9, 2}, {5, 1}}));
    // The MTDF between the MTSM boxes must not take up a number: MTSM boxes are numbered among
    // themselves, which makes mtsm3 number 3.
    MakerHandles h(movieWithUsmt(box("MTDT", be16(1) + art) + mtsm1 + box("MTDF", be16(0)) + mtsm2 + mtsm3));
    ASSERT_EQ(h.mtdtResult, QB4_OK);
    ASSERT_EQ(h.mtsmResult, QB4_OK);
    void* play = h.reader.play();

    int32_t n = 0;
    ASSERT_EQ(qb4_play_get_mtsm_num(play, h.mtsm, &n), QB4_OK);
    EXPECT_EQ(n, 3);
    qb4_play_mthd_info mthdInfo{};
    ASSERT_EQ(qb4_play_get_mtsm_mthd_info(play, h.mtsm, 1, &mthdInfo), QB4_OK);
    EXPECT_EQ(mthdInfo.value1, 11u);
    EXPECT_EQ(mthdInfo.value2, 12u);
    EXPECT_EQ(mthdInfo.mtsm_id, 7u); // the first MTHD counts
    // Box 2 exists but has no MTHD, and box 4 does not exist; both give the same code, so a caller
    // cannot tell them apart by it.
    EXPECT_EQ(qb4_play_get_mtsm_mthd_info(play, h.mtsm, 2, &mthdInfo), QB4_ERR_ABSENT);
    EXPECT_EQ(qb4_play_get_mtsm_mthd_info(play, h.mtsm, 4, &mthdInfo), QB4_ERR_ABSENT);
    EXPECT_EQ(qb4_play_get_mtsm_mthd_info(play, h.mtsm, 0, &mthdInfo), QB4_ERR_ARG);

    ASSERT_EQ(qb4_play_get_mtsm_mdst_entry_num(play, h.mtsm, 1, &n), QB4_OK);
    // Four entries are stated, but 50 bytes divided by 20 hold two whole ones, and the 10 bytes
    // left over are ignored.
    EXPECT_EQ(n, 2);
    qb4_play_mdst_entry_info e{};
    ASSERT_EQ(qb4_play_get_mtsm_mdst_entry_info_by_index(play, h.mtsm, 1, 2, &e), QB4_OK);
    EXPECT_EQ(e.value[0], 200u);
    EXPECT_EQ(e.value[2], 202u);
    EXPECT_EQ(qb4_play_get_mtsm_mdst_entry_info_by_index(play, h.mtsm, 1, 3, &e), QB4_ERR_ABSENT);

    // Artwork entries name an MTSM by its MTHD id and an MDST entry by index.
    struct ByArtwork {
        uint32_t entry;
        qb4_retcode result;
        int32_t mtsm;
        uint32_t value;
    };
    const ByArtwork cases[] = {
        {1, QB4_OK, 1, 200},          // id 7, entry 2
        {2, QB4_OK, 3, 400},          // id 9, entry 1
        {3, QB4_ERR_ABSENT, 0, 0},    // id 9, entry 2: past the MDST
        {4, QB4_ERR_ABSENT, 0, 0},    // id 5: no such MTHD
        {5, QB4_ERR_ABSENT, 0, 0},    // past the artwork's entries
    };
    // The lookup takes two steps: the artwork entry gives an id and an index, then the MTSM whose
    // MTHD has that id supplies the MDST entry. The returned number counts boxes without an MTHD
    // too, so id 9 gives 3 and not 2.
    for (const ByArtwork& c : cases) {
        SCOPED_TRACE(c.entry);
        int32_t index = 0;
        EXPECT_EQ(qb4_play_get_mtsm_mdst_entry_info_by_mtdt(play, h.mtdt, 1, c.entry, h.mtsm, &index, &e), c.result);
        if (c.result == QB4_OK) {
            EXPECT_EQ(index, c.mtsm);
            EXPECT_EQ(e.value[0], c.value);
        }
    }
}

TEST(Qb4MakerBoxes, SampleDescriptionBoxesPresentEmptyAndMalformed)
{
    struct Case {
        const char* what;
        Bytes file;
        qb4_retcode result;
        int32_t entries;
    };
    // A missing user-metadata box is absent, but one without any MTSM gives a valid handle with
    // zero entries. In the last case the child claims 4096 bytes and is cut to the 12 present,
    // which leaves version and flags but no room for the count.
    const Case cases[] = {
        {"no user-metadata box", makerFtyp() + box("moov", makerMvhd()), QB4_ERR_ABSENT, 0},
        {"no MTSM entry", movieWithUsmt(box("MTDT", be16(0))), QB4_OK, 0},
        {"5 trailing bytes", movieWithUsmt(box("MTSM", mthd(1) + Bytes(5, '\0'))), QB4_OK, 1},
        {"6 trailing bytes", movieWithUsmt(box("MTSM", mthd(1) + Bytes(6, '\0'))), QB4_ERR_MALFORMED, 0},
        {"7 trailing bytes", movieWithUsmt(box("MTSM", mthd(1) + Bytes(7, '\0'))), QB4_ERR_MALFORMED, 0},
        {"MTHD version 1", movieWithUsmt(box("MTSM", mthd(1, 1))), QB4_ERR_MALFORMED, 0},
        {"MTHD short", movieWithUsmt(box("MTSM", full("MTHD", 0, be32(0) + be32(0) + be32(1)))), QB4_ERR_MALFORMED, 0},
        {"MDST short", movieWithUsmt(box("MTSM", full("MDST", 0, ""))), QB4_ERR_MALFORMED, 0},
        {"child box clipped to the payload, then short", movieWithUsmt(box("MTSM", be32(0x1000) + "MDST" + be32(0))), QB4_ERR_MALFORMED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reader r(c.file);
        ASSERT_EQ(r.openResult(), QB4_OK);
        qb4_mtsm_hndl* h = nullptr;
        ASSERT_EQ(qb4_play_init_mtsm(r.play(), &h), c.result);
        if (c.result != QB4_OK) {
            EXPECT_EQ(h, nullptr);
            continue;
        }
        // Starting at -1 keeps the case that expects 0 from passing when the call writes nothing.
        int32_t n = -1;
        EXPECT_EQ(qb4_play_get_mtsm_num(r.play(), h, &n), QB4_OK);
        EXPECT_EQ(n, c.entries);
        qb4_play_fin_mtsm(r.play(), h);
    }
}

// Counts of 2^32-1 and 65535 over a few bytes: every query answers from what is present, without large blocks
// and without leaks.
TEST(Qb4MakerBoxes, HostileCountsAllocateOnlyWhatTheBytesHold)
{
    // The one real entry asks for MDST entry 0x7FFFFFFF, the largest positive 32-bit index, so the
    // lookup has to compare it with the entries present and not with the stated count.
    const Bytes art = dataUnit(5, 0, 257, artworkData(1, 0xFFFFFFFF, {{7, 0x7FFFFFFF}}));
    const Bytes files[] = {
        movieWithUsmt(box("MTDT", be16(1) + art) + box("MTSM", mthd(7) + mdst(0xFFFFFFFF, {1}))),
        movieWithUsmt(box("MTDF", be16(65535) + dataUnit(1, 0, 0, "x"))),
        movieWithUsmt(box("MTSM", mdst(0xFFFFFFFF, {}))),
        // The unit's mdst index 0x80000000 reads as negative.
        movieWithUsmt(box("MTDT", be16(1) + dataUnit(5, 0, 257, artworkData(1, 1, {{7, 0x80000000}}))) +
                      box("MTSM", mthd(7) + mdst(1, {1}))),
    };
    for (const Bytes& file : files) {
        // The largest block is a running maximum, so it is cleared for every file; otherwise an
        // earlier file's blocks would count against this one.
        allocations().largest = 0;
        const uint64_t liveBefore = allocations().live;
        {
            // The enclosing block ends the life of the handles and the reader before the live
            // count is compared, so whatever is still counted then has leaked.
            MakerHandles h(file);
            qb4_mtdf_hndl* mtdf = nullptr;
            if (qb4_play_init_mtdf(h.reader.play(), 0, &mtdf) == QB4_OK)
                qb4_play_fin_mtdf(h.reader.play(), mtdf);
            // Some of the files lack an MTDT, so its handle can be missing. The two files that
            // have both boxes hold one artwork entry with an index that cannot be met, hence the
            // shared expectations.
            if (h.mtdt && h.mtsm) {
                qb4_play_mtdt_artwork_info art{};
                EXPECT_EQ(qb4_play_get_mtdt_artwork_info(h.reader.play(), h.mtdt, 1, &art), QB4_OK);
                EXPECT_EQ(art.entry_count, 1);
                int32_t index = 0;
                qb4_play_mdst_entry_info e{};
                EXPECT_EQ(qb4_play_get_mtsm_mdst_entry_info_by_mtdt(h.reader.play(), h.mtdt, 1, 1, h.mtsm, &index, &e),
                          QB4_ERR_ABSENT);
            }
            if (h.mtsm) {
                int32_t n = 0;
                if (qb4_play_get_mtsm_mdst_entry_num(h.reader.play(), h.mtsm, 1, &n) == QB4_OK) {
                    EXPECT_LE(n, 1);
                }
            }
        }
        // The limit is 64 KiB. Reserving by the stated count would break it even for the 16-bit
        // case, since 65535 records of two bytes already take 131070.
        EXPECT_LT(allocations().largest, 1u << 16);
        EXPECT_EQ(allocations().live, liveBefore);
    }
}

TEST(Qb4MakerBoxes, SampleDescriptionDataReferences)
{
    // The zero bytes are appended as Bytes(1, '\0') because a string literal converted to Bytes
    // stops at its first zero. Entry 5 has a name with no closing zero and nothing after it, to
    // test a string that ends with its box.
    const Bytes entries = full("url ", 0, "abc" + Bytes(1, '\0')) + box("url ", Bytes{0, 0, 0, 1}) +
                          full("urn ", 0, "nm" + Bytes(1, '\0') + "loc") + box("alis", "xx") + full("urn ", 0, "x");
    // The free box in front checks that dref is searched for among the children and not expected
    // to come first.
    const Bytes dinf = box("dinf", box("free", "") + full("dref", 0, be32(9) + entries));
    MakerHandles h(movieWithUsmt(box("MTSM", mthd(1) + dinf) + box("MTSM", mthd(2))));
    ASSERT_EQ(h.mtsmResult, QB4_OK);
    void* play = h.reader.play();
    int32_t n = 0;
    ASSERT_EQ(qb4_play_get_mtsm_dref_entry_num(play, h.mtsm, 1, &n), QB4_OK);
    EXPECT_EQ(n, 5); // nine stated, five present
    EXPECT_EQ(qb4_play_get_mtsm_dref_entry_num(play, h.mtsm, 2, &n), QB4_ERR_ABSENT);

    struct Case {
        // Lengths include the closing zero, whether the file has it or the reader adds it: "abc"
        // gives 4, and the unterminated "x" gives 2. A string that is missing or does not belong
        // to the type has length 0.
        uint32_t entry, type, nameLength, locationLength;
        qb4_retcode name, location;
        const char* nameText;
        const char* locationText;
    };
    const uint32_t url = QB4_FOURCC('u', 'r', 'l', ' '), urn = QB4_FOURCC('u', 'r', 'n', ' ');
    const Case cases[] = {
        {1, url, 0, 4, QB4_ERR_KIND, QB4_OK, "", "abc"},
        {2, url, 0, 0, QB4_ERR_KIND, QB4_ERR_ABSENT, "", ""},
        {3, urn, 3, 4, QB4_OK, QB4_OK, "nm", "loc"}, // the location runs to the end and still gets its zero
        {4, QB4_FOURCC('a', 'l', 'i', 's'), 0, 0, QB4_ERR_KIND, QB4_ERR_KIND, "", ""},
        {5, urn, 2, 0, QB4_OK, QB4_ERR_ABSENT, "x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        qb4_play_dref_entry_info info{};
        ASSERT_EQ(qb4_play_get_mtsm_dref_entry_info(play, h.mtsm, 1, c.entry, &info), QB4_OK);
        EXPECT_EQ(info.type, c.type);
        EXPECT_EQ(info.name_length, c.nameLength);
        EXPECT_EQ(info.location_length, c.locationLength);
        char buffer[8];
        std::memset(buffer, 'x', sizeof buffer);
        ASSERT_EQ(qb4_play_get_mtsm_dref_name_body(play, h.mtsm, 1, c.entry, 8, buffer), c.name);
        if (c.name == QB4_OK) {
            EXPECT_EQ(Bytes(buffer, 8), Bytes(c.nameText) + Bytes(8 - std::strlen(c.nameText), '\0'));
        }
        // The buffer is filled again so that bytes left by the name query cannot pass for the
        // location.
        std::memset(buffer, 'x', sizeof buffer);
        ASSERT_EQ(qb4_play_get_mtsm_dref_location_body(play, h.mtsm, 1, c.entry, 8, buffer), c.location);
        if (c.location == QB4_OK) {
            EXPECT_EQ(Bytes(buffer, 8), Bytes(c.locationText) + Bytes(8 - std::strlen(c.locationText), '\0'));
        }
    }
    // Three bytes would hold "abc" but not its closing zero, so the buffer is one too small and is
    // refused.
    char small[3];
    EXPECT_EQ(qb4_play_get_mtsm_dref_location_body(play, h.mtsm, 1, 1, 3, small), QB4_ERR_ARG);
    qb4_play_dref_entry_info info{};
    EXPECT_EQ(qb4_play_get_mtsm_dref_entry_info(play, h.mtsm, 1, 6, &info), QB4_ERR_ABSENT);

    // A url of another version fails the MTSM parse.
    Reader bad(movieWithUsmt(box("MTSM", box("dinf", full("dref", 0, be32(1) + full("url ", 1, "a"))))));
    qb4_mtsm_hndl* mtsm = nullptr;
    EXPECT_EQ(qb4_play_init_mtsm(bad.play(), &mtsm), QB4_ERR_MALFORMED);
}

namespace {

// Every maker query of this file on one reader; results are ignored, only crashes, leaks and big blocks count.
void exerciseMakerQueries(const Bytes& file)
{
    // A mutant that does not open ends here, which is a valid outcome; the other queries need an
    // open reader.
    Reader r(file);
    if (r.openResult() != QB4_OK)
        return;
    void* play = r.play();
    char buffer[64];
    int32_t n = 0, found = 0;
    qb4_play_lici_entry_info lici{};
    qb4_play_get_uuid_lici_entry_num(play, &n);
    qb4_play_get_uuid_lici_entry_info(play, 1, &lici);
    qb4_mtdf_hndl* mtdf = nullptr;
    if (qb4_play_init_mtdf(play, 0, &mtdf) == QB4_OK) {
        qb4_play_mtdf_def_info def{};
        qb4_play_search_mtdf_def_info(play, mtdf, 1, QB4_FOURCC('n', 'a', 'm', 'e'), -1, -1, &found, &def);
        qb4_play_get_mtdf_def_body(play, mtdf, 1, sizeof buffer, buffer);
        qb4_play_fin_mtdf(play, mtdf);
    }
    // A preload of 16 is less than the 36-byte MTDT payload of the intact file, a case between the
    // 0 and the 1024 used in the artwork test.
    MakerHandles h(file, 16);
    // Either handle may be missing after a mutation. Returning early is fine for cleanup, as the
    // destructor of h still releases the other one.
    if (!h.mtdt || !h.mtsm)
        return;
    qb4_play_mtdt_artwork_info art{};
    qb4_play_mtdt_artwork_manager_info manager{};
    qb4_play_mdst_entry_info mdstEntry{};
    qb4_play_mthd_info mthdInfo{};
    qb4_play_dref_entry_info dref{};
    qb4_play_get_mtdt_artwork_info(play, h.mtdt, 1, &art);
    qb4_play_get_mtdt_artwork_manager_info(play, h.mtdt, 1, 1, &manager);
    // The intact file has one MTSM with one data reference, so the later rounds also run the
    // queries past the end of both lists.
    for (uint32_t m = 1; m <= 2; ++m) {
        qb4_play_get_mtsm_mthd_info(play, h.mtsm, m, &mthdInfo);
        qb4_play_get_mtsm_mdst_entry_num(play, h.mtsm, m, &n);
        qb4_play_get_mtsm_mdst_entry_info_by_index(play, h.mtsm, m, 1, &mdstEntry);
        for (uint32_t e = 1; e <= 3; ++e) {
            qb4_play_get_mtsm_dref_entry_info(play, h.mtsm, m, e, &dref);
            qb4_play_get_mtsm_dref_name_body(play, h.mtsm, m, e, sizeof buffer, buffer);
            qb4_play_get_mtsm_dref_location_body(play, h.mtsm, m, e, sizeof buffer, buffer);
        }
    }
    qb4_play_get_mtsm_mdst_entry_info_by_mtdt(play, h.mtdt, 1, 1, h.mtsm, &found, &mdstEntry);
}

} // namespace

// Each 32-bit and 16-bit field of a file with every maker box set to 0, 5, 7 and all ones, and each
// truncation: a code at most, never a crash, a leak or a large block.
TEST(Qb4MakerBoxes, MutatedSizesCountsAndTruncations)
{
    const Bytes usmt = box("MTDT", be16(1) + dataUnit(5, 0x55C4, 257, artworkData(1, 1, {{7, 1}}))) +
                       box("MTDF", be16(1) + dataUnit(QB4_FOURCC('n', 'a', 'm', 'e'), 0, 0, "v")) +
                       box("MTSM", mthd(7) + box("dinf", full("dref", 0, be32(1) + full("urn ", 0, "n" + Bytes(1, '\0') + "l"))) +
                                       mdst(1, {5}));
    const Bytes head = makerFtyp() + makerUuid("LICI", box("abcd", "x"));
    const Bytes file = head + box("moov", makerMvhd() + makerUuid("USMT", usmt));
    {
        // The unchanged file must yield both handles. Without this check a mistake in building it
        // would make exerciseMakerQueries return early, and the loops below would pass while
        // testing little.
        MakerHandles h(file);
        ASSERT_EQ(h.mtdtResult, QB4_OK);
        ASSERT_EQ(h.mtsmResult, QB4_OK);
    }
    // The head is 20 + 33 = 53 bytes, and 13 covers the 9-byte entry and the last 4 bytes of the
    // user type, so mutation starts at offset 40. The ftyp and the uuid header stay intact.
    const size_t from = head.size() - 13; // the last word of the LICI user type onwards
    // The offset moves by single bytes, so fields are hit whatever their alignment, and writes
    // that straddle two neighbouring fields are tried as well.
    for (size_t at = from; at < file.size(); ++at) {
        for (uint32_t value : {0u, 5u, 7u, 0xFFFFFFFFu}) {
            Bytes wide = file;
            if (at + 4 <= file.size()) {
                write32(wide, at, value);
                allocations().largest = 0;
                // Taken after the copy in wide is made: that copy is still alive at the comparison
                // and would otherwise look like a leak.
                const uint64_t liveBefore = allocations().live;
                exerciseMakerQueries(wide);
                EXPECT_LT(allocations().largest, 1u << 16) << at << " " << value;
                EXPECT_EQ(allocations().live, liveBefore) << at << " " << value;
            }
            Bytes narrow = file;
            // This sets just the high byte of the 16-bit value. Where two bytes fit, the next
            // replacement overwrites it, so it matters only at the last byte of the file.
            narrow.replace(at, 1, 1, char(value >> 8));
            if (at + 2 <= file.size())
                narrow.replace(at, 2, be16(uint16_t(value)));
            exerciseMakerQueries(narrow);
        }
        // Keeps the first at bytes, so the lengths run from 40 up to one byte less than the whole
        // file.
        exerciseMakerQueries(file.substr(0, at));
    }
}
