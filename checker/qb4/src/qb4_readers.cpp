// Box payload readers: length and version checks of one box, descriptor or data unit, and its fixed values.
#include "qb4_bytes.h"

using namespace qb4;

namespace {

// Reads the first `wanted` bytes of a payload of at least `minimum` bytes whose version is at most
// `maxVersion`; hands back the full-box word.
qb4_retcode headerOf(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, uint64_t minimum, uint32_t maxVersion,
                     uint8_t* b, uint64_t wanted, uint32_t* word)
{
    // The file handle is not tested here; it goes to qb4_l_fread_at as given. The readers built on
    // this helper test their own out pointer first, because they pass the address of a field
    // inside it as `word`.
    if (!com || !word)
        return QB4_ERR_ARG;
    // `size` is the payload length stated by the caller, so a box too short for its fixed fields
    // is refused before anything is read. `wanted` must not exceed `minimum`, or the read would
    // run past the payload.
    if (size < minimum)
        return QB4_ERR_MALFORMED;
    // If the read fails, the caller's word keeps its old value.
    const qb4_retcode rc = qb4_l_fread_at(com, file, offset, b, wanted);
    if (rc != QB4_OK)
        return rc;
    *word = be32(b);
    // The version is the top byte of the word, the flags are the low 24 bits. With maxVersion 0 a
    // word of 0x01000000 gives 1 > 0 and is malformed. The word has been stored by then, so a
    // caller can find version_flags changed although the call failed.
    return (*word >> 24) > maxVersion ? QB4_ERR_MALFORMED : QB4_OK;
}

// A full-box header of `header` bytes: the word, the 32-bit count after it (when header is 8) and the
// area behind the header.
qb4_retcode tableHeader(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, uint64_t header,
                        uint32_t maxVersion, qb4_table_info* out)
{
    if (!out)
        return QB4_ERR_ARG;
    // Room for the word and the count, so `header` must be 4 or 8.
    uint8_t b[8];
    uint32_t word = 0;
    // `header` is both the minimum payload size and the number of bytes to read, which is what
    // keeps the unsigned size - header below from wrapping. With a 4-byte header the count is
    // reported as 0 and the second half of the buffer is not looked at.
    const qb4_retcode rc = headerOf(com, file, offset, size, header, maxVersion, b, header, &word);
    if (rc != QB4_OK)
        return rc;
    *out = qb4_table_info{word, header >= 8 ? be32(b + 4) : 0, loc(offset + header, size - header)};
    return QB4_OK;
}

// Reads a whole version 0/1 payload of at least min0 (version 0) or min1 (version 1) bytes.
qb4_retcode wholeVersioned(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, uint64_t min0, uint64_t min1,
                           uint8_t** body)
{
    // Just the word is read at first, because the version decides which minimum applies to the
    // rest.
    uint8_t b[4];
    uint32_t word = 0;
    // A minimum under 4 is raised to 4, the bytes this call reads. Versions above 1 are refused
    // here, so the code after it has two layouts to tell apart.
    qb4_retcode rc = headerOf(com, file, offset, size, min0 < 4 ? 4 : min0, 1, b, 4, &word);
    if (rc != QB4_OK)
        return rc;
    // Version 1 stores some fields in 64 bits and needs more room. For an mehd box (minimum 8 or
    // 12) a payload of 10 bytes passes as version 0 and fails as version 1.
    if ((word >> 24) == 1 && size < min1)
        return QB4_ERR_MALFORMED;
    // The body starts at the full-box word again, so field offsets in the callers count from that
    // word. On success the block belongs to the caller, which releases it with qb4_l_com_free.
    return qb4_l_play_get_body(com, file, offset, size, body);
}

// creation_time, modification_time, timescale and duration of an mvhd or mdhd body (after its full-box
// word); hands back the first byte after them.
template <typename Info>
const uint8_t* timesOf(const uint8_t* b, Info& info)
{
    // b[0] is the version byte, since the word is stored big-endian; the fields start 4 bytes in.
    // The caller must have checked the body length for that version, as nothing is checked here.
    const uint8_t* r = b + 4;
    if (b[0] == 1) {
        info.creation_time = be64(r);
        info.modification_time = be64(r + 8);
        info.timescale = be32(r + 16);
        info.duration = be64(r + 20);
        // Two 64-bit times, a 32-bit timescale and a 64-bit duration: 8 + 8 + 4 + 8 = 28 bytes.
        return r + 28;
    }
    info.creation_time = be32(r);
    info.modification_time = be32(r + 4);
    info.timescale = be32(r + 8);
    info.duration = be32(r + 12);
    // The same four fields in 32 bits each take 16 bytes; the values are widened when they are
    // stored in 64-bit fields.
    return r + 16;
}

// Reads nine big-endian words, so 36 bytes must be present at b. The values are kept as stored,
// with no conversion from fixed point.
void matrixOf(const uint8_t* b, uint32_t out[9])
{
    for (int i = 0; i < 9; ++i)
        out[i] = be32(b + 4 * i);
}

// Rules shared by the file and memory forms of the box header, on the first 8 or 16 bytes.
qb4_retcode propertyOf(const uint8_t* h, uint64_t size, qb4_box_property* out)
{
    // `size` is the number of bytes available from the start of the box, while out->size is the
    // size the box states about itself. The two are not compared here, and out is already written
    // when the call ends in QB4_ERR_MALFORMED.
    out->size = be32(h);
    out->type = be32(h + 4);
    out->header = 8;
    // A 32-bit size of 1 is the marker for a 64-bit size in the 8 bytes after the type, which
    // makes the header 16 bytes long.
    if (out->size == 1) {
        // This test must come before h + 8 is read: both callers guarantee 8 valid bytes and
        // supply the other 8 when size is at least 16.
        if (size < 16)
            return QB4_ERR_MALFORMED;
        out->size = be64(h + 8);
        out->header = 16;
    }
    return QB4_OK;
}

} // namespace

