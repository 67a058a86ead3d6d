// File-level, movie and track header queries: each re-reads its box from the recorded location.
#include "qb4_bytes.h"

using namespace qb4;

namespace {

// Packs a four-letter literal into the same value as QB4_FOURCC at compile time. The array length
// of 5 counts the terminating zero, so a literal of any other length does not compile.
constexpr uint32_t T(const char (&s)[5]) { return QB4_FOURCC(s[0], s[1], s[2], s[3]); }

// Hands a finished record to the caller. The queries call this after their last check has passed,
// so a failed query leaves *out as it was. The third argument of qb4_l_memcpy is the room at the
// destination, here the same as the number of bytes copied.
template <typename R>
qb4_retcode deliver(qb4_play_t* p, R* out, const R& value)
{
    qb4_l_memset(p->com, out, 0, sizeof(R));
    qb4_l_memcpy(p->com, out, sizeof(R), &value, sizeof(R));
    return QB4_OK;
}

// Searches the list that starts at moov.trak_first. mediaHeader below and
// qb4_play_get_media_header_type search top.used_first instead, so do not assume that one index
// means the same track in both lists.
qb4_retcode track(qb4_play_t* p, uint32_t index, qb4_trak_hdgrp** out)
{
    return qb4_l_play_search_trak_hdgrp_by_index(p->top.moov.trak_first, index, out);
}

// The media header of a used track, which must be a box of `type`.
qb4_retcode mediaHeader(qb4_play_t* p, uint32_t index, uint32_t type, qb4_box_loc* payload)
{
    // Only the recorded type and location are looked at here; the caller reads the box itself.
    // *payload is written only when the type matches, so a track with another media header gives
    // QB4_ERR_ABSENT and no location.
    qb4_trak_smplgrp* t = nullptr;
    const qb4_retcode rc = qb4_l_play_search_trak_smplgrp_by_index(p->top.used_first, index, &t);
    if (rc != QB4_OK)
        return rc;
    if (t->media_header_type != type)
        return QB4_ERR_ABSENT;
    *payload = t->media_header;
    return QB4_OK;
}

// Reads the ftyp box from the file on each call and is shared by the brand queries below. An
// offset of 0 stands for a box that was not found, a convention the other queries here follow too.
qb4_retcode ftypOf(qb4_play_t* p, qb4_ftyp_box* ftyp)
{
    if (!p->top.ftyp.offset)
        return QB4_ERR_ABSENT;
    return qb4_l_play_get_ftyp_info(p->com, p->file, p->top.ftyp.offset, p->top.ftyp.size, ftyp);
}
} // namespace

extern "C" {

qb4_retcode qb4_play_get_ftyp_info(void* play, qb4_play_ftyp_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !out)
        return QB4_ERR_ARG;
    qb4_ftyp_box ftyp{};
    const qb4_retcode rc = ftypOf(p, &ftyp);
    return rc == QB4_OK ? deliver(p, out, qb4_play_ftyp_info{ftyp.major_brand, ftyp.minor_version}) : rc;
}

// Works out the number of brands from the recorded size alone, without reading the file. A size of
// 20 gives (20 - 8) / 4 = 3 brands, and 23 also gives 3, because a partial brand at the end is
// dropped by the division.
qb4_retcode qb4_play_get_compatible_brand_num(void* play, uint32_t* count)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !count)
        return QB4_ERR_ARG;
    if (!p->top.ftyp.offset)
        return QB4_ERR_ABSENT;
    // The major brand and the minor version take the first 8 bytes. Without this check the
    // unsigned subtraction below would wrap to a huge count for a shorter box.
    if (p->top.ftyp.size < 8)
        return QB4_ERR_MALFORMED;
    const uint64_t n = (p->top.ftyp.size - 8) / 4;
    // The size is a 64-bit value while the result has 32 bits, so a count that does not fit is
    // refused rather than cut.
    if (n > 0xFFFFFFFFull)
        return QB4_ERR_OVERFLOW;
    *count = static_cast<uint32_t>(n);
    return QB4_OK;
}

