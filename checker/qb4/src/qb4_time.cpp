// Edit lists, movie times and the movie-level durations; the sync search by media time.
#include "qb4_bytes.h"

using namespace qb4;

namespace {

// The parameter is a five-char array, four characters plus the terminator, so a string literal of
// any other length does not compile.
constexpr uint32_t T(const char (&s)[5]) { return QB4_FOURCC(s[0], s[1], s[2], s[3]); }

// Edit-list entries are read from the file in runs of this many bytes (a multiple of 12 and 20).
constexpr uint64_t kElstRun = 1200;

// Version 1 has two 64-bit fields and two 16-bit ones (8 + 8 + 2 + 2 = 20), version 0 narrows the
// first two to 32 bits (4 + 4 + 2 + 2 = 12). Any other version also yields 12, so the result means
// something only together with a check for versions above 1.
uint64_t elstEntrySize(uint32_t version) { return version == 1 ? 20 : 12; }

// Decodes one edit-list entry: the 32-bit media time of version 0 is widened with its sign.
qb4_elst_entry decodeElst(const uint8_t* r, uint32_t version)
{
    qb4_elst_entry e{};
    if (version == 1) {
        e.segment_duration = be64(r);
        e.media_time = static_cast<int64_t>(be64(r + 8));
        e.media_rate_integer = be16(r + 16);
        e.media_rate_fraction = be16(r + 18);
    } else {
        e.segment_duration = be32(r);
        // The signed cast comes before the widening: 0xFFFFFFFF has to become -1, the value the
        // movie-time lookup tests for an empty edit, and not 4294967295.
        e.media_time = static_cast<int32_t>(be32(r + 4));
        e.media_rate_integer = be16(r + 8);
        e.media_rate_fraction = be16(r + 10);
    }
    return e;
}

bool fragmented(const qb4_play_t* p) { return p->top.moov.trex_first != nullptr; }

bool inUse(qb4_play_t* p, uint32_t track)
{
    return qb4_l_play_search_trak_smplgrp_by_index(p->top.used_first, track, nullptr) == QB4_OK;
}

// Puts a track in use for one query and releases it afterwards when it was not in use before.
class TemporaryUse {
public:
    // inUse() has to be asked before the track is put in use, since afterwards the answer no
    // longer tells who did it. release_ first says that this object must take the track, and from
    // then on that it must give it back.
    TemporaryUse(qb4_play_t* p, uint32_t track) : p_(p), track_(track), release_(!inUse(p, track))
    {
        result_ = release_ ? qb4_play_use_track(p, track) : QB4_OK;
        // A use that failed leaves nothing to give back, so the destructor must not release the
        // track.
        if (result_ != QB4_OK)
            release_ = false;
    }
    ~TemporaryUse()
    {
        if (release_)
            qb4_play_unuse_track(p_, track_);
    }
    // A copy would release the same track a second time.
    TemporaryUse(const TemporaryUse&) = delete;
    TemporaryUse& operator=(const TemporaryUse&) = delete;
    qb4_retcode result() const { return result_; }

private:
    qb4_play_t* p_;
    uint32_t track_;
    bool release_;
    qb4_retcode result_;
};

qb4_retcode header(qb4_play_t* p, uint32_t track, qb4_trak_hdgrp** out)
{
    return qb4_l_play_search_trak_hdgrp_by_index(p->top.moov.trak_first, track, out);
}

// A track's media-time value in the movie time scale; the track needs an mdhd box.
qb4_retcode toMovieScale(const qb4_play_t* p, const qb4_trak_hdgrp* t, uint64_t value, uint64_t* out)
{
    // A zero offset marks a missing box; without mdhd the track has no time scale to convert from.
    if (!t->mdhd.offset)
        return QB4_ERR_MALFORMED;
    // For example, 180000 units at a media time scale of 90000 are 2 seconds, which is 1200 in a
    // movie time scale of 600.
    return qb4_com_convert_timescale(value, t->timescale, p->top.moov.timescale, out);
}

// The media duration of the movie box's samples together with the movie fragments (mode 1), from the
// memo when it holds one; the track is used for the call when it is not in use.
qb4_retcode fragmentDuration(qb4_play_t* p, uint32_t track, int32_t mode, uint64_t* out)
{
    qb4_duration_memo* memo = nullptr;
    // The lookup reports success even when the track has no memo, so the pointer is tested and the
    // return code is not needed.
    qb4_l_play_cache_search_calc(p->memo_first, track, &memo);
    if (memo && memo->with_fragments != 0) {
        *out = memo->with_fragments;
        return QB4_OK;
    }
    // The guard lives until the return expression below has been evaluated, so the track stays in
    // use for the whole calculation.
    TemporaryUse use(p, track);
    if (use.result() != QB4_OK)
        return use.result();
    return qb4_play_calc_track_media_duration(p, track, mode, out);
}

// The maximum of `value` over the counted tracks, memoised in slot `memo` (0 counts as not computed).
template <typename Value>
qb4_retcode longestCountedTrack(qb4_play_t* p, uint64_t& memo, uint64_t* out, Value&& value)
{
    // Since 0 stands for "not computed", a movie whose longest track is 0 is worked out again on
    // each call.
    if (memo != 0) {
        *out = memo;
        return QB4_OK;
    }
    uint64_t longest = 0;
    // Track numbers start at 1. The index advances in the loop header, so it stays in step with
    // the list when a track is skipped by continue.
    uint32_t index = 1;
    for (const qb4_trak_hdgrp* t = p->top.moov.trak_first; t; t = t->next, ++index) {
        int counted = 0;
        qb4_retcode rc = qb4_l_play_check_get_duration_trak(p, t, &counted);
        if (rc != QB4_OK)
            return rc;
        if (!counted)
            continue;
        uint64_t v = 0;
        // An error in one counted track fails the whole query; the memo slot and the output are
        // then left as they were.
        if ((rc = value(index, t, &v)) != QB4_OK)
            return rc;
        if (v > longest)
            longest = v;
    }
    // Stored only after the full list was walked, so a partial maximum never reaches the memo.
    // Values of 1200, 900 and 1500 store 1500.
    memo = longest;
    *out = longest;
    return QB4_OK;
}

} // namespace