extern "C" {

// File form of the box header reader. It collects the header bytes in a local array and leaves
// their meaning to propertyOf, so it follows the same rules as the memory form.
qb4_retcode qb4_l_play_get_box_property(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_box_property* out)
{
    if (!com || !out)
        return QB4_ERR_ARG;
    if (size < 8)
        return QB4_ERR_MALFORMED;
    uint8_t h[16];
    // Just 8 bytes are read at first, because a box of 8 to 15 bytes at the end of its area has no
    // more to give.
    qb4_retcode rc = qb4_l_fread_at(com, file, offset, h, 8);
    // The second half is fetched when the size field is 1 and there is room for it. Without the
    // room the read is skipped, and propertyOf returns QB4_ERR_MALFORMED before it touches the
    // unset bytes of h.
    if (rc == QB4_OK && be32(h) == 1 && size >= 16)
        rc = qb4_l_fread_at(com, file, offset + 8, h + 8, 8);
    return rc != QB4_OK ? rc : propertyOf(h, size, out);
}

// Memory form: `position` is where the box starts in the buffer and `size` counts the bytes from
// there, not from the start of the buffer.
qb4_retcode qb4_l_play_hndl_get_box_property(const uint8_t* buffer, uint64_t position, uint64_t size,
                                             qb4_box_property* out)
{
    if (!buffer || !out)
        return QB4_ERR_ARG;
    if (size < 8)
        return QB4_ERR_MALFORMED;
    return propertyOf(buffer + position, size, out);
}

// Loads the 6-byte data unit header and lets the memory form decode it, so the layout is written
// down in one place.
qb4_retcode qb4_l_play_get_data_unit_property(qb4_com_t* com, void* file, uint64_t offset, uint64_t size,
                                              qb4_data_unit_property* out)
{
    if (!com || !out)
        return QB4_ERR_ARG;
    if (size < 6)
        return QB4_ERR_MALFORMED;
    uint8_t h[6];
    const qb4_retcode rc = qb4_l_fread_at(com, file, offset, h, 6);
    if (rc != QB4_OK)
        return rc;
    // Position 0 and size 6 describe the local copy, not the place in the file.
    return qb4_l_play_hndl_get_data_unit_property(h, 0, 6, out);
}

// A data unit starts with a 16-bit value followed by a 32-bit value, the reverse of a box header.
// The bytes 00 0A 00 00 00 20 give 10 for the first and 32 for the second. The last member is the
// header length, fixed at 6.
qb4_retcode qb4_l_play_hndl_get_data_unit_property(const uint8_t* buffer, uint64_t position, uint64_t size,
                                                   qb4_data_unit_property* out)
{
    if (!buffer || !out)
        return QB4_ERR_ARG;
    if (size < 6)
        return QB4_ERR_MALFORMED;
    *out = qb4_data_unit_property{be32(buffer + position + 2), be16(buffer + position), 6};
    return QB4_OK;
}

// Adds the argument test to readBody. The block handed out is the caller's to free with
// qb4_l_com_free.
qb4_retcode qb4_l_play_get_body(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, uint8_t** out)
{
    if (!com || !out)
        return QB4_ERR_ARG;
    return readBody(com, file, offset, size, out);
}

// Copies a range out of a buffer into a new block owned by the caller. With `string` set the copy
// ends at the first zero byte and is always terminated, and `length` counts that terminator.
qb4_retcode qb4_l_play_hndl_get_data(qb4_com_t* com, const uint8_t* buffer, uint64_t position, uint64_t size, int string,
                                     uint8_t** out, uint64_t* length)
{
    if (!com || !buffer || !out || !length)
        return QB4_ERR_ARG;
    *out = nullptr;
    *length = 0;
    // An empty range is a success with a null block and length 0, so callers must look at the
    // length before they use the block.
    if (size == 0)
        return QB4_OK;
    const uint64_t n = string ? textLength(buffer + position, size) : size;
    // Lengths are kept in 32 bits by users of this function, such as
    // qb4_l_play_hndl_get_ipmp_descr_info, so a longer one is refused instead of cut.
    if (n > 0xFFFFFFFFull)
        return QB4_ERR_MALFORMED;
    auto* block = static_cast<uint8_t*>(qb4_l_com_malloc(com, QB4_MEM_GENERAL, n));
    if (!block)
        return QB4_ERR_NOMEM;
    // For text, n includes a terminator that may not exist in the source, so one byte less is
    // copied and the zero is written separately. The range "ab", 0, "cd" gives n = 3: two bytes
    // are copied and block[2] becomes 0.
    qb4_l_memcpy(com, block, n, buffer + position, string ? n - 1 : n);
    if (string)
        block[n - 1] = 0;
    *out = block;
    *length = n;
    return QB4_OK;
}

qb4_retcode qb4_l_play_get_ftyp_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_ftyp_box* out)
{
    if (!com || !out)
        return QB4_ERR_ARG;
    uint8_t b[8];
    // This call has to refuse a payload under 8 bytes, since size - 8 below is unsigned. The brand
    // area is cut to whole 4-byte brands: a payload of 22 bytes leaves 14 behind the two words,
    // and 14 / 4 * 4 = 12, which is three brands.
    const qb4_retcode rc = readFixed(com, file, offset, size, b, 8);
    if (rc != QB4_OK)
        return rc;
    *out = qb4_ftyp_box{be32(b), be32(b + 4), loc(offset + 8, (size - 8) / 4 * 4)};
    return QB4_OK;
}

