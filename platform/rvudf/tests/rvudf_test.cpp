// The emulated disc driver: bookkeeping, records, injected failures and hostile requests.
#include <rvudf/rvudf.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <platform/fsctl.h>
#include <platform_testing/child_process.h>

#include "sound_blocks.h"

namespace {

using namespace platform;

constexpr std::uint32_t kAnyZone = 0xFFFFFFFF; // the driver chooses the place

class RvudfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/rvudf_test_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        m_parent = folder;
        m_root = m_parent + "/vol";
        make({});
    }
    void TearDown() override { std::system(("rm -rf '" + m_parent + "'").c_str()); }

    void make(const std::vector<std::string>& settings)
    {
        std::string error;
        ASSERT_TRUE(rvudf::makeVolume(m_root, settings, error)) << error;
    }
    std::map<std::string, std::string> show()
    {
        std::string text, error;
        EXPECT_TRUE(rvudf::showVolume(m_root, text, error)) << error;
        std::map<std::string, std::string> values;
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end - start);
            values[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
            start = end + 1;
        }
        return values;
    }
    std::string file(const std::string& name, std::size_t bytes)
    {
        const std::string path = m_root + "/" + name;
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
        return path;
    }
    // A file given its blocks before its bytes are written, as the writer does.
    std::string recorded(const std::string& name, std::size_t bytes, std::vector<RVFS_SPACE_ENTRY> entries)
    {
        const std::string path = file(name, 0);
        EXPECT_EQ(add(path, entries), 0) << name << ": " << std::strerror(errno);
        return file(name, bytes);
    }
    std::vector<RVFS_SPACE_ENTRY> extents(const std::string& path)
    {
        RVFS_SPACE_ENTRIES_BUFFER record{nullptr, 0};
        EXPECT_EQ(rvudf::fsctl(path.c_str(), RVFSCTL_GET_FILE_ALLOCATION, &record, 0), 0) << std::strerror(errno);
        std::vector<RVFS_SPACE_ENTRY> entries(record.TotalSpaceCount);
        record.SpaceEntries = entries.data();
        if (!entries.empty()) {
            EXPECT_EQ(rvudf::fsctl(path.c_str(), RVFSCTL_GET_FILE_ALLOCATION, &record, 0), 0);
        }
        return entries;
    }
    static std::uint32_t blocks(const std::vector<RVFS_SPACE_ENTRY>& entries)
    {
        std::uint32_t total = 0;
        for (const auto& entry : entries)
            total += entry.NumberOfBlocks;
        return total;
    }
    int add(const std::string& path, std::vector<RVFS_SPACE_ENTRY> entries)
    {
        RVFS_SPACE_ENTRIES_BUFFER record{entries.data(), static_cast<std::uint32_t>(entries.size())};
        return rvudf::fsctl(path.c_str(), RVFSCTL_ADD_FILE_ALLOCATION, &record, 0);
    }
    std::vector<std::string> parentEntries()
    {
        std::vector<std::string> names;
        DIR* dir = ::opendir(m_parent.c_str());
        while (dirent* entry = ::readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        ::closedir(dir);
        return names;
    }

    std::string m_parent;
    std::string m_root;
};

TEST_F(RvudfTest, AddedBlocksFollowRenamesAndDeletesFreeThem)
{
    EXPECT_EQ(show()["free_blocks"], "32768");
    EXPECT_EQ(show()["files"], "0");
    const std::string path = file("a.bin", 0);
    EXPECT_EQ(extents(path).size(), 0u);
    EXPECT_EQ(show()["files"], "1");
    std::optional<std::vector<RVFS_SPACE_ENTRY>> known;
    std::string error;
    ASSERT_TRUE(rvudf::fileExtents(path, known, error)) << error;
    ASSERT_TRUE(known);
    EXPECT_TRUE(known->empty());
    ASSERT_EQ(add(path, {{kAnyZone, 0, 489}}), 0);
    file("a.bin", 1000000);
    const auto first = extents(path);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].ZoneId, 1u);
    EXPECT_EQ(first[0].BlockOffset, 0u);
    EXPECT_EQ(first[0].NumberOfBlocks, 489u);
    EXPECT_EQ(show()["free_blocks"], std::to_string(32768 - 489));
    // A second file follows the first.
    const std::string other = recorded("b.bin", 4096, {{kAnyZone, 0, 2}});
    const auto second = extents(other);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].BlockOffset, 489u);
    // A rename keeps the blocks, also over a recorded file (whose blocks are then free); a delete
    // frees them.
    ASSERT_EQ(::rename(path.c_str(), (m_root + "/c.bin").c_str()), 0);
    EXPECT_EQ(blocks(extents(m_root + "/c.bin")), 489u);
    ASSERT_EQ(::rename((m_root + "/c.bin").c_str(), other.c_str()), 0);
    EXPECT_EQ(blocks(extents(other)), 489u);
    EXPECT_EQ(show()["free_blocks"], std::to_string(32768 - 489));
    EXPECT_EQ(show()["files"], "1");
    ASSERT_EQ(::unlink(other.c_str()), 0);
    EXPECT_EQ(show()["free_blocks"], "32768");
    EXPECT_EQ(show()["files"], "0");
}

// A copy (cp -a), a move to another place and a restore of the whole volume keep each file's
// blocks; a file that a copy changed takes new ones.
TEST_F(RvudfTest, CopiedMovedAndRestoredVolumesKeepTheirLayout)
{
    ASSERT_EQ(::mkdir((m_root + "/KESTO").c_str(), 0777), 0);
    const std::string names[] = {"KESTO/a.bin", "b.bin", "KESTO/odd name %:\n.bin"};
    for (std::size_t i = 0; i < 3; ++i)
        recorded(names[i], 3000 * (i + 1), {{kAnyZone, 0, static_cast<std::uint32_t>(2 * i + 2)}});
    // A temporary file renamed over its file takes its place and its record.
    const std::string temporary = recorded("KESTO/a.bin~", 100, {{1, 100, 7}});
    ASSERT_EQ(::rename(temporary.c_str(), (m_root + "/KESTO/a.bin").c_str()), 0);
    // The next request on blocks takes the rename in.
    EXPECT_EQ(extents(m_root + "/b.bin").size(), 1u);
    auto layout = [&](const std::string& root) {
        std::map<std::string, std::string> out;
        for (const std::string& name : names) {
            std::optional<std::vector<RVFS_SPACE_ENTRY>> recorded;
            std::string error;
            EXPECT_TRUE(rvudf::fileExtents(root + "/" + name, recorded, error)) << error;
            std::string& text = out[name];
            if (!recorded)
                text = "none";
            for (const auto& e : recorded.value_or(std::vector<RVFS_SPACE_ENTRY>{}))
                text += std::to_string(e.ZoneId) + "," + std::to_string(e.BlockOffset) + "," +
                        std::to_string(e.NumberOfBlocks) + ";";
        }
        return out;
    };
    const std::map<std::string, std::string> expected = {
        {names[0], "1,100,7;"}, {names[1], "1,2,4;"}, {names[2], "1,6,6;"}};
    ASSERT_EQ(layout(m_root), expected);
    EXPECT_EQ(show()["free_blocks"], std::to_string(32768 - 17));

    const std::string copy = m_parent + "/copy";
    ASSERT_EQ(std::system(("cp -a '" + m_root + "' '" + copy + "'").c_str()), 0);
    std::string text, error;
    ASSERT_TRUE(rvudf::showVolume(copy, text, error)) << error;
    EXPECT_NE(text.find("free_blocks=" + std::to_string(32768 - 17) + "\nfiles=3\n"), std::string::npos) << text;
    // Queries on the copy answer the recorded blocks and take none.
    for (const std::string& name : names)
        extents(copy + "/" + name);
    EXPECT_EQ(layout(copy), expected);
    ASSERT_TRUE(rvudf::showVolume(copy, text, error)) << error;
    EXPECT_NE(text.find("free_blocks=" + std::to_string(32768 - 17) + "\n"), std::string::npos) << text;

    // Moved (renamed as a whole) and restored over a removed original.
    const std::string moved = m_parent + "/moved";
    ASSERT_EQ(::rename(copy.c_str(), moved.c_str()), 0);
    EXPECT_EQ(layout(moved), expected);
    ASSERT_EQ(std::system(("rm -rf '" + m_root + "' && cp -a '" + moved + "' '" + m_root + "'").c_str()), 0);
    EXPECT_EQ(layout(m_root), expected);

    // In a copy whose file was replaced by one of another size, that file takes the first free
    // block.
    ASSERT_EQ(std::system(("cp -a '" + moved + "' '" + copy + "'").c_str()), 0);
    std::ofstream(copy + "/b.bin", std::ios::binary | std::ios::trunc) << "changed";
    auto changed = expected;
    changed[names[1]] = "1,0,1;";
    EXPECT_EQ(layout(copy), changed);
}

