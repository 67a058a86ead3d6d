// Tests of createNALOMasterMetadata over the header metadata of ffmpeg's MXF files, read by the readers.
#include <nalo/NALOMasterMetadata.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <boost/iostreams/stream.hpp>
#include <gtest/gtest.h>

#include <klvmxf_testing/Ffmpeg.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <nalo/MetadataModel.h>
#include <nalo/NALOMetadataHandler.h>
#include <nalo/NALOPartialReader.h>
#include <nalo/NALOReaderImpl.h>
#include <nalo/file_device.h>

namespace {

// The summary of every header metadata delivered, with the first picture descriptor of each.
class Summaries : public NALOMetadataHandler {
public:
    // The summary is built from the object model alone, so the start, end and XML callbacks have
    // nothing to do.
    void startMetadata() override {}
    void endMetadata() override {}
    void xmlMetadata(unsigned char const*, unsigned long) override {}
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) override
    {
        // A failed ASSERT leaves this callback and not the test that started the reader. Nothing
        // is pushed then, which the size checks in the tests catch.
        ASSERT_FALSE(roots.empty());
        auto preface = std::dynamic_pointer_cast<Preface>(roots.front());
        ASSERT_NE(preface, nullptr);
        // Both lists grow in the same call, so entry i of pictures belongs to entry i of
        // summaries.
        summaries.push_back(createNALOMasterMetadata(preface));
        pictures.push_back(firstPicture(*preface));
    }

    // One entry for each model delivered, in order of delivery, so front() is the first one the
    // reader found.
    std::vector<std::shared_ptr<NALOMasterMetadata>> summaries;
    // An entry is null when the model has no picture descriptor where firstPicture looks for one.
    std::vector<std::shared_ptr<PictureDescriptor>> pictures;

private:
    // Looks through the source packages in storage order and returns the first picture descriptor
    // inside a MultipleDescriptor. A picture descriptor set directly on a package is not looked
    // at, so such a file gives null.
    static std::shared_ptr<PictureDescriptor> firstPicture(Preface const& preface)
    {
        auto storage = preface.getContentStorage();
        // The test of storage sits in the loop condition, so a preface without content storage
        // skips the loop and ends at the null result.
        for (std::size_t i = 0; storage && i < storage->getPackageCount(); ++i) {
            auto package = std::dynamic_pointer_cast<SourcePackage>(storage->getPackageAt(i));
            // The cast gives null for a material package, and the conditional then avoids asking
            // it for a descriptor.
            auto multiple = package ? std::dynamic_pointer_cast<MultipleDescriptor>(package->getDescriptor()) : nullptr;
            for (std::size_t j = 0; multiple && j < multiple->getSubDescriptorCount(); ++j)
                if (auto picture = std::dynamic_pointer_cast<PictureDescriptor>(multiple->getSubDescriptorAt(j)))
                    return picture;
        }
        return nullptr;
    }
};

struct FfmpegFile {
    // The file's name inside the temporary folder; each recipe has its own because the whole suite
    // shares that folder.
    char const* name;
    char const* arguments;
};

// AVC-Intra class 100: libx264 in its AVC-Intra mode, 10-bit 4:2:2, interlaced 1080 at 29.97 frames.
constexpr FfmpegFile AVC_INTRA = {"avc-intra-100.mxf", "-f lavfi -i testsrc=size=1920x1080:rate=30000/1001 "
                                                       "-f lavfi -i sine=sample_rate=48000 -t 0.2 "
                                                       "-c:v libx264 -avcintra-class 100 -pix_fmt yuv422p10le "
                                                       "-flags +ildct+ilme -r 30000/1001 -s 1920x1080 -c:a pcm_s24le"};
// The bit rate, the group length of 12 and one second at 25 frames return as expected values in
// the tests, so change both together.
constexpr FfmpegFile MPEG2 = {"mpeg2.mxf", "-f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=sample_rate=48000 "
                                           "-t 1 -c:v mpeg2video -b:v 8000000 -g 12 -c:a pcm_s16le"};
// No bit rate is requested here, since DV runs at a fixed one; yuv420p is what the test expects
// back as 4:2:0.
constexpr FfmpegFile DV = {"dv.mxf", "-f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=sample_rate=48000 -t 1 "
                                     "-c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le"};
// The same MPEG-2 file written to a pipe: ffmpeg cannot go back to fill in the header's durations.
constexpr FfmpegFile PIPED_MPEG2 = {"piped-mpeg2.mxf", "-f lavfi -i testsrc=size=720x576:rate=25 "
                                                       "-f lavfi -i sine=sample_rate=48000 -t 1 -c:v mpeg2video "
                                                       "-b:v 8000000 -g 12 -c:a pcm_s16le -f mxf pipe:1 >"};

class NALOMasterMetadataFfmpegTest : public ::testing::Test {
protected:
    // One folder serves the whole suite: it is made before the first test and given up after the
    // last.
    static void SetUpTestSuite() { folder = std::make_unique<klvmxf_testing::TemporaryFolder>(); }
    static void TearDownTestSuite() { folder.reset(); }

    // Dereferences folder, so it may be called only between SetUpTestSuite and TearDownTestSuite.
    static std::filesystem::path write(FfmpegFile const& file)
    {
        return klvmxf_testing::writeFfmpegFile(*folder, file.name, file.arguments);
    }

    static std::shared_ptr<std::istream> open(std::filesystem::path const& path)
    {
        return std::make_shared<boost::iostreams::stream<nalo::file_source>>(path.string(), std::ios_base::binary);
    }

