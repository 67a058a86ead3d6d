// The engine behind NALODriver2: set-up from the clip's master metadata, a 16-unit look-ahead queue
// feeding the annulus stream writers, and the completion of the clip.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <AnnulusStreamIO/AnnulusStreamWriter.h>
#include <AnnulusStreamIO/Mutex.h>
#include <NALOKQE/Event.h>
#include <NALOKQE/NALOKQEMasterMetadata.h>
#include <klvmxf/UMID.h>

#include "NALOKQEAPI/NALODriver2.h"

class AnnulusWriteManager;
class AudioAnnulusStreamWriter;
class RTMetaAnnulusStreamWriter;
class ClipTableInfo;
class AliasStreamWriter;
class IndexStreamWriter;
class NRTMetaFileProvider;

// Raises NALODriver2Exception with "text : result=0x<hex>".
[[noreturn]] void throwNALODriver2Exception(const char* text, KQE_RESULT result, const wchar_t* file,
                                            const char* function, int line);

class NALODriver2Impl : public INotifyPictureDivideAllocation {
public:
    // The regeneration of a clip's time code in the C library's counting modes.
    class TimeCodeConverter {
    public:
        // Counting mode by the rate family; "unknown fps" for a rate without one.
        void setup(FpsType fps, bool dropFrame);
        long time2frame(const unsigned char* timecode) const; // four bytes, flags masked off
        // Four bytes of BCD digits, without flags.
        std::uint32_t frame2time(long frames) const;
        bool isSetup() const { return m_setup; }
        std::int32_t mode() const { return m_mode; }

    private:
        std::int32_t m_mode = 0;
        bool m_setup = false;
    };

    // A resized copy of an audio element.
    class NewAudioBuffer : public NALOSourceBuffer {
    public:
        // The source's bytes (none for a null source) followed by `extra` bytes of `fill`.
        NewAudioBuffer(const NALOSourceBuffer* source, std::uint64_t extra, unsigned char fill);
        // The source's bytes followed by `extra` bytes repeating its last `unit` bytes.
        NewAudioBuffer(const NALOSourceBuffer& source, std::uint64_t extra, unsigned unit);
        // The source's bytes less the last `cut`.
        NewAudioBuffer(const NALOSourceBuffer& source, std::uint64_t cut);
        ~NewAudioBuffer() override;
        const void* get() const override { return m_data.get(); }
        std::uint64_t size() const override { return m_size; }

    private:
        std::unique_ptr<unsigned char[]> m_data;
        std::uint64_t m_size = 0;
    };

    // One accepted edit unit.
    struct NALOData {
        unsigned char ltc[8] = {};
        UMID umid;
        NALOSourceBufferPtr anc;
        NALOSourceBufferPtr camera;
        std::uint32_t dataSize = 0;
        std::vector<std::vector<unsigned char>> klv;
        std::vector<NALOSourceBufferPtr> audio;
        NALOSourceBufferPtr video;
    };

    static constexpr std::size_t kLookAhead = 16;

    NALODriver2Impl(std::shared_ptr<NALOSource2> source, std::shared_ptr<NALOClipTarget> clip);
    ~NALODriver2Impl() override;
    void notifyPictureDivideAllocation(long long frameIndex) override;

    void write();
    void writeImpl();
    long getRgenStartFrame(FpsType fps, _OSKO_DFNDFMode mode, bool& dropFrame);
    // The time code of the frame just counted in frames written, from the incoming 8 bytes into out.
    void calcRegenTimeCode(const unsigned char* incoming, unsigned char* out);
    // True when the buffer was replaced by one of the rate's expected size.
    static bool adjustAudioSize(const FpsType& fps, unsigned bytesPerSample, NALOSourceBufferPtr& buffer);
    static std::int32_t getRtMetaTypeFromClosedCaptionLength(unsigned long long length);
    KQEREPAIR_STATUS checkRepair();
    void kill() {}
    // A new temporary folder "~" + target id for the clip's files; marks the clip folder created.
    void createClipFolder();
    // Fails "Disc Full" when the volume's free-space manager reports at most 0x7FFFF blocks left,
    // and when the volume cannot be marked dirty.
    void preCheckRMedia();

