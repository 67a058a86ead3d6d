// The change notifications end to end: a volume the writer's tools record and change, told to the
// read-only view through the OSKO_Notify* entry points and looked at through the reader API.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <klvmxf_testing/Ffmpeg.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/OSKOReaderAPI.h>

#include "reader_api_test_support.h"

namespace {

using reader_api_test::e2eLastErrorIs;
using reader_api_test::e2eNarrow;
using reader_api_test::e2eQuoted;
using reader_api_test::e2eRead;
using reader_api_test::shellOutput;
using reader_api_test::e2eWrite;
using reader_api_test::lastMessage;

namespace fs = std::filesystem;
using NvNames = std::set<std::wstring>;

// Access and disposition arguments for OSKO_CreateFile, with the values Win32 gives GENERIC_READ
// and OPEN_EXISTING.
constexpr std::uint32_t kNvGenericRead = 0x80000000u;
constexpr std::uint32_t kNvOpenExisting = 3;

// The material UMID of a clip or edit list, as INDEX.XML gives it.
std::string nvUmid(const std::string& index, const std::string& idAttribute, const std::string& id)
{
    // A regular expression stands in for an XML parser here. Because [^>]* cannot cross the end of
    // a tag, the ID and the umid must belong to the same element, with the ID attribute first.
    // Both arguments go into the pattern unescaped, so they must hold no regex metacharacters; the
    // ID attributes and clip or edit list numbers used below hold none.
    std::smatch found;
    const std::regex element("<[a-z]+ [^>]*" + idAttribute + "=\"" + id + "\"[^>]*umid=\"([0-9A-F]+)\"");
    // The first match wins. An ID that is absent gives an empty string, so a caller that builds a
    // file from the result should check it first.
    return std::regex_search(index, found, element) ? found[1].str() : std::string();
}

// Local time to the second, in the form that createdAt has in MEDIAPRO.XML. Each field has a fixed
// width and the largest unit comes first, so comparing two of these strings as text compares the
// times.
std::string nvLocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // The format yields 19 characters and a terminator, well within the 32.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Each test works on its own copy of the volume recorded here, so what one test deletes or renames
// cannot reach another. The usual order inside a test is to open the copy, let a tool change the
// files on disk, send the matching notification, and then compare what list and readAll show with
// the files.
class NotifyVolumeTest : public ::testing::Test {
protected:
    // Recorded once: clip C0001 of a two-second 1080i MPEG-2 HD stream with eight channels, and
    // edit list E0001 that refers to it.
    static void SetUpTestSuite()
    {
        // Held by pointer so that the folder lives from suite set-up to tear-down and not until
        // the static objects of the program are destroyed.
        s_folder = new klvmxf_testing::TemporaryFolder;
        s_base = s_folder->path() / "base";
        reader_api_test::e2eMakeVolume(s_base, RVUDFCTL, VNT_VOLUME);
        // A fatal assertion in a helper returns only from that helper. Without this check the
        // set-up would go on and record onto a volume that was not made.
        if (HasFatalFailure())
            return;
        s_stream = reader_api_test::e2eWriteHdStream(*s_folder, VNT_REWRAP_TOOL);
        record(s_base);
        // The recorder chose the UMID, so it is read back from the index it wrote.
        const std::string clip = nvUmid(e2eRead(s_base / "KESTO" / "INDEX.XML"), "clipId", "C0001");
        ASSERT_FALSE(clip.empty());
        const fs::path smil = s_folder->path() / "e.smi";
        // The edit list's own UMID is 26 fixed digits and 38 times 'A', 64 hex digits or 32 bytes
        // in all. The index gives the clip's UMID without its leading 20 digits, which is why the
        // ref puts them in front. At 25 frames a second, clipEnd 00:00:01:00 takes the first
        // second of the two-second clip.
        e2eWrite(smil, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<smil umid=\"060A2B340101010501010D4313" +
                          std::string(38, 'A') +
                          "\" xmlns=\"urn:schemas-merid:edl:ver.2.00:editList\">\n<body>\n<par>\n"
                          "<ref src=\"urn:smpte:umid:060A2B34010101050101" + clip +
                          "\" clipBegin=\"smpte-25=00:00:00:00\" clipEnd=\"smpte-25=00:00:01:00\" "
                          "begin=\"smpte-25=00:00:00:00\"/>\n</par>\n</body>\n</smil>\n");
        // The whole result line is compared because the tests below rely on the edit list having
        // been given the name E0001.
        ASSERT_EQ(tool(s_base, "rewrite-edl", "'' " + e2eQuoted(smil) + " --mode 1"),
                  "result=0x00000000 repair=0 edl=E0001\n");
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }

