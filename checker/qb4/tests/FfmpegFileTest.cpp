// qb4_dump against ffprobe on files that ffmpeg writes: tracks, sample entries and every sample, and
// what opening and walking a track costs in reads.
#include <array>
#include <cmath>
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

// Runs a shell command and returns what it writes to standard output. A pipe that cannot be opened
// gives an empty string, and the exit status is dropped, so a failed command shows up just through
// missing output.
std::string run(const std::string& command)
{
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return out;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    // Appends by the count read, not up to a terminator, so a short last block and zero bytes are
    // both kept correctly.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0)
        out.append(buffer.data(), n);
    return out;
}

// Prefixes are passed with their trailing space where it matters: "track " matches "track 1 vide"
// but not the line "tracks 2".
std::vector<std::string> lines(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    return out;
}

// QB4_DUMP is the program's path, set by the build. The arguments go through the shell, which is
// why callers put file paths in single quotes.
std::string dump(const std::string& arguments) { return run(std::string(QB4_DUMP) + " " + arguments); }

// One sample as either program reports it: byte position in the file, size in bytes, decode time
// in units of the track's timescale, and whether it is a sync sample.
struct Packet {
    long long pos, size, dts;
    bool key;
};

// ffprobe's packets per stream, in file order of each stream.
std::map<int, std::vector<Packet>> probePackets(const std::string& path)
{
    std::map<int, std::vector<Packet>> out;
    // The columns come back in ffprobe's own order, stream, dts, size, pos, flags, whatever the
    // order asked for here. The reads below follow the output order.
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
        // A packet without a file position cannot be compared with a sample's offset, and "N/A"
        // would make stoll throw.
        if (stream.empty() || pos.empty() || pos == "N/A")
            continue;
        // The map is keyed by ffprobe's stream index, which starts at 0, while qb4_dump numbers
        // tracks from 1. Callers therefore look up track t under t - 1.
        out[std::stoi(stream)].push_back(Packet{std::stoll(pos), std::stoll(size), std::stoll(dts), flags[0] == 'K'});
    }
    return out;
}

// Each sample line of qb4_dump: offset, size, decode time, sync.
std::vector<Packet> dumpSamples(const std::string& path, int track, bool reverse)
{
    std::vector<Packet> out;
    // With --reverse the lines arrive last sample first, and they are returned in that order; the
    // caller turns them round.
    const std::string text = dump("--samples " + std::to_string(track) + (reverse ? " --reverse " : " ") + "'" + path + "'");
    for (const std::string& line : lines(text, "sample ")) {
        std::istringstream f(line);
        std::string word;
        long long t, n, offset, size, dts, duration, sync;
        // The track number, sample number and duration are read just to reach the fields behind
        // them.
        f >> word >> t >> n >> offset >> size >> dts >> duration >> sync;
        out.push_back(Packet{offset, size, dts, sync == 1});
    }
    return out;
}

qb4_testing::Bytes bytesOf(const std::string& path)
{
    const std::string bytes = klvmxf_testing::readFile(path);
    return qb4_testing::Bytes(bytes.begin(), bytes.end());
}

// Takes the byte count from the last "io" line, which holds the number of reads and then the
// bytes. Output without such a line gives -1.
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
// The High profile at level 3.0 is what the sample entry test expects to read back as 100 and 30.
// The B-frames make decode order differ from display order, which gives the file composition
// offsets and an edit list.
const std::string kH264 = "-pix_fmt yuv420p -c:v libx264 -profile:v high -level 3.0 -bf 2 -threads 1";

// The static path means ffmpeg runs once per process, however often the file is asked for. The
// other file functions here work the same way.
const std::string& mp4()
{
    static const std::string path =
        klvmxf_testing::writeFfmpegFile(folder(), "a.mp4", kInputs + " " + kH264 + " -c:a aac -t 10 -metadata title=qb4")
            .string();
    return path;
}

// The same content as a.mp4, but with the moov box moved in front of the media data, so the two
// files exercise both places a reader must find it.
const std::string& faststart()
{
    static const std::string path =
        klvmxf_testing::writeFfmpegFile(folder(), "f.mp4", kInputs + " " + kH264 + " -c:a aac -t 10 -movflags +faststart")
            .string();
    return path;
}

