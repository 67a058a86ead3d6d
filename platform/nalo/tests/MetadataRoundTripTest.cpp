// Tests of the model over files: a model coded into a file reads back equal, and the header metadata
// of ffmpeg OP1a files builds into a tree with the values ffmpeg wrote.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <klvmxf/MXFErrorCodes.h>
#include <klvmxf/MXFMetadataDictionary.h>
#include <klvmxf_testing/Ffmpeg.h>

#include <nalo/NALOMetadataHandler.h>
#include <nalo/NALOReaderImpl.h>

#include "MetadataModelTestSupport.h"

namespace {

using modeltest::ModelCollector;
using modeltest::RecordingErrorHandler;

// Reports of the factory itself (the metadata parser's own findings pass).
std::vector<std::string> factoryReports(RecordingErrorHandler const& errors)
{
    std::vector<std::string> texts;
    // Other codes are left out, such as those of the partition or primer reading; the texts kept
    // stay in the order they were reported.
    for (auto const& report : errors.reports)
        if (report.code == E_MXF_ITEM_VALUE || report.code == E_MXF_ITEM_REQUIRED)
            texts.push_back(report.text);
    return texts;
}

TEST(MetadataRoundTripTest, ModelCodedIntoAFileReadsBackEqual)
{
    auto factory = createNALODefaultMetadataFactory();
    auto const preface = modeltest::buildFullModel();
    std::string const bytes = modeltest::codeModelFile(preface, *factory);
    std::istringstream file(bytes);

    auto errors = std::make_shared<RecordingErrorHandler>();
    // Set only after the file is coded, so the recorder holds what reading reports and nothing
    // from building or coding. The parser and the reader get the same recorder in readModels.
    factory->setErrorHandler(errors);
    ModelCollector collector(*factory);
    modeltest::readModels(file, collector, *errors);

    // No filter by code here: a single warning from the reader, the parser or the factory fails
    // the test.
    EXPECT_TRUE(errors->reports.empty());
    ASSERT_EQ(collector.models.size(), 1u);
    auto const& roots = collector.models[0];
    // A second root would mean that an object was left unlinked when the references were resolved.
    ASSERT_EQ(roots.size(), 1u);
    auto const read = std::dynamic_pointer_cast<Preface>(roots[0]);
    ASSERT_NE(read, nullptr);
    modeltest::expectEqualModels(preface, read, *factory);
    // This asks the getters for the testValue numbers, so it does not depend on coding both models
    // again for a comparison.
    modeltest::checkFullModel(read);

    // Each object spans its set's value, in stream order.
    std::streampos last = 0;
    for (auto const& set : collector.sets) {
        // Strictly less, because the key and length of a set lie between the end of the previous
        // value and the start of its own. For the first set, last is 0 and the header partition
        // comes before it.
        EXPECT_LT(last, set.startPosition);
        EXPECT_LT(set.startPosition, set.endPosition);
        last = set.endPosition;
    }
    // The start is the first byte of the value: the set's key lies 16 + 4 bytes (BER form 0x83) before.
    EXPECT_EQ(read->getStartStreampos(), collector.sets[0].startPosition);
    // Comparing with sets[0] relies on the Preface being the first set coded into the file.
    EXPECT_EQ(read->getEndStreampos(), collector.sets[0].endPosition);
    // The form byte 0x83 announces three more length bytes, which makes 4 after the 16 of the key.
    // A value starting at byte 1000 would have its key at byte 980.
    std::streamoff const keyOffset = read->getStartStreampos() - std::streamoff(16 + 4);
    // Must stop the test here: a negative offset would make the next line read before the buffer.
    ASSERT_GE(keyOffset, 0);
    EXPECT_EQ(KLVKey(reinterpret_cast<unsigned char const*>(bytes.data()) + keyOffset), PREFACE);
}

// The models the sequential reader delivers.
class ModelRecorder : public NALOMetadataHandler {
public:
    void startMetadata() override {}
    void endMetadata() override {}
    // Copies the vector of shared pointers, so the roots stay alive for the checks after read()
    // has returned.
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) override { models.push_back(roots); }
    void xmlMetadata(unsigned char const*, unsigned long) override {}

    std::vector<modeltest::Model> models;
};

