// Meta boxes with their items, box searches, the maker's profile box and user-metadata units.
#include "qb4_bytes.h"

using namespace qb4;

namespace {

// Builds a box type code from a four-character literal at compile time. The array reference admits
// five chars including the terminator, so a literal of another length does not compile; short
// names need their padding, as in "xml " with its space.
constexpr uint32_t T(const char (&s)[5]) { return QB4_FOURCC(s[0], s[1], s[2], s[3]); }

// One extent of an item, in file order. Each node belongs to the list of the Item that holds it
// and is freed with that item.
struct Extent {
    qb4_play_iloc_extent_info info;
    Extent* next;
};

// One item with its own extent list. The last pointer lets the parser append in file order without
// walking the list, and that order is what the 1-based indexes of the getters count.
struct Item {
    qb4_play_iloc_item_info info;
    Extent *first, *last;
    Item* next;
};

// One box found by a search. Its info holds locations in the file, not the bytes of the box.
struct SearchEntry {
    qb4_play_box_search_info info;
    SearchEntry* next;
};

// One user-metadata unit. Its location is kept even when the data is held, so unitData can choose
// between the two.
struct Unit {
    qb4_play_mtdt_unit_info info;
    uint8_t* data; // held data, or null with the file location below
    qb4_box_loc location;
    Unit* next;
};

} // namespace

// The parsed state of one meta box. For each kind of child box, a location with offset 0 means it
// was not seen, and the getters turn that into QB4_ERR_ABSENT.
struct qb4_meta_hndl {
    qb4_box_loc hdlr;
    uint32_t handler_type;
    qb4_box_loc hdlr_name, xml, xml_text, iloc;
    // Its item_count counts the Item nodes actually linked below, not the number the box states.
    qb4_play_iloc_info iloc_info;
    Item *first, *last;
    // The idat box is kept twice: as a whole with its header, and as payload only.
    qb4_box_loc idat_box, idat;
};

struct qb4_box_search_hndl {
    SearchEntry *first, *last;
};

struct qb4_mtdt_hndl {
    Unit *first, *last;
};

