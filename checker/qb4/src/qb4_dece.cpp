// DECE tables of a traf (trik, saio, saiz, sbgp, subs): their records, the two 50-entry blocks through
// which each per-sample table is read forward, the auxiliary-information types of a track's sample
// descriptions and the place of a sample's auxiliary information.
#include "qb4_bytes.h"

using namespace qb4;

namespace {

// The block length as a 64-bit value, so that offsets and sums built from it are not computed in
// 32 bits.
constexpr uint64_t kBlock = QB4_DECE_BLOCK;

// Reads the first `wanted` payload bytes of a DECE box; 4096 when the payload is shorter.
qb4_retcode head(qb4_com_t* com, void* file, const qb4_box_com* box, uint8_t* b, uint64_t wanted)
{
    // `b` must have room for `wanted` bytes; the payload check comes first so that the read cannot
    // run on into the next box.
    if (box->payload_size < wanted)
        return QB4_ERR_MALFORMED;
    return qb4_l_fread_at(com, file, box->payload_offset, b, wanted);
}

// The first index of the block that holds index i.
uint32_t blockStart(uint32_t i) { return (i - 1) / QB4_DECE_BLOCK * QB4_DECE_BLOCK + 1; }

// The number of entries of the block from `first`: 1 for a first index not of the form 50 m + 1 or
// above the count.
qb4_retcode blockSize(uint32_t first, uint32_t count, uint32_t* n)
{
    // The last test also rejects an empty table, where even first = 1 is above the count, and it
    // keeps count - first from wrapping. For first 101 of 120 entries the block has 120 - 101 + 1
    // = 20 entries.
    if (first == 0 || (first - 1) % QB4_DECE_BLOCK != 0 || first > count)
        return QB4_ERR_ARG;
    *n = count - first + 1 < QB4_DECE_BLOCK ? count - first + 1 : QB4_DECE_BLOCK;
    return QB4_OK;
}

// One block of a table of one byte an entry (trik, saiz).
qb4_retcode readByteBlock(qb4_com_t* com, void* file, uint64_t entries, uint32_t count, uint32_t first,
                          qb4_frgmnt_byte_block* out)
{
    uint32_t n = 0;
    qb4_retcode rc = blockSize(first, count, &n);
    if (rc != QB4_OK)
        return rc;
    // One byte an entry makes the file position simply entries + first - 1.
    if ((rc = qb4_l_fread_at(com, file, entries + first - 1, out->value, n)) != QB4_OK)
        return rc;
    // The bounds are set after the read has succeeded. `end` is one past the last index, so a
    // block with both at 0 holds nothing.
    out->first = first;
    out->end = first + n;
    return QB4_OK;
}

// The entry at index i of the block that holds it (the caller has brought that block in).
template <typename Block, typename V>
void valueAt(const Block (&blocks)[2], uint32_t i, V* out)
{
    // Leaves *out unchanged when neither block holds i, which is why the getters call this just
    // after a successful update. A cleared block has first = end = 0 and matches no index.
    for (const Block& b : blocks)
        if (b.first <= i && i < b.end)
            *out = b.value[i - b.first];
}

// Brings the block that holds index i into one of the two blocks: the one with the smaller first index
// is replaced; both are cleared first unless the new block follows the other one directly.
template <typename Block, typename Read>
qb4_retcode bringBlock(Block (&blocks)[2], uint32_t i, Read&& read, Block** out)
{
    // A block already loaded is used as it is, so a forward walk costs one file read per 50
    // entries.
    for (Block& b : blocks) {
        if (b.end > b.first && b.first <= i && i < b.end) {
            *out = &b;
            return QB4_OK;
        }
    }
    // A cleared block has first index 0 and so is chosen before a filled one; on a tie block 0 is
    // taken.
    const int victim = blocks[0].first <= blocks[1].first ? 0 : 1;
    Block& other = blocks[1 - victim];
    const uint32_t first = blockStart(i);
    // Keeps the pair adjacent. With blocks 1-50 and 51-100, index 120 needs the block from 101:
    // block 51-100 stays, as 51 + 50 = 101, and the other is replaced. Going back to index 10 then
    // fits neither, so both are cleared. The 64-bit sum cannot wrap near the top of the index
    // range.
    if (other.end <= other.first || uint64_t(first) != uint64_t(other.first) + kBlock) {
        blocks[0] = Block{};
        blocks[1] = Block{};
    }
    Block& target = blocks[victim];
    target = Block{};
    const qb4_retcode rc = read(first, &target);
    if (rc != QB4_OK) {
        // The read may have filled part of the block, so it is emptied again. The neighbour that
        // was kept stays usable.
        target = Block{};
        return rc;
    }
    *out = &target;
    return QB4_OK;
}

// Brings the block of a table that holds index i: 1 for index 0, 512 above the count.
template <typename Table, typename Block>
qb4_retcode updateTable(qb4_com_t* com, void* file, Table* table, uint32_t index, uint32_t count,
                        qb4_retcode (*read)(qb4_com_t*, void*, const Table*, uint32_t, Block*))
{
    // The count comes in as a parameter because the tables keep it under different names. Both
    // range checks precede bringBlock, whose block start calculation needs an index of at least 1.
    if (index == 0)
        return QB4_ERR_ARG;
    if (index > count)
        return QB4_ERR_ABSENT;
    Block* b = nullptr;
    return bringBlock(table->block, index, [&](uint32_t first, Block* out) { return read(com, file, table, first, out); },
                      &b);
}

// Entry count of a saio or saiz header: flag 0x1 puts type and parameter before it.
qb4_retcode auxHeader(qb4_com_t* com, void* file, const qb4_box_com* box, uint64_t extra, uint32_t* flags,
                      uint32_t* type, uint32_t* parameter, uint8_t* tail, uint64_t* header)
{
    // The longest header used is 12 + 5 = 17 bytes, for a saiz with type and parameter.
    uint8_t b[28];
    if (box->payload_size <= 3)
        return QB4_ERR_MALFORMED;
    // The flags decide how long the header is, so they are read alone first; the whole header is
    // then read again from the start of the payload.
    qb4_retcode rc = head(com, file, box, b, 4);
    if (rc != QB4_OK)
        return rc;
    *flags = be32(b);
    // Where the caller's own fields begin: after 4 bytes of version and flags, or after 12 when
    // type and parameter follow them. A saio without the flag thus has an 8-byte header, a saiz
    // with it 17.
    const uint64_t at = (*flags & 1u) ? 12 : 4;
    *header = at + extra;
    if ((rc = head(com, file, box, b, *header)) != QB4_OK)
        return rc;
    *type = (*flags & 1u) ? be32(b + 4) : 0;
    *parameter = (*flags & 1u) ? be32(b + 8) : 0;
    // The caller's fields go back raw: the entry count for saio, the default size byte and the
    // sample count for saiz.
    for (uint64_t k = 0; k < extra; ++k)
        tail[k] = b[at + k];
    return QB4_OK;
}

// The sum of the auxiliary sizes of samples [from, to] (nothing when from > to).
qb4_retcode sizeSum(qb4_com_t* com, void* file, qb4_frgmnt_saiz* saiz, uint32_t from, uint32_t to, uint64_t* sum)
{
    *sum = 0;
    // Callers pass n - 1 as `to`, so the first sample has nothing before it and its sum is 0.
    if (from > to)
        return QB4_OK;
    // With one size for all samples there is no table to read. The callers start at 1 or later, so
    // the number of samples fits 32 bits before it is widened.
    if (saiz->default_sample_info_size) {
        *sum = uint64_t(to - from + 1) * saiz->default_sample_info_size;
        return QB4_OK;
    }
    // Goes through the samples in rising order, which suits the two-block window. A sample above
    // the table's count ends the sum with the getter's error.
    for (uint32_t i = from; i <= to; ++i) {
        uint8_t size = 0;
        const qb4_retcode rc = qb4_l_play_frgmnt_get_saiz_entry(com, file, saiz, i, &size);
        if (rc != QB4_OK)
            return rc;
        *sum += size;
    }
    return QB4_OK;
}

// Whether a subs block holds the pair (entry, subsample); subsample 0 asks for the entry alone.
bool subsHolds(const qb4_frgmnt_subs_block& b, uint32_t entry, uint32_t subsample)
{
    if (b.used == 0)
        return false;
    // An entry cut off by the end of the block counts as held once its first subsample is in. If a
    // block ends at entry 3 with next_subsample 21, entry 3 is held through its subsamples 1 to
    // 20.
    if (subsample == 0)
        return (b.start.entry <= entry && entry < b.end.entry) || (entry == b.end.entry && b.end.next_subsample > 1);
    const auto before = [](uint32_t e1, uint32_t s1, uint32_t e2, uint32_t s2) {
        return e1 < e2 || (e1 == e2 && s1 < s2);
    };
    // The block covers the pairs from its start cursor up to, but not including, its end cursor.
    // The order alone decides: a subsample number beyond what its entry has can still count as
    // held, and the record search then reports it absent.
    return !before(entry, subsample, b.start.entry, b.start.next_subsample) &&
           before(entry, subsample, b.end.entry, b.end.next_subsample);
}

// An entry that straddles both blocks is found in block 0 first when asked for with subsample 0,
// so its caller must cope with seeing part of the entry.
qb4_frgmnt_subs_block* subsBlockOf(qb4_frgmnt_subs* subs, uint32_t entry, uint32_t subsample)
{
    for (qb4_frgmnt_subs_block& b : subs->block)
        if (subsHolds(b, entry, subsample))
            return &b;
    return nullptr;
}

} // namespace

