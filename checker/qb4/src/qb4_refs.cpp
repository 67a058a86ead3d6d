// Track references, data references, object descriptor samples, uuid box lists and box locations.
#include "qb4_bytes.h"

using namespace qb4;

namespace {

// Turns a four-letter literal into a box type at compile time. The parameter is an array of
// exactly five characters, four letters and the terminator, so a literal of another length does
// not compile. Types with a blank, such as "url ", must keep it.
constexpr uint32_t T(const char (&s)[5]) { return QB4_FOURCC(s[0], s[1], s[2], s[3]); }

// Stands for "no filter" where a track reference type or a uuid kind is passed in.
constexpr uint32_t kAllTypes = 0xFFFFFFFFu;

// Most records one handle holds (track IDs, entries, descriptors, uuid boxes). A loaded box holds at most
// 16 MiB, which could otherwise become millions of small records; real files have a handful.
constexpr uint32_t kMaxNodes = 65536;

// Counts the records a parse adds; 4096 once past the bound.
struct NodeBudget {
    // A budget lives for one parse and is passed on by reference to nested parsers, so parents and
    // children count against the same bound.
    uint32_t used = 0;
    // Call this before a record is allocated. The count is raised first, so record 65536 is still
    // accepted and the next one ends the parse with QB4_ERR_MALFORMED.
    qb4_retcode take() { return ++used > kMaxNodes ? QB4_ERR_MALFORMED : QB4_OK; }
};

// Hands an info record to the caller by clearing it and then copying it whole. Both p and out are
// used without a test, so callers must have checked them.
template <typename R>
qb4_retcode deliver(qb4_play_t* p, R* out, const R& value)
{
    qb4_l_memset(p->com, out, 0, sizeof(R));
    qb4_l_memcpy(p->com, out, sizeof(R), &value, sizeof(R));
    return QB4_OK;
}

// A text at [position, position + size): up to the first zero byte, else to the end. The stored size
// counts a terminating zero (1 for an empty text).
qb4_box_loc textAt(const uint8_t* buffer, uint64_t position, uint64_t size)
{
    // The offset counts from the start of the buffer, not from `position`. A text "ab" that fills
    // its area without a zero byte gets size 3 although two bytes are stored, so a user must copy
    // size - 1 bytes and add the zero itself.
    return loc(position, textLength(buffer + position, size));
}

// Copies a text located by textAt into a new terminated block.
qb4_retcode copyText(qb4_com_t* com, const uint8_t* buffer, const qb4_box_loc& text, uint8_t** out, uint32_t* size)
{
    *out = nullptr;
    *size = 0;
    // Size 0 means that there is no text, which differs from an empty text of size 1. The caller
    // then gets a null block and size 0 as a success.
    if (text.size == 0)
        return QB4_OK;
    // The size is handed out in 32 bits, so a larger one is refused before the cast below could
    // cut it.
    if (text.size > 0xFFFFFFFFull)
        return QB4_ERR_MALFORMED;
    auto* block = static_cast<uint8_t*>(qb4_l_com_malloc(com, QB4_MEM_GENERAL, text.size));
    if (!block)
        return QB4_ERR_NOMEM;
    // The last byte of the new block is left for the terminator. An empty text has size 1 and
    // nothing to copy.
    if (text.size > 1)
        qb4_l_memcpy(com, block, text.size, buffer + text.offset, text.size - 1);
    block[text.size - 1] = 0;
    *out = block;
    *size = static_cast<uint32_t>(text.size);
    return QB4_OK;
}

// Clears the caller's buffer over its size and copies stored bytes: 1 when it is too small (untouched).
qb4_retcode copyOut(qb4_com_t* com, const uint8_t* data, uint32_t stored, uint32_t size, void* buffer)
{
    // The buffer has to hold the stored bytes in full; a partial copy is not offered. A null
    // buffer gives the same error.
    if (!buffer || size < stored)
        return QB4_ERR_ARG;
    // The whole buffer is cleared, not just the part that is filled, so the bytes after the data
    // are zero. With 5 stored bytes and a buffer of 8, bytes 5 to 7 become 0.
    qb4_l_memset(com, buffer, 0, size);
    if (stored)
        qb4_l_memcpy(com, buffer, size, data, stored);
    return QB4_OK;
}

// Walks the descriptors of [position, position + size) until the area is used up or one byte is left,
// calling visit(tag, body position, body size). A body is cut to the area.
template <typename Visit>
qb4_retcode walkDescriptors(const uint8_t* buffer, uint64_t position, uint64_t size, Visit&& visit)
{
    uint64_t at = position;
    const uint64_t end = position + size;
    // A descriptor needs at least a tag and one length byte. The loop compares the remaining
    // bytes, end - at, so it does not form a position past the end.
    while (end - at >= 2) {
        qb4_tag_property tag{};
        qb4_retcode rc = qb4_l_play_hndl_get_tag_property(buffer, at, end - at, &tag);
        if (rc != QB4_OK)
            return rc;
        // A stated length beyond the area is cut, not refused. With 10 bytes left, a 2-byte header
        // and a stated body of 20, total goes from 22 to 10 and the visitor gets 8 body bytes. The
        // header was read inside the remaining bytes, so total - tag.header cannot wrap.
        const uint64_t total = tag.total < end - at ? tag.total : end - at;
        // The body position handed to the visitor counts from the start of the buffer, so nested
        // walks can use it with the same buffer. The first error from a visitor ends the walk.
        if ((rc = visit(tag.tag, at + tag.header, total - tag.header)) != QB4_OK)
            return rc;
        // total is at least the header length, which is 2 or more, so each round moves forward.
        at += total;
    }
    return QB4_OK;
}

// Walks the child boxes of a memory range while at least 8 bytes remain, calling visit(box, stop).
template <typename Visit>
qb4_retcode walkBoxes(const uint8_t* buffer, uint64_t position, uint64_t size, Visit&& visit)
{
    // `at` and `remaining` move together, so their sum stays the end of the area. Up to 7 bytes
    // left over at the end are ignored.
    uint64_t at = position, remaining = size;
    while (remaining >= 8) {
        qb4_box_com box{};
        qb4_retcode rc = qb4_l_play_hndl_psr_box_com(buffer, at, remaining, &box);
        if (rc != QB4_OK)
            return rc;
        bool stop = false;
        // An error from the visitor takes precedence over its stop flag. A stop ends the walk as a
        // success.
        if ((rc = visit(box, stop)) != QB4_OK)
            return rc;
        if (stop)
            break;
        // This needs a box.size above 0 and no larger than `remaining`, which the box parser has
        // to deliver; otherwise the walk would stand still or the unsigned subtraction would wrap.
        at += box.size;
        remaining -= box.size;
    }
    return QB4_OK;
}

// Walks the boxes directly inside a file range, calling visit(box, user type, content, is maker) for
// each uuid box.
template <typename Visit>
qb4_retcode walkUuid(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, Visit&& visit)
{
    uint64_t at = offset, remaining = size;
    while (remaining >= 8) {
        qb4_box_com box{};
        qb4_retcode rc = qb4_l_play_psr_box_com(com, file, at, remaining, &box);
        if (rc != QB4_OK)
            return rc;
        // Boxes of other types are stepped over by their size and not entered, so a uuid box
        // nested inside one of them is not found.
        if (box.type == T("uuid")) {
            uint32_t user[4] = {};
            qb4_box_loc content{};
            int maker = 0;
            rc = qb4_l_play_get_uuid_user_type(com, file, box.payload_offset, box.payload_size, user, &content, &maker);
            // The visitor runs only when the user type could be read. A uuid box too short for it
            // ends the whole walk with an error instead of being skipped.
            if (rc == QB4_OK)
                rc = visit(box, user, content, maker != 0);
            if (rc != QB4_OK)
                return rc;
        }
        at += box.size;
        remaining -= box.size;
    }
    return QB4_OK;
}

// Arguments of a parser over memory: a context, an output and a buffer unless the size is 0.
bool memoryArgs(const qb4_com_t* com, const uint8_t* buffer, uint64_t size, const void* out)
{
    // A null buffer is accepted together with size 0. The walkers then have nothing to read and
    // the parse succeeds without adding a record.
    return com && out && (size == 0 || buffer);
}

// Reads a range into memory, runs parse(buffer) and frees the block in every case.
template <typename H, typename Parse>
qb4_retcode readThenParse(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, const H* out, Parse&& parse)
{
    if (!com || !out)
        return QB4_ERR_ARG;
    uint8_t* body = nullptr;
    qb4_retcode rc = readBody(com, file, offset, size, &body);
    // The parser gets a block that is gone when this function returns, so records must hold copies
    // of what they keep. That is why texts and descriptor data are put in blocks of their own.
    if (rc == QB4_OK)
        rc = parse(body);
    qb4_l_com_free(com, body);
    return rc;
}

// Appends each 32-bit track ID of the range to the entry, in file order. On an error the IDs read
// so far stay linked to the entry, where the release of the handle finds them.
qb4_retcode psrTrefEntry(qb4_com_t* com, const uint8_t* buffer, uint64_t position, uint64_t size, qb4_tref_entry* out,
                         NodeBudget& budget)
{
    // One to three bytes at the end are ignored: a payload of 10 bytes gives two IDs.
    for (; size >= 4; position += 4, size -= 4) {
        qb4_retcode rc = budget.take();
        if (rc != QB4_OK)
            return rc;
        auto* id = alloc<qb4_tref_id>(com);
        if (!id)
            return QB4_ERR_NOMEM;
        id->track_ID = be32(buffer + position);
        append(out->first, out->last, id);
    }
    return QB4_OK;
}

qb4_retcode psrTref(qb4_com_t* com, const uint8_t* buffer, uint64_t position, uint64_t size, uint32_t type,
                    qb4_tref_hndl* out)
{
    NodeBudget budget;
    // Reference boxes and their track IDs draw on one budget, so many boxes with a few IDs each
    // are limited just like one box with many.
    return walkBoxes(buffer, position, size, [&](const qb4_box_com& box, bool& stop) -> qb4_retcode {
        // Boxes of other types are passed over before the budget is charged.
        if (type != kAllTypes && box.type != type)
            return QB4_OK;
        qb4_retcode rc = budget.take();
        if (rc != QB4_OK)
            return rc;
        auto* entry = alloc<qb4_tref_entry>(com);
        if (!entry)
            return QB4_ERR_NOMEM;
        entry->type = box.type;
        // The entry is linked before its IDs are parsed. If that parse fails, the entry is already
        // part of the handle and is freed with it.
        append(out->first, out->last, entry);
        // When one type is asked for, the walk ends after the first box of that type; a second box
        // of the same type is not read. Without a filter the walk goes on to the end.
        stop = type != kAllTypes;
        return psrTrefEntry(com, buffer, box.payload_offset, box.payload_size, entry, budget);
    });
}

// Builds the data reference list. `count` is the number of entries stated in the file and serves
// as an upper limit: boxes beyond it are ignored, and fewer boxes than stated are not an error.
qb4_retcode psrDref(qb4_com_t* com, const uint8_t* buffer, uint64_t position, uint64_t size, uint32_t count,
                    qb4_dref_hndl* out)
{
    NodeBudget budget;
    uint32_t read = 0;
    return walkBoxes(buffer, position, size, [&](const qb4_box_com& box, bool& stop) -> qb4_retcode {
        // Tested before a box is used, so a count of 0 stops at the first box with an empty list.
        if (read >= count) {
            stop = true;
            return QB4_OK;
        }
        ++read;
        qb4_retcode rc = budget.take();
        if (rc != QB4_OK)
            return rc;
        // The payload is checked before the record is allocated, so a malformed url or urn box
        // leaves nothing behind to release. For other types rc is still QB4_OK and the entry is
        // kept with its type alone, so the later indexes still match the file.
        qb4_url_info url{};
        qb4_urn_info urn{};
        if (box.type == T("url ")) {
            rc = qb4_l_play_hndl_get_url_info(buffer, box.payload_offset, box.payload_size, &url);
        } else if (box.type == T("urn ")) {
            rc = qb4_l_play_hndl_get_urn_info(buffer, box.payload_offset, box.payload_size, &urn);
        }
        if (rc != QB4_OK)
            return rc;
        auto* entry = alloc<qb4_dref_entry>(com);
        if (!entry)
            return QB4_ERR_NOMEM;
        entry->type = box.type;
        // Linked before the texts are copied. A failed copy leaves the entry in the list, and the
        // handle's release frees it along with a first text that was already stored.
        append(out->first, out->last, entry);
        // The meaning of text1 depends on the type: for url it is the location, for urn the name,
        // with the location in text2. Code that reads an entry must follow the same split.
        if (box.type == T("url "))
            return copyText(com, buffer, url.location, &entry->text1, &entry->text1_size);
        if (box.type == T("urn ")) {
            rc = copyText(com, buffer, urn.name, &entry->text1, &entry->text1_size);
            return rc != QB4_OK ? rc : copyText(com, buffer, urn.location, &entry->text2, &entry->text2_size);
        }
        return QB4_OK;
    });
}

// Adds one object descriptor and its references to the sample handle. Its ID and child area are
// read first, so a malformed header is refused before a record is counted or allocated.
qb4_retcode psrMp4Od(qb4_com_t* com, const uint8_t* buffer, uint64_t position, uint64_t size, qb4_od_sample_hndl* out,
                     NodeBudget& budget)
{
    qb4_mp4_od_info info{};
    qb4_retcode rc = qb4_l_play_hndl_get_mp4_od_info(buffer, position, size, &info);
    if (rc == QB4_OK)
        rc = budget.take();
    if (rc != QB4_OK)
        return rc;
    auto* od = alloc<qb4_mp4_od>(com);
    if (!od)
        return QB4_ERR_NOMEM;
    od->ObjectDescriptorID = info.ObjectDescriptorID;
    // Linking comes before the walk over the children, so that descriptors read before an error
    // are released with the handle.
    append(out->od_first, out->od_last, od);
    return walkDescriptors(buffer, info.descriptors.offset, info.descriptors.size,
                           [&](uint8_t tag, uint64_t body, uint64_t bodySize) -> qb4_retcode {
                               // Tag 0x0F carries a reference index and tag 0x0A a descriptor ID;
                               // other tags are skipped and cost no budget.
                               if (tag != 0x0F && tag != 0x0A)
                                   return QB4_OK;
                               qb4_retcode r = budget.take();
                               if (r != QB4_OK)
                                   return r;
                               if (tag == 0x0F) {
                                   uint16_t ref = 0;
                                   if ((r = qb4_l_play_hndl_get_es_id_ref_info(buffer, body, bodySize, &ref)) != QB4_OK)
                                       return r;
                                   auto* node = alloc<qb4_es_id_ref>(com);
                                   if (!node)
                                       return QB4_ERR_NOMEM;
                                   node->ref_index = ref;
                                   // The two kinds go into separate lists, each in file order, so
                                   // their indexes are independent of how they are mixed in the
                                   // sample.
                                   append(od->ref_first, od->ref_last, node);
                                   return QB4_OK;
                               }
                               uint8_t id = 0;
                               if ((r = qb4_l_play_hndl_get_ipmp_descr_ptr_info(buffer, body, bodySize, &id)) != QB4_OK)
                                   return r;
                               auto* node = alloc<qb4_ipmp_descr_ptr>(com);
                               if (!node)
                                   return QB4_ERR_NOMEM;
                               node->IPMP_DescriptorID = id;
                               append(od->ptr_first, od->ptr_last, node);
                               return QB4_OK;
                           });
}

qb4_retcode psrOdSample(qb4_com_t* com, const uint8_t* buffer, uint64_t position, uint64_t size,
                        qb4_od_sample_hndl* out)
{
    // One budget covers the whole sample: object descriptors, their children and the IPMP
    // descriptors.
    NodeBudget budget;
    bool odUpdate = false, ipmpUpdate = false;
    return walkDescriptors(buffer, position, size, [&](uint8_t tag, uint64_t body, uint64_t bodySize) -> qb4_retcode {
        // The first command with tag 0x01 is used and later ones are skipped. The flag is set
        // before the command is parsed, so an empty first command counts as well.
        if (tag == 0x01 && !odUpdate) {
            odUpdate = true;
            return walkDescriptors(buffer, body, bodySize, [&](uint8_t t, uint64_t b, uint64_t s) -> qb4_retcode {
                // Inside this command just descriptors with tag 0x11 are taken.
                return t == 0x11 ? psrMp4Od(com, buffer, b, s, out, budget) : QB4_OK;
            });
        }
        // The same first-one rule for tag 0x05, kept in a flag of its own. The two commands can
        // come in either order.
        if (tag == 0x05 && !ipmpUpdate) {
            ipmpUpdate = true;
            return walkDescriptors(buffer, body, bodySize, [&](uint8_t t, uint64_t b, uint64_t s) -> qb4_retcode {
                if (t != 0x0B)
                    return QB4_OK;
                qb4_retcode r = budget.take();
                if (r != QB4_OK)
                    return r;
                auto* node = alloc<qb4_ipmp_descr>(com);
                if (!node)
                    return QB4_ERR_NOMEM;
                // Here the node is filled before it is linked, so on failure it is not in the list
                // and has to be freed on the spot. It holds no data block in that case, because
                // qb4_l_play_hndl_get_data hands out a block only when it succeeds.
                if ((r = qb4_l_play_hndl_get_ipmp_descr_info(com, buffer, b, s, node)) != QB4_OK) {
                    qb4_l_com_free(com, node);
                    return r;
                }
                append(out->ipmp_first, out->ipmp_last, node);
                return QB4_OK;
            });
        }
        return QB4_OK;
    });
}

// Shared lookup of the data reference getters. The index starts at 1, and the getters refuse 0
// before they call this.
qb4_retcode entryOf(qb4_dref_hndl* dref, uint32_t index, qb4_dref_entry** out)
{
    return nodeAt(dref->first, index, out);
}

qb4_retcode odOf(qb4_od_sample_hndl* od, uint32_t index, qb4_mp4_od** out)
{
    return qb4_l_play_search_mp4_od_by_index(od->od_first, index, out);
}

// Copies the fixed fields and the data length. The data itself is fetched separately with
// qb4_play_get_od_sample_ipmp_descr_data_body.
qb4_play_ipmp_descr_info ipmpInfo(const qb4_ipmp_descr* d)
{
    return qb4_play_ipmp_descr_info{d->IPMP_DescriptorID, d->IPMPS_Type, d->data_size};
}

qb4_retcode location(qb4_play_t* p, const qb4_box_loc& box, const qb4_box_loc& payload,
                     qb4_play_box_location_info* out)
{
    if (!p || !out)
        return QB4_ERR_ARG;
    // A box may start at offset 0 (the file's first box); its payload never does.
    if (!payload.offset)
        return QB4_ERR_ABSENT;
    return deliver(p, out, qb4_play_box_location_info{box, payload});
}

// Builds a handle with parse(handle); on failure releases it and hands out nothing.
template <typename H, typename Parse>
qb4_retcode newHandle(qb4_com_t* com, H** out, qb4_retcode (*release)(qb4_com_t*, H*), Parse&& parse)
{
    // The parsers append to the lists of this new handle as they go, so it has to start with empty
    // lists.
    auto* h = alloc<H>(com);
    if (!h)
        return QB4_ERR_NOMEM;
    // *out is written only after the parse has succeeded. A failed call leaves the caller's
    // variable as it was, and no handle needs to be released.
    const qb4_retcode rc = parse(h);
    if (rc != QB4_OK) {
        // The release function has to cope with a half-built handle. It can, because the parsers
        // link a node before they fill what hangs below it, or free it themselves.
        release(com, h);
        return rc;
    }
    *out = h;
    return QB4_OK;
}

// Frees the nodes of a list after own(node) has freed what each node holds.
template <typename N, typename Own>
void freeNodes(qb4_com_t* com, N*& first, Own&& own)
{
    while (first) {
        // The link is read before the node is freed, as it lies inside that node. `first` is a
        // reference to the list head, so the head is null once the loop ends.
        N* next = first->next;
        own(*first);
        qb4_l_com_free(com, first);
        first = next;
    }
}

// Releases a handle: release(handle) frees its lists, then the handle itself goes.
template <typename H, typename Release>
qb4_retcode freeHandle(qb4_com_t* com, H* handle, Release&& release)
{
    // Without a context nothing can be freed, so that is an error; a null handle is accepted and
    // counts as released.
    if (!com)
        return QB4_ERR_ARG;
    if (handle) {
        release(*handle);
        qb4_l_com_free(com, handle);
    }
    return QB4_OK;
}

// Frees a chain of uuid entries that has no handle around it. The pointer is passed by value, so
// the caller's own copy still holds the old address and must not be used again.
template <typename N>
qb4_retcode freeEntries(qb4_com_t* com, N* first)
{
    if (!com)
        return QB4_ERR_ARG;
    freeList(com, first);
    return QB4_OK;
}

// The info record of the index-th node of a uuid list.
template <typename H, typename R>
qb4_retcode listInfo(void* play, H* list, uint32_t index, R* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !list || index == 0 || !out)
        return QB4_ERR_ARG;
    // The entry type is taken from the list itself, so the same code serves both uuid lists as
    // long as their entries have an info member.
    decltype(list->first) e = nullptr;
    const qb4_retcode rc = nodeAt(list->first, index, &e);
    return rc != QB4_OK ? rc : deliver(p, out, e->info);
}

