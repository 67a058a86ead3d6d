// Test support of the essence and audio validator tests: header metadata models of one picture and
// some sound tracks, the same model coded into a fixture file with its essence, and a run of that
// file through the file validator.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/MXFFormatPrimer.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/labels/MXFAES3Keys.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf/labels/MXFUncompressedKeys.h>
#include <klvmxf_testing/MXFFixture.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/MXFMetadataFactory.h>
#include <nalo/StructuralMetadata.h>

#include "FileValidatorTestSupport.h"
#include "HeaderMetadataFixture.h"
#include "mxf/MXFFileValidator.h"

namespace essence_testing {

// An uncompressed picture container of the SMPTE 384 family.
constexpr KLVKey UNCOMPRESSED_CONTAINER{0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x01,
                                       0x0d, 0x01, 0x03, 0x01, 0x02, 0x05, 0x01, 0x01};

struct Sound {
    KLVKey container = AES3_FRAME_WRAP;
    std::uint32_t quantizationBits = 24;
    std::uint32_t channels = 1;
    MXFRational samplingRate{48000, 1};
};

struct Picture {
    KLVKey container = MPEG_ES_FRAME_WRAP;
    // Uncompressed pictures: frame layout (0 progressive, 1 separate fields), field height, depth
    // and horizontal subsampling.
    std::uint8_t frameLayout = 1;
    std::uint32_t displayHeight = 288;
    std::uint32_t componentDepth = 8;
    std::uint32_t horizontalSubsampling = 2;
};

// One picture track (track number 0x15010500) and a track per sound (16.nn.03.ii, or the numbers
// given) in a source package with a multiple descriptor; a material package whose picture track
// has the edit rate. The Preface names the picture's and the sounds' containers.
struct ModelSpec {
    Picture picture;
    std::vector<Sound> sounds;
    MXFRational editRate{25, 1};
    // Empty: the numbers of the element keys the descriptors call for.
    std::vector<std::uint32_t> trackNumbers;
};

inline std::uint32_t soundTrackNumber(std::size_t count, std::size_t index)
{
    return 0x16000300u | (std::uint32_t(count & 0xFF) << 16) | std::uint32_t(index & 0xFF);
}

// AES3 element i of n.
inline KLVKey aes3Key(std::size_t count, std::size_t index)
{
    KLVKey key = AES3_FRAME_WRAP_ELEMENT.pattern();
    key[13] = static_cast<unsigned char>(count);
    key[15] = static_cast<unsigned char>(index);
    return key;
}

class Model {
public:
    explicit Model(ModelSpec const& spec)
    {
        preface = make<Preface>();
        auto storage = make<ContentStorage>();
        auto material = make<MaterialPackage>();
        auto source = make<SourcePackage>();
        preface->setContentStorage(storage);
        storage->addPackage(material);
        storage->addPackage(source);
        std::vector<KLVKey> containers{spec.picture.container};

        auto materialTrack = make<TimelineTrack>();
        materialTrack->setEditRate(spec.editRate);
        materialTrack->setSegment(sequence(PICTURE_DATA_DEFINITION));
        material->addTrack(materialTrack);

        auto multiple = make<MultipleDescriptor>();
        source->setDescriptor(multiple);
        auto picture = make<CDCIPictureDescriptor>();
        picture->setEssenceContainer(spec.picture.container);
        picture->setSampleRate(spec.editRate);
        picture->setFrameLayout(spec.picture.frameLayout);
        picture->setStoredWidth(720);
        picture->setStoredHeight(spec.picture.displayHeight);
        picture->setDisplayWidth(720);
        picture->setDisplayHeight(spec.picture.displayHeight);
        picture->setComponentDepth(spec.picture.componentDepth);
        picture->setHorizontalSubsampling(spec.picture.horizontalSubsampling);
        picture->setVerticalSubsampling(1);
        multiple->addSubDescriptor(picture);
        addTrack(*source, PICTURE_DATA_DEFINITION, trackNumber(spec, 0, 0x15010500), spec.editRate);

        for (std::size_t i = 0; i < spec.sounds.size(); ++i) {
            Sound const& s = spec.sounds[i];
            auto sound = make<AES3AudioDescriptor>();
            sound->setEssenceContainer(s.container);
            sound->setSampleRate(spec.editRate);
            sound->setQuantizationBits(s.quantizationBits);
            sound->setChannelCount(s.channels);
            sound->setAudioSamplingRate(s.samplingRate);
            multiple->addSubDescriptor(sound);
            addTrack(*source, SOUND_DATA_DEFINITION, trackNumber(spec, i + 1, soundTrackNumber(spec.sounds.size(), i)),
                     spec.editRate);
            containers.push_back(s.container);
        }
        preface->setEssenceContainers(containers);
    }

