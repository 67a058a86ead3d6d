// MXFStructureValidator: checks the partition structure events of an MXF stream and passes them on.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <klvmxf/MXFHandlers.h>
#include <util/uuid.h>

class ErrorHandler;
class Locator;

// Checks the order of the structure events and the values of each partition pack and of the random
// index pack (SMPTE ST 377-1), reports findings as warnings and errors to the error handler (none:
// findings are dropped) and forwards every event unchanged to the next handler. It never reports a
// fatal error. Offsets, body offsets and the random index values are checked only with a locator,
// which must stand after the pack and its fill at startPartition; the locator is forgotten at
// endStream.
// Broken calling orders throw util::assertion_failure, and the event is then not forwarded:
// "before run-in", "before start", "correct runIn" (the locator is not at the run-in length at
// startStream), "is partition", "before partition", "valid partition key", "is footer partition",
// "is header or body partition", "in partition", "before random index".
class MXFStructureValidator : public MXFStructureHandler {
public:
    explicit MXFStructureValidator(MXFStructureHandler& next) : next_(next) {}

    void runIn(unsigned long long length) override;
    // Resets everything collected from an earlier stream.
    void startStream() override;
    // Accepted in every state; returns to idle.
    void endStream(bool stopped) override;
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packLength) override;
    void endPartition(KLVKey const& key) override;
    void randomIndex(MXFRandomIndex const& index) override;

    virtual void setErrorHandler(ErrorHandler& errorHandler) { errorHandler_ = &errorHandler; }
    virtual void setLocator(Locator const& locator) { locator_ = &locator; }

    // The reset of startStream alone, without a state change or forwarding.
    void clear();

private:
    enum class State {
        IDLE,
        AFTER_RUN_IN,
        STARTED,
        IN_PARTITION,
        AFTER_PARTITION,
        IN_FOOTER,
        AFTER_FOOTER,
        AFTER_RANDOM_INDEX,
    };

    // "<verdict> - <major>.<minor> (implemented 1.2-1.3)" for a pack of another version than 1.2 or
    // 1.3: an error for an invalid, incompatible or earlier version, a warning for a later one.
    void checkVersion(unsigned int major, unsigned int minor);
    void checkOffsets(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packLength);
    void warning(util::uuid const& code, std::string const& text);
    void error(util::uuid const& code, std::string const& text);

    State state_ = State::IDLE;
    MXFStructureHandler& next_;
    ErrorHandler* errorHandler_ = nullptr;
    Locator const* locator_ = nullptr;
    std::uint64_t runInLength_ = 0;
    // (bodySID, offset) of every partition met, when a locator is set.
    std::vector<MXFRandomIndex::Entry> partitions_;
    // The last non-zero footerPartition announced by a header or body pack.
    std::uint64_t footerOffset_ = 0;
    // Essence bytes seen so far per body SID.
    std::map<std::uint32_t, std::uint64_t> essenceBytes_;
    std::uint32_t lastBodySID_ = 0;
    // Offset of the first essence byte of the previous partition.
    std::uint64_t essenceStart_ = 0;
    bool headerNamesFooter_ = false;
    bool randomIndexSeen_ = false;
};