// A uuid list search by key from a 1-based start; the found index and record are handed out.
template <typename H, typename R, typename Key, typename Search>
qb4_retcode listSearch(void* play, H* list, uint32_t start, Key key, int32_t* found, R* out, Search search)
{
    // Neither the key nor the search result is interpreted here. A search for further matches
    // continues by passing the found index plus 1 as the next start.
    qb4_play_t* p = toPlay(play);
    if (!p || !list || start == 0 || !found || !out)
        return QB4_ERR_ARG;
    decltype(list->first) e = nullptr;
    uint32_t index = 0;
    // When nothing matches, this error is returned and neither *found nor out is written.
    const qb4_retcode rc = search(list->first, start, key, &e, &index);
    if (rc != QB4_OK)
        return rc;
    *found = static_cast<int32_t>(index);
    return deliver(p, out, e->info);
}

// The fin operations: release through the reader's context; 0 always.
template <typename H>
qb4_retcode finHandle(void* play, H* handle, qb4_retcode (*release)(qb4_com_t*, H*))
{
    // The play pointer supplies the context that frees the memory. Without it nothing is released,
    // and the call still returns QB4_OK. The result of the release is not passed on.
    qb4_play_t* p = toPlay(play);
    if (p)
        release(p->com, handle);
    return QB4_OK;
}

