// The findings of one check-list row as a list model.
#include "models/MessagesListModel.h"

#include <QQmlEngine>

namespace {

// The one test for which levels enter refusedWarningCount. Adding, removing and changing a status
// all go through it, so a message counted on entry is also counted off when it leaves.
bool isCounted(QCheckResult::CheckResult status)
{
    return status == QCheckResult::CR_Refused || status == QCheckResult::CR_Refused_User ||
           status == QCheckResult::CR_Warning;
}

} // namespace

MessagesListModel::MessagesListModel(QObject* parent) : QAbstractListModel(parent) {}

MessagesListModel::~MessagesListModel()
{
    // Runs while this object is still a list model, so views are told of the removed rows; the
    // QObject destructor would delete the children without that.
    clear();
}

int MessagesListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row of this flat list, and rows have no children.
    return parent.isValid() ? 0 : messages.size();
}

QVariant MessagesListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= messages.size())
        return {};
    const CheckMessage* message = messages.at(index.row());
    switch (role) {
    case StatusRole:
        return static_cast<int>(message->getStatus());
    case MessageTextRole:
        return message->getMessageText();
    default:
        return {};
    }
}

QHash<int, QByteArray> MessagesListModel::roleNames() const
{
    return {{StatusRole, "status"}, {MessageTextRole, "messageText"}};
}

void MessagesListModel::clear()
{
    // An empty list would give the invalid row range 0 to -1 below.
    if (messages.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, messages.size() - 1);
    qDeleteAll(messages);
    messages.clear();
    // Reset before endRemoveRows, so slots run by it find rows and count in agreement.
    refusedWarningCount = 0;
    endRemoveRows();
    emit countChanged();
    emit refusedWarningCountChanged();
}

// The list is the one owner of its messages: their parent, and never collected by QML.
void MessagesListModel::adopt(CheckMessage* item)
{
    item->setParent(this);
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
}

void MessagesListModel::append(CheckMessage* item)
{
    if (!item)
        return;
    // A message with the same level and text as a listed one adds no row and is deleted, so the
    // caller must not use its pointer after this call.
    for (const CheckMessage* message : qAsConst(messages)) {
        if (message->getStatus() == item->getStatus() && message->getMessageText() == item->getMessageText()) {
            if (item != message)
                delete item;
            return;
        }
    }
    adopt(item);
    // First and last new row are the same: with 3 rows present, the new one is row 3.
    beginInsertRows(QModelIndex(), messages.size(), messages.size());
    messages.append(item);
    const bool counted = incMessageCount(item->getStatus());
    endInsertRows();
    emit countChanged();
    if (counted)
        emit refusedWarningCountChanged();
}

void MessagesListModel::appendAll(const QVariantList& items)
{
    // Entries are converted first because beginInsertRows needs the exact number of new rows, and
    // unusable entries are dropped. With 2 rows present and 2 of 3 entries usable, rows 2 to 3 are
    // announced. Equal messages are not filtered out here as they are in append.
    QList<CheckMessage*> added;
    added.reserve(items.size());
    for (const QVariant& entry : items) {
        if (CheckMessage* message = fromVariant(entry))
            added.append(message);
    }
    if (added.isEmpty())
        return;
    beginInsertRows(QModelIndex(), messages.size(), messages.size() + added.size() - 1);
    bool counted = false;
    for (CheckMessage* message : qAsConst(added)) {
        adopt(message);
        messages.append(message);
        // The call must stay left of the ||; on the right it would be skipped after the first
        // counted message and the count would be too low.
        counted = incMessageCount(message->getStatus()) || counted;
    }
    endInsertRows();
    emit countChanged();
    if (counted)
        emit refusedWarningCountChanged();
}

void MessagesListModel::setProperty(int row, const QString& property, const QVariant& value)
{
    if (row < 0 || row >= messages.size())
        return;
    CheckMessage* message = messages.at(row);
    int role = 0;
    bool countChangedToo = false;
    if (property == QLatin1String("messageText")) {
        message->setMessageText(value.toString());
        role = MessageTextRole;
    } else if (property == QLatin1String("status")) {
        const QCheckResult::CheckResult old = message->getStatus();
        const QCheckResult::CheckResult status = QCheckResult::fromVariant(value);
        if (status != old) {
            message->setStatus(status);
            // Both calls are made before the || for the same reason. From CR_Warning to CR_Refused
            // the count goes down and up again, and the signal is sent although the number is the
            // same.
            const bool lowered = decMessageCount(old);
            const bool raised = incMessageCount(status);
            countChangedToo = lowered || raised;
        }
        role = StatusRole;
    } else {
        return;
    }
    const QModelIndex changed = index(row);
    // Also sent when the new value equals the old one.
    emit dataChanged(changed, changed, {role});
    if (countChangedToo)
        emit refusedWarningCountChanged();
}

CheckMessage* MessagesListModel::get(int row) const
{
    return row >= 0 && row < messages.size() ? messages.at(row) : nullptr;
}

CheckMessage* MessagesListModel::createItem(QCheckResult::CheckResult status, const QString& message)
{
    // The list is already the parent, but the message becomes a row only through append.
    return new CheckMessage(status, message, this);
}

void MessagesListModel::remove(int index, int count)
{
    // Subtracting avoids the overflow that index + count could cause. With 5 rows, index 3 and
    // count 3 are refused, since 3 > 2; an index past the end fails too.
    if (index < 0 || count <= 0 || count > messages.size() - index)
        return;
    beginRemoveRows(QModelIndex(), index, index + count - 1);
    bool counted = false;
    for (int i = 0; i < count; ++i) {
        // Later rows move up after each removal, so the same index is taken every time.
        CheckMessage* message = messages.takeAt(index);
        counted = decMessageCount(message->getStatus()) || counted;
        delete message;
    }
    endRemoveRows();
    emit countChanged();
    if (counted)
        emit refusedWarningCountChanged();
}

void MessagesListModel::removePlaceholderHead()
{
    // Null on an empty list, hence the test below.
    const CheckMessage* head = get(0);
    if (head && head->getStatus() == QCheckResult::CR_None && head->getMessageText().isEmpty())
        remove(0, 1);
}

CheckMessage* MessagesListModel::fromVariant(const QVariant& value)
{
    if (value.canConvert<QObject*>()) {
        const QObject* object = value.value<QObject*>();
        if (!object)
            return nullptr;
        // The values are copied by property name into a new message; the source object stays with
        // its owner.
        return new CheckMessage(QCheckResult::fromVariant(object->property("status")),
                                object->property("messageText").toString(), this);
    }
    if (value.userType() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        // A missing key gives an invalid variant, so the text becomes empty.
        return new CheckMessage(QCheckResult::fromVariant(map.value(QStringLiteral("status"))),
                                map.value(QStringLiteral("messageText")).toString(), this);
    }
    return nullptr;
}

bool MessagesListModel::incMessageCount(QCheckResult::CheckResult status)
{
    // The result tells the caller whether to signal; the signal is left to the caller so that it
    // follows the end of the row change.
    if (!isCounted(status))
        return false;
    ++refusedWarningCount;
    return true;
}

bool MessagesListModel::decMessageCount(QCheckResult::CheckResult status)
{
    if (!isCounted(status))
        return false;
    // Pass the status the message was counted under, before it is changed or deleted.
    --refusedWarningCount;
    return true;
}
