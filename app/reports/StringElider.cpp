// Middle elision on grapheme-cluster boundaries.
#include "reports/StringElider.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>

// Works out where the head ends and where the tail starts, moves each cut to a cluster boundary,
// and joins the two pieces around the ellipsis.
StringElider::StringElider(int maxLength, int tailLength, QString ellipsis)
    : maxLength(maxLength)
    , tailLength(tailLength)
    , ellipsis(std::move(ellipsis))
{
}

QString StringElider::elide(const QString& text) const
{
    const int length = text.size();
    if (length <= maxLength)
        return text;

    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);

    // With maxLength 10, tailLength 3, a one-unit ellipsis and 20 units of text, the tail starts
    // at 17 and the head ends at 6, giving 6 + 1 + 3 = 10 units.
    const int tailPosition = std::clamp(length - tailLength, 0, length);
    clusters.setPosition(tailPosition);
    int tailStart = clusters.isAtBoundary() ? tailPosition : clusters.toNextBoundary();
    if (tailStart < 0)
        tailStart = length;

    // A negative room, such as 2 - 3 - 1, becomes 0 and the head is dropped.
    const int headPosition = std::clamp(maxLength - tailLength - static_cast<int>(ellipsis.size()), 0, length);
    clusters.setPosition(headPosition);
    int headEnd = clusters.isAtBoundary() ? headPosition : clusters.toPreviousBoundary();
    // Only lengths that leave no room for a head can make the two meet.
    headEnd = std::clamp(headEnd, 0, tailStart);

    return text.left(headEnd) + ellipsis + text.mid(tailStart);
}