// ProRes profile 3, 24-bit little-endian PCM and a timecode give the three QuickTime tracks apch,
// in24 and tmcd.
const std::string& mov()
{
    static const std::string path =
        klvmxf_testing::writeFfmpegFile(folder(), "b.mov",
                                        "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine -t 2 -c:v prores_ks "
                                        "-profile:v 3 -c:a pcm_s24le -timecode 01:00:00:00 -threads 1")
            .string();
    return path;
}

// Written with an empty moov, so the samples are described in moof boxes, with a new fragment at
// each keyframe.
const std::string& fragmented()
{
    static const std::string path =
        klvmxf_testing::writeFfmpegFile(folder(), "c.mp4", "-f lavfi -i testsrc=size=160x120:rate=25 " + kH264 +
                                                               " -t 2 -movflags frag_keyframe+empty_moov")
            .string();
    return path;
}

// Long enough for the tables to outweigh the fixed cost of opening: 120 seconds at 25 pictures a
// second is 3000 pictures, whose sizes alone take about 12000 bytes.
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
        // The forward walk is checked against ffprobe and the backward walk against the forward
        // one, so both end up tied to the same packets. The size checks come first because the
        // loops index both lists.
        const auto forward = dumpSamples(path, t, false);
        const auto probe = packets.at(t - 1);
        ASSERT_EQ(forward.size(), probe.size());
        for (size_t i = 0; i < probe.size(); ++i) {
            SCOPED_TRACE("sample " + std::to_string(i + 1));
            EXPECT_EQ(forward[i].pos, probe[i].pos);
            EXPECT_EQ(forward[i].size, probe[i].size);
            // ffprobe's first decode time can be negative while qb4_dump counts from 0. With
            // packets at -1024 and -512, the expected values are 0 and 512.
            EXPECT_EQ(forward[i].dts, probe[i].dts - probe[0].dts);
            EXPECT_EQ(forward[i].key, probe[i].key);
        }
        auto backward = dumpSamples(path, t, true);
        ASSERT_EQ(backward.size(), forward.size());
        for (size_t i = 0; i < forward.size(); ++i) {
            // Sample i of n stands at n - 1 - i in the reversed list: of 250 samples, the first is
            // found at index 249.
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
        // The 19 characters compared are the track number, handler and timescale with the space
        // behind it. What remains of the line is the duration, checked separately below.
        EXPECT_EQ(tracks[0].substr(0, 19), "track 1 vide 12800 ");
        EXPECT_EQ(tracks[1].substr(0, 19), "track 2 soun 48000 ");
        const std::string videoDuration =
            run("ffprobe -v error -select_streams v -show_entries stream=duration_ts -of csv=p=0 '" + path + "'");
        // The newline is added because run keeps the line end that ffprobe prints.
        EXPECT_EQ(tracks[0].substr(19) + "\n", videoDuration);
        const auto entries = lines(text, "entry ");
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0], "entry 1 1 avc1 avc 100 30");
        EXPECT_EQ(entries[1], "entry 2 1 mp4a");
        EXPECT_TRUE(lines(text, "xml ").empty());
        // Opening a file must stay under 64 KiB of reads, so it cannot read through the media
        // data.
        EXPECT_LT(ioBytes(text), 65536);
    }
}

TEST(Qb4Ffmpeg, OpeningATwoMinuteFileReadsLittle)
{
    // The limit is the same as for the 10-second files, so the cost of opening must not grow with
    // the length of the movie or its tables.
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
    // Comparing totals works however the samples are grouped: ten samples of 6 bytes and one
    // packet of 60 give the same sum.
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
    const qb4_testing::Bytes bytes = bytesOf(longer());
    std::vector<qb4_testing::Box> boxes;
    // The loop below counts trak boxes to know which track a table belongs to. This needs a trak
    // to be listed before its children and ahead of the next trak.
    qb4_testing::listBoxes(bytes, 0, bytes.size(), boxes);
    const std::set<std::string> tables{"stts", "ctts", "stsc", "stsz", "stco", "stss"};
    long long tableBytes = 0;
    int traks = 0;
    for (const qb4_testing::Box& box : boxes) {
        traks += box.type == "trak";
        if (traks == 1 && tables.count(box.type))
            tableBytes += static_cast<long long>(box.size);
    }
    // Guards the comparison below. With small tables the fixed 16384 bytes would dominate the
    // limit and hide repeated table reads.
    ASSERT_GT(tableBytes, 10000);
    for (bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "backward" : "forward");
        const std::string text = dump(std::string("--samples 1 ") + (reverse ? "--reverse " : "") + "'" + longer() + "'");
        // On failure the last 200 characters of the output are shown. The condition keeps the
        // unsigned subtraction from wrapping when the text is shorter.
        ASSERT_TRUE(lines(text, "error").empty()) << text.substr(text.size() > 200 ? text.size() - 200 : 0);
        // Opening reads a few KiB of box headers; the walk itself about the tables once.
        EXPECT_LT(ioBytes(text), 2 * tableBytes + 16384) << "tables " << tableBytes;
        std::printf("walk %s: %lld bytes read, sample tables %lld bytes\n", reverse ? "backward" : "forward",
                    ioBytes(text), tableBytes);
    }
}