// A file put on the volume by other means takes the blocks of its size from the first free areas
// when the driver first meets it, in path order, and keeps them; nothing in the marker is placed.
TEST_F(RvudfTest, FilesPutThereByOtherMeansTakeTheirBlocksWhenFirstMet)
{
    make({"zones=3", "zone1_blocks=1000", "zone2_blocks=1000"});
    ASSERT_EQ(::mkdir((m_root + "/KESTO").c_str(), 0777), 0);
    recorded("KESTO/rec.bin", 100 * 2048, {{1, 500, 100}});
    file("KESTO/a.bin", 1000000);   // 489 blocks
    file("KESTO/b.bin", 700 * 2048); // the rest of the first gap, the second one, then zone 2
    file("KESTO/c.bin", 0);
    ASSERT_EQ(::link((m_root + "/KESTO/a.bin").c_str(), (m_root + "/KESTO/d.bin").c_str()), 0);
    file(".rvudf/other-lock", 5000);
    // The walk before a request on blocks meets them.
    RVFS_SPACE_BITMAP sizes{0, 2, 0, 0};
    ASSERT_EQ(rvudf::fsctl(m_root.c_str(), RVFSCTL_GET_UNALLOCATED_SPACE_BITMAP, &sizes, 0), 0);
    std::vector<std::uint32_t> bits(sizes.ByteSize / 4);
    RVFS_SPACE_BITMAP bitmap{reinterpret_cast<std::uintptr_t>(bits.data()), 2, 0, sizes.ByteSize};
    ASSERT_EQ(rvudf::fsctl(m_root.c_str(), RVFSCTL_GET_UNALLOCATED_SPACE_BITMAP, &bitmap, 0), 0);
    EXPECT_EQ(bits[0], 0u);
    EXPECT_EQ(bits[9], 0xFFFFFFFEu); // zone 2 blocks 0-288 taken
    auto text = [&](const std::string& name) {
        std::string out;
        for (const auto& e : extents(m_root + "/" + name))
            out += std::to_string(e.ZoneId) + "," + std::to_string(e.BlockOffset) + "," +
                   std::to_string(e.NumberOfBlocks) + ";";
        return out;
    };
    EXPECT_EQ(text("KESTO/a.bin"), "1,0,489;");
    EXPECT_EQ(text("KESTO/d.bin"), "1,0,489;");
    EXPECT_EQ(text("KESTO/b.bin"), "1,489,11;1,600,400;2,0,289;");
    EXPECT_EQ(text("KESTO/c.bin"), "");
    EXPECT_EQ(text("KESTO/rec.bin"), "1,500,100;");
    EXPECT_EQ(show()["free_blocks"], std::to_string(2000 - 100 - 489 - 700));
    std::string problem;
    EXPECT_EQ(rvudf::checkVolume(m_root, problem), rvudf::VolumeCheck::Sound) << problem;
    // Blocks freed by a delete go to the next file met or written past its blocks, never to one
    // that holds its blocks; a file keeps the blocks it holds.
    ASSERT_EQ(::unlink((m_root + "/KESTO/a.bin").c_str()), 0);
    ASSERT_EQ(::unlink((m_root + "/KESTO/d.bin").c_str()), 0);
    file("KESTO/c.bin", 3000);
    file("KESTO/e.bin", 2048);
    std::ofstream(m_root + "/KESTO/rec.bin", std::ios::binary | std::ios::app) << std::string(2048, 'z');
    EXPECT_EQ(text("KESTO/b.bin"), "1,489,11;1,600,400;2,0,289;");
    EXPECT_EQ(text("KESTO/c.bin"), "1,0,2;");
    EXPECT_EQ(text("KESTO/e.bin"), "1,2,1;");
    EXPECT_EQ(text("KESTO/rec.bin"), "1,500,100;1,3,1;");
    // One larger than the free blocks holds none; the check names it.
    file("KESTO/f.bin", 2000 * 2048);
    EXPECT_EQ(text("KESTO/f.bin"), "");
    EXPECT_EQ(rvudf::checkVolume(m_root, problem), rvudf::VolumeCheck::Unsound);
    EXPECT_EQ(problem, "KESTO/f.bin: no blocks");
}

