// Tests of the validation worker against the scripted checker library: rows through a check,
// history storage, abort and stop, back-pressure, progress thinning, deleted rows, options.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QLocale>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "check/LocalPath.h"
#include "check/VantrelValidator.h"
#include "history/VNTDatabase.h"
#include "models/CheckListModel.h"
#include "TestSupport.h"

namespace {

using R = QCheckResult::CheckResult;
using Level = tamo::vantrel::CheckResult::Enum;

// The scripted checker (tests/ScriptedChecker.cpp), loaded by path so it never takes the place
// of the real library's symbols.
struct ScriptedLibrary {
    CheckerFactory factory;
    // Counts over the life of the loaded library, so tests compare it with a value taken
    // beforehand.
    int (*created)() = nullptr;
    // Checkers created and not yet destroyed; 0 once the running checks have given theirs back.
    int (*live)() = nullptr;
};

// Loaded on the first call and shared by the tests after it. If loading fails nothing is resolved,
// and SetUp() stops the test on the null pointers. The resolved pointers outlive the QLibrary
// object, whose destructor does not unload the library.
const ScriptedLibrary& scripted()
{
    static const ScriptedLibrary library = [] {
        QLibrary file(QStringLiteral(VNT_SCRIPTED_CHECKER));
        ScriptedLibrary loaded;
        if (!file.load())
            return loaded;
        loaded.factory.create = reinterpret_cast<decltype(loaded.factory.create)>(file.resolve("createTamoVantrel"));
        loaded.factory.destroy = reinterpret_cast<decltype(loaded.factory.destroy)>(file.resolve("destroyTamoVantrel"));
        loaded.created = reinterpret_cast<int (*)()>(file.resolve("scriptedCheckersCreated"));
        loaded.live = reinterpret_cast<int (*)()>(file.resolve("scriptedCheckersLive"));
        return loaded;
    }();
    return library;
}

// No pause after a full backlog, and a clock that never moves: between the first and the last
// progress report no other passes.
WorkerPacing quickPacing()
{
    WorkerPacing pacing;
    pacing.pause = std::chrono::milliseconds(0);
    pacing.clock = [] { return qint64(0); };
    return pacing;
}

// QOverload picks, by its argument types, the form that carries the model and the row.
const auto messageSignal =
    QOverload<CheckListModel*, CheckListModelItem*, Level, const QString&>::of(&VantrelValidator::checkMessage);
const auto progressSignal =
    QOverload<CheckListModel*, CheckListModelItem*, qlonglong, qlonglong>::of(&VantrelValidator::checkProgress);

// Depends on the order of the enum: an unfinished status such as CR_Checking lies below
// CR_Aborted, the verdicts lie above it.
bool isFinal(const CheckListModelItem* item)
{
    return item->getResultStatus() >= R::CR_Aborted;
}

// The text of the burst script's finding i.
QString finding(int i)
{
    // Four digits, padded with zeros: finding 7 is "finding 0007".
    return QStringLiteral("finding %1").arg(i, 4, 10, QLatin1Char('0'));
}

QStringList messageTexts(const CheckListModelItem* item)
{
    QStringList texts;
    const MessagesListModel* messages = item->getMessages();
    for (int i = 0; messages && i < messages->getCount(); ++i)
        texts.append(messages->get(i)->getMessageText());
    return texts;
}

// Gives a test its own storage directory and history database, both set up before start() makes
// the worker. The file name picks the script the checker plays, and addFiles() creates nothing on
// disk; a wait script runs until release() or an abort ends it.
class ValidationWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(scripted().factory.create, nullptr) << VNT_SCRIPTED_CHECKER;
        ASSERT_NE(scripted().live, nullptr);
        ASSERT_TRUE(storage.isValid());
        // Set before the database object is made, so the history goes into this test's directory.
        VNTDatabase::setOfflineStoragePath(storage.path());
        database = std::make_unique<VNTDatabase>();
        database->setDatabaseName(QStringLiteral("WQTHistory_DB"));
        database->loadDatabase();
    }
    void TearDown() override
    {
        // The worker holds a plain pointer to the database, so it has to end first. The static
        // path is reset last, so a later test does not use this directory.
        validator.reset();
        database.reset();
        VNTDatabase::setOfflineStoragePath(QString());
    }

    // Replaces a worker made earlier in the test; the reference is good until the next start() or
    // validator.reset().
    VantrelValidator& start(CheckerFactory factory = scripted().factory)
    {
        validator = std::make_unique<VantrelValidator>(factory, quickPacing());
        validator->setDatabase(database.get());
        return *validator;
    }

    // Ticked rows of files named after the scripts they play, e.g. "silent_1".
    QList<CheckListModelItem*> addFiles(CheckListModel& model, const QStringList& names)
    {
        QList<QUrl> urls;
        QList<quint64> sizes;
        QList<QDateTime> dates;
        for (const QString& name : names) {
            urls.append(QUrl::fromLocalFile(storage.filePath(name + QStringLiteral(".mxf"))));
            sizes.append(1000);
            dates.append(QDateTime(QDate(2021, 5, 1), QTime(10, 0)));
        }
        // Remembers the old count, so a second call on the same model returns just the rows it
        // added.
        const int first = model.getCount();
        model.createFileList(urls, sizes, dates, false);
        QList<CheckListModelItem*> rows;
        for (int i = first; i < model.getCount(); ++i)
            rows.append(model.get(i));
        return rows;
    }

    // Lets a "wait" script end.
    void release(const QString& name)
    {
        // The existence of this file beside the row's path is the signal; nothing is written to
        // it.
        QFile go(storage.filePath(name + QStringLiteral(".mxf.go")));
        ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    }

    // An idle worker is not enough: its results reach the rows through this thread's event loop
    // and may still be waiting there.
    bool waitForIdle(const QList<CheckListModelItem*>& rows)
    {
        return testsupport::waitUntil([&] {
            return !validator->isRunning() && std::all_of(rows.cbegin(), rows.cend(), isFinal);
        });
    }

    // FileName|ResultStatus of every stored check, in storing order.
    QStringList stored()
    {
        // The history keeps a URL, which is cut to its last part here, so a stored row reads
        // "silent_2.mxf|4", with the status as its number.
        QSqlQuery query(QStringLiteral("SELECT FileName, ResultStatus FROM CheckResults ORDER BY ID"));
        QStringList rows;
        while (query.next())
            rows.append(QUrl(query.value(0).toString()).fileName() + QLatin1Char('|') + query.value(1).toString());
        return rows;
    }

    QTemporaryDir storage;
    // Declared after storage, so it is built from a path that is already set and is destroyed
    // before the QTemporaryDir.
    testsupport::TreeRemover remover{QFile::encodeName(storage.path())};
    std::unique_ptr<VNTDatabase> database;
    std::unique_ptr<VantrelValidator> validator;
};

