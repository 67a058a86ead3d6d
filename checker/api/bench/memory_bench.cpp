// Peak memory of the validation read over two kinds of large file that the project's fixture builder
// writes: millions of small edit units (what is kept per edit unit), and one clip-wrapped element of
// hundreds of megabytes with a checksum file beside it (what is kept per element).
//
// Usage: vantrel_memory_bench long EDIT_UNITS FILE   writes the long file
//        vantrel_memory_bench clip MEGABYTES FILE    writes the clip-wrapped file and FILE's .sum
//        vantrel_memory_bench check FILE             reads FILE through the MXF file validator and
//                                                    prints the findings, seconds and peak RSS
// Writing and checking are separate runs so that the peak of the check is its own;
// scripts/bench-memory.sh does both.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/MXFWriter.h>
#include <klvmxf_testing/MXFFixture.h>

#include "mxf/MXFFileValidator.h"

namespace {

using namespace klvmxf_testing;

constexpr KLVKey PICTURE_ELEMENT{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                 0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x00};

// Counts the findings by text.
class CountingHandler : public ErrorHandler {
public:
    void setLocator(Locator const&) override {}
    void startStream() override {}
    void endStream() override {}
    void warning(util::uuid const&, std::string const& text) override { ++counts["warning: " + text]; }
    void error(util::uuid const&, std::string const& text) override { ++counts["error: " + text]; }
    void fatalError(util::uuid const&, std::string const& text) override { ++counts["fatal: " + text]; }
    void info(std::string const& text) override { ++counts["info: " + text]; }

    std::map<std::string, long long> counts;
};

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void write(MXFFixture const& fixture, std::string const& path)
{
    std::ofstream out(path, std::ios::binary);
    MXFWriter writer(out);
    writeMXFFixture(writer, fixture);
}

MXFFixturePartition partition(KLVKey const& key, std::uint32_t bodySID)
{
    MXFFixturePartition p;
    p.key = key;
    p.value = fixturePartitionValue(1, bodySID, 0);
    return p;
}

// Edit units of a system item with an SMPTE 12M time code stamp, a package metadata set with a
// 32-byte UMID, and a 16-byte picture element: 24 hours at 59.94p is 5,178,816 of them.
void writeLong(unsigned long long editUnits, std::string const& path)
{
    MXFFixture fixture;
    MXFFixturePartition body = partition(CLOSED_COMPLETE_BODY_PARTITION, 1);
    body.essenceSource = [editUnits](unsigned long long n, MXFFixtureContentPackage& package) {
        if (n == editUnits)
            return false;
        MXFSDTICPSystemMetadata system;
        system.systemMetadataBitmap = 0x5C;
        system.contentPackageRate = 0x0B;
        system.continuityCount = static_cast<std::uint16_t>(n);
        system.userDateTimeStamp[0] = 0x81;
        for (int i = 0; i < 4; ++i)
            system.userDateTimeStamp[1 + i] = static_cast<std::uint8_t>(n >> (8 * i));
        package.systemMetadata = system;
        package.packageMetadata = MXFFixtureItems{{0x83, std::vector<unsigned char>(32, 0x0A)}};
        package.elements = {{PICTURE_ELEMENT, std::vector<unsigned char>(16, 0x50)}};
        return true;
    };
    fixture.partitions = {partition(CLOSED_COMPLETE_HEADER_PARTITION, 0), body,
                          partition(COMPLETE_FOOTER_PARTITION, 0)};
    write(fixture, path);
}

// One content package of one picture element of the given size (clip wrapping), and a checksum
// file beside it (whose sums are not the file's: the read is what is measured).
void writeClip(unsigned long long megabytes, std::string const& path)
{
    MXFFixture fixture;
    MXFFixturePartition body = partition(CLOSED_COMPLETE_BODY_PARTITION, 1);
    MXFFixtureContentPackage package;
    package.elements = {{PICTURE_ELEMENT, std::vector<unsigned char>(megabytes << 20, 0x50)}};
    body.essence = {package};
    fixture.partitions = {partition(CLOSED_COMPLETE_HEADER_PARTITION, 0), body,
                          partition(COMPLETE_FOOTER_PARTITION, 0)};
    write(fixture, path);
    std::ofstream(checksumFileName(path)) << "video " << std::string(32, '0') << "\naudio " << std::string(32, '0')
                                          << "\ndata " << std::string(32, '0') << "\n";
}

int check(std::string const& path)
{
    auto const handler = std::make_shared<CountingHandler>();
    auto const start = std::chrono::steady_clock::now();
    MXFFileValidator validator{std::string()};
    try {
        validator.validate(path, 0, handler);
    } catch (std::exception const& e) {
        std::printf("validate threw: %s\n", e.what());
    }
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (auto const& [text, count] : handler->counts)
        std::printf("%8lld x %s\n", count, text.c_str());
    std::printf("check: %.2f s, peak RSS %.1f MiB\n", seconds, peakKiB() / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string const mode = argc > 1 ? argv[1] : "";
    if (mode == "long" && argc == 4)
        writeLong(std::strtoull(argv[2], nullptr, 10), argv[3]);
    else if (mode == "clip" && argc == 4)
        writeClip(std::strtoull(argv[2], nullptr, 10), argv[3]);
    else if (mode == "check" && argc == 3)
        return check(argv[2]);
    else {
        std::fprintf(stderr, "usage: %s long EDIT_UNITS FILE | clip MEGABYTES FILE | check FILE\n", argv[0]);
        return 2;
    }
    std::printf("written: peak RSS %.1f MiB\n", peakKiB() / 1024.0);
    return 0;
}
