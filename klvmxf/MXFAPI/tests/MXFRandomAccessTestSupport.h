// Test support of the random reader and rewriter tests: an ffmpeg file, its layout as the
// sequential reader sees it, recorders, and a rewriter loaded with a file's structure.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <klvmxf/DullKLVHandler.h>
#include <klvmxf/ErrorHandler.h>
#include <klvmxf/GenericKLVWriter.h>
#include <klvmxf/Locator.h>
#include <klvmxf/MXFErrorCodes.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFRandomReader.h>
#include <klvmxf/MXFReader.h>
#include <klvmxf/MXFRewriter.h>
#include <klvmxf_testing/Ffmpeg.h>

namespace randomtest {

using klvmxf_testing::readFile;

// One ffmpeg OP1a file (MPEG-2 4:2:2 with PCM sound) per test program.
inline std::string const& ffmpegFile()
{
    static std::string const file = [] {
        klvmxf_testing::TemporaryFolder folder;
        return readFile(klvmxf_testing::writeFfmpegFile(
            folder, "op1a.mxf",
            "-threads 1 -f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=sample_rate=48000 -t 1 "
            "-c:v mpeg2video -pix_fmt yuv422p -c:a pcm_s16le -threads 1 -f mxf"));
    }();
    return file;
}

// The partitions and the edit units of a file, from one pass of the sequential reader: each
// partition's offset, and the file position of each edit unit's first item (an edit unit starts
// wherever the body stream's first key comes again) with the end of the last one. No run-in.
struct Layout {
    std::vector<std::uint64_t> partitions;
    std::vector<std::uint64_t> editUnits;
    std::uint64_t essenceEnd = 0;
};

class LayoutRecorder : public DullMXFStructureHandler, public DullKLVHandler {
public:
    explicit LayoutRecorder(Layout& layout) : layout_(layout) {}

    void startPartition(KLVKey const&, MXFPartitionValue const& value, unsigned long long packLength) override
    {
        layout_.partitions.push_back(value.thisPartition);
        lastEnd_ = value.thisPartition + packLength + value.headerByteCount + value.indexByteCount;
    }
    void setLocator(Locator const& locator) override { locator_ = &locator; }
    void endStream(bool) override { DullMXFStructureHandler::endStream(false); }
    bool startIndividualItem(KLVKey const& key, unsigned long long) override { return item(key); }
    void endIndividualItem(KLVKey const&) override { itemEnd(); }
    bool startLocalSet(KLVKey const& key, unsigned long long, klvutil::TagType, klvutil::LengthType) override
    {
        return item(key);
    }
    void endLocalSet(KLVKey const&) override { itemEnd(); }
    bool startFixedLengthPack(KLVKey const& key, unsigned long long) override { return item(key); }
    void endFixedLengthPack(KLVKey const&) override { itemEnd(); }

private:
    bool item(KLVKey const& key)
    {
        if (layout_.editUnits.empty() || key == first_) {
            if (layout_.editUnits.empty())
                first_ = key;
            layout_.editUnits.push_back(lastEnd_);
        }
        return false;
    }
    void itemEnd()
    {
        lastEnd_ = static_cast<std::uint64_t>(std::streamoff(locator_->streampos()));
        layout_.essenceEnd = lastEnd_;
    }

    Layout& layout_;
    Locator const* locator_ = nullptr;
    KLVKey first_;
    // Where the last essence item ended, or the partition's essence starts.
    std::uint64_t lastEnd_ = 0;
};

inline Layout layoutOf(std::string const& file)
{
    Layout layout;
    LayoutRecorder recorder(layout);
    std::istringstream in(file);
    MXFReader reader;
    reader.setStructureHandler(recorder);
    reader.setEssenceHandler(recorder);
    reader.parse(in);
    return layout;
}

// Writes the KLV events it gets back into bytes: the raw KLV a reader delivered.
class KLVBytes : public KLVHandler {
public:
    KLVBytes() : writer_(out_) {}

    std::string bytes() const { return out_.str(); }

