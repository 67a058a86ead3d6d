// The volume metadata cache: opening a volume's files, hostile files, the key primitives, the KLV
// size table and the memory stream devices.
#include <Volume/VolumeMetadataCache.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <vector>

#include <boost/iostreams/stream.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <OSKOCOREAPI/OSKOError.h>

#include "../../XML/tests/rvxml_test_support.h"
#include "cache_fixture.h"

namespace cache_test {

using OSKOCORE::MemorySink;
using OSKOCORE::MemorySource;
using OSKOCORE::VolumeMetadataCache;
using OSKOCORE::FSM::NRTFileCache;
using rvxml_test::carries;
using rvxml_test::sdkFailure;

const std::string kIndex = "/KESTO/INDEX.XML";
const std::string kBup = "/KESTO/INDEX.BUP";

std::string bytesOf(const std::shared_ptr<NRTFileCache>& cache)
{
    return cache ? std::string(cache->getBuffer(), cache->getSize()) : "(none)";
}

std::string streamed(const std::shared_ptr<std::istream>& in)
{
    return std::string(std::istreambuf_iterator<char>(*in), std::istreambuf_iterator<char>());
}

class CacheTest : public cache_fixture::TempVolume {
protected:
    // A file of the volume made hostile in one of the ways below.
    void makeHostile(const std::string& key, const std::string& kind) const
    {
        const std::string path = m_root + key;
        ::unlink(path.c_str());
        if (kind == "fifo") {
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        } else if (kind == "devzero") {
            ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
        } else if (kind == "outside") {
            write("/../" + m_root.substr(m_root.rfind('/') + 1) + "-outside.xml", "<outside/>");
            ASSERT_EQ(::symlink((m_root + "-outside.xml").c_str(), path.c_str()), 0);
        } else if (kind == "huge") {
            // Sparse: 64 MiB in size, nothing on disc.
            const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, NRTFileCache::kMaxFileSize), 0);
            ::close(fd);
        } else if (kind == "folder") {
            ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
        }
    }
    void TearDown() override
    {
        ::unlink((m_root + "-outside.xml").c_str());
        TempVolume::TearDown();
    }
};

