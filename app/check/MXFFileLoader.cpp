// Folder walk that collects MXF files for the check list.
#include "check/MXFFileLoader.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QMetaMethod>
#include <QMetaType>
#include <QSet>

#include <string>

#include <sys/stat.h>

#include <util/assertion.h>
#include <util/path.h>

#include "check/LocalPath.h"

namespace {

// One flag for all loaders. It is read after a walk's thread has been started, so it affects
// requests that start a walk and not those that join one.
std::atomic<bool> waitForEachWalk{false};

// Compares the last four bytes without regard to ASCII case: "CLIP.MXF" passes, and a path shorter
// than four bytes cannot match.
bool hasMxfExtension(const QByteArray& path)
{
    return path.right(4).toLower() == ".mxf";
}

// Appends to all three lists together, so the same index in each describes the same file;
// getListComplete relies on that.
void appendListed(const QUrl& url, const struct stat& status, QList<QUrl>& files, QList<quint64>& sizes,
                  QList<QDateTime>& dates)
{
    files.append(url);
    sizes.append(static_cast<quint64>(status.st_size));
    // The seconds are widened to 64 bits before the multiplication. 5 s and 250000000 ns give 5250
    // ms.
    dates.append(QDateTime::fromMSecsSinceEpoch(qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000));
}

} // namespace

MXFFileLoader::MXFFileLoader(QObject* parent) : QObject(parent)
{
    // The results travel to the GUI thread as queued signals.
    qRegisterMetaType<QList<QUrl>>("QList<QUrl>");
    qRegisterMetaType<QList<quint64>>("QList<quint64>");
    qRegisterMetaType<QList<QDateTime>>("QList<QDateTime>");
}

MXFFileLoader::~MXFFileLoader()
{
    {
        // Both flags change under the lock that run holds while it tests closing and clears
        // cancelled, so run cannot wipe out this cancel. The lock is released before the join
        // because the walk needs it to finish.
        std::lock_guard<std::mutex> guard(stateLock);
        closing = true;
        cancelled = true;
    }
    // Destroying a std::thread that is still joinable would terminate the program.
    if (walker.joinable())
        walker.join();
}

void MXFFileLoader::getMXXFileList(const QList<QUrl>& urls)
{
    {
        std::lock_guard<std::mutex> guard(stateLock);
        for (const QUrl& url : urls)
            urlQueue.push(url);
        // While busy is set, the walk thread takes the URLs just pushed, so no second thread is
        // started.
        if (busy || urlQueue.empty())
            return;
        busy = true;
        // A cancel left over from an earlier walk would otherwise end the new one before its first
        // URL.
        cancelled = false;
    }
    // A finished walk leaves its thread object joinable, and assigning over it would terminate the
    // program. busy is already true here, so a request made by a slot during processEvents only
    // queues its URLs.
    if (walker.joinable()) {
        walker.join();
        // Deliver the earlier walk's signals before the new walk starts.
        QCoreApplication::processEvents();
    }
    walker = std::thread([this] { run(); });
    if (waitForEachWalk)
        walker.join();
}

void MXFFileLoader::setWaitForEachWalk(bool wait)
{
    waitForEachWalk = wait;
}

void MXFFileLoader::loadCancelled()
{
    std::lock_guard<std::mutex> guard(stateLock);
    cancelled = true;
    urlQueue.clear();
}

// Thread body: repeats walk until the queue is empty or the loader is being destroyed. Each round
// emits its own getListStart and getListComplete.
void MXFFileLoader::run()
{
    for (;;) {
        walk();
        std::lock_guard<std::mutex> guard(stateLock);
        // URLs handed in after the walk found its queue empty are walked now, not left behind.
        if (closing || urlQueue.empty()) {
            // Cleared under the lock that getMXXFileList pushes under. A request therefore either
            // is seen by the test above or finds busy false and starts a new thread.
            busy = false;
            return;
        }
        // URLs handed in after a cancel get a fresh walk; with the flag still set it would end at
        // once.
        cancelled = false;
    }
}

