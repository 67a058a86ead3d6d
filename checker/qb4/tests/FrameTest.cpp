// The reader's frame: time-scale and date conversions, the memory budget and 128-bit division.
#include <gtest/gtest.h>

#include "qb4_test_support.h"

using namespace qb4_testing;

// The arguments are value, source scale and target scale, and the result is value * target /
// source cut to a whole number: 1001 * 1000 / 30000 is 33.37 and gives 33. The source scale is the
// divisor, hence 0 is an argument error.
TEST(Qb4Frame, TimescaleConversionRoundsDownAndReportsOverflow)
{
    uint64_t out = 0;
    EXPECT_EQ(qb4_com_convert_timescale(1000, 1000, 90000, &out), QB4_OK);
    EXPECT_EQ(out, 90000u);
    EXPECT_EQ(qb4_com_convert_timescale(1001, 30000, 1000, &out), QB4_OK);
    EXPECT_EQ(out, 33u);
    EXPECT_EQ(qb4_com_convert_timescale(1, 0, 1000, &out), QB4_ERR_ARG);
    EXPECT_EQ(qb4_com_convert_timescale(UINT64_MAX, 1, 2, &out), QB4_ERR_OVERFLOW);
    // A product above 64 bits whose quotient fits.
    EXPECT_EQ(qb4_com_convert_timescale(UINT64_MAX / 2, 90000, 45000, &out), QB4_OK);
    // 2^63 - 1 times 45000 needs more than 64 bits, but half the value is 2^62 - 1, so the range
    // test must apply to the quotient and not to the product.
    EXPECT_EQ(out, UINT64_MAX / 4);
}

TEST(Qb4Frame, DatesOfThe1904Epoch)
{
    qb4_init init = memoryCallbacks();
    void* com = nullptr;
    ASSERT_EQ(qb4_com_init(&init, &com), QB4_OK);
    qb4_date d{};
    ASSERT_EQ(qb4_com_convert_time_to_date(com, 0, &d), QB4_OK);
    EXPECT_EQ(d.year, 1904);
    EXPECT_EQ(d.month, 1);
    EXPECT_EQ(d.day, 1);
    // January's 31 days and 28 more make 59, which lands on 29 February because 1904 is a leap
    // year.
    ASSERT_EQ(qb4_com_convert_time_to_date(com, 86400ull * 59, &d), QB4_OK);
    EXPECT_EQ(d.month, 2);
    EXPECT_EQ(d.day, 29);
    EXPECT_EQ(qb4_com_convert_time_to_date(com, UINT64_MAX, &d), QB4_ERR_OVERFLOW);

    uint64_t seconds = 0;
    const qb4_date leapSecond{2016, 12, 31, 23, 59, 60};
    EXPECT_EQ(qb4_com_convert_date_to_time(com, &leapSecond, &seconds), QB4_OK);
    // 2100 divides by 100 but not by 400, so its February has 28 days. The day before the epoch
    // fails too, as unsigned seconds cannot count back from 1904.
    const qb4_date notLeap{2100, 2, 29, 0, 0, 0};
    EXPECT_EQ(qb4_com_convert_date_to_time(com, &notLeap, &seconds), QB4_ERR_ARG);
    const qb4_date tooEarly{1903, 12, 31, 0, 0, 0};
    EXPECT_EQ(qb4_com_convert_date_to_time(com, &tooEarly, &seconds), QB4_ERR_ARG);
    // Round trip across 400-year cycles.
    const qb4_date late{2431, 7, 15, 12, 34, 56};
    ASSERT_EQ(qb4_com_convert_date_to_time(com, &late, &seconds), QB4_OK);
    ASSERT_EQ(qb4_com_convert_time_to_date(com, seconds, &d), QB4_OK);
    EXPECT_EQ(d.year, 2431);
    EXPECT_EQ(d.month, 7);
    EXPECT_EQ(d.day, 15);
    EXPECT_EQ(d.second, 56);
    qb4_com_fin(com);
}

