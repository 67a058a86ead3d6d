// createNALOPartialReader: the partial reader over klvmxf's MXFPartialReader, with the header metadata
// assembled into the object model and every failure turned into an exception.
#include <nalo/NALOPartialReader.h>

#include <climits>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/MXFForwardingHandlers.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFMetadataParser.h>
#include <klvmxf/MXFPartialReader.h>
#include <nalo/MXFMetadataFactory.h>
#include <nalo/NALOForwardingHandlers.h>
#include <nalo/NALOMetadataHandler.h>

#include "../reader/NALOKLVGuard.h"
#include "../reader/NALOModelAssembler.h"
#include "../reader/NALOReadContext.h"
#include "../reader/NALORelay.h"

namespace {

// klvmxf's partial reader swallows every exception of a partition or random index read, those of
// the handlers included. The links below keep the first one, so that the read throws it again as
// it was.
class FailureRecord {
public:
    template <typename Call>
    decltype(auto) callOut(Call&& call)
    {
        try {
            return std::forward<Call>(call)();
        } catch (...) {
            if (!first_)
                first_ = std::current_exception();
            throw;
        }
    }
    void clear() { first_ = nullptr; }
    void rethrow()
    {
        if (!first_)
            return;
        std::exception_ptr failure = std::move(first_);
        first_ = nullptr;
        std::rethrow_exception(failure);
    }

private:
    std::exception_ptr first_;
};

// Findings that let the read go on are left to the sequential read; a fatal error ends the read as
// an exception that names what was being read.
class ReadErrorHandler : public ErrorHandler {
public:
    explicit ReadErrorHandler(FailureRecord& failures) : failures_(failures) {}

    void setRead(std::string read) { read_ = std::move(read); }

    void setLocator(Locator const&) override {}
    void startStream() override {}
    void endStream() override {}
    void warning(util::uuid const&, std::string const&) override {}
    void error(util::uuid const&, std::string const&) override {}
    void fatalError(util::uuid const&, std::string const& text) override
    {
        failures_.callOut([&] { throw std::runtime_error(read_ + ": " + text); });
    }

private:
    FailureRecord& failures_;
    std::string read_;
};

// Passes the structure events that belong to the read in progress to the caller's handler.
class StructureRelay : public MXFStructureHandler {
public:
    enum class Read { RUN_IN, RANDOM_INDEX, PARTITION };

    explicit StructureRelay(FailureRecord& failures) : failures_(failures) {}

    void start(Read read, MXFStructureHandler* next)
    {
        read_ = read;
        next_ = next;
    }

    void runIn(unsigned long long length) override
    {
        if (read_ == Read::RUN_IN)
            pass([&] { next_->runIn(length); });
    }
    void startStream() override
    {
        if (read_ != Read::RUN_IN)
            pass([&] { next_->startStream(); });
    }
    void endStream(bool stopped) override
    {
        if (read_ != Read::RUN_IN)
            pass([&] { next_->endStream(stopped); });
    }
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packLength) override
    {
        if (read_ == Read::PARTITION)
            pass([&] { next_->startPartition(key, value, packLength); });
    }
    void endPartition(KLVKey const& key) override
    {
        if (read_ == Read::PARTITION)
            pass([&] { next_->endPartition(key); });
    }
    void randomIndex(MXFRandomIndex const& index) override
    {
        if (read_ == Read::RANDOM_INDEX)
            pass([&] { next_->randomIndex(index); });
    }

private:
    template <typename Call>
    void pass(Call&& call)
    {
        if (next_ != nullptr)
            failures_.callOut(std::forward<Call>(call));
    }

    FailureRecord& failures_;
    Read read_ = Read::RUN_IN;
    MXFStructureHandler* next_ = nullptr;
};

// Segments as the index parser gives them: startPosition is the segment's key.
using IndexRelay = NALORelay<ForwardingMXFIndexHandler, FailureRecord>;
using MetadataRelay = NALORelay<ForwardingNALOMetadataHandler, FailureRecord>;

