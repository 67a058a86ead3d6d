// Recordings of recording-format streams (vnt_rewrap of ffmpeg files) through the recording
// engine with an empty volume path: the captured essence files in their annulus layout, what
// foreign readers see of them, the clip's metadata, and streams that must fail cleanly; and the
// same streams recorded onto emulated volumes through vnt_record.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <string>
#include <sstream>
#include <vector>

#include <sys/stat.h>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFReader.h>
#include <klvmxf_testing/Ffmpeg.h>

#include <AnnulusFileIO/RVFSFile.h>
#include <AnnulusFileIO/RVFSVolume.h>
#include <HdrFtrMod/HdrFtrGlue.h>
#include <NALOKQE/VolumeChecker.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/Win32Shims.h>
#include <OSKOWriter/OSKOErrorIds.h>
#include <OSKOWriter/VNTErrorCache.h>

#include "../../VolumeManager/tests/general_metadata.h"
#include "../../VolumeManager/tests/vnt_volume_run.h"
#include "FolderCapture.h"
#include "RecordSource.h"
#include "nrt_readback.h"

namespace {

namespace fs = std::filesystem;
using klvmxf_testing::TemporaryFolder;
using NALOKQERecord::RecordResult;

// Standard output (and error) of a shell command.
std::string shell(const std::string& command)
{
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
    if (!pipe)
        return out;
    std::array<char, 1024> chunk;
    while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe.get()))
        out.append(chunk.data(), n);
    return out;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The lines of a tool's output (standard output and error) that are neither the writer's log lines,
// which the tool prints itself ("[<level letter>] [..."), nor its result line.
std::vector<std::string> strayLines(const std::string& output)
{
    std::vector<std::string> stray;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("[", 0) != 0 && line.rfind("result=", 0) != 0)
            stray.push_back(line);
    return stray;
}

// 1920x1080 50i with eight mono 24-bit PCM tracks of a sine, `seconds` long.
std::string sources(const std::string& seconds)
{
    std::string arguments = "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t " +
                            seconds + " -filter_complex \"[1:a]asplit=8[a0][a1][a2][a3][a4][a5][a6][a7]\" -map 0:v";
    for (int i = 0; i < 8; ++i)
        arguments += " -map \"[a" + std::to_string(i) + "]\"";
    return arguments + " -c:a pcm_s24le";
}

std::string mpeg2Hd(const std::string& seconds)
{
    return sources(seconds) + " -c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M"
                              " -bufsize 17825792 -flags +ildct+ilme -top 1 -g 12 -bf 2";
}

std::string avcIntra100(const std::string& seconds)
{
    return sources(seconds) + " -c:v libx264 -avcintra-class 100 -preset ultrafast -pix_fmt yuv422p10le"
                              " -flags +ildct+ilme -x264opts tff=1";
}

std::string fileBytes(const fs::path& path) { return klvmxf_testing::readFile(path); }

void writeBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool isPartitionPack(const std::string& bytes, std::size_t at, char kind)
{
    static const char kPack[13] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01};
    return at + 14 <= bytes.size() && bytes.compare(at, 13, std::string(kPack, 13)) == 0 && bytes[at + 13] == kind;
}

// Faults klvmxf's reader reports while it reads a whole file.
struct Faults : ErrorHandler {
    std::vector<std::string> texts;
    void setLocator(const Locator&) override {}
    void startStream() override {}
    void endStream() override {}
    void warning(const util::uuid&, const std::string&) override {}
    void error(const util::uuid&, const std::string& text) override { texts.push_back("error: " + text); }
    void fatalError(const util::uuid&, const std::string& text) override { texts.push_back("fatal: " + text); }
};

std::vector<std::string> readerFaults(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    Faults faults;
    DullMXFStructureHandler structure;
    MXFReader reader;
    reader.setStructureHandler(structure);
    reader.setErrorHandler(faults);
    try {
        reader.parse(in);
    } catch (const std::exception& e) {
        faults.texts.push_back(std::string("exception: ") + e.what());
    }
    return faults.texts;
}

// A 65,536-byte header, a body of whole 64 KiB annuli, a 65,536-byte footer; klvmxf reads it
// without faults. Pictures are frame-wrapped (the body begins with the first element), sound is
// clip-wrapped (the header ends with the element's key and eight-byte length).
void expectAnnulusFile(const fs::path& path, bool clipWrapped)
{
    SCOPED_TRACE(path.filename().string());
    const std::string bytes = fileBytes(path);
    ASSERT_GE(bytes.size(), 3u * 65536);
    EXPECT_EQ(0u, bytes.size() % 65536);
    EXPECT_TRUE(isPartitionPack(bytes, 0, 0x02));
    EXPECT_TRUE(isPartitionPack(bytes, bytes.size() - 65536, 0x04));
    static const char kEssence[12] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01};
    const std::size_t element = clipWrapped ? 65536 - 24 : 65536;
    EXPECT_EQ(0, bytes.compare(element, 12, std::string(kEssence, 12)));
    EXPECT_EQ(clipWrapped ? 0x16 : 0x15, bytes[element + 12]);
    EXPECT_EQ(std::vector<std::string>{}, readerFaults(path));
}

// MD5 of the first picture stream's packets, as ffmpeg copies them.
std::string pictureDigest(const fs::path& path)
{
    return shell("ffmpeg -v error -threads 1 -i " + quoted(path) + " -map 0:v:0 -c copy -f md5 -");
}

std::string probe(const fs::path& path, const std::string& stream, const std::string& entries)
{
    return shell("ffprobe -v error -threads 1 -count_packets -select_streams " + stream + " -show_entries stream=" +
                 entries + " -of default=nw=1 " + quoted(path));
}

class RecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        initMetaLib();
        OSKOLogger::setLoggerCallBack([this](std::string line) {
            std::lock_guard<std::mutex> lock(m_linesLock);
            m_lines.push_back(std::move(line));
        });
    }
    void TearDown() override { OSKOLogger::setLoggerCallBack(nullptr); }

    // The recording-format stream of an ffmpeg file.
    fs::path rewrapped(const std::string& name, const std::string& arguments)
    {
        const fs::path in = klvmxf_testing::writeFfmpegFile(m_folder, name + ".mxf", arguments);
        const fs::path out = m_folder.path() / (name + ".rewrap.mxf");
        const std::string output = shell(std::string(VNT_REWRAP_TOOL) + " " + quoted(in) + " " + quoted(out));
        EXPECT_TRUE(fs::exists(out)) << output;
        return out;
    }

    RecordResult record(const fs::path& stream, const std::string& folder, bool recordZorv = true)
    {
        const fs::path out = m_folder.path() / folder;
        fs::create_directories(out);
        m_lines.clear();
        NALOKQERecord::FolderCapture capture(out);
        RecordResult result = NALOKQERecord::recordFile(stream, NALOKQERecord::ingestClipParam(recordZorv));
        EXPECT_EQ("", capture.error());
        return result;
    }

    bool logged(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_linesLock);
        for (const std::string& line : m_lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    // The checks of a 2 s 50i clip with eight channels recorded into `folder`.
    void expectClip(const fs::path& input, const std::string& folder, const std::string& codec)
    {
        const fs::path out = m_folder.path() / folder;
        EXPECT_TRUE(logged("begin=0 duration=50 end=0"));
        expectAnnulusFile(out / "V01.MXF", false);
        for (int ch = 1; ch <= 8; ++ch)
            expectAnnulusFile(out / ("A0" + std::to_string(ch) + ".MXF"), true);
        EXPECT_EQ("codec_name=" + codec + "\nwidth=1920\nheight=1080\nnb_read_packets=50\n",
                  probe(out / "V01.MXF", "v:0", "codec_name,width,height,nb_read_packets"));
        EXPECT_EQ(pictureDigest(input), pictureDigest(out / "V01.MXF"));
        EXPECT_EQ("codec_name=pcm_s24le\nsample_rate=48000\nduration=2.000000\n",
                  probe(out / "A01.MXF", "a:0", "codec_name,sample_rate,duration"));

        const std::string xml = fileBytes(out / "M01.XML");
        ASSERT_FALSE(xml.empty());
        unsigned long long duration = 0;
        ASSERT_EQ("", readNrtDuration(xml, duration)) << xml;
        EXPECT_EQ(50u, duration);
        EXPECT_FALSE(fileBytes(out / "C01.SMI").empty());
    }

    TemporaryFolder m_folder;
    std::mutex m_linesLock;
    std::vector<std::string> m_lines;
};

// Two recordings in a row in one process: the second records the same essence.
TEST_F(RecordTest, Mpeg2HdClipRecordsTwiceInARow)
{
    const fs::path stream = rewrapped("hd", mpeg2Hd("2"));
    RecordResult result = record(stream, "first");
    ASSERT_EQ(0, result.status) << result.text;
    expectClip(stream, "first", "mpeg2video");
    EXPECT_FALSE(fileBytes(m_folder.path() / "first" / "I01.PPN").empty());

    result = record(stream, "second");
    ASSERT_EQ(0, result.status) << result.text;
    EXPECT_TRUE(logged("begin=0 duration=50 end=0"));
    const std::string first = fileBytes(m_folder.path() / "first" / "V01.MXF");
    const std::string second = fileBytes(m_folder.path() / "second" / "V01.MXF");
    ASSERT_EQ(first.size(), second.size());
    EXPECT_TRUE(first.compare(65536, first.size() - 2 * 65536, second, 65536, second.size() - 2 * 65536) == 0);
}

TEST_F(RecordTest, AvcIntraClipRecordsOnlyWithZorvRecordingOn)
{
    const fs::path stream = rewrapped("avc", avcIntra100("2"));
    const RecordResult result = record(stream, "on");
    ASSERT_EQ(0, result.status) << result.text;
    expectClip(stream, "on", "h264");

    const RecordResult refused = record(stream, "off", false);
    EXPECT_EQ(1, refused.status);
    EXPECT_EQ(0x89000004u, refused.code);
    EXPECT_NE(std::string::npos, refused.text.find("format can not intermingle")) << refused.text;
    EXPECT_TRUE(logged("videotype=Zorv RecordZorv=OFF"));
}

// Offsets of the KLV items of a rewrapped stream up to its footer (all of them four-byte lengths).
std::vector<std::size_t> items(const std::string& bytes)
{
    std::vector<std::size_t> at;
    std::size_t pos = 0;
    while (pos + 20 <= bytes.size() && !isPartitionPack(bytes, pos, 0x04)) {
        at.push_back(pos);
        const std::size_t length = static_cast<std::uint8_t>(bytes[pos + 17]) << 16 |
                                   static_cast<std::uint8_t>(bytes[pos + 18]) << 8 |
                                   static_cast<std::uint8_t>(bytes[pos + 19]);
        pos += 20 + length;
    }
    return at;
}

// The n-th item whose key byte 12 is `kind`.
std::size_t nth(const std::string& bytes, std::uint8_t kind, int n)
{
    for (std::size_t at : items(bytes))
        if (static_cast<std::uint8_t>(bytes[at + 12]) == kind && n-- == 0)
            return at;
    return std::string::npos;
}

