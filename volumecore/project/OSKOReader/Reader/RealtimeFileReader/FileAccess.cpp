// Plain descriptor access to a clip's essence files; every failure becomes an SDKException.
#include <Reader/DiscAccessBuffer.h>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <OSKOCOREAPI/xstring.h>

namespace OSKOCORE {
namespace NS_ClipReader {
namespace FileAccess {

namespace {

std::wstring fileAccessQuoted(const std::wstring& path)
{
    return L"\"" + path + L"\"";
}

// There is no per-descriptor no-cache switch here: the hint says the data is read once, and
// faReadNoCache drops the pages that it had to bring in.
int faOpenReadSub(const std::wstring& path, bool noCache)
{
    const int descriptor = ::open(xercesc_x::w2c(path.c_str()).c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_OPEN, L"file open error " + fileAccessQuoted(path));
    if (::posix_fadvise(descriptor, 0, 0, noCache ? POSIX_FADV_NOREUSE : POSIX_FADV_NORMAL) != 0) {
        ::close(descriptor);
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_OPEN, L"cache control error on file " + fileAccessQuoted(path));
    }
    return descriptor;
}

} // namespace

int faOpenRead(const std::wstring& path)
{
    return faOpenReadSub(path, false);
}

int faOpenRtRead(const std::wstring& path)
{
    return faOpenReadSub(path, true);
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
