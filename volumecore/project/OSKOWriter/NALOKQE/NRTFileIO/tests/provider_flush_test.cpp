// The provider's flush on emulated volumes: stored writers' files replaced with their old dates and
// no temporary name left, unstored writers skipped, a refused block allocation at every point of
// the flush leaving the old files, the driver's free blocks matching the live files, and a failure
// after the set-asides leaving only names the repair understands.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <platform/fsctl.h>

#include <NALOKQE/OBase.h>
#include <NALOKQE/RvfsCtrlVolume.h>
#include <NRTFileIO/NRTMetaFileProvider.h>
#include <NRTFileIO/NRTMetaStreamWriter.h>

#include "../../AnnulusFileIO/tests/emulated_volume.h"
#include "kesto_files.h"
#include "volume_blocks.h"

namespace {

// A writer of one kind whose stored file is given bytes.
class FlushBytesImpl : public NRTMetaStreamWriterImpl {
public:
    void storeBytes(const std::string& bytes)
    {
        m_storedFile.store(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        m_stored = true;
    }
};

class FlushBytesWriter : public NRTMetaStreamWriter {
public:
    explicit FlushBytesWriter(StreamWriterType type) : m_type(type) {}
    NRTMetaStreamWriterImpl* getImpl() override { return &m_impl; }
    KQE_RESULT create(NRTMetaFileProvider& provider) override { return createFor(provider, m_type); }
    KQE_RESULT store() override { return 0; }
    void destroy() override {}
    void storeBytes(const std::string& bytes) { m_impl.storeBytes(bytes); }

private:
    StreamWriterType m_type;
    FlushBytesImpl m_impl;
};

// Clip C0001 of the volume at root (an empty root names no volume).
class FlushClipTarget : public OBase {
public:
    explicit FlushClipTarget(const std::string& root)
        : OBase(std::wstring(root.begin(), root.end()), L"", 1, 1, 2, 0)
    {
        setBasePath(getKestoPath() + L"CLPR/");
        setTargetId(L"C0001");
        setTargetFolderName(L"C0001");
    }
};

constexpr long long kOldTime = 978307200; // 2001-01-01

class ProviderFlushTest : public disc_test::EmulatedVolumeTest {
protected:
    void SetUp() override
    {
        disc_test::EmulatedVolumeTest::SetUp();
        m_kesto = m_root + "/KESTO/";
        RvfsCtrlVolume::resetProcessState();
    }
    void TearDown() override
    {
        m_writers.clear();
        destroyNRTMetaFileProvider();
        m_target.reset();
        RvfsCtrlVolume::resetProcessState();
        disc_test::EmulatedVolumeTest::TearDown();
    }

    // A fresh volume holding `old` (KESTO-relative name to bytes, with the old dates).
    void volume(const std::vector<std::string>& settings, const std::map<std::string, std::string>& old)
    {
        m_writers.clear();
        destroyNRTMetaFileProvider();
        std::system(("rm -rf '" + m_root + "'").c_str());
        make(settings);
        std::system(("mkdir -p '" + m_kesto + "CLPR/C0001'").c_str());
        for (const auto& entry : old) {
            std::ofstream(m_kesto + entry.first, std::ios::binary) << entry.second;
            const struct timespec times[2] = {{kOldTime, 0}, {kOldTime, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, (m_kesto + entry.first).c_str(), times, 0), 0);
        }
        m_total = blocks().first;
        m_oldLive = blocks().second;
    }
    // The provider for write type 2 and writers of `stored` (type to bytes) with those bytes.
    NRTMetaFileProvider& provider(const std::map<StreamWriterType, std::string>& stored, const std::string& root)
    {
        m_target.reset(new FlushClipTarget(root));
        NRTMetaFileProviderParameter parameter;
        parameter.base = m_target.get();
        parameter.writeType = 2;
        NRTMetaFileProvider* made = createNRTMetaFileProvider(parameter);
        EXPECT_NE(made, nullptr);
        for (const auto& entry : stored) {
            m_writers.emplace_back(new FlushBytesWriter(entry.first));
            EXPECT_EQ(m_writers.back()->create(*made), 0u);
            m_writers.back()->storeBytes(entry.second);
        }
        return *made;
    }
    // Every file under KESTO, relative, with its bytes.
    std::map<std::string, std::string> contents() const
    {
        std::map<std::string, std::string> out;
        for (const char* folder : {"", "CLPR/C0001/"})
            for (const std::string& name : kesto_files::list(m_kesto + folder))
                out[folder + name] = kesto_files::read(m_kesto + folder + name);
        return out;
    }
    long long mtime(const std::string& name) const
    {
        struct stat info {};
        return ::stat((m_kesto + name).c_str(), &info) == 0 ? info.st_mtim.tv_sec : -1;
    }
    // Blocks the driver counts free, and the blocks its live files hold.
    std::pair<std::uint64_t, std::uint64_t> blocks() const
    {
        std::uint64_t free = 0;
        for (std::uint32_t word : volume_blocks::unallocatedWords(m_root))
            free += static_cast<std::uint64_t>(__builtin_popcount(word));
        std::uint64_t live = 0;
        for (const auto& entry : contents())
            for (const platform::RVFS_SPACE_ENTRY& extent : volume_blocks::fileExtents(m_kesto + entry.first))
                live += extent.NumberOfBlocks;
        return {free, live};
    }
    // The free blocks of the fresh volume (its old files, written past the driver, take none).
    std::uint64_t totalBlocks() const { return m_total; }

