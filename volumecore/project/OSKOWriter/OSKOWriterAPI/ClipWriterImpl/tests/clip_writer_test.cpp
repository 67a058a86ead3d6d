// The clip writer end to end over a recording-format stream: block sizes and a PHI wrapper that
// change nothing, the caller thread's refusals, a ring that stays full, and a writer released in
// the middle of its stream, and a log callback that asks its writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include <ClipWriterImpl/ClipWriterImpl.h>
#include <FolderCapture.h>
#include <RecordSource.h>
#include <OSKOWriter/ClipWriter.h>
#include <OSKOWriter/OSKOErrorIds.h>
#include <OSKOWriter/VNTErrorCache.h>
#include <Rewrap.h>
#include <klvmxf_testing/Ffmpeg.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <logger_testing/LogLevel.h>
#include <platform_testing/child_process.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;
using klvmxf_testing::TemporaryFolder;

// The parameters the checker's simulated ingest passes.
_Clip_Param ingestParam()
{
    _Clip_Param p{};
    p.namingMode = 2;
    for (auto& mode : p.audioMode)
        mode = 1;
    p.tcMode = 1;
    p.dfndfMode = 1;
    p.dataItemMode = 0x80000000u;
    p.alignMode = 1;
    p.mixedRecMode = 1;
    p.reserved2 = 4;
    p.maxWriteRetry = 1;
    p.umidMode = 1;
    return p;
}

// A 2 s MPEG-2 HD 4:2:2 50i file with eight PCM tracks from ffmpeg, rewrapped into the recording
// format. Made once per build tree and kept, as tests run in processes of their own.
const fs::path& rewrapPath()
{
    static const fs::path cache = [] {
        const fs::path path = fs::path(VNT_CLIPWRITER_FIXTURES) / "mpeg2hd_8ch_2s.rewrap.mxf";
        if (fs::exists(path))
            return path;
        TemporaryFolder folder;
        std::string maps = "-filter_complex \"[1:a]asplit=8[a0][a1][a2][a3][a4][a5][a6][a7]\" -map 0:v";
        for (int i = 0; i < 8; ++i)
            maps += " -map \"[a" + std::to_string(i) + "]\"";
        const fs::path in = klvmxf_testing::writeFfmpegFile(folder, "in.mxf",
            "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 2 " + maps
                + " -c:a pcm_s24le -c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M"
                  " -bufsize 17825792 -flags +ildct+ilme -top 1 -g 12 -bf 2");
        const fs::path out = folder.path() / "out.mxf";
        const std::string refused = mehf_rewrap::rewrap({in, out, {}});
        if (!refused.empty())
            throw std::runtime_error("rewrap: " + refused);
        // Concurrent test processes: each renames a complete file of its own into place.
        fs::create_directories(path.parent_path());
        const fs::path mine = path.string() + "." + std::to_string(::getpid());
        fs::copy_file(out, mine, fs::copy_options::overwrite_existing);
        fs::rename(mine, path);
        return path;
    }();
    return cache;
}

const Bytes& rewrapStream()
{
    static const Bytes stream = klvmxf_testing::readFile(rewrapPath());
    return stream;
}

std::uint64_t readBE(const Bytes& b, std::size_t at, int n)
{
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | static_cast<std::uint8_t>(b[at + i]);
    return v;
}

void writeBE(Bytes& b, std::size_t at, int n, std::uint64_t v)
{
    for (int i = n - 1; i >= 0; --i, v >>= 8)
        b[at + i] = static_cast<char>(v & 0xFF);
}

// Offsets of the partition packs of the stream (by the fourteenth key byte: 2 header, 3 body,
// 4 footer), walking its four-byte lengths.
std::map<int, std::size_t> partitions(const Bytes& s)
{
    static const Bytes prefix("\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02\x01\x01", 13);
    std::map<int, std::size_t> found;
    for (std::size_t at = 0; at + 20 <= s.size() && static_cast<std::uint8_t>(s[at + 16]) == 0x83;
         at += 20 + readBE(s, at + 17, 3)) {
        if (s.compare(at, 13, prefix) == 0 && found.count(s[at + 13]) == 0)
            found[s[at + 13]] = at;
    }
    return found;
}

