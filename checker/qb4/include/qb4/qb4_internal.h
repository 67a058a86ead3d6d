/* The reader's internal records and qb4_l_* functions: the box model, the sample-table windows and the
   readers that every query uses. Exported for the reader's own tests and tools. */
#pragma once

#include <qb4/qb4.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QB4_FOURCC(a, b, c, d) \
    (((uint32_t)(uint8_t)(a) << 24) | ((uint32_t)(uint8_t)(b) << 16) | ((uint32_t)(uint8_t)(c) << 8) | (uint32_t)(uint8_t)(d))

enum { QB4_MEM_GENERAL = 1, QB4_MEM_CACHE = 2 };
/* Cache share of the sample-table windows when the caller sets no budget. */
#define QB4_DEFAULT_CACHE_LIMIT 131072u

struct qb4_com_t {
    qb4_init init;
    uint32_t budget_enabled;
    uint64_t general_limit;
    uint64_t cache_limit;
    uint64_t general_used;
    uint64_t cache_used;
};

typedef struct qb4_mem_header {
    uint8_t tag[3];
    uint8_t kind;
    uint32_t size; /* header included */
} qb4_mem_header;

typedef struct qb4_box_com {
    uint32_t type;
    uint64_t offset, size, payload_offset, payload_size;
} qb4_box_com;

typedef struct qb4_uuid_entry {
    uint32_t type;
    int32_t unit_count;
    qb4_box_loc box, payload, data;
    struct qb4_uuid_entry* next;
} qb4_uuid_entry;

typedef struct qb4_uuid_box {
    qb4_box_loc box, data;
    qb4_uuid_entry *first, *last;
} qb4_uuid_box;

typedef struct qb4_trak_hdgrp {
    qb4_box_loc trak, trak_payload, tkhd;
    uint32_t track_ID;
    qb4_box_loc mdhd;
    uint32_t timescale;
    uint64_t duration;
    qb4_box_loc hdlr;
    uint32_t handler_type;
    qb4_box_loc hdlr_name;
    qb4_uuid_box usmt;
    struct qb4_trak_hdgrp* next;
} qb4_trak_hdgrp;

typedef struct qb4_sbgp {
    uint32_t version_flags, grouping_type, grouping_type_parameter, entry_count;
    struct qb4_sbgp* next;
} qb4_sbgp;

typedef struct qb4_sgpd_entry {
    uint32_t length;
    uint8_t* data; /* null for length 0 */
} qb4_sgpd_entry;

typedef struct qb4_sgpd {
    uint32_t grouping_type;
    uint32_t entry_count;  /* size of the entry array */
    uint32_t entries_read;
    qb4_sgpd_entry* entries; /* null when every entry has length 0 */
    struct qb4_sgpd* next;
} qb4_sgpd;

/* One sample table: its payload, the entry count kept (min of stored and what the bytes hold) and entries. */
typedef struct qb4_table_loc {
    qb4_box_loc payload;
    uint32_t count;
    qb4_box_loc table;
} qb4_table_loc;

typedef struct qb4_trak_smplgrp {
    uint32_t track;
    qb4_box_loc tref;
    uint32_t elst_version_flags, elst_count;
    qb4_box_loc elst_entries;
    uint32_t media_header_type;
    qb4_box_loc media_header;
    uint32_t dref_count;
    qb4_box_loc dref_entries;
    uint32_t stsd_count;
    qb4_box_loc stsd_entries;
    qb4_table_loc stts;
    qb4_table_loc ctts;
    uint32_t ctts_version;
    qb4_table_loc stsc;
    uint32_t size_type; /* 'stsz' or 'stz2', 0 when absent */
    qb4_table_loc stsz;
    uint32_t constant_size;
    uint32_t field_size;
    uint32_t chunk_type; /* 'stco' or 'co64', 0 when absent */
    qb4_table_loc chof;
    qb4_table_loc stss;
    qb4_sbgp *sbgp_first, *sbgp_last;
    qb4_sgpd *sgpd_first, *sgpd_last;
    struct qb4_trak_smplgrp* next;
} qb4_trak_smplgrp;

typedef struct qb4_moof { qb4_box_loc box; struct qb4_moof* next; } qb4_moof;
typedef struct qb4_trex {
    qb4_box_loc payload;
    uint32_t track_ID, default_sample_description_index, default_sample_duration, default_sample_size,
        default_sample_flags;
    struct qb4_trex* next;
} qb4_trex;
typedef struct qb4_pssh {
    qb4_box_loc box, payload;
    uint8_t SystemID[16];
    qb4_box_loc data;
    struct qb4_pssh* next;
} qb4_pssh;
typedef struct qb4_tfra {
    qb4_box_loc payload;
    uint32_t version_flags, track_ID, length_size, entry_count;
    qb4_box_loc entries;
    struct qb4_tfra* next;
} qb4_tfra;
typedef struct qb4_mfra {
    qb4_box_loc box, payload;
    qb4_tfra *first, *last;
} qb4_mfra;

typedef struct qb4_moov_hdgrp {
    qb4_box_loc moov, payload, mvhd;
    uint32_t timescale;
    qb4_box_loc ainf;
    uint32_t ainf_profile;
    qb4_box_loc ainf_info, iods, iods_descr, meta, meta_children;
    qb4_trak_hdgrp *trak_first, *trak_last;
    qb4_uuid_box usmt;
    qb4_box_loc mehd;
    uint64_t fragment_duration;
    qb4_trex *trex_first, *trex_last;
    qb4_pssh *pssh_first, *pssh_last;
    qb4_box_loc free_box, free_payload;
} qb4_moov_hdgrp;

typedef struct qb4_top_hdgrp {
    qb4_box_loc ftyp, pdin, pdin_entries, bloc;
    qb4_uuid_box prof;
    qb4_moov_hdgrp moov;
    qb4_trak_smplgrp *used_first, *used_last;
    qb4_box_loc meta, meta_children;
    qb4_mfra mfra;
    qb4_moof *moof_first, *moof_last;
    qb4_uuid_box mtsd, lici, book;
    qb4_box_loc mdri, mdri_payload;
} qb4_top_hdgrp;

/* A sliding window over one sample table: a run of its entries converted to host form. */
enum { QB4_WIN_STTS, QB4_WIN_CTTS, QB4_WIN_SIZE, QB4_WIN_STSC, QB4_WIN_CHOF, QB4_WIN_STSS, QB4_WIN_COUNT };
typedef struct qb4_table_window {
    uint64_t table_pos;
    uint32_t raw_size;  /* 0: 4-bit stz2 entries */
    uint32_t elem_size;
    uint32_t total;
    uint32_t capacity;  /* 0: no window */
    uint32_t kind;      /* converter: 'stts', 'ctts', 'stsc', 'stsz', 'stz2', 'stco', 'co64', 'stss' */
    uint8_t* buffer;
    uint32_t first, end, head, tail;
} qb4_table_window;

/* Converted elements. */
typedef struct qb4_stts_elem { uint32_t first_sample; uint64_t decode_time; uint32_t count, delta; } qb4_stts_elem;
typedef struct qb4_ctts_elem { uint32_t first_sample, count, offset; } qb4_ctts_elem;
typedef struct qb4_stsc_elem { uint32_t first_sample, first_chunk, samples_per_chunk, description; } qb4_stsc_elem;

typedef struct qb4_track_cache {
    uint32_t track;
    uint32_t buffers_allocated;
    uint64_t duration_bound;
    uint32_t sample_count, chunk_count;
    qb4_table_window win[QB4_WIN_COUNT];
    struct qb4_frgmnt_track* frgmnt; /* fragment state; null unless the movie has an mvex box */
    /* Last sample located inside a chunk: the bytes before it in its chunk, and the chunk's total once
     * summed, so that samples read in order cost one size each, not a walk over their chunk. */
    struct {
        uint64_t chunk, first, sample, before, total;
        uint32_t has_total;
    } chunk_memo;
    struct qb4_track_cache* next;
} qb4_track_cache;

typedef struct qb4_duration_memo {
    uint32_t track;
    uint64_t movie_box, with_fragments;
    struct qb4_duration_memo* next;
} qb4_duration_memo;

struct qb4_play_t {
    qb4_com_t* com;
    void* file;
    uint32_t full_walk;
    qb4_top_hdgrp top;
    uint32_t dece_option;
    qb4_track_cache *cache_first, *cache_last;
    qb4_duration_memo *memo_first, *memo_last;
    uint64_t movie_memo[4]; /* movie duration mode 0/1, movie media duration mode 0/1 */
    struct qb4_frgmnt_cache* fragment_cache;
};

/* Memory manager and callback wrappers. */
qb4_retcode qb4_l_com_init_mem_mgr(qb4_com_t* com, int cache_flag, uint64_t total, uint32_t cache_percent,
                                   uint64_t general_minimum);
