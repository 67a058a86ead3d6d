// Test helpers of the reader and writer tests: recorders that turn MXF events of every level into
// lines of text, a recording error handler, and a whole-file read with every parser in the chain.
#pragma once

#include <cstdint>
#include <iomanip>
#include <istream>
#include <sstream>
#include <string>
#include <vector>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/KLVHandler.h>
#include <klvmxf/KLVKey.h>
#include <klvmxf/Locator.h>
#include <klvmxf/MXFErrorCodes.h>
#include <klvmxf/MXFGCSplitter.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFIndexParser.h>
#include <klvmxf/MXFMetadataParser.h>
#include <klvmxf/MXFReader.h>
#include <klvmxf/MXFSDTICPSystemMetadata.h>
#include <klvmxf/MXFSDTICPSystemParser.h>
#include <klvmxf/KLVErrorCodes.h>
#include <klvmxf/MXFMetadataDictionary.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf_testing/MXFFixture.h>

namespace rwtest {

using Lines = std::vector<std::string>;

inline std::string keyText(KLVKey const& key)
{
    std::ostringstream text;
    text << key;
    return text.str();
}

// FNV-1a over the bytes: equal contents give equal lines without keeping the bytes.
inline std::uint64_t hashOf(unsigned char const* bytes, unsigned long long size, std::uint64_t hash = 14695981039346656037ULL)
{
    // The running hash is passed in and returned, so calls chained over consecutive chunks give
    // the same number as one call over the joined bytes. With size 0 the loop reads nothing and
    // the hash comes back unchanged.
    for (unsigned long long i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ULL;
    return hash;
}

inline std::string hex(std::uint64_t value)
{
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

// Joins the parts with single spaces, each printed by its stream operator: line("endStream",
// false) gives "endStream 0". Character-sized numbers would print as characters, so callers wrap
// them in int(), and flags 0x80 show as 128.
template <typename... T>
std::string line(T const&... parts)
{
    std::ostringstream text;
    ((text << parts << ' '), ...);
    std::string s = text.str();
    // The fold leaves a space behind the last part. Removing it needs a non-empty string, so
    // line() has to be called with at least one part.
    s.pop_back();
    return s;
}

// Labels stand before the numbers so that a test can search for a piece such as "kag 512 this 0 ".
// Of the essence containers only the count is shown, not which ones they are.
inline std::string valueText(MXFPartitionValue const& v)
{
    return line("v", v.majorVersion, v.minorVersion, "kag", v.kagSize, "this", v.thisPartition, "prev",
                v.previousPartition, "footer", v.footerPartition, "hbc", v.headerByteCount, "ibc", v.indexByteCount,
                "index", v.indexSID, "bodyOffset", v.bodyOffset, "body", v.bodySID, "op", keyText(v.operationalPattern),
                "containers", v.essenceContainers.size());
}

inline std::string indexText(MXFRandomIndex const& index)
{
    std::ostringstream text;
    text << "randomIndex";
    for (auto const& entry : index.entries)
        text << ' ' << entry.bodySID << '@' << entry.byteOffset;
    return text.str();
}

// The list belongs to the caller and must outlive the recorder. Several recorders can append to
// one list, which then also shows the order of events between levels.
class StructureRecorder : public MXFStructureHandler {
public:
    explicit StructureRecorder(Lines& lines) : lines_(lines) {}

    void runIn(unsigned long long length) override { lines_.push_back(line("runIn", length)); }
    void startStream() override { lines_.push_back("startStream"); }
    // The flag prints as 0 or 1. Tests expect "endStream 0" after a read that reached the end and
    // "endStream 1" after one that failed or covered a single partition.
    void endStream(bool stopped) override { lines_.push_back(line("endStream", stopped)); }
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packLength) override
    {
        lines_.push_back(line("startPartition", keyText(key), valueText(value), "pack", packLength));
    }
    void endPartition(KLVKey const& key) override { lines_.push_back(line("endPartition", keyText(key))); }
    void randomIndex(MXFRandomIndex const& index) override { lines_.push_back(indexText(index)); }

private:
    Lines& lines_;
};

// Raw KLV events of one sub-stream, each line led by the stream's name; starts answer `accept`.
class KLVRecorder : public KLVHandler {
public:
    KLVRecorder(Lines& lines, std::string name, bool accept = false)
        : lines_(lines), name_(std::move(name)), accept_(accept)
    {
    }

    void setLocator(Locator const& locator) override { locator_ = &locator; }
    void startStream(bool exact) override { add(line("startStream", exact, "@", at())); }
    void endStream(bool stopped) override
    {
        add(line("endStream", stopped, "@", at()));
        // Only the locator's address is kept, so it has to stay valid until the line above has
        // read the position. Later lines show -2 instead of following a pointer whose stream is
        // over.
        locator_ = nullptr;
    }
    void changeBERLengthForm(unsigned char) override {}
    bool startIndividualItem(KLVKey const& key, unsigned long long length) override
    {
        return start("individual", key, length);
    }
    void endIndividualItem(KLVKey const&) override { end(); }
    bool startLabel(KLVKey const& key) override { return start("label", key, 0); }
    void endLabel(KLVKey const&) override { end(); }
    bool startUniversalSet(KLVKey const& key, unsigned long long length) override
    {
        return start("universal", key, length);
    }
    void endUniversalSet(KLVKey const&) override { end(); }
    bool startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType,
                       klvutil::LengthType) override
    {
        return start("local", key, length);
    }
    void endLocalSet(KLVKey const&) override { end(); }
    // Items inside a set leave no line and do not change depth_. Value bytes that arrive meanwhile
    // still run into the hash of the enclosing item, but tags and item lengths do not.
    bool startLocalItem(unsigned int, unsigned long long) override { return accept_; }
    void endLocalItem(unsigned int) override {}
    bool startFixedLengthPack(KLVKey const& key, unsigned long long length) override
    {
        return start("pack", key, length);
    }
    void endFixedLengthPack(KLVKey const&) override { end(); }
    bool startVariableLengthPack(KLVKey const& key, unsigned long long length, klvutil::LengthType) override
    {
        return start("variable", key, length);
    }
    void endVariableLengthPack(KLVKey const&) override { end(); }
    bool startVariableLengthItem(unsigned long long) override { return accept_; }
    void endVariableLengthItem() override {}
    bool startWrapper(KLVKey const& key, unsigned long long length, bool) override
    {
        return start("wrapper", key, length);
    }
    void endWrapper(KLVKey const&) override { end(); }
    bool wantsValue(unsigned long long, unsigned long long&, unsigned long long&, unsigned char*&) override
    {
        return accept_;
    }
    // A value may come in several calls; the hash carries on from the last one, so chunk sizes do
    // not show in the lines.
    void value(unsigned char const* bytes, unsigned long long size) override { hash_ = hashOf(bytes, size, hash_); }

private:
    // -2 means that no locator is set. The standard library uses -1 for a failed position, so the
    // two cases stay distinct in the lines.
    std::streamoff at() const { return locator_ != nullptr ? std::streamoff(locator_->streampos()) : -2; }
    void add(std::string const& text) { lines_.push_back(name_ + ' ' + text); }
    // depth_ rises even when the answer is false, so each start, refused or not, needs its
    // matching end() to bring the count back to 0.
    bool start(char const* kind, KLVKey const& key, unsigned long long length)
    {
        // The test sees the depth before the increment, so only an outermost item restarts the
        // hash. Items inside a wrapper continue the wrapper's hash, which therefore covers all
        // value bytes received within it.
        if (depth_++ == 0)
            hash_ = 14695981039346656037ULL;
        add(line(kind, keyText(key), length, "@", at()));
        return accept_;
    }
    void end()
    {
        // The hash appears only at the outermost end. An accepted wrapper around one item gives a
        // plain "end @" line for the item, then a line with the hash for the wrapper. A recorder
        // that refuses values leaves the hash out at every depth.
        if (--depth_ == 0 && accept_)
            add(line("end", hex(hash_), "@", at()));
        else
            add(line("end @", at()));
    }

    Lines& lines_;
    std::string name_;
    bool accept_;
    Locator const* locator_ = nullptr;
    int depth_ = 0;
    std::uint64_t hash_ = 0;
};

class MetadataRecorder : public MXFMetadataHandler {
public:
    explicit MetadataRecorder(Lines& lines) : lines_(lines) {}