TEST(MetadataRoundTripTest, ModelReadBackThroughTheReaderIsEqual)
{
    auto factory = createNALODefaultMetadataFactory();
    auto const preface = modeltest::buildFullModel();
    auto stream = std::make_shared<std::istringstream>(modeltest::codeModelFile(preface, *factory));
    auto errors = std::make_shared<RecordingErrorHandler>();
    auto recorder = std::make_shared<ModelRecorder>();
    auto reader = createNALOReader(stream, NALOValidationMode::DEFAULT);
    reader->setErrorHandler(errors);
    reader->setMetadataHandler(recorder);
    reader->setMetadataFactory(factory);
    reader->read();

    // Only the factory's two codes must be absent here; reports with other codes are recorded but
    // not compared, unlike in the test above.
    EXPECT_EQ(factoryReports(*errors), std::vector<std::string>());
    ASSERT_EQ(recorder->models.size(), 1u);
    ASSERT_EQ(recorder->models[0].size(), 1u);
    auto const read = std::dynamic_pointer_cast<Preface>(recorder->models[0][0]);
    ASSERT_NE(read, nullptr);
    modeltest::expectEqualModels(preface, read, *factory);
    modeltest::checkFullModel(read);
}

// The first header metadata of an ffmpeg file: its Preface, with the factory's own reports.
struct FfmpegModel {
    // Null when the file gave no model, the first model has no roots, or its first root is of
    // another class.
    std::shared_ptr<Preface> preface;
    std::size_t rootCount = 0;
    // Counts the header metadata of the whole file, while rootCount covers the first one only.
    std::size_t modelCount = 0;
    std::vector<std::string> reports;
};

FfmpegModel readFfmpegModel(std::filesystem::path const& path)
{
    auto factory = createNALODefaultMetadataFactory();
    auto errors = std::make_shared<RecordingErrorHandler>();
    factory->setErrorHandler(errors);
    ModelCollector collector(*factory);
    std::ifstream in(path, std::ios::binary);
    modeltest::readModels(in, collector, *errors);
    FfmpegModel model;
    model.modelCount = collector.models.size();
    // Taken after the whole file is parsed, so a finding in a later repetition of the metadata
    // counts too.
    model.reports = factoryReports(*errors);
    // Without a model or a root the defaults stay, and the callers' ASSERT_NE on preface ends the
    // test.
    if (!collector.models.empty() && !collector.models[0].empty()) {
        model.preface = std::dynamic_pointer_cast<Preface>(collector.models[0][0]);
        model.rootCount = collector.models[0].size();
    }
    return model;
}

// Goes through the packages in storage order; the cast gives null for another class or a null
// entry, which is then skipped. Returns null when nothing fits. The storage itself must not be
// null, so callers assert it first.
template <typename T>
std::shared_ptr<T> firstOf(std::shared_ptr<ContentStorage> const& storage)
{
    for (std::size_t i = 0; i < storage->getPackageCount(); ++i)
        if (auto package = std::dynamic_pointer_cast<T>(storage->getPackageAt(i)))
            return package;
    return nullptr;
}