TEST_F(ValidationWorkerTest, RowsRunInOrderAndFinishedChecksAreStored)
{
    VantrelValidator& worker = start();
    CheckListModel model;
    const auto rows = addFiles(model, {"messages_1", "silent_2", "echo_3"});
    std::vector<QList<R>> states(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        QObject::connect(rows[i], &CheckListModelItem::resultStatusChanged,
                         [&states, i, row = rows[i]] { states[i].append(row->getResultStatus()); });
    // Observed on the worker: the checker is destroyed before its result is announced.
    std::atomic<int> liveAtCompletion{-1};
    // The direct connection runs this on the worker thread, hence the atomic. It starts at -1, so
    // the 0 expected below also shows that completed was emitted.
    QObject::connect(&worker, &VantrelValidator::completed, &worker, [&](CheckListModel*, CheckListModelItem*, Level) {
        liveAtCompletion = std::max(liveAtCompletion.load(), scripted().live());
    }, Qt::DirectConnection);
    const int createdBefore = scripted().created();

    ASSERT_TRUE(worker.addAllFiles(&model));
    ASSERT_TRUE(waitForIdle(rows));

    EXPECT_EQ(states[0], (QList<R>{R::CR_Queued, R::CR_Checking, R::CR_Refused}));
    // The silent script reports nothing, and its row goes from CR_Queued straight to the result
    // without CR_Checking.
    EXPECT_EQ(states[1], (QList<R>{R::CR_Queued, R::CR_OK}));
    EXPECT_EQ(messageTexts(rows[0]), (QStringList{"first finding", "second finding"}));
    EXPECT_EQ(rows[0]->getDetailedMessages(), QStringLiteral("ERROR: first finding\nWARN: second finding"));
    EXPECT_EQ(messageTexts(rows[1]), QStringList());
    EXPECT_EQ(rows[1]->getProgress(), 100u);
    // The echo script logs what it was given: the native path, the language, the options as
    // systems, resolutions and 4K format, and the number of its checker, the third one created
    // here.
    EXPECT_EQ(rows[2]->getDetailedMessages().split(QLatin1Char('\n')),
              (QStringList{"path=" + QDir::toNativeSeparators(storage.filePath("echo_3.mxf")),
                           "language=" + QLocale::system().name(), "options=7,3,0",
                           "checker=" + QString::number(createdBefore + 3)}));
    for (const CheckListModelItem* row : rows)
        EXPECT_FALSE(row->getSelected());

    EXPECT_EQ(scripted().created() - createdBefore, 3);
    EXPECT_EQ(liveAtCompletion.load(), 0);
    // The number is the stored status: 1 for CR_Refused, 4 for CR_OK.
    EXPECT_EQ(stored(), (QStringList{"messages_1.mxf|1", "silent_2.mxf|4", "echo_3.mxf|4"}));
    EXPECT_EQ(worker.getError(), QString());
}

// A name that does not decode (Latin-1 bytes under UTF-8) reaches the checker as its bytes, so the
// file opens; the history keeps them too.
TEST_F(ValidationWorkerTest, ANameThatDoesNotDecodeReachesTheCheckerAsItsBytes)
{
    VantrelValidator& worker = start();
    // The literal is split because a hex escape takes in every hex digit that follows, so the d of
    // the name would be read as part of the number.
    const QByteArray path = QFile::encodeName(storage.path()) + "/open_b\xE4" "d.mxf";
    ASSERT_TRUE(testsupport::makeFileAt(path, "x"));
    CheckListModel model;
    model.createFileList({localpath::toUrl(path)}, {1}, {QDateTime(QDate(2021, 5, 1), QTime(10, 0))}, false);
    const CheckListModelItem* row = model.get(0);
    ASSERT_TRUE(worker.addAllFiles(&model));
    ASSERT_TRUE(waitForIdle({model.get(0)}));
    EXPECT_EQ(row->getResultStatus(), R::CR_OK);
    QSqlQuery query(QStringLiteral("SELECT FileName FROM CheckResults"));
    ASSERT_TRUE(query.next());
    // Turned back into bytes, since a comparison of decoded names could hide a lost byte behind a
    // replacement character.
    EXPECT_EQ(localpath::fromUrl(QUrl(query.value(0).toString(), QUrl::TolerantMode)), path);
}

TEST_F(ValidationWorkerTest, AbortDuringTheThirdOfFiveJobs)
{
    VantrelValidator& worker = start();
    CheckListModel model;
    // When wait_3 is being checked, the two before it are done and the two after it still queued,
    // so one abort meets all three states.
    const auto rows = addFiles(model, {"silent_1", "messages_2", "wait_3", "silent_4", "silent_5"});
    QSignalSpy cancelledSpy(&worker, &VantrelValidator::cancelled);
    QObject context;
    int abortingChanges = 0;
    QObject::connect(&worker, &VantrelValidator::abortingChanged, &context, [&] { ++abortingChanges; });

    ASSERT_TRUE(worker.addAllFiles(&model));
    ASSERT_TRUE(testsupport::waitUntil([&] { return rows[2]->getResultStatus() == R::CR_Checking; }));
    EXPECT_TRUE(worker.isRunning());
    worker.abort();

    // The queued rows are cancelled at once, together.
    ASSERT_EQ(cancelledSpy.count(), 1);
    // The arguments of cancelled are the model and its rows; the running row is not among them, as
    // it ends through its own check.
    EXPECT_EQ(cancelledSpy.at(0).at(1).value<QList<CheckListModelItem*>>(), (QList<CheckListModelItem*>{rows[3], rows[4]}));
    for (const CheckListModelItem* row : {rows[3], rows[4]}) {
        EXPECT_EQ(row->getResultStatus(), R::CR_Aborted);
        EXPECT_FALSE(row->getSelected());
    }
    // The abort announced itself on this thread; the worker may already have ended the aborted
    // check and cleared the flag, whose second change reaches this thread only through its loop.
    EXPECT_EQ(abortingChanges, 1);

    ASSERT_TRUE(waitForIdle(rows));
    // Two changes in all: set by abort(), cleared when the aborted check has ended. The second
    // arrives as an event, hence the wait.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !worker.isAborting() && abortingChanges == 2; }));
    EXPECT_EQ(rows[2]->getResultStatus(), R::CR_Aborted);
    // Findings received before the abort stay on the row, but no aborted check is stored, whether
    // it was running or queued.
    EXPECT_EQ(messageTexts(rows[2]), QStringList("waiting"));
    EXPECT_EQ(stored(), (QStringList{"silent_1.mxf|4", "messages_2.mxf|1"}));

    // Nothing queued, nothing running: nothing happens.
    worker.abort();
    EXPECT_EQ(cancelledSpy.count(), 1);
    EXPECT_FALSE(worker.isAborting());
    EXPECT_EQ(abortingChanges, 2);
}

TEST_F(ValidationWorkerTest, AbortCancelsTheFirstQueuedModelTogetherAndOtherModelsRowByRow)
{
    VantrelValidator& worker = start();
    CheckListModel first;
    CheckListModel second;
    const auto running = addFiles(first, {"wait_1"});
    const auto queuedFirst = addFiles(first, {"silent_b"});
    const auto queuedSecond = addFiles(second, {"silent_a", "silent_c"});
    QSignalSpy cancelledSpy(&worker, &VantrelValidator::cancelled);

    // The queue behind wait_1 is silent_a of second, silent_b of first, silent_c of second. The
    // model at its head is second, so cancelled names both its rows, although silent_b lies
    // between them; the row of first gets its status without a cancelled signal.
    ASSERT_TRUE(worker.addFile(&first, running[0]));
    ASSERT_TRUE(worker.addFile(&second, queuedSecond[0]));
    ASSERT_TRUE(worker.addFile(&first, queuedFirst[0]));
    ASSERT_TRUE(worker.addFile(&second, queuedSecond[1]));
    ASSERT_TRUE(testsupport::waitUntil([&] { return running[0]->getResultStatus() == R::CR_Checking; }));
    worker.abort();

    ASSERT_EQ(cancelledSpy.count(), 1);
    EXPECT_EQ(cancelledSpy.at(0).at(0).value<CheckListModel*>(), &second);
    EXPECT_EQ(cancelledSpy.at(0).at(1).value<QList<CheckListModelItem*>>(), queuedSecond);
    for (const CheckListModelItem* row : {queuedFirst[0], queuedSecond[0], queuedSecond[1]}) {
        EXPECT_EQ(row->getResultStatus(), R::CR_Aborted);
        EXPECT_FALSE(row->getSelected());
    }
    ASSERT_TRUE(waitForIdle(running));
    EXPECT_EQ(stored(), QStringList());
}

TEST_F(ValidationWorkerTest, ABurstOfFindingsArrivesInOrderWithABoundedBacklog)
{
    VantrelValidator& worker = start();
    CheckListModel model;
    const auto rows = addFiles(model, {"burst_1"});
    // Emitted: counted on the worker as each signal leaves. Handled: counted on the GUI thread
    // just after the validator's own handler of the same signal.
    std::atomic<int> emitted{0};
    std::atomic<int> handled{0};
    std::atomic<int> largestBacklog{0};
    QObject::connect(&worker, messageSignal, &worker, [&](CheckListModel*, CheckListModelItem*, Level, const QString&) {
        // Read before this signal is counted, so it is the number of earlier ones not yet handled.
        // The direct connection keeps this on the worker thread, where the emission happens.
        largestBacklog = std::max(largestBacklog.load(), emitted - handled);
        ++emitted;
    }, Qt::DirectConnection);
    QObject context;
    // context lives on the GUI thread, so this runs queued there, after the validator's own slot,
    // which was connected first.
    QObject::connect(&worker, messageSignal, &context, [&] { ++handled; });

    ASSERT_TRUE(worker.addAllFiles(&model));
    ASSERT_TRUE(waitForIdle(rows));

    QStringList expected;
    for (int i = 0; i < 1000; ++i)
        expected.append(finding(i));
    EXPECT_EQ(messageTexts(rows[0]), expected);
    EXPECT_EQ(rows[0]->getResultStatus(), R::CR_Warning);
    EXPECT_EQ(emitted.load(), 1000);
    // Ten outstanding, plus the GUI counter running just behind the validator's handler.
    EXPECT_LE(largestBacklog.load(), 11);
    EXPECT_EQ(stored(), QStringList("burst_1.mxf|3"));
    QSqlQuery count(QStringLiteral("SELECT count(*) FROM ResultsList"));
    ASSERT_TRUE(count.next());
    EXPECT_EQ(count.value(0).toInt(), 1000);
}

TEST_F(ValidationWorkerTest, AbortFromTheGuiThreadWhileTheWorkerWaitsForIt)
{
    VantrelValidator& worker = start();
    CheckListModel model;
    const auto rows = addFiles(model, {"burst_1", "silent_2"});
    std::atomic<int> emitted{0};
    QObject::connect(&worker, messageSignal, &worker, [&] { ++emitted; }, Qt::DirectConnection);

    ASSERT_TRUE(worker.addAllFiles(&model));
    // Without handling events the backlog fills, and the worker then waits for this thread.
    QDeadlineTimer deadline(10000);
    // Yielding without processing events keeps the ten signals unhandled. The loop leaves at the
    // tenth, and the worker holds back the eleventh, so the count below is exactly 10.
    while (emitted < 10 && !deadline.hasExpired())
        std::this_thread::yield();
    ASSERT_EQ(emitted.load(), 10);

    // Cancelling the queued row emits on this thread: it must not wait for itself.
    worker.abort();
    EXPECT_EQ(rows[1]->getResultStatus(), R::CR_Aborted);

    ASSERT_TRUE(waitForIdle(rows));
    EXPECT_EQ(rows[0]->getResultStatus(), R::CR_Aborted);
    const QStringList received = messageTexts(rows[0]);
    // The abort cut the script short; what did arrive is an unbroken run from finding 0 on.
    EXPECT_LT(received.size(), 1000);
    for (int i = 0; i < received.size(); ++i)
        EXPECT_EQ(received[i], finding(i));
    EXPECT_EQ(stored(), QStringList());
}

TEST_F(ValidationWorkerTest, ProgressWithoutTimePassingShowsOnlyTheFirstAndTheLast)
{
    VantrelValidator& worker = start();
    // "huge" reports positions whose hundredfold overflows 64 bits.
    for (const char* script : {"progress_1", "huge_1"}) {
        SCOPED_TRACE(script);
        CheckListModel model;
        const auto rows = addFiles(model, {QString::fromLatin1(script)});
        std::atomic<int> sent{0};
        const auto counter =
            QObject::connect(&worker, progressSignal, &worker, [&] { ++sent; }, Qt::DirectConnection);
        QList<quint32> shown;
        QObject::connect(rows[0], &CheckListModelItem::progressChanged,
                         [&] { shown.append(rows[0]->getProgress()); });

        ASSERT_TRUE(worker.addAllFiles(&model));
        ASSERT_TRUE(waitForIdle(rows));
        // The worker outlives this turn of the loop, while the lambda refers to the local sent.
        QObject::disconnect(counter);
        // Two reports leave the worker, but the row changes once, to 100: the first one leaves its
        // shown progress as it was. The same holds for huge, whose percentage must not come from a
        // product that wrapped round.
        EXPECT_EQ(sent.load(), 2);
        EXPECT_EQ(shown, QList<quint32>{100});
    }
}

TEST(ProgressGateTest, OpensOnceASecondAfterEachRestart)
{
    std::atomic<qint64> now{0};
    ProgressGate gate([&now] { return now.load(); });
    // Times are milliseconds. The gate counts from its creation at 0 and opens after more than
    // 1000: not at 1000, but at 1001. After invalidate() it stays shut, even at 9000, until
    // restart() begins a new wait there; 10000 is then still too early and 10001 is due.
    struct Step {
        qint64 time;
        const char* action; // "restart", "invalidate" or nothing
        bool due;
    } const steps[] = {
        {1000, "", false}, {1001, "", true},
        {1001, "invalidate", false}, {9000, "", false},
        {9000, "restart", false}, {10000, "", false}, {10001, "", true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.time);
        now = step.time;
        // Comparing two const char pointers would compare addresses, hence the std::string.
        if (std::string(step.action) == "restart")
            gate.restart();
        else if (std::string(step.action) == "invalidate")
            gate.invalidate();
        EXPECT_EQ(gate.due(), step.due);
    }
}

TEST_F(ValidationWorkerTest, RowsDeletedWhileQueuedOrRunningAreLeftAlone)
{
    VantrelValidator& worker = start();
    CheckListModel first;
    // On the heap, so the test can destroy the model and its rows while the worker still has them
    // queued.
    auto second = std::make_unique<CheckListModel>();
    const auto running = addFiles(first, {"wait_1"});
    addFiles(*second, {"echo_2"});
    const int createdBefore = scripted().created();

    QObject context;
    int completions = 0;
    QObject::connect(&worker, &VantrelValidator::completed, &context, [&] { ++completions; });

    ASSERT_TRUE(worker.addAllFiles(&first));
    ASSERT_TRUE(worker.addAllFiles(second.get()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return running[0]->getResultStatus() == R::CR_Checking; }));
    second.reset(); // the queued row and its model go
    release("wait_1");
    // Both jobs end, the skipped one too, and no signal is left outstanding.
    ASSERT_TRUE(testsupport::waitUntil([&] { return completions == 2 && !worker.isRunning(); }));
    EXPECT_EQ(running[0]->getResultStatus(), R::CR_Warning);
    EXPECT_EQ(scripted().created() - createdBefore, 1) << "the deleted row's job was skipped";

    // The running row goes while ten of its reports wait to be handled: they, the rest and its
    // result fall on nothing, and later rows are unaffected.
    std::atomic<int> emitted{0};
    // Connected after the first two jobs ended, so it counts the burst alone.
    QObject::connect(&worker, messageSignal, &worker, [&] { ++emitted; }, Qt::DirectConnection);
    auto third = std::make_unique<CheckListModel>();
    addFiles(*third, {"burst_3"});
    ASSERT_TRUE(worker.addAllFiles(third.get()));
    QDeadlineTimer deadline(10000);
    while (emitted < 10 && !deadline.hasExpired())
        std::this_thread::yield();
    ASSERT_EQ(emitted.load(), 10);
    // Ten signals for this model's row are now queued in this thread, and the worker waits for
    // them to be taken. If those for a deleted row were dropped without being counted as handled,
    // the worker would wait on and messages_4 would not be checked.
    third.reset();
    CheckListModel fourth;
    const auto after = addFiles(fourth, {"messages_4"});
    ASSERT_TRUE(worker.addAllFiles(&fourth));
    ASSERT_TRUE(waitForIdle(after));
    EXPECT_EQ(messageTexts(after[0]), (QStringList{"first finding", "second finding"}));
    // burst_3 has no entry although its check was under way, nor has echo_2, whose job was
    // skipped.
    EXPECT_EQ(stored(), (QStringList{"wait_1.mxf|3", "messages_4.mxf|1"}));
}

