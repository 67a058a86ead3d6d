// Real-time metadata samples of MP4 clips: header items (LTC, UMID) and the KLV sets area.
#include "movapi/RealtimeMetadataSampleParser.h"

#include <array>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <boost/numeric/conversion/cast.hpp>

#include <discmeta/RoundedTimecodeBaseIndex.h>
#include <klvmxf/ErrorHandler.h>
#include <klvmxf/InputLocator.h>
#include <klvmxf/KLVBERLength.h>
#include <klvmxf/KLVParseError.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/AcquisitionMetadata.h>
#include <nalo/MXFAcquisitionMetadataModelParser.h>
#include <util/assertion.h>
#include <util/null_deleter.h>
#include <util/vector_istream.h>

namespace {

constexpr std::uint16_t LTC_TAG = 0xF001;
constexpr std::uint16_t UMID_TAG = 0xF002;
// The least that decodeLtc needs, since it reads bytes 0 to 15; longer values are accepted and the
// excess ignored.
constexpr std::size_t LTC_VALUE_SIZE = 16;
// The fixed header: header size, an unread word, sets area size, trailing area size.
constexpr std::uint16_t FIXED_HEADER_SIZE = 8;
constexpr std::size_t KEY_SIZE = 16;

// Calls endStream on every way out of a sample.
class StreamGuard {
public:
    // The handler is given the locator itself, so the locator must be declared before the guard;
    // it is then still alive when the destructor calls endStream.
    StreamGuard(ErrorHandler* handler, InputLocator const& locator) : handler_(handler)
    {
        if (handler_ != nullptr) {
            handler_->setLocator(locator);
            handler_->startStream();
        }
    }
    ~StreamGuard()
    {
        if (handler_ != nullptr)
            handler_->endStream();
    }
    // A copy would call endStream a second time for the same sample.
    StreamGuard(StreamGuard const&) = delete;
    StreamGuard& operator=(StreamGuard const&) = delete;

private:
    ErrorHandler* handler_;
};

// Throws even when the handler's fatalError returns, so code after a failed check can rely on its
// condition.
[[noreturn]] void fatal(ErrorHandler* handler, char const* text)
{
    if (handler != nullptr)
        handler->fatalError(E_MP4_INVALID_REALTIME_DATA, text);
    throw std::runtime_error(text);
}

void fatalUnless(bool condition, ErrorHandler* handler, char const* text)
{
    if (!condition)
        fatal(handler, text);
}

std::uint16_t readUInt16(std::istream& in)
{
    unsigned char const high = static_cast<unsigned char>(in.get());
    unsigned char const low = static_cast<unsigned char>(in.get());
    // One test after both reads is enough: get() at the end returns EOF, which the cast turns into
    // 0xFF, but it also spoils the stream state, so that byte is never used.
    util::assertion_check(in.good(), "successful get()");
    return static_cast<std::uint16_t>((high << 8) | low);
}

// Packs a number below 100 into two decimal digits, 29 becoming 0x29. Callers check the range
// first.
unsigned char bcd(unsigned value) { return static_cast<unsigned char>(((value / 10) << 4) | (value % 10)); }

bool bit(unsigned char byte, int index) { return ((byte >> index) & 1) != 0; }

void setBit(unsigned char& byte, int index, bool value)
{
    if (value)
        byte = static_cast<unsigned char>(byte | (1 << index));
    else
        byte = static_cast<unsigned char>(byte & ~(1 << index));
}

// The LTC item's value as the SMPTE 12M packed time code with binary groups. Rates above 30 are
// halved until they are a base rate; the bit the last halving drops from the frame number is the
// field phase.
std::array<unsigned char, 8> decodeLtc(std::vector<char> const& value)
{
    // Goes through unsigned char because a plain char may be signed, and bytes from 0x80 up would
    // then spread their sign into the wider sums below.
    auto const d = [&value](std::size_t i) { return static_cast<unsigned char>(value[i]); };
    std::array<unsigned char, 8> t{};
    // Bits 7 and 6 of the frames byte are the colour-frame and drop-frame flags of the packed time
    // code. They are set first, and the frame digits are merged in later with an OR.
    setBit(t[0], 7, bit(d(0), 6));
    setBit(t[0], 6, bit(d(0), 0));

    // The limits keep the tens digit inside its bit field, leaving the flag bits above it clear:
    // 29 hours gives 0x29 with bits 6 and 7 free, 79 minutes or seconds gives 0x79 with bit 7
    // free.
    util::assertion_check(d(1) < 30, "valid tens");
    t[3] = bcd(d(1));
    util::assertion_check(d(2) < 80, "valid tens");
    t[2] = bcd(d(2));
    util::assertion_check(d(3) < 80, "valid tens");
    t[1] = bcd(d(3));

    unsigned frame = (unsigned(d(4)) << 8) | d(5);
    unsigned rate = (unsigned(d(6)) << 8) | d(7);
    bool phase = bit(d(0), 7);
    if (rate >= 31) {
        unsigned keptRate = 0;
        unsigned keptFrame = 0;
        // Frame 45 at rate 60 becomes frame 22 at rate 30, and the odd 45 sets the phase. Frame
        // 101 at rate 120 takes two rounds, 50 at 60 and then 25 at 30; the phase comes from the
        // last round's 50 and is clear.
        do {
            keptRate = rate;
            keptFrame = frame;
            rate /= 2;
            frame /= 2;
        } while (keptRate > 61);
        phase = (keptFrame & 1) != 0;
    }

    // The cast throws for a frame number above 255 instead of cutting it down to one that might
    // pass the next check. Below 40 the tens digit is at most 3 and stays clear of the two flags
    // already in t[0].
    unsigned char const frames = boost::numeric_cast<unsigned char>(frame);
    util::assertion_check(frames < 40, "valid tens");
    t[0] = static_cast<unsigned char>(t[0] | bcd(frames));

    if (roundedTimecodeBaseIndex(rate & 0xFF) == 1)
        setBit(t[3], 7, phase); // bit 59 at 25 frames
    else
        setBit(t[1], 7, phase); // bit 27 at 24 and 30 frames

    // The flag bits are written after the phase and replace it where they land on the same bit:
    // bit 7 of t[1] when this is set, bit 7 of t[3] when it is not.
    bool const flagLayout = bit(d(0), 5);
    if (flagLayout)
        setBit(t[1], 7, bit(d(9), 7));
    setBit(t[2], 7, bit(d(10), 7));
    setBit(t[3], 6, bit(d(11), 7));
    if (!flagLayout)
        setBit(t[3], 7, bit(d(11), 6));
    // The four binary group bytes are copied unchanged behind the time digits.
    for (std::size_t i = 0; i < 4; ++i)
        t[4 + i] = d(12 + i);
    return t;
}

bool keyStartsAt(std::vector<char> const& sets, std::uint64_t offset)
{
    static constexpr unsigned char prefix[4] = {0x06, 0x0E, 0x2B, 0x34};
    // The first test keeps the subtraction from wrapping, so any offset may be passed, including
    // one past the end. A key must be there in full, though only its first four bytes are
    // compared.
    if (offset > sets.size() || sets.size() - offset < KEY_SIZE)
        return false;
    for (std::size_t i = 0; i < 4; ++i)
        if (static_cast<unsigned char>(sets[offset + i]) != prefix[i])
            return false;
    return true;
}

// Walks the sets: every set must start with a key and the last must end at the end of the area.
// A set whose length is written as a plain four-byte integer is rewritten in place into the
// three-byte long form that the acquisition-metadata parser expects.
void scanSets(RealtimeMetadataReportContext& context, std::vector<char>& sets)
{
    ErrorHandler* const handler = context.handler;
    std::uint64_t const size = sets.size();
    util::vector_istream in(sets);
    std::uint64_t offset = 0;
    for (;;) {
        // An empty area fails here as well. Each round moves the offset forward by at least a key
        // and a length byte, so the walk ends.
        fatalUnless(keyStartsAt(sets, offset), handler, "realtime metadata sets don't start with a KLVKey");
        // The previous length read may have failed, and a failed stream would ignore the seek.
        in.clear();
        in.seekg(static_cast<std::streamoff>(offset + KEY_SIZE));
        auto const [length, form] = klvutil::parseBERLength(in, nullptr);
        bool const longForm = form != 0x01;
        unsigned char const firstLengthByte = longForm ? form : static_cast<unsigned char>(length);
        // Reported once per context, not once per set or sample, because the flag lives in the
        // context. The walk goes on, since the form alone doesn't make the set unreadable.
        if (!context.lengthFormReported && firstLengthByte != 0x83) {
            if (handler != nullptr)
                handler->error(E_MP4_INVALID_REALTIME_DATA, "invalid realtime metadata set length form");
            context.lengthFormReported = true;
        }

        // The length field was read inside the area, so this start is at most `size`.
        std::uint64_t const valueStart = offset + KEY_SIZE + (longForm ? 1 + (form & 0x7F) : 1);
        // Compared by subtraction because adding a huge length to the start could wrap. A value
        // that doesn't fit gives size + 1, which is neither the end of the area nor a place where
        // a key can start.
        bool const fits = length <= size - valueStart;
        std::uint64_t const next = fits ? valueStart + length : size + 1;
        if (next == size)
            return;
        if (keyStartsAt(sets, next)) {
            offset = next;
            continue;
        }
        // The BER reading led nowhere, so the length is tried as a plain integer. Its first byte
        // is 0 for any length the limit below allows, which reads as the short form, so a long
        // form can't be this case.
        fatalUnless(!longForm, handler, "realtime metadata sets don't start with a KLVKey");

        in.clear();
        in.seekg(static_cast<std::streamoff>(offset + KEY_SIZE));
        std::uint32_t const high = readUInt16(in);
        std::uint32_t const low = readUInt16(in);
        std::uint64_t const fourByteLength = (std::uint64_t(high) << 16) | low;
        std::uint64_t const after = offset + KEY_SIZE + 4 + fourByteLength;
        fatalUnless(after == size || keyStartsAt(sets, after), handler,
                    "realtime metadata sets don't start with a KLVKey");
        // A length below 0x1000000 has a zero top byte, so overwriting that byte loses nothing: 00
        // 00 01 20 becomes 83 00 01 20, still 288 and still four bytes long, and no later offset
        // moves.
        fatalUnless(fourByteLength < 0x1000000, handler, "invalid realtime metadata set length");
        sets[offset + KEY_SIZE] = static_cast<char>(0x83);
        if (after == size)
            return;
        offset = after;
    }
}

void parseSets(RealtimeMetadataReportContext& context, std::vector<char> const& sets, RealtimeMetadataFrame& frame)
{
    std::shared_ptr<MXFAcquisitionMetadataModelParser> const parser = createMXFAcquisitionMetadataModelParser();
    if (context.handler != nullptr)
        parser->setErrorHandler(std::shared_ptr<ErrorHandler>(context.handler, util::null_deleter()));
    std::vector<std::pair<unsigned int, std::vector<unsigned char>>> items;
    // The whole area is passed as a single item, with all its sets together.
    items.emplace_back(MXFAcquisitionMetadataModelParser::ACQUISITION_METADATA_ITEM_TAG,
                       std::vector<unsigned char>(sets.begin(), sets.end()));
    for (std::shared_ptr<AcquisitionMetadataObject> const& object : parser->parse(items)) {
        if (!object)
            continue;
        // A later camera or lens object replaces an earlier one, while user-defined objects are
        // collected in order. Objects of other kinds are dropped.
        if (auto camera = std::dynamic_pointer_cast<CameraUnitMetadata>(object))
            frame.cameraUnit = std::move(camera);
        else if (auto lens = std::dynamic_pointer_cast<LensUnitMetadata>(object))
            frame.lensUnit = std::move(lens);
        else if (auto userDefined = std::dynamic_pointer_cast<UserDefinedAcquisitionMetadata>(object))
            frame.userDefined.push_back(std::move(userDefined));
    }
}

} // namespace

