// Sample-table caches: one sliding window per table and used track, filled from the file in steps of at
// most 1000 entries, with the cache budget split among the used tracks.
#include "qb4_bytes.h"

using namespace qb4;

namespace {

// Both fill functions decode from a stack buffer of kRawBytes, here 12000 bytes, so raising this
// step grows their stack frames, and stepSize must not hand out a larger step than this.
constexpr uint32_t kMaxStep = 1000;
// Largest raw entry (stsc, 12 bytes) times the largest step.
constexpr uint32_t kRawBytes = kMaxStep * 12;

// Being constexpr, the result can serve as a case label. The reference to a five-character array
// accepts four-character codes plus the terminator, so a code of another length does not compile.
constexpr uint32_t T(const char (&s)[5]) { return QB4_FOURCC(s[0], s[1], s[2], s[3]); }

// Element numbers are 1-based and end is exclusive, so a window with first 41 and end 61 holds 20
// elements, 41 to 60.
uint32_t held(const qb4_table_window& w) { return w.end - w.first; }
// Zero is no element number, so first == 0 marks a window that was reset. The fill functions also
// set first and end to the same non-zero number just before their first read, which counts as
// empty too.
bool empty(const qb4_table_window& w) { return w.first == 0 || w.end == w.first; }
// Valid for first <= e < end. The buffer is linear, not a ring: element first sits in slot head,
// the others follow without gaps, and tail - head equals end - first. The slot number is widened
// to 64 bits before the multiplication so that a large window cannot wrap it.
uint8_t* slot(qb4_table_window& w, uint32_t e) { return w.buffer + uint64_t(w.head + (e - w.first)) * w.elem_size; }
template <typename E>
E& at(qb4_table_window& w, uint32_t e)
{
    // E must be the type convert stores for this kind, with elem_size equal to its size. The size
    // and sync tables use uint32_t, the chunk offsets uint64_t.
    return *reinterpret_cast<E*>(slot(w, e));
}

void reset(qb4_table_window& w)
{
    // Forgets the contents but keeps the buffer, the capacity and the table description, so the
    // window can be filled again without an allocation.
    w.first = w.end = w.head = w.tail = 0;
}

// Names the kinds whose fills must leave at least one old element in the window. stts, ctts and
// stsc entries get their sample numbers from a neighbour. stss entries need no numbering, but a
// key may fall between two of them: with sync samples 10 and 50, sample 30 is covered only while
// both are held together.
bool keepsAnchor(const qb4_table_window& w)
{
    return w.kind == T("stts") || w.kind == T("ctts") || w.kind == T("stsc") || w.kind == T("stss");
}

// Converts n raw entries (entry numbers s..s+n-1) into the slots starting at `to`.
void convert(qb4_table_window& w, const uint8_t* raw, uint32_t s, uint32_t n, uint32_t to, uint64_t rawStart)
{
    // The position fields of stts, ctts and stsc elements are stored as 0 here, because the file
    // holds just counts, deltas and chunk numbers. numberForward or numberBackward must run over
    // the new elements before a lookup uses them.
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* dst = w.buffer + uint64_t(to + i) * w.elem_size;
        switch (w.kind) {
        case T("stts"): {
            qb4_stts_elem e{0, 0, be32(raw + 8 * i), be32(raw + 8 * i + 4)};
            *reinterpret_cast<qb4_stts_elem*>(dst) = e;
            break;
        }
        case T("ctts"): {
            qb4_ctts_elem e{0, be32(raw + 8 * i), be32(raw + 8 * i + 4)};
            *reinterpret_cast<qb4_ctts_elem*>(dst) = e;
            break;
        }
        case T("stsc"): {
            qb4_stsc_elem e{0, be32(raw + 12 * i), be32(raw + 12 * i + 4), be32(raw + 12 * i + 8)};
            *reinterpret_cast<qb4_stsc_elem*>(dst) = e;
            break;
        }
        // 32-bit offsets are widened to 64 bits, so the chunk offset window has one element type
        // whether the table is stco or co64.
        case T("stco"):
            *reinterpret_cast<uint64_t*>(dst) = be32(raw + 4 * i);
            break;
        case T("co64"):
            *reinterpret_cast<uint64_t*>(dst) = be64(raw + 8 * i);
            break;
        case T("stz2"): {
            uint32_t v = 0;
            if (w.raw_size == 2)
                v = be16(raw + 2 * i);
            else if (w.raw_size == 1)
                v = raw[i];
            else {
                // 4-bit entries: entry e sits in byte (e - 1) / 2 of the table, high nibble first.
                const uint64_t e = uint64_t(s) + i;
                // rawStart is the table byte at which the read began, so it is subtracted from the
                // table position. For entries 2 to 4 the read covers bytes 0 and 1: entry 2 is the
                // low half of byte 0, entry 3 the high half of byte 1, entry 4 its low half.
                const uint8_t byte = raw[(e - 1) / 2 - rawStart];
                v = (e & 1) ? byte >> 4 : byte & 0x0F;
            }
            *reinterpret_cast<uint32_t*>(dst) = v;
            break;
        }
        default: // stsz, stss
            *reinterpret_cast<uint32_t*>(dst) = be32(raw + 4 * i);
            break;
        }
    }
}

// Reads the raw bytes of entries s..s+n-1; rawStart is the table byte of the first byte read.
qb4_retcode readRaw(qb4_play_t* play, const qb4_table_window& w, uint32_t s, uint32_t n, uint8_t* raw,
                    uint64_t* rawStart)
{
    uint64_t from = 0, bytes = 0;
    // A raw_size of 0 stands for 4-bit entries, whose range may begin or end in the middle of a
    // byte. The last entry s + n - 1 lies in byte (s + n - 2) / 2. With s = 2 and n = 3, from is 0
    // and bytes is 3 / 2 - 0 + 1 = 2.
    if (w.raw_size == 0) {
        from = (uint64_t(s) - 1) / 2;
        bytes = (uint64_t(s) + n - 2) / 2 - from + 1;
    } else {
        from = (uint64_t(s) - 1) * w.raw_size;
        bytes = uint64_t(n) * w.raw_size;
    }
    *rawStart = from;
    return qb4_l_fread_at(play->com, play->file, w.table_pos + from, raw, bytes);
}

// Numbering of the stts, ctts and stsc elements from their neighbours; 4096 when the table cannot be numbered.
struct Numbering {
    uint32_t sampleCount, chunkCount;
    // The decode time at which the table's last stts entry is taken to end. It is the starting
    // point when times are counted backward from the table end.
    uint64_t bound;
};

