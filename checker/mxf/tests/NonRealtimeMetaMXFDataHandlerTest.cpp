// Tests of the gathering of per-edit-unit real-time metadata and the header metadata digest.
#include "mxf/NonRealtimeMetaMXFDataHandler.h"

#include <array>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/MXFSDTICPSystemMetadata.h>
#include <nalo/NALOMasterMetadata.h>
#include <nalo/StructuralMetadata.h>
#include <util/assertion.h>

#include "FileValidatorTestSupport.h"
#include "../../essence/tests/VirtualSlots.h"

namespace {

// Byte 0 gets the type and the rest count up from first: stamped(0x81, 0x10) holds 0x81, 0x10,
// 0x11 and so on. The consecutive values let a test tell which byte of the stamp ended up where.
MXFSDTICPSystemMetadata stamped(unsigned char type, unsigned char first)
{
    MXFSDTICPSystemMetadata metadata;
    // In these tests 0x81 marks a stamp that yields a time code and 0x00 one that yields none.
    metadata.userDateTimeStamp[0] = type;
    // Starts at 1 to leave the type byte alone; the cast wraps values past 0xFF instead of
    // failing.
    for (std::size_t i = 1; i < metadata.userDateTimeStamp.size(); ++i)
        metadata.userDateTimeStamp[i] = static_cast<unsigned char>(first + i - 1);
    return metadata;
}

// Puts an unrelated item tagged 0x81 ahead of the UMID tagged 0x83, so a handler that took the
// first item instead of searching by tag would fail the tests.
merid::NonRealtimeMetaMXFDataHandler::Items umidItem(std::size_t size)
{
    // The parentheses select the count-and-value constructor of vector; braces would ask for a
    // list of two elements.
    return {{0x81, {1, 2}}, {0x83, std::vector<unsigned char>(size, 0x0A)}};
}

// Members are initialised in declaration order, so data and next must stay ahead of handler, which
// is built from them. The three null arguments are collaborators that these tests do without.
struct Gather {
    std::shared_ptr<EssenceFileMetadata> data = std::make_shared<EssenceFileMetadata>();
    std::shared_ptr<CountingMetadataHandler> next = std::make_shared<CountingMetadataHandler>();
    merid::NonRealtimeMetaMXFDataHandler handler{data, nullptr, nullptr, nullptr, next};
};

} // namespace

TEST(NonRealtimeMetaMXFDataHandler, RecordsTimecodesAndUmidsPerEditUnit)
{
    Gather gather;
    // Sent before startEditUnit on purpose: with type 0x81 the same call would throw, as the
    // assertion test further down shows.
    gather.handler.systemMetadata(stamped(0x00, 0)); // no time code stamp: fine before any edit unit
    gather.handler.startEditUnit();
    gather.handler.systemMetadata(stamped(0x81, 0x10));
    gather.handler.systemMetadata(stamped(0x81, 0x20)); // replaces the first
    gather.handler.packageMetadata(umidItem(32));
    gather.handler.startEditUnit();
    gather.handler.packageMetadata(umidItem(64));
    gather.handler.startEditUnit();
    gather.handler.systemMetadata(stamped(0x00, 0x30));
    // A list without tag 0x83 leaves the third edit unit without a UMID.
    gather.handler.packageMetadata({{0x81, {1}}});

    auto const& frames = gather.data->frames;
    // A fatal check, because the indexing below needs all three frames.
    ASSERT_EQ(frames.size(), 3u);
    ASSERT_TRUE(frames[0].timecode);
    // The time code starts at byte 1 of the stamp, so value[0] is the first argument of the second
    // stamp and value[7] is 0x20 + 7; the type byte is not part of it.
    EXPECT_EQ(frames[0].timecode->value[0], 0x20);
    EXPECT_EQ(frames[0].timecode->value[7], 0x27);
    ASSERT_TRUE(frames[0].umid);
    // extended follows from the size: 0 for 32 bytes, 1 for 64.
    EXPECT_EQ(frames[0].umid->extended, 0u);
    EXPECT_EQ(frames[0].umid->bytes.size(), 32u);
    EXPECT_FALSE(frames[1].timecode);
    ASSERT_TRUE(frames[1].umid);
    EXPECT_EQ(frames[1].umid->extended, 1u);
    EXPECT_FALSE(frames[2].timecode);
    EXPECT_FALSE(frames[2].umid);
}

