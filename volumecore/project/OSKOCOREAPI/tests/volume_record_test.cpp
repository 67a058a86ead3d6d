// A host's recording through the exported volume API: a recording-format stream written to a clip
// name on a freshly initialised emulated disc, then listed, found in MEDIAPRO.XML and read back as
// one interleaved file, with nothing but OSKOAPI_* calls in between.
#include <OSKOCOREAPI/OSKOVolumeAPI.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <RecordSource.h>
#include <klvmxf_testing/Ffmpeg.h>

#include "api_volume_shell.h"

namespace {

namespace fs = std::filesystem;

using api_volume_shell::quoted;

// A file that cannot be opened gives an empty string, not an exception, so a caller's search for
// text in it fails the expectation instead of ending the test run.
std::string recordFileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The picture packets of a file: for each, its size and digest (timing columns left out, as the
// clip file renumbers them).
std::string recordPicturePackets(const fs::path& path)
{
    // With -c copy ffmpeg hashes the compressed packets without decoding them, so equal lines mean
    // that the picture data came through byte for byte. The sound streams are not compared.
    const std::string lines = api_volume_shell::run("ffmpeg -v error -threads 1 -i " + quoted(path) +
                                                    " -map 0:v:0 -c copy -f framemd5 -");
    std::istringstream in(lines);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        // The last two columns are found from the right: in "0, 0, 0, 1, 4096, ab12" the last
        // comma precedes the digest and the one before it the size, so " 4096, ab12" is kept. A
        // line with fewer than two commas ends the function with a text that has no line feed,
        // which the caller's search for '\n' then rejects.
        const std::size_t hashComma = line.rfind(',');
        const std::size_t sizeComma = line.rfind(',', hashComma - 1);
        if (hashComma == std::string::npos || sizeComma == std::string::npos)
            return "unexpected line: " + line;
        out += line.substr(sizeComma + 1) + "\n";
    }
    return out;
}

// errno is copied before the API is asked for its error, since that call may change it. The
// message is narrowed character by character, which is right for ASCII text only.
std::string recordLastError()
{
    wchar_t message[256] = {};
    std::uint32_t required = 0;
    const int systemError = errno;
    const OSKO_ERROR code = OSKOAPI_GetLastErrorWithMessage(message, 256, &required);
    const std::wstring text(message);
    return std::to_string(code) + " " + std::string(text.begin(), text.end()) + " errno " +
           std::to_string(systemError);
}

// A find that does not start gives an empty set, the same answer as no match. Otherwise the first
// call has already filled data, so the name is stored before the next one is asked for.
std::set<std::wstring> recordList(const wchar_t* pattern)
{
    std::set<std::wstring> names;
    OSKO_FindData data{};
    const OSKO_HANDLE find = OSKOAPI_FindFirstFile(0, pattern, &data);
    if (find == -1)
        return names;
    do {
        names.insert(data.FileName);
    } while (OSKOAPI_FindNextFile(find, &data));
    OSKOAPI_FindClose(find);
    return names;
}

// A failed open is returned as text, so the caller's comparison fails and shows the reason. A
// failed read ends the loop just as the end of the file does, and the caller then sees shorter
// content.
std::string recordReadAll(const wchar_t* path)
{
    const OSKO_HANDLE file = OSKOAPI_CreateFile(0, path, 0x80000000u, 7, nullptr, 3, 0, nullptr);
    if (file == -1)
        return "<open failed " + recordLastError() + ">";
    std::string bytes;
    std::vector<char> block(1u << 20);
    std::uint32_t got = 0;
    while (OSKOAPI_ReadFile(file, block.data(), static_cast<std::uint32_t>(block.size()), &got) && got != 0)
        bytes.append(block.data(), got);
    OSKOAPI_CloseHandle(file);
    return bytes;
}

class VolumeRecordTest : public ::testing::Test {
protected:
    // The volume is laid out here but not opened: each test opens it with its own parameters.
    void SetUp() override
    {
        m_root = m_folder.path() / "volume";
        api_volume_shell::makeVolume(m_root);
    }
    // Runs even after an ASSERT has left the test early. The result is ignored because a test may
    // have closed the volume already.
    void TearDown() override { OSKOAPI_CloseVolume(0); }