// A 1 MiB KLV fill item.
Bytes fillItem()
{
    Bytes fill("\x06\x0e\x2b\x34\x01\x01\x01\x02\x03\x01\x02\x10\x01\x00\x00\x00\x83", 17);
    const std::uint32_t length = (1u << 20) - 20;
    fill += static_cast<char>(length >> 16);
    fill += static_cast<char>(length >> 8 & 0xFF);
    fill += static_cast<char>(length & 0xFF);
    return fill + Bytes(length, '\0');
}

struct Outcome {
    bool failed = false;
    bool inClose = false;
    bool badAlloc = false;
    std::uint32_t code = 0;
    util::uuid id{};
    std::string text;
    OSKO_TRUNCATE_STATUS status = OSKO_TRUNCATE_NONE;
    long long accepted = 0;
    std::vector<std::string> log;
};

bool logged(const Outcome& out, const std::string& text)
{
    return std::any_of(out.log.begin(), out.log.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Feeds the stream in blocks (the block size for each position) and closes; the first failure
// ends the writing, as the checker does.
template <typename Writer>
Outcome feed(Writer& writer, const Bytes& stream, const std::function<std::size_t(std::size_t)>& blockAt)
{
    Outcome out;
    auto failure = [&](const OSKOWriterException& e) {
        out.failed = true;
        out.code = e.resultCode();
        out.id = e.errorId();
        out.text = e.what();
    };
    try {
        for (std::size_t at = 0; at < stream.size();) {
            const std::size_t n = std::min(blockAt(at), stream.size() - at);
            unsigned written = 0;
            writer.Write(stream.data() + at, static_cast<unsigned>(n), &written);
            EXPECT_EQ(written, n);
            at += n;
        }
    } catch (const OSKOWriterException& e) {
        failure(e);
    } catch (const std::bad_alloc&) {
        out.badAlloc = true;
    }
    try {
        writer.Close(out.status);
    } catch (const OSKOWriterException& e) {
        if (!out.failed) {
            failure(e);
            out.inClose = true;
        }
    } catch (const std::bad_alloc&) {
        out.badAlloc = true;
    }
    out.accepted = writer.GetFileSize();
    return out;
}

std::function<std::size_t(std::size_t)> blocksOf(std::size_t size)
{
    return [size](std::size_t) { return size; };
}

Outcome record(const Bytes& stream, const std::function<std::size_t(std::size_t)>& blockAt)
{
    auto lines = std::make_shared<std::vector<std::string>>();
    auto lock = std::make_shared<std::mutex>();
    auto writer = OSKOWriter::ClipWriter::create(L"", L"", ingestParam());
    writer->setLoggerCallBack([lines, lock](std::string line) {
        std::lock_guard<std::mutex> guard(*lock);
        lines->push_back(std::move(line));
    });
    Outcome out = feed(*writer, stream, blockAt);
    writer->setLoggerCallBack(nullptr);
    writer.reset();
    std::lock_guard<std::mutex> guard(*lock);
    out.log = *lines;
    return out;
}

// `count` bytes written in hex in nrt, `skip` bytes after the first `marker`; empty when absent.
Bytes hexAfter(const Bytes& nrt, const Bytes& marker, std::size_t skip, std::size_t count)
{
    const std::size_t found = nrt.find(marker);
    const std::size_t from = found + marker.size() + 2 * skip;
    if (found == Bytes::npos || from + 2 * count > nrt.size())
        return {};
    Bytes bytes;
    for (std::size_t i = from; i < from + 2 * count; i += 2)
        bytes += static_cast<char>(std::stoi(nrt.substr(i, 2), nullptr, 16));
    return bytes;
}

// The clip's body UMID as M01.XML gives it at frame 0 (32 bytes).
Bytes bodyUmidOf(const Bytes& nrt)
{
    return hexAfter(nrt, "BodyUmidBasicChange frameCount=\"0\" status=\"start\" value=\"", 0, 32);
}

// The time and day of the clip's material number (bytes 16-22 of the material UMID M01.XML refers
// to), which every UMID derived from it shares.
Bytes materialTimeOf(const Bytes& nrt)
{
    return hexAfter(nrt, "umidRef=\"", 16, 7);
}

void blankEach(Bytes& bytes, const Bytes& part)
{
    for (std::size_t at = bytes.find(part); at != Bytes::npos; at = bytes.find(part, at + part.size()))
        std::fill(bytes.begin() + at, bytes.begin() + at + part.size(), '\0');
}

// What two recordings of one stream share: each recording generates its own UMIDs and takes its
// own time, which the MXF header partitions (the first 64 KiB) and the metadata documents carry, every
// UMID derived from the material number carries its time, and the real-time metadata blocks carry the clip's body
// UMID that M01.XML gives (each blanked wherever it stands, so a block with any other UMID still
// differs); the rest of the bodies, the footers, the picture pointers and the real-time metadata
// are byte for byte the same, and every file has the same size.
std::map<std::string, Bytes> comparable(std::map<std::string, Bytes> files)
{
    const Bytes umid = files.count("M01.XML") ? bodyUmidOf(files["M01.XML"]) : Bytes();
    EXPECT_EQ(32u, umid.size()) << "M01.XML gives the body UMID";
    const Bytes material = files.count("M01.XML") ? materialTimeOf(files["M01.XML"]) : Bytes();
    EXPECT_EQ(7u, material.size()) << "M01.XML gives the material UMID";
    for (auto& file : files) {
        const std::string& name = file.first;
        Bytes& bytes = file.second;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".MXF") == 0) {
            std::fill(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 65536), '\0');
        } else if (name == "M01.XML" || name == "C01.SMI") {
            std::fill(bytes.begin(), bytes.end(), '\0');
        } else if (name == "R01.BIM" && !umid.empty()) {
            blankEach(bytes, umid);
        }
        if (!material.empty())
            blankEach(bytes, material);
    }
    return files;
}

