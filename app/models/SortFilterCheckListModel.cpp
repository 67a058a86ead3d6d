// Sorted and filtered view of a check list.
#include "models/SortFilterCheckListModel.h"

#include <QDir>

#include <algorithm>
#include <functional>

namespace {

// Stands between a CheckListModel and a list view: decides which source rows show, orders them and
// carries edits and removals back. A shown row number is mapped to its source row before the
// source model is touched, and the resulting changes come back as the proxy's own signals. The
// handlers of those signals update the selection and expansion flags and empty the cache of row
// bottoms, which the next offset query refills. The source has to be set before the sort role,
// because a role name is looked up in the source's roles.
template <typename T>
int compareAs(const QVariant& left, const QVariant& right)
{
    const T a = left.value<T>();
    const T b = right.value<T>();
    if (a < b)
        return -1;
    if (b < a)
        return 1;
    return 0;
}

// Less than zero when left sorts first; empty values sort after all others.
int compareValues(const QVariant& left, const QVariant& right)
{
    // The enumeration gets its type id at run time, so it cannot be a case label below. It sorts
    // by its number: checking (-99), queued (-98), none (-1), then the checker levels from 0
    // (aborted) to 4 (OK).
    if (left.userType() == qMetaTypeId<QCheckResult::CheckResult>())
        return compareAs<int>(left, right);
    switch (left.userType()) {
    case QMetaType::UnknownType:
        // Two empty values tie, which leaves their order to the row numbers in lessThan.
        return right.isValid() ? 1 : 0;
    case QMetaType::Int:
        return compareAs<int>(left, right);
    case QMetaType::UInt:
        return compareAs<uint>(left, right);
    case QMetaType::LongLong:
        return compareAs<qlonglong>(left, right);
    case QMetaType::ULongLong:
        return compareAs<qulonglong>(left, right);
    case QMetaType::Double:
        return compareAs<double>(left, right);
    case QMetaType::Float:
        return compareAs<float>(left, right);
    case QMetaType::QChar:
        return compareAs<QChar>(left, right);
    case QMetaType::QDate:
        return compareAs<QDate>(left, right);
    case QMetaType::QTime:
        return compareAs<QTime>(left, right);
    case QMetaType::QDateTime:
        return compareAs<QDateTime>(left, right);
    default:
        // Texts follow the collation of the user's locale, not the code points; the result may be
        // any negative or positive number, so callers test only its sign.
        return QString::localeAwareCompare(left.toString(), right.toString());
    }
}

} // namespace

// Listens to the proxy's own signals rather than the source's: they also fire when a filter change
// shows or hides rows, and they come after the change, so the handlers already see the new rows.
SortFilterCheckListModel::SortFilterCheckListModel(QObject* parent) : QSortFilterProxyModel(parent)
{
    connect(this, &QAbstractItemModel::rowsInserted, this, &SortFilterCheckListModel::onRowsInserted);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &SortFilterCheckListModel::onRowsRemoved);
    connect(this, &QAbstractItemModel::dataChanged, this, &SortFilterCheckListModel::onDataChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &SortFilterCheckListModel::onModelReset);
    connect(this, &QAbstractItemModel::layoutChanged, this, &SortFilterCheckListModel::onLayoutChanged);
}

CheckListModel* SortFilterCheckListModel::source() const
{
    // Null without a source and also when the source is of another model class, so callers test
    // the result before use.
    return qobject_cast<CheckListModel*>(sourceModel());
}

void SortFilterCheckListModel::setSource(CheckListModel* model)
{
    // Replacing the source resets the proxy, and onModelReset then recomputes the flags and the
    // count.
    setSourceModel(model);
}

int SortFilterCheckListModel::roleKey(const QByteArray& name) const
{
    const QHash<int, QByteArray> names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (it.value() == name)
            return it.key();
    }
    return -1;
}

QByteArray SortFilterCheckListModel::getSortRole() const
{
    return roleNames().value(sortRole());
}

void SortFilterCheckListModel::setSortRole(const QByteArray& name)
{
    // Only the number is kept, not the name. Without a source no name is found and the role
    // becomes -1.
    QSortFilterProxyModel::setSortRole(roleKey(name));
}

void SortFilterCheckListModel::setSortOrder(Qt::SortOrder order)
{
    // The view has one column. This call also gives the proxy its sort column; before it, rows
    // stay in source order whatever the sort role is.
    sort(0, order);
}