// The table's last stsc entry spans the chunks from its first_chunk to the chunk count, so that
// first_chunk must lie within the chunks.
bool lastStscSpansChunks(qb4_table_window& w, uint32_t e, const Numbering& k)
{
    // Entries before the last one pass unchecked here, as their span comes from the next entry.
    // The check also keeps the subtraction chunkCount - first_chunk in covered from wrapping.
    return e != w.total || at<qb4_stsc_elem>(w, e).first_chunk <= k.chunkCount;
}

// Numbers the new elements from..end-1 in ascending order, each from its predecessor. The element
// before `from` must already be numbered if it is held. Tables other than stts, ctts and stsc pass
// through unchanged.
qb4_retcode numberForward(qb4_table_window& w, uint32_t from, const Numbering& k)
{
    for (uint32_t e = from; e < w.end; ++e) {
        // Without a predecessor the element must be entry 1 of the table, since a forward fill
        // starts there when the window is empty and otherwise keeps an old element of these kinds.
        // It therefore starts at sample 1 and time 0.
        const bool anchor = e > w.first;
        if (w.kind == T("stts")) {
            auto& cur = at<qb4_stts_elem>(w, e);
            if (!anchor) {
                cur.first_sample = 1;
                cur.decode_time = 0;
                continue;
            }
            const auto& prev = at<qb4_stts_elem>(w, e - 1);
            const uint64_t first = uint64_t(prev.first_sample) + prev.count;
            uint64_t time = 0;
            // Sample numbers are 32 bits wide, so the sum is formed in 64 bits and checked before
            // it is narrowed. With a previous entry at sample 1, time 0, count 10 and delta 5,
            // this one starts at sample 11 and time 50.
            if (first > 0xFFFFFFFFull || __builtin_add_overflow(prev.decode_time, uint64_t(prev.count) * prev.delta, &time))
                return QB4_ERR_MALFORMED;
            cur.first_sample = static_cast<uint32_t>(first);
            cur.decode_time = time;
        } else if (w.kind == T("ctts")) {
            auto& cur = at<qb4_ctts_elem>(w, e);
            if (!anchor) {
                cur.first_sample = 1;
                continue;
            }
            const auto& prev = at<qb4_ctts_elem>(w, e - 1);
            const uint64_t first = uint64_t(prev.first_sample) + prev.count;
            if (first > 0xFFFFFFFFull)
                return QB4_ERR_MALFORMED;
            cur.first_sample = static_cast<uint32_t>(first);
        } else if (w.kind == T("stsc")) {
            auto& cur = at<qb4_stsc_elem>(w, e);
            if (!lastStscSpansChunks(w, e, k))
                return QB4_ERR_MALFORMED;
            if (!anchor) {
                cur.first_sample = 1;
                continue;
            }
            const auto& prev = at<qb4_stsc_elem>(w, e - 1);
            // Chunk numbers may repeat but not fall, otherwise the unsigned difference in the next
            // step would wrap to a huge sample count.
            if (cur.first_chunk < prev.first_chunk)
                return QB4_ERR_MALFORMED;
            // An stsc entry gives no length of its own, so the previous run is measured by the
            // distance between the two first chunks. Runs starting at chunks 1 and 5 with 3
            // samples per chunk put this entry 4 * 3 = 12 samples after the previous one.
            const uint64_t first = prev.first_sample + uint64_t(cur.first_chunk - prev.first_chunk) * prev.samples_per_chunk;
            if (first > 0xFFFFFFFFull)
                return QB4_ERR_MALFORMED;
            cur.first_sample = static_cast<uint32_t>(first);
        }
    }
    return QB4_OK;
}

// Numbers new elements in descending order, each from its successor, because the first sample of
// an entry in the middle of a table can't be known without reading what comes before or after it.
// The result therefore depends on the table agreeing with the sample count, chunk count and time
// bound in k.
qb4_retcode numberBackward(qb4_table_window& w, uint32_t to, bool anchored, const Numbering& k)
{
    // Elements first..to-1 are new; element `to` (when anchored) is the held one after them.
    for (uint32_t e = to; e-- > w.first;) {
        const bool hasNext = anchored || e + 1 < to;
        if (w.kind == T("stts")) {
            auto& cur = at<qb4_stts_elem>(w, e);
            // The table's last entry has no successor, so it is placed to end just at the track's
            // limits. With 100 samples, a bound of 1000 and a last entry of count 10 and delta 5,
            // nextFirst is 101 and the entry starts at sample 91 and time 950.
            uint64_t nextFirst = uint64_t(k.sampleCount) + 1, nextTime = k.bound;
            if (hasNext) {
                nextFirst = at<qb4_stts_elem>(w, e + 1).first_sample;
                nextTime = at<qb4_stts_elem>(w, e + 1).decode_time;
            }
            const uint64_t span = uint64_t(cur.count) * cur.delta;
            // Checked before the subtractions below, which are unsigned and would wrap if the
            // entry were longer than what precedes its successor.
            if (cur.count > nextFirst || span > nextTime)
                return QB4_ERR_MALFORMED;
            cur.first_sample = static_cast<uint32_t>(nextFirst - cur.count);
            cur.decode_time = nextTime - span;
        } else if (w.kind == T("ctts")) {
            auto& cur = at<qb4_ctts_elem>(w, e);
            const uint64_t nextFirst = hasNext ? at<qb4_ctts_elem>(w, e + 1).first_sample : uint64_t(k.sampleCount) + 1;
            if (cur.count > nextFirst)
                return QB4_ERR_MALFORMED;
            cur.first_sample = static_cast<uint32_t>(nextFirst - cur.count);
        } else if (w.kind == T("stsc")) {
            auto& cur = at<qb4_stsc_elem>(w, e);
            if (!lastStscSpansChunks(w, e, k))
                return QB4_ERR_MALFORMED;
            // One past the last chunk acts as the first chunk of an imaginary next entry. With 20
            // chunks and a last entry from chunk 18 on at 4 samples each, samples is (21 - 18) * 4
            // = 12.
            uint64_t nextFirst = uint64_t(k.sampleCount) + 1, nextChunk = uint64_t(k.chunkCount) + 1;
            if (hasNext) {
                nextFirst = at<qb4_stsc_elem>(w, e + 1).first_sample;
                nextChunk = at<qb4_stsc_elem>(w, e + 1).first_chunk;
            }
            if (cur.first_chunk > nextChunk)
                return QB4_ERR_MALFORMED;
            const uint64_t samples = (nextChunk - cur.first_chunk) * cur.samples_per_chunk;
            // Requires the resulting first sample to be 1 or more, as sample numbers start at 1.
            if (samples + 1 > nextFirst)
                return QB4_ERR_MALFORMED;
            cur.first_sample = static_cast<uint32_t>(nextFirst - samples);
        }
    }
    return QB4_OK;
}