void* qb4_l_com_malloc(qb4_com_t* com, uint32_t kind, uint64_t size);
void qb4_l_com_free(qb4_com_t* com, void* block);
qb4_retcode qb4_l_com_get_mem_header(qb4_com_t* com, const void* block, qb4_mem_header* out);
qb4_retcode qb4_l_fread(qb4_com_t* com, void* file, void* buffer, uint64_t count, uint64_t* got);
qb4_retcode qb4_l_fseek(qb4_com_t* com, void* file, uint64_t offset, int origin);
qb4_retcode qb4_l_fsize(qb4_com_t* com, void* file, uint64_t* size);
/* Seek to offset and read exactly count bytes (257 on a short read). */
qb4_retcode qb4_l_fread_at(qb4_com_t* com, void* file, uint64_t offset, void* buffer, uint64_t count);
void* qb4_l_memset(qb4_com_t* com, void* dst, int value, uint64_t count);
void* qb4_l_memcpy(qb4_com_t* com, void* dst, uint64_t capacity, const void* src, uint64_t count);
int qb4_l_memcmp(qb4_com_t* com, const void* first, const void* second, uint64_t count);

/* 128-bit arithmetic. */
qb4_retcode qb4_l_calc_add128(uint8_t* carry, uint64_t* hi, uint64_t* lo, uint64_t add_hi, uint64_t add_lo);
qb4_retcode qb4_l_calc_sub128(uint8_t* borrow, uint64_t* hi, uint64_t* lo, uint64_t sub_hi, uint64_t sub_lo);
qb4_retcode qb4_l_calc_multi128(uint64_t a, uint64_t b, uint64_t* hi, uint64_t* lo);
qb4_retcode qb4_l_calc_div128(uint64_t hi, uint64_t lo, uint64_t divisor, uint64_t* quotient_hi, uint64_t* quotient_lo,
                              uint64_t* remainder);
qb4_retcode qb4_l_calc_shift_left128(uint64_t value, uint32_t shift, uint64_t* hi, uint64_t* lo);
qb4_retcode qb4_l_calc_offset(uint64_t base, int64_t delta, int* overflow, uint64_t* result);

/* Box headers and payload readers. */
qb4_retcode qb4_l_play_psr_box_com(qb4_com_t* com, void* file, uint64_t offset, uint64_t remaining, qb4_box_com* out);
qb4_retcode qb4_l_play_hndl_psr_box_com(const uint8_t* buffer, uint64_t position, uint64_t remaining, qb4_box_com* out);
qb4_retcode qb4_l_play_get_entry_count(uint64_t bytes, uint64_t entry_size, uint32_t stated, uint32_t* count);
/* One tfra entry's size from the box's version-and-flags and length-size words; 1 for a version above 1. */
qb4_retcode qb4_l_play_get_tfra_one_entry_size(uint32_t version_flags, uint32_t length_size, uint32_t* size);
qb4_retcode qb4_l_play_get_uuid_user_type(qb4_com_t* com, void* file, uint64_t offset, uint64_t size,
                                          uint32_t user_type[4], qb4_box_loc* data, int* is_maker);

/* Box model. */
qb4_retcode qb4_l_play_psr_top(qb4_play_t* play, uint64_t offset, uint64_t size);
qb4_retcode qb4_l_play_psr_trak(qb4_play_t* play, uint64_t offset, uint64_t size, qb4_trak_hdgrp* header,
                                qb4_trak_smplgrp* use);
qb4_retcode qb4_l_play_psr_sgpd(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_sgpd* out);
qb4_retcode qb4_l_play_psr_sbgp(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_sbgp* out);
void qb4_l_play_free_sgpd(qb4_com_t* com, qb4_sgpd* first);
qb4_retcode qb4_l_play_get_box_status(const qb4_top_hdgrp* top, uint32_t* status);
qb4_retcode qb4_l_play_free_top_hdgrp(qb4_com_t* com, qb4_top_hdgrp* top);
qb4_retcode qb4_l_play_free_trak_smplgrp(qb4_com_t* com, qb4_trak_smplgrp* record);
qb4_retcode qb4_l_play_get_trak_hdgrp_num(const qb4_trak_hdgrp* first, uint32_t* count);
qb4_retcode qb4_l_play_search_trak_hdgrp_by_index(qb4_trak_hdgrp* first, uint32_t index, qb4_trak_hdgrp** out);
qb4_retcode qb4_l_play_search_trak_smplgrp_by_index(qb4_trak_smplgrp* first, uint32_t track, qb4_trak_smplgrp** out);
qb4_retcode qb4_l_play_search_trak_hdgrp_index_by_id(const qb4_trak_hdgrp* first, uint32_t track_ID, uint32_t* index);

/* Sample-table caches. */
qb4_retcode qb4_l_play_cache_use_track(qb4_play_t* play, uint32_t track);
qb4_retcode qb4_l_play_cache_unuse_track(qb4_play_t* play, uint32_t track);
qb4_retcode qb4_l_play_cache_get_track(qb4_play_t* play, uint32_t track, qb4_track_cache** out);
qb4_retcode qb4_l_play_cache_free(int release, qb4_play_t* play);
/* Refill decision: 0 covered, 1 restart forward, 2 backward from the window, 5 forward from its end,
   6 restart backward from the table end; 512 when key >= limit. */
qb4_retcode qb4_l_play_cache_get_update_start_position(uint64_t key, uint64_t first, uint64_t end, uint64_t limit,
                                                       uint32_t* decision);
qb4_retcode qb4_l_play_cache_get_stts_by_sampleno(qb4_play_t* play, const qb4_trak_smplgrp* trak, uint32_t sample,
                                                  qb4_track_cache* cache, qb4_stts_elem* out);
qb4_retcode qb4_l_play_cache_get_stts_by_mediatime(qb4_play_t* play, const qb4_trak_smplgrp* trak, uint64_t time,
                                                   qb4_track_cache* cache, qb4_stts_elem* out);
qb4_retcode qb4_l_play_cache_get_ctts(qb4_play_t* play, const qb4_trak_smplgrp* trak, uint32_t sample,
                                      qb4_track_cache* cache, qb4_ctts_elem* out);
qb4_retcode qb4_l_play_cache_get_stsc(qb4_play_t* play, const qb4_trak_smplgrp* trak, uint32_t sample,
                                      qb4_track_cache* cache, qb4_stsc_elem* out, uint32_t* chunks);
qb4_retcode qb4_l_play_cache_get_chof(qb4_play_t* play, const qb4_trak_smplgrp* trak, uint32_t chunk,
                                      qb4_track_cache* cache, uint64_t* out);
qb4_retcode qb4_l_play_cache_get_smsz(qb4_play_t* play, const qb4_trak_smplgrp* trak, uint32_t sample,
                                      qb4_track_cache* cache, uint32_t* out);
qb4_retcode qb4_l_play_cache_get_samplesize(qb4_play_t* play, const qb4_trak_smplgrp* trak, uint32_t first,
                                            uint32_t count, qb4_track_cache* cache, uint64_t* out);
qb4_retcode qb4_l_play_cache_is_syncsample(qb4_play_t* play, const qb4_trak_smplgrp* trak, uint32_t sample,
                                           qb4_track_cache* cache, uint32_t* flag);
qb4_retcode qb4_l_play_cache_search_syncsample(qb4_play_t* play, const qb4_trak_smplgrp* trak, uint32_t sample,
                                               int direction, qb4_track_cache* cache, uint32_t* out);
qb4_retcode qb4_l_play_cache_calc_track_media_duration(qb4_play_t* play, const qb4_trak_smplgrp* trak,
                                                       qb4_track_cache* cache, uint64_t* out);

/* Durations: the duration memo list, edit-list sums and the tracks the movie durations count. */
qb4_retcode qb4_l_play_cache_search_calc(qb4_duration_memo* first, uint32_t track, qb4_duration_memo** out);
qb4_retcode qb4_l_play_add_search_calc(qb4_com_t* com, uint32_t track, qb4_play_t* play);
qb4_retcode qb4_l_play_cache_get_total_segment_duration(qb4_play_t* play, uint32_t track, uint64_t* out);
qb4_retcode qb4_l_play_cache_get_track_duration(qb4_play_t* play, uint32_t track, uint64_t* out);
qb4_retcode qb4_l_play_check_get_duration_trak(qb4_play_t* play, const qb4_trak_hdgrp* trak, int* counted);

/* Edit lists. */
typedef struct qb4_elst_entry {
    uint64_t segment_duration;
    int64_t media_time;
    uint16_t media_rate_integer, media_rate_fraction;
    struct qb4_elst_entry* next;
} qb4_elst_entry;
struct qb4_elst_hndl {
    uint32_t track;
    qb4_elst_entry *first, *last;
};
qb4_retcode qb4_l_play_hndl_psr_elst_entry(qb4_com_t* com, const uint8_t* buffer, uint64_t position, uint64_t size,
                                           uint32_t version, uint32_t count, qb4_elst_hndl* out);
qb4_retcode qb4_l_play_hndl_set_elst(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, uint32_t version,
                                     uint32_t count, qb4_elst_hndl* out);
