/*
 * Replays the LTC and body UMID change tables of the disc metadata against the timecodes and UMIDs
 * that the essence carries. In both checks a calculator expands the table and is stepped once per
 * visited frame, from the first frame after the preroll until the clip duration or the essence
 * runs out. The first differing value ends a check, so one shifted entry does not produce an error
 * for every later frame. The caller's locator is updated before the comparison, and a null handler
 * silences the reports without changing the control flow.
 */
#include <discmeta/NrtChangeTableChecks.h>

#include <sstream>

#include <mxf/EssenceFileMetadata.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/NALOMasterMetadata.h>
#include <util/assertion.h>

#include <discmeta/BodyUMIDChangeTableCalculator.h>
#include <discmeta/LTCChangeTableCalculator.h>
#include <discmeta/NonRealTimeMetaValidator.h>

namespace merid {
namespace {

// Frames of the essence before the clip's first frame; "no preroll ..." when the essence has fewer.
std::size_t prerollFrames(const EssenceFileMetadata& essence, ErrorHandler* handler, const char* missingText)
{
    // Without master metadata the origin counts as 0, so the comparison starts at the first
    // essence frame.
    const std::int64_t origin = essence.masterMetadata ? essence.masterMetadata->getOrigin() : 0;
    if (origin <= 0)
        return 0;
    // An origin equal to the frame count is accepted and leaves no frame to compare. With origin
    // 10 and only 8 frames the error below is reported and 0 returned, so the caller still
    // compares from frame 0.
    if (std::uint64_t(origin) <= essence.frames.size())
        return std::size_t(origin);
    if (handler)
        handler->error(E_XMLVALIDATOR_NRT_INVALID, missingText);
    return 0;
}

// Turns an exception caught by a check into an ordinary error naming the element, so the caller
// carries on instead of unwinding.
void reportInvalid(ErrorHandler* handler, const char* element, const std::exception& e)
{
    if (handler)
        handler->error(E_XMLVALIDATOR_NRT_INVALID, std::string(element) + " - invalid (" + e.what() + ")");
}

} // namespace

// Derives the rate from the table alone: tcFps times subFrames, doubled for halfStep, and scaled
// by 1000/1001 when the first entry has bit 0x40 set in its first byte. With 30, 1 and no half
// step, a drop-frame table gives 30000/1001 and any other gives 30/1.
MXFRational nrtLtcRate(const NonRealTimeMeta::LtcChangeTable& table)
{
    // Must come before front() is read, which is undefined on an empty list.
    util::assertion_check(!table.entries.empty(), "has ltcchanges");
    const bool dropFrame = (ltcValueOf(table.entries.front().value.value)[0] & 0x40) != 0;
    std::uint32_t numerator = std::uint32_t(table.tcFps) * table.subFrames * (table.halfStep ? 2u : 1u);
    if (dropFrame)
        numerator *= 1000u;
    return MXFRational{std::int32_t(numerator), dropFrame ? 1001 : 1};
}

void checkLtcChangeTable(const NonRealTimeMeta& meta, const EssenceFileMetadata& essence, InputLocator& locator,
                         ErrorHandler* handler, const std::string& label)
{
    static const std::string element = "LtcChangeTable";
    locator = meta.ltcChangeTable.position;
    const auto& table = meta.ltcChangeTable.value;
    const auto& master = essence.masterMetadata;
    try {
        const MXFRational rate = nrtLtcRate(table);
        const bool dropFrame = (ltcValueOf(table.entries.front().value.value)[0] & 0x40) != 0;
        if (master && master->isDropFrame() != dropFrame)
            reportInconsistency(element + " LtcChange calculated drop frame", "NRT", label, dropFrame ? "TRUE" : "FALSE",
                                master->isDropFrame() ? "TRUE" : "FALSE", handler, E_XMLVALIDATOR_NRT_INCONSISTENT);

        LTCChangeTableCalculator calculator;
        // The calculator steps at the essence's edit rate when it is known, while the texts on
        // both sides are formatted with the table's own rate, so they stay comparable.
        calculator.init(table, master ? master->getEditRate() : rate);
        calculator.setErrorHandler(handler);

        bool warned = false;
        // Shared by the frame loop and the overrun test; the flag limits the warning to one per
        // check.
        const auto cannotCalculate = [&] {
            if (!warned && handler)
                handler->warning(E_XMLVALIDATOR_NRT_INVALID_LTC_CHANGE,
                                 element + " frame: " + std::to_string(calculator.currentFrame()) +
                                     " cannot calculate timecode");
            warned = true;
        };
        const std::uint32_t duration = meta.duration.value;
        std::uint32_t visited = 0;
        for (std::size_t i = prerollFrames(essence, handler, "no preroll timecodes");
             i < essence.frames.size() && visited < duration; ++i, ++visited) {
            const RealtimeMetadataFrame frame = essence.frames.timecodeAndUmid(i);
            const std::string essenceText = frame.timecode ? formatLtcTimecode(frame.timecode->value, rate) : "";
            // nextFrame() has to stay on the left of the condition. With the operands swapped, a
            // frame without timecode would skip the step and the calculator would fall behind the
            // essence.
            if (!calculator.nextFrame() && !essenceText.empty()) {
                if (handler)
                    handler->error(E_XMLVALIDATOR_NRT_INCONSISTENT,
                                   element + " underruns " + label + " at timecode: '" + essenceText + "'");
                return;
            }
            const auto value = calculator.currentTimecode();
            if (essenceText.empty())
                continue;
            if (!value) {
                cannotCalculate();
                continue;
            }
            const std::string calculated = formatLtcTimecode(*value, rate);
            if (calculated != essenceText) {
                reportInconsistency(element + " frame: " + std::to_string(calculator.currentFrame()), "NRT", label,
                                    calculated, essenceText, handler, E_XMLVALIDATOR_NRT_INCONSISTENT);
                return;
            }
        }
        // Runs only when the essence covered the whole duration. With duration 50, frames 0 to 49
        // of the clip have been compared, and one more successful step means the table goes on
        // beyond the clip.
        if (visited == duration && calculator.nextFrame()) {
            if (const auto value = calculator.currentTimecode()) {
                if (handler)
                    handler->error(E_XMLVALIDATOR_NRT_INCONSISTENT,
                                   element + " overruns " + label + " at frame: " +
                                       std::to_string(calculator.currentFrame()) + " timecode: '" +
                                       formatLtcTimecode(*value, rate) + "'");
            } else {
                cannotCalculate();
            }
        }
    } catch (const std::runtime_error& e) {
        reportInvalid(handler, element.c_str(), e);
    }
}

void checkBodyUmidChangeTables(const NonRealTimeMeta& meta, const EssenceFileMetadata& essence,
                               InputLocator& locator, ErrorHandler* handler, const std::string& label)
{
    static const std::string element = "BodyUmidChangeTables";
    // With no tables there is nothing to replay, so the whole essence, preroll included, is
    // searched for a UMID worth a warning. A basic UMID of 32 zero bytes counts as absent; an
    // extended one counts whatever its bytes are. The first hit ends the search.
    if (meta.bodyUmidBasicChangeTable.empty() && meta.bodyUmidWhenChangeTable.empty() &&
        meta.bodyUmidWhereChangeTable.empty() && meta.bodyUmidWhoChangeTable.empty()) {
        const std::vector<unsigned char> zeroBasic(32, 0);
        for (std::size_t i = 0; i < essence.frames.size(); ++i) {
            const RealtimeMetadataFrame frame = essence.frames.timecodeAndUmid(i);
            if (frame.umid && (frame.umid->extended == 1 || frame.umid->bytes != zeroBasic)) {
                if (handler)
                    handler->warning(E_XMLVALIDATOR_NRT_INVALID_BODYUMID_CHANGE,
                                     "BodyUMIDs present in " + label + " but no " + element + " in NRT");
                return;
            }
        }
        return;
    }
    // Replaces the position left by an earlier check, since four separate tables are compared
    // together here.
    locator = std::streampos(std::streamoff(0));
    try {
        const auto& master = essence.masterMetadata;
        // The fallback to nrtLtcRate() needs a non-empty LTC table, and it is evaluated inside the
        // try for that reason: a std::runtime_error from it is reported as an invalid element.
        BodyUMIDChangeTableCalculator calculator(master ? master->getEditRate() : nrtLtcRate(meta.ltcChangeTable.value));
        calculator.setErrorHandler(handler);
        calculator.init(meta.bodyUmidBasicChangeTable, meta.bodyUmidWhenChangeTable, meta.bodyUmidWhereChangeTable,
                        meta.bodyUmidWhoChangeTable);
        bool warned = false;
        std::uint32_t visited = 0;
        for (std::size_t i = prerollFrames(essence, handler, "no preroll UMIDs");
             i < essence.frames.size() && visited < meta.duration.value; ++i, ++visited) {
            // Steps before looking at the frame, so that the calculator keeps pace across frames
            // that carry no UMID.
            calculator.nextFrame();
            const auto calculated = calculator.currentUmid();
            const RealtimeMetadataFrame frame = essence.frames.timecodeAndUmid(i);
            if (!frame.umid)
                continue;
            const std::string subject = element + " frame: " + std::to_string(calculator.currentFrame());
            if (!calculated) {
                if (!warned && handler)
                    handler->warning(E_XMLVALIDATOR_NRT_INVALID_BODYUMID_CHANGE,
                                     subject + " cannot calculate body UMID");
                warned = true;
                continue;
            }
            const UMID carried{frame.umid->extended, frame.umid->bytes};
            // Equality is left to the calculator's matches() rather than a plain byte comparison.
            if (!calculator.matches(*calculated, carried)) {
                reportUmidInconsistency(subject, "NRT", label, *calculated, carried, handler,
                                        E_XMLVALIDATOR_NRT_INCONSISTENT);
                return;
            }
        }
    } catch (const std::runtime_error& e) {
        reportInvalid(handler, element.c_str(), e);
    }
}

// Renders both UMIDs as text and hands them to reportInconsistency(), which gives the message the
// same wording as the timecode check.
void reportUmidInconsistency(const std::string& subject, const std::string& attribute, const std::string& source,
                             const UMID& nrtUmid, const UMID& sourceUmid, ErrorHandler* handler,
                             const util::uuid& code)
{
    std::ostringstream nrtText;
    std::ostringstream sourceText;
    formatUmidText(nrtText, nrtUmid);
    formatUmidText(sourceText, sourceUmid);
    reportInconsistency(subject, attribute, source, nrtText.str(), sourceText.str(), handler, code);
}

} // namespace merid
