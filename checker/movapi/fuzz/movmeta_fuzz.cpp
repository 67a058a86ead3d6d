// libFuzzer harness of the real-time metadata sample parser and of the 'meta' atom reader with the
// movie metadata check. The first byte chooses the entry; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <sstream>
#include <string>

#include <klvmxf/ErrorHandler.h>
#include <movapi/MetadataAtoms.h>
#include <movapi/MovieMetadataCheck.h>
#include <movapi/RealtimeMetadataSampleParser.h>
#include <nalo/AcquisitionMetadata.h>

namespace {

// Feeds one fuzz input to one of two parsers, with a handler that discards reports or with none.
// The entry point takes the choices from the first byte and wraps the remaining bytes in a stream
// for readSample or readMeta. Both catch std::exception as a normal end for malformed input, so
// only a crash, a sanitizer report or another kind of exception gets out.
class QuietHandler : public ErrorHandler {
public:
    void setLocator(const Locator&) override {}
    void startStream() override {}
    void endStream() override {}
    void warning(const util::uuid&, const std::string&) override {}
    void error(const util::uuid&, const std::string&) override {}
    void fatalError(const util::uuid&, const std::string&) override {}
};

void readSample(const std::shared_ptr<std::istream>& file, std::uint64_t size, bool withHandler)
{
    QuietHandler handler;
    RealtimeMetadataReportContext context;
    // The context holds a plain pointer, so the handler is declared first and outlives it.
    context.handler = withHandler ? &handler : nullptr;
    std::shared_ptr<std::istream> stream = file;
    bool ltcSeen = false;
    bool umidSeen = false;
    // Two samples: the second sees the state the first left.
    for (int i = 0; i < 2; ++i) {
        // The try block is inside the loop so that an exception in the first sample does not
        // cancel the second.
        try {
            (void)readRealtimeMetadataSample(context, stream, 0, size, ltcSeen, umidSeen);
        } catch (const std::exception&) {
        }
    }
}

void readMeta(const std::shared_ptr<std::istream>& stream, bool withHandler)
{
    movapi::QTAtomFactory parent;
    parent.addChildFactory(std::make_shared<movapi::MetadataAtomFactory>());
    try {
        // The cast gives null when the atom read is not a MetadataAtom, and then there is nothing
        // to check.
        const auto meta = std::dynamic_pointer_cast<movapi::MetadataAtom>(parent.readAtom(stream));
        if (!meta)
            return;
        std::optional<movapi::MovieMetadataUmid> umid;
        std::optional<movapi::ActivePictureSize> activeSize;
        std::optional<std::string> reelName;
        std::shared_ptr<CameraUnitMetadata> cameraUnit;
        std::shared_ptr<UserDefinedAcquisitionMetadata> userDefinedSet;
        const std::shared_ptr<ErrorHandler> handler = withHandler ? std::make_shared<QuietHandler>() : nullptr;
        movapi::checkMovieMetadata(handler, meta, umid, activeSize, reelName, cameraUnit, userDefinedSet);
    } catch (const std::exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An empty input has no selector byte, and size - 1 below would wrap.
    if (size == 0)
        return 0;
    const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto stream = std::make_shared<std::istringstream>(file);
    // Bit 1 turns the handler on and bit 0 picks the parser: 3 reads samples with a handler, 2
    // reads a meta atom with one, 0 reads it without.
    const bool withHandler = (data[0] & 2) != 0;
    if ((data[0] & 1) != 0)
        readSample(stream, file.size(), withHandler);
    else
        readMeta(stream, withHandler);
    return 0;
}
