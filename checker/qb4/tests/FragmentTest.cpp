// Movie fragments built box by box: sample location over moofs, trafs and truns, the random-access
// table and its thinning, placeholder times of a track without traf, broken references, a trun read
// through a small window; and ffmpeg's fragmented files broken in every fragment box.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf_testing/Ffmpeg.h>

#include "qb4_fragment_support.h"

using namespace qb4_testing;

namespace {

Bytes zeros(size_t n) { return Bytes(n, '\0'); }

constexpr uint32_t kNonSync = 0x10000;

// trun flags
constexpr uint32_t kDataOffset = 0x1, kFirstFlags = 0x4, kDuration = 0x100, kSize = 0x200, kFlags = 0x400,
                   kCto = 0x800;
// tfhd flags
constexpr uint32_t kBase = 0x1, kBaseIsMoof = 0x20000;

// A track whose movie box holds no samples: the fragments bring them all.
Bytes emptyTrack(uint32_t id)
{
    const Bytes tables = full("stsd", 0, be32(0)) + full("stts", 0, be32(0)) + full("stsc", 0, be32(0)) +
                         full("stsz", 0, be32(0) + be32(0)) + full("stco", 0, be32(0));
    return box("trak", full("tkhd", 0, zeros(8) + be32(id) + zeros(68)) +
                           box("mdia", full("mdhd", 0, zeros(8) + be32(1000) + be32(0) + be16(0x55C4) + be16(0)) +
                                           full("hdlr", 0, be32(0) + "vide" + zeros(12) + "v") +
                                           box("minf", full("vmhd", 0, zeros(8)) + box("stbl", tables))));
}

// ftyp and a moov of tracks 1..n whose trex defaults are duration 10, size 100 and non-sync samples.
Bytes fragmentedMovie(uint32_t tracks)
{
    Bytes traks, trex;
    for (uint32_t id = 1; id <= tracks; ++id) {
        traks += emptyTrack(id);
        trex += full("trex", 0, be32(id) + be32(1) + be32(10) + be32(100) + be32(kNonSync));
    }
    return box("ftyp", "iso6" + be32(0) + "iso6") +
           box("moov", full("mvhd", 0, zeros(8) + be32(1000) + be32(0) + zeros(80)) + traks + box("mvex", trex));
}

struct Sample {
    uint32_t duration, size, flags;
};

Bytes trun(uint32_t flags, int32_t dataOffset, const std::vector<Sample>& samples, uint32_t firstFlags = 0)
{
    Bytes out = be32(flags) + be32(uint32_t(samples.size()));
    if (flags & kDataOffset)
        out += be32(uint32_t(dataOffset));
    if (flags & kFirstFlags)
        out += be32(firstFlags);
    for (const Sample& s : samples) {
        if (flags & kDuration)
            out += be32(s.duration);
        if (flags & kSize)
            out += be32(s.size);
        if (flags & kFlags)
            out += be32(s.flags);
        if (flags & kCto)
            out += be32(0);
    }
    return box("trun", out);
}

// A traf of one track: tfhd flags and fields, an optional tfdt (-1: none) and its truns.
Bytes traf(uint32_t id, uint32_t tfhdFlags, const Bytes& tfhdFields, int64_t tfdt, const Bytes& truns)
{
    const Bytes decode = tfdt < 0 ? Bytes{} : full("tfdt", 1, be64(uint64_t(tfdt)));
    return box("traf", box("tfhd", be32(tfhdFlags) + be32(id) + tfhdFields) + decode + truns);
}

Bytes moof(uint32_t sequence, const Bytes& trafs) { return box("moof", full("mfhd", 0, be32(sequence)) + trafs); }

// A file of a movie, moofs each followed by 64 bytes of mdat, and an optional mfra; `offsets` gets the
// file offset of every moof.
Bytes assemble(const Bytes& movie, const std::vector<Bytes>& moofs, std::vector<uint64_t>* offsets = nullptr)
{
    Bytes out = movie;
    for (const Bytes& m : moofs) {
        if (offsets)
            offsets->push_back(out.size());
        out += m + box("mdat", zeros(56));
    }
    return out;
}

struct TfraEntry {
    uint64_t time, moof;
    uint8_t trun, sample;
};

// An mfra with one version-1 tfra of one-byte traf, trun and sample numbers, and its mfro.
Bytes mfra(uint32_t id, const std::vector<TfraEntry>& entries)
{
    Bytes body;
    for (const TfraEntry& e : entries)
        body += be64(e.time) + be64(e.moof) + Bytes{1, char(e.trun), char(e.sample)};
    const Bytes tfra = full("tfra", 1, be32(id) + be32(0) + be32(uint32_t(entries.size())) + body);
    return box("mfra", tfra + full("mfro", 0, be32(uint32_t(8 + tfra.size() + 16))));
}

struct Located {
    qb4_retcode rc;
    uint64_t offset;
    uint32_t size;
    uint64_t dts;
    uint32_t sync;
};

Located at(void* play, uint32_t track, uint64_t time, int32_t boundary = 1)
{
    qb4_play_sample_info s{};
    uint64_t dts = 0;
    const qb4_retcode rc = qb4_play_get_sample_info_by_mediatime(play, track, time, boundary, 0, &dts, &s);
    return Located{rc, s.offset, s.sample_size, dts, s.is_sync};
}

qb4_frgmnt_track* stateOf(void* play, uint32_t track)
{
    qb4_frgmnt_track* st = nullptr;
    qb4_l_play_frgmnt_get_track(static_cast<qb4_play_t*>(play), track, nullptr, &st);
    return st;
}

} // namespace

