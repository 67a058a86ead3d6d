// The unallocated-space manager of the annulus file layer.
#include "AnnulusFileIO/USBManager.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>

#include <platform/forkguard.h>

#include "AnnulusFileIO/RVFSFile.h"
#include "CommonLog.h"

namespace AnnulusFileIO {

namespace {

// The count of annuli held back: it is the default annulusCount, the factor of the disc margin,
// and the length of the stretch kept free behind the last clip.
constexpr long long kMarginAnnuli = 15;
constexpr long long kZorvAnnulusBlocks = 0x4000;
constexpr long long kAnnulusBlocks = 0x21A0;
constexpr std::uint64_t kBlockBytes = 2048;
constexpr std::uint32_t kRubBlocks = 32;

// Rounded up to a recording unit; a position past the last unit of the 32-bit range stays on it.
std::uint32_t alignToRub(std::uint64_t block)
{
    // Adding 31 before the division rounds up: 33 becomes 64, while 64 stays 64. The work is done
    // in 64 bits so that an end near the 32-bit limit cannot wrap to a low block before it is
    // capped.
    const std::uint64_t aligned = (block + kRubBlocks - 1) / kRubBlocks * kRubBlocks;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(aligned, UINT32_MAX / kRubBlocks * kRubBlocks));
}

// One past the last block of the area. The sum is 64 bits wide because a start and a length that
// each fit 32 bits may not fit together.
std::uint64_t areaEnd(const UsbBlockArea& area)
{
    return std::uint64_t{area.m_startBlock} + area.m_numBlocks;
}

// The annulus of the base format of operating point 3 (MPEG2HD50CBR_1920_1080_422P@HL at 59.94p,
// eight channels of 24 bits), in sectors before recording-unit alignment: real-time metadata
// 3072 x 120 / 2048 = 180, audio 8 x 24 x 12000 / 2048 = 1125, video
// (120 x 2067 + 50000000 / 4) / 2048 = 6224, and the 32 sectors of the sub stream.
constexpr long long kOperatingPoint3AnnulusSectors = 180 + 1125 + 6224 + 32;

// Where the process's writers last placed data on each volume that managers of the process are
// given, while one is: an entry is made by the first, dropped with the last. It is read and changed
// under the table's lock, which is held for nothing else. A child forked from the process keeps
// none of its parent's entries: the managers it inherited hold none in it.
struct PlacedVolume {
    USBManager::Placement placement;
    USBManager::Track track; // of a write-once volume
    // Counted up by setVolume and down by releasePlacement; the entry goes when this reaches zero.
    std::size_t managers = 0;
};

struct PlacementTable {
    platform::ForkKeptMutex lock{platform::ForkRank::VolumePlacement};
    std::map<VolumeIdentity, PlacedVolume> volumes;
    unsigned long generation = 0; // the forks before the process whose entries these are
};

// The table, under its lock, once the entries of the process this one was forked from are forgotten.
PlacementTable& ownPlacements(PlacementTable& table)
{
    // A fork copies the parent's table into the child, so the first access there finds an older
    // generation and empties it before anything is read.
    if (table.generation != platform::forkGeneration()) {
        table.volumes.clear();
        table.generation = platform::forkGeneration();
    }
    return table;
}

// Never destroyed: a manager may still let go of its volume as the process exits.
PlacementTable& placementTable()
{
    static PlacementTable* const table = new PlacementTable;
    return *table;
}

// The entry of volume that a manager made in generation holds, under the table's lock; null when
// there is none, or when the manager was made in the process this one was forked from.
PlacedVolume* placedEntry(PlacementTable& table, const std::optional<VolumeIdentity>& volume, unsigned long generation)
{
    // The generation is compared before the lookup, so a manager inherited over a fork cannot
    // touch an entry that the child has made for the same volume.
    if (!volume || generation != platform::forkGeneration())
        return nullptr;
    // The pointer is good until the entry is erased, so callers use it under the lock and do not
    // keep it.
    const auto entry = ownPlacements(table).volumes.find(*volume);
    return entry != table.volumes.end() ? &entry->second : nullptr;
}

} // namespace

// The old volume is let go before the new one is counted. A sole manager that is given its own
// volume again therefore starts with an empty entry. A volume without an identity gets no entry,
// and the manager then sees an empty placement and uses its own track.
void USBManager::setVolume(std::shared_ptr<RVFSVolume> volume)
{
    releasePlacement();
    m_volume = std::move(volume);
    if (!m_volume || !m_volume->getVolumeIdentity())
        return;
    PlacementTable& table = placementTable();
    const std::lock_guard<platform::ForkKeptMutex> guard(table.lock);
    m_placedVolume = *m_volume->getVolumeIdentity();
    m_placedGeneration = platform::forkGeneration();
    // The lookup creates the entry for the first manager of the volume; later ones raise the count
    // and share the placement and track already there.
    ++ownPlacements(table).volumes[*m_placedVolume].managers;
}

