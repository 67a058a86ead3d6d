// Codec texts, bit-rate texts, rel classification and the shared report texts of the NRT check.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <klvmxf/ErrorHandler.h>
#include <util/uuid.h>

class NALOMasterMetadata;

namespace merid {

// The videoCodec text an essence must carry; the flags matter only for AVC. Unsupported
// parameters throw util::assertion_failure.
std::string videoCodecText(const std::shared_ptr<NALOMasterMetadata>& metadata, bool cbg, bool proxy, bool mp4File);

// The essence-format code a codec text stands for; "valid videoCodec" for none.
std::uint16_t classifyVideoCodec(const std::string& codec);

// "LPCM16", "LPCM24", with "Non" in front when bit 1 of the channel-status byte is set.
std::string linearPcmCodecText(std::uint32_t bitsPerSample, const unsigned char* channelStatus);

struct AvgRateSuffix {
    std::uint16_t tracks = 0;
    std::uint16_t channelsTimes10 = 0;
    std::uint8_t mixed = 0;
    std::uint8_t perTrack = 0;
    std::uint8_t perChannel = 0;
};

struct AvgRate {
    float value = 0;
    std::uint32_t multiplier = 1;
    AvgRateSuffix suffix;
};

// Reads a bit-rate text (mode 0 to 3 selects the suffix forms); the suffix is cut off text.
AvgRate parseAvgRate(std::string& text, int mode);
std::string formatAvgRate(float value, std::uint32_t multiplier, const AvgRateSuffix& suffix, int mode);

// "<path> [<attribute>] must be less than or equal to <limit> bytes. Length: <n> Value: '<value>'".
void reportLengthLimit(const std::string& path, const std::string& attribute, const std::string& value,
                       std::size_t limit, ErrorHandler* handler, const util::uuid& code);
// The inconsistency text as a warning.
void reportRateInconsistency(const std::string& subject, const std::string& attribute, const std::string& source,
                             const std::string& first, const std::string& second, ErrorHandler* handler,
                             const util::uuid& code);
// The inconsistency text with two numbers, as an error.
void reportCountInconsistency(const std::string& subject, const std::string& attribute, const std::string& source,
                              std::uint64_t first, std::uint64_t second, ErrorHandler* handler,
                              const util::uuid& code);

// The comparisons shared by the sub-stream and the essence checks; source names the compared file
// in findings.
// Error INCONSISTENT when the texts differ.
void compareSubStreamText(const std::string& subject, const std::string& label, const std::string& source,
                          const std::string& nrtText, const std::string& otherText, ErrorHandler* handler);
// Warns when the bit-rate text is off the file's rate by more than a hundredth of its unit.
void compareBitRate(std::string text, const NALOMasterMetadata& metadata, const std::string& subject,
                    const std::string& source, ErrorHandler* handler);
void compareAudioBitRate(std::string text, const NALOMasterMetadata& metadata, unsigned track,
                         const std::string& subject, const std::string& source, int mode, ErrorHandler* handler);
// "59.94i", "23.98p": the frame (or field) rate of the edit rate; a zero denominator gives "infi",
// "-infp" or "-nani", never an exception.
std::string formatFpsText(const NALOMasterMetadata& metadata);

struct RelatedToRel {
    std::string name;
    std::int32_t kind = 0;
    std::int32_t subStream = 0;
    std::int32_t hasNumber = 0;
    std::int32_t number = 0;
};

// The kind of a RelatedTo rel; an unsuitable suffix throws util::assertion_failure.
RelatedToRel classifyRelatedToRel(const std::string& text);

} // namespace merid