qb4_retcode qb4_l_play_free_elst_hndl(qb4_com_t* com, qb4_elst_hndl* elst);
qb4_retcode qb4_l_com_free_elst_entry(qb4_com_t* com, qb4_elst_entry* first);
qb4_retcode qb4_l_com_get_elst_entry_num(const qb4_elst_entry* first, uint32_t* count);
qb4_retcode qb4_l_play_search_elst_entry_by_index(qb4_elst_entry* first, uint32_t index, qb4_elst_entry** out);
/* The entry whose movie-time span [start, start + segment_duration) holds the time; 512 past the total. */
qb4_retcode qb4_l_play_search_elst_entry_by_time(qb4_elst_entry* first, uint64_t time, qb4_elst_entry** out,
                                                 uint64_t* start);

/* Protection (sinf) and restriction (rinf) scheme records of sample entries. */
typedef struct qb4_schm {
    uint32_t flags, scheme_type, scheme_version;
    uint8_t* uri; /* terminated; null without a URI */
    uint32_t uri_size;
} qb4_schm;
typedef struct qb4_stvi {
    uint32_t single_view_allowed, stereo_scheme;
    uint8_t* indication;
    uint32_t indication_size;
} qb4_stvi;
typedef struct qb4_sinf {
    qb4_box_loc box, payload;
    uint8_t* data; /* the payload copy */
    uint32_t data_size;
    uint32_t has_frma, data_format;
    qb4_schm* schm;
    uint32_t has_tenc;
    qb4_play_tenc_info tenc;
    struct qb4_sinf* next;
} qb4_sinf;
typedef struct qb4_rinf {
    uint8_t* data;
    uint32_t data_size;
    uint32_t has_frma, data_format;
    qb4_schm* schm;
    qb4_stvi* stvi;
} qb4_rinf;
/* mode 0: a sinf payload (frma, schm, schi/tenc), 1: a rinf payload (frma, schm, schi/stvi). The record
   gets the child values and a copy of the payload; `file_offset` is where the buffer lies in the file. */
qb4_retcode qb4_l_play_hndl_psr_scheme_info(qb4_com_t* com, const uint8_t* buffer, const qb4_box_com* box, int mode,
                                            uint64_t file_offset, qb4_sinf* sinf, qb4_rinf* rinf);
qb4_retcode qb4_l_play_free_sinf(qb4_com_t* com, qb4_sinf* first);
qb4_retcode qb4_l_play_free_rinf(qb4_com_t* com, qb4_rinf* rinf);
qb4_retcode qb4_l_play_free_schm(qb4_com_t* com, qb4_schm* schm);
qb4_retcode qb4_l_play_free_stvi(qb4_com_t* com, qb4_stvi* stvi);
qb4_retcode qb4_l_play_get_sinf_num(const qb4_sinf* first, uint32_t* count);
qb4_retcode qb4_l_play_search_sinf_by_index(qb4_sinf* first, uint32_t index, qb4_sinf** out);
/* The entry's protection scheme: the scheme type of its first sinf with a schm, else its coding name. */
qb4_retcode qb4_l_play_hndl_get_aux_info_type(qb4_com_t* com, qb4_stsd_hndl* stsd, uint32_t entry, uint32_t* out);

/* Buffered file reading (movie-fragment random-access tables). The cache owns the file position. */
typedef struct qb4_fcache {
    void* file;
    uint64_t position; /* file offset of the buffer's first byte */
    uint64_t capacity;
    uint64_t filled;
    uint8_t* buffer;
    uint8_t* read;
} qb4_fcache;
typedef struct qb4_fcache_buf {
    uint64_t size;
    uint8_t* buffer;
} qb4_fcache_buf;
qb4_retcode qb4_l_com_fcache_malloc(qb4_com_t* com, uint32_t kind, uint64_t size, qb4_fcache_buf* out);
qb4_retcode qb4_l_com_fcache_free(qb4_com_t* com, qb4_fcache_buf* buf);
qb4_retcode qb4_l_com_fcache_init(qb4_com_t* com, void* file, uint64_t offset, uint8_t* buffer, uint64_t capacity,
                                  qb4_fcache* out);
qb4_retcode qb4_l_com_fcache_seek(qb4_com_t* com, qb4_fcache* cache, int64_t offset, uint32_t origin);
qb4_retcode qb4_l_com_fcache_reset(qb4_com_t* com, qb4_fcache* cache);
qb4_retcode qb4_l_com_fcache_read(qb4_com_t* com, qb4_fcache* cache, void* dst, uint64_t count, uint64_t* got);
qb4_retcode qb4_l_com_fcache_read2(qb4_com_t* com, qb4_fcache* cache, uint16_t* out);
qb4_retcode qb4_l_com_fcache_read4(qb4_com_t* com, qb4_fcache* cache, uint32_t* out);
qb4_retcode qb4_l_com_fcache_read8(qb4_com_t* com, qb4_fcache* cache, uint64_t* out);

/* Maker boxes. */
qb4_retcode qb4_l_com_get_track_property_info(qb4_com_t* com, const uint8_t* buffer, uint64_t position, uint64_t size,
                                              qb4_play_mtdt_track_property_info* out);
/* Profile entry payloads (version 0 full boxes). */
qb4_retcode qb4_l_play_get_fprf_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, uint32_t* out);
qb4_retcode qb4_l_play_get_vprf_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_play_vprf_info* out);
qb4_retcode qb4_l_play_get_aprf_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_play_aprf_info* out);
qb4_retcode qb4_l_play_get_bprf_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_play_bprf_info* out);
qb4_retcode qb4_l_play_get_pprf_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_play_bprf_info* out);

/* Track references, data references, object descriptor samples and uuid box lists. */
typedef struct qb4_tref_id { uint32_t track_ID; struct qb4_tref_id* next; } qb4_tref_id;
typedef struct qb4_tref_entry {
    uint32_t type;
    qb4_tref_id *first, *last;
    struct qb4_tref_entry* next;
} qb4_tref_entry;
struct qb4_tref_hndl { qb4_tref_entry *first, *last; };

/* 'urn ': text1 the name, text2 the location; 'url ': text1 the location. Texts are terminated and
   their sizes count the zero; other entry types keep their type only. */
typedef struct qb4_dref_entry {
    uint32_t type;
    uint8_t* text1;
    uint32_t text1_size;
    uint8_t* text2;
    uint32_t text2_size;
    struct qb4_dref_entry* next;
} qb4_dref_entry;
struct qb4_dref_hndl { qb4_dref_entry *first, *last; };

typedef struct qb4_es_id_ref { uint32_t ref_index; struct qb4_es_id_ref* next; } qb4_es_id_ref;
typedef struct qb4_ipmp_descr_ptr { uint8_t IPMP_DescriptorID; struct qb4_ipmp_descr_ptr* next; } qb4_ipmp_descr_ptr;
typedef struct qb4_mp4_od {
    uint16_t ObjectDescriptorID;
    qb4_es_id_ref *ref_first, *ref_last;
    qb4_ipmp_descr_ptr *ptr_first, *ptr_last;
    struct qb4_mp4_od* next;
} qb4_mp4_od;
typedef struct qb4_ipmp_descr {
    uint8_t IPMP_DescriptorID;
    uint16_t IPMPS_Type;
    uint8_t* data;
    uint32_t data_size;
    struct qb4_ipmp_descr* next;
} qb4_ipmp_descr;
struct qb4_od_sample_hndl {
    qb4_mp4_od *od_first, *od_last;
    qb4_ipmp_descr *ipmp_first, *ipmp_last;
};

typedef struct qb4_uuid_priv_entry { qb4_play_uuid_priv_info info; struct qb4_uuid_priv_entry* next; } qb4_uuid_priv_entry;
struct qb4_uuid_priv_hndl { qb4_uuid_priv_entry *first, *last; };
typedef struct qb4_uuid_tamo_entry { qb4_play_uuid_info info; struct qb4_uuid_tamo_entry* next; } qb4_uuid_tamo_entry;
struct qb4_uuid_tamo_hndl { qb4_uuid_tamo_entry *first, *last; };

/* Readers of descriptor headers and of the payloads behind these handles (memory form). */
typedef struct qb4_tag_property { uint8_t tag; uint64_t total; uint32_t header; } qb4_tag_property;
/* A full-box header read by the payload readers: the version-and-flags word, a count (0 where the box
   states none) and the location of what follows the header. */
typedef struct qb4_table_info { uint32_t version_flags, entry_count; qb4_box_loc entries; } qb4_table_info;
typedef qb4_table_info qb4_dref_info;
/* Texts: position in the buffer and stored size (the zero counted; 0: no text). */
typedef struct qb4_url_info { uint32_t version_flags; qb4_box_loc location; } qb4_url_info;
typedef struct qb4_urn_info { uint32_t version_flags; qb4_box_loc name, location; } qb4_urn_info;
typedef struct qb4_mp4_od_info { uint16_t ObjectDescriptorID; qb4_box_loc descriptors; } qb4_mp4_od_info;
qb4_retcode qb4_l_play_hndl_get_tag_property(const uint8_t* buffer, uint64_t position, uint64_t size,
                                             qb4_tag_property* out);
