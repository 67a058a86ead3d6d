// The current UTC time as an MXF timestamp.
#include "UtcTime.h"

#include <ctime>

namespace NALOKQE {

MXFTimestamp utcTimestampNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // The reentrant form fills this local struct, so concurrent callers share no buffer.
    gmtime_r(&now, &utc);
    MXFTimestamp ts;
    // tm_year counts from 1900 and tm_mon from 0: 124 and 0 become 2024 and 1.
    ts.year = static_cast<std::int16_t>(utc.tm_year + 1900);
    ts.month = static_cast<std::uint8_t>(utc.tm_mon + 1);
    ts.day = static_cast<std::uint8_t>(utc.tm_mday);
    ts.hour = static_cast<std::uint8_t>(utc.tm_hour);
    ts.minute = static_cast<std::uint8_t>(utc.tm_min);
    ts.second = static_cast<std::uint8_t>(utc.tm_sec);
    return ts;
}

} // namespace NALOKQE
