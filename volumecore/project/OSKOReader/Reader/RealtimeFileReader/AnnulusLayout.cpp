// Offset calculators between byte, edit-unit and block ranges of a clip's essence files, and the
// annuli of each file as block ranges.
#include <Reader/AnnulusLayout.h>

#include <algorithm>
#include <string>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <Reader/MXFByteHelpers.h>
#include <Reader/MetadataPreprocessor.h>

namespace OSKOCORE {
namespace NS_ClipReader {

namespace {

// Rounds up: a single byte past a block boundary takes one more block, while an exact multiple
// takes none. Expects a count that is not negative.
long long annulusBlocksUp(long long bytes)
{
    return (bytes + BLOCK_SIZE - 1) / BLOCK_SIZE;
}

std::string annulusRationalText(const MXFRational& rate)
{
    return std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator);
}

// Sizes and header lengths of the essence files come from the clip's files. Below 2^31 bytes each,
// the offset of any 32-bit edit unit (size x edit unit + header) stays far inside 64 bits.
constexpr long long LAYOUT_SIZE_LIMIT = 1LL << 31;
// Audio samples are a few bytes; 2^16 keeps sample offsets (below 2^43) times bytes inside 64 bits.
constexpr unsigned int SAMPLE_SIZE_LIMIT = 1u << 16;

// Accepts values from lowest up to but not including 2^31. Callers pass 1 as lowest for sizes that
// are divided by later and 0 for header lengths, which may be empty.
void checkLayoutValue(long long value, long long lowest, const char* what)
{
    if (value >= lowest && value < LAYOUT_SIZE_LIMIT)
        return;
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_DATA, std::string(what) + " = " + std::to_string(value));
}

// Turns a half-open range into start and length. end must not lie below first, or the unsigned
// length would wrap to a huge count; callers compare the two beforehand where that could happen.
UnitExtent annulusUnitExtent(long long first, long long end)
{
    return UnitExtent{static_cast<unsigned int>(first), static_cast<unsigned int>(end - first)};
}

} // namespace

// Base conversions.

OffsetCalculator::~OffsetCalculator() = default;

// The conversions here rest on two methods that the calculators below supply for their own layout:
// edit units to bytes, and bytes to edit units.
ByteExtent OffsetCalculator::getExtentFromEditUnit(unsigned int editUnit) const
{
    return getExtentFromEditUnitExtent(UnitExtent{editUnit, 1});
}

ByteExtent OffsetCalculator::getExtentFromExtent(const ByteExtent& bytes) const
{
    return bytes;
}

// Widened before the multiplication, because a 32-bit block number times the block size can exceed
// 32 bits.
ByteExtent OffsetCalculator::getExtentFromBlockExtent(const UnitExtent& blocks) const
{
    return ByteExtent{static_cast<long long>(blocks.start) * BLOCK_SIZE, static_cast<long long>(blocks.length) * BLOCK_SIZE};
}

UnitExtent OffsetCalculator::getBlockExtentFromEditUnit(unsigned int editUnit) const
{
    return getBlockExtentFromExtent(getExtentFromEditUnit(editUnit));
}

UnitExtent OffsetCalculator::getBlockExtentFromEditUnitExtent(const UnitExtent& units) const
{
    return getBlockExtentFromExtent(getExtentFromEditUnitExtent(units));
}

// Gives the blocks that cover the bytes: the start rounds down and the end rounds up. A range from
// the middle of block 2 to the middle of block 5 gives blocks 2 to 5, and neighbouring ranges may
// share a block.
UnitExtent OffsetCalculator::getBlockExtentFromExtent(const ByteExtent& bytes) const
{
    return annulusUnitExtent(bytes.start / BLOCK_SIZE, annulusBlocksUp(bytes.start + bytes.length));
}

