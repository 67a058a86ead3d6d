// Tests of MXFGCSplitter: byte-literal body streams, hostile items, and the essence of an ffmpeg OP1a file.
#include <klvmxf/MXFGCSplitter.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iomanip>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/DullKLVHandler.h>
#include <klvmxf/ErrorHandler.h>
#include <klvmxf/GenericKLVReader.h>
#include <klvmxf/KLVFillItemKey.h>
#include <klvmxf/KLVParseError.h>
#include <klvmxf/MXFErrorCodes.h>
#include <klvmxf/MXFGCKeys.h>
#include <klvmxf/MXFSplitter.h>
#include <klvmxf_testing/Ffmpeg.h>

#include "MXFTestSupport.h"

// The largest single allocation while a probe is armed: every allocation of the process passes here.
namespace {
// Both atomics are constant-initialized, so they are ready for allocations made while other static
// objects are still being constructed. They are atomic because operator new can be called from
// several threads.
std::atomic<bool> probeArmed{false};
std::atomic<std::size_t> probeLargest{0};
} // namespace

// Out of line, so that the compiler never sees free() meet a pointer from operator new.
__attribute__((noinline)) void* operator new(std::size_t size)
{
    if (probeArmed.load(std::memory_order_relaxed)) {
        std::size_t seen = probeLargest.load(std::memory_order_relaxed);
        // A failed exchange reloads seen with the current maximum. The loop therefore ends either
        // when this size is stored or when another thread has stored one at least as large.
        while (size > seen && !probeLargest.compare_exchange_weak(seen, size))
            ;
    }
    // malloc(0) may return null, while operator new has to return a usable pointer for size zero,
    // so one octet is requested instead.
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

// Blocks now come from malloc, so both the plain and the sized delete must be replaced to return
// them with free. The default array forms forward to these functions.
__attribute__((noinline)) void operator delete(void* block) noexcept { std::free(block); }
__attribute__((noinline)) void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

// Measures allocations for as long as it lives. The state is global, so only one probe may be
// alive at a time: a second would reset the maximum, and the first to end would disarm both.
class AllocationProbe {
public:
    AllocationProbe()
    {
        // The maximum is cleared before arming, so that nothing counted for this probe is wiped
        // out.
        probeLargest = 0;
        probeArmed = true;
    }
    ~AllocationProbe() { probeArmed = false; }
    std::size_t largest() const { return probeLargest; }
};

using mxftest::text;
using LocalItems = std::vector<std::pair<unsigned int, std::vector<unsigned char>>>;

// The octet at index 5 tells how the value is coded, here 0x05 for a fixed-length pack. The octet
// at index 12 is the item type, and 0x04 there marks a system item.
constexpr KLVKey SYSTEM_PACK{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x01, 0x00};
// Local set with two-octet tags and lengths.
constexpr KLVKey PACKAGE_SET{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x02, 0x02};
// Generic-container system item as a variable-length pack of BER-length items.
constexpr KLVKey VARIABLE_PACK{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x04, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x14, 0x02, 0x01, 0x00};
// The four element keys are told apart by the item type at index 12: 0x15 picture, 0x16 sound,
// 0x17 data and 0x18 compound.
constexpr KLVKey PICTURE{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x00};
constexpr KLVKey SOUND{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x16, 0x01, 0x03, 0x00};
constexpr KLVKey DATA{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x17, 0x01, 0x01, 0x00};
constexpr KLVKey COMPOUND{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x18, 0x01, 0x01, 0x00};
// SDTI-CP picture item (type 05), version octet 0x0A.
constexpr KLVKey CP_PICTURE{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x0A, 0x0D, 0x01, 0x03, 0x01, 0x05, 0x01, 0x01, 0x00};
// Essence element key of item type 0x19, which is no kind.
constexpr KLVKey NO_KIND{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x19, 0x01, 0x01, 0x00};
// An individual item by its fifth octet, like the essence elements, but with 0x01 instead of 0x02
// after it. The splitter must reject it as essence.
constexpr KLVKey PRIVATE_ITEM{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01, 0x0E, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
// A header metadata set (Preface).
constexpr KLVKey METADATA_SET{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x2F, 0x00};
// This key and the two below belong to KLV classes that have no place in a generic container: a
// label, a universal set and a wrapper. The splitter reports them as invalid elements before any
// question of system or essence arises.
constexpr KLVKey LABEL{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x01, 0x09, 0x00};
constexpr KLVKey UNIVERSAL_SET{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x14, 0x01, 0x01, 0x00};
constexpr KLVKey WRAPPER{0x06, 0x0E, 0x2B, 0x34, 0x03, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00};
// The fill key with version octet 2, as some writers code it.
constexpr KLVKey FILL_V2{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x02, 0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};

std::string name(KLVKey const& key)
{
    static std::vector<std::pair<KLVKey, char const*>> const names = {
        {SYSTEM_PACK, "SYS"}, {PACKAGE_SET, "PKG"},     {VARIABLE_PACK, "VAR"},   {PICTURE, "PIC"},
        {SOUND, "SND"},       {DATA, "DAT"},            {COMPOUND, "CMP"},        {CP_PICTURE, "CPPIC"},
        {NO_KIND, "NOKIND"},  {PRIVATE_ITEM, "PRIV"},   {METADATA_SET, "META"},   {LABEL, "LABEL"},
        {UNIVERSAL_SET, "US"}, {WRAPPER, "WRAP"},
    };
    // Inside the loop text is the short name from the table and hides the function of that name.
    // After the loop it is the function again, which gives an unlisted key in its dotted form.
    for (auto const& [known, text] : names)
        if (known == key)
            return text;
    return text(key);
}

std::string hex(std::vector<unsigned char> const& bytes)
{
    std::ostringstream out;
    out << std::hex << std::uppercase << std::setfill('0');
    // The width applies to one output only and is set again for each octet. The cast to int makes
    // the stream print a number and not a character.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out << (i ? " " : "") << std::setw(2) << int(bytes[i]);
    return out.str();
}

// Short values in full, long ones by size and checksum.
std::string describe(std::vector<unsigned char> const& bytes)
{
    if (bytes.size() <= 16)
        return hex(bytes);
    // The 64-bit FNV-1a hash, which depends on the order of the octets as well as on their values.
    // With the size it identifies a long value, so a failing comparison does not print megabytes.
    unsigned long long hash = 14695981039346656037ULL;
    for (unsigned char b : bytes)
        hash = (hash ^ b) * 1099511628211ULL;
    std::ostringstream out;
    out << bytes.size() << " octets #" << std::hex << hash;
    return out.str();
}

// ---- KLV bytes ----

std::string octets(std::vector<unsigned char> const& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::string octets(char const* hexText) { return octets(mxftest::bytes(hexText)); }

// Writes the low width octets, highest first: 0x8301 with width 2 gives 83 01. Higher bits of a
// value that does not fit are dropped. The test before the decrement lets the unsigned index reach
// 0 without wrapping.
std::string bigEndian(unsigned long long value, unsigned width)
{
    std::string out;
    for (unsigned i = width; i-- > 0;)
        out += static_cast<char>(value >> (8 * i));
    return out;
}

// Key, a BER length of `length` (form 0x83 up to 0xFFFFFF, else 0x88) and `value`, which may hold
// fewer octets than announced.
std::string klv(KLVKey const& key, unsigned long long length, std::string const& value)
{
    std::string out(reinterpret_cast<char const*>(key.data()), KLVKey::SIZE);
    // 0xFFFFFF becomes 83 FF FF FF, and 2^40 becomes 88 00 00 01 00 00 00 00 00. The given length
    // is used and not the size of the value, so that streams shorter than they claim can be made.
    out += length <= 0xFFFFFF ? "\x83" + bigEndian(length, 3) : "\x88" + bigEndian(length, 8);
    return out + value;
}

std::string klv(KLVKey const& key, std::string const& value) { return klv(key, value.size(), value); }
// A string literal selects this overload and is read as hex text. Raw octets have to be passed as
// a std::string.
std::string klv(KLVKey const& key, char const* hexValue) { return klv(key, octets(hexValue)); }
// A label is a key alone, with neither length nor value after it.
std::string label(KLVKey const& key) { return std::string(reinterpret_cast<char const*>(key.data()), KLVKey::SIZE); }
// An item of a two-octet tag, two-octet length local set.
std::string localItem(unsigned tag, char const* hexValue)
{
    // Tag 0x8301 with "AA BB" gives 83 01 00 02 AA BB. An empty text gives an item of length zero.
    std::string const value = octets(hexValue);
    return bigEndian(tag, 2) + bigEndian(value.size(), 2) + value;
}
// An item of a BER-length variable-length pack.
std::string packItem(char const* hexValue)
{
    std::string const value = octets(hexValue);
    return "\x83" + bigEndian(value.size(), 3) + value;
}

// ---- receivers ----

std::string localSetContent(LocalItems const& items)
{
    // Used by both Recorder and GCItemGrabber, so that their local sets compare as equal text.
    // Tags and values are in hex, as in "8301=AA BB 8302=", where the second item is empty.
    std::ostringstream content;
    content << std::hex << std::uppercase;
    for (std::size_t i = 0; i < items.size(); ++i)
        content << (i ? " " : "") << items[i].first << "=" << hex(items[i].second);
    return content.str();
}

std::string elementName(KLVKey const& key)
{
    // The older and the generic item types of one kind share a name. The default is compound
    // because the caller passes only keys that matched the essence mask.
    switch (key[GC_ITEM_TYPE_OCTET]) {
    case GC_CP_PICTURE_ITEM:
    case GC_PICTURE_ITEM: return "picture";
    case GC_CP_SOUND_ITEM:
    case GC_SOUND_ITEM: return "sound";
    case GC_CP_DATA_ITEM:
    case GC_DATA_ITEM: return "data";
    default: return "compound";
    }
}

// One received event. A structure event has a default key and only its text, a system item adds
// key and content, and an essence element sets the element flag and carries its octets in data.
struct Record {
    std::string what;
    KLVKey key;
    std::string content;
    std::vector<unsigned char> data{};
    bool element = false;
    // Set when the splitter passed no data pointer. This keeps an element that was announced but
    // not delivered apart from an empty one, and the length is then the only thing known of it.
    bool null = false;
    unsigned long long length = 0;
    // A later chunk of the element before it.
    bool continuation = false;
};

std::string render(Record const& record)
{
    // The default key marks a structure event. Empty content adds no trailing blank, so an empty
    // pack reads "pack SYS".
    if (!record.element)
        return record.key == KLVKey() ? record.what
                                      : record.what + " " + name(record.key)
                                            + (record.content.empty() ? "" : " " + record.content);
    std::ostringstream out;
    out << record.what << " " << name(record.key) << " ";
    if (record.null)
        out << "null 0x" << std::hex << std::uppercase << record.length;
    else
        out << describe(record.data);
    return out.str();
}

// Every structure, system and essence event in order. Essence arrives whole, in a buffer of the
// receiver's own (giveBuffer) or, from the derived chunked receiver, in chunks.
class Recorder : public MXFGCStructureHandler, public MXFGCSystemHandler, public MXFGCEssenceHandler {
public:
    // The splitter asks for each item as it comes, so these settings have to be made before the
    // stream is read.
    bool wantSystem = true;
    bool wantEssence = true;
    bool giveBuffer = false;
    // With giveBuffer: only pictures go to the receiver's buffer.
    bool bufferPicturesOnly = false;

    // Chunks of one element joined into one record.
    std::vector<std::string> joined() const
    {
        // A continuation is appended to the record before it when that is an element of the same
        // key. The merged record keeps the length of its first chunk, which does no harm because
        // render shows the length for null data only.
        std::vector<Record> merged;
        for (Record const& record : records) {
            if (record.continuation && !merged.empty() && merged.back().element && merged.back().key == record.key) {
                merged.back().data.insert(merged.back().data.end(), record.data.begin(), record.data.end());
                continue;
            }
            merged.push_back(record);
        }
        return rendered(merged);
    }

    std::vector<std::string> events() const { return rendered(records); }

    void startEssence(unsigned long long kag) override { mark("startEssence " + std::to_string(kag)); }
    void endEssence() override { mark("endEssence"); }
    void startEditUnit() override { mark("startEditUnit"); }
    void endEditUnit() override { mark("endEditUnit"); }
    void startSlice() override { mark("startSlice"); }
    void endSlice() override { mark("endSlice"); }
    void startCBEDelta(unsigned long long) override { mark("startCBEDelta"); }
    void endCBEDelta() override { mark("endCBEDelta"); }
    void startVBEDelta(unsigned long long) override { mark("startVBEDelta"); }
    void endVBEDelta() override { mark("endVBEDelta"); }

    bool wantsSystem(KLVKey const&) override { return wantSystem; }
    void systemLocalSet(KLVKey const& key, LocalItems const& items) override
    {
        records.push_back({"local set", key, localSetContent(items)});
    }
    void systemFixedLengthPack(KLVKey const& key, std::vector<unsigned char> const& value) override
    {
        records.push_back({"pack", key, describe(value)});
    }
    void systemVariableLengthPack(KLVKey const& key, std::vector<std::vector<unsigned char>> const& values) override
    {
        std::string content;
        for (auto const& value : values)
            content += "[" + hex(value) + "]";
        records.push_back({"variable pack", key, content});
    }

    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override
    {
        // A new element begins here. element() sets the flag after each delivery, so further data
        // without a new question counts as a continuation.
        continuation_ = false;
        if (wantEssence && giveBuffer && (!bufferPicturesOnly || key == PICTURE)) {
            // The buffer belongs to the recorder and stays in place until the next element is
            // given one. Its size is the length announced by the stream, so the test of lengths
            // beyond the input leaves giveBuffer off.
            own_.assign(length, 0);
            buffer = own_.data();
        }
        return wantEssence;
    }
    void pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override
    {
        element("picture", key, data, length);
    }
    void soundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override
    {
        element("sound", key, data, length);
    }
    void dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override
    {
        element("data", key, data, length);
    }
    void compoundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override
    {
        element("compound", key, data, length);
    }
    void changeBERLengthForm(unsigned char form) override
    {
        // The form is recorded in order with the other events, in hex. The expected lists can
        // therefore show that it arrives before the element it applies to, and again only when it
        // changes.
        std::ostringstream out;
        out << "form " << std::hex << int(form);
        mark(out.str());
    }

    std::vector<Record> records;

protected:
    bool continuation_ = false;

private:
    static std::vector<std::string> rendered(std::vector<Record> const& records)
    {
        std::vector<std::string> out;
        for (Record const& record : records)
            out.push_back(render(record));
        return out;
    }

    // The default key tells render that the text is the whole event.
    void mark(std::string const& what) { records.push_back({what, KLVKey(), ""}); }

    void element(char const* what, KLVKey const& key, unsigned char const* data, unsigned long long length)
    {
        Record record{what, key, ""};
        record.element = true;
        record.null = data == nullptr;
        record.length = length;
        if (data != nullptr)
            record.data.assign(data, data + length);
        // The record takes the flag as it stands for this piece, and only then is it set for the
        // next one. In the other order a first chunk would pass for a continuation.
        record.continuation = continuation_;
        continuation_ = true;
        records.push_back(std::move(record));
    }

    std::vector<unsigned char> own_;
};

// Takes elements in chunks of at most `chunk` octets; may decline at the start (the splitter then
// gathers the element) or after the first chunk (the rest is skipped).
class ChunkedRecorder : public Recorder, public MXFGCChunkedEssenceHandler {
public:
    explicit ChunkedRecorder(unsigned long long chunkSize) : chunk(chunkSize) {}

    bool wantsChunkedEssence(KLVKey const&, unsigned long long, unsigned long long& offset, unsigned long long& size,
                             unsigned char*&) override
    {
        // An offset of 0 means that the element is being offered for the first time. Declining
        // here hands it to the plain route through wantsEssence, while declining at a later offset
        // gives up the rest of it.
        if (declineAtStart && offset == 0)
            return false;
        if (stopAfterFirst && offset != 0)
            return false;
        continuation_ = offset != 0;
        // The size is passed by reference and lowered to the chunk limit. Seven octets with a
        // limit of 3 thus arrive as 3, 3 and 1. The buffer argument is left alone, so the splitter
        // uses its own memory.
        size = std::min(size, chunk);
        return true;
    }

    unsigned long long chunk;
    bool declineAtStart = false;
    bool stopAfterFirst = false;
};

class Errors : public ErrorHandler {
public:
    void setLocator(Locator const&) override {}
    void startStream() override {}
    void endStream() override {}
    // The letter in front keeps the severity visible, so a warning where an error is expected
    // fails the comparison.
    void warning(util::uuid const& code, std::string const& text) override { add("W", code, text); }
    void error(util::uuid const& code, std::string const& text) override { add("E", code, text); }
    void fatalError(util::uuid const& code, std::string const& text) override { add("F", code, text); }

    std::vector<std::string> texts;

private:
    void add(char const* level, util::uuid const& code, std::string const& text)
    {
        // A code outside these three becomes OTHER, so an unexpected report shows in the list and
        // is not lost.
        char const* codeName = code == E_MXFGC_KEY              ? "KEY"
                               : code == E_MXFGC_SINGLE_ESSENCE ? "SINGLE"
                               : code == E_MXFGC_LENGTH         ? "LENGTH"
                                                                : "OTHER";
        texts.push_back(std::string(level) + " " + codeName + " " + text);
    }
};

// One way of taking the essence, for tables that run a stream through each.
struct Mode {
    char const* name;
    // A reference, so the recorder still holds its events after the loop over the modes has ended.
    Recorder& recorder;
};

struct Outcome {
    std::vector<std::string> events;
    std::vector<std::string> errors;
    // The reader's parse_error, "" when the stream was read to its end.
    std::string failure;
};

// Reads `bytes` as one body stream into a splitter that feeds `recorder`.
Outcome split(std::string const& bytes, Recorder& recorder)
{
    // One recorder serves as structure, system and essence handler, so the events of all three
    // interfaces land in a single ordered list.
    MXFGCSplitter splitter(recorder, recorder, recorder);
    Errors errors;
    splitter.setErrorHandler(errors);
    std::istringstream in(bytes);
    GenericKLVReader reader(splitter);
    Outcome outcome;
    // Only the reader's parse errors are part of an outcome. Any other exception leaves the
    // function and fails the test.
    try {
        reader.parse(in, 0);
    } catch (klvutil::parse_error const& error) {
        outcome.failure = error.what();
    }
    // The events and errors are collected after a failed read as well, because the tests check how
    // an interrupted stream is closed.
    outcome.events = recorder.events();
    outcome.errors = errors.texts;
    return outcome;
}

std::string keyed(char const* message, KLVKey const& key) { return std::string(message) + " - " + text(key); }

// ---- tests ----

// Two content packages led by a system item: pack, local set, variable-length pack, fill, picture, sound.
std::string const TWO_PACKAGES =
    klv(SYSTEM_PACK, "01 02 03")
    + klv(PACKAGE_SET, localItem(0x8301, "AA BB") + localItem(0x8302, ""))
    + klv(VARIABLE_PACK, packItem("0B") + packItem("0C 0D"))
    + klv(FILL_ITEM, "00 00")
    + klv(PICTURE, "11 12 13 14")
    + klv(SOUND, "21 22")
    + klv(SYSTEM_PACK, "04")
    + klv(PICTURE, "15")
    + klv(FILL_V2, "")
    + klv(SOUND, "23");

// The fill items leave no event. The length form is reported before the first essence element,
// although the system items before it had the same form, and not again because it does not change.
// A package begins where the key of the very first item, the system pack, comes again.
std::vector<std::string> const TWO_PACKAGE_EVENTS = {
    "startEssence 0",
    "startEditUnit",
    "pack SYS 01 02 03",
    "local set PKG 8301=AA BB 8302=",
    "variable pack VAR [0B][0C 0D]",
    "form 83",
    "picture PIC 11 12 13 14",
    "sound SND 21 22",
    "endEditUnit",
    "startEditUnit",
    "pack SYS 04",
    "picture PIC 15",
    "sound SND 23",
    "endEditUnit",
    "endEssence",
};

TEST(MXFGCSplitterTest, ContentPackagesBeginAtTheFirstKeyWhicheverWayTheEssenceIsTaken)
{
    // A recorder keeps adding to its list, so each mode has its own.
    Recorder gathered;
    Recorder ownBuffer;
    ownBuffer.giveBuffer = true;
    // The buffer given for a picture must not be used for the sound after it.
    Recorder picturesInOwnBuffer;
    picturesInOwnBuffer.giveBuffer = true;
    picturesInOwnBuffer.bufferPicturesOnly = true;
    // The chunk limit is far above the longest value here, so each element arrives in one piece
    // and the events equal those of the other modes.
    ChunkedRecorder wholeChunks(1 << 20);
    Mode const modes[] = {
        {"gathered by the splitter", gathered},
        {"read into the receiver's buffer", ownBuffer},
        {"pictures into the receiver's buffer, sound gathered", picturesInOwnBuffer},
        {"in chunks", wholeChunks},
    };
    for (Mode const& mode : modes) {
        SCOPED_TRACE(mode.name);
        Outcome const outcome = split(TWO_PACKAGES, mode.recorder);
        EXPECT_EQ(outcome.failure, "");
        EXPECT_EQ(outcome.events, TWO_PACKAGE_EVENTS);
        EXPECT_EQ(outcome.errors, std::vector<std::string>());
    }
}

TEST(MXFGCSplitterTest, UnwantedItemsAreSkippedButStillDelimitPackages)
{
    Recorder recorder;
    recorder.wantSystem = false;
    recorder.wantEssence = false;
    Outcome const outcome = split(TWO_PACKAGES, recorder);
    EXPECT_EQ(outcome.failure, "");
    // Packages are delimited by keys and not by what the receiver accepts. The length form is also
    // passed on for an element that is then declined.
    EXPECT_EQ(outcome.events, (std::vector<std::string>{"startEssence 0", "startEditUnit", "form 83", "endEditUnit",
                                                        "startEditUnit", "endEditUnit", "endEssence"}));
}

TEST(MXFGCSplitterTest, ItemsOutOfPlaceAreReportedAndTheStreamGoesOn)
{
    // An essence item out of place is reported as SINGLE once for the stream: in the first row the
    // data element and the second package add nothing. Such an item is still delivered, while an
    // item with a KEY error is dropped. The last row shows that a rejected item can be the first
    // key and so delimit packages, whereas in the fourth row the rejected set stands inside a
    // package begun by the picture.
    struct Row {
        char const* name;
        std::string bytes;
        std::vector<std::string> events;
        std::vector<std::string> errors;
    } const rows[] = {
        {"second and third kind without a system item",
         klv(PICTURE, "01") + klv(SOUND, "02") + klv(DATA, "03") + klv(PICTURE, "04") + klv(SOUND, "05"),
         {"startEssence 0", "startEditUnit", "form 83", "picture PIC 01", "sound SND 02", "data DAT 03", "endEditUnit",
          "startEditUnit", "picture PIC 04", "sound SND 05", "endEditUnit", "endEssence"},
         {"E SINGLE " + keyed("unexpected GC essence element", SOUND)}},
        {"system item after essence without one",
         klv(PICTURE, "01") + klv(SYSTEM_PACK, "AA") + klv(PICTURE, "02"),
         {"startEssence 0", "startEditUnit", "form 83", "picture PIC 01", "pack SYS AA", "endEditUnit",
          "startEditUnit", "picture PIC 02", "endEditUnit", "endEssence"},
         {"E SINGLE " + keyed("unexpected GC system element", SYSTEM_PACK)}},
        {"label, universal set and wrapper",
         klv(SYSTEM_PACK, "AA") + label(LABEL) + klv(UNIVERSAL_SET, "00 00") + klv(WRAPPER, "01") + klv(COMPOUND, "02"),
         {"startEssence 0", "startEditUnit", "pack SYS AA", "form 83", "compound CMP 02", "endEditUnit", "endEssence"},
         {"E KEY " + keyed("invalid GC element", LABEL), "E KEY " + keyed("invalid GC element", UNIVERSAL_SET),
          "E KEY " + keyed("invalid GC element", WRAPPER)}},
        {"set that is no system item",
         klv(PICTURE, "01") + klv(METADATA_SET, "") + klv(PICTURE, "02"),
         {"startEssence 0", "startEditUnit", "form 83", "picture PIC 01", "endEditUnit", "startEditUnit",
          "picture PIC 02", "endEditUnit", "endEssence"},
         {"E KEY " + keyed("invalid GC system element", METADATA_SET)}},
        {"individual items that are no essence element",
         klv(SYSTEM_PACK, "AA") + klv(PRIVATE_ITEM, "01") + klv(NO_KIND, "02") + klv(CP_PICTURE, "03"),
         {"startEssence 0", "startEditUnit", "pack SYS AA", "form 83", "picture CPPIC 03", "endEditUnit", "endEssence"},
         {"E KEY " + keyed("invalid GC essence element", PRIVATE_ITEM),
          "E KEY " + keyed("invalid GC essence element", NO_KIND)}},
        {"fill items begin no package",
         klv(FILL_ITEM, "") + klv(SYSTEM_PACK, "AA") + klv(FILL_ITEM, "00") + klv(PICTURE, "01") + klv(FILL_ITEM, "")
             + klv(SYSTEM_PACK, "BB") + klv(DATA, "02"),
         {"startEssence 0", "startEditUnit", "pack SYS AA", "form 83", "picture PIC 01", "endEditUnit",
          "startEditUnit", "pack SYS BB", "data DAT 02", "endEditUnit", "endEssence"},
         {}},
        {"packages of rejected items only",
         klv(METADATA_SET, "") + klv(METADATA_SET, ""),
         {"startEssence 0", "startEditUnit", "endEditUnit", "startEditUnit", "endEditUnit", "endEssence"},
         {"E KEY " + keyed("invalid GC system element", METADATA_SET),
          "E KEY " + keyed("invalid GC system element", METADATA_SET)}},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        Recorder recorder;
        Outcome const outcome = split(row.bytes, recorder);
        EXPECT_EQ(outcome.failure, "");
        EXPECT_EQ(outcome.events, row.events);
        EXPECT_EQ(outcome.errors, row.errors);
    }
}

TEST(MXFGCSplitterTest, ChunkedReceiversTakeChunksOrLeaveTheElementToTheSplitter)
{
    // With a limit of 3 the picture of seven octets needs three chunks, while the sound of one
    // octet fits into a single one.
    std::string const bytes = klv(SYSTEM_PACK, "") + klv(PICTURE, "11 12 13 14 15 16 17") + klv(SOUND, "21");
    struct Row {
        char const* name;
        bool declineAtStart;
        bool stopAfterFirst;
        std::vector<std::string> events;
    } const rows[] = {
        {"chunks of three", false, false,
         {"startEssence 0", "startEditUnit", "pack SYS", "form 83", "picture PIC 11 12 13", "picture PIC 14 15 16",
          "picture PIC 17", "sound SND 21", "endEditUnit", "endEssence"}},
        {"declined at the start: whole", true, false,
         {"startEssence 0", "startEditUnit", "pack SYS", "form 83", "picture PIC 11 12 13 14 15 16 17", "sound SND 21",
          "endEditUnit", "endEssence"}},
        {"declined after the first chunk: rest skipped", false, true,
         {"startEssence 0", "startEditUnit", "pack SYS", "form 83", "picture PIC 11 12 13", "sound SND 21", "endEditUnit",
          "endEssence"}},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        ChunkedRecorder recorder(3);
        recorder.declineAtStart = row.declineAtStart;
        // The skipped rest of the picture must not disturb the sound after it, so the splitter has
        // to stay in step with the reader even when it passes nothing on.
        recorder.stopAfterFirst = row.stopAfterFirst;
        Outcome const outcome = split(bytes, recorder);
        EXPECT_EQ(outcome.failure, "");
        EXPECT_EQ(outcome.events, row.events);
        EXPECT_EQ(outcome.errors, std::vector<std::string>());
    }
}

TEST(MXFGCSplitterTest, ElementsFrom16MiBOnAreGatheredOnlyIntoTheReceiversBuffer)
{
    constexpr unsigned long long LARGEST = MXFGCSplitter::LARGEST_BUFFERED_LENGTH;
    // One octet above the limit, which is 0x1000000. The same string cut by one octet gives the
    // largest value that the splitter still gathers itself.
    std::string large(LARGEST + 1, '\0');
    // The pattern does not repeat with a fixed period of 256, because i / 251 moves it along
    // slowly. A lost, repeated or shifted block therefore changes the checksum.
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 7 + i / 251);
    // The picture is the first key, so each of the three begins a package of its own. The last one
    // shows that reading continues in the right place after the element that was too large.
    std::string const bytes = klv(PICTURE, large.substr(0, LARGEST)) + klv(PICTURE, large) + klv(PICTURE, "21");
    auto const expectedValue = [&](std::size_t size) {
        return describe(std::vector<unsigned char>(large.begin(), large.begin() + size));
    };

    // Without a buffer from the receiver the large element is reported and still delivered, as a
    // null pointer with its true length. The receiver thus learns that an element was there.
    Recorder gathered;
    Outcome const outcome = split(bytes, gathered);
    EXPECT_EQ(outcome.failure, "");
    EXPECT_EQ(outcome.events,
              (std::vector<std::string>{"startEssence 0", "startEditUnit", "form 83",
                                        "picture PIC " + expectedValue(LARGEST), "endEditUnit", "startEditUnit",
                                        "form 88", "picture PIC null 0x1000000", "endEditUnit", "startEditUnit",
                                        "form 83", "picture PIC 21", "endEditUnit", "endEssence"}));
    EXPECT_EQ(outcome.errors,
              std::vector<std::string>{"E LENGTH unsupported GC essence element length - 0x1000000"});

    // With a buffer of the receiver's own the limit does not apply: the large element arrives
    // complete and no error is reported.
    Recorder ownBuffer;
    ownBuffer.giveBuffer = true;
    Outcome const own = split(bytes, ownBuffer);
    EXPECT_EQ(own.failure, "");
    EXPECT_EQ(own.errors, std::vector<std::string>());
    // Index 7 is the second picture, after four events up to the first one, its closing, a new
    // package and the change to form 88. The size is asserted first because the next line depends
    // on it.
    ASSERT_EQ(own.events.size(), 14u);
    EXPECT_EQ(own.events[7], "picture PIC " + expectedValue(LARGEST + 1));
}

TEST(MXFGCSplitterTest, LengthsBeyondTheInputEndTheReadWithoutLargeAllocations)
{
    // The first row is just within the limit, so the splitter does gather it, but it may not
    // reserve the announced size in advance. The second is above the limit and is skipped by a
    // seek, which is why its failure names seekg and a null picture is recorded. In the other rows
    // the claimed size is that of a system item or of an item inside one.
    constexpr unsigned long long HUGE_LENGTH = 1ULL << 40;
    struct Row {
        char const* name;
        std::string bytes;
        std::vector<std::string> events;
        std::vector<std::string> errors;
        char const* failure;
    } const rows[] = {
        {"picture of 0xFFFFFF octets, 4 present", klv(PICTURE, 0xFFFFFF, octets("01 02 03 04")),
         {"startEssence 0", "startEditUnit", "form 83", "endEditUnit", "endEssence"}, {}, "unsuccessful read()"},
        {"picture of 2^40 octets, 4 present", klv(PICTURE, HUGE_LENGTH, octets("01 02 03 04")),
         {"startEssence 0", "startEditUnit", "form 88", "picture PIC null 0x10000000000", "endEditUnit", "endEssence"},
         {"E LENGTH unsupported GC essence element length - 0x10000000000"}, "unsuccessful seekg()"},
        {"system pack of 2^40 octets", klv(SYSTEM_PACK, HUGE_LENGTH, octets("01 02 03")),
         {"startEssence 0", "startEditUnit", "endEditUnit", "endEssence"}, {}, "unsuccessful read()"},
        {"local set item of 0xFFFF octets", klv(PACKAGE_SET, HUGE_LENGTH, octets("83 01 FF FF 01 02")),
         {"startEssence 0", "startEditUnit", "endEditUnit", "endEssence"}, {}, "unsuccessful read()"},
        {"variable-length pack item of 2^40 octets",
         klv(VARIABLE_PACK, HUGE_LENGTH, "\x88" + bigEndian(HUGE_LENGTH, 8) + "\x01\x02"),
         {"startEssence 0", "startEditUnit", "endEditUnit", "endEssence"}, {}, "unsuccessful read()"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        Recorder recorder;
        // The rows and their byte strings exist before the probe is armed, so what it sees is the
        // work of reading the stream.
        AllocationProbe const probe;
        Outcome const outcome = split(row.bytes, recorder);
        // One MiB is far below the nearly 16 MiB announced by the smallest outer length in the
        // table.
        EXPECT_LT(probe.largest(), 1u << 20);
        EXPECT_EQ(outcome.events, row.events);
        EXPECT_EQ(outcome.errors, row.errors);
        EXPECT_EQ(outcome.failure, row.failure);
    }
}

TEST(MXFGCSplitterTest, EveryTruncationClosesItsPackageAndStream)
{
    // The loop stops short of the full size, so something is missing in each round. Size 0 has no
    // item at all and so no package, only the start and end of the essence. The failure text is
    // not compared, because a cut between two items ends the read normally.
    for (std::size_t size = 0; size < TWO_PACKAGES.size(); ++size) {
        SCOPED_TRACE(size);
        Recorder recorder;
        Outcome const outcome = split(TWO_PACKAGES.substr(0, size), recorder);
        EXPECT_EQ(outcome.errors, std::vector<std::string>());
        std::vector<std::string> events = outcome.events;
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), "endEssence");
        // A package left open by the cut has to be closed before endEssence, and none may be
        // closed twice.
        EXPECT_EQ(std::count(events.begin(), events.end(), "startEditUnit"),
                  std::count(events.begin(), events.end(), "endEditUnit"));
        // What came before the closing events is what the whole stream gives up to that point.
        events.pop_back();
        auto const isPrefix = [&] {
            return events.size() <= TWO_PACKAGE_EVENTS.size()
                   && std::equal(events.begin(), events.end(), TWO_PACKAGE_EVENTS.begin());
        };
        // An endEditUnit is removed only if the list is not already a prefix. A cut right after
        // the first pack leaves start, package, pack and a closing event that the full stream has
        // later, so it goes. A cut after the first sound element leaves an endEditUnit that
        // belongs there, so it stays.
        if (!isPrefix() && !events.empty() && events.back() == "endEditUnit")
            events.pop_back();
        EXPECT_TRUE(isPrefix());
    }
}

TEST(MXFGCSplitterTest, ProtocolMisuseFailsItsCondition)
{
    // Shared by the rows, since only the failed condition is compared and not the events.
    Recorder recorder;
    struct Row {
        char const* name;
        std::function<void(MXFGCSplitter&)> run;
        char const* condition;
    } const rows[] = {
        {"inaccurate lengths", [](MXFGCSplitter& s) { s.startStream(false); }, "has accurate lengths"},
        {"second start", [](MXFGCSplitter& s) { s.startStream(true); s.startStream(true); }, "before start"},
        {"item before start", [](MXFGCSplitter& s) { (void)s.startIndividualItem(PICTURE, 1); },
         "expected individual item"},
        {"pack before start", [](MXFGCSplitter& s) { (void)s.startFixedLengthPack(SYSTEM_PACK, 1); },
         "expected fixed length pack"},
        {"value before an element",
         [](MXFGCSplitter& s) {
             // The arguments carry no data at all. The call fails because no element is open,
             // whatever is passed.
             s.startStream(true);
             s.value(nullptr, 0);
         },
         "expected value"},
        {"local item outside a system item",
         [](MXFGCSplitter& s) {
             // The stream is started first, so the failure comes from the missing system item and
             // not from the missing start.
             s.startStream(true);
             (void)s.startLocalItem(1, 1);
         },
         "expected local item"},
        {"end of another element",
         [](MXFGCSplitter& s) {
             // The key given at the end of an item has to be the one it was started with. Here a
             // picture is open and a sound is ended.
             s.startStream(true);
             (void)s.startIndividualItem(PICTURE, 0);
             s.endIndividualItem(SOUND);
         },
         "correct essence key"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs a new splitter, because some of them leave theirs started or inside an
        // item.
        MXFGCSplitter splitter(recorder, recorder, recorder);
        EXPECT_EQ(mxftest::assertionText([&] { row.run(splitter); }), mxftest::failed(row.condition));
    }

    // A splitter built without handlers fails on each getter with a condition of its own, so the
    // message tells which handler is absent.
    MXFGCSplitter bare;
    EXPECT_EQ(mxftest::assertionText([&] { bare.getStructureHandler(); }),
              mxftest::failed("structure handler is present"));
    EXPECT_EQ(mxftest::assertionText([&] { bare.getSystemHandler(); }), mxftest::failed("system handler is present"));
    EXPECT_EQ(mxftest::assertionText([&] { bare.getEssenceHandler(); }),
              mxftest::failed("essence handler is present"));
}

TEST(MXFGCSplitterTest, AHandlerExceptionStillEndsTheStream)
{
    struct Throwing : Recorder {
        // Throws instead of recording, so no endEditUnit can appear in the expected events.
        void endEditUnit() override { throw std::runtime_error("receiver failed"); }
    } recorder;
    MXFGCSplitter splitter(recorder, recorder, recorder);
    splitter.startStream(true);
    // The item is no essence element and is refused, but as the first key it has opened a package.
    // That is what makes endStream call the throwing endEditUnit. No error handler is set, and the
    // refusal still goes through.
    ASSERT_FALSE(splitter.startIndividualItem(PRIVATE_ITEM, 0));
    splitter.endIndividualItem(PRIVATE_ITEM);
    EXPECT_THROW(splitter.endStream(false), std::runtime_error);
    // A second start is accepted only if the exception did not leave the splitter in its started
    // state; otherwise this would fail with "before start".
    splitter.startStream(true);
    splitter.endStream(false);
    // The first stream has no endEssence because the exception left endStream before that event.
    // The second has no item, so no package is opened and nothing throws.
    EXPECT_EQ(recorder.events(), (std::vector<std::string>{"startEssence 0", "startEditUnit", "startEssence 0",
                                                           "endEssence"}));
}

// ---- an OP1a file written by ffmpeg ----

// Every system item and essence element of a file, straight from the KLV reader, rendered as a
// Recorder renders them.
class GCItemGrabber : public DullKLVHandler {
public:
    // The masks decide what belongs to the container. Header metadata, index tables and partition
    // packs do not match; begin returns false for them and the reader skips their values.
    bool startFixedLengthPack(KLVKey const& key, unsigned long long) override { return begin(GC_SYSTEM_MASK == key); }
    void endFixedLengthPack(KLVKey const& key) override
    {
        if (open_)
            records.push_back({"pack", key, describe(value_)});
        open_ = false;
    }
    bool startLocalSet(KLVKey const& key, unsigned long long, klvutil::TagType, klvutil::LengthType) override
    {
        // The list is cleared before begin, which points the target at value_. Each local item
        // then moves the target to its own vector.
        items_.clear();
        return begin(GC_SYSTEM_MASK == key);
    }
    bool startLocalItem(unsigned int tag, unsigned long long) override
    {
        items_.emplace_back(tag, std::vector<unsigned char>());
        // The pointer is valid only until the next emplace_back, which may move the elements. That
        // happens at the start of the next item, where the target is set anew.
        target_ = &items_.back().second;
        return true;
    }
    void endLocalSet(KLVKey const& key) override
    {
        if (open_)
            records.push_back({"local set", key, localSetContent(items_)});
        open_ = false;
    }
    bool startIndividualItem(KLVKey const& key, unsigned long long) override { return begin(GC_ESSENCE_MASK == key); }
    void endIndividualItem(KLVKey const& key) override
    {
        if (open_) {
            Record record{elementName(key), key, ""};
            record.element = true;
            record.data = value_;
            records.push_back(std::move(record));
        }
        open_ = false;
    }
    bool wantsValue(unsigned long long, unsigned long long&, unsigned long long&, unsigned char*&) override
    {
        return true;
    }
    void value(unsigned char const* bytes, unsigned long long size) override
    {
        // Values are appended because the reader may deliver one in several pieces.
        target_->insert(target_->end(), bytes, bytes + size);
    }

    std::vector<Record> records;

private:
    // Prepares for the next item and remembers whether it is wanted. The end methods are checked
    // against open_, so an item that was skipped leaves no record.
    bool begin(bool isGCItem)
    {
        open_ = isGCItem;
        value_.clear();
        target_ = &value_;
        return isGCItem;
    }

    bool open_ = false;
    std::vector<unsigned char> value_;
    LocalItems items_;
    std::vector<unsigned char>* target_ = &value_;
};

TEST(MXFGCSplitterTest, AnFfmpegFileGivesEveryEditUnitWithItsItemsAsTheFileHoldsThem)
{
    klvmxf_testing::TemporaryFolder folder;
    auto const path = klvmxf_testing::writeFfmpegFile(folder, "op1a.mxf",
                                                      "-f lavfi -i testsrc=size=720x576:rate=25 "
                                                      "-f lavfi -i sine=sample_rate=48000 -t 1 "
                                                      "-c:v mpeg2video -c:a pcm_s16le -f mxf");

    // The expected events come from the KLV reader alone, without the splitter, so the two ways of
    // reading the file check each other.
    GCItemGrabber grabber;
    {
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in);
        GenericKLVReader reader(grabber);
        // A freshly opened stream stands at position 0, which is passed as the place where reading
        // begins.
        reader.parse(in, in.tellg());
    }
    // One second at 25 fps: 25 content packages of system pack (57 octets), package metadata set,
    // MPEG-2 picture and PCM sound (1920 samples of 16 bits).
    std::vector<std::string> expected = {"startEssence 0"};
    std::size_t packages = 0;
    for (Record const& record : grabber.records) {
        // The rule the splitter has to follow: each return of the first item's key closes the
        // package before it and opens a new one. The first package has nothing to close.
        if (record.key == grabber.records.front().key) {
            if (packages++ != 0)
                expected.push_back("endEditUnit");
            expected.push_back("startEditUnit");
        }
        expected.push_back(render(record));
    }
    expected.push_back("endEditUnit");
    expected.push_back("endEssence");
    ASSERT_EQ(packages, 25u);
    // Asserted because the loop below takes the records four at a time and reads up to index i +
    // 3.
    ASSERT_EQ(grabber.records.size(), 4 * packages);
    for (std::size_t i = 0; i < grabber.records.size(); i += 4) {
        SCOPED_TRACE(i / 4);
        EXPECT_EQ(grabber.records[i].what, "pack");
        EXPECT_EQ(grabber.records[i].content.substr(0, 10), "57 octets ");
        EXPECT_EQ(grabber.records[i + 1].what, "local set");
        EXPECT_EQ(grabber.records[i + 2].what, "picture");
        EXPECT_EQ(grabber.records[i + 3].what, "sound");
        // 48000 samples per second over 25 pictures are 1920 samples, at two octets each 3840.
        EXPECT_EQ(grabber.records[i + 3].data.size(), 3840u);
    }

    Recorder gathered;
    Recorder ownBuffer;
    ownBuffer.giveBuffer = true;
    // A sound element of 3840 octets arrives in four chunks, three of 1000 and one of 840.
    ChunkedRecorder chunked(1000);
    Mode const modes[] = {
        {"gathered by the splitter", gathered},
        {"read into the receiver's buffer", ownBuffer},
        {"in chunks of 1000 octets", chunked},
    };
    for (Mode const& mode : modes) {
        SCOPED_TRACE(mode.name);
        MXFGCSplitter gc(mode.recorder, mode.recorder, mode.recorder);
        Errors errors;
        gc.setErrorHandler(errors);
        DullMXFStructureHandler structure;
        DullKLVHandler metadata;
        DullKLVHandler index;
        // The header metadata and index tables go to handlers that do nothing, so only the essence
        // container reaches the recorder.
        MXFSplitter splitter(structure, metadata, index, gc, false);
        std::ifstream in(path, std::ios::binary);
        GenericKLVReader reader(splitter);
        reader.parse(in, in.tellg());

        // Joining leaves whole elements as they are and puts chunks back together, so one expected
        // list serves the three modes.
        std::vector<std::string> events = mode.recorder.joined();
        // The form stays the same through the whole file and is reported once. The grabber does
        // not record it, so it is removed before the comparison.
        EXPECT_EQ(std::count(events.begin(), events.end(), "form 83"), 1);
        events.erase(std::remove(events.begin(), events.end(), "form 83"), events.end());
        EXPECT_EQ(events, expected);
        EXPECT_EQ(errors.texts, std::vector<std::string>());
    }
    // Pictures of the test pattern are far longer than a chunk.
    EXPECT_GT(chunked.records.size(), gathered.records.size());
}

} // namespace
