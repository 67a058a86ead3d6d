// The virtual file reader: reads and seeks over a cached file, and a reader whose cache was
// replaced or rewritten.
#include <Reader/VirtualFileReader.h>

#include <cstdint>
#include <vector>

#include <OSKOCOREAPI/OSKOError.h>
#include <Volume/VolumeMetadataCache.h>

#include "../../Volume/tests/cache_fixture.h"
#include "../../XML/tests/rvxml_test_support.h"

namespace vfr_test {

using OSKOCORE::OSKO_Whence;
using OSKOCORE::VirtualFileReader;
using OSKOCORE::VolumeMetadataCache;
using OSKOCORE::FSM::NRTFileCache;
using rvxml_test::carries;
using rvxml_test::sdkFailure;
using rvxml_test::SdkFailure;

std::shared_ptr<VirtualFileReader> readerOver(const std::shared_ptr<NRTFileCache>& cache)
{
    // Only the cache differs between the tests. A null one is passed through here too, and create
    // itself then throws.
    return VirtualFileReader::create(nullptr, cache, L"/volume/KESTO", 1);
}

std::shared_ptr<NRTFileCache> generated(const std::string& text)
{
    // The bytes are put straight into the cache's vector, with no file behind them. The caller
    // shares the cache with the reader and can change the bytes while the reader is open.
    auto cache = NRTFileCache::create();
    cache->getVector().assign(text.begin(), text.end());
    return cache;
}

// One step on a reader over 1000 bytes: a read of `length` or a seek; the count or position it
// gives, or the error it fails with and the position it reports.
TEST(VirtualFileReader, ReadsAndSeeks)
{
    std::string text(1000, '\0');
    // The letters repeat every 26 bytes, so reads from different positions start differently: 'A'
    // at 0, 'O' at 300 (300 % 26 = 14) and 'C' at 600.
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('A' + i % 26);
    // The steps share one reader and depend on their order, each starting where the last one left
    // the position. Targets outside the file are clamped: -1 gives 0 and 5000 gives 1000. A whence
    // of 0 counts from the start, 1 from the position and 2 from the end.
    struct Step {
        const char* name;
        bool read;
        std::int64_t value; // read: length; seek: offset
        int whence;
        std::int64_t expected; // read: count; seek: new position
        long code;
        const char* message;
    } steps[] = {
        {"read 300", true, 300, 0, 300, 0, ""},
        {"read 300 more", true, 300, 0, 300, 0, ""},
        {"read 300 again", true, 300, 0, 300, 0, ""},
        {"read the last 100", true, 300, 0, 100, 0, ""},
        {"read at the end", true, 300, 0, 0, 0, ""},
        {"seek before the start", false, -1, 0, 0, 0, ""},
        {"seek past the end", false, 5000, 0, 1000, 0, ""},
        {"seek from the end", false, -10, 2, 990, 0, ""},
        {"read the tail", true, 64, 0, 10, 0, ""},
        {"seek back from the position", false, -500, 1, 500, 0, ""},
        {"seek far back from the position", false, -5000, 1, 0, 0, ""},
        {"seek far forward from the position", false, INT64_MAX, 1, 1000, 0, ""},
        {"seek with whence 7", false, 3, 7, 1000, OSKO_ERROR_INVALID_PARAMETER, "invalid seek reference (7)"},
        {"seek to 250", false, 250, 0, 250, 0, ""},
        {"read none", true, 0, 0, 0, 0, ""},
        {"read 5 at 250", true, 5, 0, 5, 0, ""},
    };
    const auto cache = generated(text);
    const auto reader = readerOver(cache);
    EXPECT_EQ(reader->GetFileSize(), 1000);
    // The test's own record of where the reader should be, moved on by the counts and positions
    // the reader returns.
    std::int64_t position = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // One byte more than asked for, so that buffer[count] exists even after a full read and
        // shows that nothing was written past the count. It also gives the read of length 0 a
        // non-null buffer, which Read requires.
        std::vector<char> buffer(static_cast<std::size_t>(step.read ? step.value : 0) + 1, '\x7f');
        std::uint32_t count = 12345;
        std::int64_t reported = -7;
        const SdkFailure failure = sdkFailure([&] {
            if (step.read)
                reader->Read(buffer.data(), static_cast<std::uint32_t>(step.value), &count);
            else
                reader->Seek(step.value, &reported, static_cast<OSKO_Whence>(step.whence));
        });
        EXPECT_EQ(failure.code, step.code) << failure.text;
        if (step.code != 0) {
            EXPECT_TRUE(carries(failure, step.message)) << failure.text;
            // A refused seek still reports the position, and that position is unchanged: 1000
            // here, from the seek before it.
            EXPECT_EQ(reported, position);
            continue;
        }
        if (step.read) {
            EXPECT_EQ(count, static_cast<std::uint32_t>(step.expected));
            // Compares against the position before the read, so position may move on only
            // afterwards. At the end of the file it equals the size, for which substr gives an
            // empty string.
            EXPECT_EQ(std::string(buffer.data(), count), text.substr(static_cast<std::size_t>(position), count));
            EXPECT_EQ(buffer[count], '\x7f');
            position += count;
        } else {
            EXPECT_EQ(reported, step.expected);
            position = reported;
        }
    }
    // Both pointers may be null.
    reader->Seek(0, nullptr, OSKOCORE::OSKO_WHENCE_BEGIN);
    char one = 0;
    reader->Read(&one, 1, nullptr);
    // The steps left the reader at 255, where the text has 'V', so reading 'A' shows that the seek
    // took effect without a place to report to.
    EXPECT_EQ(one, 'A');
}