// Gives the blocks lying wholly inside the bytes: the start rounds up and the end rounds down.
// From the middle of block 2 to the middle of block 5 that is blocks 3 and 4. A range that holds
// no whole block gives length 0 at the rounded-up start.
UnitExtent OffsetCalculator::getContainedBlockExtentFromExtent(const ByteExtent& bytes) const
{
    const long long first = annulusBlocksUp(bytes.start);
    const long long end = (bytes.start + bytes.length) / BLOCK_SIZE;
    return end > first ? annulusUnitExtent(first, end) : UnitExtent{static_cast<unsigned int>(first), 0};
}

UnitExtent OffsetCalculator::getBlockExtentFromBlockExtent(const UnitExtent& blocks) const
{
    return blocks;
}

UnitExtent OffsetCalculator::getEditUnitExtentFromEditUnit(unsigned int editUnit) const
{
    return UnitExtent{editUnit, 1};
}

UnitExtent OffsetCalculator::getEditUnitExtentFromEditUnitExtent(const UnitExtent& units) const
{
    return units;
}

// An edit unit cut by either edge of the blocks is left out, since the byte conversion counts
// whole units.
UnitExtent OffsetCalculator::getEditUnitExtentFromBlockExtent(const UnitExtent& blocks) const
{
    return getEditUnitExtentFromExtent(getExtentFromBlockExtent(blocks));
}

// Audio.

std::shared_ptr<AudioOffsetCalculator> AudioOffsetCalculator::create(
    const MXFRational& editRate, const MXFRational& audioRate, unsigned int bytesPerSample, long long headerSize)
{
    std::shared_ptr<AudioOffsetCalculator> calculator(new AudioOffsetCalculator());
    // The checks below compare numerator and denominator exactly, so the rates are normalized
    // first.
    calculator->m_editRate = MXF::normalizeMXFRational(editRate);
    const MXFRational& edit = calculator->m_editRate;
    const bool wholeRate = (edit.numerator == 25 || edit.numerator == 50) && edit.denominator == 1;
    const bool dropRate = (edit.numerator == 24000 || edit.numerator == 30000 || edit.numerator == 60000) &&
        edit.denominator == 1001;
    if (!wholeRate && !dropRate)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, "edit rate = " + annulusRationalText(edit));
    calculator->m_audioRate = MXF::normalizeMXFRational(audioRate);
    const MXFRational& audio = calculator->m_audioRate;
    if (audio.numerator != 48000 || audio.denominator != 1)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, "audio rate = " + annulusRationalText(audio));
    if (bytesPerSample == 0 || bytesPerSample > SAMPLE_SIZE_LIMIT)
        throw SDKException(
            __FILE__, __LINE__, OSKO_ERROR_INTERNAL, "bytes per audio sample = " + std::to_string(bytesPerSample));
    checkLayoutValue(headerSize, 0, "audio header size");
    calculator->m_bytesPerSample = bytesPerSample;
    calculator->m_headerSize = headerSize;

    // At 30000/1001 an edit unit lasts 1601.6 samples, so counts repeat over five units that add
    // up to 8008; at 60000/1001 it is 800.8, and five units make 4004. The other accepted rates
    // come out whole, such as 1920 at 25 and 2002 at 24000/1001, and need a sequence of one.
    std::vector<unsigned int> samples;
    if (edit.numerator == 30000)
        samples = {1602, 1601, 1602, 1601, 1602};
    else if (edit.numerator == 60000)
        samples = {801, 801, 800, 801, 801};
    else
        samples = {static_cast<unsigned int>(edit.denominator * audio.numerator / audio.denominator / edit.numerator)};
    // Running total: each entry stores where its unit begins within the sequence, and the final
    // value is the sequence's length in samples.
    unsigned int start = 0;
    for (const unsigned int count : samples) {
        calculator->m_sequence.push_back(UnitExtent{start, count});
        start += count;
    }
    calculator->m_sequenceLength = static_cast<std::uint32_t>(samples.size());
    calculator->m_samplesPerSequence = start;
    return calculator;
}