qb4_retcode qb4_l_play_hndl_get_dref_info(const uint8_t* buffer, uint64_t position, uint64_t size, qb4_dref_info* out);
qb4_retcode qb4_l_play_get_dref_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_dref_info* out);
qb4_retcode qb4_l_play_hndl_get_url_info(const uint8_t* buffer, uint64_t position, uint64_t size, qb4_url_info* out);
qb4_retcode qb4_l_play_hndl_get_urn_info(const uint8_t* buffer, uint64_t position, uint64_t size, qb4_urn_info* out);
qb4_retcode qb4_l_play_hndl_get_mp4_od_info(const uint8_t* buffer, uint64_t position, uint64_t size,
                                            qb4_mp4_od_info* out);
qb4_retcode qb4_l_play_hndl_get_es_id_ref_info(const uint8_t* buffer, uint64_t position, uint64_t size,
                                               uint16_t* ref_index);
qb4_retcode qb4_l_play_hndl_get_ipmp_descr_ptr_info(const uint8_t* buffer, uint64_t position, uint64_t size,
                                                    uint8_t* id);
/* Copies the data into a new general block of `out`. */
qb4_retcode qb4_l_play_hndl_get_ipmp_descr_info(qb4_com_t* com, const uint8_t* buffer, uint64_t position,
                                                uint64_t size, qb4_ipmp_descr* out);

/* Parsers: append to the handle; the caller frees a half-built handle. */
qb4_retcode qb4_l_play_hndl_psr_dref(qb4_com_t* com, const uint8_t* buffer, uint64_t position, uint64_t size,
                                     uint32_t count, qb4_dref_hndl* out);
qb4_retcode qb4_l_play_hndl_set_dref(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, uint32_t count,
                                     qb4_dref_hndl* out);
qb4_retcode qb4_l_play_hndl_psr_tref(qb4_com_t* com, const uint8_t* buffer, uint64_t position, uint64_t size,
                                     uint32_t type, qb4_tref_hndl* out);
qb4_retcode qb4_l_play_hndl_psr_tref_entry(qb4_com_t* com, const uint8_t* buffer, uint64_t position, uint64_t size,
                                           qb4_tref_entry* out);
qb4_retcode qb4_l_play_hndl_set_tref(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, uint32_t type,
                                     qb4_tref_hndl* out);
qb4_retcode qb4_l_play_hndl_psr_od_sample(qb4_com_t* com, const uint8_t* buffer, uint64_t position, uint64_t size,
                                          qb4_od_sample_hndl* out);
qb4_retcode qb4_l_play_hndl_set_od_sample(qb4_com_t* com, void* file, uint64_t offset, uint64_t size,
                                          qb4_od_sample_hndl* out);
qb4_retcode qb4_l_play_hndl_psr_uuid_priv(qb4_com_t* com, void* file, uint64_t offset, uint64_t size,
                                          qb4_uuid_priv_hndl* out);
qb4_retcode qb4_l_play_hndl_psr_uuid_tamo(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, uint32_t kind,
                                          qb4_uuid_tamo_hndl* out);
qb4_retcode qb4_l_play_set_dref_entry_info(qb4_com_t* com, const qb4_dref_entry* entry, qb4_play_dref_entry_info* out);
qb4_retcode qb4_l_play_set_dref_location_body(qb4_com_t* com, const qb4_dref_entry* entry, uint32_t size,
                                              void* buffer);

/* Release, counting and lookup. */
qb4_retcode qb4_l_play_free_tref_hndl(qb4_com_t* com, qb4_tref_hndl* tref);
qb4_retcode qb4_l_play_free_dref_hndl(qb4_com_t* com, qb4_dref_hndl* dref);
qb4_retcode qb4_l_play_free_od_sample_hndl(qb4_com_t* com, qb4_od_sample_hndl* od);
qb4_retcode qb4_l_play_free_uuid_priv_entry(qb4_com_t* com, qb4_uuid_priv_entry* first);
qb4_retcode qb4_l_play_free_uuid_tamo_entry(qb4_com_t* com, qb4_uuid_tamo_entry* first);
qb4_retcode qb4_l_play_free_uuid_priv_hndl(qb4_com_t* com, qb4_uuid_priv_hndl* list);
qb4_retcode qb4_l_play_free_uuid_tamo_hndl(qb4_com_t* com, qb4_uuid_tamo_hndl* list);
qb4_retcode qb4_l_play_get_uuid_priv_num(const qb4_uuid_priv_entry* first, uint32_t* count);
qb4_retcode qb4_l_play_get_uuid_tamo_num(const qb4_uuid_tamo_entry* first, uint32_t* count);
qb4_retcode qb4_l_play_get_mp4_od_num(const qb4_mp4_od* first, uint32_t* count);
qb4_retcode qb4_l_play_get_ipmp_descr_ptr_num(const qb4_ipmp_descr_ptr* first, uint32_t* count);
qb4_retcode qb4_l_play_get_ipmp_descr_num(const qb4_ipmp_descr* first, uint32_t* count);
qb4_retcode qb4_l_play_search_uuid_priv_by_index(qb4_uuid_priv_entry* first, uint32_t index, qb4_uuid_priv_entry** out);
qb4_retcode qb4_l_play_search_uuid_tamo_by_index(qb4_uuid_tamo_entry* first, uint32_t index, qb4_uuid_tamo_entry** out);
qb4_retcode qb4_l_play_search_mp4_od_by_index(qb4_mp4_od* first, uint32_t index, qb4_mp4_od** out);
qb4_retcode qb4_l_play_search_ipmp_descr_ptr_by_index(qb4_ipmp_descr_ptr* first, uint32_t index,
                                                      qb4_ipmp_descr_ptr** out);
qb4_retcode qb4_l_play_search_ipmp_descr_by_index(qb4_ipmp_descr* first, uint32_t index, qb4_ipmp_descr** out);
/* Index 0 or a null out: 1; past the end: null and 0. */
qb4_retcode qb4_l_play_search_es_id_ref_by_index(qb4_es_id_ref* first, uint32_t index, qb4_es_id_ref** out);
qb4_retcode qb4_l_play_search_uuid_priv_by_type(qb4_uuid_priv_entry* first, uint32_t start, const uint32_t* user_type,
                                                qb4_uuid_priv_entry** out, uint32_t* index);
qb4_retcode qb4_l_play_search_uuid_tamo_by_type(qb4_uuid_tamo_entry* first, uint32_t start, uint32_t kind,
                                                qb4_uuid_tamo_entry** out, uint32_t* index);

/* Box payload readers: each checks a payload's length and version and hands back its fixed values and
   the location of what follows. The file forms read through the callbacks; the hndl forms read a buffer. */
typedef struct qb4_box_property { uint32_t type; uint64_t size; uint32_t header; } qb4_box_property;
typedef struct qb4_data_unit_property { uint32_t type; uint32_t size; uint32_t header; } qb4_data_unit_property;
typedef struct qb4_ftyp_box { uint32_t major_brand, minor_version; qb4_box_loc brands; } qb4_ftyp_box;
typedef struct qb4_bloc_box { uint32_t version_flags; qb4_play_bloc_info info; } qb4_bloc_box;
typedef struct qb4_mvhd_box { uint32_t version_flags; qb4_play_mvhd_info info; } qb4_mvhd_box;
typedef struct qb4_ainf_box { uint32_t version_flags; qb4_play_ainf_info info; } qb4_ainf_box;
typedef struct qb4_mehd_box { uint32_t version_flags; uint64_t fragment_duration; } qb4_mehd_box;
typedef struct qb4_trex_box { uint32_t version_flags; qb4_play_trex_info info; } qb4_trex_box;
typedef struct qb4_pssh_box {
    uint32_t version_flags;
    uint8_t SystemID[16];
    uint32_t DataSize;
    qb4_box_loc data; /* the bytes after DataSize */
} qb4_pssh_box;
typedef struct qb4_tkhd_box { uint32_t version_flags; qb4_play_tkhd_info info; } qb4_tkhd_box;
typedef struct qb4_mdhd_box { uint32_t version_flags; qb4_play_mdhd_info info; } qb4_mdhd_box;
typedef struct qb4_hdlr_box { uint32_t version_flags; qb4_play_hdlr_info info; } qb4_hdlr_box;
typedef struct qb4_vmhd_box { uint32_t version_flags; qb4_play_vmhd_info info; } qb4_vmhd_box;
typedef struct qb4_smhd_box { uint32_t version_flags; qb4_play_smhd_info info; } qb4_smhd_box;
typedef struct qb4_mp4_iod_info {
    uint16_t ObjectDescriptorID;
    uint8_t includeInlineProfileLevelFlag;
    uint8_t ODProfileLevelIndication, sceneProfileLevelIndication, audioProfileLevelIndication,
        visualProfileLevelIndication, graphicsProfileLevelIndication;
    qb4_box_loc descriptors; /* in the buffer */
} qb4_mp4_iod_info;
/* stsz: size is sample_size; stz2: size is field_size. */
typedef struct qb4_stsz_box { uint32_t version_flags, size, sample_count; qb4_box_loc entries; } qb4_stsz_box;
typedef struct qb4_tfra_box {
    uint32_t version_flags, track_ID, length_size, number_of_entry;
    qb4_box_loc entries;
} qb4_tfra_box;
typedef struct qb4_mfro_box { uint32_t version_flags, size; } qb4_mfro_box;
typedef struct qb4_mtdt_unit_box { uint16_t language_word, format; qb4_box_loc data; } qb4_mtdt_unit_box;