    // The tool's result line (the metadata libraries report on standard output before it).
    static std::string tool(const fs::path& root, const std::string& command, const std::string& args)
    {
        // The root is quoted here but args enters the shell command as it is, so the caller quotes
        // any path in it.
        const std::string out =
            shellOutput("{ " + std::string(VNT_VOLUME) + " " + command + " " + e2eQuoted(root) + " " + args + "; }");
        // Taking the last "result=" drops whatever was printed earlier. With no result line at
        // all, the full output is returned, so that the failing comparison in the test shows what
        // the tool said.
        const std::size_t result = out.rfind("result=");
        return result == std::string::npos ? out : out.substr(result);
    }
    // Each call adds one clip with the next number: the base volume gets C0001, and a copy of it
    // then gets C0002. Needs s_stream, so it can run only after the stream has been written.
    static void record(const fs::path& root) { reader_api_test::e2eRecord(root, VNT_RECORD_TOOL, s_stream); }

    static fs::path copyOfBase(const std::string& name)
    {
        // The name must differ from test to test, since all copies are made for the same temporary
        // folder.
        return reader_api_test::e2eCopyVolume(s_base, *s_folder, name);
    }

    static OSKO_HANDLE open(const fs::path& root, std::int32_t mode)
    {
        // Mode 1 shows clips and edit lists under their IDs, as in C0001.MXF. Mode 2 shows them
        // under their aliases, as in Morning.MXF. A failed open gives -1, which the tests check.
        return reader_api_test::e2eOpen(root, mode);
    }

    // The names of a search; each name must come once.
    static NvNames list(OSKO_HANDLE volume, const std::wstring& pattern)
    {
        return reader_api_test::e2eList(volume, pattern, true);
    }

    // The bytes a reader gives until it gives none (at most 64 MiB).
    static std::string readAll(OSKO_HANDLE volume, const std::wstring& path)
    {
        const OSKO_HANDLE file =
            OSKO_CreateFile(volume, path.c_str(), kNvGenericRead, 1, nullptr, kNvOpenExisting, 0, nullptr);
        // This function returns a value, so a fatal assertion cannot be used in it. The failure is
        // recorded and the empty string lets the caller's own comparison run on.
        if (file == -1) {
            ADD_FAILURE() << e2eNarrow(path) << ": " << OSKO_GetLastError() << e2eNarrow(lastMessage());
            return {};
        }
        std::string bytes;
        char chunk[65536];
        std::uint32_t got = 0;
        // A failed read and a read of zero bytes both end the loop, so an early stop shows up as a
        // difference when the caller compares contents. The size is checked before each read,
        // which stops a reader that never reports its end: with full chunks of 65536 bytes, after
        // 1024 reads.
        while (bytes.size() < (std::size_t{64} << 20) && OSKO_ReadFile(file, chunk, sizeof chunk, &got) && got > 0)
            bytes.append(chunk, got);
        EXPECT_EQ(OSKO_CloseHandle(file), OSKO_TRUE) << e2eNarrow(lastMessage());
        return bytes;
    }

    // Every name the tree shows below the root, with its folder.
    static NvNames tree(OSKO_HANDLE volume)
    {
        NvNames all;
        // The pattern is stored with each name because one file can be shown in two folders:
        // DISCMETA.XML appears under the root and under /KESTO. Without the prefix the set would
        // merge the two, and losing one of them would go unnoticed. Only names are compared this
        // way, not contents.
        for (const wchar_t* pattern : {L"/*", L"/Clip/*", L"/Sub/*", L"/Edit/*", L"/KESTO/*", L"/KESTO/CLPR/*/*",
                                       L"/KESTO/EDTR/*/*"}) {
            for (const std::wstring& name : list(volume, pattern))
                all.insert(std::wstring(pattern) + L" " + name);
        }
        return all;
    }

