// Test support for the clip reader: a file held in memory read through readMp4Clip, and a stream
// that counts the bytes it hands out.
#pragma once

#include <cstdint>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>

#include <movapi/Mp4ClipReader.h>
#include <movapi/RealtimeMetadataSampleParser.h>

namespace mp4clip_testing {

inline std::shared_ptr<EssenceFileMetadata> readClip(const std::string& file)
{
    std::shared_ptr<std::istream> stream = std::make_shared<std::istringstream>(file);
    RealtimeMetadataReportContext context;
    return readMp4Clip(context, stream);
}

// A stream buffer over a file's bytes that counts what reads take from it.
class CountingBuffer : public std::stringbuf {
public:
    explicit CountingBuffer(const std::string& bytes) : std::stringbuf(bytes, std::ios_base::in) {}
    std::uint64_t bytesRead() const { return read_; }

protected:
    std::streamsize xsgetn(char* s, std::streamsize n) override
    {
        const std::streamsize got = std::stringbuf::xsgetn(s, n);
        read_ += static_cast<std::uint64_t>(got);
        return got;
    }
    int_type uflow() override
    {
        const int_type c = std::stringbuf::uflow();
        if (c != traits_type::eof())
            ++read_;
        return c;
    }

private:
    std::uint64_t read_ = 0;
};

} // namespace mp4clip_testing
