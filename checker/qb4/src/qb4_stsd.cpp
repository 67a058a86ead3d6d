// Sample descriptions: the stsd payload read once and parsed into entries with their configuration boxes.
#include "qb4_bytes.h"

#include <initializer_list>

using namespace qb4;

namespace {

constexpr uint32_t T(const char (&s)[5]) { return QB4_FOURCC(s[0], s[1], s[2], s[3]); }

struct ParamSet {
    uint32_t size;
    uint8_t* data;
    ParamSet* next;
};

struct Avcc {
    qb4_play_avcc_info info;
    ParamSet *sps, *pps, *ext;
};

struct Esds {
    uint8_t* descriptor;
    uint32_t descriptor_size;
    int has_config;
    qb4_play_esds_info config;
    uint8_t* dsi;
};

struct Entry {
    uint32_t kind;
    uint32_t codingname;
    uint16_t data_reference_index;
    uint16_t width, height, frame_count, depth;
    uint32_t hres, vres;
    uint8_t compressorname[32];
    uint16_t channelcount, samplesize;
    uint32_t samplerate;
    qb4_box_loc extension;
    Esds* esds;
    Avcc* avcc;
    int has_btrt;
    qb4_play_btrt_info btrt;
    int other_config; // ddts, dac3, dec3 or 3STP seen
    Entry* next;
};

} // namespace

struct qb4_stsd_hndl {
    uint32_t track;
    Entry *first, *last;
};