    [[nodiscard]] std::vector<std::shared_ptr<MetadataRoot>> roots() const { return {preface}; }

    // A source track of the package, as addTrack makes them.
    void addTrack(SourcePackage& package, KLVKey const& definition, std::uint32_t number, MXFRational rate)
    {
        auto track = make<TimelineTrack>();
        track->setTrackNumber(number);
        track->setEditRate(rate);
        track->setSegment(sequence(definition));
        package.addTrack(track);
    }

    // The model coded as a closed complete header partition holding the content packages, and a
    // footer partition.
    [[nodiscard]] std::string file(std::vector<klvmxf_testing::MXFFixtureContentPackage> const& packages) const
    {
        klvmxf_testing::MXFFixtureHeaderMetadata const metadata = codeFixtureHeaderMetadata(objects);
        klvmxf_testing::MXFFixturePartition header;
        header.key = CLOSED_COMPLETE_HEADER_PARTITION;
        header.value = klvmxf_testing::fixturePartitionValue(1, 1, 0);
        header.value.essenceContainers = preface->getEssenceContainers();
        header.metadata = metadata;
        header.essence = packages;
        klvmxf_testing::MXFFixturePartition footer;
        footer.key = COMPLETE_FOOTER_PARTITION;
        footer.value = klvmxf_testing::fixturePartitionValue(1, 0, 0);
        klvmxf_testing::MXFFixture fixture;
        fixture.partitions = {header, footer};
        return klvmxf_testing::buildMXFFixture(fixture);
    }

    std::shared_ptr<Preface> preface;
    std::vector<std::shared_ptr<MetadataRoot>> objects;

private:
    template <typename T>
    std::shared_ptr<T> make()
    {
        auto object = std::make_shared<T>();
        MXFUID uid;
        uid.bytes[0] = 0x5E;
        uid.bytes[14] = static_cast<unsigned char>((objects.size() + 1) >> 8);
        uid.bytes[15] = static_cast<unsigned char>(objects.size() + 1);
        object->setInstanceUID(uid);
        objects.push_back(object);
        return object;
    }

    std::shared_ptr<Sequence> sequence(KLVKey const& definition)
    {
        auto result = make<Sequence>();
        result->setDataDefinition(definition);
        return result;
    }

    static std::uint32_t trackNumber(ModelSpec const& spec, std::size_t index, std::uint32_t otherwise)
    {
        return index < spec.trackNumbers.size() ? spec.trackNumbers[index] : otherwise;
    }
};

// The findings of a whole file check (the file validator with every link of its chain).
struct FileRun {
    std::shared_ptr<ReportRecorder> recorder = std::make_shared<ReportRecorder>();
    std::string failure;
    bool completed = false;
};

inline FileRun validateFile(std::string const& bytes)
{
    FileRun run;
    MXFFileValidator validator("");
    try {
        validator.validate("/v/C0001.MXF", std::make_shared<std::istringstream>(bytes), 0, run.recorder);
    } catch (std::exception const& e) {
        run.failure = e.what();
    }
    auto const infos = run.recorder->texts(0);
    run.completed = !infos.empty() && infos.back() == "Validation complete";
    return run;
}

} // namespace essence_testing
