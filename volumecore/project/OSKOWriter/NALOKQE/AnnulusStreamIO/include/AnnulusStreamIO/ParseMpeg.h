// CParseMpeg: scans MPEG-2 video frames, checks their GOP structure against the recording format's
// rules and collects the clip's picture pointer data in display order.
#pragma once

#include <cstdint>

#include <util/uuid.h>

#include "NALOKQE/NALOKQEMasterMetadata.h"
#include "NALOKQE/NRTMetaRecords.h"

namespace Util {
class Event;
}

// Sequence header fields (ISO/IEC 13818-2 6.2.2.1).
struct videoMpegEssenceSequenceData {
    std::uint32_t horizontalSize = 0;
    std::uint32_t verticalSize = 0;
    std::uint32_t aspectRatio = 0;
    std::uint32_t frameRate = 0;
    std::uint32_t bitRate = 0;
    bool read = false;
};

// The current GOP: its header fields and the pictures counted in it.
struct videoMpegEssenceGopData {
    std::uint32_t hours = 0;
    std::uint32_t minutes = 0;
    std::uint32_t seconds = 0;
    std::uint32_t pictures = 0;
    bool closedGop = false;
    bool brokenLink = false;
    bool read = false;
    std::int32_t pictureCount = 0;
    std::int32_t contiguousB = 0;
    std::int32_t iCount = 0;
    std::int32_t pCount = 0;
};

class CParseMpeg {
public:
    static constexpr int kGopSlots = 15;

    CParseMpeg();

    // Analyses one coded frame and records its picture; false when a rule was broken (its
    // identifier offered to the first-error cache). Never reads past frame + length.
    [[nodiscard]] bool SetPicturePointerData(unsigned char* frame, unsigned long long length,
                                             MasterMetadata::NALOKQEMasterMetadataEx& metadata,
                                             unsigned long long essenceBodyOffset, Util::Event& event);
    // Ends the last GOP at the end of the recording.
    [[nodiscard]] bool Flush(PicturePointer::PicturePointerData& list,
                             MasterMetadata::NALOKQEMasterMetadataEx& metadata, Util::Event& event);
    // Moves the collected GOP into the list in display order; false leaves the GOP out.
    [[nodiscard]] bool FlushSub(PicturePointer::PicturePointerData& list, videoMpegEssenceGopData* gop,
                                bool closed);
    // The same analysis without recording errors, logging or collecting pictures: the picture's kind
    // (0, 2 or 3), its temporal reference and whether it is the first of its GOP.
    [[nodiscard]] bool GetPicturePointerData(unsigned char* frame, unsigned long long length,
                                             MasterMetadata::NALOKQEMasterMetadataEx& metadata,
                                             unsigned char& type, int& temporalReference, bool& firstInGop);

    void Init();

    [[nodiscard]] int bNumBeforeI() const { return m_bNumBeforeI; }

private:
    struct Slot {
        PicturePointer::FrameParameter picture;
        bool present = false;
    };
    // Record: offers identifiers to the first-error cache and logs; Query: neither.
    enum class Mode { Record, Query };

    // Scans the frame's units up to and including its picture header; false for a broken rule.
    bool scan(const unsigned char* frame, unsigned long long length,
              MasterMetadata::NALOKQEMasterMetadataEx& metadata, Mode mode, Util::Event* event);
    void raise(const util::uuid& id, Mode mode, bool& failed);
    // Settles the count of B pictures before the first I picture once the list holds a picture.
    // False when an open first GOP of a clip beginning at frame 0 starts with a B picture.
    bool determineBNum(MasterMetadata::NALOKQEMasterMetadataEx& metadata, Util::Event& event, bool atFlush);

    // Each returns the header's length, or -1 when the frame's end cuts it short.
    long long GetSequenceHeader(const unsigned char* at, unsigned long long left);
    long long GetMpegGopData(const unsigned char* at, unsigned long long left);
    long long GetMpegPictureData(const unsigned char* at, unsigned long long left);
    static int GetStartCode(const unsigned char* at, unsigned long long left);
    static long long SearchNextStartCode(const unsigned char* frame, unsigned long long from,
                                         unsigned long long length);
    bool GopEndCheck() const;
    void setMaxP(FpsType fps);

    videoMpegEssenceSequenceData m_sequence;
    videoMpegEssenceGopData m_gop;
    PicturePointer::FrameParameter m_picture;
    int m_temporalReference = 0;
    int m_codingType = 0;
    bool m_pictureFound = false;
    Slot m_slots[kGopSlots];
    PicturePointer::FrameParameter m_output[kGopSlots];
    PicturePointer::PicturePointerData* m_list = nullptr;
    // Where a query's GOPs end up: emptied after every query, as a query keeps no list.
    PicturePointer::PicturePointerData m_queried;
    int m_maxP = -1;
    bool m_gopSeen = false;
    bool m_firstGopClosed = false;
    bool m_firstGopMessage = true;
    bool m_bNumPending = true;
    int m_bNumBeforeI = 0;
};
