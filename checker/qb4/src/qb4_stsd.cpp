// Sample descriptions: the stsd payload read once and parsed into entries with their configuration boxes.
#include "qb4_bytes.h"

#include <initializer_list>

using namespace qb4;

namespace {

// Packs a four-letter code at compile time, which allows its use in case labels. The array of 5
// counts the terminator, so a literal of any other length does not compile.
constexpr uint32_t T(const char (&s)[5]) { return QB4_FOURCC(s[0], s[1], s[2], s[3]); }

// One parameter set of a singly linked list that owns its bytes. data is null for a set of length
// 0.
struct ParamSet {
    uint32_t size;
    uint8_t* data;
    ParamSet* next;
};

// A parsed AVC configuration with its three parameter set lists. It owns the lists, and the counts
// in info tell how many sets were really read. The same record is handed out as qb4_frgmnt_avcn.
struct Avcc {
    qb4_play_avcc_info info;
    ParamSet *sps, *pps, *ext;
};

// A parsed esds box. It holds the raw descriptor bytes for the caller and the decoder fields taken
// from them.
struct Esds {
    // The payload behind the four version and flag bytes, kept even when no decoder configuration
    // was found in it.
    uint8_t* descriptor;
    uint32_t descriptor_size;
    // Tells whether config was filled; the length of dsi is kept in config.dsi_size.
    int has_config;
    qb4_play_esds_info config;
    uint8_t* dsi;
};

// One sample description of any handler. Only the fields of its kind are filled, and the rest stay
// zero, which the cleanup and the queries count on. The entry owns all that its pointers lead to.
struct Entry {
    // 0 other, 1 visual without an AVC configuration, 2 visual with one, 3 audio, 4 odsm, 5 BKDT,
    // 6 meta, 7 PKDT, 8 GRAP without 3STP, 9 GRAP with it, 10 audio with ddts, 11 with dac3, 12
    // with dec3, 13 subt.
    uint32_t kind;
    uint32_t codingname;
    uint16_t data_reference_index;
    uint16_t width, height, frame_count, depth;
    // 16.16 fixed point, as is samplerate; the queries split them into integer and fraction.
    uint32_t hres, vres;
    uint8_t compressorname[32];
    uint16_t channelcount, samplesize;
    uint32_t samplerate;
    // File position of the bytes behind the fixed fields, set for audio and metadata entries.
    qb4_box_loc extension;
    Esds* esds;
    Avcc* avcc;
    int has_btrt;
    qb4_play_btrt_info btrt;
    uint16_t graphics16[5]; // at payload offsets 8, 12, 14, 24, 26
    uint32_t graphics32[2]; // at 16, 20
    uint8_t graphics8;      // at 28
    uint8_t* texts[3];      // subtitle namespace, schema location, auxiliary MIME types, terminated
    // Sizes include the terminating zero, so an empty string has size 1.
    uint32_t text_sizes[3];
    uint32_t other_config; // 'ddts', 'dac3', 'dec3' or '3STP' when read
    qb4_play_ddts_info ddts;
    qb4_play_dac3_info dac3;
    qb4_play_dec3_info dec3;
    qb4_play_3stp_info stp;
    int has_dds;
    uint8_t* dds; // the maker's 3DDS data
    uint32_t dds_size;
    // An entry may carry several sinf boxes; they are kept in file order and numbered from 1 in
    // the queries.
    qb4_sinf *sinf_first, *sinf_last;
    qb4_rinf* rinf;
    Entry* next;
};

} // namespace

// The handle given to callers: it owns its entries in the order of the file. Entries are copies,
// so they outlive the buffer they were parsed from.
struct qb4_stsd_hndl {
    // 0 for a handle that belongs to no track; the handler check in entry() is then skipped.
    uint32_t track;
    Entry *first, *last;
};

namespace {

// Frees a whole list. Each successor is read before its node goes.
void freeSets(qb4_com_t* com, ParamSet* s)
{
    while (s) {
        ParamSet* next = s->next;
        qb4_l_com_free(com, s->data);
        qb4_l_com_free(com, s);
        s = next;
    }
}

// Frees one entry and all it owns, but not the entries after it. It also serves for half-parsed
// entries, where any part may still be null.
void qb4_l_play_free_stsd_entry(qb4_com_t* com, Entry* e)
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
    qb4_l_com_free(com, e->dds);
    for (uint8_t* text : e->texts)
        qb4_l_com_free(com, text);
    // sinf is a list and is freed to its end, while rinf is a single record.
    qb4_l_play_free_sinf(com, e->sinf_first);
    qb4_l_play_free_rinf(com, e->rinf);
    qb4_l_com_free(com, e);
}

// Copies size bytes into a new block that the caller owns. Size 0 succeeds with a null pointer, so
// the result code and not the pointer tells a failure.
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

// Calls visit(box) for each child box of [at, at + size) while 8 bytes remain; a header error ends the walk.
template <typename Visit>
qb4_retcode eachChild(const uint8_t* b, uint64_t at, uint64_t size, Visit&& visit)
{
    // Up to 7 stray bytes at the end are ignored, since no box header fits in them. The walk
    // counts on the header parser to refuse a box that is larger than the bytes left; otherwise
    // the subtraction would wrap.
    while (size >= 8) {
        qb4_box_com box{};
        qb4_retcode rc = qb4_l_play_hndl_psr_box_com(b, at, size, &box);
        // An error from visit ends the walk just as a header error does, and is returned
        // unchanged.
        if (rc == QB4_OK)
            rc = visit(box);
        if (rc != QB4_OK)
            return rc;
        at += box.size;
        size -= box.size;
    }
    return QB4_OK;
}

// A full box's payload: at least `minimum` bytes and version 0.
bool versionZeroPayload(const uint8_t* b, const qb4_box_com& box, uint64_t minimum)
{
    // The size is tested first, so the version byte is read only when the payload has it.
    return box.payload_size >= minimum && b[box.payload_offset] == 0;
}

// Reads a scheme type box: flags, type, version and, if announced, a URI.
qb4_retcode parseSchm(qb4_com_t* com, const uint8_t* b, const qb4_box_com& box, qb4_schm** out)
{
    const uint8_t* r = b + box.payload_offset;
    const uint64_t size = box.payload_size;
    // The first word holds the version in its top byte and 24 bits of flags below, so a value
    // above 0x00FFFFFF means a version other than 0.
    if (size < 12 || be32(r) > 0x00FFFFFFu)
        return QB4_ERR_MALFORMED;
    auto* schm = alloc<qb4_schm>(com);
    if (!schm)
        return QB4_ERR_NOMEM;
    *out = schm;
    // The record already belongs to the caller's sinf or rinf at this point. If the URI copy
    // fails, it is freed together with that owner.
    schm->flags = be32(r);
    schm->scheme_type = be32(r + 4);
    schm->scheme_version = be32(r + 8);
    // Flag bit 0 announces a URI. A box that sets it but ends after the fixed 12 bytes is accepted
    // as having none.
    if (!(schm->flags & 1) || size == 12)
        return QB4_OK;
    uint64_t end = 12;
    // The search for the terminator stays within the payload. With three characters at 12 to 14
    // and the zero at 15, end is 15 and uri_size is 4, terminator included.
    while (end < size && r[end] != 0)
        ++end;
    if (end == size)
        return QB4_ERR_MALFORMED;
    schm->uri_size = static_cast<uint32_t>(end - 12 + 1);
    return copyBlock(com, r + 12, schm->uri_size, &schm->uri);
}

qb4_retcode parseStvi(qb4_com_t* com, const uint8_t* b, const qb4_box_com& box, qb4_stvi** out)
{
    const uint8_t* r = b + box.payload_offset;
    // The order matters: the minimum of 16 is proved first, so the length field can be read and
    // the subtraction cannot wrap. The indication must fit in what follows the fixed fields.
    if (!versionZeroPayload(b, box, 16) || be32(r + 12) > box.payload_size - 16)
        return QB4_ERR_MALFORMED;
    // As with schm, the record is handed to its owner before the copy, so a failed copy leaks
    // nothing.
    auto* stvi = alloc<qb4_stvi>(com);
    if (!stvi)
        return QB4_ERR_NOMEM;
    *out = stvi;
    // Only the two lowest bits carry the setting.
    stvi->single_view_allowed = be32(r + 4) & 3;
    stvi->stereo_scheme = be32(r + 8);
    stvi->indication_size = be32(r + 12);
    return copyBlock(com, r + 16, stvi->indication_size, &stvi->indication);
}

