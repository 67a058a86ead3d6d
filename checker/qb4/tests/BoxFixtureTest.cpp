// Small files built box by box: the walk's status and errors, the maker's profile box, a meta box behind
// the first movie fragment, sample location and timing, the cache budget split and sample groups.
#include <gtest/gtest.h>

#include "qb4_test_support.h"

using namespace qb4_testing;

namespace {

// Filler for fields a test leaves at zero; the length has to be exact, since the fields that
// follow are found by their position.
Bytes zeros(size_t n) { return Bytes(n, '\0'); }

// Major brand, minor version 0 and one compatible brand: 12 bytes of payload, so 20 bytes with the
// box header.
Bytes ftyp() { return box("ftyp", "isom" + be32(0) + "isom"); }

// Version 0 layout: two 4-byte times, the timescale, a duration, then 80 bytes of rate, volume,
// matrix and next track id. The duration is written as 0, so a non-zero movie duration in a test
// has to come from the tracks.
Bytes mvhd(uint32_t timescale) { return full("mvhd", 0, zeros(8) + be32(timescale) + be32(0) + zeros(80)); }

// Writes the values alone, with no count in front; the caller writes the count, which lets a test
// state one that differs from the values given.
Bytes table32(const std::vector<uint32_t>& values)
{
    Bytes out;
    for (uint32_t v : values)
        out += be32(v);
    return out;
}

Bytes avc1Entry()
{
    // The low two bits of 0xFF give 4-byte NAL lengths and the low five bits of 0xE1 give one SPS,
    // here the 3 bytes "abc"; one PPS of 2 bytes, "de", follows. Nothing comes after the PPS, so
    // although the profile is 100 the record has no extension part, which two tests rely on.
    const Bytes avcC = box("avcC", Bytes{1, 100, 0, 30, char(0xFF), char(0xE1)} + be16(3) + "abc" + Bytes{1} + be16(2) +
                                       "de");
    // The 78 fixed bytes of a visual sample entry: data reference index 1, 320 by 240, 72 dpi as
    // 16.16 numbers, one frame per sample and depth 24. A child box such as avcC is looked for
    // right after them, so a wrong length here would shift it.
    const Bytes fixed = zeros(6) + be16(1) + zeros(16) + be16(320) + be16(240) + be32(0x480000) + be32(0x480000) +
                        zeros(4) + be16(1) + zeros(32) + be16(24) + be16(0xFFFF);
    return box("avc1", fixed + avcC);
}

// A track of a handler with its sample entries; sample tables given as stbl children, `extra` after mdia.
Bytes trakOf(const char* handler, uint32_t entryCount, const Bytes& entries, uint32_t id, uint32_t timescale,
             uint32_t duration, const Bytes& stblChildren, const Bytes& extra = {})
{
    // The 68 zero bytes after the track id cover the track duration too, so the track header gives
    // no length; the media header and an edit list do.
    const Bytes tkhd = full("tkhd", 0, zeros(8) + be32(id) + zeros(68));
    const Bytes mdhd = full("mdhd", 0, zeros(8) + be32(timescale) + be32(duration) + be16(0x55C4) + be16(0));
    // The handler is appended as it stands, so it must be exactly four characters or the fields
    // after it move.
    const Bytes hdlr = full("hdlr", 0, be32(0) + handler + zeros(12) + "name");
    // The count is passed apart from the entry bytes, so a test can state 0 while an entry is
    // still there.
    const Bytes stsd = full("stsd", 0, be32(entryCount) + entries);
    // The vmhd box is written for sound, subtitle and graphics tracks as well; what changes
    // between kinds of track is the handler and the entries.
    const Bytes minf = box("minf", full("vmhd", 0, zeros(8)) + box("stbl", stsd + stblChildren));
    return box("trak", tkhd + box("mdia", mdhd + hdlr + minf) + extra);
}

// A video track with one avc1 entry.
Bytes trak(uint32_t id, uint32_t timescale, uint32_t duration, const Bytes& stblChildren, const Bytes& extra = {})
{
    return trakOf("vide", 1, avc1Entry(), id, timescale, duration, stblChildren, extra);
}

// The movie timescale is 1000, so movie times in these tests are milliseconds. `extra` goes after
// the tracks, as mvex does, while a track's own extras go inside its trak.
Bytes movie(const Bytes& traks, const Bytes& extra = {}) { return ftyp() + box("moov", mvhd(1000) + traks + extra); }

// The example track: 100 samples of 500 bytes, delta 1001, 10 samples per chunk, chunks 1 and 2 at 1000
// and 6000.
Bytes exampleTrack()
{
    // 500 bytes each, so a chunk of 10 samples spans 5000 bytes and chunk 2 at 6000 starts right
    // where chunk 1 ends.
    std::vector<uint32_t> sizes(100, 500);
    std::vector<uint32_t> chunks{1000, 6000};
    // Chunks 3 to 10 lie at 30000, 35000 and so on up to 65000, leaving a gap after chunk 2. The
    // file has no mdat: the offsets are plain numbers for the lookup to compute with.
    for (uint32_t c = 2; c < 10; ++c)
        chunks.push_back(20000 + c * 5000);
    // One stts run covers the 100 samples, one stsc entry gives 10 samples to each chunk from
    // chunk 1 on, and the stsz default size of 0 means that a size per sample follows.
    const Bytes stbl = full("stts", 0, be32(1) + be32(100) + be32(1001)) +
                       full("stsc", 0, be32(1) + be32(1) + be32(10) + be32(1)) +
                       full("stsz", 0, be32(0) + be32(100) + table32(sizes)) +
                       full("stco", 0, be32(10) + table32(chunks));
    // The media duration 100100 is 100 samples of 1001, so times counted from the start and from
    // the end of the track agree.
    return movie(trak(1, 30000, 100100, stbl));
}

} // namespace

TEST(Qb4Boxes, StatusAndMalformedHeaders)
{
    // `status` has a meaning only where `open` is QB4_OK; the failing rows hold 0 as a filler that
    // is not compared.
    struct Row {
        const char* name;
        Bytes bytes;
        qb4_retcode open;
        uint32_t status;
    };
    // Sizes below their own header (4 in the 64-bit form, 5 in the 32-bit form) are malformed,
    // while seven bytes, too few for any header, open with status 0. A free box adds 0x2000 to the
    // status when it is the last child of the moov, and nothing when mvhd follows it. The tfra row
    // has 4 + 11 = 15 payload bytes, one short of the 16 that its fixed fields take. The first
    // literal is split because "abc" would otherwise be read as part of the hex escape.
    const Row rows[] = {
        {"seven bytes", Bytes("\0\0\0\x07" "abc", 7), QB4_OK, 0},
        {"64-bit size of 4", be32(1) + "free" + be64(4) + zeros(8), QB4_ERR_MALFORMED, 0},
        {"32-bit size of 5", be32(5) + "free" + zeros(8), QB4_ERR_MALFORMED, 0},
        {"trex without trak", ftyp() + box("moov", mvhd(1000) + box("mvex", full("trex", 0, zeros(20)))),
         QB4_ERR_MALFORMED, 0},
        {"size 0 runs to the end", ftyp() + be32(0) + "moov" + mvhd(1000), QB4_OK, 0x50},
        {"trailing free box of the moov", ftyp() + box("moov", mvhd(1000) + box("free", zeros(4))), QB4_OK, 0x2050},
        {"free box followed by another", ftyp() + box("moov", box("free", "") + mvhd(1000)), QB4_OK, 0x50},
        {"version 1 meta", ftyp() + full("meta", 1, ""), QB4_ERR_MALFORMED, 0},
        {"tfra payload of 15 bytes", ftyp() + box("mfra", full("tfra", 1, zeros(11))), QB4_ERR_MALFORMED, 0},
        {"mfro of version 1 found from the end", ftyp() + box("moov", mvhd(1000)) + box("moof", "") +
             full("mfro", 1, be32(8)),
         QB4_ERR_MALFORMED, 0},
        {"4097 empty tracks", ftyp() + box("moov", mvhd(1000) + [] {
             // The lambda is called in place, so the row holds the finished bytes: 4097 boxes of 8
             // bytes each.
             Bytes traks;
             for (int i = 0; i < 4097; ++i)
                 traks += box("trak", "");
             return traks;
         }()),
         QB4_ERR_MALFORMED, 0},
    };
    // Each row gets a reader of its own, so no state passes from one file to the next.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reader r(row.bytes);
        EXPECT_EQ(r.openResult(), row.open);
        if (row.open == QB4_OK) {
            EXPECT_EQ(r.status(), row.status);
        }
    }
}

