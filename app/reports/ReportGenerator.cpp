// The report generator: the report's rows and destination, and saving it as a PDF or a zip.
#include "reports/ReportGenerator.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtDebug>

#include <exception>
#include <memory>
#include <utility>

#include "models/CheckListModel.h"
#include "reports/PDFGenerator.h"
#include "reports/ReportDialogLogic.h"

void ReportGenerator::Report::initialise(const QUrl& destination, const QString& reportNumber,
                                         const QString& sender, const QString& addressee, const QString& reportNotes,
                                         bool withDetails)
{
    url = destination;
    number = reportNumber;
    from = sender;
    to = addressee;
    notes = reportNotes;
    includeDetails = withDetails;
    files.clear();
    pdfPath.clear();
    zipPath.clear();

    const QString localFile = url.toLocalFile();
    folder = localFile.left(localFile.lastIndexOf(QLatin1Char('/')) + 1);
    baseName = QFileInfo(localFile).completeBaseName();
    if (!includeDetails) {
        fileName = baseName + QStringLiteral(".pdf");
        pdfPath = folder + fileName;
        return;
    }
    fileName = baseName + QStringLiteral(".zip");
    zipPath = folder + fileName;
    // pdfPath is chosen by saveReport, inside a private temporary folder.
}

void ReportGenerator::Report::addFile(const QString& name, const QString& reel, qint64 fileSize,
                                      const QDateTime& modified, const QDateTime& checked,
                                      tamo::vantrel::CheckResult::Enum result, const QVariantList& fileMessages,
                                      const QString& log)
{
    files.push_back(File{name, reel, fileSize, modified, checked, result, fileMessages, log});
}

ReportGenerator::ReportGenerator(QObject* parent)
    : QObject(parent)
    , documentOpener([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
}

ReportGenerator::~ReportGenerator() = default;

void ReportGenerator::setFontFamily(const QString& family)
{
    fontFamily = family;
}

void ReportGenerator::setDocumentOpener(DocumentOpener opener)
{
    documentOpener = std::move(opener);
}

bool ReportGenerator::openReport(const QUrl& filename, const QString& number, const QString& from, const QString& to,
                                 const QString& notes, bool includeDetails)
{
    try {
        report.initialise(filename, number, from, to, notes, includeDetails);
        return true;
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("openReport failed: exception (%1)").arg(QString::fromLocal8Bit(e.what()));
        return false;
    }
}

bool ReportGenerator::addFile(const QString& filename, const QString& reelName, qint64 size, const QDateTime& date,
                              const QDateTime& checkDate, tamo::vantrel::CheckResult::Enum status,
                              const QVariantList& messages, const QString& detailedMessages)
{
    try {
        report.addFile(filename, reelName, size, date, checkDate, status, messages, detailedMessages);
        return true;
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("addFile failed: exception (%1)").arg(QString::fromLocal8Bit(e.what()));
        return false;
    }
}

bool ReportGenerator::generateReport(CheckListModel* list, VNTDatabase* database, const QUrl& reportUrl,
                                     const QString& number, const QString& from, const QString& to,
                                     const QString& notes, bool includeDetails)
{
    if (!list)
        return false;
    reportdialog::StoredLogLoader loadStoredLogs;
    if (database)
        loadStoredLogs = [database](CheckListModel& rows) { rows.loadDetailedMessagesForSelectedItems(database); };
    return reportdialog::generateReport(*this, *list, {number, from, to, notes}, reportUrl, includeDetails,
                                        loadStoredLogs);
}

bool ReportGenerator::saveReport()
{
    // The PDF of a zip is written to a folder only this user can enter, under a name nobody can
    // predict, and the folder goes with this scope whatever the outcome.
    std::unique_ptr<QTemporaryDir> workFolder;
    if (report.includeDetails) {
        workFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/VNT-XXXXXX"));
        if (!workFolder->isValid()) {
            qDebug().noquote() << QStringLiteral("Unable to create a temporary folder: ") + workFolder->errorString();
            return false;
        }
        report.pdfPath = workFolder->filePath(report.baseName + QStringLiteral(".pdf"));
    }

    qDebug().noquote() << QStringLiteral("printing to: ") + report.pdfPath;
    PDFGenerator generator(report, fontFamily);
    if (!generator.create())
        return false;

    if (!report.includeDetails) {
        if (documentOpener)
            documentOpener(QUrl::fromLocalFile(report.pdfPath));
        return true;
    }
    return writeArchive();
}