TEST(Qb4Frame, BudgetSplitAndRefusal)
{
    qb4_init init = memoryCallbacks();
    void* com = nullptr;
    ASSERT_EQ(qb4_com_init(&init, &com), QB4_OK);
    auto* c = static_cast<qb4_com_t*>(com);
    // The last two arguments are the cache's share: 10 / 100 of 1000000 is 100000, and the general
    // pool gets the rest. A share above one, 101 / 100, is refused.
    ASSERT_EQ(qb4_l_com_init_mem_mgr(c, 1, 1000000, 10, 100), QB4_OK);
    qb4_memory_manager_info info{};
    ASSERT_EQ(qb4_com_get_memory_manager_info(com, &info), QB4_OK);
    EXPECT_EQ(info.cache_limit, 100000u);
    EXPECT_EQ(info.general_limit, 900000u);
    EXPECT_EQ(qb4_l_com_init_mem_mgr(c, 1, 1000000, 101, 100), QB4_ERR_ARG);

    // A share of 0 / 100 leaves all 1000 bytes to the general pool. With 900 in use another 200
    // would make 1100. Freeing the block must give back its whole charge, or the count would not
    // return to 0.
    ASSERT_EQ(qb4_l_com_init_mem_mgr(c, 1, 1000, 0, 100), QB4_OK);
    void* block = qb4_l_com_malloc(c, QB4_MEM_GENERAL, 900);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(qb4_l_com_malloc(c, QB4_MEM_GENERAL, 200), nullptr); // over the general limit
    qb4_l_com_free(c, block);
    ASSERT_EQ(qb4_com_get_memory_manager_info(com, &info), QB4_OK);
    EXPECT_EQ(info.general_used, 0u);

    ASSERT_EQ(qb4_l_com_init_mem_mgr(c, 1, 0, 0, 0), QB4_OK);
    EXPECT_EQ(qb4_l_com_malloc(c, QB4_MEM_GENERAL, 0xFFFFFFF8ull), nullptr);
    ASSERT_EQ(qb4_com_get_memory_manager_info(com, &info), QB4_OK);
    EXPECT_EQ(info.general_limit, 0u);
    EXPECT_EQ(info.cache_limit, 131072u);
    // The pointer passed on is the second word, so the word in front of it belongs to the test and
    // can be compared afterwards. The array is on the stack, so releasing it as heap memory would
    // be undefined.
    uint64_t notOurs[2] = {0x1122334455667788ull, 0};
    qb4_l_com_free(c, &notOurs[1]); // not made by the manager: left alone
    EXPECT_EQ(notOurs[0], 0x1122334455667788ull);
    qb4_com_fin(com);
}

TEST(Qb4Frame, BudgetSmallerThanTheReaderFailsTheOpen)
{
    qb4_play_init_opt options{};
    options.memory_budget = 64;
    Reader r(box("ftyp", "isom\0\0\0\0"), options);
    EXPECT_EQ(r.openResult(), QB4_ERR_ARG);
}

TEST(Qb4Frame, Division128)
{
    uint64_t qh = 0, ql = 0, rem = 0;
    // 3 * 6148914691236517205 is 2^64 - 1, which leaves a remainder of 1. Dividing by 1 below
    // needs both quotient words.
    ASSERT_EQ(qb4_l_calc_div128(1, 0, 3, &qh, &ql, &rem), QB4_OK); // 2^64 / 3
    EXPECT_EQ(qh, 0u);
    EXPECT_EQ(ql, 6148914691236517205ull);
    EXPECT_EQ(rem, 1u);
    ASSERT_EQ(qb4_l_calc_div128(5, 7, 1, &qh, &ql, &rem), QB4_OK);
    EXPECT_EQ(qh, 5u);
    EXPECT_EQ(ql, 7u);
    EXPECT_EQ(qb4_l_calc_div128(1, 0, 0, &qh, &ql, &rem), QB4_ERR_ARG);
}

