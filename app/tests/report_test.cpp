// Tests of the reports: the PDF read back with poppler's tools, the zip read back with minizip's
// unzip API, entry names, failures and the report dialog's use of a check list.
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLineF>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTranslator>
#include <QTransform>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>
#include <unzip.h>

#include "TestSupport.h"
#include "models/CheckListModel.h"
#include "reports/ReportArchive.h"
#include "reports/ReportDialogLogic.h"
#include "reports/PendingFile.h"
#include "reports/ReportGenerator.h"
#include "startup/ProgramStartup.h"

namespace {

using Result = tamo::vantrel::CheckResult;
using File = ReportGenerator::Report::File;

// Standard output of a tool, or nothing when it cannot be run or fails.
std::optional<QString> runTool(const QString& program, const QStringList& arguments)
{
    // waitForFinished also gives false when the program could not be started, so a missing tool, a
    // run of more than 60 seconds, a crash and a non-zero exit code all end in the same empty
    // result.
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// Gives -1 when pdfinfo fails or prints no "Pages:" line. No expected count equals that, and a
// loop from page 1 to the result then runs no round.
int pdfPageCount(const QString& path)
{
    const auto info = runTool(QStringLiteral("pdfinfo"), {path});
    if (!info)
        return -1;
    // The multiline option lets ^ and $ match at each line of the output, so a line "Pages:
    // 3" anywhere in it gives 3.
    const auto match = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption)
                           .match(*info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Text of one page (or of all, for page 0) as the PDF's character maps give it.
QString pdfRawText(const QString& path, int page = 0)
{
    // The same number for the first and the last page limits the output to that page. Without the
    // two options the whole document is read. The closing "-" sends the text to standard output
    // instead of a file beside the PDF.
    QStringList arguments;
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    arguments << path << QStringLiteral("-");
    // A failed tool gives an empty text, in which nothing is found. A check that some text is
    // absent therefore needs a check beside it that other text is present.
    return runTool(QStringLiteral("pdftotext"), arguments).value_or(QString());
}

// The same with ligatures such as "ﬁ" spelt out.
QString pdfText(const QString& path, int page = 0)
{
    // The compatibility form also turns Kangxi radicals into the plain characters and the
    // full-width backslash into "\". A test that must tell these apart has to use pdfRawText.
    return pdfRawText(path, page).normalized(QString::NormalizationForm_KC);
}

// pdffonts' row of an embedded font whose name holds family (after the subset tag "ABCDEF+").
QRegularExpression embeddedFont(const QString& family)
{
    // Matches a row such as "ABCDEF+LiberationSans-Bold TrueType ... yes yes yes": the tag is
    // optional, and \S* takes the rest of the font's name. The family goes into the pattern
    // unescaped, and callers pass it without spaces, as the names in a PDF are written.
    return QRegularExpression(QStringLiteral("^(\\w{6}\\+)?%1\\S*\\s.*\\byes\\b").arg(family),
                              QRegularExpression::MultilineOption);
}

// A word as pdftotext -bbox-layout places it, in points from the page's top left.
struct PdfWord {
    // Pages count from 1, in PdfRule as well, so that words and rules of one page can be brought
    // together.
    int page;
    QString text;
    QRectF box;
};

// A stroked line as pdftocairo draws it, in the same units; width is the stroke's.
struct PdfRule {
    int page;
    QLineF line;
    qreal width;
};

// The words stand in the order pdftotext gives them, page after page; layoutFaults takes the
// number of pages from the last one.
struct PdfLayout {
    std::vector<PdfWord> words;
    std::vector<PdfRule> rules;
    QStringList errors; // what could not be read
};

// A missing attribute or one that is no number counts as 0.
qreal attributeNumber(const QXmlStreamAttributes& attributes, const char* name)
{
    return attributes.value(QLatin1String(name)).toDouble();
}

// The numbers of "matrix(a,b,c,d,e,f)" as a transform; nothing for any other form.
std::optional<QTransform> svgMatrix(const QString& text)
{
    // Both anchors are needed: a list of several transforms, or one with a name other than matrix,
    // has to be refused rather than read in part.
    const auto match = QRegularExpression(QStringLiteral("^matrix\\(([^)]*)\\)$")).match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QStringList parts = match.captured(1).split(QLatin1Char(','));
    if (parts.size() != 6)
        return std::nullopt;
    qreal m[6];
    for (int i = 0; i < 6; ++i)
        m[i] = parts[i].toDouble();
    // SVG maps x to a*x + c*y + e and y to b*x + d*y + f. QTransform takes its first six numbers
    // in that same order, so none of them has to be swapped.
    return QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
}

// Words from pdftotext and the stroked straight lines from pdftocairo's SVG (written to svgPath).
PdfLayout readLayout(const QString& pdf, const QString& svgPath)
{
    // Two passes fill the layout, one over the words and one over the strokes, each with its own
    // page count. A failure is noted in errors and the reading goes on, so the caller sees every
    // reason at once.
    PdfLayout layout;
    const auto words = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox-layout"), pdf, QStringLiteral("-")});
    if (!words)
        layout.errors << QStringLiteral("pdftotext failed");
    QXmlStreamReader html(words.value_or(QString()));
    // Stays 0 until the first page element opens, so the words of that page get number 1.
    int page = 0;
    while (!html.atEnd()) {
        if (html.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (html.name() == QLatin1String("page")) {
            ++page;
        } else if (html.name() == QLatin1String("word")) {
            // The attributes are copied before readElementText below, which moves the reader on to
            // the closing tag, where they are no longer available.
            const QXmlStreamAttributes a = html.attributes();
            const QRectF box(QPointF(attributeNumber(a, "xMin"), attributeNumber(a, "yMin")),
                             QPointF(attributeNumber(a, "xMax"), attributeNumber(a, "yMax")));
            layout.words.push_back({page, html.readElementText(), box});
        }
    }
    // Text that is not well-formed XML ends the loop above early. Without this check the words
    // read so far would pass for the whole document.
    if (html.hasError())
        layout.errors << QStringLiteral("pdftotext: ") + html.errorString();

    // The SVG goes to a file, so the tool's standard output is of no interest here, only whether
    // it succeeded.
    if (!runTool(QStringLiteral("pdftocairo"), {QStringLiteral("-svg"), pdf, svgPath}))
        layout.errors << QStringLiteral("pdftocairo failed");
    QFile svg(svgPath);
    if (!svg.open(QIODevice::ReadOnly))
        layout.errors << QStringLiteral("no SVG");
    // Cairo writes one element a line; of the glyphs and their uses only the lines that open a
    // page or draw a stroked path are read.
    const QRegularExpression strokedPath(QStringLiteral(
        "^<path style=\"fill:none;stroke-width:([0-9.]+);[^\"]*\" d=\"([^\"]*)\"( transform=\"([^\"]*)\")?/>$"));
    // Takes exactly one move and one line, such as "M 10 20 L 200 20". A curve or a path of
    // several segments does not match and is reported as an unread stroke.
    const QRegularExpression straightLine(QStringLiteral("^M ([-0-9.e]+) ([-0-9.e]+) L ([-0-9.e]+) ([-0-9.e]+)$"));
    // The count starts again for the second pass. It stays 0 to the end for a document of one
    // page.
    page = 0;
    for (QByteArray line : svg.readAll().split('\n')) {
        line = line.trimmed();
        if (line.startsWith("<page>")) {
            ++page;
            continue;
        }
        // A transform on a surrounding element would move the paths inside it, and their own
        // coordinates would no longer be points of the page. The layout is then marked as
        // unreadable instead of being measured wrongly.
        if (line.contains(" transform=") && !line.startsWith("<path ")) {
            layout.errors << QStringLiteral("a transformed group: rules are not read");
            continue;
        }
        // Filled shapes and glyph outlines have no stroke width and are passed over.
        if (!line.startsWith("<path ") || !line.contains("stroke-width"))
            continue;
        // Capture 1 is the stroke's width, 2 the path's data and 4 the text of the transform,
        // which is empty when the path has none. If this match fails, capture 2 is empty and the
        // next match fails as well, so both can be tested together.
        const auto path = strokedPath.match(QString::fromUtf8(line));
        const auto points = straightLine.match(path.captured(2).trimmed());
        if (!path.hasMatch() || !points.hasMatch()) {
            layout.errors << QStringLiteral("unread stroke ") + QString::fromUtf8(line);
            continue;
        }
        // Remains the identity for a path without a transform.
        QTransform transform;
        if (!path.captured(4).isEmpty()) {
            const auto matrix = svgMatrix(path.captured(4));
            if (!matrix) {
                layout.errors << QStringLiteral("unread transform ") + path.captured(4);
                continue;
            }
            transform = *matrix;
        }
        const QLineF stroke(points.captured(1).toDouble(), points.captured(2).toDouble(), points.captured(3).toDouble(),
                            points.captured(4).toDouble());
        // A single page has no page element.
        const qreal width = path.captured(1).toDouble() * transform.m11();
        // Both ends of the line go through the matrix; the width is only scaled by its horizontal
        // factor, which suits a matrix that scales both axes alike and does not rotate. With a
        // factor of 0.5, a stroke of width 2 becomes 1 point wide. Page 0 of a single-page
        // document becomes 1, as for its words.
        layout.rules.push_back({std::max(page, 1), transform.map(stroke), width});
    }
    return layout;
}

// Faults of the table's layout: a word whose box meets the stroke of a rule (the full-width
// horizontal rules and every vertical one), and a word of the number or result column that is not
// one whole expected word: a row number or numberLabel, one of resultWords.
QStringList layoutFaults(const PdfLayout& layout, const QString& numberLabel, const QStringList& resultWords)
{
    // Reading errors count as faults, so a layout that could not be read does not pass as a
    // faultless one.
    QStringList faults = layout.errors;
    // A layout without words has no pages to check and yields no faults beyond the reading errors.
    // Callers therefore have to make sure first that enough words and rules were read.
    const int pages = layout.words.empty() ? 0 : layout.words.back().page;
    const QRegularExpression rowNumber(QStringLiteral("^[0-9]+$"));
    for (int page = 1; page <= pages; ++page) {
        // The longest horizontal line of the page is the measure of a full-width rule. Ends that
        // differ by less than 0.01 point in height still count as level.
        qreal longest = 0;
        for (const PdfRule& rule : layout.rules)
            if (rule.page == page && qAbs(rule.line.dy()) < 0.01)
                longest = std::max(longest, qAbs(rule.line.dx()));
        std::vector<QRectF> strokes;
        std::vector<qreal> columnEdges;
        for (const PdfRule& rule : layout.rules) {
            if (rule.page != page)
                continue;
            // A line may run from right to left or upwards; normalized() makes its rectangle run
            // from the top left, as the comparisons below expect.
            const QRectF span = QRectF(rule.line.p1(), rule.line.p2()).normalized();
            const qreal half = rule.width / 2;
            // Horizontal lines shorter than nine tenths of the longest are left out. The line
            // itself has no height, so half the stroke's width is added on each side: a rule 1
            // point wide at y = 100 covers 99.5 to 100.5.
            if (qAbs(rule.line.dy()) < 0.01 && qAbs(rule.line.dx()) >= 0.9 * longest) {
                strokes.push_back(span.adjusted(0, -half, 0, half));
            } else if (qAbs(rule.line.dx()) < 0.01) {
                strokes.push_back(span.adjusted(-half, 0, half, 0));
                // The edge of a column can be drawn in many pieces whose positions differ
                // slightly. Rounded to hundredths of a point, 56.693 and 56.694 both give 56.69
                // and count as one edge.
                const qreal x = std::round(rule.line.x1() * 100) / 100;
                if (std::find(columnEdges.begin(), columnEdges.end(), x) == columnEdges.end())
                    columnEdges.push_back(x);
            }
        }
        std::sort(columnEdges.begin(), columnEdges.end());
        // Five edges enclose the four columns: number, file, result and comments. The checks below
        // index the edges by position, so a page with any other number of them is reported and
        // left.
        if (columnEdges.size() != 5 || strokes.empty()) {
            faults << QStringLiteral("page %1: %2 column edges").arg(page).arg(columnEdges.size());
            continue;
        }
        // The table: from the top of the first stroke to the bottom of the last.
        qreal tableTop = strokes.front().top();
        qreal tableBottom = strokes.front().bottom();
        for (const QRectF& stroke : strokes) {
            tableTop = std::min(tableTop, stroke.top());
            tableBottom = std::max(tableBottom, stroke.bottom());
        }
        // Each word of the page is tested against the rules, wherever it stands. Only words inside
        // the table are then tested against the columns.
        for (const PdfWord& word : layout.words) {
            if (word.page != page)
                continue;
            // Coordinates are rounded to millionths of a point: a word that only touches a stroke
            // does not meet it.
            const QRectF box = word.box.adjusted(0.001, 0.001, -0.001, -0.001);
            // One fault a word is enough, so the search stops at the first stroke met.
            for (const QRectF& stroke : strokes) {
                if (box.intersects(stroke)) {
                    faults << QStringLiteral("page %1: \"%2\" (%3, %4)-(%5, %6) meets a rule at (%7, %8)-(%9, %10)")
                                  .arg(page)
                                  .arg(word.text)
                                  .arg(word.box.left())
                                  .arg(word.box.top())
                                  .arg(word.box.right())
                                  .arg(word.box.bottom())
                                  .arg(stroke.left())
                                  .arg(stroke.top())
                                  .arg(stroke.right())
                                  .arg(stroke.bottom());
                    break;
                }
            }
            // The middle of the word decides its column, so a word that runs over an edge is still
            // judged by the column that holds its centre.
            const qreal centre = word.box.center().x();
            // The document header and the page number lie outside the table and belong to no
            // column.
            if (word.box.center().y() < tableTop || word.box.center().y() > tableBottom)
                continue;
            // A label broken in two by a narrow column shows up here as words that are not
            // expected. The two halves of a broken row number would still be all digits, so the
            // caller also has to look for each whole number.
            if (centre > columnEdges[0] && centre < columnEdges[1] && word.text != numberLabel &&
                !rowNumber.match(word.text).hasMatch())
                faults << QStringLiteral("page %1: \"%2\" in the number column").arg(page).arg(word.text);
            if (centre > columnEdges[2] && centre < columnEdges[3] && !resultWords.contains(word.text))
                faults << QStringLiteral("page %1: \"%2\" in the result column").arg(page).arg(word.text);
        }
    }
    return faults;
}

// An entry as read back: data is the unpacked content, info the header fields that the tests check
// for flags, method and time.
struct ZipEntry {
    QString name;
    QByteArray data;
    unz_file_info64 info;
};

// Every entry of the archive in its order; empty when it cannot be read.
std::vector<ZipEntry> readZip(const QString& path)
{
    // An entry that cannot be opened, read or verified ends the reading, and only the entries
    // before it are returned. Tests therefore compare the number of entries before they look at
    // any.
    std::vector<ZipEntry> entries;
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip)
        return entries;
    // Past the last entry, unzGoToNextFile returns a status other than UNZ_OK, which ends the
    // loop.
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        ZipEntry entry;
        char name[1024];
        if (unzGetCurrentFileInfo64(zip, &entry.info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzOpenCurrentFile(zip) != UNZ_OK)
            break;
        entry.name = QString::fromUtf8(name);
        char buffer[4096];
        int got = 0;
        // The result is a number of bytes, 0 at the end of the entry and negative on an error. It
        // is declared outside the loop because the check below has to tell the last two apart.
        while ((got = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
            entry.data.append(buffer, got);
        // Closing an entry that was read to its end compares the checksum of the unpacked bytes
        // with the stored one.
        const bool crcOk = unzCloseCurrentFile(zip) == UNZ_OK;
        if (got < 0 || !crcOk)
            break;
        entries.push_back(entry);
    }
    unzClose(zip);
    return entries;
}

// One message in the form addFile takes, with the same two keys as the script of the QML test. The
// status is a plain int so that tests can pass a level outside the enumeration, such as 7.
QVariantMap message(int status, const QString& text)
{
    return {{QStringLiteral("status"), status}, {QStringLiteral("messageText"), text}};
}

// Months count from 1 here, unlike in JavaScript's Date and in the zip's tm_mon, both of which
// appear in expectations below.
QDateTime localTime(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
}

// Every test gets a fresh object and with it an empty folder, a generator without a report and an
// empty list of opened documents. A report is made by open, then addRows or addFile, then
// saveReport.
class ReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT or a skip in SetUp keeps the test's body from running. Missing fonts
        // make the test fail, while missing poppler tools only skip it.
        ASSERT_TRUE(folder.isValid());
        // The layouts asserted here hold for these faces only (scripts/install-deps.sh installs them).
        for (const char* family : {program::sansFamily, program::japaneseFamily})
            ASSERT_TRUE(QFontDatabase().families().contains(QString::fromLatin1(family))) << family << " is not installed";
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("pdftocairo")).isEmpty())
            GTEST_SKIP() << "poppler-utils are not installed";
        // Replaces the call of a document viewer: nothing is started, and a test can see which
        // documents would have been shown.
        generator.setDocumentOpener([this](const QUrl& url) { opened.append(url); });
    }

    QUrl destination(const QString& name) const { return QUrl::fromLocalFile(folder.filePath(name)); }

    // Everything in the test's folder, hidden files included.
    QStringList folderEntries() const
    {
        // The hidden entries show a pending file that was left behind under a dotted name. The
        // names come sorted, so a test can compare them with a fixed list.
        return QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // Starts a new report and drops the rows of the one before, so rows have to be added after
    // this call.
    bool open(const QString& name, bool includeDetails, const QString& number = QStringLiteral("R-0815"))
    {
        return generator.openReport(destination(name), number, QStringLiteral("Sender Ltd\nLondon"),
                                    QStringLiteral("Receiver Inc\nTokyo"), QStringLiteral("Checked before delivery."),
                                    includeDetails);
    }

    // Rows C0001.MXF, C0002.MXF, ... checked on consecutive days, each with one refused message.
    void addRows(int count)
    {
        // An ASSERT that fails in here leaves only this helper; the calling test goes on with the
        // rows added so far.
        for (int i = 1; i <= count; ++i) {
            const QString name = QStringLiteral("C%1.MXF").arg(i, 4, 10, QLatin1Char('0'));
            // The check date is 1 May plus i days, so C0001.MXF was checked on 2 May 2019 and
            // C0009.MXF on 10 May. The expected names of the zip entries rest on this.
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
    // A final .pdf or .zip in any case is taken off to get the base name, and any other ending
    // stays part of it: "Delivery v1.2" keeps its ".2". The file name then gets the suffix of the
    // kind written, so "day.one.pdf" with details becomes "day.one.zip", while a fitting suffix
    // keeps its spelling, as in "Report.PDF".
    struct Row {
        const char* chosen;
        bool includeDetails;
        const char* baseName;
        const char* fileName;
    } const rows[] = {
        {"day.one.pdf", false, "day.one", "day.one.pdf"},
        {"Delivery v1.2", false, "Delivery v1.2", "Delivery v1.2.pdf"},
        {"Delivery v1.2", true, "Delivery v1.2", "Delivery v1.2.zip"},
        {"Report.PDF", false, "Report", "Report.PDF"},
        {"day.one.zip", true, "day.one", "day.one.zip"},
        {"day.one.pdf", true, "day.one", "day.one.zip"},
        {"day.one.zip", false, "day.one", "day.one.pdf"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.chosen << (row.includeDetails ? " with details" : ""));
        ASSERT_TRUE(open(QString::fromUtf8(row.chosen), row.includeDetails));
        const ReportGenerator::Report& report = generator.getReport();
        EXPECT_EQ(report.baseName, QString::fromUtf8(row.baseName));
        EXPECT_EQ(generator.getReportFile(), QString::fromUtf8(row.fileName));
        EXPECT_EQ(report.folder, folder.path() + QLatin1Char('/'));
        const QString written = folder.filePath(QString::fromUtf8(row.fileName));
        EXPECT_EQ(row.includeDetails ? report.zipPath : report.pdfPath, written);
        if (row.includeDetails)
            EXPECT_TRUE(report.pdfPath.isEmpty()) << "the PDF of a zip is made in memory";
        else
            EXPECT_TRUE(report.zipPath.isEmpty());
    }

    // These rows belong to the last report of the loop; they are there so that the next open has
    // something to drop.
    addRows(2);
    ASSERT_TRUE(open(QStringLiteral("day.one.zip"), true));
    EXPECT_TRUE(generator.getReport().files.empty()) << "a new report drops the old rows";
}

TEST_F(ReportTest, TypedNameKeepsItsDotsAndOnlyAnUnaskedReplacementIsReported)
{
    // This is the name that would result if ".2" were cut off like a suffix. Its content has to
    // survive the save of "Delivery v1.2".
    QFile shortened(folder.filePath(QStringLiteral("Delivery v1.pdf")));
    ASSERT_TRUE(shortened.open(QIODevice::WriteOnly));
    shortened.write("an older report");
    shortened.close();

    ASSERT_TRUE(open(QStringLiteral("Delivery v1.2"), false));
    addRows(1);
    ASSERT_TRUE(generator.saveReport());
    const QString written = folder.filePath(QStringLiteral("Delivery v1.2.pdf"));
    EXPECT_EQ(pdfPageCount(written), 1);
    ASSERT_TRUE(shortened.open(QIODevice::ReadOnly));
    EXPECT_EQ(shortened.readAll(), QByteArray("an older report"));
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(written)});

    // "Delivery v1.2.pdf" exists now: only a name without the suffix replaces it unasked.
    struct Row {
        const char* chosen;
        bool includeDetails;
        // The name of the existing file that would be overwritten, or empty when there is nothing
        // to tell. "Delivery v1.2" with details means "Delivery v1.2.zip", which does not exist,
        // so its row expects an empty name.
        const char* replaced;
    } const rows[] = {
        {"Delivery v1.2", false, "Delivery v1.2.pdf"},
        {"Delivery v1.2.pdf", false, ""},
        {"Delivery v1.2", true, ""},
        {"Delivery v1.3", false, ""},
        {"Delivery v1", false, "Delivery v1.pdf"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(generator.unconfirmedReplacement(destination(QString::fromUtf8(row.chosen)), row.includeDetails),
                  QString::fromUtf8(row.replaced))
            << row.chosen;
}

TEST_F(ReportTest, PdfPagesCarryTheirNumberAndTheTrueTotal)
{
    // A4 (the printer's default paper) in screen resolution and the default face: two-line rows,
    // 31 under the document header and 36 on each later page; row 67 would fit on page 2 but the
    // closing line would not, so it moves to page 3.
    struct Row {
        int files;
        // For 200 files, page 1 takes 31 rows and pages 2 to 5 take 36 each, which makes 175; the
        // last 25 rows and the closing line fill page 6.
        int pages;
    } const rows[] = {{1, 1}, {40, 2}, {67, 3}, {200, 6}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.files << " files");
        // Each size gets a file name of its own, so the list of opened documents can be checked
        // after the loop.
        ASSERT_TRUE(open(QStringLiteral("report%1.pdf").arg(row.files), false));
        addRows(row.files);
        ASSERT_TRUE(generator.saveReport());
        const QString pdf = generator.getReport().pdfPath;

        const int pages = pdfPageCount(pdf);
        EXPECT_EQ(pages, row.pages);
        // The anchors demand a line that holds nothing but the number, so "1/2" is not found
        // inside "11/20" or in a longer text.
        const QString pageNumber = QStringLiteral("^%1/%2$");
        for (int page = 1; page <= pages; ++page) {
            SCOPED_TRACE(testing::Message() << "page " << page);
            const QString text = pdfText(pdf, page);
            EXPECT_TRUE(text.contains(QRegularExpression(pageNumber.arg(page).arg(pages),
                                                         QRegularExpression::MultilineOption)));
            EXPECT_TRUE(text.contains(QStringLiteral("Comments"))) << "every page repeats the table header";
            // Comparing with page == 1 checks both sides: the title has to be on the first page
            // and must not be on any other. The closing line below is held to the last page in the
            // same way.
            EXPECT_EQ(text.contains(QStringLiteral("MXF file evaluation report")), page == 1);
            EXPECT_EQ(text.contains(QStringLiteral("Generated by Tamo Dravik/Zorv Vantrel version 1.1.2.51 on ")),
                      page == pages);
        }
        const QString all = pdfText(pdf);
        for (int file = 1; file <= row.files; ++file)
            ASSERT_TRUE(all.contains(QStringLiteral("C%1.MXF").arg(file, 4, 10, QLatin1Char('0'))));
        // Only the last row may move to page 3 together with the closing line; row 66 has to stay
        // on page 2.
        if (row.files == 67) {
            const QString lastPage = pdfText(pdf, 3);
            EXPECT_TRUE(lastPage.contains(QStringLiteral("C0067.MXF")));
            EXPECT_FALSE(lastPage.contains(QStringLiteral("C0066.MXF")));
        }
    }
    EXPECT_EQ(opened.size(), 4) << "each plain PDF goes to the viewer";
    EXPECT_EQ(opened.back(), QUrl::fromLocalFile(folder.filePath(QStringLiteral("report200.pdf"))));
}

TEST_F(ReportTest, PdfShowsHeaderBlocksAndMessagesByLevel)
{
    ASSERT_TRUE(open(QStringLiteral("levels.pdf"), false));
    const QDateTime checked = localTime(2019, 5, 1, 12, 0, 0);
    // The leading OK message is expected without a label, while the warning after it carries one.
    ASSERT_TRUE(generator.addFile(QStringLiteral("OKFIRST.MXF"), QStringLiteral("/reel/a"), 1, checked, checked,
                                  Result::Warning,
                                  {message(Result::OK, QStringLiteral("All checks passed")),
                                   message(Result::Warning, QStringLiteral("Late index"))},
                                  QString()));
    // This row has no folder and no check date, and its first message is not OK and so keeps its
    // label. It also shows that RefusedUser is labelled like Refused and that the level 7 becomes
    // "Unknown".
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

TEST_F(ReportTest, LongHistoryKeepsColumnWordsWholeAndTextClearOfRules)
{
    // The faces the main window hands over: the serif face that stands in for Times New Roman in
    // English, the stand-in for Hiragino Mincho in Japanese.
    struct Language {
        const char* name;
        // Null leaves the translator uninstalled, so the report shows its source texts, which are
        // English.
        const char* locale;
        QString family;
        // The header and five results: Refused and RefusedUser share a word, and 7 stands for any
        // value outside the enumeration. layoutFaults accepts no other word in the result column.
        QStringList resultWords; // the header label first
        QString numberLabel;
        QString nameStem;
        QString longName;
        QString folder;
        QString passed;
        QString finding;
    } const languages[] = {
        {"English", nullptr, QString::fromLatin1(program::serifFamily),
         {QStringLiteral("Result"), QStringLiteral("Aborted"), QStringLiteral("Refused"), QStringLiteral("Warning"),
          QStringLiteral("OK"), QStringLiteral("Unknown")},
         QStringLiteral("Number"), QStringLiteral("C%1.MXF"),
         QStringLiteral("A long clip name from the second camera of the evening shoot in the old harbour %1.MXF"),
         QStringLiteral("/media/card/CLIP"), QStringLiteral("All checks passed"),
         QStringLiteral("Index table segment does not match the essence: gap of %1 edit units")},
        {"Japanese", "ja_JP", QStringLiteral("IPAPMincho"),
         {QStringLiteral("評価結果"), QStringLiteral("解析不能"), QStringLiteral("警告"), QStringLiteral("注意"),
          QStringLiteral("OK"), QStringLiteral("不明")},
         QStringLiteral("番号"), QStringLiteral("素材_%1.MXF"),
         QStringLiteral("夕方の撮影で第二カメラから取り込んだ港の風景のとても長いクリップ名_%1.MXF"),
         QStringLiteral("/メディア/クリップ"), QStringLiteral("すべての検査に合格しました"),
         QStringLiteral("インデックス表の区分が本体と一致しません: %1 編集単位の隙間があります。書き出し直してください")},
    };
    const int statuses[] = {Result::OK, Result::Warning, Result::Refused, Result::RefusedUser, Result::Aborted, 7};
    for (const Language& language : languages) {
        SCOPED_TRACE(language.name);
        ASSERT_TRUE(QFontDatabase().families().contains(language.family)) << language.family.toStdString();
        QTranslator translator;
        if (language.locale) {
            ASSERT_TRUE(program::loadUserInterfaceTranslation(translator, QString::fromLatin1(language.locale)));
            QCoreApplication::installTranslator(&translator);
        }
        // The family stays set in the generator for later reports, so each round has to set its
        // own.
        generator.setFontFamily(language.family);
        ASSERT_TRUE(open(QStringLiteral("history-%1.pdf").arg(QString::fromLatin1(language.name)), false));
        // Every result; long names that wrap; rows of one to three messages, some led by a plain
        // OK line.
        for (int i = 1; i <= 600; ++i) {
            // The three remainders mix the cases. Row 1 has a single message; row 12 is led by the
            // plain OK line and ends with the extra warning, which makes three; row 84 has three
            // messages and the long name as well.
            const int status = statuses[i % 6];
            QVariantList messages;
            if (i % 3 == 0)
                messages << message(Result::OK, language.passed);
            messages << message(status, language.finding.arg(i));
            // Letters that reach below the line and an accented capital stand in the last message
            // of the row, next to the rule beneath it.
            if (i % 4 == 0)
                messages << message(Result::Warning, QStringLiteral("gjpqy Ägypten"));
            const QString name = (i % 7 == 0 ? language.longName : language.nameStem).arg(i, 4, 10, QLatin1Char('0'));
            ASSERT_TRUE(generator.addFile(name, language.folder, 1, QDateTime(), QDateTime(),
                                          static_cast<Result::Enum>(status), messages, QString()));
        }
        // The translation has to be in place while the report is written. The result is kept and
        // asserted only after the translator is removed, so a failed save does not leave it
        // installed.
        const bool saved = generator.saveReport();
        QCoreApplication::removeTranslator(&translator);
        ASSERT_TRUE(saved);

        const QString pdf = generator.getReport().pdfPath;
        const PdfLayout layout = readLayout(pdf, folder.filePath(QStringLiteral("layout.svg")));
        // With nothing read there would be nothing to find fault with. These lower limits, more
        // than one rule and five words a row, make sure that the check below has something to work
        // on.
        ASSERT_GT(layout.rules.size(), 600u);
        ASSERT_GT(layout.words.size(), 3000u);
        const QStringList faults = layoutFaults(layout, language.numberLabel, language.resultWords);
        // The first 20 faults are enough to see the pattern; one wrong width can produce hundreds.
        EXPECT_TRUE(faults.isEmpty()) << faults.mid(0, 20).join(QLatin1Char('\n')).toStdString();

        // All 600 numbers and every result word in the text as pdftotext reads it.
        QStringList words;
        for (const PdfWord& word : layout.words)
            words << word.text;
        // This finds the row numbers that were broken over two lines: "12" and "3" both pass as
        // digits in layoutFaults, but then "123" is missing here.
        for (int i = 1; i <= 600; ++i)
            ASSERT_TRUE(words.contains(QString::number(i))) << i;
        for (const QString& word : language.resultWords)
            EXPECT_TRUE(words.contains(word)) << word.toStdString();

        const auto fonts = runTool(QStringLiteral("pdffonts"), {pdf});
        ASSERT_TRUE(fonts);
        // The report's face and no other: every row of pdffonts after its two header lines.
        const QString family = QString(language.family).remove(QLatin1Char(' '));
        // The names in a PDF have no spaces, hence the family without them. This line asks for the
        // report's face, and the loop below makes sure that no row names another one.
        EXPECT_TRUE(fonts->contains(embeddedFont(family))) << fonts->toStdString();
        const QStringList fontRows = fonts->split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
        for (const QString& row : fontRows)
            EXPECT_TRUE(row.contains(family)) << fonts->toStdString();
    }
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
    // A name whose byte is no text, as the list gives it: the Japanese faces draw a backslash as a
    // yen sign, so the report shows the escape as the list on screen does.
    ASSERT_TRUE(generator.addFile(QStringLiteral("latin1_b\\xE4d.mxf"), QStringLiteral("/m\\xE9dia"), 1, QDateTime(),
                                  QDateTime(), Result::OK, {}, QString()));
    // A QLocale without arguments is a copy of the current default. Locale and translator are both
    // put back before the first ASSERT that follows the save, so a failure cannot carry Japanese
    // over into later tests.
    const QLocale before;
    QLocale::setDefault(QLocale(QStringLiteral("ja_JP")));
    const bool saved = generator.saveReport();
    QLocale::setDefault(before);
    QCoreApplication::removeTranslator(&japanese);
    ASSERT_TRUE(saved);

    const QString pdf = generator.getReport().pdfPath;
    // The raw text is needed here. The normalised form would turn radicals into the plain
    // characters and the full-width backslash into "\", and hide exactly what the checks below
    // look for.
    const QString text = pdfRawText(pdf);
    for (const QString& expected :
         {name, QStringLiteral("/メディア"), QStringLiteral("報告 7"), QStringLiteral("MXF ファイル 評価レポート"),
          QStringLiteral("警告: インデックス不正"), QStringLiteral("注意: 日本語の音声と目次"),
          QStringLiteral("latin1_b\uFF3CxE4d.mxf"), QStringLiteral("/m\uFF3CxE9dia")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << " in:\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1Char('\\'))) << text.toStdString();
    // The range covers the two blocks of CJK radicals. A character read back from there looks
    // right on the page but is not the one written, so searching the document for the name would
    // not find it.
    const auto radical = QRegularExpression(QStringLiteral("[\\x{2E80}-\\x{2FDF}]"));
    EXPECT_FALSE(text.contains(radical)) << text.toStdString();

    const auto fonts = runTool(QStringLiteral("pdffonts"), {pdf});
    ASSERT_TRUE(fonts);
    // No family was set for this report, so two faces are expected: one for Latin text and one for
    // Japanese.
    EXPECT_TRUE(fonts->contains(embeddedFont(QStringLiteral("LiberationSans")))) << fonts->toStdString();
    EXPECT_TRUE(fonts->contains(embeddedFont(QStringLiteral("IPAPGothic")))) << fonts->toStdString();
}

TEST_F(ReportTest, ZipHoldsThePdfThenOneUtf8LogPerFile)
{
    ASSERT_TRUE(open(QStringLiteral("delivery.zip"), true));
    // Nine rows here and two below make eleven files, so the numbers in the entry names take two
    // digits, from [01] to [11].
    addRows(9);
    const QString japaneseLog = QStringLiteral("情報: 読み込み完了\n");
    ASSERT_TRUE(generator.addFile(QStringLiteral("素材.MXF"), QString(), 1, QDateTime(), QDateTime(), Result::OK, {},
                                  japaneseLog));
    // A file without a log still gets its entry, so the numbers in the zip stay in step with the
    // rows of the report.
    ASSERT_TRUE(generator.addFile(QStringLiteral("EMPTY.MXF"), QString(), 1, QDateTime(), QDateTime(), Result::OK,
                                  {}, QString()));
    ASSERT_TRUE(generator.saveReport());
    EXPECT_TRUE(opened.isEmpty()) << "a zip is not opened";

    // Neither a separate PDF nor a temporary file may remain beside the zip.
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("delivery.zip")});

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
        // Without this bit, a program that unpacks the zip may read the bytes of the name in
        // another character set and garble the Japanese ones.
        EXPECT_TRUE(entry.info.flag & 0x800) << "UTF-8 name flag";
        EXPECT_EQ(entry.info.compression_method, static_cast<uLong>(Z_DEFLATED));
        EXPECT_EQ(entry.info.version, 36u);
    }
    // The entry carries the check date of its row as local time, since the time field of a zip has
    // no zone. That field counts seconds in steps of two, so an even value such as 56 comes back
    // unchanged.
    const tm_unz& stamp = entries[1].info.tmu_date;
    EXPECT_EQ(stamp.tm_year, 2019u);
    EXPECT_EQ(stamp.tm_mon, 4u) << "months from 0";
    EXPECT_EQ(stamp.tm_mday, 2u);
    EXPECT_EQ(stamp.tm_hour, 12u);
    EXPECT_EQ(stamp.tm_min, 34u);
    EXPECT_EQ(stamp.tm_sec, 56u);

    // The PDF inside is the report itself.
    QFile pdf(folder.filePath(QStringLiteral("inside.pdf")));
    // pdfinfo is given a path, so the PDF from the zip is written out first. Its eleven rows fit
    // on one page.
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
    // With -1, zipinfo prints nothing but the names, one on each line in archive order.
    const auto names = runTool(QStringLiteral("zipinfo"), {QStringLiteral("-1"), zip});
    ASSERT_TRUE(names);
    const QStringList lines = names->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[0], QStringLiteral("check.pdf"));
    EXPECT_EQ(lines[10], QStringLiteral("[10] C0010.MXF - 2019-05-11T12-34-56.txt"));
    // The -t option unpacks every entry without writing it and compares the checksums. A damaged
    // entry gives a non-zero exit code, which runTool turns into an empty result.
    EXPECT_TRUE(runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip})) << "CRCs and sizes hold";
}

