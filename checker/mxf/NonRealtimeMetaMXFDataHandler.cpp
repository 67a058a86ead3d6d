// Gathering of the real-time metadata and header metadata digest of an MXF read.
#include "mxf/NonRealtimeMetaMXFDataHandler.h"

#include <algorithm>
#include <exception>
#include <iterator>

#include <klvmxf/MXFSDTICPSystemMetadata.h>
#include <nalo/NALOMasterMetadata.h>
#include <nalo/StructuralMetadata.h>
#include <util/assertion.h>

namespace merid {

namespace {

// SMPTE 385M user date/time stamp: a type byte, then 16 value bytes; 0x81 is an SMPTE 12M time code.
constexpr unsigned char TIMECODE_STAMP_TYPE = 0x81;
// The UMID item of the SDTI-CP package metadata set.
constexpr unsigned int UMID_ITEM_TAG = 0x83;
constexpr std::size_t BASIC_UMID_SIZE = 32;
constexpr std::size_t EXTENDED_UMID_SIZE = 64;

} // namespace

} // namespace merid

RealtimeMetadataFrame RealtimeMetadataFrames::operator[](std::size_t index) const
{
    // The timecode and UMID come from memory; the sets are stored only as an offset and size, and
    // are read through setSource_ on each access. Without a source the frame is returned without
    // them.
    RealtimeMetadataFrame frame = timecodeAndUmid(index);
    if (setSource_)
        setSource_->readSets(setsArea(index), frame);
    return frame;
}

RealtimeMetadataFrame RealtimeMetadataFrames::timecodeAndUmid(std::size_t index) const
{
    RealtimeMetadataFrame frame;
    // The bit decides whether a timecode exists, because append gives every frame a times_ entry,
    // with or without a stamp.
    if (hasTimecode(index)) {
        frame.timecode.emplace();
        Half const& time = times_[index];
        // frameUserBits_ stays empty while all stamped frames share the same user bits; then the
        // single userBits_ serves every frame.
        Half const& userBits = frameUserBits_.empty() ? userBits_ : frameUserBits_[index];
        std::copy(time.begin(), time.end(), frame.timecode->value.begin());
        std::copy(userBits.begin(), userBits.end(), frame.timecode->value.begin() + time.size());
    }
    // The last run that starts at or before the frame.
    auto const run = std::upper_bound(umidRuns_.begin(), umidRuns_.end(), index,
                                      [](std::size_t i, UmidRun const& r) { return i < r.first; });
    // Runs at frames 0 and 5 make frame 3 use the run at 0. No earlier run, or one with empty
    // bytes, means the frame has no UMID.
    if (run != umidRuns_.begin() && !std::prev(run)->bytes.empty()) {
        frame.umid.emplace();
        frame.umid->bytes = std::prev(run)->bytes;
        frame.umid->extended = frame.umid->bytes.size() == merid::EXTENDED_UMID_SIZE ? 1 : 0;
    }
    return frame;
}

// Adds a frame that has no timecode, UMID or sets yet. The setLast methods then fill in this
// newest frame, so they need an append before them.
void RealtimeMetadataFrames::append()
{
    // One 64-bit word holds the flags of 64 frames, so frames 0, 64 and 128 each start a new word.
    if (times_.size() % 64 == 0)
        hasTimecode_.push_back(0);
    times_.emplace_back();
    if (!frameUserBits_.empty())
        frameUserBits_.emplace_back();
    // An empty run stops the new frame from inheriting the previous UMID. If the frame gets its
    // own, setLastUmid removes this run again.
    if (!umidRuns_.empty() && !umidRuns_.back().bytes.empty())
        umidRuns_.push_back({times_.size() - 1, {}});
    if (!setsRuns_.empty() && setsRuns_.back().size != 0)
        setLastSets({});
}

void RealtimeMetadataFrames::setLastSets(RealtimeMetadataSetsArea const& area)
{
    std::size_t const last = times_.size() - 1;
    util::assertion_check(last <= UINT32_MAX, "frame index below 2^32");
    // Drops what was already recorded for this frame, be it the empty run from append or an
    // earlier call, so that the comparison below is with the previous frame.
    if (!setsRuns_.empty() && setsRuns_.back().first == last)
        setsRuns_.pop_back();
    // Continues the run before it when the area is the same; no run before means no sets.
    RealtimeMetadataSetsArea const before = setsRuns_.empty() ? RealtimeMetadataSetsArea{} : setsArea(last - 1);
    // Two empty areas are equal whatever their offsets. With areas A, A and none for frames 0 to
    // 2, only runs at 0 and 2 are stored.
    if (before.size == area.size && (area.size == 0 || before.offset == area.offset))
        return;
    setsRuns_.push_back({area.size != 0 ? area.offset : 0, static_cast<std::uint32_t>(last), area.size});
}

RealtimeMetadataSetsArea RealtimeMetadataFrames::setsArea(std::size_t index) const
{
    auto const run = std::upper_bound(setsRuns_.begin(), setsRuns_.end(), index,
                                      [](std::size_t i, SetsRun const& r) { return i < r.first; });
    if (run == setsRuns_.begin())
        return {};
    return {std::prev(run)->offset, std::prev(run)->size};
}

