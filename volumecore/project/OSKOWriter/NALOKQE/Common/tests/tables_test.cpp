// The clip table and the clip write target, above all without a volume: an INDEX.XML in the working
// directory is neither read nor created.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include <OSKOWriter/OSKOErrorIds.h>
#include <OSKOWriter/VNTErrorCache.h>

#include "NALOKQE/ClipTableInfo.h"
#include "NALOKQE/IndexFile.h"
#include "NALOKQE/OContents.h"
#include "NALOKQE/RvfsCtrlVolume.h"
#include "NALOKQE/VolumeSettings.h"

namespace {

// Collects the entry names of a directory, including the dot entries, to be compared before and
// after a test. A directory that cannot be opened gives an empty set.
std::set<std::string> listing(const std::string& dir)
{
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// A working directory holding an INDEX.XML that lists a clip.
class WorkingDirectoryIndex : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The index cache outlives a single test, so entries left by earlier ones are dropped
        // before the directory is prepared.
        IndexFile::clear();
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        // mkdtemp writes the final name into its argument, which must therefore be a writable
        // array and not a literal.
        char tmpl[] = "/tmp/tables_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_EQ(chdir(dir.c_str()), 0);
        // The stream is a temporary that is closed at the end of this statement, so the file is
        // complete before the listing is taken.
        std::ofstream("INDEX.XML") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                      "<IndexFile><ClipTable path=\"/CLPR/\"><Clip clipId=\"C0001\" "
                                      "umid=\"0D12130000000000000000000000000000000000000000\" file=\"C0001.SMI\" "
                                      "fps=\"59.94i\" dur=\"100\" ch=\"4\"/></ClipTable></IndexFile>\n";
        before = listing(".");
    }
    void TearDown() override
    {
        // Compared before anything is removed, so a file created by the test shows up. EXPECT lets
        // the cleanup below run even when the listings differ.
        EXPECT_EQ(listing("."), before);
        std::remove("INDEX.XML");
        // Back to the old directory first, so that later tests do not run in one that has been
        // removed.
        ASSERT_EQ(chdir(previous), 0);
        rmdir(dir.c_str());
        IndexFile::clear();
    }

    char previous[4096];
    std::string dir;
    std::set<std::string> before;
};

TEST_F(WorkingDirectoryIndex, PathlessTableIsAnEmptyIndex)
{
    // The cast is needed because all elements of the braced list must deduce to one type, and a
    // bare nullptr would not be a const wchar_t pointer.
    for (const wchar_t* path : {L"", static_cast<const wchar_t*>(nullptr)}) {
        ClipTableInfo table(path);
        Index::IndexData* data = table.getIndexData();
        // Without a path the table still hands out an index, an empty one, and reports no error. A
        // path whose index cannot be read gives a null pointer instead.
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(data->clipTable.clip.empty());
        EXPECT_TRUE(data->editlistTable.editlist.empty());
        EXPECT_TRUE(data->componentTable.component.empty());
        EXPECT_EQ(table.getContentsNum(), std::make_pair(true, std::size_t{0}));
        // The first value says that the table could be asked, the second whether the id is listed.
        // C0001 stands in the INDEX.XML of the working directory, so false here shows that the
        // file was not read.
        EXPECT_EQ(table.isExistContentsID(L"C0001", nullptr), TableInfoBase::Result(true, false));
        EXPECT_EQ(table.getLastError(), 0u);
        EXPECT_EQ(table.getLastClipId(), std::make_pair(true, std::wstring()));
        EXPECT_EQ(table.checkClipType(), 0);
    }
    // Nothing was cached from the working directory either.
    EXPECT_EQ(IndexFile::loadIndexFile(L""), nullptr);
}

TEST_F(WorkingDirectoryIndex, PathlessClipTargetHasNoPaths)
{
    OClip clip(L"", L"", 1, 0, 2);
    // A target without a path counts as good, although it has neither an id nor a folder.
    EXPECT_EQ(clip.good(), 0u);
    EXPECT_EQ(clip.getKestoPath(), L"");
    EXPECT_EQ(clip.getBasePath(), L"");
    EXPECT_EQ(clip.getTargetId(), L"");
    EXPECT_EQ(clip.getTargetFolderPath(), L"");
}

