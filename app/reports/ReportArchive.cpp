// The zip archive of a detailed report: the PDF first, then one UTF-8 text entry per file.
#include "reports/ReportArchive.h"

#include <QByteArray>
#include <QDateTime>
#include <QFileDevice>
#include <QtDebug>

#include <type_traits>

#include <zip.h>

#include "reports/StringElider.h"

// Builds the zip with minizip on top of a QIODevice, so the bytes go to whatever device the caller
// passes and no file is opened by path here. writeArchive drives the run: it opens the archive,
// adds the PDF, adds one text entry per file and closes the archive. minizip works on one entry at
// a time, so the two add functions close the entry they opened before they return, also after a
// failure. Any failure gives false, and the output must then not be committed.
static_assert(std::is_same_v<zipFile, void*>, "ReportGenerator.h declares minizip's handle type");

namespace {

// Entry parameters shared by every entry.
constexpr int windowBits = -15; // raw deflate, as zip requires
constexpr int memoryLevel = 8;
constexpr uLong versionMadeBy = 36;
constexpr uLong utf8NameFlag = 0x800; // general-purpose bit 11: the name is UTF-8
constexpr int writeChunk = 16384;

// Shortening of a text entry's name: the longest name, and the tail kept so that the date (and
// the suffix) stay readable.
constexpr int undatedNameLength = 73;
// Keeps ".txt" (4) and the last 9 characters of the file name.
constexpr int undatedTail = 13;
constexpr int datedNameLength = 95;
// Keeps " - " (3), the date (19) and ".txt" (4), which again leaves 9 characters of the file name.
// Both maximum lengths leave 66 for the name: 73 - 7 and 95 - 29, the rest being "[", "] " and the
// parts after the name.
constexpr int datedTail = 35;

// DOS time stamps hold the years 1980 to 2107.
constexpr int firstDosYear = 1980;
constexpr int lastDosYear = 2107;

zip_fileinfo entryTime(const QDateTime& when)
{
    QDateTime local = when.toLocalTime();
    // A year out of range is clamped to the nearer end: 1975 becomes 1980-01-01 00:00:00. The
    // upper end stops at second 58 because DOS times count in steps of two seconds.
    if (local.date().year() < firstDosYear)
        local = QDateTime(QDate(firstDosYear, 1, 1), QTime(0, 0));
    else if (local.date().year() > lastDosYear)
        local = QDateTime(QDate(lastDosYear, 12, 31), QTime(23, 59, 58));
    zip_fileinfo info{};
    info.tmz_date.tm_sec = static_cast<uInt>(local.time().second());
    info.tmz_date.tm_min = static_cast<uInt>(local.time().minute());
    info.tmz_date.tm_hour = static_cast<uInt>(local.time().hour());
    info.tmz_date.tm_mday = static_cast<uInt>(local.date().day());
    // Months count from 0 in tmz_date, so December goes in as 11, while the year goes in whole.
    info.tmz_date.tm_mon = static_cast<uInt>(local.date().month() - 1);
    info.tmz_date.tm_year = static_cast<uInt>(local.date().year());
    return info;
}

void debugLine(const QString& text)
{
    qDebug().noquote() << text;
}

bool openEntry(zipFile zip, const QString& name, const QDateTime& when)
{
    const zip_fileinfo info = entryTime(when);
    // The negative window bits leave out the zlib header, and the null password leaves the entry
    // unencrypted. The name must be UTF-8, because the flag passed with it says so. The last 0
    // turns zip64 off, so an entry has to stay below 4 GiB.
    if (zipOpenNewFileInZip4_64(zip, name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, windowBits, memoryLevel, Z_DEFAULT_STRATEGY, nullptr, 0,
                                versionMadeBy, utf8NameFlag, 0) == ZIP_OK)
        return true;
    debugLine(QStringLiteral("error in opening ") + name + QStringLiteral("in zipfile\n"));
    return false;
}

bool closeEntry(zipFile zip, const QString& name)
{
    if (zipCloseFileInZip(zip) == ZIP_OK)
        return true;
    debugLine(QStringLiteral("error in closing ") + name + QStringLiteral(" in the zipfile\n"));
    return false;
}

// minizip's file functions over a QIODevice (the opaque pointer, which is also the stream).
QIODevice* deviceOf(voidpf stream)
{
    return static_cast<QIODevice*>(stream);
}

// Nothing is opened: the device set as opaque is returned as the stream, and being non-null it
// tells minizip that the open succeeded.
voidpf openDevice(voidpf opaque, const void*, int)
{
    return opaque;
}

uLong readDevice(voidpf, voidpf stream, void* buffer, uLong size)
{
    const qint64 got = deviceOf(stream)->read(static_cast<char*>(buffer), static_cast<qint64>(size));
    return got < 0 ? 0 : static_cast<uLong>(got);
}

uLong writeDevice(voidpf, voidpf stream, const void* buffer, uLong size)
{
    const qint64 written = deviceOf(stream)->write(static_cast<const char*>(buffer), static_cast<qint64>(size));
    // A failed write is reported as 0 bytes, which differs from the size asked for, and minizip
    // takes that as an error.
    return written < 0 ? 0 : static_cast<uLong>(written);
}

ZPOS64_T tellDevice(voidpf, voidpf stream)
{
    return static_cast<ZPOS64_T>(deviceOf(stream)->pos());
}

// minizip uses this to go back and fill in an entry's header, then to return to the end. An origin
// other than CUR or END counts from the start, so base stays 0.
long seekDevice(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    QIODevice* device = deviceOf(stream);
    qint64 base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = device->pos();
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = device->size();
    return device->seek(base + static_cast<qint64>(offset)) ? 0 : -1;
}

// The device stays open: its owner closes it.
int closeDevice(voidpf, voidpf)
{
    return 0;
}

int deviceError(voidpf, voidpf)
{
    // No error state is kept here: a failed write shows in its count and a failed seek in its -1.
    return 0;
}

} // namespace

