// The program's table of files: one row per file, owned by the model, as a QML list model.
#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QUrl>
#include <QVariant>

#include "models/CheckListModelItem.h"

class VNTDatabase;

class CheckListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ getCount NOTIFY countChanged)
    Q_PROPERTY(bool allSelected READ getAllSelected WRITE setAllSelected NOTIFY allSelectedChanged)
    Q_PROPERTY(bool noneSelected READ getNoneSelected WRITE setNoneSelected NOTIFY noneSelectedChanged)
public:
    // Role names equal the row's property names; the URL has no role.
    enum Role {
        UidRole = Qt::UserRole + 1,
        FileNameRole,
        ReelNameRole,
        SizeRole,
        TypeRole,
        DateRole,
        CheckDateRole,
        ResultStatusRole,
        SelectedRole,
        ExpandedRole,
        MessagesRole,
        DetailedMessagesRole,
        ProgressRole,
    };

    explicit CheckListModel(QObject* parent = nullptr);
    ~CheckListModel() override;

    [[nodiscard]] int getCount() const { return items.size(); }
    [[nodiscard]] bool getAllSelected() const { return allSelected; }
    [[nodiscard]] bool getNoneSelected() const { return noneSelected; }
    // Only set the flag and signal a real change; the model's own operations keep them true to the rows.
    void setAllSelected(bool value);
    void setNoneSelected(bool value);
    [[nodiscard]] bool areAllSelected() const;
    [[nodiscard]] bool areNoneSelected() const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void clear();
    // The model takes ownership of every row it is given.
    Q_INVOKABLE void append(CheckListModelItem* item);
    Q_INVOKABLE void appendAll(const QVariantList& items);
    Q_INVOKABLE void setProperty(int row, const QString& property, const QVariant& value);
    Q_INVOKABLE void setObjectProperty(CheckListModelItem* item, const QString& property, const QVariant& value);
    Q_INVOKABLE void setPropertyOnRows(const QList<int>& rows, const QString& property, const QVariant& value);
    Q_INVOKABLE CheckListModelItem* get(int row) const;
    // An invalid range changes nothing.
    Q_INVOKABLE void remove(int index, int count);
    Q_INVOKABLE CheckListModelItem* createItem(const QString& _uid, const QUrl& _url, qulonglong _size,
                                               const QString& _type, const QDateTime& _date,
                                               const QDateTime& _checkDate,
                                               QCheckResult::CheckResult _resultStatus, bool _selected,
                                               bool _expanded, const QVariantList& messages,
                                               const QString& detailedMessages);
    // Replaces the log of every ticked row whose log is "." (a history row not loaded yet) by the
    // stored one; one data change for the rows loaded. A null database changes nothing.
    Q_INVOKABLE void loadDetailedMessagesForSelectedItems(VNTDatabase* database);
    // Adds the files not yet listed; the three lists are parallel.
    Q_INVOKABLE void createFileList(const QList<QUrl>& files, const QList<quint64>& sizes,
                                    const QList<QDateTime>& modificationDates, bool expanded);

    // Marks every ticked row queued and returns those rows in list order.
    QList<CheckListModelItem*> startCheckForAllSelected();
    // Rows of a stopped check: aborted, unticked, placeholder message removed.
    void cancelCheckForItems(const QList<CheckListModelItem*>& items);

signals:
    void countChanged();
    void allSelectedChanged();
    void noneSelectedChanged();

private slots:
    void onItemMessagesCountChanged();

private:
    void adopt(CheckListModelItem* item);
    void appendItem(CheckListModelItem* item);
    void noteAppendedSelection(const CheckListModelItem* item);
    void refreshSelectionFlags();
    // Changes one property of one row; returns the role that changed, 0 for an unknown name.
    int setPropertyImpl(int row, const QString& property, const QVariant& value);

    QList<CheckListModelItem*> items;
    bool allSelected = true;
    bool noneSelected = true;
    bool bulkUpdate = false;
};