// The num operations: the nodes of a list of the handle, counted by counter.
template <typename H, typename N>
qb4_retcode countOut(const void* play, const H* handle, int32_t* count, const N* first,
                     qb4_retcode (*counter)(const N*, uint32_t*))
{
    // The list head is an argument and is worked out before this test runs, so callers have to
    // guard against a null handle themselves when they form it.
    if (!play || !handle || !count)
        return QB4_ERR_ARG;
    uint32_t n = 0;
    counter(first, &n);
    *count = static_cast<int32_t>(n);
    return QB4_OK;
}

} // namespace

extern "C" {

// Readers.

qb4_retcode qb4_l_play_hndl_get_tag_property(const uint8_t* buffer, uint64_t position, uint64_t size,
                                             qb4_tag_property* out)
{
    if (!buffer || !out)
        return QB4_ERR_ARG;
    if (size < 2)
        return QB4_ERR_MALFORMED;
    // `i` is the index of the current length byte; index 0 is the tag.
    uint64_t value = 0, i = 1;
    for (;; ++i) {
        // The length takes one to four bytes, and each must lie inside the area. A fourth byte
        // that still has its top bit set leads to i = 5 and is refused.
        if (i >= size || i > 4)
            return QB4_ERR_MALFORMED;
        const uint8_t b = buffer[position + i];
        // Each byte adds 7 bits, the most significant first, and its top bit says that another
        // byte follows. The bytes 0x81 0x05 give (1 << 7) | 5 = 133.
        value = (value << 7) | (b & 0x7Fu);
        if (!(b & 0x80u))
            break;
    }
    out->tag = buffer[position];
    out->header = static_cast<uint32_t>(i + 1);
    // Tag and length bytes are included. In the example with length bytes 0x81 0x05, i ends at 2,
    // so header is 3 and total is 133 + 3 = 136. The total is not compared with size here;
    // walkDescriptors cuts it to its area.
    out->total = value + i + 1;
    return QB4_OK;
}

qb4_retcode qb4_l_play_hndl_get_dref_info(const uint8_t* buffer, uint64_t position, uint64_t size, qb4_dref_info* out)
{
    if (!buffer || !out)
        return QB4_ERR_ARG;
    // The first byte is the version, and just 0 is accepted. The size is tested first so that the
    // byte exists.
    if (size < 8 || buffer[position] != 0)
        return QB4_ERR_MALFORMED;
    out->version_flags = be32(buffer + position);
    out->entry_count = be32(buffer + position + 4);
    // The range counts from the start of the buffer, so it can be walked with the same buffer
    // pointer.
    out->entries = loc(position + 8, size - 8);
    return QB4_OK;
}

qb4_retcode qb4_l_play_hndl_get_url_info(const uint8_t* buffer, uint64_t position, uint64_t size, qb4_url_info* out)
{
    if (!buffer || !out)
        return QB4_ERR_ARG;
    if (size < 4 || buffer[position] != 0)
        return QB4_ERR_MALFORMED;
    out->version_flags = be32(buffer + position);
    // A location of size 0 is how this reader reports that the box stores no text.
    out->location = loc(0, 0);
    // Flags of exactly 1 say that the media data is in the same file, so no location is read even
    // if bytes follow. Otherwise at least one byte must follow the word; a payload of 4 bytes
    // keeps the empty location.
    if ((out->version_flags & 0xFFFFFFu) != 1 && size >= 5)
        out->location = textAt(buffer, position + 4, size - 4);
    return QB4_OK;
}

qb4_retcode qb4_l_play_hndl_get_urn_info(const uint8_t* buffer, uint64_t position, uint64_t size, qb4_urn_info* out)
{
    if (!buffer || !out)
        return QB4_ERR_ARG;
    // The name is mandatory, so at least one byte must follow the word. It can be a lone zero
    // byte, which gives an empty name of size 1.
    if (size < 5 || buffer[position] != 0)
        return QB4_ERR_MALFORMED;
    out->version_flags = be32(buffer + position);
    out->name = textAt(buffer, position + 4, size - 4);
    out->location = loc(0, 0);
    const uint64_t used = 4 + out->name.size; // the name and its zero
    // The location is optional. In a 12-byte payload with "abc" and "xyz", both terminated, the
    // name has size 4, used is 8 and the location gets the last 4 bytes. A name that runs to the
    // end without a zero makes used larger than size, so no location is read.
    if (used < size)
        out->location = textAt(buffer, position + used, size - used);
    return QB4_OK;
}

qb4_retcode qb4_l_play_hndl_get_mp4_od_info(const uint8_t* buffer, uint64_t position, uint64_t size,
                                            qb4_mp4_od_info* out)
{
    if (!buffer || !out)
        return QB4_ERR_ARG;
    if (size < 2)
        return QB4_ERR_MALFORMED;
    const uint16_t word = be16(buffer + position);
    // With this bit set a URL string would stand where the child descriptors are expected, so the
    // form is refused.
    if (word & 0x20u) // URL_Flag
        return QB4_ERR_MALFORMED;
    // The ID is the top 10 bits: 0x00DF gives 3. The other low bits are ignored.
    out->ObjectDescriptorID = static_cast<uint16_t>(word >> 6);
    out->descriptors = loc(position + 2, size - 2);
    return QB4_OK;
}

qb4_retcode qb4_l_play_hndl_get_es_id_ref_info(const uint8_t* buffer, uint64_t position, uint64_t size,
                                               uint16_t* ref_index)
{
    if (!buffer || !ref_index)
        return QB4_ERR_ARG;
    // Bytes after the first two are ignored, so a longer body is accepted.
    if (size < 2)
        return QB4_ERR_MALFORMED;
    *ref_index = be16(buffer + position);
    return QB4_OK;
}

qb4_retcode qb4_l_play_hndl_get_ipmp_descr_ptr_info(const uint8_t* buffer, uint64_t position, uint64_t size,
                                                    uint8_t* id)
{
    if (!buffer || !id)
        return QB4_ERR_ARG;
    // Exactly one byte is used; an empty body is malformed.
    if (size < 1)
        return QB4_ERR_MALFORMED;
    *id = buffer[position];
    return QB4_OK;
}

qb4_retcode qb4_l_play_hndl_get_ipmp_descr_info(qb4_com_t* com, const uint8_t* buffer, uint64_t position,
                                                uint64_t size, qb4_ipmp_descr* out)
{
    if (!com || !buffer || !out)
        return QB4_ERR_ARG;
    // An ID byte and a 16-bit type are mandatory. The data behind them is optional: a body of 3
    // bytes succeeds with data_size 0 and no block.
    if (size < 3)
        return QB4_ERR_MALFORMED;
    out->IPMP_DescriptorID = buffer[position];
    out->IPMPS_Type = be16(buffer + position + 1);
    out->data_size = 0;
    uint64_t n = 0;
    // The data is copied as raw bytes, not as text, so zero bytes inside it are kept. The copy
    // belongs to the node, and qb4_l_play_free_od_sample_hndl frees it.
    const qb4_retcode rc = qb4_l_play_hndl_get_data(com, buffer, position + 3, size - 3, 0, &out->data, &n);
    // The cast loses nothing, as qb4_l_play_hndl_get_data refuses lengths above 32 bits. After a
    // failure n is still 0, so size and data agree.
    out->data_size = static_cast<uint32_t>(n);
    return rc;
}

// Parsers.

qb4_retcode qb4_l_play_hndl_psr_dref(qb4_com_t* com, const uint8_t* buffer, uint64_t position, uint64_t size,
                                     uint32_t count, qb4_dref_hndl* out)
{
    // Entries are appended to the caller's handle. If the parse fails, those already read stay in
    // it, and the caller has to release them.
    return !memoryArgs(com, buffer, size, out) ? QB4_ERR_ARG : psrDref(com, buffer, position, size, count, out);
}

qb4_retcode qb4_l_play_hndl_set_dref(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, uint32_t count,
                                     qb4_dref_hndl* out)
{
    // The loaded block starts with the first entry box, hence position 0. A null block counts as
    // an empty list, not as an error.
    return readThenParse(com, file, offset, size, out,
                         [&](const uint8_t* b) { return b ? psrDref(com, b, 0, size, count, out) : QB4_OK; });
}

qb4_retcode qb4_l_play_hndl_psr_tref_entry(qb4_com_t* com, const uint8_t* buffer, uint64_t position, uint64_t size,
                                           qb4_tref_entry* out)
{
    if (!memoryArgs(com, buffer, size, out))
        return QB4_ERR_ARG;
    // This entry point gives a single reference box a budget of its own, while psrTref shares one
    // between all boxes of its range.
    NodeBudget budget;
    return psrTrefEntry(com, buffer, position, size, out, budget);
}

qb4_retcode qb4_l_play_hndl_psr_tref(qb4_com_t* com, const uint8_t* buffer, uint64_t position, uint64_t size,
                                     uint32_t type, qb4_tref_hndl* out)
{
    // `type` picks one reference type, or 0xFFFFFFFF for all of them.
    return !memoryArgs(com, buffer, size, out) ? QB4_ERR_ARG : psrTref(com, buffer, position, size, type, out);
}

qb4_retcode qb4_l_play_hndl_set_tref(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, uint32_t type,
                                     qb4_tref_hndl* out)
{
    // Loads the payload and parses it in one go. A range without a block leaves the handle empty
    // and returns QB4_OK; it is up to the caller to treat that as absent, as qb4_play_init_tref
    // does.
    return readThenParse(com, file, offset, size, out,
                         [&](const uint8_t* b) { return b ? psrTref(com, b, 0, size, type, out) : QB4_OK; });
}

qb4_retcode qb4_l_play_hndl_psr_od_sample(qb4_com_t* com, const uint8_t* buffer, uint64_t position, uint64_t size,
                                          qb4_od_sample_hndl* out)
{
    return !memoryArgs(com, buffer, size, out) ? QB4_ERR_ARG : psrOdSample(com, buffer, position, size, out);
}

qb4_retcode qb4_l_play_hndl_set_od_sample(qb4_com_t* com, void* file, uint64_t offset, uint64_t size,
                                          qb4_od_sample_hndl* out)
{
    // `offset` and `size` describe one sample in the file. The whole sample is loaded, so a size
    // that comes from the file should be checked against the file first, as
    // qb4_play_init_od_sample does.
    return readThenParse(com, file, offset, size, out,
                         [&](const uint8_t* b) { return b ? psrOdSample(com, b, 0, size, out) : QB4_OK; });
}

qb4_retcode qb4_l_play_hndl_psr_uuid_priv(qb4_com_t* com, void* file, uint64_t offset, uint64_t size,
                                          qb4_uuid_priv_hndl* out)
{
    if (!com || !out)
        return QB4_ERR_ARG;
    NodeBudget budget;
    // This parser works on the file directly: it reads box headers and user types and leaves the
    // contents where they are, so large uuid boxes cost no memory.
    return walkUuid(com, file, offset, size,
                    [&](const qb4_box_com& box, const uint32_t* user, const qb4_box_loc& content, bool maker) {
                        // Maker boxes belong to the other list, built by
                        // qb4_l_play_hndl_psr_uuid_tamo. They are skipped before the budget is
                        // charged, so they do not count here.
                        if (maker)
                            return QB4_OK;
                        qb4_retcode rc = budget.take();
                        if (rc != QB4_OK)
                            return rc;
                        auto* e = alloc<qb4_uuid_priv_entry>(com);
                        if (!e)
                            return QB4_ERR_NOMEM;
                        // The record keeps the whole box, the content behind the user type, and
                        // its own copy of the four words, because `user` points to an array that
                        // lives for one round of the walk.
                        e->info = qb4_play_uuid_priv_info{loc(box.offset, box.size), content,
                                                          {user[0], user[1], user[2], user[3]}};
                        append(out->first, out->last, e);
                        return QB4_OK;
                    });
}

qb4_retcode qb4_l_play_hndl_psr_uuid_tamo(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, uint32_t kind,
                                          qb4_uuid_tamo_hndl* out)
{
    if (!com || !out)
        return QB4_ERR_ARG;
    NodeBudget budget;
    return walkUuid(com, file, offset, size,
                    [&](const qb4_box_com& box, const uint32_t* user, const qb4_box_loc& content, bool maker) {
                        // The opposite choice to the private list: just maker boxes pass. The
                        // maker test has looked at the user type already, so its first word is
                        // enough to tell the kinds apart.
                        if (!maker || (kind != kAllTypes && user[0] != kind))
                            return QB4_OK;
                        qb4_retcode rc = budget.take();
                        if (rc != QB4_OK)
                            return rc;
                        auto* e = alloc<qb4_uuid_tamo_entry>(com);
                        if (!e)
                            return QB4_ERR_NOMEM;
                        // The kind kept in the record is that first word, and
                        // qb4_l_play_search_uuid_tamo_by_type compares it later.
                        e->info = qb4_play_uuid_info{user[0], loc(box.offset, box.size), content};
                        append(out->first, out->last, e);
                        return QB4_OK;
                    });
}

qb4_retcode qb4_l_play_set_dref_entry_info(qb4_com_t* com, const qb4_dref_entry* entry, qb4_play_dref_entry_info* out)
{
    if (!com || !entry || !out)
        return QB4_ERR_ARG;
    // Lengths include the terminating zero, so they are the buffer sizes the body getters need. A
    // length of 0 means that no such text is stored; for types other than url and urn both stay 0.
    qb4_play_dref_entry_info info{entry->type, 0, 0};
    if (entry->type == T("urn ")) {
        info.name_length = entry->text1_size;
        info.location_length = entry->text2_size;
    } else if (entry->type == T("url ")) {
        // A url entry has its location in text1 and no name.
        info.location_length = entry->text1_size;
    }
    qb4_l_memset(com, out, 0, sizeof *out);
    qb4_l_memcpy(com, out, sizeof *out, &info, sizeof info);
    return QB4_OK;
}

qb4_retcode qb4_l_play_set_dref_location_body(qb4_com_t* com, const qb4_dref_entry* entry, uint32_t size,
                                              void* buffer)
{
    if (!com || !entry)
        return QB4_ERR_ARG;
    // Three outcomes can be told apart: QB4_ERR_KIND for an entry that cannot have a location,
    // QB4_ERR_ABSENT for one that has none stored, and QB4_ERR_ARG from copyOut for a missing or
    // too small buffer.
    if (entry->type != T("url ") && entry->type != T("urn "))
        return QB4_ERR_KIND;
    // For urn the location is the second text, because the name comes first in the box.
    const bool urn = entry->type == T("urn ");
    const uint8_t* text = urn ? entry->text2 : entry->text1;
    const uint32_t stored = urn ? entry->text2_size : entry->text1_size;
    if (stored == 0)
        return QB4_ERR_ABSENT;
    return copyOut(com, text, stored, size, buffer);
}

// Release, counting and lookup.

qb4_retcode qb4_l_play_free_tref_hndl(qb4_com_t* com, qb4_tref_hndl* tref)
{
    return freeHandle(com, tref, [&](qb4_tref_hndl& h) {
        // The track IDs of an entry go first, since the entry holds the only pointer to them.
        freeNodes(com, h.first, [&](qb4_tref_entry& e) { freeList(com, e.first); });
    });
}

qb4_retcode qb4_l_play_free_dref_hndl(qb4_com_t* com, qb4_dref_hndl* dref)
{
    return freeHandle(com, dref, [&](qb4_dref_hndl& h) {
        // Both texts are freed whatever the type is; entries without a text pass the pointers they
        // were allocated with.
        freeNodes(com, h.first, [&](qb4_dref_entry& e) {
            qb4_l_com_free(com, e.text1);
            qb4_l_com_free(com, e.text2);
        });
    });
}

qb4_retcode qb4_l_play_free_od_sample_hndl(qb4_com_t* com, qb4_od_sample_hndl* od)
{
    // The handle owns two separate lists. Each object descriptor also owns two lists of its own,
    // which are freed before it.
    return freeHandle(com, od, [&](qb4_od_sample_hndl& h) {
        freeNodes(com, h.od_first, [&](qb4_mp4_od& d) {
            freeList(com, d.ref_first);
            freeList(com, d.ptr_first);
        });
        // The data block of a descriptor was allocated apart from its node, so it has to be freed
        // on its own.
        freeNodes(com, h.ipmp_first, [&](qb4_ipmp_descr& d) { qb4_l_com_free(com, d.data); });
    });
}

qb4_retcode qb4_l_play_free_uuid_priv_entry(qb4_com_t* com, qb4_uuid_priv_entry* first)
{
    // For a bare chain of entries. A chain that belongs to a handle goes through
    // qb4_l_play_free_uuid_priv_hndl instead, or it would be freed twice.
    return freeEntries(com, first);
}

qb4_retcode qb4_l_play_free_uuid_tamo_entry(qb4_com_t* com, qb4_uuid_tamo_entry* first)
{
    return freeEntries(com, first);
}

qb4_retcode qb4_l_play_free_uuid_priv_hndl(qb4_com_t* com, qb4_uuid_priv_hndl* list)
{
    // The entries hold plain values and no blocks of their own, so freeing the nodes is enough.
    return freeHandle(com, list, [&](qb4_uuid_priv_hndl& h) { freeList(com, h.first); });
}

qb4_retcode qb4_l_play_free_uuid_tamo_hndl(qb4_com_t* com, qb4_uuid_tamo_hndl* list)
{
    return freeHandle(com, list, [&](qb4_uuid_tamo_hndl& h) { freeList(com, h.first); });
}

qb4_retcode qb4_l_play_get_uuid_priv_num(const qb4_uuid_priv_entry* first, uint32_t* count)
{
    return countList(first, count);
}

qb4_retcode qb4_l_play_get_uuid_tamo_num(const qb4_uuid_tamo_entry* first, uint32_t* count)
{
    return countList(first, count);
}

qb4_retcode qb4_l_play_get_mp4_od_num(const qb4_mp4_od* first, uint32_t* count) { return countList(first, count); }

qb4_retcode qb4_l_play_get_ipmp_descr_ptr_num(const qb4_ipmp_descr_ptr* first, uint32_t* count)
{
    return countList(first, count);
}

qb4_retcode qb4_l_play_get_ipmp_descr_num(const qb4_ipmp_descr* first, uint32_t* count)
{
    return countList(first, count);
}

qb4_retcode qb4_l_play_search_uuid_priv_by_index(qb4_uuid_priv_entry* first, uint32_t index, qb4_uuid_priv_entry** out)
{
    return nodeAt(first, index, out);
}

qb4_retcode qb4_l_play_search_uuid_tamo_by_index(qb4_uuid_tamo_entry* first, uint32_t index, qb4_uuid_tamo_entry** out)
{
    return nodeAt(first, index, out);
}

qb4_retcode qb4_l_play_search_mp4_od_by_index(qb4_mp4_od* first, uint32_t index, qb4_mp4_od** out)
{
    return nodeAt(first, index, out);
}

qb4_retcode qb4_l_play_search_ipmp_descr_ptr_by_index(qb4_ipmp_descr_ptr* first, uint32_t index,
                                                      qb4_ipmp_descr_ptr** out)
{
    return nodeAt(first, index, out);
}

qb4_retcode qb4_l_play_search_ipmp_descr_by_index(qb4_ipmp_descr* first, uint32_t index, qb4_ipmp_descr** out)
{
    return nodeAt(first, index, out);
}

// Unlike the other index searches, this one returns QB4_OK when there is no such node and reports
// it through a null *out. Callers must test the pointer, not the return code.
qb4_retcode qb4_l_play_search_es_id_ref_by_index(qb4_es_id_ref* first, uint32_t index, qb4_es_id_ref** out)
{
    if (index == 0 || !out)
        return QB4_ERR_ARG;
    *out = nullptr;
    // The result is dropped on purpose: a missing node is told by *out, which was set to null
    // above.
    nodeAt(first, index, out);
    return QB4_OK;
}

qb4_retcode qb4_l_play_search_uuid_priv_by_type(qb4_uuid_priv_entry* first, uint32_t start, const uint32_t* user_type,
                                                qb4_uuid_priv_entry** out, uint32_t* index)
{
    if (start == 0 || !user_type)
        return QB4_ERR_ARG;
    // `i` counts from the head of the list, not from `start`, so the index handed out works with
    // the index search as well. With matches at 1 and 3, start 1 finds 1 and start 2 finds 3.
    for (uint32_t i = 1; first; first = first->next, ++i) {
        const uint32_t* u = first->info.user_type;
        // All four words must be equal; a difference in one of them makes it another user type.
        if (i < start || u[0] != user_type[0] || u[1] != user_type[1] || u[2] != user_type[2] || u[3] != user_type[3])
            continue;
        // Both outputs are optional, so a caller can ask for the entry, for the index, or just
        // whether there is a match.
        if (out)
            *out = first;
        if (index)
            *index = i;
        return QB4_OK;
    }
    return QB4_ERR_ABSENT;
}

qb4_retcode qb4_l_play_search_uuid_tamo_by_type(qb4_uuid_tamo_entry* first, uint32_t start, uint32_t kind,
                                                qb4_uuid_tamo_entry** out, uint32_t* index)
{
    if (start == 0)
        return QB4_ERR_ARG;
    for (uint32_t i = 1; first; first = first->next, ++i) {
        // The same scan with a single word as the key. Nodes before `start` are passed over but
        // still counted.
        if (i < start || first->info.kind != kind)
            continue;
        if (out)
            *out = first;
        if (index)
            *index = i;
        return QB4_OK;
    }
    return QB4_ERR_ABSENT;
}

// Track references.

qb4_retcode qb4_play_init_tref(void* play, uint32_t track, uint32_t type, qb4_tref_hndl** out)
{
    qb4_play_t* p = toPlay(play);
    qb4_trak_smplgrp* used = nullptr;
    const qb4_retcode rc = usedTrackBox(p, track, out, &qb4_trak_smplgrp::tref, &used);
    if (rc != QB4_OK)
        return rc;
    return newHandle(p->com, out, qb4_l_play_free_tref_hndl, [&](qb4_tref_hndl* h) {
        const qb4_retcode r = qb4_l_play_hndl_set_tref(p->com, p->file, used->tref.offset, used->tref.size, type, h);
        // A parse that found no matching reference box is reported as absent. newHandle then
        // releases the empty handle, so a handle from this function has at least one entry.
        return r == QB4_OK && !h->first ? QB4_ERR_ABSENT : r;
    });
}

qb4_retcode qb4_play_fin_tref(void* play, qb4_tref_hndl* tref)
{
    return finHandle(play, tref, qb4_l_play_free_tref_hndl);
}

qb4_retcode qb4_play_get_tref_entry_num(void* play, qb4_tref_hndl* tref, int32_t* count)
{
    // Counts the track IDs of the first reference box, not the number of boxes. This suits a
    // handle opened for one type, which holds a single box; with the type 0xFFFFFFFF the later
    // boxes are not counted. The test of `tref` is needed here because the argument is worked out
    // before countOut checks it.
    return countOut(play, tref, count, tref && tref->first ? tref->first->first : nullptr, countList<qb4_tref_id>);
}

qb4_retcode qb4_play_get_tref_entry_info(void* play, qb4_tref_hndl* tref, uint32_t index, uint32_t* track_ID)
{
    if (!play || !tref || index == 0 || !track_ID)
        return QB4_ERR_ARG;
    qb4_tref_id* id = nullptr;
    // Looks in the first reference box, the one the count refers to, so valid indexes run from 1
    // to that count.
    const qb4_retcode rc = tref->first ? nodeAt(tref->first->first, index, &id) : QB4_ERR_ABSENT;
    if (rc != QB4_OK)
        return rc;
    *track_ID = id->track_ID;
    return QB4_OK;
}

// Data references.

qb4_retcode qb4_play_init_dref(void* play, uint32_t track, qb4_dref_hndl** out)
{
    qb4_play_t* p = toPlay(play);
    qb4_trak_smplgrp* used = nullptr;
    const qb4_retcode rc = usedTrackBox(p, track, out, &qb4_trak_smplgrp::dref_entries, &used);
    if (rc != QB4_OK)
        return rc;
    // Range and entry count were taken from the dref header earlier, and the count limits how many
    // boxes are read. Unlike the track references, a list without entries is a valid handle.
    return newHandle(p->com, out, qb4_l_play_free_dref_hndl, [&](qb4_dref_hndl* h) {
        return qb4_l_play_hndl_set_dref(p->com, p->file, used->dref_entries.offset, used->dref_entries.size,
                                        used->dref_count, h);
    });
}

qb4_retcode qb4_play_fin_dref(void* play, qb4_dref_hndl* dref)
{
    return finHandle(play, dref, qb4_l_play_free_dref_hndl);
}

qb4_retcode qb4_play_get_dref_entry_num(void* play, qb4_dref_hndl* dref, int32_t* count)
{
    // Counts the records that were parsed, which can be fewer than the file states.
    return countOut(play, dref, count, dref ? dref->first : nullptr, countList);
}

qb4_retcode qb4_play_get_dref_entry_info(void* play, qb4_dref_hndl* dref, uint32_t index, qb4_play_dref_entry_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !dref || index == 0 || !out)
        return QB4_ERR_ARG;
    qb4_dref_entry* e = nullptr;
    const qb4_retcode rc = entryOf(dref, index, &e);
    // Use the lengths from this record to size the buffers for the name and location calls.
    return rc != QB4_OK ? rc : qb4_l_play_set_dref_entry_info(p->com, e, out);
}

