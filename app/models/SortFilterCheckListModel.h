// Sorted and filtered view of a check list with the table's bulk actions on the shown rows and
// the row heights of a list view whose rows differ in height.
#pragma once

#include <QSortFilterProxyModel>
#include <QVector>

#include <utility>

#include "models/CheckListModel.h"
#include "models/QQuickItemHeightModel.h"

// Gives QML one object that filters, sorts and edits a check list and also answers the geometry
// questions of a list view with uneven rows. Row arguments count shown rows, except in
// filterAcceptsRow and removeSourceRows, which work on source rows. Edits go through to the source
// model, so no row data is held here. What is held is the filter settings, three summary flags and
// a cache of row heights, the last two kept current by the private slots.
class SortFilterCheckListModel : public QSortFilterProxyModel, public QQuickItemHeightModel {
    Q_OBJECT
    Q_INTERFACES(QQuickItemHeightModel)
    Q_PROPERTY(int count READ getCount NOTIFY countChanged)
    Q_PROPERTY(CheckListModel* source READ source WRITE setSource)
    Q_PROPERTY(QByteArray sortRole READ getSortRole WRITE setSortRole)
    Q_PROPERTY(Qt::SortOrder sortOrder READ getSortOrder WRITE setSortOrder)
    Q_PROPERTY(bool filterStatusOK READ getFilterStatusOK WRITE setFilterStatusOK NOTIFY filterStatusOKChanged)
    Q_PROPERTY(bool filterStatusWarning READ getFilterStatusWarning WRITE setFilterStatusWarning NOTIFY
                   filterStatusWarningChanged)
    Q_PROPERTY(bool filterStatusError READ getFilterStatusError WRITE setFilterStatusError NOTIFY
                   filterStatusErrorChanged)
    Q_PROPERTY(QString filterString READ getFilterString WRITE setFilterString NOTIFY filterStringChanged)
    Q_PROPERTY(bool allSelected READ getAllSelected WRITE setAllSelected NOTIFY allSelectedChanged)
    Q_PROPERTY(bool noneSelected READ getNoneSelected WRITE setNoneSelected NOTIFY noneSelectedChanged)
    Q_PROPERTY(bool allExpanded READ getAllExpanded WRITE setAllExpanded NOTIFY allExpandedChanged)
    Q_PROPERTY(double rowHeight READ getRowHeight WRITE setRowHeight NOTIFY rowHeightChanged)
public:
    explicit SortFilterCheckListModel(QObject* parent = nullptr);

    [[nodiscard]] int getCount() const { return rowCount(); }
    [[nodiscard]] CheckListModel* source() const;
    // The proxy does not take ownership of the model. Null is allowed and leaves an empty view.
    void setSource(CheckListModel* model);
    // The name of the role sorted by; an unknown name sorts by nothing (source order).
    [[nodiscard]] QByteArray getSortRole() const;
    void setSortRole(const QByteArray& name);
    [[nodiscard]] Qt::SortOrder getSortOrder() const { return sortOrder(); }
    // Sorts at once, even when the order is the one getSortOrder already reports.
    void setSortOrder(Qt::SortOrder order);

    // True means that rows with this status are shown.
    [[nodiscard]] bool getFilterStatusOK() const { return filterStatusOK; }
    void setFilterStatusOK(bool value);
    [[nodiscard]] bool getFilterStatusWarning() const { return filterStatusWarning; }
    void setFilterStatusWarning(bool value);
    // Covers both refused levels, the checker's and the user's.
    [[nodiscard]] bool getFilterStatusError() const { return filterStatusError; }
    void setFilterStatusError(bool value);
    [[nodiscard]] QString getFilterString() const { return filterString; }
    // Compared and stored in Unicode normalisation form C.
    void setFilterString(const QString& value);

