// Plain descriptor access to a clip's essence files; every failure becomes an SDKException.
#include <Reader/DiscAccessBuffer.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <OSKOCOREAPI/VolumeConfinement.h>
#include <OSKOCOREAPI/xstring.h>

namespace OSKOCORE {
namespace NS_ClipReader {
namespace FileAccess {

namespace {

std::wstring fileAccessQuoted(const std::wstring& path)
{
    return L"\"" + path + L"\"";
}

// A regular file opened for reading that lies, every link resolved, inside confineTo (when it is
// not empty); -1 otherwise. The open does not block, so that a FIFO is refused at once.
int faOpenRegular(const std::wstring& path, const std::wstring& confineTo)
{
    const std::string utf8 = xercesc_x::w2c(path.c_str());
    const int descriptor = ::open(utf8.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    struct stat st {};
    const bool regular = ::fstat(descriptor, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular ||
        (!confineTo.empty() && !isOpenFileInsideFolder(descriptor, utf8, xercesc_x::w2c(confineTo.c_str()))) ||
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// There is no per-descriptor no-cache switch here: the hint says the data is read once, and
// faReadNoCache drops the pages that it had to bring in.
int faOpenReadSub(const std::wstring& path, const std::wstring& confineTo, bool noCache)
{
    const int descriptor = faOpenRegular(path, confineTo);
    if (descriptor < 0)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_OPEN, L"file open error " + fileAccessQuoted(path));
    if (::posix_fadvise(descriptor, 0, 0, noCache ? POSIX_FADV_NOREUSE : POSIX_FADV_NORMAL) != 0) {
        ::close(descriptor);
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_OPEN, L"cache control error on file " + fileAccessQuoted(path));
    }
    return descriptor;
}

} // namespace

int faOpenRead(const std::wstring& path, const std::wstring& confineTo)
{
    return faOpenReadSub(path, confineTo, false);
}

int faOpenRtRead(const std::wstring& path, const std::wstring& confineTo)
{
    return faOpenReadSub(path, confineTo, true);
}

long long faFileSize(const std::wstring& path, const std::wstring& confineTo)
{
    const int descriptor = faOpenRegular(path, confineTo);
    if (descriptor < 0)
        return -1;
    struct stat st {};
    const long long size = ::fstat(descriptor, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
    ::close(descriptor);
    return size;
}

long long faRead(int descriptor, long long size, unsigned char* buffer)
{
    long long done = 0;
    while (done < size) {
        const ssize_t n = ::read(descriptor, buffer + done, static_cast<std::size_t>(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw SDKException(__FILE__, __LINE__, OSKO_ERROR_READ, std::string("read data error"));
        done += n;
    }
    return done;
}

long long faSeek(int descriptor, long long offset)
{
    const off_t position = ::lseek(descriptor, static_cast<off_t>(offset), SEEK_SET);
    if (position < 0)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_SEEK, std::string("lseek failed"));
    return position;
}

int faClose(int descriptor)
{
    const int result = ::close(descriptor);
    if (result < 0)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_CLOSE, std::string("close failed"));
    return result;
}

long long faReadNoCache(int descriptor, const iovec* pieces, int count)
{
    if (count <= 0 || count > FA_MOST_PIECES)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_READ, std::string("read data error"));
    iovec rest[FA_MOST_PIECES];
    long long size = 0;
    for (int k = 0; k < count; ++k) {
        rest[k] = pieces[k];
        size += static_cast<long long>(pieces[k].iov_len);
    }
    int first = 0;
    long long done = 0;
    const auto advance = [&](long long n) {
        done += n;
        while (n > 0) {
            const long long step = std::min<long long>(n, static_cast<long long>(rest[first].iov_len));
            rest[first].iov_base = static_cast<unsigned char*>(rest[first].iov_base) + step;
            rest[first].iov_len -= static_cast<std::size_t>(step);
            n -= step;
            if (rest[first].iov_len == 0)
                ++first;
        }
    };

    // What the page cache holds already is taken from it and stays there.
    while (done < size) {
        const ssize_t n = ::preadv2(descriptor, rest + first, count - first, -1, RWF_NOWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // not cached (EAGAIN), no such read form, the end of the file or an error: read plainly
        advance(n);
    }
    if (done == size)
        return size;

    // The rest comes from the disc, and its pages are let go once read.
    const off_t uncached = ::lseek(descriptor, 0, SEEK_CUR);
    const long long cached = done;
    bool failed = false;
    while (done < size) {
        const ssize_t n = ::readv(descriptor, rest + first, count - first);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failed = true;
            break;
        }
        advance(n);
    }
    if (uncached >= 0 && done > cached)
        ::posix_fadvise(descriptor, uncached, static_cast<off_t>(done - cached), POSIX_FADV_DONTNEED);
    if (failed)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_READ, std::string("read data error"));
    return size;
}

} // namespace FileAccess
} // namespace NS_ClipReader
} // namespace OSKOCORE
