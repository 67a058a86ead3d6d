// The frame of the change notifications (refused paths, the corrupt volume, lookups that fail),
// the shared refreshes, and the attribute, label and directory notifications, on small volumes
// written file by file.
#include <Volume/FileStructureManager.h>

#include <sys/stat.h>

#include <cstring>
#include <mutex>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/OSKOFindData.h>
#include <OSKOCOREAPI/PATH.h>
#include <OSKOCOREAPI/SDKException.h>
#include <RVXML/AliasListManager.h>
#include <RVXML/IndexFileManager.h>
#include <VFS/VFSNode.h>
#include <VFS/VFSPath.h>

#include "../NotifyShared.h"
#include "view_volume_fixture.h"

namespace notify_frame_test {

using namespace OSKOCORE;
using namespace view_volume_fixture;
using rvxml_test::carries;
using rvxml_test::sdkFailure;
using Names = std::vector<std::wstring>;

// Expected tail of a refusal's text. It shows which writer result came with the refused call: 0
// goes with the first, a nonzero value such as 3 or 5 with the second.
const char kSuccess[] = " (result status == OSKO_ERROR_NONE)";
const char kFailure[] = " (result status != OSKO_ERROR_NONE)";

// Cuts each wide character down to one char, so the result is right for ASCII text only, which is
// what the paths in these tests are made of. The length is kept.
std::string narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// Helpers that look at the view through the volume's own calls, so that a test sees what a caller
// would see after a notification, plus a hand-built tree for calling the NOTIFY functions
// directly.
class NotifyFrameTest : public ViewVolumeTest {
protected:
    // Asks for a single path with a search and closes the handle at once, since only the filled-in
    // structure is wanted. The data is fetched anew on each call, so calls before and after a
    // notification can be compared.
    static _OSKO_FIND_DATA findData(FileStructureManager& volume, const std::wstring& path)
    {
        // Zeroed first, so a field the search leaves alone reads as 0 and not as stack content.
        _OSKO_FIND_DATA fd{};
        volume.FindClose(volume.FindFirstFile(path, &fd));
        return fd;
    }

    // Masks out the one bit, so other attributes set on the entry do not disturb the comparison.
    static bool readOnly(FileStructureManager& volume, const std::wstring& path)
    {
        return (findData(volume, path).FileAttributes & OSKO_FILE_ATTRIBUTE_READONLY) != 0;
    }

    // Opening a node marked corrupt throws, which is how the tests find out which nodes a failed
    // notification has marked.
    static std::shared_ptr<GenericReaderWriter> openFile(FileStructureManager& volume, const std::wstring& path)
    {
        return volume.CreateFile(path, 0x80000000u, 0, nullptr, 3, 0, nullptr);
    }

    // The assertion returns from this helper only, not from the calling test. After a failed chmod
    // the test is recorded as failed but still runs on with the old mode.
    void chmodFolder(const std::string& relative, mode_t mode) const
    {
        ASSERT_EQ(::chmod((m_root + "/" + relative).c_str(), mode), 0);
    }