namespace {

void freeSets(qb4_com_t* com, ParamSet* s)
{
    while (s) {
        ParamSet* next = s->next;
        qb4_l_com_free(com, s->data);
        qb4_l_com_free(com, s);
        s = next;
    }
}

void freeEntry(qb4_com_t* com, Entry* e)
{
    if (e->esds) {
        qb4_l_com_free(com, e->esds->descriptor);
        qb4_l_com_free(com, e->esds->dsi);
        qb4_l_com_free(com, e->esds);
    }
    if (e->avcc) {
        freeSets(com, e->avcc->sps);
        freeSets(com, e->avcc->pps);
        freeSets(com, e->avcc->ext);
        qb4_l_com_free(com, e->avcc);
    }
    qb4_l_com_free(com, e);
}

qb4_retcode copyBlock(qb4_com_t* com, const uint8_t* src, uint64_t size, uint8_t** out)
{
    *out = nullptr;
    if (size == 0)
        return QB4_OK;
    *out = static_cast<uint8_t*>(qb4_l_com_malloc(com, QB4_MEM_GENERAL, size));
    if (!*out)
        return QB4_ERR_NOMEM;
    qb4_l_memcpy(com, *out, size, src, size);
    return QB4_OK;
}

// An MPEG-4 descriptor header in memory: tag, body position and body size cut to the bytes left.
qb4_retcode tag(const uint8_t* b, uint64_t at, uint64_t left, uint8_t* t, uint64_t* body, uint64_t* size)
{
    if (left < 2)
        return QB4_ERR_MALFORMED;
    *t = b[at];
    uint64_t value = 0, i = 1;
    for (;; ++i) {
        if (i >= left || i > 4)
            return QB4_ERR_MALFORMED;
        value = (value << 7) | (b[at + i] & 0x7F);
        if (!(b[at + i] & 0x80))
            break;
    }
    *body = at + i + 1;
    *size = value < left - (i + 1) ? value : left - (i + 1);
    return QB4_OK;
}

// Finds the first descriptor with the tag in [at, at + size); 512 when none.
qb4_retcode findTag(const uint8_t* b, uint64_t at, uint64_t size, uint8_t wanted, uint64_t* body, uint64_t* bodySize)
{
    const uint64_t stop = at + size;
    while (stop - at >= 2) {
        uint8_t t = 0;
        qb4_retcode rc = tag(b, at, stop - at, &t, body, bodySize);
        if (rc != QB4_OK)
            return rc;
        if (t == wanted)
            return QB4_OK;
        at = *body + *bodySize;
    }
    return QB4_ERR_ABSENT;
}

qb4_retcode parseEsds(qb4_com_t* com, const uint8_t* b, uint64_t at, uint64_t size, Esds** out)
{
    if (size < 4 || b[at] != 0)
        return QB4_ERR_MALFORMED;
    auto* esds = alloc<Esds>(com);
    if (!esds)
        return QB4_ERR_NOMEM;
    const uint64_t area = at + 4, areaSize = size - 4;
    uint64_t es = 0, esSize = 0;
    qb4_retcode rc = findTag(b, area, areaSize, 3, &es, &esSize);
    if (rc == QB4_OK) {
        if (esSize < 3) {
            rc = QB4_ERR_MALFORMED;
        } else {
            const uint8_t flags = b[es + 2];
            uint64_t used = 3;
            if (flags & 0x80)
                used += 2;
            if (flags & 0x40) {
                if (used >= esSize)
                    rc = QB4_ERR_MALFORMED;
                else
                    used += 1 + b[es + used];
            }
            if (flags & 0x20)
                used += 2;
            if (rc == QB4_OK && used > esSize)
                rc = QB4_ERR_MALFORMED;
            uint64_t dc = 0, dcSize = 0;
            if (rc == QB4_OK) {
                qb4_retcode found = findTag(b, es + used, esSize - used, 4, &dc, &dcSize);
                if (found == QB4_OK) {
                    if (dcSize < 13) {
                        rc = QB4_ERR_MALFORMED;
                    } else {
                        esds->has_config = 1;
                        esds->config.objectTypeIndication = b[dc];
                        esds->config.streamType = b[dc + 1] >> 2;
                        esds->config.upStream = (b[dc + 1] >> 1) & 1;
                        esds->config.bufferSizeDB = be24(b + dc + 2);
                        esds->config.maxBitrate = be32(b + dc + 5);
                        esds->config.avgBitrate = be32(b + dc + 9);
                        uint64_t dsi = 0, dsiSize = 0;
                        found = findTag(b, dc + 13, dcSize - 13, 5, &dsi, &dsiSize);
                        if (found == QB4_OK) {
                            rc = copyBlock(com, b + dsi, dsiSize, &esds->dsi);
                            esds->config.dsi_size = static_cast<uint32_t>(dsiSize);
                        } else if (found != QB4_ERR_ABSENT) {
                            rc = found;
                        }
                    }
                } else if (found != QB4_ERR_ABSENT) {
                    rc = found;
                }
            }
        }
    } else if (rc == QB4_ERR_ABSENT) {
        rc = QB4_OK;
    }
    if (rc == QB4_OK) {
        rc = copyBlock(com, b + area, areaSize, &esds->descriptor);
        esds->descriptor_size = static_cast<uint32_t>(areaSize);
    }
    if (rc != QB4_OK) {
        qb4_l_com_free(com, esds->dsi);
        qb4_l_com_free(com, esds->descriptor);
        qb4_l_com_free(com, esds);
        return rc;
    }
    *out = esds;
    return QB4_OK;
}

// A run of parameter sets: a 16-bit length and the bytes, for each announced set while 2 bytes remain.
qb4_retcode paramSets(qb4_com_t* com, const uint8_t* b, uint64_t& at, uint64_t stop, uint32_t announced,
                      ParamSet** list, uint32_t* held)
{
    ParamSet* last = nullptr;
    *held = 0;
    for (uint32_t i = 0; i < announced && stop - at >= 2; ++i) {
        const uint64_t length = be16(b + at);
        at += 2;
        if (length > stop - at)
            return QB4_ERR_MALFORMED;
        auto* set = alloc<ParamSet>(com);
        if (!set)
            return QB4_ERR_NOMEM;
        (last ? last->next : *list) = set;
        last = set;
        set->size = static_cast<uint32_t>(length);
        qb4_retcode rc = copyBlock(com, b + at, length, &set->data);
        if (rc != QB4_OK)
            return rc;
        at += length;
        ++*held;
    }
    return QB4_OK;
}

qb4_retcode parseAvcc(qb4_com_t* com, const uint8_t* b, uint64_t at, uint64_t size, Avcc** out)
{
    if (size < 6)
        return QB4_ERR_MALFORMED;
    auto* avcc = alloc<Avcc>(com);
    if (!avcc)
        return QB4_ERR_NOMEM;
    qb4_play_avcc_info& i = avcc->info;
    i.configurationVersion = b[at];
    i.AVCProfileIndication = b[at + 1];
    i.profile_compatibility = b[at + 2];
    i.AVCLevelIndication = b[at + 3];
    i.lengthSizeMinusOne = b[at + 4] & 3;
    const uint64_t stop = at + size;
    uint64_t pos = at + 6;
    qb4_retcode rc = paramSets(com, b, pos, stop, b[at + 5] & 0x1F, &avcc->sps, &i.sps_count);
    if (rc == QB4_OK && pos >= stop)
        rc = QB4_ERR_MALFORMED;
    if (rc == QB4_OK) {
        const uint32_t ppsAnnounced = b[pos++];
        rc = paramSets(com, b, pos, stop, ppsAnnounced, &avcc->pps, &i.pps_count);
    }
    const uint8_t profile = i.AVCProfileIndication;
    if (rc == QB4_OK && stop - pos >= 4 && (profile == 100 || profile == 110 || profile == 122 || profile == 144)) {
        i.chroma_format = b[pos] & 3;
        i.bit_depth_luma_minus8 = b[pos + 1] & 7;
        i.bit_depth_chroma_minus8 = b[pos + 2] & 7;
        const uint32_t extAnnounced = b[pos + 3];
        pos += 4;
        i.has_ext = 1;
        rc = paramSets(com, b, pos, stop, extAnnounced, &avcc->ext, &i.sps_ext_count);
    }
    if (rc != QB4_OK) {
        freeSets(com, avcc->sps);
        freeSets(com, avcc->pps);
        freeSets(com, avcc->ext);
        qb4_l_com_free(com, avcc);
        return rc;
    }
    *out = avcc;
    return QB4_OK;
}

// The child boxes of an entry after its fixed fields.
qb4_retcode parseChildren(qb4_com_t* com, const uint8_t* b, uint64_t at, uint64_t size, uint32_t handler, Entry* e)
{
    uint64_t remaining = size;
    while (remaining >= 8) {
        qb4_box_com box{};
        qb4_retcode rc = qb4_l_play_hndl_psr_box_com(b, at, remaining, &box);
        if (rc != QB4_OK)
            return rc;
        const bool configTaken = e->esds || e->avcc || e->other_config;
        if (box.type == T("esds") && !configTaken &&
            (handler == T("odsm") || handler == T("vide") || handler == T("soun"))) {
            rc = parseEsds(com, b, box.payload_offset, box.payload_size, &e->esds);
        } else if ((box.type == T("avcC") || box.type == T("avcn")) && handler == T("vide") && !e->esds && !e->avcc) {
            rc = parseAvcc(com, b, box.payload_offset, box.payload_size, &e->avcc);
        } else if ((box.type == T("ddts") || box.type == T("dac3") || box.type == T("dec3")) && handler == T("soun") &&
                   !configTaken) {
            const uint64_t minimum = box.type == T("ddts") ? 20 : box.type == T("dac3") ? 3 : 5;
            if (box.payload_size < minimum)
                return QB4_ERR_MALFORMED;
            e->other_config = box.type;
        } else if (box.type == T("btrt") && handler == T("subt") && !e->has_btrt) {
            if (box.payload_size < 12)
                return QB4_ERR_MALFORMED;
            const uint8_t* r = b + box.payload_offset;
            e->has_btrt = 1;
            e->btrt = qb4_play_btrt_info{be32(r), be32(r + 4), be32(r + 8)};
        } else if (box.type == T("3STP") && handler == T("GRAP") && !e->other_config) {
            if (box.payload_size == 0)
                return QB4_ERR_MALFORMED;
            const uint8_t top = b[box.payload_offset] >> 5;
            if ((top == 1 || top == 2) && box.payload_size < 7)
                return QB4_ERR_MALFORMED;
            e->other_config = box.type;
        }
        if (rc != QB4_OK)
            return rc;
        at += box.size;
        remaining -= box.size;
    }
    return QB4_OK;
}

qb4_retcode parseEntry(qb4_com_t* com, const uint8_t* b, const qb4_box_com& box, uint32_t handler, uint64_t fileOffset,
                       Entry* e)
{
    const uint8_t* r = b + box.payload_offset;
    const uint64_t size = box.payload_size;
    uint64_t fixed = 0;
    switch (handler) {
    case T("vide"):
        fixed = 78;
        break;
    case T("soun"):
        fixed = 28;
        break;
    case T("GRAP"):
        fixed = 32;
        break;
    case T("odsm"):
    case T("meta"):
        fixed = 8;
        break;
    case T("BKDT"):
    case T("PKDT"):
        fixed = 12;
        break;
    case T("subt"):
        fixed = 9;
        break;
    default:
        return QB4_OK; // kind 0: only the coding name
    }
    if (size < fixed)
        return QB4_ERR_MALFORMED;
    e->data_reference_index = be16(r + 6);
    uint64_t children = fixed;
    switch (handler) {
    case T("vide"):
        e->width = be16(r + 24);
        e->height = be16(r + 26);
        e->hres = be32(r + 28);
        e->vres = be32(r + 32);
        e->frame_count = be16(r + 40);
        for (int i = 0; i < 32; ++i)
            e->compressorname[i] = r[42 + i];
        e->depth = be16(r + 74);
        break;
    case T("soun"):
        e->channelcount = be16(r + 16);
        e->samplesize = be16(r + 18);
        e->samplerate = be32(r + 24);
        e->extension = loc(fileOffset + box.payload_offset + 28, size - 28);
        break;
    case T("meta"):
        e->extension = loc(fileOffset + box.payload_offset + 8, size - 8);
        break;
    case T("subt"): {
        // Three zero-terminated strings from byte 8; each terminator must lie in the payload.
        uint64_t at = 8;
        for (int s = 0; s < 3; ++s) {
            while (at < size && r[at] != 0)
                ++at;
            if (at >= size)
                return QB4_ERR_MALFORMED;
            ++at;
            if (s == 0 && at >= size)
                return QB4_ERR_MALFORMED;
        }
        children = at;
        break;
    }
    default:
        break;
    }
    if (handler != T("BKDT") && handler != T("PKDT")) {
        qb4_retcode rc = parseChildren(com, b, box.payload_offset + children, size - children, handler, e);
        if (rc != QB4_OK)
            return rc;
    }
    switch (handler) {
    case T("vide"):
        e->kind = e->avcc ? 2 : 1;
        break;
    case T("soun"):
        e->kind = e->other_config == T("ddts") ? 10 : e->other_config == T("dac3") ? 11 : e->other_config == T("dec3") ? 12 : 3;
        break;
    case T("odsm"):
        e->kind = 4;
        break;
    case T("BKDT"):
        e->kind = 5;
        break;
    case T("meta"):
        e->kind = 6;
        break;
    case T("PKDT"):
        e->kind = 7;
        break;
    case T("GRAP"):
        e->kind = e->other_config ? 9 : 8;
        break;
    case T("subt"):
        e->kind = 13;
        break;
    default:
        break;
    }
    return QB4_OK;
}

qb4_retcode parseEntries(qb4_com_t* com, const uint8_t* b, uint64_t size, uint32_t handler, uint32_t count,
                         qb4_stsd_hndl* h, uint64_t fileOffset)
{
    uint64_t at = 0, remaining = size;
    for (uint32_t parsed = 0; parsed < count && remaining >= 8; ++parsed) {
        qb4_box_com box{};
        qb4_retcode rc = qb4_l_play_hndl_psr_box_com(b, at, remaining, &box);
        if (rc != QB4_OK)
            return rc;
        auto* e = alloc<Entry>(com);
        if (!e)
            return QB4_ERR_NOMEM;
        e->codingname = box.type;
        rc = parseEntry(com, b, box, handler, fileOffset, e);
        if (rc != QB4_OK) {
            freeEntry(com, e);
            return rc;
        }
        append(h->first, h->last, e);
        at += box.size;
        remaining -= box.size;
    }
    return QB4_OK;
}

void freeHandle(qb4_com_t* com, qb4_stsd_hndl* h)
{
    while (h->first) {
        Entry* next = h->first->next;
        freeEntry(com, h->first);
        h->first = next;
    }
    qb4_l_com_free(com, h);
}

// Finds the handle's entry; with a handler given, the track's handler must be it (2 otherwise).
qb4_retcode entry(qb4_play_t* p, qb4_stsd_hndl* h, uint32_t index, uint32_t handler, Entry** out)
{
    if (!p || !h || index == 0)
        return QB4_ERR_ARG;
    if (handler) {
        qb4_trak_hdgrp* t = nullptr;
        qb4_retcode rc = qb4_l_play_search_trak_hdgrp_by_index(p->top.moov.trak_first, h->track, &t);
        if (rc != QB4_OK)
            return rc;
        if (t->handler_type != handler)
            return QB4_ERR_KIND;
    }
    uint32_t i = 1;
    for (Entry* e = h->first; e; e = e->next, ++i) {
        if (i == index) {
            *out = e;
            return QB4_OK;
        }
    }
    return QB4_ERR_ABSENT;
}

template <typename R>
qb4_retcode deliver(qb4_play_t* p, R* out, const R& value)
{
    qb4_l_memset(p->com, out, 0, sizeof(R));
    qb4_l_memcpy(p->com, out, sizeof(R), &value, sizeof(R));
    return QB4_OK;
}

qb4_retcode copyOut(qb4_play_t* p, const uint8_t* data, uint32_t size, uint32_t capacity, void* buffer)
{
    if (!buffer)
        return QB4_ERR_ARG;
    if (size == 0 || !data)
        return QB4_ERR_ABSENT;
    if (capacity < size)
        return QB4_ERR_ARG;
    qb4_l_memset(p->com, buffer, 0, capacity);
    qb4_l_memcpy(p->com, buffer, capacity, data, size);
    return QB4_OK;
}

bool kindIn(uint32_t kind, std::initializer_list<uint32_t> kinds)
{
    for (uint32_t k : kinds)
        if (k == kind)
            return true;
    return false;
}

ParamSet* nth(ParamSet* s, uint32_t n)
{
    for (uint32_t i = 1; s; s = s->next, ++i)
        if (i == n)
            return s;
    return nullptr;
}

qb4_retcode setOf(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t set, bool pps, ParamSet** out)
{
    qb4_play_t* p = toPlay(play);
    Entry* e = nullptr;
    if (set == 0)
        return QB4_ERR_ARG;
    qb4_retcode rc = entry(p, stsd, index, 0, &e);
    if (rc != QB4_OK)
        return rc;
    if (e->kind != 2 || !e->avcc)
        return QB4_ERR_KIND;
    *out = nth(pps ? e->avcc->pps : e->avcc->sps, set);
    return *out ? QB4_OK : QB4_ERR_ABSENT;
}

} // namespace

