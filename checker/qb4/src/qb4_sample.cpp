// Track use and the time and sample queries of a used track.
#include "qb4_bytes.h"

using namespace qb4;

namespace {

// The used track's box record and cache record, its samples taken from the movie box.
qb4_retcode usedTrack(qb4_play_t* play, uint32_t track, qb4_trak_smplgrp** trak, qb4_track_cache** cache)
{
    // The lookup comes first, so a track that is not in use returns its error before the fragment
    // state is switched or a cache record is fetched.
    qb4_retcode rc = qb4_l_play_search_trak_smplgrp_by_index(play->top.used_first, track, trak);
    if (rc != QB4_OK || (rc = qb4_l_play_frgmnt_change_moov(play, track)) != QB4_OK)
        return rc;
    return qb4_l_play_cache_get_track(play, track, cache);
}

// The used track and its cache records for a query of one sample, which the sizes box must hold.
qb4_retcode sampleTrack(qb4_play_t* play, uint32_t track, uint32_t sample, qb4_trak_smplgrp** trak,
                        qb4_track_cache** cache)
{
    const qb4_retcode rc = usedTrack(play, track, trak, cache);
    if (rc != QB4_OK)
        return rc;
    // A zero size_type is refused before stsz.count is consulted, because the range check below
    // means nothing without a size table.
    if (!(*trak)->size_type)
        return QB4_ERR_MALFORMED;
    // Samples are numbered from 1, so with a count of 10 sample 10 passes and sample 11 is absent.
    // Sample 0 would pass this test; the callers refuse it beforehand.
    return sample > (*trak)->stsz.count ? QB4_ERR_ABSENT : QB4_OK;
}

// Unlinks and frees the records of one used track, or all of them when track is 0. It touches the
// record list only; the track's cache is released separately by the callers.
void qb4_l_play_free_top_smplgrp(qb4_play_t* play, uint32_t track)
{
    qb4_top_hdgrp& top = play->top;
    qb4_trak_smplgrp* prev = nullptr;
    for (qb4_trak_smplgrp* t = top.used_first; t;) {
        // The successor is read before the record can be freed, since t must not be read
        // afterwards.
        qb4_trak_smplgrp* next = t->next;
        if (track == 0 || t->track == track) {
            (prev ? prev->next : top.used_first) = next;
            // used_last has to step back when the tail goes. Otherwise the next append in
            // qb4_play_use_track would link through a freed record.
            if (top.used_last == t)
                top.used_last = prev;
            qb4_l_play_free_trak_smplgrp(play->com, t);
        } else {
            // prev moves only over records that stay, so a run of removed records is bridged from
            // the last one kept.
            prev = t;
        }
        t = next;
    }
}

// Reports whether sample n is a sync sample. A track without an stss box has no restriction, so
// each of its samples counts as one; otherwise the cached table decides.
qb4_retcode syncFlag(qb4_play_t* play, qb4_trak_smplgrp* trak, qb4_track_cache* cache, uint32_t n, uint32_t* flag)
{
    if (!trak->stss.payload.offset) {
        *flag = 1;
        return QB4_OK;
    }
    return qb4_l_play_cache_is_syncsample(play, trak, n, cache, flag);
}

// Extrapolates from the start of an stts entry, within which all samples share one delta. With
// first_sample 11, decode_time 1000 and delta 100, sample 14 starts at 1000 + 3 * 100 = 1300. n
// must not lie before first_sample, because the difference is taken as unsigned. The result code
// is constant, which is why callers ignore it.
qb4_retcode decodeTime(const qb4_stts_elem& e, uint32_t n, uint64_t* time)
{
    *time = e.decode_time + uint64_t(n - e.first_sample) * e.delta;
    return QB4_OK;
}

// Replaces a used track's media-duration bound; its stts window starts again.
void setBound(qb4_track_cache* cache, uint64_t bound)
{
    // The bound is exclusive: qb4_play_get_sampleno_by_mediatime answers absent for a time equal
    // to it or later.
    cache->duration_bound = bound;
    cache->win[QB4_WIN_STTS].first = cache->win[QB4_WIN_STTS].end = 0;
    cache->win[QB4_WIN_STTS].head = cache->win[QB4_WIN_STTS].tail = 0;
}

// In a fragmented movie the movie box's samples end where their stts durations end, which need not be
// the mdhd duration: the fragments take over there. A table that cannot be summed keeps the mdhd value.
qb4_retcode moovSpan(qb4_play_t* play, uint32_t track)
{
    qb4_trak_smplgrp* trak = nullptr;
    qb4_track_cache* cache = nullptr;
    qb4_retcode rc = qb4_l_play_search_trak_smplgrp_by_index(play->top.used_first, track, &trak);
    if (rc == QB4_OK)
        rc = qb4_l_play_cache_get_track(play, track, &cache);
    // Memory and read failures are passed on, since they say nothing about the track's tables and
    // must make the use of the track fail.
    if (rc == QB4_ERR_NOMEM || rc == QB4_ERR_IO)
        return rc;
    // Other failures leave the bound as it was and still count as success, so an odd table does
    // not stop the track from being used.
    if (rc != QB4_OK)
        return QB4_OK;
    // The sum stays 0 when the movie box has no sizes or no stts. The bound then becomes 0 and no
    // media time falls into the movie box, which suits a track whose samples all sit in fragments.
    uint64_t sum = 0;
    if (trak->size_type && trak->stts.payload.offset) {
        rc = qb4_l_play_cache_calc_track_media_duration(play, trak, cache, &sum);
        if (rc == QB4_ERR_NOMEM || rc == QB4_ERR_IO)
            return rc;
        if (rc != QB4_OK)
            return QB4_OK;
    }
    setBound(cache, sum);
    return QB4_OK;
}

} // namespace