// Searches the brand list behind the two leading words; those words themselves are not compared. A
// brand that is missing is no error: the call succeeds with *found set to 0.
qb4_retcode qb4_l_play_is_ftyp_brand(qb4_com_t* com, void* file, const qb4_ftyp_box* ftyp, uint32_t brand, int32_t* found)
{
    if (!com || !ftyp || !found)
        return QB4_ERR_ARG;
    uint8_t* body = nullptr;
    const qb4_retcode rc = qb4_l_play_get_body(com, file, ftyp->brands.offset, ftyp->brands.size, &body);
    if (rc != QB4_OK)
        return rc;
    int32_t hit = 0;
    // Stops at the first match. For an empty list the condition fails at once and body is not
    // dereferenced.
    for (uint64_t i = 0; i + 4 <= ftyp->brands.size && !hit; i += 4)
        hit = be32(body + i) == brand;
    qb4_l_com_free(com, body);
    *found = hit;
    return QB4_OK;
}

// Reads one brand straight from the file, without loading the list. The index starts at 1.
qb4_retcode qb4_l_play_get_ftyp_brand(qb4_com_t* com, void* file, const qb4_ftyp_box* ftyp, uint32_t index,
                                      uint32_t* brand)
{
    if (!com || !ftyp || index == 0 || !brand)
        return QB4_ERR_ARG;
    // Dividing the area avoids multiplying the caller's index. An area of 12 bytes holds 3 brands,
    // so index 4 is absent.
    if (ftyp->brands.size / 4 < index)
        return QB4_ERR_ABSENT;
    uint8_t b[4];
    // The 4ull factor makes the product 64 bits wide, so a large 32-bit index cannot wrap. Index 3
    // reads at brands.offset + 8.
    const qb4_retcode rc = qb4_l_fread_at(com, file, ftyp->brands.offset + 4ull * (index - 1), b, 4);
    if (rc == QB4_OK)
        *brand = be32(b);
    return rc;
}