TEST(ClipTableTest, UmidInUseByAnotherMaterial)
{
    ClipTableInfo table(L"");
    // The pointer leads to the index the table itself works on, so the clip added below is seen by
    // the later lookups.
    Index::IndexData* data = table.getIndexData();
    ASSERT_NE(data, nullptr);
    unsigned char umid32[32];
    for (int i = 0; i < 32; ++i)
        umid32[i] = static_cast<unsigned char>(0x40 + i);
    Index::Clip clip{};
    std::wcscpy(clip.clipId, L"C0001");
    // The short form in the index is the last 22 of the 32 bytes, from offset 10 on.
    std::memcpy(clip.umid, umid32 + 10, 22);
    data->clipTable.clip.push_back(clip);

    // True means that a clip other than the named one holds the UMID. C0001 is the holder itself
    // and is passed over; an empty name excludes nobody.
    EXPECT_FALSE(table.checkUmid(umid32, L"C0001"));
    EXPECT_TRUE(table.checkUmid(umid32, L"C0002"));
    EXPECT_TRUE(table.checkUmid(umid32, L""));
    umid32[0] ^= 0xFF;  // the first ten bytes are not compared
    EXPECT_TRUE(table.checkUmid(umid32, L""));
    // Byte 31 is the last one of the short form, so flipping it ends the match, while flipping
    // byte 0 above did not.
    umid32[31] ^= 0xFF;
    EXPECT_FALSE(table.checkUmid(umid32, L""));

    Index::Clip found{};
    EXPECT_EQ(table.isExistContentsID(L"C0001", &found), TableInfoBase::Result(true, true));
    EXPECT_STREQ(found.clipId, L"C0001");
    EXPECT_EQ(table.isExistContentsID(L"c0001", nullptr), TableInfoBase::Result(true, false));
}

TEST(ClipTableTest, MissingVolumeIndexIsUnreadable)
{
    ClipTableInfo table(L"/nonexistent/KESTO/");
    EXPECT_EQ(table.getIndexData(), nullptr);
    EXPECT_EQ(table.getLastError(), 0x83000001u);
    EXPECT_EQ(table.getContentsNum(), std::make_pair(false, std::size_t{0}));
    unsigned char umid32[32] = {};
    // Without an index the answer is false, the same as for a UMID nobody uses. Only the error, or
    // the first value of getContentsNum, tells the two apart.
    EXPECT_FALSE(table.checkUmid(umid32, L""));
}

TEST(ClipTableTest, VolumeIndexIsReadThroughTheIndexWriter)
{
    IndexFile::clear();
    char tmpl[] = "/tmp/tables_volume_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // Ends in a slash, because the file name is appended to it directly.
    const std::string kesto = std::string(tmpl) + "/";
    // Widens character by character, which is enough for the plain ASCII name that mkdtemp makes.
    const std::wstring path(kesto.begin(), kesto.end());
    struct Case {
        const char* name;
        std::string text;
        std::size_t clips;  // SIZE_MAX: not loaded
        KQE_RESULT error;
    };
    // The second text is broken XML. The third is well formed but holds an audio element directly
    // in the clip, and it is refused with a different code, so the two kinds of failure can be
    // told apart.
    const Case cases[] = {
        {"two clips",
         "<indexFile kestoId=\"0123456789ABCDEF0123456789ABCDEF\"><clipTable path=\"/KESTO/CLPR/\"><clip "
         "clipId=\"C0001\" umid=\"0A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\"/><clip clipId=\"C0002\"/>"
         "</clipTable></indexFile>",
         2, 0},
        {"not XML", "<indexFile", SIZE_MAX, 0x84000003},
        {"bare trackDst item", "<indexFile><clipTable><clip><audio trackDst=\"1\"/></clip></clipTable></indexFile>",
         SIZE_MAX, 0x84000006},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(kesto + "INDEX.XML", std::ios::trunc) << c.text;
        // All cases use the same path, so without this a table could be served the index of the
        // case before.
        IndexFile::clear();
        ClipTableInfo table(path.c_str());
        Index::IndexData* data = table.getIndexData();
        if (c.clips == SIZE_MAX) {
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(table.getLastError(), c.error);
            continue;
        }
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->clipTable.clip.size(), c.clips);
        EXPECT_EQ(table.isExistContentsID(L"C0002", nullptr), TableInfoBase::Result(true, true));
        unsigned char umid32[32] = {};
        // Bytes 10 to 31 become 0A to 1F, which is the UMID the first case gives to C0001. It is
        // therefore in use for an unnamed clip, but not for C0001 itself.
        for (int i = 0; i < 32; ++i)
            umid32[i] = static_cast<unsigned char>(i);
        EXPECT_TRUE(table.checkUmid(umid32, L""));
        EXPECT_FALSE(table.checkUmid(umid32, L"C0001"));
    }
    std::remove((kesto + "INDEX.XML").c_str());
    rmdir(tmpl);
    IndexFile::clear();
}