qb4_retcode qb4_play_is_compatible_brand(void* play, uint32_t brand, int32_t* flag)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !flag)
        return QB4_ERR_ARG;
    qb4_ftyp_box ftyp{};
    const qb4_retcode rc = ftypOf(p, &ftyp);
    if (rc != QB4_OK)
        return rc;
    // An ftyp without a compatible brand list gives QB4_ERR_ABSENT, not a flag that says no, so
    // callers must look at the return code before the flag.
    if (ftyp.brands.size == 0)
        return QB4_ERR_ABSENT;
    return qb4_l_play_is_ftyp_brand(p->com, p->file, &ftyp, brand, flag);
}

qb4_retcode qb4_play_get_compatible_brand(void* play, uint32_t index, uint32_t* brand)
{
    qb4_play_t* p = toPlay(play);
    if (!p || index == 0 || !brand)
        return QB4_ERR_ARG;
    qb4_ftyp_box ftyp{};
    const qb4_retcode rc = ftypOf(p, &ftyp);
    return rc == QB4_OK ? qb4_l_play_get_ftyp_brand(p->com, p->file, &ftyp, index, brand) : rc;
}

qb4_retcode qb4_play_get_pdin_entry_num(void* play, uint32_t* count)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !count)
        return QB4_ERR_ARG;
    if (!p->top.pdin.offset)
        return QB4_ERR_ABSENT;
    // An entry is 8 bytes, a rate and a delay of 4 bytes each. The pdin box has no count field of
    // its own, so the largest 32-bit value is passed as the stated count and the entry bytes
    // decide.
    return qb4_l_play_get_entry_count(p->top.pdin_entries.size, 8, 0xFFFFFFFFu, count);
}

qb4_retcode qb4_play_get_pdin_entry_info(void* play, uint32_t index, qb4_play_pdin_entry_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || index == 0 || !out)
        return QB4_ERR_ARG;
    if (!p->top.pdin.offset)
        return QB4_ERR_ABSENT;
    // The entry reader takes a table record, so one is built here around the recorded entry range;
    // its other two fields stay 0.
    const qb4_table_info pdin{0, 0, p->top.pdin_entries};
    qb4_play_pdin_entry_info entry{};
    const qb4_retcode rc = qb4_l_play_get_pdin_entry_info(p->com, p->file, &pdin, index, &entry);
    return rc == QB4_OK ? deliver(p, out, entry) : rc;
}

qb4_retcode qb4_play_get_bloc_info(void* play, qb4_play_bloc_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !out)
        return QB4_ERR_ARG;
    if (!p->top.bloc.offset)
        return QB4_ERR_ABSENT;
    qb4_bloc_box box{};
    const qb4_retcode rc = qb4_l_play_get_bloc_info(p->com, p->file, p->top.bloc.offset, p->top.bloc.size, &box);
    return rc == QB4_OK ? deliver(p, out, box.info) : rc;
}

qb4_retcode qb4_play_get_mvhd_info(void* play, qb4_play_mvhd_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !out)
        return QB4_ERR_ARG;
    const qb4_box_loc& at = p->top.moov.mvhd;
    if (!at.offset)
        return QB4_ERR_ABSENT;
    qb4_mvhd_box box{};
    const qb4_retcode rc = qb4_l_play_get_mvhd_info(p->com, p->file, at.offset, at.size, &box);
    return rc == QB4_OK ? deliver(p, out, box.info) : rc;
}

// Answers from the values kept in the movie header group, with no read from the file; the box
// offset serves only to tell whether there is such a box.
qb4_retcode qb4_play_get_ainf_info(void* play, qb4_play_ainf_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !out)
        return QB4_ERR_ARG;
    const qb4_moov_hdgrp& m = p->top.moov;
    if (!m.ainf.offset)
        return QB4_ERR_ABSENT;
    return deliver(p, out, qb4_play_ainf_info{m.ainf_profile, m.ainf_info});
}

