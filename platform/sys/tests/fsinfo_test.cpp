// File-system facts of a path: emulated volumes at any depth, the mount table elsewhere.
#include <platform/fsinfo.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

TEST(FsInfo, EmulatedVolumeRootTypeAndMountPoint)
{
    char folder[] = "/tmp/fsinfo_test_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string top = folder;
    const std::string root = top + "/a/b/c";
    ASSERT_EQ(std::system(("mkdir -p '" + root + "/.rvudf' '" + root + "/CLPR/C0001'").c_str()), 0);
    const std::string file = root + "/CLPR/C0001/C0001V01.MXF";
    std::ofstream(file) << "x";
    EXPECT_EQ(platform::discVolumeRoot(file), root);
    EXPECT_EQ(platform::discVolumeRoot(root), root);
    EXPECT_EQ(platform::discVolumeRoot(root + "/CLPR/./C0001/../C0001/"), root);
    EXPECT_EQ(platform::discVolumeRoot(top + "/a/b"), "");
    EXPECT_EQ(platform::discVolumeRoot(""), "");
    // The root resolved whatever names it: through a link, or a ".." taken from a linked folder
    // (top/up/.. is top/a/b, one folder above top/up read as text); below it the path as given.
    ASSERT_EQ(::symlink(root.c_str(), (top + "/link").c_str()), 0);
    ASSERT_EQ(::symlink((root + "/CLPR").c_str(), (top + "/up").c_str()), 0);
    for (const std::string& named : {top + "/link", top + "/up/../../c", top + "/link/CLPR/../../c"}) {
        const auto location = platform::discVolumeLocation(named + "/CLPR/C0001/C0001V01.MXF");
        ASSERT_TRUE(location.has_value()) << named;
        EXPECT_EQ(location->root, root);
        EXPECT_EQ(location->path, file);
    }
    ASSERT_EQ(::symlink(file.c_str(), (root + "/CLPR/l.MXF").c_str()), 0);
    EXPECT_EQ(platform::discVolumeLocation(top + "/link/CLPR/l.MXF")->path, root + "/CLPR/l.MXF");
    EXPECT_EQ(platform::mountPoint(file), root);
    // Without settings the type name cannot be read; with them it is fstype or the default.
    EXPECT_EQ(platform::fileSystemTypeName(file), std::nullopt);
    std::ofstream(root + "/.rvudf/volume.conf") << "zones=2\n";
    EXPECT_EQ(platform::fileSystemTypeName(file), "RVUDF");
    std::ofstream(root + "/.rvudf/volume.conf") << "# comment\nfstype = MeridVFS\n";
    EXPECT_EQ(platform::fileSystemTypeName(file), "MeridVFS");
    // A marker that is a link is no marker.
    ASSERT_EQ(::symlink((root + "/.rvudf").c_str(), (top + "/a/.rvudf").c_str()), 0);
    EXPECT_EQ(platform::discVolumeRoot(top + "/a/x"), "");
    // Outside a volume the mount table answers; the mount point is kept as it is written.
    EXPECT_TRUE(platform::fileSystemTypeName(top).has_value());
    const auto point = platform::mountPoint(top);
    ASSERT_TRUE(point.has_value());
    EXPECT_EQ(top.compare(0, point->size(), *point), 0);
    EXPECT_EQ(platform::fileSystemTypeName(top + "/missing"), std::nullopt);
    EXPECT_EQ(platform::mountPoint("/proc/self"), std::string("/proc"));
    std::system(("rm -rf '" + top + "'").c_str());
}

TEST(FsInfo, KeyValueFileIsBoundedAndStrict)
{
    char path[] = "/tmp/fsinfo_kv_XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    std::ofstream(path, std::ios::trunc) << "a=1\n\n b = two words \nc=\n";
    const auto lines = platform::readKeyValueFile(path, 100);
    ASSERT_TRUE(lines.has_value());
    ASSERT_EQ(lines->size(), 3u);
    EXPECT_EQ((*lines)[1].second, "two words");
    EXPECT_EQ(platform::readKeyValueFile(path, 5), std::nullopt);
    std::ofstream(path, std::ios::trunc) << "a=1\nno equals\n";
    EXPECT_EQ(platform::readKeyValueFile(path, 100), std::nullopt);
    std::ofstream(path, std::ios::trunc) << "=1\n";
    EXPECT_EQ(platform::readKeyValueFile(path, 100), std::nullopt);
    std::remove(path);
    EXPECT_EQ(platform::readKeyValueFile(path, 100), std::nullopt);
}

} // namespace