namespace {

// Last step of the getters: copies a finished value into the caller's struct and returns QB4_OK,
// so it can stand as their return expression. It runs only once a value is ready, so a getter that
// fails earlier leaves the output as it was.
template <typename R>
qb4_retcode deliver(qb4_play_t* p, R* out, const R& value)
{
    qb4_l_memset(p->com, out, 0, sizeof(R));
    qb4_l_memcpy(p->com, out, sizeof(R), &value, sizeof(R));
    return QB4_OK;
}

// Frees every item with its extents and leaves the list empty with a count of 0. Because the
// pointers are reset, a second call is harmless; that happens when iloc parsing fails, cleans up,
// and the owner then frees the whole handle.
void freeItems(qb4_com_t* com, qb4_meta_hndl* m)
{
    while (m->first) {
        // The successor is read before the node is freed.
        Item* next = m->first->next;
        freeList(com, m->first->first);
        qb4_l_com_free(com, m->first);
        m->first = next;
    }
    m->last = nullptr;
    m->iloc_info.item_count = 0;
}

void qb4_l_play_free_meta_hndl(qb4_com_t* com, qb4_meta_hndl* m)
{
    freeItems(com, m);
    qb4_l_com_free(com, m);
}

// Reads a big-endian field whose width comes from the iloc header. For width 0 it returns 0
// without touching b, so b may then point just past the end of the buffer.
uint64_t sized(const uint8_t* b, uint32_t size)
{
    return size == 8 ? be64(b) : size == 4 ? be32(b) : 0;
}

// Walks the child boxes of a meta box and fills the handle from the first hdlr, xml, iloc and
// idat; later duplicates and other types are skipped. An empty range succeeds with nothing found.
// On failure the handle may be partly filled, and the caller frees it.
qb4_retcode qb4_l_play_hndl_psr_meta(qb4_play_t* p, const qb4_box_loc& content, qb4_meta_hndl* m)
{
    uint64_t at = content.offset, remaining = content.size;
    // A box header takes at least 8 bytes, so a shorter tail ends the walk without an error.
    while (remaining >= 8) {
        qb4_box_com box{};
        qb4_retcode rc = qb4_l_play_psr_box_com(p->com, p->file, at, remaining, &box);
        if (rc != QB4_OK)
            return rc;
        const qb4_box_loc payload = loc(box.payload_offset, box.payload_size);
        // The stored offset doubles as the "already seen" mark, which is why the first box of a
        // type wins.
        if (box.type == T("hdlr") && !m->hdlr.offset) {
            qb4_hdlr_box hdlr{};
            if ((rc = qb4_l_play_get_hdlr_info(p->com, p->file, payload.offset, payload.size, &hdlr)) != QB4_OK)
                return rc;
            m->hdlr = payload;
            m->handler_type = hdlr.info.handler_type;
            m->hdlr_name = hdlr.info.name;
        } else if (box.type == T("xml ") && !m->xml.offset) {
            qb4_table_info xml{};
            if ((rc = qb4_l_play_get_xml_info(p->com, p->file, payload.offset, payload.size, &xml)) != QB4_OK)
                return rc;
            m->xml = payload;
            m->xml_text = xml.entries;
        } else if (box.type == T("iloc") && !m->iloc.offset) {
            m->iloc = payload;
            if ((rc = qb4_l_play_get_iloc_info(p->com, p->file, payload.offset, payload.size, m)) != QB4_OK)
                return rc;
        } else if (box.type == T("idat") && !m->idat.offset) {
            m->idat_box = loc(box.offset, box.size);
            m->idat = payload;
        }
        at += box.size;
        remaining -= box.size;
    }
    return QB4_OK;
}

// Walks sibling boxes in one of two modes. With firstMetaOnly it allocates nothing, h may be null
// and the payload of the first meta box goes to *meta, which must start zeroed. Otherwise each box
// is appended to h and meta is not used. On failure the entries appended so far stay in h for the
// caller to free.
qb4_retcode qb4_l_play_hndl_psr_box_search(qb4_play_t* p, uint64_t offset, uint64_t size, qb4_box_search_hndl* h, bool firstMetaOnly,
                   qb4_box_loc* meta)
{
    uint64_t at = offset, remaining = size;
    while (remaining >= 8) {
        qb4_box_com box{};
        qb4_retcode rc = qb4_l_play_psr_box_com(p->com, p->file, at, remaining, &box);
        if (rc != QB4_OK)
            return rc;
        // The walk goes on after the meta box is found, so a malformed box later in the range
        // still fails the call.
        if (firstMetaOnly) {
            // The whole range is listed as a search would list it; the first meta box is kept.
            if (box.type == T("uuid") && box.payload_size < 16)
                return QB4_ERR_MALFORMED;
            if (box.type == T("meta") && !meta->offset)
                *meta = loc(box.payload_offset, box.payload_size);
        } else {
            auto* e = alloc<SearchEntry>(p->com);
            if (!e)
                return QB4_ERR_NOMEM;
            // Linked before the uuid check below, so an early return leaves the entry owned by the
            // handle and it is freed with it.
            append(h->first, h->last, e);
            e->info.type = box.type;
            e->info.box = loc(box.offset, box.size);
            e->info.content = loc(box.payload_offset, box.payload_size);
            if (box.type == T("uuid")) {
                if (box.payload_size < 16)
                    return QB4_ERR_MALFORMED;
                // A uuid box starts its payload with a 16-byte identifier, which is left out of
                // the content: a payload of 40 bytes at offset 100 gives content of 24 bytes at
                // 116.
                e->info.content = loc(box.payload_offset + 16, box.payload_size - 16);
            }
        }
        at += box.size;
        remaining -= box.size;
    }
    // Finding no meta box is an error only in the first mode; a listing that finds nothing
    // succeeds with an empty list.
    return firstMetaOnly && !meta->offset ? QB4_ERR_ABSENT : QB4_OK;
}

// The n-th profile entry of a type.
qb4_retcode profEntry(qb4_play_t* p, uint32_t type, uint32_t index, const qb4_uuid_entry** out)
{
    if (!p->top.prof.data.offset)
        return QB4_ERR_ABSENT;
    uint32_t n = 0;
    for (const qb4_uuid_entry* e = p->top.prof.first; e; e = e->next) {
        // The counter moves only on entries of the wanted type. With FPRF, VPRF, VPRF in the list,
        // index 2 of VPRF is the third entry. Index 0 matches nothing.
        if (e->type == type && ++n == index) {
            *out = e;
            return QB4_OK;
        }
    }
    return QB4_ERR_ABSENT;
}

// Reads `values` 32-bit values after the full-box word of a profile entry payload of at least `minimum` bytes.
qb4_retcode readProfile(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, uint64_t minimum, uint32_t values,
                        uint32_t* out)
{
    if (!com || !out)
        return QB4_ERR_ARG;
    // Sized for the longest entry read here, the 44 bytes of VPRF. A caller must keep minimum at
    // 44 or less and at least 4 + 4 * values, or the reads below leave the bytes that were loaded.
    uint8_t b[44];
    qb4_retcode rc = readFixed(com, file, offset, size, b, minimum);
    if (rc != QB4_OK)
        return rc;
    // The first byte is the full-box version; only version 0 has the layout read here.
    if (b[0] != 0)
        return QB4_ERR_MALFORMED;
    // Values start after the 4-byte version and flags word, so value 0 is at byte 4 and value 9 at
    // bytes 40 to 43. The output is written only after all checks have passed.
    for (uint32_t i = 0; i < values; ++i)
        out[i] = be32(b + 4 + 4 * i);
    return QB4_OK;
}

// The n-th profile entry of a type, read by its reader and handed out.
template <typename R, typename Reader>
qb4_retcode profInfo(void* play, uint32_t type, uint32_t index, R* out, Reader&& read)
{
    // Shared body of the five profile getters. The reader fills a local value, so the caller's
    // struct stays unchanged when the entry is missing or cannot be read.
    qb4_play_t* p = toPlay(play);
    if (!p || index == 0 || !out)
        return QB4_ERR_ARG;
    const qb4_uuid_entry* e = nullptr;
    qb4_retcode rc = profEntry(p, type, index, &e);
    if (rc != QB4_OK)
        return rc;
    R info{};
    if ((rc = read(p->com, p->file, e->payload.offset, e->payload.size, &info)) != QB4_OK)
        return rc;
    return deliver(p, out, info);
}

// Frees the units, the bodies held in memory and the handle. It also serves a handle that was only
// partly filled when parsing failed.
void qb4_l_play_free_mtdt_hndl(qb4_com_t* com, qb4_mtdt_hndl* h)
{
    while (h->first) {
        Unit* next = h->first->next;
        qb4_l_com_free(com, h->first->data);
        qb4_l_com_free(com, h->first);
        h->first = next;
    }
    qb4_l_com_free(com, h);
}

// Splits the entry's data into units and appends them to h. It stops at the stated unit count or
// when fewer than 6 bytes remain, whichever comes first, so a count larger than the data is no
// error. Units appended before a failure stay in h for the caller to free.
qb4_retcode qb4_l_play_psr_mtdt(qb4_play_t* p, const qb4_uuid_entry* entry, uint32_t limit, qb4_mtdt_hndl* h)
{
    uint64_t at = entry->data.offset, remaining = entry->data.size;
    // A count of zero or below gives no units, rather than a huge number after the cast to
    // unsigned.
    const uint32_t count = entry->unit_count > 0 ? static_cast<uint32_t>(entry->unit_count) : 0;
    for (uint32_t i = 0; i < count && remaining >= 6; ++i) {
        qb4_data_unit_property head{};
        qb4_retcode rc = qb4_l_play_get_data_unit_property(p->com, p->file, at, remaining, &head);
        if (rc != QB4_OK)
            return rc;
        uint64_t size = head.size;
        // The stated size includes the 6-byte unit header. A smaller one would make size - 6 below
        // wrap around, and a size of 0 would never advance.
        if (size < 6)
            return QB4_ERR_MALFORMED;
        // A unit that claims more than is left is cut to the end of the data: with 50 bytes
        // remaining, a stated size of 80 is handled as 50 and is the last unit.
        if (size > remaining)
            size = remaining;
        qb4_mtdt_unit_box unit{};
        if ((rc = qb4_l_play_get_mtdt_data_unit_info(p->com, p->file, at + 6, size - 6, &unit)) != QB4_OK)
            return rc;
        auto* u = alloc<Unit>(p->com);
        if (!u)
            return QB4_ERR_NOMEM;
        // Linked before its body is read, so that a failed read still leaves the unit to be freed
        // with the handle.
        append(h->first, h->last, u);
        u->info.type = head.type;
        // One 16-bit word carries both values: the top bit is the flag and the low 15 bits the
        // language. 0xD5C4 gives flag 1 and language 0x55C4.
        u->info.flag = unit.language_word >> 15;
        u->info.language = unit.language_word & 0x7FFF;
        u->info.format = unit.format;
        u->info.data_size = static_cast<uint32_t>(unit.data.size);
        u->location = unit.data;
        // Bodies up to the limit are loaded now and kept until the handle is freed. Larger ones
        // keep only their location and are read again at each use.
        if (u->info.data_size <= limit && (rc = readBody(p->com, p->file, unit.data.offset, unit.data.size, &u->data)) != QB4_OK)
            return rc;
        at += size;
        remaining -= size;
    }
    return QB4_OK;
}

// Looks a unit up by its 1-based position; a position past the end gives null.
Unit* unitAt(qb4_mtdt_hndl* h, uint32_t index)
{
    uint32_t i = 1;
    for (Unit* u = h->first; u; u = u->next, ++i)
        if (i == index)
            return u;
    return nullptr;
}

// Gives access to a unit's bytes whether or not they were preloaded. When *temporary is true after
// success, the buffer was read for this call and the caller must free it; otherwise it belongs to
// the unit and must not be freed.
qb4_retcode unitData(qb4_play_t* p, const Unit* u, uint8_t** data, bool* temporary)
{
    *temporary = false;
    *data = u->data;
    // An empty unit has nothing to read, so it succeeds without file access and *data may be null.
    // Callers check data_size before they use the bytes.
    if (u->data || u->info.data_size == 0)
        return QB4_OK;
    *temporary = true;
    return readBody(p->com, p->file, u->location.offset, u->location.size, data);
}

} // namespace

