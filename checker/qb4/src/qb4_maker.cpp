// The maker's 'LICI' list, MTDF unit definitions, artwork units of MTDT and the MTSM sample descriptions
// (MTHD, data references and MDST) of the movie-level user-metadata box.
#include "qb4_bytes.h"

#include <initializer_list>

using namespace qb4;

namespace qb4_mk {

constexpr uint32_t kMtdf = QB4_FOURCC('M', 'T', 'D', 'F');
constexpr uint32_t kMtsm = QB4_FOURCC('M', 'T', 'S', 'M');
constexpr uint32_t kMthd = QB4_FOURCC('M', 'T', 'H', 'D');
constexpr uint32_t kMdst = QB4_FOURCC('M', 'D', 'S', 'T');
constexpr uint32_t kDinf = QB4_FOURCC('d', 'i', 'n', 'f');
constexpr uint32_t kDref = QB4_FOURCC('d', 'r', 'e', 'f');
constexpr uint32_t kStsd = QB4_FOURCC('s', 't', 's', 'd');
constexpr uint32_t kUrl = QB4_FOURCC('u', 'r', 'l', ' ');
constexpr uint32_t kUrn = QB4_FOURCC('u', 'r', 'n', ' ');
// The one unit format that readArtwork accepts; a unit of any other format gives QB4_ERR_ARG.
constexpr uint16_t kArtworkFormat = 257;
// Also the size of the head in front of the entries, which is why entry n, counted from 1, lies at
// 12 * n from the start of the data.
constexpr uint64_t kArtworkEntrySize = 12;
// The distance from one entry to the next in the box. parseMdst keeps only the first 12 of these
// bytes.
constexpr uint64_t kMdstEntrySize = 20;

// One definition of an MTDF payload. The node owns `body`, a copy whose length is info.body_size;
// the two must be kept in step, because giveBody copies by that length.
struct Def {
    qb4_play_mtdf_def_info info;
    uint8_t* body; // null for a body of size 0
    Def* next;
};

// A data reference entry; texts are terminated and their lengths count the zero (0: no text).
struct DrefEntry {
    uint32_t type;
    uint8_t* name;
    uint32_t name_length;
    uint8_t* location;
    uint32_t location_length;
    DrefEntry* next;
};

// The parts found in one MTSM payload. Each part has its own flag, so a box that is there but
// empty can be told from no box: has_mdst may be 1 with an mdst_count of 0. The record owns its
// data reference entries, its sample description and its MDST array, and qb4_l_play_free_mtsm_hndl
// releases them.
struct Mtsm {
    uint32_t has_mthd;
    qb4_play_mthd_info mthd;
    uint32_t has_dref;
    // `last` lets append add at the end, so entry numbers follow the order in the file.
    DrefEntry *dref_first, *dref_last;
    uint32_t has_stsd;
    qb4_stsd_hndl* stsd; // null without a sample description
    uint32_t has_mdst;
    uint32_t mdst_count;
    qb4_play_mdst_entry_info* mdst; // null when the count is 0
    Mtsm* next;
};

} // namespace qb4_mk

// Owns the definitions, in file order. Made by qb4_play_init_mtdf and released by
// qb4_play_fin_mtdf; the queries in between only read it.
struct qb4_mtdf_hndl {
    qb4_mk::Def *first, *last;
};

// Owns one record for each MTSM entry of the movie's box, in file order, including records in
// which no part was found, so the indices match the entries in the file.
struct qb4_mtsm_hndl {
    qb4_mk::Mtsm *first, *last;
};

