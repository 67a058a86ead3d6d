// UMID generation: new UMIDs (UMID::init), clip UMIDs and the body UMID of each frame, bound to
// the clip's master metadata and its header block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <HdrFtrMod/HdrFtrGlue.h>
#include <OSKOCOREAPI/OSKOMXFUtil.h>

#include "NALOKQE/NALOKQEMasterMetadata.h"
#include "NALOKQE/UmidGenerator.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using MasterMetadata::NALOKQEMasterMetadataEx;

// The ten bytes that the UMIDs checked below begin with, whatever their kind.
const Bytes kLabel = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01};

// The buffer gets its size before init fills it, so size must fit kind: 32 bytes for kind 0, 64
// for kind 1.
UMID newUmid(std::uint32_t kind, std::size_t size)
{
    UMID umid;
    umid.kind = kind;
    umid.bytes.assign(size, 0);
    umid.init(UMID::MATERIAL_NOT_IDENTIFIED);
    return umid;
}

TEST(UmidInitTest, StartsABasicOrExtendedUmidWithAFreshMaterialNumber)
{
    for (std::uint32_t kind : {0u, 1u}) {
        UMID umid;
        umid.kind = kind;
        umid.bytes.assign(kind == 1 ? 64 : 32, 0);
        if (kind == 1)
            umid.bytes.back() = 0x5A;  // the source pack is left alone
        umid.init(UMID::MATERIAL_NOT_IDENTIFIED);
        EXPECT_EQ(kLabel, Bytes(umid.bytes.begin(), umid.bytes.begin() + 10));
        // Byte 12 is the length of what follows it: 13 + 0x13 (19) = 32 bytes for a basic UMID, 13
        // + 0x33 (51) = 64 for an extended one.
        EXPECT_EQ((Bytes{0x0F, 0x23, std::uint8_t(kind == 1 ? 0x33 : 0x13), 0, 0, 0}),
            Bytes(umid.bytes.begin() + 10, umid.bytes.begin() + 16));
        if (kind == 1) {
            EXPECT_EQ(0x5A, umid.bytes.back());
        }
    }
    // Two UMIDs made one after the other must already differ in bytes 16 to 31.
    const UMID a = newUmid(0, 32);
    const UMID b = newUmid(0, 32);
    EXPECT_NE(Bytes(a.bytes.begin() + 16, a.bytes.end()), Bytes(b.bytes.begin() + 16, b.bytes.end()));
}

class UmidGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The header block is shared by the whole process, so it is reset before and after each
        // test to keep one test's UMID out of the next.
        resetHdrFtrStateForTest();
        metadata->setFps(FpsType::FPS_50I);
        metadata->setMehfInfo(__GetMehfInfo());
        setUmidMode(1);
        const UMID header = newUmid(0, 32);
        std::copy(header.bytes.begin(), header.bytes.end(), __GetMehfInfo()->umid);
        // A marker over bytes 16 to 19 of the header UMID: as long as they read 0x77, no unit
        // count has been written there.
        std::memset(__GetMehfInfo()->umid + 16, 0x77, 4);
    }
    void TearDown() override { resetHdrFtrStateForTest(); }

    void setUmidMode(int mode)
    {
        // The mode is kept both in the clip parameters and in the metadata itself, so both are set
        // together.
        _Clip_Param param{};
        param.umidMode = mode;
        metadata->setClipParam(param);
        metadata->setUmidMode(mode);
    }
    Bytes headerUmid() const { return Bytes(__GetMehfInfo()->umid, __GetMehfInfo()->umid + 32); }

    // Owned by the fixture and lent to the generators as a raw pointer; they are locals of the
    // tests and so are gone before it.
    std::unique_ptr<NALOKQEMasterMetadataEx> metadata = std::make_unique<NALOKQEMasterMetadataEx>();
};

TEST_F(UmidGeneratorTest, ValidSourceGivesABodyUmidMadeFromIt)
{
    UmidGenerator generator(metadata.get());
    ASSERT_EQ(0, generator.init(nullptr));
    UMID source = newUmid(0, 32);
    // correctBodyUMID takes the source by reference and may rewrite it, so a copy is kept to
    // compare with.
    const UMID before = source;
    unsigned long long frame = 5;
    const UMID& body = generator.correctBodyUMID(source, frame);
    EXPECT_EQ(before.bytes, source.bytes) << "a valid source is not replaced";
    ASSERT_EQ(64u, body.bytes.size());
    EXPECT_EQ(kLabel, Bytes(body.bytes.begin(), body.bytes.begin() + 10));
    EXPECT_NE(headerUmid(), Bytes(body.bytes.begin(), body.bytes.begin() + 32));
}

