// The master metadata of an edit list from its SMIL record and the index: duration, rates, codecs,
// channels, aspect ratio, UMID, LTC change table and the reference limits.
#include <NALOKQE/CEditlistMasterMetadata.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <HdrFtrMod/HdrFtrGlue.h>
#include <metalib_testing/MetaTestEnvironment.h>
#include <nrt/nrt_tc_calc.h>

namespace {

// A 32-byte UMID whose last 22 bytes carry `tag`.
void edlUmid(unsigned char (&umid)[32], unsigned tag)
{
    // Everything but the first byte and the tag is zero, so two UMIDs differ only by tag. The tag
    // goes high byte first into bytes 30 and 31 and keeps 16 bits, so tags must stay below 65536
    // to remain distinct.
    std::memset(umid, 0, sizeof umid);
    umid[0] = 0x06;
    umid[30] = static_cast<unsigned char>(tag >> 8);
    umid[31] = static_cast<unsigned char>(tag);
}

// The index holds only the last 22 bytes, 32 - 10, while a timeline element carries all 32.
// Cutting the same full UMID here is what makes an element and a clip with equal tags match.
void edlShortUmid(unsigned char (&umid)[22], unsigned tag)
{
    unsigned char full[32];
    edlUmid(full, tag);
    std::memcpy(umid, full + 10, sizeof umid);
}

Index::Clip edlClip(unsigned tag, FpsType fps, std::uint32_t ch = 4, AspectRatioType aspect = AspectRatioType::RATIO_16_9,
                 VideoCodecType codec = 17)
{
    Index::Clip entry{};
    edlShortUmid(entry.umid, tag);
    entry.fps = fps;
    entry.ch = ch;
    entry.aspectRatio = aspect;
    entry.video.type = codec;
    return entry;
}

// Components have no picture, so no aspect ratio or codec is set; the tests with sound only rely
// on that.
Index::Component edlComponent(unsigned tag, FpsType fps, std::uint32_t ch)
{
    Index::Component entry{};
    edlShortUmid(entry.umid, tag);
    entry.fps = fps;
    entry.ch = ch;
    return entry;
}

// An element of `kind` on the timeline from `begin` for `frames` frames, in clock `type`.
Editlist::BodyElement edlElement(std::uint32_t kind, unsigned tag, std::uint32_t begin, std::uint32_t frames,
                              _SmiTtype type = 3)
{
    Editlist::BodyElement e;
    e.kind = kind;
    edlUmid(e.src, tag);
    e.begin = {type, begin};
    // Material starts at frame 10 rather than 0, so a length taken from clipEnd alone would come
    // out 10 too long.
    e.clipBegin = {type, 10};
    e.clipEnd = {type, 10 + frames};
    return e;
}

class EditlistMasterMetadataTest : public metalib_testing::MetaArenaTest {
protected:
    KQE_RESULT create(CEditlistMasterMetadata& meta, _OSKO_UMID_MODE mode = 1)
    {
        // The index is handed over in memory, so no volume is read. Mode 1, the default, makes a
        // fresh UMID.
        return meta.createEditMasterMeta(m_smil, &m_index, L"E0001", mode);
    }

    Index::IndexData m_index{};
    Editlist::EditlistData m_smil{};
};

} // namespace

TEST_F(EditlistMasterMetadataTest, DurationIsTheSpanChainedFromTheFirstElement)
{
    struct Row {
        // The duration covers the spans that join up with the first one listed. {0, 100} and {150,
        // 50} leave a gap from 100 to 150, so only 100 counts; with {300, 10} listed first, {0,
        // 100} does not touch it and the result is 10.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;  // begin, frames
        unsigned long long duration;
    };
    const Row rows[] = {
        {{{0, 100}, {100, 100}}, 200},
        {{{0, 100}, {150, 50}}, 100},
        {{{100, 50}, {0, 100}, {150, 30}}, 180},  // a chain that meets the first one through another
        {{{300, 10}, {0, 100}}, 10},
    };
    m_index.clipTable.clip = {edlClip(1, FpsType::FPS_50I)};
    for (const Row& r : rows) {
        m_smil.bodyElements.clear();
        for (const auto& span : r.spans)
            m_smil.bodyElements.push_back(edlElement(Editlist::BodyElement::VIDEO, 1, span.first, span.second));
        CEditlistMasterMetadata meta;
        ASSERT_EQ(create(meta), 0u);
        EXPECT_EQ(meta.dur, r.duration) << r.spans.size();
        EXPECT_EQ(meta.getEdlDuration(), static_cast<long long>(r.duration));
    }
}

