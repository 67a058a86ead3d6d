// Tests of MXFRewriter's essence rewriter over an ffmpeg file: edit units rewritten with their own
// content, a shorter picture element, refusals that leave the file byte-identical, and mutants.
#include <klvmxf/MXFRewriter.h>

#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <klvmxf/GenericKLVReader.h>
#include <klvmxf/KLVFillItemKey.h>
#include <klvmxf/MXFGCSplitter.h>
#include <klvmxf/MXFRandomReader.h>
#include <util/assertion.h>

#include "MXFRandomAccessTestSupport.h"

namespace {

using namespace randomtest;

// Every edit unit of the source file, through a generic-container splitter, to the rewriter.
void replayEssence(std::string const& source, MXFRewriter& rewriter, long long from, long long count)
{
    // The source is read through a stream of its own, so reading never moves the position of the
    // stream being rewritten.
    std::istringstream in(source);
    MXFRandomReader reader;
    reader.initialize(in);
    // The splitter gets the rewriter's own three handlers, so each item read from the source goes
    // straight into the rewriter as a call.
    MXFGCSplitter splitter(rewriter.getGCStructureHandler(), rewriter.getGCSystemHandler(),
                           rewriter.getGCEssenceHandler());
    reader.setEssenceHandler(splitter);
    // A count of -1 replays everything from the starting edit unit on, which is 25 units in the
    // first test.
    reader.readEssence(1, from, count, false);
}

// Top-level items of bytes: (key, offset, value length, total length).
struct CodedItem {
    KLVKey key;
    std::uint64_t offset;
    std::uint64_t length;
    std::uint64_t total;
};

// Records headers as the reader reports them. The locator and the form of the length field must be
// known before an item starts, because add computes the item's offset from both.
class CodedItemList : public DullKLVHandler {
public:
    std::vector<CodedItem> items;

    void setLocator(Locator const& locator) override { locator_ = &locator; }
    // Form 0x01 is a single length octet. Otherwise the low seven bits count the octets that
    // follow the first: 0x83 gives 1 + 3 = 4. The value holds for later items until the next call.
    void changeBERLengthForm(unsigned char form) override { octets_ = form == 0x01 ? 1 : 1 + (form & 0x7F); }
    // An item may be reported as individual, local set or fixed-length pack; all three go to add,
    // so the list keeps them in file order.
    bool startIndividualItem(KLVKey const& key, unsigned long long length) override { return add(key, length); }
    bool startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType, klvutil::LengthType) override
    {
        return add(key, length);
    }
    bool startFixedLengthPack(KLVKey const& key, unsigned long long length) override { return add(key, length); }

private:
    bool add(KLVKey const& key, unsigned long long length)
    {
        // The header is the 16-byte key plus the length octets. The locator is taken to stand at
        // the start of the value, so going back by the header gives the key's offset. With 4
        // length octets, a value at 20 and length 100, offset is 0 and total 120.
        std::uint64_t const header = 16 + octets_;
        items.push_back(
            {key, static_cast<std::uint64_t>(std::streamoff(locator_->streampos())) - header, length, header + length});
        return false;
    }

    // Borrowed and dereferenced without a check, so setLocator has to come before the first item.
    Locator const* locator_ = nullptr;
    unsigned octets_ = 1;
};

// Offsets count from the start of the given bytes. Callers that pass one edit unit add its file
// offset to get a position in the file.
std::vector<CodedItem> codedItemsOf(std::string const& bytes)
{
    std::istringstream in(bytes);
    CodedItemList list;
    GenericKLVReader reader(list);
    reader.parse(in, 0);
    return list.items;
}

TEST(MXFEssenceRewriter, EditUnitsRewrittenWithTheirOwnContent)
{
    std::string const& original = ffmpegFile();
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "buffered");
        std::stringstream io(original);
        setKLVFillItemKeyMode(io, 2); // ffmpeg's fill items carry version 2
        MXFRewriter rewriter(io);
        // The structure has to be loaded before an edit unit is chosen and started.
        loadStructure(rewriter, original);
        rewriter.setEditUnit(0, 0, inPlace);
        replayEssence(original, rewriter, 0, -1);
        // Comparing inside EXPECT_TRUE keeps a failure from printing two whole binary files.
        EXPECT_TRUE(io.str() == original);
        // All 25 edit units were taken: the next lies beyond the index.
        EXPECT_THROW(rewriter.getGCStructureHandler().startEditUnit(), util::assertion_failure);
    }
}

