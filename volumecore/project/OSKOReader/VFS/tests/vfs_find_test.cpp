// Find data of the tree's nodes and searches over a small volume: virtual levels, real folders,
// continuation across tree changes.
#include <VFS/FindData.h>
#include <VFS/Finder.h>
#include <VFS/VFSNode.h>
#include <Volume/FileStructureManager.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <OSKOCOREAPI/xstring.h>
#include <RVXML/SystemProfParam.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace OSKOCORE;
using namespace OSKOCORE::VFS;

namespace {

constexpr time_t kBase = 1700000000; // 2023-11-14 22:13:20 UTC

// The accessors the find-data rules read, with fixed answers.
class FakeVolume : public FileStructureManager {
public:
    // Static, as is m_params, because the base constructor takes the address of m_params, and a
    // non-static member would not be constructed yet at that point.
    static _SystemProf_Param params()
    {
        _SystemProf_Param p{};
        p.namingMode = 1;
        return p;
    }
    explicit FakeVolume(const std::wstring& root) : FileStructureManager(std::weak_ptr<VolumeManager>(), root, &m_params) {}

    std::uint64_t getVirtualAliasListSize() const override { return 111; }
    std::uint64_t getMediaProfileSize() const override { return 222; }
    std::uint64_t getSystemProfileSize() const override { return 333; }
    // The zone is 540 minutes ahead of UTC, so 03:04:05 on 2 January is 18:04:05 on 1 January in
    // UTC, the value the SYSPRO.XML check expects.
    _OSKO_TIMESTAMP getSystemProfileCreation() const override { return {540, 2024, 1, 2, 3, 4, 5, 0}; }
    bool testNRTMetadata(const std::wstring& id) const override { return nrt.count(id) != 0; }
    std::uint32_t getClipCh(const std::wstring&) const override { return channels; }

