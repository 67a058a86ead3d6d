// libFuzzer harness of the checksum file reader: any file contents end in at most three findings, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "TestHandlers.h"
#include "essence/ChecksumValidator.h"

namespace {

// One file for the whole run, rewritten for each input.
const std::string& scratchPath()
{
    static const std::string path = [] {
        char name[] = "/tmp/checksum-fuzz-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0)
            std::abort();
        ::close(fd);
        return std::string(name);
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::FILE* file = std::fopen(scratchPath().c_str(), "wb");
    if (file == nullptr)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    essence_test::RecordingChainEnd end;
    essence_test::RecordingErrorHandler errors;
    ChecksumValidator validator(scratchPath(), end, end, end);
    validator.setErrorHandler(&errors);
    validator.startStream();
    const unsigned char payload[3] = {'a', 'b', 'c'};
    validator.startEditUnit();
    validator.pictureElement(KLVKey{}, payload, sizeof payload);
    validator.endEditUnit();
    validator.endStream(false);
    if (errors.findings.size() > 3)
        std::abort();
    return 0;
}
