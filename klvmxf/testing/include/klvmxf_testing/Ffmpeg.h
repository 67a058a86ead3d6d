// Test support: a temporary folder, MXF files written by Debian's ffmpeg at test time, reading files back.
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
// fails or writes nothing. Where VNT_FFMPEG_CACHE names a folder, the n-th call with the same
// arguments and name in a process copies what the n-th such call of any process encoded first
// (arguments that name a path, with a '/', are always encoded).
std::filesystem::path writeFfmpegFile(TemporaryFolder const& folder, std::string const& name,
                                      std::string const& arguments);

// An OP1a MXF file: the given seconds of 720x576 25 fps MPEG-2 test pattern with a 48 kHz 16-bit PCM sine.
std::filesystem::path writeFfmpegOp1a(TemporaryFolder const& folder, int seconds = 1);

// Arguments of a D-10 file (-f mxf_d10: 720x608 25 fps 50 Mbit/s intra MPEG-2 4:2:2 with a 48 kHz
// 16-bit PCM sine) of the given duration, e.g. "0.2". The Mandelbrot pattern has detail enough that
// the one-thread encoder meets the constant rate without stuffing past its limit (the plain test
// pattern fails there).
std::string d10Arguments(std::string const& duration);

// The whole content of a file; empty when it cannot be read.
std::string readFile(std::filesystem::path const& path);

} // namespace klvmxf_testing
