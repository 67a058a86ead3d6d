// The view following the writer's creations and deletions: a recorded clip, edit list, metadata
// file, disc meta and alias list joining the tree, deleted materials leaving it with the edit lists
// that refer to them, failed writes marking nodes corrupt, refused paths, and notifications racing
// searches and reads.
#include <Volume/FileStructureManager.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <klvmxf_testing/Ffmpeg.h>

#include <OSKOCOREAPI/GenericReaderWriter.h>
#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/OSKOFindData.h>
#include <OSKOCOREAPI/PATH.h>
#include <OSKOCOREAPI/SDKException.h>
#include <VFS/Finder.h>
#include <VFS/VFSPath.h>
#include <Volume/VolumeMetadataCache.h>

#include "../../API/tests/reader_api_test_support.h"
#include "view_volume_fixture.h"

namespace notify_create_delete_test {

using namespace OSKOCORE;
using namespace view_volume_fixture;
using rvxml_test::carries;
using rvxml_test::sdkFailure;
using Names = std::vector<std::wstring>;

// Access and disposition values as the Win32 CreateFile call defines them; CreateFile of the
// volume takes them in the same argument positions.
constexpr std::uint32_t kGenericRead = 0x80000000u;
constexpr std::uint32_t kOpenExisting = 3;

// The helpers play the writer's part on the disc, behind the back of an open volume. The tests
// bring the files and the index to their final state first and notify last, because the
// notification is what makes the volume read them again.
class NotifyCreateDeleteTest : public ViewVolumeTest {
protected:
    // Everything but the naming mode is zeroed. The volume is built from the disc as it is at this
    // moment, so the files have to be written before the call. Canonical mode names files by id,
    // arbitrary mode by alias where there is one.
    std::shared_ptr<FileStructureManager> open(_OSKO_NAMING_MODE mode = OSKO_NAMING_MODE_CANONICAL)
    {
        _SystemProf_Param params;
        std::memset(&params, 0, sizeof params);
        params.namingMode = mode;
        return FileStructureManager::create(nullptr, root(), &params);
    }

