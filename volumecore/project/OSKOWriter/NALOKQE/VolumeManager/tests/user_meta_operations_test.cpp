// User metadata entries, the volume label and the management-file check on emulated volumes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include <NALOKQE/IndexFile.h>
#include <NALOKQE/OUserMeta.h>
#include <NALOKQE/RvfsCtrlVolume.h>
#include <NALOKQE/VolumeChecker.h>
#include <NALOKQEAPI/DataBuffer.h>
#include <NRTFileIO/NRTMetaFileProvider.h>
#include <OSKOWriter/UserMetaWriter.h>
#include <idx/idx_parse.h>

#include "../../Common/tests/kesto_volume_fixture.h"
#include "VolumeManager/VolumeManager.h"
#include "VolumeManager/VolumeManagerImpl.h"
#include "general_metadata.h"
#include "vnt_volume_run.h"

namespace {

// The id that the index carries. A DISCMETA.XML or alias list with another id is refused against
// that index, so the texts below have to use this one.
const char kUserMetaKesto[] = "0123456789ABCDEF0123456789ABCDEF";

std::string userMetaDiscMeta(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DiscMeta xmlns=\"urn:schemas-merid:discMeta:ver.2.00\" "
           "xmlns:lib=\"urn:schemas-merid:lib:ver.2.00\">\n<KestoIdRef value=\"" +
           std::string(kUserMetaKesto) + "\"/>\n<InitializedDate value=\"2024-01-02T03:04:05Z\"/>\n" + body +
           "<Description>d</Description>\n</DiscMeta>\n";
}

// A clip whose metadata entries are its M01.XML and the given extra entries.
std::string userMetaClip(int id, const std::string& extraMeta = "")
{
    // The extra entries go in front of the rtmeta entry, which puts them behind the clip's
    // M01.XML. The clip text must hold an rtmeta entry: without one find returns npos and insert
    // throws.
    std::string xml = idxtest::clipXml(id);
    const std::string rtmeta = "<rtmeta";
    return xml.insert(xml.find(rtmeta), extraMeta);
}

std::string klvEntry(int id)
{
    // The file name is the clip id plus M02.KLV, so id 1 gives C0001M02.KLV. The tests count this
    // name in the index to see how many entries are left.
    return "<meta file=\"" + idxtest::idText('C', id) + "M02.KLV\" type=\"RV-Klv\"/>";
}

// The picture pointer entry that the format check asks of the clips' codec.
std::string ppEntry(int id)
{
    return "<meta file=\"" + idxtest::idText('C', id) + "I01.PPN\" type=\"RV-PP\"/>";
}

// Turns an expected exception into its code, with 0 for a call that returned normally. Exceptions
// of other types pass through and fail the test.
template <typename F>
std::uint32_t raisedCode(F call)
{
    try {
        call();
    } catch (const OSKOWriterException& e) {
        return e.resultCode();
    }
    return 0;
}

// The search goes on one character after each hit, so overlapping hits count too: aa is found
// twice in aaa.
std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A clip's general metadata and its index entry: the header metadata that the header and footer
// library exports for a 50i MPEG-2 HD clip of 100 frames with two 24-bit channels, and the entry
// with the sub-stream a recording lists.
struct UserMetaGeneral {
    // The two members describe one clip and have to agree on UMID, length and channels, since the
    // volume manager is given the bytes for the clip that the entry puts into the index.
    std::vector<unsigned char> bytes;
    std::string clip;
};

UserMetaGeneral generalMetadata()
{
    std::array<unsigned char, 32> umid{};
    const unsigned char label[13] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0D, 0x13, 0x13};
    std::memcpy(umid.data(), label, sizeof label);
    // Bytes 16 to 31 become 0x60 to 0x6F, and bytes 13 to 15 stay zero from the initialisation.
    for (int i = 16; i < 32; ++i)
        umid[i] = static_cast<unsigned char>(0x50 + i);
    UserMetaGeneral general;
    // The 100 frames and two channels passed here return as dur and ch in the entry below; a
    // change in one place needs the same change in the other.
    general.bytes = general_metadata::exported(umid, 100, 2);
    // A failed export is handed on as empty bytes, and the callers assert on that before they use
    // the entry.
    if (general.bytes.empty())
        return general;
    std::string umidText;
    static const char hex[] = "0123456789ABCDEF";
    // The index leaves out the first 10 bytes of a UMID, so 22 bytes become 44 digits. Byte 10 is
    // 0x0D: its upper half gives 0 and its lower half D. The text begins 0D1313.
    for (int i = 10; i < 32; ++i)
        umidText += std::string{hex[umid[i] >> 4], hex[umid[i] & 15]};
    general.clip = "<clip clipId=\"C0001\" umid=\"" + umidText +
                   "\" file=\"C0001.MXF\" fps=\"50i\" dur=\"100\" ch=\"2\" aspectRatio=\"16:9\">" +
                   idxtest::videoXml(20) + idxtest::audioXml(1) + idxtest::audioXml(2) +
                   "<subStream umid=\"" + idxtest::umidText(7) +
                   "\" file=\"C0001S01.MXF\" type=\"RV-SubStream\" header=\"65536\" clipBegin=\"0\"/>"
                   "<meta file=\"C0001M01.XML\" type=\"RV-Meta\"/><rtmeta file=\"C0001R01.BIN\" type=\"basic\" "
                   "header=\"65536\"/></clip>";
    return general;
}