TEST(Qb4Boxes, TfraEntrySizeFollowsVersionAndLengthFields)
{
    struct Row {
        uint32_t version_flags, length_size;
        qb4_retcode rc;
        uint32_t size;
    };
    // An entry is a time and an offset, 4 bytes each in version 0 and 8 each in version 1, then
    // three numbers whose lengths are 2-bit fields holding length minus 1. 0x3F gives 8 + 4 + 4 +
    // 4 = 20; 0x24 is 10 01 00, so version 1 gives 16 + 3 + 2 + 1 = 22. Version 2 is refused.
    const Row rows[] = {
        {0, 0, QB4_OK, 11},          {0, 0x3F, QB4_OK, 20},          {0x01000000, 0, QB4_OK, 19},
        {0x01000000, 0x24, QB4_OK, 22}, {0x02000000, 0, QB4_ERR_ARG, 0},
    };
    for (const Row& row : rows) {
        // Starts at 0 so that the version 2 row also shows that a refused call leaves the output
        // as it was.
        uint32_t size = 0;
        EXPECT_EQ(qb4_l_play_get_tfra_one_entry_size(row.version_flags, row.length_size, &size), row.rc);
        EXPECT_EQ(size, row.size);
    }
}

TEST(Qb4Boxes, ProfileEntries)
{
    // The last word is read as two 16-bit halves: 0x00040003 gives the high value 4 and the low
    // value 3 checked below.
    const Bytes vprf = full("VPRF", 0, zeros(36) + be32(0x00040003));
    const Bytes aprf = full("APRF", 0, zeros(32));
    // The second word is the entry count, 3 here for one VPRF and two APRF; a count below the
    // number of children hides the later ones, as the end of this test shows.
    const Bytes prof = makerUuid("PROF", be32(0) + be32(3) + vprf + aprf + aprf);
    Reader r(ftyp() + prof);
    ASSERT_EQ(r.openResult(), QB4_OK);
    EXPECT_EQ(r.status(), 0x30u);
    qb4_play_prof_entry_num_info n{};
    ASSERT_EQ(qb4_play_get_uuid_prof_entry_num(r.play(), &n), QB4_OK);
    EXPECT_EQ(n.fprf, 0u);
    EXPECT_EQ(n.vprf, 1u);
    EXPECT_EQ(n.aprf, 2u);
    EXPECT_EQ(n.bprf, 0u);
    EXPECT_EQ(n.pprf, 0u);
    qb4_play_vprf_info v{};
    // Entries are numbered from 1 within their own kind, so with a single VPRF number 2 is absent.
    ASSERT_EQ(qb4_play_get_uuid_prof_vprf_info(r.play(), 1, &v), QB4_OK);
    EXPECT_EQ(v.value10_high, 4);
    EXPECT_EQ(v.value10_low, 3);
    EXPECT_EQ(qb4_play_get_uuid_prof_vprf_info(r.play(), 2, &v), QB4_ERR_ABSENT);
    qb4_play_aprf_info a{};
    // APRF number 2 is the third child of the box: the number counts the APRF entries and not the
    // position among the children.
    EXPECT_EQ(qb4_play_get_uuid_prof_aprf_info(r.play(), 2, &a), QB4_OK);

    // The entry count limits the children read; a box whose user type differs in one byte is not the maker's.
    Bytes other = makerUuid("PROF", be32(0) + be32(1) + vprf);
    // Skips the 8-byte box header and changes the last of the 16 user type bytes. The box stays
    // well formed, so the user type is the one thing that can rule it out.
    other[8 + 15] ^= 1;
    // The count of 1 stops after the VPRF, which hides the APRF behind it. The changed box holds a
    // VPRF of its own: taking it for the maker's would disturb the counts checked below.
    Reader limited(ftyp() + makerUuid("PROF", be32(0) + be32(1) + vprf + aprf) + other);
    ASSERT_EQ(qb4_play_get_uuid_prof_entry_num(limited.play(), &n), QB4_OK);
    EXPECT_EQ(n.vprf, 1u);
    EXPECT_EQ(n.aprf, 0u);
}

TEST(Qb4Boxes, FileMetaAfterTheFirstMovieFragmentIsFound)
{
    // The trex names track 1, which does exist here; a trex in a movie without tracks makes the
    // opening fail, as the first test shows.
    const Bytes mvex = box("mvex", full("trex", 0, be32(1) + be32(1) + zeros(12)));
    const Bytes xml = full("xml ", 0, "<a/>");
    const Bytes meta = full("meta", 0, full("hdlr", 0, be32(0) + "mp7t" + zeros(12)) + xml);
    // `head` is everything in front of the meta box, so its size is the file offset where that box
    // starts.
    const Bytes head = movie(trak(1, 1000, 0, Bytes{}), mvex) + box("moof", zeros(8)) + box("mdat", zeros(4));
    Reader r(head + meta);
    ASSERT_EQ(r.openResult(), QB4_OK);
    // Opening does not get as far as the meta box behind the moof, so the status lacks the flag;
    // qb4_play_init_meta then searches for itself and finds the box.
    EXPECT_EQ(r.status() & QB4_STATUS_FILE_META, 0u);
    qb4_meta_hndl* handle = nullptr;
    ASSERT_EQ(qb4_play_init_meta(r.play(), QB4_CONTAINER_FILE, &handle), QB4_OK);
    qb4_box_loc text{};
    ASSERT_EQ(qb4_play_get_meta_xml_info(r.play(), handle, &text), QB4_OK);
    // After `head` come the 12-byte header of the meta full box, the hdlr of 12 + 4 + 4 + 12 = 32
    // bytes and the 12-byte header of the xml box; the location is that of the text alone.
    EXPECT_EQ(text.offset, head.size() + 12 + 32 + 12);
    EXPECT_EQ(text.size, 4u);
    qb4_play_fin_meta(r.play(), handle);
    // The container argument decides where to look: a meta box at file level does not answer for
    // the moov, which has none.
    EXPECT_EQ(qb4_play_init_meta(r.play(), QB4_CONTAINER_MOVIE, &handle), QB4_ERR_ABSENT);

    // The search lists every top-level box: a uuid box too short for its user type refuses the file.
    Reader shortUuid(head + meta + box("uuid", zeros(8)));
    // The short uuid box lies behind the fragment too, so opening does not reach it and still
    // succeeds.
    ASSERT_EQ(shortUuid.openResult(), QB4_OK);
    // The earlier handle has been released; clearing the pointer lets the last check show that a
    // failed call hands out no handle.
    handle = nullptr;
    // Fails although a good meta box comes before the short uuid box: the search does not stop at
    // the first match.
    EXPECT_EQ(qb4_play_init_meta(shortUuid.play(), QB4_CONTAINER_FILE, &handle), QB4_ERR_MALFORMED);
    EXPECT_EQ(handle, nullptr);
}