namespace {

// Expects a single number in the output; stod stops at the line end and throws if there is no
// number at all. Rounding keeps a product just below a whole number from losing a thousandth.
long long probeNumber(const std::string& path, const std::string& entries)
{
    const std::string text = run("ffprobe -v error " + entries + " -of csv=p=0 '" + path + "'");
    return std::llround(std::stod(text) * 1000); // thousandths, for durations in seconds
}

} // namespace

TEST(Qb4Ffmpeg, MovieDurationsAndEditListsAgreeWithFfprobe)
{
    for (const std::string& path : {mp4(), faststart(), mov()}) {
        SCOPED_TRACE(path);
        qb4_testing::Reader r(bytesOf(path));
        ASSERT_EQ(r.openResult(), QB4_OK);
        void* play = r.play();
        qb4_play_mvhd_info mvhd{};
        ASSERT_EQ(qb4_play_get_mvhd_info(play, &mvhd), QB4_OK);
        uint64_t duration = 0;
        ASSERT_EQ(qb4_play_get_movie_duration(play, 0, &duration), QB4_OK);
        EXPECT_EQ(duration, mvhd.duration);
        // Both sides are in thousandths of a second. Multiplying before the integer division keeps
        // the fraction: 10240 units at timescale 1000 give 10240, not 10000.
        EXPECT_EQ(static_cast<long long>(duration * 1000 / mvhd.timescale),
                  probeNumber(path, "-show_entries format=duration"));
        uint64_t media = 0;
        ASSERT_EQ(qb4_play_get_movie_media_duration(play, 0, &media), QB4_OK);
        // The media duration may fall short of the movie duration by up to a tenth, so a movie of
        // 10000 units needs at least 9000.
        EXPECT_GE(media, duration - duration / 10);
    }
    // ffprobe's decode times start at minus the edit list's media time: the media time shown at movie
    // time 0. One second later the media time is one second further.
    const auto packets = probePackets(mp4());
    qb4_testing::Reader r(bytesOf(mp4()));
    ASSERT_EQ(r.openResult(), QB4_OK);
    void* play = r.play();
    for (uint32_t t = 1; t <= 2; ++t) {
        SCOPED_TRACE("track " + std::to_string(t));
        ASSERT_EQ(qb4_play_use_track(play, t), QB4_OK);
        qb4_elst_hndl* elst = nullptr;
        // The edit list handle belongs to one track of this reader, so each track gets its own and
        // returns it at the end of the loop.
        ASSERT_EQ(qb4_play_init_elst(play, t, &elst), QB4_OK);
        qb4_play_mdhd_info mdhd{};
        ASSERT_EQ(qb4_play_get_mdhd_info(play, t, &mdhd), QB4_OK);
        const long long firstDts = packets.at(int(t) - 1).at(0).dts;
        // A first decode time of 0 would mean no media time is skipped, and the checks below would
        // then pass without the edit list having any effect.
        ASSERT_LT(firstDts, 0);
        // Starts at -1 so that the 0 expected below must have been written by the call.
        int32_t empty = -1;
        uint64_t time = 0;
        ASSERT_EQ(qb4_play_get_mediatime_by_movietime(play, t, elst, 1, 0, &empty, &time), QB4_OK);
        EXPECT_EQ(empty, 0);
        EXPECT_EQ(static_cast<long long>(time), -firstDts);
        ASSERT_EQ(qb4_play_get_mediatime_by_movietime(play, t, elst, 1, 1000, &empty, &time), QB4_OK);
        // Movie time 1000 is one second, which is one timescale of media time. For example, with a
        // first dts of -1024 and a timescale of 12800, movie time 0 gives 1024 and this query
        // gives 13824.
        EXPECT_EQ(static_cast<long long>(time), mdhd.timescale - firstDts);
        qb4_play_fin_elst(play, elst);
    }
}

