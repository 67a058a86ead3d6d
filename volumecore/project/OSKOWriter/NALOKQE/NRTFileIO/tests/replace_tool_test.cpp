// vnt_disc R --replace on emulated volumes: the names after a partial run, a whole run, an injected
// allocation failure and bad command lines.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "../../AnnulusFileIO/tests/emulated_volume.h"
#include "kesto_files.h"

namespace {

// Each test starts with a 3-byte INDEX.XML on the volume and a 3000-byte replacement outside
// KESTO, so files() does not list the replacement.
class ReplaceToolTest : public disc_test::EmulatedVolumeTest {
protected:
    void SetUp() override
    {
        disc_test::EmulatedVolumeTest::SetUp();
        m_kesto = m_root + "/KESTO/";
        make({});
        std::system(("mkdir -p '" + m_kesto + "'").c_str());
        std::ofstream(m_kesto + "INDEX.XML", std::ios::binary) << "old";
        std::ofstream(m_parent + "/new.xml", std::ios::binary) << std::string(3000, 'n');
    }

    // The tool's output and exit status.
    std::pair<std::string, int> run(const std::string& arguments) const
    {
        // The arguments reach the shell as they are, so callers quote their own paths. Standard
        // error is dropped, and the comparisons see standard output only.
        const std::string command = std::string(VNT_DISC_PATH) + " '" + m_root + "' " + arguments + " 2>/dev/null";
        FILE* pipe = ::popen(command.c_str(), "r");
        std::string out;
        std::array<char, 256> chunk;
        while (pipe && std::fgets(chunk.data(), chunk.size(), pipe))
            out += chunk.data();
        // A pipe that never opened gives -1, which matches none of the expected exit codes.
        const int status = pipe ? ::pclose(pipe) : -1;
        return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    }
    std::set<std::string> files() const { return kesto_files::list(m_kesto); }
    std::string read(const std::string& name) const { return kesto_files::read(m_kesto + name); }

    std::string m_kesto;
};

TEST_F(ReplaceToolTest, RunsTheStepsAskedFor)
{
    const std::string replace = "--replace INDEX.XML '" + m_parent + "/new.xml'";
    // Stopping after step 4 leaves no file under the final name: the old one is set aside under
    // "$" and the new copy waits under "~".
    EXPECT_EQ(run(replace + " --steps 4"), std::make_pair(std::string("replace=0x00000000\n"), 0));
    EXPECT_EQ(files(), (std::set<std::string>{"$INDEX.XML", "~INDEX.XML"}));

    // The star stands outside the quotes so that the shell expands it, matching both the "$" and
    // the "~" name.
    std::system(("rm -f '" + m_kesto + "'*INDEX.XML").c_str());
    std::ofstream(m_kesto + "INDEX.XML", std::ios::binary) << "old";
    EXPECT_EQ(run(replace), std::make_pair(std::string("replace=0x00000000\n"), 0));
    EXPECT_EQ(files(), std::set<std::string>{"INDEX.XML"});
    EXPECT_EQ(read("INDEX.XML"), std::string(3000, 'n'));

    // This setting names no single allocation, unlike the "@k" form in the flush test. The code 28
    // returns as the low byte 0x1c of the result, and the tool still exits with 0: a failed
    // replacement shows only in the printed line.
    make({"fail=ADD_FILE_ALLOCATION:28"});
    std::ofstream(m_kesto + "INDEX.XML", std::ios::binary | std::ios::trunc) << "old";
    EXPECT_EQ(run(replace), std::make_pair(std::string("replace=0x8400001c\n"), 0));
    EXPECT_EQ(files(), std::set<std::string>{"INDEX.XML"});
    EXPECT_EQ(read("INDEX.XML"), "old");
}

// A folder standing under the new copy's name fails the copy: the old file stays, nothing moves.
TEST_F(ReplaceToolTest, FailedCopyLeavesTheOldFile)
{
    for (const std::string name : {"DISCMETA.XML", "DISCINFO.XML", "DISCINFO.BUP"}) {
        SCOPED_TRACE(name);
        std::ofstream(m_kesto + name, std::ios::binary) << "old " + name;
        // The inner folder x keeps the "~" folder from being empty, so a plain rmdir could not
        // clear it away.
        std::system(("mkdir -p '" + m_kesto + "~" + name + "/x'").c_str());
        EXPECT_EQ(run("--replace " + name + " '" + m_parent + "/new.xml'"),
                  std::make_pair(std::string("replace=0x84000016\n"), 0));
        // The blocking folder is missing from this set because files() does not report folders, so
        // it is checked with stat below.
        ASSERT_EQ(files(), (std::set<std::string>{"INDEX.XML", name}));
        EXPECT_EQ(read(name), "old " + name);
        struct stat folder {};
        EXPECT_EQ(::stat((m_kesto + "~" + name).c_str(), &folder), 0);
        EXPECT_TRUE(S_ISDIR(folder.st_mode));
        // Removes both the old file and the "~" folder, since the next round expects only
        // INDEX.XML beside its own file.
        std::system(("rm -rf '" + m_kesto + "'*" + name).c_str());
    }
}

TEST_F(ReplaceToolTest, RefusesBadCommandLines)
{
    const std::string file = " '" + m_parent + "/new.xml'";
    // The rows are a missing file argument, a clip file's name, a step number of 7, a --count
    // option and a new file that does not exist. Exit code 2 sets them apart from a replacement
    // that ran and failed, which exits with 0.
    const std::string rows[] = {"--replace INDEX.XML", "--replace C0001C01.SMI" + file,
                                "--replace INDEX.XML" + file + " --steps 7",
                                "--replace INDEX.XML" + file + " --count 2",
                                "--replace INDEX.XML '" + m_parent + "/missing'"};
    for (const std::string& arguments : rows) {
        EXPECT_EQ(run(arguments).second, 2) << arguments;
    }
    EXPECT_EQ(read("INDEX.XML"), "old");
}

} // namespace