TEST(Qb4Boxes, SampleLocationAndTiming)
{
    Reader r(exampleTrack());
    ASSERT_EQ(r.openResult(), QB4_OK);
    void* play = r.play();
    qb4_play_sample_info s{};
    EXPECT_EQ(qb4_play_get_sample_info_by_sampleno(play, 1, 15, 1, &s), QB4_ERR_KIND); // not in use
    // Using a track twice succeeds but is not counted: at the end of this test one unuse releases
    // it and a second one fails.
    ASSERT_EQ(qb4_play_use_track(play, 1), QB4_OK);
    ASSERT_EQ(qb4_play_use_track(play, 1), QB4_OK);
    ASSERT_EQ(qb4_play_get_sample_info_by_sampleno(play, 1, 15, 1, &s), QB4_OK);
    // Sample 15 is the fifth of chunk 2, which holds samples 11 to 20: 6000 + 4 * 500 = 8000.
    EXPECT_EQ(s.offset, 8000u);
    EXPECT_EQ(s.duration, 1001u);
    EXPECT_EQ(s.sample_size, 500u);
    EXPECT_EQ(s.is_sync, 1u); // no stss: every sample is a sync sample
    // The run goes from the asked sample to the end of its chunk: samples 15 to 20 are 6 samples,
    // 6 * 500 = 3000 bytes and 6 * 1001 = 6006 units.
    EXPECT_EQ(s.run_sample_count, 6u);
    EXPECT_EQ(s.run_size, 3000u);
    EXPECT_EQ(s.run_duration, 6006u);
    uint64_t time = 0;
    uint32_t duration = 0;
    ASSERT_EQ(qb4_play_get_mediatime_by_sampleno(play, 1, 15, &time, &duration), QB4_OK);
    // Fourteen samples come before sample 15: 14 * 1001 = 14014.
    EXPECT_EQ(time, 14014u);

    int32_t sync = 0;
    uint32_t sample = 0;
    uint64_t decode = 0;
    // With the boundary flag 1 a time belongs to the sample that starts there, so 1001 is sample
    // 2. With 0 the time is taken as an end and names the sample just before it, sample 1.
    ASSERT_EQ(qb4_play_get_sampleno_by_mediatime(play, 1, 1001, 1, &sync, &sample, &decode), QB4_OK);
    EXPECT_EQ(sample, 2u);
    ASSERT_EQ(qb4_play_get_sampleno_by_mediatime(play, 1, 1001, 0, &sync, &sample, &decode), QB4_OK);
    EXPECT_EQ(sample, 1u);
    // 100100 is the end of the last sample, so no sample starts at or covers it when the flag is
    // 1.
    EXPECT_EQ(qb4_play_get_sampleno_by_mediatime(play, 1, 100100, 1, &sync, &sample, &decode), QB4_ERR_ABSENT);
    // The search goes past the given sample. Without an stss box each sample is a sync sample, so
    // forward from 7 the answer is 8.
    ASSERT_EQ(qb4_play_search_sync_sample_by_sampleno(play, 1, 7, 1, &sample, &decode), QB4_OK);
    EXPECT_EQ(sample, 8u);
    EXPECT_EQ(qb4_play_get_sample_info_by_sampleno(play, 1, 101, 0, &s), QB4_ERR_ABSENT);

    // Backward fills count decode times down from the media duration, forward fills up from 0: equal here.
    ASSERT_EQ(qb4_play_get_mediatime_by_sampleno(play, 1, 100, &time, &duration), QB4_OK);
    EXPECT_EQ(time, 99099u);
    uint64_t total = 0;
    ASSERT_EQ(qb4_play_calc_track_media_duration(play, 1, 0, &total), QB4_OK);
    EXPECT_EQ(total, 100100u);

    qb4_stsd_hndl* stsd = nullptr;
    // The handle is released by qb4_play_fin_stsd below, before the track it came from is
    // released.
    ASSERT_EQ(qb4_play_init_stsd(play, 1, &stsd), QB4_OK);
    qb4_play_avcc_info avcc{};
    ASSERT_EQ(qb4_play_get_stsd_avc1_avcc_info(play, stsd, 1, &avcc), QB4_OK);
    EXPECT_EQ(avcc.AVCProfileIndication, 100);
    EXPECT_EQ(avcc.AVCLevelIndication, 30);
    EXPECT_EQ(avcc.sps_count, 1u);
    EXPECT_EQ(avcc.pps_count, 1u);
    EXPECT_EQ(avcc.has_ext, 0u);
    char pps[4] = {};
    ASSERT_EQ(qb4_play_get_stsd_avc1_pps_body(play, stsd, 1, 1, sizeof pps, pps), QB4_OK);
    EXPECT_STREQ(pps, "de");
    qb4_play_audio_sample_entry_info audio{};
    // The entry exists but is a video entry; asking with the call of another kind gives
    // QB4_ERR_KIND, not QB4_ERR_ABSENT.
    EXPECT_EQ(qb4_play_get_stsd_audio_sample_entry_info(play, stsd, 1, &audio), QB4_ERR_KIND);
    qb4_play_fin_stsd(play, stsd);

    EXPECT_EQ(qb4_play_unuse_track(play, 1), QB4_OK);
    EXPECT_EQ(qb4_play_unuse_track(play, 1), QB4_ERR_KIND);
}

TEST(Qb4Boxes, BudgetSplitAmongTables)
{
    std::vector<uint32_t> sizes, chunks;
    // One sample per chunk, so the size table and the chunk table both have 10000 entries and
    // compete for the budget. Sizes repeat every 7 samples and offsets rise by 200, so an answer
    // taken from the wrong window position would mostly show.
    for (uint32_t i = 0; i < 10000; ++i) {
        sizes.push_back(100 + i % 7);
        chunks.push_back(1000 + 200 * i);
    }
    const Bytes stbl = full("stts", 0, be32(1) + be32(10000) + be32(1)) +
                       full("stsc", 0, be32(1) + be32(1) + be32(1) + be32(1)) +
                       full("stsz", 0, be32(0) + be32(10000) + table32(sizes)) +
                       full("stco", 0, be32(10000) + table32(chunks));
    Reader r(movie(trak(1, 1000, 10000, stbl) + trak(2, 1000, 10000, stbl)));
    ASSERT_EQ(r.openResult(), QB4_OK);
    // The test looks past the public calls into the play structure, because the window capacities
    // are not otherwise reported.
    auto* play = static_cast<qb4_play_t*>(r.play());
    ASSERT_EQ(qb4_play_use_track(play, 1), QB4_OK);
    // Taken while track 1 is the only one in use, and read again after track 2 comes in: the
    // capacities change inside the same cache structure.
    const qb4_track_cache* cache = play->cache_first;
    // With one track the tables fit whole, so each capacity equals the entry count: one stts run,
    // one stsc entry, 10000 sizes and 10000 chunk offsets. There is no ctts box, so that window
    // gets nothing.
    EXPECT_EQ(cache->win[QB4_WIN_STTS].capacity, 1u);
    EXPECT_EQ(cache->win[QB4_WIN_CTTS].capacity, 0u);
    EXPECT_EQ(cache->win[QB4_WIN_STSC].capacity, 1u);
    EXPECT_EQ(cache->win[QB4_WIN_SIZE].capacity, 10000u);
    EXPECT_EQ(cache->win[QB4_WIN_CHOF].capacity, 10000u);

    // A second track halves the budget; tables then answer through sliding windows, in either direction.
    ASSERT_EQ(qb4_play_use_track(play, 2), QB4_OK);
    EXPECT_LT(cache->win[QB4_WIN_CHOF].capacity, 10000u);
    // The order jumps between the ends and the middle so that the shrunken windows must be
    // refilled both ways.
    for (uint32_t n : {1u, 9999u, 2u, 5000u, 10000u, 3u}) {
        qb4_play_sample_info s{};
        ASSERT_EQ(qb4_play_get_sample_info_by_sampleno(play, 1, n, 0, &s), QB4_OK);
        // Sample n is alone in chunk n. For n = 9999 the offset is 1000 + 200 * 9998 = 2000600 and
        // the size 100 + 9998 % 7 = 102.
        EXPECT_EQ(s.offset, 1000u + 200 * (n - 1));
        EXPECT_EQ(s.sample_size, 100 + (n - 1) % 7);
    }
}

TEST(Qb4Boxes, SampleGroupDescriptionsAreBoundedByTheirPayload)
{
    // Three 2-byte 'roll' entries behind a stated count of 2^32 - 1.
    const Bytes sgpd = full("sgpd", 1, Bytes("roll") + be32(2) + be32(0xFFFFFFFFu) + be16(0xFFFF) + be16(1) + be16(2));
    // Version 0 has no default length field, so this box ends right after its count and holds no
    // entry bytes at all.
    const Bytes zeroLength = full("sgpd", 0, Bytes("roll") + be32(0xFFFFFFFFu));
    const Bytes stbl = full("stts", 0, be32(0)) + full("stsc", 0, be32(0)) + full("stsz", 0, be32(0) + be32(0)) +
                       full("stco", 0, be32(0)) + sgpd + zeroLength;
    // Cleared before the reader is made, so the peak checked at the end covers the opening and the
    // use of the track but not the building of the file.
    allocations().largest = 0;
    Reader r(movie(trak(1, 1000, 0, stbl)));
    ASSERT_EQ(r.openResult(), QB4_OK);
    auto* play = static_cast<qb4_play_t*>(r.play());
    ASSERT_EQ(qb4_play_use_track(play, 1), QB4_OK);
    // The list keeps the order of the boxes: the version 1 group comes first, the empty one is its
    // `next`.
    const qb4_sgpd* group = play->top.used_first->sgpd_first;
    ASSERT_NE(group, nullptr);
    // Six bytes of entries at 2 bytes each give 3, whatever the count field says.
    EXPECT_EQ(group->entries_read, 3u);
    EXPECT_EQ(group->entries[2].length, 2u);
    ASSERT_NE(group->next, nullptr);
    // With no bytes behind the count, no entry array is made.
    EXPECT_EQ(group->next->entries, nullptr);
    // An allocation sized by the stated count of 2^32 - 1 would be gigabytes; the bound shows that
    // the payload limits it.
    EXPECT_LT(allocations().largest, 4096u);
}

TEST(Qb4Boxes, FourBitSampleSizes)
{
    // Five samples of 1, 2, 3, 4, 5 bytes, one per chunk.
    const Bytes stz2 = full("stz2", 0, zeros(3) + Bytes{4} + be32(5) + Bytes{0x12, 0x34, 0x50});
    const Bytes stbl = full("stts", 0, be32(1) + be32(5) + be32(1)) +
                       full("stsc", 0, be32(1) + be32(1) + be32(1) + be32(1)) + stz2 +
                       full("stco", 0, be32(5) + table32({100, 200, 300, 400, 500}));
    Reader r(movie(trak(1, 1000, 5, stbl)));
    ASSERT_EQ(r.openResult(), QB4_OK);
    ASSERT_EQ(qb4_play_use_track(r.play(), 1), QB4_OK);
    // Asking backward and then forward again reads both halves of a byte in either order; sample 4
    // is the low half of 0x34 and sample 3 the high half.
    for (uint32_t n : {5u, 4u, 3u, 2u, 1u, 3u, 5u}) {
        qb4_play_sample_info s{};
        ASSERT_EQ(qb4_play_get_sample_info_by_sampleno(r.play(), 1, n, 0, &s), QB4_OK);
        EXPECT_EQ(s.sample_size, n);
    }
}

