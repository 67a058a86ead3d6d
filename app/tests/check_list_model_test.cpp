// Tests of the check list: adding files, selection flags, queuing, cancelling, property changes.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "check/LocalPath.h"
#include "models/CheckListModel.h"
#include "TestSupport.h"

namespace {

using R = QCheckResult::CheckResult;

// Drives a CheckListModel through its public calls and compares its rows, its list-wide selection
// flags and its signals with the expected ones. The fixture gives each test an empty model, a
// contract tester and two spies that count from construction. A test fills the list, sets the
// ticks it needs, clears the spy it will read and then makes the call under test, so that a signal
// count belongs to that call alone. The URLs lie under /media/card, where the tests create
// nothing; those that compare canonical folders use a temporary folder instead. The last test
// works on a single row without a model.
QUrl fileUrl(const QString& name)
{
    return QUrl::fromLocalFile(QStringLiteral("/media/card/") + name);
}

class CheckListModelTest : public ::testing::Test {
protected:
    // Adds files named by the letters of names, e.g. "abc".
    void addFiles(const QString& names, bool expanded = false)
    {
        // The three lists run in parallel: entry i of each describes the same file.
        QList<QUrl> urls;
        QList<quint64> sizes;
        QList<QDateTime> dates;
        for (const QChar name : names) {
            urls.append(fileUrl(QString(name) + QStringLiteral(".mxf")));
            // Size and minute derive from the letter, so each row's values can be predicted: "a"
            // is 97, which gives size 1097 and the time 10:37 (97 % 60).
            sizes.append(1000 + name.unicode());
            dates.append(QDateTime(QDate(2021, 5, 1), QTime(10, name.unicode() % 60)));
        }
        model.createFileList(urls, sizes, dates, expanded);
    }

    QStringList fileNames() const
    {
        QStringList names;
        for (int row = 0; row < model.getCount(); ++row)
            names.append(model.get(row)->getFileName());
        return names;
    }

    // Writes the flag on every row, true or false, so rows missing from the argument are unticked
    // and tick({}) unticks the whole list. Each write goes through setProperty and sends its own
    // data change, so dataSpy has to be cleared afterwards.
    void tick(std::initializer_list<int> rows)
    {
        for (int row = 0; row < model.getCount(); ++row)
            model.setProperty(row, QStringLiteral("selected"), std::find(rows.begin(), rows.end(), row) != rows.end());
    }

    // Declared before the tester and the spies, which take its address: it is built first and
    // destroyed last.
    CheckListModel model;
    std::unique_ptr<QAbstractItemModelTester> tester = testsupport::checkContract(&model);
    QSignalSpy insertedSpy{&model, &QAbstractItemModel::rowsInserted};
    QSignalSpy dataSpy{&model, &QAbstractItemModel::dataChanged};
};

TEST_F(CheckListModelTest, CreateFileListAddsOnlyFilesNotYetListedInTheGivenOrder)
{
    addFiles(QStringLiteral("ab"));
    ASSERT_EQ(model.getCount(), 2);
    EXPECT_TRUE(model.getAllSelected());
    EXPECT_FALSE(model.getNoneSelected());

    const CheckListModelItem* first = model.get(0);
    EXPECT_EQ(first->getUrl(), fileUrl(QStringLiteral("a.mxf")));
    // 1000 + 97 = 1097, the size addFiles gave the letter a.
    EXPECT_EQ(first->getSize(), 1000u + 'a');
    EXPECT_EQ(first->getType(), QStringLiteral("MXF"));
    EXPECT_EQ(first->getResultStatus(), R::CR_None);
    EXPECT_TRUE(first->getSelected());
    EXPECT_FALSE(first->getCheckDate().isValid());
    EXPECT_TRUE(first->getUid().startsWith(QLatin1Char('{')));
    EXPECT_NE(first->getUid(), model.get(1)->getUid());
    ASSERT_NE(first->getMessages(), nullptr);
    // The row is the QObject parent of its message list, so the list is deleted with the row.
    EXPECT_EQ(first->getMessages()->parent(), first);

    insertedSpy.clear();
    addFiles(QStringLiteral("ab"));
    EXPECT_EQ(insertedSpy.count(), 0) << "files already listed add nothing";

    // One call that names a file twice (itself and through its folder, or by an unclean path)
    // lists it once.
    model.createFileList({fileUrl(QStringLiteral("c.mxf")), fileUrl(QStringLiteral("b.mxf")),
                          fileUrl(QStringLiteral("d.mxf")), fileUrl(QStringLiteral("d.mxf")),
                          QUrl::fromLocalFile(QStringLiteral("/media/./card//c.mxf")),
                          QUrl::fromLocalFile(QStringLiteral("/media/other/../card/a.mxf"))},
                         {3, 2, 4, 4, 3, 1}, QList<QDateTime>() << QDateTime() << QDateTime() << QDateTime()
                                                                << QDateTime() << QDateTime() << QDateTime(),
                         false);
    // Of the six URLs only c and d are new. b is listed, d comes twice, and the last two clean up
    // to /media/card/c.mxf and /media/card/a.mxf. The new rows follow the old ones in the order of
    // the call.
    EXPECT_EQ(fileNames(), (QStringList{"a.mxf", "b.mxf", "c.mxf", "d.mxf"}));
    // Both new rows arrive in one insertion, whose arguments 1 and 2 are the first and last new
    // row: 2 and 3.
    ASSERT_EQ(insertedSpy.count(), 1);
    EXPECT_EQ(insertedSpy.at(0).at(1).toInt(), 2);
    EXPECT_EQ(insertedSpy.at(0).at(2).toInt(), 3);
}

TEST_F(CheckListModelTest, FileNameIsDecodedAndTheFolderCanonical)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The name holds a space, a percent sign and a hash, which a URL carries encoded or would take
    // for a fragment; the row has to show them as they are on disk.
    model.createFileList({QUrl::fromLocalFile(dir.path() + QStringLiteral("/clip 100%#1.mxf"))}, {1}, {QDateTime()}, false);
    EXPECT_EQ(model.get(0)->getFileName(), QStringLiteral("clip 100%#1.mxf"));
    // The temporary folder may itself be reached through a symbolic link, so the expected folder
    // is resolved in the same way before comparing.
    EXPECT_EQ(model.get(0)->getReelName(), QDir(dir.path()).canonicalPath());
}

