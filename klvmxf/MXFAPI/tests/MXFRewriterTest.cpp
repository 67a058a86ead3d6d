// Tests of MXFRewriter over an ffmpeg file: partition packs, header metadata and index segments
// rewritten in place and buffered, refusals that leave the file unchanged, and mutants.
#include <klvmxf/MXFRewriter.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <klvmxf/DullKLVFilter.h>
#include <klvmxf/GenericKLVReader.h>
#include <klvmxf/KLVBERLength.h>
#include <klvmxf/KLVFillItemKey.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/MXFRandomReader.h>
#include <util/assertion.h>

#include "MXFRandomAccessTestSupport.h"

namespace {

using namespace randomtest;

// Runs the body buffered and then in place, each time on a fresh copy of the file whose structure
// the rewriter has loaded.
template <typename Body>
void inBothModes(std::string const& file, Body body)
{
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "buffered");
        std::stringstream io(file);
        MXFRewriter rewriter(io);
        loadStructure(rewriter, file);
        body(inPlace, io, rewriter);
    }
}

// The header metadata of the file's header partition, through a filter, to the handler.
void readHeaderMetadata(std::string const& file, KLVHandler& handler)
{
    std::istringstream in(file);
    MXFRandomReader reader;
    reader.initialize(in);
    reader.setMetadataHandler(handler);
    reader.readMetadata(0);
}

// Top-level items (key, offset, total length) of bytes.
struct Item {
    KLVKey key;
    std::uint64_t offset;
    std::uint64_t total;
};

class ItemList : public DullKLVHandler {
public:
    std::vector<Item> items;

    void setLocator(Locator const& locator) override { locator_ = &locator; }
    void changeBERLengthForm(unsigned char form) override { form_ = form; }
    bool startIndividualItem(KLVKey const& key, unsigned long long length) override { return add(key, length); }
    bool startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType, klvutil::LengthType) override
    {
        return add(key, length);
    }
    bool startFixedLengthPack(KLVKey const& key, unsigned long long length) override { return add(key, length); }

private:
    bool add(KLVKey const& key, unsigned long long length)
    {
        std::uint64_t const header = 16 + klvutil::getBERLengthFieldOctets(form_);
        items.push_back({key, static_cast<std::uint64_t>(std::streamoff(locator_->streampos())) - header, header + length});
        return false;
    }

    Locator const* locator_ = nullptr;
    unsigned char form_ = 0x80;
};

std::vector<Item> itemsOf(std::string const& bytes)
{
    std::istringstream in(bytes);
    ItemList list;
    GenericKLVReader reader(list);
    reader.parse(in, 0);
    return list.items;
}

// Drops the local sets whose key octet 13 is the given one.
class SetDropper : public DullKLVFilter {
public:
    SetDropper(KLVHandler& next, unsigned char octet13) : DullKLVFilter(next), octet13_(octet13) {}

    bool startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType tagType,
                       klvutil::LengthType lengthType) override
    {
        dropping_ = key[13] == octet13_;
        return !dropping_ && DullKLVFilter::startLocalSet(key, length, tagType, lengthType);
    }
    void endLocalSet(KLVKey const& key) override
    {
        if (!dropping_)
            DullKLVFilter::endLocalSet(key);
        dropping_ = false;
    }

private:
    unsigned char octet13_;
    bool dropping_ = false;
};

// Adds a dark individual item of the given length after the primer pack.
class ItemAdder : public DullKLVFilter {
public:
    ItemAdder(KLVHandler& next, unsigned long long length) : DullKLVFilter(next), length_(length) {}

    void endFixedLengthPack(KLVKey const& key) override
    {
        DullKLVFilter::endFixedLengthPack(key);
        if (added_)
            return;
        added_ = true;
        std::vector<unsigned char> const value(length_, 0xAB);
        KLVKey const dark{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01, 0x0F, 0x0F, 0x0F, 0x0F, 0, 0, 0, 0};
        if (getKLVHandler().startIndividualItem(dark, value.size()))
            getKLVHandler().value(value.data(), value.size());
        getKLVHandler().endIndividualItem(dark);
    }

private:
    unsigned long long length_;
    bool added_ = false;
};