// Whole sequences plus the start inside the current one. At 30000/1001 edit unit 7 is one sequence
// of 8008 samples plus the start of the third entry, 3203, giving 11211.
long long AudioOffsetCalculator::sampleOffsetFromEditUnit(unsigned int editUnit) const
{
    return static_cast<long long>(editUnit / m_sequenceLength) * m_samplesPerSequence +
        m_sequence[editUnit % m_sequenceLength].start;
}

long long AudioOffsetCalculator::getSampleOffset(unsigned int editUnit) const
{
    return sampleOffsetFromEditUnit(editUnit);
}

// Offsets inside the header count as sample 0, and an offset in the middle of a sample rounds down
// to that sample.
long long AudioOffsetCalculator::sampleOffsetFromByteOffset(long long byteOffset) const
{
    if (byteOffset < m_headerSize)
        return 0;
    return (byteOffset - m_headerSize) / static_cast<long long>(m_bytesPerSample);
}

// The reverse of sampleOffsetFromEditUnit: any sample of a unit gives that unit. Sample 11211 at
// 30000/1001 leaves 3203 after one sequence; the first two entries end at or before it, so the
// result is 5 + 2 = 7.
unsigned int AudioOffsetCalculator::getEditUnitFromSampleOffset(long long sampleOffset) const
{
    const long long q = sampleOffset / m_samplesPerSequence;
    const long long r = sampleOffset % m_samplesPerSequence;
    unsigned int i = 0;
    while (i < m_sequenceLength && m_sequence[i].start + m_sequence[i].length <= r)
        ++i;
    return static_cast<unsigned int>(static_cast<long long>(m_sequenceLength) * q + i);
}

// Returns 0 where units have equal sample counts, otherwise the place in the five-unit cycle
// counted from 1, so that 0 stays distinct.
unsigned int AudioOffsetCalculator::getAudioSequence(unsigned int editUnit) const
{
    return m_sequenceLength == 1 ? 0 : editUnit % m_sequenceLength + 1;
}

unsigned int AudioOffsetCalculator::getNumberOfAudioSamples(unsigned int editUnit) const
{
    return m_sequence[editUnit % m_sequenceLength].length;
}

// The length is the distance between two computed positions, because units differ in size: the
// first two at 30000/1001 span 3203 samples, not twice 1602.
ByteExtent AudioOffsetCalculator::getExtentFromEditUnitExtent(const UnitExtent& units) const
{
    const long long bytes = static_cast<long long>(m_bytesPerSample);
    const long long first = sampleOffsetFromEditUnit(units.start);
    return ByteExtent{first * bytes + m_headerSize,
                      (sampleOffsetFromEditUnit(units.start + units.length) - first) * bytes};
}

// Counts the edit units lying wholly inside the bytes. At 30000/1001 with 2 bytes per sample and
// no header, bytes 0 to 6406 hold units 0 and 1, while an end at 6000 cuts unit 1 and leaves one
// unit.
UnitExtent AudioOffsetCalculator::getEditUnitExtentFromExtent(const ByteExtent& bytes) const
{
    const long long sample = static_cast<long long>(m_bytesPerSample);
    const auto endOf = [this](unsigned int editUnit) {
        const ByteExtent x = getExtentFromEditUnit(editUnit);
        return x.start + x.length;
    };
    unsigned int first = 0;
    if (bytes.start >= m_headerSize) {
        first = getEditUnitFromSampleOffset((bytes.start - m_headerSize) / sample);
        // The start falls inside this unit, so the first whole one is the next.
        if (getExtentFromEditUnit(first).start < bytes.start)
            ++first;
    }
    const long long end = bytes.start + bytes.length;
    // Besides catching ranges without a whole unit, this keeps end - 1 at or past the header, so
    // the sample offset below is not negative.
    if (bytes.length < sample || end < endOf(0))
        return UnitExtent{first, 0};
    // Looks up the last byte rather than the end, so an end exactly on a unit boundary belongs to
    // the unit before it.
    const unsigned int last = getEditUnitFromSampleOffset((end - 1 - m_headerSize) / sample);
    const unsigned int partial = end < endOf(last) ? 1 : 0;
    // Compared before subtracting, as the unsigned count below would wrap. last - partial cannot
    // wrap: for unit 0 the check above has already made partial 0.
    if (last - partial < first)
        return UnitExtent{first, 0};
    return UnitExtent{first, last - partial - first + 1};
}