extern "C" {

qb4_retcode qb4_play_init_stsd(void* play, uint32_t track, qb4_stsd_hndl** out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || track == 0 || !out)
        return QB4_ERR_ARG;
    qb4_trak_smplgrp* used = nullptr;
    qb4_retcode rc = qb4_l_play_search_trak_smplgrp_by_index(p->top.used_first, track, &used);
    if (rc != QB4_OK)
        return rc;
    if (!used->stsd_entries.offset)
        return QB4_ERR_ABSENT;
    qb4_trak_hdgrp* header = nullptr;
    if ((rc = qb4_l_play_search_trak_hdgrp_by_index(p->top.moov.trak_first, track, &header)) != QB4_OK)
        return rc;
    auto* h = alloc<qb4_stsd_hndl>(p->com);
    if (!h)
        return QB4_ERR_NOMEM;
    h->track = track;
    if (used->stsd_count > 0) {
        uint8_t* body = nullptr;
        rc = readBody(p->com, p->file, used->stsd_entries.offset, used->stsd_entries.size, &body);
        if (rc == QB4_OK && body)
            rc = parseEntries(p->com, body, used->stsd_entries.size, header->handler_type, used->stsd_count, h,
                              used->stsd_entries.offset);
        qb4_l_com_free(p->com, body);
    }
    if (rc != QB4_OK) {
        freeHandle(p->com, h);
        return rc;
    }
    *out = h;
    return QB4_OK;
}