// An emulated volume whose KESTO/CLPR holds the folders of clips C0001 and C0002.
class UserMetaOperationsTest : public kesto_volume::KestoVolumeTest {
protected:
    void SetUp() override
    {
        // The base has to run first, as m_root and m_kesto are used right after it for the clip
        // folders and the wide path.
        KestoVolumeTest::SetUp();
        metaSetPrsCmpVer();
        IndexFile::clear();
        run("mkdir -p '" + m_kesto + "CLPR/C0001' '" + m_kesto + "CLPR/C0002'");
        m_volume = kesto_volume::widen(m_root);
    }
    void TearDown() override
    {
        // Provider and index cache belong to the process, so they are released here before the
        // next test begins with another volume.
        destroyNRTMetaFileProvider();
        IndexFile::clear();
        KestoVolumeTest::TearDown();
    }
    // Replaces the whole configuration. An empty text therefore takes back an injected failure or
    // a write protection from an earlier step.
    void conf(const std::string& text) { std::ofstream(m_root + "/.rvudf/volume.conf", std::ios::trunc) << text; }
    // Both files of the index get the same text, so a test does not begin with a pair that
    // differs.
    void index(const std::string& clips)
    {
        const std::string text = idxtest::indexXml(clips);
        file("INDEX.XML", text);
        file("INDEX.BUP", text);
    }
    // True for files and folders alike. A failing stat, whatever its cause, counts as absent.
    bool exists(const std::string& relative) const
    {
        struct stat info {};
        return ::stat((m_kesto + relative).c_str(), &info) == 0;
    }
    // A new user metadata file of four bytes that are no general metadata.
    NALOKQE::VolumeManagerStatus createUserMeta(const std::wstring& clipId)
    {
        // The last argument tells a creation (0) from a replacement (3) of the clip's user
        // metadata. The object's own status is checked first, so that a refusal seen later comes
        // from the rewrite and not from a bad object.
        auto object = std::make_shared<OUserMeta>(m_volume, clipId, 1, 0);
        EXPECT_EQ(object->good(), 0u);
        static const unsigned char bytes[] = {0x06, 0x0E, 0x2B, 0x34};
        auto buffer = std::make_shared<NALOKQE::DataBuffer>(bytes, sizeof bytes);
        return NALOKQE::RewriteUserMetaFile(m_volume, clipId, object, buffer, 1);
    }
    // Runs the management-file check with one fixed set of parameters, so that a difference in the
    // result between two calls comes from the files on the volume. The message is dropped, as the
    // tests compare codes.
    KQE_RESULT checkKesto()
    {
        Volume_Param param{};
        param.namingMode = 2;
        param.mixedRecMode = 1;
        param.RecordZorv = true;
        std::string message;
        return NALOKQE::CheckKestoFile(m_volume, param, message).result;
    }

