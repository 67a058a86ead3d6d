// Metadata file provider: one per thread, permitted writers per write type, last error, paths;
// file buffers and names.
#include <NRTFileIO/NRTMetaFileProvider.h>

#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <NRTFileIO/UpdateFileBase.h>

#include <gtest/gtest.h>

#include <NALOKQE/OBase.h>

namespace {

// A write target whose folders the test chooses.
class TestTarget : public OBase {
public:
    // The base path given here is what getBasePath() answers, so a test picks its spelling, with
    // or without a trailing slash, whatever OBase itself was built with.
    explicit TestTarget(std::wstring basePath) : OBase(L"/vol", L"", 1, 0, 2, 1), m_base(std::move(basePath)) {}
    std::wstring getBasePath() const override { return m_base; }
    std::wstring getTargetId() const override { return L"C0007"; }
    std::wstring getTargetFolderPath() const override { return L"/vol/KESTO/CLPR/C0007/"; }

private:
    std::wstring m_base;
};

// The smallest facade: binds with its type and records the result of its store.
class TestWriter : public NRTMetaStreamWriter {
public:
    // The stored result has no effect on create(); only store() hands it on, so a writer with a
    // failing result still binds normally.
    explicit TestWriter(StreamWriterType type, KQE_RESULT storeResult = 0) : m_type(type), m_storeResult(storeResult) {}
    NRTMetaStreamWriterImpl* getImpl() override { return &m_impl; }
    KQE_RESULT create(NRTMetaFileProvider& provider) override { return createFor(provider, m_type); }
    // Nothing is written: record() gets the canned result with the writer's type and passes the
    // result back. A nonzero one becomes the provider's last error.
    KQE_RESULT store() override { return record(m_storeResult, m_type); }
    void destroy() override {}

private:
    StreamWriterType m_type;
    KQE_RESULT m_storeResult;
    NRTMetaStreamWriterImpl m_impl;
};

// The provider belongs to the thread, not to the fixture, so one left by a test that ended early
// would make the next make() return null. TearDown also runs after tests that destroyed theirs
// already, so destroying with none present must stay harmless.
class ProviderTest : public ::testing::Test {
protected:
    void TearDown() override { destroyNRTMetaFileProvider(); }

    // The target goes in by address. Callers keep it alive until the provider is destroyed, as
    // FilePaths does with its local one.
    NRTMetaFileProvider* make(unsigned writeType, TestTarget& target)
    {
        NRTMetaFileProviderParameter parameter;
        parameter.base = &target;
        parameter.writeType = writeType;
        std::wcscpy(parameter.targetId, L"C0007");
        return createNRTMetaFileProvider(parameter);
    }