bool openReportZip(zipFile& zip, QIODevice& output, const QString& path)
{
    if (path.isEmpty()) {
        debugLine(QStringLiteral("error creating zip. Path not set"));
        return false;
    }
    zlib_filefunc64_def functions{};
    functions.zopen64_file = openDevice;
    functions.zread_file = readDevice;
    functions.zwrite_file = writeDevice;
    functions.ztell64_file = tellDevice;
    functions.zseek64_file = seekDevice;
    functions.zclose_file = closeDevice;
    functions.zerror_file = deviceError;
    // Each callback gets this pointer, so output must stay alive and open until closeReportZip,
    // which still writes to it.
    functions.opaque = &output;
    zip = zipOpen2_64(path.toUtf8().constData(), APPEND_STATUS_CREATE, nullptr, &functions);
    if (!zip) {
        debugLine(QStringLiteral("error creating ") + path);
        return false;
    }
    return true;
}

bool closeReportZip(zipFile& zip, const QString& path)
{
    const int result = zipClose(zip, nullptr);
    // zipClose gives up the handle even when it fails, so it is cleared before the result is
    // looked at.
    zip = nullptr;
    if (result != ZIP_OK) {
        debugLine(QStringLiteral("error in closing ") + path);
        return false;
    }
    return true;
}

namespace reportarchive {

int entryNumberWidth(int fileCount)
{
    return static_cast<int>(QString::number(fileCount).size());
}

// Replaces one character by one, so the length stays the same: "A/B\C" becomes "A_B_C". Names that
// become equal this way still differ in their entry number.
QString entrySafeName(QString name)
{
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return name;
}

QString detailedReportEntryName(const ReportGenerator::Report::File& file, int index, int digits)
{
    const QString number = QString::number(index + 1).rightJustified(digits, QLatin1Char('0'));
    const QString name = entrySafeName(file.fileName);
    // One arg() call, so a "%1" inside the file name is not filled in.
    if (!file.checkDate.isValid()) {
        // Adding digits to the limit keeps the room for the file name the same however wide the
        // number is.
        const StringElider elider(undatedNameLength + digits, undatedTail, QStringLiteral("..."));
        return elider.elide(QStringLiteral("[%1] %2.txt").arg(number, name));
    }
    const QString checked = file.checkDate.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const StringElider elider(datedNameLength + digits, datedTail, QStringLiteral("..."));
    // Colons are not allowed in Windows file names, so the time 14:07:09 is written as 14-07-09.
    return elider.elide(QStringLiteral("[%1] %2 - %3.txt")
                            .arg(number, name, QString(checked).replace(QLatin1Char(':'), QLatin1Char('-'))));
}

} // namespace reportarchive