namespace qb4_mk {

// Clears the caller's record, then fills it.
template <typename R>
qb4_retcode give(qb4_com_t* com, R* out, const R& value)
{
    qb4_l_memset(com, out, 0, sizeof(R));
    qb4_l_memcpy(com, out, sizeof(R), &value, sizeof(R));
    return QB4_OK;
}

// Clears the caller's buffer over its whole size and copies the body; 512 for an empty body, 1 when the
// buffer is smaller than the body.
qb4_retcode giveBody(qb4_com_t* com, const uint8_t* body, uint32_t bodySize, uint32_t size, void* buffer)
{
    if (bodySize == 0)
        return QB4_ERR_ABSENT;
    // Tested before the buffer is cleared, so a buffer that is too small keeps its content.
    if (size < bodySize)
        return QB4_ERR_ARG;
    // Bytes after the body end up as zeros: a 5-byte body in an 8-byte buffer leaves 3 zero bytes
    // at the end.
    qb4_l_memset(com, buffer, 0, size);
    qb4_l_memcpy(com, buffer, size, body, bodySize);
    return QB4_OK;
}

// The user-metadata box of the movie (owner 0) or of a track.
qb4_retcode ownerBox(qb4_play_t* p, uint32_t owner, const qb4_uuid_box** out)
{
    // Succeeds for the movie even when it has no such box; the caller notices that by finding no
    // entry in the list. The returned pointer refers to the player's own data and is not to be
    // freed.
    if (owner == 0) {
        *out = &p->top.moov.usmt;
        return QB4_OK;
    }
    qb4_trak_hdgrp* t = nullptr;
    const qb4_retcode rc = qb4_l_play_search_trak_hdgrp_by_index(p->top.moov.trak_first, owner, &t);
    if (rc == QB4_OK)
        *out = &t->usmt;
    return rc;
}

// Gives the first entry of the type, or null when there is none. Further entries of the same type
// are out of reach through this function.
const qb4_uuid_entry* firstOfType(const qb4_uuid_box* box, uint32_t type)
{
    const qb4_uuid_entry* e = box->first;
    while (e && e->type != type)
        e = e->next;
    return e;
}

// Releases the definitions and then the handle. qb4_play_init_mtdf also calls it after a failed
// parse, so it has to cope with a list that ends in a definition whose body was not allocated.
void qb4_l_play_free_mtdf_hndl(qb4_com_t* com, qb4_mtdf_hndl* h)
{
    while (h->first) {
        // The link is read before the node goes, since the node cannot be touched after it is
        // freed.
        Def* next = h->first->next;
        qb4_l_com_free(com, h->first->body);
        qb4_l_com_free(com, h->first);
        h->first = next;
    }
    qb4_l_com_free(com, h);
}

// Definitions of an MTDF payload in memory: up to `count` data units while a unit header fits.
qb4_retcode qb4_l_play_hndl_psr_mtdf(qb4_com_t* com, const uint8_t* b, uint64_t size, uint32_t count, qb4_mtdf_hndl* h)
{
    uint64_t at = 0;
    // The unit header takes 6 bytes. A stated count larger than the data holds is no error; the
    // loop simply ends when less than a header is left.
    for (uint32_t i = 0; i < count && size - at >= 6; ++i) {
        qb4_data_unit_property head{};
        qb4_retcode rc = qb4_l_play_hndl_get_data_unit_property(b, at, size - at, &head);
        if (rc != QB4_OK)
            return rc;
        uint64_t unit = head.size;
        // The stated size counts the header too. A smaller value would make `unit - 6` wrap below,
        // and a size of 0 would keep the loop on the same unit.
        if (unit < 6)
            return QB4_ERR_MALFORMED;
        // A unit that runs past the payload is cut to what is left: 30 stated with 20 left becomes
        // 20, and the loop then ends because `at` reaches the size.
        if (unit > size - at)
            unit = size - at;
        uint16_t language = 0, value = 0;
        qb4_box_loc body{};
        // The language and value fields take 4 more bytes, so a unit of 6 to 9 bytes gets this far
        // and is refused by this call, while a unit of 10 is a definition with an empty body.
        if ((rc = qb4_l_play_hndl_get_mtdf_def_info(b, at + 6, unit - 6, &language, &value, &body)) != QB4_OK)
            return rc;
        auto* d = alloc<Def>(com);
        if (!d)
            return QB4_ERR_NOMEM;
        // Linked in before its body is allocated, so that on a failure below the caller's release
        // of the handle also frees this node. append keeps the file order that the definition
        // numbers rely on.
        append(h->first, h->last, d);
        d->info = qb4_play_mtdf_def_info{head.type, language, value, static_cast<uint32_t>(body.size)};
        if (body.size) {
            d->body = static_cast<uint8_t*>(qb4_l_com_malloc(com, QB4_MEM_GENERAL, body.size));
            if (!d->body)
                return QB4_ERR_NOMEM;
            // body.offset counts from the start of `b`, not from the unit, because the reader was
            // given the position within `b`. The copy is needed as `b` is freed once the parse is
            // over.
            qb4_l_memcpy(com, d->body, body.size, b + body.offset, body.size);
        }
        at += unit;
    }
    return QB4_OK;
}

// Releases everything the records own, then the handle. It is also used on a handle that was only
// partly filled, so each new allocation hung on a record needs its release here.
void qb4_l_play_free_mtsm_hndl(qb4_com_t* com, qb4_mtsm_hndl* h)
{
    while (h->first) {
        Mtsm* next = h->first->next;
        // Takes the entries off the front one at a time; the list head moves on before the entry
        // is freed, and the loop ends when the head is null.
        while (DrefEntry* d = h->first->dref_first) {
            h->first->dref_first = d->next;
            qb4_l_com_free(com, d->name);
            qb4_l_com_free(com, d->location);
            qb4_l_com_free(com, d);
        }
        qb4_l_com_free(com, h->first->mdst);
        qb4_l_play_free_stsd_hndl(com, h->first->stsd);
        qb4_l_com_free(com, h->first);
        h->first = next;
    }
    qb4_l_com_free(com, h);
}

qb4_retcode parseMdst(qb4_com_t* com, const uint8_t* b, const qb4_box_com& box, Mtsm* m)
{
    uint32_t stated = 0;
    qb4_box_loc entries{};
    qb4_retcode rc = qb4_l_play_hndl_get_mdst_info(b, box.payload_offset, box.payload_size, &stated, &entries);
    if (rc != QB4_OK)
        return rc;
    uint32_t count = 0;
    // The stated count goes in together with the bytes there are and the entry size. The loop
    // below reads `count` entries without a further check, so this count is what keeps it inside
    // the payload.
    if ((rc = qb4_l_play_get_entry_count(entries.size, kMdstEntrySize, stated, &count)) != QB4_OK)
        return rc;
    // Set even when there are no entries, so that the entry count query answers 0 with QB4_OK. It
    // also makes the walk in qb4_l_play_hndl_psr_mtsm pass over later MDST boxes.
    m->has_mdst = 1;
    if (count == 0)
        return QB4_OK;
    m->mdst = static_cast<qb4_play_mdst_entry_info*>(
        qb4_l_com_malloc(com, QB4_MEM_GENERAL, uint64_t(count) * sizeof(qb4_play_mdst_entry_info)));
    if (!m->mdst)
        return QB4_ERR_NOMEM;
    // Set only once the array exists. A count above 0 therefore means that `mdst` is not null,
    // which the entry queries rely on when they compare an entry number with the count and then
    // index the array.
    m->mdst_count = count;
    for (uint32_t i = 0; i < count; ++i) {
        // Steps by 20 bytes but reads 12: entry 2 starts at byte 40 of the entries, bytes 40 to 51
        // are kept and 52 to 59 are passed over.
        const uint8_t* e = b + entries.offset + kMdstEntrySize * i;
        m->mdst[i] = qb4_play_mdst_entry_info{{be32(e), be32(e + 4), be32(e + 8)}};
    }
    return QB4_OK;
}

// Copies the text at the start of a range, up to its first zero or the range's end, as a terminated text.
qb4_retcode copyText(qb4_com_t* com, const uint8_t* b, uint64_t size, uint8_t** text, uint32_t* length, uint64_t* used)
{
    // For the bytes 'a', 'b', 0, 'c', n is 2, *length is 3 and *used is 3, so a following text
    // starts at 'c'. For 'a', 'b' at the end of the range without a zero, *length is still 3, as a
    // zero is added to the copy, but *used is 2 and so never passes the range.
    uint64_t n = 0;
    while (n < size && b[n] != 0)
        ++n;
    *text = static_cast<uint8_t*>(qb4_l_com_malloc(com, QB4_MEM_GENERAL, n + 1));
    if (!*text)
        return QB4_ERR_NOMEM;
    if (n)
        qb4_l_memcpy(com, *text, n + 1, b, n);
    (*text)[n] = 0;
    *length = static_cast<uint32_t>(n + 1);
    *used = n < size ? n + 1 : n;
    return QB4_OK;
}

// A 'url ' or 'urn ' entry's texts; other types keep only their type.
qb4_retcode parseDrefEntry(qb4_com_t* com, const uint8_t* b, const qb4_box_com& box, DrefEntry* d)
{
    // The payload starts with a version byte and three flag bytes; any text begins at byte 4.
    const uint8_t* r = b + box.payload_offset;
    const uint64_t size = box.payload_size;
    uint64_t used = 0;
    if (box.type == kUrl) {
        if (size < 4 || r[0] != 0)
            return QB4_ERR_MALFORMED;
        // A flags value of 1 says that the media is in the same file, so no location follows. With
        // other flags and a payload of just 4 bytes there is no text either. In both cases the
        // entry is accepted with a location_length of 0.
        if (be24(r + 1) != 1 && size >= 5)
            return copyText(com, r + 4, size - 4, &d->location, &d->location_length, &used);
    } else if (box.type == kUrn) {
        // A 'urn ' entry needs a name, so at least one byte has to follow the version and flags,
        // whereas a 'url ' entry may stop after them.
        if (size < 5 || r[0] != 0)
            return QB4_ERR_MALFORMED;
        qb4_retcode rc = copyText(com, r + 4, size - 4, &d->name, &d->name_length, &used);
        // The location is optional and starts right behind the name. With a payload of 7 bytes
        // that holds the name 'ab' and its zero, `used` is 3 and 4 + 3 is not below 7, so the
        // location stays without text.
        if (rc == QB4_OK && 4 + used < size)
            rc = copyText(com, r + 4 + used, size - 4 - used, &d->location, &d->location_length, &used);
        return rc;
    }
    return QB4_OK;
}

// The first dref of a dinf payload: up to its entry count of entries while a box header fits.
qb4_retcode qb4_l_play_hndl_psr_dinf(qb4_com_t* com, const uint8_t* b, const qb4_box_com& dinf, Mtsm* m)
{
    const uint64_t end = dinf.payload_offset + dinf.payload_size;
    // 8 bytes are the smallest box header. The loop header has no step of its own; the position
    // moves on inside the body.
    for (uint64_t at = dinf.payload_offset; end - at >= 8;) {
        qb4_box_com box{};
        qb4_retcode rc = qb4_l_play_hndl_psr_box_com(b, at, end - at, &box);
        if (rc != QB4_OK)
            return rc;
        // Advanced before the type is tested, so that the `continue` for other boxes does not read
        // the same box again. `at` must not pass `end`, since the unsigned difference in the loop
        // condition would wrap.
        at += box.size;
        if (box.type != kDref)
            continue;
        const uint8_t* r = b + box.payload_offset;
        // Version and flags take 4 bytes and the entry count another 4; only version 0 is
        // accepted.
        if (box.payload_size < 8 || r[0] != 0)
            return QB4_ERR_MALFORMED;
        // Set before any entry is read, so a dref without entries counts as present and reports 0
        // entries.
        m->has_dref = 1;
        const uint32_t count = be32(r + 4);
        const uint64_t entriesEnd = box.payload_offset + box.payload_size;
        uint64_t e = box.payload_offset + 8;
        // Both limits apply: a stated count of 5 over bytes that hold two entries gives two,
        // without an error.
        for (uint32_t i = 0; i < count && entriesEnd - e >= 8; ++i) {
            qb4_box_com entry{};
            if ((rc = qb4_l_play_hndl_psr_box_com(b, e, entriesEnd - e, &entry)) != QB4_OK)
                return rc;
            auto* d = alloc<DrefEntry>(com);
            if (!d)
                return QB4_ERR_NOMEM;
            // Linked in before the texts are read, so that a name already copied is released with
            // the handle if the location then fails.
            append(m->dref_first, m->dref_last, d);
            // An entry of another type is kept with only its type. Leaving it out would shift the
            // numbers of the entries after it.
            d->type = entry.type;
            if ((rc = parseDrefEntry(com, b, entry, d)) != QB4_OK)
                return rc;
            e += entry.size;
        }
        // Ends after the first dref; any further box in the dinf is not looked at.
        return QB4_OK;
    }
    // A dinf without a dref is accepted. has_dref stays 0, and the data reference queries report
    // QB4_ERR_ABSENT.
    return QB4_OK;
}

// The first stsd of an MTSM payload: its entries with the handler of each taken from its coding name.
qb4_retcode parseStsd(qb4_com_t* com, const uint8_t* b, const qb4_box_com& box, uint64_t fileOffset, Mtsm* m)
{
    qb4_table_info stsd{};
    qb4_retcode rc = qb4_l_play_hndl_get_stsd_info(b, box.payload_offset, box.payload_size, &stsd);
    if (rc != QB4_OK)
        return rc;
    // The sample description is stored in the record at once, so it is released with the record
    // even if the parse of its entries fails.
    if ((rc = qb4_l_play_hndl_new_stsd(com, 0, &m->stsd)) != QB4_OK)
        return rc;
    m->has_stsd = 1;
    // The entry positions count from the start of `b`, while fileOffset is where `b` itself begins
    // in the file, so both have to be handed on.
    return qb4_l_play_hndl_psr_stsd_top(com, b, stsd.entries.offset, stsd.entries.size, QB4_STSD_CODE_DERIVED,
                                        stsd.entry_count, m->stsd, fileOffset);
}

// One MTSM payload in memory: the first MTHD, dinf, stsd and MDST; the child walk stops below 6 bytes.
qb4_retcode qb4_l_play_hndl_psr_mtsm(qb4_com_t* com, const uint8_t* b, uint64_t size, uint64_t fileOffset, Mtsm* m)
{
    // has_dref cannot serve for this, because a first dinf without a dref leaves it at 0 and a
    // second dinf would then be read as well.
    bool dinfSeen = false;
    for (uint64_t at = 0; size - at >= 6;) {
        qb4_box_com box{};
        qb4_retcode rc = qb4_l_play_hndl_psr_box_com(b, at, size - at, &box);
        if (rc != QB4_OK)
            return rc;
        // In each branch the first box of a type wins; a repeated one matches no branch and is
        // passed over like an unknown type.
        if (box.type == kMthd && !m->has_mthd) {
            if ((rc = qb4_l_play_hndl_get_mthd_info(b, box.payload_offset, box.payload_size, &m->mthd)) != QB4_OK)
                return rc;
            // Set only after the fields were read, so a set flag means that `mthd` holds values
            // from the box.
            m->has_mthd = 1;
        } else if (box.type == kMdst && !m->has_mdst) {
            if ((rc = parseMdst(com, b, box, m)) != QB4_OK)
                return rc;
        } else if (box.type == kStsd && !m->stsd) {
            if ((rc = parseStsd(com, b, box, fileOffset, m)) != QB4_OK)
                return rc;
        } else if (box.type == kDinf && !dinfSeen) {
            dinfSeen = true;
            if ((rc = qb4_l_play_hndl_psr_dinf(com, b, box, m)) != QB4_OK)
                return rc;
        }
        // Applies to boxes that were used and to those passed over, so the walk does not depend on
        // knowing each type.
        at += box.size;
    }
    return QB4_OK;
}

// The MTSM record at a 1-based index: 1 for index 0, 512 past the last.
qb4_retcode mtsmAt(qb4_mtsm_hndl* h, uint32_t index, Mtsm** out) { return nodeAt(h->first, index, out); }

// The MTSM record at an index when it holds the part `has` flags: 1 for null arguments, 512 without it.
qb4_retcode withPart(void* play, qb4_mtsm_hndl* h, uint32_t index, const void* out, uint32_t Mtsm::*has, Mtsm** m)
{
    // Covers the null checks for the queries that use it, which is why they can use `play`
    // straight after a QB4_OK. `out` is tested but not written here.
    if (!play || !h || !out)
        return QB4_ERR_ARG;
    const qb4_retcode rc = mtsmAt(h, index, m);
    if (rc != QB4_OK)
        return rc;
    // `has` is a pointer to a member and chooses which flag of the record is read, so one function
    // serves the MTHD, dref, MDST and stsd queries. *m is already set when the flag turns out to
    // be 0.
    return (*m)->*has ? QB4_OK : QB4_ERR_ABSENT;
}

// A data reference entry of an MTSM record: 512 past the last entry (or without a dref).
qb4_retcode drefAt(qb4_mtsm_hndl* h, uint32_t index, uint32_t entry, DrefEntry** out)
{
    Mtsm* m = nullptr;
    const qb4_retcode rc = mtsmAt(h, index, &m);
    // The list of a record without a dref is empty, so it ends in the same result as an entry
    // number past the last one.
    return rc != QB4_OK ? rc : nodeAt(m->dref_first, entry, out);
}

// The name (urn only) or location (url and urn) text of a data reference entry; 2 for other types.
qb4_retcode drefText(void* play, qb4_mtsm_hndl* h, uint32_t index, uint32_t entry, uint32_t size, void* buffer,
                     bool name)
{
    if (!play || !h || !buffer)
        return QB4_ERR_ARG;
    DrefEntry* d = nullptr;
    const qb4_retcode rc = drefAt(h, index, entry, &d);
    if (rc != QB4_OK)
        return rc;
    // For a name only 'urn ' passes. For a location 'urn ' and 'url ' both pass: with `name` false
    // and a 'url ' entry the second half of the test is false.
    if (d->type != kUrn && (name || d->type != kUrl))
        return QB4_ERR_KIND;
    qb4_com_t* com = toPlay(play)->com;
    // A 'url ' entry that carries no location has a length of 0, which giveBody turns into
    // QB4_ERR_ABSENT.
    return name ? giveBody(com, d->name, d->name_length, size, buffer)
                : giveBody(com, d->location, d->location_length, size, buffer);
}

// The artwork layout of an MTDT unit: its first value, the entries read and the entry bytes; the data
// block is the caller's to free.
struct Artwork {
    // Holds its numbers apart from `data`, so they stay valid after the block is freed.
    int32_t value;
    uint32_t entries;
    uint8_t* data;
};

// Fetches a whole MTDT unit body through the public unit queries and takes its head apart. Only on
// QB4_OK does the caller get a data block, which it must then free; on a failure there is nothing
// to release.
qb4_retcode readArtwork(qb4_play_t* p, qb4_mtdt_hndl* mtdt, uint32_t unit, Artwork* out)
{
    qb4_play_mtdt_unit_info info{};
    qb4_retcode rc = qb4_play_get_mtdt_unit_info(p, mtdt, unit, &info);
    if (rc != QB4_OK)
        return rc;
    if (info.format != kArtworkFormat)
        return QB4_ERR_ARG;
    // The 12-byte head must be complete. This also keeps the subtraction that computes `fits` from
    // wrapping.
    if (info.data_size < kArtworkEntrySize)
        return QB4_ERR_MALFORMED;
    auto* data = static_cast<uint8_t*>(qb4_l_com_malloc(p->com, QB4_MEM_GENERAL, info.data_size));
    if (!data)
        return QB4_ERR_NOMEM;
    // The block has not reached the caller yet, so it has to be released here on a failure.
    if ((rc = qb4_play_get_mtdt_unit_body(p, mtdt, unit, info.data_size, data)) != QB4_OK) {
        qb4_l_com_free(p->com, data);
        return rc;
    }
    // The number of whole entries behind the head: 40 bytes give (40 - 12) / 12 = 2. If the head
    // states 5 entries, the result is 2; if it states 1, the result is 1.
    const uint64_t fits = (info.data_size - kArtworkEntrySize) / kArtworkEntrySize;
    const uint32_t stated = be32(data + 8);
    out->value = static_cast<int32_t>(be32(data));
    out->entries = static_cast<uint32_t>(stated < fits ? stated : fits);
    out->data = data;
    return QB4_OK;
}

// Reads the unit again on each call and picks one entry out of it. `entry` counts from 1, and the
// callers refuse 0, which would pass the test below and read the head as if it were an entry.
qb4_retcode artworkEntry(qb4_play_t* p, qb4_mtdt_hndl* mtdt, uint32_t unit, uint32_t entry,
                         qb4_play_mtdt_artwork_manager_info* out)
{
    Artwork a{};
    const qb4_retcode rc = readArtwork(p, mtdt, unit, &a);
    if (rc != QB4_OK)
        return rc;
    const bool found = entry <= a.entries;
    if (found) {
        // The head takes the place of an entry 0, so the 1-based number needs no correction: entry
        // 1 is at byte 12 and entry 2 at byte 24. Only the first 8 bytes of an entry are used.
        const uint8_t* e = a.data + kArtworkEntrySize * entry;
        *out = qb4_play_mtdt_artwork_manager_info{static_cast<int32_t>(be32(e)), static_cast<int32_t>(be32(e + 4))};
    }
    // The entry's values were copied to *out above, so the block can be released whether or not
    // the entry was found.
    qb4_l_com_free(p->com, a.data);
    return found ? QB4_OK : QB4_ERR_ABSENT;
}

} // namespace qb4_mk