TEST(Qb4Ffmpeg, Ac3AndEac3SampleEntries)
{
    const std::string tone = "-f lavfi -i sine=frequency=440:sample_rate=48000 -ac 2 -t 1 -threads 1 -c:a ";
    for (const char* codec : {"ac3", "eac3"}) {
        SCOPED_TRACE(codec);
        const std::string path =
            klvmxf_testing::writeFfmpegFile(folder(), std::string(codec) + ".mp4", tone + codec + " -b:a 192k").string();
        // The values ffprobe reports for the stream are compared with what the codec's own
        // configuration box says, decoded by hand below for each codec.
        const std::string probe =
            run("ffprobe -v error -show_entries stream=sample_rate,channels,bit_rate -of csv=p=0 '" + path + "'");
        qb4_testing::Reader r(bytesOf(path));
        ASSERT_EQ(r.openResult(), QB4_OK);
        void* play = r.play();
        ASSERT_EQ(qb4_play_use_track(play, 1), QB4_OK);
        qb4_stsd_hndl* stsd = nullptr;
        ASSERT_EQ(qb4_play_init_stsd(play, 1, &stsd), QB4_OK);
        qb4_stsd_entry_type type{};
        ASSERT_EQ(qb4_play_get_stsd_entry_type(play, stsd, 1, &type), QB4_OK);
        qb4_play_ac3_sample_entry_info entry{};
        unsigned rate = 0, channels = 0, kbps = 0;
        if (std::string(codec) == "ac3") {
            EXPECT_EQ(type, QB4_STSD_AC3);
            ASSERT_EQ(qb4_play_get_stsd_ac3_sample_entry_info(play, stsd, 1, &entry), QB4_OK);
            qb4_play_dac3_info dac3{};
            ASSERT_EQ(qb4_play_get_stsd_ac3_dac3_info(play, stsd, 1, &dac3), QB4_OK);
            // The dac3 fields are codes that index these tables. For the file written here, fscod
            // 0 gives 48000, acmod 2 gives 2 channels plus lfeon 0, and bit rate code 10 gives
            // 192.
            static const unsigned kRates[3] = {48000, 44100, 32000};
            static const unsigned kBitRates[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                                   192, 224, 256, 320, 384, 448, 512, 576, 640};
            static const unsigned kChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
            rate = kRates[dac3.fscod];
            channels = kChannels[dac3.acmod] + dac3.lfeon;
            kbps = kBitRates[dac3.bit_rate_code];
            EXPECT_EQ(dac3.bsid, 8);
        } else {
            EXPECT_EQ(type, QB4_STSD_EC3);
            ASSERT_EQ(qb4_play_get_stsd_ec3_sample_entry_info(play, stsd, 1, &entry), QB4_OK);
            qb4_play_dec3_info dec3{};
            ASSERT_EQ(qb4_play_get_stsd_ec3_dec3_info(play, stsd, 1, &dec3), QB4_OK);
            EXPECT_EQ(dec3.fscod, 0);
            EXPECT_EQ(dec3.bsid, 16);
            // This field holds the number of independent substreams minus one, so 0 means a single
            // one.
            EXPECT_EQ(dec3.num_ind_sub, 0);
            rate = 48000;
            // Any other channel mode gives 0, which fails the comparison below. The data rate
            // needs no table because dec3 stores it directly in kbit/s.
            channels = dec3.acmod == 2 ? 2 : 0;
            kbps = dec3.data_rate;
        }
        // Rebuilds ffprobe's line from the decoded fields, trailing comma included. ffprobe gives
        // the bit rate in bits a second, so 192 becomes "48000,2,192000,".
        EXPECT_EQ(probe.substr(0, probe.find('\n')),
                  std::to_string(rate) + "," + std::to_string(channels) + "," + std::to_string(kbps * 1000) + ",");
        EXPECT_EQ(entry.samplerate_integer, rate);
        EXPECT_EQ(entry.channelcount, channels);
        qb4_play_stsd_entry_extend_info extension{};
        ASSERT_EQ(qb4_play_get_stsd_entry_extend_info(play, stsd, 1, &extension), QB4_OK);
        // Eleven bytes are a whole dac3 box, an 8-byte header and 3 bytes of fields. The dec3 box
        // is longer and passes the same limit.
        EXPECT_GE(extension.size, 11u);
        qb4_play_fin_stsd(play, stsd);
    }
}

