// Rename permissions by naming mode and id type, folder existence and the lock attribute.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include <NALOKQE/ClipTableInfo.h>
#include <NALOKQE/ComponentTableInfo.h>

#include "VolumeManager/ContentsRules.h"

namespace {

TEST(ContentsRulesTest, RenamePermissionByIdType)
{
    const struct {
        const wchar_t* from;
        const wchar_t* to;
        bool allowed;
    } cases[] = {
        {L"C0001", L"C0003", true},      {L"C0001", L"C5001", false}, {L"C0001", L"Interview", true},
        {L"C5001", L"C0002", true},      {L"C5001", L"Interview", true}, {L"C5001", L"C5002", false},
        {L"Interview", L"C0002", true},  {L"Interview", L"Talk", true},  {L"Interview", L"C9999", false},
        {L"C0001", L"C0000", true},  // C0000 is no id: the name check refuses it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PermissionCheck<ClipTableInfo>::isRenameOK(2, c.from, c.to), c.allowed) << c.from << L" " << c.to;
        EXPECT_FALSE(PermissionCheck<ClipTableInfo>::isRenameOK(1, c.from, c.to));
    }
    EXPECT_FALSE(PermissionCheck<ComponentTableInfo>::isRenameOK(2, L"P0001", L"P5000"));
    EXPECT_TRUE(PermissionCheck<ComponentTableInfo>::isRenameOK(2, L"P0001", L"C5000"));  // an alias name
}

TEST(ContentsRulesTest, FolderExistenceAndLock)
{
    char tmpl[] = "/tmp/contentsrules_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    const std::string root = tmpl;
    const std::wstring wroot = std::wstring(root.begin(), root.end()) + L"/";
    ASSERT_EQ(0, ::mkdir((root + "/C0001").c_str(), 0777));
    ASSERT_EQ(0, ::chmod((root + "/C0001").c_str(), 0777));
    ASSERT_EQ(0, std::system(("touch '" + root + "/C0002'").c_str()));

    EXPECT_TRUE(isExistIDbyRVFS(wroot, L"C0001"));
    EXPECT_FALSE(isExistIDbyRVFS(wroot, L"C000"));
    EXPECT_FALSE(isExistIDbyRVFS(wroot, L"C0002"));  // a file, not a folder
    EXPECT_FALSE(isExistIDbyRVFS(wroot + L"none/", L"C0001"));

    EXPECT_EQ(isLockFile(wroot, L"C0001"), std::make_pair(true, false));
    ASSERT_EQ(0, ::chmod((root + "/C0001").c_str(), 0555));
    EXPECT_EQ(isLockFile(wroot, L"C0001"), std::make_pair(true, true));
    EXPECT_EQ(isLockFile(wroot, L"C0009"), std::make_pair(false, false));

    // Lock and unlock through the attribute; a lock asks for the kind's file-system version.
    ASSERT_EQ(0, ::chmod((root + "/C0001").c_str(), 0777));
    FsVersionMode mode = FS_VERSION_UNCHANGED;
    EXPECT_TRUE(lockContents(wroot, L"C0001", FS_VERSION_15, mode));
    EXPECT_EQ(mode, FS_VERSION_15);
    EXPECT_EQ(isLockFile(wroot, L"C0001"), std::make_pair(true, true));
    // Unlocking reads back unlocked under a mask that keeps write bits from group and others.
    const mode_t previousMask = ::umask(022);
    EXPECT_TRUE(unLockContents(wroot, L"C0001"));
    EXPECT_EQ(isLockFile(wroot, L"C0001"), std::make_pair(true, false));
    EXPECT_TRUE(lockContents(wroot, L"C0001", FS_VERSION_15, mode));
    EXPECT_TRUE(unLockContents(wroot, L"C0001"));
    ::umask(previousMask);
    EXPECT_EQ(isLockFile(wroot, L"C0001"), std::make_pair(true, false));
    mode = FS_VERSION_UNCHANGED;
    EXPECT_FALSE(lockContents(wroot, L"C0009", FS_VERSION_15, mode));
    EXPECT_EQ(mode, FS_VERSION_UNCHANGED);
    EXPECT_FALSE(unLockContents(wroot, L"C0009"));
    ASSERT_EQ(0, std::system(("rm -rf '" + root + "'").c_str()));
}

} // namespace
