// Date tests behind the history tab's date fields.
#include "history/DateHelper.h"

// Sorts dates into unset, accepted and neither: years 2 to 1999 fail both tests, so one being
// false does not make the other true.
DateHelper::DateHelper(QObject* parent) : QObject(parent) {}

QDateTime DateHelper::nullDate() const
{
    return QDateTime();
}

bool DateHelper::isNullDate(const QDateTime& date) const
{
    return date.isNull() || !date.isValid() || date.date().year() <= 1;
}

bool DateHelper::isValidDate(const QDateTime& date) const
{
    return date.isValid() && date.date().year() >= 2000;
}
