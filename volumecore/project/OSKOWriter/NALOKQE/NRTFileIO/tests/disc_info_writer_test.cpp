// DISCINFO.XML as the writer builds it from one record.
#include <NRTFileIO/DiscInfoStreamWriter.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "volume_writer_fixture.h"

namespace {

using volumewritertest::VolumeWriterTest;

class DiscInfoWriterTest : public VolumeWriterTest {
protected:
    // Gives a record with all user bits 0xFF, which the writer treats as absent. The UMID bytes
    // run from 0 to 21, so they appear as 00 to 15 in hexadecimal and a swapped or dropped byte
    // shows at once.
    static DiscInfo::DiscInfoMetadata record(int fps)
    {
        DiscInfo::DiscInfoMetadata r{};
        std::wcscpy(r.clipId, L"C0001");
        r.fpsType = fps;
        for (unsigned char i = 0; i < 22; ++i)
            r.umid[i] = i;
        const unsigned char ltc[4] = {0x12, 0x34, 0x56, 0x78};
        std::memcpy(r.lastLtc, ltc, sizeof ltc);
        std::memset(r.lastUbit, 0xFF, sizeof r.lastUbit);
        return r;
    }
};

TEST_F(DiscInfoWriterTest, WritesHistoryAndLastFrame)
{
    NRTMetaFileProvider* p = provider(5);
    ASSERT_TRUE(p);
    DiscInfoStreamWriter writer;
    ASSERT_EQ(writer.create(*p), 0u);
    DiscInfo::DiscInfoMetadata r = record(7);
    // One byte other than 0xFF is enough to make the user bits count as present; all eight are
    // then written, giving FFFFFF00FFFFFFFF.
    r.lastUbit[3] = 0x00;
    ASSERT_EQ(writer.init(r), 0u);
    ASSERT_EQ(writer.store(), 0u);
    const std::string text = stored(writer);
    EXPECT_NE(text.find("<discinfo xmlns=\"urn:schemas-merid:discinfo:ver.1.10\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<history>\n\t\t<sequential clipId=\"C0001\" ftc=\"smpte-30=00:00:00:00\"/>\n\t</history>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<lastFrameLtc>\n\t\t<sequential lastLtc=\"12345678\" lastUbit=\"FFFFFF00FFFFFFFF\" "
                        "umid=\"000102030405060708090A0B0C0D0E0F101112131415\"/>"),
              std::string::npos)
        << text;
    // The positions are compared because history has to come before lastFrameLtc in the file.
    EXPECT_LT(text.find("<history>"), text.find("<lastFrameLtc>"));
    writer.destroy();
}

// The rate of each frame rate; none outside 1 to 8; no user bits when all are 0xFF.
TEST_F(DiscInfoWriterTest, FtcByFrameRateAndAbsentUserBits)
{
    NRTMetaFileProvider* p = provider(5);
    ASSERT_TRUE(p);
    const struct {
        int fps;
        const char* ftc;
    } cases[] = {{1, "smpte-25="}, {2, "smpte-30="}, {3, "smpte-24="}, {4, "smpte-50="}, {5, "smpte-60="},
                 {6, "smpte-25="}, {7, "smpte-30="}, {8, "smpte-24="}, {0, nullptr},     {9, nullptr}};
    // Each rate gets a fresh writer, so no attribute of an earlier case can remain. For 0 and 9
    // the expected text closes the element right after clipId, which proves that ftc is left out
    // and not written empty.
    for (const auto& c : cases) {
        DiscInfoStreamWriter writer;
        ASSERT_EQ(writer.create(*p), 0u);
        ASSERT_EQ(writer.init(record(c.fps)), 0u);
        ASSERT_EQ(writer.store(), 0u);
        const std::string text = stored(writer);
        const std::string expected =
            c.ftc ? std::string("clipId=\"C0001\" ftc=\"") + c.ftc + "00:00:00:00\"/>" : "clipId=\"C0001\"/>";
        EXPECT_NE(text.find(expected), std::string::npos) << c.fps << text;
        EXPECT_EQ(text.find("lastUbit"), std::string::npos) << c.fps;
        writer.destroy();
    }
}

TEST_F(DiscInfoWriterTest, StoreWithoutInitAndRefusedWriter)
{
    NRTMetaFileProvider* p = provider(5);
    ASSERT_TRUE(p);
    DiscInfoStreamWriter writer;
    ASSERT_EQ(writer.create(*p), 0u);
    // create alone gives no document to store. The failure is both returned and recorded in the
    // provider, there together with this writer's type, 9.
    EXPECT_EQ(writer.store(), 0x84000002u);
    unsigned char type = 0;
    EXPECT_EQ(lastError(*p, &type), 0x84000002u);
    EXPECT_EQ(type, 9);

    destroyNRTMetaFileProvider();
    NRTMetaFileProvider* refusing = provider(4);
    ASSERT_TRUE(refusing);
    DiscInfoStreamWriter other;
    // The provider decides which writers may be created: this one is accepted with 5 and refused
    // with 4, already at create and not first at store.
    EXPECT_EQ(other.create(*refusing), 0x84000001u);
}

} // namespace
