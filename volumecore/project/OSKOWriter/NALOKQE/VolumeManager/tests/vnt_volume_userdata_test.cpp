// vnt_volume userdata end to end on an emulated volume made by rvudfctl and vnt_volume init:
// folders and files in both areas, a file written in pieces read back, paths leaving the area
// refused with nothing made outside the volume, and a put killed or refused that leaves the old
// file or the new one whole.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <NALOKQE/FolderTemporaries.h>
#include <rvudf/rvudf.h>

#include "../../../../../../platform/rvudf/tests/sound_blocks.h"
#include "../../AnnulusFileIO/tests/emulated_volume.h"
#include "vnt_volume_in_process.h"
#include "vnt_volume_run.h"

namespace {

using vnt_run::vntQuote;
using vnt_run::vntRead;
using vnt_run::vntRun;

bool vudExists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

class VntVolumeUserDataTest : public disc_test::EmulatedVolumeTest {
protected:
    void SetUp() override
    {
        EmulatedVolumeTest::SetUp();
        // The free-space manager keeps 15 of the largest annuli free: a data zone of 400 MB.
        ASSERT_EQ(vntRun(std::string(RVUDFCTL) + " make " + vntQuote(m_root) + " zones=2 zone1_blocks=200000"), "");
        ASSERT_NE(vntRun(std::string(VNT_VOLUME) + " init " + vntQuote(m_root) + " --clips 1").find("result=0x00000000"),
                  std::string::npos);
        m_area = m_root + "/KESTO/USERDATA/";
    }
    // vnt_volume userdata R [--general] ARGS (quoted by the caller), run in this process
    // (vnt_volume_in_process.h).
    std::string userdata(const std::string& options, const std::string& args)
    {
        const std::string out =
            vnt_in_process::vntVolumeOutput(VNT_VOLUME, "userdata", m_root, options + " " + args + " 2>/dev/null");
        rvudf_testing::expectSoundBlocks(m_root);
        return out;
    }

