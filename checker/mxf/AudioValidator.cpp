// The audio validator: whole samples, equal sample counts per edit unit and audio-video sync of
// AES3 and broadcast-wave elements.
#include "mxf/AudioValidator.h"

#include <cstdlib>
#include <exception>
#include <limits>

#include <boost/format.hpp>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/labels/MXFAES3Keys.h>
#include <nalo/NALOMasterMetadata.h>
#include <nalo/StructuralMetadata.h>

#include "mxf/constants/ValidatorErrorCodes.h"

namespace {

// A 128-bit value shown as a 64-bit one; only a hostile rate takes it out of range.
long long clamped(__int128 value)
{
    if (value > std::numeric_limits<long long>::max())
        return std::numeric_limits<long long>::max();
    if (value < std::numeric_limits<long long>::min())
        return std::numeric_limits<long long>::min();
    return static_cast<long long>(value);
}

} // namespace

AudioValidator::AudioValidator(NALOMetadataHandler& nextMetadata, MXFGCEssenceHandler& nextEssence,
                               MXFGCStructureHandler& nextStructure)
    : ForwardingNALOMetadataHandler(nextMetadata), ForwardingMXFGCEssenceHandler(nextEssence),
      ForwardingMXFGCStructureHandler(nextStructure)
{
}

void AudioValidator::setErrorHandler(ErrorHandler* handler) { errorHandler_ = handler; }

void AudioValidator::report(bool asError, util::uuid const& code, std::string const& text) const
{
    if (errorHandler_ == nullptr)
        return;
    if (asError)
        errorHandler_->error(code, text);
    else
        errorHandler_->warning(code, text);
}

// enabled_ ends up true only if the master metadata was built and the sound is AES3 or wave, so
// the element checks never run without that metadata. The cached rates belong to the previous
// model and are cleared together with their channel counter. A standard exception turns the checks
// off and goes no further.
void AudioValidator::model(std::vector<std::shared_ptr<MetadataRoot>> const& roots)
{
    ForwardingNALOMetadataHandler::model(roots);
    enabled_ = false;
    auto preface = roots.empty() ? nullptr : std::dynamic_pointer_cast<Preface>(roots.front());
    if (!preface)
        return;
    try {
        masterMetadata_ = createNALOMasterMetadata(preface);
        elementRates_.clear();
        ratedChannels_ = 0;
        std::uint32_t const sound = NALOEssenceFormat::soundKind(masterMetadata_->getEssenceFormat());
        enabled_ = sound == NALOEssenceFormat::SOUND_AES3 || sound == NALOEssenceFormat::SOUND_WAVE;
    } catch (std::exception const&) {
        enabled_ = false;
    }
}

// The checks need only the key and the length, so they can be done here without the element's
// data. The call is forwarded whatever they find.
bool AudioValidator::wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer)
{
    if (enabled_ && (WAVE_FRAME_WRAP_ELEMENT == key || AES3_FRAME_WRAP_ELEMENT == key))
        checkElement(length);
    return ForwardingMXFGCEssenceHandler::wantsEssence(key, length, buffer);
}

// Rates are asked for by channel number and cached by element. With two channels per element,
// elements 0, 1 and 2 use channels 0, 2 and 4. The loop fills the cache up to the index, which
// must be below the audio track count; checkElement tests that first.
MXFRational AudioValidator::elementSamplingRate(std::uint32_t elementIndex)
{
    while (elementRates_.size() <= elementIndex) {
        elementRates_.push_back(masterMetadata_->getAudioSamplingRate(ratedChannels_));
        ratedChannels_ += masterMetadata_->getAudioTrackChannelCount(static_cast<unsigned>(elementRates_.size() - 1));
    }
    return elementRates_[elementIndex];
}

