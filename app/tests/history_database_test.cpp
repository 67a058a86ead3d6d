// Tests of the history database: file layout shared with QML local storage, schema upgrades,
// storing, searching, logs, clean-up and failures; and the history tab's date helpers.
#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQmlEngine>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "history/DateHelper.h"
#include "history/VNTDatabase.h"
#include "models/CheckListModel.h"
#include "reports/ReportGenerator.h"
#include "startup/ProgramStartup.h"

namespace {

using R = QCheckResult::CheckResult;

// MD5 of "WQTHistory_DB": the base name QML local storage gives that database.
constexpr char historyBaseName[] = "8b9d823c16c769e93988f8802f75f25a";

// Local time in May 2021, so the day must be 1 to 31. Fixed dates keep the searches independent of
// the day the tests run; at(10, 23, 30) is half past eleven at night on 10 May.
QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2021, 5, day), QTime(hour, minute));
}

// A second connection on the history file, for reading back what was stored and for building
// files of older versions.
class RawFile {
public:
    // The connection name is the same for every RawFile, so only one may be alive at a time; the
    // tests keep each in its own scope or in a single statement. The result of opening is not
    // checked here: a file that can't be opened shows up as a false exec() or a "failed: " row.
    explicit RawFile(const QString& path)
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName());
        database.setDatabaseName(path);
        database.open();
    }
    // Removing the connection closes the file. Qt wants no query or handle still using it at that
    // point, which is why exec() and rows() keep theirs as locals.
    ~RawFile() { QSqlDatabase::removeDatabase(connectionName()); }
    // A copy would share the connection name, and the first of the two to be destroyed would take
    // the connection away from the other.
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    bool exec(const QString& sql)
    {
        QSqlQuery query(QSqlDatabase::database(connectionName()));
        return query.exec(sql);
    }
    // Every row of the statement, its columns joined by "|".
    QStringList rows(const QString& sql)
    {
        // A failed statement comes back as one row naming it, so a comparison fails with the SQL
        // in its output instead of looking like an empty table. A NULL column turns into an empty
        // string: ID 2 with a NULL result reads "2|".
        QSqlQuery query(QSqlDatabase::database(connectionName()));
        QStringList result;
        if (!query.exec(sql))
            return {QStringLiteral("failed: ") + sql};
        while (query.next()) {
            QStringList columns;
            for (int i = 0; i < query.record().count(); ++i)
                columns.append(query.value(i).toString());
            result.append(columns.join(QLatin1Char('|')));
        }
        return result;
    }

private:
    static QString connectionName() { return QStringLiteral("history-test-raw"); }
};

// Gives each test its own temporary storage folder. Tests call open() to create or load the
// history there, fill it with items from row(), read error texts from errors, and usually close
// the history with database.reset() before checking the file through RawFile.
class HistoryDatabaseTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(storage.isValid());
        VNTDatabase::setOfflineStoragePath(storage.path());
    }
    // The path is set through a static call and so outlives the fixture. Clearing it keeps a later
    // test from using a folder that has been deleted.
    void TearDown() override { VNTDatabase::setOfflineStoragePath(QString()); }

    // QML local storage keeps its files in a "Databases" folder below the storage path, with an
    // .sqlite and an .ini file sharing one base name.
    QString basePath() const { return storage.path() + QStringLiteral("/Databases/") + QLatin1String(historyBaseName); }
    QString sqlitePath() const { return basePath() + QStringLiteral(".sqlite"); }
    QString iniPath() const { return basePath() + QStringLiteral(".ini"); }

    // Starts a new history object on the current storage path, as a program start would. The new
    // object is built before the assignment destroys the previous one, so tests that need the old
    // one closed first call database.reset() themselves.
    VNTDatabase& open()
    {
        database = std::make_unique<VNTDatabase>();
        // Connected before loading, because loadDatabase() reports its failures through this
        // signal and they would otherwise be missed.
        QObject::connect(database.get(), &VNTDatabase::error, [this](const QString& text) { errors.append(text); });
        database->setDatabaseName(QStringLiteral("WQTHistory_DB"));
        database->loadDatabase();
        return *database;
    }

    // A finished row as the check list holds it; the list owns it.
    CheckListModelItem* row(const QString& path, const QDateTime& checkDate, R result,
                            const QList<QPair<R, QString>>& messages, const QString& log = QString())
    {
        // Each pair becomes a map with the keys "status" and "messageText", the form in which
        // createItem() takes its messages. An empty list gives a check without messages.
        QVariantList entries;
        for (const auto& message : messages)
            entries.append(QVariantMap{{"status", message.first}, {"messageText", message.second}});
        // Size, type and file date are the same for every row; FoundRowsCarryTheStoredCheck reads
        // these values back. The name "x" differs from the path on purpose of no test comparing
        // it: found rows show the name from the path.
        CheckListModelItem* item = source.createItem(QStringLiteral("x"), QUrl::fromLocalFile(path), 4096,
                                                     QStringLiteral("MXF"), at(1, 10), checkDate, result, true,
                                                     false, entries, log);
        source.append(item);
        return item;
    }

    // Declared first so that it is destroyed last: the history object is gone before its folder is
    // deleted.
    QTemporaryDir storage;
    CheckListModel source;
    std::unique_ptr<VNTDatabase> database;
    QStringList errors;
};