TEST_F(EditlistMasterMetadataTest, RatesCodecsChannelsAndAspectFromTheIndex)
{
    m_index.clipTable.clip = {edlClip(1, FpsType::FPS_50I, 4, AspectRatioType::RATIO_16_9, 17),
                              edlClip(2, FpsType::FPS_50I, 8, AspectRatioType::RATIO_4_3, 6),
                              edlClip(3, FpsType::FPS_25P, 2, AspectRatioType::RATIO_16_9, 17)};
    m_smil.bodyElements = {edlElement(Editlist::BodyElement::VIDEO, 1, 0, 50), edlElement(Editlist::BodyElement::VIDEO, 2, 50, 50),
                           edlElement(Editlist::BodyElement::VIDEO, 3, 100, 50), edlElement(Editlist::BodyElement::VIDEO, 9, 150, 5)};
    CEditlistMasterMetadata meta;
    ASSERT_EQ(create(meta), 0u);
    EXPECT_EQ(std::wstring(meta.editlistId), L"E0001");
    // Rates and codecs are listed once each in order of first use: 50I, 50I, 25P gives two rates
    // and 17, 6, 17 gives two codecs. The element with tag 9 matches no clip and adds nothing to
    // either.
    ASSERT_EQ(meta.fps.size(), 2u);
    EXPECT_EQ(static_cast<std::int32_t>(meta.fps[0]), FpsType::FPS_50I);
    EXPECT_EQ(static_cast<std::int32_t>(meta.fps[1]), FpsType::FPS_25P);
    ASSERT_EQ(meta.videoCodec.size(), 2u);
    EXPECT_EQ(static_cast<std::int32_t>(meta.videoCodec[0]), 17);
    EXPECT_EQ(static_cast<std::int32_t>(meta.videoCodec[1]), 6);
    // The largest channel count among the clips used, from 4, 8 and 2, not their sum.
    EXPECT_EQ(meta.ch, 8u);
    EXPECT_EQ(static_cast<std::int32_t>(meta.aspectRatio), AspectRatioType::MIXED);
    // One entry for each of the four elements, the one without a matching clip included.
    EXPECT_EQ(meta.getSmiType().size(), 4u);

    // All 16:9: that ratio.
    m_smil.bodyElements = {edlElement(Editlist::BodyElement::VIDEO, 1, 0, 50), edlElement(Editlist::BodyElement::REF, 3, 50, 50)};
    CEditlistMasterMetadata same;
    ASSERT_EQ(create(same), 0u);
    // The 4:3 clip is still in the index but no element names it, so only referenced clips decide
    // the ratio.
    EXPECT_EQ(static_cast<std::int32_t>(same.aspectRatio), AspectRatioType::RATIO_16_9);
}

TEST_F(EditlistMasterMetadataTest, AudioOnlyEditListTakesTheComponentsChannelsAndNoCodec)
{
    m_index.componentTable.component = {edlComponent(5, FpsType::FPS_5994I, 2), edlComponent(6, FpsType::FPS_5994I, 1)};
    m_smil.bodyElements = {edlElement(Editlist::BodyElement::AUDIO, 5, 0, 30, 4), edlElement(Editlist::BodyElement::AUDIO, 6, 0, 30, 4)};
    CEditlistMasterMetadata meta;
    ASSERT_EQ(create(meta), 0u);
    // Again the larger of 2 and 1, not the sum.
    EXPECT_EQ(meta.ch, 2u);
    EXPECT_EQ(static_cast<std::int32_t>(meta.aspectRatio), AspectRatioType::NONE);
    ASSERT_EQ(meta.videoCodec.size(), 1u);
    // With no video element the list is not left empty: it holds the single value 29.
    EXPECT_EQ(static_cast<std::int32_t>(meta.videoCodec[0]), 29);
    ASSERT_EQ(meta.ltcChangeTable.size(), 2u);
    // Both elements start at 0 and run 30 frames side by side, so the duration is 30 and the last
    // frame is 29.
    EXPECT_EQ(meta.ltcChangeTable[1].frameCount, 29u);
}