    std::wstring m_volume;
};

TEST_F(UserMetaOperationsTest, LabelSetsAndRemovesTheUserDiscId)
{
    index(userMetaClip(1));
    file("DISCMETA.XML", userMetaDiscMeta(""));
    const NALOKQE::VolumeManagerStatus set = NALOKQE::SetVolumeLabel(m_volume, L"Interview");
    EXPECT_EQ(set.result, 0u);
    EXPECT_EQ(set.repairStatus, 0);
    EXPECT_NE(read("DISCMETA.XML").find("<UserDiscId value=\"Interview\"/>"), std::string::npos)
        << read("DISCMETA.XML");

    // An empty label removes the UserDiscId element instead of storing it with an empty value. The
    // rest of the file, such as the id of the volume, stays.
    EXPECT_EQ(NALOKQE::SetVolumeLabel(m_volume, L"").result, 0u);
    EXPECT_EQ(read("DISCMETA.XML").find("UserDiscId"), std::string::npos) << read("DISCMETA.XML");
    EXPECT_NE(read("DISCMETA.XML").find(kUserMetaKesto), std::string::npos);
}

TEST_F(UserMetaOperationsTest, CreationForAClipOutsideTheIndexChangesNothing)
{
    index(userMetaClip(1));
    const std::string before = read("INDEX.XML");
    // The index knows C0001 alone, so the clip is missed before a folder step is taken: no repair
    // is needed and no ~1C0003 appears.
    const NALOKQE::VolumeManagerStatus status = createUserMeta(L"C0003");
    EXPECT_EQ(status.result, 0x8700000au);
    EXPECT_EQ(status.repairStatus, 0);
    EXPECT_EQ(read("INDEX.XML"), before);
    EXPECT_EQ(names("CLPR/C0001"), std::set<std::string>());
    EXPECT_FALSE(exists("CLPR/~1C0003"));
}

TEST_F(UserMetaOperationsTest, RefusedBytesLeaveNoEntryAndNoTemporaryFolder)
{
    index(userMetaClip(1));
    const std::string before = read("INDEX.XML");
    // The clip is in the index, but the four bytes are refused as metadata. The clip folder has to
    // be back under its own name at the end, not left as ~1C0001.
    EXPECT_EQ(createUserMeta(L"C0001").result, 0x84000012u);
    EXPECT_EQ(read("INDEX.XML"), before);
    EXPECT_TRUE(exists("CLPR/C0001"));
    EXPECT_FALSE(exists("CLPR/~1C0001"));
}