// Can be called repeatedly: once the identity is reset, the next call, such as the destructor's,
// returns at once. In a forked child no entry is found for an inherited manager, so no count is
// lowered for it.
void USBManager::releasePlacement()
{
    if (!m_placedVolume)
        return;
    PlacementTable& table = placementTable();
    const std::lock_guard<platform::ForkKeptMutex> guard(table.lock);
    if (PlacedVolume* const entry = placedEntry(table, m_placedVolume, m_placedGeneration))
        if (--entry->managers == 0)
            table.volumes.erase(*m_placedVolume);
    m_placedVolume.reset();
}

// Returns a copy made under the lock, so the caller can go on using it while other managers note
// newer writes.
USBManager::Placement USBManager::placement() const
{
    PlacementTable& table = placementTable();
    const std::lock_guard<platform::ForkKeptMutex> guard(table.lock);
    const PlacedVolume* const entry = placedEntry(table, m_placedVolume, m_placedGeneration);
    return entry ? entry->placement : Placement();
}

// An empty argument leaves its half of the placement alone, so a write and a last clip can be
// noted independently. Without an entry the note is dropped.
void USBManager::notePlacement(const std::optional<UsbBlockArea>& lastWrite, const std::optional<UsbBlockArea>& lastClip)
{
    PlacementTable& table = placementTable();
    const std::lock_guard<platform::ForkKeptMutex> guard(table.lock);
    PlacedVolume* const entry = placedEntry(table, m_placedVolume, m_placedGeneration);
    if (!entry)
        return;
    if (lastWrite)
        entry->placement.lastUserDataComponentWriteArea = lastWrite;
    if (lastClip)
        entry->placement.lastClipPosition = lastClip;
}

// The callback runs with the table's lock held. It has to be short and must not call the methods
// here that take the same lock, such as placement or notePlacement. Managers without an entry work
// on a track of their own, which they share with nobody.
void USBManager::withTrack(const std::function<void(Track&)>& use)
{
    PlacementTable& table = placementTable();
    const std::lock_guard<platform::ForkKeptMutex> guard(table.lock);
    PlacedVolume* const entry = placedEntry(table, m_placedVolume, m_placedGeneration);
    use(entry ? entry->track : m_ownTrack);
}

void USBManager::upadateLastUserDataComponentWriteArea(const UsbBlockArea& area)
{
    notePlacement(area, std::nullopt);
}

// Answers for the volume, not for this manager: a write noted by another manager of the same
// volume in the process turns it false as well.
bool USBManager::isMountNoWriteUserDataComponent() const
{
    return !placement().lastUserDataComponentWriteArea.has_value();
}

std::optional<UsbBlockArea> USBManager::getLastClipPosition() const
{
    return placement().lastClipPosition;
}

// Managers that are still alive keep their identity but find no entry afterwards: their placement
// reads as empty and their notes are dropped until a setVolume makes an entry for the volume
// again.
void USBManager::resetProcessState()
{
    PlacementTable& table = placementTable();
    const std::lock_guard<platform::ForkKeptMutex> guard(table.lock);
    ownPlacements(table).volumes.clear();
}

// 32 blocks of 2048 bytes make 65536 bytes.
std::uint64_t USBManager::getRubBytes()
{
    static const std::uint64_t rubBytes = std::uint64_t{kRubBlocks} * kBlockBytes;
    return rubBytes;
}

// Three units are added to the one per audio channel, and the sum is doubled. Eight channels give
// (8 + 3) x 2 x 32 = 704 blocks.
long long USBManager::getHeaderFooterBlocks(long long audioChannels)
{
    return (audioChannels + 3) * 2 * kRubBlocks;
}

// The volume is handed over through setVolume, not the constructor, because that call also counts
// the manager in the placement table.
std::shared_ptr<USBManager> USBManager::factory(std::shared_ptr<RVFSVolume> volume, Mode mode)
{
    auto manager = std::make_shared<USBManagerRE>(mode);
    manager->setVolume(std::move(volume));
    return manager;
}

void USBManager::getDefaultParam(USBParam& param, Mode mode, ClipTableInfo::CLIP_TYPE clipType, bool isWritingZorv)
{
    param.annulusCount = kMarginAnnuli;
    // Clip type 1 takes the larger annulus regardless of the flag, type 0 follows the flag, and
    // other types take the smaller one. So type 0 with the flag set gives 16384 blocks, and type 2
    // gives 8608 either way.
    const bool zorv = clipType == 1 || (clipType == 0 && isWritingZorv);
    param.maxAnnulusSize = zorv ? kZorvAnnulusBlocks : kAnnulusBlocks;
    KQE_LOG_DEBUG(zorv ? L"clip_type=%d, isWritingZorv=%hs, maxAnnulusSize=%lld (Zorv)"
                       : L"clip_type=%d, isWritingZorv=%hs, maxAnnulusSize=%lld (not Zorv)",
                  clipType, isWritingZorv ? "true" : "false", param.maxAnnulusSize);
    if (mode == MODE_USERDATA) {
        param.discMargin = 0;
        return;
    }
    // 15 x 7561 = 113415 blocks. This follows from the fixed operating point above and not from
    // maxAnnulusSize, so the margin is the same for both annulus sizes.
    param.discMargin = kMarginAnnuli * kOperatingPoint3AnnulusSectors;
    KQE_LOG_DEBUG(L"discMargin=%lld, maxAnnulusSize*15=%lld", param.discMargin, param.maxAnnulusSize * kMarginAnnuli);
}