TEST(Qb4Frame, FileCacheReadsThroughItsBuffer)
{
    qb4_init init = memoryCallbacks();
    void* c = nullptr;
    ASSERT_EQ(qb4_com_init(&init, &c), QB4_OK);
    auto* com = static_cast<qb4_com_t*>(c);
    // Each byte holds its own offset, so an expected value shows where it was read: 0x04050607
    // comes from offsets 4 to 7.
    MemoryFile file;
    for (int i = 0; i < 64; ++i)
        file.data += static_cast<char>(i);
    qb4_fcache_buf buf{};
    EXPECT_EQ(qb4_l_com_fcache_malloc(com, QB4_MEM_CACHE, 0, &buf), QB4_ERR_ARG);
    ASSERT_EQ(qb4_l_com_fcache_malloc(com, QB4_MEM_CACHE, 10, &buf), QB4_OK);
    qb4_fcache cache{};
    EXPECT_EQ(qb4_l_com_fcache_init(com, &file, 0, buf.buffer, 0, &cache), QB4_ERR_NOMEM);
    EXPECT_EQ(cache.buffer, nullptr); // the record is set only on success
    ASSERT_EQ(qb4_l_com_fcache_init(com, &file, 4, buf.buffer, buf.size, &cache), QB4_OK);

    uint32_t v32 = 0;
    ASSERT_EQ(qb4_l_com_fcache_read4(com, &cache, &v32), QB4_OK);
    EXPECT_EQ(v32, 0x04050607u);
    uint64_t v64 = 0;
    // A first fill of ten bytes from offset 4 ends at 13, while this value spans 8 to 15. The
    // reader has to join the tail of one fill to the head of the next, hence two file reads.
    ASSERT_EQ(qb4_l_com_fcache_read8(com, &cache, &v64), QB4_OK); // across a refill
    EXPECT_EQ(v64, 0x08090A0B0C0D0E0Full);
    EXPECT_EQ(file.reads, 2u);
    // Back inside the buffer a relative seek only moves the read pointer; an absolute one, even
    // inside it, and a seek outside it start the buffer again.
    ASSERT_EQ(qb4_l_com_fcache_seek(com, &cache, -2, 1), QB4_OK);
    uint16_t v16 = 0;
    ASSERT_EQ(qb4_l_com_fcache_read2(com, &cache, &v16), QB4_OK);
    EXPECT_EQ(v16, 0x0E0F);
    EXPECT_EQ(file.reads, 2u);
    ASSERT_EQ(qb4_l_com_fcache_seek(com, &cache, 16, 0), QB4_OK);
    ASSERT_EQ(qb4_l_com_fcache_read2(com, &cache, &v16), QB4_OK);
    EXPECT_EQ(v16, 0x1011);
    EXPECT_EQ(file.reads, 3u);
    ASSERT_EQ(qb4_l_com_fcache_seek(com, &cache, 60, 0), QB4_OK);
    ASSERT_EQ(qb4_l_com_fcache_read4(com, &cache, &v32), QB4_OK);
    EXPECT_EQ(v32, 0x3C3D3E3Fu);
    EXPECT_EQ(qb4_l_com_fcache_read2(com, &cache, &v16), QB4_ERR_IO); // the file has ended
    // After a failed read the next one begins again at the start of the last buffer.
    ASSERT_EQ(qb4_l_com_fcache_read4(com, &cache, &v32), QB4_OK);
    EXPECT_EQ(v32, 0x3C3D3E3Fu);
    EXPECT_EQ(qb4_l_com_fcache_read2(com, &cache, nullptr), QB4_ERR_INTERNAL);
    EXPECT_EQ(qb4_l_com_fcache_seek(com, &cache, 0, 2), QB4_ERR_ARG);
    EXPECT_EQ(qb4_l_com_fcache_seek(com, &cache, INT64_MIN, 1), QB4_ERR_OVERFLOW);

    // A reset empties the buffer and starts again at its file position.
    ASSERT_EQ(qb4_l_com_fcache_seek(com, &cache, 20, 0), QB4_OK);
    ASSERT_EQ(qb4_l_com_fcache_read4(com, &cache, &v32), QB4_OK);
    // The buffer was last filled from offset 20, so after the reset the bytes 0x14 and 0x15 come
    // back although four bytes had been consumed.
    ASSERT_EQ(qb4_l_com_fcache_reset(com, &cache), QB4_OK);
    ASSERT_EQ(qb4_l_com_fcache_read2(com, &cache, &v16), QB4_OK);
    EXPECT_EQ(v16, 0x1415);
    // Puts the read pointer one byte past the filled part, which breaks the rule that it lies
    // between the buffer's start and the end of its data; the read must report this instead of
    // copying.
    cache.read = cache.buffer + cache.filled + 1;
    uint64_t got = 0;
    EXPECT_EQ(qb4_l_com_fcache_read(com, &cache, &v64, 1, &got), QB4_ERR_INTERNAL);
    qb4_fcache empty{};
    EXPECT_EQ(qb4_l_com_fcache_reset(com, &empty), QB4_ERR_KIND);
    EXPECT_EQ(qb4_l_com_fcache_read(com, &empty, &v64, 1, &got), QB4_ERR_NOMEM);

    ASSERT_EQ(qb4_l_com_fcache_free(com, &buf), QB4_OK);
    EXPECT_EQ(buf.buffer, nullptr);
    qb4_com_fin(com);
}