namespace qb4 {

// Shared entry check for queries on one box of a used track. The member pointer selects the box
// area to test, and out is only compared with null so that callers validate their result pointer
// in the same call. Errors come in a fixed order: arguments, then an unused track, then an absent
// box.
qb4_retcode usedTrackBox(qb4_play_t* p, uint32_t track, const void* out, qb4_box_loc qb4_trak_smplgrp::*area,
                         qb4_trak_smplgrp** used)
{
    if (!p || track == 0 || !out)
        return QB4_ERR_ARG;
    const qb4_retcode rc = qb4_l_play_search_trak_smplgrp_by_index(p->top.used_first, track, used);
    if (rc != QB4_OK)
        return rc;
    // Offset 0 can stand for a missing box because a payload always follows its own header and so
    // never begins at the start of the file.
    return ((*used)->*area).offset ? QB4_OK : QB4_ERR_ABSENT;
}

} // namespace qb4

extern "C" {

// Brings a track into use: the trak header gives the payload position, a new record receives the
// parsed tables, and the cache is then set up for the track. Each step runs only while rc is still
// QB4_OK, so all failures meet in the one cleanup block at the end.
qb4_retcode qb4_play_use_track(void* play, uint32_t track)
{
    qb4_play_t* p = toPlay(play);
    if (!p)
        return QB4_ERR_ARG;
    // Using a track twice is allowed and does no work the second time, so the list never gets two
    // records for one track from here.
    if (track != 0 && qb4_l_play_search_trak_smplgrp_by_index(p->top.used_first, track, nullptr) == QB4_OK)
        return QB4_OK;
    qb4_retcode rc = QB4_ERR_ARG;
    qb4_trak_hdgrp* header = nullptr;
    if (track != 0)
        rc = qb4_l_play_search_trak_hdgrp_by_index(p->top.moov.trak_first, track, &header);
    qb4_trak_smplgrp* record = nullptr;
    if (rc == QB4_OK) {
        record = alloc<qb4_trak_smplgrp>(p->com);
        rc = record ? QB4_OK : QB4_ERR_NOMEM;
    }
    if (rc == QB4_OK) {
        // The number is set and the record linked before parsing, because the cleanup below finds
        // the record by its track number in the list. A record parsed first and linked later would
        // be lost on a parse error.
        record->track = track;
        append(p->top.used_first, p->top.used_last, record);
        rc = qb4_l_play_psr_trak(p, header->trak_payload.offset, header->trak_payload.size, nullptr, record);
    }
    if (rc == QB4_OK)
        rc = qb4_l_play_cache_use_track(p, track);
    // This has to follow the cache setup, since moovSpan stores its result in the track's cache
    // record. Without trex records the movie has no fragments and the bound stays as the setup
    // left it.
    if (rc == QB4_OK && p->top.moov.trex_first)
        rc = moovSpan(p, track);
    if (rc != QB4_OK) {
        qb4_l_play_free_top_smplgrp(p, track);
        qb4_l_play_cache_free(1, p);
        p->movie_memo[0] = 0;
        return rc;
    }
    return QB4_OK;
}

qb4_retcode qb4_play_unuse_track(void* play, uint32_t track)
{
    qb4_play_t* p = toPlay(play);
    if (!p || track == 0)
        return QB4_ERR_ARG;
    // The lookup passes no output pointer; it only makes a track that is not in use return its
    // error instead of a silent success.
    qb4_retcode rc = qb4_l_play_search_trak_smplgrp_by_index(p->top.used_first, track, nullptr);
    if (rc != QB4_OK)
        return rc;
    qb4_l_play_free_top_smplgrp(p, track);
    return qb4_l_play_cache_unuse_track(p, track);
}

// Reads the count straight from the used record, so it needs neither the cache nor a switch to the
// movie box.
qb4_retcode qb4_play_get_sample_num(void* play, uint32_t track, int32_t* count)
{
    qb4_play_t* p = toPlay(play);
    if (!p || track == 0 || !count)
        return QB4_ERR_ARG;
    qb4_trak_smplgrp* trak = nullptr;
    const qb4_retcode rc = qb4_l_play_search_trak_smplgrp_by_index(p->top.used_first, track, &trak);
    if (rc != QB4_OK)
        return rc;
    *count = static_cast<int32_t>(trak->stsz.count);
    return QB4_OK;
}

// Gathers one sample's data from the movie box tables: size, duration, composition offset, sync
// flag, description index and file offset. With run set it also describes the samples from this
// one to the end of its chunk. The chunk memo in the track's cache spares repeated size sums when
// samples are asked for in order.
qb4_retcode qb4_play_get_sample_info_by_sampleno(void* play, uint32_t track, uint32_t sample, int32_t run,
                                                 qb4_play_sample_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || track == 0 || sample == 0 || !out)
        return QB4_ERR_ARG;
    qb4_trak_smplgrp* trak = nullptr;
    qb4_track_cache* cache = nullptr;
    qb4_retcode rc = sampleTrack(p, track, sample, &trak, &cache);
    if (rc != QB4_OK)
        return rc;
    qb4_play_sample_info info{};
    if ((rc = qb4_l_play_cache_get_smsz(p, trak, sample, cache, &info.sample_size)) != QB4_OK)
        return rc;
    qb4_stts_elem stts{};
    if ((rc = qb4_l_play_cache_get_stts_by_sampleno(p, trak, sample, cache, &stts)) != QB4_OK)
        return rc;
    info.duration = stts.delta;
    // ctts is optional. Without it the offset and its signed flag keep the zeros of the local
    // record.
    if (trak->ctts.payload.offset) {
        qb4_ctts_elem ctts{};
        if ((rc = qb4_l_play_cache_get_ctts(p, trak, sample, cache, &ctts)) != QB4_OK)
            return rc;
        info.composition_offset = ctts.offset;
        // Version 1 of the ctts box holds signed offsets, version 0 unsigned ones, so the caller
        // needs this flag to read the value.
        info.is_signed_composition_offset = trak->ctts_version == 1;
    }
    if ((rc = syncFlag(p, trak, cache, sample, &info.is_sync)) != QB4_OK)
        return rc;
    qb4_stsc_elem stsc{};
    if ((rc = qb4_l_play_cache_get_stsc(p, trak, sample, cache, &stsc, nullptr)) != QB4_OK)
        return rc;
    // Chunks are numbered from 1, so 0 can only come from a broken stsc table.
    if (stsc.first_chunk == 0)
        return QB4_ERR_MALFORMED;
    info.sample_description_index = stsc.description;
    // An stsc entry covers a run of chunks with equal sample counts, and the division finds the
    // chunk within it. With first_sample 21, first_chunk 5 and 10 samples per chunk, sample 47
    // gives k = 26 / 10 = 2, so its chunk is 7 and that chunk starts at sample 41.
    uint64_t first = stsc.first_sample;
    uint64_t chunk = stsc.first_chunk;
    if (first < sample) {
        // Tested before the division. An entry whose first sample is the wanted one does not get
        // here, so a zero count is no error for it.
        if (stsc.samples_per_chunk == 0)
            return QB4_ERR_MALFORMED;
        const uint64_t k = (sample - first) / stsc.samples_per_chunk;
        first += k * stsc.samples_per_chunk;
        chunk += k;
    }
    // The chunk number is kept in 64 bits up to here so that the addition cannot wrap; it must fit
    // 32 bits for the offset lookup.
    if (chunk > 0xFFFFFFFFull)
        return QB4_ERR_MALFORMED;
    uint64_t offset = 0;
    if ((rc = qb4_l_play_cache_get_chof(p, trak, static_cast<uint32_t>(chunk), cache, &offset)) != QB4_OK)
        return rc;
    // Bytes before the sample in its chunk, from the last sample located in the same chunk when it
    // came earlier.
    auto& memo = cache->chunk_memo;
    // The memo applies only if both chunk number and first sample agree.
    const bool sameChunk = memo.chunk == chunk && memo.first == first;
    uint64_t before = 0;
    if (first < sample) {
        // Say the chunk starts at sample 41 and the memo holds sample 44 with 900 bytes before it.
        // For sample 47 only the sizes of 44 to 46 are added to 900. For sample 42 the memo lies
        // too far on, and the sum starts again at 41.
        const bool onward = sameChunk && memo.sample <= sample;
        const uint64_t from = onward ? memo.sample : first;
        uint64_t more = 0;
        rc = qb4_l_play_cache_get_samplesize(p, trak, static_cast<uint32_t>(from), static_cast<uint32_t>(sample - from),
                                             cache, &more);
        if (rc != QB4_OK)
            return rc;
        before = (onward ? memo.before : 0) + more;
        if (__builtin_add_overflow(offset, before, &offset))
            return QB4_ERR_OVERFLOW;
    }
    // The stored total belongs to one chunk, so it is dropped on a move to another one.
    if (!sameChunk)
        memo.has_total = 0;
    // The memo is updated only after the offset has been worked out, so an earlier failure leaves
    // the previous, consistent memo in place.
    memo.chunk = chunk;
    memo.first = first;
    memo.sample = sample;
    memo.before = before;
    info.offset = offset;
    if (run) {
        // end is one past the chunk's last sample. For a chunk starting at 41 with 10 samples it
        // is 51, and sample 47 has a run of 4. With a zero count per chunk end equals the sample,
        // and the run fields stay 0.
        const uint64_t end = first + stsc.samples_per_chunk;
        if (sample < end) {
            const uint64_t count = end - sample;
            // The whole chunk must exist in the size table, since the sums and the time lookup
            // below go up to sample end - 1.
            if (count > 0xFFFFFFFFull || end - 1 > trak->stsz.count)
                return QB4_ERR_MALFORMED;
            info.run_sample_count = static_cast<uint32_t>(count);
            // The first run query in a chunk sums the sizes and keeps the chunk total; later ones
            // subtract. With 900 bytes before the sample and a run of 1600 the total is 2500, so a
            // later sample with 1700 bytes before it has a run of 800.
            if (!memo.has_total) {
                rc = qb4_l_play_cache_get_samplesize(p, trak, sample, info.run_sample_count, cache, &info.run_size);
                if (rc != QB4_OK)
                    return rc;
                memo.total = before + info.run_size;
                memo.has_total = 1;
            } else {
                info.run_size = memo.total - before;
            }
            // The run may cross several stts entries, so its duration comes from the end of its
            // last sample, not from this sample's delta. A last sample starting at 4900 with delta
            // 100 and an own time of 4600 give 400.
            qb4_stts_elem last{};
            if ((rc = qb4_l_play_cache_get_stts_by_sampleno(p, trak, static_cast<uint32_t>(end - 1), cache, &last)) != QB4_OK)
                return rc;
            uint64_t lastTime = 0, ownTime = 0;
            decodeTime(last, static_cast<uint32_t>(end - 1), &lastTime);
            decodeTime(stts, sample, &ownTime);
            const uint64_t endTime = lastTime + last.delta;
            // A time sum that does not move forward gives 0 rather than a wrapped unsigned value.
            info.run_duration = endTime > ownTime ? endTime - ownTime : 0;
        }
    }
    // The caller's record is first written here, so a failed query leaves it untouched.
    qb4_l_memset(p->com, out, 0, sizeof *out);
    qb4_l_memcpy(p->com, out, sizeof *out, &info, sizeof info);
    return QB4_OK;
}