qb4_retcode qb4_play_get_dref_name_body(void* play, qb4_dref_hndl* dref, uint32_t index, uint32_t size, void* buffer)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !dref || index == 0 || !buffer)
        return QB4_ERR_ARG;
    qb4_dref_entry* e = nullptr;
    const qb4_retcode rc = entryOf(dref, index, &e);
    if (rc != QB4_OK)
        return rc;
    // Just urn entries have a name. In a url entry text1 is the location, so without this test it
    // would be handed out as a name.
    if (e->type != T("urn "))
        return QB4_ERR_KIND;
    if (e->text1_size == 0)
        return QB4_ERR_ABSENT;
    return copyOut(p->com, e->text1, e->text1_size, size, buffer);
}

qb4_retcode qb4_play_get_dref_location_body(void* play, qb4_dref_hndl* dref, uint32_t index, uint32_t size,
                                            void* buffer)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !dref || index == 0 || !buffer)
        return QB4_ERR_ARG;
    qb4_dref_entry* e = nullptr;
    const qb4_retcode rc = entryOf(dref, index, &e);
    // Kind and presence of the text are decided in the called function, after the index has been
    // resolved. A null buffer has been refused above, before the entry is looked up.
    return rc != QB4_OK ? rc : qb4_l_play_set_dref_location_body(p->com, e, size, buffer);
}