qb4_retcode qb4_l_play_get_pdin_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_table_info* out)
{
    // A pdin box has no stored entry count, so tableHeader reports 0 and the count is then worked
    // out from the area at 8 bytes per entry.
    const qb4_retcode rc = tableHeader(com, file, offset, size, 4, 0, out);
    return rc != QB4_OK ? rc : qb4_l_play_get_entry_count(out->entries.size, 8, 0xFFFFFFFFu, &out->entry_count);
}

// Entry `index`, counted from 1, lies 8 * (index - 1) bytes into the area: index 2 is read at
// entries.offset + 8. An index beyond the last whole entry gives QB4_ERR_ABSENT.
qb4_retcode qb4_l_play_get_pdin_entry_info(qb4_com_t* com, void* file, const qb4_table_info* pdin, uint32_t index,
                                           qb4_play_pdin_entry_info* out)
{
    if (!com || !pdin || index == 0 || !out)
        return QB4_ERR_ARG;
    if (pdin->entries.size / 8 < index)
        return QB4_ERR_ABSENT;
    uint8_t b[8];
    const qb4_retcode rc = qb4_l_fread_at(com, file, pdin->entries.offset + 8ull * (index - 1), b, 8);
    if (rc == QB4_OK)
        *out = qb4_play_pdin_entry_info{be32(b), be32(b + 4)};
    return rc;
}

qb4_retcode qb4_l_play_get_bloc_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_bloc_box* out)
{
    if (!out)
        return QB4_ERR_ARG;
    uint8_t b[516];
    // The payload must have all 1028 bytes, but just the word and the two 256-byte locations are
    // read: 4 + 256 + 256 = 516. The last 512 bytes have to exist and are ignored.
    const qb4_retcode rc = headerOf(com, file, offset, size, 1028, 0, b, 516, &out->version_flags);
    if (rc != QB4_OK)
        return rc;
    for (int i = 0; i < 256; ++i) {
        // Both fields are copied in full, bytes after a terminator included. The second one starts
        // at 4 + 256 = 260.
        out->info.base_location[i] = b[4 + i];
        out->info.purchase_location[i] = b[260 + i];
    }
    return QB4_OK;
}

qb4_retcode qb4_l_play_get_mvhd_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_mvhd_box* out)
{
    if (!out)
        return QB4_ERR_ARG;
    uint8_t* b = nullptr;
    // The minima are the word, the times (16 or 28 bytes) and 80 bytes that are the same in both
    // versions: 4 + 16 + 80 = 100 and 4 + 28 + 80 = 112.
    const qb4_retcode rc = wholeVersioned(com, file, offset, size, 100, 112, &b);
    if (rc != QB4_OK)
        return rc;
    qb4_play_mvhd_info& info = out->info;
    info = qb4_play_mvhd_info{};
    out->version_flags = be32(b);
    // From here r hides the version: it points behind the times, so the offsets below fit both
    // layouts.
    const uint8_t* r = timesOf(b, info);
    // Rate is 16.16 fixed point and volume is 8.8, each split into its two halves. A stored rate
    // of 0x00010000 gives 1 and 0.
    info.rate_integer = be16(r);
    info.rate_fraction = be16(r + 2);
    info.volume_integer = r[4];
    info.volume_fraction = r[5];
    matrixOf(r + 16, info.matrix);
    // 16 bytes up to the matrix, 36 for the matrix and 24 skipped bytes put this field at r + 76.
    // It ends at r + 80, the last byte the minimum guarantees.
    info.next_track_ID = be32(r + 16 + 36 + 24);
    qb4_l_com_free(com, b);
    return QB4_OK;
}

