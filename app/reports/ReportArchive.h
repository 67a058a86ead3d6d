// The zip archive of a detailed report: opening and closing it, and the names of its entries.
#pragma once

#include <QIODevice>
#include <QString>

#include "reports/ReportGenerator.h"

// Starts a new archive written to output, an open device that can seek back (the entries' headers
// are completed after their data); path names it in the debug line only. False after a debug line.
[[nodiscard]] bool openReportZip(zipFile& zip, QIODevice& output, const QString& path);

// Writes the central directory and closes the archive; path names it in the debug line only.
[[nodiscard]] bool closeReportZip(zipFile& zip, const QString& path);

namespace reportarchive {

// Decimal digits of the file count (1 for up to 9 files, 2 for 10 to 99): the width of the
// entry numbers, so that entries sort in report order.
[[nodiscard]] int entryNumberWidth(int fileCount);

// "[n] name - YYYY-MM-DDTHH-MM-SS.txt" with a valid check date, else "[n] name.txt", elided on
// grapheme clusters; n is index + 1 padded with "0" to digits.
[[nodiscard]] QString detailedReportEntryName(const ReportGenerator::Report::File& file, int index, int digits);

// A name that holds no path separator ("/" or "\"), so an entry built from it is never taken for
// a folder path by the program that unpacks the archive.
[[nodiscard]] QString entrySafeName(QString name);

} // namespace reportarchive
