// Not a test: the bytes readMp4Clip takes from ffmpeg MP4s of 10 seconds and 10 minutes (AVC and
// AAC, no metadata track), counted through the stream.
#include <cstdio>
#include <memory>
#include <string>

#include <klvmxf_testing/Ffmpeg.h>
#include <nalo/NALOMasterMetadata.h>

#include <movapi/Mp4ClipReader.h>
#include <movapi/RealtimeMetadataSampleParser.h>

#include "../tests/mp4_clip_test_support.h"

// Generates one clip per duration, parses it through a counting buffer and prints the file size,
// the bytes taken and the frame count. Comparing the two lines shows how the read cost grows with
// the length of the clip.
int main()
{
    klvmxf_testing::TemporaryFolder folder;
    for (const char* seconds : {"10", "600"}) {
        const std::string name = std::string("clip") + seconds + ".mp4";
        const std::string file = klvmxf_testing::readFile(klvmxf_testing::writeFfmpegFile(
            folder, name,
            std::string("-f lavfi -i testsrc=size=32x32:rate=25 -f lavfi -i sine=sample_rate=48000 -t ") + seconds +
                " -c:v libx264 -preset ultrafast -c:a aac"));
        // A new buffer for each clip starts a new count. The stream only points to it, so the
        // buffer must outlive the stream. At 25 frames per second, 10 seconds make 250 frames.
        mp4clip_testing::CountingBuffer buffer(file);
        std::shared_ptr<std::istream> stream = std::make_shared<std::istream>(&buffer);
        RealtimeMetadataReportContext context;
        const auto clip = readMp4Clip(context, stream);
        std::printf("%s s: file %zu bytes, read %llu bytes, %lld frames\n", seconds, file.size(),
                    static_cast<unsigned long long>(buffer.bytesRead()),
                    static_cast<long long>(clip->masterMetadata->getDuration()));
    }
    return 0;
}
