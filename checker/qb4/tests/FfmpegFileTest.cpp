// qb4_dump against ffprobe on files that ffmpeg writes: tracks, sample entries and every sample, and
// what opening and walking a track costs in reads.
#include <array>
#include <fstream>
#include <iterator>
#include <set>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf_testing/Ffmpeg.h>

#include "qb4_test_support.h"

namespace {

std::string run(const std::string& command)
{
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return out;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0)
        out.append(buffer.data(), n);
    return out;
}

std::vector<std::string> lines(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    return out;
}

std::string dump(const std::string& arguments) { return run(std::string(QB4_DUMP) + " " + arguments); }

struct Packet {
    long long pos, size, dts;
    bool key;
};

// ffprobe's packets per stream, in file order of each stream.
std::map<int, std::vector<Packet>> probePackets(const std::string& path)
{
    std::map<int, std::vector<Packet>> out;
    const std::string csv =
        run("ffprobe -v error -show_entries packet=stream_index,pos,size,dts,flags -of csv=p=0 '" + path + "'");
    std::istringstream in(csv);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string stream, dts, size, pos, flags;
        std::getline(fields, stream, ',');
        std::getline(fields, dts, ',');
        std::getline(fields, size, ',');
        std::getline(fields, pos, ',');
        std::getline(fields, flags, ',');
        if (stream.empty() || pos.empty() || pos == "N/A")
            continue;
        out[std::stoi(stream)].push_back(Packet{std::stoll(pos), std::stoll(size), std::stoll(dts), flags[0] == 'K'});
    }
    return out;
}

// Each sample line of qb4_dump: offset, size, decode time, sync.
std::vector<Packet> dumpSamples(const std::string& path, int track, bool reverse)
{
    std::vector<Packet> out;
    const std::string text = dump("--samples " + std::to_string(track) + (reverse ? " --reverse " : " ") + "'" + path + "'");
    for (const std::string& line : lines(text, "sample ")) {
        std::istringstream f(line);
        std::string word;
        long long t, n, offset, size, dts, duration, sync;
        f >> word >> t >> n >> offset >> size >> dts >> duration >> sync;
        out.push_back(Packet{offset, size, dts, sync == 1});
    }
    return out;
}

long long ioBytes(const std::string& text)
{
    const auto io = lines(text, "io ");
    if (io.empty())
        return -1;
    std::istringstream f(io.back());
    std::string word;
    long long reads = 0, bytes = 0;
    f >> word >> reads >> bytes;
    return bytes;
}

// The test files, each written by ffmpeg when a test first needs it (each test runs in its own process).
klvmxf_testing::TemporaryFolder& folder()
{
    static klvmxf_testing::TemporaryFolder f;
    return f;
}

const std::string kInputs = "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=1000:sample_rate=48000";
const std::string kH264 = "-pix_fmt yuv420p -c:v libx264 -profile:v high -level 3.0 -bf 2 -threads 1";

const std::string& mp4()
{
    static const std::string path =
        klvmxf_testing::writeFfmpegFile(folder(), "a.mp4", kInputs + " " + kH264 + " -c:a aac -t 10 -metadata title=qb4")
            .string();
    return path;
}

const std::string& faststart()
{
    static const std::string path =
        klvmxf_testing::writeFfmpegFile(folder(), "f.mp4", kInputs + " " + kH264 + " -c:a aac -t 10 -movflags +faststart")
            .string();
    return path;
}

const std::string& mov()
{
    static const std::string path =
        klvmxf_testing::writeFfmpegFile(folder(), "b.mov",
                                        "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine -t 2 -c:v prores_ks "
                                        "-profile:v 3 -c:a pcm_s24le -timecode 01:00:00:00 -threads 1")
            .string();
    return path;
}

const std::string& fragmented()
{
    static const std::string path =
        klvmxf_testing::writeFfmpegFile(folder(), "c.mp4", "-f lavfi -i testsrc=size=160x120:rate=25 " + kH264 +
                                                               " -t 2 -movflags frag_keyframe+empty_moov")
            .string();
    return path;
}

const std::string& longer()
{
    static const std::string path =
        klvmxf_testing::writeFfmpegFile(folder(), "long.mp4",
                                        "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=sample_rate=48000 "
                                        "-pix_fmt yuv420p -c:v libx264 -preset ultrafast -threads 1 -c:a aac -t 120")
            .string();
    return path;
}

// Every sample agrees with ffprobe's packets, forward and backward; decode times counted from the first.
void expectSamplesMatch(const std::string& path, int tracks)
{
    const auto packets = probePackets(path);
    for (int t = 1; t <= tracks; ++t) {
        SCOPED_TRACE(path + " track " + std::to_string(t));
        const auto forward = dumpSamples(path, t, false);
        const auto probe = packets.at(t - 1);
        ASSERT_EQ(forward.size(), probe.size());
        for (size_t i = 0; i < probe.size(); ++i) {
            SCOPED_TRACE("sample " + std::to_string(i + 1));
            EXPECT_EQ(forward[i].pos, probe[i].pos);
            EXPECT_EQ(forward[i].size, probe[i].size);
            EXPECT_EQ(forward[i].dts, probe[i].dts - probe[0].dts);
            EXPECT_EQ(forward[i].key, probe[i].key);
        }
        auto backward = dumpSamples(path, t, true);
        ASSERT_EQ(backward.size(), forward.size());
        for (size_t i = 0; i < forward.size(); ++i) {
            const Packet& b = backward[forward.size() - 1 - i];
            EXPECT_EQ(b.pos, forward[i].pos);
            EXPECT_EQ(b.size, forward[i].size);
            EXPECT_EQ(b.dts, forward[i].dts);
            EXPECT_EQ(b.key, forward[i].key);
        }
    }
}

} // namespace

