// Small files built box by box: the walk's status and errors, the maker's profile box, a meta box behind
// the first movie fragment, sample location and timing, the cache budget split and sample groups.
#include <gtest/gtest.h>

#include "qb4_test_support.h"

using namespace qb4_testing;

namespace {

Bytes zeros(size_t n) { return Bytes(n, '\0'); }

Bytes ftyp() { return box("ftyp", "isom" + be32(0) + "isom"); }

Bytes mvhd(uint32_t timescale) { return full("mvhd", 0, zeros(8) + be32(timescale) + be32(0) + zeros(80)); }

Bytes table32(const std::vector<uint32_t>& values)
{
    Bytes out;
    for (uint32_t v : values)
        out += be32(v);
    return out;
}

Bytes avc1Entry()
{
    const Bytes avcC = box("avcC", Bytes{1, 100, 0, 30, char(0xFF), char(0xE1)} + be16(3) + "abc" + Bytes{1} + be16(2) +
                                       "de");
    const Bytes fixed = zeros(6) + be16(1) + zeros(16) + be16(320) + be16(240) + be32(0x480000) + be32(0x480000) +
                        zeros(4) + be16(1) + zeros(32) + be16(24) + be16(0xFFFF);
    return box("avc1", fixed + avcC);
}

// A video track: sample tables given as stbl children.
Bytes trak(uint32_t id, uint32_t timescale, uint32_t duration, const Bytes& stblChildren, const Bytes& extra = {})
{
    const Bytes tkhd = full("tkhd", 0, zeros(8) + be32(id) + zeros(68));
    const Bytes mdhd = full("mdhd", 0, zeros(8) + be32(timescale) + be32(duration) + be16(0x55C4) + be16(0));
    const Bytes hdlr = full("hdlr", 0, be32(0) + "vide" + zeros(12) + "name");
    const Bytes stsd = full("stsd", 0, be32(1) + avc1Entry());
    const Bytes minf = box("minf", full("vmhd", 0, zeros(8)) + box("stbl", stsd + stblChildren));
    return box("trak", tkhd + box("mdia", mdhd + hdlr + minf) + extra);
}

Bytes movie(const Bytes& traks, const Bytes& extra = {}) { return ftyp() + box("moov", mvhd(1000) + traks + extra); }

// The example track: 100 samples of 500 bytes, delta 1001, 10 samples per chunk, chunks 1 and 2 at 1000
// and 6000.
Bytes exampleTrack()
{
    std::vector<uint32_t> sizes(100, 500);
    std::vector<uint32_t> chunks{1000, 6000};
    for (uint32_t c = 2; c < 10; ++c)
        chunks.push_back(20000 + c * 5000);
    const Bytes stbl = full("stts", 0, be32(1) + be32(100) + be32(1001)) +
                       full("stsc", 0, be32(1) + be32(1) + be32(10) + be32(1)) +
                       full("stsz", 0, be32(0) + be32(100) + table32(sizes)) +
                       full("stco", 0, be32(10) + table32(chunks));
    return movie(trak(1, 30000, 100100, stbl));
}

} // namespace

TEST(Qb4Boxes, StatusAndMalformedHeaders)
{
    struct Row {
        const char* name;
        Bytes bytes;
        qb4_retcode open;
        uint32_t status;
    };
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
        {"4097 empty tracks", ftyp() + box("moov", mvhd(1000) + [] {
             Bytes traks;
             for (int i = 0; i < 4097; ++i)
                 traks += box("trak", "");
             return traks;
         }()),
         QB4_ERR_MALFORMED, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reader r(row.bytes);
        EXPECT_EQ(r.openResult(), row.open);
        if (row.open == QB4_OK) {
            EXPECT_EQ(r.status(), row.status);
        }
    }
}

