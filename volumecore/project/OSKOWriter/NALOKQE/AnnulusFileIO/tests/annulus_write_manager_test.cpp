// The annulus write manager and its writer thread: collection of one annulus of every file, the
// header and footer requests, the bounded queue that throttles a recording, the pool of annulus
// records, the last error and the capture hook that sees what the thread would write.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <AnnulusFileIO/AnnulusWriteManager.h>
#include <NALOKQE/Event.h>
#include <NALOKQE/NALOKQEMasterMetadata.h>
#include <NALOKQE/PictureManager.h>

namespace {

using namespace AnnulusFileIO;
using Bytes = std::vector<std::uint8_t>;

// Files assembled from the captured writes, by name.
struct Capture {
    // Taken in the hook, which runs on the writer thread. The tests read `files` and `order`
    // without it, so they do that only after destroyWriter() has ended the writing.
    std::mutex lock;
    std::map<std::string, Bytes> files;
    std::vector<std::string> order;  // kind letter and name of each write

    // The hook keeps a raw `this`, so the Capture has to outlive the writing. The tests declare it
    // before the manager, which therefore is destroyed first.
    void install()
    {
        setWriteCaptureHook([this](const CapturedWrite& w) {
            std::lock_guard<std::mutex> guard(lock);
            Bytes& file = files[w.fileName];
            // Grows and never shrinks, because writes do not arrive in file order. The video's
            // first body write has offset 4096 and size 4900, which makes the file 8996 bytes; the
            // first 4096 stay zero until the header is written at the end.
            if (file.size() < static_cast<std::size_t>(w.offset + w.size))
                file.resize(static_cast<std::size_t>(w.offset + w.size));
            std::memcpy(file.data() + w.offset, w.data, static_cast<std::size_t>(w.size));
            // The kind indexes the string: 0 gives H, 1 gives B and 2 gives F, so a body write to
            // V01.MXF is logged as "BV01.MXF".
            order.push_back(std::string(1, "HBF"[w.kind]) + w.fileName);
        });
    }
    ~Capture() { setWriteCaptureHook(nullptr); }
};

AnnulusWriteParameter parameter()
{
    AnnulusWriteParameter p;
    p.basePath = L"";
    p.targetId = L"C0001";
    return p;
}

// One essence file as its stream writer would produce it: header reserved first, body elements,
// an annulus end after every `perAnnulus` bytes, footer and header at the end.
struct FileFeed {
    // Borrowed from the manager that made it; a feed does not delete it.
    AnnulusFileWriter* writer;
    // Stays mapped from the opening of the file until its close, when it is filled and given back.
    MappingDescriptor header;
    // A copy of each byte put so far. It serves as the expected content, and its size is the
    // stream position at which an annulus can be divided.
    Bytes body;
    // Running counter behind the byte pattern, multiplied by 7 and cut to 8 bits: 1 gives 7, 2
    // gives 14, 37 gives 3. It carries on across calls and starts differently per file, so bytes
    // that are lost, repeated or sent to the wrong file show up in the comparison.
    int value;