extern "C" {

// Reads the whole iloc payload into memory, then builds the item and extent lists of m from it. A
// table that ends early, or exceeds the record limit, is not an error: what was read up to there
// is kept. Running out of memory drops all the items.
qb4_retcode qb4_l_play_get_iloc_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_meta_hndl* m)
{
    if (!com || !m)
        return QB4_ERR_ARG;
    const qb4_box_loc payload = loc(offset, size);
    uint8_t* b = nullptr;
    // The fixed part is 8 bytes: version and flags, two bytes of field widths and the item count.
    if (payload.size < 8)
        return QB4_ERR_MALFORMED;
    qb4_retcode rc = readBody(com, file, payload.offset, payload.size, &b);
    if (rc != QB4_OK)
        return rc;
    const uint8_t version = b[0];
    qb4_play_iloc_info& info = m->iloc_info;
    info.version = version;
    // Each width is half a byte. Bytes 0x44 0x80 mean offsets of 4 bytes, lengths of 4, base
    // offsets of 8 and no index field.
    info.offset_size = b[4] >> 4;
    info.length_size = b[4] & 15;
    info.base_offset_size = b[5] >> 4;
    info.index_size = b[5] & 15;
    // Version 0 has no index field. The half byte is still reported in the info, but must affect
    // neither the layout nor the validity check.
    const uint32_t indexSize = version == 1 ? info.index_size : 0;
    const auto valid = [](uint32_t s) { return s == 0 || s == 4 || s == 8; };
    if (version > 1 || !valid(info.offset_size) || !valid(info.length_size) || !valid(info.base_offset_size) ||
        !valid(indexSize)) {
        qb4_l_com_free(com, b);
        return QB4_ERR_MALFORMED;
    }
    const uint32_t stated = be16(b + 6);
    // Bytes of an item before its extents: ID, construction method in version 1 only, data
    // reference index, base offset and extent count. Version 0 without a base offset needs 6
    // bytes; version 1 with an 8-byte one needs 16.
    const uint64_t itemHeader = 2 + (version == 1 ? 2 : 0) + 2 + info.base_offset_size + 2;
    const uint64_t extentSize = indexSize + info.offset_size + info.length_size;
    // Extents whose fields all have size 0 take no bytes: the records kept are bounded instead
    // (65535 items of 65535 such extents would otherwise be four billion allocations).
    constexpr uint32_t kMaxRecords = 65536;
    // Shared by items and extents, so the limit covers all allocations of the box together.
    uint32_t records = 0;
    uint64_t at = 8;
    // The position never passes payload.size, because a full header or extent is known to fit
    // before it is consumed; the unsigned subtraction therefore cannot wrap. The record counter is
    // tested last, so it rises only for records that would be read.
    for (uint32_t i = 0; i < stated && payload.size - at >= itemHeader && ++records <= kMaxRecords; ++i) {
        auto* item = alloc<Item>(com);
        if (!item) {
            rc = QB4_ERR_NOMEM;
            break;
        }
        append(m->first, m->last, item);
        // Counted as they are linked, so the reported number matches the list even when fewer
        // items than stated are present.
        ++info.item_count;
        item->info.item_ID = be16(b + at);
        at += 2;
        if (version == 1) {
            // The method is the low 4 bits of a 16-bit field, hence the second byte; the other 12
            // bits are ignored.
            item->info.construction_method = b[at + 1] & 15;
            at += 2;
        }
        item->info.data_reference_index = be16(b + at);
        at += 2;
        item->info.base_offset = sized(b + at, info.base_offset_size);
        at += info.base_offset_size;
        const uint32_t extents = be16(b + at);
        at += 2;
        // With 4-byte offsets and lengths and no index an extent takes 8 bytes, so 20 remaining
        // bytes yield two extents even if three are stated. The next item header is then tried
        // against the 4 bytes left, and the table ends.
        for (uint32_t e = 0; e < extents && payload.size - at >= extentSize && ++records <= kMaxRecords; ++e) {
            auto* extent = alloc<Extent>(com);
            if (!extent) {
                rc = QB4_ERR_NOMEM;
                break;
            }
            append(item->first, item->last, extent);
            ++item->info.extent_count;
            extent->info.extent_index = sized(b + at, indexSize);
            at += indexSize;
            extent->info.extent_offset = sized(b + at, info.offset_size);
            at += info.offset_size;
            extent->info.extent_length = sized(b + at, info.length_size);
            at += info.length_size;
        }
        // The break above leaves only the extent loop; this one carries the failure out of the
        // item loop to the cleanup.
        if (rc != QB4_OK)
            break;
    }
    qb4_l_com_free(com, b);
    if (rc != QB4_OK)
        freeItems(com, m);
    return rc;
}


