// The clip reader: partial ranges, reads and seeks over a synthesizer, one handle on two threads, and
// clips the writer recorded read through it.
#include <Reader/ClipReader.h>
#include <Reader/ClipReaderImpl.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf_testing/Ffmpeg.h>
#include <RVXML/IndexFileManager.h>
#include <Reader/ApplicationModeEstimator.h>
#include <Reader/MetadataPreprocessor.h>
#include <Volume/VolumeMetadataCache.h>

#include "MXFRandomAccessTestSupport.h"
#include "damaged_clip.h"
#include "recorded_volume.h"
#include "sdk_failure.h"

#include "synth_fakes.h"

namespace clip_reader_test {

using namespace synth_fakes;
using OSKOCORE::ClipReaderImpl;
using OSKOCORE::normalisePartialRange;

TEST(ClipReader, PartialRanges)
{
    struct Case {
        std::uint32_t start, count, duration;
        bool halfRate;
        std::uint32_t expectedStart, expectedCount;
    };
    const std::vector<Case> cases = {
        {10, 1000, 100, false, 10, 90},
        {10, 20, 100, false, 10, 20},
        {0, 100, 100, false, 0, 0},          // the whole clip
        {0, 150, 100, false, 0, 0},
        {0, 99, 100, false, 0, 99},
        {100, 5, 100, false, 0, 0},          // starts beyond the clip
        {0xFFFFFFFBu, 5, 100, false, 0, 0},  // negative start
        {5, 0, 100, false, 0, 0},            // no frames
        {5, 0x80000000u, 100, false, 5, 95}, // negative count
        {3, 4, 100, true, 2, 6},
        {2, 5, 100, true, 2, 6},
        {1, 99, 100, true, 0, 0},
        {2, 99, 101, true, 2, 100}, // one frame too many: refused when the clip is opened
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "+" << c.count << " of " << c.duration);
        EXPECT_EQ(std::make_pair(c.expectedStart, c.expectedCount),
                  normalisePartialRange(c.start, c.count, c.duration, c.halfRate));
    }
}

// A clip reader over the synthesizer of a fake layout.
struct FakeClipFile {
    FakeClipFile()
        : s(std::make_shared<PartitionedLayout>(0, std::vector<PartitionShape>{{16, 70}, {24, 60}, {24, 15}}), 8)
    {
        reader = std::make_shared<ClipReaderImpl>(std::weak_ptr<OSKOCORE::FileStructureManager>(), nullptr, s.layout,
                                                  ApplicationModeEstimator::create(s.layout), s.reader, s.synthesizer,
                                                  L"/root", L"C0001");
    }
    std::vector<unsigned char> read(std::uint32_t length)
    {
        std::vector<unsigned char> out(length);
        std::uint32_t count = 0xFFFFFFFF;
        reader->Read(out.data(), length, &count);
        out.resize(count);
        return out;
    }
    long long seek(long long offset, OSKOCORE::OSKO_Whence whence)
    {
        std::int64_t position = -1;
        reader->Seek(offset, &position, whence);
        return position;
    }

    ImageSynthesizer s;
    std::shared_ptr<ClipReaderImpl> reader;
};

TEST(ClipReader, ReadsAndSeeks)
{
    FakeClipFile f;
    const long long size = f.s.layout->getFileSize();
    EXPECT_EQ(size, f.reader->GetFileSize());
    EXPECT_EQ(L"C0001", f.reader->GetClipId());

    // Header bytes only: nothing of the body is read, and the estimator hears of every request.
    EXPECT_EQ(f.s.layout->bytes({0, 50}), f.read(50));
    EXPECT_EQ(f.read(0), std::vector<unsigned char>());
    EXPECT_TRUE(f.s.reader->calls.empty());
    ASSERT_EQ(2u, f.s.reader->modes.size());
    EXPECT_EQ(MODE_METADATA, f.s.reader->modes[0].mode);
    EXPECT_EQ(MODE_RANDOM, f.s.reader->modes[1].mode);

    // The first read that reaches the body reads the body's last edit unit first.
    EXPECT_EQ(f.s.layout->bytes({50, 100}), f.read(100));
    ASSERT_GE(f.s.reader->calls.size(), 2u);
    EXPECT_EQ((std::vector<UnitExtent>{{144, 1}}), f.s.reader->calls[0]);
    EXPECT_EQ(MODE_CONTIGUOUS, f.s.reader->modes.back().mode);

    struct SeekCase {
        long long offset;
        int whence;
        long long position;
    };
    const std::vector<SeekCase> seeks = {
        {-5, 0, 0}, {40, 0, 40}, {10, 1, 50}, {-100, 1, 0}, {-10, 2, size - 10}, {7, 3, size - 10},
        {20, 2, size + 20}, {-1, 1, size + 19},
    };
    for (const SeekCase& c : seeks) {
        SCOPED_TRACE(testing::Message() << c.offset << " " << c.whence);
        EXPECT_EQ(c.position, f.seek(c.offset, static_cast<OSKOCORE::OSKO_Whence>(c.whence)));
    }
    // At or after the end: no bytes, the position stays; across it: the bytes up to the end.
    EXPECT_TRUE(f.read(10).empty());
    EXPECT_EQ(size + 19, f.seek(0, OSKOCORE::OSKO_WHENCE_CURRENT));
    f.seek(-10, OSKOCORE::OSKO_WHENCE_END);
    EXPECT_EQ(f.s.layout->bytes({size - 10, 10}), f.read(4096));
    EXPECT_EQ(size, f.seek(0, OSKOCORE::OSKO_WHENCE_CURRENT));
    EXPECT_TRUE(f.read(1).empty());
}