// UMIDs are kept once per run of edit units: runs that start, repeat, change, stop and come back
// read back frame by frame, including a UMID replaced within its edit unit.
TEST(NonRealtimeMetaMXFDataHandler, UmidRunsReadBackFrameByFrame)
{
    // The fill byte identifies a UMID, so equal fills in neighbouring edit units form one run.
    auto umid = [](unsigned char fill, std::size_t size = 32) {
        return merid::NonRealtimeMetaMXFDataHandler::Items{{0x83, std::vector<unsigned char>(size, fill)}};
    };
    // The UMID fill byte of each edit unit, 0 for none.
    std::vector<unsigned char> const plan = {0, 1, 1, 1, 2, 2, 0, 0, 2, 1, 0, 3};
    Gather gather;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        gather.handler.startEditUnit();
        // Unit 4 first extends the run of units 1 to 3; its second UMID, filled with 2, has to
        // take it out of that run again and start a new one.
        if (i == 4)
            gather.handler.packageMetadata(umid(1)); // replaced below: the run of 1 ends before
        if (plan[i] != 0)
            gather.handler.packageMetadata(umid(plan[i], plan[i] == 3 ? 64 : 32));
    }
    auto const& frames = gather.data->frames;
    ASSERT_EQ(frames.size(), plan.size());
    for (std::size_t i = 0; i < plan.size(); ++i) {
        SCOPED_TRACE(i);
        RealtimeMetadataFrame const frame = frames[i];
        EXPECT_FALSE(frame.timecode);
        // Compares presence in both directions: units 6 and 7 must not inherit the run of 2 that
        // ended at unit 5, and unit 8 must find that UMID again.
        ASSERT_EQ(frame.umid.has_value(), plan[i] != 0);
        if (!frame.umid)
            continue;
        EXPECT_EQ(frame.umid->bytes, std::vector<unsigned char>(plan[i] == 3 ? 64 : 32, plan[i]));
        EXPECT_EQ(frame.umid->extended, plan[i] == 3 ? 1u : 0u);
    }
}

// Time codes are kept with a bit per edit unit: stamped and unstamped units on both sides of
// every 64-unit word read back as written.
TEST(NonRealtimeMetaMXFDataHandler, TimecodesReadBackAcrossTheirFlagWords)
{
    Gather gather;
    // Covers the word borders in different ways: units 63 and 64 are both stamped, of 127 and 128
    // only 127 is, and of 191 and 192 only 192 is.
    auto const stampedAt = [](std::size_t i) { return i % 3 == 0 || i == 63 || i == 64 || i == 127; };
    // 200 units need four 64-bit flag words, the last one partly filled. Unit numbers stay below
    // 256, so the first time code byte identifies its unit.
    for (std::size_t i = 0; i < 200; ++i) {
        gather.handler.startEditUnit();
        if (stampedAt(i))
            gather.handler.systemMetadata(stamped(0x81, static_cast<unsigned char>(i)));
    }
    auto const& frames = gather.data->frames;
    ASSERT_EQ(frames.size(), 200u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        RealtimeMetadataFrame const frame = frames.timecodeAndUmid(i);
        ASSERT_EQ(frame.timecode.has_value(), stampedAt(i));
        if (frame.timecode) {
            EXPECT_EQ(frame.timecode->value[0], static_cast<unsigned char>(i));
        }
    }
}

// The user bits are kept once until a time code carries others: every frame reads back its own
// eight bytes before and after that point, also across frames without a time code and a replaced one.
TEST(NonRealtimeMetaMXFDataHandler, TimecodeUserBitsReadBackBeforeAndAfterTheyChange)
{
    // Filled directly rather than through the handler, so that all eight bytes of each time code
    // can be chosen.
    RealtimeMetadataFrames frames;
    // The expected result, one entry per frame, empty where no time code was set.
    std::vector<std::optional<std::array<unsigned char, 8>>> written;
    // Byte 0 is the frame number modulo 256 and the last four bytes depend on userBits: 0x5A gives
    // 0x5A, 0, 0, 0xA5.
    auto const code = [](std::size_t i, unsigned char userBits) {
        return std::array<unsigned char, 8>{static_cast<unsigned char>(i), 0x10, 0x20, 0x30,
                                            userBits, 0x00, 0x00, static_cast<unsigned char>(userBits ^ 0xFF)};
    };
    for (std::size_t i = 0; i < 300; ++i) {
        frames.append();
        written.emplace_back();
        // Frames 3, 10, 17 and so on stay without a time code. Frame 129 is one of them, directly
        // before the user bits start to change.
        if (i % 7 == 3)
            continue;
        unsigned char const userBits = i < 130 ? 0x5A : static_cast<unsigned char>(i);
        // Frame 40 briefly carries other user bits while the rest still share 0x5A, and frame 130
        // changes twice in a row. Neither number leaves remainder 3 by 7, so both frames do reach
        // this line.
        if (i == 40 || i == 130)
            frames.setLastTimecode(code(i, 0x11)); // replaced next
        frames.setLastTimecode(code(i, userBits));
        written.back() = code(i, userBits);
    }
    for (std::size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(i);
        RealtimeMetadataFrame const frame = frames.timecodeAndUmid(i);
        ASSERT_EQ(frame.timecode.has_value(), written[i].has_value());
        if (frame.timecode) {
            EXPECT_EQ(frame.timecode->value, *written[i]);
        }
    }
}

