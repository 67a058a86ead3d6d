// Folder walk that collects MXF files for the check list.
#include "check/MXFFileLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaType>
#include <QSet>
#include <QDebug>

namespace {

const QString mxfSuffix = QStringLiteral("mxf");
const QString mxfExtension = QStringLiteral(".mxf");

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
        std::lock_guard<std::mutex> guard(stateLock);
        closing = true;
        cancelled = true;
    }
    if (walker.joinable())
        walker.join();
}

void MXFFileLoader::getMXXFileList(const QList<QUrl>& urls)
{
    {
        std::lock_guard<std::mutex> guard(stateLock);
        for (const QUrl& url : urls)
            urlQueue.push(url);
        if (busy || urlQueue.empty())
            return;
        busy = true;
        cancelled = false;
    }
    if (walker.joinable()) {
        walker.join();
        // Deliver the earlier walk's signals before the new walk starts.
        QCoreApplication::processEvents();
    }
    walker = std::thread([this] { run(); });
}

void MXFFileLoader::loadCancelled()
{
    std::lock_guard<std::mutex> guard(stateLock);
    cancelled = true;
    urlQueue.clear();
}

void MXFFileLoader::run()
{
    for (;;) {
        walk();
        std::lock_guard<std::mutex> guard(stateLock);
        // URLs handed in after the walk found its queue empty are walked now, not left behind.
        if (closing || urlQueue.empty()) {
            busy = false;
            return;
        }
        cancelled = false;
    }
}

void MXFFileLoader::walk()
{
    emit getListStart();
    QList<QUrl> files;
    QList<quint64> sizes;
    QList<QDateTime> dates;
    // Canonical folders already listed: a symbolic link back up the tree is not walked again.
    QSet<QString> walked;
    int taken = 0;

    for (;;) {
        QUrl url;
        int queued = 0;
        {
            std::lock_guard<std::mutex> guard(stateLock);
            if (cancelled || urlQueue.empty())
                break;
            urlQueue.pop(url);
            queued = static_cast<int>(urlQueue.size());
        }
        ++taken;
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        if (!info.exists()) {
            qWarning().noquote() << "Not found, not listed:" << QDir::toNativeSeparators(info.filePath());
            continue;
        }
        if (!info.isDir()) {
            // A FIFO, socket or device is no file to check (its open could wait for good).
            if (!info.isFile())
                qWarning().noquote() << "Skipped, not a regular file:" << QDir::toNativeSeparators(info.filePath());
            else if (info.fileName().endsWith(mxfExtension, Qt::CaseInsensitive)) {
                files.append(url);
                sizes.append(static_cast<quint64>(info.size()));
                dates.append(info.lastModified());
            }
            continue;
        }
        const QString canonical = info.canonicalFilePath();
        if (canonical.isEmpty() || walked.contains(canonical))
            continue;
        walked.insert(canonical);
        emit getListProgress(QDir::toNativeSeparators(info.filePath()), taken, taken + queued);

        const QFileInfoList entries =
            QDir(info.filePath()).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QFileInfo& entry : entries) {
            if (cancelled)
                break;
            if (entry.isDir()) {
                std::lock_guard<std::mutex> guard(stateLock);
                if (cancelled)
                    break;
                urlQueue.push(QUrl::fromLocalFile(entry.absoluteFilePath()));
            } else if (entry.isFile() && entry.suffix().compare(mxfSuffix, Qt::CaseInsensitive) == 0) {
                files.append(QUrl::fromLocalFile(entry.absoluteFilePath()));
                sizes.append(static_cast<quint64>(entry.size()));
                dates.append(entry.lastModified());
            }
        }
    }

    if (cancelled)
        emit getListComplete({}, {}, {});
    else
        emit getListComplete(files, sizes, dates);
}

QString MXFFileLoader::getFilePath(const QUrl& url)
{
    const QString folder = QFileInfo(url.toLocalFile()).absolutePath();
    return QDir::toNativeSeparators(QDir(folder).canonicalPath());
}

QString MXFFileLoader::getUrlComponent(const QString& path)
{
    return QUrl::fromLocalFile(path).path(QUrl::EncodeReserved | QUrl::EncodeDelimiters);
}