// Which files a volume has decides whether it opens and what the cache then holds; a hostile
// INDEX.XML is passed over at once for INDEX.BUP.
TEST_F(CacheTest, OpeningAVolume)
{
    struct Case {
        const char* name;
        bool index, bup, discmeta, alias;
        const char* hostile;     // which file is hostile ("" none)
        const char* hostileKind; // see makeHostile
        long code;               // 0: the volume opens
        const char* indexBytes;  // what the INDEX.XML key holds
        bool hasDiscMeta, hasAlias;
    } cases[] = {
        {"index only", true, false, false, false, "", "", 0, "xml", false, false},
        {"all files", true, true, true, true, "", "", 0, "xml", true, true},
        {"index missing", false, true, true, false, "", "", 0, "bup", true, false},
        {"index a FIFO", true, true, false, false, "INDEX.XML", "fifo", 0, "bup", false, false},
        {"index a link to /dev/zero", true, true, false, false, "INDEX.XML", "devzero", 0, "bup", false, false},
        {"index a link out of the volume", true, true, false, false, "INDEX.XML", "outside", 0, "bup", false, false},
        {"index of 64 MiB", true, true, false, false, "INDEX.XML", "huge", 0, "bup", false, false},
        {"index a folder", true, true, false, false, "INDEX.XML", "folder", 0, "bup", false, false},
        {"neither index nor backup", false, false, true, false, "", "", OSKO_ERROR_DISC_CORRUPTED, "", false, false},
        {"hostile index, no backup", true, false, false, false, "INDEX.XML", "fifo", OSKO_ERROR_DISC_CORRUPTED, "",
         false, false},
        {"discmeta a FIFO", true, false, true, false, "DISCMETA.XML", "fifo", 0, "xml", false, false},
        // An ALIAS.XML that cannot be read is as a missing one.
        {"alias a FIFO", true, false, false, true, "ALIAS.XML", "fifo", 0, "xml", false, false},
        {"alias a folder", true, false, false, true, "ALIAS.XML", "folder", 0, "xml", false, false},
        {"discinfo a link to /dev/zero", true, false, false, false, "DISCINFO.XML", "devzero",
         OSKO_ERROR_DISC_CORRUPTED, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run("rm -f '" + m_root + "'/KESTO/*.XML '" + m_root + "'/KESTO/*.BUP; rm -rf '" + m_root +
            "/KESTO/INDEX.XML'");
        if (c.index)
            write(kIndex, "xml");
        if (c.bup)
            write(kBup, "bup");
        if (c.discmeta)
            write("/KESTO/DISCMETA.XML", "<disc/>");
        if (c.alias)
            write("/KESTO/ALIAS.XML", "<alias/>");
        if (*c.hostile != '\0')
            makeHostile(std::string("/KESTO/") + c.hostile, c.hostileKind);

        std::shared_ptr<VolumeMetadataCache> cache;
        const auto failure = sdkFailure([&] { cache = VolumeMetadataCache::create(root()); });
        EXPECT_EQ(failure.code, c.code) << failure.text;
        if (c.code != 0) {
            EXPECT_TRUE(carries(failure, m_root)) << failure.text;
            continue;
        }
        ASSERT_TRUE(cache);
        EXPECT_TRUE(cache->testIndex());
        EXPECT_EQ(bytesOf(cache->getIndexCache()), c.indexBytes);
        EXPECT_EQ(cache->testDiscMeta(), c.hasDiscMeta);
        EXPECT_EQ(cache->testAlias(), c.hasAlias);
        EXPECT_EQ(cache->getRootPath(), root());
    }
}

// Reading a file directly: what is refused, with which error, and the empty file.
TEST_F(CacheTest, ReadingOneFile)
{
    const std::string key = "/KESTO/FILE.XML";
    for (const char* kind : {"fifo", "devzero", "outside", "huge", "folder"}) {
        SCOPED_TRACE(kind);
        makeHostile(key, kind);
        const std::wstring path = root() + cache_fixture::widen(key);
        const auto failure = sdkFailure([&] { NRTFileCache::create(path, root()); });
        EXPECT_EQ(failure.code, OSKO_ERROR_IO);
        EXPECT_TRUE(carries(failure, m_root + key + " open error")) << failure.text;
        run("rm -rf '" + m_root + key + "'");
    }
    // A link that stays inside the volume is followed.
    write("/KESTO/INDEX.BUP", "bup");
    ASSERT_EQ(::symlink("INDEX.BUP", (m_root + key).c_str()), 0);
    EXPECT_EQ(bytesOf(NRTFileCache::create(root() + cache_fixture::widen(key), root())), "bup");

    const auto missing = sdkFailure([&] { NRTFileCache::create(root() + L"/KESTO/NONE.XML"); });
    EXPECT_EQ(missing.code, OSKO_ERROR_IO);
    EXPECT_TRUE(carries(missing, m_root + "/KESTO/NONE.XML open error")) << missing.text;

    // A sysfs attribute states 4096 bytes and holds fewer: a short read.
    const std::string sysfs = "/sys/kernel/uevent_seqnum";
    struct stat st {};
    if (::stat(sysfs.c_str(), &st) == 0 && st.st_size == 4096) {
        const auto shortRead = sdkFailure([&] { NRTFileCache::create(cache_fixture::widen(sysfs)); });
        EXPECT_EQ(shortRead.code, OSKO_ERROR_IO);
        EXPECT_TRUE(carries(shortRead, sysfs + " read error")) << shortRead.text;
    }

    write("/KESTO/EMPTY.XML", "");
    const auto empty = NRTFileCache::create(root() + L"/KESTO/EMPTY.XML");
    EXPECT_EQ(empty->getSize(), 0u);
    EXPECT_EQ(empty->getPath(), root() + L"/KESTO/EMPTY.XML");
    EXPECT_EQ(streamed(empty->getStream()), "");

    const auto none = NRTFileCache::create(L"");
    EXPECT_EQ(none->getPath(), L"");
    EXPECT_EQ(none->getSize(), 0u);
}

// update, updateIfExist, erase and move: what each leaves in the cache when the file changed,
// vanished or is absent; a holder of the old entry keeps its bytes.
TEST_F(CacheTest, KeyPrimitives)
{
    write(kIndex, "xml");
    auto cache = VolumeMetadataCache::create(root());
    const std::wstring a = L"/KESTO/A.XML", b = L"/KESTO/B.XML";

    write("/KESTO/A.XML", "first");
    EXPECT_TRUE(cache->update(a));
    const auto old = cache->getCache(a);
    write("/KESTO/A.XML", "second");
    EXPECT_TRUE(cache->update(a));
    EXPECT_EQ(bytesOf(cache->getCache(a)), "second");
    EXPECT_EQ(bytesOf(old), "first");
    EXPECT_NE(old, cache->getCache(a));

    // A stream keeps its bytes even when the entry is re-read meanwhile.
    const auto stream = cache->getStream(a);
    write("/KESTO/A.XML", "third");
    cache->update(a);
    EXPECT_EQ(streamed(stream), "second");

    remove("/KESTO/A.XML");
    const auto vanished = sdkFailure([&] { cache->update(a); });
    EXPECT_EQ(vanished.code, OSKO_ERROR_IO);
    EXPECT_FALSE(cache->test(a));

    write("/KESTO/A.XML", "again");
    cache->update(a);
    remove("/KESTO/A.XML");
    EXPECT_FALSE(cache->updateIfExist(a));
    EXPECT_FALSE(cache->test(a));

    write("/KESTO/A.XML", "a");
    write("/KESTO/B.XML", "b");
    cache->update(a);
    cache->update(b);
    const auto aEntry = cache->getCache(a);
    EXPECT_TRUE(cache->move(a, b));
    EXPECT_FALSE(cache->test(a));
    EXPECT_EQ(cache->getCache(b), aEntry);
    EXPECT_FALSE(cache->move(a, b));
    EXPECT_EQ(cache->getCache(b), aEntry);

    EXPECT_TRUE(cache->erase(b));
    EXPECT_FALSE(cache->erase(b));
    EXPECT_EQ(cache->getSize(b), 0u);
    EXPECT_EQ(cache->getBuffer(b), nullptr);
    EXPECT_EQ(cache->getCache(b), nullptr);
    for (const auto& failure : {sdkFailure([&] { cache->getVector(b); }), sdkFailure([&] { cache->getStream(b); })}) {
        EXPECT_EQ(failure.code, OSKO_ERROR_INTERNAL);
        EXPECT_TRUE(carries(failure, "file \"/KESTO/B.XML\" not cached")) << failure.text;
    }

    // The backup read on demand lands under the INDEX.XML key.
    write(kBup, "bup");
    EXPECT_TRUE(cache->updateIndexBUP());
    EXPECT_EQ(bytesOf(cache->getIndexCache()), "bup");
}

// A material's files are added, moved and erased together; equal ids move nothing.
TEST_F(CacheTest, MaterialFiles)
{
    write(kIndex, "xml");
    write("/KESTO/CLPR/C0001/C0001M01.XML", "nrt");
    write("/KESTO/CLPR/C0001/C0001I01.PPN", "ppn");
    write("/KESTO/EDTR/E0001/E0001M01.XML", "enrt");
    write("/KESTO/EDTR/E0001/E0001E01.SMI", "smi");
    auto cache = VolumeMetadataCache::create(root());

    cache->addMaterials({L"C0001", L"E0001", L"C0002"});
    EXPECT_EQ(bytesOf(cache->getNrtMetaCache(L"C0001")), "nrt");
    EXPECT_EQ(bytesOf(cache->getPictPtrCache(L"C0001")), "ppn");
    EXPECT_EQ(bytesOf(cache->getNrtMetaCache(L"E0001")), "enrt");
    EXPECT_EQ(bytesOf(cache->getEditListCache(L"E0001")), "smi");
    EXPECT_FALSE(cache->testNrtMeta(L"C0002"));
    EXPECT_FALSE(cache->addMaterial(L"P0001"));
    EXPECT_FALSE(cache->testKlvMeta(L"C0001")); // read on first use only

    cache->updateKlvMetaFileSize(L"C0001", 7);
    const auto nrt = cache->getNrtMetaCache(L"C0001");
    cache->moveMaterial(L"C0001", L"C0001");
    EXPECT_EQ(cache->getNrtMetaCache(L"C0001"), nrt);

    cache->moveMaterial(L"C0001", L"C0003");
    EXPECT_FALSE(cache->testNrtMeta(L"C0001"));
    EXPECT_EQ(cache->getNrtMetaCache(L"C0003"), nrt);
    EXPECT_EQ(bytesOf(cache->getRLANRTCache(L"/KESTO/CLPR/C0003/C0003I01.PPN")), "ppn");
    std::int64_t size = 0;
    EXPECT_TRUE(cache->getKlvMapMetaSize(L"C0003", size));
    EXPECT_EQ(size, 7);
    EXPECT_FALSE(cache->getKlvMapMetaSize(L"C0001", size));

    cache->eraseMaterials({L"C0003", L"E0001"});
    EXPECT_FALSE(cache->testNrtMeta(L"C0003"));
    EXPECT_FALSE(cache->testPictPtr(L"C0003"));
    EXPECT_FALSE(cache->getKlvMapMetaSize(L"C0003", size));
    EXPECT_FALSE(cache->testNrtMeta(L"E0001"));
    EXPECT_FALSE(cache->testEditList(L"E0001"));
}

// The KLV size table and the cached KLV file answer the size in this order.
TEST_F(CacheTest, KlvSizes)
{
    write(kIndex, "xml");
    write("/KESTO/CLPR/C0002/C0002M02.KLV", "0123456789");
    auto cache = VolumeMetadataCache::create(root());
    std::int64_t size = 0;

    // A size recorded from the file's status, without the file being cached.
    EXPECT_TRUE(cache->updateKlvMetaFileSize(L"C0001", 12345));
    EXPECT_TRUE(cache->getKlvMetaSize(L"C0001", size));
    EXPECT_EQ(size, 12345);
    EXPECT_FALSE(cache->testKlvMeta(L"C0001"));

    // A missing KLV file: no size, and -1 in the table.
    EXPECT_FALSE(cache->updateKlvMeta(L"C0001"));
    EXPECT_FALSE(cache->getKlvMetaSize(L"C0001", size));
    EXPECT_TRUE(cache->getKlvMapMetaSize(L"C0001", size));
    EXPECT_EQ(size, -1);

    // Loaded on first use; the cached copy gives the size until the table knows one.
    EXPECT_FALSE(cache->testKlvMeta(L"C0002"));
    EXPECT_EQ(bytesOf(cache->getKlvMetaCache(L"C0002")), "0123456789");
    EXPECT_FALSE(cache->getKlvMapMetaSize(L"C0002", size));
    EXPECT_TRUE(cache->getKlvMetaSize(L"C0002", size));
    EXPECT_EQ(size, 10);
    EXPECT_TRUE(cache->updateKlvMeta(L"C0002"));
    EXPECT_TRUE(cache->getKlvMapMetaSize(L"C0002", size));
    EXPECT_EQ(size, 10);

    // Not cached, but on disc: the size comes from the file's status.
    cache->erase(L"/KESTO/CLPR/C0002/C0002M02.KLV");
    EXPECT_TRUE(cache->updateKLVSizeIfExist(L"/KESTO/CLPR/C0002/C0002M02.KLV", -1));
    EXPECT_TRUE(cache->getKlvMapMetaSize(L"C0002", size));
    EXPECT_EQ(size, 10);
    EXPECT_TRUE(cache->moveKLVSize(L"/KESTO/CLPR/C0002/C0002M02.KLV", L"/KESTO/CLPR/C0004/C0004M02.KLV"));
    EXPECT_FALSE(cache->moveKLVSize(L"/KESTO/CLPR/C0002/C0002M02.KLV", L"/KESTO/CLPR/C0004/C0004M02.KLV"));
    EXPECT_TRUE(cache->getKlvMetaSize(L"C0004", size));
    EXPECT_EQ(size, 10);
}

// A clip's listed size stays until its material or the index is re-read; other clips keep theirs.
TEST_F(CacheTest, ClipFileSizes)
{
    write(kIndex, "xml");
    write(kBup, "bup");
    write("/KESTO/CLPR/C0001/C0001M01.XML", "nrt");
    auto cache = VolumeMetadataCache::create(root());
    struct Case {
        const char* name;
        std::function<void()> change;
        bool othersDropped;
    };
    const Case cases[] = {
        {"addMaterial", [&] { cache->addMaterial(L"C0001"); }, false},
        {"eraseMaterial", [&] { cache->eraseMaterial(L"C0001"); }, false},
        {"moveMaterial from", [&] { cache->moveMaterial(L"C0001", L"C0009"); }, false},
        {"moveMaterial to", [&] { cache->moveMaterial(L"C0009", L"C0001"); }, false},
        {"updateNrtMeta", [&] { cache->updateNrtMeta(L"C0001"); }, false},
        {"updatePictPtr", [&] { cache->updatePictPtr(L"C0001"); }, false},
        {"updateKlvMeta", [&] { cache->updateKlvMeta(L"C0001"); }, false},
        {"updateKlvMetaFileSize", [&] { cache->updateKlvMetaFileSize(L"C0001", 5); }, false},
        {"updateIndex", [&] { cache->updateIndex(); }, true},
        {"updateIndexBUP", [&] { cache->updateIndexBUP(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int64_t size = 0;
        std::uint64_t stamp = 0;
        EXPECT_FALSE(cache->getClipFileSize(L"C0001", 0, size, stamp));
        cache->setClipFileSize(L"C0001", 0, 1000, stamp);
        cache->setClipFileSize(L"C0002", 0, 2000, stamp);
        ASSERT_TRUE(cache->getClipFileSize(L"C0001", 0, size, stamp));
        EXPECT_EQ(size, 1000);
        EXPECT_FALSE(cache->getClipFileSize(L"C0001", 0x80000000u, size, stamp)); // another data-item mode

        c.change();
        EXPECT_FALSE(cache->getClipFileSize(L"C0001", 0, size, stamp));
        EXPECT_EQ(cache->getClipFileSize(L"C0002", 0, size, stamp), !c.othersDropped);
        cache->eraseMaterial(L"C0002");
    }

    // A size worked out while an entry was dropped is not kept.
    std::int64_t size = 0;
    std::uint64_t stamp = 0;
    cache->getClipFileSize(L"C0001", 0, size, stamp);
    cache->updateNrtMeta(L"C0003");
    cache->setClipFileSize(L"C0001", 0, 1000, stamp);
    EXPECT_FALSE(cache->getClipFileSize(L"C0001", 0, size, stamp));
}

// Seeks of a MemorySource over 10 bytes stay within the vector; reads stop at its end.
TEST(MemoryDevices, SourceSeeksAndReads)
{
    const std::vector<char> ten{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::int64_t from;
        std::int64_t offset;
        std::ios_base::seekdir way;
        std::int64_t expected;
    } cases[] = {
        {4, -1, std::ios_base::beg, 0},   {4, 3, std::ios_base::beg, 3},    {4, 50, std::ios_base::beg, 10},
        {4, -20, std::ios_base::cur, 0},  {4, 3, std::ios_base::cur, 7},    {4, kMax, std::ios_base::cur, 10},
        {4, kMin, std::ios_base::cur, 0}, {4, -3, std::ios_base::end, 7},   {4, 5, std::ios_base::end, 10},
        {4, kMin, std::ios_base::end, 0}, {4, 0, std::ios_base::end, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + " way " + std::to_string(static_cast<int>(c.way)));
        MemorySource source(ten);
        source.seek(c.from, std::ios_base::beg);
        EXPECT_EQ(static_cast<std::int64_t>(source.seek(c.offset, c.way)), c.expected);
    }

    MemorySource source(ten);
    EXPECT_EQ(static_cast<std::int64_t>(source.seek(7, std::ios_base::beg)), 7);
    char buffer[8] = {};
    EXPECT_EQ(source.read(buffer, 8), 3);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(source.read(buffer, 8), -1);

    // Through a stream: seekg and read as a parser would use them.
    boost::iostreams::stream<MemorySource> in(MemorySource{ten});
    in.seekg(-4, std::ios_base::end);
    std::string tail;
    in >> tail;
    EXPECT_EQ(tail, "6789");
}

TEST(MemoryDevices, SinkAppends)
{
    std::vector<char> bytes{'a'};
    {
        boost::iostreams::stream<MemorySink> out(MemorySink{bytes});
        out << "bc" << 12;
    }
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abc12");
}

} // namespace cache_test