void RealtimeMetadataFrames::setLastTimecode(std::array<unsigned char, 8> const& value)
{
    std::copy_n(value.begin(), 4, times_.back().begin());
    Half userBits;
    std::copy_n(value.begin() + 4, 4, userBits.begin());
    // The first stamp sets the shared user bits; frames before it may hold them too, but their
    // cleared timecode bit keeps them from being shown.
    if (!userBitsSet_) {
        userBits_ = userBits;
        userBitsSet_ = true;
    } else if (frameUserBits_.empty() && userBits != userBits_) {
        // Other user bits: from now on every frame keeps its own.
        frameUserBits_.assign(times_.size(), userBits_);
    }
    if (!frameUserBits_.empty())
        frameUserBits_.back() = userBits;
    // Frame 70 is bit 6 of the second word. The shift must be done on a 64-bit one, as an int
    // could not reach the upper bits.
    hasTimecode_.back() |= std::uint64_t{1} << (times_.size() - 1) % 64;
}

void RealtimeMetadataFrames::setLastUmid(std::vector<unsigned char> const& bytes)
{
    std::size_t const last = times_.size() - 1;
    // Removing the run that append may have opened lets an unchanged UMID rejoin the run before
    // it: A on frames 0 and 1 ends as the single run at 0.
    if (!umidRuns_.empty() && umidRuns_.back().first == last)
        umidRuns_.pop_back();
    // The last frame continues the run before it when it carries the same UMID.
    if (!umidRuns_.empty() && umidRuns_.back().bytes == bytes)
        return;
    umidRuns_.push_back({last, bytes});
}

namespace merid {

// The base classes get raw pointers, taken before the shared pointers are moved into the members.
// Those members keep the handlers alive for as long as the bases forward to them.
NonRealtimeMetaMXFDataHandler::NonRealtimeMetaMXFDataHandler(std::shared_ptr<EssenceFileMetadata> data,
                                                             std::shared_ptr<MXFSDTICPSystemHandler> sdtiCP,
                                                             std::shared_ptr<MXFGCStructureHandler> gcStructure,
                                                             std::shared_ptr<MXFIndexHandler> index,
                                                             std::shared_ptr<NALOMetadataHandler> metadata)
    : ForwardingMXFSDTICPSystemHandler(sdtiCP.get()),
      ForwardingMXFGCStructureHandler(gcStructure.get()),
      ForwardingMXFIndexHandler(index.get()),
      ForwardingNALOMetadataHandler(metadata.get()),
      data_(std::move(data)),
      sdtiCP_(std::move(sdtiCP)),
      gcStructure_(std::move(gcStructure)),
      index_(std::move(index)),
      metadata_(std::move(metadata))
{
    // Checks the member, since the parameter is already moved from and empty here.
    util::assertion_check(data_ != nullptr, "essence file metadata given");
}

void NonRealtimeMetaMXFDataHandler::systemMetadata(MXFSDTICPSystemMetadata const& metadata)
{
    auto const& stamp = metadata.userDateTimeStamp;
    if (stamp[0] == TIMECODE_STAMP_TYPE) {
        // A stamp belongs to the newest frame, so startEditUnit must have come first. Stamps of
        // other types are not stored but are still forwarded.
        util::assertion_check(!data_->frames.empty(), "realtime metadata storage initialised");
        std::array<unsigned char, 8> timecode;
        // Skips the type byte and takes the first 8 of the 16 value bytes: four of time, then four
        // of user bits, as setLastTimecode splits them.
        std::copy_n(stamp.begin() + 1, timecode.size(), timecode.begin());
        data_->frames.setLastTimecode(timecode);
    }
    ForwardingMXFSDTICPSystemHandler::systemMetadata(metadata);
}

void NonRealtimeMetaMXFDataHandler::packageMetadata(Items const& items)
{
    for (auto const& [tag, value] : items) {
        if (tag != UMID_ITEM_TAG)
            continue;
        util::assertion_check(!data_->frames.empty(), "umid storage initialised");
        util::assertion_check(value.size() == BASIC_UMID_SIZE || value.size() == EXTENDED_UMID_SIZE, "valid size");
        // If the set holds several UMID items, each replaces the one before and the last stands.
        data_->frames.setLastUmid(value);
    }
    ForwardingMXFSDTICPSystemHandler::packageMetadata(items);
}

void NonRealtimeMetaMXFDataHandler::startEditUnit()
{
    // The frame is added before forwarding, so it already exists when the next handler is told of
    // the edit unit.
    data_->frames.append();
    ForwardingMXFGCStructureHandler::startEditUnit();
}

void NonRealtimeMetaMXFDataHandler::handle(MXFIndexTableSegment const& segment)
{
    // Overwritten by each segment, so the flag reflects the last one handled.
    data_->constantEditUnitSize = segment.editUnitByteCount != 0;
    ForwardingMXFIndexHandler::handle(segment);
}

void NonRealtimeMetaMXFDataHandler::model(std::vector<std::shared_ptr<MetadataRoot>> const& roots)
{
    // An empty list is treated as a first root that is no Preface.
    std::shared_ptr<Preface const> preface =
        roots.empty() ? nullptr : std::dynamic_pointer_cast<Preface const>(roots.front());
    try {
        // A null preface is passed on as well. The assignment happens only if the call returns, so
        // an exception leaves the earlier digest untouched and the roots are still forwarded
        // below.
        data_->masterMetadata = createNALOMasterMetadata(preface);
    } catch (std::exception const&) {
        // No digest of this instance: the previous one stands.
    }
    ForwardingNALOMetadataHandler::model(roots);
}

} // namespace merid
