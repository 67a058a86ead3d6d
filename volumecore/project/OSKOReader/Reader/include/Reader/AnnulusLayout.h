// Annulus layout of a clip's essence files: offset calculators between byte, edit-unit and 64 KiB
// block ranges of one essence file, and the annuli of a file as block ranges.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <klvmxf/MXFRational.h>
#include <Reader/OSKOExtent.h>

namespace OSKOCORE {
namespace NS_ClipReader {

class MetadataPreprocessor;

// The unit of every essence read: block n holds bytes n * 65536 to (n + 1) * 65536.
constexpr long long BLOCK_SIZE = 65536;

using ByteExtent = OSKOExtent::Extent<long long>;
using UnitExtent = OSKOExtent::Extent<unsigned int>; // edit units or blocks

// Conversions between the ranges of one essence file. Byte extents come out of the getExtentFrom...
// operations, edit-unit or block extents out of all others. getEditUnitExtentFromExtent gives only
// the edit units wholly inside the bytes. Immutable after creation.
class OffsetCalculator {
public:
    virtual ~OffsetCalculator();

    virtual ByteExtent getExtentFromEditUnit(unsigned int editUnit) const;
    virtual ByteExtent getExtentFromEditUnitExtent(const UnitExtent& units) const = 0;
    virtual ByteExtent getExtentFromExtent(const ByteExtent& bytes) const;
    virtual ByteExtent getExtentFromBlockExtent(const UnitExtent& blocks) const;
    virtual UnitExtent getBlockExtentFromEditUnit(unsigned int editUnit) const;
    virtual UnitExtent getBlockExtentFromEditUnitExtent(const UnitExtent& units) const;
    // Every block the bytes touch.
    virtual UnitExtent getBlockExtentFromExtent(const ByteExtent& bytes) const;
    // Only the blocks wholly inside the bytes; {first, 0} when there is none.
    virtual UnitExtent getContainedBlockExtentFromExtent(const ByteExtent& bytes) const;
    virtual UnitExtent getBlockExtentFromBlockExtent(const UnitExtent& blocks) const;
    virtual UnitExtent getEditUnitExtentFromEditUnit(unsigned int editUnit) const;
    virtual UnitExtent getEditUnitExtentFromEditUnitExtent(const UnitExtent& units) const;
    virtual UnitExtent getEditUnitExtentFromExtent(const ByteExtent& bytes) const = 0;
    virtual UnitExtent getEditUnitExtentFromBlockExtent(const UnitExtent& blocks) const;
};

// One audio channel's file: samples of a fixed size after a header, in the cadence of the edit rate.
class AudioOffsetCalculator : public OffsetCalculator {
public:
    // Edit rates 25/1, 50/1, 24000/1001, 30000/1001, 60000/1001 ("edit rate = n/d" otherwise),
    // audio at 48000/1 ("audio rate = n/d"), samples of 1 to 65536 bytes ("bytes per audio sample =
    // n"); all OSKO_ERROR_INTERNAL. A header outside 0 to 2^31 - 1 is OSKO_ERROR_DATA "audio header
    // size = n".
    static std::shared_ptr<AudioOffsetCalculator> create(
        const MXFRational& editRate, const MXFRational& audioRate, unsigned int bytesPerSample, long long headerSize);

    ByteExtent getExtentFromEditUnitExtent(const UnitExtent& units) const override;
    UnitExtent getEditUnitExtentFromExtent(const ByteExtent& bytes) const override;

    // 0 for a one-entry cadence, else the edit unit's place in it, 1 to 5.
    virtual unsigned int getAudioSequence(unsigned int editUnit) const;
    virtual unsigned int getNumberOfAudioSamples(unsigned int editUnit) const;
    virtual long long getSampleOffset(unsigned int editUnit) const;
    virtual long long sampleOffsetFromEditUnit(unsigned int editUnit) const;
    virtual long long sampleOffsetFromByteOffset(long long byteOffset) const;
    virtual unsigned int getEditUnitFromSampleOffset(long long sampleOffset) const;

private:
    AudioOffsetCalculator() = default;

    MXFRational m_editRate{};
    MXFRational m_audioRate{};
    std::uint64_t m_bytesPerSample = 0;
    long long m_headerSize = 0;
    std::vector<UnitExtent> m_sequence; // per edit unit of the cadence: first sample, samples
    std::uint32_t m_sequenceLength = 0;
    std::uint32_t m_samplesPerSequence = 0;
};

// HD video: edit units of varying size located through the clip's picture table.
class HDVideoOffsetCalculator : public OffsetCalculator {
public:
    // OSKO_ERROR_PICTUREPOINTER "frames = n/m" when the table holds fewer pictures than frames.
    static std::shared_ptr<HDVideoOffsetCalculator> create(std::shared_ptr<MetadataPreprocessor> preprocessor);

