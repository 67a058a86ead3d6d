// The cache update of DECE mode: each track walks the moofs on its own with one moof slot and one traf
// record of its own; other tracks' trafs are only passed through.
#include "qb4_bytes.h"

using namespace qb4;

namespace {

constexpr uint32_t kTraf = QB4_FOURCC('t', 'r', 'a', 'f');
constexpr uint32_t kMoof = QB4_FOURCC('m', 'o', 'o', 'f');

// Half-open test over the loaded truns: with windows 100..160 and 160..200, t = 100 and t = 199
// are covered, t = 200 is not. trun_last is read on the strength of trun_first, so the two must be
// set or null together.
bool covers(const qb4_frgmnt_traf* traf, uint64_t t)
{
    return traf && traf->trun_first && traf->trun_first->win_first_time <= t && t < traf->trun_last->win_end_time;
}

// Releases the track's traf (tables and truns) and zeroes the record; with `empty` also the slot.
void resetTraf(qb4_play_t* play, qb4_frgmnt_track* st, bool empty)
{
    qb4_frgmnt_traf* traf = st->current;
    qb4_l_play_frgmnt_free_dece_traf(play->com, st, traf);
    // The truns have to go before the record is zeroed: trun_first is the way to them, and freeing
    // them gives their charge back to st. The cursor is zeroed too, as it may hold one of these
    // truns.
    qb4_l_play_frgmnt_free_trun(play->com, st, traf->trun_first);
    *traf = qb4_frgmnt_traf{};
    st->cursor = qb4_frgmnt_cursor{};
    if (empty)
        st->dece_slot = qb4_frgmnt_moof_slot{};
}

// Walks the trafs of the slot's moof: the requested track's traf is read into the track's record with its
// DECE tables and truns until it covers t; other tracks' truns are read with a temporary state only
// where the data position of a following traf depends on them.
qb4_retcode walkMoof(qb4_play_t* play, uint32_t track, qb4_frgmnt_track* st, uint64_t t, uint64_t s,
                     const qb4_frgmnt_tfra_entry** pending)
{
    qb4_frgmnt_moof_slot& slot = st->dece_slot;
    qb4_frgmnt_traf* cur = st->current;
    qb4_frgmnt_traf other{}, previous{};
    // A nonzero offset marks a loaded record, since a traf inside a moof cannot stand at file
    // offset 0. The walk then skips the box header and the tfhd and resumes at the record's
    // parse_pos.
    bool mine = cur->offset != 0; // the walk goes on in the track's traf
    uint64_t p = slot.first_child;
    uint32_t k = 1;
    qb4_retcode rc = QB4_OK;
    while (p + 8 < slot.moof_end) {
        if (!mine && other.offset == 0) {
            qb4_box_com box{};
            if ((rc = qb4_l_play_psr_box_com(play->com, play->file, p, slot.moof_end - p, &box)) != QB4_OK)
                return rc;
            if (box.type != kTraf) {
                p += box.size;
                continue;
            }
            qb4_frgmnt_traf rec{};
            rec.number = k;
            rec.offset = box.offset;
            rec.end = box.offset + box.size;
            rec.parse_pos = rec.first_child = box.payload_offset;
            // previous has been read to its end and holds no truns any more; get_tfhd takes its
            // data_end as the base of a traf that names none itself.
            if ((rc = qb4_l_play_frgmnt_get_tfhd(play, slot.moof_offset, previous.offset ? &previous : nullptr,
                                                 st->frag_budget, &rec)) != QB4_OK)
                return rc;
            if (rec.track == track) {
                resetTraf(play, st, false);
                *cur = rec;
                // With a random-access entry pending, both times stay 0 here, and correct_traf
                // shifts the traf once the entry's sample is in the window.
                if (!*pending)
                    cur->start_time = cur->end_time = s;
                if ((rc = qb4_l_play_frgmnt_get_dece_traf_info(play, st, cur)) != QB4_OK) {
                    qb4_l_play_frgmnt_free_dece_traf(play->com, st, cur);
                    qb4_l_play_frgmnt_free_trun(play->com, st, cur->trun_first);
                    cur->trun_first = cur->trun_last = nullptr;
                    // Offset 0 marks the record as empty again, so a later call does not resume a
                    // half-read traf.
                    cur->offset = cur->end = cur->parse_pos = cur->first_child = 0;
                    return rc;
                }
                mine = true;
            } else {
                other = rec;
            }
        }
        qb4_frgmnt_traf* w = mine ? cur : &other;
        if (mine) {
            if (t < cur->start_time)
                return QB4_ERR_ABSENT;
            // t lies in the stretch already read, but its truns were released to stay in the
            // budget: a full init_traf rewinds to the first child, so the traf is read again from
            // its start.
            if (t < cur->end_time && (!cur->trun_first || t < cur->trun_first->win_first_time))
                qb4_l_play_frgmnt_init_traf(play->com, st, cur, 1);
            else if (covers(cur, t))
                return QB4_ERR_INTERNAL;
            if ((rc = qb4_l_play_frgmnt_update_traf(play, slot.moof_offset, track, *pending, t, st, cur, 0)) != QB4_OK)
                return rc;
            const qb4_frgmnt_tfra_entry* r = *pending;
            const qb4_frgmnt_trun* last = cur->trun_last;
            if (r && r->moof_offset == slot.moof_offset && last && last->number == r->trun_number &&
                last->win_first <= r->sample_number && r->sample_number < last->win_end) {
                if ((rc = qb4_l_play_frgmnt_correct_traf(play, r, cur)) != QB4_OK)
                    return rc;
                *pending = nullptr;
            }
            if (covers(cur, t))
                return *pending ? QB4_ERR_MALFORMED : QB4_OK;
        } else {
            // The temporary state has a charge of its own, so another track's truns do not use up
            // st's budget. They are freed at once; parse_pos and data_end stay in `other` for the
            // next traf.
            qb4_frgmnt_track temp{};
            temp.frag_budget = st->frag_budget;
            rc = qb4_l_play_frgmnt_update_traf(play, slot.moof_offset, track, nullptr, t, &temp, &other, 1);
            qb4_l_play_frgmnt_free_trun(play->com, &temp, other.trun_first);
            other.trun_first = other.trun_last = nullptr;
            if (rc != QB4_OK)
                return rc;
        }
        if (w->parse_pos < w->end)
            continue; // read on
        p = w->end > p ? w->end : p;
        if (mine) {
            // The walk ends with the first traf of the track; what follows in the moof is not
            // read.
            slot.walked_to = slot.moof_end;
            break;
        }
        previous = other;
        other = qb4_frgmnt_traf{};
        ++k;
    }
    if (p + 8 >= slot.moof_end)
        slot.walked_to = slot.moof_end;
    return *pending ? QB4_ERR_MALFORMED : QB4_OK;
}

} // namespace

