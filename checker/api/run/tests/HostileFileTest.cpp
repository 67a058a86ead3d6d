// Hostile files through the whole check: small ffmpeg files with flipped bytes, truncations and
// structural edits each end the check with a result and the timer line, whatever they hold.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf_testing/Ffmpeg.h>

#include "run/VantrelImpl.h"
#include "run_test_support.h"

using namespace tamo::vantrel;
using run_testing::EnglishLanguage;
using run_testing::RecordingCallback;

namespace {

using Bytes = std::string;

// One KLV triplet of the file as written: where its key, length and value start and where it ends.
struct Triplet {
    std::size_t key;
    std::size_t length;
    std::size_t value;
    std::size_t end;
};

enum class Kind { Partition, Primer, Metadata, Index, RandomIndex, Fill, Essence };

Kind kindOf(const Bytes& file, const Triplet& t)
{
    const auto octet = [&](std::size_t i) { return static_cast<unsigned char>(file[t.key + i]); };
    if (octet(4) == 0x02 && octet(5) == 0x05 && octet(12) == 0x01 && octet(13) >= 0x02 && octet(13) <= 0x04)
        return Kind::Partition;
    if (octet(4) == 0x02 && octet(5) == 0x05 && octet(13) == 0x05)
        return Kind::Primer;
    if (octet(4) == 0x02 && octet(5) == 0x05 && octet(13) == 0x11)
        return Kind::RandomIndex;
    if (octet(4) == 0x02 && octet(5) == 0x53)
        return octet(13) == 0x10 ? Kind::Index : Kind::Metadata;
    if (octet(4) == 0x01 && octet(5) == 0x01 && octet(8) == 0x03 && octet(9) == 0x01 && octet(10) == 0x02
        && octet(11) == 0x10)
        return Kind::Fill;
    return Kind::Essence;
}

// The file's triplets up to the first that does not parse (a valid file parses to its end).
std::vector<Triplet> triplets(const Bytes& file)
{
    std::vector<Triplet> out;
    std::size_t at = 0;
    while (at + 17 <= file.size() && file.compare(at, 4, "\x06\x0e\x2b\x34") == 0) {
        Triplet t{at, at + 16, 0, 0};
        const auto first = static_cast<unsigned char>(file[t.length]);
        std::size_t lengthSize = 1;
        unsigned long long length = first;
        if (first >= 0x80) {
            lengthSize = 1 + (first & 0x7fu);
            if (lengthSize > 9 || t.length + lengthSize > file.size())
                break;
            length = 0;
            for (std::size_t i = 1; i < lengthSize; ++i)
                length = length << 8 | static_cast<unsigned char>(file[t.length + i]);
        }
        t.value = t.length + lengthSize;
        if (length > file.size() - t.value)
            break;
        t.end = t.value + static_cast<std::size_t>(length);
        out.push_back(t);
        at = t.end;
    }
    return out;
}

// The local items (tag, value offset, value size) of a local set's value.
struct Item {
    unsigned tag;
    std::size_t value;
    std::size_t size;
};

std::vector<Item> items(const Bytes& file, const Triplet& t)
{
    std::vector<Item> out;
    const auto u8 = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(file[i])); };
    for (std::size_t at = t.value; at + 4 <= t.end;) {
        const Item item{u8(at) << 8 | u8(at + 1), at + 4, u8(at + 2) << 8 | u8(at + 3)};
        if (item.value + item.size > t.end)
            break;
        out.push_back(item);
        at = item.value + item.size;
    }
    return out;
}

std::uint32_t read32(const Bytes& file, std::size_t at)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v = v << 8 | static_cast<unsigned char>(file[at + i]);
    return v;
}

