// Rename, deletion and lock of clips on emulated volumes written by vnt_volume init: each kind of
// rename, the refusals that change nothing, edit lists and aliases that go with a deleted clip,
// locks by id and alias, names that must never become paths, a failure at any block allocation of
// an update, repaired, and two volumes that keep the settings each was opened with.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <NALOKQE/ClipTableInfo.h>
#include <NALOKQE/IndexFile.h>
#include <NALOKQE/VolumeSettings.h>
#include <NRTFileIO/NRTMetaFileProvider.h>
#include <OSKOCOREAPI/Win32Shims.h>
#include <VolumeManager/VolumeManager.h>
#include <VolumeManager/ContentsRules.h>
#include <VolumeManager/VolumeManagerImpl.h>
#include <rvudf/rvudf.h>

#include "../../Common/tests/immutable_flag.h"
#include "../../Common/tests/kesto_volume_fixture.h"
#include "../../Common/tests/paused_child.h"
#include "vnt_volume_run.h"

namespace {

using kesto_volume::widen;

const char kClipOpsKestoId[] = "00112233445566778899AABBCCDDEEFF";
constexpr KQE_RESULT kOpsNamingMode = 0x87000001;
constexpr KQE_RESULT kOpsInvalidName = 0x87000002;
constexpr KQE_RESULT kOpsNotFound = 0x8700000a;
constexpr KQE_RESULT kOpsExists = 0x8700000b;
constexpr KQE_RESULT kOpsLocked = 0x8700000c;
constexpr KQE_RESULT kOpsHasAlias = 0x8700000d;
constexpr KQE_RESULT kOpsNoReservedId = 0x87000016;
constexpr KQE_RESULT kOpsLockRefused = 0x87000018;

// An edit list of one 25p item, 100 frames of clip n of the volume, with the given UMID tail.
std::string clipOpsEditList(unsigned clip, char umidTail)
{
    char source[16];
    std::snprintf(source, sizeof source, "%02X%02X01", clip >> 8, clip & 0xFF);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<smil umid=\"060A2B340101010501010D4313" +
           std::string(38, umidTail) + "\" xmlns=\"urn:schemas-merid:edl:ver.2.00:editList\">\n<body>\n<par>\n"
           "<ref src=\"urn:smpte:umid:060A2B340101010501010D1313000000" + std::string(kClipOpsKestoId, 26) + source +
           "\" clipBegin=\"smpte-25=00:00:00:00\" clipEnd=\"smpte-25=00:00:04:00\" begin=\"smpte-25=00:00:00:00\"/>"
           "\n</par>\n</body>\n</smil>\n";
}

class ClipOperationsTest : public kesto_volume::KestoVolumeTest {
protected:
    void SetUp() override
    {
        KestoVolumeTest::SetUp();
        metaSetPrsCmpVer();
        OSKO_IDX_MAX_CLIP_NUM = 1200;
        IndexFile::clear();
        m_wroot = widen(m_root);
    }
    void TearDown() override
    {
        destroyNRTMetaFileProvider();
        IndexFile::clear();
        KestoVolumeTest::TearDown();
    }

    std::string tool(const std::string& command, const std::string& args)
    {
        std::string out;
        const std::string line = std::string(VNT_VOLUME) + " " + command + " '" + m_root + "' " + args + " 2>/dev/null";
        if (FILE* pipe = ::popen(line.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe))
                out += buffer;
            ::pclose(pipe);
        }
        return out;
    }
    // A fresh KESTO with `clips` clips of 25p.
    void volume(unsigned clips)
    {
        run("rm -rf '" + m_kesto + "' && rm -f '" + m_root + "/.rvudf/state'");
        settings({});
        const std::string out = tool("init", "--kesto-id " + std::string(kClipOpsKestoId) + " --clips " +
                                                 std::to_string(clips));
        ASSERT_EQ(out.rfind("result=0x00000000", 0), 0u) << out;
    }
    // An edit list through the volume manager: E000n in canonical naming, else an alias name.
    void editList(const std::string& name, unsigned clip, char umidTail)
    {
        // Beside the volume under a name of this test's own (the folder above is shared /tmp).
        const std::string path = m_root + ".edl_" + name + ".smi";
        std::ofstream(path) << clipOpsEditList(clip, umidTail);
        const bool canonical = name.size() == 5 && name[0] == 'E';
        const std::string out =
            tool("rewrite-edl", (canonical ? name + "E01" : name) + " '" + path + "' --mode " + (canonical ? "1" : "2"));
        std::remove(path.c_str());
        ASSERT_NE(out.find("result=0x00000000 repair=0 edl=E"), std::string::npos) << name << ": " << out;
    }
    void settings(const std::vector<std::string>& lines)
    {
        std::string error;
        ASSERT_TRUE(rvudf::makeVolume(m_root, lines, error)) << error;
    }

    NALOKQE::VolumeManagerStatus rename(const std::wstring& from, const std::wstring& to, _OSKO_NAMING_MODE mode = 2)
    {
        return NALOKQE::RenameClipFile(m_wroot, from, to, mode);
    }
    KQE_RESULT check() { return NALOKQE::CheckVolume(m_wroot).result; }

