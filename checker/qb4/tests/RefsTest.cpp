// Track references, data references, object descriptor samples, uuid lists and box locations, on files
// built box by box; counts past their box and oversized lists.
#include <gtest/gtest.h>

#include "qb4_test_support.h"

using namespace qb4_testing;

namespace {

// The array reference takes exactly four characters and the terminator; a literal of another
// length does not compile.
constexpr uint32_t fourcc(const char (&s)[5]) { return QB4_FOURCC(s[0], s[1], s[2], s[3]); }

Bytes pad(size_t n) { return Bytes(n, '\0'); }

// A track of one handler: dinf children, stbl children and boxes after mdia given by the test.
Bytes track(uint32_t id, const char* handler, const Bytes& dinf, const Bytes& stbl, const Bytes& afterMdia = {})
{
    // With the version word the tkhd payload is 4 + 8 + 4 + 68 = 84 bytes, the length of version
    // 0. The track ID follows the two 4-byte dates.
    const Bytes tkhd = full("tkhd", 0, pad(8) + be32(id) + pad(68));
    const Bytes mdhd = full("mdhd", 0, pad(8) + be32(1000) + be32(0) + be16(0x55C4) + be16(0));
    const Bytes hdlr = full("hdlr", 0, be32(0) + handler + pad(12) + "od");
    // The sample description table is empty and the media header is nmhd whatever the handler is,
    // so a test passes only the sample tables it needs. With an empty stbl argument the track has
    // no samples.
    const Bytes minf = box("minf", full("nmhd", 0, {}) + box("dinf", dinf) +
                                       box("stbl", full("stsd", 0, be32(0)) + stbl));
    return box("trak", tkhd + box("mdia", mdhd + hdlr + minf) + afterMdia);
}

Bytes fileOf(const Bytes& moovChildren, const Bytes& before = {}, const Bytes& after = {})
{
    // This mvhd box takes 108 bytes: 8 of header, 4 of version and flags and 96 of fields. The
    // ftyp box below takes 20. Tests compute file offsets from both numbers, so a change here
    // moves them.
    const Bytes mvhd = full("mvhd", 0, pad(8) + be32(1000) + be32(0) + pad(80));
    return box("ftyp", "isom" + be32(0) + "isom") + before + box("moov", mvhd + moovChildren) + after;
}

// Sample tables of samples of the given sizes, one per chunk, stored back to back from `offset`.
Bytes samplesAt(uint32_t offset, const std::vector<uint32_t>& sizes)
{
    Bytes stsz, stco;
    // Chunk offsets run on by the sample sizes: from 28, sizes 47 and 1 give chunks at 28, 75 and
    // 76 for three samples.
    for (uint32_t s : sizes) {
        stsz += be32(s);
        stco += be32(offset);
        offset += s;
    }
    const uint32_t n = uint32_t(sizes.size());
    // One stts run gives the n samples a duration of 1, and one stsc run puts one sample into each
    // chunk. The zero in stsz says that sizes differ and the table that follows holds them. The
    // stco offsets count from the start of the file.
    return full("stts", 0, be32(1) + be32(n) + be32(1)) + full("stsc", 0, be32(1) + be32(1) + be32(1) + be32(1)) +
           full("stsz", 0, be32(0) + be32(n) + stsz) + full("stco", 0, be32(n) + stco);
}

// An MPEG-4 descriptor with a one-byte size.
Bytes descr(uint8_t tag, const Bytes& body) { return Bytes{char(tag), char(body.size())} + body; }

struct Opened {
    // A failed open is not reported here: tests ask reader.openResult(), or rely on a later call
    // that needs the open file.
    explicit Opened(const Bytes& bytes) : reader(bytes) {}
    Reader reader;
    void* play() const { return reader.play(); }
};

} // namespace

