// NALODefaultMetadata: the list answers and the default values that need code.
#include <nalo/NALODefaultMetadata.h>

// The length is set along with the value: 32 bytes, the size of a basic UMID, so the result is
// zero but not empty.
UMID NALODefaultMetadata::zeroUMID()
{
    UMID umid;
    umid.bytes.assign(32, 0);
    return umid;
}

ChannelStatusData NALODefaultMetadata::defaultChannelStatusData()
{
    // Professional use, every other bit 0.
    ChannelStatusData data{};
    data[0] = 0x01;
    return data;
}

std::uint32_t NALODefaultMetadata::getAudioTrackCount() const
{
    return static_cast<std::uint32_t>(audioTrackChannelCounts_.size());
}

std::uint32_t NALODefaultMetadata::getAudioTrackChannelCount(unsigned int track) const
{
    // Tracks count from 0, and one past the end has no channels: with two counts stored, track 2
    // answers 0.
    return track < audioTrackChannelCounts_.size() ? audioTrackChannelCounts_[track] : 0;
}

MXFRational NALODefaultMetadata::getAudioSamplingRate(unsigned int channel) const
{
    // A rate of 0/1 stands for an unknown channel; its denominator stays usable in a division.
    return channel < audioSamplingRates_.size() ? audioSamplingRates_[channel] : MXFRational{0, 1};
}

ChannelStatusData NALODefaultMetadata::getFixedChannelStatusData(unsigned int channel) const
{
    return channel < fixedChannelStatusData_.size() ? fixedChannelStatusData_[channel] : defaultChannelStatusData();
}
