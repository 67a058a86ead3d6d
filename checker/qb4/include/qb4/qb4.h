/* The ISO media (MP4/MOV) reader: a read-only box reader with a flat C interface over caller callbacks. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result of every function. Nothing else is reported: no logging, no global error state. */
typedef uint32_t qb4_retcode;
#ifdef __cplusplus
/* Gives C++ callers constants of type qb4_retcode. Internal linkage lets many source files include
   the header, and the macro brings its own semicolon, so the uses below have none. */
#define QB4_RETCODE(name, value) static constexpr qb4_retcode name = value;
#else
/* C has no such typed constants, so each code becomes an enumerator. The values must fit an int,
   which the largest, 0x10000000, does. */
#define QB4_RETCODE(name, value) enum { name = value };
#endif
/* Codes are compared as numbers. The fuzz harness treats a value above QB4_ERR_INTERNAL as a
   failure, so that one has to stay the largest. */
QB4_RETCODE(QB4_OK, 0x0u)                   /* success */
QB4_RETCODE(QB4_ERR_ARG, 0x1u)              /* null pointer, index 0, value out of range, buffer too small */
QB4_RETCODE(QB4_ERR_KIND, 0x2u)             /* the item is of another kind (track not in use, wrong handler) */
QB4_RETCODE(QB4_ERR_NOMEM, 0x100u)          /* malloc callback failed or the memory budget refused */
QB4_RETCODE(QB4_ERR_IO, 0x101u)             /* a file callback failed or fewer bytes arrived than needed */
QB4_RETCODE(QB4_ERR_ABSENT, 0x200u)         /* box, entry or item not in the file; index past the end */
QB4_RETCODE(QB4_ERR_OVERFLOW, 0x201u)       /* a result does not fit its type */
QB4_RETCODE(QB4_ERR_MALFORMED, 0x1000u)     /* a box or field shorter than its fixed part, inconsistent sizes */
QB4_RETCODE(QB4_ERR_INTERNAL, 0x10000000u)  /* an inconsistency that valid use cannot produce */
#undef QB4_RETCODE

/* Callback table. File callbacks get the caller's file handle first, memory and string callbacks the
   user data. 0 is success. The reader calls read, seek (origin 0), size, malloc, free, memcmp, memcpy,
   memmove and memset; write, tell, strncmp and strncpy may be null. */
typedef struct qb4_init {
    /* Handed back as the first argument of the memory and string callbacks. The file callbacks get
       the file pointer given to qb4_play_init instead. */
    void* user_data;
    /* got receives the number of bytes delivered. Returning 0 with fewer bytes than needed still
       ends in QB4_ERR_IO. */
    int (*read)(void* file, void* buffer, uint64_t count, uint64_t* got);
    int (*write)(void* file, const void* buffer, uint64_t count, uint64_t* put);
    int (*seek)(void* file, uint64_t offset, int origin);
    int (*tell)(void* file, uint64_t* position);
    int (*size)(void* file, uint64_t* size);
    /* Returns a block, so the rule that 0 is success does not apply here; a failed allocation
       surfaces as QB4_ERR_NOMEM. */
    void* (*malloc)(void* user_data, uint64_t count);
    /* The size is not passed, so an allocator that needs it has to remember it per block. */
    void (*free)(void* user_data, void* block);
    int (*strncmp)(void* user_data, const char* first, const char* second, uint64_t count);
    char* (*strncpy)(void* user_data, char* dst, uint64_t capacity, const char* src, uint64_t count);
    /* Returns an ordering as the C function does: 0 means equal, not success. */
    int (*memcmp)(void* user_data, const void* first, const void* second, uint64_t count);
    /* capacity is the room at dst and count the number of bytes to copy, so an implementation can
       refuse a copy that does not fit. */
    void* (*memcpy)(void* user_data, void* dst, uint64_t capacity, const void* src, uint64_t count);
    void* (*memmove)(void* user_data, void* dst, uint64_t capacity, const void* src, uint64_t count);
    void* (*memset)(void* user_data, void* dst, int value, uint64_t count);
} qb4_init;

/* A byte range of the file. Test offset before using size, because offset 0 marks a range that was
   not recorded. */
typedef struct qb4_box_loc {
    uint64_t offset; /* 0: not recorded */
    uint64_t size;
} qb4_box_loc;

/* Separate accounts for general allocations and for the sample-table caches, whose share is set by
   cache_percent. */
typedef struct qb4_memory_manager_info {
    uint64_t general_limit, general_used, general_free;
    uint64_t cache_limit, cache_used, cache_free;
} qb4_memory_manager_info;

/* The year has 16 bits while the seconds it is converted from have 64, so large times have no
   representable date. */
typedef struct qb4_date {
    uint16_t year, month, day, hour, minute, second;
} qb4_date;

typedef struct qb4_play_init_opt {
    uint64_t memory_budget;   /* 0: no budget */
    /* With a budget of 1000 bytes, a value of 30 sets 300 of them aside for the caches. */
    uint32_t cache_percent;   /* share of the budget for the sample-table caches, 0..100 */
    /* With 0, boxes behind the first moof, such as an mfra at the end of the file, are not met by
       this walk. */
    uint32_t full_walk;       /* 0: the top-level walk stops after the first moof */
    /* Needed for the sample group, sub-sample and fragment parameter set queries, which answer
       QB4_ERR_KIND without it, and for the auxiliary values of fragment samples. */
    uint32_t dece_option;
} qb4_play_init_opt;

/* Status bits of qb4_play_init. */
enum {
    /* Each value is one bit, to be tested with &. A status of 0x54 is 0x40 + 0x10 + 0x4: moov,
       ftyp and moof are present. */
    QB4_STATUS_MEHD = 0x1u, QB4_STATUS_TREX = 0x2u, QB4_STATUS_MOOF = 0x4u, QB4_STATUS_MFRA = 0x8u,
    QB4_STATUS_FTYP = 0x10u, QB4_STATUS_PROF = 0x20u, QB4_STATUS_MOOV = 0x40u, QB4_STATUS_IODS = 0x80u,
    QB4_STATUS_LICI = 0x100u, QB4_STATUS_MTSD = 0x200u, QB4_STATUS_BOOK = 0x400u, QB4_STATUS_MDRI = 0x800u,
    QB4_STATUS_PSSH = 0x1000u, QB4_STATUS_DRM_FREE = 0x2000u, QB4_STATUS_PDIN = 0x4000u,
    /* The two META bits correspond to the container types of qb4_play_init_meta, movie here and
       file in the next line. */
    QB4_STATUS_BLOC = 0x8000u, QB4_STATUS_AINF = 0x10000u, QB4_STATUS_MOOV_META = 0x20000u,
    QB4_STATUS_FILE_META = 0x40000u
};

/* Header query records. Fixed-point values are split into integer and fraction halves. */
typedef struct qb4_play_ftyp_info { uint32_t major_brand; uint32_t minor_version; } qb4_play_ftyp_info;
/* One pair of the progressive download box: at this download rate in bytes per second, playback
   should wait this many milliseconds. */
typedef struct qb4_play_pdin_entry_info { uint32_t rate; uint32_t initial_delay; } qb4_play_pdin_entry_info;
/* Raw byte arrays, not declared as C strings, so bound any text taken from them by 256. */
typedef struct qb4_play_bloc_info { uint8_t base_location[256]; uint8_t purchase_location[256]; } qb4_play_bloc_info;
/* Times are seconds since 1904 and fit qb4_com_convert_time_to_date. The duration counts timescale
   units: 5400 at a timescale of 600 is 9 seconds. */
typedef struct qb4_play_mvhd_info {
    uint64_t creation_time, modification_time;
    uint32_t timescale;
    uint64_t duration;
    /* A 16.16 value in two halves: 1 and 0 is normal speed, 0 and 0x8000 half speed. */
    uint16_t rate_integer, rate_fraction;
    /* An 8.8 value in two halves: 1 and 0 is full volume. */
    uint8_t volume_integer, volume_fraction;
    /* Raw words of the transformation matrix. In the file format they are signed 16.16 numbers
       except the third of each row, which is 2.30, so 1.0 is 0x10000 in the first two columns and
       0x40000000 in the last. */
    uint32_t matrix[9];
    uint32_t next_track_ID;
} qb4_play_mvhd_info;
/* APID is given as a place in the file, not as text; the caller reads the bytes there. */
typedef struct qb4_play_ainf_info { uint32_t profile_version; qb4_box_loc APID; } qb4_play_ainf_info;
/* These defaults apply to a fragment's samples where the fragment itself states no value. */
typedef struct qb4_play_trex_info {
    uint32_t track_ID, default_sample_description_index, default_sample_duration, default_sample_size,
        default_sample_flags;
} qb4_play_trex_info;
typedef struct qb4_play_iods_info {
    uint16_t ObjectDescriptorID;
    uint8_t includeInlineProfileLevelFlag;
    uint8_t ODProfileLevelIndication, sceneProfileLevelIndication, audioProfileLevelIndication,
        visualProfileLevelIndication, graphicsProfileLevelIndication;
    uint32_t track_ID;
} qb4_play_iods_info;
/* SystemID names the protection system. Its data is not copied, only located; box covers the whole
   pssh box including its header. */