TEST(ClipTableTest, FormatCheckRecordsTheRefusal)
{
    // Emptied first, so that the checks on the cache speak only of the calls made here.
    tamo::vantrel::VNTErrorCache::clear();
    // No channel count of the formats below, so it shows whether the call has written its result.
    unsigned channels = 77;
    // An accepted format returns its third value, here 8 and further down 6, through the reference
    // and leaves no specific error behind.
    EXPECT_EQ(ClipTableInfo::formatCheck({17, 24, 8, 1}, channels), TableInfoBase::Result(true, true));
    EXPECT_EQ(channels, 8u);
    EXPECT_FALSE(tamo::vantrel::VNTErrorCache::isSpecific());
    EXPECT_EQ(ClipTableInfo::formatCheck({17, 24, 6, 1}, channels), TableInfoBase::Result(true, true));
    EXPECT_EQ(channels, 6u);

    channels = 77;
    // A refusal is still a completed check, hence true and then false. It leaves the caller's
    // count alone and puts its reason in the error cache.
    EXPECT_EQ(ClipTableInfo::formatCheck({18, 16, 8, 3}, channels), TableInfoBase::Result(true, false));
    EXPECT_EQ(channels, 77u);
    EXPECT_EQ(tamo::vantrel::VNTErrorCache::getLastError(true), E_OSKO_CLIPTABLEINFO_FORMAT_NG);
}

TEST(WriteTargetTest, ClipTargetPathsAndReservation)
{
    // The volume has no index to give the clip an id: the paths are still set.
    OClip clip(L"/Volumes/Disc", L"ignored", 2, 0, 2);
    EXPECT_EQ(clip.good(), OClip::KQE_OCONTENTS_INDEX);
    EXPECT_EQ(clip.getKestoRootPath(), L"/Volumes/Disc");
    EXPECT_EQ(clip.getKestoPath(), L"/Volumes/Disc/KESTO/");
    EXPECT_EQ(clip.getBasePath(), L"/Volumes/Disc/KESTO/CLPR/");
    EXPECT_EQ(clip.getTargetId(), L"");
    // As long as there is no id, the target folder is the base folder itself; once a folder name
    // is set, it is appended with a closing slash.
    EXPECT_EQ(clip.getTargetFolderPath(), clip.getBasePath());
    // Two numbers packed in 64 bits, 1 in the upper half and 15 in the lower. The ull suffix is
    // required, as a plain int cannot be shifted by 32.
    EXPECT_EQ(clip.getReserveFileCreationInfo(), (1ull << 32) | 15u);
    clip.setTargetFolderName(L"C0003");
    EXPECT_EQ(clip.getTargetFolderPath(), L"/Volumes/Disc/KESTO/CLPR/C0003/");

    OClip existing(L"/Volumes/Disc", L"", 1, 1, 3);
    // With write mode 1 nothing is reserved, unlike mode 0 above.
    EXPECT_EQ(existing.getReserveFileCreationInfo(), 0u);

    // Another naming mode fails the target and sets no path.
    OClip bad(L"/Volumes/Disc", L"", 3, 0, 2);
    EXPECT_EQ(bad.good(), 0x86000006u);
    EXPECT_EQ(bad.getBasePath(), L"");
}

// A new clip on a volume takes the given canonical id, the next free one of 1 to 4999, or for an
// alias name the next free one of 5000 to 9999; an existing clip must be listed.
TEST(WriteTargetTest, ClipIdOnAVolume)
{
    char tmpl[] = "/tmp/clip_ids_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string root = tmpl;
    ASSERT_EQ(mkdir((root + "/KESTO").c_str(), 0755), 0);
    // The listed ids settle the expected ones: after C0001 and C0002 the next free number is 3,
    // and after C5000 the next one for an alias is 5001. C5000 does not push the lower range up.
    std::ofstream(root + "/KESTO/INDEX.XML")
        << "<indexFile kestoId=\"0123456789ABCDEF0123456789ABCDEF\"><clipTable path=\"/KESTO/CLPR/\">"
           "<clip clipId=\"C0001\"/><clip clipId=\"C0002\"/><clip clipId=\"C5000\"/></clipTable></indexFile>";
    IndexFile::clear();
    const std::wstring volume(root.begin(), root.end());

    struct Case {
        const wchar_t* name;
        _OSKO_NAMING_MODE mode;
        OBase::WriteMode writeMode;
        KQE_RESULT status;
        const wchar_t* id;
        const wchar_t* alias;
    };
    // The first number is the naming mode, the second the write mode, where 0 makes a new clip and
    // 1 opens a listed one. A refused target keeps neither id nor alias. The last row asks for the
    // alias that the fourth row was given an id for and does not find it: making a target does not
    // enter it in the index, so the rows do not influence each other.
    const Case cases[] = {
        {L"", 1, 0, 0, L"C0003", L""},
        {L"C0007", 1, 0, 0, L"C0007", L""},
        {L"C0009", 2, 0, 0, L"C0009", L""},  // a standard-form name is an id in mode 2 too
        {L"Take 1", 2, 0, 0, L"C5001", L"Take 1"},
        {L"C0002", 1, 0, OClip::KQE_OCONTENTS_ID_EXISTS, L"", L""},
        {L"Take/1", 2, 0, OClip::KQE_OCONTENTS_NAME, L"", L""},
        {L"X0001", 1, 0, OClip::KQE_OCONTENTS_NAME, L"", L""},
        {L"C0001", 1, 1, 0, L"C0001", L""},
        {L"C0042", 1, 1, OClip::KQE_OCONTENTS_ID_UNKNOWN, L"", L""},
        {L"Take 1", 2, 1, OClip::KQE_OCONTENTS_ALIAS_UNKNOWN, L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.writeMode);
        OClip clip(volume, c.name, c.mode, c.writeMode, 2);
        EXPECT_EQ(clip.good(), c.status);
        EXPECT_EQ(clip.getTargetId(), c.id);
        EXPECT_EQ(clip.getAliasName(), c.alias);
    }
    OClip numbered(volume, L"C0123", 1, 0, 2);
    // The number is the digits of the id without leading zeros; a target without an id answers -1.
    EXPECT_EQ(numbered.getClipIdNumber(), 123);
    OClip pathless(L"", L"", 1, 0, 2);
    EXPECT_EQ(pathless.getClipIdNumber(), -1);

    // Removed from the inside out, since rmdir refuses a directory that still has entries.
    std::remove((root + "/KESTO/INDEX.XML").c_str());
    rmdir((root + "/KESTO").c_str());
    rmdir(tmpl);
    IndexFile::clear();
}