TEST(Qb4Boxes, ItemLocationsWithoutBytesAreBounded)
{
    // 100 items announcing 65535 extents each, every field of size 0: extents take no bytes.
    Bytes items;
    for (uint16_t i = 1; i <= 100; ++i)
        items += be16(i) + be16(0) + be16(0xFFFF);
    // The two zero bytes hold the 4-bit sizes of the offset, length and base offset fields. With
    // these at 0 an item is 6 bytes: its id, the data reference index and the extent count.
    const Bytes iloc = full("iloc", 0, Bytes{0, 0} + be16(100) + items);
    Reader r(ftyp() + full("meta", 0, full("hdlr", 0, be32(0) + "null" + zeros(12)) + iloc));
    ASSERT_EQ(r.openResult(), QB4_OK);
    qb4_meta_hndl* meta = nullptr;
    ASSERT_EQ(qb4_play_init_meta(r.play(), QB4_CONTAINER_FILE, &meta), QB4_OK);
    qb4_play_iloc_info info{};
    ASSERT_EQ(qb4_play_get_meta_iloc_info(r.play(), meta, &info), QB4_OK);
    // The 100 items together announce 6,553,500 extents, and the payload length cannot limit them
    // as they take no bytes. The item table is cut after the first item, which keeps its full
    // 65535, and the call still succeeds.
    EXPECT_EQ(info.item_count, 1u);
    qb4_play_iloc_item_info item{};
    ASSERT_EQ(qb4_play_get_meta_iloc_item_info(r.play(), meta, 1, &item), QB4_OK);
    EXPECT_EQ(item.extent_count, 65535u);
    qb4_play_fin_meta(r.play(), meta);
}

namespace {

// The example track's tables with sync samples 1, 11, 21, ..., 91.
Bytes exampleTables(const Bytes& more = {})
{
    std::vector<uint32_t> sizes(100, 500), chunks{1000, 6000}, sync;
    for (uint32_t c = 2; c < 10; ++c)
        chunks.push_back(20000 + c * 5000);
    // Ten sync samples, each the first of its chunk; sample s decodes at (s - 1) * 1001, so they
    // fall at multiples of 10010.
    for (uint32_t s = 1; s <= 91; s += 10)
        sync.push_back(s);
    // `more` comes after the sample tables, still inside stbl.
    return full("stts", 0, be32(1) + be32(100) + be32(1001)) + full("stsc", 0, be32(1) + be32(1) + be32(10) + be32(1)) +
           full("stsz", 0, be32(0) + be32(100) + table32(sizes)) + full("stco", 0, be32(10) + table32(chunks)) +
           full("stss", 0, be32(uint32_t(sync.size())) + table32(sync)) + more;
}

// Version 0 edits: a 32-bit duration in movie units, a 32-bit media time and the rate 1.0 as two
// 16-bit halves. A media time of 0xFFFFFFFF reads as -1, which marks an empty edit.
Bytes elst0(const std::vector<std::pair<uint32_t, uint32_t>>& edits)
{
    Bytes entries;
    for (const auto& e : edits)
        entries += be32(e.first) + be32(e.second) + be16(1) + be16(0);
    return box("edts", full("elst", 0, be32(uint32_t(edits.size())) + entries));
}

// A maker user-metadata box holding one track property unit (type 10) with the given first value.
Bytes trackProperty(uint32_t value, uint16_t dataSize = 8)
{
    // A `dataSize` below 8 cuts the value data short, which gives a unit that is consistent in its
    // length but too small to be a track property.
    const Bytes data = (be32(value) + zeros(4)).substr(0, dataSize);
    // The unit's size field counts itself: 2 for the size, 4 for the type, 2 + 2 for the two
    // fields after it, then the data, so 10 plus the data length.
    const Bytes unit = be16(uint16_t(10 + data.size())) + be32(10) + be16(0x55C4) + be16(0) + data;
    return makerUuid("USMT", box("MTDT", be16(1) + unit));
}

Bytes audioEntry(const char* code, const Bytes& children)
{
    // The 28 fixed bytes of an audio entry, with 2 channels of 16 bits. The rate is a 16.16
    // number, and 48000 << 16 is above the largest signed 32-bit value, hence the unsigned
    // literal.
    return box(code, zeros(6) + be16(1) + zeros(8) + be16(2) + be16(16) + zeros(4) + be32(48000u << 16) + children);
}

Bytes visualEntry(const char* code, const Bytes& children)
{
    // The same 78 fixed bytes as in avc1Entry, at 64 by 48, but with a free choice of code and
    // children.
    return box(code, zeros(6) + be16(1) + zeros(16) + be16(64) + be16(48) + be32(0x480000) + be32(0x480000) + zeros(4) +
                         be16(1) + zeros(32) + be16(24) + be16(0xFFFF) + children);
}

Bytes emptyTables()
{
    // The tables are present with a count of 0, for tests that look at the sample descriptions and
    // not at samples.
    return full("stts", 0, be32(0)) + full("stsc", 0, be32(0)) + full("stsz", 0, be32(0) + be32(0)) +
           full("stco", 0, be32(0));
}

// Opens the stsd of track 1 of a one-track file; the handle is released with the reader.
struct StsdOf {
    explicit StsdOf(const Bytes& file) : reader(file)
    {
        // Each step runs only if the one before succeeded, so `result` is the first failure, or
        // the outcome of opening the description.
        result = reader.openResult();
        if (result == QB4_OK)
            result = qb4_play_use_track(reader.play(), 1);
        if (result == QB4_OK)
            result = qb4_play_init_stsd(reader.play(), 1, &stsd);
    }
    // The body runs before the members are destroyed, so the handle is released while the reader
    // it belongs to still exists. After a failed step it is called with `stsd` still null.
    ~StsdOf() { qb4_play_fin_stsd(reader.play(), stsd); }
    Reader reader;
    qb4_stsd_hndl* stsd = nullptr;
    // Has no initial value of its own; the constructor's first statement sets it.
    qb4_retcode result;
};

} // namespace

