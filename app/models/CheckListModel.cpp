// The program's table of files as a QML list model.
#include "models/CheckListModel.h"

#include <QQmlEngine>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <iterator>

#include "check/LocalPath.h"
#include "check/MXFFileLoader.h"
#include "history/VNTDatabase.h"

namespace {

struct RoleName {
    int role;
    const char* name;
};

// Feeds both roleNames and roleOfName, so the name a delegate reads is also the name setProperty
// accepts.
constexpr RoleName roleTable[] = {
    {CheckListModel::UidRole, "uid"},
    {CheckListModel::FileNameRole, "fileName"},
    {CheckListModel::ReelNameRole, "reelName"},
    {CheckListModel::SizeRole, "size"},
    {CheckListModel::TypeRole, "type"},
    {CheckListModel::DateRole, "date"},
    {CheckListModel::CheckDateRole, "checkDate"},
    {CheckListModel::ResultStatusRole, "resultStatus"},
    {CheckListModel::SelectedRole, "selected"},
    {CheckListModel::ExpandedRole, "expanded"},
    {CheckListModel::MessagesRole, "messages"},
    {CheckListModel::DetailedMessagesRole, "detailedMessages"},
    {CheckListModel::ProgressRole, "progress"},
};
// Compares counts, which works while the roles are numbered without gaps from UidRole to
// ProgressRole. It catches a role left without a row, but cannot tell when one role is entered in
// place of another.
static_assert(std::size(roleTable) == CheckListModel::ProgressRole - CheckListModel::UidRole + 1,
              "one name per role");

// Returns 0 for an unknown name, so no role in the table may have the value 0. The comparison is
// case-sensitive.
int roleOfName(const QString& name)
{
    for (const RoleName& row : roleTable) {
        if (name == QLatin1String(row.name))
            return row.role;
    }
    return 0;
}

// What makes two listed files the same: a local path is compared in its clean form, so "a/./b.mxf"
// and "a/b.mxf" are one file; names that do not decode are told apart by their bytes.
QUrl listingKey(const QUrl& url)
{
    return url.isLocalFile() ? localpath::toUrl(localpath::cleaned(localpath::fromUrl(url))) : url;
}

// Keeps the per-row message-count notifications quiet for the span of one operation.
class BulkUpdate {
public:
    // The destructor clears the flag on early returns too. It sets false rather than the former
    // value, so two of these must not be nested: the inner one would end the quiet span early.
    explicit BulkUpdate(bool& flag) : flag(flag) { flag = true; }
    ~BulkUpdate() { flag = false; }
    BulkUpdate(const BulkUpdate&) = delete;
    BulkUpdate& operator=(const BulkUpdate&) = delete;

private:
    bool& flag;
};

} // namespace

CheckListModel::CheckListModel(QObject* parent) : QAbstractListModel(parent) {}

CheckListModel::~CheckListModel()
{
    clear();
}

void CheckListModel::setAllSelected(bool value)
{
    if (value == allSelected)
        return;
    allSelected = value;
    emit allSelectedChanged();
}

void CheckListModel::setNoneSelected(bool value)
{
    if (value == noneSelected)
        return;
    noneSelected = value;
    emit noneSelectedChanged();
}

// True for an empty table, as is areNoneSelected; clear sets both flags to match.
bool CheckListModel::areAllSelected() const
{
    return std::all_of(items.cbegin(), items.cend(), [](const CheckListModelItem* item) { return item->getSelected(); });
}

bool CheckListModel::areNoneSelected() const
{
    return std::none_of(items.cbegin(), items.cend(), [](const CheckListModelItem* item) { return item->getSelected(); });
}

void CheckListModel::refreshSelectionFlags()
{
    setAllSelected(areAllSelected());
    setNoneSelected(areNoneSelected());
}

int CheckListModel::rowCount(const QModelIndex& parent) const
{
    // A list has no children: a valid parent is one of its own rows, and views may ask about those
    // too.
    return parent.isValid() ? 0 : items.size();
}

QVariant CheckListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= items.size())
        return {};
    const CheckListModelItem* item = items.at(index.row());
    switch (role) {
    case UidRole:
        return item->getUid();
    case FileNameRole:
        return item->getFileName();
    case ReelNameRole:
        return item->getReelName();
    case SizeRole:
        return QVariant::fromValue<quint64>(item->getSize());
    case TypeRole:
        return item->getType();
    case DateRole:
        return item->getDate();
    case CheckDateRole:
        return item->getCheckDate();
    case ResultStatusRole:
        return static_cast<int>(item->getResultStatus());
    case SelectedRole:
        return item->getSelected();
    case ExpandedRole:
        return item->getExpanded();
    case MessagesRole:
        return QVariant::fromValue(item->getMessages());
    case DetailedMessagesRole:
        return item->getDetailedMessages();
    case ProgressRole:
        return QVariant::fromValue<quint32>(item->getProgress());
    default:
        return {};
    }
}

