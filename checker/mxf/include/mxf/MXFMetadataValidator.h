// MXFMetadataValidator: checks each header metadata as a whole (repeats against the first instance,
// set order, Preface KAG alignment, package UMIDs, timecode track duration and start).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFForwardingHandlers.h>
#include <klvmxf/MXFPartitionIndex.h>
#include <klvmxf/UMID.h>
#include <nalo/MXFMetadataFactory.h>
#include <nalo/NALOForwardingHandlers.h>
#include <util/uuid.h>

#include "mxf/MXFIndexCalculator.h"

class ErrorHandler;
class MetadataRoot;
class NALOMasterMetadata;
class NALOOverridableLocator;
class Preface;

// Every event is passed on to the next handler of its interface first, unchanged. Findings go to the
// error handler (none until setErrorHandler; without one the checks run and report nothing).
//
// Per header-metadata instance (model): the set order of the sets the recording factory saw (a
// Text-Based DM framework must be followed by a UTF-8 text-based set, the two last; not for
// AS11-X1), the 57 properties of the summary against those of the first instance, the Preface on
// the KAG grid of the last partition, the source and material package UMIDs, and for AVC and MPEG
// pictures the material timecode track's duration and start timecode. Reports about a set carry
// the set's end position through the locator's override, which is cleared again before model
// returns or throws.
//
// Throws util::assertion_failure "valid BER length form" / "long form" when the announced BER
// length form is neither 1 nor above 0x80.
class MXFMetadataValidator : public ForwardingNALOMetadataHandler, public ForwardingMXFStructureHandler {
public:
    class RecordingMetadataFactory;

    // A set as the recording factory parsed it.
    struct RecordedSet {
        KLVKey key;
        std::int64_t position;
    };

    // berLengthForm: the byte holding the stream's current BER length form (1, or 0x80 + n), valid
    // for the whole run; null turns the KAG check off. family: the run's EssenceFormatFamily.
    MXFMetadataValidator(NALOMetadataHandler& next, MXFStructureHandler& nextStructure,
                         unsigned char const* berLengthForm, std::shared_ptr<MXFMetadataFactory> factory, int family);
    ~MXFMetadataValidator() override;
    MXFMetadataValidator(MXFMetadataValidator const&) = delete;
    MXFMetadataValidator& operator=(MXFMetadataValidator const&) = delete;

    void startMetadata() override;
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) override;
    void xmlMetadata(unsigned char const* bytes, unsigned long size) override;

    // Not owned.
    virtual void setErrorHandler(ErrorHandler* handler);
    // The factory the reader must build the header metadata with (the same one on every call):
    // it records each set's key and position and lets the factory given at construction do the work.
    [[nodiscard]] virtual std::shared_ptr<MXFMetadataFactory> getMetadataFactory() const;

    // Structure events: passed on, and the partitions recorded for the KAG check.
    void runIn(unsigned long long length) override;
    void startStream() override;
    void endStream(bool stopped) override { ForwardingMXFStructureHandler::endStream(stopped); }
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packLength) override;
    void endPartition(KLVKey const& key) override { ForwardingMXFStructureHandler::endPartition(key); }
    void randomIndex(MXFRandomIndex const& index) override { ForwardingMXFStructureHandler::randomIndex(index); }

    virtual void setLocator(std::shared_ptr<NALOOverridableLocator> locator);

private:
    void checkSetOrder();
    void checkRepeat(std::shared_ptr<Preface const> const& preface);
    void checkPrefaceAlignment(Preface const& preface);
    // Whether the picture is MPEG-4 Simple Studio Profile.
    [[nodiscard]] bool checkSourcePackage(Preface const& preface);
    void checkMaterialPackage(Preface const& preface, std::uint16_t essenceContainerCode, bool studioProfile);
    // kind: "source" or "material".
    void checkUMID(UMID const& uid, char const* kind);
    void warning(util::uuid const& code, std::string const& text);
    void error(util::uuid const& code, std::string const& text);

    ErrorHandler* errorHandler_ = nullptr;
    unsigned char const* berLengthForm_;
    std::shared_ptr<NALOOverridableLocator> locator_;
    // Shared with the recording factory, which may outlive the validator inside the reader.
    std::shared_ptr<std::vector<RecordedSet>> recordedSets_;
    std::shared_ptr<MXFMetadataFactory> recordingFactory_;
    std::shared_ptr<NALOMasterMetadata> firstInstance_;
    int family_;
    MXFPartitionIndex partitions_;
    tamo::vantrel::MXFIndexCalculator::InitializingStructureHandler partitionHandler_;
};

// Records {key, stream position} of every set it parses, then returns what the wrapped factory
// parses; its other operations are the wrapped factory's.
class MXFMetadataValidator::RecordingMetadataFactory : public MXFMetadataFactory {
public:
    RecordingMetadataFactory(std::shared_ptr<std::vector<RecordedSet>> sets, std::shared_ptr<MXFMetadataFactory> factory);

    void setErrorHandler(std::shared_ptr<ErrorHandler> errorHandler) override;
    [[nodiscard]] bool canParse(KLVKey const& key) override;
    [[nodiscard]] std::shared_ptr<MetadataRoot> parse(MXFPrimedSet const& set) override;
    [[nodiscard]] std::type_info const* getType(KLVKey const& key) override;
    [[nodiscard]] bool canCode(std::type_info const& type) override;
    [[nodiscard]] MXFPrimedSet code(std::shared_ptr<MetadataRoot const> object) override;
    [[nodiscard]] MXFPrimer getSetPrimer(std::type_info const& type) override;
    [[nodiscard]] KLVKey getSetKey(std::type_info const& type) override;

private:
    std::shared_ptr<std::vector<RecordedSet>> sets_;
    std::shared_ptr<MXFMetadataFactory> factory_;
};
