// The program's check queue: a worker thread runs the checker on one queued row at a time and
// reports to the GUI thread through queued signals, never running far ahead of it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include <util/concurrent_queue.h>
#include <vantrel/Vantrel.h>

#include "check/QmlFormat4K.h"
#include "history/VNTDatabase.h"
#include "models/CheckListModel.h"

Q_DECLARE_INTERFACE(tamo::vantrel::CheckCallback, "tamo::vantrel::CheckCallback")

// The checker library's two exported factory functions; both null when the program was built
// without the library.
struct CheckerFactory {
    tamo::vantrel::Vantrel* (*create)(const char* options) = nullptr;
    void (*destroy)(tamo::vantrel::Vantrel* checker) = nullptr;
};

// Lets a progress report through at most about once a second: the worker asks due(), the GUI
// restarts the gate when it has shown a value, and in between the gate stays shut.
class ProgressGate {
public:
    // Monotonic milliseconds, called on both threads.
    using Clock = std::function<qint64()>;

    // An empty clock is the steady clock. The gate starts open-timed: due a second from now.
    explicit ProgressGate(Clock clock = {});

    void restart();
    void invalidate();
    // Restarted and more than 1000 ms ago.
    [[nodiscard]] bool due() const;

private:
    Clock clock;
    std::atomic<qint64> startedAt;
};

// Timing of the worker; tests shorten the pause and drive the clock.
struct WorkerPacing {
    // Taken after the GUI caught up with ten outstanding signals, so it can repaint.
    std::chrono::milliseconds pause{500};
    ProgressGate::Clock clock;
};