USBManager::USBManager(MediaType mediaType, Mode mode) : m_mediaType(mediaType), m_mode(mode) {}

USBManager::~USBManager()
{
    releasePlacement();
}

// The base takes over the limits and looks for no free space; the root and the last clip matter to
// the override that builds a block list.
KQE_RESULT USBManager::readUSB(const USBParam& param, std::string /*root*/, std::string /*lastClipId*/)
{
    m_discMargin = param.discMargin;
    m_maxAnnulusSize = param.maxAnnulusSize;
    m_annulusCount = param.annulusCount;
    return 0;
}

KQE_RESULT USBManager::reReadUSB()
{
    return 0;
}

// False tells the caller that the current block can still be used. The base has no block list, so
// it never asks for a move to another block.
bool USBManager::chkCurrentBlockEmpty()
{
    return false;
}

bool USBManager::chkCurrentBlockEmpty(long long /*size*/)
{
    return false;
}

bool USBManager::isWriteRotation(const UsbBlockArea& /*area*/)
{
    return false;
}

void USBManager::updatePrevAnnulusWriteEndPosition() {}

USBManagerRE::USBManagerRE(Mode mode) : USBManager(MEDIA_RE, mode) {}

// No limit is reported through this method; the free space that counts is given by
// getFreeBlocksOverMargin and the methods for the current block.
long long USBManagerRE::getRemainingSize()
{
    return std::numeric_limits<long long>::max();
}

// Null when the list is empty or the index lies past it. The pointer goes into the vector, so
// callers hold m_lock for as long as they use it and must not append meanwhile.
const USBManagerRE::BlockInfo* USBManagerRE::getCurrentBlock() const
{
    return m_currentBlockIndex < m_blockInfoList.size() ? &m_blockInfoList[m_currentBlockIndex] : nullptr;
}

// "Empty" here means too small for one annulus of the largest size, not zero blocks: with a
// maximum of 8608, a block with 8607 left already counts as empty. So does having no current
// block.
bool USBManagerRE::chkCurrentBlockEmpty()
{
    std::lock_guard<std::mutex> guard(m_lock);
    const BlockInfo* current = getCurrentBlock();
    if (current == nullptr) {
        KQE_LOG_INFO(L"getCurrentBlock NULL");
        return true;
    }
    if (static_cast<long long>(current->getFreeBlocks()) >= m_maxAnnulusSize)
        return false;
    KQE_LOG_INFO(L" pCur->getFreeBlocks() %u m_maxAnnulusSize %u", current->getFreeBlocks(),
                 static_cast<unsigned>(m_maxAnnulusSize));
    return true;
}

bool USBManagerRE::chkCurrentBlockEmpty(long long size)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const BlockInfo* current = getCurrentBlock();
    if (current == nullptr) {
        KQE_LOG_INFO(L"getCurrentBlock NULL");
        return true;
    }
    if (static_cast<long long>(current->getFreeBlocks()) >= size)
        return false;
    KQE_LOG_INFO(L" pCur->getFreeBlocks() %u size %lld", current->getFreeBlocks(), size);
    return true;
}

// At the last block the index stays where it is and false is returned, so a failed move leaves the
// current block usable. Adding one to the index, instead of subtracting one from the size, keeps
// the test right for an empty list.
bool USBManagerRE::nextCurrentBlock()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_currentBlockIndex + 1 >= m_blockInfoList.size())
        return false;
    ++m_currentBlockIndex;
    return true;
}

bool USBManagerRE::reservFreeBlock(std::uint32_t blocks, UsbBlockArea& area)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Nothing read (no volume): nothing to reserve from, the area stays as it was.
    if (m_blockInfoList.empty())
        return true;
    if (m_currentBlockIndex >= m_blockInfoList.size())
        return false;
    BlockInfo& current = m_blockInfoList[m_currentBlockIndex];
    // The request has to fit into the current block as a whole and into what the disc margin
    // leaves of all blocks together. It is not spread over two blocks: on false the caller can
    // move on with nextCurrentBlock and try again.
    if (current.getFreeBlocks() < blocks || freeBlocksOverMarginLocked() < static_cast<long long>(blocks))
        return false;
    area.m_zoneId = current.m_deviceFreeBlockArea.m_zoneId;
    // Reservations are handed out from the front of the block. With a start of 320 and 64 blocks
    // reserved, a request for 32 begins at 384 and leaves 96 reserved.
    area.m_startBlock = current.m_deviceFreeBlockArea.m_startBlock + current.m_reservBlocks;
    area.m_numBlocks = blocks;
    current.m_reservBlocks += blocks;
    return true;
}

// Reports the moment at which writing wraps to a place before the start position, ordered by zone
// and then block. With a start at block 3200 of zone 1, writes at 3200, 6400, 320 and 640 give
// false, false, true, false. Each call replaces the remembered area, so it has to be called once
// per write and in writing order.
bool USBManagerRE::isWriteRotation(const UsbBlockArea& area)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto before = [this](const UsbBlockArea& a) {
        return a.m_zoneId < m_startPosition.m_zoneId ||
               (a.m_zoneId == m_startPosition.m_zoneId && a.m_startBlock < m_startPosition.m_startBlock);
    };
    const bool rotation = before(area) && (!m_lastWriteArea || !before(*m_lastWriteArea));
    m_lastWriteArea = area;
    return rotation;
}