// HD video.

HDVideoOffsetCalculator::HDVideoOffsetCalculator(std::shared_ptr<MetadataPreprocessor> preprocessor)
    : m_preprocessor(std::move(preprocessor))
    , m_frames(m_preprocessor->getNumberOfFrames(true))
{
}

std::shared_ptr<HDVideoOffsetCalculator> HDVideoOffsetCalculator::create(
    std::shared_ptr<MetadataPreprocessor> preprocessor)
{
    std::shared_ptr<HDVideoOffsetCalculator> calculator(new HDVideoOffsetCalculator(std::move(preprocessor)));
    // Later lookups and searches run over the first m_frames entries of the picture table, so the
    // table must hold at least that many; extra entries are ignored.
    const std::size_t entries = calculator->m_preprocessor->getPictureTableArray().size();
    if (calculator->m_frames > entries)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_PICTUREPOINTER,
                           "frames = " + std::to_string(calculator->m_frames) + "/" + std::to_string(entries));
    return calculator;
}

namespace {

// Uses the allocated size, so the padding after the picture counts as part of the frame.
long long hdEntryEnd(const PictureTableElement& entry)
{
    return static_cast<long long>(entry.streamOffset) + entry.allocatedSize;
}

} // namespace

ByteExtent HDVideoOffsetCalculator::getExtentFromEditUnitExtent(const UnitExtent& units) const
{
    // A clip without frames has no end to point at: its only position is 0.
    if (m_frames == 0)
        return ByteExtent{0, 0};
    // Past the last frame the result is an empty extent at the end of that frame, not an error.
    if (units.start >= m_frames)
        return ByteExtent{hdEntryEnd(m_preprocessor->getPictureTable(m_frames - 1)), 0};
    const long long offset = static_cast<long long>(m_preprocessor->getPictureTable(units.start).streamOffset);
    if (units.length == 0)
        return ByteExtent{offset, 0};
    // Summed in 64 bits so a very large length cannot wrap; it is then clipped. With 10 frames,
    // start 8 and length 5 the last frame is 9.
    const std::uint64_t reach = static_cast<std::uint64_t>(units.start) + units.length;
    const unsigned int last = reach < m_frames ? static_cast<unsigned int>(reach - 1) : m_frames - 1;
    return ByteExtent{offset, hdEntryEnd(m_preprocessor->getPictureTable(last)) - offset};
}

// Finds the frames wholly inside the bytes by binary search, which needs the entries' ends to
// ascend. For frames at 0-10, 10-20 and 20-30, bytes 5 to 25 give frame 1 alone: frame 0 is cut at
// the start and frame 2 at the end.
UnitExtent HDVideoOffsetCalculator::getEditUnitExtentFromExtent(const ByteExtent& bytes) const
{
    if (m_frames == 0)
        return UnitExtent{0, 0};
    const std::vector<PictureTableElement>& table = m_preprocessor->getPictureTableArray();
    const auto begin = table.begin();
    const auto end = table.begin() + m_frames;
    const long long o = bytes.start;
    unsigned int first =
        static_cast<unsigned int>(std::partition_point(begin, end, [o](const PictureTableElement& entry) {
                                      return hdEntryEnd(entry) <= o;
                                  }) - begin);
    // The search found the first frame that ends after the start; if it also began before the
    // start it is cut, and counting begins with the next.
    if (first != m_frames && static_cast<long long>(table[first].streamOffset) < o)
        ++first;
    const long long stop = bytes.start + bytes.length;
    if (stop < hdEntryEnd(table[0]))
        return UnitExtent{first, 0};
    const unsigned int j = static_cast<unsigned int>(
        std::partition_point(begin, end, [stop](const PictureTableElement& entry) { return hdEntryEnd(entry) < stop; }) -
        begin);
    // When the range runs past the last frame the search returns m_frames, which is not a valid
    // table index here.
    const unsigned int h = j >= m_frames ? m_frames - 1 : j;
    const unsigned int partial = stop < hdEntryEnd(table[h]) ? 1 : 0;
    // The subtraction cannot wrap for h = 0, because ranges ending before the first frame's end
    // have already returned.
    if (h - partial < first)
        return UnitExtent{first, 0};
    return UnitExtent{first, h - partial - first + 1};
}

