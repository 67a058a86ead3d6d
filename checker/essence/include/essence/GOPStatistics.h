// GOPStatistics: the group-of-pictures structure a video bitstream actually has, held at the end of
// the stream against the properties its descriptor declares; and the bit rates of the AVC Intra classes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <klvmxf/MXFRational.h>
#include <util/uuid.h>

class ErrorHandler;

// Picture types are 1 (I), 2 (P) and 3 (B). A GOP runs from an I picture up to the picture before the
// next I picture; pictures before the first I picture form a GOP of their own. Facts only degrade (the
// booleans) or grow (the maxima); nothing resets them.
struct GOPStatistics {
    // Where the checks report; null reports nothing. Not owned.
    ErrorHandler* errorHandler = nullptr;
    // Picture types of the first completed GOP; every later GOP is compared with it.
    std::vector<std::uint8_t> referenceGOP;
    std::vector<std::uint8_t> currentGOP;
    bool allGOPsClosed = true;
    bool allGOPsIdentical = true;
    bool constantBRuns = true;
    std::uint16_t longestGOP = 1;
    std::uint16_t longestBRun = 0;
    // Kept by the owner: the largest max_num_ref_frames seen.
    std::uint16_t largestRefFrames = 0;
    // Set by the owner before the checks: pictures are coded as fields, so GOP and B-run lengths in
    // pictures are twice those in frames.
    bool interlaced = false;

    // One call per picture, in stream order. A GOP is kept up to 65535 pictures, the largest length
    // the facts can hold; later pictures of a longer GOP are left out.
    void addPicture(std::uint8_t pictureType, bool idr);
    // The same for a stream that marks its GOPs: only an I picture that follows a GOP header starts
    // a GOP, and closed is that header's flag.
    void addPicture(std::uint8_t pictureType, bool gopHeader, bool closed);
    // Once, at the end of the stream, before the checks: takes in the last GOP, which may be cut short.
    void finish();

    // Each reports property + " (" + declared + ") inconsistent with bitstream (" + observed + ")"
    // with `code`: an error where the bitstream exceeds or breaks the declaration, a warning where it
    // falls short of it.
    void checkConstantBFrames(bool declared, util::uuid const& code, std::string const& property) const;
    void checkClosedGOP(bool declared, util::uuid const& code, std::string const& property) const;
    void checkIdenticalGOP(bool declared, util::uuid const& code, std::string const& property) const;
    void checkMaxGOP(std::uint16_t declared, util::uuid const& code, std::string const& property) const;
    void checkMaxBPictures(std::uint16_t declared, util::uuid const& code, std::string const& property) const;
    void checkMaxRefFrames(std::uint16_t declared, util::uuid const& code, std::string const& property) const;

private:
    // Takes in a GOP that the next I picture ended.
    void closeGOP();
    // Raises longestGOP to the GOP's length and compares its B runs; atEnd: the GOP may be cut short.
    void measureGOP(bool atEnd);
};

// Bit rate of AVC Intra class 50, 100 or 200 for a picture size, scan and edit rate: the rounded-up
// frame rate times the class's bits per frame; 0 when the combination is no AVC Intra format.
[[nodiscard]] std::uint32_t avcIntraClassBitRate(std::uint8_t avcIntraClass, bool fullFrame, std::uint32_t displayWidth,
                                                 std::uint32_t displayHeight, MXFRational const& editRate);
