// AudioValidator: AES3 and broadcast-wave sound elements against the audio tracks and the edit rate.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <klvmxf/MXFForwardingHandlers.h>
#include <klvmxf/MXFRational.h>
#include <nalo/NALOForwardingHandlers.h>

#include <essence/PassedOnOperations.h>
#include <util/uuid.h>

class ErrorHandler;
class NALOMasterMetadata;

// A pass-through link of the validator chain, switched on at each header metadata whose sound kind
// is AES3 or broadcast wave. Element i of an edit unit belongs to audio track i; each element must
// hold whole samples, the elements of one rate the same number, and the first track's samples keep
// within 99 of what the sampling rate and edit rate call for. Elements are measured by their
// length alone: none is asked for.
class AudioValidator : public ForwardingNALOMetadataHandler,
                       public ForwardingMXFGCEssenceHandler,
                       public ForwardingMXFGCStructureHandler {
public:
    static constexpr std::int64_t SYNC_TOLERANCE = 99;

    AudioValidator(NALOMetadataHandler& nextMetadata, MXFGCEssenceHandler& nextEssence,
                   MXFGCStructureHandler& nextStructure);

    AudioValidator(AudioValidator const&) = delete;
    AudioValidator& operator=(AudioValidator const&) = delete;

    // Passes the event on, then decides whether the checks apply.
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) override;

    // Findings go here; null drops them (their once-only flags are still set). Not owned.
    virtual void setErrorHandler(ErrorHandler* handler);

    // MXFGCEssenceHandler and MXFGCStructureHandler, in this order in the primary table. wantsEssence
    // checks the element, then passes the event on; startEditUnit passes the event on, then starts
    // the next edit unit. The others only pass the event on.
    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override;
    VNT_PASS_ON_ELEMENT(pictureElement)
    VNT_PASS_ON_ELEMENT(soundElement)
    VNT_PASS_ON_ELEMENT(dataElement)
    VNT_PASS_ON_ELEMENT(compoundElement)
    VNT_PASS_ON_CHANGE_BER_LENGTH_FORM
    VNT_PASS_ON_START_END_ESSENCE
    void startEditUnit() override;
    VNT_PASS_ON_GC_STRUCTURE_FROM_END_EDIT_UNIT

private:
    void checkElement(unsigned long long length);
    void checkSync();
    // The sampling rate at the first channel of the element of the given index.
    MXFRational elementSamplingRate(std::uint32_t elementIndex);
    void report(bool asError, util::uuid const& code, std::string const& text) const;

    ErrorHandler* errorHandler_ = nullptr;
    std::int64_t editUnitIndex_ = -1;
    std::uint32_t elementIndex_ = 0;
    std::int32_t firstElementSamples_ = 0;
    std::int64_t totalSamples_ = 0;
    bool samplesPerEditUnitReported_ = false;
    bool syncReported_ = false;
    bool wholeSamplesReported_ = false;
    bool enabled_ = false;
    std::shared_ptr<NALOMasterMetadata> masterMetadata_;
    // Per header metadata: the sampling rate at the first channel of each element of an edit unit,
    // filled as elements reach it. Element i starts at the channel after those of tracks 0 to i - 1
    // (an element that is not counted does not move it), so an element costs no walk over the
    // tracks.
    std::vector<MXFRational> elementRates_;
    std::uint32_t ratedChannels_ = 0;
};
