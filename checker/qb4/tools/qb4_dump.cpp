// Test support: prints what the ISO media reader finds in a file, one fact per line, so that tests can
// compare it with ffprobe. "qb4_dump FILE" prints the status, brand, tracks, sample entries and the
// file-level meta box's XML location; "qb4_dump --samples T [--reverse] FILE" prints every sample of
// track T (a fragmented track by media time, through its fragments). Every run ends with the number of read callbacks and the bytes they delivered.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <qb4/qb4.h>
#include <qb4/qb4_internal.h>

namespace {

// The stream and its tallies are the file handle given to the reader, so the callbacks find them
// through their first argument. The single instance is global because finish() prints the tallies
// from wherever the run ends, and check() can end it at any depth. The status from opening the
// file decides which queries run after that.
struct File {
    std::FILE* stream = nullptr;
    uint64_t reads = 0;
    uint64_t bytes = 0;
};

int readFile(void* file, void* buffer, uint64_t count, uint64_t* got)
{
    auto* f = static_cast<File*>(file);
    if (!f || !buffer || !got)
        return 1;
    *got = std::fread(buffer, 1, count, f->stream);
    // Counted for short and failed reads too, but not for a call refused above for a null
    // argument.
    ++f->reads;
    f->bytes += *got;
    // Reaching the end of the file is not an error: the reader sees it from the count. Only a
    // stream error gives 257, while refused arguments give 1.
    return std::ferror(f->stream) ? 257 : 0;
}

int seekFile(void* file, uint64_t offset, int origin)
{
    auto* f = static_cast<File*>(file);
    // off_t is signed, so a larger offset would turn negative in the cast below.
    if (!f || offset > uint64_t(INT64_MAX))
        return 1;
    // Any origin other than 0 and 1 counts from the end.
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    return fseeko(f->stream, static_cast<off_t>(offset), whence) == 0 ? 0 : 257;
}

int sizeFile(void* file, uint64_t* size)
{
    auto* f = static_cast<File*>(file);
    if (!f || !size)
        return 1;
    // The size is found by seeking to the end, so the position is saved first and restored
    // afterwards; a size query must not move the next read.
    const off_t at = ftello(f->stream);
    if (fseeko(f->stream, 0, SEEK_END) != 0)
        return 257;
    *size = static_cast<uint64_t>(ftello(f->stream));
    return fseeko(f->stream, at, SEEK_SET) == 0 ? 0 : 257;
}

void* allocate(void*, uint64_t count) { return std::malloc(count); }
void release(void*, void* block) { std::free(block); }
int compare(void*, const void* a, const void* b, uint64_t n) { return std::memcmp(a, b, n); }
void* copy(void*, void* dst, uint64_t capacity, const void* src, uint64_t n)
{
    return n > capacity ? nullptr : std::memcpy(dst, src, n);
}
void* move(void*, void* dst, uint64_t capacity, const void* src, uint64_t n)
{
    return n > capacity ? nullptr : std::memmove(dst, src, n);
}
void* fill(void*, void* dst, int value, uint64_t n) { return std::memset(dst, value, n); }

// The high byte becomes the first character: 0x6D6F6F76 gives "moov". Bytes are not checked for
// being printable.
std::string fourcc(uint32_t code)
{
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>(code >> (24 - 8 * i));
    return s;
}

File file;

// Prints the closing io line and then exits, which also flushes standard output. On an error the
// reader's handles are left for the end of the process to reclaim.
[[noreturn]] void finish(int code)
{
    std::printf("io %" PRIu64 " %" PRIu64 "\n", file.reads, file.bytes);
    std::exit(code);
}

// Returns only on success. "Absent" counts as a failure here as well, so a caller for whom it is
// normal must test for it first. The error line goes to standard output, where a comparing test
// sees it.
void check(const char* function, qb4_retcode rc)
{
    if (rc == QB4_OK)
        return;
    std::printf("error %s 0x%x\n", function, rc);
    finish(1);
}

// The coding name of an entry of any kind: the type of the entry box in the stsd entry area.
uint32_t codingName(void* play, uint32_t track, uint32_t entry, qb4_stsd_hndl* stsd)
{
    qb4_stsd_entry_type type = QB4_STSD_OTHER;
    check("qb4_play_get_stsd_entry_type", qb4_play_get_stsd_entry_type(play, stsd, entry, &type));
    if (type == QB4_STSD_VISUAL) {
        qb4_play_visual_sample_entry_info v{};
        check("qb4_play_get_stsd_visual_sample_entry_info", qb4_play_get_stsd_visual_sample_entry_info(play, stsd, entry, &v));
        return v.codingname;
    }
    if (type == QB4_STSD_AUDIO) {
        qb4_play_audio_sample_entry_info a{};
        check("qb4_play_get_stsd_audio_sample_entry_info", qb4_play_get_stsd_audio_sample_entry_info(play, stsd, entry, &a));
        return a.codingname;
    }
    // The entry information for other kinds is not asked for; the name is read from the box
    // itself. The search goes through the reader's list of used tracks, so the track must be in
    // use, as dumpFile arranges before calling.
    qb4_trak_smplgrp* used = nullptr;
    check("qb4_l_play_search_trak_smplgrp_by_index",
          qb4_l_play_search_trak_smplgrp_by_index(static_cast<qb4_play_t*>(play)->top.used_first, track, &used));
    // Sample entries are boxes laid one after another, so the entry number serves as the box
    // number within this area.
    qb4_box_search_hndl* search = nullptr;
    check("qb4_play_init_box_search",
          qb4_play_init_box_search(play, used->stsd_entries.offset, used->stsd_entries.size, &search));
    qb4_play_box_search_info box{};
    // The code is held until the search is closed, because check() does not come back on a
    // failure.
    const qb4_retcode rc = qb4_play_get_box_search_info(play, search, entry, &box);
    qb4_play_fin_box_search(play, search);
    check("qb4_play_get_box_search_info", rc);
    return box.type;
}

void dumpFile(void* play, uint32_t status)
{
    std::printf("status 0x%x\n", status);
    qb4_play_ftyp_info ftyp{};
    // A file without a brand box is reported as "none"; other failures end the run.
    const qb4_retcode brand = qb4_play_get_ftyp_info(play, &ftyp);
    if (brand == QB4_ERR_ABSENT)
        std::printf("brand none\n");
    else {
        check("qb4_play_get_ftyp_info", brand);
        std::printf("brand %s\n", fourcc(ftyp.major_brand).c_str());
    }
    uint32_t tracks = 0;
    check("qb4_play_get_track_num", qb4_play_get_track_num(play, &tracks));
    std::printf("tracks %u\n", tracks);
    for (uint32_t t = 1; t <= tracks; ++t) {
        qb4_play_hdlr_info hdlr{};
        qb4_play_mdhd_info mdhd{};
        check("qb4_play_get_hdlr_info", qb4_play_get_hdlr_info(play, t, &hdlr));
        check("qb4_play_get_mdhd_info", qb4_play_get_mdhd_info(play, t, &mdhd));
        std::printf("track %u %s %u %" PRIu64 "\n", t, fourcc(hdlr.handler_type).c_str(), mdhd.timescale, mdhd.duration);
        // Comes before the sample descriptions are opened and is undone at the end of each turn,
        // so one track at a time is in use.
        check("qb4_play_use_track", qb4_play_use_track(play, t));
        qb4_stsd_hndl* stsd = nullptr;
        check("qb4_play_init_stsd", qb4_play_init_stsd(play, t, &stsd));
        uint32_t entries = 0;
        check("qb4_play_get_stsd_entry_num", qb4_play_get_stsd_entry_num(play, stsd, &entries));
        for (uint32_t e = 1; e <= entries; ++e) {
            // The coding name is worked out before printf starts, so a failure inside codingName
            // leaves no half-written entry line ahead of the error.
            std::printf("entry %u %u %s", t, e, fourcc(codingName(play, t, e, stsd)).c_str());
            qb4_play_avcc_info avcc{};
            // Only an entry with a readable AVC configuration gets this suffix; any other code
            // just leaves it off, without ending the run.
            if (qb4_play_get_stsd_avc1_avcc_info(play, stsd, e, &avcc) == QB4_OK)
                std::printf(" avc %u %u", avcc.AVCProfileIndication, avcc.AVCLevelIndication);
            std::printf("\n");
        }
        qb4_play_fin_stsd(play, stsd);
        check("qb4_play_unuse_track", qb4_play_unuse_track(play, t));
    }
    // A file-level meta box is recorded by the walk, or may follow the first moof where the walk stopped.
    if (!(status & (QB4_STATUS_FILE_META | QB4_STATUS_MOOF)))
        return;
    qb4_meta_hndl* meta = nullptr;
    const qb4_retcode rc = qb4_play_init_meta(play, QB4_CONTAINER_FILE, &meta);
    // Normal when the status only showed a moof: the meta box was merely possible.
    if (rc == QB4_ERR_ABSENT)
        return;
    check("qb4_play_init_meta", rc);
    qb4_box_loc xml{};
    const qb4_retcode x = qb4_play_get_meta_xml_info(play, meta, &xml);
    // Released before the result is judged, since both the early return and check() would skip it.
    qb4_play_fin_meta(play, meta);
    if (x == QB4_ERR_ABSENT)
        return;
    check("qb4_play_get_meta_xml_info", x);
    std::printf("xml %" PRIu64 " %" PRIu64 "\n", xml.offset, xml.size);
}

// The decode time and duration are separate arguments because the walk by sample number gets them
// from a different query than the rest.
void printSample(uint32_t track, uint32_t n, const qb4_play_sample_info& s, uint64_t dts, uint32_t duration)
{
    std::printf("sample %u %u %" PRIu64 " %u %" PRIu64 " %u %u\n", track, n, s.offset, s.sample_size, dts, duration,
                s.is_sync);
}

// A fragmented track is walked by media time, each sample's decode time plus its duration, through the
// movie box's samples and then the fragments.
void dumpSamplesByTime(void* play, uint32_t track)
{
    uint64_t t = 0;
    // The number is counted here, not read from the file. The loop has no bound of its own and
    // ends when no sample is found at the time asked for.
    for (uint32_t n = 1;; ++n) {
        qb4_play_sample_info s{};
        uint64_t dts = 0;
        const qb4_retcode rc = qb4_play_get_sample_info_by_mediatime(play, track, t, 1, 0, &dts, &s);
        if (rc == QB4_ERR_ABSENT)
            return;
        check("qb4_play_get_sample_info_by_mediatime", rc);
        printSample(track, n, s, dts, s.duration);
        // Without a duration the next time would equal this sample's own, and the same query would
        // repeat for ever. The sample is printed first, then the run ends as malformed.
        if (s.duration == 0)
            check("qb4_play_get_sample_info_by_mediatime", QB4_ERR_MALFORMED);
        // A sample at 1024 lasting 512 makes the next query ask for 1536, the first moment after
        // it.
        t = dts + s.duration;
    }
}

void dumpSamples(void* play, uint32_t track, bool reverse, uint32_t status)
{
    check("qb4_play_use_track", qb4_play_use_track(play, track));
    // The status shows that the movie is set up for fragments, whose samples a walk by number
    // would not cover. The reverse flag has no effect on this path.
    if (status & QB4_STATUS_TREX) {
        dumpSamplesByTime(play, track);
        return;
    }
    int32_t count = 0;
    check("qb4_play_get_sample_num", qb4_play_get_sample_num(play, track, &count));
    for (int64_t i = 0; i < count; ++i) {
        // Sample numbers start at 1: with five samples the reverse walk asks for 5, 4, 3, 2, 1.
        // The 64-bit index keeps the subtraction free of overflow.
        const uint32_t n = reverse ? static_cast<uint32_t>(count - i) : static_cast<uint32_t>(i + 1);
        qb4_play_sample_info s{};
        check("qb4_play_get_sample_info_by_sampleno", qb4_play_get_sample_info_by_sampleno(play, track, n, 0, &s));
        uint64_t dts = 0;
        uint32_t duration = 0;
        check("qb4_play_get_mediatime_by_sampleno", qb4_play_get_mediatime_by_sampleno(play, track, n, &dts, &duration));
        printSample(track, n, s, dts, duration);
    }
}

} // namespace