// Chooses how many entries the next fill reads: at most the capacity, the step limit and the
// entries still available. A result of 0 tells the caller that the table is exhausted in that
// direction.
uint32_t stepSize(const qb4_table_window& w, uint32_t available)
{
    uint32_t n = w.capacity < kMaxStep ? w.capacity : kMaxStep;
    if (n > available)
        n = available;
    // A full-capacity step would push out the old elements, so one slot is left for the neighbour.
    // A window of 100 slots over 5000 entries reads 100 entries when empty and 99 afterwards. A
    // window that can hold the whole table needs no such slot.
    if (keepsAnchor(w) && !empty(w) && w.capacity != 1 && n >= w.capacity && w.capacity != w.total)
        n = w.capacity - 1;
    return n;
}

// Fills forward from the window's end (from entry 1 when empty). Reads nothing when the table is exhausted.
qb4_retcode qb4_l_play_cache_fread_forward(qb4_play_t* play, qb4_table_window& w, const Numbering& k, uint32_t* got)
{
    *got = 0;
    // Setting both ends to 1 keeps the window empty for stepSize, which may then use the full
    // capacity, and makes the read start at entry 1.
    if (empty(w)) {
        w.first = w.end = 1;
        w.head = w.tail = 0;
    }
    if (w.end > w.total)
        return QB4_OK;
    const uint32_t n = stepSize(w, w.total - w.end + 1);
    if (n == 0)
        return QB4_OK;
    uint32_t count = held(w);
    // The new entries don't fit behind the tail, so the youngest held elements slide to the front
    // and the oldest are dropped. With capacity 100, 100 held and n = 99, keep is 1 and drop is
    // 99. The copy runs upward because the ranges may overlap and the target lies lower.
    if (w.tail + n > w.capacity) {
        const uint32_t keep = count < w.capacity - n ? count : w.capacity - n;
        const uint32_t drop = count - keep;
        for (uint32_t i = 0; i < keep; ++i)
            for (uint32_t b = 0; b < w.elem_size; ++b)
                w.buffer[uint64_t(i) * w.elem_size + b] = w.buffer[uint64_t(w.head + drop + i) * w.elem_size + b];
        w.head = 0;
        w.tail = keep;
        w.first += drop;
        count = keep;
    }
    uint8_t raw[kRawBytes];
    uint64_t rawStart = 0;
    const uint32_t s = w.end;
    // end and tail move only after the read succeeds, so a read error leaves a window that is
    // still consistent, though perhaps with fewer old elements.
    qb4_retcode rc = readRaw(play, w, s, n, raw, &rawStart);
    if (rc != QB4_OK)
        return rc;
    convert(w, raw, s, n, w.tail, rawStart);
    w.tail += n;
    w.end += n;
    *got = n;
    rc = numberForward(w, s, k);
    // The new elements are already counted in the window at this point. Dropping everything keeps
    // later lookups from using elements that were not numbered.
    if (rc != QB4_OK)
        reset(w);
    return rc;
}

// Fills backward before the window's first element (the table's last entries when empty).
qb4_retcode qb4_l_play_cache_fread_backward(qb4_play_t* play, qb4_table_window& w, const Numbering& k, uint32_t* got)
{
    *got = 0;
    const bool wasEmpty = empty(w);
    if (wasEmpty) {
        // Places the empty window just behind the last entry and at the top of the buffer, so the
        // elements can grow downward from there.
        w.first = w.end = w.total + 1;
        w.head = w.tail = w.capacity;
    }
    const uint32_t n = stepSize(w, w.first - 1);
    if (n == 0)
        return QB4_OK;
    uint32_t count = held(w);
    // The mirror image of the forward case: the elements with the lowest numbers are kept and
    // moved to the top of the buffer, and those at the end are dropped. The copy runs downward
    // because the target lies higher and may overlap the source.
    if (w.head < n) {
        const uint32_t keep = count < w.capacity - n ? count : w.capacity - n;
        for (uint32_t i = keep; i-- > 0;)
            for (uint32_t b = 0; b < w.elem_size; ++b)
                w.buffer[uint64_t(w.capacity - keep + i) * w.elem_size + b] = w.buffer[uint64_t(w.head + i) * w.elem_size + b];
        w.head = w.capacity - keep;
        w.tail = w.capacity;
        w.end = w.first + keep;
        count = keep;
    }
    uint8_t raw[kRawBytes];
    uint64_t rawStart = 0;
    const uint32_t s = w.first - n;
    qb4_retcode rc = readRaw(play, w, s, n, raw, &rawStart);
    if (rc != QB4_OK)
        return rc;
    convert(w, raw, s, n, w.head - n, rawStart);
    w.head -= n;
    const uint32_t oldFirst = w.first;
    w.first -= n;
    *got = n;
    // count is what remained after the slide, so it tells whether element oldFirst is held and can
    // serve as the starting point. Otherwise the numbering starts from the track's limits.
    rc = numberBackward(w, oldFirst, count > 0, k);
    if (rc != QB4_OK)
        reset(w);
    return rc;
}

// The keys a window answers: [first, end) in sample numbers, times, chunk or element numbers.
struct Range {
    uint64_t first, end;
};

// Time and Sample are told apart for stts only. For the other kinds covered picks the range by the
// table kind, so Element and Sync mainly tell the reader what the value means.
enum class Key { Sample, Time, Element, Sync };

