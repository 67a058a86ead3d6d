// Time-stamp arithmetic of the clip-volume core.
#include <OSKOCOREAPI/OSKOTimeStamp.h>

#include <ctime>

namespace OSKOCORE {
namespace NS_TIMESTAMP {

namespace {

bool isOctober1582(const _OSKO_TIMESTAMP& ts)
{
    return ts.Year == 1582 && ts.Month == 10;
}

// The fields that order two instants, most significant first.
const short _OSKO_TIMESTAMP::* const kOrder[] = {&_OSKO_TIMESTAMP::Year,   &_OSKO_TIMESTAMP::Month,
                                                 &_OSKO_TIMESTAMP::Day,    &_OSKO_TIMESTAMP::Hour,
                                                 &_OSKO_TIMESTAMP::Minute, &_OSKO_TIMESTAMP::Second,
                                                 &_OSKO_TIMESTAMP::Milliseconds};

} // namespace

// The zone is in minutes, up to 24 hours either way.
bool isValidTimeZone(short zone) { return zone >= -1440 && zone <= 1440; }
// There is no year 0: the day functions step from -1 straight to 1.
bool isValidYear(short year) { return year != 0; }
bool isValidMonth(short month) { return month >= 1 && month <= 12; }
bool isValidHour(short hour) { return hour >= 0 && hour <= 23; }
bool isValidMinute(short minute) { return minute >= 0 && minute <= 59; }
// 60 is allowed for a leap second.
bool isValidSecond(short second) { return second >= 0 && second <= 60; }
bool isValidMilliseconds(short milliseconds) { return milliseconds >= 0 && milliseconds <= 999; }

// Up to 1582 every fourth year is a leap year, so 1500 is one. Later, full centuries need to
// divide by 400: 2000 is a leap year, 1900 is not.
bool isLeapYear(short year)
{
    if (year <= 1582)
        return year % 4 == 0;
    return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
}

short getDaysInMonth(short month, bool leap)
{
    switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
    case 4: case 6: case 9: case 11: return 30;
    case 2: return leap ? 29 : 28;
    // An unknown month has no days, so isValidDay rejects every day in it.
    default: return 0;
    }
}

bool isValidDay(short day, short month, bool leap)
{
    return day > 0 && day <= getDaysInMonth(month, leap);
}

bool isValidTimeStamp(const _OSKO_TIMESTAMP& ts)
{
    return isValidTimeZone(ts.TimeZone) && isValidYear(ts.Year) && isValidMonth(ts.Month)
        && isValidDay(ts.Day, ts.Month, isLeapYear(ts.Year)) && isValidHour(ts.Hour) && isValidMinute(ts.Minute)
        && isValidSecond(ts.Second) && isValidMilliseconds(ts.Milliseconds);
}

void clearTimeStamp(_OSKO_TIMESTAMP& ts)
{
    ts = _OSKO_TIMESTAMP{};
}

_OSKO_TIMESTAMP getPreviousDay(const _OSKO_TIMESTAMP& ts)
{
    _OSKO_TIMESTAMP r = ts;
    // In October 1582 the 15th directly follows the 4th, so ten dates are skipped. getNextDay
    // makes the same jump forwards.
    if (isOctober1582(ts) && ts.Day == 15) {
        r.Day = 4;
    } else if (ts.Day > 1) {
        --r.Day;
    } else {
        if (r.Month == 1) {
            r.Month = 12;
            r.Year = r.Year == 1 ? -1 : static_cast<short>(r.Year - 1);
        } else {
            --r.Month;
        }
        // Month and year must already be changed here, since they decide the length: the day
        // before 1 March 2000 is 29 February.
        r.Day = getDaysInMonth(r.Month, isLeapYear(r.Year));
    }
    return r;
}

_OSKO_TIMESTAMP getNextDay(const _OSKO_TIMESTAMP& ts)
{
    _OSKO_TIMESTAMP r = ts;
    if (isOctober1582(ts) && ts.Day == 4) {
        r.Day = 15;
    } else if (ts.Day + 1 <= getDaysInMonth(ts.Month, isLeapYear(ts.Year))) {
        ++r.Day;
    } else {
        r.Day = 1;
        if (r.Month == 12) {
            r.Month = 1;
            r.Year = r.Year == -1 ? 1 : static_cast<short>(r.Year + 1);
        } else {
            ++r.Month;
        }
    }
    return r;
}

// Subtracts the zone from the local time. 10:15 at zone 330 gives minute 15 - 30 = -15, which
// becomes 45 with an hour borrowed, and hour 10 - 5 - 1 = 4, so 04:45. For a negative zone,
// remainder and quotient are both negative or zero, so the same lines add.
_OSKO_TIMESTAMP getUTCTimeStamp(const _OSKO_TIMESTAMP& ts)
{
    if (ts.TimeZone == 0)
        return ts;
    _OSKO_TIMESTAMP r = ts;
    r.Minute = static_cast<short>(r.Minute - ts.TimeZone % 60);
    r.Hour = static_cast<short>(r.Hour - ts.TimeZone / 60);
    if (r.Minute < 0) {
        r.Minute += 60;
        --r.Hour;
    } else if (r.Minute > 59) {
        r.Minute -= 60;
        ++r.Hour;
    }
    // With a valid zone the hour lies between -24 and 47, so one step of a day is enough.
    if (r.Hour < 0) {
        r.Hour += 24;
        r = getPreviousDay(r);
    } else if (r.Hour > 23) {
        r.Hour -= 24;
        r = getNextDay(r);
    }
    r.TimeZone = 0;
    return r;
}

// Compares the fields as written. The same instant in two zones is not identical;
// equivalentTimeStamp converts both to UTC first.
bool identicalTimeStamp(const _OSKO_TIMESTAMP& a, const _OSKO_TIMESTAMP& b)
{
    if (a.TimeZone != b.TimeZone)
        return false;
    for (auto field : kOrder)
        if (a.*field != b.*field)
            return false;
    return true;
}

bool equivalentTimeStamp(const _OSKO_TIMESTAMP& a, const _OSKO_TIMESTAMP& b)
{
    return identicalTimeStamp(getUTCTimeStamp(a), getUTCTimeStamp(b));
}

// The order is decided in UTC, but the result refers to the argument itself with its own zone, so
// it is valid no longer than that argument. Equal instants give b.
const _OSKO_TIMESTAMP& olderTimeStamp(const _OSKO_TIMESTAMP& a, const _OSKO_TIMESTAMP& b)
{
    const _OSKO_TIMESTAMP ua = getUTCTimeStamp(a), ub = getUTCTimeStamp(b);
    for (auto field : kOrder)
        if (ua.*field != ub.*field)
            return ua.*field < ub.*field ? a : b;
    return b;
}

// For identical stamps this returns b, as olderTimeStamp does. For equal instants in different
// zones the older one is b, which is not identical to a, so a is returned.
const _OSKO_TIMESTAMP& newerTimeStamp(const _OSKO_TIMESTAMP& a, const _OSKO_TIMESTAMP& b)
{
    return identicalTimeStamp(olderTimeStamp(a, b), a) ? b : a;
}

_OSKO_TIMESTAMP now(bool local)
{
    const std::time_t seconds = std::time(nullptr);
    std::tm t{};
    _OSKO_TIMESTAMP r{};
    if (local) {
        localtime_r(&seconds, &t);
        std::tm utc{};
        gmtime_r(&seconds, &utc);
        // mktime reads both broken-down times as local, so their difference is the zone offset:
        // 14:00 local against 12:00 UTC gives 7200 seconds, or 120 minutes. The daylight flag is 0
        // in both so that summer time stays in the difference. The copy is needed because mktime
        // may change its argument.
        std::tm localStandard = t;
        localStandard.tm_isdst = 0;
        utc.tm_isdst = 0;
        r.TimeZone = static_cast<short>(static_cast<long>(std::difftime(std::mktime(&localStandard), std::mktime(&utc))) / 60);
    } else {
        gmtime_r(&seconds, &t);
    }
    // The C library counts years from 1900 and months from 0. The clock read gives whole seconds,
    // so Milliseconds keeps its initial 0.
    r.Year = static_cast<short>(t.tm_year + 1900);
    r.Month = static_cast<short>(t.tm_mon + 1);
    r.Day = static_cast<short>(t.tm_mday);
    r.Hour = static_cast<short>(t.tm_hour);
    r.Minute = static_cast<short>(t.tm_min);
    r.Second = static_cast<short>(t.tm_sec);
    return r;
}

// The MXF fields carry no zone, so without toUTC the local time is stored and the reader has to
// know its zone.
MXFTimestamp toMXFTimestamp(const _OSKO_TIMESTAMP& ts, bool toUTC)
{
    const _OSKO_TIMESTAMP t = toUTC ? getUTCTimeStamp(ts) : ts;
    MXFTimestamp m;
    m.year = static_cast<decltype(m.year)>(t.Year);
    m.month = static_cast<std::uint8_t>(t.Month);
    m.day = static_cast<std::uint8_t>(t.Day);
    m.hour = static_cast<std::uint8_t>(t.Hour);
    m.minute = static_cast<std::uint8_t>(t.Minute);
    m.second = static_cast<std::uint8_t>(t.Second);
    // Quarters of a millisecond count make the value fit a byte: 999 / 4 = 249. Reading it back
    // gives 996, so up to 3 ms are lost.
    m.quarterMilliseconds = static_cast<std::uint8_t>(t.Milliseconds / 4);
    return m;
}

// The zone is attached as a label and the time fields are not shifted, so it must be the zone in
// which they were written.
_OSKO_TIMESTAMP fromMXFTimestamp(const MXFTimestamp& mxf, short zone)
{
    _OSKO_TIMESTAMP r{};
    r.TimeZone = zone;
    r.Year = static_cast<short>(mxf.year);
    r.Month = mxf.month;
    r.Day = mxf.day;
    r.Hour = mxf.hour;
    r.Minute = mxf.minute;
    r.Second = mxf.second;
    r.Milliseconds = static_cast<short>(mxf.quarterMilliseconds * 4);
    return r;
}

} // namespace NS_TIMESTAMP
} // namespace OSKOCORE
