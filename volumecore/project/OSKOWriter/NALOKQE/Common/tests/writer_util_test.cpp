// The writer utilities: the recording's time snapshot and the short-UMID helpers.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <OSKOWriter/OSKOCacheReader.h>

#include "NALOKQE/WriterUtil.h"
#include "paused_child.h"

namespace {

bool sameTime(const MXFTimestamp& a, const MXFTimestamp& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second && a.quarterMilliseconds == b.quarterMilliseconds;
}

TEST(WriterUtilTest, TimeSnapshotHoldsUntilReset)
{
    Util::TimeNow::clear();
    const MXFTimestamp first = Util::TimeNow::get();
    EXPECT_GE(first.year, 2020);
    EXPECT_EQ(first.quarterMilliseconds, 0);
    EXPECT_TRUE(sameTime(Util::TimeNow::get(), first));
    Util::TimeNow::reset();
    EXPECT_GE(Util::TimeNow::get().year, first.year);
    Util::TimeNow::clear();
}

TEST(WriterUtilTest, FileVersionIsEmptyOnThisPlatform)
{
    EXPECT_EQ(Util::getFileVersionString(), "");
}

TEST(WriterUtilTest, ShortUmidIsBytesTenToThirtyOne)
{
    unsigned char umid32[32];
    for (int i = 0; i < 32; ++i)
        umid32[i] = static_cast<unsigned char>(i);
    unsigned char umid22[22];
    Util::cpyUmid22_32(umid22, umid32);
    EXPECT_EQ(umid22[0], 10);
    EXPECT_EQ(umid22[21], 31);
    EXPECT_EQ(Util::getUmid22from32(umid32), umid32 + 10);
    EXPECT_TRUE(Util::equalUmid22_32(umid22, umid32));

    // The first ten bytes are not compared; the others are.
    std::memset(umid32, 0xEE, 10);
    EXPECT_TRUE(Util::equalUmid22_32(umid22, umid32));
    umid32[31] ^= 1;
    EXPECT_FALSE(Util::equalUmid22_32(umid22, umid32));

    char text[32] = {};
    std::memcpy(text + 10, umid22, 22);
    EXPECT_TRUE(Util::equalUmid22_32(umid22, text));

    unsigned char copy[32] = {};
    Util::cpyUmid32_32(copy, umid32);
    EXPECT_EQ(std::memcmp(copy, umid32, 32), 0);
}

} // namespace

namespace {

// A fresh folder below /tmp, removed with everything in it at the end.
class UtilFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/writerutil_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        m_root = tmpl;
        m_wroot = std::wstring(m_root.begin(), m_root.end());
    }
    void TearDown() override { ASSERT_EQ(0, std::system(("rm -rf '" + m_root + "'").c_str())); }
    void touch(const std::string& name) { std::ofstream(m_root + "/" + name) << "x"; }
    bool exists(const std::string& name) const
    {
        struct stat info {};
        return ::lstat((m_root + "/" + name).c_str(), &info) == 0;
    }

    std::string m_root;
    std::wstring m_wroot;
};

} // namespace

TEST_F(UtilFolderTest, FileAndFolderOperations)
{
    EXPECT_TRUE(Util::createFolder(m_wroot + L"/C0001"));
    EXPECT_TRUE(Util::createFolder(m_wroot + L"/C0001"));  // exists already
    // A link to a folder in its place is not taken for the folder.
    ASSERT_EQ(0, ::symlink((m_root + "/C0001").c_str(), (m_root + "/~E0002").c_str()));
    EXPECT_FALSE(Util::createFolder(m_wroot + L"/~E0002"));
    EXPECT_FALSE(Util::createFolder(m_wroot + L"/none/C0002"));
    EXPECT_FALSE(Util::createFolder(m_wroot + std::wstring(L"/C\0x", 4)));
    struct stat info {};
    ASSERT_EQ(0, ::stat((m_root + "/C0001").c_str(), &info));
    EXPECT_EQ(info.st_mode & 0777, 0777u);

    touch("C0001/C0001V01.MXF");
    EXPECT_TRUE(Util::isFileExist(m_wroot + L"/C0001/C0001V01.MXF"));
    EXPECT_TRUE(Util::isFileExist(m_wroot + L"/C0001"));
    EXPECT_FALSE(Util::isFileExist(m_wroot + L"/C0001/none"));
    EXPECT_TRUE(Util::renameFile(m_wroot + L"/C0001/C0001V01.MXF", m_wroot + L"/C0001/C0003V01.MXF"));
    EXPECT_FALSE(Util::renameFile(m_wroot + L"/C0001/C0001V01.MXF", m_wroot + L"/C0001/x"));
    EXPECT_TRUE(exists("C0001/C0003V01.MXF"));
    EXPECT_TRUE(Util::deleteFile(m_wroot + L"/C0001/C0003V01.MXF"));
    EXPECT_FALSE(Util::deleteFile(m_wroot + L"/C0001/C0003V01.MXF"));
}