extern "C" {

// Needs no file access: the table has one byte an entry and no stored count, so the count is the
// payload less its 4 bytes of version and flags.
qb4_retcode qb4_l_play_frgmnt_init_trik(qb4_com_t* com, void* file, const qb4_box_com* box, qb4_frgmnt_trik* out)
{
    (void)file;
    if (!com || !box || !out)
        return QB4_ERR_ARG;
    if (box->payload_size <= 3)
        return QB4_ERR_MALFORMED;
    // The count is kept in 32 bits, so a payload that would not fit is refused before the cast.
    if (box->payload_size - 4 > UINT32_MAX)
        return QB4_ERR_MALFORMED;
    *out = qb4_frgmnt_trik{};
    out->offset = box->offset;
    out->end = box->offset + box->size;
    out->entries = box->payload_offset + 4;
    out->count = static_cast<uint32_t>(box->payload_size - 4);
    return QB4_OK;
}

qb4_retcode qb4_l_play_frgmnt_init_saio(qb4_com_t* com, void* file, const qb4_box_com* box, qb4_frgmnt_saio* out)
{
    if (!com || !box || !out)
        return QB4_ERR_ARG;
    uint8_t count[4];
    uint32_t flags = 0, type = 0, parameter = 0;
    uint64_t header = 0;
    const qb4_retcode rc = auxHeader(com, file, box, 4, &flags, &type, &parameter, count, &header);
    if (rc != QB4_OK)
        return rc;
    // The top byte of the flags word is the version; version 0 stores 4-byte offsets, the others
    // 8-byte ones.
    const uint64_t entrySize = (flags >> 24) == 0 ? 4 : 8;
    // Dividing the room by the entry size avoids a product that might overflow. A version 0
    // payload of 28 bytes with an 8-byte header has room for 20 / 4 = 5 entries.
    if (be32(count) > (box->payload_size - header) / entrySize)
        return QB4_ERR_MALFORMED;
    *out = qb4_frgmnt_saio{};
    out->offset = box->offset;
    out->end = box->offset + box->size;
    out->entries = box->payload_offset + header;
    out->version_flags = flags;
    out->aux_info_type = type;
    out->aux_info_type_parameter = parameter;
    out->entry_count = be32(count);
    return QB4_OK;
}

// Works like the saio setup, but its tail is one byte of default size followed by the 4-byte
// sample count.
qb4_retcode qb4_l_play_frgmnt_init_saiz(qb4_com_t* com, void* file, const qb4_box_com* box, qb4_frgmnt_saiz* out)
{
    if (!com || !box || !out)
        return QB4_ERR_ARG;
    uint8_t tail[5];
    uint32_t flags = 0, type = 0, parameter = 0;
    uint64_t header = 0;
    const qb4_retcode rc = auxHeader(com, file, box, 5, &flags, &type, &parameter, tail, &header);
    if (rc != QB4_OK)
        return rc;
    const uint32_t count = be32(tail + 1);
    // The size table exists just when the default size is 0. With a default, the count needs no
    // bytes behind it and is not compared with the payload.
    if (tail[0] == 0 && count > box->payload_size - header)
        return QB4_ERR_MALFORMED;
    *out = qb4_frgmnt_saiz{};
    out->offset = box->offset;
    out->end = box->offset + box->size;
    out->entries = box->payload_offset + header;
    out->version_flags = flags;
    out->aux_info_type = type;
    out->aux_info_type_parameter = parameter;
    out->default_sample_info_size = tail[0];
    out->sample_count = count;
    return QB4_OK;
}

qb4_retcode qb4_l_play_frgmnt_init_sbgp(qb4_com_t* com, void* file, const qb4_box_com* box, qb4_frgmnt_sbgp* out)
{
    if (!com || !box || !out)
        return QB4_ERR_ARG;
    qb4_sbgp parsed{};
    const qb4_retcode rc = qb4_l_play_psr_sbgp(com, file, box->payload_offset, box->payload_size, &parsed);
    if (rc != QB4_OK)
        return rc;
    // Version 1 carries a 4-byte grouping parameter, which makes its header 16 bytes instead of
    // 12. The entry count is the last field either way, hence the header - 4 in the read below.
    const uint64_t header = (parsed.version_flags >> 24) == 1 ? 16 : 12;
    // The stated count must fit the payload, 8 bytes an entry.
    uint8_t b[4];
    if (qb4_l_fread_at(com, file, box->payload_offset + header - 4, b, 4) != QB4_OK)
        return QB4_ERR_IO;
    if (be32(b) != parsed.entry_count)
        return QB4_ERR_MALFORMED;
    *out = qb4_frgmnt_sbgp{};
    out->offset = box->offset;
    out->end = box->offset + box->size;
    out->entries = box->payload_offset + header;
    out->version_flags = parsed.version_flags;
    out->grouping_type = parsed.grouping_type;
    out->grouping_type_parameter = parsed.grouping_type_parameter;
    out->entry_count = parsed.entry_count;
    return QB4_OK;
}

// Entries of this table vary in length, so the place of one cannot be computed from its number.
// The table is read forward through read_position and a cursor, which start together at the first
// entry.
qb4_retcode qb4_l_play_frgmnt_init_subs(qb4_com_t* com, void* file, const qb4_box_com* box, qb4_frgmnt_subs* out)
{
    if (!com || !box || !out)
        return QB4_ERR_ARG;
    uint8_t b[8];
    const qb4_retcode rc = head(com, file, box, b, 8);
    if (rc != QB4_OK)
        return rc;
    *out = qb4_frgmnt_subs{};
    out->offset = box->offset;
    out->end = box->offset + box->size;
    out->entries = box->payload_offset + 8;
    out->read_position = out->entries;
    out->version_flags = be32(b);
    // The count is taken as stated; the block reader checks each record against the end of the box
    // instead.
    out->entry_count = be32(b + 4);
    // Starts at entry 1 with next_subsample 1, which tells the block reader that the entry's
    // header is still to be read.
    out->cursor = qb4_frgmnt_subs_cursor{1, 0, 0, 1};
    return QB4_OK;
}

// Fills just the block passed in and leaves the table's own two blocks alone; the update function
// decides which of those to hand over.
qb4_retcode qb4_l_play_frgmnt_read_trik_block(qb4_com_t* com, void* file, const qb4_frgmnt_trik* trik, uint32_t first,
                                              qb4_frgmnt_byte_block* out)
{
    if (!com || !trik || !out)
        return QB4_ERR_ARG;
    return readByteBlock(com, file, trik->entries, trik->count, first, out);
}

// Meant for a saiz without a default size, as there is no per-sample table otherwise;
// qb4_l_play_frgmnt_update_saiz returns before it gets here in the other case.
qb4_retcode qb4_l_play_frgmnt_read_saiz_block(qb4_com_t* com, void* file, const qb4_frgmnt_saiz* saiz, uint32_t first,
                                              qb4_frgmnt_byte_block* out)
{
    if (!com || !saiz || !out)
        return QB4_ERR_ARG;
    return readByteBlock(com, file, saiz->entries, saiz->sample_count, first, out);
}

qb4_retcode qb4_l_play_frgmnt_read_saio_block(qb4_com_t* com, void* file, const qb4_frgmnt_saio* saio, uint32_t first,
                                              qb4_frgmnt_offset_block* out)
{
    if (!com || !saio || !out)
        return QB4_ERR_ARG;
    uint32_t n = 0;
    qb4_retcode rc = blockSize(first, saio->entry_count, &n);
    if (rc != QB4_OK)
        return rc;
    const uint64_t size = (saio->version_flags >> 24) == 0 ? 4 : 8;
    // Scratch space for the raw offsets, at most 8 * 50 = 400 bytes, charged to the cache share
    // and released below whether or not the read works.
    auto* b = static_cast<uint8_t*>(qb4_l_com_malloc(com, QB4_MEM_CACHE, size * kBlock));
    if (!b)
        return QB4_ERR_NOMEM;
    // With 4-byte offsets, the block from entry 51 starts 50 * 4 = 200 bytes into the table.
    rc = qb4_l_fread_at(com, file, saio->entries + uint64_t(first - 1) * size, b, n * size);
    if (rc == QB4_OK) {
        // Both widths end up as 64-bit values, so the code that uses them need not know the
        // version.
        for (uint32_t k = 0; k < n; ++k)
            out->value[k] = size == 4 ? be32(b + 4 * k) : be64(b + 8 * k);
        out->first = first;
        out->end = first + n;
    }
    qb4_l_com_free(com, b);
    return rc;
}

// The file stores just a sample count and a group index for each run, not where the run starts.
// The caller therefore has to supply the number of the first sample that entry `first` covers,
// which is the end_sample of the block before, or 1 for the first block.
qb4_retcode qb4_l_play_frgmnt_read_sbgp_block(qb4_com_t* com, void* file, const qb4_frgmnt_sbgp* sbgp, uint32_t first,
                                              uint32_t first_sample, qb4_frgmnt_sbgp_block* out)
{
    if (!com || !sbgp || !out)
        return QB4_ERR_ARG;
    uint32_t n = 0;
    qb4_retcode rc = blockSize(first, sbgp->entry_count, &n);
    if (rc != QB4_OK)
        return rc;
    uint8_t b[8 * QB4_DECE_BLOCK];
    if ((rc = qb4_l_fread_at(com, file, sbgp->entries + uint64_t(first - 1) * 8, b, n * 8)) != QB4_OK)
        return rc;
    // Kept in 64 bits so that adding a 32-bit count cannot wrap before the check. Counts 3 and 5
    // from sample 1 give the ranges 1 up to 4 and 4 up to 9, ends excluded, and an end_sample of
    // 9.
    uint64_t sample = first_sample;
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t count = be32(b + 8 * k);
        // Traf-level sample numbers are 32-bit: ranges that pass them describe no sample.
        if (sample + count > UINT32_MAX)
            return QB4_ERR_MALFORMED;
        out->range[k] = qb4_frgmnt_sbgp_range{static_cast<uint32_t>(sample), static_cast<uint32_t>(sample + count),
                                              count, be32(b + 8 * k + 4)};
        sample += count;
    }
    // Set after the whole block has been decoded. On an error some ranges may already be written,
    // which is why qb4_l_play_frgmnt_update_sbgp clears the block.
    out->first_entry = first;
    out->end_entry = first + n;
    out->first_sample = first_sample;
    out->end_sample = static_cast<uint32_t>(sample);
    return QB4_OK;
}