qb4_retcode qb4_l_play_get_ainf_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_ainf_box* out)
{
    if (!out)
        return QB4_ERR_ARG;
    uint8_t b[8];
    const qb4_retcode rc = headerOf(com, file, offset, size, 8, 0, b, 8, &out->version_flags);
    // The area behind the 32-bit value is handed out as a file range and not interpreted; it has
    // size 0 when the payload is exactly 8 bytes.
    if (rc == QB4_OK)
        out->info = qb4_play_ainf_info{be32(b + 4), loc(offset + 8, size - 8)};
    return rc;
}

qb4_retcode qb4_l_play_get_mehd_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_mehd_box* out)
{
    if (!out)
        return QB4_ERR_ARG;
    uint8_t* b = nullptr;
    // The word plus one duration of 4 or 8 bytes gives the minima 8 and 12.
    const qb4_retcode rc = wholeVersioned(com, file, offset, size, 8, 12, &b);
    if (rc != QB4_OK)
        return rc;
    out->version_flags = be32(b);
    out->fragment_duration = b[0] == 1 ? be64(b + 4) : be32(b + 4);
    qb4_l_com_free(com, b);
    return QB4_OK;
}

qb4_retcode qb4_l_play_get_trex_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_trex_box* out)
{
    if (!out)
        return QB4_ERR_ARG;
    uint8_t b[24];
    // The word and five 32-bit fields make 24 bytes, all mandatory. The box has a single layout,
    // so version 1 is refused.
    const qb4_retcode rc = headerOf(com, file, offset, size, 24, 0, b, 24, &out->version_flags);
    if (rc == QB4_OK)
        out->info = qb4_play_trex_info{be32(b + 4), be32(b + 8), be32(b + 12), be32(b + 16), be32(b + 20)};
    return rc;
}

qb4_retcode qb4_l_play_get_iods_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_table_info* out)
{
    // The 4-byte header leaves the rest as one range, and entry_count stays 0. The descriptor in
    // that range can be decoded by qb4_l_play_hndl_get_mp4_iod_info once it is in memory and its
    // tag and length have been passed.
    return tableHeader(com, file, offset, size, 4, 0, out);
}

qb4_retcode qb4_l_play_get_pssh_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_pssh_box* out)
{
    if (!out)
        return QB4_ERR_ARG;
    uint8_t b[24];
    const qb4_retcode rc = headerOf(com, file, offset, size, 24, 0, b, 24, &out->version_flags);
    if (rc != QB4_OK)
        return rc;
    for (int i = 0; i < 16; ++i)
        out->SystemID[i] = b[4 + i];
    // DataSize is the stored number, while data covers the bytes that are really there after the
    // 24-byte header. They are not compared here, so a caller has to choose which one it works
    // with.
    out->DataSize = be32(b + 20);
    out->data = loc(offset + 24, size - 24);
    return QB4_OK;
}

