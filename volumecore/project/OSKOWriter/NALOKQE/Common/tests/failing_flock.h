// A flock of the test process that fails on a folder while failingFlockError() is set: the writer
// lock's calls, made from the library, reach it in place of the system's (the driver's locks of
// files do not fail). Included by one source of a test executable.
#pragma once

#include <atomic>
#include <cerrno>

#include <dlfcn.h>
#include <sys/stat.h>

// The error every flock of a folder gives while it is not 0.
inline std::atomic<int>& failingFlockError()
{
    static std::atomic<int> error{0};
    return error;
}

extern "C" int flock(int fd, int operation) noexcept
{
    struct stat info {};
    if (const int error = failingFlockError().load(); error != 0 && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        errno = error;
        return -1;
    }
    using Flock = int (*)(int, int);
    static const auto real = reinterpret_cast<Flock>(::dlsym(RTLD_NEXT, "flock"));
    return real(fd, operation);
}
