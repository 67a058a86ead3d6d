// File-level, movie and track header queries: each re-reads its box from the recorded location.
#include "qb4_bytes.h"

using namespace qb4;

namespace {

constexpr uint32_t T(const char (&s)[5]) { return QB4_FOURCC(s[0], s[1], s[2], s[3]); }

template <typename R>
qb4_retcode deliver(qb4_play_t* p, R* out, const R& value)
{
    qb4_l_memset(p->com, out, 0, sizeof(R));
    qb4_l_memcpy(p->com, out, sizeof(R), &value, sizeof(R));
    return QB4_OK;
}

// Reads a whole payload of a version 0/1 box and checks its minimum for the version read.
qb4_retcode readVersioned(qb4_play_t* p, const qb4_box_loc& payload, uint64_t min0, uint64_t min1, uint8_t** body)
{
    if (!payload.offset)
        return QB4_ERR_ABSENT;
    if (payload.size < min0 || payload.size < 4)
        return QB4_ERR_MALFORMED;
    uint8_t b[4];
    qb4_retcode rc = qb4_l_fread_at(p->com, p->file, payload.offset, b, 4);
    if (rc != QB4_OK)
        return rc;
    if (b[0] > 1 || (b[0] == 1 && payload.size < min1))
        return QB4_ERR_MALFORMED;
    return readBody(p->com, p->file, payload.offset, payload.size, body);
}

qb4_retcode track(qb4_play_t* p, uint32_t index, qb4_trak_hdgrp** out)
{
    return qb4_l_play_search_trak_hdgrp_by_index(p->top.moov.trak_first, index, out);
}

// Reads the first `wanted` bytes of a track's media header, which must be a version 0 box of `type`.
qb4_retcode mediaHeader(qb4_play_t* p, uint32_t index, uint32_t type, uint8_t* b, uint64_t wanted)
{
    qb4_trak_smplgrp* t = nullptr;
    qb4_retcode rc = qb4_l_play_search_trak_smplgrp_by_index(p->top.used_first, index, &t);
    if (rc != QB4_OK)
        return rc;
    if (t->media_header_type != type)
        return QB4_ERR_ABSENT;
    if ((rc = readFixed(p->com, p->file, t->media_header.offset, t->media_header.size, b, wanted)) != QB4_OK)
        return rc;
    return b[0] != 0 ? QB4_ERR_MALFORMED : QB4_OK;
}

void matrix(const uint8_t* b, uint32_t out[9])
{
    for (int i = 0; i < 9; ++i)
        out[i] = be32(b + 4 * i);
}

qb4_retcode brands(qb4_play_t* p, uint8_t** body, uint64_t* count)
{
    const qb4_box_loc& ftyp = p->top.ftyp;
    if (!ftyp.offset)
        return QB4_ERR_ABSENT;
    if (ftyp.size < 8)
        return QB4_ERR_MALFORMED;
    *count = (ftyp.size - 8) / 4;
    return readBody(p->com, p->file, ftyp.offset + 8, *count * 4, body);
}

} // namespace

extern "C" {

qb4_retcode qb4_play_get_ftyp_info(void* play, qb4_play_ftyp_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !out)
        return QB4_ERR_ARG;
    if (!p->top.ftyp.offset)
        return QB4_ERR_ABSENT;
    uint8_t b[8];
    const qb4_retcode rc = readFixed(p->com, p->file, p->top.ftyp.offset, p->top.ftyp.size, b, 8);
    if (rc != QB4_OK)
        return rc;
    return deliver(p, out, qb4_play_ftyp_info{be32(b), be32(b + 4)});
}

qb4_retcode qb4_play_get_compatible_brand_num(void* play, uint32_t* count)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !count)
        return QB4_ERR_ARG;
    if (!p->top.ftyp.offset)
        return QB4_ERR_ABSENT;
    if (p->top.ftyp.size < 8)
        return QB4_ERR_MALFORMED;
    const uint64_t n = (p->top.ftyp.size - 8) / 4;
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
    uint8_t* body = nullptr;
    uint64_t count = 0;
    qb4_retcode rc = brands(p, &body, &count);
    if (rc != QB4_OK)
        return rc;
    if (count == 0)
        return QB4_ERR_ABSENT;
    int32_t found = 0;
    for (uint64_t i = 0; i < count && !found; ++i)
        found = be32(body + 4 * i) == brand;
    qb4_l_com_free(p->com, body);
    *flag = found;
    return QB4_OK;
}