TEST(MetadataRoundTripTest, FfmpegMpeg2FileBuildsThePrefaceTree)
{
    klvmxf_testing::TemporaryFolder folder;
    FfmpegModel const model = readFfmpegModel(klvmxf_testing::writeFfmpegOp1a(folder));
    EXPECT_EQ(model.reports, std::vector<std::string>());
    // At least one, not exactly one, since an MXF file may repeat its header metadata in later
    // partitions.
    EXPECT_GE(model.modelCount, 1u);
    EXPECT_EQ(model.rootCount, 1u);
    ASSERT_NE(model.preface, nullptr);
    EXPECT_EQ(model.preface->getVersion(), 0x0103);
    EXPECT_EQ(model.preface->getEssenceContainers().size(), 3u);
    ASSERT_EQ(model.preface->getIdentificationCount(), 1u);
    ASSERT_NE(model.preface->getIdentificationAt(0), nullptr);
    // The length 7 takes in the terminating zero after the six letters. The property keeps that
    // zero, so a plain L"FFmpeg" of length 6 would compare unequal.
    EXPECT_EQ(model.preface->getIdentificationAt(0)->getCompanyName(), std::wstring(L"FFmpeg", 7));

    auto const storage = model.preface->getContentStorage();
    ASSERT_NE(storage, nullptr);
    ASSERT_EQ(storage->getPackageCount(), 2u);
    ASSERT_EQ(storage->getEssenceContainerDataCount(), 1u);
    auto const containerData = storage->getEssenceContainerDataAt(0);
    ASSERT_NE(containerData, nullptr);
    EXPECT_EQ(containerData->getBodySID(), 1u);
    EXPECT_EQ(containerData->getIndexSID(), 2u);

    auto const material = firstOf<MaterialPackage>(storage);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->getPackageUID().bytes.size(), 32u);
    ASSERT_EQ(material->getTrackCount(), 3u);
    auto const timecodeTrack = std::dynamic_pointer_cast<TimelineTrack>(material->getTrackAt(0));
    ASSERT_NE(timecodeTrack, nullptr);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(timecodeTrack->getEditRate(), (MXFRational{25, 1}));
    auto const sequence = std::dynamic_pointer_cast<Sequence>(timecodeTrack->getSegment());
    ASSERT_NE(sequence, nullptr);
    // Counted in edit units: 25 units at 25/1 per second make one second.
    EXPECT_EQ(sequence->getDuration(), 25);
    auto const timecode = std::dynamic_pointer_cast<TimecodeComponent>(sequence->getComponentAt(0));
    ASSERT_NE(timecode, nullptr);
    EXPECT_EQ(timecode->getRoundedTimecodeBase(), 25);
    EXPECT_FALSE(timecode->getDropFrame());

    auto const source = firstOf<SourcePackage>(storage);
    ASSERT_NE(source, nullptr);
    auto const multiple = std::dynamic_pointer_cast<MultipleDescriptor>(source->getDescriptor());
    ASSERT_NE(multiple, nullptr);
    ASSERT_EQ(multiple->getSubDescriptorCount(), 2u);
    // The order matters: the picture descriptor is expected at index 0 and the sound descriptor at
    // index 1.
    auto const picture = std::dynamic_pointer_cast<MPEGVideoDescriptor>(multiple->getSubDescriptorAt(0));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getStoredWidth(), 720u);
    EXPECT_EQ(picture->getDisplayHeight(), 576u);
    EXPECT_EQ(picture->getFrameLayout(), 0);
    EXPECT_EQ(picture->getSampleRate(), (MXFRational{25, 1}));
    EXPECT_EQ(picture->getHorizontalSubsampling(), 2u);
    EXPECT_EQ(picture->getProfileAndLevel(), 0x48);
    // Only the presence is checked, as the rate itself is not pinned down by this test.
    EXPECT_TRUE(picture->hasBitRate());
    EXPECT_EQ(picture->getVideoLineMap().size(), 2u);
    auto const sound = std::dynamic_pointer_cast<AES3AudioDescriptor>(multiple->getSubDescriptorAt(1));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->getAudioSamplingRate(), (MXFRational{48000, 1}));
    EXPECT_EQ(sound->getChannelCount(), 1u);
    EXPECT_EQ(sound->getQuantizationBits(), 16u);
    // One channel of 16 bits takes 2 bytes per sample, and 48000 samples a second times 2 bytes
    // give the 96000 below.
    EXPECT_EQ(sound->getBlockAlign(), 2);
    EXPECT_EQ(sound->getAvgBps(), 96000u);
    EXPECT_TRUE(sound->hasLocked());
}

TEST(MetadataRoundTripTest, FfmpegAvcFileGivesTheAvcSubDescriptor)
{
    klvmxf_testing::TemporaryFolder folder;
    // The checks below follow from these options: yuv422p10le gives the component depth 10,
    // size=1280x720 the stored width, high422 the profile, and pcm_s24le the 24 quantization bits.
    auto const path = klvmxf_testing::writeFfmpegFile(
        folder, "avc.mxf",
        "-f lavfi -i testsrc=size=1280x720:rate=25 -f lavfi -i sine=sample_rate=48000 -t 1 "
        "-c:v libx264 -pix_fmt yuv422p10le -profile:v high422 -c:a pcm_s24le");
    FfmpegModel const model = readFfmpegModel(path);
    EXPECT_EQ(model.reports, std::vector<std::string>());
    ASSERT_NE(model.preface, nullptr);
    auto const storage = model.preface->getContentStorage();
    ASSERT_NE(storage, nullptr);
    auto const source = firstOf<SourcePackage>(storage);
    ASSERT_NE(source, nullptr);
    auto const multiple = std::dynamic_pointer_cast<MultipleDescriptor>(source->getDescriptor());
    ASSERT_NE(multiple, nullptr);
    // The cast also accepts a class derived from this one, so the test does not fix the exact
    // descriptor class.
    auto const picture = std::dynamic_pointer_cast<CDCIPictureDescriptor>(multiple->getSubDescriptorAt(0));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getComponentDepth(), 10u);
    EXPECT_EQ(picture->getStoredWidth(), 1280u);
    // Asserted before the access by index below, which needs at least one entry.
    ASSERT_TRUE(picture->hasGenericSubDescriptors());
    auto const avc = std::dynamic_pointer_cast<AVCVideoSubDescriptor>(picture->getGenericSubDescriptorAt(0));
    ASSERT_NE(avc, nullptr);
    // 122 is the profile_idc of High 4:2:2 in H.264.
    EXPECT_EQ(avc->getProfile(), 122);
    EXPECT_TRUE(avc->hasLevel());
    // An optional property that is not in the set must read as absent, not as present with a value
    // of zero.
    EXPECT_FALSE(avc->hasMaxGOP());
    auto const sound = std::dynamic_pointer_cast<SoundDescriptor>(multiple->getSubDescriptorAt(1));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->getQuantizationBits(), 24u);
}

} // namespace