qb4_retcode qb4_play_fin_stsd(void* play, qb4_stsd_hndl* stsd)
{
    qb4_play_t* p = toPlay(play);
    if (p && stsd)
        freeHandle(p->com, stsd);
    return QB4_OK;
}

qb4_retcode qb4_play_get_stsd_entry_num(void* play, qb4_stsd_hndl* stsd, uint32_t* count)
{
    if (!play || !stsd || !count)
        return QB4_ERR_ARG;
    uint32_t n = 0;
    for (Entry* e = stsd->first; e; e = e->next)
        ++n;
    *count = n;
    return QB4_OK;
}

qb4_retcode qb4_play_get_stsd_entry_type(void* play, qb4_stsd_hndl* stsd, uint32_t index, qb4_stsd_entry_type* type)
{
    static const qb4_stsd_entry_type kPublic[14] = {
        QB4_STSD_OTHER,    QB4_STSD_VISUAL,   QB4_STSD_VISUAL, QB4_STSD_AUDIO, QB4_STSD_MPEG4_SYSTEMS,
        QB4_STSD_BOOK,     QB4_STSD_METADATA, QB4_STSD_PACKED, QB4_STSD_GRAPHICS, QB4_STSD_GRAPHICS,
        QB4_STSD_DTS,      QB4_STSD_AC3,      QB4_STSD_EC3,    QB4_STSD_SUBTITLE};
    if (!type)
        return QB4_ERR_ARG;
    Entry* e = nullptr;
    const qb4_retcode rc = entry(toPlay(play), stsd, index, 0, &e);
    if (rc != QB4_OK)
        return rc;
    *type = e->kind < 14 ? kPublic[e->kind] : QB4_STSD_OTHER;
    return QB4_OK;
}