TEST_F(ValidationWorkerTest, ARowCheckedTwiceKeepsItsFirstMessage)
{
    VantrelValidator& worker = start();
    CheckListModel model;
    const auto rows = addFiles(model, {"messages_1"});
    ASSERT_TRUE(worker.addFile(&model, rows[0]));
    ASSERT_TRUE(worker.addFile(&model, rows[0]));
    // Waits for two stored checks, since the row already has a final status after the first.
    ASSERT_TRUE(testsupport::waitUntil([&] { return stored().size() == 2 && !worker.isRunning(); }));
    // Two texts and not four: the second check replaces the findings of the first, and its own
    // first finding is not lost in doing so.
    EXPECT_EQ(messageTexts(rows[0]), (QStringList{"first finding", "second finding"}));
    EXPECT_EQ(rows[0]->getResultStatus(), R::CR_Refused);
}

TEST_F(ValidationWorkerTest, AddingAllTwiceBeforeTheWorkerTakesThemChecksEachRowTwice)
{
    VantrelValidator& worker = start();
    CheckListModel blocker;
    const auto waiting = addFiles(blocker, {"wait_0"});
    // Keeps the worker busy, so both calls below find the rows still ticked; a row loses its tick
    // when its check ends.
    ASSERT_TRUE(worker.addAllFiles(&blocker));
    ASSERT_TRUE(testsupport::waitUntil([&] { return waiting[0]->getResultStatus() == R::CR_Checking; }));

    CheckListModel model;
    const auto rows = addFiles(model, {"silent_1", "silent_2"});
    const int createdBefore = scripted().created();
    ASSERT_TRUE(worker.addAllFiles(&model));
    ASSERT_TRUE(worker.addAllFiles(&model));
    release("wait_0");
    ASSERT_TRUE(testsupport::waitUntil([&] { return stored().size() == 5 && !worker.isRunning(); }));
    EXPECT_EQ(scripted().created() - createdBefore, 4);
    EXPECT_EQ(stored(), (QStringList{"wait_0.mxf|3", "silent_1.mxf|4", "silent_2.mxf|4", "silent_1.mxf|4",
                                     "silent_2.mxf|4"}));

    // Nothing ticked any more: nothing is queued.
    QObject context;
    int runningChanges = 0;
    QObject::connect(&worker, &VantrelValidator::runningChanged, &context, [&] { ++runningChanges; });
    EXPECT_TRUE(worker.addAllFiles(&model));
    // Delivers queued signals, so a runningChanged sent by a worker that had started would be
    // counted.
    QCoreApplication::processEvents();
    EXPECT_FALSE(worker.isRunning());
    EXPECT_EQ(runningChanges, 0);
}

