// The DV-DIF frame builder: one 25 Mbit/s frame, sequence by sequence, block by block.
#include <Reader/DIFFrameBuilder.h>

#include <cstring>

#include <util/assertion.h>

namespace spms {

namespace {

constexpr int DIF_SUBCODE_SYNC_BLOCKS = 6;
constexpr int DIF_SYNC_BLOCK_SIZE = 8;
// Audio blocks stand at positions 6, 22, 38 and so on up to 134 in a DV sequence of 150 blocks,
// which makes nine, with 15 video blocks after each.
constexpr int DIF_AUDIO_BLOCK_SPACING = 16;
constexpr int DIF_FIRST_AUDIO_POSITION = 6;
constexpr unsigned char DIF_TIMECODE_PACK = 0x13;
constexpr unsigned char DIF_BINARY_GROUP_PACK = 0x14;

void checkDIFBlock(const unsigned char* block)
{
    util::assertion_check(block != nullptr, "pDIFBlockDestBuffer is valid");
}

} // namespace

int difSequencesPerFrame(DVLINESYSTEM lineSystem)
{
    return lineSystem == DV_625_50 ? 12 : 10;
}

int difStoredVauxOffset(DVLINESYSTEM lineSystem)
{
    // The offset counts from the start of the stored value, not of the element; build() adds it
    // after skipping the element's header.
    return lineSystem == DV_625_50 ? 124928 : 104448;
}

int difStoredValueSize(DVLINESYSTEM lineSystem)
{
    return difStoredVauxOffset(lineSystem) + difSequencesPerFrame(lineSystem) * DIF_STORED_VAUX_SEQUENCE_SIZE;
}

OutputBuffer::~OutputBuffer() = default;

CDIFSequence::CDIFSequence(DVLINESYSTEM lineSystem, DVCHANNEL channel, const unsigned char binaryGroup[4],
                           std::int64_t frameNumber)
    : m_lineSystem(lineSystem), m_channel(channel), m_frameNumber(frameNumber)
{
    // The size is taken from the member, because the parameter is a mere pointer in spite of its
    // [4].
    std::memcpy(m_binaryGroup, binaryGroup, sizeof m_binaryGroup);
}

void CDIFSequence::generateDIFSectionId(unsigned char* block, DIF_SCT sectionType, int blockNumber) const
{
    checkDIFBlock(block);
    // The fill comes first and the sections write over it, so bytes that a section leaves alone
    // read 0xFF. For the same reason each section must call this method before it writes its
    // payload.
    std::memset(block + 2, 0xFF, DIF_BLOCK_SIZE - 2);
    // The section type takes the top three bits and the lower five are ones: a type value of 4
    // gives 4 * 32 + 31 = 0x9F.
    block[0] = static_cast<unsigned char>(sectionType * 32 + 0x1F);
    // The sequence counter takes the high nibble, so counter 11, the last in a 625-line frame,
    // gives 0xB7.
    block[1] = static_cast<unsigned char>(m_sequenceCounter * 16 + 0x07);
    block[2] = static_cast<unsigned char>(blockNumber);
}

void CDIFSequence::getDIFHeaderSection(unsigned char* block) const
{
    generateDIFSectionId(block, DIF_SCT_HEADER, 0);
    // The two values differ only in the top bit, which marks the 625-line system.
    block[3] = m_lineSystem == DV_625_50 ? 0xBF : 0x3F;
    block[4] = 0x08;
    block[5] = 0x78;
    block[6] = 0x78;
    block[7] = 0x78;
}

void CDIFSequence::getDIFSubCodeSection(int sequence, unsigned char* block, int subcodeBlock,
                                        const unsigned char* timecode) const
{
    generateDIFSectionId(block, DIF_SCT_SUBCODE, subcodeBlock);
    util::assertion_check(timecode != nullptr, "pTimecodePack is valid");
    if (subcodeBlock != 0 && subcodeBlock != 1)
        return;
    const bool fr = getSubCodeFRId();
    for (int j = 0; j < DIF_SUBCODE_SYNC_BLOCKS; ++j) {
        // k numbers the sync blocks across both subcode blocks: 0 to 5 in the first, 6 to 11 in
        // the second. The track number, the pack type and the sync block's own number all follow
        // from it.
        const int k = DIF_SUBCODE_SYNC_BLOCKS * subcodeBlock + j;
        // The sync blocks start behind the three ID bytes, 8 bytes apart. The sixth starts at 43
        // and ends before 51, and the rest of the block keeps its 0xFF fill.
        unsigned char* syncBlock = block + 3 + j * DIF_SYNC_BLOCK_SIZE;
        const unsigned char applicationBits = (k == 0 || k == 6 || k == 11) ? 0x00 : 0x70;
        syncBlock[0] = static_cast<unsigned char>((fr ? 0x80 : 0x00) | applicationBits |
                                                  getSSYBAbsoluteTrackNo(sequence, k, 0));
        syncBlock[1] = static_cast<unsigned char>(getSSYBAbsoluteTrackNo(sequence, k, 1) << 4 | k);
        syncBlock[2] = 0xFF;
        unsigned char* pack = syncBlock + 3;
        // In the first half of the frame the packs run timecode, binary group, timecode. In the
        // second half only k = 0, 3, 6 and 9 carry a timecode, and the other packs stay 0xFF.
        switch (k % 3) {
        case 0:
            getTimeCodePackData(pack, timecode);
            break;
        case 1:
            if (fr)
                getBinaryGroupPack(pack);
            break;
        default:
            if (fr)
                getTimeCodePackData(pack, timecode);
            break;
        }
    }
}

void CDIFSequence::getDIFVAUXSection(unsigned char* block, int vauxBlock, const unsigned char* vauxPayloads,
                                     int sequence) const
{
    generateDIFSectionId(block, DIF_SCT_VAUX, vauxBlock);
    util::assertion_check(vauxPayloads != nullptr, "pVAUXSrcBuffer is valid");
    // The payloads of all sequences lie in one run, three to a sequence: sequence 2, block 1 is
    // payload 3 * 2 + 1 = 7.
    std::memcpy(block + 3, vauxPayloads + (3 * sequence + vauxBlock) * DIF_PAYLOAD_SIZE, DIF_PAYLOAD_SIZE);
}

void CDIFSequence::getDIFAudioSection(unsigned char* block, int audioBlock) const
{
    generateDIFSectionId(block, DIF_SCT_AUDIO, audioBlock);
    // No sound is taken from the stored element: bytes 3 to 7 keep the 0xFF fill and everything
    // from byte 8 on is zero.
    std::memset(block + 8, 0x00, DIF_BLOCK_SIZE - 8);
}

void CDIFSequence::getDIFVideoSection(unsigned char* block, const unsigned char* payload, int videoBlock) const
{
    generateDIFSectionId(block, DIF_SCT_VIDEO, videoBlock);
    util::assertion_check(payload != nullptr, "pDIFBlockSrcBuffer is valid");
    std::memcpy(block + 3, payload, DIF_PAYLOAD_SIZE);
}

void CDIFSequence::getTimeCodePackData(unsigned char* pack, const unsigned char* timecode) const
{
    util::assertion_check(pack != nullptr, "pPackHeaderData is valid");
    util::assertion_check(timecode != nullptr, "pTimecodePack is valid");
    pack[0] = DIF_TIMECODE_PACK;
    std::memcpy(pack + 1, timecode, 4);
}

void CDIFSequence::getBinaryGroupPack(unsigned char* pack) const
{
    util::assertion_check(pack != nullptr, "pPackHeaderData is valid");
    pack[0] = DIF_BINARY_GROUP_PACK;
    std::memcpy(pack + 1, m_binaryGroup, 4);
}

int CDIFSequence::getTrackNo(int sequence)
{
    // Two sequences span three tracks, so sequences 0, 1, 2, 3, 4 start on tracks 0, 2, 3, 5, 6.
    return sequence + (sequence + 1) / 2;
}

std::int64_t CDIFSequence::getAbsoluteTrackNo(int sequence) const
{
    // The count runs on across frames: the last of 12 sequences gives 11 + 6 = 17, and the next
    // frame starts at 18. With 10 sequences it is 9 + 5 = 14, then 15.
    const std::int64_t tracksPerFrame = m_lineSystem == DV_625_50 ? 18 : 15;
    return m_frameNumber * tracksPerFrame + getTrackNo(sequence);
}

unsigned char CDIFSequence::getSSYBAbsoluteTrackNo(int sequence, int syncBlock, int nibble) const
{
    if (syncBlock < 0 || syncBlock > 11)
        return 0;
    // Three neighbouring sync blocks share the low 23 bits of the track number, and higher bits
    // are dropped. Track 1003 gives 13 and 6 for the first (1003 >> 3 = 125, low nibble 13; 3 << 1
    // = 6), 0 and 7 for the second, and 0 and 0 for the third.
    const auto track = static_cast<std::uint64_t>(getAbsoluteTrackNo(sequence));
    switch (syncBlock % 3) {
    case 0:
        return static_cast<unsigned char>(nibble == 0 ? (track >> 3) & 0x0F : (track & 0x07) << 1);
    case 1:
        return static_cast<unsigned char>(nibble == 0 ? (track >> 11) & 0x0F : (track >> 7) & 0x0F);
    default:
        return static_cast<unsigned char>(nibble == 0 ? (track >> 19) & 0x0F : (track >> 15) & 0x0F);
    }
}

bool CDIFSequence::getSubCodeFRId() const
{
    // True for the first 6 of 12 sequences, or the first 5 of 10.
    return m_sequenceCounter < difSequencesPerFrame(m_lineSystem) / 2;
}

CDIFChannelSequence::CDIFChannelSequence(DVCHANNEL channel, std::int64_t frameNumber,
                                         const unsigned char binaryGroup[4], DVLINESYSTEM lineSystem)
    : m_channel(channel), m_lineSystem(lineSystem),
      m_sequence(new CDIFSequence(lineSystem, channel, binaryGroup, frameNumber))
{
}

CDIFChannelSequence::~CDIFChannelSequence()
{
    // The sequence object is created in the constructor and belongs to this object alone.
    delete m_sequence;
}

void CDIFChannelSequence::build(int sequence, const unsigned char* timecode, const unsigned char* videoPayloads,
                                const unsigned char* vauxPayloads, unsigned char* out)
{
    // Audio and video blocks are interleaved but numbered separately, each from 0 within the
    // sequence; that number goes into the block's ID.
    int audioBlock = 0;
    int videoBlock = 0;
    for (int position = 0; position < DIF_BLOCKS_PER_SEQUENCE; ++position) {
        unsigned char* block = out + position * DIF_BLOCK_SIZE;
        if (position == 0) {
            m_sequence->getDIFHeaderSection(block);
        } else if (position <= 2) {
            m_sequence->getDIFSubCodeSection(sequence, block, position - 1, timecode);
        } else if (position <= 5) {
            m_sequence->getDIFVAUXSection(block, position - 3, vauxPayloads, sequence);
        } else if ((position - DIF_FIRST_AUDIO_POSITION) % DIF_AUDIO_BLOCK_SPACING == 0) {
            m_sequence->getDIFAudioSection(block, audioBlock++);
        } else {
            m_sequence->getDIFVideoSection(block, videoPayloads + videoBlock * DIF_PAYLOAD_SIZE, videoBlock);
            ++videoBlock;
        }
    }
    // Moves on only after the last block, because the counter is part of each block's ID and
    // decides the half of the frame. The sequence argument is passed in separately, so calls must
    // run in order from 0 to keep the two in step.
    m_sequence->nextSequence();
}

BareFullDVFrame::BareFullDVFrame(DVLINESYSTEM lineSystem, DVBITRATE bitRate)
    : m_bitRate(bitRate), m_lineSystem(lineSystem)
{
}

BareFullDVFrame::~BareFullDVFrame() = default;

void BareFullDVFrame::build(std::int64_t frameNumber, const unsigned char* timecode, const unsigned char* binaryGroup,
                            const unsigned char* storedElement, OutputBuffer* output)
{
    util::assertion_check(timecode != nullptr, "timecode pack is valid");
    util::assertion_check(storedElement != nullptr, "interleaved video buffer is valid");
    util::assertion_check(output != nullptr && output->get() != nullptr, "output buffer is valid");
    util::assertion_check(binaryGroup != nullptr, "Binary group specified is valid");
    // The frame's binary group stays on the stack, so that builds on several threads keep apart.
    unsigned char frameBinaryGroup[4];
    std::memcpy(frameBinaryGroup, binaryGroup, sizeof frameBinaryGroup);

    // The caller passes the whole stored element; its value starts 20 bytes in.
    const unsigned char* value = storedElement + 20;
    const unsigned char* vauxPayloads = value + difStoredVauxOffset(m_lineSystem);
    // A new channel object for each frame starts the sequence count afresh, and nothing carries
    // over from the frame before.
    CDIFChannelSequence channel(DV_CHANNEL_0, frameNumber, frameBinaryGroup, m_lineSystem);
    unsigned char* out = output->get();
    // The output buffer has to hold 12 or 10 sequences of DIF_SEQUENCE_SIZE bytes, depending on
    // the line system.
    for (int q = 0; q < difSequencesPerFrame(m_lineSystem); ++q)
        channel.build(q, timecode, value + q * DIF_STORED_VIDEO_SEQUENCE_SIZE, vauxPayloads,
                      out + q * DIF_SEQUENCE_SIZE);
}

} // namespace spms