qb4_retcode qb4_l_play_get_box_property(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_box_property* out);
qb4_retcode qb4_l_play_hndl_get_box_property(const uint8_t* buffer, uint64_t position, uint64_t size,
                                             qb4_box_property* out);
qb4_retcode qb4_l_play_get_data_unit_property(qb4_com_t* com, void* file, uint64_t offset, uint64_t size,
                                              qb4_data_unit_property* out);
qb4_retcode qb4_l_play_hndl_get_data_unit_property(const uint8_t* buffer, uint64_t position, uint64_t size,
                                                   qb4_data_unit_property* out);
qb4_retcode qb4_l_play_get_body(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, uint8_t** out);
/* string != 0: the text up to its first zero byte, stored with a terminating zero; length counts it. */
qb4_retcode qb4_l_play_hndl_get_data(qb4_com_t* com, const uint8_t* buffer, uint64_t position, uint64_t size, int string,
                                     uint8_t** out, uint64_t* length);
qb4_retcode qb4_l_play_get_ftyp_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_ftyp_box* out);
qb4_retcode qb4_l_play_is_ftyp_brand(qb4_com_t* com, void* file, const qb4_ftyp_box* ftyp, uint32_t brand, int32_t* found);
qb4_retcode qb4_l_play_get_ftyp_brand(qb4_com_t* com, void* file, const qb4_ftyp_box* ftyp, uint32_t index,
                                      uint32_t* brand);
qb4_retcode qb4_l_play_get_pdin_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_table_info* out);
qb4_retcode qb4_l_play_get_pdin_entry_info(qb4_com_t* com, void* file, const qb4_table_info* pdin, uint32_t index,
                                           qb4_play_pdin_entry_info* out);
qb4_retcode qb4_l_play_get_bloc_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_bloc_box* out);
qb4_retcode qb4_l_play_get_mvhd_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_mvhd_box* out);
qb4_retcode qb4_l_play_get_ainf_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_ainf_box* out);
qb4_retcode qb4_l_play_get_mehd_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_mehd_box* out);
qb4_retcode qb4_l_play_get_trex_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_trex_box* out);
qb4_retcode qb4_l_play_get_iods_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_table_info* out);
qb4_retcode qb4_l_play_get_pssh_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_pssh_box* out);
qb4_retcode qb4_l_play_get_tkhd_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_tkhd_box* out);
qb4_retcode qb4_l_play_get_mdhd_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_mdhd_box* out);
qb4_retcode qb4_l_play_get_hdlr_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_hdlr_box* out);
qb4_retcode qb4_l_play_get_vmhd_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_vmhd_box* out);
qb4_retcode qb4_l_play_get_smhd_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_smhd_box* out);
qb4_retcode qb4_l_play_get_nmhd_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, uint32_t* version_flags);
qb4_retcode qb4_l_play_get_sthd_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, uint32_t* version_flags);
qb4_retcode qb4_l_play_hndl_get_mp4_iod_info(const uint8_t* buffer, uint64_t position, uint64_t size,
                                             qb4_mp4_iod_info* out);
qb4_retcode qb4_l_play_hndl_get_es_id_inc_info(const uint8_t* buffer, uint64_t position, uint64_t size, uint32_t* track_ID);
qb4_retcode qb4_l_play_get_meta_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_table_info* out);
qb4_retcode qb4_l_play_get_xml_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_table_info* out);
qb4_retcode qb4_l_play_get_iloc_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_meta_hndl* out);
qb4_retcode qb4_l_play_get_elst_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_table_info* out);
qb4_retcode qb4_l_play_hndl_get_uuid_user_type(const uint8_t* buffer, uint64_t position, uint64_t size,
                                               uint32_t user_type[4], qb4_box_loc* content, int* maker);
qb4_retcode qb4_l_play_get_uuid_prof_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_table_info* out);
/* mtdt and mtdf: entry_count is the 16-bit count at the start; version_flags is 0. */
qb4_retcode qb4_l_play_get_mtdt_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_table_info* out);
qb4_retcode qb4_l_play_get_mtdf_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_table_info* out);
qb4_retcode qb4_l_play_get_mtdt_data_unit_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size,
                                               qb4_mtdt_unit_box* out);
qb4_retcode qb4_l_play_get_stsd_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_table_info* out);
qb4_retcode qb4_l_play_hndl_get_stsd_info(const uint8_t* buffer, uint64_t position, uint64_t size, qb4_table_info* out);
qb4_retcode qb4_l_play_get_stts_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_table_info* out);
qb4_retcode qb4_l_play_get_ctts_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_table_info* out);
qb4_retcode qb4_l_play_get_stsc_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_table_info* out);
qb4_retcode qb4_l_play_get_stsz_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_stsz_box* out);
qb4_retcode qb4_l_play_get_stz2_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_stsz_box* out);
qb4_retcode qb4_l_play_get_chof_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_table_info* out);
qb4_retcode qb4_l_play_get_stss_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_table_info* out);
qb4_retcode qb4_l_play_get_tfra_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_tfra_box* out);
qb4_retcode qb4_l_play_get_mfro_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_mfro_box* out);

/* Maker MTHD, MDST and MTDF definition readers over a buffer. */
qb4_retcode qb4_l_play_hndl_get_mthd_info(const uint8_t* buffer, uint64_t position, uint64_t size, qb4_play_mthd_info* out);
qb4_retcode qb4_l_play_hndl_get_mdst_info(const uint8_t* buffer, uint64_t position, uint64_t size, uint32_t* entry_count,
                                          qb4_box_loc* entries);
qb4_retcode qb4_l_play_hndl_get_mtdf_def_info(const uint8_t* buffer, uint64_t position, uint64_t size,
                                              uint16_t* language, uint16_t* value, qb4_box_loc* body);


/* ---- Movie fragments: the fragment cache, moof slots, traf and trun records, the random-access table ---- */

/* One random-access point of a track (charged 24 bytes against the random-access budget). */
typedef struct qb4_frgmnt_tfra_entry {
    uint64_t time;
    uint64_t moof_offset;
    uint32_t trun_number;  /* 1-based within the traf */
    uint32_t sample_number; /* 1-based within the trun */
} qb4_frgmnt_tfra_entry;

/* Decoded values of one trun sample. */
typedef struct qb4_frgmnt_sample_entry {
    uint32_t size, duration, is_sync, composition_offset, sample_description_index;
} qb4_frgmnt_sample_entry;

/* Charges against a track's fragment budget. */
#define QB4_FRGMNT_TRUN_CHARGE 152u  /* one trun record, besides its entry buffer */
#define QB4_FRGMNT_TRUN_HEADER 144u  /* what a new trun needs before its buffer header */
#define QB4_FRGMNT_TFRA_ENTRY_CHARGE 24u

/* One trun of a traf, with a window of its sample entries (entries in host order, entry_size / 4 words each). */
typedef struct qb4_frgmnt_trun {
    uint64_t offset, end;
    uint64_t read_pos;    /* where the next sample entries are read */
    uint64_t first_entry; /* offset of the first sample entry */
    uint32_t number;      /* 1-based within the traf */
    uint32_t version_flags;
    uint32_t sample_count;
    uint32_t first_sample_flags; /* 0 when absent */
    uint32_t entry_size;         /* 4 per per-sample field */
    uint32_t first_sample;       /* traf-level number of its sample 1 */
    uint64_t data_offset;        /* file offset of the data of its sample 1 */
    uint64_t start_time;         /* decode time of its sample 1 */
    uint32_t capacity;           /* entries the buffer holds */
    uint64_t win_first;          /* trun-relative; 0: nothing loaded yet */
    uint64_t win_end;            /* exclusive; up to sample_count + 1 */
    uint64_t win_first_data, win_first_time;
    uint64_t win_end_data, win_end_time;
    uint32_t* entries; /* capacity * entry_size bytes (cache pool), null for an empty buffer */
    struct qb4_frgmnt_trun* next;
} qb4_frgmnt_trun;

/* Tables of the DECE traf boxes: defined with the DECE mode; all null in plain mode. */
struct qb4_frgmnt_trik;
struct qb4_frgmnt_avcn;
struct qb4_frgmnt_senc;
struct qb4_frgmnt_saio;
struct qb4_frgmnt_saiz;
struct qb4_frgmnt_sbgp;
struct qb4_frgmnt_subs;