// Creates a handle for the meta box of the file or of the movie. The range of child boxes comes
// from what the player already parsed or, for the file only, from a fresh search. *out is set only
// on success, and the handle must be released with qb4_play_fin_meta.
qb4_retcode qb4_play_init_meta(void* play, qb4_com_container_type type, qb4_meta_hndl** out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !out || (type != QB4_CONTAINER_FILE && type != QB4_CONTAINER_MOVIE))
        return QB4_ERR_ARG;
    qb4_box_loc content{};
    if (type == QB4_CONTAINER_MOVIE) {
        if (!p->top.moov.meta.offset)
            return QB4_ERR_ABSENT;
        content = p->top.moov.meta_children;
    } else if (p->top.meta.offset) {
        content = p->top.meta_children;
    } else {
        // The walk may have stopped at the first moof: look for the first top-level meta box.
        uint64_t size = 0;
        qb4_retcode rc = qb4_l_fsize(p->com, p->file, &size);
        if (rc != QB4_OK)
            return rc;
        if (size < 8)
            return QB4_ERR_ARG;
        qb4_box_loc payload{};
        // The search covers the whole file from offset 0 and returns QB4_ERR_ABSENT if there is no
        // meta box at top level.
        if ((rc = qb4_l_play_hndl_psr_box_search(p, 0, size, nullptr, true, &payload)) != QB4_OK)
            return rc;
        qb4_table_info meta{};
        if ((rc = qb4_l_play_get_meta_info(p->com, p->file, payload.offset, payload.size, &meta)) != QB4_OK)
            return rc;
        content = meta.entries;
    }
    auto* m = alloc<qb4_meta_hndl>(p->com);
    if (!m)
        return QB4_ERR_NOMEM;
    const qb4_retcode rc = qb4_l_play_hndl_psr_meta(p, content, m);
    if (rc != QB4_OK) {
        qb4_l_play_free_meta_hndl(p->com, m);
        return rc;
    }
    *out = m;
    return QB4_OK;
}

