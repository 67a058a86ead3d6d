// Writes the PDF report of the checks in the program's history database as the history tab does:
// the stored checks of yesterday and today with any result, all ticked, through ReportGenerator.
// Usage: vantrelapp_report_tool REPORT.pdf; prints one line per reported check.
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <cstdio>

#include "history/VNTDatabase.h"
#include "models/CheckListModel.h"
#include "models/CheckListModelItem.h"
#include "models/QCheckResult.h"
#include "reports/ReportGenerator.h"
#include "startup/ProgramStartup.h"

namespace {

// The name the main window gives its database.
constexpr char historyDatabaseName[] = "WQTHistory_DB";

void printLine(const QString& text)
{
    std::printf("%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    // The names decide the folder the program's QML engine keeps its storage in.
    QCoreApplication::setOrganizationName(QString::fromLatin1(program::organizationName));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(program::organizationDomain));
    QCoreApplication::setApplicationName(QString::fromLatin1(program::applicationName));

    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        printLine(QStringLiteral("usage: vantrelapp_report_tool REPORT.pdf"));
        return 2;
    }

    QStringList errors;
    {
        const QQmlEngine engine;
        VNTDatabase::setOfflineStoragePath(engine.offlineStoragePath());
    }
    VNTDatabase database;
    QObject::connect(&database, &VNTDatabase::error, [&](const QString& text) { errors.append(text); });
    database.setDatabaseName(QString::fromLatin1(historyDatabaseName));
    database.loadDatabase();

    // The history tab with every result filter on; from yesterday so a run across midnight finds its check.
    const QVariantList results{QCheckResult::CR_OK, QCheckResult::CR_Warning, QCheckResult::CR_Refused_User,
                               QCheckResult::CR_Refused};
    const QDate today = QDate::currentDate();
    CheckListModel history;
    database.getCheckHistoryResults(&history, results, QString(), today.addDays(-1).startOfDay(),
                                    today.startOfDay(), true);
    if (history.getCount() == 0)
        errors.append(QStringLiteral("the history holds no check"));
    for (int row = 0; row < history.getCount(); ++row) {
        history.setProperty(row, QStringLiteral("selected"), true);
        const CheckListModelItem* item = history.get(row);
        printLine(QStringLiteral("CHECK %1 %2").arg(static_cast<int>(item->getResultStatus())).arg(item->getFileName()));
    }

    ReportGenerator generator;
    // The main window's printer font in English.
    generator.setFontFamily(QString::fromLatin1(program::sansFamily));
    // The program hands the PDF to the desktop's viewer; here it is only written.
    generator.setDocumentOpener({});
    if (errors.isEmpty() &&
        !generator.generateReport(&history, &database, QUrl::fromLocalFile(arguments.at(1)), QStringLiteral("E2E-1"),
                                  QString(), QString(), QString(), false))
        errors.append(QStringLiteral("the report was not written"));

    for (const QString& error : qAsConst(errors))
        printLine(QStringLiteral("ERROR ") + error);
    return errors.isEmpty() ? 0 : 1;
}
