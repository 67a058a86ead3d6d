// The disc volume control on emulated volumes: medium kinds, privileged mode and its activity
// keeper, the file-system type check and the volume-wide requests.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include <platform/fsctl.h>

#include "NALOKQE/OSKOWriterLastError.h"
#include "NALOKQE/RvfsCtrlVolume.h"
#include "NALOKQE/SystemActivityKeeper.h"

namespace {

std::wstring widePath(const std::string& path)
{
    return std::wstring(path.begin(), path.end());
}

// A temporary folder; volumes are made at its top and three folders deep.
class DiscVolumeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X characters in place, so the name has to be a writable array and
        // not a pointer to a literal.
        char name[] = "/tmp/disc_volume_test_XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_top = name;
        RvfsCtrlVolume::resetProcessState();
    }
    void TearDown() override
    {
        RvfsCtrlVolume::resetProcessState();
        std::system(("rm -rf '" + m_top + "'").c_str());
    }
    // A volume at root with the given settings lines; its state starts fresh.
    std::string volume(const std::string& relative, const std::string& settings)
    {
        // An empty relative path puts the volume at the top folder itself, so volumes made below
        // it later are nested inside that one.
        const std::string root = relative.empty() ? m_top : m_top + "/" + relative;
        // Removing the state file lets a table loop reuse one root: counts recorded for an earlier
        // row would otherwise add to those of the next.
        std::system(("mkdir -p '" + root + "/.rvudf' && rm -f '" + root + "/.rvudf/state'").c_str());
        // The stream is a temporary that closes at the end of this statement, so the settings are
        // on disk before the caller opens the volume.
        std::ofstream(root + "/.rvudf/volume.conf", std::ios::trunc) << settings;
        return root;
    }
    // Reads the file anew on every call, so a returned map is a snapshot. A missing file gives an
    // empty map, and indexing an absent key gives an empty string, which is why tests use count()
    // where absence matters. "privileged=1" becomes key "privileged" with value "1"; a line
    // without '=' becomes both key and value, because npos + 1 wraps to 0.
    static std::map<std::string, std::string> state(const std::string& root)
    {
        std::map<std::string, std::string> values;
        std::ifstream in(root + "/.rvudf/state");
        std::string line;
        while (std::getline(in, line))
            values[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        return values;
    }
    std::string m_top;
};

TEST_F(DiscVolumeTest, MediumKindsAtAnyDepth)
{
    // When opens is false, the writeOnce, layer and tlre columns are not compared with the object;
    // only the static queries at the end of the loop are checked, against 0 and an empty optional.
    struct Row {
        const char* settings;
        bool opens;
        bool writeOnce;
        int layer;
        bool tlre;
        KQE_RESULT enter; // enterPrivilegedMode(true)
        // Tells whether the zone request must appear in the state file. It is also true for the
        // row where that request fails, so a failed request is counted too.
        bool asksZones;
    } const rows[] = {
        {"medium_type=210\nvolume_status=0x80\n", true, true, 3, false, 0, false},
        {"medium_type=210\nvolume_status=0x81\n", true, true, 3, false, 0x8800001c, false},
        {"medium_type=210\nmedia_status=0\n", true, true, 3, false, 0x8800001c, false},
        {"medium_type=82\n", true, true, 3, false, 0x8800001c, false},
        {"medium_type=195\n", true, false, 4, true, 0, false},
        {"medium_type=0x53\nzones=2\n", true, false, 0, false, 0, true},
        {"medium_type=0x53\nzones=3\n", true, false, 1, false, 0, true},
        {"medium_type=0x53\nwrite_protect_flags=2\n", true, false, 0, false, 0x88000013, true},
        {"fail=GET_VOLUME_MOUNT_INFORMATION:EIO\n", false, false, 0, false, 0x88000012, false},
        {"fail=GET_VOLUME_ZONE_INFORMATION:EIO\n", false, false, 0, false, 0x8800001d, true},
    };
    for (const char* depth : {"", "a/b/c"}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(depth) + " " + row.settings);
            const std::string root = volume(depth, row.settings);
            RvfsCtrlVolume::resetProcessState();
            {
                // The path names an entry that was never created, so the control has to climb to
                // the folder that holds the volume. The inner scope ends the object's life before
                // the process-wide counts are read.
                RvfsCtrlVolume control(widePath(root + "/CLPR"));
                EXPECT_EQ(control.openVolumeHandle(), row.opens);
                EXPECT_EQ(control.getRoot(), root);
                if (row.opens) {
                    EXPECT_EQ(control.isRMedia(), row.writeOnce);
                    EXPECT_EQ(control.getDiscLayerType(), row.layer);
                    EXPECT_EQ(control.isTL_RE(), row.tlre);
                }
                // Called even after a failed open, so the two failing rows also fix the error code
                // that entering gives: 0x88000012 for the mount request and 0x8800001d for the
                // zone request.
                EXPECT_EQ(control.enterPrivilegedMode(true), row.enter);
                EXPECT_EQ(control.isEnterPrivilegedMode(), row.enter == 0);
            }
            // Nothing above closed the handle or left the mode, so zero here depends on the
            // destructor doing both.
            EXPECT_EQ(RvfsCtrlVolume::openHandles(), 0);
            EXPECT_EQ(RvfsCtrlVolume::privilegedEntries(), 0);
            EXPECT_EQ(state(root).count("count.GET_VOLUME_ZONE_INFORMATION") != 0, row.asksZones);
            EXPECT_EQ(state(root)["privileged"], "0");
            RvfsCtrlVolume::resetProcessState();
            // Layer 0 is a real answer for a two-zone medium and also the result for a volume that
            // does not open; only the optional from isRMedia tells the two apart.
            EXPECT_EQ(RvfsCtrlVolume::getDiscLayerType(widePath(root)), row.opens ? row.layer : 0);
            EXPECT_EQ(RvfsCtrlVolume::isRMedia(widePath(root)).has_value(), row.opens);
        }
    }
}

