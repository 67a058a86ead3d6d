// Peak memory of the validation read over three kinds of large file that the project's fixture
// builder writes: millions of small edit units (what is kept per edit unit), one clip-wrapped element
// of hundreds of megabytes with its checksum file beside it (what is kept per element), and header
// metadata that carries an embedded document of hundreds of megabytes (what is kept of a metadata
// value).
//
// Usage: vantrel_memory_bench long EDIT_UNITS FILE   writes the long file
//        vantrel_memory_bench vbe EDIT_UNITS FILE    writes the long file with a VBE index in its
//                                                    footer, one segment per 10 s of 59.94p
//        vantrel_memory_bench clip MEGABYTES FILE    writes the clip-wrapped file and FILE's .sum, with
//                                                    the element's right checksum
//        vantrel_memory_bench nrt MEGABYTES FILE     writes a file whose header metadata carries an
//                                                    XML document item and a set property of that size
//        vantrel_memory_bench check FILE             reads FILE through the MXF file validator and
//                                                    prints the findings, seconds and peak RSS
// Writing and checking are separate runs so that the peak of the check is its own;
// scripts/bench-memory.sh does both.
#include <sys/resource.h>

#include <algorithm>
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
bool longPackage(unsigned long long editUnits, unsigned long long n, MXFFixtureContentPackage& package)
{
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
}

MXFFixture longFixture(unsigned long long editUnits, std::uint32_t indexSID)
{
    MXFFixture fixture;
    MXFFixturePartition body = partition(CLOSED_COMPLETE_BODY_PARTITION, 1);
    body.essenceSource = [editUnits](unsigned long long n, MXFFixtureContentPackage& package) {
        return longPackage(editUnits, n, package);
    };
    MXFFixturePartition footer = partition(COMPLETE_FOOTER_PARTITION, 0);
    footer.value.indexSID = indexSID;
    fixture.partitions = {partition(CLOSED_COMPLETE_HEADER_PARTITION, 0), body, footer};
    return fixture;
}

void writeLong(unsigned long long editUnits, std::string const& path) { write(longFixture(editUnits, 0), path); }

// The long file with a VBE index of every edit unit in its footer, in segments of 600 entries (10 s
// at 59.94p). Every edit unit has the same size: the difference of a file of two and one of one.
void writeLongVBE(unsigned long long editUnits, std::string const& path)
{
    std::int64_t const unitSize = static_cast<std::int64_t>(buildMXFFixture(longFixture(2, 0)).size() -
                                                            buildMXFFixture(longFixture(1, 0)).size());
    MXFFixture fixture = longFixture(editUnits, 1);
    constexpr unsigned long long SEGMENT = 600;
    for (unsigned long long start = 0; start < editUnits; start += SEGMENT) {
        MXFIndexTableSegment segment;
        segment.instanceUID.bytes[14] = static_cast<std::uint8_t>(start / SEGMENT >> 8);
        segment.instanceUID.bytes[15] = static_cast<std::uint8_t>(start / SEGMENT);
        segment.indexEditRate = {60000, 1001};
        segment.indexStartPosition = static_cast<std::int64_t>(start);
        segment.indexDuration = static_cast<std::int64_t>(std::min(SEGMENT, editUnits - start));
        segment.indexSID = 1;
        segment.bodySID = 1;
        segment.indexEntryArray.resize(static_cast<std::size_t>(segment.indexDuration));
        for (std::size_t i = 0; i < segment.indexEntryArray.size(); ++i) {
            segment.indexEntryArray[i].flags = 0x80;
            segment.indexEntryArray[i].streamOffset =
                (static_cast<std::int64_t>(start) + static_cast<std::int64_t>(i)) * unitSize;
        }
        fixture.partitions.back().index.push_back(std::move(segment));
    }
    write(fixture, path);
}

// One content package of one picture element of the given size (clip wrapping), and a checksum
// file beside it with the element's checksum: one edit unit, so the video checksum is the sum of the
// element's 16-byte little-endian words. The bytes follow a pattern, so that any byte changed
// changes the sum.
void writeClip(unsigned long long megabytes, std::string const& path)
{
    MXFFixture fixture;
    MXFFixturePartition body = partition(CLOSED_COMPLETE_BODY_PARTITION, 1);
    MXFFixtureContentPackage package;
    std::vector<unsigned char> value(megabytes << 20);
    unsigned __int128 sum = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        value[i] = static_cast<unsigned char>((i * 131) ^ (i >> 12));
        sum += static_cast<unsigned __int128>(value[i]) << (8 * (i % 16));
    }
    package.elements = {{PICTURE_ELEMENT, std::move(value)}};
    body.essence = {std::move(package)};
    fixture.partitions = {partition(CLOSED_COMPLETE_HEADER_PARTITION, 0), body,
                          partition(COMPLETE_FOOTER_PARTITION, 0)};
    write(fixture, path);
    std::string digits(32, '0');
    for (int i = 31; i >= 0; --i, sum >>= 4)
        digits[static_cast<std::size_t>(i)] = "0123456789abcdef"[static_cast<unsigned>(sum & 15)];
    std::ofstream(checksumFileName(path)) << "video " << digits << "\naudio " << std::string(32, '0') << "\ndata "
                                          << std::string(32, '0') << "\n";
}

