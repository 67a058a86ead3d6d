// vnt_volume end to end on emulated volumes made by rvudfctl: a fresh volume checks clean, clip,
// edit-list, label, user metadata and recordable-time operations change it for real, interrupted
// updates and a killed process's leftovers are repaired, hostile names change nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>


#include "../../../../../../platform/rvudf/tests/sound_blocks.h"
#include "../../AnnulusFileIO/tests/emulated_volume.h"
#include "vnt_volume_in_process.h"
#include "vnt_volume_run.h"

namespace {

const std::string kKestoId = "00112233445566778899AABBCCDDEEFF";

using vnt_run::vntExists;
using vnt_run::vntQuote;
using vnt_run::vntRead;
using vnt_run::vntUtf16;
using vnt_run::vntRun;

std::set<std::string> vntNames(const std::string& folder)
{
    std::set<std::string> names;
    const std::string listing = vntRun("ls -A " + vntQuote(folder));
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);)
        names.insert(line);
    return names;
}

// The material UMID init gives clip n of a volume with kKestoId, as an edit list refers to it.
std::string vntClipSource(unsigned n)
{
    char tail[16];
    std::snprintf(tail, sizeof tail, "%02X%02X01", n >> 8, n & 0xFF);
    return "urn:smpte:umid:060A2B340101010501010D1313000000" + kKestoId.substr(0, 26) + tail;
}

// An edit list of 25p items, each (clip, first frame, end frame).
std::string vntEditList(const std::vector<std::string>& refs)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<smil umid=\"060A2B340101010501010D4313" +
                       std::string(38, 'A') + "\" xmlns=\"urn:schemas-merid:edl:ver.2.00:editList\">\n<body>\n<par>\n";
    for (const std::string& ref : refs)
        text += ref + "\n";
    return text + "</par>\n</body>\n</smil>\n";
}

std::string vntTimecode(long frames)
{
    char text[40];
    std::snprintf(text, sizeof text, "smpte-25=%02ld:%02ld:%02ld:%02ld", frames / 90000, frames / 1500 % 60,
                  frames / 25 % 60, frames % 25);
    return text;
}

std::string vntRef(const std::string& source, long begin, long end, long at)
{
    return "<ref src=\"" + source + "\" clipBegin=\"" + vntTimecode(begin) + "\" clipEnd=\"" + vntTimecode(end) +
           "\" begin=\"" + vntTimecode(at) + "\"/>";
}

// An init clip's M01.XML claiming 300 frames instead of 250; unchanged when it names no 250.
std::string vntLongerDuration(std::string nrt)
{
    const std::size_t duration = nrt.find("<Duration value=\"250\"");
    if (duration != std::string::npos)
        nrt.replace(duration, 22, "<Duration value=\"300\"");
    return nrt;
}

class VntVolumeTest : public disc_test::EmulatedVolumeTest {
protected:
    void SetUp() override
    {
        EmulatedVolumeTest::SetUp();
        m_kesto = m_root + "/KESTO/";
    }

    // A fresh volume with `clips` clips; settings go to rvudfctl make.
    void volume(unsigned clips, const std::string& settings = "")
    {
        vntRun("rm -rf " + vntQuote(m_root));
        ASSERT_EQ(vntRun(std::string(RVUDFCTL) + " make " + vntQuote(m_root) + " " + settings), "");
        ASSERT_EQ(tool("init --kesto-id " + kKestoId + " --clips " + std::to_string(clips)),
                  "result=0x00000000 kestoId=" + kKestoId + " clips=" + std::to_string(clips) + "\n");
    }
    // vnt_volume COMMAND R ARGS, run in this process (vnt_volume_in_process.h): its standard output.
    // The rows that start the tool name it.
    std::string tool(const std::string& commandAndArgs)
    {
        const std::size_t space = commandAndArgs.find(' ');
        const std::string command = commandAndArgs.substr(0, space);
        const std::string args = space == std::string::npos ? "" : commandAndArgs.substr(space + 1);
        const std::string out = vnt_in_process::vntVolumeOutput(VNT_VOLUME, command, m_root, args);
        rvudf_testing::expectSoundBlocks(m_root);
        return out;
    }
    std::string check() { return tool("check"); }
    // A file beside the volume, quoted for the shell.
    std::string input(const std::string& name, const std::string& text)
    {
        const std::string path = m_parent + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return vntQuote(path);
    }
    // What the reader's parser of `kind` makes of a KESTO file; empty when it refuses it.
    std::string reader(const std::string& kind, const std::string& name)
    {
        const std::string out = vntRun(std::string(VNT_RVXML) + " " + kind + " " + vntQuote(m_kesto + name) +
                                       " 2>/dev/null && echo parsed");
        const std::string tail = "parsed\n";
        EXPECT_TRUE(out.size() >= tail.size() && out.compare(out.size() - tail.size(), tail.size(), tail) == 0)
            << kind << ": " << out;
        return out;
    }
    void settings(const std::string& text)
    {
        ASSERT_EQ(vntRun(std::string(RVUDFCTL) + " make " + vntQuote(m_root) + " " + text), "");
    }

    std::string m_kesto;
};

const std::string kOk = "result=0x00000000 repair=0\n";

// Now in UTC as DISCMETA.XML writes a date.
std::string vntUtcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

TEST_F(VntVolumeTest, AFreshVolumeChecksCleanAndItsTemporaryFoldersAreSettled)
{
    const std::string before = vntUtcNow();
    volume(3);
    const std::string after = vntUtcNow();
    for (const char* name : {"INDEX.XML", "INDEX.BUP", "DISCMETA.XML", "CLPR", "EDTR", "USERDATA"})
        EXPECT_TRUE(vntExists(m_kesto + name)) << name;
    EXPECT_TRUE(vntExists(m_root + "/Dummies")); // the general area
    EXPECT_EQ(vntNames(m_kesto + "CLPR"), (std::set<std::string>{"C0001", "C0002", "C0003"}));
    for (const char* name : {"C0002C01.SMI", "C0002M01.XML", "C0002V01.MXF", "C0002A01.MXF", "C0002A02.MXF"})
        EXPECT_TRUE(vntExists(m_kesto + "CLPR/C0002/" + name)) << name;
    const std::string index = vntRead(m_kesto + "INDEX.XML");
    EXPECT_NE(index.find("kestoId=\"" + kKestoId + "\""), std::string::npos) << index;
    EXPECT_NE(index.find("clipId=\"C0003\""), std::string::npos) << index;
    EXPECT_EQ(vntRead(m_kesto + "INDEX.BUP"), index);
    const std::string discMeta = vntRead(m_kesto + "DISCMETA.XML");
    EXPECT_NE(discMeta.find(kKestoId), std::string::npos);
    // Initialised now.
    const std::size_t date = discMeta.find("<InitializedDate value=\"");
    ASSERT_NE(date, std::string::npos) << discMeta;
    const std::string initialized = discMeta.substr(date + 24, before.size());
    EXPECT_LE(before, initialized);
    EXPECT_LE(initialized, after);
    EXPECT_EQ(check(), kOk);

    vntRun("mkdir " + vntQuote(m_kesto + "CLPR/C0009") + " && touch " + vntQuote(m_kesto + "CLPR/C0009/C0009C01.SMI"));
    EXPECT_EQ(check(), "result=0x87000005 (Disc Corrupted) repair=0\n");
    vntRun("rm -r " + vntQuote(m_kesto + "CLPR/C0009"));

    vntRun("mv " + vntQuote(m_kesto + "CLPR/C0003") + " " + vntQuote(m_kesto + "CLPR/$C0003"));
    EXPECT_EQ(check(), "result=0x87000004 (Disc Corrupted) repair=0\n");
    const std::string repaired = tool("check --repair");
    EXPECT_TRUE(repaired == "result=0x00000000 repair=1\n" || repaired == "result=0x00000000 repair=2\n") << repaired;
    EXPECT_EQ(check(), kOk);
}

// Standard error stays empty and standard output holds the result lines only: no trace of the
// libraries, no word of log4cxx.
TEST_F(VntVolumeTest, TheToolPrintsItsResultLinesOnly)
{
    vntRun("rm -rf " + vntQuote(m_root));
    ASSERT_EQ(vntRun(std::string(RVUDFCTL) + " make " + vntQuote(m_root)), "");
    EXPECT_EQ(tool("init --kesto-id " + kKestoId + " --clips 2 2>&1"),
              "result=0x00000000 kestoId=" + kKestoId + " clips=2\n");
    EXPECT_EQ(tool("check 2>&1"), kOk);
    EXPECT_EQ(tool("rename-clip C0001 C0003 --mode 2 2>&1"), kOk);
    vntRun("mv " + vntQuote(m_kesto + "CLPR/C0002") + " " + vntQuote(m_kesto + "CLPR/$C0002"));
    const std::string repaired = tool("check --repair 2>&1");
    EXPECT_TRUE(repaired == "result=0x00000000 repair=1\n" || repaired == "result=0x00000000 repair=2\n") << repaired;
}

// How the tools are given the volume's root: its own path, a link to it, or a relative path whose
// ".." the system takes from that link (the same text read as a path without links names nothing).
enum class VntRootName { Real, Link, RelativeThroughLink };

class VntVolumeNamedRootTest : public VntVolumeTest, public ::testing::WithParamInterface<VntRootName> {
protected:
    void SetUp() override
    {
        VntVolumeTest::SetUp();
        ASSERT_EQ(::mkdir(m_root.c_str(), 0777), 0);
        ASSERT_EQ(::mkdir((m_parent + "/links").c_str(), 0777), 0);
        ASSERT_EQ(::symlink(m_root.c_str(), (m_parent + "/links/vol").c_str()), 0);
    }
    // The name the tools are given for m_root or m_parent.
    std::string named(const std::string& path) const
    {
        const std::string below = path == m_root ? "/vol" : "";
        switch (GetParam()) {
        case VntRootName::Real: return path;
        case VntRootName::Link: return path == m_root ? m_parent + "/links/vol" : m_parent + "/links/vol/..";
        case VntRootName::RelativeThroughLink: break;
        }
        return rvudf_testing::fromWorkingFolder(m_parent + "/links/vol/.." + below);
    }
};

// The driver's records of the volume's files, by path: the file's identity (device, inode, birth)
// and its extents.
std::map<std::string, std::pair<std::string, std::string>> vntRecords(const std::string& root)
{
    std::map<std::string, std::pair<std::string, std::string>> records;
    std::istringstream state(vntRead(root + "/.rvudf/state"));
    for (std::string line; std::getline(state, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line.rfind("file=", 0) == 0 ? line.substr(5) : std::string());
        for (std::string field; fields.size() < 5 && std::getline(parts, field, ':');)
            fields.push_back(field);
        std::string path;
        std::getline(parts, path);
        if (fields.size() == 5 && !path.empty())
            records[path] = {fields[0] + ":" + fields[1] + ":" + fields[2], fields[3]};
    }
    return records;
}

