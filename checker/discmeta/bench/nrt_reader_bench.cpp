// Not a test: reads non-real-time metadata files of 10^4 and 10^5 LtcChange entries through the
// typed reader (parse, detection, validation, record) and prints the time of each, best of three.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include <discmeta/TypedMetadataReaders.h>
#include <util/path.h>

namespace {

// Frame counts run from 0 to entries - 1 and Duration equals the number of entries, so with 2
// entries the frames are 0 and 1 and the duration is 2.
std::string document(std::size_t entries)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<NonRealTimeMeta xmlns=\"urn:schemas-merid:nonRealTimeMeta:ver.2.20\" "
                       "lastUpdate=\"2024-01-01T00:00:00Z\">\n"
                       "<TargetMaterial umidRef=\"060A2B340101010501010D4313000000AABBCCDDEEFF00112233445566778899\"/>\n"
                       "<Duration value=\"" + std::to_string(entries) + "\"/>\n<LtcChangeTable tcFps=\"25\">\n";
    for (std::size_t i = 0; i < entries; ++i)
        text += "<LtcChange frameCount=\"" + std::to_string(i) + "\" value=\"00000000\" status=\"increment\"/>\n";
    return text + "</LtcChangeTable>\n<CreationDate value=\"2024-01-01T00:00:00Z\"/>\n</NonRealTimeMeta>\n";
}

} // namespace

int main()
{
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array, and
    // folder is copied from it only after the call.
    char pattern[] = "/tmp/nrt_reader_bench_XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return 1;
    const std::string folder = pattern;
    double previous = 0;
    for (const std::size_t entries : {std::size_t(10000), std::size_t(100000)}) {
        const std::string path = folder + "/C0001M01.XML";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the first read. Truncating lets the larger document replace the smaller
        // one at the same path.
        std::ofstream(path, std::ios::trunc) << document(entries);
        double best = 1e30;
        for (int run = 0; run < 3; ++run) {
            const auto start = std::chrono::steady_clock::now();
            const merid::NonRealTimeMeta meta = readNonRealTimeMetaFile(path, nullptr);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            // Checked after the clock is read, so it adds nothing to the time; a wrong entry count
            // ends the run with exit status 1.
            if (meta.ltcChangeTable.value.entries.size() != entries)
                return 1;
            best = std::min(best, took.count());
        }
        std::printf("%zu LtcChange entries: %.1f ms", entries, best);
        if (previous > 0)
            std::printf(" (%.1f times the previous)", best / previous);
        std::printf("\n");
        previous = best;
    }
    util::path::remove_all(folder);
    return 0;
}
