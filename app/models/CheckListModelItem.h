// One file of a check list: identity, size and dates, check state, messages and detailed log.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "models/MessagesListModel.h"
#include "models/QCheckResult.h"

// Holds the state of one listed file and exposes each value as a property with a getter, a setter
// and a change signal. Setters store first and emit afterwards, so a slot that reads the property
// back sees the new value; the constructors emit nothing. The message list is a QObject child and
// is destroyed with the row, while the detailed log is a single string that grows line by line.
// The row sends no model signals itself, so a value changed directly on it is announced only
// through the row's own signals.
class CheckListModelItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString uid READ getUid WRITE setUid NOTIFY uidChanged)
    Q_PROPERTY(QUrl url READ getUrl WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(QString fileName READ getFileName WRITE setFileName NOTIFY fileNameChanged)
    Q_PROPERTY(QString reelName READ getReelName WRITE setReelName NOTIFY reelNameChanged)
    Q_PROPERTY(quint64 size READ getSize WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(QString type READ getType WRITE setType NOTIFY typeChanged)
    Q_PROPERTY(QDateTime date READ getDate WRITE setDate NOTIFY dateChanged)
    Q_PROPERTY(QDateTime checkDate READ getCheckDate WRITE setCheckDate NOTIFY checkDateChanged)
    Q_PROPERTY(QCheckResult::CheckResult resultStatus READ getResultStatus WRITE setResultStatus NOTIFY
                   resultStatusChanged)
    Q_PROPERTY(bool selected READ getSelected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(bool expanded READ getExpanded WRITE setExpanded NOTIFY expandedChanged)
    Q_PROPERTY(MessagesListModel* messages READ getMessages WRITE setMessages NOTIFY messagesChanged)
    Q_PROPERTY(QString detailedMessages READ getDetailedMessages WRITE setDetailedMessages NOTIFY
                   detailedMessagesChanged)
    Q_PROPERTY(quint32 progress READ getProgress WRITE setProgress NOTIFY progressChanged)
public:
    // Such a row has empty texts, invalid dates and no message list until setMessages is called.
    explicit CheckListModelItem(QObject* parent = nullptr);
    // The row becomes the parent of the message list.
    CheckListModelItem(const QString& uid, const QUrl& url, const QString& fileName, const QString& reelName,
                       quint64 size, const QString& type, const QDateTime& date, const QDateTime& checkDate,
                       QCheckResult::CheckResult resultStatus, bool selected, bool expanded,
                       MessagesListModel* messages, const QString& detailedMessages, quint32 progress,
                       QObject* parent = nullptr);

    [[nodiscard]] QString getUid() const { return uid; }
    [[nodiscard]] QUrl getUrl() const { return url; }
    [[nodiscard]] QString getFileName() const { return fileName; }
    [[nodiscard]] QString getReelName() const { return reelName; }
    [[nodiscard]] quint64 getSize() const { return size; }
    [[nodiscard]] QString getType() const { return type; }
    [[nodiscard]] QDateTime getDate() const { return date; }
    [[nodiscard]] QDateTime getCheckDate() const { return checkDate; }
    [[nodiscard]] QCheckResult::CheckResult getResultStatus() const { return resultStatus; }
    [[nodiscard]] bool getSelected() const { return selected; }
    [[nodiscard]] bool getExpanded() const { return expanded; }
    // Can be null: the row may never have been given a list, or its list may have been destroyed
    // elsewhere. Check before use; the row keeps ownership.
    [[nodiscard]] MessagesListModel* getMessages() const { return messages.data(); }
    [[nodiscard]] QString getDetailedMessages() const { return detailedMessages; }
    [[nodiscard]] quint32 getProgress() const { return progress; }

    // Each setter signals only a real change.
    void setUid(const QString& value);
    void setUrl(const QUrl& value);
    void setFileName(const QString& value);
    void setReelName(const QString& value);
    void setSize(quint64 value);
    void setType(const QString& value);
    void setDate(const QDateTime& value);
    void setCheckDate(const QDateTime& value);
    void setResultStatus(QCheckResult::CheckResult value);
    void setSelected(bool value);
    void setExpanded(bool value);
    // Takes the list as a child; a list the row held before is deleted.
    void setMessages(MessagesListModel* value);
    // Both always signal.
    void setDetailedMessages(const QString& value);
    void appendDetailedMessage(const QString& text);
    // Stored as given; the row applies no upper limit.
    void setProgress(quint32 value);

signals:
    // The signals carry no value, so a listener reads the new one through the getter.
    void uidChanged();
    void urlChanged();
    void fileNameChanged();
    void reelNameChanged();
    void sizeChanged();
    void typeChanged();
    void dateChanged();
    void checkDateChanged();
    void resultStatusChanged();
    void selectedChanged();
    void expandedChanged();
    void messagesChanged();
    void detailedMessagesChanged();
    void progressChanged();

private:
    QString uid;
    QUrl url;
    QString fileName;
    QString reelName;
    // The initial values from here on matter for the short constructor; the long one overrides
    // each of them.
    quint64 size = 0;
    QString type;
    QDateTime date;
    QDateTime checkDate;
    QCheckResult::CheckResult resultStatus = QCheckResult::CR_None;
    bool selected = false;
    bool expanded = false;
    // QPointer turns null by itself when the list is destroyed, so neither getMessages nor
    // setMessages meets a dangling pointer.
    QPointer<MessagesListModel> messages; // child of this row
    // The model recognises a history row that is not loaded yet by a log of exactly ".". Appending
    // a line to that gives ".\n" plus the text, which no longer matches, so load the stored log
    // first.
    QString detailedMessages;
    quint32 progress = 0;
};