    // A file below the root (relative), its folders made; no shell, for the loops.
    void put(const std::string& relative, const std::string& bytes) const
    {
        // Creating folders that already exist does nothing and the stream truncates, so the same
        // call serves for a new file and for a rewrite.
        const std::filesystem::path path = m_root + "/" + relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    // Takes a single file or a whole folder, and does not fail when the path is already gone.
    void drop(const std::string& relative) const { std::filesystem::remove_all(m_root + "/" + relative); }

    // What the writer leaves of a recorded clip: its folder and the index naming it.
    void recordClip(const ClipSpec& clip) const
    {
        // This is a prefix, not a folder: for C0001 it is KESTO/CLPR/C0001/C0001, and adding
        // V01.MXF gives the full file path.
        const std::string folder = "KESTO/CLPR/" + clip.id + "/" + clip.id;
        for (const char* suffix : {"I01.PPN", "V01.MXF", "A01.MXF", "A02.MXF", "R01.BIM"})
            put(folder + suffix, suffix);
        // Metadata, proxy and KLV file follow the flags of the spec. The index is not touched
        // here; callers write it with writeIndex() afterwards, before they notify.
        if (clip.nrt)
            put(folder + "M01.XML", nrtXml(clip.title));
        if (clip.subStream)
            put(folder + "S01.MXF", "proxy");
        if (clip.klv)
            put(folder + "M02.KLV", "klv-bytes");
    }
    // The writer's volume: its index, material files and DISCMETA.XML.
    void writeWriterVolume(const std::vector<ClipSpec>& clips, const std::vector<std::string>& editlists = {},
                           const std::vector<std::string>& components = {})
    {
        writeVolume(clips, editlists, components);
        // The tests below show that creating or deleting a clip reads DISCMETA.XML again, so the
        // volumes whose clips change are given one.
        put("KESTO/DISCMETA.XML", discMetaXml("Label"));
    }
    void writeIndex(const std::vector<ClipSpec>& clips, const std::vector<std::string>& editlists = {},
                    const std::vector<std::string>& components = {}) const
    {
        put("KESTO/INDEX.XML", indexXml(clips, editlists, components));
    }
    // The index with editlistId named as a referrer of the material materialId.
    void writeIndexWithReferrer(const std::vector<ClipSpec>& clips, const std::vector<std::string>& editlists,
                                const std::vector<std::string>& components, const std::string& idAttribute,
                                const std::string& materialId, const std::string& editlistId) const
    {
        // The referrer is added by editing the generated text: clipId="C0001" becomes
        // clipId="C0001" referer="E0001". Only the first match is changed, and the id must be in
        // the index, since replace() throws std::out_of_range when find() gives npos.
        std::string xml = indexXml(clips, editlists, components);
        const std::string key = idAttribute + "=\"" + materialId + "\"";
        xml.replace(xml.find(key), key.size(), key + " referer=\"" + editlistId + "\"");
        put("KESTO/INDEX.XML", xml);
    }

    // The names a search gives, sorted; none when nothing matches.
    static Names list(FileStructureManager& volume, const std::wstring& pattern)
    {
        return searchNames(volume, pattern);
    }
    static bool lists(FileStructureManager& volume, const std::wstring& pattern, const std::wstring& name)
    {
        const Names names = list(volume, pattern);
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    static std::shared_ptr<GenericReaderWriter> openFile(FileStructureManager& volume, const std::wstring& path)
    {
        // Share mode and flags are zero and no template is given. A refused opening leaves as an
        // SDKException, which the callers catch through sdkFailure().
        return volume.CreateFile(path, kGenericRead, 0, nullptr, kOpenExisting, 0, nullptr);
    }
    static std::string read(FileStructureManager& volume, const std::wstring& path)
    {
        const auto reader = openFile(volume, path);
        const std::string bytes = readToEnd(*reader);
        volume.CloseHandle(reader);
        return bytes;
    }
    static std::wstring label(FileStructureManager& volume)
    {
        std::wstring text;
        volume.GetVolumeLabel(text);
        return text;
    }

    // The tree's names below the folders a notification may touch, for "nothing changed".
    static Names snapshot(FileStructureManager& volume)
    {
        // The pattern is put before each name, so the same name in two folders gives two different
        // entries. Only names are recorded: a node marked corrupt or a file with new content
        // leaves the snapshot equal.
        Names all;
        for (const wchar_t* pattern :
             {L"/*", L"/Clip/*", L"/Sub/*", L"/Edit/*", L"/KESTO/*", L"/KESTO/CLPR/*", L"/KESTO/EDTR/*"}) {
            for (const std::wstring& name : list(volume, pattern))
                all.push_back(std::wstring(pattern) + L" " + name);
        }
        return all;
    }
};

TEST_F(NotifyCreateDeleteTest, RecordedClipJoinsTheTreeAndTheGeneratedFiles)
{
    const ClipSpec first{"C0001"};
    writeVolume({first});
    put("KESTO/DISCMETA.XML", discMetaXml("Before"));
    const auto volume = open();

    _OSKO_FIND_DATA fd;
    std::memset(&fd, 0, sizeof fd);
    // The search is left open across the notification on purpose; its next step further down must
    // find the clip that did not exist when it began.
    const auto search = volume->FindFirstFile(L"/Clip/*.MXF", &fd);
    EXPECT_EQ(std::wstring(fd.FileName), L"C0001.MXF");
    // Both readers are opened before the change and behave differently after it: the one over
    // INDEX.XML is refused, while the one over MEDIAPRO.XML gives the new text.
    const auto indexReader = openFile(*volume, L"/INDEX.XML");
    const auto mediaProReader = openFile(*volume, L"/MEDIAPRO.XML");
    EXPECT_EQ(read(*volume, L"/MEDIAPRO.XML").find("C0002"), std::string::npos);

    ClipSpec second{"C0002"};
    second.klv = true;
    recordClip(second);
    writeIndex({first, second});
    put("KESTO/DISCMETA.XML", discMetaXml("After"));
    // One notification for the MXF path brings in everything that belongs to the clip: metadata,
    // KLV file, proxy and the folder below KESTO. The single files are not notified.
    volume->NotifyCreateFile(0, L"/Clip/C0002.MXF");

    EXPECT_EQ(list(*volume, L"/Clip/*"), (Names{L"C0001.MXF", L"C0001M01.XML", L"C0002.MXF", L"C0002M01.XML",
                                               L"C0002M02.KLV"}));
    EXPECT_EQ(list(*volume, L"/Sub/*"), (Names{L"C0001S01.MXF", L"C0002S01.MXF"}));
    // The folder on disc also holds the V01, A01, A02 and R01 files, which the view does not list
    // here.
    EXPECT_EQ(list(*volume, L"/KESTO/CLPR/C0002/*"), (Names{L"C0002I01.PPN", L"C0002M01.XML", L"C0002M02.KLV"}));
    // The search begun before goes on with the new clip.
    std::memset(&fd, 0, sizeof fd);
    search->Find(&fd);
    EXPECT_EQ(std::wstring(fd.FileName), L"C0002.MXF");
    volume->FindClose(search);

    // INDEX.XML is served byte for byte as the writer left it, whereas MEDIAPRO.XML is generated,
    // so there the test only looks for the new id.
    EXPECT_EQ(read(*volume, L"/INDEX.XML"), indexXml({first, second}, {}, {}));
    EXPECT_NE(read(*volume, L"/MEDIAPRO.XML").find("C0002"), std::string::npos);
    EXPECT_NE(readToEnd(*mediaProReader).find("C0002"), std::string::npos);
    // The reported size has to follow the regenerated text; a size kept from before would cut off
    // a reader that allocates by it.
    EXPECT_EQ(volume->getMediaProfileSize(), read(*volume, L"/MEDIAPRO.XML").size());
    EXPECT_EQ(label(*volume), L"After");
    // The reader over the replaced INDEX.XML is refused.
    char byte;
    std::uint32_t n = 0;
    // The read asks for a single byte, so the refusal comes from the replaced cache entry and not
    // from the position or length.
    const auto stale = sdkFailure([&] { indexReader->Read(&byte, 1, &n); });
    EXPECT_EQ(stale.code, OSKO_ERROR_ACCESS_DENIED);
    EXPECT_TRUE(carries(stale, "cache has been invalidated")) << stale.text;
}

TEST_F(NotifyCreateDeleteTest, CreatedFilesOfEveryKindRefreshTheirNodes)
{
    ClipSpec first{"C0001"};
    first.title = "Old";
    writeVolume({first}, {}, {"P0001"});
    const auto volume = open(OSKO_NAMING_MODE_ARBITRARY);
    // The volume opens without DISCMETA.XML, so the node checked at the end of this test can only
    // have come from a later notification.
    EXPECT_FALSE(lists(*volume, L"/KESTO/*", L"DISCMETA.XML"));
    put("KESTO/DISCMETA.XML", discMetaXml("First Label"));

    // A new edit list, then its rewrite.
    put("KESTO/EDTR/E0001/E0001E01.SMI", "<smil/>");
    // The index has to name E0001 before the notification, as the volume learns its materials from
    // there.
    writeIndex({first}, {"E0001"}, {"P0001"});
    volume->NotifyCreateFile(0, L"/Edit/E0001E01.SMI");
    EXPECT_EQ(list(*volume, L"/Edit/*"), (Names{L"E0001E01.SMI"}));
    EXPECT_EQ(list(*volume, L"/KESTO/EDTR/E0001/*"), (Names{L"E0001E01.SMI"}));
    put("KESTO/EDTR/E0001/E0001E01.SMI", "<smil>longer</smil>");
    put("KESTO/EDTR/E0001/E0001M01.XML", nrtXml("Cut"));
    // Only the SMI path is notified, yet the new M01.XML appears too: the notification rebuilds
    // the nodes of the whole edit list. The index stays as it is because it already names E0001.
    volume->NotifyCreateFile(0, L"/Edit/E0001E01.SMI");
    EXPECT_EQ(list(*volume, L"/Edit/*"), (Names{L"E0001E01.SMI", L"E0001M01.XML"}));
    // The rewritten file is longer than the first one, so a size or a buffer kept from before
    // would show as a shortened text.
    EXPECT_EQ(read(*volume, L"/Edit/E0001E01.SMI"), "<smil>longer</smil>");

    // Rewritten metadata of a clip.
    put("KESTO/CLPR/C0001/C0001M01.XML", nrtXml("Renewed"));
    // Metadata of a known clip needs no new index; its path alone leads to the clip.
    volume->NotifyCreateFile(0, L"/Clip/C0001M01.XML");
    EXPECT_EQ(read(*volume, L"/Clip/C0001M01.XML"), nrtXml("Renewed"));

    // A new KLV file.
    put("KESTO/CLPR/C0001/C0001M02.KLV", "klv");
    volume->NotifyCreateFile(0, L"/Clip/C0001M02.KLV");
    EXPECT_TRUE(lists(*volume, L"/Clip/*", L"C0001M02.KLV"));
    // The file joins in two places, the flat Clip folder and the clip's own folder below KESTO,
    // and both have to agree.
    EXPECT_TRUE(lists(*volume, L"/KESTO/CLPR/C0001/*", L"C0001M02.KLV"));

    // A new component.
    put("KESTO/CMPTR/P0002/P0002A01.MXF", "component");
    writeIndex({first}, {"E0001"}, {"P0001", "P0002"});
    // The view calls the component P0002.MXF, while the file on disc is P0002A01.MXF. The
    // notification uses the name in the view.
    volume->NotifyCreateFile(0, L"/Component/P0002.MXF");
    EXPECT_EQ(list(*volume, L"/Component/*"), (Names{L"P0001.MXF", L"P0002.MXF"}));

    // The first real alias list renames the materials it names.
    put("KESTO/ALIAS.XML", aliasListXml({{"clipId", "C0001", "MyClip"}, {"editlistId", "E0001", "Cut"}}));
    // From here on the view's names change: C0001.MXF is MyClip.MXF and E0001E01.SMI is Cut.SMI.
    // The folders below KESTO/CLPR keep the ids whatever the aliases say.
    volume->NotifyCreateFile(0, L"/ALIAS.XML");
    EXPECT_EQ(list(*volume, L"/Clip/*"), (Names{L"MyClip.MXF", L"MyClipM01.XML", L"MyClipM02.KLV"}));
    EXPECT_EQ(list(*volume, L"/Sub/*"), (Names{L"MyClipS01.MXF"}));
    EXPECT_EQ(list(*volume, L"/Edit/*"), (Names{L"Cut.SMI", L"CutM01.XML"}));
    EXPECT_EQ(list(*volume, L"/KESTO/CLPR/*"), (Names{L"C0001"}));
    // Until now the list was one generated for a volume without ALIAS.XML; after the notification
    // it counts as read from the disc.
    EXPECT_EQ(volume->isRealAlias(), true);

    // DISCMETA.XML rewritten.
    put("KESTO/DISCMETA.XML", discMetaXml("New Label"));
    volume->NotifyCreateFile(0, L"/DISCMETA.XML");
    EXPECT_EQ(label(*volume), L"New Label");
    EXPECT_TRUE(lists(*volume, L"/KESTO/*", L"DISCMETA.XML"));
    // The new label has to reach the generated profile as well as GetVolumeLabel().
    EXPECT_NE(read(*volume, L"/MEDIAPRO.XML").find("New Label"), std::string::npos);
}

TEST_F(NotifyCreateDeleteTest, DeletedClipTakesItsNodesAndReferringEditListsAlong)
{
    ClipSpec first{"C0001"};
    first.klv = true;
    const ClipSpec second{"C0002"};
    writeVolume({first, second}, {"E0001"});
    // This reference is what takes E0001 along: the index on disc names it as referrer of C0001
    // when the volume opens, and the later index no longer has either of them.
    writeIndexWithReferrer({first, second}, {"E0001"}, {}, "clipId", "C0001", "E0001");
    put("KESTO/ALIAS.XML", aliasListXml({{"clipId", "C0001", "MyClip"}}));
    put("KESTO/DISCMETA.XML", discMetaXml("Before"));
    const auto volume = open(OSKO_NAMING_MODE_ARBITRARY);
    ASSERT_EQ(list(*volume, L"/Edit/*"), (Names{L"E0001E01.SMI", L"E0001M01.XML"}));

    drop("KESTO/CLPR/C0001");
    drop("KESTO/EDTR/E0001");
    writeIndex({second});
    put("KESTO/ALIAS.XML", aliasListXml({}));
    put("KESTO/DISCMETA.XML", discMetaXml("After"));
    // The path uses the alias, but ALIAS.XML on disc has already lost it. The clip can be found
    // only through the list the volume held before the deletion, so the name must be resolved
    // before that list is replaced.
    volume->NotifyDeleteFile(0, L"/Clip/MyClip.MXF");

    EXPECT_EQ(list(*volume, L"/Clip/*"), (Names{L"C0002.MXF", L"C0002M01.XML"}));
    EXPECT_EQ(list(*volume, L"/Sub/*"), (Names{L"C0002S01.MXF"}));
    EXPECT_EQ(list(*volume, L"/KESTO/CLPR/*"), (Names{L"C0002"}));
    EXPECT_EQ(list(*volume, L"/Edit/*"), Names{});
    EXPECT_EQ(list(*volume, L"/KESTO/EDTR/*"), Names{});
    // The metadata held for the clip and for the edit list that went with it must be gone too, not
    // just the tree nodes.
    EXPECT_FALSE(volume->testNRTMetadata(L"C0001"));
    EXPECT_FALSE(volume->testNRTMetadata(L"E0001"));
    EXPECT_EQ(label(*volume), L"After");
    const std::string mediaPro = read(*volume, L"/MEDIAPRO.XML");
    EXPECT_EQ(mediaPro.find("C0001"), std::string::npos);
    EXPECT_NE(mediaPro.find("C0002"), std::string::npos);
}

TEST_F(NotifyCreateDeleteTest, DeletedEditListKlvFileAndComponentLeaveTheRestInPlace)
{
    ClipSpec first{"C0001"};
    first.klv = true;
    writeVolume({first}, {"E0001", "E0002"}, {"P0001"});
    // E0002 refers to the component, E0001 to nothing, so deleting E0001 and later P0001 shows
    // both outcomes on one volume.
    writeIndexWithReferrer({first}, {"E0001", "E0002"}, {"P0001"}, "componentId", "P0001", "E0002");
    put("KESTO/DISCMETA.XML", discMetaXml("Kept"));
    const auto volume = open();

    drop("KESTO/EDTR/E0001");
    // The index written after the first deletion has to repeat the reference, or the component
    // deletion below would find no edit list to take along.
    writeIndexWithReferrer({first}, {"E0002"}, {"P0001"}, "componentId", "P0001", "E0002");
    put("KESTO/DISCMETA.XML", discMetaXml("Not read"));
    volume->NotifyDeleteFile(0, L"/Edit/E0001E01.SMI");
    EXPECT_EQ(list(*volume, L"/Edit/*"), (Names{L"E0002E01.SMI", L"E0002M01.XML"}));
    EXPECT_EQ(list(*volume, L"/KESTO/EDTR/*"), (Names{L"E0002"}));
    // Only a clip deletion reads DISCMETA.XML again.
    EXPECT_EQ(label(*volume), L"Kept");

    drop("KESTO/CLPR/C0001/C0001M02.KLV");
    // Deleting a KLV file takes away that file's two nodes and nothing else of the clip; the index
    // is not rewritten for it.
    volume->NotifyDeleteFile(0, L"/Clip/C0001M02.KLV");
    EXPECT_EQ(list(*volume, L"/Clip/*"), (Names{L"C0001.MXF", L"C0001M01.XML"}));
    EXPECT_EQ(list(*volume, L"/KESTO/CLPR/C0001/*"), (Names{L"C0001I01.PPN", L"C0001M01.XML"}));

    drop("KESTO/CMPTR/P0001");
    drop("KESTO/EDTR/E0002");
    writeIndex({first}, {}, {});
    // A component takes its referring edit lists with it in the same way as a clip: E0002 leaves,
    // while C0001 is not affected.
    volume->NotifyDeleteFile(0, L"/Component/P0001.MXF");
    EXPECT_EQ(list(*volume, L"/Component/*"), Names{});
    EXPECT_EQ(list(*volume, L"/Edit/*"), Names{});
    EXPECT_EQ(list(*volume, L"/Clip/*"), (Names{L"C0001.MXF", L"C0001M01.XML"}));
}

TEST_F(NotifyCreateDeleteTest, FailedWritesMarkWhatTheyTouched)
{
    struct Case {
        const wchar_t* notification; // "create" or "delete"
        const wchar_t* path;
        std::vector<const wchar_t*> corrupt; // refused opening afterwards
        std::vector<const wchar_t*> whole;   // still opened
    };
    // Damage to a clip spreads to the edit lists that refer to it, also when only its metadata
    // failed: E0001 is refused after C0001M01.XML. It does not spread the other way, as C0001
    // still opens after E0001 failed. P0001 has no referrer here, so its failure stays alone.
    const std::vector<Case> cases = {
        {L"delete", L"/Clip/C0001.MXF", {L"/Clip/C0001.MXF", L"/Clip/C0001M01.XML", L"/Edit/E0001E01.SMI",
                                         L"/Edit/E0001M01.XML"}, {L"/Clip/C0002.MXF", L"/INDEX.XML"}},
        {L"delete", L"/Edit/E0001E01.SMI", {L"/Edit/E0001E01.SMI", L"/Edit/E0001M01.XML"}, {L"/Clip/C0001.MXF"}},
        {L"delete", L"/Component/P0001.MXF", {L"/Component/P0001.MXF"}, {L"/Edit/E0001E01.SMI"}},
        {L"create", L"/Clip/C0001M01.XML", {L"/Clip/C0001.MXF", L"/Clip/C0001M01.XML", L"/Edit/E0001E01.SMI"},
         {L"/Clip/C0002.MXF"}},
        {L"create", L"/Edit/E0001M01.XML", {L"/Edit/E0001E01.SMI", L"/Edit/E0001M01.XML"}, {L"/Clip/C0001.MXF"}},
        {L"create", L"/Component/P0001.MXF", {L"/Component/P0001.MXF"}, {L"/Clip/C0001.MXF"}},
        {L"create", L"/DISCMETA.XML", {L"/DISCMETA.XML"}, {L"/Clip/C0001.MXF"}},
        // A file that did not exist before marks the volume only.
        {L"create", L"/Clip/C0003.MXF", {}, {L"/Clip/C0001.MXF", L"/Edit/E0001E01.SMI"}},
        {L"create", L"/Edit/E0009E01.SMI", {}, {L"/Clip/C0001.MXF"}},
        {L"create", L"/Clip/C0002M02.KLV", {}, {L"/Clip/C0002.MXF"}},
    };
    // A failed write marks the volume for good, so each case needs a volume of its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path, c.path + std::wcslen(c.path)));
        const ClipSpec first{"C0001"};
        const ClipSpec second{"C0002"};
        writeVolume({first, second}, {"E0001"}, {"P0001"});
        writeIndexWithReferrer({first, second}, {"E0001"}, {"P0001"}, "clipId", "C0001", "E0001");
        // The file must be there when the volume opens, since the DISCMETA.XML case expects an
        // existing node to be marked.
        put("KESTO/DISCMETA.XML", discMetaXml("Label"));
        const auto volume = open();
        const Names before = snapshot(*volume);

        // The status 5 stands for a failed write; nothing on disc is changed, so all that differs
        // afterwards comes from the marking.
        if (std::wstring(c.notification) == L"create")
            volume->NotifyCreateFile(5, c.path);
        else
            volume->NotifyDeleteFile(5, c.path);

        // Corrupt nodes stay in the tree and are still listed. Only opening them is refused.
        EXPECT_EQ(snapshot(*volume), before);
        for (const wchar_t* path : c.corrupt) {
            const auto refused = sdkFailure([&] { openFile(*volume, path); });
            EXPECT_EQ(refused.code, OSKO_ERROR_ACCESS_DENIED) << refused.text;
            // Narrowing character by character is enough because the paths in the table are plain
            // ASCII.
            const std::wstring wide = std::wstring(path) + L" is corrupt";
            EXPECT_TRUE(carries(refused, std::string(wide.begin(), wide.end()))) << refused.text;
        }
        for (const wchar_t* path : c.whole)
            EXPECT_NE(sdkFailure([&] { openFile(*volume, path); }).code, OSKO_ERROR_ACCESS_DENIED) << path;
        // The volume refuses every later notification, and changes nothing.
        for (int kind = 0; kind < 2; ++kind) {
            // Both notifications report success and concern C0002, which no case marks, so the
            // refusal comes from the volume's own mark.
            const auto refused = sdkFailure([&] {
                if (kind == 0)
                    volume->NotifyCreateFile(0, L"/Clip/C0002.MXF");
                else
                    volume->NotifyDeleteFile(0, L"/Clip/C0002.MXF");
            });
            EXPECT_EQ(refused.code, OSKO_ERROR_ACCESS_DENIED);
            EXPECT_TRUE(carries(refused, "volume is corrupt")) << refused.text;
        }
        EXPECT_EQ(snapshot(*volume), before);
        // Called by hand to get an empty root for the next case. The framework runs its own
        // SetUp() before the first case and its own TearDown() after the last, so the pair has to
        // be in this order.
        TearDown();
        SetUp();
    }
}

TEST_F(NotifyCreateDeleteTest, RefusedNotificationsChangeNothing)
{
    struct Case {
        bool create;
        long result;
        const wchar_t* path;
        long code;
        const char* text;
    };
    // Two kinds of refusal: a path that cannot be the subject of such a notification is an invalid
    // parameter, and its text tells whether the status was a success; a well-formed path to a
    // material the volume does not know is an internal error for deletions. P0001 is refused
    // because this volume has no component; a volume that has it accepts the same path.
    const std::vector<Case> cases = {
        {true, 0, L"/INDEX.XML", OSKO_ERROR_INVALID_PARAMETER,
         "unexpected filename \"/INDEX.XML\" (result status == OSKO_ERROR_NONE)"},
        {true, 3, L"/MEDIAPRO.XML", OSKO_ERROR_INVALID_PARAMETER,
         "unexpected filename \"/MEDIAPRO.XML\" (result status != OSKO_ERROR_NONE)"},
        {true, 0, L"/Sub/C0001S01.MXF", OSKO_ERROR_INVALID_PARAMETER,
         "unexpected filename \"/Sub/C0001S01.MXF\" (result status == OSKO_ERROR_NONE)"},
        {true, 0, L"/Component/P0001.MXF", OSKO_ERROR_INVALID_PARAMETER,
         "unexpected filename \"/Component/P0001.MXF\" (result status == OSKO_ERROR_NONE)"},
        {true, 0, L"/Clip/../../C0001.MXF", OSKO_ERROR_INVALID_PARAMETER,
         "unexpected filename \"/Clip/../../C0001.MXF\" (result status == OSKO_ERROR_NONE)"},
        {false, 0, L"/Clip/C0001M01.XML", OSKO_ERROR_INVALID_PARAMETER,
         "unexpected filename \"/Clip/C0001M01.XML\" (result status == OSKO_ERROR_NONE)"},
        {false, 4, L"/Clip/C0001M02.KLV", OSKO_ERROR_INVALID_PARAMETER,
         "unexpected filename \"/Clip/C0001M02.KLV\" (result status != OSKO_ERROR_NONE)"},
        {false, 0, L"/DISCMETA.XML", OSKO_ERROR_INVALID_PARAMETER,
         "unexpected filename \"/DISCMETA.XML\" (result status == OSKO_ERROR_NONE)"},
        {false, 2, L"/Component/P0001.MXF", OSKO_ERROR_INVALID_PARAMETER,
         "unexpected filename \"/Component/P0001.MXF\" (result status != OSKO_ERROR_NONE)"},
        {false, 0, L"/Clip/C0009.MXF", OSKO_ERROR_INTERNAL, "unable to get Clip ID for \"C0009.MXF\""},
        {false, 1, L"/Clip/C0009.MXF", OSKO_ERROR_INTERNAL, "unable to get Clip ID for \"C0009.MXF\""},
        {false, 0, L"/Edit/E0009E01.SMI", OSKO_ERROR_INTERNAL,
         "invalid EditList ID \"\" for file \"E0009E01.SMI\""},
        {true, 0, L"/Clip/C0009M01.XML", OSKO_ERROR_INVALID_PARAMETER,
         "no VFS node for \"/Clip/C0009M01.XML\" (result status == OSKO_ERROR_NONE)"},
    };
    // The clip really has a KLV file, so the refused failed deletion of C0001M02.KLV is down to
    // the combination of path and status, not to a missing file.
    ClipSpec first{"C0001"};
    first.klv = true;
    writeWriterVolume({first}, {"E0001"});
    const auto volume = open();
    const Names before = snapshot(*volume);
    // All cases share one volume. Had one of them marked it corrupt, the next would fail with that
    // text instead of its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto refused = sdkFailure([&] {
            if (c.create)
                volume->NotifyCreateFile(c.result, c.path);
            else
                volume->NotifyDeleteFile(c.result, c.path);
        });
        EXPECT_EQ(refused.code, c.code);
        EXPECT_TRUE(carries(refused, c.text)) << refused.text;
        EXPECT_EQ(snapshot(*volume), before);
    }
    // None marked the volume: a clip still comes in.
    recordClip(ClipSpec{"C0002"});
    writeIndex({first, ClipSpec{"C0002"}}, {"E0001"});
    // The final creation succeeds although several refused calls above carried a failure status: a
    // notification refused for its path does not mark the volume.
    volume->NotifyCreateFile(0, L"/Clip/C0002.MXF");
    EXPECT_TRUE(lists(*volume, L"/Clip/*", L"C0002.MXF"));
}