typedef struct qb4_play_pssh_info { uint8_t SystemID[16]; qb4_box_loc data; qb4_box_loc box; } qb4_play_pssh_info;
typedef struct qb4_play_tkhd_info {
    /* Bit 1 marks the track as enabled, bit 2 as used in the movie and bit 4 as used in the
       preview. */
    uint32_t flags;
    uint64_t creation_time, modification_time;
    uint32_t track_ID;
    /* In the movie time scale of mvhd, unlike the duration in qb4_play_mdhd_info. */
    uint64_t duration;
    /* The file format stores layer as a signed number with lower values nearer the viewer, so -1
       appears here as 65535. */
    uint16_t layer, alternate_group;
    uint8_t volume_integer, volume_fraction;
    uint32_t matrix[9];
    /* 16.16 display sizes in halves: a width of 1920 is 1920 and 0. They may differ from the coded
       size in the visual sample entry. */
    uint16_t width_integer, width_fraction, height_integer, height_fraction;
} qb4_play_tkhd_info;
/* Each track has its own time scale. To compare tracks, convert first: 96000 at 48000 becomes 1200
   at 600 with qb4_com_convert_timescale. */
typedef struct qb4_play_mdhd_info {
    uint64_t creation_time, modification_time;
    uint32_t timescale;
    uint64_t duration;
    /* Three letters packed in five bits each, every letter less 0x60: "und" is 21, 14, 4 and gives
       0x55C4. */
    uint16_t language;
} qb4_play_mdhd_info;
/* Four-character codes are held as one number, first letter highest: "vide" is 0x76696465. */
typedef struct qb4_play_hdlr_info { uint32_t handler_type; qb4_box_loc name; } qb4_play_hdlr_info;
typedef struct qb4_play_vmhd_info { uint16_t graphicsmode; uint16_t opcolor[3]; } qb4_play_vmhd_info;
/* The integer half is signed and the fraction adds to it: -0.5 is stored as 0xFF80 and comes out
   as -1 and 0x80, that is -1 + 0.5. */
typedef struct qb4_play_smhd_info { int8_t balance_integer; uint8_t balance_fraction; } qb4_play_smhd_info;

/* Meta box and box search. */
typedef enum qb4_com_container_type { QB4_CONTAINER_FILE = 1, QB4_CONTAINER_MOVIE = 2 } qb4_com_container_type;
typedef struct qb4_play_iloc_info {
    /* The four sizes are byte widths of fields in the iloc box; a width of 0 means that the field
       is not stored. */
    uint8_t version, offset_size, length_size, base_offset_size, index_size;
    uint32_t item_count;
} qb4_play_iloc_info;
/* construction_method decides what the offsets count from: 0 is the file, 1 the idat payload and 2
   another item. */
typedef struct qb4_play_iloc_item_info {
    uint16_t item_ID;
    uint8_t construction_method;
    uint32_t data_reference_index;
    uint64_t base_offset;
    uint32_t extent_count;
} qb4_play_iloc_item_info;
/* The start of an extent is the item's base_offset plus extent_offset: 1000 and 24 give 1024,
   counted from the origin that construction_method selects. */
typedef struct qb4_play_iloc_extent_info { uint64_t extent_index, extent_offset, extent_length; } qb4_play_iloc_extent_info;
/* payload is the origin for items with construction_method 1. */
typedef struct qb4_play_idat_info { qb4_box_loc box; qb4_box_loc payload; } qb4_play_idat_info;
/* content is the part of the box behind its header; handing it to a new search lists the boxes one
   level down. */
typedef struct qb4_play_box_search_info { uint32_t type; qb4_box_loc box; qb4_box_loc content; } qb4_play_box_search_info;

/* Maker profile and user metadata. */
typedef struct qb4_play_prof_entry_num_info { uint32_t fprf, vprf, aprf, bprf, pprf; } qb4_play_prof_entry_num_info;
typedef struct qb4_play_vprf_info {
    uint32_t value1, value2, value3, value4, value5, value6;
    uint16_t value7_high, value7_low, value8_high, value8_low, value9_high, value9_low, value10_high, value10_low;
} qb4_play_vprf_info;
typedef struct qb4_play_aprf_info { uint32_t value[8]; } qb4_play_aprf_info;
/* Shared by two queries: the bprf and the pprf entries are both returned in this record. */
typedef struct qb4_play_bprf_info { uint32_t value[3]; } qb4_play_bprf_info;
/* data_size is the buffer size to provide for qb4_play_get_mtdt_unit_body. */
typedef struct qb4_play_mtdt_unit_info {
    uint32_t type;
    uint8_t flag;
    uint16_t language;
    uint16_t format;
    uint32_t data_size;
} qb4_play_mtdt_unit_info;
typedef struct qb4_play_mtdt_track_property_info { uint32_t value32; uint16_t value8; uint16_t value16; } qb4_play_mtdt_track_property_info;
/* The two lengths are the buffer sizes for the name and location queries, for example 5 for a text
   of four characters. */
typedef struct qb4_play_dref_entry_info { uint32_t type; uint32_t name_length; uint32_t location_length; } qb4_play_dref_entry_info;

/* Sample descriptions. */
typedef enum qb4_stsd_entry_type {
    /* Tells which sample entry query suits an entry. The values are consecutive numbers, not bits
       to be combined. */
    QB4_STSD_OTHER = 0, QB4_STSD_VISUAL = 1, QB4_STSD_AUDIO = 2, QB4_STSD_MPEG4_SYSTEMS = 3, QB4_STSD_BOOK = 4,
    QB4_STSD_METADATA = 5, QB4_STSD_PACKED = 6, QB4_STSD_GRAPHICS = 7, QB4_STSD_DTS = 8, QB4_STSD_AC3 = 9,
    QB4_STSD_EC3 = 10, QB4_STSD_SUBTITLE = 11
} qb4_stsd_entry_type;
typedef struct qb4_play_visual_sample_entry_info {
    /* The sample entry records all begin with these three fields, in this order. */
    uint32_t entry_kind, codingname, data_reference_index;
    uint16_t width, height;
    /* Pixels per inch as 16.16 halves: the usual 72 dpi is 72 and 0. */
    uint16_t horizresolution_integer, horizresolution_fraction, vertresolution_integer, vertresolution_fraction;
    uint16_t frame_count;
    /* The file format stores a length byte first and then up to 31 characters, so this field is
       not a plain C string. */
    uint8_t compressorname[32];
    uint16_t depth;
} qb4_play_visual_sample_entry_info;
typedef struct qb4_play_audio_sample_entry_info {
    uint32_t entry_kind, codingname, data_reference_index;
    /* The rate is a 16.16 value, so its integer half reaches 65535; 48000 fits, while 96000 cannot
       be expressed here. */
    uint16_t channelcount, samplesize, samplerate_integer, samplerate_fraction;
} qb4_play_audio_sample_entry_info;
/* Serves both AC-3 and E-AC-3 entries; unlike the plain audio record it has no fraction of the
   sample rate. */
