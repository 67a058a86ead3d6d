// Edit-list operations on emulated volumes whose INDEX.XML lists long 59.94i clips: creation and
// replacement from a SMIL text, rename to canonical and alias names, deletion, and what each leaves
// in the index, the alias list and the folders.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <NALOKQE/EditListTableInfo.h>
#include <NALOKQE/OEditList.h>
#include <NALOKQE/RefChecker.h>
#include <NALOKQE/RvfsCtrlVolume.h>
#include <NALOKQE/VolumeChecker.h>
#include <NALOKQEAPI/DataBuffer.h>
#include <NRTFileIO/EditlistStreamWriter.h>
#include <NRTFileIO/IndexStreamWriter.h>
#include <NRTFileIO/NRTMetaFileProvider.h>
#include <VolumeManager/VolumeManager.h>
#include <rvudf/rvudf.h>

#include "../../../../../metalib/index/tests/smi_fixture.h"
#include "../../Common/tests/kesto_volume_fixture.h"

namespace {

using smitest::refAt;
using smitest::smiDoc;

// The tests compare these codes as exact values, so a change of code in the volume manager must be
// matched here.
constexpr KQE_RESULT kEdlOver24Hours = 0x88000007;
constexpr KQE_RESULT kEdlUnknownMaterial = 0x8700001d;
constexpr KQE_RESULT kEdlProviderExists = 0x8700000f;
// Frames of 24 hours at 59.94i.
constexpr int kEdlDay = 2589408;

// Result first, repair status second. As a pair, both are compared by one EXPECT_EQ, so a result
// of 0 with a nonzero repair status does not pass for kEdlDone.
typedef std::pair<KQE_RESULT, KQEREPAIR_STATUS> EdlStatus;
const EdlStatus kEdlDone{0u, 0};

EdlStatus edlStatusOf(const NALOKQE::VolumeManagerStatus& status)
{
    return {status.result, status.repairStatus};
}

using kesto_volume::widen;

// The shared emulated volume with an index of long 59.94i clips C0004 to C0006 (numbers whose
// UMIDs differ from those of the fixture's audio and sub-stream files) and edit list E0001 over
// C0004, each with its folder.
class EditlistOperationsTest : public kesto_volume::KestoVolumeTest {
protected:
    // A provider that is still alive makes the next rewrite in the process return
    // kEdlProviderExists, so one left behind by a test must go before the next test starts.
    // SmilCheckerReadsTheWriter relies on this, as does a test that an ASSERT ends early.
    void TearDown() override
    {
        destroyNRTMetaFileProvider();
        KestoVolumeTest::TearDown();
    }

    // Each test calls this first, and AFailingFlushIsRepaired calls it again for every round after
    // emptying the folders.
    void volume()
    {
        // Each clip is longer than half of kEdlDay (1294704), so a single cut of 1294705 frames
        // still fits in one clip of 1300000 and two clips are enough to pass 24 hours.
        const std::string clipAttrs = "fps=\"59.94i\" dur=\"1300000\"";
        // Only C0004 starts with a referer, in agreement with E0001 being cut from it. C0005 and
        // C0006 start without one, so a reference found there later comes from the operation under
        // test.
        const std::string clips = idxtest::clipXml(4, 2, clipAttrs + " referer=\"E0001\"") +
                                  idxtest::clipXml(5, 2, clipAttrs) + idxtest::clipXml(6, 2, clipAttrs);
        const std::string text = idxtest::indexXml(clips, idxtest::editListXml(1));
        // The stream is a temporary that closes at the end of the statement, so the whole text is
        // in the file before anything reads the volume.
        std::ofstream(m_kesto + "INDEX.XML", std::ios::binary) << text;
        // The backup index gets the same text, so the two copies agree at the start.
        std::ofstream(m_kesto + "INDEX.BUP", std::ios::binary) << text;
        for (const char* id : {"C0004", "C0005", "C0006"})
            file(std::string("CLPR/") + id + "/" + id + "C01.SMI");
        file("EDTR/E0001/E0001E01.SMI");
        file("EDTR/E0001/E0001M01.XML");
    }

