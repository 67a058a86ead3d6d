// Bounded reading of a volume's management files, and the creation of a new file on a volume.
#include "NALOKQE/VolumeFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <OSKOCOREAPI/VolumeConfinement.h>
#include <OSKOCOREAPI/Win32Shims.h>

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
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// The folder of the volume a path lies in: the one that holds the path's last KESTO folder. A path
// that names no KESTO folder is kept to its own folder.
std::string volumeFolderOf(const std::string& path)
{
    static const std::string kesto = "KESTO/";
    std::size_t at = path.rfind("/" + kesto);
    if (at == std::string::npos && path.compare(0, kesto.size(), kesto) == 0)
        return ".";
    if (at == std::string::npos)
        at = path.rfind('/');
    if (at == std::string::npos)
        return ".";
    return at == 0 ? "/" : path.substr(0, at);
}

// Opens path for reading when it is a regular file below the limit that lies inside its volume,
// checked on the opened descriptor; st gets its status.
bool openVolumeFile(const std::string& path, Descriptor& fd, struct stat& st)
{
    if (path.empty())
        return false;
    // Non-blocking open: opening a FIFO for reading must not wait for a writer.
    fd.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    // The opened file is the one checked, whatever the path names meanwhile.
    return ::fstat(fd.get(), &st) == 0 && regularBelowLimit(st) &&
           OSKOCORE::isOpenFileInsideFolder(fd.get(), path, volumeFolderOf(path));
}

} // namespace

bool isReadable(const std::string& path)
{
    Descriptor fd(-1);
    struct stat st {};
    return openVolumeFile(path, fd, st);
}

bool read(const std::string& path, std::vector<unsigned char>& bytes)
{
    bytes.clear();
    Descriptor fd(-1);
    struct stat st {};
    if (!openVolumeFile(path, fd, st))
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

bool writeAndSync(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return syncFileDescriptor(fd);
}

bool clearForNewFile(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    volumeUpdateStep();
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

int createNew(const std::string& path, int flags, mode_t mode)
{
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    if (!clearForNewFile(path) || !volumeUpdateStep())
        return -1;
    // O_EXCL: a name taken again meanwhile, by a link above all, is refused rather than opened.
    const int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd >= 0 && (flags & O_NONBLOCK) == 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace VolumeFile
