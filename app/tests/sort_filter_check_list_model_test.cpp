// Tests of the sorted and filtered check list: filters, sorting, bulk actions and row heights.
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "models/SortFilterCheckListModel.h"
#include "TestSupport.h"

namespace {

using R = QCheckResult::CheckResult;

// A row as a test writes it down, for fill(). The path is decoded with fromUtf8, so a test can
// spell a name in either Unicode form by its bytes; an empty messages vector gives a row without
// messages.
struct RowSpec {
    const char* path;
    R status;
    bool selected;
    std::vector<QString> messages;
};

// Puts a proxy over a source model and has both watched by QAbstractItemModelTester objects.
// Members are destroyed in reverse order of declaration, so the testers go before the models they
// watch and the proxy before its source.
class SortFilterTest : public ::testing::Test {
protected:
    // Uids count up from 0 within a call, so after one call on an empty source the uid of a row is
    // its source position. The sort test reads its expected orders that way.
    void fill(const std::vector<RowSpec>& rows)
    {
        QVariantList items;
        int uid = 0;
        for (const RowSpec& row : rows) {
            QVariantList messages;
            for (const QString& text : row.messages)
                messages.append(QVariantMap{{"status", static_cast<int>(R::CR_Warning)}, {"messageText", text}});
            items.append(QVariant::fromValue(source.createItem(
                QString::number(uid++), QUrl::fromLocalFile(QString::fromUtf8(row.path)), 1, QStringLiteral("MXF"),
                {}, {}, row.status, row.selected, false, messages, {})));
        }
        source.appendAll(items);
    }

    QStringList shownNames() const
    {
        QStringList names;
        for (int row = 0; row < proxy.getCount(); ++row)
            names.append(proxy.get(row)->getFileName());
        return names;
    }

    CheckListModel source;
    SortFilterCheckListModel proxy;
    std::unique_ptr<QAbstractItemModelTester> sourceTester = testsupport::checkContract(&source);
    std::unique_ptr<QAbstractItemModelTester> proxyTester = testsupport::checkContract(&proxy);

