// Turns dropped or opened files and folders into the list of MXF files to check, walking
// folders on a thread of its own.
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <mutex>
#include <thread>

#include <util/concurrent_queue.h>

class MXFFileLoader : public QObject {
    Q_OBJECT
public:
    explicit MXFFileLoader(QObject* parent = nullptr);
    // Cancels a walk under way and waits for its thread.
    ~MXFFileLoader() override;

    // Starts a walk over the URLs, or hands them to the walk under way, which reports them in
    // its one getListComplete. An empty list while idle starts nothing and signals nothing.
    Q_INVOKABLE void getMXXFileList(const QList<QUrl>& urls);

    // The canonical folder of the file named by the URL, with native separators; empty when
    // that folder does not exist.
    Q_INVOKABLE static QString getFilePath(const QUrl& url);
    // The path component of the local-file URL of path, reserved characters and delimiters
    // percent-encoded, blanks and non-ASCII characters left as they are.
    Q_INVOKABLE static QString getUrlComponent(const QString& path);

    // Test hook: with true, a request that starts a walk returns only once the walk has ended, as
    // where every walk ends before the next request comes in. Off by default.
    static void setWaitForEachWalk(bool wait);

public slots:
    // Stops the walk at its next test; it then reports three empty lists.
    void loadCancelled();

signals:
    // Emitted on the walk thread.
    void getListStart();
    void getListProgress(const QString& filename, int progress, int total);
    void getListComplete(const QList<QUrl>& urls, const QList<quint64>& sizes,
                         const QList<QDateTime>& modificationDates);
    // Emitted on the walk thread, before getListComplete, for each path asked for that is not
    // listed, with why ("Not found, not listed: <path>"); without a receiver the line is a warning.
    void notListed(const QString& line);

private:
    void run();
    void walk();
    void tellNotListed(const QString& why, const QByteArray& path);

    std::atomic<bool> cancelled{false};
    std::atomic<bool> busy{false};
    bool closing = false; // set by the destructor; guarded by stateLock
    std::thread walker;
    util::concurrent_queue<QUrl> urlQueue;
    // Orders the queue's takers and the hand-over between requests and the walk's end, so a
    // URL handed in while a walk finishes is walked, and a cancel cannot be undone by a
    // sub-folder the walk was about to queue.
    std::mutex stateLock;
};