// A name that does not decode (Latin-1 bytes under UTF-8) is shown with those bytes as \xHH, in
// its folder too, and told apart from another that differs only in such a byte.
TEST_F(CheckListModelTest, NamesThatDoNotDecodeAreShownEscapedAndKeptApart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const testsupport::TreeRemover remover(QFile::encodeName(dir.path()));
    const QByteArray folder = QFile::encodeName(dir.path()) + "/f\xE4" "lder";
    ASSERT_TRUE(testsupport::makeFolderAt(folder));
    // The literals are split after the escape because d is a hexadecimal digit: "\xE4d" would be
    // read as one longer escape. The third URL is the first with a "/./" in it, so three URLs give
    // two rows.
    model.createFileList({localpath::toUrl(folder + "/b\xE4" "d.mxf"), localpath::toUrl(folder + "/b\xE5" "d.mxf"),
                          localpath::toUrl(folder + "/./b\xE4" "d.mxf")},
                         {1, 2, 1}, {QDateTime(), QDateTime(), QDateTime()}, false);
    EXPECT_EQ(fileNames(), (QStringList{"b\\xE4d.mxf", "b\\xE5d.mxf"}));
    EXPECT_EQ(model.get(0)->getReelName(), QDir(dir.path()).canonicalPath() + QStringLiteral("/f\\xE4lder"));
}

TEST_F(CheckListModelTest, SelectionFlagsFollowTheRows)
{
    // Starts with an unticked row, so the flags are first seen on a list where no row is ticked,
    // then on a mixed one.
    CheckListModelItem* unticked = model.createItem(QStringLiteral("1"), fileUrl(QStringLiteral("x.mxf")), 1,
                                                    QStringLiteral("MXF"), {}, {}, R::CR_OK, false, false, {}, {});
    model.append(unticked);
    EXPECT_FALSE(model.getAllSelected());
    EXPECT_TRUE(model.getNoneSelected());

    addFiles(QStringLiteral("ab"));
    EXPECT_FALSE(model.getAllSelected()) << "a list with an unticked row stays not all selected";
    EXPECT_FALSE(model.getNoneSelected());

    // Created once the list is mixed, so that it counts only the changes made by the three
    // setProperty calls below.
    QSignalSpy noneSpy(&model, &CheckListModel::noneSelectedChanged);
    model.setProperty(1, QStringLiteral("selected"), false);
    EXPECT_FALSE(model.getNoneSelected());
    model.setProperty(2, QStringLiteral("selected"), false);
    EXPECT_TRUE(model.getNoneSelected()) << "the last ticked row was unticked";
    model.setProperty(0, QStringLiteral("selected"), true);
    EXPECT_FALSE(model.getNoneSelected());
    // Unticking row 1 leaves row 2 ticked and signals nothing. Unticking row 2 turns the flag on
    // and ticking row 0 turns it off again, which makes two signals for three calls.
    EXPECT_EQ(noneSpy.count(), 2);

    // The arguments are a first row and a count: rows 1 and 2 go and row 0, ticked just above,
    // stays.
    model.remove(1, 2);
    EXPECT_TRUE(model.getAllSelected()) << "only the ticked row is left";
    model.remove(0, 1);
    // On an empty list both flags are true at once, since no row contradicts either of them. Code
    // that reads one of them must not take it for the opposite of the other.
    EXPECT_TRUE(model.getAllSelected());
    EXPECT_TRUE(model.getNoneSelected());
}