TEST_F(DiscVolumeTest, FourZonesAreAnUnknownLayerType)
{
    const std::string root = volume("", "");
    // The driver is process-wide, so the previous one is kept and put back at the end. The checks
    // in between use EXPECT, which does not return early, so a failed check still reaches the
    // restoring call.
    const auto previous = platform::setFsctlDriver([](const char*, std::uint32_t request, void* record, unsigned int) {
        if (request == platform::RVFSCTL_GET_VOLUME_MOUNT_INFORMATION) {
            *static_cast<RVFS_MOUNT_INFORMATION*>(record) = RVFS_MOUNT_INFORMATION{0, 0, 0, 0x53, 1, 0x80, 0};
            return 0;
        }
        // Every request other than the mount one is answered as a zone request, so this driver
        // only fits calls that pass a zone buffer for it.
        static_cast<MY_RVFS_ZONE_INFORMATION_BUFFER*>(record)->Count = 4;
        return 0;
    });
    RvfsCtrlVolume control(widePath(root));
    EXPECT_FALSE(control.openVolumeHandle());
    RvfsCtrlVolume::MountInfo info;
    // The direct call gives the reason as a code, where openVolumeHandle gives only false.
    EXPECT_EQ(control.setupVolumeMountStatus(info), 0x8800001cu);
    platform::setFsctlDriver(previous);
}

// Each volume counts its own handles and privileged entries: the first entry on each asks its
// driver, the last exit on each leaves it there, whatever the other volume does; the keeper runs
// while the process is in privileged mode on any.
TEST_F(DiscVolumeTest, EachVolumeEntersAndLeavesPrivilegedModeOnItsOwn)
{
    const std::string x = volume("x", "medium_type=0x53\n");
    const std::string y = volume("y", "medium_type=0x53\n");
    {
        RvfsCtrlVolume onX(widePath(x));
        RvfsCtrlVolume onY(widePath(y));
        // A path below y must resolve to the same volume as onY, so that both objects share one
        // count of entries.
        RvfsCtrlVolume alsoOnY(widePath(y + "/KESTO"));
        ASSERT_EQ(onX.openVolumeHandleAndEnterPrivilegedMode(), 0u);
        ASSERT_EQ(onY.openVolumeHandleAndEnterPrivilegedMode(), 0u);
        ASSERT_EQ(alsoOnY.openVolumeHandleAndEnterPrivilegedMode(), 0u);
        EXPECT_EQ(RvfsCtrlVolume::privilegedEntries(), 3);
        EXPECT_EQ(RvfsCtrlVolume::openHandles(), 3);
        EXPECT_EQ(state(x)["privileged"], "1");
        EXPECT_EQ(state(y)["privileged"], "1");
        // Two objects entered on y but the driver was asked once; the second entry only raised the
        // count.
        EXPECT_EQ(state(y)["count.ENTER_PRIVILEGED_MODE"], "1");

        onY.exitPrivilegedMode();
        EXPECT_EQ(state(y)["privileged"], "1") << "another object is still in on Y";
        onX.exitPrivilegedMode();
        EXPECT_EQ(state(x)["privileged"], "0");
        // The per-object answer stays true for alsoOnY after the other object on the same volume
        // has left.
        EXPECT_TRUE(alsoOnY.isEnterPrivilegedMode());
        EXPECT_FALSE(onX.isEnterPrivilegedMode());
        alsoOnY.exitPrivilegedMode();
        EXPECT_EQ(state(y)["privileged"], "0");
    }
    // The objects left explicitly and were then destroyed, so this also checks that the destructor
    // does not count an exit twice.
    EXPECT_EQ(RvfsCtrlVolume::privilegedEntries(), 0);
    EXPECT_EQ(RvfsCtrlVolume::openHandles(), 0);
}

