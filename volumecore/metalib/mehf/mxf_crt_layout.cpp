// Layout tables of the created partitions: per file kind the parts and, per part, the sets in
// file order. The sets and their property writers are the vocabulary's tables.
#include "mehf/mxf_crt.h"
#include "mehf/mxf_crt_ltag.h"
#include "mehf/mxf_hm_vocab.h"

extern "C" {

namespace {

// Fill items closing each part; their writers align the part's end.
const MxfSetTbl mxf_hp_filler_set = {MXF_SK_FILL_ITEM, nullptr, 1, {{MXF_LTAG_FILL_ITEM, mxfCrtLTagFillItemHeaderPartition}}};
// The metadata fillers differ by kind in their writer alone: this one closes the qdt, dv, hd and
// avc metadata parts, while snd and prx have their own. A new kind has to pick the filler whose
// writer suits its header metadata.
const MxfSetTbl mxf_pct_hm_filler_set = {MXF_SK_FILL_ITEM, nullptr, 1, {{MXF_LTAG_FILL_ITEM, mxfCrtLTagFillItemMetadataPCT}}};
const MxfSetTbl mxf_snd_hm_filler_set = {MXF_SK_FILL_ITEM, nullptr, 1, {{MXF_LTAG_FILL_ITEM, mxfCrtLTagFillItemMetadataSND}}};
const MxfSetTbl mxf_prx_hm_filler_set = {MXF_SK_FILL_ITEM, nullptr, 1, {{MXF_LTAG_FILL_ITEM, mxfCrtLTagFillItemMetadataPRX}}};
// Closes the index table part, which appears in the prx header alone.
const MxfSetTbl mxf_it_filler_set = {MXF_SK_FILL_ITEM, nullptr, 1, {{MXF_LTAG_FILL_ITEM, mxfCrtLTagFillItemIndexTable}}};
const MxfSetTbl mxf_fp_filler_set = {MXF_SK_FILL_ITEM, nullptr, 1, {{MXF_LTAG_FILL_ITEM, mxfCrtLTagFillItemFooterPartition}}};

// Runs of sets that every kind shares: the sets ahead of the tracks, and the track triplets.
#define MXF_SETS_HEAD                                                                                    \
  &mxf_primer_set, &mxf_preface_set, &mxf_identification_set, &mxf_content_strage_set,                   \
      &mxf_essence_container_set, &mxf_material_package_set
// Token pasting builds the names, so MXF_SETS_TC(mate) gives &mxf_mate_timecode_track_set and its
// two companions. The spelling "componet" has to match the vocabulary's identifier, or the
// expansion does not compile. There is no trailing comma; the list using the macro supplies it.
#define MXF_SETS_TC(pkg) &mxf_##pkg##_timecode_track_set, &mxf_##pkg##_timecode_sequence_set, \
                         &mxf_##pkg##_timecode_12m_componet_set
// MXF_SETS_TRIPLET(file, sound) yields the track, sequence and source clip sets of mxf_file_sound,
// in that order. A package and kind pair that the vocabulary does not declare fails at compile
// time.
#define MXF_SETS_TRIPLET(pkg, kind) &mxf_##pkg##_##kind##_track_set, &mxf_##pkg##_##kind##_sequence_set, \
                                    &mxf_##pkg##_##kind##_source_clip_set

// The partition set comes first and the filler last, since list order is file order; nullptr ends
// the list.
const MxfPartData mxf_qdt_pct_header_part = {512, {&mxf_header_partition_set, &mxf_hp_filler_set, nullptr}};
// The simplest metadata layout: one picture track in both packages, so a single descriptor follows
// the file package. It comes to 21 sets: 6 head, 3 timecode, 3 picture, package, descriptor, 3
// timecode, 3 picture, filler.
const MxfPartData mxf_qdt_pct_header_metadata_part = {65536, {
    MXF_SETS_HEAD,
    MXF_SETS_TC(mate),
    MXF_SETS_TRIPLET(mate, picture),
    &mxf_file_package_set,
    &mxf_cdci_essence_descriptor_set,
    MXF_SETS_TC(file),
    MXF_SETS_TRIPLET(file, picture),
    &mxf_pct_hm_filler_set,
    nullptr}};
const MxfPartData mxf_qdt_pct_footer_part = {65536, {&mxf_footer_partition_set, &mxf_fp_filler_set, nullptr}};

const MxfPartData mxf_dv_pct_header_part = {512, {&mxf_header_partition_set, &mxf_hp_filler_set, nullptr}};
// Picture and data tracks are both present, so the multiple descriptor comes ahead of one
// descriptor for each. Adding or dropping a track means changing the mate triplets, the file
// triplets and the descriptors together.
const MxfPartData mxf_dv_pct_header_metadata_part = {65536, {
    MXF_SETS_HEAD,
    MXF_SETS_TC(mate),
    MXF_SETS_TRIPLET(mate, picture),
    MXF_SETS_TRIPLET(mate, data),
    &mxf_file_package_set,
    &mxf_multiple_descriptor_set,
    &mxf_cdci_essence_descriptor_set,
    &mxf_data_essence_descriptor_set,
    MXF_SETS_TC(file),
    MXF_SETS_TRIPLET(file, picture),
    MXF_SETS_TRIPLET(file, data),
    &mxf_pct_hm_filler_set,
    nullptr}};
const MxfPartData mxf_dv_pct_footer_part = {65536, {&mxf_footer_partition_set, &mxf_fp_filler_set, nullptr}};

const MxfPartData mxf_hd_pct_header_part = {512, {&mxf_header_partition_set, &mxf_hp_filler_set, nullptr}};
// Same order as the qdt metadata; the descriptor set is the one difference.
const MxfPartData mxf_hd_pct_header_metadata_part = {65536, {
    MXF_SETS_HEAD,
    MXF_SETS_TC(mate),
    MXF_SETS_TRIPLET(mate, picture),
    &mxf_file_package_set,
    &mxf_mpeg_video_descriptor_set,
    MXF_SETS_TC(file),
    MXF_SETS_TRIPLET(file, picture),
    &mxf_pct_hm_filler_set,
    nullptr}};
const MxfPartData mxf_hd_pct_footer_part = {65536, {&mxf_footer_partition_set, &mxf_fp_filler_set, nullptr}};

const MxfPartData mxf_avc_pct_header_part = {512, {&mxf_header_partition_set, &mxf_hp_filler_set, nullptr}};
// Again the single picture layout, with the AVC descriptor set in the descriptor's place.
const MxfPartData mxf_avc_pct_header_metadata_part = {65536, {
    MXF_SETS_HEAD,
    MXF_SETS_TC(mate),
    MXF_SETS_TRIPLET(mate, picture),
    &mxf_file_package_set,
    &mxf_avc_mpeg_video_descriptor_set,
    MXF_SETS_TC(file),
    MXF_SETS_TRIPLET(file, picture),
    &mxf_pct_hm_filler_set,
    nullptr}};
const MxfPartData mxf_avc_pct_footer_part = {65536, {&mxf_footer_partition_set, &mxf_fp_filler_set, nullptr}};

const MxfPartData mxf_snd_header_part = {512, {&mxf_header_partition_set, &mxf_hp_filler_set, nullptr}};
// Sound triplets replace the picture ones in both packages, and the part closes with the snd
// filler.
const MxfPartData mxf_snd_header_metadata_part = {65536, {
    MXF_SETS_HEAD,
    MXF_SETS_TC(mate),
    MXF_SETS_TRIPLET(mate, sound),
    &mxf_file_package_set,
    &mxf_aes3_audio_essence_descriptor_set,
    MXF_SETS_TC(file),
    MXF_SETS_TRIPLET(file, sound),
    &mxf_snd_hm_filler_set,
    nullptr}};
const MxfPartData mxf_snd_footer_part = {65536, {&mxf_footer_partition_set, &mxf_fp_filler_set, nullptr}};

const MxfPartData mxf_prx_header_part = {512, {&mxf_header_partition_set, &mxf_hp_filler_set, nullptr}};
// One picture and four sound tracks give 50 sets plus the nullptr, the longest list here. The
// sound entries repeat the same pointers, so anything that differs between the four tracks has to
// come from outside this table. The picture descriptor is the cdci_file variant, not the one qdt
// and dv use, and the leading number is 512 where the other metadata parts have 65536.
const MxfPartData mxf_prx_header_metadata_part = {512, {
    MXF_SETS_HEAD,
    MXF_SETS_TC(mate),
    MXF_SETS_TRIPLET(mate, picture),
    MXF_SETS_TRIPLET(mate, sound),
    MXF_SETS_TRIPLET(mate, sound),
    MXF_SETS_TRIPLET(mate, sound),
    MXF_SETS_TRIPLET(mate, sound),
    &mxf_file_package_set,
    &mxf_multiple_descriptor_set,
    &mxf_cdci_file_essence_descriptor_set,
    &mxf_sound_essence_descriptor_set,
    &mxf_sound_essence_descriptor_set,
    &mxf_sound_essence_descriptor_set,
    &mxf_sound_essence_descriptor_set,
    MXF_SETS_TC(file),
    MXF_SETS_TRIPLET(file, picture),
    MXF_SETS_TRIPLET(file, sound),
    MXF_SETS_TRIPLET(file, sound),
    MXF_SETS_TRIPLET(file, sound),
    MXF_SETS_TRIPLET(file, sound),
    &mxf_prx_hm_filler_set,
    nullptr}};
// Kept as a part of its own, with its own filler, after the metadata part has been closed.
const MxfPartData mxf_prx_index_table_part = {65536, {&mxf_index_table_set, &mxf_it_filler_set, nullptr}};
const MxfPartData mxf_prx_footer_part = {65536, {&mxf_footer_partition_set, &mxf_fp_filler_set, nullptr}};

#undef MXF_SETS_HEAD
#undef MXF_SETS_TC
#undef MXF_SETS_TRIPLET
}  // namespace

// Parts are listed in file order up to the nullptr. A namespace-scope const has internal linkage
// by default, even inside the extern "C" braces, so other sources can link to these tables only if
// an extern declaration is visible before this point.
const MxfDataTbl mxf_qdt_pct_header = {{&mxf_qdt_pct_header_part, &mxf_qdt_pct_header_metadata_part, nullptr}};
const MxfDataTbl mxf_dv_pct_header = {{&mxf_dv_pct_header_part, &mxf_dv_pct_header_metadata_part, nullptr}};
const MxfDataTbl mxf_hd_pct_header = {{&mxf_hd_pct_header_part, &mxf_hd_pct_header_metadata_part, nullptr}};
const MxfDataTbl mxf_avc_pct_header = {{&mxf_avc_pct_header_part, &mxf_avc_pct_header_metadata_part, nullptr}};
const MxfDataTbl mxf_snd_header = {{&mxf_snd_header_part, &mxf_snd_header_metadata_part, nullptr}};
// The one header with three parts: the index table follows the metadata.
const MxfDataTbl mxf_prx_header = {{&mxf_prx_header_part, &mxf_prx_header_metadata_part, &mxf_prx_index_table_part, nullptr}};
// Footers have separate tables, so walking a header table stops before the footer part.
const MxfDataTbl mxf_qdt_pct_footer = {{&mxf_qdt_pct_footer_part, nullptr}};
const MxfDataTbl mxf_dv_pct_footer = {{&mxf_dv_pct_footer_part, nullptr}};
const MxfDataTbl mxf_hd_pct_footer = {{&mxf_hd_pct_footer_part, nullptr}};
const MxfDataTbl mxf_avc_pct_footer = {{&mxf_avc_pct_footer_part, nullptr}};
const MxfDataTbl mxf_snd_footer = {{&mxf_snd_footer_part, nullptr}};
const MxfDataTbl mxf_prx_footer = {{&mxf_prx_footer_part, nullptr}};

}  // extern "C"