void write32(Bytes& file, std::size_t at, std::uint32_t v)
{
    for (std::size_t i = 0; i < 4; ++i)
        file[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// A mutant and how to replay it.
struct Mutant {
    std::string what;
    Bytes bytes;
};

// The byte ranges where lengths and counts live: partition packs, primer, header metadata, index
// segments, the random index pack, and the key, length and first value bytes of the first two
// elements after each partition pack.
std::vector<std::pair<std::size_t, std::size_t>> structuralRanges(const Bytes& file, const std::vector<Triplet>& all)
{
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    int elementsLeft = 0;
    for (const auto& t : all) {
        const Kind kind = kindOf(file, t);
        if (kind == Kind::Partition)
            elementsLeft = 2;
        if (kind == Kind::Essence) {
            if (elementsLeft > 0) {
                --elementsLeft;
                ranges.emplace_back(t.key, std::min(t.end, t.value + 16));
            }
        } else if (kind != Kind::Fill) {
            ranges.emplace_back(t.key, t.end);
        }
    }
    return ranges;
}

// Flips of 1 to 4 bytes: in the structural ranges or anywhere.
Mutant flipped(const Bytes& file, const std::vector<std::pair<std::size_t, std::size_t>>& ranges,
               std::uint32_t seed, bool structural)
{
    std::mt19937 random(seed);
    Mutant m{std::string(structural ? "structural" : "random") + " flips seed " + std::to_string(seed) + " at", file};
    const std::size_t flips = 1 + random() % 4;
    for (std::size_t i = 0; i < flips; ++i) {
        std::size_t at = 0;
        if (structural) {
            const auto& range = ranges[random() % ranges.size()];
            at = range.first + random() % (range.second - range.first);
        } else {
            at = random() % file.size();
        }
        m.bytes[at] = static_cast<char>(m.bytes[at] ^ static_cast<char>(1 + random() % 255));
        m.what += " " + std::to_string(at);
    }
    return m;
}

Mutant truncated(const Bytes& file, std::size_t length)
{
    return {"truncated to " + std::to_string(length), file.substr(0, length)};
}

// Each length form replaces the length of the triplet at `t`.
const Bytes HUGE_LENGTHS[] = {
    Bytes("\x88\xff\xff\xff\xff\xff\xff\xff\xf0", 9),
    Bytes("\x88\x7f\xff\xff\xff\xff\xff\xff\xff", 9),
    Bytes("\x87\xff\xff\xff\xff\xff\xff\xff", 8),
    Bytes("\x83\xff\xff\xff", 4),
    Bytes("\x80", 1),
    Bytes("\x89\x01\x00\x00\x00\x00\x00\x00\x00\x00", 10),
};

Mutant withLength(const Bytes& file, const Triplet& t, std::size_t form)
{
    Mutant m{"length form " + std::to_string(form) + " at " + std::to_string(t.key), file};
    m.bytes.replace(t.length, t.value - t.length, HUGE_LENGTHS[form]);
    return m;
}

// The batches (count, item size) of a triplet's value: the primer's and a partition pack's one, and
// every local item coded as one.
std::vector<std::size_t> batches(const Bytes& file, const Triplet& t, Kind kind)
{
    if (kind == Kind::Primer)
        return {t.value};
    if (kind == Kind::Partition)
        return {t.value + 88};
    std::vector<std::size_t> out;
    if (kind != Kind::Metadata && kind != Kind::Index)
        return out;
    for (const auto& item : items(file, t)) {
        if (item.size < 8)
            continue;
        const std::uint64_t count = read32(file, item.value);
        const std::uint64_t size = read32(file, item.value + 4);
        if (size > 0 && 8 + count * size == item.size)
            out.push_back(item.value);
    }
    return out;
}

// Edit rates and sample rates: track edit rate, descriptor sample rate, audio sampling rate and
// index edit rate.
constexpr unsigned RATE_TAGS[] = {0x4b01, 0x3001, 0x3d03, 0x3f0b};

struct Rate {
    std::uint32_t numerator;
    std::uint32_t denominator;
};

constexpr Rate BAD_RATES[] = {{0, 0}, {0, 1}, {25, 0}, {0xffffffe7u, 1}, {0x80000000u, 0xffffffffu}};

Mutant withRates(const Bytes& file, const std::vector<Triplet>& all, unsigned tag, const Rate& rate)
{
    std::ostringstream what;
    what << "rate " << static_cast<std::int32_t>(rate.numerator) << "/" << static_cast<std::int32_t>(rate.denominator)
         << " in tag " << std::hex << tag;
    Mutant m{what.str(), file};
    for (const auto& t : all) {
        const Kind kind = kindOf(file, t);
        if (kind != Kind::Metadata && kind != Kind::Index)
            continue;
        for (const auto& item : items(file, t)) {
            if (item.size == 8 && (tag == 0 ? std::count(std::begin(RATE_TAGS), std::end(RATE_TAGS), item.tag) > 0
                                            : item.tag == tag)) {
                write32(m.bytes, item.value, rate.numerator);
                write32(m.bytes, item.value + 4, rate.denominator);
            }
        }
    }
    return m;
}

// The structural edits of one file.
std::vector<Mutant> structuralEdits(const Bytes& file, const std::vector<Triplet>& all)
{
    std::vector<Mutant> out;
    std::vector<std::size_t> partitions;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (kindOf(file, all[i]) == Kind::Partition)
            partitions.push_back(i);

    // A huge, short or undefined length on the first triplet of each kind and the footer pack.
    std::vector<std::size_t> firsts;
    for (const Kind kind : {Kind::Partition, Kind::Primer, Kind::Metadata, Kind::Index, Kind::Essence, Kind::RandomIndex}) {
        const auto it = std::find_if(all.begin(), all.end(), [&](const Triplet& t) { return kindOf(file, t) == kind; });
        if (it != all.end())
            firsts.push_back(static_cast<std::size_t>(it - all.begin()));
    }
    firsts.push_back(partitions.back());
    for (std::size_t i = 0; i < firsts.size(); ++i)
        out.push_back(withLength(file, all[firsts[i]], i % std::size(HUGE_LENGTHS)));

    // A count of 0xFFFFFFFF in the first batches (the primer's, the header pack's, the first sets'),
    // and an item size of 0xFFFFFFFF in the primer's.
    std::vector<std::size_t> found;
    for (const auto& t : all)
        for (const std::size_t at : batches(file, t, kindOf(file, t)))
            found.push_back(at);
    for (std::size_t i = 0; i < std::min<std::size_t>(found.size(), 4); ++i) {
        Mutant m{"count 0xFFFFFFFF at " + std::to_string(found[i]), file};
        write32(m.bytes, found[i], 0xffffffffu);
        out.push_back(m);
    }
    Mutant itemSize{"item size 0xFFFFFFFF at " + std::to_string(found.front() + 4), file};
    write32(itemSize.bytes, found.front() + 4, 0xffffffffu);
    out.push_back(itemSize);

    // Zero and negative rates: in every rate item, then the track and the index edit rates alone.
    for (const Rate& rate : BAD_RATES)
        out.push_back(withRates(file, all, 0, rate));
    out.push_back(withRates(file, all, 0x4b01, BAD_RATES[1]));
    out.push_back(withRates(file, all, 0x3f0b, BAD_RATES[0]));

    // Duplicated partitions: the header pack alone, each partition whole, the footer appended twice.
    const Triplet& header = all[partitions.front()];
    out.push_back({"header pack twice", file.substr(0, header.end) + file.substr(header.key)});
    for (std::size_t p = 0; p < std::min<std::size_t>(partitions.size(), 3); ++p) {
        const std::size_t from = all[partitions[p]].key;
        const std::size_t to = p + 1 < partitions.size() ? all[partitions[p + 1]].key : file.size();
        out.push_back({"partition " + std::to_string(p) + " twice",
                       file.substr(0, to) + file.substr(from, to - from) + file.substr(to)});
    }
    const std::size_t footer = all[partitions.back()].key;
    out.push_back({"footer appended", file + file.substr(footer) + file.substr(footer)});
    return out;
}

std::vector<Mutant> mutants(const Bytes& file, std::uint32_t seed)
{
    const std::vector<Triplet> all = triplets(file);
    std::vector<Mutant> out = structuralEdits(file, all);
    const auto ranges = structuralRanges(file, all);
    for (std::uint32_t i = 0; i < 10; ++i)
        out.push_back(flipped(file, ranges, seed + i, true));
    for (std::uint32_t i = 10; i < 13; ++i)
        out.push_back(flipped(file, ranges, seed + i, false));

    // Truncations: inside the first key, in the middle of the first triplets, anywhere, and by one byte.
    out.push_back(truncated(file, 17));
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < std::min<std::size_t>(all.size(), 5); ++i)
        out.push_back(truncated(file, all[i].key + 1 + random() % (all[i].end - all[i].key - 1)));
    for (int i = 0; i < 3; ++i)
        out.push_back(truncated(file, random() % file.size()));
    out.push_back(truncated(file, file.size() - 1));
    return out;
}

bool isCompletionTimerLine(const std::string& line)
{
    return line.compare(0, 13, "Completed in ") == 0 && line.size() > 16 && line.compare(line.size() - 3, 3, " ms") == 0;
}

// Checks every mutant of file (or every stride-th), written to path in turn: each ends with a result
// and the timer line.
void checkMutants(const Bytes& file, std::uint32_t seed, const std::string& path, std::size_t stride = 1)
{
    const std::vector<Mutant> all = mutants(file, seed);
    for (std::size_t i = 0; i < all.size(); i += stride) {
        const Mutant& mutant = all[i];
        SCOPED_TRACE(mutant.what);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << mutant.bytes;
        RecordingCallback caller;
        VantrelImpl checker("");
        checker.setCallback(&caller);
        const int result = checker.checkFile(path.c_str(), CheckOptions{});
        EXPECT_GE(result, CheckResult::Aborted);
        EXPECT_LE(result, CheckResult::OK);
        ASSERT_FALSE(caller.lines.empty());
        EXPECT_TRUE(isCompletionTimerLine(caller.lines.back())) << caller.lines.back();
        for (const auto& message : caller.messages)
            EXPECT_TRUE(message.level >= CheckResult::Aborted && message.level <= CheckResult::OK) << message.text;
    }
}

struct Source {
    const char* name;
    const char* arguments;
    bool required;
};

// Short clips (a few frames) in the formats ffmpeg here writes; the DV and AVC files are optional.
constexpr Source SOURCES[] = {
    {"D10.MXF",
     "-f lavfi -i mandelbrot=size=720x608:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.08 "
     "-c:v mpeg2video -pix_fmt yuv422p -intra_vlc 1 -g 1 -b:v 50M -minrate 50M -maxrate 50M "
     "-bufsize 2000000 -rc_init_occupancy 2000000 -flags +ildct+ilme -top 1 "
     "-non_linear_quant 1 -dc 10 -ps 1 -qmin 1 -qmax 3 -c:a pcm_s16le -f mxf_d10",
     true},
    {"HD.MXF",
     "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.12 "
     "-c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M -bufsize 17825792 "
     "-g 4 -bf 2 -flags +ildct+ilme -top 1 -c:a pcm_s24le -map 0:v "
     "-map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a "
     "-signal_standard smpte274m -f mxf",
     true},
    {"SD.MXF",
     "-f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.2 "
     "-c:v mpeg2video -pix_fmt yuv420p -c:a pcm_s16le -map 0:v -map 1:a -map 1:a -map 1:a -map 1:a "
     "-signal_standard bt601 -f mxf",
     true},
    {"DV.MXF",
     "-f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.12 "
     "-c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -f mxf",
     false},
    {"AVC.MXF",
     "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.2 "
     "-c:v libx264 -pix_fmt yuv422p10le -profile:v high422 -x264-params keyint=1 -c:a pcm_s24le -map 0:v "
     "-map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -signal_standard smpte274m -f mxf",
     false},
};

// A copy of `file` whose first picture element (a content-package or generic-container picture
// item) declares the length coded in `length`, a BER length field put in place of its own; the value
// loses as many first bytes as the field grows, so that every later offset of the file stays.
Bytes withFirstPictureLength(const Bytes& file, const Bytes& length)
{
    for (const Triplet& t : triplets(file)) {
        const auto itemType = static_cast<unsigned char>(file[t.key + 12]) & 0xEFu;
        if (kindOf(file, t) != Kind::Essence || file.compare(t.key + 8, 4, "\x0d\x01\x03\x01") != 0 || itemType != 0x05)
            continue;
        const std::size_t replaced = std::max(t.value - t.length, length.size());
        return Bytes(file).replace(t.length, replaced, length + Bytes(replaced - length.size(), '\0'));
    }
    return Bytes();
}

} // namespace