std::map<std::string, Bytes> filesOf(const fs::path& folder)
{
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = klvmxf_testing::readFile(entry.path());
    return files;
}

// The stream inside a PHI wrapper: high-resolution chunks of the given size carry it, with a proxy
// chunk after every third one.
Bytes phiWrapped(const Bytes& stream, std::size_t chunk)
{
    static const Bytes phi("\x06\x0e\x2b\x3e\x01\x01\x01\x1f\x10\x01\x01\x01\x01\x00\x00\x00\x00", 17);
    static const Bytes highRes("\x06\x0e\x2b\x3e\x01\x01\x01\x1f\x12\x01\x01\x01\x01\x00\x00\x00", 16);
    static const Bytes proxy("\x06\x0e\x2b\x3e\x01\x01\x01\x1f\x11\x01\x01\x01\x01\x00\x00\x00", 16);
    auto ber = [](std::size_t n) {
        Bytes b("\x84", 1);
        for (int shift = 24; shift >= 0; shift -= 8)
            b += static_cast<char>(n >> shift & 0xFF);
        return b;
    };
    Bytes out = phi;
    for (std::size_t at = 0, i = 0; at < stream.size(); at += chunk, ++i) {
        const Bytes body = stream.substr(at, chunk);
        out += highRes + ber(body.size()) + body;
        if (i % 3 == 2)
            out += proxy + ber(1000) + Bytes(1000, 'p');
    }
    return out;
}

class ClipWriterTest : public ::testing::Test {
protected:
    void SetUp() override { tamo::vantrel::VNTErrorCache::clear(); }
};