    void startMetadata() override { lines_.push_back("startMetadata"); }
    void endMetadata() override { lines_.push_back("endMetadata"); }
    void primer(MXFPrimer const& entries) override { lines_.push_back(line("primer", entries.size())); }
    bool canHandle(KLVKey const&) override { return true; }
    void handle(MXFPrimedSet const& set) override
    {
        std::uint64_t hash = 14695981039346656037ULL;
        // The inner call mixes in the item's key, and its result seeds the outer call over the
        // value, so a changed key alters the hash as well as changed contents.
        for (auto const& [key, bytes] : set.items)
            hash = hashOf(bytes.data(), bytes.size(), hashOf(key.data(), KLVKey::SIZE, hash));
        // The positions go last, behind "@": withoutPositions in the ffmpeg test cuts lines at
        // that mark to compare reads whose offsets differ.
        lines_.push_back(line("set", keyText(set.key), set.items.size(), hex(hash), "@",
                              std::streamoff(set.startPosition), std::streamoff(set.endPosition)));
    }

private:
    Lines& lines_;
};

class IndexRecorder : public MXFIndexHandler {
public:
    explicit IndexRecorder(Lines& lines) : lines_(lines) {}

    void startIndex() override { lines_.push_back("startIndex"); }
    void endIndex() override { lines_.push_back("endIndex"); }
    void handle(MXFIndexTableSegment const& s) override
    {
        // The number of entries varies while line() takes a fixed list of parts, so they are built
        // apart. Each entry brings its own leading space; a segment without entries ends with the
        // word "entries".
        std::ostringstream entries;
        for (auto const& e : s.indexEntryArray)
            entries << ' ' << int(e.temporalOffset) << '/' << int(e.keyFrameOffset) << '/' << int(e.flags) << '/'
                    << e.streamOffset;
        lines_.push_back(line("segment", "rate", s.indexEditRate.numerator, s.indexEditRate.denominator, "start",
                              s.indexStartPosition, "duration", s.indexDuration, "eubc", s.editUnitByteCount, "sid",
                              s.indexSID, s.bodySID, "deltas", s.deltaEntryArray.size(), "entries")
                          + entries.str());
    }

private:
    Lines& lines_;
};

// Generic-container events with the SDTI-CP system item decoded; elements as key, length and hash.
class GCRecorder : public MXFGCStructureHandler, public MXFSDTICPSystemHandler, public MXFGCEssenceHandler {
public:
    using Items = std::vector<std::pair<unsigned int, std::vector<unsigned char>>>;