TEST(HostileFileTest, EveryMutantOfSmallFfmpegFilesEndsTheCheckWithAResult)
{
    constexpr std::uint32_t SEED = 20240611;
    EnglishLanguage english;
    klvmxf_testing::TemporaryFolder folder;
    const std::string mutantPath = (folder.path() / "C0001.MXF").string();
    for (const Source& source : SOURCES) {
        SCOPED_TRACE(source.name);
        std::filesystem::path path;
        try {
            path = klvmxf_testing::writeFfmpegFile(folder, source.name, source.arguments);
        } catch (const std::exception& e) {
            if (source.required)
                FAIL() << e.what();
            continue;
        }
        const std::string read = klvmxf_testing::readFile(path);
        const Bytes file(read.begin(), read.end());
        ASSERT_GT(triplets(file).size(), 4u);

        checkMutants(file, SEED, mutantPath);
    }
}

// The recording-format rewrap of a two-second MPEG-2 HD clip, which the simulated ingest records
// whole: its mutants (of every kind above) reach the clip writer's header analysis, splitter and
// recording driver.
TEST(HostileFileTest, EveryMutantOfARewrapEndsTheCheckWithAResult)
{
    constexpr std::uint32_t SEED = 20261214;
    EnglishLanguage english;
    klvmxf_testing::TemporaryFolder folder;
    const std::filesystem::path original = klvmxf_testing::writeFfmpegFile(
        folder, "HD2.MXF",
        "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 2 "
        "-c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M -bufsize 17825792 "
        "-g 12 -bf 2 -flags +ildct+ilme -top 1 -c:a pcm_s24le -map 0:v "
        "-map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a "
        "-signal_standard smpte274m -f mxf");
    const std::filesystem::path rewrapped = folder.path() / "R0001.MXF";
    const std::string command = std::string(VNT_REWRAP) + " '" + original.string() + "' '" + rewrapped.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string read = klvmxf_testing::readFile(rewrapped);
    const Bytes file(read.begin(), read.end());
    ASSERT_GT(triplets(file).size(), 4u);

    // Every fifth mutant, which still spans every kind: each recording costs about a second under
    // the sanitizers.
    checkMutants(file, SEED, (folder.path() / "C0001.MXF").string(), 5);
}