    std::string m_area;
};

const std::string kVudOk = "result=0x00000000 repair=0\n";

std::string vudBytes(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    std::mt19937 random(seed);
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

std::set<std::string> vudNames(const std::string& folder)
{
    std::set<std::string> names;
    std::istringstream lines(vntRun("ls -A " + vntQuote(folder)));
    for (std::string line; std::getline(lines, line);)
        names.insert(line);
    return names;
}

mode_t vudMode(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F(VntVolumeUserDataTest, FoldersAndFilesOfBothAreas)
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(userdata("", "mkdir A"), kVudOk);
    EXPECT_TRUE(vudExists(m_area + "A"));
    // init made the general area's folder.
    EXPECT_EQ(userdata("--general", "mkdir A"), kVudOk);
    EXPECT_TRUE(vudExists(m_root + "/Dummies/A"));
    EXPECT_EQ(::umask(mask), mask);

    std::string bytes(5000000, '\0');
    std::mt19937 random(11);
    for (char& c : bytes)
        c = static_cast<char>(random());
    std::ofstream(m_parent + "/in", std::ios::binary) << bytes;
    EXPECT_EQ(userdata("", "put A/f " + vntQuote(m_parent + "/in")), kVudOk);
    EXPECT_EQ(userdata("", "get A/f " + vntQuote(m_parent + "/out")), kVudOk);
    EXPECT_TRUE(vntRead(m_parent + "/out") == bytes);
    EXPECT_EQ(userdata("", "attr A/f 1"), kVudOk);
    EXPECT_EQ(userdata("", "mv A/f A/g"), kVudOk);
    EXPECT_EQ(userdata("", "mv A B"), kVudOk);
    EXPECT_TRUE(vudExists(m_area + "B/g"));
    EXPECT_EQ(userdata("", "rm B/g"), kVudOk);
    EXPECT_EQ(userdata("", "rmdir B"), kVudOk);
    EXPECT_FALSE(vudExists(m_area + "B"));
    EXPECT_EQ(userdata("--general", "rmdir A"), kVudOk);
    EXPECT_EQ(userdata("--general", "rmdir A"),
              "result=0x8A000002 (RemoveDirectory error: A is not in the volume's general area) repair=0\n");

    // A leading "/" is the area's top.
    std::ofstream(m_parent + "/hello") << "hello";
    EXPECT_EQ(userdata("--general", "put /hello.txt " + vntQuote(m_parent + "/hello")), kVudOk);
    EXPECT_EQ(vntRead(m_root + "/Dummies/hello.txt"), "hello");
    EXPECT_EQ(userdata("--general", "get hello.txt " + vntQuote(m_parent + "/back")), kVudOk);
    EXPECT_EQ(vntRead(m_parent + "/back"), "hello");
    EXPECT_EQ(userdata("--general", "rm /hello.txt"), kVudOk);
    EXPECT_FALSE(vudExists(m_root + "/Dummies/hello.txt"));

    // A get of what the area does not hold as a file says so.
    const std::string openError = "result=0x8B000003 (File open error.: ";
    EXPECT_EQ(userdata("", "get /nothing " + vntQuote(m_parent + "/out")),
              openError + "/nothing is not on the volume) repair=0\n");
    EXPECT_EQ(userdata("--general", "get hello.txt " + vntQuote(m_parent + "/out")),
              openError + "hello.txt is not in the volume's general area) repair=0\n");
    EXPECT_EQ(userdata("", "mkdir A"), kVudOk);
    EXPECT_EQ(userdata("", "get A " + vntQuote(m_parent + "/out")), openError + "A is a folder, not a file) repair=0\n");
    // So does an rm or mv, and every refusal of what stands or does not stand where a command
    // goes, in its one line (no line of the writer's own beside it).
    ASSERT_EQ(userdata("", "put A/f " + vntQuote(m_parent + "/hello")), kVudOk);
    const std::string hello = vntQuote(m_parent + "/hello");
    const struct {
        std::string args;
        std::string line;
    } missing[] = {
        {"rm /nothing", "result=0x8A000004 (DeleteFile error: /nothing is not on the volume) repair=0\n"},
        {"--general rm hello.txt",
         "result=0x8A000004 (DeleteFile error: hello.txt is not in the volume's general area) repair=0\n"},
        {"mv /nothing /there", "result=0x8A000003 (MoveFile error: /nothing is not on the volume) repair=0\n"},
        {"put none/f " + hello, openError + "the folder none is not on the volume) repair=0\n"},
        {"--general put none/f " + hello, openError + "the folder none is not in the volume's general area) repair=0\n"},
        {"put A " + hello, openError + "A is a folder, not a file) repair=0\n"},
        {"mv A/f none/g", "result=0x8A000003 (MoveFile error: the folder none is not on the volume) repair=0\n"},
        {"mv A/f A/f/g", "result=0x8A000003 (MoveFile error: A/f is not a folder) repair=0\n"},
        {"mkdir A", "result=0x8A000001 (CreateDirectory error: A is on the volume already) repair=0\n"},
        {"mkdir none/B", "result=0x8A000001 (CreateDirectory error: the folder none is not on the volume) repair=0\n"},
        {"rmdir A",
         "result=0x8A000002 (RemoveDirectory error: A is not empty: rmdir removes an empty folder only) repair=0\n"},
        {"rmdir none", "result=0x8A000002 (RemoveDirectory error: none is not on the volume) repair=0\n"},
        {"rmdir A/f", "result=0x8A000002 (RemoveDirectory error: A/f is not a folder) repair=0\n"},
    };
    for (const auto& row : missing) {
        SCOPED_TRACE(row.args);
        EXPECT_EQ(vntRun(std::string(VNT_VOLUME) + " userdata " + vntQuote(m_root) + " " + row.args + " 2>&1"),
                  row.line);
    }
    EXPECT_EQ(vudNames(m_area), (std::set<std::string>{"A"}));
    EXPECT_EQ(vudNames(m_area + "A"), (std::set<std::string>{"f"}));
    EXPECT_EQ(vntRead(m_area + "A/f"), "hello");
}

TEST_F(VntVolumeUserDataTest, PathsLeavingTheAreaAndOverlongOnesEndInCodes)
{
    ASSERT_EQ(::mkdir((m_parent + "/outside").c_str(), 0777), 0);
    ASSERT_EQ(::symlink((m_parent + "/outside").c_str(), (m_area + "L").c_str()), 0);
    std::ofstream(m_parent + "/in") << "data";
    const std::string absolute = vntQuote(m_parent + "/outside/x");
    // An absolute path is one below the area's top, whose folder the line says is missing.
    const struct {
        std::string path;
        std::string reason;
    } leaving[] = {
        {"../x", ""},
        {absolute, ": the folder " + m_parent + "/outside is not on the volume"},
        {"A/../../x", ""},
        {"L/x", ""},
    };
    for (const auto& row : leaving) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(userdata("", "mkdir " + row.path), "result=0x8A000001 (CreateDirectory error" + row.reason + ") repair=0\n");
        EXPECT_EQ(userdata("", "put " + row.path + " " + vntQuote(m_parent + "/in")),
                  "result=0x8B000003 (File open error." + row.reason + ") repair=0\n");
    }
    EXPECT_EQ(vntRun("ls -A " + vntQuote(m_parent + "/outside")), "");
    EXPECT_FALSE(vudExists(m_root + "/KESTO/x"));

    std::string deep = "a";
    for (int level = 1; level < 10000; ++level)
        deep += "/a";
    EXPECT_EQ(userdata("", "mkdir " + deep), "result=0x8A000001 (CreateDirectory error) repair=0\n");
    EXPECT_EQ(userdata("", "mkdir A"), kVudOk);
    EXPECT_EQ(userdata("", "mv A " + std::string(65, 'n')), "result=0x8A000003 (MoveFile error) repair=0\n");
    EXPECT_TRUE(vudExists(m_area + "A"));
}

// A put that replaces a.txt, killed before each of its steps (VNT_STOP_BEFORE_STEP) or in the
// middle of a write (past the file-size limit): a.txt is the old file or the new one whole, with
// the mode of a file the area makes; what a killed put leaves beside it the next put takes again,
// and the repair removes.
TEST_F(VntVolumeUserDataTest, APutKilledAnywhereLeavesTheOldFileOrTheNewOneWithItsMode)
{
    const mode_t mask = ::umask(022);
    const std::string before = vudBytes(410, 3);
    const std::string after = vudBytes(300000, 4);
    std::ofstream(m_parent + "/old", std::ios::binary) << before;
    std::ofstream(m_parent + "/new", std::ios::binary) << after;
    const std::string put = std::string(VNT_VOLUME) + " userdata " + vntQuote(m_root) + " put ";
    ASSERT_EQ(userdata("", "put a.txt " + vntQuote(m_parent + "/old")), kVudOk);
    const std::string base = m_parent + "/base";
    vntRun("cp -a " + vntQuote(m_root) + " " + vntQuote(base));
    const auto fresh = [&] {
        vntRun("rm -rf " + vntQuote(m_root) + " && cp -a " + vntQuote(base) + " " + vntQuote(m_root));
    };
    const std::set<std::string> onlyTheFile{"a.txt"};
    const std::set<std::string> withTemporary{"a.txt", ".~a.txt"};
    const std::set<std::string> withBlank{"a.txt", std::string(NALOKQE::kPutBlankPrefix) + "a.txt"};
    const std::string check = std::string(VNT_VOLUME) + " check " + vntQuote(m_root);

    bool finished = false;
    for (int k = 1; k < 30 && !finished; ++k) {
        SCOPED_TRACE("killed before step " + std::to_string(k));
        fresh();
        const std::string out = vntRun("VNT_STOP_BEFORE_STEP=" + std::to_string(k) + " " + put + "a.txt " +
                                       vntQuote(m_parent + "/new") + " 2>/dev/null");
        finished = out == kVudOk;
        const std::string now = vntRead(m_area + "a.txt");
        EXPECT_TRUE(now == after || (!finished && now == before)) << now.size();
        EXPECT_EQ(vudMode(m_area + "a.txt"), 0644u);
        const std::set<std::string> names = vudNames(m_area);
        EXPECT_TRUE(names == onlyTheFile || (!finished && (names == withTemporary || names == withBlank)));
        vntRun(check + " --repair 2>&1");
        EXPECT_EQ(vudNames(m_area), onlyTheFile);
        EXPECT_EQ(vntRun(check + " 2>&1"), kVudOk);
    }
    EXPECT_TRUE(finished);

    // Killed writing the new bytes, a replacement and a new file: the old one, and none.
    fresh();
    for (const std::string& name : {std::string("a.txt"), std::string("b.txt")})
        EXPECT_NE(vntRun("(ulimit -f 200; exec " + put + name + " " + vntQuote(m_parent + "/new") +
                         " 2>/dev/null); echo exit=$?"),
                  kVudOk + "exit=0\n");
    EXPECT_EQ(vntRead(m_area + "a.txt"), before);
    EXPECT_EQ(vudMode(m_area + "a.txt"), 0644u);
    EXPECT_FALSE(vudExists(m_area + "b.txt"));
    // The next put of a.txt takes its temporary again; get reads the new bytes.
    EXPECT_EQ(userdata("", "put a.txt " + vntQuote(m_parent + "/new")), kVudOk);
    EXPECT_EQ(vudNames(m_area), (std::set<std::string>{"a.txt", ".~b.txt"}));
    EXPECT_EQ(vudMode(m_area + "a.txt"), 0644u);
    EXPECT_EQ(userdata("", "get a.txt " + vntQuote(m_parent + "/out")), kVudOk);
    EXPECT_TRUE(vntRead(m_parent + "/out") == after);
    ::umask(mask);
}

// A mkdir killed before each of its steps (VNT_STOP_BEFORE_STEP), under either file-creation mask:
// the folder is missing or there with every permission bit, never with the mask's. A temporary the
// kill left beside it is taken again by the next mkdir, and removed by a repair.
TEST_F(VntVolumeUserDataTest, AMkdirKilledAnywhereLeavesNoFolderOrOneWithItsMode)
{
    const std::string base = m_parent + "/base";
    ASSERT_EQ(userdata("", "mkdir A"), kVudOk);
    ASSERT_EQ(userdata("--general", "mkdir A"), kVudOk);
    vntRun("cp -a " + vntQuote(m_root) + " " + vntQuote(base));
    const auto fresh = [&] {
        vntRun("rm -rf " + vntQuote(m_root) + " && cp -a " + vntQuote(base) + " " + vntQuote(m_root));
    };
    const std::string volume = std::string(VNT_VOLUME) + " ";
    const std::string temporary = std::string(NALOKQE::kFolderTemporaryPrefix) + "dir2";
    const struct {
        const char* options;
        std::string folder; // the area's folder that holds the new one
        mode_t mask;
    } areas[] = {{"", m_area + "A/", 022}, {"", m_area + "A/", 077}, {"--general", m_root + "/Dummies/A/", 077}};
    for (const auto& area : areas) {
        const mode_t mask = area.mask;
        bool finished = false;
        for (int k = 1; k < 20 && !finished; ++k) {
            SCOPED_TRACE(std::string(area.options) + " umask " + std::to_string(mask) + " killed before step " +
                         std::to_string(k));
            fresh();
            const mode_t old = ::umask(mask);
            const std::string out = vntRun("VNT_STOP_BEFORE_STEP=" + std::to_string(k) + " " + volume +
                                           "userdata " + vntQuote(m_root) + " " + area.options +
                                           " mkdir A/dir2 2>/dev/null");
            ::umask(old);
            finished = out == kVudOk;
            EXPECT_TRUE(finished || out.empty()) << out;
            const std::set<std::string> names = vudNames(area.folder);
            EXPECT_TRUE(names.empty() || names == std::set<std::string>{"dir2"} ||
                        (!finished && names == std::set<std::string>{temporary}));
            if (names.count("dir2")) {
                EXPECT_EQ(vudMode(area.folder + "dir2"), 0777u);
            }
            if (finished)
                break;
            // The next mkdir takes a temporary left by the kill again (a kill after the folder was in
            // place left only the record of it).
            ::umask(mask);
            if (names.count("dir2") == 0) {
                EXPECT_EQ(userdata(area.options, "mkdir A/dir2"), kVudOk);
            }
            ::umask(old);
            EXPECT_EQ(vudNames(area.folder), std::set<std::string>{"dir2"});
            EXPECT_EQ(vudMode(area.folder + "dir2"), 0777u);
            // A repair removes one that stays, and the record of it.
            fresh();
            vntRun("VNT_STOP_BEFORE_STEP=" + std::to_string(k) + " " + volume + "userdata " + vntQuote(m_root) +
                   " " + area.options + " mkdir A/dir2 2>/dev/null");
            const std::string repaired = vntRun(volume + "check " + vntQuote(m_root) + " --repair 2>/dev/null");
            EXPECT_TRUE(repaired == kVudOk || repaired == "result=0x00000000 repair=2\n") << repaired;
            EXPECT_EQ(vudNames(area.folder).count(temporary), 0u);
            EXPECT_EQ(vntRun(volume + "check " + vntQuote(m_root) + " 2>/dev/null"), kVudOk);
        }
        EXPECT_TRUE(finished);
    }
    // A folder that is there is not replaced, nor is a temporary-named folder that holds something.
    fresh();
    ASSERT_EQ(::mkdir((m_area + "A/.~keep").c_str(), 0700), 0);
    std::ofstream(m_area + "A/.~keep/f") << "kept";
    EXPECT_EQ(userdata("", "mkdir A"), "result=0x8A000001 (CreateDirectory error: A is on the volume already) repair=0\n");
    EXPECT_EQ(vntRun(volume + "check " + vntQuote(m_root) + " --repair 2>/dev/null"), kVudOk);
    EXPECT_EQ(vntRead(m_area + "A/.~keep/f"), "kept");
}

// The temporaries of mkdir take names no user path can: a user's own folders named as an older
// mkdir named its temporaries (".~" and a name), empty or not, made through the area or beside it
// (as a kill of that mkdir left them), are the user's: mkdir beside them and the repair keep them.
TEST_F(VntVolumeUserDataTest, AUsersFoldersAreNeverTakenForTemporaries)
{
    for (const char* options : {"", "--general"}) {
        SCOPED_TRACE(options);
        const std::string area = *options ? m_root + "/Dummies/" : m_area;
        EXPECT_EQ(userdata(options, "mkdir .~keep"), kVudOk);
        ASSERT_EQ(::mkdir((area + ".~pics").c_str(), 0755), 0);
        std::ofstream(area + ".~pics/f") << "kept";
        ASSERT_EQ(::mkdir((area + ".~empty").c_str(), 0755), 0);
        EXPECT_EQ(userdata(options, "mkdir pics"), kVudOk);
        EXPECT_EQ(userdata(options, "mkdir empty"), kVudOk);
        EXPECT_EQ(vntRun(std::string(VNT_VOLUME) + " check " + vntQuote(m_root) + " --repair 2>/dev/null"), kVudOk);
        const std::set<std::string> names = vudNames(area);
        for (const char* name : {".~keep", ".~pics", ".~empty", "pics", "empty"})
            EXPECT_EQ(names.count(name), 1u) << name;
        EXPECT_EQ(vntRead(area + ".~pics/f"), "kept");
    }
}

// A file of the form of a put's temporary is refused with its reason: a later put of the name
// would take it for its own.
TEST_F(VntVolumeUserDataTest, AFileNamedAsAPutsTemporaryIsRefused)
{
    const std::string local = m_parent + "/own.txt";
    std::ofstream(local) << "own";
    const auto refused = [](const std::string& what) {
        return "result=0x87000002 (API call was passed a invalid filename: " + what +
               " is refused: a name beginning with .~ is kept for the temporaries of put; nothing is changed) "
               "repair=0\n";
    };
    for (const char* options : {"", "--general"}) {
        SCOPED_TRACE(options);
        const std::string area = *options ? m_root + "/Dummies/" : m_area;
        EXPECT_EQ(userdata(options, "put .~a.txt " + vntQuote(local)), refused("the put of .~a.txt"));
        EXPECT_EQ(userdata(options, "put /dir/.~b.txt " + vntQuote(local)), refused("the put of /dir/.~b.txt"));
        EXPECT_EQ(userdata(options, "put a.txt " + vntQuote(local)), kVudOk);
        EXPECT_EQ(userdata(options, "mv a.txt .~a.txt"), refused("the move of a.txt to .~a.txt"));
        EXPECT_EQ(vudNames(area).count(".~a.txt"), 0u);
        EXPECT_EQ(vntRead(area + "a.txt"), "own");
    }
}

// Files of the form of a put's temporary that no put made (by hand, an office program's lock file)
// are the user's: the check names none, the repair leaves them, and a put of the name they stand
// beside refuses with the reason rather than take one for its own.
TEST_F(VntVolumeUserDataTest, AUsersFileOfAPutTemporarysFormIsTheUsers)
{
    const std::string local = m_parent + "/own.txt";
    std::ofstream(local) << "own";
    ASSERT_EQ(userdata("", "mkdir Docs"), kVudOk);
    const char* const made[] = {"KESTO/USERDATA/.~draft.txt", "KESTO/USERDATA/.~lock.notes.odt#",
                                "KESTO/USERDATA/Docs/.~notes.txt", "Dummies/.~x"};
    for (const char* path : made)
        std::ofstream(m_root + "/" + path) << "the user's " << path;
    const std::string check = std::string(VNT_VOLUME) + " check " + vntQuote(m_root);
    EXPECT_EQ(vntRun(check + " 2>&1"), kVudOk);
    EXPECT_EQ(vntRun(check + " --repair 2>&1"), kVudOk);
    EXPECT_EQ(userdata("", "put Docs/notes.txt " + vntQuote(local)),
              "result=0x8B000003 (File open error.: Docs/.~notes.txt is no temporary of a put but the user's, which "
              "a put of Docs/notes.txt leaves: move it away by hand for the put to take its name) repair=0\n");
    EXPECT_EQ(userdata("--general", "put x " + vntQuote(local)),
              "result=0x8B000003 (File open error.: .~x is no temporary of a put but the user's, which a put of x "
              "leaves: move it away by hand for the put to take its name) repair=0\n");
    EXPECT_EQ(userdata("", "put other.txt " + vntQuote(local)), kVudOk);
    for (const char* path : made)
        EXPECT_EQ(vntRead(m_root + "/" + path), std::string("the user's ") + path);
    EXPECT_FALSE(vudExists(m_area + "Docs/notes.txt"));
    EXPECT_EQ(vntRun(check + " 2>&1"), kVudOk);
}

// A put killed before each of its steps in turn where it leaves a record but no temporary at the
// temporary's path (killed before it made it, with only its blank made, or after it renamed it over
// the file), then a file of the user's made at that path: the record's line names no file of the
// user's, so check names no killed put, and the repair drops the record and keeps the user's file.
// Where only the record's new copy stands, check names that file.
TEST_F(VntVolumeUserDataTest, AUsersFileAtThePathOfARecordedTemporaryThatIsGoneIsTheUsers)
{
    std::ofstream(m_parent + "/new") << "the put's bytes";
    const std::string base = m_parent + "/base";
    vntRun("cp -a " + vntQuote(m_root) + " " + vntQuote(base));
    const std::string check = std::string(VNT_VOLUME) + " check " + vntQuote(m_root);
    const std::string record = m_root + "/" + NALOKQE::kTemporaryRecord;
    const std::string copy = m_root + "/" + NALOKQE::kTemporaryRecordNew;
    const std::string temporary = m_area + ".~a.txt";
    int usersFiles = 0;
    bool copyAlone = false;
    bool finished = false;
    for (int k = 1; k < 40 && !finished; ++k) {
        SCOPED_TRACE("killed before step " + std::to_string(k));
        vntRun("rm -rf " + vntQuote(m_root) + " && cp -a " + vntQuote(base) + " " + vntQuote(m_root));
        finished = vntRun("VNT_STOP_BEFORE_STEP=" + std::to_string(k) + " " + std::string(VNT_VOLUME) + " userdata " +
                          vntQuote(m_root) + " put a.txt " + vntQuote(m_parent + "/new") + " 2>/dev/null") == kVudOk;
        if (finished || (!vudExists(record) && !vudExists(copy)) || vudExists(temporary))
            continue;
        if (!vudExists(record)) {
            copyAlone = true;
            EXPECT_EQ(vntRun(check + " 2>&1"),
                      "vnt_volume: KESTO/TEMP.REC.new is what a put or mkdir of the user-data areas left, killed as it "
                      "wrote its record of temporaries, before it made any (vnt_volume check " + vntQuote(m_root) +
                          " --repair removes it)\nresult=0x87000004 (Disc Corrupted) repair=0\n");
        }
        ++usersFiles;
        std::ofstream(temporary) << "the user's";
        const std::string checked = vntRun(check + " 2>&1");
        EXPECT_EQ(checked.find("killed put of"), std::string::npos) << checked;
        EXPECT_EQ(vntRun(check + " --repair 2>&1"), "result=0x00000000 repair=2\n");
        EXPECT_EQ(vntRead(temporary), "the user's");
        EXPECT_FALSE(vudExists(record));
        EXPECT_FALSE(vudExists(copy));
        const std::set<std::string> names = vudNames(m_area);
        EXPECT_TRUE(names == (std::set<std::string>{".~a.txt"}) || names == (std::set<std::string>{"a.txt", ".~a.txt"}));
        EXPECT_EQ(vntRun(check + " 2>&1"), kVudOk);
    }
    EXPECT_TRUE(finished);
    EXPECT_TRUE(copyAlone);
    EXPECT_GE(usersFiles, 3);
}

// A put keeps the mode of the file it replaces, whatever the file-creation mask gives a new one.
TEST_F(VntVolumeUserDataTest, APutKeepsTheModeOfTheFileItReplaces)
{
    const mode_t mask = ::umask(022);
    std::ofstream(m_parent + "/in") << "new bytes";
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0664)}) {
        SCOPED_TRACE(mode);
        std::ofstream(m_area + "a.txt") << "old";
        ASSERT_EQ(::chmod((m_area + "a.txt").c_str(), mode), 0);
        EXPECT_EQ(userdata("", "put a.txt " + vntQuote(m_parent + "/in")), kVudOk);
        EXPECT_EQ(vntRead(m_area + "a.txt"), "new bytes");
        EXPECT_EQ(vudMode(m_area + "a.txt"), mode);
    }
    EXPECT_EQ(userdata("", "put b.txt " + vntQuote(m_parent + "/in")), kVudOk);
    EXPECT_EQ(vudMode(m_area + "b.txt"), 0644u);
    ::umask(mask);
}

