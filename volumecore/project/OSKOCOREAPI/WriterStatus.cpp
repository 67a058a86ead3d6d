// WriterStatus: how a writer call ended, in the volume API's error codes; the translation of the
// writer's result codes, whose first byte names the writer layer that produced them.
#include <OSKOCOREAPI/WriterStatus.h>

#include <iterator>
#include <map>

#include <boost/format.hpp>

#include <OSKOCOREAPI/VolumeHandle.h>
#include <OSKOWriter/OSKOWriterException.h>

#include "ApiLog.h"

namespace {

// A run of consecutive writer result codes that translate to one error code.
struct ResultCodeRun {
    // Both bounds belong to the run, so a single code is written with first equal to last.
    unsigned first;
    unsigned last;
    // The volume API's own code, which VolumeHandle::getOskoErrorMessage turns into text. The same
    // value may stand in many rows, so the translation cannot be reversed.
    long errorCode;
};

// 0x87000019 is not translated; 0x82000022 alone translates to no error.
constexpr ResultCodeRun kResultCodeRuns[] = {
    {0x81000001, 0x81000003,    -1},  // annulus file IO
    {0x81000004, 0x81000004, -3004},
    {0x81000005, 0x81000005, -3003},
    {0x81000006, 0x81000006, -1300},
    {0x82000001, 0x82000001,    -1},  // file writers
    {0x82000002, 0x82000002, -3003},
    {0x82000003, 0x82000004,    -1},
    {0x82000005, 0x82000005, -1100},
    {0x82000006, 0x8200000A,    -1},
    {0x8200000B, 0x8200000C, -3101},
    {0x8200000D, 0x8200000D, -1400},
    {0x8200000E, 0x8200000F,    -1},
    {0x82000010, 0x82000010, -1500},
    {0x82000011, 0x82000011, -3101},
    {0x82000012, 0x82000013,    -1},
    {0x82000014, 0x82000016, -3101},
    {0x82000017, 0x82000017, -1400},
    {0x82000018, 0x82000018, -1500},
    {0x82000019, 0x82000019, -1099},
    {0x8200001A, 0x8200001A, -1100},
    {0x8200001B, 0x8200001B, -1300},
    {0x8200001C, 0x8200001C, -3207},
    {0x8200001D, 0x8200001D, -3101},
    {0x8200001E, 0x8200001E, -3208},
    {0x8200001F, 0x8200001F, -1300},
    {0x82000020, 0x82000021, -3206},
    {0x82000022, 0x82000022,     0},
    {0x82000023, 0x82000023, -3003},
    {0x82000024, 0x82000024,    -8},
    {0x82000025, 0x82000027, -3101},
    {0x82000028, 0x82000028, -3003},
    {0x82000029, 0x82000029, -3203},
    {0x8200002A, 0x8200002A, -3101},
    {0x8200002B, 0x8200002B, -1300},
    {0x8200002C, 0x8200002C, -3205},
    {0x8200002D, 0x8200002D, -1400},
    {0x83000001, 0x83000001, -1301},  // XML stream writers
    {0x83000002, 0x83000002, -3003},
    {0x83000003, 0x83000003, -1400},
    {0x83000004, 0x83000004, -1300},
    {0x83000005, 0x83000006,    -1},
    {0x83000007, 0x83000007, -3101},
    {0x83000008, 0x83000008,    -1},
    {0x83000009, 0x8300000B, -3101},
    {0x8300000C, 0x8300000C, -1400},
    {0x84000001, 0x84000002,    -1},  // XML stream writers
    {0x84000003, 0x8400000A, -3009},
    {0x8400000B, 0x8400000B,    -1},
    {0x8400000C, 0x8400000D, -3009},
    {0x8400000E, 0x8400000E, -1101},
    {0x8400000F, 0x8400000F, -3009},
    {0x84000010, 0x84000011,    -1},
    {0x84000012, 0x84000012, -3009},
    {0x84000013, 0x84000013, -1400},
    {0x84000014, 0x84000014, -3202},
    {0x84000015, 0x84000015, -1400},
    {0x84000016, 0x84000016, -1100},
    {0x84000017, 0x84000017, -3203},
    {0x84000018, 0x84000018, -1300},
    {0x84000019, 0x84000019, -1400},
    {0x8400001A, 0x8400001A, -3207},
    {0x8400001B, 0x8400001B, -1300},
    {0x8400001C, 0x8400001C, -3101},
    {0x85000001, 0x85000001,    -1},  // annulus stream writers
    {0x85000002, 0x85000002, -3007},
    {0x85000003, 0x85000014, -2015},
    {0x85000015, 0x85000016,    -1},
    {0x85000017, 0x8500001F, -2015},
    {0x85000020, 0x85000020,    -1},
    {0x86000001, 0x86000001, -1100},  // object model
    {0x86000002, 0x86000002, -3004},
    {0x86000003, 0x86000003,    -9},
    {0x86000004, 0x86000004, -1300},
    {0x86000005, 0x86000005, -3003},
    {0x86000006, 0x86000006,    -5},
    {0x86000007, 0x86000007, -1303},
    {0x86000008, 0x86000008, -3008},
    {0x86000009, 0x86000009, -3003},
    {0x8600000A, 0x8600000A, -1301},
    {0x8600000B, 0x8600000B, -3008},
    {0x8600000C, 0x8600000C, -3003},
    {0x8600000D, 0x8600000D, -1300},
    {0x8600000E, 0x8600000E, -3006},
    {0x8600000F, 0x8600000F, -3002},
    {0x86000010, 0x86000011, -3202},
    {0x86000012, 0x86000012, -3101},
    {0x86000013, 0x86000014, -3003},
    {0x86000015, 0x86000015, -3008},
    {0x86000016, 0x86000016, -3202},
    {0x87000001, 0x87000001, -3005},  // volume manager
    {0x87000002, 0x87000002,    -9},
    {0x87000003, 0x87000003, -3004},
    {0x87000004, 0x87000005, -3002},
    {0x87000006, 0x87000006,    -1},
    {0x87000007, 0x87000007, -1000},
    {0x87000008, 0x87000008, -1300},
    {0x87000009, 0x8700000A, -3202},
    {0x8700000B, 0x8700000B, -3008},
    {0x8700000C, 0x8700000C, -3005},
    {0x8700000D, 0x8700000D, -3008},
    {0x8700000E, 0x87000014,    -1},
    {0x87000015, 0x87000015, -1400},
    {0x87000016, 0x87000016, -3003},
    {0x87000017, 0x87000017,    -1},
    {0x87000018, 0x87000018, -1400},
    {0x8700001A, 0x8700001A, -3009},
    {0x8700001B, 0x8700001C,    -1},
    {0x8700001D, 0x8700001D, -3009},
    {0x8700001E, 0x8700001E, -3003},
    {0x8700001F, 0x87000023,    -1},
    {0x87000024, 0x87000024, -2001},
    {0x87000025, 0x87000025, -1300},
    {0x87000026, 0x87000026, -1100},
    {0x87000027, 0x87000027,    -1},
    {0x87000028, 0x87000028, -1400},
    {0x87000029, 0x87000029, -3101},
    {0x8700002A, 0x8700002A,    -1},
    {0x8700002B, 0x8700002B, -3003},
    {0x88000001, 0x88000001, -1301},  // volume control and reference checks
    {0x88000002, 0x88000002, -2001},
    {0x88000003, 0x88000003, -2015},
    {0x88000004, 0x88000005, -3202},
    {0x88000006, 0x8800000F, -3009},
    {0x88000010, 0x88000010, -1100},
    {0x88000011, 0x88000012, -3101},
    {0x88000013, 0x88000013, -3012},
    {0x88000014, 0x88000014, -2015},
    {0x88000015, 0x88000015, -1300},
    {0x88000016, 0x88000017, -3009},
    {0x88000018, 0x88000018, -3005},
    {0x88000019, 0x8800001A,    -1},
    {0x8800001B, 0x8800001B, -3009},
    {0x8800001C, 0x8800001C,    -4},
    {0x8800001D, 0x8800001D, -3101},
    {0x89000001, 0x89000001, -1300},  // recording driver
    {0x89000002, 0x89000002, -3201},
    {0x89000003, 0x89000003,    -1},
    {0x89000004, 0x89000005, -3007},
    {0x89000006, 0x89000006,    -1},
    {0x89000007, 0x89000007, -3003},
    {0x89000008, 0x89000008,    -1},
    {0x89000009, 0x8900000A, -2015},
    {0x8900000B, 0x8900000B,    -1},
    {0x8900000C, 0x8900000C, -3202},
    {0x8900000D, 0x8900000D,    -3},
    {0x8900000E, 0x8900000E,    -2},
    {0x8900000F, 0x89000011, -2015},
    {0x89000012, 0x89000012,    -1},
    {0x89000013, 0x89000014, -3101},
    {0x89000015, 0x89000016, -2015},
    {0x8A000001, 0x8A000001, -3201},  // free functions
    {0x8A000002, 0x8A000002, -3204},
    {0x8A000003, 0x8A000003, -3202},
    {0x8A000004, 0x8A000004, -3203},
    {0x8A000005, 0x8A000005, -3205},
    {0x8A000006, 0x8A000006, -3101},
    {0x8B000001, 0x8B000001, -3005},  // user data
    {0x8B000002, 0x8B000002,    -1},
    {0x8B000003, 0x8B000003, -1100},
    {0x8B000004, 0x8B000004, -3207},
    {0x8B000005, 0x8B000005,    -5},
    {0x8B000006, 0x8B000006,    -8},
    {0x8C000001, 0x8C000001,    -1},  // component writer
    {0x8C000002, 0x8C000002, -1100},
    {0x8C000003, 0x8C000003, -1300},
    {0x8E000001, 0x8E000001, -1100},  // writer
    {0x8F000001, 0x8F000001, -1300},  // component writer
    {0x8F000002, 0x8F000002, -3201},
    {0x8F000003, 0x8F000003,    -1},
    {0x8F000004, 0x8F000004, -3007},
    {0x8F000005, 0x8F000005,    -1},
    {0x8F000006, 0x8F000006, -3003},
    {0x8F000007, 0x8F000008, -2015},
    {0x8F000009, 0x8F000009,    -1},
    {0x8F00000A, 0x8F00000A, -3202},
    {0x8F00000B, 0x8F00000B,    -3},
    {0x8F00000C, 0x8F00000C,    -2},
    {0x8F00000D, 0x8F000010, -2015},
    {0x91000001, 0x91000005,    -1},  // clip writer's front
    {0x91000006, 0x91000006,    -3},
    {0x91000007, 0x91000007, -1500},
    {0x91000008, 0x91000008,    -5},
    {0x91000009, 0x91000009,    -2},
    {0x9100000A, 0x9100000B, -2015},
    {0x9100000C, 0x9100000C,    -1},
    {0x9100000D, 0x9100000D, -2015},
    {0x9100000E, 0x9100000E, -2011},
    {0x9100000F, 0x91000012, -2015},
    {0x91000013, 0x91000013,    -1},
    {0x92000001, 0x92000001, -1500},  // in-memory writers
    {0x92000002, 0x92000002, -1300},
    {0x92000003, 0x92000003,    -5},
    {0x92000004, 0x92000004, -1500},
    {0x92000005, 0x92000005, -3008},
    {0x94000001, 0x94000001,    -5},  // writer
    {0x94000002, 0x94000003,    -1},
    {0x94000004, 0x9400000A, -2015},
};

// Adds up the lengths of the runs at compile time. Both ends count, hence the + 1: the run
// 0x82000014 to 0x82000016 adds 3, and a run of one code adds 1.
constexpr unsigned resultCodeCount()
{
    unsigned count = 0;
    for (const ResultCodeRun& run : kResultCodeRuns)
        count += run.last - run.first + 1;
    return count;
}
// Stops the build when a row is lost or a bound slips and the sum changes. Whoever adds or removes
// codes on purpose has to change the number here as well.
static_assert(resultCodeCount() == 304, "the writer result codes the volume API translates");

// Built on first use, so that a unit initialised earlier at load time finds it complete.
const std::map<unsigned, long>& resultCodeMap()
{
    // The lambda runs once, on the first call, and C++ makes other threads wait until the static
    // is complete. After that the map is const, so lookups need no lock.
    static const std::map<unsigned, long> map = [] {
        std::map<unsigned, long> built;
        for (const ResultCodeRun& run : kResultCodeRuns) {
            // The loop ends because no run reaches the largest unsigned value; with such a bound,
            // ++code would wrap to 0 and go on. The runs do not overlap, which matters because
            // emplace keeps the first entry for a code and ignores a later one.
            for (unsigned code = run.first; code <= run.last; ++code)
                built.emplace(code, run.errorCode);
        }
        return built;
    }();
    return map;
}

// Exception texts come from our own code and the C++ library; widened byte by byte, as the
// logger widens narrow text.
std::wstring writerStatusWiden(const char* text)
{
    std::wstring wide;
    // A null text gives an empty string. The step through unsigned char keeps bytes above 0x7F
    // positive where char is signed: 0xE9 becomes the wide character 0x00E9, not a sign-extended
    // value. A multi-byte character becomes one wide character per byte.
    for (const char* p = text; p && *p; ++p)
        wide += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    return wide;
}

// Maps the writer's repair status to STATUS by offset, so 0 gives STATUS_NOREPAIR and 1 the
// enumerator value after it. This relies on both enums listing the repair outcomes in the same
// order without gaps.
WriterStatus::STATUS statusOfRepair(std::uint32_t repairStatus)
{
    // The parameter is unsigned, so a negative repair status arrives as a huge number, fails this
    // test and ends as STATUS_UNDEFINED, like any value past OSKO_REPAIR_FAIL.
    if (repairStatus <= OSKOWriterException::OSKO_REPAIR_FAIL)
        return static_cast<WriterStatus::STATUS>(WriterStatus::STATUS_NOREPAIR + repairStatus);
    return WriterStatus::STATUS_UNDEFINED;
}

} // namespace

