// Test doubles for the essence validators: a chain end that records what reaches it, and an ErrorHandler that keeps findings.
#pragma once

#include <string>
#include <vector>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/MXFHandlers.h>
#include <nalo/NALOMetadataHandler.h>

namespace essence_test {

// Findings in arrival order; level 0 information, 1 warning, 2 error, 3 fatal.
struct Finding {
    // Kept as a plain number so that findings of different severities can share one vector and be
    // compared with a literal, e.g. 2 for an error.
    int level;
    // All zero for level 0, since info() is given a text but no code.
    util::uuid code;
    std::string text;
};

// The four reporting methods append to one vector, so the order between severities survives. Each
// returns normally, fatalError included, so the caller carries on and a test also sees what is
// reported afterwards.
class RecordingErrorHandler : public ErrorHandler {
public:
    // Locator and stream events leave no trace. In particular startStream does not clear the
    // findings, so they add up over the life of the handler.
    void setLocator(Locator const&) override {}
    void startStream() override {}
    void endStream() override {}
    void warning(util::uuid const& code, std::string const& text) override { findings.push_back({1, code, text}); }
    void error(util::uuid const& code, std::string const& text) override { findings.push_back({2, code, text}); }
    void fatalError(util::uuid const& code, std::string const& text) override { findings.push_back({3, code, text}); }
    void info(std::string const& text) override { findings.push_back({0, util::uuid{}, text}); }

    // The findings' texts in arrival order.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> result;
        for (auto const& finding : findings)
            result.push_back(finding.text);
        return result;
    }

    // Public because texts() drops the level and the code; a test that checks those reads the
    // findings directly.
    std::vector<Finding> findings;
};

// The end of a chain: records the name of every event it receives; wantsEssence answers `wants`.
class RecordingChainEnd : public MXFGCEssenceHandler,
                          public MXFSDTICPSystemHandler,
                          public NALOMetadataHandler,
                          public MXFStructureHandler,
                          public MXFGCStructureHandler {
public:
    using Items = std::vector<std::pair<unsigned int, std::vector<unsigned char>>>;

    // The comma expression logs first and then yields `wants`. The buffer reference is left as the
    // caller set it, so no memory is offered for the essence.
    bool wantsEssence(KLVKey const&, unsigned long long, unsigned char*&) override { return log("wantsEssence"), wants; }
    // Here and below only the event's name is kept. Keys, data and lengths are dropped, so a test
    // can check which calls arrive and in what order, but not their contents.
    void pictureElement(KLVKey const&, unsigned char const*, unsigned long long) override { log("pictureElement"); }
    void soundElement(KLVKey const&, unsigned char const*, unsigned long long) override { log("soundElement"); }
    void dataElement(KLVKey const&, unsigned char const*, unsigned long long) override { log("dataElement"); }
    void compoundElement(KLVKey const&, unsigned char const*, unsigned long long) override { log("compoundElement"); }
    void changeBERLengthForm(unsigned char) override { log("changeBERLengthForm"); }
    void systemMetadata(MXFSDTICPSystemMetadata const&) override { log("systemMetadata"); }
    void packageMetadata(Items const&) override { log("packageMetadata"); }
    void pictureMetadata(Items const&) override { log("pictureMetadata"); }
    void soundMetadata(Items const&) override { log("soundMetadata"); }
    void dataMetadata(Items const&) override { log("dataMetadata"); }
    void controlElement(unsigned int, std::vector<unsigned char> const&) override { log("controlElement"); }
    // One object stands in for several interfaces, so the same `end` can be passed for each
    // handler a validator takes, and the events of all of them land in one common order.
    void startMetadata() override { log("startMetadata"); }
    void endMetadata() override { log("endMetadata"); }
    void model(std::vector<std::shared_ptr<MetadataRoot>> const&) override { log("model"); }
    void xmlMetadata(unsigned char const*, unsigned long) override { log("xmlMetadata"); }
    void runIn(unsigned long long) override { log("runIn"); }
    void startStream() override { log("startStream"); }
    void endStream(bool) override { log("endStream"); }
    void startPartition(KLVKey const&, MXFPartitionValue const&, unsigned long long) override { log("startPartition"); }
    void endPartition(KLVKey const&) override { log("endPartition"); }
    void randomIndex(MXFRandomIndex const&) override { log("randomIndex"); }
    void startEssence(unsigned long long) override { log("startEssence"); }
    void endEssence() override { log("endEssence"); }
    void startEditUnit() override { log("startEditUnit"); }
    void endEditUnit() override { log("endEditUnit"); }
    void startSlice() override { log("startSlice"); }
    void endSlice() override { log("endSlice"); }
    void startCBEDelta(unsigned long long) override { log("startCBEDelta"); }
    void endCBEDelta() override { log("endCBEDelta"); }
    void startVBEDelta(unsigned long long) override { log("startVBEDelta"); }
    void endVBEDelta() override { log("endVBEDelta"); }

    void log(const char* event) { events.emplace_back(event); }

    // False by default, so the chain end declines essence unless a test sets this before the call.
    bool wants = false;
    std::vector<std::string> events;
};

// The text of an "unexpected <element> value" finding.
inline std::string unexpected(const char* name)
{
    // The first operand must be a std::string, as two character pointers cannot be added. For
    // example, unexpected("level") gives "unexpected level value".
    return std::string("unexpected ") + name + " value";
}

} // namespace essence_test