std::string const ffprobeErrors(std::string const& bytes)
{
    klvmxf_testing::TemporaryFolder folder;
    std::filesystem::path const path = folder.path() / "rewritten.mxf";
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::filesystem::path const out = folder.path() / "ffprobe.txt";
    std::string const command = "/usr/bin/ffprobe -v error -threads 1 '" + path.string() + "' > '" + out.string() + "' 2>&1";
    int const status = std::system(command.c_str());
    return (status == 0 ? std::string() : "exit status " + std::to_string(status) + ": ") + readFile(out);
}

TEST(MXFRewriter, HeaderMetadataWithFewerSets)
{
    std::string const& original = ffmpegFile();
    MXFPartitionIndex::Entry header;
    {
        std::stringstream unused;
        MXFRewriter probe(unused);
        loadStructure(probe, original);
        header = probe.getPartitionIndex().entries.front();
    }
    std::uint64_t const start = header.packLength;
    std::uint64_t const end = start + header.value.headerByteCount;
    std::vector<Item> const before = itemsOf(original.substr(start, end - start));

    std::vector<std::string> results;
    inBothModes(original, [&](bool inPlace, std::stringstream& io, MXFRewriter& rewriter) {
        rewriter.setMetadataPartition(0, inPlace);
        SetDropper dropper(rewriter.getMetadataHandler(), 0x30); // the Identification set
        readHeaderMetadata(original, dropper);

        std::string const rewritten = io.str();
        ASSERT_EQ(rewritten.size(), original.size());
        EXPECT_TRUE(rewritten.substr(end) == original.substr(end));
        std::vector<Item> const after = itemsOf(rewritten.substr(start, end - start));
        // The sets but the dropped one, the fill items between them, and one fill item at the end.
        std::vector<KLVKey> expected;
        for (std::size_t i = 0; i + 1 < before.size(); ++i)
            if (before[i].key[13] != 0x30)
                expected.push_back(before[i].key);
        ASSERT_EQ(before.back().key, FILL_ITEM);
        expected.push_back(FILL_ITEM);
        std::vector<KLVKey> keys;
        for (Item const& item : after)
            keys.push_back(item.key);
        EXPECT_EQ(keys.size(), expected.size());
        EXPECT_TRUE(keys == expected);
        EXPECT_EQ(after.back().offset + after.back().total, end - start);

        Layout const layout = layoutOf(rewritten);
        EXPECT_EQ(layout.partitions.size(), 3u);
        results.push_back(rewritten);
    });
    // Both modes write the same bytes, which ffprobe reads without error.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0] == results[1]);
    EXPECT_EQ(ffprobeErrors(results[1]), "");
}

TEST(MXFRewriter, TooLongMetadataLeavesTheFileUnchanged)
{
    std::string const& original = ffmpegFile();
    inBothModes(original, [&](bool inPlace, std::stringstream& io, MXFRewriter& rewriter) {
        rewriter.setMetadataPartition(0, inPlace);
        unsigned long long const room = rewriter.getPartitionIndex().entries.front().value.headerByteCount;
        ItemAdder adder(rewriter.getMetadataHandler(), room);
        EXPECT_THROW(readHeaderMetadata(original, adder), util::assertion_failure);
        EXPECT_TRUE(io.str() == original);
    });
}