// Object descriptor samples.

qb4_retcode qb4_play_init_od_sample(void* play, uint32_t track, uint32_t sample, qb4_od_sample_hndl** out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || track == 0 || sample == 0 || !out)
        return QB4_ERR_ARG;
    // The sample tables give the place and size of the sample; from there on its content is
    // handled like any other block of descriptors.
    qb4_play_sample_info info{};
    qb4_retcode rc = qb4_play_get_sample_info_by_sampleno(play, track, sample, 0, &info);
    if (rc != QB4_OK)
        return rc;
    // The sample's size comes from the file: a sample that cannot lie in the file is refused before
    // its block is allocated.
    uint64_t fileSize = 0;
    if ((rc = qb4_l_fsize(p->com, p->file, &fileSize)) != QB4_OK)
        return rc;
    // The second test subtracts instead of adding, so a huge offset cannot wrap, and the first
    // test makes that subtraction valid. In a file of 1000 bytes, a sample of 200 at offset 900
    // fails because 200 > 100.
    if (info.offset > fileSize || info.sample_size > fileSize - info.offset)
        return QB4_ERR_IO;
    // The handle holds copies of what it needs, so the sample is not read from the file again by
    // the getters.
    return newHandle(p->com, out, qb4_l_play_free_od_sample_hndl, [&](qb4_od_sample_hndl* h) {
        return qb4_l_play_hndl_set_od_sample(p->com, p->file, info.offset, info.sample_size, h);
    });
}