// The identity of the file at path as the driver records it; empty when there is none.
std::string vntIdentity(const std::string& path)
{
    struct statx st {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return "";
    std::uint64_t birth = 0;
    if (st.stx_mask & STATX_BTIME)
        birth = static_cast<std::uint64_t>(st.stx_btime.tv_sec) * 1000000000u + st.stx_btime.tv_nsec;
    return std::to_string(::makedev(st.stx_dev_major, st.stx_dev_minor)) + ":" + std::to_string(st.stx_ino) + ":" +
           std::to_string(birth);
}

// Every file below root with the hash of its bytes, and the driver's records of the volume.
std::string vntContents(const std::string& root)
{
    return vntRun("cd " + vntQuote(root) + " && find . -path ./.rvudf -prune -o -type f -print0 | sort -z | "
                  "xargs -0r md5sum; grep -e '^file=' -e '^defect=' -e '^volume=' .rvudf/state 2>/dev/null");
}

// Every command of the tool, its answer (standard output and error, the exit status last) and
// exit status (1 for a result other than 0, 2 with the usage for a bad command line), given the
// root by its own path; through a link and by a relative path with "..", the rows that reach the
// volume by another way (an update, a refusal, the reader, the user-data and general areas): the
// same answers, which name the volume by its own path, and the same blocks, each file the command
// leaves in place keeping its own; a refusal changes nothing, the driver's records included.
TEST_P(VntVolumeNamedRootTest, EveryCommandAnswersAndLaysOutAlikeWhateverPathNamesTheRoot)
{
    const std::string root = vntQuote(named(m_root));
    const std::string kestoId = " --kesto-id " + kKestoId;
    const std::string ok = "result=0x00000000 repair=0\nexit=0\n";
    const auto run = [&](const std::string& tool, const std::string& command, const std::string& expected) {
        SCOPED_TRACE(command);
        const std::string before = vntContents(m_root);
        const auto records = vntRecords(m_root);
        std::string out = vntRun(tool + " " + command + " 2>&1; echo exit=$?");
        // The libraries' own lines and the usage text aside.
        std::string kept;
        for (std::size_t at = 0; at < out.size();) {
            const std::size_t end = out.find('\n', at);
            const std::string line = out.substr(at, end - at + 1);
            if (line.rfind("result=", 0) == 0 || line.rfind("exit=", 0) == 0 || line.rfind("vnt_volume: ", 0) == 0)
                kept += line;
            at = end == std::string::npos ? out.size() : end + 1;
        }
        EXPECT_EQ(kept, expected) << out;
        if (expected.find("exit=0\n") == std::string::npos) {
            EXPECT_EQ(vntContents(m_root), before);
        }
        const auto after = vntRecords(m_root);
        for (const auto& [path, record] : records) {
            if (vntIdentity(m_root + "/" + path) != record.first)
                continue;
            const auto now = after.find(path);
            ASSERT_NE(now, after.end()) << path << " lost its record";
            EXPECT_EQ(now->second.first, record.first) << path;
            EXPECT_EQ(now->second.second.rfind(record.second, 0), 0u) << path << " moved";
        }
        rvudf_testing::expectSoundBlocks(m_root);
    };
    const std::string volume = std::string(VNT_VOLUME);
    run(RVUDFCTL, "make " + root + " zone1_blocks=131072", "exit=0\n");
    run(volume, "init " + root + kestoId + " --clips 2",
        "result=0x00000000 kestoId=" + kKestoId + " clips=2\nexit=0\n");
    const std::string discMeta = input("discmeta.xml", vntRead(m_kesto + "DISCMETA.XML"));
    const std::string nrt = input("m01.xml", vntRead(m_kesto + "CLPR/C0002/C0002M01.XML"));
    const std::string smil = input("cut.smi", vntEditList({vntRef(vntClipSource(2), 0, 25, 0)}));
    const std::string text = input("put.txt", "hello\n");
    const std::string got = vntQuote(m_parent + "/got.txt");
    struct Row {
        std::string command;
        std::string output;
        bool ownPathOnly = false; // a way into the volume that another row takes already
    };
    const Row rows[] = {
        {"check " + root, ok},
        {"recordable " + root,
         "result=0x00000000 repair=0 frames=100 seconds=4 basis=50i,MPEG2HD50CBR_1920_1080_422P@HL,8xLPCM24\nexit=0\n"},
        {"edit " + root + " discmeta " + discMeta, ok},
        {"label " + root + " Studio", ok},
        {"rename-clip " + root + " C0001 Take", ok},
        {"lock-clip " + root + " Take on", ok, true},
        {"rename-clip " + root + " Take Other",
         "result=0x8700000C (API call is invalid operation: the clip is locked) repair=0\nexit=1\n", true},
        {"lock-clip " + root + " Take off", ok, true},
        {"delete-clip " + root + " C0009 --mode 1",
         "result=0x8700000A (MoveFile error: no clip named C0009) repair=0\nexit=1\n"},
        {"rewrite-nrt " + root + " C0002 " + nrt, ok},
        {"rewrite-edl " + root + " '' " + smil + " --mode 1", "result=0x00000000 repair=0 edl=E0001\nexit=0\n"},
    };
    const auto runRows = [&](const auto& table) {
        for (const Row& row : table)
            if (!row.ownPathOnly || GetParam() == VntRootName::Real)
                run(volume, row.command, row.output);
    };
    runRows(rows);
    // Files the volume now holds, edited as they are.
    const std::string alias = input("alias.xml", vntRead(m_kesto + "ALIAS.XML"));
    const std::string edlNrt = input("e01.xml", vntRead(m_kesto + "EDTR/E0001/E0001M01.XML"));
    const Row more[] = {
        {"edit " + root + " alias " + alias, ok, true},
        {"edit " + root + " edl-nrt E0001 " + edlNrt, ok, true},
        {"rename-edl " + root + " E0001 Cut", ok, true},
        {"delete-edl " + root + " Cut", ok, true},
        {"usermeta " + root + " Take " + text, "result=0x84000012 (Meta file parse error) repair=0\nexit=1\n", true},
        {"usermeta-template " + root + " Take " + vntQuote(m_parent + "/m02.klv"),
         "vnt_volume: no header metadata of Take: no readable video file and first sound file\n"
         "result=0x87000006 (Internal SDK error.) repair=0\nexit=1\n"},
        {"delete-usermeta " + root + " Take",
         "result=0x86000016 (MoveFile error: no user metadata of Take) repair=0\nexit=1\n", true},
        {"delete-component " + root + " Nobody",
         "result=0x8700000A (MoveFile error: no component named Nobody) repair=0\nexit=1\n", true},
        {"userdata " + root + " mkdir a", ok},
        {"userdata " + root + " put a/x.txt " + text, ok},
        {"userdata " + root + " get a/x.txt " + got, ok},
        {"userdata " + root + " --general put z.txt " + text, ok},
        {"userdata " + root + " rm a/x.txt", ok, true},
        {"delete-clip " + root + " Take", ok},
        {"init " + root + kestoId,
         "vnt_volume: " + m_root + " already holds KESTO; init makes a volume only where there is none (vnt_volume "
         "check '" + m_root + "' tells its state)\nresult=0x8700000B (File is already existed: the root already holds KESTO) "
         "kestoId=" + kKestoId + " clips=1\nexit=1\n"},
        {"check " + root + " --repair", ok},
        {"check " + vntQuote(named(m_parent)),
         "vnt_volume: " + m_parent + " is no clip volume: it holds no KESTO/INDEX.XML nor INDEX.BUP (rvudfctl make '" +
             m_parent + "', then vnt_volume init '" + m_parent + "', makes one)\nresult=0x87000006 (Internal SDK error.) "
             "repair=0\nexit=1\n"},
        {"no-such-command " + root, "exit=2\n", true},
    };
    runRows(more);
    EXPECT_EQ(vntRead(m_parent + "/got.txt"), "hello\n");
    EXPECT_EQ(vntNames(m_kesto + "CLPR"), (std::set<std::string>{"C0002"}));
    EXPECT_EQ(vntNames(m_root + "/Dummies"), (std::set<std::string>{"z.txt"}));
    EXPECT_NE(reader("discmeta", "DISCMETA.XML").find("<UserDiscId value=\"Studio\"/>"), std::string::npos);
    // Nothing was made beside the volume, nor through the name.
    EXPECT_EQ(vntNames(m_parent), (std::set<std::string>{"alias.xml", "cut.smi", "discmeta.xml", "e01.xml", "got.txt",
                                                         "links", "m01.xml", "put.txt", "vol"}));
    EXPECT_EQ(vntNames(m_parent + "/links"), std::set<std::string>{"vol"});
}

std::string vntRootNameText(const ::testing::TestParamInfo<VntRootName>& info)
{
    switch (info.param) {
    case VntRootName::Real: return "RealPath";
    case VntRootName::Link: return "Link";
    case VntRootName::RelativeThroughLink: return "RelativeThroughLink";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(RootNames, VntVolumeNamedRootTest,
                         ::testing::Values(VntRootName::Real, VntRootName::Link, VntRootName::RelativeThroughLink),
                         vntRootNameText);

// Names that name nothing, a rename to the name the clip has and init over a volume keep their
// codes; the reason says what happened, and the volume stays as it was.
TEST_F(VntVolumeTest, RefusalsSayWhatHappened)
{
    volume(1);
    const std::string index = vntRead(m_kesto + "INDEX.XML");
    const struct {
        std::string command;
        std::string output; // standard output and error
    } rows[] = {
        {"rename-clip Nobody Other", "result=0x8700000A (MoveFile error: no clip named Nobody) repair=0\n"},
        {"delete-clip C0009 --mode 1", "result=0x8700000A (MoveFile error: no clip named C0009) repair=0\n"},
        {"lock-clip Nobody on", "result=0x8700000A (MoveFile error: no clip named Nobody) repair=0\n"},
        {"usermeta-template Nobody " + input("m02.klv", ""), "result=0x8700000A (MoveFile error: no clip named Nobody) repair=0\n"},
        {"usermeta C0999 " + input("m02.klv", ""), "result=0x8700000A (MoveFile error: no clip named C0999) repair=0\n"},
        {"rename-clip C0001 C0001", "result=0x8700000B (File is already existed: the clip is already named C0001) repair=0\n"},
        {"rename-clip C0001 Take --mode 1",
         "result=0x87000001 (API call is invalid operation: naming mode 1 renames no clip, whose id stays; without --mode 1 the rename gives C0001 "
         "the name Take; the volume is unchanged) repair=0\n"},
        {"delete-edl E0005", "result=0x8700000A (MoveFile error: no edit list named E0005) repair=0\n"},
        {"rename-component Nobody Other", "result=0x8700000A (MoveFile error: no component named Nobody) repair=0\n"},
        {"delete-usermeta C0001", "result=0x86000016 (MoveFile error: no user metadata of C0001) repair=0\n"},
        {"init --kesto-id 0123456789ABCDEF0123456789ABCDEF",
         "vnt_volume: " + m_root + " already holds KESTO; init makes a volume only where there is none (vnt_volume "
         "check '" + m_root + "' tells its state)\nresult=0x8700000B (File is already existed: the root already holds KESTO) "
         "kestoId=" + kKestoId + " clips=1\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        EXPECT_EQ(tool(row.command + " 2>&1"), row.output);
    }
    EXPECT_EQ(vntNames(m_kesto + "CLPR"), (std::set<std::string>{"C0001"}));
    EXPECT_EQ(vntRead(m_kesto + "INDEX.XML"), index);
    EXPECT_EQ(check(), kOk);
    // Check on a path that is no clip volume names it, quoted for the shell, and says what it is.
    const std::string missing = m_parent + "/no such";
    const std::string disc = m_parent + "/disc";
    ASSERT_EQ(vntRun(std::string(RVUDFCTL) + " make " + vntQuote(disc)), "");
    const std::string none = "\nresult=0x87000006 (Internal SDK error.) repair=0\n";
    EXPECT_EQ(vntRun(std::string(VNT_VOLUME) + " check " + vntQuote(missing) + " 2>&1"),
              "vnt_volume: " + missing + " is no clip volume: it does not exist (rvudfctl make '" + missing +
                  "', then vnt_volume init '" + missing + "', makes one there)" + none);
    EXPECT_EQ(vntRun(std::string(VNT_VOLUME) + " check " + vntQuote(disc) + " 2>&1"),
              "vnt_volume: " + disc + " is no clip volume: it is an emulated disc that holds none yet (vnt_volume "
              "init '" + disc + "' makes one)" + none);
    // Without an index to read, the refusal names no volume; check says what KESTO holds.
    vntRun("rm " + vntQuote(m_kesto + "INDEX.XML") + " " + vntQuote(m_kesto + "INDEX.BUP"));
    EXPECT_EQ(tool("check 2>&1"), "vnt_volume: " + m_root + "/KESTO holds neither INDEX.XML nor INDEX.BUP, and more "
                                  "than an interrupted init leaves: no command makes an index for it, and init makes no "
                                  "volume over it; move KESTO out of the volume by hand, then vnt_volume init '" +
                                      m_root + "' makes a new one" + none);
    EXPECT_EQ(tool("init 2>/dev/null"), "result=0x8700000B (File is already existed: the root already holds KESTO)\n");
}

// An index both of whose files an editor saved as UTF-16 under their UTF-8 declaration: the check
// says what makes a copy load again, a user-data put is refused with the check's lines and names no
// step of the writer, and the way the check gives works. One file so saved beside one garbled is named alone.
TEST_F(VntVolumeTest, AnIndexSavedAsUtf16IsNamedWithWhatMakesItLoadAgain)
{
    const struct {
        const char* name;
        const char* bup; // INDEX.BUP's bytes; null: saved as UTF-16 too
        std::string says;
    } rows[] = {
        {"both", nullptr,
         "KESTO/INDEX.XML and KESTO/INDEX.BUP are saved as UTF-16, which the UTF-8 the index declares does not match: "
         "save one of them back as UTF-8, or put back a copy that loads"},
        {"one", "garbled",
         "KESTO/INDEX.XML is saved as UTF-16, which the UTF-8 the index declares does not match: save it back as "
         "UTF-8, or put back a copy that loads"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        volume(1);
        const std::string index = vntRead(m_kesto + "INDEX.XML");
        std::ofstream(m_kesto + "INDEX.XML", std::ios::binary | std::ios::trunc) << vntUtf16(index);
        std::ofstream(m_kesto + "INDEX.BUP", std::ios::binary | std::ios::trunc)
            << (row.bup ? std::string(row.bup) : vntUtf16(index));
        // One line, with the way out, and a result that names the index.
        EXPECT_EQ(tool("check 2>&1"), "vnt_volume: no copy of the index of " + m_root + " loads (KESTO/INDEX.XML, "
                                      "KESTO/INDEX.BUP); no repair settles the volume until one does: " + row.says +
                                      ", then vnt_volume check '" + m_root + "' --repair writes the other from it\n"
                                      "result=0x87000006 (Internal SDK error.: no copy of the index loads "
                                      "(KESTO/INDEX.XML, KESTO/INDEX.BUP)) repair=0\n");
        const std::string put = tool("userdata put a.txt " + input("a.txt", "a") + " 2>&1");
        EXPECT_NE(put.find("vnt_volume: no copy of the index of " + m_root + " loads"), std::string::npos) << put;
        EXPECT_NE(put.find("\nresult=0x87000006 (Internal SDK error.) repair=0\n"), std::string::npos) << put;
        EXPECT_EQ(put.find("::"), std::string::npos) << put;
        std::ofstream(m_kesto + "INDEX.XML", std::ios::binary | std::ios::trunc) << index;
        EXPECT_EQ(tool("check --repair").rfind("result=0x00000000 repair=", 0), 0u);
        EXPECT_EQ(check(), kOk);
    }
}

// A volume path whose bytes are not UTF-8 is checked as given, in the folder it names; a command
// that takes files of its own names the way that works.
TEST_F(VntVolumeTest, APathThatIsNotUtf8IsCheckedAsGiven)
{
    const std::string named = m_parent + "/v\xE4l";
    const std::string note = "vnt_volume: the path " + m_parent + "/v\\xE4l is not UTF-8: check works in it as its "
                             "working folder, which the lines below name . (the commands they give run from there)\n";
    ASSERT_EQ(vntRun(std::string(RVUDFCTL) + " make " + vntQuote(named)), "");
    ASSERT_EQ(vntRun("cd " + vntQuote(named) + " && " + VNT_VOLUME + " init . --kesto-id " + kKestoId + " --clips 1"),
              "result=0x00000000 kestoId=" + kKestoId + " clips=1\n");
    const std::string check = std::string(VNT_VOLUME) + " check " + vntQuote(named) + " 2>&1";
    EXPECT_EQ(vntRun(check), note + kOk);
    vntRun("rm -r " + vntQuote(named + "/KESTO/CLPR/C0001"));
    EXPECT_EQ(vntRun(check), note + "vnt_volume: clip C0001: listed in the index, no folder KESTO/CLPR/C0001 "
                                    "(a folder moved out of the volume goes back as KESTO/CLPR/C0001; else vnt_volume "
                                    "delete-clip . C0001 --mode 1 removes the entry)\n"
                                    "result=0x87000005 (Disc Corrupted) repair=0\n");
    EXPECT_EQ(vntRun(std::string(VNT_VOLUME) + " label " + vntQuote(named) + " X 2>&1; echo exit=$?"),
              "vnt_volume: the path " + m_parent + "/v\\xE4l is not UTF-8: give it as . from a working folder in it "
              "(cd into it first), or give a link to it whose path is UTF-8\nexit=2\n");
}

// Init makes no volume inside another: not in a volume's KESTO, one of its folders or an item's
// folder, nor anywhere below its root or below a folder holding KESTO. It says which volume and
// writes nothing.
TEST_F(VntVolumeTest, InitRefusesARootInsideAnotherVolume)
{
    volume(1);
    const std::string plain = m_parent + "/plain";
    vntRun("mkdir -p " + vntQuote(m_root + "/sub") + " " + vntQuote(plain + "/KESTO") + " " +
           vntQuote(plain + "/inner"));
    const auto tree = [&] {
        return vntRun("cd " + vntQuote(m_parent) + " && find . -print0 | sort -z | xargs -0 ls -ld --time-style=+%s.%N");
    };
    const std::string before = tree();
    const struct {
        std::string root;
        std::string volume; // the volume it lies inside
        const char* holds;
    } rows[] = {
        {m_kesto + "CLPR/C0001", m_root, ".rvudf"},
        {m_kesto + "CLPR", m_root, ".rvudf"},
        {m_root + "/KESTO", m_root, ".rvudf"},
        {m_kesto + "EDTR", m_root, ".rvudf"},
        {m_kesto + "CLPR/C0009", m_root, ".rvudf"}, // no folder yet
        {m_root + "/sub", m_root, ".rvudf"},
        {m_root + "/.rvudf", m_root, ".rvudf"},
        {plain + "/inner", plain, "KESTO"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.root);
        EXPECT_EQ(vntRun(std::string(VNT_VOLUME) + " init " + vntQuote(row.root) + " --clips 1 2>&1; echo exit=$?"),
                  "vnt_volume: " + row.root + " lies inside the volume " + row.volume + " (which holds " + row.holds +
                      "); init makes no volume inside another, and nothing is written\nresult=0x8700000B (File is "
                      "already existed: the root lies inside the volume " + row.volume + ")\nexit=1\n");
    }
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(check(), kOk);
}

// Every entry that keeps the volume refused is named in the check's line with the way out, and so
// in an update's where it names one: a link or file in place of one of the volume's folders or of an
// item's folder, the disc driver's lock file that is no file, a folder in place of an index or alias
// file, a folder whose name is no UTF-8 text however short. Once it is put right the volume checks
// clean.
TEST_F(VntVolumeTest, EveryRefusedEntryIsNamedWithItsWayOut)
{
    volume(1);
    const std::string notReal = ": no check, repair, update or recording goes through it, and nothing on the volume "
                                "is changed; move it out of the volume by hand, and the folder it stands for into its "
                                "place";
    const std::string refused = "result=0x87000006 (Internal SDK error.) repair=0\n";
    const std::string lock = m_root + "/.rvudf/lock is ";
    const std::string noLock = "vnt_volume: the disc driver does not answer for " + m_root +
                               ": it cannot lock the volume: " + lock;
    const std::string lockOut = ", not the driver's lock file: move it out of " + m_root +
                                "/.rvudf by hand (the driver makes the file again); no update is made until it does "
                                "(nothing on the volume is changed)\n";
    const std::string notFile =
        ", not a file: the repair leaves it; the volume is refused until it is moved out of KESTO by hand\n";
    const std::string notText = " is a folder whose name is no UTF-8 text: the volume is refused until it is removed "
                                "or renamed (vnt_volume ";
    const struct {
        const char* damage; // shell commands in the root, then those that put it right
        const char* mend;
        std::string said;   // the check's answer
        bool updateSays;    // an update names it too
    } rows[] = {
        {"mv KESTO/CLPR ../moved && ln -s ../moved KESTO/CLPR", "rm KESTO/CLPR && mv ../moved KESTO/CLPR",
         "vnt_volume: " + m_root + "/KESTO/CLPR is a link, not a folder" + notReal + "\n" + refused, true},
        {"mv KESTO/EDTR ../moved && ln -s ../moved KESTO/EDTR", "rm KESTO/EDTR && mv ../moved KESTO/EDTR",
         "vnt_volume: " + m_root + "/KESTO/EDTR is a link, not a folder" + notReal + "\n" + refused, true},
        {"mv KESTO/USERDATA ../moved && ln -s ../moved KESTO/USERDATA",
         "rm KESTO/USERDATA && mv ../moved KESTO/USERDATA",
         "vnt_volume: " + m_root + "/KESTO/USERDATA is a link, not a folder" + notReal + "\n" + refused, true},
        {"mv KESTO/CLPR/C0001 ../moved && ln -s ../../../moved KESTO/CLPR/C0001",
         "rm KESTO/CLPR/C0001 && mv ../moved KESTO/CLPR/C0001",
         "vnt_volume: " + m_root + "/KESTO/CLPR/C0001 is a link, not a folder" + notReal + "\n" + refused, true},
        {"mv KESTO/EDTR ../moved && touch KESTO/EDTR", "rm KESTO/EDTR && mv ../moved KESTO/EDTR",
         "vnt_volume: " + m_root + "/KESTO/EDTR is a file, not a folder" + notReal + "\n" + refused, true},
        {"rm -f .rvudf/lock && mkdir .rvudf/lock", "rmdir .rvudf/lock",
         noLock + "a folder" + lockOut + "result=0x88000010 (File open error.) repair=0\n", true},
        {"rm -f .rvudf/lock && ln -s nowhere .rvudf/lock", "rm .rvudf/lock",
         noLock + "a link" + lockOut + "result=0x88000010 (File open error.) repair=0\n", true},
        {"mv KESTO/INDEX.XML ../moved && mkdir KESTO/INDEX.XML", "rmdir KESTO/INDEX.XML && mv ../moved KESTO/INDEX.XML",
         "vnt_volume: KESTO/INDEX.XML is a folder" + notFile + refused, false},
        {"mkdir KESTO/ALIAS.BUP", "rmdir KESTO/ALIAS.BUP",
         "vnt_volume: KESTO/ALIAS.BUP is a folder" + notFile + refused, false},
        {"mkdir \"KESTO/CLPR/$(printf '\\377')\"", "rmdir \"KESTO/CLPR/$(printf '\\377')\"",
         "vnt_volume: KESTO/CLPR/\\xFF" + notText + "delete-clip '" + m_root + "' '\\xFF' --mode 1 removes it)\n" + refused,
         true},
        {"mkdir \"KESTO/EDTR/$(printf '\\377\\376')\"", "rmdir \"KESTO/EDTR/$(printf '\\377\\376')\"",
         "vnt_volume: KESTO/EDTR/\\xFF\\xFE" + notText + "delete-edl '" + m_root + "' '\\xFF\\xFE' --mode 1 removes it)\n" +
             refused,
         true},
    };
    const std::string run = "cd " + vntQuote(m_root) + " && ";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.damage);
        ASSERT_EQ(vntRun(run + row.damage + " && echo done"), "done\n");
        const std::string volume = " " + vntQuote(m_root);
        EXPECT_EQ(vntRun(std::string(VNT_VOLUME) + " check" + volume + " 2>&1"), row.said);
        const std::string updated = vntRun(std::string(VNT_VOLUME) + " label" + volume + " Studio 2>&1");
        EXPECT_EQ(updated.substr(updated.rfind("result=")), row.said.substr(row.said.rfind("result=")));
        if (row.updateSays) {
            EXPECT_EQ(updated, row.said);
        }
        ASSERT_EQ(vntRun(run + row.mend + " && echo done"), "done\n");
        EXPECT_EQ(check(), kOk);
    }
}

// Whenever the check finds an update pending it says what is pending (what an interrupted update
// left, or an INDEX.XML that does not load beside an INDEX.BUP that does) and that the repair
// settles it, as an update refused there does; the repair settles it. With both index files set
// aside there is no INDEX.XML nor INDEX.BUP (init would orphan every clip).
TEST_F(VntVolumeTest, APendingUpdateSaysWhatIsPendingAndThatTheRepairSettlesIt)
{
    const struct {
        const char* state; // shell commands in KESTO
        std::string left;  // what the line says is pending
    } rows[] = {
        {"cp INDEX.XML '~INDEX.XML' && cp INDEX.BUP '~INDEX.BUP' && mv INDEX.XML '$INDEX.XML' && "
         "mv INDEX.BUP '$INDEX.BUP'",
         "an interrupted update left KESTO/$INDEX.BUP, KESTO/$INDEX.XML, KESTO/~INDEX.BUP, KESTO/~INDEX.XML under "
         "temporary names"},
        {"mv CLPR/C0002 'CLPR/$C0002'",
         "an interrupted update left KESTO/CLPR/$C0002 under temporary names; KESTO/CLPR/$C0002 is the folder of clip "
         "C0002 that an interrupted deletion or rename set aside: the repair rolls it back (KESTO/CLPR/$C0002 is "
         "KESTO/CLPR/C0002 again)"},
        {"cp CLPR/C0001/C0001M01.XML CLPR/C0001/~C0001M01.XML",
         "an interrupted update left KESTO/CLPR/C0001/~C0001M01.XML under temporary names"},
        {"sed -i 's/ch=\"2\"/ch=\"1e9\"/' INDEX.XML", "KESTO/INDEX.XML does not load while KESTO/INDEX.BUP does"},
        // The copy the repair passes over is named too; the repair reads the backup.
        {"mkdir CLPR/~C0003 && touch CLPR/~C0003/C0003C01.SMI && head -c 300 INDEX.BUP > INDEX.XML",
         "an interrupted update left KESTO/CLPR/~C0003 under temporary names; KESTO/INDEX.XML does not load, and "
         "the repair passes over it; KESTO/CLPR/~C0003 is a clip C0003 whose recording was interrupted: no copy of "
         "the index lists C0003 and no folder KESTO/CLPR/C0003 holds it; it holds only what the interrupted "
         "recording leaves: the repair rolls it back "
         "(KESTO/CLPR/~C0003 is removed)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state);
        volume(2);
        vntRun("cd " + vntQuote(m_kesto) + " && " + row.state);
        const std::string line = "vnt_volume: an update of " + m_root + " is pending: " + row.left +
                                 " (vnt_volume check '" + m_root + "' --repair settles it)\n";
        EXPECT_EQ(tool("check 2>&1"), line + "result=0x87000004 (Disc Corrupted) repair=0\n");
        EXPECT_EQ(tool("label Refused 2>&1"), line + "result=0x87000004 (Disc Corrupted) repair=0\n");
        const std::string repaired = tool("check --repair 2>&1");
        EXPECT_TRUE(repaired == "result=0x00000000 repair=1\n" || repaired == "result=0x00000000 repair=2\n")
            << repaired;
        EXPECT_EQ(check(), kOk);
        EXPECT_EQ(vntNames(m_kesto + "CLPR"), (std::set<std::string>{"C0001", "C0002"}));
    }

    // A deletion's folder beside an INDEX.BUP that still lists the clip while INDEX.XML does not:
    // the line says the repair finishes the deletion, as it does.
    volume(2);
    vntRun("cd " + vntQuote(m_kesto) + " && cp -a CLPR/C0002 ../kept && cp INDEX.BUP ../bup");
    ASSERT_EQ(tool("delete-clip C0002 --mode 1"), kOk);
    vntRun("cd " + vntQuote(m_kesto) + " && mv ../kept 'CLPR/$C0002' && mv ../bup INDEX.BUP");
    EXPECT_NE(tool("check 2>&1").find("; KESTO/CLPR/$C0002 is the folder of clip C0002 that an interrupted deletion "
                                      "or rename set aside: the repair finishes the deletion or rename "
                                      "(KESTO/CLPR/$C0002 is removed, or takes the id the index lists) (vnt_volume "
                                      "check '" + m_root + "' --repair settles it)\n"),
              std::string::npos)
        << tool("check 2>&1");
    EXPECT_EQ(tool("check --repair").rfind("result=0x00000000 repair=", 0), 0u);
    EXPECT_EQ(check(), kOk);
    EXPECT_EQ(vntNames(m_kesto + "CLPR"), std::set<std::string>{"C0001"});

    // A disagreement of the index and the folders that stood before the update is left by the
    // repair, and its line says that it stands.
    volume(2);
    vntRun("cd " + vntQuote(m_kesto) + " && rm -r CLPR/C0001 && cp INDEX.XML '~INDEX.XML'");
    const std::string repaired = tool("check --repair 2>&1");
    EXPECT_NE(repaired.find("clip C0001: listed in the index, no folder KESTO/CLPR/C0001"), std::string::npos)
        << repaired;
    EXPECT_TRUE(repaired.find("result=0x87000005 (Disc Corrupted) repair=1\n") != std::string::npos ||
                repaired.find("result=0x87000005 (Disc Corrupted) repair=2\n") != std::string::npos)
        << repaired;
}

// A repair step that fails is the answer, the file it was for left as it was; where no copy of the
// index loads, check says so, not that the repair settles the volume; a new edit list takes no id
// under which something stands.
TEST_F(VntVolumeTest, TheAnswerSaysWhatTheRepairDidAndWhatItCannot)
{
    volume(2);
    ASSERT_EQ(tool("rename-clip C0001 Take"), kOk);
    ASSERT_EQ(::truncate((m_kesto + "ALIAS.XML").c_str(), 100), 0);
    const std::string cut = vntRead(m_kesto + "ALIAS.XML");
    const std::string pending = "result=0x87000004 (Disc Corrupted) repair=0\n";
    ASSERT_EQ(check(), pending);
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        const std::string failed = vntRun("VNT_FAIL_STEP=" + std::to_string(step) + " " + VNT_VOLUME + " check " +
                                          vntQuote(m_root) + " --repair 2>&1");
        EXPECT_NE(failed.find("result=0x87000007"), std::string::npos) << failed;
        EXPECT_EQ(vntRead(m_kesto + "ALIAS.XML"), cut);
        EXPECT_EQ(check(), pending);
    }
    EXPECT_EQ(tool("check --repair"), "result=0x00000000 repair=2\n");
    EXPECT_EQ(vntRead(m_kesto + "ALIAS.XML"), vntRead(m_kesto + "ALIAS.BUP"));

    const std::string edl = input("cut.smi", vntEditList({vntRef(vntClipSource(2), 0, 100, 0)}));
    ASSERT_EQ(tool("rewrite-edl '' " + edl + " --mode 1"), "result=0x00000000 repair=0 edl=E0001\n");
    vntRun("echo x > " + vntQuote(m_kesto + "EDTR/E0002"));
    EXPECT_EQ(tool("rewrite-edl '' " + edl + " --mode 1"), "result=0x00000000 repair=0 edl=E0003\n");
    EXPECT_EQ(check(), kOk);

    // A creation whose final name a file took, the index not listing it: said, and rolled back.
    vntRun("cd " + vntQuote(m_kesto) +
           " && mkdir CLPR/~C0003 && touch CLPR/~C0003/C0003C01.SMI && echo x > CLPR/C0003");
    const std::string taken = tool("check 2>&1");
    EXPECT_NE(taken.find("KESTO/CLPR/~C0003 under temporary names; KESTO/CLPR/C0003 is taken by something else"),
              std::string::npos)
        << taken;
    EXPECT_EQ(tool("check --repair"), "result=0x00000000 repair=2\n");
    EXPECT_EQ(vntNames(m_kesto + "CLPR"), (std::set<std::string>{"C0002", "C0003", "C5000"}));
    EXPECT_EQ(vntRead(m_kesto + "CLPR/C0003"), "x\n");

    vntRun("cd " + vntQuote(m_kesto) + " && rm CLPR/C0003 && : > INDEX.XML && : > INDEX.BUP && mkdir CLPR/~C0003");
    const std::string refused = tool("check --repair 2>&1");
    EXPECT_NE(refused.find("no copy of the index of " + m_root + " loads (KESTO/INDEX.XML, KESTO/INDEX.BUP)"),
              std::string::npos)
        << refused;
    EXPECT_NE(refused.find("result=0x87000006"), std::string::npos) << refused;
    EXPECT_EQ(refused.find("--repair settles it"), std::string::npos) << refused;
    EXPECT_TRUE(vntExists(m_kesto + "CLPR/~C0003"));
}

// A repair whose only work is a missing DISCMETA.XML: whichever of its steps fails (EIO on a step
// of the write, or the driver failing a request part way), the answer is not success while the
// file is missing, a failed step answering as the others do; no copy of it is left. Past the last
// step one repair writes it.
TEST_F(VntVolumeTest, AMissingDiscMetaNotWrittenIsNoSuccess)
{
    volume(1);
    const std::string written = "result=0x00000000 repair=2\n";
    bool passed = false;
    for (int step = 1; step <= 16 && !passed; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        vntRun("rm -f " + vntQuote(m_kesto + "DISCMETA.XML"));
        const std::string out =
            vntRun("VNT_FAIL_STEP=" + std::to_string(step) + " " + VNT_VOLUME + " check " + vntQuote(m_root) + " --repair 2>/dev/null");
        passed = out == written;
        if (!passed) {
            EXPECT_EQ(out.substr(0, 17), "result=0x87000007") << out;
            EXPECT_NE(out.find(" repair=3\n"), std::string::npos) << out;
            EXPECT_FALSE(vntExists(m_kesto + "DISCMETA.XML"));
        }
        EXPECT_FALSE(vntExists(m_kesto + "~DISCMETA.XML"));
    }
    EXPECT_TRUE(passed);
    for (const char* request : {"GET_VOLUME_MOUNT_INFORMATION", "ENTER_PRIVILEGED_MODE"}) {
        for (int nth = 1; nth <= 6; ++nth) {
            SCOPED_TRACE(std::string(request) + "@" + std::to_string(nth));
            settings(std::string("fail=") + request + ":EIO@" + std::to_string(nth));
            vntRun("rm -f " + vntQuote(m_kesto + "DISCMETA.XML"));
            const std::string out = tool("check --repair 2>/dev/null");
            if (vntExists(m_kesto + "DISCMETA.XML"))
                EXPECT_EQ(out, written);
            else
                EXPECT_NE(out.substr(0, 17), "result=0x00000000") << out;
            EXPECT_FALSE(vntExists(m_kesto + "~DISCMETA.XML"));
        }
    }
    settings("");
    vntRun("rm -f " + vntQuote(m_kesto + "DISCMETA.XML"));
    EXPECT_EQ(tool("check --repair 2>/dev/null"), written);
}

// A DISCMETA.XML that is empty and one that is missing, the driver failing one of its first
// requests during the repair: either it is written, or the repair answers the same failure for
// both, never success, with the file as it was and no copy of it left.
TEST_F(VntVolumeTest, AnEmptyOrMissingDiscMetaNotWrittenFailsTheRepairAlike)
{
    volume(1);
    const std::string written = "result=0x00000000 repair=2\n";
    for (const char* request : {"GET_VOLUME_MOUNT_INFORMATION", "ENTER_PRIVILEGED_MODE"}) {
        for (int nth = 1; nth <= 7; ++nth) {
            std::map<bool, std::string> answers;
            for (const bool empty : {true, false}) {
                SCOPED_TRACE(std::string(request) + "@" + std::to_string(nth) + (empty ? " empty" : " missing"));
                vntRun((empty ? ": > " : "rm -f ") + vntQuote(m_kesto + "DISCMETA.XML"));
                settings(std::string("fail=") + request + ":EIO@" + std::to_string(nth));
                const std::string out = tool("check --repair 2>/dev/null");
                settings("");
                EXPECT_FALSE(vntExists(m_kesto + "~DISCMETA.XML"));
                if (vntExists(m_kesto + "DISCMETA.XML") && !vntRead(m_kesto + "DISCMETA.XML").empty()) {
                    EXPECT_EQ(out, written);
                    continue;
                }
                EXPECT_EQ(vntExists(m_kesto + "DISCMETA.XML"), empty);
                EXPECT_NE(out.substr(0, 17), "result=0x00000000") << out;
                answers[empty] = out;
            }
            if (answers.size() == 2) {
                EXPECT_EQ(answers[true], answers[false]) << request << "@" << nth;
            }
        }
    }
    vntRun(": > " + vntQuote(m_kesto + "DISCMETA.XML"));
    EXPECT_EQ(tool("check --repair 2>/dev/null"), written);
}

// The management files an alias update may change, for comparing before and after.
std::string vntAliasFiles(const std::string& kesto)
{
    return vntRead(kesto + "ALIAS.XML") + "|" + vntRead(kesto + "ALIAS.BUP") + "|" + vntRead(kesto + "INDEX.XML");
}

// C5000's alias entry of the list in place, with another value as the file holds it.
std::string vntWithAlias(std::string list, const std::string& from, const std::string& to)
{
    const std::size_t at = list.find("value=\"" + from + "\"");
    EXPECT_NE(at, std::string::npos) << list;
    if (at != std::string::npos)
        list.replace(at + 7, from.size(), to);
    return list;
}

// An alias is judged by the form the list stores it in (a tab, line feed or carriage return as a
// 5-byte reference) on every way in: stored and read back as given, or refused with the files
// unchanged and a line that says why.
TEST_F(VntVolumeTest, AliasesAreStoredWholeOrRefusedOnEveryWayIn)
{
    volume(2);
    ASSERT_EQ(tool("rename-clip C0002 Interview"), kOk);
    const std::string list = vntRead(m_kesto + "ALIAS.XML");
    const std::string x51(51, 'x');
    const std::string kana = "\xe3\x81\x82";
    std::string kana18;
    for (int i = 0; i < 18; ++i)
        kana18 += kana;
    const struct {
        std::string name;  // as given to rename-clip
        std::string file;  // as the list holds it
        bool fits;         // in the list's 56-byte field
        bool anyName;      // a name rename-clip takes
    } rows[] = {
        {"A\tB", "A&#x9;B", true, false},
        {"A\nB", "A&#xA;B", true, false},
        {"A\rB", "A&#xD;B", true, false},
        {"a&b", "a&amp;b", true, true},
        {"ab" + kana18, "ab" + kana18, true, true},
        {"abc" + kana18, "abc" + kana18, false, true},
        {std::string(56, 'x'), std::string(56, 'x'), true, true},
        {std::string(57, 'x'), std::string(57, 'x'), false, true},
        {x51 + "\t", x51 + "&#x9;", true, false},
        {x51 + "x\t", x51 + "x&#x9;", false, false},
    };
    // As a new name.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string before = vntAliasFiles(m_kesto);
        const std::string renamed = tool("rename-clip Interview " + vntQuote(row.name));
        if (row.anyName && row.fits) {
            EXPECT_EQ(renamed, kOk);
            EXPECT_NE(vntRead(m_kesto + "ALIAS.XML").find("value=\"" + row.file + "\""), std::string::npos);
            EXPECT_EQ(tool("rename-clip " + vntQuote(row.name) + " Interview"), kOk);
        } else {
            EXPECT_EQ(renamed.rfind("result=0x87000002 (API call was passed a invalid filename: the alias ", 0), 0u)
                << renamed;
            EXPECT_NE(renamed.find(row.anyName ? "bytes where the alias list stores it, 56 fit; the volume is unchanged"
                                               : "holds a character no alias may hold"),
                      std::string::npos)
                << renamed;
            EXPECT_EQ(vntAliasFiles(m_kesto), before);
        }
    }
    // In a list given whole.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string before = vntAliasFiles(m_kesto);
        const std::string rewritten = tool("rewrite-alias " + input("alias.xml", vntWithAlias(list, "Interview", row.file)));
        if (row.fits) {
            EXPECT_EQ(rewritten, kOk);
            EXPECT_NE(vntRead(m_kesto + "ALIAS.XML").find("value=\"" + row.file + "\""), std::string::npos);
            EXPECT_NE(reader("alias", "ALIAS.XML").find("value=\"" + row.file + "\""), std::string::npos);
        } else {
            EXPECT_EQ(rewritten.rfind("result=0x8400000C (Meta file parse error: the alias ", 0), 0u) << rewritten;
            EXPECT_NE(rewritten.find(" of clip C5000 takes "), std::string::npos) << rewritten;
            EXPECT_EQ(vntAliasFiles(m_kesto), before);
        }
    }
    EXPECT_EQ(check(), kOk);
}

// A list written by hand (or by another device) is carried through every update value for value;
// where the list cannot store one of its values, the update is refused naming it, nothing changes,
// and the check names it with its way out. No two clips ever share an alias.
TEST_F(VntVolumeTest, AnAliasListOnTheVolumeIsCarriedValueForValue)
{
    volume(2);
    ASSERT_EQ(tool("rename-clip C0002 Interview"), kOk);
    const std::string list = vntRead(m_kesto + "ALIAS.XML");
    const std::string x51(51, 'x');
    const auto byHand = [&](const std::string& value) {
        const std::string text = vntWithAlias(list, "Interview", value);
        std::ofstream(m_kesto + "ALIAS.XML", std::ios::binary | std::ios::trunc) << text;
        std::ofstream(m_kesto + "ALIAS.BUP", std::ios::binary | std::ios::trunc) << text;
    };
    // Values that fit: the entry comes through a rename of the other clip byte for byte.
    for (const std::string& value : {x51 + "&#x9;", std::string(38, 'y') + "&#xA;&#xA;&#xD;", std::string("a&amp;b &#x9;\xe3\x81\x82")}) {
        SCOPED_TRACE(value);
        byHand(value);
        const std::string entry = "value=\"" + value + "\"";
        EXPECT_EQ(tool("rename-clip C0001 Other"), kOk);
        EXPECT_NE(vntRead(m_kesto + "ALIAS.XML").find(entry), std::string::npos) << vntRead(m_kesto + "ALIAS.XML");
        EXPECT_NE(vntRead(m_kesto + "ALIAS.BUP").find(entry), std::string::npos);
        EXPECT_EQ(tool("rename-clip Other C0001"), kOk);
    }
    // The name without its tab is another clip's: a deletion by it takes that clip only.
    byHand(x51 + "&#x9;");
    EXPECT_EQ(tool("rename-clip C0001 " + x51), kOk);
    EXPECT_EQ(vntNames(m_kesto + "CLPR"), (std::set<std::string>{"C5000", "C5001"}));
    EXPECT_EQ(tool("rename-clip C5000 " + x51), "result=0x8700000B (File is already existed) repair=0\n");
    EXPECT_EQ(tool("delete-clip " + x51), kOk);
    EXPECT_EQ(vntNames(m_kesto + "CLPR"), std::set<std::string>{"C5000"});
    EXPECT_NE(vntRead(m_kesto + "ALIAS.XML").find("value=\"" + x51 + "&#x9;\""), std::string::npos);
    EXPECT_EQ(check(), kOk);

    // Values the list cannot store: refused, naming them; nothing changes.
    volume(2);
    ASSERT_EQ(tool("rename-clip C0002 Interview"), kOk);
    for (const std::string& value : {x51 + "x&#x9;", std::string(40, 'y') + "&#xA;&#xA;&#xA;&#xA;",
                                     std::string(64, 'v')}) {
        SCOPED_TRACE(value);
        byHand(value);
        const std::string before = vntAliasFiles(m_kesto);
        const std::string line = "the alias " + value + " of clip C5000 takes " +
                                 std::to_string(value.size()) + " bytes where the alias list stores it, 56 fit";
        const std::string refused = tool("rename-clip C0001 " + x51 + "x");
        EXPECT_NE(refused.find(": " + line + "; the volume is unchanged) repair=0\n"), std::string::npos) << refused;
        EXPECT_EQ(refused.rfind("result=0x8400000", 0), 0u) << refused;
        EXPECT_EQ(vntAliasFiles(m_kesto), before);
        EXPECT_EQ(vntNames(m_kesto + "CLPR"), (std::set<std::string>{"C0001", "C5000"}));
        const std::string checked = tool("check 2>&1");
        EXPECT_NE(checked.find("vnt_volume: " + line + " (vnt_volume rewrite-alias " + m_root +
                               " FILE, FILE a copy of KESTO/ALIAS.XML with that alias shortened, keeps the other "
                               "aliases)\n"),
                  std::string::npos)
            << checked;
        EXPECT_EQ(checked.substr(checked.rfind("result=")).rfind("result=0x87000005", 0), 0u) << checked;
        EXPECT_EQ(vntAliasFiles(m_kesto), before);
    }
    EXPECT_EQ(tool("delete-clip " + x51 + "x"), "result=0x8700000A (MoveFile error: no clip named " + x51 + "x) repair=0\n");
    // The way out: the list given again with that alias mended keeps the others.
    EXPECT_EQ(tool("rewrite-alias " + input("alias.xml", list)), kOk);
    EXPECT_EQ(check(), kOk);
    EXPECT_EQ(tool("rename-clip C0001 " + x51 + "x"), kOk);
}

TEST_F(VntVolumeTest, ClipsAreRenamedLockedAndDeletedOnTheVolume)
{
    volume(2);
    EXPECT_EQ(tool("rename-clip C0001 C0003 --mode 2"), kOk);
    EXPECT_EQ(vntNames(m_kesto + "CLPR"), (std::set<std::string>{"C0002", "C0003"}));
    for (const std::string& name : vntNames(m_kesto + "CLPR/C0003"))
        EXPECT_EQ(name.rfind("C0003", 0), 0u) << name;
    EXPECT_TRUE(vntExists(m_kesto + "CLPR/C0003/C0003C01.SMI"));
    std::string index = vntRead(m_kesto + "INDEX.XML");
    EXPECT_NE(index.find("clipId=\"C0003\""), std::string::npos);
    EXPECT_EQ(index.find("\"C0001"), std::string::npos);

    EXPECT_EQ(tool("rename-clip C0002 Interview"), kOk);
    EXPECT_EQ(vntNames(m_kesto + "CLPR"), (std::set<std::string>{"C5000", "C0003"}));
    // The reader's parsers take the index and alias list written.
    const std::string alias = reader("alias", "ALIAS.XML");
    EXPECT_NE(alias.find("clipId=\"C5000\""), std::string::npos) << alias;
    EXPECT_NE(alias.find("value=\"Interview\""), std::string::npos) << alias;
    EXPECT_NE(reader("index", "INDEX.XML").find("clipId=\"C5000\""), std::string::npos);
    EXPECT_EQ(vntRun(std::string(VNT_RVXML) + " alias " + vntQuote(m_kesto + "ALIAS.XML") +
                     " --canonical Interview.MXF 12 2>/dev/null"),
              "C5000\n");

    EXPECT_EQ(tool("rename-clip C0003 C0004 --mode 1"),
              "result=0x87000001 (API call is invalid operation: naming mode 1 renames no clip, whose id stays; without "
              "--mode 1 the rename gives C0003 the name C0004; the volume is unchanged) repair=0\n");
    EXPECT_EQ(tool("lock-clip C0003 on"), kOk);
    EXPECT_EQ(tool("rename-clip C0003 C0004"), "result=0x8700000C (API call is invalid operation: the clip is locked) repair=0\n");
    EXPECT_EQ(tool("delete-clip C0003"), "result=0x8700000C (API call is invalid operation: the clip is locked) repair=0\n");
    EXPECT_EQ(tool("lock-clip C0003 off"), kOk);
    // The deletion takes the edit list that refers to the clip with it.
    const std::string edl = input("e.smi", vntEditList({vntRef(vntClipSource(1), 0, 250, 0)}));
    ASSERT_EQ(tool("rewrite-edl '' " + edl + " --mode 1"), "result=0x00000000 repair=0 edl=E0001\n");
    EXPECT_EQ(vntNames(m_kesto + "EDTR"), (std::set<std::string>{"E0001"}));
    EXPECT_EQ(tool("delete-clip C0003"), "result=0x00000000 repair=0 edl=E0001 deleted with it\n");
    EXPECT_EQ(vntNames(m_kesto + "CLPR"), (std::set<std::string>{"C5000"}));
    EXPECT_EQ(vntNames(m_kesto + "EDTR"), std::set<std::string>{});
    index = vntRead(m_kesto + "INDEX.XML");
    EXPECT_EQ(index.find("\"C0003"), std::string::npos);
    EXPECT_EQ(index.find("\"E0001"), std::string::npos);
    EXPECT_EQ(check(), kOk);
}

// ALIAS.XML cut to half while ALIAS.BUP is whole: the check finds it pending, so that every update
// but a lock waits for check --repair, which puts the copy back (a lock looks the name up in the
// copy, as the writers do); afterwards each operation keeps both lists whole and alike.
TEST_F(VntVolumeTest, ACutAliasListIsReadFromItsCopyAndPutBackByTheRepair)
{
    const struct {
        std::string command;
        std::set<std::string> clips;        // the clip folders after the command
        std::set<std::string> editlists;    // the edit-list folders after it
        std::vector<std::string> names;     // in the list afterwards
        std::vector<std::string> gone;      // no longer in it
    } rows[] = {
        {"rename-clip Take Taken", {"C5000", "C0002"}, {"E0099"}, {"Taken", "Cut"}, {"\"Take\""}},
        {"rename-clip Take C0009", {"C0009", "C0002"}, {"E0099"}, {"Cut"}, {"Take"}},
        {"delete-clip Take", {"C0002"}, {"E0099"}, {"Cut"}, {"Take"}},
        {"lock-clip Take on", {"C5000", "C0002"}, {"E0099"}, {"Take", "Cut"}, {}},
        {"rename-edl Cut Trim", {"C5000", "C0002"}, {"E0099"}, {"Take", "Trim"}, {"Cut"}},
        {"delete-edl Cut", {"C5000", "C0002"}, {}, {"Take"}, {"Cut"}},
        {"label Volume", {"C5000", "C0002"}, {"E0099"}, {"Take", "Cut"}, {}},
    };
    volume(2);
    ASSERT_EQ(tool("rename-clip C0001 Take"), kOk);
    const std::string edl = input("cut.smi", vntEditList({vntRef(vntClipSource(2), 0, 100, 0)}));
    ASSERT_EQ(tool("rewrite-edl Cut " + edl + " --mode 2"), "result=0x00000000 repair=0 edl=E0099\n");
    const std::string whole = vntRead(m_kesto + "ALIAS.XML");
    ASSERT_EQ(vntRead(m_kesto + "ALIAS.BUP"), whole);
    ASSERT_EQ(::truncate((m_kesto + "ALIAS.XML").c_str(), static_cast<off_t>(whole.size() / 2)), 0);
    const std::string base = m_parent + "/base";
    vntRun("cp -a " + vntQuote(m_root) + " " + vntQuote(base));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        vntRun("rm -rf " + vntQuote(m_root) + " && cp -a " + vntQuote(base) + " " + vntQuote(m_root));
        // The cut list is pending: every update but a lock waits for the repair, which writes it
        // back from its copy.
        const bool lock = row.command.rfind("lock", 0) == 0;
        if (!lock) {
            EXPECT_EQ(tool(row.command), "result=0x87000004 (Disc Corrupted) repair=0\n");
            EXPECT_EQ(tool("check --repair"), "result=0x00000000 repair=2\n");
        }
        EXPECT_EQ(tool(row.command), kOk);
        EXPECT_EQ(vntNames(m_kesto + "CLPR"), row.clips);
        EXPECT_EQ(vntNames(m_kesto + "EDTR"), row.editlists);
        EXPECT_EQ(tool("check --repair"), lock ? "result=0x00000000 repair=2\n" : kOk);
        const std::string list = vntRead(m_kesto + "ALIAS.XML");
        EXPECT_EQ(list, vntRead(m_kesto + "ALIAS.BUP"));
        for (const std::string& name : row.names)
            EXPECT_NE(list.find(name), std::string::npos) << name << "\n" << list;
        for (const std::string& name : row.gone)
            EXPECT_EQ(list.find(name), std::string::npos) << name << "\n" << list;
        struct stat folder {};
        if (row.command == "lock-clip Take on" && ::stat((m_kesto + "CLPR/C5000").c_str(), &folder) == 0) {
            EXPECT_EQ(folder.st_mode & 0222, 0u);
            EXPECT_EQ(tool("lock-clip Take off"), kOk);
        }
    }
}