qb4_retcode qb4_play_get_mehd_info(void* play, uint64_t* fragment_duration)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !fragment_duration)
        return QB4_ERR_ARG;
    // The offset, not the duration, decides whether the box is there, so a recorded duration of 0
    // is still returned with QB4_OK.
    if (!p->top.moov.mehd.offset)
        return QB4_ERR_ABSENT;
    *fragment_duration = p->top.moov.fragment_duration;
    return QB4_OK;
}

// The index picks a track in the trak_first list, and the trex record is then found by that
// track's track_ID, not by its position. The order of the trex records therefore need not follow
// the tracks; the first one with the ID wins, and a track without one gives QB4_ERR_ABSENT.
qb4_retcode qb4_play_get_trex_info(void* play, uint32_t index, qb4_play_trex_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || index == 0 || !out)
        return QB4_ERR_ARG;
    qb4_trak_hdgrp* t = nullptr;
    const qb4_retcode rc = track(p, index, &t);
    if (rc != QB4_OK)
        return rc;
    for (const qb4_trex* x = p->top.moov.trex_first; x; x = x->next)
        if (x->track_ID == t->track_ID)
            return deliver(p, out, qb4_play_trex_info{x->track_ID, x->default_sample_description_index,
                                                      x->default_sample_duration, x->default_sample_size,
                                                      x->default_sample_flags});
    return QB4_ERR_ABSENT;
}

// Loads the descriptor area, looks for the first descriptor with tag 0x10 (the MP4 initial object
// descriptor), copies its profile levels, and then searches its sub-descriptors for the first tag
// 0x0E that yields a track ID. Both must be found, otherwise nothing is delivered.
qb4_retcode qb4_play_get_iods_info(void* play, qb4_play_iods_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !out)
        return QB4_ERR_ARG;
    const qb4_box_loc area = p->top.moov.iods_descr;
    if (!p->top.moov.iods.offset)
        return QB4_ERR_ABSENT;
    uint8_t* b = nullptr;
    qb4_retcode rc = readBody(p->com, p->file, area.offset, area.size, &b);
    if (rc != QB4_OK)
        return rc;
    // A descriptor header; its body is cut to the bytes left.
    const auto header = [&](uint64_t at, uint64_t left, uint8_t* tag, uint64_t* bodyAt, uint64_t* bodySize) -> qb4_retcode {
        // The end of a body never passes the end of the range it was found in. With 10 bytes left,
        // a 2-byte header and a stated total of 20, the body size is 10 - 2 = 8; with a total of 6
        // it is 6 - 2 = 4.
        qb4_tag_property t{};
        const qb4_retcode r = qb4_l_play_hndl_get_tag_property(b, at, left, &t);
        if (r != QB4_OK)
            return r;
        *tag = t.tag;
        *bodyAt = at + t.header;
        *bodySize = t.total < left ? t.total - t.header : left - t.header;
        return QB4_OK;
    };
    qb4_play_iods_info info{};
    // This is the result if the walk reaches the end without a descriptor of tag 0x10, which
    // includes an empty area.
    rc = QB4_ERR_MALFORMED;
    uint64_t at = 0;
    // A descriptor needs at least a tag byte and one length byte. The subtraction does not wrap,
    // because the cut in the lambda keeps `at` within the area.
    while (area.size - at >= 2) {
        uint8_t tag = 0;
        uint64_t bodyAt = 0, bodySize = 0;
        qb4_retcode h = header(at, area.size - at, &tag, &bodyAt, &bodySize);
        if (h != QB4_OK) {
            rc = h;
            break;
        }
        // The first descriptor with this tag ends the walk whatever comes of it; later ones are
        // not tried.
        if (tag == 0x10) {
            qb4_mp4_iod_info iod{};
            if ((rc = qb4_l_play_hndl_get_mp4_iod_info(b, bodyAt, bodySize, &iod)) != QB4_OK)
                break;
            info.ObjectDescriptorID = iod.ObjectDescriptorID;
            info.includeInlineProfileLevelFlag = iod.includeInlineProfileLevelFlag;
            info.ODProfileLevelIndication = iod.ODProfileLevelIndication;
            info.sceneProfileLevelIndication = iod.sceneProfileLevelIndication;
            info.audioProfileLevelIndication = iod.audioProfileLevelIndication;
            info.visualProfileLevelIndication = iod.visualProfileLevelIndication;
            info.graphicsProfileLevelIndication = iod.graphicsProfileLevelIndication;
            // The call above has just set rc to QB4_OK, so it goes back to malformed here and only
            // a readable track reference below makes it QB4_OK again.
            rc = QB4_ERR_MALFORMED;
            uint64_t in = iod.descriptors.offset;
            const uint64_t stop = bodyAt + bodySize;
            while (stop - in >= 2) {
                uint8_t childTag = 0;
                uint64_t childAt = 0, childSize = 0;
                // Unlike in the outer walk, the code of an unreadable child header is dropped, and
                // the result stays QB4_ERR_MALFORMED.
                if (header(in, stop - in, &childTag, &childAt, &childSize) != QB4_OK)
                    break;
                // A child with this tag that cannot be read does not end the search; the loop
                // moves on to the next child.
                if (childTag == 0x0E && qb4_l_play_hndl_get_es_id_inc_info(b, childAt, childSize, &info.track_ID) == QB4_OK) {
                    rc = QB4_OK;
                    break;
                }
                in = childAt + childSize;
            }
            break;
        }
        at = bodyAt + bodySize;
    }
    // Every way out of the loop is a break, so the block is released in this one place. `info` is
    // a local record that holds its own values, which is why it can still be delivered afterwards.
    qb4_l_com_free(p->com, b);
    return rc == QB4_OK ? deliver(p, out, info) : rc;
}

