// Reference checkers over small indexes: M01.XML of an edit list against its index entry, the
// repeated UMID of a SMIL edit list, the cuts and the format mixing of its items.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include <NRTFileIO/ClipNRTMetaStreamWriter.h>
#include <NRTFileIO/EditlistNRTMetaStreamWriter.h>
#include <NRTFileIO/NRTMetaFileProvider.h>
#include <metalib_testing/MetaTestEnvironment.h>

#include "NALOKQE/ConvertFunc.h"
#include "NALOKQE/RefChecker.h"
#include "NALOKQE/WriterUtil.h"

namespace {

// A 32-byte UMID whose short form starts with `seed`.
void refUmid(unsigned char (&umid)[32], unsigned char seed)
{
    // Counts up from the seed, so two different seeds differ at every byte position, and their
    // short forms differ too, whichever bytes are taken for them.
    for (int i = 0; i < 32; ++i)
        umid[i] = static_cast<unsigned char>(seed + i);
}

// The short form of that UMID.
void refShortUmid(unsigned char (&out)[22], unsigned char seed)
{
    unsigned char umid[32];
    // The long form is built first and then cut by the Util call, because index entries hold 22
    // bytes while the documents and edit-list data hold 32.
    refUmid(umid, seed);
    Util::cpyUmid22_32(out, umid);
}

Index::Editlist indexEditlist(const wchar_t* id, unsigned char seed, unsigned long long dur)
{
    // Zeroed first, so every field the tests do not set has a defined value.
    Index::Editlist entry{};
    std::wcscpy(entry.editlistId, id);
    refShortUmid(entry.umid, seed);
    entry.dur = dur;
    return entry;
}

Index::Clip indexClip(const wchar_t* id, unsigned char seed, unsigned long long dur, FpsType fps)
{
    Index::Clip clip{};
    std::wcscpy(clip.clipId, id);
    refShortUmid(clip.umid, seed);
    clip.dur = dur;
    clip.fps = fps;
    clip.ch = 2;
    // Video type and frame rate together choose the resolution that the mixing check compares; a
    // clip with FpsType::NONE has a type but no usable rate.
    clip.video.type = 6;
    return clip;
}

// A write target without a volume path that gives itself the id E0001, so that a metadata provider
// can be set up without any volume.
class PathlessTarget : public OBase {
public:
    PathlessTarget() : OBase(L"", L"", 1, 0, 5, 1) { setTargetId(L"E0001"); }
};

// Sets up what the metadata writers need, in order: the arena of the base class, then the provider
// built over the pathless target. TearDown undoes this in reverse. The target is a member, so it
// outlives the provider that was given its address.
class RefCheckerTest : public metalib_testing::MetaArenaTest {
protected:
    void SetUp() override
    {
        MetaArenaTest::SetUp();
        NRTMetaFileProviderParameter parameter;
        parameter.base = &m_target;
        parameter.writeType = 4;
        m_provider = createNRTMetaFileProvider(parameter);
        ASSERT_NE(nullptr, m_provider);
    }
    void TearDown() override
    {
        destroyNRTMetaFileProvider();
        MetaArenaTest::TearDown();
    }
    // An edit-list M01.XML of that UMID and duration.
    std::shared_ptr<EditlistNRTMetaStreamWriter> editlistNrt(unsigned char seed, unsigned long long dur)
    {
        auto writer = std::make_shared<EditlistNRTMetaStreamWriter>();
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a
        // function that returns one. After a failure the writer is still handed back and the test
        // goes on.
        EXPECT_EQ(writer->create(*m_provider), 0u);
        Editlist::EditlistMasterMetadata meta;
        refUmid(meta.umid, seed);
        meta.fps = {FpsType::FPS_50I};
        meta.dur = dur;
        EXPECT_EQ(writer->init(meta), 0u);
        return writer;
    }

