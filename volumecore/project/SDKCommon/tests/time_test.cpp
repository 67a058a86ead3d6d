// Time stamps (UTC form, day steps, validity, ordering, MXF form) and SMPTE 331M time codes.
#include <OSKOCOREAPI/OSKOTimeStamp.h>
#include <OSKOCOREAPI/OSKOTimecode.h>

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

using namespace OSKOCORE::NS_TIMESTAMP;
using namespace OSKOCORE::NS_TIMECODE;

namespace {

// Checks time stamp arithmetic and the packing of time codes into bytes against values worked out
// by hand. Stamps are built with the zone first, in minutes east of UTC, and are mostly compared
// as text, so a mismatch shows all the fields at once. The cases run from conversion to UTC
// through single day steps, validity and ordering to the MXF form, which relies on the UTC
// conversion and the day steps. The time code tests compare whole byte arrays, so flag bits count
// as much as digits. One test sets TZ for the process and restores it before going on.
_OSKO_TIMESTAMP ts(short zone, short y, short mo, short d, short h = 0, short mi = 0, short s = 0, short ms = 0)
{
    return _OSKO_TIMESTAMP{zone, y, mo, d, h, mi, s, ms};
}

// Eight shorts of up to 6 characters each and 8 separators need 57 bytes with the terminator, so
// 96 is ample.
std::string text(const _OSKO_TIMESTAMP& t)
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%d/%d/%d %d:%d:%d.%d z%d", t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second,
                  t.Milliseconds, t.TimeZone);
    return buffer;
}

} // namespace