bool SortFilterCheckListModel::changeFlag(bool& flag, bool value, void (SortFilterCheckListModel::*changed)())
{
    if (value == flag)
        return false;
    // Stored before the signal goes out, so a handler that reads the property gets the new value.
    flag = value;
    emit (this->*changed)();
    return true;
}

void SortFilterCheckListModel::setFilterStatusOK(bool value)
{
    // The change signal is emitted before the rows are filtered again; a handler that counts rows
    // at that point still sees the old selection of rows.
    if (changeFlag(filterStatusOK, value, &SortFilterCheckListModel::filterStatusOKChanged))
        invalidateFilter();
}

void SortFilterCheckListModel::setFilterStatusWarning(bool value)
{
    if (changeFlag(filterStatusWarning, value, &SortFilterCheckListModel::filterStatusWarningChanged))
        invalidateFilter();
}

void SortFilterCheckListModel::setFilterStatusError(bool value)
{
    if (changeFlag(filterStatusError, value, &SortFilterCheckListModel::filterStatusErrorChanged))
        invalidateFilter();
}

void SortFilterCheckListModel::setFilterString(const QString& value)
{
    // An accent typed as a separate mark and the same letter as one character become equal here,
    // so switching between the two spellings does not filter again.
    const QString normalised = value.normalized(QString::NormalizationForm_C);
    if (normalised == filterString)
        return;
    filterString = normalised;
    emit filterStringChanged();
    invalidateFilter();
}

void SortFilterCheckListModel::setAllSelected(bool value)
{
    changeFlag(allSelected, value, &SortFilterCheckListModel::allSelectedChanged);
}

void SortFilterCheckListModel::setNoneSelected(bool value)
{
    changeFlag(noneSelected, value, &SortFilterCheckListModel::noneSelectedChanged);
}

void SortFilterCheckListModel::setAllExpanded(bool value)
{
    changeFlag(allExpanded, value, &SortFilterCheckListModel::allExpandedChanged);
}

void SortFilterCheckListModel::setRowHeight(double value)
{
    // Not-a-number never equals itself, so it always counts as a change.
    if (value == rowHeight)
        return;
    rowHeight = value;
    // Each cached height is a multiple of the old row height. Clearing before the signal lets a
    // handler ask for offsets and get new ones.
    rowHeightCache.clear();
    emit rowHeightChanged();
}

QHash<int, QByteArray> SortFilterCheckListModel::roleNames() const
{
    const CheckListModel* model = source();
    return model ? model->roleNames() : QHash<int, QByteArray>();
}

CheckListModelItem* SortFilterCheckListModel::shownItem(int row) const
{
    // The range test comes before index() and mapToSource(), so any row number may be passed; one
    // outside the shown rows gives null.
    const CheckListModel* model = source();
    if (!model || row < 0 || row >= rowCount())
        return nullptr;
    return model->get(mapToSource(index(row, 0)).row());
}

CheckListModelItem* SortFilterCheckListModel::get(int row) const
{
    return shownItem(row);
}

// The write can make the proxy move or hide the row, so afterwards the same number may stand for
// another item. A row outside the view is ignored.
void SortFilterCheckListModel::setProperty(int row, const QString& property, const QVariant& value)
{
    CheckListModel* model = source();
    const int sourceRow = getSourceRow(row);
    if (model && sourceRow >= 0)
        model->setProperty(sourceRow, property, value);
}

void SortFilterCheckListModel::setPropertyAllRows(const QString& property, const QVariant& value)
{
    CheckListModel* model = source();
    if (!model)
        return;
    // Source rows are collected before anything is written: a write to the filtered or sorted
    // property could change the shown rows while the loop still walks them.
    QList<int> rows;
    rows.reserve(rowCount());
    for (int row = 0; row < rowCount(); ++row)
        rows.append(getSourceRow(row));
    model->setPropertyOnRows(rows, property, value);
}

void SortFilterCheckListModel::remove(int index, int count)
{
    CheckListModel* model = source();
    // Compares with the rows left after index instead of adding index and count, which could
    // overflow for a very large count. With 5 rows and index 3, a count of 2 passes and 3 is
    // refused as a whole.
    if (!model || index < 0 || count <= 0 || count > rowCount() - index)
        return;
    // Neighbours in the view may lie far apart in the source, so each row is mapped singly, and
    // before the first removal shifts the numbers.
    QList<int> rows;
    rows.reserve(count);
    for (int row = index; row < index + count; ++row)
        rows.append(getSourceRow(row));
    removeSourceRows(rows, model);
}