typedef struct qb4_play_ac3_sample_entry_info {
    uint32_t entry_kind, codingname, data_reference_index;
    uint16_t channelcount, samplesize, samplerate_integer;
} qb4_play_ac3_sample_entry_info;
typedef struct qb4_play_basic_sample_entry_info { uint32_t entry_kind, codingname, data_reference_index; } qb4_play_basic_sample_entry_info;
/* The maker's graphics entry: its fixed fields by payload offset, 32-bit ones split into halves. */
typedef struct qb4_play_graphics_sample_entry_info {
    uint32_t entry_kind, codingname, data_reference_index;
    /* The number in a name is the payload offset. A split field is joined again as high * 65536 +
       low, so param_16_high and param_16_low form the 32-bit value at offset 16. */
    uint16_t param_8, param_12, param_14;
    uint16_t param_16_high, param_16_low, param_20_high, param_20_low;
    uint16_t param_24, param_26;
    uint8_t param_28;
} qb4_play_graphics_sample_entry_info;
/* Sizes count the terminating zero. */
typedef struct qb4_play_cff_subtitle_sample_entry_info {
    uint32_t entry_kind, codingname, data_reference_index;
    /* Allocate buffers of these sizes, then pass them as capacities in
       qb4_play_cff_subtitle_sample_entry_body_info. */
    uint32_t namespace_size, schema_location_size, auxiliary_mime_types_size;
    /* When set, qb4_play_get_stsd_entry_btrt_info can supply the bit rates of the entry. */
    uint32_t has_btrt;
} qb4_play_cff_subtitle_sample_entry_info;
/* Filled by the caller: a capacity of 0 skips that text. */
typedef struct qb4_play_cff_subtitle_sample_entry_body_info {
    /* The buffers belong to the caller. Set all three capacities before the call, since a leftover
       non-zero value would make the reader use its buffer pointer. */
    uint32_t namespace_capacity;
    char* namespace_buffer;
    uint32_t schema_location_capacity;
    char* schema_location_buffer;
    uint32_t auxiliary_mime_types_capacity;
    char* auxiliary_mime_types_buffer;
} qb4_play_cff_subtitle_sample_entry_body_info;
typedef struct qb4_play_esds_info {
    uint8_t objectTypeIndication, streamType, upStream;
    /* dsi_size is the capacity needed for the decoder specific info query. The two bit rates are
       in bits per second. */
    uint32_t bufferSizeDB, maxBitrate, avgBitrate, dsi_size;
} qb4_play_esds_info;
typedef struct qb4_play_avcc_info {
    /* lengthSizeMinusOne gives the width of the length in front of each NAL unit: 3 means four
       bytes. */
    uint8_t configurationVersion, AVCProfileIndication, profile_compatibility, AVCLevelIndication, lengthSizeMinusOne;
    /* The counts bound the 1-based set argument of the parameter set queries. Look at has_ext
       before using the fields after it. */
    uint32_t sps_count, pps_count, has_ext;
    /* Bit depths are stored less 8, so a value of 2 means 10-bit samples. */
    uint8_t chroma_format, bit_depth_luma_minus8, bit_depth_chroma_minus8;
    uint32_t sps_ext_count;
} qb4_play_avcc_info;
typedef struct qb4_play_btrt_info { uint32_t bufferSizeDB, maxBitrate, avgBitrate; } qb4_play_btrt_info;
typedef struct qb4_play_stsd_entry_extend_info { uint64_t offset, size; } qb4_play_stsd_entry_extend_info;
typedef struct qb4_play_ddts_info {
    uint32_t DTSSamplingFrequency, maxBitrate, avgBitrate;
    uint8_t pcmSampleDepth, FrameDuration, StreamConstruction, CoreLFEPresent, CoreLayout;
    uint16_t CoreSize;
    uint8_t StereoDownmix, RepresentationType;
    uint16_t ChannelLayout;
} qb4_play_ddts_info;
/* The fields are the codes of the AC-3 stream, not decoded values: fscod 0 means 48 kHz and acmod
   2 means two front channels. */
typedef struct qb4_play_dac3_info { uint8_t fscod, bsid, bsmod, acmod, lfeon, bit_rate_code; } qb4_play_dac3_info;
typedef struct qb4_play_dec3_info {
    uint16_t data_rate;
    uint8_t num_ind_sub, fscod, bsid, bsmod, acmod, lfeon, num_dep_sub;
    /* Locates the channels of dependent substreams, so it matters when num_dep_sub is not 0. */
    uint16_t chan_loc;
} qb4_play_dec3_info;
/* The maker's graphics box: the top 3 and low 5 bits of its first byte; the values only for top 1 or 2. */
typedef struct qb4_play_3stp_info { uint8_t high3, low5; uint16_t value1, value2, value3; } qb4_play_3stp_info;
/* Track-wide encryption defaults. A seig sample group entry replaces them for the samples assigned
   to it. */
typedef struct qb4_play_tenc_info {
    uint32_t default_IsEncrypted;
    uint8_t default_IV_size;
    uint8_t default_KID[16];
} qb4_play_tenc_info;
typedef struct qb4_play_sinf_location { qb4_box_loc box; qb4_box_loc payload; } qb4_play_sinf_location;

/* Samples and times. The fragment extension is zero for samples of the movie box. */
/* Auxiliary values of a fragment sample read in DECE mode; aux_flags: 1 trik, 2 saio and saiz, 4 senc. */
typedef struct qb4_frgmnt_aux_info {
    /* Position of the content of the moof box that the sample was found in. */
    uint64_t moof_payload_offset;
    /* Says which of the values below count. The bits add up: 6 means saio and saiz as well as
       senc, but no trik. */
    uint32_t aux_flags;
    uint8_t pic_type, dependency_level;
    uint32_t senc_flags, saiz_flags, aux_info_type, aux_info_type_parameter;
    uint64_t aux_info_size;
    uint64_t aux_info_offset;
    uint64_t run_aux_info_size;
} qb4_frgmnt_aux_info;
typedef struct qb4_play_sample_info {
    uint32_t sample_size;
    uint64_t offset;
    uint32_t duration;
    uint32_t is_sync;
    /* Added to the decode time to get the composition time, so samples may be shown in another
       order than they are decoded. */
    uint32_t composition_offset;
    /* When set, read composition_offset as a signed 32-bit number: 0xFFFFFC18 is then -1000. */
    uint32_t is_signed_composition_offset;
    /* A 1-based position in the track's sample descriptions; it can change between samples, so
       look at it before reusing a decoder setup. */
    uint32_t sample_description_index;
    /* The run values describe a group of samples, as requested by the run argument of the sample
       queries, while the fields above describe one sample. */
    uint64_t run_size;
    uint64_t run_duration;
    uint32_t run_sample_count;
    qb4_frgmnt_aux_info fragment;
} qb4_play_sample_info;
typedef struct qb4_play_cache_ctrl_info { uint32_t value; uint64_t value64; } qb4_play_cache_ctrl_info;
typedef struct qb4_play_elst_entry_info {
    /* In the movie time scale, whereas media_time below is in the media time scale of the track.
       The two cannot be added without conversion. */
    uint64_t segment_duration;
    int64_t media_time; /* -1: an empty edit */
    /* A rate of 1 and 0 plays normally; a rate of 0 holds the media at media_time for the length
       of the segment. */
    uint16_t media_rate_integer, media_rate_fraction;
} qb4_play_elst_entry_info;

/* Opaque handles. */
typedef struct qb4_com_t qb4_com_t;
/* Declared without a body, so callers can hold pointers but neither create nor inspect such
   objects. Each comes from an init function and goes back to the matching fin function. */
typedef struct qb4_play_t qb4_play_t;
typedef struct qb4_meta_hndl qb4_meta_hndl;
typedef struct qb4_box_search_hndl qb4_box_search_hndl;
typedef struct qb4_stsd_hndl qb4_stsd_hndl;
typedef struct qb4_mtdt_hndl qb4_mtdt_hndl;
typedef struct qb4_elst_hndl qb4_elst_hndl;

/* Common context: one per file and reader; released after its readers. */
qb4_retcode qb4_com_init(qb4_init* init, void** com);
/* Last step of the sequence: context, reader, handles, then the handles, the reader and the
   context released in the opposite order. */
qb4_retcode qb4_com_fin(void* com);
/* Can be called between other queries to watch how close the reader is to its budget. */
qb4_retcode qb4_com_get_memory_manager_info(void* com, qb4_memory_manager_info* out);
/* floor(time * to / from) in 128 bits; 1 for from 0, 513 when the quotient exceeds 64 bits. */
qb4_retcode qb4_com_convert_timescale(uint64_t time, uint32_t from_scale, uint32_t to_scale, uint64_t* out);
/* Seconds since 1904-01-01 00:00:00. */
qb4_retcode qb4_com_convert_time_to_date(void* com, uint64_t seconds, qb4_date* out);
/* The reverse of the conversion above. In this count the Unix epoch, 1970-01-01, is 2082844800. */
qb4_retcode qb4_com_convert_date_to_time(void* com, const qb4_date* date, uint64_t* seconds);

