// Exception text and code, assertionCheck, and the per-thread last error.
#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/OSKOLastErrorManager.h>
#include <OSKOCOREAPI/SDKException.h>

#include <thread>

#include <gtest/gtest.h>

using OSKOCORE::SDKException;

// The text is " (message) @name:line", where the name is what follows the last slash. An empty
// message drops the parentheses too, and a null file or a path ending in a slash leaves the name
// empty, as in " @:1".
TEST(SDKException, TextLayout)
{
    struct Row {
        const char* file;
        unsigned long line;
        std::string message;
        const char* text;
    } const rows[] = {
        {"/src/project/SDKCommon/file.cpp", 141, "read() error", " (read() error) @file.cpp:141"},
        {"/src/file.cpp", 7, "", " @file.cpp:7"},
        {"file.cpp", 9, "m", " (m) @file.cpp:9"},
        {nullptr, 3, "m", " (m) @:3"},
        {"dir/", 1, "", " @:1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const long code = OSKO_ERROR_IO;
        // The static format and the constructor must agree. The code never shows in the text, so
        // error() is the only way to get it back.
        EXPECT_EQ(SDKException::format(row.file, row.line, code, row.message), row.text);
        const SDKException narrow(row.file, row.line, code, row.message);
        EXPECT_STREQ(narrow.what(), row.text);
        EXPECT_EQ(narrow.error(), OSKO_ERROR_IO);
    }
}

TEST(SDKException, WideMessageIsUtf8AndCodeIsKept)
{
    // U+00E9 becomes the two bytes C3 A9 and U+1F600 the four bytes F0 9F 98 80.
    const SDKException e("/a/b.cpp", 12, 12345, std::wstring(L"caf\u00e9 \U0001F600"));
    EXPECT_STREQ(e.what(), " (caf\xc3\xa9 \xf0\x9f\x98\x80) @b.cpp:12");
    EXPECT_EQ(e.error(), 12345);
    const SDKException copy = e;
    EXPECT_STREQ(copy.what(), e.what());
    EXPECT_EQ(copy.error(), 12345);
}

TEST(SDKException, AssertionCheck)
{
    EXPECT_NO_THROW(OSKOCORE::assertionCheck(__FILE__, __LINE__, true, OSKO_ERROR_GENERAL, "never"));
    try {
        // This call takes the wide overload and the one below the narrow one; both must end in the
        // same text layout.
        OSKOCORE::assertionCheck("/x/y.cpp", 5, false, OSKO_ERROR_INVALID_PARAMETER, L"wide \u00e9");
        FAIL() << "no throw";
    } catch (const SDKException& e) {
        EXPECT_STREQ(e.what(), " (wide \xc3\xa9) @y.cpp:5");
        EXPECT_EQ(e.error(), OSKO_ERROR_INVALID_PARAMETER);
    }
    try {
        OSKOCORE::assertionCheck("y.cpp", 6, false, OSKO_ERROR_DATA, "narrow");
        FAIL() << "no throw";
    } catch (const SDKException& e) {
        EXPECT_STREQ(e.what(), " (narrow) @y.cpp:6");
        EXPECT_EQ(e.error(), OSKO_ERROR_DATA);
    }
}

TEST(LastError, FirstNonZeroWinsPerThread)
{
    using OSKOReaderLastError::lastError;
    using OSKOReaderLastError::OSKOLastErrorManager;
    // A new thread is needed because the slot is per thread: it starts as null here, whatever
    // earlier tests left on the main thread.
    std::thread([] {
        EXPECT_EQ(lastError.get(), nullptr);
        // Setting 0 creates the slot but does not count as an error, so the 2 that follows can
        // still replace it.
        OSKOLastErrorManager::set(0);
        ASSERT_NE(lastError.get(), nullptr);
        EXPECT_EQ(*lastError, 0);
        OSKOLastErrorManager::set(2);
        OSKOLastErrorManager::set(13);
        EXPECT_EQ(*lastError, 2);
        *lastError = 0;
        // 13 was refused while 2 stood, and is taken now that the slot was put back to 0 by hand.
        OSKOLastErrorManager::set(13);
        EXPECT_EQ(*lastError, 13);
    }).join();
    std::thread([] {
        OSKOLastErrorManager::set(5);
        EXPECT_EQ(*lastError, 5);
    }).join();
}