    // A root of the view's kind with a KESTO mirror, owned by the volume, for the shared functions.
    std::shared_ptr<VFS::VFSNode> standaloneRoot(const std::shared_ptr<FileStructureManager>& volume) const
    {
        std::shared_ptr<VFS::VFSNode> tree =
            VFS::VFSDirectory::createRoot(volume, root(), PATH::RLAKestoPath(L""), VFS::VFS_FILE_TYPE_ROOT);
        // The tests fetch this node again by its canonical name, either to mark it corrupt or to
        // put an ALIAS.XML under it.
        tree->insert(L"KESTO", PATH::RLAKestoPath(L""), VFS::VFS_FILE_TYPE_KESTO_DIRECTORY);
        return tree;
    }
};

TEST(NotifyPathTest, PathsThatCouldLeaveTheirFolderAreNotAcceptable)
{
    // A dot part is refused only when it is a whole path part: "Take..2.MXF" passes, "/.." does
    // not. Backslash separates parts just as slash does, so "\\/" leaves an empty part between the
    // two and is refused like "//". One leading and one trailing slash are fine. The last case
    // needs its length of 18 (15 characters, the NUL, then "/x"), because a string built from the
    // bare literal would end at the NUL and be the acceptable first case.
    const struct {
        std::wstring path;
        bool acceptable;
    } cases[] = {
        {L"/Clip/C0001.MXF", true},
        {L"/DISCMETA.XML", true},
        {L"KESTO/CMPTR", true},
        {L"/KESTO/CMPTR/", true},
        {L"/Clip/Take..2.MXF", true},
        {L"", true},
        {L"/Clip/../../C0001.MXF", false},
        {L"/Clip/./C0001.MXF", false},
        {L"/..", false},
        {L"..\\INDEX.XML", false},
        {L"/Clip//C0001.MXF", false},
        {L"//Clip/C0001.MXF", false},
        {L"/Clip\\/C0001.MXF", false},
        {L"/Clip/*.MXF", false},
        {L"/Clip/C000?.MXF", false},
        {std::wstring(L"/Clip/C0001.MXF\0/x", 18), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NOTIFY::isAcceptablePath(c.path), c.acceptable) << narrow(c.path);
}

TEST_F(NotifyFrameTest, RefusedPathsFailBeforeAnythingIsReadAndChangeNothing)
{
    writeVolume({ClipSpec{"C0001"}});
    write("KESTO/DISCMETA.XML", discMetaXml("Label"));
    auto volume = openView(OSKO_NAMING_MODE_CANONICAL);
    // The path is checked whatever the writer's result was, and only the end of the text differs.
    // With 5 this matters most, because a nonzero result on a good path would mark the volume
    // corrupt.
    for (long result : {0L, 5L}) {
        for (const std::wstring path : {L"/Clip/../../C0001.MXF", L"/Clip//C0001.MXF", L"/Clip/./C0001.MXF"}) {
            const auto failure = sdkFailure([&] { volume->NotifySetFileAttribute(result, path); });
            EXPECT_EQ(failure.code, OSKO_ERROR_INVALID_PARAMETER);
            EXPECT_TRUE(carries(failure, "unexpected filename \"" + narrow(path) + "\"" +
                                             (result == 0 ? kSuccess : kFailure)))
                << failure.text;
        }
        // The explicit length keeps the NUL and the two characters behind it. Without it the path
        // would shrink to "/Clip/C0001.MXF", a clip that exists, and the call with result 0 would
        // succeed.
        const auto withNul = sdkFailure(
            [&] { volume->NotifySetFileAttribute(result, std::wstring(L"/Clip/C0001.MXF\0/x", 18)); });
        EXPECT_EQ(withNul.code, OSKO_ERROR_INVALID_PARAMETER);
    }
    // A failed writer result on a refused path marked nothing: the volume takes the next notification.
    EXPECT_EQ(searchNames(*volume, L"/Clip/*"), (Names{L"C0001.MXF", L"C0001M01.XML"}));
    // A corrupt volume would refuse this call with OSKO_ERROR_ACCESS_DENIED, so its success shows
    // that the calls with result 5 left no mark.
    EXPECT_NO_THROW(volume->NotifySetFileAttribute(0, L"/Clip/C0001.MXF"));
}

// Calls the shared frame directly with a body of the test's own. That way a lookup failure can be
// raised at will, and it can be seen whether the body ran.
TEST_F(NotifyFrameTest, NotFoundInsideANotificationBecomesAnInternalFailureNamingThePath)
{
    writeVolume({ClipSpec{"C0001"}});
    auto volume = openView(OSKO_NAMING_MODE_CANONICAL);
    auto tree = standaloneRoot(volume);
    std::mutex lock;
    const std::wstring path = L"/Clip/C0001.MXF";
    const auto failure = sdkFailure(
        [&] { NOTIFY::runNotification(lock, tree, 0, {&path}, path, [] { throw VFS::VFSNotFound(); }); });
    // The lookup exception does not reach the caller as it is: the frame turns it into an SDK
    // failure whose text names the path passed for display.
    EXPECT_EQ(failure.code, OSKO_ERROR_INTERNAL);
    EXPECT_TRUE(carries(failure, "no VFS node for \"/Clip/C0001.MXF\"")) << failure.text;
    // Released on every exit.
    ASSERT_TRUE(lock.try_lock());
    // Must be given back before the next call, because runNotification takes this same mutex and a
    // std::mutex may not be locked twice by one thread.
    lock.unlock();

    // A corrupt root runs nothing.
    tree->find(L"KESTO", OSKO_NAMING_MODE_CANONICAL, false)->setCorrupt();
    // The mark was set on KESTO, a child, yet the root handed to the frame counts as corrupt, so a
    // mark travels up the tree. The flag tells a refusal before the body from a failure after it.
    bool ran = false;
    const auto refused =
        sdkFailure([&] { NOTIFY::runNotification(lock, tree, 0, {&path}, path, [&] { ran = true; }); });
    EXPECT_EQ(refused.code, OSKO_ERROR_ACCESS_DENIED);
    EXPECT_TRUE(carries(refused, "volume is corrupt")) << refused.text;
    EXPECT_FALSE(ran);
}

TEST_F(NotifyFrameTest, ACorruptVolumeRefusesEveryNotificationAndChangesNothing)
{
    writeVolume({ClipSpec{"C0001"}}, {}, {"P0001"});
    write("KESTO/DISCMETA.XML", discMetaXml("Label"));
    // Without the component folder the view has no Component entry, so a wrongly accepted
    // NotifyCreateDirectory later on would become visible.
    run("rm -rf '" + m_root + "/KESTO/CMPTR'");
    auto volume = openView(OSKO_NAMING_MODE_CANONICAL);

    // The writer failed to relabel: DISCMETA.XML, and with it the volume, is corrupt.
    volume->NotifySetVolumeLabel(7, L"New");
    // The mark shows at the node itself: the file is still on disk, but opening it through the
    // view is denied.
    const auto opened = sdkFailure([&] { openFile(*volume, L"/DISCMETA.XML"); });
    EXPECT_EQ(opened.code, OSKO_ERROR_ACCESS_DENIED);
    EXPECT_TRUE(carries(opened, "/DISCMETA.XML is corrupt")) << opened.text;

    // The disk is changed so that two of the calls below would have a visible effect if they ran:
    // a Component folder would appear and the label would become "Other".
    write("KESTO/CMPTR/P0001/P0001A01.MXF", "component");
    write("KESTO/DISCMETA.XML", discMetaXml("Other"));
    // The last entry has a path that the path check would refuse with
    // OSKO_ERROR_INVALID_PARAMETER. Getting OSKO_ERROR_ACCESS_DENIED for it too shows that the
    // corrupt check comes first.
    const std::vector<std::function<void(long)>> notifications = {
        [&](long r) { volume->NotifyCreateFile(r, L"/Clip/C0002.MXF"); },
        [&](long r) { volume->NotifyDeleteFile(r, L"/Clip/C0001.MXF"); },
        [&](long r) { volume->NotifyMoveFile(r, L"/Clip/C0001.MXF", L"/Clip/C0003.MXF"); },
        [&](long r) { volume->NotifySetFileAttribute(r, L"/Clip/C0001.MXF"); },
        [&](long r) { volume->NotifySetVolumeLabel(r, L"Other"); },
        [&](long r) { volume->NotifyCreateDirectory(r, L"/KESTO/CMPTR"); },
        [&](long r) { volume->NotifySetFileAttribute(r, L"/Clip/../../etc/passwd"); },
    };
    for (long result : {0L, 1L}) {
        for (const auto& notify : notifications) {
            const auto failure = sdkFailure([&] { notify(result); });
            EXPECT_EQ(failure.code, OSKO_ERROR_ACCESS_DENIED);
            EXPECT_TRUE(carries(failure, "volume is corrupt")) << failure.text;
        }
    }
    // The folder and the new DISCMETA.XML are both on disk by now, so an unchanged view means that
    // none of the refused calls read them.
    EXPECT_TRUE(searchNames(*volume, L"/Component").empty());
    std::wstring label;
    volume->GetVolumeLabel(label);
    // Still the label read at opening: neither the "New" passed with the failed relabel nor the
    // "Other" now in the file was taken over.
    EXPECT_EQ(label, L"Label");
}

TEST_F(NotifyFrameTest, TheLabelComesFromDiscMetaAndTheMediaProfileFollowsInPlace)
{
    writeVolume({ClipSpec{"C0001"}});
    write("KESTO/DISCMETA.XML", discMetaXml("OldLabel"));
    auto volume = openView(OSKO_NAMING_MODE_CANONICAL);
    // Both readers are opened before the relabel, because the test is about what happens to
    // readers already in use: this one goes on working, the one on DISCMETA.XML does not.
    auto mediaProfile = openFile(*volume, L"/MEDIAPRO.XML");
    auto discMeta = openFile(*volume, L"/DISCMETA.XML");
    EXPECT_NE(readToEnd(*mediaProfile).find("OldLabel"), std::string::npos);

    // Longer than the old label, so the sizes of both files change and a stale size in the find
    // data would be noticed.
    const std::string relabelled = discMetaXml("A much longer new label");
    write("KESTO/DISCMETA.XML", relabelled);
    // The text passed here differs from the one in the file, so the checks below can tell which of
    // the two the volume took.
    volume->NotifySetVolumeLabel(0, L"not looked at");

    std::wstring label;
    volume->GetVolumeLabel(label);
    EXPECT_EQ(label, L"A much longer new label");
    EXPECT_EQ(findData(*volume, L"/DISCMETA.XML").FileSize, relabelled.size());
    EXPECT_EQ(findData(*volume, L"/MEDIAPRO.XML").FileSize, volume->getMediaProfileSize());
    // The generated text is rewritten where the open reader reads it; the replaced cache entry is not.
    std::int64_t position = 0;
    // The first readToEnd left the reader at the end of the old text, so it has to go back before
    // the new text can be read from the same reader.
    mediaProfile->Seek(0, &position, OSKO_WHENCE_BEGIN);
    EXPECT_NE(readToEnd(*mediaProfile).find("A much longer new label"), std::string::npos);
    char byte;
    std::uint32_t got = 0;
    // The reader from before the relabel fails on its next read instead of mixing old and new
    // bytes. A caller has to open DISCMETA.XML again.
    const auto stale = sdkFailure([&] { discMeta->Read(&byte, 1, &got); });
    EXPECT_EQ(stale.code, OSKO_ERROR_ACCESS_DENIED);
    EXPECT_TRUE(carries(stale, "cache has been invalidated")) << stale.text;
}

TEST_F(NotifyFrameTest, AVolumeOpenedWithoutDiscMetaGainsItsNodesAtTheFirstUpdate)
{
    writeVolume({ClipSpec{"C0001"}});
    auto volume = openView(OSKO_NAMING_MODE_CANONICAL);
    // DISCMETA.XML shows up in two places, the root and KESTO. Both start out absent and both have
    // to be added by the update.
    EXPECT_TRUE(searchNames(*volume, L"/DISCMETA.XML").empty());
    EXPECT_TRUE(searchNames(*volume, L"/KESTO/DISCMETA.XML").empty());

    write("KESTO/DISCMETA.XML", discMetaXml("Fresh"));
    volume->NotifySetVolumeLabel(0, L"");
    EXPECT_EQ(searchNames(*volume, L"/DISCMETA.XML"), Names{L"DISCMETA.XML"});
    EXPECT_EQ(searchNames(*volume, L"/KESTO/DISCMETA.XML"), Names{L"DISCMETA.XML"});
    std::wstring label;
    volume->GetVolumeLabel(label);
    EXPECT_EQ(label, L"Fresh");
    // Opened only after the update, unlike in the test above, so this checks the regenerated text
    // and not the survival of an open reader.
    EXPECT_NE(readToEnd(*openFile(*volume, L"/MEDIAPRO.XML")).find("Fresh"), std::string::npos);
}

TEST_F(NotifyFrameTest, AFailedRelabelWithoutDiscMetaIsAnInternalFailure)
{
    writeVolume({ClipSpec{"C0001"}});
    auto volume = openView(OSKO_NAMING_MODE_CANONICAL);
    // A nonzero result means a node has to be marked corrupt, and here there is none to mark,
    // hence an internal failure and not a corrupt volume.
    const auto failure = sdkFailure([&] { volume->NotifySetVolumeLabel(3, L"x"); });
    EXPECT_EQ(failure.code, OSKO_ERROR_INTERNAL);
    EXPECT_TRUE(carries(failure, std::string("no VFS node for DISCMETA.XML") + kFailure)) << failure.text;
    // Nothing was marked; a relabel the writer reports without the file fails on reading it.
    EXPECT_NO_THROW(volume->NotifySetFileAttribute(0, L"/Clip/C0001.MXF"));
    EXPECT_EQ(sdkFailure([&] { volume->NotifySetVolumeLabel(0, L"x"); }).code, OSKO_ERROR_IO);
}

TEST_F(NotifyFrameTest, AnAttributeChangeRecomputesTheFindDataOfTheMaterialInEitherMode)
{
    ClipSpec clip{"C0001"};
    clip.title = "First";
    clip.klv = true;
    writeVolume({clip}, {}, {"P0001"});
    write("KESTO/ALIAS.XML", aliasListXml({{"clipId", "C0001", "MyClip"}}));
    // The same clip under its canonical name and under its alias. In the second mode the
    // notification carries "MyClip.MXF", which has to be led back to the real folder C0001.
    const struct {
        _OSKO_NAMING_MODE mode;
        std::wstring clip;
        std::wstring meta;
    } cases[] = {
        {OSKO_NAMING_MODE_CANONICAL, L"/Clip/C0001.MXF", L"/Clip/C0001M01.XML"},
        {OSKO_NAMING_MODE_ARBITRARY, L"/Clip/MyClip.MXF", L"/Clip/MyClipM01.XML"},
    };
    for (const auto& c : cases) {
        // The round before left the longer title and folders without write bits, so the metadata
        // file and both modes are put back before the next volume is opened.
        write("KESTO/CLPR/C0001/C0001M01.XML", nrtXml("First"));
        // Made under a file-creation mask of 022: writable, read-only is no write bit at all.
        chmodFolder("KESTO/CLPR/C0001", 0755);
        chmodFolder("KESTO/CMPTR/P0001", 0755);
        auto volume = openView(c.mode);
        // The names are kept for comparison, since recomputing the find data must not add, drop or
        // rename an entry.
        const Names before = searchNames(*volume, L"/Clip/*");
        EXPECT_FALSE(readOnly(*volume, c.clip));
        EXPECT_FALSE(readOnly(*volume, L"/Component/P0001.MXF"));

        // The view takes the read-only attribute from the write bits of the material's real
        // folder, not of its files: 0755 gives a writable entry, 0555 a read-only one.
        chmodFolder("KESTO/CLPR/C0001", 0555);
        chmodFolder("KESTO/CMPTR/P0001", 0555);
        const std::string longer = nrtXml("A much longer title than before");
        // A folder without write bits stops entries from being added or removed, not an existing
        // file from being overwritten, so this can follow the chmod.
        write("KESTO/CLPR/C0001/C0001M01.XML", longer);
        // Cached until told.
        EXPECT_FALSE(readOnly(*volume, c.clip));

        // One notification covers one material, so the component needs its own. The clip's call
        // names the .MXF but also refreshes the size of its metadata file, as checked below.
        volume->NotifySetFileAttribute(0, c.clip);
        volume->NotifySetFileAttribute(0, L"/Component/P0001.MXF");
        EXPECT_TRUE(readOnly(*volume, c.clip));
        EXPECT_TRUE(readOnly(*volume, L"/Component/P0001.MXF"));
        EXPECT_EQ(findData(*volume, c.meta).FileSize, longer.size());
        EXPECT_EQ(searchNames(*volume, L"/Clip/*"), before);
    }
}

TEST_F(NotifyFrameTest, AFailedAttributeChangeMarksTheMaterialAndTheVolumeCorrupt)
{
    writeVolume({ClipSpec{"C0001"}, ClipSpec{"C0002"}}, {}, {"P0001"});
    // The path notified and the node checked differ in the first case: a failure reported for
    // C0001.MXF also marks C0001M01.XML, a file of the same clip, while clip C0002 stays usable.
    const struct {
        std::wstring path;
        std::wstring marked;
        std::wstring untouched;
    } cases[] = {
        {L"/Clip/C0001.MXF", L"/Clip/C0001M01.XML", L"/Clip/C0002M01.XML"},
        {L"/Component/P0001.MXF", L"/Component/P0001.MXF", L"/Clip/C0001M01.XML"},
    };
    for (const auto& c : cases) {
        // Opened anew in each round, because the mark lives in the volume object and the one from
        // the round before refuses further notifications.
        auto volume = openView(OSKO_NAMING_MODE_CANONICAL);
        volume->NotifySetFileAttribute(6, c.path);
        const auto opened = sdkFailure([&] { openFile(*volume, c.marked); });
        EXPECT_EQ(opened.code, OSKO_ERROR_ACCESS_DENIED);
        EXPECT_TRUE(carries(opened, narrow(c.marked) + " is corrupt")) << opened.text;
        // A corrupt volume still opens the nodes that are not marked themselves. It is further
        // notifications that it refuses, even for untouched material, as the next call shows.
        EXPECT_NO_THROW(openFile(*volume, c.untouched));
        const auto next = sdkFailure([&] { volume->NotifySetFileAttribute(0, c.untouched); });
        EXPECT_EQ(next.code, OSKO_ERROR_ACCESS_DENIED);
    }
}

TEST_F(NotifyFrameTest, AttributeChangesTheViewCannotPlaceAreRefused)
{
    writeVolume({ClipSpec{"C0001"}}, {"E0001"}, {"P0001"});
    auto volume = openView(OSKO_NAMING_MODE_CANONICAL);
    // Two kinds of refusal. A name of the right form without a matching entry, such as C0009.MXF,
    // gets as far as the ID lookup and ends as an internal failure. A path that names no clip or
    // component essence is an invalid parameter, even C0001M01.XML, which exists and belongs to a
    // known clip.
    const struct {
        long result;
        std::wstring path;
        long code;
        std::string text;
    } cases[] = {
        {0, L"/Clip/C0009.MXF", OSKO_ERROR_INTERNAL, "unable to get Clip ID for \"/Clip/C0009.MXF\""},
        {0, L"/Component/P0009.MXF", OSKO_ERROR_INTERNAL, "unable to get Component ID for \"/Component/P0009.MXF\""},
        {0, L"/Edit/E0001E01.SMI", OSKO_ERROR_INVALID_PARAMETER,
         std::string("unexpected filename \"/Edit/E0001E01.SMI\"") + kSuccess},
        {0, L"/Clip/C0001M01.XML", OSKO_ERROR_INVALID_PARAMETER,
         std::string("unexpected filename \"/Clip/C0001M01.XML\"") + kSuccess},
        {4, L"/INDEX.XML", OSKO_ERROR_INVALID_PARAMETER, std::string("unexpected filename \"/INDEX.XML\"") + kFailure},
    };
    for (const auto& c : cases) {
        const auto failure = sdkFailure([&] { volume->NotifySetFileAttribute(c.result, c.path); });
        EXPECT_EQ(failure.code, c.code) << narrow(c.path);
        EXPECT_TRUE(carries(failure, c.text)) << failure.text;
    }
    // Taken by the volume that has just refused five calls, one of them with the nonzero result 4,
    // so a refusal leaves no corrupt mark.
    EXPECT_NO_THROW(volume->NotifySetFileAttribute(0, L"/Clip/C0001.MXF"));

    // Without a Component folder no component can be named, whatever the writer's result.
    run("rm -rf '" + m_root + "/KESTO/CMPTR'");
    auto withoutComponents = openView(OSKO_NAMING_MODE_CANONICAL);
    for (long result : {0L, 2L}) {
        // With a Component folder an unknown component was an internal failure of the ID lookup.
        // Without the folder the path itself is unexpected, so the code is
        // OSKO_ERROR_INVALID_PARAMETER.
        const auto failure =
            sdkFailure([&] { withoutComponents->NotifySetFileAttribute(result, L"/Component/P0001.MXF"); });
        EXPECT_EQ(failure.code, OSKO_ERROR_INVALID_PARAMETER);
        EXPECT_TRUE(carries(failure, std::string("unexpected filename \"/Component/P0001.MXF\"") +
                                         (result == 0 ? kSuccess : kFailure)))
            << failure.text;
    }
    EXPECT_NO_THROW(withoutComponents->NotifySetFileAttribute(0, L"/Clip/C0001.MXF"));
}

TEST_F(NotifyFrameTest, TheComponentFolderIsAddedOnceItExists)
{
    writeVolume({ClipSpec{"C0001"}}, {}, {"P0001", "P0002"});
    run("rm -rf '" + m_root + "/KESTO/CMPTR'");
    auto volume = openView(OSKO_NAMING_MODE_CANONICAL);
    EXPECT_TRUE(searchNames(*volume, L"/Component").empty());

    // The folder name is compared exactly: a trailing slash, lower case or a missing leading slash
    // is enough to be refused, although the path check accepts such spellings as "KESTO/CMPTR".
    for (const std::wstring path : {L"/KESTO/CMPTR/", L"/kesto/cmptr", L"KESTO/CMPTR", L"/KESTO/CLPR", L""}) {
        for (long result : {0L, 1L}) {
            const auto failure = sdkFailure([&] { volume->NotifyCreateDirectory(result, path); });
            EXPECT_EQ(failure.code, OSKO_ERROR_INVALID_PARAMETER);
            // The text ends with kFailure for result 0 as well, so unlike in the other tests the
            // tail is not chosen by the result here.
            EXPECT_TRUE(carries(failure, "unexpected directoryname \"" + narrow(path) + "\"" + kFailure))
                << failure.text;
        }
    }
    // The right name, but the folder is not on disk yet. The text gives the real path and not the
    // path in the view.
    const auto missing = sdkFailure([&] { volume->NotifyCreateDirectory(0, L"/KESTO/CMPTR"); });
    EXPECT_EQ(missing.code, OSKO_ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(carries(missing, "not exists \"" + m_root + "/KESTO/CMPTR\"")) << missing.text;
    // The root and the folder are joined with one separator, also when the root ends with one.
    {
        _SystemProf_Param params;
        std::memset(&params, 0, sizeof params);
        params.namingMode = OSKO_NAMING_MODE_CANONICAL;
        // Created directly so that the root can be given a trailing slash. Plain joining would put
        // two separators before KESTO, and the expected text has one.
        const auto slashed = FileStructureManager::create(nullptr, root() + L"/", &params);
        const auto joined = sdkFailure([&] { slashed->NotifyCreateDirectory(0, L"/KESTO/CMPTR"); });
        EXPECT_TRUE(carries(joined, "not exists \"" + m_root + "/KESTO/CMPTR\"")) << joined.text;
    }
    EXPECT_TRUE(searchNames(*volume, L"/Component").empty());

    write("KESTO/CMPTR/P0001/P0001A01.MXF", "component");
    write("KESTO/CMPTR/P0002/P0002A01.MXF", "component");
    // Succeeds on the volume that refused the earlier calls, so a caller may try again once the
    // folder is there. The components in it are listed at once, without opening the volume anew.
    volume->NotifyCreateDirectory(0, L"/KESTO/CMPTR");
    EXPECT_EQ(searchNames(*volume, L"/Component/*"), (Names{L"P0001.MXF", L"P0002.MXF"}));
    EXPECT_NO_THROW(volume->NotifySetFileAttribute(0, L"/Component/P0002.MXF"));

    // The entry is there already, and a second one with the same canonical name is refused, so the
    // call is not repeatable.
    const auto again = sdkFailure([&] { volume->NotifyCreateDirectory(0, L"/KESTO/CMPTR"); });
    EXPECT_EQ(again.code, OSKO_ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(carries(again, "canonical file name conflict")) << again.text;
}

TEST_F(NotifyFrameTest, TheAliasListBecomesTheRealFileOnceTheWriterHasMadeOne)
{
    writeVolume({ClipSpec{"C0001"}});
    auto volume = openView(OSKO_NAMING_MODE_ARBITRARY);
    // A tree apart from the volume's own, so that the nodes updateAlias replaces can be put in by
    // hand and looked at afterwards.
    auto tree = standaloneRoot(volume);
    auto kesto = tree->find(L"KESTO", OSKO_NAMING_MODE_CANONICAL, false);
    tree->insert(L"ALIAS.XML", PATH::RLAIndexPath(L""), VFS::VFS_FILE_TYPE_VIRTUAL_ALIAS_LIST);
    kesto->insert(L"ALIAS.XML", PATH::RLAIndexPath(L""), VFS::VFS_FILE_TYPE_VIRTUAL_ALIAS_LIST);

    write("KESTO/ALIAS.XML", aliasListXml({{"clipId", "C0001", "MyClip"}}));
    auto aliasList = std::make_shared<RVXML::AliasListManager>();
    // Stands in for the generated alias list. Its content does not matter, only that it is not
    // empty, so that the clearing below can be seen.
    std::vector<char> generated(100, 'x');
    const auto kestoId = volume->getIndex()->getKestoIdAsVector();
    NOTIFY::updateAlias(volume->getVMC(), kestoId, OSKO_NAMING_MODE_ARBITRARY, generated, aliasList, tree, kesto);
    EXPECT_TRUE(generated.empty());
    EXPECT_NE(aliasList->getRoot(), nullptr);
    // The list is shown in the root and in KESTO, and both nodes have to be switched from the
    // virtual type to the real file.
    for (const auto& folder : {tree, kesto}) {
        const auto node = folder->find(L"ALIAS.XML", OSKO_NAMING_MODE_CANONICAL, false);
        EXPECT_EQ(node->getFileType(), VFS::VFS_FILE_TYPE_REAL_ALIAS_LIST);
        EXPECT_EQ(node->getRealPath(), PATH::RLAAliasListPath(L""));
    }

    // Naming mode 1 refreshes the model only; a root without ALIAS.XML stays so.
    auto canonicalRoot = standaloneRoot(volume);
    auto canonicalKesto = canonicalRoot->find(L"KESTO", OSKO_NAMING_MODE_CANONICAL, false);
    auto canonicalAlias = std::make_shared<RVXML::AliasListManager>();
    NOTIFY::updateAlias(volume->getVMC(), kestoId, OSKO_NAMING_MODE_CANONICAL, generated, canonicalAlias,
                        canonicalRoot, canonicalKesto);
    EXPECT_NE(canonicalAlias->getRoot(), nullptr);
    // A null result is the proof that nothing was inserted: the search reports a missing name this
    // way and does not throw.
    EXPECT_EQ(NOTIFY::findNodeInDirectory(canonicalRoot, L"ALIAS.XML", OSKO_NAMING_MODE_CANONICAL), nullptr);

    // A real alias list that no longer parses fails the refresh.
    write("KESTO/ALIAS.XML", "<aliasList");
    // The text stops inside its first tag, so it is not well-formed XML. The check asks just for
    // some failure and leaves the code open.
    EXPECT_NE(sdkFailure([&] {
                  NOTIFY::updateAlias(volume->getVMC(), kestoId, OSKO_NAMING_MODE_ARBITRARY, generated, aliasList,
                                      tree, kesto);
              }).code,
              0);
}

TEST_F(NotifyFrameTest, LookupsByNameAndByCanonicalName)
{
    writeVolume({ClipSpec{"C0001"}});
    write("KESTO/ALIAS.XML", aliasListXml({{"clipId", "C0001", "MyClip"}}));
    auto volume = openView(OSKO_NAMING_MODE_ARBITRARY);
    auto tree = standaloneRoot(volume);
    auto clip = tree->insert(L"Clip", PATH::RLAClprPath(L""), VFS::VFS_FILE_TYPE_CLIP_DIRECTORY);
    // One node with two names, canonical first and alias second. The lookups below depend on the
    // two being different.
    clip->insert(L"C0001.MXF", L"MyClip.MXF", PATH::RLAClipDirPath(L"", L"C0001"), VFS::VFS_FILE_TYPE_CLIP);

    // The mode decides which name is searched, but the ID comes from the canonical name either
    // way: "MyClip.MXF" yields "C0001".
    EXPECT_EQ(NOTIFY::getID(clip, L"MyClip.MXF", OSKO_NAMING_MODE_ARBITRARY), L"C0001");
    EXPECT_EQ(NOTIFY::getID(clip, L"C0001.MXF", OSKO_NAMING_MODE_CANONICAL), L"C0001");
    EXPECT_EQ(NOTIFY::getID(clip, L"Other.MXF", OSKO_NAMING_MODE_ARBITRARY), L"");
    EXPECT_EQ(NOTIFY::findNodeInDirectory(clip, L"C0002.MXF", OSKO_NAMING_MODE_CANONICAL), nullptr);

    // Marking and erasing go by canonical name whatever the mode; a missing name changes nothing.
    EXPECT_FALSE(NOTIFY::corruptNodeInDirectory(clip, L"MyClip.MXF", OSKO_NAMING_MODE_ARBITRARY));
    // A mark on the clip would have reached the root, so a root that is not corrupt shows that
    // nothing below it was marked.
    EXPECT_FALSE(tree->isCorrupt());
    NOTIFY::eraseNodeInDirectory(clip, L"MyClip.MXF", OSKO_NAMING_MODE_ARBITRARY);
    EXPECT_NE(NOTIFY::findNodeInDirectory(clip, L"C0001.MXF", OSKO_NAMING_MODE_CANONICAL), nullptr);
    // The mode passed is still the arbitrary one, in which a search goes by alias, yet the
    // canonical name is the one that hits.
    EXPECT_TRUE(NOTIFY::corruptNodeInDirectory(clip, L"C0001.MXF", OSKO_NAMING_MODE_ARBITRARY));
    EXPECT_TRUE(tree->isCorrupt());
    // Erasing does not ask whether the node is corrupt: the clip marked two lines above is removed
    // like any other.
    NOTIFY::eraseNodeInDirectory(clip, L"C0001.MXF", OSKO_NAMING_MODE_ARBITRARY);
    EXPECT_EQ(NOTIFY::findNodeInDirectory(clip, L"C0001.MXF", OSKO_NAMING_MODE_CANONICAL), nullptr);
}

} // namespace notify_frame_test
