// Hostile files: ffmpeg files with broken box sizes, huge counts, deep nesting and truncations each end
// every query with a code, without a crash, a hang or a large allocation.
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf_testing/Ffmpeg.h>

#include "qb4_test_support.h"

using namespace qb4_testing;

namespace {

using klvmxf_testing::readFile;

void expectCodeWithoutExcess(const Bytes& mutant, const std::string& what)
{
    SCOPED_TRACE(what);
    allocations().largest = 0;
    const uint64_t liveBefore = allocations().live;
    const qb4_retcode rc = exerciseAll(mutant);
    EXPECT_LE(rc, QB4_ERR_INTERNAL);
    EXPECT_LT(allocations().largest, 16u << 20);
    EXPECT_EQ(allocations().live, liveBefore);
}

// Adds child boxes at the end of the first sample entry of the given type, growing it and the boxes
// around it. The movie box must follow the media data, whose chunk offsets then stay right.
Bytes withChildren(const Bytes& file, const char* entry, const Bytes& children)
{
    const size_t at = file.find(entry, file.find("stsd")) - 4;
    const size_t end = at + read32(file, at);
    std::vector<Box> boxes;
    listBoxes(file, 0, file.size(), boxes);
    Bytes out = file;
    for (const Box& b : boxes) {
        if (b.type == "mdat" && b.offset > at)
            return Bytes{};
        if (b.offset < end && end <= b.offset + b.size)
            write32(out, b.offset, uint32_t(b.size + children.size()));
    }
    write32(out, at, uint32_t(read32(file, at) + children.size()));
    return out.insert(end, children);
}

// The originals, each written by ffmpeg once per test process: an MP4 (H.264 with B-frames, AAC with
// its sample groups), a MOV (ProRes, PCM, timecode), the MP4 with protection, restriction and 3D boxes
// added to its sample entries, and an MP4 of AC-3 and E-AC-3 tracks.
const Bytes& original(int which)
{
    static klvmxf_testing::TemporaryFolder folder;
    if (which == 2) {
        const Bytes tenc = full("tenc", 0, Bytes{0, 0, 1, 8} + Bytes(16, 'k'));
        const Bytes sinf = box("sinf", box("frma", "avc1") + full("schm", 0, "cenc" + be32(0x10000) + Bytes("u\0", 2)) +
                                           box("schi", tenc));
        const Bytes rinf = box("rinf", box("frma", "avc1") + box("schi", full("stvi", 0, be32(1) + be32(3) + be32(2) + "LR")));
        static const Bytes protectedMp4 =
            withChildren(withChildren(original(0), "avc1", makerUuid("3DDS", "depth") + rinf + sinf), "mp4a", sinf);
        return protectedMp4;
    }
    if (which == 3) {
        static const Bytes ac3 = readFile(klvmxf_testing::writeFfmpegFile(
                                              folder, "ac3.mp4",
                                              "-f lavfi -i sine=sample_rate=48000 -f lavfi -i sine=sample_rate=48000 "
                                              "-map 0 -map 1 -t 1 -c:a:0 ac3 -c:a:1 eac3 -threads 1")
                                              .string());
        return ac3;
    }
    if (which == 1) {
        static const Bytes mov = readFile(klvmxf_testing::writeFfmpegFile(
                                          folder, "h.mov",
                                          "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=sample_rate=8000 -t 1 "
                                          "-c:v prores_ks -c:a pcm_s24le -timecode 01:00:00:00 -threads 1")
                                          .string());
        return mov;
    }
    static const Bytes mp4 = readFile(klvmxf_testing::writeFfmpegFile(
                                          folder, "h.mp4",
                                          "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=sample_rate=48000 "
                                          "-pix_fmt yuv420p -c:v libx264 -bf 2 -threads 1 -c:a aac -t 1")
                                          .string());
    return mp4;
}

class Qb4Hostile : public ::testing::TestWithParam<int> {
protected:
    const Bytes& file() const { return original(GetParam()); }
};

} // namespace