extern "C" {

qb4_retcode qb4_play_get_uuid_lici_entry_num(void* play, int32_t* count)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !count)
        return QB4_ERR_ARG;
    // Tells whether the list box was found at all. A box that was found but has no entries goes on
    // and gives a count of 0.
    if (!p->top.lici.data.offset)
        return QB4_ERR_ABSENT;
    uint32_t n = 0;
    countList(p->top.lici.first, &n);
    *count = static_cast<int32_t>(n);
    return QB4_OK;
}

// Returns the type and the recorded locations of one entry, with index 1 as the first; the content
// of the entry is not read.
qb4_retcode qb4_play_get_uuid_lici_entry_info(void* play, uint32_t index, qb4_play_lici_entry_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || index == 0 || !out)
        return QB4_ERR_ARG;
    if (!p->top.lici.data.offset)
        return QB4_ERR_ABSENT;
    qb4_uuid_entry* e = nullptr;
    const qb4_retcode rc = nodeAt(p->top.lici.first, index, &e);
    return rc != QB4_OK ? rc : qb4_mk::give(p->com, out, qb4_play_lici_entry_info{e->type, e->box, e->payload});
}

qb4_retcode qb4_play_get_mtdt_artwork_info(void* play, qb4_mtdt_hndl* mtdt, uint32_t unit, qb4_play_mtdt_artwork_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !mtdt || unit == 0 || !out)
        return QB4_ERR_ARG;
    qb4_mk::Artwork a{};
    const qb4_retcode rc = qb4_mk::readArtwork(p, mtdt, unit, &a);
    if (rc != QB4_OK)
        return rc;
    // Only the first value and the entry count are wanted here, and both are in `a` itself, so the
    // entry bytes can go right away.
    qb4_l_com_free(p->com, a.data);
    return qb4_mk::give(p->com, out, qb4_play_mtdt_artwork_info{a.value, static_cast<int32_t>(a.entries)});
}