TEST_F(EditlistMasterMetadataTest, LtcChangeTableAtHalfStepRates)
{
    m_index.clipTable.clip = {edlClip(1, FpsType::FPS_50P, 4, AspectRatioType::RATIO_16_9, 20)};

    // An odd duration at 50p: no table, and the edit list is still made.
    m_smil.bodyElements = {edlElement(Editlist::BodyElement::VIDEO, 1, 0, 101, 6)};
    CEditlistMasterMetadata odd;
    ASSERT_EQ(create(odd), 0u);
    EXPECT_EQ(odd.dur, 101u);
    EXPECT_TRUE(odd.ltcChangeTable.empty());
    // The direct call reports the odd duration as an error, which the creation above did not pass
    // on.
    EXPECT_EQ(odd.SetEdlLtcChangeTable(), 0x88000014u);

    m_smil.bodyElements = {edlElement(Editlist::BodyElement::VIDEO, 1, 0, 100, 6)};
    CEditlistMasterMetadata even;
    ASSERT_EQ(create(even), 0u);
    // One entry for the first frame and one for the last, 100 - 1 = 99.
    ASSERT_EQ(even.ltcChangeTable.size(), 2u);
    EXPECT_EQ(even.ltcChangeTable[0].frameCount, 0u);
    EXPECT_EQ(even.ltcChangeTable[0].status, 1);
    EXPECT_EQ(even.ltcChangeTable[1].frameCount, 99u);
    EXPECT_EQ(even.ltcChangeTable[1].status, 3);
    std::uint32_t ltc = 0;
    // At 50p two frames share one time code of the 25-frame count, so frame 99 = 2 * 49 + 1 falls
    // on count 49.
    ASSERT_EQ(nrtCnvAbsltFTC2Ltc(25, NRT_DF_MODE_NDF, 49, &ltc), 0);
    const unsigned char* end = even.ltcChangeTable[1].value;
    EXPECT_EQ(end[0], static_cast<unsigned char>(ltc >> 24));
    EXPECT_EQ(end[1], static_cast<unsigned char>(ltc >> 16));
    EXPECT_EQ(end[2], static_cast<unsigned char>(ltc >> 8));
    // The time code is stored high byte first, and its last byte also has bit 0x80 set for this
    // end frame.
    EXPECT_EQ(end[3], static_cast<unsigned char>(ltc | 0x80));
}

TEST_F(EditlistMasterMetadataTest, UmidByMode)
{
    m_index.clipTable.clip = {edlClip(1, FpsType::FPS_50I)};
    m_smil.bodyElements = {edlElement(Editlist::BodyElement::VIDEO, 1, 0, 10)};
    edlUmid(m_smil.umid, 0x4242);

    CEditlistMasterMetadata copied;
    // Mode 2 copies the UMID of the SMIL record, mode 1 makes a new one and mode 3 leaves all 32
    // bytes zero.
    ASSERT_EQ(create(copied, 2), 0u);
    EXPECT_EQ(std::memcmp(copied.umid, m_smil.umid, 32), 0);

    // A fresh UMID is made in a state of the edit list's own: the process's default (what a
    // recording bound to nothing uses) is left as it was.
    ASSERT_EQ(__CreateUmid(0), 0);
    // The process's default UMID is read before and after the creation; comparing the two shows
    // whether the edit list touched the shared state.
    std::uint8_t before[32] = {};
    __GetClipUmid(before, sizeof before);
    CEditlistMasterMetadata fresh;
    ASSERT_EQ(create(fresh, 1), 0u);
    EXPECT_NE(std::memcmp(fresh.umid, m_smil.umid, 32), 0);
    EXPECT_EQ(fresh.umid[0], 0x06);
    std::uint8_t after[32] = {};
    __GetClipUmid(after, sizeof after);
    EXPECT_EQ(std::memcmp(after, before, sizeof after), 0);
    EXPECT_NE(std::memcmp(fresh.umid, before, 32), 0);

    CEditlistMasterMetadata none;
    ASSERT_EQ(create(none, 3), 0u);
    const unsigned char zero[32] = {};
    EXPECT_EQ(std::memcmp(none.umid, zero, 32), 0);
}

