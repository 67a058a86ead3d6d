// The recording's shared bookkeeping: picture kinds per frame, bytes per frame and essence, annulus
// positions, the truncation of a clip and the end-of-recording handshake with the writer thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "NALOKQE/Event.h"
#include "NALOKQE/FrameSizes.h"
#include "NALOKQE/NALOKQEMasterMetadata.h"

class CParseMpeg;

// One instance per recording (its RecordingContext's; pictureManager() gives the bound one, else the
// process's default, g_pictureManager); init prepares it for the recording. Every operation takes
// the manager's lock; waitEnd waits on the end event outside it.
class PictureManager {
public:
    // Picture kind of one frame in display order: 0 I, 2 P, 3 B; 3 also for a position not yet filled.
    struct Picture {
        unsigned char kind = 3;
    };

    // The writer thread's buffers of the annulus being cut: data, used size and capacity of each, in
    // the order real-time metadata, video, audio channels 1 to 8, proxy. The sizes are rewritten.
    struct TruncateBuffer {
        struct Entry {
            unsigned char* data = nullptr;
            long long size = 0;
            long long capacity = 0;
        };
        Entry rtMeta;
        Entry video;
        Entry audio[8];
        Entry proxy;
    };

    // Body lengths after an annulus truncation.
    struct BodyLength {
        long long video = 0;
        long long audio[8] = {};
        long long rtMeta = 0;
        long long annulusEnd = 0;
    };

    // Duration and audio truncation status (m_DurStatus).
    enum DurStatus : std::int32_t {
        DUR_NONE = 0,
        DUR_TRUNCATE_END = 1,
        DUR_TRUNCATE_WAIT_PAIR = 2,
        DUR_TRUNCATE_WAIT_PICTURE = 3,
        AUDIO_TRUNCATE_END = 4,
        AUDIO_TRUNCATE_WAIT = 5,
    };

    PictureManager();
    virtual ~PictureManager();
    PictureManager(const PictureManager&) = delete;
    PictureManager& operator=(const PictureManager&) = delete;

    // Driver side.
    void init(MasterMetadata::NALOKQEMasterMetadataEx& metadata);
    // Without data (DV, D-10, Zorv) the frame counts as an I picture; with an MPEG-2 HD frame its kind
    // goes to its display position. False when the analysis finds no picture kind.
    [[nodiscard]] bool setPicture(const unsigned char* data, size_t size);
    void notifyPictureDivideAllocation();
    void notifyClose();
    // Waits without limit for the end event: 1 annulus error, 2 annulus truncated, 3 duration
    // truncation, 4 audio truncation, 0 none.
    [[nodiscard]] int waitEnd();
    [[nodiscard]] bool isAnnlusEnd();
    [[nodiscard]] bool isDurTruncateEnd();
    [[nodiscard]] bool isDurTruncateWait();
    [[nodiscard]] bool isAudioTruncateWait();
    [[nodiscard]] bool getTruncate(long long& end, long long& overrun);
    [[nodiscard]] bool getBodyLength(BodyLength& lengths, long long& videoBody);
    [[nodiscard]] bool notifyDurOver(long long& drop);
    [[nodiscard]] bool notifyInvalidAudio(long long& drop);
    [[nodiscard]] bool notifyDurAdd(long long& drop);
    [[nodiscard]] bool notifyDurEOF(long long& drop);
    // True when the picture at the index is an I or P picture.
    [[nodiscard]] bool getPicture(long long index);
    [[nodiscard]] bool waitPHIProxy();

    // Writer side.
    void setFrameVideo(long long withFiller, long long withoutFiller);
    void setFrameRTMeta(long long size);
    void setFrameAudio(unsigned channel, long long size);
    void notifyPictureDivideAllocationVideo(long long position);
    void notifyPictureDivideAllocationRTMeta(long long position);
    void notifyPictureDivideAllocationAudio(long long position, unsigned channel);
    void notifyAnnlusEnd(unsigned annulus);
    void notifyAnnlusError();
    // Cuts the clip inside annulus `annulus` after its last usable I or P picture; false when it
    // cannot (reason logged).
    [[nodiscard]] bool annlusTruncate(unsigned annulus, TruncateBuffer& buffers);
    // Sets the end event and drops every table (a later waitEnd does not block).
    void clear();

    // Read-only views for the writers' tests and the completion.
    [[nodiscard]] std::int32_t durStatus();
    [[nodiscard]] long long pictureCount();
    [[nodiscard]] unsigned annulusCount();
    [[nodiscard]] std::vector<Picture> pictures();
    [[nodiscard]] std::vector<long long> annulusPositions(unsigned annulus);
    // Per video frame: bytes without the last fill item, bytes with it.
    [[nodiscard]] std::vector<std::pair<long long, long long>> videoSizes();

private:
    static constexpr int kAudio = 8;
    static constexpr int kPositions = 11;  // video, real-time metadata, audio 1 to 8, unused

    void clearLocked();
    // The map entry of an annulus, made with every position -1 when missing.
    std::vector<long long>& entryLocked(unsigned annulus);
    [[nodiscard]] bool isPOrI(long long index) const;

    Util::CriticalSection m_lock;
    Util::Event m_end;
    bool m_annulusTruncated = false;
    bool m_annulusError = false;
    bool m_closing = false;
    unsigned m_channels = 0;
    bool m_framePair = false;
    unsigned m_closingAnnulus = 0;
    long long m_pictures = 0;
    unsigned m_annulusCount = 0;
    long long m_rtMetaFrames = 0;
    long long m_proxyFrames = 0;
    std::unique_ptr<CParseMpeg> m_parser;
    std::unique_ptr<MasterMetadata::NALOKQEMasterMetadataEx> m_metadata;
    long long m_gopBase = 0;
    std::vector<Picture> m_picture;
    // Per video frame: bytes with the last fill item, and without it.
    FrameSizes m_videoWith;
    FrameSizes m_videoWithout;
    FrameSizes m_rtMetaSizes;
    FrameSizes m_audioSizes[kAudio];
    long long m_videoTotal = 0;
    long long m_rtMetaTotal = 0;
    long long m_audioTotal[kAudio] = {};
    std::int32_t m_videoDivisions = 0;
    std::int32_t m_rtMetaDivisions = 0;
    std::int32_t m_audioDivisions[kAudio] = {};
    std::map<unsigned, std::vector<long long>> m_annulusMap;
    std::int32_t m_DurStatus = DUR_NONE;
    long long m_truncateFrame = 0;
    long long m_truncateEnd = 0;
    long long m_truncateOverrun = 0;
    long long m_annulusOverrun = 0;
    long long m_annulusEnd = 0;
    BodyLength m_bodyLength;
    long long m_videoBodyWithoutFiller = 0;
};

// The default instance, for what no recording bound.
extern PictureManager g_pictureManager;
// The bound recording's picture manager, else the default.
PictureManager& pictureManager();