extern "C" {

// Appends up to `count` entries to the list in `out`, and stops early without an error when the
// bytes run out. With version 0, a count of 5 and 50 bytes, four entries are taken and the
// remaining 2 bytes are ignored. When an allocation fails, the entries appended so far stay in the
// list for the caller to free.
qb4_retcode qb4_l_play_hndl_psr_elst_entry(qb4_com_t* com, const uint8_t* buffer, uint64_t position, uint64_t size,
                                           uint32_t version, uint32_t count, qb4_elst_hndl* out)
{
    if (!com || !out || (size != 0 && !buffer))
        return QB4_ERR_ARG;
    // Must come before the entry size is chosen, because that helper treats every version but 1 as
    // 12 bytes.
    if (version > 1)
        return QB4_ERR_ARG;
    const uint64_t entrySize = elstEntrySize(version);
    for (uint32_t i = 0; i < count && size >= entrySize; ++i) {
        auto* e = alloc<qb4_elst_entry>(com);
        if (!e)
            return QB4_ERR_NOMEM;
        *e = decodeElst(buffer + position, version);
        append(out->first, out->last, e);
        position += entrySize;
        size -= entrySize;
    }
    return QB4_OK;
}

qb4_retcode qb4_l_play_hndl_set_elst(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, uint32_t version,
                                     uint32_t count, qb4_elst_hndl* out)
{
    if (!com || !out)
        return QB4_ERR_ARG;
    uint8_t* body = nullptr;
    qb4_retcode rc = readBody(com, file, offset, size, &body);
    if (rc == QB4_OK)
        rc = qb4_l_play_hndl_psr_elst_entry(com, body, 0, size, version, count, out);
    // The list nodes hold decoded values and do not point into the buffer, so it can go whether or
    // not parsing succeeded.
    qb4_l_com_free(com, body);
    return rc;
}

qb4_retcode qb4_l_com_free_elst_entry(qb4_com_t* com, qb4_elst_entry* first)
{
    if (!com)
        return QB4_ERR_ARG;
    freeList(com, first);
    return QB4_OK;
}

qb4_retcode qb4_l_play_free_elst_hndl(qb4_com_t* com, qb4_elst_hndl* elst)
{
    if (!com)
        return QB4_ERR_ARG;
    if (elst) {
        // The entries go first, because the pointer to them is read from the handle that is freed
        // next.
        qb4_l_com_free_elst_entry(com, elst->first);
        qb4_l_com_free(com, elst);
    }
    return QB4_OK;
}

qb4_retcode qb4_l_com_get_elst_entry_num(const qb4_elst_entry* first, uint32_t* count)
{
    return countList(first, count);
}

qb4_retcode qb4_l_play_search_elst_entry_by_index(qb4_elst_entry* first, uint32_t index, qb4_elst_entry** out)
{
    return nodeAt(first, index, out);
}

// Finds the entry whose span holds `time`, each span including its start and excluding its end.
// With durations 100 and 200, time 99 gives the first entry with start 0, time 100 gives the
// second with start 100, and time 300 is absent. On absence neither output is written, which the
// movie-time lookup relies on.
qb4_retcode qb4_l_play_search_elst_entry_by_time(qb4_elst_entry* first, uint64_t time, qb4_elst_entry** out,
                                                 uint64_t* start)
{
    uint64_t sum = 0;
    for (; first; first = first->next) {
        uint64_t end = 0;
        // A sum past 64 bits ends later than any time that can be asked for, so the overflow
        // counts as a match. On each pass `time` is at least `sum`, so an entry with duration 0 is
        // never chosen.
        const bool beyond = __builtin_add_overflow(sum, first->segment_duration, &end);
        if (beyond || time < end) {
            if (out)
                *out = first;
            if (start)
                *start = sum;
            return QB4_OK;
        }
        sum = end;
    }
    return QB4_ERR_ABSENT;
}

// A track without a memo is not an error: the result is then success with a null pointer.
qb4_retcode qb4_l_play_cache_search_calc(qb4_duration_memo* first, uint32_t track, qb4_duration_memo** out)
{
    if (!out)
        return QB4_ERR_ARG;
    while (first && first->track != track)
        first = first->next;
    *out = first;
    return QB4_OK;
}

qb4_retcode qb4_l_play_add_search_calc(qb4_com_t* com, uint32_t track, qb4_play_t* play)
{
    if (!com || !play)
        return QB4_ERR_ARG;
    auto* memo = alloc<qb4_duration_memo>(com);
    if (!memo)
        return QB4_ERR_NOMEM;
    memo->track = track;
    // The lookup takes the first memo with a matching track number, so only one memo per track can
    // be reached.
    append(play->memo_first, play->memo_last, memo);
    return QB4_OK;
}

// Adds up the segment durations straight from the file, without building the entry list. The track
// has to be in use, as its box positions are read from the used-track record. An edit list with no
// entries gives a total of 0, which is different from a missing edit list.
qb4_retcode qb4_l_play_cache_get_total_segment_duration(qb4_play_t* play, uint32_t track, uint64_t* out)
{
    if (!play || track == 0 || !out)
        return QB4_ERR_ARG;
    qb4_trak_smplgrp* used = nullptr;
    qb4_retcode rc = qb4_l_play_search_trak_smplgrp_by_index(play->top.used_first, track, &used);
    if (rc != QB4_OK)
        return rc;
    // This code is what tells the track-duration query to fall back on the media duration.
    if (!used->elst_entries.offset)
        return QB4_ERR_ABSENT;
    // The version is the top byte of the combined word: 0x01000000 gives 1.
    const uint32_t version = used->elst_version_flags >> 24;
    if (version > 1)
        return QB4_ERR_MALFORMED;
    // The entry count is already what the box's bytes hold; the entries are summed run by run.
    const uint64_t entrySize = elstEntrySize(version);
    uint64_t at = used->elst_entries.offset, left = uint64_t(used->elst_count) * entrySize, sum = 0;
    uint8_t run[kElstRun];
    while (left > 0) {
        // 150 entries of version 0 take 1800 bytes and are read as 1200 and then 600. Both the
        // total and the run are multiples of the entry size, so no entry is split between two
        // reads and the loop below stays inside the buffer.
        const uint64_t n = left < kElstRun ? left : kElstRun;
        if ((rc = qb4_l_fread_at(play->com, play->file, at, run, n)) != QB4_OK)
            return rc;
        for (uint64_t i = 0; i < n; i += entrySize)
            if (__builtin_add_overflow(sum, decodeElst(run + i, version).segment_duration, &sum))
                return QB4_ERR_OVERFLOW;
        at += n;
        left -= n;
    }
    *out = sum;
    return QB4_OK;
}

// The edit list, when present, decides the duration; its sum is already in the movie time scale.
// Only the fallback to the media duration needs a conversion, and so an mdhd box.
qb4_retcode qb4_l_play_cache_get_track_duration(qb4_play_t* play, uint32_t track, uint64_t* out)
{
    if (!play || track == 0 || !out)
        return QB4_ERR_ARG;
    const qb4_retcode rc = qb4_l_play_cache_get_total_segment_duration(play, track, out);
    // Success and real failures both leave here; a damaged edit list must not be replaced silently
    // by the media duration.
    if (rc != QB4_ERR_ABSENT)
        return rc;
    qb4_trak_hdgrp* t = nullptr;
    const qb4_retcode found = header(play, track, &t);
    return found != QB4_OK ? found : toMovieScale(play, t, t->duration, out);
}

// Decides whether a track takes part in the movie durations. An odsm track does not, and other
// non-video tracks do. A video track counts by default, but once its track property unit has been
// read, it counts only when the property value is 1.
qb4_retcode qb4_l_play_check_get_duration_trak(qb4_play_t* play, const qb4_trak_hdgrp* trak, int* counted)
{
    if (!play || !trak || !counted)
        return QB4_ERR_ARG;
    *counted = trak->handler_type != T("odsm");
    if (trak->handler_type != T("vide"))
        return QB4_OK;
    uint32_t index = 1;
    // Recovers the track's number from its place in the list. The null test sits in the body, so
    // it runs before the step to the next node; a track that is not in this movie ends as an
    // internal error.
    for (const qb4_trak_hdgrp* t = play->top.moov.trak_first; t != trak; t = t->next, ++index)
        if (!t)
            return QB4_ERR_INTERNAL;
    // The track property unit (type 10) among the first units whose data is held in memory.
    constexpr uint32_t kHeld = 8;
    qb4_mtdt_hndl* mtdt = nullptr;
    qb4_retcode rc = qb4_play_init_mtdt(play, index, kHeld, &mtdt);
    // Without this metadata the video track keeps the default and is counted.
    if (rc == QB4_ERR_ABSENT)
        return QB4_OK;
    if (rc != QB4_OK)
        return rc;
    int32_t units = 0;
    qb4_play_get_mtdt_unit_num(play, mtdt, &units);
    for (int32_t u = 1; u <= units; ++u) {
        qb4_play_mtdt_unit_info info{};
        qb4_play_get_mtdt_unit_info(play, mtdt, static_cast<uint32_t>(u), &info);
        // A unit larger than the held size ends the search, even if a type 10 unit follows; the
        // track then stays counted.
        if (info.data_size > kHeld)
            break;
        if (info.type != 10)
            continue;
        uint8_t data[kHeld] = {};
        // Together with the test above, only a unit of exactly 8 bytes gets its body read.
        if (info.data_size < kHeld) {
            rc = QB4_ERR_MALFORMED;
        } else if ((rc = qb4_play_get_mtdt_unit_body(play, mtdt, static_cast<uint32_t>(u), kHeld, data)) == QB4_OK) {
            qb4_play_mtdt_track_property_info property{};
            rc = qb4_l_com_get_track_property_info(play->com, data, 0, kHeld, &property);
            *counted = property.value32 == 1;
        }
        // The first type 10 unit settles the matter, whether it could be read or not.
        break;
    }
    // Errors in the loop are kept in `rc` instead of being returned there, so that the metadata
    // handle is closed on these paths too.
    qb4_play_fin_mtdt(play, mtdt);
    return rc;
}

qb4_retcode qb4_play_init_elst(void* play, uint32_t track, qb4_elst_hndl** out)
{
    qb4_play_t* p = toPlay(play);
    qb4_trak_smplgrp* used = nullptr;
    qb4_retcode rc = usedTrackBox(p, track, out, &qb4_trak_smplgrp::elst_entries, &used);
    if (rc != QB4_OK)
        return rc;
    auto* h = alloc<qb4_elst_hndl>(p->com);
    if (!h)
        return QB4_ERR_NOMEM;
    // Remembered so that the movie-time lookup can refuse a handle that was opened for another
    // track.
    h->track = track;
    const uint32_t version = used->elst_version_flags >> 24;
    // A version above 1 is sized here as if it had 12-byte entries; the parser then rejects it
    // before decoding anything.
    rc = qb4_l_play_hndl_set_elst(p->com, p->file, used->elst_entries.offset,
                                  uint64_t(used->elst_count) * elstEntrySize(version), version, used->elst_count, h);
    if (rc != QB4_OK) {
        // Parsing may have stopped halfway, so the handle is freed together with the entries it
        // already holds.
        qb4_l_play_free_elst_hndl(p->com, h);
        return rc;
    }
    *out = h;
    return QB4_OK;
}

qb4_retcode qb4_play_fin_elst(void* play, qb4_elst_hndl* elst)
{
    qb4_play_t* p = toPlay(play);
    if (p)
        qb4_l_play_free_elst_hndl(p->com, elst);
    return QB4_OK;
}

qb4_retcode qb4_play_get_elst_entry_num(void* play, qb4_elst_hndl* elst, int32_t* count)
{
    if (!play || !elst || !count)
        return QB4_ERR_ARG;
    uint32_t n = 0;
    qb4_l_com_get_elst_entry_num(elst->first, &n);
    *count = static_cast<int32_t>(n);
    return QB4_OK;
}

qb4_retcode qb4_play_get_elst_entry_info(void* play, qb4_elst_hndl* elst, uint32_t index, qb4_play_elst_entry_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !elst || index == 0 || !out)
        return QB4_ERR_ARG;
    qb4_elst_entry* e = nullptr;
    const qb4_retcode rc = qb4_l_play_search_elst_entry_by_index(elst->first, index, &e);
    if (rc != QB4_OK)
        return rc;
    // The values are matched to the fields by position, so their order has to follow the
    // declaration of the public struct.
    const qb4_play_elst_entry_info info{e->segment_duration, e->media_time, e->media_rate_integer,
                                        e->media_rate_fraction};
    qb4_l_memset(p->com, out, 0, sizeof *out);
    qb4_l_memcpy(p->com, out, sizeof *out, &info, sizeof info);
    return QB4_OK;
}