TEST(Qb4Boxes, ProfileEntries)
{
    const Bytes vprf = full("VPRF", 0, zeros(36) + be32(0x00040003));
    const Bytes aprf = full("APRF", 0, zeros(32));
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
    ASSERT_EQ(qb4_play_get_uuid_prof_vprf_info(r.play(), 1, &v), QB4_OK);
    EXPECT_EQ(v.value10_high, 4);
    EXPECT_EQ(v.value10_low, 3);
    EXPECT_EQ(qb4_play_get_uuid_prof_vprf_info(r.play(), 2, &v), QB4_ERR_ABSENT);
    qb4_play_aprf_info a{};
    EXPECT_EQ(qb4_play_get_uuid_prof_aprf_info(r.play(), 2, &a), QB4_OK);

    // The entry count limits the children read; a box whose user type differs in one byte is not the maker's.
    Bytes other = makerUuid("PROF", be32(0) + be32(1) + vprf);
    other[8 + 15] ^= 1;
    Reader limited(ftyp() + makerUuid("PROF", be32(0) + be32(1) + vprf + aprf) + other);
    ASSERT_EQ(qb4_play_get_uuid_prof_entry_num(limited.play(), &n), QB4_OK);
    EXPECT_EQ(n.vprf, 1u);
    EXPECT_EQ(n.aprf, 0u);
}

TEST(Qb4Boxes, FileMetaAfterTheFirstMovieFragmentIsFound)
{
    const Bytes mvex = box("mvex", full("trex", 0, be32(1) + be32(1) + zeros(12)));
    const Bytes xml = full("xml ", 0, "<a/>");
    const Bytes meta = full("meta", 0, full("hdlr", 0, be32(0) + "mp7t" + zeros(12)) + xml);
    const Bytes head = movie(trak(1, 1000, 0, Bytes{}), mvex) + box("moof", zeros(8)) + box("mdat", zeros(4));
    Reader r(head + meta);
    ASSERT_EQ(r.openResult(), QB4_OK);
    EXPECT_EQ(r.status() & QB4_STATUS_FILE_META, 0u);
    qb4_meta_hndl* handle = nullptr;
    ASSERT_EQ(qb4_play_init_meta(r.play(), QB4_CONTAINER_FILE, &handle), QB4_OK);
    qb4_box_loc text{};
    ASSERT_EQ(qb4_play_get_meta_xml_info(r.play(), handle, &text), QB4_OK);
    EXPECT_EQ(text.offset, head.size() + 12 + 32 + 12);
    EXPECT_EQ(text.size, 4u);
    qb4_play_fin_meta(r.play(), handle);
    EXPECT_EQ(qb4_play_init_meta(r.play(), QB4_CONTAINER_MOVIE, &handle), QB4_ERR_ABSENT);
}

TEST(Qb4Boxes, SampleLocationAndTiming)
{
    Reader r(exampleTrack());
    ASSERT_EQ(r.openResult(), QB4_OK);
    void* play = r.play();
    qb4_play_sample_info s{};
    EXPECT_EQ(qb4_play_get_sample_info_by_sampleno(play, 1, 15, 1, &s), QB4_ERR_KIND); // not in use
    ASSERT_EQ(qb4_play_use_track(play, 1), QB4_OK);
    ASSERT_EQ(qb4_play_use_track(play, 1), QB4_OK);
    ASSERT_EQ(qb4_play_get_sample_info_by_sampleno(play, 1, 15, 1, &s), QB4_OK);
    EXPECT_EQ(s.offset, 8000u);
    EXPECT_EQ(s.duration, 1001u);
    EXPECT_EQ(s.sample_size, 500u);
    EXPECT_EQ(s.is_sync, 1u); // no stss: every sample is a sync sample
    EXPECT_EQ(s.run_sample_count, 6u);
    EXPECT_EQ(s.run_size, 3000u);
    EXPECT_EQ(s.run_duration, 6006u);
    uint64_t time = 0;
    uint32_t duration = 0;
    ASSERT_EQ(qb4_play_get_mediatime_by_sampleno(play, 1, 15, &time, &duration), QB4_OK);
    EXPECT_EQ(time, 14014u);

    int32_t sync = 0;
    uint32_t sample = 0;
    uint64_t decode = 0;
    ASSERT_EQ(qb4_play_get_sampleno_by_mediatime(play, 1, 1001, 1, &sync, &sample, &decode), QB4_OK);
    EXPECT_EQ(sample, 2u);
    ASSERT_EQ(qb4_play_get_sampleno_by_mediatime(play, 1, 1001, 0, &sync, &sample, &decode), QB4_OK);
    EXPECT_EQ(sample, 1u);
    EXPECT_EQ(qb4_play_get_sampleno_by_mediatime(play, 1, 100100, 1, &sync, &sample, &decode), QB4_ERR_ABSENT);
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
    EXPECT_EQ(qb4_play_get_stsd_audio_sample_entry_info(play, stsd, 1, &audio), QB4_ERR_KIND);
    qb4_play_fin_stsd(play, stsd);

    EXPECT_EQ(qb4_play_unuse_track(play, 1), QB4_OK);
    EXPECT_EQ(qb4_play_unuse_track(play, 1), QB4_ERR_KIND);
}