TEST_F(UserMetaOperationsTest, DeletionRemovesTheFirstUserMetadataEntryOnly)
{
    // C0001 has two entries that name the same file, and C0002 has one. The deletion has to take a
    // single entry of the right clip, so one of each name must remain.
    index(userMetaClip(1, klvEntry(1) + klvEntry(1)) + userMetaClip(2, klvEntry(2)));
    // The file stays while an entry still names it.
    file("CLPR/C0001/C0001M02.KLV");
    const NALOKQE::VolumeManagerStatus status = NALOKQE::DeleteUserMetaFile(m_volume, L"C0001", 1);
    EXPECT_EQ(status.result, 0u);
    EXPECT_EQ(status.repairStatus, 0);
    EXPECT_TRUE(exists("CLPR/C0001/C0001M02.KLV"));
    const std::string after = read("INDEX.XML");
    EXPECT_EQ(count(after, "C0001M02.KLV"), 1u) << after;
    EXPECT_EQ(count(after, "C0002M02.KLV"), 1u) << after;
    // The M01.XML entry is a meta entry too and stands before the others, yet it is not user
    // metadata and must not be taken for the first one.
    EXPECT_EQ(count(after, "C0001M01.XML"), 1u) << after;
    EXPECT_TRUE(exists("CLPR/C0001"));
    // The name that the clip folder bears during the deletion. It has to be gone when the call
    // returns.
    EXPECT_FALSE(exists("CLPR/$1C0001"));

    // Names are checked before anything is looked up.
    const struct {
        // The mode decides how a name is read. Interview is refused as a name in mode 1, while in
        // mode 2 it passes that check and fails in the lookup with 0x8700000a. Names with path
        // parts are stopped in mode 2 before a lookup, and C0003 is well formed but unknown.
        const wchar_t* name;
        _OSKO_NAMING_MODE mode;
        KQE_RESULT result;
    } refused[] = {
        {L"Interview", 1, 0x87000001}, {L"../C0001", 2, 0x87000002}, {L"C0001/x", 2, 0x87000002},
        {L"Interview", 2, 0x8700000a}, {L"C0003", 1, 0x86000016},
    };
    for (const auto& c : refused)
        EXPECT_EQ(NALOKQE::DeleteUserMetaFile(m_volume, c.name, c.mode).result, c.result) << c.name;
    // Five refused calls later the index still has the text that the one accepted deletion left.
    EXPECT_EQ(read("INDEX.XML"), after);
}

// The deletion takes the file with its entry. Killed before any of its steps (vnt_volume with
// VNT_STOP_BEFORE_STEP), one repair leaves both or neither, the other clip untouched.
TEST_F(UserMetaOperationsTest, TheFileGoesWithItsEntryAndAKillAtAnyStepIsRepaired)
{
    index(userMetaClip(1, klvEntry(1)) + userMetaClip(2, klvEntry(2)));
    // A file made without a text holds its own path, which later shows whether the other clip's
    // file was touched.
    for (const char* name : {"CLPR/C0001/C0001C01.SMI", "CLPR/C0001/C0001M02.KLV", "CLPR/C0002/C0002C01.SMI",
                             "CLPR/C0002/C0002M02.KLV"})
        file(name);
    // The copy lies beside the volume and holds the emulator's own folder as well, so each round
    // starts from the same files, configuration and state.
    const std::string base = m_root + ".base";
    run("rm -rf '" + base + "' && cp -a '" + m_root + "' '" + base + "'");
    bool finished = false;
    for (int k = 1; k < 40 && !finished; ++k) {
        SCOPED_TRACE("killed before step " + std::to_string(k));
        run("rm -rf '" + m_root + "' && cp -a '" + base + "' '" + m_root + "'");
        // The tool runs as a separate process, so a kill in the middle of an update hits it and
        // not the test. Its error output is dropped, since just the result line is compared.
        const std::string out = vnt_run::vntRun("VNT_STOP_BEFORE_STEP=" + std::to_string(k) + " " + VNT_VOLUME +
                                               " delete-usermeta '" + m_root + "' C0001 --mode 1 2>/dev/null");
        // A killed run does not print this line. Once k is larger than the number of steps, the
        // deletion runs to its end, the line appears and the loop stops; 40 is merely the upper
        // bound.
        finished = out == "result=0x00000000 repair=0\n";
        // A repair is asked for only when the check reports an interrupted update. In other rounds
        // the volume has to pass the check below as it is.
        if (NALOKQE::CheckVolume(m_volume).result == 0x87000004) {
            EXPECT_EQ(NALOKQE::RepairVolume(m_volume, false).result, 0u);
        }
        EXPECT_EQ(NALOKQE::CheckVolume(m_volume).result, 0u);
        EXPECT_EQ(names("CLPR"), (std::set<std::string>{"C0001", "C0002"}));
        const std::string indexed = read("INDEX.XML");
        const bool listed = count(indexed, "C0001M02.KLV") != 0;
        // Entry and file go together: after a kill and a repair either both are there or neither
        // is. Which of the two it is depends on the step reached.
        EXPECT_EQ(exists("CLPR/C0001/C0001M02.KLV"), listed) << indexed;
        // A deletion that ran to its end must have removed the entry; an interrupted one may have
        // kept it.
        EXPECT_TRUE(!finished || !listed) << indexed;
        EXPECT_EQ(count(indexed, "C0002M02.KLV"), 1u);
        EXPECT_EQ(read("CLPR/C0002/C0002M02.KLV"), "CLPR/C0002/C0002M02.KLV");
        EXPECT_EQ(names("CLPR/C0001").count("C0001C01.SMI"), 1u);
    }
    // Without this, a deletion that never completed in any round would go unnoticed.
    EXPECT_TRUE(finished);
    run("rm -rf '" + base + "'");
}