TEST(MXFEssenceRewriter, SystemItemAndItsRoom)
{
    std::string const& original = ffmpegFile();
    Layout const layout = layoutOf(original);
    std::uint64_t const unit = layout.editUnits[2];
    std::vector<CodedItem> const items = codedItemsOf(original.substr(unit, layout.editUnits[3] - unit));
    ASSERT_GE(items.size(), 3u);
    CodedItem const& pack = items[0];
    ASSERT_EQ(items[2].key, FILL_ITEM);
    // The room is the pack, the item after it and the fill item, taken together; a rewritten
    // system item may use all of it.
    std::uint64_t const room = items[0].total + items[1].total + items[2].total;
    // total - length is the header size, so this copies the pack's value without its key and
    // length.
    std::vector<unsigned char> value(original.begin() + static_cast<std::ptrdiff_t>(unit + pack.total - pack.length),
                                     original.begin() + static_cast<std::ptrdiff_t>(unit + pack.total));
    // Flipping one byte makes the write visible: the file must differ from the original at exactly
    // this place.
    value[5] ^= 0xFF;

    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "buffered");
        // Each call uses a new rewriter on the given stream and keeps the required order: start
        // the edit unit, offer the key, hand over the pack, end the unit.
        auto rewrite = [&](std::stringstream& io, std::vector<unsigned char> const& packValue) {
            setKLVFillItemKeyMode(io, 2);
            MXFRewriter rewriter(io);
            loadStructure(rewriter, original);
            rewriter.setEditUnit(1, 2, inPlace);
            rewriter.getGCStructureHandler().startEditUnit();
            EXPECT_TRUE(rewriter.getGCSystemHandler().wantsSystem(pack.key));
            rewriter.getGCSystemHandler().systemFixedLengthPack(pack.key, packValue);
            rewriter.getGCStructureHandler().endEditUnit();
        };
        // The pack alone: one byte changed, a fill item over the rest of the room.
        std::stringstream io(original);
        rewrite(io, value);
        std::string const rewritten = io.str();
        std::vector<CodedItem> const after = codedItemsOf(rewritten.substr(unit, room));
        // Of the former three items two remain, since the second was not supplied and its space
        // went to the fill item.
        ASSERT_EQ(after.size(), 2u);
        EXPECT_EQ(after[1].key, FILL_ITEM);
        // The fill item must end exactly where the room ends, or the items behind it would no
        // longer be found.
        EXPECT_EQ(after[1].offset + after[1].total, room);
        EXPECT_NE(rewritten[unit + pack.total - pack.length + 5], original[unit + pack.total - pack.length + 5]);
        EXPECT_TRUE(rewritten.substr(unit + room) == original.substr(unit + room));
        EXPECT_TRUE(rewritten.substr(0, unit + pack.total - pack.length + 5) ==
                    original.substr(0, unit + pack.total - pack.length + 5));

        // A pack longer than the room: refused, the file byte-identical.
        std::stringstream refused(original);
        // The value alone is as long as the room, so together with its header it cannot fit.
        EXPECT_THROW(rewrite(refused, std::vector<unsigned char>(room, 1)), util::assertion_failure);
        EXPECT_TRUE(refused.str() == original);
    }
}

TEST(MXFEssenceRewriter, PictureElementAndItsRoom)
{
    std::string const& original = ffmpegFile();
    Layout const layout = layoutOf(original);
    std::uint64_t const unit = layout.editUnits[1];
    std::vector<CodedItem> const items = codedItemsOf(original.substr(unit, layout.editUnits[2] - unit));
    std::size_t picture = 0;
    // Octet 12 of the key is the item type, 0x15 for a picture. The index is tested first, so a
    // unit without a picture ends the loop and fails the assertion below.
    while (picture < items.size() && items[picture].key[12] != 0x15)
        ++picture;
    ASSERT_LT(picture + 2, items.size());
    CodedItem const& old = items[picture];
    CodedItem const& oldFill = items[picture + 1];
    ASSERT_EQ(oldFill.key, FILL_ITEM);
    // An element may grow or shrink only within its own bytes and those of the fill item behind
    // it.
    std::uint64_t const room = old.total + oldFill.total;

    auto rewrite = [&](std::stringstream& io, unsigned long long length, KLVKey const& key) {
        MXFRewriter rewriter(io);
        loadStructure(rewriter, original);
        rewriter.setEditUnit(1, 1, true);
        rewriter.getGCStructureHandler().startEditUnit();
        std::vector<unsigned char> const data(length, 0x5A);
        unsigned char* buffer = nullptr;
        MXFGCEssenceHandler& essence = rewriter.getGCEssenceHandler();
        // The data is passed from the test's own vector, whatever the handler puts into buffer.
        if (essence.wantsEssence(key, length, buffer))
            essence.pictureElement(key, data.data(), length);
        rewriter.getGCStructureHandler().endEditUnit();
    };

    std::stringstream io(original);
    rewrite(io, old.length - 10, old.key);
    std::string const rewritten = io.str();
    ASSERT_EQ(rewritten.size(), original.size());
    std::vector<CodedItem> const after = codedItemsOf(rewritten.substr(unit, layout.editUnits[2] - unit));
    ASSERT_EQ(after.size(), items.size());
    EXPECT_EQ(after[picture].length, old.length - 10);
    EXPECT_EQ(after[picture + 1].key, FILL_ITEM);
    // The ten bytes the picture gave up go to the fill item, so the sum is still room and the next
    // item keeps its offset.
    EXPECT_EQ(after[picture + 1].total, oldFill.total + 10);
    std::uint64_t const start = unit + old.offset;
    EXPECT_TRUE(rewritten.substr(0, start) == original.substr(0, start));
    EXPECT_TRUE(rewritten.substr(start + room) == original.substr(start + room));
    // The value starts 20 bytes after the key's first byte: 16 for the key and 4 for the length.
    EXPECT_EQ(rewritten.substr(start + 20, old.length - 10), std::string(old.length - 10, '\x5A'));

    // More than the room, or a rest of the room too small for a fill item: refused unwritten.
    std::uint64_t const header = old.total - old.length;
    // With the header added, these lengths overrun the room by 1 or leave 5 or 19 bytes. The
    // smallest fill item takes 20, a 16-byte key and a 4-byte length, so none of the gaps can be
    // filled.
    for (std::uint64_t length : {room - header + 1, room - header - 5, room - header - 19}) {
        SCOPED_TRACE(length);
        std::stringstream refused(original);
        EXPECT_THROW(rewrite(refused, length, old.key), util::assertion_failure);
        EXPECT_TRUE(refused.str() == original);
    }
    // The room exactly, and a rest of exactly one empty fill item, are taken.
    for (std::uint64_t length : {room - header, room - header - 20}) {
        // The lengths leave 0 and 20 bytes: no fill item at all, or one with an empty value.
        std::stringstream taken(original);
        rewrite(taken, length, old.key);
        EXPECT_EQ(taken.str().size(), original.size());
    }
    KLVKey other = old.key;
    // The changed last octet names an element the edit unit does not have. Four bytes would fit
    // easily, so the refusal is due to the key and not to the size.
    other[15] ^= 0x40;
    std::stringstream unknown(original);
    EXPECT_THROW(rewrite(unknown, 4, other), util::assertion_failure);
    EXPECT_TRUE(unknown.str() == original);

    // An element that a splitter could not read arrives as its length without data: refused unwritten.
    std::stringstream unread(original);
    {
        // The inner block destroys the rewriter before the stream is compared, so anything written
        // at its end would show as well.
        MXFRewriter rewriter(unread);
        loadStructure(rewriter, original);
        rewriter.setEditUnit(1, 1, true);
        rewriter.getGCStructureHandler().startEditUnit();
        EXPECT_THROW(rewriter.getGCEssenceHandler().pictureElement(old.key, nullptr, old.length),
                     util::assertion_failure);
    }
    EXPECT_TRUE(unread.str() == original);
}