/* Reader: walks the file's boxes once; status gets the QB4_STATUS_* bits of what the file has. */
qb4_retcode qb4_play_init(void* com, void* file, qb4_play_init_opt* options, void** play, uint32_t* status);
/* Meta, search and other handles taken from this reader have to be released before this call. */
qb4_retcode qb4_play_fin(void* play);

/* Header queries. Tracks are 1-based in trak order. */
qb4_retcode qb4_play_get_ftyp_info(void* play, qb4_play_ftyp_info* out);
/* The answer is in flag; the return code reports on the call itself. */
qb4_retcode qb4_play_is_compatible_brand(void* play, uint32_t brand, int32_t* flag);
qb4_retcode qb4_play_get_compatible_brand_num(void* play, uint32_t* count);
/* Indexes run from 1 to the count of the previous query. 0 gives QB4_ERR_ARG and a value past the
   end QB4_ERR_ABSENT, as in the other indexed queries. */
qb4_retcode qb4_play_get_compatible_brand(void* play, uint32_t index, uint32_t* brand);
qb4_retcode qb4_play_get_pdin_entry_num(void* play, uint32_t* count);
qb4_retcode qb4_play_get_pdin_entry_info(void* play, uint32_t index, qb4_play_pdin_entry_info* out);
qb4_retcode qb4_play_get_bloc_info(void* play, qb4_play_bloc_info* out);
qb4_retcode qb4_play_get_mvhd_info(void* play, qb4_play_mvhd_info* out);
qb4_retcode qb4_play_get_ainf_info(void* play, qb4_play_ainf_info* out);
/* Length of the whole movie including its fragments, in the mvhd time scale. */
qb4_retcode qb4_play_get_mehd_info(void* play, uint64_t* fragment_duration);
/* track is the position in trak order although the trex box names its track by ID; the record's
   track_ID shows which one was meant. */
qb4_retcode qb4_play_get_trex_info(void* play, uint32_t track, qb4_play_trex_info* out);
qb4_retcode qb4_play_get_iods_info(void* play, qb4_play_iods_info* out);
qb4_retcode qb4_play_get_pssh_num(void* play, int32_t* count);
qb4_retcode qb4_play_get_pssh_info(void* play, uint32_t index, qb4_play_pssh_info* out);
qb4_retcode qb4_play_get_track_num(void* play, uint32_t* count);
/* Turns a track_ID stored in the file into the index the other queries take. With IDs 7 and 3 in
   trak order, ID 3 gives index 2. */
qb4_retcode qb4_play_get_track_index_by_track_id(void* play, uint32_t track_ID, int32_t* index);
qb4_retcode qb4_play_get_tkhd_info(void* play, uint32_t track, qb4_play_tkhd_info* out);
qb4_retcode qb4_play_get_mdhd_info(void* play, uint32_t track, qb4_play_mdhd_info* out);
qb4_retcode qb4_play_get_hdlr_info(void* play, uint32_t track, qb4_play_hdlr_info* out);
/* The next three need a used track (qb4_play_use_track); 2 otherwise. */
qb4_retcode qb4_play_get_media_header_type(void* play, uint32_t track, uint32_t* type);
/* Suits tracks whose media header is a vmhd. Ask for the media header type first, since sound
   tracks carry an smhd instead. */
qb4_retcode qb4_play_get_vmhd_info(void* play, uint32_t track, qb4_play_vmhd_info* out);
qb4_retcode qb4_play_get_smhd_info(void* play, uint32_t track, qb4_play_smhd_info* out);

/* Meta box (file level 1, movie level 2) and box search. Handles are released before the reader. */
qb4_retcode qb4_play_init_meta(void* play, qb4_com_container_type type, qb4_meta_hndl** out);
qb4_retcode qb4_play_fin_meta(void* play, qb4_meta_hndl* meta);
qb4_retcode qb4_play_get_meta_hdlr_info(void* play, qb4_meta_hndl* meta, qb4_play_hdlr_info* out);
/* Returns where the XML is stored; the caller reads the text from the file. */
qb4_retcode qb4_play_get_meta_xml_info(void* play, qb4_meta_hndl* meta, qb4_box_loc* out);
qb4_retcode qb4_play_get_meta_iloc_info(void* play, qb4_meta_hndl* meta, qb4_play_iloc_info* out);
/* item is a position from 1 to item_count, not the item_ID, which comes back in the record. */
qb4_retcode qb4_play_get_meta_iloc_item_info(void* play, qb4_meta_hndl* meta, uint32_t item, qb4_play_iloc_item_info* out);
/* extent runs from 1 to the extent_count of the item. */
qb4_retcode qb4_play_get_meta_iloc_extent_info(void* play, qb4_meta_hndl* meta, uint32_t item, uint32_t extent,
                                               qb4_play_iloc_extent_info* out);
qb4_retcode qb4_play_get_meta_idat_info(void* play, qb4_meta_hndl* meta, qb4_play_idat_info* out);
/* Takes any byte range, for instance a content range from an earlier search or the payload of a
   located box, so nested boxes can be explored step by step. */
qb4_retcode qb4_play_init_box_search(void* play, uint64_t offset, uint64_t size, qb4_box_search_hndl** out);
qb4_retcode qb4_play_get_box_search_num(void* play, qb4_box_search_hndl* search, int32_t* count);
qb4_retcode qb4_play_get_box_search_info(void* play, qb4_box_search_hndl* search, uint32_t index,
                                         qb4_play_box_search_info* out);
qb4_retcode qb4_play_fin_box_search(void* play, qb4_box_search_hndl* search);

/* Maker profile box and user-metadata units. Owner 0 is the movie-level box, else a track index. */
qb4_retcode qb4_play_get_uuid_prof_entry_num(void* play, qb4_play_prof_entry_num_info* out);
/* index runs from 1 to the fprf count; the queries that follow have their own counts in the same
   record. */
qb4_retcode qb4_play_get_uuid_prof_fprf_info(void* play, uint32_t index, uint32_t* out);
qb4_retcode qb4_play_get_uuid_prof_vprf_info(void* play, uint32_t index, qb4_play_vprf_info* out);
qb4_retcode qb4_play_get_uuid_prof_aprf_info(void* play, uint32_t index, qb4_play_aprf_info* out);
qb4_retcode qb4_play_get_uuid_prof_bprf_info(void* play, uint32_t index, qb4_play_bprf_info* out);
qb4_retcode qb4_play_get_uuid_prof_pprf_info(void* play, uint32_t index, qb4_play_bprf_info* out);
qb4_retcode qb4_play_init_mtdt(void* play, uint32_t owner, uint32_t preload_limit, qb4_mtdt_hndl** out);
qb4_retcode qb4_play_fin_mtdt(void* play, qb4_mtdt_hndl* mtdt);
qb4_retcode qb4_play_get_mtdt_unit_num(void* play, qb4_mtdt_hndl* mtdt, int32_t* count);
/* Gives the data_size needed before the body is fetched. */
qb4_retcode qb4_play_get_mtdt_unit_info(void* play, qb4_mtdt_hndl* mtdt, uint32_t unit, qb4_play_mtdt_unit_info* out);
/* size is the room in buffer; one too small for the unit is refused with QB4_ERR_ARG. */
qb4_retcode qb4_play_get_mtdt_unit_body(void* play, qb4_mtdt_hndl* mtdt, uint32_t unit, uint32_t size, void* buffer);
/* start sets where the search begins, so several matching units can be visited by calling again
   with a later start. */
qb4_retcode qb4_play_search_mtdt_unit_info(void* play, qb4_mtdt_hndl* mtdt, uint32_t start, uint32_t type,
                                           int32_t language, int32_t format, int32_t* found,
                                           qb4_play_mtdt_unit_info* out);
qb4_retcode qb4_play_get_mtdt_track_property_info(void* play, qb4_mtdt_hndl* mtdt, int32_t* found,
                                                  qb4_play_mtdt_unit_info* unit,
                                                  qb4_play_mtdt_track_property_info* out);

/* Sample descriptions of a used track. */
qb4_retcode qb4_play_init_stsd(void* play, uint32_t track, qb4_stsd_hndl** out);
/* Release the handle with the reader it came from and before that reader is closed. */
qb4_retcode qb4_play_fin_stsd(void* play, qb4_stsd_hndl* stsd);
qb4_retcode qb4_play_get_stsd_entry_num(void* play, qb4_stsd_hndl* stsd, uint32_t* count);
/* Call this before a sample entry query: asking for the wrong kind of entry is answered with
   QB4_ERR_KIND. */
