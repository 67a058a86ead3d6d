// A caller compiled apart from the library: it declares the checker's interface types itself, in
// the published order, loads libvantrel with dlopen and checks a D-10 file that ffmpeg writes.
// Nothing of the project's headers is included, so a change of the binary layout shows here.
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace util {
// Sixteen raw bytes with no padding, read through a reference that the library passes in, so size
// and byte order must agree on both sides.
struct uuid {
    std::uint8_t bytes[16];
};
} // namespace util

namespace tamo {
namespace vantrel {

struct CheckResult {
    // The fixed 32-bit underlying type keeps the width of a value that crosses the boundary as
    // both a result and an argument. The numbers matter as well, since the two sides share nothing
    // else.
    enum Enum : std::int32_t { Aborted = 0, Refused = 1, RefusedUser = 2, Warning = 3, OK = 4 };
};

// Three 4-byte fields, 12 bytes in all, which the library reads through a reference. The test
// fills them by position, so reordering them would silently change what is asked for.
struct CheckOptions {
    std::uint32_t systems;
    std::uint32_t resolutions;
    std::int32_t format4K;
};

// The library calls these methods through the virtual table, where position counts and names do
// not. Moving a method or the destructor would make it call the wrong function.
class CheckCallback {
public:
    virtual ~CheckCallback() {}
    virtual bool checkMessage(const char* file, CheckResult::Enum level, const util::uuid& code, const char* text) = 0;
    virtual bool detailedLogMessage(const char* file, const char* text) = 0;
    virtual bool checkProgress(const char* file, long long progress, long long total) = 0;
};

class Vantrel {
public:
    virtual CheckResult::Enum checkFile(const char* path, const CheckOptions& options) = 0;
    virtual void setCallback(CheckCallback* callback) = 0;
    virtual void setLanguage(const char* localeName) = 0;
    // Declared last, unlike the callback's destructor, so checkFile takes the first virtual table
    // slot.
    virtual ~Vantrel() {}
};

} // namespace vantrel
} // namespace tamo

namespace {

using namespace tamo::vantrel;

struct Finding {
    std::string file;
    int level;
    util::uuid code;
    std::string text;
};

// Copies each text into a string, so the reports can be examined after the checker is destroyed.
// Every answer is true, so the recorder never asks the check to stop.
class Recorder : public CheckCallback {
public:
    bool checkMessage(const char* file, CheckResult::Enum level, const util::uuid& code, const char* text) override
    {
        findings.push_back({file, level, code, text});
        return true;
    }
    bool detailedLogMessage(const char* file, const char* text) override
    {
        files.push_back(file);
        lines.push_back(text);
        return true;
    }
    bool checkProgress(const char* file, long long progress, long long total) override
    {
        files.push_back(file);
        progressCalls.emplace_back(progress, total);
        return true;
    }

    std::vector<Finding> findings;
    std::vector<std::string> lines;
    std::vector<std::string> files;
    std::vector<std::pair<long long, long long>> progressCalls;
};

std::string hex(const util::uuid& code)
{
    // Room for 32 digits and a terminator. Each call writes two digits and a null that the next
    // call overwrites: byte 0 fills indexes 0 to 2, byte 1 starts at 2, and byte 15 leaves the
    // final null at 32.
    char text[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + 2 * i, 3, "%02x", code.bytes[i]);
    return text;
}

class Folder {
public:
    Folder()
    {
        std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/outside-XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated
        // buffer. If it fails, path stays empty, which the test asserts against and the destructor
        // takes as nothing to remove.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()))
            path = name.data();
    }
    ~Folder()
    {
        if (!path.empty())
            std::system(("rm -rf '" + path + "'").c_str());
    }
    std::string path;
};

} // namespace

TEST(OutsideCallerTest, ChecksAD10FileThroughTheLibraryLoadedByName)
{
    if (std::system("test -x /usr/bin/ffmpeg") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string path = folder.path + "/C0001.MXF";
    // One second at 25 pictures a second, each coded on its own (-g 1). At 50 Mbit/s a picture
    // gets 50,000,000 / 25 = 2,000,000 bits, exactly the buffer size given.
    const std::string command =
        "/usr/bin/ffmpeg -nostdin -v error -y -f lavfi -i mandelbrot=size=720x608:rate=25 "
        "-f lavfi -i sine=sample_rate=48000 -t 1 -c:v mpeg2video -pix_fmt yuv422p -intra_vlc 1 -g 1 -b:v 50M "
        "-minrate 50M -maxrate 50M -bufsize 2000000 -rc_init_occupancy 2000000 -flags +ildct+ilme -top 1 "
        "-non_linear_quant 1 -dc 10 -ps 1 -qmin 1 -qmax 3 -c:a pcm_s16le -threads 1 -f mxf_d10 '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);

    // RTLD_NOW resolves undefined functions at load, so a missing one fails here and not in
    // mid-check.
    void* library = dlopen(VNT_LIBVANTREL, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // dlsym finds the name but cannot verify the signature, so the cast must match the library's
    // function exactly.
    const auto create = reinterpret_cast<Vantrel* (*)(const char*)>(dlsym(library, "createTamoVantrel"));
    const auto destroy = reinterpret_cast<void (*)(Vantrel*)>(dlsym(library, "destroyTamoVantrel"));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(destroy, nullptr);

    {
        // The checker gets a raw pointer to this recorder, so the recorder must outlive it. The
        // inner block ends both before dlclose unmaps the library's code.
        Recorder caller;
        Vantrel* checker = create("");
        ASSERT_NE(checker, nullptr);
        checker->setCallback(&caller);
        checker->setLanguage("en_US");
        const CheckOptions options{7, 3, 0};
        EXPECT_EQ(checker->checkFile(path.c_str(), options), CheckResult::Refused);
        destroy(checker);

        // The format description first, then the summary findings of ffmpeg's short length fields:
        // the validators' and the simulated ingest's.
        ASSERT_EQ(caller.findings.size(), 3u);
        EXPECT_EQ(caller.findings[0].file, path);
        EXPECT_EQ(caller.findings[0].level, CheckResult::OK);
        EXPECT_EQ(hex(caller.findings[0].code), std::string(32, '0'));
        EXPECT_EQ(caller.findings[0].text, "720x608 4:2:2 QDT 50i LPCM 1ch");
        EXPECT_EQ(caller.findings[1].level, CheckResult::Refused);
        EXPECT_EQ(hex(caller.findings[1].code), "1aa0000a4acf11e2bb4c0800274531c1");
        EXPECT_EQ(caller.findings[1].text, "MXF Syntax error");
        EXPECT_EQ(caller.findings[2].level, CheckResult::Refused);
        EXPECT_EQ(hex(caller.findings[2].code), "8e550304929a11e5801b00237d535bd8");
        EXPECT_EQ(caller.findings[2].text, "Syntax error MXF File Body");

        ASSERT_FALSE(caller.lines.empty());
        EXPECT_EQ(caller.lines.front(), "Version 1.1.2.51, Opening " + path);
        ASSERT_FALSE(caller.progressCalls.empty());
        const long long size = static_cast<long long>(info.st_size);
        // Although the file is refused, the last progress report must still reach its full size.
        EXPECT_EQ(caller.progressCalls.back(), std::make_pair(size, size));
        for (const auto& file : caller.files)
            EXPECT_EQ(file, path);
    }
    dlclose(library);
}
