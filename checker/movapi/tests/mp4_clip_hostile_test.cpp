// readMp4Clip over mutants of ffmpeg MP4 and MOV files: box and atom sizes of 0, sizes that leave
// 1 to 7 bytes over or run past their parent, 64-bit sizes past the file, huge counts and
// durations. Each ends in an exception or a record; none crashes, hangs or allocates without bound
// (the sanitizer build checks the memory side).
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <klvmxf_testing/Ffmpeg.h>

#include "mp4_clip_test_support.h"

using namespace klvmxf_testing;
using namespace mp4clip_testing;

namespace {

struct BoxAt {
    std::string type;
    std::size_t offset;
    std::size_t size;
};

std::uint32_t read32(const std::string& b, std::size_t at)
{
    return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint8_t(b[at + 3]);
}

void write32(std::string& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (24 - 8 * i));
}

void write64(std::string& b, std::size_t at, std::uint64_t v)
{
    write32(b, at, std::uint32_t(v >> 32));
    write32(b, at + 4, std::uint32_t(v));
}

// Boxes of the file and of the containers that the readers walk (32-bit sizes only).
void listBoxes(const std::string& b, std::size_t at, std::size_t end, std::vector<BoxAt>& out)
{
    static const std::set<std::string> containers{"moov", "trak", "mdia", "minf", "stbl", "edts",
                                                  "dinf", "udta", "ilst", "mvex", "gmhd"};
    while (end - at >= 8) {
        const std::size_t size = read32(b, at);
        if (size < 8 || size > end - at)
            return;
        const std::string type = b.substr(at + 4, 4);
        out.push_back({type, at, size});
        if (containers.count(type))
            listBoxes(b, at + 8, at + size, out);
        else if (type == "meta")
            listBoxes(b, at + 12, at + size, out);
        else if (type == "stsd")
            listBoxes(b, at + 16, at + size, out);
        else if (out.size() > 1 && out[out.size() - 2].type == "ilst")
            listBoxes(b, at + 8, at + size, out); // an item holds its 'data'
        at += size;
    }
}

struct Mutant {
    std::string name;
    std::string bytes;
};

std::vector<Mutant> mutantsOf(const std::string& file)
{
    std::vector<BoxAt> boxes;
    listBoxes(file, 0, file.size(), boxes);
    std::vector<Mutant> out;
    auto add = [&](const BoxAt& box, const std::string& what, auto change) {
        std::string bytes = file;
        change(bytes);
        out.push_back({box.type + "@" + std::to_string(box.offset) + " " + what, bytes});
    };
    for (const BoxAt& box : boxes) {
        add(box, "size 0", [&](std::string& b) { write32(b, box.offset, 0); });
        for (std::uint32_t k : {1u, 3u, 7u}) {
            add(box, "size +" + std::to_string(k), [&](std::string& b) { write32(b, box.offset, box.size + k); });
            add(box, "size -" + std::to_string(k), [&](std::string& b) { write32(b, box.offset, box.size - k); });
        }
        if (box.size >= 16)
            add(box, "64-bit size past the file", [&](std::string& b) {
                write32(b, box.offset, 1);
                write64(b, box.offset + 8, std::uint64_t(1) << 40);
            });
        // Counts and durations that claim far more than the file holds.
        if (box.type == "keys" || box.type == "stsd" || box.type == "stts" || box.type == "stco" || box.type == "stsc")
            add(box, "count 2^32-1", [&](std::string& b) { write32(b, box.offset + 12, 0xFFFFFFFFu); });
        if (box.type == "stts" && box.size >= 24)
            add(box, "samples 2^32-1", [&](std::string& b) { write32(b, box.offset + 16, 0xFFFFFFFFu); });
        if (box.type == "stsz" && box.size >= 20)
            add(box, "constant size 1, count 2^32-1", [&](std::string& b) {
                write32(b, box.offset + 12, 1);
                write32(b, box.offset + 16, 0xFFFFFFFFu);
            });
        if (box.type == "mdhd")
            add(box, "duration 2^32-1", [&](std::string& b) { write32(b, box.offset + 24, 0xFFFFFFFFu); });
    }
    for (std::size_t k = 1; k <= 7; ++k)
        out.push_back({std::to_string(k) + " bytes after the last box", file + std::string(k, '\x01')});
    return out;
}

// Every mutant ends in a record or an exception; returns how many threw.
int readMutants(const std::string& file)
{
    int threw = 0;
    for (const Mutant& mutant : mutantsOf(file)) {
        SCOPED_TRACE(mutant.name);
        try {
            const auto clip = readClip(mutant.bytes);
            EXPECT_NE(clip->masterMetadata, nullptr);
            // Frames never outnumber what the file could hold.
            EXPECT_LE(clip->frames.size(), mutant.bytes.size());
        } catch (const std::exception&) {
            ++threw;
        }
    }
    return threw;
}

} // namespace

// Every mutant of the file that ffmpeg writes with these arguments.
void readMutantsOfFfmpegFile(const char* name, const std::string& arguments)
{
    TemporaryFolder folder;
    const std::string file = readFile(writeFfmpegFile(folder, name, arguments));
    ASSERT_NO_THROW(readClip(file));
    EXPECT_GT(readMutants(file), 0);
}

TEST(Mp4ClipHostile, MutantsOfAnFfmpegMp4)
{
    readMutantsOfFfmpegFile("tagged.mp4",
                            "-f lavfi -i testsrc=size=32x32:rate=25 -f lavfi -i sine=sample_rate=8000 -t 0.2 "
                            "-c:v libx264 -c:a aac -metadata title=mutant -movflags use_metadata_tags");
}

TEST(Mp4ClipHostile, MutantsOfAnFfmpegMov)
{
    readMutantsOfFfmpegFile("tagged.mov",
                            "-f lavfi -i testsrc=size=32x32:rate=25 -f lavfi -i sine=sample_rate=8000 -t 0.2 "
                            "-c:v prores_ks -profile:v 0 -c:a pcm_s16be -timecode 01:00:00:00 -metadata title=mutant "
                            "-movflags use_metadata_tags");
}
