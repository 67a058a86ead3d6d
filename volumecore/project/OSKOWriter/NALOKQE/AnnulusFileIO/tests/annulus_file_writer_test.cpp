// Annulus file writers: lending header, body and footer memory, the three body buffers in rotation,
// annulus completion with the carry-over into the next buffer, and the errors they report.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include <AnnulusFileIO/AnnulusFileWriter.h>

namespace {

using namespace AnnulusFileIO;

// Records what a file writer reports; collects a complete annulus at once, as the manager does
// when the writer is the only file.
class RecordingManager : public WriteManagerBase {
public:
    std::wstring getContentsFolderPath() const override { return L""; }
    std::wstring getContentsID() const override { return L""; }
    KQE_RESULT notifyAnnulusComplete(AnnulusFileWriterImpl* writer) override
    {
        // Counts each report, collected or not, so tests that switch collecting off can still see
        // how many annuli were completed.
        ++annulusNotifications;
        // Asks only about the buffer whose turn it is, and takes at most one annulus per report. A
        // single unmap that finishes two annuli therefore fills two entries of collected only if
        // the writer reports twice.
        if (collect && writer->isAnnulusComplete(collectIndex)) {
            slot.reset();
            writer->collectAnnulusInfo(&slot, collectIndex);
            // The bytes are copied out because the same slot is reset and filled again for the
            // next annulus. Only dataSize bytes count; the buffer itself has room for a whole
            // body.
            collected.emplace_back(slot.buffer.begin(), slot.buffer.begin() + slot.dataSize);
            headerFlags.push_back(slot.header);
            // Follows the writer's three body buffers in rotation: 0, 1, 2, then 0 again.
            collectIndex = (collectIndex + 1) % 3;
        }
        // Returned after collecting, so a test that sets a refusal still has the annulus taken out
        // of its buffer.
        return annulusResult;
    }
    KQE_RESULT notifyHeaderComplete(const HeaderData& header, std::size_t fileIndex) override
    {
        // Keeps the address and size only, which lets a test check that the manager is handed the
        // very memory that was lent.
        headers.push_back({header.address, header.size});
        headerIndex = fileIndex;
        return 0;
    }
    KQE_RESULT notifyFooterComplete(const FooterData& footer, std::size_t) override
    {
        footers.push_back({footer.address, footer.size});
        return 0;
    }
    void setLastError(unsigned code, const char* sourceFile, int line) override
    {
        errors.push_back(code);
        errorFile = sourceFile;
        errorLine = line;
    }

    // Off, completed annuli stay in their buffers until the test calls collectAnnulusInfo itself;
    // it must be cleared before the first annulus completes.
    bool collect = true;
    KQE_RESULT annulusResult = 0;
    int collectIndex = 0;
    int annulusNotifications = 0;
    // Its room is set by the Fixture constructor, before the writer can report anything.
    AnnulusData::WriteData slot{BinaryBuffer::Owning};
    std::vector<std::vector<std::uint8_t>> collected;
    std::vector<bool> headerFlags;
    std::vector<std::pair<std::uint8_t*, long long>> headers, footers;
    // Starts at a number that is no file's index, so a header report that never arrives cannot
    // pass for one.
    std::size_t headerIndex = 99;
    std::vector<unsigned> errors;
    std::string errorFile;
    int errorLine = 0;
};

// A writer wired to a recording manager, with its file created and ready for mapping. It takes
// ownership of the writer passed in.
struct Fixture {
    explicit Fixture(AnnulusFileWriter* w, long long slotCapacity = kAudioBodyCapacity) : writer(w)
    {
        manager.slot.buffer.setSize(slotCapacity);
        writer->setManager(&manager);
        // The same index for every kind of writer, whatever file it stands for; the header test
        // expects to get this 3 back.
        writer->getImpl()->setFileIndex(3);
        writer->createFile();
    }
    // Maps, fills with a running byte pattern starting at value, unmaps.
    KQE_RESULT put(long long size, int value)
    {
        MappingDescriptor d;
        const KQE_RESULT mapped = writer->mapViewOfBody(size, d);
        // A refused mapping leaves nothing to unmap, so its code goes straight back; a caller of
        // put sees the refusal of either step.
        if (mapped != 0)
            return mapped;
        // The cast wraps the pattern every 256 bytes, so two starting values that differ by a
        // multiple of 256 give the same bytes.
        for (long long i = 0; i < size; ++i)
            d.address[i] = static_cast<std::uint8_t>(value + i);
        return writer->unmapViewOfBody(d);
    }
    std::unique_ptr<AnnulusFileWriter> writer;
    RecordingManager manager;
};

// The bytes that put writes for the same arguments, for comparison with what was collected.
std::vector<std::uint8_t> pattern(long long size, int value)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    for (long long i = 0; i < size; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value + i);
    return bytes;
}