qb4_retcode qb4_play_get_mediatime_by_sampleno(void* play, uint32_t track, uint32_t sample, uint64_t* time,
                                               uint32_t* duration)
{
    qb4_play_t* p = toPlay(play);
    if (!p || track == 0 || sample == 0 || !time || !duration)
        return QB4_ERR_ARG;
    qb4_trak_smplgrp* trak = nullptr;
    qb4_track_cache* cache = nullptr;
    qb4_retcode rc = sampleTrack(p, track, sample, &trak, &cache);
    if (rc != QB4_OK)
        return rc;
    qb4_stts_elem stts{};
    if ((rc = qb4_l_play_cache_get_stts_by_sampleno(p, trak, sample, cache, &stts)) != QB4_OK)
        return rc;
    decodeTime(stts, sample, time);
    *duration = stts.delta;
    return QB4_OK;
}

// Maps a media time to a sample. With boundary set, a time on the border between two samples
// belongs to the later one; without it, to the earlier one. For samples of 100 units, time 200
// gives sample 3 with boundary and sample 2 without, because the search then uses 199.
qb4_retcode qb4_play_get_sampleno_by_mediatime(void* play, uint32_t track, uint64_t time, int32_t boundary,
                                               int32_t* sync, uint32_t* sample, uint64_t* decode_time)
{
    qb4_play_t* p = toPlay(play);
    if (!p || track == 0 || !sync || !sample || !decode_time)
        return QB4_ERR_ARG;
    qb4_trak_smplgrp* trak = nullptr;
    qb4_track_cache* cache = nullptr;
    qb4_retcode rc = usedTrack(p, track, &trak, &cache);
    if (rc != QB4_OK)
        return rc;
    // Without boundary, time 0 has no earlier sample, and time - 1 would wrap to the largest
    // value.
    if (!boundary && time == 0)
        return QB4_ERR_ARG;
    const uint64_t t = boundary ? time : time - 1;
    if (t >= cache->duration_bound)
        return QB4_ERR_ABSENT;
    qb4_stts_elem stts{};
    if ((rc = qb4_l_play_cache_get_stts_by_mediatime(p, trak, t, cache, &stts)) != QB4_OK)
        return rc;
    uint64_t n = stts.first_sample;
    uint64_t d = stts.decode_time;
    // With first_sample 11, decode_time 1000 and delta 100, t = 1250 gives k = 2, so sample 13
    // with start time 1200. The reported time is the sample's start, not t. A zero delta can never
    // reach a later time and is refused before the division.
    if (d < t) {
        if (stts.delta == 0)
            return QB4_ERR_MALFORMED;
        const uint64_t k = (t - d) / stts.delta;
        n += k;
        d += k * stts.delta;
    }
    // stts may describe more samples than the size table holds; such a number is reported as
    // absent.
    if (n == 0 || n > trak->stsz.count)
        return QB4_ERR_ABSENT;
    // The sync lookup is the last step that can fail, and the three outputs are set only after it.
    uint32_t flag = 0;
    if ((rc = syncFlag(p, trak, cache, static_cast<uint32_t>(n), &flag)) != QB4_OK)
        return rc;
    *sync = static_cast<int32_t>(flag);
    *sample = static_cast<uint32_t>(n);
    *decode_time = d;
    return QB4_OK;
}

