// Tests of the reports: the PDF read back with poppler's tools, the zip read back with minizip's
// unzip API, entry names, failures and the report dialog's use of a check list.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include <unzip.h>

#include "models/CheckListModel.h"
#include "reports/ReportArchive.h"
#include "reports/ReportDialogLogic.h"
#include "reports/ReportGenerator.h"
#include "startup/ProgramStartup.h"

namespace {

using Result = tamo::vantrel::CheckResult;
using File = ReportGenerator::Report::File;

// Standard output of a tool, or nothing when it cannot be run or fails.
std::optional<QString> runTool(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(tool.readAllStandardOutput());
}

int pdfPageCount(const QString& path)
{
    const auto info = runTool(QStringLiteral("pdfinfo"), {path});
    if (!info)
        return -1;
    const auto match = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption)
                           .match(*info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Text of one page (or of all, for page 0) as the PDF's character maps give it.
QString pdfRawText(const QString& path, int page = 0)
{
    QStringList arguments;
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    arguments << path << QStringLiteral("-");
    return runTool(QStringLiteral("pdftotext"), arguments).value_or(QString());
}

// The same with ligatures such as "ﬁ" spelt out.
QString pdfText(const QString& path, int page = 0)
{
    return pdfRawText(path, page).normalized(QString::NormalizationForm_KC);
}

// pdffonts' row of an embedded font whose name holds family (after the subset tag "ABCDEF+").
QRegularExpression embeddedFont(const QString& family)
{
    return QRegularExpression(QStringLiteral("^(\\w{6}\\+)?%1\\S*\\s.*\\byes\\b").arg(family),
                              QRegularExpression::MultilineOption);
}

struct ZipEntry {
    QString name;
    QByteArray data;
    unz_file_info64 info;
};

// Every entry of the archive in its order; empty when it cannot be read.
std::vector<ZipEntry> readZip(const QString& path)
{
    std::vector<ZipEntry> entries;
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip)
        return entries;
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        ZipEntry entry;
        char name[1024];
        if (unzGetCurrentFileInfo64(zip, &entry.info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzOpenCurrentFile(zip) != UNZ_OK)
            break;
        entry.name = QString::fromUtf8(name);
        char buffer[4096];
        int got = 0;
        while ((got = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
            entry.data.append(buffer, got);
        const bool crcOk = unzCloseCurrentFile(zip) == UNZ_OK;
        if (got < 0 || !crcOk)
            break;
        entries.push_back(entry);
    }
    unzClose(zip);
    return entries;
}

QVariantMap message(int status, const QString& text)
{
    return {{QStringLiteral("status"), status}, {QStringLiteral("messageText"), text}};
}

QDateTime localTime(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
}

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The layouts asserted here hold for these faces only (scripts/install-deps.sh installs them).
        for (const char* family : {program::sansFamily, program::serifFamily, program::japaneseFamily})
            ASSERT_TRUE(QFontDatabase().families().contains(QString::fromLatin1(family))) << family << " is not installed";
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            GTEST_SKIP() << "poppler-utils are not installed";
        generator.setDocumentOpener([this](const QUrl& url) { opened.append(url); });
    }

    QUrl destination(const QString& name) const { return QUrl::fromLocalFile(folder.filePath(name)); }

    bool open(const QString& name, bool includeDetails, const QString& number = QStringLiteral("R-0815"))
    {
        return generator.openReport(destination(name), number, QStringLiteral("Sender Ltd\nLondon"),
                                    QStringLiteral("Receiver Inc\nTokyo"), QStringLiteral("Checked before delivery."),
                                    includeDetails);
    }

    // Rows C0001.MXF, C0002.MXF, ... checked on consecutive days, each with one refused message.
    void addRows(int count)
    {
        for (int i = 1; i <= count; ++i) {
            const QString name = QStringLiteral("C%1.MXF").arg(i, 4, 10, QLatin1Char('0'));
            ASSERT_TRUE(generator.addFile(name, QStringLiteral("/media/card/CLIP"), 1000 + i,
                                          localTime(2019, 4, 1, 8, 0, 0), localTime(2019, 5, 1, 12, 34, 56).addDays(i),
                                          Result::Refused, {message(Result::Refused, QStringLiteral("bad index"))},
                                          QStringLiteral("log of %1\nERROR: E_X\n").arg(name)));
        }
    }

    QTemporaryDir folder;
    ReportGenerator generator;
    QList<QUrl> opened;
};

TEST_F(ReportTest, DestinationGivesTheNamesOfTheFilesWritten)
{
    ASSERT_TRUE(open(QStringLiteral("day.one.pdf"), false));
    const ReportGenerator::Report& report = generator.getReport();
    EXPECT_EQ(report.baseName, QStringLiteral("day.one"));
    EXPECT_EQ(report.folder, folder.path() + QLatin1Char('/'));
    EXPECT_EQ(generator.getReportFile(), QStringLiteral("day.one.pdf"));
    EXPECT_EQ(report.pdfPath, folder.filePath(QStringLiteral("day.one.pdf")));
    EXPECT_TRUE(report.zipPath.isEmpty());

    addRows(2);
    ASSERT_TRUE(open(QStringLiteral("day.one.zip"), true));
    EXPECT_TRUE(generator.getReport().files.empty()) << "a new report drops the old rows";
    EXPECT_EQ(generator.getReportFile(), QStringLiteral("day.one.zip"));
    EXPECT_EQ(report.zipPath, folder.filePath(QStringLiteral("day.one.zip")));
    EXPECT_TRUE(report.pdfPath.isEmpty()) << "the PDF of a zip gets its private path only while saving";
}

TEST_F(ReportTest, PdfPagesCarryTheirNumberAndTheTrueTotal)
{
    // A4 at 96 dpi (the printer's default paper in screen resolution) in the default face: two-line
    // rows, 36 under the document header and 41 on each later page; row 200 would fit on page 5 but
    // the closing line would not, so it moves to page 6.
    struct Row {
        int files;
        int pages;
    } const rows[] = {{1, 1}, {40, 2}, {200, 6}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.files << " files");
        ASSERT_TRUE(open(QStringLiteral("report%1.pdf").arg(row.files), false));
        addRows(row.files);
        ASSERT_TRUE(generator.saveReport());
        const QString pdf = generator.getReport().pdfPath;

        const int pages = pdfPageCount(pdf);
        EXPECT_EQ(pages, row.pages);
        const QString pageNumber = QStringLiteral("^%1/%2$");
        for (int page = 1; page <= pages; ++page) {
            SCOPED_TRACE(testing::Message() << "page " << page);
            const QString text = pdfText(pdf, page);
            EXPECT_TRUE(text.contains(QRegularExpression(pageNumber.arg(page).arg(pages),
                                                         QRegularExpression::MultilineOption)));
            EXPECT_TRUE(text.contains(QStringLiteral("Comments"))) << "every page repeats the table header";
            EXPECT_EQ(text.contains(QStringLiteral("MXF file evaluation report")), page == 1);
            EXPECT_EQ(text.contains(QStringLiteral("Generated by Tamo Dravik/Zorv Vantrel version 1.1.2.51 on ")),
                      page == pages);
        }
        const QString all = pdfText(pdf);
        for (int file = 1; file <= row.files; ++file)
            ASSERT_TRUE(all.contains(QStringLiteral("C%1.MXF").arg(file, 4, 10, QLatin1Char('0'))));
    }
    const QString lastPage = pdfText(generator.getReport().pdfPath, 6);
    EXPECT_TRUE(lastPage.contains(QStringLiteral("C0200.MXF")));
    EXPECT_FALSE(lastPage.contains(QStringLiteral("C0199.MXF")));
    EXPECT_EQ(opened.size(), 3) << "each plain PDF goes to the viewer";
    EXPECT_EQ(opened.back(), QUrl::fromLocalFile(folder.filePath(QStringLiteral("report200.pdf"))));
}

