// WriterStatus: how a call into the writer side ended, with the volume API's error code and message
// for it; the translation of the writer's result codes into those error codes.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include <OSKOCOREAPI/OSKOReaderAPI.h>
#include <OSKOWriter/ClipParam.h>

class OSKOWriterException;

class WriterStatus {
public:
    enum STATUS : std::int32_t {
        STATUS_OK = 0,
        STATUS_OK_UNCHANGED = 1,    // success with nothing to write
        STATUS_NOT_IMPLEMENTED = 2, // not supported for this file
        STATUS_NOREPAIR = 3,        // failure
        STATUS_REPAIR_NEW = 4,      // failure; an interrupted update was completed
        STATUS_REPAIR_OLD = 5,      // failure; an interrupted update was rolled back
        STATUS_REPAIR_FAIL = 6,     // failure; the repair failed
        STATUS_UNDEFINED = 7,
    };

    // Undefined, code -1, empty message.
    WriterStatus();
    // Code 0 and no message for STATUS_OK; otherwise code -1 with its message and a debug line.
    WriterStatus(STATUS status, OSKO_TRUNCATE_STATUS truncate);
    // STATUS_NOREPAIR, -3 "General error.".
    explicit WriterStatus(const std::exception& e);
    // STATUS_NOREPAIR with code and its table message.
    explicit WriterStatus(long code);
    // The repair status 0 to 3 gives STATUS_NOREPAIR to STATUS_REPAIR_FAIL, any other
    // STATUS_UNDEFINED; the result code is translated, its hexadecimal form appended to the message.
    explicit WriterStatus(const OSKOWriterException& e);
    // status with the translated resultCode and makeErrorMessage.
    WriterStatus(unsigned resultCode, STATUS status);

    // The volume API error code of a writer result code; -1 for a code the table lacks.
    static long translateResultCode(unsigned resultCode);
    // The message of code followed by " (0x%08X)" with resultCode.
    static std::wstring makeErrorMessage(long code, unsigned resultCode);
    // The name of a writer result code for people: the message of its translated code; empty for
    // 0 and for a code that translates to no error.
    static std::wstring resultName(unsigned resultCode);
    // Texts of the writer guards' information lines about a caught exception.
    static std::wstring getExceptionLogMessage(const OSKOWriterException& e);
    static std::wstring getCppExceptionLogMessage(const std::exception& e);
    static std::wstring getUnknownExceptionLogMessage();

    STATUS m_status;
    OSKO_ERROR m_errorCode;
    std::wstring m_message;
    OSKO_TRUNCATE_STATUS m_truncateStatus;
};

// Sets the logger's mode to 0 for its scope and back to 1 after it.
class DebugModeChanger {
public:
    DebugModeChanger();
    ~DebugModeChanger();
    DebugModeChanger(const DebugModeChanger&) = delete;
    DebugModeChanger& operator=(const DebugModeChanger&) = delete;
};