    // Only C0001 counts as having non-real-time metadata. C0002 has an M01.XML on disk too, which
    // its clip record must leave out.
    std::set<std::wstring> nrt{L"C0001"};
    // Two channels make A01 and A02 the audio files a clip needs; a test raises the number to
    // reach the upper limit of the names.
    std::uint32_t channels = 2;

private:
    static _SystemProf_Param m_params;
};
_SystemProf_Param FakeVolume::m_params = FakeVolume::params();

void writeFile(const fs::path& path, const std::string& bytes, mode_t mode, time_t when)
{
    // The stream is a temporary, so the file is written and closed by the end of this statement.
    // The mode and times set below would otherwise be open to change by a late flush.
    std::ofstream(path, std::ios::binary) << bytes;
    ::chmod(path.c_str(), mode);
    // The first entry is the access time and the second the modification time, both set to the
    // same second.
    const timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void touch(const fs::path& path, time_t when)
{
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::wstring nameOf(const _OSKO_FIND_DATA& fd)
{
    return std::wstring(fd.FileName);
}

// Compares field by field, zone included: the same instant written in another zone counts as
// different, so the checks also prove that records are in UTC.
bool sameTime(const _OSKO_TIMESTAMP& a, const _OSKO_TIMESTAMP& b)
{
    return a.TimeZone == b.TimeZone && a.Year == b.Year && a.Month == b.Month && a.Day == b.Day && a.Hour == b.Hour &&
           a.Minute == b.Minute && a.Second == b.Second && a.Milliseconds == b.Milliseconds;
}

// A volume folder with two clips (C0001 recorded with metadata, C0002 locked), a General folder
// holding a link, a link to a folder, a FIFO and an over-long name, and the tree over it.
class FindTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { xercesc_x::keepXercesInitialised(); }

    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/vfs_find_XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        top = name;
        const fs::path clpr = top / "KESTO" / "CLPR";
        fs::create_directories(clpr);
        fs::create_directories(top / "KESTO" / "EDTR");
        writeFile(top / "KESTO" / "INDEX.XML", "0123456789", 0666, kBase);
        writeFile(top / "KESTO" / "DISCMETA.XML", "<x/>", 0666, kBase);
        // C0003 gets files but no node here; the continuation test inserts it later. The folder
        // modes are set after the loop, because an ordinary user cannot create files in a folder
        // of mode 0555.
        for (const char* id : {"C0001", "C0002", "C0003"}) {
            const fs::path folder = clpr / id;
            fs::create_directory(folder);
            // A path prefix such as .../C0001/C0001, to which V01.MXF and the other endings are
            // added. The times are 10 seconds apart so that a composed time tells which file it
            // came from: +40 is the metadata, +30 the second audio file.
            const std::string base = (folder / id).string();
            writeFile(base + "V01.MXF", "video", 0644, kBase);
            writeFile(base + "R01.BIM", "rt", 0644, kBase + 10);
            writeFile(base + "A01.MXF", "a1", 0644, kBase + 20);
            writeFile(base + "A02.MXF", "a2", 0644, kBase + 30);
            writeFile(base + "M01.XML", "<nrt/>", 0644, kBase + 40);
            // Mode 0666, yet the node is expected to be read-only: the rule for Sub MXF files sets
            // that bit whatever the file's mode.
            writeFile(base + "S01.MXF", "proxy", 0666, kBase);
        }
        ::chmod(clpr.c_str(), 0777);
        ::chmod((clpr / "C0001").c_str(), 0755); // as recorded under a file-creation mask of 022
        ::chmod((clpr / "C0002").c_str(), 0555); // locked

        const fs::path general = top / "General";
        fs::create_directories(general / "sub");
        writeFile(general / "notes.txt", "hello", 0644, kBase);
        writeFile(general / "sub" / "inner.txt", "x", 0644, kBase);
        // 70 characters are more than a record's name holds; the listing test expects the first
        // 63.
        writeFile(general / std::string(70, 'n'), "", 0644, kBase);
        fs::create_symlink("/etc/passwd", general / "link");
        fs::create_symlink("/etc", general / "dirlink");
        // Opening a FIFO for reading normally blocks until a writer comes, so a listing that
        // opened its entries instead of examining them would hang here.
        ASSERT_EQ(::mkfifo((general / "fifo").c_str(), 0644), 0);
        ::chmod(general.c_str(), 0755);

        const std::wstring root = xercesc_x::c2w(top.c_str());
        volume = std::make_shared<FakeVolume>(root);
        // The root refers to the volume weakly, so the fixture's own pointer is what keeps the
        // volume alive.
        tree = VFSDirectory::createRoot(volume, root, L"/KESTO", VFS_FILE_TYPE_ROOT);
        clip = tree->insert(L"Clip", L"/KESTO/CLPR", VFS_FILE_TYPE_CLIP_DIRECTORY);
        const auto sub = tree->insert(L"Sub", L"/KESTO/CLPR", VFS_FILE_TYPE_SUB_DIRECTORY);
        tree->insert(L"Edit", L"/KESTO/EDTR", VFS_FILE_TYPE_EDIT_DIRECTORY);
        tree->insert(L"KESTO", L"/KESTO", VFS_FILE_TYPE_KESTO_DIRECTORY);
        tree->insert(L"General", L"/General", VFS_FILE_TYPE_GENERAL_DIRECTORY);
        tree->insert(L"INDEX.XML", L"/KESTO/INDEX.XML", VFS_FILE_TYPE_INDEX);
        tree->insert(L"DISCMETA.XML", L"/KESTO/DISCMETA.XML", VFS_FILE_TYPE_DISCMETA);
        // The three generated files name INDEX.XML as their real path. ALIAS.XML and MEDIAPRO.XML
        // take their times from it, while their sizes come from the volume's answers 111 and 222.
        tree->insert(L"ALIAS.XML", L"/KESTO/INDEX.XML", VFS_FILE_TYPE_VIRTUAL_ALIAS_LIST);
        tree->insert(L"MEDIAPRO.XML", L"/KESTO/INDEX.XML", VFS_FILE_TYPE_MEDIA_PROFILE);
        tree->insert(L"SYSPRO.XML", L"/KESTO/INDEX.XML", VFS_FILE_TYPE_SYSTEM_PROFILE);
        // The names are chosen so that the two modes sort differently: C0001 comes before C0002,
        // but Beach (C0002) comes before Interview (C0001).
        clip->insert(L"C0001.MXF", L"Interview.MXF", L"/KESTO/CLPR/C0001", VFS_FILE_TYPE_CLIP);
        clip->insert(L"C0002.MXF", L"Beach.MXF", L"/KESTO/CLPR/C0002", VFS_FILE_TYPE_CLIP);
        clip->insert(L"C0001M01.XML", L"InterviewM01.XML", L"/KESTO/CLPR/C0001/C0001M01.XML",
                     VFS_FILE_TYPE_CLIP_NRT_META);
        clip->insert(L"C0002M01.XML", L"BeachM01.XML", L"/KESTO/CLPR/C0002/C0002M01.XML",
                     VFS_FILE_TYPE_CLIP_NRT_META);
        sub->insert(L"C0001S01.MXF", L"InterviewS01.MXF", L"/KESTO/CLPR/C0001/C0001S01.MXF", VFS_FILE_TYPE_SUB_MXF);
    }

    // The locked clip folder is made writable again first, since an ordinary user could not remove
    // the files inside it. The error code keeps a failed removal from throwing out of the
    // teardown.
    void TearDown() override
    {
        ::chmod((top / "KESTO" / "CLPR" / "C0002").c_str(), 0755);
        std::error_code ignored;
        fs::remove_all(top, ignored);
    }

    // Returns the open search with its first result in fd; VFSNotFound passes to the caller when
    // there is none. It takes no lock itself, so a test with a second thread must hold the
    // volume's mutex around the call.
    std::shared_ptr<FSM::Finder> search(const std::wstring& pattern, _OSKO_FIND_DATA* fd,
                                        _OSKO_NAMING_MODE mode = OSKO_NAMING_MODE_CANONICAL)
    {
        auto finder = FSM::Finder::create(volume, tree, pattern, mode);
        finder->FindHoldingVolumeLock(fd);
        return finder;
    }

    // Every result of the pattern, in order; empty when nothing matches.
    std::vector<_OSKO_FIND_DATA> all(const std::wstring& pattern, _OSKO_NAMING_MODE mode = OSKO_NAMING_MODE_CANONICAL)
    {
        std::vector<_OSKO_FIND_DATA> results;
        _OSKO_FIND_DATA fd{};
        std::shared_ptr<FSM::Finder> finder;
        try {
            finder = search(pattern, &fd, mode);
        } catch (const VFSNotFound&) {
            return results;
        }
        results.push_back(fd);
        // At most 100 further results are read, so a search that repeats itself fails the test
        // instead of hanging it.
        for (int guard = 0; guard < 100; ++guard) {
            try {
                finder->Find(&fd);
            } catch (const VFSNotFound&) {
                // VFSNotFound is the normal end. An SDKException passes through, which is why a
                // pattern naming a single file inside a real folder is run with search and not
                // with this helper.
                return results;
            }
            results.push_back(fd);
        }
        ADD_FAILURE() << "search does not end";
        return results;
    }

    std::vector<std::wstring> names(const std::wstring& pattern, _OSKO_NAMING_MODE mode = OSKO_NAMING_MODE_CANONICAL)
    {
        std::vector<std::wstring> result;
        for (const auto& fd : all(pattern, mode))
            result.push_back(nameOf(fd));
        return result;
    }

    // A result count other than one is recorded as a failure but does not stop the test; with no
    // result a zeroed record is returned, so the caller's comparisons can still run.
    _OSKO_FIND_DATA one(const std::wstring& pattern)
    {
        const auto results = all(pattern);
        EXPECT_EQ(results.size(), 1u) << std::string(pattern.begin(), pattern.end());
        return results.empty() ? _OSKO_FIND_DATA{} : results.front();
    }

    fs::path top;
    std::shared_ptr<FakeVolume> volume;
    std::shared_ptr<VFSDirectory> tree;
    std::shared_ptr<VFSNode> clip;
};

TEST_F(FindTest, FindDataOfEachNodeKind)
{
    const std::uint32_t V = OSKO_FILE_ATTRIBUTE_VIRTUAL, D = OSKO_FILE_ATTRIBUTE_DIRECTORY,
                        R = OSKO_FILE_ATTRIBUTE_READONLY;
    struct Row {
        const wchar_t* pattern;
        std::uint32_t attributes;
        std::uint64_t size;
    };
    const Row rows[] = {
        {L"/INDEX.XML", R, 10},               // read-only whatever its mode
        {L"/DISCMETA.XML", 0, 4},             // mode 0666
        {L"/General", D, 0},                  // a real folder of mode 0755; size not compared
        {L"/Clip", V | D, 0},
        {L"/Sub", V | D | R, 0},
        {L"/ALIAS.XML", V | R, 111},          // generated: the text's size, INDEX.XML's times
        {L"/MEDIAPRO.XML", V | R, 222},
        {L"/SYSPRO.XML", V | R, 333},
        {L"/Clip/C0001M01.XML", 0, 6},        // file 0644, clip folder 0755
        {L"/Clip/C0002M01.XML", R, 6},        // file 0666, clip folder 0555
        {L"/Clip/C0001.MXF", V, 0},
        {L"/Clip/C0002.MXF", V | R, 0},       // locked clip, no metadata: size 0
        {L"/Sub/C0001S01.MXF", R, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.pattern, row.pattern + wcslen(row.pattern)));
        const _OSKO_FIND_DATA fd = one(row.pattern);
        EXPECT_EQ(fd.FileAttributes, row.attributes);
        // A folder's size depends on the file system, so it is compared for files alone.
        if (!(row.attributes & D)) {
            EXPECT_EQ(fd.FileSize, row.size);
        }
    }
    const _OSKO_TIMESTAMP base{0, 2023, 11, 14, 22, 13, 20, 0};
    EXPECT_TRUE(sameTime(one(L"/INDEX.XML").LastWriteTime, base));
    EXPECT_TRUE(sameTime(one(L"/MEDIAPRO.XML").LastWriteTime, base));
    const _OSKO_FIND_DATA syspro = one(L"/SYSPRO.XML");
    // The creation time 03:04:05 of 2 January at +540 minutes, less nine hours; the record carries
    // it in UTC with zone 0.
    const _OSKO_TIMESTAMP created{0, 2024, 1, 1, 18, 4, 5, 0};
    EXPECT_TRUE(sameTime(syspro.CreationTime, created));
    EXPECT_TRUE(sameTime(syspro.LastAccessTime, created));
    EXPECT_TRUE(sameTime(syspro.LastWriteTime, created));
}