// The caller must hold m_lock; methods that already have it use this form because std::mutex
// cannot be locked twice by one thread. In MODE_CLIP, 200000 free blocks with a margin of 113415
// leave 86585. A margin larger than the free space gives 0, not a negative number.
long long USBManagerRE::freeBlocksOverMarginLocked() const
{
    long long free = 0;
    for (const BlockInfo& block : m_blockInfoList)
        free += block.getFreeBlocks();
    // The disc margin stays free of clips: what a recording takes ends where it begins.
    if (m_mode == MODE_CLIP)
        free -= m_discMargin;
    return std::max(0LL, free);
}

long long USBManagerRE::getFreeBlocksOverMargin()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return freeBlocksOverMarginLocked();
}

std::uint32_t USBManagerRE::getCurruentFreeBlock()
{
    std::lock_guard<std::mutex> guard(m_lock);
    const BlockInfo* current = getCurrentBlock();
    if (current == nullptr)
        return 0;
    // The smaller of the two cannot exceed the free count of the current block, so the narrowing
    // loses nothing.
    return static_cast<std::uint32_t>(
        std::min<long long>(current->getFreeBlocks(), freeBlocksOverMarginLocked()));
}

std::uint64_t USBManagerRE::getCurruentFreeBlockBytes()
{
    // kBlockBytes is 64 bits wide, which makes the product 64 bits too. In 32 bits it would wrap
    // from 2097152 blocks on.
    return getCurruentFreeBlock() * kBlockBytes;
}

bool USBManagerRE::isLeftOfMinimumFreeSpace(const std::size_t& required, std::size_t& insufficient)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const BlockInfo* current = getCurrentBlock();
    const std::size_t free = current ? current->getFreeBlocks() : 0;
    // A further block is enough for true, whatever its size, since the caller can still move on to
    // it. The shortage is written just when the last block is too small: 8608 required with 8000
    // free gives 608.
    const bool another = m_currentBlockIndex + 1 < m_blockInfoList.size();
    if (free >= required || another)
        return true;
    insufficient = required - free;
    KQE_LOG_INFO(L"to writing annulus, there is not enough free space. insufficientBlocks=%u",
                 static_cast<unsigned>(insufficient));
    return false;
}

// Makes the area last passed to isWriteRotation the place from which reReadUSB searches. Without
// such a call the position set by readUSB stays.
void USBManagerRE::updatePrevAnnulusWriteEndPosition()
{
    if (!m_lastWriteArea)
        return;
    m_prevAnnulusWriteEnd = *m_lastWriteArea;
    KQE_LOG_DEBUG(L"prev : zoneId=%d startBlock=0x%X", m_prevAnnulusWriteEnd.m_zoneId,
                  m_prevAnnulusWriteEnd.m_startBlock);
}

// The index goes back together with the list; otherwise blocks added later would be skipped.
void USBManagerRE::clearBlockInfoList()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_blockInfoList.clear();
    m_currentBlockIndex = 0;
}

void USBManagerRE::addAreaToBlockList(const UsbBlockArea& area)
{
    std::lock_guard<std::mutex> guard(m_lock);
    appendBlock(area);
}

// Gives the areas as they were added; blocks reserved from them since are not taken off.
std::vector<UsbBlockArea> USBManagerRE::getBlockAreas()
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<UsbBlockArea> areas;
    for (const BlockInfo& block : m_blockInfoList)
        areas.push_back(block.m_deviceFreeBlockArea);
    return areas;
}

// A start off the recording-unit grid is logged and the area is added all the same. Callers hold
// m_lock.
void USBManagerRE::appendBlock(const UsbBlockArea& area)
{
    if (area.m_startBlock % 32 != 0)
        KQE_LOG_INFO(L"## addAreaToBlockList() : Align error! (zone=%d, startBlock=0x%X, numBlocks=0x%X)", area.m_zoneId,
                     area.m_startBlock, area.m_numBlocks);
    BlockInfo block;
    block.m_deviceFreeBlockArea = area;
    m_blockInfoList.push_back(block);
}