// Releases a handle from qb4_play_init_meta. The player supplies the allocator, so it must still
// exist; if either pointer is null nothing is freed and the call succeeds.
qb4_retcode qb4_play_fin_meta(void* play, qb4_meta_hndl* meta)
{
    if (play && meta)
        qb4_l_play_free_meta_hndl(toPlay(play)->com, meta);
    return QB4_OK;
}

qb4_retcode qb4_play_get_meta_hdlr_info(void* play, qb4_meta_hndl* meta, qb4_play_hdlr_info* out)
{
    if (!play || !meta || !out)
        return QB4_ERR_ARG;
    if (!meta->hdlr.offset)
        return QB4_ERR_ABSENT;
    return deliver(toPlay(play), out, qb4_play_hdlr_info{meta->handler_type, meta->hdlr_name});
}

qb4_retcode qb4_play_get_meta_xml_info(void* play, qb4_meta_hndl* meta, qb4_box_loc* out)
{
    if (!play || !meta || !out)
        return QB4_ERR_ARG;
    if (!meta->xml.offset)
        return QB4_ERR_ABSENT;
    return deliver(toPlay(play), out, meta->xml_text);
}

// The counts and widths are those stored during parsing; item_count is the upper bound for the
// item index of the two getters that follow.
qb4_retcode qb4_play_get_meta_iloc_info(void* play, qb4_meta_hndl* meta, qb4_play_iloc_info* out)
{
    if (!play || !meta || !out)
        return QB4_ERR_ARG;
    if (!meta->iloc.offset)
        return QB4_ERR_ABSENT;
    return deliver(toPlay(play), out, meta->iloc_info);
}

// Items are addressed by 1-based position in the table, not by item_ID.
qb4_retcode qb4_play_get_meta_iloc_item_info(void* play, qb4_meta_hndl* meta, uint32_t item, qb4_play_iloc_item_info* out)
{
    if (!play || !meta || item == 0 || !out)
        return QB4_ERR_ARG;
    uint32_t i = 1;
    for (Item* it = meta->first; it; it = it->next, ++i)
        if (i == item)
            return deliver(toPlay(play), out, it->info);
    return QB4_ERR_ABSENT;
}