TEST_F(UtilFolderTest, FolderListingsAndDeletion)
{
    ASSERT_TRUE(Util::createFolder(m_wroot + L"/EDTR"));
    ASSERT_TRUE(Util::createFolder(m_wroot + L"/EDTR/E0001"));
    touch("EDTR/E0001E01.SMI");
    touch("EDTR/E0001M01.XML");
    ASSERT_EQ(0, ::symlink("/etc", (m_root + "/EDTR/link").c_str()));
    std::vector<std::wstring> files;
    std::vector<std::wstring> folders;
    const Util::FolderList list(m_wroot + L"/EDTR");
    ASSERT_TRUE(list.getFileList(files, L"*.*"));
    ASSERT_TRUE(list.getSubFolderList(folders, L"*.*"));
    EXPECT_EQ(files.size(), 2u);
    EXPECT_EQ(folders, std::vector<std::wstring>{L"E0001"});
    EXPECT_FALSE(Util::FolderList(m_wroot + L"/none").getFileList(files, L"*.*"));

    // The files and the link go (the link's target untouched), the sub-folder stays, and so does
    // the folder.
    EXPECT_TRUE(Util::holdsSubFolder(m_wroot + L"/EDTR"));
    EXPECT_FALSE(Util::deleteFolder(m_wroot + L"/EDTR"));
    EXPECT_FALSE(exists("EDTR/E0001E01.SMI"));
    EXPECT_FALSE(exists("EDTR/link"));
    EXPECT_TRUE(exists("EDTR/E0001"));
    EXPECT_FALSE(Util::holdsSubFolder(m_wroot + L"/EDTR/E0001"));
    EXPECT_TRUE(Util::deleteFolder(m_wroot + L"/EDTR/E0001"));  // empty: only the folder
    EXPECT_FALSE(exists("EDTR/E0001"));
    EXPECT_FALSE(Util::deleteFolder(m_wroot + L"/none"));
}

// The folder a deletion lists is the folder whose entries it removes: when a link to another
// folder takes its place between the listing and the first removal (the deletion stopped before
// that step), the other folder keeps its files and the link stays.
TEST_F(UtilFolderTest, AFolderReplacedByALinkDuringItsDeletionLeavesTheLinkedFolderAlone)
{
    for (const wchar_t* folder : {L"/C0002", L"/outside"})
        ASSERT_TRUE(Util::createFolder(m_wroot + folder));
    for (const char* name : {"C0002/C0002C01.SMI", "C0002/C0002V01.MXF", "outside/C0002C01.SMI",
                             "outside/C0002V01.MXF"})
        touch(name);
    ::alarm(300); // a child that never ends ends the run here
    int stops = 0;
    const int status = paused_child::run([this] { return Util::deleteFolder(m_wroot + L"/C0002") ? 0 : 1; },
                                         [&](int stop) {
                                             stops = stop;
                                             if (stop != 1)
                                                 return;
                                             ::rename((m_root + "/C0002").c_str(), (m_root + "/moved").c_str());
                                             ::symlink((m_root + "/outside").c_str(), (m_root + "/C0002").c_str());
                                         });
    ::alarm(0);
    EXPECT_GE(stops, 1);
    EXPECT_TRUE(exists("outside/C0002C01.SMI"));
    EXPECT_TRUE(exists("outside/C0002V01.MXF"));
    EXPECT_FALSE(exists("moved/C0002C01.SMI"));
    EXPECT_FALSE(exists("moved/C0002V01.MXF"));
    // The folder's own removal finds the link in its place and fails.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    struct stat info {};
    ASSERT_EQ(::lstat((m_root + "/C0002").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST(WriterUtilTest, CacheReaderIsKeptProcessWide)
{
    EXPECT_EQ(Util::getOSKOCacheReader(), nullptr);
    auto* reader = reinterpret_cast<OSKOWriter::OSKOCacheReader*>(0x1000);
    Util::setOSKOCacheReader(reader);
    EXPECT_EQ(Util::getOSKOCacheReader(), reader);
    Util::setOSKOCacheReader(nullptr);
}