TEST(ClipReader, ReadsOfEverySizeGiveTheSameBytes)
{
    for (const std::uint32_t chunk : {1u, 4096u, 0u}) {
        FakeClipFile f;
        std::vector<unsigned char> all;
        if (chunk == 0) {
            all = f.read(static_cast<std::uint32_t>(f.s.layout->getFileSize()) + 100);
        } else {
            for (std::vector<unsigned char> part = f.read(chunk); !part.empty(); part = f.read(chunk))
                all.insert(all.end(), part.begin(), part.end());
        }
        EXPECT_EQ(f.s.layout->image(), all) << chunk;
    }
}

TEST(ClipReader, OneHandleOnTwoThreads)
{
    // Each read is whole: every chunk is the file's bytes at some multiple of the chunk size.
    FakeClipFile f;
    const std::uint32_t chunk = 64;
    std::vector<std::vector<unsigned char>> chunks[2];
    const auto work = [&](int t) {
        for (std::vector<unsigned char> part = f.read(chunk); !part.empty(); part = f.read(chunk))
            chunks[t].push_back(part);
    };
    std::thread first(work, 0);
    std::thread second(work, 1);
    first.join();
    second.join();
    std::vector<unsigned char> found((f.s.layout->image().size() + chunk - 1) / chunk, 0);
    for (const auto& list : chunks) {
        for (const auto& part : list) {
            for (std::size_t k = 0; k < found.size(); ++k) {
                const long long start = static_cast<long long>(k) * chunk;
                if (f.s.layout->bytes({start, static_cast<long long>(part.size())}) == part && !found[k]) {
                    found[k] = 1;
                    break;
                }
            }
        }
    }
    EXPECT_EQ(std::vector<unsigned char>(found.size(), 1), found);
}

// A clip the writer recorded onto an emulated volume: 7 seconds (175 frames) of MPEG-2 HD 4:2:2 50i
// with eight channels, or 2 seconds (50 frames) of AVC-Intra 100 from a four-track source.
template <bool AvcIntra>
class RecordedClipOf : public testing::Test {
protected:
    static constexpr int kFrames = AvcIntra ? 50 : 175;

