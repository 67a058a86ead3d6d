// Volume check and repair on emulated disc volumes whose INDEX.XML the index writer produced.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "kesto_volume_fixture.h"
#include "NALOKQE/OContents.h"
#include "NALOKQE/OEditList.h"
#include "NALOKQE/RvfsCtrlVolume.h"
#include "NALOKQE/VolumeChecker.h"
#include "OSKOCOREAPI/Win32Shims.h"

namespace {

using kesto_volume::widen;

class VolumeCheckerTest : public kesto_volume::KestoVolumeTest {
protected:
    VolumeChecker::CheckState check() { return VolumeChecker(widen(m_root)).checkVolume(); }
    std::int32_t repair()
    {
        RvfsCtrlVolume volume(widen(m_root));
        EXPECT_TRUE(volume.openVolumeHandle());
        const std::int32_t result = VolumeChecker(widen(m_root)).repairVolume(volume);
        volume.closeVolumeHandle();
        return result;
    }
    // A repair in a child stopped before its k-th name-changing or syncing step: whether it was
    // stopped there.
    bool repairStoppedBefore(long k)
    {
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            stopBeforeVolumeUpdateStep(k);
            repair();
            ::_exit(0);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
};

TEST_F(VolumeCheckerTest, CleanVolumeChecksZeroAndRepairTouchesNothing)
{
    writeIndex({1, 2, 3}, {1});
    EXPECT_EQ(check(), 0);
    const std::set<std::string> before = names("CLPR");
    EXPECT_EQ(repair(), 0);
    EXPECT_EQ(names("CLPR"), before);
    EXPECT_EQ(state()["isolated"], "0");
}

TEST_F(VolumeCheckerTest, FindingsOfTheCheck)
{
    struct Case {
        const char* name;
        const char* setup;  // shell run in KESTO
        VolumeChecker::CheckState expected;
    };
    const Case cases[] = {
        {"extra clip folder", "mkdir CLPR/C0004 && touch CLPR/C0004/C0004C01.SMI", 2},
        {"missing clip folder", "rm -r CLPR/C0002", 2},
        {"id differing in case", "mv CLPR/C0003 CLPR/c0003", 2},
        {"extra edit-list folder", "mkdir EDTR/E0002 && touch EDTR/E0002/E0002E01.SMI", 2},
        {"deleted clip", "mv CLPR/C0003 'CLPR/$C0003'", 1},
        {"new edit list", "mkdir EDTR/~E0002", 1},
        {"new component", "mkdir -p 'CMPTR/$P0001'", 1},
        {"new index copy", "cp INDEX.XML ~INDEX.XML", 1},
        {"new file in a clip folder", "touch CLPR/C0001/~C0001M01.XML", 1},
        // A component folder is compared with the index as a clip folder is; a new copy inside it
        // changes nothing of that.
        {"extra component folder", "mkdir -p CMPTR/P0001 && touch CMPTR/P0001/P0001C01.SMI", 2},
        {"new file in a component folder", "mkdir -p CMPTR/P0001 && touch CMPTR/P0001/~P0001C01.SMI", 2},
        {"only the index backup", "rm INDEX.XML", 0},
        // An empty index is one cut short: written back from its backup.
        {"an emptied index beside its backup", ": > INDEX.XML", 1},
        // A backup that does not load beside an index that does is written back by the repair.
        {"an emptied index backup", ": > INDEX.BUP", 1},
        {"a cut index backup", "head -c 200 INDEX.XML > INDEX.BUP", 1},
        {"no index", "rm INDEX.XML INDEX.BUP", 3},
        // No repair makes an index where no copy of it loads: not pending, whatever else is.
        {"an interrupted creation beside an index no copy of which loads",
         ": > INDEX.XML && : > INDEX.BUP && mkdir CLPR/~C0004", 3},
        {"index not XML", "echo nonsense > INDEX.XML && cp INDEX.XML INDEX.BUP", 3},
        // A clip folder that is gone is made again by the repair; a file in its place is not.
        {"no clip folder", "rm -r CLPR", 1},
        {"a file in place of the clip folder", "rm -r CLPR && touch CLPR", 3},
        // A whole index beside the volume, linked in: never read.
        {"index linked out of the volume",
         "o=\"$(cd ..; pwd).outside\" && cp INDEX.XML \"$o\" && ln -sf \"$o\" INDEX.XML && ln -sf \"$o\" INDEX.BUP", 3},
        {"index nested 100,000 deep",
         "yes '<a>' | head -n 100000 | tr -d '\\n' > INDEX.XML && "
         "yes '</a>' | head -n 100000 | tr -d '\\n' >> INDEX.XML && cp INDEX.XML INDEX.BUP",
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run("rm -rf '" + m_kesto + "' && mkdir -p '" + m_kesto + "CLPR' '" + m_kesto + "EDTR'");
        writeIndex({1, 2, 3}, {1});
        run("cd '" + m_kesto + "' && " + c.setup);
        EXPECT_EQ(check(), c.expected);
    }
    run("rm -f '" + m_root + ".outside'");
}

// Each check judges the bytes it finds: index copies rewritten in place between two checks of one
// thread, at their size and times, are read again.
TEST_F(VolumeCheckerTest, AnIndexRewrittenInPlaceIsReadAgain)
{
    writeIndex({1, 2, 3}, {1});
    const std::string index = read("INDEX.XML");
    const std::string backup = read("INDEX.BUP");
    const auto rewriteInPlace = [this](const std::string& name, const std::string& bytes) {
        const std::string path = m_kesto + name;
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        ASSERT_EQ(bytes.size(), static_cast<std::size_t>(before.st_size));
        std::fstream(path, std::ios::in | std::ios::out | std::ios::binary) << bytes;
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    const auto replaced = [](std::string bytes, const std::string& from, const std::string& to) {
        for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
            bytes.replace(at, from.size(), to);
        return bytes;
    };
    const struct {
        const char* name;
        std::string index, backup;
        VolumeChecker::CheckState expected;
    } steps[] = {
        {"as written", index, backup, 0},
        {"C0003 listed as C0009", replaced(index, "C0003", "C0009"), replaced(backup, "C0003", "C0009"), 2},
        {"as written again", index, backup, 0},
        {"both garbled", std::string(index.size(), '\x8F'), std::string(backup.size(), '\x8F'), 3},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        rewriteInPlace("INDEX.XML", step.index);
        rewriteInPlace("INDEX.BUP", step.backup);
        EXPECT_EQ(check(), step.expected);
    }
}

TEST_F(VolumeCheckerTest, ManagementFilesOfTheKestoFolder)
{
    struct Case {
        const char* name;
        const char* setup;
        std::int32_t outcome;
        const char* indexFrom;  // the old or the new index stands
        std::set<std::string> left;
    };
    const Case cases[] = {
        {"new copy beside the index: rolled back", "echo new > ~INDEX.XML", 2, "old",
         {"INDEX.BUP", "INDEX.XML"}},
        {"new copy, old set aside: rolled back", "mv INDEX.XML '$INDEX.XML' && echo new > ~INDEX.XML", 2, "old",
         {"INDEX.BUP", "INDEX.XML"}},
        {"new copy, old one gone: finished", "rm INDEX.XML && echo new > ~INDEX.XML", 1, "new",
         {"INDEX.BUP", "INDEX.XML"}},
        {"finishing drops the disc information",
         "touch DISCINFO.XML DISCINFO.BUP && mv INDEX.XML '$INDEX.XML' && rm '$INDEX.XML' && echo new > ~INDEX.XML",
         1, "new", {"INDEX.BUP", "INDEX.XML"}},
        {"new alias list alone: rolled back", "touch ~ALIAS.XML", 2, "old", {"INDEX.BUP", "INDEX.XML"}},
        // The empty copies moved in load from neither file: set aside whole.
        {"new alias list with its backup's new copy: finished", "touch ~ALIAS.XML ~ALIAS.BUP", 1, "old",
         {"ALIAS.BUP.aside", "ALIAS.XML.aside", "INDEX.BUP", "INDEX.XML"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run("rm -rf '" + m_kesto + "' && mkdir -p '" + m_kesto + "CLPR' '" + m_kesto + "EDTR'");
        writeIndex({1}, {});
        const std::string old = read("INDEX.XML");
        run("cd '" + m_kesto + "' && " + c.setup);
        EXPECT_EQ(check(), 1);
        if (std::string(c.indexFrom) == "new") {
            // The new copy is no index: write one that lists the same clip.
            std::ofstream(m_kesto + "~INDEX.XML", std::ios::binary) << old << "<!-- new -->";
        }
        EXPECT_EQ(repair(), c.outcome);
        std::set<std::string> left = names("");
        left.erase("CLPR");
        left.erase("EDTR");
        EXPECT_EQ(left, c.left);
        if (std::string(c.indexFrom) == "new")
            EXPECT_EQ(read("INDEX.XML"), old + "<!-- new -->");
        else
            EXPECT_EQ(read("INDEX.XML"), old);
        EXPECT_EQ(check(), 0);
    }
}

TEST_F(VolumeCheckerTest, NoRepairDropsTheLastCopyThatLoads)
{
    // Indexes beside the volume: $O the volume's, $N a newer one listing the same items, $S an
    // older one with a clip since deleted, $R one listing C0005 in place of C0002, $D one without
    // C0002.
    writeIndex({1, 2, 3, 4}, {1}, false);
    const std::string four = read("INDEX.XML");
    run("cp '" + m_kesto + "INDEX.XML' '" + m_root + "/S'");
    writeIndex({1, 3, 5}, {1}, false);
    run("cp '" + m_kesto + "INDEX.XML' '" + m_root + "/R'");
    writeIndex({1, 3}, {1}, false);
    run("cp '" + m_kesto + "INDEX.XML' '" + m_root + "/D'");
    writeIndex({1, 2, 3}, {1});
    const std::string old = read("INDEX.XML");
    std::ofstream(m_root + "/O", std::ios::binary) << old;
    std::ofstream(m_root + "/N", std::ios::binary) << old << "<!-- new -->";
    const std::map<std::string, std::string> contents = {
        {"old", old}, {"new", old + "<!-- new -->"}, {"four", four}, {"old backup", old + "<!-- backup -->\n"},
        {"list", "list\n"}, {"meta", "meta\n"}};
    const std::string deletedWithoutInfo =
        "rm CLPR/C0002/C0002C01.SMI && touch CLPR/C0002/C0002V01.MXF && mv CLPR/C0002 'CLPR/$C0002' && ";

    struct Case {
        const char* name;
        std::string setup; // shell run in KESTO, $O $N $S $R $D set
        std::int32_t outcome;
        std::set<std::string> left;                // KESTO's files
        std::map<std::string, std::string> holds; // file -> key of contents
        std::set<std::string> clips;
        VolumeChecker::CheckState after = 0; // the check after a repair that settled
    };
    const std::set<std::string> pair = {"INDEX.BUP", "INDEX.XML"};
    const std::set<std::string> clips = {"C0001", "C0002", "C0003"};
    const Case cases[] = {
        // Where the way the names point drops the last index that loads, the other way is taken.
        {"rolled back over an emptied index: finished with the whole new copies instead",
         "cp $S ~INDEX.XML && cp $S ~INDEX.BUP && : > INDEX.XML && : > INDEX.BUP && mkdir CLPR/~C0004 && "
         "touch CLPR/~C0004/C0004C01.SMI",
         1, pair, {{"INDEX.XML", "four"}, {"INDEX.BUP", "four"}}, {"C0001", "C0002", "C0003", "C0004"}},
        {"rolled back over an emptied index, the new backup's copy cut: finished with the whole new index copy",
         "cp $S ~INDEX.XML && head -c 100 $S > ~INDEX.BUP && : > INDEX.XML && : > INDEX.BUP && "
         "mkdir CLPR/~C0004 && touch CLPR/~C0004/C0004C01.SMI",
         1, pair, {{"INDEX.XML", "four"}, {"INDEX.BUP", "four"}}, {"C0001", "C0002", "C0003", "C0004"}},
        {"finished onto an emptied index: rolled back to the set-aside instead",
         "mv INDEX.XML '$INDEX.XML' && mv INDEX.BUP '$INDEX.BUP' && : > INDEX.XML && : > INDEX.BUP && "
         "mkdir CLPR/~C0004 && touch CLPR/~C0004/C0004C01.SMI",
         2, pair, {{"INDEX.XML", "old"}, {"INDEX.BUP", "old"}}, clips},
        {"rolled back with the new backup's copy beside an emptied backup: its set-aside is put back",
         "mv INDEX.XML '$INDEX.XML' && mv INDEX.BUP '$INDEX.BUP' && echo '<!-- backup -->' >> '$INDEX.BUP' && "
         "cp $S ~INDEX.BUP && : > INDEX.XML && : > INDEX.BUP && mkdir CLPR/~C0004 && touch CLPR/~C0004/C0004C01.SMI",
         2, pair, {{"INDEX.XML", "old"}, {"INDEX.BUP", "old backup"}}, clips},
        {"an emptied backup beside a sound index: written back from it", ": > INDEX.BUP", 2, pair,
         {{"INDEX.XML", "old"}, {"INDEX.BUP", "old"}}, clips},
        {"an emptied index beside its backup, a creation rolled back: the index written from its backup",
         ": > INDEX.XML && mkdir CLPR/~C0004 && touch CLPR/~C0004/C0004V01.MXF", 2, pair,
         {{"INDEX.XML", "old"}, {"INDEX.BUP", "old"}}, clips},
        {"an index entry without its folder beside a deletion rolled back: settled, the entry kept",
         "rm -r CLPR/C0002 && mv CLPR/C0003 'CLPR/$C0003'", 2, pair, {{"INDEX.XML", "old"}}, {"C0001", "C0003"}, 2},
        {"a new copy beside a cut index whose backup loads: rolled back, the index written from its backup",
         "head -c 200 INDEX.BUP > INDEX.XML && cp INDEX.BUP ~INDEX.XML", 2, pair,
         {{"INDEX.XML", "old"}, {"INDEX.BUP", "old"}}, clips},
        // The file of the pair missing afterwards is written from the other.
        {"finished with a set-aside and no successor: put back", "mv INDEX.XML '$INDEX.XML' && rm INDEX.BUP", 1,
         pair, {{"INDEX.XML", "old"}, {"INDEX.BUP", "old"}}, clips},
        {"finished with a set-aside whose pair holds the new index: not put back over it",
         "mv INDEX.XML '$INDEX.XML' && cp $N INDEX.BUP", 1, pair, {{"INDEX.BUP", "new"}, {"INDEX.XML", "new"}}, clips},
        {"an earlier update's set-aside beside a rolled-back one's copies: the index in place stays",
         "cp $S '$INDEX.XML' && cp $S '$INDEX.BUP' && cp $N ~INDEX.XML && cp $N ~INDEX.BUP", 2, pair,
         {{"INDEX.XML", "old"}, {"INDEX.BUP", "old"}}, clips},
        {"a cut alias copy beside the list: neither goes",
         deletedWithoutInfo + "cp $D INDEX.XML && cp $D INDEX.BUP && echo list > ALIAS.XML && echo '<al' > ~ALIAS.XML",
         3, {"ALIAS.XML", "INDEX.BUP", "INDEX.XML", "~ALIAS.XML"}, {{"ALIAS.XML", "list"}},
         {"C0001", "$C0002", "C0003"}},
        {"a cut disc-meta copy beside the file: neither goes",
         deletedWithoutInfo + "cp $D INDEX.XML && cp $D INDEX.BUP && echo meta > DISCMETA.XML && "
                              "echo '<di' > ~DISCMETA.XML",
         3, {"DISCMETA.XML", "INDEX.BUP", "INDEX.XML", "~DISCMETA.XML"}, {{"DISCMETA.XML", "meta"}},
         {"C0001", "$C0002", "C0003"}},
        {"a folder without its info file whose files carry the UMID of an id the index lists without a folder: "
         "kept",
         deletedWithoutInfo + "cp $R INDEX.XML && cp $R INDEX.BUP && grep -o 'clipId=\"C0005\" umid=\"[^\"]*' "
                              "INDEX.XML | cut -d'\"' -f4 > 'CLPR/$C0002/C0002M01.XML'",
         3, pair, {}, {"C0001", "$C0002", "C0003"}},
        {"a folder without its info file, none of whose files name an id the index lists without a folder: "
         "the deletion is finished",
         deletedWithoutInfo + "cp $R INDEX.XML && cp $R INDEX.BUP", 1, pair, {}, {"C0001", "C0003"}, 2},
        {"a folder without its info file that the index no longer lists: deleted",
         deletedWithoutInfo + "cp $D INDEX.XML && cp $D INDEX.BUP", 1, pair, {}, {"C0001", "C0003"}},
        // The copy chosen is never older than one that loads and lists more of the volume's folders.
        {"an older set-aside beside a garbled index and a new copy listing every folder: finished, the new copy "
         "stands",
         "cp $D '$INDEX.XML' && cp INDEX.BUP ~INDEX.XML && echo garbled > INDEX.XML", 1, pair,
         {{"INDEX.XML", "old"}, {"INDEX.BUP", "old"}}, clips},
        // Every step reads the copy chosen: the entries step leaves the update's new copy to it, the
        // folder repair reads the backup in place of a torn index.
        {"INDEX.XML a link, its new copy the only one listing every folder, an older backup: the new copy "
         "moved in",
         "cp $D INDEX.BUP && mv INDEX.XML ~INDEX.XML && ln -s INDEX.BUP INDEX.XML", 1, pair, {{"INDEX.XML", "old"}},
         clips},
        {"a torn index beside an interrupted creation its backup lists: finished, the index written from the backup",
         "cp $S INDEX.BUP && head -c 300 $S > INDEX.XML && mkdir CLPR/~C0004 && touch CLPR/~C0004/C0004C01.SMI", 1,
         pair, {{"INDEX.XML", "four"}, {"INDEX.BUP", "four"}}, {"C0001", "C0002", "C0003", "C0004"}},
        // What stood before (an empty folder no copy lists) neither fails the repair nor is mended.
        {"an empty new folder beside an empty folder the index does not list: rolled back",
         "mkdir CLPR/~C0004 CLPR/C0005", 2, pair, {{"INDEX.XML", "old"}}, {"C0001", "C0002", "C0003", "C0005"}, 2},
        {"an emptied clip folder beside a new index copy: rolled back, the folder left",
         "rm CLPR/C0001/C0001C01.SMI && touch ~INDEX.XML", 2, pair, {{"INDEX.XML", "old"}}, clips},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run("rm -rf '" + m_kesto + "' && mkdir -p '" + m_kesto + "CLPR' '" + m_kesto + "EDTR' && rm -f '" + m_root +
            "/.rvudf/state'");
        writeIndex({1, 2, 3}, {1});
        const std::string r = "'" + m_root + "/";
        run("cd '" + m_kesto + "' && O=" + r + "O' N=" + r + "N' S=" + r + "S' R=" + r + "R' D=" + r + "D' && " +
            c.setup);
        EXPECT_EQ(repair(), c.outcome);
        std::set<std::string> left = names("");
        left.erase("CLPR");
        left.erase("EDTR");
        EXPECT_EQ(left, c.left);
        for (const auto& held : c.holds)
            EXPECT_EQ(read(held.first), contents.at(held.second)) << held.first;
        EXPECT_EQ(names("CLPR"), c.clips);
        if (c.outcome != 3) {
            EXPECT_EQ(check(), c.after);
        }
    }
}

// Copies of the index or alias list that list items whose folders stand (or their aliases) while
// the file the updates read lacks them: the check names them, pending where the repair keeps them
// (the file written back from its pair, or the update's copy taken), refused where each file of a
// pair lists what the other lacks; an alias list that loads from neither file is set aside whole.
// A file of a pair missing, or a backup lacking what its file lists, is named and written back:
// after a repair both files of each pair list the same.
TEST_F(VolumeCheckerTest, CopiesListingMoreAreNamedAndKept)
{
    const auto aliasList = [](const std::string& entries) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<aliasList xmlns=\"urn:schemas-merid:aliasList:ver.1.00\" "
               "kestoIdRef=\"" + std::string(32, '0') + "\">\n<clipTable>" + entries +
               "</clipTable>\n<editlistTable></editlistTable>\n</aliasList>\n";
    };
    const auto alias = [](int id, const std::string& value) {
        return "<alias clipId=\"" + idxtest::idText('C', id) + "\" umid=\"" + idxtest::umidText(id) +
               "\" value=\"" + value + "\"/>";
    };
    // Beside the volume: $D without C0002, $E without E0001, $R with C0005 in place of C0002; alias
    // lists $A (C0002 Two), $B (C0001 One), $Z (none).
    const std::pair<const char*, std::pair<std::vector<int>, std::vector<int>>> indexes[] = {
        {"D", {{1, 3}, {1}}}, {"E", {{1, 2, 3}, {}}}, {"R", {{1, 3, 5}, {1}}}};
    for (const auto& index : indexes) {
        writeIndex(index.second.first, index.second.second, false);
        run("cp '" + m_kesto + "INDEX.XML' '" + m_root + "/" + index.first + "'");
    }
    std::ofstream(m_root + "/A", std::ios::binary) << aliasList(alias(2, "Two"));
    std::ofstream(m_root + "/B", std::ios::binary) << aliasList(alias(1, "One"));
    std::ofstream(m_root + "/Z", std::ios::binary) << aliasList("");

    struct Case {
        const char* name;
        std::string setup; // shell run in KESTO, $D $E $R $A $B $Z set
        VolumeChecker::CheckState state;
        std::vector<std::wstring> lines; // pairFilesToMend, copiesListingMore, pairsDiverging, set-aside names
        std::int32_t outcome;
        // file -> the file beside the volume whose bytes it holds (or, where there is none, these bytes)
        std::map<std::string, std::string> holds;
    };
    const Case cases[] = {
        {"an index put back without a clip its backup lists", "cp $D INDEX.XML", 1,
         {L"KESTO/INDEX.BUP lists clip C0002, whose folder stands, while KESTO/INDEX.XML does not",
          L"KESTO/INDEX.BUP lists clip C0002, whose folder stands, while KESTO/INDEX.XML does not"},
         2, {{"INDEX.XML", "F"}}},
        {"an index put back without an edit list its backup lists", "cp $E INDEX.XML", 1,
         {L"KESTO/INDEX.BUP lists edit list E0001, whose folder stands, while KESTO/INDEX.XML does not",
          L"KESTO/INDEX.BUP lists edit list E0001, whose folder stands, while KESTO/INDEX.XML does not"},
         2, {{"INDEX.XML", "F"}}},
        // A backup that lists other items than its file, or a file of a pair that is missing, is
        // written from the other; the check's answer stays.
        {"a backup listing a clip whose folder is gone", "cp $D INDEX.XML && rm -r CLPR/C0002", 0,
         {L"KESTO/INDEX.BUP lists other items than KESTO/INDEX.XML: the repair writes it from KESTO/INDEX.XML"}, 2,
         {{"INDEX.XML", "D"}, {"INDEX.BUP", "D"}}},
        {"a backup lacking a clip whose folder stands", "cp $D INDEX.BUP", 0,
         {L"KESTO/INDEX.XML lists clip C0002, whose folder stands, while KESTO/INDEX.BUP does not: the repair "
          L"writes KESTO/INDEX.BUP from KESTO/INDEX.XML"},
         2, {{"INDEX.BUP", "F"}}},
        {"the index backup missing", "rm INDEX.BUP", 0,
         {L"KESTO/INDEX.BUP is missing while KESTO/INDEX.XML loads: the repair writes it from KESTO/INDEX.XML"}, 2,
         {{"INDEX.BUP", "F"}}},
        {"the index missing beside its backup", "rm INDEX.XML", 0,
         {L"KESTO/INDEX.XML is missing while KESTO/INDEX.BUP loads: the repair writes it from KESTO/INDEX.BUP"}, 2,
         {{"INDEX.XML", "F"}}},
        {"the alias backup missing", "cp $A ALIAS.XML", 0,
         {L"KESTO/ALIAS.BUP is missing while KESTO/ALIAS.XML loads: the repair writes it from KESTO/ALIAS.XML"}, 2,
         {{"ALIAS.BUP", "A"}}},
        {"an alias backup lacking an alias", "cp $A ALIAS.XML && cp $Z ALIAS.BUP", 0,
         {L"KESTO/ALIAS.XML lists the alias Two of clip C0002, whose folder stands, while KESTO/ALIAS.BUP does not: "
          L"the repair writes KESTO/ALIAS.BUP from KESTO/ALIAS.XML"},
         2, {{"ALIAS.BUP", "A"}}},
        // A repair that takes an update's copy into INDEX.XML writes INDEX.BUP from it too.
        {"a new copy listing a clip that the index and its backup lack",
         "cp INDEX.XML ~INDEX.XML && cp $D INDEX.XML && cp $D INDEX.BUP", 1,
         {L"KESTO/~INDEX.XML lists clip C0002, whose folder stands, while KESTO/INDEX.XML does not"}, 1,
         {{"INDEX.XML", "F"}, {"INDEX.BUP", "F"}}},
        {"a set-aside index listing a clip that the index and its backup lack",
         "cp INDEX.XML '$INDEX.XML' && cp $D INDEX.XML && cp $D INDEX.BUP", 1,
         {L"KESTO/$INDEX.XML lists clip C0002, whose folder stands, while KESTO/INDEX.XML does not"}, 2,
         {{"INDEX.XML", "F"}, {"INDEX.BUP", "F"}}},
        {"a new copy listing a clip that the backup lacks beside an index that does not load",
         "cp INDEX.XML ~INDEX.XML && cp $D INDEX.BUP && head -c 100 $D > INDEX.XML", 1,
         {L"KESTO/INDEX.XML does not load while KESTO/INDEX.BUP does",
          L"KESTO/~INDEX.XML lists clip C0002, whose folder stands, while KESTO/INDEX.BUP does not"},
         1, {{"INDEX.XML", "F"}, {"INDEX.BUP", "F"}}},
        {"each file of the index listing a clip the other lacks",
         "cp $R INDEX.XML && mkdir CLPR/C0005 && touch CLPR/C0005/C0005C01.SMI", 3,
         {L"KESTO/INDEX.BUP lists clip C0002, whose folder stands, while KESTO/INDEX.XML does not",
          L"KESTO/INDEX.XML lists clip C0005, whose folder stands, while KESTO/INDEX.BUP does not, and "
          L"KESTO/INDEX.BUP lists clip C0002, whose folder stands, while KESTO/INDEX.XML does not"},
         0, {{"INDEX.XML", "R"}, {"INDEX.BUP", "F"}}},
        {"an alias list without an alias its backup holds", "cp $Z ALIAS.XML && cp $A ALIAS.BUP", 1,
         {L"KESTO/ALIAS.BUP lists the alias Two of clip C0002, whose folder stands, while KESTO/ALIAS.XML does not",
          L"KESTO/ALIAS.BUP lists the alias Two of clip C0002, whose folder stands, while KESTO/ALIAS.XML does not"},
         2, {{"ALIAS.XML", "A"}}},
        {"each file of the alias list holding an alias the other lacks", "cp $B ALIAS.XML && cp $A ALIAS.BUP", 3,
         {L"KESTO/ALIAS.BUP lists the alias Two of clip C0002, whose folder stands, while KESTO/ALIAS.XML does not",
          L"KESTO/ALIAS.XML lists the alias One of clip C0001, whose folder stands, while KESTO/ALIAS.BUP does not, "
          L"and KESTO/ALIAS.BUP lists the alias Two of clip C0002, whose folder stands, while KESTO/ALIAS.XML does "
          L"not"},
         0, {{"ALIAS.XML", "B"}, {"ALIAS.BUP", "A"}}},
        {"an alias list that loads from neither file", "echo '<al' > ALIAS.XML && head -c 90 $A > ALIAS.BUP", 1,
         {L"ALIAS.XML -> ALIAS.XML.aside", L"ALIAS.BUP -> ALIAS.BUP.aside"}, 2, {{"ALIAS.XML.aside", "<al\n"}}},
        {"an alias list alone in its backup, which does not load, the first set-aside name taken",
         "echo '<al' > ALIAS.BUP && echo kept > ALIAS.BUP.aside", 1, {L"ALIAS.BUP -> ALIAS.BUP.aside2"}, 2,
         {{"ALIAS.BUP.aside", "kept\n"}, {"ALIAS.BUP.aside2", "<al\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run("rm -rf '" + m_kesto + "' && mkdir -p '" + m_kesto + "CLPR' '" + m_kesto + "EDTR' && rm -f '" + m_root +
            "/.rvudf/state'");
        writeIndex({1, 2, 3}, {1});
        run("cp '" + m_kesto + "INDEX.XML' '" + m_root + "/F'");
        const std::string r = "'" + m_root + "/";
        run("cd '" + m_kesto + "' && D=" + r + "D' E=" + r + "E' R=" + r + "R' A=" + r + "A' B=" + r + "B' Z=" + r +
            "Z' && " + c.setup);
        EXPECT_EQ(check(), c.state);
        const VolumeChecker checker(widen(m_root));
        std::vector<std::wstring> lines = checker.pairFilesToMend();
        for (const auto& found : {checker.pairFilesToRestore(), checker.copiesListingMore(), checker.pairsDiverging()})
            lines.insert(lines.end(), found.begin(), found.end());
        for (const auto& aside : checker.aliasListSetAside())
            lines.push_back(aside.first + L" -> " + aside.second);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(repair(), c.outcome);
        for (const auto& held : c.holds) {
            std::ifstream beside(m_root + "/" + held.second, std::ios::binary);
            const std::string bytes = beside ? std::string(std::istreambuf_iterator<char>(beside), {}) : held.second;
            EXPECT_EQ(read(held.first), bytes) << held.first;
        }
        EXPECT_EQ(check(), c.state == 3 ? 3 : 0);
        if (c.state == 3)
            continue;
        // Both files of each pair there list the same.
        EXPECT_EQ(read("INDEX.BUP"), read("INDEX.XML"));
        EXPECT_EQ(read("ALIAS.BUP"), read("ALIAS.XML"));
        EXPECT_TRUE(VolumeChecker(widen(m_root)).pairFilesToRestore().empty());
    }
}

// Damaged after an interrupted recording of C0004: the old index pair set aside and the new one in
// place but emptied (rolled back instead), or the old pair emptied beside the whole new copies
// (finished instead). A damaged file of the pair written back from the other. One test per damage.
const char* const kDamagedIndexSetups[] = {
    "mv INDEX.XML '$INDEX.XML' && mv INDEX.BUP '$INDEX.BUP' && : > INDEX.XML && : > INDEX.BUP && "
    "mkdir CLPR/~C0004 && touch CLPR/~C0004/C0004C01.SMI",
    "cp ../N ~INDEX.XML && cp ../N ~INDEX.BUP && : > INDEX.XML && : > INDEX.BUP && mkdir CLPR/~C0004 && "
    "touch CLPR/~C0004/C0004C01.SMI",
    "cp ../N ~INDEX.XML && : > ~INDEX.BUP && : > INDEX.XML && : > INDEX.BUP && mkdir CLPR/~C0004 && "
    "touch CLPR/~C0004/C0004C01.SMI",
    ": > INDEX.BUP",
    "head -c 200 INDEX.BUP > INDEX.XML && cp INDEX.BUP ~INDEX.XML",
    // The index lacks a clip whose folder stands that its backup lists; an alias list that loads
    // from neither file is set aside.
    "cp ../N INDEX.BUP && mkdir CLPR/C0004 && touch CLPR/C0004/C0004C01.SMI",
    "echo '<al' > ALIAS.XML && echo '<al' > ALIAS.BUP",
    // A missing backup is written back; the set-aside index listing a clip whose folder stands is
    // put back, and the backup written from it.
    "rm INDEX.BUP",
    "mkdir CLPR/C0004 && touch CLPR/C0004/C0004C01.SMI && cp ../N '$INDEX.XML'",
};

class VolumeCheckerDamagedIndexTest : public VolumeCheckerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(VolumeCheckerDamagedIndexTest, ARepairOfADamagedIndexIsTakenUpTheSameWayWhereverItStops)
{
    {
        const char* const setup = GetParam();
        SCOPED_TRACE(setup);
        // The new index (../N) lists C0004 too.
        const auto damaged = [this, setup] {
            run("rm -rf '" + m_kesto + "' && mkdir -p '" + m_kesto + "CLPR' '" + m_kesto + "EDTR' && rm -f '" +
                m_root + "/.rvudf/state'");
            writeIndex({1, 2, 3, 4}, {}, false);
            run("cp '" + m_kesto + "INDEX.XML' '" + m_root + "/N'");
            writeIndex({1, 2, 3}, {});
            run("cd '" + m_kesto + "' && " + setup);
        };
        const auto outcome = [this] {
            return std::make_tuple(names(""), names("CLPR"), read("INDEX.XML"), read("INDEX.BUP"), check());
        };
        damaged();
        const std::int32_t settled = repair();
        EXPECT_NE(settled, 3);
        const auto expected = outcome();
        EXPECT_EQ(std::get<4>(expected), 0);
        // Both files of the index list the same.
        EXPECT_EQ(std::get<2>(expected), std::get<3>(expected));
        long k = 1;
        for (; k < 20; ++k) {
            SCOPED_TRACE("stopped before step " + std::to_string(k));
            damaged();
            if (!repairStoppedBefore(k))
                break;
            // What is left may be no more than a file of the pair to write back, or the syncs.
            EXPECT_NE(repair(), 3);
            EXPECT_EQ(outcome(), expected);
        }
        EXPECT_GT(k, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Setups, VolumeCheckerDamagedIndexTest, ::testing::ValuesIn(kDamagedIndexSetups));

TEST_F(VolumeCheckerTest, ARepairStoppedAnywhereLeavesEveryFileAndSyncsWhatItChanged)
{
    // The index update is finished but for its set-aside; a clip file's new copy is beside it.
    const auto damaged = [this] {
        run("rm -rf '" + m_kesto + "' && mkdir -p '" + m_kesto + "CLPR' '" + m_kesto + "EDTR'");
        writeIndex({1, 2}, {});
        run("cd '" + m_kesto + "' && cp INDEX.XML '$INDEX.XML' && echo old > CLPR/C0002/C0002R01.BIM && "
            "echo new > CLPR/C0002/~C0002R01.BIM");
    };
    long k = 1;
    for (; k < 20; ++k) {
        SCOPED_TRACE(k);
        damaged();
        if (!repairStoppedBefore(k))
            break;
        EXPECT_EQ(names("CLPR/C0002").count("C0002R01.BIM"), 1u);
    }
    ASSERT_GT(k, 1);
    EXPECT_EQ(read("CLPR/C0002/C0002R01.BIM"), "new\n");
    EXPECT_EQ(check(), 0);
    // Stopped before its last step, the repair has changed every name already: that step (and
    // the one before it, for the other folder) is a sync.
    damaged();
    ASSERT_TRUE(repairStoppedBefore(k - 2));
    EXPECT_EQ(names("CLPR/C0002"), (std::set<std::string>{"C0002C01.SMI", "C0002R01.BIM"}));
    EXPECT_EQ(names("").count("$INDEX.XML"), 0u);
}

TEST_F(VolumeCheckerTest, ARepairStepThatFailsIsTheAnswerAndLeavesTheFileAsItWas)
{
    // ALIAS.XML is written back from its backup, DISCMETA.XML afresh: each through a new copy
    // (created, synced, renamed over the file). Any of those steps failing fails the repair.
    const std::string list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<aliasList xmlns=\"urn:schemas-merid:"
                             "aliasList:ver.1.00\" kestoIdRef=\"0123456789ABCDEF0123456789ABCDEF\">\n<clipTable>"
                             "</clipTable>\n<editlistTable></editlistTable></aliasList>\n";
    // The cut alias list is pending until put back; a disc meta that does not load is not.
    const struct {
        const char* file;
        std::string setup;
        VolumeChecker::CheckState checked;
    } cases[] = {
        {"ALIAS.XML", "printf '%s' '" + list + "' > ALIAS.BUP && head -c 100 ALIAS.BUP > ALIAS.XML",
         VolumeChecker::CHECK_PENDING},
        {"DISCMETA.XML", "echo '<DiscMeta' > DISCMETA.XML", VolumeChecker::CHECK_OK},
    };
    for (const auto& c : cases) {
        for (long step = 1; step <= 3; ++step) {
            SCOPED_TRACE(std::string(c.file) + " step " + std::to_string(step));
            run("rm -rf '" + m_kesto + "' && mkdir -p '" + m_kesto + "CLPR' '" + m_kesto + "EDTR' && rm -f '" +
                m_root + "/.rvudf/state'");
            writeIndex({1}, {});
            run("cd '" + m_kesto + "' && " + c.setup);
            const std::string before = read(c.file);
            failVolumeUpdateStep(step, EIO);
            EXPECT_EQ(repair(), 3);
            failVolumeUpdateStep(0, 0);
            EXPECT_EQ(read(c.file), before);
            EXPECT_EQ(names("").count(std::string("~") + c.file), 0u);
            EXPECT_EQ(check(), c.checked);
            EXPECT_NE(repair(), 3);
            EXPECT_NE(read(c.file), before);
        }
    }
}

TEST_F(VolumeCheckerTest, ANewItemTakesNoIdUnderWhichSomethingStands)
{
    // Clip C0002 and edit list E0002 deleted, files left in their folders' places; a creation of
    // C0003 and a FIFO under E0003's set-aside name.
    writeIndex({1}, {1});
    run("cd '" + m_kesto + "' && echo x > CLPR/C0002 && mkdir CLPR/~C0003 && echo x > EDTR/E0002 && "
        "mkfifo 'EDTR/$E0003'");
    const std::wstring root = widen(m_root);
    EXPECT_EQ(OClip(root, L"", 1, 0, 3).getTargetId(), L"C0004");
    EXPECT_EQ(OEditList(root, L"", 1, 0, 4).getTargetId(), L"E0004");
    // Named, such an id is refused before anything is made.
    EXPECT_EQ(OClip(root, L"C0002", 1, 0, 3).good(), OClip::KQE_OCONTENTS_ID_EXISTS);
    EXPECT_EQ(OEditList(root, L"E0002E01", 1, 0, 4).good(), OEditList::KQE_OEDITLIST_ID_EXISTS);
    EXPECT_EQ(names("CLPR"), (std::set<std::string>{"C0001", "C0002", "~C0003"}));
}

TEST_F(VolumeCheckerTest, ExtraAndTemporaryFoldersAreSettled)
{
    writeIndex({1, 2, 3}, {});
    // An interrupted deletion of C0003 with the index unchanged: rolled back.
    run("mv '" + m_kesto + "CLPR/C0003' '" + m_kesto + "CLPR/$C0003'");
    EXPECT_EQ(check(), 1);
    EXPECT_EQ(repair(), 2);
    EXPECT_EQ(names("CLPR"), (std::set<std::string>{"C0001", "C0002", "C0003"}));
    EXPECT_EQ(check(), 0);
}

TEST_F(VolumeCheckerTest, InterruptedContentOperations)
{
    struct Case {
        const char* name;
        const char* setup;  // shell run in KESTO
        std::int32_t outcome;
        const char* folder;  // CLPR or EDTR
        std::set<std::string> folders;
        const char* inside;  // a folder whose files are compared
        std::set<std::string> files;
        bool renewed = false;  // the update's index lists these (in ~INDEX.XML, else in place)
        std::vector<int> newClips = {};
        std::vector<int> newEditlists = {};
    };
    const Case cases[] = {
        {"deletion, clean KESTO: rolled back with the edit lists",
         "mv CLPR/C0003 'CLPR/$C0003' && touch CLPR/'$C0003'/C0003V01.MXF && mv EDTR/E0001 'EDTR/$E0001'", 2, "EDTR",
         {"E0001"}, "CLPR/C0003", {"C0003C01.SMI", "C0003V01.MXF"}},
        {"deletion, index renewed: finished with the edit lists",
         "mv CLPR/C0003 'CLPR/$C0003' && mv EDTR/E0001 'EDTR/$E0001' && rm INDEX.XML && touch ~INDEX.XML", 1, "EDTR",
         {}, "CLPR", {"C0001", "C0002"}, true, {1, 2}, {}},
        {"rename to C0005 whose info is written: finished",
         "mv CLPR/C0003 'CLPR/$C0003' && mv 'CLPR/$C0003/C0003C01.SMI' 'CLPR/$C0003/C0005C01.SMI' && "
         "touch 'CLPR/$C0003/C0003V01.MXF' 'CLPR/$C0003/C0003A01.MXF'",
         1, "CLPR", {"C0001", "C0002", "C0005"}, "CLPR/C0005", {"C0005A01.MXF", "C0005C01.SMI", "C0005V01.MXF"}, true,
         {1, 2, 5}, {1}},
        {"rename with both infos, clean KESTO: rolled back",
         "mv CLPR/C0003 'CLPR/$C0003' && touch 'CLPR/$C0003/C0005C01.SMI'", 2, "CLPR", {"C0001", "C0002", "C0003"},
         "CLPR/C0003", {"C0003C01.SMI"}},
        {"creation without info: removed", "mkdir CLPR/~C0004 && touch CLPR/~C0004/C0004V01.MXF", 2, "CLPR",
         {"C0001", "C0002", "C0003"}, "CLPR", {"C0001", "C0002", "C0003"}},
        {"creation with info, new index: finished",
         "mkdir CLPR/~C0004 && touch CLPR/~C0004/C0004C01.SMI && rm INDEX.XML && touch ~INDEX.XML", 1, "CLPR",
         {"C0001", "C0002", "C0003", "C0004"}, "CLPR/C0004", {"C0004C01.SMI"}, true, {1, 2, 3, 4}, {1}},
        {"edit list created without info: removed", "mkdir EDTR/~E0002 && touch EDTR/~E0002/E0002M01.XML", 2,
         "EDTR", {"E0001"}, "EDTR/E0001", {"E0001E01.SMI"}},
        {"edit list replaced, clean KESTO: old kept",
         "mv EDTR/E0001 'EDTR/$~E0001' && echo new > 'EDTR/$~E0001/~E0001E01.SMI'", 2, "EDTR", {"E0001"},
         "EDTR/E0001", {"E0001E01.SMI"}},
        {"edit list replaced, new index: new stands",
         "mv EDTR/E0001 'EDTR/$~E0001' && echo new > 'EDTR/$~E0001/~E0001E01.SMI' && rm INDEX.XML && "
         "touch ~INDEX.XML",
         1, "EDTR", {"E0001"}, "EDTR/E0001", {"E0001E01.SMI"}},
        {"user metadata created", "mv CLPR/C0003 CLPR/~1C0003 && touch CLPR/~1C0003/C0003M02.KLV", 1, "CLPR",
         {"C0001", "C0002", "C0003"}, "CLPR/C0003", {"C0003C01.SMI", "C0003M02.KLV"}},
        {"user metadata not yet created", "mv CLPR/C0003 CLPR/~1C0003", 2, "CLPR", {"C0001", "C0002", "C0003"},
         "CLPR/C0003", {"C0003C01.SMI"}},
        {"user metadata deleted", "mv CLPR/C0003 'CLPR/$1C0003'", 1, "CLPR", {"C0001", "C0002", "C0003"},
         "CLPR/C0003", {"C0003C01.SMI"}},
        {"rename to an alias stopped in the flush: rolled back with the folder's new copy dropped",
         "mv CLPR/C0002 'CLPR/$C0002' && cp 'CLPR/$C0002/C0002C01.SMI' 'CLPR/$C0002/~C0002C01.SMI' && "
         "touch ~INDEX.XML '~INDEX.BUP' ~ALIAS.XML ~ALIAS.BUP",
         2, "CLPR", {"C0001", "C0002", "C0003"}, "CLPR/C0002", {"C0002C01.SMI"}},
        {"user metadata stopped in the flush: rolled back with its new copy dropped",
         "mv CLPR/C0001 CLPR/~1C0001 && echo x > CLPR/~1C0001/~C0001M02.KLV && touch ~INDEX.XML '~INDEX.BUP'", 2,
         "CLPR", {"C0001", "C0002", "C0003"}, "CLPR/C0001", {"C0001C01.SMI"}},
        {"new file beside its old one in a clip folder: dropped",
         "echo new > CLPR/C0002/~C0002C01.SMI && touch ~INDEX.XML", 2, "CLPR", {"C0001", "C0002", "C0003"},
         "CLPR/C0002", {"C0002C01.SMI"}},
        {"new file whose old one is gone: kept", "touch CLPR/C0002/~C0002M01.XML", 1, "CLPR",
         {"C0001", "C0002", "C0003"}, "CLPR/C0002", {"C0002C01.SMI", "C0002M01.XML"}},
        {"rename with the new copy of its own info, the management files finished: finished",
         "mv CLPR/C0002 'CLPR/$C0002' && echo 'src=\"C0005V01.MXF\"' > 'CLPR/$C0002/~C0002C01.SMI' && "
         "mv INDEX.XML '$INDEX.XML' && sed s/C0002/C0005/g '$INDEX.XML' > INDEX.XML",
         1, "CLPR", {"C0001", "C0003", "C0005"}, "CLPR/C0005", {"C0005C01.SMI"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run("rm -rf '" + m_kesto + "' && mkdir -p '" + m_kesto + "CLPR' '" + m_kesto + "EDTR' && rm -f '" + m_root +
            "/.rvudf/state'");
        std::string index;
        if (c.renewed) {
            writeIndex(c.newClips, c.newEditlists, false);
            index = read("INDEX.XML");
        }
        writeIndex({1, 2, 3}, {1});
        if (!c.renewed)
            index = read("INDEX.XML");
        run("cd '" + m_kesto + "' && " + c.setup);
        if (names("").count("~INDEX.XML") != 0)
            std::ofstream(m_kesto + "~INDEX.XML", std::ios::binary) << index;
        else if (c.renewed)
            for (const char* name : {"INDEX.XML", "INDEX.BUP"})
                std::ofstream(m_kesto + name, std::ios::binary) << index;
        EXPECT_EQ(check(), 1);
        EXPECT_EQ(repair(), c.outcome);
        EXPECT_EQ(names(c.folder), c.folders);
        EXPECT_EQ(names(c.inside), c.files);
        EXPECT_EQ(names("").count("~INDEX.XML"), 0u);
        EXPECT_EQ(names("").count("~ALIAS.XML"), 0u);
        EXPECT_EQ(state()["isolated"], "0");
    }
}

TEST_F(VolumeCheckerTest, ReplacedEditListTakesTheNewContent)
{
    writeIndex({1}, {1});
    run("cd '" + m_kesto + "' && mv EDTR/E0001 'EDTR/$~E0001' && echo new > 'EDTR/$~E0001/~E0001E01.SMI' && "
        "rm 'EDTR/$~E0001/E0001E01.SMI'");
    EXPECT_EQ(repair(), 1);
    EXPECT_EQ(read("EDTR/E0001/E0001E01.SMI"), "new\n");
    EXPECT_EQ(check(), 0);
}

TEST_F(VolumeCheckerTest, UnrepairableVolumesAreIsolated)
{
    struct Case {
        const char* name;
        const char* setup;
    };
    const Case cases[] = {
        // Each pass settles one; more than one repair takes stay pending.
        {"more interrupted creations than passes",
         "for i in 3 4 5 6 7 8 9 10 11; do d=C$(printf %04d $i); mkdir CLPR/~$d && touch CLPR/~$d/${d}V01.MXF; done"},
        {"an index nothing reads once the interrupted recording is gone",
         ": > INDEX.XML && : > INDEX.BUP && mkdir CLPR/~C0003 && touch CLPR/~C0003/C0003V01.MXF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run("rm -rf '" + m_kesto + "' && mkdir -p '" + m_kesto + "CLPR' '" + m_kesto + "EDTR' && rm -f '" + m_root +
            "/.rvudf/state'");
        writeIndex({1, 2}, {});
        run("cd '" + m_kesto + "' && " + c.setup);
        EXPECT_EQ(repair(), 3);
        EXPECT_EQ(state()["isolated"], "1");
        // Nothing left the volume.
        EXPECT_EQ(names("../").count("KESTO"), 1u);
    }
}

// A folder under a "$" name that is no temporary name of a clip id (another digit, two digits) is no
// update's: the repair leaves it as it is, and the volume is not isolated for it.
TEST_F(VolumeCheckerTest, FoldersNoUpdateLeavesAreLeftAndNothingIsIsolated)
{
    for (const char* name : {"$12C0001", "$2C0001"}) {
        SCOPED_TRACE(name);
        run("rm -rf '" + m_kesto + "' && mkdir -p '" + m_kesto + "CLPR' '" + m_kesto + "EDTR' && rm -f '" + m_root +
            "/.rvudf/state'");
        writeIndex({1, 2}, {});
        run("cd '" + m_kesto + "' && mkdir 'CLPR/" + std::string(name) + "' && echo notes > 'CLPR/" + name + "/n.txt'");
        EXPECT_EQ(repair(), 0);
        EXPECT_NE(state()["isolated"], "1");
        EXPECT_EQ(read(std::string("CLPR/") + name + "/n.txt"), "notes\n");
    }
}

// A folder under a leftover's name beside the item's own folder that holds more than copies of the
// item's files: the check names it left by hand, and the repair leaves it and the item as they are,
// settles the rest and marks nothing; once it is moved out the check passes.
TEST_F(VolumeCheckerTest, ALeftoverTheRepairLeavesByHandIsLeftUntouched)
{
    const struct {
        const char* setup;
        std::string left;  // the folder left, below KESTO
        std::string item;  // the item's folder beside it
    } cases[] = {
        {"mkdir 'CLPR/$C0002' && touch 'CLPR/$C0002/C0001C01.SMI'", "CLPR/$C0002", "CLPR/C0002"},
        {"mkdir 'CLPR/$C0002' && echo notes > 'CLPR/$C0002/notes.txt'", "CLPR/$C0002", "CLPR/C0002"},
        {"mkdir 'CLPR/~1C0002' && echo other > 'CLPR/~1C0002/C0002C01.SMI'", "CLPR/~1C0002", "CLPR/C0002"},
        {"mkdir 'EDTR/$~E0001' && echo notes > 'EDTR/$~E0001/notes.txt'", "EDTR/$~E0001", "EDTR/E0001"},
        // Beside an interrupted update, which the repair settles.
        {"mkdir 'CLPR/$C0002' && echo notes > 'CLPR/$C0002/notes.txt' && cp INDEX.XML ~INDEX.XML", "CLPR/$C0002",
         "CLPR/C0002"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup);
        run("rm -rf '" + m_kesto + "' && mkdir -p '" + m_kesto + "CLPR' '" + m_kesto + "EDTR' && rm -f '" + m_root +
            "/.rvudf/state'");
        writeIndex({1, 2}, {1});
        run("cd '" + m_kesto + "' && " + c.setup);
        const std::string& left = c.left;
        const std::string& item = c.item;
        const std::set<std::string> held = names(left);
        const std::set<std::string> itemFiles = names(item);
        std::vector<std::wstring> lines = VolumeChecker(widen(m_root)).takenFinalNames();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(L"the repair leaves it until it is moved out of the volume by hand"), std::wstring::npos);
        EXPECT_EQ(check(), 1);
        EXPECT_NE(repair(), 3);
        EXPECT_EQ(state()["isolated"], "0");
        EXPECT_EQ(names(left), held);
        EXPECT_EQ(names(item), itemFiles);
        EXPECT_EQ(names("").count("~INDEX.XML"), 0u);
        EXPECT_EQ(check(), 1);
        run("mv '" + m_kesto + left + "' '" + m_root + "/moved' && rm -rf '" + m_root + "/moved'");
        EXPECT_EQ(check(), 0);
        EXPECT_EQ(repair(), 0);
    }
}

TEST_F(VolumeCheckerTest, NamesNoUpdateMakesAreLeftAlone)
{
    for (const char* setup : {"touch '$FOO'", "touch ~FOO.XML", "touch ~FOO.XML FOO.XML", "touch '$ALIAS.XML'"}) {
        SCOPED_TRACE(setup);
        run("rm -rf '" + m_kesto + "' && mkdir -p '" + m_kesto + "CLPR' '" + m_kesto + "EDTR' && rm -f '" + m_root +
            "/.rvudf/state'");
        writeIndex({1}, {});
        run("cd '" + m_kesto + "' && " + setup);
        const std::set<std::string> before = names("");
        EXPECT_EQ(check(), 0);
        EXPECT_EQ(repair(), 0);
        EXPECT_EQ(names(""), before);
        EXPECT_NE(state()["isolated"], "1");
    }
}

TEST_F(VolumeCheckerTest, AFinishedRenameTakesOnlyTheIdItsOwnFilesName)
{
    // The index lists C0004, whose folder is missing (a damaged volume), not C0002: the deletion
    // of C0002 is finished, and its folder never becomes C0004.
    writeIndex({1, 2}, {});
    run("cd '" + m_kesto + "' && sed s/C0002/C0004/g INDEX.XML > i && mv i INDEX.XML && cp INDEX.XML INDEX.BUP && "
        "mv CLPR/C0002 'CLPR/$C0002' && touch 'CLPR/$C0002/C0002V01.MXF'");
    repair();
    EXPECT_EQ(names("CLPR"), (std::set<std::string>{"C0001"}));
    // With a file renamed for C0004 already, the rename is finished toward it.
    run("cd '" + m_kesto + "' && mkdir 'CLPR/$C0002' && touch 'CLPR/$C0002/C0002C01.SMI' 'CLPR/$C0002/C0004V01.MXF'");
    EXPECT_EQ(repair(), 1);
    EXPECT_EQ(names("CLPR"), (std::set<std::string>{"C0001", "C0004"}));
    EXPECT_EQ(names("CLPR/C0004"), (std::set<std::string>{"C0004C01.SMI", "C0004V01.MXF"}));
    EXPECT_EQ(check(), 0);
}

TEST_F(VolumeCheckerTest, InfoFileNamingTheParentIsNoRenameTarget)
{
    writeIndex({1}, {});
    run("cd '" + m_kesto + "' && mkdir 'CLPR/$C0004' && touch 'CLPR/$C0004/..C01.SMI' 'CLPR/$C0004/C0004V01.MXF'");
    // No item has C0004, and no update of it leaves such a file: the folder is left by hand.
    EXPECT_EQ(repair(), 0);
    EXPECT_EQ(names("CLPR"), (std::set<std::string>{"$C0004", "C0001"}));
    EXPECT_EQ(names(".."), (std::set<std::string>{".rvudf", "KESTO"}));
}

TEST_F(VolumeCheckerTest, LinksAreNeverFollowedOutOfTheVolume)
{
    writeIndex({1}, {});
    run("mkdir '" + m_root + "/outside' && touch '" + m_root + "/outside/C0003C01.SMI' '" + m_root +
        "/outside/C0003V01.MXF'");
    run("ln -s '" + m_root + "/outside' '" + m_kesto + "CLPR/$C0003' && mkdir '" + m_kesto + "CLPR/~C0004' && ln -s '" +
        m_root + "/outside/C0003V01.MXF' '" + m_kesto + "CLPR/~C0004/C0004V01.MXF'");
    // The KESTO state says a deletion must be finished.
    run("cd '" + m_kesto + "' && mv INDEX.XML ~INDEX.XML");
    EXPECT_EQ(repair(), 3);
    EXPECT_EQ(names("../outside"), (std::set<std::string>{"C0003C01.SMI", "C0003V01.MXF"}));
}

TEST_F(VolumeCheckerTest, AnIndexLinkedOutOfTheVolumeIsNeverRead)
{
    // Beside the volume, an index that lists a clip the volume lacks; INDEX.XML links to it.
    writeIndex({1, 2, 3, 4}, {1}, false);
    const std::string outside = m_root + ".outside";
    run("cp '" + m_kesto + "INDEX.XML' '" + outside + "'");
    writeIndex({1, 2, 3}, {1});
    run("ln -sf '" + outside + "' '" + m_kesto + "INDEX.XML'");
    const std::string before = read("../../" + outside.substr(outside.rfind('/') + 1));
    ASSERT_NE(before.find("C0004"), std::string::npos);
    // Only INDEX.BUP is the volume's index: it matches the folders, and the repair puts a copy of
    // it in the link's place, never writing through the link.
    EXPECT_EQ(check(), 1);
    EXPECT_EQ(repair(), 2);
    EXPECT_EQ(read("../../" + outside.substr(outside.rfind('/') + 1)), before);
    struct stat info {};
    ASSERT_EQ(::lstat((m_kesto + "INDEX.XML").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(read("INDEX.XML"), read("INDEX.BUP"));
    EXPECT_EQ(check(), 0);
    run("rm -f '" + outside + "'");
}

TEST_F(VolumeCheckerTest, EmptyIndexAfterRepairSetsVersionOne)
{
    writeIndex({}, {});
    run("mkdir '" + m_kesto + "CLPR/~C0001'");
    EXPECT_EQ(repair(), 2);
    EXPECT_EQ(state()["fsversion"], "0");
}

TEST_F(VolumeCheckerTest, ManyClips)
{
    std::vector<int> clips;
    for (int id = 1; id <= 1200; ++id)
        clips.push_back(id);
    writeIndex(clips, {}, false);
    for (int id = 1; id <= 1200; ++id) {
        const std::string folder = m_kesto + "CLPR/" + idxtest::idText('C', id);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        std::ofstream(folder + "/" + idxtest::idText('C', id) + "C01.SMI") << "x";
    }
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(repair(), 0);
    run("mkdir '" + m_kesto + "CLPR/C1201'");
    EXPECT_EQ(check(), 2);
}

} // namespace
