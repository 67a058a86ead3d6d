/*
 * Turns timestamps, picture ratios and UMIDs into values and texts that can be compared with each
 * other. The functions keep no changing state and can be called in any order. Timestamps are
 * compared either field by field or after rounding to whole seconds. Ratios are matched against
 * fixed tables by cross-multiplication, never by floating-point division; aspectRatioText takes a
 * pixel aspect of the kind that pixelAspectRatio returns. Input outside the supported formats
 * mostly ends in an assertion failure, but aspectRatioText answers it with an empty text.
 */
#include <discmeta/EssenceCrossCheckTexts.h>

#include <iomanip>
#include <locale>
#include <sstream>
#include <vector>

#include <util/assertion.h>

namespace {

bool isLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, because it indexes the table directly; rounded() checks this before
// it calls.
unsigned daysInMonth(unsigned year, unsigned month)
{
    static const unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// A timestamp in whole seconds. The fields are plain unsigned so that they can briefly hold 60
// seconds or 24 hours while a carry moves up.
struct Rounded {
    unsigned year, month, day, hour, minute, second;
    bool operator!=(const Rounded& o) const
    {
        return year != o.year || month != o.month || day != o.day || hour != o.hour || minute != o.minute ||
               second != o.second;
    }
};

// The checks read a year as its 16 bits unsigned, as the metadata documents give it.
Rounded rounded(const MXFTimestamp& t)
{
    // The field counts steps of 4 ms, so 125 is 500 ms and the half second rounds up. On
    // 2023-12-31, 23:59:59 with 125 becomes second 60 and carries through every field to
    // 2024-01-01 00:00:00.
    const unsigned second = t.second + (t.quarterMilliseconds >= 125 ? 1u : 0u);
    Rounded r{std::uint16_t(t.year), t.month, t.day, t.hour, t.minute, second};
    r.minute += r.second / 60;
    r.second %= 60;
    r.hour += r.minute / 60;
    r.minute %= 60;
    r.day += r.hour / 24;
    r.hour %= 24;
    // Only a real calendar date carries into the next month (an unset date stays as it is).
    if (r.month < 1 || r.month > 12 || t.day == 0)
        return r;
    // This also runs when nothing was rounded up, so a day past the month's end is normalised: 31
    // February 2023 becomes 3 March. The month length is looked up anew on each pass, since month
    // and year may have changed.
    while (r.day > daysInMonth(r.year, r.month)) {
        r.day -= daysInMonth(r.year, r.month);
        if (++r.month > 12) {
            r.month = 1;
            ++r.year;
        }
    }
    return r;
}

// a:b equals c:d by cross-multiplication; zero denominators equal only each other. The products
// are taken in 128 bits: a frame's terms come from the file's display size and aspect ratio.
bool sameRatio(__int128 a, __int128 b, __int128 c, __int128 d)
{
    if ((b == 0) != (d == 0))
        return false;
    // 10:11 and 20:22 match because both products are 220. With two zero denominators both
    // products are 0, whatever the numerators.
    return a * d == b * c;
}

bool sameRatio(const MXFRational& x, __int128 c, __int128 d)
{
    return sameRatio(x.numerator, x.denominator, c, d);
}

} // namespace

// Gives the form 2024-01-31T09:05:07.500, where the last group is quarterMilliseconds times 4. The
// casts to unsigned make byte-sized fields print as numbers, and the classic locale keeps digit
// grouping out of the year.
std::string formatTimestamp(const MXFTimestamp& t)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::setfill('0') << std::setw(4) << std::uint16_t(t.year) << '-' << std::setw(2) << unsigned(t.month)
        << '-' << std::setw(2) << unsigned(t.day) << 'T' << std::setw(2) << unsigned(t.hour) << ':' << std::setw(2)
        << unsigned(t.minute) << ':' << std::setw(2) << unsigned(t.second) << '.' << std::setw(3)
        << unsigned(t.quarterMilliseconds) * 4;
    return out.str();
}

// 10:00:00 with 200 quarter-milliseconds steps (800 ms) equals 10:00:01 exactly. Two times only 4
// ms apart still differ when the half second lies between them, as with 124 and 125.
bool timestampsDifferRounded(const MXFTimestamp& a, const MXFTimestamp& b) { return rounded(a) != rounded(b); }

bool timestampsDiffer(const MXFTimestamp& a, const MXFTimestamp& b)
{
    return a.year != b.year || a.month != b.month || a.day != b.day || a.hour != b.hour || a.minute != b.minute ||
           a.second != b.second || a.quarterMilliseconds != b.quarterMilliseconds;
}