TEST(Qb4Boxes, EditListsMapMovieTimesAndMakeTheMovieDuration)
{
    // Track 1: an empty edit of 1000 movie units, then 2000 units from media time 0 (media 30000/s, 100100
    // long); track 2: no edit list, 60000 media units (2000 movie units).
    const Bytes file = movie(trak(1, 30000, 100100, exampleTables(), elst0({{1000, 0xFFFFFFFFu}, {2000, 0}})) +
                             trak(2, 30000, 60000, exampleTables()));
    Reader r(file);
    ASSERT_EQ(r.openResult(), QB4_OK);
    void* play = r.play();
    qb4_elst_hndl* elst = nullptr;
    // An edit list can be opened only for a track in use, even though the handle later outlives
    // that use.
    EXPECT_EQ(qb4_play_init_elst(play, 1, &elst), QB4_ERR_KIND);
    ASSERT_EQ(qb4_play_use_track(play, 1), QB4_OK);
    ASSERT_EQ(qb4_play_init_elst(play, 1, &elst), QB4_OK);
    int32_t count = 0;
    ASSERT_EQ(qb4_play_get_elst_entry_num(play, elst, &count), QB4_OK);
    EXPECT_EQ(count, 2);
    qb4_play_elst_entry_info edit{};
    ASSERT_EQ(qb4_play_get_elst_entry_info(play, elst, 1, &edit), QB4_OK);
    EXPECT_EQ(edit.segment_duration, 1000u);
    EXPECT_EQ(edit.media_time, -1);
    EXPECT_EQ(edit.media_rate_integer, 1);
    EXPECT_EQ(qb4_play_get_elst_entry_info(play, elst, 3, &edit), QB4_ERR_ABSENT);

    struct Row {
        qb4_elst_hndl* elst;
        int32_t boundary;
        uint64_t movie;
        qb4_retcode rc;
        int32_t empty;
        uint64_t media;
    };
    // One movie unit is 30 media units. Time 1500 is 500 into the second edit, which starts at
    // media time 0, so 15000. With the flag 0 the time is an end: 1000 still belongs to the empty
    // edit, 1001 is one unit into the second and gives 30, and 0 has nothing before it. Without a
    // list the time is simply scaled: 1500 * 30 = 45000.
    const Row rows[] = {
        {elst, 1, 500, QB4_OK, 1, 0},          {elst, 1, 1500, QB4_OK, 0, 15000},
        {elst, 0, 1000, QB4_OK, 1, 0},         {elst, 0, 1001, QB4_OK, 0, 30},
        {elst, 0, 0, QB4_ERR_ABSENT, 0, 0},    {elst, 1, 3000, QB4_OK, 0, 90000}, // past the edits: converted
        {nullptr, 1, 1500, QB4_OK, 0, 45000}, {nullptr, 0, 0, QB4_OK, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.movie) + (row.boundary ? " at" : " before") + (row.elst ? "" : " no list"));
        // Neither start value is an expected answer, so an output the call did not write would
        // fail the comparison.
        int32_t empty = -1;
        uint64_t media = 1;
        ASSERT_EQ(qb4_play_get_mediatime_by_movietime(play, 1, row.elst, row.boundary, row.movie, &empty, &media), row.rc);
        if (row.rc == QB4_OK) {
            EXPECT_EQ(empty, row.empty);
            EXPECT_EQ(media, row.media);
        }
    }
    // The handle belongs to its track; it stays valid after the track is released.
    ASSERT_EQ(qb4_play_use_track(play, 2), QB4_OK);
    int32_t empty = 0;
    uint64_t media = 0;
    // The handle was made for track 1, so using it with track 2 is an argument error although both
    // tracks are in use.
    EXPECT_EQ(qb4_play_get_mediatime_by_movietime(play, 2, elst, 1, 10, &empty, &media), QB4_ERR_ARG);
    ASSERT_EQ(qb4_play_unuse_track(play, 2), QB4_OK);
    ASSERT_EQ(qb4_play_unuse_track(play, 1), QB4_OK);
    ASSERT_EQ(qb4_play_get_elst_entry_info(play, elst, 2, &edit), QB4_OK);
    EXPECT_EQ(edit.segment_duration, 2000u);
    qb4_play_fin_elst(play, elst);

    // Track 1 lasts its edits (3000), track 2 its media duration (2000); media durations 3336 and 2000.
    uint64_t duration = 0;
    // The longest track decides. The media durations are scaled to movie units and rounded down:
    // 100100 / 30 gives 3336, 60000 / 30 gives 2000.
    ASSERT_EQ(qb4_play_get_movie_duration(play, 0, &duration), QB4_OK);
    EXPECT_EQ(duration, 3000u);
    ASSERT_EQ(qb4_play_get_movie_media_duration(play, 0, &duration), QB4_OK);
    EXPECT_EQ(duration, 3336u);
    int32_t samples = 0;
    // The duration queries need the tracks' data for themselves, but track 1, released above, is
    // not left in use by them.
    EXPECT_EQ(qb4_play_get_sample_num(play, 1, &samples), QB4_ERR_KIND); // used for the query only

    // The edit lookup on segments of 10 and 20.
    qb4_elst_entry second{20, 0, 1, 0, nullptr}, first{10, 0, 1, 0, &second};
    qb4_elst_entry* found = nullptr;
    uint64_t start = 1;
    // An entry's start is the sum of the durations before it, and its end is not part of it: time
    // 10 is already in the second entry, and 30, the sum of both, is in none.
    ASSERT_EQ(qb4_l_play_search_elst_entry_by_time(&first, 0, &found, &start), QB4_OK);
    EXPECT_EQ(found, &first);
    EXPECT_EQ(start, 0u);
    ASSERT_EQ(qb4_l_play_search_elst_entry_by_time(&first, 10, &found, &start), QB4_OK);
    EXPECT_EQ(found, &second);
    EXPECT_EQ(start, 10u);
    EXPECT_EQ(qb4_l_play_search_elst_entry_by_time(&first, 30, &found, &start), QB4_ERR_ABSENT);

    // An edit list of an unknown version is a malformed box for the track and the movie duration alike.
    const Bytes v2 = box("edts", full("elst", 2, be32(1) + be32(1000) + be32(0) + be16(1) + be16(0)));
    Reader other(movie(trak(1, 30000, 100100, exampleTables(), v2)));
    ASSERT_EQ(other.openResult(), QB4_OK);
    // The rest of the track is good, so the version of the edit list alone makes the use of the
    // track fail.
    EXPECT_EQ(qb4_play_use_track(other.play(), 1), QB4_ERR_MALFORMED);
    EXPECT_EQ(qb4_play_get_movie_duration(other.play(), 0, &duration), QB4_ERR_MALFORMED);
}

TEST(Qb4Boxes, MovieDurationCountsVideoTracksByTheirTrackProperty)
{
    struct Row {
        const char* name;
        Bytes property;
        qb4_retcode rc;
        uint64_t duration;
    };
    // A video track whose property is 2 is left out, so the 2000 of track 2 remains; with property
    // 1, or none, the 10000 of track 1 counts. These lengths follow the media headers: the sample
    // tables add up to 100100 units in both tracks. A property cut to 4 bytes fails the whole
    // query.
    const Row rows[] = {
        {"property 1", trackProperty(1), QB4_OK, 10000},
        {"property 2", trackProperty(2), QB4_OK, 2000},
        {"no property", Bytes{}, QB4_OK, 10000},
        {"property of 4 bytes", trackProperty(1, 4), QB4_ERR_MALFORMED, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Track 1 lasts 10 s, track 2 2 s.
        Reader r(movie(trak(1, 30000, 300000, exampleTables(), row.property) + trak(2, 30000, 60000, exampleTables())));
        ASSERT_EQ(r.openResult(), QB4_OK);
        uint64_t duration = 0;
        ASSERT_EQ(qb4_play_get_movie_duration(r.play(), 0, &duration), row.rc);
        if (row.rc == QB4_OK) {
            EXPECT_EQ(duration, row.duration);
        }
    }
}

TEST(Qb4Boxes, SyncSamplesByMediaTime)
{
    Reader r(movie(trak(1, 30000, 100100, exampleTables())));
    ASSERT_EQ(r.openResult(), QB4_OK);
    void* play = r.play();
    uint64_t decode = 0;
    EXPECT_EQ(qb4_play_search_sync_sample_by_mediatime(play, 1, 14014, 1, 1, &decode), QB4_ERR_KIND);
    ASSERT_EQ(qb4_play_use_track(play, 1), QB4_OK);
    struct Row {
        uint64_t time;
        int32_t boundary, forward;
        qb4_retcode rc;
        uint64_t decode;
    };
    // Time 14014 is sample 15, between sync samples 11 (10010) and 21 (20020). Time 10010 is
    // sample 11 itself, so the search moves on to 21 or back to 1; with the flag 0 it names sample
    // 10, whose next sync sample is 11. Likewise 100100 with the flag 0 is sample 100, and going
    // back gives 91 at 90 * 1001 = 90090.
    const Row rows[] = {
        {14014, 1, 1, QB4_OK, 20020},          {14014, 1, 0, QB4_OK, 10010},
        {10010, 1, 1, QB4_OK, 20020},          {10010, 1, 0, QB4_OK, 0},      // never the sample itself
        {10010, 0, 1, QB4_OK, 10010},          {0, 0, 1, QB4_ERR_ARG, 0},     // time 0 names no interval end
        {500, 1, 0, QB4_ERR_ABSENT, 0},        {95000, 1, 1, QB4_ERR_ABSENT, 0}, // before 1, after 91
        {100100, 1, 1, QB4_ERR_ABSENT, 0},     {100100, 0, 0, QB4_OK, 90090},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.time) + (row.forward ? " forward" : " backward") +
                     (row.boundary ? "" : " before"));
        // 1 is not the decode time of any sample here, so an output left unwritten would be
        // noticed.
        decode = 1;
        ASSERT_EQ(qb4_play_search_sync_sample_by_mediatime(play, 1, row.time, row.boundary, row.forward, &decode), row.rc);
        if (row.rc == QB4_OK) {
            EXPECT_EQ(decode, row.decode);
        }
    }
}