qb4_retcode qb4_play_get_stsd_visual_sample_entry_info(void* play, qb4_stsd_hndl* stsd, uint32_t index,
                                                       qb4_play_visual_sample_entry_info* out)
{
    qb4_play_t* p = toPlay(play);
    Entry* e = nullptr;
    if (!out)
        return QB4_ERR_ARG;
    qb4_retcode rc = entry(p, stsd, index, T("vide"), &e);
    if (rc != QB4_OK)
        return rc;
    if (e->kind != 1 && e->kind != 2)
        return QB4_ERR_INTERNAL;
    qb4_play_visual_sample_entry_info i{};
    i.entry_kind = e->kind;
    i.codingname = e->codingname;
    i.data_reference_index = e->data_reference_index;
    i.width = e->width;
    i.height = e->height;
    i.horizresolution_integer = static_cast<uint16_t>(e->hres >> 16);
    i.horizresolution_fraction = static_cast<uint16_t>(e->hres);
    i.vertresolution_integer = static_cast<uint16_t>(e->vres >> 16);
    i.vertresolution_fraction = static_cast<uint16_t>(e->vres);
    i.frame_count = e->frame_count;
    for (int k = 0; k < 32; ++k)
        i.compressorname[k] = e->compressorname[k];
    i.depth = e->depth;
    return deliver(p, out, i);
}

