// libFuzzer harness of readMp4Clip: any input ends in a record or an exception.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <sstream>
#include <string>

#include <movapi/Mp4ClipReader.h>
#include <movapi/RealtimeMetadataSampleParser.h>

// Parses the raw input as a clip and treats a std::exception as a normal end.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::shared_ptr<std::istream> stream =
        std::make_shared<std::istringstream>(std::string(reinterpret_cast<const char*>(data), size));
    RealtimeMetadataReportContext context;
    try {
        const std::shared_ptr<EssenceFileMetadata> clip = readMp4Clip(context, stream);
        // A normal return must carry a clip with master metadata. The trap is not an exception, so
        // the catch below cannot hide it.
        if (!clip || !clip->masterMetadata)
            __builtin_trap();
    } catch (const std::exception&) {
    }
    return 0;
}
