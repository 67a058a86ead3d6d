// Tests of NALOOverridableLocator and its error-handler adapter.
#include <nalo/NALOOverridableLocator.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/KLVErrorCodes.h>

namespace {

class FixedLocator : public Locator {
public:
    // A test moves the position with set(). Since streampos() returns a reference to the member, a
    // caller that asks again after set() sees the new value.
    explicit FixedLocator(std::streamoff position) : position_(position) {}
    std::streampos const& streampos() const override { return position_; }
    void set(std::streamoff position) { position_ = position; }

private:
    std::streampos position_;
};

// Records each call with the position of the locator it was given last.
class RecordingHandler : public ErrorHandler {
public:
    void setLocator(Locator const& locator) override
    {
        // Keeps the address and not the position, so add() reads the position in force when each
        // call arrives. The locator must outlive the calls made after this one.
        locator_ = &locator;
        calls.push_back("setLocator");
    }
    void startStream() override { calls.push_back("startStream"); }
    void endStream() override { calls.push_back("endStream"); }
    void warning(util::uuid const&, std::string const& text) override { add("warning", text); }
    void error(util::uuid const&, std::string const& text) override { add("error", text); }
    void fatalError(util::uuid const&, std::string const& text) override
    {
        add("fatal", text);
        // The line is stored before the throw, so "fatal h @ 250" is in the calls although the
        // caller gets an exception.
        throw std::runtime_error(text);
    }
    void info(std::string const& text) override { add("info", text); }
    void report(util::uuid const&, int level, std::string const& text) override
    {
        // The level joins the kind: level 2 with text "d" gives "report2 d @ 250".
        add("report" + std::to_string(level), text);
    }
    void flush() override { calls.push_back("flush"); }
    void pushLocator() override { calls.push_back("pushLocator"); }
    void popLocator() override { calls.push_back("popLocator"); }

    // Null until the first setLocator(); add() then writes "none" in place of a position.
    Locator const* locator_ = nullptr;
    std::vector<std::string> calls;

private:
    void add(std::string const& kind, std::string const& text)
    {
        calls.push_back(kind + " " + text + " @ "
                        + (locator_ != nullptr ? std::to_string(std::streamoff(locator_->streampos())) : "none"));
    }
};

TEST(NALOOverridableLocatorTest, OverridePositionStandsInWhileTheFlagIsSet)
{
    NALOOverridableLocator locator;
    EXPECT_EQ(locator.streampos(), std::streampos(0));
    EXPECT_FALSE(locator.isOverride());
    // Storing a position changes nothing by itself: the flag is still off, so the locator goes on
    // reporting 0.
    locator.setOverridePosition(42);
    EXPECT_EQ(locator.streampos(), std::streampos(0));
    locator.setOverride(true);
    EXPECT_TRUE(locator.isOverride());
    EXPECT_EQ(locator.streampos(), std::streampos(42));
    EXPECT_EQ(locator.getOverridePosition(), std::streampos(42));
    locator.setOverride(false);
    EXPECT_EQ(locator.streampos(), std::streampos(0));
}

TEST(NALOOverridableLocatorTest, AdapterFollowsTheLocatorInForceAndRestoresItAtEndStream)
{
    auto target = std::make_shared<RecordingHandler>();
    auto locator = std::make_shared<NALOOverridableLocator>();
    NALOOverridableLocator::ErrorHandler adapter(target, locator);
    util::uuid const code = E_IOS_FAILURE;

    FixedLocator reader(100);
    // The reader becomes the base of the run locator, and the target is handed the run locator, as
    // the pointer comparison near the end proves.
    adapter.setLocator(reader);
    adapter.startStream();
    adapter.warning(code, "a");
    // Moved after setLocator(), so 250 shows that the run locator asks the reader each time and
    // keeps no copy of 100.
    reader.set(250);
    EXPECT_EQ(locator->streampos(), std::streampos(250));
    locator->setOverridePosition(42);
    // The override hides the base only while it is set: "b" is located at 42, "c" at 250 again.
    locator->setOverride(true);
    adapter.error(code, "b");
    locator->setOverride(false);
    adapter.info("c");
    adapter.report(code, 2, "d");

    // A nested document with a locator of its own, as an XML check does.
    FixedLocator xml(7);
    adapter.setLocator(xml);
    adapter.startStream();
    adapter.warning(code, "e");
    adapter.endStream();
    adapter.warning(code, "f");
    // The push saves the base in force, so "g" is located at 7 and "h", after the pop, at 250
    // again.
    adapter.pushLocator();
    adapter.setLocator(xml);
    adapter.error(code, "g");
    adapter.popLocator();
    adapter.flush();
    EXPECT_THROW(adapter.fatalError(code, "h"), std::runtime_error);
    // Ends the outer stream. No base is left, so "i" is located at 0.
    adapter.endStream();
    adapter.warning(code, "i");
    // More ends than starts leave no locator in force.
    adapter.endStream();

    EXPECT_EQ(target->locator_, locator.get());
    std::vector<std::string> const expected{
        "setLocator", "startStream", "warning a @ 100", "error b @ 42", "info c @ 250", "report2 d @ 250",
        "setLocator", "startStream", "warning e @ 7", "endStream", "warning f @ 250", "pushLocator",
        "setLocator", "error g @ 7", "popLocator", "flush", "fatal h @ 250", "endStream", "warning i @ 0",
        "endStream",
    };
    EXPECT_EQ(target->calls, expected);
}

TEST(NALOOverridableLocatorTest, AdapterNeedsTargetAndLocator)
{
    auto locator = std::make_shared<NALOOverridableLocator>();
    // One argument is null in each of these two calls, so each check is tested by itself.
    EXPECT_ANY_THROW(NALOOverridableLocator::ErrorHandler(nullptr, locator));
    EXPECT_ANY_THROW(NALOOverridableLocator::ErrorHandler(std::make_shared<RecordingHandler>(), nullptr));
    // The run locator set as its own base does not loop.
    NALOOverridableLocator::ErrorHandler adapter(std::make_shared<RecordingHandler>(), locator);
    // With itself as base, a locator that simply asked its base would recurse without end; 0 is
    // also what it gives with no base.
    adapter.setLocator(*locator);
    EXPECT_EQ(locator->streampos(), std::streampos(0));
}

} // namespace