TEST(Qb4Fragments, UsedTrackBudgetIsSharedWithTheFragmentState)
{
    // Budget off: 131072 cache bytes for one used track and the fragment cache, so 65536 for the track;
    // 30 percent of it for the random-access table, the rest less 24 bytes (224 in DECE mode) for the truns.
    const Bytes file = assemble(fragmentedMovie(1), {moof(1, traf(1, kBaseIsMoof, {}, 0, trun(kDuration, 0, {{5, 0, 0}})))});
    const struct {
        uint32_t dece;
        uint64_t fragment;
    } cases[] = {{0, 65536 - 19660 - 24}, {1, 65536 - 19660 - 224}};
    for (const auto& c : cases) {
        SCOPED_TRACE("dece option " + std::to_string(c.dece));
        qb4_play_init_opt options{};
        options.dece_option = c.dece;
        Reader r(file, options);
        ASSERT_EQ(r.openResult(), QB4_OK);
        ASSERT_EQ(qb4_play_use_track(r.play(), 1), QB4_OK);
        const qb4_frgmnt_track* st = stateOf(r.play(), 1);
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->ra_budget, 19660u);
        EXPECT_EQ(st->frag_budget, c.fragment);
    }
}

TEST(Qb4Fragments, SamplesAcrossMoofsTrafsAndTruns)
{
    // moof 1: data at moof + 200; first-sample flags make sample 1 a sync sample, the rest take the trex
    // defaults (non-sync, duration 10). moof 2 has no tfdt and starts where moof 1 ended; its second trun
    // has no data offset and follows the first one's data.
    const Bytes first = trun(kDataOffset | kFirstFlags | kSize, 200, {{0, 5, 0}, {0, 6, 0}, {0, 7, 0}}, 0);
    const Bytes second = trun(kDataOffset | kDuration | kSize | kFlags, 300, {{4, 8, 0}, {6, 9, kNonSync}}) +
                         trun(kDuration, 0, {{5, 0, 0}, {5, 0, 0}});
    std::vector<uint64_t> moofs;
    const Bytes file = assemble(fragmentedMovie(1),
                                {moof(1, traf(1, kBaseIsMoof, {}, 0, first)), moof(2, traf(1, kBaseIsMoof, {}, -1, second))},
                                &moofs);
    Reader r(file);
    ASSERT_EQ(r.openResult(), QB4_OK);
    EXPECT_EQ(r.status(), uint32_t(QB4_STATUS_TREX | QB4_STATUS_MOOF | QB4_STATUS_FTYP | QB4_STATUS_MOOV));
    ASSERT_EQ(qb4_play_use_track(r.play(), 1), QB4_OK);
    struct Expected {
        uint64_t time, offset;
        uint32_t size;
        uint64_t dts;
        uint32_t sync;
    };
    const uint64_t m1 = moofs[0] + 200, m2 = moofs[1] + 300;
    const Expected cases[] = {
        {0, m1, 5, 0, 1},        {9, m1, 5, 0, 1},        {10, m1 + 5, 6, 10, 0},   {29, m1 + 11, 7, 20, 0},
        {30, m2, 8, 30, 1},      {34, m2 + 8, 9, 34, 0},  {40, m2 + 17, 100, 40, 0}, {49, m2 + 117, 100, 45, 0},
    };
    for (const Expected& e : cases) {
        SCOPED_TRACE("time " + std::to_string(e.time));
        const Located got = at(r.play(), 1, e.time);
        ASSERT_EQ(got.rc, QB4_OK);
        EXPECT_EQ(got.offset, e.offset);
        EXPECT_EQ(got.size, e.size);
        EXPECT_EQ(got.dts, e.dts);
        EXPECT_EQ(got.sync, e.sync);
    }
    // The end of an interval names the sample before it; past the last sample nothing is found.
    EXPECT_EQ(at(r.play(), 1, 30, 0).dts, 20u);
    EXPECT_EQ(at(r.play(), 1, 0, 0).rc, QB4_ERR_ARG);
    EXPECT_EQ(at(r.play(), 1, 50).rc, QB4_ERR_ABSENT);
    uint64_t duration = 0;
    ASSERT_EQ(qb4_play_calc_track_media_duration(r.play(), 1, 1, &duration), QB4_OK);
    EXPECT_EQ(duration, 50u);
    ASSERT_EQ(qb4_play_calc_track_media_duration(r.play(), 1, 0, &duration), QB4_OK);
    EXPECT_EQ(duration, 0u);
    // Sync samples through the fragments, forward from the start and backward from the end.
    uint64_t sync = 0;
    ASSERT_EQ(qb4_play_search_sync_sample_by_mediatime(r.play(), 1, 0, 1, 1, &sync), QB4_OK);
    EXPECT_EQ(sync, 30u);
    ASSERT_EQ(qb4_play_search_sync_sample_by_mediatime(r.play(), 1, 49, 1, 0, &sync), QB4_OK);
    EXPECT_EQ(sync, 30u);
    EXPECT_EQ(qb4_play_search_sync_sample_by_mediatime(r.play(), 1, 30, 1, 1, &sync), QB4_ERR_ABSENT);
    // The random-access rate: at most 100 percent, and only where there is a fragment cache.
    qb4_play_cache_ctrl_info rate{101, 0};
    EXPECT_EQ(qb4_play_cache_ctrl(r.play(), 2, &rate), QB4_ERR_ARG);
    rate.value = 50;
    EXPECT_EQ(qb4_play_cache_ctrl(r.play(), 2, &rate), QB4_OK);
    Reader plain(box("ftyp", "isom" + be32(0) + "isom") +
                 box("moov", full("mvhd", 0, zeros(8) + be32(1000) + be32(0) + zeros(80)) + emptyTrack(1)));
    ASSERT_EQ(plain.openResult(), QB4_OK);
    EXPECT_EQ(qb4_play_cache_ctrl(plain.play(), 2, &rate), QB4_ERR_KIND);
    // A run sums the samples to the end of the trun.
    qb4_play_sample_info s{};
    uint64_t dts = 0;
    ASSERT_EQ(qb4_play_get_sample_info_by_mediatime(r.play(), 1, 10, 1, 1, &dts, &s), QB4_OK);
    EXPECT_EQ(s.run_sample_count, 2u);
    EXPECT_EQ(s.run_size, 13u);
    EXPECT_EQ(s.run_duration, 20u);
}