TEST_F(CheckListModelTest, StartCheckQueuesTheTickedRowsWithOneDataChange)
{
    addFiles(QStringLiteral("abcdefg"));
    tick({});
    dataSpy.clear();
    // With no row ticked the call returns an empty list and sends no data change.
    EXPECT_TRUE(model.startCheckForAllSelected().isEmpty());
    EXPECT_EQ(dataSpy.count(), 0);

    tick({2, 5});
    // Row 2 gets the remains of an earlier run, a message, a log and a progress of 40, so that the
    // test sees them reset when the row is queued again. Row 5 has none.
    model.get(2)->getMessages()->append(new CheckMessage(R::CR_Refused, QStringLiteral("old")));
    model.get(2)->appendDetailedMessage(QStringLiteral("old log"));
    model.setProperty(2, QStringLiteral("progress"), 40);
    // The set-up above has sent data changes of its own, which must not count towards the single
    // one expected below.
    dataSpy.clear();

    const QList<CheckListModelItem*> queued = model.startCheckForAllSelected();
    // The rows are returned in list order, as pointers to the model's own items and not as copies.
    EXPECT_EQ(queued, (QList<CheckListModelItem*>{model.get(2), model.get(5)}));
    for (const CheckListModelItem* item : queued) {
        EXPECT_EQ(item->getResultStatus(), R::CR_Queued);
        EXPECT_EQ(item->getMessages()->getCount(), 0);
        EXPECT_TRUE(item->getDetailedMessages().isEmpty());
        EXPECT_EQ(item->getProgress(), 0u);
        EXPECT_TRUE(item->getCheckDate().isValid());
        // Queuing keeps the tick; cancelling is what removes it.
        EXPECT_TRUE(item->getSelected());
    }
    EXPECT_EQ(model.get(3)->getResultStatus(), R::CR_None);
    ASSERT_EQ(dataSpy.count(), 1) << "the emptied message lists send no row refresh of their own";
    // One change spans the first to the last queued row, 2 to 5. Rows 3 and 4 lie inside the span
    // though they were not queued, and row 3 still reads CR_None.
    EXPECT_EQ(dataSpy.at(0).at(0).toModelIndex().row(), 2);
    EXPECT_EQ(dataSpy.at(0).at(1).toModelIndex().row(), 5);
    // The vectors are compared element by element, so the order of the roles counts as well as the
    // set.
    EXPECT_EQ(dataSpy.at(0).at(2).value<QVector<int>>(),
              (QVector<int>{CheckListModel::ResultStatusRole, CheckListModel::DetailedMessagesRole,
                            CheckListModel::ProgressRole, CheckListModel::CheckDateRole}));
}

TEST_F(CheckListModelTest, CancelAbortsUnticksAndDropsThePlaceholder)
{
    addFiles(QStringLiteral("abcd"));
    for (int row : {1, 3}) {
        MessagesListModel* messages = model.get(row)->getMessages();
        // The placeholder is a CR_None message with an empty text at the head of the list; the
        // real finding comes after it.
        messages->append(messages->createItem(R::CR_None, QString()));
        messages->append(messages->createItem(R::CR_Warning, QStringLiteral("w")));
    }
    // Row 2 was queued twice: its first run's findings have no placeholder head and all stay.
    MessagesListModel* finished = model.get(2)->getMessages();
    finished->append(finished->createItem(R::CR_Warning, QStringLiteral("w")));
    dataSpy.clear();
    // The items are handed over out of order, yet the change reported below runs from the lowest
    // row to the highest, 1 to 3.
    model.cancelCheckForItems({model.get(3), model.get(1), model.get(2)});

    for (int row : {1, 2, 3}) {
        SCOPED_TRACE(row);
        const CheckListModelItem* item = model.get(row);
        EXPECT_EQ(item->getResultStatus(), R::CR_Aborted);
        EXPECT_FALSE(item->getSelected());
        // Rows 1 and 3 go from two messages to one by losing the placeholder. Row 2 had one
        // message and keeps it, so an unconditional removal of the head would fail here.
        ASSERT_EQ(item->getMessages()->getCount(), 1);
        EXPECT_EQ(item->getMessages()->get(0)->getMessageText(), QStringLiteral("w"));
    }
    ASSERT_EQ(dataSpy.count(), 1);
    EXPECT_EQ(dataSpy.at(0).at(0).toModelIndex().row(), 1);
    EXPECT_EQ(dataSpy.at(0).at(1).toModelIndex().row(), 3);
    EXPECT_FALSE(model.getAllSelected());
}

