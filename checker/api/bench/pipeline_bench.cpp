// Throughput of the reading pipeline (threaded reader + progress filter) beside a plain sequential read.
//
// Usage: vantrel_pipeline_bench FILE
// Reads FILE once through each path and prints MB/s. Both reads come from the page cache when the
// file fits in memory; run it on a file larger than memory, or after dropping the caches, to see
// disk-bound figures.
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

#include <boost/iostreams/filtering_stream.hpp>
#include <nalo/file_device.h>

#include "pipeline/OSKOHandler.h"
#include "pipeline/basic_progress_stream_filter.h"
#include "pipeline/threaded_source.h"

namespace {

using namespace tamo::vantrel;
namespace io = boost::iostreams;

constexpr std::streamsize CHUNK = 65536;
constexpr std::int64_t PROGRESS_STEP = 262144;

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What `cat FILE > /dev/null` does: read(2) in chunks.
long long plainRead(const char* path)
{
    const int fd = open(path, O_RDONLY);
    if (fd < 0)
        return -1;
    std::vector<char> buffer(128 * 1024);
    long long total = 0;
    for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;)
        total += n;
    close(fd);
    return total;
}

long long pipelineRead(const char* path)
{
    auto wrapper = std::make_shared<VantrelCallBack>();
    auto handler = std::make_shared<OSKOHandler>(wrapper, std::make_shared<const std::optional<Resolution::Enum>>(),
                                                 CheckSelection{7, 3}, 0);
    io::filtering_stream<io::input_seekable> chain;
    chain.push(basic_progress_stream_filter<OSKOHandler>(handler, PROGRESS_STEP), CHUNK);
    chain.push(threaded_source<nalo::file_source>(
                   nalo::file_source(path, std::ios_base::in | std::ios_base::binary), CHUNK),
               CHUNK);
    std::vector<char> buffer(CHUNK);
    long long total = 0;
    while (chain.read(buffer.data(), CHUNK) || chain.gcount() > 0)
        total += chain.gcount();
    return total;
}

void report(const char* name, long long bytes, double secs)
{
    std::printf("%-10s %14lld bytes %8.3f s %10.1f MB/s\n", name, bytes, secs, bytes / secs / 1e6);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " FILE\n";
        return 2;
    }
    try {
        auto start = std::chrono::steady_clock::now();
        const long long plain = plainRead(argv[1]);
        report("plain", plain, seconds(start));
        start = std::chrono::steady_clock::now();
        const long long piped = pipelineRead(argv[1]);
        report("pipeline", piped, seconds(start));
        return plain == piped ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
}
