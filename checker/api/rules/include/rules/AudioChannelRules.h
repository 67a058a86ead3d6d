// The audio channel counts the recording media accept, refuse or change on ingest.
#pragma once

#include <cstdint>

#include <klvmxf/MXFRational.h>
#include <klvmxf/labels/PictureFormats.h>

namespace tamo {
namespace vantrel {

class VantrelCallBack;

// What the decision reads of the file and the options.
struct AudioChannelInput {
    std::uint32_t channelCount = 0;
    bool is4K = false;
    std::int32_t format4K = 0; // 1 deck family (KTB); any other value the server family (KTA)
    std::uint32_t essenceFormat = 0;
    ChromaSubsampling subsampling{};
    PictureSize storedSize{}; // field height for interlaced pictures
    MXFRational editRate;
};

// Each sends the finding (throwing form) and then its detail line.
void reportOddAudioChannels(VantrelCallBack& callback, std::uint32_t count, bool onRecordingMedia);
void reportTooManyAudioChannels(VantrelCallBack& callback, std::uint32_t count);
void reportTooFewAudioChannels(VantrelCallBack& callback, std::uint32_t count);
void reportAudioChannelsAdded(VantrelCallBack& callback, std::uint32_t count, std::uint32_t target);
void reportAudioChannelsRemoved(VantrelCallBack& callback, std::uint32_t count, std::uint32_t target);

// Sends at most one finding; returns true when the file is refused (the check ends after the
// header pass). Throws VantrelCallBack::CancelCheckException on a stop request.
[[nodiscard]] bool applyAudioChannelRules(VantrelCallBack& callback, const AudioChannelInput& input);

} // namespace vantrel
} // namespace tamo