namespace {

// Fragmented files: how ffmpeg is asked to fragment, and whether the file ends with an mfra box.
struct Fragmenting {
    // Used both for the test name and the file name, so it must be unique and consist of letters,
    // digits and underscores, as gtest requires.
    const char* name;
    const char* options;
    bool mfra;
};
// The rows vary where fragments begin and how their offsets are based. The duration row cuts every
// 200000 microseconds, or 5 pictures, while keyframes come up to 6 apart, so its fragments can
// start at a picture that is not a sync sample.
const Fragmenting kFragmenting[] = {
    {"keyframe_empty_moov", "-movflags frag_keyframe+empty_moov", true},
    {"default_base_moof", "-movflags frag_keyframe+empty_moov+default_base_moof", true},
    {"keyframe", "-movflags frag_keyframe", true},
    {"duration", "-frag_duration 200000", true},
    {"skip_trailer", "-movflags frag_keyframe+empty_moov+skip_trailer", false},
};

// Bytes of the boxes that describe the samples: moov, every moof and the mfra.
long long describingBytes(const qb4_testing::Bytes& file)
{
    long long sum = 0;
    // Walks the top-level boxes alone, since a moov or moof size already includes its children.
    // The position never passes the end of the file, so the unsigned subtraction cannot wrap.
    for (size_t at = 0; file.size() - at >= 8;) {
        const size_t size = qb4_testing::read32(file, at);
        // A size under 8 cannot hold the box header, and 0 would keep the loop in place for good.
        // Such a size, or one past the end of the file, ends the walk with the sum so far.
        if (size < 8 || size > file.size() - at)
            break;
        const std::string type = file.substr(at + 4, 4);
        if (type == "moov" || type == "moof" || type == "mfra")
            sum += static_cast<long long>(size);
        at += size;
    }
    return sum;
}

// The test parameter is an index into kFragmenting, so each TEST_P below runs once for each way of
// fragmenting.
class Qb4FragmentedFfmpeg : public ::testing::TestWithParam<int> {
protected:
    const Fragmenting& how() const { return kFragmenting[GetParam()]; }
    // The file of this test's fragmenting, written by ffmpeg when first needed (once per process).
    const std::string& path() const
    {
        // One slot per row of kFragmenting, shared by all tests of the class; an empty string
        // means the file has not been written yet. Keyframes at most 6 pictures apart split the 2
        // seconds into several fragments.
        static std::string files[std::size(kFragmenting)];
        std::string& written = files[GetParam()];
        if (written.empty())
            written = klvmxf_testing::writeFfmpegFile(
                          folder(), std::string(how().name) + ".mp4",
                          "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=frequency=1000:sample_rate=48000 " +
                              kH264 + " -g 6 -c:a aac -t 2 " + how().options)
                          .string();
        return written;
    }
};

std::string fragmentingName(const ::testing::TestParamInfo<int>& info) { return kFragmenting[info.param].name; }

} // namespace

// The range excludes its end, so it yields 0 to 4, one for each row of kFragmenting. A row added
// there needs a higher end here.
INSTANTIATE_TEST_SUITE_P(Files, Qb4FragmentedFfmpeg, ::testing::Range(0, 5), fragmentingName);

