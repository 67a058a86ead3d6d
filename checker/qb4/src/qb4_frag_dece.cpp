// DECE fragment mode: until its cache update is built, a reader opened in that mode answers fragment
// queries with 2.
#include "qb4_bytes.h"

extern "C" {

qb4_retcode qb4_l_play_frgmnt_update_cache_dece(qb4_play_t* play, uint32_t track, uint64_t)
{
    return !play || track == 0 ? QB4_ERR_ARG : QB4_ERR_KIND;
}

} // extern "C"
