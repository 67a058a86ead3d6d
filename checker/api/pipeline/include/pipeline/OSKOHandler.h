// Ingest handler: queues the clip writer's log lines and reports its first failure of a check.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <OSKOWriter/OSKOWriterException.h>
#include <util/concurrent_queue.h>

#include "messages/VantrelHandler.h"

namespace tamo {
namespace vantrel {

class OSKOHandler : public VantrelHandler {
public:
    using VantrelHandler::VantrelHandler;

    // Called on the clip writer's threads. Throws util::concurrent_queue_closed_exception on a
    // closed queue.
    void onWriterLog(std::string line);

    // Forwards every queued line, oldest first, as a detailed log line; lines queued meanwhile go
    // out in the same call. With noThrow false a stop request throws
    // VantrelCallBack::CancelCheckException and the lines behind the current one stay queued.
    void flushLog(bool noThrow);

    // Reports the first writer failure of the check as one summary message (level 1) and one
    // detailed line, after the queued log lines; later failures only replace the stored copy.
    // After a stop request the failure is stored but not reported.
    void onWriterException(const OSKOWriterException& e, bool noThrow);

    util::concurrent_queue<std::string> writerLog;
    std::optional<OSKOWriterException> lastWriterError;
};

// The logger callback to install in the clip writer for this handler. The writer's logger is
// process-wide and outlives the check, so the callback holds the handler weakly: a line that
// arrives after the handler is gone, or after its queue was closed, is dropped.
std::function<void(std::string)> makeWriterLogCallback(const std::shared_ptr<OSKOHandler>& handler);

// The summary message for a writer failure, chosen by the class byte of its identifier.
std::string writerSummaryText(const OSKOWriterException& e);
// "ERROR: <identifier> <repair status> : <message>", translated.
std::string writerErrorLine(const OSKOWriterException& e);
// The printable repair status; "unknown status" outside 0 to 3.
std::string repairStatusText(int status);

} // namespace vantrel
} // namespace tamo
