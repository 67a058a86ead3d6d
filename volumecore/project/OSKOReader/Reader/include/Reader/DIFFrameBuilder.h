// The 25 Mbit/s DV-DIF frame builder: rebuilds whole DV frames from the video and VAUX payloads a
// clip's video file keeps, with generated header, subcode and audio blocks.
#pragma once

#include <cstdint>

namespace spms {

enum DVLINESYSTEM { DV_525_60 = 0, DV_625_50 = 1 };
enum DVBITRATE { DV_25MBPS = 1 };
enum DVCHANNEL { DV_CHANNEL_0 = 0 };
enum DIF_SCT { DIF_SCT_HEADER = 0, DIF_SCT_SUBCODE = 1, DIF_SCT_VAUX = 2, DIF_SCT_AUDIO = 3, DIF_SCT_VIDEO = 4 };

constexpr int DIF_BLOCK_SIZE = 80;
constexpr int DIF_BLOCKS_PER_SEQUENCE = 150;
constexpr int DIF_SEQUENCE_SIZE = DIF_BLOCK_SIZE * DIF_BLOCKS_PER_SEQUENCE;
constexpr int DIF_PAYLOAD_SIZE = 77;
// The stored picture value: 135 video payloads per sequence, q * 10395 on; the VAUX payloads
// (3 per sequence) from the line system's VAUX offset.
constexpr int DIF_VIDEO_BLOCKS_PER_SEQUENCE = 135;
constexpr int DIF_STORED_VIDEO_SEQUENCE_SIZE = DIF_VIDEO_BLOCKS_PER_SEQUENCE * DIF_PAYLOAD_SIZE;
constexpr int DIF_STORED_VAUX_SEQUENCE_SIZE = 3 * DIF_PAYLOAD_SIZE;

int difSequencesPerFrame(DVLINESYSTEM lineSystem);
int difStoredVauxOffset(DVLINESYSTEM lineSystem);
// The stored value bytes the builder reads: up to the last VAUX payload.
int difStoredValueSize(DVLINESYSTEM lineSystem);

class OutputBuffer {
public:
    virtual ~OutputBuffer();
    virtual unsigned char* get() = 0;
    virtual const unsigned char* get() const = 0;
    virtual std::int32_t getAvailableSize() const = 0;
    virtual std::int32_t getActiveSize() const = 0;
    virtual void setActiveSize(std::int32_t size) = 0;
};

// The blocks of one DIF sequence. Every writer fills one 80-byte block and checks its pointers
// with util::assertion_check.
class CDIFSequence {
public:
    CDIFSequence(DVLINESYSTEM lineSystem, DVCHANNEL channel, const unsigned char binaryGroup[4],
                 std::int64_t frameNumber);

    void getDIFHeaderSection(unsigned char* block) const;
    void getDIFSubCodeSection(int sequence, unsigned char* block, int subcodeBlock,
                              const unsigned char* timecode) const;
    void getDIFVAUXSection(unsigned char* block, int vauxBlock, const unsigned char* vauxPayloads,
                           int sequence) const;
    void getDIFAudioSection(unsigned char* block, int audioBlock) const;
    void getDIFVideoSection(unsigned char* block, const unsigned char* payload, int videoBlock) const;

    void generateDIFSectionId(unsigned char* block, DIF_SCT sectionType, int blockNumber) const;
    void getTimeCodePackData(unsigned char* pack, const unsigned char* timecode) const;
    void getBinaryGroupPack(unsigned char* pack) const;

    static int getTrackNo(int sequence);
    std::int64_t getAbsoluteTrackNo(int sequence) const;
    // The nibble of the absolute track number that sync block syncBlock carries in ID0 (nibble 0,
    // its low half) or ID1 (nibble 1, its high half); 0 past sync block 11.
    unsigned char getSSYBAbsoluteTrackNo(int sequence, int syncBlock, int nibble) const;
    bool getSubCodeFRId() const;

    void nextSequence() { ++m_sequenceCounter; }

private:
    DVLINESYSTEM m_lineSystem;
    std::uint8_t m_sequenceCounter = 0;
    DVCHANNEL m_channel;
    unsigned char m_binaryGroup[4];
    std::int64_t m_frameNumber;
};

class CDIFChannelSequence {
public:
    CDIFChannelSequence(DVCHANNEL channel, std::int64_t frameNumber, const unsigned char binaryGroup[4],
                        DVLINESYSTEM lineSystem);
    virtual ~CDIFChannelSequence();
    CDIFChannelSequence(const CDIFChannelSequence&) = delete;
    CDIFChannelSequence& operator=(const CDIFChannelSequence&) = delete;

    // Writes DIF sequence `sequence` (12000 bytes) at out.
    void build(int sequence, const unsigned char* timecode, const unsigned char* videoPayloads,
               const unsigned char* vauxPayloads, unsigned char* out);

private:
    DVCHANNEL m_channel;
    DVLINESYSTEM m_lineSystem;
    CDIFSequence* m_sequence;
};

class BareFullDVFrame {
public:
    BareFullDVFrame(DVLINESYSTEM lineSystem, DVBITRATE bitRate);
    virtual ~BareFullDVFrame();

    // storedElement: the stored picture element (16-byte key, 4-byte length, then the payloads),
    // trusted to hold difStoredValueSize bytes of value; the frame goes to the start of output.
    // Builds share no state: one builder may build frames on several threads at once.
    void build(std::int64_t frameNumber, const unsigned char* timecode, const unsigned char* binaryGroup,
               const unsigned char* storedElement, OutputBuffer* output);

    DVLINESYSTEM getLineSystem() const { return m_lineSystem; }

private:
    DVBITRATE m_bitRate;
    DVLINESYSTEM m_lineSystem;
    // Kept for the layout; a build works on its own copy and leaves this zero.
    unsigned char m_binaryGroup[4] = {0, 0, 0, 0};
};

} // namespace spms