    // The index and the alias list as the tables read them from the volume.
    struct Tables {
        std::vector<std::wstring> editlists;                       // ids
        std::vector<std::pair<std::wstring, std::wstring>> files;  // file, meta file
        // Filled by position in the clip table: index 0 is C0004, 1 is C0005 and 2 is C0006, which
        // holds as long as the clips keep the order that volume() writes.
        std::vector<std::wstring> referers[3];                     // of C0004 to C0006
        std::vector<std::pair<std::wstring, std::wstring>> aliases; // id, value
    };
    // Builds a new table object on each call, so the result shows the volume as it is now. The
    // strings are copied out, so they outlast the table object, while an earlier result does not
    // follow later operations.
    Tables tables() const
    {
        Tables out;
        EditListTableInfo table(widen(m_kesto).c_str());
        const Index::IndexData* index = table.getIndexData();
        EXPECT_NE(index, nullptr);
        // EXPECT_NE only records the failure and goes on, and ASSERT cannot be used in a function
        // that returns a value, so this return is what keeps a null index from being dereferenced.
        if (index == nullptr)
            return out;
        for (const Index::Editlist& entry : index->editlistTable.editlist) {
            out.editlists.push_back(entry.editlistId);
            out.files.emplace_back(entry.file, entry.meta.file);
        }
        // The size check stops the loop early when the index has fewer than three clips; the lists
        // of the absent ones stay empty.
        for (std::size_t i = 0; i < 3 && i < index->clipTable.clip.size(); ++i)
            for (const Index::Referer& referer : index->clipTable.clip[i].referer)
                out.referers[i].push_back(referer.id);
        // Without alias data the list stays empty, so callers cannot tell a volume with no alias
        // data from one whose alias list has no entries.
        if (const Alias::AliasData* aliases = table.getAliasData())
            for (const Alias::EditlistAlias& alias : aliases->editlistTable.alias)
                out.aliases.emplace_back(alias.EditlistId, alias.value);
        return out;
    }

