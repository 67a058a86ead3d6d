// Reading a small file whole, with a bound on its size; opening a file that must be a regular one.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>

namespace platform {

// Opens path with flags (and O_CLOEXEC, mode for a creation) without waiting on a FIFO or a
// device. A FIFO or socket is refused (it would block, or never hold the bytes), and with
// regularOnly anything but a regular file; the descriptor kept blocks as usual unless flags hold
// O_NONBLOCK. -1 with errno on failure (EINVAL for a refused kind of file). Flags that change the
// file at its opening (O_TRUNC) are the caller's to apply once the kind is known.
[[nodiscard]] inline int openWithoutWaiting(const std::string& path, int flags, bool regularOnly,
                                            mode_t mode = 0666)
{
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) ||
        (regularOnly && !S_ISREG(info.st_mode))) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    if ((flags & O_NONBLOCK) == 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

[[nodiscard]] inline int openRegularFile(const std::string& path, int flags, mode_t mode = 0666)
{
    return openWithoutWaiting(path, flags, true, mode);
}

// The bytes of the file; none when it cannot be read, is no regular file or holds more than
// maxBytes.
[[nodiscard]] inline std::optional<std::string> readBoundedFile(const std::string& path, std::size_t maxBytes)
{
    const int fd = openRegularFile(path, O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            if (n < 0)
                return std::nullopt;
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > maxBytes) {
            ::close(fd);
            return std::nullopt;
        }
    }
}

} // namespace platform
