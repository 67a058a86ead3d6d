// Movie fragments: the fragment cache with its two moof slots, traf and trun records read through
// budgeted windows, the thinned random-access table, and the sample queries and durations over them.
#include "qb4_bytes.h"

using namespace qb4;

namespace {

// Takes exactly four characters and the terminator, so a box type of another length does not
// compile.
constexpr uint32_t T(const char (&s)[5]) { return QB4_FOURCC(s[0], s[1], s[2], s[3]); }

// trun flags
constexpr uint32_t kDataOffset = 0x000001, kFirstFlags = 0x000004, kDuration = 0x000100, kSize = 0x000200,
                   kFlags = 0x000400, kCto = 0x000800;
// tfhd flags
constexpr uint32_t kBaseOffset = 0x000001, kDescription = 0x000002, kDefDuration = 0x000008, kDefSize = 0x000010,
                   kDefFlags = 0x000020, kBaseIsMoof = 0x020000;
// The bit of a sample's flags word that marks it as not a sync sample; isSync tests for its
// absence.
constexpr uint32_t kNonSync = 0x00010000;
// Samples with per-sample fields are read in steps of at most this many; with the largest entry
// size of 16 bytes one step is 16000 bytes.
constexpr uint32_t kMaxStep = 1000;
constexpr uint32_t kTfraRead = 65536; // largest read buffer of the random-access load
// Enough for a 32-bit count: the sort pushes the larger part and goes on with the smaller, so what
// is left to split at least halves with each push.
constexpr int kSortStack = 32;

bool isSync(uint32_t flags) { return (flags & kNonSync) == 0; }
// update_trun moves read_pos to the end once the last sample is in the window, so this means that
// the samples are done, not that the bytes up to the end were read.
bool readToEnd(const qb4_frgmnt_trun* r) { return r->read_pos >= r->end; }
// The charge is taken from capacity, not from the samples held, so it comes out the same when the
// trun is made and when it is freed. capacity and entry_size must not change in between.
uint64_t chargeOf(const qb4_frgmnt_trun* r) { return QB4_FRGMNT_TRUN_CHARGE + uint64_t(r->capacity) * r->entry_size; }

// Accepts a null state for truns that no track is charged for, and stops at 0 where the charge is
// greater than in_use, so the unsigned count cannot wrap.
void giveBack(qb4_frgmnt_track* state, uint64_t charge)
{
    if (state)
        state->in_use = state->in_use > charge ? state->in_use - charge : 0;
}

void clearCursor(qb4_frgmnt_track* state)
{
    if (state)
        state->cursor = qb4_frgmnt_cursor{};
}

// Treats the loaded windows as one stretch, from the first trun's window start to the last one's
// window end. init_trun and update_trun keep the windows of the track's own traf free of gaps,
// which this test depends on.
bool covers(const qb4_frgmnt_traf* traf, uint64_t t)
{
    return traf && traf->trun_first && traf->trun_first->win_first_time <= t && t < traf->trun_last->win_end_time;
}

// Null when the track has no cache record, or a record without fragment state.
qb4_frgmnt_track* stateOf(qb4_play_t* play, uint32_t track)
{
    for (qb4_track_cache* c = play->cache_first; c; c = c->next)
        if (c->track == track)
            return c->frgmnt;
    return nullptr;
}

qb4_track_cache* recordOf(qb4_play_t* play, uint32_t track)
{
    qb4_track_cache* c = play->cache_first;
    while (c && c->track != track)
        c = c->next;
    return c;
}

// The media time up to which a used track's moov sample tables reach (0 for a track not in use).
uint64_t moovEnd(qb4_play_t* play, uint32_t track)
{
    const qb4_track_cache* c = recordOf(play, track);
    return c ? c->duration_bound : 0;
}

// Drops a traf's truns, giving their charge back to the state of its track (when in use).
void dropTruns(qb4_play_t* play, qb4_frgmnt_traf* traf, qb4_frgmnt_track* state)
{
    qb4_l_play_frgmnt_free_trun(play->com, state, traf->trun_first);
    traf->trun_first = traf->trun_last = nullptr;
}

// Releases the truns and tables of a slot's records and empties the records; current trafs pointing
// into the array are cleared. The moof offsets stay unless `empty`.
void clearSlot(qb4_play_t* play, qb4_frgmnt_moof_slot& slot, bool empty)
{
    if (empty)
        slot.moof_offset = slot.moof_end = slot.walked_to = slot.first_child = 0;
    if (!slot.trafs)
        return;
    // The array has one record more than traf_capacity, hence the <=.
    for (uint32_t i = 0; i <= slot.traf_capacity; ++i) {
        qb4_frgmnt_traf& r = slot.trafs[i];
        if (r.offset == 0 && !r.trun_first)
            continue;
        // The charge goes back to the track the record belongs to, which need not be the one being
        // asked for.
        qb4_frgmnt_track* owner = stateOf(play, r.track);
        qb4_l_play_frgmnt_free_dece_traf(play->com, owner, &r);
        dropTruns(play, &r, owner);
        // current points into this array; left set, it would lead to a zeroed record.
        if (owner && owner->current == &r) {
            owner->current = nullptr;
            clearCursor(owner);
        }
    }
    qb4_l_memset(play->com, slot.trafs, 0, (uint64_t(slot.traf_capacity) + 1) * sizeof(qb4_frgmnt_traf));
}

qb4_retcode readAt(qb4_play_t* play, uint64_t offset, void* buffer, uint64_t count)
{
    return qb4_l_fread_at(play->com, play->file, offset, buffer, count);
}

// The next child box of [pos, end) whose type is `type`; found false when none.
qb4_retcode findChild(qb4_play_t* play, uint64_t pos, uint64_t end, uint32_t type, bool* found, qb4_box_com* out)
{
    *found = false;
    // A bare 8-byte header that ends at `end` is still looked at. Running out of boxes is no
    // error: the caller learns it from found.
    while (pos + 8 <= end) {
        qb4_box_com box{};
        const qb4_retcode rc = qb4_l_play_psr_box_com(play->com, play->file, pos, end - pos, &box);
        if (rc != QB4_OK)
            return rc;
        if (box.type == type) {
            *found = true;
            *out = box;
            return QB4_OK;
        }
        pos += box.size;
    }
    return QB4_OK;
}

qb4_retcode addChecked(uint64_t a, uint64_t b, uint64_t* out)
{
    // The wrapped sum is stored even when it overflows, so after an error *out is not to be used.
    return __builtin_add_overflow(a, b, out) ? QB4_ERR_OVERFLOW : QB4_OK;
}

// Words of one window entry in the order duration, size, flags, composition offset (those present).
void decodeEntry(const qb4_frgmnt_traf* traf, const qb4_frgmnt_trun* trun, uint64_t k, qb4_frgmnt_sample_entry* e)
{
    // The traf's defaults come first and are then replaced by what the trun carries for the
    // sample.
    e->size = traf->default_sample_size;
    e->duration = traf->default_sample_duration;
    e->is_sync = isSync(traf->default_sample_flags);
    e->composition_offset = 0;
    e->sample_description_index = traf->sample_description_index;
    const uint32_t flags = trun->version_flags;
    // k counts from 1 within the trun and must lie in the window: with win_first 5 and entries of
    // 8 bytes, sample 7 starts at word (7 - 5) * 2 = 4.
    const uint32_t* w = trun->entry_size == 0 || !trun->entries
                            ? nullptr
                            : trun->entries + (k - trun->win_first) * (trun->entry_size / 4);
    // w moves past a field when its flag is set, so these tests have to stay in the order of the
    // fields in the entry.
    if (w && (flags & kDuration))
        e->duration = *w++;
    if (w && (flags & kSize))
        e->size = *w++;
    if (w && (flags & kFlags))
        e->is_sync = isSync(*w++);
    // Comes after the per-sample flags, so the trun's first_sample_flags win for sample 1.
    if (k == 1 && (flags & kFirstFlags))
        e->is_sync = isSync(trun->first_sample_flags);
    if (w && (flags & kCto))
        e->composition_offset = *w;
}

// One tfra entry's size from the tfra version and its length-size word.
// One tfra entry's size; 0 for a version the table cannot have.
uint32_t tfraEntrySize(uint32_t versionFlags, uint32_t ls)
{
    uint32_t size = 0;
    // 0 can stand for failure because get_tfra_entry accepts sizes from 1 up.
    return qb4_l_play_get_tfra_one_entry_size(versionFlags, ls, &size) == QB4_OK ? size : 0;
}

uint64_t beN(const uint8_t* p, uint32_t n)
{
    uint64_t v = 0;
    // The bytes 01 2C with n = 2 give 300.
    for (uint32_t i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

extern "C" {

// Plain mode gives both slots an array with one record for each track and one spare behind them;
// walks use offset 0 as the mark of a free record. DECE mode gets no arrays, since its update
// works on a slot and a record held by the track's own state.
qb4_retcode qb4_l_play_frgmnt_get_cache(qb4_com_t* com, uint32_t dece, const qb4_trak_hdgrp* tracks,
                                        qb4_frgmnt_cache** out)
{
    if (!com || !out)
        return QB4_ERR_ARG;
    uint32_t count = 0;
    qb4_l_play_get_trak_hdgrp_num(tracks, &count);
    auto* cache = alloc<qb4_frgmnt_cache>(com, QB4_MEM_CACHE);
    if (!cache)
        return QB4_ERR_NOMEM;
    cache->ra_rate = 30;
    if (dece == 0 && count > 0) {
        for (auto& slot : cache->slot) {
            slot.traf_capacity = count;
            slot.trafs = static_cast<qb4_frgmnt_traf*>(
                qb4_l_com_malloc(com, QB4_MEM_CACHE, (uint64_t(count) + 1) * sizeof(qb4_frgmnt_traf)));
            if (!slot.trafs) {
                // free_cache skips slots without an array, so it can take the half-built cache.
                qb4_l_play_frgmnt_free_cache(com, &cache);
                return QB4_ERR_NOMEM;
            }
        }
    }
    *out = cache;
    return QB4_OK;
}

// In plain mode the track states point into these arrays through current. free_track has to run
// for them first: it would otherwise read freed records, and by nulling the trun list it keeps
// this loop from freeing the truns a second time.
qb4_retcode qb4_l_play_frgmnt_free_cache(qb4_com_t* com, qb4_frgmnt_cache** cache)
{
    if (!com || !cache)
        return QB4_ERR_ARG;
    qb4_frgmnt_cache* c = *cache;
    if (!c)
        return QB4_OK;
    for (auto& slot : c->slot) {
        if (!slot.trafs)
            continue;
        for (uint32_t i = 0; i <= slot.traf_capacity; ++i) {
            qb4_l_play_frgmnt_free_dece_traf(com, nullptr, &slot.trafs[i]);
            qb4_l_play_frgmnt_free_trun(com, nullptr, slot.trafs[i].trun_first);
        }
        qb4_l_com_free(com, slot.trafs);
    }
    qb4_l_com_free(com, c);
    *cache = nullptr;
    return QB4_OK;
}

qb4_retcode qb4_l_play_frgmnt_free_track(qb4_com_t* com, uint32_t dece, int full, qb4_track_cache* entry)
{
    if (!com || !entry)
        return QB4_ERR_ARG;
    qb4_frgmnt_track* st = entry->frgmnt;
    if (!st)
        return QB4_OK;
    if (qb4_frgmnt_traf* traf = st->current) {
        qb4_l_play_frgmnt_free_dece_traf(com, st, traf);
        qb4_l_play_frgmnt_free_trun(com, st, traf->trun_first);
        traf->trun_first = traf->trun_last = nullptr;
        // In DECE mode the record was allocated for the track alone; in plain mode it is part of a
        // slot's array, which free_cache releases.
        if (dece)
            qb4_l_com_free(com, traf);
        st->current = nullptr;
    }
    clearCursor(st);
    // Without full, the random-access table and the auxiliary types stay, so that a return to the
    // fragments does not have to load them again.
    if (full) {
        qb4_l_com_free(com, st->ra);
        qb4_l_com_free(com, st->aux_types);
        qb4_l_com_free(com, st);
        entry->frgmnt = nullptr;
    }
    return QB4_OK;
}

qb4_retcode qb4_l_play_frgmnt_get_track(qb4_play_t* play, uint32_t track, qb4_track_cache** entry,
                                        qb4_frgmnt_track** out)
{
    if (!play || track == 0)
        return QB4_ERR_ARG;
    // The track must have a cache record and be in the list of used tracks; a record without
    // fragment state counts as an internal error.
    qb4_track_cache* c = recordOf(play, track);
    if (!c || qb4_l_play_search_trak_smplgrp_by_index(play->top.used_first, track, nullptr) != QB4_OK)
        return QB4_ERR_ABSENT;
    if (!c->frgmnt)
        return QB4_ERR_INTERNAL;
    if (entry)
        *entry = c;
    if (out)
        *out = c->frgmnt;
    return QB4_OK;
}

qb4_retcode qb4_l_play_frgmnt_set_tfra_cache_rate(const qb4_play_cache_ctrl_info* rate, qb4_play_t* play)
{
    if (!rate || !play || rate->value > 100)
        return QB4_ERR_ARG;
    if (!play->fragment_cache)
        return QB4_ERR_KIND;
    play->fragment_cache->ra_rate = rate->value;
    return QB4_OK;
}

qb4_retcode qb4_l_play_frgmnt_is_beyond_moov_mediatime(qb4_play_t* play, uint32_t track, uint64_t time,
                                                       int32_t inclusive, int32_t* out)
{
    if (!play || track == 0 || !out)
        return QB4_ERR_ARG;
    // Without trex boxes or a first moof there is nothing beyond the movie box, so the answer is 0
    // whatever the time.
    if (!play->top.moov.trex_first || !play->top.moof_first) {
        *out = 0;
        return QB4_OK;
    }
    const qb4_retcode rc = qb4_l_play_search_trak_smplgrp_by_index(play->top.used_first, track, nullptr);
    if (rc != QB4_OK)
        return rc;
    const qb4_track_cache* c = recordOf(play, track);
    if (!c)
        return QB4_ERR_INTERNAL;
    // An exclusive time stands for the tick before it, and 0 has none. With duration_bound 1000,
    // time 1000 gives 0 when exclusive and 1 when inclusive.
    if (!inclusive) {
        if (time == 0)
            return QB4_ERR_ARG;
        --time;
    }
    *out = time >= c->duration_bound ? 1 : 0;
    return QB4_OK;
}

qb4_retcode qb4_l_play_frgmnt_change_moov(qb4_play_t* play, uint32_t track)
{
    if (!play || track == 0)
        return QB4_ERR_ARG;
    // Counterpart of change_moof: this one lets go of the track's fragment data, that one hands a
    // track with allocated buffers to cache_free_track. With those buffers already allocated there
    // is nothing to do here.
    qb4_track_cache* c = recordOf(play, track);
    if (!c || c->buffers_allocated)
        return QB4_OK;
    return qb4_l_play_frgmnt_free_track(play->com, play->dece_option, 0, c);
}

qb4_retcode qb4_l_play_frgmnt_change_moof(qb4_play_t* play, uint32_t track)
{
    if (!play || track == 0)
        return QB4_ERR_ARG;
    qb4_track_cache* c = recordOf(play, track);
    if (!c)
        return QB4_ERR_INTERNAL;
    return c->buffers_allocated ? qb4_l_play_cache_free_track(play->com, 0, c) : QB4_OK;
}

qb4_retcode qb4_l_play_search_tfra(qb4_tfra* first, uint32_t track_ID, qb4_tfra** out)
{
    // An empty list gives QB4_ERR_ARG here, which get_tfra turns into QB4_ERR_ABSENT.
    if (!first || !out)
        return QB4_ERR_ARG;
    for (; first; first = first->next) {
        if (first->track_ID == track_ID) {
            *out = first;
            return QB4_OK;
        }
    }
    return QB4_ERR_ABSENT;
}

/* ---- truns ---- */

qb4_retcode qb4_l_play_frgmnt_free_trun(qb4_com_t* com, qb4_frgmnt_track* state, qb4_frgmnt_trun* first)
{
    if (!com)
        return QB4_ERR_ARG;
    while (first) {
        // Frees the list from `first` to its end, so a caller that wants to drop one trun has to
        // cut its next pointer before, as init_trun does. next is read while the trun still
        // exists.
        qb4_frgmnt_trun* next = first->next;
        giveBack(state, chargeOf(first));
        // A cursor left on this trun would send get_sample_info into freed memory.
        if (state && state->cursor.trun == first)
            clearCursor(state);
        qb4_l_com_free(com, first->entries);
        qb4_l_com_free(com, first);
        first = next;
    }
    return QB4_OK;
}

// With chain 0 the sum stops after the given trun; a null trun gives 0.
qb4_retcode qb4_l_play_frgmnt_get_trun_size(const qb4_frgmnt_trun* trun, int chain, uint64_t* out)
{
    if (!out)
        return QB4_ERR_ARG;
    uint64_t sum = 0;
    for (; trun; trun = chain ? trun->next : nullptr)
        sum += chargeOf(trun);
    *out = sum;
    return QB4_OK;
}

qb4_retcode qb4_l_play_frgmnt_add_trun(qb4_frgmnt_traf* traf, qb4_frgmnt_trun* trun)
{
    if (!traf || !trun)
        return QB4_ERR_ARG;
    append(traf->trun_first, traf->trun_last, trun);
    return QB4_OK;
}

qb4_retcode qb4_l_play_frgmnt_copy_trun(qb4_com_t* com, qb4_frgmnt_track* state, const qb4_frgmnt_trun* from,
                                        qb4_frgmnt_trun** out)
{
    if (!com || !from || !out)
        return QB4_ERR_ARG;
    auto* copy = alloc<qb4_frgmnt_trun>(com, QB4_MEM_CACHE);
    if (!copy)
        return QB4_ERR_NOMEM;
    *copy = *from;
    // The shallow copy shares the table and the successor of the original; both are cut so that
    // the copy owns nothing of it.
    copy->entries = nullptr;
    copy->next = nullptr;
    const uint64_t bytes = uint64_t(from->capacity) * from->entry_size;
    if (bytes > 0 && from->entries) {
        copy->entries = static_cast<uint32_t*>(qb4_l_com_malloc(com, QB4_MEM_CACHE, bytes));
        if (!copy->entries) {
            qb4_l_com_free(com, copy);
            return QB4_ERR_NOMEM;
        }
        qb4_l_memcpy(com, copy->entries, bytes, from->entries, bytes);
    }
    // Charged by the same measure that free_trun gives back.
    if (state)
        state->in_use += chargeOf(copy);
    *out = copy;
    return QB4_OK;
}

qb4_retcode qb4_l_play_frgmnt_get_trun_info(qb4_play_t* play, const qb4_frgmnt_traf* traf, const qb4_box_com* box,
                                            qb4_frgmnt_trun* trun)
{
    if (!play || !traf || !box || !trun)
        return QB4_ERR_ARG;
    // 8 bytes for the version and flags word and the sample count.
    if (box->payload_size < 8)
        return QB4_ERR_MALFORMED;
    uint8_t b[16] = {};
    // 16 bytes hold the longest header: those two words, the data offset and the first sample's
    // flags.
    const uint64_t want = box->payload_size < 16 ? box->payload_size : 16;
    qb4_retcode rc = readAt(play, box->payload_offset, b, want);
    if (rc != QB4_OK)
        return rc;
    trun->version_flags = be32(b);
    trun->sample_count = be32(b + 4);
    const uint32_t flags = trun->version_flags & 0xFFFFFF;
    uint64_t pos = 8;
    // The offset is signed and counts from the traf's base. Without the flag, data_offset keeps
    // what init_trun put there: the end of the previous trun's data or the traf's base.
    if (flags & kDataOffset) {
        if (want < pos + 4)
            return QB4_ERR_MALFORMED;
        const int32_t delta = static_cast<int32_t>(be32(b + pos));
        int overflow = 0;
        qb4_l_calc_offset(traf->base_data_offset, delta, &overflow, &trun->data_offset);
        if (overflow)
            return QB4_ERR_OVERFLOW;
        pos += 4;
    }
    trun->first_sample_flags = 0;
    if (flags & kFirstFlags) {
        if (want < pos + 4)
            return QB4_ERR_MALFORMED;
        trun->first_sample_flags = be32(b + pos);
        pos += 4;
    }
    // 0 to 16 bytes: with duration and size present, 8. 0 means that the samples have no fields of
    // their own, which the reading and the sample queries treat as a case apart.
    trun->entry_size = 4 * (((flags & kDuration) != 0) + ((flags & kSize) != 0) + ((flags & kFlags) != 0) +
                            ((flags & kCto) != 0));
    trun->first_entry = box->payload_offset + pos;
    // The product is taken in 64 bits so that a large count cannot wrap around and pass.
    if (trun->entry_size != 0 && uint64_t(trun->sample_count) * trun->entry_size > box->payload_size - pos)
        return QB4_ERR_MALFORMED;
    return QB4_OK;
}

qb4_retcode qb4_l_play_frgmnt_init_trun(qb4_play_t* play, qb4_frgmnt_track* state, qb4_frgmnt_traf* traf,
                                        const qb4_box_com* box)
{
    if (!play || !state || !traf || !box)
        return QB4_ERR_ARG;
    qb4_frgmnt_trun head{};
    head.offset = box->offset;
    head.end = box->offset + box->size;
    // prev must have been read to its end, since its window end gives the new trun's data offset
    // and start time; update_traf sees to that. The values are copied into head because prev
    // itself may be released further down.
    if (const qb4_frgmnt_trun* prev = traf->trun_last) {
        // Samples are numbered from 1 through the whole traf: after a trun with first_sample 1 and
        // 30 samples the next one starts at 31.
        const uint64_t first = uint64_t(prev->first_sample) + prev->sample_count;
        if (first > 0xFFFFFFFFull || prev->number == 0xFFFFFFFFu)
            return QB4_ERR_MALFORMED;
        head.number = prev->number + 1;
        head.first_sample = static_cast<uint32_t>(first);
        head.data_offset = prev->win_end_data;
        head.start_time = prev->win_end_time;
    } else {
        head.number = 1;
        head.first_sample = 1;
        head.data_offset = traf->base_data_offset;
        head.start_time = traf->start_time;
    }
    // Drops the oldest trun to make room. Its next pointer is cut first, or free_trun would free
    // the whole list.
    auto releaseFirst = [&]() {
        qb4_frgmnt_trun* f = traf->trun_first;
        traf->trun_first = f->next;
        if (!traf->trun_first)
            traf->trun_last = nullptr;
        f->next = nullptr;
        qb4_l_play_frgmnt_free_trun(play->com, state, f);
    };
    // Room for the trun's fixed part is needed before the header is read; with no trun to release,
    // the call gives up.
    if (state->in_use + QB4_FRGMNT_TRUN_HEADER > state->frag_budget) {
        if (!traf->trun_first)
            return QB4_ERR_NOMEM;
        releaseFirst();
    }
    qb4_retcode rc = qb4_l_play_frgmnt_get_trun_info(play, traf, box, &head);
    if (rc != QB4_OK)
        return rc;
    head.read_pos = head.first_entry;
    const uint64_t table = uint64_t(head.sample_count) * head.entry_size;
    // Older truns are released until the full table fits or none is left. A trun therefore gets a
    // smaller window only as the first in the list, and a window that drops its front opens no gap
    // behind an older trun.
    while (table + state->in_use + QB4_FRGMNT_TRUN_CHARGE > state->frag_budget && traf->trun_first)
        releaseFirst();
    if (state->in_use + QB4_FRGMNT_TRUN_HEADER + 8 > state->frag_budget)
        return QB4_ERR_NOMEM;
    // When the table does not fit, the rest of the budget becomes the window: with 800 bytes left
    // after the subtractions below and entries of 8 bytes, capacity is 100 samples, and
    // update_trun moves that window along.
    uint64_t capacity = head.sample_count;
    if (table + state->in_use + QB4_FRGMNT_TRUN_CHARGE > state->frag_budget)
        capacity = (state->frag_budget - state->in_use - QB4_FRGMNT_TRUN_HEADER - 8) / head.entry_size;
    // A trun with samples but no room for one could not be read further.
    if (capacity == 0 && head.sample_count != 0)
        return QB4_ERR_NOMEM;
    head.capacity = static_cast<uint32_t>(capacity);
    auto* trun = alloc<qb4_frgmnt_trun>(play->com, QB4_MEM_CACHE);
    if (!trun)
        return QB4_ERR_NOMEM;
    *trun = head;
    const uint64_t bytes = capacity * head.entry_size;
    if (bytes > 0) {
        trun->entries = static_cast<uint32_t*>(qb4_l_com_malloc(play->com, QB4_MEM_CACHE, bytes));
        // The trun is not in the list yet, so it has to be freed here.
        if (!trun->entries) {
            qb4_l_com_free(play->com, trun);
            return QB4_ERR_NOMEM;
        }
    }
    append(traf->trun_first, traf->trun_last, trun);
    // Charged when nothing can fail any more, so in_use matches the truns that exist.
    state->in_use += chargeOf(trun);
    return QB4_OK;
}

qb4_retcode qb4_l_play_frgmnt_update_trun(qb4_play_t* play, const qb4_frgmnt_traf* traf, qb4_frgmnt_trun* trun)
{
    if (!play || !traf || !trun)
        return QB4_ERR_ARG;
    // win_first 0 marks a trun not read yet. Samples count from 1 and win_end is exclusive, so
    // 1..1 is an empty window at the trun's start.
    if (trun->win_first == 0) {
        trun->win_first = trun->win_end = 1;
        trun->win_first_data = trun->win_end_data = trun->data_offset;
        trun->win_first_time = trun->win_end_time = trun->start_time;
    }
    // With 10 samples and win_end 1 this is 10; after the last sample win_end is 11 and it is 0.
    const uint64_t remaining = uint64_t(trun->sample_count) + 1 - trun->win_end;
    // Without entries there is nothing to read from the file, so one call can take the whole
    // capacity; otherwise the step is limited.
    uint64_t n = trun->entry_size == 0 ? trun->capacity : (trun->capacity < kMaxStep ? trun->capacity : kMaxStep);
    if (n > remaining)
        n = remaining;
    const uint32_t words = trun->entry_size / 4;
    qb4_retcode rc = QB4_OK;
    // No front is dropped here: the window grows from sample 1, and time and data move on by n
    // times the defaults. get_alike_span relies on win_first staying 1.
    if (trun->entry_size == 0) {
        uint64_t span = 0, bytes = 0;
        if (__builtin_mul_overflow(n, uint64_t(traf->default_sample_duration), &span) ||
            __builtin_mul_overflow(n, uint64_t(traf->default_sample_size), &bytes))
            return QB4_ERR_OVERFLOW;
        if ((rc = addChecked(trun->win_end_time, span, &trun->win_end_time)) != QB4_OK ||
            (rc = addChecked(trun->win_end_data, bytes, &trun->win_end_data)) != QB4_OK)
            return rc;
        trun->win_end += n;
    } else {
        // Drop what no longer fits from the front of the window.
        const uint64_t held = trun->win_end - trun->win_first;
        // With capacity 2500 the first two calls bring 1000 samples each; the third would make
        // 3000, so the oldest 500 go.
        if (held + n > trun->capacity) {
            const uint64_t drop = held + n - trun->capacity;
            // The dropped durations and sizes are added to the window's start while their entries
            // are still in place; the entries are moved after that.
            for (uint64_t i = 0; i < drop; ++i) {
                qb4_frgmnt_sample_entry e{};
                decodeEntry(traf, trun, trun->win_first + i, &e);
                if ((rc = addChecked(trun->win_first_time, e.duration, &trun->win_first_time)) != QB4_OK ||
                    (rc = addChecked(trun->win_first_data, e.size, &trun->win_first_data)) != QB4_OK)
                    return rc;
            }
            trun->win_first += drop;
            // The kept entries slide to the front, and since the two ranges can overlap this has
            // to be a memmove. When the step fills the whole window, nothing is kept.
            const uint64_t keep = held - drop;
            if (keep > 0)
                play->com->init.memmove(play->com->init.user_data, trun->entries, uint64_t(trun->capacity) * trun->entry_size,
                                        trun->entries + drop * words, keep * trun->entry_size);
        }
        const uint64_t at = trun->win_end - trun->win_first;
        uint32_t* dst = trun->entries + at * words;
        // The words are read straight into the table in file order and turned into host order in
        // place just below; decodeEntry needs them converted.
        if (n > 0 && (rc = readAt(play, trun->read_pos, dst, n * trun->entry_size)) != QB4_OK)
            return rc;
        for (uint64_t i = 0; i < n * words; ++i)
            dst[i] = be32(reinterpret_cast<const uint8_t*>(dst + i));
        for (uint64_t i = 0; i < n; ++i) {
            qb4_frgmnt_sample_entry e{};
            // win_end is the number of the sample being added. It goes up after the decoding, so
            // that it still names this sample when decodeEntry works out the entry's place.
            decodeEntry(traf, trun, trun->win_end, &e);
            if ((rc = addChecked(trun->win_end_time, e.duration, &trun->win_end_time)) != QB4_OK ||
                (rc = addChecked(trun->win_end_data, e.size, &trun->win_end_data)) != QB4_OK)
                return rc;
            ++trun->win_end;
        }
    }
    // Also true for a trun with no samples, whose win_end is 1. Bytes behind the last entry are
    // passed over by going straight to the end.
    if (trun->win_end > trun->sample_count)
        trun->read_pos = trun->end;
    else {
        const uint64_t next = trun->read_pos + n * trun->entry_size;
        trun->read_pos = next < trun->end ? next : trun->end;
    }
    return QB4_OK;
}

qb4_retcode qb4_l_play_frgmnt_get_trun_ptr(qb4_frgmnt_traf* traf, qb4_frgmnt_trun* from, uint64_t time,
                                           qb4_frgmnt_trun** out)
{
    if (!traf || !out)
        return QB4_ERR_ARG;
    // `from` lets a caller start at a trun it knows, such as the cursor's. A trun not read yet has
    // win_first 0 and is passed over, whatever its times say.
    for (qb4_frgmnt_trun* r = from ? from : traf->trun_first; r; r = r->next) {
        if (r->win_first != 0 && r->win_first_time <= time && time < r->win_end_time) {
            *out = r;
            return QB4_OK;
        }
    }
    return QB4_ERR_ABSENT;
}

qb4_retcode qb4_l_play_frgmnt_get_sample_entry(const qb4_frgmnt_traf* traf, const qb4_frgmnt_trun* trun,
                                               uint32_t sample, qb4_frgmnt_sample_entry* out)
{
    // sample counts from 1 within the trun, not within the traf, and has to be in the window that
    // is loaded now.
    if (!traf || !trun || !out || trun->win_first == 0 || sample < trun->win_first || sample >= trun->win_end)
        return QB4_ERR_ARG;
    decodeEntry(traf, trun, sample, out);
    return QB4_OK;
}

/* ---- trafs ---- */

qb4_retcode qb4_l_play_frgmnt_init_traf(qb4_com_t* com, qb4_frgmnt_track* state, qb4_frgmnt_traf* traf, int full)
{
    if (!com || !traf)
        return QB4_ERR_ARG;
    // Rewinds the traf so that update_traf reads it again. start_time, end_time and data_end are
    // kept: the callers use them to know what the traf holds while its truns are gone.
    traf->parse_pos = traf->first_child;
    qb4_frgmnt_trun* first = traf->trun_first;
    if (!first)
        return QB4_OK;
    if (full) {
        qb4_l_play_frgmnt_free_trun(com, state, first);
        traf->trun_first = traf->trun_last = nullptr;
        return QB4_OK;
    }
    // Without full the first trun keeps its header and table memory; its window is emptied and
    // read_pos put back to the first entry, which saves a new init_trun.
    qb4_l_play_frgmnt_free_trun(com, state, first->next);
    first->next = nullptr;
    traf->trun_last = first;
    if (state && state->cursor.trun == first)
        clearCursor(state);
    first->win_first = first->win_end = 0;
    first->win_first_data = first->win_end_data = first->win_first_time = first->win_end_time = 0;
    first->read_pos = first->first_entry;
    return QB4_OK;
}

qb4_retcode qb4_l_play_frgmnt_copy_traf(qb4_com_t* com, qb4_frgmnt_track* state, const qb4_frgmnt_traf* from,
                                        qb4_frgmnt_traf* to)
{
    if (!com || !from || !to)
        return QB4_ERR_ARG;
    qb4_frgmnt_traf copy = *from;
    // The tables stay with the original. Clearing the pointers leaves the copy with nothing but
    // its truns to free.
    copy.trik = nullptr;
    copy.avcn = nullptr;
    copy.senc = nullptr;
    copy.saio = nullptr;
    copy.saiz = nullptr;
    copy.sbgp_first = copy.sbgp_last = nullptr;
    copy.sgpd_first = copy.sgpd_last = nullptr;
    copy.subs = nullptr;
    copy.trun_first = copy.trun_last = nullptr;
    for (const qb4_frgmnt_trun* r = from->trun_first; r; r = r->next) {
        qb4_frgmnt_trun* c = nullptr;
        const qb4_retcode rc = qb4_l_play_frgmnt_copy_trun(com, state, r, &c);
        if (rc != QB4_OK) {
            // The truns copied so far go with their charge, and *to is untouched.
            qb4_l_play_frgmnt_free_trun(com, state, copy.trun_first);
            return rc;
        }
        append(copy.trun_first, copy.trun_last, c);
    }
    *to = copy;
    return QB4_OK;
}

qb4_retcode qb4_l_play_frgmnt_get_traf_ptr(qb4_frgmnt_moof_slot* slot, uint32_t track, qb4_frgmnt_traf** out)
{
    if (!slot || !out)
        return QB4_ERR_ARG;
    if (!slot->trafs)
        return QB4_ERR_INTERNAL;
    // Records are filled from the front without gaps, so the first one with offset 0 ends the
    // search. Placeholders made by fillMissing are found too.
    for (uint32_t i = 0; i < slot->traf_capacity && slot->trafs[i].offset != 0; ++i) {
        if (slot->trafs[i].track == track) {
            *out = &slot->trafs[i];
            return QB4_OK;
        }
    }
    return QB4_ERR_ABSENT;
}

qb4_retcode qb4_l_play_frgmnt_get_tfdt(qb4_play_t* play, const qb4_frgmnt_traf* traf, int last, int* found,
                                       uint64_t* time)
{
    if (!play || !traf || !found || !time)
        return QB4_ERR_ARG;
    *found = 0;
    uint64_t pos = traf->first_child;
    // With `last` the search goes on and the final tfdt in the traf wins, otherwise the first.
    // Without one, *time is left as it was.
    while (pos + 8 <= traf->end) {
        qb4_box_com box{};
        qb4_retcode rc = qb4_l_play_psr_box_com(play->com, play->file, pos, traf->end - pos, &box);
        if (rc != QB4_OK)
            return rc;
        pos += box.size;
        if (box.type != T("tfdt"))
            continue;
        uint8_t b[12] = {};
        if (box.payload_size < 4)
            return QB4_ERR_MALFORMED;
        if ((rc = readAt(play, box.payload_offset, b, box.payload_size < 12 ? box.payload_size : 12)) != QB4_OK)
            return rc;
        // Version 1 has a 64-bit time and needs 4 + 8 bytes, version 0 a 32-bit time and 4 + 4.
        const uint32_t version = b[0];
        if (version > 1 || box.payload_size < (version == 1 ? 12u : 8u))
            return QB4_ERR_MALFORMED;
        *time = version == 1 ? be64(b + 4) : be32(b + 4);
        *found = 1;
        if (!last)
            return QB4_OK;
    }
    return QB4_OK;
}

qb4_retcode qb4_l_play_frgmnt_update_traf(qb4_play_t* play, uint64_t moof_offset, uint32_t track,
                                          const qb4_frgmnt_tfra_entry* pending, uint64_t time,
                                          qb4_frgmnt_track* state, qb4_frgmnt_traf* traf, int skip)
{
    if (!play || !state || !traf)
        return QB4_ERR_ARG;
    qb4_retcode rc = QB4_OK;
    // Reads window after window until the wanted sample or time is loaded or the traf ends.
    // parse_pos stays at a trun's start while that trun is being read, so a later call goes on in
    // the same trun.
    while (traf->parse_pos + 8 < traf->end) {
        qb4_frgmnt_trun* last = traf->trun_last;
        if (!last || readToEnd(last)) {
            qb4_box_com box{};
            if ((rc = qb4_l_play_psr_box_com(play->com, play->file, traf->parse_pos, traf->end - traf->parse_pos,
                                             &box)) != QB4_OK)
                break;
            if (box.type != T("trun")) {
                traf->parse_pos += box.size;
                continue;
            }
            if ((rc = qb4_l_play_frgmnt_init_trun(play, state, traf, &box)) != QB4_OK)
                break;
            last = traf->trun_last;
            if (skip) {
                // A trun whose successor names its own data offset need not be read.
                bool found = false;
                qb4_box_com next{};
                if ((rc = findChild(play, box.offset + box.size, traf->end, T("trun"), &found, &next)) != QB4_OK)
                    break;
                uint8_t b[4] = {};
                if (found && next.payload_size >= 4 && (rc = readAt(play, next.payload_offset, b, 4)) != QB4_OK)
                    break;
                // The trun gets an empty window and counts as read. Its samples add nothing to
                // end_time, which is why readOtherTraf asks for skipping with unused tracks alone.
                if (found && next.payload_size >= 4 && (be32(b) & kDataOffset)) {
                    last->win_first = last->win_end = 1;
                    last->win_first_data = last->win_end_data = last->data_offset;
                    last->win_first_time = last->win_end_time = last->start_time;
                    last->read_pos = last->end;
                    traf->parse_pos = last->end;
                    continue;
                }
            }
        }
        if ((rc = qb4_l_play_frgmnt_update_trun(play, traf, last)) != QB4_OK)
            break;
        if (readToEnd(last))
            traf->parse_pos = last->end;
        // The wanted track can stop early; other trafs are read to their end, since the next
        // traf's data may start there. While an entry is pending its sample is the goal and the
        // time is not looked at, because the traf's times may still lack the shift that
        // correct_traf applies.
        if (traf->track == track && traf->trun_first) {
            if (pending) {
                if (pending->moof_offset == moof_offset && last->number == pending->trun_number &&
                    last->win_first <= pending->sample_number && pending->sample_number < last->win_end)
                    break;
            } else if (covers(traf, time)) {
                break;
            }
        }
    }
    // Runs after a failed read as well, so the ends match what was read. data_end is a maximum, as
    // truns with offsets of their own need not lie in file order.
    for (const qb4_frgmnt_trun* r = traf->trun_first; r; r = r->next)
        if (r->win_end_data > traf->data_end)
            traf->data_end = r->win_end_data;
    if (traf->trun_last && traf->trun_last->win_end_time > traf->end_time)
        traf->end_time = traf->trun_last->win_end_time;
    // A tail of 8 bytes or less is not looked into; the traf is marked as done, which callers test
    // by comparing parse_pos with end.
    if (traf->parse_pos + 8 >= traf->end)
        traf->parse_pos = traf->end;
    return rc;
}

qb4_retcode qb4_l_play_frgmnt_get_tfhd(qb4_play_t* play, uint64_t moof_offset, const qb4_frgmnt_traf* previous,
                                       uint64_t budget, qb4_frgmnt_traf* traf)
{
    if (!play || !traf)
        return QB4_ERR_ARG;
    bool found = false;
    qb4_box_com box{};
    qb4_retcode rc = findChild(play, traf->parse_pos, traf->end, T("tfhd"), &found, &box);
    if (rc != QB4_OK)
        return rc;
    if (!found || box.payload_size < 8)
        return QB4_ERR_MALFORMED;
    // The longest form takes 32 bytes: 8 fixed, an 8-byte base offset and four 4-byte fields.
    uint8_t b[40] = {};
    const uint64_t have = box.payload_size < sizeof b ? box.payload_size : sizeof b;
    if ((rc = readAt(play, box.payload_offset, b, have)) != QB4_OK)
        return rc;
    traf->tfhd_flags = be32(b);
    traf->track_ID = be32(b + 4);
    // track is the index in the movie box's list, which the cache uses in place of track_ID. A
    // traf for a track the movie box does not have is malformed.
    if (qb4_l_play_search_trak_hdgrp_index_by_id(play->top.moov.trak_first, traf->track_ID, &traf->track) != QB4_OK)
        return QB4_ERR_MALFORMED;
    // Order of precedence: zero, then the track's trex, then the fields that this tfhd carries.
    traf->sample_description_index = traf->default_sample_duration = traf->default_sample_size =
        traf->default_sample_flags = 0;
    for (const qb4_trex* x = play->top.moov.trex_first; x; x = x->next) {
        if (x->track_ID == traf->track_ID) {
            traf->sample_description_index = x->default_sample_description_index;
            traf->default_sample_duration = x->default_sample_duration;
            traf->default_sample_size = x->default_sample_size;
            traf->default_sample_flags = x->default_sample_flags;
            break;
        }
    }
    uint64_t pos = 8;
    const uint32_t flags = traf->tfhd_flags;
    // Optional fields follow each other without gaps, so pos moves on for those present. A flag
    // whose field lies beyond the box gives false.
    auto field = [&](uint32_t bytes, uint64_t* out) -> bool {
        if (pos + bytes > have)
            return false;
        *out = bytes == 8 ? be64(b + pos) : be32(b + pos);
        pos += bytes;
        return true;
    };
    uint64_t v = 0;
    bool base = false;
    if (flags & kBaseOffset) {
        if (!field(8, &traf->base_data_offset))
            return QB4_ERR_MALFORMED;
        base = true;
    }
    // The rows have to stay in the order of the fields in the box.
    const struct { uint32_t flag; uint32_t* to; } fields[] = {{kDescription, &traf->sample_description_index},
                                                              {kDefDuration, &traf->default_sample_duration},
                                                              {kDefSize, &traf->default_sample_size},
                                                              {kDefFlags, &traf->default_sample_flags}};
    for (const auto& f : fields) {
        if (!(flags & f.flag))
            continue;
        if (!field(4, &v))
            return QB4_ERR_MALFORMED;
        *f.to = static_cast<uint32_t>(v);
    }
    if (!base) {
        // The first traf, or one with the base-is-moof flag, counts its data from the moof's
        // start.
        if ((flags & kBaseIsMoof) || traf->number <= 1 || !previous) {
            traf->base_data_offset = moof_offset;
        } else {
            // The data of this traf follows the data of the previous one.
            qb4_frgmnt_track temp{};
            temp.frag_budget = budget;
            qb4_frgmnt_traf copy{};
            if ((rc = qb4_l_play_frgmnt_copy_traf(play->com, &temp, previous, &copy)) != QB4_OK)
                return rc;
            // Works on a copy with a state of its own, so the previous traf's truns and its
            // track's charge stay as they are. Track 0 is no valid index, so the copy is read to
            // its end and its data_end is final: with previous data ending at 9000, this traf's
            // base is 9000.
            rc = qb4_l_play_frgmnt_update_traf(play, moof_offset, 0, nullptr, 0, &temp, &copy, 0);
            qb4_l_play_frgmnt_free_trun(play->com, &temp, copy.trun_first);
            if (rc != QB4_OK)
                return rc;
            traf->base_data_offset = copy.data_end;
        }
    }
    // From here on base_data_offset is resolved, whatever the file said, and the flag records
    // that.
    traf->tfhd_flags |= kBaseOffset;
    return QB4_OK;
}

qb4_retcode qb4_l_play_frgmnt_correct_traf(qb4_play_t* play, const qb4_frgmnt_tfra_entry* entry,
                                           qb4_frgmnt_traf* traf)
{
    if (!play || !entry || !traf || !traf->trun_last)
        return QB4_ERR_ARG;
    const qb4_frgmnt_trun* last = traf->trun_last;
    if (entry->sample_number < last->win_first || entry->sample_number >= last->win_end)
        return QB4_ERR_MALFORMED;
    // The decode time of the entry's sample as computed so far: with the window starting at sample
    // 5 and time 200 and durations of 10, sample 8 is at 230.
    uint64_t computed = last->win_first_time;
    for (uint64_t k = last->win_first; k < entry->sample_number; ++k) {
        qb4_frgmnt_sample_entry e{};
        decodeEntry(traf, last, k, &e);
        computed += e.duration;
    }
    // Writers give the entry's presentation time (decode time plus composition offset) or its decode time.
    qb4_frgmnt_sample_entry own{};
    decodeEntry(traf, last, entry->sample_number, &own);
    // trun version 0 has unsigned composition offsets, later versions signed ones.
    const int64_t cto = (last->version_flags >> 24) > 0 ? int64_t(int32_t(own.composition_offset))
                                                        : int64_t(own.composition_offset);
    uint64_t presented = computed;
    int overflow = 0;
    qb4_l_calc_offset(computed, cto, &overflow, &presented);
    if (overflow)
        presented = computed;
    // The traf is moved forward and not back, so an entry before both candidates is malformed.
    const uint64_t lower = presented < computed ? presented : computed;
    if (entry->time < lower)
        return QB4_ERR_MALFORMED;
    uint64_t d = 0;
    // Computed 230 and a composition offset of 20 give presented 250. An entry at 1250 counts as
    // presentation time and shifts by 1000; an entry at 240 lies below 250, is taken as decode
    // time and shifts by 10.
    if (presented >= computed && entry->time >= presented)
        d = entry->time - presented;
    else if (entry->time >= computed)
        d = entry->time - computed;
    else
        d = entry->time - presented;
    if (d == 0)
        return QB4_OK;
    // The sums are tried out first, so that an overflow leaves the traf unchanged and not half
    // shifted.
    uint64_t sink = 0;
    if (__builtin_add_overflow(traf->end_time, d, &sink))
        return QB4_ERR_OVERFLOW;
    for (const qb4_frgmnt_trun* r = traf->trun_first; r; r = r->next)
        if (__builtin_add_overflow(r->win_end_time, d, &sink))
            return QB4_ERR_OVERFLOW;
    // Truns made later take their start from the previous trun's window end, so they inherit the
    // shift.
    traf->start_time += d;
    traf->end_time += d;
    for (qb4_frgmnt_trun* r = traf->trun_first; r; r = r->next) {
        r->start_time += d;
        r->win_first_time += d;
        r->win_end_time += d;
    }
    return QB4_OK;
}

/* ---- moof slots ---- */

qb4_retcode qb4_l_play_frgmnt_reset_moof(qb4_play_t* play, qb4_frgmnt_moof_slot* slot)
{
    if (!play || !slot)
        return QB4_ERR_ARG;
    clearSlot(play, *slot, true);
    return QB4_OK;
}

qb4_retcode qb4_l_play_frgmnt_clear_trafs(qb4_play_t* play, qb4_frgmnt_moof_slot* slot)
{
    if (!play || !slot)
        return QB4_ERR_ARG;
    // The moof's offsets stay, so the next walk reads its trafs again from the first child.
    clearSlot(play, *slot, false);
    slot->walked_to = 0;
    return QB4_OK;
}

qb4_retcode qb4_l_play_frgmnt_get_moof_index(const qb4_frgmnt_cache* cache, uint32_t* earlier, uint32_t* later)
{
    if (!cache || !earlier || !later)
        return QB4_ERR_ARG;
    // Offset 0 means an empty slot. With 5000 and 9000 the result is 0 and 1; with 0 and 9000 both
    // are 1; with 9000 and 0, or two empty slots, both are 0.
    const uint64_t a = cache->slot[0].moof_offset, b = cache->slot[1].moof_offset;
    *earlier = b != 0 && (a == 0 || a >= b) ? 1 : 0;
    *later = a < b ? 1 : 0;
    return QB4_OK;
}

qb4_retcode qb4_l_play_frgmnt_get_mediatime(qb4_frgmnt_cache* cache, uint32_t track, uint64_t* start, uint64_t* end,
                                            uint32_t* start_slot, uint32_t* end_slot)
{
    if (!cache || track == 0)
        return QB4_ERR_ARG;
    bool any = false;
    uint64_t s = 0, e = 0;
    uint32_t ss = 0, es = 0;
    // Takes the smallest start and the greatest end over both slots, with the slot of each. A
    // record at 0..0 is passed over as not timed yet, so a record that plainStartTime is just
    // filling does not answer for itself.
    for (uint32_t i = 0; i < 2; ++i) {
        qb4_frgmnt_traf* r = nullptr;
        if (qb4_l_play_frgmnt_get_traf_ptr(&cache->slot[i], track, &r) != QB4_OK)
            continue;
        if (r->start_time == 0 && r->end_time == 0)
            continue;
        if (!any || r->start_time < s) {
            s = r->start_time;
            ss = i;
        }
        if (!any || r->end_time > e) {
            e = r->end_time;
            es = i;
        }
        any = true;
    }
    if (!any)
        return QB4_ERR_ABSENT;
    if (start)
        *start = s;
    if (end)
        *end = e;
    if (start_slot)
        *start_slot = ss;
    if (end_slot)
        *end_slot = es;
    return QB4_OK;
}

/* ---- random-access table ---- */

qb4_retcode qb4_l_play_frgmnt_get_tfra_entry(qb4_com_t* com, qb4_fcache* cache, uint32_t version_flags,
                                             uint32_t length_size, uint32_t entry_size, qb4_frgmnt_tfra_entry* out)
{
    // 28 bytes is the largest entry: 8 for the time, 8 for the offset and three numbers of up to
    // 4. The given size must also agree with the one derived from the version and length_size,
    // since the fields are cut out by those two.
    if (!com || !cache || !out || entry_size < 1 || entry_size > 28 ||
        entry_size != tfraEntrySize(version_flags, length_size))
        return QB4_ERR_ARG;
    uint8_t b[28];
    uint64_t got = 0;
    qb4_retcode rc = qb4_l_com_fcache_read(com, cache, b, entry_size, &got);
    if (rc != QB4_OK)
        return rc;
    if (got != entry_size)
        return QB4_ERR_IO;
    const bool wide = (version_flags >> 24) == 1;
    uint32_t at = 0;
    qb4_frgmnt_tfra_entry e{};
    e.time = wide ? be64(b) : be32(b);
    at += wide ? 8 : 4;
    e.moof_offset = wide ? be64(b + at) : be32(b + at);
    at += wide ? 8 : 4;
    // The traf number is skipped: trafs are found by track.
    at += ((length_size >> 4) & 3) + 1; // traf_number
    // Two bits give each length less 1: length_size 0x06 means 2 bytes for the trun number and 3
    // for the sample number.
    const uint32_t trunBytes = ((length_size >> 2) & 3) + 1, sampleBytes = (length_size & 3) + 1;
    e.trun_number = static_cast<uint32_t>(beN(b + at, trunBytes));
    at += trunBytes;
    e.sample_number = static_cast<uint32_t>(beN(b + at, sampleBytes));
    *out = e;
    return QB4_OK;
}

qb4_retcode qb4_l_play_frgmnt_sort_tfra(qb4_frgmnt_tfra_entry* table, uint32_t count)
{
    if (!table && count != 0)
        return QB4_ERR_ARG;
    if (count < 2)
        return QB4_OK;
    auto swap = [](qb4_frgmnt_tfra_entry& a, qb4_frgmnt_tfra_entry& b) {
        const qb4_frgmnt_tfra_entry t = a;
        a = b;
        b = t;
    };
    struct Part { int64_t first, last; } stack[kSortStack];
    int depth = 0;
    int64_t first = 0, last = int64_t(count) - 1;
    for (;;) {
        // Parts of more than 11 entries are split around the time of their middle entry; shorter
        // ones are left for the insertion sort.
        if (last - first > 10) {
            const uint64_t pivot = table[(first + last) / 2].time;
            int64_t k = first, j = last;
            for (;;) {
                if (table[k].time >= pivot) {
                    while (j > k && table[j].time > pivot)
                        --j;
                    if (k >= j)
                        break;
                    swap(table[k], table[j]);
                    --j;
                }
                ++k;
            }
            // Parts [first, k - 1] and [j + 1, last]: push the larger, split the smaller.
            Part a{first, k - 1}, b{j + 1, last};
            // b becomes the smaller part. Going on with it and pushing the larger keeps the stack
            // within kSortStack.
            if (a.last - a.first < b.last - b.first) {
                const Part t = a;
                a = b;
                b = t;
            }
            if (a.last - a.first > 10) {
                if (depth == kSortStack)
                    return QB4_ERR_INTERNAL;
                stack[depth++] = a;
            }
            first = b.first;
            last = b.last;
            continue;
        }
        if (depth == 0)
            break;
        const Part p = stack[--depth];
        first = p.first;
        last = p.last;
    }
    // Goes over the whole table and settles the final order, also across the borders of the parts;
    // after the splitting the entries have short ways to go.
    for (uint32_t i = 1; i < count; ++i) {
        const qb4_frgmnt_tfra_entry e = table[i];
        uint32_t j = i;
        while (j > 0 && table[j - 1].time > e.time) {
            table[j] = table[j - 1];
            --j;
        }
        table[j] = e;
    }
    return QB4_OK;
}

qb4_retcode qb4_l_play_frgmnt_search_tfra(const qb4_frgmnt_track* state, uint64_t time,
                                          const qb4_frgmnt_tfra_entry** out)
{
    if (!state || !out)
        return QB4_ERR_ARG;
    *out = nullptr;
    if (!state->ra || state->ra_count == 0)
        return QB4_OK;
    // Looks for the last entry at or before the time in a table that load_tfra has sorted. With
    // times 0, 100, 200, 300 and time 250, mid goes 2, 3, 2 and entry 2 is given; a time before
    // the first entry leaves *out null.
    uint32_t lo = 0, hi = state->ra_count, mid = hi / 2;
    for (;;) {
        if (hi - lo < 2 || state->ra[mid].time == time) {
            if (time >= state->ra[mid].time)
                *out = &state->ra[mid];
            return QB4_OK;
        }
        if (state->ra[mid].time < time)
            lo = mid;
        else
            hi = mid;
        mid = (lo + hi) / 2;
    }
}

qb4_retcode qb4_l_play_frgmnt_get_tfra(qb4_play_t* play, uint32_t track, qb4_frgmnt_track* state)
{
    if (!play || track == 0 || !state)
        return QB4_ERR_ARG;
    // Leaves at least one byte for the read buffer, whose size is limited to the two budgets less
    // 64.
    if (state->ra_budget + state->frag_budget < 65)
        return QB4_ERR_NOMEM;
    // Too little for a table: the track goes without one, and ra_loaded keeps load_tfra from
    // trying again.
    if (state->ra_budget < 56) {
        qb4_l_com_free(play->com, state->ra);
        state->ra = nullptr;
        state->ra_count = 0;
        state->ra_loaded = 1;
        return QB4_OK;
    }
    qb4_trak_hdgrp* header = nullptr;
    if (qb4_l_play_search_trak_hdgrp_by_index(play->top.moov.trak_first, track, &header) != QB4_OK)
        return QB4_ERR_INTERNAL;
    qb4_tfra* tfra = nullptr;
    qb4_retcode rc = qb4_l_play_search_tfra(play->top.mfra.first, header->track_ID, &tfra);
    if (rc != QB4_OK)
        return rc == QB4_ERR_ARG ? QB4_ERR_ABSENT : rc;
    const uint32_t n = tfra->entry_count;
    const uint32_t entrySize = tfraEntrySize(tfra->version_flags, tfra->length_size);
    // The number of entries that the table's budget allows, at most the n in the file.
    uint64_t kept64 = (state->ra_budget - 32) / QB4_FRGMNT_TFRA_ENTRY_CHARGE;
    if (kept64 > n)
        kept64 = n;
    const uint32_t kept = static_cast<uint32_t>(kept64);
    auto* table = kept == 0 ? nullptr
                            : static_cast<qb4_frgmnt_tfra_entry*>(qb4_l_com_malloc(
                                  play->com, QB4_MEM_CACHE, uint64_t(kept) * sizeof(qb4_frgmnt_tfra_entry)));
    if (kept != 0 && !table)
        return QB4_ERR_NOMEM;
    if (kept != 0) {
        // Read through a buffer no larger than the entries or the budgets.
        uint64_t size = state->ra_budget + state->frag_budget - 64;
        const uint64_t entries = uint64_t(n) * entrySize;
        if (size > entries)
            size = entries;
        if (size > kTfraRead)
            size = kTfraRead;
        qb4_fcache_buf buf{};
        qb4_fcache fc{};
        rc = qb4_l_com_fcache_malloc(play->com, QB4_MEM_CACHE, size, &buf);
        if (rc == QB4_OK)
            rc = qb4_l_com_fcache_init(play->com, play->file, tfra->entries.offset, buf.buffer, buf.size, &fc);
        uint64_t sum = 0, lastQuotient = 0;
        uint32_t filled = 0;
        for (uint32_t i = 0; rc == QB4_OK && i < n; ++i) {
            // Picks `kept` of the n entries evenly: one is taken when sum / n goes up. With n = 10
            // and kept = 4 the entries 2, 4, 7 and 9, counted from 0, are taken. The file's last
            // entry is among them, since sum ends at kept * n.
            sum += kept;
            const uint64_t q = sum / n;
            if (q == lastQuotient) {
                // Skipped entries cost no file access while they lie in the buffer.
                rc = qb4_l_com_fcache_seek(play->com, &fc, entrySize, 1);
                continue;
            }
            if (filled < kept)
                rc = qb4_l_play_frgmnt_get_tfra_entry(play->com, &fc, tfra->version_flags, tfra->length_size,
                                                      entrySize, &table[filled++]);
            lastQuotient = q;
        }
        qb4_l_com_fcache_free(play->com, &buf);
        if (rc != QB4_OK) {
            qb4_l_com_free(play->com, table);
            return rc;
        }
    }
    // The old table goes when the new one is complete, so a failure leaves the state as it was.
    qb4_l_com_free(play->com, state->ra);
    state->ra = table;
    state->ra_count = kept;
    state->ra_loaded = 1;
    return QB4_OK;
}

qb4_retcode qb4_l_play_frgmnt_load_tfra(qb4_play_t* play, uint32_t track, qb4_frgmnt_track* state)
{
    if (!play || track == 0 || !state)
        return QB4_ERR_ARG;
    // A loaded table is not read again. No mfra box, or no table in it for this track, is no
    // error: searches then find no entry and the walks go by the moofs alone.
    if (state->ra_loaded || !play->top.mfra.first)
        return QB4_OK;
    const qb4_retcode rc = qb4_l_play_frgmnt_get_tfra(play, track, state);
    if (rc == QB4_ERR_ABSENT)
        return QB4_OK;
    if (rc != QB4_OK)
        return rc;
    // search_tfra halves the table by time, so it needs this order.
    return qb4_l_play_frgmnt_sort_tfra(state->ra, state->ra_count);
}

} // extern "C"

namespace {

// Start time of a traf in a plain-mode slot: its last tfdt; without one the track's moov end time in the
// file's first moof, else the greatest end time of the track's trafs in the two slots.
qb4_retcode plainStartTime(qb4_play_t* play, const qb4_frgmnt_moof_slot& slot, qb4_frgmnt_traf* rec)
{
    int found = 0;
    uint64_t time = 0;
    qb4_retcode rc = qb4_l_play_frgmnt_get_tfdt(play, rec, 1, &found, &time);
    if (rc != QB4_OK)
        return rc;
    if (!found) {
        // rec is already in the slot with times 0..0, which get_mediatime passes over, so the end
        // time comes from the track's record for the other moof.
        qb4_frgmnt_cache* fc = play->fragment_cache;
        if (slot.moof_offset == fc->first_moof)
            time = moovEnd(play, rec->track);
        else if (qb4_l_play_frgmnt_get_mediatime(fc, rec->track, nullptr, &time, nullptr, nullptr) != QB4_OK)
            time = 0;
    }
    rec->start_time = rec->end_time = time;
    return QB4_OK;
}

// Reads the truns of a traf of another track than the one asked for, to learn its data end and end time.
qb4_retcode readOtherTraf(qb4_play_t* play, const qb4_frgmnt_moof_slot& slot, uint32_t track,
                          const qb4_frgmnt_tfra_entry* pending, uint64_t t, uint64_t budget, qb4_frgmnt_traf* rec)
{
    qb4_frgmnt_track temp{};
    temp.frag_budget = budget;
    // For a used track the end time matters too, since its next traf without tfdt starts there.
    // For an unused one the data end is enough, so truns may be skipped.
    const bool used = qb4_l_play_search_trak_smplgrp_by_index(play->top.used_first, rec->track, nullptr) == QB4_OK;
    const qb4_frgmnt_track* owner = used ? stateOf(play, rec->track) : nullptr;
    // Reading goes to a copy when the record has truns or its track has a current traf, so what
    // that track has loaded stays in place.
    if (used && ((owner && owner->current) || rec->trun_first)) {
        qb4_frgmnt_traf copy{};
        qb4_retcode rc = qb4_l_play_frgmnt_copy_traf(play->com, &temp, rec, &copy);
        if (rc != QB4_OK)
            return rc;
        rc = qb4_l_play_frgmnt_update_traf(play, slot.moof_offset, track, pending, t, &temp, &copy, 0);
        // The progress goes back into the record without the copy's truns. When its own track is
        // asked for later, walkMoof finds it read to the end but not covering t, and reads it
        // again.
        if (copy.offset == rec->offset) {
            rec->parse_pos = copy.parse_pos;
            rec->start_time = copy.start_time;
            rec->data_end = copy.data_end;
            rec->end_time = copy.end_time;
        }
        qb4_l_play_frgmnt_free_trun(play->com, &temp, copy.trun_first);
        return rc;
    }
    const qb4_retcode rc = qb4_l_play_frgmnt_update_traf(play, slot.moof_offset, track, pending, t, &temp, rec,
                                                         used ? 0 : 1);
    // The record keeps its ends but no truns: they were charged to temp, which ends with this
    // call.
    dropTruns(play, rec, &temp);
    return rc;
}

enum class Pending { None, Unread, Reached };

// Where a pending random-access entry stands for a traf of its track: not in this moof, not (or no longer)
// in the traf's loaded last trun, or in its window.
Pending pendingIn(const qb4_frgmnt_tfra_entry* r, const qb4_frgmnt_moof_slot& slot, const qb4_frgmnt_traf* rec)
{
    if (!r || r->moof_offset != slot.moof_offset)
        return Pending::None;
    // Looking at the last trun is enough, since update_traf stops as soon as the entry's sample is
    // in it.
    const qb4_frgmnt_trun* last = rec->trun_last;
    if (last && last->number == r->trun_number && last->win_first <= r->sample_number &&
        r->sample_number < last->win_end)
        return Pending::Reached;
    return Pending::Unread;
}

// Walks the trafs of the slot's moof for track `track` at time t; a pending random-access entry is
// consumed (set to null) when its sample is reached.
qb4_retcode walkMoof(qb4_play_t* play, qb4_frgmnt_moof_slot& slot, uint32_t track, qb4_frgmnt_track* st, uint64_t t,
                     const qb4_frgmnt_tfra_entry** pending)
{
    // Stays 0 until the walk has gone through the moof. A walk that stops at t leaves it so, and
    // update_cache then adds no placeholders.
    slot.walked_to = 0;
    if (!slot.trafs)
        return QB4_ERR_INTERNAL;
    uint64_t p = slot.first_child;
    uint32_t k = 1, idx = 0;
    qb4_frgmnt_traf* prev = nullptr;
    qb4_retcode rc = QB4_OK;
    while (p + 8 < slot.moof_end) {
        qb4_frgmnt_traf* rec = &slot.trafs[idx];
        // A free record means that the next traf box has to be found; records filled by an earlier
        // walk are gone through without reading their headers again.
        if (rec->offset == 0) {
            qb4_box_com box{};
            if ((rc = qb4_l_play_psr_box_com(play->com, play->file, p, slot.moof_end - p, &box)) != QB4_OK)
                return rc;
            if (box.type != T("traf")) {
                p += box.size;
                continue;
            }
            // The slot has one record per track, so more trafs than tracks is malformed.
            if (k > slot.traf_capacity || idx >= slot.traf_capacity)
                return QB4_ERR_MALFORMED;
            *rec = qb4_frgmnt_traf{};
            rec->number = k;
            rec->offset = box.offset;
            rec->end = box.offset + box.size;
            rec->parse_pos = rec->first_child = box.payload_offset;
            // On failure the record is cleared, since a nonzero offset would make the next walk
            // take it as loaded.
            if ((rc = qb4_l_play_frgmnt_get_tfhd(play, slot.moof_offset, prev, st->frag_budget, rec)) != QB4_OK) {
                *rec = qb4_frgmnt_traf{};
                return rc;
            }
            // A second traf of one track has no place in this scheme, where get_traf_ptr gives a
            // single record for a track and moof.
            for (uint32_t i = 0; i < idx; ++i) {
                if (slot.trafs[i].track_ID == rec->track_ID) {
                    *rec = qb4_frgmnt_traf{};
                    return QB4_ERR_MALFORMED;
                }
            }
            // Has to follow get_tfhd, which fills in the track that the start time is looked up
            // for.
            if ((rc = plainStartTime(play, slot, rec)) != QB4_OK) {
                *rec = qb4_frgmnt_traf{};
                return rc;
            }
        }
        const bool mine = rec->track == track;
        // A loaded record behind this one shows that this one was read to its end, because the
        // walk moves on after that alone.
        if (!mine && idx + 1 < slot.traf_capacity && slot.trafs[idx + 1].offset != 0) {
            ++k;
            prev = rec;
            ++idx;
            p = rec->end > p ? rec->end : p;
            continue;
        }
        if (mine && rec->trun_last && rec->trun_last->read_pos < rec->parse_pos && st->current)
            qb4_l_play_frgmnt_init_traf(play->com, st, st->current, 1);
        // A traf of the track read to its end whose truns were let go (read for another track, or released
        // when the track switched to its movie box) is read again when it holds t or the pending entry.
        if (mine && rec->parse_pos >= rec->end && !covers(rec, t) &&
            ((rec->start_time <= t && t < rec->end_time) || pendingIn(*pending, slot, rec) == Pending::Unread))
            qb4_l_play_frgmnt_init_traf(play->com, st, rec, 1);
        if (rec->parse_pos < rec->end) {
            if (mine) {
                // Releases the truns of the track's old traf first, so their charge is free for
                // rec.
                if (st->current && st->current != rec) {
                    qb4_l_play_frgmnt_init_traf(play->com, st, st->current, 1);
                    st->current = nullptr;
                }
                rc = qb4_l_play_frgmnt_update_traf(play, slot.moof_offset, track, *pending, t, st, rec, 0);
            } else {
                rc = readOtherTraf(play, slot, track, *pending, t, st->frag_budget, rec);
            }
            if (rc != QB4_OK)
                return rc;
        }
        if (mine) {
            const qb4_frgmnt_tfra_entry* r = *pending;
            // After the correction the traf's times are right, so t can be tested below; the null
            // entry tells the caller that it was used.
            if (pendingIn(r, slot, rec) == Pending::Reached) {
                if ((rc = qb4_l_play_frgmnt_correct_traf(play, r, rec)) != QB4_OK)
                    return rc;
                *pending = nullptr;
            }
            if (covers(rec, t))
                break;
        }
        // A record of the wanted track with bytes left is read on by the next round; one of
        // another track has to be finished in a single call.
        if (rec->end <= rec->parse_pos) {
            p = rec->end > p ? rec->end : p;
            prev = rec;
            ++k;
            if (++idx > slot.traf_capacity)
                return QB4_ERR_MALFORMED;
        } else if (!mine) {
            return QB4_ERR_INTERNAL;
        }
    }
    if (p + 8 >= slot.moof_end)
        slot.walked_to = slot.moof_end;
    // An entry for this moof whose sample did not turn up is malformed.
    return *pending ? QB4_ERR_MALFORMED : QB4_OK;
}

// Gives every track without a traf in the slot's moof a placeholder record that carries its end time.
void fillMissing(qb4_play_t* play, qb4_frgmnt_moof_slot& slot, const qb4_frgmnt_moof_slot& other)
{
    qb4_frgmnt_cache* fc = play->fragment_cache;
    // Placeholders stand behind the last traf and have no length: parse_pos equals end, so nothing
    // is read from them, while the nonzero offset marks the record as in use.
    uint64_t at = slot.first_child;
    uint32_t filled = 0;
    for (; filled < slot.traf_capacity && slot.trafs[filled].offset != 0; ++filled)
        if (slot.trafs[filled].end > at)
            at = slot.trafs[filled].end;
    // filled is captured by reference, so placeholders added so far count as well.
    auto has = [&](uint32_t trackIndex) {
        for (uint32_t i = 0; i < filled; ++i)
            if (slot.trafs[i].track == trackIndex)
                return true;
        return false;
    };
    auto place = [&](qb4_frgmnt_traf& r) {
        r.offset = r.end = r.parse_pos = r.first_child = at;
        r.trun_first = r.trun_last = nullptr;
        ++filled;
    };
    // With no earlier moof to go by, the times come from the movie box: used tracks get their moov
    // end time, others 0.
    if (slot.moof_offset == fc->first_moof || !other.trafs) {
        uint32_t index = 1;
        for (const qb4_trak_hdgrp* h = play->top.moov.trak_first; h && filled < slot.traf_capacity;
             h = h->next, ++index) {
            if (has(index))
                continue;
            qb4_frgmnt_traf& r = slot.trafs[filled];
            r = qb4_frgmnt_traf{};
            r.track = index;
            r.track_ID = h->track_ID;
            const bool used = qb4_l_play_search_trak_smplgrp_by_index(play->top.used_first, index, nullptr) == QB4_OK;
            r.start_time = r.end_time = used ? moovEnd(play, index) : 0;
            place(r);
        }
        return;
    }
    // The track's time goes on through a moof that has nothing for it: an end time of 3000 in the
    // other slot becomes 3000..3000 here, where the next moof's traf can find it.
    for (uint32_t i = 0; i < other.traf_capacity && other.trafs[i].offset != 0 && filled < slot.traf_capacity; ++i) {
        const qb4_frgmnt_traf& o = other.trafs[i];
        if (has(o.track))
            continue;
        qb4_frgmnt_traf& r = slot.trafs[filled];
        r = qb4_frgmnt_traf{};
        r.number = o.number;
        r.tfhd_flags = o.tfhd_flags;
        r.track_ID = o.track_ID;
        r.track = o.track;
        r.base_data_offset = o.base_data_offset;
        r.sample_description_index = o.sample_description_index;
        r.default_sample_duration = o.default_sample_duration;
        r.default_sample_size = o.default_sample_size;
        r.default_sample_flags = o.default_sample_flags;
        r.data_end = o.data_end;
        r.start_time = r.end_time = o.end_time;
        place(r);
    }
}

qb4_retcode fillCacheHeader(qb4_play_t* play)
{
    qb4_frgmnt_cache* fc = play->fragment_cache;
    // 0 means not known yet; both values are looked up once and then kept.
    if (fc->first_moof == 0)
        fc->first_moof = play->top.moof_first->box.offset;
    if (fc->file_size == 0)
        return qb4_l_fsize(play->com, play->file, &fc->file_size);
    return QB4_OK;
}

} // namespace

extern "C" {

qb4_retcode qb4_l_play_frgmnt_update_cache(qb4_play_t* play, uint32_t track, uint64_t time)
{
    if (!play || track == 0)
        return QB4_ERR_ARG;
    qb4_frgmnt_track* st = nullptr;
    qb4_retcode rc = qb4_l_play_frgmnt_get_track(play, track, nullptr, &st);
    if (rc != QB4_OK)
        return rc;
    qb4_frgmnt_cache* fc = play->fragment_cache;
    if (!play->top.moof_first || !fc)
        return QB4_ERR_ABSENT;
    if ((rc = fillCacheHeader(play)) != QB4_OK)
        return rc;
    if (!fc->slot[0].trafs || !fc->slot[1].trafs)
        return QB4_ERR_INTERNAL;
    const uint64_t t = time;
    uint32_t ei = 0, li = 0;
    qb4_l_play_frgmnt_get_moof_index(fc, &ei, &li);
    qb4_frgmnt_traf *E = nullptr, *L = nullptr;
    qb4_l_play_frgmnt_get_traf_ptr(&fc->slot[ei], track, &E);
    qb4_l_play_frgmnt_get_traf_ptr(&fc->slot[li], track, &L);
    // With the track in the earlier slot alone, both names stand for that record.
    if (!L) {
        L = E;
        li = ei;
    }
    if ((rc = qb4_l_play_frgmnt_load_tfra(play, track, st)) != QB4_OK)
        return rc;
    const qb4_frgmnt_tfra_entry* R = nullptr;
    qb4_l_play_frgmnt_search_tfra(st, t, &R);

    // The choices below set the slot to walk first and the file offset h from which a moof is
    // searched when that slot is empty.
    uint32_t cur = 0;
    uint64_t h = 0;
    // The slot already holds the entry's moof, so the walk stays there.
    if (E && E->start_time == 0 && R && R->moof_offset == fc->slot[ei].moof_offset) {
        cur = ei;
    } else if (E && E->start_time >= 1 && E->start_time <= t) {
        // t lies before the end that was read. If the traf's truns are gone or their window is
        // past t, the traf is rewound; if t is still ahead in it, reading goes on where it
        // stopped.
        if (t < L->end_time) {
            qb4_frgmnt_traf* C = t < L->start_time ? E : L;
            cur = C == E ? ei : li;
            if (!C->trun_first || t < C->trun_last->win_end_time)
                qb4_l_play_frgmnt_init_traf(play->com, stateOf(play, C->track), C, 1);
        } else {
            cur = li;
            h = fc->slot[li].moof_offset;
        }
    } else {
        // Times build up from moof to moof, so without a loaded traf to go on from, the walk
        // starts at the first one.
        clearSlot(play, fc->slot[0], true);
        clearSlot(play, fc->slot[1], true);
        h = fc->first_moof;
    }
    if (R) {
        qb4_frgmnt_traf* X = nullptr;
        qb4_l_play_frgmnt_get_traf_ptr(&fc->slot[cur], track, &X);
        // Reading on reaches t without a jump, as with end_time 5200 and an entry at 5000 for t =
        // 5300. Otherwise the walk goes to the entry's moof, in a slot if it is there, else from
        // the file.
        if (X && X->end_time >= R->time) {
            R = nullptr;
        } else if (fc->slot[0].moof_offset == R->moof_offset) {
            cur = 0;
        } else if (fc->slot[1].moof_offset == R->moof_offset) {
            cur = 1;
        } else {
            clearSlot(play, fc->slot[0], true);
            clearSlot(play, fc->slot[1], true);
            h = R->moof_offset;
            cur = 0;
        }
    }

    while (h + 8 < fc->file_size) {
        qb4_frgmnt_moof_slot& S = fc->slot[cur];
        // The two slots take turns: while S is walked, O keeps the records of the neighbouring
        // moof, whose end times plainStartTime and fillMissing go by.
        qb4_frgmnt_moof_slot& O = fc->slot[1 - cur];
        if (S.moof_offset == 0) {
            bool ended = false;
            for (;;) {
                qb4_box_com box{};
                if ((rc = qb4_l_play_psr_box_com(play->com, play->file, h, fc->file_size - h, &box)) != QB4_OK)
                    return rc;
                if (box.type == T("moof")) {
                    S.moof_offset = box.offset;
                    S.moof_end = box.offset + box.size;
                    S.first_child = box.payload_offset;
                    S.walked_to = 0;
                    break;
                }
                // No room for another box header behind this box, so the search for a moof ends.
                if (h + box.size + 8 >= fc->file_size) {
                    ended = true;
                    break;
                }
                h += box.size;
            }
            if (ended)
                break;
        }
        qb4_frgmnt_traf* before = st->current;
        // Remembered to see whether a failed walk has changed the truns of the traf that was
        // current.
        const qb4_frgmnt_trun* beforeTrun = before ? before->trun_first : nullptr;
        const qb4_retcode walked = walkMoof(play, S, track, st, t, &R);
        // Placeholders need the complete list of the moof's trafs, and O's end times are of use
        // when O is the earlier moof.
        if (walked == QB4_OK && S.walked_to == S.moof_end && S.moof_offset > O.moof_offset)
            fillMissing(play, S, O);
        qb4_frgmnt_traf* X = nullptr;
        if (qb4_l_play_frgmnt_get_traf_ptr(&S, track, &X) == QB4_OK)
            st->current = X;
        // Rewinds the old traf when a failed walk has changed its truns, so that it is read afresh
        // and no half-done window stays.
        if (walked != QB4_OK && before && before != X && before->trun_first != beforeTrun)
            qb4_l_play_frgmnt_init_traf(play->com, st, before, 1);
        if (walked != QB4_OK)
            return walked;
        if (!X)
            return QB4_ERR_ABSENT;
        if (covers(X, t))
            return QB4_OK;
        // O is kept when it already holds the moof that starts where S ends; otherwise it is
        // emptied, and the next round searches from h for a moof to put in it.
        if (O.moof_offset != S.moof_end)
            clearSlot(play, O, true);
        h = S.moof_end;
        cur = 1 - cur;
    }
    // Still set if no moof was found from the place the entry names.
    if (R)
        return QB4_ERR_MALFORMED;
    return covers(st->current, t) ? QB4_OK : QB4_ERR_ABSENT;
}

qb4_retcode qb4_l_play_frgmnt_get_sample_info(qb4_play_t* play, uint32_t track, uint64_t time, int32_t inclusive,
                                              int32_t run, uint64_t* decode_time, qb4_play_sample_info* out)
{
    if (!play || track == 0 || !decode_time || !out)
        return QB4_ERR_ARG;
    uint64_t t = time;
    // An exclusive time asks for the sample that holds the tick before it: 1000 becomes 999. 0 has
    // no such tick.
    if (!inclusive) {
        if (t == 0)
            return QB4_ERR_ARG;
        --t;
    }
    qb4_frgmnt_track* st = nullptr;
    qb4_retcode rc = qb4_l_play_frgmnt_get_track(play, track, nullptr, &st);
    if (rc != QB4_OK)
        return rc;
    auto update = [&](uint64_t at) {
        return play->dece_option == 1 ? qb4_l_play_frgmnt_update_cache_dece(play, track, at)
                                      : qb4_l_play_frgmnt_update_cache(play, track, at);
    };
    // Covered times must not reach the update: the DECE one answers them with an internal error.
    // After an update the truns and windows may be others, so the cursor is dropped.
    if (!covers(st->current, t)) {
        if ((rc = update(t)) != QB4_OK)
            return rc;
        clearCursor(st);
    }
    qb4_frgmnt_traf* traf = st->current;
    if (!traf)
        return QB4_ERR_ABSENT;
    const qb4_frgmnt_cursor c = st->cursor;
    qb4_frgmnt_trun* tr = nullptr;
    uint64_t k = 0;
    uint64_t data = 0, at = 0;
    // The cursor is a place to walk forward from, so it serves when t is not before its time and
    // its sample is still in the window.
    if (c.trun && c.time <= t && t < c.trun->win_end_time && c.sample >= c.trun->win_first &&
        c.sample < c.trun->win_end) {
        tr = c.trun;
        k = c.sample;
        data = c.data_offset;
        at = c.time;
    } else {
        // A cursor that fails the test above can still save searching the truns before its own.
        qb4_frgmnt_trun* from = c.trun && t >= c.trun->win_first_time ? c.trun : nullptr;
        if ((rc = qb4_l_play_frgmnt_get_trun_ptr(traf, from, t, &tr)) != QB4_OK)
            return rc;
        k = tr->win_first;
        data = tr->win_first_data;
        at = tr->win_first_time;
    }
    qb4_frgmnt_sample_entry e{};
    if (tr->entry_size == 0 && traf->default_sample_duration != 0 && t >= at) {
        // Samples without per-sample fields are all alike: step over them at once.
        const uint64_t skip = (t - at) / traf->default_sample_duration;
        // With at = 1000, a duration of 20 and t = 1090, four samples are stepped over and at
        // becomes 1080. The limit stops k at the window's end, where the loop below reports the
        // sample as absent.
        const uint64_t left = tr->win_end - k;
        const uint64_t n = skip < left ? skip : left;
        k += n;
        if ((rc = addChecked(at, n * traf->default_sample_duration, &at)) != QB4_OK ||
            (rc = addChecked(data, n * traf->default_sample_size, &data)) != QB4_OK)
            return rc;
    }
    // Goes from sample to sample, adding durations to the time and sizes to the data offset.
    // Samples of duration 0 hold no tick and are passed over.
    for (;; ++k) {
        if (k >= tr->win_end)
            return QB4_ERR_ABSENT;
        decodeEntry(traf, tr, k, &e);
        uint64_t endTime = 0;
        if (__builtin_add_overflow(at, uint64_t(e.duration), &endTime))
            return QB4_ERR_OVERFLOW;
        if (at <= t && t < endTime)
            break;
        if ((rc = addChecked(data, e.size, &data)) != QB4_OK)
            return rc;
        at = endTime;
    }
    // From the number within the trun to that within the traf: first_sample 31 and k = 3 give 33.
    const uint64_t trafSample = uint64_t(k) + tr->first_sample - 1;
    if (trafSample < 1 || trafSample > 0xFFFFFFFFull)
        return QB4_ERR_INTERNAL;
    qb4_play_sample_info info{};
    info.sample_size = e.size;
    info.offset = data;
    info.duration = e.duration;
    info.is_sync = e.is_sync;
    info.composition_offset = e.composition_offset;
    info.is_signed_composition_offset = (tr->version_flags >> 24) > 0 ? 1 : 0;
    info.sample_description_index = e.sample_description_index;
    qb4_frgmnt_cursor next{tr, k, data, at, static_cast<uint32_t>(trafSample)};
    if (run) {
        // Sum the samples from this one to the end of its trun, reading the trun on where its window ends.
        const uint64_t trunOffset = tr->offset;
        // The run has totals of its own, so data and at keep describing the first sample.
        uint64_t runData = data, runTime = at, size = 0, duration = 0;
        uint32_t count = 0;
        uint64_t rk = k;
        while (rk <= tr->sample_count) {
            if (tr->entry_size == 0 && rk < tr->win_end) {
                // Alike samples to the end of the window, summed at once.
                const uint64_t n = tr->win_end - rk;
                const uint64_t bytes = n * traf->default_sample_size, span = n * traf->default_sample_duration;
                if ((rc = addChecked(size, bytes, &size)) != QB4_OK || (rc = addChecked(duration, span, &duration)) != QB4_OK ||
                    (rc = addChecked(runData, bytes, &runData)) != QB4_OK || (rc = addChecked(runTime, span, &runTime)) != QB4_OK)
                    return rc;
                count += static_cast<uint32_t>(n);
                rk += n;
                continue;
            }
            if (rk >= tr->win_end) {
                // The update may release tr, so the pointer is not used after this: traf and trun
                // are looked up again, and the file offset tells whether it is the same trun.
                if ((rc = update(tr->win_end_time)) != QB4_OK)
                    return rc;
                traf = st->current;
                qb4_frgmnt_trun* again = nullptr;
                if (!traf || (rc = qb4_l_play_frgmnt_get_trun_ptr(traf, nullptr, runTime, &again)) != QB4_OK)
                    return QB4_ERR_ABSENT;
                // rk must be in the new window, or samples would be missing from the sums.
                if (again->offset != trunOffset || rk < again->win_first || rk >= again->win_end)
                    return QB4_ERR_MALFORMED;
                tr = again;
            }
            qb4_frgmnt_sample_entry s{};
            decodeEntry(traf, tr, rk, &s);
            if ((rc = addChecked(size, s.size, &size)) != QB4_OK || (rc = addChecked(duration, s.duration, &duration)) != QB4_OK ||
                (rc = addChecked(runData, s.size, &runData)) != QB4_OK ||
                (rc = addChecked(runTime, s.duration, &runTime)) != QB4_OK)
                return rc;
            ++count;
            ++rk;
        }
        info.run_size = size;
        info.run_duration = duration;
        info.run_sample_count = count;
        // The cursor is left behind the run's last sample. That number is outside the window, so a
        // later call starts from a window's beginning, though it can still skip the truns before
        // this one. traf_sample stays that of the first sample, which the DECE lookup below is
        // given.
        next = qb4_frgmnt_cursor{tr, rk, runData, runTime, static_cast<uint32_t>(trafSample)};
    }
    st->cursor = next;
    if (play->dece_option == 1 &&
        (rc = qb4_l_play_frgmnt_get_sample_info_dece(play, st, next.traf_sample, run, &info.fragment)) != QB4_OK)
        return rc;
    *decode_time = at;
    // The caller's record and decode_time are written once nothing can fail any more; on an error
    // they stay as they were.
    qb4_l_memset(play->com, out, 0, sizeof *out);
    qb4_l_memcpy(play->com, out, sizeof *out, &info, sizeof info);
    return QB4_OK;
}

qb4_retcode qb4_l_play_frgmnt_get_alike_span(qb4_play_t* play, uint32_t track, int* alike, uint64_t* first_end,
                                             uint64_t* window_end)
{
    if (!play || track == 0 || !alike || !first_end || !window_end)
        return QB4_ERR_ARG;
    qb4_frgmnt_track* st = nullptr;
    const qb4_retcode rc = qb4_l_play_frgmnt_get_track(play, track, nullptr, &st);
    if (rc != QB4_OK)
        return rc;
    // Describes the trun of the last sample query, so get_sample_info has to come first. Alike
    // means no fields per sample, default flags that say non-sync and a window from sample 1. The
    // first sample may have flags of its own, so the alike ones run from first_end to window_end:
    // with start 1000, duration 20 and 50 samples loaded, 1020 to 2000.
    const qb4_frgmnt_trun* tr = st->cursor.trun;
    const qb4_frgmnt_traf* traf = st->current;
    *alike = tr && traf && tr->entry_size == 0 && !isSync(traf->default_sample_flags) && tr->win_first == 1 &&
             !__builtin_add_overflow(tr->start_time, uint64_t(traf->default_sample_duration), first_end);
    if (*alike)
        *window_end = tr->win_end_time;
    return QB4_OK;
}

qb4_retcode qb4_l_play_frgmnt_calc_track_media_duration(qb4_play_t* play, uint32_t track, uint64_t start,
                                                        uint64_t* end)
{
    if (!play || track == 0 || !end)
        return QB4_ERR_ARG;
    qb4_retcode rc = qb4_l_play_search_trak_smplgrp_by_index(play->top.used_first, track, nullptr);
    if (rc != QB4_OK)
        return rc;
    qb4_frgmnt_track* st = nullptr;
    if ((rc = qb4_l_play_frgmnt_get_track(play, track, nullptr, &st)) != QB4_OK)
        return rc;
    if ((rc = qb4_l_play_frgmnt_load_tfra(play, track, st)) != QB4_OK)
        return rc;
    // Starting at the last random-access entry saves the walk through the moofs before it.
    uint64_t s = start;
    const bool table = st->ra && st->ra_count > 0;
    if (table)
        s = st->ra[st->ra_count - 1].time;
    bool moved = false;
    // Hops from window to window: a sample at 5000 with duration 20 in a window ending at 5600
    // moves s to 5600. The first time that no sample holds ends the walk, and s is then the end of
    // the last sample.
    for (;;) {
        uint64_t d = 0;
        qb4_play_sample_info info{};
        rc = qb4_l_play_frgmnt_get_sample_info(play, track, s, 1, 0, &d, &info);
        // A table time may be the presentation time of its sample, past the sample's decode times: the walk
        // then starts at the traf that the entry led to.
        if (rc == QB4_ERR_ABSENT && table && !moved && st->current && st->current->start_time < s) {
            s = st->current->start_time;
            continue;
        }
        if (rc == QB4_ERR_ABSENT)
            break;
        if (rc != QB4_OK)
            return rc;
        // A sample without duration would hold the walk in place.
        if (info.duration == 0)
            return QB4_ERR_MALFORMED;
        if ((rc = addChecked(d, info.duration, &s)) != QB4_OK)
            return rc;
        // The samples after it up to the end of its trun window hold no end beyond the window's.
        if (const qb4_frgmnt_trun* tr = st->cursor.trun)
            if (tr->win_end_time > s)
                s = tr->win_end_time;
        moved = true;
    }
    // A table whose last entry leads to no sample is malformed. Without a table, finding no sample
    // is no error, and *end is the given start.
    if (!moved && table)
        return QB4_ERR_MALFORMED;
    *end = s;
    return QB4_OK;
}

} // extern "C"