    // Maps room for one element, fills it and gives it back. A refused mapping returns before
    // `body` is touched, so the expected bytes stay in step with the writer.
    KQE_RESULT put(long long size)
    {
        MappingDescriptor d;
        KQE_RESULT r = writer->mapViewOfBody(size, d);
        if (r != 0)
            return r;
        for (long long i = 0; i < size; ++i) {
            d.address[i] = static_cast<std::uint8_t>(value++ * 7);
            body.push_back(d.address[i]);
        }
        return writer->unmapViewOfBody(d);
    }
    // Ends the annulus at the last byte put. The position passed is the total since the start of
    // the body, not the size of this annulus, and nothing is left to carry over.
    KQE_RESULT divide()
    {
        int number = 0;
        return writer->divideAllocationOfBody(static_cast<long long>(body.size()), number);
    }
    // Returns a copy of what it wrote, because the descriptor's memory is given back by the unmap
    // that follows.
    Bytes fill(MappingDescriptor& d, std::uint8_t byte)
    {
        std::memset(d.address, byte, static_cast<std::size_t>(d.size));
        return Bytes(d.address, d.address + d.size);
    }
};

TEST(AnnulusWriteManager, ARecordingReachesTheCaptureAsWholeFilesInOrder)
{
    Capture capture;
    capture.install();
    AnnulusWriteManager manager;
    ASSERT_EQ(0u, manager.create(parameter()));
    // The order matters further down: `names` is matched by index, entry 0 is the video and entry
    // 3 the real-time metadata.
    std::vector<FileFeed> feeds = {
        {manager.createVideoFileWriter(), {}, {}, 1},
        {manager.createAudioFileWriter(1), {}, {}, 2},
        {manager.createAudioFileWriter(2), {}, {}, 3},
        {manager.createRTMetaFileWriter(), {}, {}, 4},
    };
    const char* names[] = {"V01.MXF", "A01.MXF", "A02.MXF", "R01.BIM"};
    for (FileFeed& f : feeds) {
        ASSERT_EQ(0u, f.writer->createFile());
        ASSERT_EQ(0u, f.writer->mapViewOfHeader(4096, f.header));
    }
    EXPECT_EQ(3, manager.getAvailableBufferNumber());
    // Five annuli of unequal sizes; the video's elements run past each annulus end.
    for (int annulus = 0; annulus < 5; ++annulus) {
        // The video is divided last, so its call completes the collection of each annulus. The
        // bodies are still written in file index order, which the check on `first` proves.
        for (std::size_t i = 1; i < feeds.size(); ++i) {
            ASSERT_EQ(0u, feeds[i].put(300 + 10 * annulus + static_cast<long long>(i)));
            ASSERT_EQ(0u, feeds[i].divide());
        }
        ASSERT_EQ(0u, feeds[0].put(5000 + annulus));
        // A position that leaves the last 100 bytes for the next annulus. The first put makes the
        // body 5000 bytes and ends at 4900; the second makes it 10001 and ends at 9901, so annulus
        // 2 holds 100 carried bytes and 4901 new ones.
        const long long end = static_cast<long long>(feeds[0].body.size()) - 100;
        int number = 0;
        ASSERT_EQ(0u, feeds[0].writer->divideAllocationOfBody(end, number));
        // Annulus numbers start at 1.
        EXPECT_EQ(annulus + 1, number);
    }
    // The close: the video's carried 100 bytes end the body; the others end with an empty annulus.
    for (FileFeed& f : feeds)
        ASSERT_EQ(0u, f.divide());
    std::map<std::string, Bytes> expected;
    for (std::size_t i = 0; i < feeds.size(); ++i) {
        FileFeed& f = feeds[i];
        Bytes footer;
        // Entry 3 has no footer, so its expected file is just header and body.
        if (i != 3) {
            MappingDescriptor d;
            ASSERT_EQ(0u, f.writer->mapViewOfFooter(4096, d));
            footer = f.fill(d, static_cast<std::uint8_t>(0xF0 + i));
            ASSERT_EQ(0u, f.writer->unmapViewOfFooter(d));
        }
        // The header is filled last although it stands first in the file, so `file` starts with it
        // and the body and footer are appended after it.
        Bytes file = f.fill(f.header, static_cast<std::uint8_t>(0xE0 + i));
        ASSERT_EQ(0u, f.writer->unmapViewOfHeader(f.header));
        EXPECT_EQ(0u, f.writer->closeFile()) << names[i];
        file.insert(file.end(), f.body.begin(), f.body.end());
        file.insert(file.end(), footer.begin(), footer.end());
        expected[names[i]] = file;
    }
    // Ends the writer thread with the queued requests written; the capture is complete and can be
    // read only after this.
    manager.destroyWriter();
    LastErrorInfo error;
    EXPECT_EQ(0u, manager.getLastError(error));
    EXPECT_EQ(0u, error.code);
    // The same count as before the first annulus, so no buffer was lost during the recording.
    EXPECT_EQ(3, manager.getAvailableBufferNumber());

    ASSERT_EQ(4u, capture.files.size());
    for (const auto& e : expected) {
        EXPECT_EQ(e.second.size(), capture.files[e.first].size()) << e.first;
        // Compared as a boolean, so that a mismatch names the file without printing thousands of
        // bytes.
        EXPECT_TRUE(e.second == capture.files[e.first]) << e.first;
    }
    // Five annuli of four files and the video's last one (empty annuli write nothing), then the
    // footers of three files, then the headers of four.
    ASSERT_EQ(5u * 4 + 1 + 3 + 4, capture.order.size());
    const std::vector<std::string> first = {"BR01.BIM", "BA01.MXF", "BA02.MXF", "BV01.MXF"};
    EXPECT_EQ(first, std::vector<std::string>(capture.order.begin(), capture.order.begin() + 4))
        << "body writes follow the file index";
    EXPECT_EQ("BV01.MXF", capture.order[20]);
    EXPECT_EQ('F', capture.order[21][0]);
    EXPECT_EQ('H', capture.order[24][0]);
}

// No body is written here, so the log holds nothing but the header and footer writes, and a
// request posted twice would show as extra entries.
TEST(AnnulusWriteManager, HeaderAndFooterRequestsWaitForEveryFile)
{
    Capture capture;
    capture.install();
    AnnulusWriteManager manager;
    ASSERT_EQ(0u, manager.create(parameter()));
    AnnulusFileWriter* writers[] = {manager.createVideoFileWriter(), manager.createAudioFileWriter(1),
                                    manager.createAudioFileWriter(2), manager.createRTMetaFileWriter()};
    MappingDescriptor headers[4];
    for (int i = 0; i < 4; ++i) {
        writers[i]->createFile();
        ASSERT_EQ(0u, writers[i]->mapViewOfHeader(16, headers[i]));
        // A different byte per file, so that a header written to the wrong file can be told apart.
        std::memset(headers[i].address, 0x10 + i, 16);
    }
    // Footers: the third (real-time metadata has none) posts the request.
    for (int i = 0; i < 3; ++i) {
        MappingDescriptor d;
        ASSERT_EQ(0u, writers[i]->mapViewOfFooter(8, d));
        std::memset(d.address, 0x20 + i, 8);
        ASSERT_EQ(0u, writers[i]->unmapViewOfFooter(d));
    }
    // Headers: the same one twice counts once; the fourth distinct one posts the request.
    ASSERT_EQ(0u, writers[0]->unmapViewOfHeader(headers[0]));
    ASSERT_EQ(0u, writers[0]->unmapViewOfHeader(headers[0]));
    ASSERT_EQ(0u, writers[1]->unmapViewOfHeader(headers[1]));
    ASSERT_EQ(0u, writers[2]->unmapViewOfHeader(headers[2]));
    ASSERT_EQ(0u, writers[3]->unmapViewOfHeader(headers[3]));
    // Given again after the request: only its slot changes, nothing more is posted.
    ASSERT_EQ(0u, writers[1]->unmapViewOfHeader(headers[1]));
    manager.destroyWriter();

    // Seven entries although unmapViewOfHeader is called six times: the repeated calls add none.
    // Within a request the video comes first, unlike the body writes, where the real-time metadata
    // leads.
    std::vector<std::string> expected = {"FV01.MXF", "FA01.MXF", "FA02.MXF", "HV01.MXF", "HA01.MXF", "HA02.MXF", "HR01.BIM"};
    EXPECT_EQ(expected, capture.order);
    // 16 bytes in total: the 8 footer bytes were written earlier and are covered by the header.
    EXPECT_EQ(Bytes(16, 0x11), capture.files["A01.MXF"]);
}

TEST(AnnulusWriteManager, WritersAreMadeOnceAndAudioChannelsCountTheHighest)
{
    AnnulusWriteManager manager;
    // Channel 3 is made first, with no channel 1 or 2 before it. The channel count is the highest
    // number asked for, not the number of writers, so making channel 1 later leaves it at 3.
    AnnulusFileWriter* three = manager.createAudioFileWriter(3);
    ASSERT_NE(nullptr, three);
    EXPECT_EQ(3, manager.getImpl()->getNumAudioChannel());
    // File indexes are 0 for the sub stream, 1 for the real-time metadata, channel + 1 for audio
    // and 10 for the video.
    EXPECT_EQ(3 + 1, three->getImpl()->getFileIndex());
    EXPECT_EQ("A03.MXF", three->getImpl()->getAdditionalFilename());
    EXPECT_EQ(three, manager.createAudioFileWriter(3));
    manager.createAudioFileWriter(1);
    EXPECT_EQ(3, manager.getImpl()->getNumAudioChannel());
    // Channel 9 would get index 9 + 1 = 10, which belongs to the video.
    EXPECT_EQ(nullptr, manager.createAudioFileWriter(9));
    EXPECT_EQ(nullptr, manager.createAudioFileWriter(0));
    EXPECT_EQ(manager.createVideoFileWriter(), manager.createVideoFileWriter());
    EXPECT_EQ(10, manager.createVideoFileWriter()->getImpl()->getFileIndex());
    EXPECT_EQ(1, manager.createRTMetaFileWriter()->getImpl()->getFileIndex());
    EXPECT_EQ(0, manager.createSubStreamFileWriter()->getImpl()->getFileIndex());

    // Before create: an annulus is refused, a header ignored, the remaining size is 0.
    HeaderData header;
    EXPECT_EQ(0x81000005u, manager.getImpl()->notifyAnnulusComplete(nullptr));
    EXPECT_EQ(0u, manager.getImpl()->notifyHeaderComplete(header, 1));
    EXPECT_EQ(0, manager.getRemainingSize());

    ASSERT_EQ(0u, manager.create(parameter()));
    EXPECT_EQ(0x7FFFFFFFFFFFFFFFLL, manager.getRemainingSize());
    // A second create is refused and recorded as the last error, with the source file and line
    // that raised it.
    EXPECT_EQ(0x81000001u, manager.create(parameter()));
    LastErrorInfo error;
    manager.getLastError(error);
    EXPECT_EQ(0x81000001u, error.code);
    EXPECT_STREQ("AnnulusWriteManager.cpp", error.sourceFile);
    EXPECT_GT(error.line, 0);
    // The first recording still runs: an annulus of every file is collected.
    for (AnnulusFileWriter* w : {manager.createAudioFileWriter(1), three, manager.createVideoFileWriter(),
                                 manager.createRTMetaFileWriter(), manager.createSubStreamFileWriter()}) {
        w->createFile();
        int number = 0;
        // Position 0 with no body put gives each file an empty annulus, which still has to be
        // accepted.
        ASSERT_EQ(0u, w->divideAllocationOfBody(0, number));
    }
    EXPECT_EQ(3, manager.getAvailableBufferNumber());

    // Once the thread is stopped an annulus is refused rather than waiting for it.
    manager.destroyWriter();
    AnnulusFileWriter* video = manager.createVideoFileWriter();
    int number = 0;
    // The same code as before create: without a running thread nobody would take the annulus, and
    // waiting would never end.
    EXPECT_EQ(0x81000005u, video->divideAllocationOfBody(0, number));
}

TEST(AnnulusWriteManager, AnErrorOfTheAnnulusWritingEndsThePictureManagersWait)
{
    MasterMetadata::NALOKQEMasterMetadataEx metadata;
    // The picture manager is a global shared with other tests, so it is initialised before use and
    // again at the end, which clears the ended state this test causes.
    g_pictureManager.init(metadata);
    {
        AnnulusWriteManager manager;
        AnnulusFileWriter* audio = manager.createAudioFileWriter(1);
        MappingDescriptor d;
        // The descriptor was never mapped, so giving it back is an easy way to raise an error
        // inside a file writer.
        EXPECT_EQ(0x8200000au, audio->unmapViewOfBody(d));
        LastErrorInfo error;
        manager.getLastError(error);
        EXPECT_EQ(0x8200000au, error.code);
        EXPECT_STREQ("AnnulusFileWriter.cpp", error.sourceFile);
    }
    // Returns although no picture was processed: the error alone has ended the wait. It is still
    // in effect after the manager is gone.
    EXPECT_EQ(1, g_pictureManager.waitEnd());
    g_pictureManager.init(metadata);
}

// A record with one file's annulus, as the manager posts it.
AnnulusData* record(ThreadData& data, std::uint8_t byte)
{
    // Null once the records are used up.
    AnnulusData* r = data.getUnusedAnnulusData();
    if (!r)
        return nullptr;
    // Taking a record does not reserve it. Without this mark the next call would hand out the same
    // one.
    r->setUsed();
    std::uint8_t bytes[4] = {byte, byte, byte, byte};
    r->slot(kFileIndexVideo).copy(bytes, 4);
    r->slot(kFileIndexVideo).setAvailableData(true);
    return r;
}

TEST(AnnulusWriterThread, AThirdRequestWaitsUntilTheThreadTakesTheFirst)
{
    ThreadData data;
    WriterThread thread;
    // The limit is set to 2 and the thread is not begun yet, so two posts fill the queue and stay
    // there.
    thread.setQueueMax(2);
    ASSERT_EQ(0u, thread.initialize({}));
    ASSERT_TRUE(thread.postAnnulusWriteReq(record(data, 1)));
    ASSERT_TRUE(thread.postAnnulusWriteReq(record(data, 2)));
    AnnulusData* third = record(data, 3);
    // Both events stay set once signalled, so it does not matter whether the wait begins before or
    // after the signal.
    Util::Event started(true, false), posted(true, false);
    std::thread poster([&] {
        started.setEvent();
        thread.postAnnulusWriteReq(third);
        posted.setEvent();
    });
    // Makes sure the poster is running, so that the 200 ms below measure the blocked post and not
    // the start of the thread.
    ASSERT_TRUE(started.lock(INFINITE));
    EXPECT_FALSE(posted.lock(200)) << "the queue holds two requests and nobody takes them";
    ASSERT_TRUE(thread.beginThread(nullptr, 0, nullptr, 0));
    EXPECT_TRUE(posted.lock(INFINITE));
    poster.join();
    // The exit request queues behind the three annuli, which are handled first; the counter of 3
    // shows it.
    ASSERT_TRUE(thread.postExitReq());
    thread.waitForEndThread(INFINITE);
    EXPECT_EQ(3u, thread.getAnnulusCounter());
    for (int i = 0; i < kAnnulusDataCount; ++i)
        EXPECT_FALSE(data.annulusData(i).isUsed()) << "after the exit every record is back in the pool";
}

TEST(AnnulusWriterThread, APendingRecordReturnsWhenTheNextRequestIsHandled)
{
    ThreadData data;
    // `gate` stays open once set, so the second hook call passes straight through. `inHook` is
    // reset by the wait it releases, so each wait stands for a new hook call.
    Util::Event gate(true, false), inHook(false, false);
    std::atomic<int> hooks{0};
    // The hook refers to locals of this test, so it is removed below, after the thread has ended
    // and before they go out of scope.
    setWriteCaptureHook([&](const CapturedWrite& w) {
        ++hooks;
        EXPECT_EQ(4, w.size);
        inHook.setEvent();
        gate.lock(INFINITE);
    });
    WriterThread thread;
    thread.setQueueMax(2);
    ASSERT_EQ(0u, thread.initialize({}));
    ASSERT_TRUE(thread.beginThread(nullptr, 0, nullptr, 0));
    AnnulusData* first = record(data, 1);
    ASSERT_TRUE(thread.postAnnulusWriteReq(first));
    // Once this returns the first request is off the queue and its record is held by the thread.
    ASSERT_TRUE(inHook.lock(INFINITE));
    // The thread holds the first request; an unknown message is dropped without stopping it.
    ASSERT_TRUE(thread.postThreadMessage(new ThreadMsgBase(42)));
    AnnulusData* second = record(data, 2);
    ASSERT_TRUE(thread.postAnnulusWriteReq(second));
    gate.setEvent();
    ASSERT_TRUE(inHook.lock(INFINITE));
    ASSERT_TRUE(thread.postExitReq());
    thread.waitForEndThread(INFINITE);
    setWriteCaptureHook(nullptr);
    // One write per record, since just the video slot was filled.
    EXPECT_EQ(2, hooks.load());
    EXPECT_FALSE(first->isUsed());
    EXPECT_FALSE(second->isUsed());
    EXPECT_EQ(2u, thread.getAnnulusCounter());
}

TEST(AnnulusWriteManager, AStalledWriterThreadHoldsBackTheFourthAnnulusAndThePoolSuffices)
{
    Util::Event gate(true, false), inHook(false, false);
    std::atomic<int> bodies{0};
    setWriteCaptureHook([&](const CapturedWrite&) {
        // Stalls the first write only; the later ones are counted and pass.
        if (bodies++ == 0) {
            inHook.setEvent();
            gate.lock(INFINITE);
        }
    });
    AnnulusWriteManager manager;
    ASSERT_EQ(0u, manager.create(parameter()));
    AnnulusFileWriter* audio = manager.createAudioFileWriter(1);
    audio->createFile();
    // No header is mapped, so the four writes counted at the end are all bodies. Audio channel 1
    // is the one file of this recording, so each divide completes an annulus.
    FileFeed feed{audio, {}, {}, 0};
    // Annulus 1 stalls the thread in the hook; 2 and 3 fill the queue.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(0u, feed.put(64));
        ASSERT_EQ(0u, feed.divide());
        if (i == 0) {
            // Without this wait annulus 1 could still be in the queue when 2 is posted, and 3
            // would then block the test itself before the gate is opened.
            ASSERT_TRUE(inHook.lock(INFINITE));
        }
    }
    Util::Event started(true, false), done(true, false);
    std::thread producer([&] {
        started.setEvent();
        // Expectations rather than assertions: a failed ASSERT would leave the lambda before
        // `done` is set, and the test would wait for it forever.
        EXPECT_EQ(0u, feed.put(64));
        EXPECT_EQ(0u, feed.divide());
        done.setEvent();
    });
    ASSERT_TRUE(started.lock(INFINITE));
    // At this point one annulus is in the hook, two are queued and the fourth is held by the
    // producer, which together need the pool's four records.
    EXPECT_FALSE(done.lock(200)) << "the fourth annulus waits for the queue";
    gate.setEvent();
    EXPECT_TRUE(done.lock(INFINITE));
    producer.join();
    manager.destroyWriter();
    setWriteCaptureHook(nullptr);
    EXPECT_EQ(4, bodies.load());
    LastErrorInfo error;
    manager.getLastError(error);
    EXPECT_EQ(0u, error.code);
}