// An MPEG-4 descriptor header in memory: tag, body position and body size cut to the bytes left.
qb4_retcode tag(const uint8_t* b, uint64_t at, uint64_t left, uint8_t* t, uint64_t* body, uint64_t* size)
{
    // A descriptor may claim more bytes than are there; the claim is cut and not refused. With a
    // header of 2, a total of 40 and 30 bytes left, the body size is 28.
    qb4_tag_property property{};
    const qb4_retcode rc = qb4_l_play_hndl_get_tag_property(b, at, left, &property);
    if (rc != QB4_OK)
        return rc;
    *t = property.tag;
    *body = at + property.header;
    *size = (property.total < left ? property.total : left) - property.header;
    return QB4_OK;
}

// Finds the first descriptor with the tag in [at, at + size); 512 when none.
qb4_retcode findTag(const uint8_t* b, uint64_t at, uint64_t size, uint8_t wanted, uint64_t* body, uint64_t* bodySize)
{
    // Looks through siblings only: the body of a descriptor with another tag is skipped, not
    // searched.
    const uint64_t stop = at + size;
    // A descriptor needs at least a tag byte and a length byte, so a single byte left over ends
    // the search.
    while (stop - at >= 2) {
        uint8_t t = 0;
        // body and bodySize are overwritten for each descriptor passed, so they describe the
        // wanted one only when the result is QB4_OK.
        qb4_retcode rc = tag(b, at, stop - at, &t, body, bodySize);
        if (rc != QB4_OK)
            return rc;
        if (t == wanted)
            return QB4_OK;
        at = *body + *bodySize;
    }
    return QB4_ERR_ABSENT;
}