/* One traf of a moof; a record whose offset is 0 is empty. */
typedef struct qb4_frgmnt_traf {
    uint64_t offset, end;
    uint64_t parse_pos;   /* the next child box to read */
    uint64_t first_child;
    uint32_t number;      /* 1-based within its moof */
    uint32_t tfhd_flags;  /* 0x000001 set once the base data offset is fixed */
    uint32_t track_ID;
    uint32_t track;       /* 1-based track index */
    uint64_t base_data_offset;
    uint32_t sample_description_index, default_sample_duration, default_sample_size, default_sample_flags;
    uint64_t start_time;  /* decode time of the traf's first sample */
    uint64_t data_end;    /* greatest data end of its truns so far */
    uint64_t end_time;    /* greatest window end time of its truns so far */
    struct qb4_frgmnt_trik* trik;
    struct qb4_frgmnt_avcn* avcn;
    struct qb4_frgmnt_senc* senc;
    struct qb4_frgmnt_saio* saio;
    struct qb4_frgmnt_saiz* saiz;
    struct qb4_frgmnt_sbgp *sbgp_first, *sbgp_last;
    qb4_sgpd *sgpd_first, *sgpd_last;
    struct qb4_frgmnt_subs* subs;
    qb4_frgmnt_trun *trun_first, *trun_last;
} qb4_frgmnt_traf;

/* A moof held by the cache: plain mode keeps two, each with a traf array of traf_capacity + 1 records
   (the last always zero); the DECE slot of a track has no array. */
typedef struct qb4_frgmnt_moof_slot {
    uint64_t moof_offset; /* 0: empty */
    uint64_t moof_end;
    uint64_t walked_to;   /* 0 while the walk over its trafs is unfinished, else the moof end */
    uint64_t first_child;
    uint32_t traf_capacity;
    qb4_frgmnt_traf* trafs;
} qb4_frgmnt_moof_slot;

/* The fragment cache of a reader of a fragmented movie. */
typedef struct qb4_frgmnt_cache {
    uint32_t ra_rate; /* percent of a used track's budget for its random-access table */
    uint64_t first_moof;
    uint64_t file_size;
    qb4_frgmnt_moof_slot slot[2];
} qb4_frgmnt_cache;

/* Where the last located sample lies. */
typedef struct qb4_frgmnt_cursor {
    qb4_frgmnt_trun* trun; /* null: nothing located since the last cache update */
    uint64_t sample;       /* trun-relative */
    uint64_t data_offset;
    uint64_t time;
    uint32_t traf_sample;  /* traf-level number of the located sample; 0: none */
} qb4_frgmnt_cursor;

/* The fragment state of a used track (also the temporary state that other tracks' truns are charged to). */
typedef struct qb4_frgmnt_track {
    uint64_t ra_budget;
    uint64_t frag_budget;
    uint64_t in_use;
    qb4_frgmnt_moof_slot dece_slot;
    uint32_t aux_type_count;
    uint32_t* aux_types;
    uint32_t ra_loaded;
    uint32_t ra_count;
    qb4_frgmnt_tfra_entry* ra; /* sorted by time */
    qb4_frgmnt_traf* current;
    qb4_frgmnt_cursor cursor;
} qb4_frgmnt_track;

/* Cache, track states and the entry points of the time queries. */
qb4_retcode qb4_l_play_frgmnt_get_cache(qb4_com_t* com, uint32_t dece, const qb4_trak_hdgrp* tracks,
                                        qb4_frgmnt_cache** out);
qb4_retcode qb4_l_play_frgmnt_free_cache(qb4_com_t* com, qb4_frgmnt_cache** cache);
qb4_retcode qb4_l_play_frgmnt_free_track(qb4_com_t* com, uint32_t dece, int full, qb4_track_cache* entry);
/* The used track's cache record and fragment state: 512 not used, 0x10000000 without a fragment state. */
qb4_retcode qb4_l_play_frgmnt_get_track(qb4_play_t* play, uint32_t track, qb4_track_cache** entry,
                                        qb4_frgmnt_track** out);
qb4_retcode qb4_l_play_frgmnt_set_tfra_cache_rate(const qb4_play_cache_ctrl_info* rate, qb4_play_t* play);
qb4_retcode qb4_l_play_frgmnt_is_beyond_moov_mediatime(qb4_play_t* play, uint32_t track, uint64_t time,
                                                       int32_t inclusive, int32_t* out);
qb4_retcode qb4_l_play_frgmnt_change_moov(qb4_play_t* play, uint32_t track);
qb4_retcode qb4_l_play_frgmnt_change_moof(qb4_play_t* play, uint32_t track);
qb4_retcode qb4_l_play_frgmnt_get_sample_info(qb4_play_t* play, uint32_t track, uint64_t time, int32_t inclusive,
                                              int32_t run, uint64_t* decode_time, qb4_play_sample_info* out);
qb4_retcode qb4_l_play_frgmnt_calc_track_media_duration(qb4_play_t* play, uint32_t track, uint64_t start,
                                                        uint64_t* end);
qb4_retcode qb4_l_play_search_tfra(qb4_tfra* first, uint32_t track_ID, qb4_tfra** out);
/* For the sync walks: whether the trun of the last located sample holds only alike non-sync samples (no
   per-sample fields), with the end time of its sample 1 and of its window. */
qb4_retcode qb4_l_play_frgmnt_get_alike_span(qb4_play_t* play, uint32_t track, int* alike, uint64_t* first_end,
                                             uint64_t* window_end);
qb4_retcode qb4_l_play_frgmnt_update_cache(qb4_play_t* play, uint32_t track, uint64_t time);

/* Random-access table. The entry size is 1 to 28 bytes. */
qb4_retcode qb4_l_play_frgmnt_get_tfra(qb4_play_t* play, uint32_t track, qb4_frgmnt_track* state);
qb4_retcode qb4_l_play_frgmnt_sort_tfra(qb4_frgmnt_tfra_entry* table, uint32_t count);
/* The entry with the greatest time not after `time`; null when none. */
qb4_retcode qb4_l_play_frgmnt_search_tfra(const qb4_frgmnt_track* state, uint64_t time,
                                          const qb4_frgmnt_tfra_entry** out);
qb4_retcode qb4_l_play_frgmnt_get_tfra_entry(qb4_com_t* com, qb4_fcache* cache, uint32_t version_flags,
                                             uint32_t length_size, uint32_t entry_size, qb4_frgmnt_tfra_entry* out);
/* Loads the track's table once (512 from the loader leaves it unloaded) and sorts it. */
qb4_retcode qb4_l_play_frgmnt_load_tfra(qb4_play_t* play, uint32_t track, qb4_frgmnt_track* state);

/* Traf records. `previous` is the traf before it in its moof (null for the first): its data end is the
   base data offset when the tfhd names none; reading it is charged to a temporary state of `budget`. */
qb4_retcode qb4_l_play_frgmnt_get_tfhd(qb4_play_t* play, uint64_t moof_offset, const qb4_frgmnt_traf* previous,
                                       uint64_t budget, qb4_frgmnt_traf* traf);
/* The baseMediaDecodeTime of the traf's first (last = 0) or last (last = 1) tfdt; found 0 without one. */
qb4_retcode qb4_l_play_frgmnt_get_tfdt(qb4_play_t* play, const qb4_frgmnt_traf* traf, int last, int* found,
                                       uint64_t* time);
qb4_retcode qb4_l_play_frgmnt_update_traf(qb4_play_t* play, uint64_t moof_offset, uint32_t track,
                                          const qb4_frgmnt_tfra_entry* pending, uint64_t time,
                                          qb4_frgmnt_track* state, qb4_frgmnt_traf* traf, int skip);
/* Rewinds the traf to its first child; full 1 drops every trun, 0 keeps the first with an empty window. */
qb4_retcode qb4_l_play_frgmnt_init_traf(qb4_com_t* com, qb4_frgmnt_track* state, qb4_frgmnt_traf* traf, int full);
qb4_retcode qb4_l_play_frgmnt_copy_traf(qb4_com_t* com, qb4_frgmnt_track* state, const qb4_frgmnt_traf* from,
                                        qb4_frgmnt_traf* to);
qb4_retcode qb4_l_play_frgmnt_get_traf_ptr(qb4_frgmnt_moof_slot* slot, uint32_t track, qb4_frgmnt_traf** out);
qb4_retcode qb4_l_play_frgmnt_correct_traf(qb4_play_t* play, const qb4_frgmnt_tfra_entry* entry,
                                           qb4_frgmnt_traf* traf);

/* Trun records. */
qb4_retcode qb4_l_play_frgmnt_init_trun(qb4_play_t* play, qb4_frgmnt_track* state, qb4_frgmnt_traf* traf,
                                        const qb4_box_com* box);
qb4_retcode qb4_l_play_frgmnt_get_trun_info(qb4_play_t* play, const qb4_frgmnt_traf* traf, const qb4_box_com* box,
                                            qb4_frgmnt_trun* trun);