// Reads up to 50 records from where the last call stopped and moves the table's cursor and
// read_position along. An entry may be split: with 60 subsamples, the first block ends at
// next_subsample 51 and the next one starts there. After an error both positions may stand in
// mid-entry, so the caller has to reset them.
qb4_retcode qb4_l_play_frgmnt_read_subs_block(qb4_com_t* com, void* file, qb4_frgmnt_subs* subs,
                                              qb4_frgmnt_subs_block* out)
{
    if (!com || !subs || !out)
        return QB4_ERR_ARG;
    *out = qb4_frgmnt_subs_block{};
    out->start = subs->cursor;
    // The size field takes 4 bytes in version 1 and 2 otherwise; priority, discardable and 4
    // further bytes follow it.
    const uint64_t sampleSize = (subs->version_flags >> 24) == 1 ? 10 : 8;
    qb4_frgmnt_subs_cursor& c = subs->cursor;
    while (out->used < QB4_DECE_BLOCK && c.entry <= subs->entry_count) {
        uint8_t b[10];
        qb4_retcode rc = QB4_OK;
        // At 1 no subsample of the entry has been taken yet, so its header comes next. Later
        // subsamples reuse the delta and count held in the cursor, also across a block boundary.
        if (c.next_subsample == 1) {
            // The entry's header: sample_delta and subsample_count.
            if (subs->end < 6 || subs->read_position > subs->end - 6)
                return QB4_ERR_MALFORMED;
            if ((rc = qb4_l_fread_at(com, file, subs->read_position, b, 6)) != QB4_OK)
                return rc;
            subs->read_position += 6;
            c.sample_delta = be32(b);
            c.subsample_count = be16(b + 4);
            if (c.subsample_count == 0) {
                // An entry without subsamples still gets a record, numbered 0, so that its
                // sample_delta can be found. The cursor moves on with next_subsample still at 1.
                out->record[out->used++] = qb4_frgmnt_subs_record{c.entry, 0, c.sample_delta, 0, 0, 0};
                ++c.entry;
                continue;
            }
        }
        // Written as a subtraction from the end, after checking that the end is large enough, so
        // that neither side can wrap. The same form guards the entry header above.
        if (subs->end < sampleSize || subs->read_position > subs->end - sampleSize)
            return QB4_ERR_MALFORMED;
        if ((rc = qb4_l_fread_at(com, file, subs->read_position, b, sampleSize)) != QB4_OK)
            return rc;
        subs->read_position += sampleSize;
        const uint32_t size = sampleSize == 10 ? be32(b) : be16(b);
        const uint8_t* r = b + (sampleSize == 10 ? 4 : 2);
        // Keeps the size, priority and discardable byte; the 4 bytes after them are read but not
        // stored.
        out->record[out->used++] = qb4_frgmnt_subs_record{c.entry, c.next_subsample, c.sample_delta, size, r[0], r[1]};
        // After the last subsample the cursor goes to the next entry, and the 1 makes the next
        // pass read a header again.
        if (c.next_subsample == c.subsample_count) {
            ++c.entry;
            c.next_subsample = 1;
        } else {
            ++c.next_subsample;
        }
    }
    // The end cursor names the first pair not in this block, so it equals the start of the block
    // read next.
    out->end = c;
    return QB4_OK;
}

