// One file of a check list.
#include "models/CheckListModelItem.h"

namespace {

// Stores a changed value and reports whether it changed.
template <typename T>
bool assign(T& field, const T& value)
{
    // The check comes before the store, so writing back the value a field already holds ends here
    // and a two-way binding cannot loop. Equality is that of the type: a null and an empty QString
    // are equal, and so are two QDateTime values for the same instant in different time zones, in
    // which case the old value stays.
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

CheckListModelItem::CheckListModelItem(QObject* parent) : QObject(parent) {}

CheckListModelItem::CheckListModelItem(const QString& uid, const QUrl& url, const QString& fileName,
                                       const QString& reelName, quint64 size, const QString& type,
                                       const QDateTime& date, const QDateTime& checkDate,
                                       QCheckResult::CheckResult resultStatus, bool selected, bool expanded,
                                       MessagesListModel* messages, const QString& detailedMessages,
                                       quint32 progress, QObject* parent)
    : QObject(parent), uid(uid), url(url), fileName(fileName), reelName(reelName), size(size), type(type),
      date(date), checkDate(checkDate), resultStatus(resultStatus), selected(selected), expanded(expanded),
      messages(messages), detailedMessages(detailedMessages), progress(progress)
{
    // In this body the name means the parameter, not the field. Null is allowed and leaves the row
    // without a list.
    if (messages)
        messages->setParent(this);
}

void CheckListModelItem::setUid(const QString& value)
{
    if (assign(uid, value))
        emit uidChanged();
}

void CheckListModelItem::setUrl(const QUrl& value)
{
    if (assign(url, value))
        emit urlChanged();
}

void CheckListModelItem::setFileName(const QString& value)
{
    if (assign(fileName, value))
        emit fileNameChanged();
}

void CheckListModelItem::setReelName(const QString& value)
{
    if (assign(reelName, value))
        emit reelNameChanged();
}

void CheckListModelItem::setSize(quint64 value)
{
    if (assign(size, value))
        emit sizeChanged();
}

void CheckListModelItem::setType(const QString& value)
{
    if (assign(type, value))
        emit typeChanged();
}

void CheckListModelItem::setDate(const QDateTime& value)
{
    if (assign(date, value))
        emit dateChanged();
}

void CheckListModelItem::setCheckDate(const QDateTime& value)
{
    if (assign(checkDate, value))
        emit checkDateChanged();
}

void CheckListModelItem::setResultStatus(QCheckResult::CheckResult value)
{
    if (assign(resultStatus, value))
        emit resultStatusChanged();
}

// Only the row's own signal is sent from here; the model's data change and its allSelected and
// noneSelected flags are not touched.
void CheckListModelItem::setSelected(bool value)
{
    if (assign(selected, value))
        emit selectedChanged();
}

void CheckListModelItem::setExpanded(bool value)
{
    if (assign(expanded, value))
        emit expandedChanged();
}

void CheckListModelItem::setMessages(MessagesListModel* value)
{
    // Without this return, setting the current list again would delete it below and then store the
    // dead pointer.
    if (value == messages)
        return;
    // A list that has since been given another parent belongs to that parent and is left alone.
    if (messages && messages->parent() == this)
        delete messages;
    messages = value;
    if (messages)
        messages->setParent(this);
    // Sent last, so a slot that reads the property gets the new list with its parent already set.
    emit messagesChanged();
}

void CheckListModelItem::setDetailedMessages(const QString& value)
{
    detailedMessages = value;
    emit detailedMessagesChanged();
}

void CheckListModelItem::appendDetailedMessage(const QString& text)
{
    // The separator goes between entries, not after them: "a" then "b" gives "a\nb". An empty text
    // added to "a" still leaves "a\n", while on an empty log it changes nothing.
    if (!detailedMessages.isEmpty())
        detailedMessages += QLatin1Char('\n');
    detailedMessages += text;
    emit detailedMessagesChanged();
}

void CheckListModelItem::setProgress(quint32 value)
{
    if (assign(progress, value))
        emit progressChanged();
}
