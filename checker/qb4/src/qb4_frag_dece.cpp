// DECE fragment mode: until its traf tables are read, a reader opened in that mode answers fragment
// queries with 2 and its trafs hold no DECE tables.
#include "qb4_bytes.h"

extern "C" {

qb4_retcode qb4_l_play_frgmnt_update_cache_dece(qb4_play_t* play, uint32_t track, uint64_t)
{
    return !play || track == 0 ? QB4_ERR_ARG : QB4_ERR_KIND;
}

qb4_retcode qb4_l_play_frgmnt_get_sample_info_dece(qb4_play_t* play, qb4_frgmnt_track* state, uint32_t, int32_t,
                                                   qb4_frgmnt_aux_info* out)
{
    return !play || !state || !out ? QB4_ERR_ARG : QB4_ERR_KIND;
}

qb4_retcode qb4_l_play_frgmnt_free_dece_traf(qb4_com_t* com, qb4_frgmnt_track*, qb4_frgmnt_traf*)
{
    return com ? QB4_OK : QB4_ERR_ARG;
}

} // extern "C"
