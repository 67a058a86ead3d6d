// Bounded reading of a volume's management files.
#include "NALOKQE/VolumeFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VolumeFile {

namespace {

bool regularBelowLimit(const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_size >= 0 && static_cast<unsigned long long>(st.st_size) < kMaxSize;
}

// Closes the descriptor when the read ends.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

bool isReadable(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && regularBelowLimit(st);
}

bool read(const std::string& path, std::vector<unsigned char>& bytes)
{
    bytes.clear();
    if (path.empty())
        return false;
    // Non-blocking open: opening a FIFO for reading must not wait for a writer.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    // The opened file is the one checked, whatever the path names meanwhile.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !regularBelowLimit(st))
        return false;
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            bytes.clear();
            return false;
        }
        if (n == 0)
            break;  // the file shrank since fstat: keep what it holds now
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return true;
}

} // namespace VolumeFile