// A movie without pssh boxes gives 0 with QB4_OK, where most queries here report QB4_ERR_ABSENT
// for something not found.
qb4_retcode qb4_play_get_pssh_num(void* play, int32_t* count)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !count)
        return QB4_ERR_ARG;
    int32_t n = 0;
    for (const qb4_pssh* x = p->top.moov.pssh_first; x; x = x->next)
        ++n;
    *count = n;
    return QB4_OK;
}

qb4_retcode qb4_play_get_pssh_info(void* play, uint32_t index, qb4_play_pssh_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || index == 0 || !out)
        return QB4_ERR_ARG;
    uint32_t i = 1;
    // Both the node and its 1-based position advance in the loop header, so the `continue` below
    // keeps them in step. An index past the last node falls out of the loop to QB4_ERR_ABSENT.
    for (const qb4_pssh* x = p->top.moov.pssh_first; x; x = x->next, ++i) {
        if (i != index)
            continue;
        qb4_play_pssh_info info{};
        for (int k = 0; k < 16; ++k)
            info.SystemID[k] = x->SystemID[k];
        info.data = x->data;
        info.box = x->box;
        return deliver(p, out, info);
    }
    return QB4_ERR_ABSENT;
}

qb4_retcode qb4_play_get_track_num(void* play, uint32_t* count)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !count)
        return QB4_ERR_ARG;
    return qb4_l_play_get_trak_hdgrp_num(p->top.moov.trak_first, count);
}

// Gives the position in the trak_first list, the same list that `track` searches for the header
// queries. *index is written only when the ID was found.
qb4_retcode qb4_play_get_track_index_by_track_id(void* play, uint32_t track_ID, int32_t* index)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !index)
        return QB4_ERR_ARG;
    uint32_t i = 0;
    const qb4_retcode rc = qb4_l_play_search_trak_hdgrp_index_by_id(p->top.moov.trak_first, track_ID, &i);
    if (rc == QB4_OK)
        *index = static_cast<int32_t>(i);
    return rc;
}