TEST_F(CheckListModelTest, SetPropertyConvertsEachRoleAndIgnoresUnknownNamesAndRows)
{
    addFiles(QStringLiteral("a"));
    const QDateTime when(QDate(2022, 3, 4), QTime(5, 6, 7));
    // Each entry writes a value, often of another type than the role's, and names the role that
    // must change and what it must read afterwards. The size 5000000000 lies above 4294967295, so
    // it would not survive a 32-bit conversion.
    struct Row {
        const char* property;
        QVariant value;
        int role;
        QVariant expected;
    } const rows[] = {
        {"uid", 12, CheckListModel::UidRole, QStringLiteral("12")},
        {"fileName", QStringLiteral("n.mxf"), CheckListModel::FileNameRole, QStringLiteral("n.mxf")},
        {"reelName", QStringLiteral("/r"), CheckListModel::ReelNameRole, QStringLiteral("/r")},
        {"size", QStringLiteral("5000000000"), CheckListModel::SizeRole, QVariant::fromValue<quint64>(5000000000)},
        {"type", QStringLiteral("MXF"), CheckListModel::TypeRole, QStringLiteral("MXF")},
        {"date", when, CheckListModel::DateRole, when},
        {"checkDate", when, CheckListModel::CheckDateRole, when},
        {"resultStatus", QStringLiteral("3"), CheckListModel::ResultStatusRole, 3},
        {"selected", false, CheckListModel::SelectedRole, false},
        {"expanded", 1, CheckListModel::ExpandedRole, true},
        {"detailedMessages", QStringLiteral("l1\nl2"), CheckListModel::DetailedMessagesRole, QStringLiteral("l1\nl2")},
        {"progress", QStringLiteral("55"), CheckListModel::ProgressRole, 55u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.property);
        dataSpy.clear();
        model.setProperty(0, QString::fromLatin1(row.property), row.value);
        const QVariant value = model.index(0).data(row.role);
        EXPECT_EQ(value, row.expected) << value.toString().toStdString();
        // The data change does not depend on a new value: the "type" entry writes MXF, which the
        // row already holds, and one change is still expected.
        ASSERT_EQ(dataSpy.count(), 1);
        EXPECT_EQ(dataSpy.at(0).at(2).value<QVector<int>>(), QVector<int>{row.role});
    }

    dataSpy.clear();
    // Four calls that must do nothing: a property that cannot be set this way, a name in the wrong
    // case, and the rows 1 and -1 of a list whose only row is 0.
    model.setProperty(0, QStringLiteral("url"), QStringLiteral("file:///x.mxf"));
    model.setProperty(0, QStringLiteral("Selected"), true);
    model.setProperty(1, QStringLiteral("selected"), true);
    model.setProperty(-1, QStringLiteral("selected"), true);
    EXPECT_EQ(dataSpy.count(), 0);
    // The table above left the row unticked, so a tick here would mean that one of the ignored
    // calls had reached it.
    EXPECT_FALSE(model.get(0)->getSelected());
    // One past the last role and one before the first give an invalid variant.
    EXPECT_FALSE(model.index(0).data(CheckListModel::ProgressRole + 1).isValid());
    EXPECT_FALSE(model.index(0).data(CheckListModel::UidRole - 1).isValid());
    EXPECT_EQ(model.get(1), nullptr);
}

TEST_F(CheckListModelTest, SettingMessagesReplacesThemWithOneRowRefresh)
{
    addFiles(QStringLiteral("a"));
    MessagesListModel* messages = model.get(0)->getMessages();
    messages->append(messages->createItem(R::CR_OK, QStringLiteral("old")));
    dataSpy.clear();

    // Each map becomes one message. The row keeps its list object and only the content changes, so
    // the pointer taken above stays usable.
    model.setProperty(0, QStringLiteral("messages"),
                      QVariantList{QVariantMap{{"status", 1}, {"messageText", "x"}},
                                   QVariantMap{{"status", 3}, {"messageText", "y"}}});
    EXPECT_EQ(messages->getCount(), 2);
    EXPECT_EQ(messages->getRefusedWarningCount(), 2);
    // Dropping the old message and adding two could send three refreshes; they are gathered into
    // one.
    ASSERT_EQ(dataSpy.count(), 1);
    EXPECT_EQ(dataSpy.at(0).at(2).value<QVector<int>>(), QVector<int>{CheckListModel::MessagesRole});

    dataSpy.clear();
    messages->append(messages->createItem(R::CR_Warning, QStringLiteral("z")));
    ASSERT_EQ(dataSpy.count(), 1) << "a message added to a row by itself refreshes the row";
    EXPECT_EQ(dataSpy.at(0).at(2).value<QVector<int>>(), QVector<int>{CheckListModel::MessagesRole});
}