TEST_F(DiscVolumeTest, PrivilegedModeIsCountedOverObjectsAndKeepsTheMachineAwake)
{
    const std::string root = volume("x/y/z", "medium_type=0x53\n");
    const unsigned long interval = CScSystemActivityKeeper::m_intervalMs;
    CScSystemActivityKeeper::m_intervalMs = 5;
    // A running keeper reports every 5 ms: a report is awaited up to a bound that only a stopped
    // keeper reaches; a stopped one (its thread joined) is watched for 50 ms.
    auto reportsGrow = [](std::chrono::milliseconds within) {
        // The report counter is compared with its value at the start of the call, because it keeps
        // growing over the whole process.
        const auto start = Util::systemActivityReports();
        const auto end = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < end && Util::systemActivityReports() == start)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Util::systemActivityReports() != start;
    };
    EXPECT_FALSE(reportsGrow(std::chrono::milliseconds(50)));
    {
        RvfsCtrlVolume first(widePath(root));
        RvfsCtrlVolume second(widePath(root + "/KESTO"));
        ASSERT_EQ(first.openVolumeHandleAndEnterPrivilegedMode(), 0u);
        ASSERT_EQ(second.openVolumeHandleAndEnterPrivilegedMode(), 0u);
        EXPECT_EQ(RvfsCtrlVolume::privilegedEntries(), 2);
        EXPECT_TRUE(reportsGrow(std::chrono::minutes(5)));
        first.exitPrivilegedMode();
        EXPECT_TRUE(second.isEnterPrivilegedMode());
        EXPECT_EQ(state(root)["privileged"], "1");
        EXPECT_EQ(state(root).count("count.EXIT_PRIVILEGED_MODE"), 0u);
        EXPECT_TRUE(reportsGrow(std::chrono::minutes(5)));
        // The last exit stops the keeper that the first entry started, both objects alive.
        second.exitPrivilegedMode();
        EXPECT_FALSE(second.isEnterPrivilegedMode());
        EXPECT_FALSE(reportsGrow(std::chrono::milliseconds(50)));
        // Entering again without another open shows that leaving the mode does not use up the
        // object's handle.
        EXPECT_EQ(second.enterPrivilegedMode(true), 0u);
        // The second object's destructor leaves the mode again.
    }
    auto after = state(root);
    // Three entries were made but two reached the driver: the first object's entry and the second
    // object's later re-entry. The entry made while the mode was already on asked for nothing.
    EXPECT_EQ(after["count.REGISTER_PRIVILEGED_PROCESS"], "2");
    EXPECT_EQ(after["count.ENTER_PRIVILEGED_MODE"], "2");
    EXPECT_EQ(after["count.EXIT_PRIVILEGED_MODE"], "2");
    EXPECT_EQ(after["privileged"], "0");
    EXPECT_EQ(RvfsCtrlVolume::openHandles(), 0);
    EXPECT_FALSE(reportsGrow(std::chrono::milliseconds(50)));
    // A refused entry stops the keeper again and records the system error.
    volume("x/y/z", "fail=ENTER_PRIVILEGED_MODE:EBUSY\n");
    RvfsCtrlVolume::resetProcessState();
    {
        RvfsCtrlVolume control(widePath(root));
        EXPECT_EQ(control.openVolumeHandleAndEnterPrivilegedMode(), 0x88000011u);
        EXPECT_FALSE(control.isEnterPrivilegedMode());
        EXPECT_FALSE(reportsGrow(std::chrono::milliseconds(50)));
    }
    CScSystemActivityKeeper::m_intervalMs = interval;
}

