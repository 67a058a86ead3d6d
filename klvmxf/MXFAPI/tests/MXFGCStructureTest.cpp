// Generic-container structure: fill items of the structure padder and offsets of the indexer.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/GenericKLVWriter.h>
#include <klvmxf/KLVFillItemKey.h>
#include <klvmxf/Locator.h>
#include <klvmxf/MXFGCIndexer.h>
#include <klvmxf/MXFGCMuxer.h>

#include "MXFTestSupport.h"

namespace {

using mxftest::assertionText;
using mxftest::failed;

KLVKey const PICTURE_ELEMENT{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x01};
// Key and four-octet length field of an item.
constexpr unsigned long long ITEM_OVERHEAD = 20;

// A muxer writing into a string; elements are pictures of zero octets.
struct MuxerFixture {
    // Declaration order is initialisation order: the stream has to exist before the writer that
    // takes it, and the writer before the muxer.
    std::ostringstream out;
    GenericKLVWriter writer{out};
    MXFGCMuxer muxer{writer};
    // Parentheses select the count constructor, giving 256 zero octets. This is the upper limit
    // for the length passed to element(), which hands over the bare pointer without checking it
    // against this size.
    std::vector<unsigned char> const zeros = std::vector<unsigned char>(256);

    MXFGCStructureHandler& structure() { return muxer.getStructureHandler(); }
    void element(unsigned long long length) { muxer.getEssenceHandler().pictureElement(PICTURE_ELEMENT, zeros.data(), length); }
    // Goes through streamoff so that the result can be compared with octet counts and string
    // sizes. A position of -1 would come out as a huge unsigned value.
    unsigned long long position() const
    {
        return static_cast<unsigned long long>(std::streamoff(muxer.getLocator().streampos()));
    }
};

TEST(MXFGCStructurePadderTest, RegionsArePaddedOrAlignedFromWhereTheyStart)
{
    struct Row {
        char const* name;
        unsigned long long KAGSize;
        bool constantSize;
        unsigned long long argument; // CBE size or VBE alignment
        unsigned long long elementLength;
        // Whole region from its start: element key, length field and value plus any fill item.
        // With KAG 64 and alignment 0, a 10-octet element occupies 30 octets and is filled to 64.
        // A 30-octet element occupies 50, and the remaining 14 cannot hold the 20 octets of a fill
        // item's key and length, so the region grows to 128.
        unsigned long long regionLength;
    };
    Row const rows[] = {
        {"CBE padded to its size",            1,  true,  100, 10, 100},
        {"CBE on a KAG",                      4,  true,  64,  10, 64},
        {"CBE already full",                  1,  true,  30,  10, 30},
        {"VBE 0 aligns to the KAG",           64, false, 0,   10, 64},
        {"VBE on a multiple of the KAG",      64, false, 128, 10, 128},
        {"VBE gap smaller than a fill item",  64, false, 0,   30, 128},
        {"VBE already aligned",               32, false, 0,   12, 32},
        {"VBE without a KAG",                 0,  false, 0,   10, 30},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        MuxerFixture f;
        f.structure().startEssence(row.KAGSize);
        // An item before the region: its 21 octets must not count.
        f.element(1);
        // Taken after the first item, so this is 21 rather than 0. Expected sizes are relative to
        // it: a region of 64 octets ends at 85, which shows that padding counts from the region's
        // start and not from the start of the output.
        unsigned long long const start = f.position();
        if (row.constantSize)
            f.structure().startCBEDelta(row.argument);
        else
            f.structure().startVBEDelta(row.argument);
        f.element(row.elementLength);
        if (row.constantSize)
            f.structure().endCBEDelta();
        else
            f.structure().endVBEDelta();
        f.structure().endEssence();

        std::string const bytes = f.out.str();
        // Fatal on mismatch, because the checks below index into the string at offsets derived
        // from this size.
        ASSERT_EQ(bytes.size(), start + row.regionLength);
        EXPECT_EQ(f.position(), bytes.size());
        unsigned long long const fillStart = start + ITEM_OVERHEAD + row.elementLength;
        // Rows whose element already fills the region, such as 20 + 10 = 30, must get no fill
        // item, so there is no key to look at past the end.
        if (fillStart == bytes.size())
            continue;
        EXPECT_EQ(KLVKey(reinterpret_cast<unsigned char const*>(bytes.data()) + fillStart), FILL_ITEM);
        // The cast matters where char is signed, since the octet would otherwise compare as a
        // negative number. 0x83 announces three further length octets, hence a four-octet length
        // field even for short fills.
        EXPECT_EQ(static_cast<unsigned char>(bytes[fillStart + KLVKey::SIZE]), 0x83);
    }
}

TEST(MXFGCStructurePadderTest, MisusedRegionsFailWithTheirCondition)
{
    struct Row {
        char const* name;
        unsigned long long KAGSize;
        // A plain function pointer suffices because the lambdas capture nothing; whatever they
        // need arrives through the two parameters.
        void (*run)(MXFGCStructureHandler&, MuxerFixture&);
        char const* condition;
    };
    // Each row breaks one rule: 3 is no multiple of 2, 65 is no multiple of 64, a region opens
    // inside another, a region ends that was never started, and a 10-octet element takes 30 octets
    // in a region of 20.
    Row const rows[] = {
        {"VBE alignment not a multiple of the KAG", 2,  [](auto& s, auto&) { s.startVBEDelta(3); },
         "alignment is multiple of KAG size"},
        {"CBE size not a multiple of the KAG",      64, [](auto& s, auto&) { s.startCBEDelta(65); },
         "padded length is multiple of alignment"},
        {"nested regions",                          1,  [](auto& s, auto&) { s.startCBEDelta(64); s.startVBEDelta(0); },
         "not in filled item"},
        {"end without a region",                    1,  [](auto& s, auto&) { s.endVBEDelta(); },
         "in filled item"},
        {"CBE region overfull",                     1,  [](auto& s, auto& f) { s.startCBEDelta(20); f.element(10); s.endCBEDelta(); },
         "achievable padded length"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // A new muxer for each row, since some rows leave a region open when they fail.
        MuxerFixture f;
        f.structure().startEssence(row.KAGSize);
        EXPECT_EQ(assertionText([&] { row.run(f.structure(), f); }), failed(row.condition));
    }
}

class SettableLocator : public Locator {
public:
    // Returns a reference to the member, so a later assignment to position is seen through the
    // same locator.
    std::streampos const& streampos() const override { return position; }
    std::streampos position{0};
};

// Logs the structure events it receives, and the indexer's entries, into one list.
class LoggingStructure : public MXFGCStructureHandler {
public:
    explicit LoggingStructure(std::vector<std::string>& log) : log_(log) {}
    void startEssence(unsigned long long size) override { log_.push_back("startEssence " + std::to_string(size)); }
    void endEssence() override { log_.push_back("endEssence"); }
    void startEditUnit() override { log_.push_back("startEditUnit"); }
    void endEditUnit() override { log_.push_back("endEditUnit"); }
    void startSlice() override { log_.push_back("startSlice"); }
    void endSlice() override { log_.push_back("endSlice"); }
    void startCBEDelta(unsigned long long size) override { log_.push_back("startCBEDelta " + std::to_string(size)); }
    void endCBEDelta() override { log_.push_back("endCBEDelta"); }
    void startVBEDelta(unsigned long long alignment) override { log_.push_back("startVBEDelta " + std::to_string(alignment)); }
    void endVBEDelta() override { log_.push_back("endVBEDelta"); }

private:
    std::vector<std::string>& log_;
};

class LoggingIndexer : public MXFGCIndexer {
public:
    LoggingIndexer(MXFGCStructureHandler& next, Locator const& position, std::vector<std::string>& log)
        : MXFGCIndexer(next, position), log_(log)
    {
    }

    // Builds entries like "index 1000: 300 450". Without slice offsets the entry ends at the
    // colon, with no trailing space.
    void indexEditUnit(unsigned long long editUnitOffset, std::vector<std::uint32_t> const& sliceOffsets) override
    {
        std::string entry = "index " + std::to_string(editUnitOffset) + ":";
        for (std::uint32_t offset : sliceOffsets)
            entry += " " + std::to_string(offset);
        log_.push_back(entry);
    }

private:
    std::vector<std::string>& log_;
};

TEST(MXFGCIndexerTest, SlicesAfterTheFirstAreOffsetFromTheirEditUnit)
{
    std::vector<std::string> log;
    LoggingStructure next(log);
    SettableLocator position;
    LoggingIndexer indexer(next, position, log);
    auto at = [&](long long offset) { position.position = std::streampos(offset); };

    // The essence starts at 100, yet the first edit unit is expected at 1000 and not 900: edit
    // unit offsets are the locator's positions, not distances from the start of the essence.
    at(100);
    indexer.startEssence(512);
    at(1000);
    indexer.startEditUnit();
    indexer.startSlice();
    at(1300);
    indexer.endSlice();
    indexer.startSlice();
    // Slices start at 1000, 1300 and 1450. The first coincides with its edit unit and is left out,
    // so the entry lists 1300 - 1000 = 300 and 1450 - 1000 = 450.
    at(1450);
    indexer.endSlice();
    indexer.startVBEDelta(0);
    indexer.startSlice();
    indexer.endSlice();
    indexer.endVBEDelta();
    at(2000);
    indexer.endEditUnit();
    // Starts at 2000 with a single slice, so its entry carries no slice offsets.
    indexer.startEditUnit();
    indexer.startCBEDelta(1024);
    indexer.startSlice();
    indexer.endSlice();
    indexer.endCBEDelta();
    indexer.endEditUnit();
    indexer.endEssence();
    // Must add nothing here: both edit units are already in the list before endEssence, which
    // stays the last entry.
    indexer.flush();

    std::vector<std::string> const expected = {
        "startEssence 512",
        "startEditUnit", "startSlice", "endSlice", "startSlice", "endSlice",
        "startVBEDelta 0", "startSlice", "endSlice", "endVBEDelta", "endEditUnit", "index 1000: 300 450",
        "startEditUnit", "startCBEDelta 1024", "startSlice", "endSlice", "endCBEDelta", "endEditUnit", "index 2000:",
        "endEssence",
    };
    EXPECT_EQ(log, expected);
}

TEST(MXFGCIndexerTest, EditUnitOffsetsFollowTheMuxerOutput)
{
    std::vector<std::string> log;
    MuxerFixture f;
    // The indexer forwards structure events to the muxer's own handler and reads the muxer's
    // locator. Elements bypass it and go straight to the muxer, so offsets come only from how far
    // the output has advanced.
    LoggingIndexer indexer(f.structure(), f.muxer.getLocator(), log);
    indexer.startEssence(1);
    for (unsigned long long length : {10, 5}) {
        indexer.startEditUnit();
        indexer.startSlice();
        f.element(length);
        indexer.endSlice();
        indexer.startSlice();
        f.element(1);
        indexer.endSlice();
        indexer.endEditUnit();
    }
    indexer.endEssence();
    // The first unit holds items of 30 and 21 octets, so its second slice is at 30 and the next
    // unit at 51; there the first item takes 25. The extra parentheses keep the macro from
    // splitting its arguments at the commas in the braces.
    EXPECT_EQ(log, (std::vector<std::string>{"index 0: 30", "index 51: 25"}));
    // No delta region was opened, so the output is just the items, 97 octets without fill.
    EXPECT_EQ(f.out.str().size(), 51u + 25 + 21);
}

} // namespace