TEST_F(ReportTest, EntryNamesAreNumberedDatedShortenedAndFlat)
{
    const QDateTime checked = localTime(2019, 5, 1, 12, 34, 56);
    // Only the name and the check date are filled in; the other fields keep their defaults.
    auto file = [](const QString& name, const QDateTime& checkDate) {
        File row;
        row.fileName = name;
        row.checkDate = checkDate;
        return row;
    };
    // 98 characters, longer than an entry name may show. The shortened form keeps 54 characters at
    // the front, three dots and the last nine, so the ending that tells clips apart remains
    // readable.
    const QString longName = QString(90, QLatin1Char('x')) + QStringLiteral("_end.MXF");
    struct Row {
        const char* name;
        File file;
        // Counts from 0 while the name shows it from 1; digits is the width to which that number
        // is padded with zeros.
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
        // The shortened name has 54 + 3 + 9 = 66 characters. "[" and "] " add three and ".txt"
        // four, which makes 73 besides the digits; a date such as " - 2019-05-01T12-34-56" adds 22
        // more, which makes 95.
        EXPECT_LE(name.size(), (row.file.checkDate.isValid() ? 95 : 73) + row.digits);
    }

    // The width is the number of digits in the file count: 9 files need one, 10 need two. Padded
    // to it, the entries sort by name in the order of the report.
    struct Width {
        int files;
        int digits;
    } const widths[] = {{1, 1}, {9, 1}, {10, 2}, {99, 2}, {100, 3}};
    for (const Width& width : widths)
        EXPECT_EQ(reportarchive::entryNumberWidth(width.files), width.digits) << width.files;
}

