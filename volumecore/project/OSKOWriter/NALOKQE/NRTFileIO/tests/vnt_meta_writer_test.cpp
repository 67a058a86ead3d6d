// vnt_meta --writer's dispatcher: the write target on IN's (or --index's) KESTO folder, the report
// line and the stored bytes written to OUT.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include <NRTFileIO/NRTMetaFileProvider.h>

#include "vnt_meta_writer.h"

namespace {

// What the test kind saw.
VntWriterRun g_seen;
// Kept apart from g_seen because it comes from the provider, not from the run. Only storeAndFail
// sets the two, so they hold what the latest "stores" run saw.
std::wstring g_seenKesto;

// Stores bytes and still reports a failure, so that a test can tell the writing of OUT from the
// success of the writer.
KQE_RESULT storeAndFail(const VntWriterRun& run, NRTMetaFileProvider& provider, FileBuffer& stored)
{
    g_seen = run;
    g_seenKesto = provider.getImpl()->getKestoPath();
    // A list of characters has no terminating zero: sizeof is 4, the number the report shows as
    // "written=4".
    static const unsigned char bytes[] = {'<', 'x', '/', '>'};
    stored.store(bytes, sizeof bytes);
    return 0x8400000a;
}

// The counterpart of storeAndFail: success with an empty buffer. It leaves the globals as they
// were.
KQE_RESULT storeNothing(const VntWriterRun&, NRTMetaFileProvider&, FileBuffer&)
{
    return 0;
}

// The lookup is given no length, so the entry with the null name has to stay last.
const VntWriterKind kTestKinds[] = {
    {"stores", 10, storeAndFail},
    {"empty", 10, storeNothing},
    {nullptr, 0, nullptr},
};

class VntMetaWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/vntwriter_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        m_root = tmpl;
        ASSERT_EQ(0, system(("mkdir -p '" + m_root + "/KESTO' '" + m_root + "/OTHER'").c_str()));
    }
    void TearDown() override { ASSERT_EQ(0, system(("rm -rf '" + m_root + "'").c_str())); }

    // The exit code and what the run printed.
    int run(const char* kind, const std::string& in, const std::string& index, const std::string& out,
            std::string& printed)
    {
        const VntWriterKind* entry = vntWriterFind(kTestKinds, kind);
        // An ASSERT cannot be used in a function that returns a value, so a missing entry is
        // recorded here and turned into -1 below, without a dispatch.
        EXPECT_NE(nullptr, entry);
        // The dispatcher runs in this process and prints to its stdout. Each capture has to be
        // ended by GetCapturedStdout before the next one starts.
        testing::internal::CaptureStdout();
        const int code = entry ? vntWriterDispatch(*entry, in, index, out) : -1;
        printed = testing::internal::GetCapturedStdout();
        return code;
    }

    std::string m_root;
};