TEST_F(RecordTest, HostileAndShortStreamsEndInTheirFailures)
{
    const fs::path stream = rewrapped("short", mpeg2Hd("0.2"));
    const std::string good = fileBytes(stream);
    ASSERT_NE(std::string::npos, nth(good, 0x16, 9));
    const std::string fill("\x06\x0E\x2B\x34\x01\x01\x01\x02\x03\x01\x02\x10\x01\x00\x00\x00", 16);

    struct Case {
        const char* name;
        std::function<void(std::string&)> change;
        unsigned code;        // 0: any failure
        const util::uuid* id; // null: not checked
    };
    const Case cases[] = {
        {"a sound element missing", [&](std::string& b) { b.replace(nth(b, 0x16, 9), 16, fill); }, 0x91000002,
         &E_OSKO_DATASPLITTER_NOT_ENOUGH_DATA_FOR_END},
        {"a picture missing", [&](std::string& b) { b.replace(nth(b, 0x15, 1), 16, fill); }, 0x91000002,
         &E_OSKO_DATASPLITTER_NOT_ENOUGH_DATA_FOR_END},
        {"channel 16", [&](std::string& b) { b[nth(b, 0x16, 9) + 15] = 15; }, 0x91000012, nullptr},
        {"a second picture", [&](std::string& b) { b[nth(b, 0x16, 9) + 12] = 0x15; }, 0x91000011, nullptr},
        {"a picture of 16 MiB", [&](std::string& b) { b.replace(nth(b, 0x15, 1) + 17, 3, "\xFF\xFF\xFF"); }, 0,
         nullptr},
        {"a header of 3 GiB", [&](std::string& b) { b.replace(20 + 32, 8, std::string("\0\0\0\0\xC0\0\0\0", 8)); },
         0x91000005, &E_OSKO_DATASPLITTER_MXFHPHMANALYZE_HDR},
        {"no footer", [&](std::string& b) { b.resize(nth(b, 0x15, 2)); }, 0x9100000B,
         &E_OSKO_DATASPLITTER_NO_FOOTER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        c.change(bytes);
        const fs::path hostile = m_folder.path() / "hostile.mxf";
        writeBytes(hostile, bytes);
        const RecordResult result = record(hostile, "hostile");
        EXPECT_EQ(1, result.status);
        if (c.code != 0) {
            EXPECT_EQ(c.code, result.code) << result.text;
        }
        if (c.id != nullptr) {
            EXPECT_EQ(*c.id, tamo::vantrel::VNTErrorCache::getLastError(false));
        }
    }
    // The unchanged stream is too short for a clip; the tool prints the writer's lines and the result.
    const RecordResult result = record(stream, "short");
    EXPECT_EQ(0x8900000Fu, result.code) << result.text;
    // The failure travels in the exception only: no log line of its own.
    EXPECT_FALSE(logged("result=0x8900000f"));
    const fs::path out = m_folder.path() / "tool";
    const std::string output = shell(std::string(VNT_RECORD_TOOL) + " " + quoted(stream) + " " + quoted(out));
    EXPECT_NE(std::string::npos, output.find("Duration too short : result=0x8900000f")) << output;
    EXPECT_NE(std::string::npos, output.find("begin=0 duration=5 end=0")) << output;
    EXPECT_NE(std::string::npos, output.find("result=1 ")) << output;
    EXPECT_NE(std::string::npos, output.find("E_OSKO_NALODRIVER2IMPL_DURATION_TOOSHORT")) << output;
}

// An emulated volume with an empty index, recorded onto by the vnt_record tool.
class VolumeRecordTest : public RecordTest {
protected:
    // A fresh volume with the settings (a management zone of 32 MiB and data zones of 1 GiB unless given).
    void makeVolume(const std::vector<std::string>& settings = {})
    {
        m_root = m_folder.path() / "vol";
        fs::remove_all(m_root);
        fs::create_directories(m_root / ".rvudf");
        fs::create_directories(m_root / "KESTO" / "CLPR");
        fs::create_directories(m_root / "KESTO" / "EDTR");
        std::ofstream conf(m_root / ".rvudf" / "volume.conf");
        for (const std::string& line : settings.empty() ? std::vector<std::string>{"zone0_blocks=16384",
                                                                                    "zone1_blocks=524288",
                                                                                    "zone2_blocks=524288"}
                                                        : settings)
            conf << line << "\n";
        const std::string index = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<indexFile "
                                  "xmlns=\"urn:schemas-merid:index:ver.2.00\" kestoId=\"0123456789ABCDEF0123456789ABCDEF\">"
                                  "\n<clipTable path=\"/Clip/\">\n</clipTable>\n<editlistTable path=\"/Edit/\">"
                                  "</editlistTable></indexFile>\n";
        writeBytes(m_root / "KESTO" / "INDEX.XML", index);
        writeBytes(m_root / "KESTO" / "INDEX.BUP", index);
    }
    // vnt_record --writer --volume onto the volume; the tool's output.
    std::string recordCommand(const fs::path& stream, const std::string& options = "") const
    {
        return std::string(VNT_RECORD_TOOL) + " --writer --volume " + quoted(m_root) + " " + options + " " +
               quoted(stream);
    }
    std::string recordOnto(const fs::path& stream, const std::string& options = "")
    {
        return shell(recordCommand(stream, options));
    }
    std::set<std::string> names(const fs::path& folder) const
    {
        std::set<std::string> out;
        for (const auto& entry : fs::directory_iterator(folder))
            out.insert(entry.path().filename().string());
        return out;
    }
    // vnt_volume COMMAND on the volume: its standard output and exit status.
    std::string volumeTool(const std::string& command, const std::string& args = "") const
    {
        return shell("{ " + std::string(VNT_VOLUME) + " " + command + " " + quoted(m_root) + " " + args +
                     " 2>/dev/null; echo exit=$?; }");
    }
    VolumeChecker::CheckState check() const { return VolumeChecker(m_root.wstring()).checkVolume(); }
    // A request on blocks to the emulated driver, which brings its records up to the files: what a
    // killed tool renamed or deleted after its last request.
    void driverCatchesUp() const
    {
        AnnulusFileIO::RVFSVolume volume;
        std::vector<AnnulusFileIO::UsbBlockArea> areas;
        EXPECT_TRUE(volume.openVolume(m_root.c_str()) && volume.getUnAllocatedSpace(0, 1, areas));
    }
    // Every path of the volume with its inode, size and change time (any write changes them); of
    // the emulator's state (which it rewrites beside itself) what the volume keeps: marks,
    // versions, allocations, not its record of requests or its creation reservation.
    std::map<std::string, std::string> tree() const
    {
        std::map<std::string, std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(m_root)) {
            std::string& value = out[entry.path().lexically_relative(m_root).string()];
            if (entry.path() == m_root / ".rvudf")
                continue;
            if (entry.path() == m_root / ".rvudf" / "state") {
                std::istringstream lines(fileBytes(entry.path()));
                for (std::string line; std::getline(lines, line);)
                    if (line.rfind("count.", 0) != 0 && line.rfind("log=", 0) != 0 && line.rfind("reserve_", 0) != 0)
                        value += line + "\n";
                continue;
            }
            struct stat info {};
            if (::lstat(entry.path().c_str(), &info) == 0)
                value = std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) + ":" +
                        std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec);
        }
        return out;
    }
    // Every file of the volume at root (the emulator's folder aside) with the blocks the driver
    // records for it, and the free blocks of its data zones under "".
    static std::map<std::string, std::string> layout(const fs::path& root)
    {
        std::map<std::string, std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file() || entry.path().parent_path().filename() == ".rvudf")
                continue;
            AnnulusFileIO::RVFSFile file(AnnulusFileIO::RVFSFile::FS_TYPE_NRT);
            std::vector<AnnulusFileIO::UsbBlockArea> areas;
            EXPECT_TRUE(file.openFileNRT(entry.path().c_str()) && file.getFileAllocationAll(areas)) << entry.path();
            std::string& text = out[entry.path().lexically_relative(root).string()];
            for (const AnnulusFileIO::UsbBlockArea& area : areas)
                text += std::to_string(area.m_zoneId) + "," + std::to_string(area.m_startBlock) + "," +
                        std::to_string(area.m_numBlocks) + ";";
        }
        AnnulusFileIO::RVFSVolume volume;
        std::vector<AnnulusFileIO::UsbBlockArea> areas;
        EXPECT_TRUE(volume.openVolume(root.c_str()) && volume.getUnAllocatedSpace(0, 1, areas));
        out[""] = std::to_string(volume.getLastFreeBlocks());
        return out;
    }
    // Every block of the volume's files belongs to one file only.
    void expectNoSharedBlock() const
    {
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> owner;
        for (const auto& entry : fs::recursive_directory_iterator(m_root)) {
            if (!entry.is_regular_file() || entry.path().parent_path().filename() == ".rvudf")
                continue;
            AnnulusFileIO::RVFSFile file(AnnulusFileIO::RVFSFile::FS_TYPE_NRT);
            ASSERT_TRUE(file.openFileNRT(entry.path().c_str())) << entry.path();
            std::vector<AnnulusFileIO::UsbBlockArea> areas;
            ASSERT_TRUE(file.getFileAllocationAll(areas)) << entry.path();
            for (const AnnulusFileIO::UsbBlockArea& area : areas)
                for (std::uint32_t block = area.m_startBlock; block < area.m_startBlock + area.m_numBlocks; ++block) {
                    const auto taken = owner.emplace(std::make_pair(area.m_zoneId, block), entry.path().string());
                    ASSERT_TRUE(taken.second) << entry.path() << " and " << taken.first->second << " share block "
                                              << area.m_zoneId << "," << block;
                }
        }
        EXPECT_FALSE(owner.empty());
    }
    // The body of an annulus file: what lies between its 64 KiB header and footer.
    static std::string body(const fs::path& path)
    {
        const std::string bytes = fileBytes(path);
        return bytes.size() < 2 * 65536 ? std::string() : bytes.substr(65536, bytes.size() - 2 * 65536);
    }

    fs::path m_root;
};