extern "C" {

qb4_retcode qb4_l_play_frgmnt_update_cache_dece(qb4_play_t* play, uint32_t track, uint64_t t)
{
    if (!play || track == 0)
        return QB4_ERR_ARG;
    qb4_track_cache* entry = nullptr;
    qb4_frgmnt_track* st = nullptr;
    qb4_retcode rc = qb4_l_play_frgmnt_get_track(play, track, &entry, &st);
    if (rc != QB4_OK)
        return rc;
    qb4_frgmnt_cache* fc = play->fragment_cache;
    if (!play->top.moof_first || !fc)
        return QB4_ERR_ABSENT;
    if (!st->current && !(st->current = alloc<qb4_frgmnt_traf>(play->com, QB4_MEM_CACHE)))
        return QB4_ERR_NOMEM;
    if (fc->first_moof == 0)
        fc->first_moof = play->top.moof_first->box.offset;
    if (fc->file_size == 0 && (rc = qb4_l_fsize(play->com, play->file, &fc->file_size)) != QB4_OK)
        return rc;
    if ((rc = qb4_l_play_frgmnt_load_tfra(play, track, st)) != QB4_OK)
        return rc;
    if (!st->aux_types &&
        (rc = qb4_l_play_frgmnt_make_aux_inf_typ_tbl(play, track, &st->aux_type_count, &st->aux_types)) != QB4_OK)
        return rc;
    qb4_frgmnt_traf* cur = st->current;
    qb4_frgmnt_moof_slot& slot = st->dece_slot;
    const qb4_frgmnt_tfra_entry* R = nullptr;
    qb4_l_play_frgmnt_search_tfra(st, t, &R);
    uint64_t c = 0;
    if (R) {
        // The entry is not needed when t is in the stretch already read, or when the slot holds
        // the entry's moof and was read up to the entry's time: with an entry at 500 and end_time
        // 520, reading on reaches t = 600 without a jump.
        if ((cur->offset && cur->start_time <= t && t < cur->end_time) ||
            (R->moof_offset == slot.moof_offset && cur->end_time >= R->time)) {
            R = nullptr;
        } else {
            resetTraf(play, st, true);
            c = R->moof_offset;
        }
    }
    if (!R) {
        // Times are summed forward from traf to traf, so a t before the record's start means a new
        // walk from the first moof.
        if (!cur->offset || t < cur->start_time || !slot.moof_offset) {
            resetTraf(play, st, true);
            c = fc->first_moof;
        } else if (t < cur->end_time && covers(cur, t)) {
            return QB4_ERR_INTERNAL; // a covered time is answered without an update
        } else {
            c = slot.moof_offset;
        }
    }
    uint64_t s = entry->duration_bound; // start time of a traf without tfdt
    while (c + 8 < fc->file_size) {
        if (slot.moof_offset == 0) {
            qb4_box_com box{};
            if ((rc = qb4_l_play_psr_box_com(play->com, play->file, c, fc->file_size - c, &box)) != QB4_OK)
                return rc;
            if (box.type != kMoof) {
                c += box.size;
                continue;
            }
            slot.moof_offset = box.offset;
            slot.moof_end = box.offset + box.size;
            slot.first_child = box.payload_offset;
            slot.walked_to = 0;
        }
        if ((rc = walkMoof(play, track, st, t, s, &R)) != QB4_OK)
            return rc;
        R = nullptr;
        if (covers(cur, t))
            return QB4_OK;
        // The moof's end and the traf's end time have to be taken before resetTraf zeroes the slot
        // and frees the truns; s becomes the start of the track's next traf.
        c = slot.moof_end;
        if (cur->trun_last)
            s = cur->trun_last->win_end_time;
        resetTraf(play, st, true);
    }
    // An entry left here points to a place from which no moof was found.
    if (R)
        return QB4_ERR_MALFORMED;
    return covers(cur, t) ? QB4_OK : QB4_ERR_ABSENT;
}

} // extern "C"
