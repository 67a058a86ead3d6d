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

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void expectCodeWithoutExcess(const Bytes& mutant, const std::string& what)
{
    SCOPED_TRACE(what);
    allocations().largest = 0;
    const qb4_retcode rc = exerciseAll(mutant);
    EXPECT_LE(rc, QB4_ERR_INTERNAL);
    EXPECT_LT(allocations().largest, 16u << 20);
    EXPECT_EQ(allocations().live, 0u);
}

// The two originals, each written by ffmpeg once per test process: an MP4 (H.264 with B-frames, AAC
// with its sample groups) and a MOV (ProRes, PCM, timecode).
const Bytes& original(int which)
{
    static klvmxf_testing::TemporaryFolder folder;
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

INSTANTIATE_TEST_SUITE_P(Files, Qb4Hostile, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return info.param ? "Mov" : "Mp4"; });

TEST_P(Qb4Hostile, TheOriginalReadsCleanly)
{
    EXPECT_EQ(exerciseAll(file()), QB4_OK);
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