// A new edit list (empty name) takes the next free id, which the result line names.
TEST_F(VntVolumeTest, EditListsAreCreatedAndChecked)
{
    volume(2);
    const std::string first = input("first.smi", vntEditList({vntRef(vntClipSource(1), 0, 250, 0)}));
    EXPECT_EQ(tool("rewrite-edl '' " + first + " --mode 1"), "result=0x00000000 repair=0 edl=E0001\n");
    const std::string second = input("second.smi", vntEditList({vntRef(vntClipSource(2), 0, 100, 0)}));
    EXPECT_EQ(tool("rewrite-edl '' " + second + " --mode 1"), "result=0x00000000 repair=0 edl=E0002\n");
    EXPECT_EQ(vntNames(m_kesto + "EDTR/E0002"), (std::set<std::string>{"E0002E01.SMI", "E0002M01.XML"}));
    EXPECT_NE(vntRead(m_kesto + "INDEX.XML").find("editlistId=\"E0002\""), std::string::npos);
    EXPECT_EQ(check(), kOk);

    // Two cuts of 12 hours of 25p pass; one frame more is refused. The index and the clips' own
    // M01.XML make the clips long enough.
    const long half = 12L * 3600 * 25;
    vntRun("cd " + vntQuote(m_kesto) + " && sed -i 's/dur=\"250\"/dur=\"" + std::to_string(half + 1) +
           "\"/' INDEX.XML INDEX.BUP && sed -i 's/Duration value=\"250\"/Duration value=\"" +
           std::to_string(half + 1) + "\"/' CLPR/C0001/C0001M01.XML CLPR/C0002/C0002M01.XML");
    const std::string day = input("day.smi", vntEditList({vntRef(vntClipSource(1), 0, half, 0),
                                                          vntRef(vntClipSource(2), 0, half, half)}));
    EXPECT_EQ(tool("rewrite-edl '' " + day + " --mode 1"), "result=0x00000000 repair=0 edl=E0003\n");
    const std::string longer = input("longer.smi", vntEditList({vntRef(vntClipSource(1), 0, half, 0),
                                                                vntRef(vntClipSource(2), 0, half + 1, half)}));
    EXPECT_EQ(tool("rewrite-edl '' " + longer + " --mode 1"), "result=0x88000007 (Meta file parse error) repair=0\n");
    const std::string unknown = input("unknown.smi", vntEditList({vntRef(vntClipSource(9), 0, 25, 0)}));
    EXPECT_EQ(tool("rewrite-edl '' " + unknown + " --mode 1"), "result=0x8700001D (Meta file parse error) repair=0\n");
    EXPECT_EQ(vntNames(m_kesto + "EDTR"), (std::set<std::string>{"E0001", "E0002", "E0003"}));
    EXPECT_EQ(check(), kOk);
}

