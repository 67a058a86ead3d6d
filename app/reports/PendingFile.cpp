// A file written beside its destination and put in its place when complete: unnamed until then
// where the file system allows, else under a random name removed unless committed.
#include "reports/PendingFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtDebug>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Random names tried before the folder is taken to refuse new files.
constexpr int nameAttempts = 16;

void tracePending(const QString& text)
{
    qDebug().noquote() << text;
}

// Errors of an O_TMPFILE open that mean only that the file system (or kernel) makes no unnamed
// files; any other error a named file would meet as well.
bool unnamedFilesUnsupported(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

} // namespace

PendingFile::PendingFile(const QString& destination, Options chosen)
    : options(std::move(chosen))
{
    const QFileInfo info(destination);
    target = info.isSymLink() ? info.symLinkTarget() : destination;
    const QFileInfo targetInfo(target);
    name = QFile::encodeName(targetInfo.fileName());

    folderFd = ::open(QFile::encodeName(targetInfo.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0 && options.unnamed) {
        fd = ::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        unnamed = fd >= 0;
    }
    if (folderFd >= 0 && fd < 0 && (!options.unnamed || unnamedFilesUnsupported(errno))) {
        // Created only if nothing has the name, so no file is taken over.
        for (int i = 0; i < nameAttempts && fd < 0; ++i) {
            const QByteArray candidate = freshName();
            fd = ::openat(folderFd, candidate.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
            if (fd >= 0)
                pendingName = candidate;
            else if (errno != EEXIST)
                break;
        }
    }
    // The owner says that the file cannot be written, in its own words.
    if (fd < 0)
        return;

    struct stat existing {};
    if (::fstatat(folderFd, name.constData(), &existing, 0) == 0 && S_ISREG(existing.st_mode))
        (void)::fchmod(fd, existing.st_mode & 0777);
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

PendingFile::PendingFile(const QString& destination)
    : PendingFile(destination, Options())
{
}

PendingFile::~PendingFile()
{
    drop();
    if (folderFd >= 0)
        ::close(folderFd);
}

QByteArray PendingFile::freshName() const
{
    return name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0');
}

void PendingFile::step(Step next) const
{
    if (options.beforeStep)
        options.beforeStep(next);
}

qint64 PendingFile::readData(char*, qint64)
{
    return -1;
}

qint64 PendingFile::writeData(const char* data, qint64 size)
{
    if (failed)
        return -1;
    qint64 written = 0;
    while (written < size) {
        const ssize_t result = ::write(fd, data + written, static_cast<size_t>(size - written));
        if (result > 0) {
            written += result;
        } else if (result < 0 && errno == EINTR) {
            continue;
        } else {
            failed = true;
            tracePending(QStringLiteral("Unable to write beside ") + target);
            return -1;
        }
    }
    return written;
}

bool PendingFile::seek(qint64 position)
{
    if (failed || !QIODevice::seek(position))
        return false;
    if (::lseek(fd, position, SEEK_SET) == position)
        return true;
    failed = true;
    return false;
}

qint64 PendingFile::size() const
{
    struct stat written {};
    return fd >= 0 && ::fstat(fd, &written) == 0 ? written.st_size : 0;
}

bool PendingFile::linkAs(const QByteArray& newName) const
{
    // Through /proc, which needs no privilege; else by the descriptor itself, which needs one.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, self.constData(), folderFd, newName.constData(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    return ::linkat(fd, "", folderFd, newName.constData(), AT_EMPTY_PATH) == 0;
}

bool PendingFile::placeFile()
{
    if (!unnamed)
        return ::renameat(folderFd, pendingName.constData(), folderFd, name.constData()) == 0;
    if (linkAs(name))
        return true;
    if (errno != EEXIST)
        return false;
    // The destination exists: no call links over a name, so the file gets a fresh one that at once
    // replaces the destination.
    for (int i = 0; i < nameAttempts; ++i) {
        const QByteArray candidate = freshName();
        if (linkAs(candidate)) {
            pendingName = candidate;
            return ::renameat(folderFd, pendingName.constData(), folderFd, name.constData()) == 0;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool PendingFile::commit()
{
    if (fd < 0 || committed)
        return false;
    step(Step::SyncFile);
    if (failed || ::fsync(fd) != 0) {
        tracePending(QStringLiteral("Unable to write beside ") + target);
        drop();
        return false;
    }
    // The unnamed file is linked through a second descriptor, so that closing the one written is
    // checked before the file takes the name.
    const int linkFd = unnamed ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    QIODevice::close();
    const bool closed = ::close(fd) == 0;
    fd = linkFd;
    if (!closed || (unnamed && linkFd < 0)) {
        tracePending(QStringLiteral("Unable to close the file written beside ") + target);
        drop();
        return false;
    }

    step(Step::Link);
    if (!placeFile()) {
        tracePending(QStringLiteral("Unable to replace ") + target);
        drop();
        return false;
    }
    committed = true;
    pendingName.clear();
    drop();

    step(Step::SyncFolder);
    // The report is in place; a folder that cannot be synced costs only its durability.
    if (::fsync(folderFd) != 0)
        tracePending(QStringLiteral("Unable to sync the folder of ") + target);
    return true;
}

void PendingFile::drop()
{
    if (isOpen())
        QIODevice::close();
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    if (!committed && !pendingName.isEmpty())
        ::unlinkat(folderFd, pendingName.constData(), 0);
    pendingName.clear();
}
