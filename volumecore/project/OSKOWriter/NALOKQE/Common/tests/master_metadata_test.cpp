// The clip master metadata: duration rule, codec-driven metadata entries, parameters, the parsed
// non-real-time metadata and copies.
#include <gtest/gtest.h>

#include <metalib_testing/MetaTestEnvironment.h>

#include <memory>
#include <string>

#include "NALOKQE/NALOKQEMasterMetadata.h"

// Checks the clip master metadata record: its starting values, what the setters store, ignore or
// refuse, and who owns which data after a copy. Most tests build a record on the heap and read it
// back through its getters. A copy duplicates the header and gm areas but shares the parsed
// non-real-time metadata. The tests of that metadata run on MasterMetadataNrtTest, which prepares
// the parser and generates the XML text.
extern "C" void metaSetPrsCmpVer(void);

namespace {

using MasterMetadata::NALOKQEMasterMetadata;
using MasterMetadata::NALOKQEMasterMetadataEx;

TEST(MasterMetadataTest, DurationRule)
{
    auto mm = std::make_unique<NALOKQEMasterMetadata>();
    EXPECT_EQ(mm->getDuration_valid(), 0);
    EXPECT_EQ(mm->getDuration(), 4294967295LL);
    // Read twice, here and in the loop, because a getter that altered the stored value would
    // answer differently the second time.
    EXPECT_EQ(mm->getDuration(), 4294967295LL);

    struct Row {
        long long value;
        KQE_RESULT result;
        long long read;
    };
    // All rows run on the same record. 0 and -1 are accepted but read back as 4294967295, the
    // value of a record with no duration set. -5 is refused with 0x88000014, yet it still turns
    // the valid flag on and leaves -1 to be read.
    const Row rows[] = {{0, 0, 4294967295LL}, {-1, 0, 4294967295LL}, {25, 0, 25}, {-5, 0x88000014, -1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(mm->setDuration(r.value), r.result);
        EXPECT_EQ(mm->getDuration_valid(), 1);
        EXPECT_EQ(mm->getDuration(), r.read);
        EXPECT_EQ(mm->getDuration(), r.read);
    }
}

TEST(MasterMetadataTest, InitialValues)
{
    auto mm = std::make_unique<NALOKQEMasterMetadata>();
    EXPECT_EQ(mm->getMajor()[0], 1);
    EXPECT_EQ(mm->getMinor()[1], 2);
    EXPECT_TRUE(mm->getPlayable());
    EXPECT_TRUE(mm->getClosedGOP());
    EXPECT_EQ(mm->getBPictureCount(), 2);
    EXPECT_EQ(mm->getRTMetaType(), DravikRTMetaType::BASIC);
    // A new record already carries a modification date, while its creation date stays zero until
    // it is set.
    EXPECT_NE(mm->getModifiedDate().year, 0);
    EXPECT_EQ(mm->getCreationDate().year, 0);
    EXPECT_EQ(mm->getNamingMode(), 1);
    EXPECT_EQ(mm->getAudioMode(3), 1);
    EXPECT_EQ(mm->getTCMode(), 1);
    EXPECT_EQ(mm->getDataItemMode(), 0x80000000u);
    EXPECT_EQ(mm->getKestoHiddenMode(), 1);
    EXPECT_EQ(mm->getUmidMode(), 1);
    EXPECT_EQ(mm->getMehfInfo(), nullptr);
    EXPECT_FALSE(mm->getNRTMetaData().meta);
}

TEST(MasterMetadataTest, CodecSetsTheMetadataFileEntries)
{
    struct Row {
        int codec;
        unsigned count;
        int second;
    };
    // 99 marks entries that the codec leaves untouched.
    const Row rows[] = {{1, 1, 0}, {4, 1, 0}, {6, 2, 2}, {15, 2, 2}, {24, 2, 2}, {25, 1, 0}, {28, 1, 0}, {29, 0, 99}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.codec);
        auto mm = std::make_unique<NALOKQEMasterMetadata>();
        // Entry 1 is preset to 3 so that a codec that writes the entries can be told from one that
        // leaves them alone: codec 1 resets it to 0, codec 6 makes it 2, and codec 29 keeps the 3
        // with a count of 0.
        mm->setMetaType(3, 1);
        ASSERT_EQ(mm->setType(r.codec), 0u);
        EXPECT_EQ(mm->getType(), r.codec);
        EXPECT_EQ(mm->getMetaNumber(), r.count);
        if (r.second == 99) {
            EXPECT_EQ(mm->getMetaType(0), 0);
            EXPECT_EQ(mm->getMetaType(1), 3);
        } else {
            EXPECT_EQ(mm->getMetaType(0), 1);
            EXPECT_EQ(mm->getMetaType(1), r.second);
        }
    }
}

TEST(MasterMetadataTest, UmidModeNeedsTheClipParameters)
{
    auto mm = std::make_unique<NALOKQEMasterMetadata>();
    // Without clip parameters the call still reports success but changes nothing, so the caller
    // learns of it only by reading the mode back.
    EXPECT_EQ(mm->setUmidMode(2), 0u);
    EXPECT_EQ(mm->getUmidMode(), 1);
    _Clip_Param param{};
    param.umidMode = 1;
    param.audioMode[2] = 2;
    std::snprintf(param.modelName, sizeof param.modelName, "MODEL");
    ASSERT_EQ(mm->setClipParam(param), 0u);
    EXPECT_EQ(mm->isValidClipParam(), 1);
    EXPECT_EQ(mm->getAudioMode(2), 2);
    EXPECT_STREQ(mm->getModelName(), "MODEL");
    // The same call takes effect now that setClipParam has stored valid parameters.
    EXPECT_EQ(mm->setUmidMode(2), 0u);
    EXPECT_EQ(mm->getUmidMode(), 2);
}

TEST(MasterMetadataTest, StartTimecodeIsStoredByteReversed)
{
    auto mm = std::make_unique<NALOKQEMasterMetadata>();
    ASSERT_EQ(mm->setStartTimecode(0x0102030405060708ULL), 0u);
    // The getter returns the stored form and not the value passed in: the byte 0x01 goes in at the
    // top and comes back at the bottom.
    EXPECT_EQ(mm->getStartTimecode(), 0x0807060504030201ULL);
}

TEST(MasterMetadataTest, CopiesOwnTheirAreas)
{
    auto a = std::make_unique<NALOKQEMasterMetadataEx>();
    unsigned char header[] = {1, 2, 3, 4};
    unsigned char gm[] = {9, 8};
    ASSERT_EQ(a->setHeaderData({header, sizeof header}), 0u);
    ASSERT_EQ(a->setGmData({gm, sizeof gm}), 0u);
    a->setDuration(300);
    a->ltcChangeTable.push_back({});

    auto b = std::make_unique<NALOKQEMasterMetadataEx>();
    *b = *a;
    EXPECT_EQ(b->getDuration(), 300);
    EXPECT_EQ(b->ltcChangeTable.size(), 1u);
    ASSERT_EQ(b->getHeaderData().size, 4);
    // Equal contents at different addresses: the assignment must duplicate the area, as a shared
    // pointer value would be freed by both records.
    EXPECT_NE(b->getHeaderData().data, a->getHeaderData().data);
    EXPECT_EQ(b->getHeaderData().data[3], 4);
    EXPECT_NE(b->getGmData().data, a->getGmData().data);
    EXPECT_EQ(b->isValidGmData(), 1);

    // Each record frees only its own copy: the copy outlives the original intact.
    a.reset();
    EXPECT_EQ(b->getGmData().data[0], 9);
    // The copy constructor has to duplicate the areas just as the assignment above does.
    NALOKQEMasterMetadataEx c(*b);
    EXPECT_EQ(c.getHeaderData().data[0], 1);
    EXPECT_NE(c.getHeaderData().data, b->getHeaderData().data);

    // A new area replaces the old one.
    ASSERT_EQ(b->setHeaderData({gm, sizeof gm}), 0u);
    // The size falls from 4 to 2, so it follows the new area and not the larger one it replaced.
    EXPECT_EQ(b->getHeaderData().size, 2);
}

// init() resets the file sizes, partition sizes and clip id, but keeps the LTC change table and
// the disc channel number. A caller that reuses a record must clear those itself.
TEST(MasterMetadataTest, ExInitClearsTheBookkeepingOnly)
{
    auto ex = std::make_unique<NALOKQEMasterMetadataEx>();
    ex->fileSize[0] = 100;
    ex->headerPartitionSize[10] = 65536;
    ex->clipId[0] = L'C';
    ex->ltcChangeTable.push_back({});
    ex->picturePointerData.header = 0;
    ex->setDiscChNum(8);
    ex->init();
    EXPECT_EQ(ex->fileSize[0], 0);
    EXPECT_EQ(ex->headerPartitionSize[10], 0);
    EXPECT_EQ(ex->clipId[0], L'\0');
    EXPECT_EQ(ex->ltcChangeTable.size(), 1u);
    // This field is set to 1 and not zeroed like the others; the test put 0 there first to make
    // the difference visible.
    EXPECT_EQ(ex->picturePointerData.header, 1);
    EXPECT_EQ(ex->getDiscChNum(), 8u);
    EXPECT_EQ(ex->enableForHdrFtr(), 0);
}

// Adds the call to metaSetPrsCmpVer to the base fixture's set-up, so that it has run before any
// text is parsed.
class MasterMetadataNrtTest : public metalib_testing::MetaArenaTest {
protected:
    void SetUp() override
    {
        MetaArenaTest::SetUp();
        metaSetPrsCmpVer();
    }