// Records the stream with its files captured into a folder; the MXF bytes handed to the ring, the
// status and the log lines are checked for a clean recording of the whole clip.
std::map<std::string, Bytes> recordWhole(const Bytes& stream, const std::function<std::size_t(std::size_t)>& blocks,
                                         std::size_t mxfBytes)
{
    TemporaryFolder folder;
    Outcome out;
    {
        NALOKQERecord::FolderCapture capture(folder.path());
        out = record(stream, blocks);
        EXPECT_EQ(capture.error(), "");
    }
    EXPECT_FALSE(out.failed) << out.text;
    EXPECT_EQ(out.status, OSKO_TRUNCATE_NONE);
    EXPECT_EQ(out.accepted, static_cast<long long>(mxfBytes)) << "every MXF byte reached the ring";
    EXPECT_TRUE(logged(out, "begin=0 duration=50 end=0")) << "the whole clip was recorded";
    auto files = filesOf(folder.path());
    EXPECT_TRUE(files.count("V01.MXF") && files.count("A08.MXF") && files.count("M01.XML"));
    return comparable(files);
}

TEST_F(ClipWriterTest, BlocksOfAnySizeRecordTheSameClip)
{
    const Bytes& stream = rewrapStream();
    const std::size_t footer = partitions(stream).at(4);
    // One-byte blocks through the header partition and the first content package, seven-byte
    // blocks through the last package and the footer (every kind of item the caller's thread
    // examines, cut everywhere), 4096 bytes between.
    const auto small = [&](std::size_t at) -> std::size_t {
        if (at < 100000)
            return 1;
        return at + 300000 >= footer ? 7 : 4096;
    };
    const auto reference = recordWhole(stream, blocksOf(10u << 20), stream.size());
    EXPECT_EQ(recordWhole(stream, small, stream.size()), reference);
}

// Bytes after the footer that a size cut takes back: inside the held last block (the part before
// the cut is recorded) and as a held block of their own (dropped whole).
TEST_F(ClipWriterTest, ASizeCutInTheHeldBlockRecordsOnlyTheBytesBeforeIt)
{
    const Bytes& stream = rewrapStream();
    const auto reference = recordWhole(stream, blocksOf(1u << 20), stream.size());
    const Bytes extended = stream + Bytes(5000, 'j');
    for (std::size_t last : {stream.size() - 3000, stream.size()}) {
        SCOPED_TRACE(last);
        TemporaryFolder folder;
        OSKO_TRUNCATE_STATUS status = OSKO_TRUNCATE_NONE;
        long long accepted = 0;
        {
            NALOKQERecord::FolderCapture capture(folder.path());
            auto writer = OSKOWriter::ClipWriter::create(L"", L"", ingestParam());
            unsigned written = 0;
            for (std::size_t at = 0; at < last;) {
                const std::size_t n = std::min<std::size_t>(1u << 20, last - at);
                writer->Write(extended.data() + at, static_cast<unsigned>(n), &written);
                at += n;
            }
            writer->Write(extended.data() + last, static_cast<unsigned>(extended.size() - last), &written);
            EXPECT_TRUE(writer->SetFileSize(static_cast<std::int64_t>(stream.size())));
            writer->Close(status);
            accepted = writer->GetFileSize();
        }
        EXPECT_EQ(status, OSKO_TRUNCATE_NONE);
        EXPECT_EQ(accepted, static_cast<long long>(stream.size()));
        EXPECT_EQ(comparable(filesOf(folder.path())), reference);
    }
}

TEST_F(ClipWriterTest, APHIWrappedStreamRecordsWhatTheRecordingEngineRecordsFromItsEditUnits)
{
    const Bytes& stream = rewrapStream();
    // The engine fed edit unit by edit unit by the test source, without the writer.
    TemporaryFolder folder;
    {
        NALOKQERecord::FolderCapture capture(folder.path());
        const NALOKQERecord::RecordResult direct = NALOKQERecord::recordFile(rewrapPath(), ingestParam());
        ASSERT_EQ(direct.status, 0) << direct.text;
    }
    EXPECT_EQ(recordWhole(phiWrapped(stream, 300000), blocksOf(65536), stream.size()),
              comparable(filesOf(folder.path())));
}

