// Driver entry point: the default answer and an installed driver.
#include <platform/fsctl.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

TEST(Fsctl, DefaultAnswersNotATypewriter)
{
    platform::RVFS_SPACE_ENTRIES_BUFFER record{nullptr, 0};
    // Cleared first so that the ENOTTY checked below must come from this call.
    errno = 0;
    EXPECT_EQ(platform::fsctl("/tmp", platform::RVFSCTL_GET_FILE_ALLOCATION, &record, 0), -1);
    EXPECT_EQ(errno, ENOTTY);
}

TEST(Fsctl, InstalledDriverReceivesRequestsUntilRemoved)
{
    std::string seen;
    platform::setFsctlDriver([&seen](const char* path, std::uint32_t request, void* record, unsigned int) {
        seen = path;
        // Writing through the untyped pointer shows that the caller's own record reaches the
        // driver: the 3 set here is read back after the call.
        static_cast<platform::RVFS_SPACE_ENTRIES_BUFFER*>(record)->TotalSpaceCount = 3;
        return request == platform::RVFSCTL_GET_FILE_ALLOCATION ? 0 : -1;
    });
    platform::RVFS_SPACE_ENTRIES_BUFFER record{nullptr, 0};
    EXPECT_EQ(platform::fsctl("/Volumes/V/f", platform::RVFSCTL_GET_FILE_ALLOCATION, &record, 0), 0);
    EXPECT_EQ(record.TotalSpaceCount, 3u);
    EXPECT_EQ(seen, "/Volumes/V/f");
    // An empty function uninstalls the driver. The lambda holds seen by reference, so it must not
    // stay installed past this test.
    EXPECT_TRUE(platform::setFsctlDriver({}));
    errno = 0;
    EXPECT_EQ(platform::fsctl("/x", platform::RVFSCTL_GET_FILE_ALLOCATION, &record, 0), -1);
    EXPECT_EQ(errno, ENOTTY);
}