void SortFilterCheckListModel::removeSelectedItems()
{
    CheckListModel* model = source();
    if (!model)
        return;
    QList<int> rows;
    for (int row = 0; row < rowCount(); ++row) {
        const CheckListModelItem* item = shownItem(row);
        if (item && item->getSelected())
            rows.append(getSourceRow(row));
    }
    removeSourceRows(rows, model);
}

// Removes from the highest row down, one call per run of adjacent rows, so the rows still to
// remove keep their numbers.
void SortFilterCheckListModel::removeSourceRows(QList<int> rows, CheckListModel* model)
{
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    // Rows 7, 2, 3, 8, 5 sort to 8, 7, 5, 3, 2 and give the calls remove(7, 2), remove(5, 1) and
    // remove(2, 2). The rows must be distinct, which holds for both callers because each shown row
    // has its own source row.
    for (int i = 0; i < rows.size();) {
        int first = rows.at(i);
        int length = 1;
        ++i;
        while (i < rows.size() && rows.at(i) == first - 1) {
            first = rows.at(i);
            ++length;
            ++i;
        }
        model->remove(first, length);
    }
}

int SortFilterCheckListModel::indexOf(CheckListModelItem* item) const
{
    for (int row = 0; row < rowCount(); ++row) {
        // Compares addresses only; an item hidden by the filter is not found and gives -1.
        if (shownItem(row) == item)
            return row;
    }
    return -1;
}

int SortFilterCheckListModel::getSourceRow(int modelIndex) const
{
    // Tests sourceModel() and not source(), as the mapping works for any model class.
    if (!sourceModel() || modelIndex < 0 || modelIndex >= rowCount())
        return -1;
    return mapToSource(index(modelIndex, 0)).row();
}