class VantrelValidator : public QObject, public tamo::vantrel::CheckCallback {
    Q_OBJECT
    Q_INTERFACES(tamo::vantrel::CheckCallback)
    Q_PROPERTY(QString error READ getError NOTIFY errorChanged)
    Q_PROPERTY(bool system24 READ getSystem24 WRITE setSystem24 NOTIFY systemBitmapChanged)
    Q_PROPERTY(bool system50 READ getSystem50 WRITE setSystem50 NOTIFY systemBitmapChanged)
    Q_PROPERTY(bool system60 READ getSystem60 WRITE setSystem60 NOTIFY systemBitmapChanged)
    Q_PROPERTY(bool resolutionSD_HD READ getResolutionSD_HD WRITE setResolutionSD_HD NOTIFY resolutionsBitmapChanged)
    Q_PROPERTY(bool resolution4K READ getResolution4K WRITE setResolution4K NOTIFY resolutionsBitmapChanged)
    Q_PROPERTY(QmlFormat4K::Format4K format4K READ getFormat4K WRITE setFormat4K NOTIFY format4KChanged)
    Q_PROPERTY(uint systemBitmap READ getSystemBitmap WRITE setSystemBitmap NOTIFY systemBitmapChanged)
    Q_PROPERTY(uint resolutionsBitmap READ getResolutionsBitmap WRITE setResolutionsBitmap NOTIFY
                   resolutionsBitmapChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
    Q_PROPERTY(bool aborting READ isAborting NOTIFY abortingChanged)
    Q_PROPERTY(VNTDatabase* database READ getDatabase WRITE setDatabase NOTIFY databaseChanged)
public:
    // Checks with the checker library the program was linked with.
    explicit VantrelValidator(QObject* parent = nullptr);
    VantrelValidator(CheckerFactory factory, WorkerPacing pacing, QObject* parent = nullptr);
    // Drains the queue, ends the running check at its next report and joins the worker.
    ~VantrelValidator() override;

    [[nodiscard]] QString getError() const;
    [[nodiscard]] bool getSystem24() const;
    [[nodiscard]] bool getSystem50() const;
    [[nodiscard]] bool getSystem60() const;
    [[nodiscard]] bool getResolutionSD_HD() const;
    [[nodiscard]] bool getResolution4K() const;
    [[nodiscard]] QmlFormat4K::Format4K getFormat4K() const;
    [[nodiscard]] uint getSystemBitmap() const;
    [[nodiscard]] uint getResolutionsBitmap() const;
    [[nodiscard]] bool isRunning() const { return running; }
    [[nodiscard]] bool isAborting() const { return aborting; }
    [[nodiscard]] VNTDatabase* getDatabase() const { return database; }

    // No lower bound: all families off gives 0, which the checker refuses.
    void setSystem24(bool on);
    void setSystem50(bool on);
    void setSystem60(bool on);
    void setResolutionSD_HD(bool on);
    void setResolution4K(bool on);
    void setFormat4K(QmlFormat4K::Format4K value);
    // Outside 1..7 (1..3 for resolutions): false, the error text, and no change.
    bool setSystemBitmap(uint value);
    bool setResolutionsBitmap(uint value);
    void setDatabase(VNTDatabase* value);

    // The checker's reports, on the worker thread; each answers false once an abort was asked.
    bool checkMessage(const char* file, tamo::vantrel::CheckResult::Enum level, const util::uuid& code,
                      const char* text) override;
    bool detailedLogMessage(const char* file, const char* text) override;
    bool checkProgress(const char* file, long long progress, long long total) override;

public slots:
    // Cancels every queued row at once and ends the running check at its next report.
    void abort();
    // Queues one row; false (and the error text) once the queue is closed.
    bool addFile(CheckListModel* model, CheckListModelItem* item);
    // Marks the ticked rows queued and queues them in list order.
    bool addAllFiles(CheckListModel* model);

    // GUI-thread ends of the signals below. A row deleted since it was queued is left alone.
    void handleCancelled(CheckListModel* model, const QList<CheckListModelItem*>& items);
    void handleCompleted(CheckListModel* model, CheckListModelItem* item, tamo::vantrel::CheckResult::Enum result);
    void handleCheckMessage(CheckListModel* model, CheckListModelItem* item, tamo::vantrel::CheckResult::Enum level,
                            const QString& message);
    void handleDetailedLogMessage(CheckListModel* model, CheckListModelItem* item, const QString& message);
    void handleCheckProgress(CheckListModel* model, CheckListModelItem* item, qlonglong progress, qlonglong total);

signals:
    void errorChanged();
    void systemBitmapChanged();
    void resolutionsBitmapChanged();
    void format4KChanged();
    void runningChanged();
    void abortingChanged();
    void databaseChanged();
    void completed(CheckListModel* model, CheckListModelItem* item, tamo::vantrel::CheckResult::Enum result);
    void cancelled(CheckListModel* model, const QList<CheckListModelItem*>& items);
    void checkMessage(CheckListModel* model, CheckListModelItem* item, tamo::vantrel::CheckResult::Enum level,
                      const QString& message);
    void detailedLogMessage(CheckListModel* model, CheckListModelItem* item, const QString& message);
    void checkProgress(CheckListModel* model, CheckListModelItem* item, qlonglong progress, qlonglong total);

private:
    // One queued row. The pointers are guarded: the row may be deleted while its job waits or runs.
    struct Job {
        QPointer<CheckListModel> model;
        QPointer<CheckListModelItem> item;
        QByteArray path;           // the file's local path as the file system names it, taken on the GUI thread
        std::uint64_t aborts = 0;  // aborts asked before the job was queued
    };
    struct Row {
        CheckListModel* model = nullptr;
        CheckListModelItem* item = nullptr;
    };

    void loop();
    void validate(bool abortedWhileQueued);
    void stop();
    // Counts one signal about to be emitted; on the worker, first waits while ten are outstanding.
    void queueSignal();
    // Counts one signal handled on the GUI thread.
    void handleSignal();
    // The live row a handled signal reports on, or none.
    [[nodiscard]] Row liveRow(CheckListModel* model, CheckListModelItem* item) const;
    void setError(const QString& text);
    void setRunning(bool value);
    void setSystem(bool on, std::uint32_t bit);
    void setResolution(bool on, std::uint32_t bit);
    [[nodiscard]] bool storeOption(std::uint32_t tamo::vantrel::CheckOptions::*field, std::uint32_t value);
    [[nodiscard]] tamo::vantrel::CheckOptions optionsSnapshot() const;

    const CheckerFactory factory;
    const std::chrono::milliseconds pause;

    std::atomic<bool> aborting{false};
    std::atomic<bool> checking{false};
    std::atomic<bool> running{false};
    std::atomic<bool> stopping{false};
    // Orders abort's test of checking against the worker's start and end of a check, so an
    // abort is never lost to a job just taken nor left behind after its job ended.
    std::mutex stateLock;
    std::atomic<std::uint64_t> abortCount{0};

    mutable std::mutex errorLock;
    QString errorText;
    mutable std::mutex optionsLock;
    tamo::vantrel::CheckOptions options;

    util::concurrent_queue<Job> jobs;
    Job current; // worker thread only
    // GUI thread only: the jobs queued and not yet completed, in queue order. Worker signals
    // arrive in that order, so the oldest entry tells whether their row still exists.
    QList<Job> unfinished;
    bool deliveringDirectly = false; // GUI thread: abort is emitting for rows it has just checked

    ProgressGate progressGate;
    const QString failedToAddUrl;
    const QString systemOutOfRange;
    const QString resolutionsOutOfRange;
    QPointer<VNTDatabase> database;

    std::atomic<int> pending{0};
    std::mutex waitLock;
    std::condition_variable waitCondition;

    std::thread worker;
};