TEST_F(ReportTest, PdfShowsHeaderBlocksAndMessagesByLevel)
{
    ASSERT_TRUE(open(QStringLiteral("levels.pdf"), false));
    const QDateTime checked = localTime(2019, 5, 1, 12, 0, 0);
    ASSERT_TRUE(generator.addFile(QStringLiteral("OKFIRST.MXF"), QStringLiteral("/reel/a"), 1, checked, checked,
                                  Result::Warning,
                                  {message(Result::OK, QStringLiteral("All checks passed")),
                                   message(Result::Warning, QStringLiteral("Late index"))},
                                  QString()));
    ASSERT_TRUE(generator.addFile(QStringLiteral("WARNFIRST.MXF"), QString(), 1, checked, QDateTime(),
                                  Result::RefusedUser,
                                  {message(Result::Warning, QStringLiteral("Odd padding")),
                                   message(Result::RefusedUser, QStringLiteral("Frame rate not chosen")),
                                   message(7, QStringLiteral("Strange level"))},
                                  QString()));
    ASSERT_TRUE(generator.saveReport());

    const QString text = pdfText(generator.getReport().pdfPath);
    for (const char* expected :
         {"R-0815", "Tamo Dravik/Zorv Vantrel", "Receiver Inc", "Sender Ltd", "Checked before delivery.", "Number",
          "File", "Result", "Comments", "/reel/a", "All checks passed", "Warning: Late index", "Warning: Odd padding",
          "Refused: Frame rate not chosen", "Unknown: Strange level"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    }
    EXPECT_FALSE(text.contains(QStringLiteral("OK: All checks passed"))) << "a first OK message is plain text";
}

TEST_F(ReportTest, EnglishReportInThePrinterFaceKeepsItsColumnWordsWhole)
{
    // The face the main window hands over in English, with the metrics the columns are sized for.
    generator.setFontFamily(QString::fromLatin1(program::serifFamily));
    ASSERT_TRUE(open(QStringLiteral("english.pdf"), false));
    // The first message is plain text, so the result word stands alone in its column.
    ASSERT_TRUE(generator.addFile(QStringLiteral("C0001.MXF"), QStringLiteral("/reel"), 1, QDateTime(), QDateTime(),
                                  Result::Refused, {message(Result::OK, QStringLiteral("Checked"))}, QString()));
    ASSERT_TRUE(generator.saveReport());

    const QString pdf = generator.getReport().pdfPath;
    const QString text = pdfRawText(pdf);
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("^Refused\\b"), QRegularExpression::MultilineOption)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("^Number\\b"), QRegularExpression::MultilineOption)))
        << text.toStdString();

    const auto fonts = runTool(QStringLiteral("pdffonts"), {pdf});
    ASSERT_TRUE(fonts);
    EXPECT_TRUE(fonts->contains(embeddedFont(QStringLiteral("LiberationSerif")))) << fonts->toStdString();
}