// Codes one stream of events into the metadata area of the ffmpeg file's header.
std::vector<KLVKey> rewriteWith(std::vector<std::pair<KLVKey, unsigned long long>> const& items,
                                std::vector<unsigned long long>* lengths = nullptr)
{
    std::string const& original = ffmpegFile();
    std::stringstream io(original);
    MXFRewriter rewriter(io);
    loadStructure(rewriter, original);
    rewriter.setMetadataPartition(0, false);
    KLVHandler& handler = rewriter.getMetadataHandler();
    handler.startStream(true);
    handler.changeBERLengthForm(0x83);
    for (auto const& [key, length] : items) {
        std::vector<unsigned char> const value(length, 1);
        bool const pack = key[5] == 0x05;
        if (pack) {
            if (handler.startFixedLengthPack(key, length))
                handler.value(value.data(), length);
            handler.endFixedLengthPack(key);
        } else {
            if (handler.startIndividualItem(key, length))
                handler.value(value.data(), length);
            handler.endIndividualItem(key);
        }
    }
    handler.endStream(false);
    MXFPartitionIndex::Entry const& header = rewriter.getPartitionIndex().entries.front();
    std::vector<KLVKey> keys;
    for (Item const& item : itemsOf(io.str().substr(header.packLength, header.value.headerByteCount))) {
        keys.push_back(item.key);
        if (lengths != nullptr)
            lengths->push_back(item.total - 20);
    }
    return keys;
}

TEST(MXFRewriter, HeldFillItems)
{
    KLVKey const dark{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01, 0x0F, 0x0F, 0x0F, 0x0F, 0, 0, 0, 0};
    KLVKey const pack = PRIMER;
    // A fill item waits for the next pack, past an individual item.
    std::vector<unsigned long long> lengths;
    EXPECT_EQ(rewriteWith({{FILL_ITEM, 10}, {dark, 4}, {pack, 8}}, &lengths),
              (std::vector<KLVKey>{dark, FILL_ITEM, pack, FILL_ITEM}));
    EXPECT_EQ(lengths[1], 10u);
    // Of two fill items in a row only the second passes; a trailing one is dropped.
    lengths.clear();
    EXPECT_EQ(rewriteWith({{pack, 8}, {FILL_ITEM, 10}, {FILL_ITEM, 30}, {pack, 8}, {FILL_ITEM, 40}}, &lengths),
              (std::vector<KLVKey>{pack, FILL_ITEM, pack, FILL_ITEM}));
    EXPECT_EQ(lengths[1], 30u);
}

TEST(MXFRewriter, PartitionPacks)
{
    std::string const& original = ffmpegFile();
    std::stringstream io(original);
    MXFRewriter rewriter(io);
    loadStructure(rewriter, original);
    MXFPartitionIndex::Entry const footer = rewriter.getPartitionIndex().entries.back();

    MXFPartitionValue changed = footer.value;
    changed.kagSize = 256;
    rewriter.getStructureHandler().startPartition(footer.key, changed, footer.packLength);
    EXPECT_EQ(rewriter.getPartitionIndex().entries.back().value.kagSize, 256u);
    std::string const rewritten = io.str();
    ASSERT_EQ(rewritten.size(), original.size());
    for (std::size_t i = 0; i < original.size(); ++i)
        if (rewritten[i] != original[i]) {
            EXPECT_TRUE(i >= footer.byteOffset + 20 + 4 && i < footer.byteOffset + 20 + 8) << i;
        }

    // Another size, a position without a partition, a pack of another kind: refused unwritten.
    MXFPartitionValue longer = footer.value;
    longer.essenceContainers.push_back(FILL_ITEM);
    EXPECT_THROW(rewriter.getStructureHandler().startPartition(footer.key, longer, footer.packLength),
                 util::assertion_failure);
    MXFPartitionValue nowhere = footer.value;
    nowhere.thisPartition += 1;
    EXPECT_THROW(rewriter.getStructureHandler().startPartition(footer.key, nowhere, footer.packLength),
                 util::assertion_failure);
    MXFPartitionIndex::Entry asBody = footer;
    asBody.key = CLOSED_COMPLETE_BODY_PARTITION;
    EXPECT_THROW(MXFRewriter::writePartition(io, asBody, 0), util::assertion_failure);
    EXPECT_TRUE(io.str() == rewritten);
}