TEST_F(ClipWriterTest, TheCallerThreadRefusesWhatARecordingCannotTake)
{
    const Bytes& stream = rewrapStream();
    const auto at = partitions(stream);
    const std::size_t body = at.at(3), footer = at.at(4);
    struct Case {
        const char* name;
        std::function<void(Bytes&)> mutate;
        std::uint32_t code;
        util::uuid id;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"a one-byte BER length after the header key",
         [](Bytes& s) {
             // The fill item behind the header pack: a 16-byte value under a one-byte length, then a
             // fill item over the rest of its bytes.
             const std::size_t fill = 20 + readBE(s, 17, 3);
             const std::size_t total = 20 + readBE(s, fill + 17, 3);
             Bytes shorter = s.substr(fill, 16) + Bytes("\x10", 1) + Bytes(16, '\0');
             Bytes rest = s.substr(fill, 16) + Bytes("\x83", 1);
             rest += Bytes(3, '\0');
             writeBE(rest, 17, 3, total - shorter.size() - 20);
             rest += Bytes(total - shorter.size() - 20, '\0');
             s.replace(fill, total, shorter + rest);
         },
         0x9100000A, E_OSKO_Dravik_BER_LENGTH_BODY, "Body Length not 4-byte BER long-form."},
        {"body partition KAG 1000", [&](Bytes& s) { writeBE(s, body + 24, 4, 1000); }, 0x9100000F,
         E_OSKO_CLIPWRITERIMPL_INVALID_KAG_SIZE_BODY, "Body KAG_SIZE error."},
        {"body partition KAG 0", [&](Bytes& s) { writeBE(s, body + 24, 4, 0); }, 0x9100000F,
         E_OSKO_CLIPWRITERIMPL_INVALID_KAG_SIZE_BODY, "Body KAG_SIZE error."},
        {"footer KAG 1000", [&](Bytes& s) { writeBE(s, footer + 24, 4, 1000); }, 0x9100000F,
         E_OSKO_CLIPWRITERIMPL_INVALID_KAG_SIZE_FTR, "Footer KAG_SIZE error."},
        {"a two-byte footer length", [&](Bytes& s) { s[footer + 16] = '\x82'; }, 0x9100000A,
         E_OSKO_Dravik_BER_LENGTH_FTR, "Footer Length not 4-byte BER long-form."},
        {"no footer", [&](Bytes& s) { s.resize(footer); }, 0x9100000B, E_OSKO_DATASPLITTER_NO_FOOTER,
         "DataSplitter::close() error result=0x9100000B"},
        {"a PHI chunk of an unknown key",
         [](Bytes& s) {
             s = Bytes("\x06\x0e\x2b\x3e\x01\x01\x01\x1f\x10\x01\x01\x01\x01\x00\x00\x00\x00", 17)
                 + Bytes("\x06\x0e\x2b\x3e\x01\x01\x01\x1f\x13\x01\x01\x01\x01\x00\x00\x00\x81\x00", 18) + s;
         },
         0x91000010, E_OSKO_UNCATEGORISED_ERROR, "Unknown Key for PHI"},
        {"a PHI length past 32 bits",
         [](Bytes& s) {
             s = Bytes("\x06\x0e\x2b\x3e\x01\x01\x01\x1f\x10\x01\x01\x01\x01\x00\x00\x00\x00", 17)
                 + Bytes("\x06\x0e\x2b\x3e\x01\x01\x01\x1f\x12\x01\x01\x01\x01\x00\x00\x00", 16)
                 + Bytes("\x85\x01\x00\x00\x00\x00", 6) + s;
         },
         0x9100000A, E_OSKO_UNCATEGORISED_ERROR, "BER's Length larger than uint32."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tamo::vantrel::VNTErrorCache::clear();
        Bytes s = stream;
        c.mutate(s);
        const Outcome out = record(s, blocksOf(65536));
        EXPECT_TRUE(out.failed);
        EXPECT_EQ(out.code, c.code);
        EXPECT_EQ(out.id, c.id);
        EXPECT_EQ(out.text, c.text);
    }
}