qb4_retcode qb4_play_get_tkhd_info(void* play, uint32_t index, qb4_play_tkhd_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || index == 0 || !out)
        return QB4_ERR_ARG;
    qb4_trak_hdgrp* t = nullptr;
    qb4_retcode rc = track(p, index, &t);
    if (rc != QB4_OK)
        return rc;
    if (!t->tkhd.offset)
        return QB4_ERR_ABSENT;
    qb4_tkhd_box box{};
    rc = qb4_l_play_get_tkhd_info(p->com, p->file, t->tkhd.offset, t->tkhd.size, &box);
    return rc == QB4_OK ? deliver(p, out, box.info) : rc;
}

qb4_retcode qb4_play_get_mdhd_info(void* play, uint32_t index, qb4_play_mdhd_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || index == 0 || !out)
        return QB4_ERR_ARG;
    qb4_trak_hdgrp* t = nullptr;
    qb4_retcode rc = track(p, index, &t);
    if (rc != QB4_OK)
        return rc;
    if (!t->mdhd.offset)
        return QB4_ERR_ABSENT;
    qb4_mdhd_box box{};
    rc = qb4_l_play_get_mdhd_info(p->com, p->file, t->mdhd.offset, t->mdhd.size, &box);
    return rc == QB4_OK ? deliver(p, out, box.info) : rc;
}

// Returns the handler type and name recorded on the track, without reading the box again; tkhd and
// mdhd above do go back to the file.
qb4_retcode qb4_play_get_hdlr_info(void* play, uint32_t index, qb4_play_hdlr_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || index == 0 || !out)
        return QB4_ERR_ARG;
    qb4_trak_hdgrp* t = nullptr;
    const qb4_retcode rc = track(p, index, &t);
    if (rc != QB4_OK)
        return rc;
    if (!t->hdlr.offset)
        return QB4_ERR_ABSENT;
    return deliver(p, out, qb4_play_hdlr_info{t->handler_type, t->hdlr_name});
}

qb4_retcode qb4_play_get_media_header_type(void* play, uint32_t index, uint32_t* type)
{
    qb4_play_t* p = toPlay(play);
    if (!p || index == 0 || !type)
        return QB4_ERR_ARG;
    qb4_trak_smplgrp* t = nullptr;
    const qb4_retcode rc = qb4_l_play_search_trak_smplgrp_by_index(p->top.used_first, index, &t);
    if (rc != QB4_OK)
        return rc;
    // A recorded type of 0 means that the track has no known media header. The types returned here
    // tell whether the vmhd or the smhd query below applies.
    if (!t->media_header_type)
        return QB4_ERR_ABSENT;
    *type = t->media_header_type;
    return QB4_OK;
}

// Goes through mediaHeader first, so a track whose media header is an smhd gives QB4_ERR_ABSENT
// without a read from the file. The box is read only after the type has matched.
qb4_retcode qb4_play_get_vmhd_info(void* play, uint32_t index, qb4_play_vmhd_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || index == 0 || !out)
        return QB4_ERR_ARG;
    qb4_box_loc at{};
    qb4_vmhd_box box{};
    qb4_retcode rc = mediaHeader(p, index, T("vmhd"), &at);
    if (rc == QB4_OK)
        rc = qb4_l_play_get_vmhd_info(p->com, p->file, at.offset, at.size, &box);
    return rc == QB4_OK ? deliver(p, out, box.info) : rc;
}

// The counterpart of the vmhd query for tracks whose recorded media header type is 'smhd'; the
// index again counts in the used_first list.
qb4_retcode qb4_play_get_smhd_info(void* play, uint32_t index, qb4_play_smhd_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || index == 0 || !out)
        return QB4_ERR_ARG;
    qb4_box_loc at{};
    qb4_smhd_box box{};
    qb4_retcode rc = mediaHeader(p, index, T("smhd"), &at);
    if (rc == QB4_OK)
        rc = qb4_l_play_get_smhd_info(p->com, p->file, at.offset, at.size, &box);
    return rc == QB4_OK ? deliver(p, out, box.info) : rc;
}

} // extern "C"