qb4_retcode qb4_l_play_frgmnt_update_trik(qb4_com_t* com, void* file, qb4_frgmnt_trik* trik, uint32_t index)
{
    if (!com || !trik)
        return QB4_ERR_ARG;
    return updateTable(com, file, trik, index, trik->count, qb4_l_play_frgmnt_read_trik_block);
}

qb4_retcode qb4_l_play_frgmnt_update_saio(qb4_com_t* com, void* file, qb4_frgmnt_saio* saio, uint32_t index)
{
    if (!com || !saio)
        return QB4_ERR_ARG;
    return updateTable(com, file, saio, index, saio->entry_count, qb4_l_play_frgmnt_read_saio_block);
}

qb4_retcode qb4_l_play_frgmnt_update_saiz(qb4_com_t* com, void* file, qb4_frgmnt_saiz* saiz, uint32_t index)
{
    if (!com || !saiz)
        return QB4_ERR_ARG;
    // With a default size there is nothing to load for a valid index. Index 0 or one above the
    // count goes on to updateTable, which returns the matching error without reading the file.
    if (saiz->default_sample_info_size && index > 0 && index <= saiz->sample_count)
        return QB4_OK;
    return updateTable(com, file, saiz, index, saiz->sample_count, qb4_l_play_frgmnt_read_saiz_block);
}

