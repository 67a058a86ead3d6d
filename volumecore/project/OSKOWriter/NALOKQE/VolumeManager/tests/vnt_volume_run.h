// Helpers of the vnt_volume end-to-end tests: running a command, quoting for the shell, reading
// a file whole.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace vnt_run {

// The command's stdout.
inline std::string vntRun(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

inline std::string vntQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline std::string vntRead(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Text (ASCII) as an editor saves it in UTF-16: little-endian behind a byte-order mark.
inline std::string vntUtf16(const std::string& text)
{
    std::string saved = "\xFF\xFE";
    for (char c : text)
        saved += std::string{c, '\0'};
    return saved;
}

inline bool vntExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace vnt_run