// The entry goes into a local record first, so the caller's record is left alone when the unit or
// the entry cannot be read.
qb4_retcode qb4_play_get_mtdt_artwork_manager_info(void* play, qb4_mtdt_hndl* mtdt, uint32_t unit, uint32_t entry,
                                                   qb4_play_mtdt_artwork_manager_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !mtdt || unit == 0 || entry == 0 || !out)
        return QB4_ERR_ARG;
    qb4_play_mtdt_artwork_manager_info info{};
    const qb4_retcode rc = qb4_mk::artworkEntry(p, mtdt, unit, entry, &info);
    return rc != QB4_OK ? rc : qb4_mk::give(p->com, out, info);
}

// Builds the definitions of one owner: 0 for the movie, otherwise the index of a track. *out is
// set only on success, and the handle must later go to qb4_play_fin_mtdf together with a player.
qb4_retcode qb4_play_init_mtdf(void* play, uint32_t owner, qb4_mtdf_hndl** out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !out)
        return QB4_ERR_ARG;
    const qb4_uuid_box* usmt = nullptr;
    qb4_retcode rc = qb4_mk::ownerBox(p, owner, &usmt);
    if (rc != QB4_OK)
        return rc;
    // Only the first MTDF entry of the owner is used. An owner without the metadata box has an
    // empty list and ends here as well.
    const qb4_uuid_entry* entry = qb4_mk::firstOfType(usmt, qb4_mk::kMtdf);
    if (!entry)
        return QB4_ERR_ABSENT;
    auto* h = alloc<qb4_mtdf_hndl>(p->com);
    if (!h)
        return QB4_ERR_NOMEM;
    uint8_t* b = nullptr;
    rc = readBody(p->com, p->file, entry->data.offset, entry->data.size, &b);
    // When the read succeeds without giving a block there is nothing to parse, and the caller gets
    // a handle with no definitions rather than an error.
    if (rc == QB4_OK && b) {
        // unit_count is signed; a negative one is taken as 0, since the cast alone would turn it
        // into a very large count.
        const uint32_t count = entry->unit_count > 0 ? static_cast<uint32_t>(entry->unit_count) : 0;
        rc = qb4_mk::qb4_l_play_hndl_psr_mtdf(p->com, b, entry->data.size, count, h);
    }
    // The definitions hold copies of their bodies, so the payload is no longer needed, whether the
    // parse succeeded or failed.
    qb4_l_com_free(p->com, b);
    if (rc != QB4_OK) {
        // Definitions read before the failure are dropped together with the handle; the caller
        // never sees a partial list.
        qb4_mk::qb4_l_play_free_mtdf_hndl(p->com, h);
        return rc;
    }
    *out = h;
    return QB4_OK;
}

