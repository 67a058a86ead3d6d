// Movie fragments: the fragment cache with its two moof slots, traf and trun records read through
// budgeted windows, the thinned random-access table, and the sample queries and durations over them.
#include "qb4_bytes.h"

using namespace qb4;

extern "C" {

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
                qb4_l_play_frgmnt_free_cache(com, &cache);
                return QB4_ERR_NOMEM;
            }
        }
    }
    *out = cache;
    return QB4_OK;
}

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

qb4_retcode qb4_l_play_frgmnt_free_trun(qb4_com_t* com, qb4_frgmnt_track* state, qb4_frgmnt_trun* first)
{
    if (!com)
        return QB4_ERR_ARG;
    while (first) {
        qb4_frgmnt_trun* next = first->next;
        if (state) {
            const uint64_t charge = QB4_FRGMNT_TRUN_CHARGE + uint64_t(first->capacity) * first->entry_size;
            state->in_use = state->in_use > charge ? state->in_use - charge : 0;
        }
        qb4_l_com_free(com, first->entries);
        qb4_l_com_free(com, first);
        first = next;
    }
    return QB4_OK;
}

qb4_retcode qb4_l_play_search_tfra(qb4_tfra* first, uint32_t track_ID, qb4_tfra** out)
{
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

} // extern "C"