// The check parses the index with its own volume's clip limit: the process-wide one stays as the
// program set it.
TEST_F(UserMetaOperationsTest, KestoCheckFindsUnlistedComponentsAndKeepsTheProcessClipLimit)
{
    index(userMetaClip(1, ppEntry(1)));
    // Remembered here and compared after the check, which parses the index under a limit of its
    // own.
    const auto limit = OSKO_IDX_MAX_CLIP_NUM;
    EXPECT_EQ(checkKesto(), 0u);
    EXPECT_EQ(OSKO_IDX_MAX_CLIP_NUM, limit);

    ASSERT_EQ(mkdir((m_kesto + "CMPTR").c_str(), 0755), 0);
    // A plain file in CMPTR does not disturb the check, while the folder P0001 made further down
    // counts as a component the index does not list.
    file("CMPTR/note.txt", "a file is no component");
    EXPECT_EQ(checkKesto(), 0u);
    ASSERT_EQ(mkdir((m_kesto + "CMPTR/P0001").c_str(), 0755), 0);
    EXPECT_EQ(checkKesto(), 0x84000010u);
}

// A list that loads but that the alias library refuses against the index (another volume's) goes
// with its backup, unless the volume is write protected.
TEST_F(UserMetaOperationsTest, CorruptAliasListGoesWithItsBackupUnlessWriteProtected)
{
    index(userMetaClip(1, ppEntry(1)));
    // The list is well formed, but its id ends in E where that of the index ends in F, so it loads
    // and fails only in the comparison with the index.
    const std::string otherVolume = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<aliasList "
                                    "xmlns=\"urn:schemas-merid:aliasList:ver.1.00\" "
                                    "kestoIdRef=\"0123456789ABCDEF0123456789ABCDEE\">\n"
                                    "<clipTable></clipTable>\n<editlistTable></editlistTable></aliasList>\n";
    conf("write_protect_flags=4\n");
    file("ALIAS.XML", otherVolume);
    file("ALIAS.BUP", otherVolume);
    // The check passes under write protection too; what differs is that both files stay where they
    // are.
    EXPECT_EQ(checkKesto(), 0u);
    EXPECT_TRUE(exists("ALIAS.XML"));
    EXPECT_TRUE(exists("ALIAS.BUP"));

    // Lifts the protection and leaves the files alone, so the same list is now removed together
    // with its backup.
    conf("");
    EXPECT_EQ(checkKesto(), 0u);
    EXPECT_FALSE(exists("ALIAS.XML"));
    EXPECT_FALSE(exists("ALIAS.BUP"));
    // Without an alias list the check passes.
    EXPECT_EQ(checkKesto(), 0u);
}