    static void SetUpTestSuite()
    {
        s_folder = new klvmxf_testing::TemporaryFolder();
        std::string arguments = recordingSource(AvcIntra);
        if (!AvcIntra)
            arguments.replace(arguments.find(" -t 2 "), 6, " -t 7 ");
        s_log = recordClipVolume(*s_folder, arguments);
        s_source = new std::filesystem::path(s_folder->path() / "source.mxf");
        const std::filesystem::path root = s_folder->path() / "vol";
        s_root = new std::wstring(root.wstring());
    }
    static void TearDownTestSuite()
    {
        delete s_root;
        delete s_source;
        delete s_folder;
    }

    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(*s_root) / "KESTO" / "CLPR" / "C0001" /
                                            "C0001V01.MXF"))
            << s_log;
        m_cache = OSKOCORE::VolumeMetadataCache::create(*s_root);
        m_cache->addMaterial(L"C0001");
        m_index = std::make_shared<OSKOCORE::RVXML::IndexFileManager>();
        m_index->parse(*m_cache->getIndexCache()->getStream());
    }

    std::shared_ptr<ClipReaderImpl> open(std::uint32_t flags, std::uint32_t start = 0, std::uint32_t count = 0)
    {
        return std::dynamic_pointer_cast<ClipReaderImpl>(
            OSKOCORE::ClipReader::create(nullptr, m_cache, m_index, *s_root, L"C0001", flags, 0, false, start, count));
    }

    static std::vector<unsigned char> readChunks(OSKOCORE::GenericReaderWriter& file, std::uint32_t chunk)
    {
        std::vector<unsigned char> all;
        std::vector<unsigned char> part(chunk);
        for (std::uint32_t n = 1; n != 0;) {
            file.Read(part.data(), chunk, &n);
            all.insert(all.end(), part.begin(), part.begin() + n);
        }
        return all;
    }

    static std::string run(const std::string& command)
    {
        return vnt_run::vntRun(command + " 2>&1");
    }

    // How opening and reading whole the clip of a fresh copy of the volume, damaged, fails.
    static std::pair<long, std::string> damagedCopyFailure(
        const std::function<void(const std::filesystem::path& root)>& damage)
    {
        return sdkFailure([&] {
            auto file = openDamagedCopy(*s_root, s_folder->path() / "damaged", damage, 0);
            if (file)
                readChunks(*file, 1 << 20);
        });
    }

    // Reads the clip file whole, in 4 KiB pieces, byte by byte and at random seeks, checks they agree,
    // saves it and checks that ffmpeg plays it with the source's picture packets and samples.
    void checkEveryReadPattern();
    void checkKlvmxfReadsIt(const std::string& file);

    static klvmxf_testing::TemporaryFolder* s_folder;
    static std::filesystem::path* s_source;
    static std::wstring* s_root;
    static std::string s_log;
    std::shared_ptr<OSKOCORE::VolumeMetadataCache> m_cache;
    std::shared_ptr<OSKOCORE::RVXML::IndexFileManager> m_index;
};

template <bool AvcIntra>
klvmxf_testing::TemporaryFolder* RecordedClipOf<AvcIntra>::s_folder = nullptr;
template <bool AvcIntra>
std::filesystem::path* RecordedClipOf<AvcIntra>::s_source = nullptr;
template <bool AvcIntra>
std::wstring* RecordedClipOf<AvcIntra>::s_root = nullptr;
template <bool AvcIntra>
std::string RecordedClipOf<AvcIntra>::s_log;

using RecordedClip = RecordedClipOf<false>;
using RecordedAvcIntraClip = RecordedClipOf<true>;

// The MXF readers read the file end to end: the sequential reader finds every content package, the
// random reader the same partitions, a random index pack listing them, index entries at the content
// packages and each content package's bytes.
template <bool AvcIntra>
void RecordedClipOf<AvcIntra>::checkKlvmxfReadsIt(const std::string& file)
{
    const randomtest::Layout layout = randomtest::layoutOf(file);
    ASSERT_EQ(static_cast<std::size_t>(kFrames), layout.editUnits.size());
    EXPECT_GE(layout.partitions.size(), 2u);

    std::istringstream in(file);
    randomtest::StructureList structure;
    randomtest::PositionedErrorHandler errors;
    MXFRandomReader reader;
    reader.setStructureHandler(structure);
    reader.setErrorHandler(errors);
    reader.initialize(in);
    EXPECT_EQ(layout.partitions, structure.partitions);
    EXPECT_EQ(layout.partitions, structure.randomIndexOffsets);
    EXPECT_EQ(std::vector<std::string>(), errors.reports);

    randomtest::SegmentList segments;
    reader.setIndexHandler(segments);
    reader.readIndex(0, true);
    std::vector<std::uint64_t> entries;
    for (const MXFIndexTableSegment& segment : segments.segments) {
        for (const auto& entry : segment.indexEntryArray)
            entries.push_back(static_cast<std::uint64_t>(entry.streamOffset));
        // Constant-size content packages: one byte count for the segment's edit units (all of them when
        // its duration is 0).
        const std::int64_t duration = segment.indexDuration != 0 ? segment.indexDuration : kFrames;
        for (std::int64_t k = 0; segment.indexEntryArray.empty() && k < duration; ++k) {
            entries.push_back(layout.editUnits[0] +
                              static_cast<std::uint64_t>(segment.indexStartPosition + k) * segment.editUnitByteCount);
        }
    }
    EXPECT_EQ(layout.editUnits, entries);

    // Each system item: 512 bytes, 25 packages a second, the continuity count, the frame's LTC (the
    // clip's LTC runs from 00:00:00:00) and the body UMID that M01.XML gives the clip.
    std::ifstream nrtFile(std::filesystem::path(*s_root) / "KESTO" / "CLPR" / "C0001" / "C0001M01.XML");
    const std::string nrt((std::istreambuf_iterator<char>(nrtFile)), std::istreambuf_iterator<char>());
    const std::string umidAt = "BodyUmidBasicChange frameCount=\"0\" status=\"start\" value=\"";
    ASSERT_NE(std::string::npos, nrt.find(umidAt)) << nrt;
    const std::string umid = nrt.substr(nrt.find(umidAt) + umidAt.size(), 64);
    auto hex = [](const std::string& bytes) {
        std::string out;
        char digits[3];
        for (const char c : bytes) {
            std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(c));
            out += digits;
        }
        return out;
    };
    auto bcd = [](std::size_t v) { return static_cast<char>((v / 10) << 4 | (v % 10)); };
    for (std::size_t n = 0; n < layout.editUnits.size(); ++n) {
        const std::string item = file.substr(layout.editUnits[n], 512);
        const std::string pack = item.substr(20);
        ASSERT_EQ(0x04, pack[1]) << n;
        ASSERT_EQ(n % 65536, static_cast<std::size_t>(static_cast<unsigned char>(pack[5]) << 8 |
                                                      static_cast<unsigned char>(pack[6]))) << n;
        ASSERT_EQ(std::string({bcd(n % 25), bcd(n / 25 % 60), 0, 0}), pack.substr(41, 4)) << n;
        const std::size_t umidTag = item.find(std::string("\x83\x00\x40", 3));
        ASSERT_NE(std::string::npos, umidTag) << n;
        ASSERT_EQ(umid, hex(item.substr(umidTag + 3, 32))) << n;
    }

    for (std::size_t n = 0; n < layout.editUnits.size(); ++n) {
        randomtest::KLVBytes bytes;
        reader.setEssenceHandler(bytes);
        reader.readEssence(0, static_cast<long long>(n), 1, false);
        // A content package ends where the next one starts, or at the next partition pack.
        std::uint64_t end = n + 1 < layout.editUnits.size() ? layout.editUnits[n + 1] : layout.essenceEnd;
        const auto next = std::upper_bound(layout.partitions.begin(), layout.partitions.end(), layout.editUnits[n]);
        if (next != layout.partitions.end())
            end = std::min<std::uint64_t>(end, *next);
        ASSERT_TRUE(bytes.bytes() == file.substr(layout.editUnits[n], end - layout.editUnits[n])) << n;
    }
}