// A put refused for lack of space leaves the area as it was: no empty file, the old one as it was.
TEST_F(VntVolumeUserDataTest, APutRefusedForSpaceLeavesTheAreaAsItWas)
{
    vntRun("rm -rf " + vntQuote(m_root));
    ASSERT_EQ(vntRun(std::string(RVUDFCTL) + " make " + vntQuote(m_root) + " zone1_blocks=32768"), "");
    ASSERT_NE(vntRun(std::string(VNT_VOLUME) + " init " + vntQuote(m_root)).find("result=0x00000000"),
              std::string::npos);
    const std::string before = vudBytes(410, 5);
    std::ofstream(m_area + "a.txt", std::ios::binary) << before;
    std::ofstream(m_parent + "/in", std::ios::binary) << vudBytes(300000, 6);
    // The user-data writer keeps a margin of 15 annuli free: a put needs a free area larger than that.
    const std::string refused = "result=0x82000023 (No free space on the disc: a put, however small, needs a "
                                "contiguous free area of at least 252.2 MiB) repair=0\n";
    EXPECT_EQ(userdata("", "put b.txt " + vntQuote(m_parent + "/in")), refused);
    EXPECT_EQ(userdata("", "put a.txt " + vntQuote(m_parent + "/in")), refused);
    EXPECT_EQ(userdata("--general", "put b.txt " + vntQuote(m_parent + "/in")), refused);
    std::ofstream(m_parent + "/seven", std::ios::binary) << "1234567";
    EXPECT_EQ(userdata("", "put c.txt " + vntQuote(m_parent + "/seven")), refused);
    EXPECT_EQ(vudNames(m_area), std::set<std::string>{"a.txt"});
    EXPECT_EQ(vntRead(m_area + "a.txt"), before);
}

} // namespace