    explicit GCRecorder(Lines& lines) : lines_(lines) {}

    void startEssence(unsigned long long kag) override { lines_.push_back(line("startEssence", kag)); }
    void endEssence() override { lines_.push_back("endEssence"); }
    void startEditUnit() override { lines_.push_back("startEditUnit"); }
    void endEditUnit() override { lines_.push_back("endEditUnit"); }
    void startSlice() override { lines_.push_back("startSlice"); }
    void endSlice() override { lines_.push_back("endSlice"); }
    void startCBEDelta(unsigned long long length) override { lines_.push_back(line("startCBEDelta", length)); }
    void endCBEDelta() override { lines_.push_back("endCBEDelta"); }
    void startVBEDelta(unsigned long long length) override { lines_.push_back(line("startVBEDelta", length)); }
    void endVBEDelta() override { lines_.push_back("endVBEDelta"); }

    void systemMetadata(MXFSDTICPSystemMetadata const& m) override
    {
        // The fixture's bitmap 0x5C shows as 92. The label and the two time stamps appear as
        // hashes over fixed sizes of 16, 17 and 17 octets, so these arrays must hold at least that
        // many.
        lines_.push_back(line("systemMetadata", int(m.systemMetadataBitmap), int(m.contentPackageRate),
                              int(m.contentPackageType), "count", m.continuityCount, "handle", m.channelHandle,
                              hex(hashOf(m.smpteUniversalLabel.data(), 16)), hex(hashOf(m.creationDateTimeStamp.data(), 17)),
                              hex(hashOf(m.userDateTimeStamp.data(), 17))));
    }
    void packageMetadata(Items const& items) override { metadata("package", items); }
    void pictureMetadata(Items const& items) override { metadata("picture", items); }
    void soundMetadata(Items const& items) override { metadata("sound", items); }
    void dataMetadata(Items const& items) override { metadata("data", items); }
    // Only the size of the value is recorded, so other content of equal size gives the same line.
    // The tag is decimal here, while metadata() prints its tags in hex.
    void controlElement(unsigned int tag, std::vector<unsigned char> const& value) override
    {
        lines_.push_back(line("control", tag, value.size()));
    }

