// Test support: a temporary folder and MXF files written by Debian's ffmpeg at test time.
#pragma once

#include <filesystem>
#include <string>

namespace klvmxf_testing {

// A fresh folder under the system's temporary directory, removed with everything in it on destruction.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(TemporaryFolder const&) = delete;
    TemporaryFolder& operator=(TemporaryFolder const&) = delete;

    std::filesystem::path const& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Runs "ffmpeg -v error -y <arguments> -threads 1 <folder>/<name>" and returns the output path: one
// encoder thread, so the bytes written do not depend on the machine (where the arguments end in
// "<output> >", -threads 1 goes before that output). The arguments are passed through
// a shell, so they may hold several words. Throws std::runtime_error when ffmpeg
// fails or writes nothing.
std::filesystem::path writeFfmpegFile(TemporaryFolder const& folder, std::string const& name,
                                      std::string const& arguments);

// An OP1a MXF file: the given seconds of 720x576 25 fps MPEG-2 test pattern with a 48 kHz 16-bit PCM sine.
std::filesystem::path writeFfmpegOp1a(TemporaryFolder const& folder, int seconds = 1);

} // namespace klvmxf_testing