TEST(Qb4Ffmpeg, Mp4HeadersAndEntries)
{
    for (const std::string& path : {mp4(), faststart()}) {
        SCOPED_TRACE(path);
        const std::string text = dump("'" + path + "'");
        EXPECT_EQ(lines(text, "status ")[0], "status 0x50");
        EXPECT_EQ(lines(text, "tracks ")[0], "tracks 2");
        const auto tracks = lines(text, "track ");
        ASSERT_EQ(tracks.size(), 2u);
        EXPECT_EQ(tracks[0].substr(0, 19), "track 1 vide 12800 ");
        EXPECT_EQ(tracks[1].substr(0, 19), "track 2 soun 48000 ");
        const std::string videoDuration =
            run("ffprobe -v error -select_streams v -show_entries stream=duration_ts -of csv=p=0 '" + path + "'");
        EXPECT_EQ(tracks[0].substr(19) + "\n", videoDuration);
        const auto entries = lines(text, "entry ");
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0], "entry 1 1 avc1 avc 100 30");
        EXPECT_EQ(entries[1], "entry 2 1 mp4a");
        EXPECT_TRUE(lines(text, "xml ").empty());
        EXPECT_LT(ioBytes(text), 65536);
    }
}

TEST(Qb4Ffmpeg, OpeningATwoMinuteFileReadsLittle)
{
    EXPECT_LT(ioBytes(dump("'" + longer() + "'")), 65536);
}

TEST(Qb4Ffmpeg, Mp4SamplesMatchFfprobe)
{
    expectSamplesMatch(mp4(), 2);
}

TEST(Qb4Ffmpeg, FaststartSamplesMatchFfprobe)
{
    expectSamplesMatch(faststart(), 2);
}

TEST(Qb4Ffmpeg, MovTracks)
{
    const std::string text = dump("'" + mov() + "'");
    EXPECT_EQ(lines(text, "status ")[0], "status 0x50");
    const auto entries = lines(text, "entry ");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], "entry 1 1 apch");
    EXPECT_EQ(entries[1], "entry 2 1 in24");
    EXPECT_EQ(entries[2], "entry 3 1 tmcd");
    const auto tracks = lines(text, "track ");
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[2].substr(0, 12), "track 3 tmcd");
    // Picture samples are ffprobe's packets; PCM samples are grouped into packets by ffprobe, so only
    // their bytes are compared.
    const auto packets = probePackets(mov());
    const auto video = dumpSamples(mov(), 1, false);
    ASSERT_EQ(video.size(), packets.at(0).size());
    for (size_t i = 0; i < video.size(); ++i) {
        EXPECT_EQ(video[i].pos, packets.at(0)[i].pos);
        EXPECT_EQ(video[i].size, packets.at(0)[i].size);
    }
    long long pcm = 0, probed = 0;
    for (const Packet& p : dumpSamples(mov(), 2, false))
        pcm += p.size;
    for (const Packet& p : packets.at(1))
        probed += p.size;
    EXPECT_EQ(pcm, probed);
}

TEST(Qb4Ffmpeg, FragmentedFileOpensWithItsBoxModel)
{
    const std::string text = dump("'" + fragmented() + "'");
    EXPECT_EQ(lines(text, "status ")[0], "status 0x5e");
    EXPECT_EQ(lines(text, "entry ")[0].substr(0, 14), "entry 1 1 avc1");
}

TEST(Qb4Ffmpeg, WalkingATrackReadsAboutItsTablesOnce)
{
    // The sample-table bytes of the first track: its stts, ctts, stsc, stsz, stco and stss boxes.
    std::ifstream in(longer(), std::ios::binary);
    const qb4_testing::Bytes bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<qb4_testing::Box> boxes;
    qb4_testing::listBoxes(bytes, 0, bytes.size(), boxes);
    const std::set<std::string> tables{"stts", "ctts", "stsc", "stsz", "stco", "stss"};
    long long tableBytes = 0;
    int traks = 0;
    for (const qb4_testing::Box& box : boxes) {
        traks += box.type == "trak";
        if (traks == 1 && tables.count(box.type))
            tableBytes += static_cast<long long>(box.size);
    }
    ASSERT_GT(tableBytes, 10000);
    for (bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "backward" : "forward");
        const std::string text = dump(std::string("--samples 1 ") + (reverse ? "--reverse " : "") + "'" + longer() + "'");
        ASSERT_TRUE(lines(text, "error").empty()) << text.substr(text.size() > 200 ? text.size() - 200 : 0);
        // Opening reads a few KiB of box headers; the walk itself about the tables once.
        EXPECT_LT(ioBytes(text), 2 * tableBytes + 16384) << "tables " << tableBytes;
        std::printf("walk %s: %lld bytes read, sample tables %lld bytes\n", reverse ? "backward" : "forward",
                    ioBytes(text), tableBytes);
    }
}
