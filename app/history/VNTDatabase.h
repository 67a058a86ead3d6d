// The history database: every finished check with its messages and detailed log, kept in an
// SQLite file laid out like a Qt Quick local-storage database so QML can open the same file.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <functional>

class CheckListModel;
class CheckListModelItem;

class VNTDatabase : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString databaseName READ getDatabaseName WRITE setDatabaseName NOTIFY databaseNameChanged)
public:
    // Uses the process's default SQL connection: one instance at a time.
    explicit VNTDatabase(QObject* parent = nullptr);
    ~VNTDatabase() override;

    // The folder that holds "Databases"; must be set before loadDatabase.
    static void setOfflineStoragePath(const QString& path);
    [[nodiscard]] static QString offlineStoragePath();

    [[nodiscard]] QString getDatabaseName() const { return databaseName; }
    void setDatabaseName(const QString& name);

    // Opens or creates the file and brings its schema to the current version. Every failure
    // here and below is reported through error() only; a database that did not open makes
    // every later operation fail the same way.
    Q_INVOKABLE void loadDatabase();
    // Stores one finished check in one transaction: all of it or nothing.
    Q_INVOKABLE void addCheckResult(CheckListModelItem* item);
    // Deletes the checks queued more than 90 days ago, with their messages and logs.
    Q_INVOKABLE void clearOldResults();
    // Replaces the model's rows with the stored checks queued between startDate and the end of
    // endDate's day whose file name or one message contains keyword and whose result is in
    // statusArray. On failure the model stays empty.
    Q_INVOKABLE void getCheckHistoryResults(CheckListModel* model, const QVariantList& statusArray,
                                            const QString& keyword, const QDateTime& startDate,
                                            const QDateTime& endDate, bool defaultHistoryMessageExpanded);
    // The stored detailed log of the check id: empty when it has none, "." when it could not be read.
    Q_INVOKABLE QString getDetailedMessages(const QString& id);

    // Runs step in one transaction, rolled back when step returns false.
    bool transaction(const std::function<bool()>& step);
    // Runs one statement that binds nothing.
    bool query(const QString& sql);

signals:
    void databaseNameChanged();
    void error(const QString& message);

private:
    void prepareQueries();
    [[nodiscard]] QString upgradeSchema(QString version);
    [[nodiscard]] QString versionOfTables() const;

    QString databaseName;
    QSqlDatabase database;
    QSqlQuery messageQuery;
    QSqlQuery detailsQuery;
};