QHash<int, QByteArray> CheckListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (const RoleName& row : roleTable)
        names.insert(row.role, row.name);
    return names;
}

void CheckListModel::clear()
{
    // An empty table would ask for the removal of rows 0 to -1, which Qt does not allow.
    if (items.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, items.size() - 1);
    qDeleteAll(items);
    items.clear();
    endRemoveRows();
    emit countChanged();
    setAllSelected(true);
    setNoneSelected(true);
}

// The model is the one owner of its rows: their parent, and never collected by QML.
void CheckListModel::adopt(CheckListModelItem* item)
{
    item->setParent(this);
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
}

// A new row can turn a flag from true to false but not back, so no scan is needed. After clear
// both are true; appending a selected row leaves allSelected true and sets noneSelected to false.
void CheckListModel::noteAppendedSelection(const CheckListModelItem* item)
{
    if (item->getSelected() && noneSelected)
        setNoneSelected(false);
    if (!item->getSelected() && allSelected)
        setAllSelected(false);
}

void CheckListModel::append(CheckListModelItem* item)
{
    if (!item)
        return;
    adopt(item);
    beginInsertRows(QModelIndex(), items.size(), items.size());
    items.append(item);
    endInsertRows();
    emit countChanged();
    noteAppendedSelection(item);
}

// One step of a bulk insert: the caller has to open and close the row insertion, send countChanged
// and update the selection flags. The item must not be null.
void CheckListModel::appendItem(CheckListModelItem* item)
{
    adopt(item);
    items.append(item);
    if (MessagesListModel* messages = item->getMessages())
        connect(messages, &MessagesListModel::countChanged, this, &CheckListModel::onItemMessagesCountChanged);
}

// Entries that are not CheckListModelItem pointers are dropped in a first pass, because
// beginInsertRows must be told the exact range beforehand. With 5 rows and 3 entries, one of them
// foreign, it announces rows 5 to 6.
void CheckListModel::appendAll(const QVariantList& entries)
{
    QList<CheckListModelItem*> added;
    added.reserve(entries.size());
    for (const QVariant& entry : entries) {
        if (auto* item = qobject_cast<CheckListModelItem*>(entry.value<QObject*>()))
            added.append(item);
    }
    if (added.isEmpty())
        return;
    items.reserve(items.size() + added.size());
    beginInsertRows(QModelIndex(), items.size(), items.size() + added.size() - 1);
    for (CheckListModelItem* item : qAsConst(added))
        appendItem(item);
    endInsertRows();
    for (const CheckListModelItem* item : qAsConst(added))
        noteAppendedSelection(item);
    emit countChanged();
}

// Finds the row through the sending list's parent; a list whose parent is not a listed item is
// passed over. Does nothing during a BulkUpdate, where the running operation sends one signal
// itself.
void CheckListModel::onItemMessagesCountChanged()
{
    if (bulkUpdate)
        return;
    const QObject* messages = sender();
    if (!messages)
        return;
    const int row = items.indexOf(qobject_cast<CheckListModelItem*>(messages->parent()));
    if (row < 0)
        return;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {MessagesRole});
}

// Writes the value and returns the role, or 0 when the name is unknown. It checks no range and
// sends no dataChanged: the caller has to test the row before, hold a BulkUpdate and emit the
// signal after.
int CheckListModel::setPropertyImpl(int row, const QString& property, const QVariant& value)
{
    CheckListModelItem* item = items.at(row);
    const int role = roleOfName(property);
    switch (role) {
    case UidRole:
        item->setUid(value.toString());
        break;
    case FileNameRole:
        item->setFileName(value.toString());
        break;
    case ReelNameRole:
        item->setReelName(value.toString());
        break;
    case SizeRole:
        item->setSize(value.toULongLong());
        break;
    case TypeRole:
        item->setType(value.toString());
        break;
    case DateRole:
        item->setDate(value.toDateTime());
        break;
    case CheckDateRole:
        item->setCheckDate(value.toDateTime());
        break;
    case ResultStatusRole:
        item->setResultStatus(QCheckResult::fromVariant(value));
        break;
    case SelectedRole:
        item->setSelected(value.toBool());
        break;
    case ExpandedRole:
        item->setExpanded(value.toBool());
        break;
    case MessagesRole: {
        MessagesListModel* messages = item->getMessages();
        if (!messages) {
            messages = new MessagesListModel(item);
            item->setMessages(messages);
            connect(messages, &MessagesListModel::countChanged, this, &CheckListModel::onItemMessagesCountChanged);
        }
        // Refills the existing list instead of replacing it, so a view that holds the pointer
        // stays bound. A value that is not a list converts to an empty one and leaves the messages
        // cleared.
        messages->clear();
        messages->appendAll(value.toList());
        break;
    }
    case DetailedMessagesRole:
        item->setDetailedMessages(value.toString());
        break;
    case ProgressRole:
        item->setProgress(value.toUInt());
        break;
    default:
        break;
    }
    return role;
}