TEST(Qb4Fragments, RandomAccessTableIsThinnedEvenlyAndSorted)
{
    // Ten moofs of one sample each; the tfra lists them out of time order.
    std::vector<Bytes> parts;
    for (uint32_t i = 0; i < 10; ++i)
        parts.push_back(moof(i + 1, traf(1, kBaseIsMoof, {}, int64_t(i) * 10, trun(kDataOffset, 100, {{0, 0, 0}}))));
    std::vector<uint64_t> moofs;
    Bytes file = assemble(fragmentedMovie(1), parts, &moofs);
    std::vector<TfraEntry> entries;
    for (uint32_t i : {1u, 0u, 3u, 2u, 5u, 4u, 7u, 6u, 9u, 8u})
        entries.push_back(TfraEntry{i * 10, moofs[i], 1, 1});
    file += mfra(1, entries);
    // Budgets of the random-access table and the times it keeps: (budget - 32) / 24 entries spread over the
    // file's entries in file order, the last always among them.
    const struct {
        uint64_t budget;
        std::vector<uint64_t> times;
    } cases[] = {
        {32 + 5 * 24, {0, 20, 40, 60, 80}},
        {32 + 10 * 24, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90}},
        {32 + 1 * 24, {80}},
        {55, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("budget " + std::to_string(c.budget));
        Reader r(file);
        ASSERT_EQ(r.openResult(), QB4_OK);
        ASSERT_EQ(qb4_play_use_track(r.play(), 1), QB4_OK);
        qb4_frgmnt_track* st = stateOf(r.play(), 1);
        ASSERT_NE(st, nullptr);
        st->ra_budget = c.budget;
        ASSERT_EQ(qb4_l_play_frgmnt_load_tfra(static_cast<qb4_play_t*>(r.play()), 1, st), QB4_OK);
        std::vector<uint64_t> times;
        for (uint32_t i = 0; i < st->ra_count; ++i)
            times.push_back(st->ra[i].time);
        EXPECT_EQ(times, c.times);
        // Every sample is still found, with or without a table entry before it.
        for (uint64_t t = 0; t < 100; t += 10)
            EXPECT_EQ(at(r.play(), 1, t + 5).dts, t);
        uint64_t duration = 0;
        EXPECT_EQ(qb4_play_calc_track_media_duration(r.play(), 1, 1, &duration), QB4_OK);
        EXPECT_EQ(duration, 100u);
    }
    // The search gives the entry with the greatest time not after the asked time.
    qb4_frgmnt_track table{};
    qb4_frgmnt_tfra_entry held[3] = {{10, 1, 1, 1}, {20, 2, 1, 1}, {30, 3, 1, 1}};
    table.ra = held;
    table.ra_count = 3;
    for (const auto& [time, moof] : std::vector<std::pair<uint64_t, uint64_t>>{{5, 0}, {10, 1}, {25, 2}, {99, 3}}) {
        const qb4_frgmnt_tfra_entry* found = nullptr;
        ASSERT_EQ(qb4_l_play_frgmnt_search_tfra(&table, time, &found), QB4_OK);
        EXPECT_EQ(found ? found->moof_offset : 0, moof) << time;
    }
}

