// libFuzzer harness of the whole check: any bytes, as a file, end checkFile with a result in 0..4.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <vantrel/CheckTypes.h>

#include "messages/MessageCatalogue.h"
#include "run/VantrelImpl.h"

namespace {

// Answers every report with "go on", so that the whole file is read.
class Silent : public tamo::vantrel::CheckCallback {
public:
    bool checkMessage(const char*, tamo::vantrel::CheckResult::Enum, const util::uuid&, const char*) override
    {
        return true;
    }
    bool detailedLogMessage(const char*, const char*) override { return true; }
    bool checkProgress(const char*, long long, long long) override { return true; }
};

// The input's memory file, reused for every input; its path reopens it through /proc.
int memoryFile()
{
    static const int fd = memfd_create("check_file_fuzz", 0);
    if (fd < 0)
        std::abort();
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    const int fd = memoryFile();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    tamo::vantrel::messageLanguage = static_cast<int>(tamo::vantrel::Language::English);
    Silent caller;
    tamo::vantrel::VantrelImpl checker("");
    checker.setCallback(&caller);
    const int result = checker.checkFile(path.c_str(), tamo::vantrel::CheckOptions{});
    if (result < tamo::vantrel::CheckResult::Aborted || result > tamo::vantrel::CheckResult::OK)
        std::abort();
    return 0;
}
