// Date tests behind the history tab's date fields: the null date and the dates a search accepts.
#pragma once

#include <QDateTime>
#include <QObject>

class DateHelper : public QObject {
    Q_OBJECT
public:
    explicit DateHelper(QObject* parent = nullptr);

    Q_INVOKABLE QDateTime nullDate() const;
    // Null, invalid, or a year of 1 or less (what an empty calendar selection reads as).
    Q_INVOKABLE bool isNullDate(const QDateTime& date) const;
    // Valid and in the year 2000 or later.
    Q_INVOKABLE bool isValidDate(const QDateTime& date) const;
};