TEST(Qb4Fragments, TrackWithoutTrafGetsPlaceholderTimes)
{
    // Track 2 has no traf in moof 2; its traf in moof 3 has no tfdt and starts where its moof 1 traf ended.
    const auto samples = [](uint32_t n, uint32_t duration) {
        return trun(kDataOffset | kDuration, 100, std::vector<Sample>(n, Sample{duration, 0, 0}));
    };
    std::vector<uint64_t> moofs;
    const Bytes file = assemble(fragmentedMovie(2),
                                {moof(1, traf(1, kBaseIsMoof, {}, 0, samples(3, 10)) + traf(2, kBaseIsMoof, {}, 0, samples(2, 20))),
                                 moof(2, traf(1, kBaseIsMoof, {}, 30, samples(3, 10))),
                                 moof(3, traf(1, kBaseIsMoof, {}, 60, samples(3, 10)) + traf(2, kBaseIsMoof, {}, -1, samples(2, 20)))},
                                &moofs);
    Reader r(file);
    ASSERT_EQ(r.openResult(), QB4_OK);
    ASSERT_EQ(qb4_play_use_track(r.play(), 1), QB4_OK);
    ASSERT_EQ(qb4_play_use_track(r.play(), 2), QB4_OK);
    const Located late = at(r.play(), 2, 45);
    ASSERT_EQ(late.rc, QB4_OK);
    EXPECT_EQ(late.dts, 40u);
    EXPECT_EQ(late.offset, moofs[2] + 100);
    // Asking the other track in between keeps both answers.
    EXPECT_EQ(at(r.play(), 1, 65).dts, 60u);
    EXPECT_EQ(at(r.play(), 2, 39).dts, 20u);
    EXPECT_EQ(at(r.play(), 2, 79).dts, 60u);
    uint64_t duration = 0;
    ASSERT_EQ(qb4_play_calc_track_media_duration(r.play(), 2, 1, &duration), QB4_OK);
    EXPECT_EQ(duration, 80u);
}

