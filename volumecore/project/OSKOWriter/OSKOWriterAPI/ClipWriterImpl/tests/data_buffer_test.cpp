// The clip writer's ring: order across the wrap, blocking both ways, the two ends of a stream, a
// held block kept unseen until its commit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include <ClipWriterImpl/DataBuffer.h>

namespace {

constexpr std::size_t MiB = 1024 * 1024;

std::vector<char> pattern(std::size_t size, unsigned seed)
{
    std::vector<char> bytes(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<char>(x >> 24);
    }
    return bytes;
}

TEST(DataBuffer, AFullRingTimesOutWithWhatItStored)
{
    auto ring = std::make_unique<DataBuffer>();
    const auto data = pattern(40 * MiB, 1);
    unsigned written = 1;
    EXPECT_FALSE(ring->write(data.data(), static_cast<unsigned>(data.size()), written, 20));
    EXPECT_EQ(written, DataBuffer::kCapacity);

    // What was stored reads back in order, then the reader meets the end of input.
    ring->setEOF();
    std::vector<char> out(DataBuffer::kCapacity);
    std::size_t got = 0;
    for (std::streamsize n; (n = ring->read(out.data() + got, 3 * MiB + 7)) > 0;)
        got += static_cast<std::size_t>(n);
    ASSERT_EQ(got, DataBuffer::kCapacity);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin()));
}

// A writer blocked by a full ring completes as read (1 to n bytes, -1 at the end) drains it
// across the wrap; every byte arrives once, in order.
void drainAcrossTheWrap(DataBuffer& ring, const std::function<std::streamsize(char*, std::streamsize)>& read)
{
    const auto first = pattern(40 * MiB, 2);
    const auto second = pattern(30 * MiB + 3, 3);
    bool ok1 = false, ok2 = false;
    unsigned w1 = 0, w2 = 0;
    std::thread writer([&] {
        ok1 = ring.write(first.data(), static_cast<unsigned>(first.size()), w1, INFINITE);
        ok2 = ring.write(second.data(), static_cast<unsigned>(second.size()), w2, INFINITE);
        ring.setEOF();
    });
    std::vector<char> out;
    out.reserve(first.size() + second.size());
    std::vector<char> chunk(5 * MiB + 11);
    for (std::streamsize n; (n = read(chunk.data(), static_cast<std::streamsize>(chunk.size()))) != -1;) {
        ASSERT_GT(n, 0);
        out.insert(out.end(), chunk.begin(), chunk.begin() + n);
    }
    writer.join();
    EXPECT_TRUE(ok1 && ok2);
    EXPECT_EQ(w1, first.size());
    EXPECT_EQ(w2, second.size());
    ASSERT_EQ(out.size(), first.size() + second.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), out.begin()));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), out.begin() + first.size()));
}

TEST(DataBuffer, ABlockedWriterCompletesAsTheReaderDrainsAcrossTheWrap)
{
    auto ring = std::make_unique<DataBuffer>();
    drainAcrossTheWrap(*ring, [&](char* dst, std::streamsize n) { return ring->read(dst, n); });
}

// The lending stream buffer read as the MXF reader reads it: one byte that may wait, then what
// readsome finds ready.
TEST(DataBuffer, TheLendingStreambufDrainsAcrossTheWrapAsReadsAndReadsomes)
{
    auto ring = std::make_unique<DataBuffer>();
    DataBuffer::Streambuf buffer(*ring);
    std::istream in(&buffer);
    drainAcrossTheWrap(*ring, [&](char* dst, std::streamsize n) -> std::streamsize {
        if (!in.read(dst, 1))
            return -1;
        const std::streamsize more = in.readsome(dst + 1, n - 1);
        return 1 + std::max<std::streamsize>(more, 0);
    });
    EXPECT_EQ(in.get(), std::char_traits<char>::eof());
}

// The same buffer lending its pieces in place, as the MXF reader's sequential buffer takes them:
// each piece stays valid until the next call.
TEST(DataBuffer, TheLendingStreambufLendsEveryPieceInPlace)
{
    auto ring = std::make_unique<DataBuffer>();
    DataBuffer::Streambuf buffer(*ring);
    NALOLendingStreambuf& lender = buffer;
    std::pair<const char*, std::size_t> piece{nullptr, 0};
    drainAcrossTheWrap(*ring, [&](char* dst, std::streamsize n) -> std::streamsize {
        if (piece.second == 0) {
            piece = lender.lend();
            if (piece.second == 0)
                return -1;
        }
        const std::size_t k = std::min(static_cast<std::size_t>(n), piece.second);
        std::copy(piece.first, piece.first + k, dst);
        piece.first += k;
        piece.second -= k;
        return static_cast<std::streamsize>(k);
    });
}

TEST(DataBuffer, AWriteEndingExactlyAtTheEndWrapsToTheStart)
{
    auto ring = std::make_unique<DataBuffer>();
    const auto data = pattern(DataBuffer::kCapacity, 4);
    std::vector<char> out(DataBuffer::kCapacity);
    EXPECT_EQ(ring->writeBuffer(data.data(), data.size()), DataBuffer::kCapacity);
    EXPECT_EQ(ring->writeBuffer(data.data(), 1), 0u) << "full";
    EXPECT_EQ(ring->readBuffer(out.data(), out.size()), DataBuffer::kCapacity);
    EXPECT_EQ(ring->readBuffer(out.data(), 1), 0u) << "empty";
    EXPECT_EQ(ring->writeBuffer("abcde", 5), 5u);
    char five[8] = {};
    EXPECT_EQ(ring->readBuffer(five, sizeof five), 5u);
    EXPECT_STREQ(five, "abcde");
}

