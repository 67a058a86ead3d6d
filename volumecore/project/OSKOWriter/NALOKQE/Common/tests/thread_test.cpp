// Thread, event and lock primitives: event reset kinds and time-outs, the start-up handshake, the
// cooperative quit and the bounded message queue.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <NALOKQE/Event.h>
#include <NALOKQE/ScThread.h>
#include <NALOKQE/ThreadManager.h>

namespace {

using namespace std::chrono_literals;

// A timed End that must see the body end: a bound that only a body that never ends reaches.
constexpr unsigned long kEndBoundMs = 300000;

TEST(UtilEvent, AutoResetIsConsumedByAWaitButNotByALook)
{
    // The first argument chooses manual reset and the second the initial state, so this event
    // starts set and resets itself. Both lock(0) calls see it set, lock(INFINITE) uses up the one
    // signal, and then lock(0) fails at once and lock(20) after its time-out.
    Util::Event event(false, true);
    EXPECT_TRUE(event.lock(0));
    EXPECT_TRUE(event.lock(0)) << "lock(0) only looks";
    EXPECT_TRUE(event.lock(INFINITE));
    EXPECT_FALSE(event.lock(0)) << "the wait consumed it";
    EXPECT_FALSE(event.lock(20));

    // A manual-reset event passes wait after wait until resetEvent clears it.
    Util::Event manual(true, false);
    EXPECT_FALSE(manual.lock(0));
    manual.setEvent();
    EXPECT_TRUE(manual.lock(INFINITE));
    EXPECT_TRUE(manual.lock(10)) << "a manual-reset event stays set";
    manual.resetEvent();
    EXPECT_FALSE(manual.lock(0));
}

TEST(UtilEvent, SetFromAnotherThreadWakesEveryWaiterOfAManualEvent)
{
    Util::Event event(true, false);
    std::atomic<int> woken{0};
    std::thread a([&] { woken += event.lock(INFINITE) ? 1 : 0; });
    std::thread b([&] { woken += event.lock(60000) ? 1 : 0; });
    // Gives both threads time to be inside lock before the event is set. A thread that comes later
    // still passes, because a manual event stays set, so the count reaches 2 either way.
    std::this_thread::sleep_for(20ms);
    event.setEvent();
    a.join();
    b.join();
    EXPECT_EQ(2, woken.load());
}

// A thread whose start-up answer, body and end are observable.
class Probe : public CScThread {
public:
    // The base is constructed before argument, so only its address is handed over here. The value
    // 7 is in place before a body can read it, as the thread starts only in Begin.
    explicit Probe(bool startup, bool loops) : CScThread("Probe", &argument), startup(startup), loops(loops) {}
    // The thread has to end here, while the overrides and the members its body uses still exist;
    // by the base destructor they are gone.
    ~Probe() override { End(INFINITE); }