int main(int argc, char** argv)
{
    uint32_t track = 0;
    bool reverse = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--samples") == 0 && i + 1 < argc)
            track = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (std::strcmp(argv[i], "--reverse") == 0)
            reverse = true;
        else
            path = argv[i];
    }
    // Exit status 2 means the run never started, as opposed to 1 for an error from the reader. No
    // io line is printed, since no callback has run.
    if (!path) {
        std::fprintf(stderr, "usage: qb4_dump [--samples TRACK [--reverse]] FILE\n");
        return 2;
    }
    // Binary mode keeps offsets and byte counts exact.
    file.stream = std::fopen(path, "rb");
    if (!file.stream) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return 2;
    }
    qb4_init init{};
    init.read = readFile;
    init.seek = seekFile;
    init.size = sizeFile;
    init.malloc = allocate;
    init.free = release;
    init.memcmp = compare;
    init.memcpy = copy;
    init.memmove = move;
    init.memset = fill;
    void* com = nullptr;
    check("qb4_com_init", qb4_com_init(&init, &com));
    qb4_play_init_opt options{};
    void* play = nullptr;
    uint32_t status = 0;
    check("qb4_play_init", qb4_play_init(com, &file, &options, &play, &status));
    // Tracks are numbered from 1, so 0 is free to mean that no samples were asked for.
    if (track)
        dumpSamples(play, track, reverse, status);
    else
        dumpFile(play, status);
    // The reader goes before the context it was opened with, and the stream it reads through is
    // closed last.
    qb4_play_fin(play);
    qb4_com_fin(com);
    std::fclose(file.stream);
    // A good run ends here too, so that the io line follows the output in success and failure
    // alike.
    finish(0);
}
