// Which SMPTE 12M timecode base a rounded frame rate is, as the index the flag-bit layouts use.
#pragma once

// 0 for 30, 1 for 25, 2 for 24 frames a second; any other value throws util::assertion_failure
// "valid rounded timecode base".
unsigned roundedTimecodeBaseIndex(unsigned roundedBase);