// Maps a movie time to a media time by finding the edit that holds it, taking the distance from
// that edit's start, converting it to the media time scale and applying the edit's media time. A
// null `elst` skips the edits, and the movie time is then simply converted.
qb4_retcode qb4_play_get_mediatime_by_movietime(void* play, uint32_t track, qb4_elst_hndl* elst, int32_t boundary,
                                                uint64_t movie_time, int32_t* empty_edit, uint64_t* media_time)
{
    qb4_play_t* p = toPlay(play);
    if (!p || track == 0 || !empty_edit || !media_time)
        return QB4_ERR_ARG;
    qb4_retcode rc = qb4_l_play_search_trak_smplgrp_by_index(p->top.used_first, track, nullptr);
    if (rc != QB4_OK)
        return rc;
    qb4_elst_entry* edit = nullptr;
    uint64_t start = 0;
    if (elst) {
        if (elst->track != track)
            return QB4_ERR_ARG;
        // Without `boundary` the search looks one unit earlier, which at time 0 would wrap around
        // to the largest 64-bit value.
        if (!boundary && movie_time == 0)
            return QB4_ERR_ABSENT;
        // `boundary` decides who owns a time where two edits meet. With durations 100 and 200 and
        // movie time 100, a nonzero value finds the second edit (start 100), while zero searches
        // for 99 and finds the first (start 0).
        rc = qb4_l_play_search_elst_entry_by_time(elst->first, boundary ? movie_time : movie_time - 1, &edit, &start);
        // A time past the last edit is accepted: `edit` stays null and `start` stays 0, so it is
        // converted as if there were no edit list.
        if (rc != QB4_OK && rc != QB4_ERR_ABSENT)
            return rc;
        // A media time of -1 marks an empty edit, which shows no media. This is reported before
        // the track header is needed.
        if (edit && edit->media_time == -1) {
            *empty_edit = 1;
            *media_time = 0;
            return QB4_OK;
        }
    }
    qb4_trak_hdgrp* t = nullptr;
    if ((rc = header(p, track, &t)) != QB4_OK)
        return rc;
    if (!t->mdhd.offset)
        return QB4_ERR_MALFORMED;
    uint64_t converted = 0;
    // The distance uses the original movie time, not the one lowered by 1 for the search. With
    // scales 600 and 90000, movie time 1000 in an edit starting at 400 is 600 units in, which
    // becomes 90000.
    if ((rc = qb4_com_convert_timescale(movie_time - start, p->top.moov.timescale, t->timescale, &converted)) != QB4_OK)
        return rc;
    uint64_t result = converted;
    if (edit) {
        int overflow = 0;
        qb4_l_calc_offset(converted, edit->media_time, &overflow, &result);
        if (overflow)
            return QB4_ERR_OVERFLOW;
    }
    *empty_edit = 0;
    *media_time = result;
    return QB4_OK;
}