void AudioValidator::checkElement(unsigned long long length)
{
    NALOMasterMetadata const& metadata = *masterMetadata_;
    if (elementIndex_ >= metadata.getAudioTrackCount()) {
        report(true, E_MXFVALIDATOR_AUDIO_ELEMENT, "more audio elements than audio tracks");
        return;
    }
    std::uint32_t const channels = metadata.getAudioTrackChannelCount(elementIndex_);
    // Bits are rounded up to whole bytes: 20 bits take 3 bytes, and two channels then make a
    // sample size of 6. An element of 11520 bytes holds 1920 samples; one of 11525 leaves a
    // remainder of 5 and is reported.
    std::uint32_t const bytesPerSample = (metadata.getQuantizationBits() + 7) / 8;
    auto const sampleSize = static_cast<std::uint16_t>(bytesPerSample * channels);
    // Guards the division below, for instance when the metadata gives 0 channels or 0 bits.
    if (sampleSize == 0) {
        report(true, E_MXFVALIDATOR_AUDIO_ELEMENT, "calculated sample size for audio element is 0");
        return;
    }
    unsigned long long const samples = length / sampleSize;
    if (!wholeSamplesReported_) {
        wholeSamplesReported_ = length % sampleSize != 0;
        if (wholeSamplesReported_)
            report(true, E_MXFVALIDATOR_AUDIO_WHOLE_SAMPLES, "audio element doesn't contain a whole number of samples");
    }
    auto const samples32 = static_cast<std::uint32_t>(samples);
    // The first element of an edit unit feeds the sync check and sets the count that the others
    // are compared with. Elements with another sampling rate are left out, as their counts can
    // rightly differ.
    if (elementIndex_ == 0) {
        totalSamples_ = static_cast<std::int64_t>(static_cast<std::uint64_t>(totalSamples_) + samples32);
        checkSync();
        firstElementSamples_ = static_cast<std::int32_t>(samples32);
    } else if (!samplesPerEditUnitReported_ && elementSamplingRate(elementIndex_) == elementSamplingRate(0)) {
        samplesPerEditUnitReported_ = static_cast<std::int32_t>(samples32) != firstElementSamples_;
        if (samplesPerEditUnitReported_)
            report(false, E_MXFVALIDATOR_AUDIO_EDIT_UNIT_SAMPLES,
                   "audio element contains a different number of samples to other elements in the same edit unit");
    }
    ++elementIndex_;
}

// Samples of edit units 0 to n, rounded up, against the first track's total so far. The products
// are 128-bit so that no rate read from a file overflows them; a negative divisor (a negative rate
// in the file) gives a negative or rounded-off expectation, which is reported like any other; a
// divisor of 0 leaves the expectation without a value and nothing is checked.
void AudioValidator::checkSync()
{
    if (syncReported_)
        return;
    MXFRational const rate = elementSamplingRate(0);
    MXFRational const editRate = masterMetadata_->getEditRate();
    // At 48000 Hz and 30000/1001, a is 48048000 and d is 30000. One edit unit needs 1601.6
    // samples, rounded up to 1602; two need 3203.2, rounded up to 3204. Adding d - 1 before the
    // division does the rounding.
    std::int64_t const a = std::int64_t(rate.numerator) * editRate.denominator;
    std::int64_t const d = std::int64_t(rate.denominator) * editRate.numerator;
    if (d == 0)
        return;
    __int128 const expected = (__int128(a) * (editUnitIndex_ + 1) + d - 1) / d;
    __int128 const difference = expected - totalSamples_;
    // Once reported, the check stays off, since an offset in the running total would tend to show
    // again in the edit units that follow.
    syncReported_ = difference > SYNC_TOLERANCE || difference < -SYNC_TOLERANCE;
    if (syncReported_)
        report(false, E_MXFVALIDATOR_AUDIO_SYNC,
               (boost::format("potential audio video sync error detected, expected %d audio samples found %d audio "
                              "samples") %
                clamped(expected) % totalSamples_)
                   .str());
}

// Must come before the elements of its edit unit, because checkSync multiplies by the index
// advanced here. totalSamples_ is not reset: sync is judged on the whole sum so far.
void AudioValidator::startEditUnit()
{
    ForwardingMXFGCStructureHandler::startEditUnit();
    ++editUnitIndex_;
    elementIndex_ = 0;
    firstElementSamples_ = 0;
}
