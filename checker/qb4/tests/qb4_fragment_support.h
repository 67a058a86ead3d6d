// Test support for movie fragments: a run of every fragment query over a file, for the hostile tests
// and the fuzz harness.
#pragma once

#include "qb4_test_support.h"

namespace qb4_testing {

// Runs what exerciseAll runs; then opens the bytes again and walks every track by media time through its
// fragments (a bounded number of samples) and asks for durations, sync samples and random times.
// Returns the first code other than success and "absent".
inline qb4_retcode exerciseFragments(const Bytes& bytes)
{
    qb4_retcode rc = exerciseAll(bytes);
    const auto keep = [&rc](qb4_retcode c) {
        if (rc == QB4_OK && c != QB4_OK && c != QB4_ERR_ABSENT)
            rc = c;
    };
    Reader r(bytes);
    if (r.openResult() != QB4_OK)
        return rc == QB4_OK ? r.openResult() : rc;
    void* play = r.play();
    uint32_t tracks = 0;
    qb4_play_get_track_num(play, &tracks);
    for (uint32_t t = 1; t <= tracks && t <= 4; ++t) {
        const qb4_retcode used = qb4_play_use_track(play, t);
        keep(used);
        if (used != QB4_OK)
            continue;
        uint64_t time = 0, last = 0;
        for (int n = 0; n < 2000; ++n) {
            qb4_play_sample_info s{};
            uint64_t dts = 0;
            const qb4_retcode got = qb4_play_get_sample_info_by_mediatime(play, t, time, 1, n % 3 == 0, &dts, &s);
            keep(got);
            if (got != QB4_OK || s.duration == 0)
                break;
            last = time = dts + s.duration;
        }
        uint64_t duration = 0, decode = 0;
        keep(qb4_play_calc_track_media_duration(play, t, 1, &duration));
        for (uint64_t probe : {last / 3, last / 2, last > 0 ? last - 1 : 0, last + 1000}) {
            qb4_play_sample_info s{};
            keep(qb4_play_get_sample_info_by_mediatime(play, t, probe, 1, 1, &decode, &s));
            keep(qb4_play_search_sync_sample_by_mediatime(play, t, probe, 1, 1, &decode));
            keep(qb4_play_search_sync_sample_by_mediatime(play, t, probe + 1, 1, 0, &decode));
        }
    }
    for (int32_t mode = 0; mode < 2; ++mode) {
        uint64_t duration = 0;
        keep(qb4_play_get_movie_duration(play, mode, &duration));
        keep(qb4_play_get_movie_media_duration(play, mode, &duration));
    }
    return rc;
}

} // namespace qb4_testing
