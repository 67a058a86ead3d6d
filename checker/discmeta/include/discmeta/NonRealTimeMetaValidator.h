// The check of a clip's non-real-time metadata document: its own rules, the essence and the proxy.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/InputLocator.h>
#include <util/uuid.h>

#include <discmeta/Located.h>
#include <discmeta/NonRealTimeMeta.h>

class NALOMasterMetadata;

namespace merid {

struct ClipStructure;

// Checks one clip; created for one check, given the handler, validate called once.
class NonRealTimeMetaValidator {
public:
    NonRealTimeMetaValidator() = default;
    virtual ~NonRealTimeMetaValidator();

    // The record rules, the essence cross-checks and the sub-stream checks, in this order. The
    // validator's locator is current in the handler for the whole run.
    virtual void validate(const ClipStructure& clip);
    // Not owned; null reports nothing.
    virtual void setErrorHandler(ErrorHandler* handler) { handler_ = handler; }

    // Stage 1: the rules of the record alone.
    void checkRecordRules(const NonRealTimeMeta& meta);
    // Stage 3: the SubStream element against the proxy's master metadata (empty: no proxy).
    void checkSubStream(const NonRealTimeMeta& meta, const std::shared_ptr<NALOMasterMetadata>& proxy,
                        bool essencePathGiven, bool mp4File);

    ErrorHandler* errorHandler() const { return handler_; }
    InputLocator& locator() { return locator_; }

private:
    // Stage 2 (essence cross-checks), defined with them.
    void checkEssence(const ClipStructure& clip);

    InputLocator locator_;
    ErrorHandler* handler_ = nullptr;
};

// The stages as free functions over a locator and a handler (null reports nothing); the
// validator's members call them with its own.
void checkNrtRecordRules(const NonRealTimeMeta& meta, InputLocator& locator, ErrorHandler* handler);
void checkNrtSubStream(const NonRealTimeMeta& meta, const std::shared_ptr<NALOMasterMetadata>& proxy,
                       bool essencePathGiven, bool mp4File, InputLocator& locator, ErrorHandler* handler);

// "<subject> inconsistent with <source>. <attribute>: '<nrt>'. <source>: '<other>'" as an error.
void reportInconsistency(const std::string& subject, const std::string& attribute, const std::string& source,
                         const std::string& nrtValue, const std::string& sourceValue, ErrorHandler* handler,
                         const util::uuid& code);

// A comparison that a helper could not make: the warning E_XMLVALIDATOR_UNSUPPORTED
// "<path> not checked - <reason>"; the check goes on.
void reportNotChecked(const std::string& path, const std::exception& failure, ErrorHandler* handler);

// Error unless frameCount < limit.
void checkFrameCountBelowDuration(const std::string& label, const std::string& limitName, std::uint32_t frameCount,
                                  std::uint32_t limit, ErrorHandler* handler, const util::uuid& code);

// checkFrameCountBelowDuration for each entry, located at it.
template <typename Entry>
void checkChangeFrameCounts(const std::string& entryName, const std::string& limitName,
                            const std::vector<Located<Entry>>& entries, std::uint32_t limit, InputLocator& locator,
                            ErrorHandler* handler, const util::uuid& code)
{
    for (const auto& entry : entries) {
        locator = entry.position;
        checkFrameCountBelowDuration(entryName + " frameCount", limitName, entry.value.frameCount, limit, handler,
                                     code);
    }
}

// The audioCodec text of a sound coding (high byte of the essence format); throws
// util::assertion_failure "valid audioCodec" for a coding or sample size without one.
std::string audioCodecNameFromCode(std::uint16_t code, std::uint32_t bitsPerSample, std::uint8_t flags);

} // namespace merid