KQE_RESULT USBManagerRE::readUSB(const USBParam& param, std::string root, std::string lastClipId)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_discMargin = param.discMargin;
    m_maxAnnulusSize = param.maxAnnulusSize;
    m_annulusCount = param.annulusCount;
    m_root = std::move(root);
    m_lastClipId = std::move(lastClipId);
    // Emptied before the search, so a failure further down leaves no blocks of an earlier read
    // that could still be reserved.
    m_blockInfoList.clear();
    m_currentBlockIndex = 0;
    m_startPosition = UsbBlockArea{1, 0, 0};
    // This has to come before the placement is read and the list is built: it notes the position
    // behind the last clip, which the selection of free areas relies on.
    const KQE_RESULT result = serchStartPosition(m_lastClipId, m_startPosition.m_startBlock, m_startPosition.m_zoneId);
    if (result != 0)
        return result;
    const std::optional<UsbBlockArea> lastWrite = placement().lastUserDataComponentWriteArea;
    if ((m_mode == MODE_USERDATA || m_mode == MODE_COMPONENT) && lastWrite) {
        m_startPosition.m_zoneId = lastWrite->m_zoneId;
        // User data and components carry on behind the last write noted for the volume, not behind
        // the last clip. A write of 50 blocks at 320 ends at 370, so the search starts at 384.
        m_startPosition.m_startBlock = alignToRub(areaEnd(*lastWrite));
    }
    // Until a write is taken over by updatePrevAnnulusWriteEndPosition, a re-read starts from the
    // same place as this read.
    m_prevAnnulusWriteEnd = m_startPosition;
    return readFrom(m_startPosition);
}

// Keeps the limits and the start position of readUSB but builds the block list anew, so
// reservations made on the old list are not carried over.
KQE_RESULT USBManagerRE::reReadUSB()
{
    std::lock_guard<std::mutex> guard(m_lock);
    KQE_LOG_DEBUG(L"zoneId=%d startBlock=0x%X", m_prevAnnulusWriteEnd.m_zoneId, m_prevAnnulusWriteEnd.m_startBlock);
    return readFrom(m_prevAnnulusWriteEnd);
}

KQE_RESULT USBManagerRE::readFrom(const UsbBlockArea& position)
{
    std::vector<UsbBlockArea> areas;
    // A failure returns before the list is touched, so after a failed re-read the former blocks
    // and reservations still stand.
    if (!m_volume || !m_volume->getUnAllocatedSpace(position.m_startBlock, position.m_zoneId, areas))
        return kSearchFailed;
    m_bitmapFreeBlocks = m_volume->getLastFreeBlocks();
    saveSpaceInfo(areas);
    dump();
    return 0;
}

KQE_RESULT USBManagerRE::serchStartPosition(const std::string& lastClipId, std::uint32_t& start, std::uint32_t& zone)
{
    // The defaults are set before anything can fail. With no last clip the result is success at
    // block 0 of zone 1, and no clip position is noted.
    start = 0;
    zone = 1;
    if (lastClipId.empty())
        return 0;
    std::map<std::uint32_t, std::uint32_t> zoneEnds;
    if (!m_volume || !m_volume->getVolumeZoneInformation(zoneEnds)) {
        KQE_LOG_DEBUG(L"WARNING : USBManagerRE::serchStartPosition() getVolumeZoneInformation error\n");
        return kSearchFailed;
    }
    // No separator is put after m_root, so it has to end with one. The clip id serves both as the
    // folder and as the front of the file names.
    const std::string folder = m_root + lastClipId + "/" + lastClipId;
    // The extents of one file of the clip, opened as a real-time file; 0 or the failure's code.
    const auto extentsOf = [&folder](const char* suffix, const wchar_t* openError, const wchar_t* extentError,
                                     std::vector<UsbBlockArea>& extents) -> KQE_RESULT {
        RVFSFile file(RVFSFile::FS_TYPE_RT);
        if (!file.openFile((folder + suffix).c_str())) {
            KQE_LOG_DEBUG(openError);
            return kLastClipOpenFailed;
        }
        if (!file.getFileAllocationAll(extents)) {
            KQE_LOG_DEBUG(extentError);
            return kLastClipExtentsFailed;
        }
        return 0;
    };
    std::vector<UsbBlockArea> video;
    std::vector<UsbBlockArea> subStream;
    KQE_RESULT result =
        extentsOf("V01.MXF", L"WARNING : USBManagerRE::serchStartPosition() LastClip openFile error\n",
                  L"WARNING : USBManagerRE::serchStartPosition() LastClip getFileAllocationAll error\n", video);
    if (result == 0)
        result = extentsOf("S01.MXF", L"WARNING : USBManagerRE::serchStartPosition() substream openFile error\n",
                           L"WARNING : USBManagerRE::serchStartPosition() substream getFileAllocationAll error\n",
                           subStream);
    // The sub stream is opened after the video succeeded, so the code returned is that of the
    // first file that failed.
    if (result != 0)
        return result;
    if (video.empty() || subStream.empty()) {
        KQE_LOG_DEBUG(L"WARNING : USBManagerRE::serchStartPosition() LastClip area None");
        return kLastClipExtentsFailed;
    }
    zone = video[0].m_zoneId;
    // The starting assumption, which also holds when either file has fewer than three extents: the
    // next position is the unit boundary behind the first video extent.
    start = alignToRub(areaEnd(video[0]));
    if (video.size() >= 3 && subStream.size() >= 3) {
        const UsbBlockArea& previous = video[video.size() - 2];
        const UsbBlockArea& last = subStream.back();
        const auto zoneEnd = zoneEnds.find(previous.m_zoneId);
        // The zone table holds the last block of a zone, while areaEnd is one past the last, hence
        // the added one.
        const bool endsItsZone = zoneEnd != zoneEnds.end() && areaEnd(previous) == std::uint64_t{zoneEnd->second} + 1;
        const bool continued = last.m_zoneId == previous.m_zoneId && last.m_startBlock == areaEnd(previous);
        // Compares the last sub stream extent with the video extent before the last. If that video
        // extent ends at 6720 and the sub stream's begins at 6720, or at block 0 when the video
        // extent ended its zone, the position behind the first video extent stands. If it begins
        // at 9600 instead, the position moves to 6720.
        if (!((last.m_startBlock == 0 && endsItsZone) || continued)) {
            zone = previous.m_zoneId;
            start = alignToRub(areaEnd(previous));
        }
    }
    // The length is zero because just the zone and start are compared later. The empty first
    // argument leaves the noted last write as it is.
    notePlacement(std::nullopt, UsbBlockArea{zone, start, 0});
    KQE_LOG_DEBUG(L"## LastClip next position : m_zoneId=%d, m_startBlock=0x%X", zone, start);
    return 0;
}