    TestTarget target{L"/vol/KESTO/CLPR"};
};

TEST_F(ProviderTest, OneProviderPerThread)
{
    NRTMetaFileProvider* first = make(0, target);
    ASSERT_TRUE(first);
    // The refused second call leaves the first provider usable, as the calls below it show.
    EXPECT_EQ(make(0, target), nullptr);
    EXPECT_EQ(first->flush(), 0u); // no writer stored
    // "/vol" is no mounted volume.
    EXPECT_EQ(first->enterPrivilegedMode(), 0x88000010u);
    destroyNRTMetaFileProvider();
    EXPECT_TRUE(make(3, target));
}

// Updates of two volumes run at once on two threads, and a child forked while a thread of its
// parent holds a provider makes its own: each has a provider of its own, and the updaters of each
// take their folders from their thread's.
TEST_F(ProviderTest, EachThreadAndAForkedChildHasItsOwn)
{
    TestTarget other{L"/other/KESTO/CLPR"};
    std::mutex mutex;
    std::condition_variable changed;
    // Both flags are read and written under the mutex. The two result flags after them are written
    // by the holder thread and read only after join(), which orders those accesses.
    bool held = false;
    bool done = false;
    bool madeOnThread = false;
    bool ownUpdaters = false;
    std::thread holder([&] {
        NRTMetaFileProvider* provider = make(0, other);
        madeOnThread = provider != nullptr;
        ownUpdaters = provider && UpdateFileBase::getProviderImpl() == provider->getImpl();
        std::unique_lock<std::mutex> lock(mutex);
        held = true;
        changed.notify_all();
        // Keeps this thread's provider alive while the main thread makes its own and forks. The
        // predicate covers a spurious wakeup and a notification sent before the wait began.
        changed.wait(lock, [&] { return done; });
        lock.unlock();
        // Must run on this thread: the fixture's TearDown runs on the main thread and reaches only
        // that thread's provider.
        destroyNRTMetaFileProvider();
    });
    {
        // Without this wait the main thread might make its provider before the other exists, and
        // the test would prove nothing about two at once.
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return held; });
    }
    NRTMetaFileProvider* mine = make(0, target);
    // EXPECT rather than ASSERT until the join: an early return would destroy a joinable
    // std::thread, which terminates the process.
    EXPECT_NE(mine, nullptr);
    EXPECT_EQ(UpdateFileBase::getProviderImpl(), mine ? mine->getImpl() : nullptr);
    // The main thread gives up its provider before the fork, so the child starts with none of its
    // own while the holder thread still has one.
    destroyNRTMetaFileProvider();
    EXPECT_EQ(UpdateFileBase::getProviderImpl(), nullptr);

    const pid_t child = ::fork();
    // The child reports through its exit code, since a failed expectation there would not reach
    // the parent. _exit skips the exit handlers and buffered output inherited from the parent.
    if (child == 0) {
        NRTMetaFileProvider* own = make(14, target);
        ::_exit(own != nullptr && UpdateFileBase::getProviderImpl() == own->getImpl() ? 0 : 1);
    }
    // Starts at -1 so that a failed fork is noticed: waitpid(-1) with no child also returns -1 and
    // equals child, but the untouched status does not count as a normal exit.
    int status = -1;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    {
        // Setting the flag under the mutex keeps the holder from missing it between testing its
        // predicate and going to sleep.
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
        changed.notify_all();
    }
    holder.join();
    EXPECT_TRUE(madeOnThread);
    EXPECT_TRUE(ownUpdaters);
}

TEST_F(ProviderTest, WriteTypesPermitTheirWriters)
{
    struct Case {
        unsigned writeType;
        StreamWriterType type;
        bool permitted;
    };
    // Permission depends on the pair, not on the writer alone: the index writer passes under write
    // type 3 but is refused under 12 and 17.
    const Case cases[] = {
        {3, STREAM_WRITER_INDEX, true},          {3, STREAM_WRITER_ALIAS, false},
        {12, STREAM_WRITER_GENERAL_META, true},  {12, STREAM_WRITER_INDEX, false},
        {17, STREAM_WRITER_INDEX, false},        {0, STREAM_WRITER_CLIP_INFO, true},
        {0, STREAM_WRITER_CLIP_NRT_META, true},  {0, STREAM_WRITER_DISC_META, false},
        {14, STREAM_WRITER_COMPONENT_INFO, true}, {9, STREAM_WRITER_DISC_META, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "write type " << c.writeType << ", writer " << int(c.type));
        NRTMetaFileProvider* provider = make(c.writeType, target);
        ASSERT_TRUE(provider);
        IOErrorInfo error;
        provider->getLastError(error);
        EXPECT_EQ(error.writerType, 0);
        EXPECT_EQ(error.errorCode, 0);

        TestWriter writer(c.type);
        // A refusal shows in four places: the returned code, a writer left without a provider, the
        // last error with the writer's type, and an empty slot for that type.
        EXPECT_EQ(writer.create(*provider), c.permitted ? 0u : 0x84000001u);
        EXPECT_EQ(writer.getProvider(), c.permitted ? provider : nullptr);
        provider->getLastError(error);
        EXPECT_EQ(error.writerType, c.permitted ? 0 : c.type);
        EXPECT_EQ(error.errorCode, c.permitted ? 0 : 0x84000001);
        EXPECT_EQ(provider->getImpl()->getStreamWriter(c.type), c.permitted ? &writer : nullptr);
        // The write type is fixed when the provider is made, and make() returns null while one
        // exists, so each row needs this.
        destroyNRTMetaFileProvider();
    }
}