// Video of one edit-unit size.

SDVideoOffsetCalculator::SDVideoOffsetCalculator(std::uint32_t frames, long long headerSize, long long editUnitSize)
    : m_frames(frames)
    , m_headerSize(headerSize)
    , m_editUnitSize(editUnitSize)
    , m_lastOffset(frames == 0 ? headerSize : headerSize + editUnitSize * (frames - 1))
    , m_lastSize(frames == 0 ? 0 : editUnitSize)
{
}

// The edit unit size goes unchecked for a clip without frames, because the reverse conversion
// returns before dividing in that case.
std::shared_ptr<SDVideoOffsetCalculator> SDVideoOffsetCalculator::create(
    std::shared_ptr<MetadataPreprocessor> preprocessor)
{
    const std::uint32_t frames = preprocessor->getNumberOfFrames(true);
    const long long size = static_cast<long long>(preprocessor->getPictureEditUnitSize());
    // A size of 0 would divide by zero below.
    if (frames != 0)
        checkLayoutValue(size, 1, "picture edit unit size");
    checkLayoutValue(preprocessor->getVideoHeaderSize(), 0, "video header size");
    return std::shared_ptr<SDVideoOffsetCalculator>(
        new SDVideoOffsetCalculator(frames, preprocessor->getVideoHeaderSize(), size));
}

// Ranges are clipped to the clip's end. With a 20-byte header and 10 units of 100 bytes, start 8
// and length 5 begin at 820 and stop at 1020, so 200 bytes.
ByteExtent SDVideoOffsetCalculator::getExtentFromEditUnitExtent(const UnitExtent& units) const
{
    if (units.start >= m_frames)
        return ByteExtent{m_lastOffset + m_lastSize, 0};
    const long long offset = m_headerSize + m_editUnitSize * units.start;
    if (units.length == 0)
        return ByteExtent{offset, 0};
    if (static_cast<std::uint64_t>(units.start) + units.length < m_frames)
        return ByteExtent{offset, m_editUnitSize * units.length};
    return ByteExtent{offset, m_lastOffset + m_lastSize - offset};
}

// Counts whole units, with the first rounded up and the end rounded down. With a 20-byte header
// and 10 units of 100 bytes, bytes 100 to 450 give units 1 to 3, which occupy 120 to 420.
UnitExtent SDVideoOffsetCalculator::getEditUnitExtentFromExtent(const ByteExtent& bytes) const
{
    const long long end = bytes.start + bytes.length;
    if (m_frames == 0 || end < m_headerSize)
        return UnitExtent{0, 0};
    // No unit begins at or after this offset, so the empty result points just past the last one.
    if (bytes.start > m_lastOffset)
        return UnitExtent{m_frames, 0};
    const long long first =
        bytes.start < m_headerSize ? 0 : (bytes.start - m_headerSize + m_editUnitSize - 1) / m_editUnitSize;
    // Exclusive end. An end inside the last unit drops that unit; an end at or past the clip's end
    // keeps the full count.
    long long stop = m_frames;
    if (end < m_lastOffset)
        stop = (end - m_headerSize) / m_editUnitSize;
    else if (end < m_lastOffset + m_lastSize)
        stop = m_frames - 1;
    // Happens when the range lies inside one unit: in the same layout bytes 130 to 200 give first
    // = 2 and stop = 1.
    if (stop < first)
        return UnitExtent{static_cast<unsigned int>(first), 0};
    return annulusUnitExtent(first, stop);
}