// Returns QB4_OK even when an argument is null, in which case nothing is released. After the call
// the handle and everything in it are gone.
qb4_retcode qb4_play_fin_mtdf(void* play, qb4_mtdf_hndl* mtdf)
{
    if (play && mtdf)
        qb4_mk::qb4_l_play_free_mtdf_hndl(toPlay(play)->com, mtdf);
    return QB4_OK;
}

qb4_retcode qb4_play_get_mtdf_def_num(void* play, qb4_mtdf_hndl* mtdf, int32_t* count)
{
    if (!play || !mtdf || !count)
        return QB4_ERR_ARG;
    uint32_t n = 0;
    countList(mtdf->first, &n);
    *count = static_cast<int32_t>(n);
    return QB4_OK;
}

qb4_retcode qb4_play_get_mtdf_def_info(void* play, qb4_mtdf_hndl* mtdf, uint32_t def, qb4_play_mtdf_def_info* out)
{
    if (!play || !mtdf || !out)
        return QB4_ERR_ARG;
    qb4_mk::Def* d = nullptr;
    const qb4_retcode rc = nodeAt(mtdf->first, def, &d);
    return rc != QB4_OK ? rc : qb4_mk::give(toPlay(play)->com, out, d->info);
}

// Hands out the stored copy without going back to the file. The size to provide is body_size from
// qb4_play_get_mtdf_def_info; a definition with an empty body gives QB4_ERR_ABSENT.
qb4_retcode qb4_play_get_mtdf_def_body(void* play, qb4_mtdf_hndl* mtdf, uint32_t def, uint32_t size, void* buffer)
{
    if (!play || !mtdf || !buffer)
        return QB4_ERR_ARG;
    qb4_mk::Def* d = nullptr;
    const qb4_retcode rc = nodeAt(mtdf->first, def, &d);
    return rc != QB4_OK ? rc : qb4_mk::giveBody(toPlay(play)->com, d->body, d->info.body_size, size, buffer);
}

// Finds the first definition from position `start` on, that one included, that has the type and,
// unless they are -1, the language and the value. To go through all matches, pass *found + 1 as
// the next start: after a match at 2, start at 3. *found and *out are written only on a match.
qb4_retcode qb4_play_search_mtdf_def_info(void* play, qb4_mtdf_hndl* mtdf, uint32_t start, uint32_t type,
                                          int32_t language, int32_t value, int32_t* found, qb4_play_mtdf_def_info* out)
{
    if (!play || !mtdf || start == 0 || !found || !out)
        return QB4_ERR_ARG;
    uint32_t i = 1;
    for (qb4_mk::Def* d = mtdf->first; d; d = d->next, ++i) {
        if (i < start)
            continue;
        // The stored language has only 15 bits, because its top bit is masked off when it is read,
        // so -1 cannot collide with a real language.
        if (d->info.type == type && (language == -1 || d->info.language == language) &&
            (value == -1 || d->info.value == value)) {
            *found = static_cast<int32_t>(i);
            return qb4_mk::give(toPlay(play)->com, out, d->info);
        }
    }
    return QB4_ERR_ABSENT;
}

