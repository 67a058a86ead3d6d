// The history database.
#include "history/VNTDatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSqlError>
#include <QSqlRecord>
#include <QUrl>
#include <QtDebug>

#include "check/LocalPath.h"
#include "check/MXFFileLoader.h"
#include "models/CheckListModel.h"
#include "models/CheckListModelItem.h"

namespace {

// Schema "1.3" as a new file gets it, statement by statement.
constexpr const char* schemaStatements[] = {
    "CREATE TABLE CheckResults(ID INTEGER PRIMARY KEY, FileName TEXT, Type TEXT, Size INTEGER, DateTime INTEGER, "
    "CheckDate INTEGER, ResultStatus INTEGER)",
    "CREATE TABLE ResultsList(CheckID INTEGER, Message TEXT, Status INTEGER)",
    "CREATE TABLE DetailedMessageList(CheckID INTEGER, Message TEXT)",
    "CREATE INDEX checkDateIndex ON CheckResults(CheckDate)",
    "CREATE INDEX resultStatusIndex ON CheckResults(ResultStatus)",
    "CREATE INDEX FileNameIndex ON CheckResults(FileName)",
    "CREATE INDEX CheckResultsIDIndex ON CheckResults(ID)",
    "CREATE INDEX ResultsCheckIDIndex ON ResultsList(CheckID)",
    "CREATE INDEX ResultsMessageIndex ON ResultsList(Message)",
    "CREATE INDEX DetailsCheckIDIndex ON DetailedMessageList(CheckID)",
};

// 1.1 had no ResultStatus: each check gets the lowest level among its messages.
constexpr const char* upgrade11to12[] = {
    "ALTER TABLE CheckResults ADD ResultStatus INTEGER",
    "UPDATE CheckResults SET resultStatus = ( select min( status ) FROM ResultsList WHERE ResultsList.CheckID = "
    "CheckResults.ID )",
};

// 1.2 had no indexes; the upgrade creates all of them but CheckResultsIDIndex.
constexpr const char* upgrade12to13[] = {
    schemaStatements[3], schemaStatements[4], schemaStatements[5],
    schemaStatements[7], schemaStatements[8], schemaStatements[9],
};

// The version upgradeSchema works towards. A new schema step needs this constant,
// schemaStatements, an upgrade array, a branch in upgradeSchema and a test in versionOfTables
// changed together, or new and upgraded files drift apart.
constexpr char currentVersion[] = "1.3";
constexpr char messageSelect[] = "SELECT * FROM ResultsList WHERE CheckID =?";
constexpr char detailsSelect[] = "SELECT * FROM DetailedMessageList WHERE CheckID =?";

QString& storagePath()
{
    static QString path;
    return path;
}

// LIKE pattern that finds text anywhere, with "^" escaping so "%" and "_" match only themselves.
QString containsPattern(const QString& text)
{
    // The text "50%_a" becomes "%50^%^_a%". An empty text gives "%%", which matches every string.
    // SQL that uses the pattern must say escape '^'.
    QString pattern(QLatin1Char('%'));
    for (const QChar c : text) {
        if (c == QLatin1Char('^') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            pattern += QLatin1Char('^');
        pattern += c;
    }
    return pattern + QLatin1Char('%');
}

// The driver stores a date-time as ISO 8601 text of its own time spec; in local time every
// stored value compares in time order as text.
QVariant storedDateTime(const QDateTime& value)
{
    // Used for the values written and for the bounds they are compared with; a bound in another
    // time spec would be text of another form and compare wrongly. An invalid value is passed on
    // without conversion.
    return value.isValid() ? QVariant(value.toLocalTime()) : QVariant(value);
}

} // namespace

VNTDatabase::VNTDatabase(QObject* parent)
    : QObject(parent), database(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE")))
{
}

VNTDatabase::~VNTDatabase()
{
    // Queries and handles that refer to the connection must go before removeDatabase, or Qt warns
    // that the connection is still in use. So the member queries are emptied first, then the file
    // is closed and the member handle dropped.
    messageQuery = QSqlQuery();
    detailsQuery = QSqlQuery();
    database.close();
    database = QSqlDatabase();
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
}

void VNTDatabase::setOfflineStoragePath(const QString& path)
{
    storagePath() = path;
}

QString VNTDatabase::offlineStoragePath()
{
    return storagePath();
}

void VNTDatabase::setDatabaseName(const QString& name)
{
    // Setting the same name again sends no signal. A new name does not touch an open file; it
    // takes effect at the next loadDatabase.
    if (name == databaseName)
        return;
    databaseName = name;
    emit databaseNameChanged();
}

void VNTDatabase::loadDatabase()
{
    // The file name is the MD5 of the database name in hex, 32 characters whatever the name holds,
    // so the same name leads to the same pair of files at each start.
    const QString baseName =
        QString::fromLatin1(QCryptographicHash::hash(databaseName.toUtf8(), QCryptographicHash::Md5).toHex());
    const QString folder = offlineStoragePath() + QStringLiteral("/Databases");
    // Without a storage folder the path would fall to the file-system root.
    if (offlineStoragePath().isEmpty() || !QDir().mkpath(folder)) {
        emit error(QStringLiteral("Error opening database"));
        prepareQueries();
        return;
    }
    const QString basePath = folder + QLatin1Char('/') + baseName;
    const QString sqlitePath = basePath + QStringLiteral(".sqlite");
    const QString iniPath = basePath + QStringLiteral(".ini");

    // Must be read before the open below, because SQLite creates a missing file when it is opened.
    const bool created = !QFile::exists(sqlitePath);
    QString version;
    QSettings ini(iniPath, QSettings::IniFormat);
    // A description left behind without its database is rewritten too: its old version would make
    // upgradeSchema believe the tables exist, while the empty one makes it create them.
    if (created || !QFile::exists(iniPath)) {
        ini.setValue(QStringLiteral("Name"), databaseName);
        ini.setValue(QStringLiteral("Version"), QString());
        ini.setValue(QStringLiteral("Description"), QStringLiteral("Database for Vantrel results"));
        ini.setValue(QStringLiteral("EstimatedSize"), 1000000);
        ini.setValue(QStringLiteral("Driver"), QStringLiteral("QSQLITE"));
    } else {
        version = ini.value(QStringLiteral("Version")).toString();
    }

    // The name of a connection takes effect when it is opened, so a second load has to close the
    // first file.
    if (database.isOpen())
        database.close();
    database.setDatabaseName(sqlitePath);
    if (database.open()) {
        // A file whose description was lost keeps its tables: they tell its version, and
        // creating them again would fail.
        if (version.isEmpty() && !created)
            version = versionOfTables();
        version = upgradeSchema(version);
        // upgradeSchema returns the version really reached. After a failed step that is the
        // version before the step, so the next load tries the same step again.
        ini.setValue(QStringLiteral("Version"), version);
    } else {
        emit error(QStringLiteral("Error opening database"));
    }
    ini.sync();
    prepareQueries();
}

// Also when opening failed: the queries then fail, and report, when they are run.
void VNTDatabase::prepareQueries()
{
    messageQuery = QSqlQuery(database);
    messageQuery.prepare(QLatin1String(messageSelect));
    detailsQuery = QSqlQuery(database);
    detailsQuery.prepare(QLatin1String(detailsSelect));
}

// Looks for the marks the versions left, oldest first: no CheckResults table gives an empty
// version, so the schema gets created; a table without ResultStatus is 1.1; one without
// checkDateIndex is 1.2; the rest counts as current.
QString VNTDatabase::versionOfTables() const
{
    if (!database.tables().contains(QStringLiteral("CheckResults"), Qt::CaseInsensitive))
        return {};
    if (database.record(QStringLiteral("CheckResults")).indexOf(QStringLiteral("ResultStatus")) < 0)
        return QStringLiteral("1.1");
    QSqlQuery index(database);
    index.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name = 'checkDateIndex'"));
    return index.next() ? QString::fromLatin1(currentVersion) : QStringLiteral("1.2");
}

// Walks the version up step by step and returns where it ended. The tests follow each other
// without else, so a 1.1 file becomes 1.2 and then 1.3 in one call. A failed step leaves the
// version as it was, so later steps are passed over.
QString VNTDatabase::upgradeSchema(QString version)
{
    // Each step is one transaction that stops at its first failing statement.
    const auto runAll = [this](const auto& statements) {
        // SQLite takes CREATE and ALTER into the transaction, so a failing statement also undoes
        // the ones before it and the step can be run again from its start.
        return transaction([&] {
            for (const char* statement : statements) {
                if (!query(QLatin1String(statement)))
                    return false;
            }
            return true;
        });
    };

    if (version.isEmpty()) {
        qDebug() << "creating database";
        if (runAll(schemaStatements))
            version = QString::fromLatin1(currentVersion);
        else
            emit error(QStringLiteral("error creating database structure"));
    }
    if (version == QLatin1String("1.1")) {
        qDebug() << "updating database from 1.1 to 1.2";
        if (runAll(upgrade11to12))
            version = QStringLiteral("1.2");
        else
            emit error(QStringLiteral("error updating database structure"));
    }
    if (version == QLatin1String("1.2")) {
        qDebug() << "updating database from 1.2 to 1.3";
        if (runAll(upgrade12to13))
            version = QString::fromLatin1(currentVersion);
        else
            emit error(QStringLiteral("error updating database structure"));
    }
    if (version == QLatin1String(currentVersion))
        qDebug() << "database up to date";
    else
        emit error(QStringLiteral("unsupported database version: ") + version);
    return version;
}

// SQLite does not nest transactions: calling this from inside a step fails at the start, and the
// inner step does not run. The result is true when the step ran, returned true and was committed.
bool VNTDatabase::transaction(const std::function<bool()>& step)
{
    if (!database.transaction()) {
        emit error(QStringLiteral("can't start transaction"));
        return false;
    }
    if (!step()) {
        if (!database.rollback())
            emit error(QStringLiteral("can't rollback transaction"));
        return false;
    }
    // A failed commit can leave the transaction open, and then no later one could start, so it is
    // rolled back here.
    if (!database.commit()) {
        emit error(QStringLiteral("can't commit transaction"));
        database.rollback();
        return false;
    }
    return true;
}

bool VNTDatabase::query(const QString& sql)
{
    const QSqlQuery result = database.exec(sql);
    if (result.isActive())
        return true;
    emit error(QStringLiteral("Error executing '") + sql + QStringLiteral("' ") + result.lastError().text());
    return false;
}

// A null item starts no transaction and ends in the general error. A failing insert reports its
// own error first, then returns false so that the transaction drops the rows already written, and
// the general error follows.
void VNTDatabase::addCheckResult(CheckListModelItem* item)
{
    const bool stored = item && transaction([&] {
        QSqlQuery insert(database);
        insert.prepare(QStringLiteral(
            "INSERT INTO CheckResults (FileName,Type,Size,DateTime,CheckDate,ResultStatus) VALUES (?, ?, ?, ?, ?, ?)"));
        insert.addBindValue(item->getUrl());
        insert.addBindValue(item->getType());
        insert.addBindValue(QVariant::fromValue<quint64>(item->getSize()));
        insert.addBindValue(storedDateTime(item->getDate()));
        insert.addBindValue(storedDateTime(item->getCheckDate()));
        insert.addBindValue(static_cast<int>(item->getResultStatus()));
        if (!insert.exec()) {
            emit error(QStringLiteral("error inserting check result: ") + insert.lastError().text());
            return false;
        }
        bool isNumber = false;
        // ID is the INTEGER PRIMARY KEY and is not bound above, so SQLite picks it and hands it
        // back as the last insert id. The messages and the log below are tied to the check through
        // it.
        const qlonglong id = insert.lastInsertId().toLongLong(&isNumber);
        if (!isNumber)
            return false;

        if (const MessagesListModel* messages = item->getMessages()) {
            QSqlQuery message(database);
            message.prepare(QStringLiteral("INSERT INTO ResultsList (CheckID, Message, Status) VALUES(?, ?, ?)"));
            for (int row = 0; row < messages->getCount(); ++row) {
                const CheckMessage* entry = messages->get(row);
                // The empty head line a running check shows is no finding.
                if (entry->getStatus() == QCheckResult::CR_None && entry->getMessageText().isEmpty())
                    continue;
                // exec has set the bind position back to the start, so the statement prepared once
                // takes three new values on each pass.
                message.addBindValue(id);
                message.addBindValue(entry->getMessageText());
                message.addBindValue(static_cast<int>(entry->getStatus()));
                if (!message.exec()) {
                    emit error(QStringLiteral("error inserting check result message: ") + message.lastError().text());
                    return false;
                }
            }
        }

        if (!item->getDetailedMessages().isEmpty()) {
            QSqlQuery details(database);
            details.prepare(QStringLiteral("INSERT INTO DetailedMessageList (CheckID, Message) VALUES(?, ?)"));
            details.addBindValue(id);
            details.addBindValue(item->getDetailedMessages());
            if (!details.exec()) {
                emit error(QStringLiteral("error inserting check result detailed message: ") +
                           details.lastError().text());
                return false;
            }
        }
        return true;
    });
    if (!stored)
        emit error(QStringLiteral("error adding check result"));
}

// Collects the rows in a local list inside a transaction and hands them over in one piece after
// the commit, so a failure midway leaves no partial result in the table.
void VNTDatabase::getCheckHistoryResults(CheckListModel* model, const QVariantList& statusArray,
                                         const QString& keyword, const QDateTime& startDate,
                                         const QDateTime& endDate, bool defaultHistoryMessageExpanded)
{
    if (!model)
        return;
    model->clear();
    // With no status the condition below would read "AND ( )", which is not valid SQL; an empty
    // choice simply finds nothing.
    if (statusArray.isEmpty())
        return;

    QList<CheckListModelItem*> found;
    const bool done = transaction([&] {
        QDateTime endOfDay(endDate);
        // An endDate at 10:00 becomes 23:59:59.999 of the same day, and BETWEEN includes both
        // bounds. startDate is used with the time it carries.
        endOfDay.setTime(QTime(23, 59, 59, 999));

        QString sql = QStringLiteral(
            "SELECT CheckResults.* FROM CheckResults join resultsList on checkresults.id = resultslist.checkId "
            "WHERE checkDate BETWEEN ? AND ? AND ( filename like ? escape '^' OR resultsList.message like ? "
            "escape '^' ) ");
        // AND binds tighter than OR, so without the parentheses the date and keyword tests would
        // hold for the first status alone. Statuses 1 and 3 give "resultStatus = 1 OR resultStatus
        // = 3".
        sql += QStringLiteral(" AND ( ");
        for (int i = 0; i < statusArray.size(); ++i) {
            if (i > 0)
                sql += QStringLiteral(" OR ");
            sql += QStringLiteral(" resultStatus = ") +
                   QString::number(static_cast<int>(QCheckResult::fromVariant(statusArray.at(i))));
        }
        sql += QStringLiteral(" ) ");
        // The join gives one row for each matching message; grouping by ID folds them into one row
        // per check.
        sql += QStringLiteral(" group by checkresults.id ");

        QSqlQuery select(database);
        select.prepare(sql);
        select.addBindValue(storedDateTime(startDate));
        select.addBindValue(storedDateTime(endOfDay));
        // File names are stored as URLs, so the keyword is matched in its URL form.
        select.addBindValue(containsPattern(MXFFileLoader::getUrlComponent(keyword)));
        select.addBindValue(containsPattern(keyword));
        if (!select.exec()) {
            qDebug() << sql;
            emit error(QStringLiteral("error querying check results ") + select.lastError().text());
            return false;
        }

        while (select.next()) {
            const QString id = select.value(QStringLiteral("ID")).toString();
            const QUrl url(select.value(QStringLiteral("FileName")).toString(), QUrl::TolerantMode);
            auto* messages = new MessagesListModel(model);
            messageQuery.bindValue(0, id);
            // A check whose messages cannot be read is still listed; the error is reported and the
            // loop goes on.
            if (messageQuery.exec()) {
                while (messageQuery.next()) {
                    messages->append(new CheckMessage(QCheckResult::fromVariant(messageQuery.value(QStringLiteral("Status"))),
                                                      messageQuery.value(QStringLiteral("Message")).toString(), messages));
                }
            } else {
                qDebug() << messageQuery.lastQuery();
                emit error(QStringLiteral("error getting messages ") + messageQuery.lastError().text());
            }
            messageQuery.finish();
            // The "." stands for a log not loaded yet;
            // CheckListModel::loadDetailedMessagesForSelectedItems fetches it when needed, which
            // keeps the logs out of this search.
            found.append(new CheckListModelItem(
                id, url, localpath::readableFileName(url), MXFFileLoader::getFilePath(url),
                select.value(QStringLiteral("Size")).toULongLong(), select.value(QStringLiteral("Type")).toString(),
                select.value(QStringLiteral("DateTime")).toDateTime(),
                select.value(QStringLiteral("CheckDate")).toDateTime(),
                QCheckResult::fromVariant(select.value(QStringLiteral("ResultStatus"))), false,
                defaultHistoryMessageExpanded, messages, QStringLiteral("."), 0, model));
        }
        return true;
    });

    if (!done) {
        // The commit can fail after items were built. They are not rows of the model yet, so they
        // are deleted here.
        qDeleteAll(found);
        emit error(QStringLiteral("error getting results"));
        return;
    }
    QVariantList rows;
    rows.reserve(found.size());
    for (CheckListModelItem* item : qAsConst(found))
        rows.append(QVariant::fromValue<QObject*>(item));
    model->appendAll(rows);
}

QString VNTDatabase::getDetailedMessages(const QString& id)
{
    QString log;
    const bool done = transaction([&] {
        detailsQuery.bindValue(0, id);
        if (!detailsQuery.exec()) {
            qDebug() << detailsQuery.lastQuery();
            emit error(QStringLiteral("error getting details ") + detailsQuery.lastError().text());
            return true;
        }
        while (detailsQuery.next())
            log = detailsQuery.value(QStringLiteral("Message")).toString();
        detailsQuery.finish();
        return true;
    });
    if (done)
        return log;
    emit error(QStringLiteral("error getting details"));
    return QStringLiteral(".");
}

// Checks go first, then the messages and logs left without a check; in the other order they would
// still find their check and stay. A failure in one of the three statements undoes all of them.
void VNTDatabase::clearOldResults()
{
    const bool done = transaction([this] {
        // The comparison below is strict: a check queued exactly 90 days ago stays.
        const QDateTime cutoff = QDateTime::currentDateTime().addDays(-90);
        qDebug() << "Clearing history up to" << cutoff;
        QSqlQuery remove(database);
        remove.prepare(QStringLiteral("delete FROM CheckResults WHERE CheckDate < ?"));
        remove.addBindValue(storedDateTime(cutoff));
        if (!remove.exec()) {
            emit error(QStringLiteral("error deleting old results: ") + remove.lastError().text());
            return false;
        }
        // CheckResults has no CheckID column, so CheckID inside the subquery means the one of the
        // outer table. Adding such a column to CheckResults would change which rows are deleted.
        return query(QStringLiteral("delete from DetailedMessageList WHERE NOT EXISTS ( SELECT * FROM CheckResults "
                                    "WHERE CheckResults.ID = CheckID )")) &&
               query(QStringLiteral("delete from ResultsList WHERE NOT EXISTS ( SELECT * FROM CheckResults WHERE "
                                    "CheckResults.ID = CheckID )"));
    });
    if (!done)
        emit error(QStringLiteral("error deleting old history"));
}