qb4_retcode qb4_l_play_get_tkhd_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_tkhd_box* out)
{
    if (!out)
        return QB4_ERR_ARG;
    uint8_t* b = nullptr;
    // The minima are the word, 20 or 32 versioned bytes and 60 common ones: 4 + 20 + 60 = 84 and 4
    // + 32 + 60 = 96.
    const qb4_retcode rc = wholeVersioned(com, file, offset, size, 84, 96, &b);
    if (rc != QB4_OK)
        return rc;
    qb4_play_tkhd_info& info = out->info;
    info = qb4_play_tkhd_info{};
    out->version_flags = be32(b);
    // The low 24 bits without the version; version_flags keeps the full word.
    info.flags = be32(b) & 0x00FFFFFFu;
    const uint8_t* r = b + 4;
    if (b[0] == 1) {
        info.creation_time = be64(r);
        info.modification_time = be64(r + 8);
        info.track_ID = be32(r + 16);
        // Four reserved bytes sit between track_ID (ending at r + 20) and the duration. The
        // version 0 branch skips the same gap, from r + 12 to r + 16.
        info.duration = be64(r + 24);
        r += 32;
    } else {
        info.creation_time = be32(r);
        info.modification_time = be32(r + 4);
        info.track_ID = be32(r + 8);
        info.duration = be32(r + 16);
        r += 20;
    }
    // Eight reserved bytes come first, hence r + 8. From here on the offsets are the same in both
    // versions.
    info.layer = be16(r + 8);
    info.alternate_group = be16(r + 10);
    info.volume_integer = r[12];
    info.volume_fraction = r[13];
    matrixOf(r + 16, info.matrix);
    // The matrix ends at 16 + 36 = 52. Width and height follow as 16.16 values split into halves
    // and end at r + 60, where the minimum ends too.
    info.width_integer = be16(r + 52);
    info.width_fraction = be16(r + 54);
    info.height_integer = be16(r + 56);
    info.height_fraction = be16(r + 58);
    qb4_l_com_free(com, b);
    return QB4_OK;
}

qb4_retcode qb4_l_play_get_mdhd_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_mdhd_box* out)
{
    if (!out)
        return QB4_ERR_ARG;
    uint8_t* b = nullptr;
    const qb4_retcode rc = wholeVersioned(com, file, offset, size, 24, 36, &b);
    if (rc != QB4_OK)
        return rc;
    qb4_play_mdhd_info& info = out->info;
    info = qb4_play_mdhd_info{};
    out->version_flags = be32(b);
    // timesOf fills info and also returns where the language code lies. The top bit is padding and
    // is masked off; the other 15 bits are three letters of 5 bits each, so 0x55C4 stands for
    // "und".
    info.language = be16(timesOf(b, info)) & 0x7FFF;
    qb4_l_com_free(com, b);
    return QB4_OK;
}

qb4_retcode qb4_l_play_get_hdlr_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_hdlr_box* out)
{
    if (!out)
        return QB4_ERR_ARG;
    uint8_t b[12];
    // The payload needs 24 bytes, though only the first 12 hold something that is used. The
    // handler type is at byte 8, 12 ignored bytes follow, and the name begins at byte 24.
    const qb4_retcode rc = headerOf(com, file, offset, size, 24, 0, b, 12, &out->version_flags);
    if (rc == QB4_OK)
        out->info = qb4_play_hdlr_info{be32(b + 8), loc(offset + 24, size - 24)};
    return rc;
}

qb4_retcode qb4_l_play_get_vmhd_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_vmhd_box* out)
{
    if (!out)
        return QB4_ERR_ARG;
    uint8_t b[12];
    const qb4_retcode rc = headerOf(com, file, offset, size, 12, 0, b, 12, &out->version_flags);
    if (rc == QB4_OK)
        out->info = qb4_play_vmhd_info{be16(b + 4), {be16(b + 6), be16(b + 8), be16(b + 10)}};
    return rc;
}

qb4_retcode qb4_l_play_get_smhd_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_smhd_box* out)
{
    if (!out)
        return QB4_ERR_ARG;
    uint8_t b[8];
    const qb4_retcode rc = headerOf(com, file, offset, size, 8, 0, b, 8, &out->version_flags);
    if (rc == QB4_OK)
        out->info = qb4_play_smhd_info{static_cast<int8_t>(b[4]), b[5]};
    return rc;
}

// The box has nothing but its word, so this is the version check alone. A null version_flags is
// refused by headerOf.
qb4_retcode qb4_l_play_get_nmhd_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, uint32_t* version_flags)
{
    uint8_t b[4];
    return headerOf(com, file, offset, size, 4, 0, b, 4, version_flags);
}

qb4_retcode qb4_l_play_get_sthd_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, uint32_t* version_flags)
{
    return qb4_l_play_get_nmhd_info(com, file, offset, size, version_flags);
}