    void SetUp() override { proxy.setSource(&source); }
};

// The error filter governs both CR_Refused and CR_Refused_User, while CR_None, CR_Queued,
// CR_Checking and CR_Aborted have no filter of their own and stay in the list. With only warnings
// on, the eight rows lose ok, refused and user, which leaves five.
TEST_F(SortFilterTest, StatusFiltersHideOnlyFinishedResults)
{
    fill({{"/v/ok.mxf", R::CR_OK, true, {}},
          {"/v/warn.mxf", R::CR_Warning, true, {}},
          {"/v/refused.mxf", R::CR_Refused, true, {}},
          {"/v/user.mxf", R::CR_Refused_User, true, {}},
          {"/v/none.mxf", R::CR_None, true, {}},
          {"/v/queued.mxf", R::CR_Queued, true, {}},
          {"/v/checking.mxf", R::CR_Checking, true, {}},
          {"/v/aborted.mxf", R::CR_Aborted, true, {}}});
    struct Row {
        bool ok, warning, error;
        QStringList shown;
    } const rows[] = {
        {true, true, true, {"ok.mxf", "warn.mxf", "refused.mxf", "user.mxf", "none.mxf", "queued.mxf", "checking.mxf", "aborted.mxf"}},
        {true, false, true, {"ok.mxf", "refused.mxf", "user.mxf", "none.mxf", "queued.mxf", "checking.mxf", "aborted.mxf"}},
        {false, true, false, {"warn.mxf", "none.mxf", "queued.mxf", "checking.mxf", "aborted.mxf"}},
    };
    QSignalSpy countSpy(&proxy, &SortFilterCheckListModel::countChanged);
    for (const Row& row : rows) {
        SCOPED_TRACE(shownNames().join(' ').toStdString());
        proxy.setFilterStatusOK(row.ok);
        proxy.setFilterStatusWarning(row.warning);
        proxy.setFilterStatusError(row.error);
        EXPECT_EQ(shownNames(), row.shown);
    }
    EXPECT_GT(countSpy.count(), 0);
}

TEST_F(SortFilterTest, TextFilterIgnoresCaseAndComparesInFormC)
{
    fill({{"/Media/CARD/Clip_A.mxf", R::CR_OK, true, {}},
          {"/media/other/b.mxf", R::CR_Queued, true, {"Index table MISSING Clip marker"}},
          {"/media/other/c.mxf", R::CR_Refused, true, {"unrelated"}},
          {"/media/Caf\xC3\xA9/d.mxf", R::CR_None, true, {}},                // precomposed é
          {"/media/Cafe\xCC\x81/e.mxf", R::CR_None, true, {}}});           // e + combining acute
    // The first row matches by its file name and the second by its message text; the third holds
    // the text in neither.
    proxy.setFilterString(QStringLiteral("clip"));
    EXPECT_EQ(shownNames(), (QStringList{"Clip_A.mxf", "b.mxf"}));

    // U+00E9 is one code point here. The path of d.mxf holds it as well, while that of e.mxf holds
    // e followed by U+0301, which form C composes to the same character.
    proxy.setFilterString(QString::fromUtf8("caf\xC3\xA9"));
    EXPECT_EQ(shownNames(), (QStringList{"d.mxf", "e.mxf"})) << "a decomposed name matches its form C";

    QSignalSpy changed(&proxy, &SortFilterCheckListModel::filterStringChanged);
    proxy.setFilterString(QString::fromUtf8("cafe\xCC\x81"));
    EXPECT_EQ(changed.count(), 0) << "the decomposed form of the text set is the same text";

    proxy.setFilterString(QString());
    EXPECT_EQ(proxy.getCount(), 5);
}

TEST_F(SortFilterTest, BulkActionsTouchOnlyShownRows)
{
    fill({{"/v/a.mxf", R::CR_OK, false, {}},
          {"/v/b.mxf", R::CR_Warning, false, {}},
          {"/v/c.mxf", R::CR_OK, false, {}}});
    proxy.setFilterStatusWarning(false);
    EXPECT_TRUE(proxy.getNoneSelected());

    proxy.setPropertyAllRows(QStringLiteral("selected"), true);
    EXPECT_TRUE(source.get(0)->getSelected());
    EXPECT_FALSE(source.get(1)->getSelected()) << "the hidden row is not ticked";
    // The flags are taken over the shown rows: both are ticked, so this holds although source row
    // 1 is not.
    EXPECT_TRUE(proxy.getAllSelected());
    EXPECT_FALSE(proxy.getNoneSelected());

    source.setProperty(1, QStringLiteral("selected"), true);
    proxy.removeSelectedItems();
    ASSERT_EQ(source.getCount(), 1);
    EXPECT_EQ(source.get(0)->getFileName(), QStringLiteral("b.mxf")) << "a ticked hidden row survives";
    EXPECT_EQ(proxy.getCount(), 0);
}

// Ticked rows 1, 2, 3 and 7 form the runs 1 to 3 and 7 to 7. The higher run goes first because a
// removal shifts the rows behind it: with 1 to 3 gone, row 7 would have become row 4 and its
// number would be stale.
TEST_F(SortFilterTest, RemoveSelectedRemovesDescendingRuns)
{
    std::vector<RowSpec> rows;
    for (int i = 0; i < 9; ++i) {
        const bool ticked = i == 1 || i == 2 || i == 3 || i == 7;
        rows.push_back({"/v/x.mxf", R::CR_None, ticked, {}});
    }
    fill(rows);
    QSignalSpy removing(&source, &QAbstractItemModel::rowsAboutToBeRemoved);
    proxy.removeSelectedItems();
    ASSERT_EQ(removing.count(), 2);
    // Arguments 1 and 2 of rowsAboutToBeRemoved are the first and last row of the run, both
    // included; argument 0 is the parent.
    EXPECT_EQ(removing.at(0).at(1).toInt(), 7);
    EXPECT_EQ(removing.at(0).at(2).toInt(), 7);
    EXPECT_EQ(removing.at(1).at(1).toInt(), 1);
    EXPECT_EQ(removing.at(1).at(2).toInt(), 3);
    EXPECT_EQ(source.getCount(), 5);
    EXPECT_TRUE(proxy.getNoneSelected());
}

TEST_F(SortFilterTest, SortIsStableAndUsesTheRoleType)
{
    fill({{"/v/b.mxf", R::CR_OK, true, {}},
          {"/v/a.mxf", R::CR_Checking, false, {}},
          {"/w/b.mxf", R::CR_Queued, true, {}},
          {"/v/c.mxf", R::CR_None, false, {}}});
    const auto uids = [this] {
        QStringList list;
        for (int row = 0; row < proxy.getCount(); ++row)
            list.append(proxy.get(row)->getUid());
        return list;
    };
    // Uids in the expected order. Ascending by name, the two b.mxf rows keep their source order, 0
    // before 2; descending turns the whole list round, so 2 comes before 0. Statuses compare as
    // numbers, with CR_Checking the lowest here, false sorts before true, and an unknown role
    // leaves the source order.
    struct Row {
        const char* role;
        Qt::SortOrder order;
        QStringList expected;
    } const rows[] = {
        {"fileName", Qt::AscendingOrder, {"1", "0", "2", "3"}},
        {"fileName", Qt::DescendingOrder, {"3", "2", "0", "1"}},
        {"resultStatus", Qt::AscendingOrder, {"1", "2", "3", "0"}},
        {"selected", Qt::AscendingOrder, {"1", "3", "0", "2"}},
        {"unknown", Qt::AscendingOrder, {"0", "1", "2", "3"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.role);
        proxy.setSortRole(row.role);
        proxy.setSortOrder(row.order);
        EXPECT_EQ(uids(), row.expected);
        EXPECT_EQ(proxy.getSortOrder(), row.order);
    }
    proxy.setSortRole("fileName");
    EXPECT_EQ(proxy.getSortRole(), QByteArray("fileName"));
}

TEST_F(SortFilterTest, RowHeightsAndOffsets)
{
    fill({{"/v/a.mxf", R::CR_OK, true, {"1", "2", "3"}},
          {"/v/b.mxf", R::CR_OK, true, {"1", "2", "3"}},
          {"/v/c.mxf", R::CR_OK, true, {}}});
    proxy.setRowHeight(25);
    source.setProperty(1, QStringLiteral("expanded"), true);
    source.setProperty(2, QStringLiteral("expanded"), true);
    // Heights count in units of rowHeight, one per message when expanded and at least one: 3 x 25
    // = 75 for row 1, but 25 for row 2, which has no messages.
    EXPECT_EQ(proxy.getItemHeight(0), 25) << "collapsed";
    EXPECT_EQ(proxy.getItemHeight(1), 75) << "expanded with three messages";
    EXPECT_EQ(proxy.getItemHeight(2), 25) << "expanded without messages";
    EXPECT_FALSE(proxy.getAllExpanded());

    proxy.setFilterStatusOK(true);
    source.remove(2, 1);
    source.setProperty(0, QStringLiteral("expanded"), false);
    // Rows 25 and 75 high.
    struct Row {
        // An offset on a border belongs to the row above it: 25 still gives row 0, and 100, the
        // end of the list, gives row 1. Outside 0 to 100 the answer is -1.
        double offset;
        int row;
    } const rows[] = {{-0.5, -1}, {0, 0}, {25, 0}, {25.5, 1}, {100, 1}, {100.5, -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.offset);
        EXPECT_EQ(proxy.getItemAtOffset(row.offset), row.row);
    }
    EXPECT_EQ(proxy.getItemOffset(0), 0);
    EXPECT_EQ(proxy.getItemOffset(1), 25);
    // One past the last row gives the total height, 25 + 75; a row beyond that gives 0.
    EXPECT_EQ(proxy.getItemOffset(2), 100);
    EXPECT_EQ(proxy.getItemOffset(3), 0);
    EXPECT_EQ(proxy.getAverageItemHeight(), 50);

    // Without messages row 0 counts as one unit even when expanded. Collapsing row 1 below then
    // gives 25 + 25 = 50, and a rowHeight of 10 gives 10 + 10 = 20.
    source.get(0)->getMessages()->clear();
    source.setProperty(0, QStringLiteral("expanded"), true);
    EXPECT_EQ(proxy.getItemOffset(2), 100) << "expanding a row without messages keeps its height";
    source.setProperty(1, QStringLiteral("expanded"), false);
    EXPECT_EQ(proxy.getItemOffset(2), 50) << "the cache follows a change of expanded";
    proxy.setRowHeight(10);
    EXPECT_EQ(proxy.getItemOffset(2), 20) << "the cache follows a change of rowHeight";
}

TEST_F(SortFilterTest, FlagsFollowTheSourceAndWorkWithoutRows)
{
    // With no rows both flags hold at once, as neither an unticked nor a ticked row exists to
    // contradict them.
    EXPECT_TRUE(proxy.getAllSelected());
    EXPECT_TRUE(proxy.getNoneSelected());
    EXPECT_EQ(proxy.getItemAtOffset(0), -1);
    EXPECT_EQ(proxy.getAverageItemHeight(), 0);

    fill({{"/v/a.mxf", R::CR_OK, true, {}}, {"/v/b.mxf", R::CR_OK, false, {}}});
    EXPECT_FALSE(proxy.getAllSelected());
    EXPECT_FALSE(proxy.getNoneSelected());
    source.setProperty(0, QStringLiteral("selected"), false);
    EXPECT_TRUE(proxy.getNoneSelected()) << "unticking the last ticked row through the source";
    EXPECT_EQ(proxy.indexOf(source.get(1)), 1);
    EXPECT_EQ(proxy.getSourceRow(5), -1);

    // A proxy without a source answers with null, -1 or empty values. Its row height still works,
    // even for a row that does not exist, and removeSelectedItems() has to return with nothing to
    // act on.
    SortFilterCheckListModel unbound;
    EXPECT_EQ(unbound.get(0), nullptr);
    EXPECT_EQ(unbound.indexOf(source.get(0)), -1);
    EXPECT_TRUE(unbound.roleNames().isEmpty());
    unbound.setRowHeight(12);
    EXPECT_EQ(unbound.getItemHeight(0), 12);
    unbound.removeSelectedItems();

    SortFilterCheckListModel late;
    late.setSource(&source);
    EXPECT_EQ(late.getCount(), 2);
    EXPECT_TRUE(late.getNoneSelected()) << "a new source refreshes the flags";
    EXPECT_FALSE(late.getAllSelected());
}

TEST(QQuickItemHeightModelTest, ProxyAnswersTheInterfaceByName)
{
    SortFilterCheckListModel proxy;
    // The answer must be the address of the interface part of the object, which can differ from
    // that of the proxy itself; the static_cast gives the right one to compare with.
    EXPECT_EQ(proxy.qt_metacast("QQuickItemHeightModel"), static_cast<QQuickItemHeightModel*>(&proxy));
    EXPECT_EQ(qobject_cast<QQuickItemHeightModel*>(&proxy), static_cast<QQuickItemHeightModel*>(&proxy));
}

} // namespace