// Builds one record for each MTSM entry in the movie's metadata box; tracks are not looked at. A
// single entry that cannot be read or parsed makes the whole call fail. The handle belongs to the
// caller until qb4_play_fin_mtsm.
qb4_retcode qb4_play_init_mtsm(void* play, qb4_mtsm_hndl** out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !out)
        return QB4_ERR_ARG;
    const qb4_uuid_box& usmt = p->top.moov.usmt;
    // QB4_ERR_ABSENT is for a movie without the box. A box that has no MTSM entry gives a handle
    // with 0 records and QB4_OK.
    if (!usmt.data.offset)
        return QB4_ERR_ABSENT;
    auto* h = alloc<qb4_mtsm_hndl>(p->com);
    if (!h)
        return QB4_ERR_NOMEM;
    qb4_retcode rc = QB4_OK;
    for (const qb4_uuid_entry* e = usmt.first; e && rc == QB4_OK; e = e->next) {
        if (e->type != qb4_mk::kMtsm)
            continue;
        auto* m = alloc<qb4_mk::Mtsm>(p->com);
        if (!m) {
            rc = QB4_ERR_NOMEM;
            break;
        }
        // Linked in before it is filled, so that a failed read or parse releases the record and
        // the parts it already has along with the handle.
        append(h->first, h->last, m);
        uint8_t* b = nullptr;
        rc = readBody(p->com, p->file, e->data.offset, e->data.size, &b);
        // An entry with no bytes keeps its record, with all flags at 0. It still counts in
        // qb4_play_get_mtsm_num and takes up an index.
        if (rc == QB4_OK && b)
            rc = qb4_mk::qb4_l_play_hndl_psr_mtsm(p->com, b, e->data.size, e->data.offset, m);
        // The payload is released after each entry, so nothing stored in the record may point into
        // `b`.
        qb4_l_com_free(p->com, b);
    }
    if (rc != QB4_OK) {
        qb4_mk::qb4_l_play_free_mtsm_hndl(p->com, h);
        return rc;
    }
    *out = h;
    return QB4_OK;
}

// Ends the use of the handle and also of any sample description the queries below took from it,
// since each record owns its own.
qb4_retcode qb4_play_fin_mtsm(void* play, qb4_mtsm_hndl* mtsm)
{
    if (play && mtsm)
        qb4_mk::qb4_l_play_free_mtsm_hndl(toPlay(play)->com, mtsm);
    return QB4_OK;
}

qb4_retcode qb4_play_get_mtsm_num(void* play, qb4_mtsm_hndl* mtsm, int32_t* count)
{
    if (!play || !mtsm || !count)
        return QB4_ERR_ARG;
    uint32_t n = 0;
    countList(mtsm->first, &n);
    *count = static_cast<int32_t>(n);
    return QB4_OK;
}

qb4_retcode qb4_play_get_mtsm_mthd_info(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, qb4_play_mthd_info* out)
{
    qb4_mk::Mtsm* m = nullptr;
    const qb4_retcode rc = qb4_mk::withPart(play, mtsm, index, out, &qb4_mk::Mtsm::has_mthd, &m);
    return rc != QB4_OK ? rc : qb4_mk::give(toPlay(play)->com, out, m->mthd);
}

// A record whose dref has no entries gives 0 with QB4_OK, while a record without a dref gives
// QB4_ERR_ABSENT.
qb4_retcode qb4_play_get_mtsm_dref_entry_num(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, int32_t* count)
{
    qb4_mk::Mtsm* m = nullptr;
    const qb4_retcode rc = qb4_mk::withPart(play, mtsm, index, count, &qb4_mk::Mtsm::has_dref, &m);
    if (rc != QB4_OK)
        return rc;
    uint32_t n = 0;
    countList(m->dref_first, &n);
    *count = static_cast<int32_t>(n);
    return QB4_OK;
}

// The lengths returned count the terminating zero, so they are the buffer sizes that the name and
// location queries below need. A length of 0 means that there is no text, and the matching body
// query then fails.
qb4_retcode qb4_play_get_mtsm_dref_entry_info(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, uint32_t entry,
                                              qb4_play_dref_entry_info* out)
{
    if (!play || !mtsm || !out)
        return QB4_ERR_ARG;
    qb4_mk::DrefEntry* d = nullptr;
    const qb4_retcode rc = qb4_mk::drefAt(mtsm, index, entry, &d);
    if (rc != QB4_OK)
        return rc;
    const uint32_t name = d->type == qb4_mk::kUrn ? d->name_length : 0;
    return qb4_mk::give(toPlay(play)->com, out, qb4_play_dref_entry_info{d->type, name, d->location_length});
}

qb4_retcode qb4_play_get_mtsm_dref_name_body(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, uint32_t entry,
                                             uint32_t size, void* buffer)
{
    return qb4_mk::drefText(play, mtsm, index, entry, size, buffer, true);
}

qb4_retcode qb4_play_get_mtsm_dref_location_body(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, uint32_t entry,
                                                 uint32_t size, void* buffer)
{
    return qb4_mk::drefText(play, mtsm, index, entry, size, buffer, false);
}

qb4_retcode qb4_play_get_mtsm_mdst_entry_num(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, int32_t* count)
{
    qb4_mk::Mtsm* m = nullptr;
    const qb4_retcode rc = qb4_mk::withPart(play, mtsm, index, count, &qb4_mk::Mtsm::has_mdst, &m);
    // The count is the number of entries stored, not the number stated in the box.
    if (rc == QB4_OK)
        *count = static_cast<int32_t>(m->mdst_count);
    return rc;
}

qb4_retcode qb4_play_get_mtsm_mdst_entry_info_by_index(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, uint32_t entry,
                                                       qb4_play_mdst_entry_info* out)
{
    if (!play || !mtsm || entry == 0 || !out)
        return QB4_ERR_ARG;
    qb4_mk::Mtsm* m = nullptr;
    // has_mdst need not be tested: a record without an MDST has a count of 0, so every entry
    // number fails the comparison below.
    const qb4_retcode rc = qb4_mk::mtsmAt(mtsm, index, &m);
    if (rc != QB4_OK)
        return rc;
    if (entry > m->mdst_count)
        return QB4_ERR_ABSENT;
    return qb4_mk::give(toPlay(play)->com, out, m->mdst[entry - 1]);
}