TEST(Qb4Fragments, BrokenReferencesGiveTheirCodes)
{
    const Bytes one = trun(kDataOffset | kDuration, 0, {{10, 0, 0}});
    const auto single = [](const Bytes& trafs, const Bytes& tail = {}) {
        return assemble(fragmentedMovie(1), {moof(1, trafs)}) + tail;
    };
    std::vector<uint64_t> moofs;
    const Bytes twoMoofs = assemble(fragmentedMovie(1), {moof(1, traf(1, kBaseIsMoof, {}, 0, one)),
                                                         moof(2, traf(1, kBaseIsMoof, {}, 10, one))},
                                    &moofs);
    const struct {
        const char* what;
        Bytes file;
        uint64_t time;
        qb4_retcode located, duration;
    } cases[] = {
        {"data offset below 0", single(traf(1, kBase, be64(100), 0, trun(kDataOffset, -200, {{0, 0, 0}}))), 0,
         QB4_ERR_OVERFLOW, QB4_ERR_OVERFLOW},
        {"data offset past 64 bits", single(traf(1, kBase, be64(~0ull - 10), 0, trun(kDataOffset, 200, {{0, 0, 0}}))), 0,
         QB4_ERR_OVERFLOW, QB4_ERR_OVERFLOW},
        {"tfhd of no track", single(traf(7, kBaseIsMoof, {}, 0, one)), 0, QB4_ERR_MALFORMED, QB4_ERR_MALFORMED},
        {"traf without tfhd", single(box("traf", full("tfdt", 1, be64(0)) + one)), 0, QB4_ERR_MALFORMED,
         QB4_ERR_MALFORMED},
        {"two trafs of one track", single(traf(1, kBaseIsMoof, {}, 0, one) + traf(1, kBaseIsMoof, {}, 0, one)), 0,
         QB4_OK, QB4_ERR_MALFORMED},
        {"trun count past its box", single(traf(1, kBaseIsMoof, {}, 0, box("trun", be32(kDuration) + be32(0xFFFFFFFF) + be32(1)))),
         0, QB4_ERR_MALFORMED, QB4_ERR_MALFORMED},
        {"samples without duration", single(traf(1, kBaseIsMoof, {}, 0, trun(kDuration, 0, {{0, 0, 0}, {0, 0, 0}}))), 0,
         QB4_ERR_ABSENT, QB4_OK},
        {"random-access entry of no sample", twoMoofs + mfra(1, {{0, moofs[0], 1, 1}, {10, moofs[1], 3, 1}}), 10,
         QB4_ERR_MALFORMED, QB4_ERR_MALFORMED},
        {"random-access time before its sample", twoMoofs + mfra(1, {{0, moofs[0], 1, 1}, {5, moofs[1], 1, 1}}), 5,
         QB4_ERR_MALFORMED, QB4_ERR_MALFORMED},
        // The mdat before the second moof: the walk from there never meets the entry's moof.
        {"random-access entry of no moof", twoMoofs + mfra(1, {{0, moofs[0], 1, 1}, {10, moofs[1] - 64, 1, 1}}), 10,
         QB4_ERR_MALFORMED, QB4_ERR_MALFORMED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int query = 0; query < 2; ++query) {
            Reader r(c.file);
            ASSERT_EQ(r.openResult(), QB4_OK);
            ASSERT_EQ(qb4_play_use_track(r.play(), 1), QB4_OK);
            uint64_t duration = 0;
            if (query == 0)
                EXPECT_EQ(at(r.play(), 1, c.time).rc, c.located);
            else
                EXPECT_EQ(qb4_play_calc_track_media_duration(r.play(), 1, 1, &duration), c.duration);
        }
    }
    // DECE mode walks on its own and refuses the same entry.
    {
        qb4_play_init_opt options{};
        options.dece_option = 1;
        Reader r(twoMoofs + mfra(1, {{0, moofs[0], 1, 1}, {10, moofs[1] - 64, 1, 1}}), options);
        ASSERT_EQ(qb4_play_use_track(r.play(), 1), QB4_OK);
        EXPECT_EQ(at(r.play(), 1, 10).rc, QB4_ERR_MALFORMED);
        EXPECT_EQ(at(r.play(), 1, 5).rc, QB4_OK);
    }
    // A sample without duration holds no media time: the walks pass it and do not stand still on it.
    {
        Reader r(single(traf(1, kBaseIsMoof, {}, 0, trun(kDuration | kSize, 0, {{10, 1, 0}, {0, 2, 0}, {10, 4, 0}}))));
        ASSERT_EQ(qb4_play_use_track(r.play(), 1), QB4_OK);
        EXPECT_EQ(at(r.play(), 1, 10).size, 4u);
        uint64_t duration = 0, sync = 0;
        EXPECT_EQ(qb4_play_calc_track_media_duration(r.play(), 1, 1, &duration), QB4_OK);
        EXPECT_EQ(duration, 20u);
        EXPECT_EQ(qb4_play_search_sync_sample_by_mediatime(r.play(), 1, 0, 1, 1, &sync), QB4_ERR_ABSENT);
    }
    // A negative data offset that stays above 0 is applied.
    Reader r(single(traf(1, kBase, be64(1000), 0, trun(kDataOffset | kSize, -200, {{0, 3, 0}}))));
    ASSERT_EQ(qb4_play_use_track(r.play(), 1), QB4_OK);
    EXPECT_EQ(at(r.play(), 1, 0).offset, 800u);
}

