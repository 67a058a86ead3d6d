// The exported capacity functions.
#include <Volume/VolumeCapacity.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include <platform/fsctl.h>
#include <platform/fsinfo.h>

namespace {

// The size of every supported volume, and the cluster size; their units are not stated anywhere.
constexpr std::uint64_t kSupportedVolumeTotal = 264437760;
constexpr std::uint32_t kClusterSize = 129120;
constexpr std::uint64_t kSectorBytes = 2048;
// One bitmap word covers 32 sectors of 2048 bytes, so free space is counted in steps of 64 KiB.
constexpr std::uint32_t kWordSectors = 32;
// The largest free-space bitmap read: 2^29 sectors, a zone of 1 TiB.
constexpr std::uint64_t kMaxBitmapBytes = std::uint64_t{1} << 26;

const wchar_t* const kCapacityFrameRates[] = {L"59.94i", L"29.97p", L"50i", L"25p", L"23.98p", L"59.94p", L"50p"};
const wchar_t* const kCapacityVideoTypes[] = {L"DV25",        L"QDT30",       L"QDT40",       L"QDT50",
                                              L"MPEG2HD8.75", L"MPEG2HD12.5", L"MPEG2HD17.5", L"MPEG2HD25",
                                              L"MPEG2HD35",   L"MPEG2HD50"};

// Matches prefixes, not whole strings: "MPEG2HD25" followed by any further text is accepted. The
// comparison is case-sensitive, and N is deduced from the table, so entries can be added without
// changing a count.
template <std::size_t N>
bool beginsWithOneOf(const wchar_t* text, const wchar_t* const (&prefixes)[N])
{
    if (!text)
        return false;
    for (const wchar_t* prefix : prefixes)
        if (std::wcsncmp(text, prefix, std::wcslen(prefix)) == 0)
            return true;
    return false;
}

struct CapacityZone {
    std::uint32_t id;
    // The zone's last sector plus one, as the driver's value is inclusive.
    std::uint64_t sectors;
    // The driver's answer to the first, sizing request; its ByteSize helps to size the shared
    // buffer.
    platform::RVFS_SPACE_BITMAP sizes;
};

// The free sectors of one zone's bitmap: every all-ones word in the first zone; elsewhere only runs
// of all-ones words once they reach minimumRun sectors, the whole run at that point and then 32 a word.
std::uint64_t countFreeSectors(const unsigned char* bitmap, std::size_t bytes, bool firstZone, std::uint64_t minimumRun)
{
    std::uint64_t free = 0;
    std::uint64_t run = 0;
    // A tail of fewer than four bytes is not counted.
    for (std::size_t offset = 0; offset + 4 <= bytes; offset += 4) {
        std::uint32_t word;
        // Copied because the byte buffer need not be aligned for a 32-bit read. Byte order does
        // not matter, as only the all-ones value is tested.
        std::memcpy(&word, bitmap + offset, sizeof word);
        // A word with even one used sector counts as used altogether and ends the run.
        if (word != 0xFFFFFFFFu) {
            run = 0;
            continue;
        }
        if (firstZone) {
            free += kWordSectors;
            continue;
        }
        run += kWordSectors;
        // With minimumRun 64, the first free word adds nothing (run 32), the second adds the whole
        // run of 64, and the third adds 32, giving 96. A minimum that is no multiple of 32 is in
        // effect rounded up: 40 also needs two words.
        if (run - kWordSectors >= minimumRun)
            free += kWordSectors;
        else if (run >= minimumRun)
            free += run;
    }
    return free;
}

} // namespace