TEST_P(Qb4FragmentedFfmpeg, SamplesMatchFfprobe)
{
    const auto packets = probePackets(path());
    for (int t = 1; t <= 2; ++t) {
        SCOPED_TRACE("track " + std::to_string(t));
        // The output is kept and parsed here, not through dumpSamples, because the same run's io
        // line is needed for the read limit further down.
        const std::string text = dump("--samples " + std::to_string(t) + " '" + path() + "'");
        std::vector<Packet> walked;
        for (const std::string& line : lines(text, "sample ")) {
            std::istringstream f(line);
            std::string word;
            long long track, n, offset, size, dts, duration, sync;
            f >> word >> track >> n >> offset >> size >> dts >> duration >> sync;
            walked.push_back(Packet{offset, size, dts, sync == 1});
        }
        const auto& probe = packets.at(t - 1);
        ASSERT_EQ(walked.size(), probe.size());
        for (size_t i = 0; i < probe.size(); ++i) {
            SCOPED_TRACE("sample " + std::to_string(i + 1));
            EXPECT_EQ(walked[i].pos, probe[i].pos);
            EXPECT_EQ(walked[i].size, probe[i].size);
            EXPECT_EQ(walked[i].dts, probe[i].dts - probe[0].dts);
            // Sync flags are compared for the picture track alone; for sound, position, size and
            // decode time are enough.
            if (t == 1) {
                EXPECT_EQ(walked[i].key, probe[i].key);
            }
        }
        // Walking the picture track reads each describing box about once, on top of opening.
        if (t == 1) {
            EXPECT_LE(ioBytes(text), 2 * describingBytes(bytesOf(path())));
        }
    }
    qb4_testing::Reader r(bytesOf(path()));
    ASSERT_EQ(r.openResult(), QB4_OK);
    // The MEHD bit is masked out so the check does not depend on whether the file has that box.
    // The two expected values differ in bit 0x08, which is set for the files that end with an
    // mfra.
    EXPECT_EQ(r.status() & ~QB4_STATUS_MEHD, how().mfra ? 0x5Eu : 0x56u);
}

TEST_P(Qb4FragmentedFfmpeg, DurationIsTheSumOfPacketDurations)
{
    // One duration per line, in the units of the video stream, so the sum can be compared with the
    // media duration without conversion.
    std::istringstream durations(
        run("ffprobe -v error -select_streams v -show_entries packet=duration -of csv=p=0 '" + path() + "'"));
    uint64_t sum = 0;
    for (std::string line; std::getline(durations, line);)
        sum += std::stoull(line);
    qb4_testing::Reader r(bytesOf(path()));
    ASSERT_EQ(r.openResult(), QB4_OK);
    ASSERT_EQ(qb4_play_use_track(r.play(), 1), QB4_OK);
    uint64_t duration = 0;
    // The duration is asked for in two ways, through the calc and the get function, and both must
    // give the same sum.
    ASSERT_EQ(qb4_play_calc_track_media_duration(r.play(), 1, 1, &duration), QB4_OK);
    EXPECT_EQ(duration, sum);
    ASSERT_EQ(qb4_play_get_track_media_duration(r.play(), 1, 1, &duration), QB4_OK);
    EXPECT_EQ(duration, sum);
}

TEST_P(Qb4FragmentedFfmpeg, QueriesInAnyOrderGiveTheSameSamples)
{
    const auto walked = dumpSamples(path(), 1, false);
    ASSERT_FALSE(walked.empty());
    qb4_testing::Reader r(bytesOf(path()));
    ASSERT_EQ(r.openResult(), QB4_OK);
    ASSERT_EQ(qb4_play_use_track(r.play(), 1), QB4_OK);
    ASSERT_EQ(qb4_play_use_track(r.play(), 2), QB4_OK);
    // A fixed shuffle; each time asked for once at the sample's start and once inside it.
    std::vector<size_t> order(walked.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = (i * 37 + 11) % order.size();
    for (size_t i : order) {
        SCOPED_TRACE("sample " + std::to_string(i + 1));
        // A picture lasts 512 units at 25 a second and a timescale of 12800, so 100 units in is
        // still the same sample. The decode time returned must be the sample's start in both
        // cases.
        for (uint64_t into : {uint64_t(0), uint64_t(100)}) {
            qb4_play_sample_info s{};
            uint64_t dts = 0;
            ASSERT_EQ(
                qb4_play_get_sample_info_by_mediatime(r.play(), 1, uint64_t(walked[i].dts) + into, 1, 0, &dts, &s),
                QB4_OK);
            EXPECT_EQ(static_cast<long long>(s.offset), walked[i].pos);
            EXPECT_EQ(static_cast<long long>(s.sample_size), walked[i].size);
            EXPECT_EQ(static_cast<long long>(dts), walked[i].dts);
            EXPECT_EQ(s.is_sync == 1, walked[i].key);
            // The other track in between moves the shared moof slots.
            qb4_play_get_sample_info_by_mediatime(r.play(), 2, uint64_t(walked[i].dts) * 3, 1, 0, &dts, &s);
        }
    }
}