std::string fileName(const ::testing::TestParamInfo<int>& info)
{
    static const char* const kNames[] = {"Mp4", "Mov", "ProtectedMp4", "Ac3Mp4"};
    return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(Files, Qb4Hostile, ::testing::Values(0, 1, 2, 3), fileName);

TEST_P(Qb4Hostile, TheOriginalReadsCleanly)
{
    ASSERT_FALSE(file().empty());
    EXPECT_EQ(exerciseAll(file()), QB4_OK);
    if (GetParam() != 2)
        return;
    // The added boxes are read: the picture entry's sinf and 3D data, the sound entry's sinf.
    Reader r(file());
    ASSERT_EQ(r.openResult(), QB4_OK);
    for (uint32_t t = 1; t <= 2; ++t) {
        ASSERT_EQ(qb4_play_use_track(r.play(), t), QB4_OK);
        qb4_stsd_hndl* stsd = nullptr;
        ASSERT_EQ(qb4_play_init_stsd(r.play(), t, &stsd), QB4_OK);
        uint32_t count = 0, format = 0, size = 0;
        EXPECT_EQ(qb4_play_get_stsd_sinf_num(r.play(), stsd, 1, &count), QB4_OK);
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(qb4_play_get_stsd_sinf_frma_info(r.play(), stsd, 1, 1, &format), QB4_OK);
        EXPECT_EQ(format, QB4_FOURCC('a', 'v', 'c', '1'));
        EXPECT_EQ(qb4_play_get_stsd_avc1_3dds_size(r.play(), stsd, 1, &size), t == 1 ? QB4_OK : QB4_ERR_KIND);
        qb4_play_fin_stsd(r.play(), stsd);
    }
}

TEST_P(Qb4Hostile, BrokenConfigurationBoxes)
{
    // The boxes inside sample entries and their scheme boxes: sizes below their header, past their
    // entry and one byte short, and payloads of all ones (lengths, counts and flags at their maximum).
    const Bytes& file = this->file();
    int mutated = 0;
    for (const char* type : {"esds", "avcC", "btrt", "dac3", "dec3", "uuid", "rinf", "sinf", "frma", "schm", "schi",
                             "tenc", "stvi"}) {
        const size_t found = file.find(type, file.find("stsd"));
        if (found == Bytes::npos || found < 4)
            continue;
        ++mutated;
        const size_t at = found - 4;
        const uint32_t size = read32(file, at);
        for (uint32_t bad : {0u, 1u, 4u, 7u, 9u, size - 1, size + 1, 0xFFFFFFFFu}) {
            Bytes mutant = file;
            write32(mutant, at, bad);
            expectCodeWithoutExcess(mutant, std::string(type) + " size " + std::to_string(bad));
        }
        Bytes ones = file;
        ones.replace(at + 8, size - 8, Bytes(size - 8, char(0xFF)));
        expectCodeWithoutExcess(ones, std::string(type) + " payload of ones");
    }
    EXPECT_GE(mutated, GetParam() == 2 ? 11 : GetParam() == 3 ? 3 : 0);
}

TEST_P(Qb4Hostile, BrokenBoxSizes)
{
    {
        const Bytes& file = this->file();
        std::vector<Box> boxes;
        listBoxes(file, 0, file.size(), boxes);
        ASSERT_GT(boxes.size(), 20u);
        for (const Box& box : boxes) {
            for (uint32_t size : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u}) {
                Bytes mutant = file;
                write32(mutant, box.offset, size);
                if (size == 1 && box.size >= 16)
                    mutant.replace(box.offset + 8, 8, be64(uint64_t(1) << 63));
                expectCodeWithoutExcess(mutant, box.type + " size " + std::to_string(size));
            }
        }
    }
}

TEST_P(Qb4Hostile, HugeCounts)
{
    {
        const Bytes& file = this->file();
        std::vector<Box> boxes;
        listBoxes(file, 0, file.size(), boxes);
        int mutated = 0;
        for (const Box& box : boxes) {
            Bytes mutant = file;
            const size_t payload = box.offset + 8;
            if (box.type == "stsd" || box.type == "stts" || box.type == "stsc" || box.type == "stco" ||
                box.type == "elst" || box.type == "stss" || box.type == "ctts") {
                write32(mutant, payload + 4, 0xFFFFFFFFu);
            } else if (box.type == "stsz") {
                write32(mutant, payload + 4, 7);
                write32(mutant, payload + 8, 0xFFFFFFFFu);
            } else if (box.type == "sgpd") {
                write32(mutant, payload + (file[payload] == 1 ? 12 : 8), 0xFFFFFFFFu);
            } else {
                continue;
            }
            ++mutated;
            expectCodeWithoutExcess(mutant, box.type + " count 2^32-1");
        }
        EXPECT_GE(mutated, 8);
    }
}

TEST(Qb4HostileNesting, TenThousandNestedBoxes)
{
    constexpr uint32_t kDepth = 10000;
    Bytes nested;
    for (uint32_t i = 0; i < kDepth; ++i)
        nested += be32(8 * (kDepth - i) + 8) + (i % 2 ? "trak" : "moov");
    nested += box("free", "");
    expectCodeWithoutExcess(box("ftyp", "isom\0\0\0\0") + nested, "10000 nested boxes");
}

TEST_P(Qb4Hostile, Truncations)
{
    {
        const Bytes& file = this->file();
        std::vector<Box> boxes;
        listBoxes(file, 0, file.size(), boxes);
        for (const Box& box : boxes)
            for (size_t cut : {box.offset, box.offset + 4, box.offset + 9, box.offset + box.size - 1})
                if (cut < file.size())
                    expectCodeWithoutExcess(file.substr(0, cut), box.type + " cut at " + std::to_string(cut));
    }
}