    int argument = 7;
    bool startup;
    bool loops;
    std::atomic<int> runs{0};
    std::atomic<int> uninitialized{0};
    std::atomic<void*> seen{nullptr};
    // While false, it holds a looping body back from its first IsQuit.
    std::atomic<bool> gate{true};
    // Counts the times IsQuit returned without a quit; a body that finds the quit at its first
    // question leaves it at 0.
    std::atomic<int> wakeUps{0};

protected:
    bool OnThreadInitialize() override { return startup; }
    void OnThreadUninitialize() override { ++uninitialized; }
    int OnThreadRun(void* arg) override
    {
        seen = arg;
        ++runs;
        if (!loops)
            return 0;
        // Spins before the state lock is taken, so the mutex stays free while the gate is closed.
        while (!gate)
            std::this_thread::yield();
        StateLock lock(StateMutex());
        while (!IsQuit(lock, INFINITE, nullptr))
            ++wakeUps;
        return 0;
    }
};

TEST(CScThread, StartUpResultDecidesWhetherTheBodyRuns)
{
    Probe failing(false, false);
    EXPECT_FALSE(failing.Begin());
    EXPECT_EQ(0, failing.runs.load());
    EXPECT_EQ(1, failing.uninitialized.load()) << "uninitialised also after a failed start-up";
    EXPECT_TRUE(failing.End(INFINITE)) << "nothing left to join";

    Probe quick(true, false);
    // With no thread started, End has nothing to wait for and answers true.
    EXPECT_TRUE(quick.End(INFINITE)) << "End before any Begin";
    ASSERT_TRUE(quick.Begin());
    EXPECT_TRUE(quick.End(INFINITE));
    EXPECT_EQ(1, quick.runs.load());
    EXPECT_EQ(&quick.argument, quick.seen.load());
    EXPECT_FALSE(quick.IsRunning());
}

TEST(CScThread, EndStopsAWaitingBodyAndASecondBeginStartsNothing)
{
    Probe probe(true, true);
    ASSERT_TRUE(probe.Begin());
    // Begin on a running thread also answers true, but the body is not entered again: runs is
    // still 1 after End.
    ASSERT_TRUE(probe.Begin());
    EXPECT_TRUE(probe.IsRunning());
    EXPECT_TRUE(probe.End(INFINITE));
    EXPECT_FALSE(probe.IsRunning());
    EXPECT_EQ(1, probe.runs.load());
    // Restartable after End.
    ASSERT_TRUE(probe.Begin());
    EXPECT_TRUE(probe.End(kEndBoundMs));
    EXPECT_EQ(2, probe.runs.load());
}

TEST(CScThread, EndWithATimeoutStopsABodyThatAsksOnlyAfterTheQuit)
{
    // The body's first IsQuit comes after End has asked to quit and made its one timed wait.
    Probe probe(true, true);
    // Closed before Begin, so the body cannot reach IsQuit early.
    probe.gate = false;
    ASSERT_TRUE(probe.Begin());
    // End blocks until the body ends, and the body needs the gate opened, so End runs on a thread
    // of its own while this one opens it.
    std::thread ending([&] { EXPECT_TRUE(probe.End(kEndBoundMs)); });
    std::this_thread::sleep_for(50ms);
    probe.gate = true;
    ending.join();
    EXPECT_FALSE(probe.IsRunning());
    EXPECT_EQ(0, probe.wakeUps.load());
}

TEST(CScThread, WaitAndIsQuitReportHowTheWaitEnded)
{
    // Never begun: the test calls Wait and IsQuit from its own thread, holding the state lock that
    // both take.
    struct Waiter : CScThread {
        Waiter() : CScThread("Waiter", nullptr) {}
        ~Waiter() override { End(INFINITE); }
        int OnThreadRun(void*) override { return 0; }
    } waiter;
    CScThread::StateLock lock(waiter.StateMutex());
    EXPECT_FALSE(waiter.Wait(lock, 0));
    EXPECT_TRUE(waiter.Wait(lock, 10)) << "time ran out";
    bool woken = false;
    // No quit was asked for, so IsQuit is false both times and woken tells the cases apart: true
    // for a time-out of 0, false once 10 ms ran out, the reverse of what Wait returned.
    EXPECT_FALSE(waiter.IsQuit(lock, 0, &woken));
    EXPECT_TRUE(woken);
    EXPECT_FALSE(waiter.IsQuit(lock, 10, &woken));
    EXPECT_FALSE(woken);
}

// A worker that takes messages until it reads null.
class Worker : public Util::ThreadManager {
public:
    ~Worker() override { End(INFINITE); }
    // Keeps the worker away from the queue until the test has seen it full.
    Util::Event gate{true, false};
    std::atomic<int> taken{0};

protected:
    int OnThreadRun(void*) override
    {
        gate.lock(INFINITE);
        void* message = nullptr;
        while (waitMessage(message, INFINITE) && message)
            ++taken;
        return 0;
    }
};

TEST(ThreadManager, ABoundedQueueBlocksThePosterUntilTheWorkerTakes)
{
    Worker worker;
    worker.setQueueMax(2);
    ASSERT_TRUE(worker.RunStart());
    int a = 1, b = 2, c = 3;
    EXPECT_TRUE(worker.postThreadMessage(&a));
    EXPECT_TRUE(worker.postThreadMessage(&b));
    std::atomic<bool> posted{false};
    // The third post exceeds the maximum of 2 and blocks, so it needs its own thread.
    std::thread poster([&] {
        worker.postThreadMessage(&c);
        posted = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(posted.load()) << "the queue holds its maximum";
    void* front = nullptr;
    // Peeking leaves &a at the front, so it makes no room for the poster and the worker still
    // counts it.
    ASSERT_TRUE(worker.peekMessage(front));
    EXPECT_EQ(&a, front);
    worker.gate.setEvent();
    poster.join();
    EXPECT_TRUE(posted.load());
    // Posted after the join, so null stands behind &c: the worker counts a, b and c, then null
    // ends its loop uncounted, which gives 3.
    EXPECT_TRUE(worker.postThreadMessage(nullptr));
    worker.RunStop(INFINITE);
    EXPECT_EQ(3, worker.taken.load());
}

TEST(ThreadManager, AnUnboundedQueueNeverBlocksAndKeepsOrder)
{
    // No maximum is set and no thread started; the test both posts and takes. Only the addresses
    // of the values matter, never their contents.
    Util::ThreadManager queue;
    int values[100];
    for (int& v : values)
        ASSERT_TRUE(queue.postThreadMessage(&v));
    void* message = nullptr;
    ASSERT_TRUE(queue.waitPeekMessage(message, 0));
    EXPECT_EQ(&values[0], message);
    for (int& v : values) {
        ASSERT_TRUE(queue.waitMessage(message, 0));
        EXPECT_EQ(&v, message);
    }
    EXPECT_FALSE(queue.waitMessage(message, 10));
    EXPECT_FALSE(queue.peekMessage(message));
    EXPECT_TRUE(queue.IsStateIdling());
}

} // namespace