qb4_retcode qb4_l_play_frgmnt_update_trun(qb4_play_t* play, const qb4_frgmnt_traf* traf, qb4_frgmnt_trun* trun);
/* The trun from `from` on (the traf's first when null) whose window holds `time`; 512 when none. */
qb4_retcode qb4_l_play_frgmnt_get_trun_ptr(qb4_frgmnt_traf* traf, qb4_frgmnt_trun* from, uint64_t time,
                                           qb4_frgmnt_trun** out);
qb4_retcode qb4_l_play_frgmnt_copy_trun(qb4_com_t* com, qb4_frgmnt_track* state, const qb4_frgmnt_trun* from,
                                        qb4_frgmnt_trun** out);
qb4_retcode qb4_l_play_frgmnt_add_trun(qb4_frgmnt_traf* traf, qb4_frgmnt_trun* trun);
/* Frees a trun chain and gives its charge back to the state (never below 0). */
qb4_retcode qb4_l_play_frgmnt_free_trun(qb4_com_t* com, qb4_frgmnt_track* state, qb4_frgmnt_trun* first);
qb4_retcode qb4_l_play_frgmnt_get_trun_size(const qb4_frgmnt_trun* trun, int chain, uint64_t* out);
qb4_retcode qb4_l_play_frgmnt_get_sample_entry(const qb4_frgmnt_traf* traf, const qb4_frgmnt_trun* trun,
                                               uint32_t sample, qb4_frgmnt_sample_entry* out);

/* Moof slots. */
qb4_retcode qb4_l_play_frgmnt_reset_moof(qb4_play_t* play, qb4_frgmnt_moof_slot* slot);
/* Releases and empties the slot's traf records; its moof stays. */
qb4_retcode qb4_l_play_frgmnt_clear_trafs(qb4_play_t* play, qb4_frgmnt_moof_slot* slot);
qb4_retcode qb4_l_play_frgmnt_get_mediatime(qb4_frgmnt_cache* cache, uint32_t track, uint64_t* start, uint64_t* end,
                                            uint32_t* start_slot, uint32_t* end_slot);
qb4_retcode qb4_l_play_frgmnt_get_moof_index(const qb4_frgmnt_cache* cache, uint32_t* earlier, uint32_t* later);

/* Frees the six window buffers of a track's cache record; release 1 also frees the record. */
qb4_retcode qb4_l_play_cache_free_track(qb4_com_t* com, int release, qb4_track_cache* record);

/* DECE mode: the cache update, the auxiliary values of a located sample and the release of a traf's DECE
   tables (qb4_frag_dece.cpp). */
qb4_retcode qb4_l_play_frgmnt_update_cache_dece(qb4_play_t* play, uint32_t track, uint64_t time);
qb4_retcode qb4_l_play_frgmnt_get_sample_info_dece(qb4_play_t* play, qb4_frgmnt_track* state, uint32_t traf_sample,
                                                   int32_t run, qb4_frgmnt_aux_info* out);
qb4_retcode qb4_l_play_frgmnt_free_dece_traf(qb4_com_t* com, qb4_frgmnt_track* state, qb4_frgmnt_traf* traf);

/* Sample groups, sub-samples, the maker's MTSM sample descriptions and the DECE auxiliary tables. */
/* The sample-entry walk over a buffer: `selector` is a handler type or QB4_STSD_CODE_DERIVED (each entry's
   handler follows from its coding name). Entries are appended to the handle; locations get file_offset. */
#define QB4_STSD_CODE_DERIVED 0x100000000ull
qb4_retcode qb4_l_play_hndl_psr_stsd_top(qb4_com_t* com, const uint8_t* buffer, uint64_t start, uint64_t size,
                                         uint64_t selector, uint32_t count, qb4_stsd_hndl* handle,
                                         uint64_t file_offset);
/* An empty handle; track 0 marks one of the maker's MTSM box, whose queries check entry kinds only. */
qb4_retcode qb4_l_play_hndl_new_stsd(qb4_com_t* com, uint32_t track, qb4_stsd_hndl** out);
qb4_retcode qb4_l_play_free_stsd_hndl(qb4_com_t* com, qb4_stsd_hndl* stsd);
qb4_retcode qb4_l_play_hndl_get_stsd_entry_kind(qb4_stsd_hndl* stsd, uint32_t index, uint32_t* kind);

/* Sample-group readers over the records of a track's sample table or of a traf. */
qb4_retcode qb4_l_play_get_sbgp_info(qb4_com_t* com, qb4_sbgp* first, uint32_t index, qb4_play_sbgp_info* out);
qb4_retcode qb4_l_play_get_sgpd_info(qb4_com_t* com, qb4_sgpd* first, uint32_t index, qb4_play_sgpd_info* out);
qb4_retcode qb4_l_play_get_visual_sample_group_entry_info(qb4_com_t* com, qb4_sgpd* first, uint32_t sgpd,
                                                          uint32_t entry, qb4_play_sample_group_entry_info* out);
qb4_retcode qb4_l_play_get_audio_sample_group_entry_info(qb4_com_t* com, qb4_sgpd* first, uint32_t sgpd,
                                                         uint32_t entry, qb4_play_sample_group_entry_info* out);
qb4_retcode qb4_l_play_get_cff_subtitle_sample_group_entry_info(qb4_com_t* com, qb4_sgpd* first, uint32_t sgpd,
                                                                uint32_t entry, qb4_play_sample_group_entry_info* out);
qb4_retcode qb4_l_play_get_seig_info(qb4_com_t* com, const qb4_sgpd_entry* description, qb4_play_seig_info* out);
qb4_retcode qb4_l_play_get_tele_info(qb4_com_t* com, const qb4_sgpd_entry* description, qb4_play_tele_info* out);

/* DECE tables of a traf. Every per-sample table keeps two blocks of 50 entries, loaded forward. */
#define QB4_DECE_BLOCK 50u
enum {
    QB4_DECE_CHARGE_TRIK = 160, QB4_DECE_CHARGE_SAIO = 864, QB4_DECE_CHARGE_SAIZ = 176, QB4_DECE_CHARGE_SBGP = 1688,
    QB4_DECE_CHARGE_SUBS = 2112
};
/* Present bits of qb4_frgmnt_dece_aux.aux_flags. */
enum { QB4_AUX_TRIK = 1u, QB4_AUX_INFO = 2u, QB4_AUX_SENC = 4u };
typedef struct qb4_frgmnt_byte_block { uint32_t first, end; uint8_t value[QB4_DECE_BLOCK]; } qb4_frgmnt_byte_block;
typedef struct qb4_frgmnt_offset_block { uint32_t first, end; uint64_t value[QB4_DECE_BLOCK]; } qb4_frgmnt_offset_block;
typedef struct qb4_frgmnt_trik {
    uint64_t offset, end, entries;
    uint32_t count;
    qb4_frgmnt_byte_block block[2];
} qb4_frgmnt_trik;
typedef struct qb4_frgmnt_saio {
    uint64_t offset, end, entries;
    uint32_t version_flags, aux_info_type, aux_info_type_parameter, entry_count;
    qb4_frgmnt_offset_block block[2];
} qb4_frgmnt_saio;
typedef struct qb4_frgmnt_saiz {
    uint64_t offset, end, entries;
    uint32_t version_flags, aux_info_type, aux_info_type_parameter;
    uint8_t default_sample_info_size;
    uint32_t sample_count;
    qb4_frgmnt_byte_block block[2];
} qb4_frgmnt_saiz;
typedef struct qb4_frgmnt_sbgp_range { uint32_t first, end, sample_count, group_description_index; } qb4_frgmnt_sbgp_range;
typedef struct qb4_frgmnt_sbgp_block {
    uint32_t first_entry, end_entry, first_sample, end_sample; /* end_entry 0: empty */
    qb4_frgmnt_sbgp_range range[QB4_DECE_BLOCK];
} qb4_frgmnt_sbgp_block;
typedef struct qb4_frgmnt_sbgp {
    uint64_t offset, end, entries;
    uint32_t version_flags, grouping_type, grouping_type_parameter, entry_count;
    qb4_frgmnt_sbgp_block block[2];
    struct qb4_frgmnt_sbgp* next;
} qb4_frgmnt_sbgp;
/* Where the forward read of a subs box stands: the entry, its values, and its next sub-sample (1: the
   entry's header is still to be read). */
typedef struct qb4_frgmnt_subs_cursor {
    uint32_t entry, sample_delta;
    uint16_t subsample_count;
    uint32_t next_subsample;
} qb4_frgmnt_subs_cursor;
typedef struct qb4_frgmnt_subs_record {
    uint32_t entry, subsample; /* sub-sample 0: an entry without sub-samples */
    uint32_t sample_delta, subsample_size;
    uint8_t subsample_priority, discardable;
} qb4_frgmnt_subs_record;
typedef struct qb4_frgmnt_subs_block {
    qb4_frgmnt_subs_cursor start, end;
    uint32_t used; /* 0: empty */
    qb4_frgmnt_subs_record record[QB4_DECE_BLOCK];
} qb4_frgmnt_subs_block;
typedef struct qb4_frgmnt_subs {
    uint64_t offset, end, entries, read_position;
    uint32_t version_flags, entry_count;
    qb4_frgmnt_subs_cursor cursor;
    qb4_frgmnt_subs_block block[2];
} qb4_frgmnt_subs;