TEST(AnnulusFileWriter, KindsNameTheirFilesAndSizeTheirBuffers)
{
    // The essence number is 0 for the sub-stream, 1 for real-time metadata, channel + 1 for audio
    // (channel 7 gives 8) and 10 for video; the file type is a separate numbering.
    struct Case {
        AnnulusFileWriter* writer;
        int channel;
        const char* name;
        int essence;
        int type;
        long long capacity;
    } cases[] = {
        {new SubStreamFileWriter, 0, "S01.MXF", 0, 3, 600064},
        {new RTMetaFileWriter, 0, "R01.BIM", 1, 0, 524288},
        {new AudioFileWriter, 7, "A07.MXF", 8, 2, 458752},
        {new VideoFileWriter, 0, "V01.MXF", 10, 1, 28598272},
    };
    for (const Case& c : cases) {
        // The default slot room is enough even for the video writer, because this test commits no
        // body bytes and so nothing is collected.
        Fixture f(c.writer);
        f.writer->getImpl()->setAudioChannel(c.channel);
        EXPECT_EQ(c.name, f.writer->getImpl()->getAdditionalFilename());
        EXPECT_EQ(c.type, f.writer->getImpl()->getFileType());
        IOErrorInfo info;
        EXPECT_EQ(0u, f.writer->getLastWriteError(info));
        EXPECT_EQ(c.essence, info.writerType) << c.name;
        EXPECT_EQ(0, info.errorCode);
        // The whole capacity fits in one mapping; one byte more does not.
        MappingDescriptor d;
        // The oversized request comes first: the full-size mapping after it also shows that a
        // refusal leaves no view lent, since a second mapping during a loan is refused.
        EXPECT_EQ(0x8200000fu, f.writer->mapViewOfBody(c.capacity + 1, d)) << c.name;
        ASSERT_EQ(0u, f.writer->mapViewOfBody(c.capacity, d)) << c.name;
        EXPECT_EQ(c.capacity, d.size);
        EXPECT_EQ(0u, f.writer->cancelLastMappingOfBody(d));
    }
}

TEST(AnnulusFileWriter, AnAnnulusCompletesWhenItsBytesAndItsEndHaveArrivedInEitherOrder)
{
    Fixture f(new AudioFileWriter);
    int number = 0;

    // Bytes first, then the end: the division completes it and carries the 100 bytes past it.
    ASSERT_EQ(0u, f.put(1000, 0));
    EXPECT_EQ(0, f.manager.annulusNotifications);
    // Of the 1000 bytes held, 0 to 899 form the annulus and 900 to 999 move on to the next buffer.
    // The number returned counts annuli from 1.
    ASSERT_EQ(0u, f.writer->divideAllocationOfBody(900, number));
    EXPECT_EQ(1, number);
    ASSERT_EQ(1u, f.manager.collected.size());
    EXPECT_EQ(pattern(900, 0), f.manager.collected[0]);
    EXPECT_TRUE(f.manager.headerFlags[0]) << "the file's first annulus carries its header";

    // End first, then the bytes: the unmap that reaches it completes it.
    ASSERT_EQ(0u, f.writer->divideAllocationOfBody(2000, number));
    EXPECT_EQ(2, number);
    ASSERT_EQ(0u, f.put(500, 100));
    EXPECT_EQ(1u, f.manager.collected.size());
    // Continues the previous pattern: its next value would be 600, and 600 and 344 are both 88
    // modulo 256. The first 500 bytes complete the annulus and the other 200 are carried on.
    ASSERT_EQ(0u, f.put(700, 344));
    ASSERT_EQ(2u, f.manager.collected.size());
    // The carried bytes were written at offsets 900 to 999 by the first put, whose values equal
    // their offsets modulo 256.
    std::vector<std::uint8_t> expected = pattern(100, 900);
    const std::vector<std::uint8_t> more = pattern(1000, 100);
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(expected, f.manager.collected[1]) << "the carried bytes lead the second annulus";
    EXPECT_FALSE(f.manager.headerFlags[1]);

    // The same offset again: a zero-length annulus, collected at once and empty.
    ASSERT_EQ(0u, f.writer->divideAllocationOfBody(2000, number));
    EXPECT_EQ(3, number);
    ASSERT_EQ(3u, f.manager.collected.size());
    EXPECT_TRUE(f.manager.collected[2].empty());

    // The 200 bytes past 2000 are still held: the footer warns, closeFile says incomplete.
    MappingDescriptor footer;
    EXPECT_EQ(0x02000001u, f.writer->mapViewOfFooter(64, footer));
    EXPECT_EQ(0x02000002u, f.writer->closeFile());
}