    // Whether a logged line ends with text.
    bool logged(const std::string& text)
    {
        // Only the end of a line is compared, so whatever the logger puts in front does not
        // matter. The size test comes first because the subtraction would wrap around for a line
        // shorter than the text.
        for (const std::string& line : m_log.lines()) {
            if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0)
                return true;
        }
        return false;
    }

    api_volume_shell::LoggedLines m_log;

    klvmxf_testing::TemporaryFolder m_folder;
    fs::path m_root;
};

} // namespace

// The source file is rewrapped into the recording format, written through the API, read back as
// one file, and its picture packets are compared with those of the source.
TEST_F(VolumeRecordTest, RecordedStreamIsListedAndReadBackAsTheClipFile)
{
    const fs::path source = klvmxf_testing::writeFfmpegFile(
        m_folder, "hd.mxf",
        "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 2"
        " -filter_complex \"[1:a]asplit=2[a0][a1]\" -map 0:v -map \"[a0]\" -map \"[a1]\""
        " -c:a pcm_s24le -c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M"
        " -bufsize 17825792 -flags +ildct+ilme -top 1 -g 12 -bf 2");
    const fs::path stream = m_folder.path() / "hd.rewrap.mxf";
    const std::string rewrapped =
        api_volume_shell::run(std::string(VNT_REWRAP_TOOL) + " " + quoted(source) + " " + quoted(stream));
    ASSERT_TRUE(fs::exists(stream)) << rewrapped;

    const Volume_Param param = NALOKQERecord::ingestClipParam(false);
    ASSERT_EQ(OSKOAPI_CreateVolume(m_root.wstring().c_str(), &param), 0) << recordLastError();
    // While the volume is open, its state file has to name this process.
    EXPECT_NE(recordFileText(m_root / ".rvudf" / "state").find(std::to_string(::getpid())), std::string::npos);

    const OSKO_HANDLE clip = OSKOAPI_CreateFile(0, L"/Clip/C0001.MXF", 0x40000000u, 0, nullptr, 1, 0, nullptr);
    ASSERT_NE(clip, -1) << recordLastError();
    std::ifstream in(stream, std::ios::binary);
    std::vector<char> block(1u << 20);
    // The last, short read sets the stream's fail state but still delivers bytes, so gcount()
    // keeps the loop going for it. A stream of 2.5 MiB gives two full blocks, then 524288 bytes,
    // then a read of nothing that ends the loop.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        const auto length = static_cast<std::uint32_t>(in.gcount());
        std::uint32_t written = 0;
        ASSERT_EQ(OSKOAPI_WriteFile(clip, block.data(), length, &written), OSKO_TRUE) << recordLastError();
        ASSERT_EQ(written, length);
    }
    ASSERT_EQ(OSKOAPI_CloseHandle(clip), OSKO_TRUE) << recordLastError();
    // The log texts below spell the handle out as 0x00000001, so they hold only if this is the
    // first handle value.
    EXPECT_EQ(clip, 1);
    EXPECT_TRUE(logged("Creating the file started. File: " + m_root.string() + "/Clip/C0001.MXF Handle: 0x00000001"));
    EXPECT_TRUE(logged("Closing the file finished. Handle: 0x00000001"));

    // One file was written but two are listed: the recording adds the XML metadata beside the
    // clip.
    const std::set<std::wstring> clips{L"C0001.MXF", L"C0001M01.XML"};
    EXPECT_EQ(recordList(L"/Clip/*"), clips);
    EXPECT_NE(recordReadAll(L"/MEDIAPRO.XML").find("C0001"), std::string::npos);

    const std::string clipFile = recordReadAll(L"/Clip/C0001.MXF");
    ASSERT_GT(clipFile.size(), 4u) << clipFile;
    // The text of a failed open is longer than four bytes and passes the size check above; it is
    // caught here.
    EXPECT_EQ(clipFile.substr(0, 4), std::string("\x06\x0e\x2b\x34", 4));
    const fs::path readBack = m_folder.path() / "read.mxf";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before ffmpeg reads it.
    std::ofstream(readBack, std::ios::binary) << clipFile;
    const std::string packets = recordPicturePackets(source);
    // Without this check two empty results would count as equal.
    EXPECT_NE(packets.find('\n'), std::string::npos) << packets;
    EXPECT_EQ(recordPicturePackets(readBack), packets);

    // With mixed recording off (a record zeroed but for its naming mode) a volume whose clips fail
    // the strict format check opens write-protected; mixedRecMode 1 opens it writable.
    ASSERT_EQ(OSKOAPI_CloseVolume(0), OSKO_TRUE);
    for (const int mixed : {0, 1}) {
        SCOPED_TRACE(mixed);
        Volume_Param zeroed{};
        zeroed.namingMode = 1;
        zeroed.mixedRecMode = mixed;
        ASSERT_EQ(OSKOAPI_CreateVolume(m_root.wstring().c_str(), &zeroed), 0) << recordLastError();
        // Both start at 1, so flags can match neither expected value unless the call has written
        // it.
        OSKO_ERROR status = 1;
        std::uint32_t flags = 1;
        EXPECT_EQ(OSKOAPI_GetVolumeInformation(0, &status, &flags), OSKO_TRUE);
        EXPECT_EQ(flags, mixed == 0 ? 0x10u : 0u);
        const OSKO_HANDLE general = OSKOAPI_CreateFile(0, L"/GENERAL/note.txt", 0x40000000u, 0, nullptr, 4, 0, nullptr);
        EXPECT_EQ(general == -1, mixed == 0);
        if (general == -1)
            EXPECT_EQ(OSKOAPI_GetLastError(), -3012);
        else
            EXPECT_EQ(OSKOAPI_CloseHandle(general), OSKO_TRUE) << recordLastError();
        ASSERT_EQ(OSKOAPI_CloseVolume(0), OSKO_TRUE);
    }
}