qb4_retcode qb4_l_play_frgmnt_get_trik_entry(qb4_com_t* com, void* file, qb4_frgmnt_trik* trik, uint32_t index,
                                             uint8_t* out)
{
    if (!out)
        return QB4_ERR_ARG;
    // The update checks com and the table pointer as well as the index, so this getter tests just
    // its own output pointer. On an error *out is left alone.
    const qb4_retcode rc = qb4_l_play_frgmnt_update_trik(com, file, trik, index);
    if (rc == QB4_OK)
        valueAt(trik->block, index, out);
    return rc;
}

qb4_retcode qb4_l_play_frgmnt_get_saio_entry(qb4_com_t* com, void* file, qb4_frgmnt_saio* saio, uint32_t index,
                                             uint64_t* out)
{
    if (!out)
        return QB4_ERR_ARG;
    const qb4_retcode rc = qb4_l_play_frgmnt_update_saio(com, file, saio, index);
    if (rc == QB4_OK)
        valueAt(saio->block, index, out);
    return rc;
}

qb4_retcode qb4_l_play_frgmnt_get_saiz_entry(qb4_com_t* com, void* file, qb4_frgmnt_saiz* saiz, uint32_t index,
                                             uint8_t* out)
{
    if (!out)
        return QB4_ERR_ARG;
    const qb4_retcode rc = qb4_l_play_frgmnt_update_saiz(com, file, saiz, index);
    if (rc != QB4_OK)
        return rc;
    // No block has been loaded in the default case, so the value has to come from the field.
    if (saiz->default_sample_info_size)
        *out = saiz->default_sample_info_size;
    else
        valueAt(saiz->block, index, out);
    return QB4_OK;
}

// Brings in the block whose runs cover the sample. The sample number where a run starts is known
// only by adding up all earlier runs, so the search goes forward from a loaded block or from entry
// 1.
qb4_retcode qb4_l_play_frgmnt_update_sbgp(qb4_com_t* com, void* file, qb4_frgmnt_sbgp* sbgp, uint32_t sample)
{
    if (!com || !sbgp || sample == 0)
        return QB4_ERR_ARG;
    for (const qb4_frgmnt_sbgp_block& b : sbgp->block)
        if (b.end_entry && b.first_sample <= sample && sample < b.end_sample)
            return QB4_OK;
    // The block further along the table is the one to read on from; the other is the one to
    // replace.
    int newer = sbgp->block[1].first_entry > sbgp->block[0].first_entry ? 1 : 0;
    uint32_t entry = 1, first = 1;
    // The sample is in neither block, so if it does not lie before the newer one it lies after it,
    // and reading can go on from there. A sample further back needs a fresh start.
    if (sbgp->block[newer].end_entry && sample >= sbgp->block[newer].first_sample) {
        entry = sbgp->block[newer].end_entry;
        first = sbgp->block[newer].end_sample;
    } else {
        sbgp->block[0] = qb4_frgmnt_sbgp_block{};
        sbgp->block[1] = qb4_frgmnt_sbgp_block{};
        // Makes block 0 the first target, since the loop writes to block 1 - newer.
        newer = 1;
    }
    for (;;) {
        // All runs have been read and none reached the sample, so the box does not map it to a
        // group.
        if (sbgp->entry_count < entry)
            return QB4_ERR_ABSENT;
        qb4_frgmnt_sbgp_block& target = sbgp->block[1 - newer];
        target = qb4_frgmnt_sbgp_block{};
        const qb4_retcode rc = qb4_l_play_frgmnt_read_sbgp_block(com, file, sbgp, entry, first, &target);
        if (rc != QB4_OK) {
            target = qb4_frgmnt_sbgp_block{};
            return rc;
        }
        if (target.first_sample <= sample && sample < target.end_sample)
            return QB4_OK;
        // The block just read becomes the newer one and the next goes over the older. For a sample
        // covered by entry 110 of 120, entries 1-50 go to block 0, 51-100 to block 1 and 101-120
        // to block 0 again.
        entry = target.end_entry;
        first = target.end_sample;
        newer = 1 - newer;
    }
}

