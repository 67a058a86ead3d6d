// D10AudioRenderer: the D-10 8-channel AES3 sound element.
#include <Reader/D10EditUnitRenderer.h>

#include <algorithm>
#include <cstring>
#include <string>

#include <klvmxf/labels/MXFD10Keys.h>
#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <Reader/MXFByteHelpers.h>

#include "ElementWrapping.h"

namespace OSKOCORE {
namespace NS_ClipReader {

namespace {

constexpr long long D10_SOUND_GRID = 512;
constexpr unsigned D10_SOUND_HEADER_SIZE = 4;
// Four bytes per channel whatever the source sample size, as each sample travels in a 32-bit word.
constexpr unsigned D10_SOUND_SAMPLE_SIZE = 4 * D10AudioRenderer::ELEMENT_CHANNELS;
constexpr unsigned char D10_SOUND_FILL_KEY_VERSION = 1;

// The reflected form of x^8 + x^4 + x^3 + x^2 + 1, for bits taken least significant first.
constexpr unsigned char D10_CRCC_REFLECTED_POLYNOMIAL = 0xB8;

// Entry n is the CRC register after eight single-bit steps starting from n. For 0x80, seven shifts
// leave 1 and the eighth gives 0xB8. The static is built on the first call and shared from then
// on.
const std::array<unsigned char, 256>& d10CrccTable()
{
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> made{};
        for (unsigned value = 0; value < 256; ++value) {
            unsigned crc = value;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) != 0 ? (crc >> 1) ^ D10_CRCC_REFLECTED_POLYNOMIAL : crc >> 1;
            made[value] = static_cast<unsigned char>(crc);
        }
        return made;
    }();
    return table;
}

// Folds the word onto its lowest bit by XOR and returns 1 for an odd number of ones: 7 has three
// and gives 1.
unsigned d10EvenParityBit(std::uint32_t bits)
{
    bits ^= bits >> 16;
    bits ^= bits >> 8;
    bits ^= bits >> 4;
    bits ^= bits >> 2;
    bits ^= bits >> 1;
    return bits & 1;
}

} // namespace

// Takes one table step per byte, starting from 0xFF, which is also the result for empty input.
unsigned char D10AudioRenderer::channelStatusCrc(const unsigned char* bytes, std::size_t size)
{
    const std::array<unsigned char, 256>& table = d10CrccTable();
    unsigned char crc = 0xFF;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[crc ^ bytes[i]];
    return crc;
}

std::shared_ptr<D10AudioRenderer> D10AudioRenderer::create(std::uint32_t numberOfChannels, std::uint32_t sampleSize,
                                                           const std::vector<bool>& nonAudio)
{
    return std::shared_ptr<D10AudioRenderer>(new D10AudioRenderer(numberOfChannels, sampleSize, nonAudio));
}

D10AudioRenderer::D10AudioRenderer(std::uint32_t numberOfChannels, std::uint32_t sampleSize,
                                   const std::vector<bool>& nonAudio)
    : m_numberOfChannels(numberOfChannels), m_sampleSize(sampleSize)
{
    // The multiplexer reads samples as either two or three bytes, so other sizes are refused here.
    if (sampleSize != 2 && sampleSize != 3)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                           "audio sample size = " + std::to_string(sampleSize));
    // Status blocks are prepared once for all element channels, including those without sound;
    // rendering just picks bits from them. Channels beyond the end of nonAudio count as PCM.
    for (unsigned channel = 0; channel < ELEMENT_CHANNELS; ++channel) {
        std::array<unsigned char, STATUS_BLOCK_SIZE>& block = m_channelStatus[channel];
        const bool notPcm = channel < nonAudio.size() && nonAudio[channel];
        // Professional use, non-audio flag, no emphasis, locked, 48 kHz; two-channel mode.
        block[0] = static_cast<unsigned char>(0x85 | (notPcm ? 0x02 : 0x00));
        block[1] = 0x08;
        block[2] = 0x00;
        block[4] &= 0xC3;
        // Bytes 6-13, 14-17 and 18-21 unreliable.
        block[22] = 0xE0;
        // Has to come last, as the checksum covers all the bytes before it.
        block[23] = channelStatusCrc(block.data(), STATUS_BLOCK_SIZE - 1);
    }
}

D10AudioRenderer::~D10AudioRenderer() = default;

long long D10AudioRenderer::getElementSize(std::uint32_t samples)
{
    // Widened before multiplying to avoid 32-bit overflow. For 1920 samples of 8 channels the
    // value is 4 + 1920 * 32 = 61444 bytes.
    return wrappedElementSize(D10_SOUND_HEADER_SIZE + static_cast<unsigned long long>(samples) * D10_SOUND_SAMPLE_SIZE,
                              D10_SOUND_GRID);
}