bool SortFilterCheckListModel::filterAcceptsRow(int sourceRow, const QModelIndex& /*sourceParent*/) const
{
    // A row whose item cannot be had is shown, whatever the filters say.
    const CheckListModel* model = source();
    const CheckListModelItem* item = model ? model->get(sourceRow) : nullptr;
    if (!item)
        return true;

    switch (item->getResultStatus()) {
    case QCheckResult::CR_OK:
        if (!filterStatusOK)
            return false;
        break;
    case QCheckResult::CR_Warning:
        if (!filterStatusWarning)
            return false;
        break;
    case QCheckResult::CR_Refused:
    case QCheckResult::CR_Refused_User:
        if (!filterStatusError)
            return false;
        break;
    // Rows not checked yet, queued, being checked or aborted have no switch of their own; they
    // pass here but must still match the filter string.
    default:
        break;
    }

    if (filterString.isEmpty())
        return true;
    // Names copied from other systems may be stored decomposed; the filter string is in form C.
    const QString path =
        QDir::toNativeSeparators(item->getUrl().toLocalFile()).normalized(QString::NormalizationForm_C);
    // The path has the platform's separators, so a typed folder and file name match in the form
    // the user knows. The match may lie anywhere in the path.
    if (path.contains(filterString, Qt::CaseInsensitive))
        return true;
    const MessagesListModel* messages = item->getMessages();
    // A row without a message list is judged by its path alone.
    for (int i = 0; messages && i < messages->getCount(); ++i) {
        if (messages->get(i)->getMessageText().contains(filterString, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool SortFilterCheckListModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    int result = compareValues(left.data(sortRole()), right.data(sortRole()));
    // Equal values fall back to the source row, which makes the order definite. Row numbers are
    // not negative, so the difference cannot overflow.
    if (result == 0)
        result = left.row() - right.row();
    return result < 0;
}

bool SortFilterCheckListModel::areAllSelected() const
{
    // With no rows shown the loop finds no counterexample, so an empty view counts as all selected
    // and, in areNoneSelected, as none selected too.
    for (int row = 0; row < rowCount(); ++row) {
        const CheckListModelItem* item = shownItem(row);
        if (item && !item->getSelected())
            return false;
    }
    return true;
}

bool SortFilterCheckListModel::areNoneSelected() const
{
    for (int row = 0; row < rowCount(); ++row) {
        const CheckListModelItem* item = shownItem(row);
        if (item && item->getSelected())
            return false;
    }
    return true;
}

bool SortFilterCheckListModel::areAllExpanded() const
{
    for (int row = 0; row < rowCount(); ++row) {
        const CheckListModelItem* item = shownItem(row);
        if (item && !item->getExpanded())
            return false;
    }
    return true;
}

void SortFilterCheckListModel::refreshFlags()
{
    // Each setter emits only on a real change, so running this after every insertion or removal
    // causes no needless signals.
    setAllSelected(areAllSelected());
    setNoneSelected(areNoneSelected());
    setAllExpanded(areAllExpanded());
}

void SortFilterCheckListModel::onRowsInserted(const QModelIndex& /*parent*/, int /*first*/, int /*last*/)
{
    refreshFlags();
    // Rows below the new ones have moved down. The cache is emptied before countChanged, so a view
    // that reacts by asking for offsets gets fresh ones.
    rowHeightCache.clear();
    emit countChanged();
}

void SortFilterCheckListModel::onRowsRemoved(const QModelIndex& /*parent*/, int /*first*/, int /*last*/)
{
    refreshFlags();
    rowHeightCache.clear();
    emit countChanged();
}

void SortFilterCheckListModel::onDataChanged(const QModelIndex& /*topLeft*/, const QModelIndex& /*bottomRight*/,
                                             const QVector<int>& roles)
{
    // One row can turn a flag either way, so the whole view is tested again, but only for the
    // roles that a flag depends on.
    if (roles.contains(CheckListModel::SelectedRole)) {
        setAllSelected(areAllSelected());
        setNoneSelected(areNoneSelected());
    }
    if (roles.contains(CheckListModel::ExpandedRole))
        setAllExpanded(areAllExpanded());
    // Only expansion and the number of messages affect a height. The row count is unchanged here,
    // so the size test in getItemOffset would not notice the stale cache.
    if (roles.contains(CheckListModel::ExpandedRole) || roles.contains(CheckListModel::MessagesRole))
        rowHeightCache.clear();
}

// A reset (a new source among them) can change every shown row.
void SortFilterCheckListModel::onModelReset()
{
    rowHeightCache.clear();
    refreshFlags();
    emit countChanged();
}

void SortFilterCheckListModel::onLayoutChanged(const QList<QPersistentModelIndex>& /*parents*/,
                                               QAbstractItemModel::LayoutChangeHint /*hint*/)
{
    // Sorting keeps the same rows, hence the flags and the count, but changes which height lies
    // where; the cache still has the right size and must be emptied explicitly.
    rowHeightCache.clear();
}

double SortFilterCheckListModel::getItemHeight(int modelIndex)
{
    const CheckListModelItem* item = shownItem(modelIndex);
    // An expanded row is one row height per message: with a height of 20, three messages take 60.
    // Expanded without messages it keeps the single height of 20, as does a row number outside the
    // view.
    if (item && item->getExpanded()) {
        const MessagesListModel* messages = item->getMessages();
        if (messages && messages->getCount() > 0)
            return messages->getCount() * rowHeight;
    }
    return rowHeight;
}

void SortFilterCheckListModel::rebuildRowHeightCache()
{
    rowHeightCache.clear();
    const int shown = rowCount();
    rowHeightCache.reserve(shown);
    double total = 0;
    for (int row = 0; row < shown; ++row) {
        const double height = getItemHeight(row);
        total += height;
        // Heights 20, 60 and 20 are stored as (20, 20), (80, 60) and (100, 20).
        rowHeightCache.append({total, height});
    }
    averageItemHeight = shown > 0 ? total / shown : 0;
}

double SortFilterCheckListModel::getAverageItemHeight()
{
    return averageItemHeight;
}

double SortFilterCheckListModel::getItemOffset(int modelIndex)
{
    if (modelIndex <= 0)
        return 0;
    // An emptied cache differs in size from any view that has rows, so this test triggers the
    // rebuild; with no rows there is nothing to build.
    if (rowHeightCache.size() != rowCount())
        rebuildRowHeightCache();
    if (modelIndex > rowHeightCache.size())
        return 0;
    // The top of a row is the bottom of the one before: with bottoms 20, 80 and 100, row 1 starts
    // at 20 and row 3, one past the last, gives the total of 100.
    return rowHeightCache.at(modelIndex - 1).first;
}

int SortFilterCheckListModel::getItemAtOffset(double offset)
{
    // Written as a negation so that not-a-number is refused along with negative offsets.
    if (!(offset >= 0))
        return -1;
    if (rowHeightCache.size() != rowCount())
        rebuildRowHeightCache();
    // Finds the first bottom not less than the offset; this needs ascending bottoms, hence a row
    // height that is not negative. With bottoms 20, 80 and 100, offset 20 gives row 0, 21 gives
    // row 1 and 101 gives -1.
    const auto found = std::lower_bound(rowHeightCache.cbegin(), rowHeightCache.cend(), offset,
                                        [](const std::pair<double, double>& row, double value) { return row.first < value; });
    if (found == rowHeightCache.cend())
        return -1;
    return static_cast<int>(found - rowHeightCache.cbegin());
}