// A copy takes its records over by their paths at its first request of any kind, refused or not,
// so that a clip folder renamed before the first request on blocks keeps its blocks.
TEST_F(RvudfTest, ACopyKeepsItsLayoutThroughChangesBeforeItsFirstRequestOnBlocks)
{
    ASSERT_EQ(std::system(("mkdir -p '" + m_root + "/KESTO/CLPR/C0001'").c_str()), 0);
    recorded("KESTO/CLPR/C0001/C0001V01.MXF", 5000, {{1, 40, 3}});
    recorded("KESTO/INDEX.XML", 300, {{0, 8, 1}});
    const std::string before = show()["free_blocks"];
    for (const char* first : {"", "fail=MARK_VOLUME_DIRTY:EIO"}) {
        const std::string copy = m_parent + "/copy";
        ASSERT_EQ(std::system(("rm -rf '" + copy + "' && cp -a '" + m_root + "' '" + copy + "'").c_str()), 0);
        std::string error;
        if (*first) {
            ASSERT_TRUE(rvudf::makeVolume(copy, {first}, error)) << error;
        }
        RVFS_MARK_VOLUME_DIRTY_RECORD dirty{1, {0, 0, 0}};
        EXPECT_EQ(rvudf::fsctl(copy.c_str(), RVFSCTL_MARK_VOLUME_DIRTY, &dirty, 0), *first ? -1 : 0);
        const std::string clip = copy + "/KESTO/CLPR/C0003";
        ASSERT_EQ(::rename((copy + "/KESTO/CLPR/C0001").c_str(), clip.c_str()), 0);
        ASSERT_EQ(::rename((clip + "/C0001V01.MXF").c_str(), (clip + "/C0003V01.MXF").c_str()), 0);
        const auto kept = extents(clip + "/C0003V01.MXF");
        ASSERT_EQ(kept.size(), 1u) << first;
        EXPECT_EQ(kept[0].BlockOffset, 40u) << first;
        EXPECT_EQ(kept[0].NumberOfBlocks, 3u) << first;
        std::string text;
        ASSERT_TRUE(rvudf::showVolume(copy, text, error)) << error;
        EXPECT_NE(text.find("free_blocks=" + before + "\n"), std::string::npos) << first << text;
        // The next blocks handed out are none of the clip's.
        const std::string next = copy + "/KESTO/CLPR/NEXT.MXF";
        std::ofstream(next, std::ios::binary) << "";
        ASSERT_EQ(add(next, {{kAnyZone, 0, 50}}), 0);
        std::string problem;
        EXPECT_EQ(rvudf::checkVolume(copy, problem), rvudf::VolumeCheck::Sound) << first << problem;
    }
}

// A missing state file is rebuilt from the files at the first request of any kind: each takes the
// blocks of its size once, and the blocks handed out next are none of theirs.
TEST_F(RvudfTest, AMissingStateFileIsRebuiltFromTheFiles)
{
    recorded("b.bin", 3 * 2048, {{1, 100, 3}});
    recorded("a.bin", 5000, {{1, 0, 3}});
    ASSERT_EQ(::unlink((m_root + "/.rvudf/state").c_str()), 0);
    RVFS_MARK_VOLUME_DIRTY_RECORD dirty{1, {0, 0, 0}};
    ASSERT_EQ(rvudf::fsctl(m_root.c_str(), RVFSCTL_MARK_VOLUME_DIRTY, &dirty, 0), 0);
    std::ifstream in(m_root + "/.rvudf/state");
    const std::string state{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(state.find(":1,0,3:5000:a.bin\n"), std::string::npos) << state;
    EXPECT_NE(state.find(":1,3,3:6144:b.bin\n"), std::string::npos) << state;
    const std::string c = file("c.bin", 0);
    ASSERT_EQ(add(c, {{kAnyZone, 0, 4}}), 0);
    const auto next = extents(c);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].BlockOffset, 6u);
    EXPECT_EQ(show()["free_blocks"], std::to_string(32768 - 10));
    std::string problem;
    EXPECT_EQ(rvudf::checkVolume(m_root, problem), rvudf::VolumeCheck::Sound) << problem;
}

// The check names the first problem and changes nothing.
TEST_F(RvudfTest, CheckNamesAFileWithoutItsBlocksOrAnUnreadableState)
{
    struct Case {
        const char* name;
        const char* state; // written over the state file when set
        std::size_t grownTo;
        rvudf::VolumeCheck result;
        const char* problem;
    };
    const Case cases[] = {
        {"sound", nullptr, 0, rvudf::VolumeCheck::Sound, ""},
        {"grown into free blocks", nullptr, 5000, rvudf::VolumeCheck::Sound, ""},
        {"grown past the free blocks", nullptr, 20 * 2048, rvudf::VolumeCheck::Unsound, "a.bin: 1 blocks for 40960 bytes"},
        {"blocks held twice", "file=1:2:0:1,0,4:5:x\nfile=3:4:0:1,2,4:6:y\n", 0, rvudf::VolumeCheck::Unreadable,
         "unreadable or corrupt"},
    };
    for (const Case& c : cases) {
        std::system(("rm -rf '" + m_root + "'").c_str());
        make({"zone1_blocks=10"});
        recorded("a.bin", 2048, {{1, 0, 1}});
        file("placed.bin", 3000);
        if (c.grownTo)
            file("a.bin", c.grownTo);
        if (c.state)
            std::ofstream(m_root + "/.rvudf/state", std::ios::trunc) << c.state;
        std::ifstream in(m_root + "/.rvudf/state");
        const std::string before{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::string problem;
        EXPECT_EQ(rvudf::checkVolume(m_root, problem), c.result) << c.name;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
        std::ifstream again(m_root + "/.rvudf/state");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), std::istreambuf_iterator<char>()), before)
            << c.name;
    }
}

// A state file of an older driver keeps records by identity only: each takes its file's path at
// the next request, and a make that rewrites the settings keeps them.
TEST_F(RvudfTest, OlderStateFileRecordsTakeTheirPaths)
{
    const std::string path = recorded("a.bin", 5000, {{1, 10, 3}});
    show(); // the walk takes the size in
    std::ifstream in(m_root + "/.rvudf/state");
    std::string current{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Today's line: file=<device>:<inode>:<birth>:<extents>:<size>:<path>.
    const std::size_t at = current.find("file=");
    ASSERT_NE(at, std::string::npos);
    const std::string line = current.substr(at, current.find('\n', at) - at);
    ASSERT_GT(line.size(), 18u);
    EXPECT_EQ(line.substr(line.size() - 18), ":1,10,3:5000:a.bin") << line;
    const std::string identity = line.substr(5, line.find(":1,10,3") - 5);
    std::ofstream(m_root + "/.rvudf/state", std::ios::trunc)
        << "dirty=1\nfile=" << identity << ":1,10,3\nfile=1:2:3:1,20,4\n";
    make({"zone1_blocks=1000"});
    EXPECT_EQ(show()["files"], "1"); // the record of a file that is gone is dropped
    EXPECT_EQ(show()["dirty"], "1");
    const auto kept = extents(path);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].BlockOffset, 10u);
    std::ifstream again(m_root + "/.rvudf/state");
    const std::string migrated{std::istreambuf_iterator<char>(again), std::istreambuf_iterator<char>()};
    EXPECT_NE(migrated.find("file=" + identity + ":1,10,3:5000:a.bin\n"), std::string::npos) << migrated;
    EXPECT_EQ(migrated.find("file=1:2:3"), std::string::npos) << migrated;
}