// Finds the handle's entry, which must be of `kind`; `mismatch` is returned for an entry of another kind.
static qb4_retcode entryOfKind(qb4_play_t* p, qb4_stsd_hndl* stsd, uint32_t index, uint32_t handler, uint32_t kind,
                               qb4_retcode mismatch, Entry** out)
{
    const qb4_retcode rc = entry(p, stsd, index, handler, out);
    if (rc != QB4_OK)
        return rc;
    return (*out)->kind != kind ? mismatch : QB4_OK;
}

static qb4_retcode audioInfo(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t kind,
                             qb4_play_audio_sample_entry_info* out)
{
    qb4_play_t* p = toPlay(play);
    Entry* e = nullptr;
    if (!out)
        return QB4_ERR_ARG;
    const qb4_retcode rc = entryOfKind(p, stsd, index, T("soun"), kind, QB4_ERR_KIND, &e);
    if (rc != QB4_OK)
        return rc;
    return deliver(p, out, qb4_play_audio_sample_entry_info{e->kind, e->codingname, e->data_reference_index,
                                                            e->channelcount, e->samplesize,
                                                            static_cast<uint16_t>(e->samplerate >> 16),
                                                            static_cast<uint16_t>(e->samplerate)});
}

qb4_retcode qb4_play_get_stsd_audio_sample_entry_info(void* play, qb4_stsd_hndl* stsd, uint32_t index,
                                                      qb4_play_audio_sample_entry_info* out)
{
    return audioInfo(play, stsd, index, 3, out);
}