TEST_F(ReportTest, JapaneseReportGivesBackTheCharactersWritten)
{
    QTranslator japanese;
    ASSERT_TRUE(program::loadUserInterfaceTranslation(japanese, QStringLiteral("ja_JP")));
    QCoreApplication::installTranslator(&japanese);
    ASSERT_TRUE(open(QStringLiteral("japanese.pdf"), false, QStringLiteral("報告 7")));
    const QString name = QStringLiteral("素材_テスト_001.MXF");
    // 日, 音 and 目 share their glyphs with Kangxi radicals in many CJK fonts.
    ASSERT_TRUE(generator.addFile(name, QStringLiteral("/メディア"), 1, QDateTime(), QDateTime(), Result::Refused,
                                  {message(Result::Refused, QStringLiteral("インデックス不正")),
                                   message(Result::Warning, QStringLiteral("日本語の音声と目次"))},
                                  QString()));
    const bool saved = generator.saveReport();
    QCoreApplication::removeTranslator(&japanese);
    ASSERT_TRUE(saved);

    const QString pdf = generator.getReport().pdfPath;
    const QString text = pdfRawText(pdf);
    for (const QString& expected :
         {name, QStringLiteral("/メディア"), QStringLiteral("報告 7"), QStringLiteral("MXF ファイル 評価レポート"),
          QStringLiteral("警告: インデックス不正"), QStringLiteral("注意: 日本語の音声と目次")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << " in:\n" << text.toStdString();
    const auto radical = QRegularExpression(QStringLiteral("[\\x{2E80}-\\x{2FDF}]"));
    EXPECT_FALSE(text.contains(radical)) << text.toStdString();

    const auto fonts = runTool(QStringLiteral("pdffonts"), {pdf});
    ASSERT_TRUE(fonts);
    EXPECT_TRUE(fonts->contains(embeddedFont(QStringLiteral("LiberationSans")))) << fonts->toStdString();
    EXPECT_TRUE(fonts->contains(embeddedFont(QStringLiteral("IPAPGothic")))) << fonts->toStdString();
}

TEST_F(ReportTest, ZipHoldsThePdfThenOneUtf8LogPerFile)
{
    ASSERT_TRUE(open(QStringLiteral("delivery.zip"), true));
    addRows(9);
    const QString japaneseLog = QStringLiteral("情報: 読み込み完了\n");
    ASSERT_TRUE(generator.addFile(QStringLiteral("素材.MXF"), QString(), 1, QDateTime(), QDateTime(), Result::OK, {},
                                  japaneseLog));
    ASSERT_TRUE(generator.addFile(QStringLiteral("EMPTY.MXF"), QString(), 1, QDateTime(), QDateTime(), Result::OK,
                                  {}, QString()));
    ASSERT_TRUE(generator.saveReport());
    EXPECT_TRUE(opened.isEmpty()) << "a zip is not opened";

    const QString temporaryPdf = generator.getReport().pdfPath;
    EXPECT_FALSE(QFileInfo::exists(temporaryPdf));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(temporaryPdf).path())) << "the private folder is gone";
    EXPECT_FALSE(temporaryPdf.startsWith(folder.path()));

    const auto entries = readZip(folder.filePath(QStringLiteral("delivery.zip")));
    ASSERT_EQ(entries.size(), 12u);
    EXPECT_EQ(entries[0].name, QStringLiteral("delivery.pdf"));
    EXPECT_TRUE(entries[0].data.startsWith("%PDF"));
    EXPECT_EQ(entries[1].name, QStringLiteral("[01] C0001.MXF - 2019-05-02T12-34-56.txt"));
    EXPECT_EQ(entries[1].data, QByteArray("log of C0001.MXF\nERROR: E_X\n"));
    EXPECT_EQ(entries[9].name, QStringLiteral("[09] C0009.MXF - 2019-05-10T12-34-56.txt"));
    EXPECT_EQ(entries[10].name, QStringLiteral("[10] 素材.MXF.txt"));
    EXPECT_EQ(entries[10].data, japaneseLog.toUtf8()) << "UTF-8, no byte-order mark, nothing added";
    EXPECT_EQ(entries[11].name, QStringLiteral("[11] EMPTY.MXF.txt"));
    EXPECT_TRUE(entries[11].data.isEmpty());

    for (const ZipEntry& entry : entries) {
        SCOPED_TRACE(entry.name.toStdString());
        EXPECT_TRUE(entry.info.flag & 0x800) << "UTF-8 name flag";
        EXPECT_EQ(entry.info.compression_method, static_cast<uLong>(Z_DEFLATED));
        EXPECT_EQ(entry.info.version, 36u);
    }
    const tm_unz& stamp = entries[1].info.tmu_date;
    EXPECT_EQ(stamp.tm_year, 2019u);
    EXPECT_EQ(stamp.tm_mon, 4u) << "months from 0";
    EXPECT_EQ(stamp.tm_mday, 2u);
    EXPECT_EQ(stamp.tm_hour, 12u);
    EXPECT_EQ(stamp.tm_min, 34u);
    EXPECT_EQ(stamp.tm_sec, 56u);

    // The PDF inside is the report itself.
    QFile pdf(folder.filePath(QStringLiteral("inside.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write(entries[0].data);
    pdf.close();
    EXPECT_EQ(pdfPageCount(pdf.fileName()), 1);
}

TEST_F(ReportTest, ZipAgreesWithTheUnzipCommand)
{
    if (QStandardPaths::findExecutable(QStringLiteral("zipinfo")).isEmpty())
        GTEST_SKIP() << "zipinfo is not installed";
    ASSERT_TRUE(open(QStringLiteral("check.zip"), true));
    addRows(10);
    ASSERT_TRUE(generator.saveReport());
    const QString zip = folder.filePath(QStringLiteral("check.zip"));
    const auto names = runTool(QStringLiteral("zipinfo"), {QStringLiteral("-1"), zip});
    ASSERT_TRUE(names);
    const QStringList lines = names->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[0], QStringLiteral("check.pdf"));
    EXPECT_EQ(lines[10], QStringLiteral("[10] C0010.MXF - 2019-05-11T12-34-56.txt"));
    EXPECT_TRUE(runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip})) << "CRCs and sizes hold";
}