TEST_F(CheckListModelTest, SetPropertyOnRowsSendsOneChangeOverTheRowsSet)
{
    addFiles(QStringLiteral("abcdef"));
    dataSpy.clear();
    // Of the five rows given, 9 and -2 lie outside the six-row list and are skipped. The rest, 4,
    // 1 and 3, give one change from row 1 to row 4.
    model.setPropertyOnRows({4, 1, 9, -2, 3}, QStringLiteral("selected"), false);
    ASSERT_EQ(dataSpy.count(), 1);
    EXPECT_EQ(dataSpy.at(0).at(0).toModelIndex().row(), 1);
    EXPECT_EQ(dataSpy.at(0).at(1).toModelIndex().row(), 4);
    EXPECT_FALSE(model.getAllSelected());
    EXPECT_FALSE(model.get(3)->getSelected());
    // Row 2 lies inside the reported span but was not named, so its tick stays.
    EXPECT_TRUE(model.get(2)->getSelected());

    dataSpy.clear();
    // With no valid row left there is no span to report, so nothing is sent.
    model.setPropertyOnRows({7, 8}, QStringLiteral("selected"), false);
    model.setPropertyOnRows({}, QStringLiteral("selected"), false);
    EXPECT_EQ(dataSpy.count(), 0);
}

TEST_F(CheckListModelTest, AppendAllTakesRowsAndClearEmptiesTheList)
{
    const QVariantList rows{
        QVariant::fromValue(new CheckListModelItem(QStringLiteral("7"), fileUrl(QStringLiteral("h.mxf")),
                                                   QStringLiteral("h.mxf"), QStringLiteral("/media/card"), 9,
                                                   QStringLiteral("MXF"), {}, {}, R::CR_Warning, false, false,
                                                   new MessagesListModel, QStringLiteral("."), 0)),
        QVariant(QStringLiteral("not a row")),
        QVariant::fromValue(new CheckListModelItem),
    };
    model.appendAll(rows);
    // Three values go in and two rows come out: the string is no row and is skipped without ending
    // the loading.
    ASSERT_EQ(model.getCount(), 2);
    // The model becomes the parent of the rows it is given, and so their owner.
    EXPECT_EQ(model.get(0)->parent(), &model);
    EXPECT_EQ(model.get(1)->getResultStatus(), R::CR_None) << "a default row reads CR_None";
    EXPECT_TRUE(model.getNoneSelected());
    EXPECT_FALSE(model.getAllSelected());

    QSignalSpy removedSpy(&model, &QAbstractItemModel::rowsRemoved);
    model.clear();
    EXPECT_EQ(model.getCount(), 0);
    // Both rows go in a single removal.
    EXPECT_EQ(removedSpy.count(), 1);
    EXPECT_TRUE(model.getAllSelected());
    EXPECT_TRUE(model.getNoneSelected());
}

TEST(CheckListModelItemTest, DetailedLogLinesAreJoinedByNewlines)
{
    CheckListModelItem item;
    QSignalSpy spy(&item, &CheckListModelItem::detailedMessagesChanged);
    item.appendDetailedMessage(QStringLiteral("first"));
    EXPECT_EQ(item.getDetailedMessages(), QStringLiteral("first"));
    item.appendDetailedMessage(QStringLiteral("second"));
    // The newline goes between lines only: none comes before the first or after the last.
    EXPECT_EQ(item.getDetailedMessages(), QStringLiteral("first\nsecond"));
    item.setDetailedMessages(item.getDetailedMessages());
    // Two appends and one set make three signals, although the set wrote the text that was already
    // there.
    EXPECT_EQ(spy.count(), 3) << "both always signal";

    QSignalSpy selectedSpy(&item, &CheckListModelItem::selectedChanged);
    item.setSelected(false);
    item.setSelected(true);
    item.setSelected(true);
    // A new item is unticked, so the first call changes nothing, the second signals and the third
    // repeats the value.
    EXPECT_EQ(selectedSpy.count(), 1) << "setters signal only a real change";
}

} // namespace