TEST(AnnulusWriterBase, BlocksAreWholeAndARefusalIsReported)
{
    class CountingManager : public USBManager {
    public:
        CountingManager() : USBManager(MEDIA_RE, MODE_CLIP) {}
        long long getRemainingSize() override { return 0; }
        bool nextCurrentBlock() override { return false; }
        // Reports the number of blocks asked for through the area, so the test can read the
        // rounding, and refuses from 100 blocks on.
        bool reservFreeBlock(std::uint32_t blocks, UsbBlockArea& area) override
        {
            area.m_numBlocks = blocks;
            return blocks < 100;
        }
        std::uint32_t getCurruentFreeBlock() override { return 0; }
        std::uint64_t getCurruentFreeBlockBytes() override { return 0; }
        bool isLeftOfMinimumFreeSpace(const std::size_t&, std::size_t&) override { return true; }
    };
    class Writer : public WriterBase {
    public:
        // Gives the test a way to set the protected member.
        void use(std::shared_ptr<USBManager> m) { m_usbManager = std::move(m); }
    } writer;
    writer.use(std::make_shared<CountingManager>());
    AnnulusWriteManager manager;
    writer.setWriteManagerImpl(manager.getImpl());
    // Bytes are rounded up to blocks of 2048: 2048 fits in one, 2049 needs two, and 0 needs none
    // and still succeeds.
    const std::pair<std::uint64_t, std::uint32_t> cases[] = {{1, 1}, {2048, 1}, {2049, 2}, {0, 0}};
    for (const auto& c : cases) {
        UsbBlockArea area;
        // Starts as true so that the check below proves the call clears it.
        bool rotation = true;
        EXPECT_EQ(0u, writer.getBlockFromBytes(c.first, area, rotation, true)) << c.first;
        EXPECT_EQ(c.second, area.m_numBlocks) << c.first;
        EXPECT_FALSE(rotation);
    }
    UsbBlockArea area;
    bool rotation = false;
    // 204800 bytes are exactly 100 blocks, the first count the manager refuses. The last argument
    // decides only whether the error reaches the write manager; the returned code is the same.
    EXPECT_EQ(0x82000002u, writer.getBlockFromBytes(100 * 2048, area, rotation, false));
    LastErrorInfo error;
    manager.getLastError(error);
    EXPECT_EQ(0u, error.code) << "not reported when asked not to";
    EXPECT_EQ(0x82000002u, writer.getBlockFromBytes(100 * 2048, area, rotation, true));
    manager.getLastError(error);
    EXPECT_EQ(0x82000002u, error.code);
}

} // namespace
