// Video codec and frame-rate texts of the non-real-time metadata turned into master-metadata fields:
// the scan and edit rate of a formatFps text, and the picture description of a videoCodec text.
// A text outside the fixed patterns throws util::assertion_failure.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <klvmxf/MXFRational.h>

class NALODefaultMetadata;

// 1 for a text ending in "p", 0 for one ending in "i"; "valid formatFps" otherwise.
int isProgressiveFps(const std::string& fps);

// Frames per second of an fps text ("59.94i" 30000/1001, "25i" 25/2, "12.50p" 1250/100); "variable"
// gives 0/0. The text's numbers are read as 32-bit and scaled exactly: a rate whose unreduced
// fraction leaves 32 bits is given reduced ("25.0000000000p" 25/1). A number that is not a 32-bit
// one, or a rate that no 32-bit fraction holds, fails "valid captureFps".
MXFRational fpsToEditRate(const std::string& fps);

// Fills the picture fields of `master` from a videoCodec text: the essence format is the text's
// codec-family code, then the family's parser runs. `first` and `proxy` are the codec flags of the
// text (the "CBG" and proxy marks of AVC texts; set for most other families).
void dispatchVideoCodecProfile(const std::string& codec, const std::shared_ptr<NALODefaultMetadata>& master,
                               bool& first, bool& proxy);

// The family parsers that dispatchVideoCodecProfile calls.
std::uint16_t parseMpeg2ProfileAndLevel(const std::string& codec);
void parseBlemSubsampling(const std::string& codec, NALODefaultMetadata& master);
std::uint16_t parseRawProfileAndLevel(std::string codec);
std::uint16_t parseVornProfileAndLevel(std::string codec);
void parseAvcCodecString(const std::string& codec, NALODefaultMetadata& master, bool& first, bool& proxy);
void parseVc3CodecString(const std::string& codec, NALODefaultMetadata& master);
void parseProResProfileAndLevel(const std::string& codec, NALODefaultMetadata& master);

// Bit rates in bit/s of the codec texts that carry one.
std::uint32_t videoCodecBitRate(const std::string& codec);
std::uint32_t mpegHdBitRate(const std::string& codec);
std::uint32_t blemQualityBitRate(const std::string& codec);

// A whole text as an unsigned decimal number (classic locale, nothing left over); `condition` is
// the assertion text on failure.
std::uint32_t readUInt32Text(const std::string& text, const char* condition = "valid UInt32");
