// VolumeHandle: the one object behind the volume API OSKOAPI_*. Here: its process-wide last error,
// the table of error codes and messages, and the guard that hands system errors of user-data and
// general files to the caller through errno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include <OSKOCOREAPI/OSKOReaderAPI.h>

// One row of the volume API's message table.
struct OSKOErrorItem {
    long code;
    const wchar_t* message;
};

// The 129 codes of the volume API with their messages; code 0 has the empty message.
extern OSKO_API const OSKOErrorItem error_item[129];

// Implemented by VolumeHandle; called by VolumeHandle::UserDataError when it found a system error.
class ClearOSKOLastErrorIf {
public:
    virtual ~ClearOSKOLastErrorIf() = default;
    virtual void clearOSKOLastError() = 0;
};

class VolumeHandle : public ClearOSKOLastErrorIf {
public:
    // Characters of the message store, terminator included.
    static constexpr std::size_t kMessageLength = 256;

    // The last error of the process: initially 0 and the empty message. The message is always
    // NUL-terminated (at most 255 characters) and NUL-filled behind its end.
    static OSKO_API OSKO_ERROR m_lastError;
    static OSKO_API wchar_t m_lastErrorMessage[kMessageLength];

    // error_item as a map from code to message, built on first use and never changed.
    static const std::map<long, const wchar_t*>& errors();

    // Stores code and the first 255 characters of message.
    static void setLastErrorWithMessage(long code, const std::wstring& message);
    // Stores code with its table message.
    static void setLastErrorWithMessage(long code);
    // The table message of code, "not defined error" for a code the table lacks; never null.
    static const wchar_t* getOskoErrorMessage(long code);
    static OSKO_ERROR getLastError();
    // As OSKOAPI_GetLastErrorWithMessage; never fails, never changes the stored error.
    static OSKO_ERROR getLastErrorWithMessage(wchar_t* buffer, std::uint32_t length, std::uint32_t* required);

    // Sets the last error to 0 with the empty message.
    void clearOSKOLastError() override;

    // Placed around a call that may touch a user-data or general file. Construction (and set)
    // clears the calling thread's system error slot of the side (1 writer, 2 reader; any other
    // value does nothing). Destruction reads that slot: a non-zero number becomes errno and the
    // target's last error is cleared, replacing whatever code the guarded operation stored.
    class UserDataError {
    public:
        enum Type : std::int32_t {
            TYPE_WRITER = 1,
            TYPE_READER = 2,
        };

        UserDataError(ClearOSKOLastErrorIf* target, Type type);
        ~UserDataError();
        UserDataError(const UserDataError&) = delete;
        UserDataError& operator=(const UserDataError&) = delete;

        void set(Type type);

    private:
        Type m_type;
        ClearOSKOLastErrorIf* m_target;
    };
};