TEST_F(NotifyCreateDeleteTest, ReferringEditListWithoutItsNodeFailsWithTheTreesNotFound)
{
    const ClipSpec first{"C0001"};
    writeWriterVolume({first}, {"E0001"});
    writeIndexWithReferrer({first}, {"E0001"}, {}, "clipId", "C0001", "E0001");
    const auto volume = open();
    // The edit list leaves the tree while the index still names it as C0001's referrer.
    volume->NotifyDeleteFile(0, L"/Edit/E0001E01.SMI");
    ASSERT_EQ(list(*volume, L"/Edit/*"), Names{});

    // No SDKException: the reader API reports it as its catch-all failure (-2, no text).
    bool sdk = false;
    bool other = false;
    // The specific type is caught first; the second handler takes whatever else is thrown, so the
    // two flags tell the kinds apart without naming the other type.
    try {
        volume->NotifyDeleteFile(0, L"/Clip/C0001.MXF");
    } catch (const SDKException&) {
        sdk = true;
    } catch (...) {
        other = true;
    }
    EXPECT_FALSE(sdk);
    EXPECT_TRUE(other);
}

// A failed write of a material whose referring edit list has left the tree: the material is
// marked, then marking the edit list fails with its id; the volume stays corrupt.
TEST_F(NotifyCreateDeleteTest, FailedWriteCannotMarkAReferringEditListWithoutItsNode)
{
    struct Case {
        const char* idAttribute;
        const char* materialId;
        const wchar_t* path;
    };
    // The same outcome is expected whether a clip or a component is the material referred to, so
    // the reference is put on a different id attribute in each case.
    const std::vector<Case> cases = {
        {"clipId", "C0001", L"/Clip/C0001.MXF"},
        {"componentId", "P0001", L"/Component/P0001.MXF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.materialId);
        const ClipSpec first{"C0001"};
        writeVolume({first}, {"E0001"}, {"P0001"});
        writeIndexWithReferrer({first}, {"E0001"}, {"P0001"}, c.idAttribute, c.materialId, "E0001");
        put("KESTO/DISCMETA.XML", discMetaXml("Label"));
        const auto volume = open();
        // This deletion reports success and so marks nothing; it only removes the edit list's node
        // while the index keeps the reference.
        volume->NotifyDeleteFile(0, L"/Edit/E0001E01.SMI");
        ASSERT_EQ(list(*volume, L"/Edit/*"), Names{});

        // With a failure status the missing node gives an SDKException naming the edit list,
        // unlike the successful deletion in the test before, which ends in another exception type.
        const auto failed = sdkFailure([&] { volume->NotifyDeleteFile(5, c.path); });
        EXPECT_EQ(failed.code, OSKO_ERROR_INTERNAL);
        EXPECT_TRUE(carries(failed, "unable to set corrupt on \"E0001\"")) << failed.text;
        // The material was marked before the failure, and so was the volume.
        EXPECT_EQ(sdkFailure([&] { openFile(*volume, c.path); }).code, OSKO_ERROR_ACCESS_DENIED);
        // The status is a success this time, so the refusal shows that the volume was marked
        // before the exception left the failed call.
        const auto refused = sdkFailure([&] { volume->NotifyDeleteFile(0, L"/Clip/C0001.MXF"); });
        EXPECT_TRUE(carries(refused, "volume is corrupt")) << refused.text;
        TearDown();
        SetUp();
    }
}

// One thread records and deletes a clip with its notifications while another searches Clip and
// reads MEDIAPRO.XML: no deadlock, no name twice in one search, sanitizers quiet.
TEST_F(NotifyCreateDeleteTest, NotificationsRaceSearchesAndReads)
{
    const ClipSpec first{"C0001"};
    const ClipSpec second{"C0002"};
    writeWriterVolume({first});
    const auto volume = open();

    // The flag ends the reader's loop and the counter tells how many rounds it finished. The list
    // of findings needs no lock: the reader thread alone writes it, and it is read only after
    // join().
    std::atomic<bool> done{false};
    std::atomic<int> searches{0};
    std::vector<std::wstring> repeated;
    std::thread reader([&] {
        // The try block lies inside the loop, so an exception is recorded as a finding and the
        // reader goes on. An exception leaving the thread function would end the whole process.
        while (!done.load()) try {
            Names names;
            try {
                // A search that fails leaves the list of names empty, and the round goes on with
                // the MEDIAPRO.XML check.
                names = searchNamesInOrder(*volume, L"/Clip/*");
            } catch (const SDKException&) {
                // Between the writer's removal of C0002's files and the notification, the search
                // cannot compose the clip's find data.
            }
            std::set<std::wstring> seen;
            for (const std::wstring& name : names) {
                // insert() reports false when the name is already in the set, which means one
                // search gave the same file twice while the tree was changing.
                if (!seen.insert(name).second)
                    repeated.push_back(name);
            }
            // One read gives one whole text, never a regeneration half done.
            const auto mediaPro = openFile(*volume, L"/MEDIAPRO.XML");
            // One megabyte, taken in a single Read call: splitting the read could mix two
            // generations of the text, which would then look like an error.
            std::vector<char> text(1 << 20);
            std::uint32_t n = 0;
            mediaPro->Read(text.data(), static_cast<std::uint32_t>(text.size()), &n);
            volume->CloseHandle(mediaPro);
            const std::string whole(text.data(), n);
            // A whole text begins with the XML declaration and has the closing tag of the root;
            // missing either one means the read met a text half replaced.
            if (whole.find("<?xml") != 0 || whole.find("</MediaProfile>") == std::string::npos)
                repeated.push_back(L"partial MEDIAPRO.XML");
            ++searches;
        } catch (const std::exception& e) {
            const std::string text = e.what();
            repeated.push_back(std::wstring(text.begin(), text.end()));
            ++searches;
        }
    });
    std::string failure;
    try {
        // Each round follows the writer's order, files and index first and the notification after
        // them, and ends with C0002 gone, so the next round starts from the same state.
        for (int round = 0; round < 200; ++round) {
            recordClip(second);
            writeIndex({first, second});
            volume->NotifyCreateFile(0, L"/Clip/C0002.MXF");
            drop("KESTO/CLPR/C0002");
            writeIndex({first});
            volume->NotifyDeleteFile(0, L"/Clip/C0002.MXF");
        }
        // The rounds may be over before the other thread has run at all; waiting for one finished
        // pass makes sure there was a reader. Failed passes are counted too, so an exception there
        // cannot make this wait endless.
        while (searches.load() == 0)
            std::this_thread::yield();
    } catch (const std::exception& e) {
        // The exception is kept instead of passed on, because destroying a thread that is still
        // joinable calls std::terminate. The text is checked after join().
        failure = e.what();
    }
    done = true;
    reader.join();
    EXPECT_EQ(failure, "");
    EXPECT_EQ(repeated, std::vector<std::wstring>{});
    // The last round deleted C0002, so only the first clip may be left, whatever the interleaving
    // was.
    EXPECT_EQ(list(*volume, L"/Clip/*"), (Names{L"C0001.MXF", L"C0001M01.XML"}));
}

// The writer's own tools: a volume recorded clip by clip, changed with the volume functions.
class RecordedNotifyTest : public ::testing::Test {
protected:
    static std::string shell(const std::string& command) { return reader_api_test::shellOutput(command); }
    // Single quotes keep blanks in the path from splitting the argument; the path itself must not
    // contain a single quote.
    std::string quoted(const std::filesystem::path& path) const { return "'" + path.string() + "'"; }
    std::string volumeTool(const std::string& command, const std::string& args) const
    {
        // Error output is dropped, so the tests can compare the tool's result line as a whole.
        return shell(std::string(VNT_VOLUME) + " " + command + " " + quoted(m_root) + " " + args + " 2>/dev/null");
    }
    std::string record() const
    {
        // Each call records the same stream as a further clip: the first call gives C0001, the
        // second C0002.
        return shell(std::string(VNT_RECORD_TOOL) + " --writer --volume " + quoted(m_root) + " " + quoted(m_stream));
    }

    void SetUp() override
    {
        // The volume gets a folder of its own, so the source and the rewrapped stream written
        // beside it do not end up on the disc.
        m_root = m_folder.path() / "vol";
        ASSERT_EQ(shell(std::string(RVUDFCTL) + " make " + quoted(m_root) +
                        " zone0_blocks=16384 zone1_blocks=524288 zone2_blocks=524288"), "");
        ASSERT_EQ(volumeTool("init", "--kesto-id 00112233445566778899AABBCCDDEEFF --clips 0"),
                  "result=0x00000000 kestoId=00112233445566778899AABBCCDDEEFF clips=0\n");
        // Two seconds at 25 frames, so 50 frames of video, with one sine tone split into two
        // separate audio streams.
        std::string arguments = "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 2"
                                " -filter_complex \"[1:a]asplit=2[a0][a1]\" -map 0:v -map \"[a0]\" -map \"[a1]\""
                                " -c:a pcm_s24le -c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M"
                                " -bufsize 17825792 -flags +ildct+ilme -top 1 -g 12 -bf 2";
        const std::filesystem::path source = klvmxf_testing::writeFfmpegFile(m_folder, "hd.mxf", arguments);
        // The recorder is fed the rewrapped file, not the one ffmpeg wrote.
        m_stream = m_folder.path() / "hd.rewrap.mxf";
        shell(std::string(VNT_REWRAP_TOOL) + " " + quoted(source) + " " + quoted(m_stream));
    }

    klvmxf_testing::TemporaryFolder m_folder;
    std::filesystem::path m_root;
    std::filesystem::path m_stream;
};

TEST_F(RecordedNotifyTest, RecordedAndDeletedClipsFollowTheWriter)
{
    // The first clip is recorded before the volume is opened, so that C0002 below is the one that
    // has to come in through a notification.
    const std::string first = record();
    ASSERT_NE(first.find("result=0x00000000 repair=0 truncate=0"), std::string::npos) << first;
    _SystemProf_Param params;
    std::memset(&params, 0, sizeof params);
    params.namingMode = OSKO_NAMING_MODE_CANONICAL;
    const auto volume = FileStructureManager::create(nullptr, m_root.wstring(), &params);
    const auto names = [&](const std::wstring& pattern) { return searchNames(*volume, pattern); };
    const auto read = [&](const std::wstring& path) {
        const auto reader = volume->CreateFile(path, kGenericRead, 0, nullptr, kOpenExisting, 0, nullptr);
        // The buffer is sized from the reader's own file size, and the result is cut to the bytes
        // actually delivered, so a short read shows up in the comparison.
        std::string bytes(static_cast<std::size_t>(reader->GetFileSize()), '\0');
        std::uint32_t n = 0;
        reader->Read(&bytes[0], static_cast<std::uint32_t>(bytes.size()), &n);
        volume->CloseHandle(reader);
        return bytes.substr(0, n);
    };
    ASSERT_EQ(names(L"/Clip/*.MXF"), (Names{L"C0001.MXF"}));

    const std::string second = record();
    ASSERT_NE(second.find("result=0x00000000 repair=0 truncate=0"), std::string::npos) << second;
    volume->NotifyCreateFile(0, L"/Clip/C0002.MXF");
    EXPECT_EQ(names(L"/Clip/*.MXF"), (Names{L"C0001.MXF", L"C0002.MXF"}));
    EXPECT_EQ(names(L"/KESTO/CLPR/*"), (Names{L"C0001", L"C0002"}));
    // The view must serve the index the recorder has just rewritten, not the copy cached when the
    // volume was opened.
    EXPECT_EQ(read(L"/INDEX.XML"), klvmxf_testing::readFile(m_root / "KESTO" / "INDEX.XML"));
    EXPECT_NE(read(L"/MEDIAPRO.XML").find("C0002"), std::string::npos);

    // The label is changed without any notification. The view picks it up only when the clip
    // deletion below makes it read DISCMETA.XML again, which the label check at the end relies on.
    ASSERT_EQ(volumeTool("label", "Studio"), "result=0x00000000 repair=0\n");
    ASSERT_EQ(volumeTool("lock-clip", "C0001 off"), "result=0x00000000 repair=0\n");
    const std::string deleted = volumeTool("delete-clip", "C0001");
    ASSERT_NE(deleted.find("result=0x00000000 repair=0"), std::string::npos) << deleted;
    // The notification comes after the tool has finished, so the clip's files and its index entry
    // are already gone when the view is told.
    volume->NotifyDeleteFile(0, L"/Clip/C0001.MXF");
    EXPECT_EQ(names(L"/Clip/*.MXF"), (Names{L"C0002.MXF"}));
    EXPECT_EQ(names(L"/KESTO/CLPR/*"), (Names{L"C0002"}));
    // DISCINFO.XML is cached as the disc has it now, or not at all.
    const auto discInfo = volume->getVMC()->getCache(PATH::RLADiscinfoPath(L""));
    const std::filesystem::path discInfoFile = m_root / "KESTO" / "DISCINFO.XML";
    // Presence is compared first: a cached copy of a file that is no longer there is as wrong as a
    // missing entry for one that is. The bytes are compared only when there is an entry.
    EXPECT_EQ(discInfo != nullptr, std::filesystem::exists(discInfoFile));
    if (discInfo) {
        EXPECT_EQ(std::string(discInfo->getBuffer(), discInfo->getSize()), klvmxf_testing::readFile(discInfoFile));
    }
    std::wstring label;
    volume->GetVolumeLabel(label);
    EXPECT_EQ(label, L"Studio");
    const std::string mediaPro = read(L"/MEDIAPRO.XML");
    EXPECT_EQ(mediaPro.find("C0001"), std::string::npos);
    EXPECT_NE(mediaPro.find("C0002"), std::string::npos);
}

} // namespace notify_create_delete_test