namespace {

// The free blocks of the volume at root, as the driver counts them now.
std::string vudFreeBlocks(const std::string& root)
{
    std::string text;
    std::string error;
    EXPECT_TRUE(rvudf::showVolume(root, text, error)) << error;
    const std::size_t at = text.find("free_blocks=");
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
}

// The blocks the driver gives the file at path.
std::uint64_t vudBlocksOf(const std::string& path)
{
    std::optional<std::vector<platform::RVFS_SPACE_ENTRY>> extents;
    std::string error;
    EXPECT_TRUE(rvudf::fileExtents(path, extents, error)) << error;
    std::uint64_t blocks = 0;
    for (const platform::RVFS_SPACE_ENTRY& extent : extents.value_or(std::vector<platform::RVFS_SPACE_ENTRY>{}))
        blocks += extent.NumberOfBlocks;
    return blocks;
}

} // namespace

// A put killed while it writes leaves its temporary holding the blocks it took. check names it
// (result=0x87000004) with the file it was to replace, and the command its line gives removes it:
// the volume has the free blocks it had before the put. With such a temporary standing, the next
// put of the name takes none of its blocks.
TEST_F(VntVolumeUserDataTest, AKilledPutIsNamedAndItsBlocksComeBack)
{
    const std::string big = m_parent + "/big";
    const std::string small = m_parent + "/small";
    std::ofstream(big, std::ios::binary) << vudBytes(6 << 20, 5);
    std::ofstream(small, std::ios::binary) << "abc";
    const std::string freeBefore = vudFreeBlocks(m_root);
    for (const char* options : {"", "--general"}) {
        SCOPED_TRACE(options);
        const std::string shown = *options ? "Dummies/" : "KESTO/USERDATA/";
        const std::string temporary = m_root + "/" + shown + ".~big.bin";
        const auto killedPut = [&] {
            vntRun("(ulimit -f 2000; exec " + std::string(VNT_VOLUME) + " userdata " + vntQuote(m_root) + " " +
                   options + " put big.bin " + vntQuote(big) + " >/dev/null 2>&1)");
            EXPECT_TRUE(vudExists(temporary));
            EXPECT_NE(vudFreeBlocks(m_root), freeBefore);
        };
        killedPut();
        const std::string checked = vntRun(std::string(VNT_VOLUME) + " check " + vntQuote(m_root) + " 2>&1");
        const std::string line = "vnt_volume: " + shown + ".~big.bin is what a killed put of " + shown +
                                 "big.bin left: " + shown + "big.bin is as it was before that put (";
        const std::size_t at = checked.find(line);
        ASSERT_NE(at, std::string::npos) << checked;
        EXPECT_NE(checked.find("result=0x87000004"), std::string::npos) << checked;
        // Its command, run as the line gives it.
        const std::size_t from = at + line.size();
        const std::string command = checked.substr(from, checked.find(" removes it", from) - from);
        ASSERT_EQ(command.rfind("vnt_volume ", 0), 0u) << command;
        EXPECT_EQ(vntRun(std::string(VNT_VOLUME) + command.substr(10) + " 2>&1"), "result=0x00000000 repair=2\n")
            << command;
        EXPECT_FALSE(vudExists(temporary));
        EXPECT_EQ(vudFreeBlocks(m_root), freeBefore);
        EXPECT_EQ(vntRun(std::string(VNT_VOLUME) + " check " + vntQuote(m_root) + " 2>&1"), kVudOk);

        // The repair killed before each of its steps: the next one settles what it left.
        bool finished = false;
        for (int k = 1; k < 10 && !finished; ++k) {
            SCOPED_TRACE("repair killed before step " + std::to_string(k));
            killedPut();
            finished = vntRun("VNT_STOP_BEFORE_STEP=" + std::to_string(k) + " " + std::string(VNT_VOLUME) +
                              " check " + vntQuote(m_root) + " --repair 2>/dev/null") ==
                       "result=0x00000000 repair=2\n";
            const std::string again = vntRun(std::string(VNT_VOLUME) + " check " + vntQuote(m_root) + " --repair 2>&1");
            EXPECT_TRUE(again == kVudOk || (!finished && again == "result=0x00000000 repair=2\n")) << again;
            EXPECT_FALSE(vudExists(temporary));
            EXPECT_EQ(vudFreeBlocks(m_root), freeBefore);
        }
        EXPECT_TRUE(finished);

        killedPut();
        EXPECT_EQ(userdata(options, "put big.bin " + vntQuote(small)), kVudOk);
        EXPECT_FALSE(vudExists(temporary));
        EXPECT_LE(vudBlocksOf(m_root + "/" + shown + "big.bin"), 32u);
        EXPECT_EQ(userdata(options, "rm big.bin"), kVudOk);
        EXPECT_EQ(vudFreeBlocks(m_root), freeBefore);
    }
}

