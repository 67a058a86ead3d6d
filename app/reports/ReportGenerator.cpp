// The report generator: the report's rows and destination, and saving it as a PDF or a zip.
#include "reports/ReportGenerator.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtDebug>

#include <cstdio>
#include <exception>
#include <optional>
#include <utility>

#include "models/CheckListModel.h"
#include "reports/PDFGenerator.h"
#include "reports/ReportDialogLogic.h"

namespace {

const QString pdfSuffix = QStringLiteral(".pdf");
const QString zipSuffix = QStringLiteral(".zip");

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
    if (chosen.endsWith(suffix, Qt::CaseInsensitive))
        return {chosen.chopped(suffix.size()), chosen};
    QString baseName = chosen;
    if (chosen.endsWith(otherSuffix, Qt::CaseInsensitive))
        baseName.chop(otherSuffix.size());
    return {baseName, baseName + suffix};
}

// A file being written beside its destination that replaces the destination only when complete:
// a failure or a kill leaves the destination as it was. Removed unless committed.
class PendingFile {
public:
    explicit PendingFile(const QString& destination)
    {
        // Written through a link to the file it names, as writing in place would.
        const QFileInfo info(destination);
        target = info.isSymLink() ? info.symLinkTarget() : destination;
        // Random names beside the destination, created only if none exists (no file is taken over).
        constexpr int attempts = 16;
        for (int i = 0; i < attempts && path.isEmpty(); ++i) {
            const QString candidate =
                target + QStringLiteral(".%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
            QFile file(candidate);
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                path = candidate;
            else if (!file.exists())
                break; // not an accidental clash: the folder cannot take the file
        }
        if (path.isEmpty()) {
            qDebug().noquote() << QStringLiteral("Unable to create a file beside ") + target;
            return;
        }
        // The replacement keeps the permissions of the file it replaces.
        const QFileInfo existing(target);
        if (existing.exists())
            QFile::setPermissions(path, existing.permissions());
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }

    [[nodiscard]] bool isValid() const { return !path.isEmpty(); }
    [[nodiscard]] const QString& filePath() const { return path; }

    // Moves the complete file over the destination in one step (rename replaces it atomically).
    [[nodiscard]] bool commit()
    {
        if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0) {
            qDebug().noquote() << QStringLiteral("Unable to replace ") + target;
            return false;
        }
        path.clear();
        return true;
    }

private:
    QString target;
    QString path;
};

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
    // pdfPath is chosen by saveReport, beside the archive.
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
    const QString destination = report.includeDetails ? report.zipPath : report.pdfPath;
    PendingFile output(destination);
    if (!output.isValid())
        return false;

    // The PDF of a zip is a second pending file beside the archive, never committed.
    std::optional<PendingFile> archivedPdf;
    if (report.includeDetails) {
        archivedPdf.emplace(destination);
        if (!archivedPdf->isValid())
            return false;
        report.pdfPath = archivedPdf->filePath();
    }
    const QString pdfOutput = report.includeDetails ? report.pdfPath : output.filePath();

    qDebug().noquote() << QStringLiteral("printing to: ") + pdfOutput;
    PDFGenerator generator(report, fontFamily, pdfOutput);
    if (!generator.create())
        return false;

    if (report.includeDetails)
        return writeArchive(output.filePath()) && output.commit();
    if (!output.commit())
        return false;
    if (documentOpener)
        documentOpener(QUrl::fromLocalFile(report.pdfPath));
    return true;
}

QString ReportGenerator::unconfirmedReplacement(const QUrl& destination, bool includeDetails) const
{
    const QFileInfo chosen(destination.toLocalFile());
    const QString written = reportNames(chosen.fileName(), includeDetails).fileName;
    if (written == chosen.fileName() || !QFileInfo::exists(chosen.dir().filePath(written)))
        return {};
    return written;
}
