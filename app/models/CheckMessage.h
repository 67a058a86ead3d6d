// One finding shown under a check-list row: its level and its text.
#pragma once

#include <QObject>
#include <QString>

#include "models/QCheckResult.h"

// Pairs a text with a check result, to be shown as one row of a MessagesListModel. The setters
// signal on the message alone; MessagesListModel::setProperty calls them and also announces the
// data change and corrects the list's count, so change a listed message through the list.
class CheckMessage : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString messageText READ getMessageText WRITE setMessageText NOTIFY messageTextChanged)
    Q_PROPERTY(QCheckResult::CheckResult status READ getStatus WRITE setStatus NOTIFY statusChanged)
public:
    explicit CheckMessage(QObject* parent = nullptr);
    CheckMessage(QCheckResult::CheckResult status, const QString& text, QObject* parent = nullptr);

    [[nodiscard]] QString getMessageText() const { return messageText; }
    void setMessageText(const QString& text);
    [[nodiscard]] QCheckResult::CheckResult getStatus() const { return status; }
    void setStatus(QCheckResult::CheckResult value);

signals:
    void messageTextChanged();
    void statusChanged();

private:
    QString messageText;
    // Together with an empty text, this default is what removePlaceholderHead looks for.
    QCheckResult::CheckResult status = QCheckResult::CR_None;
};