// The state before any outcome is known: error code -1 and no message, so an object that was never
// assigned does not read as success.
WriterStatus::WriterStatus() : m_status(STATUS_UNDEFINED), m_errorCode(-1), m_truncateStatus(OSKO_TRUNCATE_NONE) {}

// For outcomes decided by the volume API itself, with no writer code to translate. STATUS_OK gives
// error code 0 and leaves the message empty; any other status gets the general code -1 and its
// message.
WriterStatus::WriterStatus(STATUS status, OSKO_TRUNCATE_STATUS truncate)
    : m_status(status), m_errorCode(status == STATUS_OK ? 0 : -1), m_truncateStatus(truncate)
{
    if (status == STATUS_OK)
        return;
    m_message = VolumeHandle::getOskoErrorMessage(m_errorCode);
    OSKOAPI_LOG_DEBUG(L"WriterStatus::STATUS=%d\n", static_cast<int>(status));
}

// The exception's text is not kept here. It reaches only the log, through
// getCppExceptionLogMessage, while the caller sees the fixed code -3.
WriterStatus::WriterStatus(const std::exception&)
    : m_status(STATUS_NOREPAIR), m_errorCode(-3), m_message(VolumeHandle::getOskoErrorMessage(-3)),
      m_truncateStatus(OSKO_TRUNCATE_NONE)
{
}

