// vnt_record_bench IN: reads a recording-format stream once with klvmxf's reader alone, then
// records it through the recording engine with an empty volume path (nothing captured), and
// prints the rate of each and the peak memory of the process.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include <klvmxf/DullKLVHandler.h>
#include <klvmxf/ErrorHandler.h>
#include <klvmxf/MXFGCSplitter.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFReader.h>

#include "RecordSource.h"

namespace {

// Takes every essence element into one reused buffer.
struct PlainRead : MXFGCEssenceHandler, ErrorHandler {
    std::vector<unsigned char> buffer;
    bool wantsEssence(const KLVKey&, unsigned long long length, unsigned char*& into) override
    {
        // The buffer starts empty and grows but never shrinks, so the loop settles without further
        // allocation: elements of 100, 400 and 200 bytes resize it twice, and the third reuses the
        // 400 bytes.
        if (length > buffer.size())
            buffer.resize(length);
        // Taken after the resize, which may move the storage; an earlier pointer would dangle.
        into = buffer.data();
        return true;
    }
    void pictureElement(const KLVKey&, const unsigned char*, unsigned long long) override {}
    void soundElement(const KLVKey&, const unsigned char*, unsigned long long) override {}
    void dataElement(const KLVKey&, const unsigned char*, unsigned long long) override {}
    void compoundElement(const KLVKey&, const unsigned char*, unsigned long long) override {}
    void changeBERLengthForm(unsigned char) override {}
    void setLocator(const Locator&) override {}
    void startStream() override {}
    void endStream() override {}
    // Reports from the reader and the splitter are dropped, so the exit status reflects the
    // recording alone.
    void warning(const util::uuid&, const std::string&) override {}
    void error(const util::uuid&, const std::string&) override {}
    void fatalError(const util::uuid&, const std::string&) override {}
};

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vnt_record_bench IN\n");
        return 2;
    }
    const std::filesystem::path input = argv[1];
    // Decimal megabytes, unlike the MiB of the memory line. This overload of file_size throws, so
    // a missing input ends the program before anything is timed.
    const double megabytes = static_cast<double>(std::filesystem::file_size(input)) / 1e6;

    auto start = std::chrono::steady_clock::now();
    {
        // The scope closes the stream and destroys the reader before the clock is read, so their
        // teardown counts towards the first rate.
        std::ifstream in(input, std::ios::binary);
        PlainRead plain;
        MXFGCSplitter splitter;
        splitter.setEssenceHandler(plain);
        splitter.setErrorHandler(plain);
        DullMXFStructureHandler partitions;
        DullKLVHandler indexes; // index segments stay out of the essence stream
        MXFReader reader;
        reader.setStructureHandler(partitions);
        reader.setIndexHandler(indexes);
        reader.setEssenceHandler(splitter);
        reader.setErrorHandler(plain);
        reader.parse(in);
    }
    const double plainSeconds = seconds(start);
    std::printf("klvmxf read: %.1f MB in %.2f s, %.1f MB/s\n", megabytes, plainSeconds, megabytes / plainSeconds);

    start = std::chrono::steady_clock::now();
    // The second pass reads the same file, which the first may have left in the system's page
    // cache; swapping the passes can change both rates.
    const NALOKQERecord::RecordResult result =
        NALOKQERecord::recordFile(input, NALOKQERecord::ingestClipParam(true));
    const double recordSeconds = seconds(start);
    std::printf("recording:   %.1f MB in %.2f s, %.1f MB/s, result %d %s\n", megabytes, recordSeconds,
                megabytes / recordSeconds, result.status, result.text.c_str());

    rusage usage{};
    // On Linux ru_maxrss is in KiB, so 204800 prints as 200.0 MiB. The peak covers both passes,
    // not the recording alone.
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak RSS: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return result.status;
}