TEST(AnnulusFileWriter, AnEmptyAnnulusDeclaredAheadKeepsTheBytesCarriedIntoIt)
{
    Fixture f(new AudioFileWriter);
    int number = 0;
    // Both ends are declared before any byte arrives, so the annuli cover 0 to 100 and 100 to 100.
    // The one put of 150 bytes then completes both, and its last 50 bytes must pass over the empty
    // annulus into the third buffer.
    ASSERT_EQ(0u, f.writer->divideAllocationOfBody(100, number));
    ASSERT_EQ(0u, f.writer->divideAllocationOfBody(100, number));
    ASSERT_EQ(0u, f.put(150, 0));
    ASSERT_EQ(2u, f.manager.collected.size());
    EXPECT_EQ(pattern(100, 0), f.manager.collected[0]);
    EXPECT_TRUE(f.manager.collected[1].empty());
    ASSERT_EQ(0u, f.writer->divideAllocationOfBody(200, number));
    // Starts at 150 because the 50 carried bytes hold values 100 to 149; together they make the
    // 100 bytes of the third annulus.
    ASSERT_EQ(0u, f.put(50, 150));
    ASSERT_EQ(3u, f.manager.collected.size());
    EXPECT_EQ(pattern(100, 100), f.manager.collected[2]) << "the 50 bytes past 100 were not dropped";
}

TEST(AnnulusFileWriter, BytesPastAnAnnulusLandInTheNextBufferAndCanStillBeRewritten)
{
    Fixture f(new AudioFileWriter);
    // The rewrite needs the bytes still in the writer's buffers, so the manager must not take the
    // annulus when it completes.
    f.manager.collect = false;
    int number = 0;
    ASSERT_EQ(0u, f.put(1000, 0));
    ASSERT_EQ(0u, f.writer->divideAllocationOfBody(900, number));
    EXPECT_EQ(1, f.manager.annulusNotifications);
    EXPECT_TRUE(f.writer->getImpl()->isAnnulusComplete(0));
    EXPECT_FALSE(f.writer->getImpl()->isCleanBuffer(1)) << "100 bytes carried into buffer 1";

    // Bytes on either side of the annulus end, held in two buffers.
    const std::uint8_t patch[4] = {0xA0, 0xA1, 0xA2, 0xA3};
    // Offsets 898 and 899 are the last two bytes of buffer 0; 900 and 901 are the first two of
    // buffer 1.
    EXPECT_EQ(0u, f.writer->rewriteCommittedBody(898, patch, 4));
    // Would reach offset 1002 while only 1000 bytes are committed. It is refused as a whole,
    // although its first two bytes lie within range.
    EXPECT_EQ(0x82000001u, f.writer->rewriteCommittedBody(998, patch, 4)) << "past the committed bytes";

    AnnulusData::WriteData slot(BinaryBuffer::Owning);
    slot.buffer.setSize(kAudioBodyCapacity);
    f.writer->getImpl()->collectAnnulusInfo(&slot, 0);
    ASSERT_EQ(900, slot.dataSize);
    EXPECT_EQ(0xA0, slot.buffer.begin()[898]);
    EXPECT_EQ(0xA1, slot.buffer.begin()[899]);
    EXPECT_TRUE(f.writer->getImpl()->isCleanBuffer(0));

    // The 100 carried bytes already reach this end, so the annulus is complete at once and can be
    // collected from buffer 1.
    ASSERT_EQ(0u, f.writer->divideAllocationOfBody(1000, number));
    f.writer->getImpl()->collectAnnulusInfo(&slot, 1);
    ASSERT_EQ(100, slot.dataSize);
    EXPECT_EQ(0xA2, slot.buffer.begin()[0]);
    EXPECT_EQ(0xA3, slot.buffer.begin()[1]);
    EXPECT_EQ(static_cast<std::uint8_t>(902), slot.buffer.begin()[2]);
    // Index 98 is file offset 998, where the refused rewrite would have put 0xA0; the original
    // value, 230 after the cast, is still there.
    EXPECT_EQ(static_cast<std::uint8_t>(998), slot.buffer.begin()[98]) << "a refused rewrite writes nothing";
    EXPECT_EQ(0x82000001u, f.writer->rewriteCommittedBody(0, patch, 4)) << "collected bytes are gone";
    EXPECT_TRUE(f.manager.errors.empty()) << "a refused rewrite is not an error of the file";
}