TEST_F(FindTest, ClipTimesComposeItsEssenceAndMetadataFiles)
{
    const fs::path clpr = top / "KESTO" / "CLPR";
    // C0001 has metadata: its M01.XML is the newest file. C0002 has none: its M01.XML is ignored.
    touch(clpr / "C0002" / "C0002M01.XML", kBase + 500);
    const _OSKO_TIMESTAMP newest{0, 2023, 11, 14, 22, 14, 0, 0};   // kBase + 40
    const _OSKO_TIMESTAMP audio{0, 2023, 11, 14, 22, 13, 50, 0};   // kBase + 30
    const _OSKO_FIND_DATA c1 = one(L"/Clip/C0001.MXF");
    EXPECT_TRUE(sameTime(c1.LastWriteTime, newest));
    EXPECT_TRUE(sameTime(c1.LastAccessTime, newest));
    const _OSKO_FIND_DATA c2 = one(L"/Clip/C0002.MXF");
    // Had the ignored M01.XML been counted, this would be 22:21:40 (kBase + 500) instead of
    // 22:13:50.
    EXPECT_TRUE(sameTime(c2.LastWriteTime, audio));

    // A KLV file that appears is composed too.
    writeFile(clpr / "C0001" / "C0001M02.KLV", "k", 0644, kBase + 900);
    // The searches above left a record in the node. Without clearing it the next search would
    // return the old times and never see the new file.
    clip->find(L"C0001.MXF", OSKO_NAMING_MODE_CANONICAL, false)->clearFindData();
    EXPECT_EQ(one(L"/Clip/C0001.MXF").LastWriteTime.Minute, 28); // kBase + 900: 22:28:20
}

