// One finding shown under a check-list row.
#include "models/CheckMessage.h"

// Builds messages and changes them, storing a new value before its signal and staying silent when
// the value is equal.
CheckMessage::CheckMessage(QObject* parent) : QObject(parent) {}

CheckMessage::CheckMessage(QCheckResult::CheckResult status, const QString& text, QObject* parent)
    : QObject(parent), messageText(text), status(status)
{
}

void CheckMessage::setMessageText(const QString& text)
{
    // A null and an empty text compare equal here.
    if (text == messageText)
        return;
    messageText = text;
    emit messageTextChanged();
}

void CheckMessage::setStatus(QCheckResult::CheckResult value)
{
    if (value == status)
        return;
    status = value;
    emit statusChanged();
}
