/*
 * Works out the UMID that a frame should carry from four change tables (basic, when, where and
 * who) and compares it with one read from the essence. init copies the tables and puts the
 * position before the first frame; nextFrame steps on by one frame and setFrame jumps, both moving
 * one cursor per table. currentUmid then joins the four parts for that position, so it needs a
 * nextFrame or a setFrame of 0 or more before it. matches compares exactly, or with a tolerance of
 * one unit when init found a unit rate that differs from the edit rate.
 */
#include <discmeta/BodyUMIDChangeTableCalculator.h>

#include <algorithm>
#include <array>
#include <iomanip>

#include <mxf/constants/ValidatorErrorCodes.h>
#include <util/assertion.h>

#include "ChangeTableMath.h"

namespace {

using Change = merid::NonRealTimeMeta::BodyUmidChange;
using Bytes = merid::NonRealTimeMeta::Bytes;

// Marks a UMID of 64 bytes; the ones of 32 bytes are built with kind 0.
constexpr std::uint32_t extendedKind = 1;

// Cuts a longer value and fills a shorter one with zeros, so code that indexes fixed positions
// stays in range even for an empty value.
Bytes sized(const Bytes& value, std::size_t size)
{
    Bytes result(size, 0);
    std::copy_n(value.begin(), std::min(size, value.size()), result.begin());
    return result;
}

// The when value: bytes 0-3 little-endian (unit-rate code in bits 0-5, units in bits 6-31),
// bytes 4-6 the MJD in BCD, byte 7 bit 7 the MJD flag.
struct WhenValue {
    Bytes bytes;

    explicit WhenValue(const Bytes& value) : bytes(sized(value, 8)) {}
    // With bytes 84 03 00 00 (hex) the word is 0x384 = 900: the low six bits give rate code 4, and
    // 900 >> 6 gives 14 units.
    std::uint32_t word() const
    {
        return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
               std::uint32_t(bytes[3]) << 24;
    }
    unsigned rateCode() const { return word() & 0x3F; }
    std::int64_t units() const { return word() >> 6; }
    bool isZero() const { return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; }); }
};

// A code without a row, such as 5, throws instead of returning a default, so callers need no check
// of their own but must expect the exception.
MXFRational unitRate(unsigned code)
{
    struct Row {
        unsigned code;
        MXFRational rate;
    };
    static constexpr Row rows[] = {
        {0, {750, 1}},   {1, {500, 1}},   {2, {24, 1}},          {3, {24000, 1001}},  {4, {25, 1}},
        {6, {30, 1}},    {7, {30000, 1001}}, {8, {48, 1}},       {9, {48000, 1001}},  {10, {50, 1}},
        {12, {60, 1}},   {13, {60000, 1001}}, {14, {72, 1}},     {16, {75, 1}},       {18, {90, 1}},
        {20, {96, 1}},   {22, {100, 1}},  {24, {120, 1}},        {60, {44100, 64}},   {61, {44100000, 64064}},
    };
    for (const Row& row : rows)
        if (row.code == code)
            return row.rate;
    throw util::assertion_failure("supported unit rate");
}

// Rounds up, so a started unit counts as a whole one: 30000/1001 gives 2589410.6 and thus 2589411
// units. The product is formed in 64 bits because 30000 x 86400 already exceeds a signed 32-bit
// value.
std::int64_t unitsPerDay(const MXFRational& rate)
{
    return (std::int64_t(rate.numerator) * 86400 + rate.denominator - 1) / rate.denominator;
}

