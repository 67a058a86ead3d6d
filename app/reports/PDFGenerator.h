// Lays out one report as a PDF: a measuring pass that counts the pages, then a drawing pass.
#pragma once

#include <QBrush>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTextOption>

#include "reports/ReportGenerator.h"

class QIODevice;
class QPagedPaintDevice;
class QPainter;
class QPaintDevice;
class QPdfWriter;

class ReportGenerator::PDFGenerator {
public:
    // The report and the output must outlive the generator; the PDF is written to output, an open
    // device whose write errors its owner checks.
    PDFGenerator(const Report& report, const QString& fontFamily, QIODevice& output);

    // The measuring pass, then the drawing pass into the output; false (after a debug line) when
    // the report has no files or the output cannot be started.
    [[nodiscard]] bool create();
    // One pass, printing pages as "n/pages"; on success pages is the number of pages laid out. The
    // drawing pass writes the output, the measuring pass nothing.
    [[nodiscard]] bool create(int& pages);

private:
    // Device units of the current pass; x from the left margin, y from the top of the page. The
    // number and result columns are as wide as their widest word needs where that is more than
    // their standard width.
    struct Geometry {
        int width = 0;
        int pageBottom = 0;
        qreal millimetre = 0;
        qreal inset = 0;
        qreal firstSeparator = 0;
        qreal secondSeparator = 0;
        qreal thirdSeparator = 0;
        qreal splitX = 0;
        qreal pageNumberBand = 0;
        qreal indent = 0;
        int lineHeight = 0;
        QRectF closingRect;
        int footerReserve = 0;
    };

    void startPass(QPdfWriter& writer, QPainter& painter);
    void printPageHeader(int page, int pages, int& y, QPainter& painter);
    void printDocumentHeader(int& y, QPainter& painter);
    void printTableHeader(int& y, QPainter& painter);
    void printTableRow(const Report::File& file, int number, bool lastRow, int& page, int pages, int& y,
                       QPainter& painter, QPagedPaintDevice& document);
    void printTableFooter(int& y, QPainter& painter);
    void drawRowRules(int top, int bottom, QPainter& painter) const;
    // The width the widest of texts takes on one line in the body font, with room for rounding.
    [[nodiscard]] qreal oneLineWidth(const QStringList& texts, QPainter& painter) const;

    // Column rectangles of height 0 at the given top.
    [[nodiscard]] QRectF numberColumn(qreal top) const;
    [[nodiscard]] QRectF fileColumn(qreal top) const;
    [[nodiscard]] QRectF resultColumn(qreal top) const;
    [[nodiscard]] QRectF commentsColumn(qreal top) const;
    [[nodiscard]] QRectF folderColumn(qreal top) const;
    [[nodiscard]] QRectF furtherMessagesColumn(qreal top) const;

    // The rectangle the text takes when laid out in rect (height 0: as high as it needs), its
    // width capped to rect's; an empty text gives an empty rectangle at rect's top left.
    [[nodiscard]] QRectF calcRequiredRect(const QString& text, const QRectF& rect, const QFont& font,
                                          const QTextOption& option, QPainter& painter) const;
    // calcRequiredRect, and the text drawn there in the drawing pass.
    QRectF printText(const QString& text, const QRectF& rect, const QFont& font, const QTextOption& option,
                     QPainter& painter) const;
    void printTextToRect(const QString& text, const QRectF& rect, const QFont& font, const QTextOption& option,
                         QPainter& painter) const;
    // The bottom of rect plus the font's leading where it is positive, truncated: every vertical
    // position is an integer.
    [[nodiscard]] int nextLine(const QRectF& rect, const QFont& font) const;

    const Report& report;
    QIODevice& output;
    const QFont bodyFont;
    const QFont titleFont;
    const QFont gapFont;
    const QBrush headerFill;
    const QTextOption pageNumberOption;
    const QTextOption rightOption;
    const QTextOption centreOption;
    const QTextOption centreWrapOption;
    const QTextOption addressOption;
    const QTextOption leftWrapOption;
    const QTextOption lineOption; // measures a text on one line
    const QTextOption defaultOption;
    // Worded once, so both passes measure the same text.
    const QString closingLine;

    bool printing = false;
    QPaintDevice* device = nullptr; // the writer of the current pass
    Geometry geometry;
};
