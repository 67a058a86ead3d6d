// The exported capacity functions.
#include <Volume/VolumeCapacity.h>

extern "C" {

void CalcVolumeSize(const wchar_t*, const wchar_t*, std::uint16_t, std::uint16_t, std::uint64_t* total,
                    std::uint64_t* free)
{
    if (total)
        *total = 0;
    if (free)
        *free = 0;
}

void CalcVolumeSizeByHandle(const char*, std::uint64_t, std::uint64_t*, std::uint64_t*) {}

std::uint32_t CalcClusterSize()
{
    return 129120;
}

}