    // The header partition's metadata through the partial reader.
    static Summaries readHeader(std::filesystem::path const& path)
    {
        auto summaries = std::make_shared<Summaries>();
        auto reader = createNALOPartialReader(open(path));
        // The handler has to be in place before the partition is read, or the model would have no
        // receiver.
        reader->setMetadataHandler(summaries);
        // The inner call runs first: the run-in is read, and its result is what readPartition
        // needs to begin with the header partition.
        reader->readPartition(reader->readRunIn());
        // Returns a copy, whose shared pointers keep the summaries and descriptors alive after the
        // reader is gone.
        return *summaries;
    }

    static std::unique_ptr<klvmxf_testing::TemporaryFolder> folder;
};

std::unique_ptr<klvmxf_testing::TemporaryFolder> NALOMasterMetadataFfmpegTest::folder;

TEST_F(NALOMasterMetadataFfmpegTest, SummarisesAVCIntra100)
{
    Summaries const header = readHeader(write(AVC_INTRA));
    // Has to be an ASSERT: front() on an empty list would be undefined.
    ASSERT_EQ(header.summaries.size(), 1u);
    NALOMasterMetadata const& summary = *header.summaries.front();
    ASSERT_NE(header.pictures.front(), nullptr);
    EXPECT_EQ(header.pictures.front()->getPictureEssenceCoding(), AVC_HIGH_422_INTRA_CLASS100_1080_59_94I);

    // The low byte is the picture kind and the high byte the sound kind: 06 for AVC, 02 for AES3.
    EXPECT_EQ(summary.getEssenceFormat(), 0x0206u);
    // The pictures are interlaced, so the height is that of one field: 1080 / 2 = 540.
    EXPECT_EQ(summary.getDisplaySize(), PICTURE_SIZE_1920X540);
    EXPECT_FALSE(summary.isProgressive());
    EXPECT_EQ(summary.getMaxGOP(), 1); // ffmpeg writes no GOP property: the intra class label says it
    MXFRational const rate = summary.getEditRate();
    EXPECT_EQ(rate.numerator, 30000);
    EXPECT_EQ(rate.denominator, 1001);
    EXPECT_EQ(summary.getSubsampling(), SUBSAMPLING_422);
    EXPECT_EQ(summary.getComponentDepth(), 10u);
    // 0.2 seconds at 30000/1001 frames per second is 5.99, which comes out as 6 frames.
    EXPECT_EQ(summary.getDuration(), 6);
    EXPECT_EQ(summary.getAudioTrackCount(), 1u);
    EXPECT_EQ(summary.getChannelCount(), 1u);
    EXPECT_EQ(summary.getQuantizationBits(), 24u);
    EXPECT_EQ(summary.getAudioSamplingRate(0).numerator, 48000);
    // An audio index beyond the tracks.
    EXPECT_EQ(summary.getAudioTrackChannelCount(1), 0u);
    EXPECT_EQ(summary.getAudioSamplingRate(1).numerator, 0);
    // The rate for an unknown channel is 0/1, so dividing by the denominator still works.
    EXPECT_EQ(summary.getAudioSamplingRate(1).denominator, 1);
    EXPECT_EQ(summary.getProductIdentification().companyName, L"FFmpeg");
}

TEST_F(NALOMasterMetadataFfmpegTest, SummarisesMPEG2AndDV)
{
    Summaries const mpeg2 = readHeader(write(MPEG2));
    ASSERT_EQ(mpeg2.summaries.size(), 1u);
    EXPECT_EQ(mpeg2.summaries.front()->getEssenceFormat(), NALOEssenceFormat::MPEG);
    EXPECT_EQ(mpeg2.summaries.front()->getBitRate(), 8000000u);
    EXPECT_EQ(mpeg2.summaries.front()->getMaxGOP(), 12);
    EXPECT_TRUE(mpeg2.summaries.front()->isProgressive());
    EXPECT_EQ(mpeg2.summaries.front()->getDisplaySize(), (PictureSize{720, 576}));
    // One second at 25 frames per second.
    EXPECT_EQ(mpeg2.summaries.front()->getDuration(), 25);

    Summaries const dv = readHeader(write(DV));
    ASSERT_EQ(dv.summaries.size(), 1u);
    EXPECT_EQ(dv.summaries.front()->getEssenceFormat(), NALOEssenceFormat::DV);
    EXPECT_EQ(dv.summaries.front()->getBitRate(), 25000000u);
    EXPECT_EQ(dv.summaries.front()->getSubsampling(), SUBSAMPLING_420);
}

// Read whole by the sequential reader: the open header partition of a piped file knows no duration
// (the seekable copy above says 25).
TEST_F(NALOMasterMetadataFfmpegTest, HasNoDurationWhileTheFileIsBeingWritten)
{
    auto summaries = std::make_shared<Summaries>();
    auto reader = createNALOReader(open(write(PIPED_MPEG2)), NALOValidationMode::DEFAULT);
    reader->setMetadataHandler(summaries);
    reader->read();
    // Asks for at least one summary and not exactly one, because a whole file may repeat its
    // metadata in later partitions.
    ASSERT_FALSE(summaries->summaries.empty());
    // front() is the header's summary; -1 means an unknown duration, as distinct from an empty
    // file's 0.
    EXPECT_EQ(summaries->summaries.front()->getDuration(), -1);
    EXPECT_EQ(summaries->summaries.front()->getEssenceFormat(), NALOEssenceFormat::MPEG);
}

} // namespace