qb4_retcode qb4_play_get_compatible_brand(void* play, uint32_t index, uint32_t* brand)
{
    qb4_play_t* p = toPlay(play);
    if (!p || index == 0 || !brand)
        return QB4_ERR_ARG;
    if (!p->top.ftyp.offset)
        return QB4_ERR_ABSENT;
    if (p->top.ftyp.size < 8)
        return QB4_ERR_MALFORMED;
    if ((p->top.ftyp.size - 8) / 4 < index)
        return QB4_ERR_ABSENT;
    uint8_t b[4];
    const qb4_retcode rc = qb4_l_fread_at(p->com, p->file, p->top.ftyp.offset + 8 + 4ull * (index - 1), b, 4);
    if (rc == QB4_OK)
        *brand = be32(b);
    return rc;
}

qb4_retcode qb4_play_get_pdin_entry_num(void* play, uint32_t* count)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !count)
        return QB4_ERR_ARG;
    if (!p->top.pdin.offset)
        return QB4_ERR_ABSENT;
    return qb4_l_play_get_entry_count(p->top.pdin_entries.size, 8, 0xFFFFFFFFu, count);
}

qb4_retcode qb4_play_get_pdin_entry_info(void* play, uint32_t index, qb4_play_pdin_entry_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || index == 0 || !out)
        return QB4_ERR_ARG;
    if (!p->top.pdin.offset || p->top.pdin_entries.size / 8 < index)
        return QB4_ERR_ABSENT;
    uint8_t b[8];
    const qb4_retcode rc = qb4_l_fread_at(p->com, p->file, p->top.pdin_entries.offset + 8ull * (index - 1), b, 8);
    if (rc != QB4_OK)
        return rc;
    return deliver(p, out, qb4_play_pdin_entry_info{be32(b), be32(b + 4)});
}

qb4_retcode qb4_play_get_bloc_info(void* play, qb4_play_bloc_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !out)
        return QB4_ERR_ARG;
    if (!p->top.bloc.offset)
        return QB4_ERR_ABSENT;
    uint8_t b[516];
    const qb4_retcode rc = readFixed(p->com, p->file, p->top.bloc.offset, p->top.bloc.size, b, 516);
    if (rc != QB4_OK)
        return rc;
    qb4_play_bloc_info info{};
    for (int i = 0; i < 256; ++i) {
        info.base_location[i] = b[4 + i];
        info.purchase_location[i] = b[260 + i];
    }
    return deliver(p, out, info);
}

