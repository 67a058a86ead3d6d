// Volumes written at once in one program, as a host of the library writes them: clips recorded on
// one volume while components are recorded on another (and a second program's worth of clips, or
// renames, locks and labels, on a third), each volume by a thread of its own, several writes each.
// Every write goes through, every clip and component is listed and read back, each volume checks
// clean, and each holds what the same writes done one after another leave (UMIDs and dates aside).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <OSKOWriter/ClipWriter.h>
#include <OSKOWriter/ComponentWriter.h>
#include <OSKOWriter/OSKOWriterException.h>
#include <OSKOWriter/VolumeFunctions.h>
#include <RecordSource.h>

#include "../../../../OSKOReader/API/tests/reader_api_test_support.h"

namespace {

namespace fs = std::filesystem;
namespace support = reader_api_test;

constexpr unsigned kAtOnceAlarmSeconds = 1200;
constexpr int kWrites = 3;
const std::string kAtOnceOk = "result=0x00000000 repair=0";

extern "C" void atOnceBlocked(int)
{
    static const char text[] = "\nblocked: volumes written at once did not end\n";
    (void)!::write(2, text, sizeof text - 1);
    ::_exit(3);
}

std::string atOnceLastLine(const std::string& out)
{
    const std::size_t end = out.find_last_not_of('\n');
    if (end == std::string::npos)
        return std::string();
    const std::size_t start = out.rfind('\n', end);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    return out.substr(from, end - from + 1);
}

// What a file of a volume holds apart from what every write makes anew: the UMIDs (runs of 32 or
// more hex digits, and the binary UMIDs of the MXF header partitions and real-time metadata) and the
// dates and times.
std::string comparableContents(const fs::path& relative, std::string bytes)
{
    const std::string name = relative.filename().string();
    const std::string extension = relative.extension().string();
    if (extension == ".XML" || extension == ".SMI" || extension == ".BUP") {
        bytes = std::regex_replace(bytes, std::regex("[0-9A-Fa-f]{32,}"), "U");
        bytes = std::regex_replace(bytes, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+(Z|[+-][0-9:]+)?"), "T");
        return bytes;
    }
    // Binary files: their size, and their bytes past the header partition of an MXF file.
    std::string out = std::to_string(bytes.size()) + ":";
    if (extension == ".MXF" && bytes.size() > 65536)
        out += bytes.substr(65536);
    return out;
}

// Relative path -> comparable contents of every file of the volume but the emulator's own.
std::map<std::string, std::string> comparableVolume(const fs::path& root)
{
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path().filename() == ".rvudf") {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file())
            continue;
        const fs::path relative = it->path().lexically_relative(root);
        out[relative.string()] = comparableContents(relative, support::e2eRead(it->path()));
    }
    return out;
}

// The files in which two volumes differ, each with the first line (or byte offset) that differs.
std::vector<std::string> differences(const fs::path& one, const fs::path& other)
{
    const auto a = comparableVolume(one);
    const auto b = comparableVolume(other);
    std::vector<std::string> out;
    for (const auto& file : a) {
        const auto found = b.find(file.first);
        if (found == b.end()) {
            out.push_back(file.first + ": only in " + one.filename().string());
            continue;
        }
        const std::string& x = file.second;
        const std::string& y = found->second;
        if (x == y)
            continue;
        const std::size_t at = static_cast<std::size_t>(
            std::mismatch(x.begin(), x.begin() + static_cast<long>(std::min(x.size(), y.size())), y.begin()).first -
            x.begin());
        const std::size_t line = x.rfind('\n', at == 0 ? 0 : at - 1);
        const std::size_t from = line == std::string::npos ? 0 : line + 1;
        const auto lineOf = [from](const std::string& text) { return text.substr(from, text.find('\n', from) - from); };
        out.push_back(file.first + " at " + std::to_string(at) + ": \"" + lineOf(x).substr(0, 200) + "\" / \"" +
                      lineOf(y).substr(0, 200) + "\"");
    }
    for (const auto& file : b) {
        if (a.count(file.first) == 0)
            out.push_back(file.first + ": only in " + other.filename().string());
    }
    return out;
}

class VolumesAtOnceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The tools started here run many times: their leaks are checked by their own tests.
        const char* options = std::getenv("ASAN_OPTIONS");
        ::setenv("ASAN_OPTIONS", ((options ? std::string(options) + ":" : std::string()) + "detect_leaks=0").c_str(), 1);
        ::signal(SIGALRM, atOnceBlocked);
        s_folder = std::make_unique<klvmxf_testing::TemporaryFolder>();
        s_master = s_folder->path() / "master";
        support::e2eMakeVolume(s_master, RVUDFCTL, VNT_VOLUME);
        if (HasFatalFailure())
            return;
        const fs::path stream = support::e2eWriteHdStream(*s_folder, VNT_REWRAP_TOOL, 2);
        support::e2eRecord(s_master, VNT_RECORD_TOOL, stream);
        if (HasFatalFailure())
            return;
        s_stream = support::e2eRead(stream);
        // A clip's sound file is a component stream.
        s_sound = support::e2eRead(s_master / "KESTO/CLPR/C0001/C0001A01.MXF");
    }
    static void TearDownTestSuite() { s_folder.reset(); }

    void SetUp() override
    {
        ASSERT_FALSE(s_stream.empty() || s_sound.empty());
        ::alarm(kAtOnceAlarmSeconds);
    }
    void TearDown() override { ::alarm(0); }

    // The writes a thread does on its volume (a failure's text for each that failed), and the ids of
    // the index entries they make.
    struct Work {
        std::function<std::vector<std::string>(const fs::path&)> run;
        const char* made; // "clipId", "componentId" or nothing
        int first;        // the number of the first id made
    };

    static std::string failure(const char* what, int write, const OSKOWriterException& e)
    {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", e.resultCode());
        return std::string(what) + " " + std::to_string(write) + ": " + code + " " + e.what();
    }

    template <typename Writer>
    static void writeInBlocks(Writer& writer, const std::string& bytes, std::size_t block)
    {
        for (std::size_t at = 0; at < bytes.size(); at += block) {
            std::uint32_t written = 0;
            const auto size = static_cast<std::uint32_t>(std::min(block, bytes.size() - at));
            writer.Write(bytes.data() + at, size, &written);
        }
    }

    // kWrites clips recorded whole, the stream in blocks of 64 KiB.
    static std::vector<std::string> clips(const fs::path& root)
    {
        std::vector<std::string> failed;
        _Clip_Param param = NALOKQERecord::ingestClipParam(true);
        param.namingMode = 1;
        for (int write = 0; write < kWrites; ++write) {
            try {
                auto writer = OSKOWriter::ClipWriter::create(root.wstring(), L"", param);
                writeInBlocks(*writer, s_stream, 65536);
                OSKO_TRUNCATE_STATUS truncate = OSKO_TRUNCATE_NONE;
                writer->Close(truncate);
                if (truncate != OSKO_TRUNCATE_NONE)
                    failed.push_back("clip " + std::to_string(write) + ": truncated " + std::to_string(truncate));
            } catch (const OSKOWriterException& e) {
                failed.push_back(failure("clip", write, e));
            }
        }
        return failed;
    }
    // kWrites components recorded whole, the sound in blocks of 100000 bytes.
    static std::vector<std::string> components(const fs::path& root)
    {
        std::vector<std::string> failed;
        _Component_Param param{};
        param.namingMode = 1;
        param.umidMode = 1;
        param.tcMode = 1;
        param.mixedRecMode = 1;
        for (int write = 0; write < kWrites; ++write) {
            try {
                auto writer = OSKOWriter::ComponentWriter::create(root.wstring(), L"", param);
                writeInBlocks(*writer, s_sound, 100000);
                writer->Close();
            } catch (const OSKOWriterException& e) {
                failed.push_back(failure("component", write, e));
            }
        }
        return failed;
    }
    // kWrites rounds of a rename of the recorded clip, its lock and unlock and a label.
    static std::vector<std::string> updates(const fs::path& root)
    {
        std::vector<std::string> failed;
        const std::wstring volume = root.wstring();
        for (int write = 0; write < kWrites; ++write) {
            const std::wstring previous = L"Take " + std::to_wstring(write);
            const std::wstring take = L"Take " + std::to_wstring(write + 1);
            const std::vector<std::pair<const char*, std::function<void()>>> steps = {
                {"rename", [&] { OSKOWriter::RenameClipFile(volume, write == 0 ? L"C0001" : previous, take, 2); }},
                {"lock", [&] { OSKOWriter::LockClipFile(volume, take, true, 2); }},
                {"unlock", [&] { OSKOWriter::LockClipFile(volume, take, false, 2); }},
                {"label", [&] { OSKOWriter::SetVolumeLabel(volume, L"Night " + std::to_wstring(write + 1)); }},
            };
            for (const auto& step : steps) {
                try {
                    step.second();
                } catch (const OSKOWriterException& e) {
                    failed.push_back(failure(step.first, write, e));
                }
            }
        }
        return failed;
    }

    // Fresh copies of the master, one a work, named after the run.
    static std::vector<fs::path> volumes(const std::string& run, std::size_t count)
    {
        std::vector<fs::path> roots;
        for (std::size_t i = 0; i < count; ++i)
            roots.push_back(support::e2eCopyVolume(s_master, *s_folder, run + std::to_string(i)));
        return roots;
    }

    // Each work on its own volume, all at once (each on a thread of its own, started together):
    // the failures of each.
    static std::vector<std::vector<std::string>> atOnce(const std::vector<Work>& works,
                                                        const std::vector<fs::path>& roots)
    {
        std::vector<std::vector<std::string>> failed(works.size());
        std::mutex lock;
        std::condition_variable started;
        std::size_t ready = 0;
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < works.size(); ++i) {
            threads.emplace_back([&, i] {
                {
                    std::unique_lock<std::mutex> hold(lock);
                    ++ready;
                    started.notify_all();
                    started.wait(hold, [&] { return ready == works.size(); });
                }
                failed[i] = works[i].run(roots[i]);
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        return failed;
    }

    static std::unique_ptr<klvmxf_testing::TemporaryFolder> s_folder;
    static fs::path s_master;
    static std::string s_stream;
    static std::string s_sound;
};

std::unique_ptr<klvmxf_testing::TemporaryFolder> VolumesAtOnceTest::s_folder;
fs::path VolumesAtOnceTest::s_master;
std::string VolumesAtOnceTest::s_stream;
std::string VolumesAtOnceTest::s_sound;

TEST_F(VolumesAtOnceTest, EveryWriteGoesThroughAndEachVolumeHoldsWhatItWouldAlone)
{
    const Work kClips{clips, "clipId", 2};
    const Work kComponents{components, "componentId", 1};
    const Work kUpdates{updates, nullptr, 0};
    const struct {
        const char* name;
        std::vector<Work> works;
    } rows[] = {
        {"clips beside components", {kClips, kComponents}},
        {"clips beside components beside updates", {kClips, kComponents, kUpdates}},
        {"clips beside clips beside components", {kClips, kClips, kComponents}},
    };
    constexpr int kRounds = 2;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The same writes one after another: what each volume holds alone.
        const std::vector<fs::path> alone = volumes("alone", row.works.size());
        for (std::size_t i = 0; i < row.works.size(); ++i)
            EXPECT_EQ(row.works[i].run(alone[i]), std::vector<std::string>()) << "alone, volume " << i;
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            const std::vector<fs::path> roots = volumes("at_once", row.works.size());
            const auto failed = atOnce(row.works, roots);
            for (std::size_t i = 0; i < row.works.size(); ++i) {
                SCOPED_TRACE("volume " + std::to_string(i));
                EXPECT_EQ(failed[i], std::vector<std::string>());
                const std::string root = support::e2eQuoted(roots[i]);
                EXPECT_EQ(atOnceLastLine(support::shellOutput(std::string(VNT_VOLUME) + " check " + root + " 2>&1")),
                          kAtOnceOk);
                const std::string index = support::e2eRead(roots[i] / "KESTO/INDEX.XML");
                for (int write = 0; write < kWrites && row.works[i].made; ++write) {
                    const std::string made = row.works[i].made;
                    const std::string id =
                        (made == "clipId" ? "C000" : "P000") + std::to_string(row.works[i].first + write);
                    EXPECT_NE(index.find(made + "=\"" + id + "\""), std::string::npos) << id;
                    if (made == "clipId") {
                        EXPECT_EQ(support::shellOutput(std::string(VNT_CLIPREAD) + " " + root + " " + id +
                                                       " >/dev/null 2>&1; echo $?"),
                                  "0\n")
                            << id;
                    }
                }
                EXPECT_EQ(differences(roots[i], alone[i]), std::vector<std::string>());
                fs::remove_all(roots[i]);
            }
        }
        for (const fs::path& root : alone)
            fs::remove_all(root);
    }
}

} // namespace