// Real-time metadata.

RTMetaOffsetCalculator::RTMetaOffsetCalculator(long long editUnitSize, long long headerSize)
    : m_editUnitSize(editUnitSize)
    , m_headerSize(headerSize)
{
}

// The size must be at least 1, as the conversion from bytes divides by it.
std::shared_ptr<RTMetaOffsetCalculator> RTMetaOffsetCalculator::create(long long editUnitSize, long long headerSize)
{
    checkLayoutValue(editUnitSize, 1, "real-time metadata edit unit size");
    checkLayoutValue(headerSize, 0, "real-time metadata header size");
    return std::shared_ptr<RTMetaOffsetCalculator>(new RTMetaOffsetCalculator(editUnitSize, headerSize));
}

// There is no frame count here, so units beyond the clip's end get an extent all the same;
// limiting them is up to the caller.
ByteExtent RTMetaOffsetCalculator::getExtentFromEditUnitExtent(const UnitExtent& units) const
{
    return ByteExtent{m_headerSize + m_editUnitSize * units.start, m_editUnitSize * units.length};
}

UnitExtent RTMetaOffsetCalculator::getEditUnitExtentFromExtent(const ByteExtent& bytes) const
{
    const long long o = bytes.start;
    const long long first = o < m_headerSize ? 0 : (o + m_editUnitSize - m_headerSize - 1) / m_editUnitSize;
    // These two conditions keep the count below from going negative. A long enough range may still
    // hold no whole unit: with size 100 and header 20, bytes 50 to 200 give 1 - 1 = 0.
    if (bytes.length < m_editUnitSize || o + bytes.length < m_headerSize)
        return UnitExtent{static_cast<unsigned int>(first), 0};
    return UnitExtent{static_cast<unsigned int>(first),
                      static_cast<unsigned int>((o + bytes.length - m_headerSize) / m_editUnitSize - first)};
}

// Annuli.

AnnuliData::~AnnuliData() = default;

// Inner annuli end rounded down, so a block shared by the pictures on both sides of a boundary
// goes to the later annulus.
std::shared_ptr<AnnuliData> AnnuliData::createVideoAnnuliData(unsigned int duration, unsigned int clipBegin,
    unsigned int referenceAnnulusLength, std::shared_ptr<OffsetCalculator> calculator)
{
    return build(duration, clipBegin, referenceAnnulusLength, *calculator, false, false, 0, 0);
}

// Here inner ends round up, so a shared block goes to the earlier annulus and that annulus's
// closing unit is complete in it. The picture sizes serve to decide which unit closes an annulus.
std::shared_ptr<AnnuliData> AnnuliData::createRTMetaAudioAnnuliData(unsigned int duration, unsigned int clipBegin,
    unsigned int referenceAnnulusLength, std::shared_ptr<OffsetCalculator> calculator, bool constantPictureSize,
    long long pictureHeaderSize, long long pictureEditUnitSize)
{
    return build(duration, clipBegin, referenceAnnulusLength, *calculator, true, constantPictureSize,
                 pictureHeaderSize, pictureEditUnitSize);
}