    // Builds a complete document in which only the duration varies. The LTC table is fixed and
    // ends at frame 99, the last frame of a duration of 100.
    static std::string document(int duration)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<NonRealTimeMeta xmlns=\"urn:schemas-merid:nonRealTimeMeta:ver.2.00\" "
               "xmlns:tamo=\"urn:schemas-tamo-com:pro:nrtExtention:2003\" "
               "xmlns:lib=\"urn:schemas-merid:lib:ver.2.00\" lastUpdate=\"2026-01-02T03:04:05+09:00\">\n"
               "\t<TargetMaterial umidRef=\"060A2B340101010501010D43130000000123456789ABCDEF0123456789ABCDEF\"/>\n"
               "\t<Duration value=\"" +
               std::to_string(duration) +
               "\"/>\n"
               "\t<LtcChangeTable tcFps=\"30\" halfStep=\"false\">\n"
               "\t\t<LtcChange frameCount=\"0\" value=\"00000001\" status=\"increment\"/>\n"
               "\t\t<LtcChange frameCount=\"99\" value=\"09030001\" status=\"end\"/>\n"
               "\t</LtcChangeTable>\n"
               "\t<CreationDate value=\"2026-01-02T03:04:05Z\"/>\n"
               "</NonRealTimeMeta>\n";
    }
};