TEST_F(VntMetaWriterTest, RunsTheKindOnTheVolumeOfItsKestoFolder)
{
    EXPECT_EQ(nullptr, vntWriterFind(kTestKinds, "alias-unknown"));
    std::string printed;
    const std::string out = m_root + "/out.xml";
    // IN need not exist: the tool opens nothing itself. A writer's failure is the exit status 1.
    ASSERT_EQ(1, run("stores", m_root + "/KESTO/ALIAS.XML", "", out, printed));
    // The code is printed as eight upper-case hex digits, and the four bytes are reported and
    // written although the writer failed.
    EXPECT_EQ("writer=0x8400000A\nwritten=4\n", printed);
    std::ifstream file(out, std::ios::binary);
    EXPECT_EQ("<x/>", std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
    EXPECT_EQ(m_root + "/KESTO/", g_seen.folder);
    EXPECT_EQ("ALIAS.XML", g_seen.name);
    EXPECT_EQ(m_root + "/KESTO/", g_seen.kesto);
    // Widening character by character is enough here, as the path made from the template is plain
    // ASCII.
    EXPECT_EQ(std::wstring(m_root.begin(), m_root.end()) + L"/KESTO/", g_seenKesto);

    // --index names the KESTO folder; IN may lie elsewhere on the volume.
    ASSERT_EQ(1, run("stores", m_root + "/OTHER/E0001E01.SMI", m_root + "/KESTO/INDEX.XML", "", printed));
    // With an empty OUT the report has no "written=" line at all, unlike the "written=0" of a run
    // that stored nothing.
    EXPECT_EQ("writer=0x8400000A\n", printed);
    // The folder follows IN while the KESTO folder follows the index.
    EXPECT_EQ(m_root + "/OTHER/", g_seen.folder);
    EXPECT_EQ(m_root + "/KESTO/", g_seen.kesto);
    EXPECT_EQ(m_root + "/KESTO/INDEX.XML", g_seen.index);

    // Nothing stored: OUT is not written.
    std::remove(out.c_str());
    // The first run left a file at this path, so it is removed beforehand; otherwise the access
    // check would find the old one.
    ASSERT_EQ(0, run("empty", m_root + "/KESTO/DISCMETA.XML", "", out, printed));
    EXPECT_EQ("writer=0x00000000\nwritten=0\n", printed);
    EXPECT_NE(0, access(out.c_str(), F_OK));
}

TEST_F(VntMetaWriterTest, RefusesAFolderThatIsNoKestoFolder)
{
    struct Case {
        std::string in;
        std::string index;
    };
    // In turn: IN lies in OTHER; the index lies in OTHER although IN would do; XKESTO merely ends
    // in the right letters, which a comparison without the separator would accept; a bare name has
    // no folder.
    const Case cases[] = {
        {m_root + "/OTHER/ALIAS.XML", ""},
        {m_root + "/KESTO/ALIAS.XML", m_root + "/OTHER/INDEX.XML"},
        {m_root + "/XKESTO/ALIAS.XML", ""},
        {"ALIAS.XML", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in + " " + c.index);
        std::string printed;
        // Status 2 is a refusal before the kind runs, so not even the "writer=" line appears; a
        // writer that ran and failed gives 1.
        EXPECT_EQ(2, run("stores", c.in, c.index, "", printed));
        EXPECT_EQ("", printed);
    }
}

TEST_F(VntMetaWriterTest, ToolRefusesAKindWithoutWriter)
{
    const std::string command = std::string(VNT_META) + " mediapro '" + m_root + "/KESTO/X.XML' --writer 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(2, WEXITSTATUS(status));
}

// The tool's index kind: the volume check with its options, and the stored index for --out; a
// volume's path beyond ASCII is UTF-8, a path that is no UTF-8 refused.
TEST_F(VntMetaWriterTest, ToolChecksAVolumeIndex)
{
    const std::string index = m_root + "/KESTO/INDEX.XML";
    const std::string out = m_root + "/out.xml";
    auto tool = [&](const std::string& in, const std::string& options, std::string& printed) {
        // The path is quoted because one volume name holds a blank; the options are not, so that
        // the shell splits them into arguments.
        const std::string command = std::string(VNT_META) + " index '" + in + "' " + options + " 2>/dev/null";
        // The caller passes the same string for every run, so text of the run before has to go.
        printed.clear();
        FILE* pipe = popen(command.c_str(), "r");
        EXPECT_NE(nullptr, pipe);
        if (!pipe)
            return -1;
        char line[512];
        while (std::fgets(line, sizeof line, pipe))
            printed += line;
        // pclose waits for the tool and returns its wait status; the loop above has read the
        // output to its end by then.
        const int status = pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before it is copied or read by the tool.
    std::ofstream(index) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<indexFile "
                            "xmlns=\"urn:schemas-merid:index:ver.2.00\" kestoId=\"0123456789ABCDEF0123456789ABCDEF\">"
                            "<clipTable path=\"/KESTO/CLPR/\"/><editlistTable path=\"/KESTO/EDTR/\"/></indexFile>\n";
    // A volume named in Japanese with a blank.
    const std::string named = m_root + "/\u30DC\u30EA\u30E5\u30FC\u30E0 1";
    ASSERT_EQ(0, system(("mkdir -p '" + named + "/KESTO' && cp '" + index + "' '" + named + "/KESTO/'").c_str()));
    const struct {
        std::string in;
        const char* options;
    } runs[] = {{index, "--writer"}, {index, "--writer --mixed 0 --zorv 0 --osko23"}, {named + "/KESTO/INDEX.XML", "--writer"}};
    std::string printed;
    for (const auto& run : runs) {
        SCOPED_TRACE(run.in + " " + run.options);
        // Removes the output of the previous round, so that the text read below can only come from
        // this run.
        std::remove(out.c_str());
        ASSERT_EQ(0, tool(run.in, std::string(run.options) + " --out '" + out + "'", printed));
        EXPECT_NE(std::string::npos, printed.find("writer=0x00000000\n"));
        std::ifstream file(out, std::ios::binary);
        const std::string stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_NE(std::string::npos, stored.find("<clipTable path=\"/KESTO/CLPR/\"/>"));
        EXPECT_EQ(std::string::npos, stored.find("xmlns=\"\""));
    }
    // A writer's failure exits 1; a path that is no UTF-8 is refused.
    std::ofstream(index, std::ios::trunc) << "<indexFile/>";
    // A bare root without namespace, id or tables is read but fails the check.
    ASSERT_EQ(1, tool(index, "--writer", printed));
    EXPECT_NE(std::string::npos, printed.find("writer=0x8400000F\n"));
    std::remove(index.c_str());
    ASSERT_EQ(1, tool(index, "--writer --out '" + out + "'", printed));
    EXPECT_EQ(printed, "writer=0x83000001\nwritten=0\n");
    // The byte FF cannot occur in UTF-8. The folder is really made, so the refusal is not due to a
    // missing path.
    ASSERT_EQ(0, system(("mkdir -p '" + m_root + "/\xFF/KESTO'").c_str()));
    EXPECT_EQ(2, tool(m_root + "/\xFF/KESTO/INDEX.XML", "--writer", printed));
    EXPECT_EQ(printed, "");
    // In turn: a value of 2 where 0 was accepted above, an option without --writer, and a value
    // after the plain switch --osko23.
    for (const char* refused : {"--writer --zorv 2", "--mixed 1", "--writer --osko23 1"}) {
        SCOPED_TRACE(refused);
        // The index file is gone by now, which alone would give 1 as above; 2 shows that the
        // options are refused first.
        EXPECT_EQ(2, tool(index, refused, printed));
    }
}

} // namespace
