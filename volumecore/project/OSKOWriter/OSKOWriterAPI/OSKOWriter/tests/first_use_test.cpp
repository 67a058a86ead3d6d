// A host program that made no writer and started nothing itself calls every volume function and
// editor on a volume the tools made: each goes through, as it does for the tools.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string firstUseOutput(const std::string& command, int& status)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return out;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    status = ::pclose(pipe);
    return out;
}

bool firstUseExists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

TEST(FirstUse, AHostThatMadeNoWriterCallsEveryVolumeFunctionAndEditor)
{
    char name[] = "/tmp/first_use_XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const std::string root = std::string(name) + "/volume";
    int status = 0;
    const std::string made = firstUseOutput(std::string(RVUDFCTL) + " make '" + root + "' 2>&1 && " + VNT_VOLUME +
                                                " init '" + root + "' --clips 4 2>&1",
                                            status);
    ASSERT_EQ(status, 0) << made;

    const std::string out = firstUseOutput(std::string(FIRST_USE_HOST) + " '" + root + "' 2>&1", status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    for (const char* call : {"check", "delete", "rename", "rename-alias", "lock", "label", "alias-editor",
                             "discmeta-editor", "nrtmeta-editor"})
        EXPECT_NE(out.find(std::string(call) + "=0x00000000\n"), std::string::npos) << call << "\n" << out;
    const std::string clips = root + "/KESTO/CLPR/";
    EXPECT_TRUE(firstUseExists(clips + "C0011/C0011M01.XML"));
    EXPECT_FALSE(firstUseExists(clips + "C0001"));
    EXPECT_FALSE(firstUseExists(clips + "C0004"));
    const std::string checked = firstUseOutput(std::string(VNT_VOLUME) + " check '" + root + "' 2>&1", status);
    EXPECT_EQ(status, 0) << checked;
    std::system(("rm -rf '" + std::string(name) + "'").c_str());
}

} // namespace