TEST(NonRealtimeMetaMXFDataHandler, AssertionsOnItemsBeforeAnEditUnitOrOfABadSize)
{
    struct Row {
        char const* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*act)(merid::NonRealtimeMetaMXFDataHandler&);
        char const* what;
    };
    Row const rows[] = {
        {"time code first", [](auto& h) { h.systemMetadata(stamped(0x81, 0)); },
         "assertion failure: realtime metadata storage initialised"},
        {"umid first", [](auto& h) { h.packageMetadata(umidItem(32)); }, "assertion failure: umid storage initialised"},
        {"33-byte umid",
         [](auto& h) {
             // An edit unit is opened first so that the missing-storage assertion cannot be the
             // one that fires.
             h.startEditUnit();
             h.packageMetadata(umidItem(33));
         },
         "assertion failure: valid size"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // A new handler per row, so that the edit unit opened by one row cannot satisfy another.
        Gather gather;
        try {
            row.act(gather.handler);
            // Reached when act returns normally; the failure is recorded and the remaining rows
            // still run.
            ADD_FAILURE() << "no assertion";
        } catch (util::assertion_failure const& e) {
            EXPECT_STREQ(e.what(), row.what);
        }
    }
}

TEST(NonRealtimeMetaMXFDataHandler, ConstantEditUnitSizeFollowsTheLatestSegment)
{
    Gather gather;
    EXPECT_FALSE(gather.data->constantEditUnitSize);
    MXFIndexTableSegment segment;
    segment.editUnitByteCount = 4096;
    gather.handler.handle(segment);
    EXPECT_TRUE(gather.data->constantEditUnitSize);
    // A count of 0 must clear the flag set by the earlier segment, so the flag is not a latch.
    segment.editUnitByteCount = 0;
    gather.handler.handle(segment);
    EXPECT_FALSE(gather.data->constantEditUnitSize);
}

TEST(NonRealtimeMetaMXFDataHandler, EachModelReplacesTheDigestUnlessItCannotBeBuilt)
{
    Gather gather;
    gather.handler.model({std::make_shared<Preface>()});
    auto const first = gather.data->masterMetadata;
    ASSERT_TRUE(first != nullptr);
    gather.handler.model({std::make_shared<Preface>()});
    auto const second = gather.data->masterMetadata;
    EXPECT_NE(second, first);
    // No Preface first: the digest of an empty pointer throws, and the last digest stays.
    gather.handler.model({std::make_shared<ContentStorage>()});
    // An empty model is the second case without a Preface.
    gather.handler.model({});
    EXPECT_EQ(gather.data->masterMetadata, second);
    // All four models reach the next handler, including the two that left the digest unchanged.
    EXPECT_EQ(gather.next->models, 4);
}

TEST(NonRealtimeMetaMXFDataHandler, VirtualOperationsInTheirSlots)
{
#if !defined(__x86_64__)
    // Other targets may encode member function pointers differently, so the slot numbers could not
    // be read from them.
    GTEST_SKIP() << "member pointers read as the x86-64 Itanium layout";
#else
    using H = merid::NonRealtimeMetaMXFDataHandler;
    // Numbering starts at 2; a virtual destructor takes two table entries in the Itanium C++ ABI.
    // Entries follow declaration order, so adding or moving a virtual function shifts those after
    // it and fails here.
    expectSlotsFrom(2, {
        virtualSlotOf(&H::systemMetadata), virtualSlotOf(&H::packageMetadata), virtualSlotOf(&H::pictureMetadata),
        virtualSlotOf(&H::soundMetadata), virtualSlotOf(&H::dataMetadata), virtualSlotOf(&H::controlElement),
        virtualSlotOf(&H::startEditUnit),
        virtualSlotOf(&H::startEssence), virtualSlotOf(&H::endEssence), virtualSlotOf(&H::endEditUnit),
        virtualSlotOf(&H::startSlice), virtualSlotOf(&H::endSlice), virtualSlotOf(&H::startCBEDelta),
        virtualSlotOf(&H::endCBEDelta), virtualSlotOf(&H::startVBEDelta), virtualSlotOf(&H::endVBEDelta),
        virtualSlotOf(&H::startIndex), virtualSlotOf(&H::endIndex), virtualSlotOf(&H::handle),
        virtualSlotOf(&H::startMetadata), virtualSlotOf(&H::endMetadata), virtualSlotOf(&H::model),
        virtualSlotOf(&H::xmlMetadata),
    });
#endif
}