TEST(MXFRewriter, IndexSegments)
{
    std::string const& original = ffmpegFile();
    inBothModes(original, [&](bool inPlace, std::stringstream& io, MXFRewriter& rewriter) {
        unsigned int const footer = static_cast<unsigned int>(rewriter.getPartitionIndex().entries.size() - 1);
        EXPECT_THROW(rewriter.setIndexPartition(0, inPlace), util::assertion_failure);
        rewriter.setIndexPartition(footer, inPlace);
        rewriter.setIndexSegmentAlignment(512);
        MXFIndexHandler& handler = rewriter.getIndexHandler();
        MXFIndexTableSegment segment = rewriter.getSegments().front();
        segment.indexEntryArray.resize(10);
        segment.indexDuration = 10;
        handler.startIndex();
        handler.handle(segment);
        handler.handle(segment);
        handler.endIndex();

        std::string const rewritten = io.str();
        ASSERT_EQ(rewritten.size(), original.size());
        MXFPartitionIndex::Entry const& entry = rewriter.getPartitionIndex().entries[footer];
        std::uint64_t const start = entry.byteOffset + entry.packLength + entry.value.headerByteCount;
        std::vector<Item> const items = itemsOf(rewritten.substr(start, entry.value.indexByteCount));
        ASSERT_EQ(items.size(), 4u);
        EXPECT_EQ(items[0].offset, 0u);
        EXPECT_EQ(items[1].key, FILL_ITEM);
        EXPECT_EQ(items[2].offset, 512u);
        EXPECT_EQ(items[3].key, FILL_ITEM);
        EXPECT_EQ(items[3].offset + items[3].total, entry.value.indexByteCount);

        // Too many segments for the area: refused, the file unchanged.
        std::stringstream again(original);
        MXFRewriter refusing(again);
        loadStructure(refusing, original);
        refusing.setIndexPartition(footer, inPlace);
        refusing.getIndexHandler().startIndex();
        EXPECT_THROW(
            {
                for (int i = 0; i < 3; ++i)
                    refusing.getIndexHandler().handle(segment);
                refusing.getIndexHandler().endIndex();
            },
            util::assertion_failure);
        EXPECT_TRUE(again.str() == original);
    });
}

TEST(MXFRewriter, Mutants)
{
    std::string const& original = ffmpegFile();
    Layout const layout = layoutOf(original);
    std::mt19937 random(120);
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE(i);
        std::string mutant = original;
        std::uint64_t const p = layout.partitions[static_cast<std::size_t>(random() % 3)];
        std::size_t const at = p + random() % 160;
        mutant[at] = static_cast<char>(mutant[at] ^ (1 << (random() % 8)));
        if (i % 5 == 0)
            mutant.resize(p + 100);
        {
            bool const inPlace = i % 2 == 1;
            std::stringstream io(mutant);
            MXFRewriter rewriter(io);
            try {
                loadStructure(rewriter, mutant);
            } catch (std::exception const&) {
                continue;
            }
            bool failed = false;
            try {
                rewriter.setMetadataPartition(0, inPlace);
                readHeaderMetadata(original, rewriter.getMetadataHandler());
            } catch (std::exception const&) {
                failed = true;
            }
            if (failed && !inPlace) {
                EXPECT_TRUE(io.str() == mutant);
            }
            try {
                unsigned int const last = static_cast<unsigned int>(rewriter.getPartitionIndex().entries.size() - 1);
                rewriter.setIndexPartition(last, inPlace);
                rewriter.getIndexHandler().startIndex();
                for (MXFIndexTableSegment const& segment : rewriter.getSegments())
                    rewriter.getIndexHandler().handle(segment);
                rewriter.getIndexHandler().endIndex();
            } catch (std::exception const&) {
            }
            EXPECT_EQ(io.str().size(), mutant.size());
        }
    }
}

} // namespace