TEST(AnnulusFileWriter, MisuseIsRefusedRecordedAndForwarded)
{
    Fixture f(new AudioFileWriter);
    f.writer->getImpl()->setAudioChannel(2);
    MappingDescriptor d;
    int number = 0;

    // The rows run in order on one writer and share its state and the descriptor, so a row depends
    // on those before it: "body mapped while lent" needs the mapping above it, and "end at 10" is
    // completed by the 10 bytes just unmapped.
    struct Case {
        const char* what;
        std::function<KQE_RESULT()> call;
        KQE_RESULT code;
    } cases[] = {
        {"unmap without a view", [&] { return f.writer->unmapViewOfBody(d); }, 0x8200000a},
        {"cancel without a view", [&] { return f.writer->cancelLastMappingOfBody(d); }, 0x8200000a},
        {"header unmapped before mapped", [&] { return f.writer->unmapViewOfHeader(d); }, 0x8200000a},
        {"footer unmapped before mapped", [&] { return f.writer->unmapViewOfFooter(d); }, 0x8200000a},
        {"header mapped", [&] { return f.writer->mapViewOfHeader(64, d); }, 0},
        {"header mapped again", [&] { return f.writer->mapViewOfHeader(64, d); }, 0x82000007},
        {"body mapped", [&] { return f.writer->mapViewOfBody(10, d); }, 0},
        {"body mapped while lent", [&] { return f.writer->mapViewOfBody(10, d); }, 0x82000009},
        {"body unmapped", [&] { return f.writer->unmapViewOfBody(d); }, 0},
        {"end beyond a buffer", [&] { return f.writer->divideAllocationOfBody(kAudioBodyCapacity + 1, number); }, 0x82000001},
        {"end at 10", [&] { return f.writer->divideAllocationOfBody(10, number); }, 0},
        {"end before the previous", [&] { return f.writer->divideAllocationOfBody(5, number); }, 0x82000001},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so that exactly one report per refusal and none per success can be
        // checked.
        f.manager.errors.clear();
        EXPECT_EQ(c.code, c.call()) << c.what;
        if (c.code != 0) {
            ASSERT_EQ(1u, f.manager.errors.size()) << c.what;
            EXPECT_EQ(c.code, f.manager.errors[0]);
        } else {
            EXPECT_TRUE(f.manager.errors.empty()) << c.what;
        }
    }
    EXPECT_NE(std::string::npos, f.manager.errorFile.find("AnnulusFileWriter.cpp"));
    EXPECT_GT(f.manager.errorLine, 0);
    IOErrorInfo info;
    f.writer->getLastWriteError(info);
    // The writer keeps the code of its latest failure, here the last row's end at 5, which lies
    // before the end at 10.
    EXPECT_EQ(0x82000001, info.errorCode);
    EXPECT_EQ(3, info.writerType) << "essence number of channel 2";
}

TEST(AnnulusFileWriter, ThreeUncollectedAnnuliExhaustTheBufferSet)
{
    Fixture f(new AudioFileWriter);
    f.manager.collect = false;
    int number = 0;
    // Each round fills one buffer with 10 bytes and ends its annulus there. After the third round
    // the writer is back at buffer 0, whose annulus nobody has collected.
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(0u, f.put(10, i));
        ASSERT_EQ(0u, f.writer->divideAllocationOfBody(10LL * i, number));
    }
    EXPECT_EQ(3, f.manager.annulusNotifications);
    MappingDescriptor d;
    EXPECT_EQ(0x8200000eu, f.writer->mapViewOfBody(10, d)) << "the write buffer still holds its annulus";
    EXPECT_EQ(0x8200000eu, f.writer->divideAllocationOfBody(40, number)) << "its end is already set";

    // An empty annulus waiting to be collected keeps its buffer: bytes to be carried are refused.
    Fixture g(new AudioFileWriter);
    g.manager.collect = false;
    // An end at 0 makes an empty annulus that occupies buffer 0. The next one, 0 to 10, goes into
    // buffer 1, and the end at 20 belongs to buffer 2.
    ASSERT_EQ(0u, g.writer->divideAllocationOfBody(0, number));
    ASSERT_EQ(0u, g.put(10, 0));
    ASSERT_EQ(0u, g.writer->divideAllocationOfBody(10, number));
    ASSERT_EQ(0u, g.writer->divideAllocationOfBody(20, number));
    // Ten of these bytes fill the annulus up to 20; the other ten would have to go into buffer 0,
    // which still waits to be collected.
    EXPECT_EQ(0x8200000eu, g.put(20, 10));
    AnnulusData::WriteData slot(BinaryBuffer::Owning);
    slot.buffer.setSize(kAudioBodyCapacity);
    g.writer->getImpl()->collectAnnulusInfo(&slot, 0);
    EXPECT_EQ(0, slot.dataSize);
}