// Gives the keys that can be answered without reading. An empty window gives {0, 0}, and the end
// of 0 is what qb4_l_play_cache_get_update_start_position takes as nothing held.
Range covered(qb4_table_window& w, Key key, const Numbering& k)
{
    if (empty(w))
        return {0, 0};
    switch (w.kind) {
    case T("stts"): {
        const auto& a = at<qb4_stts_elem>(w, w.first);
        const auto& b = at<qb4_stts_elem>(w, w.end - 1);
        if (key == Key::Time)
            return {a.decode_time, b.decode_time + uint64_t(b.count) * b.delta};
        return {a.first_sample, uint64_t(b.first_sample) + b.count};
    }
    case T("ctts"): {
        const auto& a = at<qb4_ctts_elem>(w, w.first);
        const auto& b = at<qb4_ctts_elem>(w, w.end - 1);
        return {a.first_sample, uint64_t(b.first_sample) + b.count};
    }
    case T("stsc"): {
        const auto& a = at<qb4_stsc_elem>(w, w.first);
        const auto& b = at<qb4_stsc_elem>(w, w.end - 1);
        // The span of the last held element is known only when it is the table's last (whose
        // first_chunk the numbering has held to the chunk count).
        if (w.end == w.total + 1)
            return {a.first_sample, b.first_sample + uint64_t(k.chunkCount - b.first_chunk + 1) * b.samples_per_chunk};
        // The last held element is left out of the range but stays in the window, where it
        // supplies the end of the run before it. A window with a single stsc element that is not
        // the table's last thus covers nothing, and cover goes on reading.
        return {a.first_sample, b.first_sample};
    }
    case T("stss"):
        // The range includes the gaps between the held sync samples, so a covered key need not be
        // a sync sample itself. Held values 10, 50 and 90 answer the keys 10 to 90.
        return {at<uint32_t>(w, w.first), uint64_t(at<uint32_t>(w, w.end - 1)) + 1};
    default:
        return {w.first, w.end};
    }
}

// Makes the window cover the key, filling from the nearest of the table start, the window and the table end.
qb4_retcode cover(qb4_play_t* play, qb4_table_window& w, Key key, uint64_t value, uint64_t limit, const Numbering& k)
{
    Range r = covered(w, key, k);
    uint32_t decision = 0;
    qb4_retcode rc = qb4_l_play_cache_get_update_start_position(value, r.first, r.end, limit, &decision);
    // Keys at or past the limit end here as absent and leave the window untouched.
    if (rc != QB4_OK || decision == 0)
        return rc;
    if (!w.buffer || w.capacity == 0)
        return QB4_ERR_ABSENT;
    // Decisions 1 and 5 read forward, from the table start or from the window's end. Decisions 2
    // and 6 read backward, from the window's first element or from the table end. The two that
    // start at an end of the table need the window emptied first.
    const bool forward = decision == 1 || decision == 5;
    if (decision == 1 || decision == 6)
        reset(w);
    // Each pass slides the window by one step, so a distant key costs several reads while the
    // memory stays within the capacity. The loop ends because each fill moves on in one direction
    // until the key is covered, passed, or no entry is left.
    for (;;) {
        uint32_t got = 0;
        rc = forward ? qb4_l_play_cache_fread_forward(play, w, k, &got) : qb4_l_play_cache_fread_backward(play, w, k, &got);
        if (rc != QB4_OK)
            return rc;
        r = covered(w, key, k);
        if (value >= r.first && value < r.end)
            return QB4_OK;
        // Gone past the key (inconsistent numbering) or nothing more to read.
        if (got == 0 || (forward && value < r.first) || (!forward && value >= r.end))
            return QB4_ERR_ABSENT;
    }
}