qb4_retcode qb4_play_fin_od_sample(void* play, qb4_od_sample_hndl* od)
{
    return finHandle(play, od, qb4_l_play_free_od_sample_hndl);
}

qb4_retcode qb4_play_get_od_sample_mp4_od_num(void* play, qb4_od_sample_hndl* od, int32_t* count)
{
    return countOut(play, od, count, od ? od->od_first : nullptr, qb4_l_play_get_mp4_od_num);
}

qb4_retcode qb4_play_get_od_sample_mp4_od_info(void* play, qb4_od_sample_hndl* od, uint32_t index,
                                               qb4_play_mp4_od_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !od || index == 0 || !out)
        return QB4_ERR_ARG;
    qb4_mp4_od* d = nullptr;
    qb4_retcode rc = odOf(od, index, &d);
    if (rc != QB4_OK)
        return rc;
    qb4_es_id_ref* ref = nullptr;
    // Just the first reference of the object descriptor is reported. The return code says nothing
    // about a missing node, so `ref` is tested instead.
    qb4_l_play_search_es_id_ref_by_index(d->ref_first, 1, &ref);
    if (!ref)
        return QB4_ERR_ABSENT;
    uint32_t pointers = 0;
    // This number is the upper limit for the `pointer` argument of the calls that look up a single
    // pointer.
    qb4_l_play_get_ipmp_descr_ptr_num(d->ptr_first, &pointers);
    // ref_index is handed out as stored in the sample and is not resolved to a track here.
    return deliver(p, out, qb4_play_mp4_od_info{d->ObjectDescriptorID, ref->ref_index, pointers});
}