TEST_F(VolumeRecordTest, ClipsAreRecordedOntoTheVolume)
{
    const fs::path stream = rewrapped("hd", mpeg2Hd("2"));
    const fs::path memory = m_folder.path() / "memory";
    shell(std::string(VNT_RECORD_TOOL) + " " + quoted(stream) + " " + quoted(memory));
    makeVolume();

    std::string output = recordOnto(stream);
    EXPECT_NE(std::string::npos, output.find("begin=0 duration=50 end=0")) << output;
    EXPECT_NE(std::string::npos, output.find("result=0x00000000 repair=0 truncate=0")) << output;
    // No trace of the libraries and no word of log4cxx on either stream.
    EXPECT_EQ(std::vector<std::string>{}, strayLines(output));
    const fs::path clips = m_root / "KESTO" / "CLPR";
    const fs::path clip = clips / "C0001";
    std::set<std::string> expected{"C0001V01.MXF", "C0001R01.BIM", "C0001C01.SMI", "C0001M01.XML", "C0001I01.PPN"};
    for (int ch = 1; ch <= 8; ++ch)
        expected.insert("C0001A0" + std::to_string(ch) + ".MXF");
    ASSERT_EQ(expected, names(clip));
    for (const std::string name : {"V01.MXF", "A01.MXF", "A05.MXF", "A08.MXF"}) {
        SCOPED_TRACE(name);
        const std::string recorded = body(clip / ("C0001" + name));
        EXPECT_FALSE(recorded.empty());
        EXPECT_TRUE(recorded == body(memory / name));
    }
    EXPECT_EQ("codec_name=mpeg2video\nwidth=1920\nheight=1080\nnb_read_packets=50\n",
              probe(clip / "C0001V01.MXF", "v:0", "codec_name,width,height,nb_read_packets"));
    const std::string index = fileBytes(m_root / "KESTO" / "INDEX.XML");
    const std::size_t listed = index.find("clipId=\"C0001\"");
    ASSERT_NE(std::string::npos, listed) << index;
    const std::string entry = index.substr(listed, index.find("</clip>", listed) - listed);
    std::size_t audio = 0;
    for (std::size_t at = entry.find("<audio"); at != std::string::npos; at = entry.find("<audio", at + 1))
        ++audio;
    EXPECT_EQ(8u, audio) << entry;
    EXPECT_EQ(0, check());
    expectNoSharedBlock();

    // The last clip's M01.XML gives the next recording its previous end: without it nothing is
    // recorded, refused as the check reports it.
    fs::rename(clip / "C0001M01.XML", m_folder.path() / "M01.XML");
    output = recordOnto(stream);
    EXPECT_NE(std::string::npos, output.find("result=0x87000005")) << output;
    EXPECT_NE(std::string::npos, output.find("KESTO/CLPR/C0001/C0001M01.XML: listed in the index for clip C0001, missing"))
        << output;
    fs::rename(m_folder.path() / "M01.XML", clip / "C0001M01.XML");
    EXPECT_EQ(std::set<std::string>{"C0001"}, names(clips));

    output = recordOnto(stream);
    EXPECT_NE(std::string::npos, output.find("result=0x00000000 repair=0 truncate=0")) << output;
    output = recordOnto(stream, "--mode 2 --name 'Take 1'");
    EXPECT_NE(std::string::npos, output.find("result=0x00000000 repair=0 truncate=0")) << output;
    // A copy of the volume (a user's backup) keeps every file's blocks, the last clip's, which the
    // recording moved into place after its last driver request, among them.
    const fs::path copy = m_folder.path() / "copy";
    ASSERT_EQ("", shell("cp -a " + quoted(m_root) + " " + quoted(copy)));
    EXPECT_EQ((std::set<std::string>{"C0001", "C0002", "C5000"}), names(clips));
    EXPECT_EQ(13u, names(clips / "C5000").size());
    const std::string aliases = fileBytes(m_root / "KESTO" / "ALIAS.XML");
    EXPECT_NE(std::string::npos, aliases.find("clipId=\"C5000\"")) << aliases;
    EXPECT_NE(std::string::npos, aliases.find("value=\"Take 1\"")) << aliases;
    EXPECT_EQ(0, check());
    expectNoSharedBlock();
    const std::map<std::string, std::string> original = layout(m_root);
    EXPECT_NE("", original.at("KESTO/CLPR/C5000/C5000V01.MXF"));
    EXPECT_EQ(original, layout(copy));
}