TEST(Qb4Boxes, BudgetSplitAmongTables)
{
    std::vector<uint32_t> sizes, chunks;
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
    auto* play = static_cast<qb4_play_t*>(r.play());
    ASSERT_EQ(qb4_play_use_track(play, 1), QB4_OK);
    const qb4_track_cache* cache = play->cache_first;
    EXPECT_EQ(cache->win[QB4_WIN_STTS].capacity, 1u);
    EXPECT_EQ(cache->win[QB4_WIN_CTTS].capacity, 0u);
    EXPECT_EQ(cache->win[QB4_WIN_STSC].capacity, 1u);
    EXPECT_EQ(cache->win[QB4_WIN_SIZE].capacity, 10000u);
    EXPECT_EQ(cache->win[QB4_WIN_CHOF].capacity, 10000u);

    // A second track halves the budget; tables then answer through sliding windows, in either direction.
    ASSERT_EQ(qb4_play_use_track(play, 2), QB4_OK);
    EXPECT_LT(cache->win[QB4_WIN_CHOF].capacity, 10000u);
    for (uint32_t n : {1u, 9999u, 2u, 5000u, 10000u, 3u}) {
        qb4_play_sample_info s{};
        ASSERT_EQ(qb4_play_get_sample_info_by_sampleno(play, 1, n, 0, &s), QB4_OK);
        EXPECT_EQ(s.offset, 1000u + 200 * (n - 1));
        EXPECT_EQ(s.sample_size, 100 + (n - 1) % 7);
    }
}

TEST(Qb4Boxes, SampleGroupDescriptionsAreBoundedByTheirPayload)
{
    // Three 2-byte 'roll' entries behind a stated count of 2^32 - 1.
    const Bytes sgpd = full("sgpd", 1, Bytes("roll") + be32(2) + be32(0xFFFFFFFFu) + be16(0xFFFF) + be16(1) + be16(2));
    const Bytes zeroLength = full("sgpd", 0, Bytes("roll") + be32(0xFFFFFFFFu));
    const Bytes stbl = full("stts", 0, be32(0)) + full("stsc", 0, be32(0)) + full("stsz", 0, be32(0) + be32(0)) +
                       full("stco", 0, be32(0)) + sgpd + zeroLength;
    allocations().largest = 0;
    Reader r(movie(trak(1, 1000, 0, stbl)));
    ASSERT_EQ(r.openResult(), QB4_OK);
    auto* play = static_cast<qb4_play_t*>(r.play());
    ASSERT_EQ(qb4_play_use_track(play, 1), QB4_OK);
    const qb4_sgpd* group = play->top.used_first->sgpd_first;
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->entries_read, 3u);
    EXPECT_EQ(group->entries[2].length, 2u);
    ASSERT_NE(group->next, nullptr);
    EXPECT_EQ(group->next->entries, nullptr);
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
    const Bytes iloc = full("iloc", 0, Bytes{0, 0} + be16(100) + items);
    Reader r(ftyp() + full("meta", 0, full("hdlr", 0, be32(0) + "null" + zeros(12)) + iloc));
    ASSERT_EQ(r.openResult(), QB4_OK);
    qb4_meta_hndl* meta = nullptr;
    ASSERT_EQ(qb4_play_init_meta(r.play(), QB4_CONTAINER_FILE, &meta), QB4_OK);
    qb4_play_iloc_info info{};
    ASSERT_EQ(qb4_play_get_meta_iloc_info(r.play(), meta, &info), QB4_OK);
    EXPECT_EQ(info.item_count, 1u);
    qb4_play_iloc_item_info item{};
    ASSERT_EQ(qb4_play_get_meta_iloc_item_info(r.play(), meta, 1, &item), QB4_OK);
    EXPECT_EQ(item.extent_count, 65535u);
    qb4_play_fin_meta(r.play(), meta);
}
