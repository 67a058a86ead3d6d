// The writer volume on an emulated disc: what it asks the driver, the component folder, the
// routing of changes by file kind, and writer failures returned as statuses.
#include <OSKOCOREAPI/Util.h>
#include <OSKOCOREAPI/WriterVolume.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <NALOKQE/IndexFile.h>
#include <RecordSource.h>

#include "../../OSKOWriter/NALOKQE/Common/tests/kesto_volume_fixture.h"

namespace {

// Uses lstat, so a symbolic link counts as existing even when its target is gone. A failing lstat,
// whatever the cause, reads as absent.
bool wvExists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// A link to a directory does not count, since lstat describes the link itself.
bool wvIsDirectory(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Volume_Param wvParam()
{
    return NALOKQERecord::ingestClipParam(true);
}

// Each test gets an emulated disc steered through two files under .rvudf: volume.conf tells the
// emulated driver how to behave, and state is where it logs requests and keeps its flags. Tests
// write the first with settings() and read the second with requests() or state().
class WriterVolumeTest : public kesto_volume::KestoVolumeTest {
protected:
    void SetUp() override
    {
        // The base class goes first, since the lines after it write into the disc folders it
        // provides.
        KestoVolumeTest::SetUp();
        metaSetPrsCmpVer();
        // IndexFile keeps its state outside the fixture, so it is cleared before and after each
        // test; otherwise an index read by one test could answer for the disc of the next.
        IndexFile::clear();
        writeIndex({1}, {});
        run("mkdir -p '" + m_kesto + "USERDATA' '" + m_root + "/Dummies'");
        settings("");
    }
    void TearDown() override
    {
        IndexFile::clear();
        KestoVolumeTest::TearDown();
    }
    // Opening the stream truncates the file, so each call replaces the earlier settings and a
    // fault injected before is gone unless repeated. The stream is a temporary that closes at the
    // end of the statement, so the driver sees complete settings from the next line on.
    void settings(const std::string& lines)
    {
        std::ofstream(m_root + "/.rvudf/volume.conf") << "zones=2\nzone1_blocks=200000\n" << lines;
    }
    // The requests the emulator logged, oldest first.
    std::vector<std::string> requests() const
    {
        // Only lines starting with "log=" are requests, and the four characters are cut off:
        // "log=GET_DEVICE_INFORMATION" yields "GET_DEVICE_INFORMATION". A missing state file gives
        // an empty list.
        std::vector<std::string> out;
        std::ifstream in(m_root + "/.rvudf/state");
        std::string line;
        while (std::getline(in, line))
            if (line.compare(0, 4, "log=") == 0)
                out.push_back(line.substr(4));
        return out;
    }
    // Goes straight to the constructor, so these tests skip the medium queries that create()
    // makes.
    WriterVolume volume(const Volume_Param& param) const { return WriterVolume(kesto_volume::widen(m_root), param); }
};

// Checks that create() fills the caller's media structure from the driver's answers and leaves the
// drive type alone.
TEST_F(WriterVolumeTest, CreateReadsTheMediumFromTheDriver)
{
    // The settings are decimal and the expected types hex: 86 is 0x56 and 210 is 0xD2. Without a
    // medium_type line the emulated disc reports 0x53, a rewritable medium. Firmware "0123" must
    // be read as decimal 123, not as an octal number. A firmware of 0 in the table means that the
    // version is not checked.
    const struct {
        const char* settings;
        bool isRMedia;
        std::uint32_t firmware;
        std::uint8_t mediumType;
    } cases[] = {
        {"medium_type=86\nfirmware=9870\n", true, 9870, 0x56},
        {"medium_type=210\n", true, 0, 0xD2},
        // Last, so that the writer layer keeps the settings of a rewritable medium.
        {"firmware=0123\n", false, 123, 0x53},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        settings(c.settings);
        Media_Param_ media{};
        // A marker value: finding 7 again after create() proves that the field was not
        // overwritten.
        media.driveType = 7;
        auto created = WriterVolume::create(kesto_volume::widen(m_root), wvParam(), media, nullptr);
        // Must stop the test on failure, because the pointer is dereferenced below.
        ASSERT_TRUE(created.first);
        EXPECT_EQ(created.second.m_status, WriterStatus::STATUS_OK);
        EXPECT_EQ(created.first->m_rootPath, kesto_volume::widen(m_root));
        EXPECT_EQ(media.isRMedia, c.isRMedia);
        EXPECT_EQ(media.mediumType, c.mediumType);
        if (c.firmware != 0) {
            EXPECT_EQ(media.fwVersion, c.firmware);
        }
        EXPECT_EQ(media.driveType, 7u);
        created.first->CreateVolumeEnd();
    }
    const std::vector<std::string> log = requests();
    // The log spans all three passes, so just its start is compared: the first create() asks for
    // the mount information and then for the device information. The size check guards the two
    // index accesses.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "GET_VOLUME_MOUNT_INFORMATION");
    EXPECT_EQ(log[1], "GET_DEVICE_INFORMATION");
}

// Covers two refusals, a plain folder that is no emulated disc and a real emulated disc whose
// device query fails with EIO. Both must give no volume and the error -3101.
TEST_F(WriterVolumeTest, CreateFailsWithTheDriversCommandErrorWhenTheDriverRefuses)
{
    // mkdtemp replaces the X characters in place, so the template has to be a writable array.
    char name[] = "/tmp/not_a_volume_XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    for (const std::string& root : {std::string(name), m_root}) {
        SCOPED_TRACE(root);
        if (root == m_root)
            settings("fail=GET_DEVICE_INFORMATION:EIO\n");
        Media_Param_ media{};
        auto created = WriterVolume::create(kesto_volume::widen(root), wvParam(), media, nullptr);
        EXPECT_FALSE(created.first);
        EXPECT_EQ(created.second.m_status, WriterStatus::STATUS_NOREPAIR);
        EXPECT_EQ(created.second.m_errorCode, -3101);
    }
    ::rmdir(name);
}

TEST_F(WriterVolumeTest, RegistrationIsRecordedByTheDriver)
{
    WriterVolume writer = volume(wvParam());
    EXPECT_TRUE(writer.registerPrivilegedProcess());
    // The emulator keeps the registered processes as text, so the test looks for its own process
    // id inside that entry.
    EXPECT_NE(state()["registered"].find(std::to_string(::getpid())), std::string::npos);
    settings("fail=REGISTER_PRIVILEGED_PROCESS:EPERM\n");
    EXPECT_FALSE(writer.registerPrivilegedProcess());
}

// The return value and the created flag answer different questions: whether the check succeeded,
// and whether it made the folder. A plain file of that name, for example, gives success with
// nothing created.
TEST_F(WriterVolumeTest, ComponentFolderIsMadeOnlyWhereItIsMissingAndWritable)
{
    const std::string folder = m_kesto + "CMPTR";
    // The inhibited row also makes the mount query fail, yet expects success, which shows that
    // inhibited recording settles the matter before the driver's answer counts. In the last row
    // the dirty mark fails and no folder may appear, so the mark has to precede the creation.
    const struct {
        const char* name;
        const char* settings;
        bool inhibit;
        bool plainFile;
        bool result;
        bool created;
    } cases[] = {
        {"made", "", false, false, true, true},
        {"recording inhibited", "fail=GET_VOLUME_MOUNT_INFORMATION:EIO\n", true, false, true, false},
        {"a plain file there", "", false, true, true, false},
        {"write-protected", "write_protect_flags=1\n", false, false, true, false},
        {"mount information fails", "fail=GET_VOLUME_MOUNT_INFORMATION:EIO\n", false, false, false, false},
        {"write-once, marked dirty", "medium_type=86\n", false, false, true, true},
        {"write-once, mark fails", "medium_type=86\nfail=MARK_VOLUME_DIRTY:EIO\n", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous pass may have left a folder or a plain file here, and either would change
        // the outcome of the next.
        run("rm -rf '" + folder + "'");
        if (c.plainFile)
            std::ofstream(folder) << "x";
        settings(c.settings);
        Volume_Param param = wvParam();
        param.recInhMode = c.inhibit ? 1 : 0;
        // Starts as the opposite of the expected value, so the check passes only if
        // checkCmptrFolder writes the flag itself, on failure as well as on success.
        bool created = !c.created;
        EXPECT_EQ(volume(param).checkCmptrFolder(created), c.result);
        EXPECT_EQ(created, c.created);
        EXPECT_EQ(wvIsDirectory(folder), c.created);
        // Privileged mode never outlives the check.
        EXPECT_EQ(state()["privileged"], "0");
    }

    // On a write-once medium the driver sees registration, entry, the dirty mark and the exit, in order.
    run("rm -rf '" + folder + "'");
    settings("medium_type=86\n");
    bool created = false;
    ASSERT_TRUE(volume(wvParam()).checkCmptrFolder(created));
    std::vector<std::string> log = requests();
    const std::vector<std::string> tail = {"GET_VOLUME_MOUNT_INFORMATION", "REGISTER_PRIVILEGED_PROCESS",
                                           "ENTER_PRIVILEGED_MODE", "MARK_VOLUME_DIRTY", "EXIT_PRIVILEGED_MODE"};
    // The log still holds the requests of the table above, so only its last five entries are
    // compared. The size check keeps the iterator arithmetic below from stepping before the start.
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<std::ptrdiff_t>(tail.size()), log.end()), tail);
    EXPECT_EQ(state()["dirty"], "1");
}