TEST_F(ReportTest, EntryNamesAreNumberedDatedShortenedAndFlat)
{
    const QDateTime checked = localTime(2019, 5, 1, 12, 34, 56);
    auto file = [](const QString& name, const QDateTime& checkDate) {
        File row;
        row.fileName = name;
        row.checkDate = checkDate;
        return row;
    };
    const QString longName = QString(90, QLatin1Char('x')) + QStringLiteral("_end.MXF");
    struct Row {
        const char* name;
        File file;
        int index;
        int digits;
        QString expected;
    } const rows[] = {
        {"dated", file(QStringLiteral("C0001.MXF"), checked), 0, 1,
         QStringLiteral("[1] C0001.MXF - 2019-05-01T12-34-56.txt")},
        {"undated", file(QStringLiteral("C0001.MXF"), QDateTime()), 0, 1, QStringLiteral("[1] C0001.MXF.txt")},
        {"ninth of nine", file(QStringLiteral("A.MXF"), QDateTime()), 8, 1, QStringLiteral("[9] A.MXF.txt")},
        {"first of ten", file(QStringLiteral("A.MXF"), QDateTime()), 0, 2, QStringLiteral("[01] A.MXF.txt")},
        {"separators", file(QStringLiteral("../a/b\\c.MXF"), QDateTime()), 0, 1, QStringLiteral("[1] .._a_b_c.MXF.txt")},
        {"placeholders kept", file(QStringLiteral("%1%2.MXF"), QDateTime()), 0, 1, QStringLiteral("[1] %1%2.MXF.txt")},
        {"long undated", file(longName, QDateTime()), 0, 1,
         QStringLiteral("[1] ") + QString(54, QLatin1Char('x')) + QStringLiteral("...x_end.MXF.txt")},
        {"long dated", file(longName, checked), 0, 1,
         QStringLiteral("[1] ") + QString(54, QLatin1Char('x')) + QStringLiteral("...x_end.MXF - 2019-05-01T12-34-56.txt")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = reportarchive::detailedReportEntryName(row.file, row.index, row.digits);
        EXPECT_EQ(name, row.expected);
        EXPECT_LE(name.size(), (row.file.checkDate.isValid() ? 95 : 73) + row.digits);
    }

    struct Width {
        int files;
        int digits;
    } const widths[] = {{1, 1}, {9, 1}, {10, 2}, {99, 2}, {100, 3}};
    for (const Width& width : widths)
        EXPECT_EQ(reportarchive::entryNumberWidth(width.files), width.digits) << width.files;
}

TEST_F(ReportTest, FailuresReturnFalseAndLeaveNoTemporaryPdf)
{
    // No rows: nothing is written.
    ASSERT_TRUE(open(QStringLiteral("empty.pdf"), false));
    EXPECT_FALSE(generator.saveReport());
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("empty.pdf"))));

    // A destination folder that does not exist: neither the PDF nor the zip can be written.
    for (const bool details : {false, true}) {
        SCOPED_TRACE(details ? "zip" : "pdf");
        ASSERT_TRUE(generator.openReport(QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing/r.pdf"))),
                                         QString(), QString(), QString(), QString(), details));
        addRows(1);
        EXPECT_FALSE(generator.saveReport());
        if (details) {
            EXPECT_FALSE(QFileInfo::exists(QFileInfo(generator.getReport().pdfPath).path()));
        }
    }
    EXPECT_TRUE(opened.isEmpty());

    // A PDF that cannot be read fails the archive instead of leaving it out.
    ASSERT_TRUE(open(QStringLiteral("unreadable.zip"), true));
    zipFile zip = nullptr;
    const QString zipPath = folder.filePath(QStringLiteral("unreadable.zip"));
    ASSERT_TRUE(openReportZip(zip, zipPath, false));
    EXPECT_FALSE(generator.addPDFToZip(zip, folder.filePath(QStringLiteral("gone.pdf"))));
    EXPECT_TRUE(closeReportZip(zip, zipPath));

    zipFile none = nullptr;
    EXPECT_FALSE(openReportZip(none, QString(), false));
}

