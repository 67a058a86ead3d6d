// The reader API's frame: per-thread last error and its text forms, the version text, argument and
// handle checks, the kind check, exception translation and the removal of closed handles.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <OSKOCOREAPI/OSKOReaderAPI.h>
#include <Volume/VolumeManager.h>

#include "../OSKOSDKFrame.h"
#include "reader_api_test_support.h"

namespace {

using reader_api_test::lastMessage;

using namespace OSKOCORE;

// The message part of an exception text: " (message) @unit:line".
::testing::AssertionResult failedWith(OSKO_ERROR code, const std::wstring& message, const std::wstring& unit)
{
    // Builds the expected beginning of the text and leaves out the line number after the colon, so
    // edits to the API sources do not break the tests. For "null object map" in
    // _OSKOSDKMiscAPI.cpp it is " (null object map) @_OSKOSDKMiscAPI.cpp:".
    const std::wstring text = lastMessage();
    const std::wstring expected = L" (" + message + L") @" + unit + L":";
    // The comparison covers just the expected length. A shorter text counts as different, so an
    // empty message cannot pass.
    if (OSKO_GetLastError() == code && text.compare(0, expected.size(), expected) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "last error " << OSKO_GetLastError() << " \""
                                         << std::string(text.begin(), text.end()) << "\"";
}

// An open file without a volume whose Read runs what the test gives it.
class FrameTestReader : public GenericReaderWriter {
public:
    // The empty weak_ptr means there is no volume to lock, so the tests can put a reader into a
    // handle table without opening one.
    FrameTestReader()
        : GenericReaderWriter(std::weak_ptr<FileStructureManager>())
    {
    }
    // The hook runs first, so when it throws the count is not set. The buffer is left alone and
    // the count is 7 whatever length was asked for, which lets a test recognise the value when it
    // comes back through the API.
    void Read(void*, std::uint32_t, std::uint32_t* read) override
    {
        if (onRead)
            onRead();
        if (read)
            *read = 7;
    }
    void Close() override
    {
        if (onClose)
            onClose();
    }
    // Five characters, so a caller needs room for six with the terminator; the size query below
    // expects that number.
    std::wstring GetClipId() const override { return L"C0001"; }
    // Set by a test to throw out of Read. When empty, Read only reports its count.
    std::function<void()> onRead;
    // Runs inside Close, where a test can drop its own reference to the reader.
    std::function<void()> onClose;
};

// dlsym looks for the plain name in what the process has loaded. A function with C++ linkage has a
// mangled name and would not be found, so a null result catches a missing extern "C" as well as a
// symbol that is not exported.
TEST(ReaderApiFrame, EveryEntryPointIsExportedUnderItsCName)
{
    for (const char* name :
         {"OSKO_GetLastError", "OSKO_GetLastErrorWithMessage", "OSKO_SetLastError", "OSKO_SetLastErrorWithMessage",
          "OSKO_GetVersion", "OSKO_GetSdkMode", "OSKO_SetSdkMode", "OSKO_CreateVolume", "OSKO_CloseVolume",
          "OSKO_GetVolumeLabel", "OSKO_GetVolumeCapacity", "OSKO_CreateFile", "OSKO_CloseHandle", "OSKO_ReadFile",
          "OSKO_WriteFile", "OSKO_SetFilePointer", "OSKO_GetFileSize", "OSKO_SetFileSize", "OSKO_GetFileType",
          "OSKO_GetClipId", "OSKO_FindFirstFile", "OSKO_FindNextFile", "OSKO_FindClose", "OSKO_GetFileAttributes",
          "OSKO_SetFileAttributes", "OSKO_GetRLAPath", "OSKO_CreateDirectory", "OSKO_RemoveDirectory",
          "OSKO_DeleteFile", "OSKO_MoveFile", "OSKO_ReplaceFile", "OSKO_GetNRTdata", "OSKO_GetNRTinfo",
          "OSKO_NotifyCreateFile", "OSKO_NotifyDeleteFile", "OSKO_NotifyMoveFile", "OSKO_NotifySetFileAttribute",
          "OSKO_NotifySetVolumeLabel", "OSKO_NotifyCreateDirectory"})
        EXPECT_NE(::dlsym(RTLD_DEFAULT, name), nullptr) << name;
}

TEST(ReaderApiLastError, IsPerThreadKeptAcrossSuccessAndNeverWrittenToStandardError)
{
    // A new thread starts with code 0 and an empty text. The variables are filled with other
    // values beforehand, so the size of 1, for the terminator alone, and the terminator itself
    // must have been written by the call.
    std::thread([] {
        std::uint32_t required = 99;
        wchar_t text[4] = {L'x', L'x', L'x', L'x'};
        EXPECT_EQ(OSKO_GetLastError(), 0);
        EXPECT_EQ(OSKO_GetLastErrorWithMessage(text, 4, &required), 0);
        EXPECT_EQ(required, 1u);
        EXPECT_EQ(text[0], L'\0');
    }).join();

    // The codes and messages are kept; nothing goes to the host's standard error.
    struct Case {
        // A null message is read back as an empty text. Codes are stored as given, 1000 included,
        // and a text that already looks like " (bad) @unit.cpp:1" is neither taken apart nor
        // decorated again.
        OSKO_ERROR code;
        const wchar_t* message;
    } const cases[] = {
        {-3, nullptr}, {-5, L" (bad) @unit.cpp:1"}, {-2, L"\u00e9t\u00e9"}, {1000, L"nothing"}, {0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ::testing::internal::CaptureStderr();
        OSKO_SetLastErrorWithMessage(c.code, c.message);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(OSKO_GetLastError(), c.code);
        EXPECT_EQ(lastMessage(), c.message ? c.message : L"");
    }

    // The other thread must see 0 and not -7, and the -4 it sets must not reach this thread.
    // Joining at once makes sure its write has happened before the checks.
    OSKO_SetLastErrorWithMessage(-7, L"main");
    std::thread([] {
        EXPECT_EQ(OSKO_GetLastError(), 0);
        OSKO_SetLastErrorWithMessage(-4, L"other");
    }).join();
    std::uint32_t required = 0;
    // A successful call in between does not clear the last error, so the code and text set before
    // it are still there.
    EXPECT_EQ(OSKO_GetVersion(nullptr, 0, &required), OSKO_TRUE);
    EXPECT_EQ(OSKO_GetLastError(), -7);
    EXPECT_EQ(lastMessage(), L"main");
    // A message UTF-8 cannot carry is kept as given.
    const wchar_t unpaired[] = {L'a', static_cast<wchar_t>(0x110000), L'b', 0};
    // 0x110000 is one past the highest Unicode code point, so there is no valid UTF-8 form for it.
    // A message stored by way of UTF-8 would lose or replace this character.
    OSKO_SetLastErrorWithMessage(-1, unpaired);
    EXPECT_EQ(lastMessage(), unpaired);
}

TEST(ReaderApiLastError, TextCopiesTruncateAndTerminate)
{
    // 26 letters and 4 digits make 30 characters, so the required size is 31 with the terminator,
    // whatever length the caller offers.
    const std::wstring thirty = L"abcdefghijklmnopqrstuvwxyz0123";
    OSKO_SetLastErrorWithMessage(1000, thirty.c_str());
    struct Case {
        // The length counts the terminator: 1 leaves room for nothing else, 10 gives nine
        // characters, 31 fits exactly and 40 has room to spare.
        std::uint32_t length;
        std::wstring written;
    } const cases[] = {{1, L""}, {10, thirty.substr(0, 9)}, {31, thirty}, {40, thirty}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // Two elements more than the call is told about, filled with '#', so a write past the
        // stated length can be seen.
        std::vector<wchar_t> buffer(c.length + 2, L'#');
        std::uint32_t required = 0;
        // The return value is the stored error code and not a success flag, so it stays 1000 even
        // when the text is cut.
        EXPECT_EQ(OSKO_GetLastErrorWithMessage(buffer.data(), c.length, &required), 1000);
        EXPECT_EQ(required, 31u);
        EXPECT_EQ(std::wstring(buffer.data()), c.written);
        EXPECT_EQ(buffer[c.length], L'#') << "written past the length";
    }
    wchar_t untouched[2] = {L'#', L'#'};
    // With length 0 not even a terminator is written, and the size pointer may be null.
    EXPECT_EQ(OSKO_GetLastErrorWithMessage(untouched, 0, nullptr), 1000);
    EXPECT_EQ(untouched[0], L'#');
}

TEST(ReaderApiVersion, ReportsItsSizeAndCopiesTheIdentifier)
{
    std::uint32_t required = 0;
    // A null buffer is allowed together with length 0 and asks for the size alone: 17 characters
    // and a terminator.
    EXPECT_EQ(OSKO_GetVersion(nullptr, 0, &required), OSKO_TRUE);
    EXPECT_EQ(required, 18u);
    wchar_t text[18];
    EXPECT_EQ(OSKO_GetVersion(text, 18, nullptr), OSKO_TRUE);
    EXPECT_EQ(std::wstring(text), L"Tamo OSKOSDK 2.20");
    // A buffer that is too short still counts as success. Length 5 gives the first four characters
    // and a terminator.
    EXPECT_EQ(OSKO_GetVersion(text, 5, nullptr), OSKO_TRUE);
    EXPECT_EQ(std::wstring(text), L"Tamo");

    required = 77;
    // A null buffer with a nonzero length is refused, and the size is left untouched, as the 77
    // shows.
    EXPECT_EQ(OSKO_GetVersion(nullptr, 5, &required), OSKO_FALSE);
    EXPECT_TRUE(failedWith(-5, L"null versionInfoBuffer", L"_OSKOSDKMiscAPI.cpp"));
    EXPECT_EQ(required, 77u);
    // The underscore form takes the handle table as its first argument. It refuses a null table
    // although the version text involves no handle.
    EXPECT_EQ(_OSKO_GetVersion(nullptr, text, 18, nullptr), OSKO_FALSE);
    EXPECT_TRUE(failedWith(-5, L"null object map", L"_OSKOSDKMiscAPI.cpp"));
}

TEST(ReaderApiFrame, UnofferedOperationsFailWithoutLookingAtTheirArguments)
{
    // The null pointer gives the same -9999 as the valid one below, with no message, so the
    // argument plays no part in the answer.
    EXPECT_EQ(OSKO_GetSdkMode(nullptr), OSKO_FALSE);
    EXPECT_EQ(OSKO_GetLastError(), -9999);
    EXPECT_EQ(lastMessage(), L"");
    int mode = 1;
    EXPECT_EQ(OSKO_SetSdkMode(&mode), OSKO_FALSE);
    EXPECT_EQ(OSKO_GetLastError(), -9999);

    // Both the handle and the buffer are invalid here, yet the message is about the operation,
    // which shows that it is refused before either is checked.
    EXPECT_EQ(OSKO_WriteFile(-1, nullptr, 0, nullptr), OSKO_FALSE);
    EXPECT_TRUE(failedWith(-8, L"invalid operation", L"_OSKOSDKFileAPI.cpp"));

    // SetFileSize fails without touching the last error, so the value set beforehand remains.
    // After this call OSKO_GetLastError says nothing about the reason.
    OSKO_SetLastErrorWithMessage(-42, L"before");
    EXPECT_EQ(OSKO_SetFileSize(-1, 10), OSKO_FALSE);
    EXPECT_EQ(OSKO_GetLastError(), -42);
    EXPECT_EQ(lastMessage(), L"before");
}

// Every body that looks a handle up, called with a given table and handle.
struct HandleCall {
    // Used in the trace, and also to pick out the operations that return a handle.
    const char* name;
    // OSKO_ERROR is the common return type, wide enough here for OSKO_FALSE as well as for the
    // handle -1.
    std::function<OSKO_ERROR(object_map*, OSKO_HANDLE)> call;
    const wchar_t* minusOneMessage; // for the handle -1
    const wchar_t* kindMessage;     // for a handle of another kind
    // The source file named in the message when the operation makes the check itself. A failed
    // lookup names object_map.cpp instead.
    const wchar_t* unit;
};

std::vector<HandleCall> handleCalls()
{
    // Static because the returned functions run after this one has ended. A lambda does not
    // capture static variables, it uses them directly, so the addresses passed below stay valid.
    static wchar_t buffer[8];
    static std::uint32_t word;
    static unsigned long long quad;
    static _OSKO_FIND_DATA fd;
    static OSKO_REQ_GET_NRT_DATA_T dataRequest{};
    static OSKO_ANS_GET_NRT_DATA_T dataAnswer{};
    static OSKO_REQ_GET_NRT_INFO_T infoRequest{};
    static OSKO_ANS_GET_NRT_INFO_T infoAnswer{};
    // Captured by value, so the returned functions share ownership and keep the manager alive.
    const std::shared_ptr<VolumeManager> manager = std::make_shared<VolumeManager>();
    const wchar_t* p = L"/INDEX.XML";
    // The other arguments are chosen to pass each operation's own checks, so the table or the
    // handle is the first thing found wrong. Two message columns are needed because some
    // operations, the notifications among them, answer -1 with "invalid handle" but a handle of
    // another kind with "invalid volume handle".
    return {
        {"CloseVolume", [=](object_map* t, OSKO_HANDLE h) { return _OSKO_CloseVolume(t, manager, h); },
         L"invalid volume handle", L"invalid volume handle", L"_OSKOSDKVolumeAPI.cpp"},
        {"GetVolumeLabel", [=](object_map* t, OSKO_HANDLE h) { return _OSKO_GetVolumeLabel(t, manager, h, buffer, 8, &word); },
         L"invalid volume handle", L"invalid volume handle", L"_OSKOSDKVolumeAPI.cpp"},
        {"GetVolumeCapacity", [=](object_map* t, OSKO_HANDLE h) { return _OSKO_GetVolumeCapacity(t, manager, h, &quad, &quad); },
         L"invalid volume handle", L"invalid volume handle", L"_OSKOSDKVolumeAPI.cpp"},
        {"CreateFile", [=](object_map* t, OSKO_HANDLE h) { return _OSKO_CreateFile(t, h, p, 0x80000000u, 1, nullptr, 3, 0, nullptr); },
         L"invalid volume handle", L"invalid volume handle", L"_OSKOSDKFileAPI.cpp"},
        {"FindFirstFile", [=](object_map* t, OSKO_HANDLE h) { return _OSKO_FindFirstFile(t, h, L"/*", &fd); },
         L"invalid volume handle", L"invalid volume handle", L"_OSKOSDKFileAPI.cpp"},
        {"FindNextFile", [=](object_map* t, OSKO_HANDLE h) { return _OSKO_FindNextFile(t, h, &fd); },
         L"invalid handle", L"invalid find handle", L"_OSKOSDKFileAPI.cpp"},
        {"FindClose", [=](object_map* t, OSKO_HANDLE h) { return _OSKO_FindClose(t, h); },
         L"invalid handle", L"invalid find handle", L"_OSKOSDKFileAPI.cpp"},
        {"GetFileAttributes", [=](object_map* t, OSKO_HANDLE h) { return _OSKO_GetFileAttributes(t, h, p, &word); },
         L"invalid volume handle", L"invalid volume handle", L"_OSKOSDKFileAPI.cpp"},
        {"SetFileAttributes", [=](object_map* t, OSKO_HANDLE h) { return _OSKO_SetFileAttributes(t, h, p, 0); },
         L"invalid volume handle", L"invalid volume handle", L"_OSKOSDKFileAPI.cpp"},
        {"GetRLAPath", [=](object_map* t, OSKO_HANDLE h) { return _OSKO_GetRLAPath(t, h, p, buffer, 8, &word); },
         L"invalid volume handle", L"invalid volume handle", L"_OSKOSDKFileAPI.cpp"},
        {"CreateDirectory", [=](object_map* t, OSKO_HANDLE h) { return _OSKO_CreateDirectory(t, h, L"/General/x", nullptr); },
         L"invalid handle", L"invalid volume handle", L"_OSKOSDKFileAPI.cpp"},
        {"RemoveDirectory", [=](object_map* t, OSKO_HANDLE h) { return _OSKO_RemoveDirectory(t, h, L"/General/x"); },
         L"invalid volume handle", L"invalid volume handle", L"_OSKOSDKFileAPI.cpp"},
        {"DeleteFile", [=](object_map* t, OSKO_HANDLE h) { return _OSKO_DeleteFile(t, h, p); },
         L"invalid volume handle", L"invalid volume handle", L"_OSKOSDKFileAPI.cpp"},
        {"MoveFile", [=](object_map* t, OSKO_HANDLE h) { return _OSKO_MoveFile(t, h, p, L"/X"); },
         L"invalid volume handle", L"invalid volume handle", L"_OSKOSDKFileAPI.cpp"},
        {"ReplaceFile", [=](object_map* t, OSKO_HANDLE h) { return _OSKO_ReplaceFile(t, h, p, L"/X", L"", 0, nullptr, nullptr); },
         L"invalid volume handle", L"invalid volume handle", L"_OSKOSDKFileAPI.cpp"},
        {"GetNRTdata", [=](object_map* t, OSKO_HANDLE h) { return _OSKO_GetNRTdata(t, h, &dataRequest, &dataAnswer); },
         L"invalid volume handle", L"invalid volume handle", L"_OSKOSDKFileAPI.cpp"},
        {"GetNRTinfo", [=](object_map* t, OSKO_HANDLE h) { return _OSKO_GetNRTinfo(t, h, &infoRequest, &infoAnswer); },
         L"invalid volume handle", L"invalid volume handle", L"_OSKOSDKFileAPI.cpp"},
        {"NotifyCreateFile", [=](object_map* t, OSKO_HANDLE h) { return _OSKO_NotifyCreateFile(t, h, 0, p); },
         L"invalid handle", L"invalid volume handle", L"_OSKOSDKNotifyAPI.cpp"},
        {"NotifyDeleteFile", [=](object_map* t, OSKO_HANDLE h) { return _OSKO_NotifyDeleteFile(t, h, 0, p); },
         L"invalid handle", L"invalid volume handle", L"_OSKOSDKNotifyAPI.cpp"},
        {"NotifyMoveFile", [=](object_map* t, OSKO_HANDLE h) { return _OSKO_NotifyMoveFile(t, h, 0, p, p); },
         L"invalid handle", L"invalid volume handle", L"_OSKOSDKNotifyAPI.cpp"},
        {"NotifySetFileAttribute", [=](object_map* t, OSKO_HANDLE h) { return _OSKO_NotifySetFileAttribute(t, h, 0, p); },
         L"invalid handle", L"invalid volume handle", L"_OSKOSDKNotifyAPI.cpp"},
        {"NotifySetVolumeLabel", [=](object_map* t, OSKO_HANDLE h) { return _OSKO_NotifySetVolumeLabel(t, h, 0, L"L"); },
         L"invalid handle", L"invalid volume handle", L"_OSKOSDKNotifyAPI.cpp"},
        {"NotifyCreateDirectory", [=](object_map* t, OSKO_HANDLE h) { return _OSKO_NotifyCreateDirectory(t, h, 0, p); },
         L"invalid handle", L"invalid volume handle", L"_OSKOSDKNotifyAPI.cpp"},
    };
}

TEST(ReaderApiFrame, TableHandleAndKindChecksComeFirstWithEachOperationsMessage)
{
    // The table holds one reader, which is neither a volume nor a search, so its handle is of the
    // wrong kind for every call in the list.
    object_map table;
    const auto reader = std::make_shared<FrameTestReader>();
    const long file = table.insert(reader);
    for (const HandleCall& c : handleCalls()) {
        SCOPED_TRACE(c.name);
        // CreateFile and FindFirstFile return a handle and so report failure as -1; the others
        // return OSKO_FALSE.
        const OSKO_ERROR failure = c.name == std::string("CreateFile") || c.name == std::string("FindFirstFile")
                                       ? OSKO_ERROR(-1) : OSKO_FALSE;
        // The table is checked before the handle, so the 0 passed with it does not matter.
        EXPECT_EQ(c.call(nullptr, 0), failure);
        EXPECT_TRUE(failedWith(-5, L"null object map", c.unit));
        // -1 is rejected as an argument, with code -5, before the table is searched.
        EXPECT_EQ(c.call(&table, -1), failure);
        EXPECT_TRUE(failedWith(-5, c.minusOneMessage, c.unit));
        // 99 was never inserted, so the lookup itself fails, with code -4 and a message from
        // object_map.cpp.
        EXPECT_EQ(c.call(&table, 99), failure);
        EXPECT_TRUE(failedWith(-4, L"handle not found", L"object_map.cpp"));
        // Here the lookup succeeds and the kind check fails. The code is again -4, but the message
        // comes from the operation's own source file.
        EXPECT_EQ(c.call(&table, file), failure);
        EXPECT_TRUE(failedWith(-4, c.kindMessage, c.unit));
    }
    // No failed call, CloseVolume and FindClose included, has removed the reader's handle.
    EXPECT_EQ(table.size(), 1u);
    table.clear();
}

TEST(ReaderApiFrame, ArgumentChecksRunBeforeTheLookupWithTheirOwnMessages)
{
    object_map table;
    const auto reader = std::make_shared<FrameTestReader>();
    const long file = table.insert(reader);
    wchar_t buffer[8];
    std::uint32_t word = 0;
    std::int64_t wide = 0;
    // Most volume operations are given the reader's handle, which would fail the kind check with
    // -4. Getting -5 and the argument's message therefore proves that the argument was looked at
    // first. The clip ID case goes further and passes a null table too. "base size" is the
    // exception: its arguments are valid, and -6 comes from the base class because FrameTestReader
    // does not override GetFileSize.
    struct Case {
        const char* name;
        std::function<OSKO_BOOL()> call;
        OSKO_ERROR code;
        const wchar_t* message;
    } const cases[] = {
        {"read null buffer", [&] { return _OSKO_ReadFile(&table, file, nullptr, 4, &word); }, -5, L"null buffer"},
        {"read -1", [&] { return _OSKO_ReadFile(&table, -1, buffer, 4, &word); }, -5, L"invalid file handle"},
        {"seek origin 3", [&] { return _OSKO_SetFilePointer(&table, file, 0, &wide, OSKO_Whence(3)); }, -5,
         L"invalid seek reference"},
        {"seek origin -1", [&] { return _OSKO_SetFilePointer(&table, file, 0, &wide, OSKO_Whence(-1)); }, -5,
         L"invalid seek reference"},
        {"size null", [&] { return _OSKO_GetFileSize(&table, file, nullptr); }, -5, L"null file size pointer"},
        {"type null", [&] { return _OSKO_GetFileType(&table, file, nullptr); }, -5, L"null file type pointer"},
        {"clip id null buffer", [&] { return _OSKO_GetClipId(nullptr, file, nullptr, 5, &word); }, -5,
         L"null clipid buffer"},
        {"close -1", [&] { return _OSKO_CloseHandle(&table, -1); }, -5, L"invalid handle"},
        {"base size", [&] { return _OSKO_GetFileSize(&table, file, &wide); }, -6, L"GetFileSize"},
        // Argument checks run before the handle is looked up (file is no volume).
        {"empty path", [&] { return OSKO_BOOL(_OSKO_CreateFile(&table, file, L"", 0x80000000u, 1, nullptr, 3, 0, nullptr)); },
         -5, L"invalid filename"},
        {"label buffer", [&] { return _OSKO_GetVolumeLabel(&table, std::make_shared<VolumeManager>(), file, nullptr, 4, &word); },
         -5, L"invalid buffer"},
        {"no manager", [&] { return _OSKO_GetVolumeCapacity(&table, nullptr, file, nullptr, nullptr); }, -5,
         L"null volume manager"},
        {"real path buffer", [&] { return _OSKO_GetRLAPath(&table, file, L"/INDEX.XML", nullptr, 4, &word); }, -5,
         L"invalid buffer"},
        {"empty new name", [&] { return _OSKO_MoveFile(&table, file, L"/A", L""); }, -5, L"invalid existing newfilename"},
        {"null backup", [&] { return _OSKO_ReplaceFile(&table, file, L"/A", L"/B", nullptr, 0, nullptr, nullptr); }, -5,
         L"null backup file"},
        {"null find record", [&] { return OSKO_BOOL(_OSKO_FindFirstFile(&table, file, L"/*", nullptr)); }, -5,
         L"null finddata structure"},
        {"null NRT request", [&] { return _OSKO_GetNRTinfo(&table, file, nullptr, nullptr); }, -5, L"null req_getNRTinfo"},
        {"notify null path", [&] { return _OSKO_NotifyCreateFile(&table, file, 0, nullptr); }, -5, L"null filename"},
        {"notify move, both null", [&] { return _OSKO_NotifyMoveFile(&table, file, 0, nullptr, nullptr); }, -5,
         L"null source filename"},
        {"notify move, new null", [&] { return _OSKO_NotifyMoveFile(&table, file, 0, L"/A", nullptr); }, -5,
         L"null destination filename"},
        {"notify null label", [&] { return _OSKO_NotifySetVolumeLabel(&table, file, 0, nullptr); }, -5,
         L"null volumelabel"},
        {"notify null folder", [&] { return _OSKO_NotifyCreateDirectory(&table, file, 0, nullptr); }, -5,
         L"null directoryname"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OSKO_BOOL result = c.call();
        // The cases mix operations that return OSKO_FALSE with ones that return a handle, so
        // either failure value is accepted.
        EXPECT_TRUE(result == OSKO_FALSE || result == -1);
        EXPECT_EQ(OSKO_GetLastError(), c.code);
        // The source file differs from case to case and is not compared. The brackets make sure
        // the whole message matches and not a part of a longer one.
        EXPECT_NE(lastMessage().find(std::wstring(L"(") + c.message + L")"), std::wstring::npos);
    }

    word = 0;
    // A null buffer is accepted with length 0 and asks for the size: "C0001" and a terminator make
    // 6.
    EXPECT_EQ(_OSKO_GetClipId(&table, file, nullptr, 0, &word), OSKO_TRUE);
    EXPECT_EQ(word, 6u);
    // Length 3 leaves room for two characters, so the ID is cut to "C0" and the call still
    // succeeds.
    EXPECT_EQ(_OSKO_GetClipId(&table, file, buffer, 3, &word), OSKO_TRUE);
    EXPECT_EQ(std::wstring(buffer), L"C0");
    EXPECT_EQ(_OSKO_GetFileType(&table, file, &word), OSKO_TRUE);
    EXPECT_EQ(word, 1u);
    // Four bytes are requested and the reader claims 7. The API hands the count on as it is,
    // without limiting it to the request.
    EXPECT_EQ(_OSKO_ReadFile(&table, file, buffer, 4, &word), OSKO_TRUE);
    EXPECT_EQ(word, 7u);
    table.clear();
}

TEST(ReaderApiFrame, EscapingExceptionsBecomeTheLastError)
{
    object_map table;
    const auto reader = std::make_shared<FrameTestReader>();
    const long file = table.insert(reader);
    // An SDKException keeps its code and its path is cut to the file name, but code 0 becomes -1
    // so that a failure never reads as no error. invalid_argument gives -5 and other standard
    // exceptions -3, with the text of what() taken as UTF-8. Anything else thrown gives -2 and an
    // empty message.
    struct Case {
        const char* name;
        std::function<void()> raise;
        OSKO_ERROR code;
        std::wstring message;
    } const cases[] = {
        {"SDKException", [] { throw SDKException("/a/b/unit.cpp", 12, OSKO_ERROR_READ, std::string("disc")); },
         OSKO_ERROR_READ, L" (disc) @unit.cpp:12"},
        {"SDKException of code 0", [] { throw SDKException("u.cpp", 3, 0, std::string("odd")); }, -1,
         L" (odd) @u.cpp:3"},
        {"invalid_argument", [] { throw std::invalid_argument("bad value"); }, -5, L"bad value"},
        {"runtime_error", [] { throw std::runtime_error("\xc3\xa9t\xc3\xa9"); }, -3, L"\u00e9t\u00e9"},
        {"not an exception", [] { throw 5; }, -2, L""},
    };
    char data[4];
    std::uint32_t read = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same reader and handle serve all cases; only what Read throws is replaced. A case
        // thus also shows that the handle still works after the exception before it.
        reader->onRead = c.raise;
        ::testing::internal::CaptureStderr();
        // The exception must end inside the call and come out as OSKO_FALSE. Standard error is
        // captured around it and the text dropped, so the test makes no demand on what is printed.
        EXPECT_EQ(_OSKO_ReadFile(&table, file, data, 4, &read), OSKO_FALSE);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(OSKO_GetLastError(), c.code);
        EXPECT_EQ(lastMessage(), c.message);
    }
    table.clear();
}

// The table does not keep its objects alive; the last part of the test shows that. Removing a
// handle depends on whether someone else still holds the object once Close has run.
TEST(ReaderApiFrame, AClosedHandleIsRemovedOnceItsOwnerLetsGo)
{
    object_map table;
    auto owner = std::make_shared<FrameTestReader>();
    const long file = table.insert(owner);
    // Someone else still holds the object: closed, but the handle stays.
    EXPECT_EQ(_OSKO_CloseHandle(&table, file), OSKO_FALSE);
    // The owner's reference is still there after Close, so the call reports failure and the handle
    // stays in the table for another attempt.
    EXPECT_TRUE(failedWith(-7, L"handle in use", L"object_map.cpp"));
    EXPECT_EQ(table.size(), 1u);

    // A close after which the owner drops the object, as a volume drops a closed reader.
    owner->onClose = [&owner] { owner.reset(); };
    // The same handle is closed again. This time the hook releases the last outside reference
    // during Close, so the check for other owners, which comes after it, finds none and the handle
    // is removed.
    EXPECT_EQ(_OSKO_CloseHandle(&table, file), OSKO_TRUE);
    EXPECT_TRUE(table.empty());
    // A handle that has been removed is unknown from then on, so closing it twice is an error and
    // not ignored.
    EXPECT_EQ(_OSKO_CloseHandle(&table, file), OSKO_FALSE);
    EXPECT_TRUE(failedWith(-4, L"handle not found", L"object_map.cpp"));

    // An object its owner released before the handle was closed.
    auto gone = std::make_shared<FrameTestReader>();
    // The handle is in the table but its object is already destroyed after the reset below.
    const long stale = table.insert(gone);
    gone.reset();
    EXPECT_EQ(_OSKO_CloseHandle(&table, stale), OSKO_FALSE);
    // The code is the same -4 as for an unknown handle. Only the message tells a handle whose
    // object is gone from one that was never there.
    EXPECT_TRUE(failedWith(-4, L"handle specifies invalid object", L"object_map.cpp"));
    table.clear();
}

} // namespace
