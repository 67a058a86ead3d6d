// The component writer on an emulated volume: a clip-wrapped audio element between a header and a
// footer made by the header and footer library is recorded as a component (its audio file, its
// information document, its index and alias entries), hostile streams end in their codes and leave
// a volume that checks clean, a child forked beside a recording touches nothing of it, and the body
// correction to whole frames.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <AnnulusFileIO/RVFSFile.h>
#include <AnnulusFileIO/USBManager.h>
#include <AnnulusStreamIO/ComponentStreamWriter.h>
#include <HdrFtrMod/CMakeHeaderFooter.h>
#include <HdrFtrMod/HdrFtrGlue.h>
#include <NALOKQE/ComponentMasterMetadata.h>
#include <NALOKQE/ConvertFunc.h>
#include <NALOKQE/IndexFile.h>
#include <NALOKQE/NALOKQEMasterMetadata.h>
#include <NALOKQE/RvfsCtrlVolume.h>
#include <NALOKQE/VolumeChecker.h>
#include <NALOKQE/VolumeWriterLock.h>
#include <NALOKQE/WriterUtil.h>
#include <OSKOCOREAPI/OSKOVolumeAPI.h>
#include <OSKOWriter/ComponentWriter.h>
#include <OSKOWriter/VNTErrorCache.h>
#include <klvmxf_testing/Ffmpeg.h>
#include <logger_testing/LogLevel.h>
#include <logger_testing/ThreadEnd.h>
#include <metalib/meta_platform.h>
#include <platform_testing/child_process.h>

#include "Rewrap.h"
#include "idx_fixture.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using MasterMetadata::NALOKQEMasterMetadataEx;

constexpr std::size_t kPartition = 65536;
constexpr std::size_t kSamplesPerFrame50i = 1920;
constexpr std::size_t kBytesPerSample = 3;

