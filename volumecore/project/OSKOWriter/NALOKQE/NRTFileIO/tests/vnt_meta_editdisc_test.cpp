// vnt_meta --writer with the discmeta and smil kinds: the writers' results and stored files, and
// files that are no management files.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "smi_fixture.h"

namespace {

// Runs the vnt_meta executable through the shell on a throwaway volume folder and checks its exit
// code, its printed report and the file it stores. SetUp makes the KESTO and EDTR folders and an
// index built from the clips 5 and 6, which the edit list tests refer to. A test saves its input,
// calls tool() and then looks at the output through read(). Inputs are replaced or removed between
// runs, so the order of the steps within a test matters.
class VntMetaEditDiscTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vnt_editdiscXXXXXX";
        // mkdtemp fills in the X characters in place, so the pattern has to be a writable array
        // and root_ can take the name only afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        ASSERT_EQ(std::system(("mkdir -p '" + root_ + "/KESTO' '" + root_ + "/EDTR'").c_str()), 0);
        save("KESTO/INDEX.XML", idxtest::indexXml(idxtest::clipXml(5) + idxtest::clipXml(6)));
    }
    void TearDown() override { EXPECT_EQ(std::system(("rm -rf '" + root_ + "'").c_str()), 0); }

    void save(const std::string& name, const std::string& text)
    {
        std::ofstream file(root_ + "/" + name, std::ios::binary | std::ios::trunc);
        file << text;
    }
    std::string read(const std::string& name)
    {
        std::ifstream file(root_ + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // What the tool printed; its exit code in `exit`.
    std::string tool(const std::string& arguments, int& exit)
    {
        const std::string printed = root_ + "/printed.txt";
        const int status =
            std::system((std::string(VNT_META) + " " + arguments + " >'" + printed + "' 2>/dev/null").c_str());
        // std::system returns a wait status, not the exit code. A run that did not end by exiting
        // gives -1, which no exit code (0 to 255) can equal.
        exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return read("printed.txt");
    }

    std::string root_;
};

TEST_F(VntMetaEditDiscTest, DiscMeta)
{
    save("KESTO/DISCMETA.XML",
         "<DiscMeta xmlns=\"urn:schemas-merid:discMeta:ver.2.00\"><KestoIdRef "
         "value=\"0123456789ABCDEF0123456789ABCDEF\"/><UserDiscId value=\"u\"/><InitializedDate "
         "value=\"2024-01-02T03:04:05Z\"/></DiscMeta>");
    int exit = -1;
    std::string printed = tool("discmeta '" + root_ + "/KESTO/DISCMETA.XML' --writer --out '" + root_ + "/out.xml'", exit);
    EXPECT_EQ(exit, 0);
    // rfind from position 0 can match only at the very start, so the byte count after "written="
    // stays open.
    EXPECT_EQ(printed.rfind("writer=0x00000000\nwritten=", 0), 0u) << printed;
    const std::string text = read("out.xml");
    // The input has UserDiscId before InitializedDate; the reverse order here shows that the
    // writer sorts and does not just copy.
    EXPECT_LT(text.find("<InitializedDate"), text.find("<UserDiscId")) << text;

    ASSERT_EQ(unlink((root_ + "/KESTO/DISCMETA.XML").c_str()), 0);
    EXPECT_EQ(tool("discmeta '" + root_ + "/KESTO/DISCMETA.XML' --writer", exit), "writer=0x83000001\n");
    // A FIFO exists under the name but is no regular file, and a plain open for reading would wait
    // for a writer. The result has to be the one for a missing file.
    ASSERT_EQ(mkfifo((root_ + "/KESTO/DISCMETA.XML").c_str(), 0644), 0);
    EXPECT_EQ(tool("discmeta '" + root_ + "/KESTO/DISCMETA.XML' --writer", exit), "writer=0x83000001\n");
}

TEST_F(VntMetaEditDiscTest, EditList)
{
    const std::string in = "'" + root_ + "/EDTR/E0001E01.SMI' --writer --index '" + root_ + "/KESTO/INDEX.XML'";
    save("EDTR/E0001E01.SMI", smitest::smiDoc(smitest::refAt(6, 0, 10, 10) + smitest::refAt(5, 0, 10, 0)));
    int exit = -1;
    std::string printed = tool("smil " + in + " --out '" + root_ + "/out.smi'", exit);
    EXPECT_EQ(exit, 0);
    EXPECT_EQ(printed.rfind("writer=0x00000000\nwritten=", 0), 0u) << printed;
    const std::string text = read("out.smi");
    // The input lists clip 6 first, with 10 as its last argument, and clip 5 second, with 0; the
    // stored list has them the other way round.
    EXPECT_LT(text.find(smitest::smiSrc(5)), text.find(smitest::smiSrc(6))) << text;
    EXPECT_EQ(text.find("xmlns=\"\""), std::string::npos) << text;

    // Clip 9 is not in the index from SetUp, so the reference cannot be resolved.
    save("EDTR/E0001E01.SMI", smitest::smiDoc(smitest::refAt(9, 0, 10, 0)));
    EXPECT_EQ(tool("smil " + in, exit), "writer=0x8400000C\n");

    ASSERT_EQ(unlink((root_ + "/EDTR/E0001E01.SMI").c_str()), 0);
    EXPECT_EQ(tool("smil " + in, exit), "writer=0x83000001\n");
    ASSERT_EQ(mkfifo((root_ + "/EDTR/E0001E01.SMI").c_str(), 0644), 0);
    EXPECT_EQ(tool("smil " + in, exit), "writer=0x83000001\n");
}

// With the tool's data pool 200,000 items are read through; their slices outgrow it in the
// post-processing, a refusal of the library.
TEST_F(VntMetaEditDiscTest, ManyEditListItems)
{
    std::string items;
    // The last argument runs 0, 2, 4 up to 399998, in steps equal to the third argument.
    for (int i = 0; i < 200000; ++i)
        items += smitest::refAt(5, 0, 2, 2 * i);
    save("EDTR/E0001E01.SMI", smitest::smiDoc(items));
    int exit = -1;
    const std::string printed =
        tool("smil '" + root_ + "/EDTR/E0001E01.SMI' --writer --index '" + root_ + "/KESTO/INDEX.XML'", exit);
    EXPECT_EQ(exit, 1);
    EXPECT_EQ(printed, "writer=0x8400000C\n");
}

} // namespace