// Yields the shape of one pixel. Families 1, 2, 4 and 9 have a fixed frame size and take their
// answer from the height; for the others it is aspect ratio times height over width, which must
// equal one of the candidates.
MXFRational pixelAspectRatio(std::uint16_t essenceFormat, const MXFRational& aspectRatio, std::uint32_t width,
                             std::uint32_t height, bool progressive)
{
    // An aspect ratio of 0:0 is passed on as 0:0 before the format is checked, so it never fails
    // here.
    if (aspectRatio.numerator == 0 && aspectRatio.denominator == 0)
        return {0, 0};
    const unsigned family = essenceFormat & 0xFF;
    util::assertion_check(family >= 1 && family <= 10, "valid essence format");
    static const char* const unrecognized = "recognized aspectRatio and displaySize";
    // Only 4:3 is told apart; each other ratio gets the second value of the pairs below.
    const bool fourByThree = sameRatio(aspectRatio, 4, 3);
    const MXFRational lines288 = fourByThree ? MXFRational{10, 11} : MXFRational{40, 33};
    const MXFRational lines240 = fourByThree ? MXFRational{59, 54} : MXFRational{118, 81};
    if (family == 1 || family == 2 || family == 4 || family == 9) {
        const std::uint32_t expectedWidth = family == 4 ? 352 : 720;
        const std::uint32_t shortHeight = family == 1 || family == 9 ? 243 : 240;
        util::assertion_check(width == expectedWidth && (height == 288 || height == shortHeight), unrecognized);
        return height == 288 ? lines288 : lines240;
    }
    // Without progressive the height counts as one field, so it is doubled to the full frame: 540
    // becomes 1080.
    const std::int64_t frameHeight = std::int64_t(height) * (progressive ? 1 : 2);
    // For 16:9 at 1920x1080 both n and d are 17280, giving 1:1. At 1440x1080 d is 12960, giving
    // 4:3.
    const __int128 n = __int128(aspectRatio.numerator) * frameHeight;
    const __int128 d = __int128(aspectRatio.denominator) * width;
    // The matching entry is returned in the form written here, so a result of 2:3 comes back as
    // 4:6.
    static const MXFRational candidates[] = {{1, 1}, {4, 3}, {1, 2}, {4, 6}, {2, 1}, {5, 4}, {13, 10}, {3, 2}, {9, 5}};
    for (const MXFRational& candidate : candidates)
        if (sameRatio(candidate, n, d))
            return candidate;
    throw util::assertion_failure(unrecognized);
}

// The pixel aspect chooses the table: those in squareLike use the named ratios and fall back to
// the plain numbers, while the others need an exact row in anamorphic.
std::string aspectRatioText(const MXFRational& aspectRatio, const MXFRational& pixelAspect)
{
    if (aspectRatio.numerator == 0 && aspectRatio.denominator == 0)
        return {};
    struct Row {
        MXFRational ratio;
        const char* text;
    };
    static const MXFRational squareLike[] = {{1, 1}, {4, 3}, {1, 2}, {4, 6}, {10, 11}, {59, 54}, {40, 33}, {118, 81}};
    static const Row named[] = {
        {{3027, 1636}, "1.85:1"}, {{2837, 1596}, "16:9"}, {{1009, 532}, "256:135"}, {{432, 181}, "2.39:1"},
        {{1024, 429}, "2.39:1"},  {{256, 189}, "4:3"},    {{512, 429}, "6:5"},       {{3, 2}, "3:2"},
    };
    struct AnamorphicRow {
        MXFRational pixel;
        MXFRational ratio;
        const char* text;
    };
    static const AnamorphicRow anamorphic[] = {
        {{2, 1}, {512, 189}, "2.7:1"},       {{2, 1}, {1024, 429}, "2.39:1"},     {{9, 5}, {27, 10}, "2.7:1"},
        {{3, 2}, {2837, 1064}, "2.7:1"},     {{3, 2}, {8, 3}, "2.7:1"},           {{13, 10}, {36881, 15960}, "2.39:1"},
        {{13, 10}, {104, 45}, "2.39:1"},     {{13, 10}, {1664, 945}, "16:9"},     {{5, 4}, {64, 27}, "2.39:1"},
        {{5, 4}, {5045, 2128}, "2.39:1"},    {{5, 4}, {15, 8}, "1.85:1"},
    };
    for (const MXFRational& p : squareLike) {
        if (!sameRatio(pixelAspect, p.numerator, p.denominator))
            continue;
        for (const Row& row : named)
            if (sameRatio(aspectRatio, row.ratio.numerator, row.ratio.denominator))
                return row.text;
        // The terms are printed as given, without reduction: 16:9 gives "16:9" and 32:18 gives
        // "32:18". A pixel aspect from squareLike therefore never reaches the anamorphic table.
        return std::to_string(aspectRatio.numerator) + ":" + std::to_string(aspectRatio.denominator);
    }
    for (const AnamorphicRow& row : anamorphic)
        if (sameRatio(pixelAspect, row.pixel.numerator, row.pixel.denominator) &&
            sameRatio(aspectRatio, row.ratio.numerator, row.ratio.denominator))
            return row.text;
    // Empty means that this pair of pixel aspect and aspect ratio has no name here.
    return {};
}

namespace {

// The count must not exceed the size of bytes; both callers check that first. The width is set
// again for each byte because a stream drops it after one output.
std::string upperHex(const std::vector<unsigned char>& bytes, std::size_t count)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::hex << std::uppercase << std::setfill('0');
    for (std::size_t i = 0; i < count; ++i)
        out << std::setw(2) << unsigned(bytes[i]);
    return out.str();
}

} // namespace

// Gives 64 hex digits for the first 32 bytes. Kind 1 is refused even when it holds enough bytes.
std::string basicUmidHex(const UMID& umid)
{
    util::assertion_check(umid.kind != 1 && umid.bytes.size() >= 32, "basic UMID");
    return upperHex(umid.bytes, 32);
}

// Kind 1 with at least 64 bytes gives 128 digits. Everything else goes to basicUmidHex, so kind 1
// with fewer bytes fails its assertion there.
std::string umidHex(const UMID& umid)
{
    if (umid.kind == 1 && umid.bytes.size() >= 64)
        return upperHex(umid.bytes, 64);
    return basicUmidHex(umid);
}