qb4_retcode qb4_play_get_stsd_entry_type(void* play, qb4_stsd_hndl* stsd, uint32_t entry, qb4_stsd_entry_type* type);
qb4_retcode qb4_play_get_stsd_visual_sample_entry_info(void* play, qb4_stsd_hndl* stsd, uint32_t entry,
                                                       qb4_play_visual_sample_entry_info* out);
qb4_retcode qb4_play_get_stsd_audio_sample_entry_info(void* play, qb4_stsd_hndl* stsd, uint32_t entry,
                                                      qb4_play_audio_sample_entry_info* out);
/* DTS entries share the record of plain audio entries; their codec details come from the ddts
   query. */
qb4_retcode qb4_play_get_stsd_dts_sample_entry_info(void* play, qb4_stsd_hndl* stsd, uint32_t entry,
                                                    qb4_play_audio_sample_entry_info* out);
qb4_retcode qb4_play_get_stsd_ac3_sample_entry_info(void* play, qb4_stsd_hndl* stsd, uint32_t entry,
                                                    qb4_play_ac3_sample_entry_info* out);
qb4_retcode qb4_play_get_stsd_ec3_sample_entry_info(void* play, qb4_stsd_hndl* stsd, uint32_t entry,
                                                    qb4_play_ac3_sample_entry_info* out);
/* The next four queries return just the common fields, because the record has no others. */
qb4_retcode qb4_play_get_stsd_mpeg_sample_entry_info(void* play, qb4_stsd_hndl* stsd, uint32_t entry,
                                                     qb4_play_basic_sample_entry_info* out);
qb4_retcode qb4_play_get_stsd_metadata_sample_entry_info(void* play, qb4_stsd_hndl* stsd, uint32_t entry,
                                                         qb4_play_basic_sample_entry_info* out);
qb4_retcode qb4_play_get_stsd_book_sample_entry_info(void* play, qb4_stsd_hndl* stsd, uint32_t entry,
                                                     qb4_play_basic_sample_entry_info* out);
qb4_retcode qb4_play_get_stsd_packed_data_sample_entry_info(void* play, qb4_stsd_hndl* stsd, uint32_t entry,
                                                            qb4_play_basic_sample_entry_info* out);
qb4_retcode qb4_play_get_stsd_graphics_sample_entry_info(void* play, qb4_stsd_hndl* stsd, uint32_t entry,
                                                         qb4_play_graphics_sample_entry_info* out);
qb4_retcode qb4_play_get_stsd_cff_subtitle_sample_entry_info(void* play, qb4_stsd_hndl* stsd, uint32_t entry,
                                                             qb4_play_cff_subtitle_sample_entry_info* out);
/* Second step after the info query, which supplies the sizes of the three texts. */
qb4_retcode qb4_play_get_stsd_cff_subtitle_sample_entry_body_info(void* play, qb4_stsd_hndl* stsd, uint32_t entry,
                                                                  qb4_play_cff_subtitle_sample_entry_body_info* out);
qb4_retcode qb4_play_get_stsd_mpeg4_esd_size(void* play, qb4_stsd_hndl* stsd, uint32_t entry, uint32_t* size);
/* Copies the descriptor as bytes. Ask for its size first and pass at least that as capacity. */
qb4_retcode qb4_play_get_stsd_mpeg4_esd_body(void* play, qb4_stsd_hndl* stsd, uint32_t entry, uint32_t capacity,
                                             void* buffer);
qb4_retcode qb4_play_get_stsd_mpeg4_esds_info(void* play, qb4_stsd_hndl* stsd, uint32_t entry, qb4_play_esds_info* out);
/* capacity must cover the dsi_size reported by the esds query. */
qb4_retcode qb4_play_get_stsd_mpeg4_esds_dsi_body(void* play, qb4_stsd_hndl* stsd, uint32_t entry, uint32_t capacity,
                                                  void* buffer);
qb4_retcode qb4_play_get_stsd_avc1_avcc_info(void* play, qb4_stsd_hndl* stsd, uint32_t entry, qb4_play_avcc_info* out);
/* set counts from 1 to sps_count. Sequence and picture parameter sets are numbered separately,
   each with its own count. */
qb4_retcode qb4_play_get_stsd_avc1_sps_size(void* play, qb4_stsd_hndl* stsd, uint32_t entry, uint32_t set, uint32_t* size);
qb4_retcode qb4_play_get_stsd_avc1_pps_size(void* play, qb4_stsd_hndl* stsd, uint32_t entry, uint32_t set, uint32_t* size);
qb4_retcode qb4_play_get_stsd_avc1_sps_body(void* play, qb4_stsd_hndl* stsd, uint32_t entry, uint32_t set,
                                            uint32_t capacity, void* buffer);
qb4_retcode qb4_play_get_stsd_avc1_pps_body(void* play, qb4_stsd_hndl* stsd, uint32_t entry, uint32_t set,
                                            uint32_t capacity, void* buffer);
/* Sequence parameter set extensions: 2 when the record has no extension part. */
qb4_retcode qb4_play_get_stsd_avc1_sps_ext_size(void* play, qb4_stsd_hndl* stsd, uint32_t entry, uint32_t set,
                                                uint32_t* size);
qb4_retcode qb4_play_get_stsd_avc1_sps_ext_body(void* play, qb4_stsd_hndl* stsd, uint32_t entry, uint32_t set,
                                                uint32_t capacity, void* buffer);
/* The btrt box is optional in a sample entry, so be ready for QB4_ERR_ABSENT. */
qb4_retcode qb4_play_get_stsd_entry_btrt_info(void* play, qb4_stsd_hndl* stsd, uint32_t entry, qb4_play_btrt_info* out);
qb4_retcode qb4_play_get_stsd_entry_extend_info(void* play, qb4_stsd_hndl* stsd, uint32_t entry,
                                                qb4_play_stsd_entry_extend_info* out);
qb4_retcode qb4_play_get_stsd_avc1_3dds_size(void* play, qb4_stsd_hndl* stsd, uint32_t entry, uint32_t* size);
qb4_retcode qb4_play_get_stsd_avc1_3dds_body(void* play, qb4_stsd_hndl* stsd, uint32_t entry, uint32_t capacity,
                                             void* buffer);
qb4_retcode qb4_play_get_stsd_dts_ddts_info(void* play, qb4_stsd_hndl* stsd, uint32_t entry, qb4_play_ddts_info* out);
qb4_retcode qb4_play_get_stsd_ac3_dac3_info(void* play, qb4_stsd_hndl* stsd, uint32_t entry, qb4_play_dac3_info* out);
qb4_retcode qb4_play_get_stsd_ec3_dec3_info(void* play, qb4_stsd_hndl* stsd, uint32_t entry, qb4_play_dec3_info* out);
qb4_retcode qb4_play_get_stsd_graphics_3stp_info(void* play, qb4_stsd_hndl* stsd, uint32_t entry, qb4_play_3stp_info* out);
/* Protection scheme boxes (sinf) of visual, audio and subtitle entries; 1-based in file order. */
qb4_retcode qb4_play_get_stsd_sinf_num(void* play, qb4_stsd_hndl* stsd, uint32_t entry, uint32_t* count);
/* An entry may have several protection schemes; this is the buffer size for the one selected by
   sinf. */
qb4_retcode qb4_play_get_stsd_sinf_size(void* play, qb4_stsd_hndl* stsd, uint32_t entry, uint32_t sinf, uint32_t* size);
qb4_retcode qb4_play_get_stsd_sinf_body(void* play, qb4_stsd_hndl* stsd, uint32_t entry, uint32_t sinf,
                                        uint32_t capacity, void* buffer);
/* Gives the coding name the entry had before protection, for example avc1 for an entry now called
   encv. */
qb4_retcode qb4_play_get_stsd_sinf_frma_info(void* play, qb4_stsd_hndl* stsd, uint32_t entry, uint32_t sinf,
                                             uint32_t* data_format);
qb4_retcode qb4_play_get_stsd_sinf_tenc_info(void* play, qb4_stsd_hndl* stsd, uint32_t entry, uint32_t sinf,
                                             qb4_play_tenc_info* out);
/* For callers that want to read the sinf box themselves or search the boxes inside its payload. */
qb4_retcode qb4_play_get_stsd_sinf_location(void* play, qb4_stsd_hndl* stsd, uint32_t entry, uint32_t sinf,
                                            qb4_play_sinf_location* out);

/* Track use and sample queries. Sample numbers start at 1; times are in the media time scale. */
qb4_retcode qb4_play_use_track(void* play, uint32_t track);
/* Afterwards the queries that need a used track answer QB4_ERR_KIND for it, until it is used
   again. */