    // Every path under the test's folder with the bytes of its files.
    std::map<std::string, std::string> tree() const
    {
        std::map<std::string, std::string> out;
        FILE* pipe = ::popen(("cd '" + m_root + "' && find . -path ./.rvudf -prune -o -print").c_str(), "r");
        char line[1024];
        while (pipe && std::fgets(line, sizeof line, pipe)) {
            std::string path(line);
            path.pop_back();
            struct stat info {};
            const bool file = ::stat((m_root + "/" + path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
            out[path] = file ? read("../" + path) : "(folder)";
        }
        if (pipe)
            ::pclose(pipe);
        return out;
    }
    std::wstring aliasOf(const std::wstring& name)
    {
        ClipTableInfo table((m_wroot + L"/KESTO/").c_str());
        std::wstring id;
        return table.isExistArbitraryName(name, &id).second ? id : L"";
    }

    std::wstring m_wroot;
};

TEST_F(ClipOperationsTest, EachKindOfRenameAndTheRefusalsThatChangeNothing)
{
    volume(3);
    // Id to alias name: the clip moves to the first reserved id with all its files, and the table
    // finds the name in ALIAS.XML.
    ASSERT_EQ(rename(L"C0003", L"Take").result, 0u);
    EXPECT_EQ(names("CLPR"), (std::set<std::string>{"C0001", "C0002", "C5000"}));
    EXPECT_EQ(names("CLPR/C5000"), (std::set<std::string>{"C5000A01.MXF", "C5000A02.MXF", "C5000C01.SMI",
                                                          "C5000I01.PPN", "C5000M01.XML", "C5000R01.BIM",
                                                          "C5000S01.MXF", "C5000V01.MXF"}));
    EXPECT_NE(read("CLPR/C5000/C5000C01.SMI").find("C5000R01.BIM"), std::string::npos);
    EXPECT_EQ(aliasOf(L"Take"), L"C5000");
    EXPECT_EQ(check(), 0u);

    const std::map<std::string, std::string> before = tree();
    const struct {
        const wchar_t* from;
        const wchar_t* to;
        _OSKO_NAMING_MODE mode;
        KQE_RESULT result;
    } refusals[] = {
        {L"C0001", L"C0004", 1, kOpsNamingMode},  {L"C0001", L"C5001", 2, kOpsNamingMode},
        {L"C0001", L"C0002", 2, kOpsExists},      {L"C0009", L"C0004", 2, kOpsNotFound},
        {L"C5000", L"C0004", 2, kOpsHasAlias},    {L"C5000", L"Other", 2, kOpsHasAlias},
        {L"C0001", L"Take", 2, kOpsExists},       {L"Take", L"C0002", 2, kOpsExists},
        {L"Nobody", L"C0004", 2, kOpsNotFound},   {L"Nobody", L"Other", 2, kOpsNotFound},
        {L"C0001", L"C0000", 2, kOpsInvalidName}, {L"C0001", L"../C0001", 2, kOpsInvalidName},
        {L"C0001/x", L"C0004", 2, kOpsInvalidName},
    };
    for (const auto& r : refusals) {
        const NALOKQE::VolumeManagerStatus status = rename(r.from, r.to, r.mode);
        EXPECT_EQ(status.result, r.result) << r.from << L" -> " << r.to;
        EXPECT_EQ(status.repairStatus, 0);
    }
    EXPECT_EQ(tree(), before);

    // Alias to alias touches the alias list only; alias to id moves the clip back to an id.
    ASSERT_EQ(rename(L"Take", L"Shot").result, 0u);
    EXPECT_TRUE(names("CLPR").count("C5000"));
    EXPECT_EQ(aliasOf(L"Take"), L"");
    EXPECT_EQ(aliasOf(L"Shot"), L"C5000");
    ASSERT_EQ(rename(L"Shot", L"C0007").result, 0u);
    EXPECT_EQ(names("CLPR"), (std::set<std::string>{"C0001", "C0002", "C0007"}));
    EXPECT_TRUE(names("CLPR/C0007").count("C0007M01.XML"));
    EXPECT_EQ(aliasOf(L"Shot"), L"");
    EXPECT_NE(read("INDEX.XML").find("clipId=\"C0007\""), std::string::npos);
    EXPECT_EQ(read("INDEX.XML").find("C5000"), std::string::npos);

    // A reserved id whose alias entry is gone gets a name without moving.
    ASSERT_EQ(rename(L"C0002", L"Interview").result, 0u);
    ASSERT_TRUE(names("CLPR").count("C5000"));
    std::string alias = read("ALIAS.XML");
    const std::size_t entry = alias.find("<alias clipId=\"C5000\"");
    ASSERT_NE(entry, std::string::npos) << alias;
    alias.erase(entry, alias.find("/>", entry) + 2 - entry);
    std::ofstream(m_kesto + "ALIAS.XML", std::ios::trunc) << alias;
    std::ofstream(m_kesto + "ALIAS.BUP", std::ios::trunc) << alias;
    ASSERT_EQ(aliasOf(L"Interview"), L"");
    ASSERT_EQ(rename(L"C5000", L"Again").result, 0u);
    EXPECT_EQ(names("CLPR"), (std::set<std::string>{"C0001", "C0007", "C5000"}));
    EXPECT_EQ(aliasOf(L"Again"), L"C5000");
    EXPECT_EQ(check(), 0u);
}

TEST_F(ClipOperationsTest, AnAliasListThatDoesNotParseIsTakenFromItsCopyOrTheRenameIsRefused)
{
    volume(3);
    ASSERT_EQ(rename(L"C0001", L"Take").result, 0u);
    const std::string good = read("ALIAS.XML");

    // ALIAS.XML broken, ALIAS.BUP whole: pending, the rename waits for the repair, which writes the
    // list back from its copy; then every alias is kept and the new one added.
    std::ofstream(m_kesto + "ALIAS.XML", std::ios::trunc) << "<aliasList";
    EXPECT_EQ(check(), 0x87000004u);
    EXPECT_EQ(rename(L"C0002", L"Second").result, 0x87000004u);
    EXPECT_EQ(NALOKQE::RepairVolume(m_wroot, false).repairStatus, 2);
    ASSERT_EQ(rename(L"C0002", L"Second").result, 0u);
    EXPECT_EQ(aliasOf(L"Take"), L"C5000");
    EXPECT_EQ(aliasOf(L"Second"), L"C5001");
    EXPECT_EQ(read("ALIAS.BUP"), read("ALIAS.XML"));

    // Neither parses (or the list is no file): the rename is refused and nothing changes.
    const std::string broken[][2] = {{"<aliasList", "<aliasList"}, {"", "<a/>"}, {good.substr(0, 40), ""}};
    for (const auto& files : broken) {
        std::ofstream(m_kesto + "ALIAS.XML", std::ios::trunc) << files[0];
        std::ofstream(m_kesto + "ALIAS.BUP", std::ios::trunc) << files[1];
        const std::map<std::string, std::string> before = tree();
        EXPECT_NE(rename(L"C0003", L"Third").result, 0u) << files[0] << " / " << files[1];
        EXPECT_NE(rename(L"C5000", L"Third").result, 0u);
        EXPECT_EQ(tree(), before);
    }
    std::remove((m_kesto + "ALIAS.BUP").c_str());
    std::remove((m_kesto + "ALIAS.XML").c_str());
    ASSERT_EQ(::mkdir((m_kesto + "ALIAS.XML").c_str(), 0755), 0);
    EXPECT_NE(rename(L"C0003", L"Third").result, 0u);
    EXPECT_TRUE(names("CLPR").count("C0003"));
    ASSERT_EQ(::rmdir((m_kesto + "ALIAS.XML").c_str()), 0);

    // No list at all: a new one holding the new name.
    ASSERT_EQ(rename(L"C0003", L"Third").result, 0u);
    EXPECT_EQ(aliasOf(L"Third"), L"C5002");
    EXPECT_EQ(aliasOf(L"Take"), L"");
    EXPECT_EQ(read("ALIAS.BUP"), read("ALIAS.XML"));
}

TEST_F(ClipOperationsTest, DeletionTakesTheClipsEditListsAndAliases)
{
    volume(3);
    editList("E0001", 3, 'A');
    editList("Cut", 3, 'B');
    editList("E0002", 1, 'C');
    ASSERT_EQ(names("EDTR"), (std::set<std::string>{"E0001", "E0002", "E0099"}));

    // The last clip of the index leaves the file-system version.
    run("sed -i 's/^fsversion=.*/fsversion=2/' '" + m_root + "/.rvudf/state'");
    const NALOKQE::VolumeManagerStatus deleted = NALOKQE::DeleteClipFile(m_wroot, L"C0003", 2);
    EXPECT_EQ(deleted.result, 0u);
    EXPECT_EQ(deleted.repairStatus, 0);
    EXPECT_EQ(names("CLPR"), (std::set<std::string>{"C0001", "C0002"}));
    EXPECT_EQ(names("EDTR"), (std::set<std::string>{"E0002"}));
    const std::string index = read("INDEX.XML");
    EXPECT_EQ(index.find("C0003"), std::string::npos) << index;
    EXPECT_EQ(index.find("E0001"), std::string::npos) << index;
    EXPECT_EQ(index.find("E0099"), std::string::npos) << index;
    EXPECT_NE(index.find("referer=\"E0002\""), std::string::npos) << index;
    EXPECT_EQ(read("ALIAS.XML").find("Cut"), std::string::npos);
    EXPECT_EQ(state()["fsversion"], "2");
    EXPECT_EQ(check(), 0u);

    // A clip with an alias name: by alias only in arbitrary naming, by id only in canonical.
    ASSERT_EQ(rename(L"C0002", L"Interview").result, 0u);
    EXPECT_EQ(NALOKQE::DeleteClipFile(m_wroot, L"Interview", 1).result, kOpsNamingMode);
    EXPECT_EQ(NALOKQE::DeleteClipFile(m_wroot, L"C5000", 2).result, kOpsHasAlias);
    EXPECT_EQ(NALOKQE::DeleteClipFile(m_wroot, L"Nobody", 2).result, kOpsNotFound);
    EXPECT_EQ(NALOKQE::DeleteClipFile(m_wroot, L"C0003", 2).result, kOpsNotFound);
    EXPECT_EQ(NALOKQE::DeleteClipFile(m_wroot, L"../C0001", 2).result, kOpsInvalidName);
    // A clip before the last one asks for version 1.5.
    EXPECT_EQ(NALOKQE::DeleteClipFile(m_wroot, L"C0001", 2).result, 0u);
    EXPECT_EQ(state()["fsversion"], "6");
    EXPECT_EQ(NALOKQE::DeleteClipFile(m_wroot, L"Interview", 2).result, 0u);
    EXPECT_TRUE(names("CLPR").empty());
    EXPECT_EQ(read("ALIAS.XML").find("Interview"), std::string::npos);
    EXPECT_EQ(check(), 0u);
}

// Two volumes opened in one program keep the settings each was opened with: a clip deleted on the
// one opened in osko23 mode leaves its index in the older schema, one deleted on the other in the
// current one; and each is a newly allocated volume once, whatever the other's count.
TEST_F(ClipOperationsTest, EachVolumeKeepsTheSettingsItWasOpenedWith)
{
    volume(3);
    const std::string other = m_root + ".other";
    run("cp -a '" + m_root + "' '" + other + "'");
    const struct Removed {
        std::string path;
        ~Removed() { (void)!std::system(("rm -rf '" + path + "'").c_str()); }
    } removed{other};
    const struct {
        std::string root;
        bool osko23;
        std::uint32_t retries;
        const char* index; // the namespace its INDEX.XML is stored in
    } rows[] = {
        {m_root, true, 4, "urn:schemas-merid:index:ver.1.40"},
        {other, false, 9, "urn:schemas-merid:index:ver.2.00"},
    };
    for (const auto& row : rows) {
        Volume_Param param{};
        param.osko23Mode = row.osko23;
        param.maxWriteRetry = row.retries;
        Media_Param_ media{};
        media.mediumType = 'S';
        ASSERT_EQ(NALOKQE::CreateVolume(widen(row.root), param, media).result, 0u);
        NALOKQE::CreateVolumeEnd(widen(row.root));
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(row.root);
        EXPECT_EQ(VolumeSettings::of(widen(row.root + "/KESTO/CLPR")).maxWriteRetryR, static_cast<int>(row.retries));
        ASSERT_EQ(NALOKQE::DeleteClipFile(widen(row.root), L"C0002", 1).result, 0u);
        std::ifstream in(row.root + "/KESTO/INDEX.XML");
        const std::string index((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(index.find(std::string("xmlns=\"") + row.index + "\""), std::string::npos) << index;
        EXPECT_TRUE(VolumeSettings::takeNewlyAllocated(widen(row.root)));
        EXPECT_FALSE(VolumeSettings::takeNewlyAllocated(widen(row.root + "/KESTO")));
    }
}

TEST_F(ClipOperationsTest, NoUpdateStartsOverAnUnsettledOneAndAFailedCleanUpIsNoSuccess)
{
    constexpr KQE_RESULT kPending = 0x87000004;
    struct Case {
        const char* name;
        const char* setup; // shell run in KESTO
        std::int32_t repaired;
    };
    const Case cases[] = {
        {"new index copy beside the index", "cp INDEX.XML ~INDEX.XML", 2},
        {"set-aside index left beside the index", "cp INDEX.XML '$INDEX.XML' && cp INDEX.BUP '$INDEX.BUP'", 1},
        {"clip under its deletion name", "mv CLPR/C0002 'CLPR/$C0002'", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        volume(3);
        run("cd '" + m_kesto + "' && " + c.setup);
        const std::map<std::string, std::string> before = tree();
        for (const NALOKQE::VolumeManagerStatus& status :
             {NALOKQE::SetVolumeLabel(m_wroot, L"Label"), NALOKQE::DeleteClipFile(m_wroot, L"C0001", 1),
              rename(L"C0001", L"Take")}) {
            EXPECT_EQ(status.result, kPending);
            EXPECT_EQ(status.repairStatus, 0);
        }
        EXPECT_EQ(tree(), before);
        // Once settled, updates run again.
        EXPECT_EQ(NALOKQE::RepairVolume(m_wroot, false).repairStatus, c.repaired);
        EXPECT_EQ(NALOKQE::SetVolumeLabel(m_wroot, L"Label").result, 0u);
        EXPECT_EQ(check(), 0u);
    }

    // A folder where INDEX.BUP belongs: no update could be settled after it, none starts.
    volume(3);
    run("cd '" + m_kesto + "' && rm INDEX.BUP && mkdir -p INDEX.BUP/x");
    const std::map<std::string, std::string> withFolder = tree();
    EXPECT_EQ(NALOKQE::DeleteClipFile(m_wroot, L"C0001", 1).result, 0x87000006u);
    EXPECT_EQ(tree(), withFolder);

    // The set-aside INDEX.BUP cannot be deleted (a folder with a file takes its place once the new
    // one is in, the deletion stopped before its steps): the deletion fails, and the volume stays
    // pending rather than answering success over a stale copy.
    volume(3);
    run("cd '" + m_kesto + "' && mkdir -p stale/x");
    ::alarm(300); // a child that never ends ends the run here
    const auto present = [this](const char* name) {
        struct stat info {};
        return ::lstat((m_kesto + name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
    };
    bool replaced = false;
    const int status = paused_child::run(
        [this] {
            const NALOKQE::VolumeManagerStatus deleted = NALOKQE::DeleteClipFile(m_wroot, L"C0001", 1);
            return deleted.result != 0 && deleted.repairStatus == 3 ? 0 : 1;
        },
        [&](int) {
            if (!replaced && present("$INDEX.BUP") && present("INDEX.BUP") && !present("~INDEX.BUP")) {
                run("cd '" + m_kesto + "' && rm '$INDEX.BUP' && mv stale '$INDEX.BUP'");
                replaced = true;
            }
        });
    ::alarm(0);
    ASSERT_TRUE(replaced);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "not refused with the repair failed: " << status;
    EXPECT_EQ(names("").count("$INDEX.BUP"), 1u);
    EXPECT_EQ(check(), kPending);
    EXPECT_EQ(NALOKQE::SetVolumeLabel(m_wroot, L"Label").result, kPending);
    run("rm -r '" + m_kesto + "$INDEX.BUP'");
    EXPECT_EQ(NALOKQE::RepairVolume(m_wroot, false).repairStatus, 1);
    EXPECT_EQ(names("CLPR"), (std::set<std::string>{"C0002", "C0003"}));
    EXPECT_EQ(check(), 0u);
}

// A volume damaged beside what an interrupted update left, with a copy of each management file that
// loads and its clips sound: one repair settles it, each pair then holds two copies that load, and
// the updates run again.
TEST_F(ClipOperationsTest, OneRepairSettlesAVolumeHoldingACopyOfEachFileThatLoads)
{
    constexpr KQE_RESULT kPending = 0x87000004;
    constexpr KQE_RESULT kDiffer = 0x87000005;
    struct Case {
        const char* name;
        std::string setup; // shell run in KESTO of three clips, C0001 renamed "Take" (C5000)
        std::int32_t repaired;
        KQE_RESULT after;
        std::set<std::string> clips;
        const char* keeps = nullptr; // a file whose bytes before the setup the repair leaves in place
    };
    const std::string garbled = "printf '%0254d' 0 | tr 0 '\\217' > ";
    const std::set<std::string> all = {"C0002", "C0003", "C5000"};
    const Case cases[] = {
        {"a cut alias list beside a whole new copy, its backup sound",
         "truncate -s 100 ALIAS.XML && cp ALIAS.BUP ~ALIAS.XML", 2, 0, all, "ALIAS.XML"},
        {"a garbled disc meta beside a whole new copy", "cp DISCMETA.XML ~DISCMETA.XML && " + garbled + "DISCMETA.XML",
         2, 0, all, "DISCMETA.XML"},
        {"a cut index beside a whole new copy, its backup sound",
         "head -c 200 INDEX.BUP > INDEX.XML && cp INDEX.BUP ~INDEX.XML", 2, 0, all, "INDEX.XML"},
        {"a garbled alias backup beside a sound list", garbled + "ALIAS.BUP", 2, 0, all, "ALIAS.BUP"},
        {"an emptied index backup beside a sound index", ": > INDEX.BUP", 2, 0, all, "INDEX.BUP"},
        // Finishing the deletion does not depend on the clip whose folder is gone; its entry stays.
        // (The deletion of C0003 as it stands once it has removed the folder's info file.)
        {"an index entry without its folder beside a deletion stopped without its info file",
         "rm -r CLPR/C0002 && cp -a CLPR/C0003 ../C0003 && " + std::string(VNT_VOLUME) + " delete-clip '" + m_root +
             "' C0003 --mode 1 >/dev/null 2>&1 && mv ../C0003 'CLPR/$C0003' && rm 'CLPR/$C0003/C0003C01.SMI'",
         1, kDiffer, {"C5000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        volume(3);
        ASSERT_EQ(rename(L"C0001", L"Take").result, 0u);
        const std::string kept = c.keeps ? read(c.keeps) : std::string();
        run("cd '" + m_kesto + "' && " + c.setup);
        EXPECT_EQ(check(), kPending);
        EXPECT_EQ(NALOKQE::SetVolumeLabel(m_wroot, L"Label").result, kPending);
        const NALOKQE::VolumeManagerStatus repaired = NALOKQE::RepairVolume(m_wroot, false);
        EXPECT_EQ(repaired.result, 0u);
        EXPECT_EQ(repaired.repairStatus, c.repaired);
        EXPECT_EQ(check(), c.after);
        EXPECT_EQ(names("CLPR"), c.clips);
        for (const std::string& name : names(""))
            EXPECT_TRUE(name[0] != '~' && name[0] != '$') << name;
        EXPECT_EQ(read("INDEX.BUP"), read("INDEX.XML"));
        EXPECT_EQ(read("ALIAS.BUP"), read("ALIAS.XML"));
        EXPECT_EQ(aliasOf(L"Take"), L"C5000");
        if (c.keeps) {
            EXPECT_EQ(read(c.keeps), kept);
        }
        EXPECT_EQ(NALOKQE::SetVolumeLabel(m_wroot, L"Label").result, 0u);
    }
}

// The way out of an index and folders that disagree, which the repair leaves as they are: a clip's
// deletion takes an index entry whose folder is gone, a folder the index does not list, and a
// folder standing in place of one of the clip's files, unless it holds data of another item.
TEST_F(ClipOperationsTest, AClipsDeletionRemovesWhatTheRepairLeaves)
{
    constexpr KQE_RESULT kDiffer = 0x87000005;
    constexpr KQE_RESULT kFolderStep = 0x87000009;
    volume(3);
    editList("E0001", 1, 'A');
    ASSERT_EQ(rename(L"C0002", L"Two").result, 0u);
    run("cd '" + m_kesto + "CLPR' && rm -r C0001 C5000 && mkdir -p C0009/C0009M01.XML && touch C0009/C0009V01.MXF");
    EXPECT_EQ(check(), kDiffer);
    EXPECT_EQ(NALOKQE::RepairVolume(m_wroot, false).repairStatus, 0);
    EXPECT_EQ(check(), kDiffer);
    EXPECT_EQ(names("CLPR"), (std::set<std::string>{"C0003", "C0009"}));
    // The entries go by id and by alias, the edit list of the first with it.
    EXPECT_EQ(NALOKQE::DeleteClipFile(m_wroot, L"C0001", 1).result, 0u);
    EXPECT_EQ(NALOKQE::DeleteClipFile(m_wroot, L"Two", 2).result, 0u);
    EXPECT_TRUE(names("EDTR").empty());
    EXPECT_EQ(read("INDEX.XML").find("C0001"), std::string::npos);
    EXPECT_EQ(read("INDEX.XML").find("C5000"), std::string::npos);
    EXPECT_EQ(read("INDEX.XML").find("E0001"), std::string::npos);
    EXPECT_EQ(aliasOf(L"Two"), L"");
    EXPECT_EQ(NALOKQE::DeleteClipFile(m_wroot, L"C0009", 2).result, 0u);
    EXPECT_EQ(names("CLPR"), (std::set<std::string>{"C0003"}));
    EXPECT_EQ(check(), 0u);
    EXPECT_EQ(NALOKQE::DeleteClipFile(m_wroot, L"C0001", 1).result, kOpsNotFound);

    // Folders in place of files: empty, or holding the clip's own file, they go with it; holding
    // another item's file or a folder, the deletion is refused and nothing changes.
    const struct {
        const char* setup; // shell run in the clip's folder C0002
        KQE_RESULT result;
    } rows[] = {
        {"rm C0002M01.XML && mkdir C0002M01.XML", 0},
        {"rm C0002I01.PPN && mkdir C0002I01.PPN && touch C0002I01.PPN/C0002I01.PPN", 0},
        {"rm C0002I01.PPN && mkdir C0002I01.PPN && cp ../C0001/C0001V01.MXF C0002I01.PPN/", kFolderStep},
        {"rm C0002M01.XML && mkdir -p C0002M01.XML/deeper", kFolderStep},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.setup);
        volume(2);
        run("cd '" + m_kesto + "CLPR/C0002' && " + row.setup);
        const std::map<std::string, std::string> before = tree();
        const NALOKQE::VolumeManagerStatus deleted = NALOKQE::DeleteClipFile(m_wroot, L"C0002", 1);
        EXPECT_EQ(deleted.result, row.result);
        EXPECT_EQ(deleted.repairStatus, 0);
        if (row.result != 0) {
            EXPECT_EQ(tree(), before);
            continue;
        }
        EXPECT_EQ(names("CLPR"), (std::set<std::string>{"C0001"}));
        EXPECT_EQ(check(), 0u);
    }

    // Stopped before any of its steps, such a deletion is settled by one repair.
    volume(2);
    run("cd '" + m_kesto + "CLPR/C0002' && rm C0002M01.XML && mkdir C0002M01.XML && cp -a '" + m_kesto + "' '" +
        m_root + ".before'");
    int k = 1;
    for (; k < 60; ++k) {
        SCOPED_TRACE("stopped before step " + std::to_string(k));
        run("rm -rf '" + m_kesto + "' && cp -a '" + m_root + ".before' '" + m_kesto + "'");
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            stopBeforeVolumeUpdateStep(k);
            ::_exit(NALOKQE::DeleteClipFile(m_wroot, L"C0002", 1).result == 0 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_NE(NALOKQE::RepairVolume(m_wroot, false).repairStatus, 3);
        const std::set<std::string> clips = names("CLPR");
        EXPECT_TRUE(clips == (std::set<std::string>{"C0001"}) || clips == (std::set<std::string>{"C0001", "C0002"}));
        // Rolled back, the clip keeps the folder in place of its file, which the check reports.
        EXPECT_EQ(check(), clips.count("C0002") != 0 ? 0x87000005u : 0u);
        if (!WIFSIGNALED(status))
            break;
    }
    EXPECT_GT(k, 5);
    run("rm -rf '" + m_root + ".before'");
}

TEST_F(ClipOperationsTest, ALockByIdOrAliasRefusesRenameAndDeletionUntilUnlocked)
{
    volume(2);
    ASSERT_EQ(rename(L"C0002", L"Interview").result, 0u);
    const mode_t mask = ::umask(022);
    // A lock asks for file-system version 1.5 (6); an unlock leaves the version.
    run("sed -i 's/^fsversion=.*/fsversion=2/' '" + m_root + "/.rvudf/state'");
    EXPECT_EQ(NALOKQE::LockClipFile(m_wroot, L"C0001", true, 2).result, 0u);
    EXPECT_EQ(state()["fsversion"], "6");
    EXPECT_EQ(NALOKQE::LockClipFile(m_wroot, L"Interview", true, 2).result, 0u);

    EXPECT_EQ(rename(L"C0001", L"C0003").result, kOpsLocked);
    EXPECT_EQ(rename(L"Interview", L"Talk").result, kOpsLocked);
    EXPECT_EQ(NALOKQE::DeleteClipFile(m_wroot, L"C0001", 2).result, kOpsLocked);
    EXPECT_EQ(NALOKQE::DeleteClipFile(m_wroot, L"Interview", 2).result, kOpsLocked);

    EXPECT_EQ(NALOKQE::LockClipFile(m_wroot, L"Interview", false, 1).result, kOpsNamingMode);
    EXPECT_EQ(NALOKQE::LockClipFile(m_wroot, L"C5000", false, 2).result, kOpsHasAlias);
    EXPECT_EQ(NALOKQE::LockClipFile(m_wroot, L"C0009", false, 2).result, kOpsNotFound);
    EXPECT_EQ(NALOKQE::LockClipFile(m_wroot, L"C0001:x", false, 2).result, kOpsInvalidName);
    run("sed -i 's/^fsversion=.*/fsversion=2/' '" + m_root + "/.rvudf/state'");
    EXPECT_EQ(NALOKQE::LockClipFile(m_wroot, L"C0001", false, 2).result, 0u);
    EXPECT_EQ(NALOKQE::LockClipFile(m_wroot, L"Interview", false, 2).result, 0u);
    EXPECT_EQ(state()["fsversion"], "2");
    ::umask(mask);

    EXPECT_EQ(rename(L"C0001", L"C0003").result, 0u);
    EXPECT_EQ(NALOKQE::DeleteClipFile(m_wroot, L"Interview", 2).result, 0u);
    EXPECT_EQ(names("CLPR"), (std::set<std::string>{"C0003"}));
    EXPECT_EQ(check(), 0u);
}

TEST_F(ClipOperationsTest, TheMediumDecidesWhetherTheFileSystemVersionChanges)
{
    // fsversion 0 is version 1.0, 6 version 1.5; 2 stands for a version nobody set.
    const struct {
        const char* medium;
        const char* afterLock;
        const char* afterDeletion;
    } media[] = {
        {"medium_type=83", "6", "0"},   // rewritable
        {"medium_type=210", "2", "2"},  // write-once
        {"medium_type=195", "2", "2"},  // TL_RE
    };
    for (const auto& m : media) {
        SCOPED_TRACE(m.medium);
        RvfsCtrlVolume::resetProcessState();
        volume(1);
        settings({m.medium});
        // Version 1.0 is never asked for a volume with a user-data area.
        run("rm -rf '" + m_kesto + "USERDATA' && sed -i 's/^fsversion=.*/fsversion=2/' '" + m_root +
            "/.rvudf/state'");
        const mode_t mask = ::umask(022);
        // The space check of a lock passes on every medium: the free-space manager it asks counts
        // no limit.
        EXPECT_EQ(NALOKQE::LockClipFile(m_wroot, L"C0001", true, 2).result, 0u);
        EXPECT_EQ(state()["fsversion"], m.afterLock);
        EXPECT_EQ(NALOKQE::LockClipFile(m_wroot, L"C0001", false, 2).result, 0u);
        ::umask(mask);
        run("sed -i 's/^fsversion=.*/fsversion=2/' '" + m_root + "/.rvudf/state'");
        // Deleting the only clip of the index.
        EXPECT_EQ(NALOKQE::DeleteClipFile(m_wroot, L"C0001", 2).result, 0u);
        EXPECT_TRUE(names("CLPR").empty());
        EXPECT_EQ(state()["fsversion"], m.afterDeletion);
        EXPECT_EQ(freeSpaceCheck(RvfsCtrlVolume(m_wroot)), 0u);
    }
}

TEST_F(ClipOperationsTest, EachVolumeGoesByItsOwnMediumWhicheverTheProcessReadLast)
{
    // A write-once volume and a rewritable one, both held open by the process; a lock on either
    // changes the file-system version only on the rewritable one, whichever was read last.
    char name[] = "/tmp/clip_ops_other_XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const std::string other = name;
    const std::wstring wother = widen(other);
    volume(1);
    settings({"medium_type=210"});
    std::string error;
    ASSERT_TRUE(rvudf::makeVolume(other, {"medium_type=83"}, error)) << error;
    run(std::string(VNT_VOLUME) + " init '" + other + "' --kesto-id " + kClipOpsKestoId + " --clips 1 >/dev/null");
    const auto fsversion = [](const std::string& root) {
        std::ifstream in(root + "/.rvudf/state");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("fsversion=", 0) == 0)
                return line.substr(10);
        return std::string();
    };
    for (const bool writeOnceReadLast : {false, true}) {
        SCOPED_TRACE(writeOnceReadLast ? "write-once read last" : "rewritable read last");
        RvfsCtrlVolume::resetProcessState();
        RvfsCtrlVolume writeOnce(m_wroot);
        RvfsCtrlVolume rewritable(wother);
        ASSERT_TRUE((writeOnceReadLast ? rewritable : writeOnce).openVolumeHandle());
        ASSERT_TRUE((writeOnceReadLast ? writeOnce : rewritable).openVolumeHandle());
        EXPECT_TRUE(RvfsCtrlVolume::isRMediaOf(m_wroot + L"/KESTO/CLPR"));
        EXPECT_FALSE(RvfsCtrlVolume::isRMediaOf(wother + L"/KESTO/CLPR"));
        for (const std::string& root : {m_root, other})
            run("sed -i 's/^fsversion=.*/fsversion=2/' '" + root + "/.rvudf/state'");
        const mode_t mask = ::umask(022);
        for (const std::wstring& root : {m_wroot, wother}) {
            EXPECT_EQ(NALOKQE::LockClipFile(root, L"C0001", true, 2).result, 0u);
            EXPECT_EQ(NALOKQE::LockClipFile(root, L"C0001", false, 2).result, 0u);
        }
        ::umask(mask);
        EXPECT_EQ(fsversion(m_root), "2");
        EXPECT_EQ(fsversion(other), "6");
    }
    RvfsCtrlVolume::resetProcessState();
    run("rm -rf '" + other + "'");
}

TEST_F(ClipOperationsTest, NoFreeReservedIdAndARefusedAttributeChangeLeaveTheVolume)
{
    volume(1);
    // Every reserved id in use: an id cannot become an alias name.
    std::string index = read("INDEX.XML");
    std::string reserved;
    for (int id = 5000; id <= 9999; ++id)
        reserved += "<clip clipId=\"" + idxtest::idText('C', id) + "\" umid=\"" + idxtest::umidText(id) +
                    "\" file=\"C.MXF\" fps=\"25p\" dur=\"1\" ch=\"0\">" + idxtest::videoXml() + "</clip>";
    index.insert(index.find("</clipTable>"), reserved);
    std::ofstream(m_kesto + "INDEX.XML", std::ios::trunc) << index;
    std::ofstream(m_kesto + "INDEX.BUP", std::ios::trunc) << index;
    // More clips than any index holds: whatever clip limit the process has set, the check judges
    // the index by the index library and refuses it, and so does the rename, before it looks for a
    // free reserved id (kOpsNoReservedId is met only past that refusal).
    OSKO_IDX_MAX_CLIP_NUM = 0;
    IndexFile::clear();
    std::map<std::string, std::string> before = tree();
    const NALOKQE::VolumeManagerStatus full = rename(L"C0001", L"Take");
    EXPECT_EQ(check(), 0x87000006u);
    EXPECT_EQ(full.result, check());
    EXPECT_NE(full.result, kOpsNoReservedId);
    EXPECT_EQ(full.repairStatus, 0);
    EXPECT_EQ(tree(), before);

    // A clip folder whose attributes cannot change.
    volume(1);
    const std::string folder = m_kesto + "CLPR/C0001";
    if (!test_flags::setImmutable(folder, true))
        GTEST_SKIP() << "the immutable flag cannot be set here";
    before = tree();
    const NALOKQE::VolumeManagerStatus lock = NALOKQE::LockClipFile(m_wroot, L"C0001", true, 2);
    EXPECT_TRUE(test_flags::setImmutable(folder, false));
    EXPECT_EQ(lock.result, kOpsLockRefused);
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(names("CLPR"), (std::set<std::string>{"C0001"}));
    EXPECT_EQ(NALOKQE::LockClipFile(m_wroot, L"C0001", true, 2).result, 0u);
}

TEST_F(ClipOperationsTest, NamesNeverBecomePathsOutsideTheClipFolder)
{
    volume(2);
    run("mkdir -p '" + m_root + "/outside/C0001' && touch '" + m_root + "/outside/C0001/C0001C01.SMI'");
    // An alias list naming an id that leaves the clip folder.
    ASSERT_EQ(rename(L"C0002", L"Interview").result, 0u);
    std::string alias = read("ALIAS.XML");
    const std::size_t id = alias.find("clipId=\"C5000\"");
    ASSERT_NE(id, std::string::npos) << alias;
    alias.replace(id, 14, "clipId=\"../..\"");
    std::ofstream(m_kesto + "ALIAS.XML", std::ios::trunc) << alias;
    std::ofstream(m_kesto + "ALIAS.BUP", std::ios::trunc) << alias;

    const std::map<std::string, std::string> before = tree();
    const std::wstring longName(57, L'a');
    // A NUL and a lone surrogate are no UTF-8 text.
    const std::wstring hostile[] = {L"../C0001", L"C0001/x", L"../outside/C0001", longName, std::wstring(L"a\0b", 3),
                                    L"a\xDC2F"};
    for (const std::wstring& name : hostile) {
        EXPECT_EQ(rename(L"C0001", name).result, kOpsInvalidName) << name;
        EXPECT_EQ(rename(name, L"C0004").result, kOpsInvalidName) << name;
        EXPECT_EQ(NALOKQE::DeleteClipFile(m_wroot, name, 2).result, kOpsInvalidName) << name;
        EXPECT_EQ(NALOKQE::LockClipFile(m_wroot, name, true, 2).result, kOpsInvalidName) << name;
    }
    EXPECT_EQ(rename(L"Interview", L"C0004").result, kOpsNotFound);
    EXPECT_EQ(rename(L"Interview", L"Talk").result, kOpsNotFound);
    EXPECT_EQ(NALOKQE::DeleteClipFile(m_wroot, L"Interview", 2).result, kOpsNotFound);
    EXPECT_EQ(NALOKQE::LockClipFile(m_wroot, L"Interview", true, 2).result, kOpsNotFound);
    EXPECT_EQ(tree(), before);
}

TEST_F(ClipOperationsTest, AFailedBlockAllocationAnywhereInAnUpdateIsRepaired)
{
    const struct {
        const char* name;
        bool deletion;
    } updates[] = {{"rename to an alias name", false}, {"deletion with an edit list", true}};
    for (const auto& update : updates) {
        bool through = false;
        int failures = 0;
        for (int k = 1; k < 40 && !through; ++k) {
            SCOPED_TRACE(std::string(update.name) + ", allocation " + std::to_string(k));
            volume(2);
            if (update.deletion)
                editList("E0001", 2, 'A');
            settings({"fail=ADD_FILE_ALLOCATION:ENOSPC@" + std::to_string(k)});
            const NALOKQE::VolumeManagerStatus status =
                update.deletion ? NALOKQE::DeleteClipFile(m_wroot, L"C0002", 2) : rename(L"C0002", L"Interview");
            settings({});
            through = status.result == 0;
            if (through) {
                EXPECT_GT(k, 1);
                EXPECT_EQ(names("CLPR"), (std::set<std::string>{update.deletion ? "C0001" : "C5000", "C0001"}));
            } else {
                ++failures;
                EXPECT_TRUE(status.repairStatus == 1 || status.repairStatus == 2) << status.repairStatus;
            }
            EXPECT_EQ(check(), 0u);
            if (!through && status.repairStatus == 2) {
                // Rolled back: the old state stands.
                EXPECT_EQ(names("CLPR"), (std::set<std::string>{"C0001", "C0002"}));
            }
        }
        EXPECT_TRUE(through) << update.name;
        // At least the index and its backup refused a block.
        EXPECT_GE(failures, 2) << update.name;
    }
}

TEST_F(ClipOperationsTest, ComponentsChangeOnlyTheirFolderIndexAndAliases)
{
    volume(1);
    std::string index = read("INDEX.XML");
    index.insert(index.rfind("</indexFile>"), "<componentTable path=\"/KESTO/CMPTR/\">" +
                                                  idxtest::componentXml(1, "fps=\"25p\" dur=\"100\"") +
                                                  "</componentTable>\n");
    std::ofstream(m_kesto + "INDEX.XML", std::ios::trunc) << index;
    std::ofstream(m_kesto + "INDEX.BUP", std::ios::trunc) << index;
    file("CMPTR/P0001/P0001.MXF");
    file("CMPTR/P0001/P0001A01.MXF");
    run("chmod 0777 '" + m_kesto + "CMPTR/P0001'");
    ASSERT_EQ(check(), 0u);
    const std::string discMeta = read("DISCMETA.XML");
    const std::set<std::string> clipFiles = names("CLPR/C0001");

    EXPECT_EQ(NALOKQE::RenameComponentFile(m_wroot, L"P0001", L"P0003", 1).result, kOpsNamingMode);
    EXPECT_EQ(NALOKQE::RenameComponentFile(m_wroot, L"P0001", L"P0003", 2).result, 0u);
    EXPECT_EQ(names("CMPTR/P0003"), (std::set<std::string>{"P0003.MXF", "P0003A01.MXF"}));
    EXPECT_NE(read("INDEX.XML").find("componentId=\"P0003\""), std::string::npos);
    EXPECT_NE(read("INDEX.XML").find("file=\"P0003.MXF\""), std::string::npos);
    EXPECT_EQ(NALOKQE::RenameComponentFile(m_wroot, L"P0003", L"Voice", 2).result, 0u);
    EXPECT_EQ(names("CMPTR"), (std::set<std::string>{"P5000"}));
    EXPECT_NE(read("ALIAS.XML").find("Voice"), std::string::npos);

    // Locking a component leaves the file-system version.
    run("sed -i 's/^fsversion=.*/fsversion=2/' '" + m_root + "/.rvudf/state'");
    EXPECT_EQ(NALOKQE::LockComponentFile(m_wroot, L"Voice", true, 2).result, 0u);
    EXPECT_EQ(state()["fsversion"], "2");
    EXPECT_EQ(NALOKQE::DeleteComponentFile(m_wroot, L"Voice", 2).result, kOpsLocked);
    EXPECT_EQ(NALOKQE::LockComponentFile(m_wroot, L"Voice", false, 2).result, 0u);
    EXPECT_EQ(NALOKQE::DeleteComponentFile(m_wroot, L"Voice", 2).result, 0u);
    EXPECT_TRUE(names("CMPTR").empty());
    EXPECT_EQ(read("INDEX.XML").find("P5000"), std::string::npos);
    EXPECT_EQ(read("ALIAS.XML").find("Voice"), std::string::npos);
    EXPECT_EQ(read("DISCMETA.XML"), discMeta);
    EXPECT_EQ(names("CLPR/C0001"), clipFiles);
    EXPECT_EQ(check(), 0u);
}

TEST(ClipOperationsIdTest, ReplaceIdChangesTheFirstOccurrenceOfAnEqualLengthId)
{
    const struct {
        const wchar_t* text;
        const wchar_t* from;
        const wchar_t* to;
        const wchar_t* expected;
    } cases[] = {
        {L"C0001C01.SMI", L"C0001", L"C5000", L"C5000C01.SMI"},
        {L"XC0001C0001", L"C0001", L"C0002", L"XC0002C0001"},
        {L"C0002V01.MXF", L"C0001", L"C0003", L"C0002V01.MXF"},
        {L"C0001", L"C0001", L"C00010", L"C0001"},  // a longer id would overrun the field
        {L"", L"C0001", L"C0002", L""},
    };
    for (const auto& c : cases) {
        wchar_t buffer[13] = {};
        std::wcsncpy(buffer, c.text, 12);
        VolumeManagerImpl::replaceID(c.from, c.to, buffer);
        EXPECT_EQ(std::wstring(buffer), c.expected) << c.text;
    }
}

} // namespace