long long D10AudioRenderer::renderEditUnit(const std::vector<const unsigned char*>& channels, unsigned char* out,
                                           std::uint32_t samples, std::uint32_t fiveSequenceCount,
                                           std::int64_t sampleOffset) const
{
    // The element header stores the sample count in 16 bits, so a larger count cannot be
    // expressed.
    if (samples > 0xFFFF)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_DATA, "audio samples = " + std::to_string(samples));
    const long long valueLength = D10_SOUND_HEADER_SIZE + static_cast<long long>(samples) * D10_SOUND_SAMPLE_SIZE;
    std::memcpy(out, D10_SOUND_ELEMENT.data(), KLVKey::SIZE);
    MXF::setLength(valueLength, 4, out + KLVKey::SIZE);
    // The remainder of a negative offset is negative in C++; adding one block and reducing again
    // brings it into range. An offset of -1 becomes the last frame of a status block.
    const std::int64_t position = ((sampleOffset % STATUS_BLOCK_FRAMES) + STATUS_BLOCK_FRAMES) % STATUS_BLOCK_FRAMES;
    multiplexD10Audio(channels, out + WRAPPED_ELEMENT_HEADER_SIZE, samples, fiveSequenceCount,
                      static_cast<unsigned>(position));
    const long long elementSize = WRAPPED_ELEMENT_HEADER_SIZE + valueLength;
    return elementSize + MXF::addFiller(elementSize, out + elementSize, D10_SOUND_FILL_KEY_VERSION, D10_SOUND_GRID, 0);
}

// Writes the 4-byte header, with the sample count low byte first, then one 32-bit word per channel
// for each sample. Pointers in channels that are carried must each address samples * m_sampleSize
// bytes.
void D10AudioRenderer::multiplexD10Audio(const std::vector<const unsigned char*>& channels, unsigned char* out,
                                         std::uint32_t samples, std::uint32_t fiveSequenceCount,
                                         unsigned statusPosition) const
{
    out[0] = static_cast<unsigned char>(0x80 | (fiveSequenceCount & 0x07));
    out[1] = static_cast<unsigned char>(samples & 0xFF);
    out[2] = static_cast<unsigned char>((samples >> 8) & 0xFF);
    out[3] = 0xFF;
    unsigned char* word = out + D10_SOUND_HEADER_SIZE;
    // The smallest of the three counts guards the access to channels; words beyond it carry
    // silence but keep their channel number, status and parity.
    const std::uint32_t carried =
        std::min<std::uint32_t>({m_numberOfChannels, ELEMENT_CHANNELS, static_cast<std::uint32_t>(channels.size())});
    for (std::uint32_t s = 0; s < (samples & 0xFFFF); ++s) {
        const unsigned k = (statusPosition + s) % STATUS_BLOCK_FRAMES;
        for (unsigned j = 0; j < ELEMENT_CHANNELS; ++j, word += 4) {
            std::uint32_t v = 0;
            if (j < carried) {
                const unsigned char* sample = channels[j] + static_cast<std::size_t>(s) * m_sampleSize;
                // 16-bit samples are moved to the top of the 24-bit field, so bytes 0x34 0x12
                // become 0x123400 and the level is kept.
                v = m_sampleSize == 2 ? (std::uint32_t{sample[0]} << 8 | std::uint32_t{sample[1]} << 16)
                                      : (std::uint32_t{sample[0]} | std::uint32_t{sample[1]} << 8 |
                                         std::uint32_t{sample[2]} << 16);
            }
            // One status bit goes out per frame, lowest bit first: frame 10 takes bit 2 of byte 1.
            const unsigned statusBit = (m_channelStatus[j][k / 8] >> (k % 8)) & 1;
            // Bits 0-2 hold the channel, bit 3 marks the start of a status block, bits 4-27 hold
            // the sample and bit 30 the status. Channel 1 at k = 0 with sample 0x123400 and status
            // 1 gives 0x41234009.
            std::uint32_t bits = j | (k == 0 ? 0x08u : 0u) | (v & 0xFFFFFFu) << 4 | std::uint32_t{statusBit} << 30;
            // Shifting by 4 leaves the channel number and block start out of the parity. Bit 31 is
            // still 0 here, so setting it makes the number of ones in bits 4-31 even.
            bits |= std::uint32_t{d10EvenParityBit(bits >> 4)} << 31;
            // Storing byte by byte gives least significant byte first on any host.
            word[0] = static_cast<unsigned char>(bits);
            word[1] = static_cast<unsigned char>(bits >> 8);
            word[2] = static_cast<unsigned char>(bits >> 16);
            word[3] = static_cast<unsigned char>(bits >> 24);
        }
    }
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