    bool wantsEssence(KLVKey const&, unsigned long long, unsigned char*&) override { return true; }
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
    void changeBERLengthForm(unsigned char) override {}

private:
    void metadata(char const* kind, Items const& items)
    {
        std::ostringstream text;
        text << kind << "Metadata";
        for (auto const& [tag, bytes] : items)
            text << ' ' << hex(tag) << ':' << hex(hashOf(bytes.data(), bytes.size()));
        lines_.push_back(text.str());
    }
    void element(char const* kind, KLVKey const& key, unsigned char const* data, unsigned long long length)
    {
        // Null data is written as "null" and never hashed; the length is shown in both cases.
        lines_.push_back(line(kind, keyText(key), length, data != nullptr ? hex(hashOf(data, length)) : "null"));
    }

    Lines& lines_;
};

// Turns a code back into its identifier so that reports compare as readable text. A code that
// matches neither the list nor E_IOS_FAILURE gives "other".
inline std::string codeName(util::uuid const& code)
{
// Expanded once per entry of KLVMXF_MXF_ERROR_CODES: each entry becomes an if that compares with
// the constant and returns its spelling through #name. The other three arguments are accepted but
// not used.
#define RWTEST_CODE_NAME(category, name, major, minor) \
    if (code == name)                                   \
        return #name;
    KLVMXF_MXF_ERROR_CODES(RWTEST_CODE_NAME)
#undef RWTEST_CODE_NAME
    if (code == E_IOS_FAILURE)
        return "E_IOS_FAILURE";
    return "other";
}

// "warning|error|fatal <code name> <text>".
class RecordingErrorHandler : public ErrorHandler {
public:
    Lines reports;