TEST_F(EditlistMasterMetadataTest, RefusedAndFailedEditLists)
{
    // No material of the index: no rate, no time type.
    m_smil.bodyElements = {edlElement(Editlist::BodyElement::VIDEO, 1, 0, 10)};
    CEditlistMasterMetadata unknown;
    // An element that matches nothing in the index ends in the same code as an edit list with no
    // elements.
    EXPECT_EQ(create(unknown), 0x88000016u);
    m_smil.bodyElements.clear();
    CEditlistMasterMetadata empty;
    EXPECT_EQ(create(empty), 0x88000016u);

    // 301 clip references, or 100 component references.
    m_index.clipTable.clip = {edlClip(1, FpsType::FPS_50I)};
    m_index.componentTable.component = {edlComponent(2, FpsType::FPS_50I, 1)};
    // All 300 elements name one clip, so the limit counts references and not distinct clips. 300
    // still pass; the element added next is of kind REF, which counts as a clip reference too.
    m_smil.bodyElements.assign(300, edlElement(Editlist::BodyElement::VIDEO, 1, 0, 10));
    CEditlistMasterMetadata limit;
    EXPECT_EQ(create(limit), 0u);
    m_smil.bodyElements.push_back(edlElement(Editlist::BodyElement::REF, 1, 0, 10));
    CEditlistMasterMetadata clips;
    EXPECT_EQ(create(clips), 0x8800001Bu);
    // Components have a lower limit of their own: 100 references are already refused, where 300
    // clip references were accepted.
    m_smil.bodyElements.assign(100, edlElement(Editlist::BodyElement::AUDIO, 2, 0, 10));
    CEditlistMasterMetadata components;
    EXPECT_EQ(create(components), 0x8800001Bu);

    // The volume's index cannot be read.
    CEditlistMasterMetadata noIndex;
    EXPECT_EQ(noIndex.createEditMasterMeta(m_smil, L"/nonexistent-volume/KESTO/", L"E0001", 1), 0x88000001u);
    // Null arguments give the same code as an index that cannot be read.
    EXPECT_EQ(noIndex.SetIndexData(nullptr, nullptr), 0x88000001u);
}

TEST_F(EditlistMasterMetadataTest, LargeEditListOverLargeIndexIsQuick)
{
    // Comparing each of 200000 elements with each of 20000 clips would take 4 billion steps, so a
    // plain search would make this test very slow; no time is asserted.
    for (unsigned i = 0; i < 20000; ++i)
        m_index.clipTable.clip.push_back(edlClip(i, FpsType::FPS_5994I));
    // Tags 30000 to 30999 lie above those of the clips, so these lookups all miss. Each element
    // lasts one frame and starts where the one before ends, which gives the duration of 200000.
    // Elements of this kind do not run into the reference limits.
    for (unsigned i = 0; i < 200000; ++i)
        m_smil.bodyElements.push_back(edlElement(Editlist::BodyElement::METASTREAM, 30000 + i % 1000, i, 1));
    // One element has to match a clip, or creation would fail for want of a rate; it supplies the
    // single rate checked below.
    m_smil.bodyElements.front() = edlElement(Editlist::BodyElement::VIDEO, 7, 0, 1, 4);
    CEditlistMasterMetadata meta;
    ASSERT_EQ(create(meta), 0u);
    EXPECT_EQ(meta.dur, 200000u);
    ASSERT_EQ(meta.fps.size(), 1u);

    // Every clip of the index with one UMID, named by every metadata element.
    for (Index::Clip& entry : m_index.clipTable.clip)
        edlShortUmid(entry.umid, 7);
    // Now every lookup hits a UMID shared by 20000 clips, so walking through all duplicates for
    // each element would be as slow as a plain search.
    for (Editlist::BodyElement& e : m_smil.bodyElements) {
        e.kind = Editlist::BodyElement::METASTREAM;
        edlUmid(e.src, 7);
    }
    CEditlistMasterMetadata shared;
    ASSERT_EQ(create(shared), 0u);
    // The repeated clips must give the same answer as a single one: 4 channels and one codec.
    EXPECT_EQ(shared.ch, 4u);
    ASSERT_EQ(shared.videoCodec.size(), 1u);
}