void CheckListModel::setProperty(int row, const QString& property, const QVariant& value)
{
    if (row < 0 || row >= items.size())
        return;
    int role = 0;
    {
        // The block ends the quiet span before dataChanged goes out, so message changes made by
        // its listeners are announced as usual.
        BulkUpdate bulk(bulkUpdate);
        role = setPropertyImpl(row, property, value);
    }
    // An unknown name changed nothing: no data change is sent, rather than one for role 0.
    if (role == 0)
        return;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {role});
    if (role == SelectedRole)
        refreshSelectionFlags();
}

void CheckListModel::setObjectProperty(CheckListModelItem* item, const QString& property, const QVariant& value)
{
    const int row = items.indexOf(item);
    if (row >= 0)
        setProperty(row, property, value);
}

// Rows out of range are skipped. One dataChanged covers the span from the lowest to the highest
// row: rows 7, 2 and 5 give 2 to 7, with the untouched rows between them included. An unknown name
// ends the call at the first valid row, before a change is made.
void CheckListModel::setPropertyOnRows(const QList<int>& rows, const QString& property, const QVariant& value)
{
    int first = -1;
    int last = -1;
    int role = 0;
    {
        BulkUpdate bulk(bulkUpdate);
        for (int row : rows) {
            if (row < 0 || row >= items.size())
                continue;
            role = setPropertyImpl(row, property, value);
            if (role == 0)
                return;
            first = first < 0 ? row : std::min(first, row);
            last = std::max(last, row);
        }
    }
    if (first < 0)
        return;
    emit dataChanged(index(first), index(last), {role});
    if (role == SelectedRole)
        refreshSelectionFlags();
}

CheckListModelItem* CheckListModel::get(int row) const
{
    return row >= 0 && row < items.size() ? items.at(row) : nullptr;
}

void CheckListModel::remove(int index, int count)
{
    // Written as a subtraction because index + count could overflow: with 5 rows and index 3, a
    // count of up to 2 passes. A bad range removes nothing rather than a part.
    if (index < 0 || count <= 0 || count > items.size() - index)
        return;
    beginRemoveRows(QModelIndex(), index, index + count - 1);
    for (int i = 0; i < count; ++i)
        delete items.takeAt(index);
    endRemoveRows();
    emit countChanged();
    // Removing rows cannot make a true flag false.
    if (!allSelected)
        setAllSelected(areAllSelected());
    if (!noneSelected)
        setNoneSelected(areNoneSelected());
}

// The item and its message list are created with the model as parent; the item becomes a row only
// when appendItem is called with it.
CheckListModelItem* CheckListModel::createItem(const QString& _uid, const QUrl& _url, qulonglong _size,
                                               const QString& _type, const QDateTime& _date,
                                               const QDateTime& _checkDate, QCheckResult::CheckResult _resultStatus,
                                               bool _selected, bool _expanded, const QVariantList& messages,
                                               const QString& detailedMessages)
{
    auto* list = new MessagesListModel(this);
    list->appendAll(messages);
    return new CheckListModelItem(_uid, _url, localpath::readableFileName(_url), MXFFileLoader::getFilePath(_url),
                                  _size, _type, _date, _checkDate, _resultStatus, _selected, _expanded, list,
                                  detailedMessages, 0, this);
}

