// The 44 fixed headlines (summary messages) that accompany every finding handed to the caller.
#pragma once

#include <array>
#include <string>

namespace tamo {
namespace vantrel {

// English text of each summary id; also the key of its translation in the summary category.
// The wording is the catalogue's key, letter for letter ("Devided", "renumberd" and
// "trascode-copy" included). Id 31 holds "%1%", filled by the raiser after translation.
inline constexpr std::array<const char*, 44> SUMMARY_MESSAGES = {
    "Evaluation aborted due to an unexpected problem",                         // 0
    "Illegal filename",                                                        // 1
    "MXF Syntax error",                                                        // 2
    "Syntax error MXF File Header",                                            // 3
    "Syntax error MXF File Body",                                              // 4
    "Syntax error MXF File Footer",                                            // 5
    "Unsuitable MXF File Structure",                                           // 6
    "Problem not specified",                                                   // 7
    "Unsupported Video, Audio or combination of formats",                      // 8
    "Problem MXF File Header",                                                 // 9
    "Illegal item value in MXF Header Metadata",                               // 10
    "Problem MXF File Body",                                                   // 11
    "Problem MXF File Footer",                                                 // 12
    "Unsupported Video Format",                                                // 13
    "Unsupported Video Codec",                                                 // 14
    "Unsupported Audio Format",                                                // 15
    "Inconsistent MXF Header Metadata with Video Data stream",                 // 16
    "Inconsistent MXF Header Metadata with Audio Data stream",                 // 17
    "Unsupported new format",                                                  // 18
    "Illegal Video Data Stream",                                               // 19
    "Illegal Audio Data Stream",                                               // 20
    "Elementary Stream data size disparity",                                   // 21
    "Illegal Real-time Metadata track",                                        // 22
    "Illegal in number of Audio channels",                                     // 23
    "Illegal Duration",                                                        // 24
    "Illegal Index Table",                                                     // 25
    "Illegal Embedded XML metadata",                                           // 26
    "Illegal Embedded XML metadata (Footer)",                                  // 27
    "Illegal Timecode",                                                        // 28
    "Error in Real-time Metadata track",                                       // 29
    "Not selected video format",                                               // 30
    "Not selected (%1%) video format",                                         // 31
    "Not selected frame rate",                                                 // 32
    "Clip with odd number of audio channels on recording media is ignored",    // 33
    "Check Cancelled",                                                         // 34
    "Some of the Real-time Metadata track will be removed during ingest",      // 35
    "Audio channels will be removed during ingest",                            // 36
    "No-signal audio channels will be added during ingest",                    // 37
    "Duration modified because of illegal duration",                           // 38 (raised by nothing)
    "Devided because of duration limitation",                                  // 39 (raised by nothing)
    "Unsupported new format not preserved",                                    // 40 (raised by nothing)
    "Embedded XML metadata abandoned because of syntax error",                 // 41 (raised by nothing)
    "Timecode renumberd because of irregular counting",                        // 42 (raised by nothing)
    "You can playback and/or trascode-copy just from Vexa",                    // 43
};

// Any id outside 0 to 43 selects this one, "Problem not specified".
inline constexpr int SUMMARY_FALLBACK_ID = 7;

// The display text of summary id in the current language; never empty, never fails.
std::string summaryMessageText(int id);

} // namespace vantrel
} // namespace tamo