TEST(MXFEssenceRewriter, ConsecutiveEditUnitsAndMisuse)
{
    std::string const& original = ffmpegFile();
    std::stringstream io(original);
    setKLVFillItemKeyMode(io, 2);
    MXFRewriter rewriter(io);
    // Nothing is loaded and no edit unit is set yet, so starting one must fail.
    EXPECT_THROW(rewriter.getGCStructureHandler().startEditUnit(), util::assertion_failure);
    loadStructure(rewriter, original);
    // Edit units 3 and 4 replayed into a rewriter set once at 3.
    rewriter.setEditUnit(1, 3, false);
    // The rewriter moves on to unit 4 by itself once unit 3 is done; setEditUnit is not called in
    // between.
    replayEssence(original, rewriter, 3, 2);
    EXPECT_TRUE(io.str() == original);
    // The replay closed its last unit, so there is none left to end, nor one to offer a system key
    // to.
    EXPECT_THROW(rewriter.getGCStructureHandler().endEditUnit(), util::assertion_failure);
    KLVKey key;
    EXPECT_THROW(rewriter.getGCSystemHandler().wantsSystem(key), util::assertion_failure);
    // Units count from 0 to 24. Setting 25 is accepted, and the failure comes only when the unit
    // is started.
    rewriter.setEditUnit(1, 25, false);
    EXPECT_THROW(rewriter.getGCStructureHandler().startEditUnit(), util::assertion_failure);
}

TEST(MXFEssenceRewriter, Mutants)
{
    std::string const& original = ffmpegFile();
    Layout const layout = layoutOf(original);
    // The fixed seed gives the same 16 mutants on every run, so the index in the trace is enough
    // to reproduce a failure.
    std::mt19937 random(123);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        std::string mutant = original;
        std::size_t const unit = static_cast<std::size_t>(random() % 4);
        // The damage falls in the first 200 bytes of one of the first four edit units, which are
        // the four replayed below.
        std::size_t const at = layout.editUnits[unit] + random() % 200;
        mutant[at] = static_cast<char>(mutant[at] ^ (1 << (random() % 8)));
        std::stringstream io(mutant);
        MXFRewriter rewriter(io);
        try {
            // The structure comes from the damaged file but the essence from the intact one, so
            // the rewriter meets items that may not fit what it finds in place.
            loadStructure(rewriter, mutant);
            rewriter.setEditUnit(1, 0, i % 2 == 0);
            replayEssence(original, rewriter, 0, 4);
        } catch (std::exception const&) {
        }
        // Both success and an exception are acceptable for a mutant; what must hold either way is
        // that the file neither grows nor shrinks.
        EXPECT_EQ(io.str().size(), mutant.size());
    }
}

} // namespace