// Follows an artwork entry of an MTDT unit to its MDST entry. The artwork entry supplies an
// mtsm_id and an mdst_index; the record whose MTHD has that ID is looked up, and the index picks
// the entry in it. *mtsm_index receives the 1-based position of the record, as the other MTSM
// queries take it.
qb4_retcode qb4_play_get_mtsm_mdst_entry_info_by_mtdt(void* play, qb4_mtdt_hndl* mtdt, uint32_t unit, uint32_t entry,
                                                      qb4_mtsm_hndl* mtsm, int32_t* mtsm_index,
                                                      qb4_play_mdst_entry_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !mtdt || unit == 0 || entry == 0 || !mtsm || !mtsm_index || !out)
        return QB4_ERR_ARG;
    qb4_play_mtdt_artwork_manager_info manager{};
    const qb4_retcode rc = qb4_mk::artworkEntry(p, mtdt, unit, entry, &manager);
    if (rc != QB4_OK)
        return rc;
    int32_t i = 1;
    for (const qb4_mk::Mtsm* m = mtsm->first; m; m = m->next, ++i) {
        // Without an MTHD the record's ID was never read, so it must not be compared. The ID is
        // signed in the artwork entry and unsigned in the MTHD, and the cast makes both sides the
        // same type.
        if (!m->has_mthd || m->mthd.mtsm_id != static_cast<uint32_t>(manager.mtsm_id))
            continue;
        // The index counts from 1, so 0 or a negative value would reach in front of the array. The
        // first record with the ID decides: if the index does not fit there, later records are not
        // tried.
        if (manager.mdst_index < 1 || static_cast<uint32_t>(manager.mdst_index) > m->mdst_count)
            return QB4_ERR_ABSENT;
        *mtsm_index = i;
        return qb4_mk::give(p->com, out, m->mdst[manager.mdst_index - 1]);
    }
    return QB4_ERR_ABSENT;
}

// The sample description of an MTSM record and the kind of one of its entries: 512 without a sample
// description or past its last entry.
static qb4_retcode mtsmEntryKind(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, uint32_t entry, const void* out,
                                 qb4_stsd_hndl** stsd, uint32_t* kind)
{
    if (!play || !mtsm || entry == 0 || !out)
        return QB4_ERR_ARG;
    qb4_mk::Mtsm* m = nullptr;
    const qb4_retcode rc = qb4_mk::mtsmAt(mtsm, index, &m);
    if (rc != QB4_OK)
        return rc;
    // The returned sample description still belongs to the record and is valid only as long as the
    // MTSM handle.
    if (!m->stsd)
        return QB4_ERR_ABSENT;
    *stsd = m->stsd;
    // An entry number past the last one is left for this call to report.
    return qb4_l_play_hndl_get_stsd_entry_kind(m->stsd, entry, kind);
}

// As mtsmEntryKind, for an entry that must have one of `kinds` (2 otherwise).
static qb4_retcode mtsmEntry(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, uint32_t entry,
                             std::initializer_list<uint32_t> kinds, const void* out, qb4_stsd_hndl** stsd)
{
    uint32_t kind = 0;
    const qb4_retcode rc = mtsmEntryKind(play, mtsm, index, entry, out, stsd, &kind);
    if (rc != QB4_OK)
        return rc;
    // The kinds are compared one by one; an entry of a kind not listed gives QB4_ERR_KIND, and the
    // caller then does not go on to the sample description query.
    for (uint32_t k : kinds)
        if (k == kind)
            return QB4_OK;
    return QB4_ERR_KIND;
}

qb4_retcode qb4_play_get_mtsm_stsd_entry_num(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, int32_t* count)
{
    qb4_mk::Mtsm* m = nullptr;
    const qb4_retcode rc = qb4_mk::withPart(play, mtsm, index, count, &qb4_mk::Mtsm::has_stsd, &m);
    if (rc != QB4_OK)
        return rc;
    uint32_t n = 0;
    qb4_play_get_stsd_entry_num(play, m->stsd, &n);
    *count = static_cast<int32_t>(n);
    return QB4_OK;
}

// Turns the internal kind into the type seen by callers: kinds 1 and 2 give 1, kind 6 gives 5, and
// any other kind gives 0 with QB4_OK.
qb4_retcode qb4_play_get_mtsm_stsd_entry_type(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, uint32_t entry,
                                              int32_t* type)
{
    qb4_stsd_hndl* stsd = nullptr;
    uint32_t kind = 0;
    const qb4_retcode rc = mtsmEntryKind(play, mtsm, index, entry, type, &stsd, &kind);
    if (rc != QB4_OK)
        return rc;
    *type = kind == 1 || kind == 2 ? 1 : kind == 6 ? 5 : 0;
    return QB4_OK;
}

// Like the queries that follow, this checks the entry's kind and then passes the record's own
// sample description to the general stsd query. mtsmEntry uses `out` for its null check only; the
// general query fills it.
qb4_retcode qb4_play_get_mtsm_stsd_visual_sample_entry_info(void* play, qb4_mtsm_hndl* mtsm, uint32_t index,
                                                            uint32_t entry, qb4_play_visual_sample_entry_info* out)
{
    qb4_stsd_hndl* stsd = nullptr;
    const qb4_retcode rc = mtsmEntry(play, mtsm, index, entry, {1, 2}, out, &stsd);
    return rc != QB4_OK ? rc : qb4_play_get_stsd_visual_sample_entry_info(play, stsd, entry, out);
}

// Limited to kind 6, the one that qb4_play_get_mtsm_stsd_entry_type reports as 5.
qb4_retcode qb4_play_get_mtsm_stsd_metadata_sample_entry_info(void* play, qb4_mtsm_hndl* mtsm, uint32_t index,
                                                              uint32_t entry, qb4_play_basic_sample_entry_info* out)
{
    qb4_stsd_hndl* stsd = nullptr;
    const qb4_retcode rc = mtsmEntry(play, mtsm, index, entry, {6}, out, &stsd);
    return rc != QB4_OK ? rc : qb4_play_get_stsd_metadata_sample_entry_info(play, stsd, entry, out);
}

