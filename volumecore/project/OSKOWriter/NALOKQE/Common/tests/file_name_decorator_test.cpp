// Temporary names of the update protocol: how they are formed and recognised.
#include <gtest/gtest.h>

#include <string>

#include "NALOKQE/FileNameDecorator.h"

namespace {

// Checks the marks that FileNameDecorator puts in front of a file name and reads them back: the
// second argument goes between mark and name, and isTilde, isDoll and deleteInitial work on one
// leading character at a time.
TEST(FileNameDecoratorTest, FormsTheThreeTemporaryNames)
{
    EXPECT_EQ(FileNameDecorator::toNewTempName(L"INDEX.XML", L""), L"~INDEX.XML");
    EXPECT_EQ(FileNameDecorator::toDelTempName(L"INDEX.XML", L""), L"$INDEX.XML");
    EXPECT_EQ(FileNameDecorator::toNewTempName(L"C0001", L"1"), L"~1C0001");
    EXPECT_EQ(FileNameDecorator::toDelTempName(L"C0001", L"1"), L"$1C0001");
    EXPECT_EQ(FileNameDecorator::toUpdateTempName(L"C0001"), L"$~C0001");
}

TEST(FileNameDecoratorTest, RecognisesByTheFirstCharacterOnly)
{
    struct Row {
        const wchar_t* name;
        bool tilde;
        bool doll;
        const wchar_t* rest;
    };
    // deleteInitial drops the first character whatever it is, so the unmarked C0001~ loses its C,
    // while an empty name stays empty.
    const Row rows[] = {
        {L"$~C0001", false, true, L"~C0001"},
        {L"~C0001", true, false, L"C0001"},
        {L"C0001~", false, false, L"0001~"},
        {L"$", false, true, L""},
        {L"", false, false, L""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::wstring(row.name).size());
        EXPECT_EQ(FileNameDecorator::isTilde(row.name), row.tilde);
        EXPECT_EQ(FileNameDecorator::isDoll(row.name), row.doll);
        EXPECT_EQ(FileNameDecorator::deleteInitial(row.name), row.rest);
    }
    // An update name carries two marks: only once the dollar sign is stripped does the tilde come
    // first.
    EXPECT_TRUE(FileNameDecorator::isTilde(FileNameDecorator::deleteInitial(L"$~C0001")));
}

} // namespace
