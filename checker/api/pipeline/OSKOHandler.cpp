// Ingest handler: the clip writer's log queue and the summary of its failures.
#include "pipeline/OSKOHandler.h"

#include <array>
#include <cstdint>
#include <sstream>

#include <boost/format.hpp>
#include <OSKOWriter/OSKOErrorIds.h>
#include <util/error_code.h>

#include "messages/ErrorCodeCatalogue.h"
#include "messages/MessageCatalogue.h"
#include "messages/SummaryMessages.h"

namespace tamo {
namespace vantrel {
namespace {

struct ClassSummary {
    std::uint8_t classByte;
    int summaryId;
};

// Class byte of an EC_OSKO identifier -> summary id; other classes give SUMMARY_FALLBACK_ID.
constexpr std::array<ClassSummary, 25> OSKO_CLASS_SUMMARIES = {{
    {1, 0},   // unexpected problem
    {2, 7},   // uncategorised
    {3, 2},   // MXF syntax
    {4, 3},   // header syntax
    {5, 4},   // body syntax
    {6, 29},  // real-time metadata
    {7, 5},   // footer syntax
    {8, 6},   // file structure
    {9, 9},   // header problem
    {10, 11}, // body problem
    {11, 12}, // footer problem
    {12, 8},  // unsupported combination
    {13, 14}, // video codec
    {14, 15}, // audio format
    {15, 16}, // header against video
    {16, 17}, // header against audio
    {17, 18}, // new format
    {18, 19}, // video stream
    {19, 20}, // audio stream
    {20, 21}, // elementary stream size
    {21, 24}, // duration
    {22, 26}, // embedded XML
    {23, 27}, // embedded XML in the footer
    {24, 10}, // header item value
    {29, 28}, // timecode
}};

// Class byte of an EC_OSKO_Dravik identifier -> summary id.
constexpr std::array<ClassSummary, 5> DRAVIK_CLASS_SUMMARIES = {{
    {1, 11}, // body problem
    {2, 12}, // footer problem
    {3, 4},  // body syntax
    {4, 29}, // real-time metadata
    {5, 5},  // footer syntax
}};

template <std::size_t N>
int summaryIdOf(const std::array<ClassSummary, N>& table, std::uint8_t classByte)
{
    for (const auto& row : table)
        if (row.classByte == classByte)
            return row.summaryId;
    return SUMMARY_FALLBACK_ID;
}

constexpr std::array<const char*, 4> REPAIR_STATUS_NAMES = {
    "OSKO_NOREPAIR",
    "OSKO_REPAIR_NEW",
    "OSKO_REPAIR_OLD",
    "OSKO_REPAIR_FAIL",
};

// Boost.Format hands the identifier to this, so it prints as its 36-character text whatever the
// directive asks.
struct UuidHex {
    const util::uuid& id;
    friend std::ostream& operator<<(std::ostream& out, const UuidHex& u) { return writeUuidHex(out, u.id); }
};

} // namespace

void OSKOHandler::onWriterLog(std::string line) { writerLog.push(line); }

void OSKOHandler::flushLog(bool noThrow)
{
    while (writerLog.size() != 0) {
        std::string line;
        try {
            writerLog.pop(line);
        } catch (const util::concurrent_queue_closed_exception&) {
            return;
        }
        if (noThrow)
            callback->detailedLogMessageNoThrow(line);
        else
            callback->detailedLogMessage(line);
    }
}

void OSKOHandler::onWriterException(const OSKOWriterException& e, bool noThrow)
{
    flushLog(true);
    if (lastWriterError) {
        lastWriterError.emplace(e);
        return;
    }
    lastWriterError.emplace(e);
    if (callback->cancelled)
        return;
    const std::string summary = writerSummaryText(e);
    const std::string line = writerErrorLine(e);
    if (noThrow) {
        callback->checkMessageNoThrow(CheckResult::Refused, e.errorId(), summary);
        callback->detailedLogMessageNoThrow(line);
    } else {
        callback->checkMessage(CheckResult::Refused, e.errorId(), summary);
        callback->detailedLogMessage(line);
    }
}

std::function<void(std::string)> makeWriterLogCallback(const std::shared_ptr<OSKOHandler>& handler)
{
    return [weak = std::weak_ptr<OSKOHandler>(handler)](std::string line) {
        const std::shared_ptr<OSKOHandler> alive = weak.lock();
        if (!alive)
            return;
        try {
            alive->onWriterLog(std::move(line));
        } catch (const util::concurrent_queue_closed_exception&) {
            // The check is being torn down; its log is no longer read.
        }
    };
}

std::string writerSummaryText(const OSKOWriterException& e)
{
    const util::uuid& id = e.errorId();
    const std::uint8_t classByte = id.bytes[2];
    int summaryId = SUMMARY_FALLBACK_ID;
    if (isErrorCodeOf(id, EC_OSKO))
        summaryId = summaryIdOf(OSKO_CLASS_SUMMARIES, classByte);
    else if (isErrorCodeOf(id, EC_OSKO_Dravik))
        summaryId = summaryIdOf(DRAVIK_CLASS_SUMMARIES, classByte);
    return summaryMessageText(summaryId);
}

std::string writerErrorLine(const OSKOWriterException& e)
{
    const std::string format = translateMessage(CATEGORY_DETAILED_MSG, "ERROR: %|1$04X| %2% : %3%");
    return (boost::format(format) % UuidHex{e.errorId()} % repairStatusText(e.repairStatus()) % e.what()).str();
}

std::string repairStatusText(int status)
{
    const char* name = status >= 0 && status < static_cast<int>(REPAIR_STATUS_NAMES.size())
                           ? REPAIR_STATUS_NAMES[static_cast<std::size_t>(status)]
                           : "unknown status";
    return translateMessage(CATEGORY_DETAILED_MSG, name);
}

} // namespace vantrel
} // namespace tamo
