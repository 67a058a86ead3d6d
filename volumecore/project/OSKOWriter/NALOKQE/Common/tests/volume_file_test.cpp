// Bounded reading of volume files: only regular files below the limit are read, nothing blocks.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "NALOKQE/VolumeFile.h"

namespace {

class VolumeFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/volumefile_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";
    }
    void TearDown() override
    {
        for (const std::string& name : made)
            std::remove((dir + name).c_str());
        rmdir((dir + "folder").c_str());
        rmdir(dir.c_str());
    }
    std::string file(const std::string& name, const std::string& text)
    {
        std::ofstream(dir + name, std::ios::binary) << text;
        made.push_back(name);
        return dir + name;
    }
    // A sparse file of the given size: no disk space, no bytes written.
    std::string sparse(const std::string& name, off_t size)
    {
        const std::string path = file(name, "");
        EXPECT_EQ(truncate(path.c_str(), size), 0);
        return path;
    }

    std::string dir;
    std::vector<std::string> made;
};

TEST_F(VolumeFileTest, ReadsRegularFilesWhole)
{
    std::vector<unsigned char> bytes{1, 2, 3};
    ASSERT_TRUE(VolumeFile::read(file("A.XML", "<alias/>"), bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "<alias/>");
    EXPECT_TRUE(VolumeFile::isReadable(dir + "A.XML"));

    ASSERT_TRUE(VolumeFile::read(file("EMPTY.XML", ""), bytes));
    EXPECT_TRUE(bytes.empty());

    // A symbolic link to a regular file is followed.
    ASSERT_EQ(symlink((dir + "A.XML").c_str(), (dir + "LINK.XML").c_str()), 0);
    made.push_back("LINK.XML");
    ASSERT_TRUE(VolumeFile::read(dir + "LINK.XML", bytes));
    EXPECT_EQ(bytes.size(), 8u);
}

TEST_F(VolumeFileTest, RefusesWhatIsNotASmallRegularFile)
{
    ASSERT_EQ(mkfifo((dir + "FIFO.XML").c_str(), 0600), 0);
    made.push_back("FIFO.XML");
    ASSERT_EQ(mkdir((dir + "folder").c_str(), 0700), 0);
    sparse("HUGE.XML", 200LL * 1024 * 1024);
    sparse("LIMIT.XML", static_cast<off_t>(VolumeFile::kMaxSize));

    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"fifo without writer", dir + "FIFO.XML"},
        {"directory", dir + "folder"},
        {"200 MB", dir + "HUGE.XML"},
        {"exactly the limit", dir + "LIMIT.XML"},
        {"missing", dir + "NOSUCH.XML"},
        {"character device", "/dev/zero"},
        {"empty path", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes{1};
        EXPECT_FALSE(VolumeFile::read(c.path, bytes));
        EXPECT_TRUE(bytes.empty());
        EXPECT_EQ(bytes.capacity(), 1u);  // nothing was allocated for the refused file
        EXPECT_FALSE(VolumeFile::isReadable(c.path));
    }

    // One byte below the limit passes the check (not read: the test allocates nothing that large).
    sparse("BELOW.XML", static_cast<off_t>(VolumeFile::kMaxSize - 1));
    EXPECT_TRUE(VolumeFile::isReadable(dir + "BELOW.XML"));
}

TEST_F(VolumeFileTest, StaysInsideTheVolumeItsPathNames)
{
    // dir/vol is a volume; dir/secret.xml lies outside it.
    const std::string outside = file("secret.xml", "<secret/>");
    ASSERT_EQ(mkdir((dir + "vol").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "vol/KESTO").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "vol/KESTO/CLPR").c_str(), 0700), 0);
    file("vol/KESTO/MEDIAPRO.XML", "<in/>");
    const struct {
        const char* link;
        std::string target;
        bool read;
    } cases[] = {
        {"vol/KESTO/INDEX.XML", outside, false},
        {"vol/KESTO/INDEX.BUP", "../../secret.xml", false},
        {"vol/KESTO/CLPR/C0001M01.XML", "/dev/zero", false},
        {"vol/KESTO/ALIAS.XML", "MEDIAPRO.XML", true},
        {"vol/KESTO/CLPR/C0002M01.XML", "../MEDIAPRO.XML", true},
        // Outside any KESTO folder a file is kept to its own folder.
        {"vol/LINK.XML", outside, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        ASSERT_EQ(symlink(c.target.c_str(), (dir + c.link).c_str()), 0);
        made.push_back(c.link);
        std::vector<unsigned char> bytes;
        EXPECT_EQ(VolumeFile::read(dir + c.link, bytes), c.read);
        EXPECT_EQ(VolumeFile::isReadable(dir + c.link), c.read);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.read ? "<in/>" : "");
    }
    for (const std::string& name : made)
        std::remove((dir + name).c_str());
    for (const char* folder : {"vol/KESTO/CLPR", "vol/KESTO", "vol"})
        rmdir((dir + folder).c_str());
}

// A new file is made where a file belongs whatever stood under its name, never through it: what is
// no folder is removed first (a link is not followed, a FIFO not opened); a folder is refused and
// left as it was.
TEST_F(VolumeFileTest, ANewFileTakesThePlaceOfWhatStoodThereWithoutFollowingIt)
{
    const std::string outside = file("OUTSIDE", "kept outside");
    const struct {
        const char* name;
        std::string setup; // shell, run in the folder, making "~A.XML"
        bool made;
    } rows[] = {
        {"nothing there", "true", true},
        {"a longer file left by an earlier step", "printf 'old bytes, longer than the new' > '~A.XML'", true},
        {"a link out", "ln -s '" + outside + "' '~A.XML'", true},
        {"a dangling link", "ln -s '" + dir + "none/x' '~A.XML'", true},
        {"a link to itself", "ln -s '~A.XML' '~A.XML'", true},
        {"a link to a device", "ln -s /dev/zero '~A.XML'", true},
        {"a FIFO", "mkfifo '~A.XML'", true},
        {"an empty folder", "mkdir '~A.XML'", false},
        {"a folder with a file", "mkdir '~A.XML' && echo x > '~A.XML/f'", false},
    };
    const std::string path = dir + "~A.XML";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(std::system(("cd '" + dir + "' && rm -rf '~A.XML' && " + row.setup).c_str()), 0);
        ::alarm(300); // a wait ends the run here (far above the slowest run)
        const int fd = VolumeFile::createNew(path, O_WRONLY, 0644);
        const int error = errno;
        ::alarm(0);
        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        if (row.made) {
            ASSERT_GE(fd, 0) << error;
            EXPECT_TRUE(S_ISREG(info.st_mode));
            EXPECT_EQ(info.st_size, 0);
            EXPECT_TRUE(VolumeFile::writeAndSync(fd, "new", 3));
            ::close(fd);
            std::vector<unsigned char> bytes;
            ASSERT_TRUE(VolumeFile::read(path, bytes));
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new");
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(error, EISDIR);
            EXPECT_TRUE(S_ISDIR(info.st_mode));
        }
        std::vector<unsigned char> kept;
        ASSERT_TRUE(VolumeFile::read(outside, kept));
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "kept outside");
    }
    ASSERT_EQ(std::system(("rm -rf '" + path + "'").c_str()), 0);
}

} // namespace