template <bool AvcIntra>
void RecordedClipOf<AvcIntra>::checkEveryReadPattern()
{
    const auto file = open(0);
    ASSERT_NE(nullptr, file);
    const std::int64_t size = file->GetFileSize();
    EXPECT_EQ(size, OSKOCORE::ClipReader::GetFileSize_static(m_cache, m_index, *s_root, L"C0001", 0, false));
    std::vector<unsigned char> whole(static_cast<std::size_t>(size) + 10);
    std::uint32_t n = 0;
    file->Read(whole.data(), static_cast<std::uint32_t>(whole.size()), &n);
    ASSERT_EQ(size, n);
    whole.resize(n);

    const auto chunked = open(0);
    EXPECT_TRUE(whole == readChunks(*chunked, 4096));
    // Bytes one at a time across the header and the first edit units.
    const auto single = open(0);
    for (std::size_t k = 0; k < 70000; ++k) {
        unsigned char b = 0;
        single->Read(&b, 1, &n);
        ASSERT_EQ(1u, n);
        ASSERT_EQ(whole[k], b) << k;
    }
    // Random sizes at random positions, backwards and forwards.
    const auto randomFile = open(0);
    std::mt19937 random(3);
    for (int k = 0; k < 300; ++k) {
        const std::int64_t at = static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(size));
        const std::uint32_t length = 1 + random() % 300000;
        std::vector<unsigned char> part(length);
        randomFile->Seek(at, nullptr, OSKOCORE::OSKO_WHENCE_BEGIN);
        randomFile->Read(part.data(), length, &n);
        ASSERT_EQ(std::min<std::int64_t>(length, size - at), n);
        ASSERT_TRUE(std::equal(part.begin(), part.begin() + n, whole.begin() + at)) << at << "+" << length;
    }

    checkKlvmxfReadsIt(std::string(whole.begin(), whole.end()));

    const std::filesystem::path saved = s_folder->path() / "synthesised.mxf";
    std::ofstream(saved, std::ios::binary).write(reinterpret_cast<const char*>(whole.data()),
                                                 static_cast<std::streamsize>(whole.size()));
    EXPECT_EQ("", run("ffmpeg -v error -threads 1 -i " + vnt_run::vntQuote(saved.string()) + " -f null -"));
    EXPECT_EQ(std::to_string(kFrames) + "\n", run("ffprobe -v error -threads 1 -count_frames -select_streams v:0 -show_entries "
                           "stream=nb_read_frames -of default=nw=1:nk=1 " + vnt_run::vntQuote(saved.string())));
    // The picture packets are those of the file the clip was recorded from.
    const std::string frames = " -map 0:v -c copy -f framemd5 - | grep -v '^#'";
    EXPECT_EQ(run("ffmpeg -v error -threads 1 -i " + vnt_run::vntQuote(s_source->string()) + frames),
              run("ffmpeg -v error -threads 1 -i " + vnt_run::vntQuote(saved.string()) + frames));
    const std::string audio = " -map 0:a:3 -c:a pcm_s24le -f framemd5 - | grep -v '^#' | cut -d, -f6";
    EXPECT_EQ(run("ffmpeg -v error -threads 1 -i " + vnt_run::vntQuote(s_source->string()) + audio),
              run("ffmpeg -v error -threads 1 -i " + vnt_run::vntQuote(saved.string()) + audio));
}