TEST(Qb4Fragments, AlikeSamplesAreSteppedOverAtOnce)
{
    // 2^32 - 1 samples without per-sample fields (trex: duration 10, size 100, non-sync), the first a sync
    // sample by its first-sample flags.
    const uint64_t count = 0xFFFFFFFFull;
    const Bytes many = box("trun", be32(kDataOffset | kFirstFlags) + be32(uint32_t(count)) + be32(0) + be32(0));
    std::vector<uint64_t> moofs;
    Reader r(assemble(fragmentedMovie(1), {moof(1, traf(1, kBaseIsMoof, {}, 0, many))}, &moofs));
    ASSERT_EQ(qb4_play_use_track(r.play(), 1), QB4_OK);
    const Located last = at(r.play(), 1, 10 * count - 1);
    ASSERT_EQ(last.rc, QB4_OK);
    EXPECT_EQ(last.dts, 10 * (count - 1));
    EXPECT_EQ(last.offset, moofs[0] + 100 * (count - 1));
    EXPECT_EQ(last.sync, 0u);
    uint64_t duration = 0, sync = 0;
    ASSERT_EQ(qb4_play_calc_track_media_duration(r.play(), 1, 1, &duration), QB4_OK);
    EXPECT_EQ(duration, 10 * count);
    EXPECT_EQ(qb4_play_search_sync_sample_by_mediatime(r.play(), 1, 0, 1, 1, &sync), QB4_ERR_ABSENT);
    ASSERT_EQ(qb4_play_search_sync_sample_by_mediatime(r.play(), 1, 10 * count - 1, 1, 0, &sync), QB4_OK);
    EXPECT_EQ(sync, 0u);
    qb4_play_sample_info s{};
    uint64_t dts = 0;
    ASSERT_EQ(qb4_play_get_sample_info_by_mediatime(r.play(), 1, 0, 1, 1, &dts, &s), QB4_OK);
    EXPECT_EQ(s.run_sample_count, uint32_t(count));
    EXPECT_EQ(s.run_duration, 10 * count);
}

TEST(Qb4Fragments, SmallBudgetReadsALongTrunThroughAWindow)
{
    std::vector<Sample> samples;
    std::vector<uint64_t> starts, offsets;
    uint64_t time = 0, offset = 0;
    for (uint32_t i = 0; i < 3000; ++i) {
        samples.push_back(Sample{1 + i % 3, 10 + i % 7, i % 50 == 0 ? 0 : kNonSync});
        starts.push_back(time);
        offsets.push_back(offset);
        time += samples.back().duration;
        offset += samples.back().size;
    }
    std::vector<uint64_t> moofs;
    const Bytes file = assemble(fragmentedMovie(1),
                                {moof(1, traf(1, kBaseIsMoof, {}, 0, trun(kDataOffset | kDuration | kSize | kFlags, 0, samples)))},
                                &moofs);
    qb4_play_init_opt options{};
    options.memory_budget = 1000000;
    options.cache_percent = 1; // 10000 cache bytes: half for the track, of which 30 percent for the table
    Reader r(file, options);
    ASSERT_EQ(r.openResult(), QB4_OK);
    ASSERT_EQ(qb4_play_use_track(r.play(), 1), QB4_OK);
    const auto check = [&](size_t i) {
        SCOPED_TRACE("sample " + std::to_string(i + 1));
        const Located got = at(r.play(), 1, starts[i]);
        ASSERT_EQ(got.rc, QB4_OK);
        EXPECT_EQ(got.dts, starts[i]);
        EXPECT_EQ(got.offset, moofs[0] + offsets[i]);
        EXPECT_EQ(got.size, samples[i].size);
        EXPECT_EQ(got.sync, i % 50 == 0 ? 1u : 0u);
    };
    for (size_t i = 0; i < samples.size(); ++i)
        check(i);
    qb4_frgmnt_track* st = stateOf(r.play(), 1);
    ASSERT_NE(st, nullptr);
    ASSERT_NE(st->current, nullptr);
    EXPECT_LT(st->current->trun_first->capacity, 3000u);
    EXPECT_LE(st->in_use, st->frag_budget);
    for (size_t i = 0; i < samples.size(); i += 7)
        check(samples.size() - 1 - i);
    // A run from sample 100 to the end of the trun reads the trun on past its window.
    qb4_play_sample_info s{};
    uint64_t dts = 0;
    ASSERT_EQ(qb4_play_get_sample_info_by_mediatime(r.play(), 1, starts[99], 1, 1, &dts, &s), QB4_OK);
    EXPECT_EQ(s.run_sample_count, 2901u);
    EXPECT_EQ(s.run_size, offset - offsets[99]);
    EXPECT_EQ(s.run_duration, time - starts[99]);
    uint64_t sync = 0;
    ASSERT_EQ(qb4_play_search_sync_sample_by_mediatime(r.play(), 1, starts[2999], 1, 0, &sync), QB4_OK);
    EXPECT_EQ(sync, starts[2950]);
    uint64_t duration = 0;
    ASSERT_EQ(qb4_play_calc_track_media_duration(r.play(), 1, 1, &duration), QB4_OK);
    EXPECT_EQ(duration, time);
}