// Both indexes are 1-based. A missing item and a missing extent give the same QB4_ERR_ABSENT.
qb4_retcode qb4_play_get_meta_iloc_extent_info(void* play, qb4_meta_hndl* meta, uint32_t item, uint32_t extent,
                                               qb4_play_iloc_extent_info* out)
{
    if (!play || !meta || item == 0 || extent == 0 || !out)
        return QB4_ERR_ARG;
    uint32_t i = 1;
    for (Item* it = meta->first; it; it = it->next, ++i) {
        if (i != item)
            continue;
        uint32_t k = 1;
        for (Extent* e = it->first; e; e = e->next, ++k)
            if (k == extent)
                return deliver(toPlay(play), out, e->info);
        // Positions are unique, so no later item can match once this one has run out of extents.
        break;
    }
    return QB4_ERR_ABSENT;
}

qb4_retcode qb4_play_get_meta_idat_info(void* play, qb4_meta_hndl* meta, qb4_play_idat_info* out)
{
    if (!play || !meta || !out)
        return QB4_ERR_ARG;
    if (!meta->idat.offset)
        return QB4_ERR_ABSENT;
    return deliver(toPlay(play), out, qb4_play_idat_info{meta->idat_box, meta->idat});
}

// Lists the boxes that lie side by side in the given range, without descending into them. The
// result is a snapshot held by the handle until qb4_play_fin_box_search.
qb4_retcode qb4_play_init_box_search(void* play, uint64_t offset, uint64_t size, qb4_box_search_hndl** out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !out || size < 8)
        return QB4_ERR_ARG;
    auto* h = alloc<qb4_box_search_hndl>(p->com);
    if (!h)
        return QB4_ERR_NOMEM;
    const qb4_retcode rc = qb4_l_play_hndl_psr_box_search(p, offset, size, h, false, nullptr);
    if (rc != QB4_OK) {
        // Frees the entries gathered before the failure along with the handle.
        qb4_play_fin_box_search(play, h);
        return rc;
    }
    *out = h;
    return QB4_OK;
}

qb4_retcode qb4_play_get_box_search_num(void* play, qb4_box_search_hndl* h, int32_t* count)
{
    if (!play || !h || !count)
        return QB4_ERR_ARG;
    int32_t n = 0;
    for (SearchEntry* e = h->first; e; e = e->next)
        ++n;
    *count = n;
    return QB4_OK;
}

// The index is 1-based and runs up to the number given by qb4_play_get_box_search_num.
qb4_retcode qb4_play_get_box_search_info(void* play, qb4_box_search_hndl* h, uint32_t index,
                                         qb4_play_box_search_info* out)
{
    if (!play || !h || index == 0 || !out)
        return QB4_ERR_ARG;
    uint32_t i = 1;
    for (SearchEntry* e = h->first; e; e = e->next, ++i)
        if (i == index)
            return deliver(toPlay(play), out, e->info);
    return QB4_ERR_ABSENT;
}

qb4_retcode qb4_play_fin_box_search(void* play, qb4_box_search_hndl* h)
{
    if (!play || !h)
        return QB4_OK;
    qb4_com_t* com = toPlay(play)->com;
    freeList(com, h->first);
    qb4_l_com_free(com, h);
    return QB4_OK;
}

// Counts the entries of each profile type in one pass; each count is the highest index the
// matching getter accepts. A missing profile box is QB4_ERR_ABSENT, while a box without such
// entries succeeds with zeros.
qb4_retcode qb4_play_get_uuid_prof_entry_num(void* play, qb4_play_prof_entry_num_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !out)
        return QB4_ERR_ARG;
    if (!p->top.prof.data.offset)
        return QB4_ERR_ABSENT;
    qb4_play_prof_entry_num_info n{};
    for (const qb4_uuid_entry* e = p->top.prof.first; e; e = e->next) {
        // The comparison adds 1 or 0.
        n.fprf += e->type == T("FPRF");
        n.vprf += e->type == T("VPRF");
        n.aprf += e->type == T("APRF");
        n.bprf += e->type == T("BPRF");
        n.pprf += e->type == T("PPRF");
    }
    return deliver(p, out, n);
}

qb4_retcode qb4_play_get_uuid_prof_fprf_info(void* play, uint32_t index, uint32_t* out)
{
    return profInfo(play, T("FPRF"), index, out, qb4_l_play_get_fprf_info);
}

qb4_retcode qb4_play_get_uuid_prof_vprf_info(void* play, uint32_t index, qb4_play_vprf_info* out)
{
    return profInfo(play, T("VPRF"), index, out, qb4_l_play_get_vprf_info);
}

qb4_retcode qb4_play_get_uuid_prof_aprf_info(void* play, uint32_t index, qb4_play_aprf_info* out)
{
    return profInfo(play, T("APRF"), index, out, qb4_l_play_get_aprf_info);
}