TEST_F(RecordedClip, EveryReadPatternGivesTheSameFileThatFfmpegPlays)
{
    checkEveryReadPattern();
}

TEST_F(RecordedAvcIntraClip, EveryReadPatternGivesTheSameFileThatFfmpegPlays)
{
    checkEveryReadPattern();
}

TEST_F(RecordedClip, PartialRetrievalAndSequentialAccess)
{
    const auto partial = open(0x00040000, 10, 1000);
    EXPECT_EQ(165u, partial->getPreprocessor()->getEffectiveDuration(false));
    EXPECT_LT(partial->GetFileSize(), open(0)->GetFileSize());

    // 175 edit units make three body segments; sequential access keeps the last two.
    for (const std::uint32_t flags : {0u, 0x08000000u}) {
        const auto file = open(flags);
        readChunks(*file, 1 << 20);
        EXPECT_EQ(flags != 0 ? 2u : 3u, file->getSynthesizer()->getBodyCache()->getCachedSegments().size());
    }
}

} // namespace clip_reader_test

namespace clip_reader_test {

// Recorded files damaged on a copy of the volume: the read of the whole clip file fails with the
// reader's code and the handle still closes.
TEST_F(RecordedClip, DamagedRecordedFilesFailTheRead)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        _OSKO_DATA_ITEM_MODE dataItemMode;
        long code;
        std::string message; // its start
        std::string messageEnd = "";
    };
    const fs::path clip = fs::path("KESTO") / "CLPR" / "C0001";
    // The first stored picture element's length claims 16 MiB; its picture pointer says less.
    const std::size_t videoHeader = static_cast<std::size_t>(m_index->getVideoHeader(L"C0001"));
    auto firstElementClaims16MiB = [&](const fs::path& root) {
        const fs::path video = root / clip / "C0001V01.MXF";
        std::vector<char> bytes = damagedClipRead(video);
        ASSERT_EQ('\x83', bytes.at(videoHeader + 16)) << "no 4-byte length at the first picture element";
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(videoHeader) + 17, 3, '\xFF');
        damagedClipWrite(video, bytes);
    };
    auto cutShort = [&](const fs::path& root) {
        const fs::path audio = root / clip / "C0001A01.MXF";
        fs::resize_file(audio, fs::file_size(audio) / 2);
    };
    // Display position 12 is the I picture of the second GOP: its data would run 4 KiB into the
    // next stored element.
    const std::uint32_t pictureData = pictureDataSize(fs::path(*s_root) / clip / "C0001I01.PPN", 12);
    auto pictureBeyondItsElement = [&](const fs::path& root) {
        setPictureDataSize(root / clip / "C0001I01.PPN", 12, pictureData + 4096);
    };
    // At 50p a real-time block is 3072 bytes: an ANC item of kind s436m_anc5632 from offset 96
    // passes it.
    const std::size_t rtmetaHeader = static_cast<std::size_t>(m_index->getRtmetaHeader(L"C0001"));
    auto ancPassingItsBlock = [&](const fs::path& root) {
        replaceInIndex(root, "fps=\"50i\"", "fps=\"50p\"");
        replaceInIndex(root, "type=\"basic\"", "type=\"s436m_anc5632\"");
        writeAncItems(root / clip / "C0001R01.BIM", rtmetaHeader, 3072, 96, 5632 - 20);
    };
    const Case cases[] = {
        {"A01.MXF cut short", cutShort, 0, -1300, "read data error"},
        {"I01.PPN picture data past its V01.MXF element", pictureBeyondItsElement, 0, -2000,
         "picture data size = " + std::to_string(pictureData + 4096) + "/" + std::to_string(pictureData)},
        {"R01.BIM ANC item passing its block", ancPassingItsBlock, 0x80000000u, -2000,
         "ANC data item size = 5632/2976"},
        {"V01.MXF first element claiming 16 MiB", firstElementClaims16MiB, 0, -2000, "picture data size = ",
         "/16777215"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = openDamagedCopy(*s_root, s_folder->path() / "damaged", c.damage, c.dataItemMode);
        ASSERT_NE(nullptr, file);
        const auto failure = sdkFailure([&] { readChunks(*file, 1 << 20); });
        EXPECT_EQ(c.code, failure.first);
        EXPECT_EQ(c.message, failure.second.substr(0, c.message.size()));
        EXPECT_EQ(c.messageEnd, failure.second.substr(failure.second.size() - std::min(failure.second.size(),
                                                                                         c.messageEnd.size())));
        file.reset();
    }
}

