// The volume API's last error, its message and reason tables, and the user-data error guard.
#include <OSKOCOREAPI/OSKOCOREAPILog.h>
#include <OSKOCOREAPI/OSKOVolumeAPI.h>
#include <OSKOCOREAPI/VolumeHandle.h>

#include <cerrno>
#include <cwchar>
#include <dlfcn.h>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <NALOKQE/OSKOWriterLastError.h>
#include <OSKOCOREAPI/OSKOLastErrorManager.h>

namespace {

// Stands in for the object a guard clears. It counts the calls and really resets the last error,
// so a test can see both that the guard called it and what that left behind.
struct ClearCounter : ClearOSKOLastErrorIf {
    int calls = 0;
    void clearOSKOLastError() override
    {
        ++calls;
        VolumeHandle::setLastErrorWithMessage(0);
    }
};

std::wstring lastMessage()
{
    // The buffer has the library's own message length, so this copy never shortens a stored
    // message.
    wchar_t buffer[VolumeHandle::kMessageLength];
    OSKOAPI_GetLastErrorWithMessage(buffer, VolumeHandle::kMessageLength, nullptr);
    return buffer;
}

} // namespace

TEST(VolumeApiLastError, MessageCopiedAsTheBufferAllows)
{
    OSKOAPI_SetLastError(-3010);
    // The message has 22 characters and needs 23 with its terminator. Length 23 just fits, 22
    // keeps 21 characters, 5 keeps "file", and 1 leaves room for the terminator alone.
    const struct {
        std::uint32_t length;
        const wchar_t* text;
    } cases[] = {{100, L"file sharing violation"}, {23, L"file sharing violation"}, {22, L"file sharing violatio"},
                 {5, L"file"}, {1, L""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // The buffer is larger than the largest length, 100, so the element just behind the
        // caller's length exists and can be checked for the marker.
        wchar_t buffer[104];
        std::wmemset(buffer, L'#', 104);
        std::uint32_t required = 0;
        EXPECT_EQ(OSKOAPI_GetLastErrorWithMessage(buffer, c.length, &required), -3010);
        // The required length is that of the whole message with terminator, however little was
        // copied.
        EXPECT_EQ(required, 23u);
        EXPECT_EQ(std::wstring(buffer), c.text);
        // The rest of the caller's length is filled with zeros, not just one terminator written.
        for (std::uint32_t i = std::wcslen(c.text); i < c.length; ++i)
            EXPECT_EQ(buffer[i], L'\0') << i;
        EXPECT_EQ(buffer[c.length], L'#') << "written past the caller's length";
    }

    std::uint32_t required = 0;
    // A null buffer turns the call into a query for the size, whatever length is given.
    EXPECT_EQ(OSKOAPI_GetLastErrorWithMessage(nullptr, 100, &required), -3010);
    EXPECT_EQ(required, 23u);
    wchar_t untouched[2] = {L'#', L'#'};
    // With length 0 not even a terminator is written, and the pointer for the required length may
    // be null.
    EXPECT_EQ(OSKOAPI_GetLastErrorWithMessage(untouched, 0, nullptr), -3010);
    EXPECT_EQ(untouched[0], L'#');
    EXPECT_EQ(OSKOAPI_GetLastError(), -3010);
}

TEST(VolumeApiLastError, SetStoresTheTableMessage)
{
    // A code the table lacks, such as 42, is stored as given and gets the fallback text; 0 gets an
    // empty message.
    const struct {
        OSKO_ERROR code;
        const wchar_t* message;
    } cases[] = {
        {42, L"not defined error"},
        {-3002, L"Disc Corrupted"},
        {-9, L"API call was passed a invalid filename"},
        {-4001, L"DISCMETA.XML content error but cannot rewrite."},
        {1000, L"No object found in searching."},
        {-9999, L"Not implemented."},
        {0, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        OSKOAPI_SetLastError(c.code);
        EXPECT_EQ(OSKOAPI_GetLastError(), c.code);
        EXPECT_EQ(lastMessage(), c.message);
    }
    std::uint32_t required = 0;
    OSKOAPI_GetLastErrorWithMessage(nullptr, 0, &required);
    // An empty message still needs one character for its terminator.
    EXPECT_EQ(required, 1u);
}

TEST(VolumeApiLastError, TableHoldsEachCodeOnce)
{
    // The counts must agree: a row of error_item lost on the way into errors() would make it
    // smaller.
    EXPECT_EQ(VolumeHandle::errors().size(), std::size(error_item));
    EXPECT_STREQ(VolumeHandle::getOskoErrorMessage(-2), L"Unexpected error. Unrecognized internal error.");
    EXPECT_STREQ(VolumeHandle::getOskoErrorMessage(-1098), L"not defined error");
}

TEST(VolumeApiLastError, LongMessageKeepsItsFirst255Characters)
{
    // Of the 300 characters 255 are kept, and the terminator makes the required length 256.
    VolumeHandle::setLastErrorWithMessage(-1, std::wstring(300, L'x'));
    std::uint32_t required = 0;
    OSKOAPI_GetLastErrorWithMessage(nullptr, 0, &required);
    EXPECT_EQ(required, 256u);
    EXPECT_EQ(lastMessage(), std::wstring(255, L'x'));

    // A shorter message leaves nothing of the longer one behind its end.
    VolumeHandle::setLastErrorWithMessage(-1, L"ab");
    // The stored array is read directly because a copy taken as a string ends at the first
    // terminator and would hide leftovers.
    EXPECT_EQ(VolumeHandle::m_lastErrorMessage[2], L'\0');
    EXPECT_EQ(VolumeHandle::m_lastErrorMessage[254], L'\0');
}

TEST(VolumeApiLastError, ShortReasonsMatchExactly)
{
    // These reasons are separate from the message table: -3010 reads differently there. A null
    // result means that there is no reason for the code, as for -3001 and 0.
    EXPECT_STREQ(OSKOCOREAPI_LOG::getErrorReason(-3010), L"File sharing violation error occurred.");
    EXPECT_STREQ(OSKOCOREAPI_LOG::getErrorReason(1000), L"The file is not found.");
    EXPECT_STREQ(OSKOCOREAPI_LOG::getErrorReason(-3012), L"The disc is write-protected.");
    EXPECT_EQ(OSKOCOREAPI_LOG::getErrorReason(-3001), nullptr);
    EXPECT_EQ(OSKOCOREAPI_LOG::getErrorReason(0), nullptr);
}

TEST(VolumeApiLastError, ExportedWithCLinkage)
{
    for (const char* name : {"OSKOAPI_GetLastError", "OSKOAPI_GetLastErrorWithMessage", "OSKOAPI_SetLastError"})
        EXPECT_NE(dlsym(RTLD_DEFAULT, name), nullptr) << name;
}

// A system error recorded on the guard's side replaces the operation's code by errno.
TEST(UserDataErrorGuard, SystemErrorBecomesErrno)
{
    const struct {
        VolumeHandle::UserDataError::Type type;
        void (*record)(int);
    } sides[] = {
        {VolumeHandle::UserDataError::TYPE_WRITER, &OSKOWriterLastError::OSKOLastErrorManager::set},
        {VolumeHandle::UserDataError::TYPE_READER, &OSKOReaderLastError::OSKOLastErrorManager::set},
    };
    for (const auto& side : sides) {
        SCOPED_TRACE(side.type);
        // Recorded before the guard exists, this value must not be the one that ends up in errno.
        side.record(EIO); // a stale error of an earlier call
        ClearCounter target;
        errno = 0;
        {
            // The inner block matters: the guard does its work in its destructor, so the results
            // can be checked only after the block has ended.
            VolumeHandle::UserDataError guard(&target, side.type);
            side.record(EACCES);
            // This is the operation's own code, which the guard has to clear in favour of the
            // system error.
            VolumeHandle::setLastErrorWithMessage(-3203);
        }
        // errno is checked first, before another call could change it.
        EXPECT_EQ(errno, EACCES);
        EXPECT_EQ(target.calls, 1);
        EXPECT_EQ(OSKOAPI_GetLastError(), 0);
        EXPECT_EQ(lastMessage(), L"");
    }
}

TEST(UserDataErrorGuard, NoSystemErrorLeavesTheCode)
{
    OSKOWriterLastError::OSKOLastErrorManager::set(EIO);
    ClearCounter target;
    {
        // The stale error is cleared at construction; the other side and an unknown side see nothing.
        VolumeHandle::UserDataError guard(&target, VolumeHandle::UserDataError::TYPE_WRITER);
        // This error belongs to the reader side, so the writer guard must leave both the code and
        // errno to the operation.
        OSKOReaderLastError::OSKOLastErrorManager::set(EPERM);
        VolumeHandle::setLastErrorWithMessage(-3203);
    }
    {
        // The value 3 is neither side, so even an error recorded while this guard lives has no
        // effect.
        VolumeHandle::UserDataError guard(&target, static_cast<VolumeHandle::UserDataError::Type>(3));
        OSKOWriterLastError::OSKOLastErrorManager::set(EPERM);
    }
    EXPECT_EQ(target.calls, 0);
    EXPECT_EQ(OSKOAPI_GetLastError(), -3203);

    // A thread that never recorded an error has no slot.
    std::thread([] {
        // Earlier tests may already have recorded errors on the main thread, so only a new thread
        // can show the case without a slot.
        ClearCounter fresh;
        { VolumeHandle::UserDataError guard(&fresh, VolumeHandle::UserDataError::TYPE_READER); }
        EXPECT_EQ(fresh.calls, 0);
    }).join();
}