// Takes URLs from the front of the queue and pushes sub-folders to its back, so the tree is walked
// level by level without recursion. The lists are local and leave only through getListComplete.
void MXFFileLoader::walk()
{
    emit getListStart();
    QList<QUrl> files;
    QList<quint64> sizes;
    QList<QDateTime> dates;
    // Canonical folders already listed: a symbolic link back up the tree is not walked again.
    QSet<QByteArray> walked;
    int taken = 0;

    // Paths are bytes throughout: Qt's own listing leaves out a name the locale cannot decode, and
    // its decoded form opens nothing.
    for (;;) {
        QUrl url;
        int queued = 0;
        {
            std::lock_guard<std::mutex> guard(stateLock);
            // The test and the pop share one lock, so loadCancelled cannot empty the queue between
            // them and leave the pop with nothing to take.
            if (cancelled || urlQueue.empty())
                break;
            urlQueue.pop(url);
            queued = static_cast<int>(urlQueue.size());
        }
        ++taken;
        if (!url.isLocalFile())
            continue;
        const QByteArray path = localpath::fromUrl(url);
        struct stat status {};
        if (path.isEmpty() || ::stat(path.constData(), &status) != 0) {
            tellNotListed(QStringLiteral("Not found, not listed"), path);
            continue;
        }
        if (!S_ISDIR(status.st_mode)) {
            // A FIFO, socket or device is no file to check (its open could wait for good).
            if (!S_ISREG(status.st_mode))
                tellNotListed(QStringLiteral("Skipped, not a regular file"), path);
            else if (hasMxfExtension(path))
                appendListed(url, status, files, sizes, dates);
            else
                tellNotListed(QStringLiteral("Not listed, not an MXF file (its name does not end in .mxf)"), path);
            continue;
        }
        // A folder and a link to it have the same canonical path, so whichever comes second is
        // dropped.
        const QByteArray canonical = localpath::canonical(path);
        if (canonical.isEmpty() || walked.contains(canonical))
            continue;
        walked.insert(canonical);
        // The total is only what is known so far: with 3 taken and 4 waiting it reports 3 of 7,
        // and it grows as sub-folders are queued.
        emit getListProgress(QDir::toNativeSeparators(localpath::readable(path)), taken, taken + queued);

        // Hidden entries are not listed; symbolic links are followed.
        try {
            for (const std::string& name : util::path::file_list(path.toStdString())) {
                if (cancelled)
                    break;
                if (name.front() == '.')
                    continue;
                const QByteArray entry = localpath::absolute(path, QByteArray::fromStdString(name));
                struct stat entryStatus {};
                // A dangling link or an entry that has just vanished is passed over without a
                // notListed line, unlike a path taken from the queue.
                if (::stat(entry.constData(), &entryStatus) != 0)
                    continue;
                if (S_ISDIR(entryStatus.st_mode)) {
                    std::lock_guard<std::mutex> guard(stateLock);
                    // Tested again under the lock, since a cancel may have cleared the queue after
                    // the test at the top of this loop.
                    if (cancelled)
                        break;
                    urlQueue.push(localpath::toUrl(entry));
                } else if (S_ISREG(entryStatus.st_mode) && hasMxfExtension(entry)) {
                    appendListed(localpath::toUrl(entry), entryStatus, files, sizes, dates);
                }
            }
        } catch (const util::assertion_failure&) {
            // An unreadable folder lists nothing.
        }
    }

    if (cancelled)
        emit getListComplete({}, {}, {});
    else
        emit getListComplete(files, sizes, dates);
}

void MXFFileLoader::tellNotListed(const QString& why, const QByteArray& path)
{
    const QString line = why + QStringLiteral(": ") + QDir::toNativeSeparators(localpath::readable(path));
    if (isSignalConnected(QMetaMethod::fromSignal(&MXFFileLoader::notListed)))
        emit notListed(line);
    else
        qWarning().noquote() << line;
}

// Resolves the folder and not the file itself: for a link /a/x.mxf the answer is the canonical
// form of /a, wherever the link points. A file directly under the root has its separator at 0 and
// gets "/".
QString MXFFileLoader::getFilePath(const QUrl& url)
{
    const QByteArray path = localpath::absolute(localpath::currentFolder(), localpath::fromUrl(url));
    const int separator = path.lastIndexOf('/');
    const QByteArray folder = localpath::canonical(separator > 0 ? path.left(separator) : QByteArray("/"));
    return folder.isEmpty() ? QString() : QDir::toNativeSeparators(localpath::readable(folder));
}

QString MXFFileLoader::getUrlComponent(const QString& path)
{
    return QUrl::fromLocalFile(path).path(QUrl::EncodeReserved | QUrl::EncodeDelimiters);
}