// A length field of V01.MXF's header metadata damaged: the clip is not presented with the property
// it held left out (a SampledWidth of 0, a ProductUID of zeros); opening or reading it fails.
TEST_F(RecordedClip, DamagedHeaderMetadataLengthsFailTheClip)
{
    namespace fs = std::filesystem;
    const std::size_t videoHeader = static_cast<std::size_t>(m_index->getVideoHeader(L"C0001"));
    // The local item of tag and length found first in the header, given another length.
    auto itemLength = [&](const std::string& item, const std::string& length) {
        return [&, item, length](const fs::path& root) {
            const fs::path video = root / "KESTO" / "CLPR" / "C0001" / "C0001V01.MXF";
            std::vector<char> bytes = damagedClipRead(video);
            std::string header(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(videoHeader));
            const std::size_t at = header.find(item);
            ASSERT_NE(std::string::npos, at);
            std::copy(length.begin(), length.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + 2));
            damagedClipWrite(video, bytes);
        };
    };
    auto primerItemSize = [&](const fs::path& root) {
        const fs::path video = root / "KESTO" / "CLPR" / "C0001" / "C0001V01.MXF";
        std::vector<char> bytes = damagedClipRead(video);
        const std::string header(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(videoHeader));
        const std::size_t at =
            header.find(std::string("\x06\x0E\x2B\x34\x02\x05\x01\x01\x0D\x01\x02\x01\x01\x05\x01\x00", 16));
        ASSERT_NE(std::string::npos, at);
        const auto first = static_cast<unsigned char>(bytes.at(at + 16));
        bytes.at(at + 16 + ((first & 0x80) ? 1 + (first & 0x7F) : 1) + 7) = '\x11';
        damagedClipWrite(video, bytes);
    };
    const struct {
        const char* name;
        std::function<void(const fs::path&)> damage;
    } cases[] = {
        {"primer entries of 17 bytes", primerItemSize},
        {"SampledWidth of 2 bytes", itemLength(std::string("\x32\x05\x00\x04", 4), std::string("\x00\x02", 2))},
        {"SampledWidth past its set", itemLength(std::string("\x32\x05\x00\x04", 4), std::string("\x7F\xFF", 2))},
        {"ProductUID of 8 bytes", itemLength(std::string("\x3C\x05\x00\x10", 4), std::string("\x00\x08", 2))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto failure = damagedCopyFailure(c.damage);
        EXPECT_EQ(-2000, failure.first) << failure.second;
        EXPECT_EQ(0u, failure.second.rfind("MXF header parse error - ", 0)) << failure.second;
    }
}