// Each path is new when its turn comes, so each of the dispositions 1, 2 and 4 has to create a
// missing file, in both areas.
TEST_F(VolumeRecordTest, UserDataAndGeneralFilesOnAFreshVolume)
{
    const Volume_Param param = NALOKQERecord::ingestClipParam(false);
    ASSERT_EQ(OSKOAPI_CreateVolume(m_root.wstring().c_str(), &param), 0) << recordLastError();
    // Initialising makes the folders of both areas: nothing is made before the files.
    const struct {
        const wchar_t* path;
        std::uint32_t disposition;
    } cases[] = {{L"/USERDATA/a.txt", 1}, {L"/USERDATA/b.txt", 2}, {L"/USERDATA/c.txt", 4},
                 {L"/GENERAL/a.txt", 1}, {L"/GENERAL/b.txt", 2}, {L"/GENERAL/c.txt", 4}};
    for (const auto& c : cases) {
        const std::wstring wide(c.path);
        SCOPED_TRACE(std::string(wide.begin(), wide.end()) + " " + std::to_string(c.disposition));
        const OSKO_HANDLE file = OSKOAPI_CreateFile(0, c.path, 0x40000000u, 0, nullptr, c.disposition, 0, nullptr);
        EXPECT_NE(file, -1) << recordLastError();
        // The failure is already recorded, and going on lets the remaining cases run.
        if (file == -1)
            continue;
        std::uint32_t written = 0;
        EXPECT_EQ(OSKOAPI_WriteFile(file, "abc", 3, &written), OSKO_TRUE) << recordLastError();
        EXPECT_EQ(OSKOAPI_CloseHandle(file), OSKO_TRUE) << recordLastError();
        EXPECT_EQ(recordReadAll(c.path), "abc");
    }
}