// Answers from the fragments or from the movie box, depending on which side of the movie box's
// media time the request falls.
qb4_retcode qb4_play_get_sample_info_by_mediatime(void* play, uint32_t track, uint64_t time, int32_t boundary,
                                                  int32_t run, uint64_t* decode_time, qb4_play_sample_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || track == 0 || !decode_time || !out)
        return QB4_ERR_ARG;
    int32_t beyond = 0;
    qb4_retcode rc = qb4_l_play_frgmnt_is_beyond_moov_mediatime(p, track, time, boundary, &beyond);
    if (rc != QB4_OK)
        return rc;
    if (beyond) {
        // The track must be switched to its fragments before their sample query, just as the other
        // path switches it to the movie box.
        if ((rc = qb4_l_play_frgmnt_change_moof(p, track)) != QB4_OK)
            return rc;
        return qb4_l_play_frgmnt_get_sample_info(p, track, time, boundary, run, decode_time, out);
    }
    if ((rc = qb4_l_play_frgmnt_change_moov(p, track)) != QB4_OK)
        return rc;
    int32_t sync = 0;
    uint32_t sample = 0;
    uint64_t d = 0;
    if ((rc = qb4_play_get_sampleno_by_mediatime(play, track, time, boundary, &sync, &sample, &d)) != QB4_OK)
        return rc;
    // A local record is filled so that out and decode_time change together, and only when both
    // lookups have succeeded.
    qb4_play_sample_info info{};
    if ((rc = qb4_play_get_sample_info_by_sampleno(play, track, sample, run, &info)) != QB4_OK)
        return rc;
    *out = info;
    *decode_time = d;
    return QB4_OK;
}