// Works in two passes: first the indexes of files not listed yet, then one insertion of exactly
// that many rows. With b listed already, a request for a, b, a keeps index 0 alone.
void CheckListModel::createFileList(const QList<QUrl>& files, const QList<quint64>& sizes,
                                    const QList<QDateTime>& modificationDates, bool expanded)
{
    QSet<QUrl> listed;
    listed.reserve(items.size());
    for (const CheckListModelItem* item : qAsConst(items))
        listed.insert(listingKey(item->getUrl()));

    // The loader always delivers parallel lists; a short one limits what is taken. A file named
    // twice in one request (itself and through its folder) is listed once.
    const int given = std::min({files.size(), sizes.size(), modificationDates.size()});
    QList<int> fresh;
    fresh.reserve(given);
    for (int i = 0; i < given; ++i) {
        const QUrl key = listingKey(files.at(i));
        if (listed.contains(key))
            continue;
        listed.insert(key);
        fresh.append(i);
    }

    // Has to be worked out before the insertion, while items still tells whether the table was
    // empty. The new rows are selected, so the flag stays true if it was, and one unselected older
    // row keeps it false.
    const bool allSelectedAfter = allSelected || items.isEmpty();
    if (fresh.isEmpty())
        return;
    items.reserve(items.size() + fresh.size());
    beginInsertRows(QModelIndex(), items.size(), items.size() + fresh.size() - 1);
    for (int i : qAsConst(fresh)) {
        appendItem(createItem(QUuid::createUuid().toString(), files.at(i), sizes.at(i), QStringLiteral("MXF"),
                              modificationDates.at(i), QDateTime(), QCheckResult::CR_None, true, expanded, {},
                              QString()));
    }
    endInsertRows();
    emit countChanged();
    setAllSelected(allSelectedAfter);
    setNoneSelected(false);
}

// Resets the selected rows to queued and returns them in row order. The pointers stay owned by the
// model, so they dangle once their rows are removed.
QList<CheckListModelItem*> CheckListModel::startCheckForAllSelected()
{
    QList<CheckListModelItem*> queued;
    int first = -1;
    int last = -1;
    {
        BulkUpdate bulk(bulkUpdate);
        for (int row = 0; row < items.size(); ++row) {
            CheckListModelItem* item = items.at(row);
            if (!item->getSelected())
                continue;
            item->setResultStatus(QCheckResult::CR_Queued);
            if (MessagesListModel* messages = item->getMessages())
                messages->clear();
            item->setDetailedMessages(QString());
            item->setProgress(0);
            // The time of queuing; the history search and clearOldResults go by this date.
            item->setCheckDate(QDateTime::currentDateTime());
            queued.append(item);
            if (first < 0)
                first = row;
            last = row;
        }
    }
    if (first >= 0)
        emit dataChanged(index(first), index(last), {ResultStatusRole, DetailedMessagesRole, ProgressRole, CheckDateRole});
    return queued;
}

// A log of "." marks one not read yet, as getCheckHistoryResults leaves it. An empty log counts as
// loaded and is not asked for again, while a read that returns "." leaves the row to be tried at
// the next call.
void CheckListModel::loadDetailedMessagesForSelectedItems(VNTDatabase* database)
{
    if (!database || items.isEmpty())
        return;
    const QString notLoaded = QStringLiteral(".");
    int first = -1;
    int last = -1;
    {
        BulkUpdate bulk(bulkUpdate);
        for (int row = 0; row < items.size(); ++row) {
            CheckListModelItem* item = items.at(row);
            if (!item->getSelected() || item->getDetailedMessages() != notLoaded)
                continue;
            // For a history row the uid is the database ID of the check.
            item->setDetailedMessages(database->getDetailedMessages(item->getUid()));
            if (first < 0)
                first = row;
            last = row;
        }
    }
    if (first >= 0)
        emit dataChanged(index(first), index(last), {DetailedMessagesRole});
}

// Rows are looked up by address before an item is touched, so one that has left the table since it
// was queued is skipped.
void CheckListModel::cancelCheckForItems(const QList<CheckListModelItem*>& cancelled)
{
    int first = -1;
    int last = -1;
    {
        BulkUpdate bulk(bulkUpdate);
        for (CheckListModelItem* item : cancelled) {
            const int row = items.indexOf(item);
            if (row < 0)
                continue;
            item->setResultStatus(QCheckResult::CR_Aborted);
            // Deselected, the row is left out of the next startCheckForAllSelected until it is
            // chosen again.
            item->setSelected(false);
            // A row queued twice may still hold its first run's findings: only the head goes.
            if (MessagesListModel* messages = item->getMessages())
                messages->removePlaceholderHead();
            // The cancelled items may come in any order, so both ends of the span are compared,
            // unlike in the loops that walk the rows from the top.
            first = first < 0 ? row : std::min(first, row);
            last = std::max(last, row);
        }
    }
    if (first < 0)
        return;
    emit dataChanged(index(first), index(last), {ResultStatusRole, SelectedRole});
    refreshSelectionFlags();
}
