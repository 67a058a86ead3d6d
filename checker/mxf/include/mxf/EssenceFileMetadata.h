// EssenceFileMetadata: what the read of an MXF file gathers for the non-real-time metadata check.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <ios>
#include <list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CameraUnitMetadata;
class LensUnitMetadata;
class NALOMasterMetadata;
class UserDefinedAcquisitionMetadata;

// The entries of a frame, defined before it: std::optional of a class nested in the frame would ask
// for their default member initialisers before the frame is complete, which clang refuses.
struct RealtimeMetadataUmid {
    // 1 for a 64-byte extended UMID, 0 for a 32-byte basic one.
    unsigned int extended = 0;
    std::vector<unsigned char> bytes;
    std::streampos position = 0;
};
struct RealtimeMetadataTimecode {
    // The SMPTE 12M time code and binary groups as the system item's user stamp stores them.
    std::array<unsigned char, 8> value{};
    std::streampos position = 0;
};

// One edit unit's real-time metadata. The acquisition-metadata members are filled by the MP4 clip
// reader; the MXF read leaves them empty.
struct RealtimeMetadataFrame {
    using Umid = RealtimeMetadataUmid;
    using Timecode = RealtimeMetadataTimecode;

    std::optional<Umid> umid;
    std::optional<Timecode> timecode;
    std::shared_ptr<CameraUnitMetadata> cameraUnit;
    std::shared_ptr<LensUnitMetadata> lensUnit;
    std::list<std::shared_ptr<UserDefinedAcquisitionMetadata>> userDefined;
};

// Where a frame's acquisition-metadata sets lie in the file they were read from: `size` bytes at
// `offset`; size 0 for a frame without sets of its own.
struct RealtimeMetadataSetsArea {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
};

// Builds the acquisition-metadata sets of frames when they are read back (the MP4 clip reader's
// real-time metadata track); frames of an MXF read have none.
class RealtimeMetadataSetSource {
public:
    virtual ~RealtimeMetadataSetSource() = default;
    // Fills the cameraUnit, lensUnit and userDefined members of `frame`, whose own sets are `area`.
    virtual void readSets(RealtimeMetadataSetsArea const& area, RealtimeMetadataFrame& frame) const = 0;
};

// The real-time metadata of every edit unit of an MXF read, kept compact: a file of 24 hours at
// 59.94 frames a second has over 5 million edit units. A time code takes 4 bytes (its time) and a bit
// per edit unit, both in blocks that grow without a doubling's slack or copy; its user bits are kept
// once while every time code carries the same ones, else 4 bytes more per edit unit from the first
// time code with other ones; a UMID is kept once per
// run of edit units that carry the same one, and so is a sets area. Frames are read back as
// RealtimeMetadataFrame values, with positions zero and the acquisition metadata of the set
// source (empty without one).
class RealtimeMetadataFrames {
public:
    std::size_t size() const { return times_.size(); }
    bool empty() const { return times_.empty(); }
    // The frame at `index` (below size()), built on each call.
    RealtimeMetadataFrame operator[](std::size_t index) const;
    // The same without the acquisition metadata, which spares the set source's work.
    RealtimeMetadataFrame timecodeAndUmid(std::size_t index) const;

    void setSetSource(std::shared_ptr<RealtimeMetadataSetSource const> source) { setSource_ = std::move(source); }
    std::shared_ptr<RealtimeMetadataSetSource const> const& setSource() const { return setSource_; }
    // The sets area of the last frame (there must be one; below 2^32 frames), and of frame `index`.
    void setLastSets(RealtimeMetadataSetsArea const& area);
    RealtimeMetadataSetsArea setsArea(std::size_t index) const;

    // Appends a frame with neither time code nor UMID.
    void append();
    // Set or replace the time code or UMID of the last frame; there must be one.
    void setLastTimecode(const std::array<unsigned char, 8>& value);
    void setLastUmid(const std::vector<unsigned char>& bytes);

private:
    struct UmidRun {
        std::size_t first; // the run's first frame; it lasts until the next run's
        std::vector<unsigned char> bytes; // empty: no UMID
    };

    struct SetsRun {
        std::uint64_t offset;
        std::uint32_t first; // as for UmidRun
        std::uint32_t size;  // 0: no sets
    };

    bool hasTimecode(std::size_t index) const { return (hasTimecode_[index / 64] >> (index % 64) & 1) != 0; }

    using Half = std::array<unsigned char, 4>;

    // Bytes 0 to 3 of each frame's time code (zero without one).
    std::deque<Half> times_;
    // Bytes 4 to 7 (the user bits): those of the first time code while all time codes carry them,
    // else one per frame.
    Half userBits_{};
    bool userBitsSet_ = false;
    std::deque<Half> frameUserBits_;
    // A bit per frame: whether it has a time code.
    std::deque<std::uint64_t> hasTimecode_;
    std::vector<UmidRun> umidRuns_;
    std::vector<SetsRun> setsRuns_;
    std::shared_ptr<RealtimeMetadataSetSource const> setSource_;
};

struct EssenceFileMetadata {
    // Digest of the latest header metadata whose digest could be built; empty until then.
    std::shared_ptr<NALOMasterMetadata> masterMetadata;
    // One per edit unit, in stream order.
    RealtimeMetadataFrames frames;
    // Whether the latest index table segment has a non-zero EditUnitByteCount.
    bool constantEditUnitSize = false;
};