// Finds the nearest sync sample strictly after or before the given sample, which itself never
// counts, and returns its start time.
qb4_retcode qb4_play_search_sync_sample_by_sampleno(void* play, uint32_t track, uint32_t sample, int32_t forward,
                                                    uint32_t* sync_sample, uint64_t* decode_time)
{
    qb4_play_t* p = toPlay(play);
    if (!p || track == 0 || sample == 0 || !sync_sample || !decode_time)
        return QB4_ERR_ARG;
    qb4_trak_smplgrp* trak = nullptr;
    qb4_track_cache* cache = nullptr;
    qb4_retcode rc = usedTrack(p, track, &trak, &cache);
    if (rc != QB4_OK)
        return rc;
    if (!trak->size_type)
        return QB4_ERR_MALFORMED;
    const uint32_t count = trak->stsz.count;
    // Nothing precedes sample 1, and this is reported as an argument error. Searching forward from
    // the last sample is reported as absent instead.
    if (!forward && sample == 1)
        return QB4_ERR_ARG;
    if ((forward && sample >= count) || (!forward && sample > count))
        return QB4_ERR_ABSENT;
    uint32_t result = 0;
    if (trak->stss.payload.offset) {
        // An stss box without entries means that no sample is a sync sample, unlike a missing box,
        // where each one is.
        if (trak->stss.count == 0)
            return QB4_ERR_ABSENT;
        if ((rc = qb4_l_play_cache_search_syncsample(p, trak, sample, forward ? 1 : 0, cache, &result)) != QB4_OK)
            return rc;
    } else {
        // With no stss box the neighbour is the answer: from sample 5 this gives 6 or 4.
        result = forward ? sample + 1 : sample - 1;
    }
    // The table's answer is checked against the sample count before it is used for a time lookup.
    if (result == 0 || result > count)
        return QB4_ERR_ABSENT;
    qb4_stts_elem stts{};
    if ((rc = qb4_l_play_cache_get_stts_by_sampleno(p, trak, result, cache, &stts)) != QB4_OK)
        return rc;
    decodeTime(stts, result, decode_time);
    *sync_sample = result;
    return QB4_OK;
}