qb4_retcode qb4_play_unuse_track(void* play, uint32_t track);
qb4_retcode qb4_play_get_sample_num(void* play, uint32_t track, int32_t* count);
qb4_retcode qb4_play_get_sample_info_by_sampleno(void* play, uint32_t track, uint32_t sample, int32_t run,
                                                 qb4_play_sample_info* out);
/* The time is a decode time, the sum of the durations before the sample: with durations of 1000,
   sample 3 starts at 2000. */
qb4_retcode qb4_play_get_mediatime_by_sampleno(void* play, uint32_t track, uint32_t sample, uint64_t* time,
                                               uint32_t* duration);
/* decode_time is the start of the sample found, which can differ from the time asked for when that
   lies inside the sample. */
qb4_retcode qb4_play_get_sampleno_by_mediatime(void* play, uint32_t track, uint64_t time, int32_t boundary,
                                               int32_t* sync, uint32_t* sample, uint64_t* decode_time);
/* Finds a sample by time without giving its number. This is also the way to samples in movie
   fragments, and it sets the sample that the moof queries answer for. */
qb4_retcode qb4_play_get_sample_info_by_mediatime(void* play, uint32_t track, uint64_t time, int32_t boundary,
                                                  int32_t run, uint64_t* decode_time, qb4_play_sample_info* out);
/* Decoding has to start at a sync sample, so a seek looks backward from its target; forward
   selects the other direction. */
qb4_retcode qb4_play_search_sync_sample_by_sampleno(void* play, uint32_t track, uint32_t sample, int32_t forward,
                                                    uint32_t* sync_sample, uint64_t* decode_time);
/* Delivers a time and no sample number, so use that time for the following sample query. */
qb4_retcode qb4_play_search_sync_sample_by_mediatime(void* play, uint32_t track, uint64_t time, int32_t boundary,
                                                     int32_t forward, uint64_t* decode_time);
/* Edit list of a used track; the handle stays valid after the track is released. */
qb4_retcode qb4_play_init_elst(void* play, uint32_t track, qb4_elst_hndl** out);
/* Has to be called even when the track itself was released earlier, since the handle lives on
   independently. */
qb4_retcode qb4_play_fin_elst(void* play, qb4_elst_hndl* elst);
qb4_retcode qb4_play_get_elst_entry_num(void* play, qb4_elst_hndl* elst, int32_t* count);
qb4_retcode qb4_play_get_elst_entry_info(void* play, qb4_elst_hndl* elst, uint32_t index, qb4_play_elst_entry_info* out);
/* The media time shown at a movie time (mvhd time scale), through the track's edit list when given. */
qb4_retcode qb4_play_get_mediatime_by_movietime(void* play, uint32_t track, qb4_elst_hndl* elst, int32_t boundary,
                                                uint64_t movie_time, int32_t* empty_edit, uint64_t* media_time);
qb4_retcode qb4_play_calc_track_media_duration(void* play, uint32_t track, int32_t mode, uint64_t* duration);
qb4_retcode qb4_play_get_track_media_duration(void* play, uint32_t track, int32_t mode, uint64_t* duration);
/* Longest counted track, in the mvhd time scale: media durations, or durations through edit lists. */
qb4_retcode qb4_play_get_movie_media_duration(void* play, int32_t mode, uint64_t* duration);
/* Edit lists can make this differ from the media duration: an empty edit lengthens a track, and an
   edit that skips media shortens it. */
qb4_retcode qb4_play_get_movie_duration(void* play, int32_t mode, uint64_t* duration);
qb4_retcode qb4_play_cache_ctrl(void* play, int32_t type, qb4_play_cache_ctrl_info* info);

/* Track references, data references, object descriptor samples, uuid box lists and box locations. */
typedef struct qb4_play_mp4_od_info {
    uint16_t ObjectDescriptorID;
    uint32_t ref_index;          /* of the first ES_ID_Ref */
    /* Upper limit of the pointer argument in the descriptor pointer queries. */
    uint32_t ipmp_descr_ptr_num; /* IPMP_DescriptorPointer descriptors */
} qb4_play_mp4_od_info;
typedef struct qb4_play_ipmp_descr_info {
    uint8_t IPMP_DescriptorID;
    uint16_t IPMPS_Type;
    /* Buffer size to provide when fetching the descriptor's data. */
    uint32_t data_size;
} qb4_play_ipmp_descr_info;
typedef struct qb4_play_uuid_priv_info {
    qb4_box_loc box;
    qb4_box_loc content; /* after the 16-byte user type */
    /* The 16-byte user type as four 32-bit words, the same form that the search function takes. */
    uint32_t user_type[4];
} qb4_play_uuid_priv_info;
typedef struct qb4_play_uuid_info {
    uint32_t kind;
    qb4_box_loc box;
    qb4_box_loc content;
} qb4_play_uuid_info;
typedef struct qb4_play_box_location_info {
    qb4_box_loc box;
    qb4_box_loc payload; /* uuid boxes: the content after the user type */
} qb4_play_box_location_info;

typedef struct qb4_tref_hndl qb4_tref_hndl;
typedef struct qb4_dref_hndl qb4_dref_hndl;
typedef struct qb4_od_sample_hndl qb4_od_sample_hndl;
typedef struct qb4_uuid_priv_hndl qb4_uuid_priv_hndl;
typedef struct qb4_uuid_tamo_hndl qb4_uuid_tamo_hndl;

/* Reference type 0xFFFFFFFF selects every reference box; the queries look at the first selected one. */
qb4_retcode qb4_play_init_tref(void* play, uint32_t track, uint32_t type, qb4_tref_hndl** out);
qb4_retcode qb4_play_fin_tref(void* play, qb4_tref_hndl* tref);
/* Counts the tracks named by the first selected reference box, not the number of reference boxes. */
qb4_retcode qb4_play_get_tref_entry_num(void* play, qb4_tref_hndl* tref, int32_t* count);
/* The result is a track_ID. Pass it to qb4_play_get_track_index_by_track_id before using it with
   the track queries. */
qb4_retcode qb4_play_get_tref_entry_info(void* play, qb4_tref_hndl* tref, uint32_t index, uint32_t* track_ID);

/* Data references of a used track; name and location lengths count the terminating zero. */
qb4_retcode qb4_play_init_dref(void* play, uint32_t track, qb4_dref_hndl** out);
qb4_retcode qb4_play_fin_dref(void* play, qb4_dref_hndl* dref);
qb4_retcode qb4_play_get_dref_entry_num(void* play, qb4_dref_hndl* dref, int32_t* count);
/* Gives the entry type and both text lengths, which are needed to size the buffers of the next two
   calls. */
qb4_retcode qb4_play_get_dref_entry_info(void* play, qb4_dref_hndl* dref, uint32_t index, qb4_play_dref_entry_info* out);
/* A name belongs to urn entries; url entries have a location only. */
qb4_retcode qb4_play_get_dref_name_body(void* play, qb4_dref_hndl* dref, uint32_t index, uint32_t size, void* buffer);
qb4_retcode qb4_play_get_dref_location_body(void* play, qb4_dref_hndl* dref, uint32_t index, uint32_t size,
                                            void* buffer);

/* Object descriptor commands of one sample of an object-descriptor stream. */
qb4_retcode qb4_play_init_od_sample(void* play, uint32_t track, uint32_t sample, qb4_od_sample_hndl** out);
qb4_retcode qb4_play_fin_od_sample(void* play, qb4_od_sample_hndl* od);
/* Object descriptors and IPMP descriptors of the sample are two separate lists with separate
   counts and indexes. */
qb4_retcode qb4_play_get_od_sample_mp4_od_num(void* play, qb4_od_sample_hndl* od, int32_t* count);
qb4_retcode qb4_play_get_od_sample_mp4_od_info(void* play, qb4_od_sample_hndl* od, uint32_t index,
                                               qb4_play_mp4_od_info* out);
/* Yields the descriptor ID that a pointer carries, not the descriptor itself. */
qb4_retcode qb4_play_get_od_sample_ipmp_descr_ptr_info(void* play, qb4_od_sample_hndl* od, uint32_t index,
                                                       uint32_t pointer, uint8_t* id);
qb4_retcode qb4_play_get_od_sample_ipmp_descr_num(void* play, qb4_od_sample_hndl* od, int32_t* count);
qb4_retcode qb4_play_get_od_sample_ipmp_descr_info(void* play, qb4_od_sample_hndl* od, uint32_t index,
                                                   qb4_play_ipmp_descr_info* out);