TEST_F(MasterMetadataNrtTest, FirstParsableTextWinsAndStays)
{
    const std::string broken = "<NonRealTimeMeta";
    const std::string first = document(100);
    const std::string second = document(200);
    const MasterMetadata::XmlText texts[] = {
        {broken.data(), static_cast<std::uint32_t>(broken.size())},
        {first.data(), static_cast<std::uint32_t>(first.size())},
    };
    auto mm = std::make_unique<NALOKQEMasterMetadata>();
    // The first member is the number of texts to try. No text at all and a single broken text give
    // the same error, and neither leaves a model behind.
    EXPECT_EQ(mm->setNRTMetaData({0, texts}), 0x88000003u);
    EXPECT_EQ(mm->setNRTMetaData({1, texts}), 0x88000003u);
    EXPECT_FALSE(mm->getNRTMetaData().meta);

    // With both texts offered, the broken one is passed over and the next one is parsed.
    ASSERT_EQ(mm->setNRTMetaData({2, texts}), 0u);
    const MasterMetadata::NRTMetaData kept = mm->getNRTMetaData();
    ASSERT_TRUE(kept.meta);
    EXPECT_EQ(kept.size, first.size());

    const MasterMetadata::XmlText later[] = {{second.data(), static_cast<std::uint32_t>(second.size())}};
    EXPECT_EQ(mm->setNRTMetaData({1, later}), 0u);
    // The later call reports success without replacing anything. Both documents have the same
    // length, as 100 and 200 have three digits each, so the size could not show which one is kept;
    // the pointer does.
    EXPECT_EQ(mm->getNRTMetaData().meta, kept.meta);

    // A copy shares the parsed model; the last owner frees it.
    auto copy = std::make_unique<NALOKQEMasterMetadata>(*mm);
    mm.reset();
    EXPECT_EQ(copy->getNRTMetaData().meta, kept.meta);
}

} // namespace
