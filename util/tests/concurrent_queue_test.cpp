// Blocking queue: delivery order, closed state, wake-ups.
#include <util/concurrent_queue.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(ConcurrentQueue, ClosedQueueDeliversWhatWasPushedThenThrows)
{
    util::concurrent_queue<int> q;
    q.push(1);
    q.push(2);
    q.close();
    EXPECT_FALSE(q.empty());
    int v = 0;
    q.pop(v);
    EXPECT_EQ(1, v);
    q.pop(v);
    EXPECT_EQ(2, v);
    try {
        q.pop(v);
        FAIL() << "no exception";
    } catch (const util::concurrent_queue_closed_exception& e) {
        EXPECT_STREQ("concurrent queue closed", e.what());
    }
}

TEST(ConcurrentQueue, PushOnClosedQueueStoresNothingUntilReopened)
{
    util::concurrent_queue<int> q;
    q.close();
    EXPECT_THROW(q.push(7), util::concurrent_queue_closed_exception);
    EXPECT_EQ(0u, q.size());
    q.open();
    q.push(7);
    EXPECT_EQ(1u, q.size());
}

TEST(ConcurrentQueue, ClearKeepsClosedStateAndConsumeAllDrainsInOrder)
{
    util::concurrent_queue<int> q;
    q.push(1);
    q.close();
    q.clear();
    EXPECT_TRUE(q.empty());
    EXPECT_THROW(q.push(2), util::concurrent_queue_closed_exception);

    q.open();
    for (int i = 0; i < 4; ++i)
        q.push(i);
    std::vector<int> seen;
    q.consume_all([&seen](int x) { seen.push_back(x); });
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), seen);
    EXPECT_TRUE(q.empty());
    q.consume_all([&seen](int) { seen.push_back(-1); });
    EXPECT_EQ(4u, seen.size());
}

TEST(ConcurrentQueue, CloseReleasesEveryBlockedConsumer)
{
    util::concurrent_queue<int> q;
    std::atomic<int> thrown{0};
    std::vector<std::thread> consumers;
    for (int i = 0; i < 2; ++i)
        consumers.emplace_back([&] {
            int v;
            try {
                q.pop(v);
            } catch (const util::concurrent_queue_closed_exception&) {
                ++thrown;
            }
        });
    q.close();
    for (auto& t : consumers)
        t.join();
    EXPECT_EQ(2, thrown.load());
}

TEST(ConcurrentQueue, ProducersAndConsumersLoseNothing)
{
    util::concurrent_queue<int> q;
    constexpr int perProducer = 2000;
    std::atomic<long> sum{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < 3; ++c)
        threads.emplace_back([&] {
            int v;
            try {
                for (;;) {
                    q.pop(v);
                    sum += v;
                }
            } catch (const util::concurrent_queue_closed_exception&) {
            }
        });
    std::vector<std::thread> producers;
    for (int p = 0; p < 3; ++p)
        producers.emplace_back([&] {
            for (int i = 1; i <= perProducer; ++i)
                q.push(i);
        });
    for (auto& t : producers)
        t.join();
    q.close();
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(3L * perProducer * (perProducer + 1) / 2, sum.load());
}