// A list that loads from neither file is no list to delete: the volume check reports it with its
// ways out. A list that cannot be opened (a FIFO) is not taken for a corrupt one.
TEST_F(UserMetaOperationsTest, AliasListThatDoesNotLoadOrOpenIsLeftToTheVolumeCheck)
{
    index(userMetaClip(1, ppEntry(1)));
    file("ALIAS.XML", "<broken");
    file("ALIAS.BUP", "<broken");
    // The check passes and keeps both broken files for inspection. It is the volume check below
    // that reports them, as pending.
    EXPECT_EQ(checkKesto(), 0u);
    EXPECT_EQ(read("ALIAS.XML"), "<broken");
    EXPECT_EQ(read("ALIAS.BUP"), "<broken");
    EXPECT_EQ(VolumeChecker(m_volume).checkVolume(), VolumeChecker::CHECK_PENDING);

    const std::string sound = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<aliasList "
                              "xmlns=\"urn:schemas-merid:aliasList:ver.1.00\" kestoIdRef=\"0123456789ABCDEF0123456789ABCDEF\">\n"
                              "<clipTable></clipTable>\n<editlistTable></editlistTable></aliasList>\n";
    // With a sound backup in place, a check that took the FIFO for a corrupt list would put the
    // backup over it or delete both.
    file("ALIAS.BUP", sound);
    run("rm -f '" + m_kesto + "ALIAS.XML' && mkfifo '" + m_kesto + "ALIAS.XML'");
    EXPECT_EQ(checkKesto(), 0u);
    struct stat info {};
    // The FIFO is examined without being opened: opening one for reading blocks until a writer
    // comes, which would hang the test.
    ASSERT_EQ(::lstat((m_kesto + "ALIAS.XML").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(read("ALIAS.BUP"), sound);
}

// A corrupt ALIAS.XML beside a sound ALIAS.BUP is taken again from the backup: no alias is lost.
TEST_F(UserMetaOperationsTest, CorruptAliasListIsTakenAgainFromASoundBackup)
{
    index(userMetaClip(1, ppEntry(1)));
    const std::string sound = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<aliasList "
                              "xmlns=\"urn:schemas-merid:aliasList:ver.1.00\" kestoIdRef=\"0123456789ABCDEF0123456789ABCDEF\">\n"
                              "<clipTable></clipTable>\n<editlistTable></editlistTable></aliasList>\n";
    file("ALIAS.XML", "<broken");
    file("ALIAS.BUP", sound);
    // The check itself does the restoring and still returns 0, so the caller does not learn of it
    // from the result.
    EXPECT_EQ(checkKesto(), 0u);
    const auto text = [this](const char* name) {
        std::ifstream in(m_kesto + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(text("ALIAS.XML"), sound);
    EXPECT_EQ(text("ALIAS.BUP"), sound);
    // The second run meets a sound pair and has nothing left to restore.
    EXPECT_EQ(checkKesto(), 0u);
}

TEST_F(UserMetaOperationsTest, NrtFilePathsListTheManagementFilesInOrder)
{
    // The picture pointer entry is inserted behind the M01.XML of its clip, which is why I01.PPN
    // follows M01.XML in the expected list; C0002 has no such entry and gives one path.
    index(userMetaClip(1, ppEntry(1)) + userMetaClip(2));
    file("ALIAS.XML", "");
    VolumeManagerImpl manager(m_volume);
    // The old element shows that the call replaces what the vector held and does not append to it.
    std::vector<std::wstring> paths{L"stale"};
    ASSERT_EQ(manager.getNrtFilePaths(paths), 0u);
    const std::wstring kesto = m_volume + L"/KESTO/";
    // The clip paths follow the order of the index. The test makes no DISCMETA.XML, M01.XML or PPN
    // file, so a listed path need not exist on the volume.
    EXPECT_EQ(paths, (std::vector<std::wstring>{kesto + L"DISCMETA.XML", kesto + L"INDEX.XML", kesto + L"ALIAS.XML",
                                                 kesto + L"CLPR/C0001/C0001M01.XML",
                                                 kesto + L"CLPR/C0001/C0001I01.PPN",
                                                 kesto + L"CLPR/C0002/C0002M01.XML"}));
}

TEST_F(UserMetaOperationsTest, CreationAddsOneEntryAndReplacementNone)
{
    const UserMetaGeneral general = generalMetadata();
    ASSERT_FALSE(general.bytes.empty());
    index(general.clip);
    const std::string bytes(general.bytes.begin(), general.bytes.end());
    auto buffer = std::make_shared<NALOKQE::DataBuffer>(general.bytes.data(), general.bytes.size());

    // The index lists C0001 alone, and the folder comparisons below expect to find just that one.
    run("rm -r '" + m_kesto + "CLPR/C0002'");
    auto created = std::make_shared<OUserMeta>(m_volume, L"C0001", 1, 0);
    ASSERT_EQ(created->good(), 0u);

    // A flush refused after the folder became "~1C0001": the repair leaves a volume that checks.
    conf("fail=ADD_FILE_ALLOCATION:28@1\n");
    const NALOKQE::VolumeManagerStatus failed = NALOKQE::RewriteUserMetaFile(m_volume, L"C0001", created, buffer, 1);
    EXPECT_NE(failed.result, 0u);
    // The repair may complete the creation or undo it; both are accepted as long as the folder has
    // its own name again and the volume passes the check.
    EXPECT_TRUE(failed.repairStatus == 1 || failed.repairStatus == 2) << failed.repairStatus;
    EXPECT_EQ(names("CLPR"), std::set<std::string>{"C0001"});
    EXPECT_EQ(NALOKQE::CheckVolume(m_volume).result, 0u);
    // State and configuration are both cleared, so the next attempt runs without the refused
    // allocation.
    run("rm -f '" + m_root + "/.rvudf/state'");
    conf("");

    // The creation is tried again with a new object and not with the one that went through the
    // failed attempt.
    created = std::make_shared<OUserMeta>(m_volume, L"C0001", 1, 0);
    ASSERT_EQ(created->good(), 0u);
    const NALOKQE::VolumeManagerStatus status = NALOKQE::RewriteUserMetaFile(m_volume, L"C0001", created, buffer, 1);
    EXPECT_EQ(status.result, 0u);
    EXPECT_EQ(status.repairStatus, 0);
    EXPECT_EQ(names("CLPR"), std::set<std::string>{"C0001"});
    EXPECT_EQ(read("CLPR/C0001/C0001M02.KLV"), bytes);
    const std::string indexed = read("INDEX.XML");
    // The whole entry is compared, type included, so a second entry or one of the wrong type would
    // be found.
    EXPECT_EQ(count(indexed, "<meta file=\"C0001M02.KLV\" type=\"RV-Klv\"/>"), 1u) << indexed;
    EXPECT_EQ(count(indexed, "C0001M01.XML"), 1u) << indexed;

    // The replacement writes the file again and leaves the index and the folders alone.
    auto replaced = std::make_shared<OUserMeta>(m_volume, L"C0001", 1, 3);
    ASSERT_EQ(replaced->good(), 0u);
    EXPECT_EQ(NALOKQE::RewriteUserMetaFile(m_volume, L"C0001", replaced, buffer, 1).result, 0u);
    // A second entry for the same file would show here, since the index has to be the same to the
    // byte.
    EXPECT_EQ(read("INDEX.XML"), indexed);
    EXPECT_EQ(read("CLPR/C0001/C0001M02.KLV"), bytes);
    EXPECT_EQ(names("CLPR"), std::set<std::string>{"C0001"});
    EXPECT_EQ(NALOKQE::CheckVolume(m_volume).result, 0u);
}

TEST_F(UserMetaOperationsTest, WriterCreatesThenReplacesTheFileThroughTheVolumeManager)
{
    const UserMetaGeneral general = generalMetadata();
    ASSERT_FALSE(general.bytes.empty());
    index(general.clip);
    run("rm -r '" + m_kesto + "CLPR/C0002'");
    const std::string bytes(general.bytes.begin(), general.bytes.end());
    // Writes the content the way a client of the writer does. Close is part of it because the
    // volume is updated there, and it is Close that raises when the update fails.
    const auto put = [&bytes](OSKOWriter::UserMetaWriter& writer) {
        // In two pieces, over what the buffer held.
        writer.SetFileSize(0);
        std::int64_t position = 0;
        writer.Seek(0, &position, OSKOCORE::OSKO_WHENCE_BEGIN);
        std::uint32_t written = 0;
        // The split at 100 needs more than 100 bytes of metadata: 250 bytes would be written as
        // 100 and 150. With fewer, the subtraction would wrap.
        writer.Write(bytes.data(), 100, &written);
        writer.Write(bytes.data() + 100, static_cast<std::uint32_t>(bytes.size() - 100), &written);
        writer.Close();
    };

    // A flush refused after the folder became "~1C0001": Close raises the repaired result.
    conf("fail=ADD_FILE_ALLOCATION:28@1\n");
    try {
        // The writer lives until the end of this statement, so it is still there while put calls
        // Close on it.
        put(*OSKOWriter::UserMetaWriter::create(m_volume, L"C0001", 1));
        // Reached only if Close did not raise, which would mean that the refused allocation went
        // unreported.
        ADD_FAILURE() << "Close returned";
    } catch (const OSKOWriterException& e) {
        EXPECT_NE(e.resultCode(), 0u);
        EXPECT_TRUE(e.repairStatus() == OSKOWriterException::OSKO_REPAIR_NEW ||
                    e.repairStatus() == OSKOWriterException::OSKO_REPAIR_OLD)
            << e.repairStatus();
    }
    EXPECT_EQ(names("CLPR"), std::set<std::string>{"C0001"});
    run("rm -f '" + m_root + "/.rvudf/state'");
    conf("");
    // A repair that completed the creation leaves the file for the next step to create again.
    if (exists("CLPR/C0001/C0001M02.KLV")) {
        // A second creation is refused while the clip has user metadata, so a creation that the
        // repair completed is deleted first.
        ASSERT_EQ(NALOKQE::DeleteUserMetaFile(m_volume, L"C0001", 1).result, 0u);
    }

    put(*OSKOWriter::UserMetaWriter::create(m_volume, L"C0001", 1));
    EXPECT_EQ(read("CLPR/C0001/C0001M02.KLV"), bytes);
    EXPECT_EQ(names("CLPR"), std::set<std::string>{"C0001"});
    const std::string indexed = read("INDEX.XML");
    EXPECT_EQ(count(indexed, "<meta file=\"C0001M02.KLV\" type=\"RV-Klv\"/>"), 1u) << indexed;
    // The refusal comes from create itself, before a byte is written, because the clip now has its
    // user metadata.
    EXPECT_EQ(raisedCode([this] { OSKOWriter::UserMetaWriter::create(m_volume, L"C0001", 1); }), 0x86000015u);

    // The second write loads the file and replaces it; the index stays as it was.
    const auto writer = OSKOWriter::UserMetaWriter::open(m_volume, L"C0001", 1);
    // Opening loads the stored file, so the size is known before anything is written. The
    // SetFileSize(0) in put then drops that content.
    EXPECT_EQ(writer->GetFileSize(), static_cast<std::int64_t>(bytes.size()));
    put(*writer);
    EXPECT_EQ(read("CLPR/C0001/C0001M02.KLV"), bytes);
    // Replacing the content touches the file alone, so the index keeps its single entry and its
    // text.
    EXPECT_EQ(read("INDEX.XML"), indexed);
    EXPECT_EQ(NALOKQE::CheckVolume(m_volume).result, 0u);
}

} // namespace