// The debug lines written while it lives.
class DebugLines {
public:
    // The handler that was active is kept for the destructor. Clearing the list here makes each
    // object start with its own lines only.
    DebugLines() : previous_(qInstallMessageHandler(&DebugLines::record)) { lines().clear(); }
    ~DebugLines() { qInstallMessageHandler(previous_); }
    // A copy would restore the earlier handler a second time when it is destroyed.
    DebugLines(const DebugLines&) = delete;
    DebugLines& operator=(const DebugLines&) = delete;

    // Qt takes a plain function as message handler, which has no object to write to. The lines
    // therefore live in a static list that all objects share, and one object should be alive at a
    // time.
    static QStringList& lines()
    {
        static QStringList recorded;
        return recorded;
    }

private:
    static void record(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        // Messages of other types are neither recorded nor passed on to the earlier handler.
        if (type == QtDebugMsg)
            lines().append(text);
    }
    QtMessageHandler previous_;
};

TEST_F(ReportTest, FailuresReturnFalseAndLeaveNoFileBehind)
{
    // No rows: nothing is written.
    ASSERT_TRUE(open(QStringLiteral("empty.pdf"), false));
    // A report that was opened but got no rows is refused at the save.
    EXPECT_FALSE(generator.saveReport());
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("empty.pdf"))));

    // A destination folder that does not exist: neither the PDF nor the zip can be written.
    for (const bool details : {false, true}) {
        SCOPED_TRACE(details ? "zip" : "pdf");
        // openReport accepts a folder that does not exist; the failure shows only when the report
        // is saved.
        ASSERT_TRUE(generator.openReport(QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing/r.pdf"))),
                                         QString(), QString(), QString(), QString(), details));
        addRows(1);
        // Made after the rows are added, so that only the lines of the save are recorded.
        DebugLines debug;
        EXPECT_FALSE(generator.saveReport());
        const QString destination =
            folder.filePath(details ? QStringLiteral("missing/r.zip") : QStringLiteral("missing/r.pdf"));
        // The comparison is exact: these two lines, in this order, and nothing after them, for the
        // PDF as for the zip. The destination is the name with the suffix of its kind, although
        // both reports were opened with "r.pdf".
        EXPECT_EQ(DebugLines::lines(),
                  (QStringList{QStringLiteral("printing to: ") + destination,
                               QStringLiteral("Unable to start printing (file is not writable?) :") + destination}));
    }
    // A destination that cannot be replaced (a folder): the finished file is not moved over it,
    // whether it had no name or a name of its own while written.
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("taken.pdf/inside")));
    // The inner folder keeps "taken.zip" from being empty, and the last line of the test checks
    // that it is still there.
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("taken.zip/inside")));
    for (const bool unnamed : {true, false}) {
        // The first option, the function called before each step, stays empty; only the kind of
        // pending file changes.
        generator.setSaveOptions({{}, unnamed});
        for (const bool details : {false, true}) {
            SCOPED_TRACE(testing::Message() << (details ? "zip" : "pdf") << (unnamed ? ", unnamed" : ", named"));
            ASSERT_TRUE(open(QStringLiteral("taken"), details));
            addRows(1);
            EXPECT_FALSE(generator.saveReport());
        }
    }
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(folderEntries(), (QStringList{QStringLiteral("taken.pdf"), QStringLiteral("taken.zip")}))
        << "no file is left behind";
    EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("taken.zip/inside"))).isDir());
}

