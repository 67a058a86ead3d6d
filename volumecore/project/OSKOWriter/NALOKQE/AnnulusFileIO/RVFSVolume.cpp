// Volume-wide access to a mounted disc volume.
#include "AnnulusFileIO/RVFSVolume.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

#include <OSKOCOREAPI/RealReaderWriter.h>

#include "CommonLog.h"
#include "NALOKQE/RvfsCtrlVolume.h"

namespace AnnulusFileIO {

namespace {

constexpr std::uint32_t kWordBits = 32;
// readZoneInformation refuses an answer with more zones than this, and findZone stops looking
// there.
constexpr std::uint32_t kMaxZones = 32;

// Gives the first multiple of 32 that is not below bit: 0 stays 0, 1 and 32 give 32, and 33 gives
// 64.
std::uint32_t roundUpToWord(std::uint32_t bit)
{
    // The sum is made in 64 bits, because adding 31 to a bit number near the 32-bit limit would
    // wrap round to a small one. A result that no longer fits is lowered to 4294967264, the
    // largest multiple of 32 that does.
    const std::uint64_t rounded = (std::uint64_t{bit} + kWordBits - 1) / kWordBits * kWordBits;
    return rounded > UINT32_MAX ? UINT32_MAX / kWordBits * kWordBits : static_cast<std::uint32_t>(rounded);
}

// The entry of zoneId; null, logged, when it is not listed.
const platform::RVFS_ZONE_ENTRY* findZone(const platform::MY_RVFS_ZONE_INFORMATION_BUFFER& zoneInfo,
                                          std::uint64_t zoneId, const wchar_t* caller)
{
    // The second bound keeps the loop within kMaxZones even if Count claims more.
    for (std::uint32_t i = 0; i < zoneInfo.Count && i < kMaxZones; ++i)
        if (zoneInfo.Zones[i].ZoneId == zoneId)
            return &zoneInfo.Zones[i];
    KQE_LOG_INFO(L"ERROR: RVFSVolume::%ls : RVFSCTL_GET_VOLUME_ZONE_INFORMATION error TotalZoneCount = %08x\n", caller,
                 zoneInfo.Count);
    return nullptr;
}

// The identity of the folder at root, links followed; none when it cannot be read.
std::optional<VolumeIdentity> folderIdentity(const std::string& root)
{
    struct statx info {};
    if (::statx(AT_FDCWD, root.c_str(), 0, STATX_INO | STATX_BTIME, &info) != 0)
        return std::nullopt;
    VolumeIdentity identity;
    // The major number fills the upper 32 bits and the minor the lower, so device 8:1 becomes
    // 0x0000000800000001 and different pairs cannot collide.
    identity.device = (std::uint64_t{info.stx_dev_major} << 32) | info.stx_dev_minor;
    identity.inode = info.stx_ino;
    // Not every file system records a birth time. When it is missing, the field keeps its initial
    // value and the identity rests on device and inode.
    if (info.stx_mask & STATX_BTIME)
        identity.birth = static_cast<std::uint64_t>(info.stx_btime.tv_sec) * 1000000000u + info.stx_btime.tv_nsec;
    return identity;
}

} // namespace

// SpaceBitmapWrapper

SpaceBitmapWrapper::SpaceBitmapWrapper(std::uint32_t zoneId, std::uint32_t bitCount, std::uint32_t byteSize)
    : m_holder(std::size_t{byteSize} + sizeof(platform::RVFS_SPACE_BITMAP)),
      m_zoneId(zoneId),
      m_bitCount(bitCount),
      m_byteSize(byteSize)
{
    platform::RVFS_SPACE_BITMAP header{};
    // m_holder is one block with the record first and the bitmap bytes right behind it. Data
    // points into that same block, so it holds only as long as the block keeps its address.
    header.Data = reinterpret_cast<std::uintptr_t>(m_holder.data() + sizeof header);
    header.ZoneId = zoneId;
    header.BitCount = bitCount;
    header.ByteSize = byteSize;
    std::memcpy(m_holder.data(), &header, sizeof header);
}

platform::RVFS_SPACE_BITMAP* SpaceBitmapWrapper::record()
{
    // The pointer is meant for a request, which fills the bitmap in place through the Data address
    // set in the constructor.
    return reinterpret_cast<platform::RVFS_SPACE_BITMAP*>(m_holder.data());
}

// A set bit means a free block, with the lowest bit of each byte first: block 10 is bit 2 of byte
// 1. Blocks past the stored bytes count as not free.
bool SpaceBitmapWrapper::isFree(std::uint64_t block) const
{
    if (block / 8 >= m_byteSize)
        return false;
    return (m_holder[sizeof(platform::RVFS_SPACE_BITMAP) + block / 8] >> (block % 8)) & 1u;
}

// Puts four bytes together with the lowest first, so bit b of word i is block i * 32 + b on any
// machine. Missing bytes count as 0, which means not free: with 6 bytes stored, word 1 has its
// upper 16 bits clear.
std::uint32_t SpaceBitmapWrapper::word(std::uint64_t index) const
{
    std::uint32_t value = 0;
    for (std::uint64_t i = 0; i < 4; ++i) {
        const std::uint64_t byte = index * 4 + i;
        if (byte < m_byteSize)
            value |= std::uint32_t{m_holder[sizeof(platform::RVFS_SPACE_BITMAP) + byte]} << (8 * i);
    }
    return value;
}

std::uint64_t SpaceBitmapWrapper::countFree() const
{
    std::uint64_t free = 0;
    // Stops at m_bitCount, so padding bits in the last bytes are not counted as free blocks.
    for (std::uint64_t block = 0; block < m_bitCount; ++block)
        free += isFree(block) ? 1 : 0;
    return free;
}

// RVFSVolume

RVFSVolume::RVFSVolume() = default;

RVFSVolume::~RVFSVolume()
{
    // A volume is held by its path and has no descriptor, so there is nothing else to give back.
    if (m_closeOnDestruction)
        m_volumePath.clear();
}

bool RVFSVolume::openVolume(const char* path)
{
    setVolumePath(path);
    // The result does not say whether the path was resolved, because setVolumePath only logs that
    // failure.
    return true;
}

void RVFSVolume::setVolumePath(const char* path)
{
    const std::string root = OSKOCORE::RealReaderWriterRR::path2volume(path ? path : "");
    KQE_LOG_DEBUG(L"path2volume volume_name=%hs -> root=%hs\n", path ? path : "", root.c_str());
    // When no root is found, the method returns before the assignments, so an earlier path and
    // identity remain in place.
    if (root.empty()) {
        KQE_LOG_INFO(L"ERROR: RVFSVolume::setVolumePath : path2volume error\n");
        return;
    }
    m_volumePath = root;
    // Taken together with the path, so that both describe the same folder. It is empty when the
    // folder cannot be read, and that does not stop the volume from being used.
    m_identity = folderIdentity(root);
}

bool RVFSVolume::closeVolume()
{
    // Without m_closeOnDestruction the path stays set, and requests keep working after this call.
    if (m_closeOnDestruction) {
        m_volumePath.clear();
        m_identity.reset();
    }
    return true;
}

// The single way to the file system for this class. It saves errno at once, before the caller's
// logging can change it. A success does not clear m_lastError, so that value means something only
// after a failure. The record must have the layout that code expects.
bool RVFSVolume::request(std::uint32_t code, void* record)
{
    if (platform::fsctl(m_volumePath.c_str(), code, record, 0) == -1) {
        m_lastError = static_cast<std::uint64_t>(errno);
        return false;
    }
    return true;
}

bool RVFSVolume::readZoneInformation(platform::MY_RVFS_ZONE_INFORMATION_BUFFER& zoneInfo, const wchar_t* caller)
{
    zoneInfo = platform::MY_RVFS_ZONE_INFORMATION_BUFFER{};
    if (!request(platform::RVFSCTL_GET_VOLUME_ZONE_INFORMATION, &zoneInfo)) {
        KQE_LOG_INFO(L"ERROR: RVFSVolume::%ls : RVFSCTL_GET_VOLUME_ZONE_INFORMATION error m_dwErrorCode = %08x\n",
                     caller, static_cast<unsigned>(m_lastError));
        return false;
    }
    // Count is used as a loop limit by the callers, so an answer above kMaxZones is refused here
    // with EINVAL.
    if (zoneInfo.Count > kMaxZones) {
        m_lastError = EINVAL;
        KQE_LOG_INFO(L"ERROR: RVFSVolume::%ls : RVFSCTL_GET_VOLUME_ZONE_INFORMATION error TotalZoneCount = %08x\n",
                     caller, zoneInfo.Count);
        return false;
    }
    return true;
}

bool RVFSVolume::getVolumeZoneInformation(std::map<std::uint32_t, std::uint32_t>& zones)
{
    platform::MY_RVFS_ZONE_INFORMATION_BUFFER zoneInfo;
    if (!readZoneInformation(zoneInfo, L"getVolumeZoneInformation"))
        return false;
    // Adds to the map or overwrites entries with the same zone, and leaves its other entries
    // alone. The value is the number of a zone's last block, so the zone has one block more than
    // that.
    for (std::uint32_t i = 0; i < zoneInfo.Count; ++i)
        zones[zoneInfo.Zones[i].ZoneId] = zoneInfo.Zones[i].EndBlock;
    return true;
}

// Asks twice: first with no buffer, to learn the sizes, then with a buffer made to fit. It returns
// null on failure, with the reason in m_lastError. caller only labels the log lines.
std::shared_ptr<RVFSVolume::UnAllocatedInfo> RVFSVolume::readBitmap(std::uint32_t zoneId, std::uint32_t endBlock,
                                                                    const wchar_t* caller)
{
    platform::RVFS_SPACE_BITMAP sizes{0, zoneId, 0, 0};
    if (!request(platform::RVFSCTL_GET_UNALLOCATED_SPACE_BITMAP, &sizes)) {
        KQE_LOG_INFO(L"ERROR: RVFSVolume::getUnAllocatedSpace : RVFSCTL_GET_UNALLOCATED_SPACE_BITMAP error "
                     L"m_dwErrorCode = %08x\n",
                     static_cast<unsigned>(m_lastError));
        return nullptr;
    }
    // The bitmap must fit its zone and hold every bit it claims.
    const std::uint64_t zoneBlocks = std::uint64_t{endBlock} + 1;
    // Rounds up to whole 32-bit words. With endBlock 99 the zone has 100 blocks, which need 4
    // words or 16 bytes.
    const std::uint64_t zoneBytes = (zoneBlocks + kWordBits - 1) / kWordBits * 4;
    // These sizes come from the volume and decide how much is allocated and read. For a zone of
    // 100 blocks, a claim of 100 bits in 12 bytes is refused, because 12 bytes hold only 96 bits.
    if (sizes.BitCount > zoneBlocks || sizes.ByteSize > zoneBytes || sizes.ByteSize > kMaxBitmapBytes ||
        std::uint64_t{sizes.ByteSize} * 8 < sizes.BitCount) {
        m_lastError = EINVAL;
        KQE_LOG_INFO(L"ERROR: RVFSVolume::%ls : RVFSCTL_GET_UNALLOCATED_SPACE_BITMAP size error zoneId = %u "
                     L"BitCount = %08x ByteSize = %08x\n",
                     caller, zoneId, sizes.BitCount, sizes.ByteSize);
        return nullptr;
    }
    auto info = std::make_shared<UnAllocatedInfo>(zoneId, sizes.BitCount, sizes.ByteSize);
    if (!request(platform::RVFSCTL_GET_UNALLOCATED_SPACE_BITMAP, info->record())) {
        KQE_LOG_INFO(L"ERROR: RVFSVolume::%ls : RVFSCTL_GET_UNALLOCATED_SPACE_BITMAP error m_dwErrorCode = %08x\n",
                     caller, static_cast<unsigned>(m_lastError));
        return nullptr;
    }
    platform::RVFS_SPACE_BITMAP answer;
    std::memcpy(&answer, info->record(), sizeof answer);
    // The buffer and the limits in info come from the first answer. A second answer with other
    // sizes would not match them, so it is refused rather than read.
    if (answer.BitCount != sizes.BitCount || answer.ByteSize != sizes.ByteSize) {
        m_lastError = EINVAL;
        KQE_LOG_INFO(L"ERROR: RVFSVolume::%ls : RVFSCTL_GET_UNALLOCATED_SPACE_BITMAP size error zoneId = %u "
                     L"BitCount = %08x ByteSize = %08x\n",
                     caller, zoneId, answer.BitCount, answer.ByteSize);
        return nullptr;
    }
    return info;
}

// Reads one bitmap for each data zone, keyed by zone number. After a failure infos may already
// hold the first zone, so it should be used only when the result is true.
bool RVFSVolume::getUnAllocatedInfo(const platform::MY_RVFS_ZONE_INFORMATION_BUFFER& zoneInfo,
                                    std::map<std::uint32_t, std::shared_ptr<UnAllocatedInfo>>& infos)
{
    if (m_volumePath.empty()) {
        KQE_LOG_INFO(L"ERROR: RVFSVolume::getUnAllocatedInfo : not open\n");
        return false;
    }
    // Two zones mean a single data zone, number 1; otherwise zones 1 and 2 are both required. Zone
    // 0 is not read here, but by the getUnAllocatedSpace that fills units.
    const std::vector<std::uint32_t> dataZones =
        zoneInfo.Count == 2 ? std::vector<std::uint32_t>{1} : std::vector<std::uint32_t>{1, 2};
    for (std::uint32_t zoneId : dataZones) {
        const platform::RVFS_ZONE_ENTRY* zone = findZone(zoneInfo, zoneId, L"getUnAllocatedInfo");
        if (zone == nullptr) {
            m_lastError = EINVAL;
            return false;
        }
        std::shared_ptr<UnAllocatedInfo> info = readBitmap(zoneId, zone->EndBlock, L"getUnAllocatedInfo");
        if (!info)
            return false;
        infos[zoneId] = std::move(info);
    }
    return true;
}

// Collects free areas in order of preference: from startBlock to the end of its zone, then the
// other data zone if there is one, then the part before startBlock. The results are appended to
// areas in that order.
bool RVFSVolume::getUnAllocatedSpace(std::uint32_t startBlock, unsigned long zoneId, std::vector<UsbBlockArea>& areas)
{
    platform::MY_RVFS_ZONE_INFORMATION_BUFFER zoneInfo;
    if (!readZoneInformation(zoneInfo, L"getUnAllocatedSpace"))
        return false;
    if (zoneInfo.Count < 2) {
        KQE_LOG_INFO(L"ERROR: RVFSVolume::getUnAllocatedSpace : RVFSCTL_GET_VOLUME_ZONE_INFORMATION error "
                     L"TotalZoneCount = %08x\n",
                     zoneInfo.Count);
        return false;
    }
    const platform::RVFS_ZONE_ENTRY* zone = findZone(zoneInfo, zoneId, L"getUnAllocatedSpace");
    if (zone == nullptr) {
        m_lastError = EINVAL;
        return false;
    }
    const bool twoLayers = zoneInfo.Count >= 3;
    std::uint32_t zoneNumber = static_cast<std::uint32_t>(zoneId);
    // A start at or past EndBlock moves on to block 0. With two layers it also changes to the
    // other data zone, while with one layer it begins the same zone again.
    if (startBlock >= zone->EndBlock) {
        if (twoLayers && (zoneNumber == 1 || zoneNumber == 2))
            zoneNumber = zoneNumber == 1 ? 2 : 1;
        startBlock = 0;
    }

    struct Search {
        std::uint32_t zone;
        std::uint32_t start;
        std::uint32_t end; // 0: the zone's bit count
    };
    std::vector<Search> searches{{zoneNumber, startBlock, 0}};
    // With two layers, zone 1 and startBlock 1000, the list becomes zone 1 from 1000, zone 2
    // whole, and zone 1 from 0 to 1000. The last part is left out when the search began at 0, as
    // it would repeat the first.
    if (twoLayers)
        searches.push_back({zoneNumber == 1 ? 2u : 1u, 0, 0});
    if (startBlock != 0)
        searches.push_back({zoneNumber, 0, startBlock});

    // The bitmaps are read before any search, so a failed request leaves areas as it was.
    std::map<std::uint32_t, std::shared_ptr<UnAllocatedInfo>> infos;
    if (!getUnAllocatedInfo(zoneInfo, infos))
        return false;
    m_lastFreeBlocks = 0;
    // Counts the free blocks of the data zones that were read, including those before startBlock
    // and those in pieces too small to be reported as areas.
    for (const auto& info : infos)
        m_lastFreeBlocks += info.second->countFree();
    for (const Search& search : searches) {
        const auto found = infos.find(search.zone);
        // Zone 0 can pass findZone above but gets no bitmap from getUnAllocatedInfo, so asking for
        // it ends here.
        if (found == infos.end()) {
            m_lastError = EINVAL;
            KQE_LOG_INFO(L"ERROR: RVFSVolume::getUnAllocatedSpace : no bitmap of zone %u\n", search.zone);
            return false;
        }
        serchUnAllocatedSpaceFromBitmap(*found->second, search.start, search.end, search.zone, areas);
    }
    return true;
}

// Finds runs of free blocks that begin on a 32-block boundary with at least one whole free word. A
// run may end at any block. endBit is the first block not searched, and 0 stands for the end of
// the bitmap.
void RVFSVolume::serchUnAllocatedSpaceFromBitmap(const SpaceBitmapWrapper& bitmap, std::uint32_t startBit,
                                                 std::uint32_t endBit, std::uint32_t zoneId,
                                                 std::vector<UsbBlockArea>& areas)
{
    if (endBit == 0 || endBit > bitmap.getBitCount())
        endBit = bitmap.getBitCount();
    const std::uint64_t lastWord = endBit / kWordBits; // words before it may start an area
    // Rounding up keeps blocks before startBit out of the result: a start of 33 begins the search
    // at word 2, which is block 64.
    std::uint64_t wordIndex = roundUpToWord(startBit) / kWordBits;
    while (true) {
        // Skips words with at least one used block. An incomplete word at the end cannot start an
        // area, though it can extend one.
        while (wordIndex < lastWord && bitmap.word(wordIndex) != 0xFFFFFFFFu)
            ++wordIndex;
        if (wordIndex >= lastWord)
            return;
        const std::uint64_t start = wordIndex * kWordBits;
        std::uint64_t block = start;
        while (block < endBit) {
            // Steps over 32 blocks at once while whole words are free. Single bits are tested only
            // where a word is partly used or reaches past endBit.
            if (block % kWordBits == 0 && block + kWordBits <= endBit && bitmap.word(block / kWordBits) == 0xFFFFFFFFu) {
                block += kWordBits;
                continue;
            }
            if (!bitmap.isFree(block))
                break;
            ++block;
        }
        // If words 2 and 3 are free and so are blocks 128 to 132, but 133 is used, the area starts
        // at 64 and has 69 blocks.
        areas.push_back(UsbBlockArea{zoneId, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(block - start)});
        if (block >= endBit)
            return;
        // Continues at the word holding the used block that ended the area. That word is not
        // wholly free, so the skipping loop moves past it and the search always advances.
        wordIndex = block / kWordBits;
    }
}

// Works on zone 0 alone and reports fixed units of 32 blocks. Neighbouring free units stay
// separate entries, unlike the joined areas of the other overload.
bool RVFSVolume::getUnAllocatedSpace(std::vector<RubInfo>& units)
{
    platform::MY_RVFS_ZONE_INFORMATION_BUFFER zoneInfo;
    if (!readZoneInformation(zoneInfo, L"getUnAllocatedSpace"))
        return false;
    const platform::RVFS_ZONE_ENTRY* zone = findZone(zoneInfo, 0, L"getUnAllocatedSpace");
    if (zone == nullptr) {
        m_lastError = EINVAL;
        return false;
    }
    const std::shared_ptr<UnAllocatedInfo> bitmap = readBitmap(0, zone->EndBlock, L"getUnAllocatedSpace");
    if (!bitmap)
        return false;
    // serchOnRub: every whole word of free blocks.
    for (std::uint64_t word = 0; word < bitmap->getBitCount() / kWordBits; ++word)
        if (bitmap->word(word) == 0xFFFFFFFFu)
            units.push_back(RubInfo{word * kWordBits, kWordBits});
    return true;
}

bool RVFSVolume::getVolumeTrackInfomation(std::uint32_t& trackId, std::uint32_t& nextWritableBlock,
                                          std::uint32_t& numberOfBlocks)
{
    platform::RVFS_TRACK_INFORMATION track{};
    // The record carries the size and address of track, so the answer is written there and not
    // into the record. track must therefore outlive the request.
    platform::RVFS_VOLUME_TRACK_INFORMATION record{sizeof track, 0, reinterpret_cast<std::uintptr_t>(&track)};
    if (!request(platform::RVFSCTL_GET_VOLUME_TRACK_INFORMATION, &record)) {
        KQE_LOG_INFO(L"ERROR: RVFSCTL_GET_VOLUME_TRACK_INFORMATION error m_dwErrorCode = %08x\n",
                     static_cast<unsigned>(m_lastError));
        return false;
    }
    // The outputs are set only after the request has succeeded, so a caller's values survive a
    // failure.
    trackId = track.TrackId;
    nextWritableBlock = track.NextWritableBlock;
    numberOfBlocks = track.NumberOfBlocks;
    KQE_LOG_DEBUG(L"RVFSCTL_GET_VOLUME_TRACK_INFORMATION trackId=%u, nextWritableBlockOffset=%u numberOfBlocks=%u \n",
                  trackId, nextWritableBlock, numberOfBlocks);
    return true;
}

// The block offset is counted within the zone, as in reserveWriteRange below. The result covers
// the range as a whole, and a false does not say which block was at fault.
bool RVFSVolume::verifyRange(std::uint32_t zoneId, std::uint32_t blockOffset, std::uint32_t numberOfBlocks)
{
    KQE_LOG_DEBUG(L"RVFSCTL_VERIFY_RANGE zoneId=%u, blockOffset=%u numberOfBlocks=%u \n", zoneId, blockOffset,
                  numberOfBlocks);
    platform::RVFS_RANGE range{zoneId, blockOffset, numberOfBlocks};
    if (!request(platform::RVFSCTL_VERIFY_RANGE, &range)) {
        KQE_LOG_INFO(L"ERROR: RVFSCTL_VERIFY_RANGE error m_dwErrorCode = %08x\n", static_cast<unsigned>(m_lastError));
        return false;
    }
    return true;
}

bool RVFSVolume::reserveWriteRange(std::uint32_t zoneId, std::uint32_t blockOffset, std::uint32_t numberOfBlocks)
{
    KQE_LOG_DEBUG(L"RVFSCTL_RESERVE_WRITE_RANGE zoneId=%u, blockOffset=0x%08X numberOfBlocks=0x%08X \n", zoneId,
                  blockOffset, numberOfBlocks);
    platform::RVFS_RANGE range{zoneId, blockOffset, numberOfBlocks};
    if (!request(platform::RVFSCTL_RESERVE_WRITE_RANGE, &range)) {
        KQE_LOG_INFO(L"ERROR: RVFSCTL_RESERVE_WRITE_RANGE error m_dwErrorCode = %08x\n",
                     static_cast<unsigned>(m_lastError));
        return false;
    }
    return true;
}

bool RVFSVolume::markVolumeDirty(std::uint8_t flushPolicy)
{
    // Only write-once media get the request. For other media the call succeeds without sending
    // anything.
    if (!RvfsCtrlVolume::mediumKindOf(m_volumePath).writeOnce)
        return true;
    platform::RVFS_MARK_VOLUME_DIRTY_RECORD record{flushPolicy, {0, 0, 0}};
    if (!request(platform::RVFSCTL_MARK_VOLUME_DIRTY, &record)) {
        KQE_LOG_INFO(L"ERROR: RVFSCTL_MARK_VOLUME_DIRTY error m_dwErrorCode = %08x\n", static_cast<unsigned>(m_lastError));
        return false;
    }
    KQE_LOG_DEBUG(L"RVFSCTL_MARK_VOLUME_DIRTY FsFlushPolicy=%u\n", unsigned{flushPolicy});
    return true;
}

// False has two meanings here: the volume status says open, or the request failed.
bool RVFSVolume::isLvidClose()
{
    platform::RVFS_MOUNT_INFORMATION info{};
    if (!request(platform::RVFSCTL_GET_VOLUME_MOUNT_INFORMATION, &info)) {
        KQE_LOG_INFO(L"ERROR: RVFSCTL_GET_VOLUME_MOUNT_INFORMATION error m_dwErrorCode = %08x\n",
                     static_cast<unsigned>(m_lastError));
        return false;
    }
    // Only this one bit is looked at. A status of 0x13 has it set and counts as open, while 0x03
    // counts as closed.
    const bool open = (info.VolumeStatus & 0x10) != 0;
    KQE_LOG_DEBUG(L"VolumeStatus=0x%02X, LVID is %ls", unsigned{info.VolumeStatus}, open ? L"Open" : L"Close");
    return !open;
}

bool RVFSVolume::incrementWriteRotationCounter()
{
    // Needs no record and logs nothing. The caller sees only the result, with the reason in
    // m_lastError.
    return request(platform::RVFSCTL_INCREMENT_WRITE_ROTATION_COUNTER, nullptr);
}

// Reports one area per call, as a list with a single entry. An unset path is caught first and
// logged as not open, without changing m_lastError.
bool RVFSVolume::setDefectedSpace(const UsbBlockArea& area)
{
    if (m_volumePath.empty()) {
        KQE_LOG_INFO(L"ERROR: RVFSVolume::setDefectedSpace : not open\n");
        return false;
    }
    platform::RVFS_SPACE_ENTRY entry{area.m_zoneId, area.m_startBlock, area.m_numBlocks};
    platform::RVFS_SPACE_ENTRIES_BUFFER record{&entry, 1};
    if (!request(platform::RVFSCTL_SET_DEFECTED_SPACE, &record)) {
        KQE_LOG_INFO(L"ERROR: RVFSVolume::setDefectedSpace : RVFSCTL_SET_DEFECTED_SPACE error m_dwErrorCode = %08x\n",
                     static_cast<unsigned>(m_lastError));
        return false;
    }
    return true;
}

// Leaves the list untouched. A true result means that the path is set and the volume answered the
// zone request.
bool RVFSVolume::getDefectInfo(std::vector<std::shared_ptr<DefectInfo>>& /*defects*/)
{
    if (m_volumePath.empty()) {
        KQE_LOG_INFO(L"ERROR: RVFSVolume::getDefectInfo : not open\n");
        return false;
    }
    platform::MY_RVFS_ZONE_INFORMATION_BUFFER zoneInfo{};
    if (!request(platform::RVFSCTL_GET_VOLUME_ZONE_INFORMATION, &zoneInfo)) {
        KQE_LOG_INFO(L"ERROR: RVFSVolume::getDefectInfo : RVFSCTL_GET_VOLUME_ZONE_INFORMATION error m_dwErrorCode = "
                     L"%08x\n",
                     static_cast<unsigned>(m_lastError));
        return false;
    }
    return true;
}

bool RVFSVolume::getDefectInfo(const platform::MY_RVFS_ZONE_INFORMATION_BUFFER& /*zoneInfo*/,
                               std::vector<std::shared_ptr<DefectInfo>>& /*defects*/)
{
    return true;
}

// Sends nothing to the drive; the result only tells whether a volume path is set.
bool RVFSVolume::syncDriveCache()
{
    if (m_volumePath.empty()) {
        KQE_LOG_INFO(L"ERROR: RVFSVolume::syncDriveCache : not open\n");
        return false;
    }
    return true;
}

bool RVFSVolume::getDefectReportCounter(unsigned long& count)
{
    if (m_volumePath.empty()) {
        KQE_LOG_INFO(L"ERROR: RVFSVolume::getDefectReportCounter : not open\n");
        return false;
    }
    count = 0;
    return true;
}

bool RVFSVolume::enterExclusiveAllocationMode(unsigned* /*handle*/)
{
    return true;
}

bool RVFSVolume::exitExclusiveAllocationMode(unsigned /*handle*/)
{
    return true;
}

bool RVFSVolume::enterPrivilegedMode()
{
    return true;
}

} // namespace AnnulusFileIO