// A picture element above the longest the reader gathers (64 MiB) reaches the validators without
// its bytes: the reader reports its length, and the check ends with a result, in a D-10 file, an
// MPEG-2 file and its recording-format rewrap.
TEST(HostileFileTest, APictureElementLongerThanTheReaderGathersIsAFinding)
{
    EnglishLanguage english;
    klvmxf_testing::TemporaryFolder folder;
    const std::filesystem::path hd = klvmxf_testing::writeFfmpegFile(folder, SOURCES[1].name, SOURCES[1].arguments);
    const std::filesystem::path rewrapped = folder.path() / "R0001.MXF";
    const std::string command = std::string(VNT_REWRAP) + " '" + hd.string() + "' '" + rewrapped.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::filesystem::path files[] = {
        klvmxf_testing::writeFfmpegFile(folder, SOURCES[0].name, SOURCES[0].arguments), hd, rewrapped};
    // 2^64 - 1, 64 MiB + 1, 128 MiB, 256 MiB and 1 GiB.
    const std::pair<Bytes, const char*> lengths[] = {
        {Bytes("\x88\xff\xff\xff\xff\xff\xff\xff\xff", 9), "FFFFFFFFFFFFFFFF"},
        {Bytes("\x84\x04\x00\x00\x01", 5), "4000001"},
        {Bytes("\x84\x08\x00\x00\x00", 5), "8000000"},
        {Bytes("\x84\x10\x00\x00\x00", 5), "10000000"},
        {Bytes("\x84\x40\x00\x00\x00", 5), "40000000"},
    };
    const std::string path = (folder.path() / "C0001.MXF").string();
    for (const auto& file : files) {
        const std::string read = klvmxf_testing::readFile(file);
        const Bytes original(read.begin(), read.end());
        for (const auto& [length, hex] : lengths) {
            SCOPED_TRACE(file.filename().string() + " length 0x" + hex);
            const Bytes mutant = withFirstPictureLength(original, length);
            ASSERT_EQ(mutant.size(), original.size());
            std::ofstream(path, std::ios::binary | std::ios::trunc) << mutant;
            RecordingCallback caller;
            VantrelImpl checker("");
            checker.setCallback(&caller);
            EXPECT_EQ(checker.checkFile(path.c_str(), CheckOptions{}), CheckResult::Refused);
            const std::string finding = std::string("unsupported GC essence element length - 0x") + hex;
            EXPECT_EQ(std::count_if(caller.lines.begin(), caller.lines.end(),
                                    [&](const std::string& line) {
                                        return line.find("ERROR: E_MXFGC_LENGTH") == 0 &&
                                               line.find(finding) != std::string::npos;
                                    }),
                      1);
            ASSERT_FALSE(caller.lines.empty());
            EXPECT_TRUE(isCompletionTimerLine(caller.lines.back())) << caller.lines.back();
        }
    }
}
