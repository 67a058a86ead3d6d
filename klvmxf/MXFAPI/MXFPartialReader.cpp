// MXFPartialReader and mxfutil::readRandomIndex: short reads that seek to their data and stop early.
#include <klvmxf/MXFPartialReader.h>

#include <cstdint>
#include <memory>
#include <optional>

#include <klvmxf/DullKLVFilter.h>
#include <klvmxf/DullKLVHandler.h>
#include <klvmxf/GenericKLVReader.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFIndexParser.h>
#include <klvmxf/MXFRandomIndex.h>
#include <klvmxf/MXFRunInSkipper.h>
#include <klvmxf/MXFSplitter.h>
#include <klvmxf/StartStreamStopper.h>
#include <util/assertion.h>

namespace {

// Passes the structure events of the first partition to the target (which may be absent) and stops
// the read at a second partition pack or the random index pack.
class SinglePartitionGrabber : public MXFStructureHandler {
public:
    SinglePartitionGrabber(MXFStructureHandler* target, bool& stop) : target_(target), stop_(stop) {}

    void runIn(unsigned long long length) override
    {
        if (target_ != nullptr)
            target_->runIn(length);
    }
    void startStream() override
    {
        if (target_ != nullptr)
            target_->startStream();
    }
    void endStream(bool stopped) override
    {
        if (target_ != nullptr)
            target_->endStream(stopped);
    }
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packLength) override
    {
        if (partitionSeen_) {
            stop_ = true;
            return;
        }
        partitionSeen_ = true;
        partitionOpen_ = true;
        if (target_ != nullptr)
            target_->startPartition(key, value, packLength);
    }
    // The splitter also ends the second partition, whose pack stopped the read, when the stream
    // ends; its start never went on, so neither does its end.
    void endPartition(KLVKey const& key) override
    {
        if (!partitionOpen_)
            return;
        partitionOpen_ = false;
        if (target_ != nullptr)
            target_->endPartition(key);
    }
    void randomIndex(MXFRandomIndex const&) override { stop_ = true; }

    bool partitionSeen() const { return partitionSeen_; }

private:
    MXFStructureHandler* target_;
    bool& stop_;
    bool partitionSeen_ = false;
    bool partitionOpen_ = false;
};

// Keeps the random index pack of a read from the end of a stream. The bytes there need not be a
// pack at all, so nothing goes on before the read is over.
class RandomIndexGrabber : public DullMXFStructureHandler {
public:
    void endStream(bool stopped) override { stopped_ = stopped; }
    void randomIndex(MXFRandomIndex const& index) override { index_ = index; }

    // startStream, randomIndex, endStream when a pack decoded; false and nothing otherwise.
    bool deliver(MXFStructureHandler& target) const
    {
        if (!index_)
            return false;
        target.startStream();
        target.randomIndex(*index_);
        target.endStream(stopped_);
        return true;
    }

private:
    std::optional<MXFRandomIndex> index_;
    bool stopped_ = false;
};

// The splitter hands the first item after a second partition pack to that partition's delegate
// before the reader can stop: a sub-stream that starts once the stop flag is up goes nowhere, so
// the next partition's header metadata or index segment never reaches the caller's handlers.
class StoppedStreamGate : public DullKLVFilter {
public:
    StoppedStreamGate(KLVHandler& target, bool const& stop) : DullKLVFilter(target), target_(target), stop_(stop) {}

    void setLocator(Locator const& locator) override { locator_ = &locator; }
    void startStream(bool exact) override
    {
        setKLVHandler(stop_ ? static_cast<KLVHandler&>(dull_) : target_);
        if (locator_ != nullptr)
            getKLVHandler().setLocator(*locator_);
        DullKLVFilter::startStream(exact);
    }
    void endStream(bool stopped) override
    {
        locator_ = nullptr;
        DullKLVFilter::endStream(stopped);
    }

private:
    KLVHandler& target_;
    bool const& stop_;
    DullKLVHandler dull_;
    Locator const* locator_ = nullptr;
};

void clearEndOfFile(std::istream& in) { in.clear(in.rdstate() & ~std::ios_base::eofbit); }

} // namespace

unsigned long long MXFPartialReader::readRunIn()
{
    util::assertion_check(stream_ != nullptr, "has stream");
    clearEndOfFile(*stream_);
    stream_->seekg(0, std::ios_base::beg);
    MXFRunInSkipper skipper;
    if (errorHandler_ != nullptr)
        skipper.setErrorHandler(*errorHandler_);
    unsigned long long const length = skipper.skipRunIn(*stream_, MXFRunInSkipper::MAX_RUN_IN_LENGTH);
    if (structureHandler_ != nullptr)
        structureHandler_->runIn(length);
    return length;
}

bool MXFPartialReader::readPartition(long long offset)
{
    util::assertion_check(stream_ != nullptr, "has stream");
    std::istream& in = *stream_;
    bool stop = false;
    mxfutil::StartStreamStopper stopper(stop);
    SinglePartitionGrabber grabber(structureHandler_, stop);
    DullKLVHandler dull;
    std::unique_ptr<MXFIndexParser> indexParser;
    if (indexHandler_ != nullptr)
        indexParser = std::make_unique<MXFIndexParser>(*indexHandler_);
    StoppedStreamGate metadata(metadataHandler_ != nullptr ? *metadataHandler_ : dull, stop);
    StoppedStreamGate index(indexParser ? static_cast<KLVHandler&>(*indexParser) : dull, stop);
    MXFSplitter splitter(grabber, metadata, index, stopper, false);
    if (errorHandler_ != nullptr)
        splitter.setErrorHandler(*errorHandler_);

    bool found = false;
    try {
        clearEndOfFile(in);
        in.seekg(offset, std::ios_base::beg);
        GenericKLVReader reader(splitter);
        reader.parse(in, std::streampos(offset), std::streampos(-1), stop);
        found = grabber.partitionSeen();
    } catch (...) {
        found = false;
    }
    in.clear();
    return found;
}

bool MXFPartialReader::readRIP()
{
    util::assertion_check(stream_ != nullptr, "has stream");
    util::assertion_check(structureHandler_ != nullptr, "has structure handler");
    return mxfutil::readRandomIndex(*stream_, *structureHandler_);
}

namespace mxfutil {

bool readRandomIndex(std::istream& in, MXFStructureHandler& handler)
{
    bool read = false;
    try {
        // The pack ends with its overall length, 4 bytes big-endian. A stream too short to hold
        // them has no random index pack.
        clearEndOfFile(in);
        in.seekg(-4, std::ios_base::end);
        unsigned char octets[4];
        if (!in.fail())
            in.read(reinterpret_cast<char*>(octets), sizeof octets);
        if (!in.fail()) {
            std::uint32_t const length = (std::uint32_t(octets[0]) << 24) | (std::uint32_t(octets[1]) << 16)
                | (std::uint32_t(octets[2]) << 8) | std::uint32_t(octets[3]);
            clearEndOfFile(in);
            in.seekg(-static_cast<std::streamoff>(length), std::ios_base::end);
            if (in.good()) {
                bool stop = false;
                StartStreamStopper stopper(stop);
                RandomIndexGrabber grabber;
                MXFSplitter splitter(grabber, stopper, stopper, stopper, false);
                GenericKLVReader reader(splitter);
                reader.parse(in, in.tellg(), std::streampos(-1), stop);
                read = grabber.deliver(handler);
            }
        }
    } catch (...) {
        read = false;
    }
    in.clear();
    return read;
}

} // namespace mxfutil