TEST_F(ValidationWorkerTest, ACheckerThatThrowsRefusesTheRow)
{
    VantrelValidator& worker = start();
    // The text of a std::exception is put after a fixed prefix; a thrown object of another type
    // has no text to show and gets a fixed message.
    struct Case {
        const char* file;
        const char* error;
    } const cases[] = {
        {"throw_1", "Error: Exception - scripted failure"},
        {"throw-other_2", "Error: Unknown Exception"},
    };
    CheckListModel model;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.file);
        const auto rows = addFiles(model, {test.file});
        ASSERT_TRUE(worker.addFile(&model, rows[0]));
        ASSERT_TRUE(waitForIdle(rows));
        EXPECT_EQ(rows[0]->getResultStatus(), R::CR_Refused);
        EXPECT_EQ(worker.getError(), QString::fromLatin1(test.error));
    }
    // A check that threw counts as finished with status 1, CR_Refused, so it goes into the
    // history, unlike an aborted one.
    EXPECT_EQ(stored(), (QStringList{"throw_1.mxf|1", "throw-other_2.mxf|1"}));
}

TEST_F(ValidationWorkerTest, DestroyingTheWorkerEndsTheRunningCheckAndCancelsTheQueue)
{
    VantrelValidator& worker = start();
    CheckListModel model;
    const auto rows = addFiles(model, {"wait_1", "silent_2"});
    ASSERT_TRUE(worker.addAllFiles(&model));
    ASSERT_TRUE(testsupport::waitUntil([&] { return rows[0]->getResultStatus() == R::CR_Checking; }));
    // No release() is given, so the destructor has to end the waiting check itself. TearDown()
    // then resets an empty pointer.
    validator.reset();
    EXPECT_EQ(rows[1]->getResultStatus(), R::CR_Aborted);
    // The checker was handed back to the library too, not left behind by the ended check.
    EXPECT_EQ(scripted().live(), 0);
}