// Fills the list by the rule of the mode; in a mode other than these three it stays empty. The
// index is reset with it because the former blocks are gone.
void USBManagerRE::saveSpaceInfo(const std::vector<UsbBlockArea>& areas)
{
    m_blockInfoList.clear();
    m_currentBlockIndex = 0;
    if (m_mode == MODE_USERDATA || m_mode == MODE_COMPONENT)
        saveSpaceInfoUserDataComponent(areas);
    else if (m_mode == MODE_CLIP)
        saveSpaceInfoClip(areas);
}

void USBManagerRE::saveSpaceInfoClip(const std::vector<UsbBlockArea>& areas)
{
    // A recording here runs on through as many areas as it needs, an annulus split where an area
    // ends, so every free area counts: none is left for being smaller than some annuli.
    for (const UsbBlockArea& area : areas) {
        KQE_LOG_DEBUG(L"m_startBlock=0x%X, m_zoneId=%d, m_numBlocks=%d", area.m_startBlock, area.m_zoneId,
                      area.m_numBlocks);
        KQE_LOG_DEBUG(L"isAdd?=%ls", L"Add");
        appendBlock(area);
    }
}

void USBManagerRE::saveSpaceInfoUserDataComponent(const std::vector<UsbBlockArea>& areas)
{
    // An area needs this many blocks to be taken. With the default parameters it equals the
    // stretch kept for the next clip, 15 x 8608 = 129120, but a caller may pass another
    // annulusCount, which changes this value alone.
    const long long margin = m_maxAnnulusSize * m_annulusCount;
    const long long kept = kMarginAnnuli * m_maxAnnulusSize;
    UsbBlockArea protection;
    const bool protect = setupWriteProtectionArea(areas, protection);
    const Placement placed = placement();
    const std::optional<UsbBlockArea>& lastWrite = placed.lastUserDataComponentWriteArea;
    const std::optional<UsbBlockArea>& lastClip = placed.lastClipPosition;
    for (std::size_t i = 0; i < areas.size(); ++i) {
        UsbBlockArea area = areas[i];
        const long long blocks = area.m_numBlocks;
        if (blocks < margin) {
            // A small area is still taken if it is the first one found and begins at the unit
            // after the one in which the last write starts: a write at 320 matches an area at 352.
            // This lets writing go on in the space already begun.
            const bool continues = i == 0 && lastWrite && lastWrite->m_zoneId == area.m_zoneId &&
                                   area.m_startBlock == alignToRub(std::uint64_t{lastWrite->m_startBlock} + 1);
            if (!continues)
                continue;
        } else if (lastClip && lastClip->m_zoneId == area.m_zoneId && lastClip->m_startBlock == area.m_startBlock) {
            // The first annuli after the last clip stay free for the next clip to continue it.
            KQE_LOG_DEBUG(L"## find !! LastClip continuousness Area");
            // After the kept stretch is cut off, a full margin must remain. With the defaults that
            // takes 258240 blocks; an area of 300000 is cut to 170880.
            if (blocks < kept + margin)
                continue;
            area.m_startBlock += static_cast<std::uint32_t>(kept);
            area.m_numBlocks -= static_cast<std::uint32_t>(kept);
        }
        const std::uint64_t end = areaEnd(area);
        // Both ranges exclude their end, so areas that merely touch do not overlap.
        const bool overlaps = protect && protection.m_zoneId == area.m_zoneId && protection.m_startBlock < end &&
                              area.m_startBlock < areaEnd(protection);
        if (!overlaps) {
            appendBlock(area);
            continue;
        }
        if (protection.m_startBlock > area.m_startBlock)
            appendBlock(UsbBlockArea{area.m_zoneId, area.m_startBlock, protection.m_startBlock - area.m_startBlock});
        // What lies behind the protection begins on a unit boundary again. An area from 0 to 10000
        // with 1000 blocks protected at 3200 yields 0 to 3200 and 4224 to 10000. These pieces are
        // not measured against the margin again.
        const std::uint64_t after = std::uint64_t{alignToRub(areaEnd(protection))};
        if (after < end)
            appendBlock(UsbBlockArea{area.m_zoneId, static_cast<std::uint32_t>(after),
                                     static_cast<std::uint32_t>(end - after)});
    }
}