TEST(Qb4Boxes, AudioConfigurationAndProtectionBoxes)
{
    // The four bytes after the depth of 24 are one 32-bit group of packed fields, 2 + 5 + 1 + 6 +
    // 14 + 1 + 3 bits wide; the checks further down take them apart.
    const Bytes ddts = box("ddts", be32(48000) + be32(1509000) + be32(1509000) + Bytes{24} +
                                       Bytes{char(0x8B), char(0xFC), 0x0F, char(0xFD)} + be16(0x000F) + Bytes{0});
    // Two zero bytes, the encrypted flag 1, an IV size of 8 and a 16-byte key id. The id is
    // readable text so that its position can be checked.
    const Bytes tenc = full("tenc", 0, Bytes{0, 0, 1, 8} + "0123456789abcdef");
    const Bytes sinf = box("sinf", box("frma", "mp4a") + full("schm", 0, "cenc" + be32(0x10000) + Bytes("u\0", 2)) +
                                       box("schi", tenc));
    // The ac-3 entry has an empty esds behind its dac3 to show that a box of another kind is
    // passed over there. The enca entry has two sinf boxes, the second with nothing but an frma,
    // so lookups by sinf number can tell them apart.
    const Bytes entries = audioEntry("ac-3", box("dac3", Bytes{0x10, 0x11, 0x40}) + full("esds", 0, "")) +
                          audioEntry("ec-3", box("dec3", Bytes{0x06, 0x00, 0x20, 0x04, 0x00})) +
                          audioEntry("dtsc", ddts) + audioEntry("enca", sinf + box("sinf", box("frma", "ac-3")));
    // schm flag 1 sets the URI; the version-and-flags word sits after the box header, so patch it.
    Bytes file = movie(trakOf("soun", 4, entries, 1, 48000, 0, emptyTables()));
    // Finds the type field, which is followed by the version byte and three flag bytes; offset 7
    // is therefore the lowest flag byte. Changing it in place leaves the box sizes as they are.
    const size_t schm = file.find("schm");
    file[schm + 7] = 1;
    StsdOf s(file);
    ASSERT_EQ(s.result, QB4_OK);
    void* play = s.reader.play();
    const qb4_stsd_entry_type types[] = {QB4_STSD_AC3, QB4_STSD_EC3, QB4_STSD_DTS, QB4_STSD_AUDIO};
    for (uint32_t e = 1; e <= 4; ++e) {
        qb4_stsd_entry_type type{};
        ASSERT_EQ(qb4_play_get_stsd_entry_type(play, s.stsd, e, &type), QB4_OK);
        EXPECT_EQ(type, types[e - 1]) << "entry " << e;
    }

    qb4_play_dac3_info dac3{};
    // The bytes 0x10 0x11 0x40 split as 00 01000 000 010 0 01010 00000: sample rate code 0, bsid
    // 8, bsmod 0, acmod 2, no LFE and bit rate code 10.
    ASSERT_EQ(qb4_play_get_stsd_ac3_dac3_info(play, s.stsd, 1, &dac3), QB4_OK);
    EXPECT_EQ(dac3.fscod, 0);
    EXPECT_EQ(dac3.bsid, 8);
    EXPECT_EQ(dac3.acmod, 2);
    EXPECT_EQ(dac3.bit_rate_code, 10);
    qb4_play_ac3_sample_entry_info ac3{};
    ASSERT_EQ(qb4_play_get_stsd_ac3_sample_entry_info(play, s.stsd, 1, &ac3), QB4_OK);
    EXPECT_EQ(ac3.samplerate_integer, 48000);
    EXPECT_EQ(ac3.channelcount, 2);
    qb4_play_audio_sample_entry_info audio{};
    EXPECT_EQ(qb4_play_get_stsd_audio_sample_entry_info(play, s.stsd, 1, &audio), QB4_ERR_KIND);
    qb4_play_esds_info esds{};
    EXPECT_EQ(qb4_play_get_stsd_mpeg4_esds_info(play, s.stsd, 1, &esds), QB4_ERR_KIND); // the later esds is skipped
    // Entry 1 is not an ec-3 entry either, yet the answer is QB4_ERR_ARG: the null output is
    // checked before the kind of the entry.
    EXPECT_EQ(qb4_play_get_stsd_ec3_dec3_info(play, s.stsd, 1, nullptr), QB4_ERR_ARG);
    qb4_play_dec3_info dec3{};
    EXPECT_EQ(qb4_play_get_stsd_ec3_dec3_info(play, s.stsd, 1, &dec3), QB4_ERR_KIND);

    ASSERT_EQ(qb4_play_get_stsd_ec3_dec3_info(play, s.stsd, 2, &dec3), QB4_OK);
    // The rate is the top 13 bits of 0x0600: 1536 / 8 = 192. The low three bits are the number of
    // independent substreams.
    EXPECT_EQ(dec3.data_rate, 192);
    EXPECT_EQ(dec3.num_ind_sub, 0);
    EXPECT_EQ(dec3.bsid, 16);
    EXPECT_EQ(dec3.acmod, 2);
    EXPECT_EQ(dec3.num_dep_sub, 0);
    EXPECT_EQ(dec3.chan_loc, 0);

    qb4_play_ddts_info dts{};
    ASSERT_EQ(qb4_play_get_stsd_dts_ddts_info(play, s.stsd, 3, &dts), QB4_OK);
    EXPECT_EQ(dts.DTSSamplingFrequency, 48000u);
    EXPECT_EQ(dts.avgBitrate, 1509000u);
    EXPECT_EQ(dts.pcmSampleDepth, 24);
    EXPECT_EQ(dts.FrameDuration, 2);       // 0x8B: 10 00101 1
    EXPECT_EQ(dts.StreamConstruction, 5);
    EXPECT_EQ(dts.CoreLFEPresent, 1);
    EXPECT_EQ(dts.CoreLayout, 63);         // 0xFC0FFD: 111111 00000011111111 1 101
    EXPECT_EQ(dts.CoreSize, 0xFF);
    EXPECT_EQ(dts.StereoDownmix, 1);
    EXPECT_EQ(dts.RepresentationType, 5);
    EXPECT_EQ(dts.ChannelLayout, 0x000F);
    ASSERT_EQ(qb4_play_get_stsd_dts_sample_entry_info(play, s.stsd, 3, &audio), QB4_OK);
    EXPECT_EQ(audio.codingname, QB4_FOURCC('d', 't', 's', 'c'));

    uint32_t count = 0;
    ASSERT_EQ(qb4_play_get_stsd_sinf_num(play, s.stsd, 4, &count), QB4_OK);
    EXPECT_EQ(count, 2u);
    // An entry without protection is no error here: the call succeeds with a count of 0.
    ASSERT_EQ(qb4_play_get_stsd_sinf_num(play, s.stsd, 1, &count), QB4_OK);
    EXPECT_EQ(count, 0u);
    uint32_t format = 0, size = 0;
    ASSERT_EQ(qb4_play_get_stsd_sinf_frma_info(play, s.stsd, 4, 2, &format), QB4_OK);
    EXPECT_EQ(format, QB4_FOURCC('a', 'c', '-', '3'));
    EXPECT_EQ(qb4_play_get_stsd_sinf_frma_info(play, s.stsd, 4, 3, &format), QB4_ERR_ABSENT);
    qb4_play_tenc_info t{};
    ASSERT_EQ(qb4_play_get_stsd_sinf_tenc_info(play, s.stsd, 4, 1, &t), QB4_OK);
    EXPECT_EQ(t.default_IsEncrypted, 1u);
    EXPECT_EQ(t.default_IV_size, 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t.default_KID), 16), "0123456789abcdef");
    // The second sinf exists but has no tenc, which is reported the same way as a sinf number past
    // the last.
    EXPECT_EQ(qb4_play_get_stsd_sinf_tenc_info(play, s.stsd, 4, 2, &t), QB4_ERR_ABSENT);
    ASSERT_EQ(qb4_play_get_stsd_sinf_size(play, s.stsd, 4, 1, &size), QB4_OK);
    // The size is that of the payload, without the 8-byte header of the sinf box.
    EXPECT_EQ(size, sinf.size() - 8);
    qb4_play_sinf_location where{};
    ASSERT_EQ(qb4_play_get_stsd_sinf_location(play, s.stsd, 4, 1, &where), QB4_OK);
    // `schm` points at the type field, so 4 leads to the start of that box, 12 more skips back
    // over the frma box and 8 over the sinf header.
    EXPECT_EQ(where.box.offset, schm - 4 - 12 - 8); // sinf header, frma box, schm header
    EXPECT_EQ(where.payload.offset, where.box.offset + 8);
    // Four bytes longer than the payload and filled with 'x', so the check below shows that the
    // rest of a larger buffer is set to zero. A buffer one byte too short is refused, not filled
    // in part.
    std::string body(size + 4, 'x');
    EXPECT_EQ(qb4_play_get_stsd_sinf_body(play, s.stsd, 4, 1, size - 1, &body[0]), QB4_ERR_ARG);
    ASSERT_EQ(qb4_play_get_stsd_sinf_body(play, s.stsd, 4, 1, size + 4, &body[0]), QB4_OK);
    EXPECT_EQ(body, file.substr(where.payload.offset, size) + std::string(4, '\0'));
    uint32_t scheme = 0;
    // For a protected entry the type comes from the scheme in its sinf; for an entry without one,
    // as below, it is the entry's own code.
    ASSERT_EQ(qb4_l_play_hndl_get_aux_info_type(static_cast<qb4_com_t*>(s.reader.com()), s.stsd, 4, &scheme), QB4_OK);
    EXPECT_EQ(scheme, QB4_FOURCC('c', 'e', 'n', 'c'));
    ASSERT_EQ(qb4_l_play_hndl_get_aux_info_type(static_cast<qb4_com_t*>(s.reader.com()), s.stsd, 1, &scheme), QB4_OK);
    EXPECT_EQ(scheme, QB4_FOURCC('a', 'c', '-', '3'));
}