bool ReportGenerator::writeArchive(QIODevice& output, QIODevice& pdf)
{
    zipFile zip = nullptr;
    if (!openReportZip(zip, output, report.zipPath))
        return false;
    // The archive is closed on failure too, to release minizip's handle; the result of that close
    // no longer matters.
    if (!addPDFToZip(zip, pdf)) {
        (void)closeReportZip(zip, report.zipPath);
        return false;
    }

    const int fileCount = static_cast<int>(report.files.size());
    const int digits = reportarchive::entryNumberWidth(fileCount);
    for (int i = 0; i < fileCount; ++i) {
        if (!addDetailedReportToZip(zip, report.files[i], i, digits)) {
            (void)closeReportZip(zip, report.zipPath);
            return false;
        }
    }
    return closeReportZip(zip, report.zipPath);
}

bool ReportGenerator::addPDFToZip(zipFile& zip, QIODevice& pdf)
{
    const QString name = reportarchive::entrySafeName(report.baseName) + QStringLiteral(".pdf");
    if (!openEntry(zip, name, QDateTime::currentDateTime()))
        return false;

    // The cast gives null for a device that is not a file, such as the QBuffer that saveReport
    // passes.
    const auto* file = qobject_cast<const QFileDevice*>(&pdf);
    debugLine(QStringLiteral("PDF: ") + (file ? file->fileName() : QStringLiteral("(in memory)")));
    if (!pdf.open(QIODevice::ReadOnly)) {
        // An entry without its PDF is no report: the archive fails.
        debugLine(QStringLiteral("error in opening ") + name + QStringLiteral(" for reading\n"));
        (void)closeEntry(zip, name);
        return false;
    }

    bool ok = true;
    QByteArray buffer(writeChunk, Qt::Uninitialized);
    // A PDF of 40000 bytes is read as 16384, 16384 and 7232, and the next read gives 0 and ends
    // the loop. A read error leaves by the same break, but with ok already false.
    while (ok) {
        const qint64 got = pdf.read(buffer.data(), writeChunk);
        if (got < 0) {
            debugLine(QStringLiteral("error in reading ") + name + QLatin1Char('\n'));
            ok = false;
        }
        if (got <= 0)
            break;
        if (zipWriteInFileInZip(zip, buffer.constData(), static_cast<unsigned>(got)) < 0) {
            debugLine(QStringLiteral("error in writing ") + name + QStringLiteral(" in the zipfile\n"));
            ok = false;
        }
    }
    pdf.close();
    // closeEntry stands first so that it runs even when ok is false.
    return closeEntry(zip, name) && ok;
}

bool ReportGenerator::addDetailedReportToZip(zipFile& zip, const Report::File& file, int index, int digits)
{
    const QString name = reportarchive::detailedReportEntryName(file, index, digits);
    // A row without a valid check date is stamped with the current time, while its name carries no
    // date at all.
    const QDateTime when = file.checkDate.isValid() ? file.checkDate : QDateTime::currentDateTime();
    if (!openEntry(zip, name, when))
        return false;

    bool ok = true;
    const QByteArray log = file.detailedMessages.toUtf8();
    if (zipWriteInFileInZip(zip, log.constData(), static_cast<unsigned>(log.size())) != ZIP_OK) {
        debugLine(QStringLiteral("Failed to write message to zip ") + name + QLatin1Char('\n'));
        ok = false;
    }
    return closeEntry(zip, name) && ok;
}