TEST_F(ValidationWorkerTest, OptionsAndTheirNotifications)
{
    VantrelValidator& worker = start();
    EXPECT_EQ(qobject_cast<tamo::vantrel::CheckCallback*>(&worker), static_cast<tamo::vantrel::CheckCallback*>(&worker));
    EXPECT_EQ(worker.getSystemBitmap(), 7u);
    EXPECT_EQ(worker.getResolutionsBitmap(), 3u);
    EXPECT_EQ(worker.getFormat4K(), QmlFormat4K::KTA);

    QSignalSpy systems(&worker, &VantrelValidator::systemBitmapChanged);
    QSignalSpy resolutions(&worker, &VantrelValidator::resolutionsBitmapChanged);
    QSignalSpy errors(&worker, &VantrelValidator::errorChanged);
    struct Case {
        const char* name;
        // A pointer to the setter, so one table covers both options. The cases run in order on one
        // worker, so they also show what carries over between writes.
        bool (VantrelValidator::*set)(uint);
        uint value;
        bool accepted;
        const char* error; // after the write
        uint systemBits;
        uint resolutionBits;
    } const cases[] = {
        {"systems 0", &VantrelValidator::setSystemBitmap, 0, false, "System option out of range", 7, 3},
        {"systems 8", &VantrelValidator::setSystemBitmap, 8, false, "System option out of range", 7, 3},
        {"systems 7 unchanged", &VantrelValidator::setSystemBitmap, 7, true, "System option out of range", 7, 3},
        {"systems 5", &VantrelValidator::setSystemBitmap, 5, true, "System option out of range", 5, 3},
        {"resolutions 4", &VantrelValidator::setResolutionsBitmap, 4, false, "Resolutions option out of range", 5, 3},
        {"resolutions 2", &VantrelValidator::setResolutionsBitmap, 2, true, "Resolutions option out of range", 5, 2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ((worker.*test.set)(test.value), test.accepted);
        EXPECT_EQ(worker.getError(), QString::fromLatin1(test.error));
        EXPECT_EQ(worker.getSystemBitmap(), test.systemBits);
        EXPECT_EQ(worker.getResolutionsBitmap(), test.resolutionBits);
    }
    // Of the systems writes only 5 changes the value, of the resolutions writes only 2. The error
    // changed twice: repeating the same text for 8 sent no signal, and an accepted write does not
    // clear the text.
    EXPECT_EQ(systems.count(), 1);
    EXPECT_EQ(resolutions.count(), 1);
    EXPECT_EQ(errors.count(), 2);

    // All three families off is allowed here; the checker receives it unchanged.
    systems.clear();
    // The bitmap is 5 here, so two families are on. Switching system24 and system50 off gives two
    // signals, and both writes to system60 change nothing. The result, 0, is a value
    // setSystemBitmap() refuses.
    for (const char* family : {"system24", "system50", "system60", "system60"})
        worker.setProperty(family, false);
    EXPECT_EQ(worker.getSystemBitmap(), 0u);
    EXPECT_EQ(systems.count(), 2) << "system60 was already off";
    QSignalSpy format(&worker, &VantrelValidator::format4KChanged);
    worker.setFormat4K(QmlFormat4K::KTB);
    worker.setFormat4K(QmlFormat4K::KTB);
    EXPECT_EQ(format.count(), 1);
    QSignalSpy databaseSpy(&worker, &VantrelValidator::databaseChanged);
    // The same database start() has set, so nothing changes.
    worker.setDatabase(database.get());
    EXPECT_EQ(databaseSpy.count(), 0);

    CheckListModel model;
    const auto rows = addFiles(model, {"echo_1"});
    ASSERT_TRUE(worker.addAllFiles(&model));
    ASSERT_TRUE(waitForIdle(rows));
    // Systems 0, resolutions 2, and 1 for KTB.
    EXPECT_TRUE(rows[0]->getDetailedMessages().contains(QStringLiteral("options=0,2,1")));
}

// A checker's line that names a path holds the path's bytes: one that is no UTF-8 is shown as \xHH,
// as the list and the report show the name, not lost to a replacement character.
TEST_F(ValidationWorkerTest, APathsBytesThatAreNoTextAreShownEscapedInTheDetailedLog)
{
    VantrelValidator& worker = start();
    CheckListModel model;
    model.createFileList({localpath::toUrl(QFile::encodeName(storage.path()) + "/echo_b\xE4" "d.mxf")}, {1000},
                         {QDateTime(QDate(2021, 5, 1), QTime(10, 0))}, false);
    const QList<CheckListModelItem*> rows{model.get(0)};
    ASSERT_TRUE(worker.addAllFiles(&model));
    ASSERT_TRUE(waitForIdle(rows));
    // The expected text holds a backslash and the letters xE4, not the byte. value(0) gives an
    // empty string instead of failing when the log is empty, and std::string makes a mismatch
    // print as readable text.
    EXPECT_EQ(rows[0]->getDetailedMessages().split(QLatin1Char('\n')).value(0).toStdString(),
              ("path=" + storage.path() + "/echo_b\\xE4d.mxf").toStdString());
}

} // namespace