    // The SMIL text through the volume manager into the edit list named `name` (empty: a new
    // canonical id); write mode 0 makes a new edit list, 3 replaces one.
    EdlStatus rewrite(const std::string& smil, const std::wstring& name = L"",
                                         _OSKO_NAMING_MODE mode = 1, OBase::WriteMode writeMode = 0,
                                         _OSKO_UMID_MODE umidMode = 1)
    {
        auto object = std::make_shared<OEditList>(widen(m_root), name, mode, writeMode, 4);
        // Not fatal, since the helper must return a status; a bad object is reported here and the
        // rewrite still runs.
        EXPECT_EQ(object->good(), 0u);
        // The length is passed explicitly, so the text needs no terminator. The caller's string
        // lives until the rewrite has returned.
        auto buffer = std::make_shared<NALOKQE::DataBuffer>(reinterpret_cast<const unsigned char*>(smil.data()),
                                                            smil.size());
        return edlStatusOf(NALOKQE::RewriteEdlFile(widen(m_root), name, object, buffer, mode, umidMode));
    }
    VolumeChecker::CheckState check() const { return VolumeChecker(widen(m_root)).checkVolume(); }

};

TEST_F(EditlistOperationsTest, NewEditListTakesTheNextIdAndIsIndexed)
{
    volume();
    // The last argument places a cut on the timeline: clip 5 fills 0 to 100 and 50 frames of clip
    // 6 follow at 100, giving 150 frames without a gap.
    const EdlStatus status = rewrite(smiDoc(refAt(5, 0, 100, 0) + refAt(6, 0, 50, 100)));
    EXPECT_EQ(status.first, 0u);
    EXPECT_EQ(status.second, 0);
    EXPECT_EQ(names("EDTR/E0002/"), (std::set<std::string>{"E0002E01.SMI", "E0002M01.XML"}));
    const Tables after = tables();
    EXPECT_EQ(after.editlists, (std::vector<std::wstring>{L"E0001", L"E0002"}));
    ASSERT_EQ(after.files.size(), 2u);
    EXPECT_EQ(after.files[1], std::make_pair(std::wstring(L"E0002E01.SMI"), std::wstring(L"E0002M01.XML")));
    // The new edit list does not use C0004, so its referers must stay as they were, while both
    // clips it does use gain E0002.
    EXPECT_EQ(after.referers[0], std::vector<std::wstring>{L"E0001"});
    EXPECT_EQ(after.referers[1], std::vector<std::wstring>{L"E0002"});
    EXPECT_EQ(after.referers[2], std::vector<std::wstring>{L"E0002"});
    EXPECT_EQ(check(), VolumeChecker::CHECK_OK);
}

// The duration (two cuts back to back) may reach the frames of 24 hours but not pass them; a
// refused edit list leaves nothing behind.
TEST_F(EditlistOperationsTest, DurationOfTwentyFourHours)
{
    volume();
    // At 30 frames a second a day has 2592000 frames; 59.94i drop-frame counting skips 108 an
    // hour, 2592 a day, which leaves 2589408, and half of that is 1294704. The refused list is
    // 1294704 + 1294705 = 2589409 frames long, one too many.
    const int half = kEdlDay / 2;
    EXPECT_EQ(rewrite(smiDoc(refAt(5, 0, half, 0) + refAt(6, 0, half + 1, half))).first, kEdlOver24Hours);
    EXPECT_EQ(names("EDTR"), std::set<std::string>{"E0001"});
    EXPECT_EQ(tables().editlists, std::vector<std::wstring>{L"E0001"});
    EXPECT_EQ(check(), VolumeChecker::CHECK_OK);

    // Exactly 2589408 frames are accepted. The list also gets E0002, which shows that the refused
    // attempt did not use up the id.
    EXPECT_EQ(rewrite(smiDoc(refAt(5, 0, half, 0) + refAt(6, 0, half, half))).first, 0u);
    EXPECT_EQ(names("EDTR"), (std::set<std::string>{"E0001", "E0002"}));
    EXPECT_EQ(check(), VolumeChecker::CHECK_OK);
}

// Refusals before anything changes: material the volume lacks, a provider alive in the process,
// a UMID another edit list carries (UMID mode 2).
TEST_F(EditlistOperationsTest, RefusalsLeaveTheVolumeUnchanged)
{
    volume();
    // Kept as raw text and compared again after all three refusals, so even a rewrite of the index
    // with equal entries but different bytes would be noticed.
    const std::string index = read("INDEX.XML");

    // Clip 5 is in the index and clip 77 is not; one unknown source refuses the whole edit list.
    EXPECT_EQ(rewrite(smiDoc(refAt(5, 0, 100, 0) + refAt(77, 0, 100, 100))), EdlStatus(kEdlUnknownMaterial, 0));

    // The provider parameter takes a pointer to this object, so it is declared first and outlives
    // the provider, which is destroyed further down.
    OEditList other(widen(m_root), L"E0001E01", 1, 3, 4);
    NRTMetaFileProviderParameter parameter;
    parameter.base = &other;
    ASSERT_NE(createNRTMetaFileProvider(parameter), nullptr);
    EXPECT_EQ(rewrite(smiDoc(refAt(5, 0, 100, 0))), EdlStatus(kEdlProviderExists, 0));
    // Has to come before the next rewrite, which would otherwise be refused with
    // kEdlProviderExists before its UMID could matter.
    destroyNRTMetaFileProvider();

    // The UMID that the index gives E0001. The document is written out by hand here because the
    // test has to choose the umid attribute itself.
    const std::string usedUmid = "060A2B34010101050101" + idxtest::umidText(201);
    const std::string smil = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<smil umid=\"" + usedUmid +
                             "\" xmlns=\"urn:schemas-merid:edl:ver.2.00:editList\">\n<body>\n<par>\n" +
                             refAt(5, 0, 100, 0) + "\n</par>\n</body>\n</smil>\n";
    EXPECT_EQ(rewrite(smil, L"", 1, 0, 2).first, 0x8800000fu);

    EXPECT_EQ(names("EDTR"), std::set<std::string>{"E0001"});
    EXPECT_EQ(read("INDEX.XML"), index);
    EXPECT_EQ(check(), VolumeChecker::CHECK_OK);
}

// A replacement drops the old entry and references before it adds the new ones.
TEST_F(EditlistOperationsTest, ReplacementMovesTheReferences)
{
    volume();
    // The name is that of the existing edit list and write mode 3 replaces it. The new text uses
    // only clip 5, so the reference must leave C0004 and appear on C0005.
    EXPECT_EQ(rewrite(smiDoc(refAt(5, 0, 100, 0)), L"E0001E01", 1, 3).first, 0u);
    const Tables after = tables();
    EXPECT_EQ(after.editlists, std::vector<std::wstring>{L"E0001"});
    EXPECT_TRUE(after.referers[0].empty());
    EXPECT_EQ(after.referers[1], std::vector<std::wstring>{L"E0001"});
    EXPECT_EQ(names("EDTR/E0001/"), (std::set<std::string>{"E0001E01.SMI", "E0001M01.XML"}));
    // The file names are the same before and after, so only the content shows that the new text
    // reached the file as well as the index.
    EXPECT_NE(read("EDTR/E0001/E0001E01.SMI").find(smitest::smiSrc(5)), std::string::npos);
    EXPECT_EQ(check(), VolumeChecker::CHECK_OK);
}

// A canonical name such as E0002E01 gives the id E0002 for the folder, the index entry and the
// referers, and both files take that id too: E0002E01.SMI and E0002M01.XML.
TEST_F(EditlistOperationsTest, RenameToACanonicalIdRenamesFolderFilesAndReferers)
{
    volume();
    EXPECT_EQ(edlStatusOf(NALOKQE::RenameEdlFile(widen(m_root), L"E0001E01", L"E0002E01", 2)), kEdlDone);
    EXPECT_EQ(names("EDTR"), std::set<std::string>{"E0002"});
    EXPECT_EQ(names("EDTR/E0002/"), (std::set<std::string>{"E0002E01.SMI", "E0002M01.XML"}));
    const Tables after = tables();
    EXPECT_EQ(after.editlists, std::vector<std::wstring>{L"E0002"});
    ASSERT_EQ(after.files.size(), 1u);
    EXPECT_EQ(after.files[0], std::make_pair(std::wstring(L"E0002E01.SMI"), std::wstring(L"E0002M01.XML")));
    EXPECT_EQ(after.referers[0], std::vector<std::wstring>{L"E0002"});
    EXPECT_EQ(check(), VolumeChecker::CHECK_OK);
}

TEST_F(EditlistOperationsTest, RenameRefusals)
{
    volume();
    // E0003 exists only as a folder and has no index entry, so the refusal to rename onto it comes
    // from what is on the disk.
    file("EDTR/E0003/E0003E01.SMI");
    // The case table keeps only a pointer to these characters, so the string must live as long as
    // the table.
    const std::wstring longAlias(57, L'a');
    // In order: a rename in naming mode 1, even between canonical names; names with a path
    // separator or of 57 characters, as target or as source; a source that is not on the volume,
    // canonical or alias; a target that is already there.
    const struct {
        const wchar_t* from;
        const wchar_t* to;
        _OSKO_NAMING_MODE mode;
        KQE_RESULT result;
    } cases[] = {
        {L"E0001E01", L"E0002E01", 1, 0x87000001},
        {L"E0001E01", L"../E0001", 2, 0x87000002},
        {L"E0001E01", L"E0001/x", 2, 0x87000002},
        {L"E0001E01", longAlias.c_str(), 2, 0x87000002},
        {L"../E0001", L"E0002E01", 2, 0x87000002},
        {L"E0004E01", L"E0002E01", 2, 0x8700000a},
        {L"E0001E01", L"E0003E01", 2, 0x8700000b},
        {L"Unknown", L"E0002E01", 2, 0x8700000a},
    };
    // All rows run on one volume without a reset, so each relies on the earlier ones having
    // changed nothing: had the first rename gone through, E0001 would be missing for the rest. The
    // names are narrowed character by character for the message, which suits plain ASCII.
    for (const auto& c : cases)
        EXPECT_EQ(edlStatusOf(NALOKQE::RenameEdlFile(widen(m_root), c.from, c.to, c.mode)), EdlStatus(c.result, 0))
            << std::string(c.from, c.from + std::wcslen(c.from)) << " -> "
            << std::string(c.to, c.to + std::wcslen(c.to));
    EXPECT_EQ(names("EDTR"), (std::set<std::string>{"E0001", "E0003"}));
    EXPECT_EQ(names("EDTR/E0001/"), (std::set<std::string>{"E0001E01.SMI", "E0001M01.XML"}));
}

// Alias names: a sub-standard name carries its id, any other takes the highest free id; an alias
// renamed to another alias moves nothing; an alias renamed to a canonical name drops its entry.
TEST_F(EditlistOperationsTest, RenameThroughAliasNames)
{
    volume();
    // The lower-case name is not canonical but still yields the id E0007. Folder, files and
    // referers use that id, and the alias entry keeps the spelling e0007.
    EXPECT_EQ(edlStatusOf(NALOKQE::RenameEdlFile(widen(m_root), L"E0001E01", L"e0007", 2)), kEdlDone);
    EXPECT_EQ(names("EDTR"), std::set<std::string>{"E0007"});
    EXPECT_EQ(names("EDTR/E0007/"), (std::set<std::string>{"E0007E01.SMI", "E0007M01.XML"}));
    Tables after = tables();
    EXPECT_EQ(after.editlists, std::vector<std::wstring>{L"E0007"});
    EXPECT_EQ(after.referers[0], std::vector<std::wstring>{L"E0007"});
    EXPECT_EQ(after.aliases, (std::vector<std::pair<std::wstring, std::wstring>>{{L"E0007", L"e0007"}}));
    EXPECT_EQ(check(), VolumeChecker::CHECK_OK);

    // By its id, an edit list with an alias name is refused.
    EXPECT_EQ(NALOKQE::RenameEdlFile(widen(m_root), L"E0007E01", L"E0002E01", 2).result, 0x8700000du);

    // Leaving a sub-standard name does move the edit list: Interview carries no id, so the folder
    // goes from E0007 to E0099, the highest free one.
    EXPECT_EQ(edlStatusOf(NALOKQE::RenameEdlFile(widen(m_root), L"e0007", L"Interview", 2)), kEdlDone);
    EXPECT_EQ(names("EDTR"), std::set<std::string>{"E0099"});
    EXPECT_EQ(tables().aliases, (std::vector<std::pair<std::wstring, std::wstring>>{{L"E0099", L"Interview"}}));

    // Neither name carries an id now, so E0099 stays and only the alias value changes.
    EXPECT_EQ(edlStatusOf(NALOKQE::RenameEdlFile(widen(m_root), L"Interview", L"Final cut", 2)), kEdlDone);
    EXPECT_EQ(names("EDTR"), std::set<std::string>{"E0099"});
    EXPECT_EQ(tables().aliases, (std::vector<std::pair<std::wstring, std::wstring>>{{L"E0099", L"Final cut"}}));

    // The canonical target sets the id, so the folder moves from E0099 to E0004 and no alias entry
    // is needed any more.
    EXPECT_EQ(edlStatusOf(NALOKQE::RenameEdlFile(widen(m_root), L"Final cut", L"E0004E01", 2)), kEdlDone);
    EXPECT_EQ(names("EDTR"), std::set<std::string>{"E0004"});
    after = tables();
    EXPECT_EQ(after.editlists, std::vector<std::wstring>{L"E0004"});
    EXPECT_EQ(after.referers[0], std::vector<std::wstring>{L"E0004"});
    EXPECT_TRUE(after.aliases.empty());
    EXPECT_EQ(check(), VolumeChecker::CHECK_OK);
}

// Two edit lists share C0004 here, so the test can tell removing one referer from clearing the
// clip's whole list.
TEST_F(EditlistOperationsTest, DeleteRemovesReferersAndAlias)
{
    volume();
    // Moves the edit list to E0099 and so frees E0001, which the new edit list in the next step
    // takes. Its referer is added after that of E0099.
    ASSERT_EQ(edlStatusOf(NALOKQE::RenameEdlFile(widen(m_root), L"E0001E01", L"Interview", 2)), kEdlDone);
    ASSERT_EQ(rewrite(smiDoc(refAt(4, 0, 100, 0) + refAt(5, 0, 50, 100))).first, 0u);
    EXPECT_EQ(tables().referers[0], (std::vector<std::wstring>{L"E0099", L"E0001"}));

    // Neither refusal may remove anything: the first names an aliased edit list by its id, the
    // second gives an alias in naming mode 1. The same alias is then deleted in mode 2.
    EXPECT_EQ(NALOKQE::DeleteEdlFile(widen(m_root), L"E0099E01", 2).result, 0x8700000du);
    EXPECT_EQ(NALOKQE::DeleteEdlFile(widen(m_root), L"Interview", 1).result, 0x87000001u);
    EXPECT_EQ(edlStatusOf(NALOKQE::DeleteEdlFile(widen(m_root), L"Interview", 2)), kEdlDone);
    EXPECT_EQ(names("EDTR"), std::set<std::string>{"E0001"});
    Tables after = tables();
    EXPECT_EQ(after.editlists, std::vector<std::wstring>{L"E0001"});
    EXPECT_EQ(after.referers[0], std::vector<std::wstring>{L"E0001"});
    EXPECT_EQ(after.referers[1], std::vector<std::wstring>{L"E0001"});
    EXPECT_TRUE(after.aliases.empty());

    // The remaining edit list has no alias, so its canonical name is accepted in naming mode 1.
    EXPECT_EQ(edlStatusOf(NALOKQE::DeleteEdlFile(widen(m_root), L"E0001E01", 1)), kEdlDone);
    EXPECT_TRUE(names("EDTR").empty());
    after = tables();
    EXPECT_TRUE(after.editlists.empty());
    EXPECT_TRUE(after.referers[0].empty() && after.referers[1].empty());
    // A second deletion finds no such edit list and returns the same code as renaming an unknown
    // one.
    EXPECT_EQ(NALOKQE::DeleteEdlFile(widen(m_root), L"E0001E01", 1).result, 0x8700000au);
    EXPECT_EQ(check(), VolumeChecker::CHECK_OK);
}

// A block allocation refused at any point of the flush returns the failure with the volume
// repaired: the change stands whole or is undone.
TEST_F(EditlistOperationsTest, AFailingFlushIsRepaired)
{
    // The operations are stored as callables because each has to run again on a rebuilt volume for
    // every allocation that is refused.
    const struct {
        const char* name;
        std::function<EdlStatus()> run;
    } operations[] = {
        {"create", [this] { return rewrite(smiDoc(refAt(5, 0, 100, 0))); }},
        {"rename", [this] { return edlStatusOf(NALOKQE::RenameEdlFile(widen(m_root), L"E0001E01", L"E0002E01", 2)); }},
    };
    for (const auto& operation : operations) {
        bool through = false;
        // Moves the refusal one allocation further each round until the operation completes. If it
        // made five allocations, k = 1 to 5 would each hit one and k = 6 would let it through. The
        // bound keeps a never-ending failure from looping forever.
        for (int k = 1; k < 40 && !through; ++k) {
            SCOPED_TRACE(std::string(operation.name) + " failing at allocation " + std::to_string(k));
            // Removes the results of the previous round together with the emulator's stored state,
            // so each round starts from the same volume. This run is the fixture's shell helper,
            // not the member of the table.
            run("rm -rf '" + m_kesto + "' '" + m_root + "/.rvudf/state' && mkdir -p '" + m_kesto + "CLPR' '" +
                m_kesto + "EDTR'");
            volume();
            std::string error;
            // The refusal is set up only after volume() has written its files, so that it falls on
            // the operation under test.
            ASSERT_TRUE(rvudf::makeVolume(m_root, {"fail=ADD_FILE_ALLOCATION:ENOSPC@" + std::to_string(k)}, error))
                << error;
            const EdlStatus status = operation.run();
            // Sets the volume up again without the refusal, so the check below judges what the
            // operation left and is not disturbed itself.
            ASSERT_TRUE(rvudf::makeVolume(m_root, {}, error)) << error;
            through = status == kEdlDone;
            // Success at k = 1 would mean that no allocation was ever refused and the test had
            // exercised nothing.
            if (through) {
                EXPECT_GT(k, 1); // the first allocation was refused
            } else {
                // Both repair outcomes are accepted, because the point of the refusal decides
                // whether the change is completed or undone. A failure with status 0 would mean
                // that no repair was reported.
                EXPECT_TRUE(status.second == 1 || status.second == 2) << std::hex << status.first;
            }
            EXPECT_EQ(check(), VolumeChecker::CHECK_OK);
        }
        // Fails when the operation was still being refused in the 39th round, so its later
        // allocations were not covered.
        EXPECT_TRUE(through) << operation.name;
    }
}

// The SMIL checker over the writer reads the edit list the writer holds when it runs.
TEST_F(EditlistOperationsTest, SmilCheckerReadsTheWriter)
{
    volume();
    OEditList target(widen(m_root), L"E0001E01", 1, 3, 4);
    NRTMetaFileProviderParameter parameter;
    parameter.base = &target;
    parameter.writeType = 7;
    // Not destroyed in this test; TearDown does it after the writers have been closed.
    NRTMetaFileProvider* provider = createNRTMetaFileProvider(parameter);
    ASSERT_NE(provider, nullptr);
    auto index = std::make_shared<IndexStreamWriter>();
    auto editlist = std::make_shared<EditlistStreamWriter>();
    ASSERT_EQ(index->create(*provider), 0u);
    ASSERT_EQ(editlist->create(*provider), 0u);
    // Only the index is loaded. The edit list writer stays empty on purpose, which the first check
    // needs to find no edit list.
    ASSERT_EQ(index->load(), 0u);
    const Index::IndexData* data = index->getIndexData();

    // The two checkers share the same writers and differ only in the id they check for. Both are
    // made before the text is parsed, so a changed answer from the same object proves that it
    // reads the writer at the time of the check.
    EditlistRefChecker own(index, data, editlist, L"E0001", 3, 2);
    EditlistRefChecker other(index, data, editlist, L"E0002", 3, 2);
    EXPECT_EQ(own.doCheck(), KQE_REF_NO_EDITLIST);

    // Carries the UMID that E0001 already has in the index. For E0001 that is its own and passes;
    // for E0002 it belongs to another edit list and counts as repeated.
    const std::string smil = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<smil umid=\"060A2B34010101050101" +
                             idxtest::umidText(201) +
                             "\" xmlns=\"urn:schemas-merid:edl:ver.2.00:editList\">\n<body>\n<par>\n" +
                             refAt(5, 0, 100, 0) + "\n</par>\n</body>\n</smil>\n";
    ASSERT_EQ(editlist->parse(reinterpret_cast<const unsigned char*>(smil.data()), smil.size()), 0u);
    EXPECT_EQ(own.doCheck(), 0u);
    EXPECT_EQ(other.doCheck(), KQE_REF_UMID_REPEATED);
    // The writers were created on the provider, so they are closed here before TearDown destroys
    // it.
    editlist->destroy();
    index->destroy();
}

} // namespace