    PathlessTarget m_target;
    NRTMetaFileProvider* m_provider = nullptr;
};

TEST_F(RefCheckerTest, EditlistMetadataAgainstItsIndexEntry)
{
    Index::IndexData index{};
    index.editlistTable.editlist = {indexEditlist(L"E0001", 0x10, 100), indexEditlist(L"E0002", 0x40, 200)};
    // Each refused row is wrong in one point only, so its result names that point. The third row
    // carries the UMID and duration of E0001 under an unlisted id, and the last one the UMID of
    // E0002 under E0001: the entry is looked up by id, and a match elsewhere in the table does not
    // help.
    const struct {
        const wchar_t* id;
        unsigned char seed;
        unsigned long long dur;
        KQE_RESULT result;
    } cases[] = {
        {L"E0001", 0x10, 100, 0},
        {L"E0002", 0x40, 200, 0},
        {L"E0003", 0x10, 100, KQE_REF_EDITLIST_NOT_FOUND},
        {L"E0001", 0x10, 101, KQE_REF_DURATION_DIFFERS},
        {L"E0001", 0x40, 100, KQE_REF_UMID_DIFFERS},
    };
    for (const auto& c : cases) {
        auto writer = editlistNrt(c.seed, c.dur);
        EditlistNRTMetaRefChecker checker(nullptr, &index, writer);
        checker.setID(c.id);
        EXPECT_EQ(checker.doCheck(), c.result) << c.id << " " << c.dur;
        writer->destroy();
    }
    // The reads' errors come first: a writer holding no document.
    auto empty = std::make_shared<EditlistNRTMetaStreamWriter>();
    // Created but never given a document through init. The id is listed in the index, so the error
    // can only come from reading the writer.
    ASSERT_EQ(empty->create(*m_provider), 0u);
    EditlistNRTMetaRefChecker unread(nullptr, &index, empty);
    unread.setID(L"E0001");
    EXPECT_EQ(unread.doCheck(), 0x84000002u);
    empty->destroy();
    auto clipWriter = std::make_shared<ClipNRTMetaStreamWriter>();
    ClipNRTMetaRefChecker clipChecker(nullptr, &index, clipWriter);
    clipChecker.setID(L"C0001");
    // This writer was not even created. Only a failure is asked for, not a certain code.
    EXPECT_NE(clipChecker.doCheck(), 0u);
    EXPECT_EQ(NullRefChecker(nullptr, nullptr).doCheck(), 0u);

    Index::Clip found{};
    // The table is filled after the checker was made and is still seen, because the checker works
    // on the caller's index and not on a snapshot. The index must therefore outlive it. Ids are
    // compared with case, so c0001 is not C0001.
    index.clipTable.clip = {indexClip(L"C0001", 0x70, 10, FpsType::FPS_50I)};
    EXPECT_TRUE(clipChecker.findClip(L"C0001", found));
    EXPECT_FALSE(clipChecker.findClip(L"c0001", found));
}

TEST(EditlistRefCheckerTest, RepeatedUmid)
{
    Index::IndexData index{};
    index.editlistTable.editlist = {indexEditlist(L"E0001", 0x10, 100), indexEditlist(L"E0002", 0x40, 200)};
    Editlist::EditlistData data{};
    refUmid(data.umid, 0x40);
    // The data carries the UMID of E0002 itself. With 3 as the fifth argument the entry's own UMID
    // is no repetition; with 0 in the next line the same UMID is refused.
    EXPECT_EQ(EditlistRefChecker(nullptr, &index, &data, L"E0002", 3, 2).doCheck(), 0u);
    EXPECT_EQ(EditlistRefChecker(nullptr, &index, &data, L"E0002", 0, 2).doCheck(), KQE_REF_UMID_REPEATED);
    refUmid(data.umid, 0x10);
    // Now the UMID belongs to E0001, another entry, and 3 no longer excuses it. With 1 instead of
    // 2 as the last argument it is accepted again.
    EXPECT_EQ(EditlistRefChecker(nullptr, &index, &data, L"E0002", 3, 2).doCheck(), KQE_REF_UMID_REPEATED);
    EXPECT_EQ(EditlistRefChecker(nullptr, &index, &data, L"E0002", 3, 1).doCheck(), 0u);
    refUmid(data.umid, 0x20);
    EXPECT_EQ(EditlistRefChecker(nullptr, &index, &data, L"E0003", 0, 2).doCheck(), 0u);
    EXPECT_EQ(EditlistRefChecker(nullptr, &index, nullptr, L"E0003", 0, 2).doCheck(), KQE_REF_NO_EDITLIST);
}

Editlist::BodyElement refItem(std::uint32_t kind, unsigned char seed, std::uint32_t begin, std::uint32_t clipBegin,
                           std::uint32_t clipEnd)
{
    Editlist::BodyElement element(kind);
    // Writes the UMID straight over the bytes of src, which must therefore offer at least 32
    // bytes.
    refUmid(reinterpret_cast<unsigned char(&)[32]>(element.src), seed);
    element.begin = {3, begin};
    element.clipBegin = {3, clipBegin};
    element.clipEnd = {3, clipEnd};
    return element;
}

Editlist::BodyElement refAudio(unsigned char seed, std::uint32_t begin, std::uint32_t src, std::uint32_t dst)
{
    // The clip range is fixed at 0 to 100, so an item beginning at 100 follows one beginning at 0
    // without a gap.
    Editlist::BodyElement element = refItem(Editlist::BodyElement::AUDIO, seed, begin, 0, 100);
    element.fields.audio.trackSrc[0] = src;
    element.fields.audio.trackDst[0] = dst;
    return element;
}

TEST(EditlistRefCheckerTest, CutsOfTheItems)
{
    Index::IndexData index{};
    index.clipTable.clip = {indexClip(L"C0001", 0x10, 300, FpsType::FPS_50I),
                            indexClip(L"C0002", 0x40, 50, FpsType::FPS_50I)};
    using E = Editlist::BodyElement;
    // The end of a clip range is exclusive: 0 to 100 fills 100 frames, so the next item must begin
    // at 100, and 101 is a gap. The contiguous case lists its later item first and still passes,
    // so the order in the list does not matter. An end of 51 is refused for C0002, which lasts 50.
    // For audio, two items may begin together if their destination tracks differ; sources 1 and 2
    // both going to track 1 are refused.
    const struct {
        const char* what;
        std::vector<E> elements;
        KQE_RESULT result;
    } cases[] = {
        {"contiguous", {refItem(E::VIDEO, 0x10, 100, 0, 200), refItem(E::VIDEO, 0x10, 0, 0, 100)}, 0},
        {"a gap", {refItem(E::VIDEO, 0x10, 0, 0, 100), refItem(E::VIDEO, 0x10, 101, 100, 200)}, KQE_REF_NOT_CONTIGUOUS},
        {"late first", {refItem(E::VIDEO, 0x10, 10, 0, 100)}, KQE_REF_FIRST_NOT_AT_ZERO},
        {"empty range", {refItem(E::VIDEO, 0x10, 0, 10, 10)}, KQE_REF_CLIP_RANGE},
        {"past the clip", {refItem(E::VIDEO, 0x40, 0, 0, 51)}, KQE_REF_CLIP_RANGE},
        {"unknown clip", {refItem(E::VIDEO, 0x70, 0, 0, 10)}, KQE_REF_ITEM_CLIP_NOT_FOUND},
        {"unknown kind", {refItem(4, 0x10, 0, 0, 10)}, KQE_REF_UNKNOWN_KIND},
        {"one mapping", {refAudio(0x10, 0, 1, 1), refAudio(0x10, 0, 2, 2), refAudio(0x10, 100, 1, 1)}, 0},
        {"two sources", {refAudio(0x10, 0, 1, 1), refAudio(0x10, 0, 2, 1)}, KQE_REF_AUDIO_MAPPING},
    };
    for (const auto& c : cases) {
        Editlist::EditlistData data{};
        data.bodyElements = c.elements;
        EXPECT_EQ(EditlistRefChecker::checkCut(&index, &data), c.result) << c.what;
    }
    // The limits on their own: begin must lie below end, and end may equal the duration but not
    // pass it.
    EXPECT_FALSE(EditlistRefChecker::checkClipBeginEnd(10, 10, 100));
    EXPECT_FALSE(EditlistRefChecker::checkClipBeginEnd(0, 100, 99));
    EXPECT_TRUE(EditlistRefChecker::checkClipBeginEnd(0, 100, 100));
}

TEST(EditlistRefCheckerTest, SourcesShareFrequencyAndResolution)
{
    // Precondition of the cases below: the type given by indexClip must have a resolution at this
    // rate.
    ASSERT_NE(ConvertFunc::Cnv_VideoResolution(6, FpsType::FPS_50I), 0);
    Index::IndexData index{};
    index.clipTable.clip = {indexClip(L"C0001", 0x10, 300, FpsType::FPS_50I),
                            indexClip(L"C0002", 0x40, 300, FpsType::FPS_25P),
                            indexClip(L"C0003", 0x70, 300, FpsType::FPS_5994I),
                            indexClip(L"C0004", 0xA0, 300, FpsType::NONE)};
    using E = Editlist::BodyElement;
    const struct {
        unsigned char second;
        KQE_RESULT result;
    } cases[] = {{0x10, 0}, {0x40, 0}, {0x70, KQE_REF_MIXED}};
    // The first item is always the 50I clip. A 25P source goes with it, a 59.94I source does not.
    // The second item is audio, so audio sources count in the comparison as well.
    for (const auto& c : cases) {
        Editlist::EditlistData data{};
        data.bodyElements = {refItem(E::VIDEO, 0x10, 0, 0, 10), refItem(E::AUDIO, c.second, 0, 0, 10)};
        EXPECT_EQ(EditlistRefChecker(nullptr, &index, &data, L"E0001", 0, 1).mixedCheck(), c.result) << int(c.second);
    }
    Editlist::EditlistData unknown{};
    // A single item has nothing to be mixed with, yet a source whose rate belongs to no group is
    // refused with a result of its own.
    unknown.bodyElements = {refItem(E::VIDEO, 0xA0, 0, 0, 10)};
    EXPECT_EQ(EditlistRefChecker(nullptr, &index, &unknown, L"E0001", 0, 1).mixedCheck(), KQE_REF_NO_FREQUENCY_GROUP);
}

} // namespace