RealtimeMetadataFrame readRealtimeMetadataSample(RealtimeMetadataReportContext& context,
                                                 std::shared_ptr<std::istream>& stream, std::uint64_t sampleOffset,
                                                 std::uint64_t sampleSize, bool& ltcSeen, bool& umidSeen,
                                                 RealtimeMetadataSampleSets* setsOut)
{
    // Emptied first, so a sample that fails or has no sets area doesn't leave the caller with the
    // sets of an earlier one.
    if (setsOut != nullptr)
        *setsOut = {};
    ErrorHandler* const handler = context.handler;
    std::istream& in = *stream;
    InputLocator locator;
    StreamGuard const guard(handler, locator);

    // The stream is shared with the reader of the rest of the file, whose last read may have left
    // it at end of file.
    in.clear();
    in.seekg(static_cast<std::streamoff>(sampleOffset));
    locator = in;
    std::uint16_t const headerSize = readUInt16(in);
    (void)readUInt16(in);
    std::uint16_t const setsSize = readUInt16(in);
    std::uint16_t const trailingSize = readUInt16(in);
    // Added in 64 bits, because three 16-bit sizes can exceed 65535. The trailing area counts in
    // this sum but is not read.
    fatalUnless(std::uint64_t(headerSize) + setsSize + trailingSize == sampleSize, handler,
                "invalid realtime metadata sample data size");
    // A header shorter than its own fixed fields would wrap the count of item bytes below.
    fatalUnless(headerSize >= FIXED_HEADER_SIZE, handler, "invalid header size");

    RealtimeMetadataFrame frame;
    // Bytes left for items, each a two-byte tag, a two-byte length and the value. A header of 28
    // leaves 20, just enough for one 16-byte LTC item.
    std::uint16_t remaining = static_cast<std::uint16_t>(headerSize - FIXED_HEADER_SIZE);
    std::vector<char> value;
    while (remaining != 0) {
        locator = in;
        fatalUnless(remaining >= 4, handler, "invalid header size");
        std::streampos const tagPosition = in.tellg();
        std::uint16_t const tag = readUInt16(in);
        locator = in;
        std::uint16_t const length = readUInt16(in);
        // The check before this one keeps `remaining - 4` from going negative, and this one keeps
        // the subtraction at the end of the loop from wrapping.
        fatalUnless(length <= remaining - 4, handler, "invalid length");

        std::streampos const valuePosition = in.tellg();
        locator = in;
        value.assign(length, '\0');
        if (length != 0)
            in.read(value.data(), length);
        fatalUnless(in.good(), handler, "unsuccessful LTC or UMID read");

        if (tag == LTC_TAG) {
            // Set for a value that is too short as well: the item was present, only its content is
            // unusable. The flags are not cleared here, so they add up over the samples a caller
            // reads.
            ltcSeen = true;
            locator = valuePosition;
            if (length < LTC_VALUE_SIZE) {
                if (handler != nullptr)
                    handler->error(E_MP4_INVALID_REALTIME_DATA, "invalid timecode value");
            } else {
                frame.timecode = RealtimeMetadataFrame::Timecode{decodeLtc(value), valuePosition};
            }
        } else if (tag == UMID_TAG) {
            umidSeen = true;
            // 32 bytes is a basic UMID and 64 an extended one, stored with a leading 0 or 1. A
            // repeated item overwrites the one before it.
            util::assertion_check(length == 32 || length == 64, "valid size");
            frame.umid = RealtimeMetadataFrame::Umid{length == 64 ? 1u : 0u,
                                                     std::vector<unsigned char>(value.begin(), value.end()),
                                                     valuePosition};
        } else {
            // Points the warning at the tag rather than the value. The value has already been
            // read, so the loop can simply go on to the next item.
            locator = tagPosition;
            if (handler != nullptr)
                handler->warning(E_MP4_UNSUPPORTED_REALTIME_TAG, "unsupported realtime tag");
        }
        remaining = static_cast<std::uint16_t>(remaining - 4 - length);
    }

    if (setsSize == 0)
        return frame;

    // The items used up exactly the header, so the stream already stands at the sets area and no
    // seek is needed.
    locator = in;
    std::uint64_t const setsOffset = sampleOffset + headerSize;
    std::vector<char> sets(setsSize);
    in.read(sets.data(), setsSize);
    fatalUnless(in.good(), handler, "read Sets Area failed");
    readRealtimeMetadataSets(context, sets, frame);
    // Moved out last, after parsing, so the caller gets the bytes with any lengths that scanSets
    // rewrote, and the offset refers to the area's place in the file.
    if (setsOut != nullptr)
        *setsOut = {{setsOffset, setsSize}, std::move(sets)};
    return frame;
}

void readRealtimeMetadataSets(RealtimeMetadataReportContext& context, std::vector<char>& sets,
                              RealtimeMetadataFrame& frame)
{
    // Must run before parseSets, which passes the bytes on as they are. The caller's buffer is the
    // one changed.
    scanSets(context, sets);
    parseSets(context, sets, frame);
}