// Every edit-list command on edit lists that rewrite-edl made (E0001 to E0010), one list a row:
// the id and the file name address a list alike, a lower-case id is an alias, a rename refuses
// naming mode 1, and an id that an alias entry carries names that alias.
TEST_F(VntVolumeTest, EditListCommandsTakeTheIdsThatTheToolsMake)
{
    volume(2);
    const std::string made = input("made.smi", vntEditList({vntRef(vntClipSource(1), 0, 250, 0)}));
    const std::string other = input("other.smi", vntEditList({vntRef(vntClipSource(2), 0, 100, 0)}));
    for (int list = 1; list <= 10; ++list)
        ASSERT_EQ(tool("rewrite-edl '' " + made + " --mode 1"),
                  "result=0x00000000 repair=0 edl=E00" + std::string(list < 10 ? "0" : "") + std::to_string(list) + "\n");
    // The clip that only the replacement refers to, as its SMIL names it.
    const std::string otherClip = vntClipSource(2).substr(std::string("urn:smpte:umid:").size());
    const auto own = [this](const std::string& id) {
        return input(id + ".xml", vntRead(m_kesto + "EDTR/" + id + "/" + id + "M01.XML"));
    };
    const struct {
        std::string command;
        std::string output;
        std::string gone; // the folder of EDTR the command removes
        std::string kept; // the folder of EDTR the list has afterwards
        bool replaced;    // whose SMIL now refers to clip 2
    } cases[] = {
        {"rename-edl E0001 E0011", kOk, "E0001", "E0011", false},
        {"rename-edl E0002 e0012", kOk, "E0002", "E0012", false},
        {"rename-edl E0003 Cut", kOk, "E0003", "E0099", false},
        {"rename-edl E0004E01 E0013E01 --mode 1",
         "result=0x87000001 (API call is invalid operation: naming mode 1 renames no edit list, whose id stays; "
         "without --mode 1 the rename gives E0004E01 the name E0013E01; the volume is unchanged) repair=0\n", "",
         "E0004", false},
        {"delete-edl E0005", kOk, "E0005", "", false},
        {"delete-edl E0006 --mode 1", kOk, "E0006", "", false},
        {"edit edl E0007 " + other, kOk, "", "E0007", true},
        {"rewrite-edl E0008 " + other, "result=0x00000000 repair=0 edl=E0008\n", "", "E0008", true},
        {"edit edl-nrt E0009 " + own("E0009"), kOk, "", "E0009", false},
        {"edit edl-nrt E0010M01 " + own("E0010"), kOk, "", "E0010", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(tool(c.command), c.output);
        if (!c.gone.empty()) {
            EXPECT_FALSE(vntExists(m_kesto + "EDTR/" + c.gone));
        }
        if (!c.kept.empty()) {
            const std::string smil = vntRead(m_kesto + "EDTR/" + c.kept + "/" + c.kept + "E01.SMI");
            EXPECT_NE(smil, "");
            EXPECT_EQ(smil.find(otherClip) != std::string::npos, c.replaced);
        }
    }
    EXPECT_EQ(check(), kOk);

    std::string alias = vntRead(m_kesto + "ALIAS.XML");
    const std::size_t lower = alias.find("\"e0012\"");
    ASSERT_NE(lower, std::string::npos) << alias;
    alias[lower + 1] = 'E';
    ASSERT_EQ(tool("edit alias " + input("alias.xml", alias)), kOk);
    EXPECT_EQ(tool("delete-edl E0012E01"), "result=0x8700000D (File is already existed) repair=0\n");
    EXPECT_EQ(tool("delete-edl E0012"), kOk);
    EXPECT_EQ(vntNames(m_kesto + "EDTR"),
              (std::set<std::string>{"E0004", "E0007", "E0008", "E0009", "E0010", "E0011", "E0099"}));
    EXPECT_EQ(check(), kOk);
}

TEST_F(VntVolumeTest, LabelMetadataUserMetadataAndRecordableTime)
{
    volume(2, "zone1_blocks=524288");
    EXPECT_EQ(tool("label Studio"), kOk);
    EXPECT_NE(reader("discmeta", "DISCMETA.XML").find("<UserDiscId value=\"Studio\"/>"), std::string::npos);
    // A label with a tab and an empty line is stored so that a reader gets it back whole.
    EXPECT_EQ(tool("label " + vntQuote("A\tB\n\nC")), kOk);
    EXPECT_NE(vntRead(m_kesto + "DISCMETA.XML").find("\n\t<UserDiscId value=\"A&#x9;B&#xA;&#xA;C\"/>\n"),
              std::string::npos);
    EXPECT_NE(reader("discmeta", "DISCMETA.XML").find("<UserDiscId value=\"A&#x9;B&#xA;&#xA;C\"/>"),
              std::string::npos);
    EXPECT_EQ(tool("label Studio"), kOk);

    // An M01.XML whose duration differs from the index changes nothing.
    const std::string nrt = vntRead(m_kesto + "CLPR/C0001/C0001M01.XML");
    const std::string longer = vntLongerDuration(nrt);
    ASSERT_NE(longer, nrt);
    const std::string refused = tool("rewrite-nrt C0001 " + input("m01.xml", longer));
    EXPECT_NE(refused.rfind("result=0x00000000", 0), 0u) << refused;
    EXPECT_EQ(vntRead(m_kesto + "CLPR/C0001/C0001M01.XML"), nrt);

    // Bytes that are no general metadata change nothing.
    EXPECT_NE(tool("rewrite-usermeta C0001 " + input("m02.klv", std::string(64, 'k'))), kOk);
    EXPECT_EQ(vntNames(m_kesto + "CLPR"), (std::set<std::string>{"C0001", "C0002"}));
    EXPECT_FALSE(vntExists(m_kesto + "CLPR/C0001/C0001M02.KLV"));
    EXPECT_EQ(check(), kOk);

    const auto seconds = [this] {
        const std::string out = tool("recordable");
        EXPECT_EQ(out.rfind("result=0x00000000 repair=0 frames=", 0), 0u) << out;
        const std::size_t at = out.find("seconds=");
        return at == std::string::npos ? -1L : std::atol(out.c_str() + at + 8);
    };
    const long before = seconds();
    EXPECT_GT(before, 0);
    // A 400 MB file copied into the volume takes blocks of the data zone.
    const std::string big = m_kesto + "USERDATA/big.bin";
    std::ofstream{big};
    ASSERT_EQ(::truncate(big.c_str(), 400LL * 1000 * 1000), 0);
    const long after = seconds();
    EXPECT_GE(after, 0);
    EXPECT_LT(after, before);
}

// No temporary name ("~" or "$" first) anywhere under KESTO.
std::string vntTemporaryNames(const std::string& kesto)
{
    return vntRun("cd " + vntQuote(kesto) + " && find . -name '~*' -o -name '$*'");
}

TEST_F(VntVolumeTest, EditorsReplaceManagementFilesThroughTheVolumeManager)
{
    volume(2);
    std::string discMeta = vntRead(m_kesto + "DISCMETA.XML");
    const std::size_t end = discMeta.find("</DiscMeta>");
    ASSERT_NE(end, std::string::npos) << discMeta;
    discMeta.insert(end, "<Description>edited&#xD;twice</Description>\n");
    EXPECT_EQ(tool("edit discmeta " + input("discmeta.xml", discMeta)), kOk);
    EXPECT_NE(reader("discmeta", "DISCMETA.XML").find("<Description>edited&#xD;twice</Description>"),
              std::string::npos);
    EXPECT_EQ(vntTemporaryNames(m_kesto), "");

    // An M01.XML whose duration differs from the index is refused and leaves the file alone.
    const std::string nrt = vntRead(m_kesto + "CLPR/C0001/C0001M01.XML");
    const std::string longer = vntLongerDuration(nrt);
    ASSERT_NE(longer, nrt);
    const std::string refused = tool("edit nrt C0001 " + input("m01.xml", longer));
    EXPECT_NE(refused.rfind("result=0x00000000", 0), 0u) << refused;
    EXPECT_EQ(vntRead(m_kesto + "CLPR/C0001/C0001M01.XML"), nrt);
    EXPECT_EQ(tool("edit nrt C0001 " + input("same.xml", nrt)), kOk);
    // Values a reader would change unless escaped, and a text with an empty line, come back whole.
    std::string titled = nrt;
    const std::size_t close = titled.find("</NonRealTimeMeta>");
    ASSERT_NE(close, std::string::npos);
    titled.insert(close, "<Title usAscii=\"A&#x9;B\"><lib:Alias xml:lang=\"en\">  </lib:Alias></Title>"
                         "<Description>x&#xD;y\n\nz</Description>\n");
    EXPECT_EQ(tool("edit nrt C0001 " + input("titled.xml", titled)), kOk);
    const std::string stored = vntRead(m_kesto + "CLPR/C0001/C0001M01.XML");
    EXPECT_NE(stored.find("\t<Title usAscii=\"A&#x9;B\">\n\t\t<lib:Alias xml:lang=\"en\">  </lib:Alias>\n\t</Title>\n"
                          "\t<Description>x&#xD;y\n\nz</Description>\n"),
              std::string::npos)
        << stored;
    EXPECT_NE(reader("nrt", "CLPR/C0001/C0001M01.XML").find("<Description>x&#xD;y\n\nz</Description>"),
              std::string::npos);
    EXPECT_EQ(tool("edit nrt C0001 " + input("same.xml", nrt)), kOk);

    // A new edit list by its id, then its replacement.
    const std::string smil = input("e.smi", vntEditList({vntRef(vntClipSource(1), 0, 250, 0)}));
    EXPECT_EQ(tool("edit edl E0001 " + smil), kOk);
    EXPECT_EQ(tool("edit edl E0001 " + smil), kOk);
    EXPECT_EQ(vntNames(m_kesto + "EDTR/E0001"), (std::set<std::string>{"E0001E01.SMI", "E0001M01.XML"}));

    // A file whose XML does not parse (an edit list pasted with an indent) is named with the
    // parser's line and reason; one that parses but is refused, by its name.
    std::string indented;
    std::istringstream lines(vntRead(m_parent + "/e.smi"));
    for (std::string line; std::getline(lines, line);)
        indented += "    " + line + "\n";
    input("indented.smi", indented);
    const std::string notParsed = "result=0x8400000C (Meta file parse error: " + m_parent +
                                  "/indented.smi, line 1: XML or TEXT declaration must start at line 1, column 1) "
                                  "repair=0\n";
    for (const char* command : {"edit edl E0002 #", "rewrite-edl '' # --mode 1", "edit alias #", "edit discmeta #",
                                "edit nrt C0001 #", "rewrite-alias #"}) {
        SCOPED_TRACE(command);
        std::string line = command;
        line.replace(line.find('#'), 1, vntQuote(m_parent + "/indented.smi"));
        EXPECT_EQ(tool(line), notParsed);
    }
    std::string label = vntRead(m_parent + "/e.smi");
    label.replace(label.find("umid:060A2B34") + 5, 8, "160A2B34"); // a ref's clip is no UMID
    EXPECT_EQ(tool("edit edl E0002 " + input("label.smi", label)),
              "result=0x8400000C (Meta file parse error: " + m_parent +
                  "/label.smi is well-formed XML; its content is refused) repair=0\n");
    EXPECT_EQ(vntNames(m_kesto + "EDTR"), std::set<std::string>{"E0001"});
    // Another clip's M01.XML is named as that clip's, with the value that makes it this clip's.
    const auto umidOf = [](const std::string& text) {
        const std::size_t at = text.find("umidRef=\"") + 9;
        return text.substr(at, text.find('"', at) - at);
    };
    std::string other = vntRead(m_kesto + "CLPR/C0002/C0002M01.XML");
    const std::string own = umidOf(vntRead(m_kesto + "CLPR/C0001/C0001M01.XML"));
    EXPECT_EQ(tool("rewrite-nrt C0001 " + input("other.xml", other)),
              "result=0x88000006 (Meta file parse error: " + m_parent + "/other.xml belongs to another clip, C0002: its "
              "TargetMaterial umidRef is not the UMID of C0001; set umidRef to " + own + " (the volume is unchanged)) "
              "repair=0\n");
    other.replace(other.find(umidOf(other)), own.size(), own);
    EXPECT_EQ(tool("rewrite-nrt C0001 " + input("other.xml", other)), kOk);

    // User metadata that is no general metadata of the clip, and an unknown alias, change nothing.
    EXPECT_NE(tool("usermeta C0001 " + input("m02.klv", std::string(64, 'k'))), kOk);
    EXPECT_EQ(tool("usermeta Nobody " + input("m02.klv", "k")),
              "result=0x86000010 (MoveFile error: no clip named Nobody) repair=0\n");
    EXPECT_EQ(tool("edit nrt ../C0001 " + input("m01.xml", nrt)), "result=0x86000003 (API call was passed a invalid filename) repair=0\n");
    EXPECT_FALSE(vntExists(m_kesto + "CLPR/C0001/C0001M02.KLV"));
    EXPECT_EQ(vntNames(m_kesto + "CLPR"), (std::set<std::string>{"C0001", "C0002"}));
    EXPECT_EQ(vntTemporaryNames(m_kesto), "");
    EXPECT_EQ(check(), kOk);
}

TEST_F(VntVolumeTest, ARenameFailingAtAnyBlockAllocationIsRepaired)
{
    for (int k = 1; k < 40; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        volume(2);
        settings("fail=ADD_FILE_ALLOCATION:ENOSPC@" + std::to_string(k));
        const std::string out = tool("rename-clip C0001 C0003");
        settings("");
        if (out == kOk) {
            EXPECT_GT(k, 1);
            EXPECT_EQ(check(), kOk);
            return;
        }
        EXPECT_TRUE(out.find(" repair=1\n") != std::string::npos || out.find(" repair=2\n") != std::string::npos)
            << out;
        EXPECT_EQ(check(), kOk);
    }
    ADD_FAILURE() << "the rename never got through";
}

// Names a process killed in the middle of an update leaves: the tool makes the update, the shell
// puts the volume back into the state the kill left.
TEST_F(VntVolumeTest, LeftoversOfAKilledProcessAreRepaired)
{
    const std::string edl = input("e.smi", vntEditList({vntRef(vntClipSource(1), 0, 250, 0)}));
    const struct {
        const char* name;
        std::vector<std::string> updates;
        const char* shell; // run in the KESTO folder
    } rows[] = {
        {"new index copy beside the index", {}, "cp INDEX.XML '~INDEX.XML'"},
        {"rename to C0005 killed before the folder's last move", {"rename-clip C0003 C0005"},
         "mv CLPR/C0005 'CLPR/$C0003'"},
        {"edit list being replaced", {"rewrite-edl '' " + edl + " --mode 1", "rewrite-edl '' " + edl + " --mode 1"},
         "mv EDTR/E0002 'EDTR/$~E0002'"},
        {"user metadata being created", {}, "mv CLPR/C0004 'CLPR/~1C0004' && echo x > 'CLPR/~1C0004/C0004M02.KLV'"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        volume(4);
        for (const std::string& update : row.updates)
            ASSERT_EQ(tool(update).rfind("result=0x00000000 repair=0", 0), 0u) << update;
        vntRun("cd " + vntQuote(m_kesto) + " && " + row.shell);
        EXPECT_EQ(check(), "result=0x87000004 (Disc Corrupted) repair=0\n");
        const std::string repaired = tool("check --repair");
        EXPECT_TRUE(repaired == "result=0x00000000 repair=1\n" || repaired == "result=0x00000000 repair=2\n")
            << repaired;
        EXPECT_EQ(check(), kOk);
        for (const std::string& folder : {std::string("CLPR"), std::string("EDTR")})
            for (const std::string& name : vntNames(m_kesto + folder))
                EXPECT_TRUE(name[0] != '~' && name[0] != '$') << name;
    }
}

TEST_F(VntVolumeTest, HostileNamesAreRefusedAndChangeNothing)
{
    volume(2);
    vntRun("mkdir " + vntQuote(m_root + "/outside"));
    const std::string before = vntRun("cd " + vntQuote(m_parent) + " && find . | sort");
    const std::string refused = "result=0x87000002 (API call was passed a invalid filename) repair=0\n";
    // As a new name, the line says why no alias takes it.
    const std::string noAlias = "result=0x87000002 (API call was passed a invalid filename: the alias holds a "
                                "character no alias may hold (a control character, or one of \\ / : * ? \" < > |); "
                                "the volume is unchanged) repair=0\n";
    const struct {
        std::string name;
        std::string out;
        std::string asNew;
    } rows[] = {
        {"../C0001", refused, noAlias},
        {"C0001/x", refused, noAlias},
        {std::string(57, 'a'), refused,
         "result=0x87000002 (API call was passed a invalid filename: the alias takes 57 bytes where the alias list "
         "stores it, 56 fit; the volume is unchanged) repair=0\n"},
        {"a\xC0\xAF" "b", "", ""}, // an overlong "/": no UTF-8, so the tool takes it for no name at all
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(tool("rename-clip C0001 " + vntQuote(row.name)), row.asNew);
        EXPECT_EQ(tool("rename-clip " + vntQuote(row.name) + " C0004"), row.out);
        EXPECT_EQ(tool("delete-clip " + vntQuote(row.name)), row.out);
    }
    EXPECT_EQ(vntRun("cd " + vntQuote(m_parent) + " && find . | sort"), before);
    EXPECT_EQ(check(), kOk);
}

// What the volume writes it reads back: a label or alias that XML 1.0 cannot hold is refused
// before anything changes; a failed init leaves the folder as it found it.
TEST_F(VntVolumeTest, TextsXmlCannotHoldAreRefusedAndAFailedInitLeavesNothing)
{
    volume(1);
    const std::string before = vntRun("cd " + vntQuote(m_root) + " && find KESTO -type f | sort | xargs md5sum");
    const struct {
        std::string command;
        std::string out;
    } rows[] = {
        {"label " + vntQuote("Reel\x01" "A"),
         "result=0x87000002 (API call was passed a invalid filename: the label holds a character that XML 1.0 "
         "cannot hold; the volume is unchanged) repair=0\n"},
        {"label " + vntQuote("Reel\xEF\xBF\xBF"),
         "result=0x87000002 (API call was passed a invalid filename: the label holds a character that XML 1.0 "
         "cannot hold; the volume is unchanged) repair=0\n"},
        {"rename-clip C0001 " + vntQuote("Take\xEF\xBF\xBE"),
         "result=0x87000002 (API call was passed a invalid filename: the alias holds a character that XML 1.0 "
         "cannot hold; the volume is unchanged) repair=0\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        EXPECT_EQ(tool(row.command), row.out);
    }
    EXPECT_EQ(vntRun("cd " + vntQuote(m_root) + " && find KESTO -type f | sort | xargs md5sum"), before);
    EXPECT_EQ(check(), kOk);

    // No disc volume under the root: init fails naming no volume and leaves the folder empty,
    // recordable gives no figures, and the way init advises then works.
    vntRun("rm -rf " + vntQuote(m_root) + " && mkdir " + vntQuote(m_root));
    EXPECT_EQ(tool("init --clips 1 2>/dev/null"), "result=0x8400001C (File System driver's command error: no emulated "
                                                   "disc holds " + m_root + " (rvudfctl make '" + m_root +
                                                   "' makes it one, then init))\n");
    EXPECT_EQ(vntRun("ls -A " + vntQuote(m_root)), "");
    EXPECT_EQ(tool("recordable 2>/dev/null"),
              "result=0x87000025 (File read error.) repair=0 basis=50i,MPEG2HD50CBR_1920_1080_422P@HL,8xLPCM24\n");
    ASSERT_EQ(vntRun(std::string(RVUDFCTL) + " make " + vntQuote(m_root)), "");
    EXPECT_NE(tool("init --clips 1").find("result=0x00000000"), std::string::npos);
    EXPECT_EQ(check(), kOk);
}

// A volume of 1,200 clips: the clip init makes, copied under every other id (folder, files and
// index entry).
TEST_F(VntVolumeTest, AVolumeOf1200ClipsChecks)
{
    volume(1);
    const std::string index = vntRead(m_kesto + "INDEX.XML");
    const std::size_t begin = index.find("<clip ");
    const std::size_t end = index.find("</clip>", begin);
    ASSERT_NE(end, std::string::npos) << index;
    const std::string entry = index.substr(begin, end + 7 - begin);
    std::string entries = entry;
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    for (unsigned n = 2; n <= 1200; ++n) {
        char id[8];
        char umid[16];
        std::snprintf(id, sizeof id, "C%04u", n);
        std::snprintf(umid, sizeof umid, "AABBCC%04X", n);
        entries += "\n" + replaced(replaced(entry, "C0001", id), "AABBCC0001", umid);
        const std::filesystem::path folder = m_kesto + "CLPR/" + id;
        std::filesystem::create_directory(folder);
        for (const auto& original : std::filesystem::directory_iterator(m_kesto + "CLPR/C0001"))
            std::filesystem::copy_file(original.path(), folder / (id + original.path().filename().string().substr(5)));
    }
    input("INDEX.XML", index.substr(0, begin) + entries + index.substr(end + 7));
    vntRun("cp " + vntQuote(m_parent + "/INDEX.XML") + " " + vntQuote(m_kesto + "INDEX.XML") + " && cp " +
           vntQuote(m_parent + "/INDEX.XML") + " " + vntQuote(m_kesto + "INDEX.BUP"));
    EXPECT_EQ(vntNames(m_kesto + "CLPR").size(), 1200u);
    EXPECT_EQ(check(), kOk);
}

} // namespace