qb4_retcode qb4_play_get_od_sample_ipmp_descr_data_body(void* play, qb4_od_sample_hndl* od, uint32_t index,
                                                        uint32_t size, void* buffer);
/* Links the two lists: from a pointer inside an object descriptor to the IPMP descriptor it names,
   with that descriptor's position in descr_index. */
qb4_retcode qb4_play_get_od_sample_od_info(void* play, qb4_od_sample_hndl* od, uint32_t index, uint32_t pointer,
                                           qb4_play_ipmp_descr_info* out, int32_t* descr_index);

/* uuid boxes directly inside a byte range: other makers' boxes, or the maker's (kind 0xFFFFFFFF: all). */
qb4_retcode qb4_play_init_uuid_priv(void* play, uint64_t offset, uint64_t size, qb4_uuid_priv_hndl** out);
qb4_retcode qb4_play_fin_uuid_priv(void* play, qb4_uuid_priv_hndl* list);
qb4_retcode qb4_play_get_uuid_priv_num(void* play, qb4_uuid_priv_hndl* list, int32_t* count);
qb4_retcode qb4_play_get_uuid_priv_info(void* play, qb4_uuid_priv_hndl* list, uint32_t index,
                                        qb4_play_uuid_priv_info* out);
/* Takes all four words of the user type. start allows the search to go on behind an earlier match. */
qb4_retcode qb4_play_search_uuid_priv_info(void* play, qb4_uuid_priv_hndl* list, uint32_t start,
                                           const uint32_t user_type[4], int32_t* found, qb4_play_uuid_priv_info* out);
qb4_retcode qb4_play_init_uuid(void* play, uint64_t offset, uint64_t size, uint32_t kind, qb4_uuid_tamo_hndl** out);
qb4_retcode qb4_play_fin_uuid(void* play, qb4_uuid_tamo_hndl* list);
qb4_retcode qb4_play_get_uuid_num(void* play, qb4_uuid_tamo_hndl* list, int32_t* count);
qb4_retcode qb4_play_get_uuid_info(void* play, qb4_uuid_tamo_hndl* list, uint32_t index, qb4_play_uuid_info* out);
/* Works on the boxes already collected in the list, so a kind that was left out when the list was
   created cannot be found. */
qb4_retcode qb4_play_search_uuid_info(void* play, qb4_uuid_tamo_hndl* list, uint32_t start, uint32_t kind,
                                      int32_t* found, qb4_play_uuid_info* out);

/* Locations of single boxes found by the walk. */
qb4_retcode qb4_play_get_moov_location(void* play, qb4_play_box_location_info* out);
/* track is the 1-based trak position; the payload can be given to a box search to reach boxes that
   have no query of their own. */
qb4_retcode qb4_play_get_trak_location(void* play, uint32_t track, qb4_play_box_location_info* out);
qb4_retcode qb4_play_get_mdri_location(void* play, qb4_play_box_location_info* out);
qb4_retcode qb4_play_get_uuid_mtsd_location(void* play, qb4_play_box_location_info* out);
qb4_retcode qb4_play_get_uuid_book_location(void* play, qb4_play_box_location_info* out);
qb4_retcode qb4_play_get_drm_free_location(void* play, qb4_play_box_location_info* out);

/* Maker 'LICI' list, MTDF definitions, artwork units and MTSM sample descriptions. */
typedef struct qb4_play_lici_entry_info { uint32_t type; qb4_box_loc box; qb4_box_loc payload; } qb4_play_lici_entry_info;
/* entry_count limits the entry argument of the artwork manager query. */
typedef struct qb4_play_mtdt_artwork_info { int32_t value; int32_t entry_count; } qb4_play_mtdt_artwork_info;
/* The two numbers form a reference: mtsm_id selects an MTSM entry by the ID in its MTHD record,
   and mdst_index an MDST entry within it. */
typedef struct qb4_play_mtdt_artwork_manager_info { int32_t mtsm_id; int32_t mdst_index; } qb4_play_mtdt_artwork_manager_info;
typedef struct qb4_play_mtdf_def_info { uint32_t type; uint16_t language; uint16_t value; uint32_t body_size; } qb4_play_mtdf_def_info;
typedef struct qb4_play_mthd_info { uint64_t value1, value2; uint32_t mtsm_id; } qb4_play_mthd_info;
typedef struct qb4_play_mdst_entry_info { uint32_t value[3]; } qb4_play_mdst_entry_info;
typedef struct qb4_mtdf_hndl qb4_mtdf_hndl;
typedef struct qb4_mtsm_hndl qb4_mtsm_hndl;

qb4_retcode qb4_play_get_uuid_lici_entry_num(void* play, int32_t* count);
qb4_retcode qb4_play_get_uuid_lici_entry_info(void* play, uint32_t index, qb4_play_lici_entry_info* out);
qb4_retcode qb4_play_get_mtdt_artwork_info(void* play, qb4_mtdt_hndl* mtdt, uint32_t unit, qb4_play_mtdt_artwork_info* out);
/* unit selects the MTDT unit and entry one of the entries that the artwork query counted for it. */
qb4_retcode qb4_play_get_mtdt_artwork_manager_info(void* play, qb4_mtdt_hndl* mtdt, uint32_t unit, uint32_t entry,
                                                   qb4_play_mtdt_artwork_manager_info* out);
/* Owner 0 is the movie-level user-metadata box, else a track index. */
qb4_retcode qb4_play_init_mtdf(void* play, uint32_t owner, qb4_mtdf_hndl** out);
qb4_retcode qb4_play_fin_mtdf(void* play, qb4_mtdf_hndl* mtdf);
qb4_retcode qb4_play_get_mtdf_def_num(void* play, qb4_mtdf_hndl* mtdf, int32_t* count);
/* Supplies body_size for the buffer of the next call. */
qb4_retcode qb4_play_get_mtdf_def_info(void* play, qb4_mtdf_hndl* mtdf, uint32_t def, qb4_play_mtdf_def_info* out);
qb4_retcode qb4_play_get_mtdf_def_body(void* play, qb4_mtdf_hndl* mtdf, uint32_t def, uint32_t size, void* buffer);
qb4_retcode qb4_play_search_mtdf_def_info(void* play, qb4_mtdf_hndl* mtdf, uint32_t start, uint32_t type,
                                          int32_t language, int32_t value, int32_t* found, qb4_play_mtdf_def_info* out);
/* The MTSM entries of the movie-level user-metadata box. */
qb4_retcode qb4_play_init_mtsm(void* play, qb4_mtsm_hndl** out);
qb4_retcode qb4_play_fin_mtsm(void* play, qb4_mtsm_hndl* mtsm);
qb4_retcode qb4_play_get_mtsm_num(void* play, qb4_mtsm_hndl* mtsm, int32_t* count);
/* index is the position of the MTSM entry; the mtsm_id in the result is the number that artwork
   units refer to. */
qb4_retcode qb4_play_get_mtsm_mthd_info(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, qb4_play_mthd_info* out);
qb4_retcode qb4_play_get_mtsm_dref_entry_num(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, int32_t* count);
/* Two levels of selection: index picks the MTSM entry and entry the data reference inside it. */
qb4_retcode qb4_play_get_mtsm_dref_entry_info(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, uint32_t entry,
                                              qb4_play_dref_entry_info* out);
/* Texts with their terminating zero: the urn name, and the location of a url or urn entry. */
qb4_retcode qb4_play_get_mtsm_dref_name_body(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, uint32_t entry,
                                             uint32_t size, void* buffer);
qb4_retcode qb4_play_get_mtsm_dref_location_body(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, uint32_t entry,
                                                 uint32_t size, void* buffer);
qb4_retcode qb4_play_get_mtsm_mdst_entry_num(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, int32_t* count);
/* Use this when the position is known. When starting from an artwork unit, the next function
   follows the reference instead. */
qb4_retcode qb4_play_get_mtsm_mdst_entry_info_by_index(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, uint32_t entry,
                                                       qb4_play_mdst_entry_info* out);
/* The MDST entry that an artwork manager entry of an MTDT unit names, and the 1-based index of its MTSM. */
qb4_retcode qb4_play_get_mtsm_mdst_entry_info_by_mtdt(void* play, qb4_mtdt_hndl* mtdt, uint32_t unit, uint32_t entry,
                                                      qb4_mtsm_hndl* mtsm, int32_t* mtsm_index,
                                                      qb4_play_mdst_entry_info* out);