    // The locator is ignored, so this handler adds no positions to the reports. The ffmpeg test
    // can therefore compare the reports of one file read with and without a run-in.
    void setLocator(Locator const&) override {}
    void startStream() override {}
    void endStream() override {}
    void warning(util::uuid const& code, std::string const& text) override { add("warning", code, text); }
    void error(util::uuid const& code, std::string const& text) override { add("error", code, text); }
    void fatalError(util::uuid const& code, std::string const& text) override { add("fatal", code, text); }

private:
    void add(char const* level, util::uuid const& code, std::string const& text)
    {
        reports.push_back(std::string(level) + ' ' + codeName(code) + ' ' + text);
    }
};

// Everything one MXFReader pass gives with every parser in the chain: structure, decoded header
// metadata and index segments, generic-container events with the SDTI-CP system item decoded.
struct DecodedRead {
    Lines events;
    Lines reports;
    std::string failure; // what() of the exception that ended the read, "" when none
};

// Objects are declared from the receiving end backwards: recorders, the parsers that feed them,
// then the reader that feeds the parsers. Locals are destroyed in reverse order, so each handler
// outlives the object that was given it.
inline DecodedRead readDecoded(std::istream& in)
{
    DecodedRead result;
    StructureRecorder structure(result.events);
    MetadataRecorder metadata(result.events);
    IndexRecorder index(result.events);
    GCRecorder gc(result.events);
    RecordingErrorHandler errors;
    MXFMetadataParser metadataParser(metadata);
    metadataParser.setErrorHandler(errors);
    MXFIndexParser indexParser(index);
    indexParser.setErrorHandler(errors);
    MXFSDTICPSystemParser systemParser(gc);
    systemParser.setErrorHandler(errors);
    // gc stands at both ends: it gets the container's structure and elements from the splitter,
    // and the system item by way of systemParser, which hands the decoded form back to gc.
    MXFGCSplitter essence(gc, systemParser, gc);
    essence.setErrorHandler(errors);

    MXFReader reader;
    reader.setStructureHandler(structure);
    reader.setMetadataHandler(metadataParser);
    reader.setIndexHandler(indexParser);
    reader.setEssenceHandler(essence);
    reader.setErrorHandler(errors);
    // An exception ends the read but not the test: its text goes to failure, and the events and
    // reports gathered before it stay in the result. Only exceptions derived from std::exception
    // are caught.
    try {
        reader.parse(in);
    } catch (std::exception const& e) {
        result.failure = e.what();
    }
    result.reports = errors.reports;
    return result;
}

constexpr KLVKey PICTURE_ELEMENT{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                 0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x00};
constexpr KLVKey SOUND_ELEMENT{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                               0x0D, 0x01, 0x03, 0x01, 0x16, 0x01, 0x03, 0x00};

// A content package as an SDTI-CP camera writes it: system metadata with the package's number,
// package metadata, a picture and a sound element.
inline klvmxf_testing::MXFFixtureContentPackage contentPackage(std::uint16_t number)
{
    // The number tells packages apart twice, as continuity count and in the picture's size of 100
    // + number octets: package 0 has a picture of 100, package 3 one of 103. The sound stays at
    // 20.
    klvmxf_testing::MXFFixtureContentPackage package;
    MXFSDTICPSystemMetadata system;
    system.systemMetadataBitmap = 0x5C;
    system.contentPackageRate = 4;
    system.continuityCount = number;
    package.systemMetadata = system;
    package.packageMetadata = klvmxf_testing::MXFFixtureItems{{0x83, {0x01, 0x02, 0x03}}};
    package.elements = {{PICTURE_ELEMENT, std::vector<unsigned char>(100 + number, 0x50)},
                        {SOUND_ELEMENT, std::vector<unsigned char>(20, 0x53)}};
    return package;
}

inline MXFIndexTableSegment indexSegment(std::int64_t start, std::int64_t duration)
{
    MXFIndexTableSegment segment;
    // Fills the UID with one octet derived from start: 0 gives 0x10 throughout. Segments with
    // equal start get equal UIDs, as the two in threePartitions do.
    segment.instanceUID.bytes.fill(static_cast<unsigned char>(0x10 + start));
    segment.indexEditRate = {25, 1};
    segment.indexStartPosition = start;
    segment.indexDuration = duration;
    segment.indexSID = 2;
    segment.bodySID = 1;
    // One entry per edit unit of the duration; a duration of 0 or less gives none.
    for (std::int64_t unit = 0; unit < duration; ++unit) {
        MXFIndexEntry entry;
        entry.flags = 0x80;
        // Offsets rise in fixed steps, with unit 3 at 768. They are computed without looking at
        // the sizes of the packages.
        entry.streamOffset = unit * 256;
        segment.indexEntryArray.push_back(entry);
    }
    return segment;
}

// Header partition with header metadata (a Preface), an index segment and two content packages;
// a body partition with two more; a footer with an index segment of all four; the random index
// pack. KAG 256.
inline klvmxf_testing::MXFFixture threePartitions()
{
    using namespace klvmxf_testing;
    MXFPrimedSet preface{PREFACE, {}};
    preface.items[INTERCHANGE_OBJECT__INSTANCE_UID] = std::vector<unsigned char>(16, 0xAB);
    preface.items[PREFACE__VERSION] = {0x01, 0x03};

    MXFFixture fixture;
    MXFFixturePartition header;
    header.key = CLOSED_COMPLETE_HEADER_PARTITION;
    // The header passes both 1 and 2 because it holds essence and an index. The body, without an
    // index, passes 0 last, and the footer, without essence, passes 0 in the middle.
    header.value = fixturePartitionValue(256, 1, 2);
    header.metadata = MXFFixtureHeaderMetadata{{}, {preface}};
    header.index = {indexSegment(0, 2)};
    header.essence = {contentPackage(0), contentPackage(1)};
    MXFFixturePartition body;
    body.key = CLOSED_COMPLETE_BODY_PARTITION;
    body.value = fixturePartitionValue(256, 1, 0);
    // The numbers go on from the header's packages, so the continuity count runs from 0 to 3
    // across the partition boundary.
    body.essence = {contentPackage(2), contentPackage(3)};
    MXFFixturePartition footer;
    footer.key = COMPLETE_FOOTER_PARTITION;
    footer.value = fixturePartitionValue(256, 0, 2);
    // Covers units 0 to 3, those of header and body together, while the header's own segment stops
    // after its two.
    footer.index = {indexSegment(0, 4)};
    fixture.partitions = {header, body, footer};
    return fixture;
}

} // namespace rwtest
