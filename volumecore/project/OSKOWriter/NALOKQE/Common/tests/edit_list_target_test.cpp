// The write target of an edit list on a volume without path: ids from names, free numbers and the
// naming rules, decided before any path is built.
#include <gtest/gtest.h>

#include <string>

#include "NALOKQE/OEditList.h"
#include "NALOKQE/OUserMeta.h"

namespace {

// Edit list and user metadata targets are built with an empty volume path, so their results come
// from the arguments alone. The constructor settles everything; good() then gives 0 or the reason
// for refusal, and the id and alias can be read from the object. The tables pair names with naming
// and write modes, and each target must have an empty folder path.
TEST(EditListTargetTest, IdsFromNamesAndFreeNumbers)
{
    const std::wstring alias57(57, L'a');
    const struct {
        const wchar_t* name;
        // Mode 1 takes only standard names, or an empty one to get a free number; mode 2 also
        // takes an alias; mode 3 is refused.
        _OSKO_NAMING_MODE mode;
        // With 0 an unused name makes a new edit list. With 1 it must already be known, so
        // E0001E01 and Interview, accepted with 0, fail here as unknown.
        OBase::WriteMode writeMode;
        // Type 4 goes with the ending E01 and type 5 with M01. The matching ending is cut off, so
        // InterviewM01 gives the alias Interview, while E0001M01 as type 4 is refused in mode 1.
        OBase::FILE_TYPE fileType;
        KQE_RESULT status;
        // The free number depends on the name: an empty one gets E0001, an alias E0099.
        const wchar_t* id;
        const wchar_t* alias;
    } cases[] = {
        {L"", 1, 0, 4, 0, L"E0001", L""},
        {L"E0007E01", 1, 0, 4, 0, L"E0007", L""},
        {L"E0005E01", 2, 0, 4, 0, L"E0005", L""},  // a standard name is a canonical id
        {L"E0005M01", 2, 0, 5, 0, L"E0005", L""},
        {L"Interview", 2, 0, 4, 0, L"E0099", L"Interview"},
        {L"InterviewM01", 2, 0, 5, 0, L"E0099", L"Interview"},
        {L"e0005", 2, 0, 4, 0, L"E0005", L"e0005"},
        {L"", 3, 0, 4, OBase::KQE_OBASE_NAMING_MODE, L"", L""},
        {L"E0001M01", 1, 0, 4, OEditList::KQE_OEDITLIST_NAME, L"", L""},
        {L"E0000E01", 1, 0, 4, OEditList::KQE_OEDITLIST_NAME, L"", L""},
        {L"../E0001", 2, 0, 4, OEditList::KQE_OEDITLIST_NAME, L"", L""},
        {L"E0001/x", 2, 0, 4, OEditList::KQE_OEDITLIST_NAME, L"", L""},
        {alias57.c_str(), 2, 0, 4, OEditList::KQE_OEDITLIST_NAME, L"", L""},
        {L"", 1, 1, 4, OEditList::KQE_OEDITLIST_NAME, L"", L""},
        {L"E0001E01", 1, 1, 4, OEditList::KQE_OEDITLIST_ID_UNKNOWN, L"", L""},
        {L"Interview", 2, 1, 4, OEditList::KQE_OEDITLIST_ALIAS_UNKNOWN, L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)) + " mode " + std::to_string(c.mode));
        const OEditList target(L"", c.name, c.mode, c.writeMode, c.fileType);
        EXPECT_EQ(target.good(), c.status);
        EXPECT_EQ(target.getTargetId(), c.id);
        EXPECT_EQ(target.getAliasName(), c.alias);
        // No volume: no path at all.
        EXPECT_EQ(target.getTargetFolderPath(), L"");
    }
}

TEST(EditListTargetTest, ReservesTwoFilesAndAFolderForANewEditList)
{
    // The upper 32 bits count folders and the lower ones files. The 1 must be 64 bits wide before
    // it is shifted by 32.
    EXPECT_EQ(OEditList(L"", L"", 1, 0, 4).getReserveFileCreationInfo(), (std::uint64_t{1} << 32) | 2u);
    EXPECT_EQ(OEditList(L"", L"E0001E01", 1, 3, 4).getReserveFileCreationInfo(), 0u);
}

} // namespace

namespace {

TEST(UserMetaTargetTest, ClipFromNameAndFileState)
{
    const struct {
        const wchar_t* name;
        _OSKO_NAMING_MODE mode;
        int writeMode;
        // Unlike an edit list, an unknown alias is refused even with write mode 0.
        KQE_RESULT status;
    } cases[] = {
        {L"C0001", 1, 0, 0},
        {L"C0001", 2, 0, 0},  // a standard-form name is a canonical id
        {L"C0001", 1, 2, OUserMeta::KQE_OUSERMETA_MISSING},
        {L"Interview", 2, 0, OUserMeta::KQE_OUSERMETA_ALIAS_UNKNOWN},
        {L"Interview", 1, 0, OUserMeta::KQE_OUSERMETA_NAME},
        {L"C0000", 2, 0, OUserMeta::KQE_OUSERMETA_NAME},
        {L"../C0001", 2, 0, OUserMeta::KQE_OUSERMETA_NAME},
        {L"", 1, 0, OUserMeta::KQE_OUSERMETA_NAME},
        {L"C0001", 0, 0, OBase::KQE_OBASE_NAMING_MODE},
    };
    for (const auto& c : cases) {
        const OUserMeta target(L"", c.name, c.mode, c.writeMode);
        EXPECT_EQ(target.good(), c.status) << c.name << " mode " << c.mode;
        // The file type is 7 for refused names as well.
        EXPECT_EQ(target.getFileType(), 7);
        EXPECT_EQ(target.getTargetFolderPath(), L"");
    }
    EXPECT_EQ(OUserMeta(L"", L"C0001", 1, 0).getTargetId(), L"C0001");
}

} // namespace
