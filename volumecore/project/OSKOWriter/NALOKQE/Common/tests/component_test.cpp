// Components: the master metadata, the snapshots of the index entry and information document, the
// information document itself, the frame-rate mixing rule and the write target.
#include <NALOKQE/ComponentInfoStreamWriter.h>
#include <NALOKQE/ComponentMasterMetadata.h>
#include <NALOKQE/ComponentTableInfo.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <metalib_testing/MetaTestEnvironment.h>
#include <NRTFileIO/MasterMetadataSnapshot.h>
#include <NRTFileIO/NRTMetaFileProvider.h>

namespace {

// Write type the fixture gives its provider. The writer's create() succeeds with this type, while
// a provider made with write type 3 refuses it with 0x84000001.
constexpr int kWriteTypeComponent = 14;

// Builds the record that the snapshot and document tests share. The component UID and the audio
// UMID get different byte patterns, so a snapshot that mixed up the two would fail its test.
// Playable is left alone, so the index test sees its default of true.
ComponentMasterMetadataEx recordedComponent(FpsType fps, std::uint32_t bits, long long frames)
{
    ComponentMasterMetadata metadata;
    std::uint8_t uid[32];
    // Each byte equals its position, so one probe such as umid[5] == 5 or umid[31] == 31 also
    // shows a shifted or shortened copy.
    for (int i = 0; i < 32; ++i)
        uid[i] = static_cast<std::uint8_t>(i);
    metadata.setComponentUID(uid, 32);
    metadata.setFps(fps);
    metadata.setChNum(1);
    Component::Audio audio;
    audio.quantizationBits = bits;
    std::memset(audio.umid, 0xAB, sizeof audio.umid);
    metadata.setAudio(audio);
    metadata.setDuration(frames);

    ComponentMasterMetadataEx ex;
    ex.setComponentId(L"P0001");
    // The same length goes into the outer record and the metadata inside it, so these tests do not
    // tell which of the two a snapshot reads.
    ex.setDuration(frames);
    ex.setAudioHeaderSize(4096);
    ex.setComponentMasterMetadata(metadata);
    return ex;
}

std::string documentAttribute(const std::string& text, const std::string& name)
{
    // The leading space keeps a longer name that merely ends in this one from matching.
    const std::string key = " " + name + "=\"";
    const std::size_t at = text.find(key);
    if (at == std::string::npos)
        return "<none>";
    const std::size_t from = at + key.size();
    // Without a closing quote find() gives npos, and substr then runs to the end of the text
    // instead of failing.
    return text.substr(from, text.find('"', from) - from);
}

} // namespace

TEST(ComponentMasterMetadataTest, UidLongerThan32BytesIsRefusedAndChangesNothing)
{
    ComponentMasterMetadata metadata;
    EXPECT_EQ(metadata.getChNum(), 1u);
    EXPECT_TRUE(metadata.getPlayable());
    std::uint8_t uid[33];
    std::memset(uid, 0x5A, sizeof uid);
    // The length must be refused before any byte is copied: a copy cut to 32 bytes would leave
    // 0x5A in byte 0, where the next check expects 0.
    EXPECT_EQ(metadata.setComponentUID(uid, 33), 0x88000019u);
    EXPECT_EQ(metadata.getComponentUID()[0], 0);
    // A UID shorter than 32 bytes is accepted. Bytes 0 to 3 take it and byte 4 still reads 0.
    EXPECT_EQ(metadata.setComponentUID(uid, 4), 0u);
    EXPECT_EQ(metadata.getComponentUID()[3], 0x5A);
    EXPECT_EQ(metadata.getComponentUID()[4], 0);

    // The getter answers with the eight bytes in reverse order, so a caller does not read back the
    // number it set.
    metadata.setStartTimecode(0x0102030405060708ull);
    EXPECT_EQ(metadata.getStartTimecode(), 0x0807060504030201ull);
}