TEST_F(ProviderTest, FirstWriterOfATypeStaysRegisteredAndFailuresBecomeTheLastError)
{
    NRTMetaFileProvider* provider = make(0, target);
    ASSERT_TRUE(provider);
    TestWriter first(STREAM_WRITER_INDEX);
    TestWriter second(STREAM_WRITER_INDEX, 0x8400000f);
    ASSERT_EQ(first.create(*provider), 0u);
    // A second writer of a taken type still succeeds and is bound, but the lookup keeps answering
    // the first. Its failing store() below reaches the same last error.
    ASSERT_EQ(second.create(*provider), 0u);
    EXPECT_EQ(provider->getImpl()->getStreamWriter(STREAM_WRITER_INDEX), &first);

    EXPECT_EQ(first.store(), 0u);
    EXPECT_EQ(second.store(), 0x8400000fu);
    IOErrorInfo error;
    provider->getLastError(error);
    EXPECT_EQ(error.writerType, STREAM_WRITER_INDEX);
    EXPECT_EQ(error.errorCode, 0x8400000f);
    EXPECT_EQ(first.store(), 0u); // success leaves the last failure
    provider->getLastError(error);
    EXPECT_EQ(error.errorCode, 0x8400000f);
}

TEST_F(ProviderTest, FilePaths)
{
    for (const wchar_t* base : {L"/vol/KESTO/CLPR", L"/vol/KESTO/CLPR/"}) {
        TestTarget t{base};
        NRTMetaFileProvider* provider = make(0, t);
        ASSERT_TRUE(provider);
        const NRTMetaFileProviderImpl& impl = *provider->getImpl();
        // Both spellings of the base must give exactly one trailing slash, or the paths built on
        // it would differ.
        EXPECT_EQ(impl.getBasePath(), L"/vol/KESTO/CLPR/");
        EXPECT_EQ(impl.getClipInfoFilePath(), "/vol/KESTO/CLPR/C0007/C0007C01.SMI");
        EXPECT_EQ(impl.getClipNrtMetaFilePath(), "/vol/KESTO/CLPR/C0007/C0007M01.XML");
        EXPECT_EQ(impl.getPicturePointerFilePath(), "/vol/KESTO/CLPR/C0007/C0007I01.PPN");
        // "INDEX.XML" has 9 characters, so dropping them leaves the folder with its slash. The
        // checks below thus show that the files share one folder, without stating which.
        const std::string kesto = std::string(impl.getIndexFilePath(true)).substr(0, impl.getIndexFilePath(true).size() - 9);
        EXPECT_EQ(impl.getIndexFilePath(false), kesto + "INDEX.BUP");
        EXPECT_EQ(impl.getAliasFilePath(), kesto + "ALIAS.XML");
        EXPECT_EQ(impl.getDiscMetaFilePath(), kesto + "DISCMETA.XML");
        destroyNRTMetaFileProvider();
    }
}

TEST(FileBufferTest, StoredBytesAreSharedWithCopiesAndNamesCarryTheirBackup)
{
    FileBuffer stored;
    const unsigned char bytes[] = {1, 2, 3};
    stored.store(bytes, sizeof bytes);
    FileBuffer copy = stored;
    EXPECT_EQ(copy.getBuffer(), stored.getBuffer());
    // Releasing drops only this object's hold on the bytes and keeps its size at 3, so a nonzero
    // size does not prove there are bytes to read. The copy still holds them.
    stored.relBuffer();
    EXPECT_EQ(stored.getBuffer(), nullptr);
    EXPECT_EQ(stored.getBufferSize(), 3u);
    ASSERT_TRUE(copy.getBuffer());
    EXPECT_EQ(copy.getBuffer()[2], 3);

    FileName name;
    name.m_baseName = L"ALIAS";
    name.m_extension = L"XML";
    EXPECT_EQ(name.getFullFileName(), L"ALIAS.XML");
    // The backup name swaps the extension for BUP, although m_extension is XML.
    EXPECT_EQ(name.getFullFileNameBakup(), L"ALIAS.BUP");
}

} // namespace