// Descends through three nested MPEG-4 descriptors: the ES descriptor (tag 3), in it the decoder
// configuration (tag 4), and in that the decoder specific info (tag 5). A level that is missing is
// no error and just leaves its fields empty, while a malformed one fails the box. out is set only
// on success.
qb4_retcode qb4_l_play_hndl_psr_esds(qb4_com_t* com, const uint8_t* b, uint64_t at, uint64_t size, Esds** out)
{
    // Four bytes of version and flags come first, and only version 0 is accepted.
    if (size < 4 || b[at] != 0)
        return QB4_ERR_MALFORMED;
    auto* esds = alloc<Esds>(com);
    if (!esds)
        return QB4_ERR_NOMEM;
    const uint64_t area = at + 4, areaSize = size - 4;
    uint64_t es = 0, esSize = 0;
    qb4_retcode rc = findTag(b, area, areaSize, 3, &es, &esSize);
    if (rc == QB4_OK) {
        // The body starts with a two-byte ES_ID and a byte of flags, which decide what optional
        // fields follow.
        if (esSize < 3) {
            rc = QB4_ERR_MALFORMED;
        } else {
            const uint8_t flags = b[es + 2];
            // used counts the bytes before the nested descriptors. With flags 0xC0 it goes from 3
            // to 5 for the dependency field; if the URL length byte at 5 is 10, it ends at 5 + 1 +
            // 10 = 16.
            uint64_t used = 3;
            if (flags & 0x80)
                used += 2;
            if (flags & 0x40) {
                // The URL length byte itself must lie in the body before it is read.
                if (used >= esSize)
                    rc = QB4_ERR_MALFORMED;
                else
                    used += 1 + b[es + used];
            }
            if (flags & 0x20)
                used += 2;
            // Equality is allowed and leaves an empty range, in which the next search finds
            // nothing.
            if (rc == QB4_OK && used > esSize)
                rc = QB4_ERR_MALFORMED;
            uint64_t dc = 0, dcSize = 0;
            if (rc == QB4_OK) {
                // A separate result is kept here so that an absent configuration does not turn
                // into the result of the whole parse.
                qb4_retcode found = findTag(b, es + used, esSize - used, 4, &dc, &dcSize);
                if (found == QB4_OK) {
                    // The fixed part has 13 bytes: object type, one packed byte, a 24-bit buffer
                    // size and two 32-bit bit rates.
                    if (dcSize < 13) {
                        rc = QB4_ERR_MALFORMED;
                    } else {
                        esds->has_config = 1;
                        esds->config.objectTypeIndication = b[dc];
                        // The upper six bits are the stream type and the bit below them the
                        // direction: 0x15 gives type 5 and upStream 0.
                        esds->config.streamType = b[dc + 1] >> 2;
                        esds->config.upStream = (b[dc + 1] >> 1) & 1;
                        esds->config.bufferSizeDB = be24(b + dc + 2);
                        esds->config.maxBitrate = be32(b + dc + 5);
                        esds->config.avgBitrate = be32(b + dc + 9);
                        uint64_t dsi = 0, dsiSize = 0;
                        found = findTag(b, dc + 13, dcSize - 13, 5, &dsi, &dsiSize);
                        if (found == QB4_OK) {
                            rc = copyBlock(com, b + dsi, dsiSize, &esds->dsi);
                            // An empty specific info leaves dsi null with size 0, which the body
                            // query reports as absent.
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
        // Without an ES descriptor the box is still kept for its raw bytes, with has_config 0.
        rc = QB4_OK;
    }
    if (rc == QB4_OK) {
        rc = copyBlock(com, b + area, areaSize, &esds->descriptor);
        esds->descriptor_size = static_cast<uint32_t>(areaSize);
    }
    // Any failure frees what was copied so far, so the caller never gets a partial record.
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
    // at is passed by reference and is left behind the last set read, where the caller goes on
    // with the next list.
    ParamSet* last = nullptr;
    *held = 0;
    // Data that ends early is accepted, so held and not announced tells how many sets the list
    // has. The caller must pass at no greater than stop, or the unsigned difference would wrap.
    for (uint32_t i = 0; i < announced && stop - at >= 2; ++i) {
        const uint64_t length = be16(b + at);
        at += 2;
        // A set that starts but does not fit is an error, unlike one that is missing altogether.
        if (length > stop - at)
            return QB4_ERR_MALFORMED;
        auto* set = alloc<ParamSet>(com);
        if (!set)
            return QB4_ERR_NOMEM;
        (last ? last->next : *list) = set;
        // The set is linked before its bytes are copied, so if the copy fails the caller's
        // freeSets still reaches it.
        last = set;
        set->size = static_cast<uint32_t>(length);
        qb4_retcode rc = copyBlock(com, b + at, length, &set->data);
        if (rc != QB4_OK)
            return rc;
        at += length;
        // Counted only when the bytes are in place, which keeps held equal to the number of
        // complete sets.
        ++*held;
    }
    return QB4_OK;
}

// Parses an AVC decoder configuration record, from an avcC or avcn child of an entry or from a
// buffer given to qb4_l_play_psr_avcn. The three set lists lie one after the other, and pos runs
// through them. out is set only on success.
qb4_retcode qb4_l_play_hndl_get_avcc_info(qb4_com_t* com, const uint8_t* b, uint64_t at, uint64_t size, Avcc** out)
{
    // Five fixed bytes and the byte with the SPS count must be there.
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
    // The count sits in the low five bits, so at most 31 SPS are announced.
    qb4_retcode rc = paramSets(com, b, pos, stop, b[at + 5] & 0x1F, &avcc->sps, &i.sps_count);
    // The PPS count byte is mandatory, even if its value is 0.
    if (rc == QB4_OK && pos >= stop)
        rc = QB4_ERR_MALFORMED;
    if (rc == QB4_OK) {
        const uint32_t ppsAnnounced = b[pos++];
        rc = paramSets(com, b, pos, stop, ppsAnnounced, &avcc->pps, &i.pps_count);
    }
    const uint8_t profile = i.AVCProfileIndication;
    // Only these profiles carry the extension with chroma format and bit depths. If fewer than
    // four bytes are left, the record is accepted without it and has_ext stays 0.
    if (rc == QB4_OK && stop - pos >= 4 && (profile == 100 || profile == 110 || profile == 122 || profile == 144)) {
        i.chroma_format = b[pos] & 3;
        // Depths are stored less 8, so 2 stands for 10 bits.
        i.bit_depth_luma_minus8 = b[pos + 1] & 7;
        i.bit_depth_chroma_minus8 = b[pos + 2] & 7;
        const uint32_t extAnnounced = b[pos + 3];
        pos += 4;
        i.has_ext = 1;
        rc = paramSets(com, b, pos, stop, extAnnounced, &avcc->ext, &i.sps_ext_count);
    }
    // The lists may be partly filled here; all three are freed with the record.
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

// Unpacks a DTS configuration of at least 20 bytes, the last of which is not read.
qb4_retcode qb4_l_play_hndl_get_ddts_info(const uint8_t* r, uint64_t size, qb4_play_ddts_info* out)
{
    if (size < 20)
        return QB4_ERR_MALFORMED;
    // Bytes 14 to 16 hold fields of 6, 14, 1 and 3 bits from the top. The value 0x7C0010 splits
    // into 31, 1, 0 and 0. Byte 13 before it splits into 2, 5 and 1 bits.
    const uint32_t core = be24(r + 14);
    *out = qb4_play_ddts_info{be32(r), be32(r + 4), be32(r + 8), r[12],
                              static_cast<uint8_t>(r[13] >> 6), static_cast<uint8_t>((r[13] >> 1) & 0x1F),
                              static_cast<uint8_t>(r[13] & 1), static_cast<uint8_t>(core >> 18),
                              static_cast<uint16_t>((core >> 4) & 0x3FFF), static_cast<uint8_t>((core >> 3) & 1),
                              static_cast<uint8_t>(core & 7), be16(r + 17)};
    return QB4_OK;
}

// Unpacks the AC-3 configuration, fields of 2, 5, 3, 3, 1 and 5 bits from the top of three bytes;
// the last 5 bits are unused. The value 0x103DC0 gives 0, 8, 0, 7, 1 and 14.
qb4_retcode qb4_l_play_hndl_get_dac3_info(const uint8_t* r, uint64_t size, qb4_play_dac3_info* out)
{
    if (size < 3)
        return QB4_ERR_MALFORMED;
    const uint32_t v = be24(r);
    *out = qb4_play_dac3_info{static_cast<uint8_t>(v >> 22), static_cast<uint8_t>((v >> 17) & 0x1F),
                              static_cast<uint8_t>((v >> 14) & 7), static_cast<uint8_t>((v >> 11) & 7),
                              static_cast<uint8_t>((v >> 10) & 1), static_cast<uint8_t>((v >> 5) & 0x1F)};
    return QB4_OK;
}

// The first independent substream only.
qb4_retcode qb4_l_play_hndl_get_dec3_info(const uint8_t* r, uint64_t size, qb4_play_dec3_info* out)
{
    if (size < 5)
        return QB4_ERR_MALFORMED;
    // rate has 13 bits of data rate above a 3-bit count. stream holds fields of 2, 5, 5, 3 and 1
    // bits from the top.
    const uint16_t rate = be16(r), stream = be16(r + 2);
    const uint8_t dependent = (r[4] >> 1) & 0xF;
    // The sixth byte is needed only when dependent substreams are announced, so a box without them
    // may end after five.
    if (dependent != 0 && size < 6)
        return QB4_ERR_MALFORMED;
    // A nine-bit value whose top bit is the lowest bit of byte 4. Bytes 0x03 and 0x02 give one
    // dependent substream and the location 0x102.
    const uint16_t location = static_cast<uint16_t>(((r[4] & 1) << 8) | (dependent != 0 ? r[5] : 0));
    *out = qb4_play_dec3_info{static_cast<uint16_t>(rate >> 3), static_cast<uint8_t>(rate & 7),
                              static_cast<uint8_t>(stream >> 14), static_cast<uint8_t>((stream >> 9) & 0x1F),
                              static_cast<uint8_t>((stream >> 4) & 0x1F), static_cast<uint8_t>((stream >> 1) & 7),
                              static_cast<uint8_t>(stream & 1), dependent, location};
    return QB4_OK;
}

// The first byte splits into 3 and 5 bits, so 0x25 gives 1 and 5. Only when the upper part is 1 or
// 2 do three 16-bit values follow; otherwise they are reported as 0.
qb4_retcode qb4_l_play_hndl_get_3stp_info(const uint8_t* r, uint64_t size, qb4_play_3stp_info* out)
{
    if (size == 0)
        return QB4_ERR_MALFORMED;
    *out = qb4_play_3stp_info{static_cast<uint8_t>(r[0] >> 5), static_cast<uint8_t>(r[0] & 0x1F), 0, 0, 0};
    if (out->high3 == 1 || out->high3 == 2) {
        if (size < 7)
            return QB4_ERR_MALFORMED;
        out->value1 = be16(r + 1);
        out->value2 = be16(r + 3);
        out->value3 = be16(r + 5);
    }
    return QB4_OK;
}

// A uuid child of a visual entry: the payload behind the user type when it is the maker's of kind '3DDS'.
qb4_retcode parse3dds(qb4_com_t* com, const uint8_t* r, uint64_t size, Entry* e, bool* taken)
{
    // A uuid box starts with a 16-byte user type, compared here as four big-endian words.
    if (size < 16)
        return QB4_ERR_MALFORMED;
    const uint32_t user[4] = {be32(r), be32(r + 4), be32(r + 8), be32(r + 12)};
    *taken = isMakerUserType(user) && user[0] == T("3DDS");
    if (!*taken)
        return QB4_OK;
    // The flag is set even for an empty payload. The size query then answers 0, while the body
    // query reports the data as absent.
    e->has_dds = 1;
    e->dds_size = static_cast<uint32_t>(size - 16);
    return copyBlock(com, r + 16, size - 16, &e->dds);
}

// The child boxes of an entry after its fixed fields.
qb4_retcode qb4_l_play_hndl_psr_stsd_entry(qb4_com_t* com, const uint8_t* b, uint64_t at, uint64_t size, uint32_t handler,
                          uint64_t fileOffset, Entry* e)
{
    // Each recognised box is taken only under the handlers that use it. For boxes that may occur
    // once the first wins, and later ones are skipped, as is any box that matches no branch. An
    // error returns at once; what e already holds is freed by parseEntries.
    uint64_t remaining = size;
    while (remaining >= 8) {
        qb4_box_com box{};
        qb4_retcode rc = qb4_l_play_hndl_psr_box_com(b, at, remaining, &box);
        if (rc != QB4_OK)
            return rc;
        // esds, avcC and the audio configurations share one place: once any of them was read, a
        // later esds, ddts, dac3 or dec3 is ignored.
        const bool configTaken = e->esds || e->avcc || e->other_config;
        if (box.type == T("esds") && !configTaken &&
            (handler == T("odsm") || handler == T("vide") || handler == T("soun"))) {
            rc = qb4_l_play_hndl_psr_esds(com, b, box.payload_offset, box.payload_size, &e->esds);
        } else if ((box.type == T("avcC") || box.type == T("avcn")) && handler == T("vide") && !e->esds && !e->avcc) {
            // avcn is read in the same way as avcC, and whichever comes first is used. It is not
            // taken after an esds, so a visual entry never has both.
            rc = qb4_l_play_hndl_get_avcc_info(com, b, box.payload_offset, box.payload_size, &e->avcc);
        } else if ((box.type == T("ddts") || box.type == T("dac3") || box.type == T("dec3")) && handler == T("soun") &&
                   !configTaken) {
            const uint8_t* r = b + box.payload_offset;
            rc = box.type == T("ddts")   ? qb4_l_play_hndl_get_ddts_info(r, box.payload_size, &e->ddts)
                 : box.type == T("dac3") ? qb4_l_play_hndl_get_dac3_info(r, box.payload_size, &e->dac3)
                                         : qb4_l_play_hndl_get_dec3_info(r, box.payload_size, &e->dec3);
            // other_config is set only after a successful parse, so the kind derived from it
            // guarantees that the matching record is filled.
            if (rc == QB4_OK)
                e->other_config = box.type;
        } else if (box.type == T("btrt") && handler == T("subt") && !e->has_btrt) {
            if (box.payload_size < 12)
                return QB4_ERR_MALFORMED;
            const uint8_t* r = b + box.payload_offset;
            e->has_btrt = 1;
            e->btrt = qb4_play_btrt_info{be32(r), be32(r + 4), be32(r + 8)};
        } else if (box.type == T("3STP") && handler == T("GRAP") && !e->other_config) {
            rc = qb4_l_play_hndl_get_3stp_info(b + box.payload_offset, box.payload_size, &e->stp);
            if (rc == QB4_OK)
                e->other_config = box.type;
        } else if (box.type == T("rinf") && handler == T("vide") && !e->rinf) {
            // The scheme parser may attach parts to the new record before it fails. It is
            // therefore freed with its own function and linked to the entry only on success.
            auto* rinf = alloc<qb4_rinf>(com);
            if (!rinf)
                return QB4_ERR_NOMEM;
            rc = qb4_l_play_hndl_psr_scheme_info(com, b, &box, 1, fileOffset, nullptr, rinf);
            if (rc != QB4_OK)
                qb4_l_play_free_rinf(com, rinf);
            else
                e->rinf = rinf;
        } else if (box.type == T("uuid") && handler == T("vide") && !e->has_dds) {
            // taken is not needed here, as has_dds records the same outcome on the entry. A uuid
            // box of another type leaves has_dds at 0, so the next uuid child is still looked at.
            bool taken = false;
            rc = parse3dds(com, b + box.payload_offset, box.payload_size, e, &taken);
        } else if (box.type == T("sinf") &&
                   (handler == T("vide") || handler == T("soun") || handler == T("subt") || handler == T("meta"))) {
            // Unlike the other boxes, sinf may repeat, and each one is appended to the list.
            auto* sinf = alloc<qb4_sinf>(com);
            if (!sinf)
                return QB4_ERR_NOMEM;
            rc = qb4_l_play_hndl_psr_scheme_info(com, b, &box, 0, fileOffset, sinf, nullptr);
            if (rc != QB4_OK)
                qb4_l_play_free_sinf(com, sinf);
            else
                append(e->sinf_first, e->sinf_last, sinf);
        }
        if (rc != QB4_OK)
            return rc;
        at += box.size;
        remaining -= box.size;
    }
    return QB4_OK;
}

// Reads one sample entry. The handler, not the coding name, decides the layout: first the length
// of the fixed fields is checked, then they are read, then the child boxes are walked, and at last
// the kind is set.
qb4_retcode parseEntry(qb4_com_t* com, const uint8_t* b, const qb4_box_com& box, uint32_t handler, uint64_t fileOffset,
                       Entry* e)
{
    const uint8_t* r = b + box.payload_offset;
    const uint64_t size = box.payload_size;
    // The smallest payload for the handler. It covers the offsets read below, so the fixed fields
    // need no further checks.
    uint64_t fixed = 0;
    switch (handler) {
    case T("vide"):
        // 8 bytes common to all sample entries and 70 of visual fields.
        fixed = 78;
        break;
    case T("soun"):
        // 8 common bytes and 20 of audio fields.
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
        // The strings start at byte 8, so at least one more byte must be there; the real length is
        // found while reading them.
        fixed = 9;
        break;
    default:
        return QB4_OK; // kind 0: only the coding name
    }
    if (size < fixed)
        return QB4_ERR_MALFORMED;
    // Six reserved bytes precede the index in every sample entry.
    e->data_reference_index = be16(r + 6);
    // Start of the child boxes relative to the payload. It equals the fixed length except for
    // subtitle entries, whose strings vary in length.
    uint64_t children = fixed;
    switch (handler) {
    case T("vide"):
        e->width = be16(r + 24);
        e->height = be16(r + 26);
        e->hres = be32(r + 28);
        e->vres = be32(r + 32);
        e->frame_count = be16(r + 40);
        // The field always has 32 bytes, at 42 to 73, and is copied as it is without looking for a
        // terminator.
        for (int i = 0; i < 32; ++i)
            e->compressorname[i] = r[42 + i];
        e->depth = be16(r + 74);
        break;
    case T("soun"):
        e->channelcount = be16(r + 16);
        e->samplesize = be16(r + 18);
        e->samplerate = be32(r + 24);
        // A file position, not a buffer position. With the buffer read from file offset 1000, the
        // payload at 8 and a size of 80, the location is offset 1036 with size 52.
        e->extension = loc(fileOffset + box.payload_offset + 28, size - 28);
        break;
    case T("meta"):
        e->extension = loc(fileOffset + box.payload_offset + 8, size - 8);
        break;
    case T("GRAP"):
        e->graphics16[0] = be16(r + 8);
        e->graphics16[1] = be16(r + 12);
        e->graphics16[2] = be16(r + 14);
        e->graphics16[3] = be16(r + 24);
        e->graphics16[4] = be16(r + 26);
        e->graphics32[0] = be32(r + 16);
        e->graphics32[1] = be32(r + 20);
        e->graphics8 = r[28];
        break;
    case T("subt"): {
        // Three zero-terminated strings from byte 8; each terminator must lie in the payload.
        uint64_t at = 8;
        // The strings follow each other directly. One of two characters from byte 8 has its zero
        // at 10, so at becomes 11 and the stored size is 3.
        for (int s = 0; s < 3; ++s) {
            const uint64_t start = at;
            while (at < size && r[at] != 0)
                ++at;
            // The scan stopped at the end of the payload and not at a zero.
            if (at >= size)
                return QB4_ERR_MALFORMED;
            ++at;
            e->text_sizes[s] = static_cast<uint32_t>(at - start);
            qb4_retcode rc = copyBlock(com, r + start, at - start, &e->texts[s]);
            if (rc != QB4_OK)
                return rc;
            if (s == 0 && at >= size)
                return QB4_ERR_MALFORMED;
        }
        // Child boxes begin right after the third terminator.
        children = at;
        break;
    }
    default:
        break;
    }
    // These two handlers have fixed fields only; the bytes behind them are not walked as boxes.
    if (handler != T("BKDT") && handler != T("PKDT")) {
        qb4_retcode rc =
            qb4_l_play_hndl_psr_stsd_entry(com, b, box.payload_offset + children, size - children, handler, fileOffset, e);
        if (rc != QB4_OK)
            return rc;
    }
    // The kind can be set only now, because for visual, audio and graphics entries it depends on
    // which configuration box was found among the children.
    switch (handler) {
    case T("vide"):
        e->kind = e->avcc ? 2 : 1;
        break;
    case T("soun"):
        // An audio entry without one of the three configurations is plain audio, kind 3, whether
        // or not it has an esds.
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

// The handler of an entry in code-derived mode follows from its coding name.
uint32_t codeHandler(uint32_t code)
{
    // Other coding names give handler 0, and parseEntry then keeps nothing but the coding name.
    switch (code) {
    case T("mp4v"):
    case T("encv"):
    case T("PNG "):
        return T("vide");
    case T("LBIN"):
    case T("encm"):
        return T("meta");
    default:
        return 0;
    }
}

// Parses the entries of a buffer and appends them to h. The selector is either a handler for all
// entries or the mark that each entry's handler comes from its coding name. fileOffset is the file
// position of buffer index 0.
qb4_retcode parseEntries(qb4_com_t* com, const uint8_t* b, uint64_t start, uint64_t size, uint64_t selector,
                         uint32_t count, qb4_stsd_hndl* h, uint64_t fileOffset)
{
    uint64_t at = start, remaining = size;
    // Both the announced count and the bytes left limit the loop, so an area with fewer entries
    // than announced is accepted.
    for (uint32_t parsed = 0; parsed < count && remaining >= 8; ++parsed) {
        qb4_box_com box{};
        qb4_retcode rc = qb4_l_play_hndl_psr_box_com(b, at, remaining, &box);
        if (rc != QB4_OK)
            return rc;
        auto* e = alloc<Entry>(com);
        if (!e)
            return QB4_ERR_NOMEM;
        // Set before the rest is parsed, as it is the one field that an entry of an unknown
        // handler has.
        e->codingname = box.type;
        const uint32_t handler =
            selector == QB4_STSD_CODE_DERIVED ? codeHandler(box.type) : static_cast<uint32_t>(selector);
        rc = parseEntry(com, b, box, handler, fileOffset, e);
        if (rc != QB4_OK) {
            // The failed entry is not linked yet and must be freed here. Those parsed before it
            // stay on h, which its owner frees.
            qb4_l_play_free_stsd_entry(com, e);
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
    // The list head advances with each entry freed; last is not maintained because the handle
    // itself goes next.
    while (h->first) {
        Entry* next = h->first->next;
        qb4_l_play_free_stsd_entry(com, h->first);
        h->first = next;
    }
    qb4_l_com_free(com, h);
}

// Finds the handle's entry; with a handler given, the track's handler must be it (2 otherwise).
qb4_retcode entry(qb4_play_t* p, qb4_stsd_hndl* h, uint32_t index, uint32_t handler, Entry** out)
{
    // toPlay's result is passed in unchecked by the queries, so a bad play handle is caught here.
    // Entry numbers start at 1.
    if (!p || !h || index == 0)
        return QB4_ERR_ARG;
    if (handler && h->track) { // a handle of the maker's MTSM box has no track
        qb4_trak_hdgrp* t = nullptr;
        qb4_retcode rc = qb4_l_play_search_trak_hdgrp_by_index(p->top.moov.trak_first, h->track, &t);
        // A track that cannot be found returns the lookup's own error, before the entry list is
        // searched.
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

// Hands a finished record to the caller. Queries build a value first and call this last, so a
// failed query writes nothing. It always succeeds, which lets them return its result directly.
template <typename R>
qb4_retcode deliver(qb4_play_t* p, R* out, const R& value)
{
    qb4_l_memset(p->com, out, 0, sizeof(R));
    qb4_l_memcpy(p->com, out, sizeof(R), &value, sizeof(R));
    return QB4_OK;
}

// Copies a stored block to the caller's buffer. Missing data is reported before the capacity is
// looked at, so an absent block gives QB4_ERR_ABSENT even for a buffer that is too small.
qb4_retcode copyOut(qb4_play_t* p, const uint8_t* data, uint32_t size, uint32_t capacity, void* buffer)
{
    if (!buffer)
        return QB4_ERR_ARG;
    if (size == 0 || !data)
        return QB4_ERR_ABSENT;
    // Nothing is cut: a buffer that cannot take the whole block is refused and left unchanged.
    if (capacity < size)
        return QB4_ERR_ARG;
    // The whole capacity is cleared, so 10 bytes copied into a buffer of 16 leave zeros in the
    // last 6.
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

// Counts from 1; n = 0 or a number past the end gives null.
ParamSet* nth(ParamSet* s, uint32_t n)
{
    for (uint32_t i = 1; s; s = s->next, ++i)
        if (i == n)
            return s;
    return nullptr;
}

// The entry of a child-record query, whose kind must be one of `kinds` (2 otherwise).
qb4_retcode childOfKind(void* play, qb4_stsd_hndl* stsd, uint32_t index, std::initializer_list<uint32_t> kinds,
                        Entry** out)
{
    // Handler 0 skips the comparison with the track's handler; the kind of the entry alone
    // decides.
    const qb4_retcode rc = entry(toPlay(play), stsd, index, 0, out);
    if (rc != QB4_OK)
        return rc;
    return kindIn((*out)->kind, kinds) ? QB4_OK : QB4_ERR_KIND;
}

// A configuration record of an entry of one kind.
template <typename R>
qb4_retcode recordOf(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t kind, R Entry::*record, R* out)
{
    // The member pointer names the record to deliver. Asking for the right kind is enough, because
    // parseEntry gives such a kind only to an entry whose record was read.
    Entry* e = nullptr;
    if (!out)
        return QB4_ERR_ARG;
    const qb4_retcode rc = childOfKind(play, stsd, index, {kind}, &e);
    return rc != QB4_OK ? rc : deliver(toPlay(play), out, e->*record);
}

// Metadata entries of a track keep their sinf records, but the queries refuse them; those of the maker's
// MTSM box (no track) answer.
qb4_retcode sinfEntry(void* play, qb4_stsd_hndl* stsd, uint32_t index, Entry** out)
{
    // A null handle goes to the second call, where entry() refuses it.
    if (stsd && !stsd->track)
        return childOfKind(play, stsd, index, {1, 2, 3, 6, 10, 11, 12, 13}, out);
    return childOfKind(play, stsd, index, {1, 2, 3, 10, 11, 12, 13}, out);
}

qb4_retcode sinfOf(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t sinf, qb4_sinf** out)
{
    Entry* e = nullptr;
    if (sinf == 0)
        return QB4_ERR_ARG;
    // The entry must be of a kind that can be protected before its sinf list is searched; sinf
    // numbers start at 1.
    const qb4_retcode rc = sinfEntry(play, stsd, index, &e);
    return rc != QB4_OK ? rc : qb4_l_play_search_sinf_by_index(e->sinf_first, sinf, out);
}

// Selects one of the three parameter set lists for setOf, setSize and setBody.
enum SetList { kSps, kPps, kSpsExt };

// The n-th parameter set of a list of an avcC entry; the extension list needs the extension (2 otherwise).
qb4_retcode setOf(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t set, SetList list, ParamSet** out)
{
    qb4_play_t* p = toPlay(play);
    Entry* e = nullptr;
    if (set == 0)
        return QB4_ERR_ARG;
    qb4_retcode rc = entry(p, stsd, index, 0, &e);
    if (rc != QB4_OK)
        return rc;
    // A list that is empty and an entry of the wrong kind are told apart: the first is absent
    // below, the second is a kind error here.
    if (e->kind != 2 || !e->avcc || (list == kSpsExt && !e->avcc->info.has_ext))
        return QB4_ERR_KIND;
    *out = nth(list == kPps ? e->avcc->pps : list == kSps ? e->avcc->sps : e->avcc->ext, set);
    return *out ? QB4_OK : QB4_ERR_ABSENT;
}

qb4_retcode setSize(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t set, SetList list, uint32_t* size)
{
    // A set of length 0 answers with size 0 here, while setBody reports it as absent.
    ParamSet* s = nullptr;
    if (!size)
        return QB4_ERR_ARG;
    const qb4_retcode rc = setOf(play, stsd, index, set, list, &s);
    if (rc == QB4_OK)
        *size = s->size;
    return rc;
}

qb4_retcode setBody(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t set, SetList list, uint32_t capacity,
                    void* buffer)
{
    ParamSet* s = nullptr;
    if (!buffer)
        return QB4_ERR_ARG;
    const qb4_retcode rc = setOf(play, stsd, index, set, list, &s);
    // s points into the handle, so its bytes are copied out and the caller's buffer does not
    // depend on the handle's life.
    return rc != QB4_OK ? rc : copyOut(toPlay(play), s->data, s->size, capacity, buffer);
}

} // namespace

extern "C" {

// Creates a handle with the parsed sample descriptions of a used track. The caller releases it
// with qb4_play_fin_stsd; on failure nothing is left to release and out is not set.
qb4_retcode qb4_play_init_stsd(void* play, uint32_t track, qb4_stsd_hndl** out)
{
    qb4_play_t* p = toPlay(play);
    qb4_trak_smplgrp* used = nullptr;
    // This also checks p and out for null, so p may be used only after it.
    qb4_retcode rc = usedTrackBox(p, track, out, &qb4_trak_smplgrp::stsd_entries, &used);
    if (rc != QB4_OK)
        return rc;
    qb4_trak_hdgrp* header = nullptr;
    // The handler type in the trak header selects the entry layout for all descriptions of the
    // track.
    if ((rc = qb4_l_play_search_trak_hdgrp_by_index(p->top.moov.trak_first, track, &header)) != QB4_OK)
        return rc;
    auto* h = alloc<qb4_stsd_hndl>(p->com);
    if (!h)
        return QB4_ERR_NOMEM;
    h->track = track;
    // The area is read whatever the count (bounded by readBody): an area that cannot be read fails
    // also when it announces no entries.
    uint8_t* body = nullptr;
    rc = readBody(p->com, p->file, used->stsd_entries.offset, used->stsd_entries.size, &body);
    // Buffer index 0 corresponds to the start of the area in the file, so that start is passed as
    // the base for stored locations. Success without a body leaves the handle empty.
    if (rc == QB4_OK && body)
        rc = parseEntries(p->com, body, 0, used->stsd_entries.size, header->handler_type, used->stsd_count, h,
                          used->stsd_entries.offset);
    // The entries hold copies, so the buffer is not needed any more, whether the parse succeeded
    // or not.
    qb4_l_com_free(p->com, body);
    if (rc != QB4_OK) {
        freeHandle(p->com, h);
        return rc;
    }
    *out = h;
    return QB4_OK;
}

// Answers QB4_OK also for null arguments, and then frees nothing. The handle and its entries must
// not be used afterwards.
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
    // Counts the entries really parsed, which may be fewer than the stsd box announces.
    uint32_t n = 0;
    for (Entry* e = stsd->first; e; e = e->next)
        ++n;
    *count = n;
    return QB4_OK;
}

qb4_retcode qb4_play_get_stsd_entry_type(void* play, qb4_stsd_hndl* stsd, uint32_t index, qb4_stsd_entry_type* type)
{
    // Indexed by Entry::kind, so the order must follow the numbering there. Kinds 1 and 2 share
    // one public type, as do 8 and 9, since a configuration box does not change the type a caller
    // sees.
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
    // A handle without a track skips the handler comparison, so an entry of another kind can get
    // this far and is refused here.
    if (e->kind != 1 && e->kind != 2)
        return QB4_ERR_INTERNAL;
    qb4_play_visual_sample_entry_info i{};
    i.entry_kind = e->kind;
    i.codingname = e->codingname;
    i.data_reference_index = e->data_reference_index;
    i.width = e->width;
    i.height = e->height;
    // The upper 16 bits are the integer part and the lower ones the fraction: 0x00480000 gives 72
    // and 0.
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
    // The handler is compared before the kind, so a track of the wrong type gives a kind error
    // whatever mismatch says.
    const qb4_retcode rc = entry(p, stsd, index, handler, out);
    if (rc != QB4_OK)
        return rc;
    return (*out)->kind != kind ? mismatch : QB4_OK;
}

// Common body of the plain audio and DTS queries, which differ only in the kind they accept.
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
    // The sample rate is split like a resolution: 0xBB800000 gives 48000 and 0.
    return deliver(p, out, qb4_play_audio_sample_entry_info{e->kind, e->codingname, e->data_reference_index,
                                                            e->channelcount, e->samplesize,
                                                            static_cast<uint16_t>(e->samplerate >> 16),
                                                            static_cast<uint16_t>(e->samplerate)});
}

qb4_retcode qb4_play_get_stsd_audio_sample_entry_info(void* play, qb4_stsd_hndl* stsd, uint32_t index,
                                                      qb4_play_audio_sample_entry_info* out)
{
    // Kind 3 leaves out entries with a ddts, dac3 or dec3 configuration; these have their own
    // queries.
    return audioInfo(play, stsd, index, 3, out);
}

qb4_retcode qb4_play_get_stsd_dts_sample_entry_info(void* play, qb4_stsd_hndl* stsd, uint32_t index,
                                                    qb4_play_audio_sample_entry_info* out)
{
    return audioInfo(play, stsd, index, 10, out);
}

// Common body of the AC-3 and E-AC-3 queries. Their record has room for the integer part of the
// sample rate only.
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

// Serves the handlers whose record is just kind, coding name and data reference index. An entry of
// another kind under the right handler gives QB4_ERR_INTERNAL, not a kind error as in the audio
// queries.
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

// Finds the esds record of a visual, audio or odsm entry. Kind 2 is left out because an entry with
// an AVC configuration never holds an esds. Absent means that the kind would allow one but none
// was read.
static qb4_retcode esdsOf(void* play, qb4_stsd_hndl* stsd, uint32_t index, Esds** out)
{
    Entry* e = nullptr;
    const qb4_retcode rc = childOfKind(play, stsd, index, {1, 3, 4}, &e);
    if (rc != QB4_OK)
        return rc;
    *out = e->esds;
    return e->esds ? QB4_OK : QB4_ERR_ABSENT;
}

qb4_retcode qb4_play_get_stsd_mpeg4_esd_size(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t* size)
{
    Esds* esds = nullptr;
    if (!size)
        return QB4_ERR_ARG;
    const qb4_retcode rc = esdsOf(play, stsd, index, &esds);
    // The size covers the descriptors without the version and flag bytes, and is the capacity the
    // body query needs.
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
    // The box may have been read without a decoder configuration in it; only its raw bytes can
    // then be queried.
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
    // Without a decoder configuration or specific info the stored size is 0, so copyOut answers
    // absent.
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
    // The configuration is read for kind 2 only, and the pointer is tested along with it before it
    // is followed.
    if (e->kind != 2 || !e->avcc)
        return QB4_ERR_KIND;
    return deliver(toPlay(play), out, e->avcc->info);
}

qb4_retcode qb4_play_get_stsd_avc1_sps_size(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t set, uint32_t* size)
{
    // Sets are numbered from 1 within each list, up to the count that the avcC info reports.
    return setSize(play, stsd, index, set, kSps, size);
}

qb4_retcode qb4_play_get_stsd_avc1_pps_size(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t set, uint32_t* size)
{
    return setSize(play, stsd, index, set, kPps, size);
}

qb4_retcode qb4_play_get_stsd_avc1_sps_body(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t set,
                                            uint32_t capacity, void* buffer)
{
    return setBody(play, stsd, index, set, kSps, capacity, buffer);
}

qb4_retcode qb4_play_get_stsd_avc1_pps_body(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t set,
                                            uint32_t capacity, void* buffer)
{
    return setBody(play, stsd, index, set, kPps, capacity, buffer);
}

qb4_retcode qb4_play_get_stsd_entry_btrt_info(void* play, qb4_stsd_hndl* stsd, uint32_t index, qb4_play_btrt_info* out)
{
    Entry* e = nullptr;
    if (!out)
        return QB4_ERR_ARG;
    const qb4_retcode rc = entry(toPlay(play), stsd, index, 0, &e);
    if (rc != QB4_OK)
        return rc;
    // Bit rate boxes are read only from subtitle entries, so other kinds give a kind error and not
    // an absent one.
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
    // These are the audio and metadata kinds, the ones for which parseEntry records the extension
    // area. The caller gets its file position, not its bytes.
    if (!kindIn(e->kind, {3, 6, 10, 11, 12}))
        return QB4_ERR_KIND;
    return deliver(toPlay(play), out, qb4_play_stsd_entry_extend_info{e->extension.offset, e->extension.size});
}

} // extern "C"

extern "C" {

// Parses a protection box (mode 0, into sinf) or a restriction box (any other mode, into rinf).
// Both have the same children: frma with the original format, schm, and schi with data of the
// scheme. On failure the record may be partly filled, and the caller frees it.
qb4_retcode qb4_l_play_hndl_psr_scheme_info(qb4_com_t* com, const uint8_t* buffer, const qb4_box_com* box, int mode,
                                            uint64_t file_offset, qb4_sinf* sinf, qb4_rinf* rinf)
{
    if (!com || !buffer || !box || (mode == 0 ? !sinf : !rinf))
        return QB4_ERR_ARG;
    // The fields to fill are picked by whether sinf is given and not by mode, so callers pass null
    // for the record they do not use.
    uint32_t* hasFrma = sinf ? &sinf->has_frma : &rinf->has_frma;
    uint32_t* format = sinf ? &sinf->data_format : &rinf->data_format;
    qb4_schm** schm = sinf ? &sinf->schm : &rinf->schm;
    bool schi = false;
    // The first frma, schm and schi count; repeated ones are skipped. An error in a child ends
    // both walks, since the inner result is returned by the outer visitor.
    qb4_retcode rc = eachChild(buffer, box->payload_offset, box->payload_size, [&](const qb4_box_com& child) -> qb4_retcode {
        if (child.type == T("frma") && !*hasFrma) {
            if (child.payload_size < 4)
                return QB4_ERR_MALFORMED;
            *hasFrma = 1;
            *format = be32(buffer + child.payload_offset);
        } else if (child.type == T("schm") && !*schm) {
            return parseSchm(com, buffer, child, schm);
        } else if (child.type == T("schi") && !schi) {
            schi = true;
            bool found = false;
            return eachChild(buffer, child.payload_offset, child.payload_size, [&](const qb4_box_com& c) -> qb4_retcode {
                // After the first tenc or stvi the walk still goes on, so the headers of the
                // remaining children are checked, but their contents are not used.
                if (found)
                    return QB4_OK;
                if (mode == 0 && c.type == T("tenc")) {
                    found = true;
                    // 4 bytes of version and flags, 3 and 1 for the two defaults, and 16 for the
                    // key ID make up the 24 bytes read below.
                    if (!versionZeroPayload(buffer, c, 24))
                        return QB4_ERR_MALFORMED;
                    const uint8_t* r = buffer + c.payload_offset;
                    sinf->has_tenc = 1;
                    sinf->tenc.default_IsEncrypted = be24(r + 4);
                    sinf->tenc.default_IV_size = r[7];
                    for (int i = 0; i < 16; ++i)
                        sinf->tenc.default_KID[i] = r[8 + i];
                } else if (mode != 0 && c.type == T("stvi")) {
                    found = true;
                    // The record is stored in rinf even if its copy fails, so it is freed with
                    // rinf.
                    return parseStvi(com, buffer, c, &rinf->stvi);
                }
                return QB4_OK;
            });
        }
        return QB4_OK;
    });
    if (rc != QB4_OK)
        return rc;
    // The payload is also kept unparsed, child headers included, for callers that want the bytes
    // as they stand in the file.
    uint8_t** data = sinf ? &sinf->data : &rinf->data;
    *(sinf ? &sinf->data_size : &rinf->data_size) = static_cast<uint32_t>(box->payload_size);
    if ((rc = copyBlock(com, buffer + box->payload_offset, box->payload_size, data)) != QB4_OK)
        return rc;
    if (sinf) {
        // Buffer positions become file positions by adding the base. With a base of 5000 a box at
        // 120 is reported at 5120.
        sinf->box = loc(file_offset + box->offset, box->size);
        sinf->payload = loc(file_offset + box->payload_offset, box->payload_size);
    }
    return QB4_OK;
}

// Frees a scheme type record with its URI. Like the free functions below it accepts a null record,
// but not a null com.
qb4_retcode qb4_l_play_free_schm(qb4_com_t* com, qb4_schm* schm)
{
    if (!com)
        return QB4_ERR_ARG;
    if (schm) {
        qb4_l_com_free(com, schm->uri);
        qb4_l_com_free(com, schm);
    }
    return QB4_OK;
}

// Frees a single record and its indication bytes.
qb4_retcode qb4_l_play_free_stvi(qb4_com_t* com, qb4_stvi* stvi)
{
    if (!com)
        return QB4_ERR_ARG;
    if (stvi) {
        qb4_l_com_free(com, stvi->indication);
        qb4_l_com_free(com, stvi);
    }
    return QB4_OK;
}

// Frees the record given and all that follow it. A sinf that was not yet linked has no follower,
// so the entry parser can also use this for one record.
qb4_retcode qb4_l_play_free_sinf(qb4_com_t* com, qb4_sinf* first)
{
    if (!com)
        return QB4_ERR_ARG;
    while (first) {
        qb4_sinf* next = first->next;
        qb4_l_com_free(com, first->data);
        qb4_l_play_free_schm(com, first->schm);
        qb4_l_com_free(com, first);
        first = next;
    }
    return QB4_OK;
}

// Frees one restriction record with its raw copy, scheme type and stereo data, each of which may
// be missing after a failed parse.
qb4_retcode qb4_l_play_free_rinf(qb4_com_t* com, qb4_rinf* rinf)
{
    if (!com)
        return QB4_ERR_ARG;
    if (rinf) {
        qb4_l_com_free(com, rinf->data);
        qb4_l_play_free_schm(com, rinf->schm);
        qb4_l_play_free_stvi(com, rinf->stvi);
        qb4_l_com_free(com, rinf);
    }
    return QB4_OK;
}

qb4_retcode qb4_l_play_get_sinf_num(const qb4_sinf* first, uint32_t* count)
{
    return countList(first, count);
}

// Only out is checked here; the index goes to nodeAt as it is.
qb4_retcode qb4_l_play_search_sinf_by_index(qb4_sinf* first, uint32_t index, qb4_sinf** out)
{
    return out ? nodeAt(first, index, out) : QB4_ERR_ARG;
}

// Gives the type that tells what a sample's auxiliary information is for: the scheme type of the
// first sinf if it has a schm, otherwise the coding name of the entry.
qb4_retcode qb4_l_play_hndl_get_aux_info_type(qb4_com_t* com, qb4_stsd_hndl* stsd, uint32_t index, uint32_t* out)
{
    if (!com || !stsd || index == 0 || !out)
        return QB4_ERR_ARG;
    // Steps from entry 1 to the wanted one; running off the list leaves e null, which means
    // absent.
    uint32_t i = 1;
    Entry* e = stsd->first;
    for (; e && i < index; e = e->next)
        ++i;
    if (!e)
        return QB4_ERR_ABSENT;
    *out = e->codingname;
    // The list holds the kinds whose sinf boxes are parsed, metadata included, even though the
    // sinf queries refuse metadata entries of a track.
    if (kindIn(e->kind, {1, 2, 3, 6, 10, 11, 12, 13}) && e->sinf_first && e->sinf_first->schm)
        *out = e->sinf_first->schm->scheme_type;
    return QB4_OK;
}

// Child-record queries of the protection, DTS, AC-3, E-AC-3, graphics and 3DDS boxes.

qb4_retcode qb4_play_get_stsd_avc1_3dds_size(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t* size)
{
    Entry* e = nullptr;
    if (!size)
        return QB4_ERR_ARG;
    const qb4_retcode rc = childOfKind(play, stsd, index, {2}, &e);
    if (rc != QB4_OK)
        return rc;
    // Tested by flag and not by size, so a box with an empty payload answers 0 instead of absent.
    if (!e->has_dds)
        return QB4_ERR_ABSENT;
    *size = e->dds_size;
    return QB4_OK;
}

qb4_retcode qb4_play_get_stsd_avc1_3dds_body(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t capacity,
                                             void* buffer)
{
    Entry* e = nullptr;
    if (!buffer)
        return QB4_ERR_ARG;
    // Only kind 2 is accepted, so 3DDS data read from a visual entry without an AVC configuration
    // cannot be queried.
    const qb4_retcode rc = childOfKind(play, stsd, index, {2}, &e);
    return rc != QB4_OK ? rc : copyOut(toPlay(play), e->dds, e->dds_size, capacity, buffer);
}

qb4_retcode qb4_play_get_stsd_dts_ddts_info(void* play, qb4_stsd_hndl* stsd, uint32_t index, qb4_play_ddts_info* out)
{
    // The kind numbers used in these four queries must match those given in parseEntry: 10 for
    // ddts, 11 for dac3, 12 for dec3 and 9 for 3STP.
    return recordOf(play, stsd, index, 10, &Entry::ddts, out);
}

qb4_retcode qb4_play_get_stsd_ac3_dac3_info(void* play, qb4_stsd_hndl* stsd, uint32_t index, qb4_play_dac3_info* out)
{
    return recordOf(play, stsd, index, 11, &Entry::dac3, out);
}

qb4_retcode qb4_play_get_stsd_ec3_dec3_info(void* play, qb4_stsd_hndl* stsd, uint32_t index, qb4_play_dec3_info* out)
{
    return recordOf(play, stsd, index, 12, &Entry::dec3, out);
}

qb4_retcode qb4_play_get_stsd_graphics_3stp_info(void* play, qb4_stsd_hndl* stsd, uint32_t index, qb4_play_3stp_info* out)
{
    return recordOf(play, stsd, index, 9, &Entry::stp, out);
}

qb4_retcode qb4_play_get_stsd_sinf_num(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t* count)
{
    Entry* e = nullptr;
    if (!count)
        return QB4_ERR_ARG;
    // The kind is checked before counting, so an entry that cannot carry protection gives a kind
    // error and not a count.
    const qb4_retcode rc = sinfEntry(play, stsd, index, &e);
    return rc != QB4_OK ? rc : qb4_l_play_get_sinf_num(e->sinf_first, count);
}

qb4_retcode qb4_play_get_stsd_sinf_size(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t sinf, uint32_t* size)
{
    qb4_sinf* s = nullptr;
    if (!size)
        return QB4_ERR_ARG;
    const qb4_retcode rc = sinfOf(play, stsd, index, sinf, &s);
    // Size of the sinf payload without its box header, which is the capacity the body query needs.
    if (rc == QB4_OK)
        *size = s->data_size;
    return rc;
}

qb4_retcode qb4_play_get_stsd_sinf_body(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t sinf,
                                        uint32_t capacity, void* buffer)
{
    qb4_sinf* s = nullptr;
    if (!buffer)
        return QB4_ERR_ARG;
    const qb4_retcode rc = sinfOf(play, stsd, index, sinf, &s);
    return rc != QB4_OK ? rc : copyOut(toPlay(play), s->data, s->data_size, capacity, buffer);
}

qb4_retcode qb4_play_get_stsd_sinf_frma_info(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t sinf,
                                             uint32_t* data_format)
{
    qb4_sinf* s = nullptr;
    if (!data_format)
        return QB4_ERR_ARG;
    const qb4_retcode rc = sinfOf(play, stsd, index, sinf, &s);
    if (rc != QB4_OK)
        return rc;
    // A sinf without frma is accepted when parsed, so the absence shows up only here.
    if (!s->has_frma)
        return QB4_ERR_ABSENT;
    *data_format = s->data_format;
    return QB4_OK;
}

qb4_retcode qb4_play_get_stsd_sinf_tenc_info(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t sinf,
                                             qb4_play_tenc_info* out)
{
    qb4_sinf* s = nullptr;
    if (!out)
        return QB4_ERR_ARG;
    const qb4_retcode rc = sinfOf(play, stsd, index, sinf, &s);
    if (rc != QB4_OK)
        return rc;
    // Present only if the first schi of this sinf contained a tenc box.
    if (!s->has_tenc)
        return QB4_ERR_ABSENT;
    return deliver(toPlay(play), out, s->tenc);
}

qb4_retcode qb4_play_get_stsd_sinf_location(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t sinf,
                                            qb4_play_sinf_location* out)
{
    qb4_sinf* s = nullptr;
    if (!out)
        return QB4_ERR_ARG;
    const qb4_retcode rc = sinfOf(play, stsd, index, sinf, &s);
    // Both areas are file positions: the box with its header, and the payload alone.
    return rc != QB4_OK ? rc : deliver(toPlay(play), out, qb4_play_sinf_location{s->box, s->payload});
}

qb4_retcode qb4_play_get_stsd_avc1_sps_ext_size(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t set,
                                                uint32_t* size)
{
    // If the configuration has no extension, the list selector gives a kind error; a set number
    // past the list's end is absent.
    return setSize(play, stsd, index, set, kSpsExt, size);
}

qb4_retcode qb4_play_get_stsd_avc1_sps_ext_body(void* play, qb4_stsd_hndl* stsd, uint32_t index, uint32_t set,
                                                uint32_t capacity, void* buffer)
{
    return setBody(play, stsd, index, set, kSpsExt, capacity, buffer);
}

qb4_retcode qb4_play_get_stsd_graphics_sample_entry_info(void* play, qb4_stsd_hndl* stsd, uint32_t index,
                                                         qb4_play_graphics_sample_entry_info* out)
{
    qb4_play_t* p = toPlay(play);
    Entry* e = nullptr;
    if (!out)
        return QB4_ERR_ARG;
    const qb4_retcode rc = entry(p, stsd, index, T("GRAP"), &e);
    if (rc != QB4_OK)
        return rc;
    if (e->kind != 8 && e->kind != 9)
        return QB4_ERR_INTERNAL;
    // The two 32-bit values are delivered as pairs of 16-bit halves, upper half first.
    const auto hi = [](uint32_t x) { return static_cast<uint16_t>(x >> 16); };
    const auto lo = [](uint32_t x) { return static_cast<uint16_t>(x); };
    // Values are given in the order of their payload offsets, which is why elements 3 and 4 of
    // graphics16, from offsets 24 and 26, come after the halves of graphics32.
    return deliver(p, out, qb4_play_graphics_sample_entry_info{
                               e->kind, e->codingname, e->data_reference_index, e->graphics16[0], e->graphics16[1],
                               e->graphics16[2], hi(e->graphics32[0]), lo(e->graphics32[0]), hi(e->graphics32[1]),
                               lo(e->graphics32[1]), e->graphics16[3], e->graphics16[4], e->graphics8});
}

qb4_retcode qb4_play_get_stsd_book_sample_entry_info(void* play, qb4_stsd_hndl* stsd, uint32_t index,
                                                     qb4_play_basic_sample_entry_info* out)
{
    return basicInfo(play, stsd, index, T("BKDT"), 5, out);
}

qb4_retcode qb4_play_get_stsd_packed_data_sample_entry_info(void* play, qb4_stsd_hndl* stsd, uint32_t index,
                                                            qb4_play_basic_sample_entry_info* out)
{
    return basicInfo(play, stsd, index, T("PKDT"), 7, out);
}

qb4_retcode qb4_play_get_stsd_cff_subtitle_sample_entry_info(void* play, qb4_stsd_hndl* stsd, uint32_t index,
                                                             qb4_play_cff_subtitle_sample_entry_info* out)
{
    qb4_play_t* p = toPlay(play);
    Entry* e = nullptr;
    if (!out)
        return QB4_ERR_ARG;
    const qb4_retcode rc = entryOfKind(p, stsd, index, T("subt"), 13, QB4_ERR_INTERNAL, &e);
    if (rc != QB4_OK)
        return rc;
    // Each size includes the terminator, so it can be used directly as the capacity in the body
    // query that follows.
    return deliver(p, out, qb4_play_cff_subtitle_sample_entry_info{e->kind, e->codingname, e->data_reference_index,
                                                                   e->text_sizes[0], e->text_sizes[1], e->text_sizes[2],
                                                                   static_cast<uint32_t>(e->has_btrt)});
}

qb4_retcode qb4_play_get_stsd_cff_subtitle_sample_entry_body_info(void* play, qb4_stsd_hndl* stsd, uint32_t index,
                                                                  qb4_play_cff_subtitle_sample_entry_body_info* out)
{
    qb4_play_t* p = toPlay(play);
    Entry* e = nullptr;
    if (!out)
        return QB4_ERR_ARG;
    const qb4_retcode rc = entryOfKind(p, stsd, index, T("subt"), 13, QB4_ERR_INTERNAL, &e);
    if (rc != QB4_OK)
        return rc;
    // out is read here as well as used for the result: the caller puts buffers and capacities in
    // it, and the strings go into those buffers.
    const uint32_t capacities[3] = {out->namespace_capacity, out->schema_location_capacity,
                                    out->auxiliary_mime_types_capacity};
    char* const buffers[3] = {out->namespace_buffer, out->schema_location_buffer, out->auxiliary_mime_types_buffer};
    // All three buffers are checked before the first copy, so a missing one does not leave others
    // already filled.
    for (int i = 0; i < 3; ++i)
        if (capacities[i] > 0 && !buffers[i])
            return QB4_ERR_ARG;
    for (int i = 0; i < 3; ++i) {
        // Capacity 0 means that the caller does not want this string.
        if (capacities[i] == 0)
            continue;
        // A capacity that is too small ends the loop, and strings copied before it stay in their
        // buffers.
        const qb4_retcode copied = copyOut(p, e->texts[i], e->text_sizes[i], capacities[i], buffers[i]);
        if (copied != QB4_OK)
            return copied;
    }
    return QB4_OK;
}

// Parses entries from a buffer the caller has already read, into a handle from
// qb4_l_play_hndl_new_stsd. Entries are added behind those present. After a failure the handle
// keeps the entries parsed so far and still has to be freed by the caller.
qb4_retcode qb4_l_play_hndl_psr_stsd_top(qb4_com_t* com, const uint8_t* buffer, uint64_t start, uint64_t size,
                                         uint64_t selector, uint32_t count, qb4_stsd_hndl* handle,
                                         uint64_t file_offset)
{
    if (!com || !buffer || !handle)
        return QB4_ERR_ARG;
    return parseEntries(com, buffer, start, size, selector, count, handle, file_offset);
}

// Creates an empty handle. Track 0 is allowed and gives a handle without a track, for which the
// queries make no handler comparison.
qb4_retcode qb4_l_play_hndl_new_stsd(qb4_com_t* com, uint32_t track, qb4_stsd_hndl** out)
{
    if (!com || !out)
        return QB4_ERR_ARG;
    auto* h = alloc<qb4_stsd_hndl>(com);
    if (!h)
        return QB4_ERR_NOMEM;
    h->track = track;
    *out = h;
    return QB4_OK;
}

qb4_retcode qb4_l_play_free_stsd_hndl(qb4_com_t* com, qb4_stsd_hndl* stsd)
{
    if (!com)
        return QB4_ERR_ARG;
    if (stsd)
        freeHandle(com, stsd);
    return QB4_OK;
}

// Returns the internal kind number, which still separates visual entries with and without an AVC
// configuration, unlike the public entry type.
qb4_retcode qb4_l_play_hndl_get_stsd_entry_kind(qb4_stsd_hndl* stsd, uint32_t index, uint32_t* kind)
{
    if (!stsd || !kind)
        return QB4_ERR_ARG;
    Entry* e = nullptr;
    const qb4_retcode rc = nodeAt(stsd->first, index, &e);
    if (rc == QB4_OK)
        *kind = e->kind;
    return rc;
}

// Parses an AVC configuration outside any stsd. The result is the internal Avcc record under an
// opaque type, so it must be released with qb4_l_play_free_avcn and read through the functions
// below.
qb4_retcode qb4_l_play_psr_avcn(qb4_com_t* com, const uint8_t* buffer, uint64_t size, qb4_frgmnt_avcn** out)
{
    if (!com || !buffer || !out)
        return QB4_ERR_ARG;
    Avcc* avcc = nullptr;
    const qb4_retcode rc = qb4_l_play_hndl_get_avcc_info(com, buffer, 0, size, &avcc);
    if (rc == QB4_OK)
        *out = reinterpret_cast<qb4_frgmnt_avcn*>(avcc);
    return rc;
}

qb4_retcode qb4_l_play_free_avcn(qb4_com_t* com, qb4_frgmnt_avcn* avcn)
{
    if (!com)
        return QB4_ERR_ARG;
    // The pointer came from qb4_l_play_psr_avcn, so it is cast back to the record it really is.
    // Null is accepted and frees nothing.
    if (auto* avcc = reinterpret_cast<Avcc*>(avcn)) {
        freeSets(com, avcc->sps);
        freeSets(com, avcc->pps);
        freeSets(com, avcc->ext);
        qb4_l_com_free(com, avcc);
    }
    return QB4_OK;
}

qb4_retcode qb4_l_play_get_avcn_info(const qb4_frgmnt_avcn* avcn, qb4_play_avcc_info* out)
{
    if (!avcn || !out)
        return QB4_ERR_ARG;
    *out = reinterpret_cast<const Avcc*>(avcn)->info;
    return QB4_OK;
}

qb4_retcode qb4_l_play_get_avcn_set(const qb4_frgmnt_avcn* avcn, uint32_t list, uint32_t index, uint32_t* size,
                                    const uint8_t** data)
{
    // list is 0 for SPS, 1 for PPS and 2 for SPS extensions, the same order as SetList.
    if (!avcn || index == 0 || !size || !data || list > 2)
        return QB4_ERR_ARG;
    // The const is dropped only because nth takes a mutable list; nothing is changed.
    auto* avcc = reinterpret_cast<Avcc*>(const_cast<qb4_frgmnt_avcn*>(avcn));
    if (list == 2 && !avcc->info.has_ext)
        return QB4_ERR_KIND;
    // The caller gets a pointer into the record and no copy, so it holds only until the avcn is
    // freed. For a set of length 0 the pointer is null and the size 0.
    const ParamSet* set = nth(list == 0 ? avcc->sps : list == 1 ? avcc->pps : avcc->ext, index);
    if (!set)
        return QB4_ERR_ABSENT;
    *size = set->size;
    *data = set->data;
    return QB4_OK;
}

} // extern "C"