// Limited to kind 1. An entry of kind 2 passes the visual query above and has the same reported
// type 1, yet gives QB4_ERR_KIND here, so the type alone does not tell whether this query applies.
qb4_retcode qb4_play_get_mtsm_mpeg4_esd_size(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, uint32_t entry,
                                             uint32_t* size)
{
    qb4_stsd_hndl* stsd = nullptr;
    const qb4_retcode rc = mtsmEntry(play, mtsm, index, entry, {1}, size, &stsd);
    return rc != QB4_OK ? rc : qb4_play_get_stsd_mpeg4_esd_size(play, stsd, entry, size);
}

// The capacity is not compared with anything here; it is passed on to the stsd query.
qb4_retcode qb4_play_get_mtsm_mpeg4_esd_body(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, uint32_t entry,
                                             uint32_t capacity, void* buffer)
{
    qb4_stsd_hndl* stsd = nullptr;
    const qb4_retcode rc = mtsmEntry(play, mtsm, index, entry, {1}, buffer, &stsd);
    return rc != QB4_OK ? rc : qb4_play_get_stsd_mpeg4_esd_body(play, stsd, entry, capacity, buffer);
}

qb4_retcode qb4_play_get_mtsm_mpeg4_esds_info(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, uint32_t entry,
                                              qb4_play_esds_info* out)
{
    qb4_stsd_hndl* stsd = nullptr;
    const qb4_retcode rc = mtsmEntry(play, mtsm, index, entry, {1}, out, &stsd);
    return rc != QB4_OK ? rc : qb4_play_get_stsd_mpeg4_esds_info(play, stsd, entry, out);
}

qb4_retcode qb4_play_get_mtsm_mpeg4_esds_dsi_body(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, uint32_t entry,
                                                  uint32_t capacity, void* buffer)
{
    qb4_stsd_hndl* stsd = nullptr;
    const qb4_retcode rc = mtsmEntry(play, mtsm, index, entry, {1}, buffer, &stsd);
    return rc != QB4_OK ? rc : qb4_play_get_stsd_mpeg4_esds_dsi_body(play, stsd, entry, capacity, buffer);
}

// Kinds 1 and 6 pass here and in the other sinf queries; kind 2 gives QB4_ERR_KIND, although it
// counts as a visual entry elsewhere.
qb4_retcode qb4_play_get_mtsm_stsd_sinf_num(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, uint32_t entry,
                                            uint32_t* count)
{
    qb4_stsd_hndl* stsd = nullptr;
    const qb4_retcode rc = mtsmEntry(play, mtsm, index, entry, {1, 6}, count, &stsd);
    return rc != QB4_OK ? rc : qb4_play_get_stsd_sinf_num(play, stsd, entry, count);
}

// Only the entry is checked here; the sinf number goes on unchanged to the stsd query.
qb4_retcode qb4_play_get_mtsm_stsd_sinf_size(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, uint32_t entry,
                                             uint32_t sinf, uint32_t* size)
{
    qb4_stsd_hndl* stsd = nullptr;
    const qb4_retcode rc = mtsmEntry(play, mtsm, index, entry, {1, 6}, size, &stsd);
    return rc != QB4_OK ? rc : qb4_play_get_stsd_sinf_size(play, stsd, entry, sinf, size);
}

qb4_retcode qb4_play_get_mtsm_stsd_sinf_body(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, uint32_t entry,
                                             uint32_t sinf, uint32_t capacity, void* buffer)
{
    qb4_stsd_hndl* stsd = nullptr;
    const qb4_retcode rc = mtsmEntry(play, mtsm, index, entry, {1, 6}, buffer, &stsd);
    return rc != QB4_OK ? rc : qb4_play_get_stsd_sinf_body(play, stsd, entry, sinf, capacity, buffer);
}

qb4_retcode qb4_play_get_mtsm_stsd_sinf_frma_info(void* play, qb4_mtsm_hndl* mtsm, uint32_t index, uint32_t entry,
                                                  uint32_t sinf, uint32_t* data_format)
{
    qb4_stsd_hndl* stsd = nullptr;
    const qb4_retcode rc = mtsmEntry(play, mtsm, index, entry, {1, 6}, data_format, &stsd);
    return rc != QB4_OK ? rc : qb4_play_get_stsd_sinf_frma_info(play, stsd, entry, sinf, data_format);
}

// Reads three 32-bit values that follow the version and flags. `position` counts from the start of
// `buffer`, and the caller must make sure that `size` bytes from there are readable.
qb4_retcode qb4_l_play_hndl_get_mthd_info(const uint8_t* buffer, uint64_t position, uint64_t size, qb4_play_mthd_info* out)
{
    if (!buffer || !out)
        return QB4_ERR_ARG;
    const uint8_t* b = buffer + position;
    // At least 24 bytes are required, although the values used end at byte 15. Only version 0 is
    // accepted.
    if (size < 24 || b[0] != 0)
        return QB4_ERR_MALFORMED;
    *out = qb4_play_mthd_info{be32(b + 4), be32(b + 8), be32(b + 12)};
    return QB4_OK;
}

// Splits the payload into the stated count and the range of the entries. The count is passed on as
// stated and is not compared with the range; parseMdst does that. The range counts from the start
// of `buffer`: a payload of 48 bytes at position 100 gives entries at 108 with 40 bytes, room for
// two.
qb4_retcode qb4_l_play_hndl_get_mdst_info(const uint8_t* buffer, uint64_t position, uint64_t size, uint32_t* entry_count,
                                          qb4_box_loc* entries)
{
    if (!buffer || !entry_count || !entries)
        return QB4_ERR_ARG;
    const uint8_t* b = buffer + position;
    if (size < 8 || b[0] != 0)
        return QB4_ERR_MALFORMED;
    *entry_count = be32(b + 4);
    *entries = loc(position + 8, size - 8);
    return QB4_OK;
}

// Takes what follows a unit header: 2 bytes of language, 2 bytes of value, and the rest as the
// body. The top bit of the language is dropped, so 0x95C7 becomes 0x15C7.
qb4_retcode qb4_l_play_hndl_get_mtdf_def_info(const uint8_t* buffer, uint64_t position, uint64_t size,
                                              uint16_t* language, uint16_t* value, qb4_box_loc* body)
{
    if (!buffer || !language || !value || !body)
        return QB4_ERR_ARG;
    // Exactly 4 bytes are enough and give a body of size 0, for which qb4_l_play_hndl_psr_mtdf
    // allocates nothing.
    if (size < 4)
        return QB4_ERR_MALFORMED;
    const uint8_t* b = buffer + position;
    *language = be16(b) & 0x7FFF;
    *value = be16(b + 2);
    *body = loc(position + 4, size - 4);
    return QB4_OK;
}

} // extern "C"