std::uint64_t readBE(const std::uint8_t* p, int n)
{
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

// The header partition (pack, metadata, index) of a clip stream made from a short ffmpeg file:
// MPEG-2 HD 50i with two 24-bit PCM tracks.
const Bytes& clipHeader()
{
    static const Bytes header = [] {
        klvmxf_testing::TemporaryFolder folder;
        const fs::path in = klvmxf_testing::writeFfmpegFile(folder, "hd.mxf",
            "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.12 "
            "-filter_complex \"[1:a]asplit=2[a0][a1]\" -map 0:v -map \"[a0]\" -map \"[a1]\" -c:a pcm_s24le -c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M "
            "-bufsize 17825792 -flags +ildct+ilme -top 1 -g 12 -bf 2");
        const fs::path out = folder.path() / "clip.mxf";
        EXPECT_EQ("", mehf_rewrap::rewrap({in, out, {}}));
        const std::string text = klvmxf_testing::readFile(out);
        Bytes bytes(text.begin(), text.end());
        if (bytes.size() < 512)
            return Bytes();
        const std::size_t length = static_cast<std::size_t>(512 + readBE(&bytes[52], 8) + readBE(&bytes[60], 8));
        bytes.resize(length);
        return bytes;
    }();
    return header;
}

// A component stream: the sound file the header and footer library makes for channel 1 of the clip
// above, with a body of `frames` frames of 50i audio (a byte pattern) and `extra` bytes more.
Bytes componentStream(long long frames, std::size_t extra = 0)
{
    resetHdrFtrStateForTest();
    Bytes header = clipHeader();
    if (header.empty()) {
        ADD_FAILURE() << "no clip stream";
        return Bytes();
    }
    EXPECT_EQ(1, __MxfHpHmAnalyze(1, header.data(), header.size()));
    const _MehfInfo& info = *__GetMehfInfo();
    auto mm = std::make_unique<NALOKQEMasterMetadataEx>();
    mm->setMehfInfo(__GetMehfInfo());
    mm->setHeaderMehfInfo(info);
    mm->setType(ConvertFunc::Cnv_MetaVideoCodec_VideoCodecType(info.video_codec));
    mm->setFps(ConvertFunc::Cnv_MetaFps_FpsType(info.fps));
    mm->setChNum(1);
    mm->setQuantizationBits(24);
    mm->setDiscChNum(1);
    mm->setDiscQuantizationBits(24);
    unsigned char status[24] = {};
    status[8] = 0x85;
    mm->setDiscFixedChannelStatusData(status, 0);
    mm->setDuration(frames);
    const std::size_t body = static_cast<std::size_t>(frames) * kSamplesPerFrame50i * kBytesPerSample + extra;
    mm->fileSize[NALOKQEMasterMetadataEx::FILE_AUDIO1] = static_cast<long long>(body);
    EXPECT_EQ(0, __CreateUmid(info.fps));
    CMakeHeaderFooter maker;
    EXPECT_EQ(0u, maker.create(*mm));

    Bytes stream(kPartition);
    unsigned long long size = 0;
    EXPECT_EQ(0u, maker.header(HDRFTR_AUDIO, 0, stream.data(), size));
    // The element's length, at the end of the header, covers the extra bytes too.
    for (int i = 0; i < 7; ++i)
        stream[kPartition - 1 - i] = static_cast<std::uint8_t>(body >> (8 * i));
    for (std::size_t i = 0; i < body; ++i)
        stream.push_back(static_cast<std::uint8_t>(i * 7 + i / 251));
    Bytes footer(kPartition);
    EXPECT_EQ(0u, maker.footer(HDRFTR_AUDIO, 0, footer.data(), size));
    stream.insert(stream.end(), footer.begin(), footer.end());
    resetHdrFtrStateForTest();
    return stream;
}

int cmpwQuietErr(const char*, unsigned long, unsigned long, unsigned long, const char*, int)
{
    return 0;
}
int cmpwQuietDbg(const char*, unsigned long, unsigned long, unsigned long, unsigned long, unsigned long, const char*,
                 int)
{
    return 0;
}

std::wstring widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

class ComponentWriterTest : public idxtest::IdxArenaTest {
protected:
    static void SetUpTestSuite() { initMetaLib(); }

    void SetUp() override
    {
        IdxArenaTest::SetUp();
        // The metadata libraries' trace lines stay out of the test output.
        metacSetErrLogWriteFunc(cmpwQuietErr);
        metacSetDbgLogWriteFunc(cmpwQuietDbg);
        RvfsCtrlVolume::resetProcessState();
        AnnulusFileIO::USBManager::resetProcessState();
        IndexFile::clear();
        Util::TimeNow::clear();
        tamo::vantrel::VNTErrorCache::clear();
        char name[] = "/tmp/component_writer_XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_root = name;
        m_kesto = m_root + "/KESTO/";
        fs::create_directories(m_root + "/.rvudf");
        fs::create_directories(m_kesto + "CLPR");
        fs::create_directories(m_kesto + "EDTR");
        // Data zones that hold the free-space manager's margin of fifteen annuli.
        std::ofstream(m_root + "/.rvudf/volume.conf") << "zones=3\nzone1_blocks=600000\nzone2_blocks=600000\n";
        const std::string index = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<indexFile "
                                  "xmlns=\"urn:schemas-merid:index:ver.2.00\" kestoId=\"0123456789ABCDEF0123456789ABCDEF\">\n"
                                  "<clipTable path=\"/KESTO/CLPR/\"></clipTable>\n"
                                  "<editlistTable path=\"/KESTO/EDTR/\"></editlistTable></indexFile>\n";
        std::ofstream(m_kesto + "INDEX.XML", std::ios::binary) << index;
        std::ofstream(m_kesto + "INDEX.BUP", std::ios::binary) << index;
    }
    void TearDown() override
    {
        IndexFile::clear();
        RvfsCtrlVolume::resetProcessState();
        AnnulusFileIO::USBManager::resetProcessState();
        resetHdrFtrStateForTest();
        metacSetErrLogWriteFunc(nullptr);
        metacSetDbgLogWriteFunc(nullptr);
        std::system(("rm -rf '" + m_root + "'").c_str());
        IdxArenaTest::TearDown();
    }

    static _Component_Param param(int namingMode)
    {
        _Component_Param p{};
        p.namingMode = namingMode;
        p.umidMode = 1;
        p.tcMode = 1;
        p.mixedRecMode = 1;
        return p;
    }

    // Records the stream in blocks; the exception of the first failing call, if any, is rethrown.
    std::shared_ptr<OSKOWriter::ComponentWriter> record(const Bytes& stream, const std::wstring& name, int mode,
                                                        std::size_t block = 100000)
    {
        auto writer = OSKOWriter::ComponentWriter::create(widen(m_root), name, param(mode));
        for (std::size_t at = 0; at < stream.size(); at += block) {
            std::uint32_t written = 0;
            const std::size_t n = std::min(block, stream.size() - at);
            writer->Write(stream.data() + at, static_cast<std::uint32_t>(n), &written);
            EXPECT_EQ(n, written);
        }
        writer->Close();
        return writer;
    }

    std::string read(const std::string& relative) const
    {
        std::ifstream in(m_kesto + relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> names(const std::string& relative) const
    {
        std::vector<std::string> out;
        if (fs::exists(m_kesto + relative)) {
            for (const auto& entry : fs::directory_iterator(m_kesto + relative))
                out.push_back(entry.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    VolumeChecker::CheckState check() const { return VolumeChecker(widen(m_root)).checkVolume(); }

    std::string m_root;
    std::string m_kesto;
};

TEST_F(ComponentWriterTest, ComponentBecomesP0001WithItsAudioFileInformationDocumentAndIndexEntry)
{
    const long long frames = 60;
    const std::size_t body = static_cast<std::size_t>(frames) * kSamplesPerFrame50i * kBytesPerSample;
    // Half a frame more than whole frames: the recording cuts it off.
    const Bytes stream = componentStream(frames, kSamplesPerFrame50i * kBytesPerSample / 2);
    auto writer = record(stream, L"", 1);
    // Accepted up to the footer partition pack's 512 bytes.
    EXPECT_EQ(static_cast<std::int64_t>(stream.size() - kPartition + 512),
              static_cast<const OSKOWriter::ComponentWriter&>(*writer).GetFileSize());
    writer.reset();
    // Every volume handle and privileged entry the recording took is given back.
    EXPECT_EQ(0, RvfsCtrlVolume::openHandles());
    EXPECT_EQ(0, RvfsCtrlVolume::privilegedEntries());

    EXPECT_EQ((std::vector<std::string>{"P0001"}), names("CMPTR"));
    EXPECT_EQ((std::vector<std::string>{"P0001A01.MXF", "P0001C01.SMI"}), names("CMPTR/P0001"));

    // Header, body, a fill item to the 64 KiB grid, footer.
    const std::string file = read("CMPTR/P0001/P0001A01.MXF");
    const std::size_t filled = (body + kPartition - 1) / kPartition * kPartition;
    ASSERT_EQ(kPartition + filled + kPartition, file.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
    EXPECT_EQ(0, std::memcmp(bytes + kPartition, stream.data() + kPartition, body)) << "body";
    EXPECT_EQ(0x10, bytes[kPartition + body + 11]) << "fill item key";
    EXPECT_EQ(0x02, bytes[13]) << "header partition";
    EXPECT_EQ(kPartition + filled, readBE(bytes + 44, 8)) << "footer partition offset";
    EXPECT_EQ(body, readBE(bytes + kPartition - 7, 7)) << "element length";
    EXPECT_EQ(0x04, bytes[kPartition + filled + 13]) << "footer partition";
    // The file's blocks come from the free-space manager.
    AnnulusFileIO::RVFSFile disc(AnnulusFileIO::RVFSFile::FS_TYPE_NRT);
    ASSERT_TRUE(disc.openFileNRT((m_kesto + "CMPTR/P0001/P0001A01.MXF").c_str()));
    std::vector<AnnulusFileIO::UsbBlockArea> extents;
    ASSERT_TRUE(disc.getFileAllocationAll(extents));
    std::size_t blocks = 0;
    for (const AnnulusFileIO::UsbBlockArea& extent : extents)
        blocks += extent.m_numBlocks;
    EXPECT_EQ(file.size() / 2048, blocks);

    const std::string info = read("CMPTR/P0001/P0001C01.SMI");
    EXPECT_NE(std::string::npos, info.find("clipEnd=\"smpte-25=00:00:02:10\"")) << info;
    EXPECT_NE(std::string::npos, info.find("type=\"LPCM24\"")) << info;
    const std::string index = read("INDEX.XML");
    EXPECT_NE(std::string::npos, index.find("componentId=\"P0001\"")) << index;
    EXPECT_EQ(VolumeChecker::CHECK_OK, check());
}

TEST_F(ComponentWriterTest, AnAliasTakesTheFirstIdOfTheAliasRangeAndIsListed)
{
    const Bytes stream = componentStream(50);
    record(stream, L"", 1);
    record(stream, L"Take 1", 2);
    record(stream, L"", 1);
    EXPECT_EQ((std::vector<std::string>{"P0001", "P0002", "P5000"}), names("CMPTR"));
    const std::string alias = read("ALIAS.XML");
    EXPECT_NE(std::string::npos, alias.find("P5000")) << alias;
    EXPECT_NE(std::string::npos, alias.find("Take 1")) << alias;
    EXPECT_EQ(VolumeChecker::CHECK_OK, check());

    // A used alias name is refused before anything is written.
    try {
        OSKOWriter::ComponentWriter::create(widen(m_root), L"Take 1", param(2));
        FAIL() << "no exception";
    } catch (const OSKOWriterException& e) {
        EXPECT_EQ(0x86000008u, e.resultCode());
    }
}

// A hostile or refused stream ends in its code; what the recording made is repaired away.
TEST_F(ComponentWriterTest, FailuresEndInTheirCodesAndLeaveAVolumeThatChecksClean)
{
    const Bytes good = componentStream(50);
    const std::size_t headerEnd = kPartition - 24;  // the element key and its 8-byte length
    const std::size_t bodyEnd = kPartition + 50 * kSamplesPerFrame50i * kBytesPerSample;

    Bytes longBer(good.begin(), good.begin() + static_cast<long>(headerEnd + 16));
    const std::uint8_t nineBytes[] = {0x89, 0x01, 0, 0, 0, 0, 0, 0, 0x10, 0x00};
    longBer.insert(longBer.end(), std::begin(nineBytes), std::end(nineBytes));
    longBer.resize(longBer.size() + 200000);

    Bytes badKey = good;
    badKey[bodyEnd + 5] ^= 0xFF;

    // The footer partition pack's value, behind its key and BER length.
    const std::size_t footerValue = bodyEnd + 17 + (good[bodyEnd + 16] & 0x7F);
    Bytes footerKag = good;
    footerKag[footerValue + 6] = 0x01;  // KAG 256
    footerKag[footerValue + 7] = 0x00;
    Bytes footerMetadata = good;
    footerMetadata[footerValue + 35] = 0x01;  // HeaderByteCount 1

    Bytes notHeader = good;
    std::fill(notHeader.begin(), notHeader.begin() + 16, 0);

    const Bytes tooShort = componentStream(49);

    // A stream that ends before its footer partition: in the footer's pack, just before it, in the
    // body and inside the header.
    const auto cut = [&good](std::size_t size) { return Bytes(good.begin(), good.begin() + static_cast<long>(size)); };
    const Bytes cutInFooter = cut(bodyEnd + 100);
    const Bytes cutBeforeFooter = cut(bodyEnd);
    const Bytes cutInBody = cut(kPartition + 25 * kSamplesPerFrame50i * kBytesPerSample);
    const Bytes cutInHeader = cut(1000);

    // Channel status byte 0 with bit value 2 (not audio): byte 8 of the descriptor's one-entry batch
    // (tag 3D11, 32 bytes; the primer's entry for the tag carries a UL instead).
    const std::uint8_t statusTag[] = {0x3D, 0x11, 0x00, 0x20};
    const std::size_t status = static_cast<std::size_t>(
        std::search(good.begin(), good.begin() + kPartition, std::begin(statusTag), std::end(statusTag)) -
        good.begin());
    ASSERT_LT(status, kPartition);
    ASSERT_EQ(good[status + 4 + 8], 0x85);
    Bytes nonPcm = good;
    nonPcm[status + 4 + 8] = 0x87;
    Bytes nonAudio = good;
    nonAudio[status + 4 + 8] = 0x83;

    struct Case {
        const char* name;
        const Bytes* stream;
        std::uint32_t code;
        bool repaired;
    };
    const Case cases[] = {
        {"9-byte BER body length", &longBer, 0x94000006, false},
        // The parser's own error: the recording is abandoned, and repaired, when the writer goes.
        {"key after the body", &badKey, 0x94000008, false},
        {"no header partition pack", &notHeader, 0x94000009, false},
        {"footer KAG 256", &footerKag, 0x9400000a, false},
        {"footer with header metadata", &footerMetadata, 0x94000005, false},
        {"shorter than an annulus", &tooShort, 0x8F00000D, true},
        {"channel status 0x87", &nonPcm, 0x8F00000F, true},
        {"channel status 0x83", &nonAudio, 0x8F00000F, true},
        // Nothing is recorded of a stream cut short; what it began is given up by the close.
        {"cut in the footer", &cutInFooter, 0x9100000B, true},
        {"cut before the footer", &cutBeforeFooter, 0x9100000B, true},
        {"cut in the body", &cutInBody, 0x9100000B, true},
        {"cut in the header", &cutInHeader, 0x9100000B, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            record(*c.stream, L"", 1);
            ADD_FAILURE() << "no exception";
        } catch (const OSKOWriterException& e) {
            EXPECT_EQ(c.code, e.resultCode()) << e.what();
            if (c.repaired) {
                EXPECT_EQ(OSKOWriterException::OSKO_REPAIR_OLD, e.repairStatus()) << e.what();
            } else {
                EXPECT_EQ(OSKOWriterException::OSKO_NOREPAIR, e.repairStatus()) << e.what();
            }
        }
        EXPECT_TRUE(names("CMPTR").empty());
        EXPECT_EQ(0, RvfsCtrlVolume::openHandles());
        EXPECT_EQ(0, RvfsCtrlVolume::privilegedEntries());
        EXPECT_EQ(std::string::npos, read("INDEX.XML").find("component"));
        EXPECT_EQ(VolumeChecker::CHECK_OK, check());
    }
}

TEST_F(ComponentWriterTest, TheVolumeToolRecordsAComponentFromAFile)
{
    const Bytes stream = componentStream(50);
    const std::string in = m_root + "/component.mxf";
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()),
                                              static_cast<std::streamsize>(stream.size()));
    const auto run = [&](const std::string& name) {
        const std::string command = std::string(VNT_VOLUME_TOOL) + " component '" + m_root + "' '" + name + "' '" + in +
                                    "' --mode 2 2>/dev/null";
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            // The tool's last line; the metadata libraries' trace lines come before it.
            char line[512];
            while (std::fgets(line, sizeof line, pipe))
                out = line;
            ::pclose(pipe);
        }
        return out;
    };
    EXPECT_EQ("result=0x00000000 repair=0\n", run("Take 1"));
    EXPECT_EQ("result=0x86000008 (File is already existed) repair=0\n", run("Take 1")) << "a used alias name";
    EXPECT_EQ((std::vector<std::string>{"P5000"}), names("CMPTR"));
    EXPECT_EQ(VolumeChecker::CHECK_OK, check());

    // A file cut before its footer is refused, and the volume is as it was.
    const std::string index = read("INDEX.XML");
    std::filesystem::resize_file(in, stream.size() - kPartition + 100);
    EXPECT_EQ("result=0x9100000B (AV file data error) repair=2\n", run("Take 2"));
    EXPECT_EQ((std::vector<std::string>{"P5000"}), names("CMPTR"));
    EXPECT_EQ(index, read("INDEX.XML"));
    EXPECT_EQ(VolumeChecker::CHECK_OK, check());
}

// The volume API's close of a component cut before its footer fails as the class's Close does.
TEST_F(ComponentWriterTest, TheVolumeApiRefusesAComponentCutBeforeItsFooter)
{
    const Bytes good = componentStream(50);
    // A volume as the volume tool makes one, its disc meta included.
    std::system(("rm -rf '" + m_kesto + "' && " + VNT_VOLUME_TOOL + " init '" + m_root +
                 "' --kesto-id 0123456789ABCDEF0123456789ABCDEF >/dev/null 2>&1")
                    .c_str());
    Volume_Param volume{};
    volume.namingMode = 1;
    volume.mixedRecMode = 1;
    ASSERT_EQ(OSKOAPI_CreateVolume(widen(m_root).c_str(), &volume), 0) << [] {
        wchar_t message[256] = {};
        std::uint32_t required = 0;
        OSKOAPI_GetLastErrorWithMessage(message, 256, &required);
        return std::string(message, message + std::wcslen(message));
    }();
    const std::string index = read("INDEX.XML");
    // In the footer partition's pack, in the body, in the header.
    for (const std::size_t size : {good.size() - kPartition + 100, good.size() / 2, std::size_t{1000}}) {
        SCOPED_TRACE(size);
        const OSKO_HANDLE file = OSKOAPI_CreateFile(0, L"/Component/P0001.MXF", 0x40000000u, 0, nullptr, 1, 0, nullptr);
        ASSERT_NE(file, -1);
        std::uint32_t written = 0;
        EXPECT_EQ(OSKOAPI_WriteFile(file, good.data(), static_cast<std::uint32_t>(size), &written), OSKO_TRUE);
        EXPECT_NE(OSKOAPI_CloseHandle(file), OSKO_TRUE);
        EXPECT_EQ(OSKOAPI_GetLastError(), -2015);
        EXPECT_TRUE(names("CMPTR").empty());
        EXPECT_EQ(index, read("INDEX.XML"));
        EXPECT_EQ(VolumeChecker::CHECK_OK, check());
    }
    EXPECT_EQ(OSKOAPI_CloseVolume(0), OSKO_TRUE);
}

TEST_F(ComponentWriterTest, TheErrorIsRaisedAgainByLaterCalls)
{
    Bytes stream = componentStream(50);
    std::fill(stream.begin(), stream.begin() + 16, 0);
    auto writer = OSKOWriter::ComponentWriter::create(widen(m_root), L"", param(1));
    std::uint32_t written = 0;
    writer->Write(stream.data(), 1000, &written);
    EXPECT_EQ(0, static_cast<const OSKOWriter::ComponentWriter&>(*writer).GetFileSize()) << "parsing lags one block";
    EXPECT_THROW(writer->Write(stream.data() + 1000, 1000, &written), OSKOWriterException);
    try {
        writer->Close();
        FAIL() << "no exception";
    } catch (const OSKOWriterException& e) {
        EXPECT_EQ(0x94000009u, e.resultCode());
    }
}

// A child forked while half a component is written does nothing with its copy of the writer, lets
// it go, or writes the rest and closes it (each call refused as another process's would be): the
// parent's recording goes on each time and ends whole.
TEST_F(ComponentWriterTest, AChildsUseOfAnInheritedRecordingLeavesTheParentsWhole)
{
    const Bytes stream = componentStream(50);
    const std::size_t half = stream.size() / 2;
    using Writer = std::shared_ptr<OSKOWriter::ComponentWriter>;
    const auto refused = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const OSKOWriterException& e) {
            return e.resultCode() == VolumeWriterLock::kInUse &&
                   std::string(e.what()) == "the volume is in use by another process";
        }
        return false;
    };
    const struct {
        const char* name;
        std::function<bool(Writer&)> child;
    } cases[] = {
        {"does nothing", [](Writer&) { return true; }},
        {"lets go", [](Writer& writer) { writer.reset(); return true; }},
        {"closes",
         [&](Writer& writer) {
             const bool closed = refused([&] { writer->Close(); });
             writer.reset();
             return closed;
         }},
        {"writes the rest and closes",
         [&](Writer& writer) {
             std::uint32_t written = 0;
             const bool ok = refused([&] {
                 writer->Write(stream.data() + half, static_cast<std::uint32_t>(stream.size() - half), &written);
             }) && refused([&] { writer->SetFileSize(static_cast<std::int64_t>(stream.size())); }) &&
                             refused([&] { writer->Close(); }) && written == 0;
             writer.reset();
             return ok;
         }},
    };
    std::vector<std::string> recorded;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "P000" + std::to_string(recorded.size() + 1);
        Writer writer = OSKOWriter::ComponentWriter::create(widen(m_root), L"", param(1));
        // In blocks: the parser, one block behind, has begun the body on the volume.
        std::uint32_t written = 0;
        for (std::size_t at = 0; at < half; at += 20000)
            writer->Write(stream.data() + at, static_cast<std::uint32_t>(std::min<std::size_t>(20000, half - at)),
                          &written);
        ASSERT_GT(static_cast<const OSKOWriter::ComponentWriter&>(*writer).GetFileSize(),
                  static_cast<std::int64_t>(kPartition));
        for (int round = 0; round < 3; ++round) {
            const pid_t child = platform_testing::forkWhileOthersSleep();
            if (child == 0)
                ::_exit(c.child(writer) ? 0 : 1);
            EXPECT_TRUE(platform_testing::exitedCleanWithin(child)) << "round " << round;
        }
        writer->Write(stream.data() + half, static_cast<std::uint32_t>(stream.size() - half), &written);
        EXPECT_NO_THROW(writer->Close());
        writer.reset();
        recorded.push_back(id);
        EXPECT_EQ(recorded, names("CMPTR"));
        const std::string file = read("CMPTR/" + id + "/" + id + "A01.MXF");
        const std::size_t body = 50 * kSamplesPerFrame50i * kBytesPerSample;
        ASSERT_GT(file.size(), kPartition + body);
        EXPECT_EQ(0, std::memcmp(file.data() + kPartition, stream.data() + kPartition, body)) << "body";
        EXPECT_NE(std::string::npos, read("INDEX.XML").find("componentId=\"" + id + "\""));
        EXPECT_EQ(VolumeChecker::CHECK_OK, check());
    }
}

// Body length and duration cut to whole frames.
TEST(ComponentBodyCorrection, CutsTheBodyToWholeFramesOfItsRate)
{
    struct Case {
        std::int32_t fps;
        std::uint32_t bits;
        std::uint64_t samples;
        int result;
        long long duration;
        long long bodyLength;
    };
    const Case cases[] = {
        // 14 groups of five frames and a rest of 3203 samples (two frames more), or one sample less.
        {FpsType::FPS_5994I, 16, 8008 * 14 + 1602 + 1601, 0, 72, (8008 * 14 + 3203) * 2},
        {FpsType::FPS_5994I, 16, 8008 * 14 + 1602 + 1600, 0, 71, (8008 * 14 + 1602) * 2},
        {FpsType::FPS_50I, 24, 1920 * 100 + 1000, 0, 100, 576000},
        {FpsType::FPS_24P, 16, 48000 * 4, -1, 0, 0},
        {FpsType::FPS_50I, 24, 1920 * 49, -1, 0, 0},     // shorter than an annulus
        {FpsType::FPS_50I, 24, 1920 * 1001, -1, 0, 0},   // beyond the maximum of 1000
        {FpsType::FPS_50I, 4, 1920 * 100, -1, 0, 0},     // less than a byte a sample
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fps " << c.fps << " samples " << c.samples);
        auto metadata = std::make_unique<ComponentMasterMetadataEx>();
        ComponentMasterMetadata& cmm = metadata->getComponentMasterMetadata();
        cmm.setFps(FpsType(c.fps));
        Component::Audio audio;
        audio.quantizationBits = c.bits;
        cmm.setAudio(audio);
        cmm.setBodyLength(c.samples * (c.bits / 8));
        metadata->setMaxDuration(1000);
        EXPECT_EQ(c.result, correctComponentBodyLengthDuration(*metadata));
        EXPECT_EQ(c.duration, metadata->getDuration());
        EXPECT_EQ(c.bodyLength, metadata->getBodyLength());
    }
}

// A worker's log callback ends the worker (pthread_exit, or a cancellation acted on in the callback)
// on its first, fourth or sixteenth line while it records a component, at the default and the debug
// level (the recording's start runs under a catch-all): the worker ends, the program goes on, and
// the writer it let go on its way out leaves the volume to the next component, which records.
TEST_F(ComponentWriterTest, AWorkerMayEndInTheLogCallbackWhileItRecords)
{
    const Bytes stream = componentStream(50);
    const auto recordWhole = [&] {
        auto writer = OSKOWriter::ComponentWriter::create(widen(m_root), L"", param(1));
        for (std::size_t at = 0; at < stream.size(); at += 100000) {
            std::uint32_t written = 0;
            const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(100000, stream.size() - at));
            writer->Write(stream.data() + at, size, &written);
        }
        writer->Close();
    };
    for (const unsigned level : {1u, 2u}) {
        ASSERT_TRUE(logger_testing::setLogLevel(level));
        for (const bool cancelled : {false, true}) {
            int endedInTheCallback = 0;
            for (const int line : {1, 4, 16}) {
                SCOPED_TRACE("LogLevel " + std::to_string(level) + (cancelled ? ", cancelled" : ", pthread_exit") +
                             " on line " + std::to_string(line));
                endedInTheCallback += logger_testing::workerEndedInTheCallback(cancelled, line, [&] {
                    try {
                        recordWhole();
                    } catch (const OSKOWriterException& e) {
                        ADD_FAILURE() << e.what();
                    }
                });
            }
            EXPECT_GT(endedInTheCallback, 0) << "LogLevel " << level << (cancelled ? ", cancelled" : ", pthread_exit");
        }
        EXPECT_NO_THROW(recordWhole()) << "LogLevel " << level;
    }
    logger_testing::setLogLevel(1);
}

} // namespace