// Finds the part of zone 2 opposite the space kept for the next clip. It applies when the last
// clip position is in zone 1 and a free area begins exactly there; otherwise false is returned and
// protection stays as it was.
bool USBManagerRE::setupWriteProtectionArea(const std::vector<UsbBlockArea>& areas, UsbBlockArea& protection)
{
    const std::optional<UsbBlockArea> last = placement().lastClipPosition;
    if (last && last->m_zoneId == 1) {
        for (const UsbBlockArea& area : areas) {
            if (area.m_zoneId != last->m_zoneId || area.m_startBlock != last->m_startBlock)
                continue;
            const long long kept = kMarginAnnuli * m_maxAnnulusSize;
            // Covers 15 annuli, or the whole area if that is shorter.
            const std::uint32_t blocks = static_cast<std::uint32_t>(
                std::max<long long>(0, std::min<long long>(area.m_numBlocks, kept)));
            protection = calcL1Address(UsbBlockArea{1, last->m_startBlock, blocks});
            KQE_LOG_DEBUG(L"setupWriteProtectionArea() result=%hs", "true");
            return true;
        }
    }
    KQE_LOG_DEBUG(L"setupWriteProtectionArea() result=%hs", "false");
    return false;
}

// Turns an area of zone 1 into the opposite one of zone 2. Addresses run the other way there, so
// the start gives the upper bound and the end the lower one, each pushed outwards by f. For 129120
// blocks at 3200000, f gives 1922 and 1956, the bounds are 20487042 and 20354045, and the result
// is 132998 blocks at 7938045.
UsbBlockArea USBManagerRE::calcL1Address(const UsbBlockArea& area)
{
    constexpr std::uint32_t kLow = 12416000;
    constexpr std::uint32_t kHigh = 23644160;
    const std::uint32_t start = area.m_startBlock;
    const std::uint32_t end = start + area.m_numBlocks;
    const auto ceilRub = [](std::uint32_t block) { return (std::uint64_t{block} + 31) / 32; };
    // The allowance in blocks for a recording unit number, cut to a whole number: 1084 at unit 0
    // and 1922 at unit 100000.
    const auto f = [](std::uint64_t x) {
        const double value = static_cast<double>(x);
        return static_cast<std::int64_t>(0.0084 * value - 2e-10 * value * value + 1084.3);
    };
    // Keeps both bounds within the opposite layer, so subtracting kLow below cannot wrap.
    const auto clamp = [](std::uint32_t value) { return value <= kLow ? kLow : (value >= kHigh ? kHigh : value); };
    // Unsigned 32-bit arithmetic: a block beyond the opposite layer wraps and is clamped.
    const std::uint32_t high = clamp(static_cast<std::uint32_t>(23685120 - std::int64_t{start} + f(ceilRub(start))));
    const std::uint32_t low =
        clamp(static_cast<std::uint32_t>(23685121 - std::int64_t{end} - f(ceilRub(end - 1))));
    // An area clamped past the opposite one is empty.
    const UsbBlockArea result{2, low - kLow, high >= low ? high - low + 1 : 0};
    KQE_LOG_INFO(L"## WriteProtectionArea: zone=%d, startBlock=0x%X, numBlocks=0x%X", result.m_zoneId,
                 result.m_startBlock, result.m_numBlocks);
    return result;
}

void USBManagerRE::dump()
{
    for (std::size_t i = 0; i < m_blockInfoList.size(); ++i) {
        const BlockInfo& block = m_blockInfoList[i];
        const int index = static_cast<int>(i);
        KQE_LOG_DEBUG(L"m_blockInfoList[%d]->m_deviceFreeBlockArea.m_zoneId=%u\n", index,
                      block.m_deviceFreeBlockArea.m_zoneId);
        KQE_LOG_DEBUG(L"m_blockInfoList[%d]->m_deviceFreeBlockArea.m_startBlock=%u\n", index,
                      block.m_deviceFreeBlockArea.m_startBlock);
        KQE_LOG_DEBUG(L"m_blockInfoList[%d]->m_deviceFreeBlockArea.m_numBlocks =%u\n", index,
                      block.m_deviceFreeBlockArea.m_numBlocks);
        KQE_LOG_DEBUG(L"m_blockInfoList[%d]->m_reservBlocks =%u\n", index, block.m_reservBlocks);
    }
}

// USBManagerR

namespace {

// How often track information was marked dirty in the process (and the one it was forked from).
std::atomic<unsigned long> trackMarks{0};

// A kept track is valid if it was read successfully, in this process and not before a fork, and if
// no mark has been set since that read began.
bool trackCurrent(const USBManager::Track& track)
{
    return track.read && track.generation == platform::forkGeneration() && track.marks == trackMarks.load();
}

} // namespace

// A new manager marks track information dirty, so its first use asks the driver even if another
// manager has read the same volume before.
USBManagerR::USBManagerR(Mode mode) : USBManager(MEDIA_R, mode)
{
    trackInfomationDirty();
}

// The counter is shared by the whole process, so one mark makes the kept tracks of all volumes
// stale, not just this manager's.
void USBManagerR::trackInfomationDirty()
{
    ++trackMarks;
}

