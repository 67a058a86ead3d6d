// nalo::file_device over a POSIX file descriptor shared by every copy of the device.
#include <nalo/file_device.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nalo {

namespace {

// The device's own failure: a path that names something other than a regular file.
class file_device_category : public std::error_category {
public:
    static constexpr int NOT_REGULAR_FILE = 1;

    char const* name() const noexcept override { return "nalo.file_device"; }
    std::string message(int) const override { return "not a regular file"; }
};

file_device_category const& fileDeviceCategory()
{
    static file_device_category const category;
    return category;
}

// what() reads "<what>: <the error's text>".
[[noreturn]] void fail(std::string const& what, std::error_code const& error)
{
    throw std::ios_base::failure(what, error);
}

[[noreturn]] void fail(std::string const& what, int error)
{
    fail(what, std::error_code(error, std::generic_category()));
}

} // namespace

class file_device::file {
public:
    explicit file(int descriptor) : descriptor_(descriptor) {}
    file(file const&) = delete;
    file& operator=(file const&) = delete;
    ~file() { ::close(descriptor_); }

    int descriptor() const { return descriptor_; }

private:
    int descriptor_;
};

file_device::file_device(std::string const& path, std::ios_base::openmode mode, int hint)
{
    open(path, mode, hint);
}

void file_device::open(std::string const& path, std::ios_base::openmode, int)
{
    if (file_ != nullptr)
        throw std::ios_base::failure("already open");
    // Opened without waiting, then refused unless it is a regular file: a FIFO without a writer or
    // a device would otherwise hold up the open, or the reads, for good.
    int descriptor;
    do
        descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        fail("cannot open '" + path + "'", errno);
    auto opened = std::make_shared<file>(descriptor);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        fail("cannot open '" + path + "'", errno);
    if (!S_ISREG(status.st_mode))
        fail("cannot open '" + path + "'",
             std::error_code(file_device_category::NOT_REGULAR_FILE, fileDeviceCategory()));
    int const flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0)
        fail("cannot open '" + path + "'", errno);
    file_ = std::move(opened);
}

std::streamsize file_device::read(char* s, std::streamsize n)
{
    if (file_ == nullptr)
        throw std::ios_base::failure("not open");
    if (n <= 0)
        return 0;
    // One read(2) moves at most SSIZE_MAX bytes; Linux moves at most about 2 GiB anyway.
    auto const wanted = static_cast<std::size_t>(std::min<std::streamsize>(n, std::numeric_limits<ssize_t>::max()));
    ssize_t got;
    do
        got = ::read(file_->descriptor(), s, wanted);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        fail("read failed", errno);
    return got == 0 ? -1 : static_cast<std::streamsize>(got);
}

std::streampos file_device::seek(boost::iostreams::stream_offset off, std::ios_base::seekdir way)
{
    if (file_ == nullptr)
        throw std::ios_base::failure("not open");
    int const whence = way == std::ios_base::beg ? SEEK_SET : way == std::ios_base::cur ? SEEK_CUR : SEEK_END;
    off_t const position = ::lseek(file_->descriptor(), static_cast<off_t>(off), whence);
    if (position < 0)
        fail("seek failed", errno);
    return boost::iostreams::offset_to_position(position);
}

file_source::file_source(std::string const& path, std::ios_base::openmode mode, int hint)
    : file_device(path, mode | std::ios_base::in, hint)
{
}

} // namespace nalo
