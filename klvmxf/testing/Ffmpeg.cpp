// Test support: temporary folders and ffmpeg-written MXF files.
#include <klvmxf_testing/Ffmpeg.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <vector>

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
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(output) || std::filesystem::file_size(output) == 0)
        throw std::runtime_error("ffmpeg failed: " + command);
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
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace klvmxf_testing
