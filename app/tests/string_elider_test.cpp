// Tests of middle elision: lengths, and cuts that never fall inside a grapheme cluster.
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include "reports/StringElider.h"

namespace {

// Positions 0 and text.size() count as boundaries, so an empty head or tail passes.
bool isClusterBoundary(const QString& text, int position)
{
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    clusters.setPosition(position);
    return clusters.isAtBoundary();
}

TEST(StringEliderTest, ShortensToHeadEllipsisAndTail)
{
    const QString combined = QStringLiteral("e\u0301");      // e + combining acute: one cluster of two units
    const QString smiley = QString::fromUcs4(U"\U0001F600"); // a surrogate pair
    // Lengths are in UTF-16 units. For "plain" the head gets 10 - 3 - 3 = 4 units: abcd...nop. A
    // cut that would split a cluster moves so that the whole cluster is dropped, and the freed
    // units are not used elsewhere: abc...nop has nine. With no room for a head, 5 - 3 - 3 = -1,
    // the ellipsis and the tail remain.
    struct Row {
        const char* name;
        QString text;
        int maxLength;
        int tailLength;
        QString expected;
    } const rows[] = {
        {"at the limit", QStringLiteral("abcdefghij"), 10, 3, QStringLiteral("abcdefghij")},
        {"plain", QStringLiteral("abcdefghijklmnop"), 10, 3, QStringLiteral("abcd...nop")},
        {"mark across the head's end", QStringLiteral("abc") + combined + QStringLiteral("fghijklmnop"), 10, 3,
         QStringLiteral("abc...nop")},
        {"mark across the tail's start", QStringLiteral("abcdefghijklm") + combined + QStringLiteral("op"), 10, 3,
         QStringLiteral("abcd...op")},
        {"pair across the head's end", QStringLiteral("abc") + smiley + QStringLiteral("fghijklmnop"), 10, 3,
         QStringLiteral("abc...nop")},
        {"pair across the tail's start", QStringLiteral("abcdefghijklm") + smiley + QStringLiteral("op"), 10, 3,
         QStringLiteral("abcd...op")},
        {"pair kept whole in the tail", QStringLiteral("abcdefghijklm") + smiley + QStringLiteral("p"), 10, 3,
         QStringLiteral("abcd...") + smiley + QStringLiteral("p")},
        {"no room for a head", QStringLiteral("abcdefghijklmnop"), 5, 3, QStringLiteral("...nop")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(StringElider(row.maxLength, row.tailLength, QStringLiteral("...")).elide(row.text), row.expected);
    }
}

TEST(StringEliderTest, EveryCutFallsOnAClusterBoundaryAndTheResultFits)
{
    // Clusters of one, two and three units (a surrogate pair with a combining mark) in turn.
    QString text;
    for (int i = 0; i < 12; ++i)
        text += QStringLiteral("a") + QStringLiteral("o\u0308") + QString::fromUcs4(U"\U0001F600\u0301");
    // The text has 12 x 6 = 72 units, so each limit up to 71 forces a cut. The start of 8 is the
    // longest tail, 5, plus the ellipsis, 3: from there on the ellipsis and the tail fit in the
    // limit.
    for (int maxLength = 8; maxLength < text.size(); ++maxLength) {
        for (int tailLength : {1, 2, 3, 4, 5}) {
            SCOPED_TRACE(testing::Message() << "max " << maxLength << ", tail " << tailLength);
            const QString elided = StringElider(maxLength, tailLength, QStringLiteral("...")).elide(text);
            EXPECT_LE(elided.size(), maxLength);
            // The text holds no dots, so the first match is the inserted ellipsis, and the parts
            // around it can be split off.
            const int ellipsisAt = elided.indexOf(QStringLiteral("..."));
            ASSERT_GE(ellipsisAt, 0);
            const QString head = elided.left(ellipsisAt);
            const QString tail = elided.mid(ellipsisAt + 3);
            ASSERT_TRUE(text.startsWith(head));
            ASSERT_TRUE(text.endsWith(tail));
            EXPECT_TRUE(isClusterBoundary(text, head.size()));
            EXPECT_TRUE(isClusterBoundary(text, text.size() - tail.size()));
            // Both parts shrink to a boundary, by less than the longest cluster (three units).
            EXPECT_LE(tail.size(), tailLength);
            // A tail of 4 units, for example, shrinks to 3: the last cluster has three units and
            // the one before it two, which would make 5.
            EXPECT_GT(tail.size(), tailLength - 3);
            EXPECT_GT(head.size(), maxLength - tailLength - 3 - 3);
        }
    }
}

} // namespace