TEST(AnnulusFileWriter, HeaderAndFooterReachTheManagerAndCloseFileChecksBoth)
{
    Fixture f(new AudioFileWriter);
    // closeFile reports what is missing and can be asked again: this test calls it before the
    // header, before the footer and once both have been delivered.
    EXPECT_EQ(0x02000002u, f.writer->closeFile()) << "nothing delivered yet";
    MappingDescriptor header, footer;
    ASSERT_EQ(0u, f.writer->mapViewOfHeader(65536, header));
    std::memset(header.address, 0x11, 65536);
    ASSERT_EQ(0u, f.writer->unmapViewOfHeader(header));
    ASSERT_EQ(1u, f.manager.headers.size());
    EXPECT_EQ(header.address, f.manager.headers[0].first);
    EXPECT_EQ(65536, f.manager.headers[0].second);
    EXPECT_EQ(3u, f.manager.headerIndex);
    ASSERT_EQ(0u, f.writer->unmapViewOfHeader(header)) << "a header may be handed over again";
    EXPECT_EQ(2u, f.manager.headers.size());
    EXPECT_EQ(0x02000002u, f.writer->closeFile()) << "no footer yet";

    ASSERT_EQ(0u, f.writer->mapViewOfFooter(65536, footer));
    ASSERT_EQ(0u, f.writer->unmapViewOfFooter(footer));
    ASSERT_EQ(1u, f.manager.footers.size());
    // No body bytes were ever written, and none are held back, so header and footer are enough.
    EXPECT_EQ(0u, f.writer->closeFile());

    // The real-time metadata file has no footer and needs none.
    Fixture r(new RTMetaFileWriter, kRTMetaBodyCapacity);
    EXPECT_EQ(0x82000012u, r.writer->mapViewOfFooter(64, footer));
    EXPECT_EQ(0x82000012u, r.writer->unmapViewOfFooter(footer));
    ASSERT_EQ(0u, r.writer->mapViewOfHeader(64, header));
    ASSERT_EQ(0u, r.writer->unmapViewOfHeader(header));
    EXPECT_EQ(0u, r.writer->closeFile());
}

TEST(AnnulusFileWriter, AManagerRefusalIsRecordedAndReturned)
{
    Fixture f(new AudioFileWriter);
    // Only the report of a completed annulus returns this code. The put below completes none, as
    // no end is set yet, and so succeeds; the division triggers the report and passes the refusal
    // on.
    f.manager.annulusResult = 0x81000005;
    int number = 0;
    ASSERT_EQ(0u, f.put(10, 0));
    EXPECT_EQ(0x81000005u, f.writer->divideAllocationOfBody(10, number));
    ASSERT_FALSE(f.manager.errors.empty());
    EXPECT_EQ(0x81000005u, f.manager.errors.back());
}

TEST(AnnulusFileWriter, ClipNameIsTheLastFolderOfAPathEndingInSlash)
{
    // The last character is dropped without checking that it is a slash, so "/a/bcde" gives "bcd".
    // The name is what follows the slash before it; "abcdef/" has no such slash and gives an empty
    // name, as does "/a/", where that slash is the first character.
    const std::pair<const char*, const char*> cases[] = {
        {"/Volumes/DISC/KESTO/CLPR/C0001/", "C0001"},
        {"/a/bcde", "bcd"},
        {"abcdef/", ""},
        {"/a/", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, AnnulusFileWriterImpl::getClipName(c.first)) << c.first;
}

} // namespace