TEST_F(ClipWriterTest, HeaderFailuresEndTheCloseInsteadOfHangingOrExhaustingMemory)
{
    const Bytes& stream = rewrapStream();
    // A header pack claiming 3 GiB of header metadata: the parse refuses it.
    Bytes huge = stream;
    writeBE(huge, 20 + 32, 8, 3ull << 30);
    Outcome out = record(huge, blocksOf(65536));
    EXPECT_FALSE(out.badAlloc);
    EXPECT_FALSE(out.inClose) << "refused on the caller's thread";
    EXPECT_EQ(out.code, 0x9100000Du) << out.text;
    EXPECT_EQ(out.id, E_OSKO_CLIPWRITERIMPL_MXFIMPANAHDRHPP);

    // A pack the parse accepts whose index bytes are more than a header copy may hold.
    tamo::vantrel::VNTErrorCache::clear();
    Bytes indexed = stream;
    writeBE(indexed, 20 + 40, 8, 100u << 20);
    out = record(indexed, blocksOf(65536));
    EXPECT_FALSE(out.badAlloc);
    EXPECT_FALSE(out.inClose);
    EXPECT_EQ(out.code, 0x91000006u) << "a std::exception leaves Write as OSKOWriterException: " << out.text;

    // The stream ends inside the header metadata: Close releases the wait for the rest of the header
    // and reports the reader's failure there.
    tamo::vantrel::VNTErrorCache::clear();
    out = record(stream.substr(0, 6000), blocksOf(4096));
    EXPECT_TRUE(out.failed);
    EXPECT_TRUE(out.inClose);
    EXPECT_EQ(out.code, 0x91000006u) << out.text;
    EXPECT_EQ(out.id, E_OSKO_NALO_READ) << out.text;

    // A header pack parse that fails.
    tamo::vantrel::VNTErrorCache::clear();
    Bytes broken = stream;
    broken.replace(0, 16, Bytes(16, '\x55'));
    out = record(broken, blocksOf(65536));
    EXPECT_EQ(out.code, 0x9100000Du) << out.text;
    EXPECT_EQ(out.id, E_OSKO_CLIPWRITERIMPL_MXFIMPANAHDRHPP);
    EXPECT_EQ(out.text, "mxfImpAnaHdrHpp error");
}

TEST_F(ClipWriterTest, ARingThatStaysFullFailsTheWriteAfterTheEngineTimeOut)
{
    // The header copy waits for 40 MiB of index bytes that only come after more than the ring
    // holds, while the worker waits for the header copy.
    const Bytes& stream = rewrapStream();
    const std::size_t header = partitions(stream).at(3);
    Bytes s = stream.substr(0, header);
    writeBE(s, 20 + 40, 8, 40u << 20);
    const Bytes fill = fillItem();
    for (int i = 0; i < 48; ++i)
        s += fill;

    ClipWriterImpl writer(200);
    writer.create(L"", L"", ingestParam());
    const Outcome out = feed(writer, s, blocksOf(1u << 20));
    EXPECT_TRUE(out.failed);
    EXPECT_FALSE(out.inClose);
    EXPECT_EQ(out.code, 0x91000013u);
    EXPECT_EQ(out.id, E_OSKO_CLIPWRITERIMPL_BUFFER_WRITE_TIMEOUT);
    EXPECT_EQ(out.text, "DataBuffer write TIMEOUT");
}

// A writer released without Close, early or with all but the end of the stream written (as when a
// check is cancelled), stops its worker; what the worker recorded on its way out is not taken for
// the next writer's failure.
TEST_F(ClipWriterTest, AWriterReleasedMidStreamStopsItsWorker)
{
    const Bytes& stream = rewrapStream();
    for (std::size_t cut : {std::size_t{300}, std::size_t{20000}, stream.size() / 2, stream.size() - 100}) {
        SCOPED_TRACE(cut);
        auto writer = OSKOWriter::ClipWriter::create(L"", L"", ingestParam());
        unsigned written = 0;
        writer->Write(stream.data(), static_cast<unsigned>(cut), &written);
        writer.reset();

        // The process can record again afterwards, and a failure there is named by its own cause.
        Bytes kag = stream;
        writeBE(kag, partitions(stream).at(3) + 24, 4, 1000);
        const Outcome refused = record(kag, blocksOf(65536));
        EXPECT_TRUE(refused.failed);
        EXPECT_EQ(refused.id, E_OSKO_CLIPWRITERIMPL_INVALID_KAG_SIZE_BODY);
    }
    const Outcome out = record(stream, blocksOf(1u << 20));
    EXPECT_FALSE(out.failed) << out.text;
}