// The last held element whose start is at or before the key, by a binary search over the held
// elements. No cursor of the last lookup is kept and no scan runs from it or from a window edge:
// the element found is the same, and a window of at most its capacity costs a few comparisons.
template <typename Start>
uint32_t lastAtOrBefore(qb4_table_window& w, uint64_t value, Start start)
{
    // The window must cover the value, so that element lo starts at or before it. With starts 1,
    // 11, 21 and 31 for elements 1 to 4 and value 25, mid 3 becomes lo, mid 4 becomes hi, and 3 is
    // returned. Among equal starts the last one wins, which steps over entries with a count of 0.
    uint32_t lo = w.first, hi = w.end; // answer in [lo, hi)
    while (hi - lo > 1) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (start(mid) <= value)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

Numbering numbering(const qb4_track_cache* cache)
{
    return Numbering{cache->sample_count, cache->chunk_count, cache->duration_bound};
}

// Describes the table only. Buffer, capacity and contents are left alone, so the window should
// have been emptied before it is pointed at a table.
void setWindow(qb4_table_window& w, uint32_t kind, uint64_t pos, uint32_t raw, uint32_t elem, uint32_t total)
{
    w.kind = kind;
    w.table_pos = pos;
    w.raw_size = raw;
    w.elem_size = elem;
    w.total = total;
}

// Clearing buffers_allocated makes the next qb4_l_play_cache_get_track allocate again, with the
// capacities in force at that time. The record itself survives.
void freeBuffers(qb4_com_t* com, qb4_track_cache* record)
{
    for (auto& w : record->win) {
        qb4_l_com_free(com, w.buffer);
        w.buffer = nullptr;
        reset(w);
    }
    record->buffers_allocated = 0;
}

// Shares a used track's budget with its fragment state: the random-access table takes `rate` percent,
// the truns what is left (the moov windows and the fragment state take turns with it).
qb4_retcode assignFragmentBudgets(qb4_play_t* play, uint32_t rate, qb4_track_cache* c, uint64_t* budget)
{
    qb4_frgmnt_track* st = c->frgmnt;
    // The share is taken off the budget even for a track without fragment state. With 10000 bytes
    // and a rate of 10, the random-access table gets 1000, the caller goes on with 9000 for the
    // moov windows, and frag_budget becomes 8976, or 8776 in DECE mode.
    const uint64_t ra = *budget * rate / 100;
    *budget -= ra;
    if (!st)
        return QB4_OK;
    if (*budget < 24)
        return QB4_ERR_NOMEM;
    uint64_t fragment = *budget - 24;
    // DECE mode sets 200 bytes more aside.
    if (play->dece_option == 1) {
        if (fragment < 200)
            return QB4_ERR_NOMEM;
        fragment -= 200;
    }
    st->ra_budget = ra;
    st->frag_budget = fragment;
    st->in_use = 0;
    return QB4_OK;
}

// Every used track lets go of its moov windows and its fragment truns.
void releaseAll(qb4_play_t* play, int full)
{
    for (qb4_track_cache* c = play->cache_first; c; c = c->next) {
        qb4_l_play_frgmnt_free_track(play->com, play->dece_option, full, c);
        freeBuffers(play->com, c);
    }
}

// Empties the traf arrays of both moof slots (the moof offsets stay).
void clearFragmentSlots(qb4_play_t* play)
{
    if (qb4_frgmnt_cache* fc = play->fragment_cache)
        for (auto& slot : fc->slot)
            qb4_l_play_frgmnt_clear_trafs(play, &slot);
}

// Splits what is left of the cache budget among the used tracks, then among the six windows of
// each. It sets sizes only; the buffers come later from qb4_l_play_cache_get_track. Buffers must
// be released beforehand, because a changed capacity would no longer match an existing allocation.
qb4_retcode qb4_l_play_cache_assign_capacity(qb4_play_t* play)
{
    uint32_t used = 0;
    for (qb4_track_cache* c = play->cache_first; c; c = c->next)
        ++used;
    if (used == 0)
        return QB4_OK;
    const qb4_com_t* com = play->com;
    const qb4_frgmnt_cache* fragments = play->fragment_cache;
    // The inner choice caps cache_used at the limit, so the unsigned subtraction gives 0 rather
    // than wrapping. With fragments one more share is divided off and not given to a track.
    const uint64_t perTrack = (com->cache_limit - (com->cache_used < com->cache_limit ? com->cache_used : com->cache_limit)) /
                              (fragments ? uint64_t(used) + 1 : used);
    for (qb4_track_cache* c = play->cache_first; c; c = c->next) {
        qb4_trak_smplgrp* trak = nullptr;
        if (qb4_l_play_search_trak_smplgrp_by_index(play->top.used_first, c->track, &trak) != QB4_OK)
            return QB4_ERR_INTERNAL;
        uint64_t budget = perTrack;
        if (fragments) {
            const qb4_retcode rc = assignFragmentBudgets(play, fragments->ra_rate, c, &budget);
            if (rc != QB4_OK)
                return rc;
        }
        if (budget < 48)
            return QB4_ERR_NOMEM;
        budget -= 48; // block headers of the six buffers
        const bool stz2 = trak->size_type == T("stz2");
        const bool co64 = trak->chunk_type == T("co64");
        c->sample_count = trak->stsz.count;
        c->chunk_count = trak->chof.count;
        setWindow(c->win[QB4_WIN_STTS], T("stts"), trak->stts.table.offset, 8, 24, trak->stts.count);
        setWindow(c->win[QB4_WIN_CTTS], T("ctts"), trak->ctts.table.offset, 8, 12, trak->ctts.count);
        // A 4-bit field size gives 4 / 8 = 0, the raw_size value that readRaw and convert take as
        // half-byte entries. A constant sample size sets the total to 0, so no memory goes to a
        // table that lookups don't read.
        setWindow(c->win[QB4_WIN_SIZE], stz2 ? T("stz2") : T("stsz"), trak->stsz.table.offset,
                  stz2 ? trak->field_size / 8 : 4, 4, trak->constant_size ? 0 : trak->stsz.count);
        setWindow(c->win[QB4_WIN_STSC], T("stsc"), trak->stsc.table.offset, 12, 16, trak->stsc.count);
        setWindow(c->win[QB4_WIN_CHOF], co64 ? T("co64") : T("stco"), trak->chof.table.offset, co64 ? 8 : 4, 8,
                  trak->chof.count);
        setWindow(c->win[QB4_WIN_STSS], T("stss"), trak->stss.table.offset, 4, 4, trak->stss.count);
        bool done[QB4_WIN_COUNT] = {};
        for (auto& w : c->win)
            w.capacity = 0;
        // Each pass settles the table with the fewest entries, so what a small table leaves over
        // goes to the larger ones. Take 12000 bytes and tables of 10 entries at 24 bytes, 400 at 8
        // and 5000 at 4. The first pass allows 333 entries and uses 10, the second allows 980 and
        // uses 400, and the third gives the last table 8560 / 4 = 2140.
        for (int pass = 0; pass < QB4_WIN_COUNT; ++pass) {
            uint64_t sum = 0;
            int smallest = -1;
            for (int i = 0; i < QB4_WIN_COUNT; ++i) {
                if (done[i] || c->win[i].total == 0)
                    continue;
                sum += c->win[i].elem_size;
                if (smallest < 0 || c->win[i].total < c->win[smallest].total)
                    smallest = i;
            }
            if (sum == 0)
                break;
            const uint64_t each = budget / sum;
            // Two slots are the least with which a window can keep a neighbour and still read a
            // new entry. A capacity of 1 therefore arises only for a table with a single entry.
            if (each < 2)
                return QB4_ERR_NOMEM;
            qb4_table_window& w = c->win[smallest];
            w.capacity = static_cast<uint32_t>(w.total < each ? w.total : each);
            budget -= uint64_t(w.capacity) * w.elem_size;
            done[smallest] = true;
        }
        qb4_table_window& sizes = c->win[QB4_WIN_SIZE];
        // With an even capacity, a full window that starts at entry 1 ends on a byte boundary for
        // 4-bit entries: 7 slots become 6. Windows of 2 or fewer stay as they are, so that they
        // don't fall below the minimum.
        if (sizes.kind == T("stz2") && sizes.capacity > 2 && (sizes.capacity & 1))
            --sizes.capacity;
    }
    return QB4_OK;
}

qb4_retcode getRecord(qb4_play_t* play, const qb4_trak_smplgrp* trak, qb4_track_cache* cache)
{
    return play && trak && cache ? QB4_OK : QB4_ERR_ARG;
}

// Preconditions of a table lookup: a key, the boxes the table needs, entries and samples.
qb4_retcode tableReady(qb4_play_t* play, const qb4_trak_smplgrp* trak, qb4_track_cache* cache, uint64_t key,
                       bool boxes, uint32_t entries)
{
    const qb4_retcode rc = getRecord(play, trak, cache);
    if (rc != QB4_OK || key == 0)
        return rc != QB4_OK ? rc : QB4_ERR_ARG;
    if (!boxes || !trak->size_type)
        return QB4_ERR_MALFORMED;
    return entries == 0 || cache->sample_count == 0 ? QB4_ERR_ABSENT : QB4_OK;
}

// Element `n` (1-based, at most `count`) of a window keyed by element number.
template <typename E>
qb4_retcode element(qb4_play_t* play, qb4_track_cache* cache, int win, uint32_t n, uint32_t count, E* out)
{
    // The caller has ruled out n == 0. The limit of count + 1 makes cover reject a larger n before
    // it reads anything.
    qb4_table_window& w = cache->win[win];
    const qb4_retcode rc = cover(play, w, Key::Element, n, uint64_t(count) + 1, numbering(cache));
    if (rc != QB4_OK)
        return rc;
    *out = at<E>(w, n);
    return QB4_OK;
}

} // namespace