// Decodes an object descriptor body after its tag and length. The first 16 bits hold a 10-bit ID
// in the top bits, a URL bit (0x20) and a one-bit flag (0x10); 0x004F gives ID 1 with both bits
// clear.
qb4_retcode qb4_l_play_hndl_get_mp4_iod_info(const uint8_t* buffer, uint64_t position, uint64_t size,
                                             qb4_mp4_iod_info* out)
{
    if (!buffer || !out)
        return QB4_ERR_ARG;
    if (size < 7)
        return QB4_ERR_MALFORMED;
    const uint8_t* b = buffer + position;
    const uint16_t word = be16(b);
    // With the URL bit set a URL takes the place of the five single-byte fields, so that form is
    // refused instead of misread.
    if (word & 0x20)
        return QB4_ERR_MALFORMED;
    *out = qb4_mp4_iod_info{static_cast<uint16_t>(word >> 6), static_cast<uint8_t>((word >> 4) & 1), b[2], b[3], b[4],
                            b[5], b[6], loc(position + 7, size - 7)};
    return QB4_OK;
}

qb4_retcode qb4_l_play_hndl_get_es_id_inc_info(const uint8_t* buffer, uint64_t position, uint64_t size, uint32_t* track_ID)
{
    if (!buffer || !track_ID)
        return QB4_ERR_ARG;
    if (size < 4)
        return QB4_ERR_MALFORMED;
    *track_ID = be32(buffer + position);
    return QB4_OK;
}

qb4_retcode qb4_l_play_get_meta_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_table_info* out)
{
    return tableHeader(com, file, offset, size, 4, 0, out);
}

qb4_retcode qb4_l_play_get_xml_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_table_info* out)
{
    return tableHeader(com, file, offset, size, 4, 0, out);
}

qb4_retcode qb4_l_play_get_elst_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_table_info* out)
{
    // Version 1 is accepted and widens the entries, so a reader of the entries has to consult the
    // version in the word handed out.
    return tableHeader(com, file, offset, size, 8, 1, out);
}

qb4_retcode qb4_l_play_get_dref_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_dref_info* out)
{
    return tableHeader(com, file, offset, size, 8, 0, out);
}

// Splits a uuid payload into its 16-byte user type, read as four big-endian words, and the content
// behind it. The maker flag later decides which of the two uuid lists a box belongs to.
qb4_retcode qb4_l_play_hndl_get_uuid_user_type(const uint8_t* buffer, uint64_t position, uint64_t size,
                                               uint32_t user_type[4], qb4_box_loc* content, int* maker)
{
    if (!buffer || !user_type || !content || !maker)
        return QB4_ERR_ARG;
    if (size < 16)
        return QB4_ERR_MALFORMED;
    for (int i = 0; i < 4; ++i)
        user_type[i] = be32(buffer + position + 4 * i);
    *content = loc(position + 16, size - 16);
    *maker = isMakerUserType(user_type) ? 1 : 0;
    return QB4_OK;
}

qb4_retcode qb4_l_play_get_uuid_prof_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_table_info* out)
{
    return tableHeader(com, file, offset, size, 8, 0, out);
}

// This payload has no full-box word: it starts with a 16-bit count. The version_flags member is
// therefore set to 0, and the entries begin at byte 2.
qb4_retcode qb4_l_play_get_mtdt_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_table_info* out)
{
    if (!com || !out)
        return QB4_ERR_ARG;
    uint8_t b[2];
    const qb4_retcode rc = readFixed(com, file, offset, size, b, 2);
    if (rc == QB4_OK)
        *out = qb4_table_info{0, be16(b), loc(offset + 2, size - 2)};
    return rc;
}

qb4_retcode qb4_l_play_get_mtdf_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_table_info* out)
{
    // Same layout as mtdt, so the same reader serves both.
    return qb4_l_play_get_mtdt_info(com, file, offset, size, out);
}

// Two 16-bit values, then the unit's data from byte 4 to the end as a file range.
qb4_retcode qb4_l_play_get_mtdt_data_unit_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size,
                                               qb4_mtdt_unit_box* out)
{
    if (!com || !out)
        return QB4_ERR_ARG;
    uint8_t b[4];
    const qb4_retcode rc = readFixed(com, file, offset, size, b, 4);
    if (rc == QB4_OK)
        *out = qb4_mtdt_unit_box{be16(b), be16(b + 2), loc(offset + 4, size - 4)};
    return rc;
}