// The when value of a frame: units = step x frames + the entry's units, days carried into the MJD.
Bytes advancedWhen(const WhenValue& entry, std::int64_t step, std::int64_t frames)
{
    // At 25 units per second a day has 2160000 units. An entry at 2159999 with step 1 and 2 frames
    // gives 2160001, hence one day carried and 1 unit left.
    const std::int64_t perDay = unitsPerDay(unitRate(entry.rateCode()));
    std::int64_t units = step * frames + entry.units();
    // A negative step can take the units below zero. Rounding down turns -1 into day -1 and unit
    // 2159999, where plain division would give day 0 and leave -1 units.
    const std::int64_t days = changetable::floorDiv(units, perDay);
    units -= days * perDay;
    Bytes result = entry.bytes;
    // The date is read only when a day is carried, so a value without an MJD date is accepted as
    // long as it stays within its day.
    if (days != 0) {
        util::assertion_check((result[7] & 0x80) != 0, "is MJD date");
        std::int64_t mjd = 0;
        std::int64_t scale = 1;
        // Byte 4 holds the two lowest digits: 45 23 01 (hex) is 45 + 23 x 100 + 1 x 10000 = 12345.
        for (int i = 4; i <= 6; ++i) {
            const unsigned low = result[i] & 0x0F;
            const unsigned high = result[i] >> 4;
            util::assertion_check(low <= 9 && high <= 9, "valid MJD date");
            mjd += (low + 10 * high) * scale;
            scale *= 100;
        }
        mjd += days;
        // Three BCD bytes hold six digits, so a date outside 0 to 999999 could not be written
        // back.
        util::assertion_check(mjd >= 0 && mjd < 1000000, "valid range for MJD");
        for (int i = 4; i <= 6; ++i) {
            const auto pair = unsigned(mjd % 100);
            result[i] = std::uint8_t((pair / 10) << 4 | (pair % 10));
            mjd /= 100;
        }
        result[7] = std::uint8_t(result[7] | 0x80);
    }
    // Units are below one day here. The fastest rate in the table, 750, has 64800000 units a day,
    // which still fits the 26 bits above the rate code (67108864 values); a faster rate might not.
    const std::uint32_t word = std::uint32_t(units) << 6 | entry.rateCode();
    for (int i = 0; i < 4; ++i)
        result[i] = std::uint8_t(word >> (8 * i));
    return result;
}

// Takes the bare change out of each entry by value, so the calculator does not depend on the
// caller's tables after init.
std::vector<Change> copied(const BodyUMIDChangeTableCalculator::Table& table)
{
    std::vector<Change> result;
    result.reserve(table.size());
    for (const auto& entry : table)
        result.push_back(entry.value);
    return result;
}

} // namespace

BodyUMIDChangeTableCalculator::BodyUMIDChangeTableCalculator(const MXFRational& editRate) : editRate_(editRate) {}
BodyUMIDChangeTableCalculator::~BodyUMIDChangeTableCalculator() = default;

// Null is allowed and switches the reports off; each use of handler_ is guarded by a test.
void BodyUMIDChangeTableCalculator::setErrorHandler(ErrorHandler* handler) { handler_ = handler; }

// With once set, a single flag covers the status reports of the four tables together: after the
// first one, later ones are dropped whatever their text. The flag is set before the handler is
// tested, so it is used up without a handler too.
void BodyUMIDChangeTableCalculator::report(bool warning, const std::string& text, bool once)
{
    if (once) {
        if (statusReported_)
            return;
        statusReported_ = true;
    }
    if (!handler_)
        return;
    if (warning)
        handler_->warning(E_XMLVALIDATOR_UNSUPPORTED, text);
    else
        handler_->error(E_XMLVALIDATOR_NRT_INVALID_BODYUMID_CHANGE, text);
}

void BodyUMIDChangeTableCalculator::init(const Table& basic, const Table& when, const Table& where, const Table& who)
{
    basic_ = Cursor{copied(basic), 0};
    when_ = Cursor{copied(when), 0};
    where_ = Cursor{copied(where), 0};
    who_ = Cursor{copied(who), 0};
    // The first nextFrame after this lands on frame 0.
    frame_ = -1;
    stepReported_ = false;
    // The first when entry that has a status and a value that is not all zero decides for the
    // whole table whether the unit rate differs from the edit rate. matches relies on that result.
    // An unsupported rate code in that entry makes init throw.
    for (const Change& entry : when_.entries) {
        const WhenValue value(entry.value);
        if (entry.status == ChangeStatus::None || value.isZero())
            continue;
        rateMismatch_ = unitRate(value.rateCode()) != editRate_;
        if (rateMismatch_ && handler_)
            handler_->warning(E_XMLVALIDATOR_UNSUPPORTED, "body UMID unit rate doesn't match edit rate");
        break;
    }
}