TEST(DataBuffer, AReaderWaitingOnAnEmptyRingWakesForEverySmallWrite)
{
    // The writer signals only a waiting reader: single bytes, each written while the reader
    // drains or waits, must all arrive in order without a lost wake-up.
    auto ring = std::make_unique<DataBuffer>();
    constexpr int kBytes = 2000;
    std::vector<char> got;
    std::thread reader([&] {
        char byte;
        while (ring->read(&byte, 1) == 1)
            got.push_back(byte);
    });
    for (int i = 0; i < kBytes; ++i) {
        const char byte = static_cast<char>(i);
        unsigned written = 0;
        ASSERT_TRUE(ring->write(&byte, 1, written, 5000));
        if (i % 3 == 0)
            std::this_thread::yield();
    }
    ring->setEOF();
    reader.join();
    ASSERT_EQ(got.size(), static_cast<std::size_t>(kBytes));
    for (int i = 0; i < kBytes; ++i)
        ASSERT_EQ(got[static_cast<std::size_t>(i)], static_cast<char>(i)) << i;
}

TEST(DataBuffer, EndOfInputReleasesAWaitingReaderAfterTheRest)
{
    auto ring = std::make_unique<DataBuffer>();
    std::streamsize waited = 0;
    char byte;
    std::thread reader([&] { waited = ring->read(&byte, 1); });
    ring->setEOF();
    reader.join();
    EXPECT_EQ(waited, -1);

    auto second = std::make_unique<DataBuffer>();
    unsigned written = 0;
    ASSERT_TRUE(second->write("0123456789", 10, written, 0));
    second->setEOF();
    char ten[16];
    EXPECT_EQ(second->read(ten, sizeof ten), 10);
    EXPECT_EQ(second->read(ten, sizeof ten), -1);
    EXPECT_TRUE(second->write("x", 1, written, 0));
    EXPECT_EQ(written, 0u) << "nothing is stored after the end of input";
}

TEST(DataBuffer, AReadErrorReleasesABlockedWriterAndRefusesLaterBytes)
{
    auto ring = std::make_unique<DataBuffer>();
    const auto data = pattern(33 * MiB, 5);
    bool ok = false;
    unsigned written = 0;
    std::thread writer([&] { ok = ring->write(data.data(), static_cast<unsigned>(data.size()), written, INFINITE); });
    // The reader takes one byte (so the writer has surely stored what fits), then gives up.
    char byte;
    ASSERT_EQ(ring->read(&byte, 1), 1);
    ring->readError();
    writer.join();
    EXPECT_TRUE(ok);
    EXPECT_LT(written, data.size());
    EXPECT_GE(written, DataBuffer::kCapacity);
    unsigned later = 7;
    EXPECT_TRUE(ring->write(data.data(), 100, later, INFINITE));
    EXPECT_EQ(later, 0u);
}

TEST(DataBuffer, AHeldBlockStaysUnseenUntilItsCommitAndWrapsLikeAWrite)
{
    auto ring = std::make_unique<DataBuffer>();
    const auto data = pattern(DataBuffer::kCapacity, 6);
    std::vector<char> out(DataBuffer::kCapacity);
    // Stored up to 5 bytes before the end, read back: the next block wraps.
    ASSERT_EQ(ring->writeBuffer(data.data(), DataBuffer::kCapacity - 5), DataBuffer::kCapacity - 5);
    ASSERT_EQ(ring->readBuffer(out.data(), out.size()), DataBuffer::kCapacity - 5);

    ASSERT_TRUE(ring->hold("0123456789", 10));
    const char *first = nullptr, *second = nullptr;
    std::size_t firstSize = 0, secondSize = 0;
    ring->held(first, firstSize, second, secondSize);
    EXPECT_EQ(std::string(first, firstSize) + std::string(second, secondSize), "0123456789");
    EXPECT_EQ(firstSize, 5u);
    EXPECT_EQ(ring->readBuffer(out.data(), 1), 0u) << "held bytes are not stored yet";
    EXPECT_EQ(ring->commit(8), 8u) << "the tail after a cut is dropped";
    ASSERT_TRUE(ring->hold("ab", 2));
    ring->drop();
    unsigned written = 0;
    ASSERT_TRUE(ring->write("xy", 2, written, 0));
    char got[16] = {};
    EXPECT_EQ(ring->readBuffer(got, sizeof got), 10u);
    EXPECT_STREQ(got, "01234567xy");

    // Refused without room (the caller copies it instead) and once the stream has ended.
    ASSERT_EQ(ring->writeBuffer(data.data(), DataBuffer::kCapacity - 3), DataBuffer::kCapacity - 3);
    EXPECT_FALSE(ring->hold("abcd", 4));
    EXPECT_TRUE(ring->hold("abc", 3));
    ring->setEOF();
    EXPECT_EQ(ring->commit(3), 0u) << "nothing is stored after the end of input";
    EXPECT_FALSE(ring->hold("a", 1));
}

} // namespace