// A KLV item with an eight-octet BER length.
void writeItem(std::ostream& out, KLVKey const& key, std::string const& head, unsigned long long length, char fill)
{
    out.write(reinterpret_cast<char const*>(key.data()), 16);
    out.put('\x88');
    for (int shift = 56; shift >= 0; shift -= 8)
        out.put(static_cast<char>((head.size() + length) >> shift));
    out << head;
    std::string const block(1 << 20, fill);
    for (unsigned long long left = length; left > 0;) {
        unsigned long long const step = std::min<unsigned long long>(left, block.size());
        out.write(block.data(), static_cast<std::streamsize>(step));
        left -= step;
    }
}

// A header partition whose header metadata ends in an XML document item of the given size and a
// local set (two-octet tags, BER lengths) with a property of that size: the two ways a document
// rides in the header metadata.
void writeNrt(unsigned long long megabytes, std::string const& path)
{
    constexpr KLVKey XML_DOCUMENT_TEXT{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05,
                                       0x03, 0x01, 0x02, 0x20, 0x01, 0x00, 0x00, 0x00};
    constexpr KLVKey BER_SET{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x13, 0x01, 0x01,
                             0x0D, 0x0E, 0x7F, 0x01, 0x01, 0x01, 0x01, 0x00};
    unsigned long long const size = megabytes * 1000 * 1000;
    MXFFixture fixture;
    MXFFixturePartition header = partition(CLOSED_COMPLETE_HEADER_PARTITION, 0);
    header.metadata = MXFFixtureHeaderMetadata{};
    fixture.partitions = {header};
    fixture.randomIndex = false;
    std::string file = buildMXFFixture(fixture);
    // An instance UID, then the long property under a two-octet tag and an eight-octet length.
    std::string setHead = std::string("\x3C\x0A\x10", 3) + std::string(15, '\0') + "\x01\x3C\x09\x88";
    for (int shift = 56; shift >= 0; shift -= 8)
        setHead += static_cast<char>(size >> shift);
    std::string const xmlHead = "<?xml version=\"1.0\"?><NonRealTimeMeta><!--";
    // The pack's header byte count (value offset 32) grows by the two items.
    unsigned long long const items = (16 + 9 + size) + (16 + 9 + setHead.size() + size);
    std::size_t const first = static_cast<unsigned char>(file[16]);
    std::size_t const count = 16 + 1 + (first >= 0x80 ? (first & 0x7F) : 0) + 32;
    unsigned long long headerByteCount = 0;
    for (std::size_t i = 0; i < 8; ++i)
        headerByteCount = (headerByteCount << 8) | static_cast<unsigned char>(file[count + i]);
    headerByteCount += items;
    for (std::size_t i = 0; i < 8; ++i)
        file[count + i] = static_cast<char>(headerByteCount >> (56 - 8 * i));
    std::ofstream out(path, std::ios::binary);
    out << file;
    writeItem(out, XML_DOCUMENT_TEXT, xmlHead, size - xmlHead.size(), 'x');
    writeItem(out, BER_SET, setHead, size, 'y');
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
    else if (mode == "vbe" && argc == 4)
        writeLongVBE(std::strtoull(argv[2], nullptr, 10), argv[3]);
    else if (mode == "clip" && argc == 4)
        writeClip(std::strtoull(argv[2], nullptr, 10), argv[3]);
    else if (mode == "nrt" && argc == 4)
        writeNrt(std::strtoull(argv[2], nullptr, 10), argv[3]);
    else if (mode == "check" && argc == 3)
        return check(argv[2]);
    else {
        std::fprintf(stderr, "usage: %s long EDIT_UNITS FILE | vbe EDIT_UNITS FILE | clip MEGABYTES FILE | nrt MEGABYTES FILE | check FILE\n", argv[0]);
        return 2;
    }
    std::printf("written: peak RSS %.1f MiB\n", peakKiB() / 1024.0);
    return 0;
}