extern "C" {

// Picks the cheapest way to a key by comparing distances in key units, with ties going to the
// table start or the forward read. For limit 101 and a window over [41, 61): key 10 gives 1, key
// 30 gives 2, key 50 gives 0, key 70 gives 5 and key 90 gives 6.
qb4_retcode qb4_l_play_cache_get_update_start_position(uint64_t key, uint64_t first, uint64_t end, uint64_t limit,
                                                       uint32_t* decision)
{
    if (!decision)
        return QB4_ERR_ARG;
    if (key >= limit)
        return QB4_ERR_ABSENT;
    if (end == 0)
        *decision = limit - key < key ? 6 : 1;
    else if (key < first)
        *decision = first - key < key ? 2 : 1;
    else if (key >= end)
        *decision = limit - key < key - end ? 6 : 5;
    else
        *decision = 0;
    return QB4_OK;
}

// Adds a track to the used ones and splits the budget anew. A track already in use returns at once
// and keeps its windows. The track header and the fragment cache are obtained first, so a failure
// there leaves the other tracks' buffers in place.
qb4_retcode qb4_l_play_cache_use_track(qb4_play_t* play, uint32_t track)
{
    if (!play || track == 0)
        return QB4_ERR_ARG;
    for (qb4_track_cache* c = play->cache_first; c; c = c->next)
        if (c->track == track)
            return QB4_OK;
    qb4_trak_hdgrp* header = nullptr;
    qb4_retcode rc = qb4_l_play_search_trak_hdgrp_by_index(play->top.moov.trak_first, track, &header);
    if (rc != QB4_OK)
        return rc;
    const bool fragmented = play->top.moov.trex_first != nullptr;
    if (fragmented && !play->fragment_cache &&
        (rc = qb4_l_play_frgmnt_get_cache(play->com, play->dece_option, play->top.moov.trak_first,
                                          &play->fragment_cache)) != QB4_OK)
        return rc;
    // The other tracks give up their buffers because their capacities are about to shrink. Their
    // records stay listed and get new buffers on their next qb4_l_play_cache_get_track.
    releaseAll(play, 0);
    clearFragmentSlots(play);
    auto* record = alloc<qb4_track_cache>(play->com, QB4_MEM_CACHE);
    if (!record)
        return QB4_ERR_NOMEM;
    if (fragmented && !(record->frgmnt = alloc<qb4_frgmnt_track>(play->com, QB4_MEM_CACHE))) {
        qb4_l_com_free(play->com, record);
        return QB4_ERR_NOMEM;
    }
    record->track = track;
    // The header's duration limits the times that can be looked up and is where numberBackward
    // starts counting decode times.
    record->duration_bound = header->duration;
    append(play->cache_first, play->cache_last, record);
    return qb4_l_play_cache_assign_capacity(play);
}

// The record is unlinked before its memory is freed, with cache_last moved back if it was the last
// one. A track that is not in use is no error: the remaining windows are still released and the
// budget is split again.
qb4_retcode qb4_l_play_cache_unuse_track(qb4_play_t* play, uint32_t track)
{
    if (!play || track == 0)
        return QB4_ERR_ARG;
    qb4_track_cache* prev = nullptr;
    for (qb4_track_cache* c = play->cache_first; c; prev = c, c = c->next) {
        if (c->track != track)
            continue;
        (prev ? prev->next : play->cache_first) = c->next;
        if (play->cache_last == c)
            play->cache_last = prev;
        qb4_l_play_frgmnt_free_track(play->com, play->dece_option, 1, c);
        freeBuffers(play->com, c);
        qb4_l_com_free(play->com, c);
        break;
    }
    releaseAll(play, 0);
    return qb4_l_play_cache_assign_capacity(play);
}

// Hands out the record of a used track and allocates its buffers on first need after a split. The
// list keeps ownership. The call must come before table lookups, since cover reports a window
// without a buffer as absent when it would have to read.
qb4_retcode qb4_l_play_cache_get_track(qb4_play_t* play, uint32_t track, qb4_track_cache** out)
{
    if (!play || track == 0 || !out)
        return QB4_ERR_ARG;
    qb4_track_cache* c = play->cache_first;
    while (c && c->track != track)
        c = c->next;
    if (!c)
        return QB4_ERR_ABSENT;
    if (!c->buffers_allocated) {
        for (auto& w : c->win) {
            reset(w);
            // Windows of tables without entries have capacity 0 and stay without a buffer.
            if (w.capacity == 0)
                continue;
            w.buffer = static_cast<uint8_t*>(qb4_l_com_malloc(play->com, QB4_MEM_CACHE, uint64_t(w.capacity) * w.elem_size));
            if (!w.buffer) {
                // The record stays listed, without buffers, until the next split.
                freeBuffers(play->com, c);
                return QB4_ERR_NOMEM;
            }
        }
        c->buffers_allocated = 1;
    }
    *out = c;
    return QB4_OK;
}

// Frees the buffers and, when `release` is set, the record too. It does not unlink the record, so
// the caller must take it off its list or drop the list as a whole.
qb4_retcode qb4_l_play_cache_free_track(qb4_com_t* com, int release, qb4_track_cache* record)
{
    if (!com)
        return QB4_ERR_ARG;
    if (record) {
        freeBuffers(com, record);
        if (release)
            qb4_l_com_free(com, record);
    }
    return QB4_OK;
}

qb4_retcode qb4_l_play_cache_free(int release, qb4_play_t* play)
{
    if (!play)
        return QB4_ERR_ARG;
    releaseAll(play, release);
    // Without `release` the records and their capacities stay, and later lookups can allocate
    // again. releaseAll has to come first, as it walks the records that are freed here.
    if (release) {
        qb4_l_play_frgmnt_free_cache(play->com, &play->fragment_cache);
        freeList(play->com, play->cache_first);
        play->cache_last = nullptr;
        freeList(play->com, play->memo_first);
        play->memo_last = nullptr;
    }
    return QB4_OK;
}

qb4_retcode qb4_l_play_cache_get_stts_by_sampleno(qb4_play_t* play, const qb4_trak_smplgrp* trak, uint32_t sample,
                                                  qb4_track_cache* cache, qb4_stts_elem* out)
{
    qb4_retcode rc = tableReady(play, trak, cache, sample, trak && trak->stts.payload.offset, trak ? trak->stts.count : 0);
    if (rc != QB4_OK)
        return rc;
    qb4_table_window& w = cache->win[QB4_WIN_STTS];
    const Numbering k = numbering(cache);
    // A sample past the sample count is refused by this limit and yields absent.
    rc = cover(play, w, Key::Sample, sample, uint64_t(cache->sample_count) + 1, k);
    if (rc != QB4_OK)
        return rc;
    const uint32_t e = lastAtOrBefore(w, sample, [&](uint32_t i) { return at<qb4_stts_elem>(w, i).first_sample; });
    *out = at<qb4_stts_elem>(w, e);
    return QB4_OK;
}

qb4_retcode qb4_l_play_cache_get_stts_by_mediatime(qb4_play_t* play, const qb4_trak_smplgrp* trak, uint64_t time,
                                                   qb4_track_cache* cache, qb4_stts_elem* out)
{
    // Times start at 0: the key given for the check is any non-zero value.
    qb4_retcode rc = tableReady(play, trak, cache, 1, trak && trak->stts.payload.offset, trak ? trak->stts.count : 0);
    if (rc != QB4_OK)
        return rc;
    qb4_table_window& w = cache->win[QB4_WIN_STTS];
    const Numbering k = numbering(cache);
    // The limit is exclusive: a time equal to duration_bound is already absent.
    rc = cover(play, w, Key::Time, time, cache->duration_bound, k);
    if (rc != QB4_OK)
        return rc;
    const uint32_t e = lastAtOrBefore(w, time, [&](uint32_t i) { return at<qb4_stts_elem>(w, i).decode_time; });
    *out = at<qb4_stts_elem>(w, e);
    return QB4_OK;
}

qb4_retcode qb4_l_play_cache_get_ctts(qb4_play_t* play, const qb4_trak_smplgrp* trak, uint32_t sample,
                                      qb4_track_cache* cache, qb4_ctts_elem* out)
{
    qb4_retcode rc = tableReady(play, trak, cache, sample, trak && trak->ctts.payload.offset, trak ? trak->ctts.count : 0);
    if (rc != QB4_OK)
        return rc;
    qb4_table_window& w = cache->win[QB4_WIN_CTTS];
    rc = cover(play, w, Key::Sample, sample, uint64_t(cache->sample_count) + 1, numbering(cache));
    if (rc != QB4_OK)
        return rc;
    const uint32_t e = lastAtOrBefore(w, sample, [&](uint32_t i) { return at<qb4_ctts_elem>(w, i).first_sample; });
    *out = at<qb4_ctts_elem>(w, e);
    return QB4_OK;
}

qb4_retcode qb4_l_play_cache_get_stsc(qb4_play_t* play, const qb4_trak_smplgrp* trak, uint32_t sample,
                                      qb4_track_cache* cache, qb4_stsc_elem* out, uint32_t* chunks)
{
    qb4_retcode rc = tableReady(play, trak, cache, sample, trak && trak->stsc.payload.offset && trak->chunk_type,
                                trak ? trak->stsc.count : 0);
    if (rc != QB4_OK)
        return rc;
    if (cache->chunk_count == 0)
        return QB4_ERR_ABSENT;
    qb4_table_window& w = cache->win[QB4_WIN_STSC];
    const Numbering k = numbering(cache);
    rc = cover(play, w, Key::Sample, sample, uint64_t(cache->sample_count) + 1, k);
    if (rc != QB4_OK)
        return rc;
    const uint32_t e = lastAtOrBefore(w, sample, [&](uint32_t i) { return at<qb4_stsc_elem>(w, i).first_sample; });
    *out = at<qb4_stsc_elem>(w, e);
    // covered leaves out the last held entry unless it ends the table, so e + 1 can reach w.end
    // only for the table's last entry, whose run goes to the last chunk. A run from chunk 5 with
    // the next entry at chunk 9 gives 4 chunks.
    const uint32_t nextChunk = e + 1 < w.end ? at<qb4_stsc_elem>(w, e + 1).first_chunk : cache->chunk_count + 1;
    if (nextChunk < out->first_chunk)
        return QB4_ERR_MALFORMED;
    if (chunks)
        *chunks = nextChunk - out->first_chunk;
    return QB4_OK;
}

qb4_retcode qb4_l_play_cache_get_chof(qb4_play_t* play, const qb4_trak_smplgrp* trak, uint32_t chunk,
                                      qb4_track_cache* cache, uint64_t* out)
{
    qb4_retcode rc = getRecord(play, trak, cache);
    if (rc != QB4_OK || chunk == 0 || !out)
        return rc != QB4_OK ? rc : QB4_ERR_ARG;
    if (!trak->chunk_type)
        return QB4_ERR_MALFORMED;
    if (cache->chunk_count == 0)
        return QB4_ERR_ABSENT;
    return element(play, cache, QB4_WIN_CHOF, chunk, cache->chunk_count, out);
}

qb4_retcode qb4_l_play_cache_get_smsz(qb4_play_t* play, const qb4_trak_smplgrp* trak, uint32_t sample,
                                      qb4_track_cache* cache, uint32_t* out)
{
    qb4_retcode rc = getRecord(play, trak, cache);
    if (rc != QB4_OK || sample == 0 || !out)
        return rc != QB4_OK ? rc : QB4_ERR_ARG;
    if (!trak->size_type)
        return QB4_ERR_MALFORMED;
    if (cache->sample_count == 0 || sample > cache->sample_count)
        return QB4_ERR_ABSENT;
    // With a constant size there is no table to read, and its window has neither entries nor a
    // buffer.
    if (trak->size_type == T("stsz") && trak->constant_size) {
        *out = trak->constant_size;
        return QB4_OK;
    }
    return element(play, cache, QB4_WIN_SIZE, sample, cache->sample_count, out);
}

qb4_retcode qb4_l_play_cache_get_samplesize(qb4_play_t* play, const qb4_trak_smplgrp* trak, uint32_t first,
                                            uint32_t count, qb4_track_cache* cache, uint64_t* out)
{
    qb4_retcode rc = getRecord(play, trak, cache);
    if (rc != QB4_OK || first == 0 || !out)
        return rc != QB4_OK ? rc : QB4_ERR_ARG;
    if (!trak->size_type)
        return QB4_ERR_MALFORMED;
    if (count == 0) {
        *out = 0;
        return QB4_OK;
    }
    // The sum is formed in 64 bits, so a large first and count cannot wrap past the check. The
    // whole range must lie within the track, otherwise no partial size is given.
    if (uint64_t(first) + count - 1 > cache->sample_count)
        return QB4_ERR_MALFORMED;
    if (trak->size_type == T("stsz") && trak->constant_size) {
        *out = uint64_t(count) * trak->constant_size;
        return QB4_OK;
    }
    qb4_table_window& w = cache->win[QB4_WIN_SIZE];
    const Numbering k = numbering(cache);
    rc = cover(play, w, Key::Element, first, uint64_t(cache->sample_count) + 1, k);
    if (rc != QB4_OK)
        return rc;
    uint64_t sum = 0;
    uint64_t next = first;
    const uint64_t stop = uint64_t(first) + count;
    // Adds what the window holds, then reads on from its end, where `next` stands at that moment.
    // For first 990 and count 20 with entries 1 to 1000 held, 990 to 1000 are added, the next step
    // is read, and 1001 to 1009 complete the sum.
    for (;;) {
        for (; next < stop && next < w.end; ++next)
            sum += at<uint32_t>(w, static_cast<uint32_t>(next));
        if (next >= stop)
            break;
        uint32_t got = 0;
        rc = qb4_l_play_cache_fread_forward(play, w, k, &got);
        if (rc != QB4_OK)
            return rc;
        // No further entry, or a window that has moved beyond `next`, would leave a gap in the
        // sum, so the call fails instead of returning a smaller size.
        if (got == 0 || next < w.first)
            return QB4_ERR_MALFORMED;
    }
    *out = sum;
    return QB4_OK;
}

qb4_retcode qb4_l_play_cache_is_syncsample(qb4_play_t* play, const qb4_trak_smplgrp* trak, uint32_t sample,
                                           qb4_track_cache* cache, uint32_t* flag)
{
    qb4_retcode rc = getRecord(play, trak, cache);
    if (rc != QB4_OK || sample == 0 || !flag)
        return rc != QB4_OK ? rc : QB4_ERR_ARG;
    if (!trak->stss.payload.offset || !trak->size_type)
        return QB4_ERR_MALFORMED;
    *flag = 0;
    if (trak->stss.count == 0 || cache->sample_count == 0)
        return QB4_OK;
    qb4_table_window& w = cache->win[QB4_WIN_STSS];
    // Answers samples before the first or after the last sync sample from a window that already
    // holds that end of the table. cover can't cover such keys and would read from the file on
    // each call just to report them absent.
    if (!empty(w)) {
        if ((w.first == 1 && sample < at<uint32_t>(w, w.first)) ||
            (w.end == w.total + 1 && sample > at<uint32_t>(w, w.end - 1)))
            return QB4_OK;
    }
    rc = cover(play, w, Key::Sync, sample, uint64_t(cache->sample_count) + 1, numbering(cache));
    // Absent means that the sample lies outside the sync samples or past the sample count. Both
    // count as not a sync sample, with the flag left at 0 and no error.
    if (rc == QB4_ERR_ABSENT)
        return QB4_OK;
    if (rc != QB4_OK)
        return rc;
    const uint32_t e = lastAtOrBefore(w, sample, [&](uint32_t i) { return at<uint32_t>(w, i); });
    *flag = at<uint32_t>(w, e) == sample ? 1 : 0;
    return QB4_OK;
}

qb4_retcode qb4_l_play_cache_search_syncsample(qb4_play_t* play, const qb4_trak_smplgrp* trak, uint32_t sample,
                                               int direction, qb4_track_cache* cache, uint32_t* out)
{
    qb4_retcode rc = getRecord(play, trak, cache);
    if (rc != QB4_OK || sample == 0 || !out)
        return rc != QB4_OK ? rc : QB4_ERR_ARG;
    if (!trak->stss.payload.offset || !trak->size_type)
        return QB4_ERR_MALFORMED;
    if (direction == 0 && sample == 1)
        return QB4_ERR_ARG;
    if (trak->stss.count == 0 || cache->sample_count == 0)
        return QB4_ERR_ABSENT;
    // The search excludes the given sample: forward it looks for the first sync sample at or after
    // sample + 1, backward for the last one at or before sample - 1. The addition is done in 64
    // bits, and sample 1 was refused for the backward direction, so the key is at least 1.
    const uint64_t key = direction ? uint64_t(sample) + 1 : sample - 1;
    qb4_table_window& w = cache->win[QB4_WIN_STSS];
    rc = cover(play, w, Key::Sync, key, uint64_t(cache->sample_count) + 1, numbering(cache));
    if (rc == QB4_OK) {
        const uint32_t e = lastAtOrBefore(w, key, [&](uint32_t i) { return at<uint32_t>(w, i); });
        const uint32_t v = at<uint32_t>(w, e);
        if (direction == 0 || v == key) {
            *out = v;
            return QB4_OK;
        }
        // The key falls in a gap, and the element found lies before it, so going forward the
        // answer is the next held one. With sync samples 10 and 50 and sample 20, key 21 finds 10
        // and returns 50.
        if (e + 1 < w.end) {
            *out = at<uint32_t>(w, e + 1);
            return QB4_OK;
        }
        return QB4_ERR_ABSENT;
    }
    if (rc != QB4_ERR_ABSENT || empty(w))
        return rc;
    // The key lies before the first or after the last sync sample of the table.
    const uint32_t firstValue = at<uint32_t>(w, w.first);
    const uint32_t lastValue = at<uint32_t>(w, w.end - 1);
    // A failed cover leaves the window where its reading stopped. The edge value is the right
    // answer only if that edge is the table's own, hence the tests on w.first and w.end. With a
    // first sync sample of 10, a forward search from sample 3 returns 10.
    if (direction && firstValue >= key && w.first == 1) {
        *out = firstValue;
        return QB4_OK;
    }
    if (!direction && lastValue <= key && w.end == w.total + 1) {
        *out = lastValue;
        return QB4_OK;
    }
    return QB4_ERR_ABSENT;
}

qb4_retcode qb4_l_play_cache_calc_track_media_duration(qb4_play_t* play, const qb4_trak_smplgrp* trak,
                                                       qb4_track_cache* cache, uint64_t* out)
{
    qb4_retcode rc = getRecord(play, trak, cache);
    if (rc != QB4_OK || !out)
        return rc != QB4_OK ? rc : QB4_ERR_ARG;
    if (!trak->size_type)
        return QB4_ERR_MALFORMED;
    uint64_t sum = 0;
    if (cache->sample_count > 0) {
        // An emptied window makes the walk start at entry 1 and be numbered forward. Elements left
        // from a backward fill would carry numbers derived from duration_bound, while this sum
        // should come from the table alone.
        reset(cache->win[QB4_WIN_STTS]);
        uint64_t n = 1;
        while (n <= cache->sample_count) {
            qb4_stts_elem e{};
            rc = qb4_l_play_cache_get_stts_by_sampleno(play, trak, static_cast<uint32_t>(n), cache, &e);
            if (rc != QB4_OK)
                return rc;
            if (__builtin_add_overflow(sum, uint64_t(e.count) * e.delta, &sum))
                return QB4_ERR_OVERFLOW;
            // Jumps to the first sample after the entry, so the table costs one lookup per entry
            // and not per sample. Entries of 10 and 20 samples are looked up at samples 1 and 11,
            // and the walk goes on at 31. An entry that reaches beyond the sample count is added
            // in full.
            n = uint64_t(e.first_sample) + e.count;
        }
    }
    *out = sum;
    return QB4_OK;
}

} // extern "C"
