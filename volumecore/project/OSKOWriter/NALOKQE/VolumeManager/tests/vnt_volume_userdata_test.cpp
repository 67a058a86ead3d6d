// vnt_volume userdata end to end on an emulated volume made by rvudfctl and vnt_volume init:
// folders and files in both areas, a file written in pieces read back, and paths leaving the area
// refused with nothing made outside the volume.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>

#include "../../AnnulusFileIO/tests/emulated_volume.h"
#include "vnt_volume_run.h"

namespace {

using vnt_run::vntQuote;
using vnt_run::vntRead;
using vnt_run::vntRun;

bool vudExists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

class VntVolumeUserDataTest : public disc_test::EmulatedVolumeTest {
protected:
    void SetUp() override
    {
        EmulatedVolumeTest::SetUp();
        // The free-space manager keeps 15 of the largest annuli free: a data zone of 400 MB.
        ASSERT_EQ(vntRun(std::string(RVUDFCTL) + " make " + vntQuote(m_root) + " zones=2 zone1_blocks=200000"), "");
        ASSERT_NE(vntRun(std::string(VNT_VOLUME) + " init " + vntQuote(m_root) + " --clips 1").find("result=0x00000000"),
                  std::string::npos);
        m_area = m_root + "/KESTO/USERDATA/";
    }
    // vnt_volume userdata R [--general] ARGS (quoted by the caller).
    std::string userdata(const std::string& options, const std::string& args)
    {
        return vntRun(std::string(VNT_VOLUME) + " userdata " + vntQuote(m_root) + " " + options + " " + args + " 2>/dev/null");
    }

    std::string m_area;
};

const std::string kVudOk = "result=0x00000000 repair=0\n";

TEST_F(VntVolumeUserDataTest, FoldersAndFilesOfBothAreas)
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(userdata("", "mkdir A"), kVudOk);
    EXPECT_TRUE(vudExists(m_area + "A"));
    // init made the general area's folder.
    EXPECT_EQ(userdata("--general", "mkdir A"), kVudOk);
    EXPECT_TRUE(vudExists(m_root + "/Dummies/A"));
    EXPECT_EQ(::umask(mask), mask);

    std::string bytes(5000000, '\0');
    std::mt19937 random(11);
    for (char& c : bytes)
        c = static_cast<char>(random());
    std::ofstream(m_parent + "/in", std::ios::binary) << bytes;
    EXPECT_EQ(userdata("", "put A/f " + vntQuote(m_parent + "/in")), kVudOk);
    EXPECT_EQ(userdata("", "get A/f " + vntQuote(m_parent + "/out")), kVudOk);
    EXPECT_TRUE(vntRead(m_parent + "/out") == bytes);
    EXPECT_EQ(userdata("", "attr A/f 1"), kVudOk);
    EXPECT_EQ(userdata("", "mv A/f A/g"), kVudOk);
    EXPECT_EQ(userdata("", "mv A B"), kVudOk);
    EXPECT_TRUE(vudExists(m_area + "B/g"));
    EXPECT_EQ(userdata("", "rm B/g"), kVudOk);
    EXPECT_EQ(userdata("", "rmdir B"), kVudOk);
    EXPECT_FALSE(vudExists(m_area + "B"));
    EXPECT_EQ(userdata("--general", "rmdir A"), kVudOk);
    EXPECT_EQ(userdata("--general", "rmdir A"), "result=0x8A000002 (RemoveDirectory error) repair=0\n");

    // A leading "/" is the area's top.
    std::ofstream(m_parent + "/hello") << "hello";
    EXPECT_EQ(userdata("--general", "put /hello.txt " + vntQuote(m_parent + "/hello")), kVudOk);
    EXPECT_EQ(vntRead(m_root + "/Dummies/hello.txt"), "hello");
    EXPECT_EQ(userdata("--general", "get hello.txt " + vntQuote(m_parent + "/back")), kVudOk);
    EXPECT_EQ(vntRead(m_parent + "/back"), "hello");
    EXPECT_EQ(userdata("--general", "rm /hello.txt"), kVudOk);
    EXPECT_FALSE(vudExists(m_root + "/Dummies/hello.txt"));
}

TEST_F(VntVolumeUserDataTest, PathsLeavingTheAreaAndOverlongOnesEndInCodes)
{
    ASSERT_EQ(::mkdir((m_parent + "/outside").c_str(), 0777), 0);
    ASSERT_EQ(::symlink((m_parent + "/outside").c_str(), (m_area + "L").c_str()), 0);
    std::ofstream(m_parent + "/in") << "data";
    const std::string absolute = vntQuote(m_parent + "/outside/x");
    for (const std::string& path : {std::string("../x"), absolute, std::string("A/../../x"), std::string("L/x")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(userdata("", "mkdir " + path), "result=0x8A000001 (CreateDirectory error) repair=0\n");
        EXPECT_EQ(userdata("", "put " + path + " " + vntQuote(m_parent + "/in")), "result=0x8B000003 (File open error.) repair=0\n");
    }
    EXPECT_EQ(vntRun("ls -A " + vntQuote(m_parent + "/outside")), "");
    EXPECT_FALSE(vudExists(m_root + "/KESTO/x"));

    std::string deep = "a";
    for (int level = 1; level < 10000; ++level)
        deep += "/a";
    EXPECT_EQ(userdata("", "mkdir " + deep), "result=0x8A000001 (CreateDirectory error) repair=0\n");
    EXPECT_EQ(userdata("", "mkdir A"), kVudOk);
    EXPECT_EQ(userdata("", "mv A " + std::string(65, 'n')), "result=0x8A000003 (MoveFile error) repair=0\n");
    EXPECT_TRUE(vudExists(m_area + "A"));
}

} // namespace
