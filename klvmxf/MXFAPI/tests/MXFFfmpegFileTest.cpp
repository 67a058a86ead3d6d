// Partition packs and the random index pack of an OP1a file written by ffmpeg at test time.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/DullKLVHandler.h>
#include <klvmxf/GenericKLVReader.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/MXFUtil.h>
#include <klvmxf_testing/Ffmpeg.h>

#include "MXFTestSupport.h"

namespace {

struct Pack {
    KLVKey key;
    unsigned char berLengthForm;
    std::vector<unsigned char> value;
};

// Keeps the values of the partition packs and the random index pack, with the length form of each.
class PackGrabber : public DullKLVHandler {
public:
    void changeBERLengthForm(unsigned char form) override { form_ = form; }

    bool startFixedLengthPack(KLVKey const& key, unsigned long long) override
    {
        // Partition packs differ from one another in bytes 13 (kind 2, 3 or 4) and 14 (status) only.
        static KLVKeyMask const family(CLOSED_COMPLETE_HEADER_PARTITION,
                                       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                        0x00, 0x00, 0xFF});
        bool const partition = family == key && key[13] >= 0x02 && key[13] <= 0x04;
        if (!partition && key != RANDOM_INDEX)
            return false;
        packs.push_back({key, form_, {}});
        return true;
    }

    bool wantsValue(unsigned long long, unsigned long long&, unsigned long long&, unsigned char*&) override
    {
        return true;
    }

    void value(unsigned char const* bytes, unsigned long long size) override
    {
        packs.back().value.insert(packs.back().value.end(), bytes, bytes + size);
    }

    std::vector<Pack> packs;

private:
    unsigned char form_ = 0x80;
};

TEST(MXFFfmpegFileTest, PartitionPacksRecodeToTheirBytesAndTheRandomIndexChecksItsForm)
{
    klvmxf_testing::TemporaryFolder folder;
    // A fifth of a second of small MPEG-2 pictures and PCM sound: a header, a body and a footer
    // partition, and a random index pack.
    std::ifstream in(klvmxf_testing::writeFfmpegFile(folder, "op1a.mxf",
                                                     "-f lavfi -i testsrc=size=64x48:rate=25 "
                                                     "-f lavfi -i sine=sample_rate=48000 -t 0.2 "
                                                     "-c:v mpeg2video -c:a pcm_s16le -f mxf"),
                     std::ios::binary);
    ASSERT_TRUE(in);
    PackGrabber grabber;
    GenericKLVReader reader(grabber);
    reader.parse(in, in.tellg());

    ASSERT_GE(grabber.packs.size(), 3u);
    ASSERT_EQ(grabber.packs.back().key, RANDOM_INDEX);
    std::size_t partitions = 0;
    for (std::size_t i = 0; i + 1 < grabber.packs.size(); ++i) {
        Pack const& pack = grabber.packs[i];
        SCOPED_TRACE(i);
        MXFPartitionValue value;
        mxfutil::internalize(pack.value, value);
        std::vector<unsigned char> recoded;
        mxfutil::externalize(recoded, value, true);
        EXPECT_EQ(recoded, pack.value);
        ++partitions;
    }
    EXPECT_EQ(grabber.packs.front().key[13], 0x02);

    Pack const& rip = grabber.packs.back();
    MXFRandomIndex index;
    mxfutil::internalize(rip.value, index, rip.berLengthForm);
    EXPECT_EQ(index.entries.size(), partitions);
    std::vector<unsigned char> recoded;
    mxfutil::externalize(recoded, index, rip.berLengthForm, true);
    EXPECT_EQ(recoded, rip.value);
    unsigned char const otherForm = rip.berLengthForm == 0x01 ? 0x83 : 0x01;
    EXPECT_EQ(mxftest::assertionText([&] { mxfutil::internalize(rip.value, index, otherForm); }),
              mxftest::failed("correct overall length"));
}

} // namespace
