// Master metadata snapshot: SMIL clocks of the clip, audio codecs and ports, clamped counts.
#include <NRTFileIO/MasterMetadataSnapshot.h>

#include <gtest/gtest.h>

#include <NALOKQE/NALOKQEMasterMetadata.h>

// Found by argument-dependent lookup: _SmiTime lives in the global namespace.
static bool operator==(const _SmiTime& a, const _SmiTime& b)
{
    // Type and frame both have to match, so the right frame number on the wrong clock still fails.
    return a.type == b.type && a.frame == b.frame;
}

// The test library finds this by argument-dependent lookup too; a failed comparison then prints a
// pair such as (5, 1010) rather than raw bytes.
static void PrintTo(const _SmiTime& t, std::ostream* os)
{
    *os << "(" << t.type << ", " << t.frame << ")";
}

namespace {

struct Clocks {
    _SmiTime beginVideo, endVideo, beginProxy, endProxy;
};

TEST(Snapshot, ClipClocksByRate)
{
    struct Case {
        const char* what;
        int fps;
        bool dropFrame;
        long long begin;
        long long duration;
        Clocks expected;
    };
    // The expected pairs follow the member order of Clocks. Video clocks start at the clip's
    // begin, proxy clocks at 0: begin 10 and duration 1000 give 10 to 1010 and 0 to 1000. For the
    // 50 and 59.94 progressive rates 1000 frames become 500 on both sides, and the proxy takes a
    // different clock type from the video.
    const Case cases[] = {
        {"59.94i drop frame", 2, true, 10, 1000, {{5, 10}, {5, 1010}, {5, 0}, {5, 1000}}},
        {"50p halves", 4, false, 0, 1000, {{6, 0}, {6, 500}, {3, 0}, {3, 500}}},
        {"59.94p non drop", 5, false, 0, 1000, {{7, 0}, {7, 500}, {4, 0}, {4, 500}}},
        {"59.94p drop frame", 5, true, 0, 1000, {{8, 0}, {8, 500}, {5, 0}, {5, 500}}},
        {"23.98p", 3, false, 4, 24, {{2, 4}, {2, 28}, {2, 0}, {2, 24}}},
        {"no rate", 0, false, 0, 24, {{1, 0}, {1, 24}, {1, 0}, {1, 24}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MasterMetadata::NALOKQEMasterMetadataEx master;
        master.setFps(c.fps);
        master.setDropFrame(c.dropFrame);
        master.setVideoClipBegin(c.begin);
        master.setDuration(c.duration);
        StructNALOKQEMasterMetadataEx out;
        copyNALOKQEMasterMetadataEx(out, master);
        EXPECT_EQ(out.clipBeginVideo, c.expected.beginVideo);
        EXPECT_EQ(out.clipEndVideo, c.expected.endVideo);
        EXPECT_EQ(out.clipBeginProxy, c.expected.beginProxy);
        EXPECT_EQ(out.clipEndProxy, c.expected.endProxy);
    }
}

TEST(Snapshot, AudioCodecsPortsAndCountsAreBounded)
{
    MasterMetadata::NALOKQEMasterMetadataEx master;
    _Clip_Param param{};
    param.namingMode = 1;
    param.audioMode[0] = 1;
    param.audioMode[1] = 2;
    master.setClipParam(param);
    master.setDiscQuantizationBits(24);
    master.setChNum(2);
    master.setMetaNumber(5); // more than the snapshot holds
    // The value comes first and the slot second: this puts 1 into meta[0].
    master.setMetaType(1, 0);

    StructNALOKQEMasterMetadataEx out;
    copyNALOKQEMasterMetadataEx(out, master);
    const int ports[8] = {7, 7, 8, 8, 8, 8, 8, 8};
    for (int ch = 0; ch < 8; ++ch)
        EXPECT_EQ(out.masterMeta.audioPort[ch], ports[ch]) << ch;
    EXPECT_EQ(out.masterMeta.audioType[0], 2); // linear PCM, 24 bits
    EXPECT_EQ(out.masterMeta.audioType[1], 2);
    EXPECT_EQ(out.masterMeta.audioType[2], 4); // another mode, 24 bits
    EXPECT_EQ(out.masterMeta.meta[0].value, 1);
    // The count is passed on as 5 even though the array is smaller.
    EXPECT_EQ(out.masterMeta.metaNumber, 5u);

    master.setDiscQuantizationBits(20);
    // Twelve channels exceed the eight ports, so the last entry turns from 8 to 7 as well. The
    // copy reuses out, which shows that old values are overwritten.
    master.setChNum(12);
    copyNALOKQEMasterMetadataEx(out, master);
    EXPECT_EQ(out.masterMeta.audioType[0], 0);
    EXPECT_EQ(out.masterMeta.audioPort[7], 7);
}

} // namespace