// Sums the track's duration afresh and stores it in the track's memo, from which
// qb4_play_get_track_media_duration answers later. Mode 1 carries the sum on through the fragments
// if the movie has any; otherwise the movie box's sum is the result.
qb4_retcode qb4_play_calc_track_media_duration(void* play, uint32_t track, int32_t mode, uint64_t* duration)
{
    qb4_play_t* p = toPlay(play);
    if (!p || track == 0 || !duration)
        return QB4_ERR_ARG;
    qb4_duration_memo* memo = nullptr;
    qb4_l_play_cache_search_calc(p->memo_first, track, &memo);
    qb4_trak_smplgrp* trak = nullptr;
    qb4_track_cache* cache = nullptr;
    qb4_retcode rc = usedTrack(p, track, &trak, &cache);
    if (rc != QB4_OK)
        return rc;
    // The memo is created only after the track has proved to be in use, so a failed call adds
    // none. The new memo is expected at the end of the list.
    if (!memo) {
        if ((rc = qb4_l_play_add_search_calc(p->com, track, p)) != QB4_OK)
            return rc;
        memo = p->memo_last;
    }
    uint64_t sum = 0;
    if ((rc = qb4_l_play_cache_calc_track_media_duration(p, trak, cache, &sum)) != QB4_OK)
        return rc;
    if (mode != 1 || !p->top.moov.trex_first) {
        memo->movie_box = sum;
        *duration = sum;
        return QB4_OK;
    }
    // With movie fragments: from the movie box's samples, or from the random-access table when the
    // track has one, on through the fragments.
    uint64_t base = sum;
    qb4_trak_hdgrp* header = nullptr;
    if ((rc = qb4_l_play_search_trak_hdgrp_by_index(p->top.moov.trak_first, track, &header)) != QB4_OK)
        return rc;
    // The random-access table is searched by the track_ID from the trak header, not by the track
    // index the caller gave. A missing table is no error.
    qb4_tfra* tfra = nullptr;
    rc = p->top.mfra.first ? qb4_l_play_search_tfra(p->top.mfra.first, header->track_ID, &tfra) : QB4_ERR_ABSENT;
    if (rc != QB4_OK && rc != QB4_ERR_ABSENT)
        return rc;
    // With a filled random-access table the fragment sum starts from 0, and the memo's movie box
    // value is left as it was.
    if (tfra && tfra->entry_count > 0)
        base = 0;
    else
        memo->movie_box = sum;
    // usedTrack above switched the track to the movie box, so it must be switched to the fragments
    // before they are summed.
    if ((rc = qb4_l_play_frgmnt_change_moof(p, track)) != QB4_OK)
        return rc;
    uint64_t end = 0;
    if ((rc = qb4_l_play_frgmnt_calc_track_media_duration(p, track, base, &end)) != QB4_OK)
        return rc;
    memo->with_fragments = end;
    *duration = end;
    return QB4_OK;
}