TEST_F(ReportTest, ArchiveStepsSayWhatFailed)
{
    // The report gives the entry its name: base name "r", hence "r.pdf" in the zip.
    ASSERT_TRUE(open(QStringLiteral("r.zip"), true));
    const QString missing = folder.filePath(QStringLiteral("gone.pdf"));
    // Each row goes through the steps of a zip save: open the archive, add the PDF, close the
    // archive. It then compares the result, the debug lines and what the finished archive holds.
    struct Row {
        const char* name;
        QString zipPath;
        std::function<std::unique_ptr<QIODevice>()> pdf; // none: the archive is not opened
        bool ok;
        QStringList lines;
        QByteArray entry; // the PDF entry of a closed archive
    } const rows[] = {
        {"no path", QString(), nullptr, false, {QStringLiteral("error creating zip. Path not set")}, {}},
        {"PDF that cannot be opened", QStringLiteral("r.zip"),
         [&] { return std::make_unique<QFile>(missing); }, false,
         {QStringLiteral("PDF: ") + missing, QStringLiteral("error in opening r.pdf for reading\n")}, QByteArray()},
        {"PDF in memory", QStringLiteral("r.zip"),
         [] {
             auto buffer = std::make_unique<QBuffer>();
             buffer->setData(QByteArray("%PDF-1.4 ") + QByteArray(40000, 'x'));
             return buffer;
         },
         true, {QStringLiteral("PDF: (in memory)")}, QByteArray("%PDF-1.4 ") + QByteArray(40000, 'x')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DebugLines debug;
        QBuffer output;
        ASSERT_TRUE(output.open(QIODevice::ReadWrite));
        zipFile zip = nullptr;
        // Hides the fixture's list of the same name inside this loop.
        const bool opened = openReportZip(zip, output, row.zipPath);
        bool ok = opened;
        if (opened && row.pdf) {
            const auto pdf = row.pdf();
            ok = generator.addPDFToZip(zip, *pdf);
            // addPDFToZip leaves the device closed, both when the entry was written and when the
            // PDF could not be opened.
            EXPECT_FALSE(pdf->isOpen());
        }
        // The archive is closed after a failed entry as well. Closing writes the directory of the
        // zip, so the bytes in output can be read as an archive only after this.
        if (opened) {
            ASSERT_TRUE(closeReportZip(zip, row.zipPath));
        }
        EXPECT_EQ(ok, row.ok);
        const auto text = [](const QStringList& lines) { return lines.join(QLatin1Char('|')).toStdString(); };
        EXPECT_EQ(text(DebugLines::lines()), text(row.lines));
        if (!opened || !row.pdf)
            continue;
        // readZip opens a path, so the archive made in memory is written to a file first.
        QFile written(folder.filePath(QStringLiteral("written.zip")));
        ASSERT_TRUE(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
        written.write(output.data());
        written.close();
        const auto entries = readZip(written.fileName());
        // A PDF that could not be opened still leaves its entry in the archive, without content;
        // the save as a whole counts as failed.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, QStringLiteral("r.pdf"));
        EXPECT_EQ(entries[0].data, row.entry);
    }
}

TEST_F(ReportTest, PendingFileIsInvisibleUntilCommittedAndKeepsTheReplacedFilesPermissions)
{
    const QString destination = folder.filePath(QStringLiteral("kept.pdf"));
    QFile previous(destination);
    ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
    previous.write("previous");
    previous.close();
    // Only the owner may read and write this file, so the check after the commit can tell a mode
    // that was taken over from one that allows others to read.
    ASSERT_TRUE(previous.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        PendingFile file(destination, {{}, unnamed});
        ASSERT_TRUE(file.isOpen());
        ASSERT_EQ(file.isUnnamed(), unnamed) << "the test folder's file system makes unnamed files";
        ASSERT_EQ(file.write("new content"), 11);
        // Taken while the file is still open. An unnamed file does not show in the folder at all,
        // a named one shows as a second entry.
        const QStringList whileWritten = folderEntries();
        if (unnamed)
            EXPECT_EQ(whileWritten, QStringList{QStringLiteral("kept.pdf")});
        else
            EXPECT_EQ(whileWritten.size(), 2);
        // Eight bytes are the word "previous": the eleven bytes written so far have not reached
        // the destination.
        EXPECT_EQ(QFileInfo(destination).size(), 8) << "the destination is untouched while written";

        ASSERT_TRUE(file.commit());
        EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("kept.pdf")});
        ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
        EXPECT_EQ(previous.readAll(), QByteArray("new content"));
        previous.close();
        EXPECT_EQ(previous.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions())
            << "the mode of the file replaced, not the default";
        // Puts the old content back for the second round. Opening an existing file for writing
        // empties it but leaves its permissions, so they still stay closed to others.
        ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
        previous.write("previous");
        previous.close();
    }

    // A file not committed is gone; so is a new name that was never committed.
    {
        // A named file is used because it can be seen: two entries while it lives, one after its
        // destructor has run at the end of the block.
        PendingFile dropped(folder.filePath(QStringLiteral("new.pdf")), {{}, false});
        ASSERT_TRUE(dropped.isOpen());
        EXPECT_EQ(folderEntries().size(), 2);
    }
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("kept.pdf")});
}