TEST(Qb4Refs, TrackReferencesByType)
{
    // cdsc lists tracks 2 and 3 (two trailing bytes ignored), hint lists 5; track 2 has no tref.
    const Bytes tref = box("tref", box("cdsc", be32(2) + be32(3) + "xy") + box("hint", be32(5)));
    Opened f(fileOf(track(1, "vide", {}, {}, tref) + track(2, "vide", {}, {})));
    void* play = f.play();
    ASSERT_EQ(f.reader.openResult(), QB4_OK);
    qb4_tref_hndl* h = nullptr;
    // The hint box exists, but the track is not in use yet, and that is refused with a code of its
    // own rather than as absent.
    EXPECT_EQ(qb4_play_init_tref(play, 1, fourcc("hint"), &h), QB4_ERR_KIND);
    ASSERT_EQ(qb4_play_use_track(play, 1), QB4_OK);
    ASSERT_EQ(qb4_play_use_track(play, 2), QB4_OK);
    // The type 0xFFFFFFFF accepts a reference box of any type, so only a missing tref makes this
    // one absent.
    EXPECT_EQ(qb4_play_init_tref(play, 2, 0xFFFFFFFFu, &h), QB4_ERR_ABSENT);
    EXPECT_EQ(qb4_play_init_tref(play, 1, fourcc("sync"), &h), QB4_ERR_ABSENT);

    struct Row {
        uint32_t type;
        std::vector<uint32_t> ids;
    };
    // The any-type query returns the first box of the tref, cdsc, and does not merge in the 5 of
    // hint. The hint row makes the search step over the cdsc box that stands before it.
    const Row rows[] = {{fourcc("hint"), {5}}, {fourcc("cdsc"), {2, 3}}, {0xFFFFFFFFu, {2, 3}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        ASSERT_EQ(qb4_play_init_tref(play, 1, row.type, &h), QB4_OK);
        ASSERT_EQ(qb4_play_unuse_track(play, 1), QB4_OK); // the handle holds its own copy
        int32_t count = 0;
        ASSERT_EQ(qb4_play_get_tref_entry_num(play, h, &count), QB4_OK);
        // The loop below trusts this count, so a mismatch ends the test. For cdsc the payload is
        // 10 bytes, which makes two whole IDs of 4 bytes.
        ASSERT_EQ(count, int32_t(row.ids.size()));
        for (uint32_t i = 0; i < row.ids.size(); ++i) {
            uint32_t id = 0;
            ASSERT_EQ(qb4_play_get_tref_entry_info(play, h, i + 1, &id), QB4_OK);
            EXPECT_EQ(id, row.ids[i]);
        }
        uint32_t id = 0;
        // Entries are numbered from 1. One past the end is absent, while 0 is never a valid number
        // and counts as a bad argument.
        EXPECT_EQ(qb4_play_get_tref_entry_info(play, h, uint32_t(row.ids.size() + 1), &id), QB4_ERR_ABSENT);
        EXPECT_EQ(qb4_play_get_tref_entry_info(play, h, 0, &id), QB4_ERR_ARG);
        EXPECT_EQ(qb4_play_fin_tref(play, h), QB4_OK);
        // The track was released above, and the next row can open its handle only on a track in
        // use.
        ASSERT_EQ(qb4_play_use_track(play, 1), QB4_OK);
    }
}

TEST(Qb4Refs, DataReferenceNamesAndLocations)
{
    // The stated count (9) promises more entries than the box holds: the four present are read.
    const Bytes entries = full("url ", 0, Bytes{}).replace(11, 1, "\x01") + // flags 1: same file, no location
                          full("url ", 0, Bytes("abc", 3) + Bytes(1, '\0')) +
                          full("urn ", 0, Bytes("name\0loc\0", 9)) + box("alis", "zz") +
                          full("urn ", 0, Bytes("open", 4));
    // A count larger than the box's content is not an error by itself: reading stops at the end of
    // the box.
    const Bytes dref = full("dref", 0, be32(9) + entries);
    Opened f(fileOf(track(1, "vide", dref, {})));
    void* play = f.play();
    ASSERT_EQ(f.reader.openResult(), QB4_OK);
    ASSERT_EQ(qb4_play_use_track(play, 1), QB4_OK);
    qb4_dref_hndl* h = nullptr;
    ASSERT_EQ(qb4_play_init_dref(play, 1, &h), QB4_OK);
    int32_t count = 0;
    ASSERT_EQ(qb4_play_get_dref_entry_num(play, h, &count), QB4_OK);
    // All five entries written above are counted, including the alis entry, whose type has neither
    // name nor location.
    ASSERT_EQ(count, 5);

    struct Row {
        const char* type;
        // Lengths count the closing zero, so "name" gives 5 and "loc" gives 4. A length of 0 means
        // that there is no such text.
        uint32_t nameLength, locationLength;
        qb4_retcode nameRc, locationRc;
        Bytes name, location; // as copied into an 8-byte buffer
    };
    // Two refusals are told apart. A kind error means that the entry's type has no such field, as
    // with the name of a url entry. Absent means that the type has the field but this entry does
    // not, as with the location of the url entry whose flag is 1.
    const Row rows[] = {
        {"url ", 0, 0, QB4_ERR_KIND, QB4_ERR_ABSENT, {}, {}},
        {"url ", 0, 4, QB4_ERR_KIND, QB4_OK, {}, Bytes("abc", 3) + pad(5)},
        {"urn ", 5, 4, QB4_OK, QB4_OK, Bytes("name", 4) + pad(4), Bytes("loc", 3) + pad(5)},
        {"alis", 0, 0, QB4_ERR_KIND, QB4_ERR_KIND, {}, {}},
        // A name that runs to the end of the box is terminated; no location follows it.
        {"urn ", 5, 0, QB4_OK, QB4_ERR_ABSENT, Bytes("open", 4) + pad(4), {}},
    };
    for (uint32_t i = 0; i < 5; ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(i + 1);
        qb4_play_dref_entry_info info{};
        ASSERT_EQ(qb4_play_get_dref_entry_info(play, h, i + 1, &info), QB4_OK);
        EXPECT_EQ(info.type, QB4_FOURCC(row.type[0], row.type[1], row.type[2], row.type[3]));
        EXPECT_EQ(info.name_length, row.nameLength);
        EXPECT_EQ(info.location_length, row.locationLength);
        // The filler shows what the call writes: the expected zeros after the text prove that the
        // rest of the buffer is cleared too.
        Bytes buffer(8, '\xAA');
        EXPECT_EQ(qb4_play_get_dref_name_body(play, h, i + 1, 8, &buffer[0]), row.nameRc);
        if (row.nameRc == QB4_OK) {
            EXPECT_EQ(buffer, row.name);
        }
        // Filled again so that a name left from the call above cannot pass for a location.
        buffer.assign(8, '\xAA');
        EXPECT_EQ(qb4_play_get_dref_location_body(play, h, i + 1, 8, &buffer[0]), row.locationRc);
        if (row.locationRc == QB4_OK) {
            EXPECT_EQ(buffer, row.location);
        }
    }
    // A buffer smaller than the text is left as it was.
    Bytes small(3, '\xAA');
    // The location "abc" needs 4 bytes with its zero. A buffer of 3 would hold the letters, but
    // the text is refused rather than cut.
    EXPECT_EQ(qb4_play_get_dref_location_body(play, h, 2, 3, &small[0]), QB4_ERR_ARG);
    EXPECT_EQ(small, Bytes(3, '\xAA'));
    qb4_play_dref_entry_info info{};
    EXPECT_EQ(qb4_play_get_dref_entry_info(play, h, 6, &info), QB4_ERR_ABSENT);
    EXPECT_EQ(qb4_play_fin_dref(play, h), QB4_OK);
}

TEST(Qb4Refs, MalformedDataReferencesFailWithoutAHandle)
{
    struct Row {
        const char* what;
        Bytes entries;
    };
    // The short url has 2 bytes where the 4-byte version word belongs, and the urn ends right
    // after that word. The last entry states a size of 4, less than its own 8-byte header, so a
    // walk that moved on by it would land inside the same header.
    const Row rows[] = {
        {"url of version 1", full("url ", 1, "a")},
        {"url shorter than its full-box word", box("url ", "ab")},
        {"urn without a name byte", full("urn ", 0, {})},
        {"entry header shorter than its size field says", be32(4) + "url " + pad(4)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Opened f(fileOf(track(1, "vide", full("dref", 0, be32(1) + row.entries), {})));
        // Taking the track into use succeeds despite the bad entries; they are judged when the
        // handle is made.
        ASSERT_EQ(qb4_play_use_track(f.play(), 1), QB4_OK);
        qb4_dref_hndl* h = nullptr;
        EXPECT_EQ(qb4_play_init_dref(f.play(), 1, &h), QB4_ERR_MALFORMED);
        // The handle pointer stays null on failure, so a caller has nothing to finish.
        EXPECT_EQ(h, nullptr);
    }
}

TEST(Qb4Refs, ObjectDescriptorSample)
{
    // Sample 1: an update of two object descriptors (the first with ES_ID_Ref 9 and IPMP pointers 7 and
    // 4, the second with neither), a second update that is ignored, and an IPMP update with descriptors 4
    // and 7. Sample 2 is one byte; sample 3 has an object descriptor with URL_Flag set.
    const Bytes od1 = descr(0x11, be16(uint16_t(1 << 6 | 0x1F)) + descr(0x0F, be16(9)) + descr(0x0A, "\x07") +
                                      descr(0x0A, "\x04") + descr(0x42, "skip"));
    // The 16-bit word holds the descriptor ID in its upper 10 bits, then URL_Flag (0x20), then
    // five bits set to 1. ID 2 gives 0x80 | 0x1F = 0x9F.
    const Bytes od2 = descr(0x11, be16(uint16_t(2 << 6 | 0x1F)));
    // Carries ID 3, so merging this update with the first one would raise the descriptor count
    // from 2 to 3.
    const Bytes ignored = descr(0x01, descr(0x11, be16(uint16_t(3 << 6 | 0x1F))));
    // An IPMP descriptor is a one-byte ID, a 16-bit type and the data that remains. Number 4 has
    // no data and 7 has "xyz". They are listed as 4, 7 while the pointers above run 7, 4, so a
    // lookup by position would find the wrong one.
    const Bytes ipmp = descr(0x05, descr(0x0B, Bytes("\x04", 1) + be16(0x0102)) + descr(0x0B, "\x07" + be16(3) + "xyz"));
    // descr writes its size as a single byte, which holds only for bodies under 128 bytes. The
    // largest body here is the 24 bytes of od1 and od2.
    const Bytes sample1 = descr(0x01, od1 + od2) + ignored + ipmp;
    // A tag without even a size byte. As shown below, such a sample opens and simply holds no
    // object descriptors.
    const Bytes sample2 = "\x01";
    const Bytes sample3 = descr(0x01, descr(0x11, be16(uint16_t(1 << 6 | 0x20))));
    const Bytes mdat = box("mdat", sample1 + sample2 + sample3);
    const uint32_t first = 20 + 8; // after ftyp and the mdat header
    const Bytes tables =
        samplesAt(first, {uint32_t(sample1.size()), uint32_t(sample2.size()), uint32_t(sample3.size())});
    // The mdat box goes before the movie box, so its place, and with it the chunk offsets, does
    // not depend on the size of the tables.
    Opened f(fileOf(track(1, "odsm", {}, tables), mdat));
    void* play = f.play();
    ASSERT_EQ(f.reader.openResult(), QB4_OK);
    qb4_od_sample_hndl* h = nullptr;
    EXPECT_EQ(qb4_play_init_od_sample(play, 1, 1, &h), QB4_ERR_KIND);
    ASSERT_EQ(qb4_play_use_track(play, 1), QB4_OK);
    // Sample 3 is found and read, but its set URL_Flag is refused. Sample 4 does not exist, which
    // gives a different code.
    EXPECT_EQ(qb4_play_init_od_sample(play, 1, 3, &h), QB4_ERR_MALFORMED);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(qb4_play_init_od_sample(play, 1, 4, &h), QB4_ERR_ABSENT);

    ASSERT_EQ(qb4_play_init_od_sample(play, 1, 2, &h), QB4_OK);
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int32_t count = -1;
    ASSERT_EQ(qb4_play_get_od_sample_mp4_od_num(play, h, &count), QB4_OK);
    EXPECT_EQ(count, 0);
    qb4_play_fin_od_sample(play, h);

    ASSERT_EQ(qb4_play_init_od_sample(play, 1, 1, &h), QB4_OK);
    ASSERT_EQ(qb4_play_get_od_sample_mp4_od_num(play, h, &count), QB4_OK);
    EXPECT_EQ(count, 2);
    qb4_play_mp4_od_info od{};
    ASSERT_EQ(qb4_play_get_od_sample_mp4_od_info(play, h, 1, &od), QB4_OK);
    EXPECT_EQ(od.ObjectDescriptorID, 1);
    EXPECT_EQ(od.ref_index, 9u);
    EXPECT_EQ(od.ipmp_descr_ptr_num, 2u);
    // The count of 2 includes this descriptor, yet asking for its info gives absent. A caller
    // walking by the count must therefore expect absent for a number within it.
    EXPECT_EQ(qb4_play_get_od_sample_mp4_od_info(play, h, 2, &od), QB4_ERR_ABSENT); // no ES_ID_Ref
    EXPECT_EQ(qb4_play_get_od_sample_mp4_od_info(play, h, 3, &od), QB4_ERR_ABSENT);
    uint8_t pointer = 0;
    // The arguments are the descriptor's number and the pointer's number, both from 1. Pointers
    // keep the order of the sample, so the second one of the first descriptor is 4.
    ASSERT_EQ(qb4_play_get_od_sample_ipmp_descr_ptr_info(play, h, 1, 2, &pointer), QB4_OK);
    EXPECT_EQ(pointer, 4);
    EXPECT_EQ(qb4_play_get_od_sample_ipmp_descr_ptr_info(play, h, 1, 3, &pointer), QB4_ERR_ABSENT);

    ASSERT_EQ(qb4_play_get_od_sample_ipmp_descr_num(play, h, &count), QB4_OK);
    EXPECT_EQ(count, 2);
    qb4_play_ipmp_descr_info ipmpInfo{};
    ASSERT_EQ(qb4_play_get_od_sample_ipmp_descr_info(play, h, 1, &ipmpInfo), QB4_OK);
    EXPECT_EQ(ipmpInfo.IPMP_DescriptorID, 4);
    EXPECT_EQ(ipmpInfo.IPMPS_Type, 0x0102);
    EXPECT_EQ(ipmpInfo.data_size, 0u);
    // Descriptor 1 has no data, which is absent whatever the buffer. Descriptor 2 has 3 bytes: a
    // buffer of 2 is refused, and one of 4 gets the data with the spare byte cleared.
    Bytes data(4, '\xAA');
    EXPECT_EQ(qb4_play_get_od_sample_ipmp_descr_data_body(play, h, 1, 4, &data[0]), QB4_ERR_ABSENT);
    EXPECT_EQ(qb4_play_get_od_sample_ipmp_descr_data_body(play, h, 2, 2, &data[0]), QB4_ERR_ARG);
    ASSERT_EQ(qb4_play_get_od_sample_ipmp_descr_data_body(play, h, 2, 4, &data[0]), QB4_OK);
    EXPECT_EQ(data, Bytes("xyz", 3) + pad(1));

    // The pointer of the first object descriptor names IPMP descriptor 7, the second in the list.
    int32_t index = 0;
    // Follows a pointer in one step: descriptor 1, pointer 1 holds ID 7, and the list is searched
    // for that ID. The index handed back is the position in the list, counted from 1.
    ASSERT_EQ(qb4_play_get_od_sample_od_info(play, h, 1, 1, &ipmpInfo, &index), QB4_OK);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(ipmpInfo.IPMP_DescriptorID, 7);
    EXPECT_EQ(ipmpInfo.IPMPS_Type, 3);
    EXPECT_EQ(ipmpInfo.data_size, 3u);
    qb4_play_fin_od_sample(play, h);
}

TEST(Qb4Refs, DescriptorHeaders)
{
    struct Row {
        Bytes bytes;
        qb4_retcode rc;
        uint64_t total;
        uint32_t header;
    };
    // The size comes in groups of 7 bits, and a set top bit says that another byte follows. The
    // bytes 0x81 0x00 make 1 * 128 + 0 = 128, and the total adds the 3 header bytes: 131. The
    // totals reach past these short buffers and are still accepted, so the range of the body is
    // not judged here.
    const Row rows[] = {
        {Bytes("\x11\x05", 2), QB4_OK, 7, 2},
        {Bytes("\x11\x81\x00", 3), QB4_OK, 131, 3},
        {Bytes("\x11\x80\x80\x80\x05", 5), QB4_OK, 10, 5},
        {Bytes("\x11\x80\x80\x80\x80\x05", 6), QB4_ERR_MALFORMED, 0, 0}, // still continued after four bytes
        {Bytes("\x11\x80", 2), QB4_ERR_MALFORMED, 0, 0},                 // continued past the buffer
        {Bytes("\x11", 1), QB4_ERR_MALFORMED, 0, 0},
    };
    for (const Row& row : rows) {
        qb4_tag_property tag{};
        const auto* b = reinterpret_cast<const uint8_t*>(row.bytes.data());
        ASSERT_EQ(qb4_l_play_hndl_get_tag_property(b, 0, row.bytes.size(), &tag), row.rc);
        // Refused rows have no meaningful total or header to compare.
        if (row.rc == QB4_OK) {
            EXPECT_EQ(tag.tag, 0x11);
            EXPECT_EQ(tag.total, row.total);
            EXPECT_EQ(tag.header, row.header);
        }
    }
}

TEST(Qb4Refs, UuidListsInARange)
{
    const Bytes privateType = "\x50\x8E\x0C\xF1\x21\x86\x4C\xCF\xAA\xB2\x63\x44\xD2\x49\x80\x06";
    const Bytes otherType(16, '\x11');
    // The range mixes both families of uuid boxes with a free box. The private list must skip the
    // maker boxes, the maker list must skip the two others, and neither may stop at the free box.
    const Bytes range = box("uuid", privateType + "book") + makerUuid("MTSD", "m") + box("free", "") +
                        makerUuid("LICI", "li") + box("uuid", otherType) + makerUuid("MTSD", "second");
    const Bytes file = fileOf({}, {}, range);
    // The range is the last thing in the file, so its start is found from the end without adding
    // up the boxes before it.
    const uint64_t start = file.size() - range.size();
    Opened f(file);
    void* play = f.play();
    ASSERT_EQ(f.reader.openResult(), QB4_OK);

    qb4_uuid_priv_hndl* priv = nullptr;
    // A uuid box takes at least 24 bytes, 8 of header and 16 of user type. A range of 23 cannot
    // hold one and is refused as an argument.
    EXPECT_EQ(qb4_play_init_uuid_priv(play, start, 23, &priv), QB4_ERR_ARG);
    ASSERT_EQ(qb4_play_init_uuid_priv(play, start, range.size(), &priv), QB4_OK);
    int32_t count = 0;
    ASSERT_EQ(qb4_play_get_uuid_priv_num(play, priv, &count), QB4_OK);
    EXPECT_EQ(count, 2);
    qb4_play_uuid_priv_info info{};
    ASSERT_EQ(qb4_play_get_uuid_priv_info(play, priv, 1, &info), QB4_OK);
    EXPECT_EQ(info.box.offset, start);
    // The box is 8 + 16 + 4 = 28 bytes; its content, "book", starts after the header and the user
    // type.
    EXPECT_EQ(info.box.size, 28u);
    EXPECT_EQ(info.content.offset, start + 24);
    EXPECT_EQ(info.content.size, 4u);
    // The 16 bytes of the user type are handed out as four big-endian words.
    EXPECT_EQ(info.user_type[0], 0x508E0CF1u);
    EXPECT_EQ(info.user_type[3], 0xD2498006u);
    const uint32_t wanted[4] = {0x11111111u, 0x11111111u, 0x11111111u, 0x11111111u};
    int32_t found = 0;
    // The search starts at entry 1 and reports the number of the match, here 2. That box ends with
    // its user type, so its content is empty but the entry is still listed.
    ASSERT_EQ(qb4_play_search_uuid_priv_info(play, priv, 1, wanted, &found, &info), QB4_OK);
    EXPECT_EQ(found, 2);
    EXPECT_EQ(info.content.size, 0u);
    // Starting one past the last entry is absent, so a caller can go on searching from found + 1
    // until this code comes back.
    EXPECT_EQ(qb4_play_search_uuid_priv_info(play, priv, 3, wanted, &found, &info), QB4_ERR_ABSENT);
    qb4_play_fin_uuid_priv(play, priv);

    struct Row {
        uint32_t kind;
        std::vector<uint64_t> contentSizes;
    };
    // 0xFFFFFFFF takes maker boxes of any kind, in file order. A kind that does not occur gives an
    // empty list and not an error, as the PROF row shows.
    const Row rows[] = {{0xFFFFFFFFu, {1, 2, 6}}, {fourcc("MTSD"), {1, 6}}, {fourcc("LICI"), {2}}, {fourcc("PROF"), {}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        qb4_uuid_tamo_hndl* list = nullptr;
        ASSERT_EQ(qb4_play_init_uuid(play, start, range.size(), row.kind, &list), QB4_OK);
        ASSERT_EQ(qb4_play_get_uuid_num(play, list, &count), QB4_OK);
        ASSERT_EQ(count, int32_t(row.contentSizes.size()));
        for (uint32_t i = 0; i < row.contentSizes.size(); ++i) {
            qb4_play_uuid_info u{};
            ASSERT_EQ(qb4_play_get_uuid_info(play, list, i + 1, &u), QB4_OK);
            EXPECT_EQ(u.content.size, row.contentSizes[i]);
            // The kind is part of the 16-byte user type, so the distance between box and content
            // size is the same 24 bytes as for private boxes.
            EXPECT_EQ(u.box.size, u.content.size + 24);
        }
        qb4_play_fin_uuid(play, list);
    }
    qb4_uuid_tamo_hndl* list = nullptr;
    ASSERT_EQ(qb4_play_init_uuid(play, start, range.size(), 0xFFFFFFFFu, &list), QB4_OK);
    qb4_play_uuid_info u{};
    // The list holds all kinds, and numbers count within it: from entry 2, which is LICI, the next
    // MTSD is entry 3.
    ASSERT_EQ(qb4_play_search_uuid_info(play, list, 2, fourcc("MTSD"), &found, &u), QB4_OK);
    EXPECT_EQ(found, 3);
    EXPECT_EQ(u.kind, fourcc("MTSD"));
    EXPECT_EQ(qb4_play_search_uuid_info(play, list, 4, fourcc("MTSD"), &found, &u), QB4_ERR_ABSENT);
    qb4_play_fin_uuid(play, list);

    // A maker box whose kind is 0 is searched for like any other kind.
    const Bytes zeroKind = box("uuid", pad(4) + Bytes("\x21\xD2\x4F\xCE\xBB\x88\x69\x5C\xFA\xC9\xC7\x40", 12) + "z");
    const Bytes zeroFile = fileOf({}, {}, zeroKind);
    Opened z(zeroFile);
    ASSERT_EQ(z.reader.openResult(), QB4_OK);
    // The list is opened for any kind and only the search below asks for 0, so 0 must not be taken
    // to mean any kind there.
    ASSERT_EQ(qb4_play_init_uuid(z.play(), zeroFile.size() - zeroKind.size(), zeroKind.size(), 0xFFFFFFFFu, &list),
              QB4_OK);
    ASSERT_EQ(qb4_play_search_uuid_info(z.play(), list, 1, 0, &found, &u), QB4_OK);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(u.kind, 0u);
    EXPECT_EQ(u.content.size, 1u);
    qb4_play_fin_uuid(z.play(), list);

    // A uuid box too short for its user type, inside a box that the walk does not enter.
    const Bytes shortUuid = box("uuid", Bytes(10, 'u')) + box("free", pad(16));
    // The skip box hides the damage from the open, so the error below comes from the list
    // functions alone.
    Opened g(fileOf({}, {}, box("skip", shortUuid)));
    ASSERT_EQ(g.reader.openResult(), QB4_OK);
    // The offset adds ftyp (20), the movie box with its header (8) and mvhd (108), and the skip
    // header (8). The range is 18 + 24 = 42 bytes, above the minimum of 24, so the 18-byte uuid
    // box is what gets refused.
    EXPECT_EQ(qb4_play_init_uuid(g.play(), 20 + 108 + 8 + 8, shortUuid.size(), 0xFFFFFFFFu, &list), QB4_ERR_MALFORMED);
    EXPECT_EQ(qb4_play_init_uuid_priv(g.play(), 20 + 108 + 8 + 8, shortUuid.size(), &priv), QB4_ERR_MALFORMED);
}

TEST(Qb4Refs, BoxLocations)
{
    const Bytes book = "\x50\x8E\x0C\xF1\x21\x86\x4C\xCF\xAA\xB2\x63\x44\xD2\x49\x80\x06";
    // Both handlers have four letters, so the two tracks are equally long and half of the total is
    // the size of one.
    const Bytes tracks = track(1, "vide", {}, {}) + track(2, "soun", {}, {});
    const Bytes top = box("mdri", "dr") + makerUuid("MTSD", "mtsd") + box("uuid", book + "bk");
    // The free box is the last child of the movie box, the only place where the drm free query is
    // expected to find it.
    const Bytes file = fileOf(tracks + box("free", "ff"), {}, top);
    Opened f(file);
    void* play = f.play();
    ASSERT_EQ(f.reader.openResult(), QB4_OK);

    const uint64_t moov = 20, mvhd = 108;
    const uint64_t trak2 = moov + 8 + mvhd + tracks.size() / 2;
    // The three top-level boxes close the file, so their combined size taken from the end gives
    // the end of the movie box.
    const uint64_t afterMoov = file.size() - top.size();
    struct Row {
        const char* what;
        qb4_retcode (*query)(void*, qb4_play_box_location_info*);
        qb4_play_box_location_info expected;
    };
    // The boxes after the movie box are 10, 28 and 26 bytes long, so they start at 0, 10 and 38
    // from its end. A plain payload begins 8 bytes into its box and a uuid payload 24 bytes in,
    // past the user type. The free box is the movie box's last 10 bytes.
    const Row rows[] = {
        {"moov", qb4_play_get_moov_location, {{moov, afterMoov - moov}, {moov + 8, afterMoov - moov - 8}}},
        {"mdri", qb4_play_get_mdri_location, {{afterMoov, 10}, {afterMoov + 8, 2}}},
        {"MTSD", qb4_play_get_uuid_mtsd_location, {{afterMoov + 10, 28}, {afterMoov + 34, 4}}},
        {"book", qb4_play_get_uuid_book_location, {{afterMoov + 38, 26}, {afterMoov + 62, 2}}},
        {"free", qb4_play_get_drm_free_location, {{afterMoov - 10, 10}, {afterMoov - 2, 2}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        qb4_play_box_location_info got{};
        ASSERT_EQ(row.query(play, &got), QB4_OK);
        EXPECT_EQ(got.box.offset, row.expected.box.offset);
        EXPECT_EQ(got.box.size, row.expected.box.size);
        EXPECT_EQ(got.payload.offset, row.expected.payload.offset);
        EXPECT_EQ(got.payload.size, row.expected.payload.size);
    }
    qb4_play_box_location_info got{};
    // Tracks are located by number from 1, and no track has to be in use for it.
    ASSERT_EQ(qb4_play_get_trak_location(play, 2, &got), QB4_OK);
    EXPECT_EQ(got.box.offset, trak2);
    EXPECT_EQ(got.payload.offset, trak2 + 8);
    EXPECT_EQ(qb4_play_get_trak_location(play, 3, &got), QB4_ERR_ABSENT);

    // A free box that is not the movie box's last child, and a file without the top-level boxes.
    Opened g(fileOf(tracks + box("free", "ff") + box("udta", "")));
    for (auto query : {qb4_play_get_drm_free_location, qb4_play_get_mdri_location, qb4_play_get_uuid_mtsd_location,
                       qb4_play_get_uuid_book_location})
        EXPECT_EQ(query(g.play(), &got), QB4_ERR_ABSENT);

    // A movie box that opens the file is found like any other.
    const Bytes header = full("mvhd", 0, pad(8) + be32(1000) + be32(0) + pad(80));
    const Bytes first = box("moov", header + tracks);
    Opened h(first);
    ASSERT_EQ(h.reader.openResult(), QB4_OK);
    EXPECT_NE(h.reader.status() & QB4_STATUS_MOOV, 0u);
    ASSERT_EQ(qb4_play_get_moov_location(h.play(), &got), QB4_OK);
    // Offset 0 is a real position here, so it cannot serve as a mark for a box that was not found.
    EXPECT_EQ(got.box.offset, 0u);
    EXPECT_EQ(got.box.size, first.size());
    EXPECT_EQ(got.payload.offset, 8u);
    EXPECT_EQ(got.payload.size, first.size() - 8);
    ASSERT_EQ(qb4_play_get_trak_location(h.play(), 2, &got), QB4_OK);
    // Without ftyp the movie header box starts at 8, and the second track follows it and the first
    // track.
    EXPECT_EQ(got.box.offset, 8 + header.size() + tracks.size() / 2);
}

TEST(Qb4Refs, CountsPastTheBoxAndOversizedListsStayBounded)
{
    // Stated counts of 2^32 - 1 over two entries each: the entries present are read and nothing large
    // is allocated.
    const Bytes edits = box("edts", full("elst", 0, be32(0xFFFFFFFFu) + be32(10) + be32(0) + be32(0x10000) +
                                                         be32(20) + be32(5) + be32(0x10000)));
    // The url texts have no closing zero; each runs to the end of its box.
    const Bytes dref = full("dref", 0, be32(0xFFFFFFFFu) + full("url ", 0, "a") + full("url ", 0, "b"));
    // Reset before the file is opened, so that the peak covers opening, the track and both lists.
    allocations().largest = 0;
    {
        Opened f(fileOf(track(1, "vide", dref, {}, edits)));
        void* play = f.play();
        ASSERT_EQ(qb4_play_use_track(play, 1), QB4_OK);
        qb4_elst_hndl* elst = nullptr;
        ASSERT_EQ(qb4_play_init_elst(play, 1, &elst), QB4_OK);
        int32_t count = 0;
        ASSERT_EQ(qb4_play_get_elst_entry_num(play, elst, &count), QB4_OK);
        EXPECT_EQ(count, 2);
        qb4_play_fin_elst(play, elst);
        qb4_dref_hndl* h = nullptr;
        ASSERT_EQ(qb4_play_init_dref(play, 1, &h), QB4_OK);
        ASSERT_EQ(qb4_play_get_dref_entry_num(play, h, &count), QB4_OK);
        EXPECT_EQ(count, 2);
        qb4_play_fin_dref(play, h);
    }
    // Room for 2^32 - 1 edits of 12 bytes would be about 51 GB. Staying below 64 KB shows that the
    // stated count does not set the size of an allocation.
    EXPECT_LT(allocations().largest, 64u * 1024);

    // A reference box of 70000 track IDs is more than a handle holds: refused, nothing handed out.
    Bytes ids;
    // Unlike the counts above, these IDs are really present: 280000 bytes of them.
    for (uint32_t i = 0; i < 70000; ++i)
        ids += be32(i + 1);
    Opened f(fileOf(track(1, "vide", {}, {}, box("tref", box("cdsc", ids)))));
    ASSERT_EQ(qb4_play_use_track(f.play(), 1), QB4_OK);
    qb4_tref_hndl* tref = nullptr;
    // An oversized list is refused as a whole and not cut to what would fit, so a caller never
    // gets a partial list that looks complete.
    EXPECT_EQ(qb4_play_init_tref(f.play(), 1, fourcc("cdsc"), &tref), QB4_ERR_MALFORMED);
    EXPECT_EQ(tref, nullptr);
}

namespace {

// Opens the bytes and runs every reference, descriptor, uuid-list and location query on every track;
// returns the largest code met.
qb4_retcode exerciseRefs(const Bytes& bytes)
{
    Reader r(bytes);
    qb4_retcode worst = r.openResult();
    // Notes only calls that must succeed once their handle or track is there. A failed init is not
    // noted, because a track may rightly lack an edit list or samples.
    const auto note = [&](qb4_retcode rc) {
        if (rc > worst)
            worst = rc;
    };
    void* play = r.play();
    // A failed open can leave no play handle; its code is then the whole result.
    if (!play)
        return worst;
    uint32_t tracks = 0;
    qb4_play_get_track_num(play, &tracks);
    for (uint32_t t = 1; t <= tracks; ++t) {
        qb4_play_box_location_info where{};
        // Asked before the track is taken into use, so tracks that are refused below are still
        // located.
        note(qb4_play_get_trak_location(play, t, &where));
        // A damaged track is passed over, and the tracks after it are still examined.
        if (qb4_play_use_track(play, t) != QB4_OK)
            continue;
        qb4_tref_hndl* tref = nullptr;
        // From here on, a handle that was opened is finished inside its own branch. The caller
        // compares live allocations before and after, so an early exit that skipped a fin call
        // would show up as a leak.
        if (qb4_play_init_tref(play, t, 0xFFFFFFFFu, &tref) == QB4_OK) {
            int32_t n = 0;
            qb4_play_get_tref_entry_num(play, tref, &n);
            for (int32_t i = 1; i <= n; ++i) {
                uint32_t id = 0;
                note(qb4_play_get_tref_entry_info(play, tref, uint32_t(i), &id));
            }
            qb4_play_fin_tref(play, tref);
        }
        qb4_dref_hndl* dref = nullptr;
        if (qb4_play_init_dref(play, t, &dref) == QB4_OK) {
            int32_t n = 0;
            qb4_play_get_dref_entry_num(play, dref, &n);
            for (int32_t i = 1; i <= n; ++i) {
                // The texts are not looked at; the calls are there to run the copying code on
                // damaged entries, and their codes are ignored.
                char text[64];
                qb4_play_get_dref_name_body(play, dref, uint32_t(i), sizeof text, text);
                qb4_play_get_dref_location_body(play, dref, uint32_t(i), sizeof text, text);
            }
            qb4_play_fin_dref(play, dref);
        }
        qb4_elst_hndl* elst = nullptr;
        if (qb4_play_init_elst(play, t, &elst) == QB4_OK) {
            // In the sample file the first edit lasts 1000 with a media time of 0xFFFFFFFF and the
            // second lasts 2000 from 0. So 0 and 500 fall into the first, 1500 into the second,
            // and the largest value lies past both. All four must succeed on the undamaged file.
            for (uint64_t movie : {0ull, 500ull, 1500ull, ~0ull}) {
                int32_t empty = 0;
                uint64_t media = 0;
                note(qb4_play_get_mediatime_by_movietime(play, t, elst, 1, movie, &empty, &media));
            }
            qb4_play_fin_elst(play, elst);
        }
        // The sample file has one sample in track 1 and none in track 2, so the other numbers
        // exercise the refusal.
        for (uint32_t s = 1; s <= 3; ++s) {
            qb4_od_sample_hndl* od = nullptr;
            if (qb4_play_init_od_sample(play, t, s, &od) != QB4_OK)
                continue;
            int32_t n = 0;
            qb4_play_get_od_sample_mp4_od_num(play, od, &n);
            for (int32_t i = 1; i <= n; ++i) {
                qb4_play_mp4_od_info info{};
                qb4_play_get_od_sample_mp4_od_info(play, od, uint32_t(i), &info);
                qb4_play_ipmp_descr_info ipmp{};
                int32_t index = 0;
                // Asks for the first pointer of each descriptor without checking that there is
                // one; a refusal is as good as a result here.
                qb4_play_get_od_sample_od_info(play, od, uint32_t(i), 1, &ipmp, &index);
            }
            qb4_play_fin_od_sample(play, od);
        }
        note(qb4_play_unuse_track(play, t));
    }
    qb4_uuid_priv_hndl* priv = nullptr;
    // The range starts at the beginning of the file, so the walk passes over the boxes of each
    // top-level kind. A refusal is not noted, since damaged sizes may rightly cause one.
    if (qb4_play_init_uuid_priv(play, 0, bytes.size(), &priv) == QB4_OK)
        qb4_play_fin_uuid_priv(play, priv);
    qb4_uuid_tamo_hndl* maker = nullptr;
    if (qb4_play_init_uuid(play, 0, bytes.size(), 0xFFFFFFFFu, &maker) == QB4_OK)
        qb4_play_fin_uuid(play, maker);
    return worst;
}

} // namespace

TEST(Qb4Refs, MutatedFieldsAndTruncationsEndWithACode)
{
    const Bytes sample = descr(0x01, descr(0x11, be16(uint16_t(1 << 6 | 0x1F)) + descr(0x0F, be16(9)) +
                                                     descr(0x0A, "\x07"))) +
                         descr(0x05, descr(0x0B, "\x07" + be16(3) + "xyz"));
    const Bytes mdat = box("mdat", sample);
    const Bytes dref = full("dref", 0, be32(3) + full("url ", 0, Bytes("abc", 4)) + full("urn ", 0, Bytes("n\0l", 4)) +
                                           full("url ", 0, Bytes{}).replace(11, 1, "\x01"));
    const Bytes refs = box("tref", box("cdsc", be32(2) + be32(3)) + box("hint", be32(1))) +
                       box("edts", full("elst", 0, be32(2) + be32(1000) + be32(0xFFFFFFFFu) + be32(0x10000) +
                                                       be32(2000) + be32(0) + be32(0x10000)));
    // The first sample starts after ftyp (20) and the mdat header (8), so mdat has to stay
    // directly behind ftyp. Track 2 has references but neither samples nor an edit list, which
    // covers the branches where an init fails.
    const Bytes moov = track(1, "odsm", dref, samplesAt(28, {uint32_t(sample.size())}), refs) +
                       track(2, "vide", dref, {}, box("tref", box("sync", be32(1))));
    const Bytes file = fileOf(moov + box("free", "ff"), mdat,
                              box("mdri", "d") + makerUuid("MTSD", "x") + box("uuid", Bytes(16, '\x22') + "p"));
    // The undamaged file must pass with no code at all; otherwise the sweep below would start from
    // a file that is refused early and reach little of the code.
    ASSERT_EQ(exerciseRefs(file), QB4_OK);

    size_t mutants = 0;
    const auto expectBounded = [&](const Bytes& mutant, const std::string& what) {
        SCOPED_TRACE(what);
        ++mutants;
        // The peak is cleared for each mutant, so one large allocation is reported with the change
        // that caused it.
        allocations().largest = 0;
        const uint64_t liveBefore = allocations().live;
        // Any code up to QB4_ERR_INTERNAL is accepted, since a changed word may leave the file
        // readable or not. What counts is that the run ends, stays under 1 MB per allocation and
        // gives back all memory.
        EXPECT_LE(exerciseRefs(mutant), QB4_ERR_INTERNAL);
        EXPECT_LT(allocations().largest, 1u << 20);
        // The reader is local to exerciseRefs and already destroyed here, so the count must be
        // back where it was, on failed opens as well.
        EXPECT_EQ(allocations().live, liveBefore);
    };
    // Steps of 2 with words of 4 bytes overlap, so 16-bit fields and 32-bit fields that are not on
    // a multiple of 4 are hit too. The condition keeps the last word inside the file.
    for (size_t at = 0; at + 4 <= file.size(); at += 2) {
        // Read as box sizes, 0 and 1 have special meanings, 7 is less than a header and 0xFFFFFFFF
        // reaches past the file. The same values also land in counts, offsets and IDs.
        for (uint32_t value : {0u, 1u, 7u, 0xFFFFFFFFu, 0x7Fu}) {
            Bytes mutant = file;
            write32(mutant, at, value);
            expectBounded(mutant, "word " + std::to_string(value) + " at " + std::to_string(at));
        }
    }
    // Starts with the empty file. A step of 5 makes the cuts fall at varying places within the
    // 4-byte fields.
    for (size_t size = 0; size < file.size(); size += 5)
        expectBounded(file.substr(0, size), "cut at " + std::to_string(size));
    // The sweeps make about 2.7 mutants per byte, five values every 2 bytes and one cut every 5. A
    // smaller number than the file size would mean that a loop ended early.
    EXPECT_GT(mutants, file.size());
}