TEST_F(ReportTest, QmlCreatesTheGeneratorAndPassesRowsWithTheirStatusAndMessages)
{
    program::registerTypes();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import vantrelValidatorLib 1.0\nReportGenerator { fontFamily: 'Noto Sans' }", QUrl());
    const std::unique_ptr<QObject> created(component.create());
    ASSERT_TRUE(created) << component.errorString().toStdString();
    EXPECT_EQ(created->property("fontFamily").toString(), QStringLiteral("Noto Sans"));

    engine.rootContext()->setContextProperty(QStringLiteral("reportGenerator"), &generator);
    const QString script = QStringLiteral(
        "reportGenerator.fontFamily = 'Noto Serif';"
        "reportGenerator.openReport(reportUrl, '1', '', '', '', true)"
        " && reportGenerator.addFile('A.MXF', '/r', 5, new Date(2019, 4, 1), new Date(2019, 4, 1, 12, 34, 56), 2,"
        "                            [{status: 3, messageText: 'odd'}], 'log')"
        " && reportGenerator.reportFile");
    engine.rootContext()->setContextProperty(QStringLiteral("reportUrl"), destination(QStringLiteral("q.zip")));
    QQmlExpression expression(engine.rootContext(), nullptr, script);
    const QVariant result = expression.evaluate();
    ASSERT_FALSE(expression.hasError()) << expression.error().toString().toStdString();
    EXPECT_EQ(result.toString(), QStringLiteral("q.zip"));
    EXPECT_EQ(generator.getFontFamily(), QStringLiteral("Noto Serif"));

    ASSERT_EQ(generator.getReport().files.size(), 1u);
    const File& file = generator.getReport().files.front();
    EXPECT_EQ(file.status, Result::RefusedUser);
    EXPECT_EQ(file.checkDate, localTime(2019, 5, 1, 12, 34, 56));
    ASSERT_EQ(file.messages.size(), 1);
    EXPECT_EQ(file.messages.front().toMap().value(QStringLiteral("status")).toInt(), 3);
    EXPECT_EQ(file.detailedMessages, QStringLiteral("log"));
}