// A cursor moves by at most one entry per frame, and only when the next entry starts exactly at
// this frame. That needs entries in ascending order with distinct frame counts. With entries at 0
// and 10, frames 0 to 9 use the first and frame 10 moves to the second.
bool BodyUMIDChangeTableCalculator::nextFrame()
{
    ++frame_;
    for (Cursor* cursor : {&basic_, &when_, &where_, &who_})
        if (cursor->current + 1 < cursor->entries.size() && cursor->entries[cursor->current + 1].frameCount == frame_)
            ++cursor->current;
    return true;
}

// Scans the tables from the start, so it can go backwards as well; -1 restores the position that
// init leaves. When no entry has begun yet the cursor stays on entry 0, which is why currentUmid
// compares the entry's frameCount with the frame again.
void BodyUMIDChangeTableCalculator::setFrame(std::int64_t frame)
{
    util::assertion_check(frame >= -1, "valid set frame");
    frame_ = frame;
    for (Cursor* cursor : {&basic_, &when_, &where_, &who_}) {
        cursor->current = 0;
        for (std::size_t i = 0; frame >= 0 && i < cursor->entries.size(); ++i)
            if (std::int64_t(cursor->entries[i].frameCount) <= frame)
                cursor->current = i;
    }
}

// An empty result means that no expected value can be given, for example without a basic table,
// with an unsupported status or when a step does not come out whole. A frame before the first
// basic entry is different: it gives a UMID of 32 zero bytes.
boost::optional<UMID> BodyUMIDChangeTableCalculator::currentUmid()
{
    util::assertion_check(frame_ >= 0, "valid frame");
    if (basic_.entries.empty())
        return boost::none;
    const Change& basicEntry = basic_.entries[basic_.current];
    if (basicEntry.frameCount > frame_)
        return UMID{0, Bytes(32, 0)};

    Bytes basicPart(32, 0);
    Bytes whenPart(8, 0);
    Bytes wherePart(12, 0);
    Bytes whoPart(12, 0);
    // hasBasic says that the extension parts have a basic UMID to attach to. extended is set when
    // one of them contributes, and decides at the end between 32 and 64 bytes.
    bool hasBasic = false;
    bool extended = false;
    switch (basicEntry.status) {
    case ChangeStatus::None:
        break;
    case ChangeStatus::Start:
        basicPart = basicEntry.value;
        hasBasic = true;
        break;
    case ChangeStatus::Over:
        report(true, "unsupported BodyUmidBasicChange.status", true);
        return boost::none;
    default:
        report(false, "invalid BodyUmidBasicChange.status", true);
        return boost::none;
    }
    const auto notBasic = [this] { report(false, "not basic UMID", false); };

    if (!when_.entries.empty() && when_.entries[when_.current].frameCount <= frame_) {
        const Change& entry = when_.entries[when_.current];
        const WhenValue value(entry.value);
        // The next entry is the far end for working out a step. One with status None carries no
        // value to aim at, so it counts as no next entry.
        const Change* next = when_.current + 1 < when_.entries.size() ? &when_.entries[when_.current + 1] : nullptr;
        if (next && next->status == ChangeStatus::None)
            next = nullptr;
        const std::int64_t frames = frame_ - std::int64_t(entry.frameCount);
        // Distance to the next entry; entries out of order give none to divide by.
        const auto distance = [&] {
            const std::int64_t d = std::int64_t(next->frameCount) - std::int64_t(entry.frameCount);
            util::assertion_check(d > 0, "valid frame distance");
            return d;
        };
        // Advances from the entry's own value by the frames since it, not from the previous
        // frame's result, so calls after setFrame and after nextFrame agree.
        const auto advance = [&](std::int64_t step) {
            if (!hasBasic) {
                notBasic();
                return false;
            }
            whenPart = advancedWhen(value, step, frames);
            extended = true;
            return true;
        };
        // On the entry's own frame the stored value is taken unchanged, and the status matters
        // only from the following frame on.
        if (frames == 0) {
            if (entry.status != ChangeStatus::None) {
                if (!hasBasic) {
                    notBasic();
                    return boost::none;
                }
                whenPart = value.bytes;
                extended = true;
            }
        } else {
            switch (entry.status) {
            case ChangeStatus::None:
                // Clearing this makes a where or who entry with status Start end in the "not basic
                // UMID" report below.
                hasBasic = false;
                break;
            case ChangeStatus::Increment:
                // Units at the edit rate advance by one per frame, so no next entry is needed.
                if (unitRate(value.rateCode()) == editRate_) {
                    if (!advance(1))
                        return boost::none;
                } else if (next) {
                    const WhenValue nextValue(next->value);
                    const std::int64_t perDay = unitsPerDay(unitRate(value.rateCode()));
                    // The step comes from the distance to the next entry, with one day added when
                    // the units wrap at midnight. At 50 units per second, from 4319990 to 10 gives
                    // -4319980 + 4320000 = 20 units; over 10 frames that is a step of 2.
                    std::int64_t units = nextValue.units() - value.units();
                    if (units < 0)
                        units += perDay;
                    const std::int64_t d = distance();
                    // A step that is not whole cannot predict the frames between the entries. The
                    // warning comes once per init, while the empty result is returned for each
                    // such frame.
                    if (units % d != 0) {
                        if (!stepReported_ && handler_)
                            handler_->warning(E_XMLVALIDATOR_UNSUPPORTED, "UMID increment steps is not whole number");
                        stepReported_ = true;
                        return boost::none;
                    }
                    if (!advance(units / d))
                        return boost::none;
                } else {
                    // No step can be worked out. The value is kept without setting extended, so it
                    // appears only if a where or who entry extends the UMID.
                    whenPart = value.bytes;
                }
                break;
            case ChangeStatus::Increase:
            case ChangeStatus::Decrease: {
                if (!next) {
                    whenPart = value.bytes;
                    break;
                }
                const WhenValue nextValue(next->value);
                if (unitRate(value.rateCode()) != editRate_ || unitRate(nextValue.rateCode()) != editRate_)
                    return boost::none;
                const std::int64_t perDay = unitsPerDay(unitRate(value.rateCode()));
                const bool increase = entry.status == ChangeStatus::Increase;
                // raised is the end that has to be the larger one, lifted by whole days until it
                // is. For Increase from 2159990 to 10 at 25 units per second, 10 becomes 2160010
                // and the difference 20, a step of 2 over 10 frames.
                std::int64_t raised = increase ? nextValue.units() : value.units();
                const std::int64_t other = increase ? value.units() : nextValue.units();
                if (raised < other)
                    raised += (other - raised + perDay - 1) / perDay * perDay;
                const std::int64_t difference = raised - other;
                const std::int64_t d = distance();
                if (difference % d != 0)
                    return boost::none;
                // Decrease hands over a negative step, and advancedWhen borrows days where the
                // units fall below zero.
                if (!advance(increase ? difference / d : -(difference / d)))
                    return boost::none;
                break;
            }
            case ChangeStatus::Still:
            case ChangeStatus::End:
            case ChangeStatus::Irregular:
                if (!hasBasic) {
                    notBasic();
                    return boost::none;
                }
                whenPart = value.bytes;
                extended = true;
                break;
            case ChangeStatus::Over:
                report(true, "unsupported BodyUmidWhenChange.status", true);
                return boost::none;
            // Start also ends up here, since it has no case of its own for the when table.
            default:
                report(false, "unsupported BodyUmidWhenChange.status", true);
                return boost::none;
            }
        }
    }

    // Lets the where and who tables share one switch. Where goes first, so its None status blocks
    // a who entry with Start, while a None in who drops what where and when have added.
    struct Pack {
        Cursor* cursor;
        Bytes* part;
        const char* name;
    };
    for (const Pack& pack : {Pack{&where_, &wherePart, "BodyUmidWhereChange"}, Pack{&who_, &whoPart, "BodyUmidWhoChange"}}) {
        if (pack.cursor->entries.empty() || pack.cursor->entries[pack.cursor->current].frameCount > frame_)
            continue;
        const Change& entry = pack.cursor->entries[pack.cursor->current];
        switch (entry.status) {
        case ChangeStatus::None:
            hasBasic = false;
            extended = false;
            break;
        case ChangeStatus::Start:
            if (!hasBasic) {
                notBasic();
                return boost::none;
            }
            *pack.part = entry.value;
            extended = true;
            break;
        case ChangeStatus::Over:
            report(true, std::string("unsupported ") + pack.name + ".status", true);
            return boost::none;
        default:
            report(false, std::string("invalid ") + pack.name + ".status", true);
            return boost::none;
        }
    }

    // The basic, where and who values are taken as they are: a value of another size (an absent
    // attribute gives an empty one) fails the size check.
    if (!extended) {
        util::assertion_check(basicPart.size() == 32, "valid size");
        return UMID{0, basicPart};
    }
    // The order gives fixed offsets: basic at 0, when at 32, where at 40, who at 52. matches
    // depends on them.
    Bytes bytes = basicPart;
    bytes.insert(bytes.end(), whenPart.begin(), whenPart.end());
    bytes.insert(bytes.end(), wherePart.begin(), wherePart.end());
    bytes.insert(bytes.end(), whoPart.begin(), whoPart.end());
    util::assertion_check(bytes.size() == 64, "valid size");
    return UMID{extendedKind, bytes};
}