// A put killed in a folder deeper than any walk of the areas goes is found by its record: check
// names it, and the repair removes it and frees its blocks.
TEST_F(VntVolumeUserDataTest, APutKilledDeepIsFoundByItsRecord)
{
    std::string deep;
    for (int level = 0; level < 70; ++level)
        deep += "d/";
    ASSERT_EQ(vntRun("mkdir -p " + vntQuote(m_area + deep) + " 2>&1"), "");
    std::ofstream(m_parent + "/big", std::ios::binary) << vudBytes(6 << 20, 7);
    const std::string freeBefore = vudFreeBlocks(m_root);
    vntRun("(ulimit -f 2000; exec " + std::string(VNT_VOLUME) + " userdata " + vntQuote(m_root) + " put " + deep +
           "big.bin " + vntQuote(m_parent + "/big") + " >/dev/null 2>&1)");
    ASSERT_TRUE(vudExists(m_area + deep + ".~big.bin"));
    const std::string checked = vntRun(std::string(VNT_VOLUME) + " check " + vntQuote(m_root) + " 2>&1");
    EXPECT_NE(checked.find("vnt_volume: KESTO/USERDATA/" + deep + ".~big.bin is what a killed put of KESTO/USERDATA/" +
                           deep + "big.bin left"),
              std::string::npos) << checked;
    EXPECT_NE(checked.find("result=0x87000004"), std::string::npos) << checked;
    EXPECT_EQ(vntRun(std::string(VNT_VOLUME) + " check " + vntQuote(m_root) + " --repair 2>&1"),
              "result=0x00000000 repair=2\n");
    EXPECT_FALSE(vudExists(m_area + deep + ".~big.bin"));
    EXPECT_EQ(vudFreeBlocks(m_root), freeBefore);

    // So is a mkdir's temporary there: killed at each step in turn, check --repair leaves no
    // temporary and check passes.
    const std::string temporary = m_area + deep + NALOKQE::kFolderTemporaryPrefix + "new";
    bool left = false;
    for (int k = 1; k < 20; ++k) {
        SCOPED_TRACE("mkdir killed before step " + std::to_string(k));
        const std::string out = vntRun("VNT_STOP_BEFORE_STEP=" + std::to_string(k) + " " + std::string(VNT_VOLUME) +
                                       " userdata " + vntQuote(m_root) + " mkdir " + deep + "new 2>/dev/null");
        left = left || vudExists(temporary);
        vntRun(std::string(VNT_VOLUME) + " check " + vntQuote(m_root) + " --repair 2>/dev/null");
        EXPECT_FALSE(vudExists(temporary));
        EXPECT_EQ(vntRun(std::string(VNT_VOLUME) + " check " + vntQuote(m_root) + " 2>&1"), kVudOk);
        if (out == kVudOk || vudExists(m_area + deep + "new"))
            break;
    }
    EXPECT_TRUE(left);
    EXPECT_TRUE(vudExists(m_area + deep + "new"));
}
