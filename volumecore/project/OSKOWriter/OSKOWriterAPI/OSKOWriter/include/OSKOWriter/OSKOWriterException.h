// The exception that leaves the public writer objects, with its result code and error identifier.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include <util/uuid.h>

class OSKOWriterException : public std::domain_error {
public:
    enum OSKOREPAIR_STATUS : std::int32_t {
        OSKO_NOREPAIR = 0,    // no repair ran
        OSKO_REPAIR_NEW = 1,  // an interrupted update was completed
        OSKO_REPAIR_OLD = 2,  // an interrupted update was rolled back
        OSKO_REPAIR_FAIL = 3, // the repair failed
    };

    // The error identifier is the one cached by VNTErrorCache, which this empties; without a
    // recorded identifier it is E_OSKO_UNCATEGORISED_ERROR. file and function must be static texts.
    OSKOWriterException(const std::string& message, unsigned code, const wchar_t* file, const char* function,
                        int line, OSKOREPAIR_STATUS repairStatus);

    std::uint32_t resultCode() const { return resultCode_; }
    const util::uuid& errorId() const { return errorId_; }
    OSKOREPAIR_STATUS repairStatus() const { return repairStatus_; }
    // The clip writer fills the status in once a repair has run.
    void setRepairStatus(OSKOREPAIR_STATUS status) { repairStatus_ = status; }
    const wchar_t* sourceFile() const { return sourceFile_; }
    const char* function() const { return function_; }
    int line() const { return line_; }

private:
    std::uint32_t resultCode_;
    util::uuid errorId_;
    OSKOREPAIR_STATUS repairStatus_;
    const wchar_t* sourceFile_;
    const char* function_;
    int line_;
};