// Finds a sync sample after the given media time (forward) or before it, and returns its decode
// time. `duration_bound` divides the work: below it the samples of the movie box are searched by
// number, from it on the fragment samples are walked by time. Either direction can cross from one
// part into the other.
qb4_retcode qb4_play_search_sync_sample_by_mediatime(void* play, uint32_t track, uint64_t time, int32_t boundary,
                                                     int32_t forward, uint64_t* decode_time)
{
    qb4_play_t* p = toPlay(play);
    if (!p || track == 0 || !decode_time)
        return QB4_ERR_ARG;
    qb4_trak_smplgrp* trak = nullptr;
    qb4_retcode rc = qb4_l_play_search_trak_smplgrp_by_index(p->top.used_first, track, &trak);
    if (rc != QB4_OK)
        return rc;
    qb4_track_cache* cache = nullptr;
    if ((rc = qb4_l_play_cache_get_track(p, track, &cache)) != QB4_OK)
        return rc;
    if (!boundary && time == 0)
        return QB4_ERR_ARG;
    // Without `boundary` the time belongs to the sample that ends there, so 1000 is looked up as
    // 999. Time 0 was refused above, which keeps this from wrapping.
    const uint64_t t = boundary ? time : time - 1;
    const uint64_t bound = cache->duration_bound;
    int32_t sync = 0;
    uint32_t sample = 0, found = 0;
    uint64_t decode = 0;
    qb4_play_sample_info info{};
    if (forward) {
        if (!fragmented(p) && t >= bound)
            return QB4_ERR_ABSENT;
        // Where the walk begins if the movie box holds no further sync sample: at the first time
        // that belongs to the fragments.
        uint64_t from = bound;
        if (t < bound) {
            rc = qb4_play_get_sampleno_by_mediatime(play, track, t, 1, &sync, &sample, &decode);
            // The last sample of a file without fragments has nothing after it.
            if (rc == QB4_OK && !fragmented(p) && sample >= trak->stsz.count)
                return QB4_ERR_ABSENT;
            if (rc == QB4_OK)
                rc = qb4_play_search_sync_sample_by_sampleno(play, track, sample, 1, &found, &decode);
            if (rc == QB4_OK) {
                *decode_time = decode;
                return QB4_OK;
            }
            // Only "absent" in a fragmented file carries on into the fragments; any other failure
            // is final.
            if (rc != QB4_ERR_ABSENT || !fragmented(p))
                return rc;
        } else {
            // The sample holding the time is not a candidate itself; the walk starts where it
            // ends. A sample at 3000 lasting 1000 gives 4000.
            if ((rc = qb4_play_get_sample_info_by_mediatime(play, track, t, 1, 0, &decode, &info)) != QB4_OK)
                return rc;
            if (info.duration == 0)
                return QB4_ERR_MALFORMED;
            if (__builtin_add_overflow(decode, uint64_t(info.duration), &from))
                return QB4_ERR_OVERFLOW;
        }
        // On through the fragment samples; one without duration would hold the walk in place.
        for (;;) {
            // Running past the last fragment sample makes this lookup fail, and its code becomes
            // the result of the search.
            if ((rc = qb4_play_get_sample_info_by_mediatime(play, track, from, 1, 0, &decode, &info)) != QB4_OK)
                return rc;
            if (info.is_sync) {
                *decode_time = decode;
                return QB4_OK;
            }
            if (info.duration == 0)
                return QB4_ERR_MALFORMED;
            if (__builtin_add_overflow(decode, uint64_t(info.duration), &from))
                return QB4_ERR_OVERFLOW;
        }
    }
    // Nothing lies before media time 0, and this holds with and without fragments.
    if (t == 0)
        return QB4_ERR_ARG;
    if (t >= bound) {
        if (!fragmented(p))
            return QB4_ERR_ABSENT;
        if ((rc = qb4_play_get_sample_info_by_mediatime(play, track, t, 1, 0, &decode, &info)) != QB4_OK)
            return rc;
        // Back one sample at a time while in the fragments.
        while (decode > 0 && decode - 1 >= bound) {
            if ((rc = qb4_play_get_sample_info_by_mediatime(play, track, decode - 1, 1, 0, &decode, &info)) != QB4_OK)
                return rc;
            if (info.is_sync) {
                *decode_time = decode;
                return QB4_OK;
            }
        }
        // Back in the movie box: its last sample lies before the time and is a candidate itself.
        const uint32_t last = trak->stsz.count;
        if (last == 0)
            return QB4_ERR_ABSENT;
        // Sample numbers start at 1, so the count is also the number of the last sample.
        if ((rc = qb4_play_get_sample_info_by_sampleno(play, track, last, 0, &info)) != QB4_OK)
            return rc;
        uint32_t duration = 0;
        if (info.is_sync) {
            if ((rc = qb4_play_get_mediatime_by_sampleno(play, track, last, &decode, &duration)) != QB4_OK)
                return rc;
            *decode_time = decode;
            return QB4_OK;
        }
        sample = last;
    } else if ((rc = qb4_play_get_sampleno_by_mediatime(play, track, t, 1, &sync, &sample, &decode)) != QB4_OK) {
        return rc;
    }
    // The first sample has no predecessor to search.
    if (sample < 2)
        return QB4_ERR_ABSENT;
    if ((rc = qb4_play_search_sync_sample_by_sampleno(play, track, sample, 0, &found, &decode)) != QB4_OK)
        return rc;
    *decode_time = decode;
    return QB4_OK;
}