class NALOPartialReaderImpl : public NALOPartialReader {
public:
    explicit NALOPartialReaderImpl(std::shared_ptr<std::istream> stream)
        : stream_(std::move(stream)), errors_(std::make_shared<ReadErrorHandler>(failures_)), structure_(failures_)
    {
        if (stream_ == nullptr)
            throw std::invalid_argument("createNALOPartialReader: no stream");
        factory_->setErrorHandler(errors_);
        reader_.setStream(*stream_);
        reader_.setErrorHandler(*errors_);
        reader_.setStructureHandler(structure_);
    }

    void setMetadataHandler(std::shared_ptr<NALOMetadataHandler> handler) override { metadata_ = std::move(handler); }
    void setStructureHandler(std::shared_ptr<MXFStructureHandler> handler) override { next_ = std::move(handler); }
    void setIndexHandler(std::shared_ptr<MXFIndexHandler> handler) override { index_ = std::move(handler); }

    unsigned long long readRunIn() override
    {
        begin(StructureRelay::Read::RUN_IN, "run-in");
        // The run-in skipper throws on its own after the fatal error; either way the recorded
        // exception is the one to pass on.
        try {
            unsigned long long const length = reader_.readRunIn();
            failures_.rethrow();
            return length;
        } catch (...) {
            failures_.rethrow();
            throw;
        }
    }

    bool readRandomIndex() override
    {
        begin(StructureRelay::Read::RANDOM_INDEX, "random index pack");
        bool const found = reader_.readRIP();
        failures_.rethrow();
        return found;
    }

    void readPartition(unsigned long long offset) override
    {
        std::string const read = "partition at offset " + std::to_string(offset);
        if (offset > static_cast<unsigned long long>(LLONG_MAX))
            throw std::runtime_error(read + ": beyond any stream");
        begin(StructureRelay::Read::PARTITION, read);
        // The links live in this frame only.
        struct Unlink {
            MXFPartialReader& reader;
            ~Unlink()
            {
                reader.resetIndexHandler();
                reader.resetMetadataHandler();
            }
        } const unlink{reader_};

        std::optional<IndexRelay> index;
        if (index_ != nullptr) {
            index.emplace(failures_, index_.get());
            reader_.setIndexHandler(*index);
        }
        // Header metadata: the guard notes where each set's value starts, XML document items are
        // taken out before the parser, the assembler builds the objects through the factory.
        std::optional<MetadataRelay> metadata;
        if (metadata_ != nullptr)
            metadata.emplace(failures_, metadata_.get());
        NALOReadContext context;
        NALOModelAssembler assembler(context, metadata ? &*metadata : nullptr, factory_.get());
        MXFMetadataParser parser(assembler);
        parser.setErrorHandler(*errors_);
        NALOXMLItemFilter xmlItems(assembler, parser, *errors_);
        NALOKLVGuard guard(context, NALOKLVGuard::Side::FRONT);
        guard.setKLVHandler(xmlItems);
        if (metadata)
            reader_.setMetadataHandler(guard);

        bool const found = reader_.readPartition(static_cast<long long>(offset));
        failures_.rethrow();
        if (!found)
            throw std::runtime_error(read + ": no partition pack, or the partition cannot be read");
    }

private:
    void begin(StructureRelay::Read read, std::string what)
    {
        errors_->setRead(std::move(what));
        failures_.clear();
        stream_->clear();
        structure_.start(read, next_.get());
    }

    std::shared_ptr<std::istream> stream_;
    FailureRecord failures_;
    std::shared_ptr<ReadErrorHandler> errors_;
    std::shared_ptr<MXFMetadataFactory> const factory_ = createNALODefaultMetadataFactory();
    StructureRelay structure_;
    MXFPartialReader reader_;
    std::shared_ptr<NALOMetadataHandler> metadata_;
    std::shared_ptr<MXFStructureHandler> next_;
    std::shared_ptr<MXFIndexHandler> index_;
};

} // namespace

std::shared_ptr<NALOPartialReader> createNALOPartialReader(std::shared_ptr<std::istream> stream)
{
    return std::make_shared<NALOPartialReaderImpl>(std::move(stream));
}