// The driver's request may wait for another process's lock of the volume: it is made with no lock of
// the process held, and what it read is kept unless a read at least as recent is kept already (whose
// reservations it would undo). A read that fails leaves the track as it was (none in a forked child).
bool USBManagerR::withCurrentTrack(const std::function<void(Track&)>& use)
{
    bool current = false;
    withTrack([&](Track& track) {
        // The check and the use happen under one hold of the lock, so the track cannot change
        // between them.
        current = trackCurrent(track);
        if (current)
            use(track);
    });
    if (current)
        return true;
    Track read;
    // Taken before the request: a mark set while the driver is answering leaves this read stale,
    // and the next use reads again.
    read.marks = trackMarks.load();
    read.generation = platform::forkGeneration();
    read.read = m_volume && m_volume->getVolumeTrackInfomation(read.trackId, read.nextWritableBlock, read.numberOfBlocks);
    withTrack([&](Track& track) {
        // A track from before a fork is replaced by an empty one, so that the child does not go on
        // with its parent's reservations.
        if (track.generation != read.generation)
            track = Track{};
        if (read.read && !(track.read && track.generation == read.generation && track.marks >= read.marks))
            track = read;
        // Runs even when the read failed, on the track kept so far or on an empty one. The
        // callback is thus run once per call, and the return value tells whether the information
        // was current.
        use(track);
    });
    return read.read;
}

bool USBManagerR::updateVolumeTrackInfomation()
{
    return withCurrentTrack([](Track&) {});
}

long long USBManagerR::getRemainingSize()
{
    // One more recording unit is held back while isLvidClose is true. With 150000 blocks left and
    // a margin of 113415, the result is then 150000 - 113447 = 36553.
    const long long margin = m_discMargin + ((m_volume && m_volume->isLvidClose()) ? kRubBlocks : 0);
    long long left = 0;
    withCurrentTrack([&](Track& track) {
        left = static_cast<long long>(track.numberOfBlocks) - track.nextWritableBlock;
    });
    KQE_LOG_DEBUG(L"m_discMargin =%lld, calculated discMargin=%lld", m_discMargin, margin);
    KQE_LOG_DEBUG(L"original remaining size=%lld", left);
    // Covers a missing track too, whose blocks left are zero, so the result is never negative and
    // callers may cast it to an unsigned type.
    if (left < margin) {
        KQE_LOG_DEBUG(L"result=0");
        return 0;
    }
    KQE_LOG_DEBUG(L"result=%lld", left - margin);
    return left - margin;
}

// Space is taken from a single track in rising order, so there is no further block to move to.
bool USBManagerR::nextCurrentBlock()
{
    return false;
}

bool USBManagerR::reservFreeBlock(std::uint32_t blocks, UsbBlockArea& area)
{
    long long left = 0;
    std::uint32_t trackId = 0;
    bool reserved = false;
    withCurrentTrack([&](Track& track) {
        trackId = track.trackId;
        left = static_cast<long long>(track.numberOfBlocks) - track.nextWritableBlock;
        // Tested in the same callback that advances the track, so two managers of one volume
        // cannot be given the same blocks. The difference is signed, so a next block past the end
        // fails the test instead of looking like a huge space.
        reserved = left >= static_cast<long long>(blocks) && left >= m_discMargin;
        if (!reserved)
            return;
        // The zone field carries the track number here.
        area = UsbBlockArea{track.trackId, track.nextWritableBlock, blocks};
        // Later reservations and getRemainingSize see the advance without asking the driver. After
        // a mark, the driver's own next writable block takes its place.
        track.nextWritableBlock += blocks;
    });
    if (!reserved) {
        KQE_LOG_INFO(L"Volume Free Block is empty. trackId=%u, left_blocks=%u, request_reserv_block=%u", trackId,
                     static_cast<unsigned>(std::max<long long>(left, 0)), blocks);
        return false;
    }
    KQE_LOG_DEBUG(L"reservFreeBlock() zoneId=%u, startBlock=%u, numBlocks=%u", area.m_zoneId, area.m_startBlock,
                  area.m_numBlocks);
    return true;
}

std::uint32_t USBManagerR::getCurruentFreeBlock()
{
    const long long remaining = getRemainingSize();
    // Capped because the remaining size is 64 bits wide; a plain cast could turn a large value
    // into a small one.
    return static_cast<std::uint32_t>(std::min<long long>(remaining, UINT32_MAX));
}

std::uint64_t USBManagerR::getCurruentFreeBlockBytes()
{
    return static_cast<std::uint64_t>(getRemainingSize()) * kBlockBytes;
}

bool USBManagerR::isLeftOfMinimumFreeSpace(const std::size_t& required, std::size_t& insufficient)
{
    const long long remaining = getRemainingSize();
    if (remaining >= static_cast<long long>(required))
        return true;
    // The remaining size already has the margin taken off, so the shortage is counted against
    // usable space: 704 required with 640 remaining gives 64. On true the argument is left
    // untouched.
    insufficient = required - static_cast<std::size_t>(remaining);
    KQE_LOG_INFO(L"to writing annulus, there is not enough free space. insufficientBlocks=%u",
                 static_cast<unsigned>(insufficient));
    return false;
}

} // namespace AnnulusFileIO