// Takes a code that is already one of the volume API's and does not look it up in the table. The
// parameter type separates it from writer result codes, which are unsigned; callers therefore
// write -3101L or -2L.
WriterStatus::WriterStatus(long code)
    : m_status(STATUS_NOREPAIR), m_errorCode(code), m_message(VolumeHandle::getOskoErrorMessage(code)),
      m_truncateStatus(OSKO_TRUNCATE_NONE)
{
}

// Delegates to the constructor below, so an exception's code is translated and worded exactly like
// a code that a writer call hands back as a result.
WriterStatus::WriterStatus(const OSKOWriterException& e)
    : WriterStatus(e.resultCode(), statusOfRepair(static_cast<std::uint32_t>(e.repairStatus())))
{
}

// The message is built from m_errorCode. Members are initialised in the order the class declares
// them, whatever the order here, so m_errorCode has to be declared before m_message. The given
// status stands even when the code translates to 0, as 0x82000022 does; success is therefore read
// from m_status.
WriterStatus::WriterStatus(unsigned resultCode, STATUS status)
    : m_status(status), m_errorCode(translateResultCode(resultCode)),
      m_message(makeErrorMessage(m_errorCode, resultCode)), m_truncateStatus(OSKO_TRUNCATE_NONE)
{
}

// Looks the code up in the expanded table: 0x82000015 lies in the run 0x82000014 to 0x82000016 and
// gives -3101. A code outside the runs, such as 0x87000019, gives the general error -1.
long WriterStatus::translateResultCode(unsigned resultCode)
{
    const auto& map = resultCodeMap();
    const auto found = map.find(resultCode);
    return found == map.end() ? -1 : found->second;
}

