// SDTI-CP system items of an OP1a file written by ffmpeg: parsed, decoded and coded back to the file's bytes.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/DullKLVHandler.h>
#include <klvmxf/GenericKLVReader.h>
#include <klvmxf/GenericKLVWriter.h>
#include <klvmxf/MXFGCKeys.h>
#include <klvmxf/MXFGCSystemCoder.h>
#include <klvmxf/MXFSDTICPSystemCoder.h>
#include <klvmxf/MXFSDTICPSystemParser.h>
#include <klvmxf_testing/Ffmpeg.h>

#include "MXFSDTICPTestSupport.h"

namespace {

bool isContentPackageSystemItem(KLVKey const& key)
{
    return GC_SYSTEM_MASK == key && key[GC_ITEM_TYPE_OCTET] == GC_CP_SYSTEM_ITEM;
}

// Gathers the content-package system items of a KLV stream and hands them to a system handler,
// as a generic-container splitter does.
class SystemItemFeeder : public DullKLVHandler {
public:
    explicit SystemItemFeeder(MXFGCSystemHandler& next) : next_(next) {}

    bool startFixedLengthPack(KLVKey const& key, unsigned long long) override
    {
        pack_.clear();
        target_ = &pack_;
        return want(key);
    }
    void endFixedLengthPack(KLVKey const& key) override
    {
        if (wanted_)
            next_.systemFixedLengthPack(key, pack_);
        wanted_ = false;
    }
    bool startLocalSet(KLVKey const& key, unsigned long long, klvutil::TagType, klvutil::LengthType) override
    {
        items_.clear();
        return want(key);
    }
    bool startLocalItem(unsigned int tag, unsigned long long) override
    {
        items_.push_back({tag, {}});
        target_ = &items_.back().second;
        return true;
    }
    void endLocalSet(KLVKey const& key) override
    {
        if (wanted_)
            next_.systemLocalSet(key, items_);
        wanted_ = false;
    }
    bool wantsValue(unsigned long long, unsigned long long&, unsigned long long&, unsigned char*&) override
    {
        return true;
    }
    void value(unsigned char const* bytes, unsigned long long size) override
    {
        target_->insert(target_->end(), bytes, bytes + size);
    }

private:
    bool want(KLVKey const& key)
    {
        wanted_ = isContentPackageSystemItem(key) && next_.wantsSystem(key);
        return wanted_;
    }

    MXFGCSystemHandler& next_;
    bool wanted_ = false;
    std::vector<unsigned char> pack_;
    std::vector<std::pair<unsigned int, std::vector<unsigned char>>> items_;
    std::vector<unsigned char>* target_ = &pack_;
};

// The file's system items, as they stand: every run of content-package system items that starts
// with a System Metadata Pack. ffmpeg writes their lengths in four octets (0x83).
std::string systemItemBytes(std::string const& file)
{
    KLVKey const& packKey = MXFSDTICPSystemParser::CP_SYSTEM_METADATA;
    std::string const needle(reinterpret_cast<char const*>(packKey.data()), KLVKey::SIZE);
    std::string items;
    for (std::size_t at = file.find(needle); at != std::string::npos; at = file.find(needle, at + 1)) {
        std::size_t end = at;
        while (end + KLVKey::SIZE + 4 <= file.size()
               && isContentPackageSystemItem(KLVKey(reinterpret_cast<unsigned char const*>(file.data()) + end))) {
            auto const* length = reinterpret_cast<unsigned char const*>(file.data()) + end + KLVKey::SIZE;
            EXPECT_EQ(length[0], 0x83);
            end += KLVKey::SIZE + 4 + ((std::size_t(length[1]) << 16) | (std::size_t(length[2]) << 8) | length[3]);
        }
        items += file.substr(at, end - at);
    }
    return items;
}

TEST(MXFSDTICPFfmpegTest, SystemItemsDecodeWithoutReportsAndCodeBackToTheirBytes)
{
    klvmxf_testing::TemporaryFolder folder;
    auto const path = klvmxf_testing::writeFfmpegFile(folder, "op1a.mxf",
                                                      "-f lavfi -i testsrc=size=720x576:rate=25 "
                                                      "-f lavfi -i sine=sample_rate=48000 -t 1 "
                                                      "-c:v mpeg2video -c:a pcm_s16le -f mxf");
    std::string const file = klvmxf_testing::readFile(path);
    ASSERT_FALSE(file.empty());

    std::ostringstream recoded;
    GenericKLVWriter writer(recoded);
    writer.startStream(true);
    MXFGCSystemCoder gcCoder(writer);
    MXFSDTICPSystemCoder coder(gcCoder);
    sdticptest::RecordingSystemHandler received(coder);
    sdticptest::RecordingErrorHandler reports;
    MXFSDTICPSystemParser parser(received);
    parser.setErrorHandler(reports);
    SystemItemFeeder feeder(parser);

    std::istringstream stream(file);
    GenericKLVReader reader(feeder);
    reader.parse(stream, 0);
    writer.endStream(false);

    EXPECT_EQ(reports.reports, std::vector<std::string>{});
    // One content package per frame: 25 frames.
    ASSERT_EQ(received.records.size(), 25u);
    for (std::size_t i = 0; i < received.records.size(); ++i) {
        SCOPED_TRACE(i);
        MXFSDTICPSystemMetadata const& m = received.records[i];
        EXPECT_EQ(m.continuityCount, i);
        EXPECT_EQ(m.channelHandle, 0);
        EXPECT_EQ(m.systemMetadataBitmap & MXFSDTICPSystemMetadata::CONTROL_DATA_PRESENT, 0);
    }
    EXPECT_EQ(std::count(received.events.begin(), received.events.end(), "packageMetadata 1"), 25);

    std::string const original = systemItemBytes(file);
    ASSERT_EQ(original.size(), 25u * (77 + 55));
    EXPECT_TRUE(recoded.str() == original) << "the recoded system items differ from the file's";
}

} // namespace
