// The capacity functions the library exports: a volume's size from its first clip's format, the
// free space of a mounted disc from the disc driver's bitmaps, and the cluster size.
#pragma once

#include <cstdint>

extern "C" {

// total is the fixed volume size for a supported format (2, 4 or 8 channels of 16- or 24-bit audio,
// a known frame rate and video type), else 0; free is always 0.
void CalcVolumeSize(const wchar_t* fps, const wchar_t* videoType, std::uint16_t audioChannels,
                    std::uint16_t bitsPerSample, std::uint64_t* total, std::uint64_t* free);
// Sizes of the disc mounted at path's volume, counting in zones past the first only runs of free
// sectors of at least minimumRun. The outputs stay untouched when the driver does not answer.
void CalcVolumeSizeByHandle(const char* path, std::uint64_t minimumRun, std::uint64_t* total, std::uint64_t* free);
std::uint32_t CalcClusterSize();

}