// Checks the new file from three sides: the .ini description, the tables and indexes as SQLite
// lists them, and a real QML engine that opens the same database.
TEST_F(HistoryDatabaseTest, FirstStartCreatesTheLocalStorageLayoutThatQmlOpens)
{
    VNTDatabase& history = open();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

    QSettings ini(iniPath(), QSettings::IniFormat);
    EXPECT_EQ(ini.value("Name").toString(), QStringLiteral("WQTHistory_DB"));
    EXPECT_EQ(ini.value("Version").toString(), QStringLiteral("1.3"));
    EXPECT_EQ(ini.value("Description").toString(), QStringLiteral("Database for Vantrel results"));
    EXPECT_EQ(ini.value("EstimatedSize").toInt(), 1000000);
    EXPECT_EQ(ini.value("Driver").toString(), QStringLiteral("QSQLITE"));

    {
        // The scope ends the second connection before the history writes its next check.
        RawFile raw(sqlitePath());
        // Names sort by byte value, so capitals come before small letters and "checkDateIndex"
        // follows "ResultsMessageIndex". The integer primary key is SQLite's own row ID and adds
        // no index to the list.
        EXPECT_EQ(raw.rows("SELECT type, name, tbl_name FROM sqlite_master ORDER BY type, name"),
                  (QStringList{
                      "index|CheckResultsIDIndex|CheckResults",
                      "index|DetailsCheckIDIndex|DetailedMessageList",
                      "index|FileNameIndex|CheckResults",
                      "index|ResultsCheckIDIndex|ResultsList",
                      "index|ResultsMessageIndex|ResultsList",
                      "index|checkDateIndex|CheckResults",
                      "index|resultStatusIndex|CheckResults",
                      "table|CheckResults|CheckResults",
                      "table|DetailedMessageList|DetailedMessageList",
                      "table|ResultsList|ResultsList",
                  }));
        // SQLite keeps the text of the CREATE statement, so a changed column order, type or even
        // spacing inside the brackets fails here.
        EXPECT_EQ(raw.rows("SELECT sql FROM sqlite_master WHERE name = 'CheckResults'"),
                  QStringList("CREATE TABLE CheckResults(ID INTEGER PRIMARY KEY, FileName TEXT, Type TEXT, Size "
                              "INTEGER, DateTime INTEGER, CheckDate INTEGER, ResultStatus INTEGER)"));
    }

    // One stored check gives the QML side something to count; the expected count below is 1.
    history.addCheckResult(row("/media/a.mxf", at(10, 8), R::CR_OK, {{R::CR_OK, "fine"}}));
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

    QQmlEngine engine;
    engine.setOfflineStoragePath(storage.path());
    QQmlComponent component(&engine);
    // The version asked for must equal the one in the .ini file, or openDatabaseSync() throws and
    // the text lands in "failure". The count starts at -1, so a transaction that did not run can
    // be told from an empty table, which would give 0.
    component.setData(R"(
        import QtQml 2.2
        import QtQuick.LocalStorage 2.0
        QtObject {
            property int count: -1
            property string failure
            Component.onCompleted: {
                try {
                    var db = LocalStorage.openDatabaseSync("WQTHistory_DB", "1.3", "", 1000000);
                    db.readTransaction(function(tx) {
                        count = tx.executeSql("SELECT count(*) AS n FROM CheckResults").rows.item(0).n;
                    });
                } catch (e) {
                    failure = e.message;
                }
            }
        })",
                      QUrl());
    // Component.onCompleted runs inside create(), and the transaction is synchronous, so both
    // properties have their final values once this returns.
    std::unique_ptr<QObject> probe(component.create());
    ASSERT_TRUE(probe) << component.errorString().toStdString();
    EXPECT_EQ(probe->property("failure").toString(), QString());
    EXPECT_EQ(probe->property("count").toInt(), 1);
}