TEST_F(DiscVolumeTest, FileSystemNameCheck)
{
    // Status 0 is an accepted type, 1 another type or an ordinary folder, and 2 a path that does
    // not exist. Empty settings give 0, so the emulated default type is an accepted one.
    struct Row {
        const char* settings; // nullptr: an ordinary folder
        int status;
    } const rows[] = {
        {"", 0}, {"fstype=RVUDFS\n", 0}, {"fstype=rvudfr\n", 0}, {"fstype=MeridVFS\n", 0},
        {"fstype=ext4\n", 1}, {"fstype=RVUDFX\n", 1}, {nullptr, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.settings ? row.settings : "ordinary folder");
        // The top folder has no .rvudf of its own here, as the other rows build their volume in v
        // below it; a volume in a subfolder must not count for its parent.
        const std::string root = row.settings ? volume("v", row.settings) : m_top;
        RvfsCtrlVolume control(widePath(root));
        EXPECT_EQ(control.fileSystemNameCheck(), row.status);
    }
    RvfsCtrlVolume missing(widePath(m_top + "/missing"));
    EXPECT_EQ(missing.fileSystemNameCheck(), 2);
}

TEST_F(DiscVolumeTest, VolumeWideRequests)
{
    const std::string root = volume("", "medium_type=0x53\n");
    RvfsCtrlVolume control(widePath(root));
    ASSERT_TRUE(control.openVolumeHandle());
    EXPECT_TRUE(control.setVolumeFsVersion15());
    // The recorded number is not the one in the method's name: version 15 is stored as 6 and
    // version 10 as 0.
    EXPECT_EQ(state(root)["fsversion"], "6");
    EXPECT_TRUE(control.setVolumeFsVersion10());
    EXPECT_EQ(state(root)["fsversion"], "0");
    std::system(("mkdir -p '" + root + "/KESTO/USERDATA'").c_str());
    // Version 15 is set first so that the following call for 10 has something to change; it
    // returns true, yet the state stays at 6.
    EXPECT_TRUE(control.setVolumeFsVersion15());
    EXPECT_TRUE(control.setVolumeFsVersion10()); // a user-data area: nothing asked
    EXPECT_EQ(state(root)["fsversion"], "6");
    EXPECT_TRUE(control.reserveFileCreartion(0, 1));
    EXPECT_EQ(state(root)["reserve_folders"], "1");
    EXPECT_FALSE(control.reserveFileCreartion(-1, 0));
    EXPECT_TRUE(control.markVolumeIsolated());
    EXPECT_EQ(state(root)["isolated"], "1");
    EXPECT_TRUE(control.incrementWriteRotationCounter());
    EXPECT_EQ(state(root)["rotation"], "1");
    // On a write-once medium the counter is not asked for, while the rewritable one stays open.
    const std::string writeOnceRoot = volume("w", "medium_type=210\n");
    RvfsCtrlVolume writeOnce(widePath(writeOnceRoot));
    ASSERT_TRUE(writeOnce.openVolumeHandle());
    EXPECT_TRUE(writeOnce.incrementWriteRotationCounter());
    EXPECT_TRUE(RvfsCtrlVolume::incrementWriteRotationCounter(writeOnceRoot));
    const auto writeOnceState = state(writeOnceRoot);
    // A missing key and a recorded 0 both mean that the counter never moved.
    EXPECT_TRUE(writeOnceState.count("rotation") == 0 || writeOnceState.at("rotation") == "0");
    EXPECT_TRUE(control.incrementWriteRotationCounter());
    EXPECT_EQ(state(root)["rotation"], "2");
    // Outside a volume every request is refused.
    EXPECT_FALSE(RvfsCtrlVolume::incrementWriteRotationCounter(m_top + "/.."));
}

TEST_F(DiscVolumeTest, ToolPrintsTheAnswers)
{
    auto run = [](const std::string& path) {
        std::string output;
        FILE* pipe = ::popen((std::string(VNT_DISC_PATH) + " '" + path + "'").c_str(), "r");
        char buffer[256];
        // The null test comes first, so a failed popen leaves the output empty and shows up as
        // status -1 below.
        while (pipe && std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        EXPECT_EQ(pipe ? ::pclose(pipe) : -1, 0) << path;
        return output;
    };
    const std::string root = volume("a/b/c", "medium_type=210\n");
    EXPECT_EQ(run(root), "writeonce=1\ntlre=0\nlayer=3\nfsname=0\n");
    // A folder outside any volume is still a successful run with exit status 0; only the
    // write-once answer says that it is unknown.
    EXPECT_EQ(run(m_top), "writeonce=unknown\ntlre=0\nlayer=0\nfsname=1\n");
}

} // namespace
