// Test doubles of the pipeline tests: a recording caller, a fixture handler and a hashing writer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <OSKOWriter/OSKOWriterException.h>
#include <OSKOWriter/VNTErrorCache.h>
#include <vantrel/CheckTypes.h>

#include "messages/MessageCatalogue.h"
#include "messages/VantrelCallBack.h"
#include "pipeline/OSKOHandler.h"
#include "testing/RecordingCallback.h"

namespace pipeline_testing {

using vantrel_testing::EnglishLanguage;
using vantrel_testing::Message;
using vantrel_testing::RecordingCallback;

// A handler wired to a recording caller, as the check run builds it.
struct HandlerFixture {
    HandlerFixture()
    {
        wrapper->callback = &caller;
        wrapper->setFileName("clip.mxf");
    }

    RecordingCallback caller;
    std::shared_ptr<tamo::vantrel::VantrelCallBack> wrapper = std::make_shared<tamo::vantrel::VantrelCallBack>();
    std::shared_ptr<tamo::vantrel::OSKOHandler> handler = std::make_shared<tamo::vantrel::OSKOHandler>(
        wrapper, std::make_shared<const std::optional<tamo::vantrel::Resolution::Enum>>(),
        tamo::vantrel::CheckSelection{7, 3}, 0);
};

// A writer failure carrying id.
inline OSKOWriterException writerFailure(const util::uuid& id, const std::string& message = "write failed",
                                         OSKOWriterException::OSKOREPAIR_STATUS repair = OSKOWriterException::OSKO_NOREPAIR)
{
    tamo::vantrel::VNTErrorCache::clear();
    tamo::vantrel::VNTErrorCache::setLastError(id);
    return OSKOWriterException(message, 0x91000006u, L"test", "Write", 1, repair);
}

// 64-bit FNV-1a, enough to tell two byte sequences apart in a test.
class Fnv1a {
public:
    void add(const char* data, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            value_ ^= static_cast<unsigned char>(data[i]);
            value_ *= 0x100000001b3ull;
        }
    }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 0xcbf29ce484222325ull;
};

// Stands in for the clip writer: hashes what it receives; throws from its throwAt-th call.
class TestWriter {
public:
    void Write(const void* data, std::uint32_t size, unsigned int* written)
    {
        *written = size;
        ++calls;
        if (calls == throwAt)
            throw writerFailure(failureId);
        hash.add(static_cast<const char*>(data), size);
        bytes += size;
    }

    Fnv1a hash;
    std::uint64_t bytes = 0;
    int calls = 0;
    int throwAt = 0; // 0: never
    util::uuid failureId;
};

} // namespace pipeline_testing