// Each call pairs an operation with a file kind it does not serve, such as moving a clip into user
// data or deleting the index. The answer must be STATUS_NOT_IMPLEMENTED with error -1, not a
// writer failure.
TEST_F(WriterVolumeTest, UnservedKindsAreNotSupportedWithoutTouchingTheVolume)
{
    // Gives the move from clip to user data an existing target, so its content can show afterwards
    // that nothing was overwritten.
    file("USERDATA/u.txt", "u");
    WriterVolume writer = volume(wvParam());
    const FileNameManage clip(L"/Clip/C0001.MXF", false);
    const FileNameManage userData(L"/USERDATA/u.txt", false);
    const FileNameManage index(L"/INDEX.XML", false);
    const FileNameManage meta(L"/Clip/C0001M01.XML", false);
    const FileNameManage editList(L"/Edit/E0001E01.SMI", false);
    const WriterStatus statuses[] = {
        writer.moveFile(clip, userData),
        writer.moveFileEx(clip, FileNameManage(L"/Clip/C0002.MXF", false), 0),
        writer.deleteFile(index),
        writer.deleteFile(meta),
        writer.lockFile(editList, true),
        writer.createDirectory(clip, nullptr),
        writer.setFileAttributes(index, 1),
    };
    for (const WriterStatus& status : statuses) {
        EXPECT_EQ(status.m_status, WriterStatus::STATUS_NOT_IMPLEMENTED);
        EXPECT_EQ(status.m_errorCode, -1);
    }
    EXPECT_TRUE(wvExists(m_kesto + "CLPR/C0001"));
    EXPECT_EQ(read("USERDATA/u.txt"), "u");
}

