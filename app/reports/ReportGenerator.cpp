// The report generator: the report's rows and destination, and saving it as a PDF or a zip.
#include "reports/ReportGenerator.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QtDebug>

#include <exception>
#include <utility>

#include "models/CheckListModel.h"
#include "reports/PDFGenerator.h"
#include "reports/ReportDialogLogic.h"

namespace {

// Holds one report at a time and saves it. openReport resets it and works out its names and paths,
// addFile appends rows and saveReport writes the result; generateReport runs that whole sequence
// for a list by way of reportdialog::generateReport, which calls back into these three. The output
// goes to a PendingFile, either as the PDF itself or as a zip around a PDF made in memory, and
// reaches the destination only through commit.
const QString pdfSuffix = QStringLiteral(".pdf");
const QString zipSuffix = QStringLiteral(".zip");

// baseName also names the PDF entry inside a zip, so it must not carry a report suffix.
struct ReportNames {
    QString baseName;
    QString fileName;
};

// The names of a report saved as the file name chosen: a name that ends with the suffix of what is
// written is kept as typed, the other report suffix is exchanged for it, and any other name keeps
// all of itself ("Delivery v1.2" gives "Delivery v1.2.pdf").
ReportNames reportNames(const QString& chosen, bool includeDetails)
{
    const QString& suffix = includeDetails ? zipSuffix : pdfSuffix;
    const QString& otherSuffix = includeDetails ? pdfSuffix : zipSuffix;
    // Case is ignored and the typed spelling kept: with details, "May.ZIP" stays as it is with the
    // base name "May", while "May.pdf" becomes "May.zip".
    if (chosen.endsWith(suffix, Qt::CaseInsensitive))
        return {chosen.chopped(suffix.size()), chosen};
    QString baseName = chosen;
    if (chosen.endsWith(otherSuffix, Qt::CaseInsensitive))
        baseName.chop(otherSuffix.size());
    return {baseName, baseName + suffix};
}

} // namespace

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
    // For "/out/May.pdf" the last slash is at 4, so the name starts at 5 and the folder is
    // "/out/". Without a slash lastIndexOf gives -1, so the name starts at 0 and the folder is
    // empty.
    const int nameStart = localFile.lastIndexOf(QLatin1Char('/')) + 1;
    folder = localFile.left(nameStart);
    const ReportNames names = reportNames(localFile.mid(nameStart), includeDetails);
    baseName = names.baseName;
    fileName = names.fileName;
    if (!includeDetails) {
        pdfPath = folder + fileName;
        return;
    }
    zipPath = folder + fileName;
}

void ReportGenerator::Report::addFile(const QString& name, const QString& reel, qint64 fileSize,
                                      const QDateTime& modified, const QDateTime& checked,
                                      tamo::vantrel::CheckResult::Enum result, const QVariantList& fileMessages,
                                      const QString& log)
{
    // The values must follow the member order of File: several neighbours share a type, so a swap
    // would still compile.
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

void ReportGenerator::setSaveOptions(PendingFile::Options options)
{
    saveOptions = std::move(options);
}

bool ReportGenerator::openReport(const QUrl& filename, const QString& number, const QString& from, const QString& to,
                                 const QString& notes, bool includeDetails)
{
    // An exception ends here as false. The report may then be only partly set, until the next
    // openReport fills it afresh.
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
    // The lambda holds the bare database pointer, which is enough because the loader runs within
    // this call and is not kept.
    if (database)
        loadStoredLogs = [database](CheckListModel& rows) { rows.loadDetailedMessagesForSelectedItems(database); };
    return reportdialog::generateReport(*this, *list, {number, from, to, notes}, reportUrl, includeDetails,
                                        loadStoredLogs);
}

bool ReportGenerator::saveReport()
{
    // With details the PDF is made in memory and never has a path of its own: the line names the
    // zip, the one file written.
    const QString destination = report.includeDetails ? report.zipPath : report.pdfPath;
    qDebug().noquote() << QStringLiteral("printing to: ") + destination;
    // Each return below that comes before a successful commit relies on this object's destructor
    // to drop the unfinished file.
    PendingFile output(destination, saveOptions);
    if (!output.isOpen()) {
        qDebug().noquote() << QStringLiteral("Unable to start printing (file is not writable?) :") + destination;
        return false;
    }

    if (report.includeDetails) {
        // In memory, so no file of it can be left behind.
        QBuffer pdf;
        pdf.open(QIODevice::WriteOnly);
        PDFGenerator generator(report, fontFamily, pdf);
        if (!generator.create())
            return false;
        // addPDFToZip opens the buffer itself for reading, so it has to be closed first.
        pdf.close();
        // The order matters: writeArchive closes the zip, which writes its central directory, and
        // only a complete archive may be committed.
        return writeArchive(output, pdf) && output.commit();
    }
    PDFGenerator generator(report, fontFamily, output);
    if (!generator.create() || !output.commit())
        return false;
    // Runs only after commit, when the PDF is found under its final path. An empty opener shows
    // nothing, and a zip is never opened.
    if (documentOpener)
        documentOpener(QUrl::fromLocalFile(report.pdfPath));
    return true;
}

QString ReportGenerator::unconfirmedReplacement(const QUrl& destination, bool includeDetails) const
{
    const QFileInfo chosen(destination.toLocalFile());
    const QString written = reportNames(chosen.fileName(), includeDetails).fileName;
    // If "May" was typed for a PDF, the save dialog asked about "May" but "May.pdf" is written, so
    // that name is returned if such a file exists. If "May.pdf" was typed, both names agree and
    // the result is empty.
    if (written == chosen.fileName() || !QFileInfo::exists(chosen.dir().filePath(written)))
        return {};
    return written;
}
