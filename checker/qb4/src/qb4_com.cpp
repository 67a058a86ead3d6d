// The reader's frame: common context, budgeted memory, callback wrappers, 128-bit and date arithmetic.
#include "qb4_bytes.h"

namespace {

// Blocks carry an 8-byte header; a block size must fit its 32-bit size field.
constexpr uint64_t kHeaderSize = 8;
constexpr uint64_t kMaxBlock = 0x100000000ull;

// Days in 400 Gregorian years and the seconds they span.
constexpr uint64_t kDaysPer400 = 146097;
// These 12,622,780,800 seconds turn a time straight into a number of whole 400-year cycles, after
// which the leap pattern repeats.
constexpr uint64_t kSecondsPer400 = kDaysPer400 * 86400ull;

// Most bytes of one box that the reader loads whole (sample descriptions, item locations, descriptors,
// sample group entries, header payloads): real ones are a few KiB, so a larger one is malformed rather
// than a reason to allocate what the file claims.
constexpr uint64_t kMaxLoaded = 16u << 20;

// 1904 and 2000 are leap years, 1900 and 2100 are not.
bool leap(uint64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month runs from 1 to 12 and is not checked here, so callers must have it in range before the
// table is indexed.
uint32_t monthLength(uint64_t year, uint32_t month)
{
    static const uint8_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap(year) ? 29 : days[month - 1];
}

} // namespace

namespace qb4 {

// For structures of a known size: `size` is what the box has left and `wanted` what the caller
// will decode. A short box fails before the file is touched, and bytes beyond `wanted` are left
// unread.
qb4_retcode readFixed(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, uint8_t* buffer, uint64_t wanted)
{
    if (size < wanted)
        return QB4_ERR_MALFORMED;
    return qb4_l_fread_at(com, file, offset, buffer, wanted);
}

// Loads a whole payload into a new general-memory block, which the caller releases with
// qb4_l_com_free. An empty payload is a success with a null pointer, so callers must test the size
// or the pointer before reading from it.
qb4_retcode readBody(qb4_com_t* com, void* file, uint64_t offset, uint64_t size, uint8_t** out)
{
    *out = nullptr;
    if (size == 0)
        return QB4_OK;
    if (size > kMaxLoaded)
        return QB4_ERR_MALFORMED;
    auto* block = static_cast<uint8_t*>(qb4_l_com_malloc(com, QB4_MEM_GENERAL, size));
    if (!block)
        return QB4_ERR_NOMEM;
    // A failed or short read gives the block back here; *out is still null then, so the caller has
    // nothing to release.
    const qb4_retcode rc = qb4_l_fread_at(com, file, offset, block, size);
    if (rc != QB4_OK) {
        qb4_l_com_free(com, block);
        return rc;
    }
    *out = block;
    return QB4_OK;
}

qb4_play_t* toPlay(void* play) { return static_cast<qb4_play_t*>(play); }

} // namespace qb4

extern "C" {

// Makes the context with the caller's own malloc, not with qb4_l_com_malloc, which needs a context
// to work from. The context therefore has no block header and counts against no budget.
qb4_retcode qb4_com_init(qb4_init* init, void** com)
{
    if (!init || !com || !init->malloc || !init->memset || !init->memcpy)
        return QB4_ERR_ARG;
    auto* context = static_cast<qb4_com_t*>(init->malloc(init->user_data, sizeof(qb4_com_t)));
    if (!context)
        return QB4_ERR_NOMEM;
    // Zeroing leaves budget_enabled off, so allocations are not limited until
    // qb4_l_com_init_mem_mgr sets a budget.
    init->memset(init->user_data, context, 0, sizeof(qb4_com_t));
    // The callback table is copied, so the caller's struct need not outlive this call; whatever
    // user_data points to must.
    init->memcpy(init->user_data, &context->init, sizeof(qb4_init), init, sizeof(qb4_init));
    *com = context;
    return QB4_OK;
}

qb4_retcode qb4_com_fin(void* com)
{
    if (!com)
        return QB4_OK;
    auto* context = static_cast<qb4_com_t*>(com);
    // The context goes straight to the free callback because it was allocated without the 8-byte
    // header that qb4_l_com_free looks for.
    context->init.free(context->init.user_data, context);
    return QB4_OK;
}

qb4_retcode qb4_com_get_memory_manager_info(void* com, qb4_memory_manager_info* out)
{
    if (!com || !out)
        return QB4_ERR_ARG;
    auto* c = static_cast<qb4_com_t*>(com);
    if (c->general_used > c->general_limit && c->budget_enabled)
        return QB4_ERR_INTERNAL;
    if (c->cache_used > c->cache_limit)
        return QB4_ERR_INTERNAL;
    qb4_memory_manager_info info{};
    info.general_limit = c->general_limit;
    info.general_used = c->general_used;
    // The used amount is capped at the limit before the subtraction, so the free figure stops at 0
    // and cannot wrap.
    info.general_free = c->general_limit - (c->general_used <= c->general_limit ? c->general_used : c->general_limit);
    info.cache_limit = c->cache_limit;
    info.cache_used = c->cache_used;
    info.cache_free = c->cache_limit - c->cache_used;
    qb4_l_memcpy(c, out, sizeof info, &info, sizeof info);
    return QB4_OK;
}

// Splits `total` into a cache share and a general share. With total 1000 and 25 percent, the cache
// gets 25000 / 100 = 250 and general memory 750. A total of 0 leaves budgeting off. Bad arguments
// return before any field changes.
qb4_retcode qb4_l_com_init_mem_mgr(qb4_com_t* com, int cache_flag, uint64_t total, uint32_t cache_percent,
                                   uint64_t general_minimum)
{
    if (!com)
        return QB4_ERR_ARG;
    uint32_t enabled = 0;
    uint64_t general = 0;
    // This default holds just for a total of 0; with a budget, the division below overwrites it.
    uint64_t cache = cache_flag ? QB4_DEFAULT_CACHE_LIMIT : 0;
    if (total > 0) {
        if (cache_percent > 100)
            return QB4_ERR_ARG;
        // total * cache_percent can pass 64 bits, so the product is kept in 128. As the percentage
        // is at most 100, the quotient is at most `total` and the subtraction after it cannot
        // wrap.
        uint64_t hi = 0, lo = 0, qhi = 0, rem = 0;
        qb4_l_calc_multi128(total, cache_percent, &hi, &lo);
        qb4_l_calc_div128(hi, lo, 100, &qhi, &cache, &rem);
        general = total - cache;
        if (general < general_minimum)
            return QB4_ERR_ARG;
        enabled = 1;
    }
    com->budget_enabled = enabled;
    com->general_limit = general;
    com->cache_limit = cache;
    // The counters restart at zero, so blocks handed out before this call are no longer counted.
    // Freeing one later relies on the clamp in qb4_l_com_free.
    com->general_used = 0;
    com->cache_used = 0;
    return QB4_OK;
}

// Returns zeroed memory that starts 8 bytes into the real block, behind a header with tag, kind
// and size. Bad arguments, an exhausted budget and a failed callback all give null. A size of 0
// still yields a valid pointer to a block that is just a header.
void* qb4_l_com_malloc(qb4_com_t* com, uint32_t kind, uint64_t size)
{
    if (!com || (kind != QB4_MEM_GENERAL && kind != QB4_MEM_CACHE))
        return nullptr;
    // The largest size let through is 2^32 - 9, which with the header makes 2^32 - 1, the top of
    // the size field.
    if (size >= kMaxBlock - kHeaderSize)
        return nullptr;
    const uint64_t block = size + kHeaderSize;
    if (com->budget_enabled) {
        const uint64_t used = kind == QB4_MEM_GENERAL ? com->general_used : com->cache_used;
        const uint64_t limit = kind == QB4_MEM_GENERAL ? com->general_limit : com->cache_limit;
        // The header is charged too: a request for 100 bytes takes 108 from the budget.
        if (used + block > limit)
            return nullptr;
    }
    auto* start = static_cast<uint8_t*>(com->init.malloc(com->init.user_data, block));
    if (!start)
        return nullptr;
    com->init.memset(com->init.user_data, start, 0, block);
    start[0] = 'Q';
    start[1] = 'B';
    start[2] = '4';
    start[3] = static_cast<uint8_t>(kind);
    // The size is stored big-endian, as qb4_l_com_get_mem_header reads it back with be32, and it
    // includes the header.
    start[4] = static_cast<uint8_t>(block >> 24);
    start[5] = static_cast<uint8_t>(block >> 16);
    start[6] = static_cast<uint8_t>(block >> 8);
    start[7] = static_cast<uint8_t>(block);
    // Charged after the callback has succeeded, so a failed allocation leaves the counters as they
    // were.
    if (com->budget_enabled)
        (kind == QB4_MEM_GENERAL ? com->general_used : com->cache_used) += block;
    return start + kHeaderSize;
}

// Steps back 8 bytes from the pointer the caller holds, so the pointer must be one that
// qb4_l_com_malloc returned. The address test turns away null and anything too low to step back
// from.
qb4_retcode qb4_l_com_get_mem_header(qb4_com_t* com, const void* block, qb4_mem_header* out)
{
    if (!com || !out || reinterpret_cast<uintptr_t>(block) < kHeaderSize)
        return QB4_ERR_ARG;
    const auto* start = static_cast<const uint8_t*>(block) - kHeaderSize;
    const uint32_t size = qb4::be32(start + 4);
    // A stored size below 8 is impossible for a real block, since the size includes the header
    // itself.
    if (start[0] != 'Q' || start[1] != 'B' || start[2] != '4' || (start[3] != 1 && start[3] != 2) || size < 8)
        return QB4_ERR_INTERNAL;
    out->tag[0] = 'Q';
    out->tag[1] = 'B';
    out->tag[2] = '4';
    out->kind = start[3];
    out->size = size;
    return QB4_OK;
}

void qb4_l_com_free(qb4_com_t* com, void* block)
{
    if (!com || !block)
        return;
    qb4_mem_header header{};
    // The header is copied out first because kind and size are still needed after the block has
    // been wiped and released.
    if (qb4_l_com_get_mem_header(com, block, &header) != QB4_OK)
        return;
    auto* start = static_cast<uint8_t*>(block) - kHeaderSize;
    com->init.memset(com->init.user_data, start, 0, kHeaderSize);
    com->init.free(com->init.user_data, start);
    if (com->budget_enabled) {
        uint64_t& used = header.kind == QB4_MEM_GENERAL ? com->general_used : com->cache_used;
        // Clamped at zero: a block allocated before budgeting began was never charged, and taking
        // off its full size would wrap the counter.
        used -= header.size <= used ? header.size : used;
    }
}

// A short read is no error at this level: `got` reports it, and qb4_l_fread_at is the one that
// insists on the full count.
qb4_retcode qb4_l_fread(qb4_com_t* com, void* file, void* buffer, uint64_t count, uint64_t* got)
{
    return com->init.read(file, buffer, count, got) == 0 ? QB4_OK : QB4_ERR_IO;
}

qb4_retcode qb4_l_fseek(qb4_com_t* com, void* file, uint64_t offset, int origin)
{
    return com->init.seek(file, offset, origin) == 0 ? QB4_OK : QB4_ERR_IO;
}

qb4_retcode qb4_l_fsize(qb4_com_t* com, void* file, uint64_t* size)
{
    return com->init.size(file, size) == 0 ? QB4_OK : QB4_ERR_IO;
}

// Seeks before every read, so callers need not care where an earlier read left the file. Fewer
// bytes than asked for is an I/O error, though the buffer may already be partly filled.
qb4_retcode qb4_l_fread_at(qb4_com_t* com, void* file, uint64_t offset, void* buffer, uint64_t count)
{
    qb4_retcode rc = qb4_l_fseek(com, file, offset, 0);
    if (rc != QB4_OK)
        return rc;
    uint64_t got = 0;
    rc = qb4_l_fread(com, file, buffer, count, &got);
    if (rc != QB4_OK)
        return rc;
    return got == count ? QB4_OK : QB4_ERR_IO;
}

void* qb4_l_memset(qb4_com_t* com, void* dst, int value, uint64_t count)
{
    return com->init.memset(com->init.user_data, dst, value, count);
}

void* qb4_l_memcpy(qb4_com_t* com, void* dst, uint64_t capacity, const void* src, uint64_t count)
{
    return com->init.memcpy(com->init.user_data, dst, capacity, src, count);
}

int qb4_l_memcmp(qb4_com_t* com, const void* first, const void* second, uint64_t count)
{
    return com->init.memcmp(com->init.user_data, first, second, count);
}

qb4_retcode qb4_l_calc_add128(uint8_t* carry, uint64_t* hi, uint64_t* lo, uint64_t add_hi, uint64_t add_lo)
{
    if (!carry || !hi || !lo)
        return QB4_ERR_ARG;
    const uint64_t low = *lo + add_lo;
    // An unsigned sum that wrapped is smaller than either operand: 2^64 - 1 plus 1 gives 0, so one
    // is carried into the high half.
    const uint64_t c1 = low < *lo ? 1 : 0;
    const uint64_t high = *hi + add_hi;
    const uint64_t c2 = high < *hi ? 1 : 0;
    const uint64_t high2 = high + c1;
    // c2 and c3 cannot both be set: a high sum that wrapped is at most 2^64 - 2, so adding the low
    // carry does not wrap it again.
    const uint64_t c3 = high2 < high ? 1 : 0;
    *lo = low;
    *hi = high2;
    *carry = static_cast<uint8_t>(c2 | c3);
    return QB4_OK;
}

qb4_retcode qb4_l_calc_sub128(uint8_t* borrow, uint64_t* hi, uint64_t* lo, uint64_t sub_hi, uint64_t sub_lo)
{
    if (!borrow || !hi || !lo)
        return QB4_ERR_ARG;
    const uint64_t b1 = *lo < sub_lo ? 1 : 0;
    const uint64_t low = *lo - sub_lo;
    const uint64_t b2 = *hi < sub_hi ? 1 : 0;
    const uint64_t high = *hi - sub_hi;
    // True just when the high difference is 0 and the low half still needs to borrow. For 1:0
    // minus 0:1 the high difference is 1, so the result is 0:2^64 - 1 with no borrow out.
    const uint64_t b3 = high < b1 ? 1 : 0;
    *lo = low;
    *hi = high - b1;
    *borrow = static_cast<uint8_t>(b2 | b3);
    return QB4_OK;
}

// Multiplies by 32-bit halves. With a = b = 2^32 both upper halves are 1, so p11 is 1 and the
// result is hi 1, lo 0.
qb4_retcode qb4_l_calc_multi128(uint64_t a, uint64_t b, uint64_t* hi, uint64_t* lo)
{
    if (!hi || !lo)
        return QB4_ERR_ARG;
    const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    // Adds three values below 2^32, so the sum fits easily; its upper half is the carry into `hi`.
    const uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    *lo = (middle << 32) | (p00 & 0xFFFFFFFFu);
    *hi = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
    return QB4_OK;
}

qb4_retcode qb4_l_calc_shift_left128(uint64_t value, uint32_t shift, uint64_t* hi, uint64_t* lo)
{
    if (!hi || !lo || shift > 127)
        return QB4_ERR_ARG;
    // Shift 0 has its own branch because shifting a 64-bit value right by 64 is undefined. Value 3
    // shifted by 63 gives hi 1 and lo 2^63.
    if (shift == 0) {
        *hi = 0;
        *lo = value;
    } else if (shift < 64) {
        *hi = value >> (64 - shift);
        *lo = value << shift;
    } else {
        *hi = value << (shift - 64);
        *lo = 0;
    }
    return QB4_OK;
}

qb4_retcode qb4_l_calc_div128(uint64_t hi, uint64_t lo, uint64_t divisor, uint64_t* quotient_hi, uint64_t* quotient_lo,
                              uint64_t* remainder)
{
    if (!quotient_hi || !quotient_lo || !remainder || divisor == 0)
        return QB4_ERR_ARG;
    if (hi == 0) {
        *quotient_hi = 0;
        *quotient_lo = lo / divisor;
        *remainder = lo % divisor;
        return QB4_OK;
    }
    // Restoring shift-and-subtract, one quotient bit per step from the top.
    uint64_t qh = 0, ql = 0, rem = 0;
    for (int bit = 127; bit >= 0; --bit) {
        // The remainder is below the divisor before each step, but doubling it can push a bit out
        // of 64. That lost bit means the true value exceeds the divisor, and the wrapping
        // subtraction then still gives the right remainder.
        const uint64_t top = rem >> 63;
        rem = (rem << 1) | (bit >= 64 ? (hi >> (bit - 64)) & 1 : (lo >> bit) & 1);
        if (top || rem >= divisor) {
            rem -= divisor;
            if (bit >= 64)
                qh |= uint64_t(1) << (bit - 64);
            else
                ql |= uint64_t(1) << bit;
        }
    }
    *quotient_hi = qh;
    *quotient_lo = ql;
    *remainder = rem;
    return QB4_OK;
}

// Overflow is reported through the flag while the return code stays OK, so callers must check
// both. Base 10 with delta -3 gives 7; delta -11 wraps to 2^64 - 1, which is above the base, and
// sets the flag.
qb4_retcode qb4_l_calc_offset(uint64_t base, int64_t delta, int* overflow, uint64_t* result)
{
    if (!overflow || !result)
        return QB4_ERR_ARG;
    const uint64_t sum = base + static_cast<uint64_t>(delta);
    *overflow = delta >= 0 ? sum < base : sum > base;
    *result = sum;
    return QB4_OK;
}

// Computes time * to_scale / from_scale with a 128-bit product and rounds down: 1001 at scale
// 30000 becomes 1001000 / 30000 = 33 at scale 1000. A quotient above 64 bits is an overflow and
// leaves *out alone.
qb4_retcode qb4_com_convert_timescale(uint64_t time, uint32_t from_scale, uint32_t to_scale, uint64_t* out)
{
    if (from_scale == 0 || !out)
        return QB4_ERR_ARG;
    uint64_t hi = 0, lo = 0, qhi = 0, qlo = 0, rem = 0;
    qb4_l_calc_multi128(time, to_scale, &hi, &lo);
    qb4_l_calc_div128(hi, lo, from_scale, &qhi, &qlo, &rem);
    if (qhi != 0)
        return QB4_ERR_OVERFLOW;
    *out = qlo;
    return QB4_OK;
}

qb4_retcode qb4_com_convert_time_to_date(void* com, uint64_t seconds, qb4_date* out)
{
    if (!com || !out)
        return QB4_ERR_ARG;
    // Whole 400-year cycles are dropped first, so the loop below passes fewer than 400 years even
    // for a huge input.
    uint64_t day = (seconds / 86400) % kDaysPer400;
    uint64_t year = 1904;
    for (;;) {
        const uint64_t length = leap(year) ? 366 : 365;
        if (day < length)
            break;
        day -= length;
        ++year;
    }
    const uint64_t cycles = seconds / kSecondsPer400;
    const uint64_t fullYear = 400 * cycles + year;
    // The date's year field has 16 bits, so later years are refused before the cast could cut
    // them.
    if (fullYear > 65535)
        return QB4_ERR_OVERFLOW;
    uint32_t month = 1;
    // `day` counts from 0 and is below the year's length, so this stops by December. Day 60 of
    // 1904 loses 31 and 29 and becomes 0 in month 3, which is 1 March.
    while (day >= monthLength(fullYear, month)) {
        day -= monthLength(fullYear, month);
        ++month;
    }
    qb4_date date{};
    date.year = static_cast<uint16_t>(fullYear);
    date.month = static_cast<uint16_t>(month);
    date.day = static_cast<uint16_t>(day + 1);
    date.hour = static_cast<uint16_t>((seconds / 3600) % 24);
    date.minute = static_cast<uint16_t>((seconds / 60) % 60);
    date.second = static_cast<uint16_t>(seconds % 60);
    auto* c = static_cast<qb4_com_t*>(com);
    qb4_l_memset(c, out, 0, sizeof *out);
    qb4_l_memcpy(c, out, sizeof *out, &date, sizeof date);
    return QB4_OK;
}

qb4_retcode qb4_com_convert_date_to_time(void* com, const qb4_date* date, uint64_t* seconds)
{
    if (!com || !date || !seconds)
        return QB4_ERR_ARG;
    // The month is checked before monthLength runs, as the last test indexes by it. Second 60 is
    // accepted and counts into the next minute, so 23:59:60 gives the same time as 00:00:00 of the
    // following day.
    if (date->year < 1904 || date->month < 1 || date->month > 12 || date->day < 1 || date->day > 31 ||
        date->hour > 23 || date->minute > 59 || date->second > 60 || date->day > monthLength(date->year, date->month))
        return QB4_ERR_ARG;
    const uint64_t years = date->year - 1904u;
    // Whole cycles are added at once, which leaves fewer than 400 years for the loop. 1 March 1904
    // comes to 31 + 29 = 60 days, or 5,184,000 seconds.
    uint64_t days = kDaysPer400 * (years / 400);
    for (uint64_t y = 1904 + (years / 400) * 400; y < date->year; ++y)
        days += leap(y) ? 366 : 365;
    for (uint32_t m = 1; m < date->month; ++m)
        days += monthLength(date->year, m);
    *seconds = (days + date->day - 1) * 86400ull + date->hour * 3600ull + date->minute * 60ull + date->second;
    return QB4_OK;
}

} // extern "C"