qb4_retcode qb4_play_get_uuid_prof_bprf_info(void* play, uint32_t index, qb4_play_bprf_info* out)
{
    return profInfo(play, T("BPRF"), index, out, qb4_l_play_get_bprf_info);
}

qb4_retcode qb4_play_get_uuid_prof_pprf_info(void* play, uint32_t index, qb4_play_bprf_info* out)
{
    return profInfo(play, T("PPRF"), index, out, qb4_l_play_get_pprf_info);
}

// Opens the metadata units of the movie when owner is 0, otherwise of the track found for that
// value. Only the first MTDT entry is used. preload_limit is the largest body, in bytes, to hold
// in memory; *out is set only on success.
qb4_retcode qb4_play_init_mtdt(void* play, uint32_t owner, uint32_t preload_limit, qb4_mtdt_hndl** out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !out)
        return QB4_ERR_ARG;
    const qb4_uuid_box* usmt = &p->top.moov.usmt;
    if (owner != 0) {
        qb4_trak_hdgrp* t = nullptr;
        const qb4_retcode rc = qb4_l_play_search_trak_hdgrp_by_index(p->top.moov.trak_first, owner, &t);
        if (rc != QB4_OK)
            return rc;
        usmt = &t->usmt;
    }
    const qb4_uuid_entry* entry = usmt->first;
    while (entry && entry->type != T("MTDT"))
        entry = entry->next;
    if (!entry)
        return QB4_ERR_ABSENT;
    auto* h = alloc<qb4_mtdt_hndl>(p->com);
    if (!h)
        return QB4_ERR_NOMEM;
    const qb4_retcode rc = qb4_l_play_psr_mtdt(p, entry, preload_limit, h);
    if (rc != QB4_OK) {
        qb4_l_play_free_mtdt_hndl(p->com, h);
        return rc;
    }
    *out = h;
    return QB4_OK;
}

qb4_retcode qb4_play_fin_mtdt(void* play, qb4_mtdt_hndl* mtdt)
{
    if (play && mtdt)
        qb4_l_play_free_mtdt_hndl(toPlay(play)->com, mtdt);
    return QB4_OK;
}

qb4_retcode qb4_play_get_mtdt_unit_num(void* play, qb4_mtdt_hndl* mtdt, int32_t* count)
{
    if (!play || !mtdt || !count)
        return QB4_ERR_ARG;
    int32_t n = 0;
    for (Unit* u = mtdt->first; u; u = u->next)
        ++n;
    *count = n;
    return QB4_OK;
}

// Reports the unit without reading its body; data_size tells how large a buffer
// qb4_play_get_mtdt_unit_body needs.
qb4_retcode qb4_play_get_mtdt_unit_info(void* play, qb4_mtdt_hndl* mtdt, uint32_t unit, qb4_play_mtdt_unit_info* out)
{
    if (!play || !mtdt || unit == 0 || !out)
        return QB4_ERR_ARG;
    const Unit* u = unitAt(mtdt, unit);
    return u ? deliver(toPlay(play), out, u->info) : QB4_ERR_ABSENT;
}

qb4_retcode qb4_play_get_mtdt_unit_body(void* play, qb4_mtdt_hndl* mtdt, uint32_t unit, uint32_t size, void* buffer)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !mtdt || unit == 0 || !buffer)
        return QB4_ERR_ARG;
    const Unit* u = unitAt(mtdt, unit);
    if (!u || u->info.data_size == 0)
        return QB4_ERR_ABSENT;
    // A buffer that is too small is refused rather than filled in part.
    if (size < u->info.data_size)
        return QB4_ERR_ARG;
    uint8_t* data = nullptr;
    bool temporary = false;
    const qb4_retcode rc = unitData(p, u, &data, &temporary);
    if (rc != QB4_OK)
        return rc;
    // The whole buffer is cleared first, so the space past the body reads as zero: 10 bytes of
    // data in a 16-byte buffer leave 6 zero bytes.
    qb4_l_memset(p->com, buffer, 0, size);
    qb4_l_memcpy(p->com, buffer, size, data, u->info.data_size);
    if (temporary)
        qb4_l_com_free(p->com, data);
    return QB4_OK;
}

// Finds the first unit at or after start that matches. A language or format of -1 accepts any
// value; the type must always match. *found is the position in the full list, so passing *found +
// 1 as start continues the search.
qb4_retcode qb4_play_search_mtdt_unit_info(void* play, qb4_mtdt_hndl* mtdt, uint32_t start, uint32_t type,
                                           int32_t language, int32_t format, int32_t* found,
                                           qb4_play_mtdt_unit_info* out)
{
    if (!play || !mtdt || start == 0 || !found || !out)
        return QB4_ERR_ARG;
    uint32_t i = 1;
    for (Unit* u = mtdt->first; u; u = u->next, ++i) {
        if (i < start)
            continue;
        if (u->info.type == type && (language == -1 || u->info.language == language) &&
            (format == -1 || u->info.format == format)) {
            *found = static_cast<int32_t>(i);
            return deliver(toPlay(play), out, u->info);
        }
    }
    return QB4_ERR_ABSENT;
}

