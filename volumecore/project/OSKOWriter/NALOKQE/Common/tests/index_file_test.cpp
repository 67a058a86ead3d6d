// The volume index read into memory: the backup copy, each load the caller's own and the empty path.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "NALOKQE/IndexFile.h"

namespace {

// Exercises IndexFile on a real temporary folder that SetUp creates and TearDown removes. The
// tests write INDEX.XML and INDEX.BUP by hand, load them through loadIndexFile with the folder as
// a wide string, and compare the result byte for byte through text(). A null result means that
// neither copy could be used. IndexFile::clear() runs before and after each test, so that no test
// starts from what an earlier one loaded.
class IndexFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        IndexFile::clear();
        char tmpl[] = "/tmp/indexfile_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // The trailing slash lets dir + name form a path directly; the loader is given the folder
        // in the same form.
        dir = std::string(tmpl) + "/";
    }
    void TearDown() override
    {
        IndexFile::clear();
        // rmdir removes only an empty folder, so both files go first; a file the test never wrote
        // is simply not found.
        for (const char* name : {"INDEX.XML", "INDEX.BUP"})
            std::remove((dir + name).c_str());
        rmdir(dir.c_str());
    }

    void write(const std::string& name, const std::string& text) const
    {
        std::ofstream(dir + name, std::ios::binary) << text;
    }
    static std::string text(const IndexFile* file)
    {
        // The explicit size makes the comparison cover all the loaded bytes, with no need for a
        // terminating zero.
        return std::string(reinterpret_cast<const char*>(file->getData()), file->getSize());
    }
    // Widening character by character holds only for ASCII, which the /tmp template guarantees.
    std::wstring kesto() const { return std::wstring(dir.begin(), dir.end()); }

    std::string dir;
};

TEST_F(IndexFileTest, EachLoadReadsTheVolumeAndIsTheCallersOwn)
{
    char other[] = "/tmp/indexfile_XXXXXX";
    ASSERT_NE(mkdtemp(other), nullptr);
    const std::string otherDir = std::string(other) + "/";
    std::ofstream(otherDir + "INDEX.XML", std::ios::binary) << "<other/>";
    write("INDEX.XML", "<index/>");

    // Loads of two volumes, one after the other, each keep their own bytes.
    const auto first = IndexFile::loadIndexFile(kesto().c_str());
    const auto second = IndexFile::loadIndexFile(std::wstring(otherDir.begin(), otherDir.end()).c_str());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(text(&*second), "<other/>");
    // Read after the second load on purpose: a buffer shared by both loads would hold <other/> by
    // now.
    EXPECT_EQ(text(&*first), "<index/>");

    // A later load of the same volume sees what it holds now; the earlier one is unchanged.
    write("INDEX.XML", "<changed/>");
    const auto again = IndexFile::loadIndexFile(kesto().c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(text(&*again), "<changed/>");
    EXPECT_EQ(text(&*first), "<index/>");
    // A missing file gives null and must leave the loads already handed out untouched.
    EXPECT_EQ(IndexFile::getIndex(dir + "NOSUCH.XML"), nullptr);
    EXPECT_EQ(text(&*first), "<index/>");

    std::remove((otherDir + "INDEX.XML").c_str());
    rmdir(other);
}

TEST_F(IndexFileTest, FallsBackToTheBackupCopy)
{
    struct Case {
        const char* name;
        bool writeXml;
        const char* xml;
        bool writeBup;
        const char* expected;  // null: no file
    };
    const Case cases[] = {
        {"missing index", false, "", true, "<bup/>"},
        {"empty index", true, "", true, "<bup/>"},
        {"both", true, "<xml/>", true, "<xml/>"},
        {"neither", false, "", false, nullptr},
        {"empty backup", false, "", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IndexFile::clear();
        std::remove((dir + "INDEX.XML").c_str());
        std::remove((dir + "INDEX.BUP").c_str());
        if (c.writeXml)
            write("INDEX.XML", c.xml);
        // With writeBup set and no expected text, an empty backup is written, which has to count
        // as no file at all.
        if (c.writeBup)
            write("INDEX.BUP", c.expected ? c.expected : "");
        const auto file = IndexFile::loadIndexFile(kesto().c_str());
        if (c.expected == nullptr) {
            EXPECT_EQ(file, nullptr);
        } else {
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(text(&*file), c.expected);
        }
    }
}

TEST_F(IndexFileTest, RefusesHostileIndexFilesAtOnce)
{
    // A FIFO or a huge (sparse) INDEX.XML is not read; the backup copy serves, else nothing.
    const std::string xml = dir + "INDEX.XML";
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "fifo" : "200 MB");
        IndexFile::clear();
        std::remove(xml.c_str());
        std::remove((dir + "INDEX.BUP").c_str());
        if (fifo) {
            ASSERT_EQ(mkfifo(xml.c_str(), 0600), 0);
        } else {
            write("INDEX.XML", "");
            // truncate extends the file with a hole, so it reports 209715200 bytes without taking
            // that space on the disk.
            ASSERT_EQ(truncate(xml.c_str(), 200LL * 1024 * 1024), 0);
        }
        // No backup exists yet, so the answer is null. A blocking open of a FIFO without a writer
        // would hang here, so returning at all is part of the check.
        EXPECT_EQ(IndexFile::loadIndexFile(kesto().c_str()), nullptr);
        write("INDEX.BUP", "<bup/>");
        const auto file = IndexFile::loadIndexFile(kesto().c_str());
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(text(&*file), "<bup/>");
    }
}

TEST_F(IndexFileTest, EmptyPathNamesNoVolume)
{
    // An INDEX.XML in the working directory is not read for an empty or missing path.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The working directory belongs to the whole process, so the old one is kept in cwd and
    // restored at the end.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    write("INDEX.XML", "<index/>");
    EXPECT_EQ(IndexFile::loadIndexFile(L""), nullptr);
    EXPECT_EQ(IndexFile::loadIndexFile(static_cast<const wchar_t*>(nullptr)), nullptr);
    // The same folder named explicitly does load, which shows that the two null results above came
    // from the path and not from a missing file.
    EXPECT_NE(IndexFile::loadIndexFile(L"./"), nullptr);
    ASSERT_EQ(chdir(cwd), 0);
}

} // namespace
