// WriterBuffer: the held-back block, its release as the final block and the cut of SetFileSize, kept
// by the buffer or by the engine's holder.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <OSKOWriter/WriterBuffer.h>

namespace {

// Records what the parser is given: each block's text and its "more" flag.
struct Recorder : OSKOWriter::WriterBufferIf {
    std::vector<std::pair<std::string, bool>> seen;
    // When set, WriteImpl throws before recording, so a block refused this way leaves no trace in
    // seen.
    bool fail = false;
    int WriteImpl(const void* data, std::uint32_t size, std::uint32_t* accepted, bool more) override
    {
        if (fail)
            throw std::runtime_error("parser");
        seen.emplace_back(std::string(static_cast<const char*>(data), size), more);
        *accepted = size;
        return 0;
    }
};

// The buffer keeps a pointer to target. Declaring target first means it is built before the buffer
// and destroyed after it.
struct Fixture {
    Recorder target;
    OSKOWriter::WriterBuffer buffer;
    Fixture() { buffer.init(&target); }
    // The whole size is reported as written at once, although the block is merely held and may
    // reach the parser later.
    void write(const std::string& text)
    {
        std::uint32_t written = 0;
        buffer.write(text.data(), static_cast<std::uint32_t>(text.size()), &written);
        EXPECT_EQ(text.size(), written);
    }
};

using Seen = std::vector<std::pair<std::string, bool>>;

TEST(WriterBuffer, EachBlockIsPassedOnWhenTheNextArrivesAndTheLastAtClose)
{
    Fixture f;
    f.write("b1");
    // Nothing is passed on yet: whether "b1" is the final block is known only when another write
    // or the close follows.
    EXPECT_TRUE(f.target.seen.empty());
    f.write("b22");
    f.write(std::string(70000, 'x')); // larger than the initial capacity
    EXPECT_EQ((Seen{{"b1", true}, {"b22", true}}), f.target.seen);
    // Releases the held block with the "more" flag false, which marks it as final. A second call
    // finds nothing held, returns 0 and does not reach the parser.
    EXPECT_EQ(0, f.buffer.flushTemporaryBuffer(false));
    ASSERT_EQ(3u, f.target.seen.size());
    EXPECT_EQ(70000u, f.target.seen[2].first.size());
    EXPECT_FALSE(f.target.seen[2].second);
    EXPECT_EQ(0, f.buffer.flushTemporaryBuffer(false));
    EXPECT_EQ(3u, f.target.seen.size()) << "nothing held";
}

TEST(WriterBuffer, SetFileSizeCutsOnlyWithinTheHeldBlock)
{
    struct Row {
        std::int64_t size;
        bool accepted;
        Seen seen; // after the cut and a Close
    };
    // Blocks "abc" and "defg": total 7, the held block starts at 3.
    const std::vector<Row> rows = {
        {8, false, {{"abc", true}, {"defg", false}}},
        {2, false, {{"abc", true}, {"defg", false}}},
        {7, true, {{"abc", true}, {"defg", false}}},
        {5, true, {{"abc", true}, {"de", false}}},
        {3, true, {{"abc", true}}},
    };
    // A size is accepted from the held block's start, 3, up to the total, 7. Size 5 keeps 5 - 3 =
    // 2 bytes, "de". Size 3 empties the held block, so the close passes nothing on and "abc",
    // already sent with "more" true, stays the last block seen. Sizes 8 and 2 are refused and
    // change nothing.
    for (const Row& row : rows) {
        Fixture f;
        f.write("abc");
        f.write("defg");
        EXPECT_EQ(row.accepted, f.buffer.setFileSize(row.size)) << row.size;
        f.buffer.flushTemporaryBuffer(false);
        EXPECT_EQ(row.seen, f.target.seen) << row.size;
        EXPECT_EQ(row.accepted ? row.size : 7, f.buffer.total());
    }

    // After the close the total is 3 with nothing held, so the current size is the one value still
    // accepted: 4 would lengthen the data and 1 would cut bytes already passed on.
    Fixture closed;
    closed.write("abc");
    closed.buffer.flushTemporaryBuffer(false);
    EXPECT_FALSE(closed.buffer.setFileSize(4));
    EXPECT_FALSE(closed.buffer.setFileSize(1)) << "nothing held: the cut would fall before it";
    EXPECT_TRUE(closed.buffer.setFileSize(3));
    EXPECT_EQ(3, closed.buffer.total());
    EXPECT_EQ(1u, closed.target.seen.size());
}

TEST(WriterBuffer, AFailingParserStillEmptiesTheHeldBlock)
{
    Fixture f;
    f.write("abc");
    f.target.fail = true;
    // Writing "def" first releases "abc", and it is that release which throws. "def" is therefore
    // not counted and the total stays 3.
    EXPECT_THROW(f.write("def"), std::runtime_error);
    EXPECT_EQ(3, f.buffer.total()) << "the new block was not stored";
    f.target.fail = false;
    EXPECT_EQ(0, f.buffer.flushTemporaryBuffer(false));
    EXPECT_TRUE(f.target.seen.empty()) << "the held block is gone";
}

// A holder that keeps blocks of up to limit bytes and passes them on to the recorder as WriteImpl
// would; drops counts the blocks it forgot unreleased.
struct Holder : OSKOWriter::WriterBufferHolder {
    Recorder& target;
    std::size_t limit;
    std::string kept;
    bool keeping = false;
    int drops = 0;
    Holder(Recorder& t, std::size_t l)
        : target(t)
        , limit(l)
    {
    }
    // Returning false hands the block back to the buffer to keep, which is how limit 0 behaves for
    // every block in these tests.
    bool hold(const void* data, std::uint32_t size) override
    {
        EXPECT_FALSE(keeping) << "a block is held at once only";
        if (size > limit)
            return false;
        kept.assign(static_cast<const char*>(data), size);
        keeping = true;
        return true;
    }
    // The size can be smaller than what was kept, because a cut shortens the block before its
    // release. The keeping flag is cleared before the parser runs, so a throwing parser still
    // leaves the holder empty.
    int release(std::uint32_t size, bool more) override
    {
        EXPECT_TRUE(keeping);
        EXPECT_LE(size, kept.size());
        keeping = false;
        std::uint32_t accepted = 0;
        return target.WriteImpl(kept.data(), size, &accepted, more);
    }
    // Called when a cut leaves nothing of the kept block, so it is forgotten without reaching the
    // parser.
    void drop() override
    {
        EXPECT_TRUE(keeping);
        keeping = false;
        ++drops;
    }
};

TEST(WriterBuffer, AHolderSeesWhatTheBufferWouldHavePassedOn)
{
    // Holders that keep every block, none, or only the short ones: the parser sees the same
    // blocks, cuts and final flags.
    for (std::size_t limit : {std::size_t{0}, std::size_t{3}, std::size_t{100}}) {
        SCOPED_TRACE(limit);
        // The blocks cover bytes 0 to 3, 3 to 7 and 7 to 9, with "hi" held last. Cut 9 keeps all
        // of it, 8 leaves "h", and 7 leaves nothing.
        for (std::int64_t cut : {std::int64_t{9}, std::int64_t{8}, std::int64_t{7}}) {
            Fixture plain, held;
            Holder holder(held.target, limit);
            held.buffer.setHolder(&holder);
            for (Fixture* f : {&plain, &held}) {
                f->write("abc");
                f->write("defg");
                f->write("hi");
                EXPECT_TRUE(f->buffer.setFileSize(cut));
                f->buffer.flushTemporaryBuffer(false);
            }
            EXPECT_EQ(plain.target.seen, held.target.seen) << cut;
            EXPECT_FALSE(holder.keeping);
            // One drop is expected when cut 7 empties "hi" and the holder had taken it, which
            // needs a limit of at least 2. That is so for limits 3 and 100; with limit 0 the
            // buffer kept the block itself.
            EXPECT_EQ(holder.drops, cut == 7 && limit >= 2 ? 1 : 0) << cut;
            EXPECT_EQ(cut, held.buffer.total());
        }
        Fixture f;
        Holder holder(f.target, limit);
        f.buffer.setHolder(&holder);
        f.write("abc");
        f.write("de");
        // The held block "de" starts at 3, so size 2 falls in "abc", which the parser already has.
        EXPECT_FALSE(f.buffer.setFileSize(2)) << "before the held block";
        f.target.fail = true;
        // Releasing "de" throws before "f" is stored, so the total stays 3 + 2 = 5.
        EXPECT_THROW(f.write("f"), std::runtime_error);
        EXPECT_EQ(5, f.buffer.total()) << "the new block was not stored";
        f.target.fail = false;
        EXPECT_EQ(0, f.buffer.flushTemporaryBuffer(false));
        EXPECT_EQ((Seen{{"abc", true}}), f.target.seen) << "the failed block is gone";
        EXPECT_FALSE(holder.keeping);
    }
}

} // namespace