TEST(Qb4Boxes, VisualAndGraphicsConfigurationBoxes)
{
    // The low five bits of 0xE0 are 0 and so is the last byte: a configuration without parameter
    // sets is accepted.
    const Bytes avcC = box("avcC", Bytes{1, 66, 0, 30, char(0xFF), char(0xE0), 0});
    const Bytes dds = makerUuid("3DDS", "depth");
    const Bytes rinf = box("rinf", box("frma", "avc1") + box("schi", full("stvi", 0, be32(1) + be32(3) + be32(2) + "LR")));
    const Bytes entries = visualEntry("resv", avcC + dds + rinf) + visualEntry("mp4v", dds);
    StsdOf s(movie(trakOf("vide", 2, entries, 1, 25, 0, emptyTables())));
    ASSERT_EQ(s.result, QB4_OK);
    void* play = s.reader.play();
    uint32_t size = 0;
    ASSERT_EQ(qb4_play_get_stsd_avc1_3dds_size(play, s.stsd, 1, &size), QB4_OK);
    // Counts the 5 bytes of "depth", without the box header and the 16-byte user type.
    EXPECT_EQ(size, 5u);
    char text[8] = {};
    ASSERT_EQ(qb4_play_get_stsd_avc1_3dds_body(play, s.stsd, 1, sizeof text, text), QB4_OK);
    EXPECT_STREQ(text, "depth");
    EXPECT_EQ(qb4_play_get_stsd_avc1_3dds_size(play, s.stsd, 2, &size), QB4_ERR_KIND); // kind 1 keeps it unasked

    const Bytes graphics = box("GRPH", zeros(6) + be16(1) + zeros(24) + box("3STP", Bytes{0x21} + be16(7) + be16(8) +
                                                                                            be16(9)));
    StsdOf g(movie(trakOf("GRAP", 1, graphics, 1, 25, 0, emptyTables())));
    ASSERT_EQ(g.result, QB4_OK);
    qb4_play_3stp_info stp{};
    ASSERT_EQ(qb4_play_get_stsd_graphics_3stp_info(g.reader.play(), g.stsd, 1, &stp), QB4_OK);
    // The first byte 0x21 is 001 00001, a 3-bit and a 5-bit value that are both 1; three 16-bit
    // values follow it.
    EXPECT_EQ(stp.high3, 1);
    EXPECT_EQ(stp.low5, 1);
    EXPECT_EQ(stp.value3, 9);

    // Malformed configuration boxes fail the whole description.
    struct Row {
        const char* name;
        const char* handler;
        Bytes entry;
    };
    // Each entry is short in one place. In dec3 the last byte 0x04 announces 2 dependent
    // substreams, which need a sixth byte; stvi states 3 bytes and holds 2; tenc has 4 + 16 bytes
    // where 24 are needed; the uuid ends before its 16-byte type does. The schm is built by hand
    // with its flag set, size 8 + 4 + 4 + 4 + 1 = 21, and its URI runs into the end of the box.
    const Row rows[] = {
        {"dec3 with dependent substreams and 5 bytes", "soun",
         audioEntry("ec-3", box("dec3", Bytes{0x06, 0x00, 0x20, 0x04, 0x04}))},
        {"stvi indication past its box", "vide",
         visualEntry("resv", box("rinf", box("schi", full("stvi", 0, be32(0) + be32(0) + be32(3) + "LR"))))},
        {"tenc of 20 bytes", "soun", audioEntry("enca", box("sinf", box("schi", full("tenc", 0, zeros(16)))))},
        {"schm URI without its zero", "soun",
         audioEntry("enca", box("sinf", Bytes(be32(21)) + "schm" + Bytes{0, 0, 0, 1} + "cenc" + be32(0) + "u"))},
        {"3DDS uuid of 15 bytes", "vide", visualEntry("avc1", box("uuid", zeros(15)))},
        {"3STP of type 2 with 3 bytes", "GRAP", box("GRPH", zeros(6) + be16(1) + zeros(24) + box("3STP", Bytes{0x40, 0, 0}))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Taken before the inner scope, which destroys the reader at its end, so the comparison
        // after it shows whether a failed description left memory behind.
        const uint64_t liveBefore = allocations().live;
        {
            StsdOf bad(movie(trakOf(row.handler, 1, row.entry, 1, 25, 0, emptyTables())));
            EXPECT_EQ(bad.result, QB4_ERR_MALFORMED);
        }
        EXPECT_EQ(allocations().live, liveBefore);
    }
}

// An entry count of 0 yields no entries, but the entry area is still read: one the file no longer
// holds fails the opening.
TEST(Qb4Boxes, AnEmptySampleDescriptionStillReadsItsArea)
{
    const Bytes file = movie(trakOf("vide", 0, avc1Entry(), 1, 25, 0, emptyTables()));
    StsdOf s(file);
    ASSERT_EQ(s.result, QB4_OK);
    // Starts at 1, so the 0 checked below must have been written by the call.
    uint32_t count = 1;
    ASSERT_EQ(qb4_play_get_stsd_entry_num(s.reader.play(), s.stsd, &count), QB4_OK);
    EXPECT_EQ(count, 0u);

    Reader cut(file);
    ASSERT_EQ(cut.openResult(), QB4_OK);
    ASSERT_EQ(qb4_play_use_track(cut.play(), 1), QB4_OK);
    // Shortens the file after the track is already in use, in the middle of the entry: 4 bytes of
    // type and 4 more remain. The tables read earlier do not help; opening the description reads
    // the file again.
    cut.file().data.resize(file.find("avc1") + 8);
    qb4_stsd_hndl* stsd = nullptr;
    EXPECT_EQ(qb4_play_init_stsd(cut.play(), 1, &stsd), QB4_ERR_IO);
    EXPECT_EQ(stsd, nullptr);
}

TEST(Qb4Boxes, SubtitleGraphicsBookEntriesAndParameterSetExtensions)
{
    // Three zero-terminated texts follow the fixed 8 bytes: an empty one, "schema" and another
    // empty one. The length 9 is given because the literal contains zeros.
    const Bytes subtitle = box("stpp", zeros(6) + be16(1) + Bytes("\0schema\0\0", 9) + box("btrt", be32(1) + be32(2) + be32(3)));
    StsdOf s(movie(trakOf("subt", 1, subtitle, 1, 25, 0, emptyTables())));
    ASSERT_EQ(s.result, QB4_OK);
    void* play = s.reader.play();
    qb4_play_cff_subtitle_sample_entry_info info{};
    ASSERT_EQ(qb4_play_get_stsd_cff_subtitle_sample_entry_info(play, s.stsd, 1, &info), QB4_OK);
    EXPECT_EQ(info.namespace_size, 1u); // an empty text still counts its zero
    EXPECT_EQ(info.schema_location_size, 7u);
    EXPECT_EQ(info.auxiliary_mime_types_size, 1u);
    EXPECT_EQ(info.has_btrt, 1u);
    qb4_play_btrt_info btrt{};
    ASSERT_EQ(qb4_play_get_stsd_entry_btrt_info(play, s.stsd, 1, &btrt), QB4_OK);
    EXPECT_EQ(btrt.avgBitrate, 3u);
    char ns[4] = {'x', 'x', 'x', 'x'}, schema[9] = {};
    // Pairs of a capacity and a buffer, one for each text. Capacity 0 with a null buffer leaves
    // the third text out, although its size is 1.
    qb4_play_cff_subtitle_sample_entry_body_info body{sizeof ns, ns, sizeof schema, schema, 0, nullptr};
    ASSERT_EQ(qb4_play_get_stsd_cff_subtitle_sample_entry_body_info(play, s.stsd, 1, &body), QB4_OK);
    // The 'x' filler is gone: the text's own zero is written and the remaining three bytes are
    // cleared.
    EXPECT_EQ(Bytes(ns, 4), zeros(4));
    EXPECT_EQ(Bytes(schema, 9), Bytes("schema\0\0\0", 9));
    // "schema" needs 7 bytes with its zero, so 6 is too small; a capacity without a buffer, tried
    // next, is refused in the same way.
    body.schema_location_capacity = 6;
    EXPECT_EQ(qb4_play_get_stsd_cff_subtitle_sample_entry_body_info(play, s.stsd, 1, &body), QB4_ERR_ARG);
    body = {0, nullptr, 0, nullptr, 2, nullptr};
    EXPECT_EQ(qb4_play_get_stsd_cff_subtitle_sample_entry_body_info(play, s.stsd, 1, &body), QB4_ERR_ARG);

    // Each field holds its own byte offset within the payload, as 12 at offset 12 and 26 at offset
    // 26. The words at 16 and 20 carry the offset in hex in the high half and one more in the low
    // half, so a shifted read shows at once.
    const Bytes graphics = box("GRPH", zeros(6) + be16(1) + be16(8) + zeros(2) + be16(12) + be16(14) + be32(0x100011) +
                                           be32(0x200021) + be16(24) + be16(26) + Bytes{28} + zeros(3));
    StsdOf g(movie(trakOf("GRAP", 1, graphics, 1, 25, 0, emptyTables())));
    ASSERT_EQ(g.result, QB4_OK);
    qb4_play_graphics_sample_entry_info gi{};
    ASSERT_EQ(qb4_play_get_stsd_graphics_sample_entry_info(g.reader.play(), g.stsd, 1, &gi), QB4_OK);
    EXPECT_EQ(gi.entry_kind, 8u);
    EXPECT_EQ(gi.param_8, 8);
    EXPECT_EQ(gi.param_14, 14);
    EXPECT_EQ(gi.param_16_high, 0x10);
    EXPECT_EQ(gi.param_20_low, 0x21);
    EXPECT_EQ(gi.param_26, 26);
    EXPECT_EQ(gi.param_28, 28);
    qb4_play_3stp_info stp{};
    // The entry is a graphics entry but has no 3STP child, and the call reports that as a wrong
    // kind.
    EXPECT_EQ(qb4_play_get_stsd_graphics_3stp_info(g.reader.play(), g.stsd, 1, &stp), QB4_ERR_KIND);

    StsdOf book(movie(trakOf("BKDT", 1, box("book", zeros(6) + be16(3) + zeros(4)), 1, 25, 0, emptyTables())));
    ASSERT_EQ(book.result, QB4_OK);
    qb4_play_basic_sample_entry_info basic{};
    ASSERT_EQ(qb4_play_get_stsd_book_sample_entry_info(book.reader.play(), book.stsd, 1, &basic), QB4_OK);
    EXPECT_EQ(basic.data_reference_index, 3u);
    EXPECT_EQ(qb4_play_get_stsd_packed_data_sample_entry_info(book.reader.play(), book.stsd, 1, &basic), QB4_ERR_KIND);

    // Profile 100 with the extension part: chroma and depths, then one extension set.
    const Bytes avcC = box("avcC", Bytes{1, 100, 0, 30, char(0xFF), char(0xE1)} + be16(3) + "abc" + Bytes{1} + be16(2) +
                                       "de" + Bytes{char(0xFD), char(0xF9), char(0xF8), 1} + be16(2) + "xy");
    // Of the extension bytes, the low two bits of 0xFD give chroma format 1 and the low three of
    // 0xF9 a luma depth of 1 above 8. The second entry has the same profile without the extension,
    // so the two can be compared.
    StsdOf v(movie(trakOf("vide", 2, visualEntry("avc1", avcC) + avc1Entry(), 1, 25, 0, emptyTables())));
    ASSERT_EQ(v.result, QB4_OK);
    qb4_play_avcc_info avcc{};
    ASSERT_EQ(qb4_play_get_stsd_avc1_avcc_info(v.reader.play(), v.stsd, 1, &avcc), QB4_OK);
    EXPECT_EQ(avcc.has_ext, 1u);
    EXPECT_EQ(avcc.chroma_format, 1);
    EXPECT_EQ(avcc.bit_depth_luma_minus8, 1);
    EXPECT_EQ(avcc.sps_ext_count, 1u);
    uint32_t size = 0;
    ASSERT_EQ(qb4_play_get_stsd_avc1_sps_ext_size(v.reader.play(), v.stsd, 1, 1, &size), QB4_OK);
    EXPECT_EQ(size, 2u);
    char ext[3] = {};
    ASSERT_EQ(qb4_play_get_stsd_avc1_sps_ext_body(v.reader.play(), v.stsd, 1, 1, sizeof ext, ext), QB4_OK);
    EXPECT_STREQ(ext, "xy");
    // With an extension present a number past the last set is absent; an entry without the
    // extension, asked next, is of the wrong kind.
    EXPECT_EQ(qb4_play_get_stsd_avc1_sps_ext_size(v.reader.play(), v.stsd, 1, 2, &size), QB4_ERR_ABSENT);
    EXPECT_EQ(qb4_play_get_stsd_avc1_sps_ext_size(v.reader.play(), v.stsd, 2, 1, &size), QB4_ERR_KIND); // no extension
}

TEST(Qb4Boxes, SamplesOfOneLongChunkAreLocatedInAnyOrder)
{
    // 100,000 samples of 1 to 13 bytes in one chunk at 4096: in order, each sample costs one size
    // (a walk over the chunk per sample would not finish); out of order the answers stay the same.
    const uint32_t count = 100000;
    // `offsets` holds running sums, so offsets[n - 1] is where sample n starts and offsets[count]
    // is the end of the chunk. The sizes go 1, 8, 2, 9 and so on, so neighbours differ and a
    // lookup off by one is caught.
    std::vector<uint32_t> sizes(count);
    std::vector<uint64_t> offsets(count + 1);
    offsets[0] = 4096;
    for (uint32_t i = 0; i < count; ++i) {
        sizes[i] = 1 + (i * 7) % 13;
        offsets[i + 1] = offsets[i] + sizes[i];
    }
    const Bytes stbl = full("stts", 0, be32(1) + be32(count) + be32(1)) +
                       full("stsc", 0, be32(1) + be32(1) + be32(count) + be32(1)) +
                       full("stsz", 0, be32(0) + be32(count) + table32(sizes)) +
                       full("stco", 0, be32(1) + table32({4096}));
    Reader r(movie(trak(1, 1000, count, stbl)));
    ASSERT_EQ(r.openResult(), QB4_OK);
    ASSERT_EQ(qb4_play_use_track(r.play(), 1), QB4_OK);
    // A failed assertion returns from the lambda only, so the loops below go on with the next
    // sample.
    const auto expect = [&](uint32_t n) {
        qb4_play_sample_info s{};
        ASSERT_EQ(qb4_play_get_sample_info_by_sampleno(r.play(), 1, n, 1, &s), QB4_OK);
        ASSERT_EQ(s.offset, offsets[n - 1]) << n;
        ASSERT_EQ(s.sample_size, sizes[n - 1]) << n;
        // There is a single chunk, so the run from sample n reaches the end of the track: count -
        // n + 1 samples.
        ASSERT_EQ(s.run_sample_count, count - n + 1) << n;
        ASSERT_EQ(s.run_size, offsets[count] - offsets[n - 1]) << n;
    };
    for (uint32_t n = 1; n <= count; ++n)
        expect(n);
    // Jumps to the end, back to the start and one step backward, where the position kept from the
    // previous answer is of no direct use.
    for (uint32_t n : {count, 1u, 50000u, 49999u, 77777u, 2u})
        expect(n);
}

TEST(Qb4Boxes, LastStscEntryBeyondTheChunksIsMalformedOnceRead)
{
    // One sample per chunk, 1500 stsc entries naming chunks 1 to 1500, but only 1499 chunks. A fill
    // reads at most 1000 entries: the samples of the first fill are found; a sample whose fill reads
    // the last entry (forward from the window, or backward from the table's end) is malformed.
    const uint32_t count = 1500;
    // One entry per chunk, although a single entry could say the same: the table has to be longer
    // than one fill.
    Bytes stsc = be32(count);
    for (uint32_t c = 1; c <= count; ++c)
        stsc += be32(c) + be32(1) + be32(1);
    const std::vector<uint32_t> chunks(count - 1, 4096);
    // The fixed size of 10 needs no size table, and the chunks share one offset, so the fault lies
    // solely in stco having one chunk fewer than stsc names.
    const Bytes stbl = full("stts", 0, be32(1) + be32(count) + be32(1)) + full("stsc", 0, stsc) +
                       full("stsz", 0, be32(10) + be32(count)) + full("stco", 0, be32(count - 1) + table32(chunks));
    struct Row {
        std::vector<uint32_t> samples; // asked in this order; the last one gives the answer
        qb4_retcode expected;
    } const rows[] = {
        {{1}, QB4_OK},
        {{1, 999}, QB4_OK},
        {{1, 1001}, QB4_ERR_MALFORMED},
        {{999}, QB4_ERR_MALFORMED}, // nearer the table's end
        {{1500}, QB4_ERR_MALFORMED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.samples.back());
        // The answer depends on what earlier lookups have read, so each row needs a reader with
        // empty windows.
        Reader r(movie(trak(1, 1000, count, stbl)));
        ASSERT_EQ(r.openResult(), QB4_OK);
        ASSERT_EQ(qb4_play_use_track(r.play(), 1), QB4_OK);
        qb4_play_sample_info s{};
        for (size_t i = 0; i + 1 < row.samples.size(); ++i)
            ASSERT_EQ(qb4_play_get_sample_info_by_sampleno(r.play(), 1, row.samples[i], 1, &s), QB4_OK);
        EXPECT_EQ(qb4_play_get_sample_info_by_sampleno(r.play(), 1, row.samples.back(), 1, &s), row.expected);
    }
}