qb4_retcode qb4_play_get_mvhd_info(void* play, qb4_play_mvhd_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !out)
        return QB4_ERR_ARG;
    uint8_t* b = nullptr;
    qb4_retcode rc = readVersioned(p, p->top.moov.mvhd, 100, 112, &b);
    if (rc != QB4_OK)
        return rc;
    qb4_play_mvhd_info info{};
    const uint8_t* r = b + 4;
    if (b[0] == 1) {
        info.creation_time = be64(r);
        info.modification_time = be64(r + 8);
        info.timescale = be32(r + 16);
        info.duration = be64(r + 20);
        r += 28;
    } else {
        info.creation_time = be32(r);
        info.modification_time = be32(r + 4);
        info.timescale = be32(r + 8);
        info.duration = be32(r + 12);
        r += 16;
    }
    info.rate_integer = be16(r);
    info.rate_fraction = be16(r + 2);
    info.volume_integer = r[4];
    info.volume_fraction = r[5];
    matrix(r + 16, info.matrix);
    info.next_track_ID = be32(r + 16 + 36 + 24);
    qb4_l_com_free(p->com, b);
    return deliver(p, out, info);
}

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
    if (!p->top.moov.mehd.offset)
        return QB4_ERR_ABSENT;
    *fragment_duration = p->top.moov.fragment_duration;
    return QB4_OK;
}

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
    // Descriptor header: a tag byte and a size of up to four 7-bit bytes.
    const auto header = [&](uint64_t at, uint64_t left, uint8_t* tag, uint64_t* bodyAt, uint64_t* bodySize) -> qb4_retcode {
        if (left < 2)
            return QB4_ERR_MALFORMED;
        *tag = b[at];
        uint64_t size = 0;
        uint64_t i = 1;
        for (;; ++i) {
            if (i >= left || i > 4)
                return QB4_ERR_MALFORMED;
            size = (size << 7) | (b[at + i] & 0x7F);
            if (!(b[at + i] & 0x80))
                break;
        }
        const uint64_t head = i + 1;
        *bodyAt = at + head;
        *bodySize = size < left - head ? size : left - head;
        return QB4_OK;
    };
    qb4_play_iods_info info{};
    rc = QB4_ERR_MALFORMED;
    uint64_t at = 0;
    while (area.size - at >= 2) {
        uint8_t tag = 0;
        uint64_t bodyAt = 0, bodySize = 0;
        qb4_retcode h = header(at, area.size - at, &tag, &bodyAt, &bodySize);
        if (h != QB4_OK) {
            rc = h;
            break;
        }
        if (tag == 0x10) {
            if (bodySize < 7) {
                rc = QB4_ERR_MALFORMED;
                break;
            }
            const uint16_t word = be16(b + bodyAt);
            if (word & 0x20) {
                rc = QB4_ERR_MALFORMED;
                break;
            }
            info.ObjectDescriptorID = word >> 6;
            info.includeInlineProfileLevelFlag = (word >> 4) & 1;
            info.ODProfileLevelIndication = b[bodyAt + 2];
            info.sceneProfileLevelIndication = b[bodyAt + 3];
            info.audioProfileLevelIndication = b[bodyAt + 4];
            info.visualProfileLevelIndication = b[bodyAt + 5];
            info.graphicsProfileLevelIndication = b[bodyAt + 6];
            uint64_t in = bodyAt + 7;
            const uint64_t stop = bodyAt + bodySize;
            while (stop - in >= 2) {
                uint8_t childTag = 0;
                uint64_t childAt = 0, childSize = 0;
                if (header(in, stop - in, &childTag, &childAt, &childSize) != QB4_OK)
                    break;
                if (childTag == 0x0E && childSize >= 4) {
                    info.track_ID = be32(b + childAt);
                    rc = QB4_OK;
                    break;
                }
                in = childAt + childSize;
            }
            break;
        }
        at = bodyAt + bodySize;
    }
    qb4_l_com_free(p->com, b);
    return rc == QB4_OK ? deliver(p, out, info) : rc;
}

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
    uint8_t* b = nullptr;
    if ((rc = readVersioned(p, t->tkhd, 84, 96, &b)) != QB4_OK)
        return rc;
    qb4_play_tkhd_info info{};
    info.flags = be32(b) & 0x00FFFFFFu;
    const uint8_t* r = b + 4;
    if (b[0] == 1) {
        info.creation_time = be64(r);
        info.modification_time = be64(r + 8);
        info.track_ID = be32(r + 16);
        info.duration = be64(r + 24);
        r += 32;
    } else {
        info.creation_time = be32(r);
        info.modification_time = be32(r + 4);
        info.track_ID = be32(r + 8);
        info.duration = be32(r + 16);
        r += 20;
    }
    info.layer = be16(r + 8);
    info.alternate_group = be16(r + 10);
    info.volume_integer = r[12];
    info.volume_fraction = r[13];
    matrix(r + 16, info.matrix);
    info.width_integer = be16(r + 52);
    info.width_fraction = be16(r + 54);
    info.height_integer = be16(r + 56);
    info.height_fraction = be16(r + 58);
    qb4_l_com_free(p->com, b);
    return deliver(p, out, info);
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
    uint8_t* b = nullptr;
    if ((rc = readVersioned(p, t->mdhd, 24, 36, &b)) != QB4_OK)
        return rc;
    qb4_play_mdhd_info info{};
    const uint8_t* r = b + 4;
    if (b[0] == 1) {
        info.creation_time = be64(r);
        info.modification_time = be64(r + 8);
        info.timescale = be32(r + 16);
        info.duration = be64(r + 20);
        info.language = be16(r + 28) & 0x7FFF;
    } else {
        info.creation_time = be32(r);
        info.modification_time = be32(r + 4);
        info.timescale = be32(r + 8);
        info.duration = be32(r + 12);
        info.language = be16(r + 16) & 0x7FFF;
    }
    qb4_l_com_free(p->com, b);
    return deliver(p, out, info);
}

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
    if (!t->media_header_type)
        return QB4_ERR_ABSENT;
    *type = t->media_header_type;
    return QB4_OK;
}

qb4_retcode qb4_play_get_vmhd_info(void* play, uint32_t index, qb4_play_vmhd_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || index == 0 || !out)
        return QB4_ERR_ARG;
    uint8_t b[12];
    const qb4_retcode rc = mediaHeader(p, index, T("vmhd"), b, 12);
    return rc == QB4_OK ? deliver(p, out, qb4_play_vmhd_info{be16(b + 4), {be16(b + 6), be16(b + 8), be16(b + 10)}})
                        : rc;
}

qb4_retcode qb4_play_get_smhd_info(void* play, uint32_t index, qb4_play_smhd_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || index == 0 || !out)
        return QB4_ERR_ARG;
    uint8_t b[8];
    const qb4_retcode rc = mediaHeader(p, index, T("smhd"), b, 8);
    return rc == QB4_OK ? deliver(p, out, qb4_play_smhd_info{static_cast<int8_t>(b[4]), b[5]}) : rc;
}

} // extern "C"
