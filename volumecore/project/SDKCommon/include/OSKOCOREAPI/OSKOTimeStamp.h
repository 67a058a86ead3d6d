// _OSKO_TIMESTAMP and its arithmetic: validation, UTC form, ordering, the current time and the MXF
// time stamp.
#pragma once

#include <klvmxf/MXFTimestamp.h>

// A calendar date and wall-clock time with its offset from UTC (UTC = wall clock - TimeZone).
// Julian calendar up to 1582, Gregorian from 1583 (4 October 1582 is followed by 15 October);
// there is no year 0.
typedef struct _OSKO_TIMESTAMP {
    short TimeZone;     // minutes, -1440 to 1440
    short Year;         // not 0
    short Month;        // 1 to 12
    short Day;          // 1 to the days of the month
    short Hour;         // 0 to 23
    short Minute;       // 0 to 59
    short Second;       // 0 to 60
    short Milliseconds; // 0 to 999
} OSKO_TIMESTAMP;

namespace OSKOCORE {
namespace NS_TIMESTAMP {

bool isValidTimeStamp(const _OSKO_TIMESTAMP& ts);
bool isValidTimeZone(short zone);
bool isValidYear(short year);
bool isValidMonth(short month);
bool isValidDay(short day, short month, bool leap);
short getDaysInMonth(short month, bool leap); // 0 for a month outside 1 to 12
bool isLeapYear(short year);
bool isValidHour(short hour);
bool isValidMinute(short minute);
bool isValidSecond(short second);
bool isValidMilliseconds(short milliseconds);
void clearTimeStamp(_OSKO_TIMESTAMP& ts);

// The date one day back or forward; time and zone unchanged; the input is not validated.
_OSKO_TIMESTAMP getPreviousDay(const _OSKO_TIMESTAMP& ts);
_OSKO_TIMESTAMP getNextDay(const _OSKO_TIMESTAMP& ts);
// The same instant with zone 0.
_OSKO_TIMESTAMP getUTCTimeStamp(const _OSKO_TIMESTAMP& ts);
bool identicalTimeStamp(const _OSKO_TIMESTAMP& a, const _OSKO_TIMESTAMP& b);
bool equivalentTimeStamp(const _OSKO_TIMESTAMP& a, const _OSKO_TIMESTAMP& b);
// The earlier of the two (b on equal instants).
const _OSKO_TIMESTAMP& olderTimeStamp(const _OSKO_TIMESTAMP& a, const _OSKO_TIMESTAMP& b);
// The later of the two (a on equal instants, b when the two are identical).
const _OSKO_TIMESTAMP& newerTimeStamp(const _OSKO_TIMESTAMP& a, const _OSKO_TIMESTAMP& b);
// The current time to the second: UTC with zone 0, or local time with its offset (daylight saving included).
_OSKO_TIMESTAMP now(bool local);
MXFTimestamp toMXFTimestamp(const _OSKO_TIMESTAMP& ts, bool toUTC);
_OSKO_TIMESTAMP fromMXFTimestamp(const MXFTimestamp& mxf, short zone);

} // namespace NS_TIMESTAMP
} // namespace OSKOCORE