TEST_F(ClipWriterTest, TheFacadeReportsAcceptedBytesAndRefusesWhatItDoesNotOffer)
{
    const Bytes& stream = rewrapStream();
    auto writer = OSKOWriter::ClipWriter::create(L"", L"", ingestParam());
    unsigned written = 0;
    writer->Write(stream.data(), 100000, &written);
    writer->Write(stream.data() + 100000, 50000, &written);
    std::int64_t position = -1;
    writer->Seek(12345, &position, OSKOCORE::OSKO_Whence(0));
    EXPECT_EQ(position, 100000) << "the newest block is still held back";
    EXPECT_EQ(writer->GetFileSize(), 100000);
    EXPECT_EQ(writer->GetFileType(), 1u);

    OSKOWriter::GenericReaderWriter& base = *writer;
    EXPECT_THROW(base.GetFileSize(), OSKOWriter::SDKException);
    try {
        std::uint32_t read = 0;
        char byte;
        base.Read(&byte, 1, &read);
        ADD_FAILURE() << "Read is not offered";
    } catch (const OSKOWriter::SDKException& e) {
        EXPECT_EQ(e.error(), -6);
    }
    try {
        writer->SetFileSize(10);
        ADD_FAILURE() << "a size before the held block is refused";
    } catch (const OSKOWriterException& e) {
        EXPECT_EQ(e.resultCode(), 0x91000008u);
        EXPECT_STREQ(e.what(), "invalid fileSize");
    }
}

} // namespace

// A recorder's progress display: on every line, at the default and the debug level, the log
// callback asks the writer its size and clip id, on the caller's thread and on the writer's own. Each
// line reaches it where that thread holds no lock of the writer. Three recordings in a child bounded
// in time, for each level.
TEST_F(ClipWriterTest, ALogCallbackMayAskItsWriterAtEitherLevel)
{
    const Bytes& stream = rewrapStream();
    for (const unsigned level : {1u, 2u}) {
        SCOPED_TRACE("LogLevel " + std::to_string(level));
        const pid_t pid = platform_testing::forkWhileOthersSleep();
        if (pid == 0) {
            bool whole = logger_testing::setLogLevel(level);
            for (int round = 0; round < 3 && whole; ++round) {
                TemporaryFolder folder;
                NALOKQERecord::FolderCapture capture(folder.path());
                std::atomic<OSKOWriter::ClipWriter*> current{nullptr};
                std::atomic<int> asked{0};
                OSKOLogger::setLoggerCallBack([&](std::string) {
                    OSKOWriter::ClipWriter* writer = current.load();
                    if (!writer)
                        return;
                    try {
                        writer->GetFileSize();
                        writer->GetClipId();
                    } catch (const OSKOWriterException&) {
                    }
                    ++asked;
                });
                auto writer = OSKOWriter::ClipWriter::create(L"", L"", ingestParam());
                current = writer.get();
                const Outcome out = feed(*writer, stream, blocksOf(100000));
                current = nullptr;
                OSKOLogger::setLoggerCallBack(nullptr);
                writer.reset();
                whole = !out.failed && out.status == OSKO_TRUNCATE_NONE && asked > 0;
            }
            ::_exit(whole ? 0 : 1);
        }
        EXPECT_TRUE(platform_testing::exitedCleanWithin(pid, 300)) << "hung, or a recording failed or was never asked";
        // The child's level stays out of the settings the tools started later read.
        logger_testing::writeLevelSettings(1);
    }
}
