// Plain descriptor access to a clip's essence files; every failure becomes an SDKException.
#include <Reader/DiscAccessBuffer.h>

#include <fcntl.h>
#include <unistd.h>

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

// There is no per-descriptor no-cache switch here: the hint says the data is read once, and the
// disc access buffer drops the pages it has read (faDropCache).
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

void faDropCache(int descriptor, long long offset, long long length)
{
    ::posix_fadvise(descriptor, static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_DONTNEED);
}

} // namespace FileAccess
} // namespace NS_ClipReader
} // namespace OSKOCORE
