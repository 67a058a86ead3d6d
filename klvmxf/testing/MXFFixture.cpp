// Test support: MXF fixtures coded partition by partition into an MXFWriter.
#include <klvmxf_testing/MXFFixture.h>

#include <map>
#include <sstream>

#include <klvmxf/GenericKLVWriter.h>
#include <klvmxf/KLVHandler.h>
#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/MXFFormatMetadataCoder.h>
#include <klvmxf/MXFGCKeys.h>
#include <klvmxf/MXFGCMuxer.h>
#include <klvmxf/MXFIndexCoder.h>
#include <klvmxf/MXFSDTICPSystemCoder.h>
#include <klvmxf/MXFWriter.h>

namespace klvmxf_testing {
namespace {

// Key and four-octet length field of the fill item a padder adds.
constexpr unsigned long long FILL_OVERHEAD = 20;

// Extra primer tags go in before the sets, which may use them. measuredValue runs this against a
// counting writer and writeMXFFixture runs it against the real one, so the stated size and the
// written bytes come from the same code.
void codeMetadata(KLVHandler& out, MXFFixtureHeaderMetadata const& metadata, std::uint32_t kagSize)
{
    MXFFormatMetadataCoder coder(out);
    coder.setKAGSize(kagSize);
    coder.startMetadata();
    coder.primer(metadata.primer);
    for (MXFPrimedSet const& set : metadata.sets)
        coder.handle(set);
    coder.endMetadata();
}

void codeIndex(KLVHandler& out, std::vector<MXFIndexTableSegment> const& segments, std::uint32_t kagSize)
{
    MXFIndexCoder coder(out);
    // A KAG size of 0 or 1 means no grid, which the coder is told as an alignment of 0.
    coder.setSegmentAlignment(kagSize > 1 ? kagSize : 0);
    coder.startIndex();
    for (MXFIndexTableSegment const& segment : segments)
        coder.handle(segment);
    coder.endIndex();
}

void codeElement(MXFGCEssenceHandler& essence, MXFFixtureElement const& element)
{
    unsigned char* buffer = nullptr;
    // An element the handler declines is dropped whole. The buffer is left unused because the
    // value already sits in the element.
    if (!essence.wantsEssence(element.key, element.value.size(), buffer))
        return;
    switch (element.key[GC_ITEM_TYPE_OCTET]) {
    case GC_CP_PICTURE_ITEM:
    case GC_PICTURE_ITEM:
        essence.pictureElement(element.key, element.value.data(), element.value.size());
        break;
    case GC_CP_SOUND_ITEM:
    case GC_SOUND_ITEM:
        essence.soundElement(element.key, element.value.data(), element.value.size());
        break;
    case GC_COMPOUND_ITEM:
        essence.compoundElement(element.key, element.value.data(), element.value.size());
        break;
    // Every item type not named above goes out as a data element.
    default:
        essence.dataElement(element.key, element.value.data(), element.value.size());
    }
}

bool hasEssence(MXFFixturePartition const& partition)
{
    // A source function counts as essence before it is asked for a package, so one that returns
    // false at once still gets an essence start and end.
    return !partition.essence.empty() || partition.essenceSource;
}

// Runs once under essenceSize and once more for the real output, so essenceSource is read from
// package 0 twice. If the two passes gave different packages, the body offsets of later partitions
// would not match the bytes written.
void codeEssence(KLVHandler& out, MXFFixturePartition const& partition, std::uint32_t kagSize)
{
    MXFGCMuxer muxer(out);
    MXFSDTICPSystemCoder system(muxer.getSystemHandler());
    MXFGCStructureHandler& structure = muxer.getStructureHandler();
    structure.startEssence(kagSize);
    // The next partition starts on the KAG grid, as the essence did.
    bool const align = kagSize > 1;
    if (align)
        structure.startVBEDelta(kagSize);
    auto const code = [&](MXFFixtureContentPackage const& package) {
        structure.startEditUnit();
        // The system pack and its metadata sets are coded before the elements of the same edit
        // unit; those not given are skipped.
        if (package.systemMetadata)
            system.systemMetadata(*package.systemMetadata);
        if (package.packageMetadata)
            system.packageMetadata(*package.packageMetadata);
        if (package.pictureMetadata)
            system.pictureMetadata(*package.pictureMetadata);
        if (package.soundMetadata)
            system.soundMetadata(*package.soundMetadata);
        if (package.dataMetadata)
            system.dataMetadata(*package.dataMetadata);
        for (MXFFixtureElement const& element : package.elements)
            codeElement(muxer.getEssenceHandler(), element);
        structure.endEditUnit();
    };
    for (MXFFixtureContentPackage const& package : partition.essence)
        code(package);
    if (partition.essenceSource) {
        MXFFixtureContentPackage package;
        // The call that returns false ends the essence, and anything it put in the package is
        // dropped. After each coded package a cleared one takes its place, so no metadata or
        // element carries over into the next edit unit.
        for (unsigned long long n = 0; partition.essenceSource(n, package); ++n) {
            code(package);
            package = MXFFixtureContentPackage{};
        }
    }
    // Closed under the same condition that opened it, and before the essence ends.
    if (align)
        structure.endVBEDelta();
    structure.endEssence();
}

// Counts what is written to it and keeps nothing.
class CountingBuffer : public std::streambuf {
public:
    unsigned long long count = 0;

protected:
    int_type overflow(int_type c) override
    {
        // An eof argument carries no octet, so it is not counted.
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            ++count;
        // Any value but eof tells the stream that the write succeeded.
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(char const*, std::streamsize n) override
    {
        // Block writes are counted here in one step and do not pass through overflow, so no octet
        // counts twice.
        count += static_cast<unsigned long long>(n);
        return n;
    }
    pos_type seekoff(off_type off, std::ios_base::seekdir way, std::ios_base::openmode) override
    {
        // This is the request that tellp makes, answered with the octets counted so far. Any real
        // move fails, since nothing is kept to move back to.
        if (off == 0 && way == std::ios_base::cur)
            return pos_type(static_cast<off_type>(count));
        return pos_type(off_type(-1));
    }
};

// The size of what `code` writes.
template <typename Code>
unsigned long long codedSize(Code&& code)
{
    CountingBuffer counter;
    std::ostream bytes(&counter);
    GenericKLVWriter writer(bytes);
    code(writer);
    return counter.count;
}

// The smallest multiple of the KAG size that holds `size` bytes and, where they fall short of
// it, a fill item.
unsigned long long paddedCount(unsigned long long size, std::uint32_t kagSize)
{
    if (kagSize <= 1 || size == 0)
        return size;
    // With a KAG size of 512, 100 bytes give 512 and 512 stay 512, but 500 leave a gap of 12, too
    // small for a fill item, and give 1024. A small grid can need several steps: 30 bytes on a
    // grid of 16 go from 32 to 48 to 64.
    unsigned long long count = (size + kagSize - 1) / kagSize * kagSize;
    while (count != size && count - size < FILL_OVERHEAD)
        count += kagSize;
    return count;
}

// Codes the whole essence to count it, and gives 0 where the writing pass would skip the essence
// too.
unsigned long long essenceSize(MXFFixturePartition const& partition)
{
    if (!hasEssence(partition))
        return 0;
    return codedSize([&](KLVHandler& out) { codeEssence(out, partition, partition.value.kagSize); });
}

// Works on a copy, so the fixture stays as described. Both counts are set to 0 first, so a
// partition without metadata or index states 0 whatever the fixture's value held.
MXFPartitionValue measuredValue(MXFFixturePartition const& partition, unsigned long long bodyOffset)
{
    MXFPartitionValue value = partition.value;
    value.bodyOffset = bodyOffset;
    std::uint32_t const kag = value.kagSize;
    value.headerByteCount = 0;
    if (partition.metadata)
        value.headerByteCount = paddedCount(
            codedSize([&](KLVHandler& out) { codeMetadata(out, *partition.metadata, kag); }), kag);
    value.indexByteCount = 0;
    if (!partition.index.empty())
        value.indexByteCount =
            paddedCount(codedSize([&](KLVHandler& out) { codeIndex(out, partition.index, kag); }), kag);
    return value;
}

} // namespace

void writeMXFFixture(MXFWriter& writer, MXFFixture const& fixture)
{
    MXFStructureHandler& structure = writer.getStructureHandler();
    structure.startStream();
    // Essence written so far per body SID: the next partition's body offset.
    std::map<std::uint32_t, unsigned long long> essenceBytes;
    for (MXFFixturePartition const& partition : fixture.partitions) {
        // A body SID seen for the first time starts at 0. If two partitions of SID 1 hold 1024
        // essence bytes each, the first gets body offset 0 and the second 1024.
        unsigned long long& bodyOffset = essenceBytes[partition.value.bodySID];
        MXFPartitionValue const value = partition.measure ? measuredValue(partition, bodyOffset) : partition.value;
        // Added after the value is taken, so a partition's own essence is not in its offset. This
        // also runs when measure is false, to keep later partitions of the same SID right.
        bodyOffset += essenceSize(partition);
        // The pack goes out before the content it describes, which is why the sizes are measured
        // beforehand.
        structure.startPartition(partition.key, value, partition.packLength);
        if (partition.metadata)
            codeMetadata(writer.getMetadataHandler(), *partition.metadata, value.kagSize);
        if (!partition.index.empty())
            codeIndex(writer.getIndexHandler(), partition.index, value.kagSize);
        if (hasEssence(partition))
            codeEssence(writer.getEssenceHandler(), partition, value.kagSize);
        structure.endPartition(partition.key);
    }
    if (fixture.randomIndex)
        structure.randomIndex(MXFRandomIndex{});
    structure.endStream(false);
}

std::string buildMXFFixture(MXFFixture const& fixture)
{
    std::ostringstream bytes;
    // Put straight into the stream ahead of the writer's output, because writeMXFFixture codes no
    // run-in.
    bytes << fixture.runIn;
    MXFWriter writer(bytes);
    writeMXFFixture(writer, fixture);
    return bytes.str();
}

// Leaves the byte counts and the body offset at their defaults; measuredValue fills them in for a
// partition whose measure flag is set.
MXFPartitionValue fixturePartitionValue(std::uint32_t kagSize, std::uint32_t bodySID, std::uint32_t indexSID)
{
    MXFPartitionValue value;
    value.majorVersion = 1;
    value.minorVersion = 3;
    value.kagSize = kagSize;
    value.bodySID = bodySID;
    value.indexSID = indexSID;
    value.operationalPattern = OP1A_INTERNAL_STREAMABLE_MULTITRACK;
    return value;
}

} // namespace klvmxf_testing
