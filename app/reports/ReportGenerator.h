// The evaluation report of the ticked check-list rows: a PDF, or a zip holding the PDF and one
// detailed text report per file.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <vector>

#include <vantrel/CheckTypes.h>

#include "reports/PendingFile.h"
#include "startup/ProgramStartup.h"

// minizip's archive handle (zip.h: typedef voidp zipFile), declared here so that users of this
// header need no minizip include path.
typedef void* zipFile;

class CheckListModel;
class VNTDatabase;

class ReportGenerator : public QObject {
    Q_OBJECT
    // The name of the file the user gets (PDF or zip), without its folder.
    Q_PROPERTY(QString reportFile READ getReportFile)
    // Family of every text of the PDF; missing families fall back through fontconfig.
    Q_PROPERTY(QString fontFamily READ getFontFamily WRITE setFontFamily NOTIFY FontFamilyChanged)
public:
    struct Report {
        struct File {
            QString fileName;
            QString reelName;
            qint64 size = 0;
            QDateTime date;
            QDateTime checkDate; // may be null
            tamo::vantrel::CheckResult::Enum status = tamo::vantrel::CheckResult::Aborted;
            QVariantList messages; // maps with "status" (int) and "messageText"
            QString detailedMessages;
        };

        QUrl url;
        QString number;
        QString from;
        QString to;
        QString notes;
        bool includeDetails = false;
        std::vector<File> files;
        QString folder;   // ends with a separator
        // The destination's name without a ".pdf" or ".zip" suffix; any other dot is part of it.
        QString baseName;
        // The destination's name when it ends with the suffix of what is written (".pdf", or ".zip"
        // with includeDetails), else baseName with that suffix.
        QString fileName;
        // The destination without includeDetails; empty with it: the PDF of a zip is made in memory.
        QString pdfPath;
        QString zipPath; // empty without includeDetails

        void initialise(const QUrl& url, const QString& number, const QString& from, const QString& to,
                        const QString& notes, bool includeDetails);
        void addFile(const QString& fileName, const QString& reelName, qint64 size, const QDateTime& date,
                     const QDateTime& checkDate, tamo::vantrel::CheckResult::Enum status,
                     const QVariantList& messages, const QString& detailedMessages);

        [[nodiscard]] bool hasTo() const { return !to.isEmpty(); }
        [[nodiscard]] bool hasFrom() const { return !from.isEmpty(); }
        [[nodiscard]] bool hasAddress() const { return hasTo() || hasFrom(); }
        [[nodiscard]] bool hasNotes() const { return !notes.isEmpty(); }
    };

    class PDFGenerator;

    // Shows a finished PDF; the default hands it to the desktop's viewer.
    using DocumentOpener = std::function<void(const QUrl&)>;

    explicit ReportGenerator(QObject* parent = nullptr);
    ~ReportGenerator() override;

    [[nodiscard]] QString getReportFile() const { return report.fileName; }
    [[nodiscard]] QString getFontFamily() const { return fontFamily; }
    // Stores the family without signalling.
    void setFontFamily(const QString& family);

    // Starts a new report and drops the previous one's rows; false only when that threw.
    Q_INVOKABLE bool openReport(const QUrl& filename, const QString& number, const QString& from, const QString& to,
                                const QString& notes, bool includeDetails);
    // Appends one row; false only when that threw.
    Q_INVOKABLE bool addFile(const QString& filename, const QString& reelName, qint64 size, const QDateTime& date,
                             const QDateTime& checkDate, tamo::vantrel::CheckResult::Enum status,
                             const QVariantList& messages, const QString& detailedMessages);
    // Writes the PDF and opens it, or with includeDetails writes the zip; false (with a debug line)
    // on any failure, a failed write included. The file is a PendingFile that takes the
    // destination's place only when complete, so a failure or a kill leaves the destination as it
    // was. The report is kept, so a second call writes it again.
    Q_INVOKABLE bool saveReport();

    // The name (without its folder) of an existing file that a report saved to this destination
    // would replace although the save dialog asked about another name: the user typed a name
    // without the report's suffix. Empty when there is no such file.
    Q_INVOKABLE QString unconfirmedReplacement(const QUrl& destination, bool includeDetails) const;

    // The report dialog's whole report: openReport with the texts; with a database, the stored logs
    // of the list's ticked rows that were never loaded (history rows); addFile for every ticked row
    // in the list's own order; saveReport. False at the first step that fails, or without a list.
    Q_INVOKABLE bool generateReport(CheckListModel* list, VNTDatabase* database, const QUrl& reportUrl,
                                    const QString& number, const QString& from, const QString& to,
                                    const QString& notes, bool includeDetails);

    [[nodiscard]] const Report& getReport() const { return report; }
    void setDocumentOpener(DocumentOpener opener);
    // How saveReport's file is written (tests stop a save at a step, or ask for a named file).
    void setSaveOptions(PendingFile::Options options);

    // Archive steps of saveReport; each returns false after a debug line.
    // The PDF entry, named baseName + ".pdf", read from pdf, which is given closed and opened for
    // reading here; false also when it cannot be opened or read.
    [[nodiscard]] bool addPDFToZip(zipFile& zip, QIODevice& pdf);
    // The text entry of the file at the 0-based index; digits is the width of the entry number.
    [[nodiscard]] bool addDetailedReportToZip(zipFile& zip, const Report::File& file, int index, int digits);

signals:
    void FontFamilyChanged();

private:
    // Writes the archive of the PDF and the detailed logs to output.
    [[nodiscard]] bool writeArchive(QIODevice& output, QIODevice& pdf);

    QString fontFamily = QString::fromLatin1(program::sansFamily);
    Report report;
    DocumentOpener documentOpener;
    PendingFile::Options saveOptions;
};