// Splits the clip into annuli of referenceAnnulusLength edit units, the first holding clipBegin
// units when that is not 0 and the last taking what is left. Duration 10, clipBegin 3 and length 4
// give 3, 4 and 3 units.
std::shared_ptr<AnnuliData> AnnuliData::build(unsigned int duration, unsigned int clipBegin,
    unsigned int referenceAnnulusLength, const OffsetCalculator& calculator, bool roundEveryEndUp,
    bool constantPictureSize, long long pictureHeaderSize, long long pictureEditUnitSize)
{
    assertionCheck(__FILE__, __LINE__, duration >= clipBegin, OSKO_ERROR_INTERNAL, "clipBegin > duration");
    const unsigned int length = referenceAnnulusLength;
    assertionCheck(__FILE__, __LINE__, length != 0, OSKO_ERROR_INTERNAL, "invalid reference annulus length");
    std::shared_ptr<AnnuliData> annuli(new AnnuliData());
    if (duration == 0)
        return annuli;
    const unsigned int expected =
        clipBegin != 0 ? (duration + length - clipBegin - 1) / length + 1 : (duration + length - 1) / length;

    // Blocks lying wholly ahead of edit unit 0 belong to no annulus; one that the header shares
    // with unit 0 is in the first.
    long long start = calculator.getExtentFromEditUnit(0).start / BLOCK_SIZE;
    unsigned int consumed = 0;
    unsigned int held = clipBegin != 0 ? clipBegin : length;
    while (consumed < duration) {
        long long end = 0;
        if (static_cast<std::uint64_t>(consumed) + held < duration) {
            unsigned int closing = consumed + held - 1;
            // The picture at this boundary ends inside a block, which the video annuli leave to
            // the next annulus. The matching audio or metadata unit is therefore left to the next
            // annulus too.
            if (constantPictureSize && (pictureHeaderSize + pictureEditUnitSize * (consumed + held)) % BLOCK_SIZE != 0)
                --closing;
            const ByteExtent x = calculator.getExtentFromEditUnit(closing);
            end = roundEveryEndUp ? annulusBlocksUp(x.start + x.length) : (x.start + x.length) / BLOCK_SIZE;
        } else {
            // The last annulus rounds up in either mode, so the clip's final bytes are covered.
            // held shrinks to the rest, which makes consumed reach duration exactly and ends the
            // loop.
            const ByteExtent x = calculator.getExtentFromEditUnit(duration - 1);
            end = annulusBlocksUp(x.start + x.length);
            held = duration - consumed;
        }
        // Offsets from the clip's picture table that do not ascend would wrap the block count.
        if (end < start)
            throw SDKException(__FILE__, __LINE__, OSKO_ERROR_DATA, std::string("annulus ends before it starts"));
        annuli->m_annuli.push_back(annulusUnitExtent(start, end));
        // The next annulus begins where this one ends, so the block ranges have no gaps and no
        // overlaps. getAnnulusNumberFromBlock depends on that order.
        start = end;
        consumed += held;
        held = length;
    }
    assertionCheck(__FILE__, __LINE__, annuli->m_annuli.size() == expected, OSKO_ERROR_INTERNAL,
                   "invalid annuli array size");
    return annuli;
}

unsigned int AnnuliData::getNumberOfAnnuli() const
{
    return static_cast<unsigned int>(m_annuli.size());
}

// The reference points into this object and must not outlive it.
const UnitExtent& AnnuliData::getAnnulusBlocks(unsigned int annulus) const
{
    if (annulus >= m_annuli.size())
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                           "annulus number = " + std::to_string(annulus) + "/" + std::to_string(m_annuli.size()));
    return m_annuli[annulus];
}

// Counts the annuli that end at or before the block. For annuli covering blocks 0-4 and 5-8, block
// 5 gives 1 and block 9 gives 2, a number getAnnulusBlocks refuses. Blocks ahead of the first
// annulus give 0, as does an empty list.
unsigned int AnnuliData::getAnnulusNumberFromBlock(unsigned int block) const
{
    if (m_annuli.empty())
        return 0;
    const auto found = std::partition_point(m_annuli.begin(), m_annuli.end(), [block](const UnitExtent& annulus) {
        return static_cast<std::uint64_t>(annulus.start) + annulus.length <= block;
    });
    return static_cast<unsigned int>(found - m_annuli.begin());
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