// A01.MXF and A02.MXF shifted, or with their sound element's length edited, keep their size: the
// sound no longer lies where the clip lays it out, and the clip is refused, never served whole.
TEST_F(RecordedClip, ShiftedOrMislaidSoundFailsTheClip)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path("KESTO") / "CLPR" / "C0001";
    const std::size_t header = static_cast<std::size_t>(m_index->getAudioHeader(L"C0001", 0));
    // The bytes the BER length at `at` takes, and its value.
    auto berSize = [](const std::vector<char>& bytes, std::size_t at) -> std::size_t {
        const auto first = static_cast<unsigned char>(bytes.at(at));
        return first < 0x80 ? 1 : 1 + (first & 0x7F);
    };
    auto berValue = [&](const std::vector<char>& bytes, std::size_t at) {
        const std::size_t n = berSize(bytes, at);
        std::uint64_t value = n == 1 ? static_cast<unsigned char>(bytes[at]) : 0;
        for (std::size_t i = 1; i < n; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
        return value;
    };
    // The file with bytes inserted at `at`, cut back to its size.
    auto insertKeepingSize = [](const fs::path& path, std::size_t at, const std::string& bytes) {
        std::vector<char> file = damagedClipRead(path);
        const std::size_t size = file.size();
        file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin(), bytes.end());
        file.resize(size);
        damagedClipWrite(path, file);
    };
    // Every KLV from the start of A01.MXF to its sound element, and the sound element's length.
    const std::vector<char> audio = damagedClipRead(fs::path(*s_root) / folder / "C0001A01.MXF");
    std::vector<std::size_t> lengths;
    std::size_t soundLength = 0;
    for (std::size_t at = 0; at + 17 <= header;) {
        lengths.push_back(at + 16);
        const std::size_t next = at + 16 + berSize(audio, at + 16) + berValue(audio, at + 16);
        if (next > header) {
            soundLength = at + 16;
            break;
        }
        at = next;
    }
    ASSERT_NE(0u, soundLength) << "no sound element across the header";
    ASSERT_EQ(header, soundLength + berSize(audio, soundLength));
    ASSERT_GT(lengths.size(), 3u);

    struct Case {
        std::string name;
        std::function<void(const fs::path&)> damage;
    };
    std::vector<Case> cases = {
        {"A01 three bytes inserted at 10",
         [&](const fs::path& root) { insertKeepingSize(root / folder / "C0001A01.MXF", 10, "abc"); }},
    };
    // A length written one byte longer (0x83 00 00 68 as 0x84 00 00 00 68) moves what follows it.
    for (const char* name : {"C0001A01.MXF", "C0001A02.MXF"}) {
        for (const std::size_t at : lengths) {
            cases.push_back({std::string(name) + " length at " + std::to_string(at) + " one byte longer",
                             [&, name, at](const fs::path& root) {
                                 const fs::path path = root / folder / name;
                                 std::vector<char> file = damagedClipRead(path);
                                 const auto first = static_cast<unsigned char>(file.at(at));
                                 if (first < 0x80) {
                                     file[at] = static_cast<char>(0x81);
                                     damagedClipWrite(path, file);
                                     insertKeepingSize(path, at + 1, std::string(1, static_cast<char>(first)));
                                 } else {
                                     file[at] = static_cast<char>(first + 1);
                                     damagedClipWrite(path, file);
                                     insertKeepingSize(path, at + 1, std::string(1, '\0'));
                                 }
                             }});
        }
    }
    // The sound element's own length one sample byte more or less.
    for (const int delta : {-1, 1}) {
        cases.push_back({"A02 sound element length " + std::to_string(delta), [&, delta](const fs::path& root) {
                             const fs::path path = root / folder / "C0001A02.MXF";
                             std::vector<char> file = damagedClipRead(path);
                             std::uint64_t value = berValue(file, soundLength) + static_cast<std::uint64_t>(delta);
                             for (std::size_t at = header; at > soundLength + 1; value >>= 8)
                                 file[--at] = static_cast<char>(value & 0xFF);
                             damagedClipWrite(path, file);
                         }});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto failure = damagedCopyFailure(c.damage);
        EXPECT_EQ(-2000, failure.first) << failure.second;
        EXPECT_NE(std::string::npos, failure.second.find("sound element")) << failure.second;
    }

    // Lengths only the length rule refuses: past the end of a file that is whole (nothing follows to
    // look at), and short of the clip's samples with a fill item where the element then ends.
    const std::vector<char> a02 = damagedClipRead(fs::path(*s_root) / folder / "C0001A02.MXF");
    const std::uint64_t room = a02.size() - header;
    const std::uint64_t shortLength = berValue(a02, soundLength) / 2;
    ASSERT_GE(room, berValue(a02, soundLength) + 16) << "A02 should be whole, its sound followed by a key";
    const auto soundLengthOf = [&](std::uint64_t value, bool fillAfter) {
        return [&, value, fillAfter](const fs::path& root) {
            const fs::path path = root / folder / "C0001A02.MXF";
            std::vector<char> file = damagedClipRead(path);
            std::uint64_t v = value;
            for (std::size_t at = header; at > soundLength + 1; v >>= 8)
                file[--at] = static_cast<char>(v & 0xFF);
            if (fillAfter) {
                const unsigned char fill[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x02,
                                                0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};
                std::copy(std::begin(fill), std::end(fill), file.begin() + static_cast<std::ptrdiff_t>(header + value));
            }
            damagedClipWrite(path, file);
        };
    };
    const struct {
        const char* name;
        std::function<void(const fs::path&)> damage;
        std::string message;
    } lengthCases[] = {
        {"A02 sound element past the end of the whole file", soundLengthOf(room + 4096, false),
         "sound element size = over " + std::to_string(room) + "/"},
        {"A02 sound element half its samples, then a fill item", soundLengthOf(shortLength, true),
         "sound element size = " + std::to_string(shortLength) + "/"},
    };
    for (const auto& c : lengthCases) {
        SCOPED_TRACE(c.name);
        const auto failure = damagedCopyFailure(c.damage);
        EXPECT_EQ(-2000, failure.first) << failure.second;
        EXPECT_NE(std::string::npos, failure.second.find(c.message)) << failure.second;
    }
}

