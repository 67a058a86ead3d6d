// ExclusiveLockWithFile: the cross-process lock around the clean-up of old log files.
#include <OSKOCOREAPI/LogFileManager.h>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OSKOLogger {

const char* const LockFilePath = "/tmp/OSKOLoggerExclusiveLock";

ExclusiveLockWithFile::ExclusiveLockWithFile() = default;

ExclusiveLockWithFile::~ExclusiveLockWithFile()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
}

int ExclusiveLockWithFile::openLockFile(const char* path)
{
    // The path lies in a folder every user can write: never follow a link planted there, and
    // change the mode of the file actually opened only.
    const int fd = ::open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0777);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    ::fchmod(fd, 0777); // fails harmlessly on another user's file
    return fd;
}

void ExclusiveLockWithFile::Lock()
{
    if (m_fd >= 0)
        return;
    m_fd = openLockFile(LockFilePath);
    if (m_fd < 0)
        return;
    while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

} // namespace OSKOLogger