    void setLocator(Locator const&) override {}
    void startStream(bool exact) override { writer_.startStream(exact); }
    void endStream(bool stopped) override { writer_.endStream(stopped); }
    void changeBERLengthForm(unsigned char form) override { writer_.changeBERLengthForm(form); }
    bool startIndividualItem(KLVKey const& k, unsigned long long l) override { return writer_.startIndividualItem(k, l); }
    void endIndividualItem(KLVKey const& k) override { writer_.endIndividualItem(k); }
    bool startLabel(KLVKey const& k) override { return writer_.startLabel(k); }
    void endLabel(KLVKey const& k) override { writer_.endLabel(k); }
    bool startUniversalSet(KLVKey const& k, unsigned long long l) override { return writer_.startUniversalSet(k, l); }
    void endUniversalSet(KLVKey const& k) override { writer_.endUniversalSet(k); }
    bool startLocalSet(KLVKey const& k, unsigned long long l, klvutil::TagType t, klvutil::LengthType lt) override
    {
        return writer_.startLocalSet(k, l, t, lt);
    }
    void endLocalSet(KLVKey const& k) override { writer_.endLocalSet(k); }
    bool startLocalItem(unsigned int t, unsigned long long l) override { return writer_.startLocalItem(t, l); }
    void endLocalItem(unsigned int t) override { writer_.endLocalItem(t); }
    bool startFixedLengthPack(KLVKey const& k, unsigned long long l) override { return writer_.startFixedLengthPack(k, l); }
    void endFixedLengthPack(KLVKey const& k) override { writer_.endFixedLengthPack(k); }
    bool startVariableLengthPack(KLVKey const& k, unsigned long long l, klvutil::LengthType lt) override
    {
        return writer_.startVariableLengthPack(k, l, lt);
    }
    void endVariableLengthPack(KLVKey const& k) override { writer_.endVariableLengthPack(k); }
    bool startVariableLengthItem(unsigned long long l) override { return writer_.startVariableLengthItem(l); }
    void endVariableLengthItem() override { writer_.endVariableLengthItem(); }
    bool startWrapper(KLVKey const& k, unsigned long long l, bool e) override { return writer_.startWrapper(k, l, e); }
    void endWrapper(KLVKey const& k) override { writer_.endWrapper(k); }
    bool wantsValue(unsigned long long l, unsigned long long& o, unsigned long long& s, unsigned char*& b) override
    {
        return writer_.wantsValue(l, o, s, b);
    }
    void value(unsigned char const* bytes, unsigned long long size) override { writer_.value(bytes, size); }

private:
    std::ostringstream out_;
    GenericKLVWriter writer_;
};

// Reports as "warning|error|fatal <text> @ <position>".
class PositionedErrorHandler : public ErrorHandler {
public:
    std::vector<std::string> reports;
    std::vector<long long> chunkWarnings; // positions of "partition pack not found in chunk"

    void setLocator(Locator const& locator) override { locator_ = &locator; }
    void startStream() override {}
    void endStream() override {}
    void warning(util::uuid const& code, std::string const& text) override
    {
        if (code == E_MXF_PARTITION_PACK_NOT_FOUND_IN_CHUNK)
            chunkWarnings.push_back(position());
        add("warning", text);
    }
    void error(util::uuid const&, std::string const& text) override { add("error", text); }
    void fatalError(util::uuid const&, std::string const& text) override { add("fatal", text); }

private:
    long long position() const { return locator_ != nullptr ? std::streamoff(locator_->streampos()) : -1; }
    void add(char const* level, std::string const& text)
    {
        reports.push_back(std::string(level) + ' ' + text + " @ " + std::to_string(position()));
    }

    Locator const* locator_ = nullptr;
};

// Offsets of the partitions and the random index list a structure read delivers.
class StructureList : public DullMXFStructureHandler {
public:
    std::vector<std::uint64_t> partitions;
    std::vector<std::uint64_t> randomIndexOffsets;
    int streams = 0;

    void startStream() override
    {
        ++streams;
        partitions.clear();
    }
    void startPartition(KLVKey const&, MXFPartitionValue const& value, unsigned long long) override
    {
        partitions.push_back(value.thisPartition);
    }
    void randomIndex(MXFRandomIndex const& index) override
    {
        randomIndexOffsets.clear();
        for (MXFRandomIndex::Entry const& entry : index.entries)
            randomIndexOffsets.push_back(entry.byteOffset);
    }
};

// Collects index segments.
class SegmentList : public MXFIndexHandler {
public:
    std::vector<MXFIndexTableSegment> segments;
    int areas = 0;

    void startIndex() override { ++areas; }
    void endIndex() override {}
    void handle(MXFIndexTableSegment const& segment) override { segments.push_back(segment); }
};

// Gives the rewriter the structure and index segments of the file as the random reader reads them.
inline void loadStructure(MXFRewriter& rewriter, std::string const& file)
{
    std::istringstream in(file);
    MXFRandomReader reader;
    reader.setStructureHandler(rewriter.getInitializingStructureHandler());
    reader.initialize(in);
    reader.setIndexHandler(rewriter.getInitializingIndexHandler());
    reader.readIndex(0, false);
}

// The value length of the random index pack at the end of the file: its last 4 bytes give the
// pack's overall length.
inline std::size_t randomIndexPackLength(std::string const& file)
{
    std::size_t const n = file.size();
    return (std::size_t(std::uint8_t(file[n - 4])) << 24) | (std::size_t(std::uint8_t(file[n - 3])) << 16)
        | (std::size_t(std::uint8_t(file[n - 2])) << 8) | std::size_t(std::uint8_t(file[n - 1]));
}

} // namespace randomtest