TEST_F(ReportTest, DialogReportsTheTickedRowsInListOrder)
{
    CheckListModel list;
    using R = QCheckResult::CheckResult;
    const QDateTime checked = localTime(2020, 1, 2, 3, 4, 5);
    struct Row {
        const char* name;
        bool ticked;
        const char* log;
    } const rows[] = {{"FIRST.MXF", true, "."}, {"SKIPPED.MXF", false, "skipped log"}, {"THIRD.MXF", true, "third log"}};
    for (const Row& row : rows) {
        const QString name = QString::fromLatin1(row.name);
        list.append(list.createItem(name, QUrl::fromLocalFile(QStringLiteral("/media/") + name), 10, QStringLiteral("MXF"),
                                    checked, checked, R::CR_Warning, row.ticked, false,
                                    {message(Result::Warning, QStringLiteral("note on ") + name)},
                                    QString::fromLatin1(row.log)));
    }

    int loads = 0;
    // Stands in for the history list's fetch of stored logs, which replaces the "." placeholders.
    const reportdialog::StoredLogLoader loader = [&loads](CheckListModel& model) {
        ++loads;
        for (int i = 0; i < model.getCount(); ++i)
            if (model.get(i)->getSelected() && model.get(i)->getDetailedMessages() == QStringLiteral("."))
                model.setProperty(i, QStringLiteral("detailedMessages"), QStringLiteral("stored first log"));
    };
    const reportdialog::ReportTexts texts{QStringLiteral("N1"), QStringLiteral("From"), QStringLiteral("To"),
                                          QStringLiteral("Notes")};
    ASSERT_TRUE(reportdialog::generateReport(generator, list, texts, destination(QStringLiteral("dialog.zip")), true,
                                             loader));
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(generator.getReport().number, QStringLiteral("N1"));

    const auto entries = readZip(folder.filePath(QStringLiteral("dialog.zip")));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].name, QStringLiteral("[1] FIRST.MXF - 2020-01-02T03-04-05.txt"));
    EXPECT_EQ(entries[1].data, QByteArray("stored first log"));
    EXPECT_EQ(entries[2].name, QStringLiteral("[2] THIRD.MXF - 2020-01-02T03-04-05.txt"));
    EXPECT_EQ(entries[2].data, QByteArray("third log"));

    const ReportGenerator::Report& report = generator.getReport();
    ASSERT_EQ(report.files.size(), 2u);
    EXPECT_EQ(report.files[1].status, Result::Warning);
    EXPECT_EQ(report.files[1].reelName, QStringLiteral("/media"));
    EXPECT_EQ(report.files[1].messages, QVariantList{message(Result::Warning, QStringLiteral("note on THIRD.MXF"))});

    // The check list has no loader and the plain PDF goes to the viewer.
    ASSERT_TRUE(reportdialog::generateReport(generator, list, texts, destination(QStringLiteral("dialog.pdf")), false));
    EXPECT_EQ(opened, QList<QUrl>{destination(QStringLiteral("dialog.pdf"))});
}

} // namespace