// Takes the longest counted track by media duration, ignoring edit lists. A nonzero `mode` matters
// only when the movie has trex entries; otherwise the movie box's durations are used.
qb4_retcode qb4_play_get_movie_media_duration(void* play, int32_t mode, uint64_t* duration)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !duration)
        return QB4_ERR_ARG;
    const bool withFragments = mode != 0 && fragmented(p);
    // Slots 2 and 3 belong to this query and slots 0 and 1 to the movie duration below; sharing
    // one would mix results with and without edits.
    return longestCountedTrack(p, p->movie_memo[withFragments ? 3 : 2], duration,
                               [&](uint32_t index, const qb4_trak_hdgrp* t, uint64_t* value) -> qb4_retcode {
                                   if (!t->mdhd.offset)
                                       return QB4_ERR_MALFORMED;
                                   uint64_t media = t->duration;
                                   if (withFragments) {
                                       const qb4_retcode rc = fragmentDuration(p, index, mode, &media);
                                       if (rc != QB4_OK)
                                           return rc;
                                   }
                                   return toMovieScale(p, t, media, value);
                               });
}

qb4_retcode qb4_play_get_movie_duration(void* play, int32_t mode, uint64_t* duration)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !duration)
        return QB4_ERR_ARG;
    const bool withFragments = mode != 0 && fragmented(p);
    // The duration declared in mehd takes precedence and is returned as it stands, without looking
    // at the tracks or the memo.
    if (withFragments && p->top.moov.mehd.offset) {
        *duration = p->top.moov.fragment_duration;
        return QB4_OK;
    }
    // A track's length is its edited duration plus whatever the fragments add. With 450000 media
    // units in total, 360000 of them in the movie box, a media scale of 90000 and a movie scale of
    // 600, the extra 90000 become 600; an edit list of 2400 then gives 3000.
    return longestCountedTrack(p, p->movie_memo[withFragments ? 1 : 0], duration,
                               [&](uint32_t index, const qb4_trak_hdgrp* t, uint64_t* value) -> qb4_retcode {
                                   // The fragment part is measured against the mdhd duration.
                                   // Without fragments the box is needed only by a track that has
                                   // no edit list, and the conversion checks for it there.
                                   if (withFragments && !t->mdhd.offset)
                                       return QB4_ERR_MALFORMED;
                                   uint64_t beyond = 0;
                                   if (withFragments) {
                                       uint64_t media = 0;
                                       qb4_retcode rc = fragmentDuration(p, index, mode, &media);
                                       if (rc != QB4_OK)
                                           return rc;
                                       // Keeps the unsigned subtraction below from wrapping
                                       // around.
                                       if (media < t->duration)
                                           return QB4_ERR_MALFORMED;
                                       if ((rc = toMovieScale(p, t, media - t->duration, &beyond)) != QB4_OK)
                                           return rc;
                                   }
                                   // The track-duration query reads the edit list through the
                                   // used-track list, and the temporary use inside the fragment
                                   // calculation has already ended.
                                   TemporaryUse use(p, index);
                                   if (use.result() != QB4_OK)
                                       return use.result();
                                   uint64_t own = 0;
                                   const qb4_retcode rc = qb4_l_play_cache_get_track_duration(p, index, &own);
                                   if (rc != QB4_OK)
                                       return rc;
                                   return __builtin_add_overflow(own, beyond, value) ? QB4_ERR_OVERFLOW : QB4_OK;
                               });
}

} // extern "C"