qb4_retcode qb4_play_get_od_sample_ipmp_descr_ptr_info(void* play, qb4_od_sample_hndl* od, uint32_t index,
                                                       uint32_t pointer, uint8_t* id)
{
    if (!play || !od || index == 0 || pointer == 0 || !id)
        return QB4_ERR_ARG;
    qb4_mp4_od* d = nullptr;
    // Two lookups in a row: first the object descriptor by `index`, then the pointer inside it,
    // both counted from 1. The second runs only if the first succeeded, as `d` is null otherwise.
    qb4_retcode rc = odOf(od, index, &d);
    qb4_ipmp_descr_ptr* ptr = nullptr;
    if (rc == QB4_OK)
        rc = qb4_l_play_search_ipmp_descr_ptr_by_index(d->ptr_first, pointer, &ptr);
    if (rc != QB4_OK)
        return rc;
    *id = ptr->IPMP_DescriptorID;
    return QB4_OK;
}

qb4_retcode qb4_play_get_od_sample_ipmp_descr_num(void* play, qb4_od_sample_hndl* od, int32_t* count)
{
    return countOut(play, od, count, od ? od->ipmp_first : nullptr, qb4_l_play_get_ipmp_descr_num);
}

qb4_retcode qb4_play_get_od_sample_ipmp_descr_info(void* play, qb4_od_sample_hndl* od, uint32_t index,
                                                   qb4_play_ipmp_descr_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !od || index == 0 || !out)
        return QB4_ERR_ARG;
    qb4_ipmp_descr* d = nullptr;
    const qb4_retcode rc = qb4_l_play_search_ipmp_descr_by_index(od->ipmp_first, index, &d);
    // data_size in this record is the buffer size that the data call needs.
    return rc != QB4_OK ? rc : deliver(p, out, ipmpInfo(d));
}