TEST(ComponentSnapshotTest, IndexAndInformationDataFromTheRecord)
{
    struct Row {
        FpsType fps;
        std::uint32_t bits;
        long long frames;
        _SmiTtype type;
        std::uint32_t endFrame;
        std::int32_t audioType;
    };
    // The end frame is the frame count, except at 50P and 59.94P, where it counts pairs: 250 gives
    // 125, and 101 gives 50 because the odd frame is dropped. The audio type follows the sample
    // width: 16 bits give 1, 24 bits give 2 and 20 bits give 0. A record without a rate still gets
    // a type, 1, and keeps its count.
    const Row rows[] = {
        {FpsType::FPS_50I, 16, 250, 3, 250, 1},   {FpsType::FPS_50P, 16, 250, 6, 125, 1},
        {FpsType::FPS_5994P, 24, 101, 7, 50, 2},  {FpsType::FPS_5994I, 24, 300, 4, 300, 2},
        {FpsType::FPS_24P, 20, 48, 2, 48, 0},     {FpsType::NONE, 16, 10, 1, 10, 1},
    };
    for (const Row& r : rows) {
        const ComponentMasterMetadataEx ex = recordedComponent(r.fps, r.bits, r.frames);
        StructComponentMasterMetadataExComponentInfo info{};
        copyComponentMasterMetadataExComponentInfo(info, ex);
        EXPECT_EQ(info.audioClipBegin.type, r.type) << r.fps;
        EXPECT_EQ(info.audioClipBegin.frame, 0u);
        EXPECT_EQ(info.audioClipEnd.type, r.type);
        EXPECT_EQ(info.audioClipEnd.frame, r.endFrame) << r.fps;
        EXPECT_EQ(static_cast<std::int32_t>(info.audioType), r.audioType);
        EXPECT_EQ(info.umid[31], 31);
        EXPECT_EQ(info.audioUmid[0], 0xAB);
    }

    // The entry draws on both layers of the record: the component id and the audio header size
    // come from the outer one, the rate, channel and UMIDs from the metadata inside it.
    StructComponentMasterMetadataExIndex entry{};
    copyComponentMasterMetadataExIndex(entry, recordedComponent(FpsType::FPS_50I, 24, 250));
    EXPECT_EQ(entry.componentId, L"P0001");
    EXPECT_EQ(entry.umid[5], 5);
    EXPECT_EQ(entry.dur, 250);
    EXPECT_EQ(static_cast<std::int32_t>(entry.fps), FpsType::FPS_50I);
    EXPECT_EQ(entry.ch, 1u);
    EXPECT_TRUE(entry.playable);
    EXPECT_EQ(entry.audioUmid[31], 0xAB);
    EXPECT_EQ(static_cast<std::int32_t>(entry.audioType), 2);
    EXPECT_EQ(entry.audioHeader, 4096u);
}

// The component P0001 of a volume without path.
class PathlessComponent : public OBase {
public:
    // With both paths empty, the file name built from the target id stands alone, as the
    // "P0001C01.SMI" expected below shows.
    PathlessComponent() : OBase(L"", L"", 1, 0, 8, 1) { setTargetId(L"P0001"); }
};

// Keeps one provider for the length of a test. The provider is given the address of m_target, so
// the target has to be a member that is still alive when TearDown destroys the provider.
class ComponentInfoTest : public metalib_testing::MetaArenaTest {
protected:
    void SetUp() override
    {
        // The arena is set up before the provider is created and taken down after it is destroyed,
        // so the provider lives wholly inside it. Keep this order in both methods.
        MetaArenaTest::SetUp();
        NRTMetaFileProviderParameter parameter;
        parameter.base = &m_target;
        parameter.writeType = kWriteTypeComponent;
        m_provider = createNRTMetaFileProvider(parameter);
        ASSERT_NE(nullptr, m_provider);
    }
    void TearDown() override
    {
        destroyNRTMetaFileProvider();
        MetaArenaTest::TearDown();
    }

    // The stored document, or the failing code as text.
    std::string stored(const ComponentMasterMetadataEx& ex)
    {
        // The writer goes through create, init, store, reading the buffer and destroy, in that
        // order. A failed init ends the run before store, so no document is made.
        ComponentInfoStreamWriter writer;
        EXPECT_EQ(writer.create(*m_provider), 0u);
        const KQE_RESULT init = writer.init(ex);
        // The code is written in decimal, so 0x8400000B comes back as "code 2214592523". A caller
        // compares it with to_string of an unsigned constant.
        if (init != 0)
            return "code " + std::to_string(init);
        EXPECT_EQ(writer.store(), 0u);
        FileBuffer buffer;
        writer.getImpl()->getFileBuffer(buffer);
        writer.destroy();
        return std::string(reinterpret_cast<const char*>(buffer.getBuffer()), buffer.getBufferSize());
    }