// Brings in the block that holds the pair, or the entry alone when subsample is 0. It is the same
// two-block scheme as for sbgp, but the position is the table's single cursor, so reading can go
// on only from where the last block ended.
qb4_retcode qb4_l_play_frgmnt_update_subs(qb4_com_t* com, void* file, qb4_frgmnt_subs* subs, uint32_t entry,
                                          uint32_t subsample)
{
    if (!com || !subs || entry == 0)
        return QB4_ERR_ARG;
    if (subsBlockOf(subs, entry, subsample))
        return QB4_OK;
    const qb4_frgmnt_subs_block& b0 = subs->block[0];
    const qb4_frgmnt_subs_block& b1 = subs->block[1];
    // Blocks are ordered by entry and then by subsample, because two blocks can start inside the
    // same entry.
    int newer = (b1.start.entry > b0.start.entry ||
                 (b1.start.entry == b0.start.entry && b1.start.next_subsample > b0.start.next_subsample))
                    ? 1
                    : 0;
    const qb4_frgmnt_subs_block& n = subs->block[newer];
    const bool beforeFirst =
        entry < n.start.entry || (entry == n.start.entry && subsample && subsample < n.start.next_subsample);
    // Reading on is possible when the newer block has records, the pair does not lie before it and
    // the table has entries left. The cursor then already stands at that block's end. In the other
    // cases both the blocks and the cursor go back to the start.
    if (!(n.used && !beforeFirst && subs->entry_count >= n.end.entry)) {
        // Read again from the first entry.
        subs->block[0] = qb4_frgmnt_subs_block{};
        subs->block[1] = qb4_frgmnt_subs_block{};
        subs->read_position = subs->entries;
        subs->cursor = qb4_frgmnt_subs_cursor{1, 0, 0, 1};
        newer = 1;
    }
    for (;;) {
        // The cursor has passed the last entry without meeting the pair.
        if (subs->cursor.entry > subs->entry_count)
            return QB4_ERR_ABSENT;
        qb4_frgmnt_subs_block& target = subs->block[1 - newer];
        const qb4_retcode rc = qb4_l_play_frgmnt_read_subs_block(com, file, subs, &target);
        if (rc != QB4_OK) {
            // The forward read stopped inside the box: start again from its first entry next time.
            subs->block[0] = qb4_frgmnt_subs_block{};
            subs->block[1] = qb4_frgmnt_subs_block{};
            subs->read_position = subs->entries;
            subs->cursor = qb4_frgmnt_subs_cursor{1, 0, 0, 1};
            return rc;
        }
        // Tested on the cursor range, not on the records, so a subsample number too high for its
        // entry stops here rather than at the end of the table.
        if (subsHolds(target, entry, subsample))
            return QB4_OK;
        newer = 1 - newer;
    }
}

// Finds the group of a sample in one sbgp of the list that starts at `first`. Sample numbers count
// from 1 within the traf, which matches the numbering that the block reader builds up.
qb4_retcode qb4_l_play_get_moof_sbgp_info(qb4_com_t* com, void* file, qb4_frgmnt_sbgp* first, uint32_t index,
                                          uint32_t sample, qb4_play_sbgp_info* out)
{
    if (!com || !out || sample == 0)
        return QB4_ERR_ARG;
    qb4_frgmnt_sbgp* s = nullptr;
    qb4_retcode rc = nodeAt(first, index, &s);
    if (rc != QB4_OK)
        return rc;
    if (!s)
        return QB4_ERR_INTERNAL;
    // A box without entries maps no sample, so the search is skipped.
    if (s->entry_count == 0)
        return QB4_ERR_ABSENT;
    if ((rc = qb4_l_play_frgmnt_update_sbgp(com, file, s, sample)) != QB4_OK)
        return rc;
    const qb4_frgmnt_sbgp_block* b = nullptr;
    // The update reports success but not which of the two blocks holds the sample, so the same
    // range test is repeated here.
    for (const qb4_frgmnt_sbgp_block& k : s->block) {
        if (k.end_entry && k.first_sample <= sample && sample < k.end_sample) {
            b = &k;
            break;
        }
    }
    if (!b)
        return QB4_ERR_INTERNAL;
    const uint32_t ranges = b->end_entry - b->first_entry;
    // The runs of a block follow each other without gaps, so the search stops at the run whose end
    // lies beyond the sample.
    for (uint32_t k = 0; k < ranges; ++k) {
        const qb4_frgmnt_sbgp_range& r = b->range[k];
        if (r.first == r.end || sample < r.first)
            return QB4_ERR_INTERNAL;
        if (sample < r.end) {
            const qb4_play_sbgp_info info{s->version_flags >> 24, s->grouping_type, s->grouping_type_parameter,
                                          r.group_description_index};
            qb4_l_memset(com, out, 0, sizeof(*out));
            qb4_l_memcpy(com, out, sizeof(*out), &info, sizeof(info));
            return QB4_OK;
        }
    }
    return QB4_ERR_INTERNAL;
}

