// Value forms of the comparisons between a clip's NRT document and its essence: timestamps, the
// pixel aspect ratio and the aspectRatio text, and the hex text of a basic UMID.
#pragma once

#include <cstdint>
#include <string>

#include <klvmxf/MXFRational.h>
#include <klvmxf/MXFTimestamp.h>
#include <klvmxf/UMID.h>

// "2019-06-25T10:20:30.500", classic locale.
std::string formatTimestamp(const MXFTimestamp& timestamp);

// Whether two timestamps differ to the second after each is rounded to the nearest second and
// carried into a calendar date. A month or day of 0 (an unset date) or a month above 12 carries
// no days past the month's end; equal timestamps always compare equal.
bool timestampsDifferRounded(const MXFTimestamp& a, const MXFTimestamp& b);
// Whether any of the eight fields differ.
bool timestampsDiffer(const MXFTimestamp& a, const MXFTimestamp& b);

// The pixel aspect ratio of a display of width x height with the display aspect ratio; 0:0 when
// the aspect ratio is 0:0. Throws util::assertion_failure "valid essence format" or "recognized
// aspectRatio and displaySize".
MXFRational pixelAspectRatio(std::uint16_t essenceFormat, const MXFRational& aspectRatio, std::uint32_t width,
                             std::uint32_t height, bool progressive);
// The NRT aspectRatio text of a display aspect ratio ("16:9", "2.39:1", ...); empty for 0:0 or
// an anamorphic pixel ratio without a known text.
std::string aspectRatioText(const MXFRational& aspectRatio, const MXFRational& pixelAspect);

// The 32 bytes of a basic UMID as 64 uppercase hex digits; throws util::assertion_failure
// "basic UMID" for any other UMID.
std::string basicUmidHex(const UMID& umid);
// basicUmidHex, or the 64 bytes of an extended UMID as 128 uppercase hex digits.
std::string umidHex(const UMID& umid);
