// The program's check queue and its worker thread.
#include "check/VantrelValidator.h"

#include <QLocale>
#include <QScopedValueRollback>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>

#include "check/LocalPath.h"
#include "models/CheckListModelItem.h"
#include "models/MessagesListModel.h"

namespace {

using CheckResult = tamo::vantrel::CheckResult;

// The worker pauses once this many signals wait for the GUI thread.
constexpr int pendingLimit = 10;
// due compares with "greater than", so at exactly 1000 ms the gate is still shut and at 1001 it
// opens.
constexpr qint64 progressIntervalMs = 1000;
// Marks an invalidated gate inside startedAt itself, so one atomic holds both the state and the
// start time.
constexpr qint64 gateShut = std::numeric_limits<qint64>::min();

constexpr CheckerFactory linkedChecker{&createTamoVantrel, &destroyTamoVantrel};

// One checker for one file, destroyed before the file's result is reported.
using VantrelHandle = std::unique_ptr<tamo::vantrel::Vantrel, void (*)(tamo::vantrel::Vantrel*)>;

// The steady clock does not jump when the system time is set, which would hold the gate shut or
// open it early.
qint64 steadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// In the initializer, clock means the parameter; in restart it means the member. An empty
// std::function would throw when called, hence the substitute.
ProgressGate::ProgressGate(Clock clock) : clock(clock ? std::move(clock) : Clock(&steadyMilliseconds))
{
    restart();
}

void ProgressGate::restart()
{
    startedAt = clock();
}

// The worker shuts the gate when a progress report goes out, and handleCheckProgress reopens the
// timing once the GUI has received it.
void ProgressGate::invalidate()
{
    startedAt = gateShut;
}

bool ProgressGate::due() const
{
    // Read once, so the test and the subtraction use the same value even if the other thread
    // changes it in between. Subtracting gateShut itself would overflow.
    const qint64 start = startedAt;
    return start != gateShut && clock() - start > progressIntervalMs;
}

VantrelValidator::VantrelValidator(QObject* parent) : VantrelValidator(linkedChecker, WorkerPacing(), parent) {}

VantrelValidator::VantrelValidator(CheckerFactory factory, WorkerPacing pacing, QObject* parent)
    : QObject(parent), factory(factory), pause(pacing.pause), progressGate(std::move(pacing.clock)),
      failedToAddUrl(tr("Failed to add url.")), systemOutOfRange(tr("System option out of range")),
      resolutionsOutOfRange(tr("Resolutions option out of range"))
{
    // Queued signals copy their arguments by registered type; without these names Qt could not
    // deliver the worker's signals.
    qRegisterMetaType<CheckListModel*>("CheckListModel*");
    qRegisterMetaType<CheckListModelItem*>("CheckListModelItem*");
    qRegisterMetaType<QList<CheckListModelItem*>>("QList<CheckListModelItem*>");
    qRegisterMetaType<tamo::vantrel::CheckResult::Enum>("tamo::vantrel::CheckResult::Enum");
    qRegisterMetaType<VNTDatabase*>("VNTDatabase*");

    // Automatic connections: queued from the worker, handled at once when abort emits.
    connect(this, &VantrelValidator::completed, this, &VantrelValidator::handleCompleted);
    connect(this, &VantrelValidator::cancelled, this, &VantrelValidator::handleCancelled);
    // checkMessage names both a signal and the checker's callback, so the overload has to be
    // picked by its argument types. The same holds for the next two connections.
    connect(this,
            QOverload<CheckListModel*, CheckListModelItem*, CheckResult::Enum, const QString&>::of(
                &VantrelValidator::checkMessage),
            this, &VantrelValidator::handleCheckMessage);
    connect(this,
            QOverload<CheckListModel*, CheckListModelItem*, const QString&>::of(&VantrelValidator::detailedLogMessage),
            this, &VantrelValidator::handleDetailedLogMessage);
    connect(this,
            QOverload<CheckListModel*, CheckListModelItem*, qlonglong, qlonglong>::of(&VantrelValidator::checkProgress),
            this, &VantrelValidator::handleCheckProgress);

    // Started last, because loop at once uses the members and connections set up above.
    worker = std::thread(&VantrelValidator::loop, this);
}

VantrelValidator::~VantrelValidator()
{
    stop();
}

// The order matters. stopping frees a worker held in queueSignal, closing the queue makes its pop
// throw, and abort drains the waiting jobs and flags a running check. Only then can the join be
// sure to end.
void VantrelValidator::stop()
{
    stopping = true;
    jobs.close();
    abort();
    {
        // stopping was set without this lock. Taking it before the notify means the worker has
        // either not yet tested its condition or is already asleep, so the wake-up cannot fall
        // between the two.
        std::lock_guard<std::mutex> guard(waitLock);
        waitCondition.notify_all();
    }
    if (worker.joinable())
        worker.join();
    stopping = false;
}

bool VantrelValidator::addFile(CheckListModel* model, CheckListModelItem* item)
{
    if (!model || !item)
        return false;
    // The path is read here so that the worker need not touch the row's data. The abort count lets
    // loop tell whether an abort came after this job was queued.
    const Job job{model, item, localpath::fromUrl(item->getUrl()), abortCount.load()};
    try {
        jobs.push(job);
    } catch (const util::concurrent_queue_closed_exception& e) {
        setError(failedToAddUrl + QLatin1Char(' ') + QString::fromUtf8(e.what()));
        return false;
    }
    // Recorded only after the push has succeeded, so a refused job leaves no entry. The worker may
    // already have started, but its queued signals are not handled before this thread returns to
    // its event loop.
    unfinished.append(job);
    return true;
}

bool VantrelValidator::addAllFiles(CheckListModel* model)
{
    if (!model)
        return false;
    const QList<CheckListModelItem*> rows = model->startCheckForAllSelected();
    for (CheckListModelItem* row : rows) {
        if (!addFile(model, row))
            return false;
    }
    return true;
}

void VantrelValidator::abort()
{
    // Raised before the queue is drained, so a job the worker takes at this moment shows a
    // mismatch in loop: queued at count 4, it finds 5 and ends as Aborted.
    ++abortCount;
    QList<Job> drained;
    jobs.consume_all([&drained](const Job& job) { drained.append(job); });
    // Drained jobs never reached the worker: they are the newest unfinished ones.
    unfinished.erase(unfinished.end() - std::min(drained.size(), unfinished.size()), unfinished.end());

    {
        // The drained jobs have just left unfinished, so liveRow could not find them there. While
        // this is set it accepts the rows as given; they were tested for deletion below, right
        // before use.
        const QScopedValueRollback<bool> direct(deliveringDirectly, true);
        QPointer<CheckListModel> firstModel;
        QList<CheckListModelItem*> cancelledRows;
        for (const Job& job : qAsConst(drained)) {
            if (!job.model || !job.item)
                continue;
            if (!firstModel)
                firstModel = job.model;
            // Rows of the first model are gathered into one signal, rows of another model are
            // completed one by one. With A1, A2 and B1 queued, B1 is completed first and then A1
            // and A2 are cancelled together.
            if (job.model == firstModel) {
                cancelledRows.append(job.item);
            } else {
                // Counted even though the slot runs at once, because handleCompleted counts it off
                // again through handleSignal.
                queueSignal();
                emit completed(job.model, job.item, CheckResult::Aborted);
            }
        }
        if (firstModel && !cancelledRows.isEmpty()) {
            queueSignal();
            emit cancelled(firstModel, cancelledRows);
        }
    }

    bool changed = false;
    {
        std::lock_guard<std::mutex> guard(stateLock);
        // exchange returns the old value, so a second abort during the same check emits nothing.
        // With no check running the flag stays clear and cannot hit a later job. The signal goes
        // out after the lock is released, so a slot may call abort again without deadlock.
        if (checking)
            changed = !aborting.exchange(true);
    }
    if (changed)
        emit abortingChanged();
}

// Worker thread body: takes one job at a time, has validate check it and then clears the state for
// the next. It leaves only when pop throws because the queue was closed.
void VantrelValidator::loop()
{
    for (;;) {
        // Shows the worker as idle only if nothing is waiting, so running does not flicker between
        // jobs queued back to back.
        setRunning(!jobs.empty());
        try {
            jobs.pop(current);
        } catch (const util::concurrent_queue_closed_exception&) {
            break;
        }
        setRunning(true);
        bool abortedWhileQueued = false;
        {
            std::lock_guard<std::mutex> guard(stateLock);
            checking = true;
            // An abort that came between the pop and here found checking false: honour it now.
            abortedWhileQueued = current.aborts != abortCount;
        }
        // Runs without stateLock: a check can take long, and abort needs that lock to flag it.
        validate(abortedWhileQueued);
        bool wasAborting = false;
        {
            std::lock_guard<std::mutex> guard(stateLock);
            // Both flags fall under one lock, so an abort comes either before, and belongs to this
            // job, or after, and finds nothing being checked.
            checking = false;
            wasAborting = aborting.exchange(false);
        }
        if (wasAborting)
            emit abortingChanged();
        current = Job();
    }
    setRunning(false);
}

// Emits exactly one completed for each job taken, also for an aborted job, a deleted row or an
// exception. handleCompleted removes one entry of unfinished for each, so a missing signal would
// shift every later row.
void VantrelValidator::validate(bool abortedWhileQueued)
{
    CheckResult::Enum result = CheckResult::OK;
    if (abortedWhileQueued || !current.model || !current.item) {
        // Stopped before it began, or its row is gone: nothing to check and nowhere to show it.
        result = CheckResult::Aborted;
    } else {
        try {
            // unique_ptr does not call its deleter on null, so a failed create does not reach
            // destroy.
            const VantrelHandle checker(factory.create(""), factory.destroy);
            if (!checker)
                throw std::runtime_error("the checker library made no checker");
            checker->setCallback(this);
            checker->setLanguage(QLocale::system().name().toUtf8().constData());
            // The options are copied as the check starts; a change made meanwhile applies from the
            // next file on.
            result = checker->checkFile(current.path.constData(), optionsSnapshot());
        } catch (const std::exception& e) {
            // An exception must not leave the thread function, which would end the program. It
            // becomes a Refused result plus the error text.
            result = CheckResult::Refused;
            setError(tr("Error: Exception - %s").replace(QLatin1String("%s"), QString::fromUtf8(e.what())));
        } catch (...) {
            result = CheckResult::Refused;
            setError(tr("Error: Unknown Exception"));
        }
    }
    queueSignal();
    emit completed(current.model.data(), current.item.data(), result);
}

bool VantrelValidator::checkMessage(const char*, CheckResult::Enum level, const util::uuid&, const char* text)
{
    // Counted before the emit, and the text is turned into a QString here: the queued signal is
    // handled after this call has returned, when the checker's buffer may no longer hold it.
    queueSignal();
    emit checkMessage(current.model.data(), current.item.data(), level, localpath::utf8Escaped(QByteArray(text)));
    return !aborting;
}

bool VantrelValidator::detailedLogMessage(const char*, const char* text)
{
    queueSignal();
    emit detailedLogMessage(current.model.data(), current.item.data(), localpath::utf8Escaped(QByteArray(text)));
    return !aborting;
}

bool VantrelValidator::checkProgress(const char*, long long progress, long long total)
{
    // The first and the last report always pass; between them one is in flight at a time.
    if (progress == 0 || progress == total || progressGate.due()) {
        queueSignal();
        // Shut before the emit. Done afterwards, it could undo the restart of a GUI thread that
        // had already handled the report, and the gate would stay shut.
        progressGate.invalidate();
        emit checkProgress(current.model.data(), current.item.data(), progress, total);
    }
    return !aborting;
}

// Holds the worker back when the GUI lags. With ten signals outstanding the eleventh waits until
// all ten are handled, not just one, and then for the pause. stopping ends both waits.
void VantrelValidator::queueSignal()
{
    // Only the worker waits. The GUI thread emits from abort, and the signals it would wait
    // for can only be handled by itself.
    if (QThread::currentThread() != thread() && pending >= pendingLimit && !stopping) {
        std::unique_lock<std::mutex> guard(waitLock);
        waitCondition.wait(guard, [this] { return pending == 0 || stopping; });
        waitCondition.wait_for(guard, pause, [this] { return stopping.load(); });
    }
    // Raised before the caller emits; otherwise the GUI thread could handle the signal first and
    // take the counter below zero.
    ++pending;
}

// Each slot calls this first, before any early return. A signal left uncounted would keep pending
// above 0 and the worker waiting. The lock keeps the last decrement from slipping between the
// worker's test and its sleep.
void VantrelValidator::handleSignal()
{
    std::lock_guard<std::mutex> guard(waitLock);
    if (--pending == 0)
        waitCondition.notify_all();
}

// Compares the signal's pointers with the oldest unfinished job before anything dereferences them.
// If the row was deleted, the guarded pointers there are null and an empty Row comes back.
VantrelValidator::Row VantrelValidator::liveRow(CheckListModel* model, CheckListModelItem* item) const
{
    if (deliveringDirectly)
        return {model, item};
    if (unfinished.isEmpty())
        return {};
    const Job& job = unfinished.constFirst();
    if (!job.model || !job.item || job.model.data() != model || job.item.data() != item)
        return {};
    return {job.model.data(), job.item.data()};
}

void VantrelValidator::handleCancelled(CheckListModel* model, const QList<CheckListModelItem*>& items)
{
    handleSignal();
    if (model)
        model->cancelCheckForItems(items);
}

void VantrelValidator::handleCompleted(CheckListModel* model, CheckListModelItem* item, CheckResult::Enum result)
{
    handleSignal();
    // Looked up before the entry is removed, since liveRow reads that entry. The removal happens
    // even for a deleted row: with A and B unfinished and A deleted, B must still become the
    // oldest.
    const Row row = liveRow(model, item);
    if (!deliveringDirectly && !unfinished.isEmpty())
        unfinished.removeFirst();
    if (!row.item)
        return;
    row.model->setObjectProperty(row.item, QStringLiteral("resultStatus"), static_cast<int>(result));
    row.model->setObjectProperty(row.item, QStringLiteral("selected"), false);
    // A row checked twice keeps its messages from the first run and gets no second head line.
    if (MessagesListModel* messages = row.item->getMessages())
        messages->removePlaceholderHead();
    // An aborted check resets the row like any other but is not entered in the database.
    if (result == CheckResult::Aborted)
        return;
    if (database)
        database->addCheckResult(row.item);
}

// The first message of a row also creates the empty head line, which handleCompleted takes away
// again through removePlaceholderHead.
void VantrelValidator::handleCheckMessage(CheckListModel* model, CheckListModelItem* item, CheckResult::Enum level,
                                          const QString& message)
{
    handleSignal();
    const Row row = liveRow(model, item);
    if (!row.item)
        return;
    row.model->setObjectProperty(row.item, QStringLiteral("resultStatus"), static_cast<int>(QCheckResult::CR_Checking));
    MessagesListModel* messages = row.item->getMessages();
    if (!messages)
        return;
    // The empty head line that the views show as the row's first message while it runs.
    if (messages->getCount() == 0)
        messages->append(messages->createItem(QCheckResult::CR_None, QString()));
    // The cast needs QCheckResult::CheckResult to number its levels as the checker's enum does.
    messages->append(messages->createItem(static_cast<QCheckResult::CheckResult>(level), message));
}

void VantrelValidator::handleDetailedLogMessage(CheckListModel* model, CheckListModelItem* item,
                                                const QString& message)
{
    handleSignal();
    const Row row = liveRow(model, item);
    if (row.item)
        row.item->appendDetailedMessage(message);
}

void VantrelValidator::handleCheckProgress(CheckListModel* model, CheckListModelItem* item, qlonglong progress,
                                           qlonglong total)
{
    handleSignal();
    // Done before the row is looked up. If a deleted row returned first, the gate shut by the
    // worker would not be restarted by this report.
    progressGate.restart();
    const Row row = liveRow(model, item);
    if (!row.item)
        return;
    // An empty file reports (0, -1); no total of 0 or below gives a percentage. The ratio is taken
    // in floating point: progress * 100 overflows 64 bits from about 92 PB on.
    const qlonglong percent =
        total > 0 ? static_cast<qlonglong>(std::clamp(100.0L * progress / total, 0.0L, 100.0L)) : 0;
    // The cast cuts off the fraction: 999 of 1000 gives 99, so 100 appears only when progress has
    // reached the total.
    row.model->setObjectProperty(row.item, QStringLiteral("progress"), percent);
}

QString VantrelValidator::getError() const
{
    std::lock_guard<std::mutex> guard(errorLock);
    return errorText;
}

// Called from both threads. The lock is released before the signal, because a slot that runs
// directly and calls getError would otherwise lock the same mutex twice. An unchanged text emits
// nothing.
void VantrelValidator::setError(const QString& text)
{
    {
        std::lock_guard<std::mutex> guard(errorLock);
        if (errorText == text)
            return;
        errorText = text;
    }
    emit errorChanged();
}

// exchange returns the previous value, so the signal goes out only on a real change.
void VantrelValidator::setRunning(bool value)
{
    if (running.exchange(value) != value)
        emit runningChanged();
}

tamo::vantrel::CheckOptions VantrelValidator::optionsSnapshot() const
{
    std::lock_guard<std::mutex> guard(optionsLock);
    return options;
}

// The member pointer lets both bitmaps share this code. The result says whether the value changed,
// so that callers emit after the lock is released.
bool VantrelValidator::storeOption(std::uint32_t tamo::vantrel::CheckOptions::*field, std::uint32_t value)
{
    std::lock_guard<std::mutex> guard(optionsLock);
    if (options.*field == value)
        return false;
    options.*field = value;
    return true;
}

// Changes one bit and keeps the others: from 3, switching bit 2 off stores 1, and switching it on
// leaves 3 and emits nothing.
void VantrelValidator::setSystem(bool on, std::uint32_t bit)
{
    const std::uint32_t bits = getSystemBitmap();
    if (storeOption(&tamo::vantrel::CheckOptions::systems, on ? bits | bit : bits & ~bit))
        emit systemBitmapChanged();
}

void VantrelValidator::setResolution(bool on, std::uint32_t bit)
{
    const std::uint32_t bits = getResolutionsBitmap();
    if (storeOption(&tamo::vantrel::CheckOptions::resolutions, on ? bits | bit : bits & ~bit))
        emit resolutionsBitmapChanged();
}

bool VantrelValidator::setSystemBitmap(uint value)
{
    // Three bits are in use, so 7 is the largest value accepted. A refused value leaves the stored
    // bitmap as it was.
    if (value == 0 || value >= 8) {
        setError(systemOutOfRange);
        return false;
    }
    if (storeOption(&tamo::vantrel::CheckOptions::systems, value))
        emit systemBitmapChanged();
    // Setting the value already stored also counts as success, just without a signal.
    return true;
}

bool VantrelValidator::setResolutionsBitmap(uint value)
{
    // The same test for two bits: 3 passes, 4 is refused.
    if (value == 0 || value >= 4) {
        setError(resolutionsOutOfRange);
        return false;
    }
    if (storeOption(&tamo::vantrel::CheckOptions::resolutions, value))
        emit resolutionsBitmapChanged();
    return true;
}

void VantrelValidator::setFormat4K(QmlFormat4K::Format4K value)
{
    {
        // Compared and stored under one lock, with the signal after it, as storeOption and its
        // callers do; format4K is a signed field, which storeOption cannot take.
        std::lock_guard<std::mutex> guard(optionsLock);
        if (options.format4K == static_cast<std::int32_t>(value))
            return;
        options.format4K = static_cast<std::int32_t>(value);
    }
    emit format4KChanged();
}

void VantrelValidator::setDatabase(VNTDatabase* value)
{
    if (database == value)
        return;
    // Held as a guarded pointer, not owned: if the database object is deleted, handleCompleted
    // finds null and skips the entry.
    database = value;
    emit databaseChanged();
}

uint VantrelValidator::getSystemBitmap() const
{
    return optionsSnapshot().systems;
}

uint VantrelValidator::getResolutionsBitmap() const
{
    return optionsSnapshot().resolutions;
}

QmlFormat4K::Format4K VantrelValidator::getFormat4K() const
{
    return static_cast<QmlFormat4K::Format4K>(optionsSnapshot().format4K);
}

// The on/off getters are views of single bits in the shared bitmap, so their properties use the
// bitmap's change signal and one change refreshes them all.
bool VantrelValidator::getSystem24() const
{
    return (getSystemBitmap() & tamo::vantrel::System::System24) != 0;
}

bool VantrelValidator::getSystem50() const
{
    return (getSystemBitmap() & tamo::vantrel::System::System50) != 0;
}

bool VantrelValidator::getSystem60() const
{
    return (getSystemBitmap() & tamo::vantrel::System::System60) != 0;
}

bool VantrelValidator::getResolutionSD_HD() const
{
    return (getResolutionsBitmap() & tamo::vantrel::Resolution::SDHD) != 0;
}

bool VantrelValidator::getResolution4K() const
{
    return (getResolutionsBitmap() & tamo::vantrel::Resolution::UHD4K) != 0;
}

void VantrelValidator::setSystem24(bool on)
{
    setSystem(on, tamo::vantrel::System::System24);
}

void VantrelValidator::setSystem50(bool on)
{
    setSystem(on, tamo::vantrel::System::System50);
}

void VantrelValidator::setSystem60(bool on)
{
    setSystem(on, tamo::vantrel::System::System60);
}

// Goes through setResolution, which has no range test, unlike setResolutionsBitmap.
void VantrelValidator::setResolutionSD_HD(bool on)
{
    setResolution(on, tamo::vantrel::Resolution::SDHD);
}

void VantrelValidator::setResolution4K(bool on)
{
    setResolution(on, tamo::vantrel::Resolution::UHD4K);
}