qb4_retcode qb4_l_play_get_subs_info(qb4_com_t* com, const qb4_frgmnt_subs* subs, int32_t* count)
{
    if (!com || !count)
        return QB4_ERR_ARG;
    if (!subs)
        return QB4_ERR_ABSENT;
    *count = static_cast<int32_t>(subs->entry_count);
    return QB4_OK;
}

// Gives an entry's sample_delta and its number of subsamples, even when the loaded block has just
// part of the entry.
qb4_retcode qb4_l_play_get_subs_entry_info(qb4_com_t* com, void* file, qb4_frgmnt_subs* subs, uint32_t entry,
                                           qb4_play_subs_entry_info* out)
{
    if (!com || !subs || entry == 0 || !out)
        return QB4_ERR_ARG;
    if (subs->entry_count == 0)
        return QB4_ERR_ABSENT;
    qb4_retcode rc = QB4_OK;
    // Subsample 0 asks for any part of the entry, since each of its records carries the same
    // sample_delta.
    if (!subsBlockOf(subs, entry, 0) && (rc = qb4_l_play_frgmnt_update_subs(com, file, subs, entry, 0)) != QB4_OK)
        return rc;
    const qb4_frgmnt_subs_block* b = subsBlockOf(subs, entry, 0);
    if (!b)
        return QB4_ERR_ABSENT;
    // The count from a cursor that has read the entry's header, else from the entry's records.
    uint32_t count = 0;
    // A split entry has fewer records here than subsamples, so its count comes from the cursor,
    // which keeps the header's value. With 60 subsamples, the first block has 50 records but its
    // end cursor says 60. An entry wholly inside the block is counted by its records, where the
    // placeholder with subsample 0 adds nothing.
    if (entry == b->start.entry && b->start.next_subsample > 1)
        count = b->start.subsample_count;
    else if (entry == b->end.entry && b->end.next_subsample > 1)
        count = b->end.subsample_count;
    else
        for (uint32_t k = 0; k < b->used; ++k)
            count += b->record[k].entry == entry && b->record[k].subsample != 0;
    // Records are in rising entry order, so one with a higher entry number ends the search.
    for (uint32_t k = 0; k < b->used; ++k) {
        const qb4_frgmnt_subs_record& r = b->record[k];
        if (r.entry > entry)
            break;
        if (r.entry == entry) {
            // The cast loses nothing: the header's count has 16 bits, and a block has at most 50
            // records.
            const qb4_play_subs_entry_info info{r.sample_delta, static_cast<uint16_t>(count)};
            qb4_l_memset(com, out, 0, sizeof(*out));
            qb4_l_memcpy(com, out, sizeof(*out), &info, sizeof(info));
            return QB4_OK;
        }
    }
    return QB4_ERR_ABSENT;
}

qb4_retcode qb4_l_play_get_subs_subsample_info(qb4_com_t* com, void* file, qb4_frgmnt_subs* subs, uint32_t entry,
                                               uint32_t subsample, qb4_play_subs_subsample_info* out)
{
    if (!com || !subs || entry == 0 || subsample == 0 || !out)
        return QB4_ERR_ARG;
    if (subs->entry_count == 0)
        return QB4_ERR_ABSENT;
    qb4_retcode rc = QB4_OK;
    if (!subsBlockOf(subs, entry, subsample) &&
        (rc = qb4_l_play_frgmnt_update_subs(com, file, subs, entry, subsample)) != QB4_OK)
        return rc;
    // Looked up again because the update may have replaced the blocks.
    const qb4_frgmnt_subs_block* b = subsBlockOf(subs, entry, subsample);
    if (!b)
        return QB4_ERR_ABSENT;
    for (uint32_t k = 0; k < b->used; ++k) {
        const qb4_frgmnt_subs_record& r = b->record[k];
        // The records are sorted by entry and then subsample, so passing the pair means it is not
        // there.
        if (r.entry > entry || (r.entry == entry && r.subsample > subsample))
            break;
        if (r.entry == entry && r.subsample == subsample) {
            const qb4_play_subs_subsample_info info{r.subsample_size, r.subsample_priority, r.discardable};
            qb4_l_memset(com, out, 0, sizeof(*out));
            qb4_l_memcpy(com, out, sizeof(*out), &info, sizeof(info));
            return QB4_OK;
        }
    }
    // Reached for a subsample number above the entry's count, which the cursor range let through
    // although no record has it.
    return QB4_ERR_ABSENT;
}