/* Sample descriptions of the maker's MTSM entries: entry kinds follow the coding names. */
qb4_retcode qb4_play_get_mtsm_stsd_entry_num(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, int32_t* count);
/* 1 visual, 5 metadata, 0 any other. */
qb4_retcode qb4_play_get_mtsm_stsd_entry_type(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, uint32_t entry,
                                              int32_t* type);
/* Returns the same record as the query for track sample descriptions, so callers can share the
   code that evaluates it. */
qb4_retcode qb4_play_get_mtsm_stsd_visual_sample_entry_info(void* play, qb4_mtsm_hndl* mtsm, uint32_t index,
                                                            uint32_t entry, qb4_play_visual_sample_entry_info* out);
qb4_retcode qb4_play_get_mtsm_stsd_metadata_sample_entry_info(void* play, qb4_mtsm_hndl* mtsm, uint32_t index,
                                                              uint32_t entry, qb4_play_basic_sample_entry_info* out);
qb4_retcode qb4_play_get_mtsm_mpeg4_esd_size(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, uint32_t entry,
                                             uint32_t* size);
/* capacity comes from the size query just above, called with the same index and entry. */
qb4_retcode qb4_play_get_mtsm_mpeg4_esd_body(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, uint32_t entry,
                                             uint32_t capacity, void* buffer);
qb4_retcode qb4_play_get_mtsm_mpeg4_esds_info(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, uint32_t entry,
                                              qb4_play_esds_info* out);
qb4_retcode qb4_play_get_mtsm_mpeg4_esds_dsi_body(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, uint32_t entry,
                                                  uint32_t capacity, void* buffer);
/* From here on a third number, sinf, selects the protection scheme within the sample description. */
qb4_retcode qb4_play_get_mtsm_stsd_sinf_num(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, uint32_t entry,
                                            uint32_t* count);
qb4_retcode qb4_play_get_mtsm_stsd_sinf_size(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, uint32_t entry,
                                             uint32_t sinf, uint32_t* size);
qb4_retcode qb4_play_get_mtsm_stsd_sinf_body(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, uint32_t entry,
                                             uint32_t sinf, uint32_t capacity, void* buffer);
qb4_retcode qb4_play_get_mtsm_stsd_sinf_frma_info(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, uint32_t entry,
                                                  uint32_t sinf, uint32_t* data_format);

/* Sample groups, sub-samples and fragment parameter sets. Every query needs a reader opened with the
   DECE option (2 otherwise); the moof queries answer for the track's current traf and located sample. */
typedef struct qb4_play_sbgp_info {
    /* An index of 0 means the sample belongs to no group of this type. In fragments, values above
       0x10000 refer to descriptions in the fragment itself: 0x10001 is its first entry. */
    uint32_t version, grouping_type, grouping_type_parameter, group_description_index;
} qb4_play_sbgp_info;
typedef struct qb4_play_sgpd_info { uint32_t grouping_type, entry_count; } qb4_play_sgpd_info;
/* Encryption settings for the samples of one group, in the same terms as the track defaults in
   qb4_play_tenc_info. */
typedef struct qb4_play_seig_info { uint32_t IsEncrypted; uint8_t IV_size; uint8_t KID[16]; } qb4_play_seig_info;
typedef struct qb4_play_tele_info { uint8_t level_independently_decodable; } qb4_play_tele_info;
typedef struct qb4_play_sample_group_entry_info {
    /* Decides which of the two following members applies: seig or tele. */
    uint32_t grouping_type;
    qb4_play_seig_info seig;
    qb4_play_tele_info tele;
} qb4_play_sample_group_entry_info;
/* sample_delta counts from the sample of the previous entry, so deltas of 3 and then 2 stand for
   samples 3 and 5. */
typedef struct qb4_play_subs_entry_info { uint32_t sample_delta; uint16_t subsample_count; } qb4_play_subs_entry_info;
typedef struct qb4_play_subs_subsample_info {
    /* The sub-samples of a sample lie one behind the other, so the start of one is the sum of the
       sizes before it. */
    uint32_t subsample_size;
    uint8_t subsample_priority, discardable;
} qb4_play_subs_subsample_info;

/* Answers for the groups stored in the movie box; the moof variants below answer for those of the
   current fragment. */
qb4_retcode qb4_play_get_sbgp_num(void* play, uint32_t track, int32_t* count);
qb4_retcode qb4_play_get_sbgp_info(void* play, uint32_t track, uint32_t sbgp, qb4_play_sbgp_info* out);
qb4_retcode qb4_play_get_sgpd_num(void* play, uint32_t track, int32_t* count);
qb4_retcode qb4_play_get_sgpd_info(void* play, uint32_t track, uint32_t sgpd, qb4_play_sgpd_info* out);
/* sgpd selects the description box and entry a description in it. The visual, audio and subtitle
   variants return the same record. */
qb4_retcode qb4_play_get_visual_sample_group_entry_info(void* play, uint32_t track, uint32_t sgpd, uint32_t entry,
                                                        qb4_play_sample_group_entry_info* out);
qb4_retcode qb4_play_get_audio_sample_group_entry_info(void* play, uint32_t track, uint32_t sgpd, uint32_t entry,
                                                       qb4_play_sample_group_entry_info* out);
qb4_retcode qb4_play_get_cff_subtitle_sample_group_entry_info(void* play, uint32_t track, uint32_t sgpd,
                                                              uint32_t entry, qb4_play_sample_group_entry_info* out);
/* Locate a sample by media time first, because the result depends on the track's current fragment
   and changes when another one is entered. */
qb4_retcode qb4_play_get_moof_sbgp_num(void* play, uint32_t track, int32_t* count);
qb4_retcode qb4_play_get_moof_sbgp_info(void* play, uint32_t track, uint32_t sbgp, qb4_play_sbgp_info* out);
qb4_retcode qb4_play_get_moof_sgpd_num(void* play, uint32_t track, int32_t* count);
qb4_retcode qb4_play_get_moof_sgpd_info(void* play, uint32_t track, uint32_t sgpd, qb4_play_sgpd_info* out);
qb4_retcode qb4_play_get_moof_visual_sample_group_entry_info(void* play, uint32_t track, uint32_t sgpd, uint32_t entry,
                                                             qb4_play_sample_group_entry_info* out);
qb4_retcode qb4_play_get_moof_audio_sample_group_entry_info(void* play, uint32_t track, uint32_t sgpd, uint32_t entry,
                                                            qb4_play_sample_group_entry_info* out);
qb4_retcode qb4_play_get_moof_cff_subtitle_sample_group_entry_info(void* play, uint32_t track, uint32_t sgpd,
                                                                   uint32_t entry,
                                                                   qb4_play_sample_group_entry_info* out);
qb4_retcode qb4_play_get_moof_subs_info(void* play, uint32_t track, int32_t* count);
qb4_retcode qb4_play_get_moof_subs_entry_info(void* play, uint32_t track, uint32_t entry, qb4_play_subs_entry_info* out);
/* entry selects a record of the subs box, and subsample runs from 1 to its subsample_count. */
qb4_retcode qb4_play_get_moof_subs_subsample_info(void* play, uint32_t track, uint32_t entry, uint32_t subsample,
                                                  qb4_play_subs_subsample_info* out);
/* Returns the parameter set record of the fragment in the form used for avcC, so the counts limit
   set in the queries below. */
qb4_retcode qb4_play_get_moof_avcn_info(void* play, uint32_t track, qb4_play_avcc_info* out);
/* The size is signed here, unlike in the matching query for sample descriptions. */
qb4_retcode qb4_play_get_moof_avcn_sps_size(void* play, uint32_t track, uint32_t set, int32_t* size);
qb4_retcode qb4_play_get_moof_avcn_pps_size(void* play, uint32_t track, uint32_t set, int32_t* size);
qb4_retcode qb4_play_get_moof_avcn_sps_ext_size(void* play, uint32_t track, uint32_t set, int32_t* size);
/* Fetch the size for the same set first, and without locating another sample in between, since
   that could change the fragment. */
qb4_retcode qb4_play_get_moof_avcn_sps_body(void* play, uint32_t track, uint32_t set, uint32_t capacity, void* buffer);
qb4_retcode qb4_play_get_moof_avcn_pps_body(void* play, uint32_t track, uint32_t set, uint32_t capacity, void* buffer);
qb4_retcode qb4_play_get_moof_avcn_sps_ext_body(void* play, uint32_t track, uint32_t set, uint32_t capacity,
                                                void* buffer);

#ifdef __cplusplus
}
#endif