    // Completion after waitEnd's answer r, in this order: the material package UID (UMID mode 2
    // takes the second UMID after a truncation and must be new to the volume after a normal end),
    // the truncation settlement, the overrun (frames after the clip's end; even at 50p and 59.94p)
    // and the body lengths of an annulus truncation.
    void settleUmid(int r);
    void settleTruncation(int r);
    void checkOverrun();
    void takeBodyLengths(int r);

private:
    friend struct NALODriver2ImplTestAccess;

    void setUp();
    // On a volume: the target's status, no interrupted update pending, the free-space and
    // reservation checks, the write-once check and the clip folder.
    void setUpVolume();
    // The previous clip's end time code and typical user bits from the last listed clip's M01.XML,
    // read by the set-up of the volume; a file that does not give them refuses the recording as
    // the check reports it (0x87000005), before anything changes.
    void loadPreviousClipEnd(const std::wstring& clipId);
    bool onVolume() const { return !m_clip->getKestoRootPath().empty(); }
    // The stored clip folder moves to its id.
    void moveClipFolder();
    void createAnnulusWriteManager(ClipTableInfo& clipTable);
    void createStreamWriters();
    void handleUnit();
    void frame(bool last);
    void completeClip();
    void checkDuration(long long duration);
    bool checkDurationOver(long long pictures) const;
    // The operation on the audio writers in order and the video writer, with the real-time metadata
    // writer first or last; stops at the first failure.
    KQE_RESULT callWriters(KQE_RESULT (AnnulusStreamWriter::*operation)(), bool rtMetaFirst);
    KQE_RESULT closeStreamWriter();
    KQE_RESULT closeStreamWriterAfter();
    KQE_RESULT deleteAnnulusWriter();
    void writeMetadataFiles();
    // The alias list stage of the metadata files.
    KQE_RESULT storeAliasName(AliasStreamWriter& alias, IndexStreamWriter& index, NRTMetaFileProvider& provider);
    void setRtMetaType(const NALOData& data, bool first);
    KQEREPAIR_STATUS repairVolumeImpl();
    [[noreturn]] void fail(const char* text, KQE_RESULT result, const char* function, int line);

    VideoType m_videoType = VIDEOTYPE_NONE;
    bool m_setUpPending = true;
    std::shared_ptr<NALOSource2> m_source;
    std::shared_ptr<NALOClipTarget> m_clip;
    long long m_framesWritten = 0;
    long long m_recordedDuration = 0;
    long long m_remainRecordableFrames = 0;
    long long m_totalExistingClipDuration = 0;
    bool m_clipFolderCreated = false;
    KQE_RESULT m_unsettledUpdate = 0; // the refusal found (0x87000004 for an interrupted update)
    std::wstring m_previousClipId;    // the last clip the index lists, whose end the recording follows
    bool m_volumeHandleOpen = false; // the clip target's disc control, opened by the set-up on a volume
    std::wstring m_lastClipId;
    std::wstring m_targetId;
    std::wstring m_basePath;
    std::unique_ptr<AnnulusWriteManager> m_writeManager;
    std::unique_ptr<AnnulusStreamWriter> m_videoWriter;
    std::vector<std::unique_ptr<AudioAnnulusStreamWriter>> m_audioWriters;
    std::unique_ptr<RTMetaAnnulusStreamWriter> m_rtMetaWriter;
    std::unique_ptr<MasterMetadata::NALOKQEMasterMetadataEx> m_masterMetadata;
    unsigned char m_prevEndTimecode[8] = {};
    unsigned char m_lastRegenTimecode[8] = {};
    long long m_regenFrameCounter = 0;
    TimeCodeConverter m_timeCodeConverter;
    std::deque<NALOData> m_queue;
    unsigned long long m_framesQueued = 0;
    std::vector<std::uint64_t> m_audioTotals;
    bool m_cameraPresent = false;
    bool m_ancPresent = false;
    bool m_rtTypeUndecided = true;
    Mutex m_mutex;
    Util::Event m_event;
};