TEST(TimeStamp, UtcForm)
{
    // UTC is the local time minus the zone, carried over day, month and year. For zone -570 the
    // time 21:45 plus 9:30 is 31:15, which is 07:15 on the next day. Zone 1440 goes back a full
    // day, from 1 March 2020 to 29 February.
    struct Row {
        _OSKO_TIMESTAMP in, utc;
    } const rows[] = {
        {ts(60, 2019, 12, 31, 23, 30, 5, 7), ts(0, 2019, 12, 31, 22, 30, 5, 7)},
        {ts(60, 2020, 1, 1, 0, 10), ts(0, 2019, 12, 31, 23, 10)},
        {ts(-30, 2020, 2, 28, 23, 50), ts(0, 2020, 2, 29, 0, 20)},
        {ts(-570, 2020, 3, 1, 21, 45), ts(0, 2020, 3, 2, 7, 15)},
        {ts(1440, 2020, 3, 1, 0, 0), ts(0, 2020, 2, 29, 0, 0)},
        {ts(0, 2020, 3, 1, 5), ts(0, 2020, 3, 1, 5)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(text(getUTCTimeStamp(row.in)), text(row.utc)) << text(row.in);
}

TEST(TimeStamp, DaySteps)
{
    // Days follow the Julian calendar up to 4 October 1582 and the Gregorian from 15 October, with
    // the ten days between skipped. Hence 1500 is a leap year and 1900 is not. There is no year 0:
    // -1 is followed by 1.
    struct Row {
        _OSKO_TIMESTAMP from, next;
    } const rows[] = {
        {ts(0, 1900, 2, 28), ts(0, 1900, 3, 1)},
        {ts(0, 1500, 2, 28), ts(0, 1500, 2, 29)},
        {ts(0, -1, 12, 31), ts(0, 1, 1, 1)},
        {ts(0, 1582, 10, 4), ts(0, 1582, 10, 15)},
        {ts(0, 2000, 2, 29), ts(0, 2000, 3, 1)},
        {ts(0, 2019, 12, 31), ts(0, 2020, 1, 1)},
    };
    // Every pair is walked in both directions, so the two functions must be exact inverses here.
    for (const Row& row : rows) {
        EXPECT_EQ(text(getNextDay(row.from)), text(row.next));
        EXPECT_EQ(text(getPreviousDay(row.next)), text(row.from));
    }
    // Unvalidated input: only month 1 and month 12 change the year; a month outside 1 to 12 has 0 days.
    EXPECT_EQ(text(getPreviousDay(ts(0, 2020, 0, 1))), text(ts(0, 2020, -1, 0)));
    // Month 13 has 0 days, so day 1 is already past its end and the step lands on day 1 of month
    // 14 in the same year.
    EXPECT_EQ(text(getNextDay(ts(0, 2020, 13, 1))), text(ts(0, 2020, 14, 1)));
}

TEST(TimeStamp, Validity)
{
    // Second 60 is accepted as a leap second, while 61 is among the bad values below.
    EXPECT_TRUE(isValidTimeStamp(ts(0, 2020, 1, 1, 23, 59, 60, 999)));
    EXPECT_TRUE(isValidTimeStamp(ts(1440, 1600, 2, 29)));
    // Leap years before year 1 go by the number itself: -4 has a 29 February and -1 has none.
    // Zones are valid up to a full day either way, both limits included.
    EXPECT_TRUE(isValidTimeStamp(ts(-1440, -4, 2, 29)));
    // Each entry breaks one rule and is otherwise valid, so it fails for that reason alone.
    const _OSKO_TIMESTAMP bad[] = {ts(0, 0, 1, 1),         ts(0, 2020, 13, 1),        ts(0, 2020, 2, 30),
                                   ts(0, 2020, 1, 1, 24),  ts(0, 2020, 1, 1, 0, 60),  ts(0, 2020, 1, 1, 0, 0, 61),
                                   ts(0, 2020, 1, 1, 0, 0, 0, 1000), ts(1441, 2020, 1, 1), ts(-1441, 2020, 1, 1),
                                   ts(0, -1, 2, 29),       ts(0, 1900, 2, 29),        ts(0, 2020, 1, 0),
                                   ts(0, 2020, 1, 1, -1)};
    for (const auto& t : bad)
        EXPECT_FALSE(isValidTimeStamp(t)) << text(t);
    EXPECT_EQ(getDaysInMonth(0, false), 0);
    // Every field starts non-zero, so one that clearing missed would show up.
    _OSKO_TIMESTAMP t = ts(5, 2020, 1, 2, 3, 4, 5, 6);
    clearTimeStamp(t);
    EXPECT_TRUE(identicalTimeStamp(t, _OSKO_TIMESTAMP{}));
}

TEST(TimeStamp, Ordering)
{
    // The first two are the same instant, since 10:00 at zone 60 is 09:00 UTC. The third is one
    // millisecond later.
    const _OSKO_TIMESTAMP a = ts(60, 2020, 1, 1, 10), b = ts(0, 2020, 1, 1, 9), later = ts(0, 2020, 1, 1, 9, 0, 0, 1);
    EXPECT_TRUE(equivalentTimeStamp(a, b));
    EXPECT_FALSE(identicalTimeStamp(a, b));
    // The functions return references to their arguments, so comparing addresses shows which was
    // chosen. For the equal instants a and b they still pick different ones; for identical stamps
    // the newer one is the second argument.
    EXPECT_EQ(&olderTimeStamp(a, b), &b);
    EXPECT_EQ(&newerTimeStamp(a, b), &a);
    const _OSKO_TIMESTAMP copy = a;
    EXPECT_EQ(&newerTimeStamp(a, copy), &copy);
    // The hour 9 of this stamp is lower than the 10 in a, yet it is the newer one, because the
    // comparison is made in UTC.
    EXPECT_EQ(&olderTimeStamp(later, a), &a);
    EXPECT_EQ(&newerTimeStamp(later, a), &later);
}

TEST(TimeStamp, NowAndMxfForm)
{
    const _OSKO_TIMESTAMP utc = now(false);
    EXPECT_EQ(utc.TimeZone, 0);
    EXPECT_EQ(utc.Milliseconds, 0);
    EXPECT_TRUE(isValidTimeStamp(utc));

    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "UTC-9", 1); // nine hours east, no daylight saving
    tzset();
    const _OSKO_TIMESTAMP local = now(true);
    // Nine hours east is 9 * 60 = 540 minutes.
    EXPECT_EQ(local.TimeZone, 540);
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();

    // With true the stamp is converted to UTC first, which moves it to 07:15 on 2 March.
    // Milliseconds are stored in units of 4: 999 / 4 gives 249.
    const MXFTimestamp m = toMXFTimestamp(ts(-570, 2020, 3, 1, 21, 45, 30, 999), true);
    EXPECT_EQ(m.year, 2020);
    EXPECT_EQ(m.month, 3);
    EXPECT_EQ(m.day, 2);
    EXPECT_EQ(m.hour, 7);
    EXPECT_EQ(m.minute, 15);
    EXPECT_EQ(m.second, 30);
    EXPECT_EQ(m.quarterMilliseconds, 249);
    EXPECT_EQ(toMXFTimestamp(ts(-570, 2020, 3, 1, 21), false).hour, 21);
    // The zone is attached without shifting the time. 249 * 4 gives 996, so up to 3 ms are lost on
    // the way there and back.
    EXPECT_EQ(text(fromMXFTimestamp(m, 60)), text(ts(60, 2020, 3, 2, 7, 15, 30, 996)));

    // The year is signed both ways: the year before 1 is -1.
    const MXFTimestamp early = toMXFTimestamp(ts(0, -1, 12, 31, 23, 59, 59, 0), false);
    EXPECT_EQ(early.year, -1);
    EXPECT_EQ(text(fromMXFTimestamp(early, 0)), text(ts(0, -1, 12, 31, 23, 59, 59, 0)));
    // Zone -60 adds an hour to 23:30 on the last day of year -1, which leads straight into year 1.
    EXPECT_EQ(toMXFTimestamp(ts(-60, -1, 12, 31, 23, 30), true).year, 1);
}

TEST(Timecode, EncodeAndDecode)
{
    SMPTE331MTimecode tc;
    SDKTimecode in;
    in.hours = 23;
    in.minutes = 59;
    in.seconds = 59;
    in.frames = 29;
    in.field = true;
    SMPTE331MTimecodeFromSDKTimecode(tc, in, true, true);
    // Digits are packed two to a byte, frames first and hours last. Frame 29 is 0x29 and the
    // drop-frame flag 0x40 makes it 0x69; second 59 is 0x59 and the field flag 0x80 makes it 0xD9.
    const unsigned char expected[8] = {0x69, 0xD9, 0x59, 0x23, 0, 0, 0, 0};
    // Copied into vectors because comparing the arrays directly would compare addresses.
    EXPECT_EQ(std::vector<unsigned char>(tc.bytes, tc.bytes + 8), std::vector<unsigned char>(expected, expected + 8));
    SDKTimecode out;
    SDKTimecodeFromSMPTE331MTimecode(out, tc, true);
    EXPECT_EQ(out.hours, 23);
    EXPECT_EQ(out.minutes, 59);
    EXPECT_EQ(out.seconds, 59);
    EXPECT_EQ(out.frames, 29);
    EXPECT_TRUE(out.field);
    EXPECT_TRUE(tc.isDropFrame());

    // The field flag in byte 3; the other flag bits and the binary groups are kept.
    const unsigned char flags[8] = {0x80, 0x80, 0x80, 0x40, 1, 2, 3, 4};
    SMPTE331MTimecode kept(flags, 8);
    SMPTE331MTimecodeFromSDKTimecode(kept, in, false, false);
    // Hour 23 is 0x23; with the 0x40 already there and the field flag 0x80 it becomes 0xE3. The
    // 0x80 bits in the first three bytes come from the starting value, and byte 0 has no 0x40
    // because drop-frame is off.
    const unsigned char expectedKept[8] = {0xA9, 0xD9, 0xD9, 0xE3, 1, 2, 3, 4};
    EXPECT_EQ(std::vector<unsigned char>(kept.bytes, kept.bytes + 8),
              std::vector<unsigned char>(expectedKept, expectedKept + 8));
    SDKTimecodeFromSMPTE331MTimecode(out, kept, false);
    EXPECT_TRUE(out.field);
    EXPECT_FALSE(kept.isDropFrame());
}

TEST(Timecode, Construction)
{
    const unsigned char three[3] = {1, 2, 3};
    const SMPTE331MTimecode a(three, 3);
    // Short input is filled up with zeros and longer input is cut after eight bytes, so there are
    // eight defined bytes whatever the length.
    EXPECT_EQ(std::vector<unsigned char>(a.bytes, a.bytes + 8), (std::vector<unsigned char>{1, 2, 3, 0, 0, 0, 0, 0}));
    const std::vector<unsigned char> twelve{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const SMPTE331MTimecode b(twelve);
    EXPECT_EQ(std::vector<unsigned char>(b.bytes, b.bytes + 8), (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8}));
    const SMPTE331MTimecode c;
    EXPECT_EQ(std::vector<unsigned char>(c.bytes, c.bytes + 8), std::vector<unsigned char>(8, 0));
}
