// A host program that made no writer and started nothing itself calls the volume functions, the
// editors, the disc metadata's parse and the volume API on a volume the tools made: each goes
// through, as it does for the tools.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace {

// Runs the command through the shell and returns its standard output; messages on standard error
// are included only where the command redirects them itself. status receives the raw wait status
// from pclose, not an exit code: 0 means a normal exit with 0, anything else needs WIFEXITED and
// WEXITSTATUS, and -1 also stands for a pipe that could not be opened.
std::string firstUseOutput(const std::string& command, int& status)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return out;
    }
    char buffer[512];
    // Reads until the command closes its output, and only then calls pclose. A line longer than
    // 511 characters arrives in pieces that the appending joins again.
    while (std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    status = ::pclose(pipe);
    return out;
}

// lstat does not follow links, so a dangling symbolic link counts as existing.
bool firstUseExists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The host runs as a process of its own, so nothing set up inside this test program can help its
// calls.
TEST(FirstUse, AHostThatMadeNoWriterCallsEveryVolumeFunctionAndEditor)
{
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/first_use_XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const std::string root = std::string(name) + "/volume";
    int status = 0;
    const std::string made = firstUseOutput(std::string(RVUDFCTL) + " make '" + root + "' 2>&1 && " + VNT_VOLUME +
                                                " init '" + root + "' --clips 4 2>&1",
                                            status);
    ASSERT_EQ(status, 0) << made;
    // An edit list of C0002, made by the tool.
    std::ifstream in(root + "/KESTO/INDEX.XML", std::ios::binary);
    const std::string index((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch umid;
    ASSERT_TRUE(std::regex_search(index, umid, std::regex("clipId=\"C0002\"[^>]* umid=\"([0-9A-F]+)\"")));
    const std::string smil = std::string(name) + "/cut.smi";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool reads it. The list's own umid comes to 64 hex digits: 26 written out
    // and 38 times A.
    std::ofstream(smil) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<smil umid=\"060A2B340101010501010D4313"
                        << std::string(38, 'A')
                        << "\" xmlns=\"urn:schemas-merid:edl:ver.2.00:editList\">\n<body><par>\n"
                           "<ref src=\"urn:smpte:umid:060A2B34010101050101"
                        << umid[1].str()
                        << "\" clipBegin=\"smpte-25=00:00:00:00\" clipEnd=\"smpte-25=00:00:00:06\" "
                           "begin=\"smpte-25=00:00:00:00\"/>\n</par></body>\n</smil>\n";
    const std::string edited =
        firstUseOutput(std::string(VNT_VOLUME) + " edit '" + root + "' edl E0001 '" + smil + "' 2>&1", status);
    ASSERT_EQ(status, 0) << edited;

    const std::string fresh = std::string(name) + "/fresh";
    const std::string freshMade = firstUseOutput(std::string(RVUDFCTL) + " make '" + fresh + "' 2>&1 && " +
                                                     VNT_VOLUME + " init '" + fresh + "' 2>&1",
                                                 status);
    ASSERT_EQ(status, 0) << freshMade;

    const std::string out =
        firstUseOutput(std::string(FIRST_USE_HOST) + " '" + root + "' '" + fresh + "' 2>&1", status);
    // A host killed by a signal has no exit status to read, hence WIFEXITED first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    for (const char* call : {"check", "delete", "rename", "rename-alias", "lock", "label", "alias-editor",
                             "discmeta-editor", "nrtmeta-editor", "edl-editor", "rename-edl", "delete-edl", "flush",
                             "check-kesto", "parse-discmeta", "volume-api"})
        EXPECT_NE(out.find(std::string(call) + "=0x00000000\n"), std::string::npos) << call << "\n" << out;
    const std::string clips = root + "/KESTO/CLPR/";
    // Traces left on disk by the host's calls: C0001 became C0011 together with the metadata file
    // inside it, C0004 was deleted, and the edit list was renamed to Cut and then deleted under
    // that name.
    EXPECT_TRUE(firstUseExists(clips + "C0011/C0011M01.XML"));
    EXPECT_FALSE(firstUseExists(clips + "C0001"));
    EXPECT_FALSE(firstUseExists(clips + "C0004"));
    EXPECT_FALSE(firstUseExists(root + "/KESTO/EDTR/E0001"));
    const std::string checked = firstUseOutput(std::string(VNT_VOLUME) + " check '" + root + "' 2>&1", status);
    EXPECT_EQ(status, 0) << checked;
    std::system(("rm -rf '" + std::string(name) + "'").c_str());
}

} // namespace
