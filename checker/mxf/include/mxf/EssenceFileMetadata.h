// EssenceFileMetadata: what the read of an MXF file gathers for the non-real-time metadata check.
#pragma once

#include <array>
#include <ios>
#include <list>
#include <memory>
#include <optional>
#include <vector>

class CameraUnitMetadata;
class LensUnitMetadata;
class NALOMasterMetadata;
class UserDefinedAcquisitionMetadata;

// One edit unit's real-time metadata. The acquisition-metadata members are filled by the MP4 clip
// reader; the MXF read leaves them empty.
struct RealtimeMetadataFrame {
    struct Umid {
        // 1 for a 64-byte extended UMID, 0 for a 32-byte basic one.
        unsigned int extended = 0;
        std::vector<unsigned char> bytes;
        std::streampos position = 0;
    };
    struct Timecode {
        // The SMPTE 12M time code and binary groups as the system item's user stamp stores them.
        std::array<unsigned char, 8> value{};
        std::streampos position = 0;
    };

    std::optional<Umid> umid;
    std::optional<Timecode> timecode;
    std::shared_ptr<CameraUnitMetadata> cameraUnit;
    std::shared_ptr<LensUnitMetadata> lensUnit;
    std::list<std::shared_ptr<UserDefinedAcquisitionMetadata>> userDefined;
};

struct EssenceFileMetadata {
    // Digest of the latest header metadata whose digest could be built; empty until then.
    std::shared_ptr<NALOMasterMetadata> masterMetadata;
    // One per edit unit, in stream order.
    std::vector<RealtimeMetadataFrame> frames;
    // Whether the latest index table segment has a non-zero EditUnitByteCount.
    bool constantEditUnitSize = false;
};