namespace {

// Every box of a fragmented file, the fragment containers included.
std::vector<Box> fragmentBoxes(const Bytes& file)
{
    std::vector<Box> out;
    std::vector<Box> stack;
    const std::set<std::string> containers{"moov", "trak", "mdia", "minf", "stbl", "mvex", "moof", "traf", "mfra"};
    std::vector<std::pair<size_t, size_t>> ranges{{0, file.size()}};
    while (!ranges.empty()) {
        auto [at, end] = ranges.back();
        ranges.pop_back();
        while (end - at >= 8) {
            const size_t size = read32(file, at);
            if (size < 8 || size > end - at)
                break;
            const std::string type = file.substr(at + 4, 4);
            out.push_back(Box{type, at, size});
            if (containers.count(type))
                ranges.push_back({at + 8, at + size});
            at += size;
        }
    }
    std::sort(out.begin(), out.end(), [](const Box& a, const Box& b) { return a.offset < b.offset; });
    return out;
}

void expectCode(const Bytes& mutant, const std::string& what)
{
    SCOPED_TRACE(what);
    allocations().largest = 0;
    const uint64_t liveBefore = allocations().live;
    const qb4_retcode rc = exerciseFragments(mutant);
    EXPECT_LE(rc, QB4_ERR_INTERNAL);
    EXPECT_LT(allocations().largest, 16u << 20);
    EXPECT_EQ(allocations().live, liveBefore);
}

// ffmpeg's fragmented files: fragments only, with mfra; samples in the moov first, then fragments.
const Bytes& fragmentedOriginal(int which)
{
    static klvmxf_testing::TemporaryFolder folder;
    static std::map<int, Bytes> files;
    Bytes& file = files[which];
    if (file.empty()) {
        const std::string flags = which == 0 ? "-movflags frag_keyframe+empty_moov" : "-movflags frag_keyframe";
        file = klvmxf_testing::readFile(
            klvmxf_testing::writeFfmpegFile(folder, "f" + std::to_string(which) + ".mp4",
                                            "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=sample_rate=48000 "
                                            "-pix_fmt yuv420p -c:v libx264 -bf 2 -g 6 -threads 1 -c:a aac -t 1 " + flags)
                .string());
    }
    return file;
}

class Qb4FragmentHostile : public ::testing::TestWithParam<int> {
protected:
    const Bytes& file() const { return fragmentedOriginal(GetParam()); }
    std::vector<Box> boxesOf(const char* type) const
    {
        std::vector<Box> out;
        for (const Box& b : fragmentBoxes(file()))
            if (b.type == type)
                out.push_back(b);
        return out;
    }
};

std::string fragmentedName(const ::testing::TestParamInfo<int>& info)
{
    return info.param == 0 ? "FragmentsOnly" : "MoovThenFragments";
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Files, Qb4FragmentHostile, ::testing::Values(0, 1), fragmentedName);

TEST_P(Qb4FragmentHostile, TheOriginalReadsCleanly)
{
    ASSERT_FALSE(file().empty());
    EXPECT_EQ(exerciseFragments(file()), QB4_OK);
}

TEST_P(Qb4FragmentHostile, BrokenTrunsAndTfhds)
{
    const std::vector<Box> truns = boxesOf("trun"), tfhds = boxesOf("tfhd");
    ASSERT_GE(truns.size(), 4u);
    ASSERT_GE(tfhds.size(), 4u);
    // Each mutation in every trun (or tfhd) at once, and in one in the middle only.
    const auto mutateAll = [&](const std::vector<Box>& boxes, size_t field, uint32_t value, const std::string& what) {
        Bytes all = file(), one = file();
        for (const Box& b : boxes)
            write32(all, b.offset + field, value);
        write32(one, boxes[boxes.size() / 2].offset + field, value);
        expectCode(all, what + " in every box");
        expectCode(one, what + " in one box");
    };
    for (uint32_t count : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu})
        mutateAll(truns, 12, count, "trun sample_count " + std::to_string(count));
    for (uint32_t flags : {0u, 0x1u, 0xF05u, 0x01000F05u, 0xFFFFFFFFu})
        mutateAll(truns, 8, flags, "trun flags " + std::to_string(flags));
    for (uint32_t offset : {0u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFF0u})
        mutateAll(truns, 16, offset, "trun data_offset " + std::to_string(offset));
    for (uint32_t flags : {0u, 0x1u, 0x20000u, 0x3Bu, 0xFFFFFFu, 0xFFFFFFFFu})
        mutateAll(tfhds, 8, flags, "tfhd flags " + std::to_string(flags));
    // Every trun without per-sample fields and with the largest count: alike samples stepped over at once.
    Bytes alike = file();
    for (const Box& b : truns) {
        write32(alike, b.offset + 8, 0x1);
        write32(alike, b.offset + 12, 0xFFFFFFFFu);
    }
    expectCode(alike, "alike samples of the largest count");
    for (uint32_t id : {0u, 2u, 99u})
        mutateAll(tfhds, 12, id, "tfhd track_ID " + std::to_string(id));
    // Zero durations and sizes: the trun entries and the trex defaults all zero.
    Bytes zero = file();
    for (const Box& b : truns)
        zero.replace(b.offset + 20, b.size - 20, Bytes(b.size - 20, '\0'));
    for (const Box& b : boxesOf("trex"))
        zero.replace(b.offset + 16, 12, Bytes(12, '\0'));
    expectCode(zero, "zero durations and sizes");
}

