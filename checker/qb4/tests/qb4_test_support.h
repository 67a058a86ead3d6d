// Test support for the ISO media reader: a file in memory behind the callback table, a box builder,
// and a run of every query that qb4_dump makes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <qb4/qb4.h>
#include <qb4/qb4_internal.h>

namespace qb4_testing {

using Bytes = std::string;

// The high byte goes first, as ISO media files store numbers: be32(264) gives the bytes 00 00 01
// 08. The braces build the string from a list of characters, so zero bytes are kept and the length
// is four whatever the value.
inline Bytes be32(uint32_t v)
{
    return Bytes{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
inline Bytes be16(uint16_t v) { return Bytes{char(v >> 8), char(v)}; }
inline Bytes be64(uint64_t v) { return be32(uint32_t(v >> 32)) + be32(uint32_t(v)); }
// The size field counts its own eight header bytes: a payload of 12 bytes gets size 20. The type
// is appended as a C string, so it must be exactly four characters with no zero among them, or the
// size no longer matches the box.
inline Bytes box(const char* type, const Bytes& payload) { return be32(uint32_t(8 + payload.size())) + type + payload; }
// A version byte and three zero flag bytes go in front of the payload, so the box is 12 bytes
// longer than the payload given.
inline Bytes full(const char* type, uint8_t version, const Bytes& payload)
{
    return box(type, Bytes{char(version), 0, 0, 0} + payload);
}
// A maker uuid box of the given kind.
inline Bytes makerUuid(const char* kind, const Bytes& content)
{
    // The kind supplies the first four bytes of the 16-byte user type and the literal the other
    // twelve, so it must be four characters long. The literal holds no zero byte, which would cut
    // the append short.
    const Bytes user = Bytes(kind) + "\x21\xD2\x4F\xCE\xBB\x88\x69\x5C\xFA\xC9\xC7\x40";
    return box("uuid", user + content);
}

// The offset is that of the size field, counted from the start of the whole buffer even for a
// nested box; the size includes the header. A payload therefore starts at offset + 8.
struct Box {
    std::string type;
    size_t offset;
    size_t size;
};

// Each byte passes through uint8_t because char may be signed: 0x80 would otherwise widen to
// 0xFFFFFF80 and spoil the higher bytes. Nothing is checked against the length, so the caller must
// have four bytes at the position.
inline uint32_t read32(const Bytes& b, size_t at)
{
    return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) | (uint32_t(uint8_t(b[at + 2])) << 8) |
           uint8_t(b[at + 3]);
}

// Overwrites in place, so offsets already listed by listBoxes stay valid. Needs four bytes at the
// position; with fewer left, replace would lengthen the file.
inline void write32(Bytes& b, size_t at, uint32_t v) { b.replace(at, 4, be32(v)); }

// The boxes of the file and of the containers the reader walks, with 32-bit sizes.
inline void listBoxes(const Bytes& b, size_t at, size_t end, std::vector<Box>& out)
{
    // Types whose payload is boxes from the first byte after the header, so children start at
    // offset + 8. A type not named here is listed but not entered.
    static const std::set<std::string> containers{"moov", "trak", "mdia", "minf", "stbl", "edts", "dinf", "mvex"};
    while (end - at >= 8) {
        size_t size = read32(b, at);
        // Sizes 0 and 1, which have special meanings in the format, end the walk here too, as does
        // a box that overruns its parent. Only this level ends: what was listed stays, and the
        // parent goes on with its next box. The check also keeps the position from passing the
        // end, so the unsigned subtraction in the loop condition cannot wrap.
        if (size < 8 || size > end - at)
            return;
        const std::string type = b.substr(at + 4, 4);
        // Added before its children, so the list is in file order with each parent ahead of what
        // it contains.
        out.push_back(Box{type, at, size});
        if (containers.count(type))
            listBoxes(b, at + 8, at + size, out);
        at += size;
    }
}

// A file in memory with read counters; allocations are counted and the largest remembered.
struct MemoryFile {
    Bytes data;
    uint64_t position = 0;
    uint64_t reads = 0;
    uint64_t bytesRead = 0;
};

// Counts the bytes asked for, without the bookkeeping header in front of each block. Nothing in
// this header resets the figures, so they run on from one Reader to the next.
struct Allocations {
    uint64_t largest = 0;
    uint64_t live = 0;
    uint64_t peak = 0;
};

inline Allocations& allocations()
{
    // One tally for the whole program: the callbacks capture nothing, so that they convert to
    // plain function pointers, and must reach it through a function.
    static Allocations a;
    return a;
}

inline qb4_init memoryCallbacks()
{
    qb4_init init{};
    init.read = [](void* file, void* buffer, uint64_t count, uint64_t* got) -> int {
        auto* f = static_cast<MemoryFile*>(file);
        // A seek may leave the position past the end, where the plain subtraction would wrap to a
        // huge number. With 100 bytes and the position at 90, a request for 64 delivers 10; with
        // the position at 500 nothing is left.
        const uint64_t left = f->position < f->data.size() ? f->data.size() - f->position : 0;
        *got = count < left ? count : left;
        std::memcpy(buffer, f->data.data() + f->position, *got);
        f->position += *got;
        ++f->reads;
        f->bytesRead += *got;
        // A short read is still a success; the end of the data shows only in the count delivered.
        return 0;
    };
    // The offset is taken from the start of the data whatever the origin argument says, and is not
    // checked against the size.
    init.seek = [](void* file, uint64_t offset, int) -> int {
        static_cast<MemoryFile*>(file)->position = offset;
        return 0;
    };
    init.size = [](void* file, uint64_t* size) -> int {
        *size = static_cast<MemoryFile*>(file)->data.size();
        return 0;
    };
    init.malloc = [](void*, uint64_t n) -> void* {
        Allocations& a = allocations();
        // Noted before the allocation is tried, so a huge request made from a hostile size is
        // remembered even when malloc refuses it.
        if (n > a.largest)
            a.largest = n;
        // Sixteen extra bytes hold the size for the free callback. The caller gets the address two
        // words in, which keeps a 16-byte alignment: a request for 100 allocates 116 and returns
        // the block start plus 16.
        auto* block = static_cast<uint64_t*>(std::malloc(n + 16));
        if (!block)
            return nullptr;
        block[0] = n;
        a.live += n;
        if (a.live > a.peak)
            a.peak = a.live;
        return block + 2;
    };
    init.free = [](void*, void* p) {
        // Must come before the step back to the header, which a null pointer does not have.
        if (!p)
            return;
        auto* block = static_cast<uint64_t*>(p) - 2;
        allocations().live -= block[0];
        std::free(block);
    };
    init.memcmp = [](void*, const void* a, const void* b, uint64_t n) { return std::memcmp(a, b, n); };
    init.memcpy = [](void*, void* d, uint64_t cap, const void* s, uint64_t n) -> void* {
        // A copy larger than the destination writes nothing and returns null, which is how the
        // reader learns of it.
        return n > cap ? nullptr : std::memcpy(d, s, n);
    };
    init.memmove = [](void*, void* d, uint64_t cap, const void* s, uint64_t n) -> void* {
        return n > cap ? nullptr : std::memmove(d, s, n);
    };
    init.memset = [](void*, void* d, int v, uint64_t n) { return std::memset(d, v, n); };
    return init;
}

// A common context and a reader over bytes in memory, released in reverse order.
class Reader {
public:
    explicit Reader(Bytes bytes, qb4_play_init_opt options = {})
    {
        // The bytes must be in place before qb4_play_init, which is handed the address of file_
        // and reads through it.
        file_.data = std::move(bytes);
        qb4_init init = memoryCallbacks();
        qb4_com_init(&init, &com_);
        // Its result is kept instead of thrown, so a test can open broken bytes and look at the
        // code. Check openResult() before using play().
        openResult_ = qb4_play_init(com_, &file_, &options, &play_, &status_);
    }
    ~Reader()
    {
        // The members are destroyed after this body, so the bytes in file_ outlast the reader that
        // was opened on them.
        qb4_play_fin(play_);
        qb4_com_fin(com_);
    }
    // A copy would finish the same two handles twice, and its reader would still point at the
    // file_ of the first object.
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    qb4_retcode openResult() const { return openResult_; }
    uint32_t status() const { return status_; }
    void* play() const { return play_; }
    void* com() const { return com_; }
    MemoryFile& file() { return file_; }

private:
    MemoryFile file_;
    void* com_ = nullptr;
    void* play_ = nullptr;
    uint32_t status_ = 0;
    qb4_retcode openResult_ = QB4_OK;
};

// Every query of one sample entry; most refuse the entry's kind, which is not counted as a failure.
inline void exerciseEntry(void* play, qb4_stsd_hndl* stsd, uint32_t e)
{
    qb4_play_avcc_info avcc{};
    qb4_play_visual_sample_entry_info v{};
    qb4_play_audio_sample_entry_info a{};
    qb4_play_ac3_sample_entry_info ac3{};
    qb4_play_esds_info esds{};
    qb4_play_ddts_info ddts{};
    qb4_play_dac3_info dac3{};
    qb4_play_dec3_info dec3{};
    qb4_play_3stp_info stp{};
    qb4_play_stsd_entry_extend_info extension{};
    qb4_play_get_stsd_avc1_avcc_info(play, stsd, e, &avcc);
    qb4_play_get_stsd_visual_sample_entry_info(play, stsd, e, &v);
    qb4_play_get_stsd_audio_sample_entry_info(play, stsd, e, &a);
    qb4_play_get_stsd_ac3_sample_entry_info(play, stsd, e, &ac3);
    qb4_play_get_stsd_mpeg4_esds_info(play, stsd, e, &esds);
    qb4_play_get_stsd_dts_ddts_info(play, stsd, e, &ddts);
    qb4_play_get_stsd_ac3_dac3_info(play, stsd, e, &dac3);
    qb4_play_get_stsd_ec3_dec3_info(play, stsd, e, &dec3);
    qb4_play_get_stsd_graphics_3stp_info(play, stsd, e, &stp);
    qb4_play_get_stsd_entry_extend_info(play, stsd, e, &extension);
    qb4_play_graphics_sample_entry_info graphics{};
    qb4_play_cff_subtitle_sample_entry_info subtitle{};
    qb4_play_get_stsd_graphics_sample_entry_info(play, stsd, e, &graphics);
    if (qb4_play_get_stsd_cff_subtitle_sample_entry_info(play, stsd, e, &subtitle) == QB4_OK) {
        // The lengths come from the file by way of the first query; the body query then gets each
        // buffer with its capacity.
        std::vector<char> a(subtitle.namespace_size), b(subtitle.schema_location_size), c(subtitle.auxiliary_mime_types_size);
        qb4_play_cff_subtitle_sample_entry_body_info body{uint32_t(a.size()), a.data(), uint32_t(b.size()), b.data(),
                                                          uint32_t(c.size()), c.data()};
        qb4_play_get_stsd_cff_subtitle_sample_entry_body_info(play, stsd, e, &body);
    }
    uint32_t size = 0, sinfs = 0, format = 0;
    // An empty vector may have a null data pointer, so a size of zero skips the body query.
    if (qb4_play_get_stsd_avc1_3dds_size(play, stsd, e, &size) == QB4_OK && size > 0) {
        std::vector<char> body(size);
        qb4_play_get_stsd_avc1_3dds_body(play, stsd, e, size, body.data());
    }
    qb4_play_get_stsd_sinf_num(play, stsd, e, &sinfs);
    for (uint32_t i = 1; i <= sinfs; ++i) {
        qb4_play_tenc_info tenc{};
        qb4_play_sinf_location where{};
        qb4_play_get_stsd_sinf_frma_info(play, stsd, e, i, &format);
        qb4_play_get_stsd_sinf_tenc_info(play, stsd, e, i, &tenc);
        qb4_play_get_stsd_sinf_location(play, stsd, e, i, &where);
        if (qb4_play_get_stsd_sinf_size(play, stsd, e, i, &size) == QB4_OK && size > 0) {
            std::vector<char> body(size);
            qb4_play_get_stsd_sinf_body(play, stsd, e, i, size, body.data());
        }
    }
}

// The edit list and the time queries of a used track at its start, middle and end.
inline void exerciseTimes(void* play, uint32_t track)
{
    qb4_elst_hndl* elst = nullptr;
    // A track without an edit list is normal; the handle is released below only if it was opened.
    const bool hasList = qb4_play_init_elst(play, track, &elst) == QB4_OK;
    uint64_t duration = 0;
    qb4_play_get_track_media_duration(play, track, 0, &duration);
    // For a duration of 3000 the times are 0, 1, 1500, 3000 and the largest 64-bit value, which
    // tries the arithmetic near overflow. The same numbers serve as movie times and as media
    // times.
    for (uint64_t time : {uint64_t(0), uint64_t(1), duration / 2, duration, UINT64_MAX}) {
        int32_t empty = 0;
        uint64_t media = 0, decode = 0;
        qb4_play_get_mediatime_by_movietime(play, track, elst, 1, time, &empty, &media);
        qb4_play_get_mediatime_by_movietime(play, track, nullptr, 0, time, &empty, &media);
        qb4_play_search_sync_sample_by_mediatime(play, track, time, 1, 1, &decode);
        qb4_play_search_sync_sample_by_mediatime(play, track, time, 0, 0, &decode);
    }
    if (hasList)
        qb4_play_fin_elst(play, elst);
}

// Opens the bytes and runs what qb4_dump runs: headers, sample descriptions and a forward and a
// backward walk of every track; then the edit lists, time queries and movie durations. Returns the
// first code other than success and "absent".
inline qb4_retcode exerciseAll(const Bytes& bytes)
{
    Reader r(bytes);
    if (r.openResult() != QB4_OK)
        return r.openResult();
    void* play = r.play();
    uint32_t tracks = 0;
    qb4_retcode rc = qb4_play_get_track_num(play, &tracks);
    // Remembers the first failure and lets the run go on, so one bad box does not hide the queries
    // after it.
    const auto keep = [&rc](qb4_retcode c) {
        if (rc == QB4_OK && c != QB4_OK && c != QB4_ERR_ABSENT)
            rc = c;
    };
    qb4_play_mvhd_info mvhd{};
    keep(qb4_play_get_mvhd_info(play, &mvhd));
    for (uint32_t t = 1; t <= tracks; ++t) {
        qb4_play_tkhd_info tkhd{};
        qb4_play_mdhd_info mdhd{};
        qb4_play_hdlr_info hdlr{};
        keep(qb4_play_get_tkhd_info(play, t, &tkhd));
        keep(qb4_play_get_mdhd_info(play, t, &mdhd));
        keep(qb4_play_get_hdlr_info(play, t, &hdlr));
        const qb4_retcode used = qb4_play_use_track(play, t);
        keep(used);
        if (used != QB4_OK)
            continue;
        qb4_stsd_hndl* stsd = nullptr;
        const qb4_retcode opened = qb4_play_init_stsd(play, t, &stsd);
        keep(opened);
        if (opened == QB4_OK) {
            uint32_t entries = 0;
            qb4_play_get_stsd_entry_num(play, stsd, &entries);
            for (uint32_t e = 1; e <= entries; ++e)
                exerciseEntry(play, stsd, e);
            qb4_play_fin_stsd(play, stsd);
        }
        exerciseTimes(play, t);
        int32_t count = 0;
        qb4_play_get_sample_num(play, t, &count);
        uint64_t duration = 0;
        keep(qb4_play_calc_track_media_duration(play, t, 0, &duration));
        // Both ends of the table, forward and backward: where hostile counts and sizes bite.
        const int64_t walk = count < 300 ? count : 300;
        // The first pass counts up from sample 1 and the second down from the last: 1000 samples
        // give 1 to 300, then 1000 to 701. A count of zero or less runs neither loop.
        for (int pass = 0; pass < 2; ++pass) {
            for (int64_t i = 0; i < walk; ++i) {
                const uint32_t n = pass ? uint32_t(count - i) : uint32_t(i + 1);
                qb4_play_sample_info s{};
                const qb4_retcode got = qb4_play_get_sample_info_by_sampleno(play, t, n, 1, &s);
                keep(got);
                // Ends this pass only; a failure near the start still leaves the walk from the far
                // end to run.
                if (got != QB4_OK)
                    break;
            }
        }
        keep(qb4_play_unuse_track(play, t));
    }
    qb4_meta_hndl* meta = nullptr;
    if (qb4_play_init_meta(play, QB4_CONTAINER_FILE, &meta) == QB4_OK)
        qb4_play_fin_meta(play, meta);
    for (int32_t mode = 0; mode < 2; ++mode) {
        uint64_t duration = 0;
        keep(qb4_play_get_movie_duration(play, mode, &duration));
        keep(qb4_play_get_movie_media_duration(play, mode, &duration));
    }
    return rc;
}

} // namespace qb4_testing
