// Test support: temporary folders and ffmpeg-written MXF files.
#include <klvmxf_testing/Ffmpeg.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace klvmxf_testing {

TemporaryFolder::TemporaryFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "klvmxf-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    path_ = name.data();
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

namespace {

// Encodes shared between the test processes of one run: VNT_FFMPEG_CACHE names a folder (the suite
// sets it) where the n-th encode of one command in a process is kept for the n-th encode of the same
// command in every other process, so that two encodes in one process still differ (each has UIDs of
// its own) while the shards and programs of a suite encode each file once. A command that names any
// path ('/') is never shared: its inputs may differ between runs.
class EncodeCache {
public:
    // The folder, or empty when the encode is not to be shared.
    static std::filesystem::path folderFor(std::string const& command)
    {
        char const* folder = std::getenv("VNT_FFMPEG_CACHE");
        if (folder == nullptr || *folder == '\0' || command.find('/') != std::string::npos)
            return {};
        return folder;
    }

    // "<hash>-<n>" of the n-th encode of command in this process (FNV-1a, 64 bits).
    static std::string entryName(std::string const& command)
    {
        std::uint64_t hash = 14695981039346656037ull;
        for (unsigned char const c : command) {
            hash ^= c;
            hash *= 1099511628211ull;
        }
        static std::mutex mutex;
        static std::map<std::string, int> encodes;
        int n = 0;
        {
            std::lock_guard<std::mutex> const hold(mutex);
            n = encodes[command]++;
        }
        char text[40];
        std::snprintf(text, sizeof text, "%016llx-%d", static_cast<unsigned long long>(hash), n);
        return text;
    }
};

// Whether path holds exactly text.
bool holds(std::filesystem::path const& path, std::string const& text)
{
    std::error_code error;
    return std::filesystem::file_size(path, error) == text.size() && !error && readFile(path) == text;
}

// Runs command (which writes output): through the cache where it is to be shared.
void encode(std::string const& command, std::string const& key, std::filesystem::path const& output)
{
    std::filesystem::path const cache = EncodeCache::folderFor(key);
    auto const run = [&] {
        if (std::system(command.c_str()) != 0 || !std::filesystem::exists(output) ||
            std::filesystem::file_size(output) == 0)
            throw std::runtime_error("ffmpeg failed: " + command);
    };
    if (cache.empty())
        return run();
    std::filesystem::create_directories(cache);
    std::string const entry = (cache / EncodeCache::entryName(key)).string();
    // One process encodes an entry while the others that want it wait for it.
    int const lock = ::open((entry + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0)
        throw std::system_error(errno, std::generic_category(), "open " + entry + ".lock");
    while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
    try {
        std::filesystem::path const kept = entry + ".out";
        if (holds(entry + ".key", key) && std::filesystem::exists(kept)) {
            std::filesystem::copy_file(kept, output, std::filesystem::copy_options::overwrite_existing);
        } else {
            run();
            std::filesystem::copy_file(output, entry + ".tmp", std::filesystem::copy_options::overwrite_existing);
            std::filesystem::rename(entry + ".tmp", kept);
            std::ofstream(entry + ".key", std::ios::binary | std::ios::trunc) << key;
        }
    } catch (...) {
        ::close(lock);
        throw;
    }
    ::close(lock);
}

} // namespace

std::filesystem::path writeFfmpegFile(TemporaryFolder const& folder, std::string const& name,
                                      std::string const& arguments)
{
    std::filesystem::path const output = folder.path() / name;
    // One encoder thread: its option goes right before the output, which is either the file or,
    // where the arguments end in a redirection ("... pipe:1 >"), the word before the '>'.
    std::string outputPart = arguments;
    std::size_t end = outputPart.find_last_not_of(' ');
    if (end != std::string::npos && outputPart[end] == '>') {
        std::size_t const wordEnd = outputPart.find_last_not_of(' ', end - 1);
        std::size_t const wordStart = outputPart.find_last_of(' ', wordEnd);
        outputPart.insert(wordStart == std::string::npos ? 0 : wordStart + 1, "-threads 1 ");
    } else {
        outputPart += " -threads 1";
    }
    std::string const command = "/usr/bin/ffmpeg -nostdin -v error -y " + outputPart + " '" + output.string() + "'";
    // The output's name and extension may choose the format; its folder does not.
    encode(command, outputPart + " " + name, output);
    return output;
}

std::filesystem::path writeFfmpegOp1a(TemporaryFolder const& folder, int seconds)
{
    std::string const duration = std::to_string(seconds);
    return writeFfmpegFile(folder, "op1a.mxf",
                           "-f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=sample_rate=48000 -t " + duration
                               + " -c:v mpeg2video -c:a pcm_s16le -f mxf");
}

std::string d10Arguments(std::string const& duration)
{
    return "-f lavfi -i mandelbrot=size=720x608:rate=25 -f lavfi -i sine=sample_rate=48000 -t " + duration +
           " -c:v mpeg2video -pix_fmt yuv422p -intra_vlc 1 -g 1 -b:v 50M -minrate 50M -maxrate 50M"
           " -bufsize 2000000 -rc_init_occupancy 2000000 -flags +ildct+ilme -top 1"
           " -non_linear_quant 1 -dc 10 -ps 1 -qmin 1 -qmax 3 -c:a pcm_s16le -f mxf_d10";
}

std::string readFile(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace klvmxf_testing