    std::string m_kesto;
    std::unique_ptr<FlushClipTarget> m_target;
    std::vector<std::unique_ptr<FlushBytesWriter>> m_writers;
    std::uint64_t m_total = 0;
    std::uint64_t m_oldLive = 0; // what the driver reports for files written past it
};

const std::map<std::string, std::string> kOldFiles = {
    {"INDEX.XML", "old index"},   {"INDEX.BUP", "old index"},         {"ALIAS.XML", "old alias"},
    {"ALIAS.BUP", "old alias"},   {"CLPR/C0001/C0001C01.SMI", "old clip information, longer than the new"},
};

// The new files: DISCMETA.XML has no old file.
const std::map<StreamWriterType, std::string> kNewWriters = {
    {STREAM_WRITER_INDEX, std::string(5000, 'i')},
    {STREAM_WRITER_ALIAS, "new alias"},
    {STREAM_WRITER_DISC_META, std::string(70000, 'd')},
    {STREAM_WRITER_CLIP_INFO, "new info"},
};

const std::map<std::string, std::string> kNewFiles = {
    {"INDEX.XML", std::string(5000, 'i')}, {"INDEX.BUP", std::string(5000, 'i')},
    {"ALIAS.XML", "new alias"},            {"ALIAS.BUP", "new alias"},
    {"DISCMETA.XML", std::string(70000, 'd')}, {"CLPR/C0001/C0001C01.SMI", "new info"},
};

TEST_F(ProviderFlushTest, StoredWritersReplaceTheirFilesWithTheOldDatesAndNoTemporaryName)
{
    volume({}, kOldFiles);
    NRTMetaFileProvider& p = provider(kNewWriters, m_root);
    // A writer that never stored is not written.
    FlushBytesWriter discInfo(STREAM_WRITER_DISC_INFO);
    ASSERT_EQ(discInfo.create(p), 0u);
    EXPECT_FALSE(discInfo.getImpl()->isStored());

    ASSERT_EQ(p.flush(), 0u);
    EXPECT_EQ(contents(), kNewFiles);
    for (const char* name : {"INDEX.XML", "INDEX.BUP", "ALIAS.XML", "ALIAS.BUP", "CLPR/C0001/C0001C01.SMI"})
        EXPECT_EQ(mtime(name), kOldTime) << name;
    EXPECT_EQ(p.getImpl()->checkNrtFileWriteComplete(0), 0u);
    const auto afterFirst = blocks();
    EXPECT_EQ(afterFirst.first, totalBlocks() - afterFirst.second);

    // A second update frees the blocks of the files it replaces.
    m_writers.clear();
    destroyNRTMetaFileProvider();
    NRTMetaFileProvider& q = provider({{STREAM_WRITER_INDEX, "short"}, {STREAM_WRITER_DISC_META, "meta"}}, m_root);
    ASSERT_EQ(q.flush(), 0u);
    std::map<std::string, std::string> second = kNewFiles;
    second["INDEX.XML"] = second["INDEX.BUP"] = "short";
    second["DISCMETA.XML"] = "meta";
    EXPECT_EQ(contents(), second);
    const auto afterSecond = blocks();
    EXPECT_EQ(afterSecond.first, totalBlocks() - afterSecond.second);
    EXPECT_LT(afterSecond.second, afterFirst.second);

    // A file shortened outside the flush is reported.
    std::ofstream(m_kesto + "ALIAS.XML", std::ios::trunc) << "x";
    EXPECT_EQ(q.getImpl()->checkNrtFileWriteComplete(0), 0u); // the second flush did not write it
    std::ofstream(m_kesto + "INDEX.BUP", std::ios::trunc) << "x";
    EXPECT_EQ(q.getImpl()->checkNrtFileWriteComplete(0), 0x84000015u);
}

TEST_F(ProviderFlushTest, WithoutAVolumePathNothingIsWritten)
{
    volume({}, kOldFiles);
    NRTMetaFileProvider& p = provider(kNewWriters, "");
    EXPECT_EQ(p.flush(), 0u);
    EXPECT_EQ(p.enterPrivilegedMode(), 0u);
    EXPECT_EQ(p.getImpl()->checkNrtFileWriteComplete(0), 0u);
    EXPECT_EQ(contents(), kOldFiles);
}

TEST_F(ProviderFlushTest, PrivilegedModeFollowsTheVolumeAndEndsWithTheProvider)
{
    const struct {
        const char* settings;
        KQE_RESULT result;
    } rows[] = {
        {"medium_type=0x53", 0},
        {"medium_type=0x53\nwrite_protect_flags=2", 0x88000013},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.settings);
        volume({row.settings}, {});
        NRTMetaFileProvider& p = provider({}, m_root);
        EXPECT_EQ(p.enterPrivilegedMode(), row.result);
        EXPECT_EQ(m_target->getRvfsCtrlVolume()->isEnterPrivilegedMode(), row.result == 0);
        EXPECT_EQ(p.enterPrivilegedMode(), row.result);
        destroyNRTMetaFileProvider();
        EXPECT_FALSE(m_target->getRvfsCtrlVolume()->isEnterPrivilegedMode());
        EXPECT_EQ(RvfsCtrlVolume::openHandles(), 0);
    }
}

TEST_F(ProviderFlushTest, ARefusedBlockAllocationAnywhereLeavesTheOldFiles)
{
    int failures = 0;
    for (int k = 1; k < 50; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        volume({"fail=ADD_FILE_ALLOCATION:28@" + std::to_string(k)}, kOldFiles);
        NRTMetaFileProvider& p = provider(kNewWriters, m_root);
        const KQE_RESULT result = p.flush();
        const auto free = blocks();
        if (result == 0) {
            EXPECT_EQ(contents(), kNewFiles);
            EXPECT_EQ(free.first, totalBlocks() - free.second);
            break;
        }
        ++failures;
        EXPECT_EQ(result, 0x8400001Cu);
        IOErrorInfo error;
        p.getLastError(error);
        EXPECT_EQ(error.errorCode, 0x8400001C);
        EXPECT_NE(error.writerType, 0);
        EXPECT_EQ(contents(), kOldFiles);
        // Every block handed to a removed copy is free again.
        EXPECT_EQ(free, std::make_pair(totalBlocks(), m_oldLive));
    }
    // At least one refusal per file: the clip information, the index and alias pairs, the disc meta.
    EXPECT_GE(failures, 6);
}

TEST_F(ProviderFlushTest, AFailureAfterTheSetAsidesLeavesOnlyStepNames)
{
    // ALIAS.XML cannot be deleted (a folder holds its name with a file inside).
    std::map<std::string, std::string> old = kOldFiles;
    old.erase("ALIAS.XML");
    volume({}, old);
    std::system(("mkdir -p '" + m_kesto + "ALIAS.XML' && touch '" + m_kesto + "ALIAS.XML/x'").c_str());
    NRTMetaFileProvider& p = provider(kNewWriters, m_root);
    EXPECT_EQ(p.flush(), 0x84000017u);
    IOErrorInfo error;
    p.getLastError(error);
    EXPECT_EQ(error.writerType, STREAM_WRITER_ALIAS);

    // Each final name holds its old or its whole new content; the rest are "~" and "$" names.
    for (const auto& entry : contents()) {
        const std::string& name = entry.first;
        const std::string base = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
        if (base[0] == '~' || base[0] == '$') {
            const std::string final = name.substr(0, name.size() - base.size()) + base.substr(1);
            EXPECT_TRUE(entry.second == (base[0] == '~' ? kNewFiles.at(final) : kOldFiles.at(final))) << name;
            continue;
        }
        EXPECT_TRUE(entry.second == kNewFiles.at(name) || (old.count(name) && entry.second == old.at(name)))
            << name;
    }
    const std::map<std::string, std::string> now = contents();
    EXPECT_EQ(now.at("$INDEX.XML"), "old index");
    EXPECT_EQ(now.at("INDEX.XML"), kNewFiles.at("INDEX.XML"));
    EXPECT_EQ(now.at("~ALIAS.XML"), "new alias");
    EXPECT_EQ(now.at("~DISCMETA.XML"), kNewFiles.at("DISCMETA.XML"));
}

// A disc information file whose new copy cannot be made fails the flush: every old file stays.
TEST_F(ProviderFlushTest, AFailedDiscInformationCopyLeavesTheOldFiles)
{
    std::map<std::string, std::string> old = kOldFiles;
    old["DISCINFO.XML"] = old["DISCINFO.BUP"] = "old disc information";
    volume({}, old);
    std::system(("mkdir -p '" + m_kesto + "~DISCINFO.XML/x'").c_str());
    std::map<StreamWriterType, std::string> writers = kNewWriters;
    writers[STREAM_WRITER_DISC_INFO] = "new disc information";
    NRTMetaFileProvider& p = provider(writers, m_root);
    EXPECT_EQ(p.flush(), 0x84000016u);
    IOErrorInfo error;
    p.getLastError(error);
    EXPECT_EQ(error.writerType, STREAM_WRITER_DISC_INFO);
    EXPECT_EQ(contents(), old);
}

} // namespace