TEST_F(FindTest, ClipWithMissingFileFailsAndKeepsItsFindData)
{
    const auto c2 = clip->find(L"C0002.MXF", OSKO_NAMING_MODE_CANONICAL, false);
    const fs::path folder = top / "KESTO" / "CLPR" / "C0002";
    UTIL::updateFindData_Clip(c2);
    // Keeps the record itself, so the check after the failure can compare pointers: the node must
    // still hold this very object, not an equal copy.
    const auto before = c2->getFindData();
    ASSERT_NE(before, nullptr);
    ::chmod(folder.c_str(), 0755);
    fs::remove(folder / "C0002A02.MXF");
    try {
        UTIL::updateFindData_Clip(c2);
        FAIL() << "no error";
    } catch (const SDKException& e) {
        EXPECT_EQ(e.error(), OSKO_ERROR_IO);
        EXPECT_NE(std::string(e.what()).find("failed to find"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("C0002A02.MXF"), std::string::npos) << e.what();
    }
    EXPECT_EQ(c2->getFindData(), before);
    // The folder was made writable before the failed update, so a read-only bit that is still set
    // shows that nothing of the new state reached the old record.
    EXPECT_EQ(before->FileAttributes, OSKO_FILE_ATTRIBUTE_VIRTUAL | OSKO_FILE_ATTRIBUTE_READONLY);

    // A hostile channel count ends once every audio file name was composed.
    volume->channels = 0xFFFFFFFFu;
    const std::string base = (top / "KESTO" / "CLPR" / "C0001" / "C0001A").string();
    // Files A00 to A99 cover the two-digit numbers, so a missing file cannot be what stops the
    // composition at this channel count. A01 and A02 are overwritten with empty files.
    for (int n = 0; n < 100; ++n)
        writeFile(base + (n < 10 ? "0" : "") + std::to_string(n) + ".MXF", "", 0644, kBase);
    const auto c1 = clip->find(L"C0001.MXF", OSKO_NAMING_MODE_CANONICAL, false);
    UTIL::updateFindData_Clip(c1);
    EXPECT_NE(c1->getFindData(), nullptr);
}

TEST_F(FindTest, ListingPassesOverAClipWhoseRealFilesAreMissing)
{
    using Names = std::vector<std::wstring>;
    const fs::path clpr = top / "KESTO" / "CLPR";
    ::chmod((clpr / "C0002").c_str(), 0755);
    struct Row {
        const char* name;
        std::vector<const char*> missing; // clips whose second audio file is gone
        Names listed;
    };
    const Row rows[] = {
        {"first clip", {"C0001"}, {L"C0002.MXF"}},
        {"last clip", {"C0002"}, {L"C0001.MXF"}},
        {"every clip", {"C0001", "C0002"}, {}},
        {"none", {}, {L"C0001.MXF", L"C0002.MXF"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A clip listed in an earlier row still has its record and would be listed again even with
        // its audio file gone, so both records are dropped before each row.
        for (const wchar_t* name : {L"C0001.MXF", L"C0002.MXF"})
            clip->find(name, OSKO_NAMING_MODE_CANONICAL, false)->clearFindData();
        for (const char* id : row.missing)
            fs::remove(clpr / id / (std::string(id) + "A02.MXF"));
        // A clip that cannot be examined is left out and the search goes on; when both fail the
        // result is empty, not an error.
        EXPECT_EQ(names(L"/Clip/*.MXF"), row.listed);
        for (const char* id : row.missing)
            writeFile(clpr / id / (std::string(id) + "A02.MXF"), "a2", 0644, kBase + 30);
    }
}

TEST_F(FindTest, CorruptNodeShowsTheRootsRecordUnderItsOwnName)
{
    clip->find(L"C0001.MXF", OSKO_NAMING_MODE_CANONICAL, false)->setCorrupt();
    ASSERT_TRUE(tree->isCorrupt());
    const _OSKO_FIND_DATA fd = one(L"/Clip/C0001.MXF");
    EXPECT_EQ(nameOf(fd), L"C0001.MXF");
    EXPECT_EQ(fd.FileAttributes, OSKO_FILE_ATTRIBUTE_VIRTUAL);
    EXPECT_EQ(fd.FileSize, 0u);
    EXPECT_TRUE(sameTime(fd.LastWriteTime, tree->getFindData()->LastWriteTime));
    // Two zeroed times would also compare equal above; a year other than 0 shows that the root's
    // default record was really filled in.
    EXPECT_NE(fd.LastWriteTime.Year, 0);
}

TEST_F(FindTest, WildcardSearchesOverTheTree)
{
    using Names = std::vector<std::wstring>;
    struct Row {
        const wchar_t* pattern;
        _OSKO_NAMING_MODE mode;
        Names expected;
    };
    // The first row leaves KESTO out although it is in the tree; the second finds it by a pattern
    // with a letter. SYSPRO.XML precedes Sub because 'Y' sorts before 'u' in code-unit order.
    // C0001?MXF finds nothing, so '?' does not stand for the dot. The row with two wildcards lists
    // Clip's matches before Sub's, one directory at a time.
    const Row rows[] = {
        {L"/*", 1,
         {L"ALIAS.XML", L"Clip", L"DISCMETA.XML", L"Edit", L"General", L"INDEX.XML", L"MEDIAPRO.XML", L"SYSPRO.XML",
          L"Sub"}},
        {L"/K*", 1, {L"KESTO"}},
        {L"/Clip/*.MXF", 1, {L"C0001.MXF", L"C0002.MXF"}},
        {L"/Clip/*.MXF", 2, {L"Beach.MXF", L"Interview.MXF"}},
        {L"\\Clip\\c0001.mxf", 1, {L"C0001.MXF"}},
        {L"/Clip/C000?.MXF", 1, {L"C0001.MXF", L"C0002.MXF"}},
        {L"/Clip/C0001?MXF", 1, {}},
        {L"/Edit/*", 1, {}},
        {L"/*/C0001*", 1, {L"C0001.MXF", L"C0001M01.XML", L"C0001S01.MXF"}},
        {L"/Clip/", 1, {L"Clip"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.pattern, row.pattern + wcslen(row.pattern)));
        EXPECT_EQ(names(row.pattern, row.mode), row.expected);
    }
}

TEST_F(FindTest, BadPatternsAreRefused)
{
    const std::pair<const wchar_t*, const char*> rows[] = {
        {L"", "no search criteria"},
        {L"/", "no valid search criteria"},
        {L"/Clip//x", "invalid search criteria"},
        {L"//Clip", "invalid search criteria"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.second);
        try {
            // The pattern is checked when the search is made, so the error comes before any result
            // is asked for.
            FSM::Finder::create(volume, tree, row.first, OSKO_NAMING_MODE_CANONICAL);
            ADD_FAILURE() << "accepted";
        } catch (const SDKException& e) {
            EXPECT_EQ(e.error(), OSKO_ERROR_INVALID_PARAMETER);
            EXPECT_NE(std::string(e.what()).find(row.second), std::string::npos) << e.what();
        }
    }
    const auto finder = FSM::Finder::create(volume, tree, L"/Clip/*.MXF", OSKO_NAMING_MODE_CANONICAL);
    EXPECT_EQ(finder->criteria(), (std::vector<std::wstring>{L"Clip", L"*.MXF"}));
}

TEST_F(FindTest, ContinuationResumesAfterTheLastNameAcrossTreeChanges)
{
    _OSKO_FIND_DATA fd{};
    const auto finder = search(L"/Clip/*.MXF", &fd);
    ASSERT_EQ(nameOf(fd), L"C0001.MXF");
    // Added before the current name: not reported; after it: reported. Removing the current one
    // does not end the search.
    clip->insert(L"A0009.MXF", L"A0009.MXF", L"/KESTO/CLPR/A0009", VFS_FILE_TYPE_CLIP);
    clip->insert(L"C0003.MXF", L"C0003.MXF", L"/KESTO/CLPR/C0003", VFS_FILE_TYPE_CLIP);
    clip->erase(L"C0001.MXF", OSKO_NAMING_MODE_CANONICAL, false);
    std::vector<std::wstring> rest;
    try {
        // The limit ends a search that repeats itself; the list would then hold ten names and fail
        // the comparison.
        for (int i = 0; i < 10; ++i) {
            finder->Find(&fd);
            rest.push_back(nameOf(fd));
        }
    } catch (const VFSNotFound&) {
    }
    EXPECT_EQ(rest, (std::vector<std::wstring>{L"C0002.MXF", L"C0003.MXF"}));
}

TEST_F(FindTest, SearchOfARemovedDirectoryEndsWithoutTouchingIt)
{
    _OSKO_FIND_DATA fd{};
    const auto inClip = search(L"/Clip/*", &fd);
    // This search has descended from the root into Clip, so it holds one search per level, and
    // only the lower one loses its directory.
    const auto acrossRoot = search(L"/*/*.MXF", &fd);
    ASSERT_EQ(nameOf(fd), L"C0001.MXF");
    tree->erase(L"Clip", OSKO_NAMING_MODE_CANONICAL, false);
    // The fixture's pointer is the last owner once the tree has dropped the node; the searches
    // refer to their directory weakly.
    clip.reset(); // the directory is freed
    EXPECT_THROW(inClip->Find(&fd), VFSNotFound);
    // The level above moves on to the next directory.
    acrossRoot->Find(&fd);
    // Edit and General give no .MXF match, so the next result comes from Sub.
    EXPECT_EQ(nameOf(fd), L"C0001S01.MXF");
}

TEST_F(FindTest, SearchAfterItsVolumeIsGoneEnds)
{
    _OSKO_FIND_DATA fd{};
    const auto finder = search(L"/Clip/*", &fd);
    // The tree stays alive in the fixture, so the end of the search comes from the missing volume
    // and not from a missing directory.
    volume.reset();
    EXPECT_THROW(finder->Find(&fd), VFSNotFound);
}

// Tree changes run under the volume's lock; a continued search takes it too, so it never reads a
// list being rebuilt nor a node being freed (the sanitizers watch).
TEST_F(FindTest, ContinuedSearchesAndTreeChangesOnTwoThreads)
{
    std::atomic<bool> done{false};
    std::thread changer([&] {
        // Names that sort first make every insert and erase shift the whole list.
        for (int round = 0; round < 3000; ++round) {
            std::lock_guard<std::mutex> lock(volume->mutex());
            // 64 names are used in turn: rounds 0 to 63 insert them, rounds 64 to 127 erase them,
            // and so on.
            const std::wstring name = L"A" + std::to_wstring(round % 64) + L".MXF";
            try {
                clip->erase(name, OSKO_NAMING_MODE_CANONICAL, false);
            } catch (const VFSNotFound&) {
                // A folder node needs just the existing /KESTO/CLPR for its record, whereas a clip
                // would need video and audio files of its own to be listed.
                clip->insert(name, L"/KESTO/CLPR", VFS_FILE_TYPE_KESTO_DIRECTORY);
            }
        }
        done = true;
    });
    int results = 0;
    // The body runs at least once even if the other thread has already finished. Four nodes of
    // Clip are never erased, so each pass finds further results after the first.
    do {
        _OSKO_FIND_DATA fd{};
        std::shared_ptr<FSM::Finder> finder;
        {
            // Held for the first result alone. Find takes the volume's mutex itself, and that
            // mutex is not recursive, so the lock has to be released before the loop below.
            std::lock_guard<std::mutex> lock(volume->mutex());
            finder = search(L"/Clip/*", &fd);
        }
        try {
            for (;;) {
                finder->Find(&fd);
                ++results;
            }
        } catch (const VFSNotFound&) {
        }
    } while (!done);
    // The thread uses the volume and the clip folder, so it must have ended before the fixture
    // removes them.
    changer.join();
    EXPECT_GT(results, 0);
}

TEST_F(FindTest, RealFolderListingNeverFollowsLinks)
{
    // Keyed by name because a real folder is listed in whatever order the platform gives.
    std::map<std::wstring, _OSKO_FIND_DATA> listed;
    for (const auto& fd : all(L"/General/*"))
        listed[nameOf(fd)] = fd;
    const std::wstring cut(63, L'n');
    for (const wchar_t* name : {L".", L"..", L"notes.txt", L"sub", L"link", L"dirlink", L"fifo"})
        EXPECT_EQ(listed.count(name), 1u) << std::wstring(name).size();
    EXPECT_EQ(listed.count(cut), 1u);
    // The seven names checked above and the shortened one, so nothing else was reported.
    EXPECT_EQ(listed.size(), 8u);
    // Links are reported as themselves: their size is the target's text, never a folder.
    EXPECT_EQ(listed[L"link"].FileSize, std::string("/etc/passwd").size());
    EXPECT_EQ(listed[L"dirlink"].FileAttributes & OSKO_FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(listed[L"fifo"].FileAttributes & OSKO_FILE_ATTRIBUTE_DIRECTORY, 0u);
    ::chmod((top / "General" / "sub").c_str(), 0555);
    for (const auto& fd : all(L"/General/*"))
        listed[nameOf(fd)] = fd;
    EXPECT_EQ(listed[L"sub"].FileAttributes, OSKO_FILE_ATTRIBUTE_DIRECTORY | OSKO_FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(listed[L"notes.txt"].FileAttributes, 0u) << "0644: the owner may write";
    ::chmod((top / "General" / "sub").c_str(), 0755);
    EXPECT_EQ(listed[L"notes.txt"].FileSize, 5u);

    using Names = std::vector<std::wstring>;
    // The pattern's case differs from the file's, and the name is reported as it is on disk.
    EXPECT_EQ(names(L"/General/*.TXT"), Names{L"notes.txt"});
    EXPECT_EQ(names(L"/General/s?b"), Names{L"sub"});
    EXPECT_EQ(names(L"/General/sub/*.txt"), Names{L"inner.txt"});
    _OSKO_FIND_DATA link{};
    search(L"/General/link", &link);
    EXPECT_EQ(nameOf(link), L"link");
    EXPECT_EQ(link.FileSize, std::string("/etc/passwd").size());
    // The link leads to /etc, which does hold a passwd file, so following it would give results in
    // this row and the next.
    EXPECT_EQ(names(L"/General/dirlink/*"), Names{});
    EXPECT_EQ(names(L"/General/dirlink/passwd"), Names{});
    EXPECT_EQ(names(L"/General/missing.txt"), Names{});
}

TEST_F(FindTest, RealFolderSingleFileAndDotNames)
{
    _OSKO_FIND_DATA fd{};
    const auto finder = search(L"/General/notes.txt", &fd);
    EXPECT_EQ(nameOf(fd), L"notes.txt");
    try {
        finder->Find(&fd);
        FAIL() << "continued after a single file";
    } catch (const SDKException& e) {
        EXPECT_EQ(e.error(), OSKO_ERROR_INTERNAL);
        EXPECT_NE(std::string(e.what()).find("_dir is null"), std::string::npos);
    }
    // The second and third patterns would lead to an existing file if they were resolved. They are
    // refused all the same, although a listing does report the entries "." and "..".
    for (const wchar_t* pattern : {L"/General/..", L"/General/sub/../notes.txt", L"/General/./notes.txt"}) {
        SCOPED_TRACE(std::string(pattern, pattern + wcslen(pattern)));
        try {
            search(pattern, &fd);
            ADD_FAILURE() << "accepted";
        } catch (const SDKException& e) {
            EXPECT_EQ(e.error(), OSKO_ERROR_INVALID_PARAMETER);
        }
    }
}

TEST_F(FindTest, UserDataFolderIsReadAnewEachTimeItIsListed)
{
    const fs::path user = top / "KESTO" / "UserData";
    fs::create_directory(user);
    ::chmod(user.c_str(), 0777);
    tree->insert(L"UserData", L"/KESTO/UserData", VFS_FILE_TYPE_USERDATA_DIRECTORY);
    EXPECT_EQ(one(L"/UserData").FileAttributes, OSKO_FILE_ATTRIBUTE_DIRECTORY);
    ::chmod(user.c_str(), 0555);
    // The record is not cleared after the mode change, unlike in the clip tests, so the new
    // read-only bit shows that the search examined the folder again.
    EXPECT_EQ(one(L"/UserData").FileAttributes, OSKO_FILE_ATTRIBUTE_DIRECTORY | OSKO_FILE_ATTRIBUTE_READONLY);
}

TEST_F(FindTest, IsDirTakesNoLinkForAFolder)
{
    const std::pair<fs::path, bool> rows[] = {
        {top / "General", true},
        {top / "General" / "notes.txt", false},
        {top / "General" / "dirlink", false},
        {top / "missing", false},
    };
    // A missing path has to give false without an exception, just like a path that is there but is
    // no folder.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first.string());
        EXPECT_EQ(isDir(xercesc_x::c2w(row.first.c_str())), row.second);
    }
}

} // namespace