qb4_retcode qb4_l_play_get_stsd_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_table_info* out)
{
    return tableHeader(com, file, offset, size, 8, 0, out);
}

qb4_retcode qb4_l_play_hndl_get_stsd_info(const uint8_t* buffer, uint64_t position, uint64_t size, qb4_table_info* out)
{
    if (!buffer || !out)
        return QB4_ERR_ARG;
    const uint8_t* b = buffer + position;
    // Comparing the whole word with 0x00FFFFFF refuses a version other than 0 and lets the flags
    // through. The size test stands first so that no byte is read from a payload that is too
    // short.
    if (size < 8 || be32(b) > 0x00FFFFFFu)
        return QB4_ERR_MALFORMED;
    *out = qb4_table_info{be32(b), be32(b + 4), loc(position + 8, size - 8)};
    return QB4_OK;
}

qb4_retcode qb4_l_play_get_stts_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_table_info* out)
{
    return tableHeader(com, file, offset, size, 8, 0, out);
}

qb4_retcode qb4_l_play_get_ctts_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_table_info* out)
{
    // Unlike stts and stsc, version 1 is accepted here. It marks signed offsets in the entries,
    // which are not read here.
    return tableHeader(com, file, offset, size, 8, 1, out);
}

qb4_retcode qb4_l_play_get_stsc_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_table_info* out)
{
    return tableHeader(com, file, offset, size, 8, 0, out);
}

qb4_retcode qb4_l_play_get_stsz_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_stsz_box* out)
{
    if (!out)
        return QB4_ERR_ARG;
    uint8_t b[12];
    // The word, a sample size and a sample count make 12 bytes. Both values are handed out as
    // stored, and the entry range can be empty.
    const qb4_retcode rc = headerOf(com, file, offset, size, 12, 0, b, 12, &out->version_flags);
    if (rc != QB4_OK)
        return rc;
    out->size = be32(b + 4);
    out->sample_count = be32(b + 8);
    out->entries = loc(offset + 12, size - 12);
    return QB4_OK;
}

qb4_retcode qb4_l_play_get_stz2_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_stsz_box* out)
{
    // The layout has the same three words as stsz, but here the second one holds three reserved
    // bytes and the entry width in bits.
    const qb4_retcode rc = qb4_l_play_get_stsz_info(com, file, offset, size, out);
    if (rc != QB4_OK)
        return rc;
    // Just the low byte is the width: 0x00000104 becomes 4. Widths other than 4, 8 and 16 are
    // malformed, and out is filled by the time that is found.
    out->size &= 0xFFu;
    return out->size == 4 || out->size == 8 || out->size == 16 ? QB4_OK : QB4_ERR_MALFORMED;
}

qb4_retcode qb4_l_play_get_chof_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_table_info* out)
{
    return tableHeader(com, file, offset, size, 8, 0, out);
}

qb4_retcode qb4_l_play_get_stss_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_table_info* out)
{
    return tableHeader(com, file, offset, size, 8, 0, out);
}

qb4_retcode qb4_l_play_get_tfra_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_tfra_box* out)
{
    if (!out)
        return QB4_ERR_ARG;
    uint8_t b[16];
    // Version 1 has wider times and offsets in its entries, so version_flags is needed to step
    // through them. length_size is kept as the packed word, without splitting out the field
    // lengths.
    const qb4_retcode rc = headerOf(com, file, offset, size, 16, 1, b, 16, &out->version_flags);
    if (rc != QB4_OK)
        return rc;
    out->track_ID = be32(b + 4);
    out->length_size = be32(b + 8);
    out->number_of_entry = be32(b + 12);
    out->entries = loc(offset + 16, size - 16);
    return QB4_OK;
}

qb4_retcode qb4_l_play_get_mfro_info(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, qb4_mfro_box* out)
{
    if (!out)
        return QB4_ERR_ARG;
    uint8_t b[8];
    const qb4_retcode rc = headerOf(com, file, offset, size, 8, 0, b, 8, &out->version_flags);
    if (rc == QB4_OK)
        out->size = be32(b + 4);
    return rc;
}

} // extern "C"