TEST(WriteTargetTest, MinimumFreeSpaceByWriteModeAndMedium)
{
    struct Row {
        bool tlre;
        int writeMode;
        long long bytes;
    };
    // Write modes 0 and 3 need the larger reserve, 1 and 2 the smaller: 21 and 7 MiB on the
    // rewritable medium, 32 and 16 MiB on the other.
    const Row rows[] = {{false, 0, 0x1500000}, {false, 1, 0x700000}, {false, 2, 0x700000}, {false, 3, 0x1500000},
                        {true, 0, 0x2000000},  {true, 1, 0x1000000}, {true, 2, 0x1000000}, {true, 3, 0x2000000}};
    // A volume of each medium, the one asked about never the one read last.
    char name[] = "/tmp/write_target_XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const std::string top = name;
    const std::string tlre = top + "/tlre";
    const std::string rewritable = top + "/rewritable";
    // The configuration file in each directory decides which medium it stands for: the line with
    // 195 makes the first one TL_RE, and an empty file leaves the second rewritable.
    for (const auto& volume : {std::make_pair(tlre, "medium_type=195\n"), std::make_pair(rewritable, "")}) {
        ASSERT_EQ(std::system(("mkdir -p '" + volume.first + "/.rvudf'").c_str()), 0);
        std::ofstream(volume.first + "/.rvudf/volume.conf") << volume.second;
    }
    // Forgets what earlier tests learned about volumes, before the two controls are made.
    RvfsCtrlVolume::resetProcessState();
    RvfsCtrlVolume heldTlre(std::wstring(tlre.begin(), tlre.end()));
    RvfsCtrlVolume heldRewritable(std::wstring(rewritable.begin(), rewritable.end()));
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.tlre << " " << r.writeMode);
        const std::string& root = r.tlre ? tlre : rewritable;
        // Opens the other volume just before the question, so a medium remembered from the last
        // volume opened, instead of looked up for this one, would give the wrong size.
        ASSERT_TRUE((r.tlre ? heldRewritable : heldTlre).openVolumeHandle());
        const OBase target(std::wstring(root.begin(), root.end()), L"", 1, r.writeMode, 2, 1);
        EXPECT_EQ(target.getMinimumFreeSpaceSize(), r.bytes);
        (r.tlre ? heldRewritable : heldTlre).closeVolumeHandle();
    }
    RvfsCtrlVolume::resetProcessState();
    std::system(("rm -rf '" + top + "'").c_str());
}

TEST(DiscVolumeControlTest, ProcessStateStartsUnknown)
{
    RvfsCtrlVolume::resetProcessState();
    EXPECT_TRUE(VolumeSettings::takeNewlyAllocated(L"/Volumes/Disc"));
    {
        // The inner block ends the control's life before the open handles are counted, so the zero
        // below covers its destructor as well.
        RvfsCtrlVolume control(L"/Volumes/Disc");
        // No driver answers for it: a rewritable medium.
        EXPECT_FALSE(control.isRMedia());
        EXPECT_FALSE(control.isTL_RE());
        EXPECT_FALSE(control.isEnterPrivilegedMode());
        EXPECT_EQ(control.getVolumeName(), L"/Volumes/Disc");
    }
    EXPECT_EQ(RvfsCtrlVolume::openHandles(), 0);
    RvfsCtrlVolume::resetProcessState();
}

} // namespace