TEST(VirtualFileReader, ArgumentFailures)
{
    const auto reader = readerOver(generated("abc"));
    std::uint32_t count = 9;
    // The null buffer is refused even though a length of 0 would copy nothing.
    const auto nullBuffer = sdkFailure([&] { reader->Read(nullptr, 0, &count); });
    EXPECT_EQ(nullBuffer.code, OSKO_ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(carries(nullBuffer, "null buffer")) << nullBuffer.text;

    const auto noCache = sdkFailure([&] { readerOver(nullptr); });
    EXPECT_EQ(noCache.code, OSKO_ERROR_INTERNAL);
    EXPECT_TRUE(carries(noCache, "no cache specified")) << noCache.text;
}

class VirtualFileReaderOverCache : public cache_fixture::TempVolume {};

// A reader over an entry the cache re-read fails; one opened afterwards reads the new bytes. A
// generated buffer rewritten in place is read anew at the next read.
TEST_F(VirtualFileReaderOverCache, ReplacedOrRewrittenCache)
{
    write("/KESTO/INDEX.XML", "old index");
    const auto cache = VolumeMetadataCache::create(root());
    const auto before = readerOver(cache->getIndexCache());
    char buffer[32] = {};
    std::uint32_t count = 0;
    // Leaves the reader at position 3, the value the failing seek below must still report.
    before->Read(buffer, 3, &count);
    EXPECT_EQ(std::string(buffer, count), "old");

    write("/KESTO/INDEX.XML", "new index");
    // The update replaces the index entry in the cache, and the reader opened earlier still holds
    // the old one. From then on its read, seek and size query all fail instead of serving outdated
    // bytes.
    cache->updateIndex();
    std::int64_t position = -1;
    const std::function<void()> calls[] = {
        [&] { before->Read(buffer, sizeof buffer, &count); },
        [&] { before->Seek(0, &position, OSKOCORE::OSKO_WHENCE_BEGIN); },
        [&] { before->GetFileSize(); },
    };
    for (const auto& call : calls) {
        const auto failure = sdkFailure(call);
        EXPECT_EQ(failure.code, OSKO_ERROR_ACCESS_DENIED);
        EXPECT_TRUE(carries(failure, "cache has been invalidated")) << failure.text;
    }
    EXPECT_EQ(position, 3);

    // The entry has to be fetched from the cache again, since the object given to the first reader
    // stays invalid.
    const auto after = readerOver(cache->getIndexCache());
    after->Read(buffer, sizeof buffer, &count);
    EXPECT_EQ(std::string(buffer, count), "new index");

    const auto profile = generated("<profile one/>");
    const auto reader = readerOver(profile);
    reader->Read(buffer, 9, &count);
    EXPECT_EQ(std::string(buffer, count), "<profile ");
    // The same cache object gets new contents, so the reader stays valid and keeps its position of
    // 9. What it reads next is the rest of the new text from there, "two/>".
    profile->getVector().assign({'<', 'p', 'r', 'o', 'f', 'i', 'l', 'e', ' ', 't', 'w', 'o', '/', '>'});
    reader->Read(buffer, sizeof buffer, &count);
    EXPECT_EQ(std::string(buffer, count), "two/>");
    profile->getVector().assign(3, 'x'); // rewritten shorter than the position
    // Set to a value other than 0 so that the check proves the read wrote the count.
    count = 9;
    reader->Read(buffer, sizeof buffer, &count);
    EXPECT_EQ(count, 0u);
    // The position was 14, past the new end, so a seek by 0 from it is clamped to the new size of
    // 3.
    reader->Seek(0, &position, OSKOCORE::OSKO_WHENCE_CURRENT);
    EXPECT_EQ(position, 3);
}

} // namespace vfr_test