// Kinds are compared only as extended or not, so other kind numbers count as equal. Without a rate
// mismatch nothing but identical bytes will do.
bool BodyUMIDChangeTableCalculator::matches(const UMID& calculated, const UMID& essence) const
{
    const bool sameKind = (calculated.kind == extendedKind) == (essence.kind == extendedKind);
    if (sameKind && calculated.bytes == essence.bytes)
        return true;
    if (!rateMismatch_)
        return false;
    // Essence UMIDs that are not extended, or of an unsupported material type, are not similar.
    for (const UMID* umid : {&calculated, &essence})
        if (umid->kind != extendedKind || umid->bytes.size() < 64 || umid->bytes[10] <= 4)
            return false;
    // Bytes 32 to 35 hold the units and the rate code and are left to the tolerant test below; the
    // rest, including the date, must be equal.
    for (std::size_t i = 0; i < 64; ++i)
        if ((i < 32 || i >= 36) && calculated.bytes[i] != essence.bytes[i])
            return false;
    const auto units = [](const UMID& umid) {
        return std::int64_t(WhenValue(Bytes(umid.bytes.begin() + 32, umid.bytes.begin() + 40)).units());
    };
    // The units may differ by one either way but the rate code must agree: 1000 matches 1001 and
    // not 1002.
    const std::int64_t difference = units(calculated) - units(essence);
    return difference >= -1 && difference <= 1 &&
           (calculated.bytes[32] & 0x3F) == (essence.bytes[32] & 0x3F);
}

// Writes the bytes as hex pairs joined by dots, such as 06.0A, and gives the stream back with its
// former flags and fill. A UMID shorter than its kind calls for prints just the bytes it has.
void formatUmidText(std::ostream& out, const UMID& umid)
{
    const std::ios_base::fmtflags flags = out.flags();
    const char fill = out.fill();
    const std::size_t size = std::min<std::size_t>(umid.kind == extendedKind ? 64 : 32, umid.bytes.size());
    out << std::hex << std::uppercase << std::setfill('0');
    for (std::size_t i = 0; i < size; ++i) {
        if (i != 0)
            out << '.';
        // The width applies to one output only, so it is set for each byte. Without the cast the
        // byte would be written as a character.
        out << std::setw(2) << unsigned(umid.bytes[i]);
    }
    out.flags(flags);
    out.fill(fill);
}