    // GoogleTest makes a new fixture object for each test, so what the tests share has to be
    // static. SetUpTestSuite fills these and the tests only read them.
    static klvmxf_testing::TemporaryFolder* s_folder;
    static fs::path s_base;
    static fs::path s_stream;
};

klvmxf_testing::TemporaryFolder* NotifyVolumeTest::s_folder = nullptr;
fs::path NotifyVolumeTest::s_base;
fs::path NotifyVolumeTest::s_stream;

// A search and an index reader are opened before the first notification and used after it, so the
// test also covers handles that live across a change of the tree.
TEST_F(NotifyVolumeTest, ARecordedClipAppearsAndADeletedOneGoesWithItsEditLists)
{
    const fs::path root = copyOfBase("create-delete");
    const OSKO_HANDLE volume = open(root, 1);
    ASSERT_NE(volume, -1) << e2eNarrow(lastMessage());
    // The edit list must be visible now, or its absence after the deletion would prove nothing.
    ASSERT_EQ(list(volume, L"/Edit/*"), (NvNames{L"E0001E01.SMI", L"E0001M01.XML"}));

    _OSKO_FIND_DATA fd;
    // The search stops after its first name and stays open; its next step comes after C0002 has
    // been told.
    const OSKO_HANDLE search = OSKO_FindFirstFile(volume, L"/Clip/*.MXF", &fd);
    ASSERT_NE(search, -1);
    EXPECT_EQ(std::wstring(fd.FileName), L"C0001.MXF");
    const OSKO_HANDLE oldIndex =
        OSKO_CreateFile(volume, L"/INDEX.XML", kNvGenericRead, 1, nullptr, kNvOpenExisting, 0, nullptr);
    ASSERT_NE(oldIndex, -1);

    record(root);
    // Taken after the recording has finished, so the two times enclose the notification alone and
    // createdAt has to fall between them.
    const std::string before = nvLocalNow();
    ASSERT_EQ(OSKO_NotifyCreateFile(volume, 0, L"/Clip/C0002.MXF"), OSKO_TRUE) << e2eNarrow(lastMessage());
    const std::string after = nvLocalNow();

    EXPECT_EQ(list(volume, L"/Clip/*.MXF"), (NvNames{L"C0001.MXF", L"C0002.MXF"}));
    const std::string index = e2eRead(root / "KESTO" / "INDEX.XML");
    // The view's root INDEX.XML must be the one in KESTO, byte for byte, including the new clip.
    EXPECT_EQ(readAll(volume, L"/INDEX.XML"), index);
    const std::string mediapro = readAll(volume, L"/MEDIAPRO.XML");
    const std::string clip2 = nvUmid(index, "clipId", "C0002");
    ASSERT_FALSE(clip2.empty());
    EXPECT_NE(mediapro.find(clip2), std::string::npos) << mediapro;
    std::smatch created;
    ASSERT_TRUE(std::regex_search(mediapro, created, std::regex("createdAt=\"([0-9T:-]{19})")));
    // The pattern captures exactly 19 characters, leaving out anything after the seconds, so both
    // sides have equal width and text order is time order. Both bounds are inclusive, as the call
    // may start and end within one second.
    EXPECT_LE(before, created[1].str());
    EXPECT_GE(after, created[1].str());
    // The search begun before goes on with the new clip; the reader of the replaced index is refused.
    EXPECT_EQ(OSKO_FindNextFile(search, &fd), OSKO_TRUE);
    EXPECT_EQ(std::wstring(fd.FileName), L"C0002.MXF");
    EXPECT_EQ(OSKO_FindClose(search), OSKO_TRUE);
    char byte = 0;
    std::uint32_t got = 0;
    EXPECT_EQ(OSKO_ReadFile(oldIndex, &byte, 1, &got), OSKO_FALSE);
    EXPECT_EQ(OSKO_GetLastError(), OSKO_ERROR_ACCESS_DENIED) << e2eNarrow(lastMessage());
    // The refusal concerns reading only. The handle is still in use and has to be closed like any
    // other.
    EXPECT_EQ(OSKO_CloseHandle(oldIndex), OSKO_TRUE);

    // The writer deletes C0001, and with it E0001 that refers to it.
    ASSERT_EQ(tool(root, "lock-clip", "C0001 off --mode 1"), "result=0x00000000 repair=0\n");
    // The clip is unlocked before it is deleted. The result line also names the edit list that
    // went with it.
    ASSERT_EQ(tool(root, "delete-clip", "C0001 --mode 1"), "result=0x00000000 repair=0 edl=E0001 deleted with it\n");
    // The notification names the clip alone. That E0001 is gone as well is something the view has
    // to work out for itself, which the checks on /Edit and /KESTO/EDTR confirm.
    ASSERT_EQ(OSKO_NotifyDeleteFile(volume, 0, L"/Clip/C0001.MXF"), OSKO_TRUE) << e2eNarrow(lastMessage());
    EXPECT_EQ(list(volume, L"/Clip/C0001*"), NvNames{});
    EXPECT_EQ(list(volume, L"/Sub/C0001*"), NvNames{});
    EXPECT_EQ(list(volume, L"/KESTO/CLPR/*"), NvNames{L"C0002"});
    EXPECT_EQ(list(volume, L"/Edit/*"), NvNames{});
    EXPECT_EQ(list(volume, L"/KESTO/EDTR/*"), NvNames{});
    EXPECT_EQ(readAll(volume, L"/DISCMETA.XML"), e2eRead(root / "KESTO" / "DISCMETA.XML"));
    EXPECT_EQ(OSKO_CloseVolume(volume), OSKO_TRUE);
}

// Three stages build on one another on the same open volume: a new alias file, a clip recorded and
// then renamed, and a deletion reported as failed. Reordering them changes which names the later
// stages can use.
TEST_F(NotifyVolumeTest, RenamesFollowTheWriterInTheAliasNamingMode)
{
    const fs::path root = copyOfBase("rename");
    const OSKO_HANDLE volume = open(root, 2);
    ASSERT_NE(volume, -1) << e2eNarrow(lastMessage());

    // ALIAS.XML rewritten to give C0001 and E0001 aliases. (The writer keys aliases by material
    // UMID, and the clips recorded here share their stream's: C0001 gets its alias while it is
    // the only clip.)
    const std::string index = e2eRead(root / "KESTO" / "INDEX.XML");
    const fs::path aliasFile = s_folder->path() / "alias.xml";
    // Each alias entry pairs an ID with the UMID the index holds for it, so both UMIDs are taken
    // from this copy's own index.
    e2eWrite(aliasFile, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<aliasList "
                       "xmlns=\"urn:schemas-merid:aliasList:ver.1.00\" kestoIdRef=\"00112233445566778899AABBCCDDEEFF\">"
                       "<clipTable><alias clipId=\"C0001\" umid=\"" + nvUmid(index, "clipId", "C0001") +
                           "\" value=\"Morning\"/></clipTable><editlistTable><alias editlistId=\"E0001\" umid=\"" +
                           nvUmid(index, "editlistId", "E0001") + "\" value=\"Cut\"/></editlistTable></aliasList>\n");
    ASSERT_EQ(tool(root, "rewrite-alias", e2eQuoted(aliasFile)), "result=0x00000000 repair=0\n");
    // Telling the view about ALIAS.XML is enough to rename everything it shows: the files of C0001
    // turn into Morning.MXF and MorningM01.XML, and those of E0001 into Cut.SMI and CutM01.XML.
    ASSERT_EQ(OSKO_NotifyCreateFile(volume, 0, L"/ALIAS.XML"), OSKO_TRUE) << e2eNarrow(lastMessage());
    EXPECT_EQ(list(volume, L"/Clip/*"), (NvNames{L"Morning.MXF", L"MorningM01.XML"}));
    EXPECT_EQ(list(volume, L"/Edit/*"), (NvNames{L"Cut.SMI", L"CutM01.XML"}));
    EXPECT_EQ(readAll(volume, L"/ALIAS.XML"), e2eRead(root / "KESTO" / "ALIAS.XML"));

    // The writer records C0002 and renames it Take2: the clip becomes C5000 with that alias.
    record(root);
    // C0002 has no alias yet, so even in mode 2 it is told under its ID.
    ASSERT_EQ(OSKO_NotifyCreateFile(volume, 0, L"/Clip/C0002.MXF"), OSKO_TRUE) << e2eNarrow(lastMessage());
    ASSERT_EQ(tool(root, "lock-clip", "C0002 off --mode 2"), "result=0x00000000 repair=0\n");
    ASSERT_EQ(tool(root, "rename-clip", "C0002 Take2 --mode 2"), "result=0x00000000 repair=0\n");
    // Both paths are the names shown in /Clip, before and after. The new ID C5000 is not passed,
    // so the view has to find it from the writer's files.
    ASSERT_EQ(OSKO_NotifyMoveFile(volume, 0, L"/Clip/C0002.MXF", L"/Clip/Take2.MXF"), OSKO_TRUE)
        << e2eNarrow(lastMessage());
    const NvNames clips = list(volume, L"/Clip/*");
    EXPECT_EQ(clips.count(L"Take2.MXF"), 1u);
    EXPECT_EQ(clips.count(L"Take2M01.XML"), 1u);
    for (const std::wstring& name : clips)
        EXPECT_NE(name.substr(0, 5), L"C0002");
    // Folders under /KESTO/CLPR keep the clip IDs in the alias mode too, which makes the change
    // from C0002 to C5000 visible here.
    EXPECT_EQ(list(volume, L"/KESTO/CLPR/*"), (NvNames{L"C0001", L"C5000"}));
    EXPECT_EQ(readAll(volume, L"/Clip/Take2M01.XML"), e2eRead(root / "KESTO/CLPR/C5000/C5000M01.XML"));

    // A failed deletion marks Take2, and the volume refuses every notification until it is opened
    // again.
    ASSERT_EQ(OSKO_NotifyDeleteFile(volume, 0x87000001, L"/Clip/Take2.MXF"), OSKO_TRUE) << e2eNarrow(lastMessage());
    // The nonzero status passed above says that the writer's deletion failed. That notification is
    // itself accepted; its effect is that the clip can no longer be opened.
    EXPECT_EQ(OSKO_CreateFile(volume, L"/Clip/Take2.MXF", kNvGenericRead, 1, nullptr, kNvOpenExisting, 0, nullptr),
              -1);
    EXPECT_TRUE(e2eLastErrorIs(OSKO_ERROR_ACCESS_DENIED, L"/Clip/Take2.MXF is corrupt")) << e2eNarrow(lastMessage());
    // Taken after the clip was marked, so the later comparison covers just the two refused calls.
    const NvNames shown = tree(volume);
    EXPECT_EQ(OSKO_NotifySetVolumeLabel(volume, 0, L"x"), OSKO_FALSE);
    EXPECT_TRUE(e2eLastErrorIs(OSKO_ERROR_ACCESS_DENIED, L"volume is corrupt")) << e2eNarrow(lastMessage());
    EXPECT_EQ(OSKO_NotifyMoveFile(volume, 0, L"/Clip/Take2.MXF", L"/Clip/Take3.MXF"), OSKO_FALSE);
    EXPECT_TRUE(e2eLastErrorIs(OSKO_ERROR_ACCESS_DENIED, L"volume is corrupt")) << e2eNarrow(lastMessage());
    EXPECT_EQ(tree(volume), shown);
    EXPECT_EQ(OSKO_CloseVolume(volume), OSKO_TRUE);

    // Nothing was deleted on disk, only reported, so a fresh open reads C5000 as before. The
    // corrupt mark belonged to the closed view.
    const OSKO_HANDLE again = open(root, 2);
    ASSERT_NE(again, -1) << e2eNarrow(lastMessage());
    EXPECT_EQ(readAll(again, L"/Clip/Take2M01.XML"), e2eRead(root / "KESTO/CLPR/C5000/C5000M01.XML"));
    // The same call was refused before the reopening; its success shows that the new view takes
    // notifications again.
    EXPECT_EQ(OSKO_NotifySetVolumeLabel(again, 0, L"x"), OSKO_TRUE) << e2eNarrow(lastMessage());
    EXPECT_EQ(OSKO_CloseVolume(again), OSKO_TRUE);
}

// The volume is opened while DISCMETA.XML is missing, so both the label and the file itself can
// only come from the notification's reading of the disc.
TEST_F(NotifyVolumeTest, TheLabelIsReadBackFromTheDiscMeta)
{
    const fs::path root = copyOfBase("label");
    const fs::path discMeta = root / "KESTO" / "DISCMETA.XML";
    const std::string kept = e2eRead(discMeta);
    fs::remove(discMeta);
    const OSKO_HANDLE volume = open(root, 1);
    ASSERT_NE(volume, -1) << e2eNarrow(lastMessage());
    EXPECT_EQ(list(volume, L"/DISCMETA.XML"), NvNames{});

    // The old contents go back first, and the label tool then works on that file.
    e2eWrite(discMeta, kept);
    ASSERT_EQ(tool(root, "label", "Evening"), "result=0x00000000 repair=0\n");
    // The text passed differs from the label on disc on purpose. If the view merely stored its
    // argument, the next check would find "not this" and not "Evening".
    ASSERT_EQ(OSKO_NotifySetVolumeLabel(volume, 0, L"not this"), OSKO_TRUE) << e2eNarrow(lastMessage());
    wchar_t label[32] = {};
    EXPECT_EQ(OSKO_GetVolumeLabel(volume, label, 32, nullptr), OSKO_TRUE);
    EXPECT_EQ(std::wstring(label), L"Evening");
    EXPECT_EQ(list(volume, L"/DISCMETA.XML"), NvNames{L"DISCMETA.XML"});
    EXPECT_EQ(list(volume, L"/KESTO/DISCMETA.XML"), NvNames{L"DISCMETA.XML"});
    EXPECT_EQ(readAll(volume, L"/DISCMETA.XML"), e2eRead(discMeta));
    EXPECT_EQ(OSKO_CloseVolume(volume), OSKO_TRUE);
}

TEST_F(NotifyVolumeTest, RefusedNotificationsLeaveTheTreeAsItWas)
{
    const OSKO_HANDLE volume = open(copyOfBase("refusals"), 1);
    ASSERT_NE(volume, -1) << e2eNarrow(lastMessage());
    const NvNames shown = tree(volume);
    // The calls are kept as functions so that each runs inside its own trace and its last error is
    // read before the next call can replace it.
    struct Refusal {
        std::function<OSKO_BOOL()> call;
        std::wstring message; // the text, or its beginning when it ends in a blank
    };
    // ALIAS.XML may be told as created, but INDEX.XML may not. Paths with ".." are refused
    // although their last part looks like a clip name, and for a move the message names the source
    // path. The zero status appears in the text as OSKO_ERROR_NONE.
    const std::vector<Refusal> refusals = {
        {[&] { return OSKO_NotifyCreateFile(volume, 0, L"/INDEX.XML"); },
         L"unexpected filename \"/INDEX.XML\" (result status == OSKO_ERROR_NONE)"},
        {[&] { return OSKO_NotifyCreateDirectory(volume, 0, L"/KESTO/CMPTR/"); }, L"unexpected directoryname "},
        {[&] { return OSKO_NotifyCreateFile(volume, 0, nullptr); }, L"null filename"},
        {[&] { return OSKO_NotifyDeleteFile(volume, 0, L"/Clip/../../C0001.MXF"); },
         L"unexpected filename \"/Clip/../../C0001.MXF\" (result status == OSKO_ERROR_NONE)"},
        {[&] { return OSKO_NotifyMoveFile(volume, 0, L"/Clip/../../C0001.MXF", L"/Clip/C0009.MXF"); },
         L"unexpected filename \"/Clip/../../C0001.MXF\" (result status == OSKO_ERROR_NONE)"},
        {[&] { return OSKO_NotifyMoveFile(volume, 0, L"/Component/P0001.MXF", L"/Component/P0002.MXF"); },
         L"unexpected filename \"/Component/P0001.MXF\" (result status == OSKO_ERROR_NONE)"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(e2eNarrow(refusal.message));
        EXPECT_EQ(refusal.call(), OSKO_FALSE);
        EXPECT_EQ(OSKO_GetLastError(), OSKO_ERROR_INVALID_PARAMETER);
        const std::wstring text = lastMessage();
        // A complete message must be followed by its closing bracket. One that ends in a blank is
        // only a beginning, so "unexpected directoryname " is matched as " (unexpected
        // directoryname " with whatever path follows.
        EXPECT_EQ(text.find(L" (" + refusal.message + (refusal.message.back() == L' ' ? L"" : L")")), 0u)
            << e2eNarrow(text);
    }
    EXPECT_EQ(tree(volume), shown);
    // A refused argument does not mark the volume corrupt, unlike the failed deletion in the
    // rename test, so a valid notification still succeeds.
    EXPECT_EQ(OSKO_NotifySetVolumeLabel(volume, 0, L"x"), OSKO_TRUE) << e2eNarrow(lastMessage());
    EXPECT_EQ(OSKO_CloseVolume(volume), OSKO_TRUE);
}

// The writer's files with and without clip C0002 are swapped in and out, each change told to the
// view, while another thread searches and reads the media profile.
TEST_F(NotifyVolumeTest, NotificationsAndSearchesRunSideBySide)
{
    const fs::path root = copyOfBase("threads");
    const fs::path kesto = root / "KESTO";
    const fs::path stash = s_folder->path() / "threads-stash";
    fs::remove_all(stash);
    // fs::copy_file does not create folders, so the two that hold the saved states must exist
    // before save runs.
    fs::create_directories(stash / "with");
    fs::create_directories(stash / "without");
    // These files are copied for each state. The clip's own folder is moved in and out separately.
    const std::vector<std::string> managed = {"INDEX.XML", "INDEX.BUP", "DISCMETA.XML"};
    const auto save = [&](const char* state) {
        for (const std::string& name : managed)
            fs::copy_file(kesto / name, stash / state / name, fs::copy_options::overwrite_existing);
    };
    const auto restore = [&](const char* state) {
        for (const std::string& name : managed)
            fs::copy_file(stash / state / name, kesto / name, fs::copy_options::overwrite_existing);
    };
    // The order matters: the state without C0002 can only be saved before the recording adds it.
    // Afterwards the volume is put back to that state, which is the one it is opened in.
    save("without");
    record(root);
    save("with");
    // Renaming moves the whole folder without copying the media, but needs both places on the same
    // file system.
    fs::rename(kesto / "CLPR" / "C0002", stash / "C0002");
    restore("without");

    const OSKO_HANDLE volume = open(root, 1);
    ASSERT_NE(volume, -1) << e2eNarrow(lastMessage());
    // These two are touched by both threads, hence atomic.
    std::atomic<bool> done{false};
    std::atomic<int> searches{0};
    // C0001 is in both states, so it must be in the media profile whatever the main thread has
    // just told. From here to the join the main thread uses no fatal assertion: an early return
    // would destroy a joinable thread and end the program.
    std::thread reader([&] {
        while (!done) {
            list(volume, L"/Clip/*");
            const std::string mediapro = readAll(volume, L"/MEDIAPRO.XML");
            EXPECT_NE(mediapro.find("C0001"), std::string::npos);
            ++searches;
        }
    });
    bool told = true;
    // The first refusal ends the loop, so one fault is not reported up to 200 times.
    for (int i = 0; i < 200 && told; ++i) {
        // The folder returns before the index that lists it, and both are in place before the
        // notification is sent.
        fs::rename(stash / "C0002", kesto / "CLPR" / "C0002");
        restore("with");
        told = OSKO_NotifyCreateFile(volume, 0, L"/Clip/C0002.MXF") == OSKO_TRUE;
        EXPECT_TRUE(told) << i << e2eNarrow(lastMessage());
        fs::rename(kesto / "CLPR" / "C0002", stash / "C0002");
        restore("without");
        // If the creation was refused, the deletion is not told, because && stops at the false
        // value.
        told = told && OSKO_NotifyDeleteFile(volume, 0, L"/Clip/C0002.MXF") == OSKO_TRUE;
        EXPECT_TRUE(told) << i << e2eNarrow(lastMessage());
    }
    // Must come before the join, since the reader loops until it sees the flag.
    done = true;
    reader.join();
    // Without at least one full pass of the reader the test would have shown nothing about running
    // side by side.
    EXPECT_GT(searches.load(), 0);
    EXPECT_EQ(list(volume, L"/Clip/*.MXF"), NvNames{L"C0001.MXF"});
    EXPECT_EQ(OSKO_CloseVolume(volume), OSKO_TRUE);
}

} // namespace