/* Table records from a box's payload location (box offset and size, payload offset and size). */
qb4_retcode qb4_l_play_frgmnt_init_trik(qb4_com_t* com, void* file, const qb4_box_com* box, qb4_frgmnt_trik* out);
qb4_retcode qb4_l_play_frgmnt_init_saio(qb4_com_t* com, void* file, const qb4_box_com* box, qb4_frgmnt_saio* out);
qb4_retcode qb4_l_play_frgmnt_init_saiz(qb4_com_t* com, void* file, const qb4_box_com* box, qb4_frgmnt_saiz* out);
qb4_retcode qb4_l_play_frgmnt_init_sbgp(qb4_com_t* com, void* file, const qb4_box_com* box, qb4_frgmnt_sbgp* out);
qb4_retcode qb4_l_play_frgmnt_init_subs(qb4_com_t* com, void* file, const qb4_box_com* box, qb4_frgmnt_subs* out);
/* One block from the 1-based index `first` (50 m + 1; 1 otherwise or above the count). */
qb4_retcode qb4_l_play_frgmnt_read_trik_block(qb4_com_t* com, void* file, const qb4_frgmnt_trik* trik, uint32_t first,
                                              qb4_frgmnt_byte_block* out);
qb4_retcode qb4_l_play_frgmnt_read_saio_block(qb4_com_t* com, void* file, const qb4_frgmnt_saio* saio, uint32_t first,
                                              qb4_frgmnt_offset_block* out);
qb4_retcode qb4_l_play_frgmnt_read_saiz_block(qb4_com_t* com, void* file, const qb4_frgmnt_saiz* saiz, uint32_t first,
                                              qb4_frgmnt_byte_block* out);
/* From entry `first` whose first sample is `first_sample`. */
qb4_retcode qb4_l_play_frgmnt_read_sbgp_block(qb4_com_t* com, void* file, const qb4_frgmnt_sbgp* sbgp, uint32_t first,
                                              uint32_t first_sample, qb4_frgmnt_sbgp_block* out);
/* Up to 50 records from the table's read cursor. */
qb4_retcode qb4_l_play_frgmnt_read_subs_block(qb4_com_t* com, void* file, qb4_frgmnt_subs* subs,
                                              qb4_frgmnt_subs_block* out);
/* Bring the block that holds an index into memory (and read the entry). */
qb4_retcode qb4_l_play_frgmnt_update_trik(qb4_com_t* com, void* file, qb4_frgmnt_trik* trik, uint32_t index);
qb4_retcode qb4_l_play_frgmnt_update_saio(qb4_com_t* com, void* file, qb4_frgmnt_saio* saio, uint32_t index);
qb4_retcode qb4_l_play_frgmnt_update_saiz(qb4_com_t* com, void* file, qb4_frgmnt_saiz* saiz, uint32_t index);
qb4_retcode qb4_l_play_frgmnt_get_trik_entry(qb4_com_t* com, void* file, qb4_frgmnt_trik* trik, uint32_t index,
                                             uint8_t* out);
qb4_retcode qb4_l_play_frgmnt_get_saio_entry(qb4_com_t* com, void* file, qb4_frgmnt_saio* saio, uint32_t index,
                                             uint64_t* out);
qb4_retcode qb4_l_play_frgmnt_get_saiz_entry(qb4_com_t* com, void* file, qb4_frgmnt_saiz* saiz, uint32_t index,
                                             uint8_t* out);
/* A block covering traf-level sample `sample`; 512 past the last entry's range. */
qb4_retcode qb4_l_play_frgmnt_update_sbgp(qb4_com_t* com, void* file, qb4_frgmnt_sbgp* sbgp, uint32_t sample);
/* A block holding entry `entry` (subsample 0) or the pair (entry, subsample); 512 past the entry count. */
qb4_retcode qb4_l_play_frgmnt_update_subs(qb4_com_t* com, void* file, qb4_frgmnt_subs* subs, uint32_t entry,
                                          uint32_t subsample);
qb4_retcode qb4_l_play_get_moof_sbgp_info(qb4_com_t* com, void* file, qb4_frgmnt_sbgp* first, uint32_t index,
                                          uint32_t sample, qb4_play_sbgp_info* out);
qb4_retcode qb4_l_play_get_subs_info(qb4_com_t* com, const qb4_frgmnt_subs* subs, int32_t* count);
qb4_retcode qb4_l_play_get_subs_entry_info(qb4_com_t* com, void* file, qb4_frgmnt_subs* subs, uint32_t entry,
                                           qb4_play_subs_entry_info* out);
qb4_retcode qb4_l_play_get_subs_subsample_info(qb4_com_t* com, void* file, qb4_frgmnt_subs* subs, uint32_t entry,
                                               uint32_t subsample, qb4_play_subs_subsample_info* out);

/* Auxiliary-information types of a used track, one a sample description (general pool; freed by the
   caller). An entry of 0 or above the count gives 4096. */
qb4_retcode qb4_l_play_frgmnt_make_aux_inf_typ_tbl(qb4_play_t* play, uint32_t track, uint32_t* count,
                                                   uint32_t** table);
qb4_retcode qb4_l_play_frgmnt_get_aux_inf_typ(uint32_t count, const uint32_t* table, uint32_t entry, uint32_t* out);
/* The type and parameter a saio or saiz describes: its own with flag 0x1, else the table's entry at the
   traf's sample description index with parameter 0. */
qb4_retcode qb4_l_play_frgmnt_get_aux_box_type(uint32_t version_flags, uint32_t type, uint32_t parameter,
                                               uint32_t count, const uint32_t* table, uint32_t description,
                                               uint32_t* out_type, uint32_t* out_parameter);
/* 1 when a saio and a saiz describe the same information. */
int qb4_l_play_frgmnt_match_aux_box(uint32_t saio_type, uint32_t saio_parameter, uint32_t saiz_type,
                                    uint32_t saiz_parameter);
/* Where the auxiliary information of traf-level sample n lies: with one saio entry after the sizes of
   samples 1 to n - 1; otherwise after the saio entry of the sample's trun and the sizes of that trun's
   earlier samples. With run_last, the sizes of n to run_last go to run_size. 513 past 64 bits. */
qb4_retcode qb4_l_play_frgmnt_calc_aux_offset(qb4_com_t* com, void* file, qb4_frgmnt_saio* saio,
                                              qb4_frgmnt_saiz* saiz, uint64_t base_data_offset, uint32_t trun_number,
                                              uint32_t trun_first_sample, uint32_t n, uint32_t run_last,
                                              uint64_t* offset, uint64_t* run_size);

/* The AVC configuration record of a traf's avcn box (parsed as an avcC payload). Lists: 0 sequence
   parameter sets, 1 picture parameter sets, 2 extensions (2 without the extension part). */
typedef struct qb4_frgmnt_avcn qb4_frgmnt_avcn;
/* The senc version-and-flags word of a traf. */
typedef struct qb4_frgmnt_senc { uint32_t version_flags; } qb4_frgmnt_senc;
qb4_retcode qb4_l_play_psr_avcn(qb4_com_t* com, const uint8_t* buffer, uint64_t size, qb4_frgmnt_avcn** out);
qb4_retcode qb4_l_play_free_avcn(qb4_com_t* com, qb4_frgmnt_avcn* avcn);
qb4_retcode qb4_l_play_get_avcn_info(const qb4_frgmnt_avcn* avcn, qb4_play_avcc_info* out);
qb4_retcode qb4_l_play_get_avcn_set(const qb4_frgmnt_avcn* avcn, uint32_t list, uint32_t index, uint32_t* size,
                                    const uint8_t** data);

/* What the moof queries read of a used track's current traf: its DECE tables and the traf-level number
   of the last located sample (0: none since the last cache update). 2 when the track has no fragment
   state, no moof in its slot or no current traf. */
typedef struct qb4_frgmnt_dece_view {
    qb4_frgmnt_trik* trik;
    qb4_frgmnt_avcn* avcn;
    qb4_frgmnt_saio* saio;
    qb4_frgmnt_saiz* saiz;
    qb4_frgmnt_sbgp* sbgp_first;
    qb4_sgpd* sgpd_first;
    qb4_frgmnt_subs* subs;
    uint32_t sample;
} qb4_frgmnt_dece_view;
qb4_retcode qb4_l_play_frgmnt_get_dece_view(qb4_play_t* play, uint32_t track, qb4_frgmnt_dece_view* out);
/* Reads the DECE child boxes of the requested track's traf (its tfdt first), each table charged to the
   track's fragment budget; the traf's parse position is left for its truns. */
qb4_retcode qb4_l_play_frgmnt_get_dece_traf_info(qb4_play_t* play, struct qb4_frgmnt_track* state,
                                                 struct qb4_frgmnt_traf* traf);

#ifdef __cplusplus
}
#endif