// Any single flipped bit of a state file either still reads or is refused as corrupt.
TEST_F(RvudfTest, FlippedBitsOfTheStateFileNeverCrash)
{
    const std::string path = recorded("a b.bin", 5000, {{1, 10, 3}});
    RVFS_SPACE_ENTRY defect{1, 600, 1};
    RVFS_SPACE_ENTRIES_BUFFER defects{&defect, 1};
    ASSERT_EQ(rvudf::fsctl(m_root.c_str(), RVFSCTL_SET_DEFECTED_SPACE, &defects, 0), 0);
    std::ifstream in(m_root + "/.rvudf/state", std::ios::binary);
    const std::string good{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (std::size_t i = 0; i < good.size(); ++i) {
        std::string damaged = good;
        damaged[i] = static_cast<char>(damaged[i] ^ (1 << (i % 8)));
        std::ofstream(m_root + "/.rvudf/state", std::ios::binary | std::ios::trunc) << damaged;
        RVFS_SPACE_ENTRIES_BUFFER record{nullptr, 0};
        errno = 0;
        const int result = rvudf::fsctl(path.c_str(), RVFSCTL_GET_FILE_ALLOCATION, &record, 0);
        EXPECT_TRUE(result == 0 || errno == EIO) << i;
        std::string text, error;
        rvudf::showVolume(m_root, text, error);
    }
}

TEST_F(RvudfTest, BitmapMarksFreeBlocksLowBitFirst)
{
    make({"zone1_blocks=40"});
    recorded("a.bin", 3 * 2048, {{kAnyZone, 0, 3}});
    RVFS_SPACE_BITMAP record{0, 1, 0, 0};
    ASSERT_EQ(rvudf::fsctl(m_root.c_str(), RVFSCTL_GET_UNALLOCATED_SPACE_BITMAP, &record, 0), 0);
    EXPECT_EQ(record.BitCount, 40u);
    EXPECT_EQ(record.ByteSize, 8u);
    std::vector<unsigned char> data(record.ByteSize + 4, 0xAB);
    record.Data = reinterpret_cast<std::uintptr_t>(data.data());
    ASSERT_EQ(rvudf::fsctl(m_root.c_str(), RVFSCTL_GET_UNALLOCATED_SPACE_BITMAP, &record, 0), 0);
    EXPECT_EQ(data[0], 0xF8);             // blocks 0-2 taken
    EXPECT_EQ(data[4], 0xFF);             // blocks 32-39 free
    EXPECT_EQ(data[5], 0x00);             // past the zone
    EXPECT_EQ(data[8], 0xAB);             // guard
    // A stated size too small for the zone is refused without writing.
    std::vector<unsigned char> small(8, 0xAB);
    record = RVFS_SPACE_BITMAP{reinterpret_cast<std::uintptr_t>(small.data()), 1, 0, 4};
    EXPECT_EQ(rvudf::fsctl(m_root.c_str(), RVFSCTL_GET_UNALLOCATED_SPACE_BITMAP, &record, 0), -1);
    EXPECT_EQ(errno, ERANGE);
    EXPECT_EQ(small, std::vector<unsigned char>(8, 0xAB));
    record.ZoneId = 2; // a two-zone volume has no zone 2
    EXPECT_EQ(rvudf::fsctl(m_root.c_str(), RVFSCTL_GET_UNALLOCATED_SPACE_BITMAP, &record, 0), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(RvudfTest, VolumeRecordsComeFromTheSettings)
{
    make({"medium_type=210", "volume_status=0x80", "zones=3", "zone1_blocks=100", "zone2_blocks=200",
          "write_protect_flags=4", "firmware=0123", "fstype=RVUDFR"});
    RVFS_MOUNT_INFORMATION mount{};
    ASSERT_EQ(rvudf::fsctl(m_root.c_str(), RVFSCTL_GET_VOLUME_MOUNT_INFORMATION, &mount, 0), 0);
    EXPECT_EQ(mount.MediumType, 210);
    EXPECT_EQ(mount.VolumeStatus, 0x80);
    EXPECT_EQ(mount.MediaStatus, 1);
    EXPECT_EQ(mount.WriteProtectReasonFlags, 4u);
    RVFS_MARK_VOLUME_DIRTY_RECORD dirty{1, {0, 0, 0}};
    ASSERT_EQ(rvudf::fsctl((m_root + "/").c_str(), RVFSCTL_MARK_VOLUME_DIRTY, &dirty, 0), 0);
    ASSERT_EQ(rvudf::fsctl(m_root.c_str(), RVFSCTL_GET_VOLUME_MOUNT_INFORMATION, &mount, 0), 0);
    EXPECT_EQ(mount.VolumeStatus, 0x90); // logical volume open while dirty
    MY_RVFS_ZONE_INFORMATION_BUFFER zones{};
    ASSERT_EQ(rvudf::fsctl(m_root.c_str(), RVFSCTL_GET_VOLUME_ZONE_INFORMATION, &zones, 0), 0);
    ASSERT_EQ(zones.Count, 3u);
    EXPECT_EQ(zones.Zones[1].ZoneId, 1u);
    EXPECT_EQ(zones.Zones[1].EndBlock, 99u);
    EXPECT_EQ(zones.Zones[2].EndBlock, 199u);
    RVFS_DEVICE_INFORMATION device{};
    ASSERT_EQ(rvudf::fsctl(m_root.c_str(), RVFSCTL_GET_DEVICE_INFORMATION, &device, 0), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(device.Bytes + 24), 4), "0123");
    EXPECT_EQ(show()["dirty"], "1");
    EXPECT_EQ(show()["free_blocks"], "300");
}

TEST_F(RvudfTest, MarksAndPrivilegedMode)
{
    RVFS_FILE_SYSTEM_VERSION_RECORD version{6, {0, 0, 0}};
    EXPECT_EQ(rvudf::fsctl(m_root.c_str(), RVFS_SET_FILE_SYSTEM_VERSION, &version, 0), 0);
    EXPECT_EQ(rvudf::fsctl(m_root.c_str(), RVFS_MARK_VOLUME_ISOLATED, nullptr, 0), 0);
    EXPECT_EQ(rvudf::fsctl(m_root.c_str(), RVFSCTL_INCREMENT_WRITE_ROTATION_COUNTER, nullptr, 0), 0);
    RVFS_RESERVE_FILE_CREATION_RECORD reserve{0, 1};
    EXPECT_EQ(rvudf::fsctl(m_root.c_str(), RVFS_RESERVE_FILE_CREATION, &reserve, 0), 0);
    reserve.Files = -1;
    EXPECT_EQ(rvudf::fsctl(m_root.c_str(), RVFS_RESERVE_FILE_CREATION, &reserve, 0), -1);
    EXPECT_EQ(errno, EINVAL);
    // Entering needs a registered process; exiting needs an entry.
    EXPECT_EQ(rvudf::fsctl(m_root.c_str(), RVFSCTL_ENTER_PRIVILEGED_MODE, nullptr, 0), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(rvudf::fsctl(m_root.c_str(), RVFSCTL_REGISTER_PRIVILEGED_PROCESS, nullptr, 0), 0);
    EXPECT_EQ(rvudf::fsctl(m_root.c_str(), RVFSCTL_ENTER_PRIVILEGED_MODE, nullptr, 0), 0);
    EXPECT_EQ(show()["privileged"], "1");
    EXPECT_EQ(rvudf::fsctl(m_root.c_str(), RVFSCTL_EXIT_PRIVILEGED_MODE, nullptr, 0), 0);
    EXPECT_EQ(rvudf::fsctl(m_root.c_str(), RVFSCTL_EXIT_PRIVILEGED_MODE, nullptr, 0), -1);
    const auto state = show();
    EXPECT_EQ(state.at("fsversion"), "6");
    EXPECT_EQ(state.at("isolated"), "1");
    EXPECT_EQ(state.at("rotation"), "1");
    EXPECT_EQ(state.at("privileged"), "0");
    EXPECT_EQ(state.at("reserve_folders"), "1");
}

TEST_F(RvudfTest, ExtentsOutsideTheirZoneOrOverAnotherFileAreRefused)
{
    make({"zone0_blocks=4096", "zone1_blocks=1000"});
    const std::string a = recorded("a.bin", 10 * 2048, {{kAnyZone, 0, 10}});
    const std::string b = file("b.bin", 0);
    ASSERT_EQ(blocks(extents(a)), 10u);
    EXPECT_EQ(extents(b).size(), 0u);
    struct Case {
        RVFS_SPACE_ENTRY entry;
        int result;
    };
    const Case cases[] = {
        {{1, 995, 10}, EINVAL},       // beyond zone 1
        {{2, 0, 1}, EINVAL},          // no zone 2
        {{0, 4095, 2}, EINVAL},       // beyond the management zone
        {{1, 5, 3}, EINVAL},          // over a.bin
        {{1, 0xFFFFFFF0, 0x20}, EINVAL}, // wraps
        {{1, 10, 0}, EINVAL},         // empty
        {{1, 10, 5}, 0},
        {{0xFFFFFFFF, 0, 7}, 0},      // the driver chooses
    };
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_EQ(add(b, {c.entry}), c.result == 0 ? 0 : -1) << c.entry.BlockOffset;
        EXPECT_EQ(c.result == 0 ? 0 : errno, c.result);
    }
    const auto bExtents = extents(b);
    ASSERT_EQ(bExtents.size(), 2u);
    EXPECT_EQ(bExtents[1].BlockOffset, 15u);
    // Reallocation to a free place works, over another file it is refused.
    RVFS_REALLOCATE_FILE_RANGE_RECORD move{2, 1, 500, 4};
    EXPECT_EQ(rvudf::fsctl(a.c_str(), RVFSCTL_REALLOCATE_FILE_RANGE, &move, 0), 0);
    const auto moved = extents(a);
    ASSERT_EQ(moved.size(), 3u);
    EXPECT_EQ(moved[1].BlockOffset, 500u);
    EXPECT_EQ(blocks(moved), 10u);
    move = RVFS_REALLOCATE_FILE_RANGE_RECORD{0, 1, 10, 2};
    EXPECT_EQ(rvudf::fsctl(a.c_str(), RVFSCTL_REALLOCATE_FILE_RANGE, &move, 0), -1);
    RVFS_RANGE range{1, 999, 2};
    EXPECT_EQ(rvudf::fsctl(m_root.c_str(), RVFSCTL_VERIFY_RANGE, &range, 0), -1);
    range.NumberOfBlocks = 1;
    EXPECT_EQ(rvudf::fsctl(m_root.c_str(), RVFSCTL_RESERVE_WRITE_RANGE, &range, 0), 0);
    RVFS_SPACE_ENTRY defect{1, 600, 1};
    RVFS_SPACE_ENTRIES_BUFFER defects{&defect, 1};
    EXPECT_EQ(rvudf::fsctl(m_root.c_str(), RVFSCTL_SET_DEFECTED_SPACE, &defects, 0), 0);
    EXPECT_EQ(show()["free_blocks"], std::to_string(1000 - 10 - 12 - 1));
}

TEST_F(RvudfTest, SmallStatedSizesNeverWriteBeyondThem)
{
    const std::string path = file("a.bin", 0);
    ASSERT_EQ(add(path, {}), 0);
    EXPECT_EQ(extents(path).size(), 0u);
    ASSERT_EQ(add(path, {{1, 0, 1}, {1, 2, 1}, {1, 4, 1}}), 0);
    std::vector<RVFS_SPACE_ENTRY> entries(3, RVFS_SPACE_ENTRY{0xAA, 0xAA, 0xAA});
    RVFS_SPACE_ENTRIES_BUFFER record{entries.data(), 2};
    EXPECT_EQ(rvudf::fsctl(path.c_str(), RVFSCTL_GET_FILE_ALLOCATION, &record, 0), -1);
    EXPECT_EQ(errno, ERANGE);
    EXPECT_EQ(record.TotalSpaceCount, 3u);
    EXPECT_EQ(entries[0].ZoneId, 0xAAu);
    RVFS_TRACK_INFORMATION track{0xAA, 0xAA, 0xAA};
    RVFS_VOLUME_TRACK_INFORMATION request{8, 0, reinterpret_cast<std::uintptr_t>(&track)};
    EXPECT_EQ(rvudf::fsctl(m_root.c_str(), RVFSCTL_GET_VOLUME_TRACK_INFORMATION, &request, 0), -1);
    EXPECT_EQ(track.TrackId, 0xAAu);
    request.OutputSize = 12;
    EXPECT_EQ(rvudf::fsctl(m_root.c_str(), RVFSCTL_GET_VOLUME_TRACK_INFORMATION, &request, 0), 0);
    EXPECT_EQ(track.TrackId, 1u);
    EXPECT_EQ(track.NextWritableBlock, 5u);
    EXPECT_EQ(track.NumberOfBlocks, 32768u);
    // More than eight reserve-read entries, a null array with a count, a null record.
    RVFS_SPACE_ENTRY many[9] = {};
    RVFS_SPACE_ENTRIES_BUFFER reserve{many, 9};
    EXPECT_EQ(rvudf::fsctl(m_root.c_str(), RVFS_RESERVE_READ_RANGE, &reserve, 0), -1);
    reserve = RVFS_SPACE_ENTRIES_BUFFER{nullptr, 1};
    EXPECT_EQ(rvudf::fsctl(m_root.c_str(), RVFS_RESERVE_READ_RANGE, &reserve, 0), -1);
    EXPECT_EQ(rvudf::fsctl(m_root.c_str(), RVFSCTL_GET_VOLUME_MOUNT_INFORMATION, nullptr, 0), -1);
    EXPECT_EQ(errno, EFAULT);
    // The mount record is written to its 16 bytes only.
    unsigned char guarded[20];
    std::memset(guarded, 0xAB, sizeof guarded);
    ASSERT_EQ(rvudf::fsctl(m_root.c_str(), RVFSCTL_GET_VOLUME_MOUNT_INFORMATION, guarded, 0), 0);
    EXPECT_EQ(guarded[16], 0xAB);
}

TEST_F(RvudfTest, CorruptStateFileGivesEio)
{
    const std::string path = file("a.bin", 100);
    for (const char* garbage :
         {"\x01\x02garbage", "file=1:2:0:9,9,9\n", "file=1:2:0:1,0,40000\n", "dirty=7\n",
          "file=1:2:0:1,0,4\nfile=3:4:0:1,2,4\n", "count.NOPE=1\n", "file=1:2:1,0,4\n",
          "file=1:2:0:1,0,4\nfile=1:2:0:1,8,4\n", "file=1:2:0:1,0,4:5:a\nfile=3:4:0:1,8,4:6:a\n",
          "file=1:2:0:1,0,4:5:../a\n", "file=1:2:0:1,0,4:5:a//b\n", "file=1:2:0:1,0,4:5:\n",
          "file=1:2:0:1,0,4:5:.rvudf/state\n", "file=1:2:0:1,0,4:5:a%2\n", "file=1:2:0:1,0,4:5:a%00\n",
          "file=1:2:0:1,0,4:5:a%zz\n", "file=1:2:0:1,0,4:x:a\n", "file=1:2:0:1,0,4:5\n",
          "file=1:2:0:1,0,4:5:a:b\n"}) {
        std::ofstream(m_root + "/.rvudf/state", std::ios::binary | std::ios::trunc) << garbage;
        RVFS_MOUNT_INFORMATION mount{};
        EXPECT_EQ(rvudf::fsctl(m_root.c_str(), RVFSCTL_GET_VOLUME_MOUNT_INFORMATION, &mount, 0), -1) << garbage;
        EXPECT_EQ(errno, EIO);
        RVFS_SPACE_ENTRIES_BUFFER record{nullptr, 0};
        EXPECT_EQ(rvudf::fsctl(path.c_str(), RVFSCTL_GET_FILE_ALLOCATION, &record, 0), -1);
        std::string text, error;
        EXPECT_FALSE(rvudf::showVolume(m_root, text, error));
    }
    std::ofstream(m_root + "/.rvudf/volume.conf", std::ios::trunc) << "zones=9\n";
    ::unlink((m_root + "/.rvudf/state").c_str());
    EXPECT_EQ(rvudf::fsctl(m_root.c_str(), RVFS_MARK_VOLUME_ISOLATED, nullptr, 0), -1);
    EXPECT_EQ(errno, EIO);
}

TEST_F(RvudfTest, InjectedFailuresHitEveryRequestKind)
{
    const std::string path = file("a.bin", 100);
    const std::uint32_t codes[] = {
        RVFSCTL_GET_VOLUME_MOUNT_INFORMATION, RVFSCTL_GET_VOLUME_ZONE_INFORMATION,
        RVFSCTL_GET_UNALLOCATED_SPACE_BITMAP, RVFSCTL_GET_FILE_ALLOCATION, RVFSCTL_ADD_FILE_ALLOCATION,
        RVFSCTL_REALLOCATE_FILE_RANGE, RVFSCTL_SET_DEFECTED_SPACE, RVFSCTL_GET_VOLUME_TRACK_INFORMATION,
        RVFSCTL_VERIFY_RANGE, RVFSCTL_RESERVE_WRITE_RANGE, RVFS_RESERVE_READ_RANGE, RVFSCTL_MARK_VOLUME_DIRTY,
        RVFS_SET_FILE_SYSTEM_VERSION, RVFS_RESERVE_FILE_CREATION, RVFS_MARK_VOLUME_ISOLATED,
        RVFSCTL_INCREMENT_WRITE_ROTATION_COUNTER, RVFSCTL_REGISTER_PRIVILEGED_PROCESS,
        RVFSCTL_ENTER_PRIVILEGED_MODE, RVFSCTL_EXIT_PRIVILEGED_MODE, RVFSCTL_GET_DEVICE_INFORMATION,
        RVFS_MOVE_USERDATA_DIRECTORY,
    };
    for (const std::uint32_t code : codes) {
        const std::string name = rvudf::requestName(code);
        ASSERT_FALSE(name.empty());
        make({"fail=" + name + ":EROFS"});
        std::vector<unsigned char> record(2048, 0);
        errno = 0;
        EXPECT_EQ(rvudf::fsctl(path.c_str(), code, record.data(), 0), -1) << name;
        EXPECT_EQ(errno, EROFS) << name;
        EXPECT_EQ(record, std::vector<unsigned char>(2048, 0)) << name;
    }
    // Refused, the additions took nothing: the file holds the one block it was met with.
    EXPECT_EQ(show()["free_blocks"], "32767");
    // @n: only the n-th request of the kind after the settings were written.
    make({"fail=MARK_VOLUME_ISOLATED:5@2"});
    EXPECT_EQ(rvudf::fsctl(m_root.c_str(), RVFS_MARK_VOLUME_ISOLATED, nullptr, 0), 0);
    EXPECT_EQ(rvudf::fsctl(m_root.c_str(), RVFS_MARK_VOLUME_ISOLATED, nullptr, 0), -1);
    EXPECT_EQ(errno, 5);
    EXPECT_EQ(rvudf::fsctl(m_root.c_str(), RVFS_MARK_VOLUME_ISOLATED, nullptr, 0), 0);
    std::string error;
    EXPECT_FALSE(rvudf::makeVolume(m_root, {"fail=NOPE:EIO"}, error));
    EXPECT_FALSE(rvudf::makeVolume(m_root, {"zones=4"}, error));
    EXPECT_FALSE(rvudf::makeVolume(m_root, {"colour=red"}, error));
}

TEST_F(RvudfTest, DirectoryMoveStaysInsideTheVolume)
{
    ASSERT_EQ(::mkdir((m_root + "/KESTO").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((m_root + "/KESTO/USERDATA").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((m_root + "/KESTO/USERDATA/A").c_str(), 0777), 0);
    ASSERT_EQ(::symlink(m_parent.c_str(), (m_root + "/out").c_str()), 0);
    auto moveTo = [&](const char* source, const char* name, const char* parent) {
        RVFS_MOVE_USERDATA_DIRECTORY_RECORD record{};
        std::strncpy(record.NewName, name, sizeof record.NewName - 1);
        std::strncpy(record.ParentPath, parent, sizeof record.ParentPath - 1);
        errno = 0;
        return rvudf::fsctl((m_root + source).c_str(), RVFS_MOVE_USERDATA_DIRECTORY, &record, 0);
    };
    EXPECT_EQ(moveTo("/KESTO/USERDATA/A", "../x", "KESTO"), -1);
    EXPECT_EQ(moveTo("/KESTO/USERDATA/A", "x", ".."), -1);
    EXPECT_EQ(moveTo("/KESTO/USERDATA/A", "x", "KESTO/../.."), -1);
    EXPECT_EQ(moveTo("/KESTO/USERDATA/A", "x", "out"), -1); // a link leading out
    EXPECT_EQ(moveTo("/KESTO/USERDATA/A", "x", ".rvudf"), -1);
    EXPECT_EQ(moveTo("", "x", "KESTO"), -1); // the root itself
    RVFS_MOVE_USERDATA_DIRECTORY_RECORD unterminated;
    std::memset(&unterminated, 'a', sizeof unterminated);
    EXPECT_EQ(rvudf::fsctl((m_root + "/KESTO/USERDATA/A").c_str(), RVFS_MOVE_USERDATA_DIRECTORY, &unterminated, 0),
              -1);
    EXPECT_EQ(parentEntries(), std::vector<std::string>{"vol"});
    EXPECT_EQ(moveTo("/KESTO/USERDATA/A", "B", "/KESTO"), 0);
    struct stat st {};
    EXPECT_EQ(::stat((m_root + "/KESTO/B").c_str(), &st), 0);
    EXPECT_EQ(moveTo("/KESTO/B", "C", "KESTO/USERDATA"), 0);
    EXPECT_EQ(::stat((m_root + "/KESTO/USERDATA/C").c_str(), &st), 0);
}

// A volume named through a link to its root, a relative path, or a path whose ".." the system
// takes from a linked folder is the volume its real path names: the same records, blocks and
// answers, and no record is dropped for files the driver did not find under the name.
TEST_F(RvudfTest, AVolumeIsTheSameWhateverPathNamesIt)
{
    ASSERT_EQ(::mkdir((m_root + "/KESTO").c_str(), 0777), 0);
    recorded("KESTO/a.bin", 7 * 2048, {{1, 100, 7}});
    recorded("b.bin", 3000, {{kAnyZone, 0, 2}});
    const std::map<std::string, std::string> shown = show();
    const std::string layout = rvudf_testing::recordLayout(m_root);
    ASSERT_EQ(layout, "1,100,7:14336:KESTO/a.bin\n1,0,2:3000:b.bin\n");

    ASSERT_EQ(::symlink(m_root.c_str(), (m_parent + "/link").c_str()), 0);
    ASSERT_EQ(std::system(("mkdir -p '" + m_parent + "/x/y'").c_str()), 0);
    ASSERT_EQ(::symlink((m_parent + "/x/y").c_str(), (m_parent + "/up").c_str()), 0);
    // m_parent/up/../.. is m_parent for the system, one folder above it read as text.
    for (const std::string& name :
         {m_parent + "/link", rvudf_testing::fromWorkingFolder(m_root), m_parent + "/up/../../vol"}) {
        SCOPED_TRACE(name);
        const auto a = extents(name + "/KESTO/a.bin");
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0].BlockOffset, 100u);
        EXPECT_EQ(a[0].NumberOfBlocks, 7u);
        std::string text, error;
        EXPECT_TRUE(rvudf::showVolume(name, text, error)) << error;
        EXPECT_NE(text.find("free_blocks=" + shown.at("free_blocks") + "\nfiles=2\n"), std::string::npos) << text;
        EXPECT_EQ(rvudf::checkVolume(name, error), rvudf::VolumeCheck::Sound) << error;
        std::optional<std::vector<RVFS_SPACE_ENTRY>> known;
        ASSERT_TRUE(rvudf::fileExtents(name + "/b.bin", known, error)) << error;
        ASSERT_TRUE(known);
        EXPECT_EQ(blocks(*known), 2u);
        EXPECT_EQ(rvudf_testing::recordLayout(m_root), layout);
        // Blocks added through the name are the real path's.
        const std::string added = name + "/KESTO/c.bin";
        std::ofstream(added, std::ios::binary) << "";
        ASSERT_EQ(add(added, {{kAnyZone, 0, 3}}), 0) << std::strerror(errno);
        EXPECT_EQ(blocks(extents(m_root + "/KESTO/c.bin")), 3u);
        ASSERT_EQ(::unlink(added.c_str()), 0);
        EXPECT_EQ(show(), shown);
        EXPECT_EQ(rvudf_testing::recordLayout(m_root), layout);
        EXPECT_TRUE(rvudf::makeVolume(name, {}, error)) << error;
    }
    // A link inside the volume is still no file of it.
    ASSERT_EQ(::symlink((m_root + "/b.bin").c_str(), (m_root + "/KESTO/l.bin").c_str()), 0);
    RVFS_SPACE_ENTRIES_BUFFER record{nullptr, 0};
    EXPECT_EQ(rvudf::fsctl((m_parent + "/link/KESTO/l.bin").c_str(), RVFSCTL_GET_FILE_ALLOCATION, &record, 0), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(rvudf_testing::recordLayout(m_root), layout);
}

// A marker made again over files that stand (the marker gone, or its settings) holds them: a zone
// not given reaches 256 MiB past their blocks where they fill more than a default zone, the records kept stay where they
// were, and a zone given too small for them is refused, nothing changed.
TEST_F(RvudfTest, AMarkerMadeAgainHoldsTheFilesThatStand)
{
    const auto sparse = [](const std::string& path, off_t bytes) { ASSERT_EQ(::truncate(path.c_str(), bytes), 0); };
    const std::uint64_t room = 131072;
    for (const char* removed : {".rvudf", ".rvudf/volume.conf"}) {
        SCOPED_TRACE(removed);
        std::system(("rm -rf '" + m_root + "'").c_str());
        make({"zone1_blocks=200000"});
        ASSERT_EQ(::mkdir((m_root + "/KESTO").c_str(), 0777), 0);
        // 100 MiB recorded past the default zone, and 60 MiB the driver never met.
        const std::string recordedFile = recorded("KESTO/rec.bin", 0, {{1, 100000, 51200}});
        sparse(recordedFile, 100 << 20);
        sparse(file("KESTO/met.bin", 0), 60 << 20);
        std::string problem;
        EXPECT_EQ(rvudf::checkVolume(m_root, problem), rvudf::VolumeCheck::Sound) << problem;
        ASSERT_EQ(std::system(("rm -rf '" + m_root + "/" + removed + "'").c_str()), 0);
        std::string error;
        EXPECT_FALSE(rvudf::makeVolume(m_root, {"zone1_blocks=40000"}, error));
        EXPECT_NE(error.find("the zones given cannot hold the files the volume holds"), std::string::npos) << error;
        EXPECT_FALSE(std::ifstream(m_root + "/.rvudf/volume.conf").good());
        make({});
        EXPECT_EQ(rvudf::checkVolume(m_root, problem), rvudf::VolumeCheck::Sound) << problem;
        const auto rec = extents(recordedFile);
        if (removed == std::string(".rvudf")) {
            // No record is left: both take blocks from the front, and the zone reaches past them.
            EXPECT_EQ(show()["free_blocks"], std::to_string(room));
        } else {
            // The records stand where they were.
            ASSERT_EQ(rec.size(), 1u);
            EXPECT_EQ(rec[0].BlockOffset, 100000u);
            EXPECT_EQ(show()["free_blocks"], std::to_string(151200 + room - 51200 - 30720));
        }
        EXPECT_EQ(blocks(rec), 51200u);
        EXPECT_EQ(blocks(extents(m_root + "/KESTO/met.bin")), 30720u);
    }
    // A volume whose files fit the default zones keeps them.
    std::system(("rm -rf '" + m_root + "'").c_str());
    make({});
    file("a.bin", 5000);
    ASSERT_EQ(std::system(("rm -rf '" + m_root + "/.rvudf'").c_str()), 0);
    make({});
    EXPECT_EQ(show()["free_blocks"], std::to_string(32768 - 3));
}

// A lock file that is no file keeps the driver from locking the volume: every request fails, and
// make, show and check name the file and the way out; once it is moved away the volume serves again.
TEST_F(RvudfTest, ALockFileThatIsNoFileIsNamed)
{
    const std::string lock = m_root + "/.rvudf/lock";
    const struct {
        const char* name;
        const char* command; // makes the damage, run in the volume's marker folder
        const char* kind;
    } rows[] = {
        {"a folder", "rm -f lock && mkdir lock", "a folder"},
        {"a dangling link", "rm -f lock && ln -s nowhere lock", "a link"},
        {"a link to a file", "rm -f lock && touch ../file && ln -s ../file lock", "a link"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(std::system(("cd '" + m_root + "/.rvudf' && " + row.command).c_str()), 0);
        const std::string said = ": cannot lock the volume: " + lock + " is " + row.kind +
                                 ", not the driver's lock file: move it out of " + m_root +
                                 "/.rvudf by hand (the driver makes the file again)";
        std::string error;
        EXPECT_FALSE(rvudf::makeVolume(m_root, {}, error));
        EXPECT_EQ(error, m_root + said);
        std::string text;
        EXPECT_FALSE(rvudf::showVolume(m_root, text, error));
        EXPECT_EQ(error, m_root + said);
        EXPECT_EQ(rvudf::checkVolume(m_root, error), rvudf::VolumeCheck::Unreadable);
        EXPECT_EQ(error, m_root + said);
        RVFS_MOUNT_INFORMATION mount{};
        EXPECT_EQ(rvudf::fsctl(m_root.c_str(), RVFSCTL_GET_VOLUME_MOUNT_INFORMATION, &mount, 0), -1);
        EXPECT_EQ(errno, EIO);
        ASSERT_EQ(std::system(("rm -rf '" + lock + "'").c_str()), 0);
        make({});
        EXPECT_EQ(rvudf::fsctl(m_root.c_str(), RVFSCTL_GET_VOLUME_MOUNT_INFORMATION, &mount, 0), 0);
    }
}

// A request that waits for a volume another process holds leaves the process's forks free: each
// fork returns while the other process still holds the volume, and the request goes on once it is
// let go.
TEST_F(RvudfTest, AForkDoesNotWaitForAVolumeThatAnotherProcessHolds)
{
    const std::string lock = m_root + "/.rvudf/lock";
    RVFS_MOUNT_INFORMATION mount{};
    ASSERT_EQ(rvudf::fsctl(m_root.c_str(), RVFSCTL_GET_VOLUME_MOUNT_INFORMATION, &mount, 0), 0);
    struct stat info {};
    ASSERT_EQ(::stat(lock.c_str(), &info), 0);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        platform_testing::FlockHolder holder(lock);
        ASSERT_TRUE(holder.holding());
        int requested = 1;
        std::thread request([&] {
            requested = rvudf::fsctl(m_root.c_str(), RVFSCTL_GET_VOLUME_MOUNT_INFORMATION, &mount, 0);
        });
        for (int step = 0; step < 20000 && !platform_testing::flockWaitedFor(info.st_ino); ++step)
            ::usleep(1000);
        EXPECT_TRUE(platform_testing::flockWaitedFor(info.st_ino));
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        // The holder has not let go: the fork did not wait for it.
        EXPECT_TRUE(holder.stillHolds());
        EXPECT_TRUE(platform_testing::exitedCleanWithin(child));
        EXPECT_TRUE(holder.release());
        request.join();
        EXPECT_EQ(requested, 0);
    }
}

TEST_F(RvudfTest, OutsideAVolumeRequestsAnswerEnotty)
{
    RVFS_MOUNT_INFORMATION mount{};
    EXPECT_EQ(rvudf::fsctl(m_parent.c_str(), RVFSCTL_GET_VOLUME_MOUNT_INFORMATION, &mount, 0), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(rvudf::fsctl(m_root.c_str(), 0x20007777, nullptr, 0), -1);
    EXPECT_EQ(errno, ENOTTY);
    // Files of the marker are no volume files.
    RVFS_SPACE_ENTRIES_BUFFER record{nullptr, 0};
    EXPECT_EQ(rvudf::fsctl((m_root + "/.rvudf/state").c_str(), RVFSCTL_GET_FILE_ALLOCATION, &record, 0), -1);
    EXPECT_EQ(errno, EPERM);
}

TEST_F(RvudfTest, ToolMakesShowsAndListsExtents)
{
    const std::string tool = RVUDFCTL_PATH;
    const std::string deep = m_parent + "/d1/d2/d3";
    ASSERT_EQ(std::system(("mkdir -p '" + m_parent + "/d1/d2'").c_str()), 0);
    ASSERT_EQ(std::system((tool + " make '" + deep + "' zone1_blocks=2000 >/dev/null").c_str()), 0);
    std::ofstream(deep + "/f.bin", std::ios::binary) << std::string(5000, 'y');
    auto run = [](const std::string& command) {
        std::string output;
        FILE* pipe = ::popen(command.c_str(), "r");
        char buffer[256];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        EXPECT_EQ(pipe ? ::pclose(pipe) : -1, 0) << command;
        return output;
    };
    // A file the driver never met takes its blocks at the first query, and keeps them.
    const std::string f = deep + "/f.bin";
    EXPECT_EQ(run(tool + " extents '" + f + "'"), "extent=1,0,3\n");
    EXPECT_EQ(run(tool + " extents '" + f + "'"), "extent=1,0,3\n");
    EXPECT_EQ(run(tool + " check '" + deep + "' 2>&1"), "");
    const std::string shown = run(tool + " show '" + deep + "'");
    EXPECT_NE(shown.find("free_blocks=1997\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("files=1\n"), std::string::npos);
    // Making it again rewrites the settings and keeps the state; over files without settings, it
    // says what it made.
    EXPECT_EQ(run(tool + " make '" + deep + "' zone1_blocks=2500 2>&1"), "");
    ASSERT_EQ(std::remove((deep + "/.rvudf/volume.conf").c_str()), 0);
    EXPECT_EQ(run(tool + " make '" + deep + "' zone1_blocks=3000 medium_type=210 2>&1"),
              "rvudfctl: " + deep + " holds zone0_blocks=32768 (64 MiB), zone1_blocks=3000 (5 MiB); its files take 3 "
              "blocks, 2997 are free to record (a block is 2048 bytes)\n");
    const std::string again = run(tool + " show '" + deep + "'");
    EXPECT_NE(again.find("free_blocks=2997\n"), std::string::npos) << again;
    EXPECT_NE(again.find("files=1\n"), std::string::npos);
    EXPECT_NE(std::system((tool + " make '" + deep + "' zones=5 2>/dev/null").c_str()), 0);
    EXPECT_NE(std::system((tool + " extents '" + m_parent + "' 2>/dev/null").c_str()), 0);
    // Alone, it lists the keys of make with their defaults.
    const std::string usage = run(tool + " 2>&1; test $? -eq 2");
    for (const char* line : {"  zone0_blocks=32768 ", "  zone1_blocks=32768 ", "  firmware=0100 ", "  fail=REQUEST:"})
        EXPECT_NE(usage.find(line), std::string::npos) << line << "\n" << usage;
}

} // namespace