TEST_F(UmidGeneratorTest, InvalidSourceBecomesTheHeaderUmidInBasicForm)
{
    UmidGenerator generator(metadata.get());
    generator.init(nullptr);
    unsigned long long frame = 3;
    // Too short, long enough but all zero, and empty: each counts as invalid. Kind starts at 1 so
    // that the change to 0 shows.
    for (const Bytes& raw : {Bytes(10, 0), Bytes(64, 0), Bytes()}) {
        UMID source;
        source.kind = 1;
        source.bytes = raw;
        const UMID& body = generator.correctBodyUMID(source, frame);
        Bytes expected = headerUmid();
        expected[12] = 0x13;
        EXPECT_EQ(expected, source.bytes) << raw.size() << " bytes";
        EXPECT_EQ(0u, source.kind);
        Bytes first(body.bytes.begin(), body.bytes.begin() + 32);
        // The same 32 bytes open the 64-byte body UMID, only with the extended length byte: 0x33
        // where the rewritten source has 0x13.
        expected[12] = 0x33;
        EXPECT_EQ(expected, first);
    }
}

TEST_F(UmidGeneratorTest, ALengthByteClaimingMoreThanTheSourceHoldsReadsNoFurther)
{
    UmidGenerator generator(metadata.get());
    generator.init(nullptr);
    UMID source = newUmid(0, 32);
    source.bytes[12] = 0x33;  // claims 64 bytes, holds 32
    unsigned long long frame = 1;
    EXPECT_EQ(64u, generator.correctBodyUMID(source, frame).bytes.size());
}

TEST_F(UmidGeneratorTest, UnitCountGoesIntoTheHeaderBlockOnTheFirstFrameOutsideMode2)
{
    UMID source = newUmid(0, 32);
    unsigned long long frame = 0;

    // In mode 2 even frame 0 leaves the marker standing. The mode is set before each generator is
    // made and initialised.
    setUmidMode(2);
    {
        UmidGenerator generator(metadata.get());
        generator.init(nullptr);
        generator.correctBodyUMID(source, frame);
        EXPECT_EQ(Bytes(4, 0x77), Bytes(__GetMehfInfo()->umid + 16, __GetMehfInfo()->umid + 20));
    }
    setUmidMode(1);
    UmidGenerator generator(metadata.get());
    generator.init(nullptr);
    frame = 1;
    generator.correctBodyUMID(source, frame);
    EXPECT_EQ(Bytes(4, 0x77), Bytes(__GetMehfInfo()->umid + 16, __GetMehfInfo()->umid + 20)) << "only frame 0";
    // The header's material number takes the time of the recording's clip UMID.
    UMID clip;
    clip.kind = 0;
    // Made before frame 0 is handled, so that the unit count compared below is the one this clip
    // UMID carries in bytes 16 to 19.
    ASSERT_EQ(0, generator.createClipUMID(clip));
    std::uint8_t unitCount[4];
    __getUnitCount(unitCount);
    EXPECT_EQ(Bytes(clip.bytes.begin() + 16, clip.bytes.begin() + 20), Bytes(unitCount, unitCount + 4));
    // The same generator now gets frame 0, and the four unit count bytes replace the 0x77 marker.
    frame = 0;
    generator.correctBodyUMID(source, frame);
    EXPECT_EQ(Bytes(unitCount, unitCount + 4), Bytes(__GetMehfInfo()->umid + 16, __GetMehfInfo()->umid + 20));
}

TEST_F(UmidGeneratorTest, ClipUmidsFillTheirKind)
{
    // Clip UMIDs need neither metadata nor init. The byte buffers start empty, and createClipUMID
    // sizes them by kind.
    UmidGenerator plain;
    UMID basic;
    basic.kind = 0;
    ASSERT_EQ(0, plain.createClipUMID(basic));
    ASSERT_EQ(32u, basic.bytes.size());
    EXPECT_EQ(kLabel, Bytes(basic.bytes.begin(), basic.bytes.begin() + 10));
    EXPECT_EQ(0x13, basic.bytes[12]);

    UMID extended;
    extended.kind = 1;
    ASSERT_EQ(0, plain.createClipUMID(extended));
    EXPECT_EQ(64u, extended.bytes.size());

    // An edit list's UMID as the writer makes it: a material number of its own and the machine's node.
    UMID next;
    next.kind = 0;
    ASSERT_EQ(0, plain.createClipUMID(next));
    EXPECT_NE(Bytes(basic.bytes.begin() + 16, basic.bytes.end()), Bytes(next.bytes.begin() + 16, next.bytes.end()));
    // The node is the last eight bytes, 24 to 31, and is the same for each UMID of this machine,
    // so the material number has to differ in the bytes before it.
    EXPECT_EQ(OSKOCORE::GetEUI64Address(), Bytes(next.bytes.begin() + 24, next.bytes.end()));
}

} // namespace