    // The flags describe the shown rows; writing one from outside only sets it.
    [[nodiscard]] bool getAllSelected() const { return allSelected; }
    void setAllSelected(bool value);
    [[nodiscard]] bool getNoneSelected() const { return noneSelected; }
    void setNoneSelected(bool value);
    [[nodiscard]] bool getAllExpanded() const { return allExpanded; }
    void setAllExpanded(bool value);
    [[nodiscard]] double getRowHeight() const { return rowHeight; }
    // The height of a collapsed row and of one message line in an expanded row.
    void setRowHeight(double value);

    // The source's names, so a delegate uses the same role names with or without the proxy.
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE CheckListModelItem* get(int row) const;
    Q_INVOKABLE void setProperty(int row, const QString& property, const QVariant& value);
    // Writes only to the rows that pass the filter; hidden rows keep their value.
    Q_INVOKABLE void setPropertyAllRows(const QString& property, const QVariant& value);
    // Removes from the source model, not just from the view; a range that does not fit the shown
    // rows changes nothing.
    Q_INVOKABLE void remove(int index, int count);
    // Ticked rows hidden by the filter are kept.
    Q_INVOKABLE void removeSelectedItems();
    Q_INVOKABLE int indexOf(CheckListModelItem* item) const;
    // The row in the source model, or -1 for a number outside the view.
    Q_INVOKABLE int getSourceRow(int modelIndex) const;

    // Computed from the item at each call, without the cache.
    Q_INVOKABLE double getItemHeight(int modelIndex) override;
    Q_INVOKABLE double getAverageItemHeight() override;
    // May rebuild the cache, which visits every shown row; further calls are then a plain lookup
    // until the cache is emptied.
    Q_INVOKABLE double getItemOffset(int modelIndex) override;
    Q_INVOKABLE int getItemAtOffset(double offset) override;

signals:
    void countChanged();
    void filterStatusOKChanged();
    void filterStatusWarningChanged();
    void filterStatusErrorChanged();
    void filterStringChanged();
    void allSelectedChanged();
    void noneSelectedChanged();
    void allExpandedChanged();
    void rowHeightChanged();

protected:
    // Status is tested first, then the filter string against the path and the message texts; a
    // match in one of them is enough.
    [[nodiscard]] bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    [[nodiscard]] bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private slots:
    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onRowsRemoved(const QModelIndex& parent, int first, int last);
    // Relies on the roles named in the signal to decide what to recompute.
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles);
    void onModelReset();
    void onLayoutChanged(const QList<QPersistentModelIndex>& parents, QAbstractItemModel::LayoutChangeHint hint);

private:
    // Stores a changed value and emits changed; false when the value was already set.
    bool changeFlag(bool& flag, bool value, void (SortFilterCheckListModel::*changed)());
    // The number of a named role, or -1; a linear search, as the source maps numbers to names.
    [[nodiscard]] int roleKey(const QByteArray& name) const;
    [[nodiscard]] CheckListModelItem* shownItem(int row) const;
    [[nodiscard]] bool areAllSelected() const;
    [[nodiscard]] bool areNoneSelected() const;
    [[nodiscard]] bool areAllExpanded() const;
    void refreshFlags();
    // Takes the list by value because it sorts it.
    void removeSourceRows(QList<int> rows, CheckListModel* model);
    void rebuildRowHeightCache();

    // With these defaults and an empty filter string every row is shown.
    bool filterStatusOK = true;
    bool filterStatusWarning = true;
    bool filterStatusError = true;
    QString filterString;
    // The three flags start true because that is what the tests give for a view without rows.
    bool allSelected = true;
    bool noneSelected = true;
    bool allExpanded = true;
    // While this is 0 every row has height 0 and all offsets are 0.
    double rowHeight = 0;
    // Per shown row: (bottom offset, height).
    QVector<std::pair<double, double>> rowHeightCache;
    // Total height divided by the shown rows, worked out together with the cache; 0 for an empty
    // view.
    double averageItemHeight = 0;
};