    PathlessComponent m_target;
    NRTMetaFileProvider* m_provider = nullptr;
};

TEST_F(ComponentInfoTest, DocumentDescribesTheAudioInTheComponentsTimeBase)
{
    // 250 frames counted at 25 a second make ten seconds, hence the clip end 00:00:10:00.
    const std::string text = stored(recordedComponent(FpsType::FPS_50I, 16, 250));
    EXPECT_NE(text.find("<smil xmlns=\"urn:schemas-merid:edl:ver.2.00:clipInfo\""), std::string::npos) << text;
    // The component's own UMID is bare upper-case hex, while the audio's UMID in src carries the
    // "urn:smpte:umid:" prefix.
    EXPECT_EQ(documentAttribute(text, "umid"), "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F");
    std::string audioUmid;
    for (int i = 0; i < 32; ++i)
        audioUmid += "AB";
    EXPECT_EQ(documentAttribute(text, "src"), "urn:smpte:umid:" + audioUmid);
    EXPECT_EQ(documentAttribute(text, "clipBegin"), "smpte-25=00:00:00:00");
    EXPECT_EQ(documentAttribute(text, "clipEnd"), "smpte-25=00:00:10:00");
    EXPECT_EQ(documentAttribute(text, "type"), "LPCM16");
    EXPECT_EQ(documentAttribute(text, "trackDst"), "CH1");
    EXPECT_NE(text.find("<body>"), std::string::npos);
    EXPECT_NE(text.find("<par>"), std::string::npos);

    const std::string half = stored(recordedComponent(FpsType::FPS_50P, 16, 250));
    EXPECT_EQ(documentAttribute(half, "clipBegin"), "smpte-50=00:00:00:00");
    // 125 frame pairs: the five seconds of 250 frames.
    EXPECT_EQ(documentAttribute(half, "clipEnd"), "smpte-50=00:00:05:00");

    // A sample width without linear PCM leaves the type out.
    EXPECT_EQ(documentAttribute(stored(recordedComponent(FpsType::FPS_50I, 20, 250)), "type"), "<none>");
}

TEST_F(ComponentInfoTest, ARateWithoutClockFailsAndIsRecordedForTheKind)
{
    // A record without a rate gives no clock to write times in, so init fails. The provider keeps
    // the code together with the kind of writer that met it, and the file path can still be asked
    // for afterwards.
    EXPECT_EQ(stored(recordedComponent(FpsType::NONE, 16, 250)), "code " + std::to_string(0x8400000Bu));
    IOErrorInfo info;
    m_provider->getLastError(info);
    EXPECT_EQ(info.writerType, STREAM_WRITER_COMPONENT_INFO);
    EXPECT_EQ(info.errorCode, 0x8400000B);
    EXPECT_EQ(m_provider->getImpl()->getComponentInfoFilePath(), "P0001C01.SMI");
}

// Stands outside the fixture because it needs a provider with a different write type. The refusal
// comes from create() itself and is recorded in the provider, so the error must be read before the
// provider is destroyed.
TEST(ComponentInfoRefusalTest, ProviderOfAnotherWriteTypeRefusesTheWriter)
{
    PathlessComponent target;
    NRTMetaFileProviderParameter parameter;
    parameter.base = &target;
    parameter.writeType = 3;
    NRTMetaFileProvider* provider = createNRTMetaFileProvider(parameter);
    ASSERT_NE(nullptr, provider);
    ComponentInfoStreamWriter writer;
    EXPECT_EQ(writer.create(*provider), 0x84000001u);
    IOErrorInfo info;
    provider->getLastError(info);
    EXPECT_EQ(info.writerType, STREAM_WRITER_COMPONENT_INFO);
    destroyNRTMetaFileProvider();
}