qb4_retcode qb4_play_get_od_sample_ipmp_descr_data_body(void* play, qb4_od_sample_hndl* od, uint32_t index,
                                                        uint32_t size, void* buffer)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !od || index == 0 || !buffer)
        return QB4_ERR_ARG;
    qb4_ipmp_descr* d = nullptr;
    const qb4_retcode rc = qb4_l_play_search_ipmp_descr_by_index(od->ipmp_first, index, &d);
    if (rc != QB4_OK)
        return rc;
    // A descriptor without data is valid and reports QB4_ERR_ABSENT here, so that a caller can
    // tell it from a buffer that is too small.
    if (d->data_size == 0)
        return QB4_ERR_ABSENT;
    return copyOut(p->com, d->data, d->data_size, size, buffer);
}

// Follows a pointer of an object descriptor to the IPMP descriptor it names. The pointer holds an
// ID, not a position, so the descriptor list of the same sample is searched for that ID.
qb4_retcode qb4_play_get_od_sample_od_info(void* play, qb4_od_sample_hndl* od, uint32_t index, uint32_t pointer,
                                           qb4_play_ipmp_descr_info* out, int32_t* descr_index)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !od || index == 0 || pointer == 0 || !out || !descr_index)
        return QB4_ERR_ARG;
    uint8_t id = 0;
    qb4_retcode rc = qb4_play_get_od_sample_ipmp_descr_ptr_info(play, od, index, pointer, &id);
    if (rc != QB4_OK)
        return rc;
    int32_t i = 1;
    // The first descriptor with the ID wins if several share it. The index handed out starts at 1
    // and fits the calls that take a descriptor index.
    for (const qb4_ipmp_descr* d = od->ipmp_first; d; d = d->next, ++i) {
        if (d->IPMP_DescriptorID == id) {
            *descr_index = i;
            return deliver(p, out, ipmpInfo(d));
        }
    }
    // Reached when the pointer exists but no descriptor in the sample has its ID. A missing
    // pointer gives an error further up; in neither case are the outputs written.
    return QB4_ERR_ABSENT;
}

// uuid lists.

qb4_retcode qb4_play_init_uuid_priv(void* play, uint64_t offset, uint64_t size, qb4_uuid_priv_hndl** out)
{
    qb4_play_t* p = toPlay(play);
    // 24 bytes is the smallest uuid box, an 8-byte header and a 16-byte user type, so a shorter
    // range cannot hold one and counts as a wrong argument.
    if (!p || !out || size < 24)
        return QB4_ERR_ARG;
    // A range without private uuid boxes gives an empty handle and success, not an absent error.
    // It still has to be released with qb4_play_fin_uuid_priv.
    return newHandle(p->com, out, qb4_l_play_free_uuid_priv_hndl, [&](qb4_uuid_priv_hndl* h) {
        return qb4_l_play_hndl_psr_uuid_priv(p->com, p->file, offset, size, h);
    });
}

qb4_retcode qb4_play_fin_uuid_priv(void* play, qb4_uuid_priv_hndl* list)
{
    return finHandle(play, list, qb4_l_play_free_uuid_priv_hndl);
}

qb4_retcode qb4_play_get_uuid_priv_num(void* play, qb4_uuid_priv_hndl* list, int32_t* count)
{
    return countOut(play, list, count, list ? list->first : nullptr, qb4_l_play_get_uuid_priv_num);
}

qb4_retcode qb4_play_get_uuid_priv_info(void* play, qb4_uuid_priv_hndl* list, uint32_t index,
                                        qb4_play_uuid_priv_info* out)
{
    return listInfo(play, list, index, out);
}

qb4_retcode qb4_play_search_uuid_priv_info(void* play, qb4_uuid_priv_hndl* list, uint32_t start,
                                           const uint32_t user_type[4], int32_t* found, qb4_play_uuid_priv_info* out)
{
    // listSearch passes the key on without looking at it, so a null user type is refused here.
    if (!user_type)
        return QB4_ERR_ARG;
    // `start` begins at 1; a start beyond the last entry finds nothing and gives QB4_ERR_ABSENT.
    return listSearch(play, list, start, user_type, found, out, qb4_l_play_search_uuid_priv_by_type);
}

qb4_retcode qb4_play_init_uuid(void* play, uint64_t offset, uint64_t size, uint32_t kind, qb4_uuid_tamo_hndl** out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || !out || size < 24)
        return QB4_ERR_ARG;
    // `kind` is applied while the list is built, so entries of other kinds are not in the handle
    // and do not count in its indexes. With 0xFFFFFFFF the list has all maker boxes, and a later
    // search can pick a kind.
    return newHandle(p->com, out, qb4_l_play_free_uuid_tamo_hndl, [&](qb4_uuid_tamo_hndl* h) {
        return qb4_l_play_hndl_psr_uuid_tamo(p->com, p->file, offset, size, kind, h);
    });
}

qb4_retcode qb4_play_fin_uuid(void* play, qb4_uuid_tamo_hndl* list)
{
    return finHandle(play, list, qb4_l_play_free_uuid_tamo_hndl);
}

qb4_retcode qb4_play_get_uuid_num(void* play, qb4_uuid_tamo_hndl* list, int32_t* count)
{
    return countOut(play, list, count, list ? list->first : nullptr, qb4_l_play_get_uuid_tamo_num);
}

qb4_retcode qb4_play_get_uuid_info(void* play, qb4_uuid_tamo_hndl* list, uint32_t index, qb4_play_uuid_info* out)
{
    return listInfo(play, list, index, out);
}

qb4_retcode qb4_play_search_uuid_info(void* play, qb4_uuid_tamo_hndl* list, uint32_t start, uint32_t kind,
                                      int32_t* found, qb4_play_uuid_info* out)
{
    return listSearch(play, list, start, kind, found, out, qb4_l_play_search_uuid_tamo_by_type);
}

// Box locations.

qb4_retcode qb4_play_get_moov_location(void* play, qb4_play_box_location_info* out)
{
    qb4_play_t* p = toPlay(play);
    // p must be tested before the call, because the ranges are read through it to form the
    // arguments. A null out is caught in location, which also reports a box that has no payload as
    // absent.
    return p ? location(p, p->top.moov.moov, p->top.moov.payload, out) : QB4_ERR_ARG;
}

qb4_retcode qb4_play_get_trak_location(void* play, uint32_t track, qb4_play_box_location_info* out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || track == 0 || !out)
        return QB4_ERR_ARG;
    // Tracks are numbered from 1 in the order of the list, not by their track_ID.
    qb4_trak_hdgrp* t = nullptr;
    const qb4_retcode rc = qb4_l_play_search_trak_hdgrp_by_index(p->top.moov.trak_first, track, &t);
    return rc != QB4_OK ? rc : location(p, t->trak, t->trak_payload, out);
}

qb4_retcode qb4_play_get_mdri_location(void* play, qb4_play_box_location_info* out)
{
    qb4_play_t* p = toPlay(play);
    return p ? location(p, p->top.mdri, p->top.mdri_payload, out) : QB4_ERR_ARG;
}

qb4_retcode qb4_play_get_uuid_mtsd_location(void* play, qb4_play_box_location_info* out)
{
    qb4_play_t* p = toPlay(play);
    // For the uuid boxes the second range is the stored data range of the record, not one computed
    // here.
    return p ? location(p, p->top.mtsd.box, p->top.mtsd.data, out) : QB4_ERR_ARG;
}

qb4_retcode qb4_play_get_uuid_book_location(void* play, qb4_play_box_location_info* out)
{
    qb4_play_t* p = toPlay(play);
    return p ? location(p, p->top.book.box, p->top.book.data, out) : QB4_ERR_ARG;
}

qb4_retcode qb4_play_get_drm_free_location(void* play, qb4_play_box_location_info* out)
{
    qb4_play_t* p = toPlay(play);
    // This range was recorded with the moov data, so the call reads nothing from the file.
    return p ? location(p, p->top.moov.free_box, p->top.moov.free_payload, out) : QB4_ERR_ARG;
}

} // extern "C"
