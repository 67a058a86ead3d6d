// The partial view of the non-real-time metadata manager: the document of a frame range of the
// clip, its change tables and KLV packets cut to the range and renumbered from frame 0.
#include <RVXML/NonRealTimeMetaManager.h>

#include <algorithm>
#include <string>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <RVXML/LtcChangeManager.h>
#include <platform/uuid.h>
#include <util/assertion.h>

namespace OSKOCORE {
namespace RVXML {

using namespace NS_NRTMETA;

namespace {

using FrameRange = OSKOExtent::Extent<unsigned int>;

// Throws rather than returns, and [[noreturn]] tells the compiler so. Code after a failed null
// check can therefore use the pointer without an else branch.
[[noreturn]] void failPartial(const char* file, unsigned long line, const std::string& message)
{
    throw SDKException(file, line, OSKO_ERROR_INTERNAL, message);
}

// A macro, because __FILE__ and __LINE__ must expand where the failure is found; inside
// failPartial they would name the helper itself.
#define PARTIAL_FAIL(message) failPartial(__FILE__, __LINE__, message)

std::string forFrame(const char* what, std::uint64_t frame)
{
    return std::string(what) + " for frame #" + std::to_string(frame);
}

// The first frame after the range; never beyond 2^32 - 1 since ranges end at the duration.
unsigned int rangeEnd(const FrameRange& range)
{
    return range.start + range.length;
}

// Whole seconds of the range at the rate; 0 for a rate without frames.
std::uint64_t wholeSeconds(const FrameRange& range, const MXFRational& rate)
{
    // Both terms are widened to 64 bits, so a 32-bit length times a 32-bit denominator cannot
    // overflow. The division rounds down: 300 frames at 30000/1001 give 300300 / 30000 = 10, while
    // 299 frames give 9.
    const std::uint64_t numerator = static_cast<std::uint32_t>(rate.numerator);
    const std::uint64_t denominator = static_cast<std::uint32_t>(rate.denominator);
    return numerator == 0 ? 0 : std::uint64_t(range.length) * denominator / numerator;
}

// --- the change tables and the KLV packet table under one set of list operations

template <typename V, typename S>
std::size_t pointCount(const GenericChangeTableElement<V, S>& table)
{
    return table.getNumberOfGenericChange();
}

// KLV packets have their own accessor names, so plain overloads beside the templates let cropHead,
// cropTail, limitPoints and renumber work on both kinds of table.
std::size_t pointCount(const KlvPacketTableElement& table)
{
    return table.getNumberOfKlvPacket();
}

template <typename V, typename S>
std::shared_ptr<GenericChangeElement<V, S>> pointAt(const GenericChangeTableElement<V, S>& table, std::size_t index)
{
    return table.getGenericChange(index);
}

std::shared_ptr<KlvPacketElement> pointAt(const KlvPacketTableElement& table, std::size_t index)
{
    return table.getKlvPacket(index);
}

// The range is half open: first is erased and last is kept. Callers rely on this when they pass a
// count as last, or lb - 1 to spare the point before lb.
template <typename V, typename S>
void erasePoints(GenericChangeTableElement<V, S>& table, std::size_t first, std::size_t last)
{
    table.eraseGenericChange(first, last);
}

void erasePoints(KlvPacketTableElement& table, std::size_t first, std::size_t last)
{
    table.eraseKlvPacket(first, last);
}

// Brings the status enums of the different point types to one integer type, so the shared crop
// code can compare them with a status passed in by the caller.
template <typename Point>
std::uint32_t statusOf(const Point& point)
{
    return static_cast<std::uint32_t>(point.getStatus().getData());
}

// Works on a copy of the status object and stores it back, since changing the copy alone would not
// reach the point. The cast returns the integer to the enum type of that point.
template <typename Point>
void setStatusOf(Point& point, std::uint32_t value)
{
    auto status = point.getStatus();
    status.setData(static_cast<decltype(status.getData())>(value));
    point.setStatus(status);
}

// Head of a basic, where, who or KLV table: the run in which start lies is kept, now beginning at
// start, only when its point has the status `running`; otherwise it is dropped.
template <typename Table>
void cropHead(const std::string& name, Table& table, unsigned int start, std::uint32_t running)
{
    // Points before index lb lie before start, so only the one at lb - 1 can begin a run that
    // reaches into the range. With lb at 0 there is nothing to cut.
    const std::size_t lb = table.lower_bound(start);
    if (lb == 0)
        return;
    const std::size_t n = pointCount(table);
    // Null here can mean that no point follows start, which is valid, or that an existing index
    // gave no element, which is an error. The test of lb < n tells the two apart.
    const auto atStart = lb < n ? pointAt(table, lb) : nullptr;
    if (lb < n && !atStart)
        PARTIAL_FAIL(forFrame(("no " + name + " element").c_str(), start));
    const auto previous = pointAt(table, lb - 1);
    if (!previous)
        PARTIAL_FAIL(forFrame(("no previous " + name + " element").c_str(), start));
    // A point exactly on start replaces the earlier run, so that run is dropped even if it was
    // still going. Otherwise two points would end up on the same frame.
    if (statusOf(*previous) != running || (atStart && atStart->getFrameCountAsInteger() == start)) {
        erasePoints(table, 0, lb);
        return;
    }
    // Moves the run's own point up to start and erases only those before it. With points at 0, 100
    // and 200 and start 150, lb is 2, the point at 100 moves to 150, and the points at 150 and 200
    // remain.
    previous->setFrameCount(start);
    erasePoints(table, 0, lb - 1);
}

// Drops the points from the end of the range on.
template <typename Table>
void cropTail(Table& table, const FrameRange& range)
{
    // The end is exclusive: for start 100 and length 50, points at frame 150 or later go and one
    // at 149 stays. It needs clip frame numbers, so it has to run before renumber.
    erasePoints(table, table.lower_bound(rangeEnd(range)), pointCount(table));
}

// Keeps the first `limit` points and marks the last kept one with `over`.
template <typename Table>
void limitPoints(Table& table, std::size_t limit, std::uint32_t over)
{
    // A table already within the limit keeps its statuses; the `over` mark appears only when
    // points were really removed.
    if (pointCount(table) <= limit)
        return;
    erasePoints(table, limit, pointCount(table));
    if (limit != 0)
        setStatusOf(*pointAt(table, limit - 1), over);
}

// Must come last, because the other steps look points up by clip frame. It also needs the head to
// be cut first: the subtraction is unsigned, so a point before start would wrap to a huge frame
// number. With start 150, frames 150 and 200 become 0 and 50.
template <typename Table>
void renumber(Table& table, unsigned int start, const std::string& missing)
{
    for (std::size_t i = 0; i < pointCount(table); ++i) {
        const auto point = pointAt(table, i);
        if (!point)
            PARTIAL_FAIL(missing);
        point->setFrameCount(point->getFrameCountAsInteger() - start);
    }
}

// The common cut of the basic, where and who tables.
template <typename V, typename S>
void cropBodyUmidTable(const char* name, GenericChangeTableElement<V, S>& table, const FrameRange& range,
                       std::size_t limit, std::uint32_t over)
{
    if (pointCount(table) == 0)
        return;
    // The count is tested again after the head and the tail cut, since either can empty the table.
    // The table is then left empty for the caller, which removes the element.
    cropHead(name, table, range.start, NS_BODYUMIDCHANGE::BODYUMIDCHANGE_START);
    if (pointCount(table) == 0)
        return;
    cropTail(table, range);
    if (pointCount(table) == 0)
        return;
    limitPoints(table, limit, over);
    renumber(table, range.start, std::string("no ") + name + " element");
}

// Advances an 8-byte when value by `frames` frames at the rate: unit frames within the day in bits
// 6-31 of the little-endian word of bytes 0-3, the day number in six BCD digits in bytes 4-6.
void incrementUmidWhen(unsigned char* when, unsigned int frames, const MXFRational& rate)
{
    // The rate is matched as an exact pair, not as a ratio, so 50/2 is not accepted as 25/1. An
    // unlisted pair throws before the bytes are touched.
    const std::uint32_t numerator = static_cast<std::uint32_t>(rate.numerator);
    const std::uint32_t denominator = static_cast<std::uint32_t>(rate.denominator);
    std::uint64_t units = 0;
    std::uint64_t perDay = 0;
    if ((numerator == 24 && denominator == 1) || (numerator == 24000 && denominator == 1001)) {
        units = frames;
        // The day length is 86400 seconds times the nominal unit rate: 24 gives 2073600, 25 gives
        // 2160000 and 30 gives 2592000. The 1001-based rates use the nominal figure too.
        perDay = 2073600;
    } else if (numerator == 25 && denominator == 1) {
        units = frames;
        perDay = 2160000;
    } else if (numerator == 50 && denominator == 1) {
        // At 50 and 60000/1001 one unit covers two frames, so the count is halved and an odd frame
        // is dropped: 5 frames advance the value by 2 units.
        units = frames / 2;
        perDay = 2160000;
    } else if (numerator == 30000 && denominator == 1001) {
        units = frames;
        perDay = 2592000;
    } else if (numerator == 60000 && denominator == 1001) {
        units = frames / 2;
        perDay = 2592000;
    } else {
        PARTIAL_FAIL("unknown frame rate (" + std::to_string(numerator) + "/" + std::to_string(denominator) + ")");
    }
    // The bytes are joined by shifts rather than by a cast, so the result does not depend on the
    // byte order or alignment of the machine.
    const std::uint32_t word = std::uint32_t(when[0]) | std::uint32_t(when[1]) << 8 | std::uint32_t(when[2]) << 16 |
                               std::uint32_t(when[3]) << 24;
    std::uint64_t t = (word >> 6) + units;
    std::uint64_t day = 0;
    // Byte 6 holds the highest pair of digits and byte 4 the lowest, so the loop runs downwards:
    // bytes 4-6 of 0x99, 0x00, 0x00 read as day 99.
    for (int i = 6; i >= 4; --i)
        day = day * 100 + (when[i] >> 4) * 10 + (when[i] & 0x0F);
    // Carries whole days out of the unit count. At 30000/1001, unit 2591990 plus 20 frames gives
    // 2592010, which becomes unit 10 of the next day.
    if (t >= perDay) {
        day += t / perDay;
        t %= perDay;
    }
    // The low six bits of the word are not part of the count and are put back unchanged. A count
    // below perDay fits easily in the 26 bits above them.
    const std::uint32_t written = (word & 0x3Fu) | static_cast<std::uint32_t>(t << 6);
    for (int i = 0; i < 4; ++i)
        when[i] = static_cast<unsigned char>(written >> (8 * i));
    // Writes the lowest pair of digits first, the reverse of the reading loop: day 100 becomes
    // 0x00, 0x01, 0x00. Digits beyond the sixth are lost, so day 999999 is followed by 0.
    for (int i = 4; i <= 6; ++i) {
        const unsigned units10 = static_cast<unsigned>(day % 10);
        const unsigned tens = static_cast<unsigned>(day / 10 % 10);
        when[i] = static_cast<unsigned char>(tens << 4 | units10);
        day /= 100;
    }
}

// A fresh basic UMID of material type 0x0D.
UMID newPartialUmid()
{
    platform::UuidBytes uuid{};
    // Checked before the UUID is used, because the buffer starts as zeros and a failed call must
    // not yield an identifier built from them.
    util::assertion_check(platform::newRandomUuid(uuid), "CFUUIDCreate() succeeded");
    UMID umid;
    umid.kind = 0;
    umid.bytes = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0D, 0x23, 0x13, 0x00, 0x00, 0x00};
    // The random UUID follows the fixed 16-byte prefix, giving 32 bytes in all. The prefix is the
    // same on each call, so only the UUID tells one partial from another.
    umid.bytes.insert(umid.bytes.end(), uuid.begin(), uuid.end());
    return umid;
}

} // namespace

// Takes the rate from the document's own formatFps and hands over to the overload below. A missing
// rate throws before anything in the document is changed.
void NonRealTimeMetaManager::partial(unsigned int first, unsigned int count)
{
    const auto format = m_root ? m_root->getVideoFormat() : nullptr;
    const auto frame = format ? format->getVideoFrame() : nullptr;
    if (!frame || frame->emptyFormatFps())
        PARTIAL_FAIL("no formatFps in nrt metadata");
    partial(first, count, modelGuard([&] { return frame->getFormatFps().getFrameRate(); }));
}

void NonRealTimeMetaManager::partial(unsigned int first, unsigned int count, const MXFRational& rate)
{
    // Read before setDuration replaces it below, since the range must be clamped against the
    // length of the full clip.
    const unsigned int duration = testDuration() ? getDuration() : 0;
    FrameRange range;
    if (count != 0 && duration != 0 && first < duration) {
        range.start = first;
        // The sum is formed in 64 bits so that a large count cannot wrap. With a duration of 1000,
        // first 900 and count 200, the end is min(1100, 1000) and the length is 100.
        range.length = static_cast<unsigned int>(std::min<std::uint64_t>(std::uint64_t(first) + count, duration) - first);
    }
    // Taken once and used for both update times, so the metadata and the essence carry the same
    // moment.
    const _OSKO_TIMESTAMP now = NS_TIMESTAMP::now(true);
    const UMID umid = newPartialUmid();
    setMetadataLastUpdate(now);
    setUmidRef(umid);
    clearTargetMaterialStatus();
    setDuration(range.length);
    setEssenceLastUpdate(now);
    clearKeyFrame();
    clearVideoClipBegin();
    clearSubStreamClipBegin();
    // The crop functions share one range in clip frames, and each renumbers only its own table.
    // For a length of 0 they clear their table instead of cutting it.
    cropLtcChangeTable(range, rate);
    cropBodyUmidBasicChangeTable(range, rate);
    cropBodyUmidWhenChangeTable(range, rate);
    cropBodyUmidWhereChangeTable(range, rate);
    cropBodyUmidWhoChangeTable(range, rate);
    cropKlvPacketTable(range, rate);
    updateAFramePhase(FrameRange{range.start, 0});
}

void NonRealTimeMetaManager::cropLtcChangeTable(const FrameRange& range, const MXFRational& rate)
{
    const auto table = m_root ? m_root->getLtcChangeTable() : nullptr;
    // This table is required even for an empty range, whereas the body UMID and KLV crops below
    // simply return when theirs is absent.
    assertionCheck(__FILE__, __LINE__, table != nullptr, OSKO_ERROR_INTERNAL, "no LtcChangeTable element");
    // Both the first and the last frame need a timecode, or the whole table is cleared. The length
    // is tested first because rangeEnd(range) - 1 is a frame of the range only when the range is
    // not empty.
    if (range.length == 0 || !testTimecode(range.start) || !testTimecode(rangeEnd(range) - 1)) {
        clearLtcChangeTable();
        return;
    }
    modelGuard([&] {
        const unsigned int start = range.start;
        assertionCheck(__FILE__, __LINE__, table->getNumberOfLtcChange() != 0, OSKO_ERROR_INTERNAL,
                       "no LtcChange element");
        // Head: the run in which start lies begins at start, with the timecode it has there.
        const std::size_t lb = table->lower_bound(start);
        if (lb != 0) {
            const std::size_t n = table->getNumberOfLtcChange();
            const auto atStart = lb < n ? table->getLtcChange(lb) : nullptr;
            if (lb < n && !atStart)
                PARTIAL_FAIL(forFrame("no LtcChange element", start));
            if (atStart && atStart->getFrameCountAsInteger() == start) {
                table->eraseLtcChange(0, lb);
            } else {
                const auto previous = table->getLtcChange(lb - 1);
                if (!previous)
                    PARTIAL_FAIL(forFrame("no LtcChange element", start));
                const std::uint32_t status = previous->getStatusValue();
                // Only an increment or still point is accepted as the source of a timecode for a
                // later frame. Another status here contradicts the testTimecode result above, so
                // it throws rather than clearing.
                if (status != NS_LTCCHANGE::LTCCHANGE_INCREMENT && status != NS_LTCCHANGE::LTCCHANGE_STILL)
                    PARTIAL_FAIL(forFrame(("unexpected LtcChangeTableStatus(" + std::to_string(status)).c_str(), start));
                const auto manager = LtcChangeManager::create(previous, getTcFps(), getHalfStep());
                if (!manager)
                    PARTIAL_FAIL(forFrame("unable to create LtcChangeManager", start));
                NS_TIMECODE::SMPTE331MTimecode timecode;
                // Worked out before the point is altered, since the timecode at start follows from
                // the point's original frame and value. The point is then reused as the new head
                // of the table.
                manager->calcTimecode(timecode, start);
                previous->setValue(timecode);
                previous->setFrameCount(start);
                table->eraseLtcChange(0, lb - 1);
            }
        }
        // The return leaves only the lambda, but nothing follows the guard in this method, so
        // clearing the table ends the work.
        if (table->getNumberOfLtcChange() == 0)
            return clearLtcChangeTable();
        cropTail(*table, range);
        if (table->getNumberOfLtcChange() == 0)
            return clearLtcChangeTable();
        // Tail: an "end" point on the last frame.
        const unsigned int last = rangeEnd(range) - 1;
        const auto final = table->getLtcChange(table->getNumberOfLtcChange() - 1);
        if (!final)
            PARTIAL_FAIL(forFrame("no LtcChange element", last));
        // A point already on the last frame keeps its value and only becomes the end. For a range
        // of one frame the head point itself is turned into the end point in this way.
        if (final->getFrameCountAsInteger() == last) {
            final->setStatus(NS_LTCCHANGE::LTCCHANGE_END);
        } else {
            const std::uint32_t status = final->getStatusValue();
            if (status != NS_LTCCHANGE::LTCCHANGE_INCREMENT && status != NS_LTCCHANGE::LTCCHANGE_STILL)
                PARTIAL_FAIL(forFrame(("unexpected LtcChangeTableStatus(" + std::to_string(status)).c_str(), last));
            // The last remaining run goes on past its point, so its timecode on the last frame is
            // calculated and stored in a new end point. The run's own point stays unchanged.
            const auto manager = LtcChangeManager::create(final, getTcFps(), getHalfStep());
            assertionCheck(__FILE__, __LINE__, manager != nullptr, OSKO_ERROR_INTERNAL, "unable to create LtcChangeManager");
            NS_TIMECODE::SMPTE331MTimecode timecode;
            manager->calcTimecode(timecode, last);
            auto end = std::make_shared<LtcChangeElement>();
            end->setFrameCount(last);
            end->setStatus(NS_LTCCHANGE::LTCCHANGE_END);
            end->setValue(timecode);
            table->push_backLtcChange(end);
        }
        // Limit: the first L - 1 points and the last; the one before the last marked "over".
        const std::size_t limit = std::max<std::uint64_t>(3, wholeSeconds(range, rate));
        const std::size_t n = table->getNumberOfLtcChange();
        assertionCheck(__FILE__, __LINE__, n != 0, OSKO_ERROR_INTERNAL, "no LtcChange element");
        if (n > limit) {
            // Cuts from the middle so that the end point survives. With limit 10 and 15 points,
            // indexes 9 to 13 go, the old index 14 becomes index 9, and index 8 is marked "over".
            table->eraseLtcChange(limit - 1, n - 1);
            const auto beforeLast = table->getLtcChange(limit - 2);
            if (!beforeLast)
                PARTIAL_FAIL("no LtcChange element");
            beforeLast->setStatus(NS_LTCCHANGE::LTCCHANGE_OVER);
        }
        renumber(*table, start, "no LtcChange element");
    });
}

void NonRealTimeMetaManager::cropBodyUmidBasicChangeTable(const FrameRange& range, const MXFRational& rate)
{
    const auto table = m_root ? m_root->getBodyUmidBasicChangeTable() : nullptr;
    if (!table)
        return;
    // An empty range skips the cut and goes straight to the clearing below. That test also catches
    // a cut that removed every point, so no empty table element stays in the document.
    if (range.length != 0)
        modelGuard([&] {
            // At least one point is allowed, so a range shorter than a second keeps its first
            // change. At 30/1, 90 frames allow 3 points. No end point is added, unlike in the LTC
            // and when tables.
            cropBodyUmidTable("BodyUmidBasicChange", *table, range, std::max<std::uint64_t>(1, wholeSeconds(range, rate)),
                              NS_BODYUMIDCHANGE::BODYUMIDCHANGE_OVER);
        });
    if (range.length == 0 || table->getNumberOfBodyUmidBasicChange() == 0)
        clearBodyUmidBasicChangeTable();
}

void NonRealTimeMetaManager::cropBodyUmidWhereChangeTable(const FrameRange& range, const MXFRational& rate)
{
    const auto table = m_root ? m_root->getBodyUmidWhereChangeTable() : nullptr;
    if (!table)
        return;
    if (range.length != 0)
        modelGuard([&] {
            cropBodyUmidTable("BodyUmidWhereChange", *table, range,
                              std::max<std::uint64_t>(1, wholeSeconds(range, rate)), NS_BODYUMIDCHANGE::BODYUMIDCHANGE_OVER);
        });
    if (range.length == 0 || table->getNumberOfBodyUmidWhereChange() == 0)
        clearBodyUmidWhereChangeTable();
}

void NonRealTimeMetaManager::cropBodyUmidWhoChangeTable(const FrameRange& range, const MXFRational& rate)
{
    const auto table = m_root ? m_root->getBodyUmidWhoChangeTable() : nullptr;
    if (!table)
        return;
    if (range.length != 0)
        modelGuard([&] {
            cropBodyUmidTable("BodyUmidWhoChange", *table, range,
                              std::max<std::uint64_t>(1, wholeSeconds(range, rate)), NS_BODYUMIDCHANGE::BODYUMIDCHANGE_OVER);
        });
    if (range.length == 0 || table->getNumberOfBodyUmidWhoChange() == 0)
        clearBodyUmidWhoChangeTable();
}

void NonRealTimeMetaManager::cropBodyUmidWhenChangeTable(const FrameRange& range, const MXFRational& rate)
{
    const auto table = m_root ? m_root->getBodyUmidWhenChangeTable() : nullptr;
    if (!table)
        return;
    if (range.length == 0)
        return clearBodyUmidWhenChangeTable();
    using namespace NS_BODYUMIDWHENCHANGE;
    modelGuard([&] {
        const unsigned int start = range.start;
        // An existing table without points is an error here, while the basic, where and who crops
        // accept it and remove the table.
        assertionCheck(__FILE__, __LINE__, table->getNumberOfBodyUmidWhenChange() != 0, OSKO_ERROR_INTERNAL,
                       "no BodyUmidWhenChange element");
        const std::size_t lb = table->lower_bound(start);
        if (lb != 0) {
            const std::size_t n = table->getNumberOfBodyUmidWhenChange();
            const auto atStart = lb < n ? table->getBodyUmidWhenChange(lb) : nullptr;
            if (lb < n && !atStart)
                PARTIAL_FAIL(forFrame("no BodyUmidWhenChange element", start));
            if (atStart && atStart->getFrameCountAsInteger() == start) {
                table->eraseBodyUmidWhenChange(0, lb);
            } else {
                const auto previous = table->getBodyUmidWhenChange(lb - 1);
                if (!previous)
                    PARTIAL_FAIL(forFrame("no BodyUmidWhenChange element", start));
                const auto status = previous->getStatusValue();
                // Only increment and still runs have a value at start. After a point of another
                // status there is nothing to carry on, so it is erased with the earlier ones.
                if (status == BODYUMIDWHENCHANGE_INCREMENT || status == BODYUMIDWHENCHANGE_STILL) {
                    if (status == BODYUMIDWHENCHANGE_INCREMENT) {
                        std::vector<unsigned char> when = previous->getValueAsVector();
                        // Must run before setFrameCount(start), as the distance is measured from
                        // the point's old frame: a point at 100 with start 160 advances by 60
                        // frames. A still run skips this and keeps its value.
                        incrementUmidWhen(when.data(), start - previous->getFrameCountAsInteger(), rate);
                        previous->setValue(when);
                    }
                    previous->setFrameCount(start);
                    table->eraseBodyUmidWhenChange(0, lb - 1);
                } else {
                    table->eraseBodyUmidWhenChange(0, lb);
                }
            }
        }
        if (table->getNumberOfBodyUmidWhenChange() == 0)
            return clearBodyUmidWhenChangeTable();
        cropTail(*table, range);
        if (table->getNumberOfBodyUmidWhenChange() == 0)
            return clearBodyUmidWhenChangeTable();
        const unsigned int last = rangeEnd(range) - 1;
        const auto final = table->getBodyUmidWhenChange(table->getNumberOfBodyUmidWhenChange() - 1);
        if (!final)
            PARTIAL_FAIL(forFrame("no BodyUmidWhenChange element", last));
        const auto status = final->getStatusValue();
        if (final->getFrameCountAsInteger() == last) {
            // A point with status none on the last frame stays as it is, because turning it into
            // an end would mark the end of a run that does not exist.
            if (status != BODYUMIDWHENCHANGE_NONE)
                final->setStatus(BODYUMIDWHENCHANGE_END);
        } else if (status != BODYUMIDWHENCHANGE_NONE && status != BODYUMIDWHENCHANGE_END &&
                   status != BODYUMIDWHENCHANGE_OVER) {
            auto end = std::make_shared<BodyUmidWhenChangeElement>();
            end->setFrameCount(last);
            end->setStatus(BODYUMIDWHENCHANGE_END);
            if (status == BODYUMIDWHENCHANGE_INCREMENT) {
                std::vector<unsigned char> when = final->getValueAsVector();
                // Counts from the frame of the last remaining point, which may be the head already
                // moved to start with its value advanced. The two steps therefore add up to the
                // full distance without overlap.
                incrementUmidWhen(when.data(), last - final->getFrameCountAsInteger(), rate);
                end->setValue(when);
            } else if (status == BODYUMIDWHENCHANGE_STILL) {
                end->setValue(final->getValueAsVector());
            }
            table->push_backBodyUmidWhenChange(end);
        }
        assertionCheck(__FILE__, __LINE__, table->getNumberOfBodyUmidWhenChange() != 0, OSKO_ERROR_INTERNAL,
                       "no BodyUmidWhenChange element");
        // Unlike the LTC limit, this keeps only the first points, so the end point goes too when
        // there are too many. With 120 frames at 30/1 and 6 points, 4 remain and the fourth is
        // marked over.
        limitPoints(*table, std::max<std::uint64_t>(2, wholeSeconds(range, rate)), BODYUMIDWHENCHANGE_OVER);
        renumber(*table, start, "no BodyUmidWhenChange element");
    });
}

void NonRealTimeMetaManager::cropKlvPacketTable(const FrameRange& range, const MXFRational& rate)
{
    const auto table = m_root ? m_root->getKlvPacketTable() : nullptr;
    if (!table)
        return;
    if (range.length == 0)
        return clearKlvPacketTable();
    modelGuard([&] {
        assertionCheck(__FILE__, __LINE__, table->getNumberOfKlvPacket() != 0, OSKO_ERROR_INTERNAL,
                       "no KlvPacket element");
        cropHead("KlvPacket", *table, range.start, NS_KLVPACKET::KLVPACKET_START);
        if (table->getNumberOfKlvPacket() == 0)
            return clearKlvPacketTable();
        cropTail(*table, range);
        if (table->getNumberOfKlvPacket() == 0)
            return clearKlvPacketTable();
        // The allowance is three points above the whole seconds, so it is never below 3: 90 frames
        // at 30/1 allow 6 packets.
        limitPoints(*table, wholeSeconds(range, rate) + 3, NS_KLVPACKET::KLVPACKET_OVER);
        renumber(*table, range.start, "no KlvPacket element");
    });
    // The returns in the lambda above leave only the lambda, so this also runs when the cut
    // emptied the table. It comes after renumbering, when the packets have their final frame
    // numbers.
    generateKlvMetadataTable();
}

void NonRealTimeMetaManager::updateAFramePhase(const FrameRange& range)
{
    if (range.length == 0)
        return clearPullDownSetting();
    const auto format = m_root ? m_root->getVideoFormat() : nullptr;
    const auto layout = format ? format->getVideoLayout() : nullptr;
    const auto setting = layout ? layout->getPullDownSetting() : nullptr;
    if (!setting)
        return;
    // A pull-down setting must have both its kind and its phase, and the frame rate must be known,
    // before the phase can be judged. A missing part is an error, while a missing setting is
    // simply left alone.
    assertionCheck(__FILE__, __LINE__, !setting->emptyPullDownKind(), OSKO_ERROR_INTERNAL, "no pullDownKind attribute");
    assertionCheck(__FILE__, __LINE__, !setting->emptyAFramePhase(), OSKO_ERROR_INTERNAL, "no aFramePhase attribute");
    const auto frame = format->getVideoFrame();
    assertionCheck(__FILE__, __LINE__, frame != nullptr, OSKO_ERROR_INTERNAL, "no VideoFrame element");
    assertionCheck(__FILE__, __LINE__, !frame->emptyFormatFps(), OSKO_ERROR_INTERNAL, "no formatFps attribute");
    modelGuard([&] {
        using namespace NS_PULLDOWNKIND;
        const auto kind = setting->getPullDownKindValue();
        const auto fps = frame->getFormatFpsValue();
        if ((kind == PULLDOWNKIND_2_3 || kind == PULLDOWNKIND_2_3_3_2) && fps == NS_FPS::FPS_5994I &&
            setting->emptyAFramePhaseSuffix()) {
            const std::int64_t offset = std::int64_t(range.start) - setting->getAFramePhaseFrame();
            // The limit of -4 keeps offset + 4 from being negative, since % in C++ would then give
            // a negative remainder and a phase above 4.
            if (offset >= -4) {
                // Gives the distance from the new first frame to the next A frame in the cycle of
                // five. With the phase at 1 and start 3, the offset is 2 and the phase 4 - 6 % 5 =
                // 3: A frames fall on 1 and 6, and 6 is 3 frames after 3.
                const std::int64_t phase = 4 - (offset + 4) % 5;
                assertionCheck(__FILE__, __LINE__, phase < 5, OSKO_ERROR_INTERNAL, "aFramePhase calculation error");
                setting->setAFramePhaseFrame(static_cast<unsigned int>(phase));
                return;
            }
        } else if (kind == PULLDOWNKIND_2_2 && (fps == NS_FPS::FPS_50I || fps == NS_FPS::FPS_5994I)) {
            // For 2:2 at these two rates the setting is kept with its phase unchanged.
            return;
        }
        // Reached by the combinations not handled above, including a start more than 4 frames
        // before the A frame. The setting is removed rather than left with a phase that was not
        // recalculated.
        clearPullDownSetting();
    });
}

} // namespace RVXML
} // namespace OSKOCORE