namespace {

// Only the rate is filled in and the other fields are value-initialised, since the rate is what
// the format check rows vary.
Index::Component indexComponent(FpsType fps)
{
    Index::Component entry{};
    entry.fps = fps;
    return entry;
}

Index::Clip indexClip(FpsType fps)
{
    Index::Clip entry{};
    entry.fps = fps;
    return entry;
}

} // namespace

// Components, where there are any, decide alone, and clips count only when there are none. Mode 0
// keeps 50P apart from 50I, whereas mode 1 puts them in one group. 24P belongs to no group, so it
// is refused even on an empty volume.
TEST(ComponentTableTest, FormatCheckByFrequencyGroup)
{
    struct Row {
        const char* name;
        std::vector<FpsType> components;
        std::vector<FpsType> clips;
        FpsType fps;
        OSKO_MixedRecordingMode mode;
        bool expected;
    };
    const Row rows[] = {
        {"empty volume", {}, {}, FpsType::FPS_50I, 0, true},
        {"empty volume, 24p has no group", {}, {}, FpsType::FPS_24P, 1, false},
        {"mode 0: component of another system group, clips match", {FpsType::FPS_50P}, {FpsType::FPS_50I},
         FpsType::FPS_50I, 0, false},
        {"mode 1: the same component is of the same group", {FpsType::FPS_50P}, {FpsType::FPS_50I},
         FpsType::FPS_50I, 1, true},
        {"components decide, clips are not looked at", {FpsType::FPS_50I}, {FpsType::FPS_5994I},
         FpsType::FPS_25P, 0, true},
        {"no components: a clip of another group", {}, {FpsType::FPS_5994I}, FpsType::FPS_50I, 1, false},
        {"no components: clips of the group", {}, {FpsType::FPS_2997P, FpsType::FPS_5994P}, FpsType::FPS_5994I, 1,
         true},
    };
    for (const Row& r : rows) {
        // An empty path gives a table with an empty index in memory, which the row then fills. A
        // new table for each row keeps entries from piling up.
        ComponentTableInfo table(L"");
        Index::IndexData* data = table.getIndexData();
        ASSERT_NE(data, nullptr);
        for (FpsType fps : r.components)
            data->componentTable.component.push_back(indexComponent(fps));
        for (FpsType fps : r.clips)
            data->clipTable.clip.push_back(indexClip(fps));
        const std::optional<bool> result = table.formatCheck(r.fps, r.mode);
        // An empty optional means there was no index to judge by, which differs from false, a
        // format that does not fit. It has to be ruled out before the value is read.
        ASSERT_TRUE(result.has_value()) << r.name;
        EXPECT_EQ(*result, r.expected) << r.name;
    }

    // No index: no answer.
    ComponentTableInfo unreadable(L"/nonexistent-volume/KESTO/");
    EXPECT_FALSE(unreadable.formatCheck(FpsType::FPS_50I, 1).has_value());
}

TEST(ComponentTableTest, TargetIsTheComponentFolder)
{
    // The volume has no index to give the component an id: the paths are still set.
    OComponent created(L"/Volumes/Disc", L"", 1, 0, 8);
    // The constructor reports the missing index through good() and does not stop there, so the
    // base path can be checked on an object that is not good.
    EXPECT_EQ(created.good(), OComponent::KQE_OCONTENTS_INDEX);
    EXPECT_EQ(created.getBasePath(), L"/Volumes/Disc/KESTO/CMPTR/");
    // The value packs two 32-bit numbers, 1 in the upper half and 2 in the lower. With 1 instead
    // of 0 as the fourth constructor argument the whole value is 0.
    EXPECT_EQ(created.getReserveFileCreationInfo(), (1ull << 32) | 2u);
    OComponent existing(L"/Volumes/Disc", L"", 1, 1, 8);
    EXPECT_EQ(existing.getReserveFileCreationInfo(), 0u);

    ComponentTableInfo table(L"");
    // The flag is separate from the number, so an empty index answers true with 0 and is not
    // mistaken for a failed count.
    const auto count = table.getContentsNum();
    EXPECT_TRUE(count.first);
    EXPECT_EQ(count.second, 0u);
}