// An ANC item whose length runs past its real-time block is not copied: the read gives the whole
// file without it.
TEST_F(RecordedClip, AncItemLongerThanItsBlockIsLeftOut)
{
    namespace fs = std::filesystem;
    const std::size_t rtmetaHeader = static_cast<std::size_t>(m_index->getRtmetaHeader(L"C0001"));
    auto longAncItems = [&](const fs::path& root) {
        replaceInIndex(root, "type=\"basic\"", "type=\"s436m_anc5632\"");
        writeAncItems(root / "KESTO" / "CLPR" / "C0001" / "C0001R01.BIM", rtmetaHeader, 6144, 96, 0xFFFFFF);
    };
    auto file = openDamagedCopy(*s_root, s_folder->path() / "damaged", longAncItems, 0x80000000u);
    ASSERT_NE(nullptr, file);
    std::vector<unsigned char> whole;
    EXPECT_EQ(0, sdkFailure([&] { whole = readChunks(*file, 1 << 20); }).first);
    EXPECT_EQ(file->GetFileSize(), static_cast<std::int64_t>(whole.size()));
    const unsigned char longItemLength[] = {0x01, 0x83, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(whole.end(), std::search(whole.begin(), whole.end(), std::begin(longItemLength),
                                       std::end(longItemLength)));
    file.reset();
}

// A stored AVC-Intra element that is not the picture its clip stores (a length other than the
// clip's picture size, a key of zeros) fails the read.
TEST_F(RecordedAvcIntraClip, DamagedPictureElementsFailTheRead)
{
    namespace fs = std::filesystem;
    const std::size_t videoHeader = static_cast<std::size_t>(m_index->getVideoHeader(L"C0001"));
    const fs::path video = fs::path("KESTO") / "CLPR" / "C0001" / "C0001V01.MXF";
    auto firstLength = [&](char high, const fs::path& root) {
        std::vector<char> bytes = damagedClipRead(root / video);
        ASSERT_EQ('\x83', bytes.at(videoHeader + 16)) << "no 4-byte length at the first picture element";
        bytes[videoHeader + 17] = high;
        bytes[videoHeader + 18] = '\xFF';
        bytes[videoHeader + 19] = '\xFF';
        damagedClipWrite(root / video, bytes);
    };
    auto zeroRun = [&](const fs::path& root) {
        std::vector<char> bytes = damagedClipRead(root / video);
        ASSERT_GT(bytes.size(), videoHeader + (3 << 20));
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(videoHeader + (2 << 20)), 1 << 20, '\0');
        damagedClipWrite(root / video, bytes);
    };
    const struct {
        const char* name;
        std::function<void(const fs::path&)> damage;
        std::string message; // its start
    } cases[] = {
        {"first element claiming 8 MiB", [&](const fs::path& root) { firstLength('\x7F', root); },
         "picture data size = 8388607/"},
        {"first element claiming 16 MiB", [&](const fs::path& root) { firstLength('\xFF', root); },
         "picture data size = 16777215/"},
        {"1 MiB of zeros", zeroRun, "picture element key = " + std::string(32, '0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = openDamagedCopy(*s_root, s_folder->path() / "damaged", c.damage, 0);
        ASSERT_NE(nullptr, file);
        const auto failure = sdkFailure([&] { readChunks(*file, 1 << 20); });
        EXPECT_EQ(-2000, failure.first);
        EXPECT_EQ(c.message, failure.second.substr(0, c.message.size()));
        file.reset();
    }
}

// Eight handles on eight threads, each reading in pieces of its own size, all read the file.
TEST_F(RecordedClip, EightHandlesAtOnceReadTheSameBytes)
{
    const std::vector<unsigned char> whole = readChunks(*open(0), 1 << 20);
    std::vector<std::vector<unsigned char>> read(8);
    std::vector<std::shared_ptr<ClipReaderImpl>> handles;
    for (int k = 0; k < 8; ++k)
        handles.push_back(open(0));
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < 8; ++k)
        threads.emplace_back([&, k] { read[k] = readChunks(*handles[k], 4096u << k); });
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t k = 0; k < 8; ++k)
        EXPECT_TRUE(whole == read[k]) << k;
}

} // namespace clip_reader_test
