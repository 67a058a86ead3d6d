// Tests of a row's message list: duplicates, the count of refused and warning messages, removal.
#include <QDate>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "models/MessagesListModel.h"
#include "TestSupport.h"

namespace {

using R = QCheckResult::CheckResult;

// Builds the map form of a message that appendAll takes. The status goes in as a plain number, not
// as the enumeration type.
QVariantMap entry(R status, const QString& text)
{
    return {{QStringLiteral("status"), static_cast<int>(status)}, {QStringLiteral("messageText"), text}};
}

class MessagesListModelTest : public ::testing::Test {
protected:
    // Declared before the tester and the spies because they take its address; members are
    // destroyed in reverse order, so the list outlives them.
    MessagesListModel list;
    std::unique_ptr<QAbstractItemModelTester> tester = testsupport::checkContract(&list);
    QSignalSpy countSpy{&list, &MessagesListModel::countChanged};
    QSignalSpy refusedWarningSpy{&list, &MessagesListModel::refusedWarningCountChanged};
};

TEST_F(MessagesListModelTest, AppendDropsAnEqualMessageButKeepsTheSameTextAtAnotherLevel)
{
    list.append(list.createItem(R::CR_Warning, QStringLiteral("late index")));
    // QPointer turns null when its object is destroyed. No event loop runs before the check, so
    // append itself must have deleted the repeat; the caller must not use an item after handing it
    // over.
    QPointer<CheckMessage> repeat = list.createItem(R::CR_Warning, QStringLiteral("late index"));
    list.append(repeat);
    EXPECT_TRUE(repeat.isNull()) << "a repeated message is deleted";
    EXPECT_EQ(list.getCount(), 1);
    EXPECT_EQ(list.getRefusedWarningCount(), 1);
    EXPECT_EQ(countSpy.count(), 1);

    // Equality covers status and text together, so this is a second row, and it raises the refused
    // and warning count to 2.
    list.append(list.createItem(R::CR_Refused, QStringLiteral("late index")));
    EXPECT_EQ(list.getCount(), 2);
    EXPECT_EQ(list.getRefusedWarningCount(), 2);
    EXPECT_EQ(refusedWarningSpy.count(), 2);
}

TEST_F(MessagesListModelTest, AppendAllTakesObjectsAndMapsWithRepeatsAndCountsThem)
{
    // Lives on the stack with no parent, so the list may not take ownership of it; row 3 has to be
    // a copy parented to the list.
    CheckMessage object(R::CR_OK, QStringLiteral("fine"));
    // Unlike append, the batch keeps repeats. Of six entries 42 is dropped, leaving the rows
    // empty, bad, bad, fine, odd; two refused and one warning give the count of 3.
    list.appendAll({entry(R::CR_None, QString()), entry(R::CR_Refused, QStringLiteral("bad")),
                    entry(R::CR_Refused, QStringLiteral("bad")), QVariant::fromValue(&object),
                    QVariant(42), entry(R::CR_Warning, QStringLiteral("odd"))});
    ASSERT_EQ(list.getCount(), 5) << "the number entry is no message";
    EXPECT_EQ(list.getRefusedWarningCount(), 3);
    EXPECT_EQ(list.get(3)->getMessageText(), QStringLiteral("fine"));
    EXPECT_EQ(list.get(3)->parent(), &list) << "an object entry is copied into a message of the list";
    // The whole batch signals each count once, not once per row.
    EXPECT_EQ(countSpy.count(), 1);
    EXPECT_EQ(refusedWarningSpy.count(), 1);

    const QModelIndex first = list.index(1);
    EXPECT_EQ(first.data(MessagesListModel::StatusRole).toInt(), 1);
    EXPECT_EQ(first.data(MessagesListModel::MessageTextRole).toString(), QStringLiteral("bad"));
    EXPECT_FALSE(first.data(Qt::DisplayRole).isValid());
    // Row 5 is one past the last, and get answers null there.
    EXPECT_EQ(list.get(5), nullptr);
}

TEST_F(MessagesListModelTest, StatusChangesKeepTheCountTrue)
{
    struct Row {
        R from;
        R to;
        int countAfter;
        // Whether the count signal is due. Warning to refused signals although the count stays 1;
        // a change between two uncounted states, or to the same state, does not.
        bool signalled;
    } const rows[] = {
        {R::CR_Warning, R::CR_Refused, 1, true},
        {R::CR_Warning, R::CR_OK, 0, true},
        {R::CR_OK, R::CR_Refused_User, 1, true},
        {R::CR_None, R::CR_Aborted, 0, false},
        {R::CR_Refused, R::CR_Refused, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.from << " -> " << row.to);
        list.clear();
        list.append(list.createItem(row.from, QStringLiteral("m")));
        // Clearing and appending above may have signalled already; only the status change is to be
        // counted.
        refusedWarningSpy.clear();
        QSignalSpy dataSpy(&list, &QAbstractItemModel::dataChanged);
        list.setProperty(0, QStringLiteral("status"), static_cast<int>(row.to));
        EXPECT_EQ(list.get(0)->getStatus(), row.to);
        EXPECT_EQ(list.getRefusedWarningCount(), row.countAfter);
        EXPECT_EQ(refusedWarningSpy.count(), row.signalled ? 1 : 0);
        // Even an unchanged status reports dataChanged once. This must stop the test on failure,
        // as the next line reads the first recorded signal.
        ASSERT_EQ(dataSpy.count(), 1);
        EXPECT_EQ(dataSpy.at(0).at(2).value<QVector<int>>(), QVector<int>{MessagesListModel::StatusRole});
    }
}

TEST_F(MessagesListModelTest, RemovingThePlaceholderKeepsTheFindingsAndTheirCount)
{
    list.append(list.createItem(R::CR_None, QString()));
    list.append(list.createItem(R::CR_Refused, QStringLiteral("a")));
    list.append(list.createItem(R::CR_Warning, QStringLiteral("b")));
    list.append(list.createItem(R::CR_OK, QStringLiteral("c")));
    EXPECT_EQ(list.getCount(), 4);
    EXPECT_EQ(list.getRefusedWarningCount(), 2);

    refusedWarningSpy.clear();
    // The arguments are the first row and the number of rows. The removed row was not counted, so
    // no count signal follows.
    list.remove(0, 1);
    EXPECT_EQ(list.getCount(), 3);
    EXPECT_EQ(list.getRefusedWarningCount(), 2);
    EXPECT_EQ(refusedWarningSpy.count(), 0);
    EXPECT_EQ(list.get(0)->getMessageText(), QStringLiteral("a"));

    // Row 2 exists, but five rows from there overrun the list, so the whole call is refused rather
    // than cut short.
    list.remove(2, 5); // past the end: nothing
    EXPECT_EQ(list.getCount(), 3);
    // Takes out b and c; only the refused a remains, so the count falls from 2 to 1.
    list.remove(1, 2);
    EXPECT_EQ(list.getRefusedWarningCount(), 1);
}

TEST_F(MessagesListModelTest, ClearSignalsTheCountEvenWhenItWasZero)
{
    list.clear();
    EXPECT_EQ(countSpy.count(), 0) << "nothing for an empty list";
    list.append(list.createItem(R::CR_OK, QStringLiteral("fine")));
    refusedWarningSpy.clear();
    // The only row is an OK one, so the count is 0 before and after, yet the signal still comes.
    list.clear();
    EXPECT_EQ(list.getCount(), 0);
    EXPECT_EQ(refusedWarningSpy.count(), 1);
}

TEST(QCheckResultTest, FromVariant)
{
    // Text that fails to parse gives 0, while an empty value or an unsupported type such as a date
    // gives -1.
    struct Row {
        const char* name;
        QVariant value;
        int expected;
    } const rows[] = {
        {"number", QVariant(3), 3},
        {"numeric text", QVariant(QStringLiteral("-98")), -98},
        {"text that is no number", QVariant(QStringLiteral("abc")), 0},
        {"enumeration", QVariant::fromValue(QCheckResult::CR_Checking), -99},
        {"double", QVariant(4.0), 4},
        {"empty", QVariant(), -1},
        {"date", QVariant(QDate(2020, 1, 1)), -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(static_cast<int>(QCheckResult::fromVariant(row.value)), row.expected);
    }
}

} // namespace