qb4_retcode qb4_play_get_stsd_dts_sample_entry_info(void* play, qb4_stsd_hndl* stsd, uint32_t index,
                                                    qb4_play_audio_sample_entry_info* out)
{
    return audioInfo(play, stsd, index, 10, out);
}

static qb4_retcode ac3Info(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t kind,
                           qb4_play_ac3_sample_entry_info* out)
{
    qb4_play_t* p = toPlay(play);
    Entry* e = nullptr;
    if (!out)
        return QB4_ERR_ARG;
    const qb4_retcode rc = entryOfKind(p, stsd, index, T("soun"), kind, QB4_ERR_KIND, &e);
    if (rc != QB4_OK)
        return rc;
    return deliver(p, out, qb4_play_ac3_sample_entry_info{e->kind, e->codingname, e->data_reference_index,
                                                          e->channelcount, e->samplesize,
                                                          static_cast<uint16_t>(e->samplerate >> 16)});
}

qb4_retcode qb4_play_get_stsd_ac3_sample_entry_info(void* play, qb4_stsd_hndl* stsd, uint32_t index,
                                                    qb4_play_ac3_sample_entry_info* out)
{
    return ac3Info(play, stsd, index, 11, out);
}

qb4_retcode qb4_play_get_stsd_ec3_sample_entry_info(void* play, qb4_stsd_hndl* stsd, uint32_t index,
                                                    qb4_play_ac3_sample_entry_info* out)
{
    return ac3Info(play, stsd, index, 12, out);
}

static qb4_retcode basicInfo(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t handler, uint32_t kind,
                             qb4_play_basic_sample_entry_info* out)
{
    qb4_play_t* p = toPlay(play);
    Entry* e = nullptr;
    if (!out)
        return QB4_ERR_ARG;
    const qb4_retcode rc = entryOfKind(p, stsd, index, handler, kind, QB4_ERR_INTERNAL, &e);
    if (rc != QB4_OK)
        return rc;
    return deliver(p, out, qb4_play_basic_sample_entry_info{e->kind, e->codingname, e->data_reference_index});
}

qb4_retcode qb4_play_get_stsd_mpeg_sample_entry_info(void* play, qb4_stsd_hndl* stsd, uint32_t index,
                                                     qb4_play_basic_sample_entry_info* out)
{
    return basicInfo(play, stsd, index, T("odsm"), 4, out);
}

qb4_retcode qb4_play_get_stsd_metadata_sample_entry_info(void* play, qb4_stsd_hndl* stsd, uint32_t index,
                                                         qb4_play_basic_sample_entry_info* out)
{
    return basicInfo(play, stsd, index, T("meta"), 6, out);
}

static qb4_retcode esdsOf(void* play, qb4_stsd_hndl* stsd, uint32_t index, Esds** out)
{
    Entry* e = nullptr;
    qb4_retcode rc = entry(toPlay(play), stsd, index, 0, &e);
    if (rc != QB4_OK)
        return rc;
    if (!kindIn(e->kind, {1, 3, 4}))
        return QB4_ERR_KIND;
    *out = e->esds;
    return e->esds ? QB4_OK : QB4_ERR_ABSENT;
}

qb4_retcode qb4_play_get_stsd_mpeg4_esd_size(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t* size)
{
    Esds* esds = nullptr;
    if (!size)
        return QB4_ERR_ARG;
    const qb4_retcode rc = esdsOf(play, stsd, index, &esds);
    if (rc == QB4_OK)
        *size = esds->descriptor_size;
    return rc;
}

qb4_retcode qb4_play_get_stsd_mpeg4_esd_body(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t capacity,
                                             void* buffer)
{
    Esds* esds = nullptr;
    if (!buffer)
        return QB4_ERR_ARG;
    const qb4_retcode rc = esdsOf(play, stsd, index, &esds);
    return rc != QB4_OK ? rc : copyOut(toPlay(play), esds->descriptor, esds->descriptor_size, capacity, buffer);
}