// The steps build on each other: the directory must exist before a file is put in it, and the move
// empties it again so that removeDirectory can succeed.
TEST_F(WriterVolumeTest, ChangesByNameReachTheWriterAndItsFailuresComeBackAsStatuses)
{
    WriterVolume writer = volume(wvParam());
    EXPECT_EQ(writer.createDirectory(FileNameManage(L"/USERDATA/D", false), nullptr).m_status,
              WriterStatus::STATUS_OK);
    EXPECT_TRUE(wvIsDirectory(m_kesto + "USERDATA/D"));
    // General files live elsewhere: /GENERAL/G becomes Dummies/G under the disc root, whereas
    // /USERDATA/D stays below the KESTO folder.
    EXPECT_EQ(writer.createDirectory(FileNameManage(L"/GENERAL/G", false), nullptr).m_status,
              WriterStatus::STATUS_OK);
    EXPECT_TRUE(wvIsDirectory(m_root + "/Dummies/G"));
    file("USERDATA/D/a", "a");
    EXPECT_EQ(writer.moveFile(FileNameManage(L"/USERDATA/D/a", false), FileNameManage(L"/USERDATA/b", false))
                  .m_status,
              WriterStatus::STATUS_OK);
    EXPECT_EQ(read("USERDATA/b"), "a");
    EXPECT_EQ(writer.deleteFile(FileNameManage(L"/USERDATA/b", false)).m_status, WriterStatus::STATUS_OK);
    EXPECT_FALSE(wvExists(m_kesto + "USERDATA/b"));
    EXPECT_EQ(writer.removeDirectory(FileNameManage(L"/USERDATA/D", false)).m_status, WriterStatus::STATUS_OK);
    EXPECT_EQ(writer.flushVolume().m_status, WriterStatus::STATUS_OK);

    // A writer failure: a status with the translated code and the code in the message.
    const WriterStatus missing = writer.deleteFile(FileNameManage(L"/USERDATA/none", false));
    // The exact repair outcome is left open: any status from STATUS_NOREPAIR upwards passes, which
    // relies on the order of the enumerators.
    EXPECT_GE(missing.m_status, WriterStatus::STATUS_NOREPAIR);
    EXPECT_LT(missing.m_errorCode, 0);
    // Matches only the leading byte of the result code, so the test fixes which writer layer
    // failed but not its exact code.
    EXPECT_NE(missing.m_message.find(L"(0x8A"), std::wstring::npos);
    // The fixture's index lists clip 1 alone, so clip 9 cannot be found.
    const WriterStatus clip = writer.deleteFile(FileNameManage(L"/Clip/C0009.MXF", false));
    EXPECT_GE(clip.m_status, WriterStatus::STATUS_NOREPAIR);
    EXPECT_LT(clip.m_errorCode, 0);
}