// Finds the first unit with type 10, language 0x55C4 and format 0 and decodes its body. The three
// outputs are written together at the end, so none changes on failure.
qb4_retcode qb4_play_get_mtdt_track_property_info(void* play, qb4_mtdt_hndl* mtdt, int32_t* found,
                                                  qb4_play_mtdt_unit_info* unit,
                                                  qb4_play_mtdt_track_property_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !mtdt || !found || !unit || !out)
        return QB4_ERR_ARG;
    qb4_play_mtdt_unit_info info{};
    int32_t index = 0;
    qb4_retcode rc = qb4_play_search_mtdt_unit_info(play, mtdt, 1, 10, 0x55C4, 0, &index, &info);
    if (rc != QB4_OK)
        return rc;
    // Cannot be null: the index was just found in this same list.
    const Unit* u = unitAt(mtdt, static_cast<uint32_t>(index));
    if (u->info.data_size == 0)
        return QB4_ERR_MALFORMED;
    uint8_t* data = nullptr;
    bool temporary = false;
    if ((rc = unitData(p, u, &data, &temporary)) != QB4_OK)
        return rc;
    qb4_play_mtdt_track_property_info property{};
    rc = qb4_l_com_get_track_property_info(p->com, data, 0, u->info.data_size, &property);
    // Freed before the result is checked, so a body that fails to decode does not leak. The
    // decoded values are copies and do not point into it.
    if (temporary)
        qb4_l_com_free(p->com, data);
    if (rc != QB4_OK)
        return rc;
    *found = index;
    deliver(p, unit, info);
    return deliver(p, out, property);
}

// Decodes the first 8 bytes at position. size counts the bytes available from position on, not the
// length of the whole buffer.
qb4_retcode qb4_l_com_get_track_property_info(qb4_com_t* com, const uint8_t* buffer, uint64_t position, uint64_t size,
                                              qb4_play_mtdt_track_property_info* out)
{
    if (!com || !buffer || !out)
        return QB4_ERR_ARG;
    if (size < 8)
        return QB4_ERR_MALFORMED;
    const uint8_t* b = buffer + position;
    out->value32 = be32(b);
    out->value8 = b[4];
    // Byte 5 is skipped: the 8-bit value is at byte 4 and the 16-bit value at bytes 6 and 7.
    out->value16 = be16(b + 6);
    return QB4_OK;
}

qb4_retcode qb4_l_play_get_fprf_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, uint32_t* out)
{
    return readProfile(com, file, offset, size, 12, 1, out);
}

// Reads ten words and splits the last four into 16-bit halves, giving six 32-bit and eight 16-bit
// values. Words go to a local array first because the output fields differ in width.
qb4_retcode qb4_l_play_get_vprf_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_play_vprf_info* out)
{
    uint32_t v[10];
    // A null out is passed on as null, so readProfile rejects it before reading and the assignment
    // below is never reached.
    const qb4_retcode rc = readProfile(com, file, offset, size, 44, 10, out ? v : nullptr);
    if (rc != QB4_OK)
        return rc;
    const auto hi = [](uint32_t x) { return static_cast<uint16_t>(x >> 16); };
    // The cast keeps the low 16 bits: 0x07800438 splits into 1920 and 1080.
    const auto lo = [](uint32_t x) { return static_cast<uint16_t>(x); };
    *out = qb4_play_vprf_info{v[0], v[1], v[2], v[3], v[4], v[5], hi(v[6]), lo(v[6]), hi(v[7]),
                              lo(v[7]), hi(v[8]), lo(v[8]), hi(v[9]), lo(v[9])};
    return QB4_OK;
}

qb4_retcode qb4_l_play_get_aprf_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_play_aprf_info* out)
{
    // The eight words go straight into the value array. They take 32 bytes after the version word,
    // which makes the minimum of 36.
    return readProfile(com, file, offset, size, 36, 8, out ? out->value : nullptr);
}

qb4_retcode qb4_l_play_get_bprf_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_play_bprf_info* out)
{
    return readProfile(com, file, offset, size, 16, 3, out ? out->value : nullptr);
}

qb4_retcode qb4_l_play_get_pprf_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_play_bprf_info* out)
{
    return readProfile(com, file, offset, size, 16, 3, out ? out->value : nullptr);
}

} // extern "C"
