// Tests of the do-nothing structure handler, the forwarding bases and the start-stream stopper.
#include <klvmxf/MXFHandlers.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/MXFForwardingHandlers.h>
#include <klvmxf/MXFGCKeys.h>
#include <klvmxf/MXFPartialReader.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf_testing/MXFFixture.h>
#include <klvmxf/StartStreamStopper.h>

namespace {

// A handler that wants one event derives from the dull one: the random index pack of a written
// file reaches it through a read that also delivers the stream events the dull base takes.
TEST(DullMXFStructureHandlerTest, ADerivedHandlerGetsItsOneEventAndTheRestAreTaken)
{
    class RandomIndexOnly : public DullMXFStructureHandler {
    public:
        // Each delivered pack adds one element, its number of entries, so the list tells both how
        // often the event came and how long the index was.
        void randomIndex(MXFRandomIndex const& index) override { packs.push_back(index.entries.size()); }
        std::vector<std::size_t> packs;
    };
    klvmxf_testing::MXFFixture fixture;
    klvmxf_testing::MXFFixturePartition header;
    header.key = CLOSED_COMPLETE_HEADER_PARTITION;
    header.value = klvmxf_testing::fixturePartitionValue(1, 0, 0);
    klvmxf_testing::MXFFixturePartition footer = header;
    footer.key = COMPLETE_FOOTER_PARTITION;
    fixture.partitions = {header, footer};
    std::istringstream in(klvmxf_testing::buildMXFFixture(fixture));

    RandomIndexOnly handler;
    EXPECT_TRUE(mxfutil::readRandomIndex(in, handler));
    // Braces make this a list with the single element 2: one event for one pack, with an entry for
    // the header and one for the footer.
    EXPECT_EQ(handler.packs, std::vector<std::size_t>{2});
    // Every operation of the dull base is there to be called and does nothing.
    MXFStructureHandler& structure = handler;
    structure.runIn(0);
    structure.startStream();
    structure.startPartition(CLOSED_COMPLETE_HEADER_PARTITION, MXFPartitionValue(), 136);
    structure.endPartition(CLOSED_COMPLETE_HEADER_PARTITION);
    structure.endStream(false);
    EXPECT_EQ(handler.packs.size(), 1u);
}

// The next handler of the forwarding tests: records each event with its length argument.
class EssenceRecorder : public MXFGCEssenceHandler {
public:
    std::vector<std::string> events;
    // wantsEssence() hands this array out as the buffer, and pictureElement() checks that the same
    // address comes back, which shows that the link replaces no pointer.
    unsigned char own[4] = {};
    bool answer = true;

    bool wantsEssence(KLVKey const&, unsigned long long length, unsigned char*& buffer) override
    {
        record("wants", length);
        buffer = own;
        return answer;
    }
    void pictureElement(KLVKey const&, unsigned char const* data, unsigned long long length) override
    {
        EXPECT_EQ(data, own);
        record("picture", length);
    }
    void soundElement(KLVKey const&, unsigned char const*, unsigned long long length) override { record("sound", length); }
    void dataElement(KLVKey const&, unsigned char const*, unsigned long long length) override { record("data", length); }
    // Throws before anything is recorded, so a compound element leaves no entry in events; the
    // tests use it to see exceptions cross the link.
    void compoundElement(KLVKey const&, unsigned char const*, unsigned long long) override
    {
        throw std::runtime_error("compound");
    }
    // The form widens to an integer on its way into record(), so 0x84 is written as the number 132
    // and not as a character.
    void changeBERLengthForm(unsigned char form) override { record("form", form); }

private:
    // The inner parentheses build a std::string first; without them two character pointers would
    // be added, which does not compile.
    void record(char const* event, unsigned long long value) { events.push_back(event + (" " + std::to_string(value))); }
};

// A link that inspects sound elements only, after passing them on.
class SoundCounter : public ForwardingMXFGCEssenceHandler {
public:
    using ForwardingMXFGCEssenceHandler::ForwardingMXFGCEssenceHandler;
    int sounds = 0;