std::wstring WriterStatus::makeErrorMessage(long code, unsigned resultCode)
{
    // The writer's own code is appended in hex because the translation loses it: 0x81000001 and
    // 0x82000001 both become -1 and share one text, and only the suffix, such as (0x81000001),
    // tells them apart.
    return VolumeHandle::getOskoErrorMessage(code) + (boost::wformat(L" (0x%08X)") % resultCode).str();
}

std::wstring WriterStatus::resultName(unsigned resultCode)
{
    // Zero is answered before the lookup. It is not in the table, so translating it would give the
    // text of error -1 for a call that reported nothing.
    return resultCode == 0 ? std::wstring() : VolumeHandle::getOskoErrorMessage(translateResultCode(resultCode));
}

std::wstring WriterStatus::getExceptionLogMessage(const OSKOWriterException& e)
{
    // Boost.Format goes by the argument's type and ignores the h in %hs, so the widened text is
    // right here; printf-style functions would need a narrow string. The result code is logged
    // untranslated.
    return (boost::wformat(L"OSKOWriterException : errcode=0x%08X OSKOREPAIR_STATUS=%d what=\"%hs\"") %
            e.resultCode() % static_cast<int>(e.repairStatus()) % writerStatusWiden(e.what()))
        .str();
}

std::wstring WriterStatus::getCppExceptionLogMessage(const std::exception& e)
{
    return (boost::wformat(L"std::exception : what=\"%hs\"") % writerStatusWiden(e.what())).str();
}

std::wstring WriterStatus::getUnknownExceptionLogMessage()
{
    // A fixed text, since a catch (...) handler has no object to take a message from.
    return L"unknown exception";
}

// Puts the logger into mode 0 until the object is destroyed, so it is meant as a local variable
// that covers the calls concerned.
DebugModeChanger::DebugModeChanger()
{
    OSKOLogger::SetLogMode(0);
}

DebugModeChanger::~DebugModeChanger()
{
    // Runs on every way out of the scope, an exception included. The mode becomes 1 whatever it
    // was before the constructor ran, as no earlier value is stored.
    OSKOLogger::SetLogMode(1);
}