// The child of the tests below, run only by them: saves a three-row report once to
// VNT_REPORT_DESTINATION (a zip with details when it ends with ".zip") and prints
// "SAVED <0|1> OPENED <documents opened>". VNT_STOP_BEFORE (a PendingFile::Step number) makes it
// print "STOPPED" and wait to be killed before that step; VNT_FILE_SIZE_LIMIT caps the size of the
// files it writes, so that a write past it fails; VNT_NAMED_FILE writes a named pending file.
TEST(ReportWriterChild, DISABLED_SavesOnce)
{
    const QString destination = qEnvironmentVariable("VNT_REPORT_DESTINATION");
    ASSERT_FALSE(destination.isEmpty());
    ReportGenerator generator;
    int openedCount = 0;
    generator.setDocumentOpener([&openedCount](const QUrl&) { ++openedCount; });
    PendingFile::Options options;
    options.unnamed = !qEnvironmentVariableIsSet("VNT_NAMED_FILE");
    if (qEnvironmentVariableIsSet("VNT_STOP_BEFORE")) {
        const int stopBefore = qEnvironmentVariableIntValue("VNT_STOP_BEFORE");
        // The report's code calls this before each step of finishing the file, and it lets every
        // step pass but the chosen one.
        options.beforeStep = [stopBefore](PendingFile::Step step) {
            if (static_cast<int>(step) != stopBefore)
                return;
            // Standard output is buffered when it goes to a pipe. Without the flush, the parent
            // would wait for a line that never leaves this process.
            std::printf("STOPPED\n");
            std::fflush(stdout);
            // pause returns whenever a signal has been handled, so the loop is needed to hold the
            // child until it is killed.
            for (;;)
                ::pause();
        };
    }
    generator.setSaveOptions(options);
    ASSERT_TRUE(generator.openReport(QUrl::fromLocalFile(destination), QStringLiteral("K-1"), QString(), QString(),
                                     QString(), destination.endsWith(QStringLiteral(".zip"))));
    // isWholeReport relies on these three rows: with the PDF they make four zip entries, and
    // C3.MXF is the last name in the table.
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(generator.addFile(QStringLiteral("C%1.MXF").arg(i), QStringLiteral("/media"), 1, QDateTime(),
                                      QDateTime(), Result::Warning, {message(Result::Warning, QStringLiteral("late"))},
                                      QStringLiteral("log %1").arg(i)));
    // Set after the rows are added, so that only the save is affected. The limit applies to files
    // and not to pipes, so the result line below still gets out when standard output is a pipe.
    if (qEnvironmentVariableIsSet("VNT_FILE_SIZE_LIMIT")) {
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
        rlimit limit{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
        // Only the soft limit is lowered; the hard one keeps the value read above.
        limit.rlim_cur = static_cast<rlim_t>(qEnvironmentVariable("VNT_FILE_SIZE_LIMIT").toLongLong());
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    const bool saved = generator.saveReport();
    std::printf("SAVED %d OPENED %d\n", saved ? 1 : 0, openedCount);
    std::fflush(stdout);
}

// Saves in a process of its own, because a size limit or a kill would otherwise hit the whole test
// run. The child gets its task through environment variables and answers with one line.
class ReportWriterTest : public ReportTest {
protected:
    const QByteArray previous{"the previous report"};

    void writePrevious(const QString& destination)
    {
        QFile file(destination);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(previous);
    }

    // A missing file gives an empty content, which differs from the previous report and so fails
    // the comparison.
    [[nodiscard]] QByteArray contentOf(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Runs the child with these settings; its last line, or "STOPPED" after it was killed there.
    QString runChild(const QString& destination, const QList<QPair<QString, QString>>& settings)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child runs its one test whatever shard or report file this run was given.
        for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE", "GTEST_OUTPUT"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("VNT_REPORT_DESTINATION"), destination);
        for (const auto& setting : settings)
            environment.insert(setting.first, setting.second);
        // The filter names the child's suite and test, so renaming that test means changing this
        // text too. Because it is disabled, an ordinary run passes over it and the second argument
        // is needed here.
        const auto child = testsupport::startProbe(
            {QStringLiteral("--gtest_filter=ReportWriterChild.DISABLED_SavesOnce"),
             QStringLiteral("--gtest_also_run_disabled_tests")},
            QString(), environment);
        QString line;
        // The framework prints lines of its own before the answer; they are read and dropped. An
        // empty line ends the reading without an answer, and the last line read is then returned
        // and matches no expectation.
        for (QString next = testsupport::readProbeLine(*child); !next.isEmpty();
             next = testsupport::readProbeLine(*child)) {
            line = next;
            if (line == QStringLiteral("STOPPED") || line.startsWith(QStringLiteral("SAVED")))
                break;
        }
        // The child is ended in the middle of its save, so nothing after the step where it waits
        // is carried out.
        if (line == QStringLiteral("STOPPED"))
            child->kill();
        EXPECT_TRUE(testsupport::waitForEnd(*child));
        return line;
    }

    // Whether the file at path is the whole three-row report.
    [[nodiscard]] static bool isWholeReport(const QString& path)
    {
        // Four entries are the PDF and the three logs. For a plain PDF, the last row stands for
        // the whole table.
        if (path.endsWith(QStringLiteral(".zip")))
            return readZip(path).size() == 4u;
        return pdfText(path).contains(QStringLiteral("C3.MXF"));
    }
};

TEST_F(ReportWriterTest, FailedWritesShowTheErrorAndKeepTheDestination)
{
    for (const char* name : {"full.pdf", "full.zip"}) {
        const QString destination = folder.filePath(QString::fromLatin1(name));
        // The size of the whole report, written without a limit. Its size varies by a few hundred
        // bytes from one save to the next (the time it shows, compressed), hence the margin below.
        const int opensPdf = destination.endsWith(QStringLiteral(".pdf")) ? 1 : 0;
        // The first run has no limit and gives the size from which the limits below are derived.
        ASSERT_EQ(runChild(destination, {}), QStringLiteral("SAVED 1 OPENED %1").arg(opensPdf));
        ASSERT_TRUE(isWholeReport(destination));
        const qint64 wholeSize = QFileInfo(destination).size();
        // Keeps the cases apart: with more than 8192 bytes, a limit of 4096 falls within the first
        // half, and the one 2048 bytes before the end lies above 6144.
        ASSERT_GT(wholeSize, 8192);

        // Nothing written, a write in the middle, the last kilobytes of the file; the named file of a
        // file system without unnamed files is removed as well.
        struct Limit {
            qint64 bytes;
            bool named;
        } const limits[] = {{0, false}, {4096, false}, {wholeSize - 2048, false}, {wholeSize - 2048, true}};
        for (const Limit& limit : limits) {
            SCOPED_TRACE(testing::Message() << name << " limited to " << limit.bytes << (limit.named ? ", named" : ""));
            // In the first round this replaces the whole report from the unlimited run; after
            // that, the content is already the previous one.
            writePrevious(destination);
            QList<QPair<QString, QString>> settings{
                {QStringLiteral("VNT_FILE_SIZE_LIMIT"), QString::number(limit.bytes)}};
            if (limit.named)
                settings.append({QStringLiteral("VNT_NAMED_FILE"), QStringLiteral("1")});
            // A save that fails has to say so and must not open a document.
            EXPECT_EQ(runChild(destination, settings), QStringLiteral("SAVED 0 OPENED 0"));
            EXPECT_EQ(contentOf(destination), previous);
            EXPECT_EQ(folderEntries(), QStringList{QString::fromLatin1(name)});
        }
        // The second name starts with an empty folder; the checks above accept only one entry.
        QFile::remove(destination);
    }
}

TEST_F(ReportWriterTest, SaveKilledAtAnyStepLeavesTheDestinationAsItWasOrWhole)
{
    // The steps run in this order. Before Link the destination is as it was; once Link is done the
    // report has its name, so a child stopped before SyncFolder already leaves a whole one.
    struct Stop {
        PendingFile::Step step;
        bool whole; // the destination is the new report
    } const stops[] = {
        {PendingFile::Step::SyncFile, false},
        {PendingFile::Step::Link, false},
        {PendingFile::Step::SyncFolder, true},
    };
    for (const char* name : {"killed.pdf", "killed.zip"}) {
        const QString destination = folder.filePath(QString::fromLatin1(name));
        for (const bool existed : {true, false}) {
            for (const Stop& stop : stops) {
                SCOPED_TRACE(testing::Message() << name << (existed ? " replaced" : " new") << ", killed before step "
                                                << static_cast<int>(stop.step));
                // Each round starts either with no destination or with the previous report,
                // whatever the round before has left.
                QFile::remove(destination);
                if (existed)
                    writePrevious(destination);
                ASSERT_EQ(runChild(destination, {{QStringLiteral("VNT_STOP_BEFORE"),
                                                  QString::number(static_cast<int>(stop.step))}}),
                          QStringLiteral("STOPPED"));
                if (stop.whole) {
                    EXPECT_TRUE(isWholeReport(destination));
                    EXPECT_EQ(folderEntries(), QStringList{QString::fromLatin1(name)});
                } else if (existed) {
                    EXPECT_EQ(contentOf(destination), previous);
                    EXPECT_EQ(folderEntries(), QStringList{QString::fromLatin1(name)});
                } else {
                    // The child writes an unnamed file here, as VNT_NAMED_FILE is not set, so a
                    // killed save leaves no entry in the folder.
                    EXPECT_EQ(folderEntries(), QStringList()) << "nothing is left";
                }
            }
        }
        QFile::remove(destination);
    }
}

TEST_F(ReportTest, QmlCreatesTheGeneratorAndPassesRowsWithTheirStatusAndMessages)
{
    // Makes the import in the component below resolve to the program's types.
    program::registerTypes();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import vantrelValidatorLib 1.0\nReportGenerator { fontFamily: 'Noto Sans' }", QUrl());
    // The caller owns an object that a component creates, hence the unique_ptr.
    const std::unique_ptr<QObject> created(component.create());
    ASSERT_TRUE(created) << component.errorString().toStdString();
    EXPECT_EQ(created->property("fontFamily").toString(), QStringLiteral("Noto Sans"));

    // A context property does not pass ownership to the engine, so the fixture's generator can be
    // used from the script and examined afterwards.
    engine.rootContext()->setContextProperty(QStringLiteral("reportGenerator"), &generator);
    // The calls are joined by &&, so the script yields the file name only when both succeeded, and
    // false otherwise. Month 4 of a JavaScript Date is May. Results arrive as plain numbers: 2 for
    // the file has to become RefusedUser, and 3 in the message has to come through unchanged.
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
    // The same time serves as the creation and the check date of each item and appears in the
    // names of the zip entries.
    const QDateTime checked = localTime(2020, 1, 2, 3, 4, 5);
    struct Row {
        const char* name;
        bool ticked;
        // A single "." marks a log that is not loaded yet. Only the first row has it, so the
        // loader's work can be told from a log that was already there.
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
        // Only ticked rows that still hold the placeholder are filled, so the third row has to
        // keep its own log.
        for (int i = 0; i < model.getCount(); ++i)
            if (model.get(i)->getSelected() && model.get(i)->getDetailedMessages() == QStringLiteral("."))
                model.setProperty(i, QStringLiteral("detailedMessages"), QStringLiteral("stored first log"));
    };
    const reportdialog::ReportTexts texts{QStringLiteral("N1"), QStringLiteral("From"), QStringLiteral("To"),
                                          QStringLiteral("Notes")};
    // The loader has to run before the rows are handed to the generator, or the zip would hold "."
    // as the log of the first file.
    ASSERT_TRUE(reportdialog::generateReport(generator, list, texts, destination(QStringLiteral("dialog.zip")), true,
                                             loader));
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(generator.getReport().number, QStringLiteral("N1"));

    // The PDF and two logs. The numbers follow the rows of the report, not of the list, so
    // THIRD.MXF is [2] although it stands third in the list.
    const auto entries = readZip(folder.filePath(QStringLiteral("dialog.zip")));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].name, QStringLiteral("[1] FIRST.MXF - 2020-01-02T03-04-05.txt"));
    EXPECT_EQ(entries[1].data, QByteArray("stored first log"));
    EXPECT_EQ(entries[2].name, QStringLiteral("[2] THIRD.MXF - 2020-01-02T03-04-05.txt"));
    EXPECT_EQ(entries[2].data, QByteArray("third log"));

    const ReportGenerator::Report& report = generator.getReport();
    ASSERT_EQ(report.files.size(), 2u);
    // The list's own result type arrives as the matching value of the report's type.
    EXPECT_EQ(report.files[1].status, Result::Warning);
    // The reel name is the folder of the item's URL, so "/media/THIRD.MXF" gives "/media".
    EXPECT_EQ(report.files[1].reelName, QStringLiteral("/media"));
    EXPECT_EQ(report.files[1].messages, QVariantList{message(Result::Warning, QStringLiteral("note on THIRD.MXF"))});

    // The check list has no loader and the plain PDF goes to the viewer.
    ASSERT_TRUE(reportdialog::generateReport(generator, list, texts, destination(QStringLiteral("dialog.pdf")), false));
    // Just one document: the zip saved before it was not opened.
    EXPECT_EQ(opened, QList<QUrl>{destination(QStringLiteral("dialog.pdf"))});
}

} // namespace