    void soundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override
    {
        // Base call first: with an exception from the next handler the count below is not reached.
        ForwardingMXFGCEssenceHandler::soundElement(key, data, length);
        ++sounds;
    }
};

TEST(ForwardingHandlerTest, PassesEveryEventOnWithItsArgumentsAndAnswer)
{
    EssenceRecorder next;
    SoundCounter link(next);
    MXFGCEssenceHandler& essence = link;
    unsigned char* buffer = nullptr;
    EXPECT_TRUE(essence.wantsEssence(GC_ESSENCE_MASK.pattern(), 4, buffer));
    EXPECT_EQ(buffer, next.own);
    essence.pictureElement(GC_ESSENCE_MASK.pattern(), buffer, 4);
    essence.soundElement(GC_ESSENCE_MASK.pattern(), nullptr, 6);
    essence.dataElement(GC_ESSENCE_MASK.pattern(), nullptr, 7);
    essence.changeBERLengthForm(0x84);
    EXPECT_THROW(essence.compoundElement(GC_ESSENCE_MASK.pattern(), nullptr, 8), std::runtime_error);
    // A refusal has to come back as well as a consent, so the answer is switched between the two
    // questions.
    next.answer = false;
    EXPECT_FALSE(essence.wantsEssence(GC_ESSENCE_MASK.pattern(), 9, buffer));
    EXPECT_EQ(next.events,
              (std::vector<std::string>{"wants 4", "picture 4", "sound 6", "data 7", "form 132", "wants 9"}));
    EXPECT_EQ(link.sounds, 1);
}

TEST(ForwardingHandlerTest, WithoutNextHandlerEventsEndAndAnswersAreFalse)
{
    SoundCounter link(nullptr);
    unsigned char* buffer = nullptr;
    // With a null next handler the link itself answers: wantsEssence() returns false and leaves
    // the caller's buffer pointer as it was.
    EXPECT_FALSE(link.wantsEssence(GC_ESSENCE_MASK.pattern(), 4, buffer));
    EXPECT_EQ(buffer, nullptr);
    link.soundElement(GC_ESSENCE_MASK.pattern(), nullptr, 6);
    // The derived class still does its own work, since the base call just returns when there is
    // nobody to forward to.
    EXPECT_EQ(link.sounds, 1);
    ForwardingMXFStructureHandler structure;
    structure.startPartition(CLOSED_COMPLETE_HEADER_PARTITION, MXFPartitionValue(), 136);
}

// A guard sees every forwarded call, and what the next handler throws passes through it.
class GuardedLink : public ForwardingMXFGCEssenceHandler, private ForwardingGuard {
public:
    // guard_ belongs to the base class, so it can only be set in the body, once that base is
    // built. The object is its own guard; the private base converts to ForwardingGuard inside the
    // class only.
    explicit GuardedLink(MXFGCEssenceHandler& next) : ForwardingMXFGCEssenceHandler(next) { guard_ = this; }
    int calls = 0;
    int thrown = 0;

private:
    void forward(ForwardedEvent const& event) override
    {
        ++calls;
        try {
            event();
        } catch (...) {
            ++thrown;
            // Rethrowing leaves the exception unchanged for the caller; swallowing it would turn
            // the expected throw in the test into a normal return.
            throw;
        }
    }
};

TEST(ForwardingHandlerTest, GuardWrapsEveryCallIntoTheNextHandler)
{
    EssenceRecorder next;
    GuardedLink link(next);
    unsigned char* buffer = nullptr;
    EXPECT_TRUE(link.wantsEssence(GC_ESSENCE_MASK.pattern(), 4, buffer));
    link.changeBERLengthForm(0x83);
    EXPECT_THROW(link.compoundElement(GC_ESSENCE_MASK.pattern(), nullptr, 8), std::runtime_error);
    // One each for wantsEssence(), changeBERLengthForm() and compoundElement(): forward() counts
    // before it runs the event, so the throwing call is included.
    EXPECT_EQ(link.calls, 3);
    EXPECT_EQ(link.thrown, 1);
    EXPECT_EQ(next.events, (std::vector<std::string>{"wants 4", "form 131"}));
}

TEST(StartStreamStopperTest, OnlyStartStreamRaisesTheFlag)
{
    bool stop = false;
    mxfutil::StartStreamStopper stopper(stop);
    KLVHandler& handler = stopper;
    unsigned long long offset = 0;
    unsigned long long size = 4;
    unsigned char* buffer = nullptr;
    unsigned char const bytes[4] = {};
    // Each closure sends one event, and the questions among them must be answered with false. The
    // flag is looked at once after the loop, so a failure there does not name the event.
    std::function<void()> const others[] = {
        [&] { handler.changeBERLengthForm(0x83); },
        [&] { EXPECT_FALSE(handler.startIndividualItem(PRIMER, 4)); },
        [&] { handler.endIndividualItem(PRIMER); },
        [&] { EXPECT_FALSE(handler.startFixedLengthPack(PRIMER, 4)); },
        [&] { handler.endFixedLengthPack(PRIMER); },
        [&] { EXPECT_FALSE(handler.startLocalSet(INDEX_TABLE_SEGMENT, 4, klvutil::TWO_OCTET_TAG, klvutil::TWO_OCTET_LENGTH)); },
        [&] { EXPECT_FALSE(handler.wantsValue(4, offset, size, buffer)); },
        [&] { handler.value(bytes, 4); },
        [&] { handler.endStream(false); },
    };
    for (auto const& event : others)
        event();
    EXPECT_FALSE(stop);
    handler.startStream(false);
    EXPECT_TRUE(stop);
    // The end of the stream does not lower the flag again.
    handler.endStream(true);
    EXPECT_TRUE(stop);
}

} // namespace