    ByteExtent getExtentFromEditUnitExtent(const UnitExtent& units) const override;
    UnitExtent getEditUnitExtentFromExtent(const ByteExtent& bytes) const override;

private:
    explicit HDVideoOffsetCalculator(std::shared_ptr<MetadataPreprocessor> preprocessor);

    std::shared_ptr<MetadataPreprocessor> m_preprocessor;
    std::uint32_t m_frames = 0;
};

// Video whose edit units all have one size (SD, Zorv intra) after a header.
class SDVideoOffsetCalculator : public OffsetCalculator {
public:
    // OSKO_ERROR_DATA "picture edit unit size = n" for a size outside 1 to 2^31 - 1 (when there are
    // frames), "video header size = n" for a header outside 0 to 2^31 - 1.
    static std::shared_ptr<SDVideoOffsetCalculator> create(std::shared_ptr<MetadataPreprocessor> preprocessor);

    ByteExtent getExtentFromEditUnitExtent(const UnitExtent& units) const override;
    UnitExtent getEditUnitExtentFromExtent(const ByteExtent& bytes) const override;

private:
    SDVideoOffsetCalculator(std::uint32_t frames, long long headerSize, long long editUnitSize);

    std::uint32_t m_frames;
    long long m_headerSize;
    long long m_editUnitSize;
    long long m_lastOffset;
    long long m_lastSize;
};

// The real-time metadata file: edit units of one size after a header.
class RTMetaOffsetCalculator : public OffsetCalculator {
public:
    // OSKO_ERROR_DATA "real-time metadata edit unit size = n" outside 1 to 2^31 - 1, "real-time
    // metadata header size = n" outside 0 to 2^31 - 1.
    static std::shared_ptr<RTMetaOffsetCalculator> create(long long editUnitSize, long long headerSize);

    ByteExtent getExtentFromEditUnitExtent(const UnitExtent& units) const override;
    UnitExtent getEditUnitExtentFromExtent(const ByteExtent& bytes) const override;

private:
    RTMetaOffsetCalculator(long long editUnitSize, long long headerSize);

    long long m_editUnitSize;
    long long m_headerSize;
};

// The annuli of one essence file as contiguous block extents, in file order.
class AnnuliData {
public:
    virtual ~AnnuliData();

    // duration edit units, the first annulus clipBegin of them (a whole annulus when 0), every
    // further one referenceAnnulusLength. Failures OSKO_ERROR_INTERNAL: "clipBegin > duration",
    // "invalid reference annulus length", "invalid annuli array size"; OSKO_ERROR_DATA "annulus ends
    // before it starts" when the calculator's edit units do not ascend through the file.
    static std::shared_ptr<AnnuliData> createVideoAnnuliData(unsigned int duration, unsigned int clipBegin,
        unsigned int referenceAnnulusLength, std::shared_ptr<OffsetCalculator> calculator);
    // As above; every annulus end is rounded up to a block, and with constantPictureSize an annulus
    // whose successor's first picture does not start on a block ends one edit unit earlier.
    static std::shared_ptr<AnnuliData> createRTMetaAudioAnnuliData(unsigned int duration, unsigned int clipBegin,
        unsigned int referenceAnnulusLength, std::shared_ptr<OffsetCalculator> calculator, bool constantPictureSize,
        long long pictureHeaderSize, long long pictureEditUnitSize);

    virtual unsigned int getNumberOfAnnuli() const;
    // OSKO_ERROR_INTERNAL "annulus number = i/n" beyond the last.
    virtual const UnitExtent& getAnnulusBlocks(unsigned int annulus) const;
    // The number of annuli for a block at or past the end of the last; 0 when there are none.
    virtual unsigned int getAnnulusNumberFromBlock(unsigned int block) const;

private:
    AnnuliData() = default;
    static std::shared_ptr<AnnuliData> build(unsigned int duration, unsigned int clipBegin,
        unsigned int referenceAnnulusLength, const OffsetCalculator& calculator, bool roundEveryEndUp,
        bool constantPictureSize, long long pictureHeaderSize, long long pictureEditUnitSize);

    std::vector<UnitExtent> m_annuli;
};

} // namespace NS_ClipReader
} // namespace OSKOCORE