// The value of attribute `name` in the element of text that holds `marker`; empty when there is none.
std::string attributeOf(const std::string& text, const std::string& marker, const std::string& name)
{
    const std::size_t at = text.find(marker);
    if (at == std::string::npos)
        return {};
    const std::size_t begin = text.rfind('<', at);
    const std::size_t end = text.find('>', at);
    const std::string element = text.substr(begin, end - begin);
    const std::size_t value = element.find(" " + name + "=\"");
    if (value == std::string::npos)
        return {};
    const std::size_t from = value + name.size() + 3;
    return element.substr(from, element.find('"', from) - from);
}

// Clips recorded one after another carry material UMIDs of their own (the alias list, which pairs
// names and clips by UMID, then names the right clip), and under the file-creation masks 022 and
// 077 a recorded clip is not locked: it is renamed to an alias name and deleted as it is, while a
// locked one still refuses both.
TEST_F(VolumeRecordTest, RecordedClipsCarryTheirOwnUmidAndAreUnlockedWhateverTheMask)
{
    const fs::path stream = rewrapped("hd", mpeg2Hd("2"));
    const std::string ok = "result=0x00000000 repair=0\nexit=0\n";
    const std::string locked = "result=0x8700000C (API call is invalid operation: the clip is locked) repair=0\nexit=1\n";
    for (const mode_t mask : {mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(mask);
        makeVolume();
        // The management files the volume operations need besides the index; init makes them on
        // a root without KESTO only.
        fs::remove_all(m_root / "KESTO");
        ASSERT_NE(std::string::npos, volumeTool("init", "--kesto-id 00112233445566778899AABBCCDDEEFF --clips 0")
                                         .find("result=0x00000000"));
        const mode_t before = ::umask(mask);
        for (int take = 0; take < 3; ++take) {
            const std::string output = recordOnto(stream);
            EXPECT_NE(std::string::npos, output.find("result=0x00000000 repair=0 truncate=0")) << output;
        }
        ::umask(before);
        const fs::path clips = m_root / "KESTO" / "CLPR";
        ASSERT_EQ((std::set<std::string>{"C0001", "C0002", "C0003"}), names(clips));

        const std::string index = fileBytes(m_root / "KESTO" / "INDEX.XML");
        std::set<std::string> umids;
        for (const char* id : {"C0001", "C0002", "C0003"}) {
            SCOPED_TRACE(id);
            const std::string umid = attributeOf(index, std::string("clipId=\"") + id + "\"", "umid");
            ASSERT_EQ(44u, umid.size()) << index;
            // Type 0x0D, methods 0x43, basic length, no instance; a material number of its own.
            EXPECT_EQ("0D4313000000", umid.substr(0, 12));
            EXPECT_NE(std::string(32, '0'), umid.substr(12));
            EXPECT_NE("000000FFFE000000", umid.substr(28)) << "the machine's node";
            umids.insert(umid);
            EXPECT_EQ(0x10u, GetFileAttributesW((clips / id).wstring().c_str())) << "not locked";
        }
        EXPECT_EQ(3u, umids.size()) << index;

        EXPECT_EQ(ok, volumeTool("rename-clip", "C0002 'Take 2'"));
        EXPECT_EQ(ok, volumeTool("rename-clip", "C0003 'Take 3'"));
        const std::string aliases = fileBytes(m_root / "KESTO" / "ALIAS.XML");
        const std::string renamed = fileBytes(m_root / "KESTO" / "INDEX.XML");
        for (const auto& alias : {std::make_pair("Take 2", "C0002"), std::make_pair("Take 3", "C0003")}) {
            SCOPED_TRACE(alias.first);
            const std::string marker = std::string("value=\"") + alias.first + "\"";
            const std::string id = attributeOf(aliases, marker, "clipId");
            EXPECT_EQ(attributeOf(index, std::string("clipId=\"") + alias.second + "\"", "umid"),
                      attributeOf(aliases, marker, "umid")) << aliases;
            EXPECT_EQ(attributeOf(renamed, "clipId=\"" + id + "\"", "umid"), attributeOf(aliases, marker, "umid"))
                << renamed;
        }
        EXPECT_EQ(ok, volumeTool("delete-clip", "C0001"));
        EXPECT_EQ((std::set<std::string>{"C5000", "C5001"}), names(clips));

        EXPECT_EQ(ok, volumeTool("lock-clip", "'Take 3' on"));
        EXPECT_EQ(locked, volumeTool("rename-clip", "'Take 3' 'Take Three'"));
        EXPECT_EQ(locked, volumeTool("delete-clip", "'Take 3'"));
        EXPECT_EQ(ok, volumeTool("lock-clip", "'Take 3' off"));
        EXPECT_EQ(ok, volumeTool("delete-clip", "'Take 3'"));
        EXPECT_EQ(std::set<std::string>{"C5000"}, names(clips));
        EXPECT_EQ(0, check());
    }
}

// A recording the volume refuses or that fails once its folder exists leaves the volume as it was.
TEST_F(VolumeRecordTest, RefusedAndFailedRecordingsLeaveACleanVolume)
{
    const fs::path stream = rewrapped("hd", mpeg2Hd("2"));
    struct Case {
        const char* name;
        std::vector<std::string> settings;
        const char* text;
        const char* result;
    };
    const Case cases[] = {
        // The management zone's 8 MiB are less than a new clip needs.
        {"management zone too small", {"zone0_blocks=4096", "zone1_blocks=524288"}, "checkRvfsFreeSpaceAndReserve error",
         "result=0x86000013 (No free space on the disc: OBase::checkRvfsFreeSpaceAndReserve error) repair=0"},
        // The free blocks of both layers are fewer than the disc margin (15 annuli).
        {"data zones too small", {"zone0_blocks=16384", "zone1_blocks=100000", "zone2_blocks=10000"},
         "Disc Full(Over max recordable frame)",
         "result=0x89000007 (No free space on the disc: Disc Full(Over max recordable frame); the recording was "
         "rolled back, the volume is as it was) repair=2"},
        {"allocation refused mid-recording",
         {"zone0_blocks=16384", "zone1_blocks=524288", "zone2_blocks=524288", "fail=ADD_FILE_ALLOCATION:ENOSPC@12"},
         "WriterThread error", "repair=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeVolume(c.settings);
        const std::string output = recordOnto(stream);
        EXPECT_NE(std::string::npos, output.find(c.text)) << output;
        EXPECT_NE(std::string::npos, output.find(c.result)) << output;
        EXPECT_EQ(std::set<std::string>{}, names(m_root / "KESTO" / "CLPR"));
        EXPECT_EQ(0, check());
    }
}

// With the log silenced (LogLevel 0) a refused recording prints its result line alone, with the
// writer's reason in it; one shorter than the least a recording takes says how long that is, and one
// refused as it was recorded that it was rolled back.
TEST_F(VolumeRecordTest, ARefusalIsItsResultLineAlone)
{
    const fs::path quiet = m_folder.path() / "quiet.plist";
    writeBytes(quiet, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>LogLevel</key>"
                      "<integer>0</integer></dict></plist>\n");
    struct Case {
        const char* name;
        std::vector<std::string> settings;
        const char* seconds;
        const char* line;
    };
    const Case cases[] = {
        {"one second", {}, "1",
         "result=0x8900000F (AV file data error: Duration too short, a recording takes at least 2 seconds; the "
         "recording was rolled back, the volume is as it was) repair=2 truncate=0\n"},
        {"more frames than fit", {"zone0_blocks=16384", "zone1_blocks=100000", "zone2_blocks=10000"}, "2",
         "result=0x89000007 (No free space on the disc: Disc Full(Over max recordable frame); the recording was "
         "rolled back, the volume is as it was) repair=2 truncate=0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeVolume(c.settings);
        const fs::path stream = rewrapped(std::string("hd") + c.seconds, mpeg2Hd(c.seconds));
        EXPECT_EQ(shell("OSKOCORE_SETTINGS_PLIST=" + quoted(quiet) + " " + recordCommand(stream)), c.line);
        EXPECT_EQ(std::set<std::string>{}, names(m_root / "KESTO" / "CLPR"));
    }
    // ffmpeg's own file, not rewrapped, is named for what it is and what makes it fit; so is a volume
    // path that no emulated disc holds.
    const fs::path ffmpegFile = m_folder.path() / "hd2.mxf";
    EXPECT_EQ(shell("OSKOCORE_SETTINGS_PLIST=" + quoted(quiet) + " " + recordCommand(ffmpegFile)),
              "result=0x9100000A (AV file data error: Body Length not 4-byte BER long-form. Not a stream in the "
              "recording format: vnt_rewrap IN OUT rewraps an MXF file into one first) repair=0 truncate=0\n");
    EXPECT_EQ(std::set<std::string>{}, names(m_root / "KESTO" / "CLPR"));
    // A volume whose index an editor saved as UTF-16 is refused for that, as the check says it, with
    // no step of the writer named.
    const fs::path stream = m_folder.path() / "hd2.rewrap.mxf";
    for (const char* name : {"INDEX.XML", "INDEX.BUP"}) {
        const fs::path file = m_root / "KESTO" / name;
        writeBytes(file, vnt_run::vntUtf16(vnt_run::vntRead(file.string())));
    }
    const std::string unread = shell("OSKOCORE_SETTINGS_PLIST=" + quoted(quiet) + " " + recordCommand(stream));
    EXPECT_NE(unread.find("\nresult=0x87000006 (Internal SDK error.: no copy of the index loads (KESTO/INDEX.XML, "
                          "KESTO/INDEX.BUP)) repair=0 truncate=0\n"),
              std::string::npos)
        << unread;
    EXPECT_NE(unread.find(" are saved as UTF-16"), std::string::npos) << unread;
    EXPECT_EQ(unread.find("::"), std::string::npos) << unread;
    // The commands a line hands over name the path quoted, as the shell takes it.
    for (const char* name : {"plain folder", "not there"}) {
        SCOPED_TRACE(name);
        m_root = m_folder.path() / name;
        if (m_root.filename() == "plain folder")
            fs::create_directories(m_root);
        const std::string output = shell("OSKOCORE_SETTINGS_PLIST=" + quoted(quiet) + " " + recordCommand(stream));
        const std::string root = m_root.string();
        EXPECT_NE(output.find("result=0x87000006 (Internal SDK error.: " + root + " is no emulated disc (rvudfctl "
                              "make '" + root + "', then vnt_volume init '" + root + "', makes one)) repair=0 "
                              "truncate=0\n"),
                  std::string::npos)
            << output;
        EXPECT_TRUE(!fs::exists(m_root) || fs::is_empty(m_root));
    }
}

// A volume fills with recordings until its free blocks less the disc margin are taken: the last
// clip that fits is recorded, the next refused with the volume as it was, and `recordable` foretold
// the frames within one annulus. The second layer, smaller than 15 annuli, counts as well.
TEST_F(VolumeRecordTest, RecordingsFillTheFreeSpaceRecordableForetold)
{
    const fs::path stream = rewrapped("hd", mpeg2Hd("2"));
    // 50 Mbit/s MPEG-2 HD at 50i with eight 24-bit channels: annuli of 50 frames and 150 + 1125 +
    // 6153 + 32 = 7460 blocks, the margin 15 of them. A 2 s clip takes about 7,900 blocks: the
    // layers hold the margin and room for two clips and a half.
    constexpr long long kMargin = 15 * 7460;
    constexpr long long kLayer2 = 20000;
    makeVolume({"zones=3", "zone0_blocks=16384", "zone1_blocks=" + std::to_string(kMargin + 19840 - kLayer2),
                "zone2_blocks=" + std::to_string(kLayer2)});
    const auto freeBlocks = [this] {
        AnnulusFileIO::RVFSVolume volume;
        volume.openVolume(m_root.c_str());
        std::vector<AnnulusFileIO::UsbBlockArea> areas;
        EXPECT_TRUE(volume.getUnAllocatedSpace(0, 1, areas));
        return static_cast<long long>(volume.getLastFreeBlocks());
    };
    const auto recordable = [this] {
        const std::string out = volumeTool("recordable");
        EXPECT_EQ(0u, out.rfind("result=0x00000000 repair=0 frames=", 0)) << out;
        const std::size_t at = out.find("frames=");
        return at == std::string::npos ? -1L : std::atol(out.c_str() + at + 7);
    };
    EXPECT_GT(recordable(), 0);

    const long long empty = freeBlocks();
    std::string output = recordOnto(stream);
    ASSERT_NE(std::string::npos, output.find("result=0x00000000 repair=0 truncate=0")) << output;
    const long long clip = empty - freeBlocks();
    const long long foretold = recordable();

    int recorded = 0;
    for (; recorded < 4; ++recorded) {
        output = recordOnto(stream);
        if (output.find("result=0x00000000 repair=0 truncate=0") == std::string::npos)
            break;
    }
    EXPECT_NE(std::string::npos, output.find("Disc Full(Over max recordable frame)")) << output;
    EXPECT_NE(std::string::npos,
              output.find("result=0x89000007 (No free space on the disc: Disc Full(Over max recordable frame); the "
                          "recording was rolled back, the volume is as it was) repair=2"))
        << output;
    const long long left = freeBlocks();
    SCOPED_TRACE("clip " + std::to_string(clip) + " blocks, " + std::to_string(left) + " left");
    // Clips fill what lies over the margin, the margin stays.
    EXPECT_EQ((empty - clip - kMargin) / clip, recorded);
    EXPECT_GE(left, kMargin);
    EXPECT_LT(left - kMargin, clip);
    EXPECT_LE(std::abs(foretold - 50L * recorded), 50L) << foretold;
    EXPECT_EQ(0, recordable());
    EXPECT_EQ(0, check());
    EXPECT_EQ(static_cast<std::size_t>(recorded + 1), names(m_root / "KESTO" / "CLPR").size());
}

// Free time is counted in one format, which the tool names, whatever the volume holds: from an
// empty volume on, recordings only ever lower it.
TEST_F(VolumeRecordTest, FreeTimeNeverRisesAcrossRecordings)
{
    makeVolume();
    struct FreeTime {
        long frames = -1;
        long seconds = -1;
    };
    const auto freeTime = [this] {
        const std::string out = volumeTool("recordable");
        EXPECT_EQ(0u, out.rfind("result=0x00000000 repair=0 frames=", 0)) << out;
        EXPECT_NE(std::string::npos, out.find(" basis=50i,MPEG2HD50CBR_1920_1080_422P@HL,8xLPCM24\nexit=0\n")) << out;
        FreeTime time;
        const std::size_t frames = out.find("frames=");
        const std::size_t seconds = out.find("seconds=");
        if (frames != std::string::npos && seconds != std::string::npos) {
            time.frames = std::atol(out.c_str() + frames + 7);
            time.seconds = std::atol(out.c_str() + seconds + 8);
        }
        return time;
    };
    std::vector<FreeTime> times{freeTime()};
    EXPECT_GT(times[0].seconds, 0);
    const fs::path stream = rewrapped("hd", mpeg2Hd("2"));
    for (int take = 0; take < 2; ++take) {
        const std::string output = recordOnto(stream);
        ASSERT_NE(std::string::npos, output.find("result=0x00000000 repair=0 truncate=0")) << output;
        times.push_back(freeTime());
    }
    // Each recording of two seconds takes two seconds and more.
    for (std::size_t i = 1; i < times.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(times[i].frames, times[i - 1].frames);
        EXPECT_LE(times[i].seconds, times[i - 1].seconds - 2);
    }
}

// User metadata of a recorded clip through vnt_volume: written beside the clip's files, listed
// for the clip once, replaced by a second write, and made by the tool itself.
TEST_F(VolumeRecordTest, UserMetadataOfARecordedClipIsWrittenAndReplaced)
{
    const fs::path stream = rewrapped("hd", mpeg2Hd("2"));
    makeVolume();
    const std::string recorded = recordOnto(stream);
    ASSERT_NE(std::string::npos, recorded.find("result=0x00000000 repair=0 truncate=0")) << recorded;

    // The general metadata of the clip's UMID, 50 frames and eight channels.
    const fs::path indexPath = m_root / "KESTO" / "INDEX.XML";
    const std::string index = fileBytes(indexPath);
    const std::size_t listed = index.find("clipId=\"C0001\"");
    ASSERT_NE(std::string::npos, listed) << index;
    const std::size_t umidAt = index.find("umid=\"", listed);
    ASSERT_NE(std::string::npos, umidAt) << index;
    const std::string umidText = index.substr(umidAt + 6, 44);
    std::array<unsigned char, 32> umid{0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01};
    for (std::size_t i = 0; i < 22; ++i)
        umid[10 + i] = static_cast<unsigned char>(std::stoul(umidText.substr(2 * i, 2), nullptr, 16));
    // The second write differs from the first in its dates only.
    std::vector<std::string> writes;
    for (int day : {1, 2}) {
        const std::vector<unsigned char> general = general_metadata::exported(umid, 50, 8, static_cast<unsigned char>(day));
        ASSERT_FALSE(general.empty());
        writes.emplace_back(general.begin(), general.end());
    }
    ASSERT_NE(writes[0], writes[1]);

    const std::string ok = "result=0x00000000 repair=0\nexit=0\n";
    const fs::path clips = m_root / "KESTO" / "CLPR";
    const fs::path input = m_folder.path() / "m02.klv";
    for (const std::string& bytes : writes) {
        SCOPED_TRACE(&bytes == &writes[0] ? "written" : "replaced");
        writeBytes(input, bytes);
        EXPECT_EQ(ok, volumeTool("usermeta", "C0001 " + quoted(input)));
        EXPECT_EQ(bytes, fileBytes(clips / "C0001" / "C0001M02.KLV"));
        const std::string entries = fileBytes(indexPath);
        std::size_t listings = 0;
        for (std::size_t at = entries.find("C0001M02.KLV"); at != std::string::npos;
             at = entries.find("C0001M02.KLV", at + 1))
            ++listings;
        EXPECT_EQ(1u, listings) << entries;
        const std::size_t clipEnd = entries.find("</clip>", entries.find("clipId=\"C0001\""));
        EXPECT_LT(entries.find("<meta file=\"C0001M02.KLV\" type=\"RV-Klv\"/>"), clipEnd) << entries;
        EXPECT_EQ(std::set<std::string>{"C0001"}, names(clips));
        EXPECT_EQ(ok, volumeTool("check"));
        EXPECT_EQ(0, check());
    }
    // The header metadata that usermeta-template writes for the clip is taken as its user metadata.
    const fs::path made = m_folder.path() / "template.klv";
    EXPECT_EQ(ok, volumeTool("usermeta-template", "C0001 " + quoted(made)));
    EXPECT_EQ(ok, volumeTool("usermeta", "C0001 " + quoted(made)));
    EXPECT_EQ(fileBytes(made), fileBytes(clips / "C0001" / "C0001M02.KLV"));
    EXPECT_EQ(ok, volumeTool("check"));
}

// Neither a recording nor a component recording starts on a volume whose update was killed: it is
// refused with the pending code before anything on the volume changes, and runs once a repair has
// settled the volume. The last clip set aside leaves an index that lists a folder no longer there.
TEST_F(VolumeRecordTest, NoRecordingStartsOverAnUnsettledUpdate)
{
    const fs::path stream = rewrapped("hd", mpeg2Hd("2"));
    makeVolume();
    fs::remove_all(m_root / "KESTO");
    ASSERT_NE(std::string::npos, volumeTool("init", "--kesto-id 00112233445566778899AABBCCDDEEFF --clips 0")
                                     .find("result=0x00000000"));
    for (int take = 0; take < 2; ++take)
        ASSERT_NE(std::string::npos, recordOnto(stream).find("result=0x00000000 repair=0 truncate=0"));
    // A clip's sound file is a component stream.
    const fs::path sound = m_folder.path() / "sound.mxf";
    fs::copy_file(m_root / "KESTO" / "CLPR" / "C0001" / "C0001A01.MXF", sound);
    const fs::path settled = m_folder.path() / "settled";
    const fs::path pending = m_folder.path() / "pending";
    // Copies share the files' bytes (and so the emulator's record of their blocks); the emulator's
    // own folder is copied.
    const auto copyVolume = [](const fs::path& from, const fs::path& to) {
        fs::remove_all(to);
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::create_hard_links);
        fs::remove_all(to / ".rvudf");
        fs::copy(from / ".rvudf", to / ".rvudf", fs::copy_options::recursive);
    };
    copyVolume(m_root, settled);

    struct Kill {
        const char* name;
        const char* command; // of vnt_volume
        const char* args;
        const char* left; // below KESTO: the update is killed at its first step that leaves it
    };
    const Kill kills[] = {
        {"index set aside by a rename", "rename-clip", "C0001 'Take 1'", "$INDEX.XML"},
        {"last clip set aside by its deletion", "delete-clip", "C0002", "CLPR/$C0002"},
    };
    const std::pair<const char*, std::function<std::string()>> recordings[] = {
        {"recording", [&] { return recordOnto(stream); }},
        {"component recording", [&] { return volumeTool("component", "'' " + quoted(sound)); }},
    };
    for (const Kill& kill : kills) {
        SCOPED_TRACE(kill.name);
        const fs::path left = m_root / "KESTO" / kill.left;
        bool killed = false;
        for (int k = 1; k < 100 && !killed; ++k) {
            copyVolume(settled, m_root);
            const std::string out = shell("VNT_STOP_BEFORE_STEP=" + std::to_string(k) + " " + VNT_VOLUME + " " +
                                          kill.command + " " + quoted(m_root) + " " + kill.args + "; echo exit=$?");
            ASSERT_NE(std::string::npos, out.find("exit=137")) << "never left " << kill.left << ": " << out;
            killed = fs::exists(left);
        }
        ASSERT_TRUE(killed);
        copyVolume(m_root, pending);
        for (const auto& recording : recordings) {
            SCOPED_TRACE(recording.first);
            copyVolume(pending, m_root);
            driverCatchesUp();
            const std::map<std::string, std::string> before = tree();
            const std::string refused = recording.second();
            EXPECT_NE(std::string::npos, refused.find("result=0x87000004")) << refused;
            EXPECT_NE(std::string::npos, refused.find(" repair=0")) << refused;
            EXPECT_EQ(before, tree());
            const std::string repaired = volumeTool("check", "--repair");
            EXPECT_EQ(0u, repaired.rfind("result=0x00000000 repair=", 0)) << repaired;
            const std::string recorded = recording.second();
            EXPECT_NE(std::string::npos, recorded.find("result=0x00000000 repair=0")) << recorded;
            EXPECT_EQ(0, check());
        }
    }
}

} // namespace