TEST_P(Qb4FragmentHostile, BrokenMoofsAndRandomAccess)
{
    const std::vector<Box> moofs = boxesOf("moof"), trafs = boxesOf("traf"), tfras = boxesOf("tfra");
    ASSERT_GE(moofs.size(), 3u);
    ASSERT_FALSE(tfras.empty());
    for (uint32_t size : {0u, 1u, 7u, 8u, 9u, 0xFFFFFFFFu}) {
        for (size_t which : {size_t(0), moofs.size() / 2}) {
            Bytes mutant = file();
            write32(mutant, moofs[which].offset, size);
            expectCode(mutant, "moof " + std::to_string(which) + " size " + std::to_string(size));
        }
        Bytes traf = file();
        write32(traf, trafs[trafs.size() / 2].offset, size);
        expectCode(traf, "traf size " + std::to_string(size));
    }
    // tfra: entry counts far past the box with the largest entries (version 1, 4-byte numbers: 28 bytes),
    // entries pointing nowhere, and a version the reader does not know.
    for (const uint32_t count : {0xFFFFFFFFu, 1000u}) {
        Bytes mutant = file();
        for (const Box& b : tfras) {
            write32(mutant, b.offset + 8, 0x01000000);
            write32(mutant, b.offset + 16, 0x3F);
            write32(mutant, b.offset + 20, count);
        }
        expectCode(mutant, "tfra count " + std::to_string(count) + " of 28-byte entries");
    }
    Bytes nowhere = file();
    for (const Box& b : tfras)
        nowhere.replace(b.offset + 24, b.size - 24, Bytes(b.size - 24, char(0x5A)));
    expectCode(nowhere, "tfra entries of noise");
    Bytes version = file();
    write32(version, tfras[0].offset + 8, 0x02000000);
    expectCode(version, "tfra version 2");
    Bytes mfro = file();
    write32(mfro, mfro.size() - 4, 0xFFFFFFF0u);
    expectCode(mfro, "mfro size past the file");
}

TEST_P(Qb4FragmentHostile, Truncations)
{
    const Bytes& file = this->file();
    for (size_t part = 1; part < 24; ++part)
        expectCode(file.substr(0, file.size() * part / 24), "truncated at " + std::to_string(part) + "/24");
    for (const Box& b : boxesOf("moof"))
        expectCode(file.substr(0, b.offset + b.size / 2), "cut inside the moof at " + std::to_string(b.offset));
}
