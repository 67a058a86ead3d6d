// The findings of one check-list row as a list model, with the count of refused and warning ones.
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QVariant>

#include "models/CheckMessage.h"

class MessagesListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ getCount NOTIFY countChanged)
    Q_PROPERTY(int refusedWarningCount READ getRefusedWarningCount NOTIFY refusedWarningCountChanged)
public:
    enum Role { StatusRole = Qt::UserRole + 1, MessageTextRole };

    explicit MessagesListModel(QObject* parent = nullptr);
    ~MessagesListModel() override;

    [[nodiscard]] int getCount() const { return messages.size(); }
    [[nodiscard]] int getRefusedWarningCount() const { return refusedWarningCount; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void clear();
    // Takes ownership; a message equal in text and status to a listed one is deleted instead.
    Q_INVOKABLE void append(CheckMessage* item);
    // Entries are message objects or maps with "status" and "messageText"; no duplicate search.
    Q_INVOKABLE void appendAll(const QVariantList& items);
    Q_INVOKABLE void setProperty(int row, const QString& property, const QVariant& value);
    Q_INVOKABLE CheckMessage* get(int row) const;
    Q_INVOKABLE CheckMessage* createItem(QCheckResult::CheckResult status, const QString& message);
    // An invalid range changes nothing.
    Q_INVOKABLE void remove(int index, int count);
    // Removes the empty level -1 head that the worker puts first while a check reports; a list
    // whose first entry is a finding is left alone.
    void removePlaceholderHead();

    // A new message (parent: this list) from an object or a map; null for anything else.
    [[nodiscard]] CheckMessage* fromVariant(const QVariant& value);
    bool incMessageCount(QCheckResult::CheckResult status);
    bool decMessageCount(QCheckResult::CheckResult status);

signals:
    void countChanged();
    void refusedWarningCountChanged();

private:
    void adopt(CheckMessage* item);

    QList<CheckMessage*> messages;
    int refusedWarningCount = 0;
};