// Builds an array with the auxiliary type of each sample description, in order. *table must be
// null or a table from an earlier call, because it is released first. Until everything has been
// read the outputs say null and 0, so an error leaves no half-filled table. The caller owns the
// result.
qb4_retcode qb4_l_play_frgmnt_make_aux_inf_typ_tbl(qb4_play_t* play, uint32_t track, uint32_t* count,
                                                   uint32_t** table)
{
    if (!play || track == 0 || !count || !table)
        return QB4_ERR_ARG;
    qb4_l_com_free(play->com, *table);
    *table = nullptr;
    *count = 0;
    qb4_stsd_hndl* stsd = nullptr;
    qb4_retcode rc = qb4_play_init_stsd(play, track, &stsd);
    if (rc == QB4_ERR_ABSENT)
        return QB4_OK; // no stsd box: an empty table
    if (rc != QB4_OK)
        return rc;
    uint32_t n = 0;
    qb4_play_get_stsd_entry_num(play, stsd, &n);
    uint32_t* types = nullptr;
    if (n > 0) {
        types = static_cast<uint32_t*>(qb4_l_com_malloc(play->com, QB4_MEM_GENERAL, uint64_t(n) * sizeof(uint32_t)));
        if (!types)
            rc = QB4_ERR_NOMEM;
    }
    // Descriptions are numbered from 1, the array from 0. The loop stops at the first error, and a
    // failed allocation keeps it from starting.
    for (uint32_t i = 1; rc == QB4_OK && i <= n; ++i)
        rc = qb4_l_play_hndl_get_aux_info_type(play->com, stsd, i, &types[i - 1]);
    // The handle is closed before the result is looked at, so that success and failure both
    // release it.
    qb4_play_fin_stsd(play, stsd);
    if (rc != QB4_OK) {
        qb4_l_com_free(play->com, types);
        return rc;
    }
    *table = types;
    *count = n;
    return QB4_OK;
}

// Description numbers count from 1. One outside the table is reported as malformed, and so is any
// lookup in the empty table that a track without an stsd box gets.
qb4_retcode qb4_l_play_frgmnt_get_aux_inf_typ(uint32_t count, const uint32_t* table, uint32_t entry, uint32_t* out)
{
    if (!out)
        return QB4_ERR_ARG;
    if (entry == 0 || entry > count || !table)
        return QB4_ERR_MALFORMED;
    *out = table[entry - 1];
    return QB4_OK;
}

// Settles the type that a saio or saiz box stands for. Flag 0x1 means that the box states its own
// type and parameter; otherwise the type follows from the sample description and the parameter is
// 0.
qb4_retcode qb4_l_play_frgmnt_get_aux_box_type(uint32_t version_flags, uint32_t type, uint32_t parameter,
                                               uint32_t count, const uint32_t* table, uint32_t description,
                                               uint32_t* out_type, uint32_t* out_parameter)
{
    if (!out_type || !out_parameter)
        return QB4_ERR_ARG;
    if (version_flags & 1u) {
        *out_type = type;
        *out_parameter = parameter;
        return QB4_OK;
    }
    *out_parameter = 0;
    return qb4_l_play_frgmnt_get_aux_inf_typ(count, table, description, out_type);
}

// Compares the values as given. A box without flag 0x1 is stored with type 0, so both boxes should
// first go through qb4_l_play_frgmnt_get_aux_box_type; otherwise a stated type would not match an
// implied one.
int qb4_l_play_frgmnt_match_aux_box(uint32_t saio_type, uint32_t saio_parameter, uint32_t saiz_type,
                                    uint32_t saiz_parameter)
{
    return saio_type == saiz_type && saio_parameter == saiz_parameter;
}

// Finds where the auxiliary information of sample n begins by adding the sizes of the samples
// before it to a saio offset. With base 1000, a single saio offset of 100 and 8 bytes a sample,
// sample 4 starts at 1000 + 100 + 3 * 8 = 1124.
qb4_retcode qb4_l_play_frgmnt_calc_aux_offset(qb4_com_t* com, void* file, qb4_frgmnt_saio* saio,
                                              qb4_frgmnt_saiz* saiz, uint64_t base_data_offset, uint32_t trun_number,
                                              uint32_t trun_first_sample, uint32_t n, uint32_t run_last,
                                              uint64_t* offset, uint64_t* run_size)
{
    if (!com || !saio || !saiz || n == 0 || !offset || !run_size)
        return QB4_ERR_ARG;
    uint64_t start = 0, before = 0;
    qb4_retcode rc = QB4_OK;
    // A single entry means that the information of all samples lies in one piece, so sizes are
    // added from sample 1. Otherwise there is one offset for each trun, and the sum starts at that
    // trun's first sample: for n = 13 in a trun that starts at 11, the sizes of 11 and 12.
    if (saio->entry_count == 1) {
        rc = qb4_l_play_frgmnt_get_saio_entry(com, file, saio, 1, &start);
        if (rc == QB4_OK)
            rc = sizeSum(com, file, saiz, 1, n - 1, &before);
    } else {
        if (trun_first_sample == 0 || n < trun_first_sample)
            return QB4_ERR_INTERNAL;
        rc = qb4_l_play_frgmnt_get_saio_entry(com, file, saio, trun_number, &start);
        if (rc == QB4_OK)
            rc = sizeSum(com, file, saiz, trun_first_sample, n - 1, &before);
    }
    if (rc != QB4_OK)
        return rc;
    // The first test makes sure that base and start fit together, so the subtraction in the second
    // cannot wrap.
    if (start > UINT64_MAX - base_data_offset || before > UINT64_MAX - base_data_offset - start)
        return QB4_ERR_OVERFLOW;
    uint64_t run = 0;
    // run_last 0 means that no run is asked for, and the size returned is 0. Otherwise the run
    // covers samples n to run_last inclusive: with 8 bytes a sample, 4 to 6 gives 24. A run_last
    // below n adds up to 0.
    if (run_last) {
        if (n < trun_first_sample)
            return QB4_ERR_INTERNAL;
        if ((rc = sizeSum(com, file, saiz, n, run_last, &run)) != QB4_OK)
            return rc;
    }
    *offset = base_data_offset + start + before;
    *run_size = run;
    return QB4_OK;
}

} // extern "C"