qb4_retcode qb4_play_get_stsd_mpeg4_esds_info(void* play, qb4_stsd_hndl* stsd, uint32_t index, qb4_play_esds_info* out)
{
    Esds* esds = nullptr;
    if (!out)
        return QB4_ERR_ARG;
    const qb4_retcode rc = esdsOf(play, stsd, index, &esds);
    if (rc != QB4_OK)
        return rc;
    if (!esds->has_config)
        return QB4_ERR_ABSENT;
    return deliver(toPlay(play), out, esds->config);
}

qb4_retcode qb4_play_get_stsd_mpeg4_esds_dsi_body(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t capacity,
                                                  void* buffer)
{
    Esds* esds = nullptr;
    if (!buffer)
        return QB4_ERR_ARG;
    const qb4_retcode rc = esdsOf(play, stsd, index, &esds);
    return rc != QB4_OK ? rc : copyOut(toPlay(play), esds->dsi, esds->config.dsi_size, capacity, buffer);
}

qb4_retcode qb4_play_get_stsd_avc1_avcc_info(void* play, qb4_stsd_hndl* stsd, uint32_t index, qb4_play_avcc_info* out)
{
    Entry* e = nullptr;
    if (!out)
        return QB4_ERR_ARG;
    const qb4_retcode rc = entry(toPlay(play), stsd, index, 0, &e);
    if (rc != QB4_OK)
        return rc;
    if (e->kind != 2 || !e->avcc)
        return QB4_ERR_KIND;
    return deliver(toPlay(play), out, e->avcc->info);
}

qb4_retcode qb4_play_get_stsd_avc1_sps_size(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t set, uint32_t* size)
{
    ParamSet* s = nullptr;
    if (!size)
        return QB4_ERR_ARG;
    const qb4_retcode rc = setOf(play, stsd, index, set, false, &s);
    if (rc == QB4_OK)
        *size = s->size;
    return rc;
}

qb4_retcode qb4_play_get_stsd_avc1_pps_size(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t set, uint32_t* size)
{
    ParamSet* s = nullptr;
    if (!size)
        return QB4_ERR_ARG;
    const qb4_retcode rc = setOf(play, stsd, index, set, true, &s);
    if (rc == QB4_OK)
        *size = s->size;
    return rc;
}

qb4_retcode qb4_play_get_stsd_avc1_sps_body(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t set,
                                            uint32_t capacity, void* buffer)
{
    ParamSet* s = nullptr;
    if (!buffer)
        return QB4_ERR_ARG;
    const qb4_retcode rc = setOf(play, stsd, index, set, false, &s);
    return rc != QB4_OK ? rc : copyOut(toPlay(play), s->data, s->size, capacity, buffer);
}

qb4_retcode qb4_play_get_stsd_avc1_pps_body(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t set,
                                            uint32_t capacity, void* buffer)
{
    ParamSet* s = nullptr;
    if (!buffer)
        return QB4_ERR_ARG;
    const qb4_retcode rc = setOf(play, stsd, index, set, true, &s);
    return rc != QB4_OK ? rc : copyOut(toPlay(play), s->data, s->size, capacity, buffer);
}

qb4_retcode qb4_play_get_stsd_entry_btrt_info(void* play, qb4_stsd_hndl* stsd, uint32_t index, qb4_play_btrt_info* out)
{
    Entry* e = nullptr;
    if (!out)
        return QB4_ERR_ARG;
    const qb4_retcode rc = entry(toPlay(play), stsd, index, 0, &e);
    if (rc != QB4_OK)
        return rc;
    if (e->kind != 13)
        return QB4_ERR_KIND;
    if (!e->has_btrt)
        return QB4_ERR_ABSENT;
    return deliver(toPlay(play), out, e->btrt);
}

qb4_retcode qb4_play_get_stsd_entry_extend_info(void* play, qb4_stsd_hndl* stsd, uint32_t index,
                                                qb4_play_stsd_entry_extend_info* out)
{
    Entry* e = nullptr;
    if (!out)
        return QB4_ERR_ARG;
    const qb4_retcode rc = entry(toPlay(play), stsd, index, 0, &e);
    if (rc != QB4_OK)
        return rc;
    if (!kindIn(e->kind, {3, 6, 10, 11, 12}))
        return QB4_ERR_KIND;
    return deliver(toPlay(play), out, qb4_play_stsd_entry_extend_info{e->extension.offset, e->extension.size});
}

} // extern "C"