extern "C" {

void CalcVolumeSize(const wchar_t* fps, const wchar_t* videoType, std::uint16_t audioChannels,
                    std::uint16_t bitsPerSample, std::uint64_t* total, std::uint64_t* free)
{
    // Each output is cleared by itself before the checks, so a refused combination reads as 0 even
    // when the other pointer is null.
    if (total)
        *total = 0;
    if (free)
        *free = 0;
    if (!fps || !videoType || !total || !free)
        return;
    if (audioChannels != 2 && audioChannels != 4 && audioChannels != 8)
        return;
    if (bitsPerSample != 16 && bitsPerSample != 24)
        return;
    if (!beginsWithOneOf(fps, kCapacityFrameRates) || !beginsWithOneOf(videoType, kCapacityVideoTypes))
        return;
    *total = kSupportedVolumeTotal;
}

// Asks the driver for the zones, then for each zone's bitmap, twice: once for its size and once
// for its content. Both outputs are written only at the very end, so after any failure they keep
// the caller's values.
void CalcVolumeSizeByHandle(const char* path, std::uint64_t minimumRun, std::uint64_t* total, std::uint64_t* free)
{
    if (!path || !total || !free)
        return;
    const std::optional<std::string> mount = platform::mountPoint(path);
    if (!mount || mount->empty())
        return;
    const char* requestPath = mount->c_str();

    platform::MY_RVFS_ZONE_INFORMATION_BUFFER zoneInfo{};
    if (platform::fsctl(requestPath, platform::RVFSCTL_GET_VOLUME_ZONE_INFORMATION, &zoneInfo, 0) == -1)
        return;
    // Checked before Count is used to index Zones.
    if (zoneInfo.Count < 1 || zoneInfo.Count > 3)
        return;

    // The driver gives each zone's last sector, inclusive.
    std::vector<CapacityZone> zones;
    std::uint64_t largest = 0;
    for (std::uint32_t i = 0; i < zoneInfo.Count; ++i) {
        CapacityZone zone{zoneInfo.Zones[i].ZoneId, std::uint64_t{zoneInfo.Zones[i].EndBlock} + 1, {}};
        zone.sizes.ZoneId = zone.id;
        // sizes was zero-initialized, so this request carries no buffer address; the loop below
        // repeats it with one.
        if (platform::fsctl(requestPath, platform::RVFSCTL_GET_UNALLOCATED_SPACE_BITMAP, &zone.sizes, 0) == -1)
            return;
        // Counted in sectors, one bit each, so ByteSize is multiplied by 8. Taking the largest
        // over all zones lets a single buffer serve each of them.
        largest = std::max({largest, zone.sectors, std::uint64_t{zone.sizes.ByteSize} * 8});
        zones.push_back(zone);
    }
    // Rounds up to whole bytes: 1000 sectors need 125 bytes, 1001 need 126.
    const std::uint64_t areaBytes = (largest + 7) / 8;
    // Tested before the allocation, so an implausible size from the driver cannot demand a huge
    // buffer.
    if (areaBytes > kMaxBitmapBytes)
        return;

    std::vector<unsigned char> area(static_cast<std::size_t>(areaBytes));
    std::uint64_t totalSectors = 0;
    std::uint64_t freeSectors = 0;
    for (std::size_t i = 0; i < zones.size(); ++i) {
        platform::RVFS_SPACE_BITMAP header = zones[i].sizes;
        header.Data = reinterpret_cast<std::uintptr_t>(area.data());
        header.ZoneId = zones[i].id;
        if (platform::fsctl(requestPath, platform::RVFSCTL_GET_UNALLOCATED_SPACE_BITMAP, &header, 0) == -1)
            return;
        // The buffer is reused and may be larger than this zone's bitmap, so the scan stops at the
        // size reported for this zone; bits left from an earlier zone would otherwise be counted.
        // The other bound keeps the scan inside the buffer.
        const std::size_t scanned = std::min<std::uint64_t>(header.ByteSize, area.size());
        // Only the zone listed first counts every free word; minimumRun applies to the others.
        freeSectors += countFreeSectors(area.data(), scanned, i == 0, minimumRun);
        totalSectors += zones[i].sectors;
    }
    *total = totalSectors * kSectorBytes;
    *free = freeSectors * kSectorBytes;
}

std::uint32_t CalcClusterSize()
{
    return kClusterSize;
}

}