qb4_retcode qb4_play_get_track_media_duration(void* play, uint32_t track, int32_t mode, uint64_t* duration)
{
    qb4_play_t* p = toPlay(play);
    if (!p || track == 0 || !duration)
        return QB4_ERR_ARG;
    qb4_duration_memo* memo = nullptr;
    qb4_l_play_cache_search_calc(p->memo_first, track, &memo);
    // A held value of 0 means not yet known, so a track whose real duration is 0 is summed again
    // on each call.
    const uint64_t held = !memo ? 0 : mode == 1 && p->top.moov.trex_first ? memo->with_fragments : memo->movie_box;
    if (held != 0) {
        *duration = held;
        return QB4_OK;
    }
    return qb4_play_calc_track_media_duration(play, track, mode, duration);
}

// Type 1 sets the media-duration bound of a used track, with value as the track and value64 as the
// bound. Type 2 hands the request to the fragment code's random-access cache.
qb4_retcode qb4_play_cache_ctrl(void* play, int32_t type, qb4_play_cache_ctrl_info* info)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !info || (type != 1 && type != 2))
        return QB4_ERR_ARG;
    if (type == 2)
        return qb4_l_play_frgmnt_set_tfra_cache_rate(info, p);
    if (info->value == 0)
        return QB4_ERR_ARG;
    qb4_retcode rc = qb4_l_play_search_trak_smplgrp_by_index(p->top.used_first, info->value, nullptr);
    if (rc != QB4_OK)
        return rc;
    qb4_track_cache* cache = nullptr;
    if ((rc = qb4_l_play_cache_get_track(p, info->value, &cache)) != QB4_OK)
        return rc;
    setBound(cache, info->value64);
    return QB4_OK;
}

} // extern "C"