TEST_F(WriterVolumeTest, ChecksOfTheVolumeAndItsManagementFiles)
{
    // Removes the clip folder and writes an index without clips, so that both agree and the first
    // checkVolume() has nothing to report.
    run("rm -rf '" + m_kesto + "CLPR/C0001'");
    writeIndex({}, {});
    Volume_Param param{};
    param.namingMode = 2;
    param.mixedRecMode = 1;
    param.RecordZorv = true;
    WriterVolume writer = volume(param);
    EXPECT_EQ(writer.checkVolume().m_status, WriterStatus::STATUS_OK);
    // A clip folder the index does not list: reported, never repaired.
    run("mkdir -p '" + m_kesto + "CLPR/C0002'");
    // The second pass is the proof: had the first check removed the folder or added it to the
    // index, this one would no longer report -3002.
    for (int i = 0; i < 2; ++i) {
        const WriterStatus mismatch = writer.checkVolume();
        EXPECT_EQ(mismatch.m_status, WriterStatus::STATUS_NOREPAIR);
        EXPECT_EQ(mismatch.m_errorCode, -3002);
    }
    run("rmdir '" + m_kesto + "CLPR/C0002'");
    std::string indexId;
    EXPECT_EQ(writer.checkKestoFile(param, indexId), WriterVolume::INDEX_OK);
    EXPECT_EQ(indexId, "0123456789ABCDEF0123456789ABCDEF");
    bool compatible = true;
    // Starts false and must turn true even though the text is not XML and the call returns false:
    // a failed parse still counts as a judgement. The compatible flag is not checked here.
    bool judged = false;
    EXPECT_FALSE(writer.parseDiscmeta("not xml", 7, indexId, compatible, judged));
    EXPECT_TRUE(judged);

    // The index and its .BUP companion are both broken, so neither can supply a good index. The
    // clear() after them drops what earlier checks loaded, making the next one depend on the files
    // on disc.
    std::ofstream(m_kesto + "INDEX.XML") << "<broken";
    std::ofstream(m_kesto + "INDEX.BUP") << "<broken";
    IndexFile::clear();
    EXPECT_EQ(writer.checkKestoFile(param, indexId), WriterVolume::INDEX_BROKEN);
}

TEST(WriterVolumePath, VolumeRootOfAPath)
{
    // A path under /Volumes is cut after the volume's name, however deep it goes. The relative
    // path a/b/c/d loses just its last part, and an empty path stays empty.
    const struct {
        const char* path;
        const char* root;
    } cases[] = {
        {"/Volumes/DISC/KESTO/CLPR", "/Volumes/DISC"},
        {"/Volumes/DISC", "/Volumes/DISC"},
        {"a/b/c/d", "a/b/c"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Util::path2volume(c.path), c.root) << c.path;
    EXPECT_EQ(Util::path2volume(nullptr), "");

    // Inside an emulated volume the folder holding the marker is the root, at any depth.
    char name[] = "/tmp/deep_volume_XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    // The root lies two levels below the temporary folder, so cutting at a fixed depth would give
    // the wrong answer; the .rvudf marker has to decide. INDEX.XML is never created, so the path
    // asked about need not exist itself.
    const std::string root = std::string(name) + "/a/b";
    ASSERT_EQ(std::system(("mkdir -p '" + root + "/.rvudf' '" + root + "/KESTO'").c_str()), 0);
    EXPECT_EQ(Util::path2volume((root + "/KESTO/INDEX.XML").c_str()), root);
    EXPECT_EQ(std::system(("rm -rf '" + std::string(name) + "'").c_str()), 0);
}

} // namespace