// Builds files of versions 1.1 and 1.2 by hand, with and without their .ini file, loads each one
// and checks that the schema is current and the rows are kept.
TEST_F(HistoryDatabaseTest, OlderFilesUpgradeToTheCurrentSchemaWithTheirData)
{
    // The order matters: entries 0, 3 and 4 are replaced below to make version 1.2. Check 1 has
    // two messages with levels 3 and 1, and check 2 has none, which covers a check whose result
    // can't be derived.
    const QStringList tables11 = {
        "CREATE TABLE CheckResults(ID INTEGER PRIMARY KEY, FileName TEXT, Type TEXT, Size INTEGER, DateTime "
        "INTEGER, CheckDate INTEGER)",
        "CREATE TABLE ResultsList(CheckID INTEGER, Message TEXT, Status INTEGER)",
        "CREATE TABLE DetailedMessageList(CheckID INTEGER, Message TEXT)",
        "INSERT INTO CheckResults VALUES (1, 'file:///a.mxf', 'MXF', 10, '2021-05-01T10:00:00', "
        "'2021-05-10T08:00:00')",
        "INSERT INTO CheckResults VALUES (2, 'file:///b.mxf', 'MXF', 20, '2021-05-01T10:00:00', "
        "'2021-05-10T09:00:00')",
        "INSERT INTO ResultsList VALUES (1, 'late', 3)",
        "INSERT INTO ResultsList VALUES (1, 'refused', 1)",
        "INSERT INTO DetailedMessageList VALUES (1, 'log of a')",
    };
    QStringList tables12 = tables11;
    // Version 1.2 adds the ResultStatus column. Check 1 stores 4 although its lowest message level
    // is 1, so an upgrade that worked the result out again would be noticed.
    tables12[0] = "CREATE TABLE CheckResults(ID INTEGER PRIMARY KEY, FileName TEXT, Type TEXT, Size INTEGER, "
                  "DateTime INTEGER, CheckDate INTEGER, ResultStatus INTEGER)";
    tables12[3] = "INSERT INTO CheckResults VALUES (1, 'file:///a.mxf', 'MXF', 10, '2021-05-01T10:00:00', "
                  "'2021-05-10T08:00:00', 4)";
    tables12[4] = "INSERT INTO CheckResults VALUES (2, 'file:///b.mxf', 'MXF', 20, '2021-05-01T10:00:00', "
                  "'2021-05-10T09:00:00', 2)";

    // For 1.1, check 1 gets the lower of 3 and 1, hence "1|1", and check 2 stays NULL, hence "2|".
    // The cases without a description expect the same results as those with one, so the version
    // has to be recognised from the tables.
    struct Case {
        const char* name;
        QStringList statements;
        const char* iniVersion; // null: the file has lost its description
        QStringList results;    // ID|ResultStatus after loading
    } const cases[] = {
        // 1.1 knew no result column: a check's result is its lowest message level.
        {"1.1", tables11, "1.1", {"1|1", "2|"}},
        {"1.2", tables12, "1.2", {"1|4", "2|2"}},
        {"1.1 without its description", tables11, nullptr, {"1|1", "2|"}},
        {"1.2 without its description", tables12, nullptr, {"1|4", "2|2"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case starts from an empty folder. The "Databases" folder is made again by hand
        // because SQLite creates a missing file but not a missing folder.
        QDir(storage.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(storage.path() + QStringLiteral("/Databases")));
        {
            // The scope closes this connection before the history opens the file and changes its
            // schema.
            RawFile raw(sqlitePath());
            for (const QString& statement : test.statements)
                ASSERT_TRUE(raw.exec(statement)) << statement.toStdString();
        }
        // QSettings writes its values when it is destroyed at the end of this block, so the
        // description is on disk before open() reads it.
        if (test.iniVersion) {
            QSettings ini(iniPath(), QSettings::IniFormat);
            ini.setValue("Name", "WQTHistory_DB");
            ini.setValue("Version", test.iniVersion);
        }

        errors.clear();
        open();
        EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
        // Holds for the cases without an .ini file too: loading has to write a new description,
        // not just correct an old one.
        EXPECT_EQ(QSettings(iniPath(), QSettings::IniFormat).value("Version").toString(), QStringLiteral("1.3"));
        database.reset();

        RawFile raw(sqlitePath());
        EXPECT_EQ(raw.rows("SELECT ID, ResultStatus FROM CheckResults ORDER BY ID"), test.results);
        EXPECT_EQ(raw.rows("SELECT Message, Status FROM ResultsList ORDER BY Status"),
                  (QStringList{"refused|1", "late|3"}));
        EXPECT_EQ(raw.rows("SELECT Message FROM DetailedMessageList"), QStringList("log of a"));
        // The old files had no indexes, so all six found here were added by the upgrade.
        EXPECT_EQ(raw.rows("SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name"),
                  (QStringList{"DetailsCheckIDIndex", "FileNameIndex", "ResultsCheckIDIndex", "ResultsMessageIndex",
                               "checkDateIndex", "resultStatusIndex"}));
    }
}

// Covers two incomplete states: a current database whose .ini file is gone, which must keep its
// check, and a file of zero bytes, which must be set up like a new one.
TEST_F(HistoryDatabaseTest, CurrentFileWithoutDescriptionOrEmptyFileLoadsCleanly)
{
    // The history is closed before its description is removed, so that the next open() starts from
    // the files alone.
    open().addCheckResult(row("/media/a.mxf", at(10, 8), R::CR_OK, {{R::CR_OK, "fine"}}));
    database.reset();
    ASSERT_TRUE(QFile::remove(iniPath()));

    open();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    QSettings ini(iniPath(), QSettings::IniFormat);
    EXPECT_EQ(ini.value("Version").toString(), QStringLiteral("1.3"));
    EXPECT_EQ(ini.value("Name").toString(), QStringLiteral("WQTHistory_DB"));
    database.reset();
    EXPECT_EQ(RawFile(sqlitePath()).rows("SELECT count(*) FROM CheckResults"), QStringList("1"));

    // A file without tables is a new database, description or not.
    ASSERT_TRUE(QFile::remove(iniPath()));
    ASSERT_TRUE(QFile::remove(sqlitePath()));
    // SQLite accepts a file of zero bytes as a valid database without tables, so opening succeeds
    // and the missing schema has to be noticed separately.
    QFile empty(sqlitePath());
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    open();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(QSettings(iniPath(), QSettings::IniFormat).value("Version").toString(), QStringLiteral("1.3"));
}

// Each case spoils the storage in its own way and expects exactly one error text from loading. The
// history object of the last case is then used to show that later operations also end in signals
// and harmless return values.
TEST_F(HistoryDatabaseTest, FailuresAreReportedOnlyThroughTheErrorSignal)
{
    struct Case {
        const char* name;
        std::function<void(HistoryDatabaseTest&)> prepare;
        QStringList loadErrors;
    } const cases[] = {
        {"unknown version",
         [](HistoryDatabaseTest& test) {
             test.open();
             test.database.reset();
             // The temporary QSettings object is destroyed at the end of this statement, which
             // writes the version to disk. The history was closed just before, so it can't
             // interfere.
             QSettings(test.iniPath(), QSettings::IniFormat).setValue("Version", "2.0");
         },
         {"unsupported database version: 2.0"}},
        {"storage folder is a file",
         [](HistoryDatabaseTest& test) {
             // A plain file stands where the storage folder should be, so no "Databases" folder
             // can be made below it.
             QFile blocker(test.storage.path() + QStringLiteral("/blocked"));
             ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
             VNTDatabase::setOfflineStoragePath(blocker.fileName());
         },
         {"Error opening database"}},
        {"no storage folder set",
         [](HistoryDatabaseTest&) { VNTDatabase::setOfflineStoragePath(QString()); },
         {"Error opening database"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QDir(storage.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(storage.path()));
        // The previous case may have left another path or none, so the path is set again before
        // each prepare step.
        VNTDatabase::setOfflineStoragePath(storage.path());
        test.prepare(*this);
        // Cleared after prepare(), which may itself open a history, so that the comparison sees
        // the errors of this load alone.
        errors.clear();
        open();
        EXPECT_EQ(errors, test.loadErrors);
    }

    // The last database never opened: every operation fails through the signal and returns.
    errors.clear();
    // Two texts are expected from each operation: first the step that failed, then the operation
    // it belonged to.
    database->addCheckResult(row("/media/a.mxf", at(10, 8), R::CR_OK, {}));
    EXPECT_EQ(errors, (QStringList{"can't start transaction", "error adding check result"}));
    errors.clear();
    // A failure returns ".", the same text a found row holds while its log is not loaded. An empty
    // string means something else: the check has no stored log.
    EXPECT_EQ(database->getDetailedMessages(QStringLiteral("1")), QStringLiteral("."));
    EXPECT_EQ(errors, (QStringList{"can't start transaction", "error getting details"}));
    errors.clear();
    CheckListModel found;
    database->getCheckHistoryResults(&found, {4}, QString(), at(1, 0), at(30, 0), false);
    EXPECT_EQ(found.getCount(), 0);
    EXPECT_EQ(errors, (QStringList{"can't start transaction", "error getting results"}));
}

// Breaks the storing of a check at its log and then shows that the rows for the check and its
// messages are not left behind either.
TEST_F(HistoryDatabaseTest, AFailedStepStoresNothingOfTheCheck)
{
    VNTDatabase& history = open();
    // With the log table gone, adding a check that has a log must fail at that step, while the
    // other two tables still accept rows.
    ASSERT_TRUE(history.query(QStringLiteral("DROP TABLE DetailedMessageList")));
    history.addCheckResult(row("/media/a.mxf", at(10, 8), R::CR_OK, {{R::CR_OK, "fine"}}, "log"));
    ASSERT_EQ(errors.size(), 2);
    // Only the start is compared, because the rest of the text is the database's own description
    // of the failure.
    EXPECT_TRUE(errors[0].startsWith("error inserting check result detailed message: ")) << errors[0].toStdString();
    EXPECT_EQ(errors[1], QStringLiteral("error adding check result"));

    EXPECT_FALSE(history.query(QStringLiteral("SELEC 1")));
    EXPECT_TRUE(errors.last().startsWith("Error executing 'SELEC 1' ")) << errors.last().toStdString();

    // Closed first, so the counts come from what really reached the file and not from a
    // transaction still open.
    database.reset();
    RawFile raw(sqlitePath());
    EXPECT_EQ(raw.rows("SELECT count(*) FROM CheckResults"), QStringList("0"));
    EXPECT_EQ(raw.rows("SELECT count(*) FROM ResultsList"), QStringList("0"));
}

// Adds five checks, on 9, 10 and 11 May, chosen so that each search case separates at least one
// from the others. search() runs a query into "found" and returns the file names for comparing.
class HistorySearchTest : public HistoryDatabaseTest {
protected:
    void SetUp() override
    {
        HistoryDatabaseTest::SetUp();
        VNTDatabase& history = open();
        history.addCheckResult(row("/media/day/A001.mxf", at(10, 8), R::CR_OK,
                                   {{R::CR_None, ""}, {R::CR_OK, "all fine"}}, "INFO: a"));
        // Half past eleven at night lies inside a search that ends on the 10th, and the check
        // below, at midnight on the 11th, lies just outside it. The same message is given twice to
        // test how repeats are stored and shown.
        history.addCheckResult(row("/media/day/B_002.mxf", at(10, 23, 30), R::CR_Warning,
                                   {{R::CR_Warning, "audio level low"}, {R::CR_Warning, "audio level low"}}));
        history.addCheckResult(row("/media/day/C%03.mxf", at(11, 0), R::CR_Refused, {{R::CR_Refused, "100% sure"}}));
        history.addCheckResult(row("/media/day/D004.mxf", at(9, 12), R::CR_Refused_User,
                                   {{R::CR_Refused_User, "user option"}}));
        // Has a log but no messages, so no search here is expected to return it.
        history.addCheckResult(row("/media/day/E005.mxf", at(10, 9), R::CR_OK, {}, "INFO: e"));
        ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    }

    // The names are sorted, so the expected lists don't depend on the order of the query. "found"
    // keeps its own order: an index into the returned names is not a row number in "found". Each
    // call replaces the rows of the one before.
    QStringList search(const QVariantList& statuses, const QString& keyword, const QDateTime& start,
                       const QDateTime& end)
    {
        database->getCheckHistoryResults(&found, statuses, keyword, start, end, true);
        QStringList names;
        for (int i = 0; i < found.getCount(); ++i)
            names.append(found.get(i)->getFileName());
        names.sort();
        return names;
    }

    CheckListModel found;
    const QVariantList all{R::CR_OK, R::CR_Warning, R::CR_Refused_User, R::CR_Refused};
};

TEST_F(HistorySearchTest, DatesKeywordsAndResultsSelectChecks)
{
    const QVariantList refused{R::CR_Refused_User, R::CR_Refused};
    // "%" and "_" are wildcards in SQL LIKE and would match every check if passed on as they are;
    // here they find just C and B. With the start at 08:30, A at 08:00 drops out and B at 23:30
    // stays. The keyword "d004" finds "D004.mxf", so case is ignored.
    struct Case {
        const char* name;
        QVariantList statuses;
        QString keyword;
        QDateTime start;
        QDateTime end;
        QStringList expected;
    } const cases[] = {
        // The end date counts to the end of its day; E has no messages and is never found.
        {"one whole day", all, "", at(10, 0), at(10, 0), {"A001.mxf", "B_002.mxf"}},
        {"start keeps its time of day", all, "", at(10, 8, 30), at(10, 0), {"B_002.mxf"}},
        {"percent matches itself", all, "%", at(9, 0), at(11, 0), {"C%03.mxf"}},
        {"underscore matches itself", all, "_", at(9, 0), at(11, 0), {"B_002.mxf"}},
        {"escape character matches itself", all, "^", at(9, 0), at(11, 0), {}},
        {"keyword in a message", all, "audio", at(9, 0), at(11, 0), {"B_002.mxf"}},
        {"keyword in a file name", all, "d004", at(9, 0), at(11, 0), {"D004.mxf"}},
        {"both kinds of refusal", refused, "", at(9, 0), at(11, 0), {"C%03.mxf", "D004.mxf"}},
        {"OK only", {R::CR_OK}, "", at(9, 0), at(11, 0), {"A001.mxf"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(search(test.statuses, test.keyword, test.start, test.end), test.expected);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

    // No result asked for: the list is emptied without a query.
    ASSERT_GT(found.getCount(), 0);
    // Without this table a search query would fail and raise an error, so an empty error list
    // shows that none was run.
    database->query(QStringLiteral("DROP TABLE ResultsList"));
    errors.clear();
    EXPECT_EQ(search({}, "", at(9, 0), at(11, 0)), QStringList());
    EXPECT_TRUE(errors.isEmpty());
}

// Compares found rows with what the fixture stored, fetches their logs by ID, and finally reads
// the file itself to see what the model doesn't show.
TEST_F(HistorySearchTest, FoundRowsCarryTheStoredCheck)
{
    ASSERT_EQ(search({R::CR_OK, R::CR_Warning}, "", at(10, 0), at(10, 0)), (QStringList{"A001.mxf", "B_002.mxf"}));
    for (int i = 0; i < found.getCount(); ++i) {
        const CheckListModelItem* item = found.get(i);
        SCOPED_TRACE(item->getFileName().toStdString());
        EXPECT_FALSE(item->getSelected());
        EXPECT_TRUE(item->getExpanded());
        // A search does not load logs; "." marks one that has yet to be fetched with
        // getDetailedMessages().
        EXPECT_EQ(item->getDetailedMessages(), QStringLiteral("."));
        EXPECT_EQ(item->getSize(), 4096u);
        EXPECT_EQ(item->getType(), QStringLiteral("MXF"));
        EXPECT_EQ(item->getDate(), at(1, 10));
        EXPECT_EQ(item->getUrl(), QUrl::fromLocalFile(QStringLiteral("/media/day/") + item->getFileName()));
        const MessagesListModel* messages = item->getMessages();
        ASSERT_NE(messages, nullptr);
        // The placeholder head is never stored; a repeated message is stored twice, shown once.
        ASSERT_EQ(messages->getCount(), 1);
        if (item->getFileName() == QLatin1String("A001.mxf")) {
            EXPECT_EQ(item->getResultStatus(), R::CR_OK);
            EXPECT_EQ(item->getCheckDate(), at(10, 8));
            EXPECT_EQ(messages->get(0)->getMessageText(), QStringLiteral("all fine"));
            EXPECT_EQ(database->getDetailedMessages(item->getUid()), QStringLiteral("INFO: a"));
        } else {
            EXPECT_EQ(item->getResultStatus(), R::CR_Warning);
            EXPECT_EQ(item->getCheckDate(), at(10, 23, 30));
            EXPECT_EQ(messages->get(0)->getStatus(), R::CR_Warning);
            // B was stored without a log, which gives an empty string and no error. The unknown ID
            // 999 below behaves the same way.
            EXPECT_EQ(database->getDetailedMessages(item->getUid()), QString());
        }
    }
    EXPECT_EQ(database->getDetailedMessages(QStringLiteral("999")), QString());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

    database.reset();
    RawFile raw(sqlitePath());
    // "^" is the escape character, so "^_" and "^%" stand for the characters themselves. File
    // names are stored as URLs, in which "%" is written "%25": "C%03.mxf" is stored as
    // "C%2503.mxf". B appears twice because the join gives one row for each stored message.
    EXPECT_EQ(raw.rows("SELECT FileName, Status, Message FROM CheckResults JOIN ResultsList ON ID = CheckID "
                       "WHERE FileName LIKE '%B^_002%' ESCAPE '^' OR FileName LIKE '%C^%%' ESCAPE '^' ORDER BY ID"),
              (QStringList{"file:///media/day/B_002.mxf|3|audio level low",
                           "file:///media/day/B_002.mxf|3|audio level low", "file:///media/day/C%2503.mxf|1|100% sure"}));
}

// The history file is input: a level no program wrote comes back as the number stored.
TEST_F(HistorySearchTest, StoredLevelsOutsideTheKnownOnesReadBackAsStored)
{
    // Changes the level of the message and leaves the check's own result at OK, so the search for
    // OK checks still finds A.
    ASSERT_TRUE(database->query(QStringLiteral("UPDATE ResultsList SET Status = 1000000 WHERE Message = 'all fine'")));
    ASSERT_EQ(search({R::CR_OK}, "", at(10, 0), at(10, 0)), QStringList{"A001.mxf"});
    const MessagesListModel* messages = found.get(0)->getMessages();
    ASSERT_NE(messages, nullptr);
    ASSERT_EQ(messages->getCount(), 1);
    EXPECT_EQ(static_cast<int>(messages->get(0)->getStatus()), 1000000);
}

// The report dialog's call: the ticked found rows fetch their stored logs once, and only they.
TEST_F(HistorySearchTest, AReportOfTickedRowsLoadsTheirStoredLogsOnce)
{
    // All four rows are found, but only A, which has a log, and C, which has none, are ticked
    // below. B and D serve to show that unticked rows are left alone.
    ASSERT_EQ(search(all, "", at(9, 0), at(11, 0)), (QStringList{"A001.mxf", "B_002.mxf", "C%03.mxf", "D004.mxf"}));
    QStringList ticked;
    for (int i = 0; i < found.getCount(); ++i) {
        const QString name = found.get(i)->getFileName();
        if (name == QLatin1String("A001.mxf") || name == QLatin1String("C%03.mxf")) {
            found.setProperty(i, QStringLiteral("selected"), true);
            ticked.append(name);
        }
    }
    // Created after the ticking, so the change signals caused by setting "selected" are not
    // counted.
    QSignalSpy changes(&found, &QAbstractItemModel::dataChanged);

    program::registerTypes();
    ReportGenerator generator;
    QList<QUrl> opened;
    // Replaces the opening of the finished document with a list, so that the test can count the
    // calls.
    generator.setDocumentOpener([&opened](const QUrl& url) { opened.append(url); });
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("reportGenerator"), &generator);
    engine.rootContext()->setContextProperty(QStringLiteral("historyList"), &found);
    engine.rootContext()->setContextProperty(QStringLiteral("history"), database.get());
    engine.rootContext()->setContextProperty(QStringLiteral("destination"),
                                             QUrl::fromLocalFile(storage.filePath(QStringLiteral("history.pdf"))));
    // Evaluated as a QML expression, so the conversion of the arguments from QML to C++ is tested
    // as well. The names used in it are the context properties set above.
    QQmlExpression call(engine.rootContext(), nullptr,
                        QStringLiteral("reportGenerator.generateReport(historyList, history, destination, "
                                       "'N', 'F', 'T', '', false)"));
    const QVariant result = call.evaluate();
    ASSERT_FALSE(call.hasError()) << call.error().toString().toStdString();
    EXPECT_TRUE(result.toBool());
    EXPECT_EQ(opened.size(), 1);

    const auto& files = generator.getReport().files;
    ASSERT_EQ(files.size(), 2u);
    for (const auto& file : files) {
        SCOPED_TRACE(file.fileName.toStdString());
        EXPECT_TRUE(ticked.contains(file.fileName));
        // C has no stored log, so its "." must have become an empty string in the report.
        EXPECT_EQ(file.detailedMessages, file.fileName == QLatin1String("A001.mxf") ? QStringLiteral("INFO: a") : QString());
    }
    for (int i = 0; i < found.getCount(); ++i) {
        if (!found.get(i)->getSelected()) {
            EXPECT_EQ(found.get(i)->getDetailedMessages(), QStringLiteral("."));
        }
    }
    // Loading changes two rows, A and C, but is announced by one signal. Its third argument lists
    // the roles, and just the log role may be in it.
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(2).value<QVector<int>>(), QVector<int>{CheckListModel::DetailedMessagesRole});

    // Neither ticked row holds "." any more, and C's empty log also counts as loaded, so a second
    // call changes nothing.
    found.loadDetailedMessagesForSelectedItems(database.get());
    EXPECT_EQ(changes.count(), 1) << "loaded logs are not fetched again";
    // A missing list is refused with false and without an error signal from the history.
    EXPECT_FALSE(generator.generateReport(nullptr, database.get(), QUrl(), {}, {}, {}, {}, false));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

// Uses the real clock, because the age limit is counted from today. Checks of 100 and 10 days ago
// lie well to either side of it, so the exact moment of the run doesn't matter.
TEST_F(HistoryDatabaseTest, ClearingDeletesChecksOlderThanNinetyDays)
{
    VNTDatabase& history = open();
    const QDateTime now = QDateTime::currentDateTime();
    history.addCheckResult(row("/media/old.mxf", now.addDays(-100), R::CR_OK, {{R::CR_OK, "old"}}, "old log"));
    history.addCheckResult(row("/media/recent.mxf", now.addDays(-10), R::CR_OK, {{R::CR_OK, "recent"}}, "recent log"));
    history.clearOldResults();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

    database.reset();
    RawFile raw(sqlitePath());
    // The old check has to go from all three tables; its messages and log would otherwise stay
    // behind with a CheckID that belongs to no check.
    EXPECT_EQ(raw.rows("SELECT FileName FROM CheckResults"), QStringList("file:///media/recent.mxf"));
    EXPECT_EQ(raw.rows("SELECT Message FROM ResultsList"), QStringList("recent"));
    EXPECT_EQ(raw.rows("SELECT Message FROM DetailedMessageList"), QStringList("recent log"));
}

// A date can be null, accepted, or neither. 30 February can't exist and counts as null, and so
// does year 1 although it is a real date. The last day of 1999 is not null but still refused, and
// the first day of 2000 is the earliest accepted here.
TEST(DateHelperTest, NullAndAcceptedDates)
{
    const DateHelper helper;
    struct Case {
        const char* name;
        QDateTime date;
        bool isNull;
        bool isValid;
    } const cases[] = {
        {"null", helper.nullDate(), true, false},
        {"invalid", QDateTime(QDate(2021, 2, 30), QTime(0, 0)), true, false},
        {"year 1", QDateTime(QDate(1, 1, 1), QTime(0, 0)), true, false},
        {"year 1999", QDateTime(QDate(1999, 12, 31), QTime(23, 59)), false, false},
        {"year 2000", QDateTime(QDate(2000, 1, 1), QTime(0, 0)), false, true},
        {"today", QDateTime::currentDateTime(), false, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(helper.isNullDate(test.date), test.isNull);
        EXPECT_EQ(helper.isValidDate(test.date), test.isValid);
    }
}

} // namespace
